// Ledgers from spreadsheets, reconciliation, cash book and import files.
#include "apoio/apoio.h"
#include "apoio_banco.h"

#include "app/tarefa.h"
#include "banking/conciliacao.h"
#include "banking/extrato.h"
#include "comum/erro.h"
#include "comum/planilha.h"
#include "ferramentas.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace arquedoc;

namespace {

// The type is derived from the sign of the amount, so a hand-built entry agrees with itself; it
// carries no balance.
Lancamento lanc(const char* data, double valor, const char* hist = "") {
    return {QString::fromUtf8(data), QString::fromUtf8(hist), valor, std::nullopt, tipo_de_lancamento(valor)};
}

// A file that cannot be opened reads as an empty array, so the byte comparisons in the export test
// then fail instead of crashing.
QByteArray ler(const QString& caminho) {
    QFile f(caminho);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

}  // namespace

TEST(Razao, ValoresComoOsEscritoriosDigitam) {
    // The decimal mark is worked out from the shape of the text: in 1.234 three digits follow the
    // point, so it groups thousands and gives 1234, while 1234.56 has two and keeps its decimals.
    // A minus on either side, parentheses or a D make the amount negative. Unreadable text, blanks
    // and dates must give no value, since a 0 would pass for a real entry.
    const std::pair<const char*, std::optional<double>> casos[] = {
        {"1.500,00", 1500.00}, {"R$ 200,00 D", -200.00}, {"-50,00", -50.00},  {"-12.50", -12.50},
        {"1234.56", 1234.56},  {"1.234", 1234.0},        {"(12,50)", -12.50}, {"12,50-", -12.50},
        {"100,00 C", 100.00},  {"1.234.567", 1234567.0}, {"abc", std::nullopt}, {"", std::nullopt},
        {"15/03/2024", std::nullopt}};
    for (const auto& [texto, esperado] : casos) {
        const std::optional<double> v = ler_valor_de_planilha(QString::fromUtf8(texto));
        EXPECT_EQ(v.has_value(), esperado.has_value()) << texto;
        if (v && esperado) EXPECT_DOUBLE_EQ(*v, *esperado) << texto;
    }
}

TEST(Razao, CsvComESemCabecalho) {
    teste::Pasta pasta;
    std::vector<Lancamento> l = ler_lancamentos_planilha(pasta.escrever(
        "a.csv", "Data;Histórico;Valor\n15/03/2024;PIX;1.500,00\n16/03/2024;TARIFA;R$ 200,00 D\n;;\n17/03/2024;\"A; B\";-50,00\n"));
    // Four rows follow the heading, but the blank one (;;) is skipped, and the quoted semicolon
    // does not split its field.
    ASSERT_EQ(l.size(), 3u);
    EXPECT_DOUBLE_EQ(l[0].valor, 1500.00);
    EXPECT_EQ(l[0].tipo, QStringLiteral("crédito"));
    EXPECT_DOUBLE_EQ(l[1].valor, -200.00);
    EXPECT_EQ(l[2].historico, QStringLiteral("A; B"));
    EXPECT_FALSE(l[0].saldo.has_value());

    l = ler_lancamentos_planilha(pasta.escrever("b.csv", "15/03/2024;PIX;100,00;5000,00\n"));
    ASSERT_EQ(l.size(), 1u);
    // With no heading to name the columns, the last amount of the row is taken: 5000,00 and not
    // the 100,00 before it.
    EXPECT_DOUBLE_EQ(l[0].valor, 5000.00);

    // A decimal point is a decimal point; Latin-1 exports keep their accents.
    l = ler_lancamentos_planilha(pasta.escrever("c.csv", "data,descri\xe7\xe3o,valor\n2024-03-15,Pe\xe7\x61,-12.50\n"));
    ASSERT_EQ(l.size(), 1u);
    EXPECT_DOUBLE_EQ(l[0].valor, -12.50);
    // The literal spells the final a as \x61 because a C++ hex escape swallows any hex digit after
    // it, and a is one.
    EXPECT_EQ(l[0].historico, QStringLiteral("Peça"));
    // The date text is kept as the sheet writes it; it is not turned into day/month/year.
    EXPECT_EQ(l[0].data, QStringLiteral("2024-03-15"));

    EXPECT_THROW(ler_lancamentos_planilha(pasta.escrever("vazio.csv", "")), Erro);
    try {
        // The heading is fine but the only row has no readable amount. That must end in the error,
        // not in an empty list.
        ler_lancamentos_planilha(pasta.escrever("d.csv", "Data;Histórico;Valor\n15/03/2024;PIX;abc\n"));
        ADD_FAILURE();
    } catch (const Erro& e) {
        EXPECT_EQ(e.mensagem(), QStringLiteral("Não reconheci lançamentos nesta planilha."));
    }
}

TEST(Razao, DebitoCreditoESaldoNaoViramValor) {
    teste::Pasta pasta;
    // A statement export: Débito is money out; the balance follows.
    std::vector<Lancamento> l = ler_lancamentos_planilha(pasta.escrever(
        "extrato.csv", "Data;Histórico;Débito;Crédito;Saldo\n01/03/2024;ABERTURA;;1.000,00;1.000,00\n"
                       "02/03/2024;TARIFA;12,50;;987,50\n03/03/2024;PIX;;100,00;1.087,50\n"));
    ASSERT_EQ(l.size(), 3u);
    EXPECT_DOUBLE_EQ(l[0].valor, 1000.00);
    // The balance falls from 1.000,00 to 987,50, so the 12,50 under Débito is money out.
    EXPECT_DOUBLE_EQ(l[1].valor, -12.50);
    EXPECT_DOUBLE_EQ(l[2].valor, 100.00);
    // The bank account's ledger: a debit is money in, as its balance shows.
    l = ler_lancamentos_planilha(pasta.escrever(
        "razao.csv", "Data;Histórico;Débito;Crédito;Saldo\n01/03/2024;ABERTURA;1.000,00;;1.000,00\n"
                     "02/03/2024;TARIFA;;12,50;987,50\n"));
    ASSERT_EQ(l.size(), 2u);
    // Same headings as the statement above with the opposite meaning: 1.000,00 under Débito comes
    // with a balance of 1.000,00, and 12,50 under Crédito lowers it. The signs must therefore
    // follow the balance, not the column names.
    EXPECT_DOUBLE_EQ(l[0].valor, 1000.00);
    EXPECT_DOUBLE_EQ(l[1].valor, -12.50);
    // A single amount column beside a balance: the balance is never the amount.
    l = ler_lancamentos_planilha(pasta.escrever("s.csv", "Data;Histórico;Valor;Saldo\n01/03/2024;X;;500,00\n02/03/2024;Y;-5,00;495,00\n"));
    // The first row has an empty Valor and a balance of 500,00; it is dropped rather than read as
    // an entry of 500.
    ASSERT_EQ(l.size(), 1u);
    EXPECT_DOUBLE_EQ(l[0].valor, -5.00);
}

TEST(Razao, XlsxComDatas) {
    teste::Pasta pasta;
    const QString x = pasta.caminho("razao.xlsx");
    {
        // The inner block ends the writer's life before the same path is opened for reading.
        Planilha p(x);
        Aba& a = p.aba("Razão");
        a.cabecalho({"Data", "Histórico", "Valor"});
        // One row holds a true date and a number, the next holds both as text, so the reader has
        // to cope with either kind of cell.
        a.linha({QDate(2024, 3, 15), QString("PIX"), 150.25});
        a.linha({QString("2024-03-15"), QString("TED"), QString("-1.000,00")});
        p.salvar();
    }
    const std::vector<Lancamento> l = ler_lancamentos(x);
    ASSERT_EQ(l.size(), 2u);
    // A date cell comes back as day/month/year text, while a date typed as text keeps its own
    // form.
    EXPECT_EQ(l[0].data, QStringLiteral("15/03/2024"));
    EXPECT_DOUBLE_EQ(l[0].valor, 150.25);
    EXPECT_EQ(l[1].data, QStringLiteral("2024-03-15"));
    EXPECT_DOUBLE_EQ(l[1].valor, -1000.00);
}

TEST(Conciliacao, ValorComFolgaDeData) {
    // A fixed day keeps the dates without a year from depending on when the test runs.
    const QDate hoje(2024, 6, 1);
    // The dates are two days apart: within a tolerance of 3 they match, and with 1, below, each
    // entry stays on its own side.
    ResultadoConciliacao r = conciliar({lanc("10/03/2024", 100)}, {lanc("12/03/2024", 100)}, 3, hoje);
    EXPECT_EQ(r.conciliados.size(), 1u);
    EXPECT_DOUBLE_EQ(r.percentual, 100.0);
    r = conciliar({lanc("10/03/2024", 100)}, {lanc("12/03/2024", 100)}, 1, hoje);
    EXPECT_EQ(r.so_banco.size(), 1u);
    EXPECT_EQ(r.so_sistema.size(), 1u);
    EXPECT_DOUBLE_EQ(r.percentual, 0.0);
    // Two book entries of 50 and one bank entry: the first book entry is taken.
    r = conciliar({lanc("10/03/2024", 50, "B")}, {lanc("10/03/2024", 50, "S1"), lanc("11/03/2024", 50, "S2")}, 3, hoje);
    ASSERT_EQ(r.conciliados.size(), 1u);
    EXPECT_EQ(r.conciliados[0].second.historico, QStringLiteral("S1"));
    ASSERT_EQ(r.so_sistema.size(), 1u);
    // S2 is also within the tolerance, but the bank entry is already spent on S1 and cannot match
    // twice.
    EXPECT_EQ(r.so_sistema[0].historico, QStringLiteral("S2"));
    // An unreadable date matches on the amount alone; 15/03 takes a year.
    r = conciliar({lanc("sem data", -30), lanc("15/03", 10)}, {lanc("01/01/2020", -30), lanc("16/03/2024", 10)}, 3, hoje);
    // With hoje in June 2024, 15/03 becomes 15/03/2024, one day from its pair. The -30 entry
    // matches although its pair is dated 2020.
    EXPECT_EQ(r.conciliados.size(), 2u);
    // With no bank entries the percentage is 0, not the result of a division by zero.
    EXPECT_DOUBLE_EQ(conciliar({}, {lanc("1/1", 1)}).percentual, 0.0);
}

TEST(Conciliacao, FerramentaComDoisArquivos) {
    teste::Pasta pasta;
    const QString banco = pasta.escrever("banco.csv", "Data;Histórico;Valor\n10/03/2024;PIX;100,00\n11/03/2024;TARIFA;-9,90\n");
    const QString razao = pasta.escrever("razao.csv", "Data;Histórico;Valor\n12/03/2024;Cliente X;100,00\n");
    Pedido p;
    p.chave = "conciliar";
    // With only one of the two files, the request is refused when the call is built, before any
    // operation runs.
    p.arquivos = {banco};
    p.destino = pasta.caminho("c.xlsx");
    Chamada ch = montar_chamada(registro_de_ferramentas(), p);
    EXPECT_EQ(ch.estado, Chamada::Estado::Invalida);
    EXPECT_EQ(ch.mensagem, QStringLiteral("Escolha dois arquivos: primeiro o extrato do banco, depois o razão ou a planilha do sistema."));

    teste::Execucao s = teste::rodar_arquedoc({"run", "conciliar", banco, razao, "-o", pasta.caminho("c.xlsx"), "--opt",
                                               "tolerancia=3 dias"});
    // Status 3 is not a failure: the workbook is still written and read below, but TARIFA has no
    // pair. The share counts bank entries only, so 1 of 2 gives 50%.
    EXPECT_EQ(s.codigo, 3) << s.erros.toStdString();
    EXPECT_TRUE(s.saida.startsWith(QStringLiteral(
        "1 conciliado(s)   ·   1 só no banco   ·   0 só no sistema   ·   50% do extrato")))
        << s.saida.toStdString();
    const PastaLida wb = ler_xlsx(pasta.caminho("c.xlsx"));
    ASSERT_EQ(wb.abas.size(), 3u);
    EXPECT_EQ(wb.abas[1].nome, QStringLiteral("Só no banco"));
    // Row 0 is the heading, so the first unmatched entry is in row 1.
    EXPECT_EQ(wb.abas[1].linhas.at(1).at(1).texto, QStringLiteral("TARIFA"));
}

TEST(LivroCaixa, SaldoAcumulado) {
    teste::Pasta pasta;
    // The running balance is 100, 70, 80, 80; with the heading, four entries take five rows.
    const QString x = livro_caixa({lanc("1/3", 100), lanc("2/3", -30), lanc("3/3", 10), lanc("4/3", 0)}, pasta.caminho("l.xlsx"));
    const AbaLida a = ler_xlsx(x).abas.at(0);
    ASSERT_EQ(a.linhas.size(), 5u);
    EXPECT_DOUBLE_EQ(a.linhas[1][4].numero, 100);
    // Money out is written without its sign in column 3, and column 2 is left empty rather than
    // filled with 0.
    EXPECT_DOUBLE_EQ(a.linhas[2][3].numero, 30);
    EXPECT_EQ(a.linhas[2][2].tipo, CelulaLida::Tipo::Vazia);
    EXPECT_DOUBLE_EQ(a.linhas[3][4].numero, 80);
    // A zero amount is neither in nor out, so both cells stay empty.
    EXPECT_EQ(a.linhas[4][2].tipo, CelulaLida::Tipo::Vazia);
    EXPECT_EQ(a.linhas[4][3].tipo, CelulaLida::Tipo::Vazia);
}

TEST(Exportacao, QuatroFormatos) {
    teste::Pasta pasta;
    // Each description is awkward for some format: one contains the pipe, one is empty, and one
    // needs CSV quoting.
    const std::vector<Lancamento> v{lanc("15/03/2024", -12.5, "TARIFA | PACOTE"), lanc("16/03/2024", 1500, ""),
                                    lanc("17/03/2024", 3, "a;b \"c\"")};
    ResultadoExportacao r = exportar_para_contabil(v, pasta.caminho("a.csv"), "csv", "1.1.1", "2.1.1", "Padrão");
    EXPECT_EQ(r.lancamentos, 3);
    // The UTF-8 mark, CRLF line ends and decimal comma belong to this format. The empty
    // description takes the default, and only the field holding a semicolon and quotes is quoted,
    // with its inner quotes doubled.
    EXPECT_EQ(ler(r.arquivo), QByteArray("\xEF\xBB\xBF"
                                         "Data;Histórico;Valor;Conta débito;Conta crédito\r\n"
                                         "15/03/2024;TARIFA | PACOTE;-12,50;1.1.1;2.1.1\r\n"
                                         "16/03/2024;Padrão;1500,00;1.1.1;2.1.1\r\n"
                                         "17/03/2024;\"a;b \"\"c\"\"\";3,00;1.1.1;2.1.1\r\n"));
    r = exportar_para_contabil(v, pasta.caminho("b.csv"), "csv_dc", "D", "C");
    // Amounts go unsigned into one of two columns, with a decimal point. The last field is the
    // account passed in: -12.5 goes to the second column with "C", 1500 to the first with "D". No
    // default was given, so the empty description stays empty.
    EXPECT_TRUE(ler(r.arquivo).contains("15/03/2024;TARIFA | PACOTE;;12.50;C\r\n16/03/2024;;1500.00;;D\r\n"));
    // The separator inside a description would shift every field after it.
    r = exportar_para_contabil(v, pasta.caminho("c.txt"), "pipe");
    const QByteArray pipe = ler(r.arquivo);
    EXPECT_TRUE(pipe.startsWith("15/03/2024|TARIFA / PACOTE|-12,50|||\n")) << pipe.toStdString();
    // Six fields need five separators even when both accounts and the code are empty. The last
    // piece of the split is empty and is skipped.
    for (const QByteArray& linha : pipe.split('\n'))
        if (!linha.isEmpty()) EXPECT_EQ(linha.count('|'), 5) << linha.toStdString();

    // The extension follows the format, and one that already fits is left alone whatever its case.
    EXPECT_EQ(destino_da_exportacao("/x/lancamentos.csv", "ofx"), QStringLiteral("/x/lancamentos.ofx"));
    EXPECT_EQ(destino_da_exportacao("/x/lancamentos.csv", "pipe"), QStringLiteral("/x/lancamentos.txt"));
    EXPECT_EQ(destino_da_exportacao("/x/l.OFX", "ofx"), QStringLiteral("/x/l.OFX"));

    const QString origem = pasta.escrever("m.csv", "Data;Histórico;Valor\n15/03/2024;A & B;10,00\n16/03/2024;C;-2,00\n");
    teste::Execucao s = teste::rodar_arquedoc({"run", "exportar_contabil", origem, "-o", pasta.caminho("lancamentos.csv"),
                                               "--opt", "formato=OFX bancário"});
    ASSERT_EQ(s.codigo, 0) << s.erros.toStdString();
    // The command was given a .csv name, but the OFX lands beside it as .ofx.
    const teste::OfxLido o = teste::ler_ofx(pasta.caminho("lancamentos.ofx"));
    EXPECT_EQ(o.transacoes, 2);
    // 10,00 less 2,00 is 800 centavos.
    EXPECT_EQ(o.soma_centavos, 800);
    EXPECT_TRUE(o.sgml_valido) << o.erros_sgml.toStdString();
    EXPECT_TRUE(o.memos.contains("A & B"));
    s = teste::rodar_arquedoc({"run", "exportar_contabil", origem, "-o", pasta.caminho("l2.csv")});
    ASSERT_EQ(s.codigo, 0) << s.erros.toStdString();
    EXPECT_TRUE(s.saida.startsWith(QStringLiteral("2 lançamento(s) exportado(s) no formato csv")));
}
