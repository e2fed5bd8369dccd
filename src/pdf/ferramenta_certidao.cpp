#include "app/registro.h"

namespace arquedoc {

void registrar_certidao(Registro& registro) {
    (void)registro;
}

}  // namespace arquedoc
