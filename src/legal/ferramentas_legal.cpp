// The tools of this subsystem, gathered from the files that declare them.
#include "ferramentas.h"

namespace arquedoc {

std::vector<Ferramenta> ferramentas_legal_autos();
std::vector<Ferramenta> ferramentas_legal_pecas();
std::vector<Ferramenta> ferramentas_legal_pratica();

std::vector<Ferramenta> ferramentas_legal() {
    std::vector<Ferramenta> v;
    for (auto* parte : {&ferramentas_legal_autos, &ferramentas_legal_pecas, &ferramentas_legal_pratica})
        for (auto& f : parte()) v.push_back(std::move(f));
    return v;
}

}  // namespace arquedoc
