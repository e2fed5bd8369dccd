// CSV text as exports write it: separators judged from the first lines, quoted fields.
#include "comum/csv.h"

#include <gtest/gtest.h>

using namespace arquedoc;

namespace {

TEST(Csv, SeparadorEAspas) {
    struct Caso {
        const char* texto;
        char separador;
    } casos[] = {
        {"a,b,c\n1,2,3\n", ','},
        {"data;valor\n01/02/2025;1.234,56\n", ';'},
        {"a\tb\n", '\t'},
        {"a|b|c\n", '|'},
        // A title line without separators does not decide.
        {"Relatório de repasse\ndata;pedido;valor\n01/02;1;2\n", ';'},
        {"só texto\n", ','},
    };
    for (const Caso& c : casos) EXPECT_EQ(separador_csv(QString::fromUtf8(c.texto)), QChar(c.separador)) << c.texto;

    const auto l = ler_linhas_csv(QStringLiteral("nome;obs\r\n\"Silva; Ana\";\"disse \"\"sim\"\"\nno fim\"\r\nx;5\" monitor\n"),
                                  QChar(';'));
    ASSERT_EQ(l.size(), 3u);
    EXPECT_EQ(l[0], (QStringList{"nome", "obs"}));
    EXPECT_EQ(l[1], (QStringList{"Silva; Ana", "disse \"sim\"\nno fim"}));
    EXPECT_EQ(l[2], (QStringList{"x", "5\" monitor"}));  // a quote inside a field is text
    EXPECT_EQ(ler_linhas_csv(QStringLiteral("a,b"), QChar(',')), (std::vector<QStringList>{{"a", "b"}}));
    EXPECT_TRUE(ler_linhas_csv(QString(), QChar(',')).empty());
}

}  // namespace
