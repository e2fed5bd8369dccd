#pragma once
// Every tool of the program, gathered from the declarations of its subsystems.
#include "app/registro.h"

#include <vector>

namespace arquedoc {

// The registry with every catalogued tool, built on first use; a key declared twice
// or missing from the catalogue's order stops the program at start.
const Registro& registro_de_ferramentas();

// Each subsystem declares its tools (src/<subsystem>/ferramenta*_*.cpp).
std::vector<Ferramenta> ferramentas_pdf();
std::vector<Ferramenta> ferramentas_evidence();
std::vector<Ferramenta> ferramentas_legal();
std::vector<Ferramenta> ferramentas_fiscal();
std::vector<Ferramenta> ferramentas_banking();

// Command-line subcommands of subsystems without catalogue tools ("export", "convert").
void registrar_subcomandos_markdown();
void registrar_subcomandos_office();
void registrar_subcomandos_legal();
void registrar_subcomandos_help();

}  // namespace arquedoc
