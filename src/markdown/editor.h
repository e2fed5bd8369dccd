#pragma once
// What the Markdown editor does to files and text, apart from its screen.
#include <QString>

namespace arquedoc {

// The file's text as the editor holds it: UTF-8 with invalid bytes replaced and
// line ends made "\n".
QString carregar_texto_editor(const QString& caminho);

// Writes the whole text (no line break added) in UTF-8 through a safe output: a
// failed write leaves the file on disk as it was.
void salvar_texto_editor(const QString& caminho, const QString& texto);

// "<lines> linha(s)   ·   <words> palavras   ·   <state>   ·   Ctrl+S salva, F5 visualiza"
QString status_do_editor(const QString& texto, bool alterado);

// The table skeleton the "Tabela" button inserts.
QString esqueleto_tabela();

}  // namespace arquedoc
