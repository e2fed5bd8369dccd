#pragma once
// PDF/A-2b through Ghostscript.
#include "comum/progresso.h"

#include <QString>
#include <optional>

namespace arquedoc {

inline constexpr int LIMITE_GHOSTSCRIPT_MS = 600000;

// A Ghostscript console executable: PATH ("gswin64c", "gswin32c", "gs"), then the
// "gs" folders under PROGRAMFILES and PROGRAMFILES(X86); nullopt when absent.
std::optional<QString> ghostscript_disponivel();

// The sRGB profile the PDF/A output intent embeds, or empty when none is installed.
QString perfil_srgb();

// Converts to PDF/A-2b; returns saida. Fails when Ghostscript exits with an error,
// reports an abort, or writes a file with another page count than the input.
QString converter_pdf_a(const QString& entrada, const QString& saida, const Progresso& progresso = {});

}  // namespace arquedoc
