#include "ferramentas.h"

namespace arquedoc {

void registrar_ferramentas_office(Registro& registro) {
    (void)registro;
}

}  // namespace arquedoc
