#pragma once
// Optional outside engines (OCR, PDF/A...) announce a probe here, so the shell can say
// what is installed without depending on the subsystem that uses them.
#include <QString>
#include <functional>
#include <optional>

namespace arquedoc {

// Registers (or replaces) the probe of a named engine. Safe from any thread.
void registrar_componente(const QString& nome, std::function<bool()> disponivel);
// Runs the probe: nullopt when no subsystem registered that name.
std::optional<bool> componente_disponivel(const QString& nome);

}  // namespace arquedoc
