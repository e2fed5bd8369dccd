#pragma once
#include <QString>
#include <functional>

namespace arquedoc {

// Status messages of a long operation; may be empty.
using Progresso = std::function<void(const QString&)>;

inline void avisar(const Progresso& progresso, const QString& mensagem) {
    if (progresso) progresso(mensagem);
}

}  // namespace arquedoc
