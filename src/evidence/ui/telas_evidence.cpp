#include "app/ui/aplicativo.h"
#include "app/ui/extensoes.h"
#include "evidence/ui/janela_imagens.h"

namespace arquedoc {

// Screens of this subsystem, registered with the shell.
void registrar_telas_evidence() {
    registrar_tela(QStringLiteral("imagens"), [](const QString& pasta) { new JanelaImagens(APLICACAO, pasta); });
}

}  // namespace arquedoc
