#pragma once
// A voice model in the real multilingual shape (vocabulary 51,865, 80 mels, audio
// context 1500) but 64 wide, one layer each side, random weights: it loads and runs as
// a real model does and recognises nothing. Token 220 is " ", as the decoder expects.
#include <QString>
#include <cstdint>

namespace teste {

// Width, attention heads and layers on each side. The default is the tests' small model;
// {384, 6, 4} is the published "tiny" size (about 75 MB), for timing the engine's real work.
struct FormaModeloVoz {
    int largura = 64;
    int cabecas = 2;
    int camadas = 1;
};

// Writes the f16 model (about 8 MB in the default shape); false when it cannot be written.
bool gravar_modelo_voz_aleatorio(const QString& destino, std::uint32_t semente = 7, const FormaModeloVoz& forma = {});

}  // namespace teste
