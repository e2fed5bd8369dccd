#pragma once
// Conversion of one document to Markdown text; never writes files.
#include <QString>

namespace arquedoc {

// Chains the structured PDF engine, the general converter and the plain engine.
// Throws Erro with the last engine's message and the note of the earlier attempt.
QString converter_arquivo(const QString& caminho);

}  // namespace arquedoc
