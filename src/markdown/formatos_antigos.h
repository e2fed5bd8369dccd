#pragma once
// Word 97-2003 (.doc) and Excel 97-2003 (.xls) files, read by having LibreOffice
// (headless, a profile of its own per run, a time-out) save them as .docx / .xlsx in a
// private folder, which the general converter then reads as usual.
#include <QString>
#include <functional>
#include <optional>

namespace arquedoc {

// soffice on the search path or in the usual install folders, or absent.
std::optional<QString> libreoffice_disponivel();

// Converts `caminho` to `extensao` ("docx" or "xlsx") and hands the converted file to
// `ler`, whose result is returned; the private folder is removed afterwards. Throws
// Erro when LibreOffice is missing, fails, takes too long, or the file is not of the
// old binary format its name says.
QString ler_formato_antigo(const QString& caminho, const QString& extensao,
                           const std::function<QString(const QString&)>& ler);

}  // namespace arquedoc
