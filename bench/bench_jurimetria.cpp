// Portfolio figures of an office's case sheet of 5,000 and 50,000 rows (dates as date
// cells, amounts as numbers and as typed text, a TOTAL row): the whole tool against
// the floor of merely reading the workbook. Complexity is fitted over both sizes.
#include "comum/arquivos.h"
#include "comum/numeros.h"
#include "comum/planilha.h"
#include "legal/jurimetria.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMap>

#include <benchmark/benchmark.h>
#include <xlsxwriter.h>

using namespace arquedoc;

namespace {

// Builds a synthetic case sheet with libxlsxwriter and times two things on it: the full analysis
// and a plain read. carteira writes each size once into the folder that pasta creates on first
// use, and both benchmarks ask for their input before the timed loop, so they read the same file
// and its generation stays out of the figures. main fixes the numeric locale before the runs and
// calls the clean-up of temporary files after them.
QString pasta() {
    static const QString p = nova_pasta_temporaria();
    return p;
}

const char* const VARAS[] = {"1ª Vara Cível", "2ª Vara Cível", "3ª Vara Cível", "1ª Vara do Trabalho", "Juizado Especial Cível",
                             "Vara da Fazenda Pública", "4ª Vara de Família"};
const char* const MATERIAS[] = {"Cobrança", "Indenização", "Despejo", "Reclamação trabalhista", "Alimentos", "Execução fiscal"};
const char* const RESULTADOS[] = {"Procedente", "Improcedente", "Acordo", "Parcialmente procedente", ""};

// Keeps finished sheets in a map by size, because Google Benchmark may call a benchmark function
// several times while it settles the iteration count. Every cell derives from the row index, so
// the contents are the same in each run.
QString carteira(int linhas) {
    static QMap<int, QString> feitas;
    if (feitas.contains(linhas)) return feitas[linhas];
    const QString arquivo = QDir(pasta()).filePath(QStringLiteral("carteira_%1.xlsx").arg(linhas));
    lxw_workbook* wb = workbook_new(QFile::encodeName(arquivo).constData());
    lxw_worksheet* ws = workbook_add_worksheet(wb, "Processos");
    lxw_format* data = workbook_add_format(wb);
    format_set_num_format(data, "dd/mm/yyyy");
    const char* titulos[] = {"Nº do processo", "Vara", "Matéria", "Cliente", "Distribuição", "Encerramento", "Resultado", "Valor da causa"};
    for (int c = 0; c < 8; ++c) worksheet_write_string(ws, 0, lxw_col_t(c), titulos[c], nullptr);
    for (int i = 0; i < linhas; ++i) {
        const lxw_row_t r = lxw_row_t(i + 1);
        // For i = 4999 this gives 0005000-52.2024.8.26.0499; the leading i + 1 keeps the numbers
        // distinct.
        const QByteArray numero = QStringLiteral("%1-%2.%3.8.26.%4")
                                      .arg(i + 1, 7, 10, QChar('0')).arg(i % 97, 2, 10, QChar('0'))
                                      .arg(2015 + i % 10).arg(i % 500, 4, 10, QChar('0')).toUtf8();
        worksheet_write_string(ws, r, 0, numero.constData(), nullptr);
        worksheet_write_string(ws, r, 1, VARAS[i % 7], nullptr);
        worksheet_write_string(ws, r, 2, MATERIAS[i % 6], nullptr);
        worksheet_write_string(ws, r, 3, QStringLiteral("Cliente %1").arg(i % 800).toUtf8().constData(), nullptr);
        const QDate inicio = QDate(2015, 1, 1).addDays(i % 3000);
        lxw_datetime di{inicio.year(), inicio.month(), inicio.day(), 0, 0, 0};
        worksheet_write_datetime(ws, r, 4, &di, data);
        // Every third case stays open, with no closing cell; the others last 31 to 929 days. Row i
        // = 1 opens on 02/01/2015 and closes on 02/02/2015.
        if (i % 3) {
            const QDate fim = inicio.addDays(30 + i % 900);
            lxw_datetime df{fim.year(), fim.month(), fim.day(), 0, 0, 0};
            worksheet_write_datetime(ws, r, 5, &df, data);
        }
        // An empty outcome writes no cell, independently of the closing date: i = 4 is closed
        // without an outcome, i = 0 has one but is still open.
        if (*RESULTADOS[i % 5]) worksheet_write_string(ws, r, 6, RESULTADOS[i % 5], nullptr);
        if (i % 4 == 0) worksheet_write_string(ws, r, 7, "R$ 10.500,00", nullptr);
        else if (i % 4 == 1) worksheet_write_string(ws, r, 7, "1500.00", nullptr);
        else worksheet_write_number(ws, r, 7, 1000.0 + i % 5000, nullptr);
    }
    worksheet_write_string(ws, lxw_row_t(linhas + 1), 0, "TOTAL", nullptr);
    workbook_close(wb);
    feitas.insert(linhas, arquivo);
    return arquivo;
}

void BM_jurimetria(benchmark::State& estado) {
    const int n = int(estado.range(0));
    const QString entrada = carteira(n);
    const QString saida = QDir(pasta()).filePath(QStringLiteral("relatorio_%1.xlsx").arg(n));
    for (auto _ : estado) {
        const ResultadoJurimetria r = jurimetria(entrada, saida);
        benchmark::DoNotOptimize(r.processos);
    }
    estado.SetItemsProcessed(estado.iterations() * n);
    estado.SetComplexityN(n);
}

// The floor: reading the same workbook, nothing else.
void BM_so_ler_xlsx(benchmark::State& estado) {
    const int n = int(estado.range(0));
    const QString entrada = carteira(n);
    for (auto _ : estado) {
        PastaLida p = ler_xlsx(entrada);
        benchmark::DoNotOptimize(p.abas.data());
    }
    estado.SetItemsProcessed(estado.iterations() * n);
    estado.SetComplexityN(n);
}

BENCHMARK(BM_jurimetria)->Arg(5000)->Arg(50000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK(BM_so_ler_xlsx)->Arg(5000)->Arg(50000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Comes after the QCoreApplication constructor, which on Unix adopts the environment's locale;
    // a decimal comma there would affect C number formatting.
    fixar_locale_numerico();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    limpar_temporarios();
    return 0;
}
