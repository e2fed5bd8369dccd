/*
 * Builds the frame that every screen sits in, from header band down to status line, and handles
 * the page's opening and closing. The constructor lays out the bands and ends by giving the page
 * to the application's stack, or by showing it as a window of its own when there is no
 * application. Closing starts at destroy(), which asks confirmar_fechamento() and then goes
 * through the stack or straight to encerrar(). The methods in between reach the widgets through
 * the pointers that the constructor stored in Impl.
 */
#include "app/ui/pagina.h"

#include "app/ui/aplicativo.h"
#include "app/ui/tema.h"

#include <QEventLoop>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace arquedoc {

// The widgets and layouts here are borrowed: Qt's parent tree owns them, so deleting Impl frees
// none of them.
struct JanelaPadrao::Impl {
    QString titulo;
    QLabel* rotulo_subtitulo = nullptr;
    QHBoxLayout* acoes = nullptr;
    QHBoxLayout* acoes_direita = nullptr;
    QLabel* rodape = nullptr;
    QWidget* faixa_resumo = nullptr;
    QLabel* texto_resumo = nullptr;
    QWidget* corpo = nullptr;
    QVBoxLayout* layout_corpo = nullptr;
    // Set once by encerrar(). It makes a second call do nothing and tells the destructor that the
    // stack needs no notice.
    bool encerrada = false;
};

namespace {
// Only the thickness is fixed, at 1 px; the layout stretches the other dimension. The fill must be
// switched on because a child widget does not paint its Window colour by default.
QFrame* regua(QWidget* pai, bool vertical) {
    auto* r = new QFrame(pai);
    r->setAutoFillBackground(true);
    QPalette p = r->palette();
    p.setColor(QPalette::Window, BORDA);
    r->setPalette(p);
    if (vertical) r->setFixedWidth(1);
    else r->setFixedHeight(1);
    return r;
}

// The fixed height keeps the bands from growing, so the spare height of the page goes to the body.
QWidget* faixa_branca(QWidget* pai, int altura) {
    auto* w = new QWidget(pai);
    w->setAutoFillBackground(true);
    QPalette p = w->palette();
    p.setColor(QPalette::Window, CARTAO);
    w->setPalette(p);
    w->setFixedHeight(altura);
    return w;
}

void colorir_texto(QLabel* l, const QColor& cor) {
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, cor);
    l->setPalette(p);
}
}  // namespace

// The two sizes at the end are unnamed and unused, like the parent: the page takes its size from
// where it is shown.
JanelaPadrao::JanelaPadrao(QWidget*, const QString& titulo, const QString& subtitulo, const QString& etiqueta, int,
                           int)
    : QWidget(nullptr), d(new Impl) {
    d->titulo = titulo;
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, FUNDO);
    setPalette(pal);

    auto* raiz = new QVBoxLayout(this);
    raiz->setContentsMargins(0, 0, 0, 0);
    raiz->setSpacing(0);

    // Header band: "Voltar", a rule, title over subtitle, the tag at the right.
    QWidget* cabecalho = faixa_branca(this, 58);
    auto* lc = new QHBoxLayout(cabecalho);
    lc->setContentsMargins(0, 0, 20, 0);
    lc->setSpacing(0);
    auto* voltar = new RotuloClicavel(QStringLiteral("←  Voltar"), cabecalho);
    voltar->setObjectName(QStringLiteral("voltar"));
    voltar->setFont(fonte(10, true));
    colorir_texto(voltar, ACENTO);
    voltar->setContentsMargins(16, 0, 16, 0);
    voltar->definir_fundo(CARTAO, CARTAO_ATIVO);
    voltar->definir_comando([this] { destroy(); });
    lc->addWidget(voltar);
    lc->addWidget(regua(cabecalho, true));
    lc->addSpacing(18);
    auto* textos = new QVBoxLayout;
    textos->setSpacing(1);
    // The stretches above and below centre the text vertically, and the title alone when the
    // subtitle is hidden, since a hidden label takes no room in the layout.
    textos->addStretch(1);
    auto* rt = new QLabel(titulo, cabecalho);
    rt->setFont(fonte(12, true));
    colorir_texto(rt, TEXTO);
    textos->addWidget(rt);
    d->rotulo_subtitulo = new QLabel(subtitulo, cabecalho);
    d->rotulo_subtitulo->setFont(fonte(8));
    colorir_texto(d->rotulo_subtitulo, TEXTO_FRACO);
    d->rotulo_subtitulo->setVisible(!subtitulo.isEmpty());
    textos->addWidget(d->rotulo_subtitulo);
    textos->addStretch(1);
    lc->addLayout(textos, 1);
    if (!etiqueta.isEmpty()) {
        auto* et = new QLabel(QStringLiteral("  ") + etiqueta + QStringLiteral("  "), cabecalho);
        et->setFont(fonte(8, true));
        et->setStyleSheet(QStringLiteral("QLabel { color: #ffffff; background: %1; padding: 3px 0px; }").arg(cor_css(ACENTO)));
        lc->addWidget(et, 0, Qt::AlignVCenter);
    }
    raiz->addWidget(cabecalho);
    raiz->addWidget(regua(this, false));

    // Action bar.
    QWidget* barra = faixa_branca(this, 52);
    auto* lb = new QHBoxLayout(barra);
    lb->setContentsMargins(20, 0, 20, 0);
    lb->setSpacing(0);
    d->acoes = new QHBoxLayout;
    d->acoes->setSpacing(8);
    d->acoes_direita = new QHBoxLayout;
    d->acoes_direita->setSpacing(8);
    // Nesting the groups in the bar's layout is what gives them a parent widget; acao() and
    // separador_acoes() ask them for it.
    lb->addLayout(d->acoes);
    lb->addStretch(1);
    lb->addLayout(d->acoes_direita);
    raiz->addWidget(barra);
    raiz->addWidget(regua(this, false));

    // The summary band, hidden until a run's summary is shown here.
    d->faixa_resumo = new QWidget(this);
    d->faixa_resumo->setObjectName(QStringLiteral("faixa_resumo"));
    d->faixa_resumo->setAutoFillBackground(true);
    QPalette pf = d->faixa_resumo->palette();
    pf.setColor(QPalette::Window, QColor(0xea, 0xf0, 0xfe));
    d->faixa_resumo->setPalette(pf);
    auto* lr = new QHBoxLayout(d->faixa_resumo);
    lr->setContentsMargins(22, 6, 12, 6);
    lr->setSpacing(8);
    d->texto_resumo = new QLabel(d->faixa_resumo);
    d->texto_resumo->setObjectName(QStringLiteral("texto_resumo"));
    d->texto_resumo->setFont(fonte(9));
    // Plain text shows characters such as "<" in a summary as they are, instead of reading them as
    // markup.
    d->texto_resumo->setTextFormat(Qt::PlainText);
    d->texto_resumo->setWordWrap(true);
    d->texto_resumo->setTextInteractionFlags(Qt::TextSelectableByMouse);
    colorir_texto(d->texto_resumo, TEXTO);
    lr->addWidget(d->texto_resumo, 1);
    auto* fechar = new RotuloClicavel(QStringLiteral("×"), d->faixa_resumo);
    fechar->setObjectName(QStringLiteral("fechar_resumo"));
    fechar->setFont(fonte(12, true));
    fechar->setToolTip(QStringLiteral("Fechar este aviso"));
    colorir_texto(fechar, TEXTO_FRACO);
    fechar->setContentsMargins(6, 0, 6, 0);
    fechar->definir_comando([this] { d->faixa_resumo->hide(); });
    lr->addWidget(fechar, 0, Qt::AlignTop);
    d->faixa_resumo->hide();
    raiz->addWidget(d->faixa_resumo);

    // Body.
    d->corpo = new QWidget(this);
    d->corpo->setObjectName(QStringLiteral("corpo"));
    d->layout_corpo = new QVBoxLayout(d->corpo);
    d->layout_corpo->setContentsMargins(0, 0, 0, 0);
    d->layout_corpo->setSpacing(0);
    raiz->addWidget(d->corpo, 1);

    // Status line, docked at the bottom.
    raiz->addWidget(regua(this, false));
    QWidget* linha = faixa_branca(this, 30);
    auto* ll = new QHBoxLayout(linha);
    ll->setContentsMargins(22, 0, 22, 0);
    d->rodape = new QLabel(linha);
    d->rodape->setObjectName(QStringLiteral("detalhe_rodape"));
    d->rodape->setFont(fonte(8));
    colorir_texto(d->rodape, TEXTO_FRACO);
    d->rodape->setTextFormat(Qt::PlainText);
    ll->addWidget(d->rodape, 1);
    raiz->addWidget(linha);

    if (Aplicativo* app = APLICACAO) {
        // This runs inside the base constructor, when the derived screen's members do not exist
        // yet. A virtual call made on the page here would reach this class's version, and the
        // derived constructor fills corpo() only after the page has been handed over.
        app->abrir_pagina(this);
    } else {
        // Without a main window the page stands alone.
        setWindowTitle(titulo);
        // No parent and no stack owns this page, so closing its window has to delete it.
        setAttribute(Qt::WA_DeleteOnClose);
        resize(1100, 760);
        show();
    }
}

JanelaPadrao::~JanelaPadrao() {
    // A page deleted directly must not stay in the stack.
    if (Aplicativo* app = APLICACAO; app && !d->encerrada) app->esquecer_pagina(this);
    // Deleted last because encerrada is read above. The child widgets go later still, in the
    // QWidget destructor.
    delete d;
}

// Both groups sit on the same bar, so the choice of side decides the position, not the owner.
// Buttons appear in the order of the calls within each group.
QPushButton* JanelaPadrao::acao(const QString& texto, std::function<void()> comando, bool destaque, bool direita) {
    QWidget* dono = direita ? d->acoes_direita->parentWidget() : d->acoes->parentWidget();
    QPushButton* b = botao_plano(dono, texto, std::move(comando), destaque);
    (direita ? d->acoes_direita : d->acoes)->addWidget(b);
    return b;
}

void JanelaPadrao::separador_acoes(bool direita) {
    QHBoxLayout* grupo = direita ? d->acoes_direita : d->acoes;
    QFrame* r = regua(grupo->parentWidget(), true);
    // Replaces the stretching height: 24 px centred in the 52 px bar leaves 14 px above and below.
    r->setFixedHeight(24);
    grupo->addWidget(r, 0, Qt::AlignVCenter);
}

QWidget* JanelaPadrao::corpo() const { return d->corpo; }
QVBoxLayout* JanelaPadrao::layout_corpo() const { return d->layout_corpo; }

void JanelaPadrao::definir_status(const QString& texto) { d->rodape->setText(texto); }
QString JanelaPadrao::status() const { return d->rodape->text(); }

// A new text opens the band again after the user closed it; an empty one hides it.
void JanelaPadrao::mostrar_resumo(const QString& texto) {
    d->texto_resumo->setText(texto);
    d->faixa_resumo->setVisible(!texto.isEmpty());
}

// isVisibleTo(this) ignores whether the page itself is on screen, so a page covered by another
// still reports its summary.
QString JanelaPadrao::resumo() const { return d->faixa_resumo->isVisibleTo(this) ? d->texto_resumo->text() : QString(); }

void JanelaPadrao::definir_subtitulo(const QString& texto) {
    d->rotulo_subtitulo->setText(texto);
    d->rotulo_subtitulo->setVisible(!texto.isEmpty());
}

QString JanelaPadrao::titulo() const { return d->titulo; }

// The returned title is the one given at construction, even just after another text was put on the
// window.
QString JanelaPadrao::title(const QString& texto) {
    if (!texto.isEmpty()) {
        if (Aplicativo* app = APLICACAO) app->setWindowTitle(texto);
        else setWindowTitle(texto);
    }
    return d->titulo;
}

// Hides QWidget's protected function of the same name. A refusal returns before anything has
// changed.
void JanelaPadrao::destroy() {
    if (!confirmar_fechamento()) return;
    if (Aplicativo* app = APLICACAO) app->fechar_pagina(this);
    else encerrar();
}

// Other events keep running while this blocks, so the page itself may be closed before it returns;
// callers must allow for that.
void JanelaPadrao::wait_window(QWidget* painel) {
    if (!painel) return;
    QPointer<QWidget> vigia(painel);
    QEventLoop laco;
    QObject::connect(painel, &QObject::destroyed, &laco, &QEventLoop::quit);
    // The loop also ends when the program closes underneath it.
    if (Aplicativo* app = APLICACAO) QObject::connect(app, &QObject::destroyed, &laco, &QEventLoop::quit);
    // A quit() sent before exec() is lost, so entering the loop for a panel already gone would
    // wait for a signal that cannot come again.
    if (vigia) laco.exec();
}

void JanelaPadrao::lift() { raise(); }

void JanelaPadrao::encerrar() {
    if (d->encerrada) return;
    // Marked before the widget is touched, so whatever the next steps trigger already finds the
    // page closed.
    d->encerrada = true;
    hide();
    setParent(nullptr);
    // Deletion waits for the event loop because the request often comes from a label or button of
    // this very page, whose handler is still running.
    deleteLater();
}

}  // namespace arquedoc
