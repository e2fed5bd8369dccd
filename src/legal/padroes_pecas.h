#pragma once
// The wording patterns of the qualification, the case sheet and the evidence tables:
// identity numbers, issuers, marital status and nationality, streets, clause marks.
// Number patterns shared by every legal tool live in legal/padroes.h.
#include <QRegularExpression>
#include <QString>
#include <QStringList>

namespace arquedoc {

// RG, "12.345.678-9" or "123456789", never inside a longer run of digits.
const QRegularExpression& PADRAO_RG_P();
// The issuing body and its state, "SSP/SP", "DETRAN-RJ": the body a whole word
// ("dic" inside "indicado" is none) and the state one of the 27. Group 1 is the state.
const QRegularExpression& PADRAO_ORGAO_EXPEDIDOR();
// Marital status and nationality words, in the order they are tried.
const QStringList& ESTADOS_CIVIS();
const QStringList& NACIONALIDADES();
// The first entry of the list, in list order, found as a whole word (lower case).
QString primeira_palavra_da_lista(const QString& texto_minusculo, const QStringList& lista);

// A street: its word ("rua", "avenida", ...) as a whole word, the name and an optional
// number. Group 1 is the whole address.
const QRegularExpression& PADRAO_LOGRADOURO();
// A street followed, within 80 characters, by a CEP: the address of a summons.
// Group 1 is the address, CEP included.
const QRegularExpression& PADRAO_ENDERECO_COM_CEP();

// The mark that opens a clause, at a line start: "CLÁUSULA PRIMEIRA – DO OBJETO",
// "Cláusula 5ª", "3. CLÁUSULA TERCEIRA", or a numbered item "8.2 - ". A mention in the
// middle of a sentence ("nos termos da cláusula de reajuste"), even one a line wrap put at
// a line start ("cláusula 5ª, o locatário"), opens nothing. Group 1 is
// the clause heading, group 2 the item number.
const QRegularExpression& PADRAO_CLAUSULA();

}  // namespace arquedoc
