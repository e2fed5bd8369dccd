#include "app/registro.h"

namespace arquedoc {

void registrar_ferramentas_protocolo(Registro& registro) {
    (void)registro;
}

}  // namespace arquedoc
