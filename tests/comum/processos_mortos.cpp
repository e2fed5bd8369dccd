// What a program killed with SIGKILL leaves behind: its outside programs die with
// it, and the next run removes its temporary folders, and only those.
#include "comum/arquivos.h"
#include "comum/processo.h"

#include "apoio/apoio.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <csignal>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace arquedoc;

namespace {

// The temporary folder of the system, pointed elsewhere for one test.
class TmpPrivado {
public:
    // Whether the variable was set is stored apart, because qgetenv gives an empty array both for
    // unset and for empty. Both members are initialised before the body changes the variable.
    explicit TmpPrivado(const QString& pasta) : antigo_(qgetenv("TMPDIR")), tinha_(qEnvironmentVariableIsSet("TMPDIR")) {
        qputenv("TMPDIR", QFile::encodeName(pasta));
    }
    // Restores the earlier state exactly: an unset variable is removed again, not left empty.
    ~TmpPrivado() {
        if (tinha_) qputenv("TMPDIR", antigo_);
        else qunsetenv("TMPDIR");
    }

private:
    QByteArray antigo_;
    bool tinha_;
};

// Polls for up to about 3 seconds, 150 turns of 20 ms. A zombie counts as dead, since it no longer
// runs and merely awaits reaping.
bool processo_morto(qint64 pid) {
    for (int i = 0; i < 150; ++i) {
        QFile estado(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!estado.open(QIODevice::ReadOnly) || estado.readAll().contains(") Z ")) return true;
        QThread::msleep(20);
    }
    return false;
}

// A pid that belonged to a process now gone.
pid_t pid_de_processo_encerrado() {
    // The child leaves through _exit, so no test or exit handler of the copied process runs. The
    // parent must then reap it: until waitpid, the pid would still belong to a zombie.
    const pid_t filho = ::fork();
    if (filho == 0) ::_exit(0);
    int st = 0;
    ::waitpid(filho, &st, 0);
    return filho;
}

// The child side: a run with a temporary folder, sitting inside an outside program
// until the parent kills it.
TEST(ProcessoMorto, DISABLED_Filho) {
    // The parent test sets this variable; when disabled tests are run without it, the test skips
    // instead of sleeping for a minute.
    const QString marca = qEnvironmentVariable("ARQUEDOC_TESTE_MARCA");
    if (marca.isEmpty()) GTEST_SKIP();
    const QString pasta = nova_pasta_temporaria();
    gravar_arquivo(QDir(pasta).filePath("extraido.bin"), QByteArray(256 * 1024, 'x'));
    OpcoesPrograma o;
    o.limite_ms = 60000;
    // The pid file is written before the marker, so once the parent sees the marker's content the
    // pid is ready too. exec replaces the shell with sleep under the same pid, so $$ names the
    // process that must die.
    const QString script = QStringLiteral("echo \"$$\" > '%1.pid'; echo '%2' > '%1'; exec sleep 60").arg(marca, pasta);
    executar_programa("/bin/sh", {"-c", script}, o);
    ADD_FAILURE() << "não foi morto";
}

TEST(ProcessoMorto, Kill9LevaJuntoOProgramaExternoEAProximaExecucaoLimpaAPasta) {
    teste::Pasta p;
    const QString tmp = p.caminho("tmp");
    QDir().mkpath(tmp);
    const QString marca = p.caminho("marca");
    QProcess filho;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("ARQUEDOC_TESTE_MARCA", marca);
    env.insert("TMPDIR", tmp);
    filho.setProcessEnvironment(env);
    filho.start(QCoreApplication::applicationFilePath(),
                {"--gtest_filter=ProcessoMorto.DISABLED_Filho", "--gtest_also_run_disabled_tests"});
    ASSERT_TRUE(filho.waitForStarted(10000));
    QString pasta;
    // Up to 10 seconds for the marker. The shell creates the file before filling it, so an empty
    // reading means trying again.
    for (int i = 0; i < 500 && pasta.isEmpty(); ++i) {
        QFile f(marca);
        if (f.open(QIODevice::ReadOnly)) pasta = QString::fromUtf8(f.readAll()).trimmed();
        if (pasta.isEmpty()) QThread::msleep(20);
    }
    ASSERT_FALSE(pasta.isEmpty()) << filho.readAllStandardError().toStdString();
    QFile pidf(marca + ".pid");
    ASSERT_TRUE(pidf.open(QIODevice::ReadOnly));
    const qint64 externo = pidf.readAll().trimmed().toLongLong();
    ASSERT_GT(externo, 0);

    ::kill(pid_t(filho.processId()), SIGKILL);
    ASSERT_TRUE(filho.waitForFinished(20000));
    EXPECT_TRUE(processo_morto(externo)) << "o programa externo continuou rodando órfão";
    ::kill(pid_t(externo), SIGKILL);  // never leave it behind, even when the test fails

    // SIGKILL gives no chance to clean up: the folder stays until the next run.
    ASSERT_TRUE(QFileInfo::exists(QDir(pasta).filePath("extraido.bin")));
    // The child ran with this same TMPDIR. Cleanup has to look there too, which the next assertion
    // confirms before anything is removed.
    const TmpPrivado t(tmp);
    ASSERT_TRUE(pasta.startsWith(pasta_temporaria_base()));
    remover_temporarios_abandonados();
    EXPECT_FALSE(QFileInfo::exists(pasta));
}

TEST(ProcessoMorto, SoPastasDeProcessosEncerradosSaemENuncaPorAtalho) {
    teste::Pasta p;
    const QString tmp = p.caminho("tmp");
    const QString fora = p.caminho("fora");
    QDir().mkpath(tmp);
    QDir().mkpath(fora);
    const QString precioso = p.escrever("fora/precioso.txt", "não apague");
    const pid_t morto = pid_de_processo_encerrado();
    // Makes a folder with one file in it, so that removal has to deal with content, and returns
    // its path.
    auto pasta = [&](const QString& nome) {
        const QString c = QDir(tmp).filePath(nome);
        QDir().mkpath(c);
        p.escrever("tmp/" + nome + "/dado.txt", "x");
        return c;
    };
    struct Caso {
        QString caminho;
        bool sai;
        const char* porque;
    };
    const QString abandonada = pasta(QStringLiteral("vortelin_p%1-abcdefgh").arg(morto));
    // This link sits inside a folder that will be deleted: the link itself must go, while the
    // folder it points to keeps its files.
    ASSERT_TRUE(QFile::link(fora, QDir(abandonada).filePath("atalho")));
    const QString atalho = QDir(tmp).filePath(QStringLiteral("vortelin_p%1-atalho00").arg(morto));
    ASSERT_TRUE(QFile::link(fora, atalho));
    // Removal needs all of these at once: the vortelin_p prefix, a pid whose process has ended,
    // and a real folder. Each case that must stay breaks one of them.
    const Caso casos[] = {
        {abandonada, true, "processo encerrado"},
        {pasta(QStringLiteral("vortelin_p%1-abcdefgh").arg(::getpid())), false, "o próprio processo"},
        {pasta(QStringLiteral("vortelin_p%1-abcdefgh").arg(::getppid())), false, "processo vivo"},
        {pasta(QStringLiteral("vortelin_abcdefghij")), false, "nome antigo, sem dono"},
        {pasta(QStringLiteral("outro_p%1-abcdefgh").arg(morto)), false, "não é do programa"},
        {atalho, false, "atalho para uma pasta de fora"},
    };
    {
        // The block ends the TMPDIR change before the checks below.
        const TmpPrivado t(tmp);
        remover_temporarios_abandonados();
    }
    // exists() follows links, so a link whose target vanished would look removed; the isSymLink
    // test keeps it counted as present.
    for (const Caso& c : casos) EXPECT_EQ(!QFileInfo(c.caminho).isSymLink() && !QFileInfo::exists(c.caminho), c.sai) << c.porque;
    EXPECT_TRUE(QFileInfo(atalho).isSymLink());
    EXPECT_TRUE(QFileInfo::exists(precioso)) << "seguiu um atalho";
}

TEST(ProcessoMorto, PastaTemporariaLevaOPidDoDono) {
    const QString pasta = nova_pasta_temporaria();
    // The pid in the name is what lets a later run tell an abandoned folder from one in use.
    EXPECT_TRUE(QFileInfo(pasta).fileName().startsWith(QStringLiteral("vortelin_p%1-").arg(::getpid())));
}

}  // namespace
