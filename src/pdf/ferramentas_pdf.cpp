#include "ferramentas.h"

namespace arquedoc {

void registrar_ferramentas_pdf(Registro& registro) {
    (void)registro;
}

}  // namespace arquedoc
