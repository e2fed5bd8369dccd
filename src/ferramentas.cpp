#include "ferramentas.h"

namespace arquedoc {

const Registro& registro_de_ferramentas() {
    static const Registro registro = [] {
        Registro r;
        registrar_ferramentas_markdown(r);
        registrar_ferramentas_pdf(r);
        registrar_ferramentas_evidence(r);
        registrar_ferramentas_legal(r);
        registrar_ferramentas_fiscal(r);
        registrar_ferramentas_banking(r);
        registrar_ferramentas_office(r);
        registrar_ferramentas_help(r);
        return r;
    }();
    return registro;
}

}  // namespace arquedoc
