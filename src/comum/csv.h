#pragma once
// CSV text as the office's exports write it: one reading for the converter, the
// ledgers and the payout reports.
#include <QChar>
#include <QString>
#include <QStringList>
#include <vector>

namespace arquedoc {

// The separator of a CSV export, judged from its first lines: the most frequent of
// ',', ';', tab and '|' (',' when none).
QChar separador_csv(const QString& texto);

// Rows of CSV text: double quotes at the start of a field enclose it (a doubled quote
// is one quote, separators and line breaks inside are kept); CR LF, LF or a lone CR
// end a row.
std::vector<QStringList> ler_linhas_csv(const QString& texto, QChar separador);

}  // namespace arquedoc
