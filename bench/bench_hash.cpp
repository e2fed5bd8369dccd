// The file fingerprint on a large generated file (2 GB of random bytes by default;
// ARQUEDOC_BENCH_HASH_MB changes it): our hash_arquivo against coreutils' sha256sum
// on the same file, both reading it from the page cache after it was written. Prints
// both times, the ratio and the process's peak memory, which must not follow the
// file size.
#include "comum/arquivos.h"
#include "comum/processo.h"
#include "pdf/certidao.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

using namespace arquedoc;

namespace {

// Unset, non-numeric, zero and negative values all fall back to 2048, since atoll gives 0 for text
// it cannot read.
qint64 megabytes() {
    const char* v = std::getenv("ARQUEDOC_BENCH_HASH_MB");
    const long long n = v ? std::atoll(v) : 0;
    return n > 0 ? n : 2048;
}

// The file is written on the first call and its path reused afterwards. main makes that call
// before the benchmarks, so the generation never falls inside a measurement.
const QString& amostra() {
    static const QString caminho = [] {
        const QString c = QDir(nova_pasta_temporaria()).filePath(QStringLiteral("grande.bin"));
        QFile f(c);
        if (!f.open(QIODevice::WriteOnly)) std::abort();
        // The fixed seed gives the same bytes, and so the same digest, on every run of a given
        // size.
        std::mt19937_64 g(20260305);
        std::vector<std::uint64_t> bloco(1 << 17);  // 1 MB
        for (qint64 i = 0; i < megabytes(); ++i) {
            for (auto& x : bloco) x = g();
            f.write(reinterpret_cast<const char*>(bloco.data()), qint64(bloco.size() * sizeof(std::uint64_t)));
        }
        f.close();
        return c;
    }();
    return caminho;
}

// Last digest from each side, compared in main; a fast but wrong hash would otherwise pass
// unnoticed.
std::string resultado_nosso, resultado_peer;

void BM_hash_arquivo(benchmark::State& state) {
    const QString c = amostra();
    for (auto _ : state) resultado_nosso = hash_arquivo(c).toStdString();
    state.SetBytesProcessed(state.iterations() * megabytes() * 1048576);
}

void BM_sha256sum(benchmark::State& state) {
    const QString c = amostra();
    OpcoesPrograma o;
    o.limite_ms = 0;
    // Each pass includes starting the sha256sum process, a small fixed cost that matters more as
    // the file shrinks.
    for (auto _ : state) {
        const ResultadoPrograma r = executar_programa(QStringLiteral("sha256sum"), {c}, o);
        if (!r.ok()) {
            state.SkipWithError("sha256sum falhou");
            return;
        }
        // sha256sum prints the digest before the file name; the digest is 64 hexadecimal digits.
        resultado_peer = r.saida.left(64).toStdString();
    }
    state.SetBytesProcessed(state.iterations() * megabytes() * 1048576);
}

// The iteration count and UseRealTime become part of the reported name, which main looks up
// literally. Changing either here without changing the keys there would lose the times.
BENCHMARK(BM_hash_arquivo)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_sha256sum)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Keeps each benchmark's mean real time so the ratio can be printed at the end.
class Relator : public benchmark::ConsoleReporter {
public:
    Relator() : ConsoleReporter(::isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular) {}
    std::map<std::string, double> tempos_ms;
    // The adjusted time is per iteration and in the unit of the registration, so it is in
    // milliseconds only while both benchmarks ask for that. The base call keeps the usual console
    // table.
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs)
            if (!r.error_occurred) tempos_ms[r.benchmark_name()] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    amostra();
    Relator relator;
    benchmark::RunSpecifiedBenchmarks(&relator);
    benchmark::Shutdown();

    // A name that was not run gives 0 here, which the checks below turn into a rate of 0 and no
    // ratio.
    const double nosso = relator.tempos_ms["BM_hash_arquivo/iterations:3/real_time"];
    const double peer = relator.tempos_ms["BM_sha256sum/iterations:3/real_time"];
    // RUSAGE_SELF leaves out the sha256sum child. Linux reports ru_maxrss in KiB, hence the
    // division by 1024 below.
    rusage uso{};
    getrusage(RUSAGE_SELF, &uso);
    std::printf("\narquivo: %lld MB\n", static_cast<long long>(megabytes()));
    std::printf("hash_arquivo: %.0f ms (%.0f MB/s)\n", nosso, nosso > 0 ? megabytes() * 1000.0 / nosso : 0.0);
    std::printf("sha256sum:    %.0f ms (%.0f MB/s)\n", peer, peer > 0 ? megabytes() * 1000.0 / peer : 0.0);
    // Above 1 means hash_arquivo is the faster: 6000 ms against 4000 ms prints 1.50.
    if (nosso > 0 && peer > 0) std::printf("razão sha256sum / hash_arquivo: %.2f\n", peer / nosso);
    std::printf("mesmo resultado: %s\n", !resultado_nosso.empty() && resultado_nosso == resultado_peer ? "sim" : "NÃO");
    std::printf("memória máxima do processo: %.1f MB\n", double(uso.ru_maxrss) / 1024.0);
    limpar_temporarios();
    return resultado_nosso == resultado_peer ? 0 : 1;
}
