#pragma once
// The nature of a document recognised from its file name: powers of attorney,
// contracts, personal and company documents, court filings, receipts, certificates,
// correspondence, the rest. Shared by the client dossier and the evidence tables.
#include <QString>
#include <QStringList>
#include <vector>

namespace arquedoc {

struct TipoDePeca {
    QString grupo;
    QStringList marcas;  // looked for in the lower-cased file name, extension included
};
// The groups in their order; a name matching none is "Outros documentos".
const std::vector<TipoDePeca>& TIPOS_DE_PECA_DOSSIE();
inline const QString OUTROS_DOCUMENTOS = QStringLiteral("Outros documentos");

// The first group, in table order, with a mark inside the file name lower-cased
// (Unicode: "PROCURAÇÃO" is "procuração"); marks are plain substrings.
QString classificar_peca(const QString& caminho);

}  // namespace arquedoc
