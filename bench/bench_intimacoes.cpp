// The court notices register of a busy office: 10,000 notices (act texts of 600
// characters, a third with a deadline, some fulfilled) in the data folder. Measures
// opening it (read, parse, alerts, sort) and the filters the screen applies on each
// keystroke, then the screen itself opening and filtering. Peers: parsing the file
// alone (the least any opening must do) and a plain search of the case numbers (the
// least any filter must do); the ratio is what the register's own work costs.
//
// The target is no visible pause: under 100 ms to filter.
#include "app/ui/aplicativo.h"
#include "comum/arquivos.h"
#include "comum/numeros.h"
#include "janela.h"
#include "legal/intimacoes.h"
#include "legal/ui/janela_intimacoes.h"
#include "office/base_dados.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTableView>

#include <benchmark/benchmark.h>

using namespace arquedoc;
using Json = nlohmann::ordered_json;

namespace {

constexpr int NOTICIAS = 10000;

void preparar() {
    static const bool feito = [] {
        qputenv("HOME", QFile::encodeName(nova_pasta_temporaria()));
        Json r = Json::array();
        const QDate hoje(2026, 4, 15);
        for (int i = 0; i < NOTICIAS; ++i) {
            const std::string n = std::to_string(1000000 + i);
            const QString prazo = i % 3 == 0 ? formatar_data(hoje.addDays(i % 40 - 10)) : QString();
            r.push_back({{"arquivo", "Intimacao " + n + ".pdf"},
                         {"caminho", "/home/escritorio/Downloads/Intimacao " + n + ".pdf"},
                         {"processo", n + "-56.2024.8.26.0100"},
                         {"orgao", std::to_string(i % 40 + 1) + "ª Vara Cível"},
                         {"comarca", i % 2 ? "São Paulo" : "Campinas"},
                         {"classe", "Procedimento Comum Cível"},
                         {"autor", "Maria da Conceição " + n},
                         {"reu", "Banco Exemplo S.A."},
                         {"advogados", "OAB/SP 123456"},
                         {"disponibilizacao", "10/03/2024"},
                         {"publicacao", "11/03/2024"},
                         {"teor", std::string(600, 'x')},
                         {"hash", std::string(56, 'a') + n + "0"},
                         {"registrada_em", "11/03/2024 09:00"},
                         {"registrada_por", "ana"},
                         {"prazo", prazo.toStdString()},
                         {"providencia", i % 3 == 0 ? "Contestar" : ""},
                         {"situacao", i % 7 == 0 ? "cumprida" : "aberta"}});
        }
        gravar_base(QStringLiteral("intimacoes"), r);
        return true;
    }();
    (void)feito;
}

void BM_AbrirRegistro(benchmark::State& st) {
    preparar();
    for (auto _ : st) {
        const auto l = intimacoes_com_alerta(QDate(2026, 4, 15));
        benchmark::DoNotOptimize(l.data());
    }
}
BENCHMARK(BM_AbrirRegistro)->Unit(benchmark::kMillisecond);

void BM_Par_SoInterpretarOArquivo(benchmark::State& st) {
    preparar();
    for (auto _ : st) {
        const Json j = carregar_base(QStringLiteral("intimacoes"));
        benchmark::DoNotOptimize(j.size());
    }
}
BENCHMARK(BM_Par_SoInterpretarOArquivo)->Unit(benchmark::kMillisecond);

void BM_Filtrar(benchmark::State& st) {
    preparar();
    const auto l = intimacoes_com_alerta(QDate(2026, 4, 15));
    const FiltroIntimacoes filtros[] = {FiltroIntimacoes(QStringLiteral("conceição 100")),
                                        FiltroIntimacoes(QStringLiteral("1005123-56")),
                                        FiltroIntimacoes(QStringLiteral("contestar"), SituacaoFiltro::ComAlerta),
                                        FiltroIntimacoes(QString(), SituacaoFiltro::Abertas)};
    size_t n = 0;
    for (auto _ : st)
        for (const auto& f : filtros) n += filtrar_intimacoes(l, f).size();
    benchmark::DoNotOptimize(n);
    st.SetLabel("4 filtros por iteração");
}
BENCHMARK(BM_Filtrar)->Unit(benchmark::kMillisecond);

void BM_Par_BuscaSimplesNosProcessos(benchmark::State& st) {
    preparar();
    const auto l = intimacoes_com_alerta(QDate(2026, 4, 15));
    size_t n = 0;
    for (auto _ : st)
        for (int k = 0; k < 4; ++k)
            for (const auto& x : l) n += x.processo.contains(QStringLiteral("1005123"));
    benchmark::DoNotOptimize(n);
}
BENCHMARK(BM_Par_BuscaSimplesNosProcessos)->Unit(benchmark::kMillisecond);

// The screen: built at once, filled when the register read on a worker arrives (timed
// until then; the window thread only builds the page and fills the model); then one keystroke of the filter (the table's
// model reset included) and a change of the situation drop-down.
void BM_TelaAbrir(benchmark::State& st) {
    preparar();
    registrar_telas();
    Aplicativo app;
    app.resize(1366, 728);
    app.show();
    double construcao = 0;
    for (auto _ : st) {
        QElapsedTimer t;
        t.start();
        auto* j = new JanelaIntimacoes(&app, {});
        construcao += t.nsecsElapsed() / 1e6;
        while (j->abrindo()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(j->linhas_visiveis());
        st.PauseTiming();
        j->destroy();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        st.ResumeTiming();
    }
    st.counters["pagina_ms"] = benchmark::Counter(construcao, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_TelaAbrir)->Unit(benchmark::kMillisecond);

void BM_TelaFiltrarUmaTecla(benchmark::State& st) {
    preparar();
    registrar_telas();
    Aplicativo app;
    app.resize(1366, 728);
    app.show();
    auto* j = new JanelaIntimacoes(&app, {});
    while (j->abrindo()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const QStringList teclas = {QStringLiteral("c"), QStringLiteral("co"), QStringLiteral("con"), QStringLiteral("1005"),
                                QStringLiteral("1005123"), QString()};
    int i = 0;
    for (auto _ : st) {
        j->campo_filtro()->setText(teclas[i++ % teclas.size()]);
        QCoreApplication::processEvents();  // the view repaints what is visible
        benchmark::DoNotOptimize(j->linhas_visiveis());
    }
    j->destroy();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
BENCHMARK(BM_TelaFiltrarUmaTecla)->Unit(benchmark::kMillisecond);

// One action on the selected notice: the register read, changed and written whole
// (with its previous version kept), and the view changed in place.
void BM_TelaMarcarCumprida(benchmark::State& st) {
    preparar();
    registrar_telas();
    Aplicativo app;
    app.resize(1366, 728);
    app.show();
    auto* j = new JanelaIntimacoes(&app, {});
    while (j->abrindo()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    bool cumprir = true;
    for (auto _ : st) {
        j->tabela()->selectRow(0);
        if (cumprir) j->marcar_cumprida();
        else j->reabrir();
        cumprir = !cumprir;
        QCoreApplication::processEvents();
    }
    j->destroy();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
BENCHMARK(BM_TelaMarcarCumprida)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    fixar_locale_numerico();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    limpar_temporarios();
    return 0;
}
