// The court notices screen, offscreen, on a private home folder with the office clock
// fixed at 15/04/2026.
#include "../../office/escritorio_apoio.h"
#include "../intimacoes_apoio.h"
#include "apoio/telas.h"
#include "app/ui/aplicativo.h"
#include "app/ui/extensoes.h"
#include "comum/planilha.h"
#include "janela.h"
#include "legal/intimacoes.h"
#include "legal/ui/janela_intimacoes.h"
#include "office/ui/componentes_office.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QFrame>
#include <QHeaderView>
#include <QTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

using namespace arquedoc;
using Json = nlohmann::ordered_json;
using teste::processar;

// GoogleTest finds this function through the argument's type, so it stands in the global
// namespace, where QString lives, and outside the anonymous one below. It makes a failed
// comparison show readable text in quotes.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

// The case number expected from the sample notice; the test with two acts also passes it on
// explicitly, so that both share it.
const QString CNJ = QStringLiteral("1001234-56.2024.8.26.0100");
// This sentence follows the counts in the box shown after a reading that worked, even when nothing
// new was added.
const QString INFORME = QStringLiteral(
    "Informe o prazo de cada uma: o programa guarda a data e avisa quando ela chegar, mas não faz a contagem.");
const QString SEM_TEXTO = QStringLiteral("Este arquivo não tem texto — se for digitalizado, aplique o OCR antes.");

// The base fixture supplies the private home and its register. This class adds the removal of the
// hooks and short ways to read the table and to drive a file reading.
class TelaIntimacoes : public teste::Escritorio {
protected:
    // The hooks are set through free functions and hold lambdas that refer to local variables of
    // the test body. They are cleared here so that none outlives its test, even when an ASSERT
    // leaves the body early.
    void TearDown() override {
        _interceptar_paineis({});
        _interceptar_dialogos({});
        teste::Escritorio::TearDown();
    }
    static QString texto(QTableView* t, int r, int c) { return t->model()->index(r, c).data().toString(); }
    // The colour is taken from the first column of the row; "papel" is the Qt data role,
    // background or foreground. A cell without a colour gives an invalid QColor.
    static QColor cor(QTableView* t, int r, int papel) { return t->model()->index(r, 0).data(papel).value<QColor>(); }
    // Runs a whole reading: it answers the file dialog with the given paths, starts the reading,
    // waits for its end and removes the hook. When it returns, the message box and the table can
    // be checked.
    static void ler(JanelaIntimacoes* j, const QStringList& arquivos) {
        _interceptar_dialogos([arquivos](const QString& titulo, const QString&) {
            EXPECT_EQ(titulo, QStringLiteral("Intimações (PDF)"));
            return arquivos;
        });
        j->ler();
        // The reading goes on after ler() returns, so the checks have to wait for lendo() to turn
        // false; the events run afterwards let the page settle.
        teste::esperar([j] { return !j->lendo(); }, 20000);
        processar();
        _interceptar_dialogos({});
    }
    // A notice keeps its index in the stored register while its row changes with the sorting and
    // the filter. The result is -1 when the filter hides it.
    static int linha_do_indice(JanelaIntimacoes* j, int indice) {
        for (int r = 0; r < j->linhas_visiveis(); ++r)
            if (j->indice_da_linha(r) == indice) return r;
        return -1;
    }
};

}  // namespace

// The steps build on each other: index 0 is the notice of a.pdf and index 1 that of b.pdf through
// the whole test, wherever their rows move. Changing the deadline or the status in one step
// changes what the later ones find.
TEST_F(TelaIntimacoes, LerInformarPrazoCumprirEExportar) {
    Aplicativo app;
    teste::Mensagens msgs;
    ASSERT_TRUE(abrir_tela("intimacoes", casa()));
    auto* j = qobject_cast<JanelaIntimacoes*>(app.pilha_paginas().back());
    ASSERT_TRUE(j);
    // The page shows at once; the register arrives from a worker.
    EXPECT_EQ(j->status(), QStringLiteral("Abrindo o controle de intimações..."));
    // Until the worker has delivered the register, the status line still shows the opening message
    // and the counts are not there.
    teste::esperar([j] { return !j->abrindo(); });
    EXPECT_EQ(j->titulo(), QStringLiteral("Intimações"));
    EXPECT_EQ(j->status(), "0 intimação(ões)   ·   0 com prazo vencido   ·   0 vencendo   ·   0 sem prazo informado");
    auto* aviso = j->findChild<QLabel*>(QStringLiteral("aviso_prazo"));
    ASSERT_TRUE(aviso);
    EXPECT_EQ(aviso->text(), QStringLiteral("O programa não conta prazo processual: ele guarda a data que você informar "
                                            "e avisa quando ela se aproxima."));
    // With an empty register the export stops at a message, before it asks for a file name.
    j->exportar();
    EXPECT_EQ(msgs.ultima(), QStringLiteral("Nenhuma intimação no controle."));

    const QString a = teste::pdf_de_intimacao(casa_.caminho("a.pdf"), teste::intimacao_tjsp());
    const QString b = teste::pdf_de_intimacao(
        casa_.caminho("b.pdf"),
        teste::intimacao_tjsp(CNJ, QStringLiteral("Designo audiência de conciliação para 20/05/2024. Intimem-se.")));
    // This page holds nothing but a folio mark, which the reader treats as having no text.
    const QString scan = teste::pdf_de_intimacao(casa_.caminho("scan.pdf"), {QStringLiteral("fl. 2")});

    // Two acts of one case on one day are two; a scan without text is listed.
    ler(j, {a, b, scan});
    // The box puts the count first, then the note on deadlines, then one line for each file that
    // failed. The failed file does not stop the other two.
    EXPECT_EQ(msgs.ultima(), QStringLiteral("2 intimação(ões) acrescentada(s)\n\n") + INFORME +
                                 QStringLiteral("\n\nNão consegui ler:\n• scan.pdf: ") + SEM_TEXTO);
    QTableView* t = j->tabela();
    ASSERT_EQ(t->model()->rowCount(), 2);
    // The columns checked here are 0 alert, 1 deadline, 2 days left, 3 case number, 4 court, 5 a
    // date from the notice and 6 the action to take.
    EXPECT_EQ(texto(t, 0, 0), QStringLiteral("sem prazo informado"));
    EXPECT_EQ(texto(t, 0, 3), CNJ);
    EXPECT_EQ(texto(t, 0, 4), QStringLiteral("2ª Vara Cível"));
    EXPECT_EQ(texto(t, 0, 5), QStringLiteral("11/03/2024"));
    EXPECT_EQ(j->status(), "2 intimação(ões)   ·   0 com prazo vencido   ·   0 vencendo   ·   2 sem prazo informado");

    // The same PDF again adds nothing; only unreadable files: the error box.
    ler(j, {a});
    EXPECT_EQ(msgs.ultima(),
              QStringLiteral("0 intimação(ões) acrescentada(s)\n1 já estavam no controle\n\n") + INFORME);
    ler(j, {scan});
    // The kind of box changes when nothing could be read: an error with just the file and its
    // reason, without the count or the note.
    EXPECT_EQ(msgs.vistas.back().first, TipoMensagem::Erro);
    EXPECT_EQ(msgs.ultima(), QStringLiteral("scan.pdf: ") + SEM_TEXTO);
    // Still two after the repeated PDF and the failed scan: neither left a record behind.
    EXPECT_EQ(carregar_intimacoes().size(), 2u);

    // Informing a deadline: the panel of the selected notice.
    t->clearSelection();
    // With nothing selected there is no notice to ask about, so a message appears instead of the
    // panel.
    j->informar_prazo();
    EXPECT_EQ(msgs.ultima(), QStringLiteral("Selecione uma intimação na lista."));
    QString titulo;
    QStringList iniciais;
    // The hook below holds this variable by reference, so later steps change the user's answer by
    // assigning to it. An empty optional stands for Cancel. The blanks around both values have to
    // be trimmed before storing.
    std::optional<QStringList> resposta = QStringList{" 16/04/2026 ", " Contestar "};
    // Takes the place of the deadline panel: it records the title and the initial field values and
    // answers at once, so informar_prazo() does not wait for a user.
    _interceptar_paineis([&](const QString& ti, const QStringList& v) {
        titulo = ti;
        iniciais = v;
        return resposta;
    });
    // The row is looked up by index because the sorting decides where the second notice stands.
    const int segunda = linha_do_indice(j, 1);
    t->selectRow(segunda);
    j->informar_prazo();
    EXPECT_EQ(titulo, CNJ);
    // Both fields start empty because this notice has no deadline or action yet.
    EXPECT_EQ(iniciais, QStringList({"", ""}));
    // Reading the register again, and not the screen, proves that the answer was written to the
    // store.
    EXPECT_EQ(carregar_intimacoes()[1]["prazo"], "16/04/2026");
    EXPECT_EQ(carregar_intimacoes()[1]["providencia"], "Contestar");
    // It moves to the top, still selected, due tomorrow: yellow.
    ASSERT_EQ(j->indice_da_linha(0), 1);
    EXPECT_EQ(texto(t, 0, 0), QStringLiteral("vence em breve"));
    EXPECT_EQ(texto(t, 0, 1), QStringLiteral("16/04/2026"));
    // The clock stands at 15/04/2026, so 16/04/2026 is one day away.
    EXPECT_EQ(texto(t, 0, 2), QStringLiteral("1"));
    EXPECT_EQ(texto(t, 0, 6), QStringLiteral("Contestar"));
    EXPECT_EQ(cor(t, 0, Qt::BackgroundRole), QColor(0xfd, 0xf6, 0xe3));
    // The selection has to follow the notice to its new row. If it stayed with the row number, the
    // next command would act on another notice.
    EXPECT_EQ(t->selectionModel()->selectedRows().front().row(), 0);
    // The counts move together: one notice went from "sem prazo informado" to "vencendo" and the
    // total stays at two.
    EXPECT_EQ(j->status(), "2 intimação(ões)   ·   0 com prazo vencido   ·   1 vencendo   ·   1 sem prazo informado");

    // Overdue is red and first; fulfilled is green with no alert; reopened, red again.
    t->selectRow(linha_do_indice(j, 0));
    // Five days before the fixed clock, which gives the -5 below and puts this notice above the
    // one due tomorrow.
    resposta = QStringList{"10/04/2026", ""};
    j->informar_prazo();
    ASSERT_EQ(j->indice_da_linha(0), 0);
    EXPECT_EQ(texto(t, 0, 0), QStringLiteral("PRAZO VENCIDO"));
    EXPECT_EQ(texto(t, 0, 2), QStringLiteral("-5"));
    EXPECT_EQ(cor(t, 0, Qt::BackgroundRole), QColor(0xfd, 0xea, 0xea));
    EXPECT_EQ(cor(t, 0, Qt::ForegroundRole), QColor(0x8a, 0x1c, 0x1c));
    t->selectRow(0);
    j->marcar_cumprida();
    // Fulfilling changes the alert and so may change the order; the row is looked up again before
    // it is read.
    const int cumprida = linha_do_indice(j, 0);
    EXPECT_EQ(texto(t, cumprida, 0), QStringLiteral("cumprida"));
    EXPECT_EQ(cor(t, cumprida, Qt::BackgroundRole), QColor(0xee, 0xf8, 0xf2));
    EXPECT_EQ(cor(t, cumprida, Qt::ForegroundRole), QColor(0x0f, 0x6b, 0x3f));
    t->selectRow(cumprida);
    j->reabrir();
    // The deadline was kept while the notice was fulfilled, so reopening brings back the same
    // alert and the first row without asking for the date again.
    EXPECT_EQ(texto(t, 0, 0), QStringLiteral("PRAZO VENCIDO"));
    // Without a selection nothing changes.
    t->clearSelection();
    j->marcar_cumprida();
    // Index 0 was the last notice worked on; it has to stay open, which shows that the command
    // does not fall back on an earlier selection.
    EXPECT_EQ(carregar_intimacoes()[0]["situacao"], "aberta");

    // A date not of the form is kept as typed, said, and shown as such.
    t->selectRow(linha_do_indice(j, 1));
    // The shape DD/MM/AAAA is right, but February has no day 31, so checking the digits alone
    // would not be enough. The action is given again because the answer carries both fields.
    resposta = QStringList{"31/02/2026", "Contestar"};
    j->informar_prazo();
    EXPECT_EQ(msgs.vistas.back().first, TipoMensagem::Aviso);
    EXPECT_TRUE(msgs.ultima().startsWith(QStringLiteral("\"31/02/2026\" não é uma data"))) << msgs.ultima().toStdString();
    EXPECT_EQ(texto(t, linha_do_indice(j, 1), 0), QStringLiteral("data inválida"));
    // Cancel changes nothing.
    resposta = std::nullopt;
    // The panel is answered with Cancel here, so the date stored in the step before has to
    // survive.
    t->selectRow(linha_do_indice(j, 1));
    j->informar_prazo();
    EXPECT_EQ(carregar_intimacoes()[1]["prazo"], "31/02/2026");

    // The view changed in place is the view a fresh reading gives.
    {
        // After each command the screen updates its own list, while intimacoes_com_alerta() builds
        // one from the stored register. Comparing the indexes in order shows a difference in
        // sorting as well as in content.
        std::vector<int> tela, lido;
        for (const auto& l : j->linhas()) tela.push_back(l.indice);
        for (const auto& l : intimacoes_com_alerta()) lido.push_back(l.indice);
        EXPECT_EQ(tela, lido);
        EXPECT_EQ(j->linhas()[0].alerta, intimacoes_com_alerta()[0].alerta);
    }

    // The filter: by case number without its punctuation, and "Só com alerta".
    j->campo_filtro()->setText(QStringLiteral("10012345620248260100"));
    EXPECT_EQ(j->linhas_visiveis(), 2);
    j->campo_filtro()->setText(QStringLiteral("audiência de"));  // the act is not searched, the action is
    EXPECT_EQ(j->linhas_visiveis(), 0);
    // While a filter is in use, the status line ends with the number of rows shown.
    EXPECT_TRUE(j->status().endsWith(QStringLiteral("   ·   mostrando 0")));
    // The text filter has to go first: it hides every row, and linha_do_indice() would give -1 for
    // the notice to select.
    j->campo_filtro()->clear();
    t->selectRow(linha_do_indice(j, 0));
    j->marcar_cumprida();
    // Entry 2 is "Só com alerta". The notice just fulfilled has no alert and disappears; the one
    // with the invalid date stays, so a bad date counts as an alert.
    j->filtro_situacao()->setCurrentIndex(2);
    EXPECT_EQ(j->linhas_visiveis(), 1);
    EXPECT_EQ(j->indice_da_linha(0), 1);

    // Export: the whole register whatever the filter, then the results list on top.
    QString sugerido, titulo_dialogo;
    // Answers the save dialog with a path in the private home and keeps the title and suggested
    // name for the checks below.
    _interceptar_dialogos([&](const QString& ti, const QString& s) {
        titulo_dialogo = ti;
        sugerido = s;
        return QStringList{casa_.caminho("controle.xlsx")};
    });
    QStringList abertos;
    // Records what would be opened instead of showing a results window; the paths and the title go
    // into one list, in that order.
    registrar_lista_resultados([&](const QStringList& c, const QString& ti) { abertos << c << ti; });
    j->exportar();
    EXPECT_EQ(titulo_dialogo, QStringLiteral("Salvar o controle como"));
    EXPECT_EQ(sugerido, casa() + QStringLiteral("/Controle de intimacoes.xlsx"));
    EXPECT_EQ(abertos, QStringList({casa_.caminho("controle.xlsx"), QStringLiteral("Controle de intimações")}));
    // Three lines are the header and both notices, although the filter on the screen shows one.
    EXPECT_EQ(ler_xlsx(casa_.caminho("controle.xlsx")).abas[0].linhas.size(), 3u);
    // The recorder refers to a local list of this test, so it is replaced by one that does nothing
    // before that list goes away.
    registrar_lista_resultados([](const QStringList&, const QString&) {});

    // After the page is closed and the pending events have run, it has to be gone from the page
    // stack as well.
    j->destroy();
    processar();
    EXPECT_TRUE(app.pilha_paginas().isEmpty());
}

// A damaged register is said on the page, with the way back, not shown as an empty list;
// nothing can be read into it until it is mended.
TEST_F(TelaIntimacoes, RegistroDanificadoDitoNaTela) {
    // The lambda is called on the spot to build a single notice inside the argument. This is the
    // record that the restored version has to bring back.
    registrar_intimacoes({[] {
        IntimacaoLida n;
        n.arquivo = "a.pdf";
        n.processo = CNJ;
        n.hash = "h1";
        return n;
    }()});
    registrar_intimacoes({});  // a second write: the first version is now the previous one
    // The text stops in the middle of a string, so it cannot be parsed as JSON, like a file whose
    // writing was cut short.
    escrever_base("intimacoes", "[{\"processo\": \"1001234-56.2024.8.26.0100\", \"prazo\": \"16/0");
    Aplicativo app;
    teste::Mensagens msgs;
    // The page still opens with a damaged register; the failure shows up once the loading has
    // ended.
    ASSERT_TRUE(abrir_tela("intimacoes", casa()));
    auto* j = qobject_cast<JanelaIntimacoes*>(app.pilha_paginas().back());
    ASSERT_TRUE(j);
    teste::esperar([j] { return !j->abrindo(); });
    EXPECT_TRUE(j->registro_danificado());
    auto* texto_erro = j->findChild<QLabel*>(QStringLiteral("registro_danificado"));
    ASSERT_TRUE(texto_erro);
    // The main window is not shown in this test, so isVisible() would be false in any case.
    // isVisibleTo() tells whether the widget would appear with its page.
    EXPECT_TRUE(texto_erro->isVisibleTo(j));
    EXPECT_TRUE(texto_erro->text().startsWith(QStringLiteral("O controle de intimações não pôde ser aberto")));
    EXPECT_TRUE(texto_erro->text().contains(QStringLiteral("danificado"))) << texto_erro->text().toStdString();
    EXPECT_FALSE(j->tabela()->isVisibleTo(j));
    EXPECT_EQ(j->status(), QStringLiteral("O controle de intimações não pôde ser lido; nada foi alterado."));
    // Adding notices to, or exporting, a register that could not be parsed has no sound starting
    // point, so both buttons have to be disabled.
    for (QPushButton* b : j->findChildren<QPushButton*>())
        if (b->text() == QStringLiteral("Ler intimações...") || b->text() == QStringLiteral("Exportar planilha"))
            EXPECT_FALSE(b->isEnabled()) << b->text().toStdString();
    // The damage is told on the page itself, without a message box.
    EXPECT_TRUE(msgs.vistas.empty());

    // Restoring the previous version brings the list back.
    j->restaurar_anterior();
    // Restoring clears the damaged state, shows the table again and loads the one notice of the
    // first write, all before the call returns.
    EXPECT_FALSE(j->registro_danificado());
    EXPECT_TRUE(j->tabela()->isVisibleTo(j));
    EXPECT_EQ(j->linhas_visiveis(), 1);
    EXPECT_TRUE(msgs.ultima().startsWith(QStringLiteral("A versão anterior foi restaurada.")));
    j->destroy();
    processar();
}

// At 1366×768 and at 1.5× on it (911×512 logical pixels): the actions, the warning
// line and the table are whole on the page.
TEST_F(TelaIntimacoes, CabeNasTelasDoEscritorio) {
    // Forty notices with a long court name give the table more rows than it can show and press on
    // the column widths.
    std::vector<IntimacaoLida> v;
    for (int i = 0; i < 40; ++i) {
        IntimacaoLida n;
        n.arquivo = QStringLiteral("n%1.pdf").arg(i);
        n.processo = QStringLiteral("%1-56.2024.8.26.0100").arg(1000000 + i);
        n.orgao = QStringLiteral("3ª Vara da Fazenda Pública do Foro Central da Comarca de São Paulo");
        n.hash = QStringLiteral("h%1").arg(i);
        v.push_back(n);
    }
    registrar_intimacoes(v);
    // Each size gets a new main window over the same stored register, so no layout is carried over
    // from the size before.
    for (const QSize tamanho : {QSize(1366, 728), QSize(911, 512)}) {
        Aplicativo app;
        // Qt does not shrink a window below its minimum size; without this line the smaller size
        // might not be reached and the test would measure a larger window.
        app.setMinimumSize(0, 0);
        app.resize(tamanho);
        // The window is shown because the layouts have to hand out real sizes before anything is
        // measured.
        app.show();
        ASSERT_TRUE(abrir_tela("intimacoes", casa()));
        auto* j = qobject_cast<JanelaIntimacoes*>(app.pilha_paginas().back());
        ASSERT_TRUE(j);
        teste::esperar([j] { return !j->abrindo(); });
        processar();
        const std::string onde = std::to_string(tamanho.width());
        // The page in its own coordinates. Every widget is mapped to the page before the
        // comparison, since its own position is relative to its direct parent.
        const QRect pagina(QPoint(0, 0), j->size());
        for (QPushButton* b : j->findChildren<QPushButton*>()) {
            if (!b->isVisibleTo(j) || b->text().isEmpty()) continue;
            // The width has to hold the text in the button's own font plus 8 pixels for the edges,
            // or the caption would be cut.
            EXPECT_GE(b->width(), b->fontMetrics().horizontalAdvance(b->text()) + 8) << onde << b->text().toStdString();
            EXPECT_TRUE(pagina.contains(QRect(b->mapTo(j, QPoint(0, 0)), b->size()))) << onde << b->text().toStdString();
        }
        for (QLabel* l : j->findChildren<QLabel*>()) {
            if (!l->isVisibleTo(j) || l->text().isEmpty()) continue;
            // A wrapped label needs the height that its text takes at its present width; a label
            // of one line needs the height of the font.
            if (l->wordWrap()) EXPECT_GE(l->height(), l->heightForWidth(l->width())) << onde << l->text().toStdString();
            else EXPECT_GE(l->height(), l->fontMetrics().height()) << onde << l->text().toStdString();
            // The right edge of the label, mapped to the page, may not pass the width of the page.
            EXPECT_LE(l->mapTo(j, QPoint(l->width(), 0)).x(), j->width()) << onde << l->text().toStdString();
        }
        QTableView* t = j->tabela();
        const QRect r(t->mapTo(j, QPoint(0, 0)), t->size());
        EXPECT_TRUE(pagina.contains(r)) << onde;
        // At 1.5× the main window's own bars leave the page some 300 pixels: three rows.
        const int linhas = tamanho.width() > 1000 ? 8 : 3;
        // The space is measured in the viewport, which leaves out the header: at least eight rows
        // in the larger window and three in the smaller.
        EXPECT_GE(t->viewport()->height(), linhas * t->verticalHeader()->defaultSectionSize()) << onde;
        // The Alert and case number columns are wide enough for their texts.
        EXPECT_GE(t->columnWidth(0), t->fontMetrics().horizontalAdvance(QStringLiteral("sem prazo informado"))) << onde;
        // A case number in this form has a fixed number of digits, so one sample stands well for
        // the width of the column.
        EXPECT_GE(t->columnWidth(3), t->fontMetrics().horizontalAdvance(CNJ)) << onde;
        j->destroy();
        processar();
    }
}

// The deadline panel as the user sees it: the case in bold, the publication date, the
// two fields, the note in the warning colour and "Gravar"; Enter in the date stores.
TEST_F(TelaIntimacoes, PainelDoPrazo) {
    // The notice has no case number and no publication date, so the panel has to fall back on the
    // file name as its title and on a dash for the date.
    IntimacaoLida n;
    n.arquivo = QStringLiteral("sem_numero.pdf");
    n.hash = QStringLiteral("h1");
    registrar_intimacoes({n});
    // The second round finds the deadline stored by the first. The window width goes into the
    // action text, "Emendar a inicial 1366" and then "Emendar a inicial 911", so an old value
    // cannot pass for a new one.
    for (const QSize tamanho : {QSize(1366, 728), QSize(911, 512)}) {
        Aplicativo app;
        app.setMinimumSize(0, 0);
        app.resize(tamanho);
        app.show();
        teste::Mensagens msgs;
        ASSERT_TRUE(abrir_tela("intimacoes", casa()));
        auto* j = qobject_cast<JanelaIntimacoes*>(app.pilha_paginas().back());
        ASSERT_TRUE(j);
        teste::esperar([j] { return !j->abrindo(); });
        processar();
        // informar_prazo() works on the selected notice, so the row is chosen before the panel is
        // asked for.
        j->tabela()->selectRow(0);
        QStringList textos;
        QString cor_nota;
        bool gravar = false;
        const std::string onde = std::to_string(tamanho.width());
        // informar_prazo() does not return until the panel is answered, so the checks are queued
        // beforehand and run from the event loop while it is open. The lambda fills the variables
        // above, which are compared after the call returns.
        QTimer::singleShot(0, j, [&] {
            auto* painel = j->findChild<QFrame*>(QStringLiteral("painel_entrada"));
            ASSERT_TRUE(painel);
            processar();
            const QRect pagina(QPoint(0, 0), j->size());
            for (QLabel* l : painel->findChildren<QLabel*>()) {
                // The texts are gathered in the order in which the panel holds its labels, and the
                // comparison below depends on that order.
                textos << l->text();
                EXPECT_TRUE(pagina.contains(QRect(l->mapTo(j, QPoint(0, 0)), l->size()))) << onde << l->text().toStdString();
                if (l->wordWrap()) EXPECT_GE(l->height(), l->heightForWidth(l->width())) << onde;
            }
            if (auto* nota = painel->findChild<QLabel*>(QStringLiteral("nota_painel"))) cor_nota = nota->styleSheet();
            for (QPushButton* b : painel->findChildren<QPushButton*>()) {
                gravar = gravar || b->text() == QStringLiteral("Gravar");
                EXPECT_TRUE(pagina.contains(QRect(b->mapTo(j, QPoint(0, 0)), b->size()))) << onde << b->text().toStdString();
            }
            const auto campos = painel->findChildren<QLineEdit*>();
            ASSERT_EQ(campos.size(), 2);
            for (QLineEdit* e : campos) EXPECT_TRUE(pagina.contains(QRect(e->mapTo(j, QPoint(0, 0)), e->size()))) << onde;
            // Both fields are filled before Enter is sent, because Enter in the date field stores
            // the answer and ends the panel. Field 0 is the date and field 1 the action.
            campos[1]->setText(QStringLiteral("Emendar a inicial ") + QString::fromStdString(onde));
            campos[0]->setText(QStringLiteral("20/04/2026"));
            // Sends the signal that the Enter key would cause, so the storing is proved without
            // pressing "Gravar".
            Q_EMIT campos[0]->returnPressed();
        });
        // The real panel is used here, with no hook in its place; the call returns once the queued
        // lambda has answered it.
        j->informar_prazo();
        EXPECT_EQ(textos, QStringList({"sem_numero.pdf", "Publicação: —", "Data final do prazo (DD/MM/AAAA)",
                                       "Providência", "A contagem é sua. O programa só avisa da data."}));
        EXPECT_TRUE(cor_nota.contains(QStringLiteral("#a06000"))) << cor_nota.toStdString();
        EXPECT_TRUE(gravar);
        // The values are read from the store, which shows that the answer given through the Enter
        // key was saved and not merely accepted.
        EXPECT_EQ(carregar_intimacoes()[0]["prazo"], "20/04/2026");
        EXPECT_EQ(carregar_intimacoes()[0]["providencia"], "Emendar a inicial " + onde);
        j->destroy();
        processar();
    }
}

// A gazette page with several cases: registered once, and the box is a warning that
// names the others.
TEST_F(TelaIntimacoes, DiarioComVariosProcessosAvisaNaCaixa) {
    // The sample notice gets one more line with a different case number, which makes two numbers
    // in the same document.
    QStringList linhas = teste::intimacao_tjsp();
    linhas << QStringLiteral("Processo 0002222-33.2024.8.26.0100 - Intime-se o executado.");
    const QString pdf = teste::pdf_de_intimacao(casa_.caminho("diario.pdf"), linhas);
    Aplicativo app;
    teste::Mensagens msgs;
    ASSERT_TRUE(abrir_tela("intimacoes", casa()));
    auto* j = qobject_cast<JanelaIntimacoes*>(app.pilha_paginas().back());
    ASSERT_TRUE(j);
    teste::esperar([j] { return !j->abrindo(); });
    ler(j, {pdf});
    ASSERT_FALSE(msgs.vistas.empty());
    // The notice was added, yet the box is of the warning kind, because the other case in the
    // document still needs the user's attention.
    EXPECT_EQ(msgs.vistas.back().first, TipoMensagem::Aviso);
    // The warning about the file comes after the usual count and note, and its number, 2, includes
    // the case that was registered.
    EXPECT_TRUE(msgs.ultima().startsWith(QStringLiteral("1 intimação(ões) acrescentada(s)\n\n") + INFORME +
                                         QStringLiteral("\n\ndiario.pdf: o documento traz 2 números de processo")))
        << msgs.ultima().toStdString();
    EXPECT_TRUE(msgs.ultima().contains(QStringLiteral("0002222-33.2024.8.26.0100")));
    // The document is not split by case: one file gives one row, and the second number appears in
    // the message alone.
    EXPECT_EQ(j->linhas_visiveis(), 1);
    j->destroy();
    processar();
}
