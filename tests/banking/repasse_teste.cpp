// Marketplace payout reports: columns from header words, signs of refunds, divergences.
#include "apoio/apoio.h"

#include "banking/repasse.h"
#include "comum/erro.h"
#include "comum/planilha.h"

#include <gtest/gtest.h>

using namespace arquedoc;

// Looks each key up with -1 as the default because 0 is a valid index: a column missing from the
// map would otherwise pass as the first one.
TEST(Repasse, ColunasPelasPalavrasDoCabecalho) {
    QMap<QString, int> m = _mapear_colunas_repasse(
        {"Data da venda", "N.º de venda", "Valor total", "Tarifa de venda", "Envio", "Total líquido"});
    EXPECT_EQ(m.value("data", -1), 0);
    EXPECT_EQ(m.value("pedido", -1), 1);
    EXPECT_EQ(m.value("bruto", -1), 2);
    EXPECT_EQ(m.value("tarifa", -1), 3);
    EXPECT_EQ(m.value("frete", -1), 4);
    EXPECT_EQ(m.value("liquido", -1), 5);
    // "iss" inside "comissão" is not the tax column.
    m = _mapear_colunas_repasse({"Data", "Pedido", "Valor bruto", "Taxa de venda", "Comissão afiliado", "ISS", "Líquido"});
    // Two headers here could be the fee, "Taxa de venda" at 3 and "Comissão afiliado" at 4. The
    // earlier one keeps the key, and the tax is found at 5, under "ISS".
    EXPECT_EQ(m.value("tarifa", -1), 3);
    EXPECT_EQ(m.value("imposto", -1), 5);
    // With no other fee header, "Comissão" becomes the fee column, and the letters "iss" inside it
    // still must not create a tax column.
    m = _mapear_colunas_repasse({"Data", "Comissão", "Valor bruto"});
    EXPECT_FALSE(m.contains("imposto"));
    EXPECT_EQ(m.value("tarifa", -1), 1);
}

TEST(Repasse, Valores) {
    const std::pair<const char*, double> casos[] = {{"(12,50)", -12.50}, {"R$ 1.234,56", 1234.56}, {"--", 0.0},
                                                    {"1.234", 1.234},    {"12,50", 12.50},         {"-8,00", -8.0},
                                                    {"abc", 0.0},        {"", 0.0}};
    // Parentheses and a leading minus both give negatives, and text that is not a number gives 0
    // instead of an error. A lone dot is a decimal point ("1.234" is 1.234), but with a comma
    // present it groups thousands ("1.234,56" is 1234.56).
    for (const auto& [t, v] : casos) EXPECT_DOUBLE_EQ(ler_valor_repasse(QString::fromUtf8(t)), v) << t;
}

TEST(Repasse, CabecalhoAbaixoDoTituloEDevolucao) {
    teste::Pasta pasta;
    const QString csv = pasta.escrever(
        "repasse.csv",
        "Relatório de vendas\nPeríodo: março/2026\n\n"
        "Data;Pedido;Descrição;Valor bruto;Tarifa;Frete;Imposto;Líquido\n"
        "01/03/2026;A1;Venda;100,00;-12,00;-8,00;;80,00\n"
        "02/03/2026;A2;Venda;200,00;-24,00;-10,00;;166,00\n"
        "03/03/2026;A1;Devolução;-100,00;12,00;8,00;;-80,00\n"
        "04/03/2026;A3;Venda;50,00;-6,00;0,00;;42,00\n"
        "05/03/2026;;Retenção;;;;-3,00;\n");
    const LeituraRepasse l = ler_repasse_marketplace(csv);
    // The header's line counts from 1 and includes the blank line: title, period, blank, header.
    EXPECT_EQ(l.linha_cabecalho, 4);
    ASSERT_EQ(l.lancamentos.size(), 4u);  // the tax-only line is dropped
    const QString xlsx = pasta.caminho("r.xlsx");
    const ResultadoRepasse r = relatorio_repasse(csv, xlsx);
    // The refund gives its fee back: no divergence there; A3 got 2,00 less.
    EXPECT_EQ(r.divergentes, 1);
    EXPECT_EQ(r.pedidos, 3);
    // The totals are signed, so the A1 refund cancels the A1 sale: 100 + 200 - 100 + 50 = 250.
    // Fees come out as costs, 12 + 24 - 12 + 6 = 30, and freight as 8 + 10 - 8 + 0 = 10.
    EXPECT_DOUBLE_EQ(r.bruto, 250.0);
    EXPECT_DOUBLE_EQ(r.tarifa, 30.0);
    EXPECT_DOUBLE_EQ(r.frete, 10.0);
    EXPECT_DOUBLE_EQ(r.liquido, 208.0);
    // 250 - 30 - 10 = 210 against the 208 reported. The missing 2,00 is A3 alone, where 50 - 6 - 0
    // gives 44 and the report says 42.
    EXPECT_DOUBLE_EQ(r.calculado, 210.0);
    EXPECT_DOUBLE_EQ(r.diferenca, -2.0);
    const PastaLida wb = ler_xlsx(xlsx);
    ASSERT_EQ(wb.abas.size(), 4u);
    EXPECT_EQ(wb.abas[2].nome, QStringLiteral("Divergências"));
    // A header row and the single divergent entry.
    ASSERT_EQ(wb.abas[2].linhas.size(), 2u);
    EXPECT_EQ(wb.abas[2].linhas[1][1].texto, QStringLiteral("A3"));
    EXPECT_DOUBLE_EQ(wb.abas[2].linhas[1][7].numero, -2.0);
    EXPECT_EQ(wb.abas[3].nome, QStringLiteral("Por pedido"));
    EXPECT_EQ(wb.abas[3].linhas[1][0].texto, QStringLiteral("A1"));
    // Both A1 lines fall into one row, where the 100,00 sale and the -100,00 refund add up to
    // zero.
    EXPECT_DOUBLE_EQ(wb.abas[3].linhas[1][2].numero, 0.0);

    // Costs printed as positives, in a Latin-1 file.
    const QString latin = pasta.escrever("l.csv", "Data;Pedido;Pre\xe7o;Comiss\xe3o;Frete;L\xedquido\n"
                                                  "01/03/2026;B1;100,00;12,00;8,00;80,00\n"
                                                  "02/03/2026;B1;-100,00;-12,00;-8,00;-80,00\n");
    const ResultadoRepasse p = relatorio_repasse(latin, pasta.caminho("p.xlsx"));
    // The sign of the costs follows the sale here: 100 - 12 - 8 = 80, and the refund gives -100 +
    // 12 + 8 = -80, so both lines agree with their net value.
    EXPECT_EQ(p.divergentes, 0);
    EXPECT_EQ(p.colunas_reconhecidas, QStringList({"data", "pedido", "bruto", "tarifa", "frete", "liquido"}));

    try {
        ler_repasse_marketplace(pasta.escrever("x.csv", "Nome;Valor bruto\nA;1,00\n"));
        // Reached only when nothing was thrown, which would otherwise let the test pass without
        // checking the message.
        ADD_FAILURE();
    } catch (const Erro& e) {
        EXPECT_TRUE(e.mensagem().startsWith(QStringLiteral("Não reconheci as colunas deste relatório.")));
    }
    EXPECT_THROW(ler_repasse_marketplace(pasta.escrever("v.csv", "")), Erro);

    teste::Execucao s = teste::rodar_arquedoc({"run", "repasse", csv, "-o", pasta.caminho("cli.xlsx")});
    // Exit code 3 comes with a finished report that has divergences: the summary is still on
    // stdout and the hint on stderr. The average fee is 30 / 250 = 12.0%.
    EXPECT_EQ(s.codigo, 3) << s.erros.toStdString();
    EXPECT_TRUE(s.saida.startsWith(QStringLiteral(
        "4 lançamento(s)   ·   3 pedido(s)   ·   taxa média 12.0%   ·   1 divergência(s)")))
        << s.saida.toStdString();
    EXPECT_TRUE(s.erros.contains(QStringLiteral("Veja a aba Divergências da planilha.")));
}
