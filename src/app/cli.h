#pragma once
// The command line beside the window: "arquedoc run KEY ...", "arquedoc list",
// "arquedoc --version" and the subcommands other parts add ("export", "convert").
#include "app/registro.h"
#include "comum/progresso.h"

#include <QStringList>
#include <cstdio>
#include <functional>

namespace arquedoc {

// A subcommand receives its own arguments (after its name) and returns the exit status.
using Subcomando = std::function<int(const QStringList& argumentos)>;
void registrar_subcomando(const QString& nome, const QString& ajuda, Subcomando executar);

// Writes one line of UTF-8 text and flushes: what every command prints.
void escrever_linha(FILE* f, const QString& texto);

// Progress on stderr as every command prints it: the stage and the message, with a
// "[feito/total]" counter where there is one and the message does not already start
// with it (batch texts such as "[2/5] nome" carry their own).
Progresso progresso_de_terminal();

// True when the first argument names a command-line action rather than a file to open.
bool eh_linha_de_comando(const QStringList& argumentos);

// Runs the command line; argumentos excludes the program name. Exit status
// (CodigoSaida): 0 done, 1 operation error, 2 bad usage or a validation refused,
// 3 done with warnings, 130 interrupted.
int executar_linha_de_comando(const Registro& registro, const QStringList& argumentos);

}  // namespace arquedoc
