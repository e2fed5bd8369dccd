#pragma once
// Pages as pictures: opening a PDF for rendering, the displayed size of a page, and
// one page rendered and encoded as JPEG. Shared by OCR and the optimizer.
#include <QByteArray>
#include <QString>
#include <memory>

namespace poppler {
class document;
class page;
}  // namespace poppler

namespace arquedoc {

// Opens PDF bytes for rendering; the bytes must outlive the document. Throws Erro
// naming the file when it is not a readable PDF or is locked by a password.
std::unique_ptr<poppler::document> abrir_para_renderizar(const QByteArray& dados, const QString& nome);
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
};

enum class ModoCor {
    Automatico,  // grey when the rendered page has no colour, else colour
    Cinza,       // always 8-bit grey (BT.601 luma)
};

// Renders the page upright at `escala` pixels per point and encodes it as a baseline
// JPEG with optimised Huffman tables, 4:2:0 chroma, no metadata, and the resolution
// recorded in its header.
ImagemPagina renderizar_jpeg(const poppler::page* pagina, double escala, int qualidade, ModoCor modo);

// libvips started once per process.
void iniciar_vips();

// Poppler's complaints about damaged files kept off stderr, where the command line
// writes its progress: the caller reports an unreadable file in its own words.
void calar_poppler();

// Poppler's one-time set-up (its colour profile) done once, before any page is drawn
// or read on a worker; opens with calar_poppler. Every parallel renderer goes through
// abrir_para_renderizar, which calls it.
void preparar_poppler();

}  // namespace arquedoc
