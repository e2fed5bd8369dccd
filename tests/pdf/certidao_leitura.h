#pragma once
// Reads a certificate back with poppler: lines rebuilt from word boxes, with their
// baseline in mm above the bottom edge, so tests can check both text and placement.
#include <QString>
#include <QStringList>
#include <vector>

namespace teste::certidao {

struct LinhaPdf {
    int pagina = 0;
    double base_mm = 0;     // baseline, mm above the bottom edge
    double esquerda_mm = 0;
    double direita_mm = 0;
    double tamanho = 0;     // font size of the first word, pt
    QString fonte;          // font of the first word
    QString texto;          // words joined by one blank
    std::vector<double> inicios_mm;  // left edge of each word
};

struct DocumentoPdf {
    int paginas = 0;
    std::vector<LinhaPdf> linhas;  // page by page, top to bottom

    std::vector<const LinhaPdf*> comecando(const QString& prefixo) const;
    const LinhaPdf* primeira(const QString& prefixo) const;
    QStringList textos() const;
};

DocumentoPdf ler_pdf(const QString& caminho);

}  // namespace teste::certidao
