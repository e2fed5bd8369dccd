/*
 * Scores how alike two texts are by the characters in their matching blocks.
 * TextoBuscado::preparar turns the searched text into sorted letters, position lists and bit
 * masks; razao and alcanca then translate the other text into letter indices in the thread's
 * Espaco and hand both to ComparacaoSemelhanca. Its counting methods read e.ka, so that
 * translation has to come first. AlfabetoComum and MascarasBuscado compute the same subsequence
 * bound from letter numbers shared by a whole set of texts, without touching the exact count.
 */
#include "comum/semelhanca.h"

#include <QList>

#include <algorithm>
#include <array>
#include <bit>

namespace arquedoc {

namespace {

// One thread's scratch, grown once and reused: the exact count allocates nothing in
// the steady state.
struct Espaco {
    // Lengths of the matches ending at j in the previous and the current row, valid
    // when their stamp is the row's generation (index j + 1, so j - 1 = -1 reads 0).
    std::vector<std::uint64_t> marca[2];
    std::vector<std::uint32_t> valor[2];
    // Grows for the life of the thread and is not reset between comparisons. Stamps left by
    // earlier blocks or other texts are therefore older than any current row, and the tables need
    // no clearing.
    std::uint64_t geracao = 16;
    std::vector<int> ka;               // index in b of each character of a (-1: absent)
    std::vector<std::uint32_t> conta;  // occurrences in a per character of b
    std::vector<std::uint64_t> v;      // subsequence bound state
    // Ranges still to be matched, each as {alo, ahi, blo, bhi} with exclusive ends.
    std::vector<std::array<std::uint32_t, 4>> pilha;

    // Only grows. New cells get stamp 0, which no row can carry because geracao starts above it;
    // the extra cell makes room for the shift to j + 1.
    void preparar_linhas(std::size_t lb) {
        for (int t = 0; t < 2; ++t)
            if (marca[t].size() < lb + 1) {
                marca[t].resize(lb + 1, 0);
                valor[t].resize(lb + 1, 0);
            }
    }
};

// One instance per thread, so const comparisons against a shared TextoBuscado do not write to
// common memory. Within a thread the next comparison overwrites ka and the rows.
Espaco& espaco() {
    thread_local Espaco e;
    return e;
}

// A block: a[i, i + k) equals b[j, j + k). With k = 0 nothing matched.
struct Bloco {
    std::uint32_t i, j, k;
};

}  // namespace

// The matcher over a (as indices into b's alphabet) and a prepared b.
struct ComparacaoSemelhanca {
    const TextoBuscado& tb;
    std::u32string_view a;
    Espaco& e;

    // Finds the longest common run inside a[alo, ahi) and b[blo, bhi). Each row i visits only the
    // positions of b holding a[i] and extends the run that ended at (i - 1, j - 1). With a = "xab"
    // and b = "ab", 'a' at i = 1, j = 0 gives n = 1, then 'b' at i = 2, j = 1 finds that run and
    // gives n = 2, so the block starts at i = 1, j = 0.
    Bloco maior_bloco(std::uint32_t alo, std::uint32_t ahi, std::uint32_t blo, std::uint32_t bhi) {
        const std::u32string_view b = tb.b_;
        // While no indexed character matches, the candidate stays at (alo, blo) with size 0. A
        // block made only of unindexed characters can thus be found only at the very start of both
        // ranges, by the forward extension below.
        std::uint32_t besti = alo, bestj = blo, bestsize = 0;
        // Without this jump the last row of the previous call would pass for the row above alo,
        // and its runs would be continued into this range.
        e.geracao += 2;  // the row before alo reads as empty
        for (std::uint32_t i = alo; i < ahi; ++i) {
            const std::uint64_t atual = ++e.geracao, anterior = atual - 1;
            const int k = e.ka[i];
            if (k < 0) continue;  // nothing written: the next row reads this one as empty
            // The low bit of the generation picks the table, so neighbouring rows alternate and
            // the row above stays intact while this one is written.
            std::uint64_t* marca_at = e.marca[atual & 1].data();
            std::uint32_t* valor_at = e.valor[atual & 1].data();
            const std::uint64_t* marca_an = e.marca[anterior & 1].data();
            const std::uint32_t* valor_an = e.valor[anterior & 1].data();
            const std::uint32_t* p = tb.posicoes_.data() + tb.inicio_[size_t(k)];
            const std::uint32_t* fim = tb.posicoes_.data() + tb.inicio_[size_t(k) + 1];
            // Positions ascend within a letter, which allows this binary search and the break at
            // bhi.
            if (blo > 0) p = std::lower_bound(p, fim, blo);
            for (; p != fim; ++p) {
                const std::uint32_t j = *p;
                if (j >= bhi) break;
                // Cells of the row above are written only for positions from blo on, so a run
                // cannot reach back past the left edge of the range.
                const std::uint32_t n = (marca_an[j] == anterior ? valor_an[j] : 0) + 1;  // j - 1, shifted by one
                marca_at[j + 1] = atual;
                valor_at[j + 1] = n;
                // Strictly greater: on a tie the first run found stays, and both i and j ascend.
                if (n > bestsize) {
                    besti = i - n + 1;
                    bestj = j - n + 1;
                    bestsize = n;
                }
            }
        }
        // Extended at both ends by equal characters, popular ones included.
        while (besti > alo && bestj > blo && a[besti - 1] == b[bestj - 1]) {
            --besti;
            --bestj;
            ++bestsize;
        }
        while (besti + bestsize < ahi && bestj + bestsize < bhi && a[besti + bestsize] == b[bestj + bestsize]) ++bestsize;
        return {besti, bestj, bestsize};
    }

    // Sums the blocks: takes the longest, then treats what lies left and right of it the same way.
    // An explicit stack replaces recursion, and since the ranges are independent their order does
    // not change the sum. For "abxcd" against "abcd", "ab" gives 2 and leaves "xcd" against "cd",
    // which gives 2 more: m = 4, ratio 8/9.
    std::uint32_t casados() {
        const std::uint32_t la = std::uint32_t(a.size()), lb = std::uint32_t(tb.b_.size());
        e.preparar_linhas(lb);
        e.pilha.clear();
        e.pilha.push_back({0, la, 0, lb});
        std::uint32_t m = 0;
        while (!e.pilha.empty()) {
            // Copied, not bound by reference: pop_back and the pushes below would invalidate a
            // reference into the stack.
            const auto [alo, ahi, blo, bhi] = e.pilha.back();
            e.pilha.pop_back();
            const Bloco x = maior_bloco(alo, ahi, blo, bhi);
            if (x.k == 0) continue;
            m += x.k;
            // A side is worth visiting only if something remains of both texts there.
            if (alo < x.i && blo < x.j) e.pilha.push_back({alo, x.i, blo, x.j});
            if (x.i + x.k < ahi && x.j + x.k < bhi) e.pilha.push_back({x.i + x.k, ahi, x.j + x.k, bhi});
        }
        return m;
    }

    // Characters common to both as multisets: no matching can take more.
    std::uint32_t limite_letras() {
        e.conta.assign(tb.letras_.size(), 0);
        std::uint32_t m = 0;
        for (std::size_t i = 0; i < a.size(); ++i) {
            const int k = e.ka[i];
            // A letter of a counts until b's supply of it is used up. For "aab" against "abb" the
            // second 'a' finds the single one taken, so m = 2. contagem_ includes popular letters,
            // as block extension can match them too.
            if (k >= 0 && e.conta[size_t(k)]++ < tb.contagem_[size_t(k)]) ++m;
        }
        return m;
    }

    // The longest common subsequence (bit-parallel): matching blocks are one.
    std::uint32_t limite_subsequencia() {
        // Keeps one bit per position of b, initially 1. A 0 at bit j means the common subsequence
        // grows by one when b[j] is added, so the number of zeros is its length.
        const std::size_t w = tb.palavras_, lb = tb.b_.size();
        if (w == 1) {
            std::uint64_t v = ~0ULL;
            for (std::size_t i = 0; i < a.size(); ++i) {
                const int k = e.ka[i];
                if (k < 0) continue;
                const std::uint64_t pm = tb.mascaras_[size_t(k)];
                const std::uint64_t u = v & pm;
                // The addition carries through each run of ones and moves its zero to the earliest
                // matching position. With b = "ab", 'a' (mask 01) leaves ...1110 and then 'b'
                // (mask 10) leaves ...1100: two zeros, length 2.
                v = (v + u) | (v & ~pm);
            }
            // Counts only bits that stand for characters of b. A shift by 64 is undefined, hence
            // the separate case for a full word.
            const std::uint64_t usados = lb == 64 ? ~0ULL : ((1ULL << lb) - 1);
            return std::uint32_t(std::popcount(~v & usados));
        }
        e.v.assign(w, ~0ULL);
        std::uint64_t* v = e.v.data();
        for (std::size_t i = 0; i < a.size(); ++i) {
            const int k = e.ka[i];
            if (k < 0) continue;
            const std::uint64_t* pm = tb.mascaras_.data() + size_t(k) * w;
            unsigned char vai = 0;
            for (std::size_t t = 0; t < w; ++t) {
                const std::uint64_t u = v[t] & pm[t];
                const std::uint64_t soma = v[t] + u;
                const std::uint64_t s2 = soma + vai;
                // Carry into the next word. An unsigned sum smaller than its operand has wrapped,
                // and this can happen when adding u or when adding the incoming carry.
                vai = (soma < v[t]) || (s2 < soma);
                v[t] = s2 | (v[t] & ~pm[t]);
            }
        }
        std::uint32_t n = 0;
        for (std::size_t t = 0; t < w; ++t) {
            std::uint64_t usados = ~0ULL;
            if (t == w - 1 && lb % 64 != 0) usados = (1ULL << (lb % 64)) - 1;
            n += std::uint32_t(std::popcount(~v[t] & usados));
        }
        return n;
    }
};

// Works on code points, so a surrogate pair counts as one character in lengths and blocks.
Simbolos simbolos(const QString& texto) {
    const QList<uint> u = texto.toUcs4();
    return Simbolos(u.begin(), u.end());
}

// Binary search, so letras_ must already be sorted and free of duplicates.
int TextoBuscado::indice(char32_t c) const {
    const auto it = std::lower_bound(letras_.begin(), letras_.end(), c);
    return it != letras_.end() && *it == c ? int(it - letras_.begin()) : -1;
}

// Rebuilds every table, so one object can serve one text after another. The letters must be sorted
// before indice() is used, and the counts must be complete before the index is laid out.
void TextoBuscado::preparar(std::u32string_view b) {
    b_.assign(b.begin(), b.end());
    letras_.assign(b.begin(), b.end());
    std::sort(letras_.begin(), letras_.end());
    letras_.erase(std::unique(letras_.begin(), letras_.end()), letras_.end());
    const std::size_t n = b.size(), nl = letras_.size();
    contagem_.assign(nl, 0);
    std::vector<int> k_de(n);
    for (std::size_t j = 0; j < n; ++j) {
        k_de[j] = indice(b[j]);
        ++contagem_[size_t(k_de[j])];
    }
    // Characters more frequent than 1% of a long text are left out of the index.
    const bool podar = n >= 200;
    // For n = 250 the ceiling is 3: a letter found 3 times stays in the index, one found 4 times
    // leaves it.
    const std::uint32_t teto = std::uint32_t(n / 100 + 1);
    inicio_.assign(nl + 1, 0);
    for (std::size_t k = 0; k < nl; ++k) {
        const bool popular = podar && contagem_[k] > teto;
        // A popular letter gets an empty interval, so maior_bloco finds no positions for it.
        inicio_[k + 1] = inicio_[k] + (popular ? 0 : contagem_[k]);
    }
    posicoes_.assign(inicio_[nl], 0);
    std::vector<std::uint32_t> proximo(inicio_.begin(), inicio_.end() - 1);
    for (std::size_t j = 0; j < n; ++j) {
        const std::size_t k = size_t(k_de[j]);
        // The test skips popular letters, whose interval is full from the start. Walking j upwards
        // keeps each list ascending, as maior_bloco needs. For "aba", inicio_ is 0, 2, 3 and
        // posicoes_ is 0, 2, 1.
        if (proximo[k] < inicio_[k + 1]) posicoes_[proximo[k]++] = std::uint32_t(j);
    }
    palavras_ = (n + 63) / 64;
    mascaras_.assign(nl * palavras_, 0);
    // Popular letters are masked too; leaving them out could push the subsequence bound below the
    // real count. Position 70 is bit 6 of word 1.
    for (std::size_t j = 0; j < n; ++j) mascaras_[size_t(k_de[j]) * palavras_ + j / 64] |= 1ULL << (j % 64);
}

double TextoBuscado::razao(std::u32string_view a) const {
    const std::size_t t = a.size() + b_.size();
    if (t == 0) return 1.0;
    Espaco& e = espaco();
    e.ka.resize(a.size());
    for (std::size_t i = 0; i < a.size(); ++i) e.ka[i] = indice(a[i]);
    ComparacaoSemelhanca c{*this, a, e};
    return 2.0 * double(c.casados()) / double(t);
}

// Runs the tests from cheapest to dearest and stops at the first that rules the pair out. With
// lengths 10 and 40 the ratio cannot pass 20/50 = 0.4, so a threshold of 0.8 fails before any
// letter is looked up.
bool TextoBuscado::alcanca(std::u32string_view a, double limiar) const {
    const std::size_t t = a.size() + b_.size();
    if (t == 0) return 1.0 >= limiar;
    // Each bound is the ratio of a count no smaller than the real one, computed the
    // same way: below the threshold, the real ratio is below it too.
    auto razao_de = [t](std::size_t m) { return 2.0 * double(m) / double(t); };
    if (razao_de(std::min(a.size(), b_.size())) < limiar) return false;
    Espaco& e = espaco();
    e.ka.resize(a.size());
    for (std::size_t i = 0; i < a.size(); ++i) e.ka[i] = indice(a[i]);
    ComparacaoSemelhanca c{*this, a, e};
    if (razao_de(c.limite_letras()) < limiar) return false;
    if (razao_de(c.limite_subsequencia()) < limiar) return false;
    return razao_de(c.casados()) >= limiar;
}

// Gives each new letter the next free number and keeps it for later texts: on an empty alphabet
// "casa" becomes 0, 1, 2, 1. The alphabet grows with each call, so tamanho() has to be read after
// the texts it must cover are coded.
std::vector<std::uint16_t> AlfabetoComum::codificar(std::u32string_view texto) {
    std::vector<std::uint16_t> r;
    r.reserve(texto.size());
    for (const char32_t c : texto) {
        auto it = std::lower_bound(indice_.begin(), indice_.end(), std::pair<char32_t, std::uint16_t>{c, 0},
                                   [](const auto& x, const auto& y) { return x.first < y.first; });
        if (it == indice_.end() || it->first != c) {
            // More letters than numbers: the last number stands for the rest, which only
            // loosens the bounds (they never fall below the real count).
            std::uint16_t n = 65534;
            if (letras_.size() < 65535) {
                n = std::uint16_t(letras_.size());
                letras_.push_back(c);
            }
            // Inserting at the lower bound keeps indice_ sorted. Letters sharing the last number
            // are stored as well, so they are found next time.
            it = indice_.insert(it, {c, n});
        }
        r.push_back(it->second);
    }
    return r;
}

// Each number in b selects a row of m_, so all must be below alfabeto.
void MascarasBuscado::preparar(const std::vector<std::uint16_t>& b, int alfabeto) {
    n_ = b.size();
    palavras_ = (n_ + 63) / 64;
    alfabeto_ = alfabeto;
    m_.assign(std::size_t(alfabeto) * palavras_, 0);
    for (std::size_t j = 0; j < n_; ++j) m_[std::size_t(b[j]) * palavras_ + j / 64] |= 1ULL << (j % 64);
}

// Same recurrence as limite_subsequencia. On an early exit the result is the count so far plus the
// letters left, still no smaller than the true length: with 40 letters, 2 matched after 8 and
// basta = 36, it returns 2 + 32 = 34.
std::uint32_t MascarasBuscado::subsequencia_comum(const std::vector<std::uint16_t>& a, std::uint32_t basta) const {
    if (n_ == 0) return 0;
    const std::size_t w = palavras_, la = a.size();
    const std::uint64_t ultima = n_ % 64 == 0 ? ~0ULL : ((1ULL << (n_ % 64)) - 1);
    // After i letters of a the count can still grow by at most la - i: once that cannot
    // reach `basta`, the pair is out.
    if (w <= 2) {
        // Up to 128 positions fit in two local words, without a buffer. With one word, u1 = 0
        // keeps v1 out of the count.
        std::uint64_t v0 = ~0ULL, v1 = ~0ULL;
        const std::uint64_t u0 = w == 1 ? ultima : ~0ULL, u1 = w == 2 ? ultima : 0;
        for (std::size_t i = 0; i < la; ++i) {
            const std::uint16_t c = a[i];
            // A number beyond the prepared alphabet has no row in m_ and cannot match, so the
            // state stays as it is.
            if (c < alfabeto_) {
                const std::uint64_t* pm = m_.data() + std::size_t(c) * w;
                const std::uint64_t p0 = pm[0];
                const std::uint64_t s0 = v0 + (v0 & p0);
                if (w == 2) {
                    const std::uint64_t p1 = pm[1];
                    // Has to be taken from the old v0, before the line that replaces it.
                    const std::uint64_t vai = s0 < v0;
                    v1 = (v1 + (v1 & p1) + vai) | (v1 & ~p1);
                }
                v0 = s0 | (v0 & ~p0);
            }
            // Checked once every 8 letters, so the bit counts do not weigh on each step.
            if (basta > 0 && (i & 7) == 7) {
                const std::uint32_t ate_aqui =
                    std::uint32_t(std::popcount(~v0 & u0) + std::popcount(~v1 & u1));
                if (ate_aqui + (la - i - 1) < basta) return ate_aqui + std::uint32_t(la - i - 1);
            }
        }
        return std::uint32_t(std::popcount(~v0 & u0) + std::popcount(~v1 & u1));
    }
    thread_local std::vector<std::uint64_t> vv;
    // Resets the reused buffer to all ones; the state of the previous pair would otherwise count
    // as matches.
    vv.assign(w, ~0ULL);
    std::uint64_t* v = vv.data();
    auto contar = [&] {
        std::uint32_t n = 0;
        for (std::size_t t = 0; t < w; ++t) n += std::uint32_t(std::popcount(~v[t] & (t == w - 1 ? ultima : ~0ULL)));
        return n;
    };
    for (std::size_t i = 0; i < la; ++i) {
        const std::uint16_t c = a[i];
        if (c < alfabeto_) {
            const std::uint64_t* pm = m_.data() + std::size_t(c) * w;
            unsigned char vai = 0;
            for (std::size_t t = 0; t < w; ++t) {
                const std::uint64_t u = v[t] & pm[t];
                const std::uint64_t soma = v[t] + u;
                const std::uint64_t s2 = soma + vai;
                vai = (soma < v[t]) || (s2 < soma);
                v[t] = s2 | (v[t] & ~pm[t]);
            }
        }
        if (basta > 0 && (i & 15) == 15) {
            const std::uint32_t ate_aqui = contar();
            if (ate_aqui + (la - i - 1) < basta) return ate_aqui + std::uint32_t(la - i - 1);
        }
    }
    return contar();
}

double semelhanca(std::u32string_view a, std::u32string_view b) { return TextoBuscado(b).razao(a); }

// The temporary strings live until the whole expression ends, so the views passed on stay valid
// during the comparison.
double semelhanca(const QString& a, const QString& b) { return semelhanca(simbolos(a), simbolos(b)); }

}  // namespace arquedoc
