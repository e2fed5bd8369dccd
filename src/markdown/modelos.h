#pragma once
// Document templates: Markdown texts with named fields in double braces, filled from
// a form into a Markdown file, a PDF or both.
#include "comum/progresso.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace arquedoc {

struct Modelo {
    QString nome;
    QString texto;
};

// The five built-in templates, in their order.
const QList<Modelo>& MODELOS_INTERNOS();

// Field names in order of first appearance, each once ("{{nome}}", [a-zA-Z0-9_]+).
QStringList campos_do_modelo(const QString& texto);
// "uf_oab" -> "UF OAB", "numero_oab" -> "Número OAB", "razao_social" -> "Razao social".
QString rotulo_do_campo(const QString& nome);
// Every field replaced by its value, or "[<label>]" when the value is empty; in one
// pass, so a value that holds "{{x}}" or "$1" stays as written.
QString preencher_modelo(const QString& texto, const QHash<QString, QString>& valores);
// "5 de março de 2026".
QString data_por_extenso(const QDate& data = QDate::currentDate());

// Documents/VORTELIN/Modelos under the home folder, created when asked for.
QString pasta_de_modelos();
// The name a template's file gets: letters, digits, spaces, "-" and "_" kept.
QString nome_de_arquivo_do_modelo(const QString& nome);
// Built-ins, then the .md/.txt files of the folder in plain name order. A file named
// as a built-in (or as the file a built-in is copied to) replaces its text in place.
// Unreadable files are left out.
QList<Modelo> listar_modelos(const QString& pasta);
inline QList<Modelo> listar_modelos() { return listar_modelos(pasta_de_modelos()); }
// Writes each built-in into the folder as "<file name>.md"; returns how many.
int copiar_modelos_internos(const QString& pasta);

enum class FormatoModelo { Pdf, Markdown, Ambos };

struct DocumentoGerado {
    QStringList arquivos;  // the PDF first
    bool navegador_ausente = false;  // "PDF" asked, no browser could print it
};

// Writes the filled text as base + ".md" and/or base + ".pdf". The Markdown the PDF is
// printed from lives in a private folder of the run: nothing beside the output is
// written or deleted other than the files produced. Throws Erro on failure.
DocumentoGerado gerar_documento_modelo(const QString& texto_preenchido, const QString& base, FormatoModelo formato,
                                       const Progresso& progresso = {});

}  // namespace arquedoc
