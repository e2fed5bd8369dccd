#include "app/ui/aplicativo.h"
#include "app/ui/extensoes.h"
#include "help/ui/janela_ajuda.h"

namespace arquedoc {

// Screens of this subsystem, registered with the shell.
void registrar_telas_help() {
    registrar_tela(QStringLiteral("ajuda"), [](const QString& pasta) { new JanelaAjuda(APLICACAO, pasta); });
}

}  // namespace arquedoc
