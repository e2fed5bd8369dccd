// What a page turn costs in the PDF reader: rendering one page of a 500-page PDF at
// the reader's scales. This work runs on a worker; the window thread only paints the
// finished image (or a blank sheet of the right size until it arrives).
#include "comum/arquivos.h"
#include "markdown_principal.h"

#include <QCoreApplication>
#include <QDir>
#include <benchmark/benchmark.h>
#include <hpdf.h>
#include <memory>
#include <poppler-document.h>
#include <poppler-page-renderer.h>
#include <poppler-page.h>
#include <string>

namespace {

QString gerar_pdf(int paginas) {
    const QString caminho = QDir(arquedoc::nova_pasta_temporaria()).filePath(QStringLiteral("quinhentas.pdf"));
    HPDF_Doc doc = HPDF_New(nullptr, nullptr);
    HPDF_SetCompressionMode(doc, HPDF_COMP_ALL);
    HPDF_Font n = HPDF_GetFont(doc, "Helvetica", nullptr);
    for (int p = 0; p < paginas; ++p) {
        HPDF_Page pg = HPDF_AddPage(doc);
        HPDF_Page_SetSize(pg, HPDF_PAGE_SIZE_A4, HPDF_PAGE_PORTRAIT);
        HPDF_Page_BeginText(pg);
        HPDF_Page_SetFontAndSize(pg, n, 10);
        for (int i = 0; i < 50; ++i) {
            const std::string l = "Folha " + std::to_string(p + 1) + " linha " + std::to_string(i) +
                                  " do processo com texto corrido para ocupar a largura da pagina";
            HPDF_Page_TextOut(pg, 56, HPDF_REAL(790 - 14 * i), l.c_str());
        }
        HPDF_Page_EndText(pg);
    }
    HPDF_SaveToFile(doc, caminho.toLocal8Bit().constData());
    HPDF_Free(doc);
    return caminho;
}

void BM_renderizar_pagina(benchmark::State& estado) {
    static const QString c = gerar_pdf(500);
    std::unique_ptr<poppler::document> doc(poppler::document::load_from_file(c.toStdString()));
    const double escala = double(estado.range(0)) / 100.0;
    poppler::page_renderer r;
    r.set_render_hint(poppler::page_renderer::antialiasing, true);
    r.set_render_hint(poppler::page_renderer::text_antialiasing, true);
    int i = 0;
    for (auto _ : estado) {
        std::unique_ptr<poppler::page> p(doc->create_page((i * 37) % 500));  // jumps around the document
        benchmark::DoNotOptimize(r.render_page(p.get(), 72 * escala, 72 * escala).width());
        ++i;
    }
}
BENCHMARK(BM_renderizar_pagina)->Arg(115)->Arg(200)->Arg(400)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return rodar_benchmarks(argc, argv); }
