/*
 * Joins small generated PDFs in four ways (plain joining with an index, page numbering, covers
 * between documents, and a complete case volume) and reads the results back with outside tools.
 * The tests build their inputs in a temporary folder, call the library or the command line, then
 * compare page texts, bookmarks and word positions with sheet numbers worked out by hand. Those
 * sheet numbers count the covers and index pages placed before a document, so a change in the
 * index length shifts the expected values. Several tests mix in broken files, which must be
 * reported without stopping the rest.
 */
#include "amostras_paginas.h"
#include "apoio/apoio.h"
#include "comum/erro.h"
#include "pdf/juntar.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace arquedoc;

namespace {

// qpdf exits with 0 only when it finds neither errors nor warnings, so a file it merely had to
// repair fails here too. Starting codigo at -1 keeps an exit code that was never set from passing
// as success.
void conferir_qpdf(const QString& pdf) {
    int codigo = -1;
    const QByteArray s = teste::rodar("qpdf", {"--check", pdf}, &codigo);
    EXPECT_EQ(codigo, 0) << pdf.toStdString() << s.toStdString();
}

// Names run from doc01.pdf with two digits, so the index texts expected below can be written out
// exactly.
QStringList documentos(const teste::Pasta& p, int n, int paginas = 1) {
    QStringList r;
    for (int i = 0; i < n; ++i)
        r << p.escrever(QStringLiteral("doc%1.pdf").arg(i + 1, 2, 10, QChar('0')), amostra::pdf_numerado(paginas));
    return r;
}

}  // namespace

TEST(Juntar, IndiceMarcadoresEIlegivelDeFora) {
    teste::Pasta p;
    const QString a = p.escrever("Petição inicial.pdf", amostra::pdf_numerado(1));
    const QString ruim = p.escrever("ruim.pdf", "%PDF-1.4 lixo");
    const QString b = p.escrever("Procuração.pdf", amostra::pdf_numerado(3));
    const QString s = p.caminho("reunidos.pdf");
    const ResultadoJuncao r = juntar_pdfs({a, ruim, b}, s, true, "Índice dos documentos");
    // One index page, one page of the first document and three of the last; the unreadable file
    // adds none.
    EXPECT_EQ(r.paginas, 5);
    ASSERT_EQ(r.ilegiveis.size(), 1);
    EXPECT_TRUE(r.ilegiveis[0].startsWith("ruim.pdf: ")) << r.ilegiveis[0].toStdString();
    conferir_qpdf(s);
    const QStringList textos = amostra::textos_por_pagina(s);
    ASSERT_EQ(textos.size(), 5);
    // The unreadable file is not listed: the sheets listed are the sheets it has.
    EXPECT_EQ(textos[0].toStdString(), "Índice dos documentos 01. Petição inicial.pdf 02. Procuração.pdf fls. 2 fls. 3 a 5");
    // Index 2 is sheet 3, the first page of Procuração.pdf, which keeps its own text and gets no
    // sheet number.
    EXPECT_EQ(textos[2], QString("Pagina 1"));
    EXPECT_EQ(amostra::marcadores(s), QStringList({"Petição inicial.pdf -> 2", "Procuração.pdf -> 3"}));
    // Titles are stored as UTF-16BE.
    const QByteArray qdf = teste::rodar("qpdf", {"--qdf", "--object-streams=disable", s, "-"});
    // qpdf prints such strings in hexadecimal, where the UTF-16BE byte order mark shows as feff.
    EXPECT_TRUE(qdf.contains("/Title <feff"));

    // On the command line: done, with warnings.
    const teste::Execucao x = teste::rodar_arquedoc({"run", "juntar", a, ruim, b, "-o", p.caminho("cli.pdf")});
    EXPECT_EQ(x.codigo, 3) << x.erros.toStdString();
    EXPECT_TRUE(x.erros.contains("ruim.pdf")) << x.erros.toStdString();
    EXPECT_TRUE(QFile::exists(p.caminho("cli.pdf")));
}

TEST(Juntar, IndiceDeQuarentaDocumentosTemDuasPaginas) {
    // The arguments are the number of documents, the rows on the first index page and the rows on
    // each later one. With 39 and 42, two pages hold 39 + 42 = 81 rows, so the 82nd opens a third.
    EXPECT_EQ(paginas_de_indice(35, 39, 42), 1);
    EXPECT_EQ(paginas_de_indice(39, 39, 42), 1);
    EXPECT_EQ(paginas_de_indice(40, 39, 42), 2);
    EXPECT_EQ(paginas_de_indice(81, 39, 42), 2);
    EXPECT_EQ(paginas_de_indice(82, 39, 42), 3);
    teste::Pasta p;
    const QStringList docs = documentos(p, 40);
    const QString s = p.caminho("j.pdf");
    juntar_pdfs(docs, s, true, "Índice");
    const QStringList t = amostra::textos_por_pagina(s);
    ASSERT_EQ(t.size(), 42);
    // Two index pages push the first document to sheet 3 and the 39th to 39 + 2 = 41. The blank
    // after the 3 keeps a wrong sheet such as 30 from matching.
    EXPECT_TRUE(t[0].contains("01. doc01.pdf fls. 3 ")) << t[0].toStdString();
    EXPECT_TRUE(t[0].contains("39. doc39.pdf fls. 41")) << t[0].toStdString();
    // The exact comparison also shows that the second index page does not repeat the title.
    EXPECT_EQ(t[1], QString("40. doc40.pdf fls. 42"));
    EXPECT_EQ(amostra::marcadores(s).first(), QString("doc01.pdf -> 3"));
}

TEST(Numerar, FormatoEPosicaoOndeOUsuarioVe) {
    teste::Pasta p;
    std::vector<amostra::PaginaFeita> v(4);
    for (int i = 0; i < 4; ++i) v[size_t(i)].linhas = {QStringLiteral("Pagina %1").arg(i + 1)};
    v[1].rotacao = 90;
    // The box is 595 × 842 points, the size of A4, but its corner is at (100, 100), so a position
    // counted from the origin and not from the box would land in the wrong place.
    v[2].caixa[0] = 100, v[2].caixa[1] = 100, v[2].caixa[2] = 695, v[2].caixa[3] = 942;
    v[3].cm_aberto = true;
    const QString e = p.escrever("e.pdf", amostra::pdf_paginas(v));
    const QString s = p.caminho("n.pdf");
    numerar_paginas(e, s, "{n}/{t}", "inferior-direita", 1);
    conferir_qpdf(s);
    for (int pag = 1; pag <= 4; ++pag) {
        const auto c = amostra::caixa_palavra(s, pag, QStringLiteral("%1/4").arg(pag));
        ASSERT_TRUE(c) << pag;
        // Right edge 10 mm (28.35 pt) from the right, baseline 10 mm above the bottom, as
        // shown (pdftotext gives the size of a turned page unturned).
        const double largura = pag == 2 ? c->altura : c->largura, altura = pag == 2 ? c->largura : c->altura;
        EXPECT_NEAR(largura - c->x1, 28.35, 1.5) << pag;
        // y1 is the bottom of the word's box, which can lie below the baseline, so the allowance
        // is wider than for the right edge.
        EXPECT_NEAR(altura - c->y1, 28.35, 3.5) << pag;
        EXPECT_LT(c->y1 - c->y0, 12) << pag;  // upright 9 pt text, not turned
    }
    // The page's own text is still there.
    EXPECT_TRUE(amostra::textos_por_pagina(s)[3].contains("Pagina 4"));

    // Counting may start below zero, and the first page then shows -2. At the top the 10 mm are
    // measured down to the baseline, hence y1 itself is compared.
    numerar_paginas(e, p.caminho("m.pdf"), "fls. {n}", "superior-direita", -2);
    const auto c = amostra::caixa_palavra(p.caminho("m.pdf"), 1, "-2");
    ASSERT_TRUE(c);
    EXPECT_NEAR(c->y1, 28.35, 3.5);
    // An unknown position name is not refused; the number goes to the left side.
    numerar_paginas(e, p.caminho("o.pdf"), "fls. {n}", "qualquer", 7);
    const auto o = amostra::caixa_palavra(p.caminho("o.pdf"), 1, "7");
    ASSERT_TRUE(o);
    EXPECT_LT(o->x0, 60);  // bottom left
}

TEST(Separadores, CapaPorDocumentoComMarcador) {
    teste::Pasta p;
    const QString a = p.escrever("Contrato social.pdf", amostra::pdf_numerado(2));
    const QString ruim = p.escrever("ruim.pdf", "nada");
    const QString b = p.escrever("RG.pdf", amostra::pdf_numerado(1));
    const QString s = p.caminho("anexos.pdf");
    const ResultadoSeparadores r = montar_com_separadores({a, ruim, b}, s, {}, "DOC.");
    // Two covers plus 2 + 1 document pages. The covers are sheets 1 and 4, which are t[0] and t[3]
    // and the targets of the bookmarks; the unreadable file gets no cover but still uses up number
    // 02.
    EXPECT_EQ(r.paginas, 5);
    EXPECT_EQ(r.ilegiveis.size(), 1);
    conferir_qpdf(s);
    const QStringList t = amostra::textos_por_pagina(s);
    EXPECT_EQ(t[0], QString("DOC. 01 Contrato social"));
    EXPECT_EQ(t[3], QString("DOC. 03 RG"));  // the numbers the petition cites stay
    EXPECT_EQ(amostra::marcadores(s), QStringList({"DOC. 01 — Contrato social -> 1", "DOC. 03 — RG -> 4"}));
}

TEST(Processo, VolumeComCapaIndiceNumeracaoECertidao) {
    teste::Pasta p;
    const QString a = p.escrever("Inicial.pdf", amostra::pdf_numerado(2));
    const QString foto = p.escrever("foto.jpg", "nao e imagem");
    const QString ruim = p.escrever("ruim.pdf", "nada");
    const QString b = p.escrever("Sentença.pdf", amostra::pdf_numerado(1));
    const QString s = p.caminho("volume.pdf");
    OpcoesProcesso o;
    o.parte = "Fulano de Tal";
    const ResultadoProcesso r = montar_processo("0001234-56.2024.8.26.0100", {a, foto, ruim, b}, s, o);
    // Cover, index, two pages and one page. Here the unreadable files leave no gap in the list:
    // Sentença.pdf is fourth in the input but numbered 02.
    EXPECT_EQ(r.folhas, 5);
    EXPECT_EQ(r.ilegiveis.size(), 2);
    conferir_qpdf(s);
    const QStringList t = amostra::textos_por_pagina(s);
    ASSERT_EQ(t.size(), 5);
    // The cover counts only the pieces, 3 sheets, while the stamped sheet numbers also count the
    // cover and the index.
    EXPECT_EQ(t[0], QString("AUTOS DIGITAIS Processo nº 0001234-56.2024.8.26.0100 Fulano de Tal 2 documento(s) · 3 "
                            "folha(s) fls. 1"));
    for (const char* trecho : {"ÍNDICE DAS PEÇAS 01. Inicial.pdf", "fls. 3 a 4", "02. Sentença.pdf", "fls. 5"})
        EXPECT_TRUE(t[1].contains(QString::fromUtf8(trecho))) << trecho << " in " << t[1].toStdString();
    EXPECT_TRUE(t[1].endsWith("fls. 2"));
    EXPECT_EQ(t[2], QString("Pagina 1 fls. 3"));
    EXPECT_EQ(amostra::marcadores(s), QStringList({"Inicial.pdf -> 3", "Sentença.pdf -> 5"}));
    ASSERT_TRUE(r.certidao);
    const QString cert = teste::texto_pdf(*r.certidao);
    EXPECT_TRUE(cert.contains("Inicial.pdf") && cert.contains("Sentença.pdf"));
    // The certificate must name only the pieces that really went into the volume.
    EXPECT_FALSE(cert.contains("ruim.pdf") || cert.contains("foto.jpg"));
    // No intermediate file beside the output.
    EXPECT_EQ(QDir(p.caminho()).entryList({"*__*"}), QStringList());
}

// The 40th document needs a second index page, so the first piece moves from sheet 3 (cover and
// one index page before it) to sheet 4. The index entry and the number stamped on the page itself
// must both move.
TEST(Processo, LinhaTrintaENoveCabeNaPrimeiraPaginaDoIndice) {
    teste::Pasta p;
    for (int n : {39, 40}) {
        const QStringList docs = documentos(p, n);
        const QString s = p.caminho(QStringLiteral("v%1.pdf").arg(n));
        OpcoesProcesso o;
        o.certidao = false;
        montar_processo("1", docs, s, o);
        const QStringList t = amostra::textos_por_pagina(s);
        const int primeira = n == 39 ? 3 : 4;
        EXPECT_TRUE(t[1].contains(QStringLiteral("01. doc01.pdf fls. %1 ").arg(primeira))) << n << t[1].toStdString();
        EXPECT_TRUE(t[primeira - 1].startsWith("Pagina 1 fls. " + QString::number(primeira))) << n;
    }
}

TEST(Processo, FerramentaComFotoVirandoPagina) {
    teste::Pasta p;
    const QString a = p.escrever("Inicial.pdf", amostra::pdf_numerado(1));
    const QString foto = p.caminho("Foto do muro.jpg");
    int codigo = -1;
    // ImageMagick makes a real JPEG here, unlike quebrada.jpg, which has only the extension.
    teste::rodar("convert", {"-size", "300x200", "gradient:gray-white", foto}, &codigo);
    ASSERT_EQ(codigo, 0);
    const QString quebrada = p.escrever("quebrada.jpg", "nao e imagem");
    const teste::Execucao x = teste::rodar_arquedoc(
        {"run", "processo", "--opt", "numero=0001", "--opt", "certidao=não", a, foto, quebrada, "-o", p.caminho("v.pdf")});
    EXPECT_EQ(x.codigo, 3) << x.erros.toStdString();
    // The 4 sheets are cover, index, Inicial.pdf and the photo. The 3 documents are the files
    // given, including the broken one that did not get in.
    EXPECT_TRUE(x.saida.startsWith("Volume com 4 folha(s) de 3 documento(s)")) << x.saida.toStdString();
    EXPECT_TRUE(x.erros.contains("quebrada.jpg: ")) << x.erros.toStdString();
    const QStringList t = amostra::textos_por_pagina(p.caminho("v.pdf"));
    ASSERT_EQ(t.size(), 4);
    EXPECT_TRUE(t[1].contains("02. Foto do muro.jpg")) << t[1].toStdString();
    EXPECT_TRUE(t[3].contains("Foto do muro")) << t[3].toStdString();
    EXPECT_TRUE(t[3].endsWith("fls. 4")) << t[3].toStdString();
    EXPECT_EQ(amostra::marcadores(p.caminho("v.pdf")), QStringList({"Inicial.pdf -> 3", "Foto do muro.jpg -> 4"}));
}
