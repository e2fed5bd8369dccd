#pragma once
// Folder origins of the task screen: what a tool will use in a folder and where its
// output goes. Opening archives and collecting files live in comum/compactados.h.
#include "comum/arquivos.h"
#include "comum/compactados.h"
#include "comum/progresso.h"

#include <QString>

namespace arquedoc {

inline QString _pasta_temporaria() { return nova_pasta_temporaria(); }
inline QString _pasta_temporaria_base() { return pasta_temporaria_base(); }

// What the task screen shows and suggests for a folder origin.
struct UsoPasta {
    QString destino;        // output folder or file
    QString rotulo;         // "<n> PDF", "<n> XML", ...
    QString texto_origem;   // the origin box: name and label
    QString status;         // "<label> encontrado(s)   ·   ..."
    int quantidade = 0;
    int zips = 0;
};

// Counts what the tool will use in the folder and suggests its output.
UsoPasta _usar_pasta(const QString& chave, const QString& pasta, const QString& origem_visivel = {},
                     const QString& observacao = {}, const Progresso& progresso = {});

}  // namespace arquedoc
