#pragma once
// The page text shared by every subsystem that reads documents.
#include <QString>
#include <QStringList>

namespace arquedoc {

// A document's text page by page, page n being element n - 1 (one element for
// formats without pages; empty when the document cannot be read).
QStringList texto_por_pagina(const QString& caminho);

}  // namespace arquedoc
