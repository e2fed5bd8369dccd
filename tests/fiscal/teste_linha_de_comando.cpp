// The fiscal tools through "arquedoc run", as a script or the office's routine calls them.
#include "apoio/apoio.h"
#include "gerador.h"

#include "comum/planilha.h"
#include "fiscal/xml_fiscal.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace arquedoc;

namespace {

using teste::Execucao;

// Puts "run" in front of the arguments. HOME goes into the environment handed to the helper when a
// folder is given, so a test can decide which home the program sees; with no second argument that
// map stays empty.
Execucao rodar(const QStringList& argumentos, const QString& home = {}) {
    QHash<QString, QString> ambiente;
    if (!home.isEmpty()) ambiente.insert(QStringLiteral("HOME"), home);
    return teste::rodar_arquedoc(QStringList{QStringLiteral("run")} + argumentos, ambiente);
}

// A default NotaTeste already carries one item, so its value is set in place rather than by adding
// an item.
teste::NotaTeste nota(int numero, const QString& valor) {
    teste::NotaTeste n;
    n.numero = QString::number(numero);
    n.itens[0].valor = valor;
    return n;
}

}  // namespace

// Three exit statuses are told apart: 0 for a valid key, 1 for a key that fails the check and 2
// for a call without the option it needs.
TEST(LinhaDeComando, ChaveDeAcesso) {
    const QString chave = teste::chave_de(QStringLiteral("35"), QStringLiteral("2401"), QStringLiteral("12345678000195"),
                                          QStringLiteral("55"), QStringLiteral("1"), QStringLiteral("123"));
    Execucao s = rodar({QStringLiteral("chave_acesso"), QStringLiteral("--opt"), QStringLiteral("chave=") + chave});
    EXPECT_EQ(s.codigo, 0) << s.erros.toStdString();
    EXPECT_EQ(s.saida.trimmed(), QStringLiteral("CHAVE VÁLIDA   ·   UF: SP   ·   Competência: 01/2024   ·   Emitente: "
                                              "12.345.678/0001-95   ·   Documento: NF-e   série 1   nº 123"));
    // Keeps the first 43 digits and replaces the check digit with the next one modulo 10, so 4
    // becomes 5 and 9 becomes 0. The result is still a 44-digit key, wrong in its last digit
    // alone.
    const QString errada = chave.left(43) + QString::number((chave.right(1).toInt() + 1) % 10);
    s = rodar({QStringLiteral("chave_acesso"), QStringLiteral("--opt"), QStringLiteral("chave=") + errada});
    EXPECT_EQ(s.codigo, 1);
    EXPECT_TRUE(s.erros.contains(QStringLiteral("Dígito verificador não confere — chave incorreta."))) << s.erros.toStdString();
    s = rodar({QStringLiteral("chave_acesso")});
    EXPECT_EQ(s.codigo, 2);
    EXPECT_TRUE(s.erros.contains(QStringLiteral("Use o botão Conferir ao lado do campo da chave.")));
}

TEST(LinhaDeComando, PlanilhaNumeracaoEOrganizacaoDeUmZip) {
    teste::Pasta pasta;
    std::vector<std::pair<QString, QByteArray>> entradas;
    // Numbers 1, 2, 4 and 7 leave 3, 5 and 6 missing, the three documents the numbering run
    // reports further down.
    for (int n : {1, 2, 4, 7}) entradas.emplace_back(QStringLiteral("notas/%1.xml").arg(n), nota(n, QStringLiteral("1234.56")).xml());
    teste::NotaTeste canc = nota(8, QStringLiteral("10.00"));
    // The cancelled note 8 directly follows 7, so it joins the sequence without opening another
    // gap, while its 10.00 has to stay out of the authorised sum.
    canc.c_stat = QStringLiteral("101");
    entradas.emplace_back(QStringLiteral("notas/8.xml"), canc.xml());
    entradas.emplace_back(QStringLiteral("notas/ruim.xml"), QByteArray("<x>"));
    const QString zip = pasta.caminho(QStringLiteral("notas_marco.zip"));
    teste::criar_zip(zip, entradas);

    const QString planilha = pasta.caminho(QStringLiteral("notas.xlsx"));
    Execucao s = rodar({QStringLiteral("xml_planilha"), zip, QStringLiteral("-o"), planilha});
    // Done, with a file not read: status 3, the summary on stdout and the warning on stderr.
    ASSERT_EQ(s.codigo, 3) << s.erros.toStdString();
    // Four authorised notes of 1234.56 make 4938.24; had note 8 been summed, the line would show
    // 4.948,24. The count of five includes it.
    EXPECT_EQ(s.saida.section(QChar('\n'), 0, 0),
              QStringLiteral("5 nota(s)   ·   1 cancelada(s)/denegada(s)   ·   R$ 4.938,24 autorizado"))
        << s.saida.toStdString();
    EXPECT_FALSE(s.saida.contains(QStringLiteral("XML não lidos:")));
    EXPECT_TRUE(s.erros.contains(QStringLiteral("XML não lidos:")));
    EXPECT_TRUE(s.erros.contains(QStringLiteral("ruim.xml: ")));
    EXPECT_EQ(ler_xlsx(planilha).abas.size(), 3u);

    const QString pdf = pasta.caminho(QStringLiteral("numeracao.pdf"));
    // The same unreadable ruim.xml is in this zip, yet the numbering run is expected to end with
    // 0, where the workbook run ended with 3.
    s = rodar({QStringLiteral("xml_numeracao"), zip, QStringLiteral("-o"), pdf});
    ASSERT_EQ(s.codigo, 0) << s.erros.toStdString();
    EXPECT_TRUE(s.saida.startsWith(QStringLiteral("5 nota(s)   ·   1 sequência(s)   ·   3 documento(s) faltando"))) << s.saida.toStdString();
    EXPECT_TRUE(QFileInfo(pdf).size() > 0);

    // From a zip, the organized tree goes to Downloads, never to the temporary area.
    const QString casa = pasta.caminho(QStringLiteral("casa"));
    // The Downloads folder is made under a home inside the test's own folder, so the organized
    // tree lands there and not in the real user's Downloads.
    QDir().mkpath(casa + QStringLiteral("/Downloads"));
    s = rodar({QStringLiteral("xml_organizar"), QStringLiteral("--opt"), QStringLiteral("padrao=cnpj/competencia/situacao"), zip}, casa);
    ASSERT_EQ(s.codigo, 3) << s.erros.toStdString();  // ruim.xml left out
    EXPECT_TRUE(s.erros.contains(QStringLiteral("XML não organizados:")));
    const QString organizado = casa + QStringLiteral("/Downloads/notas_marco - organizado");
    EXPECT_TRUE(s.saida.startsWith(QStringLiteral("5 arquivo(s) organizados em ") + organizado)) << s.saida.toStdString();
    // The month 03/2024 appears as 03-2024, because a slash would open another folder level.
    EXPECT_TRUE(QFileInfo::exists(organizado + QStringLiteral("/12345678000195/03-2024/cancelada/8.xml")));
    EXPECT_TRUE(QFileInfo::exists(organizado + QStringLiteral("/12345678000195/03-2024/autorizada/7.xml")));
}

TEST(LinhaDeComando, SpedLerEComparar) {
    teste::Pasta pasta;
    // Three records open both files. The closing 0990 declares 3 because it counts itself.
    const QByteArray base = "|0000|017|0|01012024|31012024|EMPRESA X|12345678000195||SP|\n|0001|0|\n|0990|3|\n";
    // Consistent file: block C has four lines and C990 says 4; 3 + 4 + 1 gives the 8 declared by
    // 9999.
    const QString a = pasta.escrever(QStringLiteral("jan.txt"), base + "|C001|0|\n|C170|1|\n|C170|2|\n|C990|4|\n|9999|8|\n");
    // Two wrong totals: block C has three lines but C990 says 2, and the file has seven lines but
    // 9999 says 6. Those are the two divergences expected below.
    const QString b = pasta.escrever(QStringLiteral("fev.txt"), base + "|C001|0|\n|C170|1|\n|C990|2|\n|9999|6|\n");
    const QString saida = pasta.caminho(QStringLiteral("jan.xlsx"));
    Execucao s = rodar({QStringLiteral("sped_ler"), a, QStringLiteral("-o"), saida});
    ASSERT_EQ(s.codigo, 0) << s.erros.toStdString();
    EXPECT_TRUE(s.saida.startsWith(QStringLiteral("8 registro(s)   ·   3 bloco(s)   ·   estrutura conforme"))) << s.saida.toStdString();
    s = rodar({QStringLiteral("sped_ler"), b, QStringLiteral("-o"), saida});
    EXPECT_EQ(s.codigo, 3);  // divergences found
    EXPECT_TRUE(s.saida.startsWith(QStringLiteral("7 registro(s)   ·   3 bloco(s)   ·   2 divergência(s)"))) << s.saida.toStdString();
    EXPECT_TRUE(s.erros.contains(QStringLiteral("Divergências na estrutura:")));
    // With the check turned off, the counts remain and nothing follows the last separator, neither
    // "conforme" nor a number of divergences.
    s = rodar({QStringLiteral("sped_ler"), QStringLiteral("--opt"), QStringLiteral("conferir=não"), b, QStringLiteral("-o"), saida});
    EXPECT_EQ(s.saida.section(QChar('\n'), 0, 0), QStringLiteral("7 registro(s)   ·   3 bloco(s)   ·   "));

    const QString comparacao = pasta.caminho(QStringLiteral("comp.xlsx"));
    s = rodar({QStringLiteral("sped_comparar"), a, b, QStringLiteral("-o"), comparacao});
    ASSERT_EQ(s.codigo, 0) << s.erros.toStdString();
    // C170 falls from two lines to one. C990 and 9999 differ too, but in their declared totals,
    // and the summary counts one changed record.
    EXPECT_TRUE(s.saida.startsWith(QStringLiteral("1 registro(s) mudaram   ·   8 → 7 linhas"))) << s.saida.toStdString();
    const QString c = pasta.escrever(QStringLiteral("mar.txt"), base + "|9999|4|\n");
    s = rodar({QStringLiteral("sped_comparar"), a, b, c, QStringLiteral("-o"), comparacao});
    // Three files are refused as a usage error, with the same status 2 as a missing option.
    EXPECT_EQ(s.codigo, 2);
    EXPECT_TRUE(s.erros.contains(QStringLiteral("Escolha dois arquivos do SPED.")));
}
