#pragma once
#include <QString>

namespace arquedoc {

inline const QString APP_NOME = QStringLiteral("ARQUEDOC");
inline const QString VERSAO = QStringLiteral(ARQUEDOC_VERSAO);
inline const QString AUTOR = QStringLiteral("Ferramentas para escritórios de advocacia e contabilidade");

// Items of a status summary are joined by this separator.
inline const QString SEPARADOR = QStringLiteral("   ·   ");

}  // namespace arquedoc
