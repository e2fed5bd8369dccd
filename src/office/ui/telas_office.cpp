#include "app/ui/aplicativo.h"
#include "app/ui/extensoes.h"
#include "office/ui/janela_calendario.h"

namespace arquedoc {

// Screens of this subsystem, registered with the shell.
void registrar_telas_office() {
    registrar_tela(QStringLiteral("calendario"), [](const QString& pasta) { new JanelaCalendario(APLICACAO, pasta); });
}

}  // namespace arquedoc
