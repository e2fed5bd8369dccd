/*
 * Draws small PDFs with known words, sizes and rules, then compares the Markdown read from them
 * with the expected text. Most tests go through `converter`, which saves the drawing and calls the
 * structured engine; a few look one step earlier, at the words, rules and tables the engine builds
 * on. Drawing positions are measured in points from the top of the page, but the PostScript
 * sources count from the bottom. Tests that need Ghostscript skip themselves when it gives no
 * file. Heading levels depend on the ratio to the median character size, so a drawing needs enough
 * body text.
 */
#include "apoio/apoio.h"
#include "comum/erro.h"
#include "markdown/conversao.h"
#include "markdown/layout_pdf.h"
#include "pdf_teste.h"

#include <QFile>
#include <gtest/gtest.h>
#include <memory>
#include <poppler-document.h>
#include <poppler-page.h>

using namespace arquedoc;
using teste::PdfTeste;

namespace {

const char* N = "Helvetica";
const char* B = "Helvetica-Bold";
// At 53 characters a line, a few of these outweigh short headings in the median. Changing the text
// changes that balance.
const std::string CORPO = "texto comum do corpo do documento com varias palavras";

// A few body lines so that the median size is the body's.
double corpo(PdfTeste& pdf, double base, int linhas, double tamanho = 10) {
    for (int i = 0; i < linhas; ++i) {
        // Baselines lie 1.2 times the size apart, close enough for the lines to be read as one
        // paragraph.
        pdf.texto(72, base, CORPO, N, tamanho);
        base += tamanho * 1.2;
    }
    // The result is the baseline the next line would have, already one step below the last one
    // drawn. Callers add any extra gap to it.
    return base;
}

// Calls the structured engine directly and not `converter_arquivo`, so the expectations concern
// this engine alone.
QString converter(PdfTeste& pdf, const teste::Pasta& p, const char* nome = "t.pdf") {
    const QString c = p.caminho(QString::fromUtf8(nome));
    pdf.salvar(c);
    return _motor_estruturado(c);
}

// The PDF Ghostscript makes of a PostScript program; empty when Ghostscript is not at hand.
QString pdf_do_ghostscript(const teste::Pasta& p, const QString& nome, const QByteArray& ps) {
    const QString fonte = p.escrever(nome + QStringLiteral(".ps"), ps);
    const QString pdf = p.caminho(nome + QStringLiteral(".pdf"));
    // Starting at -1 makes a program that could not be started count as failed, as long as `rodar`
    // leaves the value alone in that case.
    int codigo = -1;
    teste::rodar(QStringLiteral("gs"), {QStringLiteral("-q"), QStringLiteral("-dNOPAUSE"), QStringLiteral("-dBATCH"), QStringLiteral("-dSAFER"),
                                        QStringLiteral("-sDEVICE=pdfwrite"), QStringLiteral("-o"), pdf, fonte},
                 &codigo);
    // Both conditions are needed, since a clean exit code alone does not prove that the output was
    // written. Callers have to test for the empty name before using it.
    return codigo == 0 && QFile::exists(pdf) ? pdf : QString();
}

}  // namespace

TEST(MotorEstruturado, TitulosParagrafosEPrimeiroTituloNivelUm) {
    teste::Pasta p;
    PdfTeste pdf;
    pdf.pagina();
    pdf.texto(72, 80, "Relatorio Anual", N, 15);   // 1.5 x body: "##", raised to "#"
    double y = corpo(pdf, 110, 3);                   // one paragraph of three lines
    // The first block has baselines 110, 122 and 134 and returns 146. Starting at 176 leaves 42
    // points between the blocks instead of 12, which ends the paragraph.
    y = corpo(pdf, y + 30, 2);                       // a gap starts another
    pdf.texto(72, y + 20, "Secao Dois", N, 15);      // stays "##"
    pdf.texto(72, y + 50, "Subtitulo Menor", B, 12); // 1.2 x body: "###", no bold markers
    pdf.texto(72, y + 80, "Grande", N, 18);          // 1.8 x body: "#"
    const QString md = converter(pdf, p);
    const QString tres = QString::fromStdString(CORPO + " " + CORPO + " " + CORPO);
    const QString dois = QString::fromStdString(CORPO + " " + CORPO);
    EXPECT_EQ(md, QStringLiteral("# Relatorio Anual\n\n") + tres + QStringLiteral("\n\n") + dois +
                      QStringLiteral("\n\n## Secao Dois\n\n### Subtitulo Menor\n\n# Grande"));
}

TEST(MotorEstruturado, LimitesDeComprimentoDosTitulos) {
    teste::Pasta p;
    PdfTeste pdf;
    // At 13.6 points the line of 160 letters is about 1200 points long, so it needs a page much
    // wider than A4 to stay on one line.
    pdf.pagina(3000, 842);
    pdf.texto(72, 40, "Inicio", N, 18);  // the first heading, raised to level 1
    // Twelve lines give 636 characters at size 10, against 405 in the other sizes on this page (6
    // + 160 + 119 + 120). With fewer body lines the median would move and the ratios below would
    // no longer hold.
    corpo(pdf, 60, 12);  // enough body characters to keep the median at 10
    pdf.texto(72, 260, std::string(160, 'a'), N, 13.6);  // 1.36 x body, 160 characters: body text
    pdf.texto(72, 320, std::string(119, 'b'), N, 12);    // 1.2 x body, 119 characters: "###"
    pdf.texto(72, 380, std::string(120, 'c'), N, 12);    // 120 characters: body text
    const QStringList partes = converter(pdf, p).split(QStringLiteral("\n\n"));
    // The twelve body lines form a single part, index 1, so the three long lines are parts 2 to 4.
    ASSERT_EQ(partes.size(), 5);
    EXPECT_EQ(partes[0], QStringLiteral("# Inicio"));
    EXPECT_EQ(partes[2], QString(160, QChar('a')));
    EXPECT_EQ(partes[3], QStringLiteral("### ") + QString(119, QChar('b')));
    EXPECT_EQ(partes[4], QString(120, QChar('c')));
}

TEST(MotorEstruturado, NegritoPorPalavraEJuncaoDeLinhas) {
    teste::Pasta p;
    PdfTeste pdf;
    pdf.pagina();
    corpo(pdf, 60, 4);
    // bold, regular, bold on one row: three runs
    pdf.texto(72, 150, "Alfa", B);
    pdf.texto(110, 150, "beta", N);
    pdf.texto(150, 150, "Gama", B);
    // a bold word, a space and a comma: the space goes
    pdf.texto(72, 200, "Autor", B);
    // The comma starts 3 points after the measured end of "Autor", so the two are drawn apart and
    // the blank has to be removed by the engine.
    pdf.texto(72 + pdf.largura_texto("Autor", B, 10) + 3, 200, ", disse ele", N);
    // two bold lines of one paragraph become one bold run
    pdf.texto(72, 250, "primeira linha forte", B);
    // Closing and reopening the markers at the line break would give "forte** **segunda", which
    // the last expectation rules out.
    pdf.texto(72, 262, "segunda linha forte", B);
    const QStringList partes = converter(pdf, p).split(QStringLiteral("\n\n"));
    ASSERT_EQ(partes.size(), 4);
    EXPECT_EQ(partes[1], QStringLiteral("**Alfa** beta **Gama**"));
    EXPECT_EQ(partes[2], QStringLiteral("**Autor**, disse ele"));
    EXPECT_EQ(partes[3], QStringLiteral("**primeira linha forte segunda linha forte**"));
}

TEST(LayoutPdf, PalavraQueAtravessaTrocaDeFonteEDividida) {
    teste::Pasta p;
    PdfTeste pdf;
    pdf.pagina();
    // The two pieces are drawn without a gap, so only the change of font can separate them into
    // two words.
    pdf.texto_colado(72, 100, {{"Normal", N}, {"Negrito", B}});
    const QString c = p.caminho(QStringLiteral("f.pdf"));
    pdf.salvar(c);
    std::unique_ptr<poppler::document> doc(poppler::document::load_from_file(c.toStdString()));
    ASSERT_TRUE(doc);
    std::unique_ptr<poppler::page> pg(doc->create_page(0));
    std::vector<double> tamanhos;
    const auto ws = palavras_da_pagina(*pg, &tamanhos);
    ASSERT_EQ(ws.size(), 2u);
    EXPECT_EQ(ws[0].texto, QStringLiteral("Normal"));
    EXPECT_EQ(ws[0].fonte, QStringLiteral("Helvetica"));
    EXPECT_EQ(ws[1].texto, QStringLiteral("Negrito"));
    EXPECT_EQ(ws[1].fonte, QStringLiteral("Helvetica-Bold"));
    // The pieces touch, so the first box may end exactly where the second begins; the margin
    // allows for rounding.
    EXPECT_LE(ws[0].x1, ws[1].x0 + 0.01);
    EXPECT_NEAR(ws[0].x0, 72, 0.5);
    // Sizes are collected per character, not per word: 6 for "Normal" and 7 for "Negrito". That is
    // what lets long text weigh more in the median.
    EXPECT_EQ(tamanhos.size(), 13u);
    EXPECT_NEAR(ws[1].tamanho, 10, 0.01);
}

TEST(MotorEstruturado, TabelasPelasLinhasDaPagina) {
    const std::vector<std::vector<std::string>> dados = {
        {"Nome", "Cargo", "Valor"}, {"Ana Lima", "Juiza", "10"}, {"Bruno", "Perito judicial", "20"}};
    const QString esperado = QStringLiteral(
        "| Nome | Cargo | Valor |\n| --- | --- | --- |\n| Ana Lima | Juiza | 10 |\n| Bruno | Perito judicial | 20 |");
    struct Caso {
        const char* nome;
        int modo;  // 0 lines, 1 rectangles, 2 lines under a scaling matrix, 3 thin filled rules
    };
    // The same grid is drawn in four ways and must give the same table, so a difference in the
    // result points to how one kind of drawing is read.
    for (const Caso& c : {Caso{"linhas", 0}, Caso{"retangulos", 1}, Caso{"matriz", 2}, Caso{"filetes", 3}}) {
        teste::Pasta p;
        PdfTeste pdf;
        pdf.pagina();
        corpo(pdf, 60, 3);
        pdf.texto(72, 120, "Antes da tabela", N);
        if (c.modo == 2) {
            // drawn at half size, scaled back to the page by cm
            pdf.escala(2, 0, 0);
            PdfTeste* d = &pdf;
            (void)d;
            // lines only inside the matrix; the words go at page scale below
            HPDF_Page pg = pdf.pagina_atual();
            // Doubled by the matrix, this width becomes 0.7 points on the page.
            HPDF_Page_SetLineWidth(pg, 0.35);
            const double H = 841.89;
            // Turns a position measured from the top into PDF's upward axis and halves it. For y =
            // 140 that is (841.89 - 140) / 2 = 350.945, which the matrix brings back to 701.89
            // from the bottom.
            auto linha = [&](double x0, double y0, double x1, double y1) {
                HPDF_Page_MoveTo(pg, HPDF_REAL(x0 / 2), HPDF_REAL((H - y0) / 2));
                HPDF_Page_LineTo(pg, HPDF_REAL(x1 / 2), HPDF_REAL((H - y1) / 2));
                HPDF_Page_Stroke(pg);
            };
            // Four horizontal rules close three rows of 20 points, from 140 to 200. The verticals
            // at 72, 172, 292 and 372 match the widths 100, 120 and 80 used with `tabela`.
            for (int i = 0; i <= 3; ++i) linha(72, 140 + 20.0 * i, 372, 140 + 20.0 * i);
            for (double x : {72.0, 172.0, 292.0, 372.0}) linha(x, 140, x, 200);
            // The matrix has to be undone before the words are drawn, or their positions and size
            // would be doubled as well.
            pdf.restaurar();
            for (size_t i = 0; i < dados.size(); ++i) {
                const double xs[] = {72, 172, 292};
                // Each word starts 4 points inside its column with its baseline 14 below the top
                // of the row: the first row spans 140 to 160 and has its words at 154.
                for (size_t j = 0; j < 3; ++j) pdf.texto(xs[j] + 4, 140 + 20.0 * double(i) + 14, dados[i][j]);
            }
        } else if (c.modo == 3) {
            // Half the thickness is taken off the start so that the bar's centre lies on the grid
            // line, as with a stroked rule: 139.6 to 140.4 for the first.
            for (int i = 0; i <= 3; ++i) pdf.preenchido(72, 140 + 20.0 * i - 0.4, 300, 0.8);
            for (double x : {72.0, 172.0, 292.0, 372.0}) pdf.preenchido(x - 0.4, 140, 0.8, 60);
            // The shading fills the whole first row. Taking its area or its edges for more rules
            // must not change the table found.
            pdf.preenchido(72, 140, 300, 20);  // header shading: not a rule
            for (size_t i = 0; i < dados.size(); ++i) {
                const double xs[] = {72, 172, 292};
                for (size_t j = 0; j < 3; ++j) pdf.texto(xs[j] + 4, 140 + 20.0 * double(i) + 14, dados[i][j]);
            }
        } else {
            pdf.tabela(72, 140, {100, 120, 80}, 20, dados, c.modo == 1);
        }
        pdf.texto(72, 230, "Depois da tabela", N);
        const QString md = converter(pdf, p);
        const QString meio = QStringLiteral("Antes da tabela\n\n") + esperado + QStringLiteral("\n\nDepois da tabela");
        // Only the end is compared, because the body lines drawn first come before this part.
        EXPECT_TRUE(md.endsWith(meio)) << c.nome << "\n" << md.toStdString();
    }
}

TEST(MotorEstruturado, TabelaDeUmaLinhaSoNaoEEmitida) {
    teste::Pasta p;
    PdfTeste pdf;
    pdf.pagina();
    corpo(pdf, 60, 3);
    // The grid has two rows, but the second is blank and drops out. One row is not enough for a
    // table, so its words must come out as plain text and not be lost.
    pdf.tabela(72, 140, {100, 100}, 20, {{"Unica", "Linha"}, {"", ""}});
    const QString md = converter(pdf, p);
    EXPECT_FALSE(md.contains(QStringLiteral("---")));
    EXPECT_TRUE(md.endsWith(QStringLiteral("\n\nUnica Linha"))) << md.toStdString();
}

TEST(MotorEstruturado, CelulasMescladasFicamAusentes) {
    // A header cell over two columns: the rule between them stops at the second row.
    teste::Pasta p;
    PdfTeste pdf;
    pdf.pagina();
    for (double y : {100.0, 120.0, 140.0}) pdf.linha(72, y, 372, y);
    pdf.linha(72, 100, 72, 140);
    pdf.linha(372, 100, 372, 140);
    // This rule starts at 120, so the first row has no divider and "Periodo" covers both columns,
    // while the second row has two cells.
    pdf.linha(222, 120, 222, 140);
    pdf.texto(76, 114, "Periodo");
    pdf.texto(76, 134, "Inicio");
    pdf.texto(226, 134, "Fim");
    const QString c = p.caminho(QStringLiteral("m.pdf"));
    pdf.salvar(c);
    const auto reguas = reguas_do_documento(c);
    ASSERT_EQ(reguas.size(), 1u);
    std::unique_ptr<poppler::document> doc(poppler::document::load_from_file(c.toStdString()));
    std::unique_ptr<poppler::page> pg(doc->create_page(0));
    const auto tabs = tabelas_da_pagina(reguas[0], palavras_da_pagina(*pg));
    ASSERT_EQ(tabs.size(), 1u);
    ASSERT_EQ(tabs[0].celulas.size(), 2u);
    // The "?" stands in for an absent value, so a lost header cell shows up as a failed comparison
    // and not as an access to an empty optional.
    EXPECT_EQ(tabs[0].celulas[0][0].value_or(QStringLiteral("?")), QStringLiteral("Periodo"));
    // The position covered by the merged cell has no value at all, which is different from a cell
    // that exists and is blank.
    EXPECT_FALSE(tabs[0].celulas[0][1].has_value());
    // The absent cell is still written as an empty column; dropping it would leave the header
    // shorter than the row below.
    EXPECT_EQ(_tabela_markdown(tabs[0].celulas), QStringLiteral("| Periodo |  |\n| --- | --- |\n| Inicio | Fim |"));
    EXPECT_NEAR(tabs[0].x0, 72, 1);
    EXPECT_NEAR(tabs[0].bottom, 140, 1);
}

TEST(TabelaMarkdown, LimpezaEPreenchimento) {
    using L = std::vector<std::optional<QString>>;
    // The widest row sets the width, so the first is padded from two cells to three. The row
    // without cells and the row of blanks are left out, and a line break inside a cell becomes one
    // space.
    EXPECT_EQ(_tabela_markdown({L{QStringLiteral(" a \n b "), std::nullopt}, L{}, L{QStringLiteral(""), QStringLiteral(" ")},
                                L{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}}),
              QStringLiteral("| a b |  |  |\n| --- | --- | --- |\n| 1 | 2 | 3 |"));
    // Once the blank second row is dropped a single row remains, and the result is empty text, not
    // a table with only a header.
    EXPECT_EQ(_tabela_markdown({L{QStringLiteral("só")}, L{QString()}}), QString());
    // A bar printed inside a cell stays in that cell.
    EXPECT_EQ(_tabela_markdown({L{QStringLiteral("Prazo"), QStringLiteral("Status")}, L{QStringLiteral("15 | 30 dias"), QStringLiteral("ok")}}),
              QStringLiteral("| Prazo | Status |\n| --- | --- |\n| 15 \\| 30 dias | ok |"));
}

TEST(ConverterArquivo, PdfSemTextoPassaPelosTresMotores) {
    teste::Pasta p;
    PdfTeste pdf;
    pdf.pagina();
    pdf.preenchido(50, 50, 400, 600);  // a "scan": no text layer
    const QString c = p.caminho(QStringLiteral("digitalizado.pdf"));
    pdf.salvar(c);
    EXPECT_TRUE(_motor_estruturado(c).trimmed().isEmpty());
    // No text is a valid result here: the call must return blank output, and an exception would
    // fail the test.
    EXPECT_TRUE(converter_arquivo(c).trimmed().isEmpty());
}

TEST(ConverterArquivo, FormatoSemLeitorJuntaAsDuasFalhas) {
    teste::Pasta p;
    const QString doc = p.escrever(QStringLiteral("antigo.doc"), QByteArray("\xD0\xCF\x11\xE0 binario antigo", 20));
    try {
        converter_arquivo(doc);
        // Reached only if nothing was thrown; without it a conversion that wrongly succeeded would
        // pass unnoticed.
        FAIL() << "devia falhar";
    } catch (const Erro& e) {
        const QString m = e.mensagem();
        // The message opens with the general reason, and the main engine's own error follows in
        // parentheses. Both parts are checked because either alone would hide one of the two
        // failures.
        EXPECT_TRUE(m.startsWith(QStringLiteral("Formato não suportado sem o conversor geral instalado."))) << m.toStdString();
        EXPECT_TRUE(m.contains(QStringLiteral(" (motor principal: Erro: O arquivo antigo.doc não é um documento do Word 97-2003 (.doc) válido.)")))
            << m.toStdString();
    }
    const QString pdf_ruim = p.escrever(QStringLiteral("ruim.pdf"), "isto nao e um pdf");
    try {
        converter_arquivo(pdf_ruim);
        FAIL() << "devia falhar";
    } catch (const Erro& e) {
        // For the broken PDF only the frame around the main engine's error is fixed, so the
        // wording inside it may change.
        EXPECT_TRUE(e.mensagem().contains(QStringLiteral("(motor principal: Erro: "))) << e.mensagem().toStdString();
    }
}

TEST(MotorEstruturado, PdfFeitoPeloGhostscript) {
    // Another producer: its own operators for paths and text, the same reading.
    teste::Pasta p;
    // Positions here count up from the bottom: rules at 690, 670 and 650 make two rows, with
    // baselines 676 and 656 inside them. The first line is 16 points against a body of 10, a ratio
    // of 1.6.
    const QByteArray ps =
        "%!PS\n"
        "/Helvetica-Bold findfont 16 scalefont setfont 72 760 moveto (Laudo Pericial) show\n"
        "/Helvetica findfont 10 scalefont setfont\n"
        "72 730 moveto (texto comum do corpo do documento com varias palavras) show\n"
        "72 716 moveto (texto comum do corpo do documento com varias palavras) show\n"
        "0.6 setlinewidth\n"
        "72 690 moveto 372 690 lineto stroke 72 670 moveto 372 670 lineto stroke 72 650 moveto 372 650 lineto stroke\n"
        "72 690 moveto 72 650 lineto stroke 222 690 moveto 222 650 lineto stroke 372 690 moveto 372 650 lineto stroke\n"
        "76 676 moveto (Item) show 226 676 moveto (Valor) show\n"
        "76 656 moveto (Honorarios) show 226 656 moveto (1.500,00) show\n"
        "/Helvetica-Bold findfont 10 scalefont setfont 72 620 moveto (Conclusao:) show\n"
        "/Helvetica findfont 10 scalefont setfont 130 620 moveto (procedente.) show\n"
        "showpage\n";
    const QString pdf = pdf_do_ghostscript(p, QStringLiteral("laudo"), ps);
    if (pdf.isEmpty()) GTEST_SKIP() << "Ghostscript indisponível";
    // The whole output is compared, so the order of heading, paragraph, table and closing line is
    // checked along with their content.
    EXPECT_EQ(_motor_estruturado(pdf),
              QStringLiteral("# Laudo Pericial\n\n"
                             "texto comum do corpo do documento com varias palavras texto comum do corpo do documento com varias palavras\n\n"
                             "| Item | Valor |\n| --- | --- |\n| Honorarios | 1.500,00 |\n\n"
                             "**Conclusao:** procedente."));
}

TEST(MotorEstruturado, LinhasDentroDeUmFormularioXObject) {
    // execform makes Ghostscript write the rules as a Form XObject drawn under a
    // translation: the table must still be found.
    teste::Pasta p;
    // The form draws its rules from 0 to 40 and the translation moves them to 650 to 690. The
    // words are placed directly at 676 and 656, so they fall into the cells only if the
    // translation is applied to the rules.
    const QByteArray ps =
        "%!PS\n/Helvetica findfont 10 scalefont setfont\n"
        "72 730 moveto (texto comum do corpo do documento com varias palavras) show\n"
        "/Grade << /FormType 1 /BBox [0 0 400 100] /Matrix [1 0 0 1 0 0]\n"
        "  /PaintProc { pop 0.6 setlinewidth\n"
        "    0 40 moveto 300 40 lineto stroke 0 20 moveto 300 20 lineto stroke 0 0 moveto 300 0 lineto stroke\n"
        "    0 40 moveto 0 0 lineto stroke 150 40 moveto 150 0 lineto stroke 300 40 moveto 300 0 lineto stroke } >> def\n"
        "gsave 72 650 translate Grade execform grestore\n"
        "76 676 moveto (Item) show 226 676 moveto (Valor) show\n"
        "76 656 moveto (Honorarios) show 226 656 moveto (1.500,00) show\nshowpage\n";
    const QString pdf = pdf_do_ghostscript(p, QStringLiteral("grade"), ps);
    if (pdf.isEmpty()) GTEST_SKIP() << "Ghostscript indisponível";
    const auto reguas = reguas_do_documento(pdf);
    ASSERT_EQ(reguas.size(), 1u);
    // Three horizontal and three vertical rules make at least six. The count is a lower bound, so
    // extra segments on the page do no harm.
    EXPECT_GE(reguas[0].size(), 6u);
    EXPECT_TRUE(_motor_estruturado(pdf).endsWith(QStringLiteral("| Item | Valor |\n| --- | --- |\n| Honorarios | 1.500,00 |")));
}

TEST(MotorEstruturado, LinhaComFontesDiferentesFicaNumaSoLinhaEmOrdem) {
    teste::Pasta p;
    PdfTeste pdf;
    pdf.pagina();
    corpo(pdf, 60, 4);
    // Courier words in a Times line: their boxes start higher, at every baseline,
    // so some fall on the other side of any fixed band.
    for (int k = 0; k < 12; ++k) {
        // The fractional step shifts each baseline a little against any grid of fixed height, so
        // grouping words by rounded position would fail on some of the twelve lines.
        const double base = 130 + k * 14.3;
        double x = 72;
        for (const auto& [t, f] : {std::pair{"so", "Times-Roman"}, {"A", "Courier-Bold"}, {"and", "Times-Roman"},
                                   {"a", "Courier-Bold"}, {"are", "Times-Roman"}, {"different", "Times-Roman"}}) {
            // The next word starts 3 points after the measured width of this one, which keeps the
            // gap equal across the two fonts.
            pdf.texto(x, base, t, f, 11);
            x += pdf.largura_texto(t, f, 11) + 3;
        }
    }
    const QString md = converter(pdf, p);
    // The phrase is counted rather than compared line by line, because neighbouring lines may be
    // joined into one paragraph.
    EXPECT_EQ(md.count(QStringLiteral("so **A** and **a** are different")), 12) << md.toStdString();
}

TEST(MotorEstruturado, DuasColunasLidasUmaDepoisDaOutra) {
    teste::Pasta p;
    PdfTeste pdf;
    pdf.pagina();
    // This line crosses the gap between the columns and must be read before both of them, without
    // hiding the gap from the lines below.
    pdf.texto(72, 50, "Titulo que atravessa a pagina inteira de um lado ao outro", B, 10);
    for (int k = 0; k < 20; ++k) {
        const std::string n = std::to_string(k);
        pdf.texto(50, 80 + k * 12, "esquerda linha " + n + " com varias palavras aqui", N, 10);
        // The right column is 0, 1 or 2 points lower than the left, so the two sides do not share
        // baselines throughout.
        pdf.texto(310, 80 + k * 12 + (k % 3), "direita linha " + n + " tambem com muitas palavras", N, 10);
    }
    pdf.texto(280, 820, "7", N, 10);  // the page number, across the gap
    const QString md = converter(pdf, p);
    const qsizetype ultima_esq = md.indexOf(QStringLiteral("esquerda linha 19"));
    const qsizetype primeira_dir = md.indexOf(QStringLiteral("direita linha 0 "));
    // `indexOf` gives -1 for text that is not there, and -1 would satisfy the order check below,
    // so presence is checked first.
    ASSERT_GE(ultima_esq, 0);
    ASSERT_GE(primeira_dir, 0);
    EXPECT_LT(ultima_esq, primeira_dir) << md.toStdString();
    EXPECT_LT(md.indexOf(QStringLiteral("Titulo")), md.indexOf(QStringLiteral("esquerda linha 0 ")));
    for (int k = 1; k < 20; ++k) {
        // The blank after the number keeps "linha 1" from matching inside "linha 10".
        EXPECT_LT(md.indexOf(QStringLiteral("esquerda linha %1 ").arg(k - 1)), md.indexOf(QStringLiteral("esquerda linha %1 ").arg(k)));
        EXPECT_LT(md.indexOf(QStringLiteral("direita linha %1 ").arg(k - 1)), md.indexOf(QStringLiteral("direita linha %1 ").arg(k)));
    }
    // Both endings are accepted: the page number must come last, but whether it starts its own
    // paragraph is left open.
    EXPECT_TRUE(md.endsWith(QStringLiteral("palavras\n\n7")) || md.endsWith(QStringLiteral("palavras 7"))) << md.toStdString();
}

TEST(MotorEstruturado, FormularioDeRotuloEValorNaoViraColunas) {
    teste::Pasta p;
    PdfTeste pdf;
    pdf.pagina();
    const char* rotulos[] = {"Autor:", "Reu:", "Processo:", "Vara:", "Comarca:", "Valor:", "Assunto:", "Classe:", "Data:", "Juiz:"};
    for (int k = 0; k < 10; ++k) {
        pdf.texto(72, 80 + k * 14, rotulos[k], B, 10);
        // The space between labels and values runs down all ten rows much like a gap between
        // columns. Reading it as one would list the labels first and part them from their values.
        pdf.texto(300, 80 + k * 14, "valor do campo " + std::to_string(k), N, 10);
    }
    const QString md = converter(pdf, p);
    for (int k = 0; k < 10; ++k)
        EXPECT_TRUE(md.contains(QStringLiteral("**%1** valor do campo %2").arg(QString::fromLatin1(rotulos[k])).arg(k))) << md.toStdString();
}

TEST(MotorEstruturado, HifenDeFimDeLinhaSumarioEPalavrasColadas) {
    teste::Pasta p;
    PdfTeste pdf;
    pdf.pagina();
    corpo(pdf, 60, 6);
    // The four line ends behave differently: "declara-" loses its hyphen and joins "tions",
    // "guarda-" before a capital keeps it and takes a space, and "aplica-se" and "segunda-feira"
    // keep it and close up.
    pdf.texto(72, 150, "the declara-", N, 10);
    pdf.texto(72, 162, "tions of the guarda-", N, 10);
    pdf.texto(72, 174, "Chuva stay as written; aplica-", N, 10);
    pdf.texto(72, 186, "se o prazo da segunda-", N, 10);
    pdf.texto(72, 198, "feira ao caso", N, 10);
    // a word cut where its font changes inside it, and where its size changes
    pdf.texto_colado(72, 220, {{"ef", N}, {"fi", "Helvetica-Oblique"}, {"ciency", N}});
    pdf.texto_colado(72, 240, {{"Art", B}, {"igo", N}});
    pdf.texto(72, 260, "size", N, 10);
    // The "d" is placed exactly at the measured end of "size" in a larger size, so a change of
    // size alone must not insert a blank.
    pdf.texto(72 + pdf.largura_texto("size", N, 10), 260, "d", N, 11);
    // contents lines in a heading's size are not headings
    pdf.texto(72, 320, "Capitulo Um ........................ 5", N, 16);
    // At 16 points against a body of 10 these lines would count as headings by size; the row of
    // dots with a number at the end has to overrule that.
    pdf.texto(72, 340, "Capitulo Dois ...................... 9", N, 16);
    // Characters that Markdown would take as markup must come out escaped: "<", "*" and "_" get a
    // backslash, while ">" stays as it is.
    pdf.texto(72, 380, "Preencha <Nome do cliente> e o campo *opcional* com nome_base", N, 10);
    const QString md = converter(pdf, p);
    EXPECT_TRUE(md.contains(QStringLiteral("the declarations of the guarda- Chuva stay as written; aplica-se o prazo da "
                                           "segunda-feira ao caso")))
        << md.toStdString();
    // The slanted middle may carry its own markers or lose them, but no blank may appear inside
    // the word, as the next check confirms.
    EXPECT_TRUE(md.contains(QStringLiteral("ef*fi*ciency")) || md.contains(QStringLiteral("efficiency"))) << md.toStdString();
    EXPECT_FALSE(md.contains(QStringLiteral("ef fi"))) << md.toStdString();
    EXPECT_TRUE(md.contains(QStringLiteral("sized"))) << md.toStdString();
    EXPECT_TRUE(md.contains(QStringLiteral("**Art**igo"))) << md.toStdString();
    EXPECT_TRUE(md.contains(QStringLiteral("\n\nCapitulo Um ........................ 5\n\nCapitulo Dois"))) << md.toStdString();
    EXPECT_FALSE(md.contains(QStringLiteral("# Capitulo")));
    EXPECT_TRUE(md.contains(QStringLiteral("Preencha \\<Nome do cliente> e o campo \\*opcional\\* com nome\\_base"))) << md.toStdString();
}

TEST(MotorEstruturado, LigaduraViraAsLetras) {
    teste::Pasta p;
    // StandardEncoding \256 is the "fi" glyph, \257 "fl".
    const QByteArray ps = "/Times-Roman findfont 12 scalefont setfont\n"
                          "72 700 moveto (the ef\\256ciency of the \\257ow) show showpage\n";
    const QString pdf = pdf_do_ghostscript(p, QStringLiteral("liga"), ps);
    if (pdf.isEmpty()) GTEST_SKIP() << "sem Ghostscript";
    const QString md = _motor_estruturado(pdf);
    // A ligature is drawn as one glyph, so "ef", that glyph and "ciency" must be read as
    // "efficiency" in plain letters, or a search for the word would miss it.
    EXPECT_TRUE(md.contains(QStringLiteral("the efficiency of the flow"))) << md.toStdString();
}

TEST(MotorEstruturado, IndiceEmDuasColunasDeEntradasCurtas) {
    teste::Pasta p;
    PdfTeste pdf;
    pdf.pagina();
    pdf.texto(72, 40, "INDICE", N, 10);
    // Starting at 280, this text reaches past 320, where the right column begins, so the gap is
    // not free over the full height of the page.
    pdf.texto(280, 40, "manual 5.4", N, 10);  // the header runs over the gap
    for (int k = 0; k < 30; ++k) {
        // Entry 7 grows while its measured width is under 320 - 72 - 6 = 242 points before the
        // final addition is drawn. It reaches far into the gap, so one long entry must not stop
        // the columns from being found.
        std::string esq = "alfa" + std::to_string(k) + ", " + std::to_string(10 + k);
        // one long entry runs into the gap, up to a few points short of the right column
        while (k == 7 && pdf.largura_texto(esq + ", 137", N, 9) < 320 - 72 - 6) esq += ", 137";
        pdf.texto(72, 70 + k * 11, esq, N, 9);
        pdf.texto(320, 70 + k * 11, "beta" + std::to_string(k) + ", " + std::to_string(50 + k), N, 9);
    }
    const QString md = converter(pdf, p);
    // The last left entry has to come before the first right one, which fails if the page is read
    // straight across.
    EXPECT_LT(md.indexOf(QStringLiteral("alfa29,")), md.indexOf(QStringLiteral("beta0,"))) << md.toStdString();
    for (int k = 1; k < 30; ++k) {
        // The comma in the pattern ends the number, so "alfa1," does not match inside "alfa10,".
        EXPECT_LT(md.indexOf(QStringLiteral("alfa%1,").arg(k - 1)), md.indexOf(QStringLiteral("alfa%1,").arg(k)));
        EXPECT_LT(md.indexOf(QStringLiteral("beta%1,").arg(k - 1)), md.indexOf(QStringLiteral("beta%1,").arg(k)));
    }
}
