#pragma once
// Numbers independent of the C locale: pt_BR.UTF-8 makes strtod and printf use a
// decimal comma, so nothing here goes through them.
#include <QDate>
#include <QDateTime>
#include <QString>
#include <cstdint>
#include <optional>
#include <string_view>

namespace arquedoc {

// Keeps LC_NUMERIC at "C"; call right after the Qt application object exists.
void fixar_locale_numerico();

// Plain numbers with a point as decimal separator ("1234.56", "-3", "1e3").
std::optional<double> ler_decimal(std::string_view texto);
std::optional<double> ler_decimal(const QString& texto);
std::optional<std::int64_t> ler_inteiro(std::string_view texto);
std::optional<std::int64_t> ler_inteiro(const QString& texto);
// Numbers as typed in Brazil ("1.234,56", "1234,56", "R$ -1.234,56") or plain ("1234.56");
// a single point is always a decimal point, as in a rate ("0.925"). Amounts of money
// go through ler_valor_digitado, which reads "1.500" as fifteen hundred.
std::optional<double> ler_valor_brasileiro(const QString& texto);
// Amounts typed as text in an office's spreadsheet: "R$" and blanks dropped; with a
// comma, points are thousands and the comma the decimal point ("10.500,00"); without
// one, a single point followed by one or two digits is a decimal point ("1500.00",
// "1500.5") and any other point separates thousands ("1.500", "1.234.567").
std::optional<double> ler_valor_digitado(const QString& texto);

// Exact money: a decimal text with a point to integer cents ("1234.5" -> 123450),
// rounded half to even beyond the second decimal. No doubles involved.
std::optional<std::int64_t> ler_centavos(std::string_view texto);
std::optional<std::int64_t> ler_centavos(const QString& texto);

// Half-to-even rounding (2.5 -> 2, 3.5 -> 4).
double arredondar_par(double valor, int casas = 0);
std::int64_t arredondar_inteiro_par(double valor);

// "1.234,56" from cents / from a value (rounded half to even to two decimals).
QString formatar_centavos(std::int64_t centavos);
QString formatar_dinheiro(double valor);
// A number with the given decimals, "." between thousands and "," before decimals.
QString formatar_numero(double valor, int casas);
// A number with a point as decimal separator ("12.3"), for texts that use it.
QString formatar_ponto(double valor, int casas);

// DD/MM/AAAA, MM/AAAA and "DD/MM/AAAA às HH:MM:SS".
QString formatar_data(const QDate& data);
QString formatar_competencia(const QDate& data);
QString formatar_data_hora(const QDateTime& momento);
std::optional<QDate> ler_data(const QString& texto);  // DD/MM/AAAA or AAAA-MM-DD

// Whole KB (1 KB = 1,024 bytes), rounded half to even.
std::int64_t kb_inteiros(std::int64_t bytes);

}  // namespace arquedoc
