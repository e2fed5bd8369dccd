#pragma once
// Recordings made into time-marked transcripts (PDF and Markdown) with the audio's
// SHA-256, recognised on this machine by the speech engine (motor_voz.h).
#include "comum/compactados.h"
#include "comum/progresso.h"

#include <QString>
#include <QStringList>
#include <atomic>
#include <vector>

namespace arquedoc {

inline const QStringList EXTENSOES_AUDIO = {".opus", ".ogg", ".m4a", ".mp3", ".wav", ".amr",
                                            ".aac",  ".mp4", ".wma", ".flac", ".3gp"};

struct ModeloTranscricao {
    QString rotulo;
    QString modelo;  // size name
    int mb = 0;      // download size
};
const std::vector<ModeloTranscricao>& MODELOS_TRANSCRICAO();

// The stop request of a batch; written by one thread, read by the worker. The run's
// own cancel token (comum/execucao.h) stops it the same way.
struct ControleTranscricao {
    std::atomic<bool> cancelado{false};
    void cancelar() { cancelado.store(true); }
};

struct TrechoTranscrito {
    double inicio = 0;  // seconds from the start of the audio
    double fim = 0;
    QString texto;      // trimmed, never empty
};

struct ResultadoTranscricao {
    QString arquivo;          // the audio's path
    QString nome;             // how the transcript names it: the path inside the chosen folder or archive
    std::vector<TrechoTranscrito> trechos;
    double duracao = 0;
    QString idioma;
    bool vazio = true;
    bool cancelado = false;
};

struct ResumoTranscricao {
    QString arquivo;  // file name
    double duracao = 0;
    int trechos = 0;
    bool vazio = true;
};

struct ResultadoLoteTranscricao {
    QStringList arquivos;  // paths written, in order
    QStringList falhas;
    int total = 0;
    int transcritos = 0;
    std::vector<ResumoTranscricao> resumo;
    int vazios = 0;
    double duracao_total = 0;
    QString pasta;
    bool cancelado = false;
};

// "mm:ss", or "hh:mm:ss" from one hour, every field rounded down (59.9 -> "00:59").
QString tempo_transcricao(double segundos);

// The engine can run here.
bool transcricao_disponivel();

// The audio files of a folder or .zip (archives inside read too), sorted, with the
// path each has inside the chosen origin (Colecao::visiveis).
Colecao listar_audios(const QString& pasta, bool incluir_subpastas = true, const Progresso& progresso = {});

// One recording. idioma: a code, or empty to detect. nome: how the outputs name the
// file (its file name when empty).
ResultadoTranscricao transcrever_audio(const QString& caminho, const QString& modelo = QStringLiteral("small"),
                                       const QString& idioma = QStringLiteral("pt"), int nucleos = 2,
                                       const Progresso& progresso = {}, ControleTranscricao* controle = nullptr,
                                       const QString& nome = {});

QString gerar_pdf_transcricao(const ResultadoTranscricao& resultado, const QString& destino,
                              const QString& titulo = {}, const QString& modelo = QStringLiteral("small"));
QString gerar_md_transcricao(const ResultadoTranscricao& resultado, const QString& destino, const QString& titulo);

// formatos: "PDF" and/or "Markdown". origem_visivel: the archive's name when `pasta` is
// a .zip already opened into a temporary folder, so transcripts name the files as the
// user knows them ("conversa.zip/audio 1.opus").
ResultadoLoteTranscricao transcrever_em_lote(const QString& pasta, const QString& pasta_saida,
                                            const QString& modelo = QStringLiteral("small"),
                                            const QString& idioma = QStringLiteral("pt"), int nucleos = 2,
                                            const QStringList& formatos = {QStringLiteral("PDF"), QStringLiteral("Markdown")},
                                            bool incluir_subpastas = true, const Progresso& progresso = {},
                                            ControleTranscricao* controle = nullptr, const QString& origem_visivel = {});

// The output names of a batch, without " - degravacao.pdf": each file's name without
// extension, or with it when two files share that, or with " (n)" when even that repeats.
QStringList nomes_de_saida(const QStringList& arquivos);

}  // namespace arquedoc
