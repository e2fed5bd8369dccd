#include "ferramentas.h"

namespace arquedoc {

void registrar_ferramentas_legal(Registro& registro) {
    (void)registro;
}

}  // namespace arquedoc
