/*
 * Turns PDF pages into JPEG pictures and measures how small reduced copies of them would be. A
 * page arrives by one of two ways, drawn by poppler or decoded straight from the JPEG it consists
 * of, and both ways end in codificar_pagina, which settles grey or colour, encodes and measures.
 * Shrinking averages boxes of pixels, with the same row helpers for finished bitmaps and for
 * pictures averaged during decoding. If the pixels were kept, more reductions can be measured
 * later without drawing again. The opening functions check files before poppler is asked to draw.
 */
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
#include <functional>
#include <optional>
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
    // pub must stay the first member: libjpeg hands back only c.err, and the handler casts that
    // pointer to the whole Falha to reach the jump buffer and the text.
    struct Falha {
        jpeg_error_mgr pub;
        std::jmp_buf volta;
        char texto[JMSG_LENGTH_MAX];
    } falha;
    jpeg_compress_struct c;
    c.err = jpeg_std_error(&falha.pub);
    // libjpeg does not expect error_exit to return, and its default ends the process. The jump
    // takes control back to setjmp below, where the failure becomes an exception.
    falha.pub.error_exit = [](j_common_ptr ci) {
        auto* f = reinterpret_cast<Falha*>(ci->err);
        (*ci->err->format_message)(ci, f->texto);
        std::longjmp(f->volta, 1);
    };
    // A null buffer makes jpeg_mem_dest allocate one itself with malloc, so it is released with
    // free() and not delete.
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
    // jpeg_set_defaults reads in_color_space and resets the other settings, so it comes after the
    // colour space and before the quality and flags. For RGB it also chooses the 4:2:0 chroma.
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, qualidade, TRUE);
    // Optimised tables need the statistics of the whole picture, so the coded data is complete,
    // and tamanho valid, only after jpeg_finish_compress.
    c.optimize_coding = TRUE;
    c.write_JFIF_header = FALSE;
    jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < c.image_height) {
        // passo may exceed w * bandas when rows are padded. The cast is there because the libjpeg
        // interface takes a non-const row, though the compressor only reads it.
        JSAMPROW linha = const_cast<JSAMPROW>(pixels + std::ptrdiff_t(c.next_scanline) * passo);
        jpeg_write_scanlines(&c, &linha, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    QByteArray r(reinterpret_cast<const char*>(saida), qsizetype(tamanho));
    std::free(saida);
    return r;
}

// The hot loops of the shrinking, vectorised whatever the build's level.
__attribute__((optimize("O3"))) void somar_linha(std::uint16_t* __restrict soma, const unsigned char* __restrict linha,
                                                 std::size_t n) {
    // Sums hold 16 bits, so a band may have at most 257 rows of 255. Both callers stop at 256,
    // which gives 65280, and clear the sums between bands.
    for (std::size_t k = 0; k < n; ++k) soma[k] = std::uint16_t(soma[k] + linha[k]);
}

// One output row from the column sums of its band of rows: box x covers columns
// bx[x]..bx[x+1] (in pixels of `bandas` samples), divided by its pixel count via
// inv (exact reciprocals) or plainly.
__attribute__((optimize("O3"))) void fechar_linha(const std::uint16_t* __restrict soma, const int* __restrict bx,
                                                  int largura, int maior_x, int bandas, int linhas,
                                                  const std::uint64_t* __restrict inv, unsigned char* __restrict d) {
    if (bandas == 1 && maior_x <= 4) {
        // Boxes of one to four columns summed without a branch (the sums carry
        // four zero columns past the end).
        for (int x = 0; x < largura; ++x) {
            const int xa = bx[x];
            const std::uint32_t c = std::uint32_t(bx[x + 1] - xa);
            const std::uint32_t n = c * std::uint32_t(linhas);
            // Starting at half the divisor makes the integer division round to nearest: a sum of
            // 10 over 4 pixels becomes (2 + 10) / 4 = 3 for a mean of 2.5.
            std::uint32_t t = n / 2 + soma[xa];
            // 0u - 1 is all ones and 0u - 0 is zero, so each mask keeps or drops a column. A box
            // of two columns keeps this one and drops the next two. The reads reach soma[xa + 3]
            // even for the last box, hence the spare columns.
            t += soma[xa + 1] & (0u - std::uint32_t(c > 1));
            t += soma[xa + 2] & (0u - std::uint32_t(c > 2));
            t += soma[xa + 3] & (0u - std::uint32_t(c > 3));
            d[x] = static_cast<unsigned char>(inv ? (std::uint64_t(t) * inv[n]) >> 32 : t / n);
        }
        return;
    }
    // Wider grey boxes take a plain loop, with the same rounding as the branchless path, so the
    // choice of path never changes a pixel.
    if (bandas == 1) {
        for (int x = 0; x < largura; ++x) {
            const int xa = bx[x], xb = bx[x + 1];
            const std::uint32_t n = std::uint32_t((xb - xa) * linhas);
            std::uint32_t t = n / 2;
            for (int sx = xa; sx < xb; ++sx) t += soma[sx];
            d[x] = static_cast<unsigned char>(inv ? (std::uint64_t(t) * inv[n]) >> 32 : t / n);
        }
        return;
    }
    for (int x = 0; x < largura; ++x) {
        const int xa = bx[x], xb = bx[x + 1];
        const std::uint32_t n = std::uint32_t((xb - xa) * linhas);
        for (int b = 0; b < bandas; ++b) {
            std::uint32_t t = n / 2;
            // bx counts pixels while soma holds interleaved samples, hence the factor bandas; b
            // selects the channel, and each one is averaged by itself.
            for (int sx = xa; sx < xb; ++sx) t += soma[sx * bandas + b];
            *d++ = static_cast<unsigned char>(inv ? (std::uint64_t(t) * inv[n]) >> 32 : t / n);
        }
    }
}

// The picture shrunk by `fator` (< 1), each output pixel the mean of the source
// pixels it covers (boxes split at round(i · source / target)).
std::vector<unsigned char> reduzir(const unsigned char* pixels, int w, int h, std::ptrdiff_t passo, int bandas,
                                   double fator, int& w2, int& h2) {
    // The target is kept between 1 and the source size. With no enlarging, each box covers at
    // least one pixel and the pixel count used as divisor is never zero.
    w2 = std::max(1, std::min(w, int(std::lround(w * fator))));
    h2 = std::max(1, std::min(h, int(std::lround(h * fator))));
    std::vector<int> x0(size_t(w2) + 1), y0(size_t(h2) + 1);
    // Ten columns to four give the edges 0, 3, 5, 8, 10, so boxes of 3, 2, 3 and 2 columns.
    // Neighbours share an edge and the last edge is w, so no column is skipped or counted twice.
    for (int x = 0; x <= w2; ++x) x0[size_t(x)] = std::min(w, int(std::lround(double(x) * w / w2)));
    for (int y = 0; y <= h2; ++y) y0[size_t(y)] = std::min(h, int(std::lround(double(y) * h / h2)));
    int maior_x = 1, maior_y = 1;
    for (int x = 0; x < w2; ++x) maior_x = std::max(maior_x, x0[size_t(x) + 1] - x0[size_t(x)]);
    for (int y = 0; y < h2; ++y) maior_y = std::max(maior_y, y0[size_t(y) + 1] - y0[size_t(y)]);
    std::vector<unsigned char> r(size_t(w2) * size_t(h2) * size_t(bandas));
    // Below 4096 pixels a box the reciprocal is exact. It exceeds 2^32 / n by less than one part
    // in n, the rounded sum stays under 2^20 and n under 2^12, so the excess cannot lift the
    // quotient to the next integer. Raising the limit breaks that argument.
    const bool reciproca = std::int64_t(maior_x) * maior_y < 4096;
    std::vector<std::uint64_t> inversos;
    if (reciproca) {
        inversos.resize(std::size_t(maior_x) * std::size_t(maior_y) + 1);
        // Rounded up, since a truncated reciprocal could give 2 for 9 / 3. For n = 3 the entry is
        // 1431655766, and 9 times it shifted right by 32 is 3. Entry 0 stays unused.
        for (std::size_t n = 1; n < inversos.size(); ++n) inversos[n] = ((std::uint64_t(1) << 32) + n - 1) / n;
    }
    const std::size_t largura = std::size_t(w) * std::size_t(bandas);
    if (maior_y <= 256) {
        // The four extra entries stay zero, because somar_linha is given only largura; the
        // branchless path may read them.
        std::vector<std::uint16_t> soma(largura + 4, 0);
        for (int y = 0; y < h2; ++y) {
            for (int sy = y0[size_t(y)]; sy < y0[size_t(y) + 1]; ++sy)
                somar_linha(soma.data(), pixels + std::ptrdiff_t(sy) * passo, largura);
            // The band's real height is passed, as it varies from row to row: heights of 3 and 2
            // can alternate while maior_y is 3.
            fechar_linha(soma.data(), x0.data(), w2, maior_x, bandas, y0[size_t(y) + 1] - y0[size_t(y)],
                         reciproca ? inversos.data() : nullptr, r.data() + size_t(y) * size_t(w2) * size_t(bandas));
            std::fill(soma.begin(), soma.end(), std::uint16_t(0));
        }
        return r;
    }
    // Boxes too tall for 16-bit sums.
    std::vector<std::uint32_t> soma(largura);
    // Same boxes and same rounding as above, with wider sums and plain division. The maximum
    // height alone selects this path, so narrow but very tall boxes come here too.
    for (int y = 0; y < h2; ++y) {
        std::fill(soma.begin(), soma.end(), 0u);
        const int ya = y0[size_t(y)], yb = y0[size_t(y) + 1];
        for (int sy = ya; sy < yb; ++sy) {
            const unsigned char* linha = pixels + std::ptrdiff_t(sy) * passo;
            for (std::size_t k = 0; k < largura; ++k) soma[k] += linha[k];
        }
        for (int x = 0; x < w2; ++x) {
            const int xa = x0[size_t(x)], xb = x0[size_t(x) + 1];
            const std::uint32_t n = std::uint32_t((xb - xa) * (yb - ya));
            for (int b = 0; b < bandas; ++b) {
                std::uint32_t t = n / 2;
                for (int sx = xa; sx < xb; ++sx) t += soma[size_t(sx) * size_t(bandas) + size_t(b)];
                r[(size_t(y) * size_t(w2) + size_t(x)) * size_t(bandas) + size_t(b)] = static_cast<unsigned char>(t / n);
            }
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
    // Callers must go on with the returned bytes and not read the path again, since the two can
    // differ.
    return verificar_desenho_pdf(dados, nome_base(caminho));
}

std::unique_ptr<poppler::document> abrir_para_renderizar(const QByteArray& dados, const QString& nome) {
    return abrir_pdf_em_memoria(dados, nome);
}

std::unique_ptr<poppler::document> abrir_arquivo_para_renderizar(const QString& caminho) {
    const QString nome = nome_base(caminho);
    const QFileInfo info(caminho);
    // isFile() is false for a folder as well as for a missing path, so both get this message.
    if (!info.isFile()) throw Erro(QStringLiteral("Arquivo não encontrado: %1").arg(caminho));
    // The limit is the one ler_pdf applies. The size is shown in whole units of 1048576 bytes, so
    // 5 GiB reads as 5120 MB.
    if (info.size() > MAIOR_PDF)
        throw Erro(QStringLiteral("O arquivo %1 é grande demais (%2 MB).").arg(nome).arg(info.size() / 1048576));
    return abrir_pdf(caminho);
}

TamanhoPagina tamanho_exibido(const poppler::page* pagina) {
    TamanhoPagina t;
    // A null page gives the default TamanhoPagina and no error, so the caller has to look at the
    // result.
    if (!pagina) return t;
    const poppler::rectf r = pagina->page_rect(poppler::crop_box);
    t.largura = r.width();
    t.altura = r.height();
    const auto o = pagina->orientation();
    // page_rect does not take the rotation into account. Landscape and seascape are the two
    // quarter turns, so a 595 by 842 page turned by 90 degrees is reported as 842 by 595.
    if (o == poppler::page::landscape || o == poppler::page::seascape) std::swap(t.largura, t.altura);
    return t;
}

// Opens the file-local encoder to other code. Three-band pixels must be in RGB order here, not the
// BGR that poppler draws; renderizar_rgb gives the right order.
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
    // A PDF point is 1/72 inch, so escala is pixels per point: 2.0 draws at 144 dpi and a 595
    // point width becomes about 1190 pixels.
    const double res = escala * 72.0;
    poppler::image img = r.render_page(pagina, res, res);
    if (!img.is_valid() || img.width() <= 0 || img.height() <= 0)
        throw Erro(QStringLiteral("Não consegui desenhar a página do PDF."));
    PixelsRgb px;
    px.largura = img.width(), px.altura = img.height();
    px.rgb.resize(std::size_t(px.largura) * std::size_t(px.altura) * 3);
    const unsigned char* base = reinterpret_cast<const unsigned char*>(img.const_data());
    for (int y = 0; y < px.altura; ++y) {
        // Poppler's rows may carry padding, so each start is computed from bytes_per_row(); the
        // copy is packed without gaps.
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

namespace {

// A drawn page (grey, or BGR as the renderer gives it) to the page picture: grey
// told from colour, repacked, encoded, and the smaller copies measured.
ImagemPagina codificar_pagina(const unsigned char* base, int w, int h, std::ptrdiff_t passo, bool fonte_cinza,
                              int qualidade, ModoCor modo, const std::vector<Reducao>& menores,
                              std::vector<unsigned char>& buf, const std::function<void()>& soltar = {},
                              bool guardar_pixels = false) {
    // A grey source has one byte per pixel, so it must skip the scan below, which reads three. A
    // forced grey mode skips it too, as the answer could not matter.
    bool cinza = fonte_cinza || modo == ModoCor::Cinza;
    if (!cinza) {
        // A scan of black-and-white paper renders with R = G = B; small differences
        // from antialiasing of coloured ink count as colour.
        cinza = true;
        // Green is compared with each of the other two channels. 200, 206, 200 still passes as
        // grey and 200, 207, 200 does not; a single such pixel makes the whole page colour and
        // ends both loops.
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
    // A grey drawing is encoded from its own bitmap; a colour one is repacked (RGB
    // order, or luma).
    if (!fonte_cinza) {
        // buf belongs to the caller, so a caller that keeps it between pages also keeps its
        // memory.
        buf.resize(size_t(w) * size_t(h) * size_t(bandas));
        for (int y = 0; y < h; ++y) {
            const unsigned char* p = base + std::ptrdiff_t(y) * passo;
            unsigned char* d = buf.data() + size_t(y) * size_t(w) * size_t(bandas);
            if (cinza) {
                // p[2] is red because the source is BGR. The 500 rounds to nearest, and white
                // stays white: (255000 + 500) / 1000 = 255.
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
        // After this call base may point to freed memory, so everything below reads buf. A grey
        // source never gets here, as its own bitmap is still to be encoded.
        if (soltar) soltar();  // the colour bitmap let go before encoding
    }
    ImagemPagina out;
    out.largura = w;
    out.altura = h;
    out.cinza = cinza;
    const unsigned char* pixels = fonte_cinza ? base : buf.data();
    const std::ptrdiff_t linha = fonte_cinza ? passo : std::ptrdiff_t(w) * bandas;
    out.jpeg = codificar_jpeg(pixels, w, h, linha, bandas, qualidade);
    // Each smaller copy is really encoded, but only its byte count is kept, in the order of
    // menores. All copies start from the full picture, so reductions do not add up.
    for (const Reducao& m : menores) {
        int w2 = 0, h2 = 0;
        const std::vector<unsigned char> menor = reduzir(pixels, w, h, linha, bandas, m.fator, w2, h2);
        out.tamanhos_menores.push_back(
            codificar_jpeg(menor.data(), w2, h2, std::ptrdiff_t(w2) * bandas, bandas, m.qualidade).size());
    }
    // Rows are copied one at a time to drop the padding; tamanho_reduzido expects exactly width *
    // height * bands bytes.
    if (guardar_pixels) {
        const std::size_t fila = std::size_t(w) * std::size_t(bandas);
        out.pixels.resize(fila * std::size_t(h));
        for (int y = 0; y < h; ++y) std::memcpy(out.pixels.data() + fila * std::size_t(y), pixels + std::ptrdiff_t(y) * linha, fila);
    }
    return out;
}

}  // namespace

ImagemPagina renderizar_jpeg(const poppler::page* pagina, double escala, int qualidade, ModoCor modo,
                             bool desenho_cinza, const std::vector<Reducao>& menores, bool guardar_pixels) {
    poppler::page_renderer r;
    r.set_render_hint(poppler::page_renderer::antialiasing, true);
    r.set_render_hint(poppler::page_renderer::text_antialiasing, true);
    r.set_paper_color(0xffffffff);
    // desenho_cinza makes poppler draw in one channel. ModoCor::Cinza with a colour drawing also
    // ends in grey, but through the luma conversion in codificar_pagina.
    r.set_image_format(desenho_cinza ? poppler::image::format_gray8 : poppler::image::format_bgr24);
    const double res = escala * 72.0;
    // The page's own rotation is applied by the renderer: the picture comes out upright.
    poppler::image img = r.render_page(pagina, res, res);
    if (!img.is_valid() || img.width() <= 0 || img.height() <= 0)
        throw Erro(QStringLiteral("Não consegui desenhar a página do PDF."));
    std::vector<unsigned char> buf;
    // Width, height and row step are passed by value, so the lambda may empty img before encoding.
    // That keeps the colour bitmap and the encoder's memory from being held together.
    return codificar_pagina(reinterpret_cast<const unsigned char*>(img.const_data()), img.width(), img.height(),
                            img.bytes_per_row(), desenho_cinza, qualidade, modo, menores, buf,
                            [&] { img = poppler::image(); }, guardar_pixels);
}

// Takes the place of drawing when the page is just a JPEG, by decoding straight to the wanted
// size. An empty result means the picture does not suit this way and the page has to be drawn.
std::optional<ImagemPagina> recodificar_jpeg(const QByteArray& jpeg, int componentes, int largura, int altura,
                                             int qualidade, ModoCor modo, const std::vector<Reducao>& menores,
                                             int declarada_largura, int declarada_altura, bool guardar_pixels) {
    if (largura <= 0 || altura <= 0 || (componentes != 1 && componentes != 3)) return std::nullopt;
    struct Falha {
        jpeg_error_mgr pub;
        std::jmp_buf volta;
    } falha;
    jpeg_decompress_struct c;
    c.err = jpeg_std_error(&falha.pub);
    // No message is formatted here, since a failure ends in an empty result and not in an error
    // shown to the user.
    falha.pub.error_exit = [](j_common_ptr ci) { std::longjmp(reinterpret_cast<Falha*>(ci->err)->volta, 1); };
    // A damaged or truncated picture is the renderer's to draw as it can.
    falha.pub.emit_message = [](j_common_ptr ci, int nivel) {
        // libjpeg reports corrupt data as a warning with a negative level and would go on with
        // patched-up pixels; levels from 0 up are mere trace messages.
        if (nivel < 0) std::longjmp(reinterpret_cast<Falha*>(ci->err)->volta, 1);
    };
    // The worker's buffers, kept from page to page.
    thread_local std::vector<unsigned char> linha_lida, reduzido, buf;
    thread_local std::vector<std::uint16_t> soma;
    thread_local std::vector<std::uint64_t> inversos;
    thread_local std::vector<int> x0;
    JDIMENSION wd = 0, hd = 0;
    int bandas = 0;
    // Nothing with a destructor lives between here and the jumps back.
    if (setjmp(falha.volta)) {
        jpeg_destroy_decompress(&c);
        return std::nullopt;
    }
    jpeg_create_decompress(&c);
    jpeg_mem_src(&c, reinterpret_cast<const unsigned char*>(jpeg.constData()), static_cast<unsigned long>(jpeg.size()));
    jpeg_read_header(&c, TRUE);
    // Declared sizes of 0 or less are not checked. Otherwise the JPEG header must agree with them,
    // as a mismatch leaves open which size is right.
    if (c.num_components != componentes || c.progressive_mode || c.arith_code ||
        (declarada_largura > 0 && int(c.image_width) != declarada_largura) ||
        (declarada_altura > 0 && int(c.image_height) != declarada_altura)) {
        jpeg_destroy_decompress(&c);
        return std::nullopt;
    }
    // codificar_pagina expects colour in poppler's BGR order, so the decoder is asked for the
    // same; this colour space is a libjpeg-turbo extension.
    c.out_color_space = componentes == 1 ? JCS_GRAYSCALE : JCS_EXT_BGR;
    c.dct_method = JDCT_ISLOW;
    // Far above the target (a half or less), the decoder itself shrinks by eighths,
    // never below the target.
    if (2 * std::uint64_t(largura) <= c.image_width && 2 * std::uint64_t(altura) <= c.image_height) {
        // The smallest sufficient m wins. From 2480 by 3508 to 1000 by 1414, m = 3 gives a width
        // of 930, too little, and m = 4 gives 1240 by 1754. At half the size or less m = 4 always
        // suffices.
        for (unsigned m = 1; m <= 4; ++m)
            if ((std::uint64_t(c.image_width) * m + 7) / 8 >= std::uint64_t(largura) &&
                (std::uint64_t(c.image_height) * m + 7) / 8 >= std::uint64_t(altura)) {
                c.scale_num = m;
                c.scale_denom = 8;
                break;
            }
    }
    jpeg_calc_output_dimensions(&c);
    // The library has the last word on its output size; if that falls below the target, decoding
    // goes back to full size.
    if (int(c.output_width) < largura || int(c.output_height) < altura) {
        c.scale_num = c.scale_denom = 1;
        jpeg_calc_output_dimensions(&c);
    }
    wd = c.output_width;
    hd = c.output_height;
    bandas = c.output_components;
    // A picture smaller than the target even at full size is refused, because the averaging below
    // can only shrink.
    if (int(wd) < largura || int(hd) < altura || bandas != componentes) {
        jpeg_destroy_decompress(&c);
        return std::nullopt;
    }
    jpeg_start_decompress(&c);
    const std::size_t entrada = std::size_t(wd) * std::size_t(bandas);
    const std::size_t saida = std::size_t(largura) * std::size_t(bandas);
    reduzido.resize(saida * std::size_t(altura));
    // At equal size the rows are decoded straight into the result, with no averaging pass.
    if (int(wd) == largura && int(hd) == altura) {
        while (c.output_scanline < c.output_height) {
            JSAMPROW linha = reduzido.data() + std::size_t(c.output_scanline) * saida;
            jpeg_read_scanlines(&c, &linha, 1);
        }
    } else {
        // Averaged down as it is decoded, each output pixel the mean of the source
        // pixels it covers: boxes split at round(i · source / target).
        x0.resize(std::size_t(largura) + 1);
        // The rounding of reduzir in integers: 10 columns to 4 give (10 + 2) / 4 = 3, then 5, 8
        // and 10. The product needs 64 bits for large pictures.
        for (int x = 0; x <= largura; ++x) x0[size_t(x)] = int((std::int64_t(x) * wd + largura / 2) / largura);
        int maior_x = 1;
        for (int x = 0; x < largura; ++x) maior_x = std::max(maior_x, x0[size_t(x) + 1] - x0[size_t(x)]);
        // An upper bound, not the exact maximum: 10 rows to 4 give 3 + 1 = 4, while the tallest
        // band has 3. It sizes the reciprocal table, so it must not be too low.
        const int maior_y = int((std::int64_t(hd) + altura - 1) / altura) + 1;
        // Division by the box's pixel count as a multiplication, exact for these sizes.
        const bool reciproca = std::int64_t(maior_x) * maior_y < 4096;
        // Sums of a band's rows held in 16 bits.
        if (maior_y > 256) {
            // Unlike reduzir there is no path with wider sums here; such an extreme reduction is
            // left to drawing.
            jpeg_destroy_decompress(&c);
            return std::nullopt;
        }
        if (reciproca) {
            inversos.resize(std::size_t(maior_x) * std::size_t(maior_y) + 1);
            for (std::size_t n = 1; n < inversos.size(); ++n) inversos[n] = ((std::uint64_t(1) << 32) + n - 1) / n;
        }
        // assign() also wipes sums left by an earlier page that ended in a jump, and sets the four
        // spare columns fechar_linha may read.
        soma.assign(entrada + 4, 0);
        linha_lida.resize(entrada);
        // Plain pointers in the loops: thread-local vectors would be looked up anew
        // at every pixel.
        std::uint16_t* const so = soma.data();
        unsigned char* const lida = linha_lida.data();
        const int* const bx = x0.data();
        const std::uint64_t* const inv = reciproca ? inversos.data() : nullptr;
        unsigned char* const destino = reduzido.data();
        int y = 0, linhas = 0;
        // fim is the source row just past the current band. Ten rows to four give 3, 5, 8 and 10,
        // the same edges as the columns.
        int fim = int((std::int64_t(1) * hd + altura / 2) / altura);
        while (c.output_scanline < c.output_height) {
            JSAMPROW linha = lida;
            const int sy = int(c.output_scanline);
            jpeg_read_scanlines(&c, &linha, 1);
            somar_linha(so, lida, entrada);
            ++linhas;
            // Rows pile up until the band's last one, sy = fim - 1, has been added; then the
            // output row is written and the sums start over.
            if (sy + 1 < fim || y >= altura) continue;
            fechar_linha(so, bx, largura, maior_x, bandas, linhas, inv, destino + std::size_t(y) * saida);
            // Only the entrada sums were touched; the spare columns behind them are still zero.
            std::memset(so, 0, entrada * sizeof(std::uint16_t));
            linhas = 0;
            ++y;
            fim = int((std::int64_t(y + 1) * hd + altura / 2) / altura);
        }
    }
    jpeg_finish_decompress(&c);
    jpeg_destroy_decompress(&c);
    const unsigned char* pixels = reduzido.data();
    // pixels points into reduzido, so the scratch buffer has to be a different one: the repacking
    // reads one while it writes the other. No release callback is given, as the memory is kept for
    // the next page.
    return codificar_pagina(pixels, largura, altura, std::ptrdiff_t(largura) * bandas, bandas == 1, qualidade, modo,
                            menores, buf, {}, guardar_pixels);
}

qsizetype tamanho_reduzido(const ImagemPagina& imagem, const Reducao& reducao) {
    const int bandas = imagem.cinza ? 1 : 3;
    // The pixels are there only if the picture was made with guardar_pixels; without them the size
    // is 0 and this throws instead of reading past the end.
    if (imagem.pixels.size() != std::size_t(imagem.largura) * std::size_t(imagem.altura) * std::size_t(bandas))
        throw Erro(QStringLiteral("Não consegui medir a imagem da página."));
    const std::ptrdiff_t linha = std::ptrdiff_t(imagem.largura) * bandas;
    int w2 = 0, h2 = 0;
    const std::vector<unsigned char> menor =
        reduzir(imagem.pixels.data(), imagem.largura, imagem.altura, linha, bandas, reducao.fator, w2, h2);
    // The same shrinking and encoding as in codificar_pagina, so an equal Reducao gives the size
    // it would have stored in tamanhos_menores.
    return codificar_jpeg(menor.data(), w2, h2, std::ptrdiff_t(w2) * bandas, bandas, reducao.qualidade).size();
}

void comprimir_jpeg(ImagemPagina& imagem) {
    // Cleared first, so each early return below leaves it empty and no result of an earlier JPEG
    // survives.
    imagem.desinflavel.clear();
    const uLong n = uLong(imagem.jpeg.size());
    if (n == 0) return;
    // compressBound is zlib's worst case, so compress2 cannot run out of room; it then sets
    // tamanho to the real length.
    uLongf tamanho = compressBound(n);
    QByteArray r(qsizetype(tamanho), Qt::Uninitialized);
    if (compress2(reinterpret_cast<Bytef*>(r.data()), &tamanho, reinterpret_cast<const Bytef*>(imagem.jpeg.constData()),
                  n, 9) != Z_OK)
        return;
    // The deflated copy must save more than 256 bytes to be kept: for 10000 bytes, 9743 is kept
    // and 9744 is not.
    if (tamanho + 256 >= n) return;
    r.resize(qsizetype(tamanho));
    imagem.desinflavel = std::move(r);
}

}  // namespace arquedoc
