#include "comum/processo.h"

#include "comum/execucao.h"

#include <QProcess>
#include <QElapsedTimer>
#include <QProcessEnvironment>
#include <QStandardPaths>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <mutex>
#include <set>
#include <sys/prctl.h>
#include <unistd.h>

namespace arquedoc {

namespace {

// Process groups of the programs running now, for encerrar_programas_em_andamento().
std::mutex& trava_grupos() {
    static std::mutex m;
    return m;
}
std::set<qint64>& grupos() {
    static std::set<qint64> g;
    return g;
}

struct GrupoRegistrado {
    qint64 pid = 0;
    explicit GrupoRegistrado(qint64 p) : pid(p) {
        std::lock_guard<std::mutex> t(trava_grupos());
        grupos().insert(pid);
    }
    ~GrupoRegistrado() {
        std::lock_guard<std::mutex> t(trava_grupos());
        grupos().erase(pid);
    }
};

std::atomic<bool> interrompido{false};

// Once the process is being interrupted, a caller must not go on with the half
// result of a killed program (and exit with its own status before the clean-up
// is done): it waits here for the end of the process.
void parar_se_interrompido() {
    while (interrompido.load()) ::pause();
}

}  // namespace

void encerrar_programas_em_andamento() {
    interrompido.store(true);
    std::lock_guard<std::mutex> t(trava_grupos());
    for (const qint64 pid : grupos()) ::kill(-pid_t(pid), SIGKILL);
}

ResultadoPrograma executar_programa(const QString& programa, const QStringList& argumentos,
                                    const OpcoesPrograma& opcoes) {
    parar_se_interrompido();
    // A stopped run starts nothing more; a running program of it is killed below.
    const std::shared_ptr<Cancelamento> token = cancelamento_atual();
    if (token && token->pedido()) throw Interrompida();
    ResultadoPrograma r;
    QProcess p;
    if (!opcoes.pasta.isEmpty()) p.setWorkingDirectory(opcoes.pasta);
    if (!opcoes.ambiente.isEmpty()) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (auto it = opcoes.ambiente.cbegin(); it != opcoes.ambiente.cend(); ++it) env.insert(it.key(), it.value());
        p.setProcessEnvironment(env);
    }
    // Its own process group, so that a time-out also stops what the program started
    // (a shell script's children would otherwise keep running and hold the pipes).
    // The signals the command line blocks to clean up on an interruption are the
    // program's own business again.
    // The child dies with us: a killed program must not leave Ghostscript running
    // orphaned. Set in the child before exec; if we died before it took effect, the
    // child has already been re-parented and stops itself. The signal follows the
    // thread that started the child, and this thread waits for it below.
    const pid_t pai = ::getpid();
    p.setChildProcessModifier([pai] {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != pai) ::_exit(127);
        ::setpgid(0, 0);
        sigset_t nenhum;
        sigemptyset(&nenhum);
        ::sigprocmask(SIG_SETMASK, &nenhum, nullptr);
    });
    p.start(programa, argumentos, QIODevice::ReadWrite);
    if (!p.waitForStarted(30000)) {
        r.erros = p.errorString().toUtf8();
        return r;
    }
    r.iniciou = true;
    const GrupoRegistrado grupo(p.processId());
    struct GrupoDoTrabalho {
        Cancelamento* c;
        qint64 pid;
        GrupoDoTrabalho(Cancelamento* c_, qint64 p_) : c(c_), pid(p_) {
            if (c) c->registrar_grupo(pid);
        }
        ~GrupoDoTrabalho() {
            if (c) c->remover_grupo(pid);
        }
    } do_trabalho(token.get(), p.processId());
    if (!opcoes.entrada.isEmpty()) p.write(opcoes.entrada);
    p.closeWriteChannel();
    // Drain both pipes while waiting, so a chatty program never blocks on a full pipe.
    QElapsedTimer relogio;
    relogio.start();
    while (p.state() != QProcess::NotRunning) {
        int resta = 200;
        if (opcoes.limite_ms > 0) {
            const qint64 falta = opcoes.limite_ms - relogio.elapsed();
            if (falta <= 0) {
                if (const qint64 pid = p.processId(); pid > 0) ::kill(-pid_t(pid), SIGKILL);
                p.kill();
                p.waitForFinished(5000);
                r.estourou = true;
                break;
            }
            resta = int(std::min<qint64>(falta, 200));
        }
        p.waitForFinished(resta);
        r.saida += p.readAllStandardOutput();
        r.erros += p.readAllStandardError();
    }
    parar_se_interrompido();
    // The run was stopped while the program ran: its half result is of no use.
    if (token && token->pedido()) {
        p.kill();
        p.waitForFinished(5000);
        throw Interrompida();
    }
    r.saida += p.readAllStandardOutput();
    r.erros += p.readAllStandardError();
    if (!r.estourou) r.codigo = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return r;
}

QString achar_programa(const QString& nome) { return QStandardPaths::findExecutable(nome); }

QString achar_programa(const QStringList& nomes) {
    for (const QString& n : nomes) {
        const QString c = achar_programa(n);
        if (!c.isEmpty()) return c;
    }
    return {};
}

}  // namespace arquedoc
