#pragma once
// The entry of the Markdown benchmarks: Google Benchmark inside a Qt application, with
// the temporary folders of the generated documents removed at the end.
#include "comum/arquivos.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

inline int rodar_benchmarks(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    arquedoc::limpar_temporarios();
    return 0;
}
