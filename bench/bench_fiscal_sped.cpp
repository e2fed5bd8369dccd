// A 500 MB SPED file (EFD ICMS/IPI shape) read and checked, against reading the same
// file from disk in the same chunks. Goal: at most 2x, with memory no larger than the
// file (bench/fiscal_sped_memoria.sh measures the peak resident memory).
//
// "--so-ler" runs only ler_sped + conferir_sped once and prints the counts, for the
// memory measurement. "--fases [DESTINO]" times reading, the check and the workbook
// apart, five times each, and prints the medians (the workbook kept at DESTINO). Data is generated beside the program and deleted at the end
// (unless "--manter").
#include "comum/numeros.h"
#include "fiscal/sped.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <benchmark/benchmark.h>
#include <algorithm>
#include <cstdio>
#include <cstring>

using namespace arquedoc;

namespace {

constexpr std::int64_t ALVO = 500LL * 1024 * 1024;
QString g_arquivo;
// Seconds per iteration of the plain read and of ler_sped plus conferir_sped. Each pass adds a
// third of its time, so after exactly three passes they hold the mean; changing Iterations(3)
// below means changing both divisors.
double g_base = 0, g_nosso = 0;

// The closing records written here must agree with the contents, since BM_ler_e_conferir_sped
// reports an error when the check does not find the file conforming. A file already at the target
// size is reused, which spares later runs the generation.
void gerar(const QString& caminho) {
    QFile f(caminho);
    if (f.exists() && f.size() >= ALVO) return;
    f.open(QIODevice::WriteOnly);
    QByteArray bloco;
    // Lines gather in a buffer that goes to disk about 1 MiB at a time; the remainder is written
    // by the last statement of gerar.
    const auto linha = [&](const QByteArray& l) {
        bloco += l;
        bloco += "\r\n";
        if (bloco.size() > (1 << 20)) {
            f.write(bloco);
            bloco.clear();
        }
    };
    // escritos only decides when the loop stops and leaves out the opening and closing records.
    // The c counters must be exact, because they end up in the totals of C990, 9900 and 9999.
    std::int64_t escritos = 0, c = 0, c100 = 0, c170 = 0, c190 = 0;
    linha("|0000|017|0|01012024|31012024|EMPRESA GRANDE SA|12345678000195||SP|111111111111|3550308|||A|1|");
    linha("|0001|0|");
    linha("|0990|3|");
    linha("|C001|0|");
    ++c;
    // Each turn writes one C100, six C170 and one C190. The item values add up to the note: 6 x
    // 205,76 = 1234,56.
    for (std::int64_t n = 1; escritos < ALVO - 2000; ++n) {
        QByteArray l = "|C100|0|1|PART" + QByteArray::number(n % 977) + "|55|00|1|" + QByteArray::number(n) + "|3524011234567800019555001" +
                       QByteArray::number(n).rightJustified(9, '0') + "1123456781|15012024|15012024|1234,56|0|0,00|0|1234,56|9|0|0|0|1234,56|222,22|0|0|0|0|20,37|93,83|0|0|";
        linha(l);
        escritos += l.size() + 2;
        ++c100;
        for (int k = 0; k < 6; ++k) {
            QByteArray i = "|C170|" + QByteArray::number(k + 1) + "|PRD" + QByteArray::number(k * 31 + n % 100) +
                           "|PECA DE REPOSICAO|1|UN|205,76|0|0|000|5102|5102|205,76|18|37,04|0|0|0|0|||0|0|01|205,76|1,65|||3,39|01|205,76|7,6|||15,64|||";
            linha(i);
            escritos += i.size() + 2;
            ++c170;
        }
        linha("|C190|000|5102|18|1234,56|1234,56|222,22|0|0|0|0||");
        escritos += 50;
        ++c190;
    }
    // C990 counts its whole block, itself included: c already holds C001, and the final 1 is C990.
    // A single note would give 1 + (1 + 6 + 1) + 1 = 10.
    c += c100 + c170 + c190 + 1;
    linha("|C990|" + QByteArray::number(c) + "|");
    linha("|9001|0|");
    // One 9900 line per record type, 9900 itself too, so its quantity is the length of this table,
    // 12. A new record type needs an entry here and a matching change to the 12 and to both 15s
    // below.
    const std::pair<const char*, std::int64_t> regs[] = {{"0000", 1}, {"0001", 1}, {"0990", 1}, {"C001", 1}, {"C100", c100}, {"C170", c170},
                                                         {"C190", c190}, {"C990", 1}, {"9001", 1}, {"9900", 12}, {"9990", 1}, {"9999", 1}};
    for (const auto& [r, q] : regs) linha("|9900|" + QByteArray(r) + "|" + QByteArray::number(q) + "|");
    // 9001, twelve 9900, 9990 and 9999 make 15. The 9999 total adds the three lines of block 0 and
    // c: with a single note, 3 + 10 + 15 = 28.
    linha("|9990|15|");
    linha("|9999|" + QByteArray::number(3 + c + 15) + "|");
    f.write(bloco);
}

void BM_ler_do_disco(benchmark::State& estado) {
    for (auto _ : estado) {
        QElapsedTimer t;
        t.start();
        QFile f(g_arquivo);
        f.open(QIODevice::ReadOnly);
        std::vector<char> buf(std::size_t(256) << 10);  // the reader's own chunk size
        std::int64_t total = 0;
        std::uint64_t soma = 0;
        for (;;) {
            // read gives 0 at the end of the file and -1 on an error; either ends the loop.
            const qint64 n = f.read(buf.data(), qint64(buf.size()));
            if (n <= 0) break;
            total += n;
            soma += static_cast<unsigned char>(buf[std::size_t(n - 1)]);
        }
        benchmark::DoNotOptimize(soma);
        g_base += double(t.nsecsElapsed()) / 1e9 / 3;
        estado.counters["MB"] = double(total) / 1048576.0;
    }
}

void BM_ler_e_conferir_sped(benchmark::State& estado) {
    for (auto _ : estado) {
        QElapsedTimer t;
        t.start();
        const LeituraSped l = ler_sped(g_arquivo);
        const ConferenciaSped c = conferir_sped(l);
        g_nosso += double(t.nsecsElapsed()) / 1e9 / 3;
        if (!c.conforme) estado.SkipWithError(c.problemas.join(QChar('\n')).toUtf8().constData());
        estado.counters["registros"] = double(l.total);
    }
}

}  // namespace

BENCHMARK(BM_ler_do_disco)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ler_e_conferir_sped)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    fixar_locale_numerico();
    const QString pasta = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("dados_fiscal_sped"));
    QDir().mkpath(pasta);
    g_arquivo = QDir(pasta).filePath(QStringLiteral("efd_500mb.txt"));
    gerar(g_arquivo);
    bool manter = false, so_ler = false, fases = false;
    QString destino;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--manter") == 0) manter = true;
        if (std::strcmp(argv[i], "--so-ler") == 0) so_ler = true;
        if (std::strcmp(argv[i], "--fases") == 0) {
            fases = true;
            // DESTINO is optional: the next argument is taken and skipped only if it does not
            // start with a dash, so "--fases --manter" still sees both options.
            if (i + 1 < argc && argv[i + 1][0] != '-') destino = QString::fromLocal8Bit(argv[++i]);
        }
    }
    if (fases) {
        if (destino.isEmpty()) destino = QDir(pasta).filePath(QStringLiteral("efd_500mb.xlsx"));
        std::vector<double> ler, conferir, planilha;
        for (int vez = 0; vez < 5; ++vez) {
            QElapsedTimer t;
            t.start();
            const LeituraSped l = ler_sped(g_arquivo);
            ler.push_back(double(t.nsecsElapsed()) / 1e9);
            t.restart();
            const ConferenciaSped c = conferir_sped(l);
            conferir.push_back(double(t.nsecsElapsed()) / 1e9);
            t.restart();
            planilha_de_sped(l, destino, c);
            planilha.push_back(double(t.nsecsElapsed()) / 1e9);
        }
        // Takes a copy, so sorting leaves the caller's times in order. With five values the index
        // is 5 / 2 = 2, the third smallest.
        const auto mediana = [](std::vector<double> v) {
            std::sort(v.begin(), v.end());
            return v[v.size() / 2];
        };
        std::printf("medianas de 5: ler_sped %.3f s   conferir_sped %.3f s   planilha_de_sped %.3f s\n", mediana(ler),
                    mediana(conferir), mediana(planilha));
        if (!manter) QDir(pasta).removeRecursively();
        return 0;
    }
    // Returns before the removal below, so the data file stays even without "--manter" and the
    // next run finds it ready.
    if (so_ler) {
        const LeituraSped l = ler_sped(g_arquivo);
        const ConferenciaSped c = conferir_sped(l);
        std::printf("%lld registros, %s, arquivo de %.0f MB\n", static_cast<long long>(l.total),
                    c.conforme ? "conforme" : "com divergências", double(l.tamanho_arquivo) / 1048576.0);
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    // A benchmark left out by a filter keeps its time at 0, and then no ratio is printed.
    if (g_base > 0 && g_nosso > 0)
        std::printf("ler_sped + conferir_sped / ler do disco = %.2f s / %.2f s = %.2fx (limite 2x)\n", g_nosso, g_base, g_nosso / g_base);
    if (!manter) QDir(pasta).removeRecursively();
    return 0;
}
