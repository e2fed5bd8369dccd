#pragma once
// Page lists as people type them: "1-3, 5, 8-" (an open end runs to the last page).
#include <QString>
#include <optional>
#include <vector>

namespace arquedoc {

struct IntervaloPaginas {
    int inicio = 1;
    int fim = 0;  // 0: up to the last page
};

// nullopt for text that is not a page list (a zero, a reversed interval, letters).
std::optional<std::vector<IntervaloPaginas>> ler_intervalos(const QString& texto);

// The pages of a list in a document of n pages (1-based, in the order given);
// pages past the end are left out.
std::vector<int> paginas_de(const std::vector<IntervaloPaginas>& intervalos, int n);

}  // namespace arquedoc
