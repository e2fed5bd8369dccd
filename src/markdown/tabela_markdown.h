#pragma once
// Writing Markdown for every converter: pipe tables, and source text escaped so that
// it reads as the text it is.
#include <QStringList>
#include <vector>

namespace arquedoc {

// The first row is the header; shorter rows are padded with empty cells to the
// widest one, and "|" inside a cell is escaped so it cannot split the cell.
// Empty for no rows.
QString formatar_tabela_markdown(std::vector<QStringList> linhas);

// Text from a document with Markdown's inline signs escaped (\ * _ ` ~, and < before
// a letter), so that
// "<Nome do cliente>" or "ffi_type **argtypes" survive rendering.
QString escapar_markdown(const QString& texto);
// A block's text with a sign that would change its kind at its start escaped ("#", ">").
QString escapar_inicio_bloco(const QString& bloco);

}  // namespace arquedoc
