#include "app/ui/janela_tarefa.h"
#include "pdf/pdfa.h"
#include "pdf/perfis.h"

#include <QComboBox>
#include <QLabel>
#include <gtest/gtest.h>

using namespace arquedoc;

TEST(TelaOtimizar, RotuloDeLimitesAcompanhaOPerfil) {
    JanelaTarefa tela(nullptr, QStringLiteral("otimizar"));
    auto* combo = qobject_cast<QComboBox*>(tela.opcao(QStringLiteral("perfil")));
    auto* limites = tela.findChild<QLabel*>(QStringLiteral("limites_perfil"));
    ASSERT_TRUE(combo && limites);
    for (const auto& p : PERFIS_TRIBUNAL) {
        combo->setCurrentText(p.q_nome());
        EXPECT_EQ(limites->text(), _mostrar_limite(p.perfil)) << p.nome;
    }
    // The label is built once: no stale copy of the first profile's limits stays behind.
    int com_aviso = 0;
    for (QLabel* l : tela.findChildren<QLabel*>())
        if (l->text().contains(QStringLiteral("O texto selecionável se perde na otimização"))) ++com_aviso;
    EXPECT_EQ(com_aviso, 1);
}

TEST(TelaPdfA, DizOndeEstaOGhostscript) {
    JanelaTarefa tela(nullptr, QStringLiteral("pdfa"));
    const auto gs = ghostscript_disponivel();
    ASSERT_TRUE(gs.has_value()) << "o Ghostscript é instalado pelo script de preparação";
    auto* nota = tela.findChild<QLabel*>(QStringLiteral("ghostscript"));
    ASSERT_TRUE(nota);
    EXPECT_EQ(nota->text(), QStringLiteral("Ghostscript encontrado em: ") + *gs);
}

#include "apoio/apoio.h"
#include "apoio/telas.h"

#include <QPushButton>

TEST(TelaMetadados, BotaoMostraOQueOArquivoCarrega) {
    teste::Mensagens msgs;
    JanelaTarefa tela(nullptr, QStringLiteral("metadados"));
    auto* ver = tela.findChild<QPushButton*>(QStringLiteral("_ver_metadados"));
    ASSERT_TRUE(ver);
    EXPECT_EQ(ver->text(), QStringLiteral("Ver o que este arquivo carrega"));
    ver->click();
    ASSERT_EQ(msgs.vistas.size(), 1u);
    EXPECT_EQ(msgs.vistas[0], std::make_pair(TipoMensagem::Aviso, QStringLiteral("Escolha o arquivo primeiro.")));
    teste::Pasta p;
    tela.adicionar_arquivos({p.escrever("doc.pdf", teste::pdf_feito_a_mao(2, 2))});
    ver->click();
    ASSERT_EQ(msgs.vistas.size(), 2u);
    EXPECT_EQ(msgs.vistas[1].first, TipoMensagem::Informacao);
    EXPECT_EQ(msgs.vistas[1].second, QStringLiteral("Páginas: 2\nCriptografado: não"));
}
