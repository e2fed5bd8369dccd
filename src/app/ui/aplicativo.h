#pragma once
#include <QString>

namespace arquedoc {

// Builds the main window (published in APLICACAO), opens the file when given and
// runs the event loop until the window closes.
int executar_aplicativo(const QString& arquivo);

}  // namespace arquedoc
