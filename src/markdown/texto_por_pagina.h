#pragma once
// The page text shared by every subsystem that reads documents.
#include <QString>
#include <QStringList>

namespace poppler {
class page;
}

namespace arquedoc {

// The text of one PDF page as every reader of page text sees it: poppler's physical
// layout (one text line per printed line, in reading order), with the runs of blanks
// that layout pads words apart with ("TRIBUNAL     DE JUSTIÇA") collapsed to one and
// the blanks at the ends of each line dropped. Word patterns, fuzzy comparisons and
// search then see the words as written.
QString texto_da_pagina(const poppler::page& pagina);
// The same collapsing for a text laid out that way.
QString recolher_espacos_do_layout(const QString& texto);

// A document's text page by page, page n being element n - 1 (one element for
// formats without pages; empty when the document cannot be read).
QStringList texto_por_pagina(const QString& caminho);

}  // namespace arquedoc
