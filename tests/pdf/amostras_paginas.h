#pragma once
// Small PDFs written by hand for the page, marking and merging tests: chosen text
// at chosen places, page boxes that do not start at zero, rotated pages.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace amostra {

struct PaginaFeita {
    QStringList linhas;               // Helvetica 12 pt, from 72 pt below the top
    double caixa[4] = {0, 0, 595, 842};  // media box
    int rotacao = 0;
    bool cm_aberto = false;           // the content leaves a scaling "cm" unbalanced
};
QByteArray pdf_paginas(const std::vector<PaginaFeita>& paginas);
// n pages whose text is "Pagina 1"... "Pagina n".
QByteArray pdf_numerado(int n);

// The text of each page as pdftotext sees it (blank-trimmed).
QStringList textos_por_pagina(const QString& pdf);

}  // namespace amostra

namespace amostra {

// Where pdftotext sees a word on a page (1-based): points from the top-left of the
// page as shown, and the page's shown size. Empty optional when the word is absent.
struct CaixaPalavra {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    double largura = 0, altura = 0;
};
std::optional<CaixaPalavra> caixa_palavra(const QString& pdf, int pagina, const QString& palavra);

// Outline entries as qpdf --json lists them: "title -> page number", in order,
// children indented by two blanks.
QStringList marcadores(const QString& pdf);

}  // namespace amostra
