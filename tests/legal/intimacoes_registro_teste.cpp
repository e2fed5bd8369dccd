// The court notices register: duplicates, deadline alerts against an injected today,
// updates, damaged registers, concurrent writers and the spreadsheet.
#include "../office/escritorio_apoio.h"
#include "comum/erro.h"
#include "comum/planilha.h"
#include "legal/intimacoes.h"

#include <QStandardPaths>
#include <QTimeZone>
#include <atomic>
#include <thread>
#include <vector>

#include <ctime>

// Readable texts in assertion failures.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

using namespace arquedoc;
using Json = nlohmann::ordered_json;

namespace {

class Intimacoes : public teste::Escritorio {};

IntimacaoLida lida(const QString& hash, const QString& processo, const QString& publicacao,
                   const QString& teor = QStringLiteral("Intime-se a parte autora para se manifestar.")) {
    IntimacaoLida n;
    n.arquivo = hash + QStringLiteral(".pdf");
    n.caminho = QStringLiteral("/pasta/") + n.arquivo;
    n.processo = processo;
    n.publicacao = publicacao;
    n.teor = teor;
    n.hash = hash;
    return n;
}

const QString CNJ = QStringLiteral("1001234-56.2024.8.26.0100");

QString mensagem(const std::function<void()>& f) {
    try {
        f();
    } catch (const Erro& e) {
        return e.mensagem();
    }
    return {};
}

}  // namespace

// The same file twice is one record; two different acts of one case published the
// same day are two deadlines; the same act from another file is the same notice.
TEST_F(Intimacoes, RepetidasPeloArquivoOuPeloMesmoAto) {
    auto r = registrar_intimacoes({lida("h1", CNJ, "11/03/2024")});
    EXPECT_EQ(r.acrescentadas, 1);
    r = registrar_intimacoes({lida("h1", CNJ, "11/03/2024")});
    EXPECT_EQ(r.acrescentadas, 0);
    EXPECT_EQ(r.repetidas, 1);
    EXPECT_EQ(r.total, 1);

    r = registrar_intimacoes({
        lida("h2", CNJ, "11/03/2024", QStringLiteral("Manifeste-se o réu sobre o laudo pericial em 15 dias.")),
        // The first act again, from another file (another copy of the gazette): same text.
        lida("h3", CNJ, "11/03/2024", QStringLiteral("  Intime-se a parte AUTORA para\nse manifestar. ")),
        // Two files with no case number found are two notices unless they are the same file.
        lida("h4", "", "11/03/2024"), lida("h5", "", "11/03/2024"), lida("h5", "", "11/03/2024"),
        // The same act another day is another notice.
        lida("h6", CNJ, "12/03/2024"),
    });
    EXPECT_EQ(r.acrescentadas, 4);
    EXPECT_EQ(r.repetidas, 2);
    EXPECT_EQ(r.total, 5);
    ASSERT_EQ(r.novas.size(), 4u);
    EXPECT_EQ(r.novas[0]["hash"], "h2");

    const Json reg = carregar_intimacoes();
    ASSERT_EQ(reg.size(), 5u);
    std::vector<std::string> campos;
    for (auto it = reg[0].begin(); it != reg[0].end(); ++it) campos.push_back(it.key());
    EXPECT_EQ(campos, (std::vector<std::string>{"arquivo", "caminho", "processo", "orgao", "comarca", "classe", "autor",
                                                "reu", "advogados", "disponibilizacao", "publicacao", "teor", "hash",
                                                "registrada_em", "registrada_por", "prazo", "providencia", "situacao"}));
    EXPECT_EQ(reg[0]["registrada_em"], "15/04/2026 09:30");
    EXPECT_EQ(reg[0]["registrada_por"], usuario_do_sistema().toStdString());
    EXPECT_EQ(reg[0]["situacao"], "aberta");
    EXPECT_EQ(reg[0]["prazo"], "");
}

// Deadline states against an injected today, and the order of the view.
TEST_F(Intimacoes, AlertasDependemDeHojeEOrdenam) {
    std::vector<IntimacaoLida> v;
    const QStringList prazos = {"19/04/2026", "", "15/04/2026", "10/04/2026", "31/02/2024", "18/04/2026",
                                "14/04/2026", "5/5/2026", "01/01/2020"};
    for (int i = 0; i < prazos.size(); ++i) v.push_back(lida(QStringLiteral("h%1").arg(i), {}, {}));
    registrar_intimacoes(v);
    for (int i = 0; i < prazos.size(); ++i) atualizar_intimacao(i, {prazos[i], std::nullopt, std::nullopt});
    atualizar_intimacao(8, {std::nullopt, std::nullopt, QStringLiteral("cumprida")});

    struct Esperado {
        int indice;
        const char* alerta;
        std::optional<int> dias;
    };
    const Esperado ordem[] = {{3, "PRAZO VENCIDO", -5}, {6, "PRAZO VENCIDO", -1}, {2, "vence em breve", 0},
                              {5, "vence em breve", 3}, {1, "sem prazo informado", {}}, {4, "data inválida", {}},
                              {0, "", 4},             {7, "", 20},                   {8, "", {}}};
    const auto linhas = intimacoes_com_alerta(QDate(2026, 4, 15));
    ASSERT_EQ(linhas.size(), std::size(ordem));
    for (size_t i = 0; i < linhas.size(); ++i) {
        EXPECT_EQ(linhas[i].indice, ordem[i].indice) << i;
        EXPECT_EQ(linhas[i].alerta, QString::fromUtf8(ordem[i].alerta)) << i;
        EXPECT_EQ(linhas[i].dias, ordem[i].dias) << i;
    }
    EXPECT_TRUE(linhas.back().cumprida());  // a fulfilled one with a past date: no alert
    const auto t = totais_de_intimacoes(linhas);
    EXPECT_EQ(rodape_de_intimacoes(t),
              "9 intimação(ões)   ·   2 com prazo vencido   ·   2 vencendo   ·   1 sem prazo informado");

    // Another today, another state: nothing of it is stored.
    const auto depois = intimacoes_com_alerta(QDate(2026, 4, 20));
    EXPECT_EQ(totais_de_intimacoes(depois).vencidos, 5);
    // Without one, the office's today (the local date of the office clock).
    EXPECT_EQ(intimacoes_com_alerta().front().dias, -5);
}

// Today is the local date: in Brazil (UTC−3) at 22:00 the UTC date is already tomorrow,
// and a deadline of today must still read as today.
TEST_F(Intimacoes, HojeEhADataLocal) {
    fixar_relogio_do_escritorio(std::nullopt);
    const QByteArray tz = qgetenv("TZ");
    qputenv("TZ", "America/Sao_Paulo");
    ::tzset();
    const QDate local = QDateTime::currentDateTimeUtc().toTimeZone(QTimeZone("America/Sao_Paulo")).date();
    EXPECT_EQ(hoje_do_escritorio(), local);
    registrar_intimacoes({lida("h1", {}, {})});
    atualizar_intimacao(0, {local.toString("dd/MM/yyyy"), std::nullopt, std::nullopt});
    EXPECT_EQ(intimacoes_com_alerta().front().dias, 0);
    if (tz.isNull()) qunsetenv("TZ");
    else qputenv("TZ", tz);
    ::tzset();
}

TEST_F(Intimacoes, AtualizarSoOQueFoiDado) {
    registrar_intimacoes({lida("h1", CNJ, "11/03/2024"), lida("h2", {}, {})});
    Json r = atualizar_intimacao(1, {QStringLiteral(" 20/04/2026 "), QStringLiteral(" Contestar "), std::nullopt});
    EXPECT_EQ(r["prazo"], "20/04/2026");
    EXPECT_EQ(r["providencia"], "Contestar");
    r = atualizar_intimacao(1, {std::nullopt, std::nullopt, QStringLiteral("cumprida")});
    EXPECT_EQ(r["prazo"], "20/04/2026");
    EXPECT_EQ(r["situacao"], "cumprida");
    // A date of the wrong form is kept as typed (the view says "data inválida").
    EXPECT_EQ(atualizar_intimacao(0, {QStringLiteral("amanhã"), std::nullopt, std::nullopt})["prazo"], "amanhã");

    const QByteArray antes = conteudo(dados("intimacoes.json"));
    EXPECT_EQ(mensagem([] { atualizar_intimacao(2, {QStringLiteral("1/1/2027"), {}, {}}); }), "Intimação não encontrada.");
    EXPECT_EQ(mensagem([] { atualizar_intimacao(-1, {QStringLiteral("1/1/2027"), {}, {}}); }), "Intimação não encontrada.");
    // The record at that position is not the one shown: refused, not written elsewhere.
    EXPECT_TRUE(mensagem([] { atualizar_intimacao(0, {QStringLiteral("1/1/2027"), {}, {}}, QStringLiteral("h2")); })
                    .startsWith("O controle de intimações mudou"));
    EXPECT_FALSE(mensagem([] { atualizar_intimacao(0, {{}, {}, QStringLiteral("feita")}); }).isEmpty());
    EXPECT_EQ(conteudo(dados("intimacoes.json")), antes);
}

// A damaged register is never taken for an empty one: reading says so, and nothing
// writes over it.
TEST_F(Intimacoes, RegistroDanificadoNaoEhSobrescrito) {
    for (const QByteArray& bytes : {QByteArray("[{\"arquivo\": \"a.pdf\", \"prazo\": \"10/04"), QByteArray("{\"a\": 1}")}) {
        escrever_base("intimacoes", bytes);
        EXPECT_FALSE(mensagem([] { carregar_intimacoes(); }).isEmpty());
        EXPECT_FALSE(mensagem([] { intimacoes_com_alerta(); }).isEmpty());
        EXPECT_FALSE(mensagem([] { registrar_intimacoes({lida("h1", CNJ, "11/03/2024")}); }).isEmpty());
        EXPECT_FALSE(mensagem([] { atualizar_intimacao(0, {QStringLiteral("1/1/2027"), {}, {}}); }).isEmpty());
        EXPECT_EQ(conteudo(dados("intimacoes.json")), bytes);
    }
}

// Workers registering and the window informing deadlines at the same time: every
// notice and every deadline is in the register at the end.
TEST_F(Intimacoes, EscritasSimultaneasNaoSePerdem) {
    registrar_intimacoes({lida("base", {}, {})});
    constexpr int TRABALHADORES = 4, POR_TRABALHADOR = 15, ATUALIZACOES = 30;
    std::vector<std::thread> t;
    for (int w = 0; w < TRABALHADORES; ++w)
        t.emplace_back([w] {
            for (int i = 0; i < POR_TRABALHADOR; ++i)
                registrar_intimacoes({lida(QStringLiteral("w%1-%2").arg(w).arg(i), {}, {})});
        });
    for (int i = 0; i < ATUALIZACOES; ++i)
        atualizar_intimacao(0, {QStringLiteral("%1/05/2026").arg(i % 28 + 1), QStringLiteral("passo %1").arg(i), {}});
    for (auto& x : t) x.join();
    const Json reg = carregar_intimacoes();
    EXPECT_EQ(reg.size(), size_t(1 + TRABALHADORES * POR_TRABALHADOR));
    EXPECT_EQ(reg[0]["providencia"], QStringLiteral("passo %1").arg(ATUALIZACOES - 1).toStdString());
}

TEST_F(Intimacoes, FiltroPorTextoNumeroESituacao) {
    auto a = lida("h1", CNJ, "11/03/2024");
    a.orgao = QStringLiteral("2ª Vara Cível");
    a.autor = QStringLiteral("João Conceição");
    auto b = lida("h2", QStringLiteral("0009999-11.2023.5.02.0001"), "12/03/2024");
    b.orgao = QStringLiteral("Juizado Especial");
    registrar_intimacoes({a, b});
    atualizar_intimacao(1, {QStringLiteral("10/04/2026"), QStringLiteral("Recorrer"), QStringLiteral("cumprida")});
    const auto linhas = intimacoes_com_alerta();
    auto achados = [&](const QString& texto, SituacaoFiltro s = SituacaoFiltro::Todas) {
        QStringList r;
        for (int i : filtrar_intimacoes(linhas, FiltroIntimacoes(texto, s))) r << linhas[size_t(i)].hash;
        return r;
    };
    EXPECT_EQ(achados(""), QStringList({"h1", "h2"}));
    EXPECT_EQ(achados("conceicao"), QStringList({"h1"}));
    EXPECT_EQ(achados("VARA CÍVEL"), QStringList({"h1"}));
    EXPECT_EQ(achados("10012345620248260100"), QStringList({"h1"}));
    EXPECT_EQ(achados("1001234-56.2024"), QStringList({"h1"}));
    EXPECT_EQ(achados("recorrer"), QStringList({"h2"}));
    EXPECT_EQ(achados("", SituacaoFiltro::Abertas), QStringList({"h1"}));
    EXPECT_EQ(achados("", SituacaoFiltro::ComAlerta), QStringList({"h1"}));  // "sem prazo informado"
    EXPECT_TRUE(achados("inexistente").isEmpty());
}

// The spreadsheet as the Part lays it out, and LibreOffice opens it.
TEST_F(Intimacoes, PlanilhaComLeiaAntesAbreNoLibreOffice) {
    auto a = lida("h1", CNJ, "11/03/2024", QString(400, QChar('x')));
    a.orgao = QStringLiteral("1ª Vara Cível");
    registrar_intimacoes({a, lida("h2", {}, {})});
    atualizar_intimacao(0, {QStringLiteral("10/04/2026"), QStringLiteral("Apelar"), {}});
    const QString destino = casa_.caminho("Controle de intimacoes.xlsx");
    EXPECT_EQ(planilha_de_intimacoes(intimacoes_com_alerta(), destino), destino);
    const PastaLida p = ler_xlsx(destino);
    ASSERT_EQ(p.abas.size(), 2u);
    EXPECT_EQ(p.abas[0].nome, "Intimações");
    const auto& l = p.abas[0].linhas;
    ASSERT_EQ(l.size(), 3u);
    EXPECT_EQ(l[0][0].texto, "Alerta");
    EXPECT_EQ(l[0][16].texto, "Por");
    EXPECT_EQ(l[1][0].texto, "PRAZO VENCIDO");
    EXPECT_EQ(l[1][3].texto, "1ª Vara Cível");
    EXPECT_EQ(l[1][11].tipo, CelulaLida::Tipo::Numero);
    EXPECT_EQ(l[1][11].numero, -5);
    EXPECT_EQ(l[1][13].texto.size(), 300);
    EXPECT_EQ(l[2][0].texto, "sem prazo informado");
    EXPECT_EQ(l[2][11].tipo, CelulaLida::Tipo::Vazia);
    EXPECT_EQ(p.abas[1].nome, "Leia antes");
    EXPECT_EQ(p.abas[1].linhas[0][0].texto, "SOBRE O PRAZO");
    EXPECT_EQ(p.abas[1].linhas[2][0].texto, QStringLiteral("O programa NÃO conta prazo processual."));
    EXPECT_EQ(p.abas[1].linhas.back()[0].texto, QStringLiteral("software — é prejuízo irreversível para o cliente."));

    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (soffice.isEmpty()) GTEST_SKIP() << "LibreOffice não instalado";
    const QString perfil = QStringLiteral("-env:UserInstallation=file://") + casa_.caminho(QStringLiteral("perfil_lo"));
    teste::rodar(soffice, {perfil, "--headless", "--convert-to", "csv:Text - txt - csv (StarCalc):44,34,76", "--outdir",
                           casa_.caminho("csv"), destino});
    QFile csv(casa_.caminho("csv/Controle de intimacoes.csv"));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    const QString texto = QString::fromUtf8(csv.readAll());
    EXPECT_TRUE(texto.startsWith("Alerta,Situação,Processo,Órgão")) << texto.left(200).toStdString();
    EXPECT_TRUE(texto.contains("PRAZO VENCIDO,aberta," + CNJ + ",1ª Vara Cível")) << texto.toStdString();
    EXPECT_TRUE(texto.contains(",-5,Apelar,")) << texto.toStdString();
}
