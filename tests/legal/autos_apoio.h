#pragma once
// Scanned-looking case files for the tests: every page a picture with its lines drawn
// invisibly over it, the exact text layer an OCR engine would have left (poppler reads
// it back line by line).
#include "comum/relatorio.h"

#include <QFile>
#include <QString>
#include <QStringList>

#include <hpdf.h>
#include <random>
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

// Sentences that do not repeat across pages.
inline QString frase(std::mt19937& g) {
    static const char* const palavras[] = {"o", "autor", "requer", "contrato", "locação", "imóvel", "aluguel",
                                           "fiador", "multa", "pagamento", "parcela", "vencida", "réu", "prazo",
                                           "notificação", "juros", "correção", "valor", "entrega", "chaves"};
    QString s = QStringLiteral("Consta");
    for (int k = 0; k < 12; ++k) s += QChar(' ') + QString::fromUtf8(palavras[g() % 20]);
    return s + QStringLiteral(" %1.").arg(g() % 100000);
}

// A page of a scanned case file: the court's header read a little differently on
// every page, the stamp read backwards, the signature notice, the counter, the folio.
inline QStringList pagina(int p, int folha, std::mt19937& g, const QStringList& corpo) {
    QString cabecalho = QStringLiteral("TRIBUNAL DE JUSTIÇA DO ESTADO DE SÃO PAULO");
    cabecalho[5 + p % 30] = QChar('1');
    QStringList l{cabecalho, QStringLiteral("COMARCA DE SÃO PAULO - FORO CENTRAL CÍVEL")};
    l += corpo;
    for (int i = 0; i < 6; ++i) l << frase(g);
    l << QStringLiteral("lanigiro o rirefnoc araP .rb.suj.psjt.jase//:sptth etis o essecA");
    l << QStringLiteral("Este documento é cópia do original, assinado digitalmente por ANA SOUZA, protocolado em %1")
             .arg(p + 1);
    l << QStringLiteral("- %1 -").arg(p + 1) << QStringLiteral("fls. %1").arg(folha);
    return l;
}

// Fifty pages: a first filing without a title, a CONTESTAÇÃO on page 10, a SENTENÇA
// on page 30; a paragraph cut by a hyphen; the case number on the first page.
inline QString cinquenta_paginas(const QString& caminho) {
    std::mt19937 g(7);
    std::vector<QStringList> paginas;
    for (int p = 0; p < 50; ++p) {
        QStringList corpo;
        if (p == 0) corpo << QStringLiteral("Autos nº 1012345-67.2023.8.26.0100");
        if (p == 9) corpo << QStringLiteral("CONTESTAÇÃO");
        if (p == 29) corpo << QStringLiteral("SENTENÇA");
        if (p == 12) corpo << QStringLiteral("O exequente requer o prosseguimento da execu-") << QStringLiteral("ção fiscal.");
        paginas.push_back(pagina(p, p + 1, g, corpo));
    }
    return autos_pdf(caminho, paginas);
}

}  // namespace teste
