// The reader, the viewer, the results list and the converter, offscreen.
#include "apoio/apoio.h"
#include "app/cli.h"
#include "ferramentas.h"
#include "app/ui/aplicativo.h"
#include "app/ui/tema.h"
#include "comum/arquivos.h"
#include "app/ui/abertura.h"
#include "markdown/renderizacao.h"
#include "markdown/ui/impressao.h"
#include "markdown/ui/janela_converter.h"
#include "markdown/ui/janela_pdf.h"
#include "markdown/ui/janela_resultado.h"
#include "markdown/ui/janela_visualizador.h"
#include "../pdf_teste.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QListWidget>
#include <QPainter>
#include <QRegularExpression>
#include <QPdfWriter>
#include <QProgressBar>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextEdit>
#include <QThreadPool>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include "apoio/telas.h"

using namespace arquedoc;

namespace {

using teste::processar;

// Answers "no" to every question.
struct Mensagens : teste::Mensagens {
    Mensagens() : teste::Mensagens(false) {}
};

// Records the paths the program asks to open instead of opening them, for as long as the object
// lives. The hook is global to the process, so two of these at once would replace each other's,
// and a test needs its own before the first opening it wants to see.
struct Aberturas {
    QStringList caminhos;
    Aberturas() {
        // The lambda holds this, so the object must stay where it was built; a copy or a move
        // would leave the hook writing to the old one.
        _interceptar_abertura([this](const QString& c) { caminhos << c; });
    }
    // An empty function takes the hook away; without this a later opening would call into a
    // destroyed object.
    ~Aberturas() { _interceptar_abertura({}); }
};

// Three pages; "Valor" in three spellings, and a page without it.
QString pdf_de_busca(const teste::Pasta& p) {
    // The search tests depend on these words and positions: matches on pages 0, 0 and 2 (counted
    // from zero), one near the top at y 100 and one low at y 700. The copy test counts 4 + 4 = 8
    // words on the first page and 2 on the second.
    teste::PdfTeste pdf;
    pdf.pagina();
    pdf.texto(72, 100, "O Valor da causa");
    pdf.texto(72, 700, "e os valores pagos");
    pdf.pagina();
    pdf.texto(72, 100, "nada aqui");
    pdf.pagina();
    pdf.texto(72, 100, "VALOR TOTAL");
    const QString c = p.caminho(QStringLiteral("busca.pdf"));
    pdf.salvar(c);
    return c;
}

}  // namespace

TEST(JanelaPDF, AberturaZoomEPaginas) {
    Aplicativo app;
    teste::Pasta p;
    const QString c = pdf_de_busca(p);
    // With a null parent the page goes onto the application's page stack, so an Aplicativo has to
    // exist first. The tests take the page down with destroy() followed by processar(), and look
    // at the stack after those events have run.
    auto* j = new JanelaPDF(nullptr, c);
    ASSERT_TRUE(j->aberto());
    EXPECT_EQ(app.pilha_paginas().back(), j);
    EXPECT_EQ(j->paginas(), 3);
    EXPECT_EQ(j->rotulo_pagina(), QStringLiteral("1 de 3"));
    EXPECT_TRUE(j->status().startsWith(QStringLiteral("3 página(s)   ·   ")));
    EXPECT_TRUE(j->status().contains(QStringLiteral(" KB   ·   PDF   ·   ")));
    ASSERT_TRUE(j->esperar_desenho());
    // The image width is the page width in points times the scale: the page opens at 1.15, so
    // 595.28 x 1.15 is about 684.6 pixels, with 2 left for rounding.
    EXPECT_NEAR(j->imagem_atual().width(), 595.28 * 1.15, 2);

    std::vector<double> vistas;
    // Five steps of -0.2 from 1.15 would give 0.95, 0.75, 0.55, 0.35 and 0.15; the last two stop
    // at the floor of 0.5. The vectors compare doubles exactly, so the scale may not carry
    // rounding error from step to step.
    for (int i = 0; i < 5; ++i) {
        j->zoom(-0.2);
        vistas.push_back(j->escala());
    }
    EXPECT_EQ(vistas, (std::vector<double>{0.95, 0.75, 0.55, 0.5, 0.5}));
    // Thirty steps from 0.5 would reach 6.5, so this runs into the ceiling of 4.0. One step of
    // -3.0 then lands on 1.0, where the image is as wide as the page itself.
    for (int i = 0; i < 30; ++i) j->zoom(0.2);
    EXPECT_DOUBLE_EQ(j->escala(), 4.0);
    j->zoom(-3.0);
    ASSERT_TRUE(j->esperar_desenho());
    EXPECT_NEAR(j->imagem_atual().width(), 595.28, 2);

    j->pagina_anterior();  // already at the first page
    EXPECT_EQ(j->pagina_atual(), 0);
    // The key goes straight to the scroll area, which would otherwise scroll on it; the page has
    // to turn instead. sendEvent delivers before it returns, so the page can be checked on the
    // next line.
    QKeyEvent abaixo(QEvent::KeyPress, Qt::Key_PageDown, Qt::NoModifier);
    QApplication::sendEvent(j->findChild<QScrollArea*>(), &abaixo);
    EXPECT_EQ(j->pagina_atual(), 1);
    QKeyEvent acima(QEvent::KeyPress, Qt::Key_PageUp, Qt::NoModifier);
    QApplication::sendEvent(j->findChild<QScrollArea*>(), &acima);
    EXPECT_EQ(j->pagina_atual(), 0);
    // From page 0, three calls would ask for page 3 of a three-page file. pagina_atual() counts
    // from zero and the label from one, hence 2 beside "3 de 3".
    j->proxima_pagina();
    j->proxima_pagina();
    j->proxima_pagina();  // stops at the last
    EXPECT_EQ(j->pagina_atual(), 2);
    EXPECT_EQ(j->rotulo_pagina(), QStringLiteral("3 de 3"));
    ASSERT_TRUE(j->esperar_desenho());
    j->destroy();
    processar();
    EXPECT_TRUE(app.pilha_paginas().isEmpty());
}

TEST(JanelaPDF, BuscaContaOcorrenciasEDaAVolta) {
    Aplicativo app;
    Mensagens msgs;
    teste::Pasta p;
    auto* j = new JanelaPDF(nullptr, pdf_de_busca(p));
    // Spaces around the term are dropped, case is ignored and a match inside a longer word counts,
    // which is how "valores" gets in. The matches run in page order, and the status counts the
    // pages that have one: 0 and 2, so two.
    j->buscar(QStringLiteral("  Valor "));
    ASSERT_EQ(j->ocorrencias().size(), 3u);  // Valor, valores, VALOR
    EXPECT_EQ(j->rotulo_ocorrencias(), QStringLiteral("1 de 3"));
    EXPECT_EQ(j->status(), QStringLiteral("3 ocorrência(s) em 2 página(s)"));
    EXPECT_EQ(j->pagina_atual(), 0);
    j->ocorrencia_anterior();  // from the first to the third
    EXPECT_EQ(j->rotulo_ocorrencias(), QStringLiteral("3 de 3"));
    EXPECT_EQ(j->pagina_atual(), 2);
    j->proxima_ocorrencia();  // from the third to the first
    EXPECT_EQ(j->ocorrencia_atual(), 0);
    j->proxima_ocorrencia();
    EXPECT_EQ(j->ocorrencias()[1].palavra.texto, QStringLiteral("valores"));
    // the match low on the page scrolls the view to 120 px above it
    EXPECT_GT(j->rolagem(), 0);
    // Tops are measured down from the head of the page: text placed at y 700 has its top a little
    // above that, near 692.
    EXPECT_NEAR(j->ocorrencias()[1].palavra.top, 692, 4);

    // The search covers the whole file, but the current match becomes the first one on the
    // requested page. Page 2 holds the third match overall, so the label reads "3 de 3" and not "1
    // de 1".
    j->buscar_na_pagina(QStringLiteral("valor"), 2);
    EXPECT_EQ(j->pagina_atual(), 2);
    EXPECT_EQ(j->rotulo_ocorrencias(), QStringLiteral("3 de 3"));
    j->buscar_na_pagina(QStringLiteral("valor"), 1);  // no match there: the page stays
    EXPECT_EQ(j->pagina_atual(), 1);

    // Without quotation marks the term is compared with one word at a time, so two words find
    // nothing even though the first page reads "Valor da".
    j->buscar(QStringLiteral("valor da"));
    EXPECT_TRUE(j->ocorrencias().empty());
    EXPECT_EQ(j->rotulo_ocorrencias(), QStringLiteral("0 de 0"));
    EXPECT_EQ(j->status(), QStringLiteral("Nenhuma ocorrência de \"valor da\"."));
    EXPECT_TRUE(msgs.vistas.empty());  // the PDF has text: no box
    // With no matches the index is -1, and the wrap-around must leave it there, since there is no
    // count to wrap on.
    j->proxima_ocorrencia();           // nothing to move to
    EXPECT_EQ(j->ocorrencia_atual(), -1);

    // Typed between quotation marks, the same words are a phrase the reader's own
    // search finds across words, without case, its box over both words.
    j->buscar(QStringLiteral("Valor"));
    // The width is copied out as a number because the next search replaces the list of matches.
    const double so_a_palavra = j->ocorrencias()[0].palavra.x1 - j->ocorrencias()[0].palavra.x0;
    j->buscar(QStringLiteral("\"valor da\""));
    ASSERT_EQ(j->ocorrencias().size(), 1u);
    EXPECT_EQ(j->ocorrencias()[0].pagina, 0);
    EXPECT_EQ(j->status(), QStringLiteral("1 ocorrência(s) em 1 página(s)"));
    EXPECT_EQ(j->pagina_atual(), 0);
    const auto& caixa = j->ocorrencias()[0].palavra;
    EXPECT_GT(caixa.x1 - caixa.x0, so_a_palavra + 5);  // "Valor da", not "Valor" alone
    // Curly quotation marks make a phrase just as straight ones do, and "valor total" still
    // matches "VALOR TOTAL" on the last page.
    j->buscar(QStringLiteral("\u201Cvalor total\u201D"));
    ASSERT_EQ(j->ocorrencias().size(), 1u);
    EXPECT_EQ(j->pagina_atual(), 2);
    // The page reads "valores pagos", which does not contain "valor pago" as running text. The
    // status shows one pair of quotation marks, not the typed pair inside another.
    j->buscar(QStringLiteral("\"valor pago\""));
    EXPECT_TRUE(j->ocorrencias().empty());
    EXPECT_EQ(j->status(), QStringLiteral("Nenhuma ocorrência de \"valor pago\"."));
    // An empty phrase and a blank term clear the search: the label is empty, where a search that
    // ran and found nothing shows "0 de 0".
    j->buscar(QStringLiteral("\"\""));
    EXPECT_TRUE(j->ocorrencias().empty());
    EXPECT_TRUE(j->rotulo_ocorrencias().isEmpty());
    j->buscar(QStringLiteral("   "));
    EXPECT_EQ(j->rotulo_ocorrencias(), QString());

    j->ir_para_pagina(0);
    j->copiar_texto();
    EXPECT_TRUE(QApplication::clipboard()->text().contains(QStringLiteral("O Valor da causa")));
    EXPECT_EQ(j->status(), QStringLiteral("Texto da página 1 copiado (8 palavras)."));
    j->ir_para_pagina(1);
    j->copiar_texto();
    EXPECT_EQ(j->status(), QStringLiteral("Texto da página 2 copiado (2 palavras)."));
    j->destroy();
    processar();
}

TEST(JanelaPDF, PdfSemTextoEArquivoInvalido) {
    Aplicativo app;
    Mensagens msgs;
    teste::Pasta p;
    teste::PdfTeste pdf;
    pdf.pagina();
    // A filled rectangle is the page's whole content, so there is no word to search or copy. That
    // calls for a message box, unlike a failed search in a PDF that has text, which changes just
    // the label and the status.
    pdf.preenchido(40, 40, 300, 300);
    const QString scan = p.caminho(QStringLiteral("scan.pdf"));
    pdf.salvar(scan);
    auto* j = new JanelaPDF(nullptr, scan);
    j->buscar(QStringLiteral("qualquer"));
    EXPECT_EQ(j->rotulo_ocorrencias(), QStringLiteral("0 de 0"));
    EXPECT_EQ(j->status(), QStringLiteral("Nenhuma ocorrência de \"qualquer\"."));
    ASSERT_EQ(msgs.vistas.size(), 1u);
    EXPECT_EQ(msgs.vistas[0].second,
              QStringLiteral("Este PDF não tem camada de texto — é imagem pura.\n\nAplique o OCR para poder buscar dentro dele."));
    j->copiar_texto();
    EXPECT_EQ(msgs.ultima(), QStringLiteral("Esta página não tem texto para copiar — é imagem pura.\n\nAplique o OCR para extrair o conteúdo."));
    j->destroy();
    processar();

    const QString falso = p.escrever(QStringLiteral("falso.pdf"), "nada de pdf");
    // No destroy() here: a page that can't open its file leaves the stack by itself once events
    // run, so aberto() is read before processar().
    auto* k = new JanelaPDF(nullptr, falso);
    EXPECT_FALSE(k->aberto());
    EXPECT_TRUE(msgs.ultima().startsWith(QStringLiteral("Não foi possível abrir o PDF:\n")));
    processar();
    EXPECT_TRUE(app.pilha_paginas().isEmpty());  // the page closed itself
}

TEST(JanelaPDF, RodaDoMouseRolaAPagina) {
    Aplicativo app;
    // The window is shown at a height of 500 so that the page overflows the view; without a scroll
    // range the wheel would have nothing to move.
    app.resize(900, 500);
    app.show();
    teste::Pasta p;
    auto* j = new JanelaPDF(nullptr, pdf_de_busca(p));
    processar();
    auto* area = j->findChild<QScrollArea*>();
    ASSERT_NE(area, nullptr);
    // An angle delta of -120 is one wheel notch towards the user. It goes to the viewport, where a
    // scroll area receives its wheel events, and must move the bar by two single steps.
    QWheelEvent e(QPointF(50, 50), QPointF(50, 50), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(area->viewport(), &e);
    EXPECT_EQ(area->verticalScrollBar()->value(), 2 * area->verticalScrollBar()->singleStep());
    j->destroy();
    processar();
}

// From the bottom of a page, ▶, ◀, PageDown and PageUp open the other page at its top.
TEST(JanelaPDF, NovaPaginaAbreNoTopo) {
    Aplicativo app;
    app.resize(900, 500);
    app.show();
    teste::Pasta p;
    auto* j = new JanelaPDF(nullptr, pdf_de_busca(p));
    ASSERT_TRUE(j->esperar_desenho());
    processar();
    auto* area = j->findChild<QScrollArea*>();
    ASSERT_NE(area, nullptr);
    QScrollBar* v = area->verticalScrollBar();
    // Without room to scroll, the zeros expected further down would hold even if a page change
    // left the position alone.
    ASSERT_GT(v->maximum(), 100);  // the page is taller than the view
    // Goes to the lowest position of the current page. Events run first so that the scroll range
    // belongs to the page just opened and not to the one before. The ASSERT leaves this lambda,
    // not the test.
    const auto ao_fundo = [&] {
        processar();
        v->setValue(v->maximum());
        ASSERT_GT(v->value(), 100);
    };
    const auto tecla = [&](Qt::Key k) {
        QKeyEvent e(QEvent::KeyPress, k, Qt::NoModifier);
        QApplication::sendEvent(area, &e);
    };
    ao_fundo();
    j->proxima_pagina();
    EXPECT_EQ(j->pagina_atual(), 1);
    EXPECT_EQ(v->value(), 0);
    ao_fundo();
    tecla(Qt::Key_PageDown);
    EXPECT_EQ(j->pagina_atual(), 2);
    EXPECT_EQ(v->value(), 0);
    ao_fundo();
    tecla(Qt::Key_PageUp);
    EXPECT_EQ(j->pagina_atual(), 1);
    EXPECT_EQ(v->value(), 0);
    ao_fundo();
    j->pagina_anterior();
    EXPECT_EQ(j->pagina_atual(), 0);
    EXPECT_EQ(v->value(), 0);
    // At the last page PageDown changes nothing, not even the position.
    j->ir_para_pagina(2);
    ao_fundo();
    // Taken after ao_fundo(), so it is the bottom of the last page and can be compared once the
    // key has been sent.
    const int fundo = v->value();
    tecla(Qt::Key_PageDown);
    EXPECT_EQ(j->pagina_atual(), 2);
    EXPECT_EQ(v->value(), fundo);
    j->destroy();
    processar();
}

TEST(JanelaVisualizador, BlocosEstilosZoomEStatus) {
    Aplicativo app;
    teste::Pasta p;
    const QString md = p.escrever(QStringLiteral("nota.md"),
                                  "# Título\n\nUm **forte** e *leve*.\n\n3) terceiro item\n\n| A | Valor |\n|---|---|\n| x | 10 |\n\n---\n");
    auto* v = new JanelaVisualizador(nullptr, md);
    // Five blocks: heading, paragraph, list item, table and rule. The word count is taken from the
    // source split at spaces, marks included: 2 + 4 + 3 + 5 + 1 + 5 + 1 = 21, where "| A | Valor
    // |" alone gives five.
    EXPECT_EQ(v->blocos().size(), 5u);
    EXPECT_EQ(v->status(), QStringLiteral("5 bloco(s)   ·   21 palavras   ·   0 KB   ·   Markdown"));
    const QStringList linhas = v->texto_exibido().split(QChar('\n'));
    EXPECT_EQ(linhas[0], QStringLiteral("Título"));
    EXPECT_EQ(linhas[1], QStringLiteral("Um forte e leve."));
    EXPECT_EQ(linhas[2], QStringLiteral("•  terceiro item"));  // the number is gone
    // Each column is as wide as its longest cell plus two, with one space between columns: "A"
    // gives 3 and "Valor" gives 7, the same widths as the dashes on the next line.
    EXPECT_EQ(linhas[3], QStringLiteral("A   Valor  "));
    EXPECT_EQ(linhas[4], QStringLiteral("--- -------"));
    EXPECT_EQ(linhas[5], QStringLiteral("x   10     "));
    EXPECT_EQ(linhas[6], QString());
    EXPECT_EQ(linhas[7], QString(60, QChar(0x2500)));
    // bold run in bold, heading at 21 pt
    QTextCursor c(v->vista()->document());
    // The second text block is "Um forte e leve.". A cursor reports the format of the character
    // before it, so position 5 reads the "o" of "forte", inside the bold run.
    c.movePosition(QTextCursor::NextBlock);
    c.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor, 5);
    EXPECT_EQ(c.charFormat().fontWeight(), QFont::Bold);
    EXPECT_EQ(v->vista()->document()->begin().charFormat().fontPointSize(), 21);

    // Twenty steps of 0.1 would pass the ceiling of 2.2, and thirty back down would pass the floor
    // of 0.6. Heading sizes come out as whole points.
    for (int i = 0; i < 20; ++i) v->zoom(0.1);
    EXPECT_DOUBLE_EQ(v->fator(), 2.2);
    EXPECT_EQ(v->vista()->document()->begin().charFormat().fontPointSize(), 46);  // 21 x 2.2 = 46.2
    for (int i = 0; i < 30; ++i) v->zoom(-0.1);
    EXPECT_DOUBLE_EQ(v->fator(), 0.6);
    EXPECT_TRUE(v->vista()->isReadOnly());
    v->destroy();
    processar();
}

TEST(JanelaResultado, ListaSelecaoEAbertura) {
    Aplicativo app;
    Aberturas aberturas;
    teste::Pasta p;
    QStringList arquivos;
    // The last path is built but no file is written there: a missing file keeps its row and shows
    // 0 KB.
    arquivos << p.escrever(QStringLiteral("a.pdf"), QByteArray(3000, 'x')) << p.escrever(QStringLiteral("b.md"), "# B")
             << p.escrever(QStringLiteral("c.xlsx"), "PK") << p.escrever(QStringLiteral("d.txt"), "d")
             << p.caminho(QStringLiteral("sumiu.csv"));
    auto* r = new JanelaResultado(nullptr, arquivos, QStringLiteral("Arquivos gerados"));
    EXPECT_EQ(r->titulo(), QStringLiteral("Arquivos gerados"));
    EXPECT_EQ(r->lista()->count(), 5);
    EXPECT_EQ(r->lista()->currentRow(), 0);
    EXPECT_EQ(r->subtitulo(), arquivos[0]);
    EXPECT_EQ(r->lista()->item(0)->text(), QStringLiteral("  a.pdf      (3 KB)"));
    EXPECT_EQ(r->lista()->item(4)->text(), QStringLiteral("  sumiu.csv      (0 KB)"));
    r->selecionar(2);
    EXPECT_EQ(r->subtitulo(), arquivos[2]);
    // Emitting the list's own signal stands for the user's double click. The row number leads back
    // to the path, and the hook in Aberturas catches it, so no other program starts.
    Q_EMIT r->lista()->itemDoubleClicked(r->lista()->item(2));
    EXPECT_EQ(aberturas.caminhos, QStringList{arquivos[2]});
    r->abrir_pasta();
    EXPECT_EQ(aberturas.caminhos.last(), p.caminho());
    r->selecionar(1);
    // Row 1 is the Markdown file, which is viewed inside the application: a viewer page goes on
    // the stack above this list, and destroying it brings the list back to the top.
    r->visualizar();
    ASSERT_EQ(app.pilha_paginas().size(), 2);
    EXPECT_NE(qobject_cast<JanelaVisualizador*>(app.pilha_paginas().back()), nullptr);
    app.pilha_paginas().back()->destroy();
    processar();
    EXPECT_EQ(app.pilha_paginas().back(), r);
    r->destroy();
    processar();
}

TEST(JanelaConverter, FilaLoteEResultados) {
    Aplicativo app;
    Mensagens msgs;
    teste::Pasta p;
    auto* j = new JanelaConverter(nullptr, p.caminho(QStringLiteral("destino")));
    EXPECT_EQ(j->status(), QStringLiteral("Nenhum arquivo na fila.   ·   PDF digitalizado sai vazio — use o OCR antes."));
    // With an empty queue this shows a message and starts nothing.
    j->converter();
    EXPECT_EQ(msgs.ultima(), QStringLiteral("Adicione ao menos um arquivo."));

    teste::PdfTeste pdf;
    pdf.pagina();
    pdf.texto(72, 100, "Ata da assembleia");
    const QString ata = p.caminho(QStringLiteral("ata.pdf"));
    pdf.salvar(ata);
    const QString txt = p.escrever(QStringLiteral("ata.txt"), "Segunda ata");
    const QString ruim = p.escrever(QStringLiteral("velho.xls"), "x");
    // Four paths give three entries, because a path already queued is skipped. The .xls is let in:
    // an unsupported format is reported when the batch runs, not here.
    j->adicionar({ata, txt, ata, ruim});
    EXPECT_EQ(j->fila().size(), 3);
    EXPECT_EQ(j->lista()->item(0)->text(), QStringLiteral("  ata.pdf"));
    EXPECT_EQ(j->status(), QStringLiteral("3 arquivo(s) na fila.   ·   PDF digitalizado sai vazio — use o OCR antes."));
    j->lista()->item(2)->setSelected(true);
    j->remover();
    EXPECT_EQ(j->fila(), QStringList({ata, txt}));
    // Put back so that the batch has one file that fails after two that succeed; the failure must
    // not stop the others from being counted.
    j->adicionar({ruim});

    int fins = 0;
    // Connected before the batch starts so that its end can't be missed, and counted rather than
    // flagged so that a repeated signal would show.
    QObject::connect(j, &JanelaConverter::lote_concluido, [&fins] { ++fins; });
    j->converter();
    // The call returns with the work still going on, which is what lets the second press arrive
    // during the batch.
    EXPECT_TRUE(j->trabalhando());
    j->converter();  // a second press while running does nothing
    EXPECT_EQ(j->barra()->maximum(), 3);
    // The loop keeps events running, without which the page could not report its end, and gives up
    // after 20 seconds instead of hanging.
    QElapsedTimer t;
    t.start();
    while (fins == 0 && t.elapsed() < 20000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_EQ(fins, 1);
    EXPECT_FALSE(j->trabalhando());
    EXPECT_EQ(j->barra()->value(), 3);
    EXPECT_EQ(j->status(), QStringLiteral("Concluído: 2 convertido(s), 1 com aviso."));
    ASSERT_FALSE(msgs.vistas.empty());
    EXPECT_TRUE(msgs.ultima().startsWith(QStringLiteral("Convertidos: 2\n\nvelho.xls: Formato não suportado"))) << msgs.ultima().toStdString();
    // ata.pdf and ata.txt would both become ata.md; the second takes a numbered name instead of
    // replacing the first. The destination folder was not created by the test.
    EXPECT_TRUE(QFileInfo::exists(p.caminho(QStringLiteral("destino/ata.md"))));
    EXPECT_TRUE(QFileInfo::exists(p.caminho(QStringLiteral("destino/ata (2).md"))));
    // two files: the results list, on top of the converter
    ASSERT_EQ(app.pilha_paginas().size(), 2);
    auto* lista = qobject_cast<JanelaResultado*>(app.pilha_paginas().back());
    ASSERT_NE(lista, nullptr);
    EXPECT_EQ(lista->titulo(), QStringLiteral("Conversão concluída"));
    // The list receives the two converted files and leaves out the one that failed.
    EXPECT_EQ(lista->arquivos().size(), 2);
    lista->destroy();
    j->destroy();
    processar();
}

TEST(ImpressaoNativa, PalavraLongaSozinhaETabelaAlinhada) {
    teste::Pasta p;
    const QString destino = p.caminho(QStringLiteral("impresso.pdf"));
    {
        // The block ends before the file is read: the painter, declared last, is destroyed first
        // and finishes the drawing, then the writer completes the PDF.
        QPdfWriter w(destino);
        w.setResolution(300);
        w.setPageSize(QPageSize(QPageSize::A4));
        w.setPageMargins(QMarginsF(0, 0, 0, 0));
        QPainter pintor(&w);
        // The run of 120 letters is wider than a line and has no place to break, so it has to take
        // a line of its own between "curta" and "ponto".
        const std::vector<Bloco> blocos = _blocos_markdown(
            QStringLiteral("# Título\n\ncurta ") + QString(120, QChar('W')) +
            QStringLiteral(" ponto\n\n| Nome | Valor |\n|---|---|\n| Aluguel | 1.200,00 |\n| Luz | 80,00 |"));
        const int paginas = _desenhar_blocos(pintor, w, blocos, w.width(), w.height(), w.logicalDpiY());
        EXPECT_EQ(paginas, 1);
    }
    // With -layout pdftotext keeps horizontal positions as spaces, so columns can be compared by
    // character index; the final "-" sends the text to standard output.
    const QString texto = QString::fromUtf8(teste::rodar(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), destino, QStringLiteral("-")}));
    const QStringList linhas = texto.split(QChar('\n'), Qt::SkipEmptyParts);
    // Gives the first line that contains the text, or an empty string when there is none.
    auto achar = [&](const QString& s) {
        for (const QString& l : linhas)
            if (l.contains(s)) return l;
        return QString();
    };
    EXPECT_EQ(achar(QStringLiteral("curta")).trimmed(), QStringLiteral("curta"));
    // the long word stands alone, running past the margin (the page edge clips it)
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^W{20,}$")).match(achar(QStringLiteral("WWWW")).trimmed()).hasMatch());
    EXPECT_EQ(achar(QStringLiteral("ponto")).trimmed(), QStringLiteral("ponto")) << texto.toStdString();
    const QString a = achar(QStringLiteral("Aluguel")), l = achar(QStringLiteral("Luz"));
    // Both amounts must start at the same character, and the next check holds the "Valor" heading
    // to that column too.
    EXPECT_EQ(a.indexOf(QStringLiteral("1.200,00")), l.indexOf(QStringLiteral("80,00")));
    EXPECT_EQ(achar(QStringLiteral("Nome")).indexOf(QStringLiteral("Valor")), a.indexOf(QStringLiteral("1.200,00")));
}

TEST(LinhaDeComando, ExportEConvertSaoSubcomandos) {
    (void)registro_de_ferramentas();
    // The first argument decides: a subcommand's name there means a command line, while a file
    // path there does not.
    EXPECT_TRUE(eh_linha_de_comando({QStringLiteral("export"), QStringLiteral("a.md")}));
    EXPECT_TRUE(eh_linha_de_comando({QStringLiteral("convert"), QStringLiteral("a.docx")}));
    EXPECT_FALSE(eh_linha_de_comando({QStringLiteral("a.md")}));
}

namespace {

// A stand-in for "lp" that records its arguments and the file it was given.
QString lp_falso(const teste::Pasta& p, int saida) {
    // Returns the folder to put on the PATH, or an empty string if the script can't be written.
    // The script leaves its records beside itself, in args and recebido, and exits with the given
    // code.
    const QString bin = p.caminho(QStringLiteral("bin"));
    QDir().mkpath(bin);
    const QString lp = bin + QStringLiteral("/lp");
    QFile f(lp);
    if (!f.open(QIODevice::WriteOnly)) return {};
    // The for loop ends with arq holding the last argument, which is the file to print. It is
    // copied at once so that the check does not depend on the temporary file still being there.
    f.write(QStringLiteral("#!/bin/sh\nd=$(dirname \"$0\")\necho \"$@\" > \"$d/args\"\nfor a; do arq=$a; done\ncp \"$arq\" \"$d/recebido\"\n"
                           "exit %1\n")
                .arg(saida)
                .toUtf8());
    // Closed before use so that the whole script is on disk and the file is no longer open for
    // writing when it is executed.
    f.close();
    QFile::setPermissions(lp, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return bin;
}

// Replaces PATH for one scope. The variable belongs to the whole process, so programs started
// inside the scope are looked up there, and the destructor puts the old value back.
struct Caminho {
    // Initialised before the constructor's body runs, so it holds the old value and not the new
    // one.
    QByteArray antigo = qgetenv("PATH");
    explicit Caminho(const QString& novo) { qputenv("PATH", novo.toUtf8()); }
    ~Caminho() { qputenv("PATH", antigo); }
};

}  // namespace

TEST(ImpressaoPeloSistema, TextoVaiAoLpPelaPastaTemporariaPropria) {
    struct Caso {
        const char* nome;
        int saida_do_lp;  // -1: no lp on the PATH
        bool esperado;
    };
    for (const Caso& c : {Caso{"aceito", 0, true}, Caso{"recusado", 1, false}, Caso{"sem lp", -1, false}}) {
        SCOPED_TRACE(c.nome);
        teste::Pasta p;
        const QString bin = c.saida_do_lp >= 0 ? lp_falso(p, c.saida_do_lp) : p.caminho(QStringLiteral("vazio"));
        // Starts as true so that the two cases expecting false prove that the call returned it.
        bool r = true;
        {
            // The stand-in needs the shell's tools; "sem lp" must not find a real one.
            Caminho caminho(c.saida_do_lp >= 0 ? bin + QStringLiteral(":/usr/bin:/bin") : bin);
            r = imprimir_texto_pelo_sistema(QStringLiteral("Título\n• item"));
        }
        EXPECT_EQ(r, c.esperado);
        // Without an lp nothing ran, so there are no records to read.
        if (c.saida_do_lp < 0) continue;
        QFile args(bin + QStringLiteral("/args"));
        ASSERT_TRUE(args.open(QIODevice::ReadOnly));
        const QStringList a = QString::fromUtf8(args.readAll()).trimmed().split(QChar(' '));
        ASSERT_EQ(a.size(), 2);
        // The "--" ends the options, so whatever path follows can't be taken for one.
        EXPECT_EQ(a[0], QStringLiteral("--"));
        EXPECT_EQ(nome_base(a[1]), QStringLiteral("imprimir.txt"));
        EXPECT_TRUE(a[1].startsWith(pasta_temporaria_base()));
        // The bytes are the text in UTF-8 exactly, with no mark at the start and no line break
        // added at the end.
        EXPECT_EQ(ler_arquivo(bin + QStringLiteral("/recebido")), QStringLiteral("Título\n• item").toUtf8());
    }
}

TEST(JanelaVisualizador, SemImpressoraOTextoExibidoVaiAoLp) {
    if (impressora_padrao()) GTEST_SKIP() << "há uma impressora padrão: o teste imprimiria de verdade";
    teste::Pasta p;
    const QString md = p.escrever(QStringLiteral("nota.md"), "# Nota\n\n- um **dois**\n");
    const QString bin = lp_falso(p, 0);
    Aplicativo app;
    Mensagens m;
    auto* j = new JanelaVisualizador(nullptr, md);
    {
        Caminho caminho(bin + QStringLiteral(":/usr/bin:/bin"));
        j->imprimir();
    }
    EXPECT_EQ(m.ultima(), QStringLiteral("Documento enviado para a impressora."));
    // The printer gets the text as displayed, without the Markdown marks of the source file.
    EXPECT_EQ(QString::fromUtf8(ler_arquivo(bin + QStringLiteral("/recebido"))), j->texto_exibido());
    j->destroy();
    processar();
}

TEST(JanelaVisualizador, SalvarEmPdfSemNavegadorAbreAPaginaDeImpressao) {
    teste::Pasta p;
    const QString md = p.escrever(QStringLiteral("a b.md"), "# Olá");
    Aplicativo app;
    Mensagens m;
    Aberturas aberturas;
    auto* j = new JanelaVisualizador(nullptr, md);
    {
        // The folder does not exist, so no browser can be found through the PATH and the export
        // has to fall back.
        Caminho caminho(p.caminho(QStringLiteral("nada")));
        j->exportar_para(p.caminho(QStringLiteral("a b.pdf")));
        // Waits inside the block because the PATH must stay replaced until the export has ended,
        // which the message box shows.
        teste::esperar([&] { return !m.vistas.empty(); }, 20000);
    }
    EXPECT_EQ(m.ultima(), QStringLiteral("Não foi possível gerar o PDF."));
    ASSERT_EQ(aberturas.caminhos.size(), 1);
    // The fallback is an HTML page that calls the print dialog itself. It keeps the document's
    // name, space included, and no PDF may be left at the chosen destination.
    EXPECT_EQ(nome_base(aberturas.caminhos[0]), QStringLiteral("pdf_a b.html"));
    EXPECT_TRUE(ler_arquivo(aberturas.caminhos[0]).contains("window.print()"));
    EXPECT_FALSE(QFile::exists(p.caminho(QStringLiteral("a b.pdf"))));
    j->destroy();
    processar();
}
