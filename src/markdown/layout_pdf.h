#pragma once
// The layout of a PDF page as the structured engine needs it: words that never span
// a change of font name or size, and tables found from the page's ruling lines.
// poppler-cpp gives the words; the lines come from our own reading of the page's
// content stream (qpdf decodes the streams), since poppler-cpp exposes no paths.
#include <QString>
#include <optional>
#include <vector>

namespace poppler {
class page;
}

namespace arquedoc {

// Positions in PDF points from the top-left corner of the page's crop box.
struct PalavraPdf {
    QString texto;
    double x0 = 0, x1 = 0, top = 0, bottom = 0;
    double tamanho = 0;
    QString fonte;
    // Written against the word before it, with no space in the text: a piece of one
    // word cut where its font changes (a ligature or a letter in another face).
    bool colada = false;
};

// Words of a page, split where the font name changes inside poppler's word box (the
// pieces after the first are `colada`); ligature glyphs become their letters.
// Also fills, when given, the font size of every character in reader order.
std::vector<PalavraPdf> palavras_da_pagina(const poppler::page& pagina, std::vector<double>* tamanhos = nullptr);

// A horizontal (y fixed) or vertical (x fixed) ruling segment.
struct Segmento {
    bool horizontal = true;
    double pos = 0;       // y of a horizontal, x of a vertical
    double ini = 0, fim = 0;  // x range of a horizontal, y range of a vertical
};

// Ruling segments of every page of a PDF (index = page), read from the content
// streams: path construction (m l re h, curves ignored), painting (stroke and thin
// fills), the transformation matrix (cm, q/Q) and form XObjects. Pages that cannot be
// read, or are rotated, have no segments. Throws nothing.
std::vector<std::vector<Segmento>> reguas_do_documento(const QString& caminho);

struct TabelaPdf {
    double x0 = 0, top = 0, x1 = 0, bottom = 0;
    std::vector<std::vector<std::optional<QString>>> celulas;  // rows; absent = merged cell
};

// Tables of a page: each connected grid of ruling lines with at least two rows and two
// columns; a cell's text is the words whose centre lies in it.
std::vector<TabelaPdf> tabelas_da_pagina(const std::vector<Segmento>& reguas, const std::vector<PalavraPdf>& palavras);

// Rows of cells to a Markdown table (empty when fewer than two non-empty rows).
QString _tabela_markdown(const std::vector<std::vector<std::optional<QString>>>& linhas);

}  // namespace arquedoc
