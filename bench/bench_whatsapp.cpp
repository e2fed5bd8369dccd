// Reading a chat export alone (the report's first stage): CONVERSA=file bench_whatsapp
#include "evidence/whatsapp.h"

#include <benchmark/benchmark.h>
#include <cstdlib>

namespace {

void Ler(benchmark::State& s) {
    const char* c = std::getenv("CONVERSA");
    const QString arquivo = QString::fromLocal8Bit(c ? c : "chat.txt");
    for (auto _ : s) benchmark::DoNotOptimize(arquedoc::ler_conversa_whatsapp(arquivo));
}

}  // namespace

BENCHMARK(Ler)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
