// Converting a long text PDF to Markdown, against "pdftotext -layout" on the same file.
// The PDF is generated here: 300 A4 pages of body text with a heading per page, bold
// runs and a ruled table every fifth page.
#include "comum/arquivos.h"
#include "comum/processo.h"
#include "markdown/conversao.h"
#include "markdown/layout_pdf.h"

#include <memory>
#include <poppler-document.h>
#include <poppler-page.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <cstdlib>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <hpdf.h>
#include <string>

namespace {

// Writes the PDF into a new temporary folder and returns its path. The content depends only on the
// page number, so the same page count gives the same text and layout on each run.
QString gerar_pdf(int paginas) {
    const QString caminho = QDir(arquedoc::nova_pasta_temporaria()).filePath(QStringLiteral("longo.pdf"));
    HPDF_Doc doc = HPDF_New(nullptr, nullptr);
    HPDF_SetCompressionMode(doc, HPDF_COMP_ALL);
    HPDF_Font n = HPDF_GetFont(doc, "Helvetica", nullptr);
    HPDF_Font b = HPDF_GetFont(doc, "Helvetica-Bold", nullptr);
    const char* frases[] = {"O autor ajuizou a presente acao em face do reu alegando o descumprimento do contrato",
                            "conforme documentos juntados aos autos e as provas produzidas durante a instrucao",
                            "a sentenca julgou procedente o pedido para condenar a parte ao pagamento das custas"};
    for (int p = 0; p < paginas; ++p) {
        HPDF_Page pg = HPDF_AddPage(doc);
        HPDF_Page_SetSize(pg, HPDF_PAGE_SIZE_A4, HPDF_PAGE_PORTRAIT);
        const double H = HPDF_Page_GetHeight(pg);
        // Callers give y from the top of the page, while PDF counts from the bottom, hence H - y:
        // on an A4 page about 842 points high, y = 60 lands near 782. It opens a text block, so it
        // must not be called while a path is being built.
        auto texto = [&](double x, double y, const char* t, HPDF_Font f, double s) {
            HPDF_Page_BeginText(pg);
            HPDF_Page_SetFontAndSize(pg, f, HPDF_REAL(s));
            HPDF_Page_TextOut(pg, HPDF_REAL(x), HPDF_REAL(H - y), t);
            HPDF_Page_EndText(pg);
        };
        const std::string titulo = "Capitulo " + std::to_string(p + 1);
        texto(56, 60, titulo.c_str(), b, 16);
        // y is the running baseline from the top. With 44 lines of 14 points and four gaps of 8,
        // the last one sits at 724, still on the page.
        double y = 90;
        int linhas = 44;
        // Pages 5, 10, 15 and so on, since p counts from zero.
        if (p % 5 == 4) {
            // a 3 x 6 ruled table
            HPDF_Page_SetLineWidth(pg, 0.6);
            // Six rows need seven horizontal lines, 18 points apart; the four vertical ones below
            // bound three columns of 160 points and are 6 x 18 = 108 high.
            for (int i = 0; i <= 6; ++i) {
                HPDF_Page_MoveTo(pg, 56, HPDF_REAL(H - (y + 18 * i)));
                HPDF_Page_LineTo(pg, 536, HPDF_REAL(H - (y + 18 * i)));
            }
            for (double x : {56.0, 216.0, 376.0, 536.0}) {
                HPDF_Page_MoveTo(pg, HPDF_REAL(x), HPDF_REAL(H - y));
                HPDF_Page_LineTo(pg, HPDF_REAL(x), HPDF_REAL(H - (y + 108)));
            }
            // The grid is one path, painted here. This has to come before the cell texts, because
            // a text block cannot open inside an unfinished path.
            HPDF_Page_Stroke(pg);
            for (int i = 0; i < 6; ++i)
                for (int j = 0; j < 3; ++j) {
                    // Cell text starts 4 points right of its column line and 13 below the top of
                    // its row: cell 1.2 is at x = 380, y = 121. Row 0 is bold, as a header.
                    const std::string c = "Celula " + std::to_string(i) + "." + std::to_string(j);
                    texto(60 + 160 * j, y + 18 * i + 13, c.c_str(), i == 0 ? b : n, 10);
                }
            // Moves past the 108 points of the table plus a margin. The 30 lines that follow then
            // end at 650.
            y += 130;
            linhas = 30;
        }
        for (int i = 0; i < linhas; ++i) {
            if (i % 9 == 8) y += 8;  // paragraph gaps
            // Every seventh line mixes two fonts on one baseline, a bold label at 56 and normal
            // text from 118, so the converter meets bold inside a line.
            if (i % 7 == 0) {
                texto(56, y, "Importante:", b, 10);
                texto(118, y, frases[i % 3], n, 10);
            } else {
                texto(56, y, frases[i % 3], n, 10);
            }
            y += 14;
        }
    }
    HPDF_SaveToFile(doc, caminho.toLocal8Bit().constData());
    // Frees the document together with its pages and fonts, which are not released one by one.
    HPDF_Free(doc);
    return caminho;
}

// Generated on the first call and shared from then on. The file lives in a temporary folder, so
// limpar_temporarios must wait until nothing needs the path any more; main calls it last.
const QString& pdf() {
    static const QString c = gerar_pdf(300);
    return c;
}

void BM_converter_arquivo(benchmark::State& estado) {
    const QString c = pdf();
    // Kept after the loop for the counter, and given to DoNotOptimize so that the conversion
    // result counts as used.
    qsizetype tamanho = 0;
    for (auto _ : estado) {
        const QString md = arquedoc::converter_arquivo(c);
        tamanho = md.size();
        benchmark::DoNotOptimize(tamanho);
    }
    estado.counters["paginas"] = 300;
    estado.counters["caracteres"] = double(tamanho);
}
BENCHMARK(BM_converter_arquivo)->Unit(benchmark::kMillisecond)->Iterations(3);

// The stages, to see where the time goes: f on every page of the test PDF.
template <typename F>
void cada_pagina(benchmark::State& estado, F f) {
    // The document is opened once, outside the timing. Pages are created again in each pass, so
    // the work on them is repeated.
    std::unique_ptr<poppler::document> doc(poppler::document::load_from_file(pdf().toStdString()));
    for (auto _ : estado)
        for (int i = 0; i < doc->pages(); ++i) {
            // create_page hands ownership to the caller; the unique_ptr frees each page before the
            // next one is made.
            std::unique_ptr<poppler::page> p(doc->create_page(i));
            benchmark::DoNotOptimize(f(*p));
        }
}

void BM_palavras_com_fonte(benchmark::State& estado) {
    cada_pagina(estado, [](poppler::page& p) { return arquedoc::palavras_da_pagina(p).size(); });
}
BENCHMARK(BM_palavras_com_fonte)->Unit(benchmark::kMillisecond)->Iterations(3);

// The base of the stage comparison: poppler's own word boxes, without asking for fonts.
void BM_caixas_poppler_sem_fonte(benchmark::State& estado) {
    cada_pagina(estado, [](poppler::page& p) { return p.text_list().size(); });
}
BENCHMARK(BM_caixas_poppler_sem_fonte)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same boxes with font data requested. The difference from the run above is the price of that
// option.
void BM_caixas_poppler_com_fonte(benchmark::State& estado) {
    cada_pagina(estado, [](poppler::page& p) { return p.text_list(poppler::page::text_list_include_font).size(); });
}
BENCHMARK(BM_caixas_poppler_com_fonte)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_reguas_qpdf(benchmark::State& estado) {
    for (auto _ : estado) benchmark::DoNotOptimize(arquedoc::reguas_do_documento(pdf()).size());
}
BENCHMARK(BM_reguas_qpdf)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_pdftotext_layout(benchmark::State& estado) {
    const QString c = pdf();
    // The text goes beside the PDF, in the same temporary folder, and each pass overwrites it.
    const QString saida = c + QStringLiteral(".txt");
    for (auto _ : estado) {
        const auto r = arquedoc::executar_programa(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), c, saida});
        if (!r.ok()) estado.SkipWithError("pdftotext falhou");
    }
}
BENCHMARK(BM_pdftotext_layout)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // "--gerar ARQUIVO.pdf PAGINAS" only writes the test PDF (for the memory script).
    if (argc == 4 && std::string(argv[1]) == "--gerar") {
        const QString c = gerar_pdf(std::atoi(argv[3]));
        // QFile::copy refuses to replace an existing file, so an earlier output is removed first.
        // The exit code tells the calling script whether the copy worked.
        QFile::remove(QString::fromLocal8Bit(argv[2]));
        const bool ok = QFile::copy(c, QString::fromLocal8Bit(argv[2]));
        arquedoc::limpar_temporarios();
        return ok ? 0 : 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The ratio, measured once more outside the framework.
    QElapsedTimer t;
    t.start();
    arquedoc::converter_arquivo(pdf());
    // Nanoseconds to milliseconds with the fraction kept. In the printed ratio, 900 ms against 300
    // ms would read 3.00x, so above 1 means slower than pdftotext.
    const double nosso = double(t.nsecsElapsed()) / 1e6;
    t.restart();
    arquedoc::executar_programa(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf(), pdf() + QStringLiteral(".txt")});
    const double par = double(t.nsecsElapsed()) / 1e6;
    std::printf("converter_arquivo %.0f ms, pdftotext -layout %.0f ms, razão %.2fx\n", nosso, par, nosso / par);
    arquedoc::limpar_temporarios();
    return 0;
}
