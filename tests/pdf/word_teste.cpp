/*
 * Checks the Word export at two levels. The first test calls pdf_para_word with fixed Markdown in
 * place of text read from the PDF, then inspects the XML parts of the package and the plain text
 * LibreOffice extracts from it. The second runs the whole program on a PDF without text, a damaged
 * one and a good one, checking exit codes, messages and whether an output file exists. Both need
 * soffice, and the first also needs python3.
 */
#include "apoio/apoio.h"
#include "comum/erro.h"
#include "comum/relatorio.h"
#include "pdf/documento_word.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace arquedoc;

namespace {

// A part of the package as Python's zipfile reads it (an independent reader).
QString parte(const QString& docx, const QString& nome) {
    // With -c, argv[0] is "-c" itself, so the package path is argv[1] and the part name argv[2].
    return QString::fromUtf8(teste::rodar("python3", {"-c", "import sys,zipfile;sys.stdout.write(zipfile.ZipFile(sys.argv[1]).read(sys.argv[2]).decode())", docx, nome}));
}

QString como_texto_do_libreoffice(const teste::Pasta& p, const QString& arquivo) {
    // The profile directory lies inside the test folder, which keeps the user's settings, or a
    // LibreOffice already open, from interfering with the conversion.
    teste::rodar("env", {"LANG=pt_BR.UTF-8", "LC_ALL=pt_BR.UTF-8", "soffice", "-env:UserInstallation=file://" + p.caminho("perfil"),
                         "--headless", "--convert-to", "txt:Text (encoded):UTF8", "--outdir", p.caminho("txt"), arquivo});
    QFile f(p.caminho("txt/" + QFileInfo(arquivo).completeBaseName() + ".txt"));
    // LibreOffice names its output after the input's base name. If the conversion produced
    // nothing, the result is an empty string, which fails the callers' checks.
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

}  // namespace

TEST(Word, EstruturaSobreviveNoLibreOffice) {
    teste::Pasta p;
    // Markdown handed straight in: the writer is what is under test here.
    const QString md = QStringLiteral(
        "# Contrato de locação\n\n## Cláusula primeira\n\nO **locatário** paga *em dia* o `aluguel`.\n\n"
        "1. Primeiro item\n2. Segundo item\n\n> Citação do acórdão.\n\n---\n\n"
        "| Mês | Valor |\n|---|---|\n| Janeiro | 1.234,56 |\n| Fevereiro |\n");
    const QString pdf = p.escrever("contrato.pdf", "%PDF-1.4 fictício");
    // The first callback ignores the path and returns the Markdown above, so the fake PDF is never
    // parsed through it. The other three are the program's own Markdown functions.
    LeitorMarkdown leitor{[&](const QString&) { return md; }, _blocos_markdown, _trechos_inline, _sem_marcacao};
    const QString docx = p.caminho("contrato - editavel.docx");
    pdf_para_word(pdf, docx, leitor);

    const QString doc = parte(docx, "word/document.xml");
    EXPECT_TRUE(doc.contains("<w:pStyle w:val=\"Heading1\"/>")) << doc.toStdString();
    EXPECT_TRUE(doc.contains("<w:pStyle w:val=\"Heading2\"/>"));
    // The two items are numbered in the Markdown, yet both must carry the bullet style.
    EXPECT_EQ(doc.count("<w:pStyle w:val=\"ListBullet\"/>"), 2);
    EXPECT_TRUE(doc.contains("<w:pStyle w:val=\"Quote\"/>"));
    // The last table row has one cell under two headings, so the writer also has to cope with a
    // row shorter than its header.
    EXPECT_TRUE(doc.contains("<w:tblStyle w:val=\"TableGrid\"/>"));
    EXPECT_TRUE(doc.contains("<w:r><w:rPr><w:b/></w:rPr><w:t xml:space=\"preserve\">locatário</w:t></w:r>"));
    // The --- line becomes a run of 30 horizontal bar characters, U+2015.
    EXPECT_TRUE(doc.contains(QString(30, QChar(0x2015))));
    const QString estilos = parte(docx, "word/styles.xml");
    // A paragraph may name a style that styles.xml does not define, and Word then falls back to
    // the default look, so the definitions are checked apart from their use.
    for (const char* id : {"Normal", "Heading1", "Heading2", "Heading3", "ListBullet", "Quote", "TableGrid"})
        EXPECT_TRUE(estilos.contains(QStringLiteral("w:styleId=\"%1\"").arg(id))) << id;
    EXPECT_TRUE(estilos.contains("Calibri"));

    const QString txt = como_texto_do_libreoffice(p, docx);
    ASSERT_FALSE(txt.isEmpty());
    EXPECT_TRUE(txt.contains("Contrato de locação")) << txt.toStdString();
    // Bold, italic and code are written as separate runs; the sentence must still read whole, with
    // its spaces kept.
    EXPECT_TRUE(txt.contains("O locatário paga em dia o aluguel.")) << txt.toStdString();
    // Numbered items come out as bullets.
    EXPECT_TRUE(txt.contains("• Primeiro item")) << txt.toStdString();
    EXPECT_TRUE(txt.contains("Janeiro")) << txt.toStdString();
    EXPECT_TRUE(txt.contains("1.234,56")) << txt.toStdString();
    EXPECT_FALSE(txt.contains("**"));
}

TEST(Word, PdfSemTextoPedeOcrEDanificadoNomeiaOArquivo) {
    teste::Pasta p;
    Relatorio rel;
    // A page with nothing drawn on it stands in for a scan: the PDF is valid but has no text to
    // extract.
    rel.nova_pagina();
    const QString branco = p.caminho("digitalizado.pdf");
    rel.salvar(branco);
    const teste::Execucao x = teste::rodar_arquedoc({"run", "word", branco, "-o", p.caminho("w.docx")});
    EXPECT_EQ(x.codigo, 1);
    EXPECT_TRUE(x.erros.contains("Não há texto neste PDF — provavelmente é digitalizado. Aplique o OCR antes."))
        << x.erros.toStdString();
    // A refused conversion must not leave a document behind either.
    EXPECT_FALSE(QFile::exists(p.caminho("w.docx")));

    const QString ruim = p.escrever("ruim.pdf", "%PDF-1.4 lixo");
    const teste::Execucao y = teste::rodar_arquedoc({"run", "word", ruim, "-o", p.caminho("r.docx")});
    EXPECT_EQ(y.codigo, 1);
    EXPECT_TRUE(y.erros.contains("ruim.pdf")) << y.erros.toStdString();
    EXPECT_FALSE(QFile::exists(p.caminho("r.docx")));

    // A real PDF with text through the program.
    Relatorio com_texto;
    com_texto.nova_pagina();
    com_texto.texto(20, 270, "Parecer sobre o contrato.", Fonte::Normal, 11);
    const QString bom = p.caminho("parecer.pdf");
    com_texto.salvar(bom);
    const teste::Execucao z = teste::rodar_arquedoc({"run", "word", bom, "-o", p.caminho("parecer.docx")});
    ASSERT_EQ(z.codigo, 0) << z.erros.toStdString();
    EXPECT_TRUE(z.saida.contains("Documento do Word gerado.")) << z.saida.toStdString();
    // Opening the result in LibreOffice shows that the document is readable, which the exit code
    // alone would not.
    EXPECT_TRUE(como_texto_do_libreoffice(p, p.caminho("parecer.docx")).contains("Parecer sobre o contrato."));
}
