#pragma once
#include <QString>
#include <cstdint>

namespace arquedoc {

QString nome_do_computador();     // network name
QString nome_do_sistema();        // "Debian GNU/Linux 12"
QString usuario_do_sistema();     // login name, or "usuario"
double espaco_livre_gb(const QString& pasta);
int nucleos();                    // cores available to the process

}  // namespace arquedoc
