#pragma once
// A run of an operation: its context (progress, a private work folder, a cancel
// token), and the one way the program runs work in the background. Stopping a run
// also ends the outside programs it started; closing the program stops every run
// before the temporary folders go.
#include "comum/erro.h"
#include "comum/progresso.h"

#include <QObject>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <set>

namespace arquedoc {

// What a stopped run throws; the front doors say "Interrompido." instead of "Falhou.".
class Interrompida : public Erro {
public:
    Interrompida() : Erro(QStringLiteral("Operação interrompida.")) {}
};

// Shared by a run and whoever may stop it. Thread-safe.
class Cancelamento {
public:
    // Marks the run as stopped and kills the outside programs it has running.
    void cancelar();
    bool pedido() const { return pedido_.load(); }
    // The process runner records the process groups it starts for this run.
    void registrar_grupo(long long pid);
    void remover_grupo(long long pid);

private:
    std::atomic<bool> pedido_{false};
    std::mutex m_;
    std::set<long long> grupos_;
};

// The token of the run this thread works for, or null. The runner sets it on its
// thread; pools of threads carry it over to their workers (EscopoCancelamento).
std::shared_ptr<Cancelamento> cancelamento_atual();
class EscopoCancelamento {
public:
    explicit EscopoCancelamento(std::shared_ptr<Cancelamento> c);
    ~EscopoCancelamento();
    EscopoCancelamento(const EscopoCancelamento&) = delete;
    EscopoCancelamento& operator=(const EscopoCancelamento&) = delete;

private:
    std::shared_ptr<Cancelamento> anterior_;
};
bool cancelamento_pedido();
// Throws Interrompida when this thread's run was stopped: long loops call it between
// pages and files.
void verificar_cancelamento();

// A private folder (mode 0700) made on first use and deleted, with what is in it,
// when the object goes: the run's own scratch and stage files.
class PastaPrivada {
public:
    PastaPrivada() = default;
    ~PastaPrivada();
    PastaPrivada(const PastaPrivada&) = delete;
    PastaPrivada& operator=(const PastaPrivada&) = delete;
    const QString& caminho();

private:
    QString caminho_;
};

// What an operation receives from a front door.
class Contexto {
public:
    explicit Contexto(Progresso progresso = {});
    // The work folder goes with the context.
    Contexto(const Contexto&) = delete;
    Contexto& operator=(const Contexto&) = delete;

    const Progresso& progresso() const { return progresso_; }
    // A private folder (mode 0700) for the run's own files, made on first use and
    // deleted with the context, whatever the outcome.
    const QString& pasta_trabalho();
    void verificar() const { verificar_cancelamento(); }

private:
    Progresso progresso_;
    PastaPrivada pasta_;
};

// ---- Background work ---------------------------------------------------------------
// Runs `corpo` on a new thread, with a cancel token of its own set as the thread's
// current one. The returned token stops it.
std::shared_ptr<Cancelamento> iniciar_trabalho(std::function<void()> corpo);
int trabalhos_em_andamento();
// Stops every running job and waits for them up to limite_ms; true when all ended.
bool encerrar_trabalhos(int limite_ms = 15000);

// A window-thread object that workers post to while it lives: its owner calls
// soltar() when it goes, and later posts are dropped. Posts run in order on the
// object's thread.
class Destinatario {
public:
    explicit Destinatario(QObject* alvo) : alvo_(alvo) {}
    void soltar();
    void postar(std::function<void()> f);
    QObject* alvo();

private:
    std::mutex m_;
    QObject* alvo_;
};

}  // namespace arquedoc
