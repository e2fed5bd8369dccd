// The monthly closing checklist, its certificate and the panel of all clients.
#include "escritorio_apoio.h"

#include "comum/erro.h"
#include "comum/sistema.h"
#include "office/calendario.h"
#include "office/fechamento.h"
#include "pdf/certidao.h"

using namespace arquedoc;
using Json = nlohmann::ordered_json;

namespace {
class Fechamento : public teste::Escritorio {};

// Text extracted from a PDF breaks where the page wraps, so runs of whitespace become single
// spaces before a long sentence is searched for.
QString simples(const QString& t) { return QString(t).simplified(); }
}  // namespace

TEST_F(Fechamento, RoteiroPadraoGravadoEEditavel) {
    EXPECT_EQ(carregar_roteiro(), ETAPAS_PADRAO);
    EXPECT_TRUE(QFileInfo::exists(dados("roteiro_fechamento.json")));
    escrever_base("roteiro_fechamento", R"(["A", "B", "C", "D", "E"])");
    // The total follows the edited list: five steps, not the ten default ones.
    const auto s = situacao_do_fechamento("11", "03/2026");
    EXPECT_EQ(s.total, 5);
    EXPECT_EQ(s.concluidas, 0);
    // A damaged list is reported, not swapped for the defaults.
    escrever_base("roteiro_fechamento", R"(["A", "B")");
    // The closing bracket is missing, so the text isn't valid JSON.
    EXPECT_THROW(carregar_roteiro(), Erro);
}

TEST_F(Fechamento, PercentualArredondaParaPar) {
    escrever_base("roteiro_fechamento", R"(["1","2","3","4","5","6","7","8"])");
    marcar_etapa("11", "03/2026", "1");
    // One step of eight is 12.5 percent, a tie that goes to the even 12. Ordinary half-up rounding
    // would give 13.
    EXPECT_EQ(situacao_do_fechamento("11", "03/2026").percentual, 12);
    // The one-digit month must reach the same record as "03/2026"; otherwise the count below would
    // be two instead of three.
    marcar_etapa("11", "3/2026", "2");
    marcar_etapa("11", "03/2026", "3", true, "conferido");
    auto s = situacao_do_fechamento("11", "03/2026");
    EXPECT_EQ(s.concluidas, 3);
    // Three of eight is 37.5, and here the even neighbour is above, so the result is 38. Together
    // with the 12 earlier, this rules out both plain truncation and always rounding up.
    EXPECT_EQ(s.percentual, 38);
    EXPECT_EQ(s.etapa("3")->observacao, "conferido");
    EXPECT_EQ(s.etapa("3")->data, "15/04/2026 09:30");
    marcar_etapa("11", "03/2026", "3", false);
    s = situacao_do_fechamento("11", "03/2026");
    EXPECT_EQ(s.concluidas, 2);
    // Three completions and one reopening: unmarking a step adds an entry and erases none, with
    // the newest at the end.
    ASSERT_EQ(s.historico.size(), 4);
    EXPECT_EQ(s.historico.back(), QStringLiteral("15/04/2026 09:30 — %1 reabriu: 3").arg(usuario_do_sistema()));
    EXPECT_EQ(s.historico.front(), QStringLiteral("15/04/2026 09:30 — %1 concluiu: 1").arg(usuario_do_sistema()));
    // Another client, or a client without CNPJ, has its own record.
    EXPECT_EQ(situacao_do_fechamento("22", "03/2026").concluidas, 0);
    EXPECT_EQ(situacao_do_fechamento("#abc", "03/2026").concluidas, 0);
    EXPECT_THROW(marcar_etapa("11", "13/2026", "1"), Erro);
}

TEST_F(Fechamento, FecharGuardaCadaCertidaoEReabrir) {
    // Marks eight of the ten default steps, leaving the last two for the certificate to report as
    // pending.
    for (int i = 0; i < 8; ++i) marcar_etapa("12.345.678/0001-95", "03/2026", ETAPAS_PADRAO[i]);
    const QString doc = casa_.escrever("extrato.txt", "saldo 10");
    const QString sumido = casa_.caminho("nao_existe.pdf");
    // Closing goes ahead despite pending steps and a missing attachment; the missing file is
    // simply left out of the count.
    const auto r = fechar_competencia("12.345.678/0001-95", "Padaria São João Ltda.", "03/2026", {doc, sumido});
    // The final dot of "Ltda." is dropped from the file name, while accents and spaces stay.
    EXPECT_EQ(r.certidao, dados("Certidao 03-2026 Padaria São João Ltda.pdf"));
    EXPECT_TRUE(QFileInfo::exists(r.certidao));
    EXPECT_EQ(r.pendentes, QStringList({ETAPAS_PADRAO[8], ETAPAS_PADRAO[9]}));
    EXPECT_EQ(r.arquivos, 1);
    EXPECT_EQ(r.concluidas, 8);
    EXPECT_EQ(r.fechado_em, "15/04/2026 09:30");
    const QString texto = simples(teste::texto_pdf(r.certidao));
    EXPECT_TRUE(texto.contains(simples("ATENÇÃO: a competência foi encerrada com etapa(s) pendente(s): Balancete "
                                       "revisado; Documentos arquivados na pasta do cliente.")))
        << texto.toStdString();
    // The certificate shows the first 16 characters of the attachment's hash, which ties it to the
    // file's content and not just its name.
    EXPECT_TRUE(texto.contains(hash_arquivo(doc).left(16)));
    EXPECT_TRUE(texto.contains("NÃO CONCLUÍDA"));

    auto s = situacao_do_fechamento("12.345.678/0001-95", "03/2026");
    EXPECT_TRUE(s.fechado);
    EXPECT_TRUE(s.historico.back().endsWith("FECHOU a competência com 2 pendência(s)"));
    // The record keeps the bare file name, without its folder.
    EXPECT_EQ(s.arquivos, QStringList{"extrato.txt"});

    // Closing again issues a second certificate beside the first, which stays.
    const QByteArray primeira = conteudo(r.certidao);
    const auto r2 = fechar_competencia("12.345.678/0001-95", "Padaria São João Ltda.", "03/2026", {});
    EXPECT_EQ(r2.certidao, dados("Certidao 03-2026 Padaria São João Ltda (2).pdf"));
    // Comparing bytes shows the first certificate was not rewritten when the second was issued.
    EXPECT_EQ(conteudo(r.certidao), primeira);
    s = situacao_do_fechamento("12.345.678/0001-95", "03/2026");
    EXPECT_EQ(s.certidao, r2.certidao);
    // certidao points to the latest certificate, while certidoes keeps them all in order of issue.
    EXPECT_EQ(s.certidoes, QStringList({r.certidao, r2.certidao}));

    reabrir_competencia("12.345.678/0001-95", "03/2026", " nota nova ");
    s = situacao_do_fechamento("12.345.678/0001-95", "03/2026");
    EXPECT_FALSE(s.fechado);
    EXPECT_EQ(s.certidao, r2.certidao);  // the closing fields stay
    EXPECT_TRUE(s.historico.back().endsWith("REABRIU a competência. Motivo: nota nova"));
    try {
        // The first reopening already cleared the closed state, so a second one must be refused.
        reabrir_competencia("12.345.678/0001-95", "03/2026");
        ADD_FAILURE();
    } catch (const Erro& e) {
        EXPECT_EQ(e.mensagem(), "Esta competência não está fechada.");
    }
    EXPECT_THROW(reabrir_competencia("99", "03/2026"), Erro);
}

TEST_F(Fechamento, PainelAbertasPrimeiroMenosAdiantadasAntes) {
    acrescentar_cliente("Fechada", "1", "MEI");
    acrescentar_cliente("Metade", "2", "MEI");
    acrescentar_cliente("Nada", "3", "MEI");
    const QString inativo = acrescentar_cliente("Inativo", "4", "MEI");
    alternar_ativo(inativo);
    for (int i = 0; i < 5; ++i) marcar_etapa("2", "03/2026", ETAPAS_PADRAO[i]);
    // This client is closed with no step marked. Ordering by percentage alone would place it at
    // the top beside "Nada"; being closed has to weigh first and send it to the end.
    fechar_competencia("1", "Fechada", "03/2026", {});
    const auto p = painel_de_fechamentos("03/2026");
    // Four clients were added, but the inactive one is left out of the panel.
    ASSERT_EQ(p.size(), 3u);
    EXPECT_EQ(p[0].cliente, "Nada");
    EXPECT_EQ(p[1].cliente, "Metade");
    EXPECT_EQ(p[1].percentual, 50);
    EXPECT_EQ(p[2].cliente, "Fechada");
    EXPECT_TRUE(p[2].fechado);
    EXPECT_EQ(p[2].por, usuario_do_sistema());
}

TEST_F(Fechamento, PainelPelaLinhaDeComando) {
    acrescentar_cliente("Ana", "11", "MEI");
    marcar_etapa("11", "03/2026", ETAPAS_PADRAO[0]);
    const auto r = teste::rodar_arquedoc({"fechamentos", "3/2026"}, {{"HOME", casa()}});
    EXPECT_EQ(r.codigo, 0) << r.erros.toStdString();
    // Output carries one tab-separated row per client: name, CNPJ, steps done, total, percentage
    // and state. The summary goes to the error stream, so the rows can be piped into another
    // program unmixed.
    EXPECT_EQ(r.saida.trimmed(), "Ana\t11\t1\t10\t10%\tem andamento");
    EXPECT_TRUE(r.erros.contains("Competência 03/2026: 0 de 1 cliente(s) com a competência fechada."));
}
