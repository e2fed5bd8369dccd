// Service invoices and the ISS assessment.
#include "apoio/apoio.h"
#include "gerador.h"

#include "comum/erro.h"
#include "comum/numeros.h"
#include "comum/planilha.h"
#include "fiscal/nfse.h"

#include <gtest/gtest.h>

using namespace arquedoc;

namespace {

// Checks how service invoices are read, which findings they raise and how a folder of them is
// totalled into a workbook. Each test builds a note in memory, turns it into XML, and passes it
// either straight to the reader or through a folder to apurar_nfse or the command line. The base
// note is built to raise no finding: its ISS is 5% of the value (1000.00 is 100000 cents, times 5
// over 10000 gives 50.00) and it carries an IRRF amount. A test then changes one field, so the
// finding it expects can only come from that change. Money read back is in whole cents.
teste::NfseTeste servico(const QString& numero, const QString& valor) {
    teste::NfseTeste n;
    n.numero = numero;
    n.valor_servicos = valor;
    n.valor_liquido.clear();
    n.aliquota = QStringLiteral("5.00");
    n.valor_iss = QString::number(ler_centavos(valor).value_or(0) * 5 / 10000.0, 'f', 2);
    n.irrf = QStringLiteral("15.00");
    return n;
}

// Goes through a real file because the reader takes a path. The Pasta is a local, so it stays
// alive until the returned document has been built.
DocumentoFiscal ler(const QByteArray& xml) {
    teste::Pasta p;
    return ler_xml_fiscal(p.escrever(QStringLiteral("n.xml"), xml));
}

// Returns the complete list of findings, and the tests compare it whole, so an unexpected extra
// finding fails a case just as a missing one does.
QStringList achados(const teste::NfseTeste& n, const QHash<QString, std::vector<ServicoEscriturado>>* sped = nullptr) {
    return apontamentos_nfse(ler(teste::nfse_abrasf({n})), sped);
}

// The reference points into p.abas, so the PastaLida must be a named variable that outlives it;
// passing a temporary would leave it dangling. A missing sheet throws, which ends the test as a
// failure instead of handing back an empty sheet.
const AbaLida& aba(const PastaLida& p, const QString& nome) {
    for (const AbaLida& a : p.abas)
        if (a.nome == nome) return a;
    throw std::runtime_error("sem a aba");
}

}  // namespace

TEST(Nfse, LeituraAbrasfENacional) {
    // The value is written with Brazilian separators here, and with a decimal point in the last
    // check of this block. Both spellings of 3200 must come out as 320000 cents.
    teste::NfseTeste n = servico(QStringLiteral("15"), QStringLiteral("3.200,00"));
    // A rate written as a fraction must be read as a percentage: 0.05 becomes 5.0. The ISS agrees
    // with it, 5% of 3200,00 being 160,00.
    n.aliquota = QStringLiteral("0.05");
    n.valor_iss = QStringLiteral("160,00");
    const ServicoNfse s = ler(teste::nfse_abrasf({n})).servico;
    EXPECT_EQ(s.valor, 320000);
    EXPECT_EQ(s.base, 320000);
    EXPECT_DOUBLE_EQ(s.aliquota, 5.0);
    EXPECT_EQ(s.iss, 16000);
    // The provider's block holds RazaoSocial and, under its identification, Cnpj.
    EXPECT_EQ(s.prestador, QStringLiteral("PRESTADORA DE SERVICOS LTDA"));
    EXPECT_EQ(s.cnpj_prestador, QStringLiteral("11222333000181"));
    EXPECT_EQ(s.tomador, QStringLiteral("EMPRESA TOMADORA"));
    EXPECT_EQ(s.cnpj_tomador, QStringLiteral("12345678000195"));
    EXPECT_EQ(ler(teste::nfse_abrasf({servico(QStringLiteral("1"), QStringLiteral("3200.00"))})).servico.valor, 320000);

    // ABRASF IssRetido is a flag: 2 is "não", never R$ 2,00; 1 withholds the ISS shown.
    teste::NfseTeste nao = servico(QStringLiteral("2"), QStringLiteral("1000.00"));
    nao.iss_retido_flag = QStringLiteral("2");
    const ServicoNfse sn = ler(teste::nfse_abrasf({nao})).servico;
    EXPECT_FALSE(sn.retido);
    EXPECT_EQ(sn.iss_retido, 0);
    // Only the flag changes and no withheld amount is set, so the 5000 cents expected below are
    // the note's own ISS, 5% of 1000.00.
    nao.iss_retido_flag = QStringLiteral("1");
    const ServicoNfse ss = ler(teste::nfse_abrasf({nao})).servico;
    EXPECT_TRUE(ss.retido);
    EXPECT_EQ(ss.iss_retido, 5000);

    // The national layout's names.
    teste::NfseTeste nac;
    nac.valor_servicos = QStringLiteral("2000.00");
    nac.valor_liquido = QStringLiteral("1900.00");
    nac.valor_iss = QStringLiteral("100.00");
    // The same digit means the opposite in the two layouts: 2 here marks the ISS as withheld,
    // while in the ABRASF flag above it means not withheld. The reader must therefore know the
    // layout before it interprets the code.
    nac.tp_ret = QStringLiteral("2");
    // The six-digit national code is reduced to the list item: 070201 loses its leading zero and
    // its last two digits and becomes 7.02.
    nac.item = QStringLiteral("070201");
    const ServicoNfse sv = ler(teste::nfse_nacional(nac)).servico;
    EXPECT_EQ(sv.valor, 200000);
    EXPECT_EQ(sv.iss, 10000);
    EXPECT_EQ(sv.liquido, 190000);
    EXPECT_TRUE(sv.retido);
    EXPECT_EQ(sv.iss_retido, 10000);
    EXPECT_EQ(sv.item_lista, QStringLiteral("7.02"));
    EXPECT_EQ(sv.prestador, QStringLiteral("PRESTADORA DE SERVICOS LTDA"));
    EXPECT_EQ(sv.tomador, QStringLiteral("EMPRESA TOMADORA"));
    EXPECT_EQ(sv.cnpj_tomador, QStringLiteral("12345678000195"));
}

TEST(Nfse, Apontamentos) {
    teste::NfseTeste n = servico(QStringLiteral("1"), QStringLiteral("1000.00"));
    // Repeats the fractional rate, now through the arithmetic check: 1000.00 at 0.05 gives 50.00,
    // which matches the ISS, so the list is empty. Lowering the ISS to 45.00 is then enough to
    // raise the mismatch.
    n.aliquota = QStringLiteral("0.05");
    n.valor_iss = QStringLiteral("50.00");
    EXPECT_EQ(achados(n), QStringList());
    n.valor_iss = QStringLiteral("45.00");
    EXPECT_EQ(achados(n), QStringList{QStringLiteral("ISS destacado R$ 45.00, cálculo dá R$ 50.00")});

    teste::NfseTeste base = servico(QStringLiteral("1"), QStringLiteral("1000.00"));
    // The base exceeds the service value by two cents. The ISS can stay at 50.00 because 5% of
    // 1000.02 is 50.001, which still rounds to 50.00, so the base is the only finding.
    base.base = QStringLiteral("1000.02");
    base.valor_iss = QStringLiteral("50.00");
    EXPECT_EQ(achados(base), QStringList{QStringLiteral("base de cálculo maior que o valor do serviço")});

    teste::NfseTeste item = servico(QStringLiteral("1"), QStringLiteral("1000.00"));
    item.item = QStringLiteral("7.02");
    EXPECT_EQ(achados(item), QStringList{QStringLiteral(
                                 "item 7.02 — retenção do ISS pelo tomador é a regra usual e a nota não traz retenção")});
    // Without the dot, 702 is not taken as item 7.02, so the withholding reminder does not appear.
    item.item = QStringLiteral("702");
    EXPECT_EQ(achados(item), QStringList());
    item.item = QStringLiteral("7.02");
    // Marking the ISS as withheld settles the reminder for item 7.02. No separate withheld amount
    // is given yet, so there is nothing to disagree with the 50.00 shown.
    item.iss_retido_flag = QStringLiteral("1");
    EXPECT_EQ(achados(item), QStringList());
    // An explicit withheld amount is compared with the ISS shown on the note, and 40.00 against
    // 50.00 is reported.
    item.valor_iss_retido = QStringLiteral("40.00");
    EXPECT_EQ(achados(item), QStringList{QStringLiteral("ISS retido R$ 40.00 diferente do destacado R$ 50.00")});

    teste::NfseTeste grande = servico(QStringLiteral("1"), QStringLiteral("5000.00"));
    // The IRRF has to be cleared, since the base note always carries one and would hide this
    // finding. The limit is inclusive: 5000.00 is reported and 4999.99, one cent less, is not.
    grande.irrf.clear();
    grande.item = QStringLiteral("17.01");
    EXPECT_EQ(achados(grande), QStringList{QStringLiteral("acima de R$ 5.000 sem IRRF destacado — conferir se cabia retenção")});
    grande = servico(QStringLiteral("1"), QStringLiteral("4999.99"));
    grande.irrf.clear();
    grande.item = QStringLiteral("17.01");
    EXPECT_EQ(achados(grande), QStringList());
}

TEST(Nfse, ApuracaoComOSpedContribuicoes) {
    teste::Pasta p;
    // Books two invoices: 000123 for the taker that the generated notes use, and 000125 for a
    // different one. The zeros in front of 123 must not stop it from matching note 123.
    const QString sped = p.escrever(
        QStringLiteral("contrib.txt"),
        teste::sped_de({QStringLiteral("|0000|006|0|0||01012024|31012024|PRESTADORA|11222333000181|SP|3550308||00|0|"),
                        QStringLiteral("|0001|0|"),
                        QStringLiteral("|0150|TOMA|EMPRESA TOMADORA|01058|12345678000195||||||||"),
                        QStringLiteral("|0150|OUTRO|OUTRA EMPRESA|01058|99888777000166||||||||"),
                        QStringLiteral("|A001|0|"),
                        QStringLiteral("|A100|1|0|TOMA|00|1||000123||10012024|10012024|1000,00|0|0|1000,00|6,50|1000,00|30,00|0|0|50,00|"),
                        QStringLiteral("|A100|1|0|OUTRO|00|1||000125||10012024|10012024|700,00|0|0|700,00|0|700,00|0|0|0|0|")}));
    p.escrever(QStringLiteral("x/123.xml"), teste::nfse_abrasf({servico(QStringLiteral("123"), QStringLiteral("1000.00"))}));
    p.escrever(QStringLiteral("x/124.xml"), teste::nfse_abrasf({servico(QStringLiteral("124"), QStringLiteral("800.00"))}));
    // 125 is booked, but for another taker: not this invoice.
    p.escrever(QStringLiteral("x/125.xml"), teste::nfse_abrasf({servico(QStringLiteral("125"), QStringLiteral("700.00"))}));
    // A note with no service value is counted apart in sem_valor and stays out of the note count
    // and the totals.
    p.escrever(QStringLiteral("x/zero.xml"), teste::nfse_abrasf({servico(QStringLiteral("126"), QStringLiteral("0.00"))}));
    // Truncated XML becomes one entry in falhas; the rest of the folder is still processed.
    p.escrever(QStringLiteral("x/ruim.xml"), "<CompNfse><Nfse>");
    const QString destino = p.caminho(QStringLiteral("iss.xlsx"));
    const ResultadoNfse r = apurar_nfse(p.caminho(QStringLiteral("x")), destino, sped);
    EXPECT_EQ(r.notas, 3);
    // Notes 124 and 125 are the two findings: the first is not booked at all, the second only
    // under another taker's CNPJ.
    EXPECT_EQ(r.apontamentos, 2);
    EXPECT_EQ(r.sem_valor, 1);
    EXPECT_EQ(r.falhas.size(), 1);
    // In cents: 1000.00 + 800.00 + 700.00 is 2500.00, and the ISS at 5% is 50.00 + 40.00 + 35.00,
    // or 125.00.
    EXPECT_EQ(r.servicos, 250000);
    EXPECT_EQ(r.iss, 12500);
    const PastaLida l = ler_xlsx(destino);
    QStringList nomes;
    for (const auto& a : l.abas) nomes << a.nome;
    EXPECT_EQ(nomes, (QStringList{"Resumo", "Apuração", "Apontamentos", "Leia antes"}));
    const AbaLida& ap = aba(l, QStringLiteral("Apuração"));
    // One heading row plus the three counted notes, in the order 123, 124, 125. This has to be an
    // ASSERT because the lines below index into those rows.
    ASSERT_EQ(ap.linhas.size(), 4u);
    EXPECT_NEAR(ap.linhas[1][17].numero, 1000.00, 1e-9);
    // No finding: the last cell is empty, so the row read back ends before it.
    EXPECT_LE(ap.linhas[1].size(), 18u);
    EXPECT_EQ(ap.linhas[2][18].texto, QStringLiteral("não localizada no SPED Contribuições"));
    EXPECT_EQ(ap.linhas[3][18].texto, QStringLiteral("não localizada no SPED Contribuições"));
    const AbaLida& rs = aba(l, QStringLiteral("Resumo"));
    // Indexes the summary by its first column so that the checks do not depend on row positions.
    // Rows with fewer than two cells are skipped, and a label that is absent yields an empty
    // string, which fails the comparison.
    std::map<QString, QString> linhas;
    for (const auto& x : rs.linhas)
        if (x.size() >= 2) linhas[x[0].texto] = x[1].texto;
    EXPECT_EQ(linhas[QStringLiteral("Valor dos serviços")], QStringLiteral("2500"));
    EXPECT_EQ(linhas[QStringLiteral("Notas sem valor de serviço (fora)")], QStringLiteral("1"));
    EXPECT_EQ(linhas[QStringLiteral("Arquivos que não puderam ser lidos")], QStringLiteral("1"));
    EXPECT_EQ(linhas[QStringLiteral("SPED conferido")], QStringLiteral("sim"));
}

TEST(Nfse, SemNotaDeServicoEPelaLinhaDeComando) {
    teste::Pasta p;
    // The folder does hold a valid document, but it is a goods invoice, so the run must stop with
    // an error and not produce an empty assessment.
    p.escrever(QStringLiteral("x/nfe.xml"), teste::NotaTeste{}.xml());
    try {
        apurar_nfse(p.caminho(QStringLiteral("x")), p.caminho(QStringLiteral("o.xlsx")));
        // Reached only if nothing was thrown. FAIL returns from the test and throws nothing
        // itself, so the catch below cannot swallow it.
        FAIL();
    } catch (const Erro& e) {
        EXPECT_TRUE(e.mensagem().startsWith(QStringLiteral("Nenhuma NFS-e reconhecida.\n\n")));
    }
    // An EFD ICMS/IPI given as the EFD-Contribuições: said, not read as "nothing booked".
    p.escrever(QStringLiteral("z/1.xml"), teste::nfse_abrasf({servico(QStringLiteral("1"), QStringLiteral("100.00"))}));
    // The folder z holds a readable service invoice, so the error can only come from the kind of
    // SPED file supplied.
    const QString icms = p.escrever(QStringLiteral("icms.txt"),
                                    teste::sped_de({QStringLiteral("|0000|017|0|01012024|31012024|X|12345678000195||SP|"),
                                                    QStringLiteral("|C001|1|")}));
    try {
        apurar_nfse(p.caminho(QStringLiteral("z")), p.caminho(QStringLiteral("o.xlsx")), icms);
        FAIL();
    } catch (const Erro& e) {
        EXPECT_TRUE(e.mensagem().startsWith(QStringLiteral("O arquivo do SPED escolhido é uma EFD ICMS/IPI, sem registros A100.")))
            << e.mensagem().toStdString();
    }
    teste::NfseTeste n = servico(QStringLiteral("7"), QStringLiteral("1234.56"));
    // 5% of 1234.56 is 61.73, so an ISS of 10.00 guarantees one finding for the command-line run.
    n.valor_iss = QStringLiteral("10.00");
    p.escrever(QStringLiteral("y/7.xml"), teste::nfse_abrasf({n}));
    const teste::Execucao s = teste::rodar_arquedoc({QStringLiteral("run"), QStringLiteral("nfse"), p.caminho(QStringLiteral("y")),
                                                     QStringLiteral("-o"), p.caminho(QStringLiteral("iss.xlsx"))});
    // A run that finishes but has findings exits with 3. The summary goes to standard output and
    // the warning to standard error, and they are checked separately.
    EXPECT_EQ(s.codigo, 3) << s.erros.toStdString();
    EXPECT_EQ(s.saida.section(QChar('\n'), 0, 0),
              QStringLiteral("1 nota(s)   ·   1 com apontamento   ·   ISS R$ 10,00   ·   retido R$ 0,00"));
    EXPECT_TRUE(s.erros.contains(QStringLiteral("1 nota(s) com divergência a examinar.")));
}
