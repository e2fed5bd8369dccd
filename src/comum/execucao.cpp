#include "comum/execucao.h"

#include "comum/arquivos.h"

#include <QDir>
#include <QMetaObject>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <thread>
#include <vector>

namespace arquedoc {

namespace {

thread_local std::shared_ptr<Cancelamento> g_atual;

// The jobs running now, so the program can stop them all at exit.
struct Trabalhos {
    std::mutex m;
    std::condition_variable cv;
    std::vector<std::shared_ptr<Cancelamento>> ativos;
};
Trabalhos& trabalhos() {
    static Trabalhos* t = new Trabalhos;  // never destroyed: workers may outlive statics
    return *t;
}

}  // namespace

void Cancelamento::cancelar() {
    pedido_.store(true);
    std::lock_guard<std::mutex> g(m_);
    for (const long long pid : grupos_) ::kill(-pid_t(pid), SIGKILL);
}

void Cancelamento::registrar_grupo(long long pid) {
    std::lock_guard<std::mutex> g(m_);
    grupos_.insert(pid);
    // Stopped between the start and this line: the program must not run on.
    if (pedido_.load()) ::kill(-pid_t(pid), SIGKILL);
}

void Cancelamento::remover_grupo(long long pid) {
    std::lock_guard<std::mutex> g(m_);
    grupos_.erase(pid);
}

std::shared_ptr<Cancelamento> cancelamento_atual() { return g_atual; }

EscopoCancelamento::EscopoCancelamento(std::shared_ptr<Cancelamento> c) : anterior_(std::move(g_atual)) {
    g_atual = std::move(c);
}
EscopoCancelamento::~EscopoCancelamento() { g_atual = std::move(anterior_); }

bool cancelamento_pedido() { return g_atual && g_atual->pedido(); }

void verificar_cancelamento() {
    if (cancelamento_pedido()) throw Interrompida();
}

Contexto::Contexto(Progresso progresso) : progresso_(std::move(progresso)) {}

PastaPrivada::~PastaPrivada() {
    if (!caminho_.isEmpty()) QDir(caminho_).removeRecursively();
}

const QString& PastaPrivada::caminho() {
    if (caminho_.isEmpty()) caminho_ = nova_pasta_temporaria();
    return caminho_;
}

const QString& Contexto::pasta_trabalho() { return pasta_.caminho(); }

std::shared_ptr<Cancelamento> iniciar_trabalho(std::function<void()> corpo) {
    auto token = std::make_shared<Cancelamento>();
    {
        std::lock_guard<std::mutex> g(trabalhos().m);
        trabalhos().ativos.push_back(token);
    }
    std::thread([token, corpo = std::move(corpo)] {
        {
            EscopoCancelamento escopo(token);
            try {
                corpo();
            } catch (...) {
                // The body reports its own errors; nothing may escape a thread.
            }
        }
        Trabalhos& t = trabalhos();
        {
            std::lock_guard<std::mutex> g(t.m);
            std::erase(t.ativos, token);
        }
        t.cv.notify_all();
    }).detach();
    return token;
}

int trabalhos_em_andamento() {
    std::lock_guard<std::mutex> g(trabalhos().m);
    return int(trabalhos().ativos.size());
}

bool encerrar_trabalhos(int limite_ms) {
    Trabalhos& t = trabalhos();
    std::unique_lock<std::mutex> g(t.m);
    for (const auto& c : t.ativos) c->cancelar();
    return t.cv.wait_for(g, std::chrono::milliseconds(limite_ms), [&] { return t.ativos.empty(); });
}

void Destinatario::soltar() {
    std::lock_guard<std::mutex> g(m_);
    alvo_ = nullptr;
}

QObject* Destinatario::alvo() {
    std::lock_guard<std::mutex> g(m_);
    return alvo_;
}

void Destinatario::postar(std::function<void()> f) {
    std::lock_guard<std::mutex> g(m_);
    // Under the lock: the owner cannot go between the check and the post, and a post
    // still queued when it goes is dropped by Qt with its context object.
    if (alvo_) QMetaObject::invokeMethod(alvo_, std::move(f), Qt::QueuedConnection);
}

}  // namespace arquedoc
