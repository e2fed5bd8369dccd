/*
 * Turns Word, Excel, PowerPoint, HTML, CSV, text and PDF input into one Markdown string;
 * conversor_geral at the end picks the reader by extension. Word and PowerPoint packages are
 * opened as archives, their XML parts parsed, and a recursive walk collects blocks that are joined
 * with empty lines. HTML takes another path: one forward scan feeds a small state machine, with no
 * tree built. These routes share the table builder tabela_md, and the document's own text is
 * escaped before the code adds its markers, so a literal asterisk stays text. The Word reader
 * needs its styles, links, numbering and note texts loaded before the body is walked, because that
 * walk numbers the citations and list items as it meets them.
 */
#include "markdown/conversor_geral.h"

#include "markdown/tabela_markdown.h"

#include "comum/desenho_pdf.h"
#include "comum/arquivos.h"
#include "comum/csv.h"
#include "comum/documentos.h"
#include "comum/erro.h"
#include "comum/leitor_zip.h"
#include "comum/planilha.h"
#include "comum/texto.h"
#include "comum/xml.h"
#include "markdown/entidades_html.h"
#include "markdown/formatos_antigos.h"
#include "markdown/renderizacao.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cstring>
#include <optional>
#include <functional>
#include <QHash>
#include <QRegularExpression>
#include <QStringList>
#include <memory>
#include <poppler-document.h>
#include <poppler-page.h>
#include <pugixml.hpp>

namespace arquedoc {

namespace {

// Nesting deeper than this is not a real document; it would only exhaust the stack.
constexpr int PROFUNDIDADE_XML = 256;

// An office package, read through the shared archive reader with its document limits.
class Zip {
public:
    explicit Zip(const QString& caminho) : leitor_(caminho, limites_de_documento(), textos_de_documento()) {}

    // The bytes of an entry, or empty when it is absent.
    QByteArray ler(const std::string& nome) const { return leitor_.ler(nome).value_or(QByteArray()); }

private:
    // Mutable lets the const ler() use the reader, since the helpers below receive the archive as
    // a const Zip.
    mutable LeitorZip leitor_;
};

// pugixml never expands entities nor fetches external ones.
bool carregar_xml(pugi::xml_document& doc, const QByteArray& bytes) {
    // An absent part and an empty one look the same here. Optional parts (styles, numbering,
    // notes) then give empty tables, while the callers throw for the main part.
    if (bytes.isEmpty()) return false;
    // The extra flag keeps a text node made of blanks when it is the sole content of its element,
    // so a run holding just the space between two words is not lost. load_buffer works on its own
    // copy, so the caller may pass a temporary.
    return bool(doc.load_buffer(bytes.constData(), size_t(bytes.size()), pugi::parse_default | pugi::parse_ws_pcdata_single));
}

// pugixml hands out UTF-8 here, so text must come through this and not through a Latin-1
// conversion.
QString q(const char* s) { return QString::fromUtf8(s); }

// Names matched without their namespace prefix ("w:p" is "p").
bool eh(const pugi::xml_node& n, const char* nome) { return xml::local(n.name()) == nome; }
using xml::filho;
// An attribute by local name ("w:val" found as "val"); "" when absent.
const char* atributo(const pugi::xml_node& n, const char* nome) {
    // Never null, so the result can go straight into q() and toInt(), where a missing number
    // becomes 0.
    const char* v = xml::atributo(n, nome);
    return v ? v : "";
}

// A relationship id: "r:id", never a plain "id" that sits beside it (p:sldId has both).
const char* id_relacao(const pugi::xml_node& n) {
    // The prefix may be any, but there must be one: id="256" r:id="rId2" gives "rId2".
    for (pugi::xml_attribute a : n.attributes()) {
        const char* an = a.name();
        const char* dois = std::strchr(an, ':');
        if (dois && std::strcmp(dois + 1, "id") == 0) return a.value();
    }
    return "";
}

// Builds the Markdown table shared by the Word, Excel, slide, CSV and HTML readers. Cells must
// arrive already escaped. Rows may differ in length and are passed on that way.
QString tabela_md(const std::vector<QStringList>& linhas) {
    std::vector<QStringList> rows;
    for (const QStringList& l : linhas) {
        bool algum = false;
        for (const QString& c : l)
            if (!c.trimmed().isEmpty()) algum = true;
        // Rows without any text are dropped. If none is left the formatter gets an empty list;
        // callers test the result for emptiness before adding it as a block.
        if (!algum) continue;
        QStringList cs;
        for (const QString& c : l) cs << simplificar(c);
        rows.push_back(std::move(cs));
    }
    return formatar_tabela_markdown(std::move(rows));
}

// Markers around the text of a run, with the blanks kept outside them ("**a** b").
QString marcar(const QString& texto, const QString& marca) {
    // A blank run gets no markers, because Markdown does not read "** **" as emphasis. It also
    // guarantees that the two loops below stop on a character of real text.
    if (marca.isEmpty() || texto.trimmed().isEmpty()) return texto;
    qsizetype a = 0, b = texto.size();
    while (a < b && texto.at(a).isSpace()) ++a;
    while (b > a && texto.at(b - 1).isSpace()) --b;
    // "~~**" opens, "**~~" closes.
    QString fecho = marca;
    std::reverse(fecho.begin(), fecho.end());
    return texto.left(a) + marca + texto.mid(a, b - a) + fecho + texto.mid(b);
}

// Heading level 1 to 6 for a paragraph style name, or 0 when it is no heading. "Heading 2" gives
// 2, "Título 7" is held at 6 and a plain title style gives 1. The blank before the digit is
// optional, so a bare style id such as "Heading1" matches as well.
int nivel_do_estilo(const QString& nome) {
    static const QRegularExpression r(QStringLiteral("^(?:heading|titulo|título|cabeçalho)\\s*(\\d)"),
                                      QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    const QString n = nome.trimmed().toLower();
    if (n == u"title" || n == u"título" || n == u"titulo") return 1;
    const auto m = r.match(n);
    if (m.hasMatch()) return std::clamp(m.captured(1).toInt(), 1, 6);
    return 0;
}

// ---- Word ------------------------------------------------------------------------------

QHash<QString, QString> nomes_de_estilo(const Zip& zip) {
    // Maps style id to display name. With no styles part the map is empty and callers fall back to
    // the id itself.
    QHash<QString, QString> r;
    pugi::xml_document doc;
    if (!carregar_xml(doc, zip.ler("word/styles.xml"))) return r;
    for (pugi::xml_node s : doc.document_element().children()) {
        if (!eh(s, "style")) continue;
        const QString id = q(atributo(s, "styleId"));
        const pugi::xml_node nome = filho(s, "name");
        if (!id.isEmpty() && nome) r.insert(id, q(atributo(nome, "val")));
    }
    return r;
}

// Maps relationship id to target, as written in the part. Word uses it for link addresses and
// PowerPoint for slide paths, so each caller has to judge the target itself.
QHash<QString, QString> relacoes(const Zip& zip, const std::string& nome) {
    QHash<QString, QString> r;
    pugi::xml_document doc;
    if (!carregar_xml(doc, zip.ler(nome))) return r;
    for (pugi::xml_node rel : doc.document_element().children())
        if (eh(rel, "Relationship")) r.insert(q(atributo(rel, "Id")), q(atributo(rel, "Target")));
    return r;
}

// Reads an on/off property: no element means off, an element without a value means on, and "0",
// "false" or "none" switch it off. A run inside a bold style can thus carry a bold element that
// says not bold.
bool ligado(const pugi::xml_node& prop) {
    if (!prop) return false;
    const QString v = q(atributo(prop, "val")).toLower();
    return v.isEmpty() || (v != u"0" && v != u"false" && v != u"none");
}

// Where a paragraph's list marker comes from: its own numbering or its style's.
struct Numeracao {
    // Empty when no list is named, "0" when numbering is switched off, or an "estilo:" key made up
    // by marcador_de_lista.
    QString num_id;
    // Zero-based, as in the XML; level 1 is indented by four blanks.
    int nivel = 0;
};

// The numbering definitions: for each list (numId), whether each level is numbered.
struct Numeracoes {
    QHash<QString, QString> abstrata_de;           // numId -> abstractNumId
    QHash<QString, QHash<int, bool>> numerado_em;  // abstractNumId -> level -> numbered

    // Two lookups, from the list to its abstract definition and then to the level. An unknown list
    // or level answers false and so ends up as a bullet.
    bool numerado(const QString& num_id, int nivel) const {
        const auto a = abstrata_de.constFind(num_id);
        if (a == abstrata_de.cend()) return false;
        return numerado_em.value(*a).value(nivel, false);
    }
};

// Reads both kinds of entries in one pass. Their order in the part does not matter, since the two
// tables are joined later, when numerado() is asked.
Numeracoes ler_numeracoes(const Zip& zip) {
    Numeracoes r;
    pugi::xml_document doc;
    if (!carregar_xml(doc, zip.ler("word/numbering.xml"))) return r;
    for (pugi::xml_node n : doc.document_element().children()) {
        if (eh(n, "abstractNum")) {
            QHash<int, bool> niveis;
            for (pugi::xml_node l : n.children()) {
                if (!eh(l, "lvl")) continue;
                const QString fmt = q(atributo(filho(l, "numFmt"), "val"));
                // A level with no format counts as a bullet. Any format other than "bullet" and
                // "none", roman or letters included, counts as numbered and is written with plain
                // digits.
                niveis.insert(q(atributo(l, "ilvl")).toInt(), !fmt.isEmpty() && fmt != u"bullet" && fmt != u"none");
            }
            r.numerado_em.insert(q(atributo(n, "abstractNumId")), niveis);
        } else if (eh(n, "num")) {
            r.abstrata_de.insert(q(atributo(n, "numId")), q(atributo(filho(n, "abstractNumId"), "val")));
        }
    }
    return r;
}

// The numbering each paragraph style carries, its own or inherited (basedOn).
QHash<QString, Numeracao> numeracao_dos_estilos(const Zip& zip) {
    // First pass: what each style declares for itself, and which style it is based on. The chains
    // are followed afterwards because a style may be listed before its base.
    QHash<QString, Numeracao> proprias;
    QHash<QString, QString> base;
    pugi::xml_document doc;
    if (!carregar_xml(doc, zip.ler("word/styles.xml"))) return proprias;
    for (pugi::xml_node s : doc.document_element().children()) {
        if (!eh(s, "style")) continue;
        const QString id = q(atributo(s, "styleId"));
        const pugi::xml_node num = filho(filho(s, "pPr"), "numPr");
        if (num) {
            const pugi::xml_node nid = filho(num, "numId"), lvl = filho(num, "ilvl");
            // A style may give a level without a list; num_id then stays empty and the paragraph's
            // own numbering can still fill it in.
            proprias.insert(id, {nid ? q(atributo(nid, "val")) : QString(), lvl ? q(atributo(lvl, "val")).toInt() : 0});
        }
        const pugi::xml_node b = filho(s, "basedOn");
        if (b) base.insert(id, q(atributo(b, "val")));
    }
    QHash<QString, Numeracao> r;
    for (auto it = base.cbegin(); it != base.cend(); ++it) {
        QString atual = it.key();
        // Climbs from the style itself, so the nearest declaration wins. The limit of 16 steps
        // ends the walk when styles are based on each other in a circle.
        for (int passo = 0; passo < 16 && !atual.isEmpty(); ++passo) {
            if (proprias.contains(atual)) {
                r.insert(it.key(), proprias.value(atual));
                break;
            }
            atual = base.value(atual);
        }
    }
    // Adds the styles that have no base, which the loop above did not visit; for the others it
    // writes the same value again.
    for (auto it = proprias.cbegin(); it != proprias.cend(); ++it) r.insert(it.key(), it.value());
    return r;
}

// Holds what one pass over one Word document needs. The tables are filled first and then just
// read, while the mutable members change under const methods: nota_do_run hands out note labels
// and marcador_de_lista advances counters. Calling either again for the same paragraph therefore
// has effects, and the body must be walked in document order, once.
struct LeitorDocx {
    // Style id to display name.
    QHash<QString, QString> estilos;
    // Relationship id to link target.
    QHash<QString, QString> links;
    // Style id to the list and level it brings, inherited ones included.
    QHash<QString, Numeracao> numeracao_estilo;
    Numeracoes numeracoes;
    // Notes: their texts by kind and id, and the labels in the order they are cited.
    QHash<QString, QString> textos_nota;  // "f12" / "e3" -> text
    // The position plus one is the label, so entries must not be reordered or removed once a label
    // has been given out.
    mutable QStringList notas_citadas;
    // Numbered lists: the running number of each level of each list.
    mutable QHash<QString, std::vector<int>> contadores;

    // Style name of a paragraph, its id when the name is unknown, or empty when it names no style.
    QString estilo_de(const pugi::xml_node& p) const {
        const pugi::xml_node ps = filho(filho(p, "pPr"), "pStyle");
        if (!ps) return {};
        const QString id = q(atributo(ps, "val"));
        return estilos.value(id, id);
    }

    // Of markup that offers alternatives (a text box drawn two ways), the one to read.
    static pugi::xml_node alternativa(const pugi::xml_node& n) {
        // Reading both branches would give the same text twice.
        pugi::xml_node a = filho(n, "Choice");
        return a ? a : filho(n, "Fallback");
    }

    // Plain text of a paragraph (tabs as blanks, breaks as blanks).
    static void texto_simples(const pugi::xml_node& n, QString& r, int nivel = 0) {
        // Appends to r and does not clear it. Text nested beyond the limit is left out and the
        // rest of the paragraph still comes through.
        if (nivel > PROFUNDIDADE_XML) return;
        // The named elements must be tested before the catch-all recursion at the end. Deleted
        // text and field codes are skipped since a reader of the document does not see them.
        for (pugi::xml_node c : n.children()) {
            if (eh(c, "t")) r += q(c.text().get());
            else if (eh(c, "tab")) r += QChar(' ');
            else if (eh(c, "br") || eh(c, "cr")) r += QChar(' ');
            else if (eh(c, "delText") || eh(c, "instrText")) continue;
            else if (eh(c, "AlternateContent")) texto_simples(alternativa(c), r, nivel + 1);
            else if (eh(c, "p")) {  // a paragraph of a text box inside this one
                // The blank afterwards keeps the last word of one inner paragraph from running
                // into the first of the next.
                texto_simples(c, r, nivel + 1);
                r += QChar(' ');
            } else texto_simples(c, r, nivel + 1);
        }
    }

    // The label of a note cited by this run ("[^2]"), or empty.
    QString nota_do_run(const pugi::xml_node& run) const {
        // Gives the label of the first citation in the run whose note has text. Citing f2, e1 and
        // f2 again yields "[^1]", "[^2]" and "[^1]".
        for (pugi::xml_node c : run.children()) {
            const bool rodape = eh(c, "footnoteReference"), fim = eh(c, "endnoteReference");
            if (!rodape && !fim) continue;
            // Footnotes and endnotes have separate id ranges, so the letter keeps footnote 2 and
            // endnote 2 apart.
            const QString chave = (rodape ? QStringLiteral("f") : QStringLiteral("e")) + q(atributo(c, "id"));
            // A note without text is not cited, or its label would point at nothing. While the
            // notes themselves are being read this table is still empty, so a note cites no other.
            if (!textos_nota.contains(chave)) continue;
            qsizetype i = notas_citadas.indexOf(chave);
            if (i < 0) {
                notas_citadas << chave;
                i = notas_citadas.size() - 1;
            }
            return QStringLiteral("[^%1]").arg(i + 1);
        }
        return {};
    }

    // Text with bold, italic and struck-through runs marked, hyperlinks as links, note
    // citations as footnote labels. Underlined text is kept as plain text.
    QString texto_marcado(const pugi::xml_node& p) const {
        // Word often cuts one phrase into several runs. Neighbours with equal markers are gathered
        // in grupo and wrapped once, so bold "Hel" and "lo" become "**Hello**" and not
        // "**Hel****lo**".
        QString r;
        QString grupo;
        QString marca_grupo;
        // Empties the group but leaves marca_grupo alone: the next run either has the same markers
        // or replaces them after its own flush.
        auto fechar = [&] {
            r += marcar(grupo, marca_grupo);
            grupo.clear();
        };
        std::function<void(const pugi::xml_node&, int)> visitar = [&](const pugi::xml_node& n, int nivel) {
            if (nivel > PROFUNDIDADE_XML) return;
            for (pugi::xml_node c : n.children()) {
                if (eh(c, "r")) {
                    const pugi::xml_node rp = filho(c, "rPr");
                    const bool b = ligado(filho(rp, "b")), i = ligado(filho(rp, "i"));
                    const bool riscado = ligado(filho(rp, "strike")) || ligado(filho(rp, "dstrike"));
                    QString marca = b && i ? QStringLiteral("***") : b ? QStringLiteral("**") : i ? QStringLiteral("*") : QString();
                    // Strike-through goes outermost, so a struck bold run opens with "~~**";
                    // marcar reverses that to close it.
                    if (riscado) marca.prepend(QStringLiteral("~~"));
                    QString t;
                    texto_simples(c, t);
                    const QString nota = nota_do_run(c);
                    // A run without text must not end the group, or it would split a bold phrase
                    // in two.
                    if (!t.isEmpty()) {
                        if (marca != marca_grupo) {
                            fechar();
                            marca_grupo = marca;
                        }
                        // Escaped before marcar adds the markers; the other way round our own
                        // asterisks would be escaped too.
                        grupo += escapar_markdown(t);
                    }
                    if (!nota.isEmpty()) {
                        // The pending text comes before the citation, so it has to be written out
                        // before the label.
                        fechar();
                        r += nota;
                    }
                } else if (eh(c, "hyperlink")) {
                    // Link text is taken flat, without bold or italic. When the target is missing
                    // or refused, the text stays and just the link is dropped.
                    fechar();
                    QString t;
                    texto_simples(c, t);
                    t = escapar_markdown(t);
                    const QString alvo = links.value(q(id_relacao(c)));
                    if (!alvo.isEmpty() && !t.trimmed().isEmpty() && _endereco_seguro(alvo))
                        r += QStringLiteral("[%1](%2)").arg(t.trimmed(), alvo);
                    else
                        r += t;
                } else if (eh(c, "pPr") || eh(c, "del")) {
                    // Paragraph properties hold no text, and a tracked deletion is no longer part
                    // of the document.
                    continue;
                } else if (eh(c, "AlternateContent")) {
                    visitar(alternativa(c), nivel + 1);
                } else {
                    visitar(c, nivel + 1);  // ins, smartTag, sdt...
                }
            }
        };
        // The paragraph itself is depth 0, and the flush that follows writes its last group, which
        // no later run would trigger.
        visitar(p, 0);
        fechar();
        return r;
    }

    // A Markdown cell is a single line, so the paragraphs of a cell are joined by blanks and
    // character formatting is left out. A table nested in a cell is flattened into its text the
    // same way.
    QString tabela(const pugi::xml_node& tbl) const {
        std::vector<QStringList> linhas;
        for (pugi::xml_node tr : tbl.children()) {
            if (!eh(tr, "tr")) continue;
            QStringList cs;
            for (pugi::xml_node tc : tr.children()) {
                if (!eh(tc, "tc")) continue;
                QStringList partes;
                for (pugi::xml_node p : tc.children()) {
                    QString t;
                    texto_simples(p, t);
                    if (!t.trimmed().isEmpty()) partes << t.trimmed();
                }
                cs << escapar_markdown(partes.join(QChar(' ')));
                // A cell over several grid columns keeps the later cells in theirs.
                const pugi::xml_node span = filho(filho(tc, "tcPr"), "gridSpan");
                // A span of 3 gives the text and two empty cells. An unreadable value becomes 0
                // and is raised to 1; the upper limit keeps a huge number from filling memory with
                // empty cells.
                const int n = span ? std::clamp(q(atributo(span, "val")).toInt(), 1, 64) : 1;
                for (int k = 1; k < n; ++k) cs << QString();
            }
            linhas.push_back(cs);
        }
        return tabela_md(linhas);
    }

    // The list marker of a paragraph ("- ", "1. ", indented by level), or empty.
    QString marcador_de_lista(const pugi::xml_node& p) const {
        // Looks for the list in three places: the style's numbering, the paragraph's own on top of
        // it, and, if no list is named, the style's name. Each call for a numbered item advances
        // its counter, so it must run once per paragraph.
        const pugi::xml_node ppr = filho(p, "pPr");
        const pugi::xml_node num = filho(ppr, "numPr");
        std::optional<Numeracao> n;
        const pugi::xml_node ps = filho(ppr, "pStyle");
        const QString estilo_id = ps ? q(atributo(ps, "val")) : QString();
        if (numeracao_estilo.contains(estilo_id)) n = numeracao_estilo.value(estilo_id);
        if (num) {
            // Starts from the style's values, so the paragraph overrides just what it states. With
            // the style at list 3, level 0, a paragraph that gives level 1 alone becomes list 3,
            // level 1.
            Numeracao d = n.value_or(Numeracao{});
            const pugi::xml_node nid = filho(num, "numId"), lvl = filho(num, "ilvl");
            if (nid) d.num_id = q(atributo(nid, "val"));
            if (lvl) d.nivel = q(atributo(lvl, "val")).toInt();
            n = d;
        }
        bool numerado = false;
        if (n && !n->num_id.isEmpty()) {
            // Must return here: falling through to the style-name test could turn a paragraph with
            // numbering removed back into a list item.
            if (n->num_id == u"0") return {};  // numbering switched off
            numerado = numeracoes.numerado(n->num_id, n->nivel);
        } else {
            // Lists by style name alone ("List Bullet 2", "List Number").
            static const QRegularExpression nome(QStringLiteral("^list (bullet|number)\\s*(\\d)?$"),
                                                 QRegularExpression::CaseInsensitiveOption);
            const auto m = nome.match(estilos.value(estilo_id, estilo_id).trimmed());
            if (!m.hasMatch()) return {};
            numerado = m.captured(1).toLower() == u"number";
            // The "estilo:" prefix keeps these counters apart from those of real list ids. "List
            // Number 2" becomes "estilo:number" at level 1.
            n = Numeracao{QStringLiteral("estilo:") + m.captured(1).toLower(),
                          m.captured(2).isEmpty() ? 0 : std::clamp(m.captured(2).toInt() - 1, 0, 8)};
        }
        // Keeps the index inside the nine counters, whatever the document says.
        const int nivel = std::clamp(n->nivel, 0, 8);
        const QString recuo(4 * nivel, QChar(' '));
        // A reference into the hash, created empty at the first item of the list; the resize sets
        // nine zeros then and changes nothing later.
        std::vector<int>& c = contadores[n->num_id];
        c.resize(9, 0);
        // An item at a shallower level restarts the deeper ones: 1, nested 1 and 2, then 2, and
        // the next nested item is 1 again. Bullets do this too.
        for (int k = nivel + 1; k < 9; ++k) c[size_t(k)] = 0;
        if (!numerado) return recuo + QStringLiteral("- ");
        return recuo + QStringLiteral("%1. ").arg(++c[size_t(nivel)]);
    }

    // Blocks of the body; `lista` tells which are list items (kept together).
    void corpo(const pugi::xml_node& n, QStringList& blocos, std::vector<bool>& lista, int nivel = 0) const {
        // blocos and lista grow in step, one flag for each block. docx_para_markdown reads both by
        // the same index, so any new branch must push to both.
        if (nivel > PROFUNDIDADE_XML) return;
        for (pugi::xml_node c : n.children()) {
            if (eh(c, "p")) {
                const QString t = simplificar(texto_marcado(c));
                // Skipped before the list marker is asked for, so an empty paragraph does not use
                // up a number.
                if (t.isEmpty()) continue;
                // This nivel hides the depth parameter: here it is the heading level, 0 for none.
                int nivel = nivel_do_estilo(estilo_de(c));
                const pugi::xml_node ppr = filho(c, "pPr");
                if (nivel == 0) {
                    // a direct outline level makes a heading too (9 is body text)
                    const pugi::xml_node ol = filho(ppr, "outlineLvl");
                    // Outline levels count from 0, so level 0 gives "#" and level 5 gives
                    // "######". Deeper ones have no Markdown heading and stay body text.
                    const int v = ol ? q(atributo(ol, "val")).toInt() : 9;
                    if (ol && v >= 0 && v < 6) nivel = v + 1;
                }
                if (nivel > 0) {
                    QString sem = t;
                    // A heading stands out already, so bold is dropped. Bold italic "***x***" is
                    // left as "*x*".
                    sem.remove(QStringLiteral("**"));
                    blocos << QString(nivel, QChar('#')) + QChar(' ') + sem;
                    lista.push_back(false);
                } else if (const QString m = marcador_de_lista(c); !m.isEmpty()) {
                    // Just the text is escaped, not the marker in front of it; text that itself
                    // starts like a list item would otherwise open a second list.
                    blocos << m + escapar_inicio_bloco(t);
                    lista.push_back(true);
                } else {
                    blocos << escapar_inicio_bloco(t);
                    lista.push_back(false);
                }
            } else if (eh(c, "tbl")) {
                const QString t = tabela(c);
                if (!t.isEmpty()) {
                    blocos << t;
                    lista.push_back(false);
                }
            } else if (eh(c, "sdt") || eh(c, "sdtContent") || eh(c, "customXml")) {
                // These are wrappers around ordinary paragraphs and tables, so their content joins
                // the same two lists.
                corpo(c, blocos, lista, nivel + 1);
            }
        }
    }
};

// Footnotes and endnotes by kind and id ("f2"), without the separators Word keeps there.
QHash<QString, QString> textos_das_notas(const Zip& zip, const LeitorDocx& leitor) {
    // Must run with a reader whose textos_nota is still empty. Links and formatting inside notes
    // are handled as in the body.
    QHash<QString, QString> r;
    const std::pair<const char*, const char*> partes[] = {{"word/footnotes.xml", "f"}, {"word/endnotes.xml", "e"}};
    for (const auto& [parte, prefixo] : partes) {
        pugi::xml_document doc;
        if (!carregar_xml(doc, zip.ler(parte))) continue;
        for (pugi::xml_node n : doc.document_element().children()) {
            if (!eh(n, "footnote") && !eh(n, "endnote")) continue;
            const QString tipo = q(atributo(n, "type"));
            // Separator entries carry a type of their own, while ordinary notes have none or
            // "normal".
            if (!tipo.isEmpty() && tipo != u"normal") continue;
            QStringList ps;
            for (pugi::xml_node p : n.children())
                if (eh(p, "p")) {
                    const QString t = simplificar(leitor.texto_marcado(p));
                    if (!t.isEmpty()) ps << t;
                }
            // The paragraphs of a note are joined by blanks, so that each note fits on its one
            // line at the end. A note without text is not stored, and its citations then
            // disappear.
            if (!ps.isEmpty()) r.insert(QString::fromLatin1(prefixo) + q(atributo(n, "id")), ps.join(QChar(' ')));
        }
    }
    return r;
}

// Without a body this is a null node, whose children are an empty range, so callers need no check.
pugi::xml_node corpo_docx(pugi::xml_document& doc) {
    return filho(doc.document_element(), "body");
}

QString docx_para_markdown(const QString& caminho) {
    // The four tables come first, then the notes, then the body: notes need the tables, and the
    // body needs the notes to know which citations are real.
    Zip zip(caminho);
    pugi::xml_document doc;
    if (!carregar_xml(doc, zip.ler("word/document.xml")))
        throw Erro(QStringLiteral("Documento do Word sem conteúdo legível (word/document.xml)."));
    LeitorDocx l;
    l.estilos = nomes_de_estilo(zip);
    l.links = relacoes(zip, "word/_rels/document.xml.rels");
    l.numeracao_estilo = numeracao_dos_estilos(zip);
    l.numeracoes = ler_numeracoes(zip);
    {
        // The copy takes any changes to the citation list and counters, which leaves those of l
        // untouched for the body.
        LeitorDocx notas = l;  // note texts are read without citing anything
        l.textos_nota = textos_das_notas(zip, notas);
    }
    QStringList blocos;
    std::vector<bool> lista;
    l.corpo(corpo_docx(doc), blocos, lista);
    // Lists: consecutive items stay together.
    QString r;
    for (qsizetype i = 0; i < blocos.size(); ++i) {
        // Two list items in a row get one line break; a list item next to anything else gets an
        // empty line, which ends or starts the list.
        if (i > 0) r += lista[size_t(i)] && lista[size_t(i - 1)] ? QStringLiteral("\n") : QStringLiteral("\n\n");
        r += blocos.at(i);
    }
    // The notes cited, as Markdown footnotes at the end.
    QStringList notas;
    // Runs after the body walk, when the order of citation is complete. nota_do_run records just
    // keys that have a text, so each lookup finds one.
    for (qsizetype i = 0; i < l.notas_citadas.size(); ++i)
        notas << QStringLiteral("[^%1]: ").arg(i + 1) + l.textos_nota.value(l.notas_citadas.at(i));
    if (!notas.isEmpty()) r += QStringLiteral("\n\n") + notas.join(QChar('\n'));
    return r;
}

// ---- Excel -----------------------------------------------------------------------------

QString xlsx_para_markdown(const QString& caminho) {
    // Each sheet with some text becomes a "## " heading and a table; a sheet that is blank gives
    // neither.
    const PastaLida pasta = ler_xlsx(caminho);
    QStringList partes;
    for (const AbaLida& aba : pasta.abas) {
        std::vector<QStringList> linhas;
        for (const auto& l : aba.linhas) {
            QStringList cs;
            // Trailing blank cells are cut from each row by the loop below, so columns without
            // content at the right do not widen the table.
            for (const CelulaLida& c : l) cs << escapar_markdown(c.texto);
            while (!cs.isEmpty() && cs.last().trimmed().isEmpty()) cs.removeLast();
            linhas.push_back(cs);
        }
        const QString t = tabela_md(linhas);
        if (t.isEmpty()) continue;
        partes << QStringLiteral("## ") + aba.nome << t;
    }
    return partes.join(QStringLiteral("\n\n"));
}

// ---- PowerPoint --------------------------------------------------------------------------

void textos_pptx(const pugi::xml_node& n, QStringList& blocos, bool& titulo_visto, QString& titulo, int nivel = 0) {
    // Walks the shapes of a slide, going into groups. titulo and titulo_visto are shared through
    // the recursion, so the first title found, at whatever depth, becomes the slide's heading and
    // is left out of blocos.
    if (nivel > PROFUNDIDADE_XML) return;
    for (pugi::xml_node c : n.children()) {
        if (eh(c, "sp")) {
            const pugi::xml_node ph = filho(filho(filho(c, "nvSpPr"), "nvPr"), "ph");
            const QString tipo = q(atributo(ph, "type"));
            const bool eh_titulo = ph && (tipo == u"title" || tipo == u"ctrTitle");
            // ph must be tested too: an ordinary text box also has an empty type, but it is no
            // body placeholder and gets no bullets by default.
            const bool eh_corpo = ph && (tipo.isEmpty() || tipo == u"body" || tipo == u"obj");
            const pugi::xml_node txt = filho(c, "txBody");
            // Each paragraph with its level and its marker: a body placeholder has bullets
            // unless a paragraph turns them off; any text box has those it declares.
            struct Paragrafo {
                QString texto;
                int nivel = 0;
                int tipo = 0;  // 0 none, 1 bullet, 2 numbered
            };
            // Markers the box's own list style gives each level (lvl1pPr...).
            int padrao[9] = {-1, -1, -1, -1, -1, -1, -1, -1, -1};
            // -1 means nothing is declared, which differs from 0, bullets turned off: just -1 lets
            // the next source decide.
            auto marcador = [](const pugi::xml_node& ppr) {
                return filho(ppr, "buNone") ? 0 : filho(ppr, "buAutoNum") ? 2 : filho(ppr, "buChar") || filho(ppr, "buBlip") ? 1 : -1;
            };
            for (int k = 0; k < 9; ++k) {
                const std::string nome = "lvl" + std::to_string(k + 1) + "pPr";
                // The XML names levels from 1 and the array from 0, so lvl1pPr fills padrao[0]. A
                // box without a list style leaves -1 throughout.
                padrao[k] = marcador(filho(filho(txt, "lstStyle"), nome.c_str()));
            }
            std::vector<Paragrafo> ps;
            for (pugi::xml_node p : txt.children()) {
                if (!eh(p, "p")) continue;
                QString t;
                LeitorDocx::texto_simples(p, t);
                t = simplificar(t);
                if (t.isEmpty()) continue;
                const pugi::xml_node ppr = filho(p, "pPr");
                Paragrafo par;
                par.texto = escapar_markdown(t);
                // A missing level reads as 0. The limits keep it a valid index into padrao and
                // contador, nine entries each.
                par.nivel = std::clamp(q(atributo(ppr, "lvl")).toInt(), 0, 8);
                const int proprio = marcador(ppr);
                // The paragraph decides first, then the box's list style, then the kind of box.
                // With neither declared, a body paragraph gets a bullet and one in a plain text
                // box gets none.
                par.tipo = proprio >= 0 ? proprio : padrao[par.nivel] >= 0 ? padrao[par.nivel] : eh_corpo ? 1 : 0;
                ps.push_back(std::move(par));
            }
            if (ps.empty()) continue;
            // A second title on the slide does not replace the first; it goes on below as ordinary
            // text.
            if (eh_titulo && !titulo_visto) {
                titulo_visto = true;
                QStringList l;
                for (const Paragrafo& par : ps) l << par.texto;
                // A heading is one line, so the title's paragraphs are joined by blanks.
                titulo = l.join(QChar(' '));
                continue;
            }
            QStringList atual;
            bool em_lista = false;
            std::vector<int> contador(9, 0);
            // Ends the block being gathered. Items and plain paragraphs go to separate blocks, and
            // the empty line between them keeps the plain text out of the last list item.
            auto soltar = [&] {
                if (!atual.isEmpty()) blocos << atual.join(QChar('\n'));
                atual.clear();
            };
            for (const Paragrafo& par : ps) {
                const bool item = par.tipo != 0;
                if (item != em_lista) soltar();
                em_lista = item;
                if (!item) {
                    atual << escapar_inicio_bloco(par.texto);
                    continue;
                }
                // Same restart rule as in Word lists, but the counters belong to this box and
                // numbering goes on after a plain paragraph in between.
                for (int k = par.nivel + 1; k < 9; ++k) contador[size_t(k)] = 0;
                const QString recuo(4 * par.nivel, QChar(' '));
                atual << recuo + (par.tipo == 2 ? QStringLiteral("%1. ").arg(++contador[size_t(par.nivel)]) : QStringLiteral("- ")) +
                             escapar_inicio_bloco(par.texto);
            }
            soltar();
        } else if (eh(c, "graphicFrame")) {
            // The table sits some levels below the frame and its prefix may vary, so it is
            // searched by local name.
            for (pugi::xpath_node x : c.select_nodes(".//*[local-name()='tbl']")) {
                std::vector<QStringList> linhas;
                for (pugi::xml_node tr : x.node().children()) {
                    if (!eh(tr, "tr")) continue;
                    QStringList cs;
                    for (pugi::xml_node tc : tr.children()) {
                        if (!eh(tc, "tc")) continue;
                        QString t;
                        LeitorDocx::texto_simples(tc, t);
                        cs << escapar_markdown(t);
                    }
                    linhas.push_back(cs);
                }
                const QString t = tabela_md(linhas);
                if (!t.isEmpty()) blocos << t;
            }
        } else if (eh(c, "grpSp") || eh(c, "spTree")) {
            // Shapes inside a group are read in place, as if they stood directly on the slide.
            textos_pptx(c, blocos, titulo_visto, titulo, nivel + 1);
        }
    }
}

QString pptx_para_markdown(const QString& caminho) {
    // Slides follow the order of the presentation's own list, not the numbers in their file names,
    // which need not match.
    Zip zip(caminho);
    pugi::xml_document pres;
    if (!carregar_xml(pres, zip.ler("ppt/presentation.xml")))
        throw Erro(QStringLiteral("Apresentação sem conteúdo legível (ppt/presentation.xml)."));
    const QHash<QString, QString> rels = relacoes(zip, "ppt/_rels/presentation.xml.rels");
    QStringList slides;
    for (pugi::xml_node lista : pres.document_element().children()) {
        if (!eh(lista, "sldIdLst")) continue;
        for (pugi::xml_node s : lista.children()) {
            // "slides/slide1.xml" becomes "ppt/slides/slide1.xml", and "/ppt/slides/slide1.xml"
            // gives the same name without its leading slash.
            QString alvo = rels.value(q(id_relacao(s)));
            if (alvo.isEmpty()) continue;
            // Targets are relative to ppt/; anything that climbs out is ignored.
            if (alvo.startsWith(QChar('/'))) alvo = alvo.mid(1);
            else alvo = QStringLiteral("ppt/") + alvo;
            if (alvo.contains(QStringLiteral(".."))) continue;
            slides << alvo;
        }
    }
    QStringList partes;
    int n = 0;
    for (const QString& s : slides) {
        // Counted before loading, so a slide that cannot be read still takes its number and the
        // later "Slide n" headings keep their place.
        ++n;
        pugi::xml_document doc;
        if (!carregar_xml(doc, zip.ler(s.toStdString()))) continue;
        QStringList blocos;
        bool titulo_visto = false;
        QString titulo;
        textos_pptx(filho(doc.document_element(), "cSld"), blocos, titulo_visto, titulo);
        // The heading is written even when the slide has no other text, which keeps the slide
        // visible in the result. The title was escaped when it was collected.
        partes << (titulo.isEmpty() ? QStringLiteral("## Slide %1").arg(n) : QStringLiteral("## ") + titulo);
        partes << blocos;
    }
    return partes.join(QStringLiteral("\n\n"));
}

// ---- CSV -------------------------------------------------------------------------------

std::vector<QStringList> ler_csv(const QString& texto) { return ler_linhas_csv(texto, separador_csv(texto)); }

}  // namespace

QString _csv_para_markdown(const QString& texto) {
    // The separator is worked out from the text itself. Cells are escaped after splitting, so
    // added backslashes cannot disturb the quoting.
    std::vector<QStringList> linhas = ler_csv(texto);
    for (QStringList& l : linhas)
        for (QString& c : l) c = escapar_markdown(c);
    return tabela_md(linhas);
}

// ---- HTML ------------------------------------------------------------------------------

namespace {

QString entidade(const QString& nome) {
    // This null result looks like that of an unknown name, so decodificar_entidades tells "shy"
    // apart by its name.
    if (nome == u"shy") return QString();  // a soft hyphen is no text
    return entidade_html(nome);
}

QString decodificar_entidades(const QString& s) {
    // Most text has no entity, and this avoids copying it character by character.
    if (!s.contains(QChar('&'))) return s;
    QString r;
    r.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s.at(i) != u'&') {
            r += s.at(i);
            continue;
        }
        const qsizetype fim = s.indexOf(QChar(';'), i + 1);
        // An ampersand whose semicolon is missing or more than 40 characters away is plain text,
        // as in "A & B".
        if (fim < 0 || fim - i > 40) {
            r += s.at(i);
            continue;
        }
        const QString nome = s.mid(i + 1, fim - i - 1);
        QString valor;
        if (nome.startsWith(QChar('#'))) {
            bool ok = false;
            // The name still has its "#": "#x41" is read as hexadecimal 41 and "#65" as decimal
            // 65, both "A".
            const uint cp = nome.size() > 1 && (nome.at(1) == u'x' || nome.at(1) == u'X') ? nome.mid(2).toUInt(&ok, 16)
                                                                                           : nome.mid(1).toUInt(&ok, 10);
            // Zero, surrogate halves and values past the last Unicode code point are not
            // characters, so they become the replacement sign.
            if (ok && cp > 0 && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF)) {
                const char32_t c = char32_t(cp);
                valor = QString::fromUcs4(&c, 1);
            } else {
                valor = QString(QChar(0xFFFD));
            }
        } else {
            valor = entidade(nome);
            if (valor.isNull() && !nome.isEmpty() && nome != u"shy") {
                // For an unknown name just the ampersand is copied; the loop goes on with the next
                // character, so the name and semicolon follow as text.
                r += s.at(i);
                continue;
            }
        }
        r += valor;
        // Jumps past the semicolon, and the result is not scanned again: "&amp;lt;" gives the text
        // "&lt;" and not "<".
        i = fim;
    }
    return r;
}

// One tag as read by the scanner: the name and attribute names in lower case, the attribute values
// with their entities decoded.
struct Marca {
    QString nome;
    QHash<QString, QString> atributos;
    bool fecha = false;
};

// converter() cuts the input into text and tags; texto() adds text to the open buffer and marca()
// changes state or closes a block. The buffer is texto_celula_ inside a table cell and atual_
// elsewhere, and fechar_bloco moves atual_ into blocos_. Nesting is tracked by counters, so
// unbalanced tags do not stop it. Nothing is reset at the start, so each document needs a new
// object.
class HtmlMd {
public:
    QString converter(const QString& h) {
        qsizetype i = 0;
        const qsizetype n = h.size();
        while (i < n) {
            const QChar c = h.at(i);
            if (c != u'<') {
                const qsizetype j = h.indexOf(QChar('<'), i);
                const qsizetype fim = j < 0 ? n : j;
                // Decoding comes after the split at "<", so "&lt;b&gt;" stays text and cannot turn
                // into a tag.
                texto(decodificar_entidades(h.mid(i, fim - i)));
                i = fim;
                continue;
            }
            if (h.mid(i, 4) == u"<!--") {
                const qsizetype j = h.indexOf(QStringLiteral("-->"), i + 4);
                // A comment that is never closed takes the rest of the input with it.
                i = j < 0 ? n : j + 3;
                continue;
            }
            if (i + 1 < n && (h.at(i + 1) == u'!' || h.at(i + 1) == u'?')) {
                const qsizetype j = h.indexOf(QChar('>'), i);
                i = j < 0 ? n : j + 1;
                continue;
            }
            Marca m;
            qsizetype k = i + 1;
            if (k < n && h.at(k) == u'/') {
                m.fecha = true;
                ++k;
            }
            const qsizetype ini_nome = k;
            while (k < n && (h.at(k).isLetterOrNumber() || h.at(k) == u'-' || h.at(k) == u':')) ++k;
            if (k == ini_nome) {  // a lone "<" is text
                texto(QStringLiteral("<"));
                ++i;
                continue;
            }
            m.nome = h.mid(ini_nome, k - ini_nome).toLower();
            // attributes
            while (k < n && h.at(k) != u'>') {
                // Skipping the slash here makes "<br/>" and "<br />" read like "<br>".
                if (h.at(k).isSpace() || h.at(k) == u'/') {
                    ++k;
                    continue;
                }
                const qsizetype a0 = k;
                while (k < n && !h.at(k).isSpace() && h.at(k) != u'=' && h.at(k) != u'>' && h.at(k) != u'/') ++k;
                const QString an = h.mid(a0, k - a0).toLower();
                while (k < n && h.at(k).isSpace()) ++k;
                QString av;
                if (k < n && h.at(k) == u'=') {
                    ++k;
                    while (k < n && h.at(k).isSpace()) ++k;
                    if (k < n && (h.at(k) == u'"' || h.at(k) == u'\'')) {
                        // Looks for the same quote sign, so a value may contain ">" or the other
                        // kind of quote. Without a closing quote it runs to the end of the input.
                        const QChar aspa = h.at(k);
                        const qsizetype fim = h.indexOf(aspa, k + 1);
                        av = h.mid(k + 1, (fim < 0 ? n : fim) - k - 1);
                        k = fim < 0 ? n : fim + 1;
                    } else {
                        const qsizetype v0 = k;
                        while (k < n && !h.at(k).isSpace() && h.at(k) != u'>') ++k;
                        av = h.mid(v0, k - v0);
                    }
                }
                // href="?a=1&amp;b=2" is stored as "?a=1&b=2". When an attribute is repeated, the
                // last one wins.
                if (!an.isEmpty()) m.atributos.insert(an, decodificar_entidades(av));
                // Keeps the loop moving by at least one character each turn.
                if (k == a0) ++k;
            }
            i = k < n ? k + 1 : n;
            // Raw text elements: their content is not markup.
            static const QStringList cru = {QStringLiteral("script"), QStringLiteral("style"), QStringLiteral("noscript"),
                                            QStringLiteral("template"), QStringLiteral("svg"), QStringLiteral("textarea"),
                                            QStringLiteral("title"), QStringLiteral("iframe"), QStringLiteral("object")};
            if (!m.fecha && cru.contains(m.nome)) {
                // Jumps straight to the closing tag, so "a<b" in a script is not taken for a tag.
                // The content is dropped and marca() does not see this element; without a closing
                // tag the rest is dropped.
                const qsizetype j = h.indexOf(QStringLiteral("</") + m.nome, i, Qt::CaseInsensitive);
                if (j < 0) {
                    i = n;
                } else {
                    const qsizetype g = h.indexOf(QChar('>'), j);
                    i = g < 0 ? n : g + 1;
                }
                continue;
            }
            marca(m);
        }
        // The last paragraph may have no closing tag, so it is still waiting in atual_.
        fechar_bloco();
        return blocos_.join(QStringLiteral("\n\n"));
    }

private:
    void texto(const QString& t) {
        // Preformatted text keeps its line breaks and blanks and is not escaped, since it ends up
        // in a fenced block.
        if (pre_ > 0) {
            atual_ += t;
            return;
        }
        // Code keeps its characters as they are; other text is escaped so that its own
        // asterisks, underscores and angle brackets stay text.
        QString s = codigo_ > 0 ? t : escapar_markdown(t);
        // A line break or tab in the source is just a blank in HTML; as a line break in Markdown
        // it could start a new construct.
        for (QChar& c : s)
            if (c.isSpace()) c = QChar(' ');
        // A cell has its own buffer, so its text does not mix with the paragraph around the table.
        if (celula_) {
            texto_celula_ += s;
            return;
        }
        atual_ += s;
    }

    // A marker opened and never closed (an unclosed <b>) is dropped, not left dangling.
    // Only our own markers count: escaped signs and code spans are text.
    static void equilibrar(QString& t, const QString& marca) {
        // Counts the markers and removes the last when the number is odd: "**a** b **c" has three
        // and becomes "**a** b c".
        std::vector<qsizetype> posicoes;
        bool em_codigo = false;
        for (qsizetype i = 0; i < t.size(); ++i) {
            // The escaped character is skipped with its backslash, so "\*" is not counted.
            if (t.at(i) == u'\\') {
                ++i;
                continue;
            }
            // Between backticks an asterisk is code and must not count. When the backtick is the
            // marker being balanced, this step is left out.
            if (marca != u"`" && t.at(i) == u'`') {
                em_codigo = !em_codigo;
                continue;
            }
            if (!em_codigo && QStringView(t).mid(i, marca.size()) == marca) {
                posicoes.push_back(i);
                // Steps over the whole marker, so "****" counts as two and not three.
                i += marca.size() - 1;
            }
        }
        if (posicoes.size() % 2 == 1) t.remove(posicoes.back(), marca.size());
    }

    void fechar_bloco() {
        // Inside a pre block, a paragraph tag must not cut the code in two.
        if (pre_ > 0) return;
        codigo_ = 0;  // an unclosed <code> ends with its block
        QString t = atual_;
        equilibrar(t, QStringLiteral("**"));
        equilibrar(t, QStringLiteral("`"));
        equilibrar(t, QStringLiteral("~~"));
        // Removes the "****" or "** **" left by an empty bold element. The look-behind spares
        // escaped asterisks, and a block with a code span is left alone because the signs may
        // belong to the code.
        static const QRegularExpression vazio_forte(QStringLiteral("(?<!\\\\)\\*\\*\\s*\\*\\*"));
        if (!t.contains(QChar('`'))) t.remove(vazio_forte);
        t = simplificar(t);
        atual_.clear();
        if (t.isEmpty() || t == u"**" || t == u"*") {
            // An empty heading leaves nothing behind, and its "# " must not pass to the next
            // paragraph.
            prefixo_.clear();
            return;
        }
        // Done before the quote sign and the prefix are added, so those keep their meaning while
        // the same signs in the text lose theirs.
        t = escapar_inicio_bloco(t);
        if (citacao_ > 0) t = QStringLiteral("> ") + t;
        blocos_ << prefixo_ + t;
        prefixo_.clear();
    }

    // The order of the tests matters. Table tags come before the block tags, so a paragraph inside
    // a cell becomes a blank and does not end a block; pre comes next, so tags within code do not
    // reach the inline markers.
    void marca(const Marca& m) {
        const QString& t = m.nome;
        static const QStringList blocos = {
            QStringLiteral("p"), QStringLiteral("div"), QStringLiteral("section"), QStringLiteral("article"),
            QStringLiteral("header"), QStringLiteral("footer"), QStringLiteral("main"), QStringLiteral("nav"),
            QStringLiteral("aside"), QStringLiteral("form"), QStringLiteral("ul"), QStringLiteral("ol"),
            QStringLiteral("dl"), QStringLiteral("dt"), QStringLiteral("dd"), QStringLiteral("figure"),
            QStringLiteral("figcaption"), QStringLiteral("address"), QStringLiteral("center"), QStringLiteral("body")};
        // "hr" also has two letters, hence the digit test.
        if (t.size() == 2 && t.at(0) == u'h' && t.at(1) >= u'1' && t.at(1) <= u'6') {
            if (celula_) return;
            fechar_bloco();
            // The text is not known yet, so the marker waits in prefixo_ until the closing tag, or
            // the next block, calls fechar_bloco.
            if (!m.fecha) prefixo_ = QString(t.at(1).digitValue(), QChar('#')) + QChar(' ');
            return;
        }
        if (t == u"table") {
            if (m.fecha) {
                if (tabela_ == 0) return;  // a stray </table>
                // Just the outermost table is written. Closing its last row here covers pages that
                // leave out the final row tag.
                if (--tabela_ == 0) {
                    fechar_linha();
                    const QString md = tabela_md(linhas_);
                    linhas_.clear();
                    if (!md.isEmpty()) blocos_ << md;
                }
            } else if (tabela_++ == 0) {
                // The paragraph before the table is closed first, so the two keep their order.
                fechar_bloco();
                linhas_.clear();
            }
            return;
        }
        if (tabela_ > 1) {
            // A table inside a cell is flattened into the cell's text.
            if (t == u"tr" || t == u"td" || t == u"th" || t == u"br" || t == u"p" || t == u"div" || t == u"li")
                texto_celula_ += QChar(' ');
            else
                inline_marca(m);
            return;
        }
        if (tabela_ > 0) {
            if (t == u"tr") {
                // A new row ends the one before, with or without a closing tag; cells do the same
                // just below.
                fechar_linha();
                if (!m.fecha) linha_aberta_ = true;
            } else if (t == u"td" || t == u"th") {
                fechar_celula();
                if (!m.fecha) {
                    celula_ = true;
                    // A cell outside any row opens one, otherwise fechar_linha would discard it.
                    linha_aberta_ = true;
                }
            } else if (t == u"br" || t == u"p" || t == u"div" || t == u"li") {
                if (celula_) texto_celula_ += QChar(' ');
            } else {
                inline_marca(m);
            }
            return;
        }
        if (t == u"pre") {
            if (m.fecha) {
                if (pre_ > 0 && --pre_ == 0) {
                    QString codigo = atual_;
                    // Cleared before trimming, so the block that follows starts empty. Only line
                    // breaks are cut from the code's ends; blanks stay, because the indentation of
                    // the first line matters.
                    atual_.clear();
                    while (codigo.startsWith(QChar('\n'))) codigo.remove(0, 1);
                    while (codigo.endsWith(QChar('\n'))) codigo.chop(1);
                    if (!codigo.trimmed().isEmpty()) blocos_ << QStringLiteral("```\n") + codigo + QStringLiteral("\n```");
                }
            } else {
                // Must come before the counter goes up, since fechar_bloco does nothing while pre_
                // is above 0.
                if (pre_ == 0) fechar_bloco();
                ++pre_;
            }
            return;
        }
        if (pre_ > 0) {
            // Other tags in the code, such as colouring spans, leave no trace, but a break is a
            // real line end.
            if (t == u"br") atual_ += QChar('\n');
            return;
        }
        if (t == u"blockquote") {
            // The text gathered so far belongs to the old depth, so it is closed before the
            // counter changes. The lower limit absorbs a stray closing tag.
            fechar_bloco();
            citacao_ = std::max(0, citacao_ + (m.fecha ? -1 : 1));
            return;
        }
        if (t == u"li") {
            // Closes the previous item too, so lists that leave out the closing tag still split
            // correctly.
            fechar_bloco();
            if (!m.fecha) prefixo_ = QStringLiteral("- ");
            return;
        }
        if (t == u"br") {
            // A break ends the block: "a<br>b" gives two blocks with an empty line between them.
            fechar_bloco();
            return;
        }
        if (t == u"hr") {
            fechar_bloco();
            blocos_ << QStringLiteral("---");
            return;
        }
        if (blocos.contains(t)) {
            // Opening and closing tags both end the block, so text placed directly between two
            // containers becomes a paragraph of its own.
            fechar_bloco();
            return;
        }
        inline_marca(m);
    }

    void inline_marca(const Marca& m) {
        // Tags act on the buffer that texto() is filling at the moment.
        QString& alvo = celula_ ? texto_celula_ : atual_;
        const QString& t = m.nome;
        // Opening and closing tags add the same sign, because these Markdown markers look alike at
        // both ends. A pair left open is put right in equilibrar, or in fechar_linha for cells.
        if (t == u"strong" || t == u"b") {
            alvo += QStringLiteral("**");
        } else if (t == u"em" || t == u"i") {
            alvo += QStringLiteral("*");
        } else if (t == u"s" || t == u"strike" || t == u"del") {
            alvo += QStringLiteral("~~");
        } else if (t == u"code" && !celula_) {
            alvo += QStringLiteral("`");
            // While this is above 0, texto() leaves the characters unescaped.
            codigo_ = std::max(0, codigo_ + (m.fecha ? -1 : 1));
        } else if (t == u"a") {
            if (!m.fecha) {
                link_ = m.atributos.value(QStringLiteral("href")).trimmed();
                // Just the position is kept. The label is gathered like other text, with its bold
                // or italic, and wrapped when the link closes.
                inicio_link_ = alvo.size();
            } else if (inicio_link_ >= 0 && inicio_link_ <= alvo.size()) {
                const QString rotulo = simplificar(alvo.mid(inicio_link_));
                // Links within the page, refused addresses and links in cells keep their label as
                // plain text.
                if (!link_.isEmpty() && !rotulo.isEmpty() && _endereco_seguro(link_) && !link_.startsWith(QChar('#')) && !celula_) {
                    // The blanks around the link are the text's own: none is added, so a
                    // comma after a link stays against it.
                    const QString dentro = alvo.mid(inicio_link_);
                    const bool antes = !dentro.isEmpty() && dentro.front().isSpace();
                    const bool depois = !dentro.isEmpty() && dentro.back().isSpace();
                    alvo.truncate(inicio_link_);
                    QString l = link_;
                    // A blank or a closing parenthesis would end the address early: "a b(1)" is
                    // written as "a%20b(1%29".
                    l.replace(QChar(' '), QStringLiteral("%20"));
                    l.replace(QChar(')'), QStringLiteral("%29"));
                    alvo += (antes ? QStringLiteral(" ") : QString()) + QStringLiteral("[%1](%2)").arg(rotulo, l) +
                            (depois ? QStringLiteral(" ") : QString());
                }
                // Marks the link as finished, so a second closing tag does nothing.
                inicio_link_ = -1;
                link_.clear();
            }
        } else if (t == u"img" && !m.fecha) {
            const QString alt = m.atributos.value(QStringLiteral("alt")).trimmed();
            // The blanks keep the description apart from the words around the image; extra ones
            // are collapsed when the block closes.
            if (!alt.isEmpty()) alvo += QChar(' ') + alt + QChar(' ');
        }
    }

    void fechar_celula() {
        // An empty cell is added as well, so the later ones stay in their columns.
        if (celula_) atual_linha_ << texto_celula_;
        texto_celula_.clear();
        celula_ = false;
    }
    void fechar_linha() {
        fechar_celula();
        // A row without cells is ignored.
        if (linha_aberta_ && !atual_linha_.isEmpty()) {
            for (QString& c : atual_linha_) {
                // Cells do not pass through equilibrar, so an unpaired bold marker would stay in
                // the table; taking them all out avoids that.
                c.remove(QStringLiteral("**"));
                c = simplificar(c);
            }
            linhas_.push_back(atual_linha_);
        }
        atual_linha_.clear();
        linha_aberta_ = false;
    }

    // Finished blocks, in document order.
    QStringList blocos_;
    QString atual_;
    // "# " or "- " waiting for the text of the next block.
    QString prefixo_;
    // Depth of open pre elements.
    int pre_ = 0;
    // Set back to 0 at each block end, so an unclosed code tag cannot leave the rest of the page
    // unescaped.
    int codigo_ = 0;
    int citacao_ = 0;
    // Depth of open tables: 1 is the one being written, more means a table inside a cell.
    int tabela_ = 0;
    // Decides which buffer receives text and inline markers.
    bool celula_ = false;
    bool linha_aberta_ = false;
    QString texto_celula_;
    QStringList atual_linha_;
    // Finished rows of the outermost table, emptied once it is written.
    std::vector<QStringList> linhas_;
    QString link_;
    // Index in the active buffer where the link text starts, or -1 with no link open.
    qsizetype inicio_link_ = -1;
};

QString decodificar_html(const QByteArray& bytes) {
    // A declared single-byte charset wins over guessing.
    const QByteArray cabeca = bytes.left(4096).toLower();
    // The head was put in lower case, so small letters suffice in the pattern, and both the short
    // form charset="utf-8" and the long one inside a content attribute match.
    static const QRegularExpression charset(QStringLiteral("charset\\s*=\\s*[\"']?\\s*([a-z0-9_\\-]+)"));
    // Latin-1 maps each byte to one character, so the search works before the real encoding is
    // known.
    const auto m = charset.match(QString::fromLatin1(cabeca));
    if (m.hasMatch()) {
        const QString c = m.captured(1);
        // Pages declared as ISO-8859-1 are read as windows-1252, as browsers do; the two differ
        // only in the range 0x80 to 0x9F.
        if (c == u"windows-1252" || c == u"iso-8859-1" || c == u"latin1" || c == u"iso-8859-15" || c == u"cp1252")
            return decodificar_cp1252(bytes);
        if (c == u"utf-8" || c == u"utf8") return decodificar_utf8(bytes);
    }
    // With no declaration, or one not listed above, the bytes themselves decide.
    return decodificar_texto(bytes);
}

}  // namespace

QString _html_para_markdown(const QString& html) {
    HtmlMd conv;
    return conv.converter(html);
}

// ---- Plain text of a PDF ----------------------------------------------------------------

QString texto_simples_pdf(const QString& caminho) {
    // Gives the bare text of each page, with no headings or tables and without escaping. A page
    // that cannot be opened is skipped and the others still come out.
    std::unique_ptr<poppler::document> doc = abrir_pdf(caminho);
    QStringList paginas;
    for (int i = 0; i < doc->pages(); ++i) {
        std::unique_ptr<poppler::page> p(doc->create_page(i));
        if (!p) continue;
        // The byte array is not null-terminated, so its length must be passed along.
        const poppler::byte_array b = p->text().to_utf8();
        paginas << QString::fromUtf8(b.data(), qsizetype(b.size())).trimmed();
    }
    return paginas.join(QStringLiteral("\n\n"));
}

std::vector<ParagrafoDocx> paragrafos_docx(const QString& caminho) {
    // Unlike docx_para_markdown, this gives raw, unescaped text with the style name beside it. It
    // takes just the paragraphs directly under the body, not those in tables or content controls,
    // and keeps empty ones.
    Zip zip(caminho);
    pugi::xml_document doc;
    if (!carregar_xml(doc, zip.ler("word/document.xml")))
        throw Erro(QStringLiteral("Documento do Word sem conteúdo legível (word/document.xml)."));
    const QHash<QString, QString> estilos = nomes_de_estilo(zip);
    std::vector<ParagrafoDocx> r;
    for (pugi::xml_node p : corpo_docx(doc).children()) {
        if (!eh(p, "p")) continue;
        ParagrafoDocx par;
        LeitorDocx::texto_simples(p, par.texto);
        const pugi::xml_node ps = filho(filho(p, "pPr"), "pStyle");
        if (ps) {
            const QString id = q(atributo(ps, "val"));
            // The id stands in when the styles part does not name the style.
            par.estilo = estilos.value(id, id);
        }
        r.push_back(std::move(par));
    }
    return r;
}

QString conversor_geral(const QString& caminho) {
    // The extension alone picks the reader; the content is not examined first. Errors thrown by a
    // reader pass through to the caller.
    if (tem_extensao(caminho, QStringLiteral(".docx")) || tem_extensao(caminho, QStringLiteral(".docm")))
        return docx_para_markdown(caminho);
    if (tem_extensao(caminho, QStringLiteral(".xlsx")) || tem_extensao(caminho, QStringLiteral(".xlsm")))
        return xlsx_para_markdown(caminho);
    if (tem_extensao(caminho, QStringLiteral(".pptx"))) return pptx_para_markdown(caminho);
    // Old binary formats are handed over with the modern extension they correspond to and the
    // function that reads it, so they share the code above.
    if (tem_extensao(caminho, QStringLiteral(".doc"))) return ler_formato_antigo(caminho, QStringLiteral("docx"), docx_para_markdown);
    if (tem_extensao(caminho, QStringLiteral(".xls"))) return ler_formato_antigo(caminho, QStringLiteral("xlsx"), xlsx_para_markdown);
    if (tem_extensao(caminho, QStringLiteral(".html")) || tem_extensao(caminho, QStringLiteral(".htm")))
        return _html_para_markdown(decodificar_html(ler_arquivo(caminho, 256LL * 1024 * 1024)));
    if (tem_extensao(caminho, QStringLiteral(".csv")))
        return _csv_para_markdown(decodificar_texto(ler_arquivo(caminho, 512LL * 1024 * 1024)));
    // Already text, so it is just decoded and returned without escaping; Markdown input keeps its
    // formatting.
    if (tem_extensao(caminho, QStringLiteral(".txt")) || tem_extensao(caminho, QStringLiteral(".md")) ||
        tem_extensao(caminho, QStringLiteral(".markdown")))
        return decodificar_texto(ler_texto_inteiro(caminho));
    if (tem_extensao(caminho, QStringLiteral(".pdf"))) return texto_simples_pdf(caminho);
    // Used for the message alone; any extension not listed above ends here as an error, not as an
    // empty result.
    const QString ext = QFileInfo(caminho).suffix().toLower();
    throw Erro(QStringLiteral("o %1 não lê arquivos .%2").arg(NOME_CONVERSOR_GERAL, ext));
}

}  // namespace arquedoc
