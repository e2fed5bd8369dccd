#include "ferramentas.h"

namespace arquedoc {

void registrar_ferramentas_help(Registro& registro) {
    (void)registro;
}

}  // namespace arquedoc
