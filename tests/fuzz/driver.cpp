// Driver for the fuzz entry points when libFuzzer is not at hand (GCC builds):
//   fuzz_x FILE|DIR...                 replays each input (regressions, corpus)
//   fuzz_x --sementes DIR              writes the target's seeds
//   fuzz_x --mutar CORPUS ACHADOS SEG  mutates the corpus for SEG seconds; each input
//                                      is written to ACHADOS/.atual before it runs, so
//                                      the script keeps the one that crashed or hung
#include "alvos.h"

#include "comum/arquivos.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFile>
#include <QRandomGenerator>

#include <clocale>
#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace {

// An input running longer than this is a hang.
constexpr unsigned LIMITE_SEGUNDOS = 20;

void rodar(const QByteArray& b) {
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(b.constData()), std::size_t(b.size()));
}

// Runs inside a signal handler, so it uses only write and _exit, which are allowed there. Leaving
// by _exit also skips the cleanup in main, so .atual stays on disk with the input that hung.
void travou(int) {
    static const char m[] = "TRAVOU: a entrada passou do limite de tempo\n";
    (void)!::write(2, m, sizeof m - 1);
    ::_exit(77);
}

// A file that can't be opened yields an empty input, just like an empty file.
QByteArray ler(const QString& c) {
    QFile f(c);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A path that isn't a folder comes back as it is, even if it doesn't exist. Hidden files are not
// listed, so .atual has to be given by its own path to be replayed.
QStringList arquivos_de(const QString& caminho) {
    if (!QFileInfo(caminho).isDir()) return {caminho};
    QStringList r;
    QDirIterator it(caminho, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) r << it.next();
    // Directory order varies between systems; sorting keeps replays in the same order.
    r.sort();
    return r;
}

// Applies one to four random steps to its own copy, each on the result of the one before. The
// corpus isn't changed, so mutations don't build up from call to call. On an empty input only the
// inserted bytes can have an effect, as the other steps need existing data.
QByteArray mutar(QByteArray b, const QList<QByteArray>& corpus, QRandomGenerator& g) {
    const int n = 1 + int(g.bounded(4));
    for (int k = 0; k < n; ++k) {
        const int tam = int(b.size());
        switch (g.bounded(7)) {
        case 0:  // flip a bit
            if (tam) b[int(g.bounded(tam))] ^= char(1 << g.bounded(8));
            break;
        case 1:  // random byte
            if (tam) b[int(g.bounded(tam))] = char(g.bounded(256));
            break;
        case 2:  // delete a run
            if (tam > 1) {
                const int i = int(g.bounded(tam));
                // The run stops at the end of the data: with 100 bytes and i = 90, at most min(64,
                // 10) = 10 are removed.
                b.remove(i, 1 + int(g.bounded(std::min(64, tam - i))));
            }
            break;
        case 3:  // duplicate a run
            if (tam) {
                const int i = int(g.bounded(tam));
                const QByteArray run = b.mid(i, 1 + int(g.bounded(64)));
                // bounded excludes its limit, so tam + 1 lets the copy also land after the last
                // byte.
                b.insert(int(g.bounded(tam + 1)), run);
            }
            break;
        case 4: {  // interesting bytes
            static const char* const especiais[] = {"<", ">", "</", "&", "\"", "|", "\n", "\r\n", "\0", "\xff\xfe",
                                                   "(", ")", "obj", "endobj", "stream", "**", "`", "[", "](", "#"};
            b.insert(tam ? int(g.bounded(tam + 1)) : 0, especiais[g.bounded(int(sizeof especiais / sizeof *especiais))]);
            break;
        }
        case 5:  // splice with another input
            if (!corpus.isEmpty()) {
                const QByteArray& o = corpus[int(g.bounded(qsizetype(corpus.size())))];
                // A prefix of this input, possibly empty, followed by a tail of the other with at
                // least one byte.
                if (!o.isEmpty() && tam) b = b.left(int(g.bounded(tam))) + o.mid(int(g.bounded(qsizetype(o.size()))));
            }
            break;
        default:  // truncate
            if (tam) b.truncate(int(g.bounded(tam + 1)));
        }
    }
    // Duplicating and splicing can make the input grow, so it is capped at 1 MiB.
    if (b.size() > 1 << 20) b.truncate(1 << 20);
    return b;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Must come after QCoreApplication, which on Unix sets the locale from the environment and
    // could bring in a decimal comma.
    std::setlocale(LC_NUMERIC, "C");
    const QStringList args = app.arguments().mid(1);
    // Installed before the first alarm, since an unhandled SIGALRM would end the process without
    // the message or code 77.
    std::signal(SIGALRM, travou);
    if (args.size() == 2 && args[0] == QLatin1String("--sementes")) {
        QDir().mkpath(args[1]);
        for (const auto& [nome, bytes] : fuzz::sementes()) arquedoc::gravar_arquivo(QDir(args[1]).filePath(nome), bytes);
        arquedoc::limpar_temporarios();
        return 0;
    }
    if (args.size() == 4 && args[0] == QLatin1String("--mutar")) {
        QList<QByteArray> corpus;
        for (const QString& c : arquivos_de(args[1])) corpus << ler(c);
        // Keeps at least one entry, because the loop below picks an index from the corpus.
        if (corpus.isEmpty()) corpus << QByteArray();
        const QString atual = QDir(args[2]).filePath(QStringLiteral(".atual"));
        QDir().mkpath(args[2]);
        QRandomGenerator g(quint32(::getpid()) ^ quint32(QDateTime::currentMSecsSinceEpoch()));
        QElapsedTimer relogio;
        relogio.start();
        long execucoes = 0;
        // The time is checked only between inputs, so a run can pass SEG by the length of its last
        // one.
        while (relogio.elapsed() < args[3].toLongLong() * 1000) {
            const QByteArray entrada = mutar(corpus[int(g.bounded(qsizetype(corpus.size())))], corpus, g);
            {
                // The inner block closes the file, and so flushes it, before the input runs; a
                // crash would lose bytes still in the buffer.
                QFile f(atual);
                if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(entrada);
            }
            ::alarm(LIMITE_SEGUNDOS);
            rodar(entrada);
            ::alarm(0);
            ++execucoes;
            // Targets may leave a temporary folder per input, so they are cleared in batches
            // during long runs.
            if (execucoes % 64 == 0) arquedoc::limpar_temporarios();
        }
        arquedoc::limpar_temporarios();
        // Reached only when no input crashed or hung, so a leftover .atual marks a failure.
        QFile::remove(atual);
        std::fprintf(stderr, "%ld execuções em %lld s\n", execucoes, relogio.elapsed() / 1000);
        return 0;
    }
    // Arguments that match neither mode by name and count are taken as paths to replay.
    int n = 0;
    for (const QString& a : args)
        for (const QString& c : arquivos_de(a)) {
            ::alarm(LIMITE_SEGUNDOS);
            rodar(ler(c));
            ::alarm(0);
            ++n;
        }
    arquedoc::limpar_temporarios();
    std::fprintf(stderr, "%d entrada(s) sem falha\n", n);
    return 0;
}
