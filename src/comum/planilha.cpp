/*
 * Writes and reads .xlsx workbooks. A workbook being written hands out sheets whose rows are
 * turned, cell by cell, into libxlsxwriter calls or, in constant-memory mode, into sheet XML made
 * here and compressed in pieces; saving closes the workbook and hands those pieces over. Rows go
 * in from top to bottom and nothing can be added after saving. Reading goes the other way:
 * relationships lead to the workbook, shared strings and styles, which must be loaded before the
 * sheets that refer to them by index.
 */
#include "comum/planilha.h"

#include "comum/arquivos.h"
#include "comum/erro.h"
#include "comum/leitor_zip.h"
#include "comum/mensagens.h"
#include "comum/numeros.h"
#include "comum/planilha_fluxo.h"
#include "comum/texto.h"
#include "comum/xml.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <xlsxwriter.h>
#include <pugixml.hpp>

#include <algorithm>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <exception>
#include <locale.h>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace arquedoc {

namespace {

// ---- Locale ------------------------------------------------------------------------
// libxlsxwriter prints numbers and widths with snprintf, which follows LC_NUMERIC: under
// pt_BR it would write "1234,56". A thread-local "C" locale around every call keeps the
// XML right whatever the process locale is, without touching other threads.
locale_t locale_c() {
    // Made once, on first use, and kept for the life of the process. If newlocale fails this is
    // null and LocaleC leaves the locale alone.
    static const locale_t l = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return l;
}

class LocaleC {
public:
    // uselocale returns the locale the thread had before, which the destructor puts back.
    LocaleC() : anterior_(locale_c() ? uselocale(locale_c()) : static_cast<locale_t>(nullptr)) {}
    ~LocaleC() {
        if (anterior_) uselocale(anterior_);
    }
    LocaleC(const LocaleC&) = delete;
    LocaleC& operator=(const LocaleC&) = delete;

private:
    locale_t anterior_;
};

// ---- Texts -------------------------------------------------------------------------
constexpr qsizetype LIMITE_TEXTO = 32767;  // Excel's cell limit
constexpr qsizetype LIMITE_NOME_ABA = 31;
constexpr int LINHAS_MAX = 1048576;
constexpr int COLUNAS_MAX = 16384;

bool hex(QChar c) {
    const char16_t u = c.unicode();
    return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F');
}

// Code points XML 1.0 allows, lone surrogates replaced, other controls dropped.
QString limpar_para_xml(const QString& s) {
    QString r;
    r.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s[i];
        // A pair is copied whole and the index moves past its second half, so that half isn't
        // taken for a lone surrogate in the next turn.
        if (c.isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate()) {
            r.append(c);
            r.append(s[++i]);
            continue;
        }
        if (c.isSurrogate()) {
            r.append(QChar(0xFFFD));
            continue;
        }
        const char16_t u = c.unicode();
        // Dropped, not escaped: XML 1.0 cannot hold these characters even as numeric references,
        // and one of them would make the whole sheet unreadable.
        if (u < 0x20 && u != '\t' && u != '\n' && u != '\r') continue;
        if (u == 0xFFFE || u == 0xFFFF) continue;
        r.append(c);
    }
    return r;
}

// Cuts at n UTF-16 units without splitting a surrogate pair.
QString cortar_utf16(const QString& s, qsizetype n) {
    if (s.size() <= n) return s;
    // The last unit kept would be the first half of a pair whose other half is cut off, so it goes
    // too.
    if (n > 0 && s[n - 1].isHighSurrogate()) --n;
    return s.left(n);
}

// A literal "_x0041_" would be read by spreadsheet programs as the escape of "A":
// its underscore is itself escaped.
QString escapar_sublinhado(const QString& s) {
    if (!s.contains(QStringLiteral("_x"))) return s;
    QString r;
    r.reserve(s.size() + 8);
    for (qsizetype i = 0; i < s.size(); ++i) {
        // The underscore alone is replaced and the scan goes on at the "x": "_x0041_" becomes
        // "_x005F_x0041_", which reads back as the original text. The closing underscore is
        // examined again, as it may open another pattern.
        if (s[i] == QChar('_') && i + 6 < s.size() && s[i + 1] == QChar('x') && hex(s[i + 2]) && hex(s[i + 3]) &&
            hex(s[i + 4]) && hex(s[i + 5]) && s[i + 6] == QChar('_')) {
            r.append(QStringLiteral("_x005F_"));
            continue;
        }
        r.append(s[i]);
    }
    return r;
}

// Makes a text fit for a cell in a fixed order: invalid characters out, cut to the limit, then
// escapes in.
std::string utf8_seguro(const QString& bruto, qsizetype limite = LIMITE_TEXTO) {
    QString t = cortar_utf16(limpar_para_xml(bruto), limite);
    QString e = escapar_sublinhado(t);
    // The escapes count against the limit too.
    while (contar_caracteres(e) > limite && !t.isEmpty()) {
        // Shortens the unescaped text by the excess and escapes it again, since cutting the
        // escaped one could leave half an escape. The part cut off may itself have held escapes,
        // so the result can end under the limit.
        t = cortar_utf16(t, t.size() - (contar_caracteres(e) - limite));
        e = escapar_sublinhado(t);
    }
    QByteArray b = e.toUtf8();
    if (!utf8_valido(b)) b = decodificar_utf8(b).toUtf8();
    return b.toStdString();
}

// The steps depend on each other: blanks are trimmed before the leading apostrophe is looked at,
// and the trailing one is checked after the cut, which can expose a new last character. Excel
// refuses the characters replaced here and an apostrophe at either end. A name left empty becomes
// "Planilha".
QString nome_de_aba_valido(const QString& bruto) {
    QString n = limpar_para_xml(bruto);
    n.replace(QChar('\t'), QChar(' ')).replace(QChar('\n'), QChar(' ')).replace(QChar('\r'), QChar(' '));
    for (QChar& c : n)
        if (QStringLiteral("[]:*?/\\").contains(c)) c = QChar('_');
    n = n.trimmed();
    if (n.startsWith(QChar('\''))) n[0] = QChar('_');
    n = cortar_utf16(n, LIMITE_NOME_ABA);
    if (n.endsWith(QChar('\''))) n[n.size() - 1] = QChar('_');
    if (n.isEmpty()) n = QStringLiteral("Planilha");
    return n;
}

QString msg_lxw(lxw_error e) { return QString::fromUtf8(lxw_strerror(e)); }

// ---- Formats -----------------------------------------------------------------------
enum class FormatoNum : std::uint8_t { Nenhum, Inteiro, Decimal2, Percentual, Data, DataHora };

std::uint32_t cor_de(Destaque d) {
    switch (d) {
    case Destaque::Ruim: return 0xFFE0E0;
    case Destaque::Alerta: return 0xFFF6D5;
    case Destaque::Bom: return 0xE4F5EC;
    case Destaque::Nenhum: break;
    }
    return 0;
}

// Identifies a look, not a format object: two cells with equal fields share one lxw_format. A new
// field must enter codigo() and the test for the plain look in Livro::formato.
struct ChaveFormato {
    bool negrito = false;
    Destaque destaque = Destaque::Nenhum;
    FormatoNum numero = FormatoNum::Nenhum;
    bool quebra = false;
    std::uint32_t cor_fonte = 0;

    std::uint64_t codigo() const {
        // Packs the fields into separate bits: bold at 0, destaque from 1, numero from 4, quebra
        // at 8, colour from 9. Bold with Inteiro gives 1 + 16 = 17. destaque has three bits and
        // numero four; an enum that outgrew its space would make different looks collide.
        return std::uint64_t(negrito) | std::uint64_t(destaque) << 1 | std::uint64_t(numero) << 4 |
               std::uint64_t(quebra) << 8 | std::uint64_t(cor_fonte) << 9;
    }
};

struct Livro {
    lxw_workbook* wb = nullptr;
    std::unordered_map<std::uint64_t, lxw_format*> formatos;
    std::vector<QString> nomes;
    bool salva = false;

    lxw_format* formato(const ChaveFormato& k) {
        // The plain look has no format: null makes the cells carry no style, and a blank cell with
        // null is not written at all.
        if (!k.negrito && k.destaque == Destaque::Nenhum && k.numero == FormatoNum::Nenhum && !k.quebra &&
            k.cor_fonte == 0)
            return nullptr;
        auto it = formatos.find(k.codigo());
        if (it != formatos.end()) return it->second;
        lxw_format* f = workbook_add_format(wb);
        if (k.negrito) format_set_bold(f);
        if (k.cor_fonte) format_set_font_color(f, k.cor_fonte);
        if (k.destaque != Destaque::Nenhum) {
            format_set_pattern(f, LXW_PATTERN_SOLID);
            format_set_bg_color(f, cor_de(k.destaque));
        }
        switch (k.numero) {
        case FormatoNum::Inteiro: format_set_num_format(f, "0"); break;
        case FormatoNum::Decimal2: format_set_num_format(f, "#,##0.00"); break;
        case FormatoNum::Percentual: format_set_num_format(f, "0.00%"); break;
        case FormatoNum::Data: format_set_num_format(f, "dd/mm/yyyy"); break;
        case FormatoNum::DataHora: format_set_num_format(f, "dd/mm/yyyy hh:mm:ss"); break;
        case FormatoNum::Nenhum: break;
        }
        if (k.quebra) {
            format_set_text_wrap(f);
            format_set_align(f, LXW_ALIGN_VERTICAL_TOP);
        }
        formatos.emplace(k.codigo(), f);
        return f;
    }

    bool nome_usado(const QString& n) const {
        if (n.compare(QStringLiteral("History"), Qt::CaseInsensitive) == 0) return true;  // reserved by Excel
        for (const QString& a : nomes)
            if (a.toCaseFolded() == n.toCaseFolded()) return true;
        return false;
    }

    QString nome_unico(const QString& bruto) const {
        const QString base = nome_de_aba_valido(bruto);
        if (!nome_usado(base)) return base;
        for (int n = 2;; ++n) {
            // The base is cut so that name and suffix fit in 31 units together: " (2)" takes 4 and
            // leaves 27. The number grows until a free name turns up.
            const QString sufixo = QStringLiteral(" (%1)").arg(n);
            const QString c = cortar_utf16(base, LIMITE_NOME_ABA - sufixo.size()).trimmed() + sufixo;
            if (!nome_usado(c)) return c;
        }
    }
};

// The sheet data of a streamed sheet, as libxlsxwriter's constant-memory mode writes
// it (inline strings, the same attributes and number texts), made here a row at a
// time and deflated in pieces on the pool.
class FluxoDeFolha {
public:
    void vazia(int linha, int col, lxw_format* f) {
        // abrir_celula leaves the start tag open, so that the caller can add a type or close it at
        // once.
        abrir_celula(linha, col, f);
        l_ += "/>";
    }
    void numero(int linha, int col, double v, lxw_format* f) {
        abrir_celula(linha, col, f);
        l_ += "><v>";
        numero_g16(l_, v);
        l_ += "</v></c>";
    }
    void booleano(int linha, int col, bool v, lxw_format* f) {
        abrir_celula(linha, col, f);
        l_ += v ? " t=\"b\"><v>1</v></c>" : " t=\"b\"><v>0</v></c>";
    }
    // A text made valid and clean by the writer's rules (UTF-8, not empty).
    void texto(int linha, int col, const std::string& u, lxw_format* f) {
        abrir_celula(linha, col, f);
        anexar_texto(l_, u);
    }
    // A text those rules leave as it is (see texto_limpo), not empty.
    void texto_utf16(int linha, int col, const QString& s, lxw_format* f) {
        abrir_celula(linha, col, f);
        anexar_texto_utf16(l_, reinterpret_cast<const char16_t*>(s.utf16()), s.size());
    }

    // The text part of a cell, from " t=" on, for a clean UTF-8 text.
    static void anexar_texto(std::string& l, const std::string& u) {
        // Readers may drop blanks at either end without xml:space="preserve". front() and back()
        // need a text that isn't empty.
        abrir_texto(l, preserva(u.front()) || preserva(u.back()));
        for (const char c : u) escapar(l, char16_t(static_cast<unsigned char>(c)));
        l += "</t></is></c>";
    }
    static void anexar_texto_utf16(std::string& l_, const char16_t* p, qsizetype n) {
        abrir_texto(l_, preserva(p[0]) || preserva(p[n - 1]));
        // Room for the longest form of every unit ("_x000D_"), cut back after.
        const std::size_t antes = l_.size();
        // The buffer takes its worst-case size once, so the raw pointer stays valid through the
        // loop and the writes need no bounds check.
        l_.resize(antes + std::size_t(n) * 7 + 16);
        char* o = l_.data() + antes;
        for (qsizetype i = 0; i < n; ++i) {
            const char16_t u = p[i];
            if (u < 0x80) {
                switch (u) {
                case '&': std::memcpy(o, "&amp;", 5); o += 5; break;
                case '<': std::memcpy(o, "&lt;", 4); o += 4; break;
                case '>': std::memcpy(o, "&gt;", 4); o += 4; break;
                case '\r': std::memcpy(o, "_x000D_", 7); o += 7; break;
                default: *o++ = char(u);
                }
            } else if (u < 0x800) {
                *o++ = char(0xC0 | (u >> 6));
                *o++ = char(0x80 | (u & 0x3F));
            } else if (u >= 0xD800 && u < 0xDC00) {  // a whole pair, checked before
                // Joins the pair and steps over its second half: D83D DE00 gives 0x10000 + 0xF400
                // + 0x200 = 0x1F600, written as four bytes.
                const char32_t c = 0x10000 + ((char32_t(u) - 0xD800) << 10) + (char32_t(p[++i]) - 0xDC00);
                *o++ = char(0xF0 | (c >> 18));
                *o++ = char(0x80 | ((c >> 12) & 0x3F));
                *o++ = char(0x80 | ((c >> 6) & 0x3F));
                *o++ = char(0x80 | (c & 0x3F));
            } else {
                *o++ = char(0xE0 | (u >> 12));
                *o++ = char(0x80 | ((u >> 6) & 0x3F));
                *o++ = char(0x80 | (u & 0x3F));
            }
        }
        l_.resize(std::size_t(o - l_.data()));
        l_ += "</t></is></c>";
    }
    // Ends the row: written when it has cells or a height.
    void terminar_linha(int linha, double altura) {
        // An empty row without a height leaves no trace; the next row carries its own number, so
        // the gap is understood.
        if (l_.empty() && altura <= 0) return;
        t_ += "<row r=\"";
        inteiro(t_, linha + 1);
        t_ += '"';
        if (altura > 0) {
            t_ += " ht=\"";
            numero_g16(t_, altura);
            t_ += "\" customHeight=\"1\"";
            lin_min_ = std::min(lin_min_, linha);
            lin_max_ = std::max(lin_max_, linha);
        }
        if (l_.empty()) {
            t_ += "/>";
        } else {
            t_ += '>';
            t_ += l_;
            t_ += "</row>";
            l_.clear();
        }
        if (t_.size() >= PEDACO) {
            // A moved-from string has no specified content, so t_ is replaced by a new one. It
            // reserves a quarter more than a piece because the row that crosses the threshold runs
            // past it.
            compressor_.acrescentar(std::move(t_));
            t_ = std::string();
            t_.reserve(PEDACO + (PEDACO >> 2));
        }
    }
    // A cell range the sheet's dimension must cover (the autofilter's).
    void incluir(int linha, int col) {
        lin_min_ = std::min(lin_min_, linha);
        lin_max_ = std::max(lin_max_, linha);
        col_min_ = std::min(col_min_, col);
        col_max_ = std::max(col_max_, col);
    }
    // Sends the rest to the pool; false when the sheet has no data.
    bool concluir() {
        compressor_.acrescentar(std::move(t_));
        t_ = std::string();
        return !compressor_.vazio();
    }
    planilha::ParteEmFluxo parte() {
        planilha::ParteEmFluxo p;
        // Points into this object, which must outlive whatever uses the part; in Planilha::salvar
        // the sheets stay alive while the workbook closes.
        p.dados = &compressor_;
        p.dimensao = referencia(lin_min_, std::max(col_min_, 0));
        if (lin_min_ != lin_max_ || col_min_ != col_max_) p.dimensao += ':' + referencia(lin_max_, std::max(col_max_, 0));
        return p;
    }

    // printf's "%.16G", the form libxlsxwriter writes numbers in.
    static void numero_g16(std::string& o, double v) {
        char b[40];
        // to_chars ignores the locale, and the general form with 16 digits matches printf but for
        // the lower-case exponent: 1e20 comes out as "1e+20" and becomes "1E+20".
        const auto r = std::to_chars(b, b + sizeof b, v, std::chars_format::general, 16);
        for (char* p = b; p < r.ptr; ++p)
            if (*p == 'e') *p = 'E';
        o.append(b, std::size_t(r.ptr - b));
    }

private:
    static constexpr std::size_t PEDACO = 1u << 20;

    static bool preserva(char16_t c) { return c == ' ' || c == '\t' || c == '\n'; }

    void abrir_celula(int linha, int col, lxw_format* f) {
        lin_min_ = std::min(lin_min_, linha);
        lin_max_ = std::max(lin_max_, linha);
        col_min_ = std::min(col_min_, col);
        col_max_ = std::max(col_max_, col);
        // The row number is part of the cell's reference; its text is made once per row and reused
        // by the row's other cells.
        if (linha != linha_do_numero_) {
            numero_da_linha_.clear();
            inteiro(numero_da_linha_, linha + 1);
            linha_do_numero_ = linha;
        }
        l_ += "<c r=\"";
        coluna(col);
        l_ += numero_da_linha_;
        l_ += '"';
        if (f) {
            // Index 0 is the default style, which a cell has without saying so.
            if (const std::int32_t s = lxw_format_get_xf_index(f)) {
                l_ += " s=\"";
                inteiro(l_, s);
                l_ += '"';
            }
        }
    }
    static void abrir_texto(std::string& l, bool preservar) {
        l += preservar ? " t=\"inlineStr\"><is><t xml:space=\"preserve\">" : " t=\"inlineStr\"><is><t>";
    }
    static void escapar(std::string& l, char16_t u) {
        switch (u) {
        case '&': l += "&amp;"; break;
        case '<': l += "&lt;"; break;
        case '>': l += "&gt;"; break;
        case '\r': l += "_x000D_"; break;
        default: l += char(u);
        }
    }

public:
    // A Latin-1 or UTF-8 text that the rules leave as it is (see bytes_limpos), not
    // empty: what texto_utf16 writes for the same text decoded.
    static void anexar_bytes(std::string& l, const char* p, std::size_t n, bool utf8, bool literal) {
        abrir_texto(l, preserva(char16_t(static_cast<unsigned char>(p[0]))) ||
                           preserva(char16_t(static_cast<unsigned char>(p[n - 1]))));
        if (literal) {  // nothing to escape or convert
            l.append(p, n);
            l += "</t></is></c>";
            return;
        }
        const std::size_t antes = l.size();
        l.resize(antes + n * 7 + 16);
        char* o = l.data() + antes;
        for (std::size_t i = 0; i < n; ++i) {
            const unsigned char c = static_cast<unsigned char>(p[i]);
            // Latin-1 bytes from 0x80 up equal their code points and take two bytes in UTF-8: 0xE9
            // becomes C3 A9. Bytes of a UTF-8 text are copied as they stand.
            if (c >= 0x80) {
                if (utf8) {
                    *o++ = char(c);
                } else {
                    *o++ = char(0xC0 | (c >> 6));
                    *o++ = char(0x80 | (c & 0x3F));
                }
                continue;
            }
            switch (c) {
            case '&': std::memcpy(o, "&amp;", 5); o += 5; break;
            case '<': std::memcpy(o, "&lt;", 4); o += 4; break;
            case '>': std::memcpy(o, "&gt;", 4); o += 4; break;
            case '\r': std::memcpy(o, "_x000D_", 7); o += 7; break;
            default: *o++ = char(c);
            }
        }
        l.resize(std::size_t(o - l.data()));
        l += "</t></is></c>";
    }
    // Rows made elsewhere (on the pool) go in after the rows so far, in order.
    void despejar() {
        if (t_.empty()) return;
        // Without this, rows still waiting in t_ would reach the compressor after the pieces given
        // to acrescentar_pedaco, which bypass t_, and the sheet's rows would be out of order.
        compressor_.acrescentar(std::move(t_));
        t_ = std::string();
        t_.reserve(PEDACO + (PEDACO >> 2));
    }
    void acrescentar_pedaco(std::string xml) { compressor_.acrescentar(std::move(xml)); }
    static std::string nome_coluna(int col) {
        std::string r;
        // Column names have no zero digit, hence the c - 1: for column 54, c is 55 and 54 % 26
        // gives C; c becomes 2, which gives B: "BC".
        for (int c = col + 1; c > 0; c = (c - 1) / 26) r.insert(r.begin(), char('A' + (c - 1) % 26));
        return r;
    }
    static void inteiro(std::string& o, std::int64_t v) {
        char b[24];
        const auto r = std::to_chars(b, b + sizeof b, v);
        o.append(b, std::size_t(r.ptr - b));
    }
    void coluna(int col) {
        if (std::size_t(col) >= colunas_.size()) {
            const std::size_t antes = colunas_.size();
            colunas_.resize(std::size_t(col) + 1);
            for (std::size_t c = antes; c < colunas_.size(); ++c) colunas_[c] = nome_coluna(int(c));
        }
        l_ += colunas_[std::size_t(col)];
    }
    static std::string referencia(int linha, int col) { return nome_coluna(col) + std::to_string(linha + 1); }

private:
    std::string t_;  // rows done, for the next piece
    std::string l_;  // cells of the row being written
    std::vector<std::string> colunas_;
    std::string numero_da_linha_;  // "12" for row 11, the one being written
    int linha_do_numero_ = -1;
    planilha::Compressor compressor_;
    int lin_min_ = INT32_MAX, lin_max_ = -1, col_min_ = INT32_MAX, col_max_ = -1;
};

// State of one sheet as its rows are added. linha is the next row to be written, counted from 0;
// ultima_linha_escrita and ultima_coluna cover rows that had cells and give the autofilter its
// extent. fluxo is null unless the workbook is in constant-memory mode, and its presence is what
// the row code tests to choose the path.
struct Folha {
    Livro* livro = nullptr;
    lxw_worksheet* ws = nullptr;
    std::unique_ptr<FluxoDeFolha> fluxo;  // constant-memory workbooks
    QString nome;
    int linha = 0;
    int ultima_coluna = -1;
    int linha_cabecalho = -1;
    int ultima_linha_escrita = -1;
    bool filtro = false;
};

}  // namespace

// ---- Writer ------------------------------------------------------------------------

struct Aba::Impl : Folha {};

struct Planilha::Impl : Livro {
    QString destino;
    SaidaSegura saida;
    QString pasta_temporaria;
    QByteArray tmpdir;
    // Both lists hold pointers so that a sheet's address survives the growth of the vector:
    // callers keep the Aba& they were given, and an Aba points to its Impl.
    std::vector<std::unique_ptr<Aba::Impl>> impls;
    std::vector<std::unique_ptr<Aba>> abas;
    bool em_fluxo = false;  // sheet data streamed (constant-memory workbooks)

    explicit Impl(const QString& d) : destino(d), saida(d) {}

    Aba& nova_aba(const QString& nome) {
        if (salva) throw Erro(QStringLiteral("A planilha já foi gravada."));
        auto impl = std::make_unique<Aba::Impl>();
        impl->livro = this;
        impl->nome = nome_unico(nome);
        if (em_fluxo) impl->fluxo = std::make_unique<FluxoDeFolha>();
        // Sheet names take no "_x" escapes: the name is already clean XML text.
        const std::string n = impl->nome.toUtf8().toStdString();
        {
            LocaleC c;
            impl->ws = workbook_add_worksheet(wb, n.c_str());
        }
        if (!impl->ws) throw Erro(QStringLiteral("Não consegui criar a aba %1 da planilha.").arg(impl->nome));
        nomes.push_back(impl->nome);
        // The position here is also the sheet's number in the package, on which salvar relies when
        // it names the streamed parts.
        impls.push_back(std::move(impl));
        abas.push_back(std::unique_ptr<Aba>(new Aba(impls.back().get())));
        return *abas.back();
    }
};

namespace {

void verificar(lxw_error e, const Folha* a) {
    if (e == LXW_NO_ERROR) return;
    if (e == LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE)
        throw Erro(QStringLiteral("A aba %1 passou do limite do Excel (1.048.576 linhas e 16.384 colunas).").arg(a->nome));
    throw Erro(QStringLiteral("Não consegui escrever na aba %1 da planilha: %2").arg(a->nome, msg_lxw(e)));
}

// Excel keeps 15 significant digits: longer integers are written as text so that no
// digit is lost.
constexpr std::int64_t INTEIRO_EXATO = 999999999999999;

// True when the text rules leave s as it is: no control character the XML cannot
// hold, no lone surrogate or non-character, no "_x" that could read as an escape,
// within the cell limit.
bool texto_limpo(const QString& s) {
    if (s.size() > LIMITE_TEXTO) return false;
    const char16_t* p = reinterpret_cast<const char16_t*>(s.utf16());
    const qsizetype n = s.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = p[i];
        if (u >= 0x20 && u < 0xD800) {
            // Any "_x" is refused, even if it is no escape; that costs a trip through utf8_seguro
            // and spares a closer look here.
            if (u == '_' && i + 1 < n && p[i + 1] == 'x') return false;
            continue;
        }
        if (u < 0x20) {
            if (u != '\t' && u != '\n' && u != '\r') return false;
        } else if (u < 0xDC00) {
            if (i + 1 >= n || p[i + 1] < 0xDC00 || p[i + 1] > 0xDFFF) return false;
            ++i;
        } else if (u <= 0xDFFF || u >= 0xFFFE) {
            return false;
        }
    }
    return true;
}

// Picks the form of one cell by the type it holds. The lambdas below are the possible outcomes and
// fall back on one another, as when a number that isn't finite becomes a blank. k is a copy, so
// setting its number format affects this cell alone. The caller ends the row and, on the
// libxlsxwriter path, holds the "C" locale.
void escrever_celula(Folha* a, Livro* p, int linha, int col, const Celula& celula, ChaveFormato k) {
    lxw_worksheet* ws = a->ws;
    FluxoDeFolha* fluxo = a->fluxo.get();
    const auto r = lxw_row_t(linha);
    const auto c = lxw_col_t(col);
    auto vazia = [&] {
        // A blank is worth writing just for its look, such as the colour of a highlighted row;
        // without a format nothing is written.
        if (lxw_format* f = p->formato(k)) {
            if (fluxo) fluxo->vazia(linha, col, f);
            else verificar(worksheet_write_blank(ws, r, c, f), a);
        }
    };
    auto texto = [&](const QString& s) {
        // The short way: a text the rules leave alone goes out straight from its UTF-16 units. The
        // rest is cut and escaped by utf8_seguro, which can leave nothing and so give a blank.
        if (fluxo && !s.isEmpty() && texto_limpo(s)) return fluxo->texto_utf16(linha, col, s, p->formato(k));
        const std::string u = utf8_seguro(s);
        if (u.empty()) return vazia();
        if (fluxo) fluxo->texto(linha, col, u, p->formato(k));
        else verificar(worksheet_write_string(ws, r, c, u.c_str(), p->formato(k)), a);
    };
    auto numero = [&](double v, FormatoNum f) {
        if (!std::isfinite(v)) return vazia();  // "NAN" in the XML would damage the workbook
        k.numero = f;
        if (fluxo) fluxo->numero(linha, col, v, p->formato(k));
        else verificar(worksheet_write_number(ws, r, c, v, p->formato(k)), a);
    };
    auto momento = [&](const QDate& d, const QTime& t, FormatoNum f) {
        if (!d.isValid()) return vazia();
        // Excel has no serial numbers for days before 1900 or after 9999, so such dates are
        // written as text.
        if (d.year() < 1900 || d.year() > 9999)
            return texto(f == FormatoNum::Data ? formatar_data(d) : formatar_data(d) + QChar(' ') + t.toString(QStringLiteral("HH:mm:ss")));
        lxw_datetime dt{d.year(), d.month(), d.day(), 0, 0, 0.0};
        if (t.isValid()) {
            dt.hour = t.hour();
            dt.min = t.minute();
            dt.sec = t.second() + t.msec() / 1000.0;
        }
        k.numero = f;
        if (fluxo) fluxo->numero(linha, col, lxw_datetime_to_excel_datetime(&dt), p->formato(k));
        else verificar(worksheet_write_datetime(ws, r, c, &dt, p->formato(k)), a);
    };

    std::visit(
        [&](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::monostate>) {
                vazia();
            } else if constexpr (std::is_same_v<T, QString>) {
                texto(v);
            } else if constexpr (std::is_same_v<T, double>) {
                numero(v, FormatoNum::Nenhum);
            } else if constexpr (std::is_same_v<T, std::int64_t>) {
                if (v > INTEIRO_EXATO || v < -INTEIRO_EXATO) texto(QString::number(v));
                else numero(double(v), FormatoNum::Inteiro);
            } else if constexpr (std::is_same_v<T, Centavos>) {
                numero(double(v.valor) / 100.0, FormatoNum::Decimal2);
            } else if constexpr (std::is_same_v<T, Numero>) {
                switch (v.formato) {
                case Numero::Formato::Geral: numero(v.valor, FormatoNum::Nenhum); break;
                case Numero::Formato::Inteiro: numero(v.valor, FormatoNum::Inteiro); break;
                case Numero::Formato::Decimal2: numero(v.valor, FormatoNum::Decimal2); break;
                case Numero::Formato::Percentual: numero(v.valor, FormatoNum::Percentual); break;
                }
            } else if constexpr (std::is_same_v<T, QDate>) {
                momento(v, QTime(), FormatoNum::Data);
            } else if constexpr (std::is_same_v<T, QDateTime>) {
                if (!v.isValid()) return vazia();
                momento(v.date(), v.time(), FormatoNum::DataHora);
            } else if constexpr (std::is_same_v<T, bool>) {
                if (fluxo) fluxo->booleano(linha, col, v, p->formato(k));
                else verificar(worksheet_write_boolean(ws, r, c, v ? 1 : 0, p->formato(k)), a);
            }
        },
        celula);
}

// The first `negritos` cells bold (all of them by default).
void escrever_linha(Folha* a, const std::vector<Celula>& celulas, bool negrito, Destaque destaque,
                    std::size_t negritos = SIZE_MAX) {
    if (a->livro->salva) throw Erro(QStringLiteral("A planilha já foi gravada."));
    // Limits are checked before the first cell, so a refused row leaves the sheet as it was. The
    // streamed path has no library call that would notice.
    if (a->linha >= LINHAS_MAX) verificar(LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE, a);
    if (qsizetype(celulas.size()) > COLUNAS_MAX) verificar(LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE, a);
    ChaveFormato k;
    k.negrito = negrito;
    k.destaque = destaque;
    if (a->fluxo) {
        for (std::size_t i = 0; i < celulas.size(); ++i) {
            k.negrito = negrito && i < negritos;
            escrever_celula(a, a->livro, a->linha, int(i), celulas[i], k);
        }
        a->fluxo->terminar_linha(a->linha, 0);
    } else {
        // The streamed path needs no guard, since it writes its numbers with to_chars.
        LocaleC c;
        for (std::size_t i = 0; i < celulas.size(); ++i) {
            k.negrito = negrito && i < negritos;
            escrever_celula(a, a->livro, a->linha, int(i), celulas[i], k);
        }
    }
    // A row without cells still takes its place in the sheet but does not stretch the area of the
    // autofilter.
    if (!celulas.empty()) {
        a->ultima_coluna = std::max(a->ultima_coluna, int(celulas.size()) - 1);
        a->ultima_linha_escrita = a->linha;
    }
    ++a->linha;
}

}  // namespace

void Aba::larguras(const std::vector<double>& larguras) {
    LocaleC c;
    for (std::size_t i = 0; i < larguras.size() && i < std::size_t(COLUNAS_MAX); ++i) {
        // A width that isn't finite becomes 8.43, Excel's default, because clamp does not sort out
        // NaN.
        const double l = std::isfinite(larguras[i]) ? std::clamp(larguras[i], 0.0, 255.0) : 8.43;
        verificar(worksheet_set_column(d->ws, lxw_col_t(i), lxw_col_t(i), l, nullptr), d);
    }
}

void Aba::cabecalho(const QStringList& titulos) {
    std::vector<Celula> celulas(titulos.begin(), titulos.end());
    // Noted before escrever_linha moves on to the next row; with several headers the last one
    // starts the autofilter.
    d->linha_cabecalho = d->linha;
    escrever_linha(d, celulas, true, Destaque::Nenhum);
}

void Aba::linha(const std::vector<Celula>& celulas, Destaque destaque) { escrever_linha(d, celulas, false, destaque); }

void Aba::linha_negrito(const std::vector<Celula>& celulas, Destaque destaque) {
    escrever_linha(d, celulas, true, destaque);
}

void Aba::linha_rotulada(const std::vector<Celula>& celulas, Destaque destaque) {
    escrever_linha(d, celulas, true, destaque, 1);
}

// ---- Rows made on the pool -----------------------------------------------------------

namespace {

// True when the rules leave the text of these bytes as it is: what texto_limpo says of
// the decoded text, decided on the bytes (a UTF-8 text already known valid but for
// U+FEFF and the non-characters U+FFFE/U+FFFF, whose lead byte EF sends them to the
// slow path).
// literal: the bytes go into the XML as they are (nothing to escape or convert).
bool bytes_limpos(const char* p, std::size_t n, bool utf8, bool& literal) {
    // Counts bytes, not characters, so a long UTF-8 text may be refused here though it fits; the
    // slower way then decides on the decoded text.
    if (n > std::size_t(LIMITE_TEXTO)) return false;
    bool alto = false, escapar = false;
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char c = static_cast<unsigned char>(p[i]);
        if (c < 0x20) {
            if (c != '\t' && c != '\n' && c != '\r') return false;
            escapar = escapar || c == '\r';
        } else if (c == '_') {
            if (i + 1 < n && p[i + 1] == 'x') return false;
        } else if (c == '&' || c == '<' || c == '>') {
            escapar = true;
        } else if (c >= 0x80) {
            if (utf8 && c == 0xEF) return false;
            alto = true;
        }
    }
    // Latin-1 bytes from 0x80 up must be converted, so such a text isn't literal; high bytes of a
    // UTF-8 text need no change.
    literal = !escapar && (!alto || utf8);
    // Validity needs checking just for UTF-8 with high bytes; pure ASCII passes by itself. literal
    // has a meaning when the answer is true.
    return !(utf8 && alto) || utf8_valido(QByteArray::fromRawData(p, qsizetype(n)));
}

}  // namespace

// Holds what one stretch of rows collects. When streamed it belongs to one pool task: XML, bounds
// and counts gather here and are merged into the sheet later, on the calling thread. Otherwise one
// object serves the whole batch and passes its rows on through escrever_linha. A row stays open
// until the next one starts or fechar is called at the end.
struct LinhasEmParalelo::Impl {
    // A streamed sheet: the stretch's XML is made here.
    bool fluxo = false;
    std::string xml;
    std::string l;        // cells of the current row
    std::string numero;   // the current row's number as text
    std::string s_texto;  // " s=\"N\"" of the rows' texts and numbers, empty without a format
    std::string s_inteiro;
    std::vector<std::string> colunas;
    int lin_min = INT32_MAX, lin_max = -1, col_min = INT32_MAX, col_max = -1;
    // Not streamed: each row goes through escrever_linha.
    std::vector<Celula> celulas;
    Destaque destaque = Destaque::Nenhum;

    Folha* folha = nullptr;
    int linha = -1;  // sheet row of the current row
    int coluna = 0;
    std::size_t feitas = 0;
    int ultima_coluna = -1, ultima_linha_escrita = -1;

    void abrir(int col, const std::string& s) {
        lin_min = std::min(lin_min, linha);
        lin_max = std::max(lin_max, linha);
        col_min = std::min(col_min, col);
        col_max = std::max(col_max, col);
        l += "<c r=\"";
        while (std::size_t(col) >= colunas.size()) colunas.push_back(FluxoDeFolha::nome_coluna(int(colunas.size())));
        l += colunas[std::size_t(col)];
        l += numero;
        l += '"';
        l += s;
    }
    void vazia(int col) {
        if (s_texto.empty()) return;
        abrir(col, s_texto);
        l += "/>";
    }
    void fechar() {
        if (feitas == 0) return;
        if (!fluxo) {
            // escrever_linha advances the sheet itself and updates its extent, which is why the
            // merge in linhas_em_paralelo is skipped on this path.
            escrever_linha(folha, celulas, false, destaque);
            celulas.clear();
            return;
        }
        if (coluna > COLUNAS_MAX) verificar(LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE, folha);
        if (coluna > 0) {
            ultima_coluna = std::max(ultima_coluna, coluna - 1);
            ultima_linha_escrita = linha;
        }
        if (!l.empty()) {
            xml += "<row r=\"";
            xml += numero;
            xml += "\">";
            xml += l;
            xml += "</row>";
            l.clear();
        }
    }
};

void LinhasEmParalelo::nova_linha() {
    d->fechar();
    ++d->feitas;
    // In a streamed stretch linha starts one row before it, so the first call lands on its first
    // row.
    ++d->linha;
    d->coluna = 0;
    if (d->fluxo) {
        d->numero.clear();
        FluxoDeFolha::inteiro(d->numero, std::int64_t(d->linha) + 1);
    }
}

void LinhasEmParalelo::inteiro(std::int64_t v) {
    if (!d->fluxo) {
        d->celulas.emplace_back(v);
        return;
    }
    if (v > INTEIRO_EXATO || v < -INTEIRO_EXATO) {
        char b[24];
        const auto r = std::to_chars(b, b + sizeof b, v);
        // texto takes the column itself, which is why coluna has not been advanced yet.
        return texto(std::string_view(b, std::size_t(r.ptr - b)), false);
    }
    d->abrir(d->coluna++, d->s_inteiro);
    d->l += "><v>";
    FluxoDeFolha::inteiro(d->l, v);
    d->l += "</v></c>";
}

void LinhasEmParalelo::texto(std::string_view bytes, bool utf8) {
    // The column is used up even if nothing gets written, so the next value lands in its own
    // column.
    const int col = d->coluna++;
    if (!d->fluxo) {
        d->celulas.emplace_back(utf8 ? QString::fromUtf8(bytes.data(), qsizetype(bytes.size()))
                                     : QString::fromLatin1(bytes.data(), qsizetype(bytes.size())));
        return;
    }
    if (bytes.empty()) return d->vazia(col);
    bool literal = false;
    // Three ways, from fast to slow: bytes checked and copied, decoded text that needs no
    // correction, text cut and escaped by the general rules. Whichever is taken, the cell must
    // equal what escrever_celula writes for the same text.
    if (bytes_limpos(bytes.data(), bytes.size(), utf8, literal)) {
        d->abrir(col, d->s_texto);
        FluxoDeFolha::anexar_bytes(d->l, bytes.data(), bytes.size(), utf8, literal);
        return;
    }
    // Control characters, "_x", an over-long text: the writer's own rules, on the decoded text.
    const QString s = utf8 ? QString::fromUtf8(bytes.data(), qsizetype(bytes.size()))
                           : QString::fromLatin1(bytes.data(), qsizetype(bytes.size()));
    if (!s.isEmpty() && texto_limpo(s)) {
        d->abrir(col, d->s_texto);
        FluxoDeFolha::anexar_texto_utf16(d->l, reinterpret_cast<const char16_t*>(s.utf16()), s.size());
        return;
    }
    const std::string u = utf8_seguro(s);
    if (u.empty()) return d->vazia(col);
    d->abrir(col, d->s_texto);
    FluxoDeFolha::anexar_texto(d->l, u);
}

// Adds quantas rows that the callback makes in stretches of por_trecho. fazer gets a range from
// inicio up to but not including fim, counted from 0 within this batch, and must call nova_linha
// once for each row in it; conferir throws otherwise. In constant-memory mode stretches run at the
// same time on the pool, so fazer must not change shared state without protection. The call
// returns when the rows are in place and the sheet has moved on by quantas.
void Aba::linhas_em_paralelo(std::size_t quantas, std::size_t por_trecho,
                             const std::function<void(std::size_t, std::size_t, LinhasEmParalelo&)>& fazer,
                             Destaque destaque) {
    Folha* a = d;
    if (a->livro->salva) throw Erro(QStringLiteral("A planilha já foi gravada."));
    if (quantas == 0) return;
    if (std::size_t(a->linha) + quantas > std::size_t(LINHAS_MAX)) verificar(LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE, a);
    por_trecho = std::max<std::size_t>(por_trecho, 1);
    const auto conferir = [](const LinhasEmParalelo::Impl& impl, std::size_t esperadas) {
        if (impl.feitas != esperadas) throw Erro(QStringLiteral("Linhas da planilha fora de ordem."));
    };
    if (!a->fluxo) {
        LinhasEmParalelo::Impl impl;
        impl.folha = a;
        impl.destaque = destaque;
        LinhasEmParalelo linhas(&impl);
        // Without streaming the callback runs once, on this thread, for the whole range, and
        // por_trecho plays no part.
        fazer(0, quantas, linhas);
        impl.fechar();
        conferir(impl, quantas);
        return;
    }
    // The formats are made here, on this thread, before the rows: the pool only reads them.
    const auto atributo = [](lxw_format* f) {
        std::string r;
        if (f)
            if (const std::int32_t s = lxw_format_get_xf_index(f)) r = " s=\"" + std::to_string(s) + '"';
        return r;
    };
    ChaveFormato k;
    k.destaque = destaque;
    // Two looks cover the cells of a stretch: plain for texts, whole number for integers. Their
    // attributes are turned into text once, and the tasks copy that text.
    const std::string s_texto = atributo(a->livro->formato(k));
    k.numero = FormatoNum::Inteiro;
    const std::string s_inteiro = atributo(a->livro->formato(k));

    a->fluxo->despejar();
    const int base = a->linha;
    using Parte = std::shared_ptr<LinhasEmParalelo::Impl>;
    // Rounded up: 2500 rows in stretches of 1000 make 3, the last with 500.
    const std::size_t trechos = (quantas + por_trecho - 1) / por_trecho;
    // Both lists get their full size before the first task, which keeps the addresses steady while
    // tasks write to their own places in erros.
    std::vector<QFuture<Parte>> partes(trechos);
    std::vector<std::exception_ptr> erros(trechos);
    const auto lancar = [&](std::size_t t) {
        const std::size_t inicio = t * por_trecho;
        const std::size_t fim = std::min(quantas, inicio + por_trecho);
        // Captures locals of this function by reference, so the function may not return while a
        // started task is running. That is why the loop below waits for all of them, even after a
        // failure.
        partes[t] = QtConcurrent::run(QThreadPool::globalInstance(), [&, t, inicio, fim]() -> Parte {
            auto impl = std::make_shared<LinhasEmParalelo::Impl>();
            try {
                impl->fluxo = true;
                impl->folha = a;
                impl->s_texto = s_texto;
                impl->s_inteiro = s_inteiro;
                // One row before the stretch, because nova_linha advances before it writes: with
                // base 10 and inicio 1000 the first row is 1010.
                impl->linha = base + int(inicio) - 1;
                impl->xml.reserve(std::size_t(1) << 20);
                LinhasEmParalelo linhas(impl.get());
                fazer(inicio, fim, linhas);
                impl->fechar();
                conferir(*impl, fim - inicio);
            } catch (...) {
                // The exception is kept in the stretch's own slot instead of leaving the task, so
                // the loop below can still collect the other stretches and rethrow the first
                // failure in row order.
                erros[t] = std::current_exception();
            }
            return impl;
        });
    };
    // A few stretches ahead of the one awaited, so that memory holds a few pieces of
    // XML, not the whole sheet.
    const std::size_t adiante = std::size_t(std::max(2, QThreadPool::globalInstance()->maxThreadCount())) + 2;
    // With 8 pool threads ten stretches start at once; each one collected lets the next start.
    std::size_t lancados = 0;
    for (; lancados < std::min(trechos, adiante); ++lancados) lancar(lancados);
    // In order, each stretch's XML goes to the compressor as soon as it is made.
    std::exception_ptr erro;
    // The bound grows inside the loop as stretches are launched. result() waits for stretch t,
    // whatever finished before it, which keeps the rows in order.
    for (std::size_t t = 0; t < lancados; ++t) {
        const Parte p = partes[t].result();
        partes[t] = {};
        if (erros[t] && !erro) erro = erros[t];
        // After a failure nothing more starts; what started is awaited.
        if (!erro && lancados < trechos) lancar(lancados++);
        if (erro) continue;
        if (p->lin_max >= 0) {
            a->fluxo->incluir(p->lin_min, p->col_min);
            a->fluxo->incluir(p->lin_max, p->col_max);
        }
        if (p->ultima_linha_escrita >= 0) {
            a->ultima_coluna = std::max(a->ultima_coluna, p->ultima_coluna);
            a->ultima_linha_escrita = p->ultima_linha_escrita;
        }
        if (!p->xml.empty()) a->fluxo->acrescentar_pedaco(std::move(p->xml));
    }
    if (erro) std::rethrow_exception(erro);
    // The tasks worked from base, so the sheet's own row moves just once, here.
    a->linha = base + int(quantas);
}

void Aba::pular_linha() {
    if (d->linha < LINHAS_MAX) ++d->linha;
}

int Aba::proxima_linha() const { return d->linha; }

void Aba::congelar_cabecalho() {
    LocaleC c;
    // Freezes what lies above the next row, so call it right after the header; later it would hold
    // data rows too.
    worksheet_freeze_panes(d->ws, lxw_row_t(d->linha), 0);
}

// Just a note: the range depends on rows still to come, so salvar sets the filter.
void Aba::filtro_automatico() { d->filtro = true; }

void Aba::ativar() { worksheet_activate(d->ws); }

Planilha::Planilha(const QString& destino, bool memoria_constante) : d(std::make_unique<Impl>(destino)) {
    // Scratch files of libxlsxwriter (every sheet in constant-memory mode, the parts
    // of the package on closing) stay in a private folder of the run.
    d->pasta_temporaria = nova_pasta_temporaria();
    d->tmpdir = QFile::encodeName(d->pasta_temporaria);
    lxw_workbook_options opcoes{};
    opcoes.constant_memory = memoria_constante ? LXW_TRUE : LXW_FALSE;
    d->em_fluxo = memoria_constante;
    opcoes.tmpdir = d->tmpdir.data();
    // Without zip64 a package or part beyond 4 GB could not be written.
    opcoes.use_zip64 = LXW_TRUE;
    const QByteArray arquivo = QFile::encodeName(d->saida.temporario());
    LocaleC c;
    d->wb = workbook_new_opt(arquivo.constData(), &opcoes);
    if (!d->wb) throw Erro(QStringLiteral("Não consegui preparar a planilha %1.").arg(nome_base(destino)));
}

Planilha::~Planilha() {
    // wb is still set when salvar was not called or stopped before closing: the workbook is then
    // freed without being saved. This comes before the folder is removed, as the library may have
    // scratch files open in it.
    if (d->wb) {
        LocaleC c;
        lxw_workbook_free(d->wb);
        d->wb = nullptr;
    }
    QDir(d->pasta_temporaria).removeRecursively();
}

Aba& Planilha::aba(const QString& nome) { return d->nova_aba(nome); }

void Planilha::leia_antes(const QString& titulo, const QStringList& paragrafos) {
    leia_antes(titulo, paragrafos, OpcoesLeiaAntes{});
}

void Planilha::leia_antes(const QString& titulo, const QStringList& paragrafos, const OpcoesLeiaAntes& opcoes) {
    Aba& aba = d->nova_aba(QStringLiteral("Leia antes"));
    Aba::Impl* a = aba.d;
    const double largura = std::isfinite(opcoes.largura) ? std::clamp(opcoes.largura, 10.0, 255.0) : 80.0;
    LocaleC c;
    verificar(worksheet_set_column(a->ws, 0, 0, largura, nullptr), a);
    ChaveFormato kt;
    kt.negrito = true;
    kt.cor_fonte = opcoes.cor_titulo & 0xFFFFFF;
    escrever_celula(a, d.get(), a->linha, 0, Celula(titulo), kt);
    // Streamed cells wait in the row buffer until the row is ended; without this the title would
    // end up in the next row.
    if (a->fluxo) a->fluxo->terminar_linha(a->linha, 0);
    ++a->linha;
    ChaveFormato kp;
    kp.quebra = true;
    for (const QString& p : paragrafos) {
        if (a->linha >= LINHAS_MAX) verificar(LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE, a);
        if (!p.isEmpty()) {
            escrever_celula(a, d.get(), a->linha, 0, Celula(p), kp);
            // Rows do not grow by themselves when the file opens: give long
            // paragraphs the height of their wrapped lines.
            const int por_linha = std::max(1, int(largura * 1.1));
            // An estimate, rounded up: at width 80 a line takes 88 characters, so 200 characters
            // make 3 lines and a height of 45 points. The cap of 27 lines, 405 points, stays under
            // Excel's limit of 409.
            const int linhas = int((contar_caracteres(p) + por_linha - 1) / por_linha);
            const double altura = linhas > 1 ? 15.0 * std::min(linhas, 27) : 0;
            if (a->fluxo) a->fluxo->terminar_linha(a->linha, altura);
            else if (altura > 0) verificar(worksheet_set_row(a->ws, lxw_row_t(a->linha), altura, nullptr), a);
        }
        ++a->linha;
    }
    a->ultima_coluna = 0;
    a->ultima_linha_escrita = a->linha - 1;
    if (opcoes.ativa) worksheet_activate(a->ws);
}

void compressao_rapida_de_planilhas();

// Finishes the workbook in an order that matters: filters first, since they widen the dimension
// that parte() reports; then the last pieces of the streamed sheets; then the close, which needs
// those parts; and saida.concluir last, reached when nothing above has thrown. A second call
// returns at once.
void Planilha::salvar() {
    if (d->salva) return;
    compressao_rapida_de_planilhas();
    garantir_pasta_de(d->destino);
    LocaleC c;
    for (const auto& a : d->impls) {
        if (!a->filtro || a->ultima_coluna < 0) continue;
        const int primeira = a->linha_cabecalho >= 0 ? a->linha_cabecalho : 0;
        // A header in row 0 with data down to row 120 and three columns gives A1:C121. The max
        // keeps the range from running backwards when the header row itself had no cells.
        const int ultima = std::max(primeira, a->ultima_linha_escrita);
        if (a->fluxo) {
            a->fluxo->incluir(primeira, 0);
            a->fluxo->incluir(ultima, a->ultima_coluna);
        }
        verificar(worksheet_autofilter(a->ws, lxw_row_t(primeira), 0, lxw_row_t(ultima), lxw_col_t(a->ultima_coluna)),
                  a.get());
    }
    // Streamed sheets: the last pieces to the pool; their parts are named as
    // libxlsxwriter names worksheets, in the order they were made.
    std::map<std::string, planilha::ParteEmFluxo> partes;
    // The number in the name is the sheet's position plus one. A sheet without streamed data gets
    // no entry.
    for (std::size_t i = 0; i < d->impls.size(); ++i)
        if (d->impls[i]->fluxo && d->impls[i]->fluxo->concluir())
            partes["xl/worksheets/sheet" + std::to_string(i + 1) + ".xml"] = d->impls[i]->fluxo->parte();
    lxw_workbook* wb = d->wb;
    d->wb = nullptr;  // workbook_close frees it, whatever it returns
    // Set before the close, because wb is gone whatever it returns and there is nothing left to
    // try again with.
    d->salva = true;
    // Cleared so that an errno left by something earlier isn't taken for the cause of a failed
    // close.
    errno = 0;
    lxw_error e;
    {
        // Must stay alive during workbook_close, when the library writes the package; the block
        // ends it right after.
        const planilha::PartesEmFluxo em_fluxo(&partes);
        e = workbook_close(wb);
    }
    if (e != LXW_NO_ERROR) {
        // The writer's own text guesses ("Usually a permissions error"); the system's
        // error number says what happened.
        const int sistema = errno;
        throw Erro(QStringLiteral("Não consegui gravar a planilha %1: %2")
                       .arg(d->destino, sistema ? descrever_erro_sistema(sistema) : traduzir_mensagem(msg_lxw(e))));
    }
    QStringList conferidas;
    for (const auto& [nome, parte] : partes) conferidas << QString::fromStdString(nome);
    d->saida.esperar_pacote_zip(conferidas);
    d->saida.concluir();
}

// ---- Reader ------------------------------------------------------------------------

namespace {

constexpr std::uint64_t LIMITE_CELULAS = 10'000'000;           // cells kept, gaps included

const QString MSG_INVALIDA = QStringLiteral("O arquivo não é uma planilha .xlsx válida ou está corrompido.");

[[noreturn]] void invalida() { throw Erro(MSG_INVALIDA); }

// A workbook package, read through the shared archive reader with its document limits.
class Pacote {
public:
    explicit Pacote(const QString& caminho) : zip_(abrir(caminho)) {}

    bool existe(const std::string& nome) const { return zip_.existe(nome); }

    // The part's bytes, or nothing when it is absent.
    std::optional<QByteArray> ler(const std::string& nome) { return zip_.ler(nome); }

private:
    static LeitorZip abrir(const QString& caminho) {
        QFile f(caminho);
        if (!f.open(QIODevice::ReadOnly))
            throw Erro(QStringLiteral("Não consegui ler %1: %2").arg(nome_base(caminho), f.errorString()));
        // An OLE file is not a zip archive; looking at its first bytes before opening it as one
        // lets the message say what to do.
        const QByteArray inicio = f.read(8);
        f.close();
        // Old .xls files and password-protected workbooks are OLE compound files.
        if (inicio.startsWith(QByteArray::fromHex("D0CF11E0A1B11AE1")))
            throw Erro(QStringLiteral("O arquivo parece ser uma planilha do formato antigo (.xls) ou protegida por "
                                      "senha. Salve-a como .xlsx, sem senha, e tente de novo."));
        return LeitorZip(caminho, limites_de_documento(),
                         {MSG_INVALIDA, QStringLiteral("A planilha está protegida por senha. Salve-a sem senha e tente de novo."),
                          QStringLiteral("A planilha é grande demais para ser lida (%1: %2).")});
    }

    LeitorZip zip_;
};

using xml::atributo;
using xml::filho;
using xml::filhos;
using xml::local;

void carregar_xml(pugi::xml_document& doc, QByteArray& dados) {
    // Parsing happens inside dados: the buffer is changed and the document's names and values
    // point into it, so it must outlive the document. The whitespace option keeps a text made of
    // blanks alone, such as a cell holding one space, which pugixml drops by default.
    const auto r = doc.load_buffer_inplace(dados.data(), size_t(dados.size()),
                                           pugi::parse_default | pugi::parse_ws_pcdata_single);
    if (!r) invalida();
}

// "_x000D_" escapes of OOXML strings.
QString desescapar(const char* bruto) {
    QString s = QString::fromUtf8(bruto);
    if (!s.contains(QStringLiteral("_x"))) return s;
    QString r;
    r.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s[i] == QChar('_') && i + 6 < s.size() && s[i + 1] == QChar('x') && hex(s[i + 2]) && hex(s[i + 3]) &&
            hex(s[i + 4]) && hex(s[i + 5]) && s[i + 6] == QChar('_')) {
            // Four hex digits are one UTF-16 unit; with the loop's own step the index moves 7 on.
            // "_x005F_x0041_" yields an underscore and then the plain "x0041_", the reverse of
            // escapar_sublinhado.
            const char16_t u = char16_t(s.mid(i + 2, 4).toUShort(nullptr, 16));
            r.append(QChar(u));
            i += 6;
            continue;
        }
        r.append(s[i]);
    }
    return r;
}

// Text of a string item: its <t>, or its runs' <t> concatenated (phonetic runs left out).
QString texto_rico(pugi::xml_node si) {
    QString r;
    for (pugi::xml_node c = si.first_child(); c; c = c.next_sibling()) {
        if (c.type() != pugi::node_element) continue;
        // Children other than t and r are passed over; phonetic text sits in rPh, and its own t is
        // not a direct child.
        const auto n = local(c.name());
        if (n == "t") r += desescapar(c.child_value());
        else if (n == "r") r += desescapar(filho(c, "t").child_value());
    }
    return r;
}

std::string juntar_caminho(const std::string& pasta, const std::string& alvo) {
    // A target that starts with a slash counts from the package root, any other from the folder of
    // the part that names it: "../media/a.png" seen from "xl/worksheets/" gives "xl/media/a.png".
    // A ".." above the root is ignored.
    std::string bruto = !alvo.empty() && alvo[0] == '/' ? alvo.substr(1) : pasta + alvo;
    std::vector<std::string> partes;
    std::size_t i = 0;
    while (i <= bruto.size()) {
        std::size_t j = bruto.find('/', i);
        if (j == std::string::npos) j = bruto.size();
        const std::string p = bruto.substr(i, j - i);
        if (p == "..") {
            if (!partes.empty()) partes.pop_back();
        } else if (!p.empty() && p != ".") {
            partes.push_back(p);
        }
        i = j + 1;
    }
    std::string r;
    for (const auto& p : partes) r += (r.empty() ? "" : "/") + p;
    return r;
}

std::string pasta_da_parte(const std::string& parte) {
    // The slash stays on, so folder and name can simply be joined: "xl/workbook.xml" gives "xl/",
    // a part at the root gives an empty text.
    const auto p = parte.rfind('/');
    return p == std::string::npos ? std::string() : parte.substr(0, p + 1);
}

struct Relacao {
    std::string tipo;
    std::string alvo;  // resolved part name
};

// Relationships of "xl/workbook.xml" are in "xl/_rels/workbook.xml.rels"; an empty part name gives
// "_rels/.rels", those of the package itself. A part without that file has none, which is no
// error.
std::map<std::string, Relacao> ler_relacoes(Pacote& pacote, const std::string& parte) {
    const std::string pasta = pasta_da_parte(parte);
    const std::string nome = parte.substr(pasta.size());
    std::map<std::string, Relacao> r;
    auto dados = pacote.ler(pasta + "_rels/" + nome + ".rels");
    if (!dados) return r;
    pugi::xml_document doc;
    carregar_xml(doc, *dados);
    filhos(filho(doc, "Relationships"), "Relationship", [&](pugi::xml_node rel) {
        const char* id = atributo(rel, "Id");
        const char* alvo = atributo(rel, "Target");
        const char* modo = atributo(rel, "TargetMode");
        // External targets are addresses outside the package and must not be resolved as part
        // names.
        if (!id || !alvo || (modo && std::strcmp(modo, "External") == 0)) return;
        const char* tipo = atributo(rel, "Type");
        r[id] = Relacao{tipo ? tipo : "", juntar_caminho(pasta, alvo)};
    });
    return r;
}

bool termina_com(std::string_view s, std::string_view fim) {
    // Used on relationship types, whose namespaces differ between the two variants of the standard
    // while the last segment is the same.
    return s.size() >= fim.size() && s.substr(s.size() - fim.size()) == fim;
}

// A number format shows a date when its first section has date or time letters
// outside quoted texts, [..] brackets, escapes and fill/padding characters.
bool formato_de_data(std::string_view codigo) {
    // Scans one character at a time. dd/mm/yyyy is a date at its first letter; 0.00 "dias" isn't,
    // since the letters are quoted; [Red]0 isn't, since the bracket is skipped as a whole. [h]:mm
    // still is, by its minutes.
    bool aspas = false;
    for (std::size_t i = 0; i < codigo.size(); ++i) {
        const char c = codigo[i];
        if (aspas) {
            if (c == '"') aspas = false;
            continue;
        }
        switch (c) {
        case '"': aspas = true; break;
        case ';': return false;
        // The character after one of these is a literal, a width or a fill, so it is skipped.
        case '\\':
        case '_':
        case '*': ++i; break;
        case '[': {
            const auto fim = codigo.find(']', i);
            if (fim == std::string_view::npos) return false;
            i = fim;
            break;
        }
        case 'd': case 'D': case 'm': case 'M': case 'y': case 'Y':
        case 'h': case 'H': case 's': case 'S':
            return true;
        default: break;
        }
    }
    return false;
}

// Built-in date and time formats of the standard, which files use without spelling out a code.
bool formato_interno_de_data(int id) { return (id >= 14 && id <= 22) || (id >= 45 && id <= 47); }

struct Estilos {
    std::vector<char> data;  // per cell format: shows a date
};

Estilos ler_estilos(Pacote& pacote, const std::string& parte) {
    Estilos e;
    if (parte.empty()) return e;
    auto dados = pacote.ler(parte);
    if (!dados) return e;
    pugi::xml_document doc;
    carregar_xml(doc, *dados);
    const pugi::xml_node raiz = filho(doc, "styleSheet");
    std::map<int, bool> personalizados;
    filhos(filho(raiz, "numFmts"), "numFmt", [&](pugi::xml_node f) {
        const char* id = atributo(f, "numFmtId");
        const char* codigo = atributo(f, "formatCode");
        if (!id || !codigo) return;
        if (auto n = ler_inteiro(std::string_view(id))) personalizados[int(*n)] = formato_de_data(codigo);
    });
    // One entry is pushed for each xf, even without a number format, because cells refer to this
    // list by position.
    filhos(filho(raiz, "cellXfs"), "xf", [&](pugi::xml_node xf) {
        bool data = false;
        if (const char* id = atributo(xf, "numFmtId")) {
            if (auto n = ler_inteiro(std::string_view(id))) {
                // A code defined in the file has priority over the built-in meaning of the same
                // number.
                const auto it = personalizados.find(int(*n));
                data = it != personalizados.end() ? it->second : formato_interno_de_data(int(*n));
            }
        }
        e.data.push_back(data ? 1 : 0);
    });
    return e;
}

QString texto_de_numero(double v) {
    char buf[64];
    // Shortest text that reads back as the same double, with a point: 0.1 stays "0.1".
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return QString::fromLatin1(buf, int(r.ptr - buf));
}

// Serial day numbers: 1900 system with its phantom 29/02/1900, or the 1904 system.
// Wall-clock values are held as UTC so that no daylight-saving gap can move them.
std::optional<QDateTime> data_do_serial(double serial, bool sistema_1904) {
    if (!std::isfinite(serial) || serial < 0 || serial >= 2958466.0) return std::nullopt;
    double dias = std::floor(serial);
    std::int64_t ms = std::llround((serial - dias) * 86400000.0);
    // The fraction may round up to a full day: the time then becomes midnight of the next day, as
    // 24:00 isn't a valid QTime.
    if (ms >= 86400000) {
        ms -= 86400000;
        dias += 1;
    }
    // The base moves by one day at the phantom: serial 1 counted from 31/12/1899 is 01/01/1900,
    // and serial 61 counted from 30/12/1899 is 01/03/1900. Serial 60, the day that did not exist,
    // gives 28/02/1900, the same as 59.
    QDate base;
    if (sistema_1904) base = QDate(1904, 1, 1);
    else base = dias < 60 ? QDate(1899, 12, 31) : QDate(1899, 12, 30);
    const QDate d = base.addDays(qint64(dias));
    if (!d.isValid()) return std::nullopt;
    return QDateTime(d, QTime::fromMSecsSinceStartOfDay(int(ms)), Qt::UTC);
}

// The inverse of data_do_serial: before 01/03/1900 the count from 30/12/1899 is one too high, so
// 28/02/1900 goes from 60 to 59, while 01/03/1900 stays 61.
double serial_da_data(const QDateTime& m, bool sistema_1904) {
    const QDate d = m.date();
    double dias;
    if (sistema_1904) dias = double(QDate(1904, 1, 1).daysTo(d));
    else {
        dias = double(QDate(1899, 12, 30).daysTo(d));
        if (dias < 61) dias -= 1;
    }
    return dias + m.time().msecsSinceStartOfDay() / 86400000.0;
}

// "DD/MM/AAAA" or "DD/MM/AAAA HH:MM:SS", built by hand: format strings cost more
// than the rest of the cell on big sheets.
QString texto_de_data(const QDateTime& m) {
    const QDate d = m.date();
    const QTime t = m.time();
    // Room for 19 characters; the year must have at most four digits, as dois writes its two
    // halves.
    char b[20];
    auto dois = [](char* p, int v) {
        p[0] = char('0' + v / 10 % 10);
        p[1] = char('0' + v % 10);
    };
    dois(b, d.day());
    b[2] = '/';
    dois(b + 3, d.month());
    b[5] = '/';
    dois(b + 6, d.year() / 100);
    dois(b + 8, d.year() % 100);
    if (t.msecsSinceStartOfDay() == 0) return QString::fromLatin1(b, 10);
    b[10] = ' ';
    dois(b + 11, t.hour());
    b[13] = ':';
    dois(b + 14, t.minute());
    b[16] = ':';
    dois(b + 17, t.second());
    return QString::fromLatin1(b, 19);
}

// "BC12" -> column 54 (0-based) and row 12; nothing for a malformed reference.
bool ler_referencia(const char* ref, int& coluna, int& linha) {
    // Letters are digits of base 26 from 1 to 26: B is 2, C makes 2 * 26 + 3 = 55, stored as 54.
    // The limits are tested inside the loops, so a long reference cannot overflow. A reference
    // without a row passes with row 0; ler_aba uses just the column.
    int c = 0, l = 0;
    const char* p = ref;
    while ((*p >= 'A' && *p <= 'Z') || (*p >= 'a' && *p <= 'z')) {
        c = c * 26 + ((*p | 0x20) - 'a' + 1);
        if (c > COLUNAS_MAX) return false;
        ++p;
    }
    if (c == 0) return false;
    while (*p == '$') ++p;
    while (*p >= '0' && *p <= '9') {
        l = l * 10 + (*p - '0');
        if (l > LINHAS_MAX) return false;
        ++p;
    }
    if (*p) return false;
    coluna = c - 1;
    linha = l;
    return true;
}

// Shared by the sheets of one reading. Strings, styles and the date system must be complete before
// the first sheet; celulas keeps adding up across sheets, so the limit holds for the whole
// workbook.
struct Contexto {
    std::vector<QString> compartilhadas;
    Estilos estilos;
    bool sistema_1904 = false;
    std::uint64_t celulas = 0;
};

void guardar(AbaLida& aba, Contexto& ctx, int linha, int coluna, CelulaLida&& celula) {
    if (std::size_t(linha) >= aba.linhas.size()) aba.linhas.resize(std::size_t(linha) + 1);
    auto& l = aba.linhas[std::size_t(linha)];
    if (std::size_t(coluna) >= l.size()) {
        // Gaps count too: a first cell in the tenth column adds 10. The check comes before the row
        // grows, so the memory isn't taken for a refused workbook.
        ctx.celulas += std::size_t(coluna) + 1 - l.size();
        if (ctx.celulas > LIMITE_CELULAS)
            throw Erro(QStringLiteral("A planilha é grande demais para ser lida (mais de 10 milhões de células)."));
        l.resize(std::size_t(coluna) + 1);
    }
    l[std::size_t(coluna)] = std::move(celula);
}

void ler_aba(QByteArray& dados, AbaLida& aba, Contexto& ctx) {
    pugi::xml_document doc;
    carregar_xml(doc, dados);
    const pugi::xml_node raiz = filho(doc, "worksheet");
    if (!raiz) invalida();
    // Rows and cells may leave out their references and then follow the one before, so the
    // counters live outside the loops and start at -1. A malformed or out-of-range position makes
    // the whole file invalid, while a cell without a usable value is skipped and stays a gap.
    int linha = -1;
    filhos(filho(raiz, "sheetData"), "row", [&](pugi::xml_node row) {
        if (const char* r = atributo(row, "r")) {
            const auto n = ler_inteiro(std::string_view(r));
            if (!n || *n < 1 || *n > LINHAS_MAX) invalida();
            linha = int(*n) - 1;
        } else {
            ++linha;
        }
        if (linha >= LINHAS_MAX) invalida();
        int coluna = -1;
        filhos(row, "c", [&](pugi::xml_node c) {
            if (const char* ref = atributo(c, "r")) {
                int col = 0, lin = 0;
                if (!ler_referencia(ref, col, lin)) invalida();
                coluna = col;
            } else {
                ++coluna;
            }
            if (coluna >= COLUNAS_MAX) invalida();
            const char* t = atributo(c, "t");
            const std::string_view tipo = t ? t : "n";
            const pugi::xml_node v = filho(c, "v");
            CelulaLida cel;
            if (tipo == "inlineStr") {
                const pugi::xml_node is = filho(c, "is");
                if (!is) return;
                cel.tipo = CelulaLida::Tipo::Texto;
                cel.texto = texto_rico(is);
            } else {
                if (!v) return;  // a styled empty cell, or a formula without its value
                const char* valor = v.child_value();
                if (tipo == "s") {
                    const auto i = ler_inteiro(std::string_view(valor));
                    // An index outside the shared strings drops the cell but not the file.
                    if (!i || *i < 0 || std::uint64_t(*i) >= ctx.compartilhadas.size()) return;
                    cel.tipo = CelulaLida::Tipo::Texto;
                    cel.texto = ctx.compartilhadas[std::size_t(*i)];
                } else if (tipo == "str") {
                    cel.tipo = CelulaLida::Tipo::Texto;
                    cel.texto = desescapar(valor);
                } else if (tipo == "b") {
                    cel.tipo = CelulaLida::Tipo::Booleano;
                    const bool verdade = std::string_view(valor) == "1" || std::string_view(valor) == "true";
                    cel.numero = verdade ? 1 : 0;
                    cel.texto = verdade ? QStringLiteral("VERDADEIRO") : QStringLiteral("FALSO");
                } else if (tipo == "e") {
                    cel.tipo = CelulaLida::Tipo::Erro;
                    cel.texto = QString::fromUtf8(valor);
                } else if (tipo == "d") {
                    QDateTime m = QDateTime::fromString(QString::fromUtf8(valor).trimmed(), Qt::ISODateWithMs);
                    if (!m.isValid()) {
                        const QDate d = QDate::fromString(QString::fromUtf8(valor).trimmed(), Qt::ISODate);
                        if (d.isValid()) m = QDateTime(d, QTime(0, 0), Qt::UTC);
                    }
                    if (!m.isValid()) {
                        cel.tipo = CelulaLida::Tipo::Texto;
                        cel.texto = QString::fromUtf8(valor);
                    } else {
                        // Keeps the date and time as written and labels them UTC, so an offset in
                        // the text doesn't shift them.
                        m = QDateTime(m.date(), m.time(), Qt::UTC);
                        cel.tipo = CelulaLida::Tipo::Data;
                        cel.data = m;
                        cel.numero = serial_da_data(m, ctx.sistema_1904);
                        cel.texto = texto_de_data(m);
                    }
                } else {
                    // Unknown types also end up here: a value that isn't a plain number is kept as
                    // text and an empty one is skipped.
                    const auto n = ler_decimal(std::string_view(valor));
                    if (!n) {
                        if (!*valor) return;
                        cel.tipo = CelulaLida::Tipo::Texto;
                        cel.texto = QString::fromUtf8(valor);
                    } else {
                        cel.tipo = CelulaLida::Tipo::Numero;
                        cel.numero = *n;
                        cel.texto = texto_de_numero(*n);
                        bool data = false;
                        if (const char* s = atributo(c, "s")) {
                            const auto i = ler_inteiro(std::string_view(s));
                            data = i && *i >= 0 && std::uint64_t(*i) < ctx.estilos.data.size() &&
                                   ctx.estilos.data[std::size_t(*i)];
                        }
                        // numero keeps the serial, and the type changes to date just if the serial
                        // can be converted; a negative one with a date style stays a number.
                        if (data) {
                            if (auto m = data_do_serial(*n, ctx.sistema_1904)) {
                                cel.tipo = CelulaLida::Tipo::Data;
                                cel.data = *m;
                                cel.texto = texto_de_data(*m);
                            }
                        }
                    }
                }
            }
            guardar(aba, ctx, linha, coluna, std::move(cel));
        });
    });
}

}  // namespace

PastaLida ler_xlsx(const QString& caminho) {
    Pacote pacote(caminho);

    std::string parte_livro = "xl/workbook.xml";
    for (const auto& [id, rel] : ler_relacoes(pacote, "")) {
        (void)id;
        if (termina_com(rel.tipo, "/officeDocument")) {
            parte_livro = rel.alvo;
            break;
        }
    }
    auto livro = pacote.ler(parte_livro);
    if (!livro) invalida();
    const auto relacoes = ler_relacoes(pacote, parte_livro);

    Contexto ctx;
    std::string parte_textos, parte_estilos;
    for (const auto& [id, rel] : relacoes) {
        (void)id;
        if (termina_com(rel.tipo, "/sharedStrings")) parte_textos = rel.alvo;
        else if (termina_com(rel.tipo, "/styles")) parte_estilos = rel.alvo;
    }
    const std::string pasta_livro = pasta_da_parte(parte_livro);
    // If no relationship names these parts, the usual names next to the workbook are tried.
    if (parte_textos.empty() && pacote.existe(pasta_livro + "sharedStrings.xml")) parte_textos = pasta_livro + "sharedStrings.xml";
    if (parte_estilos.empty() && pacote.existe(pasta_livro + "styles.xml")) parte_estilos = pasta_livro + "styles.xml";

    pugi::xml_document doc_livro;
    carregar_xml(doc_livro, *livro);
    const pugi::xml_node raiz = filho(doc_livro, "workbook");
    if (!raiz) invalida();
    if (const char* d1904 = atributo(filho(raiz, "workbookPr"), "date1904"))
        ctx.sistema_1904 = std::strcmp(d1904, "1") == 0 || std::strcmp(d1904, "true") == 0;

    if (!parte_textos.empty()) {
        if (auto dados = pacote.ler(parte_textos)) {
            pugi::xml_document doc;
            carregar_xml(doc, *dados);
            // The position in this list is what a cell of type "s" holds, so even an empty item
            // takes a place.
            filhos(filho(doc, "sst"), "si", [&](pugi::xml_node si) { ctx.compartilhadas.push_back(texto_rico(si)); });
        }
    }
    ctx.estilos = ler_estilos(pacote, parte_estilos);

    PastaLida pasta;
    filhos(filho(raiz, "sheets"), "sheet", [&](pugi::xml_node s) {
        AbaLida aba;
        aba.nome = QString::fromUtf8(atributo(s, "name") ? atributo(s, "name") : "");
        // A sheet whose part cannot be found is damage, not an empty sheet. Chart
        // and dialog sheets have no cells and stay empty.
        const char* id = atributo(s, "id");
        const auto it = id ? relacoes.find(id) : relacoes.end();
        if (it == relacoes.end()) invalida();
        if (termina_com(it->second.tipo, "/worksheet")) {
            auto dados = pacote.ler(it->second.alvo);
            if (!dados) invalida();
            ler_aba(*dados, aba, ctx);
        }
        // Sheets without cells are added as well, which keeps the indexes in step with activeTab
        // below.
        pasta.abas.push_back(std::move(aba));
    });
    if (pasta.abas.empty()) invalida();

    if (const char* ativa = atributo(filho(filho(raiz, "bookViews"), "workbookView"), "activeTab")) {
        const auto n = ler_inteiro(std::string_view(ativa));
        if (n && *n >= 0 && std::uint64_t(*n) < pasta.abas.size()) pasta.ativa = int(*n);
    }
    return pasta;
}

}  // namespace arquedoc
