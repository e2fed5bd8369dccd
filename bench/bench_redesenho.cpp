// The optimizer's floor: every page of a PDF redrawn once at one ladder step, with
// the optimizer's own drawing (a page that is one full-page JPEG made from that
// picture, any other page rendered), pool and writer. bench/otimizar_comparado.sh times
// it beside `arquedoc run otimizar` at the step the optimizer chose.
//
// usage: bench_redesenho ENTRADA SAIDA DPI QUALIDADE [cinza]
#include "comum/erro.h"
#include "pdf/otimizacao.h"

#include <QCoreApplication>
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 5) {
        std::fprintf(stderr, "uso: %s ENTRADA SAIDA DPI QUALIDADE [cinza]\n", argv[0]);
        return 2;
    }
    const arquedoc::DegrauOtimizacao d{std::atoi(argv[3]), std::atoi(argv[4])};
    const bool cinza = argc > 5 && std::strcmp(argv[5], "cinza") == 0;
    try {
        const auto bytes = arquedoc::_redesenhar(QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]), d, cinza);
        std::printf("%lld\n", static_cast<long long>(bytes));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
