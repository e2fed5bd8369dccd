/*
 * Lays Markdown blocks out on a paged device and carries out the ways of getting a document
 * printed or exported. A layout object keeps the vertical position, the current font and the page
 * count, and each block drawn moves that position down, starting a new page when a line would not
 * fit. The native route opens the default printer and runs this layout on it; plain text can go to
 * "lp" instead. PDF export runs on a worker and reports back through the application's event loop.
 */
#include "markdown/ui/impressao.h"

#include "app/ui/abertura.h"
#include "comum/arquivos.h"
#include "comum/erro.h"
#include "comum/processo.h"

#include <QDir>
#include <QFontMetrics>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QRegularExpression>
#include <QCoreApplication>
#include "comum/execucao.h"

namespace arquedoc {

std::optional<QPrinterInfo> impressora_padrao() {
    QPrinterInfo p = QPrinterInfo::defaultPrinter();
    if (p.isNull() || p.printerName().isEmpty()) return std::nullopt;
    return p;
}

namespace {

// A writing cursor over the device: y_ is the top of the next line, in device units, and stays
// relative to the printable area. The painter and device are held by reference and must outlive
// it.
class Escritor {
public:
    Escritor(QPainter& p, QPagedPaintDevice& d, int largura, int altura, int dpi)
        : p_(p), disp_(d), W_(largura), H_(altura), d_(dpi > 0 ? dpi : 96) {
        // The margin is 0.8 inch on each side: 480 units at 600 dpi.
        m_ = int(0.8 * d_);
        y_ = m_;
    }

    // Points to device units, truncated: 11 points at 600 dpi give 91, and altura_linha gives 132
    // for the same size.
    int pts(double s) const { return int(s * d_ / 72.0); }
    int altura_linha(double s) const { return int(s * d_ / 72.0 * 1.45); }
    int paginas() const { return paginas_; }
    int d() const { return d_; }

    // The size is set in pixels, already scaled by pts, so it follows the dpi given to the
    // constructor. At least 1 is passed because Qt rejects a pixel size of zero.
    void fonte(double s, bool negrito, bool italico, bool mono) {
        QFont f(mono ? QStringLiteral("Consolas") : QStringLiteral("Georgia"));
        f.setPixelSize(std::max(1, pts(s)));
        f.setWeight(negrito ? QFont::Bold : QFont::Normal);
        f.setItalic(italico);
        if (mono) f.setStyleHint(QFont::Monospace);
        fonte_ = f;
        p_.setFont(f);
    }

    // Sets the current font again so that a paragraph or code line split across pages continues in
    // it.
    void nova_pagina() {
        disp_.newPage();
        ++paginas_;
        y_ = m_;
        p_.setFont(fonte_);
    }

    // The space check comes before drawing, so a line is never split between pages. drawText
    // expects the baseline, hence the ascent added to y_.
    void desenhar_linha_texto(const QString& t, int recuo, int lh) {
        if (y_ + lh > H_ - m_) nova_pagina();
        const QFontMetrics fm(p_.font(), p_.device());
        p_.drawText(m_ + recuo, y_ + fm.ascent(), t);
        y_ += lh;
    }

    // Proportional text, word by word within the usable width; a word wider than
    // the line stands alone on it.
    void texto(const QString& t, double s, bool negrito, bool italico, int recuo, double depois) {
        fonte(s, negrito, italico, false);
        const int util = W_ - 2 * m_ - recuo;
        const int lh = altura_linha(s);
        // Measured with the painter's device, since widths at printer resolution differ from those
        // on screen; fonte must have run first.
        const QFontMetrics fm(p_.font(), p_.device());
        static const QRegularExpression brancos(QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption);
        const QStringList palavras = t.split(brancos, Qt::SkipEmptyParts);
        QString linha;
        for (const QString& w : palavras) {
            const QString tentativa = linha.isEmpty() ? w : linha + QChar(' ') + w;
            if (!linha.isEmpty() && fm.horizontalAdvance(tentativa) > util) {
                desenhar_linha_texto(linha, recuo, lh);
                linha = w;
            } else {
                linha = tentativa;
            }
        }
        if (!linha.isEmpty()) desenhar_linha_texto(linha, recuo, lh);
        y_ += int(depois * d_ / 72.0);
    }

    // Monospaced lines keep their spacing; a line wider than the usable width is cut
    // into pieces that fit, so nothing runs off the paper.
    void mono(const QString& t, double s, bool negrito, int recuo, double depois) {
        fonte(s, negrito, false, true);
        const int lh = altura_linha(s);
        const int util = W_ - 2 * m_ - recuo;
        const QFontMetrics fm(p_.font(), p_.device());
        // A blank line still takes up one line's height; the loop below then has nothing to draw.
        if (t.isEmpty()) {
            if (y_ + lh > H_ - m_) nova_pagina();
            y_ += lh;
        }
        QString resto = t;
        while (!resto.isEmpty()) {
            // Starts with all that is left and drops characters from the end until the piece fits.
            // It stops at one character even if that is too wide, so each pass consumes something
            // and the loop ends.
            qsizetype n = resto.size();
            while (n > 1 && fm.horizontalAdvance(resto.left(n)) > util) --n;
            desenhar_linha_texto(resto.left(n), recuo, lh);
            resto = resto.mid(n);
        }
        y_ += int(depois * d_ / 72.0);
    }

    void regua() {
        if (y_ + 20 > H_ - m_) nova_pagina();
        p_.drawLine(m_, y_, W_ - m_, y_);
        y_ += int(12 * d_ / 72.0);
    }
    // Makes no page check; the next line drawn does that.
    void avancar(double pontos) { y_ += int(pontos * d_ / 72.0); }

private:
    QPainter& p_;
    QPagedPaintDevice& disp_;
    int W_, H_, d_, m_;
    int y_;
    // Starts at 1 because the device's first page exists before any newPage call.
    int paginas_ = 1;
    QFont fonte_;
};

}  // namespace

// Sizes and trailing gaps are in points, while indents are fractions of an inch scaled by the dpi:
// 0.25 at 600 dpi is 150 units. A kind not listed is drawn as a plain paragraph.
int _desenhar_blocos(QPainter& pintor, QPagedPaintDevice& dispositivo, const std::vector<Bloco>& blocos, int largura,
                     int altura, int dpi) {
    Escritor e(pintor, dispositivo, largura, altura, dpi);
    const int d = e.d();
    for (const Bloco& b : blocos) {
        if (b.tipo == u"h1") e.texto(b.texto, 19, true, false, 0, 10);
        else if (b.tipo == u"h2") e.texto(b.texto, 15, true, false, 0, 8);
        else if (b.tipo == u"h3") e.texto(b.texto, 13, true, false, 0, 6);
        else if (b.tipo == u"item") e.texto(QStringLiteral("• ") + _sem_marcacao(b.texto), 11, false, false, int(0.25 * d), 6);
        else if (b.tipo == u"citacao") e.texto(_sem_marcacao(b.texto), 11, false, true, int(0.3 * d), 6);
        else if (b.tipo == u"codigo") {
            // The split keeps empty parts, so blank lines inside the code survive.
            for (const QString& l : b.texto.split(QChar('\n'))) e.mono(l, 10, false, int(0.2 * d), 0);
            e.avancar(6);
        } else if (b.tipo == u"linha") {
            e.regua();
        } else if (b.tipo == u"tabela") {
            // Widths are computed over the whole table before the first row is drawn; counted in
            // characters, they line the columns up only in a monospaced font. Row 0, the header,
            // is bold.
            const std::vector<int> larguras = _larguras_tabela(b.linhas);
            for (size_t i = 0; i < b.linhas.size(); ++i) e.mono(_linha_tabela(b.linhas[i], larguras), 10, i == 0, 0, 0);
            e.avancar(8);
        } else {
            e.texto(_sem_marcacao(b.texto), 11, false, false, 0, 8);
        }
    }
    return e.paginas();
}

bool _imprimir_nativo(const std::vector<Bloco>& blocos, const QString& titulo) {
    const std::optional<QPrinterInfo> info = impressora_padrao();
    if (!info) return false;
    QPrinter impressora(*info, QPrinter::HighResolution);
    impressora.setDocName(titulo);
    // Declared after the printer so that it is destroyed first, as a QPainter must not outlive the
    // device it paints on.
    QPainter pintor;
    if (!pintor.begin(&impressora)) throw Erro(QStringLiteral("A impressora %1 recusou o documento.").arg(info->printerName()));
    // Only the width and height are used, as the painter's origin is already the corner of the
    // printable area.
    const QRect area = impressora.pageLayout().paintRectPixels(impressora.resolution());
    _desenhar_blocos(pintor, impressora, blocos, area.width(), area.height(), impressora.logicalDpiY());
    if (!pintor.end()) throw Erro(QStringLiteral("A impressão foi interrompida."));
    return true;
}

bool imprimir_texto_pelo_sistema(const QString& texto) {
    const QString lp = achar_programa(QStringLiteral("lp"));
    if (lp.isEmpty()) return false;
    const QString arquivo = QDir(nova_pasta_temporaria()).filePath(QStringLiteral("imprimir.txt"));
    gravar_arquivo(arquivo, texto.toUtf8());
    OpcoesPrograma op;
    // "--" ends the options, so the path is taken as a file name. False covers both a missing lp
    // and a failed run.
    op.limite_ms = 60000;
    return executar_programa(lp, {QStringLiteral("--"), arquivo}, op).ok();
}

// Everything is captured by value because the worker can outlive this call. fim runs once, from
// the queued call, whether the export succeeded or threw.
void exportar_em_segundo_plano(const QString& caminho_md, const QString& caminho_pdf, FimExportacao fim) {
    iniciar_trabalho([caminho_md, caminho_pdf, fim] {
        std::optional<QString> pdf;
        QString pagina;
        QString erro;
        try {
            pdf = exportar_pdf(caminho_md, caminho_pdf);
            // No browser could print: the page goes to the default browser with its print dialog.
            if (!pdf) pagina = pagina_para_impressao(caminho_md);
        } catch (const std::exception& e) {
            erro = mensagem_de(e);
            // An absent path with an empty error means the browser fall-back was used, so a
            // failure needs some text to be told apart from it.
            if (erro.isEmpty()) erro = QStringLiteral("Erro inesperado.");
        }
        // Queued on qApp so that opening the page and calling fim happen in the application
        // object's thread, not on the worker.
        QMetaObject::invokeMethod(
            qApp,
            [fim, pdf, pagina, erro] {
                if (!pagina.isEmpty()) abrir_no_sistema(pagina);
                fim(pdf, erro);
            },
            Qt::QueuedConnection);
    });
}

}  // namespace arquedoc
