#pragma once
// One line of a bank statement or of a ledger, as every banking tool consumes it.
#include <QDate>
#include <QString>
#include <optional>
#include <vector>

namespace arquedoc {

struct Lancamento {
    QString data;                 // as printed: "15/03", "15/03/2024", "02.01.24"
    QString historico;            // at most 90 characters
    double valor = 0;             // credits positive, debits negative
    std::optional<double> saldo;  // the running balance printed on the line
    QString tipo;                 // "crédito" or "débito" (zero is a debit)
    // The year a day/month date belongs to, taken from the statement's period; 0 when
    // the document does not say (the date then falls in the last twelve months).
    int ano = 0;
};

// "crédito" when the amount is above zero, otherwise "débito".
QString tipo_de_lancamento(double valor);

// The calendar date of an entry: DD/MM/AAAA, DD/MM/AA, DD-MM-AAAA, DD.MM.AAAA (any of
// the three separators) or DD/MM with the entry's year. A day/month without a year
// falls in the twelve months up to `hoje` (a December line read in January is last
// December). Two-digit years 69-99 are 1969-1999, 00-68 are 2000-2068. nullopt for a
// text that is not a real date.
std::optional<QDate> data_do_lancamento(const Lancamento& l, const QDate& hoje = QDate::currentDate());

// Amounts are kept in whole cents: sums of many doubles drift.
std::int64_t em_centavos(double valor);

}  // namespace arquedoc
