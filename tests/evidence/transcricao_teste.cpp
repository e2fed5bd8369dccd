// The transcription: decoding and the voice filter on recordings made here, the voice
// models' checks, the engine with a random-weight model (structure, never words), the
// transcripts and the batch with its stop request.
#include "apoio/apoio.h"
#include "apoio/zip_teste.h"
#include "comum/execucao.h"
#include "evidence/apoio_voz.h"
#include "evidence/audio.h"
#include "evidence/motor_voz.h"
#include "evidence/transcricao.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QUrl>
#include <gtest/gtest.h>

using namespace arquedoc;

namespace {

// Three sentences on purpose: the voice filter test expects one stretch for each, and the batch
// test gives one to each of its three recordings.
const QStringList FRASES = {"Bom dia, doutor.", "O contrato foi assinado ontem.", "Pode mandar a minuta."};

// Each test with a home of its own: its Documents and voice-model folder.
class Transcricao : public ::testing::Test {
protected:
    // Runs before each test body, when the fixture's folders already exist as members, so the
    // temporary home is ready to be named in HOME. The voice-model path is worked out from HOME,
    // so this must come before any call that looks for a model or installs one.
    void SetUp() override {
        antigo_ = qgetenv("HOME");
        qputenv("HOME", casa_.caminho().toUtf8());
    }
    // Runs before the fixture's members are destroyed, so HOME stops naming the temporary folder
    // before that folder object goes. It restores the value from before SetUp even when a test
    // changed HOME again in its body.
    void TearDown() override { qputenv("HOME", antigo_); }
    bool sem_motor() const { return !transcricao_disponivel(); }
    // A file that cannot be opened reads as an empty string, so a missing transcript shows up as a
    // failed text check and not as a crash.
    QString ler(const QString& caminho) const {
        QFile f(caminho);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    // The home holds the installed models; the second folder holds the recordings and outputs, so
    // a batch run over the second one does not come across model files.
    teste::Pasta casa_;
    teste::Pasta pasta_;
    QByteArray antigo_;
};

// GTEST_SKIP returns from the function it stands in, so this has to be used directly in a test
// body and not inside a helper. Checks placed before it still run in a build without the engine.
// The closing semicolon comes from the place of use.
#define EXIGE_MOTOR() \
    if (sem_motor()) GTEST_SKIP() << "programa compilado sem o motor de transcrição"

// Fractions are cut, not rounded: 59.9 gives 00:59 and 3599.99 gives 59:59, not 01:00:00. Hours
// appear from 3600 on, so 3725 = 1 x 3600 + 2 x 60 + 5 gives 01:02:05. A negative time is held at
// 00:00.
TEST(TempoTranscricao, ArredondaParaBaixoEMostraHorasSoQuandoHa) {
    const std::pair<double, const char*> casos[] = {
        {59.9, "00:59"}, {75, "01:15"}, {3725, "01:02:05"}, {0, "00:00"}, {-3, "00:00"}, {3599.99, "59:59"}, {3600, "01:00:00"}};
    for (const auto& [s, esperado] : casos) EXPECT_EQ(tempo_transcricao(s), QString::fromUtf8(esperado)) << s;
}

TEST_F(Transcricao, CadaFormatoDecodificaA16kHzComADuracaoDoCabecalho) {
    const QString wav = pasta_.caminho("fala.wav");
    teste::gravar_fala(wav, FRASES, 1000);
    // The decoded WAV is the yardstick: the number of samples divided by the rate gives seconds.
    // The other formats are recorded from the same sentences and pauses, so their lengths have to
    // agree with it.
    const double referencia = double(decodificar_audio(wav).size()) / TAXA_VOZ;
    // Stops here if the recording came out too short, since the tolerances below mean little
    // against a reference close to zero.
    ASSERT_GT(referencia, 3.0);
    // Compares the length told by the file with the one counted from samples; 0.05 s is 800
    // samples at 16 kHz.
    EXPECT_NEAR(duracao_do_audio(wav), referencia, 0.05);
    for (const char* ext : {"opus", "m4a", "mp3", "flac", "ogg"}) {
        const QString a = pasta_.caminho(QStringLiteral("fala.%1").arg(ext));
        teste::gravar_fala(a, FRASES, 1000);
        const std::vector<float> amostras = decodificar_audio(a);
        // Encoders add a few ms of padding; MP3 headers only estimate.
        EXPECT_NEAR(double(amostras.size()) / TAXA_VOZ, referencia, 0.15) << ext;
        EXPECT_NEAR(duracao_do_audio(a), referencia, 0.3) << ext;
        // Length alone would also pass for a decoder that returns silence, so the peak is checked
        // too. The lower bound proves there is sound. The upper one proves the samples are floats
        // around -1 to 1 and not integers in the thousands, with room for lossy codecs that
        // overshoot 1.
        float pico = 0;
        for (float x : amostras) pico = std::max(pico, std::abs(x));
        EXPECT_GT(pico, 0.05f) << ext;
        EXPECT_LE(pico, 1.5f) << ext;
    }
}

TEST_F(Transcricao, ArquivoQueNaoEAudioFalhaComMensagemEDuracaoZero) {
    // An AMR magic with garbage after it, a text file named .mp3, an empty .opus.
    const QString amr = pasta_.escrever("recado.amr", QByteArray("#!AMR\n") + QByteArray(300, '\x74'));
    // The extension says MP3 but the bytes are plain text, so the answer has to come from the
    // content and not from the name.
    const QString texto = pasta_.escrever("nota.mp3", "isto não é áudio, é texto\n");
    const QString vazio = pasta_.escrever("vazio.opus", "");
    // The AMR header estimates a length from the file size; the others give none.
    EXPECT_EQ(duracao_do_audio(texto), 0.0);
    EXPECT_EQ(duracao_do_audio(vazio), 0.0);
    // Each of the three must end in Erro. Returning samples, even none, reaches ADD_FAILURE, and
    // an exception of another type leaves the try and fails the test.
    for (const QString& a : {amr, texto, vazio}) {
        try {
            decodificar_audio(a);
            ADD_FAILURE() << "decodificou " << a.toStdString();
        } catch (const Erro& e) {
            EXPECT_TRUE(QString(e.what()).contains(QStringLiteral("áudio")) ||
                        QString::fromUtf8(e.what()).contains(QStringLiteral("áudio")))
                << e.what();
        }
    }
    // A path that does not exist gives a length of zero like an unreadable file; an exception here
    // would fail the test.
    EXPECT_EQ(duracao_do_audio(pasta_.caminho("nao-existe.opus")), 0.0);
}

// The second argument is the shortest pause, in milliseconds, that parts two stretches. At 700,
// pauses of 2000 ms leave three stretches and pauses of 300 ms leave one.
TEST_F(Transcricao, FiltroDeVozSeparaPausasLongasEJuntaAsCurtas) {
    const QString longas = pasta_.caminho("longas.wav"), curtas = pasta_.caminho("curtas.wav");
    teste::gravar_fala(longas, FRASES, 2000);
    teste::gravar_fala(curtas, FRASES, 300);
    const auto a = decodificar_audio(longas);
    const auto t = trechos_de_voz(a, 700);
    // Must stop on failure: the loop compares neighbours, and with one stretch or none it would
    // check no gap at all.
    ASSERT_EQ(t.size(), 3u);
    for (size_t i = 0; i < t.size(); ++i) {
        EXPECT_LT(t[i].inicio, t[i].fim);
        // The 2 s pauses stay gaps, less the 200 ms kept on each side of a stretch.
        if (i > 0) {
            // Positions are in samples. At 16 kHz the bound is 11200 - 6400 = 4800 samples, or 0.3
            // s: the 700 ms needed to split, less 200 ms of margin from each of the two stretches
            // around the gap.
            EXPECT_GT(t[i].inicio - t[i - 1].fim, TAXA_VOZ * 7 / 10 - 2 * TAXA_VOZ / 5);
        }
    }
    EXPECT_EQ(trechos_de_voz(decodificar_audio(curtas), 700).size(), 1u);
    // With a minimum longer than the pauses, the long ones join too.
    EXPECT_EQ(trechos_de_voz(a, 2500).size(), 1u);

    // Silence and noise both have to give no stretch at all, and so must an empty vector. The
    // noise result is what sends a noisy recording to the second pass without the filter, tested
    // further down.
    const QString silencio = pasta_.caminho("silencio.wav"), ruido = pasta_.caminho("ruido.wav");
    teste::gravar_silencio(silencio, 3);
    teste::gravar_ruido(ruido, 3);
    EXPECT_TRUE(trechos_de_voz(decodificar_audio(silencio)).empty());
    EXPECT_TRUE(trechos_de_voz(decodificar_audio(ruido)).empty());
    EXPECT_TRUE(trechos_de_voz({}).empty());
}

TEST_F(Transcricao, ModeloSoContaBaixadoInteiroVerificadoEEmSuaPasta) {
    // Asking creates nothing (the program asks at start).
    EXPECT_FALSE(modelo_ja_baixado("small"));
    EXPECT_FALSE(QDir(casa_.caminho("Documents")).exists());
    // A home whose path holds every size name, partial and stray .bin files: none counts.
    const QString casa = casa_.caminho("usuario tiny base small medium");
    QDir().mkpath(casa);
    // Replaces the fixture's home for the rest of this test. The model folder has to follow the
    // HOME of the moment, which the check on the start of the path proves. TearDown still puts
    // back the first value.
    qputenv("HOME", casa.toUtf8());
    const QString pasta = pasta_de_modelos_voz();
    EXPECT_TRUE(pasta.startsWith(casa));
    QDir().mkpath(pasta + "/outro");
    // The QFile is a temporary: it creates an empty file and closes it at the end of the
    // statement, which is enough to leave a stray .bin behind.
    QFile(pasta + "/outro/modelo.bin").open(QIODevice::WriteOnly);
    EXPECT_TRUE(pasta.endsWith(QStringLiteral("Documents/VORTELIN/Modelos de voz")));
    // The decoys differ in one thing each: an unfinished download in the right folder, a folder
    // whose name merely begins with a size, and a .bin lying in the root instead of in a folder of
    // its own.
    QDir().mkpath(pasta + "/base");
    QDir().mkpath(pasta + "/base antigo");
    QFile(pasta + "/base/ggml-base-q8_0.bin.part").open(QIODevice::WriteOnly);
    QFile(pasta + "/base antigo/qualquer.bin").open(QIODevice::WriteOnly);
    QFile(pasta + "/ggml-small.bin").open(QIODevice::WriteOnly);
    // The names with dots are there because a path can be made from them: "base/../base" leads
    // back to the base folder created above. None may count as installed, and neither may the
    // empty name.
    for (const char* n : {"base", "small", "tiny", "medium", "", "../base", "base/../base"}) EXPECT_FALSE(modelo_ja_baixado(n)) << n;

    // Installed from a verified original: counts; cut short or with a record that is
    // not the published checksum, it does not.
    EXIGE_MOTOR();  // the installation converts with the engine's quantizer
    // Installs with a record that passes for the published one, so this is the single case here
    // where the answer is yes. The next steps spoil one condition at a time.
    teste::instalar_modelo_como_publicado("tiny");
    EXPECT_TRUE(modelo_ja_baixado("tiny"));
    {
        // Only the last 10 bytes go, and the record stays as it was, so the check cannot rest on
        // the file and its record merely existing. The inner block closes the file before the
        // question is asked again.
        QFile f(caminho_modelo_voz("tiny"));
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        f.resize(f.size() - 10);
    }
    EXPECT_FALSE(modelo_ja_baixado("tiny"));
    teste::instalar_modelo_teste("base");  // the checksum of the test model, not base's
    EXPECT_FALSE(modelo_ja_baixado("base"));
}

TEST_F(Transcricao, DownloadVaiParaPartEConfereOSha1AntesDeValer) {
    // The source is a local file read through a file URL, so the download path is exercised
    // without a network.
    const QString origem = pasta_.escrever("modelo-origem.bin", QByteArray(100000, 'x'));
    const QString sha1 = teste::sha1_de(origem);
    const QString destino = pasta_.caminho("baixado/ggml-x.bin");
    QDir().mkpath(pasta_.caminho("baixado"));
    const QString url = QUrl::fromLocalFile(origem).toString();

    // Forty digits is the length of a SHA-1 in hexadecimal, so the shape is right and only the
    // value differs from the file's.
    EXPECT_THROW(baixar_verificado(url, destino, QString(40, QChar('0'))), Erro);
    // After a refused checksum neither the final name nor the .part may remain: a leftover under
    // the final name could be taken for a good model.
    EXPECT_FALSE(QFile::exists(destino));
    EXPECT_FALSE(QFile::exists(destino + ".part"));

    // Uses the same destination as the refused attempt, which shows that a failure does not stand
    // in the way of a later download.
    baixar_verificado(url, destino, sha1);
    EXPECT_EQ(teste::sha1_de(destino), sha1);
    EXPECT_FALSE(QFile::exists(destino + ".part"));

    try {
        // The destination gets a suffix of its own so that the file downloaded just above cannot
        // answer for this one.
        baixar_verificado(QUrl::fromLocalFile(pasta_.caminho("sumiu.bin")).toString(), destino + "2", sha1);
        ADD_FAILURE();
    } catch (const Erro& e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith(QStringLiteral("Não foi possível baixar o modelo de voz")))
            << e.what();
    }
    // Another protocol is never followed.
    EXPECT_THROW(baixar_verificado(QStringLiteral("ftp://127.0.0.1/x.bin"), destino + "3", sha1), Erro);
}

TEST_F(Transcricao, InstalacaoRecusaOriginalQueNaoConfereEConverteParaOitoBits) {
    EXIGE_MOTOR();
    teste::Pasta p;
    const QString original = p.caminho("ggml-teste.bin");
    teste::gerar_modelo_voz_aleatorio(original);
    // The checksum is compared before anything is installed: a refused original leaves no model
    // file, and the size is still reported as not downloaded.
    EXPECT_THROW(instalar_modelo_voz(original, "teste", QString(40, QChar('a'))), Erro);
    EXPECT_FALSE(QFile::exists(caminho_modelo_voz("teste")));
    EXPECT_FALSE(modelo_ja_baixado("teste"));

    // Size and checksum are taken now because a successful installation removes the original, as
    // checked below.
    const qint64 tamanho_original = QFileInfo(original).size();
    const QString sha1 = teste::sha1_de(original);
    const QString instalado = instalar_modelo_voz(original, "teste", sha1);
    EXPECT_EQ(instalado, caminho_modelo_voz("teste"));
    EXPECT_TRUE(modelo_ja_baixado("teste"));
    EXPECT_FALSE(QFile::exists(original));
    // A plain copy would have the same size; staying under 70 % of it shows that the weights were
    // really converted.
    EXPECT_LT(QFileInfo(instalado).size(), tamanho_original * 7 / 10);
    QFile f(instalado);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The field read below sits at offset 44 and takes 4 bytes, so 48 bytes are just enough. The
    // copy through memcpy avoids reading an integer from an address that may not be aligned.
    const QByteArray cabeca = f.read(48);
    qint32 ftype = 0;
    std::memcpy(&ftype, cabeca.constData() + 44, 4);
    // ggml adds the version of its quantization in thousands, so 2007 and 7 name the same type;
    // the remainder leaves the type alone.
    EXPECT_EQ(ftype % 1000, 7);  // mostly q8_0
    // The record beside the model keeps the checksum of the original and not of the converted
    // file, whose bytes are different. It is what ties the installed file to the published one.
    const QString registro = ler(QDir(pasta_de(instalado)).filePath("ggml-teste.json"));
    EXPECT_TRUE(registro.contains(sha1)) << registro.toStdString();
    // The header may be right in a file that the engine refuses, so the engine opens it too; an
    // exception here fails the test.
    MotorVoz motor(instalado, 1);  // loads
}

TEST_F(Transcricao, UmAudioDaTrechosEmOrdemDentroDaDuracaoEOIdioma) {
    EXIGE_MOTOR();
    teste::instalar_modelo_teste();
    const QString a = pasta_.caminho("fala.opus");
    teste::gravar_fala(a, FRASES, 1500);
    QStringList mensagens;
    // The weights are random, so the words mean nothing and none is compared. What is checked is
    // the shape of the result: order, limits, language and messages.
    const ResultadoTranscricao r = transcrever_audio(a, "teste", "pt", 1, [&](const QString& m) { mensagens << m; });
    ASSERT_FALSE(r.vazio);
    ASSERT_FALSE(r.trechos.empty());
    EXPECT_EQ(r.idioma, "pt");
    EXPECT_FALSE(r.cancelado);
    EXPECT_NEAR(r.duracao, duracao_do_audio(a), 0.2);
    // Holds the start of the stretch before. Starts may repeat but not go back. Only starts are
    // compared, so a stretch that ends after the next one begins is accepted.
    double antes = 0;
    for (const TrechoTranscrito& t : r.trechos) {
        EXPECT_FALSE(t.texto.isEmpty());
        EXPECT_EQ(t.texto, t.texto.trimmed());
        EXPECT_GE(t.inicio, antes);
        EXPECT_LE(t.inicio, t.fim);
        EXPECT_LE(t.fim, r.duracao + 1e-9);  // the test model ends segments past the audio
        antes = t.inicio;
    }
    ASSERT_GE(mensagens.size(), 2);
    EXPECT_EQ(mensagens.at(0), QStringLiteral("Carregando o modelo de voz..."));
    // The expected text is built with the same two functions, so the length announced has to be
    // the one read from the file, in the same format.
    EXPECT_TRUE(mensagens.contains(QStringLiteral("Transcrevendo (%1 de áudio)...").arg(tempo_transcricao(duracao_do_audio(a)))));

    // Automatic detection says which language it took.
    const ResultadoTranscricao d = transcrever_audio(a, "teste", "", 1);
    // An empty language in the call asks for detection, and the result must then carry the code
    // found. Codes have two letters, or three for a few languages.
    EXPECT_FALSE(d.idioma.isEmpty());
    EXPECT_LE(d.idioma.size(), 3);
}

// The test model ends its segments past the audio; progress still stops at 100 %.
TEST_F(Transcricao, AndamentoNuncaPassaDeCemPorCento) {
    EXIGE_MOTOR();
    teste::instalar_modelo_teste();
    const QString a = pasta_.caminho("longo.flac");
    // Noise of 150 s, which reads 02:30 as the total in the messages, leaves time for progress to
    // be reported along the way.
    teste::gravar_ruido(a, 150);
    QStringList mensagens;
    const ResultadoTranscricao r = transcrever_audio(a, "teste", "pt", 1, [&](const QString& m) { mensagens << m; });
    // The groups are time done, total time and percentage. The opening message, "Transcrevendo (",
    // does not match because the dots must follow the word at once. The two spaces before the
    // parenthesis are part of the format.
    static const QRegularExpression pct(QStringLiteral("^Transcrevendo\\.\\.\\. (\\d\\d:\\d\\d) de (\\d\\d:\\d\\d)  \\((\\d+)%\\)$"));
    int com_percentual = 0;
    for (const QString& m : mensagens) {
        const auto c = pct.match(m);
        if (!c.hasMatch()) continue;
        ++com_percentual;
        EXPECT_LE(c.captured(3).toInt(), 100) << m.toStdString();
        // Compared as text, which works because both sides have two digits for minutes and two for
        // seconds: "00:59" sorts before "02:30" just as the times do.
        EXPECT_LE(c.captured(1), c.captured(2)) << m.toStdString();
    }
    // Without this, a run that sent no percentage would pass with the loop checking nothing.
    EXPECT_GE(com_percentual, 1) << mensagens.join("\n").toStdString();
    for (const TrechoTranscrito& t : r.trechos) EXPECT_LE(t.fim, r.duracao + 1e-9);
}

TEST_F(Transcricao, RuidoSemFalaRepeteSemOFiltroEDizQueNaoHouveFala) {
    EXIGE_MOTOR();
    teste::instalar_modelo_teste();
    const QString a = pasta_.caminho("ruido.wav");
    teste::gravar_ruido(a, 4);
    QStringList mensagens;
    ResultadoTranscricao r = transcrever_audio(a, "teste", "pt", 1, [&](const QString& m) { mensagens << m; });
    // The filter finds no stretch in noise, so the engine runs again over the whole recording;
    // this message is the sign that the second pass took place.
    EXPECT_TRUE(mensagens.contains(QStringLiteral("Áudio abafado — repetindo sem o filtro de voz...")));
    // The random model may "hear" something in the second pass; the notice is about none.
    r.trechos.clear();
    // Set together with the cleared list, so the result handed to the PDF agrees with itself: no
    // stretches and marked as empty.
    r.vazio = true;
    const QString pdf = gerar_pdf_transcricao(r, pasta_.caminho("ruido.pdf"), {}, "teste");
    const QString texto = teste::texto_pdf(pdf);
    EXPECT_TRUE(texto.contains(QStringLiteral("NENHUMA FALA RECONHECIDA NESTE ÁUDIO."))) << texto.toStdString();
    EXPECT_TRUE(texto.contains(QStringLiteral("DEGRAVAÇÃO DE ÁUDIO")));
    EXPECT_TRUE(texto.contains(QStringLiteral("0 trecho(s)")));
}

// A name that is unique without its extension loses it. Names that would clash keep it, and if
// they still clash the later one gets a number. The answers keep the order of the input, one for
// each path.
TEST(NomesDeSaida, MesmoNomeSemExtensaoNaoSeSobrepoe) {
    EXPECT_EQ(nomes_de_saida({"/p/a.opus", "/p/a.m4a", "/p/b.mp3"}), (QStringList{"a.opus", "a.m4a", "b"}));
    EXPECT_EQ(nomes_de_saida({"/p/x/a.opus", "/p/y/a.opus", "/p/c.wav"}), (QStringList{"a.opus", "a.opus (2)", "c"}));
    // The comparison ignores case: A.opus and a.opus would be the same file on a file system that
    // does not tell them apart, so the second is numbered.
    EXPECT_EQ(nomes_de_saida({"/p/A.opus", "/p/a.opus"}), (QStringList{"A.opus", "a.opus (2)"}));
    EXPECT_EQ(nomes_de_saida({"/p/um.opus"}), (QStringList{"um"}));
}

// Asks the system's tool and not the program's own code, so the two results are independent. The
// tool prints the digest followed by the file name, and the first 64 characters are the digest.
QString sha256sum(const QString& caminho) {
    return QString::fromLatin1(teste::rodar("sha256sum", {caminho}).left(64));
}

TEST_F(Transcricao, LoteComZipDentroDaTresDegravacoesDeCadaFormato) {
    EXIGE_MOTOR();
    teste::instalar_modelo_teste();
    const QString origem = pasta_.caminho("audios");
    QDir().mkpath(origem);
    teste::gravar_fala(origem + "/nota 1.opus", {FRASES.at(0)});
    teste::gravar_fala(origem + "/nota 2.m4a", {FRASES.at(1)});
    // Recorded outside the batch's folder, so the batch can reach this audio only through the
    // archive made below.
    const QString dentro = pasta_.caminho("c.mp3");
    teste::gravar_fala(dentro, {FRASES.at(2)});
    QFile f(dentro);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    teste::montar_zip(origem + "/conversa.zip", {teste::arquivo("audios/c.mp3", f.readAll())});
    // The output folder lies inside the folder being read, as a user may well choose it.
    const QString saida = origem + "/Degravacoes";

    const ResultadoLoteTranscricao r = transcrever_em_lote(origem, saida, "teste", "pt", 1);
    EXPECT_EQ(r.total, 3);
    EXPECT_EQ(r.transcritos, 3);
    EXPECT_TRUE(r.falhas.isEmpty()) << r.falhas.join("\n").toStdString();
    EXPECT_FALSE(r.cancelado);
    // Three recordings in two formats give six files.
    EXPECT_EQ(r.arquivos.size(), 6);
    EXPECT_GT(r.duracao_total, 2.0);
    // QDir sorts by name unless told otherwise, so the list can be compared in a fixed order.
    const QStringList pdfs = QDir(saida).entryList({"*.pdf"}), mds = QDir(saida).entryList({"*.md"});
    EXPECT_EQ(pdfs, (QStringList{"c - degravacao.pdf", "nota 1 - degravacao.pdf", "nota 2 - degravacao.pdf"}));
    EXPECT_EQ(mds.size(), 3);

    const QString md1 = ler(saida + "/nota 1 - degravacao.md");
    // The two spaces at the end of a line are Markdown's forced line break; without them the
    // fields would run together in one paragraph.
    EXPECT_TRUE(md1.startsWith(QStringLiteral("# Degravação — nota 1\n\nArquivo: nota 1.opus  \nDuração: ")))
        << md1.toStdString();
    EXPECT_TRUE(md1.contains(QStringLiteral("SHA-256: ") + sha256sum(origem + "/nota 1.opus") + "\n\n"));
    // At least one paragraph must open with its time in bold brackets, followed by a space and
    // some text.
    EXPECT_TRUE(md1.contains(QRegularExpression(QStringLiteral("\\n\\*\\*\\[\\d\\d:\\d\\d\\]\\*\\* \\S"))));
    // From the archive: its path inside it, and the fingerprint of the audio itself.
    const QString mdc = ler(saida + "/c - degravacao.md");
    EXPECT_TRUE(mdc.contains(QStringLiteral("Arquivo: conversa.zip/audios/c.mp3  \n"))) << mdc.toStdString();
    EXPECT_TRUE(mdc.contains(QStringLiteral("SHA-256: ") + sha256sum(dentro)));
    const QString pdf2 = teste::texto_pdf(saida + "/nota 2 - degravacao.pdf");
    // The PDF puts the title in capitals, while the file name below it keeps its own case.
    EXPECT_TRUE(pdf2.contains(QStringLiteral("DEGRAVAÇÃO — NOTA 2"))) << pdf2.toStdString();
    EXPECT_TRUE(pdf2.contains(QStringLiteral("Arquivo: nota 2.m4a")));
    EXPECT_TRUE(pdf2.contains(QStringLiteral("SHA-256 do áudio: ") + sha256sum(origem + "/nota 2.m4a")));
    EXPECT_TRUE(pdf2.contains(QStringLiteral("idioma pt")));
    EXPECT_TRUE(pdf2.contains(QStringLiteral("modelo teste")));
    EXPECT_FALSE(pdf2.contains(QStringLiteral("INTERROMPIDA")));

    // A second run replaces the outputs; only Markdown writes only .md.
    const ResultadoLoteTranscricao s = transcrever_em_lote(origem, pasta_.caminho("so-md"), "teste", "pt", 1, {"Markdown"});
    EXPECT_EQ(QDir(pasta_.caminho("so-md")).entryList(QDir::Files).size(), 3);
    EXPECT_TRUE(QDir(pasta_.caminho("so-md")).entryList({"*.pdf"}).isEmpty());
    // PDFs again over a folder that already has both formats. The count stays at 6 because the
    // three PDFs are replaced, not numbered, and the Markdown files of the first run are left in
    // place.
    EXPECT_EQ(transcrever_em_lote(origem, saida, "teste", "pt", 1, {"PDF"}).transcritos, 3);
    EXPECT_EQ(QDir(saida).entryList(QDir::Files).size(), 6);
}

// Both recordings would be called "a" without the extension and the second transcript would
// replace the first, so each output keeps the extension in its name.
TEST_F(Transcricao, MesmoNomeComExtensoesDiferentesGuardaAsDuasDegravacoes) {
    EXIGE_MOTOR();
    teste::instalar_modelo_teste();
    const QString origem = pasta_.caminho("a");
    QDir().mkpath(origem);
    teste::gravar_fala(origem + "/a.opus", {FRASES.at(0)});
    teste::gravar_fala(origem + "/a.m4a", {FRASES.at(1), FRASES.at(2)});
    const ResultadoLoteTranscricao r = transcrever_em_lote(origem, origem + "/saida", "teste", "pt", 1, {"Markdown"});
    ASSERT_EQ(r.transcritos, 2);
    const QString opus = ler(origem + "/saida/a.opus - degravacao.md"), m4a = ler(origem + "/saida/a.m4a - degravacao.md");
    EXPECT_TRUE(opus.contains(QStringLiteral("Arquivo: a.opus  \n")));
    EXPECT_TRUE(m4a.contains(QStringLiteral("Arquivo: a.m4a  \n")));
    // The fingerprints show that each transcript belongs to its own recording and that the two
    // were not swapped.
    EXPECT_TRUE(opus.contains(sha256sum(origem + "/a.opus")));
    EXPECT_TRUE(m4a.contains(sha256sum(origem + "/a.m4a")));
}

TEST_F(Transcricao, LoteSegueDepoisDeArquivoIlegivelEPastaVaziaExplica) {
    EXIGE_MOTOR();
    teste::instalar_modelo_teste();
    const QString origem = pasta_.caminho("mistura");
    QDir().mkpath(origem);
    // Named to sort first, so the silent recording after it is reached only if the batch goes on
    // after a failure.
    pasta_.escrever("mistura/1 recado.amr", QByteArray("#!AMR\n") + QByteArray(200, '\x74'));
    teste::gravar_silencio(origem + "/2 silencio.wav", 2);
    const ResultadoLoteTranscricao r = transcrever_em_lote(origem, origem + "/saida", "teste", "pt", 1, {"Markdown"});
    EXPECT_EQ(r.total, 2);
    // Must stop on failure, since the lines below read the first entry of the list.
    ASSERT_EQ(r.falhas.size(), 1);
    EXPECT_TRUE(r.falhas.at(0).startsWith(QStringLiteral("1 recado.amr: "))) << r.falhas.at(0).toStdString();
    // The reason given after the file name is held to 140 characters, so a long decoder message
    // cannot flood the list.
    EXPECT_LE(r.falhas.at(0).size(), QStringLiteral("1 recado.amr: ").size() + 140);
    // Silence is a result and not a failure: the recording counts as transcribed and gets its
    // file.
    EXPECT_EQ(r.transcritos, 1);
    EXPECT_TRUE(QFile::exists(origem + "/saida/2 silencio - degravacao.md"));

    pasta_.escrever("vazia/leia.txt", "sem áudio");
    try {
        transcrever_em_lote(pasta_.caminho("vazia"), pasta_.caminho("vazia/saida"), "teste");
        ADD_FAILURE();
    } catch (const Erro& e) {
        EXPECT_EQ(QString::fromUtf8(e.what()),
                  QStringLiteral("Nenhum arquivo de áudio encontrado nesta pasta.\n\nFormatos aceitos: opus, ogg, m4a, "
                                 "mp3, wav, amr, aac, mp4, wma, flac, 3gp"));
    }
    // The folder is searched before the output folder is created, so a refused run leaves nothing
    // behind.
    EXPECT_FALSE(QDir(pasta_.caminho("vazia/saida")).exists());
}

TEST_F(Transcricao, PararNoSegundoDeTresDeixaOAvisoNeleENadaDoTerceiro) {
    EXIGE_MOTOR();
    teste::instalar_modelo_teste();
    const QString origem = pasta_.caminho("tres");
    QDir().mkpath(origem);
    // The names are numbers so that the batch takes them in a known order and the second can be
    // told by its message.
    for (int i = 1; i <= 3; ++i) teste::gravar_fala(origem + QStringLiteral("/%1.opus").arg(i), FRASES, 800);

    // Once by the batch's control, once by the run's cancel token (the screen's "Parar"
    // and Ctrl-C on the command line).
    for (const bool pelo_token : {false, true}) {
        // Each way of stopping writes to a folder of its own; sharing one would let files of the
        // first pass stand in for the second in the counts below.
        const QString saida = pasta_.caminho(pelo_token ? "saida-token" : "saida-controle");
        // The control and the token are new in each pass, because a request left over from the
        // first would stop the second at once.
        ControleTranscricao controle;
        auto token = std::make_shared<Cancelamento>();
        // Makes the token the one in force for this pass. Declared after the token, it is
        // destroyed before this function's own hold on it.
        EscopoCancelamento escopo(token);
        const Progresso progresso([&](const QString& m) {
            // The stop is asked from inside the progress callback, on the message that opens the
            // second recording. The moment is therefore fixed by the batch itself and does not
            // depend on the speed of the machine.
            if (m.startsWith(QStringLiteral("[2/3] 2.opus — Transcrevendo ("))) {
                if (pelo_token) token->cancelar();
                else controle.cancelar();
            }
        });
        const ResultadoLoteTranscricao r =
            transcrever_em_lote(origem, saida, "teste", "pt", 1, {"PDF", "Markdown"}, true, progresso, &controle);
        EXPECT_TRUE(r.cancelado);
        // The interrupted recording counts too, as its part is written out: one whole and one
        // partial make 2, while the total stays at the 3 found.
        EXPECT_EQ(r.transcritos, 2);
        EXPECT_EQ(r.total, 3);
        // A stop asked by the user is not reported as a failure of the recording it cut.
        EXPECT_TRUE(r.falhas.isEmpty()) << r.falhas.join("\n").toStdString();
        EXPECT_EQ(QDir(saida).entryList(QDir::Files).size(), 4);
        EXPECT_FALSE(QFile::exists(saida + "/3 - degravacao.pdf"));
        EXPECT_FALSE(QFile::exists(saida + "/3 - degravacao.md"));
        const QString aviso = QStringLiteral("TRANSCRIÇÃO INTERROMPIDA PELO USUÁRIO — o áudio não foi processado até o fim.");
        EXPECT_TRUE(teste::texto_pdf(saida + "/2 - degravacao.pdf").contains(aviso));
        EXPECT_TRUE(ler(saida + "/2 - degravacao.md").contains(aviso));
        // The first recording ended before the stop, so the notice must belong to the second one
        // alone and not to the whole batch.
        EXPECT_FALSE(teste::texto_pdf(saida + "/1 - degravacao.pdf").contains(aviso));
    }
}

}  // namespace
