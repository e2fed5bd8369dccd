// Entry of the tools' module: the command line and everything the tools need, no screens.
#include "app/cli.h"
#include "comum/numeros.h"
#include "ferramentas.h"

#include <QCoreApplication>
#include <QStringList>

using namespace arquedoc;

namespace {

QStringList argumentos(int argc, char** argv) {
    QStringList a;
    for (int i = 1; i < argc; ++i) a << QString::fromLocal8Bit(argv[i]);
    return a;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int arquedoc_eh_comando(int argc, char** argv) {
    (void)registro_de_ferramentas();  // registers the command-line subcommands too
    return eh_linha_de_comando(argumentos(argc, argv)) ? 1 : 0;
}

extern "C" __attribute__((visibility("default"))) int arquedoc_comando(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    fixar_locale_numerico();
    return executar_linha_de_comando(registro_de_ferramentas(), argumentos(argc, argv));
}
