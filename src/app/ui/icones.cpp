/*
 * Turns an icon name into vector strokes on an oversized canvas, shrinks that canvas with a
 * separable filter, and shows the result in small labels and clickable home cards. A name selects
 * a painter function, the painter draws through a shared helper holding the canvas size, pen width
 * and two colours, and the reduced image becomes a pixmap in a process-wide cache. The icon label
 * fetches from that cache when it paints, since the device ratio is known then, and fades the
 * pixmap without altering the cached copy. The card lays out one such label beside its texts,
 * tracks hovering for its colours and runs its stored command on a left press.
 */
#include "app/ui/icones.h"

#include "app/ui/tema.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPaintEngine>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <vector>

namespace arquedoc {

// ---- Lanczos reduction -------------------------------------------------------------

namespace {
constexpr double PI = 3.14159265358979323846;
// Lobes on each side of the centre; this also sets how far the filter reaches, LOBOS × fator
// source pixels each way.
constexpr int LOBOS = 3;

// Windowed sinc: sinc(x) · sinc(x / LOBOS), multiplied out into one fraction. It is 1 at the
// centre, 0 at the other whole numbers and negative between 1 and 2, which is what sharpens edges
// and also what makes overshoot possible.
double lanczos(double x) {
    // The fraction below would be 0/0 here; 1 is its limit.
    if (x == 0.0) return 1.0;
    if (std::abs(x) >= LOBOS) return 0.0;
    const double px = PI * x;
    return LOBOS * std::sin(px) * std::sin(px / LOBOS) / (px * px);
}

// Weights of one output sample over the source line, normalised to 1.
struct Pesos {
    // Source index that w[0] applies to; w[k] belongs to pixel inicio + k.
    int inicio = 0;
    std::vector<double> w;
};

// Builds one weight list per output sample, so a single table serves all rows (or all columns) of
// the image. The division drops a remainder: 10 source pixels at factor 4 give 2 samples, and the
// last two pixels count just through the filter's tails. fator must be positive.
std::vector<Pesos> calcular_pesos(int n_origem, int fator) {
    const int n = n_origem / fator;
    std::vector<Pesos> todos(n);
    const double raio = double(LOBOS) * fator;
    for (int i = 0; i < n; ++i) {
        // Centre of the output sample in source pixel indices, where pixel j has its centre at j.
        // With factor 4, sample 0 covers pixels 0 to 3 and its centre is 0.5 × 4 − 0.5 = 1.5;
        // without the half-pixel terms the picture would shift.
        const double centro = (i + 0.5) * fator - 0.5;
        // The window is cut at the image borders. With factor 4 the radius is 12, so sample 0
        // would span −10.5 to 13.5 and keeps pixels 0 to 13, while sample 3, centred at 13.5, gets
        // the full 24 pixels, 2 to 25, if the line is long enough.
        const int a = std::max(0, int(std::ceil(centro - raio)));
        const int b = std::min(n_origem - 1, int(std::floor(centro + raio)));
        Pesos& p = todos[i];
        p.inicio = a;
        double soma = 0;
        for (int j = a; j <= b; ++j) {
            const double v = lanczos((j - centro) / fator);
            p.w.push_back(v);
            soma += v;
        }
        // Sampling the curve and cutting it at a border both change the sum. Dividing by it keeps
        // a flat colour flat; otherwise the borders would come out lighter or darker than the
        // middle.
        for (double& v : p.w) v /= soma;
    }
    return todos;
}
}  // namespace

// Filters rows first and columns second, which costs two short sums per pixel instead of one over
// a square window. A factor of 1 or less returns the source untouched, in its own pixel format.
QImage reduzir_lanczos(const QImage& origem, int fator) {
    if (fator <= 1) return origem;
    // Premultiplied pixels let transparent neighbours add nothing to the colour sums, so no dark
    // or stray fringe appears along the rounded corners. The fixed 32-bit layout is also what
    // allows the QRgb casts below.
    const QImage src = origem.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int W = src.width(), H = src.height();
    const int w = W / fator, h = H / fator;
    // A null source, or one with a side shorter than fator, ends here as a null image.
    if (w <= 0 || h <= 0) return {};
    const std::vector<Pesos> px = calcular_pesos(W, fator), py = calcular_pesos(H, fator);

    // Horizontal pass into floating point, four channels.
    std::vector<double> meio(std::size_t(w) * H * 4);
    // Shrinks the width but keeps all H rows, because the vertical pass needs them: a 136 × 136
    // source at factor 4 leaves 34 × 136 samples. Values stay unrounded and unclamped in double,
    // so rounding happens once, at the end.
    for (int y = 0; y < H; ++y) {
        const QRgb* linha = reinterpret_cast<const QRgb*>(src.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            double c[4] = {0, 0, 0, 0};
            const Pesos& p = px[x];
            for (std::size_t k = 0; k < p.w.size(); ++k) {
                const QRgb v = linha[p.inicio + int(k)];
                c[0] += p.w[k] * qAlpha(v);
                c[1] += p.w[k] * qRed(v);
                c[2] += p.w[k] * qGreen(v);
                c[3] += p.w[k] * qBlue(v);
            }
            std::copy(c, c + 4, &meio[(std::size_t(y) * w + x) * 4]);
        }
    }
    // Vertical pass, clamped: the negative lobes may overshoot.
    QImage out(w, h, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < h; ++y) {
        QRgb* linha = reinterpret_cast<QRgb*>(out.scanLine(y));
        const Pesos& p = py[y];
        for (int x = 0; x < w; ++x) {
            double c[4] = {0, 0, 0, 0};
            for (std::size_t k = 0; k < p.w.size(); ++k) {
                // meio is stored row by row, w samples wide with four values each, in the order
                // alpha, red, green, blue.
                const double* v = &meio[(std::size_t(p.inicio + int(k)) * w + x) * 4];
                for (int q = 0; q < 4; ++q) c[q] += p.w[k] * v[q];
            }
            // Alpha is settled first because it is the ceiling for the colours: a premultiplied
            // channel may not exceed its alpha. If alpha sums to 120.3 and red to 121.8, alpha
            // becomes 120 and red is held at 120 rather than 122.
            const int a = std::clamp(int(std::lround(c[0])), 0, 255);
            auto canal = [&](double v) { return std::clamp(int(std::lround(v)), 0, a); };
            linha[x] = qRgba(canal(c[1]), canal(c[2]), canal(c[3]), a);
        }
    }
    return out;
}

// ---- Drawing -----------------------------------------------------------------------

namespace {

// Drawing vocabulary for the painters. Coordinates are pixels on a square canvas of side L, mostly
// written as fractions of L so a picture scales as a whole. The helpers set the pen and brush they
// need and leave them set, so code that draws through p_ directly must choose both itself
// beforehand.
class Desenho {
public:
    Desenho(QPainter& p, double L, const QColor& traco, const QColor& fundo)
        : p_(p), L(L), traco_(traco), fundo_(fundo) {
        // For a 34-pixel icon L is 136: w = int(7.48) = 7, which is 1.75 pixels after the
        // reduction by 4. The minimum of 2 keeps strokes present on tiny canvases, where the
        // product would truncate to 0.
        w = std::max(2, int(0.055 * L));
        // Margins of the standard sheet: m is its left and top edge, d its right and bottom edge,
        // so it runs from 0.26 L to 0.74 L.
        m = 0.26 * L;
        d = L - m;
    }

    // The painter is borrowed and must outlive this object.
    QPainter& p_;
    const double L;
    QColor traco_, fundo_;
    int w;
    double m, d;

    // Fractions of the side to canvas pixels. P multiplies by L itself, whereas linha, circulo and
    // the other helpers taking doubles expect values already multiplied.
    QPointF P(double fx, double fy) const { return {fx * L, fy * L}; }
    // Scaled stroke width, truncated but at least 1: with w = 7, a factor of 0.7 gives 4 and 1.2
    // gives 8.
    int largura(double f) const { return std::max(1, int(f * w)); }

    // Round caps and joins let separately drawn strokes meet without notches at the corners.
    QPen caneta(double fator = 1.0) const {
        QPen pen(traco_, fator == 1.0 ? w : largura(fator));
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        return pen;
    }
    void sem_preenchimento(double fator = 1.0) {
        p_.setPen(caneta(fator));
        p_.setBrush(Qt::NoBrush);
    }
    // No pen, so a filled shape keeps its exact size instead of growing by half a stroke on each
    // side.
    void preenchido() {
        p_.setPen(Qt::NoPen);
        p_.setBrush(traco_);
    }

    // The tile behind the picture. It covers the canvas except for the rounded corners, so it has
    // to be drawn before anything else.
    void fundo() {
        p_.setPen(Qt::NoPen);
        p_.setBrush(fundo_);
        const double r = int(0.26 * L);
        p_.drawRoundedRect(QRectF(0, 0, L, L), r, r);
    }
    // A sheet outline; with `cobrir` its inside is painted with the background first.
    void folha(double x0, double y0, double x1, double y1, bool cobrir = false) {
        const double r = int(0.05 * L);
        p_.setPen(caneta());
        p_.setBrush(cobrir ? QBrush(fundo_) : QBrush(Qt::NoBrush));
        p_.drawRoundedRect(QRectF(QPointF(x0, y0), QPointF(x1, y1)), r, r);
    }
    void folha_padrao() { folha(m, m, d, d); }
    // Back sheet at the top left, front sheet at the bottom right.
    void duas_folhas() {
        folha(0.20 * L, 0.18 * L, 0.64 * L, 0.70 * L);
        folha(0.36 * L, 0.32 * L, 0.80 * L, 0.84 * L, true);
    }
    void linha(double x0, double y0, double x1, double y1, double fator = 1.0) {
        sem_preenchimento(fator);
        p_.drawLine(QPointF(x0, y0), QPointF(x1, y1));
    }
    // n parallel strokes from x0 to x1, the first at y0 and the following ones passo lower each
    // time; n = 0 draws nothing.
    void linhas_h(double x0, double x1, double y0, double passo, int n, double fator = 1.0) {
        for (int i = 0; i < n; ++i) linha(x0, y0 + i * passo, x1, y0 + i * passo, fator);
    }
    // Stays open: the last point is not joined to the first, unlike in triangulo.
    void polilinha(std::initializer_list<QPointF> pts, double fator = 1.0) {
        sem_preenchimento(fator);
        QPolygonF pol(pts);
        p_.drawPolyline(pol);
    }
    void triangulo(std::initializer_list<QPointF> pts) {
        preenchido();
        p_.drawPolygon(QPolygonF(pts));
    }
    // A full circle has no outline, so fator has no effect when cheio is true.
    void circulo(double cx, double cy, double r, bool cheio = false, double fator = 1.0) {
        if (cheio) preenchido();
        else sem_preenchimento(fator);
        p_.drawEllipse(QPointF(cx, cy), r, r);
    }
    // Degrees clockwise from 3 o'clock, as the drawing rules give them.
    void arco(double cx, double cy, double r, double de, double ate, double fator = 1.0) {
        sem_preenchimento(fator);
        QPainterPath c;
        const QRectF caixa(cx - r, cy - r, 2 * r, 2 * r);
        // Qt counts counter-clockwise: negate.
        c.arcMoveTo(caixa, -de);
        c.arcTo(caixa, -de, -(ate - de));
        p_.drawPath(c);
    }
    void lupa(double cx, double cy, double r, bool cobrir = false, double fator_cabo = 1.0) {
        p_.setPen(caneta());
        p_.setBrush(cobrir ? QBrush(fundo_) : QBrush(Qt::NoBrush));
        p_.drawEllipse(QPointF(cx, cy), r, r);
        // The handle starts on the rim: 0.7 r along both axes is about 0.99 r from the centre.
        linha(cx + 0.7 * r, cy + 0.7 * r, cx + 1.7 * r, cy + 1.7 * r, fator_cabo);
    }
    void bloco(double x0, double y0, double x1, double y1) {
        preenchido();
        p_.drawRect(QRectF(QPointF(x0, y0), QPointF(x1, y1)));
    }
    // An S over a vertical stroke: the upper bowl runs from its bottom through the
    // left to its upper right, the lower one from its top through the right to its
    // lower left, the two bowls meeting in the middle.
    void cifrao(double cx, double cy, double r) {
        // The bowls have radius b and centres b above and b below cy, so they touch exactly at cy.
        // Together they are 4 b = 2.2 r tall, and the vertical stroke of 2.8 r sticks out 0.3 r at
        // each end.
        const double b = 0.55 * r;
        linha(cx, cy - 1.4 * r, cx, cy + 1.4 * r, 0.8);
        arco(cx, cy - b, b, 90, 330, 0.9);
        arco(cx, cy + b, b, 270, 510, 0.9);
    }
    // Head and shoulders, the shoulders being the upper half of a circle. escala changes distances
    // and radii but not the stroke width; at scale 1 the two outlines are 0.035 L apart, less the
    // stroke.
    void pessoa(double cx, double cy, double escala) {
        circulo(cx, cy - 0.10 * L * escala, 0.075 * L * escala);
        arco(cx, cy + 0.16 * L * escala, 0.15 * L * escala, 180, 360);
    }
    // (x0, y0) is the writing end, where the tip goes. The two ends must differ, because their
    // distance divides below.
    void lapis(double x0, double y0, double x1, double y1) {
        linha(x0, y0, x1, y1, 1.2);
        // The tip: a small filled triangle past the lower-left end.
        const double dx = x1 - x0, dy = y1 - y0;
        const double n = std::hypot(dx, dy);
        // Unit vector along the shaft. The tip lies 1.3 t beyond the writing end, and the
        // triangle's base corners are 0.6 t to either side of it, along the perpendicular (−uy,
        // ux).
        const double ux = dx / n, uy = dy / n;
        const double t = 0.06 * L;
        const QPointF ponta(x0 - ux * t * 1.3, y0 - uy * t * 1.3);
        triangulo({ponta, QPointF(x0 - uy * t * 0.6, y0 + ux * t * 0.6), QPointF(x0 + uy * t * 0.6, y0 - ux * t * 0.6)});
    }
};

using Pintor = void (*)(Desenho&);

// The sheet starts a little above the standard one, at 0.8 m, and its three lines fall at 0.39,
// 0.505 and 0.62 L.
void d_markdown(Desenho& g) {
    const double L = g.L;
    g.folha(g.m, 0.8 * g.m, g.d, g.d);
    g.linhas_h(1.35 * g.m, g.d - 0.09 * L, 1.5 * g.m, 0.115 * L, 3);
}
void d_imagens(Desenho& g) {
    const double L = g.L;
    g.folha_padrao();
    g.polilinha({g.P(0.32, 0.66), g.P(0.44, 0.52), g.P(0.53, 0.61), g.P(0.60, 0.54), g.P(0.68, 0.66)});
    g.circulo(0.62 * L, 0.38 * L, 0.045 * L, true);
    g.linha(0.30 * L, 0.17 * L, 0.70 * L, 0.17 * L, 0.8);
}
// The lens is painted over the sheet with the background colour, so the sheet's edge does not show
// through the glass.
void d_abrir(Desenho& g) {
    g.folha_padrao();
    g.lupa(0.6 * g.L, 0.6 * g.L, 0.13 * g.L, true);
}
void d_editar(Desenho& g) {
    g.folha_padrao();
    g.lapis(0.40 * g.L, 0.64 * g.L, 0.66 * g.L, 0.36 * g.L);
}
void d_pdf(Desenho& g) {
    const double L = g.L;
    g.folha_padrao();
    g.linha(0.5 * L, 0.34 * L, 0.5 * L, 0.56 * L);
    g.triangulo({g.P(0.38, 0.54), g.P(0.62, 0.54), g.P(0.5, 0.68)});
}
void d_ocr(Desenho& g) {
    const double L = g.L;
    g.folha_padrao();
    // Two slanted strokes, closed into a letter A by the crossbar on the next line.
    g.polilinha({g.P(0.34, 0.62), g.P(0.44, 0.34), g.P(0.54, 0.62)});
    g.linha(0.38 * L, 0.52 * L, 0.50 * L, 0.52 * L);
    g.lupa(0.68 * L, 0.68 * L, 0.12 * L, true);
}
void d_otimizar(Desenho& g) {
    const double L = g.L;
    g.folha_padrao();
    g.linha(0.36 * L, 0.5 * L, 0.64 * L, 0.5 * L);
    g.triangulo({g.P(0.40, 0.32), g.P(0.60, 0.32), g.P(0.5, 0.44)});
    g.triangulo({g.P(0.40, 0.68), g.P(0.60, 0.68), g.P(0.5, 0.56)});
}
void d_duas(Desenho& g) { g.duas_folhas(); }
void d_numerar(Desenho& g) {
    const double L = g.L, x = g.m + 0.07 * L;
    g.folha_padrao();
    g.linha(x, 0.36 * L, x + 0.30 * L, 0.36 * L);
    g.linha(x, 0.47 * L, x + 0.22 * L, 0.47 * L);
    g.linha(x, 0.58 * L, x + 0.30 * L, 0.58 * L);
    g.bloco(0.58 * L, 0.64 * L, 0.68 * L, 0.70 * L);
}
void d_tarjar(Desenho& g) {
    const double L = g.L;
    g.folha_padrao();
    g.linha(0.34 * L, 0.36 * L, 0.66 * L, 0.36 * L);
    g.bloco(0.33 * L, 0.45 * L, 0.67 * L, 0.55 * L);
    g.linha(0.34 * L, 0.64 * L, 0.54 * L, 0.64 * L);
}
// Wide frame shared by the grid pictures and d_buscar. It sets its own pen and brush because it
// bypasses the helpers.
void moldura(Desenho& g) {
    const double r = int(0.05 * g.L);
    g.p_.setPen(g.caneta());
    g.p_.setBrush(Qt::NoBrush);
    g.p_.drawRoundedRect(QRectF(g.P(0.22, 0.26), g.P(0.78, 0.74)), r, r);
}
void d_tabelas(Desenho& g) {
    const double L = g.L;
    moldura(g);
    g.linha(0.22 * L, 0.40 * L, 0.78 * L, 0.40 * L);
    g.linha(0.50 * L, 0.26 * L, 0.50 * L, 0.74 * L);
    g.linha(0.22 * L, 0.57 * L, 0.78 * L, 0.57 * L, 0.7);
}
void d_planilha(Desenho& g) {
    const double L = g.L;
    moldura(g);
    g.linha(0.22 * L, 0.40 * L, 0.78 * L, 0.40 * L);
    g.linha(0.48 * L, 0.26 * L, 0.48 * L, 0.74 * L);
    g.linha(0.22 * L, 0.57 * L, 0.78 * L, 0.57 * L, 0.7);
}
void d_whatsapp(Desenho& g) {
    const double L = g.L;
    g.sem_preenchimento();
    QPainterPath b1;
    b1.addRoundedRect(QRectF(g.P(0.20, 0.22), g.P(0.62, 0.52)), 0.08 * L, 0.08 * L);
    g.p_.drawPath(b1);
    g.polilinha({g.P(0.28, 0.52), g.P(0.26, 0.62), g.P(0.38, 0.52)});
    // polilinha has just switched the brush off. The second bubble needs the background brush so
    // that it hides the first one's outline where they overlap, between 0.40 and 0.62 L across.
    g.p_.setPen(g.caneta());
    g.p_.setBrush(g.fundo_);
    g.p_.drawRoundedRect(QRectF(g.P(0.40, 0.42), g.P(0.80, 0.72)), 0.08 * L, 0.08 * L);
    g.linha(0.50 * L, 0.57 * L, 0.70 * L, 0.57 * L, 0.8);
}
void d_processo(Desenho& g) {
    const double L = g.L;
    const double r = int(0.05 * L);
    g.p_.setPen(g.caneta());
    g.p_.setBrush(Qt::NoBrush);
    g.p_.drawRoundedRect(QRectF(g.P(0.26, 0.22), g.P(0.74, 0.78)), r, r);
    g.linha(0.36 * L, 0.22 * L, 0.36 * L, 0.78 * L);
    g.linhas_h(0.45 * L, 0.65 * L, 0.38 * L, 0.12 * L, 3, 0.8);
}
void d_certidao(Desenho& g) {
    const double L = g.L;
    g.folha_padrao();
    g.linha(0.34 * L, 0.36 * L, 0.66 * L, 0.36 * L);
    g.linha(0.34 * L, 0.46 * L, 0.56 * L, 0.46 * L);
    g.circulo(0.58 * L, 0.62 * L, 0.10 * L, false, 0.8);
    g.polilinha({g.P(0.535, 0.62), g.P(0.57, 0.655), g.P(0.63, 0.585)}, 0.8);
}
void d_comparar(Desenho& g) {
    const double L = g.L;
    g.folha(0.18 * L, 0.26 * L, 0.46 * L, 0.74 * L);
    g.folha(0.54 * L, 0.26 * L, 0.82 * L, 0.74 * L);
    g.linha(0.5 * L, 0.20 * L, 0.5 * L, 0.80 * L, 0.7);
}
void d_cronologia(Desenho& g) {
    const double L = g.L;
    g.linha(0.34 * L, 0.24 * L, 0.34 * L, 0.76 * L);
    for (int i = 0; i < 3; ++i) {
        // Dots at 0.34, 0.50 and 0.66 L, inside the stroke that runs from 0.24 to 0.76 L.
        const double y = (0.34 + 0.16 * i) * L;
        g.circulo(0.34 * L, y, 0.05 * L, true);
        g.linha(0.46 * L, y, 0.70 * L, y, 0.9);
    }
}
void d_verificar(Desenho& g) {
    g.folha_padrao();
    g.polilinha({g.P(0.36, 0.50), g.P(0.46, 0.60), g.P(0.65, 0.38)}, 1.2);
}
void d_assinar(Desenho& g) {
    g.folha_padrao();
    g.polilinha({g.P(0.33, 0.60), g.P(0.40, 0.48), g.P(0.46, 0.60), g.P(0.53, 0.46), g.P(0.59, 0.58),
                 g.P(0.67, 0.50)});
}
void d_modelos(Desenho& g) {
    const double L = g.L;
    g.duas_folhas();
    g.linhas_h(0.45 * L, 0.71 * L, 0.50 * L, 0.13 * L, 2, 0.9);
}
void d_buscar(Desenho& g) {
    const double L = g.L;
    moldura(g);
    g.p_.setPen(g.caneta());
    g.p_.setBrush(g.fundo_);
    // Drawn by hand rather than with lupa because the handle ends at a fixed point, 0.82 L,
    // instead of at a multiple of the radius.
    const double r = 0.16 * L, c = 0.46 * L;
    g.p_.drawEllipse(QPointF(c, c), r, r);
    g.linha(c + 0.7 * r, c + 0.7 * r, 0.82 * L, 0.82 * L, 1.3);
}
void d_ajuda(Desenho& g) {
    const double L = g.L;
    g.circulo(0.5 * L, 0.5 * L, 0.26 * L);
    // From just below 9 o'clock's opposite turn, over the top and 20 degrees past 3 o'clock: the
    // hook of a question mark, whose stem and dot follow.
    g.arco(0.5 * L, 0.42 * L, 0.09 * L, 170, 380, 0.9);
    g.linha(0.5 * L, 0.50 * L, 0.5 * L, 0.56 * L, 0.9);
    g.circulo(0.5 * L, 0.65 * L, 0.035 * L, true);
}
void d_paginas(Desenho& g) {
    g.duas_folhas();
    g.linha(0.45 * g.L, 0.55 * g.L, 0.71 * g.L, 0.55 * g.L, 0.9);
}
void d_dividir(Desenho& g) {
    const double L = g.L;
    g.folha(g.m, 0.18 * L, g.d, 0.44 * L);
    g.folha(g.m, 0.56 * L, g.d, 0.82 * L);
    // Two short dashes in the gap between the halves, which end at 0.44 L and resume at 0.56 L;
    // the middle is left open.
    g.linha(0.20 * L, 0.5 * L, 0.30 * L, 0.5 * L, 0.7);
    g.linha(0.70 * L, 0.5 * L, 0.80 * L, 0.5 * L, 0.7);
}
void d_girar(Desenho& g) {
    const double L = g.L, r = 0.22 * L;
    g.arco(0.5 * L, 0.5 * L, r, 40, 330);
    // Arrow head at the 330° end, pointing along the turn.
    const double a = 330 * PI / 180;
    // The clockwise angle goes straight into cos and sin because y grows downwards on the canvas.
    // At 330 degrees the end is about (0.69 L, 0.39 L), and the arrow head is placed around that
    // point.
    const QPointF fim(0.5 * L + r * std::cos(a), 0.5 * L + r * std::sin(a));
    g.triangulo({QPointF(fim.x() - 0.09 * L, fim.y() - 0.05 * L), QPointF(fim.x() + 0.07 * L, fim.y() - 0.09 * L),
                 QPointF(fim.x() + 0.03 * L, fim.y() + 0.08 * L)});
}
void d_metadados(Desenho& g) {
    const double L = g.L;
    g.folha_padrao();
    g.linha(0.34 * L, 0.36 * L, 0.66 * L, 0.36 * L);
    g.linha(0.42 * L, 0.48 * L, 0.60 * L, 0.66 * L);
    g.linha(0.60 * L, 0.48 * L, 0.42 * L, 0.66 * L);
}
void d_carimbo(Desenho& g) {
    const double L = g.L;
    g.sem_preenchimento();
    g.p_.drawRoundedRect(QRectF(g.P(0.24, 0.62), g.P(0.76, 0.74)), 0.03 * L, 0.03 * L);
    g.linha(0.42 * L, 0.62 * L, 0.46 * L, 0.42 * L);
    g.linha(0.58 * L, 0.62 * L, 0.54 * L, 0.42 * L);
    g.circulo(0.5 * L, 0.34 * L, 0.08 * L);
}
void d_destacar(Desenho& g) {
    const double L = g.L;
    g.folha_padrao();
    g.linha(0.34 * L, 0.36 * L, 0.66 * L, 0.36 * L, 0.7);
    g.bloco(0.33 * L, 0.45 * L, 0.67 * L, 0.55 * L);
    g.linha(0.34 * L, 0.64 * L, 0.66 * L, 0.64 * L, 0.7);
}
void d_dados(Desenho& g) {
    const double L = g.L, base = 0.66 * L;
    g.folha_padrao();
    // Bar heights as fractions of L. The bars stand on a common base at 0.66 L and start at 0.35,
    // 0.46 and 0.57 L, each 0.07 L wide.
    const double alturas[3] = {0.10, 0.18, 0.13};
    for (int i = 0; i < 3; ++i) {
        const double x = (0.35 + 0.11 * i) * L;
        g.bloco(x, base - alturas[i] * L, x + 0.07 * L, base);
    }
}
void d_imagens_pdf(Desenho& g) {
    const double L = g.L;
    g.duas_folhas();
    g.circulo(0.64 * L, 0.46 * L, 0.035 * L, true);
    g.polilinha({g.P(0.44, 0.74), g.P(0.53, 0.62), g.P(0.60, 0.69), g.P(0.65, 0.64), g.P(0.72, 0.74)}, 0.9);
}
void d_senha(Desenho& g) {
    const double L = g.L;
    // Upper half circle from 0.37 to 0.63 L. The two short strokes below continue its ends down to
    // 0.48 L, the top edge of the body.
    g.arco(0.5 * L, 0.44 * L, 0.13 * L, 180, 360);
    g.linha(0.37 * L, 0.44 * L, 0.37 * L, 0.48 * L);
    g.linha(0.63 * L, 0.44 * L, 0.63 * L, 0.48 * L);
    g.sem_preenchimento();
    g.p_.drawRoundedRect(QRectF(g.P(0.28, 0.48), g.P(0.72, 0.76)), 0.05 * L, 0.05 * L);
    g.circulo(0.5 * L, 0.61 * L, 0.04 * L, true);
}
void d_word(Desenho& g) {
    g.folha_padrao();
    g.polilinha({g.P(0.33, 0.38), g.P(0.41, 0.64), g.P(0.5, 0.44), g.P(0.59, 0.64), g.P(0.67, 0.38)});
}
void d_protocolo(Desenho& g) {
    const double L = g.L;
    g.folha_padrao();
    g.polilinha({g.P(0.36, 0.46), g.P(0.46, 0.56), g.P(0.65, 0.36)}, 1.3);
    g.linha(0.36 * L, 0.66 * L, 0.64 * L, 0.66 * L);
}
void d_renomear(Desenho& g) {
    const double L = g.L;
    g.folha_padrao();
    g.linha(0.34 * L, 0.36 * L, 0.62 * L, 0.36 * L);
    g.lapis(0.42 * L, 0.66 * L, 0.66 * L, 0.46 * L);
}
void d_audio(Desenho& g) {
    const double L = g.L;
    g.sem_preenchimento();
    g.p_.drawRoundedRect(QRectF(g.P(0.42, 0.20), g.P(0.58, 0.52)), 0.08 * L, 0.08 * L);
    // 0 to 180 clockwise is the lower half circle. Its lowest point, 0.44 + 0.16 = 0.60 L, is
    // where the stem begins.
    g.arco(0.5 * L, 0.44 * L, 0.16 * L, 0, 180);
    g.linha(0.5 * L, 0.60 * L, 0.5 * L, 0.72 * L);
    g.linha(0.38 * L, 0.76 * L, 0.62 * L, 0.76 * L);
}
void d_autos(Desenho& g) {
    const double L = g.L;
    g.duas_folhas();
    g.linhas_h(0.45 * L, 0.71 * L, 0.46 * L, 0.10 * L, 3, 0.9);
}
void d_reforma(Desenho& g) {
    const double L = g.L;
    g.circulo(0.5 * L, 0.46 * L, 0.22 * L);
    g.cifrao(0.5 * L, 0.46 * L, 0.10 * L);
    g.linha(0.30 * L, 0.80 * L, 0.70 * L, 0.80 * L);
}
void d_xml(Desenho& g) {
    g.folha_padrao();
    g.polilinha({g.P(0.42, 0.40), g.P(0.34, 0.50), g.P(0.42, 0.60)});
    g.polilinha({g.P(0.58, 0.40), g.P(0.66, 0.50), g.P(0.58, 0.60)});
    g.linha(0.53 * g.L, 0.38 * g.L, 0.47 * g.L, 0.62 * g.L, 0.8);
}
void d_banco(Desenho& g) {
    const double L = g.L;
    g.sem_preenchimento();
    g.p_.drawPolygon(QPolygonF({g.P(0.22, 0.40), g.P(0.5, 0.22), g.P(0.78, 0.40)}));
    for (int i = 0; i < 3; ++i) {
        const double x = (0.32 + 0.18 * i) * L;
        g.linha(x, 0.48 * L, x, 0.68 * L);
    }
    g.linha(0.22 * L, 0.76 * L, 0.78 * L, 0.76 * L);
}
void d_conciliar(Desenho& g) {
    const double L = g.L;
    // Two radii, so the opposed arcs read as two turns instead of one closed ring.
    g.arco(0.5 * L, 0.5 * L, 0.25 * L, 120, 330);
    // Both arcs turn 210 degrees, and the inner one starts 180 degrees after the outer one.
    g.arco(0.5 * L, 0.5 * L, 0.16 * L, 300, 510);
    g.circulo(0.5 * L, 0.5 * L, 0.05 * L, true);
}
void d_sped(Desenho& g) {
    const double L = g.L, x = g.m + 0.07 * L;
    g.folha_padrao();
    g.linha(x, 0.36 * L, x + 0.26 * L, 0.36 * L);
    g.linha(x, 0.47 * L, x + 0.34 * L, 0.47 * L);
    g.linha(x, 0.58 * L, x + 0.20 * L, 0.58 * L);
    g.bloco(0.56 * L, 0.62 * L, 0.68 * L, 0.70 * L);
}
void d_guia(Desenho& g) {
    g.folha_padrao();
    g.cifrao(0.5 * g.L, 0.5 * g.L, 0.11 * g.L);
}
void d_separar(Desenho& g) {
    g.duas_folhas();
    g.pessoa(0.58 * g.L, 0.58 * g.L, 0.8);
}
void d_cliente(Desenho& g) { g.pessoa(0.5 * g.L, 0.46 * g.L, 1.5); }
void d_falta(Desenho& g) {
    const double L = g.L;
    g.folha_padrao();
    g.linha(0.5 * L, 0.36 * L, 0.5 * L, 0.54 * L, 1.2);
    g.circulo(0.5 * L, 0.64 * L, 0.04 * L, true);
}
// Three sheets, each shifted 0.12 L right and down from the previous one. The later two cover what
// is behind them.
void d_lote(Desenho& g) {
    const double L = g.L;
    g.folha(0.18 * L, 0.14 * L, 0.58 * L, 0.62 * L);
    g.folha(0.30 * L, 0.26 * L, 0.70 * L, 0.74 * L, true);
    g.folha(0.42 * L, 0.38 * L, 0.82 * L, 0.86 * L, true);
}
// Fallback for names missing from the table below. Having no entry there, it does not show up in
// nomes_de_icones.
void d_folha(Desenho& g) { g.folha_padrao(); }

// Name-to-painter table, built on the first call and then shared. A new picture needs an entry
// here to be reachable; two names may share a painter, as "modelos" and "anexos" do.
const QHash<QString, Pintor>& pintores() {
    static const QHash<QString, Pintor> h = {
        {"markdown", d_markdown}, {"imagens", d_imagens},     {"abrir", d_abrir},       {"editar", d_editar},
        {"pdf", d_pdf},           {"ocr", d_ocr},             {"otimizar", d_otimizar}, {"juntar", d_duas},
        {"numerar", d_numerar},   {"tarjar", d_tarjar},       {"tabelas", d_tabelas},   {"whatsapp", d_whatsapp},
        {"processo", d_processo}, {"certidao", d_certidao},   {"comparar", d_comparar}, {"cronologia", d_cronologia},
        {"verificar", d_verificar}, {"assinar", d_assinar},   {"modelos", d_modelos},   {"buscar", d_buscar},
        {"ajuda", d_ajuda},       {"paginas", d_paginas},     {"dividir", d_dividir},   {"girar", d_girar},
        {"metadados", d_metadados}, {"carimbo", d_carimbo},   {"destacar", d_destacar}, {"anexos", d_modelos},
        {"dados", d_dados},       {"imagens_pdf", d_imagens_pdf}, {"senha", d_senha},   {"word", d_word},
        {"protocolo", d_protocolo}, {"renomear", d_renomear}, {"audio", d_audio},       {"autos", d_autos},
        {"reforma", d_reforma},   {"xml", d_xml},             {"planilha", d_planilha}, {"banco", d_banco},
        {"conciliar", d_conciliar}, {"sped", d_sped},         {"guia", d_guia},         {"separar", d_separar},
        {"cliente", d_cliente},   {"falta", d_falta},         {"lote", d_lote},
    };
    return h;
}

}  // namespace

const QStringList& nomes_de_icones() {
    static const QStringList n = [] {
        QStringList l = pintores().keys();
        // A hash gives its keys in no defined order; sorting makes the list stable between runs.
        l.sort();
        return l;
    }();
    return n;
}

QImage desenhar_icone(const QString& nome, int tamanho, const QColor& traco, const QColor& fundo) {
    // Keeps the canvas between 4 and 4096 pixels a side, whatever size is asked for.
    tamanho = std::clamp(tamanho, 1, 1024);
    const int L = 4 * tamanho;
    QImage grande(L, L, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, and the corners outside the tile are not painted later.
    grande.fill(Qt::transparent);
    {
        QPainter p(&grande);
        p.setRenderHint(QPainter::Antialiasing);
        Desenho g(p, L, traco, fundo);
        g.fundo();
        pintores().value(nome, d_folha)(g);
    }
    return reduzir_lanczos(grande, 4);
}

// Looks the pixmap up by name, size, colour set and ratio, and draws it on a miss. The returned
// QPixmap shares its pixels with the cached one, so handing it out by value is cheap.
QPixmap icone(const QString& nome, int tamanho, bool contabil, qreal razao) {
    // Window thread only, like every widget that shows them. Never freed: pixmaps
    // must not outlive the application object in a static destructor.
    static auto* cache = new QHash<QString, QPixmap>;
    // A zero or negative ratio counts as 1, and the rest is held between 1 and 8, before the key
    // is made, so equivalent requests share an entry.
    razao = std::clamp(razao > 0 ? razao : 1.0, 1.0, 8.0);
    // For example "pdf|34|j|1.500". Whatever affects the pixels must be part of the key, or one
    // variant would be served for another.
    const QString chave = nome + QLatin1Char('|') + QString::number(tamanho) + (contabil ? "|c|" : "|j|") +
                          QString::number(razao, 'f', 3);
    auto it = cache->find(chave);
    if (it != cache->end()) return *it;
    // Drawn at the device's own pixel size, never a 1x image stretched.
    const int pixels = std::max(1, int(std::lround(tamanho * razao)));
    const QImage img = contabil ? desenhar_icone(nome, pixels, VERDE, VERDE_CLARO)
                                : desenhar_icone(nome, pixels, ACENTO, FUNDO_ICONE);
    QPixmap px = QPixmap::fromImage(img);
    // Uses the ratio really obtained after rounding, not razao: 34 points at 1.25 is 42.5, drawn
    // as 43 pixels, and 43 / 34 brings the shown width back to exactly 34 points.
    px.setDevicePixelRatio(pixels / double(tamanho));
    return *cache->insert(chave, px);
}

// ---- Icon label --------------------------------------------------------------------

RotuloIcone::RotuloIcone(const QString& nome, int tamanho, bool contabil, QWidget* pai)
    : QWidget(pai), nome_(nome), tamanho_(tamanho), contabil_(contabil) {
    setFixedSize(tamanho, tamanho);
    // Presses go through to the widget underneath, so clicking the icon counts as clicking its
    // card.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

// Records the state and asks for a repaint; the fading itself happens in paintEvent.
void RotuloIcone::apagar(bool apagado) {
    apagado_ = apagado;
    update();
}

void RotuloIcone::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // The device really painted on (a redirected render paints on an image of its own ratio).
    const QPaintDevice* alvo = p.paintEngine() && p.paintEngine()->paintDevice() ? p.paintEngine()->paintDevice() : p.device();
    // Read at each painting rather than stored at construction, because it changes with the
    // device. icone then returns, or draws, the variant for this ratio.
    razao_ = alvo->devicePixelRatioF();
    if (apagado_) p.setOpacity(0.45);
    p.drawPixmap(QPoint(0, 0), icone(nome_, tamanho_, contabil_, razao_));
}

// ---- Card --------------------------------------------------------------------------

namespace {
// Changes one role in a copy of the label's palette, leaving its other colours as they were.
void colorir_rotulo(QLabel* l, const QColor& cor) {
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, cor);
    l->setPalette(p);
}
}  // namespace

// Builds the icon on the left and the text column on the right. Qt's parent ownership frees the
// child widgets and layouts with the card.
Cartao::Cartao(QWidget* pai, const QString& nome_icone, const QString& titulo, const QString& descricao,
               std::function<void()> comando, int largura, int altura, bool contabil)
    : QFrame(pai), titulo_(titulo), comando_(std::move(comando)), largura_(largura), altura_(altura),
      contabil_(contabil) {
    setCursor(Qt::PointingHandCursor);
    QSizePolicy politica(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Tells the surrounding layout to ask heightForWidth instead of relying on the height in
    // sizeHint alone.
    politica.setHeightForWidth(true);
    setSizePolicy(politica);
    setMinimumHeight(altura);
    auto* l = new QHBoxLayout(this);
    l->setContentsMargins(14, 14, 14, 10);
    l->setSpacing(14);
    icone_ = new RotuloIcone(nome_icone, 34, contabil, this);
    // Layout positions matter: marcar_indisponivel expects the icon as item 0 and the text column
    // as item 1.
    l->addWidget(icone_, 0, Qt::AlignTop);
    auto* textos = new QVBoxLayout;
    textos->setSpacing(3);
    rotulo_titulo_ = new QLabel(titulo, this);
    rotulo_titulo_->setObjectName(QStringLiteral("titulo_cartao"));
    rotulo_titulo_->setFont(fonte(10, true));
    rotulo_titulo_->setWordWrap(true);
    rotulo_descricao_ = new QLabel(descricao, this);
    rotulo_descricao_->setObjectName(QStringLiteral("descricao_cartao"));
    rotulo_descricao_->setFont(fonte(8));
    rotulo_descricao_->setWordWrap(true);
    for (QLabel* r : {rotulo_titulo_, rotulo_descricao_}) {
        // As with the icon, presses on the texts must reach the card.
        r->setAttribute(Qt::WA_TransparentForMouseEvents);
        r->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    }
    colorir_rotulo(rotulo_titulo_, TEXTO);
    colorir_rotulo(rotulo_descricao_, TEXTO_FRACO);
    textos->addWidget(rotulo_titulo_);
    textos->addWidget(rotulo_descricao_);
    // Takes up the spare height, so the texts stay together at the top of a card stretched by a
    // taller neighbour.
    textos->addStretch(1);
    l->addLayout(textos, 1);
}

// The taller of the requested height and what the wrapped texts need at this width. At 238 wide
// the texts get 238 − 14 − 34 − 14 − 14 = 162.
int Cartao::heightForWidth(int largura) const {
    return std::max(altura_, layout() ? layout()->totalHeightForWidth(largura) : altura_);
}

QSize Cartao::sizeHint() const { return {largura_, heightForWidth(largura_)}; }
// Lets the grid squeeze a card down to 160 wide, less than the width it prefers.
QSize Cartao::minimumSizeHint() const { return {160, altura_}; }

// The first call creates the mark and later calls replace its text. The existence of the label is
// what indisponivel() reports, so even an empty mark counts, and no method here turns the card
// back.
void Cartao::marcar_indisponivel(const QString& marca) {
    if (!marca_) {
        marca_ = new QLabel(this);
        marca_->setObjectName(QStringLiteral("marca_cartao"));
        marca_->setFont(fonte(7, true));
        marca_->setWordWrap(true);
        marca_->setAttribute(Qt::WA_TransparentForMouseEvents);
        colorir_rotulo(marca_, SECAO);
        auto* textos = qobject_cast<QBoxLayout*>(layout()->itemAt(1)->layout());
        // Index 2 is right after title and description and before the stretch, which keeps the
        // mark next to the texts.
        textos->insertWidget(2, marca_);
    }
    marca_->setText(marca.toUpper());
    // Dimmed: the card is there, but it does not look ready.
    colorir_rotulo(rotulo_titulo_, SECAO);
    colorir_rotulo(rotulo_descricao_, SECAO);
    icone_->apagar(true);
    // The mark can make the card taller, so the parent layout has to measure it again.
    updateGeometry();
}

QString Cartao::texto_marca() const { return marca_ ? marca_->text() : QString(); }

void Cartao::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // An unavailable card takes the other background, but hovering overrides it just below, so it
    // still reacts to the mouse.
    QColor fundo = indisponivel() ? FUNDO : CARTAO, borda = BORDA;
    if (sob_mouse_) {
        fundo = contabil_ ? QColor(0xf2, 0xfb, 0xf7) : CARTAO_ATIVO;
        borda = contabil_ ? VERDE : BORDA_ATIVA;
    }
    p.fillRect(rect(), fundo);
    p.setPen(borda);
    // A one-pixel outline extends one pixel beyond the rectangle's width and height; without the
    // adjustment its right and bottom edges would fall outside the card.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

// Acts on the press, not the release. Other buttons get the base class's handling. The command
// also runs on a card marked unavailable, since neither this method nor clicar checks for it.
void Cartao::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return QFrame::mousePressEvent(e);
    e->accept();
    clicar();
}

// Hover is kept as a flag that paintEvent reads; leaveEvent clears it, and both request a repaint
// so the colours follow.
void Cartao::enterEvent(QEnterEvent*) {
    sob_mouse_ = true;
    update();
}

void Cartao::leaveEvent(QEvent*) {
    sob_mouse_ = false;
    update();
}

}  // namespace arquedoc
