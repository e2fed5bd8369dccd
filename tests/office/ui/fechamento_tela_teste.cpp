// The monthly closing screen, offscreen.
#include "../escritorio_apoio.h"
#include "apoio/telas.h"
#include "janela.h"
#include "app/ui/aplicativo.h"
#include "app/ui/extensoes.h"
#include "office/calendario.h"
#include "office/fechamento.h"
#include "office/ui/componentes_office.h"
#include "office/ui/janela_fechamento.h"

#include <QComboBox>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QTableWidget>

using namespace arquedoc;
using Json = nlohmann::ordered_json;
using teste::processar;

namespace {
class TelaFechamento : public teste::Escritorio {
protected:
    // The hooks and the reader set by a test capture its locals by reference, so they are replaced
    // before the next test can reach them.
    void TearDown() override {
        _interceptar_paineis({});
        _interceptar_dialogos({});
        registrar_telas();  // the real readers back
        teste::Escritorio::TearDown();
    }
};
}  // namespace

// With no client there is no checklist to show; the screen still opens and its footer tells the
// user where to start.
TEST_F(TelaFechamento, SemClientesAvisaNoRodape) {
    Aplicativo app;
    ASSERT_TRUE(abrir_tela("fechamento", casa()));
    auto* j = qobject_cast<JanelaFechamento*>(app.pilha_paginas().back());
    ASSERT_TRUE(j);
    EXPECT_EQ(j->status(), "Cadastre clientes primeiro, na tela Clientes.");
    EXPECT_EQ(j->tabela()->rowCount(), 0);
    j->destroy();
    processar();
}

// Follows one client's month through marking, closing and reopening, with pending steps left on
// purpose.
TEST_F(TelaFechamento, MarcarFecharNoTrabalhadorEReabrir) {
    acrescentar_cliente("Padaria São João Ltda.", "12.345.678/0001-95", "Simples Nacional");
    const QString sem_cnpj = acrescentar_cliente("Sem Documento", "", "MEI");
    const QString inativo = acrescentar_cliente("Parado", "9", "MEI");
    // Turns the newly added client inactive, which is why the box below offers two clients and not
    // three.
    alternar_ativo(inativo);
    Aplicativo app;
    teste::Mensagens msgs;
    auto* j = new JanelaFechamento(nullptr, casa());
    ASSERT_EQ(j->cliente()->count(), 2);  // active clients only
    EXPECT_EQ(j->campo_competencia()->text(), "03/2026");
    QTableWidget* t = j->tabela();
    // Ten steps per client, so each is worth 10% and the eight marked below give 80%.
    ASSERT_EQ(t->rowCount(), 10);

    t->clearSelection();
    j->marcar(true);
    EXPECT_EQ(msgs.ultima(), "Selecione uma etapa na lista.");
    // Selects rows 0 to 7 and leaves the last two steps open.
    for (int r = 0; r < 8; ++r)
        t->selectionModel()->select(t->model()->index(r, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    j->marcar(true);
    EXPECT_EQ(t->item(0, 0)->text(), "OK");
    EXPECT_EQ(t->item(0, 2)->text(), "15/04/2026 09:30");
    EXPECT_EQ(t->item(0, 1)->background().color(), QColor(0xee, 0xf8, 0xf2));
    EXPECT_TRUE(t->item(9, 0)->text().isEmpty());
    // The history gets one record per step marked, hence 8 from a single click.
    EXPECT_EQ(j->status(), "80% concluído   ·   0 arquivo(s) marcado(s) para a certidão   ·   8 registro(s) no histórico");
    EXPECT_TRUE(j->linha_de_estado().contains("8 de 10 etapas  ·  em andamento"));

    const QString doc = casa_.escrever("balancete.csv", "conta;saldo\n1;10\n");
    _interceptar_dialogos([&](const QString&, const QString&) { return QStringList{doc}; });
    j->escolher_arquivos_conferidos();
    // Until the closing, the screen holds full paths, since the files still have to be found on
    // disk.
    EXPECT_EQ(j->arquivos(), QStringList{doc});

    QStringList lidos;
    registrar_leitor_pdf([&](const QString& c) { lidos << c; });
    j->fechar();
    // Pending steps do not block the closing; they are listed in the confirmation so the user
    // decides knowingly.
    EXPECT_TRUE(msgs.ultima().startsWith("Fechar Padaria São João Ltda. na competência 03/2026?\n\n8 de 10 etapas "
                                         "concluídas.\n\nATENÇÃO: ficam pendentes:\n• Balancete revisado\n• Documentos"))
        << msgs.ultima().toStdString();
    ASSERT_EQ(lidos.size(), 1);
    // The slash of the competence becomes a hyphen, and the final point of "Ltda." is dropped
    // before the extension.
    EXPECT_EQ(lidos[0], dados("Certidao 03-2026 Padaria São João Ltda.pdf"));
    EXPECT_TRUE(QFileInfo::exists(lidos[0]));
    // The list is emptied so that these files do not end up in the next certificate.
    EXPECT_TRUE(j->arquivos().isEmpty());
    EXPECT_TRUE(j->linha_de_estado().contains("FECHADA em 15/04/2026 09:30"));
    auto s = situacao_do_fechamento("12.345.678/0001-95", "03/2026");
    EXPECT_TRUE(s.fechado);
    // The closing records the file's name alone, without its folder.
    EXPECT_EQ(s.arquivos, QStringList{"balancete.csv"});

    _interceptar_paineis([](const QString& titulo, const QStringList&) {
        EXPECT_EQ(titulo, "Motivo da reabertura");
        return std::optional<QStringList>(QStringList{" nota nova "});
    });
    j->reabrir();
    s = situacao_do_fechamento("12.345.678/0001-95", "03/2026");
    EXPECT_FALSE(s.fechado);
    // The typed reason goes into the history trimmed.
    EXPECT_TRUE(s.historico.back().endsWith("REABRIU a competência. Motivo: nota nova"));
    // The month is already open again, so a second reopening is refused.
    j->reabrir();
    EXPECT_EQ(msgs.ultima(), "Esta competência não está fechada.");

    // The client without CNPJ has its own checklist.
    j->cliente()->setCurrentIndex(1);
    // Without a CNPJ the client's id, prefixed with "#", serves as the key. An empty key would mix
    // the checklists of every client lacking the document.
    EXPECT_EQ(j->cliente()->currentData().toString(), "#" + sem_cnpj);
    EXPECT_TRUE(t->item(0, 0)->text().isEmpty());

    j->painel_de_todos();
    // No client counts as closed after the reopening, yet the marks survived it: Padaria still
    // shows 8 of 10.
    EXPECT_TRUE(msgs.ultima().startsWith("Competência 03/2026\n\n0 de 2 cliente(s) com a competência fechada.\n"));
    EXPECT_TRUE(msgs.ultima().contains("• Sem Documento — 0% (0 de 10)"));
    EXPECT_TRUE(msgs.ultima().contains("• Padaria São João Ltda. — 80% (8 de 10)"));
    j->destroy();
    processar();
}
