#pragma once
// The hot pixel loops of the image enhancement, on 8-bit pictures in memory, with
// the same arithmetic as the library operations they stand for (same bytes out).
// Built with the loop vectoriser on.
#include <cstddef>

namespace arquedoc {

// Each pixel of 3 interleaved bands through the per-channel map `lut` (256 x 3,
// lut[v * 3 + c]) and then the 3 x 3 colour matrix, given as produto[(r*3+c)*256 + v]
// = m[r][c] * v: summed in double, stored as float, plus 0.5, truncated and clipped.
void mapa_e_matriz_de_cor(unsigned char* px, std::size_t pixels, const double* produto);

// The 3 x 3 integer kernel with the eight neighbours at weight `borda` and the centre
// at `centro`, over ESCALA_3X3, rounded half up and clipped to 0..255, edges copied.
// The library's bytes for a sharpening kernel (borda <= 0) only.
constexpr int ESCALA_3X3 = 13000;
void nucleo_3x3(const unsigned char* entrada, unsigned char* saida, int largura, int altura, int bandas, int borda,
                int centro);
// One output row of it from the three input rows around it (the edge rows repeated
// by the caller); `coluna` has room for largura x bandas ints.
void nucleo_3x3_linha(const unsigned char* acima, const unsigned char* meio, const unsigned char* abaixo, unsigned char* saida,
                      int largura, int bandas, int borda, int centro, int* coluna);

}  // namespace arquedoc
