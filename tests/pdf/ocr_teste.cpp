/*
 * Builds small PDFs, sends them through the OCR calls, and reads the results back with qpdf,
 * poppler and command-line tools such as pdfinfo and pdfimages. Each test makes its own folder and
 * samples, so none depends on the order in which they run. Tests that expect recognised words stop
 * at once if Tesseract is absent, while the failure tests put a shell script in its place or hide
 * the engine. The state they share with the process is its environment, which some tests change
 * through objects that live for one scope.
 */
#include "amostras_protocolo.h"
#include "apoio/apoio.h"
#include "comum/erro.h"
#include "pdf/imagem_pagina.h"
#include "pdf/ocr.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <cstdlib>
#include <functional>
#include <qpdf/Pl_Buffer.hh>
#include <qpdf/Pl_Flate.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>
#include <poppler-document.h>
#include <poppler-page.h>
#include <gtest/gtest.h>

using namespace arquedoc;

namespace {

using amostra::Ambiente;

// Runs f with a callback that records each progress message in order. The callback refers to the
// local list m, so f must make its calls before it returns and may not keep the callback.
QStringList coletar(std::function<void(const Progresso&)> f) {
    QStringList m;
    f([&](const QString& s) { m << s; });
    return m;
}

// The words of a page rendered invisible: text render mode 3 in the content.
bool tem_texto_invisivel(const QString& pdf) {
    // qpdf writes the file to standard output with its streams unpacked, so the page operators can
    // be searched as plain text. Requiring a space or a newline before the 3 keeps an operand such
    // as 13 from matching.
    const QByteArray qdf = teste::rodar("qpdf", {"--qdf", "--object-streams=disable", pdf, "-"});
    return qdf.contains(" 3 Tr") || qdf.contains("\n3 Tr");
}

}  // namespace

// The late file holds five pages of one letter each, far below 200 characters, and its sixth page
// has text enough but must not count. Broken and missing files have to read as having no text
// instead of raising an error.
TEST(TextoDoPdf, TesteDos200CaracteresNasCincoPrimeirasPaginas) {
    teste::Pasta p;
    const QString muito = p.caminho("muito.pdf"), tarde = p.caminho("tarde.pdf"), lixo = p.caminho("lixo.pdf");
    amostra::pdf_de_texto(muito, amostra::texto_juridico(1));
    // Five nearly empty pages, then the text: only the first five count.
    QStringList paginas{"a", "b", "c", "d", "e"};
    paginas << amostra::texto_juridico(1);
    amostra::pdf_de_texto(tarde, paginas);
    p.escrever("lixo.pdf", "isto nao e um pdf");
    EXPECT_TRUE(tem_texto(muito));
    EXPECT_TRUE(texto_do_pdf(muito).contains("citacao"));
    EXPECT_FALSE(tem_texto(tarde));
    EXPECT_EQ(texto_do_pdf(lixo), QString());
    EXPECT_FALSE(tem_texto(lixo));
    EXPECT_FALSE(tem_texto(p.caminho("nao-existe.pdf")));
}

TEST(AplicarOcr, DigitalizadoFicaPesquisavelNoMesmoTamanho) {
    ASSERT_TRUE(tesseract_disponivel());
    teste::Pasta p;
    const QString scan = p.caminho("scan.pdf"), saida = p.caminho("scan - pesquisavel.pdf");
    amostra::digitalizado(scan, amostra::texto_juridico(1));
    // This premise gives the later checks their meaning: the scan has no usable text of its own,
    // so the words found in the output must come from OCR.
    ASSERT_FALSE(tem_texto(scan));
    ResultadoOcr r;
    const QStringList msgs = coletar([&](const Progresso& pr) { r = aplicar_ocr(scan, saida, "por", 200, 75, pr); });
    EXPECT_EQ(msgs, QStringList{"OCR na página 1 de 1..."});
    EXPECT_EQ(r.saida, saida);
    EXPECT_EQ(r.paginas, 1);
    EXPECT_TRUE(r.paginas_em_ingles.isEmpty());
    const QString texto = teste::texto_pdf(saida);
    for (const char* palavra : {"citacao", "deferimento", "testemunhal"}) EXPECT_TRUE(texto.contains(palavra)) << palavra;
    EXPECT_TRUE(tem_texto_invisivel(saida));
    const auto antes = amostra::tamanhos_paginas(scan), depois = amostra::tamanhos_paginas(saida);
    ASSERT_EQ(depois.size(), 1u);
    EXPECT_NEAR(depois[0].first, antes[0].first, 0.05);
    EXPECT_NEAR(depois[0].second, antes[0].second, 0.05);
    // A grey page goes to the engine, and into the output, as a grey JPEG.
    const QString imagens = QString::fromUtf8(teste::rodar("pdfimages", {"-list", saida}));
    EXPECT_TRUE(imagens.contains("gray")) << imagens.toStdString();
    EXPECT_TRUE(imagens.contains("jpeg")) << imagens.toStdString();
}

TEST(AplicarOcr, PaginaGiradaSaiEmPeNaOrdemDasPaginas) {
    ASSERT_TRUE(tesseract_disponivel());
    teste::Pasta p;
    const QString texto = p.caminho("t.pdf"), girado = p.caminho("girado.pdf"), saida = p.caminho("saida.pdf");
    amostra::pdf_de_texto(texto, amostra::texto_juridico(2), 14);
    // Only page 2 is turned, by 90 degrees. The upright first page therefore shows that sizes and
    // texts stay in page order, while the second must come out 842 by 595.
    amostra::girar_pagina(texto, girado, 2, 90);
    const QStringList msgs = coletar([&](const Progresso& pr) { aplicar_ocr(girado, saida, "por", 200, 75, pr); });
    EXPECT_EQ(msgs, (QStringList{"OCR na página 1 de 2...", "OCR na página 2 de 2..."}));
    const auto t = amostra::tamanhos_paginas(saida);
    ASSERT_EQ(t.size(), 2u);
    EXPECT_NEAR(t[0].first, 595, 0.5);
    EXPECT_NEAR(t[0].second, 842, 0.5);
    EXPECT_NEAR(t[1].first, 842, 0.5);  // landscape as displayed
    EXPECT_NEAR(t[1].second, 595, 0.5);
    const QString info = QString::fromUtf8(teste::rodar("pdfinfo", {"-f", "1", "-l", "2", saida}));
    // The turn must end up in the picture itself and not in a page attribute. pdfinfo prints a
    // line with "rot:" for each page, and the pattern matches 90, 180 or 270 but not 0.
    EXPECT_FALSE(info.contains(QRegularExpression("rot:\\s+[1-9]"))) << info.toStdString();
    // The text is cut into pages at form feeds. A feed after the last page adds an empty piece,
    // hence a minimum of two pieces and not an exact count.
    const QStringList paginas = teste::texto_pdf(saida).split('\f');
    ASSERT_GE(paginas.size(), 2);
    EXPECT_TRUE(paginas[0].contains("Pagina 1"));
    // Read upright: the words of the rotated page come out as words.
    EXPECT_TRUE(paginas[1].contains("Pagina 2"));
    EXPECT_TRUE(paginas[1].contains("deferimento"));
}

TEST(AplicarOcr, SemDadosDoIdiomaUsaInglesEDiz) {
    ASSERT_TRUE(tesseract_disponivel());
    teste::Pasta p;
    // The engine names its data folder: 'List of available languages in "<folder>" (n):'.
    QByteArray lista = teste::rodar("tesseract", {"--list-langs"});
    const auto m = QRegularExpression("\"([^\"]+)\"").match(QString::fromUtf8(lista));
    ASSERT_TRUE(m.hasMatch()) << lista.toStdString();
    const QString dados = m.captured(1);
    ASSERT_TRUE(QFileInfo::exists(dados + "/eng.traineddata"));
    QDir().mkpath(p.caminho("tessdata"));
    // Everything but the Portuguese data: the PDF renderer needs its config and font.
    for (const char* item : {"eng.traineddata", "configs", "pdf.ttf"})
        QFile::link(QDir(dados).filePath(item), p.caminho("tessdata/") + item);
    // Points the engine at the folder of links just made, where it finds English but no
    // Portuguese. The call below still asks for "por", so page 1 must be read in English and its
    // number, counted from 1, reported.
    Ambiente a("TESSDATA_PREFIX", QFile::encodeName(p.caminho("tessdata")));
    const QString scan = p.caminho("scan.pdf"), saida = p.caminho("saida.pdf");
    amostra::digitalizado(scan, amostra::texto_juridico(1));
    const ResultadoOcr r = aplicar_ocr(scan, saida, "por", 200);
    EXPECT_EQ(r.paginas_em_ingles, QList<int>{1});
    EXPECT_TRUE(teste::texto_pdf(saida).contains("deferimento"));
}

TEST(AplicarOcr, FalhasDoMotorEEntradasRuins) {
    teste::Pasta p;
    const QString scan = p.caminho("scan.pdf");
    amostra::digitalizado(scan, {"Texto curto"}, 100);
    {
        // No engine anywhere.
        QDir().mkpath(p.caminho("vazio"));
        Ambiente a("PATH", QFile::encodeName(p.caminho("vazio")));
        Ambiente b("PROGRAMFILES", "");
        Ambiente c("LOCALAPPDATA", "");
        EXPECT_FALSE(tesseract_disponivel());
        // The error text matters here, so the exception is caught and compared instead of using
        // EXPECT_THROW. ADD_FAILURE is reached only when the call returns without throwing.
        try {
            aplicar_ocr(scan, p.caminho("x.pdf"));
            ADD_FAILURE();
        } catch (const Erro& e) {
            EXPECT_EQ(e.mensagem(), QString("Tesseract não encontrado. Instale o programa para usar o OCR."));
        }
    }
    {
        // An engine that fails in every language: the error names the page.
        const QString bin = amostra::programa_falso(p.caminho("bin"), "tesseract", "#!/bin/sh\necho 'Error: sem memoria' >&2\nexit 1\n");
        // The script's folder comes first in PATH, so it is found before an installed engine,
        // while /usr/bin and /bin keep the ordinary tools in reach. What the script prints on
        // standard error has to appear in the message.
        Ambiente a("PATH", QFile::encodeName(bin) + ":/usr/bin:/bin");
        try {
            aplicar_ocr(scan, p.caminho("y.pdf"));
            ADD_FAILURE();
        } catch (const Erro& e) {
            EXPECT_TRUE(e.mensagem().startsWith("O OCR falhou na página 1: ")) << e.what();
            EXPECT_TRUE(e.mensagem().contains("sem memoria")) << e.what();
        }
        EXPECT_FALSE(QFileInfo::exists(p.caminho("y.pdf")));
    }
    // Without an engine, aplicar_ocr throws Erro for that reason alone, as the first block shows,
    // and the checks below would pass without testing their inputs.
    if (tesseract_disponivel()) {
        p.escrever("lixo.pdf", "%PDF-1.4 lixo");
        EXPECT_THROW(aplicar_ocr(p.caminho("lixo.pdf"), p.caminho("z.pdf")), Erro);
        // The output may not be the input.
        EXPECT_THROW(aplicar_ocr(scan, scan), Erro);
        EXPECT_GT(QFileInfo(scan).size(), 0);
    }
}

// Four PDFs lead to three outcomes: two scans are processed, the one with text is skipped and the
// broken one is listed as a failure without stopping the batch, so 2 + 1 + 1 makes the total of 4.
// The two scans share a file name on purpose and carry different words, so that a result
// overwritten by the other would show.
TEST(OcrEmLote, MesmoNomeEmSubpastasPuladosEFalhas) {
    ASSERT_TRUE(tesseract_disponivel());
    teste::Pasta p;
    QDir().mkpath(p.caminho("origem/a"));
    QDir().mkpath(p.caminho("origem/b"));
    // Enough text that the results pass the 200-character test on a second run.
    amostra::digitalizado(p.caminho("origem/a/contrato.pdf"), {"Contrato da pasta A\n" + amostra::texto_juridico(1)[0]}, 100, 16);
    amostra::digitalizado(p.caminho("origem/b/contrato.pdf"), {"Contrato da pasta B\n" + amostra::texto_juridico(1)[0]}, 100, 16);
    amostra::pdf_de_texto(p.caminho("origem/peticao.pdf"), amostra::texto_juridico(1));
    p.escrever("origem/lixo.pdf", "nada");
    const QString saida = p.caminho("origem/OCR");
    ResultadoLoteOcr r;
    const QStringList msgs =
        coletar([&](const Progresso& pr) { r = ocr_em_lote(p.caminho("origem"), saida, "por", 200, true, pr); });
    EXPECT_EQ(r.total, 4);
    ASSERT_EQ(r.processados.size(), 2);
    EXPECT_NE(r.processados[0], r.processados[1]);
    EXPECT_TRUE(teste::texto_pdf(r.processados[0]).contains("pasta A"));
    EXPECT_TRUE(teste::texto_pdf(r.processados[1]).contains("pasta B"));
    EXPECT_EQ(QFileInfo(r.processados[0]).fileName(), QString("contrato - pesquisavel.pdf"));
    // Both scans would get the same output name, so the second one processed takes the suffix (2).
    // This also fixes the order: folder a comes before folder b.
    EXPECT_EQ(QFileInfo(r.processados[1]).fileName(), QString("contrato - pesquisavel (2).pdf"));
    EXPECT_EQ(r.pulados, QStringList{"peticao.pdf"});
    ASSERT_EQ(r.falhas.size(), 1);
    EXPECT_TRUE(r.falhas[0].startsWith("lixo.pdf: "));
    EXPECT_TRUE(msgs.contains("[1/4] contrato.pdf"));
    EXPECT_TRUE(msgs.contains("[1/4] contrato.pdf — OCR na página 1 de 1..."));

    // The results of the first run are found again and skipped as searchable.
    const ResultadoLoteOcr de_novo = ocr_em_lote(saida, p.caminho("outra"), "por", 200, true);
    EXPECT_TRUE(de_novo.processados.isEmpty());
    EXPECT_EQ(de_novo.pulados.size(), 2);

    QDir().mkpath(p.caminho("vazia"));
    try {
        ocr_em_lote(p.caminho("vazia"), p.caminho("vazia/OCR"));
        ADD_FAILURE();
    } catch (const Erro& e) {
        EXPECT_EQ(e.mensagem(), QString("Nenhum PDF encontrado nesta pasta."));
    }
}

namespace {

// The JPEG bytes of the first image of page 1, under any deflate layer.
QByteArray jpeg_da_primeira_pagina(const QString& pdf) {
    QPDF q;
    q.processFile(QFile::encodeName(pdf).constData());
    auto imagens = QPDFPageDocumentHelper(q).getAllPages().at(0).getImages();
    if (imagens.empty()) return {};
    QPDFObjectHandle img = imagens.begin()->second;
    // Raw data leaves the stream's filters undone. Decoding it would give pixels, which could not
    // show whether the original JPEG bytes were kept.
    std::shared_ptr<Buffer> cru = img.getRawStreamData();
    // A single filter name means the raw bytes are already the JPEG. An array is taken as deflate
    // around the JPEG, so one inflate step uncovers it. finish() has to run before getBuffer(),
    // and the QByteArray copies the bytes before b frees them.
    if (img.getDict().getKey("/Filter").isArray()) {
        Pl_Buffer saida("s");
        Pl_Flate f("f", &saida, Pl_Flate::a_inflate);
        f.write(cru->getBuffer(), cru->getSize());
        f.finish();
        std::unique_ptr<Buffer> b(saida.getBuffer());
        return QByteArray(reinterpret_cast<const char*>(b->getBuffer()), qsizetype(b->getSize()));
    }
    return QByteArray(reinterpret_cast<const char*>(cru->getBuffer()), qsizetype(cru->getSize()));
}

}  // namespace

// The page is one JPEG made at 200 dpi. Asked for 200 dpi, the output must hold the very same
// bytes; asked for 300, the page has to be drawn again, so the bytes differ. The widths follow
// from the page: 595 * 200 / 72 = 1652.8, which rounds to 1653.
TEST(AplicarOcr, PaginaQueJaEUmJpegNaResolucaoPedidaVaiSemPerda) {
    ASSERT_TRUE(tesseract_disponivel());
    teste::Pasta p;
    const QByteArray jpeg = amostra::jpeg_digitalizado(amostra::texto_juridico(1)[0], 200, 85);
    const QString e = p.caminho("scan.pdf");
    amostra::pdf_de_imagens(e, {jpeg}, {{0}}, false);
    struct Caso {
        int dpi;
        bool mesmos_bytes;
        int largura;
    } casos[] = {{200, true, 1653}, {300, false, 2479}};  // 595 pt at 300 dpi
    for (const Caso& c : casos) {
        const QString s = p.caminho(QString("saida %1.pdf").arg(c.dpi));
        aplicar_ocr(e, s, "por", c.dpi);
        EXPECT_TRUE(teste::texto_pdf(s).contains("deferimento")) << c.dpi;
        const QByteArray saida = jpeg_da_primeira_pagina(s);
        EXPECT_EQ(saida == jpeg, c.mesmos_bytes) << c.dpi;
        const QString lista = QString::fromUtf8(teste::rodar("pdfimages", {"-list", s}));
        EXPECT_TRUE(lista.contains(QRegularExpression(QString("image\\s+%1\\s").arg(c.largura)))) << lista.toStdString();
    }
}

// At 200 dpi a side of 3000 pt would take 3000 * 200 / 72 = 8333 pixels, about 69 million for the
// page. The scale must therefore come out below 200 / 72, yet use nearly all of the limit, with a
// little slack for rounding to whole pixels.
TEST(EscalaSegura, PaginaEnormeRenderizaDentroDoLimite) {
    teste::Pasta p;
    const QString c = p.caminho("enorme.pdf");
    {
        QPDF q;
        q.emptyPDF();
        QPDFObjectHandle pg = QPDFObjectHandle::parse("<< /Type /Page /MediaBox [0 0 3000 3000] >>");
        pg.replaceKey("/Contents", QPDFObjectHandle::newStream(&q, "0 0 0 rg 100 100 500 500 re f\n"));
        QPDFPageDocumentHelper(q).addPage(QPDFPageObjectHelper(q.makeIndirectObject(pg)), false);
        const QByteArray nome = QFile::encodeName(c);
        QPDFWriter w(q, nome.constData());
        w.write();
    }
    const QByteArray dados = ler_pdf(c);
    auto doc = abrir_para_renderizar(dados, "enorme.pdf");
    // create_page hands ownership to the caller. Declared after doc, the page is destroyed before
    // the document it belongs to.
    std::unique_ptr<poppler::page> pagina(doc->create_page(0));
    const double escala = _escala_segura(pagina.get(), 200);
    EXPECT_LT(escala, 200.0 / 72.0);
    const ImagemPagina img = renderizar_jpeg(pagina.get(), escala, 50, ModoCor::Automatico);
    const double pixels = double(img.largura) * img.altura;
    EXPECT_LE(pixels, MAX_PIXELS_PAGINA * 1.001);
    EXPECT_GE(pixels, MAX_PIXELS_PAGINA * 0.99);
    EXPECT_TRUE(img.cinza);  // black on white: one channel
}

namespace {

// Page 1 rendered in grey at 10 dpi (PGM pixels), to compare what two PDFs show.
QByteArray pixels_pagina(const QString& pdf, const QString& raiz) {
    teste::rodar("pdftoppm", {"-r", "10", "-gray", "-singlefile", pdf, raiz});
    QFile f(raiz + ".pgm");
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QByteArray d = f.readAll();
    // Header "P5\n<w> <h>\n255\n".
    int quebras = 0, k = 0;
    // Skips the three header lines: for "P5\n83 117\n255\n", k stops at 14. Pixels of value 10
    // look like newlines too, so the count has to end at the third. A file with fewer newlines
    // gives an empty result.
    while (k < d.size() && quebras < 3)
        if (d[k++] == '\n') ++quebras;
    return d.mid(k);
}

// Mean difference per pixel, from 0 to 255. Sizes that differ and empty input return 255, the
// largest difference, so a failed rendering cannot pass as a match. The bytes go through unsigned
// char because a plain char may be signed, which would turn 200 into -56.
double diferenca_media(const QByteArray& a, const QByteArray& b) {
    if (a.size() != b.size() || a.isEmpty()) return 255;
    double soma = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        soma += std::abs(int(static_cast<unsigned char>(a[i])) - int(static_cast<unsigned char>(b[i])));
    return soma / double(a.size());
}

}  // namespace

TEST(AplicarOcr, GiroHerdadoDaArvoreDePaginasSaiComoEraExibido) {
    ASSERT_TRUE(tesseract_disponivel());
    teste::Pasta p;
    // One full-page JPEG at the resolution asked for, turned upside down by the page
    // tree's root rather than by the page: the output must show what the input showed,
    // not the picture as it is stored.
    const QString reto = p.caminho("reto.pdf"), girado = p.caminho("girado.pdf"), saida = p.caminho("saida.pdf");
    amostra::pdf_de_imagens(reto, {amostra::jpeg_digitalizado(amostra::texto_juridico(1)[0], 200, 85)}, {{0}}, false);
    {
        QPDF q;
        q.processFile(QFile::encodeName(reto).constData());
        q.getRoot().getKey("/Pages").replaceKey("/Rotate", QPDFObjectHandle::newInteger(180));
        const QByteArray nome = QFile::encodeName(girado);
        QPDFWriter w(q, nome.constData());
        w.write();
    }
    aplicar_ocr(girado, saida, "por", 200);
    const QString info = QString::fromUtf8(teste::rodar("pdfinfo", {saida}));
    EXPECT_FALSE(info.contains(QRegularExpression("rot:\\s+[1-9]"))) << info.toStdString();
    // The displayed view is the turned input, the stored one the upright file, and the output must
    // match the first. The assertion that these two differ comes first, since a match would prove
    // little if they looked alike.
    const QByteArray exibido = pixels_pagina(girado, p.caminho("g")), armazenado = pixels_pagina(reto, p.caminho("r")),
                     obtido = pixels_pagina(saida, p.caminho("s"));
    ASSERT_GT(diferenca_media(exibido, armazenado), 5.0);  // the two views do differ
    EXPECT_LT(diferenca_media(obtido, exibido), 2.0);
}

TEST(RodarTesseract, MotorTravadoParaNoLimiteDeTempo) {
    teste::Pasta p;
    // An engine that never finishes: stopped at the limit, reported as such, and no
    // half-written page left behind.
    const QString bin = amostra::programa_falso(p.caminho("bin"), "tesseract",
                                                "#!/bin/sh\necho parcial > \"$2.pdf\"\nexec sleep 60\n");
    p.escrever("p.jpg", "x");
    const ExecucaoTesseract r =
        _rodar_tesseract(bin + "/tesseract", p.caminho("p.jpg"), p.caminho("p"), "por", 3, 1000);
    EXPECT_TRUE(r.estourou);
    EXPECT_EQ(r.erro, QString("o Tesseract não terminou a página 3 em 1 segundos"));
    EXPECT_FALSE(QFileInfo::exists(p.caminho("p.pdf")));
}
