#pragma once
// Rows of a spreadsheet or a CSV export, read the same way by the ledger and payout
// readers: .csv/.txt as text (UTF-8, or Windows-1252 when it is not valid UTF-8), any
// other file as an .xlsx workbook (its active sheet).
#include "comum/planilha.h"

#include <QString>
#include <vector>

namespace arquedoc {

using LinhaTabela = std::vector<CelulaLida>;

// The separator of a CSV is judged from its first lines (comum/csv.h).
std::vector<LinhaTabela> ler_tabela(const QString& caminho);


bool linha_vazia(const LinhaTabela& linha);
QString texto_da_celula(const CelulaLida& c);

}  // namespace arquedoc
