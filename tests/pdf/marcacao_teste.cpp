#include "amostras_paginas.h"
#include "apoio/apoio.h"
#include "comum/documentos.h"
#include "pdf/imagem_pagina.h"
#include "pdf/marcacao.h"

#include <QFile>
#include <cmath>
#include <gtest/gtest.h>
#include <poppler-document.h>
#include <poppler-page.h>

using namespace arquedoc;

namespace {

// Boxes of a word on a page (points from the top-left, as shown), by poppler.
std::vector<poppler::rectf> caixas(const QString& pdf, int pagina, const QString& palavra) {
    std::unique_ptr<poppler::document> d = abrir_pdf(pdf);
    std::unique_ptr<poppler::page> p(d->create_page(pagina - 1));
    std::vector<poppler::rectf> r;
    for (const poppler::text_box& t : p->text_list()) {
        const poppler::byte_array b = t.text().to_utf8();
        if (QString::fromUtf8(b.data(), qsizetype(b.size())) == palavra) r.push_back(t.bbox());
    }
    return r;
}

// Share of dark pixels inside a box of the rendered page.
double escuro(PixelsRgb& px, const poppler::rectf& c, double escala) {
    int total = 0, pretos = 0;
    for (int y = int(c.top() * escala) + 1; y < int(c.bottom() * escala) - 1; ++y)
        for (int x = int(c.left() * escala) + 1; x < int(c.right() * escala) - 1; ++x) {
            const unsigned char* p = px.linha(y) + 3 * x;
            ++total;
            if (p[0] < 60 && p[1] < 60 && p[2] < 60) ++pretos;
        }
    return total ? double(pretos) / total : 0;
}

PixelsRgb renderizar(const QString& pdf, int pagina, double escala) {
    std::unique_ptr<poppler::document> d = abrir_pdf(pdf);
    std::unique_ptr<poppler::page> p(d->create_page(pagina - 1));
    return renderizar_rgb(p.get(), escala);
}

}  // namespace

TEST(Tarjar, OTextoSaiDoArquivoEAImagemFicaPintada) {
    teste::Pasta p;
    std::vector<amostra::PaginaFeita> v(3);
    v[0].linhas = {"CPF 123.456.789-09 do autor", "Outro 98765432100 aqui", "Assinado por Silva (advogado)",
                   "Contato fulano@exemplo.com.br"};
    v[1].linhas = {"Reu CPF 111.222.333-44"};
    v[1].caixa[0] = 100, v[1].caixa[1] = 100, v[1].caixa[2] = 695, v[1].caixa[3] = 942;
    v[2].linhas = {"Testemunha 555.666.777-88"};
    v[2].rotacao = 90;
    const QString e = p.escrever("e.pdf", amostra::pdf_paginas(v));
    const QString s = p.caminho("tarjado.pdf");
    const ResultadoTarja r = tarjar_pdf(e, s, {"CPF"}, {"Silva (advogado)"});
    // The CPFs with and without points, and the literal term's two words.
    EXPECT_EQ(r.tarjas, 6);
    EXPECT_TRUE(r.sem_texto.empty());
    int codigo = -1;
    teste::rodar("qpdf", {"--check", s}, &codigo);
    EXPECT_EQ(codigo, 0);
    // No text is left in the file at all, so none of what was covered.
    EXPECT_TRUE(teste::texto_pdf(s).trimmed().isEmpty());
    const QByteArray bytes = teste::rodar("qpdf", {"--qdf", "--object-streams=disable", s, "-"});
    EXPECT_FALSE(bytes.contains("123.456") || bytes.contains("Silva"));
    // The picture under each box is painted out, on the offset and the turned page too.
    const double escala = 150.0 / 72;
    struct Caso {
        int pagina;
        const char* palavra;
        bool coberta;
    } casos[] = {{1, "123.456.789-09", true}, {1, "98765432100", true}, {1, "Silva", true}, {1, "autor", false},
                 {2, "111.222.333-44", true}, {3, "555.666.777-88", true}, {3, "Testemunha", false}};
    for (const Caso& c : casos) {
        const auto cx = caixas(e, c.pagina, c.palavra);
        ASSERT_EQ(cx.size(), 1u) << c.palavra;
        PixelsRgb px = renderizar(s, c.pagina, escala);
        const double preto = escuro(px, cx[0], escala);
        if (c.coberta) EXPECT_GT(preto, 0.97) << c.palavra;
        else EXPECT_LT(preto, 0.6) << c.palavra;
    }
}

TEST(Tarjar, PaginaSemTextoEAvisadaPelaFerramenta) {
    teste::Pasta p;
    std::vector<amostra::PaginaFeita> v(2);
    v[0].linhas = {"nada sensivel"};
    const QString e = p.escrever("e.pdf", amostra::pdf_paginas(v));
    const teste::Execucao x = teste::rodar_arquedoc({"run", "tarjar", e});
    EXPECT_EQ(x.codigo, 3) << x.erros.toStdString();
    EXPECT_TRUE(x.saida.startsWith("0 trecho(s) tarjado(s).")) << x.saida.toStdString();
    EXPECT_TRUE(x.erros.contains("Páginas sem texto para localizar (imagem sem OCR): 2.")) << x.erros.toStdString();
}

TEST(Carimbar, MarcaDaguaECarimbo) {
    teste::Pasta p;
    std::vector<amostra::PaginaFeita> v(2);
    v[0].linhas = {"Texto da pagina"};
    v[1].linhas = {"Outra"};
    v[1].caixa[0] = 100, v[1].caixa[1] = 100, v[1].caixa[2] = 695, v[1].caixa[3] = 942;
    const QString e = p.escrever("e.pdf", amostra::pdf_paginas(v));
    const QString s = p.caminho("m.pdf");
    carimbar_pdf(e, s, "MINUTA");
    for (int pag : {1, 2}) {
        // The ink of the watermark (below the page's own line): size 85 on A4, turned
        // 45 degrees about the centre, so a square box there, also on the offset page.
        PixelsRgb px = renderizar(s, pag, 1);
        int x0 = px.largura, y0 = px.altura, x1 = 0, y1 = 0;
        for (int y = 120; y < px.altura; ++y)
            for (int x = 0; x < px.largura; ++x) {
                const unsigned char* c = px.linha(y) + 3 * x;
                if (c[0] > 250 && c[1] > 250 && c[2] > 250) continue;
                x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
            }
        EXPECT_NEAR((x0 + x1) / 2.0, 297.5, 6) << pag;
        EXPECT_NEAR((y0 + y1) / 2.0, 421, 6) << pag;
        EXPECT_NEAR(x1 - x0, 265, 25) << pag;
        EXPECT_NEAR(x1 - x0, y1 - y0, 25) << pag;
    }
    EXPECT_TRUE(teste::texto_pdf(s).contains("Texto da pagina"));
    const QByteArray qdf = teste::rodar("qpdf", {"--qdf", "--object-streams=disable", s, "-"});
    EXPECT_TRUE(qdf.contains("/ca 0.12"));

    const QString c = p.caminho("c.pdf");
    carimbar_pdf(e, c, "Processo 0001234-56", "carimbo", "cabecalho", 0.1, cor_do_carimbo("azul"));
    const auto t = amostra::caixa_palavra(c, 1, "0001234-56");
    ASSERT_TRUE(t);
    EXPECT_NEAR(t->y1, 34, 4);  // 12 mm below the top
    const QByteArray q2 = teste::rodar("qpdf", {"--qdf", "--object-streams=disable", c, "-"});
    EXPECT_TRUE(q2.contains("/ca 0.85"));  // never fainter than that
    EXPECT_TRUE(q2.contains("0.12 0.3 0.6 rg"));
}

TEST(Destacar, PalavrasQueContemOTermoFicamAmarelas) {
    teste::Pasta p;
    std::vector<amostra::PaginaFeita> v(1);
    v[0].linhas = {"Alega nulidades e NULIDADE, sem prova", "outra linha"};
    v[0].caixa[0] = 100, v[0].caixa[1] = 100, v[0].caixa[2] = 695, v[0].caixa[3] = 942;
    const QString e = p.escrever("e.pdf", amostra::pdf_paginas(v));
    const QString s = p.caminho("d.pdf");
    const ResultadoDestaque r = destacar_termos(e, s, {" nulidade ", "sem prova"});
    EXPECT_EQ(r.marcas, 2);  // a term with a blank matches no single word
    EXPECT_TRUE(teste::texto_pdf(s).contains("NULIDADE,"));  // still searchable
    const auto cx = caixas(e, 1, "nulidades");
    ASSERT_EQ(cx.size(), 1u);
    PixelsRgb px = renderizar(s, 1, 1);
    // A point of the word's box just above the letters: yellow, not white.
    const int x = int(cx[0].left() + 2), y = int(cx[0].top() + 1);
    const unsigned char* c = px.linha(y) + 3 * x;
    EXPECT_GT(c[0], 200);
    EXPECT_LT(c[2], 200);
    const unsigned char* fora = px.linha(int(cx[0].top() - 8)) + 3 * x;
    EXPECT_GT(fora[2], 240);
}
