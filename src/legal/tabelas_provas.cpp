/*
 * Turns the documents of a case into spreadsheets: a numbered document list, a timeline of dates,
 * contract clauses, amounts in reais and addresses. The timeline, the amounts and the addresses
 * share percorrer, which reads the batch in order, hands each document with text to a callback and
 * collects the rest in a Lidos. The callbacks append to containers captured by reference, so
 * sorting and writing wait until the batch is read, and an empty result throws before a Planilha
 * is created. The document list has its own loop because an unreadable file still gets a row
 * there. The clause table reads a single document, so a reading error goes straight to the caller.
 */
#include "legal/tabelas_provas.h"

#include "comum/arquivos.h"
#include "comum/erro.h"
#include "comum/execucao.h"
#include "comum/numeros.h"
#include "comum/planilha.h"
#include "comum/texto.h"
#include "legal/padroes.h"
#include "legal/padroes_pecas.h"
#include "legal/texto_documento.h"
#include "pdf/certidao.h"
#include "pdf/classificacao_pecas.h"

#include <QFileInfo>
#include <QHash>
#include <algorithm>
#include <cmath>

namespace arquedoc {

namespace {

// A document lands in at most one of the two lists: falhas when reading threw an Erro, sem_texto
// when it was read but held no text. Callers copy both into their result.
struct Lidos {
    QStringList falhas, sem_texto;
};

// Reads every document in order, with the batch's progress; a document that cannot be
// read, or holds no text, is noted and the batch goes on.
template <class F>
Lidos percorrer(const QStringList& arquivos, const Progresso& progresso, F&& cada) {
    Lidos l;
    for (int i = 0; i < arquivos.size(); ++i) {
        verificar_cancelamento();
        const QString& caminho = arquivos[i];
        // The file name is filled in last, so a name that itself contains "%1" is not taken for a
        // placeholder. The first of three files shows as "[1/3] nome".
        progresso.passo(i + 1, int(arquivos.size()),
                        QStringLiteral("[%1/%2] %3").arg(i + 1).arg(arquivos.size()).arg(nome_base(caminho)));
        TextoDoDocumento t;
        // Only the reading is guarded. An Erro thrown by the callback is not recorded as a failure
        // of the document; it leaves the loop and ends the batch.
        try {
            t = texto_do_documento(caminho);
        } catch (const Erro& e) {
            l.falhas << linha_de_falha(caminho, e.mensagem());
            continue;
        }
        if (t.sem_texto()) {
            l.sem_texto << aviso_sem_texto(caminho);
            continue;
        }
        cada(caminho, t);
    }
    return l;
}

// The tool's "nothing found" message, with the documents that could not be read under it
// (a scan without OCR is the usual reason).
[[noreturn]] void nada_encontrado(const QString& mensagem, const Lidos& l) {
    // Failures come before the documents without text, and the message shows at most eight lines:
    // with six failures and five scans, it lists the six and the first two scans.
    const QStringList motivos = l.falhas + l.sem_texto;
    if (motivos.isEmpty()) throw Erro(mensagem);
    throw Erro(mensagem + QStringLiteral("\n\n") + motivos.mid(0, 8).join(QChar('\n')));
}

// The stretch of text around a match, clipped to the text, white space collapsed.
QString trecho(const QString& texto, qsizetype inicio, qsizetype fim, int antes, int depois) {
    // The offsets refer to the raw text, so the cut is made before white space is collapsed. A
    // match at 40 to 50 in a text of 200 characters, with 90 on each side, gives 0 to 140.
    const qsizetype a = std::max<qsizetype>(0, inicio - antes);
    const qsizetype b = std::min<qsizetype>(texto.size(), fim + depois);
    return simplificar(texto.mid(a, b - a));
}

// An unknown page becomes an empty cell, so it can't be mistaken for a page number.
Celula folha_celula(const std::optional<int>& f) {
    if (!f) return std::monostate{};
    return std::int64_t(*f);
}

// Dates as day/month/year numbers for comparing, "" as the smallest.
std::tuple<int, int, int> dma(const QString& data) {
    // The tuple runs year, month, day, so that comparing tuples compares dates: "05/03/2021"
    // becomes {2021, 3, 5}. Anything without exactly three parts becomes {0, 0, 0} and sorts
    // before real dates.
    const QStringList p = data.split(QChar('/'));
    if (p.size() != 3) return {0, 0, 0};
    return {p[2].toInt(), p[1].toInt(), p[0].toInt()};
}

OpcoesLeiaAntes largura(double l) {
    OpcoesLeiaAntes o;
    o.largura = l;
    return o;
}

}  // namespace

QString _data_no_texto(const QString& caminho, const QString& texto) {
    const QString d = achar(texto.left(3000), PADRAO_DATA(), 0);
    if (!d.isEmpty()) return d;
    // An empty text also ends up here, as when tabela_de_documentos could not read the document,
    // so such a row can still carry the file's date.
    const QFileInfo info(caminho);
    if (!info.exists()) return {};
    const QDateTime m = info.lastModified();
    return m.isValid() ? m.toString(QStringLiteral("dd/MM/yyyy")) : QString();
}

// Keeps one row per input file, in input order, whether or not it could be read. Both sheets are
// written from the same r.linhas, so their labels agree.
ResultadoTabelaDocumentos tabela_de_documentos(const QStringList& arquivos, const QString& destino,
                                               const QString& prefixo, const Progresso& progresso) {
    ResultadoTabelaDocumentos r;
    for (int i = 0; i < arquivos.size(); ++i) {
        verificar_cancelamento();
        const QString& caminho = arquivos[i];
        progresso.passo(i + 1, int(arquivos.size()),
                        QStringLiteral("[%1/%2] %3").arg(i + 1).arg(arquivos.size()).arg(nome_base(caminho)));
        LinhaDocumento l;
        QString plano;
        // Remembers whether a failure was already noted, so that a file that can be neither read
        // nor hashed appears once in falhas.
        bool lido = true;
        try {
            const TextoDoDocumento t = texto_do_documento(caminho);
            plano = t.plano;
            l.folhas = t.folhas;
        } catch (const Erro& e) {
            // Listed all the same, with what can be known without reading it.
            r.falhas << linha_de_falha(caminho, e.mensagem());
            lido = false;
        }
        // The number follows the position in arquivos and is padded to two digits: "Doc. 01",
        // "Doc. 12", and "Doc. 100" beyond that. Reordering the input renumbers the documents.
        l.rotulo = prefixo + QChar(' ') + QStringLiteral("%1").arg(i + 1, 2, 10, QChar('0'));
        l.descricao = nome_sem_extensao(caminho).replace(QChar('_'), QChar(' ')).trimmed();
        l.data = _data_no_texto(caminho, plano);
        l.tipo = classificar_peca(caminho);
        l.arquivo = nome_base(caminho);
        // Hashing has its own guard because it can fail separately from reading the text; the row
        // then stays, with an empty hash.
        try {
            l.hash = hash_arquivo(caminho);
        } catch (const Erro& e) {
            if (lido) r.falhas << linha_de_falha(caminho, e.mensagem());
        }
        // The total covers known counts only. Unread documents have no count either, so they are
        // listed in sem_folhas as well as in falhas.
        if (l.folhas)
            r.folhas += *l.folhas;
        else
            r.sem_folhas << l.arquivo;
        r.linhas.push_back(std::move(l));
    }

    Planilha p(destino);
    Aba& a = p.aba(QStringLiteral("Documentos"));
    a.larguras({10, 50, 12, 8, 30, 34, 66});
    a.cabecalho({QStringLiteral("Rótulo"), QStringLiteral("Descrição"), QStringLiteral("Data"), QStringLiteral("Folhas"),
                 QStringLiteral("Tipo"), QStringLiteral("Arquivo"), QStringLiteral("SHA-256")});
    for (const LinhaDocumento& l : r.linhas)
        a.linha({l.rotulo, l.descricao, l.data, folha_celula(l.folhas), l.tipo, l.arquivo, l.hash});
    a.congelar_cabecalho();

    Aba& c = p.aba(QStringLiteral("Para colar na peça"));
    c.larguras({110});
    c.linha_negrito({QStringLiteral("Relação para o tópico DOS DOCUMENTOS QUE INSTRUEM")});
    c.pular_linha();
    for (const LinhaDocumento& l : r.linhas) {
        // Builds a line such as "Doc. 01 — contrato social, de 05/03/2021, 3 folhas"; the date and
        // the page count each drop out when unknown.
        QString s = l.rotulo + QStringLiteral(" — ") + l.descricao;
        if (!l.data.isEmpty()) s += QStringLiteral(", de ") + l.data;
        // A count the file does not record is left out, never guessed.
        if (l.folhas) s += QStringLiteral(", %1 folha").arg(*l.folhas) + (*l.folhas > 1 ? QStringLiteral("s") : QString());
        c.linha({s});
    }
    p.salvar();
    r.arquivo = destino;
    r.documentos = int(r.linhas.size());
    return r;
}

ResultadoCronologiaFolha cronologia_com_folha(const QStringList& arquivos, const QString& destino,
                                              const Progresso& progresso) {
    struct Evento {
        QString data, documento, tipo;
        std::optional<int> folha;
        QString trecho;
        // Computed once per event, so the sort does not parse the date text again at each
        // comparison.
        std::tuple<int, int, int> chave;
    };
    std::vector<Evento> eventos;
    const Lidos lidos = percorrer(arquivos, progresso, [&](const QString& caminho, const TextoDoDocumento& t) {
        const QString tipo = classificar_peca(caminho);
        for (int i = 0; i < t.paginas.size(); ++i) {
            const QString& pagina = t.paginas[i];
            // Searching page by page ties each match to its page index. Every match becomes an
            // event, so a date repeated on a page gives repeated rows.
            for (auto it = PADRAO_DATA().globalMatch(pagina); it.hasNext();) {
                const QRegularExpressionMatch m = it.next();
                Evento e{m.captured(0), nome_base(caminho), tipo, t.folha_do_trecho(i),
                         trecho(pagina, m.capturedStart(0), m.capturedEnd(0), 90, 90), {}};
                e.chave = dma(e.data);
                eventos.push_back(std::move(e));
            }
        }
    });
    // Must come before the sort and the summary: front() and back() below need at least one event.
    if (eventos.empty()) nada_encontrado(QStringLiteral("Nenhuma data encontrada nos documentos."), lidos);
    // The stable sort keeps events of the same day in the order of the documents and of their
    // place in the text.
    std::stable_sort(eventos.begin(), eventos.end(), [](const Evento& a, const Evento& b) { return a.chave < b.chave; });

    Planilha p(destino);
    Aba& a = p.aba(QStringLiteral("Cronologia"));
    a.larguras({12, 34, 28, 8, 110});
    a.cabecalho({QStringLiteral("Data"), QStringLiteral("Documento"), QStringLiteral("Tipo"), QStringLiteral("Folha"),
                 QStringLiteral("Trecho de origem")});
    for (const Evento& e : eventos) a.linha({e.data, e.documento, e.tipo, folha_celula(e.folha), e.trecho});
    a.congelar_cabecalho();
    p.leia_antes(QStringLiteral("ESTA É A MATÉRIA-PRIMA DOS FATOS, NÃO OS FATOS"),
                 {QString(), QStringLiteral("O programa listou as datas que encontrou, com o trecho em volta"),
                  QStringLiteral("e a folha de origem, em ordem cronológica."), QString(),
                  QStringLiteral("Ele NÃO interpreta o que aconteceu em cada data. Muitas datas"),
                  QStringLiteral("são irrelevantes — data de emissão de documento, vencimento de"),
                  QStringLiteral("parcela antiga, referência a outro processo."), QString(),
                  QStringLiteral("A narrativa dos fatos é do advogado. Isto aqui poupa o trabalho"),
                  QStringLiteral("de folhear procurando quando cada coisa se passou.")},
                 largura(74));
    p.salvar();
    ResultadoCronologiaFolha r;
    r.arquivo = destino;
    r.eventos = int(eventos.size());
    // Counts all the documents asked for, including those listed in falhas and sem_texto.
    r.documentos = int(arquivos.size());
    // The first and last dates are right only because eventos is already sorted.
    r.inicio = eventos.front().data;
    r.fim = eventos.back().data;
    r.falhas = lidos.falhas;
    r.sem_texto = lidos.sem_texto;
    return r;
}

ResultadoClausulas extrair_clausulas(const QString& caminho, const QString& destino, const Progresso& progresso) {
    avisar(progresso, QStringLiteral("Lendo o contrato..."));
    const TextoDoDocumento t = texto_do_documento(caminho);
    if (t.sem_texto()) throw Erro(QStringLiteral("Sem texto — se for digitalizado, aplique o OCR antes."));
    struct Clausula {
        QString id;
        std::optional<int> pagina;
        QString texto;
    };
    std::vector<Clausula> clausulas;
    for (int i = 0; i < t.paginas.size(); ++i) {
        verificar_cancelamento();
        const QString& pagina = t.paginas[i];
        // The marks of a page are gathered first because a clause ends where the next one starts.
        // Marks at 100 and 700 on a page of 1500 characters give the stretches 100 to 700 and 700
        // to 1500.
        std::vector<QRegularExpressionMatch> marcas;
        for (auto it = PADRAO_CLAUSULA().globalMatch(pagina); it.hasNext();) marcas.push_back(it.next());
        for (size_t k = 0; k < marcas.size(); ++k) {
            const qsizetype inicio = marcas[k].capturedStart(0);
            const qsizetype fim = k + 1 < marcas.size() ? marcas[k + 1].capturedStart(0) : pagina.size();
            const QString texto = simplificar(pagina.mid(inicio, fim - inicio));
            // Drops marks with hardly any text after them, such as a bare "Cláusula 5ª" of 11
            // characters. The length is taken after white space is collapsed, so padding does not
            // count.
            if (contar_caracteres(texto) < 25) continue;
            // The identification sits in one of two groups, depending on which form of the pattern
            // matched; the second is used when the first is empty.
            QString id = marcas[k].captured(1);
            if (id.isEmpty()) id = marcas[k].captured(2);
            clausulas.push_back({cortar(simplificar(id), 60), t.folha_do_trecho(i), cortar(texto, 1500)});
        }
    }
    if (clausulas.empty())
        throw Erro(QStringLiteral("Não reconheci cláusulas neste documento.\n\nA busca procura 'Cláusula Primeira', "
                                  "'CLÁUSULA 5ª' ou numeração como '8.2 -'. Contrato sem numeração precisa ser lido à mão."));
    Planilha p(destino);
    Aba& a = p.aba(QStringLiteral("Cláusulas"));
    a.larguras({6, 34, 9, 130});
    a.cabecalho({QStringLiteral("Nº"), QStringLiteral("Identificação"), QStringLiteral("Página"), QStringLiteral("Texto")});
    // The number in the first column counts the clauses kept, from 1 across the whole document,
    // and is independent of the contract's own numbering.
    for (size_t i = 0; i < clausulas.size(); ++i)
        a.linha({std::int64_t(i + 1), clausulas[i].id, folha_celula(clausulas[i].pagina), clausulas[i].texto});
    a.congelar_cabecalho();
    p.salvar();
    return {destino, int(clausulas.size()), t.folhas};
}

ResultadoValores valores_documentados(const QStringList& arquivos, const QString& destino, const Progresso& progresso) {
    struct Valor {
        // Whole cents, so that the sum is exact integer arithmetic.
        std::int64_t centavos;
        QString data, documento;
        std::optional<int> folha;
        QString contexto;
    };
    std::vector<Valor> valores;
    const Lidos lidos = percorrer(arquivos, progresso, [&](const QString& caminho, const TextoDoDocumento& t) {
        for (int i = 0; i < t.paginas.size(); ++i) {
            const QString& pagina = t.paginas[i];
            for (auto it = PADRAO_VALOR_REAIS().globalMatch(pagina); it.hasNext();) {
                const QRegularExpressionMatch m = it.next();
                const std::optional<double> v = valor_em_reais(m.captured(1));
                // Non-finite numbers must be dropped before the rounding below, since llround has
                // no defined result for them.
                if (!v || !std::isfinite(*v)) continue;
                const QString ctx = trecho(pagina, m.capturedStart(0), m.capturedEnd(0), 80, 60);
                // Rounds instead of truncating because binary fractions can fall just short: 0.29
                // * 100 is slightly under 29 and would truncate to 28. The date is the first one
                // inside the context, and stays empty when there is none.
                valores.push_back({std::llround(*v * 100), achar(ctx, PADRAO_DATA(), 0), nome_base(caminho),
                                   t.folha_do_trecho(i), ctx});
            }
        }
    });
    if (valores.empty()) nada_encontrado(QStringLiteral("Nenhum valor em reais encontrado nos documentos."), lidos);
    std::int64_t soma = 0;
    Planilha p(destino);
    Aba& a = p.aba(QStringLiteral("Valores"));
    a.larguras({16, 12, 34, 8, 110});
    a.cabecalho({QStringLiteral("Valor"), QStringLiteral("Data"), QStringLiteral("Documento"), QStringLiteral("Folha"),
                 QStringLiteral("Contexto")});
    // Rows stay in reading order and repeated amounts are all added; the note below asks the
    // reader to look for duplicates.
    for (const Valor& v : valores) {
        soma += v.centavos;
        a.linha({Centavos{v.centavos}, v.data, v.documento, folha_celula(v.folha), v.contexto});
    }
    a.pular_linha();
    a.linha_negrito({Centavos{soma}});
    p.leia_antes(QStringLiteral("VALORES DOCUMENTADOS — SEM CORREÇÃO NEM JUROS"),
                 {QString(), QStringLiteral("A soma é aritmética simples dos valores encontrados."), QString(),
                  QStringLiteral("O programa não aplica índice de correção, juros, multa nem"),
                  QStringLiteral("expurgo — isso depende do termo inicial, do índice cabível e"),
                  QStringLiteral("de decisão técnica que é do advogado ou do contador."), QString(),
                  QStringLiteral("Confira também se algum valor aparece duas vezes: o mesmo"),
                  QStringLiteral("pagamento pode constar no recibo e no extrato.")},
                 largura(68));
    p.salvar();
    // The conversion to reais happens once, after the sum: 3030 cents become 30.30.
    return {destino, int(valores.size()), double(soma) / 100.0, lidos.falhas, lidos.sem_texto};
}

ResultadoEnderecos enderecos_para_citacao(const QStringList& arquivos, const QString& destino,
                                          const Progresso& progresso) {
    struct Grupo {
        QString endereco, cep, data;
        int ocorrencias = 0;
        QStringList fontes;
    };
    std::vector<Grupo> grupos;
    // Maps the normalised address to an index in grupos, not to a pointer, because push_back may
    // move the elements.
    QHash<QString, size_t> por_chave;
    int ocorrencias = 0;
    const Lidos lidos = percorrer(arquivos, progresso, [&](const QString& caminho, const TextoDoDocumento& t) {
        // One date per document, shared by all its addresses; it may be the file's modification
        // date when the opening text has none.
        const QString data = _data_no_texto(caminho, t.paginas.join(QChar(' ')).left(3000));
        for (int i = 0; i < t.paginas.size(); ++i) {
            const QString plano = simplificar(t.paginas[i]);
            for (auto it = PADRAO_ENDERECO_COM_CEP().globalMatch(plano); it.hasNext();) {
                const QString endereco = cortar(simplificar(it.next().captured(1)), 140);
                QString chave;
                // Keeps only lower-case letters and digits, so differences in case and punctuation
                // do not split a group: "Rua das Flores, 10" and "RUA DAS FLORES 10" both give
                // "ruadasflores10".
                for (const QChar ch : endereco.toLower())
                    if (ch.isLetterOrNumber()) chave += ch;
                // Addresses whose first 60 key characters agree share a group, which shows the
                // spelling found first.
                chave = chave.left(60);
                auto g = por_chave.find(chave);
                if (g == por_chave.end()) {
                    // The index is taken before push_back, when size() is still the position the
                    // new group will get.
                    g = por_chave.insert(chave, grupos.size());
                    grupos.push_back({endereco, achar(endereco, PADRAO_CEP_P(), 0), QString(), 0, {}});
                }
                Grupo& gr = grupos[*g];
                ++gr.ocorrencias;
                ++ocorrencias;
                // Keeps the newest date by comparing tuples. As plain text, "10/12/2019" would
                // rank above "05/03/2021".
                if (!data.isEmpty() && (gr.data.isEmpty() || dma(data) > dma(gr.data))) gr.data = data;
                QStringList onde;
                if (const std::optional<int> f = t.folha_do_trecho(i)) onde << QStringLiteral("fls. %1").arg(*f);
                if (!data.isEmpty()) onde << data;
                // Gives "contrato.pdf (fls. 3, 05/03/2021)", or the bare name when neither page
                // nor date is known. An address found twice on one page adds two occurrences but a
                // single source.
                const QString fonte =
                    nome_base(caminho) + (onde.isEmpty() ? QString() : QStringLiteral(" (") + onde.join(QStringLiteral(", ")) + QChar(')'));
                if (!gr.fontes.contains(fonte)) gr.fontes << fonte;
            }
        }
    });
    if (grupos.empty())
        nada_encontrado(QStringLiteral("Nenhum endereço com CEP encontrado.\n\nA busca procura logradouro seguido de CEP na mesma linha."),
                        lidos);
    // Most frequent first, ties in order of discovery. The indexes in por_chave no longer match
    // after this, so it must not be used from here on.
    std::stable_sort(grupos.begin(), grupos.end(), [](const Grupo& a, const Grupo& b) { return a.ocorrencias > b.ocorrencias; });
    Planilha p(destino);
    Aba& a = p.aba(QStringLiteral("Endereços"));
    a.larguras({80, 12, 12, 18, 90});
    a.cabecalho({QStringLiteral("Endereço"), QStringLiteral("CEP"), QStringLiteral("Ocorrências"),
                 QStringLiteral("Data mais recente"), QStringLiteral("Fontes")});
    // Shows at most six sources, while the occurrence count covers them all.
    for (const Grupo& g : grupos)
        a.linha({g.endereco, g.cep, std::int64_t(g.ocorrencias), g.data, g.fontes.mid(0, 6).join(QStringLiteral(" | "))});
    a.congelar_cabecalho();
    p.leia_antes(QStringLiteral("ENDEREÇOS ENCONTRADOS NOS DOCUMENTOS"),
                 {QString(), QStringLiteral("Cada endereço vem com o documento e a data de origem."), QString(),
                  QStringLiteral("Documento antigo traz endereço antigo. A data serve para você"),
                  QStringLiteral("escolher o mais provável — o programa não sabe onde a parte"),
                  QStringLiteral("mora hoje, apenas onde os documentos dizem que morou.")},
                 largura(68));
    p.salvar();
    return {destino, int(grupos.size()), ocorrencias, lidos.falhas, lidos.sem_texto};
}

}  // namespace arquedoc
