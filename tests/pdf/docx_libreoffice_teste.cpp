// The tools that accept Word files, fed a .docx that LibreOffice itself wrote (from a
// flat ODF text made here): the comparison reads text, not markup, so the same
// document as .docx and as the PDF LibreOffice prints from it has no differences; the
// data extraction finds what the Word text holds.
#include "apoio/apoio.h"
#include "comum/planilha.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <gtest/gtest.h>

using namespace arquedoc;

namespace {

// The clause goes into the XML as it is, so it must be UTF-8 and hold no raw & or <. The rest is
// fixed, so two documents built here differ in that one paragraph. The bold and italic spans give
// a comparison markup it must not report, and the CPF, CNPJ, amount, date and case number appear
// once each, which the extraction checks rely on.
QByteArray fodt(const QByteArray& clausula) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
           "<office:document xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
           "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
           "xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\" "
           "xmlns:fo=\"urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0\" "
           "office:version=\"1.3\" office:mimetype=\"application/vnd.oasis.opendocument.text\">"
           "<office:styles><style:style style:name=\"Heading_20_1\" style:display-name=\"Heading 1\" "
           "style:family=\"paragraph\" style:default-outline-level=\"1\"/></office:styles>"
           "<office:automatic-styles><style:style style:name=\"N\" style:family=\"text\">"
           "<style:text-properties fo:font-weight=\"bold\"/></style:style>"
           "<style:style style:name=\"I\" style:family=\"text\"><style:text-properties fo:font-style=\"italic\"/>"
           "</style:style></office:automatic-styles><office:body><office:text>"
           "<text:h text:style-name=\"Heading_20_1\" text:outline-level=\"1\">Contrato de Locação.</text:h>"
           "<text:p>O locatário <text:span text:style-name=\"N\">José Araújo</text:span>, CPF 123.456.789-09, "
           "aluga o imóvel da Imobiliária Ação Ltda., CNPJ 12.345.678/0001-95.</text:p>"
           "<text:p>" + clausula + "</text:p>"
           "<text:p>O aluguel é de <text:span text:style-name=\"I\">R$ 1.234,56</text:span> por mês, "
           "a partir de 10/01/2024.</text:p>"
           "<text:p>Foro do processo 0001234-56.2024.8.26.0100: São Paulo.</text:p>"
           "</office:text></office:body></office:document>";
}

}  // namespace

TEST(DocxDoLibreOffice, CompararEDadosLeemOTextoDoWord) {
    // Looked up before any file is made, so a machine without LibreOffice skips the test instead
    // of failing it.
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (soffice.isEmpty()) GTEST_SKIP() << "LibreOffice não instalado";
    teste::Pasta p;
    p.escrever("anterior.fodt", fodt("A multa por atraso é de 2% ao mês."));
    p.escrever("nova.fodt", fodt("A multa por atraso é de 10% ao mês."));
    // A profile inside the temporary folder keeps these runs apart from a LibreOffice the user may
    // have open; with a shared profile the command could be handed to that running instance. Both
    // conversions reuse it.
    const QString perfil = QStringLiteral("-env:UserInstallation=file://") + p.caminho("perfil");
    // One run converts both files. soffice keeps the base name and changes the extension, which is
    // why anterior.docx and nova.docx are expected next.
    teste::rodar(soffice, {perfil, "--headless", "--convert-to", "docx", "--outdir", p.caminho(), p.caminho("anterior.fodt"),
                           p.caminho("nova.fodt")});
    const QString anterior = p.caminho("anterior.docx"), nova = p.caminho("nova.docx");
    ASSERT_TRUE(QFile::exists(anterior) && QFile::exists(nova)) << QDir(p.caminho()).entryList().join(' ').toStdString();
    QDir().mkpath(p.caminho("pdf"));
    // Printed from the .docx, not from the .fodt, so both sides of the first comparison come from
    // the same Word file.
    teste::rodar(soffice, {perfil, "--headless", "--convert-to", "pdf", "--outdir", p.caminho("pdf"), anterior});
    const QString impresso = p.caminho("pdf/anterior.pdf");
    ASSERT_TRUE(QFile::exists(impresso));

    // The same document as Word and as its printed PDF: no difference of content.
    const teste::Execucao igual = teste::rodar_arquedoc({"run", "comparar", anterior, impresso, "-o", p.caminho("igual.pdf")});
    ASSERT_EQ(igual.codigo, 0) << igual.erros.toStdString();
    EXPECT_TRUE(igual.saida.startsWith("0 alteração(ões)   ·   0 removida(s), 0 incluída(s)   ·   similaridade 100%"))
        << igual.saida.toStdString();
    EXPECT_TRUE(teste::texto_pdf(p.caminho("igual.pdf")).contains("Nenhuma diferença de conteúdo encontrada."));

    // Two Word versions: only the changed clause, its accents and bold untouched.
    const teste::Execucao muda = teste::rodar_arquedoc({"run", "comparar", anterior, nova, "-o", p.caminho("muda.pdf")});
    ASSERT_EQ(muda.codigo, 0) << muda.erros.toStdString();
    // A reworded clause counts twice: the 2% text as removed and the 10% text as included, hence 1
    // + 1 = 2 changes.
    EXPECT_TRUE(muda.saida.startsWith("2 alteração(ões)   ·   1 removida(s), 1 incluída(s)")) << muda.saida.toStdString();
    // simplified() turns the line breaks of the PDF layout into single spaces, so a sentence
    // wrapped in the report can still be found whole.
    const QString relatorio = teste::texto_pdf(p.caminho("muda.pdf")).simplified();
    EXPECT_TRUE(relatorio.contains("A multa por atraso é de 2% ao mês.")) << relatorio.toStdString();
    EXPECT_TRUE(relatorio.contains("A multa por atraso é de 10% ao mês.")) << relatorio.toStdString();
    // The tenant's name is bold and sits in a paragraph equal in both versions. Asterisks would
    // mean that bold marks leaked into the text, and the name itself that unchanged text was
    // reported.
    EXPECT_FALSE(relatorio.contains("**") || relatorio.contains("José Araújo")) << relatorio.toStdString();

    // The data in the Word text, each once, with the document named.
    const teste::Execucao dados = teste::rodar_arquedoc({"run", "dados", anterior, "-o", p.caminho("dados.xlsx")});
    ASSERT_EQ(dados.codigo, 0) << dados.erros.toStdString();
    const PastaLida lida = ler_xlsx(p.caminho("dados.xlsx"));
    ASSERT_FALSE(lida.abas.empty());
    QMap<QString, QString> achados;
    // Starts at 1 to step over the heading row. The columns read are type, value and document, in
    // that order.
    for (size_t l = 1; l < lida.abas[0].linhas.size(); ++l) {
        const auto& linha = lida.abas[0].linhas[l];
        // Stops the test before linha[2] could be read past the end of a short row.
        ASSERT_GE(linha.size(), 3u);
        EXPECT_EQ(linha[2].texto, QStringLiteral("anterior.docx"));
        // The map is keyed by type, so a second row of the same type has to be caught here, before
        // insert would replace the first value unnoticed.
        EXPECT_FALSE(achados.contains(linha[0].texto)) << linha[0].texto.toStdString();
        achados.insert(linha[0].texto, linha[1].texto);
    }
    // value() gives an empty string for a type that was not found, so a missing find fails as a
    // plain mismatch.
    EXPECT_EQ(achados.value("CPF"), QStringLiteral("123.456.789-09"));
    EXPECT_EQ(achados.value("CNPJ"), QStringLiteral("12.345.678/0001-95"));
    EXPECT_EQ(achados.value("Valor em R$"), QStringLiteral("R$ 1.234,56"));
    EXPECT_EQ(achados.value("Data"), QStringLiteral("10/01/2024"));
    EXPECT_EQ(achados.value("Processo (CNJ)"), QStringLiteral("0001234-56.2024.8.26.0100"));
}
