/*
 * Tests the conversion of office documents, HTML and CSV to Markdown by comparing the output with
 * exact expected text, and the batch function that writes the results as .md files. The Word and
 * PowerPoint inputs are mostly XML strings put together by small helpers, zipped into a package by
 * pacote inside a teste::Pasta folder, and then read back through conversor_geral or
 * converter_arquivo. The HTML and CSV cases mostly call the text-level functions directly, with no
 * file in between. Two tests have LibreOffice produce their input and are skipped when soffice is
 * not on the path. Each test builds its own folder, so the process environment, which one test
 * changes and puts back, is the state to watch when adding cases.
 */
#include "apoio/apoio.h"
#include "comum/arquivos.h"
#include "comum/erro.h"
#include "comum/planilha.h"
#include "markdown/conversao.h"
#include "markdown/conversor_geral.h"
#include "pdf_teste.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <gtest/gtest.h>
#include <zip.h>

using namespace arquedoc;

namespace {

// A zip package from (entry name, contents) pairs.
QString pacote(const teste::Pasta& p, const QString& nome, const std::vector<std::pair<const char*, QByteArray>>& partes) {
    const QString c = p.caminho(nome);
    int erro = 0;
    // ZIP_CREATE makes the file when it is absent and ZIP_TRUNCATE drops whatever an existing one
    // holds, so the package contains just the entries given here.
    zip_t* z = zip_open(c.toLocal8Bit().constData(), ZIP_CREATE | ZIP_TRUNCATE, &erro);
    if (!z) throw std::runtime_error("zip_open");
    for (const auto& [n, dados] : partes) {
        // libzip does not copy the buffer it is given. The last argument of zip_source_buffer, 1,
        // hands over ownership, and the library later releases the memory with free(), which is
        // why this must come from malloc and not from new or from the QByteArray itself.
        char* copia = static_cast<char*>(malloc(size_t(dados.size())));
        memcpy(copia, dados.constData(), size_t(dados.size()));
        zip_source_t* s = zip_source_buffer(z, copia, zip_uint64_t(dados.size()), 1);
        zip_file_add(z, n, s, ZIP_FL_ENC_UTF_8);
    }
    // The entries are read from their buffers and the archive is written to disk at this point,
    // not in zip_file_add, so the path is of no use to a reader until the close has run.
    zip_close(z);
    return c;
}

// Namespace declarations for the root element of each Word part. The fragments made by p and run
// use the w: and r: prefixes without declaring them, so they are well-formed XML with namespaces
// only inside a root that carries this string.
const char* W = "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
                "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"";

QByteArray documento_word(const QByteArray& corpo) {
    return QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:document ") + W + "><w:body>" + corpo + "</w:body></w:document>";
}

// Style ids as a Portuguese Word writes them; the names are what count.
QByteArray estilos_word() {
    // The third style is the trap: its id, Heading1, looks like a heading, but its name is Normal
    // Indent, so a reader that goes by ids would wrongly give a title. The first two names differ
    // in case, "heading 1" and "Heading 2", and both must be recognised.
    return QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:styles ") + W +
           "><w:style w:type=\"paragraph\" w:styleId=\"Ttulo1\"><w:name w:val=\"heading 1\"/></w:style>"
           "<w:style w:type=\"paragraph\" w:styleId=\"Ttulo2\"><w:name w:val=\"Heading 2\"/></w:style>"
           "<w:style w:type=\"paragraph\" w:styleId=\"Heading1\"><w:name w:val=\"Normal Indent\"/></w:style>"
           "</w:styles>";
}

// With a null style the paragraph gets no w:pPr at all. The second argument goes in as raw XML, so
// callers can also pass hyperlinks, note references or a whole text box in place of plain runs.
QByteArray p(const char* estilo, const QByteArray& runs) {
    QByteArray r = "<w:p>";
    if (estilo) r += QByteArray("<w:pPr><w:pStyle w:val=\"") + estilo + "\"/></w:pPr>";
    return r + runs + "</w:p>";
}
// The text is inserted without escaping, so a caller who wants a literal less-than sign must write
// the entity. xml:space="preserve" keeps the spaces at the ends, which the samples depend on where
// a sentence is split over several runs. Bold is written as a bare element and italic with an
// explicit true value, so both spellings of a switched-on property get read.
QByteArray run(const char* t, bool negrito = false, bool italico = false) {
    QByteArray r = "<w:r>";
    if (negrito || italico) {
        r += "<w:rPr>";
        if (negrito) r += "<w:b/>";
        if (italico) r += "<w:i w:val=\"true\"/>";
        r += "</w:rPr>";
    }
    return r + "<w:t xml:space=\"preserve\">" + t + "</w:t></w:r>";
}

// Builds the sample used by both the engine test and the batch test; a change to it must be
// matched in the expected text there. The last paragraph holds three spaces and must leave no
// trace in the output. The list items refer to numId 1 although the package has no numbering part,
// and they are expected as bullets.
QString docx_exemplo(const teste::Pasta& pasta) {
    const QByteArray corpo =
        p("Ttulo1", run("Contrato de Locação")) + p("Ttulo2", run("Cláusula ") + run("Primeira", true)) +
        p("Heading1", run("Não é título: o nome do estilo manda")) +
        p(nullptr, run("O ") + run("LOCADOR ", true) + run("entrega o imóvel ") + run("em ordem", false, true) + run(".")) +
        p(nullptr, QByteArray("<w:hyperlink r:id=\"rId1\">") + run("site") + "</w:hyperlink>" + run(" e ") +
                       "<w:hyperlink r:id=\"rId2\">" + run("clique") + "</w:hyperlink>") +
        QByteArray("<w:p><w:pPr><w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"1\"/></w:numPr></w:pPr>") + run("primeiro item") + "</w:p>" +
        QByteArray("<w:p><w:pPr><w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"1\"/></w:numPr></w:pPr>") + run("segundo item") + "</w:p>" +
        "<w:tbl><w:tr><w:tc>" + p(nullptr, run("Parte")) + "</w:tc><w:tc>" + p(nullptr, run("CPF")) + "</w:tc></w:tr>"
        "<w:tr><w:tc>" + p(nullptr, run("Ana | Lima")) + "</w:tc><w:tc>" + p(nullptr, run("123")) + "</w:tc></w:tr></w:tbl>" +
        p(nullptr, run("   "));
    // The hyperlinks in the body hold just a relationship id; the address comes from here. rId1 is
    // a web address and becomes a Markdown link, while rId2 has a javascript: target and must be
    // reduced to its visible text, "clique".
    const QByteArray rels =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" Type=\"hyperlink\" Target=\"https://exemplo.com.br/\" TargetMode=\"External\"/>"
        "<Relationship Id=\"rId2\" Type=\"hyperlink\" Target=\"javascript:alert(1)\" TargetMode=\"External\"/></Relationships>";
    return pacote(pasta, QStringLiteral("contrato.docx"),
                  {{"word/document.xml", documento_word(corpo)}, {"word/styles.xml", estilos_word()}, {"word/_rels/document.xml.rels", rels}});
}

}  // namespace

TEST(ConversorGeral, WordComEstilosPeloNomeNegritoListasETabelas) {
    teste::Pasta pasta;
    const QString c = docx_exemplo(pasta);
    // Bold is dropped inside the heading, so "Cláusula " plus a bold "Primeira" gives a plain
    // title. In the body, the bold run is "LOCADOR " with a trailing space, and the space must
    // move outside the markers, because Markdown does not close emphasis after a space. The bar in
    // "Ana | Lima" is escaped, or it would open a third column.
    EXPECT_EQ(conversor_geral(c), QStringLiteral("# Contrato de Locação\n\n"
                                                 "## Cláusula Primeira\n\n"
                                                 "Não é título: o nome do estilo manda\n\n"
                                                 "O **LOCADOR** entrega o imóvel *em ordem*.\n\n"
                                                 "[site](https://exemplo.com.br/) e clique\n\n"
                                                 "- primeiro item\n- segundo item\n\n"
                                                 "| Parte | CPF |\n| --- | --- |\n| Ana \\| Lima | 123 |"));
    // The plain engine reads the same names, and only paragraphs.
    EXPECT_EQ(_motor_simples(c), QStringLiteral("# Contrato de Locação\n\n## Cláusula Primeira\n\n"
                                                "Não é título: o nome do estilo manda\n\n"
                                                "O LOCADOR entrega o imóvel em ordem.\n\nsite e clique\n\nprimeiro item\n\nsegundo item"));
    // The two engines give different text for this file, as the checks above show, so equality
    // here proves that converter_arquivo used the result of the general engine and did not fall
    // through to the plain one.
    EXPECT_EQ(converter_arquivo(c), conversor_geral(c));
}

// The order of the slides must come from the id list in presentation.xml, resolved through the
// relationships, and not from the file names. The list runs rId7, rId3, rId9: rId7 leads to
// slide2.xml, so "Abertura" comes first, and rId3 to slide1.xml, so "Segundo" follows. rId9 points
// outside the package folders and must add nothing to the output.
TEST(ConversorGeral, PowerPointSlidesNaOrdemDaApresentacao) {
    teste::Pasta pasta;
    const QByteArray ns = "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
                          "xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\" "
                          "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"";
    // Makes one shape with one text paragraph for each string. A null type leaves out the
    // placeholder element, and that choice decides the result: title and ctrTitle become headings,
    // body paragraphs become bullets, and a shape without a placeholder stays plain text.
    auto forma = [](const char* tipo, std::initializer_list<const char*> paragrafos) {
        QByteArray s = "<p:sp><p:nvSpPr><p:cNvPr id=\"1\" name=\"x\"/><p:cNvSpPr/><p:nvPr>";
        if (tipo) s += QByteArray("<p:ph type=\"") + tipo + "\"/>";
        s += "</p:nvPr></p:nvSpPr><p:txBody>";
        for (const char* t : paragrafos) s += QByteArray("<a:p><a:r><a:t>") + t + "</a:t></a:r></a:p>";
        return s + "</p:txBody></p:sp>";
    };
    auto slide = [&](const QByteArray& formas) {
        return "<?xml version=\"1.0\"?><p:sld " + ns + "><p:cSld><p:spTree>" + formas + "</p:spTree></p:cSld></p:sld>";
    };
    const QByteArray pres = "<?xml version=\"1.0\"?><p:presentation " + ns +
                            "><p:sldIdLst><p:sldId id=\"256\" r:id=\"rId7\"/><p:sldId id=\"257\" r:id=\"rId3\"/>"
                            "<p:sldId id=\"258\" r:id=\"rId9\"/></p:sldIdLst></p:presentation>";
    const QByteArray rels = "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                            "<Relationship Id=\"rId3\" Target=\"slides/slide1.xml\"/><Relationship Id=\"rId7\" Target=\"slides/slide2.xml\"/>"
                            "<Relationship Id=\"rId9\" Target=\"../../etc/passwd\"/></Relationships>";
    const QString c = pacote(pasta, QStringLiteral("aula.pptx"),
                             {{"ppt/presentation.xml", pres},
                              {"ppt/_rels/presentation.xml.rels", rels},
                              {"ppt/slides/slide1.xml", slide(forma("title", {"Segundo"}) + forma("body", {"b1"}))},
                              {"ppt/slides/slide2.xml", slide(forma("ctrTitle", {"Abertura"}) + forma("body", {"ponto um", "ponto dois"}) +
                                                              forma(nullptr, {"nota solta"}))}});
    EXPECT_EQ(conversor_geral(c), QStringLiteral("## Abertura\n\n- ponto um\n- ponto dois\n\nnota solta\n\n## Segundo\n\n- b1"));
}

TEST(ConversorGeral, ExcelAbaPorAba) {
    teste::Pasta pasta;
    const QString c = pasta.caminho(QStringLiteral("contas.xlsx"));
    {
        // The inner block ends the life of the Planilha before the file is read back.
        Planilha pl(c);
        Aba& a = pl.aba(QStringLiteral("Janeiro"));
        a.cabecalho({QStringLiteral("Conta"), QStringLiteral("Valor")});
        a.linha({QStringLiteral("Aluguel"), 1200.5});
        a.linha({QStringLiteral("Luz | gás"), std::int64_t(80)});
        // A sheet without header or rows; its name must not turn up as a heading in the result.
        pl.aba(QStringLiteral("Vazia"));
        pl.salvar();
    }
    const QString md = conversor_geral(c);
    // The check stops at "1200" on purpose of scope: how the decimals of 1200.5 are written is
    // left open, while the integer 80 below is pinned down to the closing bar.
    EXPECT_TRUE(md.startsWith(QStringLiteral("## Janeiro\n\n| Conta | Valor |\n| --- | --- |\n| Aluguel | 1200"))) << md.toStdString();
    EXPECT_TRUE(md.contains(QStringLiteral("| Luz \\| gás | 80 |"))) << md.toStdString();
    EXPECT_FALSE(md.contains(QStringLiteral("Vazia")));
}

// Each case runs a fragment through the HTML converter alone, with no file or charset detection
// involved. Several are malformed, and the rule they fix is that broken markup still yields its
// text.
TEST(ConversorGeral, HtmlTabelaDeCasos) {
    struct Caso {
        const char* html;
        const char* md;
    };
    // Some results are easy to take for mistakes. A br splits the text into two paragraphs, and
    // list items are separated by a blank line, unlike those from Word. Bold is dropped inside
    // table cells. A nested table is flattened into the cell that holds it, giving "in ter". An
    // unclosed b leaves no markers, an unknown entity stays as typed, and a space in a link
    // address becomes %20.
    const std::vector<Caso> casos = {
        {"<html><head><title>x</title><style>p{}</style><script>alert('<p>')</script></head>"
         "<body><h1>Título</h1><p>Um <b>forte</b> e <em>leve</em>.</p></body></html>",
         "# Título\n\nUm **forte** e *leve*."},
        {"<p>a<br>b</p><!-- <p>comentário</p> -->", "a\n\nb"},
        {"<ul><li>um</li><li>dois</li></ul>", "- um\n\n- dois"},
        {"<a href='https://x.com/a b'>site</a> <a href=\"javascript:alert(1)\">mau</a>", "[site](https://x.com/a%20b) mau"},
        {"<table><tr><th>A</th><th>B</th></tr><tr><td>1</td><td><b>2</b> | 3</td></tr></table>",
         "| A | B |\n| --- | --- |\n| 1 | 2 \\| 3 |"},
        {"<p>&aacute;gua &amp; p&atilde;o &#233; &#x2014; &nbsp;fim &bogus;</p>", "água & pão é — fim &bogus;"},
        {"<pre>  x = 1\n  y = 2</pre>", "```\n  x = 1\n  y = 2\n```"},
        {"<blockquote><p>dito</p></blockquote><h3>Fim</h3>", "> dito\n\n### Fim"},
        {"<p>menor < maior</p>", "menor < maior"},
        {"<p>aberto <b>sem fim", "aberto sem fim"},
        {"<table><tr><td><table><tr><td>in</td><td>ter</td></tr></table></td><td>b</td></tr><tr><td>c</td><td>d</td></tr></table>",
         "| in ter | b |\n| --- | --- |\n| c | d |"},
        {"</table></tr><td>x</td><li>solto</li><table><tr><td>1</td><td>2</td></tr></table>", "x\n\n- solto\n\n| 1 | 2 |\n| --- | --- |"},
    };
    // EXPECT_EQ lets the loop go on after a mismatch, and the streamed HTML tells which case
    // failed.
    for (const Caso& c : casos) EXPECT_EQ(_html_para_markdown(QString::fromUtf8(c.html)), QString::fromUtf8(c.md)) << c.html;
}

TEST(ConversorGeral, HtmlEmWindows1252EArquivo) {
    teste::Pasta pasta;
    // In windows-1252 the byte e3 is "ã", but followed by "o" it is not valid UTF-8, so the accent
    // comes out right only if the declared charset is honoured. The C++ escape ends before the "o"
    // because that letter is not a hexadecimal digit; one from a to f would be swallowed into it.
    const QString c = pasta.escrever(QStringLiteral("p.htm"), "<meta charset=\"windows-1252\"><h2>Certid\xe3o</h2><p>ok</p>");
    EXPECT_EQ(conversor_geral(c), QStringLiteral("## Certidão\n\nok"));
}

TEST(ConversorGeral, CsvComAspasEDelimitador) {
    // The delimiter must be found from the text: with a semicolon, "1,50" stays one cell. Quotes
    // protect the semicolon in "Silva; Ana", and a doubled quote gives a single one. The last row
    // has two fields against three headings and is filled up with an empty cell.
    EXPECT_EQ(_csv_para_markdown(QStringLiteral("nome;valor;obs\n\"Silva; Ana\";1,50;\"diz \"\"oi\"\"\"\nB;2\n")),
              QStringLiteral("| nome | valor | obs |\n| --- | --- | --- |\n| Silva; Ana | 1,50 | diz \"oi\" |\n| B | 2 |  |"));
    // Here the comma is the delimiter. The line break inside the quoted field becomes a space,
    // since a Markdown table row cannot span lines.
    EXPECT_EQ(_csv_para_markdown(QStringLiteral("a,b\n1,\"x\ny\"")), QStringLiteral("| a | b |\n| --- | --- |\n| 1 | x y |"));
}

TEST(ConversorGeral, PacoteCorrompidoOuSemDocumentoFalha) {
    teste::Pasta pasta;
    const QString falso = pasta.escrever(QStringLiteral("falso.docx"), "não é zip");
    EXPECT_THROW(conversor_geral(falso), Erro);
    // A valid zip this time, but without word/document.xml, so the failure comes from the missing
    // content and not from opening the package.
    const QString vazio = pacote(pasta, QStringLiteral("vazio.docx"), {{"outra/coisa.xml", "<a/>"}});
    EXPECT_THROW(conversor_geral(vazio), Erro);
    // the chain then falls to the plain engine, which fails too, naming both
    try {
        converter_arquivo(vazio);
        FAIL();
    } catch (const Erro& e) {
        // The error of the main engine is carried in parentheses inside a longer message, hence
        // contains and not an exact comparison.
        EXPECT_TRUE(e.mensagem().contains(QStringLiteral("(motor principal: Erro: Documento do Word sem conteúdo legível"))) << e.mensagem().toStdString();
    }
}

TEST(ConversorGeral, DocumentosFeitosNoLibreOffice) {
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (soffice.isEmpty()) GTEST_SKIP() << "LibreOffice não instalado";
    teste::Pasta pasta;
    // Flat OpenDocument text is a single XML file, so it can be written straight from a string
    // with no packaging. Bold is not marked on the word itself: the span names the automatic style
    // N, which sets the weight.
    const QByteArray fodt =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
        "<office:document xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
        "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
        "xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\" xmlns:fo=\"urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0\" "
        "office:version=\"1.3\" office:mimetype=\"application/vnd.oasis.opendocument.text\">"
        "<office:styles><style:style style:name=\"Heading_20_1\" style:display-name=\"Heading 1\" style:family=\"paragraph\" "
        "style:default-outline-level=\"1\"/><style:style style:name=\"Heading_20_2\" style:display-name=\"Heading 2\" "
        "style:family=\"paragraph\" style:default-outline-level=\"2\"/></office:styles>"
        "<office:automatic-styles><style:style style:name=\"N\" style:family=\"text\"><style:text-properties fo:font-weight=\"bold\"/></style:style>"
        "</office:automatic-styles><office:body><office:text>"
        "<text:h text:style-name=\"Heading_20_1\" text:outline-level=\"1\">Petição Inicial</text:h>"
        "<text:h text:style-name=\"Heading_20_2\" text:outline-level=\"2\">Dos Fatos</text:h>"
        "<text:p>O autor <text:span text:style-name=\"N\">comprovou</text:span> o pagamento.</text:p>"
        "<table:table table:name=\"T\"><table:table-column table:number-columns-repeated=\"2\"/>"
        "<table:table-row><table:table-cell><text:p>Data</text:p></table:table-cell><table:table-cell><text:p>Valor</text:p></table:table-cell></table:table-row>"
        "<table:table-row><table:table-cell><text:p>10/01/2024</text:p></table:table-cell><table:table-cell><text:p>1.234,56</text:p></table:table-cell></table:table-row>"
        "</table:table></office:text></office:body></office:document>";
    const QString fonte = pasta.escrever(QStringLiteral("peticao.fodt"), fodt);
    // A profile folder of its own keeps this run apart from the user's settings and from a
    // LibreOffice that is already open, which would otherwise take over the request.
    const QString perfil = QStringLiteral("-env:UserInstallation=file://") + pasta.caminho(QStringLiteral("perfil"));
    int codigo = -1;
    teste::rodar(soffice, {perfil, QStringLiteral("--headless"), QStringLiteral("--convert-to"), QStringLiteral("docx"),
                           QStringLiteral("--outdir"), pasta.caminho(), fonte},
                 &codigo);
    const QString docx = pasta.caminho(QStringLiteral("peticao.docx"));
    // An assertion, not an expectation, because nothing after it makes sense without the converted
    // file. The exit code serves just this message.
    ASSERT_TRUE(QFile::exists(docx)) << "LibreOffice não converteu (código " << codigo << ")";
    const QString md = converter_arquivo(docx);
    EXPECT_EQ(md, QStringLiteral("# Petição Inicial\n\n## Dos Fatos\n\nO autor **comprovou** o pagamento.\n\n"
                                 "| Data | Valor |\n| --- | --- |\n| 10/01/2024 | 1.234,56 |"));
}

// ---- The batch ------------------------------------------------------------------------------

TEST(ConverterLote, NomesLivresSobrescritaEAvisos) {
    teste::Pasta pasta;
    teste::PdfTeste pdf;
    pdf.pagina();
    pdf.texto(72, 100, "Ata da assembleia", "Helvetica", 10);
    const QString ata_pdf = pasta.caminho(QStringLiteral("ata.pdf"));
    pdf.salvar(ata_pdf);
    const QString ata_docx = docx_exemplo(pasta);
    const QString ata2 = pasta.caminho(QStringLiteral("ata.docx"));
    // docx_exemplo writes contrato.docx; renaming it gives two sources with the same base name,
    // ata.pdf and ata.docx, which both want ata.md.
    QFile::rename(ata_docx, ata2);
    // A PDF with one page and no text stands for a scanned document.
    teste::PdfTeste vazio;
    vazio.pagina();
    const QString scan = pasta.caminho(QStringLiteral("scan.pdf"));
    vazio.salvar(scan);
    const QString ruim = pasta.escrever(QStringLiteral("ruim.doc"), "x");

    const QString destino = pasta.caminho(QStringLiteral("saida/md"));
    std::vector<int> passos;
    QStringList mensagens;
    // The mix covers the outcomes of one batch: two normal conversions, one file without text and
    // one that fails. The third argument is the overwrite switch, off here, so the second "ata"
    // must become "ata (2).md". Of the two callbacks, the first receives the number of the file
    // and the second the progress text.
    const ResultadoLote r = converter_lote({ata_pdf, ata2, scan, ruim}, destino, false, [&](int i) { passos.push_back(i); },
                                           [&](const QString& m) { mensagens << m; });
    EXPECT_EQ(r.convertidos, 2);
    EXPECT_EQ(r.arquivos, QStringList({destino + QStringLiteral("/ata.md"), destino + QStringLiteral("/ata (2).md")}));
    // Stops the test if the count is wrong, since the next lines index into the list. The warnings
    // are expected in the order of the inputs.
    ASSERT_EQ(r.avisos.size(), 2);
    EXPECT_EQ(r.avisos[0], QStringLiteral("scan.pdf: sem texto extraível (provável PDF digitalizado)"));
    EXPECT_TRUE(r.avisos[1].startsWith(QStringLiteral("ruim.doc: Formato não suportado")));
    EXPECT_TRUE(QFile::exists(destino + QStringLiteral("/scan.md")));  // written, empty, not counted
    EXPECT_FALSE(QFile::exists(destino + QStringLiteral("/ruim.md")));
    // Numbers start at 1 and include the files that ended in a warning, so progress reaches the
    // total whatever the outcome.
    EXPECT_EQ(passos, (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(mensagens.first(), QStringLiteral("Convertendo 1/4: ata.pdf"));
    EXPECT_EQ(resumo_lote(r), QStringLiteral("Concluído: 2 convertido(s), 2 com aviso."));
    QFile f(destino + QStringLiteral("/ata.md"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("Ata da assembleia"));

    // With overwriting on, the second file takes the first one's name.
    const QString outro = pasta.caminho(QStringLiteral("sobrescrito"));
    const ResultadoLote s = converter_lote({ata_pdf, ata2}, outro, true);
    // The list records writes, not distinct files: the same path appears twice although the folder
    // ends up with a single file.
    EXPECT_EQ(s.arquivos, QStringList({outro + QStringLiteral("/ata.md"), outro + QStringLiteral("/ata.md")}));
    EXPECT_EQ(QDir(outro).entryList(QDir::Files).size(), 1);
}

TEST(ConverterLote, CaixaDeAvisosMostraDezEConta) {
    ResultadoLote r;
    r.convertidos = 3;
    // Twelve warnings are two more than the box shows. The text then has 13 lines: the count at
    // index 0, an empty line at 1, f1 to f10 at indexes 2 to 11, and at index 12 the remainder, 12
    // - 10 = 2.
    for (int i = 1; i <= 12; ++i) r.avisos << QStringLiteral("f%1.doc: falhou").arg(i);
    const QStringList linhas = avisos_lote(r).split(QChar('\n'));
    ASSERT_EQ(linhas.size(), 13);
    EXPECT_EQ(linhas[0], QStringLiteral("Convertidos: 3"));
    EXPECT_EQ(linhas[1], QString());
    EXPECT_EQ(linhas[11], QStringLiteral("f10.doc: falhou"));
    EXPECT_EQ(linhas[12], QStringLiteral("... e mais 2."));
    // Exactly ten warnings is the boundary: all of them fit, so the closing line must be absent.
    r.avisos = r.avisos.mid(0, 10);
    EXPECT_FALSE(avisos_lote(r).contains(QStringLiteral("e mais")));
}

TEST(ConverterLote, PastaDeDestinoInvalida) {
    teste::Pasta pasta;
    const QString arquivo = pasta.escrever(QStringLiteral("ocupado"), "x");
    try {
        // A regular file cannot be the parent of a folder, so the destination cannot be created.
        // This must throw for the whole batch, unlike a failure in one input, which ends up as a
        // warning.
        converter_lote({arquivo}, arquivo + QStringLiteral("/sub"), false);
        FAIL();
    } catch (const Erro& e) {
        EXPECT_TRUE(e.mensagem().startsWith(QStringLiteral("Pasta de destino inválida:\n"))) << e.mensagem().toStdString();
    }
}

TEST(ConverterLote, SobrescritaNaoAtingeOArquivoDeOrigem) {
    teste::Pasta pasta;
    const QString nota = pasta.escrever(QStringLiteral("nota.md"), "# Nota\n\nTexto original.");
    // The source is already Markdown and the destination is its own folder, so with overwriting on
    // the natural target would be the input itself. The batch must take "nota (2).md" and leave
    // the bytes of the source as they were.
    const ResultadoLote r = converter_lote({nota}, pasta.caminho(), true);
    EXPECT_EQ(r.arquivos, QStringList({pasta.caminho(QStringLiteral("nota (2).md"))}));
    EXPECT_EQ(ler_arquivo(nota), QByteArray("# Nota\n\nTexto original."));
}

TEST(ConversorGeral, WordCaixaDeTextoMesclaListasNotasERiscado) {
    teste::Pasta pasta;
    // W does not declare these two prefixes, so the AlternateContent element below carries them
    // itself.
    const QByteArray mc = "xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\" "
                          "xmlns:wps=\"http://schemas.microsoft.com/office/word/2010/wordprocessingShape\"";
    // A text box drawn two ways: the reader takes one.
    const QByteArray caixa =
        "<w:r><mc:AlternateContent " + mc + "><mc:Choice Requires=\"wps\"><w:drawing><wps:txbx><w:txbxContent>" +
        p(nullptr, run("Texto da caixa")) + "</w:txbxContent></wps:txbx></w:drawing></mc:Choice><mc:Fallback><w:pict><w:txbxContent>" +
        p(nullptr, run("Texto da caixa")) + "</w:txbxContent></w:pict></mc:Fallback></mc:AlternateContent></w:r>";
    // The level counts from 0 and num refers to a w:num entry in the numbering part further down,
    // which decides whether the item gets a number or a bullet.
    auto item = [](const char* num, int nivel, const char* t) {
        return QByteArray("<w:p><w:pPr><w:numPr><w:ilvl w:val=\"") + QByteArray::number(nivel) + "\"/><w:numId w:val=\"" + num +
               "\"/></w:numPr></w:pPr>" + run(t) + "</w:p>";
    };
    const QByteArray corpo =
        p(nullptr, caixa) +
        // a cell over two grid columns
        "<w:tbl><w:tr><w:tc>" + p(nullptr, run("A")) + "</w:tc><w:tc>" + p(nullptr, run("B")) + "</w:tc><w:tc>" + p(nullptr, run("C")) +
        "</w:tc></w:tr><w:tr><w:tc><w:tcPr><w:gridSpan w:val=\"2\"/></w:tcPr>" + p(nullptr, run("AB")) + "</w:tc><w:tc>" +
        p(nullptr, run("c2")) + "</w:tc></w:tr></w:tbl>" +
        // numbered list (decimal) with a bullet sub-level, and lists from styles only
        item("1", 0, "primeiro") + item("1", 1, "detalhe") + item("1", 0, "segundo") +
        p("Marcador", run("por estilo com numPr")) + p("ListaNum", run("numerado pelo nome")) + p("ListaNum", run("outro")) +
        // notes, struck and underlined text, signs of Markdown in the text
        p(nullptr, run("Ver nota") + "<w:r><w:footnoteReference w:id=\"2\"/></w:r>" + run(" e fim") +
                       "<w:r><w:endnoteReference w:id=\"1\"/></w:r>" + run(".")) +
        p(nullptr, "<w:r><w:rPr><w:strike/></w:rPr><w:t>velho</w:t></w:r>" + run(" e ") +
                       "<w:r><w:rPr><w:u w:val=\"single\"/></w:rPr><w:t>sublinhado</w:t></w:r>") +
        p(nullptr, run("Prezado &lt;Nome do cliente&gt;, o campo *opcional* e nome_base")) + p(nullptr, run("# nao e titulo"));
    // Two ways for a paragraph to be a list item without saying so itself. Marcador has no
    // numbering of its own and inherits numId 2 from ListaBase through basedOn. ListaNum has no
    // numbering anywhere, and just its name, "List Number", makes it a numbered list.
    const QByteArray estilos =
        QByteArray("<?xml version=\"1.0\"?><w:styles ") + W +
        "><w:style w:type=\"paragraph\" w:styleId=\"ListaBase\"><w:name w:val=\"Lista base\"/><w:pPr><w:numPr><w:numId w:val=\"2\"/>"
        "</w:numPr></w:pPr></w:style>"
        "<w:style w:type=\"paragraph\" w:styleId=\"Marcador\"><w:name w:val=\"Marcador\"/><w:basedOn w:val=\"ListaBase\"/></w:style>"
        "<w:style w:type=\"paragraph\" w:styleId=\"ListaNum\"><w:name w:val=\"List Number\"/></w:style></w:styles>";
    // The lookup takes two steps: numId 1 leads to abstract list 10, decimal at level 0 and bullet
    // at level 1, and numId 2 leads to abstract list 11, a bullet. The ids differ between the two
    // tables so that mixing them up would show.
    const QByteArray numeracao =
        QByteArray("<?xml version=\"1.0\"?><w:numbering ") + W +
        "><w:abstractNum w:abstractNumId=\"10\"><w:lvl w:ilvl=\"0\"><w:numFmt w:val=\"decimal\"/></w:lvl>"
        "<w:lvl w:ilvl=\"1\"><w:numFmt w:val=\"bullet\"/></w:lvl></w:abstractNum>"
        "<w:abstractNum w:abstractNumId=\"11\"><w:lvl w:ilvl=\"0\"><w:numFmt w:val=\"bullet\"/></w:lvl></w:abstractNum>"
        "<w:num w:numId=\"1\"><w:abstractNumId w:val=\"10\"/></w:num><w:num w:numId=\"2\"><w:abstractNumId w:val=\"11\"/></w:num>"
        "</w:numbering>";
    // Footnotes and endnotes share this layout, and both use ids 1 and 2, so a reader that merged
    // the two parts by id would pick the wrong text. The note of type separator must never be
    // printed. The texto argument fills note 2, while note 1 reads "nota um" in both parts.
    auto notas = [](const char* raiz, const char* elemento, const char* texto) {
        return QByteArray("<?xml version=\"1.0\"?><w:") + raiz + " " + W + "><w:" + elemento + " w:type=\"separator\" w:id=\"0\">" +
               p(nullptr, run("----")) + "</w:" + elemento + "><w:" + elemento + " w:id=\"1\">" + p(nullptr, run("nota um")) +
               "</w:" + elemento + "><w:" + elemento + " w:id=\"2\">" + p(nullptr, run(texto)) + "</w:" + elemento + "></w:" + raiz + ">";
    };
    const QString c = pacote(pasta, QStringLiteral("caixa.docx"),
                             {{"word/document.xml", documento_word(corpo)},
                              {"word/styles.xml", estilos},
                              {"word/numbering.xml", numeracao},
                              {"word/footnotes.xml", notas("footnotes", "footnote", "rodape dois")},
                              {"word/endnotes.xml", notas("endnotes", "endnote", "fim dois")}});
    // The merged cell is followed by an empty one, which keeps "c2" under column C. The numbered
    // list resumes at 2 after its nested bullet, while the list by style name starts again at 1.
    // Notes are numbered by appearance, not by id: footnote 2 becomes [^1] and endnote 1 becomes
    // [^2]. Underline has no Markdown form and is dropped, and signs typed by the writer are
    // escaped.
    EXPECT_EQ(conversor_geral(c),
              QStringLiteral("Texto da caixa\n\n"
                             "| A | B | C |\n| --- | --- | --- |\n| AB |  | c2 |\n\n"
                             "1. primeiro\n    - detalhe\n2. segundo\n- por estilo com numPr\n1. numerado pelo nome\n2. outro\n\n"
                             "Ver nota[^1] e fim[^2].\n\n"
                             "~~velho~~ e sublinhado\n\n"
                             "Prezado \\<Nome do cliente>, o campo \\*opcional\\* e nome\\_base\n\n"
                             "\\# nao e titulo\n\n"
                             "[^1]: rodape dois\n[^2]: nota um"));
}

TEST(ConversorGeral, PowerPointMarcadoresENiveisEmCaixaDeTexto) {
    teste::Pasta pasta;
    const QByteArray ns = "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
                          "xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\" "
                          "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"";
    // The first argument is a raw a:pPr element, or an empty string for a paragraph that inherits
    // its bullets.
    auto par = [](const char* ppr, const char* t) { return QByteArray("<a:p>") + ppr + "<a:r><a:t>" + t + "</a:t></a:r></a:p>"; };
    // Three shapes with different defaults. In the first, a plain text box, a paragraph is a list
    // item just when it carries its own bullet or number. In the second, a body placeholder,
    // paragraphs are bullets unless buNone switches that off. In the third, the list style of the
    // box decides: lvl1pPr applies to paragraphs without a level and lvl2pPr to lvl="1", as the
    // attribute counts from 0.
    const QByteArray caixa = QByteArray("<p:sp><p:nvSpPr><p:cNvPr id=\"2\" name=\"caixa\"/><p:cNvSpPr txBox=\"1\"/><p:nvPr/></p:nvSpPr><p:txBody>") +
                             par("", "Introducao solta") + par("<a:pPr><a:buChar char=\"&#8226;\"/></a:pPr>", "item um") +
                             par("<a:pPr lvl=\"1\"><a:buChar char=\"-\"/></a:pPr>", "sub item") +
                             par("<a:pPr><a:buAutoNum type=\"arabicPeriod\"/></a:pPr>", "passo") +
                             par("<a:pPr><a:buAutoNum type=\"arabicPeriod\"/></a:pPr>", "passo &lt;dois&gt;") + "</p:txBody></p:sp>" +
                             "<p:sp><p:nvSpPr><p:cNvPr id=\"3\" name=\"c\"/><p:cNvSpPr/><p:nvPr><p:ph type=\"body\"/></p:nvPr></p:nvSpPr><p:txBody>" +
                             par("", "topo") + par("<a:pPr lvl=\"2\"/>", "fundo") + par("<a:pPr><a:buNone/></a:pPr>", "sem marcador") +
                             "</p:txBody></p:sp>" +
                             // bullets from the box's own list style
                             "<p:sp><p:nvSpPr><p:cNvPr id=\"4\" name=\"d\"/><p:cNvSpPr txBox=\"1\"/><p:nvPr/></p:nvSpPr><p:txBody>"
                             "<a:lstStyle><a:lvl1pPr><a:buChar char=\"o\"/></a:lvl1pPr><a:lvl2pPr><a:buAutoNum type=\"arabicPeriod\"/></a:lvl2pPr>"
                             "</a:lstStyle>" +
                             par("", "herdado") + par("<a:pPr lvl=\"1\"/>", "herdado numerado") + "</p:txBody></p:sp>";
    const QByteArray slide = "<?xml version=\"1.0\"?><p:sld " + ns + "><p:cSld><p:spTree>" + caixa + "</p:spTree></p:cSld></p:sld>";
    const QByteArray pres = "<?xml version=\"1.0\"?><p:presentation " + ns + "><p:sldIdLst><p:sldId id=\"256\" r:id=\"rId1\"/></p:sldIdLst></p:presentation>";
    const QByteArray rels = "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                            "<Relationship Id=\"rId1\" Target=\"slides/slide1.xml\"/></Relationships>";
    const QString c = pacote(pasta, QStringLiteral("m.pptx"),
                             {{"ppt/presentation.xml", pres}, {"ppt/_rels/presentation.xml.rels", rels}, {"ppt/slides/slide1.xml", slide}});
    // With no title shape the heading falls back to the slide number. Each level adds four spaces,
    // so lvl="2" under "topo" is indented by eight, even with no item at the level between.
    EXPECT_EQ(conversor_geral(c), QStringLiteral("## Slide 1\n\nIntroducao solta\n\n- item um\n    - sub item\n1. passo\n2. passo \\<dois>\n\n"
                                                 "- topo\n        - fundo\n\nsem marcador\n\n- herdado\n    1. herdado numerado"));
}

// The rule behind most of these cases is that signs of Markdown are escaped in running text but
// left alone inside code and pre, where a backslash would be shown as typed.
TEST(ConversorGeral, HtmlEntidadesCodigoLinksEEscapes) {
    struct Caso {
        const char* html;
        const char* md;
    };
    // The long entity names check that the table goes beyond the common ones; NotEqualTilde even
    // expands to two code points, a sign and a combining stroke. The link case guards the spacing:
    // the comma must follow the closing parenthesis directly. A lone asterisk, as in "2 * 3", is
    // escaped as well.
    const std::vector<Caso> casos = {
        {"<p>&para; 1 &sect; 2 &frac12; &alpha;&rarr;&ne; &NotEqualTilde; &CounterClockwiseContourIntegral;</p>",
         "¶ 1 § 2 ½ α→≠ ≂̸ ∳"},
        {"<p>Use <code>ffi_type **argtypes</code> e <b>forte</b>.</p>", "Use `ffi_type **argtypes` e **forte**."},
        {"<pre>ffi_type **argtypes;\nint *p;</pre>", "```\nffi_type **argtypes;\nint *p;\n```"},
        {"<p>Veja <a href=\"https://x.org/\">o site</a>, e <a href=\"https://y.org/\">outro</a>.</p>",
         "Veja [o site](https://x.org/), e [outro](https://y.org/)."},
        {"<p>Prezado &lt;Nome do cliente&gt;, 2 * 3 e nome_base</p>", "Prezado \\<Nome do cliente>, 2 \\* 3 e nome\\_base"},
        {"<p># nao e titulo</p>", "\\# nao e titulo"},
        {"<p><s>velho</s> <u>sublinhado</u> <del>tirado</del></p>", "~~velho~~ sublinhado ~~tirado~~"},
    };
    for (const Caso& c : casos) EXPECT_EQ(_html_para_markdown(QString::fromUtf8(c.html)), QString::fromUtf8(c.md)) << c.html;
}

TEST(ConversorGeral, WordEExcelAntigosPeloLibreOffice) {
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (soffice.isEmpty()) GTEST_SKIP() << "LibreOffice não instalado";
    teste::Pasta pasta;
    // The old files are made by LibreOffice itself from a text document and a CSV.
    const QByteArray fodt =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
        "<office:document xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
        "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\" "
        "office:version=\"1.3\" office:mimetype=\"application/vnd.oasis.opendocument.text\">"
        "<office:styles><style:style style:name=\"Heading_20_1\" style:display-name=\"Heading 1\" style:family=\"paragraph\" "
        "style:default-outline-level=\"1\"/></office:styles><office:body><office:text>"
        "<text:h text:style-name=\"Heading_20_1\" text:outline-level=\"1\">Contestação</text:h>"
        "<text:p>O réu nega os fatos.</text:p></office:text></office:body></office:document>";
    const QString fonte = pasta.escrever(QStringLiteral("contestacao.fodt"), fodt);
    const QString csv = pasta.escrever(QStringLiteral("custas.csv"), "Item,Valor\nPericia,1500\n");
    const QString perfil = QStringLiteral("-env:UserInstallation=file://") + pasta.caminho(QStringLiteral("perfil"));
    // The runs go one after the other and share the profile folder, so the second starts once the
    // first is done with it.
    teste::rodar(soffice, {perfil, "--headless", "--convert-to", "doc", "--outdir", pasta.caminho(), fonte});
    teste::rodar(soffice, {perfil, "--headless", "--convert-to", "xls", "--outdir", pasta.caminho(), csv});
    const QString doc = pasta.caminho(QStringLiteral("contestacao.doc")), xls = pasta.caminho(QStringLiteral("custas.xls"));
    ASSERT_TRUE(QFile::exists(doc) && QFile::exists(xls));
    EXPECT_EQ(converter_arquivo(doc), QStringLiteral("# Contestação\n\nO réu nega os fatos."));
    // A CSV has no sheet name; LibreOffice names the sheet after the file, which is where the
    // heading "custas" comes from.
    EXPECT_EQ(converter_arquivo(xls), QStringLiteral("## custas\n\n| Item | Valor |\n| --- | --- |\n| Pericia | 1500 |"));

    // Without LibreOffice the message says what is missing.
    const QByteArray caminho = qgetenv("PATH");
    // Points the search path at a folder that holds no soffice, to imitate a machine without
    // LibreOffice. The .doc had to be made before this. The change affects the whole process, not
    // just this test.
    qputenv("PATH", pasta.caminho(QStringLiteral("nada")).toLocal8Bit());
    try {
        conversor_geral(doc);
        // ADD_FAILURE records the failure and carries on, whereas FAIL would return from the test
        // at once and skip the line that restores PATH.
        ADD_FAILURE() << "leu sem o LibreOffice";
    } catch (const Erro& e) {
        EXPECT_TRUE(e.mensagem().startsWith(QStringLiteral("Para ler arquivos .doc é preciso o LibreOffice instalado"))) << e.mensagem().toStdString();
    }
    qputenv("PATH", caminho);
}

TEST(ConversorGeral, CelulasDePlanilhaEscapadas) {
    // Cells get the same escaping as running text: the opening angle bracket, the underscore and
    // the asterisk receive a backslash, while the closing bracket needs none.
    EXPECT_EQ(_csv_para_markdown(QStringLiteral("Campo,Valor\n<Nome do cliente>,a_b*c\n")),
              QStringLiteral("| Campo | Valor |\n| --- | --- |\n| \\<Nome do cliente> | a\\_b\\*c |"));
}
