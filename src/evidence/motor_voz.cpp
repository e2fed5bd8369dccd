/*
 * Obtains a speech model, keeps it on disk in an 8-bit form and runs it over audio samples with
 * whisper.cpp on the processor. preparar_modelo_voz reuses an installed model whose SHA-256 still
 * matches its JSON record; otherwise the model is downloaded, checked by SHA-1, converted, and
 * recorded last, so the record marks a finished install. MotorVoz first loads the ggml code that
 * suits the processor, once per process, then the model; segments and stop requests travel through
 * callbacks during transcription. Without ARQUEDOC_MOTOR_VOZ, conversion and the constructor throw
 * and the engine reports itself unavailable.
 */
#include "evidence/motor_voz.h"

#include "comum/arquivos.h"
#include "comum/erro.h"
#include "comum/execucao.h"
#include "comum/sistema.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <cstring>
#include <fstream>

#include <curl/curl.h>

#ifdef ARQUEDOC_MOTOR_VOZ
#include "ggml-backend.h"
#include "ggml.h"
#include "whisper.h"

#include <dlfcn.h>
#include <climits>
#endif

namespace arquedoc {

namespace {

// The published f16 files and where the engine's sources say they are served.
const QString URL_MODELOS = QStringLiteral("https://huggingface.co/ggerganov/whisper.cpp/resolve/main/ggml-%1.bin");
// 2 GiB, which is 2,147,483,648 bytes: one more than a 32-bit int holds, so the LL keeps the
// product in 64 bits.
constexpr qint64 LIMITE_DOWNLOAD = 2LL * 1024 * 1024 * 1024;

// Streams the file through the hash, so a model of many megabytes is not held in memory. The
// result is lower-case hex (40 characters for SHA-1, 64 for SHA-256), which is why callers
// lower-case a given sum before comparing.
QString hash_de(const QString& caminho, QCryptographicHash::Algorithm alg) {
    QFile f(caminho);
    if (!f.open(QIODevice::ReadOnly)) throw Erro(QStringLiteral("não foi possível ler %1").arg(nome_base(caminho)));
    QCryptographicHash h(alg);
    if (!h.addData(&f)) throw Erro(QStringLiteral("não foi possível ler %1").arg(nome_base(caminho)));
    return QString::fromLatin1(h.result().toHex());
}

// Looking for a model creates nothing: the program's start asks about it.
QString pasta_modelos() { return QDir(pasta_documentos()).filePath(QStringLiteral("VORTELIN/Modelos de voz")); }
// The name goes into the path unaltered, so conferir_nome has to run before a path built here is
// written to or deleted.
QString pasta_do_modelo(const QString& nome) { return QDir(pasta_modelos()).filePath(nome); }
QString registro_do_modelo(const QString& nome) {
    return QDir(pasta_do_modelo(nome)).filePath(QStringLiteral("ggml-%1.json").arg(nome));
}

// A size name is a plain word: it becomes a folder and a file name.
void conferir_nome(const QString& nome) {
    // With no slash in the list and no leading dot, a name cannot leave the models folder: "base"
    // passes, ".." and "a/b" do not. Upper-case letters are refused too.
    static const QString permitidos = QStringLiteral("abcdefghijklmnopqrstuvwxyz0123456789._-");
    bool ok = !nome.isEmpty() && nome.size() <= 40 && !nome.startsWith(QChar('.'));
    for (QChar c : nome)
        if (!permitidos.contains(c)) ok = false;
    if (!ok) throw Erro(QStringLiteral("Modelo de voz desconhecido: %1").arg(nome));
}

// A record that is absent, larger than 64 KiB or not a JSON object gives nullopt, so a damaged
// record counts as no install. The size is tested before the content is read.
std::optional<QJsonObject> ler_registro(const QString& nome) {
    QFile f(registro_do_modelo(nome));
    if (!f.open(QIODevice::ReadOnly) || f.size() > 64 * 1024) return std::nullopt;
    const QJsonDocument d = QJsonDocument::fromJson(f.readAll());
    if (!d.isObject()) return std::nullopt;
    return d.object();
}

}  // namespace

// The sums are SHA-1 of the downloaded originals, not of the converted files, and are in lower
// case like the output of hash_de.
const std::vector<ModeloPublicado>& MODELOS_PUBLICADOS() {
    static const std::vector<ModeloPublicado> m = {
        {"tiny", "bd577a113a864445d4c299885e0cb97d4ba92b5f"},
        {"base", "465707469ff3a37a2b9b8d8f89f2f99de7299dac"},
        {"small", "55356645c2b361a969dfd0ef2c5a50d530afd8d5"},
        {"medium", "fd9727b6e1217c2f614f9b698455c4ffd82463b4"},
    };
    return m;
}

// An unlisted name gives nullopt: preparar_modelo_voz cannot download it, though modelo_ja_baixado
// still accepts a copy installed under that name.
std::optional<ModeloPublicado> modelo_publicado(const QString& nome) {
    for (const ModeloPublicado& m : MODELOS_PUBLICADOS())
        if (m.nome == nome) return m;
    return std::nullopt;
}

// Creates the folder, unlike pasta_modelos, which only builds the path.
QString pasta_de_modelos_voz() {
    const QString p = pasta_modelos();
    QDir().mkpath(p);
    return p;
}

// Only composes the path, for instance base/ggml-base-q8_0.bin under the models folder; the file
// need not exist.
QString caminho_modelo_voz(const QString& nome) {
    return QDir(pasta_do_modelo(nome)).filePath(QStringLiteral("ggml-%1-q8_0.bin").arg(nome));
}

// A quick test that compares the record with the file's name and size and does not hash the
// content; preparar_modelo_voz does the full SHA-256 comparison. An invalid name answers false
// instead of throwing.
bool modelo_ja_baixado(const QString& nome) {
    try {
        conferir_nome(nome);
    } catch (const Erro&) {
        return false;
    }
    const QFileInfo arquivo(caminho_modelo_voz(nome));
    if (!arquivo.isFile() || arquivo.isSymLink()) return false;
    const auto reg = ler_registro(nome);
    if (!reg) return false;
    if (reg->value(QStringLiteral("modelo")).toString() != nome) return false;
    // A record without a size reads as -1, which no file size equals.
    if (qint64(reg->value(QStringLiteral("tamanho")).toDouble(-1)) != arquivo.size()) return false;
    const QString sha1 = reg->value(QStringLiteral("sha1_original")).toString();
    if (sha1.size() != 40) return false;
    // For a published name the record must carry the sum in the table, so changing a sum there
    // makes earlier installs count as absent. Other names pass with any sum of 40 characters.
    if (const auto pub = modelo_publicado(nome); pub && pub->sha1 != sha1) return false;
    return reg->value(QStringLiteral("sha256")).toString().size() == 64;
}

// Converts a verified original into the installed form and returns its path. On success the
// original is deleted, so the caller must not count on it afterwards.
QString instalar_modelo_voz(const QString& original, const QString& nome, const QString& sha1,
                            const Progresso& progresso) {
    conferir_nome(nome);
    avisar(progresso, QStringLiteral("Conferindo o modelo de voz..."));
    if (hash_de(original, QCryptographicHash::Sha1) != sha1.toLower())
        throw Erro(QStringLiteral("O modelo de voz baixado não confere com a soma de verificação publicada; "
                                  "foi descartado. Tente de novo."));
    QDir().mkpath(pasta_do_modelo(nome));
    const QString destino = caminho_modelo_voz(nome);
    const QString parcial = destino + QStringLiteral(".part");
    avisar(progresso, QStringLiteral("Convertendo o modelo de voz para 8 bits..."));
    QFile::remove(parcial);
    // The conversion goes to a ".part" file, so a failure halfway never leaves an incomplete model
    // under the final name. Whatever is thrown, the partial file is removed and the same exception
    // goes on.
    try {
        quantizar_modelo_q8(original, parcial);
    } catch (...) {
        QFile::remove(parcial);
        throw;
    }
    // The old record goes before the old model. If the program stops between here and the writing
    // of the new record, the file left behind has no record and counts as not installed. The old
    // model must also go because QFile::rename does not overwrite.
    QFile::remove(registro_do_modelo(nome));
    QFile::remove(destino);
    if (!QFile::rename(parcial, destino)) {
        QFile::remove(parcial);
        throw Erro(QStringLiteral("não foi possível gravar o modelo de voz em %1").arg(pasta_do_modelo(nome)));
    }
    QJsonObject reg;
    reg.insert(QStringLiteral("modelo"), nome);
    reg.insert(QStringLiteral("original"), nome_base(original));
    reg.insert(QStringLiteral("sha1_original"), sha1.toLower());
    reg.insert(QStringLiteral("formato"), QStringLiteral("q8_0"));
    // Size and SHA-256 describe the converted file, whereas sha1_original describes its source.
    // They are taken after the rename, from the file that will be loaded.
    reg.insert(QStringLiteral("tamanho"), double(QFileInfo(destino).size()));
    reg.insert(QStringLiteral("sha256"), hash_de(destino, QCryptographicHash::Sha256));
    gravar_arquivo(registro_do_modelo(nome), QJsonDocument(reg).toJson());
    // When the original is itself the destination, deleting it would remove the model just
    // installed.
    if (!mesmo_arquivo(original, destino)) QFile::remove(original);
    return destino;
}

namespace {

// State shared by the two libcurl callbacks. Its pointers refer to objects of baixar_verificado
// and its caller, so it is valid only during that call. ultimo starts at -1 so that 0 MB is
// reported too; parado tells a cancellation from a network failure.
struct Transferencia {
    QFile* arquivo;
    const Progresso* progresso;
    qint64 ultimo = -1;
    bool parado = false;
};

// libcurl aborts the transfer when the count returned differs from the bytes it handed over, so a
// short write, as on a full disk, returns 0.
size_t gravar(char* dados, size_t tamanho, size_t n, void* usuario) {
    auto* t = static_cast<Transferencia*>(usuario);
    const qint64 total = qint64(tamanho * n);
    return t->arquivo->write(dados, total) == total ? size_t(total) : 0;
}

// libcurl calls this often, so a step is reported only when the whole megabyte changes: 5,767,168
// bytes are 5.5 MB and count as 5. Nothing is reported while the total is unknown. A non-zero
// return aborts the transfer.
int andamento(void* usuario, curl_off_t total, curl_off_t feito, curl_off_t, curl_off_t) {
    auto* t = static_cast<Transferencia*>(usuario);
    if (cancelamento_pedido()) {
        t->parado = true;
        return 1;
    }
    const qint64 mb = qint64(feito) / (1024 * 1024);
    if (*t->progresso && total > 0 && mb != t->ultimo) {
        t->ultimo = mb;
        t->progresso->passo(int(mb), int(qint64(total) / (1024 * 1024)),
                            QStringLiteral("Baixando o modelo de voz... %1 de %2 MB").arg(mb).arg(qint64(total) / (1024 * 1024)));
    }
    return 0;
}

}  // namespace

// Downloads to a ".part" file and gives it the final name only once its SHA-1 matches. Until then
// a file already at destino stays untouched, and a cancelled, failed or mismatched transfer leaves
// no partial file.
void baixar_verificado(const QString& url, const QString& destino, const QString& sha1, const Progresso& progresso) {
    const QString parcial = destino + QStringLiteral(".part");
    QFile::remove(parcial);
    QFile arquivo(parcial);
    if (!arquivo.open(QIODevice::WriteOnly))
        throw Erro(QStringLiteral("não foi possível gravar em %1").arg(pasta_de(destino)));
    Transferencia t{&arquivo, &progresso};
    // The static makes the global initialisation run once per process; a failure is remembered,
    // and later downloads fail at the same check.
    static const bool iniciado = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    CURL* c = iniciado ? curl_easy_init() : nullptr;
    if (!c) throw Erro(QStringLiteral("não foi possível iniciar o download"));
    const QByteArray u = url.toUtf8();
    char erro[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(c, CURLOPT_URL, u.constData());
    // The first address may be https or a local file, but a redirect may lead only to https, for
    // at most eight hops.
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https,file");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 8L);
    // An HTTP status of 400 or above becomes an error; otherwise the server's error page would be
    // saved as if it were the model.
    curl_easy_setopt(c, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 30L);
    // There is no limit on the total time: the transfer ends only after 60 seconds below 1 byte
    // per second, so a slow connection that keeps moving can finish.
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, 60L);
    curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(LIMITE_DOWNLOAD));
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, gravar);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
    // libcurl leaves progress calls off by default. Without this line andamento would not run, and
    // the download could not be cancelled.
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, andamento);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &t);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, erro);
    const CURLcode r = curl_easy_perform(c);
    curl_easy_cleanup(c);
    // QFile buffers its writes, so a disk error may show only at the flush. The file is closed
    // before hash_de opens it again by name.
    const bool gravou = arquivo.flush() && arquivo.error() == QFileDevice::NoError;
    arquivo.close();
    // Tested before the result code, because a cancellation also makes libcurl return an error and
    // would otherwise be shown as a connection problem.
    if (t.parado) {
        QFile::remove(parcial);
        throw Interrompida();
    }
    if (r != CURLE_OK || !gravou) {
        QFile::remove(parcial);
        const QString detalhe = erro[0] ? QString::fromUtf8(erro) : QString::fromUtf8(curl_easy_strerror(r));
        throw Erro(QStringLiteral("Não foi possível baixar o modelo de voz (%1). Confira a conexão com a internet e "
                                  "tente de novo.")
                       .arg(detalhe));
    }
    if (hash_de(parcial, QCryptographicHash::Sha1) != sha1.toLower()) {
        QFile::remove(parcial);
        throw Erro(QStringLiteral("O modelo de voz baixado não confere com a soma de verificação publicada; "
                                  "foi descartado. Tente de novo."));
    }
    // QFile::rename does not replace an existing file, so the old one is removed first, now that
    // the new one has been verified.
    QFile::remove(destino);
    if (!QFile::rename(parcial, destino)) {
        QFile::remove(parcial);
        throw Erro(QStringLiteral("não foi possível gravar o modelo de voz em %1").arg(pasta_de(destino)));
    }
}

// Returns the path of a model ready to load. An installed model is hashed in full on each call,
// which finds damage that keeps the file size and so escapes modelo_ja_baixado.
QString preparar_modelo_voz(const QString& nome, const Progresso& progresso) {
    conferir_nome(nome);
    if (modelo_ja_baixado(nome)) {
        const auto reg = ler_registro(nome);
        if (reg && hash_de(caminho_modelo_voz(nome), QCryptographicHash::Sha256) ==
                       reg->value(QStringLiteral("sha256")).toString())
            return caminho_modelo_voz(nome);
        // Damaged since it was installed: fetched again below.
        QFile::remove(caminho_modelo_voz(nome));
        QFile::remove(registro_do_modelo(nome));
    }
    // Reached when there is no good installed copy; only names in the published table can be
    // fetched.
    const auto pub = modelo_publicado(nome);
    if (!pub) throw Erro(QStringLiteral("Modelo de voz desconhecido: %1").arg(nome));
    QDir().mkpath(pasta_do_modelo(nome));
    const QString original = QDir(pasta_do_modelo(nome)).filePath(QStringLiteral("ggml-%1.bin").arg(nome));
    avisar(progresso, QStringLiteral("Baixando o modelo de voz (%1)...").arg(nome));
    baixar_verificado(URL_MODELOS.arg(nome), original, pub->sha1, progresso);
    // The download and the converted file have different names in the same folder, ggml-base.bin
    // and ggml-base-q8_0.bin for "base", and the installation deletes the first.
    return instalar_modelo_voz(original, nome, pub->sha1, progresso);
}

#ifdef ARQUEDOC_MOTOR_VOZ

namespace {

void sem_registro(enum ggml_log_level, const char*, void*) {}

// whisper and ggml keep separate log callbacks, so both are replaced to keep their messages off
// the error output.
void calar_motor() {
    static const bool feito = [] {
        whisper_log_set(sem_registro, nullptr);
        ggml_log_set(sem_registro, nullptr);
        return true;
    }();
    (void)feito;
}

// Reads what the header says, refusing what a whisper model cannot hold.
template <class T>
void ler(std::ifstream& f, T& v) {
    // Takes the bytes in the machine's own order. A short read puts the stream in a failed state,
    // so a truncated file ends here with a message.
    f.read(reinterpret_cast<char*>(&v), sizeof v);
    if (!f) throw Erro(QStringLiteral("o modelo de voz está incompleto"));
}
// Does not test the write: a failed stream stays failed, and quantizar_modelo_q8 checks it once at
// the end.
template <class T>
void escrever(std::ofstream& f, const T& v) {
    f.write(reinterpret_cast<const char*>(&v), sizeof v);
}

}  // namespace

// Walks the model in file order: magic, eleven header integers, mel filters, vocabulary, then
// tensors until the end. Everything is copied except the header's type field and the weights that
// become 8-bit. Each size read from the file is bounded before it sizes a buffer, and tensors pass
// one at a time, so memory follows the largest tensor rather than the file.
void quantizar_modelo_q8(const QString& origem, const QString& destino) {
    calar_motor();
    std::ifstream fin(QFile::encodeName(origem).toStdString(), std::ios::binary);
    if (!fin) throw Erro(QStringLiteral("não foi possível ler o modelo de voz"));
    std::ofstream fout(QFile::encodeName(destino).toStdString(), std::ios::binary | std::ios::trunc);
    if (!fout) throw Erro(QStringLiteral("não foi possível gravar o modelo de voz"));
    // The f16 tables of ggml are made by its first context.
    {
        ggml_init_params p{0, nullptr, false};
        ggml_free(ggml_init(p));
    }
    uint32_t magia = 0;
    ler(fin, magia);
    if (magia != GGML_FILE_MAGIC) throw Erro(QStringLiteral("o arquivo não é um modelo de voz"));
    escrever(fout, magia);
    int32_t h[11];
    for (int32_t& x : h) ler(fin, x);
    const int32_t n_mels = h[9];
    if (h[0] <= 0 || h[0] > 200000 || n_mels <= 0 || n_mels > 512)
        throw Erro(QStringLiteral("o modelo de voz tem um cabeçalho inválido"));
    // The last header field packs two values, the quantisation format version times a factor plus
    // the file type; the engine separates them again when it loads the model.
    h[10] = GGML_QNT_VERSION * GGML_QNT_VERSION_FACTOR + GGML_FTYPE_MOSTLY_Q8_0;
    for (int32_t x : h) escrever(fout, x);
    int32_t n_mel = 0, n_fft = 0;
    ler(fin, n_mel);
    ler(fin, n_fft);
    if (n_mel <= 0 || n_mel > 512 || n_fft <= 0 || n_fft > 4096)
        throw Erro(QStringLiteral("o modelo de voz tem filtros inválidos"));
    escrever(fout, n_mel);
    escrever(fout, n_fft);
    // With the limits above, the filters take at most 512 x 4096 x 4 bytes, which is 8 MiB.
    std::vector<char> filtros(size_t(n_mel) * size_t(n_fft) * sizeof(float));
    fin.read(filtros.data(), std::streamsize(filtros.size()));
    if (!fin) throw Erro(QStringLiteral("o modelo de voz está incompleto"));
    fout.write(filtros.data(), std::streamsize(filtros.size()));
    int32_t n_vocab = 0;
    ler(fin, n_vocab);
    if (n_vocab < 0 || n_vocab > 200000) throw Erro(QStringLiteral("o modelo de voz tem um vocabulário inválido"));
    escrever(fout, n_vocab);
    std::vector<char> palavra;
    // Each word is a 4-byte length followed by its bytes, so a 3-byte word takes 7 bytes. A length
    // of zero is accepted and copied as such.
    for (int32_t i = 0; i < n_vocab; ++i) {
        uint32_t n = 0;
        ler(fin, n);
        if (n > 4096) throw Erro(QStringLiteral("o modelo de voz tem um vocabulário inválido"));
        palavra.resize(n);
        fin.read(palavra.data(), n);
        if (!fin) throw Erro(QStringLiteral("o modelo de voz está incompleto"));
        escrever(fout, n);
        fout.write(palavra.data(), n);
    }
    // The tensors: the 2-D weights to 8 bits with the engine's own quantizer, the
    // rest (biases, norms, convolutions, positional embeddings) copied as they are,
    // as the engine's quantize tool does.
    const QStringList manter = {"encoder.conv1.bias", "encoder.conv2.bias", "encoder.positional_embedding",
                                "decoder.positional_embedding"};
    // Declared outside the loop so that their memory is reused from one tensor to the next.
    std::vector<char> bruto;
    std::vector<float> f32;
    std::vector<char> saida;
    int tensores = 0;
    for (;;) {
        int32_t n_dims = 0, tamanho_nome = 0, tipo = 0;
        // Read without ler because the end of the file is expected here, between two tensors; in
        // the reads that follow it is an error.
        fin.read(reinterpret_cast<char*>(&n_dims), sizeof n_dims);
        if (fin.eof()) break;
        ler(fin, tamanho_nome);
        ler(fin, tipo);
        if (n_dims < 1 || n_dims > 4 || tamanho_nome <= 0 || tamanho_nome > 256 ||
            (tipo != GGML_TYPE_F32 && tipo != GGML_TYPE_F16))
            throw Erro(QStringLiteral("o modelo de voz tem um tensor inválido"));
        // Dimensions the tensor does not have stay at 1.
        int32_t ne[4] = {1, 1, 1, 1};
        int64_t elementos = 1;
        for (int i = 0; i < n_dims; ++i) {
            ler(fin, ne[i]);
            if (ne[i] <= 0 || ne[i] > (1 << 24)) throw Erro(QStringLiteral("o modelo de voz tem um tensor inválido"));
            elementos *= ne[i];
            // Tested after each multiplication: the product is at most 2^31 before it and a
            // dimension at most 2^24, so the result stays within 2^55 and cannot overflow 64 bits.
            if (elementos > (int64_t(1) << 31)) throw Erro(QStringLiteral("o modelo de voz tem um tensor inválido"));
        }
        std::string nome(size_t(tamanho_nome), '\0');
        fin.read(nome.data(), tamanho_nome);
        if (!fin) throw Erro(QStringLiteral("o modelo de voz está incompleto"));
        const size_t bpe = tipo == GGML_TYPE_F32 ? sizeof(float) : sizeof(ggml_fp16_t);
        bruto.resize(size_t(elementos) * bpe);
        fin.read(bruto.data(), std::streamsize(bruto.size()));
        if (!fin) throw Erro(QStringLiteral("o modelo de voz está incompleto"));
        // Q8_0 packs each row in blocks of 32 values, so the row length ne[0] must be a multiple
        // of 32: rows of 384 are quantised, while rows of 80 would be copied. The list is needed
        // for the positional embeddings, which are also 2-D.
        const bool quantizar = n_dims == 2 && ne[0] % ggml_blck_size(GGML_TYPE_Q8_0) == 0 &&
                               !manter.contains(QString::fromStdString(nome));
        // The type written must be that of the data that follows, since a reader works out the
        // number of bytes from it.
        const int32_t tipo_saida = quantizar ? int32_t(GGML_TYPE_Q8_0) : tipo;
        escrever(fout, n_dims);
        escrever(fout, tamanho_nome);
        escrever(fout, tipo_saida);
        for (int i = 0; i < n_dims; ++i) escrever(fout, ne[i]);
        fout.write(nome.data(), tamanho_nome);
        if (!quantizar) {
            fout.write(bruto.data(), std::streamsize(bruto.size()));
        } else {
            // The quantizer takes 32-bit floats, so f16 weights are widened first.
            f32.resize(size_t(elementos));
            if (tipo == GGML_TYPE_F16) {
                const auto* h = reinterpret_cast<const ggml_fp16_t*>(bruto.data());
                for (int64_t i = 0; i < elementos; ++i) f32[size_t(i)] = ggml_fp16_to_fp32(h[i]);
            } else {
                std::memcpy(f32.data(), bruto.data(), bruto.size());
            }
            // elementos / ne[0] is the number of rows. A row of 384 values becomes 12 blocks of 34
            // bytes (a 2-byte scale and 32 one-byte values), 408 bytes against 768 in f16.
            saida.resize(ggml_row_size(GGML_TYPE_Q8_0, ne[0]) * size_t(elementos / ne[0]));
            const size_t n = ggml_quantize_chunk(GGML_TYPE_Q8_0, f32.data(), saida.data(), 0, elementos / ne[0], ne[0], nullptr);
            fout.write(saida.data(), std::streamsize(n));
        }
        ++tensores;
    }
    if (tensores == 0) throw Erro(QStringLiteral("o modelo de voz não tem pesos"));
    // The flush brings out pending write errors, and the single test after it covers every earlier
    // write to the file.
    fout.flush();
    if (!fout) throw Erro(QStringLiteral("não foi possível gravar o modelo de voz"));
}

namespace {

// ggml's own x86 variants (names and instruction sets of its list), best first; an AVX
// processor without F16C gets the SSE4.2 code (ggml's AVX-only code ran slower). Each
// check asks the processor and the system (libgcc also checks that the system saves the
// AVX registers); ggml's module checks the processor again before it registers.
struct Variante {
    // Becomes the middle of the module's file name in variantes_motor_cpu, so it must match the
    // name the module was built with.
    const char* nome;
    const char* instrucoes;
    bool (*roda)();
};

#if defined(__x86_64__)
// The other checks begin by calling this one, directly or through each other, so the processor
// data is initialised before they query it.
bool tem_sse42() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("sse4.2");
}
bool tem_avx_f16c() { return tem_sse42() && __builtin_cpu_supports("avx") && __builtin_cpu_supports("f16c"); }
bool tem_avx2() {
    return tem_avx_f16c() && __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma") &&
           __builtin_cpu_supports("bmi2");
}
bool tem_avx512() {
    return tem_avx2() && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512cd") &&
           __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512dq") &&
           __builtin_cpu_supports("avx512bw");
}
bool sempre() { return true; }
// The order is the preference. Each check includes the one below it, so the variants a processor
// can run form an unbroken tail of this list, and "x64" always belongs to it.
const std::vector<Variante> VARIANTES = {
    {"skylakex", "AVX-512 (F, CD, VL, DQ, BW), AVX2, FMA, F16C, BMI2", tem_avx512},
    {"haswell", "AVX2, FMA, F16C, BMI2", tem_avx2},
    {"ivybridge", "AVX, F16C, SSE4.2", tem_avx_f16c},
    {"sse42", "SSE4.2", tem_sse42},
    {"x64", "SSE2", sempre},
};
#else
// On other processors the list is empty: no candidate is found and the engine is reported as not
// installed.
const std::vector<Variante> VARIANTES;
#endif

// Where the engine's base library was loaded from (the program's module folder, or the
// build folder): the variants are there, and nowhere else is looked at.
QString pasta_do_motor() {
    // RTLD_NOLOAD returns a handle only if the library is already in memory and loads nothing;
    // dlclose gives back the reference this took. An empty result means the folder is unknown.
    void* base = dlopen(ARQUEDOC_MOTOR_BASE, RTLD_LAZY | RTLD_NOLOAD);
    if (!base) return {};
    char origem[PATH_MAX + 1] = {};
    const bool ok = dlinfo(base, RTLD_DI_ORIGIN, origem) == 0;
    dlclose(base);
    return ok ? QFile::decodeName(origem) : QString();
}

// Called when no variant can be used. If at least one module file exists, the processor is the
// reason; if none does, the engine is not installed.
QString sem_variante(const std::vector<VarianteMotorCpu>& variantes) {
    for (const VarianteMotorCpu& v : variantes)
        if (!v.arquivo.isEmpty() && QFileInfo(v.arquivo).isFile())
            return QStringLiteral("Este processador não tem as instruções que o motor de transcrição usa.");
    return QStringLiteral("O motor de transcrição não está instalado.");
}

// The environment variable names the variant to start from. motivo may be null and is written only
// when the list comes out empty.
std::vector<VarianteMotorCpu> candidatas(QString* motivo) {
    const std::vector<VarianteMotorCpu> todas = variantes_motor_cpu();
    std::vector<VarianteMotorCpu> c = ordem_de_carga(todas, qEnvironmentVariable("ARQUEDOC_MOTOR_CPU"));
    if (c.empty() && motivo) *motivo = sem_variante(todas);
    return c;
}

// One of the two fields is filled: variante after a successful load, erro otherwise.
struct CargaCpu {
    QString variante;
    QString erro;
};

// Once per process, before the engine's first model: ggml's registry keeps what it loaded.
const CargaCpu& carregar_cpu() {
    // The result is kept for the life of the process, failure included, so a module installed
    // later is seen only after a restart. A candidate that ggml refuses gives way to the next one.
    static const CargaCpu carga = [] {
        calar_motor();
        CargaCpu c;
        QString motivo;
        for (const VarianteMotorCpu& v : candidatas(&motivo)) {
            if (ggml_backend_load(QFile::encodeName(v.arquivo).constData())) {
                c.variante = v.nome;
                return c;
            }
        }
        // motivo is filled only when there was no candidate at all; the other message means that
        // candidates existed and none could be loaded.
        c.erro = !motivo.isEmpty() ? motivo
                                   : QStringLiteral("O código do motor de transcrição para este processador não pôde "
                                                    "ser carregado. Reinstale o ARQUEDOC.");
        return c;
    }();
    return carga;
}

}  // namespace

// Lists the whole table, including variants this processor cannot run and files that may not
// exist; ordem_de_carga does the filtering. arquivo is empty when the engine's folder is unknown.
std::vector<VarianteMotorCpu> variantes_motor_cpu() {
    const QString pasta = pasta_do_motor();
    std::vector<VarianteMotorCpu> v;
    for (const Variante& x : VARIANTES) {
        const QString nome = QString::fromLatin1(x.nome);
        v.push_back({nome, QString::fromLatin1(x.instrucoes),
                     pasta.isEmpty() ? QString()
                                     : QDir(pasta).filePath(QStringLiteral(ARQUEDOC_MOTOR_CPU_PREFIXO) + nome +
                                                            QStringLiteral(ARQUEDOC_MOTOR_CPU_SUFIXO)),
                     x.roda()});
    }
    return v;
}

// Drops what cannot run or has no file, then starts at the requested variant and keeps the weaker
// ones after it as a fallback. With all five usable, "ivybridge" leaves ivybridge, sse42 and x64.
// A name that is unknown or was filtered out changes nothing.
std::vector<VarianteMotorCpu> ordem_de_carga(std::vector<VarianteMotorCpu> variantes, const QString& pedida) {
    std::erase_if(variantes, [](const VarianteMotorCpu& v) {
        return !v.processador_roda || v.arquivo.isEmpty() || !QFileInfo(v.arquivo).isFile();
    });
    const auto it = std::find_if(variantes.begin(), variantes.end(), [&](const VarianteMotorCpu& v) { return v.nome == pedida; });
    if (it != variantes.end()) variantes.erase(variantes.begin(), it);
    return variantes;
}

// Asking for the name loads the module if that has not happened yet; empty means the load failed.
QString variante_motor_cpu() { return carregar_cpu().variante; }

// Looks only at the processor and the files and loads nothing, so a true answer does not rule out
// a failure in the constructor.
bool motor_voz_disponivel(QString* motivo) {
    return !candidatas(motivo).empty();
}

// ctx belongs to this object and is freed in the MotorVoz destructor.
struct MotorVoz::Impl {
    whisper_context* ctx = nullptr;
    int nucleos = 1;
};

// The processor module has to be registered before whisper opens the model, because the model's
// computations run on it. Throws if either step fails.
MotorVoz::MotorVoz(const QString& caminho_modelo, int nucleos) : d(std::make_unique<Impl>()) {
    if (const CargaCpu& cpu = carregar_cpu(); cpu.variante.isEmpty()) throw Erro(cpu.erro);
    whisper_context_params p = whisper_context_default_params();
    p.use_gpu = false;
    p.flash_attn = false;
    d->ctx = whisper_init_from_file_with_params(QFile::encodeName(caminho_modelo).constData(), p);
    if (!d->ctx)
        throw Erro(QStringLiteral("o modelo de voz não pôde ser carregado; apague a pasta %1 para baixá-lo de novo")
                       .arg(QDir::toNativeSeparators(pasta_de(caminho_modelo))));
    // Never more threads than cores this process may use: the engine's threads wait for
    // each other spinning, and an oversubscribed pool runs many times slower.
    d->nucleos = std::clamp(nucleos, 1, std::max(1, arquedoc::nucleos()));
}

MotorVoz::~MotorVoz() {
    if (d->ctx) whisper_free(d->ctx);
}

namespace {

// What the engine's callbacks receive as user data. It points to the arguments and locals of
// transcrever, so it lives only as long as that call.
struct Chamadas {
    const std::function<void(const SegmentoMotor&)>* ao_segmento;
    const std::function<bool()>* parar;
    RespostaMotor* resposta;
    bool parou = false;
};

// Once parar has answered true the answer is kept and parar is not asked again, so both callbacks
// agree. An empty parar never stops the work.
bool deve_parar(Chamadas* c) {
    if (!c->parou && *c->parar && (*c->parar)()) c->parou = true;
    return c->parou;
}

// The engine says how many segments are new, and they are the last ones: with 7 in total and 2
// new, indexes 5 and 6 are read. Its times count hundredths of a second, so 1234 becomes 12.34.
void novo_segmento(whisper_context*, whisper_state* st, int n_novos, void* u) {
    auto* c = static_cast<Chamadas*>(u);
    const int total = whisper_full_n_segments_from_state(st);
    for (int i = std::max(0, total - n_novos); i < total; ++i) {
        SegmentoMotor s;
        s.inicio = double(whisper_full_get_segment_t0_from_state(st, i)) / 100.0;
        s.fim = double(whisper_full_get_segment_t1_from_state(st, i)) / 100.0;
        s.texto = QString::fromUtf8(whisper_full_get_segment_text_from_state(st, i));
        c->resposta->segmentos.push_back(s);
        if (*c->ao_segmento) (*c->ao_segmento)(c->resposta->segmentos.back());
    }
}

// The two callbacks have opposite meanings: here true stops the work, while in
// antes_do_codificador false does.
bool abortar(void* u) { return deve_parar(static_cast<Chamadas*>(u)); }
bool antes_do_codificador(whisper_context*, whisper_state*, void* u) { return !deve_parar(static_cast<Chamadas*>(u)); }

}  // namespace

// Blocks until the audio is done, calling ao_segmento as segments appear. A requested stop does
// not throw: the segments found so far are returned with interrompida set.
RespostaMotor MotorVoz::transcrever(const std::vector<float>& amostras, const QString& idioma,
                                    const std::function<void(const SegmentoMotor&)>& ao_segmento,
                                    const std::function<bool()>& parar) {
    RespostaMotor r;
    Chamadas c{&ao_segmento, &parar, &r};
    whisper_full_params p = whisper_full_default_params(WHISPER_SAMPLING_GREEDY);
    p.n_threads = d->nucleos;
    p.greedy.best_of = 1;
    // Greedy only: no retries at higher temperatures (that is sampling, and slow).
    p.temperature = 0.0f;
    p.temperature_inc = 0.0f;
    // The parameters keep only a pointer to this text, so the array has to outlive whisper_full.
    // An empty idioma asks the engine to detect the language.
    const QByteArray lingua = idioma.isEmpty() ? QByteArrayLiteral("auto") : idioma.toLatin1();
    p.language = lingua.constData();
    // Set to true, this would end the call after detecting the language; "auto" detects and then
    // transcribes.
    p.detect_language = false;
    p.translate = false;
    p.print_progress = false;
    p.print_realtime = false;
    p.print_special = false;
    p.print_timestamps = false;
    // Text from an earlier call on the same context is not used as a prompt, so one recording does
    // not influence the next.
    p.no_context = true;
    p.new_segment_callback = novo_segmento;
    p.new_segment_callback_user_data = &c;
    p.abort_callback = abortar;
    p.abort_callback_user_data = &c;
    p.encoder_begin_callback = antes_do_codificador;
    p.encoder_begin_callback_user_data = &c;
    // Without samples the engine is not called, and the answer has no segments and no language.
    if (amostras.empty()) return r;
    const int rc = whisper_full(d->ctx, p, amostras.data(), int(amostras.size()));
    // A stop also makes whisper_full return an error code, so parou decides whether it counts as
    // an interruption or a failure.
    r.interrompida = c.parou;
    if (rc != 0 && !c.parou) throw Erro(QStringLiteral("o motor de transcrição falhou neste áudio (código %1)").arg(rc));
    // A negative id means no language was determined; the requested one is then returned, which is
    // empty if detection was asked for.
    const int id = whisper_full_lang_id(d->ctx);
    r.idioma = id >= 0 ? QString::fromLatin1(whisper_lang_str(id)) : idioma;
    if (r.idioma.isEmpty()) r.idioma = idioma;
    return r;
}

#else  // built without the engine

void quantizar_modelo_q8(const QString&, const QString&) {
    throw Erro(QStringLiteral("O motor de transcrição não está instalado."));
}

// The reason is optional here too, so callers can use either build in the same way.
bool motor_voz_disponivel(QString* motivo) {
    if (motivo) *motivo = QStringLiteral("O motor de transcrição não está instalado.");
    return false;
}

std::vector<VarianteMotorCpu> variantes_motor_cpu() { return {}; }
std::vector<VarianteMotorCpu> ordem_de_carga(std::vector<VarianteMotorCpu>, const QString&) { return {}; }
QString variante_motor_cpu() { return {}; }

// Empty, but it must be a complete type where the destructor releases the pointer to it.
struct MotorVoz::Impl {};
// As the constructor always throws, no object exists on which transcrever below could be called;
// its body is there to complete the class.
MotorVoz::MotorVoz(const QString&, int) { throw Erro(QStringLiteral("O motor de transcrição não está instalado.")); }
MotorVoz::~MotorVoz() = default;
RespostaMotor MotorVoz::transcrever(const std::vector<float>&, const QString&,
                                    const std::function<void(const SegmentoMotor&)>&, const std::function<bool()>&) {
    return {};
}

#endif

}  // namespace arquedoc
