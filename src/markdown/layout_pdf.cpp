/*
 * Extracts words with their boxes and fonts from a PDF page, reads the straight rules drawn on
 * each page, and combines the two into tables. Words come from poppler; rules come from replaying
 * the path operators of the content stream, which qpdf supplies. The rules are merged, grouped
 * into connected grids and cut into cells, and each word goes to the cell that holds its centre.
 * Rules and words must share one coordinate system, with y growing downwards from the top of the
 * page. Limits on operators, segments and stream size keep heavy drawings from stalling the work;
 * a page that exceeds them simply has no rules.
 */
#include "markdown/layout_pdf.h"

#include "comum/desenho_pdf.h"
#include "comum/numeros.h"
#include "comum/texto.h"
#include "markdown/tabela_markdown.h"

#include <QFile>
#include <QStringList>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <numeric>
#include <poppler-page.h>
#include <qpdf/Buffer.hh>
#include <qpdf/Pl_Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <set>

namespace arquedoc {

// ---- Words -----------------------------------------------------------------------------

static QString de_ustring(const poppler::ustring& u) {
    const poppler::byte_array b = u.to_utf8();
    return QString::fromUtf8(b.data(), qsizetype(b.size()));
}

// Ligature glyphs (U+FB00..U+FB06) as their letters; the rest unchanged.
static QString sem_ligaduras(QString t) {
    // Goes backwards because a replacement lengthens the text: positions still to be visited stay
    // where they were. U+FB03, for instance, gives index 3 and becomes "ffi".
    for (qsizetype i = t.size() - 1; i >= 0; --i) {
        const char16_t c = t.at(i).unicode();
        if (c < 0xFB00 || c > 0xFB06) continue;
        static const char* const letras[] = {"ff", "fi", "fl", "ffi", "ffl", "st", "st"};
        t.replace(i, 1, QString::fromLatin1(letras[c - 0xFB00]));
    }
    return t;
}

// Returns the words in poppler's order, cut further wherever the font changes. `tamanhos`, when
// given, receives one font size per character of each box, not one per word, and is appended to
// without being cleared.
std::vector<PalavraPdf> palavras_da_pagina(const poppler::page& pagina, std::vector<double>* tamanhos) {
    std::vector<PalavraPdf> r;
    const std::vector<poppler::text_box> caixas = pagina.text_list(poppler::page::text_list_include_font);
    r.reserve(caixas.size());
    bool espaco_antes = true;  // the previous box ended with a space (or there was none)
    for (const poppler::text_box& caixa : caixas) {
        // poppler itself splits a word where the size changes ("ef" "ﬁ" "ciency"): a box
        // that follows one without a space, close on the same line, continues its word.
        bool colar = false;
        if (!espaco_antes && !r.empty()) {
            const PalavraPdf& a = r.back();
            const poppler::rectf bb0 = caixa.bbox();
            const double meio = (bb0.top() + bb0.bottom()) / 2;
            // At size 12 the gap must be under 3 points, and an overlap under 1 point is
            // tolerated. The box's middle height must also fall inside the previous word, so the
            // start of the next line is not glued on.
            colar = bb0.left() - a.x1 < 0.25 * std::max(1.0, caixa.get_font_size()) && bb0.left() - a.x1 > -1.0 &&
                    meio > a.top && meio < a.bottom;
        }
        // Updated only after the test above, which needs the value left by the previous box.
        espaco_antes = caixa.has_space_after();
        const size_t inicio_caixa = r.size();
        const poppler::ustring u = caixa.text();
        const double tamanho = caixa.get_font_size();
        const poppler::rectf bb = caixa.bbox();
        const size_t n = u.size();
        if (tamanhos)
            for (size_t i = 0; i < n; ++i) tamanhos->push_back(tamanho);
        // poppler joins "Normal" and "Negrito" into one box in one font: cut the box
        // wherever the font of a character changes.
        size_t ini = 0;
        std::string fonte_atual = n ? caixa.get_font_name(0) : std::string();
        // Appends the characters [a, b) of this box as one word; an empty range adds nothing. The
        // word's box is the union of its character boxes, so each piece of a cut box gets its own
        // extent.
        auto emitir = [&](size_t a, size_t b, const std::string& fonte) {
            if (b <= a) return;
            PalavraPdf p;
            p.texto = sem_ligaduras(QString::fromUtf16(reinterpret_cast<const char16_t*>(u.data() + a), qsizetype(b - a)));
            double x0 = 1e300, x1 = -1e300, t = 1e300, fundo = -1e300;
            for (size_t i = a; i < b; ++i) {
                const poppler::rectf c = caixa.char_bbox(i);
                // An all-zero box means poppler has no position for the character; counting it
                // would stretch the word to the page corner.
                if (c.width() == 0 && c.height() == 0 && c.x() == 0 && c.y() == 0) continue;
                x0 = std::min(x0, c.left());
                x1 = std::max(x1, c.right());
                t = std::min(t, c.top());
                fundo = std::max(fundo, c.bottom());
            }
            if (x0 > x1) {  // no character boxes: the word's box
                x0 = bb.left();
                x1 = bb.right();
                t = bb.top();
                fundo = bb.bottom();
            }
            p.x0 = x0;
            p.x1 = x1;
            p.top = t;
            p.bottom = fundo;
            p.tamanho = tamanho;
            p.fonte = QString::fromStdString(fonte);
            r.push_back(std::move(p));
        };
        // Emits a piece at each font change; the last piece has no change after it and is emitted
        // after the loop.
        for (size_t i = 1; i < n; ++i) {
            std::string f = caixa.get_font_name(int(i));
            if (f != fonte_atual) {
                emitir(ini, i, fonte_atual);
                ini = i;
                fonte_atual = std::move(f);
            }
        }
        emitir(ini, n, fonte_atual);
        // The first piece of a box continues the previous word only if `colar` says so, while
        // later pieces always continue the one before. "Normal" and "Negrito" cut from one box
        // thus give a second word with `colada` set.
        for (size_t k = inicio_caixa; k < r.size(); ++k) r[k].colada = k > inicio_caixa || colar;
    }
    return r;
}

// ---- Ruling lines from the content stream ------------------------------------------------

namespace {

// The six numbers of a PDF transformation; the defaults are the identity, which is what a page
// starts with.
struct Matriz {
    double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
    // this applied after m (m × this in PDF's row-vector convention)
    Matriz depois_de(const Matriz& m) const {
        // The argument acts on the points first. With this scaling by 2 and `m` shifting by 10 in
        // x, the new e is 10 * 2 + 0 = 20, so the shift is scaled too.
        return {m.a * a + m.b * c, m.a * b + m.b * d, m.c * a + m.d * c,
                m.c * b + m.d * d, m.e * a + m.f * c + e, m.e * b + m.f * d + f};
    }
    void aplicar(double x, double y, double& xo, double& yo) const {
        xo = a * x + c * y + e;
        yo = b * x + d * y + f;
    }
};

struct Ponto {
    double x, y;
};

// `pts` and `reta` grow together and stay the same length; the first `reta` entry belongs to the
// starting point, which ends no piece, and is not read.
struct Subcaminho {
    std::vector<Ponto> pts;
    std::vector<bool> reta;  // reta[i]: the piece ending at pts[i] is straight
    bool fechado = false;
};

// These bound nested forms, the segments kept for a page, and the decoded size of a single stream
// in bytes.
constexpr int PROFUNDIDADE_FORMULARIOS = 8;
constexpr size_t LIMITE_SEGMENTOS = 20000;
constexpr size_t LIMITE_CONTEUDO = 64u * 1024 * 1024;
// Past this many operators on one page the rulings are not read: tables of such a
// page would be guesses, and the reading would take minutes.
constexpr std::uint64_t LIMITE_OPERACOES_REGUAS = 10'000'000;

// Replays one page's content, tracking just the transformation and the current path, and appends
// the horizontal and vertical rules it finds to the vector it was given. That vector must outlive
// the object. Use a new object for each page, since the operator count and transformation carry on
// from one run to the next.
class Leitor {
public:
    Leitor(double x_origem, double y_topo, std::vector<Segmento>& saida)
        : x0_(x_origem), ytopo_(y_topo), saida_(saida) {}

    // Also called by formulario for nested forms. `operacoes_` is shared by all levels, so once
    // the limit is passed inside a form, the levels above stop at their next operator too.
    void executar(const unsigned char* p, size_t n, QPDFObjectHandle recursos, int profundidade) {
        ler_fluxo_conteudo(p, n, [&](std::string_view op, const std::vector<double>& nums, const std::string& nome) {
            // Forms drawn over and over must not make this reading run for hours.
            if (++operacoes_ > LIMITE_OPERACOES_REGUAS) return false;
            if (op != "BI") operador(op, nums, nome, recursos, profundidade);
            // Checked after the operator has run, so the count can pass the limit; that excess is
            // how reguas_do_documento recognises a page to discard.
            return saida_.size() <= LIMITE_SEGMENTOS;
        });
    }

    bool esgotado() const { return operacoes_ > LIMITE_OPERACOES_REGUAS; }

private:
    // Applies the current transformation, then moves the origin to the top left corner and flips
    // y. With the top at 842, a point at height 800 ends up at 42.
    void ponto(double x, double y, Ponto& r) const {
        double xo, yo;
        ctm_.aplicar(x, y, xo, yo);
        r = {xo - x0_, ytopo_ - yo};
    }

    void operador(std::string_view op, const std::vector<double>& v, const std::string& nome, QPDFObjectHandle& recursos,
                  int profundidade) {
        // Points to the last k operands, or is null when there are fewer, in which case the
        // operator is ignored.
        auto ultimos = [&v](size_t k) -> const double* { return v.size() >= k ? v.data() + (v.size() - k) : nullptr; };
        if (op == "q") {
            pilha_.push_back(ctm_);
        } else if (op == "Q") {
            // A Q without its q leaves the transformation unchanged.
            if (!pilha_.empty()) {
                ctm_ = pilha_.back();
                pilha_.pop_back();
            }
        } else if (op == "cm") {
            if (const double* m = ultimos(6)) ctm_ = ctm_.depois_de(Matriz{m[0], m[1], m[2], m[3], m[4], m[5]});
        } else if (op == "m") {
            if (const double* m = ultimos(2)) {
                caminho_.push_back({});
                Ponto pt;
                ponto(m[0], m[1], pt);
                caminho_.back().pts.push_back(pt);
                caminho_.back().reta.push_back(true);
            }
        } else if (op == "l" || op == "c" || op == "v" || op == "y") {
            // In every case the last pair of operands is the end point. Curves are recorded as not
            // straight rather than dropped, so that a line following one starts from the right
            // place.
            const size_t k = op == "l" ? 2 : op == "c" ? 6 : 4;
            if (const double* m = ultimos(k)) {
                if (caminho_.empty()) return;
                Ponto pt;
                ponto(m[k - 2], m[k - 1], pt);
                caminho_.back().pts.push_back(pt);
                caminho_.back().reta.push_back(op == "l");
            }
        } else if (op == "h") {
            if (!caminho_.empty()) caminho_.back().fechado = true;
        } else if (op == "re") {
            if (const double* m = ultimos(4)) {
                // The four corners are transformed one by one, so a rectangle under a rotation
                // keeps its true shape and segmento can reject slanted sides.
                Subcaminho s;
                Ponto a, b, c, d;
                ponto(m[0], m[1], a);
                ponto(m[0] + m[2], m[1], b);
                ponto(m[0] + m[2], m[1] + m[3], c);
                ponto(m[0], m[1] + m[3], d);
                s.pts = {a, b, c, d};
                s.reta = {true, true, true, true};
                s.fechado = true;
                caminho_.push_back(std::move(s));
            }
        } else if (op == "S" || op == "s") {
            if (op == "s" && !caminho_.empty()) caminho_.back().fechado = true;
            tracar();
            caminho_.clear();
        } else if (op == "f" || op == "F" || op == "f*") {
            preencher();
            caminho_.clear();
        } else if (op == "B" || op == "B*" || op == "b" || op == "b*") {
            // Only the outline is taken when a path is both filled and stroked: a shaded cell with
            // a border still yields its four edges, whatever its width.
            if ((op == "b" || op == "b*") && !caminho_.empty()) caminho_.back().fechado = true;
            tracar();
            caminho_.clear();
        } else if (op == "n") {
            // The path ends without being painted, as happens after clipping, so it must leave no
            // rules.
            caminho_.clear();
        } else if (op == "Do") {
            formulario(nome, recursos, profundidade);
        }
    }

    // Keeps lines within 0.5 of level or upright and at least 2 long; the rest is ignored. From
    // (200, 100) to (10, 100.4) gives a horizontal at 100.2 running from 10 to 200, so `ini` never
    // exceeds `fim`.
    void segmento(const Ponto& a, const Ponto& b) {
        const double dx = std::abs(a.x - b.x), dy = std::abs(a.y - b.y);
        if (dy <= 0.5 && dx >= 2) saida_.push_back({true, (a.y + b.y) / 2, std::min(a.x, b.x), std::max(a.x, b.x)});
        else if (dx <= 0.5 && dy >= 2) saida_.push_back({false, (a.x + b.x) / 2, std::min(a.y, b.y), std::max(a.y, b.y)});
    }

    void tracar() {
        for (const Subcaminho& s : caminho_) {
            for (size_t i = 1; i < s.pts.size(); ++i)
                if (s.reta[i]) segmento(s.pts[i - 1], s.pts[i]);
            // The closing side is not among the stored pieces; for `re` it is the fourth edge.
            // With only two points it would repeat the same line backwards.
            if (s.fechado && s.pts.size() > 2) segmento(s.pts.back(), s.pts.front());
        }
    }

    // Fills count only when thin: rules drawn as narrow rectangles. Wide fills are
    // backgrounds and shading, not lines.
    void preencher() {
        for (const Subcaminho& s : caminho_) {
            // Five points allow for a rectangle whose path returns explicitly to its start.
            if (s.pts.size() < 4 || s.pts.size() > 5) continue;
            double x0 = 1e300, x1 = -1e300, y0 = 1e300, y1 = -1e300;
            for (const Ponto& p : s.pts) {
                x0 = std::min(x0, p.x);
                x1 = std::max(x1, p.x);
                y0 = std::min(y0, p.y);
                y1 = std::max(y1, p.y);
            }
            // Every point must lie near a corner of the bounding box, which rejects slanted shapes
            // such as a diamond.
            bool alinhado = true;
            for (const Ponto& p : s.pts)
                if ((std::abs(p.x - x0) > 0.5 && std::abs(p.x - x1) > 0.5) || (std::abs(p.y - y0) > 0.5 && std::abs(p.y - y1) > 0.5))
                    alinhado = false;
            if (!alinhado) continue;
            const double w = x1 - x0, h = y1 - y0;
            // The rule runs along the middle of the rectangle: one 200 wide from y 50 to 51
            // becomes a horizontal at 50.5. A blot under 2 in both directions gives nothing.
            if (h <= 3 && w >= 2) saida_.push_back({true, (y0 + y1) / 2, x0, x1});
            else if (w <= 3 && h >= 2) saida_.push_back({false, (x0 + x1) / 2, y0, y1});
        }
    }

    // Runs the content of a form XObject as if it were drawn in place, then restores the caller's
    // path and transformation. Images and unknown names are ignored. If decoding throws, the state
    // is not restored, but the page's catch discards the whole Leitor.
    void formulario(const std::string& nome, QPDFObjectHandle& recursos, int profundidade) {
        if (profundidade >= PROFUNDIDADE_FORMULARIOS || nome.empty() || !recursos.isDictionary()) return;
        QPDFObjectHandle xobjs = recursos.getKey("/XObject");
        if (!xobjs.isDictionary()) return;
        QPDFObjectHandle x = xobjs.getKey("/" + nome);
        if (!x.isStream()) return;
        QPDFObjectHandle dict = x.getDict();
        if (!dict.getKey("/Subtype").isNameAndEquals("/Form")) return;
        const QPDFObjGen id = x.getObjGen();
        if (em_uso_.count(id)) return;  // a form that draws itself
        // A form drawn many times is decoded once.
        std::shared_ptr<Buffer>& dados = decodificados_[id];
        // `dados` refers to an entry of the map; std::map keeps it valid while nested forms add
        // entries of their own.
        if (!dados) dados = x.getStreamData(qpdf_dl_generalized);
        if (!dados || dados->getSize() > LIMITE_CONTEUDO) return;
        Matriz salvo = ctm_;
        QPDFObjectHandle m = dict.getKey("/Matrix");
        if (m.isArray() && m.getArrayNItems() == 6) {
            double v[6];
            for (int k = 0; k < 6; ++k) {
                QPDFObjectHandle e = m.getArrayItem(k);
                // An entry that is not a number takes its value from the identity matrix.
                v[k] = e.isNumber() ? e.getNumericValue() : (k == 0 || k == 3 ? 1 : 0);
            }
            ctm_ = ctm_.depois_de(Matriz{v[0], v[1], v[2], v[3], v[4], v[5]});
        }
        QPDFObjectHandle rec = dict.getKey("/Resources");
        // A form without resources of its own looks names up in those of whoever draws it.
        if (!rec.isDictionary()) rec = recursos;
        auto caminho_salvo = std::move(caminho_);
        caminho_.clear();
        const size_t pilha_salva = pilha_.size();
        em_uso_.insert(id);
        executar(dados->getBuffer(), dados->getSize(), rec, profundidade + 1);
        em_uso_.erase(id);
        // Drops whatever the form pushed with q and did not pop; taking the minimum ensures the
        // stack is never padded with new entries.
        pilha_.resize(std::min(pilha_.size(), pilha_salva));
        caminho_ = std::move(caminho_salvo);
        ctm_ = salvo;
    }

    double x0_, ytopo_;
    std::vector<Segmento>& saida_;
    Matriz ctm_;
    std::vector<Matriz> pilha_;
    std::vector<Subcaminho> caminho_;
    std::set<QPDFObjGen> em_uso_;
    std::map<QPDFObjGen, std::shared_ptr<Buffer>> decodificados_;
    std::uint64_t operacoes_ = 0;
};

}  // namespace

// Returns one list of rules per page, in page order. A page that is rotated, too heavy or
// unreadable keeps its place with an empty list, so the indices still match the pages. If the file
// cannot be opened, the outer vector itself is empty.
std::vector<std::vector<Segmento>> reguas_do_documento(const QString& caminho) {
    std::vector<std::vector<Segmento>> r;
    try {
        QPDF pdf;
        pdf.setSuppressWarnings(true);
        pdf.setAttemptRecovery(true);
        pdf.processFile(QFile::encodeName(caminho).constData());
        std::vector<QPDFPageObjectHelper> paginas = QPDFPageDocumentHelper(pdf).getAllPages();
        r.resize(paginas.size());
        const MedidaDesenho medida = medir_desenho_pdf(pdf);
        for (size_t i = 0; i < paginas.size(); ++i) {
            // Too heavy a page is skipped before any replay. The index check covers a measurement
            // with fewer entries than pages.
            if (i < medida.operacoes.size() && medida.operacoes[i] > LIMITE_OPERACOES_REGUAS) continue;
            try {
                QPDFPageObjectHelper& pg = paginas[i];
                QPDFObjectHandle rot = pg.getAttribute("/Rotate", false);
                // The replay does not apply page rotation, so turned pages get no rules; full
                // turns such as 360 count as upright.
                if (rot.isInteger() && rot.getIntValue() % 360 != 0) continue;
                QPDFObjectHandle caixa = pg.getCropBox();
                if (!caixa.isRectangle()) caixa = pg.getMediaBox();
                const QPDFObjectHandle::Rectangle ret = caixa.isRectangle() ? caixa.getArrayAsRectangle()
                                                                              : QPDFObjectHandle::Rectangle(0, 0, 612, 792);
                Pl_Buffer buf("conteudo");
                pg.pipeContents(&buf);
                std::shared_ptr<Buffer> dados = buf.getBufferSharedPointer();
                if (!dados || dados->getSize() == 0 || dados->getSize() > LIMITE_CONTEUDO) continue;
                // A PDF rectangle may list its corners in any order, hence min and max to find the
                // left edge and the top.
                Leitor leitor(std::min(ret.llx, ret.urx), std::max(ret.lly, ret.ury), r[i]);
                QPDFObjectHandle recursos = pg.getAttribute("/Resources", false);
                leitor.executar(dados->getBuffer(), dados->getSize(), recursos, 0);
                // An interrupted reading holds only part of the rules, and a partial grid would
                // give wrong cells, so nothing is kept.
                if (r[i].size() > LIMITE_SEGMENTOS || leitor.esgotado()) r[i].clear();
            } catch (const std::exception&) {
                r[i].clear();
            }
        }
    } catch (const std::exception&) {
    }
    return r;
}

// ---- Tables from the ruling grid ----------------------------------------------------------

namespace {

// Tolerance, in page units, for treating positions as equal and for bridging small gaps between
// rules.
constexpr double TOL = 2.0;

// Collinear pieces that touch or overlap become one segment.
std::vector<Segmento> juntar(std::vector<Segmento> s) {
    std::sort(s.begin(), s.end(), [](const Segmento& a, const Segmento& b) {
        if (a.horizontal != b.horizontal) return a.horizontal;
        if (std::abs(a.pos - b.pos) > 1e-9) return a.pos < b.pos;
        return a.ini < b.ini;
    });
    std::vector<Segmento> r;
    size_t i = 0;
    while (i < s.size()) {
        // a band of segments of one orientation within TOL of the first one's position
        size_t j = i;
        while (j < s.size() && s[j].horizontal == s[i].horizontal && s[j].pos - s[i].pos <= TOL) ++j;
        // The band is measured from its first segment, so a chain of close positions cannot drift
        // without limit. It is sorted again because the first sort ordered by position before
        // start.
        std::vector<Segmento> banda(s.begin() + long(i), s.begin() + long(j));
        std::sort(banda.begin(), banda.end(), [](const Segmento& a, const Segmento& b) { return a.ini < b.ini; });
        double soma = 0;
        for (const auto& b : banda) soma += b.pos;
        // All pieces of the band take the average position: pieces at 100 and 101 both move to
        // 100.5.
        const double pos = soma / double(banda.size());
        Segmento atual = banda.front();
        atual.pos = pos;
        for (size_t k = 1; k < banda.size(); ++k) {
            // 10 to 50 and 51 to 90 join into 10 to 90, as 51 is within 50 + 2; a piece starting
            // at 53 would open a new segment. The maximum matters when a piece lies inside the
            // current one.
            if (banda[k].ini <= atual.fim + TOL) {
                atual.fim = std::max(atual.fim, banda[k].fim);
            } else {
                r.push_back(atual);
                atual = banda[k];
                atual.pos = pos;
            }
        }
        r.push_back(atual);
        i = j;
    }
    return r;
}

// Disjoint sets of indices: each set is known by its root, the element that is its own parent. The
// lookup shortens chains as it walks them, so even reading a root modifies `pai`.
struct Uniao {
    std::vector<size_t> pai;
    explicit Uniao(size_t n) : pai(n) { std::iota(pai.begin(), pai.end(), 0); }
    size_t raiz(size_t x) {
        while (pai[x] != x) x = pai[x] = pai[pai[x]];
        return x;
    }
    void unir(size_t a, size_t b) { pai[raiz(a)] = raiz(b); }
};

std::vector<double> posicoes(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    std::vector<double> r;
    for (double x : v)
        if (r.empty() || x - r.back() > TOL) r.push_back(x);
    return r;
}

// Tells whether some rule at position `pos` extends over `ponto`, measured along the rule. Callers
// pass rules of a single orientation, since it is not checked here.
bool cobre(const std::vector<const Segmento*>& segs, double pos, double ponto) {
    for (const Segmento* s : segs)
        if (std::abs(s->pos - pos) <= TOL && s->ini - TOL <= ponto && ponto <= s->fim + TOL) return true;
    return false;
}

}  // namespace

// Builds a table from each connected group of rules and returns them from top to bottom. A grid
// needs at least two rows and two columns, so single frames and boxes are not reported. Words
// outside every grid are left out.
std::vector<TabelaPdf> tabelas_da_pagina(const std::vector<Segmento>& reguas, const std::vector<PalavraPdf>& palavras) {
    std::vector<TabelaPdf> tabelas;
    // Three distinct positions in each direction are needed below, so fewer than six rules can
    // never make a table.
    if (reguas.size() < 6) return tabelas;
    const std::vector<Segmento> segs = juntar(reguas);
    if (segs.size() > 4000) return tabelas;  // a drawing, not a table; keeps the pairing bounded
    Uniao u(segs.size());
    for (size_t a = 0; a < segs.size(); ++a) {
        if (!segs[a].horizontal) continue;
        for (size_t b = 0; b < segs.size(); ++b) {
            if (segs[b].horizontal) continue;
            const Segmento& h = segs[a];
            const Segmento& v = segs[b];
            // A horizontal and a vertical join the same group when they cross or touch within TOL.
            // Parallel rules are linked only through a shared crossing one, which keeps separate
            // tables apart.
            if (v.pos >= h.ini - TOL && v.pos <= h.fim + TOL && h.pos >= v.ini - TOL && h.pos <= v.fim + TOL) u.unir(a, b);
        }
    }
    // The groups hold pointers into `segs`, which must therefore not change from here on.
    std::map<size_t, std::vector<const Segmento*>> grupos;
    for (size_t i = 0; i < segs.size(); ++i) grupos[u.raiz(i)].push_back(&segs[i]);
    for (auto& [raiz, grupo] : grupos) {
        std::vector<const Segmento*> hs, vs;
        for (const Segmento* s : grupo) (s->horizontal ? hs : vs).push_back(s);
        if (hs.size() < 2 || vs.size() < 2) continue;
        std::vector<double> px, py;
        for (const Segmento* s : vs) px.push_back(s->pos);
        for (const Segmento* s : hs) py.push_back(s->pos);
        const std::vector<double> xs = posicoes(px), ys = posicoes(py);
        if (xs.size() < 3 || ys.size() < 3) continue;
        const size_t nl = ys.size() - 1, nc = xs.size() - 1;
        // Each grid cell belongs to the cell that opens its merged area: walk left while
        // no vertical rule separates, then up while no horizontal rule does.
        std::vector<size_t> dono(nl * nc);
        for (size_t i = 0; i < nl; ++i)
            for (size_t j = 0; j < nc; ++j) {
                size_t ci = i, cj = j;
                // Rules are tested at the middle of the row, away from the corners where
                // neighbouring rules meet. In a 2 by 2 grid with no vertical rule in the top row,
                // cell 1 walks left and gets owner 0, while cells 2 and 3 own themselves.
                const double ym = (ys[i] + ys[i + 1]) / 2;
                while (cj > 0 && !cobre(vs, xs[cj], ym)) --cj;
                // Uses the column reached by the walk to the left, so the walk up follows the
                // opening column of the merged area.
                const double xm = (xs[cj] + xs[cj + 1]) / 2;
                while (ci > 0 && !cobre(hs, ys[ci], xm)) --ci;
                dono[i * nc + j] = ci * nc + cj;
            }
        std::vector<std::vector<const PalavraPdf*>> conteudo(nl * nc);
        for (const PalavraPdf& p : palavras) {
            const double cx = (p.x0 + p.x1) / 2, cy = (p.top + p.bottom) / 2;
            if (cx < xs.front() || cx > xs.back() || cy < ys.front() || cy > ys.back()) continue;
            const size_t j = size_t(std::upper_bound(xs.begin(), xs.end(), cx) - xs.begin());
            const size_t i = size_t(std::upper_bound(ys.begin(), ys.end(), cy) - ys.begin());
            const size_t jj = std::min(nc - 1, j == 0 ? 0 : j - 1), ii = std::min(nl - 1, i == 0 ? 0 : i - 1);
            conteudo[dono[ii * nc + jj]].push_back(&p);
        }
        TabelaPdf t;
        t.x0 = xs.front();
        t.x1 = xs.back();
        t.top = ys.front();
        t.bottom = ys.back();
        for (size_t i = 0; i < nl; ++i) {
            std::vector<std::optional<QString>> linha;
            for (size_t j = 0; j < nc; ++j) {
                const size_t k = i * nc + j;
                // A cell covered by a merge is nullopt, which keeps it distinct from a real cell
                // that is merely empty.
                if (dono[k] != k) {
                    linha.push_back(std::nullopt);
                    continue;
                }
                std::vector<const PalavraPdf*> ws = conteudo[k];
                std::stable_sort(ws.begin(), ws.end(), [](const PalavraPdf* a, const PalavraPdf* b) {
                    // Words in the same 3-unit step count as one line and are ordered by x: tops
                    // 98.9 and 100 both round to 33. Comparing whole steps keeps the ordering
                    // consistent, which a plain "closer than 3" test would not.
                    const auto ka = arredondar_inteiro_par(a->top / 3), kb = arredondar_inteiro_par(b->top / 3);
                    if (ka != kb) return ka < kb;
                    return a->x0 < b->x0;
                });
                QStringList partes;
                for (const PalavraPdf* w : ws) partes << w->texto;
                linha.push_back(partes.join(QChar(' ')));
            }
            t.celulas.push_back(std::move(linha));
        }
        tabelas.push_back(std::move(t));
    }
    // The groups come out ordered by root index, which says nothing about their place on the page.
    std::sort(tabelas.begin(), tabelas.end(), [](const TabelaPdf& a, const TabelaPdf& b) { return a.top < b.top; });
    return tabelas;
}

// Covered cells become empty ones, so rows keep their number of columns. Rows without any text are
// dropped, and if fewer than two remain the result is an empty string instead of a table.
QString _tabela_markdown(const std::vector<std::vector<std::optional<QString>>>& linhas) {
    std::vector<QStringList> rows;
    for (const auto& l : linhas) {
        if (l.empty()) continue;
        QStringList cs;
        bool algum = false;
        for (const auto& c : l) {
            cs << escapar_markdown(simplificar(c.value_or(QString())));
            if (!cs.back().isEmpty()) algum = true;
        }
        if (algum) rows.push_back(cs);
    }
    if (rows.size() < 2) return {};
    return formatar_tabela_markdown(std::move(rows));
}

}  // namespace arquedoc
