#pragma once
// A tiny PDF builder for the conversion tests: text in chosen standard fonts and
// sizes, ruling lines and rectangles, with positions in points from the top-left
// corner (as the layout reader reports them).
#include <QString>
#include <hpdf.h>
#include <stdexcept>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include <ostream>

// Readable QString values in assertion failures.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace teste {

class PdfTeste {
public:
    PdfTeste() {
        doc_ = HPDF_New(nullptr, nullptr);
        if (!doc_) throw std::runtime_error("HPDF_New");
    }
    ~PdfTeste() { HPDF_Free(doc_); }
    PdfTeste(const PdfTeste&) = delete;
    PdfTeste& operator=(const PdfTeste&) = delete;

    void pagina(double largura = 595.28, double altura = 841.89) {
        pagina_ = HPDF_AddPage(doc_);
        HPDF_Page_SetWidth(pagina_, HPDF_REAL(largura));
        HPDF_Page_SetHeight(pagina_, HPDF_REAL(altura));
        altura_ = altura;
    }

    // Text whose baseline sits at "base" points from the top. ASCII only.
    void texto(double x, double base, const std::string& t, const char* fonte = "Helvetica", double tamanho = 10) {
        HPDF_Font f = HPDF_GetFont(doc_, fonte, nullptr);
        HPDF_Page_BeginText(pagina_);
        HPDF_Page_SetFontAndSize(pagina_, f, HPDF_REAL(tamanho));
        HPDF_Page_TextOut(pagina_, HPDF_REAL(x), HPDF_REAL(altura_ - base), t.c_str());
        HPDF_Page_EndText(pagina_);
    }
    double largura_texto(const std::string& t, const char* fonte, double tamanho) {
        HPDF_Font f = HPDF_GetFont(doc_, fonte, nullptr);
        HPDF_Page_SetFontAndSize(pagina_, f, HPDF_REAL(tamanho));
        return HPDF_Page_TextWidth(pagina_, t.c_str());
    }
    // Several fonts on one line, one after the other with no gap at all between the
    // pieces (poppler then reports them as one word).
    void texto_colado(double x, double base, std::initializer_list<std::pair<std::string, const char*>> pecas, double tamanho = 10) {
        for (const auto& [t, fonte] : pecas) {
            texto(x, base, t, fonte, tamanho);
            x += largura_texto(t, fonte, tamanho);
        }
    }

    void linha(double x0, double y0, double x1, double y1, double espessura = 0.7) {
        HPDF_Page_SetLineWidth(pagina_, HPDF_REAL(espessura));
        HPDF_Page_MoveTo(pagina_, HPDF_REAL(x0), HPDF_REAL(altura_ - y0));
        HPDF_Page_LineTo(pagina_, HPDF_REAL(x1), HPDF_REAL(altura_ - y1));
        HPDF_Page_Stroke(pagina_);
    }
    // A stroked rectangle (top-left corner, size).
    void retangulo(double x, double y, double w, double h) {
        HPDF_Page_SetLineWidth(pagina_, 0.7);
        HPDF_Page_Rectangle(pagina_, HPDF_REAL(x), HPDF_REAL(altura_ - y - h), HPDF_REAL(w), HPDF_REAL(h));
        HPDF_Page_Stroke(pagina_);
    }
    // A filled rectangle (thin ones are rules, wide ones shading).
    void preenchido(double x, double y, double w, double h) {
        HPDF_Page_Rectangle(pagina_, HPDF_REAL(x), HPDF_REAL(altura_ - y - h), HPDF_REAL(w), HPDF_REAL(h));
        HPDF_Page_Fill(pagina_);
    }
    // The same drawing under a scaling matrix (cm), inside q/Q.
    void escala(double s, double tx, double ty) {
        HPDF_Page_GSave(pagina_);
        HPDF_Page_Concat(pagina_, HPDF_REAL(s), 0, 0, HPDF_REAL(s), HPDF_REAL(tx), HPDF_REAL(ty));
    }
    void restaurar() { HPDF_Page_GRestore(pagina_); }

    // A grid of ruled cells with each cell's text; the first row at "topo".
    void tabela(double x, double topo, const std::vector<double>& larguras, double altura_linha,
                const std::vector<std::vector<std::string>>& linhas, bool por_retangulos = false) {
        double total = 0;
        for (double w : larguras) total += w;
        const double fundo = topo + altura_linha * double(linhas.size());
        if (por_retangulos) {
            for (size_t i = 0; i < linhas.size(); ++i) {
                double cx = x;
                for (double w : larguras) {
                    retangulo(cx, topo + altura_linha * double(i), w, altura_linha);
                    cx += w;
                }
            }
        } else {
            for (size_t i = 0; i <= linhas.size(); ++i) linha(x, topo + altura_linha * double(i), x + total, topo + altura_linha * double(i));
            double cx = x;
            for (size_t j = 0; j <= larguras.size(); ++j) {
                linha(cx, topo, cx, fundo);
                if (j < larguras.size()) cx += larguras[j];
            }
        }
        for (size_t i = 0; i < linhas.size(); ++i) {
            double cx = x;
            for (size_t j = 0; j < linhas[i].size() && j < larguras.size(); ++j) {
                if (!linhas[i][j].empty()) texto(cx + 4, topo + altura_linha * double(i) + altura_linha - 6, linhas[i][j]);
                cx += larguras[j];
            }
        }
    }

    void salvar(const QString& caminho) {
        if (HPDF_SaveToFile(doc_, caminho.toLocal8Bit().constData()) != HPDF_OK) throw std::runtime_error("HPDF_SaveToFile");
    }

    HPDF_Page pagina_atual() const { return pagina_; }
    HPDF_Doc documento() const { return doc_; }

private:
    HPDF_Doc doc_ = nullptr;
    HPDF_Page pagina_ = nullptr;
    double altura_ = 841.89;
};

}  // namespace teste
