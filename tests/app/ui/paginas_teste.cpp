// The main window and its page stack, offscreen.
#include "pdf/ocr.h"
#include "app/ui/aplicativo.h"
#include "ferramentas.h"
#include "app/ui/extensoes.h"
#include "app/ui/icones.h"
#include "app/ui/janela_tarefa.h"
#include "app/ui/pagina.h"
#include "app/ui/tema.h"
#include "comum/arquivos.h"
#include "apoio/apoio.h"

#include <QApplication>
#include <QDir>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QRegularExpression>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include "apoio/telas.h"

using namespace arquedoc;

namespace {

using teste::Mensagens;
using teste::processar;

// A page with a field, to see that "Voltar" shows it as it was left.
class PaginaTeste : public JanelaPadrao {
public:
    // No parent is passed, yet the tests find the page on the stack of the open Aplicativo
    // straight after construction. An Aplicativo must therefore exist first, and pages are made
    // with new because closing them, or deleting the window, deletes them.
    explicit PaginaTeste(const QString& titulo) : JanelaPadrao(nullptr, titulo, QStringLiteral("sub")) {
        campo = new QLineEdit(corpo());
        layout_corpo()->addWidget(campo);
    }
    QLineEdit* campo;
};

// Returns void because ASSERT_NE leaves the function with a plain return. A failure there ends
// this helper, not the test that called it.
void clicar_voltar(JanelaPadrao* p) {
    auto* voltar = p->findChild<RotuloClicavel*>(QStringLiteral("voltar"));
    ASSERT_NE(voltar, nullptr);
    // A press with no release is enough to trigger the label. sendEvent delivers it before
    // returning, so the event can live on the stack, but callers still run processar() before they
    // check that the page is gone.
    QMouseEvent e(QEvent::MouseButtonPress, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton, Qt::LeftButton,
                  Qt::NoModifier);
    QApplication::sendEvent(voltar, &e);
}

}  // namespace

// Walks up two levels and back down, once through the "Voltar" label and once through destroy().
// At each level the stack size, the visible widget and the window title must agree.
TEST(PilhaDePaginas, AbrirVoltarDoisNiveis) {
    Aplicativo app;
    EXPECT_EQ(APLICACAO, &app);
    EXPECT_EQ(app.windowTitle(), QStringLiteral("ARQUEDOC"));
    EXPECT_TRUE(app.pilha_paginas().isEmpty());
    EXPECT_EQ(app.visivel(), app.pagina_inicial());

    auto* a = new PaginaTeste(QStringLiteral("Primeira"));
    EXPECT_EQ(app.pilha_paginas().size(), 1);
    EXPECT_EQ(app.visivel(), a);
    EXPECT_EQ(app.windowTitle(), QStringLiteral("ARQUEDOC — Primeira"));
    // Typed while the page is on top and read back after a second page has covered and uncovered
    // it, which shows that the same widget returns rather than a rebuilt one.
    a->campo->setText(QStringLiteral("digitado"));

    auto* b = new PaginaTeste(QStringLiteral("Segunda"));
    EXPECT_EQ(app.pilha_paginas().size(), 2);
    EXPECT_EQ(app.visivel(), b);
    EXPECT_EQ(app.windowTitle(), QStringLiteral("ARQUEDOC — Segunda"));

    // A QPointer turns null when its object is destroyed, so this tells a deleted page from one
    // that is merely hidden. The raw pointer b must not be used after the click.
    QPointer<JanelaPadrao> vigia_b(b);
    clicar_voltar(b);
    processar();
    EXPECT_TRUE(vigia_b.isNull());
    EXPECT_EQ(app.pilha_paginas().size(), 1);
    EXPECT_EQ(app.visivel(), a);
    EXPECT_EQ(app.windowTitle(), QStringLiteral("ARQUEDOC — Primeira"));
    EXPECT_EQ(a->campo->text(), QStringLiteral("digitado"));

    // The last page is closed from code instead of by the label. With the stack empty, the home
    // page shows again and the title loses its page suffix.
    a->destroy();
    processar();
    EXPECT_TRUE(app.pilha_paginas().isEmpty());
    EXPECT_EQ(app.visivel(), app.pagina_inicial());
    EXPECT_EQ(app.windowTitle(), QStringLiteral("ARQUEDOC"));
}

TEST(PilhaDePaginas, FecharNoMeioDaPilhaMantemOTopo) {
    Aplicativo app;
    auto* a = new PaginaTeste(QStringLiteral("A"));
    auto* b = new PaginaTeste(QStringLiteral("B"));
    a->destroy();  // not the topmost
    processar();
    // ASSERT rather than EXPECT, because first() on the next line needs a list that is not empty.
    ASSERT_EQ(app.pilha_paginas().size(), 1);
    EXPECT_EQ(app.pilha_paginas().first(), b);
    EXPECT_EQ(app.visivel(), b);
    EXPECT_EQ(app.windowTitle(), QStringLiteral("ARQUEDOC — B"));
    // A page deleted directly leaves the stack too.
    delete b;
    // There is no processar() between the delete and this check, so the stack has to be updated
    // while the page is being destroyed, not by a later event.
    EXPECT_TRUE(app.pilha_paginas().isEmpty());
    EXPECT_EQ(app.visivel(), app.pagina_inicial());
}

// Switching modules rebuilds the home page underneath while the open page stays on top. The cards
// are read after that page closes.
TEST(PilhaDePaginas, TrocarModuloComPaginaAberta) {
    Aplicativo app;
    // The starting count is a baseline, since building the window may already have built cards.
    // One switch must add exactly one to it, and choosing the same module again must add nothing.
    const int construcoes = app.construcoes_cartoes();
    auto* t = new JanelaTarefa(&app, QStringLiteral("ocr"), app.pasta_destino());
    app.trocar_modulo(QStringLiteral("contabil"));
    EXPECT_EQ(app.modulo(), QStringLiteral("contabil"));
    EXPECT_EQ(app.visivel(), t);
    EXPECT_EQ(app.pilha_paginas().size(), 1);
    EXPECT_EQ(app.construcoes_cartoes(), construcoes + 1);
    // The active tab again does not rebuild.
    app.trocar_modulo(QStringLiteral("contabil"));
    EXPECT_EQ(app.construcoes_cartoes(), construcoes + 1);

    t->destroy();
    processar();
    EXPECT_EQ(app.visivel(), app.pagina_inicial());
    // The home page now holds the accounting cards.
    QStringList titulos;
    // Titles are compared instead of card counts: one that belongs to the new module must be
    // present and one from the previous module must be gone.
    for (Cartao* c : app.pagina_inicial()->widget()->findChildren<Cartao*>()) titulos << c->titulo();
    EXPECT_TRUE(titulos.contains(QStringLiteral("XML para planilha")));
    EXPECT_FALSE(titulos.contains(QStringLiteral("Juntar PDFs")));
}

// The window is on the heap so that closing and deleting it are two separate steps, with checks on
// the pages and the temporary folder between them.
TEST(PilhaDePaginas, FecharOProgramaComPaginasAbertas) {
    const QString base = pasta_temporaria_base();
    QString temp;
    {
        auto* app = new Aplicativo;
        auto* a = new PaginaTeste(QStringLiteral("A"));
        auto* b = new PaginaTeste(QStringLiteral("B"));
        QPointer<JanelaPadrao> va(a), vb(b);
        // Created while the window is open, so that close() has a folder to remove. The path is
        // kept outside the block because it is compared with the base folder after the window is
        // gone.
        temp = nova_pasta_temporaria();
        ASSERT_TRUE(QDir(temp).exists());
        app->close();
        EXPECT_TRUE(app->encerrando());
        EXPECT_FALSE(QDir(temp).exists());
        // Pages removed with the window do not re-show earlier pages.
        a->destroy();
        // Both pages still count although one was just destroyed: once encerrando() is true,
        // destroy() no longer takes a page off the stack. Compare the first test, where the same
        // call empties it.
        EXPECT_EQ(app->pilha_paginas().size(), 2);
        delete app;
        // Deleting the window deletes its pages too, including the one on which destroy() was
        // called during the shutdown.
        EXPECT_TRUE(va.isNull());
        EXPECT_TRUE(vb.isNull());
    }
    // The global pointer has to be cleared with the window, because code elsewhere uses it to tell
    // whether a main window exists.
    EXPECT_EQ(APLICACAO, nullptr);
    EXPECT_TRUE(temp.startsWith(base));
}

TEST(PilhaDePaginas, MetodosDeJanelaNumaPagina) {
    Aplicativo app;
    auto* p = new PaginaTeste(QStringLiteral("Leitor"));
    EXPECT_EQ(p->title(), QStringLiteral("Leitor"));
    // With an argument, title() puts the text in the window title as given, adding no second
    // "ARQUEDOC — ", while the call itself still returns "Leitor".
    EXPECT_EQ(p->title(QStringLiteral("ARQUEDOC — outro")), QStringLiteral("Leitor"));
    EXPECT_EQ(app.windowTitle(), QStringLiteral("ARQUEDOC — outro"));
    p->definir_status(QStringLiteral("pronto"));
    EXPECT_EQ(p->status(), QStringLiteral("pronto"));

    // wait_window returns once the in-page panel is gone.
    auto* painel = new QWidget(p->corpo());
    // The panel is the timer's context object, so the callback cannot run on a deleted panel. Both
    // the timer and deleteLater() need an event loop, so wait_window() must keep handling events
    // or it would never return.
    QTimer::singleShot(10, painel, [painel] { painel->deleteLater(); });
    p->wait_window(painel);
    // A null widget must return at once. A fault in either wait would show as a hang, not as a
    // failed check, which is why the test ends in SUCCEED().
    p->wait_window(nullptr);
    SUCCEED();
}

TEST(JanelaPrincipal, ColunasDaGrade) {
    // Each pair is a width and its expected columns. The pairs sit on both sides of the limits:
    // 1800 gives 6 and 1799 gives 5, 1500 gives 5 and 1499 gives 4. From there down to 1024 it
    // stays at 4.
    const std::pair<int, int> casos[] = {{1800, 6}, {1799, 5}, {1920, 6}, {1500, 5}, {1499, 4}, {1366, 4}, {1024, 4}};
    for (auto [largura, colunas] : casos) EXPECT_EQ(Aplicativo::colunas_para_largura(largura), colunas) << largura;
}

TEST(JanelaPrincipal, CartoesEAbas) {
    Aplicativo app;
    // The label is not the number of cards: it says 45 here, while the page below holds 57. A
    // change to the cards and a change to the label are checked separately.
    EXPECT_EQ(Aplicativo::contagem_modulo(QStringLiteral("juridico")), QStringLiteral("45 ferramentas"));
    EXPECT_EQ(Aplicativo::contagem_modulo(QStringLiteral("contabil")), QStringLiteral("24 ferramentas"));

    QStringList secoes;
    for (QLabel* l : app.pagina_inicial()->widget()->findChildren<QLabel*>(QStringLiteral("secao"))) secoes << l->text();
    // The lists are compared in order, so moving a section fails the test just as removing one
    // does.
    EXPECT_EQ(secoes, (QStringList{"PROTOCOLO", "CONVERTER", "PREPARAR A PETIÇÃO", "DOCUMENTOS", "PROCESSO",
                                   "MANIPULAR PÁGINAS", "MARCAR E PROTEGER", "FERRAMENTAS DE PDF"}));
    const auto cartoes = app.pagina_inicial()->widget()->findChildren<Cartao*>();
    // Eight terms for the eight sections, 57 cards in total. Keeping the sum written out shows
    // which section to adjust when a card is added.
    EXPECT_EQ(cartoes.size(), 4 + 6 + 8 + 6 + 13 + 6 + 6 + 8);

    app.trocar_modulo(QStringLiteral("contabil"));
    // Pending events run before the labels are read again, so that widgets of the previous module
    // left for deferred deletion would not be picked up by findChildren.
    processar();
    secoes.clear();
    for (QLabel* l : app.pagina_inicial()->widget()->findChildren<QLabel*>(QStringLiteral("secao"))) secoes << l->text();
    ASSERT_FALSE(secoes.isEmpty());
    EXPECT_EQ(secoes.first(), QStringLiteral("REFORMA TRIBUTÁRIA — OBRIGATÓRIO EM 03/08/2026"));
    EXPECT_EQ(secoes.size(), 5);
    // Five terms for the five sections, 30 cards in total.
    EXPECT_EQ(app.pagina_inicial()->widget()->findChildren<Cartao*>().size(), 4 + 7 + 6 + 3 + 10);
}

TEST(JanelaPrincipal, CartaoDeFerramentaAbreATelaDeTarefa) {
    Aplicativo app;
    // Cards are looked up by object name, "cartao:" followed by the tool key, so this works
    // whatever the title or position of the card.
    auto* c = app.pagina_inicial()->widget()->findChild<Cartao*>(QStringLiteral("cartao:protocolo"));
    ASSERT_NE(c, nullptr);
    c->clicar();
    ASSERT_EQ(app.pilha_paginas().size(), 1);
    // qobject_cast gives null when the page is of another type, so the next check also proves
    // which kind of screen the card opened.
    auto* t = qobject_cast<JanelaTarefa*>(app.pilha_paginas().first());
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->chave(), QStringLiteral("protocolo"));
    EXPECT_EQ(t->pasta_padrao(), app.pasta_destino());
    EXPECT_EQ(app.windowTitle(), QStringLiteral("ARQUEDOC — Preparar para protocolo"));
}

// A tool not built yet says so from its card, instead of a screen that looks ready
// and only fails after the user picked files.
TEST(JanelaPrincipal, CartaoDeFerramentaAindaNaoDisponivelAvisa) {
    // Any tool the catalogue lists that is not built yet; none left, nothing to show.
    QString chave;
    // The loop has no break; the isEmpty() test is what keeps the first unavailable tool and
    // ignores the later ones.
    for (const Ferramenta& f : registro_de_ferramentas().ferramentas())
        if (!f.disponivel() && chave.isEmpty()) chave = f.chave();
    if (chave.isEmpty()) GTEST_SKIP() << "todas as ferramentas estão prontas";
    // Declared before the click so that the message is recorded in vistas as a pair of type and
    // text, which the checks below read.
    Mensagens msgs;
    Aplicativo app;
    auto* c = app.pagina_inicial()->widget()->findChild<Cartao*>(QStringLiteral("cartao:") + chave);
    ASSERT_NE(c, nullptr) << chave.toStdString();
    EXPECT_EQ(c->toolTip(), QStringLiteral("Esta ferramenta ainda não está disponível nesta versão do programa."));
    c->clicar();
    ASSERT_EQ(msgs.vistas.size(), 1u);
    EXPECT_EQ(msgs.vistas[0].first, TipoMensagem::Informacao);
    EXPECT_EQ(msgs.vistas[0].second, QStringLiteral("Esta ferramenta ainda não está disponível nesta versão do programa."));
    EXPECT_TRUE(app.pilha_paginas().isEmpty());
}

// Every card of the home page leads somewhere, and every catalogued tool has a card.
TEST(JanelaPrincipal, TodoCartaoLevaAUmaFerramentaOuTela) {
    // Names accepted after "@" in a card key. A card for a new screen needs its name added here,
    // or the loop below fails.
    const QStringList telas = {"converter", "imagens", "modelos", "busca", "honorarios", "timesheet",
                               "fechamento", "intimacoes", "calendario", "ajuda", "editor", "markdown_para_pdf"};
    const QStringList chaves = chaves_dos_cartoes();
    ASSERT_FALSE(chaves.isEmpty());
    for (const QString& c : chaves) {
        // Keys come in three forms: "@busca" leads to the screen "busca" once mid(1) drops the
        // mark, "!" starts an action, and a plain key must be found in the tool registry.
        if (c.startsWith('@')) EXPECT_TRUE(telas.contains(c.mid(1))) << c.toStdString();
        else if (c.startsWith('!')) EXPECT_EQ(c, QStringLiteral("!abrir_documento"));
        else EXPECT_NE(registro_de_ferramentas().procurar(c), nullptr) << c.toStdString();
    }
    // The opposite direction: a tool added to the registry without a card would pass the loop
    // above and fail here.
    for (const Ferramenta& f : registro_de_ferramentas().ferramentas())
        EXPECT_TRUE(chaves.contains(f.chave())) << f.chave().toStdString();
}

TEST(JanelaPrincipal, TelaNaoRegistradaAvisaSemQuebrar) {
    Mensagens msgs;
    Aplicativo app;
    // An unknown name must give one information message and leave the stack empty, instead of
    // opening a blank page.
    app.abrir_nomeada(QStringLiteral("tela_que_nao_existe"));
    ASSERT_EQ(msgs.vistas.size(), 1u);
    EXPECT_EQ(msgs.vistas[0].first, TipoMensagem::Informacao);
    EXPECT_TRUE(msgs.vistas[0].second.contains(QStringLiteral("não está disponível")));
    EXPECT_TRUE(app.pilha_paginas().isEmpty());
}

TEST(JanelaPrincipal, RodapeRelogioESistema) {
    Aplicativo app;
    const QString r = app.texto_relogio();
    // The clock shows the current time, so the test checks just the day name at the start.
    // Weekdays end in "-feira", Saturday and Sunday do not.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^(segunda|terça|quarta|quinta|sexta)-feira|^(sábado|domingo)"))
                    .match(r)
                    .hasMatch())
        << r.toStdString();
    // The separator includes three spaces on each side of the dot and must match exactly, or the
    // text stays in one piece. Four parts are required; a fifth, the free disk space, is optional.
    const QStringList itens = app.texto_sistema().split(QStringLiteral("   ·   "));
    ASSERT_GE(itens.size(), 4);
    EXPECT_TRUE(itens[1].startsWith(QStringLiteral("Qt 6")));
    // The PDF subsystem registers its probe; the footer says what the OCR tools will find.
    EXPECT_EQ(itens[2], tesseract_disponivel() ? QStringLiteral("OCR disponível") : QStringLiteral("OCR não instalado"));
    EXPECT_TRUE(itens[3] == QStringLiteral("impressão nativa") || itens[3] == QStringLiteral("impressão pelo sistema"));
    if (itens.size() == 5) EXPECT_TRUE(itens[4].endsWith(QStringLiteral(" GB livres")));
}

TEST(JanelaPrincipal, DataPorExtenso) {
    const std::pair<QDateTime, const char*> casos[] = {
        {QDateTime(QDate(2026, 12, 21), QTime(9, 5, 3)), "segunda-feira, 21/12/2026  09:05:03"},
        {QDateTime(QDate(2026, 12, 26), QTime(23, 59, 59)), "sábado, 26/12/2026  23:59:59"},
        {QDateTime(QDate(2026, 12, 27), QTime(0, 0, 0)), "domingo, 27/12/2026  00:00:00"},
    };
    // The expected text is converted with fromUtf8 because "sábado" is not ASCII. The cases also
    // fix the two spaces before the time and the leading zeros: 9:05:03 becomes "09:05:03".
    for (const auto& [m, esperado] : casos) EXPECT_EQ(por_extenso(m), QString::fromUtf8(esperado));
}

TEST(JanelaPrincipal, RodaDoMouseRola) {
    Aplicativo app;
    // The low height makes the cards taller than the view. Without something to scroll, the bar
    // would stay at 0 and the wheel checks would mean nothing.
    app.resize(1366, 500);
    app.show();
    processar();
    QScrollArea* area = app.pagina_inicial();
    QScrollBar* barra = area->verticalScrollBar();
    ASSERT_GT(barra->maximum(), 0);
    barra->setValue(0);
    // Sends a wheel turn to the viewport, where a scroll area receives it. The pixel delta is
    // empty and the angle delta carries the turn, 120 for one notch.
    auto roda = [&](int delta) {
        QWheelEvent e(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        QApplication::sendEvent(area->viewport(), &e);
    };
    roda(-120);  // one notch down: two units
    // The distance of one notch is measured instead of written down, so the later half-notch check
    // does not depend on the size of a step in pixels.
    const int um_entalhe = barra->value();
    EXPECT_GT(um_entalhe, 0);
    roda(120);
    EXPECT_EQ(barra->value(), 0);
    roda(-30);  // less than a unit: kept for later
    EXPECT_EQ(barra->value(), 0);
    // The second -30 joins the one that was kept: -60 makes one unit. A notch of 120 is two units,
    // so the bar should now stand at half the distance measured above.
    roda(-30);
    EXPECT_EQ(barra->value(), um_entalhe / 2);
}

TEST(JanelaPrincipal, PastaPadraoEDownloadsOuAPastaPessoal) {
    teste::Pasta casa;
    // The environment belongs to the whole process, so the old value is saved here and put back at
    // the end for the tests that follow.
    const QByteArray antiga = qgetenv("HOME");
    qputenv("HOME", casa.caminho().toUtf8());
    {
        // Each case builds its own window in its own block: first with no Downloads folder in the
        // home, then with one. The result is read from a window built after the folder was
        // changed.
        Aplicativo app;
        EXPECT_EQ(app.pasta_destino(), casa.caminho());
    }
    QDir(casa.caminho()).mkdir(QStringLiteral("Downloads"));
    {
        Aplicativo app;
        EXPECT_EQ(app.pasta_destino(), QDir(casa.caminho()).filePath(QStringLiteral("Downloads")));
        app.definir_pasta_destino(QStringLiteral("/outra"));
        EXPECT_EQ(app.findChild<QLabel*>(QStringLiteral("pasta_destino"))->text(), QStringLiteral("/outra"));
        // A screen opened now gets the new folder.
        auto* t = new JanelaTarefa(&app, QStringLiteral("ocr"), app.pasta_destino());
        EXPECT_EQ(t->pasta_padrao(), QStringLiteral("/outra"));
    }
    // The checks above are EXPECT, not ASSERT, because an early return would skip this line and
    // leave HOME pointing at the temporary folder.
    qputenv("HOME", antiga);
}

TEST(Tema, FonteSubstitutaETraducoes) {
    instalar_fontes();
    instalar_traducoes();
    const QString familia = familia_substituta();
    ASSERT_FALSE(familia.isEmpty());
    // QFontInfo reports the font actually in use, while QFont would just repeat the family that
    // was asked for.
    EXPECT_EQ(QFontInfo(fonte(9)).family(), familia);
    // Qt's own buttons speak Portuguese.
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Cancelar"));
}

// The patterns of one dialog filter, as the dialog matches names with them.
QStringList padroes_do_filtro(const QString& filtro) {
    // Takes what stands inside the first parentheses: "PDF (*.pdf)" gives "*.pdf". Without
    // parentheses nothing is captured, and the result is an empty list.
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("\\(([^)]*)\\)")).match(filtro);
    return m.captured(1).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// The pattern "*.*" demands a dot in the name, so it is expected to become "*". Other patterns and
// the order of the filters must come through unchanged.
TEST(Tema, FiltroDeTodosOsArquivosMostraNomesSemExtensao) {
    struct Caso {
        const char* filtros;
        const char* esperado;
    };
    const Caso casos[] = {
        {"PDF (*.pdf);;Todos os arquivos (*.*)", "PDF (*.pdf);;Todos os arquivos (*)"},
        {"Todos (*.*)", "Todos (*)"},
        {"Documentos (*.md *.markdown *.txt *.pdf);;PDF (*.pdf);;Markdown (*.md *.markdown *.txt);;Todos os arquivos (*.*)",
         "Documentos (*.md *.markdown *.txt *.pdf);;PDF (*.pdf);;Markdown (*.md *.markdown *.txt);;Todos os arquivos (*)"},
        {"Compactado (*.zip)", "Compactado (*.zip)"},
    };
    for (const Caso& c : casos) EXPECT_EQ(filtros_de_dialogo(QString::fromUtf8(c.filtros)), QString::fromUtf8(c.esperado));

    // What the dialog would list: a file without extension only under "Todos".
    const QStringList filtros = filtros_de_dialogo(QStringLiteral("PDF (*.pdf);;Todos os arquivos (*.*)")).split(";;");
    EXPECT_FALSE(QDir::match(padroes_do_filtro(filtros[0]), QStringLiteral("procuracao")));
    EXPECT_TRUE(QDir::match(padroes_do_filtro(filtros[1]), QStringLiteral("procuracao")));
    // The broad filter also has to keep names that do have an extension, here in capitals.
    EXPECT_TRUE(QDir::match(padroes_do_filtro(filtros[1]), QStringLiteral("contrato.PDF")));
    // The filter as written would have hidden it.
    EXPECT_FALSE(QDir::match(QStringList{QStringLiteral("*.*")}, QStringLiteral("procuracao")));
}

TEST(JanelaPrincipal, ArquivoNaLinhaDeComandoAbreOLeitorNaJanelaPrincipal) {
    teste::Pasta pasta;
    const QString arquivo = pasta.escrever(QStringLiteral("peticao.md"), "# Petição\n");
    QStringList abertos;
    bool havia_janela = false;
    // Stands in for the real viewer. It records whether the main window already existed when it
    // was called, since a page needs that window to be opened in.
    registrar_visualizador([&](const QString& c) {
        abertos << c;
        havia_janela = APLICACAO != nullptr;
        // The reader is a page of the main window.
        new PaginaTeste(QStringLiteral("Visualizador"));
    });
    QString titulo;
    // Queued before executar_aplicativo() because that call blocks in the event loop. The callback
    // runs inside the loop, reads the title while the page is open, then closes the window so that
    // the call can return.
    QTimer::singleShot(0, [&] {
        ASSERT_NE(APLICACAO, nullptr);
        titulo = APLICACAO->windowTitle();
        APLICACAO->close();
    });
    EXPECT_EQ(executar_aplicativo(arquivo), 0);
    EXPECT_EQ(abertos, QStringList{arquivo});
    EXPECT_TRUE(havia_janela);
    EXPECT_EQ(titulo, QStringLiteral("ARQUEDOC — Visualizador"));
    EXPECT_EQ(APLICACAO, nullptr);
}
