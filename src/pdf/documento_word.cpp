/*
 * Builds a .docx in memory as one XML tree and writes it, together with fixed style, numbering and
 * relationship parts, as a zip package. pdf_para_word drives it: the reader handed in turns the
 * PDF into Markdown text and then into blocks, and each block becomes a paragraph or a table
 * appended to the body. Content lands in the order of the calls, since nothing is sorted or moved
 * later. Saving works on a copy of the tree, so the object can take more content and be saved
 * again. The style ids used while adding content have to exist in the fixed styles part, which
 * ties the two halves together.
 */
#include "pdf/documento_word.h"

#include "comum/arquivos.h"
#include "comum/erro.h"
#include "comum/execucao.h"
#include "comum/texto.h"

#include <pugixml.hpp>
#include <sstream>
#include <zip.h>

namespace arquedoc {

namespace {

// pugixml does not handle namespaces: "w:" is just part of each element's name there. This
// address, declared once on the root, is what gives the prefix its meaning to a reader of the
// file.
const char* const W = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";

// Drops the code units below 0x20 except tab and line feed. A carriage return goes too, so
// "a\r\nb" comes out as "a\nb", and so does a zero character, which would cut the text short where
// callers pass c_str().
std::string utf8(const QString& t) {
    // Characters XML 1.0 cannot hold would make a file Word refuses.
    QString limpo;
    limpo.reserve(t.size());
    // The test runs on UTF-16 units, and both halves of a surrogate pair lie far above 0x20, so a
    // character outside the basic plane passes whole.
    for (QChar c : t)
        if (c.unicode() >= 0x20 || c == QChar('\t') || c == QChar('\n')) limpo += c;
    return limpo.toStdString();
}

// Raw format adds no indentation or line breaks between elements. The encoding must match the
// declaration node made in Impl, which pugixml writes as it stands.
std::string xml_de(const pugi::xml_document& doc) {
    std::ostringstream s;
    doc.save(s, "", pugi::format_raw, pugi::encoding_utf8);
    return s.str();
}

// Gives a content type to what salvar packs: the .rels parts by extension, the three parts under
// word/ by name. A new kind of part added in salvar needs its entry here too.
const char* const CONTENT_TYPES =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
    R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
    R"(<Default Extension="xml" ContentType="application/xml"/>)"
    R"(<Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/>)"
    R"(<Override PartName="/word/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml"/>)"
    R"(<Override PartName="/word/numbering.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.numbering+xml"/>)"
    R"(</Types>)";
// The entry point of the package: a reader finds the main document through this link, whose target
// is relative to the package root.
const char* const RELS =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
    R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/>)"
    R"(</Relationships>)";
// Targets here are relative to the word/ folder. Styles and numbering are found through these
// links, not by their file names.
const char* const DOC_RELS =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
    R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/>)"
    R"(<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/numbering" Target="numbering.xml"/>)"
    R"(</Relationships>)";
// Calibri 11 pt Normal; headings bold and larger; bullets through numbering 1.
const char* const ESTILOS =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    R"(<w:styles xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main">)"
    R"(<w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:ascii="Calibri" w:hAnsi="Calibri" w:eastAsia="Calibri" w:cs="Calibri"/>)"
    R"(<w:sz w:val="22"/><w:szCs w:val="22"/><w:lang w:val="pt-BR"/></w:rPr></w:rPrDefault>)"
    R"(<w:pPrDefault><w:pPr><w:spacing w:after="160" w:line="259" w:lineRule="auto"/></w:pPr></w:pPrDefault></w:docDefaults>)"
    R"(<w:style w:type="paragraph" w:default="1" w:styleId="Normal"><w:name w:val="Normal"/><w:qFormat/>)"
    R"(<w:rPr><w:rFonts w:ascii="Calibri" w:hAnsi="Calibri"/><w:sz w:val="22"/></w:rPr></w:style>)"
    R"(<w:style w:type="paragraph" w:styleId="Heading1"><w:name w:val="heading 1"/><w:basedOn w:val="Normal"/><w:next w:val="Normal"/><w:qFormat/>)"
    R"(<w:pPr><w:keepNext/><w:spacing w:before="240" w:after="120"/><w:outlineLvl w:val="0"/></w:pPr><w:rPr><w:b/><w:sz w:val="32"/></w:rPr></w:style>)"
    R"(<w:style w:type="paragraph" w:styleId="Heading2"><w:name w:val="heading 2"/><w:basedOn w:val="Normal"/><w:next w:val="Normal"/><w:qFormat/>)"
    R"(<w:pPr><w:keepNext/><w:spacing w:before="200" w:after="100"/><w:outlineLvl w:val="1"/></w:pPr><w:rPr><w:b/><w:sz w:val="28"/></w:rPr></w:style>)"
    R"(<w:style w:type="paragraph" w:styleId="Heading3"><w:name w:val="heading 3"/><w:basedOn w:val="Normal"/><w:next w:val="Normal"/><w:qFormat/>)"
    R"(<w:pPr><w:keepNext/><w:spacing w:before="160" w:after="80"/><w:outlineLvl w:val="2"/></w:pPr><w:rPr><w:b/><w:sz w:val="24"/></w:rPr></w:style>)"
    R"(<w:style w:type="paragraph" w:styleId="ListBullet"><w:name w:val="List Bullet"/><w:basedOn w:val="Normal"/>)"
    R"(<w:pPr><w:numPr><w:ilvl w:val="0"/><w:numId w:val="1"/></w:numPr><w:spacing w:after="60"/></w:pPr></w:style>)"
    R"(<w:style w:type="paragraph" w:styleId="Quote"><w:name w:val="Quote"/><w:basedOn w:val="Normal"/><w:next w:val="Normal"/><w:qFormat/>)"
    R"(<w:pPr><w:ind w:left="864" w:right="864"/></w:pPr><w:rPr><w:i/><w:color w:val="404040"/></w:rPr></w:style>)"
    R"(<w:style w:type="table" w:default="1" w:styleId="TableNormal"><w:name w:val="Normal Table"/><w:tblPr><w:tblInd w:w="0" w:type="dxa"/>)"
    R"(<w:tblCellMar><w:left w:w="108" w:type="dxa"/><w:right w:w="108" w:type="dxa"/></w:tblCellMar></w:tblPr></w:style>)"
    R"(<w:style w:type="table" w:styleId="TableGrid"><w:name w:val="Table Grid"/><w:basedOn w:val="TableNormal"/>)"
    R"(<w:pPr><w:spacing w:after="0" w:line="240" w:lineRule="auto"/></w:pPr><w:tblPr><w:tblBorders>)"
    R"(<w:top w:val="single" w:sz="4" w:space="0" w:color="auto"/><w:left w:val="single" w:sz="4" w:space="0" w:color="auto"/>)"
    R"(<w:bottom w:val="single" w:sz="4" w:space="0" w:color="auto"/><w:right w:val="single" w:sz="4" w:space="0" w:color="auto"/>)"
    R"(<w:insideH w:val="single" w:sz="4" w:space="0" w:color="auto"/><w:insideV w:val="single" w:sz="4" w:space="0" w:color="auto"/>)"
    R"(</w:tblBorders></w:tblPr></w:style>)"
    R"(</w:styles>)";
// The ListBullet style asks for numId 1, which leads to abstractNum 0 and its single level;
// changing either id breaks that chain. Indents are in twentieths of a point: text at 720 with 360
// hanging puts the bullet at 360.
const char* const NUMERACAO =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    R"(<w:numbering xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main">)"
    R"(<w:abstractNum w:abstractNumId="0"><w:multiLevelType w:val="singleLevel"/>)"
    R"(<w:lvl w:ilvl="0"><w:start w:val="1"/><w:numFmt w:val="bullet"/><w:lvlText w:val="•"/><w:lvlJc w:val="left"/>)"
    R"(<w:pPr><w:ind w:left="720" w:hanging="360"/></w:pPr></w:lvl></w:abstractNum>)"
    R"(<w:num w:numId="1"><w:abstractNumId w:val="0"/></w:num>)"
    R"(</w:numbering>)";

}  // namespace

// Keeps pugixml out of the header. The constructor makes the declaration and the root with an
// empty body, so paragraphs and tables can be appended at once.
struct DocumentoWord::Impl {
    pugi::xml_document doc;
    // A handle into doc, not a copy: what is appended through it becomes part of doc, and it is
    // valid only while doc keeps its nodes.
    pugi::xml_node corpo;
    Impl() {
        pugi::xml_node decl = doc.append_child(pugi::node_declaration);
        decl.append_attribute("version") = "1.0";
        decl.append_attribute("encoding") = "UTF-8";
        decl.append_attribute("standalone") = "yes";
        pugi::xml_node raiz = doc.append_child("w:document");
        raiz.append_attribute("xmlns:w") = W;
        corpo = raiz.append_child("w:body");
    }
    // Adds one run per piece to the paragraph p. Trecho means DocumentoWord::Trecho in here, not
    // the Markdown piece of the same name in the namespace.
    void trechos(pugi::xml_node p, const std::vector<Trecho>& ts) {
        for (const Trecho& t : ts) {
            pugi::xml_node r = p.append_child("w:r");
            // Run properties must come before the text inside a run, so they are appended first,
            // and a plain piece gets none.
            if (t.negrito || t.italico) {
                pugi::xml_node pr = r.append_child("w:rPr");
                if (t.negrito) pr.append_child("w:b");
                if (t.italico) pr.append_child("w:i");
            }
            // Line breaks inside a piece become Word line breaks.
            const QStringList linhas = t.texto.split(QChar('\n'));
            // "a\nb" gives text, break, text. An empty piece splits into one empty string, so its
            // run still gets an empty text element.
            for (qsizetype i = 0; i < linhas.size(); ++i) {
                if (i > 0) r.append_child("w:br");
                pugi::xml_node x = r.append_child("w:t");
                // Without this Word drops spaces at the ends of a text element, and "um " followed
                // by a bold "dois" would read "umdois".
                x.append_attribute("xml:space") = "preserve";
                x.text().set(utf8(linhas[i]).c_str());
            }
        }
    }
};

// Constructor and destructor are defined here because unique_ptr needs the complete Impl to delete
// it, and the header only declares it.
DocumentoWord::DocumentoWord() : d(std::make_unique<Impl>()) {}
DocumentoWord::~DocumentoWord() = default;

// Paragraph properties have to be the first child, so the style goes in before the runs. With an
// empty estilo none is written and the default paragraph style, Normal, applies. The id is not
// checked against the styles part.
void DocumentoWord::paragrafo(const std::vector<Trecho>& trechos, const QString& estilo) {
    pugi::xml_node p = d->corpo.append_child("w:p");
    if (!estilo.isEmpty()) p.append_child("w:pPr").append_child("w:pStyle").append_attribute("w:val") = utf8(estilo).c_str();
    d->trechos(p, trechos);
}

// Measures the rows first, then writes a full grid: rows of 3 and 2 cells give 3 columns, and the
// second row ends with an empty cell.
void DocumentoWord::tabela(const std::vector<QStringList>& linhas) {
    qsizetype colunas = 0;
    for (const QStringList& l : linhas) colunas = std::max(colunas, l.size());
    // No rows, or only empty ones, write nothing. This also keeps the division by colunas below
    // from dividing by zero.
    if (colunas == 0) return;
    pugi::xml_node t = d->corpo.append_child("w:tbl");
    pugi::xml_node pr = t.append_child("w:tblPr");
    pr.append_child("w:tblStyle").append_attribute("w:val") = "TableGrid";
    pugi::xml_node w = pr.append_child("w:tblW");
    w.append_attribute("w:w") = "0";
    w.append_attribute("w:type") = "auto";
    pugi::xml_node grade = t.append_child("w:tblGrid");
    // Twentieths of a point shared equally, with the remainder dropped: 4 columns get 2250 each, 7
    // get 1285. The total of 9000 fits the 9072 that salvar's margins leave on the page (11906 - 2
    // * 1417).
    const int largura = int(9000 / colunas);
    for (qsizetype c = 0; c < colunas; ++c) grade.append_child("w:gridCol").append_attribute("w:w") = largura;
    for (size_t l = 0; l < linhas.size(); ++l) {
        pugi::xml_node tr = t.append_child("w:tr");
        for (qsizetype c = 0; c < colunas; ++c) {
            pugi::xml_node tc = tr.append_child("w:tc");
            pugi::xml_node tw = tc.append_child("w:tcPr").append_child("w:tcW");
            tw.append_attribute("w:w") = largura;
            tw.append_attribute("w:type") = "dxa";
            // A cell must hold a paragraph even when it has no text, so the missing cells of a
            // short row get one with an empty run.
            pugi::xml_node p = tc.append_child("w:p");
            const QString texto = c < linhas[l].size() ? linhas[l][c] : QString();
            d->trechos(p, {{texto, l == 0, false}});
        }
    }
    // Word wants a paragraph after a table that ends the body.
    d->corpo.append_child("w:p");
}

void DocumentoWord::salvar(const QString& destino) const {
    // The section properties close the body: A4 with 2.5 cm margins.
    pugi::xml_document copia;
    // A deep copy, because the section properties must be the last child of the body. Added to the
    // original, they would end up before any later paragraph and be repeated by a second save.
    copia.reset(d->doc);
    pugi::xml_node corpo = copia.child("w:document").child("w:body");
    pugi::xml_node sect = corpo.append_child("w:sectPr");
    pugi::xml_node pg = sect.append_child("w:pgSz");
    // Page size and margins are in twentieths of a point: 11906 x 16838 is 210 x 297 mm.
    pg.append_attribute("w:w") = "11906";
    pg.append_attribute("w:h") = "16838";
    pugi::xml_node mg = sect.append_child("w:pgMar");
    for (const char* lado : {"w:top", "w:right", "w:bottom", "w:left"}) mg.append_attribute(lado) = "1417";
    const std::string documento = xml_de(copia);

    // The package is built at the temporary path. Each failure below throws before concluir, which
    // is therefore reached only after the zip was closed without error.
    SaidaSegura saida(destino);
    int erro = 0;
    // Truncating makes libzip ignore whatever the temporary already holds instead of reading it as
    // an existing archive.
    zip_t* z = zip_open(saida.temporario().toLocal8Bit().constData(), ZIP_CREATE | ZIP_TRUNCATE, &erro);
    if (!z) throw Erro(QStringLiteral("Não foi possível criar %1.").arg(nome_base(destino)));
    const std::pair<const char*, std::string> partes[] = {
        {"[Content_Types].xml", CONTENT_TYPES}, {"_rels/.rels", RELS},          {"word/_rels/document.xml.rels", DOC_RELS},
        {"word/document.xml", documento},      {"word/styles.xml", ESTILOS}, {"word/numbering.xml", NUMERACAO},
    };
    // The loop must bind by reference: a copy of conteudo would die at the end of each turn, long
    // before zip_close reads its bytes.
    for (const auto& [nome, conteudo] : partes) {
        // libzip reads the buffer at close: the strings live until then.
        zip_source_t* s = zip_source_buffer(z, conteudo.data(), conteudo.size(), 0);
        // A successful zip_file_add hands the source over to the archive; after a failure it is
        // still ours to free, and the archive is dropped unwritten.
        if (!s || zip_file_add(z, nome, s, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE) < 0) {
            if (s) zip_source_free(s);
            zip_discard(z);
            throw Erro(QStringLiteral("Não foi possível gravar %1.").arg(nome_base(destino)));
        }
    }
    // The bytes are really written here, so a full disk shows up now. A failed close leaves the
    // archive open: its message is copied first, since it belongs to z, and then z is discarded.
    if (zip_close(z) != 0) {
        const QString m = QString::fromUtf8(zip_strerror(z));
        zip_discard(z);
        throw Erro(QStringLiteral("Não foi possível gravar %1: %2").arg(nome_base(destino), m));
    }
    saida.esperar_pacote_zip();
    saida.concluir();
}

// Checks that output and input differ before any work, and writes the file only after all blocks
// are in place. Cancellation is looked at once, between reading and assembling.
ResultadoWord pdf_para_word(const QString& entrada, const QString& saida, const LeitorMarkdown& leitor,
                            const Progresso& progresso) {
    verificar_saida_distinta({entrada}, saida);
    avisar(progresso, QStringLiteral("Lendo o documento..."));
    const QString texto = leitor.converter(entrada);
    // Text made only of white space counts as none, so a scanned PDF ends in an error instead of
    // an empty document.
    if (texto.trimmed().isEmpty())
        throw Erro(QStringLiteral("Não há texto neste PDF — provavelmente é digitalizado. Aplique o OCR antes."));
    verificar_cancelamento();
    avisar(progresso, QStringLiteral("Montando o arquivo do Word..."));
    DocumentoWord doc;
    for (const Bloco& b : leitor.blocos(texto)) {
        if (b.tipo == QLatin1String("h1") || b.tipo == QLatin1String("h2") || b.tipo == QLatin1String("h3")) {
            // The digit of the block type picks the style: "h2" gives "Heading2". The markup is
            // stripped, so bold or italic inside a heading is lost to the style's own look.
            doc.paragrafo(leitor.sem_marcacao(b.texto), QStringLiteral("Heading") + b.tipo.mid(1));
        } else if (b.tipo == QLatin1String("item")) {
            doc.paragrafo(leitor.sem_marcacao(b.texto), QStringLiteral("ListBullet"));
        } else if (b.tipo == QLatin1String("citacao")) {
            doc.paragrafo(leitor.sem_marcacao(b.texto), QStringLiteral("Quote"));
        } else if (b.tipo == QLatin1String("codigo")) {
            // Code keeps its text untouched, since asterisks and the like are content there. Its
            // line breaks survive as Word line breaks within one paragraph.
            doc.paragrafo(b.texto);
        } else if (b.tipo == QLatin1String("linha")) {
            // A horizontal rule has no element of its own here and becomes a paragraph of 30 bar
            // characters.
            doc.paragrafo(QString(30, QChar(0x2015)));
        } else if (b.tipo == QLatin1String("tabela")) {
            std::vector<QStringList> linhas;
            for (const QStringList& l : b.linhas) {
                QStringList c;
                for (const QString& x : l) c << leitor.sem_marcacao(x);
                linhas.push_back(c);
            }
            doc.tabela(linhas);
        } else {
            // Ordinary text and any block type not named above end up here. Bold and italic are
            // kept as runs; a piece with another style keeps its words as plain text.
            std::vector<DocumentoWord::Trecho> ts;
            for (const arquedoc::Trecho& t : leitor.trechos(b.texto))
                ts.push_back({t.texto, t.estilo == QLatin1String("negrito"), t.estilo == QLatin1String("italico")});
            doc.paragrafo(ts);
        }
    }
    doc.salvar(saida);
    return {saida};
}

}  // namespace arquedoc
