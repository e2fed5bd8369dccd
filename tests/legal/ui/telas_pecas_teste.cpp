// The qualification and evidence-table tools on the task screen.
#include "app/tarefa.h"
#include "app/ui/janela_tarefa.h"
#include "apoio/apoio.h"
#include "ferramentas.h"

#include <QLabel>
#include <QLineEdit>
#include <gtest/gtest.h>

using namespace arquedoc;

// Opens task screens by tool key and checks what the user reads there and what a request carries
// away. Four screens must show a caution label with given opening words in orange. On a fifth, an
// edited prefix and one chosen document go through `pedido()` into `montar_chamada`, which must
// answer that the call can run.
TEST(TelasPecas, CautelaEmLaranjaEOPrefixoDaTabela) {
    const struct {
        const char* chave;
        const char* inicio;  // the caution's first words
    } casos[] = {{"qualificacao", "Quando o mesmo campo"},
                 {"cronologia_folha", "Não interpreta"},
                 {"valores_doc", "Não aplica correção"},
                 {"enderecos", "Documento antigo traz"}};
    for (const auto& c : casos) {
        JanelaTarefa tela(nullptr, QString::fromLatin1(c.chave));
        auto* cautela = tela.findChild<QLabel*>(QStringLiteral("cautela"));
        ASSERT_NE(cautela, nullptr) << c.chave;
        EXPECT_TRUE(cautela->text().startsWith(QString::fromUtf8(c.inicio))) << c.chave;
        EXPECT_EQ(cautela->palette().color(QPalette::WindowText), QColor(0xa0, 0x60, 0x00)) << c.chave;
    }
    teste::Pasta pasta;
    const QString doc = pasta.escrever(QStringLiteral("procuracao.pdf"), "%PDF-1.4");
    JanelaTarefa tela(nullptr, QStringLiteral("tabela_docs"));
    auto* prefixo = qobject_cast<QLineEdit*>(tela.opcao(QStringLiteral("prefixo")));
    ASSERT_NE(prefixo, nullptr);
    EXPECT_EQ(prefixo->text(), QStringLiteral("Doc."));
    // The outer blanks must come back from `pedido()` exactly as typed, so trimming the field on
    // the way would break this test.
    prefixo->setText(QStringLiteral("  Anexo "));
    tela.escolher_arquivo(doc);  // one document is enough
    Pedido p = tela.pedido();
    EXPECT_EQ(p.valor(QStringLiteral("prefixo")), QStringLiteral("  Anexo "));
    EXPECT_EQ(montar_chamada(registro_de_ferramentas(), p).estado, Chamada::Estado::Executar);
}
