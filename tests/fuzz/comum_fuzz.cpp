#include "alvos.h"

#include "comum/arquivos.h"

#include <QDir>
#include <QFile>

namespace fuzz {

QString como_arquivo(const std::uint8_t* dados, std::size_t tamanho, const QString& extensao) {
    // A fresh private folder per input; the driver clears them as it goes.
    const QString c = QDir(arquedoc::nova_pasta_temporaria()).filePath(QStringLiteral("entrada") + extensao);
    QFile f(c);
    if (f.open(QIODevice::WriteOnly)) f.write(reinterpret_cast<const char*>(dados), qint64(tamanho));
    return c;
}

}  // namespace fuzz
