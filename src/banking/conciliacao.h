#pragma once
// Ledgers read from spreadsheets, reconciliation of a statement with the books, the
// cash book and the import files for accounting systems.
#include "banking/lancamento.h"
#include "comum/progresso.h"

#include <QDate>
#include <QString>
#include <optional>
#include <utility>
#include <vector>

namespace arquedoc {

// Any sheet or CSV whose header names a date, a description and an amount (or debit
// and credit columns); a running balance column is never read as the amount.
std::vector<Lancamento> ler_lancamentos_planilha(const QString& caminho);

// An amount as offices type it: "1.234,56", "R$ 200,00 D", "-12.50", "(12,50)",
// "12,50-". nullopt when it is not a number.
std::optional<double> ler_valor_de_planilha(const QString& texto);

struct ResultadoConciliacao {
    std::vector<std::pair<Lancamento, Lancamento>> conciliados;  // (bank, book), bank order
    std::vector<Lancamento> so_banco;
    std::vector<Lancamento> so_sistema;
    double percentual = 0;
    QString arquivo;  // the workbook, when written by the task
};

ResultadoConciliacao conciliar(const std::vector<Lancamento>& banco, const std::vector<Lancamento>& sistema,
                               int tolerancia_dias = 3, const QDate& hoje = QDate::currentDate());
QString planilha_de_conciliacao(const ResultadoConciliacao& r, const QString& destino);
// The tool's run: reads both files, reconciles and writes the workbook.
ResultadoConciliacao executar_conciliacao(const QString& extrato, const QString& razao, const QString& destino,
                                          int tolerancia_dias, const Progresso& progresso = {});

QString livro_caixa(const std::vector<Lancamento>& lancamentos, const QString& destino);

struct FormatoExportacao {
    QString rotulo;
    QString codigo;
};
extern const std::vector<FormatoExportacao> FORMATOS_EXPORTACAO;

struct ResultadoExportacao {
    QString arquivo;
    int lancamentos = 0;  // lines written
    QString formato;
};
ResultadoExportacao exportar_para_contabil(const std::vector<Lancamento>& lancamentos, const QString& destino,
                                           const QString& formato = QStringLiteral("csv"),
                                           const QString& conta_debito = {}, const QString& conta_credito = {},
                                           const QString& historico_padrao = {}, const Progresso& progresso = {});

// The output path with the extension the format needs (".ofx", ".txt"), else as given.
QString destino_da_exportacao(const QString& destino, const QString& formato);

}  // namespace arquedoc
