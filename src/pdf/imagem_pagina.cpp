#include "pdf/imagem_pagina.h"

#include "comum/desenho_pdf.h"
#include "comum/arquivos.h"
#include "comum/documentos.h"
#include "comum/erro.h"

#include <QFile>
#include <QFileInfo>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <zlib.h>
#include <string>
#include <cstdint>
#include <mutex>
#include <poppler-document.h>
#include <poppler-global.h>
#include <poppler-image.h>
#include <poppler-page-renderer.h>
#include <poppler-page.h>
#include <vector>
#include <algorithm>
#include <csetjmp>
#include <cstdlib>
#include <jpeglib.h>

namespace arquedoc {

namespace {
// A PDF larger than this is not something a court takes anyway.
constexpr std::int64_t MAIOR_PDF = 4LL * 1024 * 1024 * 1024;

// Baseline JPEG with optimised Huffman tables, 4:2:0 chroma, no JFIF or other marker:
// the bytes the image library wrote with these settings before, kept so that the
// same input still gives the same reduced file.
QByteArray codificar_jpeg(const unsigned char* pixels, int w, int h, std::ptrdiff_t passo, int bandas, int qualidade) {
    struct Falha {
        jpeg_error_mgr pub;
        std::jmp_buf volta;
        char texto[JMSG_LENGTH_MAX];
    } falha;
    jpeg_compress_struct c;
    c.err = jpeg_std_error(&falha.pub);
    falha.pub.error_exit = [](j_common_ptr ci) {
        auto* f = reinterpret_cast<Falha*>(ci->err);
        (*ci->err->format_message)(ci, f->texto);
        std::longjmp(f->volta, 1);
    };
    unsigned char* saida = nullptr;
    unsigned long tamanho = 0;
    // Nothing with a destructor lives between here and the jumps back.
    if (setjmp(falha.volta)) {
        jpeg_destroy_compress(&c);
        std::free(saida);
        throw Erro(QStringLiteral("Não consegui gravar a imagem da página: %1").arg(QString::fromLocal8Bit(falha.texto)));
    }
    jpeg_create_compress(&c);
    jpeg_mem_dest(&c, &saida, &tamanho);
    c.image_width = JDIMENSION(w);
    c.image_height = JDIMENSION(h);
    c.input_components = bandas;
    c.in_color_space = bandas == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, qualidade, TRUE);
    c.optimize_coding = TRUE;
    c.write_JFIF_header = FALSE;
    jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < c.image_height) {
        JSAMPROW linha = const_cast<JSAMPROW>(pixels + std::ptrdiff_t(c.next_scanline) * passo);
        jpeg_write_scanlines(&c, &linha, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    QByteArray r(reinterpret_cast<const char*>(saida), qsizetype(tamanho));
    std::free(saida);
    return r;
}

// The picture shrunk by `fator` (< 1), each output pixel the mean of the source
// pixels it covers.
std::vector<unsigned char> reduzir(const unsigned char* pixels, int w, int h, std::ptrdiff_t passo, int bandas,
                                   double fator, int& w2, int& h2) {
    w2 = std::max(1, int(std::lround(w * fator)));
    h2 = std::max(1, int(std::lround(h * fator)));
    std::vector<int> x0(size_t(w2) + 1), y0(size_t(h2) + 1);
    for (int x = 0; x <= w2; ++x) x0[size_t(x)] = std::min(w, int(std::lround(double(x) * w / w2)));
    for (int y = 0; y <= h2; ++y) y0[size_t(y)] = std::min(h, int(std::lround(double(y) * h / h2)));
    std::vector<unsigned char> r(size_t(w2) * size_t(h2) * size_t(bandas));
    std::vector<std::uint32_t> soma(size_t(w2) * size_t(bandas));
    for (int y = 0; y < h2; ++y) {
        std::fill(soma.begin(), soma.end(), 0u);
        const int ya = y0[size_t(y)], yb = std::max(ya + 1, y0[size_t(y) + 1]);
        for (int sy = ya; sy < std::min(yb, h); ++sy) {
            const unsigned char* linha = pixels + std::ptrdiff_t(sy) * passo;
            for (int x = 0; x < w2; ++x) {
                const int xa = x0[size_t(x)], xb = std::max(xa + 1, x0[size_t(x) + 1]);
                for (int sx = xa; sx < std::min(xb, w); ++sx)
                    for (int b = 0; b < bandas; ++b) soma[size_t(x) * size_t(bandas) + size_t(b)] += linha[sx * bandas + b];
            }
        }
        for (int x = 0; x < w2; ++x) {
            const int xa = x0[size_t(x)], xb = std::max(xa + 1, x0[size_t(x) + 1]);
            const std::uint32_t n = std::uint32_t((std::min(xb, w) - xa) * (std::min(yb, h) - ya));
            for (int b = 0; b < bandas; ++b)
                r[(size_t(y) * size_t(w2) + size_t(x)) * size_t(bandas) + size_t(b)] =
                    static_cast<unsigned char>((soma[size_t(x) * size_t(bandas) + size_t(b)] + n / 2) / std::max(n, 1u));
        }
    }
    return r;
}
}  // namespace

QByteArray ler_pdf(const QString& caminho) {
    const QByteArray dados = ler_arquivo(caminho, MAIOR_PDF);
    // A locked, damaged or empty file is told in the words every tool uses, before the
    // drawing is measured; a damaged file comes back as the rebuilt copy that was.
    conferir_pdf_em_memoria(dados, nome_base(caminho));
    return verificar_desenho_pdf(dados, nome_base(caminho));
}

std::unique_ptr<poppler::document> abrir_para_renderizar(const QByteArray& dados, const QString& nome) {
    return abrir_pdf_em_memoria(dados, nome);
}

std::unique_ptr<poppler::document> abrir_arquivo_para_renderizar(const QString& caminho) {
    const QString nome = nome_base(caminho);
    const QFileInfo info(caminho);
    if (!info.isFile()) throw Erro(QStringLiteral("Arquivo não encontrado: %1").arg(caminho));
    if (info.size() > MAIOR_PDF)
        throw Erro(QStringLiteral("O arquivo %1 é grande demais (%2 MB).").arg(nome).arg(info.size() / 1048576));
    return abrir_pdf(caminho);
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

QByteArray codificar_jpeg_pixels(const unsigned char* pixels, int largura, int altura, std::ptrdiff_t passo, int bandas,
                                 int qualidade) {
    return codificar_jpeg(pixels, largura, altura, passo, bandas, qualidade);
}

PixelsRgb renderizar_rgb(const poppler::page* pagina, double escala) {
    poppler::page_renderer r;
    r.set_render_hint(poppler::page_renderer::antialiasing, true);
    r.set_render_hint(poppler::page_renderer::text_antialiasing, true);
    r.set_paper_color(0xffffffff);
    r.set_image_format(poppler::image::format_bgr24);
    const double res = escala * 72.0;
    poppler::image img = r.render_page(pagina, res, res);
    if (!img.is_valid() || img.width() <= 0 || img.height() <= 0)
        throw Erro(QStringLiteral("Não consegui desenhar a página do PDF."));
    PixelsRgb px;
    px.largura = img.width(), px.altura = img.height();
    px.rgb.resize(std::size_t(px.largura) * std::size_t(px.altura) * 3);
    const unsigned char* base = reinterpret_cast<const unsigned char*>(img.const_data());
    for (int y = 0; y < px.altura; ++y) {
        const unsigned char* p = base + std::ptrdiff_t(y) * img.bytes_per_row();
        unsigned char* d = px.linha(y);
        for (int x = 0; x < px.largura; ++x, p += 3) {
            *d++ = p[2];
            *d++ = p[1];
            *d++ = p[0];
        }
    }
    return px;
}

ImagemPagina renderizar_jpeg(const poppler::page* pagina, double escala, int qualidade, ModoCor modo,
                             bool desenho_cinza, const std::vector<Reducao>& menores) {
    poppler::page_renderer r;
    r.set_render_hint(poppler::page_renderer::antialiasing, true);
    r.set_render_hint(poppler::page_renderer::text_antialiasing, true);
    r.set_paper_color(0xffffffff);
    r.set_image_format(desenho_cinza ? poppler::image::format_gray8 : poppler::image::format_bgr24);
    const double res = escala * 72.0;
    // The page's own rotation is applied by the renderer: the picture comes out upright.
    poppler::image img = r.render_page(pagina, res, res);
    if (!img.is_valid() || img.width() <= 0 || img.height() <= 0)
        throw Erro(QStringLiteral("Não consegui desenhar a página do PDF."));
    const int w = img.width(), h = img.height();
    const int passo = img.bytes_per_row();
    const unsigned char* base = reinterpret_cast<const unsigned char*>(img.const_data());

    bool cinza = desenho_cinza || modo == ModoCor::Cinza;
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
    // A grey drawing is encoded from the renderer's own bitmap; a colour one is
    // repacked (RGB order, or luma) and the bitmap let go before encoding.
    std::vector<unsigned char> buf;
    if (!desenho_cinza) {
        buf.resize(size_t(w) * size_t(h) * size_t(bandas));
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
        img = poppler::image();
    }
    ImagemPagina out;
    out.largura = w;
    out.altura = h;
    out.cinza = cinza;
    const unsigned char* pixels = desenho_cinza ? base : buf.data();
    const std::ptrdiff_t linha = desenho_cinza ? std::ptrdiff_t(passo) : std::ptrdiff_t(w) * bandas;
    out.jpeg = codificar_jpeg(pixels, w, h, linha, bandas, qualidade);
    for (const Reducao& m : menores) {
        int w2 = 0, h2 = 0;
        const std::vector<unsigned char> menor = reduzir(pixels, w, h, linha, bandas, m.fator, w2, h2);
        out.tamanhos_menores.push_back(
            codificar_jpeg(menor.data(), w2, h2, std::ptrdiff_t(w2) * bandas, bandas, m.qualidade).size());
    }
    return out;
}

void comprimir_jpeg(ImagemPagina& imagem) {
    imagem.desinflavel.clear();
    const uLong n = uLong(imagem.jpeg.size());
    if (n == 0) return;
    uLongf tamanho = compressBound(n);
    QByteArray r(qsizetype(tamanho), Qt::Uninitialized);
    if (compress2(reinterpret_cast<Bytef*>(r.data()), &tamanho, reinterpret_cast<const Bytef*>(imagem.jpeg.constData()),
                  n, 9) != Z_OK)
        return;
    if (tamanho + 256 >= n) return;
    r.resize(qsizetype(tamanho));
    imagem.desinflavel = std::move(r);
}

}  // namespace arquedoc
