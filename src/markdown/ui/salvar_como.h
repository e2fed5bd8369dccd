#pragma once
// "Salvar como" of the readers: a copy of the open file under a name the user picks.
#include <QString>

class QWidget;

namespace arquedoc {

// filtro is the dialog's filter list, sufixo the extension added to a bare name.
void salvar_copia_como(QWidget* pai, const QString& caminho, const QString& filtro, const QString& sufixo);

}  // namespace arquedoc
