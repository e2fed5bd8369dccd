#include "markdown/copia.h"

#include "comum/arquivos.h"
#include "comum/erro.h"

#include <QFile>
#include <QFileInfo>

namespace arquedoc {

void salvar_copia(const QString& origem, const QString& destino) {
    // Copying onto itself would truncate the source before reading it.
    if (QFileInfo::exists(destino) && mesmo_arquivo(origem, destino)) return;
    QFile fonte(origem);
    if (!fonte.open(QIODevice::ReadOnly)) throw Erro(fonte.errorString());
    const QFileInfo info(origem);
    garantir_pasta_de(destino);
    SaidaSegura saida(destino);
    {
        QFile alvo(saida.temporario());
        if (!alvo.open(QIODevice::WriteOnly | QIODevice::Truncate)) throw Erro(alvo.errorString());
        QByteArray buf;
        while (!(buf = fonte.read(1 << 20)).isEmpty())
            if (alvo.write(buf) != buf.size()) throw Erro(alvo.errorString());
        if (fonte.error() != QFileDevice::NoError) throw Erro(fonte.errorString());
        if (!alvo.flush()) throw Erro(alvo.errorString());  // before the times, or the flush changes them
        alvo.setFileTime(info.lastModified(), QFileDevice::FileModificationTime);
        alvo.setFileTime(info.lastRead(), QFileDevice::FileAccessTime);
        alvo.close();
        if (alvo.error() != QFileDevice::NoError) throw Erro(alvo.errorString());
    }
    saida.concluir();
}

}  // namespace arquedoc
