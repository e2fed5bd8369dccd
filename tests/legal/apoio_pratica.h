#pragma once
// PDFs for the practice tools' tests: text pages drawn with libharu (poppler reads
// them back), and a page that is only a noisy photo (no text, and heavy).
#include "apoio/apoio.h"
#include "comum/relatorio.h"

#include <QByteArray>
#include <QStringList>
#include <vips/vips8>

namespace pratica {

// One A4 page per entry of `paginas`; each page's lines drawn 6 mm apart.
inline QString pdf_de_texto(const teste::Pasta& pasta, const QString& nome, const QList<QStringList>& paginas) {
    arquedoc::Relatorio r;
    for (const QStringList& linhas : paginas) {
        r.nova_pagina();
        double y = 277;
        for (const QString& l : linhas) {
            r.texto(20, y, l, arquedoc::Fonte::Normal, 10);
            y -= 6;
        }
    }
    const QString c = pasta.caminho(nome);
    r.salvar(c);
    return c;
}

inline QString pdf_de_texto(const teste::Pasta& pasta, const QString& nome, const QStringList& linhas) {
    return pdf_de_texto(pasta, nome, QList<QStringList>{linhas});
}

// A JPEG of noise: it does not compress, so its size follows its pixels.
inline QByteArray jpeg_de_ruido(int largura, int altura) {
    vips_init("teste");
    std::vector<vips::VImage> bandas;
    for (int b = 0; b < 3; ++b)
        bandas.push_back(vips::VImage::gaussnoise(
            largura, altura, vips::VImage::option()->set("mean", 128.0)->set("sigma", 60.0)->set("seed", b + 7)));
    vips::VImage v = vips::VImage::bandjoin(bandas).cast(VIPS_FORMAT_UCHAR).copy(
        vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
    VipsBlob* blob = v.jpegsave_buffer(vips::VImage::option()->set("Q", 95)->set("strip", true));
    size_t n = 0;
    const void* d = vips_blob_get(blob, &n);
    QByteArray r(static_cast<const char*>(d), qsizetype(n));
    vips_area_unref(VIPS_AREA(blob));
    return r;
}

// A page that is a photo, with text lines drawn over it when given.
inline QString pdf_com_foto(const teste::Pasta& pasta, const QString& nome, const QByteArray& jpeg,
                            const QStringList& linhas = {}) {
    arquedoc::Relatorio r;
    r.nova_pagina();
    r.imagem_jpeg(jpeg, 10, 60, 190, 190);
    double y = 50;
    for (const QString& l : linhas) {
        r.texto(20, y, l, arquedoc::Fonte::Normal, 9);
        y -= 5;
    }
    const QString c = pasta.caminho(nome);
    r.salvar(c);
    return c;
}

}  // namespace pratica
