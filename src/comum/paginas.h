#pragma once
// Page lists as people type them: "1-3, 5, 8-" (an open end runs to the last page),
// "12-fim", "fim", "tudo".
#include <QString>
#include <optional>
#include <vector>

namespace arquedoc {

struct IntervaloPaginas {
    int inicio = 1;  // 0: the last page ("fim")
    int fim = 0;     // 0: up to the last page
    QString parte;   // the part as typed, for messages
};

// nullopt for text that is not a page list (a zero, a reversed interval, letters).
std::optional<std::vector<IntervaloPaginas>> ler_intervalos(const QString& texto);
// Why a text is not a page list ("O intervalo 3-1 está invertido..."), or nullopt.
std::optional<QString> problema_intervalo(const QString& texto);

// The pages of a list in a document of n pages (1-based, in the order given);
// pages past the end are left out.
std::vector<int> paginas_de(const std::vector<IntervaloPaginas>& intervalos, int n);

// The pages of a list in a document of `total` pages, in the order given, each once
// (the first mention decides its place). Throws Erro with a message naming the part
// at fault: not a page list, a zero, a reversed interval, a page past the end.
std::vector<int> interpretar_intervalo(const QString& texto, int total);

}  // namespace arquedoc
