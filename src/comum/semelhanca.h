#pragma once
// Fuzzy similarity of two texts: the Ratcliff/Obershelp ratio 2·M/T, computed exactly
// as the common sequence matcher does (the longest block first, ties to the earliest
// in the first text and then in the second; when the second text has 200 characters
// or more, characters occurring in it more than len/100 + 1 times leave its index,
// though the extension of a block at its ends may still take them). The order of the
// arguments matters: the second text is the one searched.
//
// Hot loops compare one text with many: prepare the searched text once (TextoBuscado)
// and reject pairs by upper bounds that cannot change the result (length, letter
// multiset, longest common subsequence) before the exact count, which allocates
// nothing once its thread's workspace has grown.
#include <QString>

#include <cstdint>
#include <string_view>
#include <vector>

namespace arquedoc {

// Characters as code points.
using Simbolos = std::u32string;
Simbolos simbolos(const QString& texto);

// The ratio of a and b (b searched); 1.0 for two empty texts.
double semelhanca(std::u32string_view a, std::u32string_view b);
double semelhanca(const QString& a, const QString& b);

// A searched text prepared for many comparisons.
class TextoBuscado {
public:
    TextoBuscado() = default;
    explicit TextoBuscado(std::u32string_view b) { preparar(b); }
    void preparar(std::u32string_view b);

    std::size_t tamanho() const { return b_.size(); }
    const Simbolos& texto() const { return b_; }

    // The ratio of a against this text.
    double razao(std::u32string_view a) const;
    // Whether the ratio of a against this text reaches `limiar`, deciding by the bounds
    // whenever they suffice. Always the same answer as razao(a) >= limiar.
    bool alcanca(std::u32string_view a, double limiar) const;

private:
    friend struct ComparacaoSemelhanca;
    Simbolos b_;
    // Index of b: the positions of each distinct character, popular ones left out.
    std::vector<char32_t> letras_;      // distinct characters, sorted
    std::vector<std::uint32_t> inicio_;  // positions_[inicio_[k] .. inicio_[k+1]) for letras_[k]
    std::vector<std::uint32_t> posicoes_;
    std::vector<std::uint32_t> contagem_;  // occurrences of letras_[k] in b (popular included)
    // Bit masks of b's positions per character (bit j of word j/64), for the
    // subsequence bound.
    std::size_t palavras_ = 0;
    std::vector<std::uint64_t> mascaras_;  // letras_.size() × palavras_

    int indice(char32_t c) const;  // -1 when c is not in b
};

// Many texts compared with one another: letters numbered over the set, so the bounds
// need no look-up per pair.
class AlfabetoComum {
public:
    std::vector<std::uint16_t> codificar(std::u32string_view texto);
    int tamanho() const { return int(letras_.size()); }

private:
    std::vector<char32_t> letras_;               // by number
    std::vector<std::pair<char32_t, std::uint16_t>> indice_;  // sorted by letter
};

// A searched text's positions as bit masks per letter of an AlfabetoComum.
class MascarasBuscado {
public:
    void preparar(const std::vector<std::uint16_t>& b, int alfabeto);
    // The longest common subsequence of a and this text: no matching takes more. With
    // `basta`, stops as soon as it cannot reach that many and returns a count below it.
    std::uint32_t subsequencia_comum(const std::vector<std::uint16_t>& a, std::uint32_t basta = 0) const;

private:
    std::size_t n_ = 0, palavras_ = 0;
    int alfabeto_ = 0;
    std::vector<std::uint64_t> m_;
};

}  // namespace arquedoc
