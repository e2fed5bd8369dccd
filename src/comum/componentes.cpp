/*
 * Keeps a process-wide table of named probes behind a mutex; registrar_componente fills it and
 * componente_disponivel looks a probe up and runs it.
 */
#include "comum/componentes.h"

#include <QHash>
#include <mutex>

namespace arquedoc {

namespace {

struct Tabela {
    std::mutex trava;
    QHash<QString, std::function<bool()>> sondas;
};

Tabela& tabela() {
    static Tabela t;
    return t;
}

}  // namespace

void registrar_componente(const QString& nome, std::function<bool()> disponivel) {
    Tabela& t = tabela();
    const std::lock_guard<std::mutex> trava(t.trava);
    t.sondas.insert(nome, std::move(disponivel));
}

std::optional<bool> componente_disponivel(const QString& nome) {
    std::function<bool()> sonda;
    {
        Tabela& t = tabela();
        const std::lock_guard<std::mutex> trava(t.trava);
        const auto it = t.sondas.constFind(nome);
        // An empty function counts as unregistered, since calling it would throw.
        if (it == t.sondas.constEnd() || !*it) return std::nullopt;
        // Copied so that a replacement meanwhile cannot destroy it.
        sonda = *it;
    }
    // Outside the lock: a probe may start a program.
    return sonda();
}

}  // namespace arquedoc
