// Outside programs: argument lists, exit codes, time-outs, big outputs, absence.
#include "comum/processo.h"

#include "apoio/apoio.h"

#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <csignal>
#include <gtest/gtest.h>

using namespace arquedoc;

namespace {

const QString SH = QStringLiteral("/bin/sh");

TEST(ExecutarPrograma, CodigosDeSaidaESaidasSeparadas) {
    struct Caso {
        QString script;
        int codigo;
        bool ok;
    };
    // ok() is true for exit code 0 alone; 255 is the largest status a program can return and must
    // not be confused with the -1 used below for a killed one.
    const Caso casos[] = {{"exit 0", 0, true}, {"exit 3", 3, false}, {"exit 255", 255, false}};
    for (const auto& c : casos) {
        const ResultadoPrograma r = executar_programa(SH, {"-c", c.script});
        EXPECT_TRUE(r.iniciou);
        EXPECT_FALSE(r.estourou);
        EXPECT_EQ(r.codigo, c.codigo) << c.script.toStdString();
        EXPECT_EQ(r.ok(), c.ok);
    }
    const ResultadoPrograma r = executar_programa(SH, {"-c", "echo fora; echo erro >&2"});
    EXPECT_EQ(r.saida, QByteArray("fora\n"));
    EXPECT_EQ(r.erros, QByteArray("erro\n"));
    // Killed by a signal: no exit status to trust.
    const ResultadoPrograma morto = executar_programa(SH, {"-c", "kill -9 $$"});
    EXPECT_TRUE(morto.iniciou);
    EXPECT_FALSE(morto.ok());
    EXPECT_EQ(morto.codigo, -1);
}

TEST(ExecutarPrograma, ArgumentosNaoPassamPorShell) {
    // Each argument arrives whole, shell syntax and all: nothing is interpreted.
    const QStringList perigosos = {"; rm -rf /tmp/nada", "$(echo injetado)", "a b", "`id`", "*", "nome com 'aspas'"};
    // With sh -c, the first argument after the script becomes $0. The extra "sh" fills that place;
    // without it the first test string would be missing from "$@".
    QStringList args = {"-c", "for a in \"$@\"; do printf '%s\\n' \"$a\"; done", "sh"};
    args += perigosos;
    const ResultadoPrograma r = executar_programa(SH, args);
    ASSERT_TRUE(r.ok());
    // The script prints one argument per line, so this comparison holds only while no argument
    // contains a line break. SkipEmptyParts drops the empty piece after the last one.
    EXPECT_EQ(QString::fromUtf8(r.saida).split('\n', Qt::SkipEmptyParts), perigosos);
}

TEST(ExecutarPrograma, EntradaPastaEAmbiente) {
    teste::Pasta p;
    OpcoesPrograma o;
    o.pasta = p.caminho();
    o.ambiente.insert("ARQUEDOC_TESTE", "valor com espaço");
    o.entrada = "linha de entrada\n";
    // The four outputs come in a fixed order that the indexes below depend on. cat ends only when
    // its input is closed, so the runner must close stdin after sending entrada.
    const ResultadoPrograma r = executar_programa(SH, {"-c", "pwd; echo \"$ARQUEDOC_TESTE\"; cat; echo \"$HOME\""}, o);
    ASSERT_TRUE(r.ok());
    const QStringList linhas = QString::fromUtf8(r.saida).split('\n');
    ASSERT_GE(linhas.size(), 4);
    // pwd may print a path with links resolved, so both sides are made canonical.
    EXPECT_EQ(QFileInfo(linhas[0]).canonicalFilePath(), QFileInfo(p.caminho()).canonicalFilePath());
    EXPECT_EQ(linhas[1], QStringLiteral("valor com espaço"));
    EXPECT_EQ(linhas[2], QStringLiteral("linha de entrada"));
    EXPECT_EQ(linhas[3], qEnvironmentVariable("HOME"));  // the rest of the environment is kept
}

TEST(ExecutarPrograma, SaidasGrandesNaoTravam) {
    // Far more than a pipe holds (64 KiB), on both channels at once, plus a big stdin.
    OpcoesPrograma o;
    o.entrada = QByteArray(3 * 1024 * 1024, 'e');
    // The shell writes both outputs before wc reads any input. A runner that sent all of stdin
    // first, or drained one channel before the other, would block for ever.
    const ResultadoPrograma r = executar_programa(
        SH, {"-c", "head -c 8000000 /dev/zero; head -c 3000000 /dev/zero >&2; wc -c >&2"}, o);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.saida.size(), 8000000);
    EXPECT_TRUE(r.erros.startsWith(QByteArray(3000000, '\0')));
    // After the three million zero bytes comes the count from wc: 3 * 1024 * 1024 = 3145728, proof
    // that the whole input arrived.
    EXPECT_EQ(r.erros.mid(3000000).trimmed(), QByteArray("3145728"));
}

TEST(ExecutarPrograma, TempoEsgotadoMataOProgramaEOQueEleIniciou) {
    teste::Pasta p;
    const QString pid_neto = p.caminho("neto.pid");
    OpcoesPrograma o;
    // Far below the 60 seconds of the sleep, so the run can only end by time-out.
    o.limite_ms = 400;
    // The shell starts a grandchild that would outlive it, holding the output pipe.
    const ResultadoPrograma r = executar_programa(
        SH, {"-c", QStringLiteral("sleep 60 & echo $! > '%1'; echo começou; wait").arg(pid_neto)}, o);
    EXPECT_TRUE(r.iniciou);
    EXPECT_TRUE(r.estourou);
    EXPECT_FALSE(r.ok());
    // What was written before the time-out is still returned.
    EXPECT_EQ(r.saida, QByteArray("começou\n"));
    QFile f(pid_neto);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const pid_t neto = pid_t(f.readAll().trimmed().toLongLong());
    ASSERT_GT(neto, 0);
    // Killed with its group; it may linger a moment as a zombie until it is reaped.
    bool vivo = true;
    // Waits up to about 2 seconds, 100 turns of 20 ms. The process counts as gone when its /proc
    // entry cannot be opened or its state is Z.
    for (int i = 0; i < 100 && vivo; ++i) {
        QFile estado(QStringLiteral("/proc/%1/stat").arg(neto));
        vivo = estado.open(QIODevice::ReadOnly) && !estado.readAll().contains(") Z ");
        if (vivo) QThread::msleep(20);
    }
    EXPECT_FALSE(vivo) << "o processo neto continua rodando";
}

TEST(ExecutarPrograma, ProgramaAusente) {
    const ResultadoPrograma r = executar_programa("programa-que-nao-existe-arquedoc", {"x"});
    EXPECT_FALSE(r.iniciou);
    EXPECT_FALSE(r.ok());
    EXPECT_FALSE(r.estourou);
    EXPECT_TRUE(achar_programa("programa-que-nao-existe-arquedoc").isEmpty());
    // Given a list, the search skips names it cannot find and returns the first that exists.
    EXPECT_EQ(achar_programa(QStringList{"programa-que-nao-existe-arquedoc", "sh"}), achar_programa("sh"));
    EXPECT_FALSE(achar_programa("sh").isEmpty());
}

}  // namespace
