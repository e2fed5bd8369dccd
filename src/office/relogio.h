#pragma once
// The clock of the office registers: deadlines, overdue states and the times written
// into records all read it, so tests (and a script reproducing a report) can fix it.
#include <QDate>
#include <QDateTime>
#include <optional>

namespace arquedoc {

QDateTime agora_do_escritorio();  // local time, or the fixed moment
QDate hoje_do_escritorio();
// Fixes the clock (std::nullopt restores the system's).
void fixar_relogio_do_escritorio(std::optional<QDateTime> momento);

// "DD/MM/AAAA HH:MM", the form every register stores.
QString momento_de_registro(const QDateTime& momento);

}  // namespace arquedoc
