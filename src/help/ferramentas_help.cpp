/*
 * Adds the manual subcommand to the command line. The given path, or a default name in the current
 * folder, is made absolute and handed to gerar_manual. Progress and errors go to stderr, so stdout
 * carries only the path of the finished PDF. The exit code is 0 on success, 1 when generation
 * throws and 2 for wrong arguments.
 */
#include "ferramentas.h"

#include "app/cli.h"
#include "comum/arquivos.h"
#include "comum/erro.h"
#include "help/manual.h"

#include <QDir>
#include <QFileInfo>

namespace arquedoc {

namespace {

// arquedoc manual [-o FILE.pdf]
int manual(const QStringList& args) {
    QString saida;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args.at(i);
        if (a == u"-o" || a == u"--saida") {
            // The increment steps onto the value, so the loop does not read the path as another
            // option. A repeated -o keeps the last path.
            if (++i >= args.size()) {
                escrever_linha(stderr, QStringLiteral("-o precisa do caminho do PDF."));
                return 2;
            }
            saida = args.at(i);
        } else {
            escrever_linha(stderr, QStringLiteral("Uso: arquedoc manual [-o ARQUIVO.pdf]"));
            return 2;
        }
    }
    if (saida.isEmpty()) saida = QDir::current().filePath(QStringLiteral("ARQUEDOC - Manual.pdf"));
    try {
        escrever_linha(stdout, gerar_manual(QFileInfo(saida).absoluteFilePath(), [](const QString& m) { escrever_linha(stderr, m); }));
        return 0;
    } catch (const std::exception& e) {
        escrever_linha(stderr, QStringLiteral("Falhou.\nFalha ao gerar o manual:\n") + mensagem_de(e));
        return 1;
    }
}

}  // namespace

void registrar_subcomandos_help() {
    registrar_subcomando(QStringLiteral("manual"),
                         QStringLiteral("arquedoc manual [-o ARQUIVO.pdf]\n"
                                        "                                gera o manual de uso em PDF"),
                         manual);
}

}  // namespace arquedoc
