#pragma once
// Fixtures of the transcription tests: a random-weight voice model in the real
// multilingual shape (it recognises nothing, but loads and runs as a real one does),
// recordings spoken by espeak-ng and converted by ffmpeg, silence and noise by sox.
#include <QString>
#include <cstdint>

namespace teste {

// Writes the f16 model (about 8 MB): vocabulary 51,865, 80 mels, audio context 1500,
// width 64, one layer each side; token 220 is " ".
void gerar_modelo_voz_aleatorio(const QString& destino, std::uint32_t semente = 7);

// SHA-1 of a file, lowercase hexadecimal.
QString sha1_de(const QString& caminho);

// Makes the model once per test process and installs it, as a download would be, as
// the voice model `nome` of the voice-model folder of the current HOME.
void instalar_modelo_teste(const QString& nome = QStringLiteral("teste"));

// The test model installed as the published size `nome` (tiny, base...), with the
// record a verified download leaves: what such a model looks like on disk.
void instalar_modelo_como_publicado(const QString& nome);

// Portuguese speech with pauses of pausa_ms between the phrases, as a .wav (espeak-ng),
// then converted to the extension of destino (ffmpeg) when it is not .wav.
void gravar_fala(const QString& destino, const QStringList& frases, int pausa_ms = 1500);
// Seconds of silence or of white noise (sox), in the format of destino's extension.
void gravar_silencio(const QString& destino, double segundos);
void gravar_ruido(const QString& destino, double segundos);

}  // namespace teste
