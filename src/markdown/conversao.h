#pragma once
// Conversion of one document to Markdown text; never writes files.
#include <QString>

namespace arquedoc {

// Chains the structured PDF engine, the general converter and the plain engine.
// Throws Erro with the last engine's message and the note of the earlier attempt.
QString converter_arquivo(const QString& caminho);

// The engines, in the order the chain tries them (the general converter lives in
// conversor_geral.h). Each throws Erro on failure.
QString _motor_estruturado(const QString& caminho);  // PDF: headings, bold runs, paragraphs, tables
QString _motor_simples(const QString& caminho);      // last resort, by extension

}  // namespace arquedoc

#include "comum/progresso.h"

#include <QStringList>
#include <functional>

namespace arquedoc {

// The batch behind "Arquivos para Markdown" and "arquedoc convert".
struct ResultadoLote {
    int convertidos = 0;
    QStringList avisos;    // "<name>: <message>"
    QStringList arquivos;  // produced files, in queue order
};

// The destination folder trimmed and created with its parents; throws Erro
// "Pasta de destino inválida:\n<reason>" when it cannot be used.
QString preparar_pasta_destino(const QString& destino);

// Converts each file into "<base>.md" in the destination folder (created when
// missing; an unusable folder throws Erro "Pasta de destino inválida:\n<reason>").
// Without sobrescrever an existing name becomes "<base> (2).md", "(3)"... A file that
// fails is one warning line and the batch goes on. passo(i) runs after file i (1-based).
ResultadoLote converter_lote(const QStringList& arquivos, const QString& destino, bool sobrescrever,
                             const std::function<void(int)>& passo = {}, const Progresso& progresso = {});

// "Concluido: <c> convertido(s), <w> com aviso."
QString resumo_lote(const ResultadoLote& r);
// The warning box: "Convertidos: <c>", an empty line, the first ten warnings and
// "... e mais <k>." when there are more.
QString avisos_lote(const ResultadoLote& r);

}  // namespace arquedoc
