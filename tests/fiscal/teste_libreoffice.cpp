// The fiscal workbooks as an office opens them: LibreOffice under pt_BR, amounts to the cent.
#include "apoio/apoio.h"
#include "gerador.h"

#include "fiscal/credito.h"
#include "fiscal/cruzamentos.h"
#include "fiscal/nfse.h"
#include "fiscal/reforma.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <gtest/gtest.h>

using namespace arquedoc;

namespace {

// Every sheet of every workbook of the folder as CSV, the cells as shown.
QMap<QString, QString> como_o_libreoffice_mostra(const teste::Pasta& pasta, const QStringList& planilhas) {
    // The caller has already skipped the test when the program is absent, so a path is expected
    // here.
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    // The office's locale, whatever the test runner's.
    QStringList args{QStringLiteral("LANG=pt_BR.UTF-8"), QStringLiteral("LC_ALL=pt_BR.UTF-8"), soffice,
                     QStringLiteral("-env:UserInstallation=file://") + pasta.caminho(QStringLiteral("perfil")),
                     QStringLiteral("--headless"), QStringLiteral("--convert-to"),
                     QStringLiteral("csv:Text - txt - csv (StarCalc):59,34,76,1,,0,false,true,true,false,false,-1"),
                     QStringLiteral("--outdir"), pasta.caminho(QStringLiteral("csv"))};
    // Runs through env so that the locale variables reach only this process. The profile inside
    // the temporary folder keeps the conversion apart from the user's own LibreOffice settings and
    // from an instance already open. All the workbooks go in one call.
    teste::rodar(QStringLiteral("env"), args + planilhas);
    QMap<QString, QString> r;
    // Each sheet comes out as a file named after its workbook and itself. Cutting the four
    // characters of ".csv" leaves keys such as "cruz-Resumo". If nothing was converted the list is
    // empty and so is the map, which the caller checks.
    for (const QString& f : QDir(pasta.caminho(QStringLiteral("csv"))).entryList({QStringLiteral("*.csv")})) {
        QFile arq(pasta.caminho(QStringLiteral("csv/") + f));
        if (arq.open(QIODevice::ReadOnly)) r.insert(f.chopped(4), QString::fromUtf8(arq.readAll()));
    }
    return r;
}

}  // namespace

TEST(PlanilhasFiscais, AbremNoLibreOfficeComOsValoresAoCentavo) {
    // Without the office there is nothing to compare, so the test is skipped and not failed.
    if (QStandardPaths::findExecutable(QStringLiteral("soffice")).isEmpty()) GTEST_SKIP() << "LibreOffice não instalado";
    teste::Pasta p;
    // Three notes whose totals and items sum to odd cents.
    std::vector<teste::NotaTeste> notas;
    // The values are 1234.11, 1234.22 and 1234.33, from n * 11. Each item has IBS 1.23 and CBS
    // 11.11, so the batch must show 3,69 and 33,33. NCM 22021000 with CST 01 also makes every item
    // a credit case, which lets the same three notes serve four of the reports.
    for (int n = 1; n <= 3; ++n) {
        teste::NotaTeste x;
        x.numero = QString::number(n);
        x.ibs_cbs = true;
        teste::ItemTeste a;
        a.ncm = QStringLiteral("22021000");
        a.valor = QStringLiteral("1234.%1").arg(n * 11);
        a.cst_pis = a.cst_cofins = QStringLiteral("01");
        a.v_ibs_uf = QStringLiteral("1.23");
        a.v_cbs = QStringLiteral("11.11");
        x.itens = {a};
        notas.push_back(x);
        p.escrever(QStringLiteral("x/%1.xml").arg(n), x.xml());
    }
    // Books note 1 at its exact value and a number 9 that has no XML. Notes 2 and 3 are left out,
    // so the crossing has a total to show on each side.
    const QString sped = p.escrever(
        QStringLiteral("efd.txt"),
        teste::sped_de({QStringLiteral("|0000|017|0|01012024|31012024|EMPRESA X|12345678000195||SP|"), QStringLiteral("|C001|0|"),
                        QStringLiteral("|C100|1|0|C|55|00|1|1|%1|15012024|15012024|1.234,11|0|0|0|1.234,11|").arg(notas[0].chave()),
                        QStringLiteral("|C100|1|0|C|55|00|1|9|%1|15012024|15012024|10.000,07|0|0|0|0|")
                            .arg(teste::chave_de("35", "2401", "12345678000195", "55", "1", "9"))}));
    // One account that is consistent in itself, 1.234,56 + 1.000,01 - 0,03 = 2.234,54, while the
    // period's debits and credits differ by 999,98.
    const QString ecd = p.escrever(
        QStringLiteral("ecd.txt"),
        teste::sped_de({QStringLiteral("|0000|LECD|01012024|31122024|EMPRESA X|12345678000195|SP|"), QStringLiteral("|I001|0|"),
                        QStringLiteral("|I050|01012024|01|A|2|1.01|1|CAIXA|"),
                        QStringLiteral("|I155|1.01||1.234,56|D|1.000,01|0,03|2.234,54|D|")}));
    teste::NfseTeste s;
    // Amounts in Brazilian notation, unlike the generator's defaults with a decimal point, so the
    // reader has to cope with the thousands dot and the comma.
    s.valor_servicos = QStringLiteral("3.333,33");
    s.valor_iss = QStringLiteral("166,67");
    p.escrever(QStringLiteral("s/1.xml"), teste::nfse_abrasf({s}));

    const QString x = p.caminho(QStringLiteral("x"));
    // The base names matter: they become the first part of the CSV keys looked up below, and the
    // order must follow the calls that fill each position.
    const QStringList planilhas = {p.caminho(QStringLiteral("cruz.xlsx")), p.caminho(QStringLiteral("bal.xlsx")),
                                   p.caminho(QStringLiteral("aud.xlsx")),  p.caminho(QStringLiteral("comp.xlsx")),
                                   p.caminho(QStringLiteral("iss.xlsx")),  p.caminho(QStringLiteral("cred.xlsx"))};
    cruzar_sped_xml(sped, x, planilhas[0]);
    balancete_da_ecd(ecd, planilhas[1]);
    auditar_reforma(x, planilhas[2]);
    comparativo_carga(x, planilhas[3]);
    apurar_nfse(p.caminho(QStringLiteral("s")), planilhas[4]);
    // The tax is rounded for each item before being added. 114,16 + 114,17 + 114,18 gives 342,51,
    // whereas 9,25 % of the whole 3.702,66 would round to 342,50, so the expected text tells the
    // two methods apart.
    rastrear_creditos(x, planilhas[5]);
    const QMap<QString, QString> csv = como_o_libreoffice_mostra(p, planilhas);
    // Stops here if no CSV appeared. Below, a missing sheet gives an empty string from value(), so
    // its check fails without a crash.
    ASSERT_FALSE(csv.isEmpty()) << "LibreOffice não converteu";

    // 1.234,22 + 1.234,33 unbooked; 10.000,07 booked without XML.
    EXPECT_TRUE(csv.value("cruz-Resumo").contains(QStringLiteral("Só no XML (não escriturado);2;2.468,55"))) << csv.value("cruz-Resumo").toStdString();
    EXPECT_TRUE(csv.value("cruz-Resumo").contains(QStringLiteral("Só no SPED (sem XML);1;10.000,07")));
    // The empty cells between the label and the amounts are part of the expected text, so this
    // also fixes the columns in which the totals appear.
    EXPECT_TRUE(csv.value("bal-Balancete").contains(QStringLiteral("TOTAIS;;;;1.234,56;1.000,01;0,03;2.234,54")));
    EXPECT_TRUE(csv.value("bal-Resumo").contains(QStringLiteral("Diferença;999,98")));
    EXPECT_TRUE(csv.value("aud-Diagnóstico").contains(QStringLiteral("IBS apurado no lote;3,69")));
    EXPECT_TRUE(csv.value("aud-Diagnóstico").contains(QStringLiteral("CBS apurado no lote;33,33")));
    // 1.234,11 + 1.234,22 + 1.234,33 in January 2024.
    EXPECT_TRUE(csv.value("comp-Por competência").contains(QStringLiteral("03/2024;3;3.702,66"))) << csv.value("comp-Por competência").toStdString();
    EXPECT_TRUE(csv.value("iss-Resumo").contains(QStringLiteral("Valor dos serviços;3.333,33")));
    EXPECT_TRUE(csv.value("iss-Resumo").contains(QStringLiteral("ISS destacado;166,67")));
    // 3.702,66 x 9,25 % item by item: 114,16 + 114,17 + 114,18.
    EXPECT_TRUE(csv.value("cred-Resumo").contains(QStringLiteral("Potencial estimado;342,51"))) << csv.value("cred-Resumo").toStdString();
}
