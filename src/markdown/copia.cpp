/*
 * Streams the source in blocks of up to 1 MiB into the temporary path of a SaidaSegura, then
 * dates, closes and concludes it. A read or write failure throws Erro before concluir is reached.
 */
#include "markdown/copia.h"

#include "comum/arquivos.h"
#include "comum/erro.h"
#include "comum/mensagens.h"

#include <QFile>
#include <QFileInfo>

namespace arquedoc {

namespace {
// The message names the destination the user asked for, not the temporary path that f has open.
QString erro_de(const QFile& f, const QString& caminho) {
    return QStringLiteral("Não consegui copiar para %1: %2").arg(caminho, traduzir_mensagem(f.errorString()));
}
}  // namespace

void salvar_copia(const QString& origem, const QString& destino) {
    // Copying onto itself would truncate the source before reading it.
    if (QFileInfo::exists(destino) && mesmo_arquivo(origem, destino)) return;
    QFile fonte(origem);
    if (!fonte.open(QIODevice::ReadOnly)) throw Erro(QStringLiteral("Não consegui ler %1: %2").arg(origem, traduzir_mensagem(fonte.errorString())));
    const QFileInfo info(origem);
    garantir_pasta_de(destino);
    SaidaSegura saida(destino);
    {
        QFile alvo(saida.temporario());
        if (!alvo.open(QIODevice::WriteOnly | QIODevice::Truncate)) throw Erro(erro_de(alvo, destino));
        QByteArray buf;
        while (!(buf = fonte.read(1 << 20)).isEmpty())
            if (alvo.write(buf) != buf.size()) throw Erro(erro_de(alvo, destino));
        // read() returns an empty array both at the end of the file and on failure, so only this
        // check keeps a source that broke halfway from passing as a complete copy.
        if (fonte.error() != QFileDevice::NoError) throw Erro(QStringLiteral("Não consegui ler %1: %2").arg(origem, traduzir_mensagem(fonte.errorString())));
        if (!alvo.flush()) throw Erro(erro_de(alvo, destino));  // before the times, or the flush changes them
        alvo.setFileTime(info.lastModified(), QFileDevice::FileModificationTime);
        alvo.setFileTime(info.lastRead(), QFileDevice::FileAccessTime);
        alvo.close();
        if (alvo.error() != QFileDevice::NoError) throw Erro(erro_de(alvo, destino));
    }
    saida.esperar_tamanho(info.size());
    saida.concluir();
}

}  // namespace arquedoc
