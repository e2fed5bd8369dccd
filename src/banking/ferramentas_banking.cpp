#include "ferramentas.h"

namespace arquedoc {

void registrar_ferramentas_banking(Registro& registro) {
    (void)registro;
}

}  // namespace arquedoc
