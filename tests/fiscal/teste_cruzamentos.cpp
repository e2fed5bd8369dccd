// SPED x XML and the ECD trial balance.
#include "apoio/apoio.h"
#include "gerador.h"

#include "app/registro.h"
#include "app/tarefa.h"
#include "comum/erro.h"
#include "comum/planilha.h"
#include "ferramentas.h"
#include "fiscal/cruzamentos.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace arquedoc;

namespace {

// Also the generator's default issuer, and the CNPJ written in the 0000 record, which makes these
// notes the company's own issue.
const QString PROPRIO = QStringLiteral("12345678000195");
const QString FORN_A = QStringLiteral("11222333000181");
const QString FORN_B = QStringLiteral("44555666000172");

// The operation is derived from the issuer flag: emit "0" (own issue) writes operation 1, a sale,
// and "1" (third party) writes 0, a purchase. The value fills both places marked %9, so an empty
// vl leaves both blank, as in a cancelled booking.
QString c100(const QString& emit, const QString& part, const QString& sit, const QString& ser, const QString& num,
             const QString& chave, const QString& vl, const QString& mod = QStringLiteral("55")) {
    return QStringLiteral("|C100|%1|%2|%3|%4|%5|%6|%7|%8|15012024|15012024|%9|0|0,00|0,00|%9|")
        .arg(emit == u"0" ? QStringLiteral("1") : QStringLiteral("0"), emit, part, mod, sit, ser, num, chave, vl);
}

// Changes the value of the single default item. Since v_nf stays empty, the note's total is that
// same value.
teste::NotaTeste nota(const QString& cnpj, const QString& numero, const QString& valor) {
    teste::NotaTeste n;
    n.cnpj = cnpj;
    n.numero = numero;
    n.itens[0].valor = valor;
    return n;
}

// Row label -> (count, value) of the "Resumo" sheet.
std::map<QString, std::pair<double, double>> resumo(const QString& planilha) {
    // The sheet is taken by position, so "Resumo" has to stay first in the workbook. Rows with
    // fewer than three cells are skipped, and a repeated label would keep its last row.
    const PastaLida p = ler_xlsx(planilha);
    std::map<QString, std::pair<double, double>> r;
    for (const auto& l : p.abas.at(0).linhas)
        if (l.size() >= 3) r[l[0].texto] = {l[1].numero, l[2].numero};
    return r;
}

// Returns a reference into p, so callers hold the workbook in a local variable while they read the
// sheet. An unknown name throws.
const AbaLida& aba(const PastaLida& p, const QString& nome) {
    for (const AbaLida& a : p.abas)
        if (a.nome == nome) return a;
    throw std::runtime_error("sem a aba");
}

// A company's SPED file and XML folder that together hold one instance of each outcome of the
// crossing. The files live in pasta, so the paths in sped and xmls are meant for use while the
// Cenario exists.
struct Cenario {
    teste::Pasta pasta;
    QString sped, xmls;
    std::vector<teste::NotaTeste> notas;
    Cenario() {
        // 1 own sale that confers within a cent; 2 a divergence of 0,02; 3 supplier A's
        // 123/1 booked without key; 4 a cancellation booked without values; 5 a key
        // booked twice; 6 a booking without its XML.
        teste::NotaTeste n1 = nota(PROPRIO, QStringLiteral("1"), QStringLiteral("100.01"));
        // Booked below as 100,00, so it is two cents away: a divergence with a tolerance of one
        // cent and a match with 0,02.
        teste::NotaTeste n2 = nota(PROPRIO, QStringLiteral("2"), QStringLiteral("100.02"));
        teste::NotaTeste a123 = nota(FORN_A, QStringLiteral("123"), QStringLiteral("250.00"));
        // Same number, series and model as supplier A's note but never booked. Matching without
        // the issuer could pair it with A's booking.
        teste::NotaTeste b123 = nota(FORN_B, QStringLiteral("123"), QStringLiteral("777.77"));
        teste::NotaTeste n4 = nota(PROPRIO, QStringLiteral("4"), QStringLiteral("40.00"));
        // The XML itself says cancelled, which agrees with situation 02 in its C100 record; the
        // blank value there must not count as a difference.
        n4.c_stat = QStringLiteral("101");
        teste::NotaTeste n5 = nota(PROPRIO, QStringLiteral("5"), QStringLiteral("50.00"));
        // Built only to supply a key for the C100 record. It is left out of notas, so no XML is
        // written for it.
        teste::NotaTeste n6 = nota(PROPRIO, QStringLiteral("6"), QStringLiteral("60.00"));
        notas = {n1, n2, a123, b123, n4, n5};
        // The first booking pads series and number with zeros, while its XML has plain "1".
        // Supplier A's booking has no key, so its issuer can only come from participant FA in the
        // 0150 record.
        QStringList corpo = {
            QStringLiteral("|0000|017|0|01012024|31012024|EMPRESA X LTDA|%1||SP|111111111111|3550308|||A|1|").arg(PROPRIO),
            QStringLiteral("|0001|0|"),
            QStringLiteral("|0150|FA|FORNECEDOR A|01058|%1||1111|3550308||RUA|1||CENTRO|").arg(FORN_A),
            QStringLiteral("|0150|FB|FORNECEDOR B|01058|%1||2222|3550308||RUA|2||CENTRO|").arg(FORN_B),
            QStringLiteral("|C001|0|"),
            c100(QStringLiteral("0"), QStringLiteral("CLI"), QStringLiteral("00"), QStringLiteral("001"), QStringLiteral("000000001"), n1.chave(), QStringLiteral("100,00")),
            c100(QStringLiteral("0"), QStringLiteral("CLI"), QStringLiteral("00"), QStringLiteral("1"), QStringLiteral("2"), n2.chave(), QStringLiteral("100,00")),
            c100(QStringLiteral("1"), QStringLiteral("FA"), QStringLiteral("00"), QStringLiteral("1"), QStringLiteral("123"), QString(), QStringLiteral("250,00")),
            c100(QStringLiteral("0"), QStringLiteral("CLI"), QStringLiteral("02"), QStringLiteral("1"), QStringLiteral("4"), n4.chave(), QString()),
            c100(QStringLiteral("0"), QStringLiteral("CLI"), QStringLiteral("00"), QStringLiteral("1"), QStringLiteral("5"), n5.chave(), QStringLiteral("50,00")),
            c100(QStringLiteral("0"), QStringLiteral("CLI"), QStringLiteral("00"), QStringLiteral("1"), QStringLiteral("5"), n5.chave(), QStringLiteral("50,00")),
            c100(QStringLiteral("0"), QStringLiteral("CLI"), QStringLiteral("00"), QStringLiteral("1"), QStringLiteral("6"), n6.chave(), QStringLiteral("1.060,00")),
        };
        sped = pasta.escrever(QStringLiteral("efd.txt"), teste::sped_de(corpo));
        // The CNPJ is part of the file name because two suppliers share the number 123; with the
        // number alone, one file would take the other's name.
        for (const auto& n : notas) pasta.escrever(QStringLiteral("xml/%1-%2.xml").arg(n.cnpj, n.numero), n.xml());
        // Two files that no C100 record can match: a CT-e, which must be counted as outside the
        // crossing, and a truncated XML, which must become a failure without stopping the batch.
        pasta.escrever(QStringLiteral("xml/cte.xml"), teste::cte(QStringLiteral("9"), QStringLiteral("80.00"), n1.chave()));
        pasta.escrever(QStringLiteral("xml/ruim.xml"), "<nfeProc");
        xmls = pasta.caminho(QStringLiteral("xml"));
    }
};

}  // namespace

TEST(SpedXml, ValorDoSpedELeituraDoC100) {
    // Amounts are read into whole cents, with or without the thousands dot. Empty and unreadable
    // text both give 0, so a blank value in a C100 record is not an error.
    EXPECT_EQ(_valor_sped(QStringLiteral("1234,56")), 123456);
    EXPECT_EQ(_valor_sped(QStringLiteral("1.234,56")), 123456);
    EXPECT_EQ(_valor_sped(QString()), 0);
    EXPECT_EQ(_valor_sped(QStringLiteral("abc")), 0);
    teste::Pasta p;
    const QString s = p.escrever(QStringLiteral("s.txt"),
                                 teste::sped_de({QStringLiteral("|0000|017|0|01012024|31012024|X|%1||SP|").arg(PROPRIO),
                                                 QStringLiteral("|C001|0|"),
                                                 c100(QStringLiteral("0"), QStringLiteral("P"), QStringLiteral("00"), QStringLiteral("001"), QStringLiteral("000000123"), QString(), QStringLiteral("1,00")),
                                                 c100(QStringLiteral("1"), QStringLiteral("P"), QStringLiteral("07"), QStringLiteral("000"), QStringLiteral("7"), QString(), QStringLiteral("1,00"))}));
    const auto docs = extrair_documentos_sped(ler_sped(s));
    ASSERT_EQ(docs.size(), 2u);
    // Padding zeros are dropped so that the SPED's 000000123 and 001 compare equal to the XML's
    // 123 and 1.
    EXPECT_EQ(docs[0].numero, QStringLiteral("123"));
    EXPECT_EQ(docs[0].serie, QStringLiteral("1"));
    EXPECT_EQ(docs[0].operacao, QStringLiteral("saída"));
    EXPECT_EQ(docs[0].cnpj_emitente, PROPRIO);  // own issue: the 0000 CNPJ
    // A series made only of zeros keeps one of them and does not become empty.
    EXPECT_EQ(docs[1].serie, QStringLiteral("0"));
    EXPECT_EQ(docs[1].situacao, QStringLiteral("complementar extemporâneo"));
    EXPECT_EQ(docs[1].operacao, QStringLiteral("entrada"));
}

TEST(SpedXml, CruzamentoPorChaveEPorEmitente) {
    Cenario c;
    const QString destino = c.pasta.caminho(QStringLiteral("cruz.xlsx"));
    QStringList msgs;
    // The tolerance is in whole cents here, so 1 means R$ 0,01. The callback collects the progress
    // messages.
    const ResultadoCruzamento r = cruzar_sped_xml(c.sped, c.xmls, destino, 1, [&](const QString& m) { msgs << m; });
    EXPECT_TRUE(msgs.contains(QStringLiteral("Lendo o arquivo do SPED...")));
    EXPECT_TRUE(msgs.contains(QStringLiteral("Cruzando...")));
    // Confer: 1 (within a cent), supplier A's 123 by number, series, model and issuer,
    // the cancellation booked without values, the first booking of 5.
    EXPECT_EQ(r.conferem, 4);
    // 2 (0,02 apart) and the second booking of 5.
    EXPECT_EQ(r.divergencias, 2);
    // Supplier B's 123/1 is not supplier A's: it stays unbooked.
    EXPECT_EQ(r.so_xml, 1);
    EXPECT_EQ(r.valor_so_xml, 77777);
    // Checks against the input: 4 matches, 2 divergences and this 1 account for the seven C100
    // records, the repeated booking of note 5 being counted on its own.
    EXPECT_EQ(r.so_sped, 1);
    EXPECT_EQ(r.valor_so_sped, 106000);
    EXPECT_EQ(r.fora, 1);  // the CT-e is not crossed with C100
    EXPECT_EQ(r.falhas.size(), 1);

    const PastaLida p = ler_xlsx(destino);
    QStringList nomes;
    for (const auto& a : p.abas) nomes << a.nome;
    EXPECT_EQ(nomes, (QStringList{"Resumo", "Só no XML", "Só no SPED", "Divergência de valor", "Conferem"}));
    const auto res = resumo(destino);
    // Independent sums, in cents, of what each group holds.
    EXPECT_EQ(res.at(QStringLiteral("Conferem")).first, 4);
    // The sums use the XML's values: 100.01 although 100,00 was booked, and 40.00 for the
    // cancelled note whose booking is blank.
    EXPECT_NEAR(res.at(QStringLiteral("Conferem")).second, 100.01 + 250.00 + 40.00 + 50.00, 1e-9);
    EXPECT_NEAR(res.at(QStringLiteral("Divergência de valor")).second, 100.02 + 50.00, 1e-9);
    EXPECT_NEAR(res.at(QStringLiteral("Só no XML (não escriturado)")).second, 777.77, 1e-9);
    EXPECT_NEAR(res.at(QStringLiteral("Só no SPED (sem XML)")).second, 1060.00, 1e-9);
    const AbaLida& so_xml = aba(p, QStringLiteral("Só no XML"));
    // The heading row plus supplier B's note, identified by the issuer's CNPJ in column 5.
    ASSERT_EQ(so_xml.linhas.size(), 2u);
    EXPECT_EQ(so_xml.linhas[1][5].texto, FORN_B);
    const AbaLida& div = aba(p, QStringLiteral("Divergência de valor"));
    ASSERT_EQ(div.linhas.size(), 3u);
    // 100.02 in the XML less 100,00 booked. The next row is there for another reason: its value
    // agrees, but the key had already been booked once.
    EXPECT_NEAR(div.linhas[1][5].numero, 0.02, 1e-9);
    EXPECT_EQ(div.linhas[2][7].texto, QStringLiteral("escriturada mais de uma vez no SPED"));
}

TEST(SpedXml, CanceladaAutorizadaNoXmlDiverge) {
    teste::Pasta p;
    // The note keeps the default status 100, so the XML says authorised while the C100 record says
    // cancelled (02). The same booking matches in Cenario, where the XML is cancelled too, so it
    // is the status that makes this one diverge.
    teste::NotaTeste n = nota(PROPRIO, QStringLiteral("4"), QStringLiteral("40.00"));
    const QString s = p.escrever(QStringLiteral("s.txt"),
                                 teste::sped_de({QStringLiteral("|0000|017|0|01012024|31012024|X|%1||SP|").arg(PROPRIO),
                                                 QStringLiteral("|C001|0|"),
                                                 c100(QStringLiteral("0"), QStringLiteral("P"), QStringLiteral("02"), QStringLiteral("1"), QStringLiteral("4"), n.chave(), QString())}));
    p.escrever(QStringLiteral("x/n.xml"), n.xml());
    const ResultadoCruzamento r = cruzar_sped_xml(s, p.caminho(QStringLiteral("x")), p.caminho(QStringLiteral("o.xlsx")));
    EXPECT_EQ(r.conferem, 0);
    EXPECT_EQ(r.divergencias, 1);
}

TEST(SpedXml, ArquivoSemC100DizOQueE) {
    teste::Pasta p;
    // The 0000 record carries the LECD mark and there is no C100 record. The error must say which
    // kind of file was chosen as well as what is missing.
    const QString ecd = p.escrever(QStringLiteral("ecd.txt"),
                                   teste::sped_de({QStringLiteral("|0000|LECD|01012024|31122024|EMPRESA X|%1|SP|").arg(PROPRIO),
                                                   QStringLiteral("|I001|0|")}));
    p.escrever(QStringLiteral("x/n.xml"), nota(PROPRIO, QStringLiteral("1"), QStringLiteral("1.00")).xml());
    try {
        cruzar_sped_xml(ecd, p.caminho(QStringLiteral("x")), p.caminho(QStringLiteral("o.xlsx")));
        FAIL();
    } catch (const Erro& e) {
        EXPECT_TRUE(e.mensagem().startsWith(QStringLiteral("Não encontrei registros C100 neste arquivo.\n\n")));
        EXPECT_TRUE(e.mensagem().endsWith(QStringLiteral("O arquivo escolhido é uma ECD."))) << e.mensagem().toStdString();
    }
}

TEST(SpedXml, FerramentaPelasDuasPortas) {
    Cenario c;
    // The request has the SPED file and a destination but no XML folder, and must be refused while
    // the call is being assembled, before any crossing runs.
    Pedido sem_pasta;
    sem_pasta.chave = QStringLiteral("cruzar_sped");
    sem_pasta.arquivos = {c.sped};
    sem_pasta.destino = c.pasta.caminho(QStringLiteral("a.xlsx"));
    Chamada ch = montar_chamada(registro_de_ferramentas(), sem_pasta);
    EXPECT_EQ(ch.estado, Chamada::Estado::Invalida);
    EXPECT_EQ(ch.mensagem, QStringLiteral("Informe a pasta com os XML."));

    const QString saida = c.pasta.caminho(QStringLiteral("cruzamento.xlsx"));
    // On the command line the tolerance is given in reais with a decimal comma, unlike the whole
    // cents of the C++ call.
    const teste::Execucao s = teste::rodar_arquedoc({QStringLiteral("run"), QStringLiteral("cruzar_sped"), c.sped,
                                                     QStringLiteral("--opt"), QStringLiteral("pasta_xml=") + c.xmls,
                                                     QStringLiteral("--opt"), QStringLiteral("tolerancia=0,02"),
                                                     QStringLiteral("-o"), saida});
    // Exit code 3 goes with a run that finished but left findings: the summary is still on
    // standard output, and the unbooked note, the booking without XML and the unreadable file are
    // reported on standard error.
    EXPECT_EQ(s.codigo, 3) << s.erros.toStdString();
    // A tolerance of 0,02 lets note 2 confer.
    EXPECT_EQ(s.saida.section(QChar('\n'), 0, 0),
              QStringLiteral("5 conferem   ·   1 com diferença de valor   ·   1 não escriturada(s)   ·   1 sem XML"))
        << s.saida.toStdString();
    EXPECT_TRUE(s.erros.contains(QStringLiteral("1 nota(s) em XML não foram escrituradas (R$ 777,77)"))) << s.erros.toStdString();
    EXPECT_TRUE(s.erros.contains(QStringLiteral("1 lançamento(s) no SPED sem o XML correspondente (R$ 1.060,00)")));
    // The damaged file is listed; the batch went on.
    EXPECT_TRUE(s.erros.contains(QStringLiteral("XML não lidos:")));
    EXPECT_TRUE(s.erros.contains(QStringLiteral("ruim.xml: ")));
}

// ---- ECD -----------------------------------------------------------------------------

namespace {

// Builds an ECD whose only variable is the credit of account 3.01. It fills both the period's
// credits and the closing balance, so the account itself stays consistent (0,00 + credit) while
// the file's debits, fixed at 1.000,00, may not equal the credits. Account 9.99 has a balance but
// no I050 record, which makes it the one outside the chart.
QString ecd(const QString& credito_total) {
    return QString::fromLatin1(teste::sped_de({
        QStringLiteral("|0000|LECD|01012024|31122024|EMPRESA X|%1|SP|").arg(PROPRIO),
        QStringLiteral("|0001|0|"),
        QStringLiteral("|I001|0|"),
        QStringLiteral("|I050|01012024|01|S|1|1||ATIVO|"),
        QStringLiteral("|I050|01012024|01|A|2|1.01|1|CAIXA|"),
        QStringLiteral("|I050|01012024|04|A|2|3.01|3|RECEITAS|"),
        QStringLiteral("|I150|01012024|31122024|"),
        QStringLiteral("|I155|1.01||500,00|D|1.000,00|0,00|1.500,00|D|"),
        QStringLiteral("|I155|3.01||0,00|C|0,00|%1|%1|C|").arg(credito_total),
        QStringLiteral("|I155|9.99||10,00|C|0,00|0,00|10,00|C|"),
    }));
}

}  // namespace

TEST(Balancete, FechaOuNaoFechaAoCentavo) {
    struct Caso {
        QString credito;
        bool fecha;
        std::int64_t diferenca;
    };
    // The limit is one cent, inclusive: debits of 1.000,00 against 999,99 still close with a
    // difference of 1, while 999,98 gives 2 and does not.
    for (const Caso& caso : {Caso{QStringLiteral("999,98"), false, 2}, Caso{QStringLiteral("999,99"), true, 1},
                             Caso{QStringLiteral("1.000,00"), true, 0}}) {
        teste::Pasta p;
        const QString f = p.escrever(QStringLiteral("ecd.txt"), ecd(caso.credito).toLatin1());
        const QString destino = p.caminho(QStringLiteral("b.xlsx"));
        const ResultadoBalancete r = balancete_da_ecd(f, destino);
        EXPECT_EQ(r.fecha, caso.fecha) << caso.credito.toStdString();
        EXPECT_EQ(r.diferenca, caso.diferenca);
        EXPECT_EQ(r.debito, 100000);
        // Three I155 balances and three I050 accounts, though not the same three: the chart
        // includes the summary account 1, which has no balance, and lacks 9.99, which has one.
        EXPECT_EQ(r.contas, 3);
        EXPECT_EQ(r.plano, 3);
        EXPECT_EQ(r.sem_plano, 1);
        const PastaLida l = ler_xlsx(destino);
        const AbaLida& b = aba(l, QStringLiteral("Balancete"));
        EXPECT_EQ(b.linhas[1][0].texto, QStringLiteral("1.01"));
        EXPECT_EQ(b.linhas[1][1].texto, QStringLiteral("CAIXA"));
        // Closing balance of CAIXA: 500,00 opening plus 1.000,00 debit.
        EXPECT_NEAR(b.linhas[1][7].numero, 1500.00, 1e-9);
        EXPECT_EQ(b.linhas[2][8].texto, QStringLiteral("credor"));
        // An account missing from the chart is still listed, with a placeholder for its name and
        // the next column blank, so its balance stays in the totals.
        EXPECT_EQ(b.linhas[3][1].texto, QStringLiteral("(conta fora do plano)"));
        EXPECT_TRUE(b.linhas[3][2].texto.isEmpty());
        // TOTAIS after an empty row: opening 500 - 10, closing 1500 - credit - 10.
        EXPECT_EQ(b.linhas[5][0].texto, QStringLiteral("TOTAIS"));
        // Opening balances are added with a sign, debit positive and credit negative, which is why
        // 9.99 takes 10,00 away from CAIXA's 500,00.
        EXPECT_NEAR(b.linhas[5][4].numero, 490.00, 1e-9);
        EXPECT_NEAR(b.linhas[6][5].numero, caso.diferenca / 100.0, 1e-9);
        // Heading, three accounts, the empty row, TOTAIS and the difference make seven rows; a
        // trial balance that does not close gets one more.
        EXPECT_EQ(b.linhas.size(), caso.fecha ? 7u : 8u);
        const AbaLida& rs = aba(l, QStringLiteral("Resumo"));
        // The verdict is read from the last row of the summary, so a row added after it would
        // break this check.
        EXPECT_EQ(rs.linhas.back()[1].texto, caso.fecha ? QStringLiteral("fecha") : QStringLiteral("NÃO FECHA"));
    }
}

TEST(Balancete, EfdNoLugarDaEcd) {
    teste::Pasta p;
    const QString f = p.escrever(QStringLiteral("efd.txt"),
                                 teste::sped_de({QStringLiteral("|0000|006|0|0||01012024|31012024|EMPRESA X|%1|SP|").arg(PROPRIO),
                                                 QStringLiteral("|A001|0|")}));
    try {
        balancete_da_ecd(f, p.caminho(QStringLiteral("b.xlsx")));
        FAIL();
    } catch (const Erro& e) {
        EXPECT_TRUE(e.mensagem().startsWith(QStringLiteral("Não encontrei saldos (registro I155) neste arquivo.")));
        EXPECT_TRUE(e.mensagem().endsWith(QStringLiteral("O arquivo escolhido é uma EFD-Contribuições."))) << e.mensagem().toStdString();
    }
}

TEST(Balancete, PelaLinhaDeComando) {
    teste::Pasta p;
    const QString f = p.escrever(QStringLiteral("ecd.txt"), ecd(QStringLiteral("999,98")).toLatin1());
    const teste::Execucao s = teste::rodar_arquedoc({QStringLiteral("run"), QStringLiteral("balancete"), f, QStringLiteral("-o"),
                                                     p.caminho(QStringLiteral("b.xlsx"))});
    // A trial balance that does not close ends with 3, the totals on standard output and the
    // difference on standard error.
    EXPECT_EQ(s.codigo, 3);
    EXPECT_EQ(s.saida.section(QChar('\n'), 0, 0),
              QStringLiteral("3 conta(s) com saldo   ·   débitos R$ 1.000,00   ·   créditos R$ 999,98   ·   NÃO FECHA"));
    EXPECT_TRUE(s.erros.contains(QStringLiteral("Diferença de R$ 0,02")));
}
