/*
 * Gives the office registers one current time, read and replaced under a single mutex, so a thread
 * never sees a half-changed fixed moment.
 */
#include "office/relogio.h"

#include <atomic>
#include <mutex>

namespace arquedoc {

namespace {
std::mutex trava;
std::optional<QDateTime> fixado;
}  // namespace

QDateTime agora_do_escritorio() {
    std::lock_guard<std::mutex> g(trava);
    return fixado ? *fixado : QDateTime::currentDateTime();
}

QDate hoje_do_escritorio() { return agora_do_escritorio().date(); }

void fixar_relogio_do_escritorio(std::optional<QDateTime> momento) {
    std::lock_guard<std::mutex> g(trava);
    fixado = std::move(momento);
}

// Seconds are dropped: 5 March 2024 at 14:07:59 gives "05/03/2024 14:07".
QString momento_de_registro(const QDateTime& momento) {
    return momento.toString(QStringLiteral("dd/MM/yyyy HH:mm"));
}

}  // namespace arquedoc
