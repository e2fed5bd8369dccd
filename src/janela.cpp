/*
 * Puts together the start-up of the window: the screens of all eight subsystems are registered
 * first, and only then does the application run with the file it was given.
 */
#include "janela.h"

#include "app/ui/aplicativo.h"

namespace arquedoc {

void registrar_telas_markdown();
void registrar_telas_pdf();
void registrar_telas_evidence();
void registrar_telas_legal();
void registrar_telas_fiscal();
void registrar_telas_banking();
void registrar_telas_office();
void registrar_telas_help();

void registrar_telas() {
    static bool feito = false;
    if (feito) return;
    // Set before the calls below, so a nested call returns at once.
    feito = true;
    registrar_telas_markdown();
    registrar_telas_pdf();
    registrar_telas_evidence();
    registrar_telas_legal();
    registrar_telas_fiscal();
    registrar_telas_banking();
    registrar_telas_office();
    registrar_telas_help();
}

int executar_janela(const QString& arquivo) {
    registrar_telas();
    return executar_aplicativo(arquivo);
}

}  // namespace arquedoc
