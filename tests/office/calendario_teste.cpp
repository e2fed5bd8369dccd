// Clients, obligations matrix, transmissions and the calendar of a competence.
#include "escritorio_apoio.h"

#include "comum/erro.h"
#include "comum/planilha.h"
#include "office/calendario.h"

using namespace arquedoc;
using Json = nlohmann::ordered_json;

namespace {

// Gives the tests below a suite name of their own while the setup, cleanup and file helpers come
// from Escritorio, so whatever one test stores in its home is absent from the next.
class Calendario : public teste::Escritorio {};

// Builds a client record in memory, without touching the stored base. Tests that need a record
// with no "ativo" field have to write the JSON out themselves, because this helper fills it in
// even when the argument is omitted.
Json cliente(const char* nome, const char* cnpj, const char* regime, bool ativo = true) {
    return Json{{"nome", nome}, {"cnpj", cnpj}, {"regime", regime}, {"ativo", ativo}};
}

// Cuts the initial matrix down to the rows of one obligation, so a test sees that rule alone. The
// name must match exactly, accents and long dash included; a name that matches nothing gives an
// empty array and therefore no calendar lines.
Json so(const char* obrigacao) {
    Json m = Json::array();
    for (const Json& l : MATRIZ_INICIAL())
        if (l["obrigacao"] == obrigacao) m.push_back(l);
    return m;
}

// Runs the calendar for one client, one obligation and no transmissions, then hands back the due
// date as text. The reference day is the same for all callers because it matters to alerts and
// remaining days, not to the due date examined here.
QString vencimento(const char* obrigacao, const char* regime, const char* competencia) {
    const auto linhas = obrigacoes_da_competencia(QString::fromUtf8(competencia), Json::array({cliente("A", "1", regime)}),
                                                  so(obrigacao), Json::object(), QDate(2026, 1, 1));
    // No line means the obligation doesn't apply to that regime or month. The null QString
    // returned then compares equal to the empty text in the case table, since Qt's == treats null
    // and empty strings alike.
    return linhas.empty() ? QString() : linhas.front().vencimento;
}

}  // namespace

// Takes the due date through month, year and weekend changes. For 05/2026 the DAS falls on
// 20/06/2026, a Saturday, and moves back to Friday the 19th; for 12/2025 the following month is
// already in 2026.
TEST_F(Calendario, VencimentosDoMesSeguinteRecuamDoFimDeSemana) {
    // An empty esperado states that the calendar must produce no line at all for that regime and
    // competence.
    struct Caso {
        const char *obrigacao, *regime, *competencia, *esperado;
    } casos[] = {
        {"DAS — Simples Nacional", "Simples Nacional", "03/2026", "20/04/2026"},
        {"DAS — Simples Nacional", "Simples Nacional", "05/2026", "19/06/2026"},  // Saturday
        {"DAS — Simples Nacional", "Simples Nacional", "12/2025", "20/01/2026"},
        {"ECD", "Lucro Real", "12/2025", "29/05/2026"},                           // 31/05 is Sunday
        {"ECD", "Lucro Real", "11/2025", ""},                                     // annual: December only
        {"DARF — IRPJ/CSLL", "Lucro Presumido", "03/2026", "30/04/2026"},
        {"DARF — IRPJ/CSLL", "Lucro Presumido", "04/2026", ""},                   // quarterly
        {"DAS — Simples Nacional", "Lucro Real", "03/2026", ""},                  // other regime
    };
    for (const Caso& c : casos)
        EXPECT_EQ(vencimento(c.obrigacao, c.regime, c.competencia), QString::fromUtf8(c.esperado))
            << c.obrigacao << " " << c.competencia;

    // A due day beyond the month's end falls on its last day, then on the Friday before.
    Json m = Json::array({Json{{"obrigacao", "X"}, {"regimes", {"MEI"}}, {"dia", 31}}});
    // Competence 01/2026 is due in February. Day 31 is first cut to 28/02/2026, a Saturday, and
    // then moves back to the 27th; moving back before cutting would start from a date that doesn't
    // exist.
    auto l = obrigacoes_da_competencia("01/2026", Json::array({cliente("A", "1", "MEI")}), m, Json::object(),
                                       QDate(2026, 1, 1));
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0].vencimento, "27/02/2026");
    // Day 30 still exceeds February in a leap year, so it is cut to 29/02/2024. That is a
    // Thursday, which shows the cut alone, with no weekend step after it.
    m[0]["dia"] = 30;
    l = obrigacoes_da_competencia("01/2024", Json::array({cliente("A", "1", "MEI")}), m, Json::object(),
                                  QDate(2024, 1, 1));
    EXPECT_EQ(l[0].vencimento, "29/02/2024");
    EXPECT_EQ(l[0].periodicidade, "mensal");  // absent means monthly
    // 2100 divides by 4 and by 100 but not by 400, so it is not a leap year; a plain
    // divide-by-four test would answer 29.
    EXPECT_EQ(_ultimo_dia(2, 2100), 28);
}

// The normalised competence is part of the record key, so every spelling that is accepted has to
// end up as the same MM/AAAA text.
TEST_F(Calendario, CompetenciaNormalizadaERecusada) {
    EXPECT_EQ(ler_competencia("3/2026").texto(), "03/2026");
    EXPECT_EQ(ler_competencia(" 03 / 2026 ").texto(), "03/2026");
    // Covers months outside 1 to 12, a wrong separator, a month name, empty input, a two-digit
    // year and a year below 1000. All of them must give the same message.
    for (const char* ruim : {"0/2026", "13/2026", "03-2026", "março", "", "03/26", "1/0999"}) {
        try {
            ler_competencia(QString::fromUtf8(ruim));
            // Reached when ler_competencia accepts the bad text; without this line a missing
            // exception would pass unnoticed.
            ADD_FAILURE() << ruim;
        } catch (const Erro& e) {
            EXPECT_EQ(e.mensagem(), "Informe a competência como MM/AAAA.");
        }
    }
    // January is the case that matters: the month wraps to 12 and the year has to drop with it.
    EXPECT_EQ(competencia_anterior(QDate(2026, 1, 10)), "12/2025");
    // The same obligation under "3/2026" and "03/2026" is one record.
    const Json clientes = Json::array({cliente("A", "11", "Simples Nacional")});
    const auto a = obrigacoes_da_competencia("3/2026", clientes, so("FGTS"), Json::object(), QDate(2026, 4, 1));
    const auto b = obrigacoes_da_competencia("03/2026", clientes, so("FGTS"), Json::object(), QDate(2026, 4, 1));
    EXPECT_EQ(a[0].chave, b[0].chave);
    // The key joins CNPJ, obligation and normalised competence with bars. Stored transmissions are
    // found by this text, so changing its format would detach the records already saved.
    EXPECT_EQ(a[0].chave, "11|FGTS|03/2026");
    // A record an earlier version stored under the competence as typed still counts.
    const Json antigo = Json{{"11|FGTS|3/2026", Json{{"situacao", "transmitida"}, {"protocolo", "P1"}}}};
    // The stored key has a one-digit month while the competence asked for has two, so a lookup by
    // the normalised key alone would report this obligation as pending.
    const auto c = obrigacoes_da_competencia("03/2026", clientes, so("FGTS"), antigo, QDate(2026, 4, 1));
    EXPECT_EQ(c[0].situacao, "transmitida");
    EXPECT_EQ(c[0].protocolo, "P1");
}

TEST_F(Calendario, RegimesInativosEAlertas) {
    // The third client has no "ativo" field and must count as active, which is why two MEI
    // clients, not one, appear in the results.
    const Json clientes = Json::array({cliente("Mei Um", "1", "MEI"), cliente("Parado", "2", "Simples Nacional", false),
                                       Json{{"nome", "Sem campo"}, {"cnpj", "3"}, {"regime", "MEI"}}});
    auto l = obrigacoes_da_competencia("03/2026", clientes, MATRIZ_INICIAL(), Json::object(), QDate(2026, 4, 15));
    ASSERT_EQ(l.size(), 2u);  // DAS-MEI for each active MEI; the inactive client gets nothing
    for (const auto& x : l) EXPECT_EQ(x.obrigacao, "DAS-MEI");
    l = obrigacoes_da_competencia("12/2025", clientes, MATRIZ_INICIAL(), Json::object(), QDate(2026, 4, 15));
    // Two active MEI clients with two obligations apiece, the monthly one and the annual one, make
    // four lines.
    EXPECT_EQ(l.size(), 4u);  // plus DASN-SIMEI in December

    // Today 15/04/2026: due 10/04 overdue, 20/04 soon, 21/04 nothing; done has no alert.
    Json m = Json::array({Json{{"obrigacao", "D10"}, {"regimes", {"MEI"}}, {"dia", 10}},
                          Json{{"obrigacao", "D20"}, {"regimes", {"MEI"}}, {"dia", 20}},
                          Json{{"obrigacao", "D21"}, {"regimes", {"MEI"}}, {"dia", 21}},
                          Json{{"obrigacao", "F10"}, {"regimes", {"MEI"}}, {"dia", 10}}});
    // Keys follow the CNPJ, obligation, competence pattern. F10 shares its due day with D10, so
    // the only difference between an overdue line and a finished one is the recorded situation.
    const Json t = Json{{"1|F10|03/2026", Json{{"situacao", "transmitida"}}},
                        {"1|D21|03/2026", Json{{"situacao", "em andamento"}}}};
    l = obrigacoes_da_competencia("03/2026", Json::array({cliente("Mei Um", "1", "MEI")}), m, t, QDate(2026, 4, 15));
    ASSERT_EQ(l.size(), 4u);
    // Overdue lines come first, then those due soon, then lines without an alert by remaining
    // days. That puts F10, at -5, ahead of D21, at 6, although it is already done.
    EXPECT_EQ(l[0].obrigacao, "D10");
    EXPECT_EQ(l[0].alerta, "VENCIDA");
    EXPECT_EQ(l[0].dias, -5);
    EXPECT_EQ(l[1].obrigacao, "D20");
    EXPECT_EQ(l[1].alerta, "vence em breve");
    // Five days ahead still raises the alert, while D21 at six days does not, so these two lines
    // pin the edge of the window.
    EXPECT_EQ(l[1].dias, 5);
    EXPECT_EQ(l[2].obrigacao, "F10");  // no alert, days -5
    EXPECT_EQ(l[2].alerta, "");
    EXPECT_EQ(l[3].obrigacao, "D21");
    EXPECT_EQ(l[3].situacao, "em andamento");
    EXPECT_EQ(l[3].alerta, "");
    const auto tot = totais_do_calendario(l);
    EXPECT_EQ(tot.vencidas, 1);
    EXPECT_EQ(tot.breve, 1);
    // F10 is the one finished line. D21, "em andamento", must not be counted as done.
    EXPECT_EQ(tot.feitas, 1);
    EXPECT_FALSE(passa_no_filtro(l[2], FiltroCalendario::SoPendentes));
    // Work in progress still passes the pending filter; what the filter drops is a finished line
    // such as F10.
    EXPECT_TRUE(passa_no_filtro(l[3], FiltroCalendario::SoPendentes));
    EXPECT_TRUE(passa_no_filtro(l[0], FiltroCalendario::SoVencidas));
    EXPECT_FALSE(passa_no_filtro(l[1], FiltroCalendario::SoVencidas));
}

TEST_F(Calendario, MesmoAlertaOrdenadoPorDiasEDepoisPorNome) {
    // Clients and matrix rows are both given in reverse of the expected order, so a calendar that
    // kept insertion order would fail.
    const Json clientes = Json::array({cliente("Zeta", "1", "MEI"), cliente("Alfa", "2", "MEI")});
    Json m = Json::array({Json{{"obrigacao", "D23"}, {"regimes", {"MEI"}}, {"dia", 23}},
                          Json{{"obrigacao", "D22"}, {"regimes", {"MEI"}}, {"dia", 22}}});
    const auto l = obrigacoes_da_competencia("03/2026", clientes, m, Json::object(), QDate(2026, 4, 1));
    ASSERT_EQ(l.size(), 4u);
    // With today at 01/04/2026 both due days are too far off for an alert, leaving days as the
    // first criterion and the client's name as the tie-break: both D22 lines precede the D23 ones.
    EXPECT_EQ(l[0].cliente + l[0].obrigacao, "AlfaD22");
    EXPECT_EQ(l[1].cliente + l[1].obrigacao, "ZetaD22");
    EXPECT_EQ(l[2].cliente + l[2].obrigacao, "AlfaD23");
}

// If the key were built from the CNPJ alone, two clients without one would share a key and marking
// one obligation as sent would mark both. The test follows this from the ids to the keys to the
// stored result.
TEST_F(Calendario, ClientesSemCnpjNaoDividemRegistros) {
    const QString a = acrescentar_cliente("Ana", "", "MEI");
    const QString b = acrescentar_cliente("Bia", "", "MEI");
    EXPECT_NE(a, b);
    const auto l = obrigacoes_da_competencia("03/2026", QDate(2026, 4, 1));
    ASSERT_EQ(l.size(), 2u);
    EXPECT_NE(l[0].chave, l[1].chave);
    registrar_transmissao(l[0].chave, "transmitida", "R1");
    const auto depois = obrigacoes_da_competencia("03/2026", QDate(2026, 4, 1));
    int feitas = 0;
    for (const auto& x : depois) feitas += x.concluida();
    // Exactly one line may change: a count of two would mean a shared record, and zero that the
    // key shown on the line isn't the key the store looks up.
    EXPECT_EQ(feitas, 1);
}

TEST_F(Calendario, CadastroMudaSoOQueFoiPedido) {
    const QString id = acrescentar_cliente("  Padaria  ", "12.345.678/0001-95", "Lucro Real");
    acrescentar_cliente("Outra", "9", "MEI");
    // Only the name changes; the regime stays Lucro Real.
    alterar_cliente(id, QStringLiteral("Padaria Nova"), QString(), std::nullopt);
    Json c = carregar_clientes();
    ASSERT_EQ(c.size(), 2u);
    EXPECT_EQ(c[0]["nome"], "Padaria Nova");
    // The call passed a null QString for the CNPJ, and the stored number must survive it.
    EXPECT_EQ(c[0]["cnpj"], "12.345.678/0001-95");
    EXPECT_EQ(c[0]["regime"], "Lucro Real");
    alterar_cliente(id, std::nullopt, std::nullopt, QStringLiteral("Lucro Presumido"));
    EXPECT_EQ(carregar_clientes()[0]["regime"], "Lucro Presumido");
    // alternar_ativo returns the state after the switch, so the first call on an active client
    // gives false.
    EXPECT_FALSE(alternar_ativo(id));
    EXPECT_FALSE(cliente_ativo(carregar_clientes()[0]));
    // Removal hands back the deleted record, and its name shows that the earlier edit had been
    // saved.
    EXPECT_EQ(remover_cliente(id)["nome"], "Padaria Nova");
    c = carregar_clientes();
    ASSERT_EQ(c.size(), 1u);
    EXPECT_EQ(c[0]["nome"], "Outra");

    // Covers a blank name, a regime outside the known list, and unknown ids for both change and
    // removal. All four must throw instead of storing something or quietly doing nothing.
    for (auto f : std::vector<std::function<void()>>{
             [] { acrescentar_cliente("  ", "1", "MEI"); }, [] { acrescentar_cliente("X", "1", "Lucro"); },
             [] { alterar_cliente("nao-existe", QStringLiteral("x"), {}, {}); }, [] { remover_cliente("nao-existe"); }})
        EXPECT_THROW(f(), Erro);
    // The count is the same as before the four calls, so none of them wrote a record before
    // failing.
    EXPECT_EQ(carregar_clientes().size(), 1u);
}

TEST_F(Calendario, RegistroDanificadoNaoViraListaVazia) {
    escrever_base("clientes", "[{\"nome\": \"Conceição\"");  // cut by a crash of another program
    EXPECT_THROW(carregar_clientes(), Erro);
    // Adding has to read the existing list first. If unreadable text were taken as an empty list,
    // the save that follows would replace all clients with this single one.
    EXPECT_THROW(acrescentar_cliente("Nova", "1", "MEI"), Erro);
    EXPECT_THROW(obrigacoes_da_competencia("03/2026"), Erro);
    // Compares raw bytes, so even a rewrite of the damaged text would show up; the user can still
    // recover what is in it.
    EXPECT_EQ(conteudo(dados("clientes.json")), "[{\"nome\": \"Conceição\"");
}

TEST_F(Calendario, MatrizInicialGravadaUmaVez) {
    const Json m = carregar_matriz();
    ASSERT_EQ(m.size(), 17u);
    EXPECT_EQ(m[0]["obrigacao"], "DAS — Simples Nacional");
    EXPECT_EQ(m[16]["obrigacao"], "DIRF / retenções");
    EXPECT_TRUE(QFileInfo::exists(dados("matriz_obrigacoes.json")));
    EXPECT_TRUE(conteudo(dados("matriz_obrigacoes.json")).contains("DCTFWeb"));
    // The user's edit is what counts from then on.
    gravar_matriz(Json::array({m[1]}));
    // One row, not seventeen: the initial matrix must not be merged back or rewritten once the
    // file exists.
    EXPECT_EQ(carregar_matriz().size(), 1u);
}

TEST_F(Calendario, TransmissaoEVoltaParaPendente) {
    acrescentar_cliente("Ana", "11", "MEI");
    acrescentar_cliente("Bia", "22", "MEI");
    auto l = obrigacoes_da_competencia("03/2026");
    ASSERT_EQ(l.size(), 2u);
    // Both keys go in one call, and the loop below expects the same time and user on both records.
    // An empty protocol is accepted and stored as it is.
    registrar_transmissoes({l[0].chave, l[1].chave}, "transmitida", "");
    Json t = carregar_transmissoes();
    ASSERT_EQ(t.size(), 2u);
    for (const auto& [k, r] : t.items()) {
        EXPECT_EQ(r["protocolo"], "");
        EXPECT_EQ(r["data"], "15/04/2026 09:30");
        EXPECT_EQ(QString::fromStdString(r["usuario"]), usuario_do_sistema());
    }
    l = obrigacoes_da_competencia("03/2026");
    EXPECT_EQ(l[0].transmitida_em, "15/04/2026 09:30");
    registrar_transmissao(l[0].chave, "pendente");
    // Going back to "pendente" deletes the record instead of storing that word, so two records
    // become one. Pending is the absence of a record.
    EXPECT_EQ(carregar_transmissoes().size(), 1u);
    // An unknown situation must be refused, otherwise it would be saved as a state the calendar
    // can't interpret.
    EXPECT_THROW(registrar_transmissao(l[0].chave, "enviada"), Erro);
}

TEST_F(Calendario, PlanilhaDoPainel) {
    acrescentar_cliente("Ana", "11", "MEI");
    acrescentar_cliente("Bia", "22", "Simples Nacional");
    auto l = obrigacoes_da_competencia("03/2026");
    registrar_transmissao(l.back().chave, "transmitida", "REC-9");
    // Recording a transmission can change alerts and therefore order, so the lines are read again
    // before their positions are compared with the sheet's rows.
    l = obrigacoes_da_competencia("03/2026");
    const QString destino = casa_.caminho("painel.xlsx");
    EXPECT_EQ(planilha_do_calendario(l, destino, "03/2026"), destino);
    const PastaLida p = ler_xlsx(destino);
    ASSERT_EQ(p.abas.size(), 2u);
    EXPECT_EQ(p.abas[0].nome, "Obrigações");
    // One header row comes before the data, so sheet row i + 1 holds line i.
    ASSERT_EQ(p.abas[0].linhas.size(), l.size() + 1);
    EXPECT_EQ(p.abas[0].linhas[0][12].texto, "Por");
    EXPECT_EQ(p.abas[0].linhas[1][2].texto, l[0].cliente);
    EXPECT_EQ(p.abas[0].linhas[1][9].numero, l[0].dias);
    const auto& r = p.abas[1].linhas;
    EXPECT_EQ(r[0][0].texto, "Situação");
    int soma = 0;
    // Adds up the counts in the summary table, skipping its header and stopping at a blank row or
    // at the "Competência" row. Without that stop, values outside the table could enter the sum.
    for (size_t i = 1; i < r.size() && !r[i].empty() && !r[i][0].texto.isEmpty() && r[i][0].texto != "Competência"; ++i)
        soma += int(r[i][1].numero);
    // Each line must be counted under one situation, so the counts add up to the number of lines;
    // a lost or doubled line breaks the equality.
    EXPECT_EQ(soma, int(l.size()));
    bool achou = false;
    for (const auto& linha : r)
        if (!linha.empty() && linha[0].texto == "Competência") achou = linha[1].texto == "03/2026";
    EXPECT_TRUE(achou);
}

TEST_F(Calendario, ImportacaoDePlanilha) {
    const QString xlsx = casa_.caminho("clientes.xlsx");
    {
        Planilha p(xlsx);
        Aba& a = p.aba("Clientes");
        // Headers carry outer spaces, accents and wording other than the field names, all of which
        // the column search must tolerate.
        a.cabecalho({" Razão Social ", "CNPJ", "Tributação"});
        a.linha({QStringLiteral("Real SA"), QStringLiteral("1"), QStringLiteral("LUCRO REAL")});
        a.linha({QStringLiteral("Pres Ltda"), QStringLiteral("2"), QStringLiteral("Presumido")});
        a.linha({QStringLiteral("Micro"), QStringLiteral("3"), QStringLiteral("mei")});
        a.linha({QString(), QStringLiteral("4"), QStringLiteral("MEI")});  // no name: skipped
        a.linha({QStringLiteral("Simples Um"), QStringLiteral("5"), QStringLiteral("simples")});
        p.salvar();
    }
    auto r = importar_clientes_de_planilha(xlsx);
    // Of five data rows, the one without a name isn't counted as read.
    EXPECT_EQ(r.lidos, 4);
    EXPECT_EQ(r.acrescentados, 4);
    EXPECT_EQ(r.total, 4);
    const Json c = carregar_clientes();
    EXPECT_EQ(c[0]["regime"], "Lucro Real");
    EXPECT_EQ(c[1]["regime"], "Simples Nacional");  // "Presumido" without "lucro"
    EXPECT_EQ(c[2]["regime"], "MEI");
    EXPECT_EQ(c[3]["regime"], "Simples Nacional");
    // Importing the same sheet again must recognise the clients already stored: nothing is added
    // and the total stays at four.
    r = importar_clientes_de_planilha(xlsx);
    EXPECT_EQ(r.acrescentados, 0);
    EXPECT_EQ(r.total, 4);

    const QString sem_nome = casa_.caminho("sem.xlsx");
    {
        Planilha p(sem_nome);
        Aba& a = p.aba("A");
        a.cabecalho({"CNPJ", "Regime"});
        a.linha({QStringLiteral("1"), QStringLiteral("MEI")});
        p.salvar();
    }
    try {
        importar_clientes_de_planilha(sem_nome);
        ADD_FAILURE();
    } catch (const Erro& e) {
        // Checks the opening words alone, leaving the rest of the message free to change.
        EXPECT_TRUE(e.mensagem().startsWith("Não achei a coluna do nome."));
    }
    // The rejected sheet had a data row, and nothing from it may have reached the stored clients.
    EXPECT_EQ(carregar_clientes().size(), 4u);
}

TEST_F(Calendario, ExportacaoPelaLinhaDeComando) {
    acrescentar_cliente("Ana", "11", "MEI");
    // Passes the test's home to the command, so it reads the client added just above.
    const QHash<QString, QString> amb{{"HOME", casa()}};
    const QString destino = casa_.caminho("painel cli.xlsx");
    // With --hoje at 15/04/2026 the DAS-MEI due on 20/04 is five days away, which gives the "1
    // vencendo" expected below whatever the real date. The path contains a space and must arrive
    // as one argument.
    auto r = teste::rodar_arquedoc({"calendario", "3/2026", "-o", destino, "--hoje", "15/04/2026"}, amb);
    EXPECT_EQ(r.codigo, 0) << r.erros.toStdString();
    EXPECT_TRUE(r.saida.contains(destino));
    EXPECT_TRUE(r.saida.contains("1 obrigação(ões) na competência   ·   0 vencida(s)   ·   1 vencendo"));
    const PastaLida p = ler_xlsx(destino);
    ASSERT_EQ(p.abas[0].linhas.size(), 2u);
    EXPECT_EQ(p.abas[0].linhas[1][1].texto, "vence em breve");
    EXPECT_EQ(p.abas[0].linhas[1][7].texto, "03/2026");

    r = teste::rodar_arquedoc({"calendario", "13/2026", "-o", destino}, amb);
    EXPECT_EQ(r.codigo, 1);
    EXPECT_TRUE(r.erros.contains("Informe a competência como MM/AAAA.")) << r.erros.toStdString();
    r = teste::rodar_arquedoc({"calendario", "--xyz"}, amb);
    // An unknown option ends with code 2, while bad data or a bad competence ends with 1, so
    // scripts can tell wrong usage from a failed run.
    EXPECT_EQ(r.codigo, 2);
    escrever_base("clientes", "nao e json");
    r = teste::rodar_arquedoc({"calendario", "03/2026", "-o", destino}, amb);
    EXPECT_EQ(r.codigo, 1);
    // The command must leave a base it can't read exactly as it found it.
    EXPECT_EQ(conteudo(dados("clientes.json")), "nao e json");
}
