/*
 * Recognises a PDF page that is just one JPEG laid over its whole area, and fetches that JPEG. The
 * check walks from the cheap page attributes to the image dictionary and last to the content
 * stream, and leaves at the first mismatch. What it learns is kept as an object number and a few
 * plain values, not as a live handle, so the fetch must be given the same document the page came
 * from. Both steps turn qpdf's exceptions into an empty result, which callers read as "draw the
 * page instead".
 */
#include "pdf/imagem_inteira.h"

#include "comum/numeros.h"

#include <QString>
#include <cmath>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>
#include <qpdf/Pl_Buffer.hh>
#include <qpdf/Pl_Flate.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

namespace arquedoc {

std::optional<ImagemInteira> imagem_inteira(QPDFPageObjectHelper& pagina, double folga_pt) {
    try {
        // The rotation may sit on a parent node of the page tree.
        QPDFObjectHandle giro = pagina.getAttribute("/Rotate", false);
        // No /Rotate at all passes, and so do 0 and 360; 90 or a value that is not an integer is
        // refused, since the stored picture would not be upright.
        if (!giro.isNull() && (!giro.isInteger() || giro.getIntValue() % 360 != 0)) return std::nullopt;
        // Annotations are drawn over the picture.
        QPDFObjectHandle notas = pagina.getObjectHandle().getKey("/Annots");
        if (notas.isArray() && notas.getArrayNItems() > 0) return std::nullopt;
        const QPDFObjectHandle::Rectangle mb = pagina.getMediaBox().getArrayAsRectangle();
        const QPDFObjectHandle::Rectangle cb = pagina.getCropBox().getArrayAsRectangle();
        // Boxes may differ by rounding noise of 0.01 point. An empty or inverted media box is
        // refused too, as the matrix is later compared with its width and height.
        if (std::abs(mb.llx - cb.llx) > 0.01 || std::abs(mb.lly - cb.lly) > 0.01 || std::abs(mb.urx - cb.urx) > 0.01 ||
            std::abs(mb.ury - cb.ury) > 0.01 || mb.urx <= mb.llx || mb.ury <= mb.lly)
            return std::nullopt;
        std::map<std::string, QPDFObjectHandle> imagens = pagina.getImages();
        // With exactly one entry, begin() is the picture, and its key, such as /Im0, is the name
        // the content has to draw.
        if (imagens.size() != 1 || !pagina.getFormXObjects().empty()) return std::nullopt;
        const std::string nome = imagens.begin()->first;
        QPDFObjectHandle img = imagens.begin()->second;
        QPDFObjectHandle d = img.getDict();
        ImagemInteira r;
        r.objeto = img.getObjGen();
        // Plain JPEG, or JPEG under deflate as this program writes it.
        QPDFObjectHandle filtro = d.getKey("/Filter");
        // [/FlateDecode /DCTDecode] sets desinflar and leaves /DCTDecode to be tested below. Any
        // other pair stays an array and fails the name test.
        if (filtro.isArray() && filtro.getArrayNItems() == 2 && filtro.getArrayItem(0).isName() &&
            filtro.getArrayItem(0).getName() == "/FlateDecode") {
            r.desinflar = true;
            filtro = filtro.getArrayItem(1);
        }
        if (filtro.isArray() && filtro.getArrayNItems() == 1) filtro = filtro.getArrayItem(0);
        if (!filtro.isName() || filtro.getName() != "/DCTDecode") return std::nullopt;
        if (!d.getKey("/BitsPerComponent").isInteger() || d.getKey("/BitsPerComponent").getIntValue() != 8)
            return std::nullopt;
        QPDFObjectHandle cs = d.getKey("/ColorSpace");
        // An ICC profile or a palette is written as an array, so it fails isName() and the page is
        // drawn with its colours managed there.
        if (!cs.isName() || (cs.getName() != "/DeviceGray" && cs.getName() != "/DeviceRGB")) return std::nullopt;
        r.componentes = cs.getName() == "/DeviceGray" ? 1 : 3;
        // Presence alone refuses the picture, even with a harmless value such as /ImageMask false;
        // only an explicit null counts as absent.
        for (const char* k : {"/Decode", "/SMask", "/Mask", "/ImageMask", "/SMaskInData"})
            if (d.hasKey(k) && !d.getKey(k).isNull()) return std::nullopt;
        // Decode parameters that change colours (ColorTransform) are not for a plain file.
        QPDFObjectHandle parametros = d.getKey("/DecodeParms");
        // Parameters run parallel to the filters, so the last entry belongs to the JPEG step.
        if (parametros.isArray())
            parametros = parametros.getArrayNItems() > 0 ? parametros.getArrayItem(parametros.getArrayNItems() - 1)
                                                         : QPDFObjectHandle::newNull();
        if (parametros.isDictionary() && parametros.hasKey("/ColorTransform")) return std::nullopt;
        // A missing or non-integer size becomes 0 and is refused below. The upper bound is what a
        // JPEG header's 16-bit fields can hold.
        const long long w = d.getKey("/Width").isInteger() ? d.getKey("/Width").getIntValue() : 0;
        const long long h = d.getKey("/Height").isInteger() ? d.getKey("/Height").getIntValue() : 0;
        if (w <= 0 || h <= 0 || w > 65535 || h > 65535) return std::nullopt;
        r.largura = int(w);
        r.altura = int(h);

        // The content must do nothing but draw that image over the page.
        Pl_Buffer buf("conteudo");
        pagina.pipeContents(&buf);
        std::unique_ptr<Buffer> b(buf.getBuffer());
        std::istringstream in(std::string(reinterpret_cast<const char*>(b->getBuffer()), b->getSize()));
        std::vector<std::string> t;
        for (std::string x; in >> x;) t.push_back(x);
        // "q 595 0 0 842 0 0 cm /Im0 Do Q" gives 11 tokens and 9 without the outer pair. Only one
        // pair is taken off, and tokens not parted by white space fail the count, so unusual but
        // valid content is simply drawn.
        if (!t.empty() && t.front() == "q" && t.back() == "Q") t = std::vector<std::string>(t.begin() + 1, t.end() - 1);
        if (t.size() != 9 || t[6] != "cm" || t[7] != nome || t[8] != "Do") return std::nullopt;
        double m[6];
        for (int i = 0; i < 6; ++i) {
            const auto v = ler_decimal(QString::fromStdString(t[size_t(i)]));
            if (!v) return std::nullopt;
            m[i] = *v;
        }
        // The matrix maps the unit square to the page: m[0] and m[3] are width and height, m[4]
        // and m[5] the lower left corner, m[1] and m[2] skew or rotation. A picture flipped by a
        // height of -842 is far from 842 and fails.
        if (std::abs(m[1]) > 1e-6 || std::abs(m[2]) > 1e-6 || std::abs(m[0] - (mb.urx - mb.llx)) > folga_pt ||
            std::abs(m[3] - (mb.ury - mb.lly)) > folga_pt || std::abs(m[4] - mb.llx) > folga_pt ||
            std::abs(m[5] - mb.lly) > folga_pt)
            return std::nullopt;
        return r;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<QByteArray> jpeg_da_imagem(QPDF& pdf, const ImagemInteira& imagem) {
    try {
        QPDFObjectHandle img = pdf.getObject(imagem.objeto);
        if (!img.isStream()) return std::nullopt;
        // Raw data is taken before any filter runs; decoding it fully would give pixels instead of
        // the JPEG file.
        std::shared_ptr<Buffer> cru = img.getRawStreamData();
        if (!cru) return std::nullopt;
        QByteArray jpeg;
        if (imagem.desinflar) {
            Pl_Buffer saida("jpeg");
            Pl_Flate inflar("inflar", &saida, Pl_Flate::a_inflate);
            inflar.write(cru->getBuffer(), cru->getSize());
            // finish() flushes the inflater and closes the buffer behind it, which can be read
            // only after that.
            inflar.finish();
            std::unique_ptr<Buffer> b(saida.getBuffer());
            jpeg = QByteArray(reinterpret_cast<const char*>(b->getBuffer()), qsizetype(b->getSize()));
        } else {
            jpeg = QByteArray(reinterpret_cast<const char*>(cru->getBuffer()), qsizetype(cru->getSize()));
        }
        // FF D8 is the start marker of every JPEG file. This catches a stream whose data does not
        // match its declared filter.
        if (jpeg.size() < 4 || static_cast<unsigned char>(jpeg[0]) != 0xFF || static_cast<unsigned char>(jpeg[1]) != 0xD8)
            return std::nullopt;
        return jpeg;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace arquedoc
