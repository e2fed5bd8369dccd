// The scanned case file's task screen: "Conferir o PDF" and the warning note.
#include "app/ui/janela_tarefa.h"
#include "apoio/apoio.h"
#include "apoio/telas.h"
#include "legal/autos_apoio.h"

#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace arquedoc;

TEST(TelaProcessoMd, ConferirOPdfDizOQueACamadaParece) {
    teste::Pasta pasta;
    JanelaTarefa tela(nullptr, QStringLiteral("processo_md"));
    auto* botao = tela.findChild<QPushButton*>(QStringLiteral("conferir_pdf"));
    ASSERT_TRUE(botao);
    auto* aviso = tela.findChild<QLabel*>(QStringLiteral("aviso_manuscrita"));
    ASSERT_TRUE(aviso);
    EXPECT_TRUE(aviso->styleSheet().contains(QStringLiteral("#a06000"))) << aviso->styleSheet().toStdString();

    teste::Mensagens m;
    botao->click();
    ASSERT_EQ(m.vistas.size(), 1u);
    EXPECT_EQ(m.ultima(), QStringLiteral("Escolha o PDF primeiro."));

    const QString sem_texto = teste::autos_pdf(pasta.caminho("sem.pdf"), {{}, {}});
    tela.escolher_arquivo(sem_texto);
    botao->click();
    EXPECT_EQ(m.ultima(), QStringLiteral("Este PDF não tem camada de texto.\n\nPasse o OCR nele primeiro — use a ferramenta "
                                         "OCR ou OCR em lote — e depois volte aqui."));

    QStringList linhas;
    for (int i = 0; i < 10; ++i) linhas << QStringLiteral("O autor requer a citação do réu para contestar no prazo da lei.");
    tela.escolher_arquivo(teste::autos_pdf(pasta.caminho("nativo.pdf"), {linhas, linhas}));
    botao->click();
    EXPECT_TRUE(m.ultima().startsWith(QStringLiteral("documento nativo — qualidade média do texto 100%.\n\nParece um PDF "
                                                     "nativo, não digitalizado.")))
        << m.ultima().toStdString();

    QStringList ruins;
    for (int i = 0; i < 10; ++i) ruins << QStringLiteral("xrtpq aaab cDe tzzzq mmmk oi PALAVRAOLONGA bbbb kkkx ok");
    tela.escolher_arquivo(teste::autos_pdf(pasta.caminho("ocr.pdf"), {ruins, ruins, ruins}));
    botao->click();
    EXPECT_TRUE(m.ultima().startsWith(QStringLiteral("Camada de OCR confirmada: digitalizado — qualidade média do texto ")))
        << m.ultima().toStdString();
    EXPECT_TRUE(m.ultima().endsWith(QStringLiteral("%.\n\n3 página(s). Pode converter.")));

    tela.escolher_arquivo(pasta.escrever("falso.pdf", "não é pdf"));
    botao->click();
    EXPECT_EQ(m.vistas.back().first, TipoMensagem::Erro);
}
