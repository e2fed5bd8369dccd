// Collecting the files of a zip (extraction to a temporary folder, scan, sort)
// against the unzip program extracting the same archive into a folder; and a zip of
// 20,000 entries with one name, which must stay linear (each kept as "nome (n)").
#include "comum/compactados.h"
#include "comum/arquivos.h"
#include "comum/numeros.h"
#include "comum/processo.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "../tests/apoio/zip_teste.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <string>
#include <zip.h>

using namespace arquedoc;

namespace {

constexpr int ARQUIVOS = 5000;
// Both counts drive the generation of the archives and the checks inside the benchmarks, so a lost
// or extra file shows up as an error instead of a better time.
constexpr int REPETIDOS = 20000;
QString g_zip;
QString g_repetidos;

// 5,000 small XML files in 50 folders, 1 to 4 KB each, deflated.
QString gerar_zip(const QString& pasta) {
    const QString caminho = QDir(pasta).filePath("notas.zip");
    int erro = 0;
    // ZIP_TRUNCATE discards the content of an archive already at this path, so the count depends
    // only on the loop below.
    zip_t* z = zip_open(QFile::encodeName(caminho).constData(), ZIP_CREATE | ZIP_TRUNCATE, &erro);
    for (int i = 0; i < ARQUIVOS; ++i) {
        QByteArray xml = "<?xml version=\"1.0\"?><nfeProc><NFe><infNFe Id=\"NFe" + QByteArray::number(35240000000000 + i) + "\">";
        // Between 5 and 34 items, so sizes vary from file to file: i = 1 gives 12.
        const int itens = 5 + (i * 7) % 30;
        for (int k = 0; k < itens; ++k)
            xml += "<det nItem=\"" + QByteArray::number(k + 1) + "\"><prod><xProd>Produto " + QByteArray::number(i * 31 + k) +
                   "</xProd><vProd>" + QByteArray::number((i * 17 + k * 3) % 9999) + ".50</vProd></prod></det>";
        xml += "</infNFe></NFe></nfeProc>";
        // Each folder receives 100 files; note 51 becomes cliente_1/nota_51.xml.
        const QByteArray nome = "cliente_" + QByteArray::number(i % 50) + "/nota_" + QByteArray::number(i) + ".xml";
        // libzip reads the buffer only in zip_close, long after xml has gone out of scope, so each
        // entry needs its own copy. The final 1 passed to zip_source_buffer hands that copy to
        // libzip, which releases it with free(); it must come from malloc, not new.
        void* copia = std::malloc(std::size_t(xml.size()));
        std::memcpy(copia, xml.constData(), std::size_t(xml.size()));
        zip_file_add(z, nome.constData(), zip_source_buffer(z, copia, zip_uint64_t(xml.size()), 1), ZIP_FL_ENC_UTF_8);
    }
    // Compression and writing happen here; until this call the entries are only queued.
    zip_close(z);
    return caminho;
}

void BM_coletar_arquivos(benchmark::State& estado) {
    for (auto _ : estado) {
        const Colecao c = coletar_arquivos(g_zip, {".xml"});
        if (c.arquivos.size() != ARQUIVOS) estado.SkipWithError("contagem errada");
        // Deleting the extracted files is kept out of the measured time, and doing it on each pass
        // stops the extractions from piling up on disk.
        estado.PauseTiming();
        limpar_temporarios();
        estado.ResumeTiming();
    }
}

void BM_unzip(benchmark::State& estado) {
    const QString unzip = achar_programa("unzip");
    if (unzip.isEmpty()) {
        estado.SkipWithError("unzip não instalado");
        return;
    }
    for (auto _ : estado) {
        estado.PauseTiming();
        // A new folder per pass matters: without -o, unzip asks before overwriting a file that
        // already exists and would not run unattended.
        QTemporaryDir destino(QDir::tempPath() + "/bench_unzip_XXXXXX");
        estado.ResumeTiming();
        const ResultadoPrograma r = executar_programa(unzip, {"-q", g_zip, "-d", destino.path()});
        if (!r.ok()) estado.SkipWithError("unzip falhou");
        estado.PauseTiming();
        destino.remove();
        estado.ResumeTiming();
    }
}

// The entries share one name, so the count only matches if each of them ends up as a separate
// file.
void BM_nomes_repetidos(benchmark::State& estado) {
    for (auto _ : estado) {
        const PastaAberta p = abrir_como_pasta(g_repetidos);
        if (p.arquivos != REPETIDOS) estado.SkipWithError("contagem errada");
        estado.PauseTiming();
        limpar_temporarios();
        estado.ResumeTiming();
    }
}

// unzip -o overwrites one name 20,000 times: the floor of writing that many entries.
void BM_unzip_repetidos(benchmark::State& estado) {
    const QString unzip = achar_programa("unzip");
    if (unzip.isEmpty()) {
        estado.SkipWithError("unzip não instalado");
        return;
    }
    for (auto _ : estado) {
        estado.PauseTiming();
        QTemporaryDir destino(QDir::tempPath() + "/bench_unzip_XXXXXX");
        estado.ResumeTiming();
        // -o is required here, since from the second entry on the name already exists and unzip
        // would stop to ask.
        const ResultadoPrograma r = executar_programa(unzip, {"-q", "-o", g_repetidos, "-d", destino.path()});
        if (!r.ok()) estado.SkipWithError("unzip falhou");
        estado.PauseTiming();
        destino.remove();
        estado.ResumeTiming();
    }
}

// Real time is needed because unzip works in a child process, whose CPU time the benchmark thread
// does not show. MinTime and UseRealTime also become part of the benchmark's name, which main
// looks up; change them in both places.
BENCHMARK(BM_coletar_arquivos)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();
BENCHMARK(BM_unzip)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();
// The iteration count is fixed, so these two runs do not repeat until a minimum time is reached.
BENCHMARK(BM_nomes_repetidos)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_unzip_repetidos)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// Keeps each run's real time per iteration, to print the ratio at the end.
class Relator : public benchmark::ConsoleReporter {
public:
    // Keyed by the full benchmark name, including suffixes such as "/real_time". Runs that ended
    // in error are left out, so a lookup in main fails for them.
    std::map<std::string, double> tempos;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs)
            if (!r.error_occurred) tempos[r.benchmark_name()] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    fixar_locale_numerico();
    benchmark::Initialize(&argc, argv);
    QTemporaryDir pasta;
    // The benchmark functions read g_zip and g_repetidos as globals, so both must be set before
    // the run starts. The folder belongs to main and outlives the benchmarks.
    g_zip = gerar_zip(pasta.path());
    std::printf("zip de teste: %d arquivos, %lld KB\n", ARQUIVOS, QFile(g_zip).size() / 1024);
    g_repetidos = teste::montar_zip_repetido(QDir(pasta.path()).filePath("repetidos.zip"), "mesmo.txt", REPETIDOS);
    Relator relator;
    benchmark::RunSpecifiedBenchmarks(&relator);
    // Either entry can be absent, for example when a filter excludes it or unzip is not installed.
    // The ratio is then skipped and the times that were collected are printed one by one.
    const auto a = relator.tempos.find("BM_coletar_arquivos/min_time:3.000/real_time");
    const auto b = relator.tempos.find("BM_unzip/min_time:3.000/real_time");
    if (a != relator.tempos.end() && b != relator.tempos.end())
        std::printf("coletar_arquivos %.1f ms, unzip -q %.1f ms, razão %.2fx\n", a->second, b->second, a->second / b->second);
    else
        for (const auto& [nome, t] : relator.tempos) std::printf("%s: %.1f ms\n", nome.c_str(), t);
    limpar_temporarios();
    benchmark::Shutdown();
    return 0;
}
