#include "pdf/imagem_pagina.h"

#include "comum/desenho_pdf.h"
#include "comum/arquivos.h"
#include "comum/erro.h"

#include <QFile>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <poppler-document.h>
#include <poppler-global.h>
#include <poppler-image.h>
#include <poppler-page-renderer.h>
#include <poppler-page.h>
#include <vector>
#include <vips/vips8>

namespace arquedoc {

namespace {
// A PDF larger than this is not something a court takes anyway.
constexpr std::int64_t MAIOR_PDF = 4LL * 1024 * 1024 * 1024;
}  // namespace

void iniciar_vips() {
    static std::once_flag uma_vez;
    std::call_once(uma_vez, [] { vips_init("arquedoc"); });
}

void calar_poppler() {
    static std::once_flag uma_vez;
    std::call_once(uma_vez, [] { poppler::set_debug_error_function([](const std::string&, void*) {}, nullptr); });
}

QByteArray ler_pdf(const QString& caminho) {
    // A damaged file comes back as the rebuilt copy that was measured.
    return verificar_desenho_pdf(ler_arquivo(caminho, MAIOR_PDF), nome_base(caminho));
}

std::unique_ptr<poppler::document> abrir_para_renderizar(const QByteArray& dados, const QString& nome) {
    calar_poppler();
    std::unique_ptr<poppler::document> doc(poppler::document::load_from_raw_data(dados.constData(), int(dados.size())));
    if (!doc) throw Erro(QStringLiteral("Não consegui ler o PDF %1: o arquivo está danificado ou não é um PDF.").arg(nome));
    if (doc->is_locked())
        throw Erro(QStringLiteral("O PDF %1 está protegido por senha. Remova a proteção antes.").arg(nome));
    if (doc->pages() <= 0) throw Erro(QStringLiteral("O PDF %1 não tem páginas.").arg(nome));
    return doc;
}

TamanhoPagina tamanho_exibido(const poppler::page* pagina) {
    TamanhoPagina t;
    if (!pagina) return t;
    const poppler::rectf r = pagina->page_rect(poppler::crop_box);
    t.largura = r.width();
    t.altura = r.height();
    const auto o = pagina->orientation();
    if (o == poppler::page::landscape || o == poppler::page::seascape) std::swap(t.largura, t.altura);
    return t;
}

ImagemPagina renderizar_jpeg(const poppler::page* pagina, double escala, int qualidade, ModoCor modo) {
    iniciar_vips();
    poppler::page_renderer r;
    r.set_render_hint(poppler::page_renderer::antialiasing, true);
    r.set_render_hint(poppler::page_renderer::text_antialiasing, true);
    r.set_paper_color(0xffffffff);
    r.set_image_format(poppler::image::format_bgr24);
    const double res = escala * 72.0;
    // The page's own rotation is applied by the renderer: the picture comes out upright.
    poppler::image img = r.render_page(pagina, res, res);
    if (!img.is_valid() || img.width() <= 0 || img.height() <= 0)
        throw Erro(QStringLiteral("Não consegui desenhar a página do PDF."));
    const int w = img.width(), h = img.height();
    const int passo = img.bytes_per_row();
    const unsigned char* base = reinterpret_cast<const unsigned char*>(img.const_data());

    bool cinza = modo == ModoCor::Cinza;
    if (!cinza) {
        // A scan of black-and-white paper renders with R = G = B; small differences
        // from antialiasing of coloured ink count as colour.
        cinza = true;
        for (int y = 0; y < h && cinza; ++y) {
            const unsigned char* p = base + std::ptrdiff_t(y) * passo;
            for (int x = 0; x < w; ++x, p += 3)
                if (std::abs(int(p[0]) - int(p[1])) > 6 || std::abs(int(p[1]) - int(p[2])) > 6) {
                    cinza = false;
                    break;
                }
        }
    }
    const int bandas = cinza ? 1 : 3;
    std::vector<unsigned char> buf(size_t(w) * size_t(h) * size_t(bandas));
    for (int y = 0; y < h; ++y) {
        const unsigned char* p = base + std::ptrdiff_t(y) * passo;
        unsigned char* d = buf.data() + size_t(y) * size_t(w) * size_t(bandas);
        if (cinza) {
            for (int x = 0; x < w; ++x, p += 3)  // BT.601 luma, integer weights summing to 1000
                *d++ = static_cast<unsigned char>((299 * p[2] + 587 * p[1] + 114 * p[0] + 500) / 1000);
        } else {
            for (int x = 0; x < w; ++x, p += 3) {
                *d++ = p[2];
                *d++ = p[1];
                *d++ = p[0];
            }
        }
    }
    img = poppler::image();  // the page bitmap goes before encoding starts: one copy at a time
    ImagemPagina out;
    out.largura = w;
    out.altura = h;
    out.cinza = cinza;
    try {
        vips::VImage v = vips::VImage::new_from_memory(buf.data(), buf.size(), w, h, bandas, VIPS_FORMAT_UCHAR);
        const double px_por_mm = res / 25.4;
        v = v.copy(vips::VImage::option()
                       ->set("interpretation", cinza ? VIPS_INTERPRETATION_B_W : VIPS_INTERPRETATION_sRGB)
                       ->set("xres", px_por_mm)
                       ->set("yres", px_por_mm));
        VipsBlob* blob = v.jpegsave_buffer(vips::VImage::option()
                                               ->set("Q", qualidade)
                                               ->set("optimize_coding", true)
                                               ->set("interlace", false)
                                               ->set("strip", true)
                                               ->set("subsample_mode", VIPS_FOREIGN_SUBSAMPLE_ON));
        size_t n = 0;
        const void* dados = vips_blob_get(blob, &n);
        out.jpeg = QByteArray(static_cast<const char*>(dados), qsizetype(n));
        vips_area_unref(VIPS_AREA(blob));
    } catch (const vips::VError& e) {
        throw Erro(QStringLiteral("Não consegui gravar a imagem da página: %1").arg(QString::fromUtf8(e.what())));
    }
    return out;
}

}  // namespace arquedoc
