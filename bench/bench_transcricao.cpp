// Transcription speed with the random-weight test model (tests/evidence), side by side:
//  1. the batch's own work (decoding, voice filter, fingerprints, PDF and Markdown)
//     over 50 voice notes, against the engine's time on the same audio;
//  2. decoding a 45-minute recording to 16 kHz mono float, against
//     "ffmpeg -f f32le" to /dev/null;
//  3. the real-time factor of the engine per thread count, with the processor variant
//     this machine picks, or the one ARQUEDOC_MOTOR_CPU names (bench/transcricao_variantes.sh
//     runs it for each).
// FORMA=tiny times a random model of the published "tiny" size in place of the tests' small one.
// usage: [PARTES=123] [FORMA=tiny] [ARQUEDOC_MOTOR_CPU=x64] bench_transcricao [NOTAS=50] [MINUTOS=45]
#include "comum/arquivos.h"
#include "comum/sistema.h"
#include "evidence/audio.h"
#include "evidence/modelo_voz_aleatorio.h"
#include "evidence/motor_voz.h"
#include "evidence/transcricao.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <thread>

using namespace arquedoc;

namespace {

bool rodar(const QString& programa, const QStringList& args) {
    QProcess p;
    p.start(programa, args);
    p.waitForFinished(-1);
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        std::fprintf(stderr, "%s falhou: %s\n", qPrintable(programa), p.readAllStandardError().constData());
        return false;
    }
    return true;
}

double segundos(const QElapsedTimer& t) { return double(t.nsecsElapsed()) / 1e9; }

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const QByteArray partes = qEnvironmentVariableIsSet("PARTES") ? qgetenv("PARTES") : QByteArray("123");
    const int notas = argc > 1 ? std::atoi(argv[1]) : 50;
    const int minutos = argc > 2 ? std::atoi(argv[2]) : 45;
    QTemporaryDir casa;
    qputenv("HOME", casa.path().toUtf8());
    if (!transcricao_disponivel()) {
        std::fprintf(stderr, "motor de transcrição ausente\n");
        return 1;
    }
    const bool tiny = qgetenv("FORMA") == "tiny";
    const QString variante = variante_motor_cpu();
    for (const VarianteMotorCpu& v : variantes_motor_cpu())
        if (v.nome == variante)
            std::printf("motor: variante %s (%s), modelo %s\n", qPrintable(v.nome), qPrintable(v.instrucoes),
                        tiny ? "aleatório do tamanho tiny" : "aleatório pequeno dos testes");
    const QString original = casa.filePath("ggml-teste.bin");
    if (!teste::gravar_modelo_voz_aleatorio(original, 7, tiny ? teste::FormaModeloVoz{384, 6, 4} : teste::FormaModeloVoz{}))
        return 1;
    QProcess sha;
    sha.start("sha1sum", {original});
    sha.waitForFinished();
    const QString modelo = instalar_modelo_voz(original, "teste", QString::fromLatin1(sha.readAllStandardOutput().left(40)));

    // 1. 50 voice notes of 3 to 12 s, spoken with pauses, as WhatsApp sends them (.opus).
    const QString notas_dir = casa.filePath("notas");
    QDir().mkpath(notas_dir);
    const QStringList frases = {"Bom dia, doutor.", "O contrato foi assinado ontem.", "Pode mandar a minuta.",
                                "A audiência ficou para terça.", "Preciso do comprovante de pagamento."};
    for (int i = 0; i < notas; ++i) {
        QString ssml = "<speak>";
        for (int k = 0; k <= i % 5; ++k) ssml += frases.at((i + k) % 5) + QStringLiteral("<break time=\"%1ms\"/>").arg(400 + 300 * k);
        ssml += "</speak>";
        const QString wav = casa.filePath(QStringLiteral("n%1.wav").arg(i));
        if (!rodar("espeak-ng", {"-v", "pt-br", "-m", "-w", wav, ssml})) return 1;
        if (!rodar("ffmpeg", {"-nostdin", "-loglevel", "error", "-y", "-i", wav, "-c:a", "libopus", "-b:a", "24k",
                              QStringLiteral("%1/nota %2.opus").arg(notas_dir).arg(i, 2, 10, QChar('0'))}))
            return 1;
        QFile::remove(wav);
    }
    QElapsedTimer t;
    t.start();
    if (partes.contains('1')) {
    const ResultadoLoteTranscricao lote = transcrever_em_lote(notas_dir, casa.filePath("saida"), "teste", "pt", 1);
    const double total = segundos(t);
    // The engine alone on the same samples: load per file (as the batch does) and recognise.
    double motor = 0, decodificar = 0, audio = 0;
    for (const QString& a : QDir(notas_dir).entryList({"*.opus"})) {
        t.restart();
        const std::vector<float> s = decodificar_audio(notas_dir + "/" + a);
        const auto trechos = trechos_de_voz(s, 700);
        decodificar += segundos(t);
        audio += double(s.size()) / TAXA_VOZ;
        std::vector<float> voz;
        for (const TrechoVoz& v : trechos) {
            voz.insert(voz.end(), s.begin() + v.inicio, s.begin() + v.fim);
            voz.insert(voz.end(), TAXA_VOZ / 5, 0.0f);
        }
        t.restart();
        MotorVoz m(modelo, 1);
        m.transcrever(voz.empty() ? s : voz, "pt", {}, {});
        motor += segundos(t);
    }
    std::printf("1. %d notas (%.0f s de áudio, %d falha(s)): lote %.2f s, motor %.2f s, resto do lote %.2f s "
                "(%.1f%%; decodificação e filtro %.2f s)\n",
                notas, audio, int(lote.falhas.size()), total, motor, total - motor, 100.0 * (total - motor) / total,
                decodificar);
    }

    // 2. A 45-minute recording: speech repeated, as .opus.
    if (partes.contains('2')) {
    const QString wav = casa.filePath("longo.wav"), longo = casa.filePath("longo.opus");
    if (!rodar("sox", {"-n", "-r", "16000", "-c", "1", "-b", "16", wav, "synth", QString::number(minutos * 60), "pinknoise",
                       "vol", "0.2"}) ||
        !rodar("ffmpeg", {"-nostdin", "-loglevel", "error", "-y", "-i", wav, "-c:a", "libopus", "-b:a", "24k", longo}))
        return 1;
    QFile::remove(wav);
    t.restart();
    const double cabecalho = duracao_do_audio(longo);
    const double t_cabecalho = segundos(t);
    t.restart();
    const size_t amostras = decodificar_audio(longo).size();
    const double nosso = segundos(t);
    t.restart();
    if (!rodar("ffmpeg", {"-nostdin", "-loglevel", "error", "-threads", "1", "-i", longo, "-ar", "16000", "-ac", "1", "-f",
                          "f32le", "-y", "/dev/null"}))
        return 1;
    const double ffmpeg = segundos(t);
    std::printf("2. %d min (.opus, %zu amostras; duração do cabeçalho %.1f s em %.1f ms): decodificar_audio %.2f s, "
                "ffmpeg -f f32le %.2f s (razão %.2f)\n",
                minutos, amostras, cabecalho, t_cabecalho * 1000, nosso, ffmpeg, nosso / ffmpeg);
    }

    // 3. Real-time factor (engine seconds per audio second) on 60 s of speech.
    std::vector<float> minuto;
    {
        const std::vector<float> s = decodificar_audio(notas_dir + "/nota 04.opus");
        while (minuto.size() < size_t(60 * TAXA_VOZ)) minuto.insert(minuto.end(), s.begin(), s.end());
        minuto.resize(size_t(60 * TAXA_VOZ));
    }
    // The engine never takes more threads than the process may use (nucleos()).
    const int maximo = nucleos();
    for (int n : {1, 2, 4, 8}) {
        if (n > maximo) break;
        MotorVoz m(modelo, n);
        t.restart();
        m.transcrever(minuto, "pt", {}, {});
        const double e = segundos(t);
        std::printf("3. %s, %d thread(s): %.2f s para 60 s de áudio, fator de tempo real %.3f\n", qPrintable(variante), n,
                    e, e / 60.0);
    }
    return 0;
}
