/*
 * Asks for a destination and copies the file there, reporting the outcome over the given parent
 * window. Cancelling the dialog ends quietly.
 */
#include "markdown/ui/salvar_como.h"

#include "app/ui/tema.h"
#include "comum/arquivos.h"
#include "comum/erro.h"
#include "markdown/copia.h"

#include <QFileDialog>

namespace arquedoc {

void salvar_copia_como(QWidget* pai, const QString& caminho, const QString& filtro, const QString& sufixo) {
    QFileDialog dlg(pai, QStringLiteral("Salvar como"), caminho, filtro);
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    preparar_dialogo_arquivo(dlg);
    dlg.setDefaultSuffix(sufixo);
    dlg.selectFile(nome_base(caminho));
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return;
    try {
        // The copy is made from the file on disk, so the chosen filter affects the name, not the
        // content.
        salvar_copia(caminho, dlg.selectedFiles().first());
        mostrar_informacao(QStringLiteral("Arquivo salvo."), pai);
    } catch (const std::exception& e) {
        mostrar_erro(QStringLiteral("Não foi possível salvar:\n") + mensagem_de(e), pai);
    }
}

}  // namespace arquedoc
