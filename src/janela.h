#pragma once
#include <QString>

namespace arquedoc {

// Registers every subsystem's screens with the shell (idempotent).
void registrar_telas();

// Builds the main window, opens the file in its reader when one is given, and runs
// the event loop. Returns the process exit status.
int executar_janela(const QString& arquivo);

}  // namespace arquedoc
