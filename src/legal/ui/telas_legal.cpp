#include "app/ui/aplicativo.h"
#include "app/ui/extensoes.h"
#include "legal/ui/janela_intimacoes.h"

namespace arquedoc {

namespace {

// The court notices register, a page of its own.
void registrar_tela_intimacoes() {
    registrar_tela(QStringLiteral("intimacoes"), [](const QString& pasta) { new JanelaIntimacoes(APLICACAO, pasta); });
}

}  // namespace

// Screens of this subsystem, registered with the shell.
void registrar_telas_legal() {
    registrar_tela_intimacoes();
}

}  // namespace arquedoc
