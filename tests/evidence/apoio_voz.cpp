/*
 * Builds the inputs of the voice tests: installed models with random weights, and recordings made
 * by outside programs. One model is generated per process and copied for each installation; the
 * published variant installs that copy under a temporary name, then moves it and rewrites its
 * record. Recordings start as .wav files from espeak-ng or sox and go through ffmpeg when the
 * destination has another extension. Failures are reported by gtest assertions, which end only the
 * helper they are in, so the calling test goes on.
 */
#include "evidence/apoio_voz.h"
#include "evidence/modelo_voz_aleatorio.h"

#include "apoio/apoio.h"
#include "evidence/motor_voz.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QStandardPaths>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace teste {

void gerar_modelo_voz_aleatorio(const QString& destino, std::uint32_t semente) {
    ASSERT_TRUE(gravar_modelo_voz_aleatorio(destino, semente));
}

// An unreadable file gives an empty string, not an error. The file is fed to the hash as a stream
// rather than loaded whole.
QString sha1_de(const QString& caminho) {
    QFile f(caminho);
    if (!f.open(QIODevice::ReadOnly)) return {};
    QCryptographicHash h(QCryptographicHash::Sha1);
    h.addData(&f);
    return QString::fromLatin1(h.result().toHex());
}

void instalar_modelo_teste(const QString& nome) {
    // Static, so the folder and the model in it last until the process ends and later calls reuse
    // them.
    static QTemporaryDir guardado;
    static QString original;
    if (original.isEmpty()) {
        original = guardado.filePath(QStringLiteral("ggml-teste.bin"));
        gerar_modelo_voz_aleatorio(original);
    }
    // The installation removes what it installed from: a copy goes each time.
    const QString copia = guardado.filePath(QStringLiteral("copia-%1.bin").arg(nome));
    // QFile::copy refuses to overwrite, so a copy left by an earlier call with the same name has
    // to go first.
    QFile::remove(copia);
    ASSERT_TRUE(QFile::copy(original, copia));
    arquedoc::instalar_modelo_voz(copia, nome, sha1_de(original));
}

void instalar_modelo_como_publicado(const QString& nome) {
    instalar_modelo_teste(QStringLiteral("teste-") + nome);
    const QString de = QDir(arquedoc::pasta_de_modelos_voz()).filePath(QStringLiteral("teste-") + nome);
    const QString para = QDir(arquedoc::pasta_de_modelos_voz()).filePath(nome);
    // Clears an earlier installation: rename does not replace an existing file, and it needs the
    // folder to exist.
    QDir(para).removeRecursively();
    QDir().mkpath(para);
    // For "tiny", the installed name is "teste-tiny", hence the file ggml-teste-tiny-q8_0.bin.
    ASSERT_TRUE(QFile::rename(QDir(de).filePath(QStringLiteral("ggml-teste-%1-q8_0.bin").arg(nome)),
                              arquedoc::caminho_modelo_voz(nome)));
    QFile f(QDir(de).filePath(QStringLiteral("ggml-teste-%1.json").arg(nome)));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QJsonObject reg = QJsonDocument::fromJson(f.readAll()).object();
    reg.insert(QStringLiteral("modelo"), nome);
    // The record keeps its other fields and takes the published checksum, not that of the random
    // model. The name must be a published size, as the result is dereferenced unchecked.
    reg.insert(QStringLiteral("sha1_original"), arquedoc::modelo_publicado(nome)->sha1);
    QFile g(QDir(para).filePath(QStringLiteral("ggml-%1.json").arg(nome)));
    ASSERT_TRUE(g.open(QIODevice::WriteOnly));
    g.write(QJsonDocument(reg).toJson());
    QDir(de).removeRecursively();
}

namespace {

QString extensao(const QString& caminho) { return QFileInfo(caminho).suffix().toLower(); }

// ffmpeg from a .wav to the format the extension names.
void converter(const QString& wav, const QString& destino) {
    // -nostdin keeps ffmpeg from reading the test's input, and -y lets it overwrite the
    // destination.
    QStringList args = {"-nostdin", "-loglevel", "error", "-y", "-i", wav};
    const QString e = extensao(destino);
    // An extension not listed here gets no codec option, leaving the choice to ffmpeg.
    if (e == "opus" || e == "ogg") args << "-c:a" << "libopus" << "-b:a" << "24k";
    else if (e == "m4a" || e == "mp4" || e == "aac") args << "-c:a" << "aac" << "-b:a" << "64k";
    else if (e == "mp3") args << "-c:a" << "libmp3lame" << "-b:a" << "64k";
    else if (e == "flac") args << "-c:a" << "flac";
    args << destino;
    int codigo = -1;
    QByteArray erros;
    rodar(QStringLiteral("ffmpeg"), args, &codigo, &erros);
    ASSERT_EQ(codigo, 0) << erros.constData();
}

void por_sox(const QString& destino, const QStringList& efeito, double segundos) {
    // For "a.opus" the intermediate file is "a.opus.wav", removed after conversion.
    const QString wav = extensao(destino) == "wav" ? destino : destino + QStringLiteral(".wav");
    int codigo = -1;
    QByteArray erros;
    // -n means no input file: synth generates the sound, at 16 kHz, mono, 16 bits.
    rodar(QStringLiteral("sox"), QStringList{"-n", "-r", "16000", "-c", "1", "-b", "16", wav, "synth",
                                             QString::number(segundos)} + efeito,
          &codigo, &erros);
    ASSERT_EQ(codigo, 0) << erros.constData();
    if (wav != destino) {
        converter(wav, destino);
        QFile::remove(wav);
    }
}

}  // namespace

void gravar_fala(const QString& destino, const QStringList& frases, int pausa_ms) {
    QString ssml = QStringLiteral("<speak>");
    for (int i = 0; i < frases.size(); ++i) {
        // Breaks go only between phrases: three phrases at 1500 ms hold two breaks, 3 s in all.
        if (i > 0) ssml += QStringLiteral("<break time=\"%1ms\"/>").arg(pausa_ms);
        // Escaped because -m makes espeak-ng read the text as markup, where a bare "&" or "<"
        // would break it.
        ssml += frases.at(i).toHtmlEscaped();
    }
    ssml += QStringLiteral("</speak>");
    const QString wav = extensao(destino) == "wav" ? destino : destino + QStringLiteral(".wav");
    int codigo = -1;
    QByteArray erros;
    rodar(QStringLiteral("espeak-ng"), {"-v", "pt-br", "-m", "-w", wav, ssml}, &codigo, &erros);
    ASSERT_EQ(codigo, 0) << erros.constData();
    if (wav != destino) {
        converter(wav, destino);
        QFile::remove(wav);
    }
}

void gravar_silencio(const QString& destino, double segundos) {
    // The zero volume makes every sample zero.
    por_sox(destino, {"sine", "0", "vol", "0"}, segundos);
}
void gravar_ruido(const QString& destino, double segundos) {
    por_sox(destino, {"whitenoise", "vol", "0.3"}, segundos);
}

}  // namespace teste
