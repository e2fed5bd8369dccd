/*
 * Recolours and sharpens 8-bit interleaved pictures with table look-ups and integer sums. The
 * colour pass works in place, pixel by pixel. The 3 x 3 pass goes row by row: it sums each column
 * of three input rows into a scratch buffer, then joins three column sums for an output byte. The
 * whole-picture version needs separate input and output, since the next row still reads the one
 * above it.
 */
#include "evidence/nucleos_imagem.h"

#include <algorithm>
#include <vector>

namespace arquedoc {

void mapa_e_matriz_de_cor(unsigned char* px, std::size_t pixels, const double* produto) {
    const double* p0 = produto;
    const double* p1 = produto + 3 * 256;
    const double* p2 = produto + 6 * 256;
    for (std::size_t i = 0; i < 3 * pixels; i += 3) {
        // The offsets pick the channel's block in the table: a second band of 10 reads entry 266
        // of the row's 768.
        const unsigned v0 = px[i], v1 = px[i + 1] + 256u, v2 = px[i + 2] + 512u;
        const double s[3] = {((0.0 + p0[v0]) + p0[v1]) + p0[v2], ((0.0 + p1[v0]) + p1[v1]) + p1[v2],
                             ((0.0 + p2[v0]) + p2[v1]) + p2[v2]};
        for (int r = 0; r < 3; ++r) {
            // A sum of 99.5 becomes 100.0 and truncates to 100; clipping before the cast keeps
            // int(f) within a byte.
            const float f = static_cast<float>(double(static_cast<float>(s[r])) + 0.5);
            px[i + std::size_t(r)] = static_cast<unsigned char>(f <= 0.0f ? 0 : f >= 255.0f ? 255 : int(f));
        }
    }
}

namespace {

// A negative sum clips to 0 however it is rounded; the rest divides unsigned, by a
// constant the compiler turns into a multiplication.
inline unsigned char ponto(int vizinhos, int centro_px, int borda, int centro) {
    // Adding half the scale rounds half up: 19500 + 6500 = 26000, over 13000, gives 2 for 1.5.
    const int s = borda * vizinhos + centro * centro_px + ESCALA_3X3 / 2;
    const unsigned u = unsigned(s < 0 ? 0 : s) / unsigned(ESCALA_3X3);
    return static_cast<unsigned char>(u > 255u ? 255u : u);
}

}  // namespace

void nucleo_3x3_linha(const unsigned char* acima, const unsigned char* meio, const unsigned char* abaixo, unsigned char* saida,
                      int largura, int bandas, int borda, int centro, int* coluna) {
    const std::size_t b = std::size_t(bandas);
    const std::size_t linha = std::size_t(largura) * b;
    const unsigned char* m = meio;
    int* c = coluna;
    for (std::size_t j = 0; j < linha; ++j) c[j] = int(acima[j]) + int(m[j]) + int(abaixo[j]);
    auto na_borda = [&](std::size_t j) {
        // In the outer columns the pixel's own column stands in for the missing one.
        const std::size_t esq = j >= b ? j - b : j, dir = j + b < linha ? j + b : j;
        saida[j] = ponto(c[esq] + c[j] + c[dir] - int(m[j]), m[j], borda, centro);
    };
    // At most two pixels across leave no interior, and on an empty row linha - b would wrap round.
    if (linha <= 2 * b) {
        for (std::size_t j = 0; j < linha; ++j) na_borda(j);
        return;
    }
    for (std::size_t j = 0; j < b; ++j) na_borda(j);
    for (std::size_t j = b; j < linha - b; ++j) saida[j] = ponto(c[j - b] + c[j] + c[j + b] - int(m[j]), m[j], borda, centro);
    for (std::size_t j = linha - b; j < linha; ++j) na_borda(j);
}

void nucleo_3x3(const unsigned char* entrada, unsigned char* saida, int largura, int altura, int bandas, int borda,
                int centro) {
    const std::size_t linha = std::size_t(largura) * std::size_t(bandas);
    std::vector<int> coluna(linha);
    for (int y = 0; y < altura; ++y)
        nucleo_3x3_linha(entrada + std::size_t(std::max(0, y - 1)) * linha, entrada + std::size_t(y) * linha,
                         entrada + std::size_t(std::min(altura - 1, y + 1)) * linha, saida + std::size_t(y) * linha, largura,
                         bandas, borda, centro, coluna.data());
}

}  // namespace arquedoc
