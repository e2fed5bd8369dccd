// Statements: reading lines in four printed layouts, the spreadsheet and the OFX,
// each OFX checked by libofx and against the OFX DTD.
#include "apoio/apoio.h"
#include "apoio_banco.h"
#include "gerador.h"

#include "app/tarefa.h"
#include "banking/extrato.h"
#include "comum/erro.h"
#include "comum/planilha.h"
#include "comum/relatorio.h"
#include "ferramentas.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace arquedoc;

namespace {

// The line is read alone, with no earlier balance to correct its sign, so the result shows what
// the printed text says by itself. EXPECT_EQ does not stop the test, hence the empty entry in
// place of front() on an empty vector.
Lancamento ler_uma(const QString& linha) {
    const LeituraExtrato r = interpretar_extrato({linha_de_texto(linha)});
    EXPECT_EQ(r.lancamentos.size(), 1u) << linha.toStdString();
    return r.lancamentos.empty() ? Lancamento{} : r.lancamentos.front();
}

// Each amount is converted to whole centavos before adding, so the total can be compared exactly
// with the one written by hand in the generator.
long long soma(const std::vector<Lancamento>& v) {
    long long s = 0;
    for (const Lancamento& l : v) s += em_centavos(l.valor);
    return s;
}

}  // namespace

TEST(Extrato, LinhasComDataEValor) {
    struct Caso {
        const char* linha;
        const char* data;
        const char* historico;
        double valor;
        std::optional<double> saldo;
    };
    // The first amount is the entry and the second, if printed, is the balance; a C or D applies
    // to the amount it follows. In "SAQUE 200,00 D 1.000,00" this gives -200 and a balance of
    // 1000. Two equal amounts still count as entry and balance, and a description made only of
    // punctuation gets the placeholder text.
    const Caso casos[] = {
        {"15/03 PIX RECEBIDO FULANO 1.500,00 C 10.234,56 C", "15/03", "PIX RECEBIDO FULANO", 1500.00, 10234.56},
        {"15/03/2024 TARIFA -12,50 9.987,50", "15/03/2024", "TARIFA", -12.50, 9987.50},
        {"02.01.24 SAQUE 200,00 D 1.000,00", "02.01.24", "SAQUE", -200.00, 1000.00},
        {"05/03 PIX 100,00 100,00", "05/03", "PIX", 100.00, 100.00},
        {"05/03/2024 PAGAMENTO CONTA 45,90", "05/03/2024", "PAGAMENTO CONTA", 45.90, std::nullopt},
        // Sign forms banks print beside unsigned columns.
        {"06/03/2024 PIX ENVIADO 12,50- 87,50", "06/03/2024", "PIX ENVIADO", -12.50, 87.50},
        {"06/03/2024 IOF (2,50) 85,00", "06/03/2024", "IOF", -2.50, 85.00},
        // A word after the amount is not a marker; an amount without thousands points is whole.
        {"07/03/2024 TRANSF 300,00 DOC ELETRONICO", "07/03/2024", "TRANSF", 300.00, std::nullopt},
        {"08/03/2024 APLICACAO 12345,67 D", "08/03/2024", "APLICACAO", -12345.67, std::nullopt},
        {"09/03 - | 10,00", "09/03", "(sem descrição)", 10.00, std::nullopt},
    };
    for (const Caso& c : casos) {
        const Lancamento l = ler_uma(QString::fromUtf8(c.linha));
        EXPECT_EQ(l.data, QString::fromUtf8(c.data)) << c.linha;
        EXPECT_EQ(l.historico, QString::fromUtf8(c.historico)) << c.linha;
        EXPECT_DOUBLE_EQ(l.valor, c.valor) << c.linha;
        EXPECT_EQ(l.saldo.has_value(), c.saldo.has_value()) << c.linha;
        if (l.saldo && c.saldo) EXPECT_DOUBLE_EQ(*l.saldo, *c.saldo) << c.linha;
        // No case has a zero amount, so the sign alone settles the type.
        EXPECT_EQ(l.tipo, l.valor > 0 ? QStringLiteral("crédito") : QStringLiteral("débito"));
    }
}

TEST(Extrato, LinhasQueNaoSaoLancamentos) {
    // The eight lines split into three balance lines, three undated amounts, one entry and the
    // short line, which is counted nowhere. "12.50" looks like a day and a month, but there is no
    // month 50.
    const LeituraExtrato r = interpretar_extrato(
        {linha_de_texto("15/03 12,00"),  // shorter than 12 characters
         linha_de_texto("10.234,56 SALDO EM CONTA CORRENTE"),
         linha_de_texto("12.50 TAXA DE JUROS AO MES 1,99"),
         linha_de_texto("14/03 SALDO ANTERIOR 8.734,56"), linha_de_texto("15/03 SALDO DO DIA 8.734,56"),
         linha_de_texto("Saldo disponível 8.734,56"), linha_de_texto("TOTAL DE CRÉDITOS 1.500,00"),
         linha_de_texto("31/02/2024 AJUSTE 1,00")});
    // A balance line needs no date to be recognised: "Saldo disponível" counts together with the
    // two dated ones.
    EXPECT_EQ(r.linhas_de_saldo, 3);
    // Undated amounts are reported, not dropped silently (nor taken as entries); a line
    // that starts with an amount has no date.
    EXPECT_EQ(r.sem_data.size(), 3);
    EXPECT_TRUE(r.sem_data.join(' ').contains(QStringLiteral("10.234,56 SALDO EM CONTA")));
    EXPECT_TRUE(r.sem_data.join(' ').contains(QStringLiteral("TOTAL DE CRÉDITOS")));
    ASSERT_EQ(r.lancamentos.size(), 1u);  // 31/02 still has a day and a month
    EXPECT_EQ(r.lancamentos[0].historico, QStringLiteral("AJUSTE"));
}

TEST(Extrato, SaldoDecideSinalEApontaDivergencia) {
    const LeituraExtrato r = interpretar_extrato(
        {linha_de_texto("01/03/2024 SALDO ANTERIOR 1.000,00"), linha_de_texto("02/03/2024 TARIFA 12,50 987,50"),
         linha_de_texto("03/03/2024 PIX RECEBIDO 100,00 1.087,50"), linha_de_texto("04/03/2024 COMPRA -50,00 1.000,00")});
    ASSERT_EQ(r.lancamentos.size(), 3u);
    EXPECT_DOUBLE_EQ(r.lancamentos[0].valor, -12.50);  // the balance fell: a debit
    // Only TARIFA had its sign changed, as 1.000,00 less 12,50 is 987,50. PIX was printed unsigned
    // too, but the balance rose by 100,00, so it stays positive.
    EXPECT_EQ(r.sinais_pelo_saldo, 1);
    EXPECT_DOUBLE_EQ(r.lancamentos[1].valor, 100.00);
    ASSERT_EQ(r.divergencias.size(), 1);  // 1.087,50 - 50,00 is not 1.000,00
    EXPECT_TRUE(r.divergencias[0].contains(QStringLiteral("COMPRA"))) << r.divergencias[0].toStdString();
}

TEST(Extrato, ExtratoDoMaisNovoParaOMaisAntigo) {
    // Newest line first: the balances add up read from the bottom, and nothing diverges.
    const LeituraExtrato r = interpretar_extrato(
        {linha_de_texto("04/03/2024 PIX RECEBIDO 100,00 1.087,50"), linha_de_texto("03/03/2024 TARIFA 12,50 987,50"),
         linha_de_texto("02/03/2024 SALDO ANTERIOR 1.000,00")});
    // The entries keep the order of the page, newest first, even though the balances are followed
    // upwards.
    ASSERT_EQ(r.lancamentos.size(), 2u);
    EXPECT_TRUE(r.divergencias.isEmpty()) << r.divergencias.join('\n').toStdString();
    // The earlier balance is on the line below: from 1.000,00 to 987,50 the account fell by 12,50.
    // Read downwards, the comparison would be with 1.087,50 and would not fit.
    EXPECT_DOUBLE_EQ(r.lancamentos[1].valor, -12.50);
    EXPECT_EQ(r.lancamentos[1].tipo, QStringLiteral("débito"));
    EXPECT_DOUBLE_EQ(r.lancamentos[0].valor, 100.00);
}

TEST(Extrato, AnoDoPeriodoDoExtrato) {
    // A December statement converted in January keeps December of its own year.
    const QDate janeiro(2026, 1, 8);
    LeituraExtrato r = interpretar_extrato({linha_de_texto("Período: 01/12/2025 a 31/12/2025"),
                                            linha_de_texto("15/12 PIX RECEBIDO 100,00")});
    ASSERT_EQ(r.lancamentos.size(), 1u);
    // data_ofx receives only the entry and the conversion day, so interpretar_extrato must already
    // have left the year of the period with the entry.
    EXPECT_EQ(data_ofx(r.lancamentos[0], janeiro), QStringLiteral("20251215"));
    // Across the turn of the year each month takes its side of the period.
    r = interpretar_extrato({linha_de_texto("Extrato de 20/12/2025 até 10/01/2026"),
                             linha_de_texto("28/12 TARIFA -1,00"), linha_de_texto("05/01 TARIFA -1,00")});
    ASSERT_EQ(r.lancamentos.size(), 2u);
    // One fixed year would be wrong for one of the two: 28/12 lies inside the period only in 2025,
    // and 05/01 only in 2026.
    EXPECT_EQ(data_ofx(r.lancamentos[0], janeiro), QStringLiteral("20251228"));
    EXPECT_EQ(data_ofx(r.lancamentos[1], janeiro), QStringLiteral("20260105"));
    // A month named in the header.
    r = interpretar_extrato({linha_de_texto("EXTRATO - DEZEMBRO/2024"), linha_de_texto("15/12 PIX RECEBIDO 100,00")});
    EXPECT_EQ(data_ofx(r.lancamentos.at(0), janeiro), QStringLiteral("20241215"));
    // Without any period: never a date in the future.
    r = interpretar_extrato({linha_de_texto("15/12 PIX RECEBIDO 100,00"), linha_de_texto("15/01 PIX RECEBIDO 100,00")});
    // On 8 January 2026, 15/12 goes back to 2025, since in 2026 it would be eleven months ahead.
    // 15/01 is only a week ahead and keeps 2026.
    EXPECT_EQ(data_ofx(r.lancamentos.at(0), janeiro), QStringLiteral("20251215"));
    EXPECT_EQ(data_ofx(r.lancamentos.at(1), janeiro), QStringLiteral("20260115"));
    // An entry built by hand has no period behind it; the year in its own date is used, and the
    // two-digit 24 becomes 2024.
    Lancamento l;
    l.data = QStringLiteral("02.01.24");
    EXPECT_EQ(data_ofx(l, janeiro), QStringLiteral("20240102"));
    l.data = QStringLiteral("15/03/2024");
    EXPECT_EQ(data_ofx(l, janeiro), QStringLiteral("20240315"));
}

TEST(Extrato, QuatroLeiautesEmPdfAteOOfx) {
    teste::Pasta pasta;
    // Each layout comes with the totals its author worked out by hand, so the PDF, the OFX and the
    // workbook are compared with the same figures.
    const std::pair<const char*, teste::ExtratoEsperado> leiautes[] = {
        {"marcadores", teste::extrato_com_marcadores()},
        {"sinais", teste::extrato_com_sinais()},
        {"colunas", teste::extrato_em_colunas()},
        {"dezembro", teste::extrato_de_dezembro()},
    };
    for (const auto& [nome, esperado] : leiautes) {
        // Names the layout in any failure below, which would otherwise look alike for the four
        // rounds.
        SCOPED_TRACE(nome);
        const QString pdf = pasta.caminho(QString::fromUtf8(nome) + ".pdf");
        teste::escrever_pdf_de_linhas(pdf, esperado.linhas);
        QStringList mensagens;
        // The callback gathers the progress messages; only the first is checked.
        const LeituraExtrato r = ler_extrato(pdf, [&](const QString& m) { mensagens << m; });
        EXPECT_EQ(mensagens.value(0), QStringLiteral("Lendo o extrato..."));
        EXPECT_EQ(int(r.lancamentos.size()), esperado.lancamentos);
        EXPECT_EQ(soma(r.lancamentos), esperado.soma_centavos);
        EXPECT_EQ(r.linhas_de_saldo, esperado.linhas_de_saldo);
        EXPECT_EQ(r.sem_data.size(), esperado.sem_data) << r.sem_data.join('\n').toStdString();
        // The printed balances of the four layouts add up, so a divergence here would mean that a
        // line was misread or a sign was wrong.
        EXPECT_TRUE(r.divergencias.isEmpty()) << r.divergencias.join('\n').toStdString();

        const QString ofx = pasta.caminho(QString::fromUtf8(nome) + ".ofx");
        gerar_ofx(r.lancamentos, ofx, QStringLiteral("341"), QStringLiteral("12345-6"));
        // The OFX is read back by ofxdump and not by the project's own code, so an error shared by
        // writer and reader cannot hide.
        const teste::OfxLido o = teste::ler_ofx(ofx);
        EXPECT_EQ(o.codigo, 0);
        EXPECT_TRUE(o.erros.isEmpty()) << o.erros.toStdString();
        EXPECT_TRUE(o.sgml_valido) << o.erros_sgml.toStdString();
        EXPECT_EQ(o.transacoes, esperado.lancamentos);
        EXPECT_EQ(o.soma_centavos, esperado.soma_centavos);

        const QString xlsx = pasta.caminho(QString::fromUtf8(nome) + ".xlsx");
        planilha_de_extrato(r, xlsx);
        const PastaLida wb = ler_xlsx(xlsx);
        // A lower bound, because a statement with undated amounts gets a third sheet for them.
        ASSERT_GE(wb.abas.size(), 2u);
        EXPECT_EQ(wb.abas[0].nome, QStringLiteral("Lançamentos"));
        // One row more than the entries, for the heading.
        EXPECT_EQ(int(wb.abas[0].linhas.size()), esperado.lancamentos + 1);
        const AbaLida& resumo = wb.abas[1];
        EXPECT_EQ(resumo.linhas.at(1).at(0).texto, QStringLiteral("Créditos"));
        // In the summary, column 1 holds counts and column 2 amounts; row 1 is the credits and row
        // 3 the net total. The figures are divided from centavos, hence the small margin.
        EXPECT_NEAR(resumo.linhas.at(1).at(2).numero, esperado.creditos_centavos / 100.0, 0.001);
        EXPECT_NEAR(resumo.linhas.at(3).at(2).numero, esperado.soma_centavos / 100.0, 0.001);
        // The balance row is looked up only when the layout has such lines, since at() would throw
        // on a missing row.
        if (esperado.linhas_de_saldo) {
            EXPECT_EQ(resumo.linhas.at(5).at(0).texto, QStringLiteral("Linhas de saldo (fora dos totais)"));
            EXPECT_EQ(resumo.linhas.at(5).at(1).numero, esperado.linhas_de_saldo);
        }
    }
    // The December statement: its dates stay in 2025 whenever it is converted.
    const LeituraExtrato dez = ler_extrato(pasta.caminho("dezembro.pdf"));
    // The first entry is printed as 05/12 with no year; the period line of the statement supplies
    // 2025.
    EXPECT_EQ(data_ofx(dez.lancamentos.at(0), QDate(2026, 1, 5)), QStringLiteral("20251205"));
    const teste::OfxLido o = teste::ler_ofx(pasta.caminho("dezembro.ofx"));
    // The ampersand and angle brackets have to be escaped in SGML; finding them whole in the memo
    // shows that they survive writing and parsing.
    EXPECT_TRUE(o.memos.contains(QStringLiteral("PAGTO ROSA & FILHOS <LTDA>"))) << o.memos.toStdString();
    EXPECT_TRUE(o.memos.contains(QStringLiteral("JOSÉ ANTÔNIO"))) << o.memos.toStdString();
}

TEST(Extrato, OfxVazioEBytes) {
    teste::Pasta pasta;
    const QString vazio = pasta.caminho("vazio.ofx");
    // With no entries there is no date or balance to take, yet the file must still be valid, with
    // both ends of the date range and a balance of 0.00.
    gerar_ofx({}, vazio);
    const teste::OfxLido o = teste::ler_ofx(vazio);
    EXPECT_EQ(o.codigo, 0);
    EXPECT_TRUE(o.sgml_valido) << o.erros_sgml.toStdString();
    EXPECT_EQ(o.transacoes, 0);
    QFile f(vazio);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray b = f.readAll();
    EXPECT_TRUE(b.contains("<DTSTART>") && b.contains("<DTEND>"));
    EXPECT_TRUE(b.contains("<LEDGERBAL><BALAMT>0.00<DTASOF>"));

    std::vector<Lancamento> v(3);
    v[0] = {QStringLiteral("20/03/2024"), QStringLiteral("AÇÃO € A&B <C>"), 10, std::nullopt, QStringLiteral("crédito")};
    v[1] = {QStringLiteral("15/03/2024"), QString(100, QChar('x')), -0.5, 99.5, QStringLiteral("débito")};
    v[2] = {QStringLiteral("15/03/2024"), QStringLiteral("T"), 1, std::nullopt, QStringLiteral("crédito")};
    // The creation time is passed in, so the bytes do not change from one run to the next.
    const QByteArray ofx = montar_ofx(v, "000", "00000-0", QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5)));
    EXPECT_TRUE(ofx.startsWith("OFXHEADER:100\nDATA:OFXSGML\nVERSION:102\n"));
    // Accented letters take one byte each, and the euro sign, which is not encoded, becomes a
    // question mark. The hex escape stops before the O because O is not a hex digit.
    EXPECT_TRUE(ofx.contains("<MEMO>A\xC7\xC3O ? A&amp;B &lt;C&gt;\n"));
    // The 100-character description is cut to 80.
    EXPECT_TRUE(ofx.contains("<MEMO>" + QByteArray(80, 'x') + "\n"));
    // The identifier is the date followed by the entry's position in five digits. Entries 2 and 3
    // share 15/03/2024, and the position keeps them apart.
    EXPECT_TRUE(ofx.contains("<FITID>2024031500003\n"));
    EXPECT_TRUE(ofx.contains("<TRNAMT>-0.50\n"));
    // The range runs from the earliest to the latest date, whatever the order of lines.
    EXPECT_TRUE(ofx.contains("<DTSTART>20240315\n<DTEND>20240320\n"));
    // The balance comes from the only entry that has one, and its date is the creation time, not
    // the date of that entry.
    EXPECT_TRUE(ofx.contains("<LEDGERBAL><BALAMT>99.50<DTASOF>20260102030405</LEDGERBAL>"));
    EXPECT_TRUE(ofx.endsWith("</STMTRS></STMTTRNRS></BANKMSGSRSV1></OFX>"));
}

TEST(Extrato, DigitalizadoENaoExtrato) {
    teste::Pasta pasta;
    const QString sem_texto = pasta.caminho("digitalizado.pdf");
    {
        // A page with nothing but a grey rectangle stands in for a scan: the PDF opens, but there
        // is no text to extract.
        Relatorio r;
        r.nova_pagina();
        const Cor cinza = Cor::cinza(0.5);
        r.retangulo(20, 20, 100, 100, &cinza);
        r.salvar(sem_texto);
    }
    try {
        ler_extrato(sem_texto);
        ADD_FAILURE();
    } catch (const Erro& e) {
        EXPECT_EQ(e.mensagem(), QStringLiteral("Este PDF não tem texto — provavelmente é digitalizado.\n\n"
                                               "Aplique o OCR antes de extrair o extrato."));
    }
    // This letter has text but no date or amount, so it must fail with a different message from
    // the scan. The message counts the lines read, three here.
    const QString carta = pasta.caminho("carta.pdf");
    teste::escrever_pdf_de_linhas(carta, {teste::texto("Prezado cliente, comunicamos a mudança de endereço"),
                                          teste::texto("da sua agência a partir do próximo mês."),
                                          teste::texto("Atenciosamente, a gerência")});
    try {
        ler_extrato(carta);
        ADD_FAILURE();
    } catch (const Erro& e) {
        EXPECT_TRUE(e.mensagem().startsWith(QStringLiteral("Não reconheci lançamentos neste extrato.\n\nLi 3 linha(s)")))
            << e.mensagem().toStdString();
    }
    const QString lixo = pasta.escrever("lixo.pdf", "isto não é um PDF");
    try {
        ler_extrato(lixo);
        ADD_FAILURE();
    } catch (const Erro& e) {
        // The shared opener's words, once.
        EXPECT_EQ(e.mensagem(), QStringLiteral("Não consegui ler o PDF lixo.pdf: o arquivo está danificado ou não é um PDF."));
    }

    // The command line: failure is status 1 with the message; nothing written.
    teste::Execucao s = teste::rodar_arquedoc({"run", "extrato_ofx", carta, "-o", pasta.caminho("carta.ofx")});
    EXPECT_EQ(s.codigo, 1);
    EXPECT_TRUE(s.erros.contains(QStringLiteral("Não reconheci lançamentos neste extrato."))) << s.erros.toStdString();
    EXPECT_FALSE(QFile::exists(pasta.caminho("carta.ofx")));
}

TEST(Extrato, FerramentasPelasDuasPortas) {
    teste::Pasta pasta;
    // The space and the cedilla in the name also put the path handling to the test, here and on
    // the command line.
    const QString pdf = pasta.caminho("extrato março.pdf");
    teste::escrever_pdf_de_linhas(pdf, teste::extrato_com_sinais().linhas);

    Pedido p;
    p.chave = QStringLiteral("extrato_ofx");
    p.arquivos = {pdf};
    p.destino = pasta.caminho("saida.ofx");
    // A bank made only of spaces counts as not given and becomes 000 in the file, and the account
    // loses its outer spaces.
    p.opcoes = {{"banco", "  "}, {"conta", " 777-1 "}};
    Chamada ch = montar_chamada(registro_de_ferramentas(), p);
    // Fatal on purpose: the operation is called just below and exists to be run only in this
    // state.
    ASSERT_EQ(ch.estado, Chamada::Estado::Executar) << ch.mensagem.toStdString();
    Contexto c;
    // The operation returns its result as std::any; apresentar_resultado turns it into the
    // summary, using the same registry and request.
    const std::any r = ch.operacao(c);
    const Apresentacao a = apresentar_resultado(registro_de_ferramentas(), r, p);
    // The undated amount line is reported under the summary.
    EXPECT_TRUE(a.aviso);
    EXPECT_TRUE(a.resumo.contains(QStringLiteral("1 linha(s) com valor e sem data ficaram fora:"))) << a.resumo.toStdString();
    QFile f(p.destino);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().contains("<BANKID>000<ACCTID>777-1<ACCTTYPE>"));

    const QString xlsx = pasta.caminho("extrato.xlsx");
    teste::Execucao s = teste::rodar_arquedoc({"run", "extrato_planilha", pdf, "-o", xlsx});
    // The undated line makes the command end with 3 although the workbook is written. The summary
    // goes to standard output and the line itself to the error output.
    EXPECT_EQ(s.codigo, 3) << s.erros.toStdString();
    EXPECT_TRUE(s.saida.contains(QStringLiteral("4 lançamento(s)   ·   3 linha(s) de saldo fora dos totais"))) << s.saida.toStdString();
    EXPECT_TRUE(s.erros.contains(QStringLiteral("10.500,00 limite disponível para saque")));
    EXPECT_EQ(ler_xlsx(xlsx).abas.size(), 3u);  // with "Conferência"
}

TEST(Extrato, PlanilhaAbreNoLibreOfficeComOsNumeros) {
    teste::Pasta pasta;
    const QString xlsx = pasta.caminho("extrato.xlsx");
    std::vector<Lancamento> v{{"15/03/2024", "PIX", 1234.56, 10234.56, "crédito"}, {"16/03/2024", "TARIFA", -12.5, std::nullopt, "débito"}};
    planilha_de_extrato(v, xlsx);
    int codigo = -1;
    // A profile inside the test folder keeps this run apart from the user's own LibreOffice
    // settings and from an instance already open.
    teste::rodar(QStringLiteral("soffice"),
                 {QStringLiteral("-env:UserInstallation=file://") + pasta.caminho("perfil"), "--headless", "--convert-to",
                  "csv:Text - txt - csv (StarCalc):59,34,76,1,,1033", "--outdir", pasta.caminho(), xlsx},
                 &codigo);
    ASSERT_EQ(codigo, 0);
    // LibreOffice names the converted file after its source, with the new extension.
    QFile f(pasta.caminho("extrato.csv"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString csv = QString::fromUtf8(f.readAll());
    // The thousands point and decimal comma come from the cell formats, as the cells themselves
    // hold plain numbers. In the next line the field after the last semicolon is empty because
    // that entry has no balance.
    EXPECT_TRUE(csv.contains(QStringLiteral("15/03/2024;PIX;crédito;1.234,56;10.234,56"))) << csv.toStdString();
    EXPECT_TRUE(csv.contains(QStringLiteral("16/03/2024;TARIFA;débito;-12,50;"))) << csv.toStdString();
}
