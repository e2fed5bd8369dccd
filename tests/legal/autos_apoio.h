#pragma once
// Scanned-looking case files for the tests: every page a picture with its lines drawn
// invisibly over it, the exact text layer an OCR engine would have left (poppler reads
// it back line by line).
#include "comum/relatorio.h"

#include <QFile>
#include <QString>
#include <QStringList>

#include <hpdf.h>
#include <stdexcept>
#include <vector>

namespace teste {

inline QString autos_pdf(const QString& caminho, const std::vector<QStringList>& paginas, double corpo = 8) {
    HPDF_Doc doc = HPDF_New(nullptr, nullptr);
    if (!doc) throw std::runtime_error("HPDF_New");
    HPDF_SetCompressionMode(doc, HPDF_COMP_ALL);
    HPDF_Font fonte = HPDF_GetFont(doc, "Helvetica", "WinAnsiEncoding");
    // One small grey picture, stretched over every page as the scan.
    unsigned char cinza[64];
    for (int i = 0; i < 64; ++i) cinza[i] = static_cast<unsigned char>(235 + (i * 7) % 20);
    HPDF_Image imagem = HPDF_LoadRawImageFromMem(doc, cinza, 8, 8, HPDF_CS_DEVICE_GRAY, 8);
    for (const QStringList& linhas : paginas) {
        HPDF_Page pg = HPDF_AddPage(doc);
        HPDF_Page_SetSize(pg, HPDF_PAGE_SIZE_A4, HPDF_PAGE_PORTRAIT);
        const double altura = HPDF_Page_GetHeight(pg);
        HPDF_Page_DrawImage(pg, imagem, 0, 0, HPDF_Page_GetWidth(pg), HPDF_REAL(altura));
        HPDF_Page_BeginText(pg);
        HPDF_Page_SetTextRenderingMode(pg, HPDF_INVISIBLE);
        HPDF_Page_SetFontAndSize(pg, fonte, HPDF_REAL(corpo));
        double y = altura - 40;
        for (const QString& l : linhas) {
            const QByteArray b = arquedoc::Relatorio::para_cp1252(l);
            HPDF_Page_TextOut(pg, 24, HPDF_REAL(y), b.constData());
            y -= corpo * 1.5;
        }
        HPDF_Page_EndText(pg);
    }
    HPDF_SaveToFile(doc, QFile::encodeName(caminho).constData());
    HPDF_Free(doc);
    return caminho;
}

}  // namespace teste
