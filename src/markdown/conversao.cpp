#include "markdown/conversao.h"

#include "comum/arquivos.h"
#include "comum/erro.h"
#include "comum/texto.h"

namespace arquedoc {

// Plain text only until the document engines land.
QString converter_arquivo(const QString& caminho) {
    if (tem_extensao(caminho, QStringLiteral(".txt")) || tem_extensao(caminho, QStringLiteral(".md")) ||
        tem_extensao(caminho, QStringLiteral(".csv")))
        return decodificar_texto(ler_arquivo(caminho));
    throw Erro(QStringLiteral("Formato ainda não suportado na conversão: %1").arg(nome_base(caminho)));
}

}  // namespace arquedoc
