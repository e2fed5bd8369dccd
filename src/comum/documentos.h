#pragma once
#include <QString>
#include <optional>

namespace arquedoc {

// Page count of a PDF, or nullopt when it cannot be read as one.
std::optional<int> contar_paginas_pdf(const QString& caminho);

}  // namespace arquedoc
