/*
 * Decodes recordings through FFmpeg into mono float samples at TAXA_VOZ and finds the stretches of
 * speech in them. duracao_do_audio and decodificar_audio both open the file through abrir, but the
 * first answers 0.0 on failure while the second throws Erro. trechos_de_voz works on the samples
 * alone and returns ranges in sample positions. FFmpeg objects are held by owners that release
 * them on every return or throw.
 */
#include "evidence/audio.h"

#include "comum/arquivos.h"
#include "comum/erro.h"

#include <QFile>
#include <algorithm>
#include <cmath>
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

namespace arquedoc {

namespace {

// A recording is a local file of one of the usual containers: no network protocol,
// no playlist or concat file that would make FFmpeg read other paths.
constexpr const char* FORMATOS_ACEITOS =
    "mov,mp4,m4a,3gp,3g2,mj2,mp3,ogg,wav,flac,aac,asf,amr,amrnb,amrwb,matroska,webm,caf,aiff,w64";

// Closes the container when the scope ends. A failed open leaves ctx null, hence the test.
struct Entrada {
    AVFormatContext* ctx = nullptr;
    ~Entrada() {
        if (ctx) avformat_close_input(&ctx);
    }
};

// Opens the container; the error number of FFmpeg, or 0.
int abrir(const QString& caminho, Entrada& e) {
    AVDictionary* opcoes = nullptr;
    av_dict_set(&opcoes, "protocol_whitelist", "file", 0);
    av_dict_set(&opcoes, "format_whitelist", FORMATOS_ACEITOS, 0);
    const QByteArray nome = QFile::encodeName(caminho);
    const int r = avformat_open_input(&e.ctx, nome.constData(), nullptr, &opcoes);
    // FFmpeg leaves the options it did not consume in the dictionary, so it is freed whether or
    // not the open succeeded.
    av_dict_free(&opcoes);
    return r;
}

void silenciar_ffmpeg() {
    // The log level belongs to the whole process; the static initialiser sets it once, even with
    // several threads arriving together.
    static const bool feito = [] {
        av_log_set_level(AV_LOG_QUIET);
        return true;
    }();
    (void)feito;
}

[[noreturn]] void nao_decodifica(const QString& detalhe = {}) {
    throw Erro(QStringLiteral("não foi possível ler o áudio (formato não reconhecido ou arquivo danificado)") +
               (detalhe.isEmpty() ? QString() : QStringLiteral(": ") + detalhe));
}

QString texto_ffmpeg(int erro) {
    char buf[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(erro, buf, sizeof buf);
    return QString::fromUtf8(buf);
}

}  // namespace

double duracao_do_audio(const QString& caminho) {
    silenciar_ffmpeg();
    Entrada e;
    if (abrir(caminho, e) < 0) return 0.0;
    // Most containers carry it in the header; the others need a look at the streams.
    if (e.ctx->duration == AV_NOPTS_VALUE || e.ctx->duration <= 0) {
        if (avformat_find_stream_info(e.ctx, nullptr) < 0) return 0.0;
    }
    if (e.ctx->duration == AV_NOPTS_VALUE || e.ctx->duration <= 0) return 0.0;
    // FFmpeg gives the duration in microseconds: 90500000 becomes 90.5.
    return double(e.ctx->duration) / double(AV_TIME_BASE);
}

std::vector<float> decodificar_audio(const QString& caminho) {
    silenciar_ffmpeg();
    if (!QFile::exists(caminho)) throw Erro(QStringLiteral("arquivo não encontrado"));
    Entrada e;
    // Only a permission error shows FFmpeg's own text; other failures get the general message.
    if (int r = abrir(caminho, e); r < 0) nao_decodifica(r == AVERROR(EACCES) ? texto_ffmpeg(r) : QString());
    if (avformat_find_stream_info(e.ctx, nullptr) < 0) nao_decodifica();
    const AVCodec* codec = nullptr;
    const int fluxo = av_find_best_stream(e.ctx, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (fluxo < 0 || !codec) throw Erro(QStringLiteral("o arquivo não tem faixa de áudio que o programa leia"));
    AVStream* st = e.ctx->streams[fluxo];
    // Lets the demuxer skip the data of other streams, such as video; the read loop still checks
    // the index.
    for (unsigned i = 0; i < e.ctx->nb_streams; ++i)
        if (int(i) != fluxo) e.ctx->streams[i]->discard = AVDISCARD_ALL;

    std::unique_ptr<AVCodecContext, void (*)(AVCodecContext*)> dec(avcodec_alloc_context3(codec),
                                                                   [](AVCodecContext* c) { avcodec_free_context(&c); });
    if (!dec || avcodec_parameters_to_context(dec.get(), st->codecpar) < 0) nao_decodifica();
    dec->thread_count = 1;
    if (avcodec_open2(dec.get(), codec, nullptr) < 0) nao_decodifica();
    // The resampler needs a channel layout, so a stream that declares none is taken as mono.
    if (dec->ch_layout.nb_channels <= 0) av_channel_layout_default(&dec->ch_layout, 1);
    if (dec->sample_rate <= 0) nao_decodifica();

    SwrContext* swr_bruto = nullptr;
    AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
    if (swr_alloc_set_opts2(&swr_bruto, &mono, AV_SAMPLE_FMT_FLT, TAXA_VOZ, &dec->ch_layout, dec->sample_fmt,
                            dec->sample_rate, 0, nullptr) < 0 ||
        swr_init(swr_bruto) < 0) {
        // No owner holds the resampler yet, so a failure of either call has to free it here.
        swr_free(&swr_bruto);
        nao_decodifica();
    }
    std::unique_ptr<SwrContext, void (*)(SwrContext*)> swr(swr_bruto, [](SwrContext* s) { swr_free(&s); });

    // The limit in samples, the unit in which saida grows.
    const std::int64_t limite = std::int64_t(LIMITE_AUDIO_SEGUNDOS * TAXA_VOZ);
    std::vector<float> saida;
    if (e.ctx->duration > 0)
        saida.reserve(size_t(std::min<std::int64_t>(limite, e.ctx->duration * TAXA_VOZ / AV_TIME_BASE + TAXA_VOZ)));

    std::unique_ptr<AVPacket, void (*)(AVPacket*)> pacote(av_packet_alloc(), [](AVPacket* p) { av_packet_free(&p); });
    std::unique_ptr<AVFrame, void (*)(AVFrame*)> quadro(av_frame_alloc(), [](AVFrame* f) { av_frame_free(&f); });
    // Weighed against each other at the end: 3 errors in 500 frames pass, 10 errors in 4 frames
    // fail, and so does a file without a single frame.
    int erros = 0, quadros = 0;

    // Appends one frame, resampled. swr_get_out_samples gives an upper bound, so the vector grows
    // by that much and is then cut to what was really written; a failed conversion adds nothing. A
    // null frame flushes the samples the resampler still holds. The limit is tested on the decoded
    // length, so a wrong duration in the header does not get round it.
    auto converter = [&](const AVFrame* q) {
        const int cabe = swr_get_out_samples(swr.get(), q ? q->nb_samples : 0);
        if (cabe <= 0) return;
        const size_t antes = saida.size();
        saida.resize(antes + size_t(cabe));
        uint8_t* destino = reinterpret_cast<uint8_t*>(saida.data() + antes);
        const int n = swr_convert(swr.get(), &destino, cabe, q ? const_cast<const uint8_t**>(q->extended_data) : nullptr,
                                  q ? q->nb_samples : 0);
        saida.resize(antes + size_t(std::max(n, 0)));
        if (std::int64_t(saida.size()) > limite)
            throw Erro(QStringLiteral("o áudio passa de %1 horas; divida a gravação em partes menores")
                           .arg(int(LIMITE_AUDIO_SEGUNDOS / 3600)));
    };
    // One packet may give several frames, so this reads until the decoder asks for more input or
    // has ended.
    auto receber = [&] {
        for (;;) {
            const int r = avcodec_receive_frame(dec.get(), quadro.get());
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return;
            if (r < 0) {
                ++erros;
                return;
            }
            ++quadros;
            converter(quadro.get());
            av_frame_unref(quadro.get());
        }
    };
    for (;;) {
        const int r = av_read_frame(e.ctx, pacote.get());
        // End of file and read errors both stop the loop; what was decoded so far is kept and
        // judged below.
        if (r < 0) break;
        if (pacote->stream_index == fluxo) {
            // A damaged packet is skipped, as players do; a file of nothing else fails below.
            if (avcodec_send_packet(dec.get(), pacote.get()) < 0) ++erros;
            receber();
        }
        av_packet_unref(pacote.get());
    }
    // A null packet tells the decoder to give up its delayed frames. These must be received before
    // the resampler is flushed, or the end of the recording would be lost or out of place.
    avcodec_send_packet(dec.get(), nullptr);
    receber();
    converter(nullptr);
    // A few bad packets are a scratch; mostly bad ones are a damaged file.
    if (quadros == 0 || erros > quadros) nao_decodifica();
    return saida;
}

// Marks speech by loudness, in frames of 30 ms. The ranges come out in order, without overlap and
// with an exclusive end. A remainder shorter than a frame is not measured, though the margin of
// the last stretch may reach into it.
std::vector<TrechoVoz> trechos_de_voz(const std::vector<float>& amostras, int silencio_minimo_ms) {
    constexpr int QUADRO = TAXA_VOZ * 30 / 1000;
    const size_t n = amostras.size() / QUADRO;
    std::vector<TrechoVoz> r;
    if (n == 0) return r;
    std::vector<double> db(n);
    for (size_t i = 0; i < n; ++i) {
        double soma = 0;
        for (int k = 0; k < QUADRO; ++k) {
            const double x = amostras[i * QUADRO + size_t(k)];
            soma += x * x;
        }
        // The small term keeps the logarithm finite: digital silence gives -120 dB.
        db[i] = 10.0 * std::log10(soma / QUADRO + 1e-12);
    }
    // The noise floor: the quieter tenth of the frames. Speech stands 12 dB above it
    // and above -45 dBFS; steady noise never does.
    std::vector<double> ordenado = db;
    const size_t p10 = n / 10;
    // nth_element reorders its input, so it works on a copy; db must stay in time order for the
    // scan below.
    std::nth_element(ordenado.begin(), ordenado.begin() + std::ptrdiff_t(p10), ordenado.end());
    // A floor of -60 dB gives -45, as -48 is too low; a floor of -40 gives -28.
    const double limiar = std::max(ordenado[p10] + 12.0, -45.0);

    // Times become whole frames, rounded down: 500 ms is 16 frames. At least one frame is needed
    // to end a stretch.
    const int pausa = std::max(1, silencio_minimo_ms / 30);
    const int margem = 200 / 30;  // 200 ms on each side, so word edges are kept
    const int minimo = 90 / 30;   // shorter bursts are clicks
    size_t i = 0;
    while (i < n) {
        if (db[i] <= limiar) {
            ++i;
            continue;
        }
        // fim stays one past the last loud frame while j runs on, so the pause that ends the
        // stretch is not part of it. A shorter pause resets silencio and is kept inside.
        size_t fim = i + 1, silencio = 0;
        size_t j = i + 1;
        for (; j < n; ++j) {
            if (db[j] > limiar) {
                fim = j + 1;
                silencio = 0;
            } else if (++silencio >= size_t(pausa)) {
                break;
            }
        }
        if (fim - i >= size_t(minimo)) {
            // Converted to signed before subtracting: with i = 2 and a margin of 6 the unsigned
            // result would wrap instead of stopping at 0.
            const std::int64_t ini = std::max<std::int64_t>(0, std::int64_t(i) - margem) * QUADRO;
            const std::int64_t ate = std::min<std::int64_t>(std::int64_t(amostras.size()),
                                                            std::int64_t(fim + size_t(margem)) * QUADRO);
            // With short pauses the margins may meet. A stretch ending at frame 20 reaches 26, and
            // the next one starting at 30 begins at 24, so the two become one.
            if (!r.empty() && ini <= r.back().fim) r.back().fim = ate;
            else r.push_back({ini, ate});
        }
        // The frames before j are already judged, so the scan resumes there; j is beyond i, so it
        // moves on each time.
        i = std::max(j, fim);
    }
    return r;
}

}  // namespace arquedoc
