#pragma once
#include "app/registro.h"

namespace arquedoc {

// The registry with every built tool; filled on first use.
const Registro& registro_de_ferramentas();

// Each subsystem registers its tools (and command-line subcommands) here.
void registrar_ferramentas_markdown(Registro& registro);
void registrar_ferramentas_pdf(Registro& registro);
void registrar_ferramentas_evidence(Registro& registro);
void registrar_ferramentas_legal(Registro& registro);
void registrar_ferramentas_fiscal(Registro& registro);
void registrar_ferramentas_banking(Registro& registro);
void registrar_ferramentas_office(Registro& registro);
void registrar_ferramentas_help(Registro& registro);

}  // namespace arquedoc
