// Entry of the screens' module: the main window, opened on a file when one is given.
#include "comum/arquivos.h"
#include "comum/numeros.h"
#include "janela.h"

#include <QApplication>
#include <QFileInfo>

#include <cstdio>

using namespace arquedoc;

extern "C" __attribute__((visibility("default"))) int arquedoc_janela(int argc, char** argv) {
    QString arquivo;
    if (argc > 1) {
        arquivo = QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath();
        // Not a file to open: say so and carry on with the main window.
        if (!QFileInfo(arquivo).isFile()) {
            std::fprintf(stderr, "Arquivo não encontrado: %s\n", argv[1]);
            arquivo.clear();
        }
    }
    QApplication app(argc, argv);
    fixar_locale_numerico();
    const int codigo = executar_janela(arquivo);
    limpar_temporarios();  // already done when the window closed; covers any other way out
    return codigo;
}
