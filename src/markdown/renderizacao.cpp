/*
 * Renders Markdown to a complete HTML page, prints it to PDF through an installed browser, and
 * also cuts Markdown into typed blocks and inline runs for plain text and aligned tables. For a
 * PDF, exportar_pdf reads the file, markdown_para_html builds the page with cmark-gfm or, if that
 * fails, with the line-based renderer, and the browser is tried in two headless modes. The
 * line-based renderer and the block parser share the rules for tables, headings and line cutting,
 * and test the kinds of line in the same order. Both ways of making HTML put link addresses
 * through the same scheme check.
 */
#include "markdown/renderizacao.h"

#include "comum/mensagens.h"
#include "comum/arquivos.h"
#include "comum/erro.h"
#include "comum/processo.h"
#include "comum/texto.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <mutex>
#include <unistd.h>

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm-extension_api.h>
#include <cmark-gfm.h>

namespace arquedoc {

// On screen the page is a white sheet on grey. The print block must stay last: its selectors weigh
// the same as those above, so it wins by position. It removes the shadow, the padding and the top
// bar and leaves the margins to @page.
const QString ESTILO_PAGINA = QStringLiteral(
    "@page { size: A4; margin: 16mm 14mm; }"
    "html { background: #525659; }"
    "body { background: #525659; margin: 0; padding: 32px 16px; "
    "font-family: Georgia, 'Times New Roman', serif; }"
    ".barra { font-family: Arial, sans-serif; font-size: 13px; color: #ddd; max-width: 820px; "
    "margin: 0 auto 16px auto; }"
    ".folha { background: #fff; max-width: 820px; margin: 0 auto 28px auto; padding: 64px 72px; "
    "box-shadow: 0 4px 18px rgba(0,0,0,0.45); color: #1a1a1a; font-size: 17px; line-height: 1.65; "
    "box-sizing: border-box; }"
    ".folha h1 { font-size: 30px; margin: 0 0 18px 0; padding-bottom: 10px; border-bottom: 2px solid #ddd; }"
    ".folha h2 { font-size: 24px; margin: 30px 0 12px 0; }"
    ".folha h3 { font-size: 20px; margin: 24px 0 10px 0; }"
    ".folha p { text-align: justify; margin: 0 0 14px 0; }"
    ".folha table { width: 100%; border-collapse: collapse; font-family: Arial, sans-serif; "
    "font-size: 15px; margin: 18px 0; }"
    ".folha th, .folha td { border: 1px solid #bbb; padding: 8px 10px; text-align: left; vertical-align: top; }"
    ".folha th { font-weight: bold; background: #eee; }"
    ".folha code { font-family: Consolas, 'DejaVu Sans Mono', monospace; font-size: 15px; "
    "background: #f1f1f1; border-radius: 3px; padding: 0 3px; }"
    ".folha pre { font-size: 14px; background: #f6f6f6; padding: 14px; border-left: 3px solid #999; "
    "overflow-x: auto; }"
    ".folha pre code { background: none; padding: 0; font-size: 14px; }"
    ".folha blockquote { color: #555; border-left: 4px solid #ccc; margin: 0 0 14px 0; padding: 0 0 0 16px; }"
    ".folha ul, .folha ol { padding-left: 28px; margin: 0 0 14px 0; }"
    ".folha li { margin-bottom: 6px; }"
    ".folha hr { border: 0; border-top: 1px solid #ddd; margin: 26px 0; }"
    "@media print { html, body { background: #fff; padding: 0; margin: 0; } "
    ".folha { box-shadow: none; max-width: none; padding: 0; margin: 0; } .barra { display: none; } }");

// ---- Escaping and links --------------------------------------------------------------

QString _escapar(const QString& texto) {
    // The ampersand goes first. Done later, it would escape the ampersands of the entities written
    // by the other lines, and a "<" would show up as "&lt;" on the page.
    QString r = texto;
    r.replace(QChar('&'), QStringLiteral("&amp;"));
    r.replace(QChar('<'), QStringLiteral("&lt;"));
    r.replace(QChar('>'), QStringLiteral("&gt;"));
    // Quotes too: the same text goes into href attributes.
    r.replace(QChar('"'), QStringLiteral("&quot;"));
    r.replace(QChar('\''), QStringLiteral("&#39;"));
    return r;
}

// Works from a list of accepted schemes, so one it does not know is refused. Expects the address
// as the browser will read it, not in its HTML-escaped form.
bool _endereco_seguro(const QString& endereco) {
    // Browsers drop leading blanks and control characters before reading the scheme,
    // and ignore tabs and line breaks inside it.
    QString e;
    // Tabs and line breaks go from anywhere in the address, while blanks and control characters go
    // just from the front, in the next step. " java" + tab + "script:x" is thus compared as
    // "javascript".
    for (QChar c : endereco) {
        if (c == u'\t' || c == u'\n' || c == u'\r') continue;
        e.append(c);
    }
    qsizetype i = 0;
    while (i < e.size() && e.at(i).unicode() <= 0x20) ++i;
    e = e.mid(i);
    // The colon must come right after scheme characters at the start. "a/b:c" has a slash first
    // and counts as relative; "C:\x" reads as scheme "c" and is refused.
    static const QRegularExpression esquema(QStringLiteral("^([A-Za-z][A-Za-z0-9+.\\-]*):"));
    const auto m = esquema.match(e);
    if (!m.hasMatch()) return true;  // relative
    const QString s = m.captured(1).toLower();
    return s == u"http" || s == u"https" || s == u"mailto";
}

// Undoes _escapar, with the ampersand last this time: text that was "&lt;" before escaping must
// come back as "&lt;", not as "<".
static QString desescapar_atributo(const QString& t) {
    QString r = t;
    r.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
    r.replace(QStringLiteral("&#39;"), QStringLiteral("'"));
    r.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
    r.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
    r.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    return r;
}

// Escapes first and adds its own tags afterwards, so HTML typed in the source shows as text.
// Strong runs are replaced before emphasis, leaving single stars for the emphasis pattern: "**a**
// *b*" gives a strong "a" and an emphasised "b".
QString _inline(const QString& texto) {
    static const QRegularExpression codigo(QStringLiteral("`([^`]+)`"));
    static const QRegularExpression forte1(QStringLiteral("\\*\\*([^*]+)\\*\\*"));
    static const QRegularExpression forte2(QStringLiteral("__([^_]+)__"));
    // The lookarounds keep a single star from pairing with half of a double one, so an unclosed
    // "**a*" is left as typed.
    static const QRegularExpression enfase(QStringLiteral("(?<!\\*)\\*([^*]+)\\*(?!\\*)"));
    static const QRegularExpression link(QStringLiteral("\\[([^\\]]+)\\]\\(([^)]+)\\)"));
    QString r = _escapar(texto);
    r.replace(codigo, QStringLiteral("<code>\\1</code>"));
    r.replace(forte1, QStringLiteral("<strong>\\1</strong>"));
    r.replace(forte2, QStringLiteral("<strong>\\1</strong>"));
    r.replace(enfase, QStringLiteral("<em>\\1</em>"));
    QString saida;
    qsizetype pos = 0;
    // Links come last, on text that already has its tags, so a label may hold strong or code text.
    auto it = link.globalMatch(r);
    while (it.hasNext()) {
        const auto m = it.next();
        saida += r.mid(pos, m.capturedStart() - pos);
        const QString href = m.captured(2);
        // The check needs the raw address while the attribute needs the escaped one, so only the
        // argument is unescaped. A refused link leaves its label as text. Address and label go
        // into a single arg call because "%2" inside an address would be taken as a place mark by
        // a second one.
        if (_endereco_seguro(desescapar_atributo(href)))
            saida += QStringLiteral("<a href=\"%1\">%2</a>").arg(href, m.captured(1));
        else
            saida += m.captured(1);
        pos = m.capturedEnd();
    }
    saida += r.mid(pos);
    return saida;
}

// ---- Shared line rules -----------------------------------------------------------------

namespace {

// Asks for at least one "|", so "---|---" is a separator row while "---" is left for the
// horizontal rule.
const QRegularExpression& re_separador() {
    static const QRegularExpression r(QStringLiteral("^\\s*\\|?[\\s:|-]+\\|[\\s:|-]*$"),
                                      QRegularExpression::UseUnicodePropertiesOption);
    return r;
}
// Needs a blank after one to six "#": "#tag" and a line with seven are ordinary text.
const QRegularExpression& re_titulo() {
    static const QRegularExpression r(QStringLiteral("^(#{1,6})\\s+(.*)$"), QRegularExpression::UseUnicodePropertiesOption);
    return r;
}

// A line with "|" opens a table only when a separator row follows directly. The size test stands
// before the read of line i + 1, so the last line of a text cannot open one.
bool eh_tabela(const QStringList& linhas, qsizetype i) {
    return linhas.at(i).contains(QChar('|')) && i + 1 < linhas.size() && re_separador().match(linhas.at(i + 1)).hasMatch();
}

// Python's str.strip("|") after strip(): every "|" off both ends, then split.
QStringList celulas(const QString& linha) {
    QString t = linha.trimmed();
    qsizetype a = 0, b = t.size();
    while (a < b && t.at(a) == u'|') ++a;
    while (b > a && t.at(b - 1) == u'|') --b;
    // "| a | b |" gives "a" and "b". A line made of bars alone gives one empty cell, because
    // splitting an empty string returns one empty item.
    QStringList r = t.mid(a, b - a).split(QChar('|'));
    for (QString& c : r) c = c.trimmed();
    return r;
}

QString lstrip(const QString& s) {
    qsizetype i = 0;
    while (i < s.size() && s.at(i).isSpace()) ++i;
    return s.mid(i);
}

// Without this a "\r" would stay at the end of each line of a Windows file. A text that ends in a
// line break yields an empty last line, which both parsers treat as blank.
QStringList cortar_linhas(const QString& texto) {
    QString t = texto;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return t.split(QChar('\n'));
}

}  // namespace

// ---- Own renderer ----------------------------------------------------------------------

QString _markdown_simples(const QString& texto) {
    // The back reference asks for the same mark three times: "* * *" matches, "-*-" does not. This
    // has to be tested before the bullet pattern, which would take "* * *" as a list item.
    static const QRegularExpression regra(QStringLiteral("^\\s*([-*_])\\s*\\1\\s*\\1[\\s-]*$"),
                                          QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression marcador(QStringLiteral("^\\s*[-*+]\\s+(.*)$"), QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression numero(QStringLiteral("^\\s*\\d+[.)]\\s+(.*)$"), QRegularExpression::UseUnicodePropertiesOption);

    const QStringList linhas = cortar_linhas(texto);
    QStringList saida;
    QString lista;  // "ul", "ol" or empty
    QStringList itens;
    bool codigo = false;
    // itens holds the finished items of the open list and lista its kind. Any branch that writes
    // something other than an item calls this first; otherwise the list would come out after the
    // block that follows it.
    auto fechar = [&] {
        if (!itens.isEmpty()) saida << QStringLiteral("<%1>%2</%1>").arg(lista, itens.join(QString()));
        itens.clear();
        lista.clear();
    };
    for (qsizetype i = 0; i < linhas.size(); ++i) {
        const QString& l = linhas.at(i);
        // One flag serves both fences, so whatever follows the backticks is ignored: a language
        // name after the opening fence is dropped.
        if (l.trimmed().startsWith(QStringLiteral("```"))) {
            fechar();
            saida << (codigo ? QStringLiteral("</pre>") : QStringLiteral("<pre>"));
            codigo = !codigo;
            continue;
        }
        // Stands before the blank-line test so that empty lines in code are kept, and before the
        // Markdown rules so that marks in code are escaped and nothing more.
        if (codigo) {
            saida << _escapar(l);
            continue;
        }
        if (l.trimmed().isEmpty()) {
            fechar();
            continue;
        }
        if (eh_tabela(linhas, i)) {
            fechar();
            QString h = QStringLiteral("<table><thead><tr>");
            for (const QString& c : celulas(l)) h += QStringLiteral("<th>%1</th>").arg(_inline(c));
            h += QStringLiteral("</tr></thead><tbody>");
            // Skips the separator row at i + 1. The body runs while lines hold a "|", and rows
            // keep their own number of cells, without padding to the header.
            qsizetype j = i + 2;
            for (; j < linhas.size() && linhas.at(j).contains(QChar('|')); ++j) {
                h += QStringLiteral("<tr>");
                for (const QString& c : celulas(linhas.at(j))) h += QStringLiteral("<td>%1</td>").arg(_inline(c));
                h += QStringLiteral("</tr>");
            }
            h += QStringLiteral("</tbody></table>");
            saida << h;
            i = j - 1;
            continue;
        }
        if (const auto m = re_titulo().match(l); m.hasMatch()) {
            fechar();
            const int n = int(m.captured(1).size());
            // The level is filled in before the text, so a "%1" written in the heading is not
            // replaced by it.
            saida << QStringLiteral("<h%1>%2</h%1>").arg(n).arg(_inline(m.captured(2)));
            continue;
        }
        if (regra.match(l).hasMatch()) {
            fechar();
            saida << QStringLiteral("<hr>");
            continue;
        }
        if (const QString s = lstrip(l); s.startsWith(QChar('>'))) {
            fechar();
            saida << QStringLiteral("<blockquote>%1</blockquote>").arg(_inline(s.mid(1).trimmed()));
            continue;
        }
        if (const auto m = marcador.match(l); m.hasMatch()) {
            // A change of kind closes the open list: "- a" followed by "1. b" gives a bulleted
            // list and then a numbered one.
            if (lista != u"ul") {
                fechar();
                lista = QStringLiteral("ul");
            }
            itens << QStringLiteral("<li>%1</li>").arg(_inline(m.captured(1)));
            continue;
        }
        if (const auto m = numero.match(l); m.hasMatch()) {
            if (lista != u"ol") {
                fechar();
                lista = QStringLiteral("ol");
            }
            itens << QStringLiteral("<li>%1</li>").arg(_inline(m.captured(1)));
            continue;
        }
        fechar();
        saida << QStringLiteral("<p>%1</p>").arg(_inline(l));
    }
    // A list that runs to the last line has nothing after it to close it.
    fechar();
    return saida.join(QChar('\n'));
}

// ---- cmark-gfm -------------------------------------------------------------------------

namespace {

// Returns nothing when the table extension, the parser or the document cannot be had, and the
// caller then uses its own renderer. The parser, document, iterator and output buffer are C
// objects released by hand, so a new early return must free those that exist by then.
std::optional<QString> html_cmark(const QString& texto) {
    // Registration changes a list global to the library; call_once keeps two threads from doing it
    // together.
    static std::once_flag registro;
    std::call_once(registro, [] { cmark_gfm_core_extensions_ensure_registered(); });
    cmark_syntax_extension* tabela = cmark_find_syntax_extension("table");
    if (!tabela) return std::nullopt;
    // Raw HTML stays out (no CMARK_OPT_UNSAFE); single line breaks stay line breaks.
    // Converted documents bring footnotes ("[^1]") and struck text ("~~").
    const int opcoes = CMARK_OPT_DEFAULT | CMARK_OPT_HARDBREAKS | CMARK_OPT_FOOTNOTES;
    cmark_parser* parser = cmark_parser_new(opcoes);
    if (!parser) return std::nullopt;
    cmark_parser_attach_syntax_extension(parser, tabela);
    // Struck text is optional, whereas a missing table extension gave up this path above.
    // Extensions have to be attached before the feed, since the parser consults them while
    // reading.
    if (cmark_syntax_extension* riscado = cmark_find_syntax_extension("strikethrough"))
        cmark_parser_attach_syntax_extension(parser, riscado);
    const QByteArray b = texto.toUtf8();
    cmark_parser_feed(parser, b.constData(), size_t(b.size()));
    cmark_node* doc = cmark_parser_finish(parser);
    if (!doc) {
        cmark_parser_free(parser);
        return std::nullopt;
    }
    // cmark only blanks javascript:, vbscript:, file: and data:; keep the same short
    // list of schemes as the own renderer.
    cmark_iter* it = cmark_iter_new(doc);
    // Links and images hold children and come up on entry and on exit, hence the test for entry. A
    // refused address is emptied and the node stays in the tree, so its label is still rendered.
    for (cmark_event_type ev; (ev = cmark_iter_next(it)) != CMARK_EVENT_DONE;) {
        if (ev != CMARK_EVENT_ENTER) continue;
        cmark_node* n = cmark_iter_get_node(it);
        const cmark_node_type t = cmark_node_get_type(n);
        if (t == CMARK_NODE_LINK || t == CMARK_NODE_IMAGE) {
            const char* url = cmark_node_get_url(n);
            if (url && !_endereco_seguro(QString::fromUtf8(url))) cmark_node_set_url(n, "");
        }
    }
    cmark_iter_free(it);
    // The extension list belongs to the parser, so the parser must live until the HTML is made.
    // The buffer comes from the library's default malloc-based allocator and is released with
    // free().
    char* html = cmark_render_html(doc, opcoes, cmark_parser_get_syntax_extensions(parser));
    QString r = QString::fromUtf8(html);
    free(html);
    cmark_node_free(doc);
    cmark_parser_free(parser);
    return r;
}

}  // namespace

QString markdown_para_html(const QString& texto, const QString& titulo) {
    // The fallback only when cmark-gfm fails: value_or would render the text twice.
    std::optional<QString> cmark = html_cmark(texto);
    // The body arrives as finished HTML, while titulo is raw and must be escaped before it goes
    // into the title and the bar. The page is joined with "+" and not with arg, because the
    // document may contain "%1" itself.
    const QString corpo = cmark ? std::move(*cmark) : _markdown_simples(texto);
    const QString t = _escapar(titulo);
    return QStringLiteral("<!DOCTYPE html><html lang='pt-br'><head><meta charset='utf-8'><title>") + t +
           QStringLiteral("</title><style>") + ESTILO_PAGINA + QStringLiteral("</style></head><body><div class='barra'>") + t +
           QStringLiteral(" &nbsp;|&nbsp; Ctrl+P para imprimir ou salvar em PDF</div><div class='folha'>") + corpo +
           QStringLiteral("</div></body></html>");
}

// ---- Block parser and inline runs ------------------------------------------------------

std::vector<Bloco> _blocos_markdown(const QString& texto) {
    // The tail also accepts "*" and "_", which the renderer's pattern does not, so a signature
    // line of many underscores is a rule here.
    static const QRegularExpression regra(QStringLiteral("^\\s*([-*_])\\s*\\1\\s*\\1[\\s\\-*_]*$"),
                                          QRegularExpression::UseUnicodePropertiesOption);
    // Bullets and numbers give the same kind of block and the marker is not kept: "- x" and "2. x"
    // both become an item with the text "x".
    static const QRegularExpression item(QStringLiteral("^\\s*(?:[-*+]|\\d+[.)])\\s+(.*)$"),
                                         QRegularExpression::UseUnicodePropertiesOption);
    const QStringList linhas = cortar_linhas(texto);
    std::vector<Bloco> blocos;
    QStringList pendente;
    QStringList codigo;
    bool em_codigo = false;
    // pendente gathers the lines of one paragraph, and a flush joins them with blanks: "a" and "b"
    // on two lines give one block "a b", where the line-based renderer writes two paragraphs. Each
    // branch that starts another kind of block flushes first, to keep the blocks in source order.
    auto descarregar = [&] {
        if (!pendente.isEmpty()) blocos.push_back({QStringLiteral("p"), pendente.join(QChar(' ')), {}});
        pendente.clear();
    };
    for (qsizetype i = 0; i < linhas.size(); ++i) {
        const QString& l = linhas.at(i);
        if (l.trimmed().startsWith(QStringLiteral("```"))) {
            if (em_codigo) {
                blocos.push_back({QStringLiteral("codigo"), codigo.join(QChar('\n')), {}});
                codigo.clear();
            } else {
                descarregar();
            }
            em_codigo = !em_codigo;
            continue;
        }
        if (em_codigo) {
            codigo << l;
            continue;
        }
        if (l.trimmed().isEmpty()) {
            descarregar();
            continue;
        }
        if (eh_tabela(linhas, i)) {
            descarregar();
            Bloco b{QStringLiteral("tabela"), {}, {}};
            // The first entry of linhas is the header row; the separator row is not stored.
            b.linhas.push_back(celulas(l));
            qsizetype j = i + 2;
            for (; j < linhas.size() && linhas.at(j).contains(QChar('|')); ++j) b.linhas.push_back(celulas(linhas.at(j)));
            blocos.push_back(std::move(b));
            i = j - 1;
            continue;
        }
        if (const auto m = re_titulo().match(l); m.hasMatch()) {
            descarregar();
            // Levels 4 to 6 become 3, so the kinds a caller meets are h1, h2 and h3.
            const int n = std::min<int>(3, int(m.captured(1).size()));
            blocos.push_back({QStringLiteral("h%1").arg(n), m.captured(2), {}});
            continue;
        }
        if (regra.match(l).hasMatch()) {
            descarregar();
            blocos.push_back({QStringLiteral("linha"), {}, {}});
            continue;
        }
        if (const QString s = lstrip(l); s.startsWith(QChar('>'))) {
            descarregar();
            blocos.push_back({QStringLiteral("citacao"), s.mid(1).trimmed(), {}});
            continue;
        }
        if (const auto m = item.match(l); m.hasMatch()) {
            descarregar();
            blocos.push_back({QStringLiteral("item"), m.captured(1), {}});
            continue;
        }
        pendente << l.trimmed();
    }
    descarregar();
    // A fence never closed still yields its lines as a code block, so the end of such a document
    // is not lost.
    if (em_codigo && !codigo.isEmpty()) blocos.push_back({QStringLiteral("codigo"), codigo.join(QChar('\n')), {}});
    return blocos;
}

// Takes the matches and the gaps between them in order: "a **b** c" gives normal "a ", bold "b"
// and normal " c", with the blanks kept in the runs. Double stars come first in the pattern so
// that they are tried before single ones. Links are not recognised here and remain as typed.
std::vector<Trecho> _trechos_inline(const QString& texto) {
    static const QRegularExpression partes(QStringLiteral("\\*\\*[^*]+\\*\\*|__[^_]+__|\\*[^*]+\\*|`[^`]+`"));
    std::vector<Trecho> r;
    auto classificar = [&r](const QString& p) {
        if (p.isEmpty()) return;
        // The size test covers pieces whose marks overlap: "***" begins and ends with "**" but has
        // 3 characters, not 4. Without it mid() would get a negative length, which means "to the
        // end".
        auto miolo = [&p](int n) { return p.size() >= 2 * n ? p.mid(n, p.size() - 2 * n) : QString(); };
        if (p.startsWith(QStringLiteral("**")) && p.endsWith(QStringLiteral("**")))
            r.push_back({QStringLiteral("negrito"), miolo(2)});
        else if (p.startsWith(QStringLiteral("__")) && p.endsWith(QStringLiteral("__")))
            r.push_back({QStringLiteral("negrito"), miolo(2)});
        else if (p.size() > 2 && p.startsWith(QChar('*')) && p.endsWith(QChar('*')))
            r.push_back({QStringLiteral("italico"), miolo(1)});
        else if (p.size() >= 2 && p.startsWith(QChar('`')) && p.endsWith(QChar('`')))
            r.push_back({QStringLiteral("codigo_inline"), miolo(1)});
        else
            r.push_back({QStringLiteral("normal"), p});
    };
    qsizetype pos = 0;
    auto it = partes.globalMatch(texto);
    while (it.hasNext()) {
        const auto m = it.next();
        classificar(texto.mid(pos, m.capturedStart() - pos));
        classificar(m.captured(0));
        pos = m.capturedEnd();
    }
    classificar(texto.mid(pos));
    return r;
}

QString _sem_marcacao(const QString& texto) {
    QStringList partes;
    for (const Trecho& t : _trechos_inline(texto)) partes << t.texto;
    // The runs bring their own blanks, so joining adds extra ones: "a **b** c" becomes "a", two
    // blanks, "b", two blanks, "c". The replacement then brings each pair back to one.
    QString r = partes.join(QChar(' '));
    r.replace(QStringLiteral("  "), QStringLiteral(" "));
    return r.trimmed();
}

// Rows may differ in length, so the list grows to the longest one. Rows {"Nome", "UF"} and {"Ana"}
// measure 4 and 2, giving widths of 6 and 4 with the margin. Lengths are in QString units, meant
// for a fixed-width face.
std::vector<int> _larguras_tabela(const std::vector<QStringList>& linhas) {
    std::vector<int> l;
    for (const QStringList& row : linhas) {
        if (l.size() < size_t(row.size())) l.resize(size_t(row.size()), 0);
        for (qsizetype i = 0; i < row.size(); ++i) l[size_t(i)] = std::max(l[size_t(i)], int(row.at(i).size()));
    }
    for (int& v : l) v += 2;
    return l;
}

// A short row gets blank cells so the columns still line up: with widths 6 and 4, {"Ana"} makes a
// line of 6 + 1 + 4 = 11 characters. leftJustified pads but does not cut, so the widths must be
// measured on the same rows.
QString _linha_tabela(const QStringList& celulas, const std::vector<int>& larguras) {
    QStringList partes;
    for (size_t i = 0; i < larguras.size(); ++i) {
        const QString c = qsizetype(i) < celulas.size() ? celulas.at(qsizetype(i)) : QString();
        partes << c.leftJustified(larguras[i], QChar(' '));
    }
    return partes.join(QChar(' '));
}

// ---- Export to PDF ---------------------------------------------------------------------

std::optional<QString> _navegador_para_pdf() {
    // Windows installs first, as the desktop build finds them; then the PATH.
    static const char* variaveis[] = {"PROGRAMFILES", "PROGRAMFILES(X86)", "LOCALAPPDATA"};
    static const char* relativos[] = {"Google/Chrome/Application/chrome.exe", "Microsoft/Edge/Application/msedge.exe",
                                      "BraveSoftware/Brave-Browser/Application/brave.exe"};
    for (const char* v : variaveis) {
        const QString base = qEnvironmentVariable(v);
        // An unset variable has to be skipped: QDir of an empty path is the current folder, and a
        // program found there would be taken.
        if (base.isEmpty()) continue;
        for (const char* r : relativos) {
            const QString c = QDir(base).filePath(QString::fromLatin1(r));
            if (QFileInfo(c).isFile()) return c;
        }
    }
    const QString c = achar_programa(QStringList{QStringLiteral("chromium"), QStringLiteral("chromium-browser"),
                                                 QStringLiteral("google-chrome"), QStringLiteral("google-chrome-stable"),
                                                 QStringLiteral("microsoft-edge"), QStringLiteral("microsoft-edge-stable"),
                                                 QStringLiteral("brave-browser")});
    if (c.isEmpty()) return std::nullopt;
    return c;
}

namespace {

// The browser says nothing useful when it cannot write its PDF: a read-only or full
// folder would pass for a missing browser. Try the folder first.
void provar_gravacao(const QString& destino) {
    SaidaSegura prova(destino);
    QFile f(prova.temporario());
    // The flush matters: QFile buffers its writes, so a full disk might not show at write().
    // NewOnly refuses a file already present instead of emptying it.
    if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly) || f.write("%", 1) != 1 || !f.flush())
        throw Erro(QStringLiteral("Não consegui gravar %1: %2").arg(destino, traduzir_mensagem(f.errorString())));
}

// Looks at the signature alone and does not check that the rest of the PDF is whole. A missing or
// empty file gives false.
bool pdf_novo(const QString& caminho) {
    QFile f(caminho);
    if (!f.open(QIODevice::ReadOnly)) return false;
    return f.size() > 0 && f.read(5) == "%PDF-";
}

}  // namespace

// Returns the PDF's path, or nothing when no browser is found or neither mode yields a PDF. A
// destination that cannot be written throws instead, so the caller does not report it as a missing
// browser.
std::optional<QString> exportar_pdf(const QString& caminho_md, const QString& caminho_pdf) {
    // Printing over the Markdown file would replace the document with its PDF.
    verificar_saida_distinta({caminho_md}, caminho_pdf);
    const QString texto = decodificar_utf8(ler_arquivo(caminho_md));
    const QString html = markdown_para_html(texto, nome_base(caminho_md));
    // A private folder per run: no fixed names in the shared temporary folder.
    const QString pasta = nova_pasta_temporaria();
    const QString pagina = QDir(pasta).filePath(QStringLiteral("pdf_") + nome_sem_extensao(caminho_md) + QStringLiteral(".html"));
    gravar_arquivo(pagina, html.toUtf8());
    // Blanks and accents in the file name become percent escapes, so "a b.html" reaches the
    // browser as "a%20b.html".
    const QString endereco = QUrl::fromLocalFile(pagina).toString(QUrl::FullyEncoded);

    if (const auto navegador = _navegador_para_pdf()) {
        garantir_pasta_de(caminho_pdf);
        provar_gravacao(caminho_pdf);
        // Numbers the profile folders: perfil1 and perfil2 keep a lock or half-written state of
        // the first run out of the second. A profile of its own also keeps the run from being
        // handed to a browser the user has open.
        int rodada = 0;
        for (const QString& modo : {QStringLiteral("--headless=new"), QStringLiteral("--headless")}) {
            // The browser prints to a fresh temporary name; only a new PDF replaces
            // the destination, so a failed run never passes an old file as the result.
            SaidaSegura saida(caminho_pdf);
            QFile::remove(saida.temporario());
            QStringList args{modo,
                             QStringLiteral("--disable-gpu"),
                             QStringLiteral("--no-pdf-header-footer"),
                             QStringLiteral("--no-first-run"),
                             QStringLiteral("--disable-background-networking"),
                             QStringLiteral("--disable-component-update"),
                             QStringLiteral("--disable-sync"),
                             QStringLiteral("--user-data-dir=") + QDir(pasta).filePath(QStringLiteral("perfil%1").arg(++rodada))};
            // Chromium refuses to start as root with its sandbox on, so the flag is added for that
            // user alone.
            if (::geteuid() == 0) args << QStringLiteral("--no-sandbox");
            args << QStringLiteral("--print-to-pdf=") + saida.temporario() << endereco;
            OpcoesPrograma op;
            // The limit is in milliseconds and applies to each mode, so two failed tries can take
            // about four minutes.
            op.limite_ms = 120000;
            op.pasta = pasta;
            // The result of the run is not used; the file left at the temporary name decides
            // whether the mode worked.
            executar_programa(*navegador, args, op);
            if (pdf_novo(saida.temporario())) {
                saida.esperar_pdf();
                saida.concluir();
                return caminho_pdf;
            }
        }
        // The folder may have filled up while the browser printed.
        provar_gravacao(caminho_pdf);
    }

    return std::nullopt;
}

QString pagina_para_impressao(const QString& caminho_md) {
    const QString texto = decodificar_utf8(ler_arquivo(caminho_md));
    QString html = markdown_para_html(texto, nome_base(caminho_md));
    // The closing body tag occurs once in the page: cmark omits raw HTML, the line-based renderer
    // escapes it, and code is escaped by both. The script therefore goes in a single time, at the
    // end. Nothing here opens the page; the caller gets its path.
    html.replace(QStringLiteral("</body>"), QStringLiteral("<script>window.onload=function(){window.print();};</script></body>"));
    const QString pagina = QDir(nova_pasta_temporaria()).filePath(QStringLiteral("pdf_") + nome_sem_extensao(caminho_md) + QStringLiteral(".html"));
    gravar_arquivo(pagina, html.toUtf8());
    return pagina;
}

// Gives one piece of text per block and one line per table row, with the cells joined by a blank.
// Rules are dropped. Code skips _sem_marcacao because stars and underscores in it are content, not
// marks.
QString texto_sem_marcacao(const QString& markdown) {
    QStringList partes;
    for (const Bloco& b : _blocos_markdown(markdown)) {
        if (b.tipo == QLatin1String("linha")) continue;
        if (b.tipo == QLatin1String("codigo")) {
            partes << b.texto;
        } else if (b.tipo == QLatin1String("tabela")) {
            for (const QStringList& l : b.linhas) {
                QStringList celulas;
                for (const QString& c : l) celulas << _sem_marcacao(c);
                partes << celulas.join(QChar(' '));
            }
        } else {
            partes << _sem_marcacao(b.texto);
        }
    }
    return partes.join(QChar('\n'));
}

}  // namespace arquedoc
