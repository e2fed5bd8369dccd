#include "comum/arquivos.h"

#include "comum/erro.h"
#include "comum/texto.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace arquedoc {

namespace {

std::mutex& trava_temporarios() {
    static std::mutex m;
    return m;
}

std::vector<QString>& registro_temporarios() {
    static std::vector<QString> r;
    return r;
}

QString sistema_erro(int codigo) { return QString::fromLocal8Bit(std::strerror(codigo)); }

QString sufixo_aleatorio() {
    static const char letras[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    QString s;
    for (int i = 0; i < 10; ++i) s.append(QChar(letras[QRandomGenerator::global()->bounded(36)]));
    return s;
}

void fsync_caminho(const QString& caminho) {
    const int fd = ::open(QFile::encodeName(caminho).constData(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

}  // namespace

QString pasta_temporaria_base() {
    return QDir(QDir::tempPath()).filePath(QStringLiteral("vortelin_"));
}

QString nova_pasta_temporaria() {
    for (int tentativa = 0; tentativa < 100; ++tentativa) {
        const QString caminho = pasta_temporaria_base() + sufixo_aleatorio();
        if (::mkdir(QFile::encodeName(caminho).constData(), 0700) == 0) {
            std::lock_guard<std::mutex> g(trava_temporarios());
            registro_temporarios().push_back(caminho);
            return caminho;
        }
        if (errno != EEXIST) throw Erro(QStringLiteral("Não consegui criar uma pasta temporária: %1").arg(sistema_erro(errno)));
    }
    throw Erro(QStringLiteral("Não consegui criar uma pasta temporária."));
}

bool eh_temporario(const QString& caminho) { return caminho.startsWith(pasta_temporaria_base()); }

QStringList temporarios_abertos() {
    std::lock_guard<std::mutex> g(trava_temporarios());
    return QStringList(registro_temporarios().begin(), registro_temporarios().end());
}

void limpar_temporarios() {
    std::vector<QString> pastas;
    {
        std::lock_guard<std::mutex> g(trava_temporarios());
        pastas.swap(registro_temporarios());
    }
    for (const QString& p : pastas) QDir(p).removeRecursively();
}

// ---- Safe outputs ------------------------------------------------------------------

SaidaSegura::SaidaSegura(QString destino) : destino_(std::move(destino)) {
    const QFileInfo info(destino_);
    const QString sufixo = info.suffix().isEmpty() ? QString() : QChar('.') + info.suffix();
    // A destination name near the file system's 255-byte limit must still get a
    // temporary name: shorten the base, never the random part or the extension.
    QString base = info.completeBaseName();
    const auto tamanho = [&] {
        return QFile::encodeName(QStringLiteral(".~") + base + QStringLiteral(".0123456789.parcial") + sufixo).size();
    };
    while (!base.isEmpty() && tamanho() > 250) base = cortar(base, contar_caracteres(base) - 1);
    temporario_ = info.dir().filePath(QStringLiteral(".~") + base + QChar('.') + sufixo_aleatorio() +
                                      QStringLiteral(".parcial") + sufixo);
}

SaidaSegura::~SaidaSegura() {
    if (!concluida_) QFile::remove(temporario_);
}

void SaidaSegura::concluir() {
    if (concluida_) return;
    if (!QFileInfo::exists(temporario_))
        throw Erro(QStringLiteral("O arquivo de saída não foi gerado: %1").arg(nome_base(destino_)));
    fsync_caminho(temporario_);
    if (::rename(QFile::encodeName(temporario_).constData(), QFile::encodeName(destino_).constData()) != 0) {
        const int e = errno;
        QFile::remove(temporario_);
        throw Erro(QStringLiteral("Não consegui gravar %1: %2").arg(destino_, sistema_erro(e)));
    }
    fsync_caminho(QFileInfo(destino_).absolutePath());
    concluida_ = true;
}

void gravar_arquivo(const QString& destino, const QByteArray& dados) {
    SaidaSegura saida(destino);
    QFile f(saida.temporario());
    // NewOnly: never write through something already lying at the temporary name.
    if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        throw Erro(QStringLiteral("Não consegui gravar %1: %2").arg(destino, f.errorString()));
    if (f.write(dados) != dados.size() || !f.flush()) {
        const QString msg = f.errorString();
        f.close();
        throw Erro(QStringLiteral("Não consegui gravar %1: %2").arg(destino, msg));
    }
    f.close();
    saida.concluir();
}

QByteArray ler_arquivo(const QString& caminho, std::int64_t limite) {
    QFile f(caminho);
    if (!f.open(QIODevice::ReadOnly))
        throw Erro(QStringLiteral("Não consegui ler %1: %2").arg(nome_base(caminho), f.errorString()));
    auto grande = [&](std::int64_t tamanho) {
        return Erro(QStringLiteral("O arquivo %1 é grande demais (%2 MB).").arg(nome_base(caminho)).arg(tamanho / 1048576));
    };
    if (limite < 0) return f.readAll();
    if (f.size() > limite) throw grande(f.size());
    // The size may change under us (or be unknown for a pipe): never read past the
    // limit, and reserve only what the file holds, not the whole limit.
    QByteArray dados;
    dados.reserve(qsizetype(std::min<std::int64_t>(f.size(), limite)) + 1);
    char bloco[1 << 16];
    for (;;) {
        const qint64 n = f.read(bloco, sizeof bloco);
        if (n < 0) throw Erro(QStringLiteral("Não consegui ler %1: %2").arg(nome_base(caminho), f.errorString()));
        if (n == 0) break;
        if (dados.size() + n > limite) throw grande(dados.size() + n);
        dados.append(bloco, qsizetype(n));
    }
    return dados;
}

bool mesmo_arquivo(const QString& a, const QString& b) {
    const QFileInfo ia(a), ib(b);
    if (ia.exists() && ib.exists()) {
        struct stat sa{}, sb{};
        if (::stat(QFile::encodeName(ia.absoluteFilePath()).constData(), &sa) == 0 &&
            ::stat(QFile::encodeName(ib.absoluteFilePath()).constData(), &sb) == 0)
            return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    }
    auto canonico = [](const QFileInfo& i) {
        const QString c = i.canonicalFilePath();
        if (!c.isEmpty()) return c;
        const QString pasta = QFileInfo(i.absolutePath()).canonicalFilePath();
        return (pasta.isEmpty() ? i.absolutePath() : pasta) + QChar('/') + i.fileName();
    };
    return canonico(ia) == canonico(ib);
}

void verificar_saida_distinta(const QStringList& entradas, const QString& saida) {
    for (const QString& e : entradas) {
        if (QFileInfo(e).isDir()) continue;
        if (mesmo_arquivo(e, saida))
            throw Erro(QStringLiteral("O arquivo de saída não pode ser um dos arquivos de origem. Escolha outro nome."));
    }
}

void garantir_pasta_de(const QString& arquivo) {
    const QString pasta = QFileInfo(arquivo).absolutePath();
    if (!QDir().mkpath(pasta)) throw Erro(QStringLiteral("Não consegui criar a pasta %1.").arg(pasta));
}

QString nome_base(const QString& caminho) {
    QString c = caminho;
    while (c.size() > 1 && c.endsWith(QChar('/'))) c.chop(1);
    return QFileInfo(c).fileName();
}

QString sem_extensao(const QString& caminho) {
    const qsizetype barra = caminho.lastIndexOf(QChar('/'));
    const qsizetype ponto = caminho.lastIndexOf(QChar('.'));
    if (ponto > barra + 1) return caminho.left(ponto);
    return caminho;
}

QString nome_sem_extensao(const QString& caminho) { return sem_extensao(nome_base(caminho)); }

QString pasta_de(const QString& caminho) { return QFileInfo(caminho).absolutePath(); }

bool tem_extensao(const QString& caminho, const QString& extensao) {
    return caminho.endsWith(extensao, Qt::CaseInsensitive);
}

QString nome_livre(const QString& caminho) {
    if (!QFileInfo::exists(caminho)) return caminho;
    const QString base = sem_extensao(caminho);
    const QString ext = caminho.mid(base.size());
    for (int n = 2;; ++n) {
        const QString c = QStringLiteral("%1 (%2)%3").arg(base).arg(n).arg(ext);
        if (!QFileInfo::exists(c)) return c;
    }
}

QString NomesLivres::livre(const QString& caminho) {
    auto it = proximo_.find(caminho);
    if (it == proximo_.end()) {
        it = proximo_.insert(caminho, 2);
        if (!QFileInfo::exists(caminho)) return caminho;
    }
    const QString base = sem_extensao(caminho);
    const QString ext = caminho.mid(base.size());
    for (int& n = *it;; ++n) {
        const QString c = QStringLiteral("%1 (%2)%3").arg(base).arg(n).arg(ext);
        if (!QFileInfo::exists(c)) {
            ++n;
            return c;
        }
    }
}

QString pasta_pessoal() { return QDir::homePath(); }

QString pasta_downloads() {
    const QString d = QDir(pasta_pessoal()).filePath(QStringLiteral("Downloads"));
    return QFileInfo(d).isDir() ? d : pasta_pessoal();
}

QString pasta_documentos() { return QDir(pasta_pessoal()).filePath(QStringLiteral("Documents")); }

}  // namespace arquedoc
