#pragma once
// Pages worked on a bounded pool of threads, delivered in page order on the calling
// thread: the caller sees the same sequence of calls as in a one-at-a-time loop.
#include "comum/execucao.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace arquedoc {

// fazer(estado, i) runs on a worker (each worker owns one estado made by criar);
// antes(i) and entregar(i, resultado) run on the calling thread, strictly in order
// 0..n-1. An item starts only within `janela` (default: the number of workers) of
// the next one to deliver, so memory stays bounded; a wider window lets the others
// go on past one slow item. The first failure, in page order, is rethrown after the
// workers stop.
template <class Estado, class T>
void em_ordem(int n, int trabalhadores, const std::function<Estado()>& criar,
              const std::function<T(Estado&, int)>& fazer, const std::function<void(int)>& antes,
              const std::function<void(int, T&)>& entregar, int janela = 0) {
    if (n <= 0) return;
    trabalhadores = std::clamp(trabalhadores, 1, n);
    janela = std::max(janela, trabalhadores);
    struct Saida {
        std::optional<T> valor;
        std::exception_ptr erro;
    };
    std::mutex m;
    std::condition_variable cv;
    std::map<int, Saida> prontos;
    int proximo = 0;        // next index a worker takes
    int entregue = 0;       // next index to deliver
    bool parar = false;

    // The workers belong to the caller's run: stopping it stops them, and ends the
    // outside programs they have running.
    const std::shared_ptr<Cancelamento> token = cancelamento_atual();
    auto trabalhar = [&] {
        EscopoCancelamento escopo(token);
        std::optional<Estado> estado;
        std::exception_ptr erro_estado;
        try {
            estado.emplace(criar());
        } catch (...) {
            erro_estado = std::current_exception();
        }
        for (;;) {
            int i;
            {
                std::unique_lock<std::mutex> g(m);
                cv.wait(g, [&] { return parar || proximo >= n || proximo < entregue + janela; });
                if (parar || proximo >= n) return;
                i = proximo++;
            }
            Saida s;
            if (erro_estado) s.erro = erro_estado;
            else {
                try {
                    s.valor.emplace(fazer(*estado, i));
                } catch (...) {
                    s.erro = std::current_exception();
                }
            }
            {
                std::lock_guard<std::mutex> g(m);
                prontos.emplace(i, std::move(s));
            }
            cv.notify_all();
        }
    };

    std::vector<std::thread> pool;
    pool.reserve(size_t(trabalhadores));
    for (int t = 0; t < trabalhadores; ++t) pool.emplace_back(trabalhar);
    auto encerrar = [&] {
        {
            std::lock_guard<std::mutex> g(m);
            parar = true;
        }
        cv.notify_all();
        for (auto& t : pool) t.join();
    };

    try {
        for (int i = 0; i < n; ++i) {
            verificar_cancelamento();
            if (antes) antes(i);
            Saida s;
            {
                std::unique_lock<std::mutex> g(m);
                cv.wait(g, [&] { return prontos.count(i) > 0; });
                s = std::move(prontos[i]);
                prontos.erase(i);
            }
            if (s.erro) std::rethrow_exception(s.erro);
            entregar(i, *s.valor);
            {
                std::lock_guard<std::mutex> g(m);
                entregue = i + 1;
            }
            cv.notify_all();
        }
    } catch (...) {
        encerrar();
        throw;
    }
    encerrar();
}

}  // namespace arquedoc
