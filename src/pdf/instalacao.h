#pragma once
// Where the outside programs can be downloaded, for the messages that point there.
#include <QString>

namespace arquedoc {

inline const QString LOCAL_TESSERACT = QStringLiteral("https://github.com/UB-Mannheim/tesseract/wiki");
inline const QString LOCAL_GHOSTSCRIPT = QStringLiteral("https://ghostscript.com/releases/gsdnld.html");

}  // namespace arquedoc
