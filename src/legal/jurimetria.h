#pragma once
// Figures of the office's own portfolio, from the spreadsheet it already keeps:
// counts, time from filing to closing, amounts and outcomes, overall, per court
// division and per subject. It describes; it forecasts nothing.
#include "comum/progresso.h"

#include <QDate>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

namespace arquedoc {

struct ResultadoJurimetria {
    QString arquivo;            // the report workbook
    int processos = 0;          // cases read
    int encerrados = 0;         // cases with both dates
    std::int64_t tempo_medio = 0;  // mean days of the closed cases, half to even; 0 when none
    double valor = 0;           // sum of the amounts, rounded to 2 decimals
    // Rows with cells but no case number (totals, subtotals, notes): left out of every
    // figure and counted on the "Leia antes" sheet.
    int sem_numero = 0;
};

// One data row of the portfolio.
struct ProcessoCarteira {
    QString processo, vara, materia, cliente, resultado;
    std::optional<QDate> inicio, fim;
    double valor = 0;
    std::optional<std::int64_t> dias;  // closed cases only
};

// Dates as offices type them: dd/mm/aaaa, aaaa-mm-dd, dd/mm/aa (00-68 is 20xx),
// dd-mm-aaaa; the whole text must fit.
std::optional<QDate> _ler_data_carteira(const QString& texto);

// Index of the header row: the first, unless title or blank rows (one filled cell at
// most) stand above a row with two or more.
struct AbaLida;
std::size_t _linha_do_cabecalho(const AbaLida& aba);

ResultadoJurimetria jurimetria(const QString& caminho_planilha, const QString& destino,
                               const Progresso& progresso = {});

}  // namespace arquedoc
