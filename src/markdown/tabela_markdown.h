#pragma once
// One way of writing a Markdown pipe table, for every converter that emits tables.
#include <QStringList>
#include <vector>

namespace arquedoc {

// The first row is the header; shorter rows are padded with empty cells to the
// widest one, and "|" inside a cell is escaped so it cannot split the cell.
// Empty for no rows.
QString formatar_tabela_markdown(std::vector<QStringList> linhas);

}  // namespace arquedoc
