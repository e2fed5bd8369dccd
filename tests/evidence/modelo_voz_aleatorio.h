#pragma once
// A voice model in the real multilingual shape (vocabulary 51,865, 80 mels, audio
// context 1500) but 64 wide, one layer each side, random weights: it loads and runs as
// a real model does and recognises nothing. Token 220 is " ", as the decoder expects.
#include <QString>
#include <cstdint>

namespace teste {

// Writes the f16 model (about 8 MB); false when it cannot be written.
bool gravar_modelo_voz_aleatorio(const QString& destino, std::uint32_t semente = 7);

}  // namespace teste
