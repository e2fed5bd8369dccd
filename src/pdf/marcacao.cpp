/*
 * Redacts, stamps and highlights PDFs. Redaction flattens annotations and forms in memory, renders
 * each page, paints black over the words that meet a match, and builds a new PDF from the
 * resulting pictures. Stamping and highlighting keep the original pages and lay a drawing over
 * them with Carimbador. Redaction and highlighting both get words and positions from palavras, in
 * points from the top left; redaction scales these to pixels, while highlighting turns them into
 * heights from the bottom.
 */
#include "pdf/marcacao.h"

#include "comum/arquivos.h"
#include "comum/documentos.h"
#include "comum/erro.h"
#include "comum/execucao.h"
#include "comum/mensagens.h"
#include "pdf/documento_pdf.h"
#include "pdf/imagem_pagina.h"
#include "pdf/montagem.h"
#include "pdf/ocr.h"

#include <QRegularExpression>
#include <cmath>
#include <poppler-document.h>
#include <poppler-page.h>
#include <qpdf/Buffer.hh>
#include <qpdf/QPDFAcroFormDocumentHelper.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

namespace arquedoc {

// Matched without regard to case against the page text, whose words are joined by single blanks,
// so a pattern that allows a blank can span words: "(00) 90000-0000" is two words and both are
// covered. Separators are optional in the number patterns, so "000.000.000-00" and "00000000000"
// both match CPF. No word boundaries are required, so digits inside a longer run match too.
const std::vector<PadraoSensivel> PADROES_SENSIVEIS = {
    {"CPF", R"(\d{3}\.?\d{3}\.?\d{3}-?\d{2})"},
    {"CNPJ", R"(\d{2}\.?\d{3}\.?\d{3}/?\d{4}-?\d{2})"},
    {"RG", R"(\d{1,2}\.?\d{3}\.?\d{3}-?[\dxX])"},
    {"E-mail", R"([\w.\-]+@[\w.\-]+\.\w+)"},
    {"Telefone", R"(\(?\d{2}\)?\s?9?\d{4}[\s\-]?\d{4})"},
    {"Conta bancária", R"((?:ag[êe]ncia|conta)\s*:?\s*[\d.\-]{4,})"},
};

namespace {

QString texto(const poppler::ustring& u) {
    const poppler::byte_array b = u.to_utf8();
    return QString::fromUtf8(b.data(), qsizetype(b.size()));
}

// inicio and fim index the text palavras builds, with fim one past the last character. They link a
// match in the text to a box on the page, so they hold only for the text returned by the same
// call.
struct Palavra {
    QString texto;
    double esquerda, topo, direita, base;  // points from the top-left, as shown
    qsizetype inicio, fim;                 // span in the page text
};

// The page's words and their text joined by single blanks.
std::vector<Palavra> palavras(poppler::page* p, QString& texto_pagina) {
    std::vector<Palavra> r;
    texto_pagina.clear();
    for (const poppler::text_box& t : p->text_list()) {
        const QString s = texto(t.text());
        // Skipped before the blank is added, so the text never gets two blanks in a row from an
        // empty box.
        if (s.isEmpty()) continue;
        if (!texto_pagina.isEmpty()) texto_pagina += QChar(' ');
        const poppler::rectf b = t.bbox();
        // The blank is already in the text here, so it belongs to no word. "Rua" and "Sol" give
        // "Rua Sol" with spans 0 to 3 and 4 to 7.
        r.push_back({s, b.left(), b.top(), b.right(), b.bottom(), texto_pagina.size(), texto_pagina.size() + s.size()});
        texto_pagina += s;
    }
    return r;
}

// With Unicode properties, \w also takes accented letters and \d takes digits of other scripts.
// The pattern is used as a regular expression, so free terms must be escaped by the caller.
QRegularExpression expressao(const QString& padrao) {
    return QRegularExpression(padrao, QRegularExpression::CaseInsensitiveOption |
                                          QRegularExpression::UseUnicodePropertiesOption);
}

// The document with its annotations and form fields drawn into the pages, in memory:
// what they show becomes page content the redaction looks at and paints out.
QByteArray achatado(const QString& entrada) {
    std::unique_ptr<QPDF> q = abrir_qpdf(entrada);
    try {
        QPDFAcroFormDocumentHelper formularios(*q);
        // Comes before the flattening, which draws the appearance of each field: a value without
        // one would have nothing to draw.
        if (formularios.hasAcroForm()) formularios.generateAppearancesIfNeeded();
        // The first argument requires no flag; the second keeps annotations marked invisible or
        // hidden from being drawn into the page.
        QPDFPageDocumentHelper(*q).flattenAnnotations(0, an_invisible | an_hidden);
        QPDFWriter w(*q);
        w.setOutputMemory();
        w.write();
        std::shared_ptr<Buffer> b = w.getBufferSharedPointer();
        // QByteArray copies the bytes, so the result does not depend on the writer or its buffer.
        return QByteArray(reinterpret_cast<const char*>(b->getBuffer()), qsizetype(b->getSize()));
    } catch (const std::exception& e) {
        throw Erro(QStringLiteral("Não consegui ler o PDF %1: %2").arg(nome_base(entrada), mensagem_qpdf(e)));
    }
}

}  // namespace

ResultadoTarja tarjar_pdf(const QString& entrada, const QString& saida, const QStringList& padroes,
                          const QStringList& termos_livres, const Progresso& progresso) {
    verificar_saida_distinta({entrada}, saida);
    std::vector<QRegularExpression> expressoes;
    for (const PadraoSensivel& p : PADROES_SENSIVEIS)
        if (padroes.contains(QString::fromUtf8(p.nome))) expressoes.push_back(expressao(QString::fromUtf8(p.expressao)));
    for (const QString& t : termos_livres)
        if (!t.trimmed().isEmpty()) expressoes.push_back(expressao(QRegularExpression::escape(t.trimmed())));
    // Unknown pattern names and blank terms add nothing, so a request made only of those is
    // refused here, before the file is read.
    if (expressoes.empty()) throw Erro(QStringLiteral("Marque ao menos um tipo de dado ou informe um termo."));

    // Declared before doc and therefore destroyed after it: the document reads from these bytes
    // while pages are rendered.
    const QByteArray dados = achatado(entrada);
    std::unique_ptr<poppler::document> doc = abrir_pdf_em_memoria(dados, nome_base(entrada));
    _preparar_limite_de_imagem();
    ResultadoTarja r;
    r.arquivo = saida;
    r.paginas = doc->pages();
    MontagemPdf saida_pdf;
    for (int i = 0; i < r.paginas; ++i) {
        verificar_cancelamento();
        progresso.passo(i + 1, r.paginas, QStringLiteral("Tarjando página %1 de %2...").arg(i + 1).arg(r.paginas));
        std::unique_ptr<poppler::page> p(doc->create_page(i));
        if (!p) throw Erro(QStringLiteral("Não consegui ler a página %1 de %2.").arg(i + 1).arg(nome_base(entrada)));
        // Pixels per point. The same value renders the page and places the boxes, so the two
        // cannot drift apart.
        const double escala = _escala_segura(p.get(), 150);
        PixelsRgb px = renderizar_rgb(p.get(), escala);
        QString texto_pagina;
        const std::vector<Palavra> ps = palavras(p.get(), texto_pagina);
        // Page numbers from 1 where no word was found. Nothing can be matched on such a page, so
        // it goes into the output without bars, and this list lets the caller say so.
        if (ps.empty()) r.sem_texto.push_back(i + 1);
        // Spans of every match; a word is covered when its span meets one.
        std::vector<std::pair<qsizetype, qsizetype>> trechos;
        for (const QRegularExpression& e : expressoes)
            for (auto it = e.globalMatch(texto_pagina); it.hasNext();) {
                const auto m = it.next();
                // An empty match covers no characters and is dropped.
                if (m.capturedLength() > 0) trechos.emplace_back(m.capturedStart(), m.capturedEnd());
            }
        for (const Palavra& w : ps) {
            bool cobre = false;
            // Both spans exclude their end, so touching is not meeting. In "CPF 000.000.000-00,"
            // the match is 4 to 18: the word at 4 to 19 is covered whole, comma included, while
            // "CPF" at 0 to 3 is not.
            for (const auto& [a, b] : trechos) cobre = cobre || (w.inicio < b && a < w.fim);
            if (!cobre) continue;
            // Counts covered words, not matches: a phone number split into two words adds 2.
            ++r.tarjas;
            // Rounded outwards with one more pixel on each side, so that no edge of a letter
            // shows. At a scale of 2, a word from 10.3 to 15.2 points covers columns 19 up to 32.
            // The limits keep the fill within the picture's rows and columns.
            const int x0 = std::max(0, int(std::floor(w.esquerda * escala)) - 1);
            const int y0 = std::max(0, int(std::floor(w.topo * escala)) - 1);
            const int x1 = std::min(px.largura, int(std::ceil(w.direita * escala)) + 1);
            const int y1 = std::min(px.altura, int(std::ceil(w.base * escala)) + 1);
            for (int y = y0; y < y1; ++y) std::fill(px.linha(y) + 3 * x0, px.linha(y) + 3 * std::max(x0, x1), 0);
        }
        ImagemPagina img;
        // Encoded after the painting, so the JPEG holds black where the words were. Rows are
        // packed, three bytes to a pixel.
        img.jpeg = codificar_jpeg_pixels(px.rgb.data(), px.largura, px.altura, std::ptrdiff_t(px.largura) * 3, 3, 85);
        img.largura = px.largura, img.altura = px.altura;
        // The page takes the displayed size in points, so it measures the same whatever scale was
        // used for rendering.
        saida_pdf.adicionar_imagem(img, tamanho_exibido(p.get()));
    }
    saida_pdf.salvar(saida);
    return r;
}

// Names other than these two give the dark red.
Cor cor_do_carimbo(const QString& nome) {
    if (nome == u"cinza") return {0.35, 0.35, 0.35};
    if (nome == u"azul") return {0.12, 0.3, 0.6};
    return {0.6, 0.1, 0.1};
}

ResultadoCarimbo carimbar_pdf(const QString& entrada, const QString& saida, const QString& texto, const QString& tipo,
                              const QString& posicao, double opacidade, Cor cor, double tamanho,
                              const Progresso& progresso) {
    if (texto.trimmed().isEmpty()) throw Erro(QStringLiteral("Informe o texto do carimbo."));
    verificar_saida_distinta({entrada}, saida);
    std::unique_ptr<QPDF> pdf = abrir_qpdf(entrada);
    std::vector<QPDFPageObjectHelper> paginas = paginas_qpdf(*pdf);
    const int total = int(paginas.size());
    Carimbador carimbo(*pdf);
    using A = Desenho::Alinhamento;
    for (int i = 0; i < total; ++i) {
        verificar_cancelamento();
        if ((i + 1) % 10 == 0) progresso.passo(i + 1, total, QStringLiteral("Carimbando %1 de %2...").arg(i + 1).arg(total));
        const VistaPagina v = vista_pagina(paginas[size_t(i)]);
        const double w = v.largura, h = v.altura;
        Desenho d;
        if (tipo != u"carimbo") {
            // A size of zero or less means automatic: a seventh of the shorter side, rounded down,
            // but at least 28. A page of 595 by 842 points gives 85; one with a shorter side of
            // 140 gives 28 instead of 20.
            const double t = tamanho > 0 ? tamanho : std::max(28.0, std::floor(std::min(w, h) / 7));
            const double angulo = posicao == u"diagonal" ? 45 : 0;
            // Centred on the page's centre: the baseline dropped by a third of the size.
            const double rad = angulo * M_PI / 180, queda = t / 3;
            // The drop runs at right angles to the baseline, so it turns with the text. At 0
            // degrees it is straight down; at 45 degrees and size 85 it is about 20 points right
            // and 20 down.
            d.texto(w / 2 + queda * std::sin(rad), h / 2 - queda * std::cos(rad), texto, Fonte::Negrito, t, cor, opacidade,
                    A::Centro, angulo);
        } else {
            const double t = tamanho > 0 ? tamanho : 9;
            // An edge stamp is small, so its opacity is raised to at least 0.85: 0.3 becomes 0.85
            // and 1 stays. The large centred text uses the value as given.
            const double op = std::max(opacidade, 0.85);
            if (posicao == u"cabecalho") d.texto(w / 2, h - mm_para_pt(12), texto, Fonte::Negrito, t, cor, op, A::Centro);
            else if (posicao == u"rodape") d.texto(w / 2, mm_para_pt(9), texto, Fonte::Negrito, t, cor, op, A::Centro);
            else if (posicao == u"lateral")
                d.texto(mm_para_pt(10), h / 2, texto, Fonte::Negrito, t, cor, op, A::Centro, 90);
            else d.texto(w - mm_para_pt(12), h - mm_para_pt(12), texto, Fonte::Negrito, t, cor, op, A::Direita);
        }
        carimbo.sobrepor(paginas[size_t(i)], d);
    }
    gravar_qpdf(*pdf, saida, total);
    return {saida, total, texto};
}

ResultadoDestaque destacar_termos(const QString& entrada, const QString& saida, const QStringList& termos, Cor cor,
                                  const Progresso& progresso) {
    QStringList ts;
    for (const QString& t : termos)
        if (!t.trimmed().isEmpty()) ts << t.trimmed();
    if (ts.isEmpty()) throw Erro(QStringLiteral("Informe ao menos um termo a destacar."));
    verificar_saida_distinta({entrada}, saida);
    std::unique_ptr<poppler::document> doc = abrir_pdf(entrada);
    std::unique_ptr<QPDF> pdf = abrir_qpdf_confiavel(entrada);
    std::vector<QPDFPageObjectHelper> paginas = paginas_qpdf(*pdf);
    const int total = int(paginas.size());
    // Poppler finds the words and qpdf draws on the page with the same index. If the two counted
    // differently, marks could land on the wrong page.
    if (doc->pages() != total)
        throw Erro(QStringLiteral("O PDF %1 está danificado: a contagem de páginas não confere.").arg(nome_base(entrada)));
    Carimbador carimbo(*pdf);
    ResultadoDestaque r;
    r.arquivo = saida;
    for (int i = 0; i < total; ++i) {
        verificar_cancelamento();
        if (i % 5 == 0) progresso.passo(i + 1, total, QStringLiteral("Página %1 de %2...").arg(i + 1).arg(total));
        std::unique_ptr<poppler::page> p(doc->create_page(i));
        if (!p) continue;
        QString texto_pagina;
        const VistaPagina v = vista_pagina(paginas[size_t(i)]);
        Desenho d;
        for (const Palavra& w : palavras(p.get(), texto_pagina)) {
            bool marca = false;
            // A word is marked whole when it contains a term: "lei" also marks "leiloeiro".
            for (const QString& t : ts) marca = marca || w.texto.contains(t, Qt::CaseInsensitive);
            if (!marca) continue;
            ++r.marcas;
            // Turns distances from the top into heights from the bottom and adds a point on each
            // side. On a page 842 high, a word from 100 to 112 gives a box starting at 729 and 14
            // high. The opacity of 0.38 leaves the word readable underneath.
            d.retangulo(w.esquerda - 1, v.altura - w.base - 1, w.direita - w.esquerda + 2, w.base - w.topo + 2, cor, 0.38);
        }
        carimbo.sobrepor(paginas[size_t(i)], d);
    }
    gravar_qpdf(*pdf, saida, total);
    return r;
}

}  // namespace arquedoc
