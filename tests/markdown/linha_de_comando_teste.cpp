// "arquedoc export" and "arquedoc convert", run as the user would.
#include "apoio/apoio.h"
#include "comum/arquivos.h"
#include "markdown/renderizacao.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace arquedoc;

TEST(LinhaDeComando, ConvertEscreveNaPastaEResume) {
    teste::Pasta p;
    const QString a = p.escrever(QStringLiteral("nota.txt"), "Texto da nota");
    const QString b = p.escrever(QStringLiteral("tabela.csv"), "a;b\n1;2\n");
    const QString c = p.escrever(QStringLiteral("velho.doc"), "x");
    // Four inputs are given but a is there twice; the counter ends at 3/3, so a repeated path
    // counts once: two conversions and one warning.
    const teste::Execucao r =
        teste::rodar_arquedoc({QStringLiteral("convert"), a, b, c, a, QStringLiteral("-o"), p.caminho(QStringLiteral("md"))});
    // An unsupported file among good ones is only a warning, so the exit code stays 0.
    EXPECT_EQ(r.codigo, 0);
    EXPECT_TRUE(r.saida.endsWith(QStringLiteral("Concluído: 2 convertido(s), 1 com aviso.\n"))) << r.saida.toStdString();
    EXPECT_TRUE(r.erros.contains(QStringLiteral("Convertendo 3/3: velho.doc")));
    EXPECT_TRUE(r.erros.contains(QStringLiteral("velho.doc: Formato não suportado")));
    EXPECT_EQ(ler_arquivo(p.caminho(QStringLiteral("md/nota.md"))), QByteArray("Texto da nota"));
    EXPECT_EQ(ler_arquivo(p.caminho(QStringLiteral("md/tabela.md"))), QByteArray("| a | b |\n| --- | --- |\n| 1 | 2 |"));

    // a second run without --sobrescrever keeps both
    teste::rodar_arquedoc({QStringLiteral("convert"), a, QStringLiteral("-o"), p.caminho(QStringLiteral("md"))});
    // nota.md is left from the first run, so the new output takes the next numbered name.
    EXPECT_TRUE(QFile::exists(p.caminho(QStringLiteral("md/nota (2).md"))));
    teste::rodar_arquedoc({QStringLiteral("convert"), a, QStringLiteral("--sobrescrever"), QStringLiteral("-o"), p.caminho(QStringLiteral("md"))});
    // Both nota.md and nota (2).md exist by now; a run that still avoided taken names would have
    // made nota (3).md.
    EXPECT_FALSE(QFile::exists(p.caminho(QStringLiteral("md/nota (3).md"))));

    // With no input at all the command ends with 2, not with the 1 used when the browser is
    // absent.
    EXPECT_EQ(teste::rodar_arquedoc({QStringLiteral("convert")}).codigo, 2);
}

TEST(LinhaDeComando, ExportGeraOPdfAoLado) {
    if (!_navegador_para_pdf()) GTEST_SKIP() << "sem navegador da família Chromium";
    teste::Pasta p;
    const QString md = p.escrever(QStringLiteral("peça.md"), "# Peça\n\nTexto.");
    const teste::Execucao r = teste::rodar_arquedoc({QStringLiteral("export"), md});
    EXPECT_EQ(r.codigo, 0);
    // The whole standard output is compared, so one extra printed line fails the test.
    EXPECT_EQ(r.saida, QStringLiteral("PDF gerado: %1\n").arg(p.caminho(QStringLiteral("peça.pdf"))));
    EXPECT_TRUE(teste::texto_pdf(p.caminho(QStringLiteral("peça.pdf"))).contains(QStringLiteral("Texto.")));
    EXPECT_EQ(teste::rodar_arquedoc({QStringLiteral("export"), p.caminho(QStringLiteral("falta.md"))}).codigo, 2);
}

TEST(LinhaDeComando, ExportSemNavegadorDizENaoAbreNada) {
    teste::Pasta p;
    const QString md = p.escrever(QStringLiteral("peça.md"), "# Peça");
    // Only a fake desktop opener on the PATH: it leaves a mark if anything opens.
    const QString bin = p.caminho(QStringLiteral("bin"));
    QDir().mkpath(bin);
    {
        QFile f(bin + QStringLiteral("/xdg-open"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\necho \"$@\" >> \"${0%/*}/abertos\"\n");
    }
    // Without the execute bit the opener could not run, and the absence of its mark would prove
    // nothing.
    QFile::setPermissions(bin + QStringLiteral("/xdg-open"), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    const teste::Execucao r = teste::rodar_arquedoc({QStringLiteral("export"), md}, {{QStringLiteral("PATH"), bin}});
    EXPECT_EQ(r.codigo, 1);
    EXPECT_TRUE(r.saida.isEmpty());
    EXPECT_EQ(r.erros, QStringLiteral("Não encontrei Chrome nem Edge para gerar o PDF.\n"
                                      "Instale o Chromium ou o Google Chrome e tente de novo.\n"));
    // The mark would sit beside the script, in bin.
    EXPECT_FALSE(QFile::exists(bin + QStringLiteral("/abertos")));
    EXPECT_FALSE(QFile::exists(p.caminho(QStringLiteral("peça.pdf"))));
}
