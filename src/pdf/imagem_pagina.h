#pragma once
// Pages as pictures: opening a PDF for rendering, the displayed size of a page, and
// one page rendered and encoded as JPEG. Shared by OCR and the optimizer.
#include <QByteArray>
#include <QString>
#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

namespace poppler {
class document;
class page;
}  // namespace poppler

namespace arquedoc {

// Opens PDF bytes for rendering; the bytes must outlive the document. Throws Erro
// naming the file when it is not a readable PDF or is locked by a password.
std::unique_ptr<poppler::document> abrir_para_renderizar(const QByteArray& dados, const QString& nome);
// Opens a PDF file for rendering, read from disk as pages need it (nothing held in
// memory); the same refusals as abrir_para_renderizar.
std::unique_ptr<poppler::document> abrir_arquivo_para_renderizar(const QString& caminho);
// Reads the file (bounded) for abrir_para_renderizar.
QByteArray ler_pdf(const QString& caminho);

struct TamanhoPagina {
    double largura = 0, altura = 0;  // points, as displayed (rotation applied)
};
TamanhoPagina tamanho_exibido(const poppler::page* pagina);

struct ImagemPagina {
    QByteArray jpeg;
    int largura = 0, altura = 0;  // pixels
    bool cinza = false;           // encoded with one channel
    // The JPEG deflated once more at level 9, when that saves more than 256 bytes
    // (see comprimir_jpeg); empty otherwise. The output then stores this form.
    QByteArray desinflavel;
    // Sizes of the JPEGs of smaller copies of the picture (see Reducao), in order.
    std::vector<qsizetype> tamanhos_menores;
    // The encoded pixels, rows packed, one band when cinza: kept only when asked, for
    // smaller copies measured later (tamanho_reduzido).
    std::vector<unsigned char> pixels;
    // Bytes the picture takes in the output file.
    qsizetype bytes_gravados() const { return desinflavel.isEmpty() ? jpeg.size() : desinflavel.size(); }
};

enum class ModoCor {
    Automatico,  // grey when the rendered page has no colour, else colour
    Cinza,       // always 8-bit grey (BT.601 luma)
};

// Renders the page upright at `escala` pixels per point and encodes it as a baseline
// JPEG with optimised Huffman tables, 4:2:0 chroma and no metadata. `desenho_cinza` draws straight into an 8-bit grey bitmap:
// only for pages that draw nothing but grey (pagina_so_cinza), where it gives the
// very pixels of the colour drawing at a third of the memory and much less work.
// A smaller copy of the rendered picture (fator < 1, linear resampling) encoded at
// its own quality, only to be measured: a cheap guess of what a render at that
// resolution would weigh.
struct Reducao {
    double fator;
    int qualidade;
};
ImagemPagina renderizar_jpeg(const poppler::page* pagina, double escala, int qualidade, ModoCor modo,
                             bool desenho_cinza = false, const std::vector<Reducao>& menores = {},
                             bool guardar_pixels = false);

// The page picture made from a page's one full-page JPEG (see imagem_inteira) without
// the renderer: decoded (shrunk by the decoder when far larger), averaged down to
// exactly largura × altura, then told grey, encoded and measured as renderizar_jpeg
// does. Nothing when the JPEG is not what the page declares (its components, and
// its size when `declarada_*` are given), smaller than the target, or damaged: the
// page is then to be rendered.
std::optional<ImagemPagina> recodificar_jpeg(const QByteArray& jpeg, int componentes, int largura, int altura,
                                             int qualidade, ModoCor modo, const std::vector<Reducao>& menores = {},
                                             int declarada_largura = 0, int declarada_altura = 0,
                                             bool guardar_pixels = false);

// The size of the JPEG of a smaller copy of a picture made with guardar_pixels: the
// same as its tamanhos_menores entry would have been.
qsizetype tamanho_reduzido(const ImagemPagina& imagem, const Reducao& reducao);

// A page rendered upright at `escala` pixels per point, as packed RGB rows.
struct PixelsRgb {
    std::vector<unsigned char> rgb;
    int largura = 0, altura = 0;
    unsigned char* linha(int y) { return rgb.data() + std::size_t(y) * std::size_t(largura) * 3; }
};
PixelsRgb renderizar_rgb(const poppler::page* pagina, double escala);

// Encodes pixels (RGB, or grey with bandas 1; rows `passo` bytes apart) as a baseline
// JPEG with optimised Huffman tables and no metadata.
QByteArray codificar_jpeg_pixels(const unsigned char* pixels, int largura, int altura, std::ptrdiff_t passo, int bandas,
                                 int qualidade);

// Fills imagem.desinflavel when a level-9 deflate over the JPEG saves more than 256
// bytes (scans often carry that much slack). Meant for the workers, not the writer.
void comprimir_jpeg(ImagemPagina& imagem);

}  // namespace arquedoc
