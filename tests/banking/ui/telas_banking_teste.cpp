// The banking tools on the task screen: the options as the user first sees them.
#include "app/tarefa.h"
#include "app/ui/janela_tarefa.h"
#include "ferramentas.h"

#include <QComboBox>
#include <QLineEdit>
#include <gtest/gtest.h>

using namespace arquedoc;

// Each block opens its own window and destroys it at the closing brace, so no tool's options can
// leak into the next check.
TEST(TelasBanco, OpcoesComSeusValoresIniciais) {
    {
        JanelaTarefa tela(nullptr, QStringLiteral("extrato_ofx"));
        auto* banco = qobject_cast<QLineEdit*>(tela.opcao(QStringLiteral("banco")));
        auto* conta = qobject_cast<QLineEdit*>(tela.opcao(QStringLiteral("conta")));
        // The cast gives null when the option is missing or shown by another kind of widget;
        // stopping here avoids dereferencing it below.
        ASSERT_TRUE(banco && conta);
        EXPECT_EQ(banco->text(), QStringLiteral("000"));
        EXPECT_EQ(conta->text(), QStringLiteral("00000-0"));
    }
    {
        JanelaTarefa tela(nullptr, QStringLiteral("exportar_contabil"));
        auto* formato = qobject_cast<QComboBox*>(tela.opcao(QStringLiteral("formato")));
        ASSERT_TRUE(formato);
        // Stops on a wrong count, since the item at index 3 is read next.
        ASSERT_EQ(formato->count(), 4);
        EXPECT_EQ(formato->currentText(), QStringLiteral("CSV genérico (data; histórico; valor)"));
        EXPECT_EQ(formato->itemText(3), QStringLiteral("OFX bancário"));
    }
    {
        JanelaTarefa tela(nullptr, QStringLiteral("conciliar"));
        auto* tolerancia = qobject_cast<QComboBox*>(tela.opcao(QStringLiteral("tolerancia")));
        ASSERT_TRUE(tolerancia);
        EXPECT_EQ(tolerancia->currentText(), QStringLiteral("3 dias"));
    }
    {
        JanelaTarefa tela(nullptr, QStringLiteral("painel_falta"));
        auto* esperado = qobject_cast<QLineEdit*>(tela.opcao(QStringLiteral("esperado")));
        ASSERT_TRUE(esperado);
        EXPECT_EQ(esperado->text(), QStringLiteral("xml, extrato, guia"));
        // Takes the request as the untouched screen builds it and fills in only the origin and the
        // destination. What is left to refuse is the empty competence, with the same message the
        // panel gives without a window.
        Pedido p = tela.pedido();
        p.arquivos = {QStringLiteral("/")};
        p.destino = QStringLiteral("x.pdf");
        const Chamada c = montar_chamada(registro_de_ferramentas(), p);
        EXPECT_EQ(c.estado, Chamada::Estado::Invalida);
        EXPECT_EQ(c.mensagem, QStringLiteral("Informe a competência, por exemplo 03-2026."));
    }
}
