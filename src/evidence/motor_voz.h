#pragma once
// The speech-recognition engine (Whisper models on the processor) and its voice
// models: where they live, how a download is checked, the local 8-bit conversion.
#include "comum/progresso.h"

#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace arquedoc {

// ---- Voice models ------------------------------------------------------------------
// A published model: its size name, the f16 file's SHA-1 as the engine's sources
// list it, and its size in bytes for the progress of a download.
struct ModeloPublicado {
    QString nome;
    QString sha1;
};
const std::vector<ModeloPublicado>& MODELOS_PUBLICADOS();
std::optional<ModeloPublicado> modelo_publicado(const QString& nome);

// Documents/VORTELIN/Modelos de voz (created when missing).
QString pasta_de_modelos_voz();

// The 8-bit model of a size: "<pasta>/<nome>/ggml-<nome>-q8_0.bin", beside its record
// "ggml-<nome>.json" (the verified original's SHA-1, the 8-bit file's size and SHA-256).
QString caminho_modelo_voz(const QString& nome);

// True when the 8-bit model of that size sits in its own folder, whole (the size its
// record gives) and made from a verified original (the record's SHA-1 is the published
// one). A partial download or a file of another origin never counts.
bool modelo_ja_baixado(const QString& nome);

// Verifies `original` (a f16 model) against the SHA-1 given, converts it to 8 bits
// into the model's folder and writes the record; removes the original. Throws Erro
// when the checksum differs (nothing is installed then).
QString instalar_modelo_voz(const QString& original, const QString& nome, const QString& sha1,
                            const Progresso& progresso = {});

// Downloads `url` to destino + ".part", checks its SHA-1, then renames it to destino.
// A stop request ends the transfer. Throws Erro (the partial file removed).
void baixar_verificado(const QString& url, const QString& destino, const QString& sha1,
                       const Progresso& progresso = {});

// The model ready for use: checked on disk (its SHA-256 against the record), else
// downloaded from the public repository, verified and converted. Throws Erro.
QString preparar_modelo_voz(const QString& nome, const Progresso& progresso = {});

// The f16 -> q8_0 conversion of the engine's own quantizer, with the file read
// defensively. Throws Erro.
void quantizar_modelo_q8(const QString& origem, const QString& destino);

// ---- Engine ------------------------------------------------------------------------
struct SegmentoMotor {
    double inicio = 0;  // seconds
    double fim = 0;
    QString texto;
};

struct RespostaMotor {
    std::vector<SegmentoMotor> segmentos;
    QString idioma;
    bool interrompida = false;
};

// Whether the engine can run here: built into the program, with its processor code
// installed for an instruction set this processor has. *motivo says why not.
bool motor_voz_disponivel(QString* motivo = nullptr);

// The engine's processor code comes in variants, one module per instruction set, beside
// the engine's base library. The best one this processor runs is loaded once per process,
// before the first model; ARQUEDOC_MOTOR_CPU=<nome> picks a lower one of this list (to
// measure it, or to test the oldest machines' code here), never a file of its own.
struct VarianteMotorCpu {
    QString nome;        // ggml's name: x64, sse42, ivybridge, haswell, skylakex
    QString instrucoes;  // what it needs, for people: "AVX2, FMA, F16C, BMI2"
    QString arquivo;     // the module's path
    bool processador_roda = false;
};
// Best first.
std::vector<VarianteMotorCpu> variantes_motor_cpu();
// The variants tried, in order: of those installed that the processor runs, the best
// first, or from `pedida` downwards when it names one of them (anything else is ignored).
std::vector<VarianteMotorCpu> ordem_de_carga(std::vector<VarianteMotorCpu> variantes, const QString& pedida);
// The variant this process uses (loaded by the first MotorVoz), or would use; empty when none fits.
QString variante_motor_cpu();

class MotorVoz {
public:
    // Loads the model for the processor with at most `nucleos` threads (at least 1).
    MotorVoz(const QString& caminho_modelo, int nucleos);
    ~MotorVoz();
    MotorVoz(const MotorVoz&) = delete;
    MotorVoz& operator=(const MotorVoz&) = delete;

    // Greedy decoding of 16 kHz mono samples. idioma: a code, empty to detect.
    // ao_segmento runs for each segment as the engine finds it; parar is asked often
    // and ends the work early (the segments found so far are kept).
    RespostaMotor transcrever(const std::vector<float>& amostras, const QString& idioma,
                              const std::function<void(const SegmentoMotor&)>& ao_segmento,
                              const std::function<bool()>& parar);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

}  // namespace arquedoc
