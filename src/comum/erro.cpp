#include "comum/erro.h"

namespace arquedoc {

QString mensagem_de(const std::exception& e) {
    if (auto* erro = dynamic_cast<const Erro*>(&e)) return erro->mensagem();
    if (dynamic_cast<const std::bad_alloc*>(&e)) return QStringLiteral("Memória insuficiente para concluir a operação.");
    const QString texto = QString::fromUtf8(e.what());
    return texto.isEmpty() ? QStringLiteral("Erro inesperado.") : texto;
}

}  // namespace arquedoc
