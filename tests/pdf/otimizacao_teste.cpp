/*
 * Tests the two sides of a court's size limits: otimizar_pdf, which makes a PDF fit them, and the
 * page check, which finds what exceeds them and can write a report. The optimizer either returns
 * the input unchanged or redraws its pages as pictures, going down a ladder of resolution and
 * quality. The results are compared with the files on disk and with what pdfimages and pdftotext
 * find in them. Sample photos are made of noise from fixed seeds, and weights are asserted before
 * the checks that rest on them.
 */
#include "amostras_protocolo.h"
#include "apoio/apoio.h"
#include "comum/erro.h"
#include "pdf/imagem_pagina.h"
#include "pdf/otimizacao.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <functional>
#include <QElapsedTimer>
#include <cstdio>
#include <tuple>
#include <gtest/gtest.h>
#include <poppler-document.h>
#include <poppler-page.h>

using namespace arquedoc;

namespace {

QByteArray ler(const QString& c) {
    QFile f(c);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// Both names must match profiles that perfil_por_nome knows, because the result is dereferenced as
// the program starts, before a test could report a missing one.
const PerfilTribunal TJSP = *perfil_por_nome("TJSP / e-SAJ");
const PerfilTribunal CSJT = *perfil_por_nome("PJe Trabalhista / CSJT");

}  // namespace

TEST(OtimizarPdf, ArquivoQueJaCabeSaiIdentico) {
    teste::Pasta p;
    const QString e = p.caminho("peticao.pdf"), s = p.caminho("peticao - otimizado.pdf");
    amostra::pdf_de_texto(e, amostra::texto_juridico(2));
    QFile f(e);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    // An age of ten days makes the original's date easy to tell from that of a file just written.
    // The comparison below is in whole seconds, so a file system that drops fractions still
    // passes.
    const QDateTime antiga = QDateTime::currentDateTime().addDays(-10);
    f.setFileTime(antiga, QFileDevice::FileModificationTime);
    f.close();
    QStringList msgs;
    const ResultadoOtimizacao r = otimizar_pdf(e, s, TJSP, false, [&](const QString& m) { msgs << m; });
    EXPECT_TRUE(r.intacto);
    EXPECT_TRUE(r.ajustado);
    // With no step taken there is no resolution or quality to report, and no progress message
    // either.
    EXPECT_FALSE(r.dpi);
    EXPECT_FALSE(r.qualidade);
    EXPECT_EQ(r.bytes, r.original);
    EXPECT_EQ(r.paginas, 2);
    EXPECT_EQ(ler(s), ler(e));
    EXPECT_EQ(QFileInfo(s).lastModified().toSecsSinceEpoch(), antiga.toSecsSinceEpoch());
    EXPECT_TRUE(msgs.isEmpty());
}

TEST(OtimizarPdf, EscadaAteCaberEDesenhoNoTamanhoDaPagina) {
    teste::Pasta p;
    const QString e = p.caminho("fotos.pdf"), s = p.caminho("fotos - otimizado.pdf");
    // Two busy photo pages of about 1.7 MB each: over the 1.5 MB of the labour courts.
    amostra::pdf_de_imagens(e, {amostra::jpeg_ruido(1000, 1414, 97, 1), amostra::jpeg_ruido(1000, 1414, 97, 2)},
                            {{0}, {1}}, false);
    // 1572864 bytes is 1.5 * 1024 * 1024. The input has to exceed it, or the file would be copied
    // and the ladder never used.
    ASSERT_GT(QFileInfo(e).size(), 1572864);
    QStringList msgs;
    const ResultadoOtimizacao r = otimizar_pdf(e, s, CSJT, false, [&](const QString& m) { msgs << m; });
    EXPECT_FALSE(r.intacto);
    EXPECT_TRUE(r.ajustado);
    ASSERT_TRUE(r.dpi);
    // The ladder stops at the first step that fits, and reports every step it tried.
    ASSERT_GE(msgs.size(), 1);
    ASSERT_LE(msgs.size(), 6);
    // One message is sent for each step tried, so the last message gives the step used: three
    // messages mean index 2. The loop below checks that no step was left out or repeated.
    const DegrauOtimizacao d = ESCADA_OTIMIZACAO[msgs.size() - 1];
    EXPECT_EQ(*r.dpi, d.dpi);
    EXPECT_EQ(*r.qualidade, d.qualidade);
    for (int k = 0; k < msgs.size(); ++k)
        EXPECT_EQ(msgs[k], QString("Otimizando (%1/6) — %2 dpi...").arg(k + 1).arg(ESCADA_OTIMIZACAO[k].dpi));
    EXPECT_EQ(r.bytes, QFileInfo(s).size());
    EXPECT_LE(r.bytes, 1572864);
    EXPECT_LT(r.bytes, r.original);
    const auto t = amostra::tamanhos_paginas(s);
    ASSERT_EQ(t.size(), 2u);
    EXPECT_NEAR(t[0].first, 595, 0.01);
    EXPECT_NEAR(t[0].second, 842, 0.01);
    // Each page is a picture of the page at the step's resolution, colour kept.
    const QString imagens = QString::fromUtf8(teste::rodar("pdfimages", {"-list", s}));
    // Matches the row for page 1, image 0 and captures its width and height in pixels; "rgb" shows
    // that colour was kept. A 595 pt page at 96 dpi is 793.3 pixels wide, so a difference of one
    // pixel is allowed for rounding.
    const QRegularExpression linha("\\n\\s*1\\s+0\\s+image\\s+(\\d+)\\s+(\\d+)\\s+rgb");
    const auto m = linha.match(imagens);
    ASSERT_TRUE(m.hasMatch()) << imagens.toStdString();
    EXPECT_NEAR(m.captured(1).toInt(), 595.0 * d.dpi / 72, 1.0);
    EXPECT_NEAR(m.captured(2).toInt(), 842.0 * d.dpi / 72, 1.0);
}

TEST(OtimizarPdf, QuandoNenhumDegrauAlcancaOLimite) {
    teste::Pasta p;
    const QString foto = p.caminho("foto.pdf");
    amostra::pdf_de_imagens(foto, {amostra::jpeg_ruido(1200, 1700, 95, 3)}, {{0}}, false);
    // 1 KB a page cannot be met: the last step comes back, not fitting.
    PerfilTribunal impossivel;
    impossivel.kb_pagina = 1;
    QStringList msgs;
    const ResultadoOtimizacao r =
        otimizar_pdf(foto, p.caminho("a.pdf"), impossivel, false, [&](const QString& m) { msgs << m; });
    EXPECT_EQ(msgs.size(), 6);
    EXPECT_EQ(msgs.last(), QString("Otimizando (6/6) — 96 dpi..."));
    EXPECT_FALSE(r.intacto);
    EXPECT_FALSE(r.ajustado);
    // An empty optional never equals a number, so these comparisons also fail if no step was
    // recorded.
    EXPECT_EQ(r.dpi, 96);
    EXPECT_EQ(r.qualidade, 50);
    EXPECT_LT(r.bytes, r.original);

    // Grey on a page full of vector text: every picture of it is larger, so the input
    // comes back as it was.
    const QString texto = p.caminho("texto.pdf"), s = p.caminho("b.pdf");
    amostra::pdf_de_texto(texto, {QStringList(48, amostra::texto_juridico(1)[0].split('\n')[2]).join('\n')}, 10);
    // The text already fits the profile, but asking for grey makes the optimizer try a redraw.
    // When it falls back to the input, the result counts as fitting and carries no resolution.
    const ResultadoOtimizacao g = otimizar_pdf(texto, s, TJSP, true);
    EXPECT_TRUE(g.intacto);
    EXPECT_TRUE(g.ajustado);
    EXPECT_FALSE(g.dpi);
    EXPECT_EQ(ler(s), ler(texto));
}

TEST(OtimizarPdf, CinzaRedesenhaEmTonsDeCinza) {
    teste::Pasta p;
    const QString e = p.caminho("foto.pdf"), s = p.caminho("cinza.pdf");
    amostra::pdf_de_imagens(e, {amostra::jpeg_ruido(1000, 1414, 97, 4)}, {{0}}, false);
    const ResultadoOtimizacao r = otimizar_pdf(e, s, TJSP, true);
    ASSERT_FALSE(r.intacto);
    const QString imagens = QString::fromUtf8(teste::rodar("pdfimages", {"-list", s}));
    EXPECT_TRUE(imagens.contains("gray")) << imagens.toStdString();
}

TEST(OtimizarPdf, EntradasRecusadas) {
    teste::Pasta p;
    const QString lixo = p.escrever("lixo.pdf", "isto nao e pdf");
    EXPECT_THROW(otimizar_pdf(lixo, p.caminho("s.pdf"), TJSP), Erro);
    const QString e = p.caminho("e.pdf");
    amostra::pdf_de_texto(e, {"texto"});
    // The bytes are kept from before the call, because a refusal that came after the output was
    // opened would already have damaged the input.
    const QByteArray antes = ler(e);
    try {
        otimizar_pdf(e, e, TJSP, true);
        ADD_FAILURE();
    } catch (const Erro& erro) {
        EXPECT_EQ(erro.mensagem(), QString("O arquivo de saída não pode ser um dos arquivos de origem. Escolha outro nome."));
    }
    EXPECT_EQ(ler(e), antes);
}

TEST(VerificarPaginas, MedeSoOQueCadaPaginaUsa) {
    teste::Pasta p;
    std::vector<QByteArray> imgs;
    for (int i = 0; i < 4; ++i) imgs.push_back(amostra::jpeg_ruido(700, 990, 92, 10 + i));
    const double kb_img = imgs[0].size() / 1024.0;
    ASSERT_GT(kb_img, 60);
    // Page 4 draws three pictures; the others one each. With 300 KB a page only page 4
    // may exceed when three images are heavier than that.
    const std::vector<std::vector<int>> uso{{0}, {1}, {2}, {0, 1, 2, 3}};
    PerfilTribunal perfil;
    // The limit lies between one picture and four. If each weighs 100 KB, the limit is 250 KB:
    // pages 1 to 3 stay near 100, while page 4, which uses images 0 to 3, reaches about 400.
    perfil.kb_pagina = kb_img * 2.5;
    for (bool formulario : {false, true}) {
        const QString c = p.caminho(formulario ? "form.pdf" : "comum.pdf");
        amostra::pdf_de_imagens(c, imgs, uso, true, formulario);
        const VerificacaoPaginas v = verificar_paginas(c, perfil);
        ASSERT_EQ(v.paginas.size(), 4u);
        for (int i = 0; i < 3; ++i) {
            EXPECT_FALSE(v.paginas[size_t(i)].excede) << "página " << i + 1 << " formulário " << formulario;
            // A page charged with all four pictures would weigh about four times kb_img and break
            // the upper bound. The lower one shows that the page's own picture was counted.
            EXPECT_LT(v.paginas[size_t(i)].kb, kb_img * 1.3);
            EXPECT_GT(v.paginas[size_t(i)].kb, kb_img * 0.9);
        }
        EXPECT_TRUE(v.paginas[3].excede);
        ASSERT_EQ(v.excedentes.size(), 1u);
        EXPECT_EQ(v.excedentes[0].pagina, 4);
        // Only the page limit is set in this profile, so the file as a whole cannot exceed; one
        // heavy page is enough to fail the check. The total is the file's size on disk, not the
        // sum of the pages.
        EXPECT_FALSE(v.arquivo_excede);
        EXPECT_FALSE(v.conforme);
        EXPECT_NEAR(v.total_kb, QFileInfo(c).size() / 1024.0, 1e-9);
    }
}

TEST(VerificarPaginas, MediaDentroMasUmaFolhaPesada) {
    teste::Pasta p;
    // Ten pages: nine light ones and one of about 600 KB; the average passes the
    // optimizer's test, the page check finds the heavy sheet.
    std::vector<QByteArray> imgs{amostra::jpeg_ruido(700, 990, 92, 20), amostra::jpeg_ruido(300, 420, 60, 21)};
    std::vector<std::vector<int>> uso(10, std::vector<int>{1});
    // Index 6 is page 7, since the report counts pages from 1.
    uso[6] = {0};
    const QString c = p.caminho("dez.pdf");
    amostra::pdf_de_imagens(c, imgs, uso, false);
    const std::int64_t tamanho = QFileInfo(c).size();
    ASSERT_GT(imgs[0].size(), 300 * 1024);
    // Confirms that the average over ten pages passes, so what the page check finds below is
    // something the optimizer's test lets through.
    ASSERT_TRUE(dentro_do_limite(TJSP, tamanho, 10));
    const VerificacaoPaginas v = verificar_paginas(c, TJSP);
    ASSERT_EQ(v.excedentes.size(), 1u);
    EXPECT_EQ(v.excedentes[0].pagina, 7);
    EXPECT_FALSE(v.conforme);
}

TEST(VerificarPaginas, RelatorioLidoDeVolta) {
    teste::Pasta p;
    std::vector<QByteArray> imgs{amostra::jpeg_ruido(700, 990, 92, 30), amostra::jpeg_ruido(300, 420, 60, 31)};
    const QString c = p.caminho("autos.pdf"), rel = p.caminho("autos - conferencia.pdf");
    amostra::pdf_de_imagens(c, imgs, {{1}, {0}, {1}}, false);
    QStringList msgs;
    const VerificacaoPaginas v =
        _executar_verificacao(c, TJSP, "TJSP / e-SAJ", rel, [&](const QString& m) { msgs << m; });
    EXPECT_EQ(msgs, QStringList{"Medindo cada página..."});
    ASSERT_EQ(v.excedentes.size(), 1u);
    const QString t = teste::texto_pdf(rel);
    EXPECT_TRUE(t.contains("CONFERÊNCIA DE LIMITES"));
    // Text extraction may shorten a run of spaces to one, so both spacings are accepted.
    EXPECT_TRUE(t.contains("autos.pdf   ·   perfil TJSP / e-SAJ") || t.contains("autos.pdf · perfil TJSP / e-SAJ"))
        << t.toStdString();
    EXPECT_TRUE(t.contains("FORA DO LIMITE"));
    EXPECT_TRUE(t.contains(QRegularExpression("3 página\\(s\\)\\s+·\\s+\\d+ KB no total\\s+·\\s+1 página\\(s\\) acima do limite")))
        << t.toStdString();
    EXPECT_TRUE(t.contains("Página 001"));
    EXPECT_TRUE(t.contains("Página 003"));
    // Exactly one row may carry the word, that of page 2. The heading "FORA DO LIMITE" does not
    // contain it, so it does not disturb the count.
    EXPECT_EQ(t.count("EXCEDE"), 1);
    EXPECT_TRUE(t.contains(QRegularExpression(QString("Página 002\\s+%1 KB").arg(v.paginas[1].kb, 0, 'f', 1))))
        << t.toStdString();
    EXPECT_TRUE(t.contains("Para corrigir, use a ferramenta Otimizar com o mesmo perfil."));

    // Only the file limit exceeded: out of limits with no page listed.
    PerfilTribunal so_arquivo;
    so_arquivo.mb_arquivo = 0.1;
    const VerificacaoPaginas w = _executar_verificacao(c, so_arquivo, "teste", p.caminho("r2.pdf"));
    EXPECT_TRUE(w.arquivo_excede);
    EXPECT_TRUE(w.excedentes.empty());
    EXPECT_FALSE(w.conforme);
    const QString t2 = teste::texto_pdf(p.caminho("r2.pdf"));
    EXPECT_TRUE(t2.contains("FORA DO LIMITE"));
    EXPECT_FALSE(t2.contains("EXCEDE"));
}

TEST(VerificarPaginas, RelatorioLongoContinuaEmOutraPagina) {
    teste::Pasta p;
    const QString c = p.caminho("longo.pdf"), rel = p.caminho("rel.pdf");
    // With 45 pages the rows do not fit on one sheet of the report, so the row for the last page
    // must appear on the second.
    amostra::pdf_de_texto(c, QStringList(45, "folha"));
    const VerificacaoPaginas v = _executar_verificacao(c, TJSP, "TJSP / e-SAJ", rel);
    EXPECT_TRUE(v.conforme);
    const QStringList paginas = teste::texto_pdf(rel).split('\f', Qt::SkipEmptyParts);
    ASSERT_GE(paginas.size(), 2);
    EXPECT_TRUE(paginas[0].contains("CONFORME"));
    EXPECT_TRUE(paginas[1].contains("Página 045"));
    EXPECT_THROW(verificar_paginas(p.escrever("lixo.pdf", "lixo"), TJSP), Erro);
}


TEST(VerificarPaginas, NotaFinalNuncaCaiNaMargemDeBaixo) {
    // Page counts whose last row ends near the foot of a report page.
    for (int n : {34, 35, 36, 37, 80}) {
        SCOPED_TRACE(n);
        teste::Pasta p;
        const QString c = p.escrever("n.pdf", teste::pdf_feito_a_mao(n, n)), rel = p.caminho("rel.pdf");
        _executar_verificacao(c, TJSP, "TJSP / e-SAJ", rel);
        // Word boxes with y from the top of the page; the margin is 18 mm (51 pt).
        const QString caixas = QString::fromUtf8(teste::rodar("pdftotext", {"-bbox", rel, "-"}));
        // Matches either a page tag, with its height in group 2, or the lower edge of a word in
        // group 3. pdftotext writes each page tag before its words, so altura already holds the
        // right height when a word is tested.
        static const QRegularExpression palavra("<page width=\"([\\d.]+)\" height=\"([\\d.]+)\">|yMax=\"([\\d.]+)\"");
        double altura = 0;
        int palavras = 0;
        for (auto it = palavra.globalMatch(caixas); it.hasNext();) {
            const auto m = it.next();
            if (m.hasCaptured(2)) {
                altura = m.captured(2).toDouble();
                continue;
            }
            ++palavras;
            // 18 mm is 18 / 25.4 * 72 = 51 pt. On a page 842 pt high, a word may therefore end at
            // about 793 pt from the top, including 2 pt of slack.
            EXPECT_LE(m.captured(3).toDouble(), altura - 18 / 25.4 * 72 + 2);
        }
        // More words than rows must have been found; otherwise the margin check could pass on an
        // empty listing.
        EXPECT_GT(palavras, n);
        EXPECT_TRUE(teste::texto_pdf(rel).contains("Para corrigir, use a ferramenta Otimizar com o mesmo perfil."));
    }
}

TEST(OtimizarPdf, EstimativaEscolheODegrauDaEscada) {
    teste::Pasta p;
    // Twenty strips of photos of different weight: long enough for the sampled
    // estimate, small enough to draw every step of the ladder for comparison.
    std::vector<QByteArray> imgs;
    std::vector<std::vector<int>> uso;
    for (int i = 0; i < 20; ++i) {
        imgs.push_back(amostra::jpeg_ruido(900, 150, 95, 40 + i, i % 3 == 0 ? 0.6 : 1.4));
        uso.push_back({i});
    }
    const QString e = p.caminho("tiras.pdf");
    amostra::pdf_de_imagens(e, imgs, uso, false, false, 100);
    const std::int64_t original = QFileInfo(e).size();
    std::vector<std::int64_t> degrau;
    std::vector<QByteArray> arquivo;
    // Draws all six steps in full first. Their sizes and bytes are the reference for what
    // otimizar_pdf has to choose later, which relies on a step giving the same bytes each time it
    // is drawn.
    for (int k = 0; k < 6; ++k) {
        const QString s = p.caminho(QString("degrau%1.pdf").arg(k));
        degrau.push_back(_redesenhar(e, s, ESCADA_OTIMIZACAO[k]));
        EXPECT_EQ(degrau.back(), QFileInfo(s).size());
        arquivo.push_back(ler(s));
    }
    // Sizes must fall strictly from step to step, so that each limit below points to a single
    // step. The first step must also beat the original, since a larger redraw could bring the
    // input back unchanged.
    for (int k = 1; k < 6; ++k) ASSERT_LT(degrau[size_t(k)], degrau[size_t(k - 1)]);
    ASSERT_LT(degrau[0], original);

    // Limits between steps, on a step's exact size, and below the last one: the step
    // taken is the ladder's, and the file is the one that step draws.
    struct Caso {
        std::int64_t limite;
        int esperado;
        bool ajustado;
    };
    // Suppose the steps take 900, 700, 500, 400, 300 and 200 bytes. The limits are then 600, 700,
    // 699, 301, 910 and 100, and the expected steps 2, 1, 2, 4, 0 and 5. The second and third
    // cases differ by one byte around an exact fit; in the last nothing fits, so the final step
    // comes back marked as not fitting.
    const std::vector<Caso> casos{{(degrau[1] + degrau[2]) / 2, 2, true},
                                  {degrau[1], 1, true},
                                  {degrau[1] - 1, 2, true},
                                  {degrau[4] + 1, 4, true},
                                  {degrau[0] + 10, 0, true},
                                  {degrau[5] / 2, 5, false}};
    for (const Caso& c : casos) {
        PerfilTribunal perfil;
        // 1048576 is a power of two, so the division is exact in a double and the limit can be
        // turned back into the same byte count. The cases one byte apart depend on that.
        perfil.mb_arquivo = double(c.limite) / 1048576.0;
        const QString s = p.caminho("saida.pdf");
        QStringList msgs;
        const ResultadoOtimizacao r = otimizar_pdf(e, s, perfil, false, [&](const QString& m) { msgs << m; });
        ASSERT_TRUE(r.dpi) << c.limite;
        EXPECT_EQ(*r.dpi, ESCADA_OTIMIZACAO[c.esperado].dpi) << c.limite;
        EXPECT_EQ(*r.qualidade, ESCADA_OTIMIZACAO[c.esperado].qualidade) << c.limite;
        EXPECT_EQ(r.bytes, degrau[size_t(c.esperado)]) << c.limite;
        EXPECT_EQ(r.ajustado, c.ajustado) << c.limite;
        EXPECT_FALSE(r.intacto);
        EXPECT_EQ(r.paginas, 20);
        EXPECT_TRUE(ler(s) == arquivo[size_t(c.esperado)]) << c.limite;
        ASSERT_FALSE(msgs.isEmpty());
        // The first message is the same for every limit, even when the step chosen lies further
        // down the ladder.
        EXPECT_EQ(msgs.first(), QString("Otimizando (1/6) — 200 dpi..."));
        // No step file is left beside the output.
        EXPECT_EQ(QDir(p.caminho("")).entryList({"*.pdf"}, QDir::Files).size(), 8) << c.limite;
    }
}

TEST(RenderizarJpeg, DesenhoEmCinzaDaOsMesmosPixels) {
    teste::Pasta p;
    // A grey scan drawn into a grey bitmap, or into a colour one and reduced to luma,
    // gives the very same picture.
    const QString e = p.caminho("scan.pdf");
    amostra::digitalizado(e, {amostra::texto_juridico(1)[0]}, 100);
    const QByteArray dados = ler(e);
    auto doc = abrir_para_renderizar(dados, "scan.pdf");
    std::unique_ptr<poppler::page> pagina(doc->create_page(0));
    ASSERT_TRUE(pagina);
    // In automatic mode the renderer has to find out for itself that the scan is grey; in the
    // other mode it is told. Both must agree whether the page was drawn in colour or in grey.
    for (ModoCor modo : {ModoCor::Automatico, ModoCor::Cinza}) {
        const ImagemPagina cor = renderizar_jpeg(pagina.get(), 150 / 72.0, 70, modo, false);
        const ImagemPagina cinza = renderizar_jpeg(pagina.get(), 150 / 72.0, 70, modo, true);
        EXPECT_TRUE(cor.cinza);
        EXPECT_TRUE(cinza.cinza);
        EXPECT_EQ(cor.largura, cinza.largura);
        EXPECT_EQ(cor.altura, cinza.altura);
        // Equal JPEG bytes are a stricter test than equal size: one differing pixel could change
        // the compressed data.
        EXPECT_TRUE(cor.jpeg == cinza.jpeg);
    }
}
