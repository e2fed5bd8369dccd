#pragma once
// PDFs whose drawing explodes: form XObjects nested in levels, each drawing the
// next many times. A couple of kilobytes expand to billions of operators.
#include <QByteArray>
#include <QFile>
#include <QString>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <string>
#include <vector>

namespace teste {

struct DesenhoRepetido {
    int niveis = 7;            // forms X0..X(n-1); the last draws a line
    int repeticoes = 20;       // each form draws the next this many times
    int paginas = 1;
    int chamadas_na_pagina = 1;  // how many times the page draws X0
    bool herdar_recursos = false;  // forms without /Resources, names from the page
    bool pela_anotacao = false;    // drawn by an annotation's appearance, not the page
    bool auto_referencia = false;  // X0 also draws itself
    bool regua = true;             // the last form draws a ruling line, else a diagonal
};

inline QByteArray pdf_desenho_repetido(const DesenhoRepetido& d) {
    QPDF pdf;
    pdf.emptyPDF();
    std::vector<QPDFObjectHandle> formas(size_t(d.niveis));
    QPDFObjectHandle xobjs_pagina = QPDFObjectHandle::newDictionary();
    for (int k = d.niveis - 1; k >= 0; --k) {
        std::string conteudo;
        if (k == d.niveis - 1) {
            conteudo = d.regua ? "0 0 m 50 0 l S\n" : "0 0 m 10 10 l S\n";
        } else {
            for (int r = 0; r < d.repeticoes; ++r) conteudo += "/X" + std::to_string(k + 1) + " Do\n";
        }
        if (k == 0 && d.auto_referencia) conteudo += "/X0 Do\n";
        QPDFObjectHandle f = QPDFObjectHandle::newStream(&pdf, conteudo);
        QPDFObjectHandle dict = f.getDict();
        dict.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
        dict.replaceKey("/Subtype", QPDFObjectHandle::newName("/Form"));
        dict.replaceKey("/BBox", QPDFObjectHandle::parse("[0 0 100 100]"));
        formas[size_t(k)] = f;
        xobjs_pagina.replaceKey("/X" + std::to_string(k), f);
    }
    for (int k = 0; k < d.niveis; ++k) {
        if (d.herdar_recursos) continue;
        QPDFObjectHandle x = QPDFObjectHandle::newDictionary();
        if (k + 1 < d.niveis) x.replaceKey("/X" + std::to_string(k + 1), formas[size_t(k + 1)]);
        if (k == 0 && d.auto_referencia) x.replaceKey("/X0", formas[0]);
        QPDFObjectHandle rec = QPDFObjectHandle::newDictionary();
        rec.replaceKey("/XObject", x);
        formas[size_t(k)].getDict().replaceKey("/Resources", rec);
    }
    QPDFPageDocumentHelper dh(pdf);
    for (int p = 0; p < d.paginas; ++p) {
        std::string conteudo;
        if (!d.pela_anotacao)
            for (int c = 0; c < d.chamadas_na_pagina; ++c) conteudo += "/X0 Do\n";
        QPDFObjectHandle rec = QPDFObjectHandle::newDictionary();
        rec.replaceKey("/XObject", xobjs_pagina);
        QPDFObjectHandle pagina = pdf.makeIndirectObject(QPDFObjectHandle::parse(
            "<< /Type /Page /MediaBox [0 0 595 842] >>"));
        pagina.replaceKey("/Resources", rec);
        pagina.replaceKey("/Contents", QPDFObjectHandle::newStream(&pdf, conteudo));
        if (d.pela_anotacao) {
            QPDFObjectHandle ap = QPDFObjectHandle::newDictionary();
            ap.replaceKey("/N", formas[0]);
            QPDFObjectHandle anot = pdf.makeIndirectObject(
                QPDFObjectHandle::parse("<< /Type /Annot /Subtype /Square /Rect [0 0 100 100] >>"));
            anot.replaceKey("/AP", ap);
            pagina.replaceKey("/Annots", QPDFObjectHandle::newArray(std::vector<QPDFObjectHandle>{anot}));
        }
        dh.addPage(pagina, false);
    }
    QPDFWriter w(pdf);
    w.setOutputMemory();
    w.setCompressStreams(true);
    w.write();
    auto b = w.getBufferSharedPointer();
    return QByteArray(reinterpret_cast<const char*>(b->getBuffer()), qsizetype(b->getSize()));
}

}  // namespace teste
