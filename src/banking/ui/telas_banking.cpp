#include "app/ui/extensoes.h"

namespace arquedoc {

// Screens of this subsystem, registered with the shell.
void registrar_telas_banking() {}

}  // namespace arquedoc
