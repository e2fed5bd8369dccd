// Fee contracts and the timesheet.
#include "escritorio_apoio.h"

#include "comum/erro.h"
#include "comum/planilha.h"
#include "comum/sistema.h"
#include "office/honorarios.h"
#include "office/horas.h"

#include <cmath>
#include <limits>

using namespace arquedoc;
using Json = nlohmann::ordered_json;

namespace {
// The two suites share the Escritorio fixture and differ only in name, which groups the tests of
// each module in the results.
class Honorarios : public teste::Escritorio {};
class Timesheet : public teste::Escritorio {};
}  // namespace

// Each case pairs typed text with the amount read. A point before a group of three digits marks
// thousands ("1.200" is 1200), while "1234.56" and "1500.5" keep it as the decimal sign. Refused
// text must give nullopt and not 0, so a caller can tell an unreadable amount from a real zero.
// The finite 200000000000 is refused too, so the reader has an upper limit as well.
TEST_F(Honorarios, ValoresDigitados) {
    struct Caso {
        const char* texto;
        std::optional<double> valor;
    } casos[] = {{"1.234,56", 1234.56}, {"1234,56", 1234.56}, {"1234.56", 1234.56}, {"1500.5", 1500.5},
                 {"1.200", 1200},       {"1.200,00", 1200},   {"R$ 12.000,00", 12000}, {"1.000.000", 1000000},
                 {"", std::nullopt},    {"abc", std::nullopt}, {"-5", std::nullopt},  {"1e308", std::nullopt},
                 {"nan", std::nullopt}, {"200000000000", std::nullopt}};
    for (const Caso& c : casos) EXPECT_EQ(ler_valor_monetario(QString::fromUtf8(c.texto)), c.valor) << c.texto;
}

// Three contracts cover the states of the panel: Ana partly paid and late, Bia fully paid, Caio
// without installments. The fixture's clock stands at 15/04/2026, so what counts as late does not
// depend on the day the test runs.
TEST_F(Honorarios, ResumoPainelECores) {
    // 12.000,00 in 12 of 1.000,00 from 10/01/2026, two paid; today 15/04/2026.
    const QString a = novo_contrato("Ana", "0001", "Trabalhista", "12.000,00");
    // This overload takes numbers and a QDate; Bia's call below uses the one that reads typed
    // text.
    lancar_parcelas(a, 12, 1000, QDate(2026, 1, 10));
    baixar_parcela(a);
    baixar_parcela(a);
    const QString b = novo_contrato("Bia", "0002", "Cível", "");
    lancar_parcelas(b, "3", "1.000,00", "01/05/2026");
    for (int i = 0; i < 3; ++i) baixar_parcela(b);
    // The three installments are settled, so a fourth call finds nothing open and answers nullopt
    // instead of throwing.
    EXPECT_EQ(baixar_parcela(b), std::nullopt);
    const QString c = novo_contrato("Caio", "0003", "", "5.000,00");  // no installments yet

    const auto p = painel_de_honorarios();
    ASSERT_EQ(p.size(), 3u);
    // Ana has to come first in the panel. The other two are looked up by name, so their order is
    // left open.
    EXPECT_EQ(p[0].cliente, "Ana");
    EXPECT_DOUBLE_EQ(p[0].resumo.recebido, 2000);
    EXPECT_DOUBLE_EQ(p[0].resumo.a_receber, 10000);
    EXPECT_DOUBLE_EQ(p[0].resumo.atrasado, 2000);  // 10/03 and 10/04 open; 10/04 is before 15/04
    EXPECT_EQ(p[0].resumo.parcelas_atrasadas, 2);
    // 2000 of 12000 is 16.67%, shown as the whole number 17.
    EXPECT_EQ(p[0].resumo.percentual, 17);
    const auto& bia = *std::find_if(p.begin(), p.end(), [](const auto& l) { return l.cliente == "Bia"; });
    // Bia's contract value was left empty, so the contracted total comes from her installments: 3
    // x 1000 = 3000.
    EXPECT_DOUBLE_EQ(bia.resumo.contratado, 3000);
    EXPECT_EQ(bia.resumo.percentual, 100);
    EXPECT_TRUE(bia.resumo.quitado());
    // Nothing receivable yet nothing received: not settled.
    const auto& caio = *std::find_if(p.begin(), p.end(), [](const auto& l) { return l.cliente == "Caio"; });
    // Without installments the contracted total is the contract's own value.
    EXPECT_DOUBLE_EQ(caio.resumo.contratado, 5000);
    EXPECT_FALSE(caio.resumo.quitado());

    // Payment date and launch order.
    const Json k = carregar_contratos()[0];
    // The payment date is the office's today, not the installment's due date, which was
    // 10/01/2026.
    EXPECT_EQ(k["parcelas"][0]["pago_em"], "15/04/2026");
    // Payments go to the earliest launched open installment: two calls settled indexes 0 and 1, so
    // index 2 is still open.
    EXPECT_EQ(k["parcelas"][2]["pago"], false);
    // A result of blanks alone falls back to the default text instead of being stored as blanks.
    definir_resultado(c, "  ");
    EXPECT_EQ(carregar_contratos()[2]["resultado"], "em andamento");
    // Removal hands back the removed contract, so the caller can still name it.
    EXPECT_EQ(remover_contrato(c)["cliente"], "Caio");
    EXPECT_EQ(carregar_contratos().size(), 2u);
}

// Each due date is worked out from the one before it. January's 31 becomes 28 in February, and
// March and April then stay on 28 instead of returning to the end of the month.
TEST_F(Honorarios, ParcelasMensaisComDiaLimitado) {
    const QString a = novo_contrato("Ana", "", "", "");
    lancar_parcelas(a, "4", "100", "31/01/2025");
    const Json p = carregar_contratos()[0]["parcelas"];
    ASSERT_EQ(p.size(), 4u);
    EXPECT_EQ(p[0]["vencimento"], "31/01/2025");
    EXPECT_EQ(p[1]["vencimento"], "28/02/2025");
    EXPECT_EQ(p[2]["vencimento"], "28/03/2025");
    EXPECT_EQ(p[3]["vencimento"], "28/04/2025");
    // In order: a zero count, a count that is no number, an unreadable value, a day that does not
    // exist, a date in another format and a negative value. All must raise the same message.
    for (auto args : std::vector<std::array<const char*, 3>>{
             {"0", "100", "01/01/2025"}, {"x", "100", "01/01/2025"}, {"2", "abc", "01/01/2025"},
             {"2", "100", "31/02/2025"}, {"2", "100", "2025-01-01"}, {"2", "-1", "01/01/2025"}}) {
        try {
            lancar_parcelas(a, args[0], args[1], args[2]);
            // Reached only when no exception was thrown; it names the arguments that were wrongly
            // accepted.
            ADD_FAILURE() << args[0] << " " << args[1] << " " << args[2];
        } catch (const Erro& e) {
            EXPECT_EQ(e.mensagem(), "Confira a quantidade, o valor e a data.");
        }
    }
    // Still the four from the valid call: a refused launch must not leave some of its installments
    // behind.
    EXPECT_EQ(carregar_contratos()[0]["parcelas"].size(), 4u);
    EXPECT_THROW(novo_contrato(" ", "1", "", "10"), Erro);
    EXPECT_THROW(novo_contrato("X", "1", "", "-10"), Erro);
    const QString zero = novo_contrato("Y", "", "", "abc");  // unreadable counts as 0
    // Y sits at index 1, right after Ana, which also shows that the two refused contracts above
    // were not stored.
    EXPECT_EQ(carregar_contratos()[1]["valor"], 0.0);
    EXPECT_FALSE(zero.isEmpty());
}

// The third sheet groups contracts by matter. Trabalhista has two contracts worth 1000 + 3000 =
// 4000, with 1000 received, hence 25%.
TEST_F(Honorarios, PlanilhaPorMateria) {
    const QString a = novo_contrato("Ana", "1", "Trabalhista", "1.000,00");
    definir_resultado(a, "Procedente");
    lancar_parcelas(a, 1, 1000, QDate(2026, 1, 1));
    baixar_parcela(a);
    const QString b = novo_contrato("Bia", "2", "Trabalhista", "3.000,00");
    // "improcedente" contains the word "procedente", so a plain substring search would count this
    // contract as won too. The sheet must show 1 of 2, or 50%.
    definir_resultado(b, "improcedente");
    novo_contrato("Caio", "3", "", "500");
    const QString destino = casa_.caminho("h.xlsx");
    relatorio_honorarios(destino);
    const PastaLida p = ler_xlsx(destino);
    ASSERT_EQ(p.abas.size(), 3u);
    EXPECT_EQ(p.abas[2].nome, "Por matéria");
    const auto& m = p.abas[2].linhas;
    // One header row and two matters; row 0 is the header, so data starts at index 1.
    ASSERT_EQ(m.size(), 3u);
    EXPECT_EQ(m[1][0].texto, "Trabalhista");
    EXPECT_EQ(m[1][1].numero, 2);
    EXPECT_EQ(m[1][2].numero, 1);
    EXPECT_EQ(m[1][3].numero, 50);
    EXPECT_EQ(m[1][4].numero, 4000);
    EXPECT_EQ(m[1][6].numero, 25);
    // A contract with an empty matter is grouped under this label rather than dropped.
    EXPECT_EQ(m[2][0].texto, "não informada");
    EXPECT_EQ(p.abas[1].linhas[1][5].texto, "sim");

    // An empty register exports headers only.
    gravar_contratos(Json::array());
    relatorio_honorarios(destino);
    EXPECT_EQ(ler_xlsx(destino).abas[0].linhas.size(), 1u);
}

// A day has at most 24 hours: 24 is accepted, 24,01 and 0 are not. "1e1" would be 10 in exponent
// form, yet it is refused like any other text that is not a plain number.
TEST_F(Timesheet, HorasValidadasEResumo) {
    struct Caso {
        const char* texto;
        std::optional<double> horas;
    } casos[] = {{"1,5", 1.5}, {"1.5", 1.5}, {"24", 24},          {"0", std::nullopt}, {"24,01", std::nullopt},
                 {"-1", std::nullopt}, {"nan", std::nullopt}, {"inf", std::nullopt}, {"1e1", std::nullopt}, {"", std::nullopt}};
    for (const Caso& c : casos) EXPECT_EQ(ler_horas(QString::fromUtf8(c.texto)), c.horas) << c.texto;
    // registrar_hora checks the number itself, since a caller can pass a double that never went
    // through ler_horas.
    EXPECT_THROW(registrar_hora({.tarefa = "x", .horas = std::numeric_limits<double>::infinity()}), Erro);
    EXPECT_THROW(registrar_hora({.tarefa = "x", .horas = 25}), Erro);
    EXPECT_THROW(registrar_hora({.tarefa = " ", .horas = 1}), Erro);
    // None of the three refused entries reached the register.
    EXPECT_TRUE(carregar_horas().empty());

    // No date is given here, so the entry takes the office's today; the stamp and the user are
    // filled in as well.
    const Json n = registrar_hora({.processo = "P1", .cliente = "Ana", .tarefa = "Petição", .horas = 1.5,
                                   .valor_hora = *ler_valor_monetario("1.200,00")});
    EXPECT_EQ(n["data"], "15/04/2026");
    EXPECT_EQ(n["lancado_em"], "15/04/2026 09:30");
    EXPECT_EQ(QString::fromStdString(n["por"]), usuario_do_sistema());
    registrar_hora({.processo = "P1", .cliente = "", .tarefa = "Reunião", .horas = 2, .data = "01/04/2026",
                    .valor_hora = 300, .faturavel = false});
    const ResumoHoras r = resumo_de_horas();
    EXPECT_DOUBLE_EQ(r.total, 3.5);
    EXPECT_DOUBLE_EQ(r.faturavel, 1.5);
    // Only billable hours are worth money: 1.5 x 1200 = 1800. The meeting's 2 x 300 is left out,
    // though its hours count in the total.
    EXPECT_DOUBLE_EQ(r.valor, 1800);
    ASSERT_EQ(r.por_cliente.size(), 2u);
    // The summary has Ana's 1.5 hours ahead of these 2, so it is not ordered by hours; the
    // exported sheet below is.
    EXPECT_EQ(r.por_cliente[1].nome, "não informado");
    EXPECT_EQ(r.por_processo.size(), 1u);

    const QString destino = casa_.caminho("t.xlsx");
    relatorio_de_horas(destino);
    const PastaLida p = ler_xlsx(destino);
    ASSERT_EQ(p.abas.size(), 5u);
    EXPECT_EQ(p.abas[2].nome, "Por cliente");
    EXPECT_EQ(p.abas[2].linhas[1][0].texto, "não informado");  // most hours first
    // The first sheet keeps launch order: row 1 is the petition, row 2 the meeting that is not
    // billable.
    EXPECT_EQ(p.abas[0].linhas[2][5].texto, "não");
    EXPECT_EQ(p.abas[0].linhas[1][7].numero, 1800);

    // By id or position; an unknown one writes nothing.
    const QString novo = QString::fromStdString(carregar_horas()[1]["id"]);
    EXPECT_EQ(remover_hora(QStringLiteral("nenhum")), std::nullopt);
    // Position 7 is past the end of a two-entry register, which gives nullopt just as an unknown
    // id does.
    EXPECT_EQ(remover_hora(7), std::nullopt);
    EXPECT_EQ((*remover_hora(novo))["tarefa"], "Reunião");
    EXPECT_EQ((*remover_hora(0))["tarefa"], "Petição");
    EXPECT_TRUE(carregar_horas().empty());
}

// The exports run through the command line with HOME set to the private folder, so they read the
// registers this test has just written.
TEST_F(Timesheet, ExportacoesPelaLinhaDeComando) {
    registrar_hora({.cliente = "Ana", .tarefa = "Petição", .horas = 1.5, .valor_hora = 200});
    novo_contrato("Ana", "1", "Cível", "1.000,00");
    const QHash<QString, QString> amb{{"HOME", casa()}};
    auto r = teste::rodar_arquedoc({"horas", "-o", casa_.caminho("h.xlsx")}, amb);
    EXPECT_EQ(r.codigo, 0) << r.erros.toStdString();
    // 1.5 hours at 200 give R$ 300,00.
    EXPECT_TRUE(r.saida.contains("1 lançamento(s)   ·   1.50h   ·   1.50h faturáveis   ·   R$ 300,00"))
        << r.saida.toStdString();
    EXPECT_EQ(ler_xlsx(casa_.caminho("h.xlsx")).abas[0].linhas.size(), 2u);
    r = teste::rodar_arquedoc({"honorarios", "-o", casa_.caminho("c.xlsx")}, amb);
    EXPECT_EQ(r.codigo, 0) << r.erros.toStdString();
    EXPECT_TRUE(r.saida.contains("1 contrato(s)   ·   contratado R$ 1.000,00   ·   recebido R$ 0,00"));
    // An unreadable register must end in exit code 1 and stay as it was, because writing over it
    // would lose whatever could still be recovered.
    escrever_base("contratos", "{quebrado");
    r = teste::rodar_arquedoc({"honorarios", "-o", casa_.caminho("c.xlsx")}, amb);
    EXPECT_EQ(r.codigo, 1);
    EXPECT_EQ(conteudo(dados("contratos.json")), "{quebrado");
}
