// Exporting a Markdown document of about 100 A4 pages to PDF through the headless browser,
// and the HTML page alone (cmark-gfm; the fallback renderer must not run too).
#include "comum/arquivos.h"
#include "markdown_principal.h"
#include "comum/documentos.h"
#include "comum/texto.h"
#include "markdown/renderizacao.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <benchmark/benchmark.h>

namespace {

// Each chapter has a heading, seven paragraphs with bold and italic runs, a list and a table, so
// the renderer meets several kinds of block.
QString gerar_markdown() {
    const QString c = QDir(arquedoc::nova_pasta_temporaria()).filePath(QStringLiteral("longo.md"));
    QString md;
    for (int cap = 1; cap <= 100; ++cap) {
        md += QStringLiteral("# Capítulo %1\n\n").arg(cap);
        for (int p = 0; p < 7; ++p)
            md += QStringLiteral("O **autor** ajuizou a presente ação em face do réu, alegando o *descumprimento* do contrato "
                                 "firmado em 2023, conforme documentos juntados aos autos e as provas produzidas durante a "
                                 "instrução processual, razão pela qual requer a procedência dos pedidos.\n\n");
        md += QStringLiteral("- primeiro ponto\n- segundo ponto\n\n| Data | Valor |\n|---|---|\n| 10/01/2024 | 1.234,56 |\n| 11/02/2024 | 98,10 |\n\n");
    }
    arquedoc::gravar_arquivo(c, md.toUtf8());
    return c;
}

void BM_exportar_pdf(benchmark::State& estado) {
    // Checked before any work, so a machine without a suitable browser reports the reason instead
    // of a time.
    if (!arquedoc::_navegador_para_pdf()) {
        estado.SkipWithError("sem navegador da família Chromium");
        return;
    }
    const QString md = gerar_markdown();
    // The PDF sits beside the Markdown file, and each pass writes to the same path.
    const QString pdf = arquedoc::sem_extensao(md) + QStringLiteral(".pdf");
    for (auto _ : estado) {
        if (!arquedoc::exportar_pdf(md, pdf)) estado.SkipWithError("o navegador não gerou o PDF");
    }
    // Both counters are read after the loop, from the PDF of the last pass. If the pages cannot be
    // counted, the counter shows 0.
    estado.counters["bytes_pdf"] = double(QFile(pdf).size());
    estado.counters["paginas"] = double(arquedoc::contar_paginas_pdf(pdf).value_or(0));
}
BENCHMARK(BM_exportar_pdf)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_markdown_para_html(benchmark::State& estado) {
    // Generating, reading and decoding come before the loop, so only the conversion to HTML is
    // timed.
    QString md = arquedoc::decodificar_utf8(arquedoc::ler_arquivo(gerar_markdown()));
    // Three doublings make eight copies of the text.
    for (int i = 0; i < 3; ++i) md += md;  // about 800 pages
    for (auto _ : estado) benchmark::DoNotOptimize(arquedoc::markdown_para_html(md));
}
BENCHMARK(BM_markdown_para_html)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) { return rodar_benchmarks(argc, argv); }
