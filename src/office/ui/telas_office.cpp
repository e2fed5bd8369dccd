/*
 * Registers four screens with the shell, each as a text key and a lambda. No window is built here:
 * when a lambda runs, it creates one with APLICACAO and the folder it was given, and keeps no
 * pointer to it.
 */
#include "app/ui/aplicativo.h"
#include "app/ui/extensoes.h"
#include "office/ui/janela_calendario.h"
#include "office/ui/janela_fechamento.h"
#include "office/ui/janela_honorarios.h"

namespace arquedoc {

// Screens of this subsystem, registered with the shell.
void registrar_telas_office() {
    registrar_tela(QStringLiteral("calendario"), [](const QString& pasta) { new JanelaCalendario(APLICACAO, pasta); });
    registrar_tela(QStringLiteral("fechamento"), [](const QString& pasta) { new JanelaFechamento(APLICACAO, pasta); });
    registrar_tela(QStringLiteral("honorarios"), [](const QString& pasta) { new JanelaHonorarios(APLICACAO, pasta); });
    registrar_tela(QStringLiteral("timesheet"), [](const QString& pasta) { new JanelaTimesheet(APLICACAO, pasta); });
}

}  // namespace arquedoc
