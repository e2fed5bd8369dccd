#pragma once
#include <QString>

namespace arquedoc {

// The text of an HTML named character reference ("para" -> "¶"), or a null string
// when HTML has no such name. Case matters ("Aacute" is not "aacute").
QString entidade_html(const QString& nome);

}  // namespace arquedoc
