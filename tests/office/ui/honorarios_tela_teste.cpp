// The fee contracts and timesheet screens, offscreen.
#include "../escritorio_apoio.h"
#include "apoio/telas.h"
#include "janela.h"
#include "app/ui/aplicativo.h"
#include "app/ui/extensoes.h"
#include "office/honorarios.h"
#include "office/horas.h"
#include "office/ui/componentes_office.h"
#include "office/ui/janela_honorarios.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QTableWidget>

using namespace arquedoc;
using Json = nlohmann::ordered_json;
using teste::processar;

namespace {
class TelaHonorarios : public teste::Escritorio {
protected:
    // Respostas leaves a hook pointing at an object local to the test, so it must be cleared once
    // the test is over.
    void TearDown() override {
        _interceptar_paineis({});
        _interceptar_dialogos({});
        teste::Escritorio::TearDown();
    }
    // Returns the first row whose cell has this text, or -1. The tests call it again after each
    // action, since a refreshed or sorted table may have moved the row.
    static int linha_de(QTableWidget* t, int coluna, const QString& texto) {
        for (int r = 0; r < t->rowCount(); ++r)
            if (t->item(r, coluna)->text() == texto) return r;
        return -1;
    }
};
// Answers panels in order.
struct Respostas {
    // Answers still to be given, first one first; nullopt in the queue means the user cancelled.
    std::vector<std::optional<QStringList>> fila;
    QStringList titulos;
    // The hook captures this, so the object must stay where it is while panels can open. A copy
    // would not receive the answers, as the hook would still point at the original.
    Respostas() {
        _interceptar_paineis([this](const QString& titulo, const QStringList&) -> std::optional<QStringList> {
            titulos << titulo;
            // With no answer left the panel counts as cancelled, so an unexpected question changes
            // nothing and still leaves its title in titulos.
            if (fila.empty()) return std::nullopt;
            auto r = fila.front();
            fila.erase(fila.begin());
            return r;
        });
    }
};
}  // namespace

// Contracts are created, given installments, paid, decided and removed while the table's sorting
// changes, to show that each action follows the selected contract and not its row number.
TEST_F(TelaHonorarios, ContratosCoresEAcoesNoContratoEscolhido) {
    Aplicativo app;
    teste::Mensagens msgs;
    Respostas resp;
    ASSERT_TRUE(abrir_tela("honorarios", casa()));
    auto* j = qobject_cast<JanelaHonorarios*>(app.pilha_paginas().back());
    ASSERT_TRUE(j);
    QTableWidget* t = j->tabela();
    // Each answer holds client, case, matter and value, in the order of the panel's fields.
    resp.fila = {QStringList{" Ana ", "0001", "Cível", "12.000,00"}, QStringList{"Bia", "0002", "", "3000.50"},
                 QStringList{"", "x", "", ""}};
    j->novo();
    j->novo();
    j->novo();  // without a client nothing is created
    ASSERT_EQ(carregar_contratos().size(), 2u);
    EXPECT_EQ(carregar_contratos()[1]["valor"], 3000.5);  // the decimal point is a decimal point
    EXPECT_EQ(t->rowCount(), 2);
    // A contract without installments is not green.
    EXPECT_NE(t->item(0, 0)->background().color(), QColor(0xee, 0xf8, 0xf2));
    // 12000 + 3000.50 = 15000.50. Nothing is late, as neither contract has installments yet.
    EXPECT_EQ(j->status(), "2 contrato(s)   ·   contratado R$ 15.000,50   ·   recebido R$ 0,00   ·   em atraso R$ 0,00");

    t->clearSelection();
    j->lancar();
    EXPECT_EQ(msgs.ultima(), "Selecione um contrato na lista.");

    // Sorted by client descending, row 0 is Bia: the installments go to Bia.
    t->sortItems(0, Qt::DescendingOrder);
    t->selectRow(linha_de(t, 0, "Bia"));
    resp.fila = {QStringList{"2", "abc", "01/01/2026"}};
    j->lancar();
    EXPECT_EQ(msgs.ultima(), "Confira a quantidade, o valor e a data.");
    // The unreadable value stops the whole launch, so no installment is stored.
    EXPECT_TRUE(carregar_contratos()[1]["parcelas"].empty());
    resp.fila = {QStringList{"2", "1.500,25", "10/04/2026"}};
    j->lancar();
    EXPECT_EQ(resp.titulos.back(), "Parcelas — Bia");
    Json c = carregar_contratos();
    // In the descending table Bia is at row 0, while Ana is at index 0 of the register. Ana's
    // empty list shows that the row was not taken for an index.
    EXPECT_TRUE(c[0]["parcelas"].empty());
    ASSERT_EQ(c[1]["parcelas"].size(), 2u);
    // 10/04 is before today (15/04), 10/05 is not: the row is red.
    int bia = linha_de(t, 0, "Bia");
    // Only the installment of 10/04 is late, so the overdue column shows one of the two amounts.
    EXPECT_EQ(t->item(bia, 7)->text(), "1.500,25");
    EXPECT_EQ(t->item(bia, 0)->background().color(), QColor(0xfd, 0xea, 0xea));
    // Amounts are aligned to the right so that their digits line up.
    EXPECT_EQ(t->item(bia, 4)->textAlignment(), int(Qt::AlignRight | Qt::AlignVCenter));

    t->selectRow(bia);
    j->baixar();
    // The confirmation gives the date and amount of the earliest open installment, so the user
    // sees which one is about to be settled.
    EXPECT_EQ(msgs.ultima(), "Dar baixa na parcela de 10/04/2026 no valor de R$ 1.500,25?");
    bia = linha_de(t, 0, "Bia");
    t->selectRow(bia);
    j->baixar();
    bia = linha_de(t, 0, "Bia");
    // Both are paid: 2 x 1500.25 = 3000.50, the full contract. The row turns from red to green.
    EXPECT_EQ(t->item(bia, 8)->text(), "100%");
    EXPECT_EQ(t->item(bia, 0)->background().color(), QColor(0xee, 0xf8, 0xf2));
    t->selectRow(bia);
    j->baixar();
    // Nothing is left to pay, so the user gets a notice instead of a confirmation.
    EXPECT_EQ(msgs.ultima(), "Não há parcela em aberto neste contrato.");

    t->selectRow(linha_de(t, 0, "Ana"));
    resp.fila = {QStringList{" Procedente "}};
    j->resultado();
    // The title shows the case number, and the answer is stored without its spaces.
    EXPECT_EQ(resp.titulos.back(), "Resultado — 0001");
    EXPECT_EQ(carregar_contratos()[0]["resultado"], "Procedente");

    // The order is reversed once more so that row 0 is Ana, and the removal must leave Bia.
    t->sortItems(0, Qt::AscendingOrder);
    t->selectRow(0);
    j->remover();
    EXPECT_EQ(msgs.ultima(), "Remover o contrato de Ana?");
    c = carregar_contratos();
    ASSERT_EQ(c.size(), 1u);
    EXPECT_EQ(c[0]["cliente"], "Bia");
    EXPECT_EQ(t->rowCount(), 1);

    QString sugerido;
    QStringList abertos;
    _interceptar_dialogos([&](const QString&, const QString& s) {
        sugerido = s;
        return QStringList{casa_.caminho("h.xlsx")};
    });
    // Records the path and title passed to the results list instead of opening it.
    registrar_lista_resultados([&](const QStringList& cs, const QString& titulo) { abertos << cs << titulo; });
    j->exportar();
    EXPECT_TRUE(sugerido.endsWith("/Honorarios.xlsx"));
    EXPECT_EQ(abertos, QStringList({casa_.caminho("h.xlsx"), "Honorários"}));
    registrar_telas();  // the real results list back
    j->destroy();
    processar();
}

// The form is filled wrongly in one field at a time, then correctly twice; the last part removes
// an entry from a sorted table.
TEST_F(TelaHonorarios, TimesheetLancarValidarERemoverONovoNoTopo) {
    Aplicativo app;
    teste::Mensagens msgs;
    ASSERT_TRUE(abrir_tela("timesheet", casa()));
    auto* j = qobject_cast<JanelaTimesheet*>(app.pilha_paginas().back());
    ASSERT_TRUE(j);
    // The date starts as the office's today, ready for the usual case.
    EXPECT_EQ(j->campo("Data")->text(), "15/04/2026");
    j->campo("Cliente")->setText("Ana");
    j->campo("Processo")->setText("P1");
    j->campo("Valor/hora")->setText("1.200,00");
    j->campo("Tarefa")->setText("Petição");
    // The other fields are valid here, so the message can only come from the hours: empty, not a
    // number, zero, over 24 or nan.
    for (const char* ruim : {"", "abc", "0", "25", "nan"}) {
        j->campo("Horas")->setText(ruim);
        j->lancar();
        EXPECT_EQ(msgs.ultima(), "Informe as horas, por exemplo 1,5.") << ruim;
    }
    j->campo("Horas")->setText("1,5");
    // Now the hours are right and the task is missing, which has a message of its own.
    j->campo("Tarefa")->clear();
    j->lancar();
    EXPECT_EQ(msgs.ultima(), "Descreva a tarefa.");
    // None of the six refused attempts was saved.
    EXPECT_TRUE(carregar_horas().empty());
    j->campo("Tarefa")->setText("Petição");
    j->lancar();
    // Date, client, case and rate stay; task and hours are emptied.
    EXPECT_EQ(j->campo("Cliente")->text(), "Ana");
    EXPECT_EQ(j->campo("Valor/hora")->text(), "1.200,00");
    EXPECT_TRUE(j->campo("Tarefa")->text().isEmpty());
    EXPECT_TRUE(j->campo("Horas")->text().isEmpty());
    // Only the task and the hours are typed again; the client, case and rate left in the form
    // serve the second entry.
    j->campo("Tarefa")->setText("Reunião");
    j->campo("Horas")->setText("2");
    j->faturavel()->setChecked(false);
    j->lancar();
    QTableWidget* t = j->tabela();
    ASSERT_EQ(t->rowCount(), 2);
    EXPECT_EQ(t->item(0, 3)->text(), "Reunião");  // newest first
    EXPECT_EQ(t->item(0, 5)->text(), "não");
    EXPECT_EQ(t->item(1, 4)->text(), "1.50");
    // 1.5 hours at 1200 make 1800.
    EXPECT_EQ(t->item(1, 6)->text(), "1.800,00");
    // The meeting's 2 hours enter the total of 3.50 but not the billable hours or the money.
    EXPECT_EQ(j->status(), "2 lançamento(s)   ·   3.50h   ·   1.50h faturáveis   ·   R$ 1.800,00");

    // The top row is the newest entry; after sorting by task, the row chosen is removed.
    t->sortItems(3, Qt::AscendingOrder);
    EXPECT_EQ(t->item(0, 3)->text(), "Petição");
    // After the sort, row 0 is the petition, the older entry. Removing by the former position
    // would delete the meeting instead.
    t->selectRow(0);
    j->remover();
    EXPECT_EQ(msgs.ultima(), "Remover este lançamento?");
    const Json h = carregar_horas();
    ASSERT_EQ(h.size(), 1u);
    // The entry left in the register is the one that was not selected.
    EXPECT_EQ(h[0]["tarefa"], "Reunião");
    EXPECT_EQ(t->rowCount(), 1);
    j->destroy();
    processar();
}
