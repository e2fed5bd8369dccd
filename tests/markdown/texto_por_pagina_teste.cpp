// The page text of documents, page by page.
#include "markdown/texto_por_pagina.h"

#include "apoio/apoio.h"

#include <QFile>

#include <gtest/gtest.h>
#include <hpdf.h>

using namespace arquedoc;

namespace {

// A PDF with the given page texts (an empty text leaves its page blank).
QString pdf_com_paginas(const QString& caminho, const QStringList& textos) {
    HPDF_Doc doc = HPDF_New(nullptr, nullptr);
    HPDF_Font fonte = HPDF_GetFont(doc, "Helvetica", nullptr);
    for (const QString& t : textos) {
        HPDF_Page pg = HPDF_AddPage(doc);
        HPDF_Page_SetSize(pg, HPDF_PAGE_SIZE_A4, HPDF_PAGE_PORTRAIT);
        // The page is already added, so skipping the text still leaves it in the count: three
        // texts with an empty one in the middle give three pages.
        if (t.isEmpty()) continue;
        HPDF_Page_BeginText(pg);
        HPDF_Page_SetFontAndSize(pg, fonte, 14);
        // PDF coordinates start at the bottom left and A4 is about 842 points high, so 700 is near
        // the top.
        HPDF_Page_TextOut(pg, 72, 700, t.toLatin1().constData());
        HPDF_Page_EndText(pg);
    }
    HPDF_SaveToFile(doc, QFile::encodeName(caminho).constData());
    // Frees the document with its pages and font, which is why pg and fonte are not released one
    // by one.
    HPDF_Free(doc);
    return caminho;
}

TEST(TextoPorPagina, PdfUmaEntradaPorPaginaMesmoVazia) {
    teste::Pasta p;
    // The upper-case extension also checks that the file type is recognised whatever the case.
    const QString pdf = pdf_com_paginas(p.caminho("tres.PDF"), {"Primeira folha", "", "Terceira folha"});
    const QStringList t = texto_por_pagina(pdf);
    // An assertion that stops the test, since the indexes 0 to 2 below need three entries.
    ASSERT_EQ(t.size(), 3);
    EXPECT_TRUE(t[0].contains("Primeira folha")) << t[0].toStdString();
    EXPECT_TRUE(t[1].trimmed().isEmpty());
    EXPECT_TRUE(t[2].contains("Terceira folha")) << t[2].toStdString();
}

TEST(TextoPorPagina, EspacosDoLayoutRecolhidos) {
    // Words set apart on the page come back one blank apart, line ends without blanks.
    teste::Pasta p;
    HPDF_Doc doc = HPDF_New(nullptr, nullptr);
    HPDF_Font fonte = HPDF_GetFont(doc, "Helvetica", nullptr);
    HPDF_Page pg = HPDF_AddPage(doc);
    HPDF_Page_BeginText(pg);
    HPDF_Page_SetFontAndSize(pg, fonte, 12);
    HPDF_Page_TextOut(pg, 40, 700, "TRIBUNAL");
    // Same height as TRIBUNAL but far to the right, so both must end up on one line; the next
    // text, 20 points lower, starts a new one.
    HPDF_Page_TextOut(pg, 300, 700, "DE JUSTICA");
    HPDF_Page_TextOut(pg, 40, 680, "fls. 17");
    HPDF_Page_EndText(pg);
    const QString pdf = p.caminho("layout.pdf");
    HPDF_SaveToFile(doc, QFile::encodeName(pdf).constData());
    HPDF_Free(doc);
    const QStringList t = texto_por_pagina(pdf);
    ASSERT_EQ(t.size(), 1);
    EXPECT_TRUE(t[0].startsWith(QStringLiteral("TRIBUNAL DE JUSTICA\nfls. 17\n"))) << t[0].toStdString();
    // The helper alone: runs of blanks or tabs become one blank, blanks at both ends of a line go,
    // and the empty line and the form feed stay.
    EXPECT_EQ(recolher_espacos_do_layout(QStringLiteral("  a   b  \n\n   c\t\td \f")), QStringLiteral("a b\n\nc d\f"));
}

TEST(TextoPorPagina, PdfIlegivelDaListaVazia) {
    teste::Pasta p;
    EXPECT_TRUE(texto_por_pagina(p.escrever("falso.pdf", "isto não é pdf")).isEmpty());
    EXPECT_TRUE(texto_por_pagina(p.escrever("vazio.pdf", "")).isEmpty());
    EXPECT_TRUE(texto_por_pagina(p.caminho("nao_existe.pdf")).isEmpty());
    const QString bom = pdf_com_paginas(p.caminho("bom.pdf"), {"x"});
    QFile f(bom);
    f.open(QIODevice::ReadOnly);
    // The first 100 bytes keep the PDF header but lose the cross-reference data at the end of the
    // file.
    EXPECT_TRUE(texto_por_pagina(p.escrever("cortado.pdf", f.readAll().left(100))).isEmpty());
}

TEST(TextoPorPagina, TextoEMarkdownNumaSoEntrada) {
    teste::Pasta p;
    struct Caso {
        const char* nome;
        QByteArray bytes;
        QString texto;
    };
    const Caso casos[] = {
        {"a.txt", "linha 1\r\nlinha 2\r\n", "linha 1\nlinha 2\n"},
        {"b.TXT", "a\xE7\xE3o\r\n", "a\uFFFD\uFFFDo\n"},  // invalid UTF-8 is replaced, never guessed
        {"c.md", "# Título\n\ntexto", "# Título\n\ntexto"},
        {"d.markdown", "\xEF\xBB\xBFsem BOM", "sem BOM"},
        {"e.txt", "", ""},
    };
    // An empty text file gives one empty entry, unlike the unreadable PDF above, which gives no
    // entry at all.
    for (const auto& c : casos)
        EXPECT_EQ(texto_por_pagina(p.escrever(c.nome, c.bytes)), QStringList{c.texto}) << c.nome;
}

}  // namespace
