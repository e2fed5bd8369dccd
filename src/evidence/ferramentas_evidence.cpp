#include "ferramentas.h"

namespace arquedoc {

void registrar_ferramentas_evidence(Registro& registro) {
    (void)registro;
}

}  // namespace arquedoc
