#include "evidence/imagens.h"
#include "evidence/nucleos_imagem.h"

#include "comum/arquivos.h"
#include "comum/compactados.h"
#include "comum/constantes.h"
#include "comum/erro.h"
#include "comum/execucao.h"
#include "comum/mensagens.h"
#include "comum/relatorio.h"
#include "pdf/certidao.h"
#include "pdf/otimizacao.h"
#include "pdf/paralelo.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QThread>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>
#include <qpdf/QUtil.hh>

#include <algorithm>
#include <cctype>
#include <malloc.h>
#include <atomic>
#include <cmath>
#include <map>
#include <mutex>
#include <semaphore>

namespace arquedoc {

const QStringList EXTENSOES_IMAGEM = {".jpg", ".jpeg", ".png", ".bmp", ".tif", ".tiff",
                                      ".webp", ".gif", ".heic", ".heif"};

bool eh_imagem(const QString& caminho) {
    const QString c = caminho.toLower();
    for (const QString& e : EXTENSOES_IMAGEM)
        if (c.endsWith(e)) return true;
    return false;
}

namespace {

void iniciar_vips() {
    static std::once_flag uma_vez;
    std::call_once(uma_vez, [] {
        if (VIPS_INIT("arquedoc") != 0) throw Erro(QStringLiteral("Não consegui iniciar a biblioteca de imagens."));
        // The operation cache would keep decoded photos alive long after their item.
        vips_cache_set_max(0);
        // Pictures are big blocks freed by many threads: with the allocator's moving
        // threshold they would stay in every thread's arena (1.7 GB for 200 photos).
        mallopt(M_MMAP_THRESHOLD, 1 << 20);
        // Items are worked on a pool of our own: one thread per picture is enough.
        vips_concurrency_set(1);
        // Damaged tiles are reported to the caller as errors; no noise on stderr.
        g_log_set_handler("VIPS", GLogLevelFlags(G_LOG_LEVEL_WARNING | G_LOG_LEVEL_MESSAGE),
                          [](const gchar*, GLogLevelFlags, const gchar*, gpointer) {}, nullptr);
    });
}

// A library error as the user reads it. The library's error buffer is shared by every
// thread, so the file itself is asked whether any reader knows its format.
QString motivo_vips(const QString& original, const QString& caminho = {}) {
    if (!caminho.isEmpty()) {
        if (!QFileInfo(caminho).isFile()) return QStringLiteral("arquivo não encontrado");
        const QByteArray nome = QFile::encodeName(caminho);
        if (!vips_foreign_find_load(nome.constData())) {
            vips_error_clear();
            return QStringLiteral("o arquivo não está num formato de imagem reconhecido");
        }
        return QStringLiteral("a imagem está incompleta ou danificada e não pôde ser lida inteira");
    }
    const QString t = original.trimmed();
    const QString l = t.toLower();
    if (l.contains(QStringLiteral("not a known file format")) || l.contains(QStringLiteral("unsupported")) ||
        l.contains(QStringLiteral("not a jpeg")) || l.contains(QStringLiteral("unknown file format")))
        return QStringLiteral("o arquivo não está num formato de imagem reconhecido");
    if (l.contains(QStringLiteral("premature end")) || l.contains(QStringLiteral("truncat")) ||
        l.contains(QStringLiteral("corrupt")) || l.contains(QStringLiteral("read error")) ||
        l.contains(QStringLiteral("incomplete")) || l.contains(QStringLiteral("out of data")) ||
        l.contains(QStringLiteral("bad ")) || l.contains(QStringLiteral("invalid")))
        return QStringLiteral("a imagem está incompleta ou danificada (%1)").arg(t.section(QChar('\n'), 0, 0));
    if (l.contains(QStringLiteral("no such file")) || l.contains(QStringLiteral("does not exist")))
        return QStringLiteral("arquivo não encontrado");
    return QStringLiteral("a imagem não pôde ser lida (%1)").arg(traduzir_mensagem(t.section(QChar('\n'), 0, 0)));
}

// 8-bit sRGB or 8-bit grey, alpha flattened on white.
vips::VImage normalizar(vips::VImage img) {
    if (img.has_alpha()) img = img.flatten(vips::VImage::option()->set("background", std::vector<double>{255, 255, 255}));
    const VipsInterpretation interp = img.interpretation();
    const bool cinza = img.bands() == 1 && (interp == VIPS_INTERPRETATION_B_W || interp == VIPS_INTERPRETATION_GREY16 ||
                                            interp == VIPS_INTERPRETATION_MULTIBAND);
    if (cinza) {
        if (img.format() != VIPS_FORMAT_UCHAR) img = img.colourspace(VIPS_INTERPRETATION_B_W);
        if (img.format() != VIPS_FORMAT_UCHAR) img = img.cast(VIPS_FORMAT_UCHAR);
        return img;
    }
    if (img.bands() == 1) img = img.bandjoin(img).bandjoin(img);
    if (interp != VIPS_INTERPRETATION_sRGB || img.format() != VIPS_FORMAT_UCHAR)
        img = img.colourspace(VIPS_INTERPRETATION_sRGB);
    if (img.bands() > 3) img = img.extract_band(0, vips::VImage::option()->set("n", 3));
    if (img.format() != VIPS_FORMAT_UCHAR) img = img.cast(VIPS_FORMAT_UCHAR);
    return img;
}

// Baseline, optimised tables, no metadata; chroma kept whole at 85 and above.
QByteArray codificar_jpeg(const vips::VImage& img, int qualidade) {
    VipsBlob* blob = nullptr;
    img.jpegsave_buffer(vips::VImage::option()
                            ->set("Q", qualidade)
                            ->set("optimize_coding", true)
                            ->set("interlace", false)
                            ->set("strip", true)
                            // The library subsamples chroma at 85-88 unless told.
                            ->set("subsample_mode", qualidade >= 85 ? VIPS_FOREIGN_SUBSAMPLE_OFF : VIPS_FOREIGN_SUBSAMPLE_ON)
                            ->set("buffer", &blob));
    size_t n = 0;
    const void* dados = vips_blob_get(blob, &n);
    QByteArray r(static_cast<const char*>(dados), qsizetype(n));
    vips_area_unref(VIPS_AREA(blob));
    return r;
}

vips::VImage carregar_arquivo(const QString& caminho, bool sequencial = false) {
    iniciar_vips();
    if (!QFileInfo(caminho).isFile()) throw Erro(QStringLiteral("arquivo não encontrado"));
    const QByteArray nome = QFile::encodeName(caminho);
    // A cut file fails here instead of coming out with a grey half.
    return vips::VImage::new_from_file(nome.constData(),
                                       vips::VImage::option()
                                           ->set("fail_on", VIPS_FAIL_ON_TRUNCATED)
                                           ->set("access", sequencial ? VIPS_ACCESS_SEQUENTIAL : VIPS_ACCESS_RANDOM));
}

QString texto_campo(const vips::VImage& img, const char* campo) {
    if (img.get_typeof(campo) == 0) return {};
    // Values come decorated: "2024:03:15 10:20:30 (2024:03:15 10:20:30, ASCII, 20 components, 20 bytes)".
    QString v = QString::fromUtf8(img.get_string(campo));
    const qsizetype p = v.indexOf(QStringLiteral(" ("));
    if (p >= 0) v.truncate(p);
    return v.trimmed();
}

// "0000:00:00 00:00:00" and blank-filled dates mean the camera had no clock.
bool data_vazia(const QString& v) {
    for (QChar c : v)
        if (c.isDigit() && c != QChar('0')) return false;
    return true;
}

// Pillow-style helpers on 0–255 floats.
vips::VImage luma(const vips::VImage& rgb) {
    if (rgb.bands() == 1) return rgb.cast(VIPS_FORMAT_FLOAT);
    return rgb.recomb(vips::VImage::new_matrixv(3, 1, 0.299, 0.587, 0.114));
}

vips::VImage recortar(const vips::VImage& f) {
    return (f + 0.5).cast(VIPS_FORMAT_UCHAR);  // cast clips to 0..255
}

// Each enhancement is one operation on 8-bit pixels: the blends of Pillow's enhancers
// written as the linear maps they are.

// Contrast by k: m + k (v - m), m the mean grey level.
vips::VImage contraste(const vips::VImage& img, double k) {
    const double m = std::floor(luma(img).avg() + 0.5);
    return img.linear(k, m * (1.0 - k), vips::VImage::option()->set("uchar", true));
}

// Colour by k: g + k (v - g), g the pixel's grey, as one 3 x 3 matrix.
vips::VImage cor(const vips::VImage& img, double k) {
    if (img.bands() == 1) return img;
    const double l[3] = {0.299, 0.587, 0.114};
    std::vector<double> m(9);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) m[size_t(r * 3 + c)] = (r == c ? k : 0.0) + (1.0 - k) * l[c];
    return recortar(img.recomb(vips::VImage::new_matrix(3, 3, m.data(), 9)));
}

// Sharpness by k: s + k (v - s), s the image under the smoothing kernel
// [1 1 1; 1 5 1; 1 1 1] / 13, as one integer kernel.
vips::VImage nitidez(const vips::VImage& img, double k) {
    const double borda = std::round((1.0 - k) * 1000.0);
    const double centro = 13000.0 - 8.0 * borda;
    vips::VImage mascara = vips::VImage::new_matrixv(3, 3, borda, borda, borda, borda, centro, borda, borda, borda, borda);
    mascara.set("scale", 13000.0);
    return img.conv(mascara, vips::VImage::option()->set("precision", VIPS_PRECISION_INTEGER));
}

// The per-channel map of an auto-contrast with cut-offs, from the histogram
// (hist[v * bandas + b] pixels of value v in band b), as 256 x bandas values.
std::vector<unsigned char> tabela_autocontraste(const unsigned* dados, int bandas, double corte_baixo, double corte_alto) {
    std::vector<unsigned char> lut(size_t(256 * bandas));
    for (int b = 0; b < bandas; ++b) {
        std::vector<long long> h(256);
        long long n = 0;
        for (int i = 0; i < 256; ++i) n += h[size_t(i)] = dados[size_t(i * bandas + b)];
        long long corte = (long long)(double(n) * corte_baixo) / 100;
        for (int lo = 0; lo < 256; ++lo) {
            if (corte > h[size_t(lo)]) {
                corte -= h[size_t(lo)];
                h[size_t(lo)] = 0;
            } else {
                h[size_t(lo)] -= corte;
                corte = 0;
            }
            if (corte <= 0) break;
        }
        corte = (long long)(double(n) * corte_alto) / 100;
        for (int hi = 255; hi >= 0; --hi) {
            if (corte > h[size_t(hi)]) {
                corte -= h[size_t(hi)];
                h[size_t(hi)] = 0;
            } else {
                h[size_t(hi)] -= corte;
                corte = 0;
            }
            if (corte <= 0) break;
        }
        int lo = 0, hi = 255;
        while (lo < 256 && h[size_t(lo)] == 0) ++lo;
        while (hi >= 0 && h[size_t(hi)] == 0) --hi;
        for (int ix = 0; ix < 256; ++ix) {
            double v = ix;
            if (hi > lo) {
                const double escala = 255.0 / (hi - lo);
                v = std::clamp(double(int(ix * escala - lo * escala)), 0.0, 255.0);
            }
            lut[size_t(ix * bandas + b)] = static_cast<unsigned char>(v);
        }
    }
    return lut;
}

vips::VImage autocontraste(const vips::VImage& img, double corte_baixo, double corte_alto) {
    const vips::VImage hist = img.hist_find();  // 256 x 1, one band per channel, uint
    const vips::VImage h32 = hist.cast(VIPS_FORMAT_UINT);
    size_t tamanho = 0;
    void* mem = h32.write_to_memory(&tamanho);
    const int bandas = img.bands();
    std::vector<unsigned char> lut = tabela_autocontraste(static_cast<const unsigned*>(mem), bandas, corte_baixo, corte_alto);
    g_free(mem);
    // The map is evaluated lazily, after this returns: the picture owns its own copy
    // (copying a picture that wraps our memory would only wrap it again).
    VipsImage* tabela = vips_image_new_from_memory_copy(lut.data(), lut.size(), 256, 1, bandas, VIPS_FORMAT_UCHAR);
    if (!tabela) throw vips::VError();
    return img.maplut(vips::VImage(tabela));
}

// The scene enhancement (auto-contrast, colour, sharpness) in two passes over the
// picture in memory, with the same arithmetic as the library operations above (the
// colour blend in double, stored as float, rounded and clipped; the integer kernel
// rounded half up, edges copied): the same bytes at a fraction of the time, and no
// more memory than the picture and its result.
// `no_lugar`: the caller holds the only reference to a picture in memory, and the
// result is written over it (each row once the rows around it are mapped).
vips::VImage realce_cena(const vips::VImage& imagem, double k_cor, double k_nitidez, bool no_lugar = false) {
    const int w = imagem.width(), h = imagem.height(), b = imagem.bands();
    // A blurring kernel (k below 1, never asked by the program) takes the library's
    // vector path, whose rounding differs: it stays there.
    if (imagem.format() != VIPS_FORMAT_UCHAR || (b != 1 && b != 3) || w < 1 || h < 1 || k_nitidez < 1.0)
        return nitidez(cor(autocontraste(imagem, 0, 1), k_cor), k_nitidez);
    const vips::VImage em_memoria = imagem.copy_memory();  // the same one when it already is
    // Only a buffer of our own: a picture read from a library file is a read-only mapping.
    no_lugar = no_lugar && em_memoria.get_image() == imagem.get_image() && imagem.get_image()->dtype == VIPS_IMAGE_SETBUF;
    auto* px = static_cast<unsigned char*>(const_cast<void*>(em_memoria.data()));
    const size_t linha = size_t(w) * size_t(b);
    const size_t n = linha * size_t(h);

    std::vector<unsigned> hist(size_t(256 * b), 0);
    if (b == 3) {
        for (size_t i = 0; i < n; i += 3) {
            ++hist[size_t(px[i]) * 3];
            ++hist[size_t(px[i + 1]) * 3 + 1];
            ++hist[size_t(px[i + 2]) * 3 + 2];
        }
    } else {
        for (size_t i = 0; i < n; ++i) ++hist[px[i]];
    }
    const std::vector<unsigned char> lut = tabela_autocontraste(hist.data(), b, 0, 1);
    // produto[(r * 3 + c) * 256 + v]: the colour matrix element times the mapped value,
    // as the library forms it.
    std::vector<double> produto;
    if (b == 3) {
        const double l[3] = {0.299, 0.587, 0.114};
        produto.resize(size_t(3 * 3 * 256));
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) {
                const double m = (r == c ? k_cor : 0.0) + (1.0 - k_cor) * l[c];
                for (int v = 0; v < 256; ++v) produto[size_t((r * 3 + c) * 256 + v)] = m * double(lut[size_t(v * 3 + c)]);
            }
    }
    // Rows mapped and coloured as the kernel reaches them: three at a time.
    std::vector<unsigned char> anel(3 * linha);
    std::vector<int> coluna(linha);
    auto mapeada = [&](int y) -> const unsigned char* {
        unsigned char* r = anel.data() + size_t(y % 3) * linha;
        std::copy(px + size_t(y) * linha, px + size_t(y + 1) * linha, r);
        if (b == 3) mapa_e_matriz_de_cor(r, size_t(w), produto.data());
        else
            for (size_t j = 0; j < linha; ++j) r[j] = lut[r[j]];
        return r;
    };
    auto* out = no_lugar ? px : static_cast<unsigned char*>(g_malloc(n));
    const int borda = int(std::round((1.0 - k_nitidez) * 1000.0));
    mapeada(0);
    if (h > 1) mapeada(1);
    for (int y = 0; y < h; ++y) {
        if (y + 1 < h && y >= 1) mapeada(y + 1);
        const unsigned char* acima = anel.data() + size_t(std::max(0, y - 1) % 3) * linha;
        const unsigned char* meio = anel.data() + size_t(y % 3) * linha;
        const unsigned char* abaixo = anel.data() + size_t(std::min(h - 1, y + 1) % 3) * linha;
        nucleo_3x3_linha(acima, meio, abaixo, out + size_t(y) * linha, w, b, borda, ESCALA_3X3 - 8 * borda, coluna.data());
    }
    if (no_lugar) return em_memoria;
    // The fields the encoder reads (the density goes into the JPEG header), set on the
    // new picture itself: a copy operation over it would be evaluated into a third buffer.
    vips::VImage r = vips::VImage::new_from_memory_steal(out, n, w, h, b, VIPS_FORMAT_UCHAR);
    VipsImage* cabecalho = r.get_image();
    cabecalho->Type = imagem.interpretation();
    cabecalho->Xres = imagem.xres();
    cabecalho->Yres = imagem.yres();
    return r;
}

vips::VImage mascara_nitidez(const vips::VImage& img, double raio, double porcento, double limiar) {
    const vips::VImage borrada = img.gaussblur(raio, vips::VImage::option()->set("precision", VIPS_PRECISION_INTEGER));
    const vips::VImage dif = img.cast(VIPS_FORMAT_SHORT) - borrada.cast(VIPS_FORMAT_SHORT);
    const vips::VImage onde = dif.abs() >= limiar;
    return recortar(onde.ifthenelse(img + dif * (porcento / 100.0), img));
}

// ---- Where prepared pictures live ---------------------------------------------------

std::mutex g_trava_guarda;
QString g_pasta_guarda;
std::atomic<long long> g_contador{0};

QString novo_arquivo_guardado() {
    std::lock_guard<std::mutex> g(g_trava_guarda);
    if (g_pasta_guarda.isEmpty() || !QFileInfo(g_pasta_guarda).isDir() || !temporarios_abertos().contains(g_pasta_guarda))
        g_pasta_guarda = nova_pasta_temporaria();
    return QDir(g_pasta_guarda).filePath(QStringLiteral("imagem_%1.v").arg(++g_contador));
}

}  // namespace

ImagemGuardada::~ImagemGuardada() {
    QFile::remove(arquivo_);
    if (!jpeg_.isEmpty()) QFile::remove(jpeg_);
}

vips::VImage ImagemGuardada::carregar() const {
    iniciar_vips();
    const QByteArray nome = QFile::encodeName(arquivo_);
    return vips::VImage::new_from_file(nome.constData());
}

vips::VImage abrir_imagem(const QString& caminho) {
    try {
        vips::VImage img = carregar_arquivo(caminho);
        // An upright picture is read top to bottom without holding it whole in memory;
        // one to be turned needs every row at hand.
        const int orientacao = img.get_typeof(VIPS_META_ORIENTATION) ? img.get_int(VIPS_META_ORIENTATION) : 1;
        if (orientacao <= 1) img = carregar_arquivo(caminho, true);
        const char* leitor = img.get_typeof("vips-loader") ? img.get_string("vips-loader") : "";
        // libheif has already turned a HEIC by its own transform boxes; its EXIF tag
        // would turn it a second time.
        if (QByteArray(leitor).startsWith("heif")) {
            img = img.copy();
            if (img.get_typeof(VIPS_META_ORIENTATION)) img.remove(VIPS_META_ORIENTATION);
        } else {
            img = img.autorot();
        }
        return normalizar(img);
    } catch (const vips::VError& e) {
        throw Erro(motivo_vips(QString::fromUtf8(e.what()), caminho));
    }
}

std::optional<QString> data_captura(const QString& caminho) {
    try {
        const vips::VImage img = carregar_arquivo(caminho);
        // Cameras write DateTimeOriginal in the Exif sub-directory; the main
        // directory's DateTime is the last program that saved the file.
        QString v;
        for (const char* campo : {"exif-ifd2-DateTimeOriginal", "exif-ifd0-DateTimeOriginal",
                                  "exif-ifd2-DateTimeDigitized", "exif-ifd0-DateTimeDigitized", "exif-ifd0-DateTime"}) {
            const QString t = texto_campo(img, campo);
            if (!t.isEmpty() && !data_vazia(t)) {
                v = t;
                break;
            }
        }
        if (v.isEmpty()) return std::nullopt;
        QString r = v;
        r.replace(QChar('-'), QChar(':'));
        const QStringList partes = r.split(QChar(' '));
        if (partes.size() == 2 && partes[0].count(QChar(':')) == 2) {
            const QStringList d = partes[0].split(QChar(':'));
            return d[2] + QChar('/') + d[1] + QChar('/') + d[0] + QChar(' ') + partes[1].left(5);
        }
        return v;
    } catch (...) {
        vips_error_clear();
        return std::nullopt;
    }
}

QString _data_arquivo(const QString& caminho) {
    const QFileInfo fi(caminho);
    if (!fi.exists()) return {};
    const QDateTime t = fi.lastModified();
    if (!t.isValid()) return {};
    return t.toLocalTime().toString(QStringLiteral("dd/MM/yyyy HH:mm"));
}

QString classificar_imagem(const vips::VImage& imagem) {
    const int w = imagem.width(), h = imagem.height();
    const double a = w == 0 ? 1.0 : double(h) / double(w);
    const double escala = std::min({1.0, 400.0 / std::max(1, w), 400.0 / std::max(1, h)});
    vips::VImage pequena = escala < 1.0 ? imagem.resize(escala, vips::VImage::option()->set("kernel", VIPS_KERNEL_LINEAR)) : imagem;
    pequena = normalizar(pequena);
    const bool cinza = pequena.bands() == 1;
    size_t tamanho = 0;
    void* mem = pequena.write_to_memory(&tamanho);
    const auto* px = static_cast<const unsigned char*>(mem);
    const int pw = pequena.width(), ph = pequena.height();
    const size_t n = size_t(pw) * size_t(ph);
    std::vector<unsigned char> g(n);
    double soma_s = 0;
    size_t claros = 0;
    for (size_t i = 0; i < n; ++i) {
        int r, gg, b;
        if (cinza) r = gg = b = px[i];
        else {
            r = px[3 * i];
            gg = px[3 * i + 1];
            b = px[3 * i + 2];
        }
        const int mx = std::max({r, gg, b}), mn = std::min({r, gg, b});
        soma_s += mx == 0 ? 0 : (255 * (mx - mn)) / mx;
        const int l = (r * 19595 + gg * 38470 + b * 7471 + 0x8000) >> 16;
        g[i] = static_cast<unsigned char>(l);
        if (l >= 195) ++claros;
    }
    g_free(mem);
    const double s = n ? soma_s / double(n) : 0.0;
    const double claro = double(claros) / double(std::max<size_t>(n, 1));
    // Brightness spread over a 3 x 3 grid.
    const int sx = std::max(1, pw / 3), sy = std::max(1, ph / 3);
    double maior = -1, menor = 1e9;
    for (int cy = 0; cy < 3; ++cy)
        for (int cx = 0; cx < 3; ++cx) {
            const int x0 = cx * sx, y0 = cy * sy;
            const int x1 = std::min(pw, x0 + sx), y1 = std::min(ph, y0 + sy);
            if (x1 <= x0 || y1 <= y0) continue;
            double t = 0;
            for (int y = y0; y < y1; ++y)
                for (int x = x0; x < x1; ++x) t += g[size_t(y) * size_t(pw) + size_t(x)];
            const double media = t / double((x1 - x0) * (y1 - y0));
            maior = std::max(maior, media);
            menor = std::min(menor, media);
        }
    const double d = maior < 0 ? 0.0 : maior - menor;
    const bool papel = (a >= 1.25 && a <= 1.6) || (a >= 0.62 && a <= 0.8);
    const bool tela = std::abs(a - 0.5625) < 0.06 || std::abs(a - 1.7778) < 0.1;
    if (s > 60) return QStringLiteral("cena");
    if (claro > 0.4 && s < 50 && !tela && (papel || d > 25)) return QStringLiteral("documento");
    if (s > 35) return QStringLiteral("cena");
    return QStringLiteral("print");
}

namespace {

vips::VImage realcar(const vips::VImage& imagem, const QString& tipo, double forca, bool no_lugar) {
    const double f = forca;
    if (tipo == u"print") return mascara_nitidez(contraste(imagem, 1 + 0.08 * f), 1, 60, 3);
    if (tipo == u"documento") {
        vips::VImage g = imagem.bands() == 1 ? imagem : recortar(luma(imagem));
        g = autocontraste(g, 1, 3);
        g = contraste(g, 1 + 0.25 * f);
        return mascara_nitidez(g, 2, 110, 3);
    }
    return realce_cena(imagem, 1 + 0.06 * f, 1 + 0.35 * f, no_lugar);
}

}  // namespace

vips::VImage realcar_imagem(const vips::VImage& imagem, const QString& tipo, double forca) {
    return realcar(imagem, tipo, forca, false);
}

namespace {

// Photos encoded at once while items are prepared.
std::counting_semaphore<> g_codificando(4);

// No wider than any build draws it (Lanczos, height in proportion, truncated).
vips::VImage no_tamanho_guardado(const vips::VImage& img) {
    if (img.width() <= LARGURA_GUARDADA) return img;
    const double hs = double(LARGURA_GUARDADA) / img.width();
    const int altura = std::max(1, int(double(img.height()) * hs));
    return img.resize(hs, vips::VImage::option()->set("vscale", double(altura) / img.height())->set("kernel", VIPS_KERNEL_LANCZOS3));
}

}  // namespace

ItemImagem preparar_item(const QString& caminho, double forca, const std::optional<QString>& tipo_forcado) {
    ItemImagem item;
    item.caminho = caminho;
    item.nome = nome_base(caminho);
    try {
        vips::VImage aberta = abrir_imagem(caminho);
        // Reduced first, to the widest size any build draws, and held in memory for the
        // few passes below: a 12 MP photo is decoded once, and classified and enhanced
        // at the resolution that reaches the page.
        vips::VImage img = no_tamanho_guardado(aberta).copy_memory();
        aberta = vips::VImage();
        if (tipo_forcado) {
            item.tipo = *tipo_forcado;
        } else {
            // The shape is the full picture's; the statistics come from the 400-pixel copy.
            item.tipo = classificar_imagem(img);
        }
        // In memory once, for the file and the JPEG; the source goes before the encoder
        // takes its own buffers.
        // A scene is enhanced over its own buffer: no second picture per photo.
        const vips::VImage realcada = realcar(img, item.tipo, forca, true).copy_memory();
        img = vips::VImage();
        const QString arquivo = novo_arquivo_guardado();
        const QString jpeg = sem_extensao(arquivo) + QStringLiteral(".jpg");
        try {
            realcada.write_to_file(QFile::encodeName(arquivo).constData());
            const vips::VImage para_jpeg = normalizar(realcada);
            QByteArray dados;
            {
                // The encoder holds the whole picture's coefficients for its optimised
                // tables: a few at once, not one per preparing thread.
                g_codificando.acquire();
                struct Vez {
                    ~Vez() { g_codificando.release(); }
                } vez;
                dados = codificar_jpeg(para_jpeg, QUALIDADE_GUARDADA);
            }
            QFile f(jpeg);
            if (!f.open(QIODevice::WriteOnly) || f.write(dados) != dados.size())
                throw Erro(QStringLiteral("Não consegui gravar a imagem temporária: %1").arg(f.errorString()));
            item.imagem = std::make_shared<ImagemGuardada>(arquivo, realcada.width(), realcada.height(), realcada.bands(),
                                                           jpeg, std::int64_t(dados.size()), para_jpeg.bands() == 1);
        } catch (...) {
            QFile::remove(arquivo);
            QFile::remove(jpeg);
            throw;
        }
    } catch (const vips::VError& e) {
        throw Erro(motivo_vips(QString::fromUtf8(e.what()), caminho));
    }
    if (auto d = data_captura(caminho)) {
        item.data = *d;
        item.tem_exif = true;
    } else {
        item.data = _data_arquivo(caminho);
    }
    item.hash = hash_arquivo(caminho);
    return item;
}

QStringList _quebrar_texto(const QString& texto, double largura_mm, bool negrito, double tamanho_pt) {
    static thread_local Relatorio medidor;
    QStringList l = medidor.quebrar_linhas(texto, negrito ? Fonte::Negrito : Fonte::Normal, tamanho_pt, mm_para_pt(largura_mm));
    if (l.isEmpty()) l << QString();
    return l;
}

QString chave_data(const QString& data) {
    const QStringList partes = data.split(QChar(' '));
    if (partes.size() == 2) {
        const QStringList d = partes[0].split(QChar('/'));
        if (d.size() == 3) return d[2] + d[1] + d[0] + partes[1];
    }
    return data;
}

// ---- The build ---------------------------------------------------------------------

namespace {

constexpr double MARGEM_INDICE = 18.0;
constexpr double MARGEM_PAGINA = 14.0;
constexpr double VAO = 6.0;

struct Tentativa {
    int qualidade;
    int largura;
};
constexpr Tentativa TENTATIVAS[] = {{92, 2400}, {88, 2000}, {82, 1700}, {75, 1400}, {68, 1200}, {60, 1000}, {50, 900}};
// Items keep the first attempt's JPEG.
static_assert(TENTATIVAS[0].qualidade == QUALIDADE_GUARDADA && TENTATIVAS[0].largura == LARGURA_GUARDADA);

QString dois_digitos(int n) { return QStringLiteral("%1").arg(n, 2, 10, QChar('0')); }

// One picture of a build: its JPEG in memory, or the item's own file of it.
struct JpegDesenho {
    QByteArray jpeg;
    QString arquivo;
    std::int64_t bytes = 0;
    int largura = 0, altura = 0;
    bool cinza = false;
};

JpegDesenho _imagem_para_canvas(const ItemImagem& item, int largura_alvo, int qualidade) {
    if (!item.imagem) throw Erro(QStringLiteral("%1: imagem não preparada.").arg(item.nome));
    const ImagemGuardada& g = *item.imagem;
    // Not resized at this width, and at the quality it was kept at: the same bytes.
    if (!g.jpeg().isEmpty() && qualidade == QUALIDADE_GUARDADA && g.largura() <= largura_alvo)
        return {{}, g.jpeg(), g.bytes_jpeg(), g.largura(), g.altura(), g.jpeg_cinza()};
    try {
        vips::VImage img = g.carregar();
        if (img.width() > largura_alvo) {
            const double hs = double(largura_alvo) / img.width();
            const int altura = std::max(1, int(double(img.height()) * hs));
            img = img.resize(hs, vips::VImage::option()
                                     ->set("vscale", double(altura) / img.height())
                                     ->set("kernel", VIPS_KERNEL_LANCZOS3));
        }
        img = normalizar(img);
        QByteArray jpeg = codificar_jpeg(img, qualidade);
        const std::int64_t n = jpeg.size();
        return {std::move(jpeg), {}, n, img.width(), img.height(), img.bands() == 1};
    } catch (const vips::VError& e) {
        throw Erro(QStringLiteral("%1: %2").arg(item.nome, motivo_vips(QString::fromUtf8(e.what()))));
    }
}

void _desenhar_indice(Relatorio& r, const std::vector<ItemImagem>& itens, const OpcoesPdfImagens& o) {
    const double m = MARGEM_INDICE;
    const double topo = 297.0 - m, direita = 210.0 - m, largura_texto = 210.0 - 2 * m;
    r.nova_pagina();
    double y = topo;
    r.texto(m, y, o.titulo.isEmpty() ? QStringLiteral("Relação de imagens") : o.titulo, Fonte::Negrito, 15);
    y -= 8;
    const Cor cinza35 = Cor::cinza(0.35), cinza40 = Cor::cinza(0.4);
    r.texto(m, y, QStringLiteral("%1 imagem(ns)").arg(itens.size()), Fonte::Normal, 8.5, cinza35);
    if (o.hash)
        r.texto_direita(direita, y, QStringLiteral("SHA-256 do arquivo original (12 primeiros caracteres)"), Fonte::Normal,
                        8.5, cinza35);
    y -= 5;
    r.linha(m, y, direita, y, 0.6);
    y -= 6;
    for (size_t i = 0; i < itens.size(); ++i) {
        const ItemImagem& it = itens[i];
        if (y < m + 20) {
            r.nova_pagina();
            y = topo;
        }
        r.texto(m, y, QStringLiteral("Imagem ") + dois_digitos(int(i) + 1), Fonte::Negrito, 9);
        QStringList linhas = _quebrar_texto(it.legenda.isEmpty() ? it.nome : it.legenda, largura_texto - 62, false, 9);
        if (linhas.size() > 3) linhas = linhas.mid(0, 3);
        r.texto(m + 22, y, linhas[0], Fonte::Normal, 9);
        r.texto_direita(o.hash ? direita - 34 : direita, y, it.data, Fonte::Normal, 8, cinza40);
        if (o.hash) r.texto_direita(direita, y, it.hash.left(12), Fonte::Normal, 8, cinza40);
        y -= 5;
        for (int k = 1; k < linhas.size(); ++k) {
            r.texto(m + 22, y, linhas[k], Fonte::Normal, 9);
            y -= 5;
        }
        y -= 1.5;
    }
}

// The limit a build must stay within, in bytes; nullopt without limits.
std::optional<double> limite_bytes(const PerfilTribunal& p, int paginas) {
    std::optional<double> l;
    if (p.mb_arquivo) l = *p.mb_arquivo * 1024.0 * 1024.0;
    if (p.kb_pagina) {
        const double porpag = *p.kb_pagina * 1024.0 * std::max(1, paginas);
        l = l ? std::min(*l, porpag) : porpag;
    }
    return l;
}

struct NaoCabe {};

// The canvas keeps every picture it is given until it writes the file: 200 photos would
// sit in memory twice. It gets a header-only stand-in instead (size and channels, and
// a comment with the picture's number); the real JPEG goes to a private file and is
// streamed into the PDF from there when it is written.
QByteArray substituto_jpeg(int indice, int largura, int altura, bool cinza) {
    QByteArray b;
    auto u16 = [&b](int v) { b.append(char((v >> 8) & 0xFF)).append(char(v & 0xFF)); };
    b.append("\xFF\xD8", 2);
    const QByteArray marca = "ARQIMG:" + QByteArray::number(indice);
    b.append("\xFF\xFE", 2);
    u16(int(marca.size()) + 2);
    b.append(marca);
    const int nc = cinza ? 1 : 3;
    b.append("\xFF\xC0", 2);
    u16(8 + 3 * nc);
    b.append(char(8));
    u16(altura);
    u16(largura);
    b.append(char(nc));
    for (int c = 1; c <= nc; ++c) b.append(char(c)).append(char(0x11)).append(char(0));
    b.append("\xFF\xD9", 2);
    return b;
}

int indice_substituto(const QByteArray& dados) {
    const qsizetype p = dados.indexOf("ARQIMG:");
    if (p < 0) return -1;
    qsizetype f = p + 7;
    while (f < dados.size() && std::isdigit(static_cast<unsigned char>(dados[f]))) ++f;
    return dados.mid(p + 7, f - p - 7).toInt();
}

// The small file of the canvas, with each stand-in replaced by its JPEG file.
void gravar_com_imagens(const QString& esboco, const QStringList& jpegs, const QString& saida) {
    try {
        QPDF q;
        q.setSuppressWarnings(true);
        const QByteArray nome = QFile::encodeName(esboco);
        q.processFile(nome.constData());
        for (QPDFObjectHandle o : q.getAllObjects()) {
            if (!o.isStream() || !o.getDict().getKey("/Subtype").isNameAndEquals("/Image")) continue;
            const int i = indice_substituto(QByteArray::fromStdString(
                std::string(reinterpret_cast<const char*>(o.getRawStreamData()->getBuffer()), o.getRawStreamData()->getSize())));
            if (i < 0 || i >= jpegs.size()) continue;
            o.replaceStreamData(QUtil::file_provider(QFile::encodeName(jpegs[i]).toStdString()),
                                QPDFObjectHandle::newName("/DCTDecode"), QPDFObjectHandle::newNull());
        }
        garantir_pasta_de(saida);
        SaidaSegura s(saida);
        {
            const QByteArray t = QFile::encodeName(s.temporario());
            QPDFWriter w(q, t.constData());
            w.setStreamDataMode(qpdf_s_preserve);
            w.write();
        }
        s.esperar_pdf(int(QPDFPageDocumentHelper(q).getAllPages().size()));
        s.concluir();
    } catch (const Erro&) {
        throw;
    } catch (const std::exception& e) {
        throw Erro(QStringLiteral("Não consegui gravar %1: %2").arg(nome_base(saida), mensagem_qpdf(e)));
    }
}

// Pictures already encoded for an attempt, by item index.
using Codificadas = std::map<int, JpegDesenho>;

// As many encoders as the machine has cores: each picture is one thread of work.
int codificadores() { return std::clamp(QThread::idealThreadCount(), 1, 16); }

// One build at a quality and width; false when it was abandoned because the pictures
// alone already exceed `limite` (only when abandonar is set).
bool _montar_uma_vez(const std::vector<ItemImagem>& itens, const QString& saida, const OpcoesPdfImagens& o,
                     Tentativa t, std::optional<double> limite, bool abandonar, const Codificadas& prontas = {}) {
    PastaPrivada pasta;
    QStringList jpegs(QStringList(itens.size(), QString()));
    Relatorio r;
    r.metadados(o.titulo.isEmpty() ? nome_base(saida) : o.titulo);
    if (o.indice) _desenhar_indice(r, itens, o);

    const int por = o.por_pagina == 2 || o.por_pagina == 4 ? o.por_pagina : 1;
    const int colunas = por == 1 ? 1 : 2, linhas = por == 4 ? 2 : 1;
    const double faixa = por == 1 ? 12.0 : 9.0;
    const double m = MARGEM_PAGINA;
    const double cw = (210.0 - 2 * m - VAO * (colunas - 1)) / colunas;
    const double ch = (297.0 - 2 * m - VAO * (linhas - 1)) / linhas;
    const Cor moldura = Cor::cinza(0.75), rodape = Cor::cinza(0.45);
    const double tam_rotulo = por == 1 ? 9.0 : 8.0, tam_legenda = por == 1 ? 9.0 : 7.5;
    double soma = 0;

    try {
        em_ordem<int, JpegDesenho>(
            int(itens.size()), codificadores(), [] { return 0; },
            [&](int&, int i) {
                if (auto p = prontas.find(i); p != prontas.end()) return p->second;
                return _imagem_para_canvas(itens[size_t(i)], t.largura, t.qualidade);
            },
            nullptr,
            [&](int i, JpegDesenho& j) {
                soma += double(j.bytes);
                if (abandonar && limite && soma > *limite) throw NaoCabe{};
                const ItemImagem& it = itens[size_t(i)];
                const int slot = i % por;
                if (slot == 0) r.nova_pagina();
                const int col = slot % colunas, lin = slot / colunas;
                const double x0 = m + col * (cw + VAO);
                const double topo = 297.0 - m - lin * (ch + VAO);
                const double esc = std::min(mm_para_pt(cw) / j.largura, mm_para_pt(ch - faixa) / j.altura);
                const double wmm = pt_para_mm(j.largura * esc), hmm = pt_para_mm(j.altura * esc);
                const double x = x0 + (cw - wmm) / 2.0, yb = topo - hmm;
                if (!j.arquivo.isEmpty()) {
                    jpegs[i] = j.arquivo;
                } else {
                    jpegs[i] = QDir(pasta.caminho()).filePath(QStringLiteral("%1.jpg").arg(i));
                    // Scratch of this build only: no sync, gone with the folder.
                    QFile f(jpegs[i]);
                    if (!f.open(QIODevice::WriteOnly) || f.write(j.jpeg) != j.jpeg.size())
                        throw Erro(QStringLiteral("Não consegui gravar a imagem temporária: %1").arg(f.errorString()));
                }
                r.imagem_jpeg(substituto_jpeg(i, j.largura, j.altura, j.cinza), x, yb, wmm, hmm);
                j.jpeg.clear();
                r.retangulo(x, yb, wmm, hmm, nullptr, &moldura, 0.4);
                double y = yb - 5;
                const QString rotulo = QStringLiteral("Imagem ") + dois_digitos(i + 1);
                r.texto(x0, y, rotulo, Fonte::Negrito, tam_rotulo);
                const double recuo = r.largura_mm(rotulo + QStringLiteral("  "), Fonte::Negrito, 9);
                QStringList leg = r.quebrar_linhas(it.legenda, Fonte::Normal, 9, mm_para_pt(cw - recuo));
                if (leg.isEmpty()) leg << QString();
                if (leg.size() > 2) leg = leg.mid(0, 2);
                for (int k = 0; k < leg.size(); ++k) {
                    if (k > 0) y -= 4;
                    r.texto(x0 + recuo, y, leg[k], Fonte::Normal, tam_legenda);
                }
                y -= 4;
                QString pe = it.nome;
                if (!it.data.isEmpty())
                    pe += QStringLiteral("   |   ") +
                          (it.tem_exif ? QStringLiteral("capturada em") : QStringLiteral("arquivo de")) + QChar(' ') +
                          it.data;
                if (o.hash) pe += QStringLiteral("   |   SHA-256 ") + it.hash.left(16);
                r.texto(x0, y, pe.left(200), Fonte::Normal, 6.5, rodape);
            });
    } catch (const NaoCabe&) {
        return false;
    }
    const QString esboco = QDir(pasta.caminho()).filePath(QStringLiteral("esboco.pdf"));
    r.salvar(esboco);
    gravar_com_imagens(esboco, jpegs, saida);
    return true;
}

}  // namespace

namespace {

// Below this many pictures every attempt is cheap: the ladder is walked step by step.
constexpr int AMOSTRA_A_PARTIR_DE = 12;
// An attempt is passed over only when its estimate is this far above the limit.
constexpr double FOLGA_DA_ESTIMATIVA = 0.12;

struct Inicio {
    int tentativa = 0;
    Codificadas prontas;  // the sample's pictures at that attempt
};

// The first attempt worth building. The first attempt's sizes are known exactly (each
// item keeps its JPEG); a later one is estimated from a sample of pictures spread over
// the list, encoded at its quality and width, in proportion to the first attempt's
// sizes. Attempts estimated clearly over the limit are passed over: their builds
// would each encode most of the pictures only to be abandoned.
Inicio primeira_a_construir(const std::vector<ItemImagem>& itens, double limite, const Progresso& progresso) {
    Inicio r;
    const int n = int(itens.size());
    if (n < AMOSTRA_A_PARTIR_DE) return r;
    double primeira = 0;
    for (const ItemImagem& it : itens) {
        if (!it.imagem || it.imagem->jpeg().isEmpty()) return r;
        primeira += double(it.imagem->bytes_jpeg());
    }
    if (primeira <= limite) return r;
    const int m = std::clamp(n / 8, AMOSTRA_A_PARTIR_DE, 32);
    std::vector<int> amostra(size_t(m), 0);
    double amostra_primeira = 0;
    for (int j = 0; j < m; ++j) {
        amostra[size_t(j)] = int((2LL * j + 1) * n / (2LL * m));
        amostra_primeira += double(itens[size_t(amostra[size_t(j)])].imagem->bytes_jpeg());
    }
    avisar(progresso, QStringLiteral("Estimando o tamanho do PDF..."));
    const int ultima = int(std::size(TENTATIVAS)) - 1;
    for (int k = 1; k <= ultima; ++k) {
        verificar_cancelamento();
        Codificadas cod;
        double soma = 0;
        em_ordem<int, JpegDesenho>(
            m, codificadores(), [] { return 0; },
            [&](int&, int j) {
                return _imagem_para_canvas(itens[size_t(amostra[size_t(j)])], TENTATIVAS[k].largura, TENTATIVAS[k].qualidade);
            },
            nullptr,
            [&](int j, JpegDesenho& d) {
                soma += double(d.bytes);
                cod.emplace(amostra[size_t(j)], std::move(d));
            });
        if (k == ultima || primeira * soma / std::max(1.0, amostra_primeira) <= limite * (1.0 + FOLGA_DA_ESTIMATIVA)) {
            r.tentativa = k;
            r.prontas = std::move(cod);
            return r;
        }
    }
    return r;
}

}  // namespace

ResultadoPdfImagens gerar_pdf_de_imagens(const std::vector<ItemImagem>& itens, const QString& saida,
                                         const OpcoesPdfImagens& opcoes, const Progresso& progresso) {
    if (itens.empty()) throw Erro(QStringLiteral("Adicione ao menos uma imagem."));
    const int por = opcoes.por_pagina == 2 || opcoes.por_pagina == 4 ? opcoes.por_pagina : 1;
    ResultadoPdfImagens r;
    r.paginas = std::max(1, int((itens.size() + size_t(por) - 1) / size_t(por))) + (opcoes.indice ? 1 : 0);
    const auto limite = limite_bytes(opcoes.perfil, r.paginas);
    const int n = int(std::size(TENTATIVAS));
    verificar_cancelamento();
    const Inicio inicio = limite ? primeira_a_construir(itens, *limite, progresso) : Inicio{};
    for (int k = inicio.tentativa; k < n; ++k) {
        verificar_cancelamento();
        progresso.passo(k + 1, n, QStringLiteral("Gerando o PDF (tentativa %1 de 7)...").arg(k + 1));
        const Tentativa t = TENTATIVAS[k];
        const bool ultima = k == n - 1;
        // An attempt whose pictures alone pass the limit cannot fit: it is not written.
        if (!_montar_uma_vez(itens, saida, opcoes, t, limite, !ultima, k == inicio.tentativa ? inicio.prontas : Codificadas{}))
            continue;
        r.qualidade = t.qualidade;
        r.largura = t.largura;
        r.bytes = QFileInfo(saida).size();
        r.ajustado = dentro_do_limite(opcoes.perfil, r.bytes, r.paginas);
        if (r.ajustado) return r;
    }
    r.ajustado = false;
    return r;
}

QStringList dividir_pdf(const QString& caminho, double mb_maximo, const Progresso& progresso) {
    const double limite = mb_maximo * 1024.0 * 1024.0;
    if (double(QFileInfo(caminho).size()) <= limite) return {caminho};
    const QString base = sem_extensao(caminho);
    // Parts of an earlier, longer run of the same name would be filed with these.
    const QDir pasta(pasta_de(caminho));
    const QRegularExpression velha(QStringLiteral("^") + QRegularExpression::escape(nome_base(base)) +
                                   QStringLiteral(" - parte \\d{2,}\\.pdf$"));
    for (const QString& f : pasta.entryList(QDir::Files))
        if (velha.match(f).hasMatch()) QFile::remove(pasta.filePath(f));

    QStringList partes;
    try {
        QPDF entrada;
        entrada.setSuppressWarnings(true);
        const QByteArray nome = QFile::encodeName(caminho);
        entrada.processFile(nome.constData());
        std::vector<QPDFPageObjectHelper> paginas = QPDFPageDocumentHelper(entrada).getAllPages();
        auto nova = [] {
            auto q = std::make_unique<QPDF>();
            q->emptyPDF();
            return q;
        };
        auto medir = [](QPDF& q) {
            QPDFWriter w(q);
            w.setOutputMemory();
            w.setCompressStreams(true);
            w.write();
            return double(w.getBufferSharedPointer()->getSize());
        };
        auto gravar = [&](QPDF& q) {
            const QString destino = base + QStringLiteral(" - parte ") + dois_digitos(int(partes.size()) + 1) + QStringLiteral(".pdf");
            SaidaSegura s(destino);
            {
                const QByteArray t = QFile::encodeName(s.temporario());
                QPDFWriter w(q, t.constData());
                w.setCompressStreams(true);
                w.write();
            }
            s.esperar_pdf(int(QPDFPageDocumentHelper(q).getAllPages().size()));
            s.concluir();
            partes << destino;
        };
        std::unique_ptr<QPDF> atual = nova();
        int nesta = 0;
        for (size_t i = 0; i < paginas.size(); ++i) {
            verificar_cancelamento();
            avisar(progresso, QStringLiteral("Dividindo... parte %1").arg(partes.size() + 1));
            QPDFPageDocumentHelper(*atual).addPage(paginas[i], false);
            ++nesta;
            if (medir(*atual) > limite && nesta > 1) {
                QPDFPageDocumentHelper h(*atual);
                h.removePage(h.getAllPages().back());
                gravar(*atual);
                atual = nova();
                QPDFPageDocumentHelper(*atual).addPage(paginas[i], false);
                nesta = 1;
            }
        }
        if (nesta > 0) gravar(*atual);
    } catch (const Erro&) {
        throw;
    } catch (const std::exception& e) {
        throw Erro(QStringLiteral("Não consegui dividir %1: %2").arg(nome_base(caminho), mensagem_qpdf(e)));
    }
    return partes;
}

// ---- The whole report ----------------------------------------------------------------

ItensPreparados preparar_itens(const QStringList& entradas, const Progresso& progresso) {
    ItensPreparados r;
    QStringList arquivos;
    QSet<QString> vistos;
    auto acrescentar = [&](const QString& f) {
        const QFileInfo fi(f);
        const QString chave = fi.exists() ? fi.canonicalFilePath() : fi.absoluteFilePath();
        if (vistos.contains(chave)) return;
        vistos.insert(chave);
        arquivos << fi.absoluteFilePath();
    };
    for (const QString& e : entradas) {
        const QFileInfo fi(e);
        if (fi.isDir() || eh_compactado(e)) {
            const Colecao c = coletar_arquivos(e, EXTENSOES_IMAGEM, true, true, progresso);
            r.compactados += c.zips;
            for (const QString& f : c.arquivos) acrescentar(f);
        } else if (!fi.exists()) {
            r.nao_incluidas << QStringLiteral("%1: arquivo não encontrado").arg(nome_base(e));
        } else {
            acrescentar(e);
        }
    }
    const int n = int(arquivos.size());
    struct Preparo {
        std::optional<ItemImagem> item;
        QString erro;
    };
    const int trabalhadores = std::clamp(QThread::idealThreadCount(), 1, 16);
    em_ordem<int, Preparo>(
        n, trabalhadores, [] { return 0; },
        [&](int&, int i) {
            Preparo p;
            try {
                p.item = preparar_item(arquivos[i]);
            } catch (const Interrompida&) {
                throw;
            } catch (const std::exception& e) {
                p.erro = mensagem_de(e);
            }
            return p;
        },
        [&](int i) { progresso.passo(i + 1, n, QStringLiteral("Lendo %1 de %2: %3").arg(i + 1).arg(n).arg(nome_base(arquivos[i]))); },
        [&](int i, Preparo& p) {
            if (p.item) r.itens.push_back(std::move(*p.item));
            else r.nao_incluidas << nome_base(arquivos[i]) + QStringLiteral(": ") + p.erro;
        });
    return r;
}

ResultadoRelatorioImagens relatorio_de_imagens(const std::vector<ItemImagem>& itens, const QString& saida,
                                               const OpcoesPdfImagens& opcoes, bool dividir, bool certidao,
                                               const QStringList& nao_incluidas, const QString& nome_perfil,
                                               const Progresso& progresso) {
    if (itens.empty()) throw Erro(QStringLiteral("Adicione ao menos uma imagem."));
    QStringList origens;
    for (const ItemImagem& it : itens) origens << it.caminho;
    // A photo is never written over by its own report.
    verificar_saida_distinta(origens, saida);
    garantir_pasta_de(saida);

    ResultadoRelatorioImagens r;
    r.imagens = int(itens.size());
    r.nao_incluidas = nao_incluidas;
    r.pdf = gerar_pdf_de_imagens(itens, saida, opcoes, progresso);
    r.arquivos = QStringList{saida};
    const auto& mb = opcoes.perfil.mb_arquivo;
    if (dividir && mb && double(r.pdf.bytes) > *mb * 1024.0 * 1024.0) {
        avisar(progresso, QStringLiteral("Dividindo em partes..."));
        r.arquivos = dividir_pdf(saida, *mb, progresso);
    }
    if (opcoes.perfil.kb_pagina) {
        avisar(progresso, QStringLiteral("Medindo cada página..."));
        for (const QString& f : r.arquivos) r.paginas_excedentes += int(verificar_paginas(f, opcoes.perfil).excedentes.size());
    }
    if (certidao) {
        avisar(progresso, QStringLiteral("Gerando a certidão..."));
        Parametros p;
        p.emplace_back(QStringLiteral("Título"), opcoes.titulo);
        p.emplace_back(QStringLiteral("Perfil"), nome_perfil.isEmpty() ? QStringLiteral("sem limite") : nome_perfil);
        p.emplace_back(QStringLiteral("Imagens por página"), QString::number(opcoes.por_pagina));
        p.emplace_back(QStringLiteral("Imagens incluídas"), QString::number(itens.size()));
        p.emplace_back(QStringLiteral("Qualidade JPEG"), QString::number(r.pdf.qualidade));
        p.emplace_back(QStringLiteral("Largura das imagens (px)"), QString::number(r.pdf.largura));
        QString obs = QStringLiteral(
            "Cada imagem foi classificada e realçada para leitura; o SHA-256 acima é o do arquivo original.");
        if (!nao_incluidas.isEmpty())
            obs += QStringLiteral("\nArquivos não incluídos:\n") + nao_incluidas.join(QChar('\n'));
        r.certidao = gerar_certidao(QStringLiteral("Imagens para PDF com índice e hash"), origens, r.arquivos, p,
                                    sem_extensao(saida) + QStringLiteral(" - certidao.pdf"), obs);
    }
    return r;
}

}  // namespace arquedoc

namespace arquedoc {

QString nome_sugerido_pdf(const QString& titulo) {
    QString r;
    for (QChar c : titulo)
        if (c.isLetterOrNumber() || c == QChar(' ') || c == QChar('-') || c == QChar('_')) r += c;
    r = r.trimmed();
    if (r.isEmpty()) r = QStringLiteral("documentos");
    return r + QStringLiteral(".pdf");
}

QString resumo_imagens(const ResultadoRelatorioImagens& r) {
    const std::int64_t k = r.pdf.bytes / 1024;
    const int p = std::max(1, r.pdf.paginas);
    return QStringLiteral("Pronto: %1 página(s)").arg(r.pdf.paginas) + SEPARADOR + QStringLiteral("%1 KB").arg(k) +
           SEPARADOR + QStringLiteral("%1 KB por página").arg(k / p);
}

QStringList avisos_imagens(const ResultadoRelatorioImagens& r) {
    QStringList a;
    if (!r.pdf.ajustado)
        a << QStringLiteral("Não consegui deixar o arquivo dentro do limite do perfil sem comprometer demais a leitura.\n\n"
                            "Sugestões: divida em dois documentos, use 2 imagens por página, ou escolha um perfil sem limite.");
    if (r.paginas_excedentes > 0)
        a << QStringLiteral("%1 página(s) acima do limite por página do perfil, medidas uma a uma.").arg(r.paginas_excedentes);
    if (!r.nao_incluidas.isEmpty())
        a << QStringLiteral("%1 arquivo(s) não incluído(s):\n").arg(r.nao_incluidas.size()) + r.nao_incluidas.join(QChar('\n'));
    return a;
}

}  // namespace arquedoc
