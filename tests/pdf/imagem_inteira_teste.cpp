// Pages made from their one full-page JPEG without the renderer: which pages qualify,
// that the others are drawn exactly as before, and how close the picture is to the
// renderer's.
#include "amostras_protocolo.h"
#include "apoio/apoio.h"
#include "pdf/imagem_inteira.h"
#include "pdf/imagem_pagina.h"
#include "pdf/ocr.h"
#include "pdf/otimizacao.h"

#include <QFile>
#include <cmath>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include <poppler-document.h>
#include <poppler-page.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>
#include <vips/vips8>

using namespace arquedoc;

namespace {

QByteArray ler(const QString& c) {
    QFile f(c);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

struct Caso {
    // The building loop compares this string to decide what to add to the page, so a case renamed
    // here but not there silently becomes a plain scan page.
    const char* nome;
    bool inteira;  // made from its picture
};

// Grey or RGB bytes of a picture.
struct Pixels {
    std::vector<unsigned char> px;
    int w = 0, h = 0, bandas = 0;
};
// Casting to 8 bits gives one byte per sample, so px holds w × h × bandas bytes, row by row with
// the bands of each pixel side by side. psnr relies on that layout when it compares two pictures
// index by index.
Pixels pixels(vips::VImage v) {
    v = v.cast(VIPS_FORMAT_UCHAR);
    Pixels r;
    r.w = v.width();
    r.h = v.height();
    r.bandas = v.bands();
    size_t n = 0;
    void* m = v.write_to_memory(&n);
    r.px.assign(static_cast<unsigned char*>(m), static_cast<unsigned char*>(m) + n);
    // write_to_memory hands over a buffer allocated by GLib; the vector has its own copy by now,
    // so the buffer is released with g_free.
    g_free(m);
    return r;
}
// The image reads from the caller's bytes and decodes them lazily, so jpeg has to stay alive until
// the pixels have been taken out. Repeating vips_init is harmless, which lets each helper call
// this without any setup order.
vips::VImage ler_jpeg(const QByteArray& jpeg) {
    vips_init("teste");
    return vips::VImage::new_from_buffer(jpeg.constData(), size_t(jpeg.size()), "");
}

// The page's own picture brought to w × h by the fixtures' image library (its own
// filter, not ours): what an ideal drawing of the page at that size looks like.
Pixels referencia(const QByteArray& original, int w, int h) {
    // Width and height get separate factors because each target side is a rounded whole number,
    // and a single factor could miss one of them by a pixel. At equal size the resize is skipped
    // and the decoded pixels are used untouched.
    vips::VImage v = ler_jpeg(original);
    if (v.width() != w || v.height() != h)
        v = v.resize(double(w) / v.width(), vips::VImage::option()->set("vscale", double(h) / v.height()));
    return pixels(v);
}

// PSNR of a page picture against a reference of the same size and bands.
double psnr(const QByteArray& jpeg, const Pixels& ref) {
    // The EXPECT lines record a mismatch but do not stop, so the early return keeps the loop from
    // reading past the shorter buffer.
    const Pixels p = pixels(ler_jpeg(jpeg));
    EXPECT_EQ(p.w, ref.w);
    EXPECT_EQ(p.h, ref.h);
    EXPECT_EQ(p.bandas, ref.bandas);
    if (p.w != ref.w || p.h != ref.h || p.bandas != ref.bandas || p.px.size() != ref.px.size()) return 0;
    double erro = 0;
    for (size_t k = 0; k < p.px.size(); ++k) {
        const double d = double(p.px[k]) - double(ref.px[k]);
        erro += d * d;
    }
    erro /= double(p.px.size());
    // The error is the mean square over all samples. A mean of 65.025 gives 65025 / 65.025 = 1000,
    // that is 30 dB; identical pictures would divide by zero, so they count as 99.
    return erro <= 0 ? 99 : 10 * std::log10(255.0 * 255.0 / erro);
}

}  // namespace

// Builds one PDF with a page for each case, checks which pages imagem_inteira accepts, then
// redraws the file and compares each output picture with what renderizar_jpeg produces for the
// same page.
TEST(ImagemInteira, SoAPaginaQueEUmaImagemSaiDelaORestoEDesenhadoComoAntes) {
    teste::Pasta p;
    const QString e = p.caminho("paginas.pdf");
    // A 100 dpi A4 grey scan (826 × 1169), a colour photo, and pages that look like
    // them but draw more, or otherwise.
    const QByteArray scan = amostra::jpeg_digitalizado(amostra::texto_juridico(1)[0], 100, 85);
    const QByteArray foto = amostra::jpeg_ruido(826, 1169, 90, 7, 1.5);
    // The position in this list is also the page's position in the file, and the later loops share
    // the index. The colour photo has to stay at index 1, where the choice of reference picture
    // expects it.
    const std::vector<Caso> casos{
        {"digitalizada", true},     {"foto colorida", true},     {"texto sobre a imagem", false},
        {"girada", false},          {"duas imagens", false},     {"imagem com máscara", false},
        {"anotação", false},        {"deslocada meio ponto", false}, {"Decode invertido", false},
        {"CMYK", false},            {"recortada", false},
    };
    {
        // The inner block destroys the writer and the document before the file is opened again for
        // reading.
        QPDF q;
        q.emptyPDF();
        // The matrix stretches the picture over the whole MediaBox: 826 × 72 / 100 = 594.72 points
        // and 1169 × 72 / 100 = 841.68, so at 100 dpi one picture pixel falls on one page pixel.
        const std::string cm = "q 594.72 0 0 841.68 0 0 cm /Im0 Do Q";
        for (size_t i = 0; i < casos.size(); ++i) {
            const std::string nome = casos[i].nome;
            QPDFObjectHandle img = amostra::imagem_jpeg(q, nome == "foto colorida" ? foto : scan, 826, 1169,
                                          nome == "foto colorida" ? "/DeviceRGB" : "/DeviceGray");
            QPDFObjectHandle xo = QPDFObjectHandle::newDictionary();
            xo.replaceKey("/Im0", img);
            QPDFObjectHandle rec = QPDFObjectHandle::newDictionary();
            rec.replaceKey("/XObject", xo);
            QPDFObjectHandle pg = QPDFObjectHandle::parse("<< /Type /Page /MediaBox [0 0 594.72 841.68] >>");
            std::string conteudo = cm;
            if (nome == "texto sobre a imagem") {
                rec.replaceKey("/Font", QPDFObjectHandle::parse(
                                            "<< /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >>"));
                // The picture still covers the page, but the text drawn after it would be lost if
                // the page were made from the picture alone.
                conteudo += " BT /F1 24 Tf 72 400 Td (CONFIDENCIAL) Tj ET";
            } else if (nome == "girada") {
                pg.replaceKey("/Rotate", QPDFObjectHandle::newInteger(90));
            } else if (nome == "duas imagens") {
                // Handles share the object they refer to, so this entry also shows up in the
                // dictionary already placed in rec.
                xo.replaceKey("/Im1", amostra::imagem_jpeg(q, scan, 826, 1169, "/DeviceGray"));
                conteudo += " q 100 0 0 100 50 50 cm /Im1 Do Q";
            } else if (nome == "imagem com máscara") {
                // A 2 × 2 grey soft mask with one byte of 0x80 per pixel, which makes the picture
                // about half transparent everywhere.
                QPDFObjectHandle m = QPDFObjectHandle::newStream(&q, std::string(4, '\x80'));
                m.getDict().replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
                m.getDict().replaceKey("/Subtype", QPDFObjectHandle::newName("/Image"));
                m.getDict().replaceKey("/Width", QPDFObjectHandle::newInteger(2));
                m.getDict().replaceKey("/Height", QPDFObjectHandle::newInteger(2));
                m.getDict().replaceKey("/ColorSpace", QPDFObjectHandle::newName("/DeviceGray"));
                m.getDict().replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(8));
                img.getDict().replaceKey("/SMask", m);
            } else if (nome == "anotação") {
                pg.replaceKey("/Annots",
                              QPDFObjectHandle::parse("[<< /Type /Annot /Subtype /Square /Rect [100 100 300 300] "
                                                      "/C [1 0 0] /Border [0 0 4] >>]"));
            } else if (nome == "deslocada meio ponto") {
                // The fifth operand moves the picture 0.5 point to the right, leaving a thin strip
                // uncovered on the left.
                conteudo = "q 594.72 0 0 841.68 0.5 0 cm /Im0 Do Q";
            } else if (nome == "Decode invertido") {
                // [1 0] swaps black and white when the page is shown, so the JPEG decoded by
                // itself would be the negative of the page.
                img.getDict().replaceKey("/Decode", QPDFObjectHandle::parse("[1 0]"));
            } else if (nome == "CMYK") {
                // Only the declared colour space changes; the stream is still the grey scan.
                img.getDict().replaceKey("/ColorSpace", QPDFObjectHandle::newName("/DeviceCMYK"));
            } else if (nome == "recortada") {
                // Only 495 × 741 points of the page remain visible, while the picture covers the
                // full MediaBox.
                pg.replaceKey("/CropBox", QPDFObjectHandle::parse("[50 50 545 791]"));
            }
            pg.replaceKey("/Resources", rec);
            pg.replaceKey("/Contents", QPDFObjectHandle::newStream(&q, conteudo));
            // The false argument appends the page at the end, which keeps the pages in the order
            // of casos.
            QPDFPageDocumentHelper(q).addPage(QPDFPageObjectHelper(q.makeIndirectObject(pg)), false);
        }
        const QByteArray arq = QFile::encodeName(e);
        QPDFWriter w(q, arq.constData());
        w.write();
    }

    QPDF entrada;
    entrada.processFile(QFile::encodeName(e).constData());
    std::vector<QPDFPageObjectHelper> paginas = QPDFPageDocumentHelper(entrada).getAllPages();
    ASSERT_EQ(paginas.size(), casos.size());
    for (size_t i = 0; i < casos.size(); ++i)
        EXPECT_EQ(imagem_inteira(paginas[i], 0.01).has_value(), casos[i].inteira) << casos[i].nome;

    // The whole file redrawn at 72 dpi: each page's picture in the output is the
    // renderer's for the pages refused, and the decoder's for the others.
    const QString s = p.caminho("redesenho.pdf");
    // The 72 and 70 here have to match the values given to _escala_segura and renderizar_jpeg
    // below, otherwise the byte comparison of the refused pages cannot hold.
    _redesenhar(e, s, {72, 70});
    QPDF saida;
    saida.processFile(QFile::encodeName(s).constData());
    std::vector<QPDFPageObjectHelper> feitas = QPDFPageDocumentHelper(saida).getAllPages();
    ASSERT_EQ(feitas.size(), casos.size());
    const QByteArray dados = ler(e);
    auto doc = abrir_para_renderizar(dados, "paginas.pdf");
    for (size_t i = 0; i < casos.size(); ++i) {
        auto imgs = feitas[i].getImages();
        // One picture is expected even on the page that started with two, since redrawing turns
        // the whole page into a single image.
        ASSERT_EQ(imgs.size(), 1u) << casos[i].nome;
        // The output's pictures did not come from imagem_inteira, so the fields needed to extract
        // them are filled in by hand. A /Filter given as an array names a chain of filters instead
        // of a single one.
        ImagemInteira quem;
        quem.objeto = imgs.begin()->second.getObjGen();
        quem.desinflar = imgs.begin()->second.getDict().getKey("/Filter").isArray();
        // A picture that cannot be extracted becomes an empty array, which cannot equal the
        // renderer's JPEG.
        const QByteArray gravado = jpeg_da_imagem(saida, quem).value_or(QByteArray());
        std::unique_ptr<poppler::page> pg(doc->create_page(int(i)));
        const double escala = _escala_segura(pg.get(), 72);
        const QByteArray desenhado = renderizar_jpeg(pg.get(), escala, 70, ModoCor::Automatico).jpeg;
        if (!casos[i].inteira) {
            // The refused pages must match byte for byte. Comparing inside EXPECT_TRUE makes a
            // failure print the case name and not two whole JPEGs.
            EXPECT_TRUE(gravado == desenhado) << casos[i].nome;
            continue;
        }
        // Shrunk from 100 to 72 dpi: as close to the renderer's lossless drawing as
        // the renderer's own JPEG is, within half a decibel.
        const Pixels d = pixels(ler_jpeg(desenhado));
        // Both pictures are measured against the same original, scaled to the size the renderer
        // chose; psnr then also checks that the stored picture has that size.
        const Pixels ref = referencia(i == 1 ? foto : scan, d.w, d.h);
        const double rapido = psnr(gravado, ref), lento = psnr(desenhado, ref);
        std::printf("%s: PSNR %.2f dB, the renderer's %.2f dB\n", casos[i].nome, rapido, lento);
        EXPECT_GT(rapido, 30.0) << casos[i].nome;
        // The margin is relative to the renderer's score: against 35.0 dB, 34.6 passes and 34.4
        // fails. The fixed 30 dB floor above catches the case where both are poor.
        EXPECT_GT(rapido, lento - 0.5) << casos[i].nome;
    }
}

TEST(ImagemInteira, MesmoTamanhoDaImagemEDecodificadorReduzindo) {
    // At the picture's own resolution the page is its picture decoded and encoded
    // again; far below it the decoder shrinks first. Both close to the renderer's.
    teste::Pasta p;
    const QString e = p.caminho("scan.pdf");
    {
        // 826 × 1169 pixels over exactly 594.72 × 841.68 points: 100 dpi, as a scanner writes it.
        QPDF q;
        q.emptyPDF();
        QPDFObjectHandle xo = QPDFObjectHandle::newDictionary();
        xo.replaceKey("/Im0", amostra::imagem_jpeg(q, amostra::jpeg_digitalizado(amostra::texto_juridico(1)[0], 100, 85), 826, 1169,
                                     "/DeviceGray"));
        QPDFObjectHandle rec = QPDFObjectHandle::newDictionary();
        rec.replaceKey("/XObject", xo);
        QPDFObjectHandle pg = QPDFObjectHandle::parse("<< /Type /Page /MediaBox [0 0 594.72 841.68] >>");
        pg.replaceKey("/Resources", rec);
        pg.replaceKey("/Contents", QPDFObjectHandle::newStream(&q, "q 594.72 0 0 841.68 0 0 cm /Im0 Do Q"));
        QPDFPageDocumentHelper(q).addPage(QPDFPageObjectHelper(q.makeIndirectObject(pg)), false);
        const QByteArray arq = QFile::encodeName(e);
        QPDFWriter w(q, arq.constData());
        w.write();
    }
    QPDF entrada;
    entrada.processFile(QFile::encodeName(e).constData());
    std::vector<QPDFPageObjectHelper> paginas = QPDFPageDocumentHelper(entrada).getAllPages();
    const auto ii = imagem_inteira(paginas[0], 0.01);
    ASSERT_TRUE(ii);
    const auto jpeg = jpeg_da_imagem(entrada, *ii);
    ASSERT_TRUE(jpeg);
    const QByteArray dados = ler(e);
    auto doc = abrir_para_renderizar(dados, "scan.pdf");
    std::unique_ptr<poppler::page> pg(doc->create_page(0));
    // If _escala_segura keeps the asked dpi, 45 dpi gives about 372 × 526 pixels. That is less
    // than half of 826 × 1169, so the JPEG can be decoded at half size, 413 pixels wide, and still
    // be larger than the target.
    for (int dpi : {100, 45}) {
        const double escala = _escala_segura(pg.get(), dpi);
        const ImagemPagina desenhada = renderizar_jpeg(pg.get(), escala, 80, ModoCor::Automatico);
        // The target size is taken from the renderer's result, so a difference in rounding cannot
        // make the two pictures differ by a pixel.
        const auto feita =
            recodificar_jpeg(*jpeg, ii->componentes, desenhada.largura, desenhada.altura, 80, ModoCor::Automatico);
        ASSERT_TRUE(feita) << dpi;
        EXPECT_TRUE(feita->cinza);
        const Pixels ref = referencia(*jpeg, desenhada.largura, desenhada.altura);
        const double rapido = psnr(feita->jpeg, ref), lento = psnr(desenhada.jpeg, ref);
        std::printf("%d dpi: PSNR %.2f dB, the renderer's %.2f dB\n", dpi, rapido, lento);
        EXPECT_GT(rapido, lento - 0.5) << dpi;
    }
    // Larger than the picture, or a damaged picture: left to the renderer.
    EXPECT_FALSE(recodificar_jpeg(*jpeg, 1, 2000, 3000, 80, ModoCor::Automatico));
    EXPECT_FALSE(recodificar_jpeg(jpeg->left(jpeg->size() / 2), 1, 400, 500, 80, ModoCor::Automatico));
    // The scan has one component; claiming three must be refused, not converted.
    EXPECT_FALSE(recodificar_jpeg(*jpeg, 3, 400, 500, 80, ModoCor::Automatico));
    // The last two arguments are the size the JPEG is expected to have. One row too many, 1170 for
    // 1169, is refused, while the next call differs only in that number and succeeds.
    EXPECT_FALSE(recodificar_jpeg(*jpeg, 1, 400, 500, 80, ModoCor::Automatico, {}, 826, 1170));
    EXPECT_TRUE(recodificar_jpeg(*jpeg, 1, 400, 500, 80, ModoCor::Automatico, {}, 826, 1169));
}

