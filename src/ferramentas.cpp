/*
 * Builds one registry from the tools five subsystems declare, sorts it, then adds the command-line
 * subcommands. This runs once, inside the initialiser of a function-local static, so later calls
 * return the same object. A std::logic_error raised on the way is printed and ends the process.
 */
#include "ferramentas.h"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace arquedoc {

namespace {

Registro reunir() {
    Registro r;
    for (auto* declaradas : {&ferramentas_pdf, &ferramentas_evidence, &ferramentas_legal, &ferramentas_fiscal,
                             &ferramentas_banking})
        for (Ferramenta& f : (*declaradas)()) r.registrar(std::move(f));
    r.ordenar(ORDEM_CATALOGO);
    registrar_subcomandos_markdown();
    registrar_subcomandos_office();
    registrar_subcomandos_legal();
    registrar_subcomandos_help();
    return r;
}

}  // namespace

const Registro& registro_de_ferramentas() {
    static const Registro registro = [] {
        try {
            return reunir();
        } catch (const std::logic_error& e) {
            // A declaration fault: no front door may run on a registry that lies.
            std::fprintf(stderr, "Registro de ferramentas inválido: %s\n", e.what());
            std::abort();
        }
    }();
    return registro;
}

}  // namespace arquedoc
