/*
 * Pulls party and case details out of legal documents with regular expressions and draws them as
 * two kinds of PDF sheet. For the qualification sheet, campos_do_texto reads one document,
 * extrair_qualificacao merges the values of the whole batch with the file each came from, and
 * relatorio_qualificacao prints the merged result. For the case sheet, dados_do_texto reads one
 * document and relatorio_ficha_processo prints a section per document, with no merging. Both
 * reports share the page constants and a cursor y that callers lower after drawing. A document
 * that raises Erro is noted and the batch goes on; a report fails as a whole only when it has
 * nothing to print.
 */
#include "legal/qualificacao.h"

#include "comum/arquivos.h"
#include "comum/erro.h"
#include "comum/execucao.h"
#include "comum/relatorio.h"
#include "comum/texto.h"
#include "legal/padroes.h"
#include "legal/padroes_pecas.h"
#include "legal/texto_documento.h"

#include <QSet>

namespace arquedoc {

namespace {

// Marks values that disagree: every value of a field with several, and the heading of the list of
// such fields.
const Cor AMBAR{0.7, 0.45, 0};
// Millimetres on an A4 page (210 x 297). Heights count up from the bottom edge, so writing moves
// down by subtracting from y, and y < MARGEM means the page is full. TOPO is 277 and DIREITA 190.
constexpr double MARGEM = 20;
constexpr double TOPO = 297 - MARGEM;
constexpr double DIREITA = 210 - MARGEM;

// Every match of the pattern (the whole match), white space collapsed.
QStringList todos(const QString& texto, const QRegularExpression& p, int grupo = 0) {
    // Keeps repeats and the order of the text; extrair_qualificacao drops the repeats later.
    QStringList r;
    for (auto it = p.globalMatch(texto); it.hasNext();) r << simplificar(it.next().captured(grupo));
    return r;
}

// The first OAB registration that carries its number.
QStringList oabs_com_numero(const QString& texto) {
    // Collects each match whose second group is not empty, repeats included. The callers cut it
    // down: campos_do_texto keeps the first, dados_do_texto removes repeats, sorts and keeps up to
    // eight.
    QStringList r;
    for (auto it = PADRAO_OAB().globalMatch(texto); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (!m.captured(2).isEmpty()) r << simplificar(m.captured(0));
    }
    return r;
}

// The values of one document, field by field, in the order of CAMPOS_QUALIFICACAO. The
// text keeps its line ends (white space collapsed within each line to one blank), and a
// value's own characters never include a line end: "Nome: Maria Souza" on one line and
// "CPF ..." on the next give the name "Maria Souza", not "Maria Souza CPF".
std::vector<std::pair<QString, QStringList>> campos_do_texto(const QString& plano) {
    // The shared RG pattern sits in a group behind a required label, so a bare run of digits
    // elsewhere in the text is not taken for an RG.
    static const QRegularExpression rg = padrao(QStringLiteral(R"(\b(?:RG|R\.G\.|identidade|cédula de identidade)[\s:nº°]*()") +
                                                PADRAO_RG_P().pattern() + QStringLiteral(")"));
    static const QRegularExpression nome =
        padrao(QStringLiteral(R"(\b(?:nome|razão social|razao social)[\s:]+([A-ZÀ-Ý][A-ZÀ-Ýa-zà-ÿ&. ]{5,60}))"));
    static const QRegularExpression nome_no_inicio = padrao(QStringLiteral(R"(^([A-ZÀ-Ý][A-ZÀ-Ý &.]{8,60})\s)"));
    static const QRegularExpression profissao =
        padrao(QStringLiteral(R"(\b(?:profiss[ãa]o|ocupa[çc][ãa]o)[\s:]+([A-Za-zÀ-ÿ ]{3,40}))"));
    // Whole words: "casada" holds no "casa", "série" no "IE".
    static const QRegularExpression complemento =
        padrao(QStringLiteral(R"(\b(?:apto|apartamento|sala|bloco|conjunto|casa)\b[\s.:nº°]*([\w ]{1,14}))"));
    static const QRegularExpression bairro = padrao(QStringLiteral(R"(\b(?:bairro|jardim|vila|jd\.)[\s:]*([A-Za-zÀ-ÿ ]{3,30}))"));
    // An identity card's issuer ("SSP/SP") is no city.
    static const QRegularExpression cidade = padrao(
        QStringLiteral(R"(\b(?!(?:SSP|DETRAN|DIC|IFP|SESP)\b)([A-ZÀ-Ý][A-Za-zÀ-ÿ ]{2,28})\s*[/-]\s*([A-Z]{2})\b)"));
    static const QRegularExpression email = padrao(QStringLiteral(R"(([\w.\-]+@[\w.\-]+\.\w{2,}))"));
    static const QRegularExpression representante = padrao(QStringLiteral(
        R"(\b(?:s[óo]cio[\s-]*administrador|representante legal|administrador|diretor|procurador)[\s:,]+([A-ZÀ-Ý][A-Za-zÀ-ÿ ]{5,50}))"));
    static const QRegularExpression ie =
        padrao(QStringLiteral(R"(\b(?:inscri[çc][ãa]o estadual|I\.?E\b\.?)[\s:nº°]*([\d.\-/]{6,20}))"));

    // An empty string becomes an empty list, not a list with one blank value, so a field that was
    // not found has no values at all.
    auto um = [](const QString& v) { return v.isEmpty() ? QStringList{} : QStringList{v}; };
    // Only the two word-list searches use the lower-cased copy. The patterns run on the original
    // text, so the values they capture keep their capitals.
    const QString minusculo = plano.toLower();
    // A labelled name wins; the run of capitals at the start is tried only when no label gave one.
    QString nome_achado = achar(plano, nome);
    if (nome_achado.isEmpty()) nome_achado = achar(plano, nome_no_inicio);
    const QStringList oab = oabs_com_numero(plano);

    // CPF, CNPJ and CEP return every match, the other fields one value at most. Each field is
    // listed even when empty, because CAMPOS_QUALIFICACAO reads the names from here. The labels
    // are also the keys that ORDEM_FICHA_QUALIFICACAO looks up: a label changed here alone would
    // still be extracted but would vanish from the printed sheet.
    return {
        {QStringLiteral("CPF"), todos(plano, PADRAO_CPF_P())},
        {QStringLiteral("CNPJ"), todos(plano, PADRAO_CNPJ_P())},
        {QStringLiteral("RG"), um(achar(plano, rg))},
        {QStringLiteral("Órgão expedidor"), um(achar(plano, PADRAO_ORGAO_EXPEDIDOR()))},
        {QStringLiteral("Nome ou razão social"), um(nome_achado)},
        {QStringLiteral("Estado civil"), um(primeira_palavra_da_lista(minusculo, ESTADOS_CIVIS()))},
        {QStringLiteral("Nacionalidade"), um(primeira_palavra_da_lista(minusculo, NACIONALIDADES()))},
        {QStringLiteral("Profissão"), um(achar(plano, profissao))},
        {QStringLiteral("Logradouro"), um(achar(plano, PADRAO_LOGRADOURO()))},
        {QStringLiteral("Complemento"), um(achar(plano, complemento))},
        {QStringLiteral("Bairro"), um(achar(plano, bairro))},
        {QStringLiteral("CEP"), todos(plano, PADRAO_CEP_P())},
        {QStringLiteral("Cidade e UF"), um(achar(plano, cidade, 0))},
        {QStringLiteral("E-mail"), um(achar(plano, email))},
        {QStringLiteral("Telefone"), um(achar(plano, PADRAO_TELEFONE(), 0))},
        {QStringLiteral("Sócio ou representante"), um(achar(plano, representante))},
        {QStringLiteral("Inscrição estadual"), um(achar(plano, ie))},
        {QStringLiteral("OAB"), oab.isEmpty() ? QStringList{} : QStringList{oab.first()}},
    };
}

// Resets the caller's y together with the page; without that, drawing would go on at the old
// height.
void nova_pagina(Relatorio& r, double& y) {
    r.nova_pagina();
    y = TOPO;
}

}  // namespace

// Returns a pointer into dados, or nullptr for a field with no value in any document. The pointer
// lasts only while this result lives and dados is not changed.
const QStringList* ResultadoQualificacao::valores(const QString& campo) const {
    for (const auto& [c, v] : dados)
        if (c == campo) return &v;
    return nullptr;
}

// Runs the extractor once on an empty text and keeps only the names, so the list of fields cannot
// drift from what campos_do_texto returns.
const QStringList& CAMPOS_QUALIFICACAO() {
    static const QStringList l = [] {
        QStringList r;
        for (const auto& [c, v] : campos_do_texto(QString())) r << c;
        return r;
    }();
    return l;
}

// Printing order, which differs from the extraction order. Each string must equal a label of
// campos_do_texto exactly, since a name without a match is skipped without notice.
const QStringList& ORDEM_FICHA_QUALIFICACAO() {
    static const QStringList l{
        QStringLiteral("Nome ou razão social"), QStringLiteral("Nacionalidade"), QStringLiteral("Estado civil"),
        QStringLiteral("Profissão"),            QStringLiteral("RG"),            QStringLiteral("Órgão expedidor"),
        QStringLiteral("CPF"),                  QStringLiteral("CNPJ"),          QStringLiteral("Inscrição estadual"),
        QStringLiteral("Sócio ou representante"), QStringLiteral("Logradouro"),  QStringLiteral("Complemento"),
        QStringLiteral("Bairro"),               QStringLiteral("CEP"),           QStringLiteral("Cidade e UF"),
        QStringLiteral("E-mail"),               QStringLiteral("Telefone"),      QStringLiteral("OAB")};
    return l;
}

ResultadoQualificacao extrair_qualificacao(const QStringList& arquivos, const Progresso& progresso) {
    ResultadoQualificacao r;
    // Needed because QMap iterates by sorted key, which would lose the order of discovery.
    QStringList ordem;  // fields in order of first discovery
    QMap<QString, QStringList> valores;
    for (int i = 0; i < arquivos.size(); ++i) {
        // Outside the try, so an exception raised here ends the batch instead of being listed as a
        // failed file.
        verificar_cancelamento();
        const QString& caminho = arquivos[i];
        const QString nome = nome_base(caminho);
        progresso.passo(i + 1, int(arquivos.size()), QStringLiteral("[%1/%2] %3").arg(i + 1).arg(arquivos.size()).arg(nome));
        TextoDoDocumento t;
        try {
            t = texto_do_documento(caminho);
        } catch (const Erro& e) {
            r.falhas << linha_de_falha(caminho, e.mensagem());
            continue;
        }
        if (t.sem_texto()) {
            r.sem_texto << aviso_sem_texto(caminho);
            continue;
        }
        for (const auto& [campo, achados] : campos_do_texto(t.linhas)) {
            for (const QString& bruto : achados) {
                const QString v = simplificar(bruto);
                if (v.isEmpty()) continue;
                QStringList& lista = valores[campo];
                // A value already known is skipped before its source is written, so fontes keeps
                // the first document that showed it.
                if (lista.contains(v)) continue;
                if (lista.isEmpty()) ordem << campo;
                lista << v;
                r.fontes[campo][v] = nome;
                // Tests for exactly 2 so that the field is listed once, however many values
                // follow. With CPF X in file A, X again in B and Y in C, B adds nothing and C
                // brings the list to two, which marks CPF. Two different values inside one
                // document mark it as well.
                if (lista.size() == 2) r.divergentes << campo;
            }
        }
    }
    for (const QString& c : ordem) r.dados.emplace_back(c, valores.value(c));
    return r;
}

RelatorioQualificacao relatorio_qualificacao(const QStringList& arquivos, const QString& destino,
                                             const Progresso& progresso) {
    const ResultadoQualificacao q = extrair_qualificacao(arquivos, progresso);
    // Stops before anything is drawn, so destino is not written. The message carries up to eight
    // reasons, read failures before documents without text.
    if (q.dados.empty()) {
        QString msg = QStringLiteral("Não consegui extrair dados destes documentos.\n\nSe forem digitalizados, aplique o OCR antes.");
        const QStringList motivos = q.falhas + q.sem_texto;
        if (!motivos.isEmpty()) msg += QStringLiteral("\n\n") + motivos.mid(0, 8).join(QChar('\n'));
        throw Erro(msg);
    }
    progresso(QStringLiteral("Montando a ficha..."));
    Relatorio r;
    double y = 0;
    nova_pagina(r, y);
    r.texto(MARGEM, y, QStringLiteral("FICHA DE QUALIFICAÇÃO"), Fonte::Negrito, 15);
    y -= 6;
    r.texto(MARGEM, y,
            QStringLiteral("Extraída de %1 documento(s)   ·   %2 campo(s) encontrado(s)").arg(arquivos.size()).arg(q.dados.size()),
            Fonte::Normal, 9, Cor::cinza(0.35));
    y -= 5;
    r.linha(MARGEM, y, DIREITA, y);
    y -= 8;
    for (const QString& campo : ORDEM_FICHA_QUALIFICACAO()) {
        const QStringList* vs = q.valores(campo);
        if (!vs || vs->isEmpty()) continue;
        // Keeps a heading together with its first values. At the limit, y = 44, the heading is
        // followed by values at 39, 33.6, 28.2 and 22.8; a fifth would fall to 17.4 and goes to a
        // new page, without the heading being repeated.
        if (y < MARGEM + 24) nova_pagina(r, y);
        r.texto(MARGEM, y, campo.toUpper(), Fonte::Negrito, 9, Cor::cinza(0.35));
        y -= 5;
        const bool varios = vs->size() > 1;
        for (const QString& v : *vs) {
            if (y < MARGEM) nova_pagina(r, y);
            r.texto(MARGEM + 4, y, cortar(v, 78), Fonte::Normal, 10.5, varios ? AMBAR : Cor{});
            r.texto_direita(DIREITA, y, cortar(q.fontes.value(campo).value(v), 40), Fonte::Normal, 7.5, Cor::cinza(0.5));
            y -= 5.4;
        }
        y -= 2;
    }
    if (!q.divergentes.isEmpty()) {
        if (y < MARGEM + 30) nova_pagina(r, y);
        y -= 4;
        r.texto(MARGEM, y, QStringLiteral("CAMPOS COM MAIS DE UMA VERSÃO"), Fonte::Negrito, 10, AMBAR);
        y -= 5;
        for (const QString& campo : q.divergentes) {
            if (y < MARGEM) nova_pagina(r, y);
            // The pointer needs no null test: a field enters divergentes only after receiving two
            // values, so it is in dados.
            r.texto(MARGEM + 4, y,
                    QStringLiteral("%1: %2 versões — confira qual é a atual").arg(campo).arg(q.valores(campo)->size()),
                    Fonte::Normal, 9);
            y -= 4.6;
        }
    }
    y -= 8;
    // Room for the three closing lines: from y = 36 they land at 36, 32 and 28, all on one page.
    if (y < MARGEM + 16) nova_pagina(r, y);
    for (const char* l : {"Os dados foram extraídos automaticamente dos documentos indicados ao lado de cada campo.",
                          "Confira antes de usar: documento antigo traz endereço antigo, e campo com mais de uma",
                          "versão aparece destacado. A redação da qualificação na peça é do advogado."}) {
        r.texto(MARGEM, y, QString::fromUtf8(l), Fonte::Italico, 8, Cor::cinza(0.4));
        y -= 4;
    }
    r.salvar(destino);
    // Filled by position, so the order must follow the struct's fields. The document count is that
    // of the input, including files that failed or had no text.
    return {destino, int(q.dados.size()), q.divergentes, int(arquivos.size()), q.falhas, q.sem_texto};
}

namespace {

// Takes the first match for each field; one that is not found stays empty and is left off the
// sheet. The values stop at a comma, semicolon or line end in most patterns, so "comarca de
// Campinas, SP" gives "Campinas".
DadosDoProcesso dados_do_texto(const QString& plano) {
    // Takes an optional ordinal before the court word and up to three words after it: "1ª vara da
    // fazenda pública estadual" gives "1ª vara da fazenda pública".
    static const QRegularExpression orgao =
        padrao(QStringLiteral(R"(((?:\d+[ªº]?\s*)?\b(?:vara|juizado|turma|câmara|camara)(?:\s+[a-zà-ÿ]+){0,3}))"));
    static const QRegularExpression comarca = padrao(QStringLiteral(R"(\b(?:comarca|foro)\s+(?:de\s+|regional\s+)?([^,;.\n]{2,40}))"));
    // Accepts the joint label too: "classe - assunto: execução fiscal" gives "execução fiscal",
    // with "assunto" left out of the value.
    static const QRegularExpression classe = padrao(
        QStringLiteral(R"(\b(?:classe|ação|acao)\s*(?:[–-]\s*assunto)?[\s:–-]+(?:assunto[\s:]+)?([^,;\n]{4,60}))"));
    static const QRegularExpression assunto = padrao(QStringLiteral(R"(\bassunto[\s:–-]+([^,;\n]{4,60}))"));
    static const QRegularExpression autor =
        padrao(QStringLiteral(R"(\b(?:exequente|requerente|autor|reclamante|impetrante)[\s:]+([^,;\n]{3,60}))"));
    static const QRegularExpression reu =
        padrao(QStringLiteral(R"(\b(?:executado|requerido|réu|reu|reclamado|impetrado)[\s:]+([^,;\n]{3,60}))"));
    // Skips the colon, blanks and currency sign, and requires two decimals: "valor da causa: R$
    // 12.345,67" gives "12.345,67".
    static const QRegularExpression valor = padrao(QStringLiteral(R"((?:valor da causa|valor do pedido)[\s:R$]*([\d.]+,\d{2}))"));
    // "Juiz de Direito: Dr. Pedro Alves": the title is kept whole (no falling back to
    // "de Direito: Dr" as the name) and the honorific skipped.
    static const QRegularExpression juiz = padrao(QStringLiteral(
        R"(\b(?:ju[íi]z[ae]?(?:\s+de\s+direito)?+)[\s:,–-]+(?:dr[a]?\.?\s+)?([A-ZÀ-Ý][^,;.\n]{5,50}))"));
    // The date must follow the word within 30 characters that are not digits, so another number in
    // between rules the match out.
    static const QRegularExpression distribuicao =
        padrao(QStringLiteral(R"((?:distribu[íi][çd][ãa]?o?|ajuizamento)[^\d]{0,30}(\d{2}/\d{2}/\d{4}))"));

    DadosDoProcesso d;
    d.processo = achar(plano, PADRAO_CNJ(), 0);
    d.orgao = achar(plano, orgao);
    d.comarca = achar(plano, comarca);
    d.classe = achar(plano, classe);
    d.assunto = achar(plano, assunto);
    d.autor = achar(plano, autor);
    d.reu = achar(plano, reu);
    d.valor_causa = achar(plano, valor);
    d.juiz = achar(plano, juiz);
    QStringList oab = oabs_com_numero(plano);
    oab.removeDuplicates();
    // Sorting comes before the cut, so the eight kept are the first in string order, not the first
    // in the document.
    oab.sort();
    d.advogados = oab.mid(0, 8).join(QStringLiteral(", "));
    d.distribuicao = achar(plano, distribuicao);
    return d;
}

}  // namespace

// An Erro while reading reaches the caller here, unlike in relatorio_ficha_processo, which records
// it and moves on.
DadosDoProcesso extrair_ficha_processo(const QString& caminho, const Progresso& progresso) {
    avisar(progresso, QStringLiteral("Lendo o documento..."));
    const TextoDoDocumento t = texto_do_documento(caminho);
    DadosDoProcesso d = dados_do_texto(t.linhas);
    d.arquivo = nome_base(caminho);
    d.paginas = int(t.paginas.size());
    return d;
}

RelatorioFichaProcesso relatorio_ficha_processo(const QStringList& arquivos, const QString& destino,
                                                const Progresso& progresso) {
    RelatorioFichaProcesso res;
    std::vector<DadosDoProcesso> fichas;
    for (int i = 0; i < arquivos.size(); ++i) {
        verificar_cancelamento();
        const QString& caminho = arquivos[i];
        progresso.passo(i + 1, int(arquivos.size()),
                        QStringLiteral("[%1/%2] %3").arg(i + 1).arg(arquivos.size()).arg(nome_base(caminho)));
        try {
            TextoDoDocumento t = texto_do_documento(caminho);
            // No continue here: a document without text is reported in sem_texto and still gets
            // its own section, headed by the file name.
            if (t.sem_texto()) res.sem_texto << aviso_sem_texto(caminho);
            DadosDoProcesso d = dados_do_texto(t.linhas);
            d.arquivo = nome_base(caminho);
            d.paginas = int(t.paginas.size());
            fichas.push_back(std::move(d));
        } catch (const Erro& e) {
            res.falhas << linha_de_falha(caminho, e.mensagem());
        }
    }
    // Reached when every file raised Erro or the input list is empty; documents without text count
    // as read.
    if (fichas.empty()) {
        QString msg = QStringLiteral("Nenhum documento pôde ser lido.");
        if (!res.falhas.isEmpty()) msg += QStringLiteral("\n\n") + res.falhas.mid(0, 8).join(QChar('\n'));
        throw Erro(msg);
    }
    Relatorio r;
    double y = 0;
    nova_pagina(r, y);
    r.texto(MARGEM, y, QStringLiteral("FICHA DO PROCESSO"), Fonte::Negrito, 15);
    y -= 8;
    r.linha(MARGEM, y, DIREITA, y);
    y -= 8;
    QSet<QString> vistos;
    for (const DadosDoProcesso& d : fichas) {
        // Keeps most of a section on one page. From y = 80 the rows start at 74 and the tenth
        // lands at 27.2; an eleventh would fall to 22, and the check inside the loop moves it to a
        // new page.
        if (y < MARGEM + 60) nova_pagina(r, y);
        r.texto(MARGEM, y, cortar(d.arquivo, 80), Fonte::Negrito, 9, Cor{0.12, 0.3, 0.6});
        y -= 6;
        // Points at the fields instead of copying them; d refers to an element of fichas, which
        // does not change while the sheet is drawn.
        const std::pair<const char*, const QString*> linhas[] = {
            {"Número", &d.processo}, {"Órgão", &d.orgao},   {"Comarca", &d.comarca},
            {"Classe", &d.classe},   {"Assunto", &d.assunto}, {"Autor", &d.autor},
            {"Réu", &d.reu},         {"Valor da causa", &d.valor_causa}, {"Distribuição", &d.distribuicao},
            {"Juiz", &d.juiz},       {"Advogados", &d.advogados}};
        for (const auto& [rotulo, valor] : linhas) {
            if (valor->isEmpty()) continue;
            if (y < MARGEM + 6) nova_pagina(r, y);
            r.texto(MARGEM + 3, y, QString::fromUtf8(rotulo) + QChar(':'), Fonte::Normal, 8.5, Cor::cinza(0.4));
            r.texto(MARGEM + 34, y, cortar(*valor, 66), Fonte::Normal, 10);
            y -= 5.2;
        }
        y -= 5;
        // Two documents of the same case each keep their section, but the case number enters
        // processos once.
        if (!d.processo.isEmpty() && !vistos.contains(d.processo)) {
            vistos.insert(d.processo);
            res.processos << d.processo;
        }
    }
    // The note sits at the bottom margin; a section drawn that low moves it to a new page.
    if (y < MARGEM + 4) nova_pagina(r, y);
    r.texto(MARGEM, MARGEM, QStringLiteral("Dados extraídos do próprio documento. Confira o número do processo antes de peticionar."),
            Fonte::Italico, 8, Cor::cinza(0.4));
    res.processos.sort();
    r.salvar(destino);
    res.arquivo = destino;
    res.fichas = int(fichas.size());
    return res;
}

}  // namespace arquedoc
