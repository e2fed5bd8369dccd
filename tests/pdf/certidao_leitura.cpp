/*
 * Turns a PDF into a flat list of text lines that tests can search by prefix. ler_pdf converts the
 * word boxes of each page to millimetres, sorts them into reading order and merges words on the
 * same baseline. comecando and primeira return pointers into linhas, so the DocumentoPdf must
 * outlive them and linhas must not change meanwhile.
 */
#include "certidao_leitura.h"

#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-page.h>

#include <QFile>
#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>

namespace teste::certidao {

namespace {

constexpr double MM_POR_PT = 25.4 / 72.0;
// poppler puts the bottom of a Helvetica word box this far below the baseline.
constexpr double DESCIDA_HELVETICA = 0.207;

// The size is passed explicitly because a byte_array carries no terminating zero.
QString de_ustring(const poppler::ustring& u) {
    const poppler::byte_array b = u.to_utf8();
    return QString::fromUtf8(b.data(), qsizetype(b.size()));
}

}  // namespace

DocumentoPdf ler_pdf(const QString& caminho) {
    std::unique_ptr<poppler::document> doc(poppler::document::load_from_file(QFile::encodeName(caminho).toStdString()));
    if (!doc) throw std::runtime_error("PDF ilegível");
    DocumentoPdf r;
    r.paginas = doc->pages();
    for (int p = 0; p < doc->pages(); ++p) {
        std::unique_ptr<poppler::page> pg(doc->create_page(p));
        const double altura_pt = pg->page_rect().height();
        struct Palavra {
            double base, x, direita, tamanho;
            QString fonte, texto;
        };
        std::vector<Palavra> palavras;
        for (const poppler::text_box& b : pg->text_list(poppler::page::text_list_include_font)) {
            const QString t = de_ustring(b.text()).trimmed();
            if (t.isEmpty()) continue;
            const poppler::rectf bb = b.bbox();
            // Box coordinates grow downwards from the top, so the height is flipped. With a page
            // of 842 pt, a bottom of 102.07 and size 10, the baseline is 842 - 102.07 + 2.07 = 742
            // pt, about 261.8 mm.
            const double base = (altura_pt - bb.bottom() + DESCIDA_HELVETICA * b.get_font_size()) * MM_POR_PT;
            palavras.push_back({base, bb.x() * MM_POR_PT, bb.right() * MM_POR_PT, b.get_font_size(),
                                QString::fromStdString(b.get_font_name(0)), t});
        }
        std::stable_sort(palavras.begin(), palavras.end(), [](const Palavra& a, const Palavra& b) {
            // A larger base is higher on the page and goes first. Within 0.05 mm, words count as
            // one line and go left to right.
            if (std::abs(a.base - b.base) > 0.05) return a.base > b.base;
            return a.x < b.x;
        });
        for (const Palavra& w : palavras) {
            // The page check keeps a word from joining the previous page's last line when both
            // have the same baseline.
            if (!r.linhas.empty() && r.linhas.back().pagina == p && std::abs(r.linhas.back().base_mm - w.base) <= 0.05) {
                LinhaPdf& l = r.linhas.back();
                l.texto += QChar(' ') + w.texto;
                l.direita_mm = std::max(l.direita_mm, w.direita);
                l.inicios_mm.push_back(w.x);
                continue;
            }
            // Values follow the field order of LinhaPdf, so reordering the struct means changing
            // this too.
            r.linhas.push_back({p, w.base, w.x, w.direita, w.tamanho, w.fonte, w.texto, {w.x}});
        }
    }
    return r;
}

std::vector<const LinhaPdf*> DocumentoPdf::comecando(const QString& prefixo) const {
    std::vector<const LinhaPdf*> r;
    for (const LinhaPdf& l : linhas)
        if (l.texto.startsWith(prefixo)) r.push_back(&l);
    return r;
}

const LinhaPdf* DocumentoPdf::primeira(const QString& prefixo) const {
    for (const LinhaPdf& l : linhas)
        if (l.texto.startsWith(prefixo)) return &l;
    return nullptr;
}

QStringList DocumentoPdf::textos() const {
    QStringList r;
    for (const LinhaPdf& l : linhas) r << l.texto;
    return r;
}

}  // namespace teste::certidao
