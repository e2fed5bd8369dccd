#pragma once
// The command line beside the window: "arquedoc run KEY ...", "arquedoc list",
// "arquedoc --version" and the subcommands other parts add ("export", "convert").
#include "app/registro.h"

#include <QStringList>
#include <functional>

namespace arquedoc {

// A subcommand receives its own arguments (after its name) and returns the exit status.
using Subcomando = std::function<int(const QStringList& argumentos)>;
void registrar_subcomando(const QString& nome, const QString& ajuda, Subcomando executar);

// True when the first argument names a command-line action rather than a file to open.
bool eh_linha_de_comando(const QStringList& argumentos);

// Runs the command line; argumentos excludes the program name. Exit status: 0 done,
// 1 operation error, 2 bad usage or a validation failure.
int executar_linha_de_comando(const Registro& registro, const QStringList& argumentos);

}  // namespace arquedoc
