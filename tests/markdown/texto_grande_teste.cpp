// A text read whole is bounded, with a clear message, as HTML and CSV are.
#include "comum/compactados.h"
#include "markdown/texto_por_pagina.h"
#include "comum/arquivos.h"
#include "comum/erro.h"
#include "markdown/conversao.h"
#include "markdown/conversor_geral.h"

#include "apoio/apoio.h"

#include <QFile>
#include <functional>
#include <gtest/gtest.h>

using namespace arquedoc;

namespace {

// Runs one tiny file and one sparse file a byte past LIMITE_TEXTO_INTEIRO through each reader in a
// table. A reader must return the small text and throw Erro for the large one, naming the file and
// the limit in the message. texto_por_pagina is checked apart, because it answers the large file
// with an empty list instead of an exception.
TEST(TextoGrande, AcimaDoLimiteRecusaComMensagem) {
    teste::Pasta p;
    const QString grande = p.caminho("enorme.txt");
    {
        // Sparse: past the limit without writing it.
        QFile f(grande);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(LIMITE_TEXTO_INTEIRO + 1));
    }
    const QString pequeno = p.escrever("pequeno.txt", "linha um\nlinha dois\n");
    struct Caso {
        const char* leitor;
        std::function<QString(const QString&)> ler;
    };
    const Caso casos[] = {
        {"conversor geral", [](const QString& c) { return conversor_geral(c); }},
        {"conversão", [](const QString& c) { return converter_arquivo(c); }},
    };
    for (const Caso& c : casos) {
        EXPECT_TRUE(c.ler(pequeno).contains(QStringLiteral("linha dois"))) << c.leitor;
        try {
            c.ler(grande);
            // Reached when no Erro came, so a reader that accepts the file fails here instead of
            // passing unnoticed.
            ADD_FAILURE() << c.leitor << " leu o arquivo enorme";
        } catch (const Erro& e) {
            EXPECT_TRUE(e.mensagem().contains(QStringLiteral("O arquivo enorme.txt é grande demais (64 MB; o limite para "
                                                             "lê-lo inteiro é de 64 MB)")))
                << c.leitor << ": " << e.what();
        }
    }
    EXPECT_TRUE(texto_por_pagina(grande).isEmpty());
    EXPECT_EQ(texto_por_pagina(pequeno).size(), 1);
}

}  // namespace
