#include "ferramentas.h"

namespace arquedoc {

void registrar_ferramentas_markdown(Registro& registro) {
    (void)registro;
}

}  // namespace arquedoc
