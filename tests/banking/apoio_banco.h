#pragma once
// Independent readers of what the banking tools write.
#include <QString>

namespace teste {

struct OfxLido {
    int codigo = -1;          // ofxdump's exit status
    int transacoes = 0;
    long long soma_centavos = 0;
    QString memos;            // every memo, one per line
    QString erros;            // parser errors other than 8-bit characters
    bool sgml_valido = false; // onsgmls against the OFX 1.6 DTD
    QString erros_sgml;
};
// Runs ofxdump (libofx) on the file and onsgmls on its body.
OfxLido ler_ofx(const QString& caminho);

}  // namespace teste
