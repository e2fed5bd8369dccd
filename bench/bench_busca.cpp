// Searching a loaded folder index of 10,080 pages (20 documents of 504 pages, about
// 4 KB of text each) for a rare term, as the search screen does with the index in memory.
#include "markdown/busca.h"

#include <benchmark/benchmark.h>

using namespace arquedoc;

namespace {

const Indice& indice() {
    static const Indice ind = [] {
        Indice i;
        QString linha = QStringLiteral("Texto corrido do processo com partes, prazos, valores e fundamentos da decisão judicial. ");
        QString pagina;
        for (int l = 0; l < 46; ++l) pagina += linha;
        for (int d = 0; d < 20; ++d) {
            DocumentoIndexado doc{QStringLiteral("/p/autos_%1.pdf").arg(d), QStringLiteral("autos_%1.pdf").arg(d), {}, 100};
            for (int p = 0; p < 504; ++p) doc.paginas << (p == 299 ? pagina + QStringLiteral(" zimbabuezal") : pagina);
            i.documentos.push_back(doc);
        }
        return i;
    }();
    return ind;
}

void termo_raro(benchmark::State& s) {
    const Indice& ind = indice();
    for (auto _ : s) benchmark::DoNotOptimize(buscar_no_indice(ind, QStringLiteral("ZIMBABUEZAL")));
}
BENCHMARK(termo_raro)->Unit(benchmark::kMillisecond);

void termo_comum(benchmark::State& s) {
    const Indice& ind = indice();
    for (auto _ : s) benchmark::DoNotOptimize(buscar_no_indice(ind, QStringLiteral("decisão")));
}
BENCHMARK(termo_comum)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
