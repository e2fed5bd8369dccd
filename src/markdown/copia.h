#pragma once
#include <QString>

namespace arquedoc {

// Copies a file byte for byte, with its timestamps, through a temporary name. Saving a
// file onto itself leaves it untouched. Throws Erro with the system's message.
void salvar_copia(const QString& origem, const QString& destino);

}  // namespace arquedoc
