// The random-weight voice model of the tests and benchmarks, without a test framework.
#include "evidence/modelo_voz_aleatorio.h"

#include <QByteArray>
#include <QFile>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace teste {

namespace {

// Builds a complete voice model in one memory buffer, in the order header, mel filters, vocabulary
// and tensors, and then writes it to disk. Escritor holds both the buffer and the random
// generator, so the order of the append calls fixes the file layout and, for a given seed, the
// values drawn. Tensors of type 1 pass each float through para_meia, which cuts the mantissa to
// ten bits without rounding, turns values below the normal half range into signed zero and values
// above it into infinity. The destination is opened only once the buffer is finished.
std::uint16_t para_meia(float f) {
    std::uint32_t x;
    std::memcpy(&x, &f, 4);
    const std::uint32_t sinal = (x >> 16) & 0x8000;
    // Moves the exponent from the float bias (127) to the half bias (15): 0.5f has the field 126,
    // so exp is 14 and the result is 14 << 10 = 0x3800.
    const int exp = int((x >> 23) & 0xFF) - 127 + 15;
    std::uint32_t mant = x & 0x7FFFFF;
    if (exp <= 0) return std::uint16_t(sinal);
    if (exp >= 31) return std::uint16_t(sinal | 0x7C00);
    return std::uint16_t(sinal | (std::uint32_t(exp) << 10) | (mant >> 13));
}

struct Escritor {
    QByteArray dados;
    std::mt19937 gerador;
    explicit Escritor(std::uint32_t s) : gerador(s) {}
    void i32(std::int32_t v) { dados.append(reinterpret_cast<const char*>(&v), 4); }
    void f32(float v) { dados.append(reinterpret_cast<const char*>(&v), 4); }
    // kind: 0 f32, 1 f16. valor: fill; NaN means random in [-escala, escala].
    void tensor(const char* nome, std::vector<int> ne, int tipo, float valor, float escala = 0.08f) {
        // The record gives the number of dimensions and the name length before the parts whose
        // size depends on them. A type 1 tensor of {3, 80, 64} ends with 15,360 values, 30,720
        // bytes.
        i32(int(ne.size()));
        i32(int(std::strlen(nome)));
        i32(tipo);
        long long n = 1;
        for (int x : ne) {
            i32(x);
            n *= x;
        }
        dados.append(nome);
        std::uniform_real_distribution<float> u(-escala, escala);
        for (long long i = 0; i < n; ++i) {
            // A constant fill draws nothing from the generator, so adding or removing such a
            // tensor leaves the random weights after it unchanged.
            const float v = std::isnan(valor) ? u(gerador) : valor;
            if (tipo == 0) {
                f32(v);
            } else {
                const std::uint16_t h = para_meia(v);
                dados.append(reinterpret_cast<const char*>(&h), 2);
            }
        }
    }
};

}  // namespace

bool gravar_modelo_voz_aleatorio(const QString& destino, std::uint32_t semente, const FormaModeloVoz& forma) {
    const int n_vocab = 51865, ctx_audio = 1500, s = forma.largura, cabecas = forma.cabecas, camadas = forma.camadas,
              ctx_texto = 448, mels = 80;
    Escritor w(semente);
    w.i32(0x67676d6c);
    // Width, heads and layers go in twice, around ctx_texto, so both sides of the model share one
    // shape.
    for (int v : {n_vocab, ctx_audio, s, cabecas, camadas, ctx_texto, s, cabecas, camadas, mels, 1}) w.i32(v);
    // Mel filters: 80 x 201, positive.
    w.i32(mels);
    w.i32(201);
    std::uniform_real_distribution<float> u(0.0f, 0.02f);
    for (int i = 0; i < mels * 201; ++i) w.f32(u(w.gerador));
    // The text tokens; the engine adds the special ones. Token 220 is the space the
    // decoder starts words with.
    const int n_texto = 50257;
    w.i32(n_texto);
    for (int i = 0; i < n_texto; ++i) {
        QByteArray t;
        if (i == 220) {
            t = " ";
        } else {
            t = " ";
            // Writes the index in base 26, lowest digit first, which keeps the tokens distinct: 26
            // gives " ab" and 27 gives " bb". The do-while lets index 0 still get a letter, " a".
            int k = i;
            do {
                t.append(char('a' + k % 26));
                k /= 26;
            } while (k > 0);
        }
        w.i32(int(t.size()));
        w.dados.append(t);
    }
    const float R = NAN;
    w.tensor("encoder.positional_embedding", {s, ctx_audio}, 0, R);
    w.tensor("encoder.conv1.weight", {3, mels, s}, 1, R);
    w.tensor("encoder.conv1.bias", {1, s}, 0, 0.0f);
    w.tensor("encoder.conv2.weight", {3, s, s}, 1, R);
    w.tensor("encoder.conv2.bias", {1, s}, 0, 0.0f);
    w.tensor("encoder.ln_post.weight", {s}, 0, 1.0f);
    w.tensor("encoder.ln_post.bias", {s}, 0, 0.0f);
    auto bloco = [&](const char* lado, bool cruzado, int camada) {
        // The returned QByteArray is a temporary that lives until the tensor call ends; tensor
        // copies the name into the buffer, so no pointer to it is kept.
        auto n = [&](const char* resto) { return QByteArray(lado) + ".blocks." + QByteArray::number(camada) + "." + resto; };
        w.tensor(n("mlp_ln.weight"), {s}, 0, 1.0f);
        w.tensor(n("mlp_ln.bias"), {s}, 0, 0.0f);
        w.tensor(n("mlp.0.weight"), {s, 4 * s}, 1, R);
        w.tensor(n("mlp.0.bias"), {4 * s}, 0, 0.0f);
        w.tensor(n("mlp.2.weight"), {4 * s, s}, 1, R);
        w.tensor(n("mlp.2.bias"), {s}, 0, 0.0f);
        // A decoder layer repeats the whole attention set under "cross_attn"; in each set the key
        // has a weight but no bias.
        for (const char* a : cruzado ? std::vector<const char*>{"attn", "cross_attn"} : std::vector<const char*>{"attn"}) {
            const QByteArray b(a);
            w.tensor(n(b + "_ln.weight"), {s}, 0, 1.0f);
            w.tensor(n(b + "_ln.bias"), {s}, 0, 0.0f);
            w.tensor(n(b + ".query.weight"), {s, s}, 1, R);
            w.tensor(n(b + ".query.bias"), {s}, 0, 0.0f);
            w.tensor(n(b + ".key.weight"), {s, s}, 1, R);
            w.tensor(n(b + ".value.weight"), {s, s}, 1, R);
            w.tensor(n(b + ".value.bias"), {s}, 0, 0.0f);
            w.tensor(n(b + ".out.weight"), {s, s}, 1, R);
            w.tensor(n(b + ".out.bias"), {s}, 0, 0.0f);
        }
    };
    for (int i = 0; i < camadas; ++i) bloco("encoder", false, i);
    w.tensor("decoder.positional_embedding", {s, ctx_texto}, 0, R);
    w.tensor("decoder.token_embedding.weight", {s, n_vocab}, 1, R, 0.5f);
    w.tensor("decoder.ln.weight", {s}, 0, 1.0f);
    w.tensor("decoder.ln.bias", {s}, 0, 0.0f);
    for (int i = 0; i < camadas; ++i) bloco("decoder", true, i);
    QFile f(destino);
    // A short write or a failed flush also gives false, and a partial file may then stay at the
    // destination.
    return f.open(QIODevice::WriteOnly) && f.write(w.dados) == w.dados.size() && f.flush();
}


}  // namespace teste
