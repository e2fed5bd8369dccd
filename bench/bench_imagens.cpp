// One 12 MP photo through each stage of preparar_item: where the time of an item goes.
// Run from a Release build: bench_imagens FOTO.jpg
#include "evidence/imagens.h"

#include <QFile>
#include <benchmark/benchmark.h>
#include <cstdlib>

using namespace arquedoc;

namespace {

// The photo comes from the FOTO environment variable, or foto.jpg in the current folder.
QString foto() {
    const char* f = std::getenv("FOTO");
    return QString::fromLocal8Bit(f ? f : "foto.jpg");
}

// libvips computes lazily, so copy_memory is what forces the decoding and resizing to happen
// inside the timing. At 0.6, 4000 x 3000 becomes 2400 x 1800.
void Abrir(benchmark::State& s) {
    for (auto _ : s) benchmark::DoNotOptimize(abrir_imagem(foto()).resize(0.6).copy_memory());
}
// The image is ready in memory before the loop, so opening and resizing are not counted.
void Classificar(benchmark::State& s) {
    const vips::VImage img = abrir_imagem(foto()).resize(0.6).copy_memory();
    for (auto _ : s) benchmark::DoNotOptimize(classificar_imagem(img));
}
void Realcar(benchmark::State& s, const char* tipo) {
    const vips::VImage img = abrir_imagem(foto()).resize(0.6).copy_memory();
    for (auto _ : s) benchmark::DoNotOptimize(realcar_imagem(img, QString::fromLatin1(tipo)).copy_memory());
}
// The whole path from the file, to set against the separate stages above.
void Preparar(benchmark::State& s) {
    for (auto _ : s) benchmark::DoNotOptimize(preparar_item(foto()));
}

}  // namespace

BENCHMARK(Abrir)->Unit(benchmark::kMillisecond);
BENCHMARK(Classificar)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Realcar, cena, "cena")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Realcar, print, "print")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Realcar, documento, "documento")->Unit(benchmark::kMillisecond);
BENCHMARK(Preparar)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
