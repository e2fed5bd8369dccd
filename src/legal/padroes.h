#pragma once
// Patterns of the numbers legal documents carry (case number, CPF, CNPJ, CEP, OAB,
// telephone, dates, amounts in reais), written once for every legal tool.
//
// Each number pattern is guarded on both sides: it never starts or ends inside a longer
// run of digits, so "98765-4321" is not a CEP and an unformatted 14-digit CNPJ is not a
// CPF. Patterns carry Unicode semantics (\w, \b and \s know "avó" and the no-break space).
#include <QRegularExpression>
#include <QString>

#include <optional>

namespace arquedoc {

// CNJ unified case number, NNNNNNN-DD.AAAA.J.TR.OOOO.
const QRegularExpression& PADRAO_CNJ();
// Loose CPF: 123.456.789-09 or 12345678909.
const QRegularExpression& PADRAO_CPF_P();
// Loose CNPJ: 12.345.678/0001-90, 12345678000190, and the alphanumeric form with its
// separators (12.ABC.345/01DE-35).
const QRegularExpression& PADRAO_CNPJ_P();
// Loose CEP: 01310-100, 01.310-100 or 01310100.
const QRegularExpression& PADRAO_CEP_P();
// Telephone: (11) 98765-4321, 11 3333-4444, 98765-4321; without the area code the
// hyphen is required, so a bare run of eight digits is not taken for one.
const QRegularExpression& PADRAO_TELEFONE();
// OAB registration: "OAB/SP", "OAB SP 123.456", "OAB/RJ nº 98765" (case respected).
// Group 1 is the state, group 2 the number when there is one.
const QRegularExpression& PADRAO_OAB();
// A date written dd/mm/aaaa.
const QRegularExpression& PADRAO_DATA();
// An amount in reais, "R$ 1.234,56"; group 1 is the amount as written ("1.234,56").
const QRegularExpression& PADRAO_VALOR_REAIS();

// A pattern with Unicode semantics, ignoring case by default, for a tool's own wording.
QRegularExpression padrao(const QString& expressao, bool ignorar_caixa = true);

// The first match of the pattern: its group (the whole match when the pattern has no such
// group), white space collapsed to single blanks; "" when nothing matches.
QString achar(const QString& texto, const QRegularExpression& p, int grupo = 1);
// The same with an expression compiled ignoring case (compiled once per expression).
QString achar(const QString& texto, const QString& expressao, int grupo = 1);

// CNPJ and CPF numbers masked ("[CNPJ OCULTADO]", "[CPF OCULTADO]"), CNPJ first so a
// CNPJ's digits are never half-masked as a CPF.
QString tarjar_documentos(const QString& texto);

// An amount written the Brazilian way ("1.234,56", "R$ 10,00") as a number.
std::optional<double> valor_em_reais(const QString& texto);

}  // namespace arquedoc
