// The PDF toolbox: the tools built (filing, certificate) and those still to come.
#include "ferramentas.h"

namespace arquedoc {

// These functions are defined in other source files, such as ferramentas_paginas.cpp, and must
// have external linkage in this namespace. A name that matches no definition still compiles here
// and fails only at link time.
Ferramenta ferramenta_certidao();
std::vector<Ferramenta> ferramentas_protocolo();
Ferramenta ferramenta_paginas();
Ferramenta ferramenta_tarjar();
Ferramenta ferramenta_carimbar();
Ferramenta ferramenta_destacar();
Ferramenta ferramenta_juntar();
Ferramenta ferramenta_numerar();
Ferramenta ferramenta_separadores();
Ferramenta ferramenta_processo();
Ferramenta ferramenta_dividir();
Ferramenta ferramenta_girar();
Ferramenta ferramenta_reordenar();
Ferramenta ferramenta_imagens_pdf();
Ferramenta ferramenta_renomear();
Ferramenta ferramenta_metadados();
Ferramenta ferramenta_senha();
Ferramenta ferramenta_abrir_senha();
Ferramenta ferramenta_assinar();
Ferramenta ferramenta_conferir_assinatura();
Ferramenta ferramenta_assinar_lote();
Ferramenta ferramenta_comparar();
Ferramenta ferramenta_cronologia();
Ferramenta ferramenta_tabelas();
Ferramenta ferramenta_dados();
Ferramenta ferramenta_word();
Ferramenta ferramenta_dossie();

// Builds a new list on each call: the six filing tools first, then the 26 pushed below, 32 in all.
// The order of the calls is the order of the returned vector. A new tool needs both a declaration
// above and a push_back here; with the declaration alone it would be missing from the list.
std::vector<Ferramenta> ferramentas_pdf() {
    // The filing tools arrive as a ready list because their individual functions are private to
    // their own source file.
    std::vector<Ferramenta> v = ferramentas_protocolo();
    v.push_back(ferramenta_certidao());
    v.push_back(ferramenta_juntar());

    v.push_back(ferramenta_numerar());

    v.push_back(ferramenta_tarjar());

    v.push_back(ferramenta_tabelas());

    v.push_back(ferramenta_comparar());

    v.push_back(ferramenta_cronologia());

    v.push_back(ferramenta_processo());

    v.push_back(ferramenta_assinar());

    v.push_back(ferramenta_conferir_assinatura());

    v.push_back(ferramenta_paginas());

    v.push_back(ferramenta_dividir());

    v.push_back(ferramenta_girar());

    v.push_back(ferramenta_reordenar());

    v.push_back(ferramenta_metadados());

    v.push_back(ferramenta_carimbar());

    v.push_back(ferramenta_destacar());

    v.push_back(ferramenta_separadores());

    v.push_back(ferramenta_dados());

    v.push_back(ferramenta_imagens_pdf());

    v.push_back(ferramenta_senha());

    v.push_back(ferramenta_abrir_senha());

    v.push_back(ferramenta_word());

    v.push_back(ferramenta_assinar_lote());

    v.push_back(ferramenta_renomear());

    v.push_back(ferramenta_dossie());
    return v;
}

}  // namespace arquedoc
