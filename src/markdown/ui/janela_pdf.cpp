/*
 * Shows a PDF one page at a time and searches, copies and prints it. Changes of page, zoom or
 * search hit update pagina_, escala_ or atual_ and end in redesenhar(), which sizes the drawing
 * widget and requests images through pedir(). Rendering for the screen runs in the thread pool on
 * a second copy of the document; recebido() takes each image back on the interface thread, stores
 * it in cache_ and redraws if it is the one on show. Widgets, cache_ and pedidos_ are touched on
 * the interface thread alone. Page text is read on first use and then serves both searching and
 * copying.
 */
#include "markdown/ui/janela_pdf.h"

#include "app/ui/abertura.h"
#include "app/ui/tema.h"
#include "comum/desenho_pdf.h"
#include "comum/arquivos.h"
#include "comum/constantes.h"
#include "comum/documentos.h"
#include "comum/erro.h"
#include "comum/numeros.h"
#include "comum/sistema.h"
#include "markdown/ui/impressao.h"
#include "markdown/ui/salvar_como.h"
#include "markdown/renderizacao.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPrinter>
#include <QPrinterInfo>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QThreadPool>
#include <QTimer>
#include <QWheelEvent>
#include <atomic>
#include <cmath>
#include <mutex>
#include <poppler-document.h>
#include <poppler-page-renderer.h>
#include <poppler-page.h>

namespace arquedoc {

namespace {

constexpr int MARGEM = 26;
constexpr int CACHE_MAXIMO = 8;
const QColor SOMBRA{0x2b, 0x2f, 0x35};

QImage renderizar(poppler::document& doc, int pagina, double escala) {
    std::unique_ptr<poppler::page> p(doc.create_page(pagina));
    if (!p) return {};
    poppler::page_renderer r;
    r.set_render_hint(poppler::page_renderer::antialiasing, true);
    r.set_render_hint(poppler::page_renderer::text_antialiasing, true);
    r.set_paper_color(0xffffffff);
    const poppler::image img = r.render_page(p.get(), 72.0 * escala, 72.0 * escala);
    if (!img.is_valid()) return {};
    QImage::Format f = QImage::Format_ARGB32;
    if (img.format() == poppler::image::format_rgb24) f = QImage::Format_RGB888;
    else if (img.format() == poppler::image::format_gray8) f = QImage::Format_Grayscale8;
    // The QImage built here merely points at the memory of img, which is freed on return; copy()
    // gives the result pixels of its own.
    return QImage(reinterpret_cast<const uchar*>(img.const_data()), img.width(), img.height(), img.bytes_per_row(), f).copy();
}

bool mesma_escala(double a, double b) { return std::abs(a - b) < 1e-6; }

// Places a widget just before a button of the action bar, in the button's own group.
void inserir_antes(QWidget* referencia, QWidget* novo) {
    for (QHBoxLayout* l : referencia->parentWidget()->findChildren<QHBoxLayout*>()) {
        const int i = l->indexOf(referencia);
        if (i >= 0) {
            l->insertWidget(i, novo);
            return;
        }
    }
}

}  // namespace

// The interface thread's document, used for sizes, text and printing. A null doc means the file is
// not open, which is what aberto() tests.
struct JanelaPDF::Documento {
    std::unique_ptr<poppler::document> doc;
};

// The worker side: its own document, used by one render at a time.
struct JanelaPDF::Renderizador {
    // Held for a whole render: the pool can run several jobs at once, and those of this page share
    // the doc below.
    std::mutex trava;
    std::unique_ptr<poppler::document> doc;
    // The page on show, written by the interface thread and read by jobs before they take the
    // lock, hence atomic.
    std::atomic<int> desejada{0};
};

// Paints the stage, the page and the marks of the search hits. It reads the window's state and
// does not start a render: while the image is missing it shows a white sheet of the expected size.
class JanelaPDF::Tela : public QWidget {
public:
    explicit Tela(JanelaPDF* janela) : QWidget(nullptr), j_(janela) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), PALCO);
        if (!j_->aberto()) return;
        const QSizeF tam = j_->tamanho_pagina(j_->pagina_);
        const double s = j_->escala_;
        const QImage img = j_->imagem_atual();
        const int w = img.isNull() ? int(std::lround(tam.width() * s)) : img.width();
        const int h = img.isNull() ? int(std::lround(tam.height() * s)) : img.height();
        // Drawn before the page, which covers most of it. The shadow starts at 31, five pixels
        // inside the page corner at 26, and reaches eight past the page, leaving a strip to the
        // right and below.
        p.fillRect(QRect(QPoint(31, 31), QPoint(MARGEM + w + 8, MARGEM + h + 8)), SOMBRA);
        if (img.isNull()) p.fillRect(QRect(MARGEM, MARGEM, w, h), Qt::white);
        else p.drawImage(MARGEM, MARGEM, img);
        for (size_t i = 0; i < j_->ocorrencias_.size(); ++i) {
            const Ocorrencia& o = j_->ocorrencias_[i];
            if (o.pagina != j_->pagina_) continue;
            const bool atual = int(i) == j_->atual_;
            p.setPen(QPen(atual ? QColor(0xff, 0x8c, 0x00) : QColor(0xff, 0xd4, 0x00), atual ? 2 : 1));
            p.setBrush(Qt::NoBrush);
            // Word boxes are in points, measured from the top left of the page. With x0 = 100 and
            // s = 1.5 the frame starts at 26 + 150 - 1 = 175, one pixel outside the word.
            const QPointF a(MARGEM + o.palavra.x0 * s - 1, MARGEM + o.palavra.top * s - 1);
            const QPointF b(MARGEM + o.palavra.x1 * s + 1, MARGEM + o.palavra.bottom * s + 1);
            p.drawRect(QRectF(a, b));
        }
    }

private:
    JanelaPDF* j_;
};

// Builds the action bar and the scroll area first, then opens the file. The Renderizador is shared
// because queued jobs hold it too and may outlive the page.
JanelaPDF::JanelaPDF(QWidget* pai, const QString& caminho)
    : JanelaPadrao(pai, nome_base(caminho), pasta_de(QFileInfo(caminho).absoluteFilePath()), QStringLiteral("PDF")),
      caminho_(QFileInfo(caminho).absoluteFilePath()), doc_(std::make_unique<Documento>()),
      renderizador_(std::make_shared<Renderizador>()) {
    acao(QStringLiteral("Imprimir"), [this] { imprimir(); }, true);
    acao(QStringLiteral("Salvar como..."), [this] { salvar_como(); });
    acao(QStringLiteral("Abrir a pasta"), [this] { abrir_pasta(); });
    acao(QStringLiteral("Copiar texto"), [this] { copiar_texto(); });
    separador_acoes();
    // The search group sits in the left action bar: entry, "Buscar", "◂", label, "▸".
    QPushButton* b_buscar = acao(QStringLiteral("Buscar"), [this] { buscar(campo_busca_->text()); });
    campo_busca_ = new QLineEdit(b_buscar->parentWidget());
    campo_busca_->setObjectName(QStringLiteral("busca"));
    campo_busca_->setFont(fonte(9));
    campo_busca_->setFixedWidth(QFontMetrics(campo_busca_->font()).averageCharWidth() * 22 + 12);
    connect(campo_busca_, &QLineEdit::returnPressed, this, [this] { buscar(campo_busca_->text()); });
    inserir_antes(b_buscar, campo_busca_);
    acao(QStringLiteral("◂"), [this] { ocorrencia_anterior(); });
    QPushButton* proximo = acao(QStringLiteral("▸"), [this] { proxima_ocorrencia(); });
    rotulo_ocorrencias_ = new QLabel(proximo->parentWidget());
    rotulo_ocorrencias_->setObjectName(QStringLiteral("ocorrencias"));
    rotulo_ocorrencias_->setFont(fonte(8));
    rotulo_ocorrencias_->setAlignment(Qt::AlignCenter);
    rotulo_ocorrencias_->setFixedWidth(QFontMetrics(rotulo_ocorrencias_->font()).averageCharWidth() * 12 + 8);
    rotulo_ocorrencias_->setStyleSheet(QStringLiteral("color: %1;").arg(cor_css(TEXTO_FRACO)));
    inserir_antes(proximo, rotulo_ocorrencias_);
    acao(QStringLiteral("A −"), [this] { zoom(-0.2); }, false, true);
    acao(QStringLiteral("A +"), [this] { zoom(0.2); }, false, true);
    separador_acoes(true);
    acao(QStringLiteral("◀"), [this] { pagina_anterior(); }, false, true);
    QPushButton* seguinte = acao(QStringLiteral("▶"), [this] { proxima_pagina(); }, false, true);
    rotulo_pagina_ = new QLabel(seguinte->parentWidget());
    rotulo_pagina_->setObjectName(QStringLiteral("pagina"));
    rotulo_pagina_->setFont(fonte(9));
    rotulo_pagina_->setAlignment(Qt::AlignCenter);
    rotulo_pagina_->setFixedWidth(QFontMetrics(rotulo_pagina_->font()).averageCharWidth() * 12 + 8);
    inserir_antes(seguinte, rotulo_pagina_);

    rolagem_ = new QScrollArea(corpo());
    rolagem_->setFrameShape(QFrame::NoFrame);
    rolagem_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    rolagem_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    rolagem_->verticalScrollBar()->setSingleStep(20);
    QPalette pal = rolagem_->palette();
    pal.setColor(QPalette::Window, PALCO);
    rolagem_->setPalette(pal);
    rolagem_->setAutoFillBackground(true);
    tela_ = new Tela(this);
    rolagem_->setWidget(tela_);
    rolagem_->setWidgetResizable(false);
    rolagem_->viewport()->installEventFilter(this);
    layout_corpo()->addWidget(rolagem_);

    // Page Up / Page Down turn pages instead of scrolling.
    rolagem_->installEventFilter(this);
    rolagem_->setFocusPolicy(Qt::StrongFocus);
    setFocusProxy(rolagem_);

    QString erro;
    try {
        // The one opener: drawing bound, damaged, locked and empty files, in the same words.
        doc_->doc = abrir_pdf(caminho_);
    } catch (const Erro& e) {
        erro = e.mensagem();
    }
    if (!erro.isEmpty()) {
        doc_->doc.reset();
        mostrar_erro(QStringLiteral("Não foi possível abrir o PDF:\n") + erro, this);
        // Deferred to the next turn of the event loop, because the object is still under
        // construction here.
        QTimer::singleShot(0, this, [this] { destroy(); });
        return;
    }
    // Already opened and checked above: the renderer's own copy for its thread.
    renderizador_->doc = abrir_pdf(caminho_);
    paginas_ = doc_->doc->pages();
    tamanhos_.resize(size_t(paginas_));
    for (int i = 0; i < paginas_; ++i) {
        std::unique_ptr<poppler::page> p(doc_->doc->create_page(i));
        QSizeF t(595.28, 841.89);
        if (p) {
            const poppler::rectf r = p->page_rect();
            t = QSizeF(r.width(), r.height());
            // page_rect() comes without the page's rotation, so a page turned on its side swaps
            // its measures: 595 x 842 becomes 842 x 595, as it is drawn.
            if (p->orientation() == poppler::page::landscape || p->orientation() == poppler::page::seascape) t.transpose();
        }
        tamanhos_[size_t(i)] = t;
    }
    definir_status(QStringLiteral("%1 página(s)").arg(paginas_) + SEPARADOR +
                   QStringLiteral("%1 KB").arg(kb_inteiros(QFileInfo(caminho_).size())) + SEPARADOR + QStringLiteral("PDF") +
                   SEPARADOR + nome_do_sistema());
    redesenhar();
}

JanelaPDF::~JanelaPDF() = default;

bool JanelaPDF::aberto() const { return doc_ && doc_->doc; }

QSizeF JanelaPDF::tamanho_pagina(int pagina) const {
    if (pagina < 0 || size_t(pagina) >= tamanhos_.size()) return {595.28, 841.89};
    return tamanhos_[size_t(pagina)];
}

QString JanelaPDF::rotulo_pagina() const { return rotulo_pagina_ ? rotulo_pagina_->text() : QString(); }
QString JanelaPDF::rotulo_ocorrencias() const { return rotulo_ocorrencias_ ? rotulo_ocorrencias_->text() : QString(); }
int JanelaPDF::rolagem() const { return rolagem_ ? rolagem_->verticalScrollBar()->value() : 0; }

QImage JanelaPDF::imagem_atual() const {
    for (const Guardada& g : cache_)
        if (g.pagina == pagina_ && mesma_escala(g.escala, escala_)) return g.imagem;
    return {};
}

// Queues a render unless it is already in cache_ or under way. Indexes outside the document are
// ignored, which lets redesenhar() ask for both neighbours without testing for the first or last
// page.
void JanelaPDF::pedir(int pagina, double escala) {
    if (pagina < 0 || pagina >= paginas_) return;
    for (const Guardada& g : cache_)
        if (g.pagina == pagina && mesma_escala(g.escala, escala)) return;
    for (const auto& p : pedidos_)
        if (p.first == pagina && mesma_escala(p.second, escala)) return;
    pedidos_.append({pagina, escala});
    std::shared_ptr<Renderizador> r = renderizador_;
    QPointer<JanelaPDF> janela(this);
    QThreadPool::globalInstance()->start([r, janela, pagina, escala] {
        QImage img;
        // Tells a skipped job from a failed render, which both yield a null image. The test runs
        // when the job starts: with page 10 on show, 9 to 11 are rendered and 12 is skipped.
        bool pulada = true;
        // A page the user has already left behind is not worth rendering.
        if (std::abs(r->desejada.load() - pagina) <= 1) {
            std::lock_guard<std::mutex> g(r->trava);
            if (r->doc) img = renderizar(*r->doc, pagina, escala);
            pulada = false;
        }
        // The result goes back through the event queue, and the QPointer is tested there, since
        // the page may have closed in the meantime.
        QMetaObject::invokeMethod(
            qApp, [janela, pagina, escala, img, pulada] {
                if (janela) janela->recebido(pagina, escala, img, pulada);
            },
            Qt::QueuedConnection);
    });
}

void JanelaPDF::recebido(int pagina, double escala, const QImage& imagem, bool pulada) {
    // Removed whatever the outcome; otherwise pedir() would take a repeated request for one still
    // under way.
    for (qsizetype i = 0; i < pedidos_.size(); ++i)
        if (pedidos_[i].first == pagina && mesma_escala(pedidos_[i].second, escala)) {
            pedidos_.removeAt(i);
            break;
        }
    if (imagem.isNull()) {
        // Skipped while the user was elsewhere: ask again if it is the page on show.
        // A page that fails to render stays blank rather than being retried forever.
        if (pulada && pagina == pagina_ && mesma_escala(escala, escala_) && renderizador_->doc) {
            renderizador_->desejada = pagina_;
            QTimer::singleShot(0, this, [this] { pedir(pagina_, escala_); });
        }
        return;
    }
    cache_.append({pagina, escala, imagem});
    while (cache_.size() > CACHE_MAXIMO) cache_.removeFirst();
    if (pagina == pagina_ && mesma_escala(escala, escala_)) redesenhar();
}

// Brings the widget, the page label and the scroll position in line with the current state, then
// asks for what is missing. It runs again when the image arrives, this time finding it in cache_.
void JanelaPDF::redesenhar() {
    if (!aberto() || !tela_) return;
    renderizador_->desejada = pagina_;
    const QSizeF t = tamanho_pagina(pagina_);
    const QImage img = imagem_atual();
    const int w = img.isNull() ? int(std::lround(t.width() * escala_)) : img.width();
    const int h = img.isNull() ? int(std::lround(t.height() * escala_)) : img.height();
    tela_->setFixedSize(w + 2 * MARGEM, h + 2 * MARGEM);
    tela_->update();
    rotulo_pagina_->setText(QStringLiteral("%1 de %2").arg(pagina_ + 1).arg(paginas_));
    if (atual_ >= 0 && size_t(atual_) < ocorrencias_.size() && ocorrencias_[size_t(atual_)].pagina == pagina_) {
        const double y = MARGEM + ocorrencias_[size_t(atual_)].palavra.top * escala_;
        // Leaves the hit about 120 pixels below the top of the view. With y = 900 and a total
        // height of 1000 the fraction is 0.78 and the bar goes to 780; a hit near the top gives 0.
        const double fracao = std::max(0.0, (y - 120) / double(h + 2 * MARGEM));
        QScrollBar* v = rolagem_->verticalScrollBar();
        // The range is set by hand because the scroll area may not have adapted to the new size
        // yet, and setValue() would clamp to the old range.
        v->setRange(0, std::max(0, h + 2 * MARGEM - rolagem_->viewport()->height()));
        v->setValue(int(fracao * double(h + 2 * MARGEM)));
    }
    if (img.isNull()) pedir(pagina_, escala_);
    // The neighbours, so that the next page turn finds its image ready.
    pedir(pagina_ + 1, escala_);
    pedir(pagina_ - 1, escala_);
}

// Waits up to about ms milliseconds for the current page. Images come in through queued calls, so
// events must be processed here; a false result means that no image had come by then.
bool JanelaPDF::esperar_desenho(int ms) {
    QElapsedTimer t;
    t.start();
    while (imagem_atual().isNull() && t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThreadPool::globalInstance()->waitForDone(10);
    }
    QCoreApplication::processEvents();
    return !imagem_atual().isNull();
}

void JanelaPDF::zoom(double passo) {
    if (!aberto()) return;
    // Rounding to hundredths stops repeated steps from drifting, so returning to a zoom can find
    // its images in cache_. From 3.9 a step of 0.2 gives 4.1, held to 4.0.
    escala_ = std::clamp(std::round((escala_ + passo) * 100.0) / 100.0, 0.5, 4.0);
    redesenhar();
}

void JanelaPDF::ir_para_pagina(int indice) {
    if (!aberto() || indice < 0 || indice >= paginas_) return;
    pagina_ = indice;
    redesenhar();
    // A page opens at its top, wherever the previous one was left.
    rolagem_->verticalScrollBar()->setValue(0);
}

void JanelaPDF::pagina_anterior() {
    if (pagina_ > 0) ir_para_pagina(pagina_ - 1);
}
void JanelaPDF::proxima_pagina() {
    if (pagina_ + 1 < paginas_) ir_para_pagina(pagina_ + 1);
}

bool JanelaPDF::eventFilter(QObject* objeto, QEvent* evento) {
    if (rolagem_ && objeto == rolagem_->viewport() && evento->type() == QEvent::Wheel) {
        auto* w = static_cast<QWheelEvent*>(evento);
        const int unidades = int(-w->angleDelta().y() / 60.0);  // truncated toward zero
        QScrollBar* v = rolagem_->verticalScrollBar();
        // A notch of 120 gives -2 units of 20 pixels: 40 pixels up. Returning true stops the
        // scroll area from scrolling a second time.
        v->setValue(v->value() + unidades * v->singleStep());
        return true;
    }
    if (rolagem_ && (objeto == rolagem_ || objeto == rolagem_->viewport()) && evento->type() == QEvent::KeyPress) {
        const int tecla = static_cast<QKeyEvent*>(evento)->key();
        if (tecla == Qt::Key_PageUp) {
            pagina_anterior();
            return true;
        }
        if (tecla == Qt::Key_PageDown) {
            proxima_pagina();
            return true;
        }
    }
    return JanelaPadrao::eventFilter(objeto, evento);
}

// Reads the text and the word boxes of the whole document once, at the first search or copy. The
// flag is set before the reading, so a failure is not tried again.
void JanelaPDF::carregar_textos() {
    if (textos_carregados_) return;
    textos_carregados_ = true;
    textos_.clear();
    palavras_.assign(size_t(paginas_), {});
    try {
        for (int i = 0; i < paginas_; ++i) {
            std::unique_ptr<poppler::page> p(doc_->doc->create_page(i));
            if (!p) {
                textos_ << QString();
                continue;
            }
            const poppler::byte_array b = p->text().to_utf8();
            textos_ << QString::fromUtf8(b.data(), qsizetype(b.size()));
            for (const poppler::text_box& caixa : p->text_list()) {
                const poppler::byte_array t = caixa.text().to_utf8();
                const poppler::rectf r = caixa.bbox();
                palavras_[size_t(i)].push_back({QString::fromUtf8(t.data(), qsizetype(t.size())), r.left(), r.right(), r.top(), r.bottom()});
            }
        }
    } catch (const std::exception&) {
        // A failure halfway drops the pages already read: each page ends up with empty text and no
        // words, and both lists keep one entry per page.
        textos_.clear();
        for (int i = 0; i < paginas_; ++i) textos_ << QString();
        palavras_.assign(size_t(paginas_), {});
    }
}

void JanelaPDF::definir_termo(const QString& termo) {
    if (campo_busca_) campo_busca_->setText(termo);
}

void JanelaPDF::buscar(const QString& termo_bruto) { procurar(termo_bruto, false); }

// Does the work of both searches. With frases false a term is looked for inside single words; with
// it true, or between quotation marks, a term of several words must match consecutive ones.
void JanelaPDF::procurar(const QString& termo_bruto, bool frases) {
    if (!aberto()) return;
    if (campo_busca_ && campo_busca_->text() != termo_bruto) campo_busca_->setText(termo_bruto);
    QString termo = termo_bruto.trimmed();
    // A term between quotation marks (straight or curly) is a phrase: matched across words.
    if (termo.size() >= 2 && ((termo.front() == QChar('"') && termo.back() == QChar('"')) ||
                              (termo.front() == QChar(0x201C) && termo.back() == QChar(0x201D)))) {
        // The size test above keeps a lone quotation mark from being both the opening and the
        // closing one.
        termo = termo.mid(1, termo.size() - 2).trimmed();
        frases = true;
    }
    if (termo.isEmpty()) {
        ocorrencias_.clear();
        atual_ = -1;
        rotulo_ocorrencias_->clear();
        redesenhar();
        return;
    }
    definir_status(QStringLiteral("Procurando..."));
    // Lets the status text appear before the long reading below, while keeping clicks and keys out
    // so that no second search starts inside this one.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    carregar_textos();
    const QString t = termo.toLower();
    ocorrencias_.clear();
    atual_ = -1;
    // The folder search finds phrases, so the reader it opens must find them too, and so
    // does a quoted term typed here. A phrase spans words: its first piece ends a word,
    // the middle ones are whole words and the last one starts a word; the box covers
    // the words on the first line.
    static const QRegularExpression brancos(QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption);
    const QStringList partes = t.split(brancos, Qt::SkipEmptyParts);
    for (int i = 0; i < paginas_; ++i) {
        const auto& ws = palavras_[size_t(i)];
        if (partes.size() <= 1 || !frases) {
            for (const Palavra& w : ws)
                if (w.texto.toLower().contains(t)) ocorrencias_.push_back({i, w});
            continue;
        }
        const qsizetype k = partes.size();
        // Adding k on the left avoids an unsigned subtraction that would wrap on a page with fewer
        // words than the phrase.
        for (size_t j = 0; j + size_t(k) <= ws.size(); ++j) {
            // For "contrato de aluguel" the words "(contrato", "de" and "aluguel," match, as
            // punctuation may precede the first piece and follow the last.
            bool ok = ws[j].texto.toLower().endsWith(partes.first()) && ws[j + size_t(k) - 1].texto.toLower().startsWith(partes.last());
            for (qsizetype m = 1; ok && m + 1 < k; ++m) ok = ws[j + size_t(m)].texto.toLower() == partes.at(m);
            if (!ok) continue;
            Palavra caixa = ws[j];
            for (qsizetype m = 1; m < k; ++m) {
                const Palavra& w = ws[j + size_t(m)];
                // A word more than 2 points higher or lower, or starting left of the box's right
                // edge, is taken as being on another line.
                if (std::abs(w.top - caixa.top) > 2 || w.x0 < caixa.x1) break;
                caixa.x1 = w.x1;
                caixa.bottom = std::max(caixa.bottom, w.bottom);
            }
            ocorrencias_.push_back({i, caixa});
        }
    }
    if (ocorrencias_.empty()) {
        rotulo_ocorrencias_->setText(QStringLiteral("0 de 0"));
        definir_status(QStringLiteral("Nenhuma ocorrência de \"%1\".").arg(termo));
        bool algum = false;
        for (const QString& x : textos_)
            if (!x.trimmed().isEmpty()) algum = true;
        if (!algum)
            mostrar_informacao(QStringLiteral("Este PDF não tem camada de texto — é imagem pura.\n\n"
                                              "Aplique o OCR para poder buscar dentro dele."),
                               this);
        redesenhar();
        return;
    }
    ir_para_ocorrencia(0);
}

// Opens a result at its page, counted from zero. procurar() first goes to hit 0; the loop then
// moves to the first hit of the page, and without one the page itself is shown.
void JanelaPDF::buscar_na_pagina(const QString& termo, int pagina) {
    procurar(termo, true);
    for (size_t i = 0; i < ocorrencias_.size(); ++i)
        if (ocorrencias_[i].pagina == pagina) {
            ir_para_ocorrencia(int(i));
            return;
        }
    ir_para_pagina(pagina);
}

void JanelaPDF::ir_para_ocorrencia(int i) {
    if (ocorrencias_.empty()) return;
    atual_ = i;
    // Set directly, as ir_para_pagina() would put the scroll bar back at the top after
    // redesenhar() had moved it to the hit.
    pagina_ = ocorrencias_[size_t(i)].pagina;
    QSet<int> paginas;
    for (const Ocorrencia& o : ocorrencias_) paginas.insert(o.pagina);
    rotulo_ocorrencias_->setText(QStringLiteral("%1 de %2").arg(i + 1).arg(ocorrencias_.size()));
    definir_status(QStringLiteral("%1 ocorrência(s) em %2 página(s)").arg(ocorrencias_.size()).arg(paginas.size()));
    redesenhar();
}

void JanelaPDF::proxima_ocorrencia() {
    if (ocorrencias_.empty()) return;
    ir_para_ocorrencia((atual_ + 1) % int(ocorrencias_.size()));
}

void JanelaPDF::ocorrencia_anterior() {
    if (ocorrencias_.empty()) return;
    const int n = int(ocorrencias_.size());
    // Adding n keeps the remainder from going negative: from hit 0 of 5, (0 - 1 + 5) % 5 gives 4,
    // the last one.
    ir_para_ocorrencia((atual_ - 1 + n) % n);
}

void JanelaPDF::copiar_texto() {
    if (!aberto()) return;
    carregar_textos();
    const QString texto = pagina_ < textos_.size() ? textos_.at(pagina_) : QString();
    if (texto.trimmed().isEmpty()) {
        mostrar_informacao(QStringLiteral("Esta página não tem texto para copiar — é imagem pura.\n\n"
                                          "Aplique o OCR para extrair o conteúdo."),
                           this);
        return;
    }
    QApplication::clipboard()->setText(texto);
    static const QRegularExpression brancos(QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption);
    const qsizetype palavras = texto.split(brancos, Qt::SkipEmptyParts).size();
    definir_status(QStringLiteral("Texto da página %1 copiado (%2 palavras).").arg(pagina_ + 1).arg(palavras));
}

void JanelaPDF::salvar_como() {
    salvar_copia_como(this, caminho_, QStringLiteral("PDF (*.pdf);;Todos os arquivos (*.*)"), QStringLiteral("pdf"));
}

void JanelaPDF::abrir_pasta() { abrir_no_sistema(pasta_de(caminho_)); }

// Prints on the interface thread, drawing each page as an image, so it returns after the last page
// has been drawn or something has failed. Errors thrown in the try block end in one message.
void JanelaPDF::imprimir() {
    if (!aberto()) return;
    const std::optional<QPrinterInfo> info = impressora_padrao();
    if (!info) {
        if (QPrinterInfo::availablePrinterNames().isEmpty())
            mostrar_aviso(QStringLiteral("Nenhuma impressora padrão configurada.\n\n"
                                         "A impressão direta usa o serviço de impressão do sistema (CUPS): "
                                         "instale-o e configure uma impressora padrão."),
                          this);
        else
            mostrar_aviso(QStringLiteral("Nenhuma impressora padrão configurada."), this);
        return;
    }
    if (!perguntar_sim_nao(QStringLiteral("Imprimir %1 página(s) em:\n%2?").arg(paginas_).arg(info->printerName()), this)) return;
    try {
        QPrinter impressora(*info, QPrinter::HighResolution);
        impressora.setDocName(nome_base(caminho_));
        QPainter p;
        if (!p.begin(&impressora)) throw Erro(QStringLiteral("A impressora recusou o documento."));
        const QRect area = impressora.pageLayout().paintRectPixels(impressora.resolution());
        const double W = area.width(), H = area.height();
        for (int i = 0; i < paginas_; ++i) {
            // Asked for between pages only, as begin() already provides the first sheet.
            if (i > 0 && !impressora.newPage()) throw Erro(QStringLiteral("A impressora não aceitou uma nova página."));
            // 2.8 times 72 is about 202 dpi, whatever the printer's own resolution; drawImage()
            // does the rest of the scaling.
            const QImage img = renderizar(*doc_->doc, i, 2.8);
            if (img.isNull()) continue;
            // The smaller ratio fits the whole page with its proportions. An area of 4000 x 6000
            // and an image of 2000 x 2000 give r = 2 and a target from (0, 1000) to (4000, 5000),
            // centred.
            const double r = std::min(W / img.width(), H / img.height());
            const QRect alvo(QPoint(int((W - img.width() * r) / 2), int((H - img.height() * r) / 2)),
                             QPoint(int((W + img.width() * r) / 2), int((H + img.height() * r) / 2)));
            p.drawImage(alvo, img);
        }
        // Checked before announcing success, because a failure can still surface when the job is
        // closed.
        if (!p.end()) throw Erro(QStringLiteral("A impressão foi interrompida."));
        mostrar_informacao(QStringLiteral("Documento enviado para a impressora."), this);
    } catch (const std::exception& e) {
        mostrar_erro(QStringLiteral("Falha na impressão:\n") + mensagem_de(e), this);
    }
}

}  // namespace arquedoc
