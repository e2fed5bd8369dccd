#include "comum/erro.h"

#include "comum/mensagens.h"

namespace arquedoc {

QString mensagem_de(const std::exception& e) {
    if (auto* erro = dynamic_cast<const Erro*>(&e)) return erro->mensagem();
    if (dynamic_cast<const std::bad_alloc*>(&e)) return QStringLiteral("Memória insuficiente para concluir a operação.");
    // A library's exception that reached a front door untranslated.
    const QString texto = mensagem_qpdf(e);
    return texto.isEmpty() ? QStringLiteral("Erro inesperado.") : texto;
}

}  // namespace arquedoc
