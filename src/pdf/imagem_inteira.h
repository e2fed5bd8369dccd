#pragma once
// A page that draws nothing but one JPEG picture over the whole page, as a scanner
// writes it: such a page can be read from its picture without drawing it.
#include <QByteArray>
#include <optional>
#include <qpdf/QPDFObjGen.hh>

class QPDF;
class QPDFPageObjectHelper;

namespace arquedoc {

struct ImagemInteira {
    QPDFObjGen objeto;            // the image XObject
    int largura = 0, altura = 0;  // pixels
    int componentes = 0;          // 1 grey, 3 RGB
    bool desinflar = false;       // the JPEG sits under a deflate
};

// The page's one picture when the page is exactly that: upright, crop box equal to
// the media box, no annotations, one 8-bit DCT image in DeviceGray or DeviceRGB
// without masks, /Decode or colour transform, and a content that does nothing but
// draw it over the media box (within `folga_pt` points on each edge). Anything else,
// or anything unreadable, gives nothing: the page is to be drawn.
std::optional<ImagemInteira> imagem_inteira(QPDFPageObjectHelper& pagina, double folga_pt);

// The picture's JPEG bytes as stored (inflated when needed); nothing when they do
// not start as a JPEG.
std::optional<QByteArray> jpeg_da_imagem(QPDF& pdf, const ImagemInteira& imagem);

}  // namespace arquedoc
