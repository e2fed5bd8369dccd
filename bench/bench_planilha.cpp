// Spreadsheets of realistic size (100,000 statement lines, 6 columns): our writer
// against libxlsxwriter called directly with the same cells, and our reader against
// merely inflating the parts and parsing their XML. The ratios are the cost of the
// text checks, formats and cell conversion we add.
#include "comum/arquivos.h"
#include "comum/numeros.h"
#include "comum/planilha.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <benchmark/benchmark.h>
#include <pugixml.hpp>
#include <xlsxwriter.h>
#include <zip.h>

#include <string>

using namespace arquedoc;

namespace {

// Times writing and reading a statement sheet of fixed size, each against a lower-level baseline.
// The two writers derive their cells from the same row-index formulas and historico, so a change
// to one must be repeated in the other or the ratio loses its meaning. The two readers share the
// sheet from amostra, which our own writer produces before their timed loops. All files go into
// the folder that pasta creates on first use.
constexpr int LINHAS = 100000;

QString pasta() {
    static const QString p = nova_pasta_temporaria();
    return p;
}

// Gives 977 distinct texts. The ampersand has to be escaped in XML and the accented letters take
// more than one byte in UTF-8, so the text handling has real work to do.
QString historico(int i) { return QStringLiteral("PIX RECEBIDO - CONCEIÇÃO & FILHOS LTDA %1").arg(i % 977); }

void escrever_nosso(const QString& arquivo) {
    Planilha p(arquivo, true);
    Aba& aba = p.aba(QStringLiteral("Extrato"));
    aba.larguras({12, 48, 14, 14, 10, 8});
    aba.cabecalho({QStringLiteral("Data"), QStringLiteral("Histórico"), QStringLiteral("Valor"), QStringLiteral("Saldo"),
                   QStringLiteral("Tipo"), QStringLiteral("Conferido")});
    // Amounts are in cents: i = 1 is a debit of -0.37 with a balance of 12.34, and i = 30000 wraps
    // to 2100.00. The balance grows with i and is not the running sum of the amounts. Every
    // fiftieth row is highlighted, 2,000 in all; the direct writer has no counterpart to that.
    for (int i = 0; i < LINHAS; ++i)
        aba.linha({QDate(2024, 1, 1).addDays(i % 365), historico(i), Centavos{(i % 2 ? -1 : 1) * (i * 37LL % 900000)},
                   Centavos{i * 1234LL}, QString(i % 2 ? QStringLiteral("D") : QStringLiteral("C")), i % 3 == 0},
                  i % 50 == 0 ? Destaque::Alerta : Destaque::Nenhum);
    p.salvar();
}

void escrever_direto(const QString& arquivo) {
    lxw_workbook_options o{};
    // In this mode libxlsxwriter keeps only the current row in memory and flushes it when a later
    // one begins, so rows must be written in ascending order. Strings go inline instead of into a
    // shared table.
    o.constant_memory = LXW_TRUE;
    // A named variable, because the options keep a bare pointer into its buffer.
    const QByteArray tmp = QFile::encodeName(pasta());
    o.tmpdir = const_cast<char*>(tmp.constData());
    lxw_workbook* wb = workbook_new_opt(QFile::encodeName(arquivo).constData(), &o);
    lxw_worksheet* ws = workbook_add_worksheet(wb, "Extrato");
    lxw_format* negrito = workbook_add_format(wb);
    format_set_bold(negrito);
    lxw_format* data = workbook_add_format(wb);
    format_set_num_format(data, "dd/mm/yyyy");
    lxw_format* dinheiro = workbook_add_format(wb);
    format_set_num_format(dinheiro, "#,##0.00");
    const double larguras[] = {12, 48, 14, 14, 10, 8};
    for (int c = 0; c < 6; ++c) worksheet_set_column(ws, lxw_col_t(c), lxw_col_t(c), larguras[c], nullptr);
    const char* titulos[] = {"Data", "Histórico", "Valor", "Saldo", "Tipo", "Conferido"};
    for (int c = 0; c < 6; ++c) worksheet_write_string(ws, 0, lxw_col_t(c), titulos[c], negrito);
    for (int i = 0; i < LINHAS; ++i) {
        const lxw_row_t r = lxw_row_t(i + 1);
        const QDate d = QDate(2024, 1, 1).addDays(i % 365);
        lxw_datetime dt{d.year(), d.month(), d.day(), 0, 0, 0};
        worksheet_write_datetime(ws, r, 0, &dt, data);
        worksheet_write_string(ws, r, 1, historico(i).toUtf8().constData(), nullptr);
        worksheet_write_number(ws, r, 2, double((i % 2 ? -1 : 1) * (i * 37LL % 900000)) / 100.0, dinheiro);
        worksheet_write_number(ws, r, 3, double(i * 1234LL) / 100.0, dinheiro);
        worksheet_write_string(ws, r, 4, i % 2 ? "D" : "C", nullptr);
        worksheet_write_boolean(ws, r, 5, i % 3 == 0, nullptr);
    }
    workbook_close(wb);
}

// Written once, when the first reader benchmark asks for it, under a name the writer benchmarks
// don't use, so they can't overwrite it.
const QString& amostra() {
    static const QString a = [] {
        const QString c = QDir(pasta()).filePath(QStringLiteral("amostra.xlsx"));
        escrever_nosso(c);
        return c;
    }();
    return a;
}

void BM_escrever_planilha(benchmark::State& estado) {
    const QString arquivo = QDir(pasta()).filePath(QStringLiteral("nosso.xlsx"));
    for (auto _ : estado) escrever_nosso(arquivo);
    estado.SetItemsProcessed(estado.iterations() * LINHAS);
}

void BM_escrever_libxlsxwriter_direto(benchmark::State& estado) {
    const QString arquivo = QDir(pasta()).filePath(QStringLiteral("direto.xlsx"));
    for (auto _ : estado) escrever_direto(arquivo);
    estado.SetItemsProcessed(estado.iterations() * LINHAS);
}

void BM_ler_xlsx(benchmark::State& estado) {
    const QString& arquivo = amostra();
    for (auto _ : estado) {
        PastaLida p = ler_xlsx(arquivo);
        benchmark::DoNotOptimize(p.abas.data());
    }
    estado.SetItemsProcessed(estado.iterations() * LINHAS);
}

void BM_descompactar_e_analisar_xml(benchmark::State& estado) {
    const QString& arquivo = amostra();
    for (auto _ : estado) {
        int erro = 0;
        zip_t* z = zip_open(QFile::encodeName(arquivo).constData(), ZIP_RDONLY, &erro);
        const zip_int64_t n = zip_get_num_entries(z, 0);
        for (zip_int64_t i = 0; i < n; ++i) {
            zip_file_t* f = zip_fopen_index(z, zip_uint64_t(i), 0);
            std::string dados;
            char bloco[65536];
            // Signed, because zip_fread returns -1 on failure and 0 at the end of the entry; both
            // stop the loop.
            zip_int64_t lidos;
            while ((lidos = zip_fread(f, bloco, sizeof bloco)) > 0) dados.append(bloco, size_t(lidos));
            zip_fclose(f);
            pugi::xml_document doc;
            // Parses inside the buffer itself, and the tree keeps pointing into it. dados must
            // therefore outlive doc, which its earlier declaration ensures.
            doc.load_buffer_inplace(dados.data(), dados.size());
            benchmark::DoNotOptimize(doc.first_child());
        }
        // Closes the archive without writing anything back.
        zip_discard(z);
    }
    estado.SetItemsProcessed(estado.iterations() * LINHAS);
}

BENCHMARK(BM_escrever_planilha)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_escrever_libxlsxwriter_direto)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ler_xlsx)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_descompactar_e_analisar_xml)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    fixar_locale_numerico();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    limpar_temporarios();
    return 0;
}
