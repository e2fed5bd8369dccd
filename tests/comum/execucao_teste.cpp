// Runs: structured progress that text consumers read as before, stopping a run and
// the outside programs it has in flight, private folders, page lists.
#include "comum/execucao.h"
#include "comum/paginas.h"
#include "comum/processo.h"

#include "apoio/apoio.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <atomic>
#include <csignal>
#include <gtest/gtest.h>

using namespace arquedoc;

namespace {

bool esperar(const std::function<bool()>& condicao, int ms = 10000) {
    QElapsedTimer t;
    t.start();
    while (!condicao()) {
        if (t.elapsed() > ms) return false;
        QThread::msleep(10);
    }
    return true;
}

TEST(Progresso, TextoParaQuemSoLeTextoEstruturaParaQuemQuer) {
    QStringList textos;
    const Progresso texto = [&](const QString& m) { textos << m; };
    texto(QStringLiteral("Lendo..."));
    const Progresso etapa = texto.etapa(QStringLiteral("2/5 — Ajustando ao limite do tribunal..."));
    etapa.passo(16, 40, QStringLiteral("página 16 de 40"));
    // The same messages as always: the stage when it starts, then each message.
    EXPECT_EQ(textos, (QStringList{"Lendo...", "2/5 — Ajustando ao limite do tribunal...", "página 16 de 40"}));

    std::vector<Andamento> vistos;
    const Progresso estruturado = Progresso::estruturado([&](const Andamento& a) { vistos.push_back(a); });
    estruturado.etapa(QStringLiteral("2/5 — Reduzindo...")).passo(16, 40, QStringLiteral("página 16 de 40"));
    ASSERT_EQ(vistos.size(), 2u);
    EXPECT_EQ(vistos[0].linha(), QStringLiteral("2/5 — Reduzindo..."));
    EXPECT_EQ(vistos[1].etapa, QStringLiteral("2/5 — Reduzindo..."));
    EXPECT_EQ(vistos[1].feito, 16);
    EXPECT_EQ(vistos[1].total, 40);
    // The stage stays visible beside the message.
    EXPECT_EQ(vistos[1].linha(), QStringLiteral("2/5 — Reduzindo   ·   página 16 de 40"));

    // Nobody listening: nothing happens.
    const Progresso vazio;
    EXPECT_FALSE(vazio);
    vazio(QStringLiteral("ninguém ouve"));
    EXPECT_FALSE(Progresso(std::function<void(const QString&)>()));
}

// Stopping a run kills the program it has running at once and the run ends as
// interrupted, not with the killed program's half result.
TEST(Cancelamento, PararUmTrabalhoMataOProgramaEmAndamento) {
    teste::Pasta p;
    const QString marca = p.caminho(QStringLiteral("pid"));
    std::atomic<int> resultado{0};  // 1 interrupted, 2 returned, 3 other error
    std::atomic<bool> fim{false};
    const auto token = iniciar_trabalho([&] {
        try {
            OpcoesPrograma o;
            o.limite_ms = 60000;
            executar_programa(QStringLiteral("/bin/sh"), {"-c", QStringLiteral("echo $$ > '%1'; sleep 30").arg(marca)}, o);
            resultado = 2;
        } catch (const Interrompida&) {
            resultado = 1;
        } catch (...) {
            resultado = 3;
        }
        fim = true;
    });
    const qint64 shell = teste::esperar_marca(marca).toLongLong();
    ASSERT_GT(shell, 0);
    EXPECT_EQ(trabalhos_em_andamento(), 1);
    QElapsedTimer t;
    t.start();
    token->cancelar();
    ASSERT_TRUE(esperar([&] { return fim.load(); }));
    EXPECT_LT(t.elapsed(), 5000);
    EXPECT_EQ(resultado.load(), 1);
    EXPECT_TRUE(teste::esperar_fim_do_processo(shell));
    EXPECT_TRUE(esperar([] { return trabalhos_em_andamento() == 0; }));

    // A stopped run starts nothing more.
    std::atomic<int> depois{0};
    const auto outro = iniciar_trabalho([&] {
        while (!cancelamento_pedido()) QThread::msleep(5);
        try {
            executar_programa(QStringLiteral("/bin/true"), {});
            depois = 2;
        } catch (const Interrompida&) {
            depois = 1;
        }
    });
    outro->cancelar();
    ASSERT_TRUE(esperar([&] { return depois.load() != 0; }));
    EXPECT_EQ(depois.load(), 1);
}

// What the program does at exit: every run stops, with its outside programs, before
// the temporary folders go; no child survives.
TEST(Cancelamento, EncerrarTrabalhosNaoDeixaFilhoVivo) {
    teste::Pasta p;
    std::vector<QString> marcas;
    for (int i = 0; i < 3; ++i) {
        const QString marca = p.caminho(QStringLiteral("pid%1").arg(i));
        marcas.push_back(marca);
        iniciar_trabalho([marca] {
            try {
                executar_programa(QStringLiteral("/bin/sh"),
                                  {"-c", QStringLiteral("echo $$ > '%1'; sleep 30 & wait").arg(marca)});
                // A loop that checks between its pages.
                for (;;) {
                    verificar_cancelamento();
                    QThread::msleep(5);
                }
            } catch (...) {
            }
        });
    }
    std::vector<qint64> pids;
    for (const QString& m : marcas) pids.push_back(teste::esperar_marca(m).toLongLong());
    for (qint64 pid : pids) ASSERT_GT(pid, 0);
    EXPECT_TRUE(encerrar_trabalhos(10000));
    EXPECT_EQ(trabalhos_em_andamento(), 0);
    for (qint64 pid : pids) EXPECT_TRUE(teste::esperar_fim_do_processo(pid)) << pid;
}

TEST(Cancelamento, EscopoValeSoParaSuaThread) {
    EXPECT_FALSE(cancelamento_pedido());
    auto token = std::make_shared<Cancelamento>();
    {
        EscopoCancelamento escopo(token);
        EXPECT_EQ(cancelamento_atual(), token);
        EXPECT_NO_THROW(verificar_cancelamento());
        token->cancelar();
        EXPECT_THROW(verificar_cancelamento(), Interrompida);
        bool outra = true;
        std::thread([&] { outra = cancelamento_pedido(); }).join();
        EXPECT_FALSE(outra);
    }
    EXPECT_EQ(cancelamento_atual(), nullptr);
    EXPECT_EQ(Interrompida().mensagem(), QStringLiteral("Operação interrompida."));
}

TEST(PastaPrivada, CriadaNoUsoEApagadaComOQueTem) {
    QString caminho;
    {
        PastaPrivada p;
        caminho = p.caminho();
        EXPECT_TRUE(QFileInfo(caminho).isDir());
        EXPECT_EQ(QFileInfo(caminho).permissions() & (QFile::ReadOther | QFile::ReadGroup), QFile::Permissions());
        QFile f(QDir(caminho).filePath(QStringLiteral("etapa.pdf")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
    EXPECT_FALSE(QFileInfo::exists(caminho));
    {
        Contexto c;
        caminho = c.pasta_trabalho();
        EXPECT_EQ(c.pasta_trabalho(), caminho);  // one per run
    }
    EXPECT_FALSE(QFileInfo::exists(caminho));
}

TEST(Paginas, ListasComoAsPessoasDigitam) {
    struct Caso {
        const char* texto;
        std::vector<int> paginas;  // in a 10-page document; empty: refused
    };
    const Caso casos[] = {
        {"1-3, 5, 8-", {1, 2, 3, 5, 8, 9, 10}},
        {"2", {2}},
        {" 4 ; 2 ", {4, 2}},       // the order given
        {"9-12", {9, 10}},         // past the end is left out
        {"3–4", {3, 4}},           // an en dash as people paste it
        {"0", {}},
        {"5-2", {}},
        {"a-b", {}},
        {"", {}},
        {"1,,", {1}},
        {"-3", {}},
    };
    for (const Caso& c : casos) {
        const auto l = ler_intervalos(QString::fromUtf8(c.texto));
        if (c.paginas.empty()) {
            EXPECT_FALSE(l) << c.texto;
            continue;
        }
        ASSERT_TRUE(l) << c.texto;
        EXPECT_EQ(paginas_de(*l, 10), c.paginas) << c.texto;
    }
}

}  // namespace
