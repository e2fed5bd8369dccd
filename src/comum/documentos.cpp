#include "comum/documentos.h"

#include <QFile>
#include <memory>
#include <poppler-document.h>

namespace arquedoc {

std::optional<int> contar_paginas_pdf(const QString& caminho) {
    std::unique_ptr<poppler::document> doc(poppler::document::load_from_file(QFile::encodeName(caminho).toStdString()));
    if (!doc) return std::nullopt;
    return doc->pages();
}

}  // namespace arquedoc
