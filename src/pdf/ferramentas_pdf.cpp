#include "ferramentas.h"

namespace arquedoc {

void registrar_certidao(Registro& registro);
void registrar_ferramentas_protocolo(Registro& registro);

void registrar_ferramentas_pdf(Registro& registro) {
    registrar_certidao(registro);
    registrar_ferramentas_protocolo(registro);
}

}  // namespace arquedoc
