#pragma once
// A tool for the tests of the front doors: the catalogue entry, card and folder rule
// of a real key, with options and call builder the test gives it.
#include "ferramentas.h"

namespace teste {

inline arquedoc::Ferramenta do_catalogo(const QString& chave) {
    arquedoc::Ferramenta f;
    if (const arquedoc::Ferramenta* real = arquedoc::registro_de_ferramentas().procurar(chave)) {
        f.catalogo = real->catalogo;
        f.cartao = real->cartao;
        f.pasta = real->pasta;
    } else {
        f.catalogo.chave = chave;
    }
    return f;
}

}  // namespace teste
