#include "ferramentas.h"

namespace arquedoc {

void registrar_ferramentas_fiscal(Registro& registro) {
    (void)registro;
}

}  // namespace arquedoc
