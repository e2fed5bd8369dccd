/*
 * Turns PDF text and folder contents into split PDFs, spreadsheets and a list of pending clients.
 * Splitting reads page texts with poppler, groups page indices by the number found, then copies
 * those pages out with QPDF, so both libraries must agree on the pages. The guide and certificate
 * readers share one shape: join a file's text, pick fields by regular expression, add a row, and
 * save the workbook after the last file. The pending check looks at folder and file names alone
 * and fills a panel that the report function then draws. Between calls nothing is kept but
 * compiled patterns.
 */
#include "banking/rotina.h"

#include "comum/arquivos.h"
#include "comum/constantes.h"
#include "comum/documentos.h"
#include "comum/erro.h"
#include "comum/execucao.h"
#include "comum/planilha.h"
#include "comum/relatorio.h"
#include "comum/sistema.h"
#include "pdf/paralelo.h"
#include "comum/texto.h"
#include "markdown/texto_por_pagina.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QRegularExpression>
#include <map>
#include <poppler-document.h>
#include <poppler-page.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

namespace arquedoc {

// Both patterns need the printed punctuation and have no capture groups, so callers read the whole
// match, group 0.
const QString PADRAO_CPF = QStringLiteral("\\d{3}\\.\\d{3}\\.\\d{3}-\\d{2}");
const QString PADRAO_CNPJ = QStringLiteral("\\d{2}\\.\\d{3}\\.\\d{3}/\\d{4}-\\d{2}");

namespace {

QString texto_da_pagina(poppler::page& p) {
    // The byte array carries its own length and no terminator, so the size is passed on
    // explicitly.
    const poppler::byte_array b = p.text().to_utf8();
    return QString::fromUtf8(b.data(), qsizetype(b.size()));
}

// "12.345.678/0001-90" becomes "12345678000190", which also serves in a file name, where the slash
// could not stand.
QString so_digitos(QString t) {
    t.remove(QRegularExpression(QStringLiteral("[^0-9]")));
    return t;
}

}  // namespace

// ---- Splitting by CPF or CNPJ ---------------------------------------------------------

ResultadoSeparacao separar_por_documento(const QString& entrada, const QString& pasta_saida, const QString& tipo,
                                         const Progresso& progresso) {
    // Anything other than "CNPJ", in whatever case, is treated as CPF.
    const bool cnpj = tipo.compare(QStringLiteral("CNPJ"), Qt::CaseInsensitive) == 0;
    const QString nome_tipo = cnpj ? QStringLiteral("CNPJ") : QStringLiteral("CPF");
    // The guards reject a number embedded in a longer run of digits: in "1123.456.789-09" the part
    // from "123" on is preceded by a digit and does not match.
    const QRegularExpression padrao(QStringLiteral("(?<!\\d)") + (cnpj ? PADRAO_CNPJ : PADRAO_CPF) + QStringLiteral("(?!\\d)"));
    const QByteArray bytes = ler_arquivo(entrada, 2048LL * 1024 * 1024);
    const int total = abrir_pdf_em_memoria(bytes, nome_base(entrada))->pages();
    // Pages by number's digits: one holder printed two ways is still one file.
    std::map<QString, std::vector<int>> grupos;
    // Zero-based indices of the pages where no number was found.
    std::vector<int> sem;
    // Page texts on a few threads (each its own document), taken in page order.
    constexpr int BLOCO = 10;
    // Rounds up, so 23 pages make 3 blocks and the last one holds pages 20 to 22; zero pages make
    // no block.
    const int blocos = (total + BLOCO - 1) / BLOCO;
    using Documento = std::unique_ptr<poppler::document>;
    const std::function<Documento()> criar = [&] { return abrir_pdf_em_memoria(bytes, nome_base(entrada)); };
    const std::function<QStringList(Documento&, int)> fazer = [&](Documento& doc, int b) {
        QStringList numeros;
        for (int i = b * BLOCO; i < std::min(total, (b + 1) * BLOCO); ++i) {
            verificar_cancelamento();
            std::unique_ptr<poppler::page> p(doc->create_page(i));
            // The first number on a page decides its group. A page that cannot be created counts
            // as having no number instead of stopping the run.
            const QRegularExpressionMatch m = p ? padrao.match(texto_da_pagina(*p)) : QRegularExpressionMatch();
            // Each page adds exactly one entry, empty when nothing matched, because the entry's
            // position is what later gives the page index.
            numeros << (m.hasMatch() ? so_digitos(m.captured(0)) : QString());
        }
        return numeros;
    };
    const std::function<void(int)> antes = [&](int b) {
        progresso.passo(b * BLOCO + 1, total, QStringLiteral("Lendo página %1 de %2...").arg(b * BLOCO + 1).arg(total));
    };
    // Entry k of block b is page b * BLOCO + k, so entry 2 of block 1 is index 12. Blocks must
    // arrive in order to keep the pages of a group ascending.
    const std::function<void(int, QStringList&)> entregar = [&](int b, QStringList& numeros) {
        for (int k = 0; k < int(numeros.size()); ++k) {
            if (numeros[k].isEmpty()) sem.push_back(b * BLOCO + k);
            else grupos[numeros[k]].push_back(b * BLOCO + k);
        }
    };
    em_ordem<Documento, QStringList>(blocos, std::min(nucleos(), 6), criar, fazer, antes, entregar);
    // With no number at all the job stops here, before the folder is created, rather than writing
    // one file of unidentified pages.
    if (grupos.empty())
        throw Erro(QStringLiteral("Nenhum %1 encontrado nas páginas.\n\nSe o PDF for digitalizado, aplique o OCR antes.")
                       .arg(nome_tipo));

    if (!QDir().mkpath(pasta_saida))
        throw Erro(QStringLiteral("Não consegui criar a pasta %1.").arg(pasta_saida));
    ResultadoSeparacao r;
    r.pasta = pasta_saida;
    r.documentos = int(grupos.size());
    r.sem_identificacao = int(sem.size());
    const QString base = nome_sem_extensao(entrada);
    // The source is opened once and stays open until every output is written.
    QPDF fonte;
    fonte.setSuppressWarnings(true);
    const QByteArray nome_fonte = QFile::encodeName(entrada);
    try {
        fonte.processFile(nome_fonte.constData());
    } catch (const std::exception& e) {
        throw Erro(QStringLiteral("Não consegui ler o PDF %1: %2").arg(nome_base(entrada), QString::fromUtf8(e.what())));
    }
    const std::vector<QPDFPageObjectHelper> paginas = QPDFPageDocumentHelper(fonte).getAllPages();
    // The grouped indices were counted by poppler but are used on QPDF's page list. If the totals
    // differed, an index could fall outside the list or pick another page.
    if (int(paginas.size()) != total)
        throw Erro(QStringLiteral("O PDF %1 está danificado: a contagem de páginas do arquivo não confere com as "
                                  "páginas que ele contém.")
                       .arg(nome_base(entrada)));
    // Writes one output through a temporary file. The temporary is checked for its page count and
    // renamed by concluir; if anything throws earlier, SaidaSegura's destructor removes it. The
    // path enters r.arquivos after the rename, so the list names finished files only.
    auto escrever = [&](const QString& nome, const std::vector<int>& quais) {
        const QString destino = QDir(pasta_saida).filePath(nome);
        SaidaSegura saida(destino);
        {
            // The block ends the writer and its document before the finished file is opened again
            // for checking.
            QPDF q;
            q.emptyPDF();
            q.setSuppressWarnings(true);
            QPDFPageDocumentHelper dh(q);
            // The false appends the page at the end, which keeps the source order.
            for (int i : quais) dh.addPage(paginas[size_t(i)], false);
            const QByteArray t = QFile::encodeName(saida.temporario());
            QPDFWriter w(q, t.constData());
            w.write();
        }
        saida.esperar_pdf(int(quais.size()));
        saida.concluir();
        r.arquivos << destino;
    };
    int n = 0;
    // The file of unidentified pages counts as one more output when there are such pages.
    const int saidas = int(grupos.size()) + (sem.empty() ? 0 : 1);
    try {
        // The map iterates by its digit strings. They all have the same length within one run, so
        // this is also numeric order.
        for (const auto& [digitos, quais] : grupos) {
            verificar_cancelamento();
            if (++n % 25 == 0) progresso.passo(n, saidas, QStringLiteral("Gravando %1 de %2 arquivos...").arg(n).arg(saidas));
            escrever(QStringLiteral("%1 - %2.pdf").arg(base, digitos), quais);
        }
        if (!sem.empty()) escrever(QStringLiteral("%1 - sem identificacao.pdf").arg(base), sem);
    } catch (const Erro&) {
        // Errors that already carry a message for the user pass unchanged, without the wording
        // added below. Outputs finished before the failure stay in the folder.
        throw;
    } catch (const std::exception& e) {
        throw Erro(QStringLiteral("Não consegui gravar as páginas de %1: %2").arg(nome_base(entrada), QString::fromUtf8(e.what())));
    }
    return r;
}

// ---- Payment guides -----------------------------------------------------------------------

namespace {

// One field to look for in a guide: campo is both its name and its key in the map that ler_guias
// fills.
struct PadraoGuia {
    const char* campo;
    QRegularExpression re;
    // True when the value is the whole match, false when it is capture group 1, after a label.
    bool inteiro = false;
};

const std::vector<PadraoGuia>& padroes_guia() {
    static const auto op = QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption;
    // A label may be followed only by spaces or colons, plus "R" and "$" for the total, before its
    // value: "Total: R$ 1.234,56" gives "1.234,56". In "Código de receita 2089" the word "Código"
    // fails because "de" follows, and "receita" then matches.
    static const std::vector<PadraoGuia> v{
        {"Código de receita", QRegularExpression(QStringLiteral("(?:c[óo]digo|receita)[\\s:]*(\\d{4}(?:-\\d{2})?)"), op)},
        {"Período de apuração",
         QRegularExpression(QStringLiteral("(?:per[íi]odo|apura[çc][ãa]o)[\\s:]*(\\d{2}/\\d{4}|\\d{2}/\\d{2}/\\d{4})"), op)},
        {"Vencimento", QRegularExpression(QStringLiteral("(?:vencimento|venc\\.)[\\s:]*(\\d{2}/\\d{2}/\\d{4})"), op)},
        {"Valor total",
         QRegularExpression(QStringLiteral("(?:valor\\s+total|total\\s+a\\s+pagar|total)[\\s:R$]*([\\d.]+,\\d{2})"), op)},
        {"CNPJ", QRegularExpression(PADRAO_CNPJ), true},
    };
    return v;
}

// Counts visible characters, so that a text made only of spaces and page breaks does not pass for
// content.
int nao_brancos(const QString& t) {
    int n = 0;
    for (QChar c : t)
        if (!c.isSpace()) ++n;
    return n;
}

}  // namespace

QString tipo_de_guia(const QString& texto) {
    // Words are compared without accents: "Previdência" is a GPS.
    const QString t = forma_comparacao(texto);
    // Matched against the original text and in capitals, because "das" is also an everyday
    // Portuguese word. The guards refuse it inside a longer word, and only the first 400
    // characters are searched.
    static const QRegularExpression sigla_das(QStringLiteral("(?<![\\p{L}\\d])DAS(?![\\p{L}\\d])"),
                                              QRegularExpression::UseUnicodePropertiesOption);
    // The tests run in a fixed order and the first hit decides: a text with both "simples
    // nacional" and "icms" is a DAS, not a GARE.
    if (t.contains(QStringLiteral("simples nacional")) || sigla_das.match(texto.left(400)).hasMatch())
        return QStringLiteral("DAS");
    if (t.contains(QStringLiteral("previdenc"))) return QStringLiteral("GPS");
    // "gare" counts anywhere, but "icms" only near the top, since the tax may be mentioned further
    // down in other guides.
    if (t.contains(QStringLiteral("gare")) || t.left(400).contains(QStringLiteral("icms"))) return QStringLiteral("GARE");
    // The fallback for a text without any of the marks above, not a positive match.
    return QStringLiteral("DARF");
}

ResultadoGuias ler_guias(const QStringList& arquivos, const QString& destino_xlsx, const Progresso& progresso) {
    ResultadoGuias r;
    r.arquivo = destino_xlsx;
    r.total = int(arquivos.size());
    Planilha wb(destino_xlsx);
    Aba& a = wb.aba(QStringLiteral("Guias"));
    // Widths, headings and the cells pushed below are matched by position alone; a new column has
    // to be added to all three.
    a.larguras({38, 8, 22, 18, 20, 14, 16});
    a.cabecalho({"Arquivo", "Tipo", "CNPJ", "Código de receita", "Período de apuração", "Vencimento", "Valor total"});
    for (int n = 0; n < int(arquivos.size()); ++n) {
        verificar_cancelamento();
        const QString nome = nome_base(arquivos[n]);
        progresso.passo(n + 1, r.total, QStringLiteral("[%1/%2] %3").arg(n + 1).arg(r.total).arg(nome));
        const QString texto = texto_por_pagina(arquivos[n]).join(QChar('\n'));
        // Under 30 visible characters the file is taken as having no text. It gets no row, so
        // after a full run total equals lidas plus the size of sem_dados.
        if (nao_brancos(texto) < 30) {
            r.sem_dados << nome;
            continue;
        }
        std::vector<Celula> linha{nome, tipo_de_guia(texto)};
        QMap<QString, QString> campos;
        for (const PadraoGuia& p : padroes_guia()) {
            const QRegularExpressionMatch m = p.re.match(texto);
            // The first match in the text wins, and a field not found becomes an empty cell.
            campos.insert(QString::fromUtf8(p.campo), m.hasMatch() ? m.captured(p.inteiro ? 0 : 1) : QString());
        }
        linha.push_back(campos.value("CNPJ"));
        // These names must be spelled exactly as in padroes_guia: the map returns an empty string
        // for an unknown key, so a mismatch would show up only as a blank column.
        for (const char* c : {"Código de receita", "Período de apuração", "Vencimento", "Valor total"})
            linha.push_back(campos.value(QString::fromUtf8(c)));
        a.linha(linha);
        ++r.lidas;
    }
    wb.salvar();
    return r;
}

// ---- Certificates --------------------------------------------------------------------------

QDate validade_da_certidao(const QString& texto) {
    static const auto op = QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption;
    // "Válida de 01/03/2026 a 30/06/2026": the end of the range.
    static const QRegularExpression faixa(
        QStringLiteral("(?:validade|v[áa]lid[ao])[^\\d\\n]{0,25}(\\d{2}/\\d{2}/\\d{4})\\s*(?:a|até|ate|à|-|–)\\s*"
                       "(\\d{2}/\\d{2}/\\d{4})"),
        op);
    // Tried after the range, since on "Validade: 01/03/2026 a 30/06/2026" it would capture the
    // start date.
    static const QRegularExpression simples(
        QStringLiteral("(?:validade|v[áa]lida\\s+at[ée]|valid[ao]\\s+at[ée])[\\s:]*(\\d{2}/\\d{2}/\\d{4})"), op);
    static const QRegularExpression data(QStringLiteral("(?<!\\d)(\\d{2}/\\d{2}/\\d{4})(?!\\d)"));
    // A date not in the calendar, such as 31/02/2026, gives an invalid QDate. After a label that
    // result is returned as it is; in the search without labels it is skipped.
    auto ler = [](const QString& t) { return QDate::fromString(t, QStringLiteral("dd/MM/yyyy")); };
    if (const QRegularExpressionMatch m = faixa.match(texto); m.hasMatch()) return ler(m.captured(2));
    if (const QRegularExpressionMatch m = simples.match(texto); m.hasMatch()) return ler(m.captured(1));
    std::vector<QDate> datas;
    QRegularExpressionMatchIterator it = data.globalMatch(texto);
    while (it.hasNext()) {
        const QDate d = ler(it.next().captured(1));
        if (d.isValid()) datas.push_back(d);
    }
    // One date alone could just as well be the issue date, so at least two are needed before the
    // latest is taken as the validity.
    if (datas.size() < 2) return {};
    return *std::max_element(datas.begin(), datas.end());
}

ResultadoCertidoes controle_certidoes(const QStringList& arquivos, const QString& destino_xlsx, const Progresso& progresso,
                                      const QDate& hoje) {
    ResultadoCertidoes r;
    r.arquivo = destino_xlsx;
    r.total = int(arquivos.size());
    Planilha wb(destino_xlsx);
    Aba& a = wb.aba(QStringLiteral("Certidões"));
    a.larguras({40, 18, 22, 13, 13, 15, 18});
    a.cabecalho({"Arquivo", "Órgão", "CNPJ", "Emissão", "Validade", "Dias restantes", "Situação"});
    static const QRegularExpression cnpj(PADRAO_CNPJ);
    static const QRegularExpression data(QStringLiteral("(?<!\\d)(\\d{2}/\\d{2}/\\d{4})(?!\\d)"));
    for (int n = 0; n < int(arquivos.size()); ++n) {
        verificar_cancelamento();
        const QString nome = nome_base(arquivos[n]);
        progresso.passo(n + 1, r.total, QStringLiteral("[%1/%2] %3").arg(n + 1).arg(r.total).arg(nome));
        const QString texto = texto_por_pagina(arquivos[n]).join(QChar('\n'));
        // Lower case only; accents stay, unlike in tipo_de_guia.
        const QString t = texto.toLower();
        QString orgao;
        // The first hit wins, so a text naming both "receita federal" and "estadual" is listed as
        // Receita Federal. With no hit the cell stays empty.
        if (t.contains(QStringLiteral("receita federal"))) orgao = QStringLiteral("Receita Federal");
        else if (t.contains(QStringLiteral("fgts")) || t.contains(QStringLiteral("caixa"))) orgao = QStringLiteral("FGTS/Caixa");
        else if (t.contains(QStringLiteral("estadual")) || t.contains(QStringLiteral("sefaz"))) orgao = QStringLiteral("Estadual");
        else if (t.contains(QStringLiteral("municipal")) || t.contains(QStringLiteral("prefeitura"))) orgao = QStringLiteral("Municipal");
        else if (t.contains(QStringLiteral("trabalhista")) || t.contains(QStringLiteral("tst"))) orgao = QStringLiteral("Trabalhista");
        const QRegularExpressionMatch c = cnpj.match(texto);
        // The first date in the text fills the "Emissão" column, whatever words stand around it.
        const QRegularExpressionMatch e = data.match(texto);
        const QDate validade = validade_da_certidao(texto);
        std::vector<Celula> linha{nome, orgao, c.hasMatch() ? c.captured(0) : QString(), e.hasMatch() ? e.captured(1) : QString()};
        Destaque destaque = Destaque::Nenhum;
        if (validade.isValid()) {
            // Counted from hoje, so a fixed day gives repeatable results. With hoje at 01/06/2026,
            // a validity of 31/05 gives -1 and is expired, 01/06 gives 0 and 01/07 gives 30, both
            // expiring soon, and 02/07 gives 31 and is valid.
            const qint64 dias = hoje.daysTo(validade);
            QString situacao;
            if (dias < 0) {
                situacao = QStringLiteral("VENCIDA");
                ++r.vencidas;
                destaque = Destaque::Ruim;
            } else if (dias <= 30) {
                situacao = QStringLiteral("vence em breve");
                ++r.vencendo;
                destaque = Destaque::Alerta;
            } else {
                situacao = QStringLiteral("válida");
                ++r.validas;
                destaque = Destaque::Bom;
            }
            linha.push_back(validade.toString(QStringLiteral("dd/MM/yyyy")));
            // Stored as a number rather than text.
            linha.push_back(std::int64_t(dias));
            linha.push_back(situacao);
        } else {
            // Both branches push three cells, which keeps the row at seven columns. Each file
            // raises exactly one of the four counters.
            linha.push_back(QString());
            linha.push_back(std::monostate{});
            linha.push_back(QStringLiteral("sem data de validade"));
            ++r.sem_data;
        }
        a.linha(linha, destaque);
    }
    wb.salvar();
    return r;
}

// ---- Missing documents ------------------------------------------------------------------------

PainelFalta painel_do_que_falta(const QString& pasta_clientes, const QString& competencia, const QStringList& esperado_in,
                                const Progresso& progresso) {
    PainelFalta painel;
    painel.competencia = competencia;
    QStringList esperado;
    for (const QString& e : esperado_in)
        if (!e.trimmed().isEmpty()) esperado << e.trimmed().toLower();
    // A list that is empty or holds only blanks falls back to the default three kinds.
    if (esperado.isEmpty()) esperado = {"xml", "extrato", "guia"};
    const QString comp = competencia.trimmed().toLower();
    QString alternativa = comp;
    // A slash cannot be part of a file name, so "03/2026" is also sought as "03-2026". The form
    // with the slash can still match nested folders, as in "03/2026/extrato.pdf".
    alternativa.replace(QChar('/'), QChar('-'));
    QDir raiz(pasta_clientes);
    if (!raiz.exists()) throw Erro(QStringLiteral("A pasta %1 não existe ou não pode ser lida.").arg(pasta_clientes));
    // Each direct subfolder is one client, taken in name order; loose files beside them are
    // ignored.
    const QFileInfoList clientes = raiz.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    int n = 0;
    for (const QFileInfo& cli : clientes) {
        verificar_cancelamento();
        progresso.passo(++n, int(clientes.size()), QStringLiteral("Conferindo %1...").arg(cli.fileName()));
        ClientePainel c;
        c.cliente = cli.fileName();
        // The client's own folder comes first, then its subfolders at every depth.
        QStringList pastas{cli.absoluteFilePath()};
        QDirIterator it(cli.absoluteFilePath(), QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext()) pastas << it.next();
        const QDir dir_cliente(cli.absoluteFilePath());
        for (const QString& p : pastas) {
            // Only what lies below the client's folder: a competence in the path above it
            // (".../Clientes 03-2026/...") says nothing about this client.
            QString busca = dir_cliente.relativeFilePath(p);
            // The client's folder relative to itself is ".", which is no name to search.
            if (busca == u".") busca.clear();
            bool tem_xml = false;
            for (const QFileInfo& f : QDir(p).entryInfoList(QDir::Files, QDir::Name)) {
                busca += QChar(' ') + f.fileName();
                if (f.fileName().endsWith(QStringLiteral(".xml"), Qt::CaseInsensitive)) tem_xml = true;
            }
            busca = busca.toLower();
            // Path and file names are judged as one text per folder: in "03-2026" a file
            // "Extrato.pdf" counts although its own name has no month. An empty competencia is
            // contained in any text, so it would let every folder through.
            if (!busca.contains(comp) && !busca.contains(alternativa)) continue;
            for (const QString& e : esperado)
                if (busca.contains(e) && !c.entregou.contains(e)) c.entregou << e;
            // When "xml" is expected, the loop above has already found it in the file name. This
            // adds it for callers who did not ask for it, and faltando is not affected.
            if (tem_xml && !c.entregou.contains(QStringLiteral("xml"))) c.entregou << QStringLiteral("xml");
        }
        // Only expected kinds can be missing, and they are listed in the order expected.
        for (const QString& e : esperado)
            if (!c.entregou.contains(e)) c.faltando << e;
        c.completo = c.faltando.isEmpty();
        (c.completo ? painel.completos : painel.pendentes)++;
        painel.clientes.push_back(std::move(c));
    }
    return painel;
}

QString relatorio_do_que_falta(const PainelFalta& painel, const QString& destino) {
    Relatorio r;
    r.nova_pagina();
    const double m = 18;
    // y is the height from the bottom of a 297-high page and falls with each line written,
    // starting at 274.
    double y = 297 - m - 5;
    r.texto(m, y, QStringLiteral("DOCUMENTOS PENDENTES — %1").arg(painel.competencia), Fonte::Negrito, 14);
    y -= 7;
    r.texto(m, y, QStringLiteral("%1 cliente(s) em dia").arg(painel.completos) + SEPARADOR +
                      QStringLiteral("%1 com pendência").arg(painel.pendentes),
            Fonte::Normal, 9, Cor::cinza(0.35));
    y -= 7;
    r.linha(m, y, 210 - m, y);
    y -= 7;
    for (const ClientePainel& c : painel.clientes) {
        // Breaks once y drops below 34. The first page fits 37 clients, from 253 down to 37, and
        // later pages, without the heading, fit 41.
        if (y - m < 16) {
            r.nova_pagina();
            y = 297 - m - 5;
        }
        if (c.completo) r.texto(m, y, QStringLiteral("OK"), Fonte::Negrito, 9, Cor{0.06, 0.5, 0.35});
        else r.texto(m, y, QStringLiteral("PENDENTE"), Fonte::Negrito, 9, Cor{0.75, 0.1, 0.1});
        // The name is cut at 50 characters because the details start in a fixed column further
        // right.
        r.texto(m + 22, y, cortar(c.cliente, 50), Fonte::Normal, 10);
        const QString detalhe = c.completo ? QStringLiteral("entregue: ") + c.entregou.join(QStringLiteral(", "))
                                           : QStringLiteral("falta: ") + c.faltando.join(QStringLiteral(", "));
        r.texto(m + 90, y, detalhe, Fonte::Normal, 8.5, Cor::cinza(0.4));
        y -= 6;
    }
    r.salvar(destino);
    return destino;
}

}  // namespace arquedoc
