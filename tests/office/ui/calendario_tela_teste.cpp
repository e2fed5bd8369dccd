// The calendar and clients screens, offscreen, on a private home folder.
#include "../escritorio_apoio.h"
#include "apoio/telas.h"
#include "janela.h"
#include "app/ui/abertura.h"
#include "app/ui/aplicativo.h"
#include "app/ui/extensoes.h"
#include "office/calendario.h"
#include "office/ui/componentes_office.h"
#include "office/ui/janela_calendario.h"

#include <QComboBox>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QTableView>
#include <QTableWidget>

using namespace arquedoc;
using Json = nlohmann::ordered_json;
using teste::processar;

namespace {

// Helpers for the calendar's QTableView read cells through the model, by display text or colour
// role, so the tests see what the view is given to show.
class TelaCalendario : public teste::Escritorio {
protected:
    // The interceptors outlive a single test and may hold lambdas that captured its locals by
    // reference. They are cleared here so that no later test calls into variables that are gone.
    void TearDown() override {
        _interceptar_paineis({});
        _interceptar_dialogos({});
        _interceptar_abertura({});
        teste::Escritorio::TearDown();
    }
    static void selecionar(QTableWidget* t, std::initializer_list<int> linhas) {
        t->clearSelection();
        for (int l : linhas)
            t->selectionModel()->select(t->model()->index(l, 0),
                                        QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    static QString texto(QTableView* t, int r, int c) { return t->model()->index(r, c).data().toString(); }
    // papel chooses between the background and the text colour of the same cell.
    static QColor cor(QTableView* t, int r, int c, int papel) {
        return t->model()->index(r, c).data(papel).value<QColor>();
    }
    // Finds the first row whose cell equals valor, or -1. Tests look rows up by content because
    // marking or filtering can move them.
    static int linha_de_vista(QTableView* t, int coluna, const QString& valor) {
        for (int r = 0; r < t->model()->rowCount(); ++r)
            if (texto(t, r, coluna) == valor) return r;
        return -1;
    }
    // Select without Clear adds each row to the selection, so several rows can be chosen together;
    // calling selectRow for each would normally replace the one before.
    static void selecionar(QTableView* t, std::initializer_list<int> linhas) {
        t->clearSelection();
        for (int l : linhas)
            t->selectionModel()->select(t->model()->index(l, 0),
                                        QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    static int linha_de(QTableWidget* t, int coluna, const QString& texto) {
        for (int r = 0; r < t->rowCount(); ++r)
            if (t->item(r, coluna)->text() == texto) return r;
        return -1;
    }
};

}  // namespace

// With the office's today at 15/04/2026, Bia's ISS of 10/04 is past due and Ana's DAS-MEI of 20/04
// is five days away. That gives both warning states without waiting on a real calendar.
TEST_F(TelaCalendario, EstadosCoresFiltroEMarcacao) {
    acrescentar_cliente("Ana", "11", "MEI");
    acrescentar_cliente("Bia", "22", "Simples Nacional");
    Aplicativo app;
    teste::Mensagens msgs;
    ASSERT_TRUE(abrir_tela("calendario", casa()));
    auto* j = qobject_cast<JanelaCalendario*>(app.pilha_paginas().back());
    ASSERT_TRUE(j);
    EXPECT_EQ(j->campo_competencia()->text(), "03/2026");  // the month before the office's today
    QTableView* t = j->tabela();
    // Bia (Simples): ISS 10/04 overdue first; Ana's DAS-MEI 20/04 is due soon.
    ASSERT_EQ(t->model()->rowCount(), int(j->linhas().size()));
    EXPECT_EQ(texto(t, 0, 0), "VENCIDA");
    EXPECT_EQ(texto(t, 0, 4), "ISS — guia municipal");
    EXPECT_EQ(cor(t, 0, 0, Qt::BackgroundRole), QColor(0xfd, 0xea, 0xea));
    EXPECT_EQ(cor(t, 0, 0, Qt::ForegroundRole), QColor(0x8a, 0x1c, 0x1c));
    const int ana = linha_de_vista(t, 3, "Ana");
    // Stops the test here if Ana has no row, since -1 would make the reads below meaningless.
    ASSERT_GE(ana, 0);
    EXPECT_EQ(texto(t, ana, 0), "vence em breve");
    EXPECT_EQ(cor(t, ana, 0, Qt::BackgroundRole), QColor(0xfd, 0xf6, 0xe3));
    // The footer's count is compared with the rows in the model, so the two cannot drift apart.
    EXPECT_TRUE(j->status().startsWith(QStringLiteral("%1 obrigação(ões) na competência   ·   ").arg(t->model()->rowCount())));

    // Without a selection: the warning, nothing asked.
    int perguntas = 0;
    QString titulo_painel;
    // Stands in for the input panel: it counts the questions, keeps the title and answers with a
    // protocol padded with spaces.
    _interceptar_paineis([&](const QString& titulo, const QStringList&) -> std::optional<QStringList> {
        ++perguntas;
        titulo_painel = titulo;
        return QStringList{" REC-1 "};
    });
    t->clearSelection();
    j->marcar_transmitida();
    EXPECT_EQ(msgs.ultima(), "Selecione ao menos uma obrigação na lista.");
    // The check for a selection comes before the panel, so the user is not asked for a protocol
    // that would have nowhere to go.
    EXPECT_EQ(perguntas, 0);

    // The two rows belong to different clients. One answer covers both, and the panel's title
    // gives their number.
    selecionar(t, {0, ana});
    j->marcar_transmitida();
    EXPECT_EQ(titulo_painel, "Marcar 2 obrigação(ões) como transmitida");
    const Json tr = carregar_transmissoes();
    ASSERT_EQ(tr.size(), 2u);
    // A transmission is keyed by CNPJ, obligation and competence joined with bars. Changing any of
    // the three texts would make the stored mark miss its row.
    EXPECT_TRUE(tr.contains("22|ISS — guia municipal|03/2026"));
    EXPECT_TRUE(tr.contains("11|DAS-MEI|03/2026"));
    // The spaces around the typed protocol are trimmed before saving.
    EXPECT_EQ(tr["11|DAS-MEI|03/2026"]["protocolo"], "REC-1");
    // The row is looked up again, because ana was its index before the marking refreshed the
    // table.
    const int feita = linha_de_vista(t, 3, "Ana");
    EXPECT_EQ(texto(t, feita, 0), "transmitida");
    EXPECT_EQ(cor(t, feita, 0, Qt::BackgroundRole), QColor(0xee, 0xf8, 0xf2));
    EXPECT_EQ(texto(t, feita, 6), "REC-1");

    // "Só pendentes" hides the two done, without recomputing; the footer says so.
    const int total = t->model()->rowCount();
    j->filtro()->setCurrentIndex(1);
    // total was taken with every state showing, and exactly the two marked rows must go.
    EXPECT_EQ(t->model()->rowCount(), total - 2);
    EXPECT_TRUE(j->status().endsWith(QStringLiteral("   ·   mostrando %1").arg(total - 2)));
    // Cancel changes nothing; "Voltar para pendente" acts on the visible row chosen.
    _interceptar_paineis([](const QString&, const QStringList&) { return std::optional<QStringList>(); });
    // Row 0 is now a pending row, as the filter hides those already marked. Cancelling must leave
    // the two stored marks alone.
    selecionar(t, {0});
    j->marcar_transmitida();
    EXPECT_EQ(carregar_transmissoes().size(), 2u);
    // All states have to be visible again, or Ana's transmitted row could not be selected.
    j->filtro()->setCurrentIndex(0);
    selecionar(t, {linha_de_vista(t, 3, "Ana")});
    j->voltar_para_pendente();
    // Only Ana's mark is deleted; the one left is Bia's ISS.
    EXPECT_EQ(carregar_transmissoes().size(), 1u);
    EXPECT_FALSE(carregar_transmissoes().contains("11|DAS-MEI|03/2026"));

    // A bad competence: the error, and the rows stay.
    const int antes = t->model()->rowCount();
    // There is no month 13, so the refresh is refused and the previous rows stay on screen.
    j->campo_competencia()->setText("13/2026");
    j->atualizar();
    EXPECT_EQ(msgs.ultima(), "Informe a competência como MM/AAAA.");
    EXPECT_EQ(t->model()->rowCount(), antes);

    // Export: the suggested name, then the results list.
    QString sugerido;
    _interceptar_dialogos([&](const QString&, const QString& s) {
        sugerido = s;
        return QStringList{casa_.caminho("painel.xlsx")};
    });
    QStringList abertos;
    // Replaces the results list with a recorder that keeps the exported path followed by the
    // title.
    registrar_lista_resultados([&](const QStringList& c, const QString& titulo) { abertos << c << titulo; });
    // The month is typed without its zero, yet the suggested name has "03-2026": the competence is
    // normalised, and its slash becomes a hyphen because it cannot be part of a file name.
    j->campo_competencia()->setText("3/2026");
    j->atualizar();
    j->exportar();
    EXPECT_TRUE(sugerido.endsWith("/Obrigacoes 03-2026.xlsx")) << sugerido.toStdString();
    EXPECT_EQ(abertos, QStringList({casa_.caminho("painel.xlsx"), "Painel de obrigações"}));
    registrar_telas();  // the real results list back
    // The screen is taken down while app, a local of this test, still exists.
    j->destroy();
    processar();
}

// Zeta is registered before Alfa, so the register's order is the reverse of the sorted table. Any
// action that used the row number as a register index would change the wrong client.
TEST_F(TelaCalendario, ClientesAlterarSoOEditadoEAgirNoRegistroEscolhido) {
    acrescentar_cliente("Zeta Comércio", "33", "Lucro Real");
    acrescentar_cliente("Alfa Serviços", "44", "MEI");
    Aplicativo app;
    teste::Mensagens msgs;
    int refrescos = 0;
    // The callback stands for the screen that opened this one; the test counts how often it is
    // told to refresh.
    auto* j = new JanelaClientes(nullptr, casa(), [&] { ++refrescos; });
    QTableWidget* t = j->tabela();
    ASSERT_EQ(t->rowCount(), 2);
    EXPECT_EQ(j->status(), "2 cliente(s)   ·   2 ativo(s)");

    // Sorted by name, row 0 is Alfa: the form fills from it.
    t->sortItems(0);
    EXPECT_EQ(t->item(0, 0)->text(), "Alfa Serviços");
    t->selectRow(0);
    EXPECT_EQ(j->campo_nome()->text(), "Alfa Serviços");
    EXPECT_EQ(j->campo_cnpj()->text(), "44");
    EXPECT_EQ(j->campo_regime()->currentText(), "MEI");
    // Only the name is edited: the regime stays MEI, Zeta is untouched.
    j->campo_nome()->setText("Alfa Serviços Ltda");
    j->alterar();
    Json c = carregar_clientes();
    // The register keeps its own order: sorting is a matter of the table alone, and Zeta stays at
    // index 0.
    EXPECT_EQ(c[0]["nome"], "Zeta Comércio");
    EXPECT_EQ(c[0]["regime"], "Lucro Real");
    EXPECT_EQ(c[1]["nome"], "Alfa Serviços Ltda");
    EXPECT_EQ(c[1]["regime"], "MEI");
    // The footer names the client by the new name, not the one it was selected under.
    EXPECT_EQ(j->status(), "Alfa Serviços Ltda atualizado.");

    // The sorted top row is removed, whatever its place in the register.
    t->sortItems(0);
    t->selectRow(0);
    j->remover();
    // The message asks for confirmation, and the removal goes through under the test's message
    // handler.
    EXPECT_TRUE(msgs.ultima().startsWith("Remover Alfa Serviços Ltda do cadastro?"));
    c = carregar_clientes();
    ASSERT_EQ(c.size(), 1u);
    EXPECT_EQ(c[0]["nome"], "Zeta Comércio");
    EXPECT_EQ(t->rowCount(), 1);

    // Zeta is the only client left, so row 0 can be nothing else.
    t->selectRow(0);
    j->ativar_ou_desativar();
    EXPECT_EQ(t->item(0, 3)->text(), "inativo");
    // An inactive client stays in the list, greyed out, and the footer still counts it among the
    // clients.
    EXPECT_EQ(t->item(0, 0)->foreground().color(), QColor(0x98, 0xa2, 0xb3));
    EXPECT_EQ(j->status(), "1 cliente(s)   ·   0 ativo(s)");

    t->clearSelection();
    // Adding needs a name; with the field empty the warning appears and nothing is stored, as the
    // count of two further down confirms.
    j->campo_nome()->clear();
    j->acrescentar();
    EXPECT_EQ(msgs.ultima(), "Informe o nome do cliente.");
    j->campo_nome()->setText("Nova");
    j->campo_cnpj()->setText("55");
    j->acrescentar();
    EXPECT_EQ(carregar_clientes().size(), 2u);
    // The form is emptied after a successful addition, so a second click does not add the same
    // client again.
    EXPECT_TRUE(j->campo_nome()->text().isEmpty());
    t->clearSelection();
    j->alterar();
    EXPECT_EQ(msgs.ultima(), "Selecione um cliente na lista.");
    // The register file holds exactly what the screen shows.
    EXPECT_EQ(t->rowCount(), int(carregar_clientes().size()));

    j->concluir();
    processar();
    // One refresh in total, although the register changed several times: the caller is told when
    // the user finishes.
    EXPECT_EQ(refrescos, 1);
}

// A register cut off in the middle of its JSON must not pass for an empty one, because saving over
// it would destroy the remaining data.
TEST_F(TelaCalendario, CadastroDanificadoNaoApareceVazioNemEGravado) {
    escrever_base("clientes", "[{\"nome\": \"Conceição\", ");
    Aplicativo app;
    teste::Mensagens msgs;
    auto* j = new JanelaClientes(nullptr, casa());
    EXPECT_EQ(j->tabela()->rowCount(), 0);
    EXPECT_FALSE(msgs.vistas.empty());
    // The first message has to be an error, shown as the screen opens.
    EXPECT_EQ(msgs.vistas.front().first, TipoMensagem::Erro);
    EXPECT_EQ(j->status(), "O cadastro de clientes não pôde ser lido; nada foi alterado.");
    j->campo_nome()->setText("Nova");
    j->acrescentar();
    // A valid name was typed and added, yet the file still holds the same damaged text.
    EXPECT_EQ(conteudo(dados("clientes.json")), "[{\"nome\": \"Conceição\", ");
    j->destroy();
    processar();
}
