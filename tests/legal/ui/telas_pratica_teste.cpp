// The practice tools' options on the task screen.
#include "app/tarefa.h"
#include "app/ui/janela_tarefa.h"
#include "apoio/apoio.h"
#include "apoio/telas.h"
#include "ferramentas.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace arquedoc;

namespace arquedoc {
// Checks that the attachments of the `conferencia` screen come from a list of chosen paths and not
// from the text in their field. `_usar_anexos_conferencia` hands paths to the screen directly, so
// no file dialog is needed; `pedido()` then reads them back and `montar_chamada` must accept the
// request. A second test checks the caution's colour on three screens.
void _usar_anexos_conferencia(JanelaTarefa& tela, const QStringList& arquivos);
}

TEST(TelaConferencia, AnexosEscolhidosValemOTextoDigitadoNao) {
    teste::Pasta pasta;
    const QString peca = pasta.escrever(QStringLiteral("peca.pdf"), "%PDF-1.4");
    const QString a = pasta.escrever(QStringLiteral("procuracao.pdf"), "x");
    // The name holds a semicolon and a blank, so a list joined and split again on "; " would cut
    // this path in two and fail the comparisons below.
    const QString b = pasta.escrever(QStringLiteral("doc; 2.pdf"), "x");
    JanelaTarefa tela(nullptr, QStringLiteral("conferencia"));
    auto* campo = tela.findChild<QLineEdit*>(QStringLiteral("anexos"));
    auto* botao = tela.findChild<QPushButton*>(QStringLiteral("escolher_anexos"));
    auto* perfil = tela.findChild<QComboBox*>(QStringLiteral("perfil"));
    ASSERT_TRUE(campo && botao && perfil);
    EXPECT_EQ(botao->text(), QStringLiteral("Escolher..."));
    EXPECT_EQ(perfil->currentText(), QStringLiteral("TJSP / e-SAJ"));
    ASSERT_NE(tela.findChild<QLabel*>(QStringLiteral("cautela")), nullptr);

    // Typed text is not a list of attachments.
    campo->setText(QStringLiteral("qualquer coisa.pdf"));
    EXPECT_EQ(tela.pedido().valor(QStringLiteral("anexos")), QString());

    _usar_anexos_conferencia(tela, {a, b});
    // The field shows only a count, so the paths have to be kept elsewhere in the screen; reading
    // the field back could not recover them.
    EXPECT_EQ(campo->text(), QStringLiteral("2 arquivo(s) escolhido(s)"));
    perfil->setCurrentText(QStringLiteral("Sem limite"));
    tela.escolher_arquivo(peca);
    Pedido p = tela.pedido();
    EXPECT_EQ(p.valor(QStringLiteral("perfil")), QStringLiteral("Sem limite"));
    ASSERT_EQ(montar_chamada(registro_de_ferramentas(), p).estado, Chamada::Estado::Executar);
    EXPECT_EQ(p.arquivos_da_opcao(QStringLiteral("anexos")), (QStringList{a, b}));

    // The list stays for the next run of the same screen.
    EXPECT_EQ(tela.pedido().arquivos_da_opcao(QStringLiteral("anexos")), (QStringList{a, b}));
}

TEST(TelaConferencia, CautelasEmLaranja) {
    for (const char* chave : {"jurimetria", "certidao_oficial", "conferencia"}) {
        JanelaTarefa tela(nullptr, QString::fromLatin1(chave));
        auto* cautela = tela.findChild<QLabel*>(QStringLiteral("cautela"));
        ASSERT_NE(cautela, nullptr) << chave;
        EXPECT_EQ(cautela->palette().color(QPalette::WindowText), QColor(0xa0, 0x60, 0x00)) << chave;
    }
}
