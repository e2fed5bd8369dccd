// Only regular files are fingerprinted: a FIFO or a device would block or never end.
#include "pdf/certidao.h"

#include "apoio/apoio.h"
#include "comum/erro.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace arquedoc;

namespace {

// Each path in the table must make hash_arquivo throw an Erro whose message names both the kind of
// entry and the path itself.
TEST(HashArquivo, SoArquivosComunsEODizParaOResto) {
    teste::Pasta p;
    const QString fifo = p.caminho("canal");
    // Without a real FIFO here the first case would exercise a missing path instead, so a failed
    // mkfifo ends the test at once.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QDir().mkpath(p.caminho("pasta"));
    struct Caso {
        QString caminho;
        const char* tipo;
    };
    const Caso casos[] = {
        {fifo, "um canal (FIFO)"},
        {"/dev/zero", "um dispositivo"},
        {"/dev/null", "um dispositivo"},
        {p.caminho("pasta"), "uma pasta"},
    };
    for (const Caso& c : casos) {
        try {
            hash_arquivo(c.caminho);
            // Reached only when hash_arquivo returns normally. ADD_FAILURE records the problem
            // without leaving the loop, so the remaining kinds are still tried.
            ADD_FAILURE() << c.tipo << " recebeu impressão digital";
        } catch (const Erro& e) {
            EXPECT_TRUE(e.mensagem().contains(QStringLiteral("é %1, não um arquivo comum").arg(QString::fromUtf8(c.tipo))))
                << e.what();
            EXPECT_TRUE(e.mensagem().contains(c.caminho)) << e.what();
        }
    }
    // A link to a regular file is that file.
    const QString real = p.escrever("real.txt", "abc");
    ASSERT_TRUE(QFile::link(real, p.caminho("atalho.txt")));
    EXPECT_EQ(hash_arquivo(p.caminho("atalho.txt")), hash_arquivo(real));
}

TEST(Certidao, CanalEntreAsOrigensFalhaSemDeixarCertidao) {
    teste::Pasta p;
    const QString fifo = p.caminho("canal");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString destino = p.caminho("certidao.pdf");
    // The regular file comes before the FIFO, so the list opens with a source that can be hashed.
    // The check below then requires that nothing is left at destino after the throw.
    EXPECT_THROW(gerar_certidao(QStringLiteral("Conferência"), {p.escrever("a.txt", "a"), fifo}, {}, {}, destino), Erro);
    EXPECT_FALSE(QFileInfo::exists(destino));
}

}  // namespace
