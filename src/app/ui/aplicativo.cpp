#include "app/ui/aplicativo.h"

#include "app/ui/extensoes.h"
#include "comum/arquivos.h"
#include "comum/constantes.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>

namespace arquedoc {

int executar_aplicativo(const QString& arquivo) {
    QMainWindow janela;
    janela.setWindowTitle(APP_NOME);
    janela.setCentralWidget(new QLabel(QStringLiteral("ARQUEDOC"), &janela));
    janela.showMaximized();
    if (!arquivo.isEmpty()) abrir_leitor(arquivo);
    const int r = QApplication::exec();
    limpar_temporarios();
    return r;
}

}  // namespace arquedoc
