// The obligations calendar of a large office: 5,000 active clients (a quarter in each
// regime) against the initial matrix, about 60,000 rows in competence 12 (monthly,
// quarterly and annual rows all due), a third of them already transmitted. Measures
// reading the three registers from disk, building and sorting the rows, and the
// filters the screen applies on each change. The peer is a plain pass over the same
// rows (the least any calendar must do): the ratio is what building them costs.
#include "comum/arquivos.h"
#include "comum/numeros.h"
#include "office/base_dados.h"
#include "office/calendario.h"

#include <QCoreApplication>
#include <QDir>

#include <benchmark/benchmark.h>

using namespace arquedoc;
using Json = nlohmann::ordered_json;

namespace {

constexpr int CLIENTES = 5000;

struct Dados {
    Json clientes = Json::array(), matriz, transmissoes = Json::object();
};

const Dados& dados() {
    static const Dados d = [] {
        Dados d;
        d.matriz = MATRIZ_INICIAL();
        for (int i = 0; i < CLIENTES; ++i)
            d.clientes.push_back(Json{{"nome", "Cliente " + std::to_string(i)},
                                      {"cnpj", std::to_string(10000000 + i)},
                                      {"regime", REGIMES[i % 4].toStdString()},
                                      {"ativo", true},
                                      {"id", "c" + std::to_string(i)}});
        const auto linhas = obrigacoes_da_competencia("12/2025", d.clientes, d.matriz, Json::object(), QDate(2026, 1, 15));
        for (size_t i = 0; i < linhas.size(); i += 3)
            d.transmissoes[linhas[i].chave.toStdString()] =
                Json{{"situacao", "transmitida"}, {"protocolo", "R"}, {"observacao", ""}, {"data", "10/01/2026 10:00"},
                     {"usuario", "ana"}};
        // On disk, for the run that reads the registers like the screen does.
        qputenv("HOME", QFile::encodeName(nova_pasta_temporaria()));
        gravar_base(QStringLiteral("clientes"), d.clientes);
        gravar_base(QStringLiteral("matriz_obrigacoes"), d.matriz);
        gravar_base(QStringLiteral("transmissoes"), d.transmissoes);
        return d;
    }();
    return d;
}

void BM_CalendarioEmMemoria(benchmark::State& st) {
    const Dados& d = dados();
    size_t n = 0;
    for (auto _ : st) {
        const auto l = obrigacoes_da_competencia("12/2025", d.clientes, d.matriz, d.transmissoes, QDate(2026, 1, 15));
        n = l.size();
        benchmark::DoNotOptimize(l.data());
    }
    st.counters["linhas"] = double(n);
}
BENCHMARK(BM_CalendarioEmMemoria)->Unit(benchmark::kMillisecond);

void BM_CalendarioLendoRegistros(benchmark::State& st) {
    dados();
    for (auto _ : st) {
        const auto l = obrigacoes_da_competencia("12/2025", QDate(2026, 1, 15));
        benchmark::DoNotOptimize(l.data());
    }
}
BENCHMARK(BM_CalendarioLendoRegistros)->Unit(benchmark::kMillisecond);

void BM_Filtros(benchmark::State& st) {
    const Dados& d = dados();
    const auto l = obrigacoes_da_competencia("12/2025", d.clientes, d.matriz, d.transmissoes, QDate(2026, 1, 15));
    for (auto _ : st) {
        int n = 0;
        for (auto f : {FiltroCalendario::Todas, FiltroCalendario::SoPendentes, FiltroCalendario::SoVencidas})
            for (const auto& x : l) n += passa_no_filtro(x, f);
        benchmark::DoNotOptimize(n);
        benchmark::DoNotOptimize(totais_do_calendario(l));
    }
}
BENCHMARK(BM_Filtros)->Unit(benchmark::kMillisecond);

// Peer: one pass over the same clients × matrix rows that only counts matches.
void BM_PassagemSimples(benchmark::State& st) {
    const Dados& d = dados();
    for (auto _ : st) {
        int n = 0;
        for (const Json& c : d.clientes)
            for (const Json& m : d.matriz)
                for (const Json& r : m["regimes"]) n += r == c["regime"];
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(BM_PassagemSimples)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    fixar_locale_numerico();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    limpar_temporarios();
    return 0;
}
