#include "comum/arquivos.h"

#include "comum/documentos.h"

#include "comum/erro.h"
#include "comum/mensagens.h"
#include "comum/texto.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <sys/statvfs.h>
#include <zip.h>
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

QString sistema_erro(int codigo) { return descrever_erro_sistema(codigo); }

QString sufixo_aleatorio(int n = 10) {
    static const char letras[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    QString s;
    for (int i = 0; i < n; ++i) s.append(QChar(letras[QRandomGenerator::global()->bounded(36)]));
    return s;
}

// Temporary folders and partial files carry their owner's process number,
// "p<pid>-<random>", so that a later run knows which ones were abandoned by a
// killed program and which belong to one still running.
QString marca_do_dono() { return QStringLiteral("p%1-%2").arg(qint64(::getpid())).arg(sufixo_aleatorio(8)); }

// The owner recorded in such a mark, or 0 when the text has none.
pid_t dono_da_marca(const QString& texto) {
    if (!texto.startsWith(QChar('p'))) return 0;
    const qsizetype traco = texto.indexOf(QChar('-'));
    if (traco < 2) return 0;
    bool ok = false;
    const qint64 pid = texto.mid(1, traco - 1).toLongLong(&ok);
    return ok && pid > 0 && pid <= 0x3fffffff ? pid_t(pid) : 0;
}

bool processo_vivo(pid_t pid) { return ::kill(pid, 0) == 0 || errno != ESRCH; }

}  // namespace

// Folders of a live process, and old names without an owner, stay.
void remover_temporarios_abandonados() {
    const QString base = pasta_temporaria_base();
    const QDir tmp(QDir::tempPath());
    const QString prefixo = QFileInfo(base).fileName();
    for (const QString& nome : tmp.entryList({prefixo + QChar('*')}, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot)) {
        const pid_t dono = dono_da_marca(nome.mid(prefixo.size()));
        if (dono == 0 || dono == ::getpid() || processo_vivo(dono)) continue;
        const QString caminho = tmp.filePath(nome);
        struct stat st{};
        if (::lstat(QFile::encodeName(caminho).constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
            continue;
        // removeRecursively deletes links themselves, never what they point to.
        QDir(caminho).removeRecursively();
    }
}

namespace {

void fsync_caminho(const QString& caminho) {
    const int fd = ::open(QFile::encodeName(caminho).constData(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// A file size limit (ulimit -f) must turn into a write error the program reports,
// not a signal that kills it with the output half written.
void ignorar_limite_de_tamanho() {
    static std::once_flag uma_vez;
    std::call_once(uma_vez, [] { ::signal(SIGXFSZ, SIG_IGN); });
}

bool disco_cheio(const QString& pasta) {
    struct statvfs v{};
    if (::statvfs(QFile::encodeName(pasta).constData(), &v) != 0) return false;
    return std::uint64_t(v.f_bavail) * v.f_bsize < 64 * 1024;
}

// The writer's scratch files may be cut by the same full disk while the package
// still closes well: every XML part must end with its root's closing tag.
QString parte_xml_cortada(zip_t* z, const QStringList& conferidas) {
    const zip_int64_t n = zip_get_num_entries(z, 0);
    for (zip_int64_t i = 0; i < n; ++i) {
        const char* nome = zip_get_name(z, zip_uint64_t(i), 0);
        if (!nome) return QStringLiteral("sem nome");
        const QByteArray entrada(nome);
        if (!entrada.endsWith(".xml") && !entrada.endsWith(".rels")) continue;
        if (conferidas.contains(QString::fromUtf8(entrada))) continue;
        zip_file_t* f = zip_fopen_index(z, zip_uint64_t(i), 0);
        if (!f) return QString::fromUtf8(entrada);
        QByteArray inicio, fim;
        char bloco[1 << 16];
        zip_int64_t lidos;
        while ((lidos = zip_fread(f, bloco, sizeof bloco)) > 0) {
            if (inicio.size() < 1024) inicio.append(bloco, qsizetype(std::min<zip_int64_t>(lidos, 1024 - inicio.size())));
            if (lidos >= 512) fim = QByteArray(bloco + lidos - 512, 512);
            else fim = (fim + QByteArray(bloco, qsizetype(lidos))).right(512);
        }
        const bool falhou = lidos < 0;
        zip_fclose(f);
        if (falhou) return QString::fromUtf8(entrada);
        // The root element: the first "<" that starts neither a declaration nor a comment.
        qsizetype p = 0;
        while ((p = inicio.indexOf('<', p)) >= 0 && p + 1 < inicio.size() && (inicio[p + 1] == '?' || inicio[p + 1] == '!')) ++p;
        if (p < 0) return QString::fromUtf8(entrada);
        qsizetype q = p + 1;
        while (q < inicio.size() && !QByteArray(" \t\r\n/>").contains(inicio[q])) ++q;
        const QByteArray raiz = inicio.mid(p + 1, q - p - 1);
        const QByteArray final = fim.trimmed();
        // A root without children closes itself: the part ends where its tag ends.
        const qsizetype gt = inicio.indexOf('>', q);
        const qsizetype de = std::max(p, gt + 1 - 64);
        const bool vazia = gt > 0 && inicio[gt - 1] == '/' && final.endsWith(inicio.mid(de, gt + 1 - de));
        if (raiz.isEmpty() || (!final.endsWith("</" + raiz + ">") && !vazia)) return QString::fromUtf8(entrada);
    }
    return {};
}

// Why the finished temporary file is not whole, or empty when it is.
QString defeito_da_saida(const QString& temporario, SaidaSegura::Conteudo conteudo, std::int64_t tamanho, int paginas,
                         const QStringList& conferidas) {
    const QByteArray nome = QFile::encodeName(temporario);
    const int fd = ::open(nome.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return erro_do_sistema(errno);
    struct stat st{};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return QStringLiteral("não é um arquivo comum");
    }
    // A delayed write error shows here, at the sync or at the close.
    if (::fsync(fd) != 0 && errno != EINVAL && errno != EROFS) {
        const int e = errno;
        ::close(fd);
        return erro_do_sistema(e);
    }
    if (::close(fd) != 0) return erro_do_sistema(errno);
    if (tamanho >= 0 && st.st_size != tamanho)
        return QStringLiteral("gravados %1 de %2 bytes").arg(std::int64_t(st.st_size)).arg(tamanho);
    if (conteudo == SaidaSegura::Conteudo::Pdf) {
        try {
            QPDF pdf;
            pdf.setSuppressWarnings(true);
            // Repair would hide a cut file: it must open as written.
            pdf.setAttemptRecovery(false);
            processar_arquivo_pdf(pdf, temporario);
            const int n = int(QPDFPageDocumentHelper(pdf).getAllPages().size());
            if (paginas >= 0 && n != paginas) return QStringLiteral("o PDF tem %1 de %2 páginas").arg(n).arg(paginas);
            if (n == 0 && paginas != 0) return QStringLiteral("o PDF não tem páginas");
        } catch (const std::exception& e) {
            return QStringLiteral("o PDF está incompleto (%1)").arg(mensagem_qpdf(e));
        }
    } else if (conteudo == SaidaSegura::Conteudo::PacoteZip) {
        // The central directory sits at the end: a cut package does not open.
        int erro = 0;
        zip_t* z = zip_open(nome.constData(), ZIP_RDONLY, &erro);
        if (!z) return QStringLiteral("o pacote está incompleto");
        const QString parte = parte_xml_cortada(z, conferidas);
        zip_discard(z);
        if (!parte.isEmpty()) return QStringLiteral("a parte %1 do pacote está cortada").arg(parte);
    }
    return {};
}

}  // namespace

QString pasta_temporaria_base() {
    return QDir(QDir::tempPath()).filePath(QStringLiteral("vortelin_"));
}

QString nova_pasta_temporaria() {
    // Once per run, before the first folder of its own.
    static std::once_flag limpeza;
    std::call_once(limpeza, [] { remover_temporarios_abandonados(); });
    for (int tentativa = 0; tentativa < 100; ++tentativa) {
        const QString caminho = pasta_temporaria_base() + marca_do_dono();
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

namespace {

// ".~<name>." of the partial files of a destination. A name near the file system's
// 255-byte limit must still leave room: shorten the base, never the owner mark or
// the extension.
QString prefixo_parcial(const QString& destino) {
    const QFileInfo info(destino);
    const QString sufixo = info.suffix().isEmpty() ? QString() : QChar('.') + info.suffix();
    QString base = info.completeBaseName();
    const auto tamanho = [&] {
        return QFile::encodeName(QStringLiteral(".~") + base + QStringLiteral(".p4194304-01234567.parcial") + sufixo).size();
    };
    while (!base.isEmpty() && tamanho() > 250) base = cortar(base, contar_caracteres(base) - 1);
    return QStringLiteral(".~") + base + QChar('.');
}

}  // namespace

void remover_parciais_abandonados(const QString& destino) {
    const QFileInfo info(destino);
    const QString sufixo = info.suffix().isEmpty() ? QString() : QChar('.') + info.suffix();
    const QString prefixo = prefixo_parcial(destino);
    const QString fim = QStringLiteral(".parcial") + sufixo;
    const QDir pasta = info.dir();
    const QDateTime agora = QDateTime::currentDateTime();
    for (const QString& nome : pasta.entryList({prefixo + QChar('*') + fim}, QDir::Files | QDir::Hidden | QDir::System)) {
        const QString meio = nome.mid(prefixo.size(), nome.size() - prefixo.size() - fim.size());
        const QString caminho = pasta.filePath(nome);
        struct stat st{};
        if (::lstat(QFile::encodeName(caminho).constData(), &st) != 0 || !(S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)))
            continue;
        const pid_t dono = dono_da_marca(meio);
        bool abandonado;
        if (dono != 0 && dono != ::getpid()) {
            abandonado = !processo_vivo(dono);
        } else {
            // Our own (another thread may be writing it) or an old name without an
            // owner: only when no write could still be going on.
            const qint64 idade = QDateTime::fromSecsSinceEpoch(st.st_mtim.tv_sec).secsTo(agora);
            abandonado = idade > 3600;
        }
        if (abandonado) ::unlink(QFile::encodeName(caminho).constData());
    }
}

SaidaSegura::SaidaSegura(QString destino) : destino_(std::move(destino)) {
    ignorar_limite_de_tamanho();
    const QFileInfo info(destino_);
    const QString sufixo = info.suffix().isEmpty() ? QString() : QChar('.') + info.suffix();
    // A destination name near the file system's 255-byte limit must still get a
    // temporary name: shorten the base, never the random part or the extension.
    temporario_ = info.dir().filePath(prefixo_parcial(destino_) + marca_do_dono() + QStringLiteral(".parcial") + sufixo);
}

SaidaSegura::~SaidaSegura() {
    if (!concluida_) QFile::remove(temporario_);
}

void SaidaSegura::concluir() {
    if (concluida_) return;
    if (!QFileInfo::exists(temporario_))
        throw Erro(QStringLiteral("O arquivo de saída não foi gerado: %1").arg(nome_base(destino_)));
    if (const QString defeito = defeito_da_saida(temporario_, conteudo_, tamanho_esperado_, paginas_esperadas_,
                                                      partes_conferidas_);
        !defeito.isEmpty()) {
        // Before the cut file goes, or its space would hide the cause.
        const bool cheio = disco_cheio(QFileInfo(destino_).absolutePath());
        QFile::remove(temporario_);
        const QString causa = cheio ? erro_do_sistema(ENOSPC) : defeito;
        throw Erro(QStringLiteral("Não consegui gravar %1: o arquivo saiu incompleto (%2). O arquivo anterior, se havia, "
                                  "foi mantido.")
                       .arg(destino_, causa));
    }
    if (::rename(QFile::encodeName(temporario_).constData(), QFile::encodeName(destino_).constData()) != 0) {
        const int e = errno;
        QFile::remove(temporario_);
        throw Erro(QStringLiteral("Não consegui gravar %1: %2").arg(destino_, sistema_erro(e)));
    }
    fsync_caminho(QFileInfo(destino_).absolutePath());
    concluida_ = true;
}

QString erro_do_sistema(int codigo) { return descrever_erro_sistema(codigo); }

void gravar_arquivo(const QString& destino, const QByteArray& dados) {
    SaidaSegura saida(destino);
    QFile f(saida.temporario());
    // NewOnly: never write through something already lying at the temporary name.
    if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        throw Erro(QStringLiteral("Não consegui gravar %1: %2").arg(destino, traduzir_mensagem(f.errorString())));
    if (f.write(dados) != dados.size() || !f.flush()) {
        const QString msg = traduzir_mensagem(f.errorString());
        f.close();
        throw Erro(QStringLiteral("Não consegui gravar %1: %2").arg(destino, msg));
    }
    f.close();
    saida.esperar_tamanho(dados.size());
    saida.concluir();
}

QByteArray ler_arquivo(const QString& caminho, std::int64_t limite) {
    QFile f(caminho);
    if (!f.open(QIODevice::ReadOnly))
        throw Erro(QStringLiteral("Não consegui ler %1: %2").arg(nome_base(caminho), traduzir_mensagem(f.errorString())));
    auto grande = [&](std::int64_t tamanho) {
        return Erro(QStringLiteral("O arquivo %1 é grande demais (%2 MB; o limite para lê-lo inteiro é de %3 MB).")
                        .arg(nome_base(caminho))
                        .arg(tamanho / 1048576)
                        .arg(limite / 1048576));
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
        if (n < 0) throw Erro(QStringLiteral("Não consegui ler %1: %2").arg(nome_base(caminho), traduzir_mensagem(f.errorString())));
        if (n == 0) break;
        if (dados.size() + n > limite) throw grande(dados.size() + n);
        dados.append(bloco, qsizetype(n));
    }
    return dados;
}

QByteArray ler_texto_inteiro(const QString& caminho) { return ler_arquivo(caminho, LIMITE_TEXTO_INTEIRO); }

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
