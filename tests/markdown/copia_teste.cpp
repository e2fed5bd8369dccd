/*
 * Checks that copying a file carries over its bytes and its modification time, that copying it
 * onto itself leaves it whole, and that a missing source throws without touching the earlier copy.
 */
#include "apoio/apoio.h"
#include "comum/arquivos.h"
#include "comum/erro.h"
#include "markdown/copia.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace arquedoc;

TEST(SalvarCopia, BytesEDatasESobreSiMesmoNadaMuda) {
    teste::Pasta p;
    QByteArray dados(300000, '\0');
    // 7 shares no factor with 256, so the bytes run through all 256 values, NUL included, before
    // repeating.
    for (int i = 0; i < dados.size(); ++i) dados[i] = char(i * 7);
    const QString origem = p.escrever(QStringLiteral("doc.pdf"), dados);
    {
        QFile f(origem);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        // A date in 2020 cannot be confused with the time of the copy.
        f.setFileTime(QDateTime(QDate(2020, 5, 1), QTime(10, 0)), QFileDevice::FileModificationTime);
    }
    const QString copia = p.caminho(QStringLiteral("outra/pasta/copia.pdf"));
    salvar_copia(origem, copia);
    EXPECT_EQ(ler_arquivo(copia), dados);
    EXPECT_EQ(QFileInfo(copia).lastModified(), QFileInfo(origem).lastModified());

    // onto itself, also through another spelling of the path
    salvar_copia(origem, p.caminho(QStringLiteral("outra/../doc.pdf")));
    EXPECT_EQ(ler_arquivo(origem), dados);

    EXPECT_THROW(salvar_copia(p.caminho(QStringLiteral("nao_existe.pdf")), copia), Erro);
    EXPECT_EQ(ler_arquivo(copia), dados);  // a failed copy leaves the old one
}
