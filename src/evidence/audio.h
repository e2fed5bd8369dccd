#pragma once
// Recordings as the speech engine takes them: decoded through the FFmpeg libraries to
// 16 kHz mono float samples, their length read from the container, and the stretches
// of speech found by energy with a minimum silence between them.
#include <QString>
#include <cstdint>
#include <vector>

namespace arquedoc {

inline constexpr int TAXA_VOZ = 16000;  // samples per second the engine works at

// Seconds from the container header, without decoding (FFmpeg gives microseconds);
// 0.0 when the container gives none or on any error.
double duracao_do_audio(const QString& caminho);

// Longest recording decoded (memory: 4 bytes per sample at 16 kHz).
inline constexpr double LIMITE_AUDIO_SEGUNDOS = 4.0 * 3600.0;

// The whole recording at TAXA_VOZ, one channel (channels averaged). Throws Erro in
// Portuguese when the file is not audio, cannot be decoded or is longer than the limit.
std::vector<float> decodificar_audio(const QString& caminho);

// A stretch of speech, in samples.
struct TrechoVoz {
    std::int64_t inicio = 0;
    std::int64_t fim = 0;  // exclusive
};

// Speech stretches: 30 ms frames whose energy stands clearly above the recording's
// noise floor (and above near-silence), joined across pauses shorter than
// silencio_minimo_ms, each padded a little. Empty when nothing stands out.
std::vector<TrechoVoz> trechos_de_voz(const std::vector<float>& amostras, int silencio_minimo_ms = 700);

}  // namespace arquedoc
