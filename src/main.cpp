#include "app/cli.h"
#include "comum/arquivos.h"
#include "comum/numeros.h"
#include "ferramentas.h"
#include "janela.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFileInfo>

#include <cstdio>

using namespace arquedoc;

int main(int argc, char** argv) {
    QStringList argumentos;
    for (int i = 1; i < argc; ++i) argumentos << QString::fromLocal8Bit(argv[i]);
    (void)registro_de_ferramentas();  // registers the command-line subcommands too

    if (eh_linha_de_comando(argumentos)) {
        QCoreApplication app(argc, argv);
        fixar_locale_numerico();
        return executar_linha_de_comando(registro_de_ferramentas(), argumentos);
    }
    QString arquivo;
    if (!argumentos.isEmpty()) {
        arquivo = QFileInfo(argumentos.first()).absoluteFilePath();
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
