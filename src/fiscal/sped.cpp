/*
 * Turns a bar-separated SPED text file into a list of register positions, per-code counts and
 * header data, then checks, exports or compares that result. ler_sped chooses how many stretches
 * to use, _ler_sped_em_trechos cuts the file at line starts, and ler_trecho feeds a bounded buffer
 * through varrer into an Analisador for each stretch. juntar then merges the stretches in file
 * order into one LeituraSped. Field texts are not kept, so later walks and the spreadsheet export
 * reopen the file and refuse it when its size differs from the one read.
 */
#include "fiscal/sped.h"

#include "comum/arquivos.h"
#include "comum/erro.h"
#include "comum/numeros.h"
#include "comum/planilha.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QThread>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <emmintrin.h>
#include <array>
#include <cerrno>
#include <cstring>
#include <exception>
#include <sys/mman.h>
#include <unistd.h>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>

namespace arquedoc {

namespace {

// 0x85 and 0xA0 are the Latin-1 next-line and no-break space. The test works on single bytes,
// before the encoding of the file is known.
inline bool branco(unsigned char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f' || c == 0x85 || c == 0xA0;
}

// The result is a view into the caller's bytes, so it lives only as long as they do. A text made
// up entirely of blanks comes back empty, which callers take as "no code".
std::string_view aparar(std::string_view s) {
    while (!s.empty() && branco(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && branco(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

QString latin1(std::string_view s) { return QString::fromLatin1(s.data(), qsizetype(s.size())); }
QString texto_de(std::string_view s, bool utf8) {
    return utf8 ? QString::fromUtf8(s.data(), qsizetype(s.size())) : latin1(s);
}
// A text read as Latin-1 (byte for byte) read again as UTF-8.
QString como_utf8(const QString& s) { return QString::fromUtf8(s.toLatin1()); }

// Pieces after the code of a line whose second bar is at segunda.
QStringList campos_apos(const char* segunda, const char* fim, bool utf8 = false) {
    // With segunda at the second bar of "|C170|1|ABC|", the pieces are "1" and "ABC"; without the
    // final bar they are the same. An empty piece between two bars is kept, so field positions do
    // not shift.
    QStringList r;
    const char* p = segunda + 1;
    for (;;) {
        const char* barra = static_cast<const char*>(std::memchr(p, '|', size_t(fim - p)));
        if (!barra) {
            if (p != fim) r << texto_de({p, size_t(fim - p)}, utf8);  // the empty piece after a final bar is dropped
            break;
        }
        r << texto_de({p, size_t(barra - p)}, utf8);
        p = barra + 1;
    }
    return r;
}

// "|J990|", "|9999|": the start of a register, which ends an unterminated J800 note.
bool parece_registro(const char* p, std::size_t n) {
    // The fixed bar at p[5] is what keeps "|J800FIM|" from passing as a register: there p[5] is
    // "F", so the end mark still reaches the note handling in Analisador::linha.
    if (n < 6 || p[0] != '|' || p[5] != '|') return false;
    const auto maiuscula_ou_digito = [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z'); };
    return maiuscula_ou_digito(p[1]) && std::isdigit(static_cast<unsigned char>(p[2])) &&
           std::isdigit(static_cast<unsigned char>(p[3])) && std::isdigit(static_cast<unsigned char>(p[4]));
}

bool contem(const char* p, std::size_t n, std::string_view agulha) {
    return std::string_view(p, n).find(agulha) != std::string_view::npos;
}

// is_transparent, together with std::equal_to<> in the map, allows a lookup by string_view, so no
// std::string is built for a code already known.
struct HashTexto {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

// Compares against '0' to '9' rather than using QChar::isDigit, which also accepts digits of other
// scripts. identificar uses it to find which header field holds a date.
bool oito_digitos(const QString& s) {
    if (s.size() != 8) return false;
    for (QChar c : s)
        if (c < QChar('0') || c > QChar('9')) return false;
    return true;
}

// Fills the identification from the fields of the 0000 register. The first field tells the kind of
// file, and the kind decides at which field numbers the period, company and CNPJ are read.
void identificar(LeituraSped& r, const QStringList& campos) {
    // Field numbers count from 1, the code itself not included. A number past the end gives an
    // empty text, so a short header yields blank entries instead of failing.
    const auto f = [&](int i) { return i <= campos.size() ? campos.at(i - 1).trimmed() : QString(); };
    auto& id = r.identificacao;
    const QString primeiro = f(1).toUpper();
    // These starting values are the EFD ICMS/IPI positions; the other kinds overwrite them below.
    int layout = 1, inicio = 3, fim = 4, empresa = 5, cnpj = 6;
    // LECF has to be tested before LEC, because a text that starts with LECF also starts with LEC
    // and an ECF would otherwise be taken for an ECD.
    if (primeiro.startsWith(QStringLiteral("LECF"))) {
        // ECF: LECF, version, CNPJ, name, ..., start and end at 9 and 10.
        id.insert(QStringLiteral("escrituracao"), QStringLiteral("ECF"));
        id.insert(QStringLiteral("tipo"), QStringLiteral("ECF"));
        layout = 2, cnpj = 3, empresa = 4, inicio = 9, fim = 10;
    } else if (primeiro.startsWith(QStringLiteral("LEC"))) {
        id.insert(QStringLiteral("escrituracao"), QStringLiteral("ECD"));
        id.insert(QStringLiteral("tipo"), QStringLiteral("ECD"));
        layout = 1, inicio = 2, fim = 3, empresa = 4, cnpj = 5;
    } else {
        id.insert(QStringLiteral("escrituracao"), QStringLiteral("EFD"));
        // The place of the start date separates the two EFD kinds: eight digits in field 5 but not
        // in field 3 mean Contribuições. A header with dates in neither place falls to ICMS/IPI.
        if (!oito_digitos(f(3)) && oito_digitos(f(5))) {
            // EFD-Contribuições: version, kind, special situation, previous receipt, then the period.
            id.insert(QStringLiteral("tipo"), QStringLiteral("EFD-Contribuições"));
            inicio = 5, fim = 6, empresa = 7, cnpj = 8;
        } else {
            id.insert(QStringLiteral("tipo"), QStringLiteral("EFD ICMS/IPI"));
        }
    }
    id.insert(QStringLiteral("layout"), f(layout));
    id.insert(QStringLiteral("inicio"), f(inicio));
    id.insert(QStringLiteral("fim"), f(fim));
    id.insert(QStringLiteral("empresa"), f(empresa));
    id.insert(QStringLiteral("cnpj"), f(cnpj));
}

// Strict UTF-8 over a span, without allocating (no overlong forms, surrogates or code
// points above U+10FFFF): the check of each line with high bytes.
bool utf8_valido(const char* p, std::size_t n) {
    const auto* s = reinterpret_cast<const unsigned char*>(p);
    std::size_t i = 0;
    while (i < n) {
        const unsigned char c = s[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        // k is how many bytes follow the lead byte. Leads 0x80 to 0xC1 and 0xF5 upward reach the
        // final else: they are continuation bytes, would start overlong forms, or lie beyond the
        // Unicode range.
        std::size_t k;
        unsigned char min = 0x80, max = 0xBF;  // range of the second byte
        if (c >= 0xC2 && c <= 0xDF) k = 1;
        else if (c == 0xE0) k = 2, min = 0xA0;
        else if (c == 0xED) k = 2, max = 0x9F;  // no surrogates
        else if (c >= 0xE1 && c <= 0xEF) k = 2;
        else if (c == 0xF0) k = 3, min = 0x90;
        else if (c >= 0xF1 && c <= 0xF3) k = 3;
        else if (c == 0xF4) k = 3, max = 0x8F;  // nothing above U+10FFFF
        else return false;
        // A sequence cut off by the end of the span is invalid: a lone 0xC3 as the last byte has n
        // - i = 1 and k = 1. This test also keeps the reads below inside the span.
        if (n - i <= k) return false;
        // Only the second byte can have a narrowed range; the remaining ones just need the
        // 10xxxxxx form.
        if (s[i + 1] < min || s[i + 1] > max) return false;
        for (std::size_t j = 2; j <= k; ++j)
            if ((s[i + j] & 0xC0) != 0x80) return false;
        i += k + 1;
    }
    return true;
}

// Receives the lines of one stretch in file order and writes positions, codes and blocks straight
// into the LeituraSped it was given. J800 notes and the 9999 stop depend on earlier lines, so
// lines cannot be fed out of order. concluir must run after the last line, since the counts reach
// the blocks only there.
class Analisador {
public:
    // -1 marks a first byte that has no block yet; 0 would not do, being the index of the first
    // block.
    explicit Analisador(LeituraSped& r) : r_(r) { bloco_de_.fill(-1); }

    bool encerrado() const { return encerrado_; }

    // One physical line (without its break) at byte offset deslocamento.
    // barras: how many "|" the line has; b1, b2: offsets of the first two (-1 when absent);
    // alto: the line may hold bytes above 0x7F.
    void linha(const char* p, std::size_t n, std::int64_t deslocamento, std::uint32_t numero, int barras, int b1_, int b2_,
               bool alto) {
        // Done before the note and bar tests below, so that note text and lines without a register
        // also count in the verdict on the encoding. alto is coarse, hence the exact ascii test
        // before multibyte_ is set.
        if (alto && utf8_) {
            // Only lines with such bytes are looked at; one invalid sequence settles it.
            if (utf8_valido(p, n)) multibyte_ = multibyte_ || !ascii(p, n);
            else utf8_ = false;
        }
        // While a note is open, a line that does not look like a register belongs to it, even if
        // it contains bars.
        if (em_j800_) {
            if (!parece_registro(p, n)) {
                PosicaoSped& pos = r_.registros[j800_];
                // The note's register is stretched to the end of this line, the breaks in between
                // included. A note that starts at offset 1000 and goes on with a 50-byte line at
                // 1200 gets a size of 250. The size field has 32 bits, so the value is capped
                // instead of wrapping round.
                pos.tamanho = std::uint32_t(std::min<std::int64_t>(deslocamento + std::int64_t(n) - pos.inicio, UINT32_MAX));
                juntou_ = true;
                if (contem(p, n, "J800FIM|")) fechar_j800();
                return;
            }
            // A register start ends the note without its end mark, and the line then goes on below
            // as an ordinary register.
            fechar_j800();
        }
        // Without a second bar there is no code. The line leaves no position, but its number has
        // already been counted by varrer_bloco.
        if (b2_ < 0) return;
        const char* fim = p + n;
        const char* b1 = p + b1_;
        const char* b2 = p + b2_;
        const std::string_view codigo = aparar({b1 + 1, size_t(b2 - b1 - 1)});
        if (codigo.empty()) return;
        // Counts the pieces after the code just as campos_apos would split them: "|C170|1|ABC|"
        // has 4 bars and "|C170|1|ABC" has 3, and both give 2. b2_ >= 0 ensures that n is not zero
        // here.
        const int campos = p[n - 1] == '|' ? barras - 2 : barras - 1;
        if (campos > r_.max_campos) r_.max_campos = campos;

        std::uint32_t indice;
        if (codigo.size() == 4) {
            // A four-byte code fits a 32-bit key that is only compared for equality, so byte order
            // does not matter. memcpy avoids an unaligned read.
            std::uint32_t chave;
            std::memcpy(&chave, codigo.data(), 4);
            // Runs of the same code are answered from the last lookup without touching the map.
            if (chave == ultima_chave_) {
                indice = ultimo_indice_;
            } else {
                auto it = indices4_.find(chave);
                if (it == indices4_.end()) {
                    indice = novo_codigo(codigo, b2, fim);
                    indices4_.emplace(chave, indice);
                } else {
                    indice = it->second;
                }
                ultima_chave_ = chave;
                ultimo_indice_ = indice;
            }
        } else {
            // Codes of other lengths live in their own map, which novo_codigo fills itself;
            // four-byte codes are added to indices4_ by the branch above.
            auto it = indices_.find(codigo);
            indice = it == indices_.end() ? novo_codigo(codigo, b2, fim) : it->second;
        }
        ++contagens_[indice];
        // One position per counted register: concluir takes the total from the size of this list,
        // so the count above and this push must stay together.
        r_.registros.push_back({deslocamento, std::uint32_t(n), numero, indice});

        switch (especial_[indice]) {
        case Especial::Abertura:
            // Only the first 0000 identifies the file; a repeated one is still counted and listed.
            if (!identificado_) {
                identificado_ = true;
                identificar(r_, campos_apos(b2, fim));
            }
            break;
        case Especial::Contagem: {
            const QStringList c = campos_apos(b2, fim);
            // value() gives an empty text for a missing field, so a short 9900 is recorded too.
            // The quantity is kept as written, for the messages, and trimmed when conferir_sped
            // reads it as a number.
            r_.declaracoes_9900.emplace_back(c.value(0).trimmed(), c.value(1));
            break;
        }
        // The 9999 line is already counted and listed at this point. varrer_bloco sees the flag
        // after this call and stops the scan.
        case Especial::Fim: encerrado_ = true; break;
        case Especial::Nota:
            // A note that has its end mark on the same line is an ordinary register. Otherwise
            // j800_ remembers the register just added, whose size the following lines extend.
            if (!contem(b2, size_t(fim - b2), "J800FIM|")) {
                em_j800_ = true;
                juntou_ = false;
                j800_ = r_.registros.size() - 1;
            }
            break;
        case Especial::Nenhum: break;
        }
    }

    // Counts are kept in a flat list by code index while reading and copied into the blocks once,
    // here. An open note is closed first so that it enters notas_j800.
    void concluir() {
        if (em_j800_) fechar_j800();
        r_.total = std::int64_t(r_.registros.size());
        for (std::size_t i = 0; i < contagens_.size(); ++i) {
            const auto [b, k] = lugar_[i];
            r_.blocos[b].registros[k].second = contagens_[i];
        }
    }

    bool em_j800() const { return em_j800_; }
    bool utf8() const { return utf8_; }
    bool multibyte() const { return multibyte_; }
    const std::vector<std::int64_t>& contagens() const { return contagens_; }

    // A line too long to be a register: skipped, its number kept for the report.
    void danificada(std::uint32_t numero) {
        // The skipped line also ends an open note; text after it is no longer joined to that
        // note's register.
        if (em_j800_) fechar_j800();
        r_.linhas_danificadas.push_back(numero);
    }

private:
    void fechar_j800() {
        em_j800_ = false;
        // Counts the notes that took in at least one further line; one closed straight away by the
        // next register does not add to the number.
        if (juntou_) ++r_.notas_j800;
    }

    // Registers a code seen for the first time and returns its index. codigos, primeiro_campo,
    // contagens_, especial_ and lugar_ are all addressed by that index, so each must gain exactly
    // one entry per call.
    std::uint32_t novo_codigo(std::string_view codigo, const char* b2, const char* fim) {
        const std::uint32_t indice = std::uint32_t(r_.codigos.size());
        const QString c = latin1(codigo);
        r_.codigos << c;
        // Keeps the first field of the code's first occurrence, which is where conferir_sped later
        // finds the totals declared by the closing registers. If the line ends at the second bar
        // the search length is 0 and the field is empty.
        const char* barra = static_cast<const char*>(std::memchr(b2 + 1, '|', size_t(fim - b2 - 1)));
        r_.primeiro_campo << latin1({b2 + 1, size_t((barra ? barra : fim) - b2 - 1)});
        if (codigo.size() != 4) indices_.emplace(std::string(codigo), indice);
        contagens_.push_back(0);
        especial_.push_back(codigo == "0000"   ? Especial::Abertura
                            : codigo == "9900" ? Especial::Contagem
                            : codigo == "9999" ? Especial::Fim
                            : codigo == "J800" ? Especial::Nota
                                               : Especial::Nenhum);
        // A block is named by the first byte of its codes. The unsigned cast keeps a byte above
        // 0x7F from becoming a negative index into the table.
        const unsigned char b = static_cast<unsigned char>(codigo.front());
        if (bloco_de_[b] < 0) {
            bloco_de_[b] = int(r_.blocos.size());
            r_.blocos.push_back({c.left(1), {}});
        }
        // The reference is taken after the push_back above, which may move the blocks in memory.
        // lugar_ holds indices and not pointers for the same reason.
        auto& regs = r_.blocos[std::size_t(bloco_de_[b])].registros;
        lugar_.emplace_back(std::size_t(bloco_de_[b]), regs.size());
        regs.emplace_back(c, 0);
        return indice;
    }

    LeituraSped& r_;
    std::unordered_map<std::string, std::uint32_t, HashTexto, std::equal_to<>> indices_;
    std::vector<std::int64_t> contagens_;
    // Codes the reader acts on: the header, the 9900 counts, the end, the J800 note.
    enum class Especial : std::uint8_t { Nenhum, Abertura, Contagem, Fim, Nota };
    std::vector<Especial> especial_;
    std::vector<std::pair<std::size_t, std::size_t>> lugar_;  // code -> (block, position in block)
    std::array<int, 256> bloco_de_{};
    std::unordered_map<std::uint32_t, std::uint32_t> indices4_;  // the usual four-character codes
    std::uint32_t ultima_chave_ = 0;
    std::uint32_t ultimo_indice_ = 0;
    bool identificado_ = false;
    bool encerrado_ = false;
    bool em_j800_ = false;
    bool juntou_ = false;
    std::size_t j800_ = 0;
    bool utf8_ = true;        // every line with high bytes so far is valid UTF-8
    bool multibyte_ = false;  // and some of them hold a multi-byte character

    static bool ascii(const char* p, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i)
            if (static_cast<unsigned char>(p[i]) >= 0x80) return false;
        return true;
    }
};

// Texts are kept byte for byte (Latin-1) while reading; a UTF-8 file has them read again.
void decodificar_utf8(LeituraSped& r) {
    // The flag also tells the later passes over the file how to decode fields. This must run just
    // once per reading: converting back to Latin-1 a text already decoded would spoil its
    // characters.
    r.utf8 = true;
    r.codificacao = QStringLiteral("UTF-8");
    for (QString& c : r.codigos) c = como_utf8(c);
    for (QString& c : r.primeiro_campo) c = como_utf8(c);
    for (auto& [codigo, quantidade] : r.declaracoes_9900) {
        codigo = como_utf8(codigo);
        quantidade = como_utf8(quantidade);
    }
    for (ContagemBloco& b : r.blocos) {
        b.bloco = como_utf8(b.bloco);
        for (auto& [codigo, n] : b.registros) codigo = como_utf8(codigo);
    }
    for (auto it = r.identificacao.begin(); it != r.identificacao.end(); ++it) it.value() = como_utf8(it.value());
}

// Set bits of a 32-bit mask (no popcnt instruction assumed on the target).
inline int bits32(std::uint32_t m) {
    // Sums neighbouring bits into pairs, pairs into groups of four, then into bytes; the
    // multiplication adds the four bytes into the top one. For m = 11 (binary 1011) the first step
    // gives 6 (01 10), the second 2 + 1 = 3.
    m = m - ((m >> 1) & 0x55555555u);
    m = (m & 0x33333333u) + ((m >> 2) & 0x33333333u);
    m = (m + (m >> 4)) & 0x0F0F0F0Fu;
    return int((m * 0x01010101u) >> 24);
}

// One pass over the bytes with 32-byte compares: line breaks (LF, CR LF, lone CR)
// and bars are found together, bars counted by popcount. Returns where the first
// line not yet complete starts.
// saida(inicio, tamanho, proximo, barras, b1, b2, alto) receives each line; false stops.
// alto: some byte of the line's 32-byte stretches is above 0x7F.
template <class Saida>
std::size_t varrer(Saida&& saida, const char* buf, std::size_t cheio, bool eof) {
    const __m128i nl = _mm_set1_epi8('\n'), cr = _mm_set1_epi8('\r'), barra = _mm_set1_epi8('|');
    std::size_t inicio = 0;  // of the current line
    int barras = 0, b1 = -1, b2 = -1;
    bool alto = false;
    // Takes a mask of bars that belong to the current line, with bit 0 at buffer offset pos. The
    // first two are peeled off one by one for their offsets, the rest are just counted. With pos
    // 64, inicio 70 and bit 6 set, the offset is 0. Bits before inicio must have been cleared by
    // the caller.
    const auto contar = [&](std::uint32_t m, std::size_t pos) {
        while (b2 < 0 && m) {
            const int off = int(pos + std::size_t(__builtin_ctz(m)) - inicio);
            if (b1 < 0) b1 = off;
            else b2 = off;
            ++barras;
            m &= m - 1;
        }
        barras += bits32(m);
    };
    std::size_t pos = 0;
    while (pos < cheio) {
        // One bit per byte: mq for line breaks, mb for bars. ma says no more than whether there is
        // a high byte somewhere in the 32, since the masks of both halves are merged.
        std::uint32_t mq, mb, ma;
        std::size_t largura;
        // The wide load is used only when 32 bytes remain, so nothing past cheio is read; the tail
        // builds the same masks byte by byte.
        if (cheio - pos >= 32) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(buf + pos));
            const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(buf + pos + 16));
            mq = std::uint32_t(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, nl), _mm_cmpeq_epi8(v, cr)))) |
                 (std::uint32_t(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(w, nl), _mm_cmpeq_epi8(w, cr)))) << 16);
            mb = std::uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(v, barra))) |
                 (std::uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(w, barra))) << 16);
            ma = std::uint32_t(_mm_movemask_epi8(_mm_or_si128(v, w)));
            largura = 32;
        } else {
            mq = mb = ma = 0;
            largura = cheio - pos;
            for (std::size_t k = 0; k < largura; ++k) {
                const char c = buf[pos + k];
                if (c == '\n' || c == '\r') mq |= 1u << k;
                else if (c == '|') mb |= 1u << k;
                if (static_cast<unsigned char>(c) >= 0x80) ma = 1;
            }
        }
        // Coarse on purpose: a line is flagged when its stretch has a high byte, and the
        // flagged lines are checked exactly.
        if (ma) alto = true;
        bool recarregar = false;
        while (mq) {
            const unsigned e = unsigned(__builtin_ctz(mq));
            // Passes just the bars before the break: with e = 5 the mask is binary 11111. e is at
            // most 31, so the shift stays defined.
            contar(mb & ((1u << e) - 1), pos);
            const std::size_t fim = pos + e;
            std::size_t prox = fim + 1;
            if (buf[fim] == '\r') {
                // A CR in the last byte of the buffer is undecided until more data or the end
                // arrives. Returning inicio leaves the whole line to be scanned again; treating it
                // as complete would make a following LF look like an empty line and put the line
                // numbers out.
                if (fim + 1 < cheio) prox = buf[fim + 1] == '\n' ? fim + 2 : fim + 1;
                else if (!eof) return inicio;  // its "\n" may come with the next read
            }
            const bool seguir = saida(inicio, fim - inicio, prox, barras, b1, b2, alto);
            barras = 0, b1 = -1, b2 = -1;
            // The next line inherits the flag if it begins inside this same stretch of bytes,
            // because ma does not tell on which side of the break the high byte lies.
            alto = ma != 0 && prox - pos < largura;
            inicio = prox;
            if (!seguir) return inicio;
            // The next line starts at or past the end of these bytes. With pos 0, a CR at 31 and
            // its LF at 32, prox is 33: going on from there skips the LF, and the shift below is
            // never asked for 32 bits or more.
            if (prox - pos >= largura) {
                pos = prox;
                recarregar = true;
                break;
            }
            // Clears everything up to the start of the next line, including the LF of a CR LF
            // pair, which would otherwise count as a break of its own.
            const std::uint32_t feitos = (1u << (prox - pos)) - 1;
            mq &= ~feitos;
            mb &= ~feitos;
        }
        if (recarregar) continue;
        // The bars left over belong to a line that runs on into the next bytes; its counters are
        // carried along.
        contar(mb, pos);
        pos += largura;
    }
    // A last line without a break is delivered only at the end of the data. Before that it stays
    // in the buffer for the caller to complete.
    if (eof && inicio < cheio) {
        saida(inicio, cheio - inicio, cheio, barras, b1, b2, alto);
        inicio = cheio;
    }
    return inicio;
}

std::size_t varrer_bloco(Analisador& a, const char* buf, std::size_t cheio, bool eof, std::int64_t base,
                         std::uint32_t& numero) {
    // Splitting the scan across threads was measured slower: the analyser's pass over
    // the lines, not the scan, is the long pole, and it must run in file order.
    return varrer([&](std::size_t inicio, std::size_t tamanho, std::size_t, int barras, int b1, int b2, bool alto) {
        a.linha(buf + inicio, tamanho, base + std::int64_t(inicio), ++numero, barras, b1, b2, alto);
        return !a.encerrado();
    }, buf, cheio, eof);
}

// NUL and 0x1A bytes are treated as padding like the blanks, so they alone after the 9999 do not
// make a file count as signed.
bool algo_alem_de_brancos(const char* p, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i)
        if (!branco(static_cast<unsigned char>(p[i])) && p[i] != '\0' && p[i] != '\x1a') return true;
    return false;
}

// What a file that is plainly not a SPED is, from its first bytes; empty when it may be one.
QString outro_formato(const char* p, std::size_t n) {
    std::string_view s(p, n);
    // A byte order mark and leading blanks are skipped so that they do not hide the signature of
    // the format.
    if (s.substr(0, 3) == "\xEF\xBB\xBF") s.remove_prefix(3);
    while (!s.empty() && branco(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    // substr shortens itself at the end of the data, so a file smaller than the signature simply
    // does not match.
    const auto comeca = [&](std::string_view x) { return s.substr(0, x.size()) == x; };
    if (comeca("%PDF")) return QStringLiteral("um PDF");
    if (comeca("PK\x03\x04") || comeca("PK\x05\x06") || comeca("PK\x07\x08"))
        return QStringLiteral("um arquivo compactado (.zip) ou um documento do Office");
    if (comeca("\x1F\x8B") || comeca("Rar!") || comeca("7z\xBC\xAF")) return QStringLiteral("um arquivo compactado");
    if (comeca("\xD0\xCF\x11\xE0")) return QStringLiteral("um documento do Office");
    if (comeca("{\\rtf")) return QStringLiteral("um documento RTF");
    if (comeca("\x89PNG") || comeca("\xFF\xD8\xFF") || comeca("GIF8")) return QStringLiteral("uma imagem");
    if (comeca("<")) return QStringLiteral("um XML ou HTML");
    // Tested last, because several of the formats above usually contain NUL bytes too and would
    // get this vaguer name.
    if (s.substr(0, 65536).find('\0') != std::string_view::npos) return QStringLiteral("um arquivo binário, não de texto");
    return {};
}

}  // namespace

// Splits one line by the same rules as Analisador::linha: text before the first bar is ignored,
// the code is trimmed and an empty one is refused. A position kept by the reader therefore splits
// again as long as the bytes are unchanged, and callers take nullopt to mean that they changed.
// For a joined J800 note, the line breaks stay inside the fields.
std::optional<RegistroSped> dividir_linha_sped(const QByteArray& linha, std::int64_t numero, bool utf8) {
    const char* p = linha.constData();
    const char* fim = p + linha.size();
    const char* b1 = static_cast<const char*>(std::memchr(p, '|', size_t(linha.size())));
    if (!b1) return std::nullopt;
    const char* b2 = static_cast<const char*>(std::memchr(b1 + 1, '|', size_t(fim - b1 - 1)));
    if (!b2) return std::nullopt;
    const std::string_view codigo = aparar({b1 + 1, size_t(b2 - b1 - 1)});
    if (codigo.empty()) return std::nullopt;
    RegistroSped r;
    r.linha = numero;
    r.registro = texto_de(codigo, utf8);
    r.bloco = r.registro.left(1);
    r.campos = campos_apos(b2, fim, utf8);
    return r;
}

namespace {

// One stretch of the file, read by its own analyser: line numbers counted from the
// stretch's first line, codes in the order the stretch first shows them.
struct Trecho {
    LeituraSped leitura;
    // Indexed like leitura.codigos of this same stretch; juntar translates the indices to those of
    // the whole file.
    std::vector<std::int64_t> contagens;
    // Includes blank and damaged lines, because juntar adds it to the line numbers of the
    // stretches that follow.
    std::uint32_t linhas = 0;
    bool encerrado = false;
    bool j800_aberto = false;  // a J800 note runs on into the next stretch
    bool utf8 = true;
    bool multibyte = false;
};

QString erro_de_sistema() { return QString::fromLocal8Bit(std::strerror(errno)); }

// pread takes the offset as an argument and leaves the descriptor's own position alone, which lets
// several threads read through one fd. It may return fewer bytes than asked, and 0 at the end of
// the file. A read interrupted by a signal is tried again.
std::size_t ler_em(int fd, char* destino, std::size_t n, std::int64_t posicao, const QString& nome) {
    for (;;) {
        const ssize_t lidos = ::pread(fd, destino, n, off_t(posicao));
        if (lidos >= 0) return std::size_t(lidos);
        if (errno != EINTR) throw Erro(QStringLiteral("Não consegui ler %1: %2").arg(nome, erro_de_sistema()));
    }
}

// Reads [inicio, fim) through a bounded buffer: each line once, from the kernel's copy
// straight into the scan; a line longer than any register is skipped as damaged.
void ler_trecho(int fd, std::int64_t tamanho, std::int64_t inicio, std::int64_t fim, Trecho& t, const QString& nome) {
    LeituraSped& r = t.leitura;
    // A typical line has some 60 bytes; reserving avoids regrowing a big vector.
    r.registros.reserve(std::size_t(std::min<std::int64_t>((fim - inicio) / 48 + 16, 1 << 26)));
    Analisador a(r);
    // Small enough to stay in the cache between the copy from the kernel and the scan.
    std::vector<char> buf(std::size_t(256) << 10);
    std::size_t cheio = 0;
    // Between steps base + cheio equals posicao; the moves of the buffer below have to keep this,
    // or the stored offsets would point to the wrong bytes.
    std::int64_t base = inicio;     // file offset of buf[0]
    std::int64_t posicao = inicio;  // of the next read
    std::uint32_t numero = 0;
    bool eof = false;
    // Stops at fim, so lines of the next stretch are not read here. A result of 0 therefore means
    // the end of the stretch, and eof below has that sense as well.
    const auto ler = [&](char* destino, std::size_t n) {
        const std::size_t lidos =
            ler_em(fd, destino, std::size_t(std::min<std::int64_t>(std::int64_t(n), fim - posicao)), posicao, nome);
        posicao += std::int64_t(lidos);
        return lidos;
    };
    for (;;) {
        // The buffer is full, the scan found no complete line to remove from it, and it has
        // already grown to the limit.
        if (!eof && cheio == buf.size() && buf.size() >= LIMITE_LINHA_SPED) {
            // No register is that long: drop the line up to its break, whatever its size.
            bool quebra = false, cr_no_fim = false;
            cheio = 0;
            while (!quebra) {
                const std::size_t n = ler(buf.data(), buf.size());
                if (n == 0) {
                    eof = true;
                    break;
                }
                std::size_t i = 0;
                // The previous read ended in a CR, so the line is over; an LF at the start of this
                // read is part of the same break.
                if (cr_no_fim) {
                    quebra = true;
                    if (buf[0] == '\n') i = 1;
                } else {
                    while (i < n && buf[i] != '\n' && buf[i] != '\r') ++i;
                    if (i == n) continue;
                    if (buf[i] == '\r' && i + 1 == n) {
                        cr_no_fim = true;
                        continue;
                    }
                    quebra = true;
                    i += buf[i] == '\r' && buf[i + 1] == '\n' ? 2 : 1;
                }
                // What was read past the break starts the next line, so it moves to the front and
                // base is worked out again from the read position.
                std::memmove(buf.data(), buf.data() + i, n - i);
                cheio = n - i;
                base = posicao - std::int64_t(cheio);
            }
            // However many bytes were dropped, they count as one line, which keeps the numbers of
            // the following lines right.
            a.danificada(++numero);
            if (eof && cheio == 0) break;
        }
        if (!eof) {
            // No room is left but the limit is not reached: doubling lets a long line fit, and the
            // buffer keeps that size afterwards.
            if (cheio == buf.size()) buf.resize(buf.size() * 2);
            const std::size_t lidos = ler(buf.data() + cheio, buf.size() - cheio);
            // The scan still runs once more with eof set, which delivers a last line without a
            // break and settles a CR left pending.
            if (lidos == 0) eof = true;
            cheio += lidos;
        }
        const std::size_t p = varrer_bloco(a, buf.data(), cheio, eof, base, numero);
        if (a.encerrado()) {
            // Nothing follows 9999 in a plain file; a signed one carries its signature here.
            bool resto = algo_alem_de_brancos(buf.data() + p, cheio - p);
            // The buffer had nothing more to show, so up to 64 KB after it are sampled. This goes
            // through ler_em and not ler, because the bytes may lie beyond the end of this
            // stretch.
            if (!resto && base + std::int64_t(cheio) < tamanho) {
                char amostra[65536];
                const std::size_t n = ler_em(fd, amostra, sizeof amostra, base + std::int64_t(cheio), nome);
                resto = n > 0 && algo_alem_de_brancos(amostra, n);
            }
            r.assinado = resto;
            break;
        }
        // Keeps the start of the unfinished line and moves it to the front, so the next read
        // continues right after it.
        std::memmove(buf.data(), buf.data() + p, cheio - p);
        base += std::int64_t(p);
        cheio -= p;
        if (eof) break;
    }
    t.linhas = numero;
    t.encerrado = a.encerrado();
    // Must be read before concluir, which closes an open note and would leave this false.
    t.j800_aberto = a.em_j800() && !t.encerrado;
    t.utf8 = a.utf8();
    t.multibyte = a.multibyte();
    a.concluir();
    t.contagens = a.contagens();
}

// Where the line after offset q starts (just past its break), or the end of the file.
std::int64_t inicio_de_linha(int fd, std::int64_t q, std::int64_t tamanho, const QString& nome) {
    // q normally falls in the middle of a line, and the search goes to the first break at or after
    // it. With q = 1000 and a CR LF at 1020 and 1021 the result is 1022; with a lone LF at 1020 it
    // is 1021. If no break is found, the end of the file is returned and the caller makes no cut
    // there.
    char janela[65536];
    while (q < tamanho) {
        const std::size_t n = ler_em(fd, janela, sizeof janela, q, nome);
        if (n == 0) break;
        for (std::size_t i = 0; i < n; ++i) {
            if (janela[i] != '\n' && janela[i] != '\r') continue;
            if (janela[i] == '\n') return q + std::int64_t(i) + 1;
            // CR: the break takes the LF after it, when there is one.
            char seguinte = 0;
            // When the CR is the last byte of the window, the byte after it is read separately, so
            // that a cut cannot fall between CR and LF.
            if (i + 1 < n) seguinte = janela[i + 1];
            else if (q + std::int64_t(n) < tamanho) ler_em(fd, &seguinte, 1, q + std::int64_t(n), nome);
            return q + std::int64_t(i) + (seguinte == '\n' ? 2 : 1);
        }
        q += std::int64_t(n);
    }
    return tamanho;
}

// The stretches joined in file order, as one reader going through them would have seen them.
void juntar(std::vector<Trecho>& trechos, LeituraSped& r) {
    // Stretches after the first one that met 9999 are left out, just as a single reader would have
    // stopped there.
    std::size_t usados = 0;
    for (const Trecho& t : trechos) {
        ++usados;
        if (t.encerrado) break;
    }
    QHash<QString, std::uint32_t> indice;
    // For each stretch, its own code index to the one of the whole file. If stretch 0 has 0000 and
    // C100, and stretch 1 has C100 and C170, the table of stretch 1 is {1, 2}.
    std::vector<std::vector<std::uint32_t>> globais(usados);
    std::vector<std::uint32_t> linhas_antes_de(usados);
    std::vector<std::int64_t> contagens;
    std::vector<std::pair<std::size_t, std::size_t>> lugar;
    std::uint32_t linhas_antes = 0;
    for (std::size_t k = 0; k < usados; ++k) {
        Trecho& t = trechos[k];
        LeituraSped& l = t.leitura;
        std::vector<std::uint32_t>& global = globais[k];
        global.resize(std::size_t(l.codigos.size()));
        for (qsizetype i = 0; i < l.codigos.size(); ++i) {
            const QString& c = l.codigos.at(i);
            // Codes are compared while still read as Latin-1, one character per byte, so equal
            // bytes meet in one entry whatever the encoding turns out to be.
            auto it = indice.find(c);
            if (it == indice.end()) {
                const std::uint32_t novo = std::uint32_t(r.codigos.size());
                it = indice.insert(c, novo);
                r.codigos << c;
                // Stretches are visited in file order, so the first field kept is that of the
                // code's first occurrence in the file.
                r.primeiro_campo << l.primeiro_campo.at(i);
                contagens.push_back(0);
                const QString b = c.left(1);
                std::size_t bi = 0;
                while (bi < r.blocos.size() && r.blocos[bi].bloco != b) ++bi;
                if (bi == r.blocos.size()) r.blocos.push_back({b, {}});
                lugar.emplace_back(bi, r.blocos[bi].registros.size());
                r.blocos[bi].registros.emplace_back(c, 0);
            }
            global[std::size_t(i)] = *it;
            contagens[*it] += t.contagens[std::size_t(i)];
        }
        linhas_antes_de[k] = linhas_antes;
        if (r.identificacao.isEmpty()) r.identificacao = l.identificacao;
        r.declaracoes_9900.insert(r.declaracoes_9900.end(), l.declaracoes_9900.begin(), l.declaracoes_9900.end());
        // Each stretch counts its lines from 1; adding the lines of the stretches before gives the
        // number in the file.
        for (const std::int64_t n : l.linhas_danificadas) r.linhas_danificadas.push_back(n + linhas_antes);
        r.max_campos = std::max(r.max_campos, l.max_campos);
        r.notas_j800 += l.notas_j800;
        // The last stretch used decides, being the one where the reading stopped.
        r.assinado = l.assinado;
        linhas_antes += t.linhas;
    }
    // The positions renumbered where they lie, one thread per stretch, then taken over whole.
    const auto renumerar = [&](std::size_t k) {
        const std::uint32_t mais = linhas_antes_de[k];
        const std::uint32_t* global = globais[k].data();
        for (PosicoesSped::Bloco& b : trechos[k].leitura.registros.blocos())
            for (PosicaoSped& p : b) {
                p.linha += mais;
                p.codigo = global[p.codigo];
            }
    };
    if (usados == 1) {
        renumerar(0);
    } else {
        std::vector<std::size_t> ks(usados);
        for (std::size_t k = 0; k < usados; ++k) ks[k] = k;
        QtConcurrent::blockingMap(ks, renumerar);
    }
    // Appended in stretch order, which keeps the positions sorted as in the file; each stretch
    // gives up its list here.
    for (std::size_t k = 0; k < usados; ++k) r.registros.acrescentar(std::move(trechos[k].leitura.registros));
    for (std::size_t i = 0; i < contagens.size(); ++i) r.blocos[lugar[i].first].registros[lugar[i].second].second = contagens[i];
    r.total = std::int64_t(r.registros.size());
    bool utf8 = true, multibyte = false;
    for (std::size_t k = 0; k < usados; ++k) {
        // The file is UTF-8 only if no stretch found an invalid sequence and at least one found a
        // multi-byte character. A pure ASCII file is left as it is, both readings being equal.
        // Decoding waits until now because the merge above compares byte-for-byte texts.
        utf8 = utf8 && trechos[k].utf8;
        multibyte = multibyte || trechos[k].multibyte;
    }
    if (utf8 && multibyte) decodificar_utf8(r);
}

}  // namespace

// trechos is an upper limit: cuts that would leave an empty stretch are dropped. With 1, the whole
// file goes through a single analyser.
LeituraSped _ler_sped_em_trechos(const QString& caminho, int trechos, const Progresso& progresso) {
    avisar(progresso, QStringLiteral("Lendo o arquivo..."));
    QFile f(caminho);
    if (!f.open(QIODevice::ReadOnly))
        throw Erro(QStringLiteral("Não consegui ler %1: %2").arg(nome_base(caminho), f.errorString()));
    const QString nome = nome_base(caminho);
    const int fd = f.handle();
    const std::int64_t tamanho = f.size();
    {
        std::vector<char> inicio(std::size_t(256) << 10);
        // Checked before the reading, so that a PDF or a zip gets a message that names it instead
        // of one about missing registers.
        const std::size_t n = ler_em(fd, inicio.data(), inicio.size(), 0, nome);
        if (const QString outro = outro_formato(inicio.data(), n); !outro.isEmpty())
            throw Erro(QStringLiteral("Este arquivo não é um SPED: parece %1.\n\nO SPED é um arquivo de texto com campos "
                                      "separados por | — confira se é esse o arquivo.").arg(outro));
    }
    // Stretches start just after a line break; each is read in parallel by its own
    // analyser and they are joined in order.
    std::vector<std::int64_t> limites{0};
    for (int k = 1; k < trechos; ++k) {
        // The nominal cut is k/trechos of the size, but not before the last cut made: a very long
        // line can carry that one past the next nominal place. For an empty file no cut passes the
        // test below, which leaves one empty stretch and leads to the "no registers" error.
        const std::int64_t q = std::max(limites.back(), tamanho * k / trechos);
        const std::int64_t l = inicio_de_linha(fd, q, tamanho, nome);
        if (l > limites.back() && l < tamanho) limites.push_back(l);
    }
    limites.push_back(tamanho);
    std::vector<Trecho> partes(limites.size() - 1);
    // Exceptions are kept per stretch and not left to QtConcurrent, which does not carry types
    // outside QException through unchanged. It also allows them to be judged in file order below.
    std::vector<std::exception_ptr> erros(partes.size());
    const auto ler_parte = [&](int k) {
        try {
            ler_trecho(fd, tamanho, limites[std::size_t(k)], limites[std::size_t(k) + 1], partes[std::size_t(k)], nome);
        } catch (...) {
            erros[std::size_t(k)] = std::current_exception();
        }
    };
    if (partes.size() == 1) {
        ler_parte(0);
    } else {
        std::vector<int> indices(partes.size());
        for (std::size_t i = 0; i < indices.size(); ++i) indices[i] = int(i);
        QtConcurrent::blockingMap(indices, ler_parte);
    }
    // In file order, an error counts only up to the stretch with the 9999; what went wrong in
    // later ones does not matter, since juntar ignores them too.
    for (std::size_t k = 0; k < partes.size(); ++k) {
        if (erros[k]) std::rethrow_exception(erros[k]);
        if (partes[k].encerrado) break;
        // A J800 note that runs past a stretch's end (rare, ECD only): read it all in one go.
        if (partes[k].j800_aberto && k + 1 < partes.size()) return _ler_sped_em_trechos(caminho, 1, {});
    }
    LeituraSped r;
    r.caminho = caminho;
    r.arquivo = nome;
    r.tamanho_arquivo = tamanho;
    juntar(partes, r);
    if (r.total == 0)
        throw Erro(QStringLiteral("Não reconheci registros neste arquivo.\n\nO SPED é um arquivo de texto com campos "
                                  "separados por | — confira se é esse o arquivo."));
    return r;
}

LeituraSped ler_sped(const QString& caminho, const Progresso& progresso) {
    // Big files in parallel stretches of at least 32 MB; a small one in one go.
    const std::int64_t tamanho = QFileInfo(caminho).size();
    const int nucleos = std::max(1, QThread::idealThreadCount());
    // A 100 MB file gives 3 stretches on a machine with enough cores, and a 20 MB one gives 0,
    // raised to 1. The number of cores, and 8 at most, limit it from above.
    const int trechos = int(std::clamp<std::int64_t>(tamanho / (std::int64_t(32) << 20), 1, std::min(nucleos, 8)));
    return _ler_sped_em_trechos(caminho, trechos, progresso);
}

void aconselhar_paginas_grandes(void* p, std::size_t bytes) {
#ifdef MADV_HUGEPAGE
    constexpr std::uintptr_t GRANDE = std::uintptr_t(2) << 20;
    if (bytes < 4 * GRANDE) return;
    // The start is rounded up and the end down to 2 MB, so the advice covers whole large pages
    // inside the block and no memory of its neighbours. A block of 10 MB at address 3 MB gives the
    // range from 4 MB to 12 MB. The result of madvise is ignored because this is just a hint.
    const std::uintptr_t de = (reinterpret_cast<std::uintptr_t>(p) + GRANDE - 1) & ~(GRANDE - 1);
    const std::uintptr_t ate = (reinterpret_cast<std::uintptr_t>(p) + bytes) & ~(GRANDE - 1);
    if (ate > de) ::madvise(reinterpret_cast<void*>(de), ate - de, MADV_HUGEPAGE);
#else
    (void)p;
    (void)bytes;
#endif
}

std::int64_t LeituraSped::contagem(const QString& codigo) const {
    // A code absent from the file is answered here with 0, before the blocks are searched.
    const qsizetype i = codigos.indexOf(codigo);
    if (i < 0) return 0;
    const QString b = codigo.left(1);
    for (const ContagemBloco& bl : blocos)
        if (bl.bloco == b)
            for (const auto& [c, n] : bl.registros)
                if (c == codigo) return n;
    return 0;
}

// Visits the registers in file order from inicio until visitar returns false. The empty third
// argument is a null filter, so no code is left out.
void LeituraSped::percorrer(const std::function<bool(const RegistroSped&)>& visitar, std::size_t inicio) const {
    percorrer_filtrado(visitar, inicio, {});
}

// Turns the list into one flag per code index, so the walk tests each register without comparing
// texts. Codes the file does not have are ignored, and when none is left the file is not even
// opened.
void LeituraSped::percorrer_codigos(const QStringList& lista, const std::function<bool(const RegistroSped&)>& visitar) const {
    std::vector<bool> quer(std::size_t(codigos.size()), false);
    bool algum = false;
    for (const QString& c : lista) {
        const qsizetype i = codigos.indexOf(c);
        if (i >= 0) quer[std::size_t(i)] = algum = true;
    }
    if (algum) percorrer_filtrado(visitar, 0, &quer);
}

void LeituraSped::percorrer_filtrado(const std::function<bool(const RegistroSped&)>& visitar, std::size_t inicio,
                                     const std::vector<bool>* quer) const {
    if (inicio >= registros.size()) return;
    QFile f(caminho);
    if (!f.open(QIODevice::ReadOnly))
        throw Erro(QStringLiteral("Não consegui ler %1: %2").arg(nome_base(caminho), f.errorString()));
    // The stored offsets hold only for the bytes that were read, so a file of another size is
    // refused before anything is visited.
    if (f.size() != tamanho_arquivo)
        throw Erro(QStringLiteral("O arquivo do SPED mudou depois de lido; leia-o de novo."));
    QByteArray janela;
    std::int64_t janela_inicio = 0;
    for (std::size_t i = inicio; i < registros.size(); ++i) {
        const PosicaoSped& pos = registros[i];
        if (quer && !(*quer)[pos.codigo]) continue;
        const std::int64_t fim = pos.inicio + pos.tamanho;
        // The window is loaded again when the register does not lie wholly inside it. It starts at
        // the register and holds 4 MB, or the full register if that is longer, so neighbouring
        // registers are served by one read.
        if (pos.inicio < janela_inicio || fim > janela_inicio + janela.size()) {
            const std::int64_t quanto = std::max<std::int64_t>(std::int64_t(4) << 20, pos.tamanho);
            if (!f.seek(pos.inicio)) throw Erro(f.errorString());
            janela = f.read(quanto);
            janela_inicio = pos.inicio;
            if (janela.size() < pos.tamanho)
                throw Erro(QStringLiteral("O arquivo do SPED mudou depois de lido; leia-o de novo."));
        }
        // linha points into janela without copying and is valid until the next load. The
        // RegistroSped made from it has its own texts, so the visitor may keep a copy.
        const QByteArray linha = QByteArray::fromRawData(janela.constData() + (pos.inicio - janela_inicio), pos.tamanho);
        auto reg = dividir_linha_sped(linha, pos.linha, utf8);
        if (!reg) throw Erro(QStringLiteral("O arquivo do SPED mudou depois de lido; leia-o de novo."));
        if (!visitar(*reg)) break;
    }
}

RegistroSped LeituraSped::registro(std::size_t indice) const {
    // Needed because percorrer returns quietly for an index past the end, and the caller would get
    // an empty register.
    if (indice >= registros.size()) throw Erro(QStringLiteral("Registro fora da leitura."));
    RegistroSped r;
    percorrer([&r](const RegistroSped& x) {
        r = x;
        return false;
    }, indice);
    return r;
}

// Compares what the file declares about itself with what was counted while reading, and collects a
// message for each difference. It works on the LeituraSped alone, without opening the file.
ConferenciaSped conferir_sped(const LeituraSped& leitura) {
    ConferenciaSped c;
    for (const std::int64_t n : leitura.linhas_danificadas)
        c.problemas << QStringLiteral("Linha %1 danificada: mais de %2 MB sem quebra de linha (nenhum registro do SPED é tão "
                                      "longo); não foi lida")
                           .arg(n)
                           .arg(LIMITE_LINHA_SPED >> 20);
    // Sorted through pointers, which leaves the reading in its own order and copies no counts.
    std::vector<const ContagemBloco*> blocos;
    for (const ContagemBloco& b : leitura.blocos) blocos.push_back(&b);
    std::sort(blocos.begin(), blocos.end(), [](auto* a, auto* b) { return a->bloco < b->bloco; });
    // No value means the code is not in the file; an empty text means it is there but has no first
    // field.
    const auto primeiro = [&](const QString& codigo) -> std::optional<QString> {
        const qsizetype i = leitura.codigos.indexOf(codigo);
        if (i < 0) return std::nullopt;
        return leitura.primeiro_campo.at(i);
    };
    for (const ContagemBloco* b : blocos) {
        const QString abertura = b->bloco + QStringLiteral("001");
        const QString encerramento = b->bloco + QStringLiteral("990");
        // The sum covers the whole block, opening and closing registers included: C001 once, C100
        // ten times and C990 once make 12, which is what C990 has to declare.
        std::int64_t esperado = 0;
        bool abre = false;
        for (const auto& [codigo, n] : b->registros) {
            esperado += n;
            if (codigo == abertura) abre = true;
        }
        const auto declarado = primeiro(encerramento);
        // A missing closing is reported only when the opening is there. When the closing exists
        // its total is checked, with or without an opening.
        if (abre && !declarado) {
            c.problemas << QStringLiteral("Bloco %1: abre em %2 e não encerra em %3").arg(b->bloco, abertura, encerramento);
        } else if (declarado) {
            const auto n = ler_inteiro(declarado->trimmed());
            if (n && *n != esperado)
                c.problemas << QStringLiteral("Bloco %1: o registro %2 declara %3 linhas, mas o arquivo tem %4")
                                   .arg(b->bloco, encerramento, *declarado)
                                   .arg(esperado);
        }
    }
    // Block 9 lists, register by register, how many lines each code has.
    if (!leitura.declaracoes_9900.empty()) {
        QSet<QString> declarados;
        for (const auto& [codigo, quantidade] : leitura.declaracoes_9900) {
            declarados.insert(codigo);
            const auto n = ler_inteiro(quantidade.trimmed());
            // A code listed in the 9900 but absent from the file counts as 0, so any other
            // declared quantity is reported.
            const std::int64_t real = leitura.contagem(codigo);
            if (n && *n != real)
                c.problemas << QStringLiteral("Registro 9900 de %1 declara %2 linhas, mas o arquivo tem %3")
                                   .arg(codigo, quantidade)
                                   .arg(real);
        }
        // The opposite direction: codes that are in the file without a 9900 line. Both checks are
        // left out when the file has no 9900 at all.
        for (const QString& codigo : leitura.codigos)
            if (!declarados.contains(codigo))
                c.problemas << QStringLiteral("O registro %1 não consta do 9900 (o arquivo tem %2 linha(s))")
                                   .arg(codigo)
                                   .arg(leitura.contagem(codigo));
    }
    if (const auto declarado = primeiro(QStringLiteral("9999"))) {
        const auto n = ler_inteiro(declarado->trimmed());
        // The total counts the 9999 line itself, since the reader lists it before stopping.
        if (n && *n != leitura.total)
            c.problemas << QStringLiteral("Encerramento 9999 declara %1 registros, o arquivo tem %2").arg(*declarado).arg(leitura.total);
    } else {
        c.problemas << QStringLiteral("Falta o registro 9999, que encerra o arquivo");
    }
    c.conforme = c.problemas.isEmpty();
    return c;
}

namespace {

// The limit applies to the rows of the "Registros" sheet; the counts in the other sheets still
// cover the whole reading.
constexpr std::size_t LINHAS_NA_PLANILHA = 50000;
// Used for the header and for the rows alike, so that no row has more fields than the header can
// name.
constexpr int CAMPOS_NA_PLANILHA = 30;

QString arquivo_mudou() { return QStringLiteral("O arquivo do SPED mudou depois de lido; leia-o de novo."); }

// The "Registros" rows straight from the file's bytes, in stretches on the pool: each
// stretch reads its lines once and writes their fields as they are (no text object
// per field); the cells are those of the register read back (RegistroSped).
void escrever_registros(const LeituraSped& leitura, Aba& aba) {
    const std::size_t quantos = std::min(leitura.registros.size(), LINHAS_NA_PLANILHA);
    // Returns before the file is opened, so an empty reading does not need it to be there.
    if (quantos == 0) return;
    QFile f(leitura.caminho);
    if (!f.open(QIODevice::ReadOnly))
        throw Erro(QStringLiteral("Não consegui ler %1: %2").arg(nome_base(leitura.caminho), f.errorString()));
    if (f.size() != leitura.tamanho_arquivo) throw Erro(arquivo_mudou());
    const int fd = f.handle();
    const QString nome = nome_base(leitura.caminho);
    const bool utf8 = leitura.utf8;
    aba.linhas_em_paralelo(quantos, 512, [&](std::size_t inicio, std::size_t fim, LinhasEmParalelo& linhas) {
        const std::int64_t de = leitura.registros[inicio].inicio;
        // The bytes of all registers from inicio to fim are read as one span, with the line breaks
        // and any lines without a register between them; the positions then pick out the
        // registers.
        std::int64_t ate = de;
        for (std::size_t i = inicio; i < fim; ++i) {
            const PosicaoSped& pos = leitura.registros[i];
            ate = std::max(ate, pos.inicio + std::int64_t(pos.tamanho));
        }
        std::string bytes(std::size_t(ate - de), '\0');
        // A read may bring fewer bytes than asked, so it goes on until the span is full. Getting 0
        // earlier means the file has become shorter since it was read.
        for (std::size_t lidos = 0; lidos < bytes.size();) {
            const std::size_t n = ler_em(fd, bytes.data() + lidos, bytes.size() - lidos, de + std::int64_t(lidos), nome);
            if (n == 0) throw Erro(arquivo_mudou());
            lidos += n;
        }
        for (std::size_t i = inicio; i < fim; ++i) {
            const PosicaoSped& pos = leitura.registros[i];
            const char* p = bytes.data() + (pos.inicio - de);
            const char* ponta = p + pos.tamanho;
            // The same split as dividir_linha_sped. These bytes passed it when the file was read,
            // so a failure now means that the content has changed.
            const char* b1 = static_cast<const char*>(std::memchr(p, '|', pos.tamanho));
            const char* b2 = b1 ? static_cast<const char*>(std::memchr(b1 + 1, '|', std::size_t(ponta - b1 - 1))) : nullptr;
            if (!b2) throw Erro(arquivo_mudou());
            const std::string_view codigo = aparar({b1 + 1, std::size_t(b2 - b1 - 1)});
            if (codigo.empty()) throw Erro(arquivo_mudou());
            linhas.nova_linha();
            linhas.inteiro(std::int64_t(pos.linha));
            // The code is trimmed byte by byte: past ASCII it is decoded as the reader does.
            if (utf8 && std::any_of(codigo.begin(), codigo.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; }))
                linhas.texto(QString::fromUtf8(codigo.data(), qsizetype(codigo.size())).toUtf8().toStdString(), true);
            else
                linhas.texto(codigo, utf8);
            // The pieces after the code, less the empty one after a final bar.
            const char* c = b2 + 1;
            // Fields beyond the limit are dropped from the row. A last piece without a closing bar
            // is written unless it is empty, the same rule as in campos_apos.
            for (int campo = 0; campo < CAMPOS_NA_PLANILHA; ++campo) {
                const char* barra = static_cast<const char*>(std::memchr(c, '|', std::size_t(ponta - c)));
                if (!barra) {
                    if (c != ponta) linhas.texto({c, std::size_t(ponta - c)}, utf8);
                    break;
                }
                linhas.texto({c, std::size_t(barra - c)}, utf8);
                c = barra + 1;
            }
        }
    });
}

}  // namespace

// Writes three sheets: the summary, the counts per block and the registers themselves. Without a
// conferencia the summary has no line about the structure. The counts come from the reading, but
// the "Registros" sheet needs the original file still in place and unchanged.
QString planilha_de_sped(const LeituraSped& leitura, const QString& destino, const std::optional<ConferenciaSped>& conferencia) {
    Planilha p(destino, true);
    Aba& resumo = p.aba(QStringLiteral("Resumo"));
    resumo.larguras({22, 70});
    resumo.cabecalho({QStringLiteral("Campo"), QStringLiteral("Valor")});
    const auto id = [&](const char* k) { return leitura.identificacao.value(QString::fromLatin1(k)); };
    resumo.linha({QStringLiteral("Arquivo"), leitura.arquivo});
    resumo.linha({QStringLiteral("Empresa"), id("empresa")});
    resumo.linha({QStringLiteral("CNPJ"), id("cnpj")});
    resumo.linha({QStringLiteral("Início"), id("inicio")});
    resumo.linha({QStringLiteral("Fim"), id("fim")});
    resumo.linha({QStringLiteral("Layout"), id("layout")});
    resumo.linha({QStringLiteral("Total de registros"), std::int64_t(leitura.total)});
    resumo.linha({QStringLiteral("Codificação"), leitura.codificacao});
    if (leitura.assinado)
        resumo.linha({QStringLiteral("Assinatura"),
                      QStringLiteral("arquivo assinado digitalmente — a leitura parou no 9999")});
    if (conferencia) {
        resumo.linha({QStringLiteral("Estrutura"), conferencia->conforme ? QStringLiteral("conforme") : QStringLiteral("com divergências")},
                     conferencia->conforme ? Destaque::Bom : Destaque::Ruim);
        for (const QString& d : conferencia->problemas) resumo.linha({QStringLiteral("Divergência"), d}, Destaque::Ruim);
    }

    Aba& blocos = p.aba(QStringLiteral("Blocos"));
    blocos.larguras({10, 14, 14});
    blocos.cabecalho({QStringLiteral("Bloco"), QStringLiteral("Registro"), QStringLiteral("Quantidade")});
    std::vector<const ContagemBloco*> ordem;
    for (const ContagemBloco& b : leitura.blocos) ordem.push_back(&b);
    std::sort(ordem.begin(), ordem.end(), [](auto* a, auto* b) { return a->bloco < b->bloco; });
    for (const ContagemBloco* b : ordem) {
        // A copy, so that sorting by code does not disturb the order kept in the reading.
        auto regs = b->registros;
        std::sort(regs.begin(), regs.end());
        for (const auto& [codigo, n] : regs) blocos.linha({b->bloco, codigo, std::int64_t(n)});
    }

    Aba& registros = p.aba(QStringLiteral("Registros"));
    // As many columns as the widest line read has fields, up to the limit used for the rows.
    const int colunas = std::min(leitura.max_campos, CAMPOS_NA_PLANILHA);
    QStringList cab{QStringLiteral("Linha"), QStringLiteral("Registro")};
    for (int i = 1; i <= colunas; ++i) cab << QStringLiteral("Campo %1").arg(i);
    registros.cabecalho(cab);
    escrever_registros(leitura, registros);
    p.salvar();
    return destino;
}

ComparacaoSped comparar_speds(const LeituraSped& a, const LeituraSped& b) {
    ComparacaoSped c;
    c.total_antes = a.total;
    c.total_depois = b.total;
    // Both readings are gathered by code, and a new entry starts at 0 and 0, so a code found on
    // one side only needs no special case: 5 before and none after gives 5, 0 and -5. The map also
    // puts the differences in code order.
    std::map<QString, std::pair<std::int64_t, std::int64_t>> contas;
    for (const ContagemBloco& bl : a.blocos)
        for (const auto& [codigo, n] : bl.registros) contas[codigo].first += n;
    for (const ContagemBloco& bl : b.blocos)
        for (const auto& [codigo, n] : bl.registros) contas[codigo].second += n;
    // Codes with equal counts are left out, so an empty list means that the counts match; the
    // contents of the registers are not compared.
    for (const auto& [codigo, par] : contas)
        if (par.first != par.second) c.diferencas.push_back({codigo, par.first, par.second, par.second - par.first});
    return c;
}

QString planilha_de_comparacao(const ComparacaoSped& comparacao, const QString& destino) {
    Planilha p(destino);
    Aba& aba = p.aba(QStringLiteral("Diferenças"));
    aba.larguras({14, 12, 12, 14});
    aba.cabecalho({QStringLiteral("Registro"), QStringLiteral("Antes"), QStringLiteral("Depois"), QStringLiteral("Diferença")});
    for (const DiferencaSped& d : comparacao.diferencas)
        aba.linha({d.registro, std::int64_t(d.antes), std::int64_t(d.depois), std::int64_t(d.diferenca)});
    p.salvar();
    return destino;
}

}  // namespace arquedoc
