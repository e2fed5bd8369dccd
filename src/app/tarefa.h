#pragma once
// The mechanics the task screen and the command line share: output suggestion,
// status texts, validation in order, building the call and presenting its result.
#include "app/catalogo.h"
#include "app/registro.h"

#include <QString>
#include <QStringList>
#include <any>

namespace arquedoc {

// Output beside the first origin file: "Documentos reunidos<saida>" for several-file
// tools, else "<name without extension> - <sufixo><saida>". Empty for an empty origin.
QString sugerir_destino(const EntradaCatalogo& entrada, const QStringList& arquivos);

// The status line for file origins.
QString status_origem(const EntradaCatalogo& entrada, const QStringList& arquivos);

// The generic checks, in the screen's order: origin, two files for several-file tools,
// an output path, an output that is not one of the origin files.
std::optional<QString> validar_pedido(const EntradaCatalogo& entrada, const Pedido& pedido);

// Everything before the worker starts: the tool ("Ferramenta desconhecida."), the
// generic checks, the options completed with defaults, the tool's call builder. An
// error thrown by the builder becomes Chamada::falha.
Chamada montar_chamada(const Registro& registro, Pedido& pedido);

// "Concluído   ·   <k> KB" for the output file (0 when it does not exist).
QString resumo_generico(const QString& destino);

// The tool's presentation when it applies, else the generic one.
Apresentacao apresentar_resultado(const Registro& registro, const std::any& resultado, const Pedido& pedido);

}  // namespace arquedoc
