#pragma once
// Protection (AES-256 passwords) and clean-up of what a file carries about its
// author: document information, XMP, private data of the producing program,
// annotation authors; EXIF of photos. Passwords are only handed to qpdf: never
// written to a file, a name or a message.
#include "comum/progresso.h"

#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

namespace arquedoc {

struct ResultadoProtecao {
    QString arquivo;
    int paginas = 0;
};
// Opening password senha_abertura; owner password senha_dono, or the opening one.
ResultadoProtecao proteger_pdf(const QString& entrada, const QString& saida, const QString& senha_abertura,
                               const QString& senha_dono = {}, const Progresso& progresso = {});
ResultadoProtecao remover_senha(const QString& entrada, const QString& saida, const QString& senha,
                                const Progresso& progresso = {});

// Name -> value, in order: the document information entries, then "Páginas" and
// "Criptografado" ("sim" or "não").
using MapaMetadados = std::vector<std::pair<QString, QString>>;
MapaMetadados ler_metadados(const QString& caminho);

struct ResultadoLimpeza {
    QString arquivo;
    QStringList removidos;  // names of the entries removed
    MapaMetadados antes;
};
ResultadoLimpeza limpar_metadados(const QString& entrada, const QString& saida, bool manter_titulo = false,
                                  const Progresso& progresso = {});
// The photo's pixels alone (upright, without EXIF, XMP or comments), in the format
// of its extension: JPEG (quality 95) or PNG. Returns saida.
QString limpar_metadados_imagem(const QString& entrada, const QString& saida);

}  // namespace arquedoc
