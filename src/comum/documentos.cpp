#include "comum/documentos.h"

#include <QFile>
#include <memory>
#include <mutex>
#include <poppler-document.h>
#include <poppler-global.h>

namespace arquedoc {

namespace {

// Poppler prints every syntax complaint about a damaged file on stderr, where the
// command line writes its progress; a file that cannot be read is already reported
// by the caller.
void calar_poppler() {
    static std::once_flag uma_vez;
    std::call_once(uma_vez, [] { poppler::set_debug_error_function([](const std::string&, void*) {}, nullptr); });
}

}  // namespace

std::optional<int> contar_paginas_pdf(const QString& caminho) {
    calar_poppler();
    std::unique_ptr<poppler::document> doc(poppler::document::load_from_file(QFile::encodeName(caminho).toStdString()));
    if (!doc) return std::nullopt;
    return doc->pages();
}

}  // namespace arquedoc
