#pragma once
// Opening a file or folder with the desktop's default program. Only screens do this:
// an operation writes its outputs and returns, the user decides what opens.
#include <QString>
#include <functional>

namespace arquedoc {

// Opens a file or folder with the system's default program; errors are ignored.
void abrir_no_sistema(const QString& caminho);
// Tests record what would be opened instead of starting the desktop's opener.
void _interceptar_abertura(std::function<void(const QString&)> interceptador);

}  // namespace arquedoc
