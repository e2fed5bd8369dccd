// PIS/COFINS credit tracing.
#include "apoio/apoio.h"
#include "gerador.h"

#include "comum/erro.h"
#include "comum/planilha.h"
#include "fiscal/credito.h"

#include <gtest/gtest.h>

using namespace arquedoc;

namespace {

// Only NCM, the two CSTs and the value vary; everything else keeps the generator's defaults. An
// empty CST string makes the XML leave out that tax's group, which is how the tests build an item
// without PIS/COFINS.
teste::ItemTeste item(const QString& ncm, const QString& pis, const QString& cofins, const QString& valor = QStringLiteral("1000.00")) {
    teste::ItemTeste i;
    i.ncm = ncm;
    i.cst_pis = pis;
    i.cst_cofins = cofins;
    i.valor = valor;
    return i;
}

// Sends the item through a real file: a one-item note is written to a temporary folder and parsed
// back, so the tests judge what the reader found and not what the generator was given. The item is
// returned by value because the parsed note is a temporary, and at(0) throws if no item was read.
ItemFiscal lido(const teste::ItemTeste& i) {
    teste::NotaTeste n;
    n.itens = {i};
    teste::Pasta p;
    return ler_xml_fiscal(p.escrever(QStringLiteral("n.xml"), n.xml())).itens.at(0);
}

// The result refers into p, so the workbook must be kept in a variable that outlives it. A missing
// sheet throws and so fails the test at the lookup.
const AbaLida& aba(const PastaLida& p, const QString& nome) {
    for (const AbaLida& a : p.abas)
        if (a.nome == nome) return a;
    throw std::runtime_error("sem a aba");
}

}  // namespace

TEST(Credito, FamiliaDoNcm) {
    // The code is given with its dots here, while the notes carry it as plain digits; both forms
    // must find the family.
    EXPECT_EQ(_ncm_monofasico(QStringLiteral("2202.10.00")), QStringLiteral("refrigerantes e bebidas açucaradas"));
    EXPECT_EQ(_ncm_monofasico(QStringLiteral("2106.90.10")), QStringLiteral("preparações para bebidas"));
    // Shares the heading 2106 with the code above yet has no family, so four digits are not enough
    // to decide this one.
    EXPECT_EQ(_ncm_monofasico(QStringLiteral("2106.10.00")), std::nullopt);
    // A code cut to three digits must give no family, even though 2202 starts with it.
    EXPECT_EQ(_ncm_monofasico(QStringLiteral("220")), std::nullopt);
}

TEST(Credito, MotivosDoItem) {
    struct Caso {
        teste::ItemTeste item;
        QStringList motivos;
    };
    const QString normal = QStringLiteral("NCM 22021000 é monofásico (refrigerantes e bebidas açucaradas) e o item está com CST %1 — tributação normal");
    // The lists are compared in order: the reason about the NCM comes before the one about
    // differing CSTs. An empty list means the item raises no suspicion.
    const std::vector<Caso> casos = {
        {item("22021000", "01", "01"), {normal.arg("01")}},
        {item("22021000", "04", "04"), {}},
        {item("73181500", "01", "06"), {QStringLiteral("CST de PIS (01) diferente do de COFINS (06)")}},
        {item("22021000", "01", "06"), {normal.arg("01"), QStringLiteral("CST de PIS (01) diferente do de COFINS (06)")}},
        // The CST named is the one that taxes normally, not the first one found.
        {item("22021000", "06", "01"), {normal.arg("01"), QStringLiteral("CST de PIS (06) diferente do de COFINS (01)")}},
        {item("22021000", "", ""),
         {QStringLiteral("NCM 22021000 é monofásico (refrigerantes e bebidas açucaradas) e o item não traz CST de PIS/COFINS — "
                         "conferir a escrituração")}},
    };
    for (const Caso& c : casos) {
        const ItemFiscal i = lido(c.item);
        EXPECT_EQ(motivos_do_item(i, _ncm_monofasico(i.ncm)), c.motivos) << c.item.cst_pis.toStdString() << c.item.cst_cofins.toStdString();
    }
    // A fuel item: the ICMS02 CST "02" comes first and is not the PIS CST.
    teste::ItemTeste comb = item("27101259", "04", "04");
    comb.icms02 = true;
    const ItemFiscal c = lido(comb);
    EXPECT_EQ(c.cst_pis, QStringLiteral("04"));
    EXPECT_TRUE(motivos_do_item(c, _ncm_monofasico(c.ncm)).isEmpty());
}

TEST(Credito, RastreamentoDoLote) {
    teste::Pasta p;
    teste::NotaTeste a;
    a.numero = QStringLiteral("10");
    // Only the first and third items are cases: a soft drink taxed normally and a medicine without
    // CST. The 500.00 screw has equal CSTs and no single-phase NCM, so it must add nothing.
    a.itens = {item("22021000", "01", "01", "1000.00"), item("73181500", "01", "01", "500.00"),
               item("30049099", "", "", "2000.00")};
    // The copies keep the same three items, so a cancelled or denied note that slipped in would
    // raise the case count and the potential as well as the note count.
    teste::NotaTeste canc = a;
    canc.numero = QStringLiteral("11");
    canc.c_stat = QStringLiteral("101");
    teste::NotaTeste den = a;
    den.numero = QStringLiteral("12");
    den.c_stat = QStringLiteral("302");
    p.escrever(QStringLiteral("x/a.xml"), a.xml());
    p.escrever(QStringLiteral("x/c.xml"), canc.xml());
    p.escrever(QStringLiteral("x/d.xml"), den.xml());
    const QString destino = p.caminho(QStringLiteral("c.xlsx"));
    const ResultadoCredito r = rastrear_creditos(p.caminho(QStringLiteral("x")), destino);
    EXPECT_EQ(r.notas, 1);  // cancelled and denied are not analysed
    EXPECT_EQ(r.casos, 2);
    // 1000,00 x 9,25 % = 92,50; 2000,00 x 9,25 % = 185,00.
    EXPECT_EQ(r.potencial, 9250 + 18500);
    EXPECT_EQ(r.familias.value(QStringLiteral("medicamentos")), 1);
    const PastaLida l = ler_xlsx(destino);
    EXPECT_EQ(l.abas.at(l.ativa).nome, QStringLiteral("Leia antes"));
    QStringList nomes;
    for (const auto& x : l.abas) nomes << x.nome;
    EXPECT_EQ(nomes, (QStringList{"Leia antes", "Resumo", "Casos a examinar"}));
    const AbaLida& casos = aba(l, QStringLiteral("Casos a examinar"));
    // The heading row plus the two cases.
    ASSERT_EQ(casos.linhas.size(), 3u);
    EXPECT_EQ(casos.linhas[1][4].texto, QStringLiteral("3"));  // highest potential first, item 3
    EXPECT_NEAR(casos.linhas[1][12].numero, 185.00, 1e-9);
    EXPECT_NEAR(casos.linhas[2][12].numero, 92.50, 1e-9);

    // The PIS rate is deliberately not a number. The expected 277,50 is 3.000,00 x (1,65 % + 7,6
    // %), so the run must fall back to 1,65 for PIS and still exit with 0.
    const teste::Execucao s = teste::rodar_arquedoc({QStringLiteral("run"), QStringLiteral("credito"), p.caminho(QStringLiteral("x")),
                                                     QStringLiteral("--opt"), QStringLiteral("pis=abc"), QStringLiteral("--opt"),
                                                     QStringLiteral("cofins=7.6"), QStringLiteral("-o"), destino});
    EXPECT_EQ(s.codigo, 0) << s.erros.toStdString();
    EXPECT_EQ(s.saida.section(QChar('\n'), 0, 0),
              QStringLiteral("2 item(ns) com indício em 1 nota(s)   ·   potencial estimado R$ 277,50"));
    EXPECT_TRUE(s.saida.contains(QStringLiteral("O relatório não afirma que há crédito")));
}

TEST(Credito, LoteSemNotaAutorizada) {
    teste::Pasta p;
    teste::NotaTeste c;
    c.c_stat = QStringLiteral("101");
    // The only note in the folder is cancelled, so nothing is left to analyse and the call must
    // throw; reaching FAIL means it returned normally.
    p.escrever(QStringLiteral("x/c.xml"), c.xml());
    try {
        rastrear_creditos(p.caminho(QStringLiteral("x")), p.caminho(QStringLiteral("o.xlsx")));
        FAIL();
    } catch (const Erro& e) {
        EXPECT_EQ(e.mensagem(), QStringLiteral("Nenhuma nota autorizada no lote."));
    }
}
