#pragma once
// The search index of a case folder: every document's text page by page, stored in
// "_indice_vortelin.json" inside the folder, searched literally without case.
#include "comum/progresso.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace arquedoc {

inline const QStringList EXTENSOES_INDEXAVEIS = {QStringLiteral(".pdf"),  QStringLiteral(".md"),   QStringLiteral(".markdown"),
                                                 QStringLiteral(".txt"),  QStringLiteral(".docx"), QStringLiteral(".xlsx"),
                                                 QStringLiteral(".pptx")};
inline const QString ARQUIVO_INDICE = QStringLiteral("_indice_vortelin.json");

struct DocumentoIndexado {
    QString caminho;
    QString nome;
    QStringList paginas;
    double kb = 0;
};

struct Indice {
    QString pasta;   // as stored
    QString origem;  // the folder it was read from (not stored)
    std::vector<DocumentoIndexado> documentos;
    QStringList sem_texto;
    qsizetype total_paginas() const;
};

struct RelatorioIndexacao {
    QString indice;  // the index file
    int documentos = 0;
    QStringList sem_texto;
    qsizetype paginas = 0;
};

struct Ocorrencia {
    QString caminho;
    QString nome;
    int pagina = 0;  // 1-based
    QString trecho;
};

// Reads every indexable file of the folder (archives inside looked into) and writes
// the index into it at once, replacing an earlier one only when complete. Stoppable
// between files.
RelatorioIndexacao indexar_pasta(const QString& pasta, bool subpastas = true, const Progresso& progresso = {});

// The folder's index, or absent when it has none. A damaged file, or one whose
// members are not of their kinds, is an error.
std::optional<Indice> carregar_indice(const QString& pasta);

// Literal, case-ignoring occurrences in index order, at most `maximo`.
std::vector<Ocorrencia> buscar_no_indice(const Indice& indice, const QString& termo, int maximo = 400);

// Whether a stored document may be opened: an existing file with an indexable
// extension (also once links are followed) inside the folder the index was read from, or inside one of this run's temporary folders.
// An index is outside input: a crafted one must not send a double-click elsewhere.
bool documento_abrivel(const Indice& indice, const QString& caminho);

}  // namespace arquedoc
