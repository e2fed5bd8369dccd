/*
 * Builds and drives the window of one tool in three steps: origin, options and output path. The
 * registry entry found under the tool's key decides whether the origin is a list of files or a
 * single label, and later code tells the two apart by which widget pointer is set. Origin buttons,
 * dialogs and drops lead to arquivos_, from which the suggested destination and the status line
 * follow. executar turns that state into a Pedido, hands it to a worker and returns; progress and
 * result come back through a shared Destinatario to mostrar_andamento and _concluir. In between,
 * trabalhando_ holds back a second run and new drops.
 */
#include "app/ui/janela_tarefa.h"

#include "comum/compactados.h"
#include "app/tarefa.h"
#include "comum/execucao.h"
#include "app/ui/extensoes.h"
#include "app/ui/tema.h"
#include "comum/arquivos.h"
#include "comum/erro.h"
#include "ferramentas.h"
#include "app/ui/abertura.h"
#include "app/ui/aplicativo.h"
#include "comum/constantes.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QProgressBar>
#include <QScrollArea>
#include <QUrl>
#include <QVBoxLayout>

#include <QPushButton>

namespace arquedoc {

namespace {

QLabel* titulo_passo(const QString& texto, QWidget* pai) {
    auto* l = new QLabel(texto, pai);
    l->setFont(fonte(8, true));
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, SECAO);
    l->setPalette(p);
    return l;
}

// Changes only the text role of the palette. The origin label's style sheets name no text colour,
// so this colour keeps showing when the drop highlight swaps one sheet for the other.
void colorir(QWidget* w, const QColor& cor) {
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, cor);
    w->setPalette(p);
}

// Save-dialog filter matching the tool's output.
QString filtro_saida(const QString& saida) {
    // Keys are lower case with the dot, so ".PDF" is lowered and finds "PDF (*.pdf)". An empty or
    // unlisted extension falls back to the Excel filter.
    static const QMap<QString, QString> f = {
        {".pdf", "PDF (*.pdf)"},          {".xlsx", "Excel (*.xlsx)"}, {".docx", "Word (*.docx)"},
        {".md", "Markdown (*.md)"},       {".png", "Imagem PNG (*.png)"}, {".ofx", "OFX (*.ofx)"},
        {".csv", "CSV (*.csv)"},
    };
    return f.value(saida.toLower(), QStringLiteral("Excel (*.xlsx)"));
}

// The origin list asks for no more than its minimum: its stretch gives it the rest.
class ListaOrigem : public QListWidget {
public:
    using QListWidget::QListWidget;
    // Without this the layout would ask for the list view's own preferred height, and the
    // scrolling body would need more room than the minimum set in construir.
    QSize sizeHint() const override { return {QListWidget::sizeHint().width(), minimumHeight()}; }
};

// Gives the absolute paths of the local files and folders being dragged. Null data, plain text or
// web links give an empty list, which eventFilter takes as nothing to drop. Existence and kind are
// not tested here; soltar sorts files from folders.
QStringList locais(const QMimeData* dados) {
    QStringList l;
    if (!dados || !dados->hasUrls()) return l;
    for (const QUrl& u : dados->urls())
        if (u.isLocalFile()) l << QFileInfo(u.toLocalFile()).absoluteFilePath();
    return l;
}
}  // namespace

namespace {
// Returns a reference, and the window keeps its address in registro_, so a registry passed to the
// constructor must outlive the window.
const Registro& registro_ou_padrao(const Registro* r) { return r ? *r : registro_de_ferramentas(); }
// The pointer is null for an unknown key, which is why uses of config_ in this window test it
// first.
const EntradaCatalogo* entrada_de(const Registro* r, const QString& chave) { return registro_ou_padrao(r).entrada(chave); }
}  // namespace

// The namespace qualifier picks the free function. An unqualified call would find this member
// first and recurse without end.
int JanelaTarefa::trabalhos_em_andamento() { return arquedoc::trabalhos_em_andamento(); }

// The base class is built before config_ exists, so its arguments look the entry up again. An
// unknown key still gives a usable window, titled with the key itself and with no subtitle or
// label.
JanelaTarefa::JanelaTarefa(QWidget* pai, const QString& chave, const QString& pasta_padrao, const Registro* registro)
    : JanelaPadrao(pai, entrada_de(registro, chave) ? entrada_de(registro, chave)->titulo : chave,
                   entrada_de(registro, chave) ? entrada_de(registro, chave)->subtitulo : QString(),
                   entrada_de(registro, chave) ? entrada_de(registro, chave)->etiqueta : QString()),
      chave_(chave), config_(entrada_de(registro, chave)), registro_(&registro_ou_padrao(registro)),
      pasta_padrao_(pasta_padrao.isEmpty() ? pasta_downloads() : pasta_padrao),
      destinatario_(std::make_shared<Destinatario>(this)) {
    construir();
}

// The worker's callbacks hold their own shared copies of the Destinatario, so that object can
// outlive the window. They ask it for its target and check the answer before touching any member
// here.
JanelaTarefa::~JanelaTarefa() {
    // A worker still running keeps its result to itself from now on; it ends on its
    // own, or when the program closes.
    destinatario_->soltar();
}

// This only asks for the stop. The window stays busy, with the button still visible, until the
// worker ends and _concluir runs; an operation that finishes anyway still has its result
// presented.
void JanelaTarefa::parar() {
    if (!trabalhando_ || !execucao_) return;
    execucao_->cancelar();
    definir_status(QStringLiteral("Parando..."));
}

// ---- Layout ------------------------------------------------------------------------

void JanelaTarefa::construir() {
    acao(QStringLiteral("EXECUTAR"), [this] { executar(); }, true);
    // Shown while a run goes on: every long run can be stopped.
    botao_parar_ = acao(QStringLiteral("Parar"), [this] { parar(); });
    botao_parar_->setObjectName(QStringLiteral("parar"));
    botao_parar_->hide();
    acao(QStringLiteral("Fechar"), [this] { destroy(); }, false, true);

    // The body scrolls, so the three steps stay reachable on small or scaled screens.
    auto* rolagem = new QScrollArea(corpo());
    rolagem->setWidgetResizable(true);
    rolagem->setFrameShape(QFrame::NoFrame);
    rolagem->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* conteudo = new QWidget;
    conteudo->setAutoFillBackground(true);
    QPalette pal = conteudo->palette();
    pal.setColor(QPalette::Window, FUNDO);
    conteudo->setPalette(pal);
    // The viewport takes the same background as the content, so no other colour shows in any part
    // of the scroll area the content does not cover.
    rolagem->viewport()->setPalette(pal);
    auto* l = new QVBoxLayout(conteudo);
    l->setContentsMargins(24, 14, 24, 14);
    l->setSpacing(6);

    // With no registry entry both flags are false, so the window falls back to the layout for a
    // single file.
    const bool varios = config_ && config_->varios;
    const bool pasta = config_ && config_->pasta;

    // 1. Origin.
    l->addWidget(titulo_passo(QStringLiteral("1.  ") + (config_ ? config_->origem.toUpper() : QString()), conteudo));
    if (varios) {
        lista_ = new ListaOrigem(conteudo);
        lista_->setObjectName(QStringLiteral("lista_origem"));
        lista_->setFont(fonte(10));
        lista_->setSelectionMode(QAbstractItemView::SingleSelection);
        lista_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        estilo_origem_ = QStringLiteral("QListWidget { background: #ffffff; border: 1px solid %1; color: %2; }")
                             .arg(cor_css(BORDA), cor_css(TEXTO));
        estilo_origem_realcada_ = QStringLiteral("QListWidget { background: %1; border: 2px dashed %2; color: %3; }")
                                      .arg(cor_css(CARTAO_ATIVO), cor_css(ACENTO), cor_css(TEXTO));
        lista_->setStyleSheet(estilo_origem_);
        // Four lines at least; it grows with the room the screen has.
        lista_->setMinimumHeight(QFontMetrics(lista_->font()).lineSpacing() * 4 + 12);
        // The stretch factor gives the list the spare height of the page, which is why no closing
        // stretch is added for it at the end of the layout.
        l->addWidget(lista_, 1);
        instalar_arrasto(lista_);
    } else {
        rotulo_origem_ = new QLabel(QStringLiteral("Nenhum arquivo escolhido"), conteudo);
        rotulo_origem_->setObjectName(QStringLiteral("rotulo_origem"));
        rotulo_origem_->setFont(fonte(10));
        // File names are shown as typed: with automatic detection, a name holding something like
        // <b> could be rendered as rich text.
        rotulo_origem_->setTextFormat(Qt::PlainText);
        rotulo_origem_->setMinimumHeight(40);
        estilo_origem_ = QStringLiteral("QLabel { background: #ffffff; border: 1px solid %1; padding: 8px 10px; }")
                             .arg(cor_css(BORDA));
        // The padding shrinks by the pixel the border gains, so the text does not jump when the
        // highlight comes on: 1 + 8 equals 2 + 7 vertically, and 1 + 10 equals 2 + 9 horizontally.
        estilo_origem_realcada_ = QStringLiteral("QLabel { background: %1; border: 2px dashed %2; padding: 7px 9px; }")
                                      .arg(cor_css(CARTAO_ATIVO), cor_css(ACENTO));
        rotulo_origem_->setStyleSheet(estilo_origem_);
        colorir(rotulo_origem_, TEXTO_FRACO);
        l->addWidget(rotulo_origem_);
        instalar_arrasto(rotulo_origem_);
    }
    auto* botoes = new QHBoxLayout;
    botoes->setSpacing(8);
    // The folder flag is tested first, so a tool with both flags set gets the folder buttons, not
    // those for adding and ordering files.
    if (pasta) {
        botoes->addWidget(botao_plano(conteudo, QStringLiteral("Escolher pasta..."), [this] { escolher_origem(); }));
        botoes->addWidget(botao_plano(conteudo, QStringLiteral("Escolher um .zip..."), [this] { escolher_zip(); }));
    } else if (varios) {
        botoes->addWidget(botao_plano(conteudo, QStringLiteral("Adicionar arquivos..."), [this] { dialogo_adicionar(); }));
        botoes->addWidget(botao_plano(conteudo, QStringLiteral("Remover"), [this] { remover_selecionado(); }));
        botoes->addWidget(botao_plano(conteudo, QStringLiteral("▲"), [this] { mover_selecionado(-1); }));
        botoes->addWidget(botao_plano(conteudo, QStringLiteral("▼"), [this] { mover_selecionado(+1); }));
    } else {
        botoes->addWidget(botao_plano(conteudo, QStringLiteral("Escolher arquivo..."), [this] { dialogo_arquivo(); }));
    }
    botoes->addStretch(1);
    l->addSpacing(2);
    l->addLayout(botoes);

    // 2. Options.
    l->addSpacing(12);
    l->addWidget(titulo_passo(QStringLiteral("2.  OPÇÕES"), conteudo));
    area_opcoes_ = new QWidget(conteudo);
    area_opcoes_->setObjectName(QStringLiteral("area_opcoes"));
    // Options on the left and their notes beside them on a wide screen, under them on
    // a narrow one: on 1366×768 the three steps then fit without scrolling.
    caixa_opcoes_ = new QBoxLayout(QBoxLayout::TopToBottom, area_opcoes_);
    caixa_opcoes_->setContentsMargins(0, 2, 0, 0);
    caixa_opcoes_->setSpacing(0);
    layout_opcoes_ = new QVBoxLayout;
    layout_opcoes_->setContentsMargins(0, 0, 0, 0);
    layout_opcoes_->setSpacing(0);
    layout_notas_ = new QVBoxLayout;
    layout_notas_->setContentsMargins(0, 0, 0, 0);
    layout_notas_->setSpacing(8);
    caixa_opcoes_->addLayout(layout_opcoes_);
    caixa_opcoes_->addLayout(layout_notas_, 1);
    // Resizes of this area reach eventFilter, which calls dispor_opcoes to put the notes beside
    // the options or under them.
    area_opcoes_->installEventFilter(this);
    grade_opcoes_ = new QGridLayout;
    grade_opcoes_->setContentsMargins(0, 0, 0, 0);
    grade_opcoes_->setHorizontalSpacing(10);
    grade_opcoes_->setVerticalSpacing(6);
    layout_opcoes_->addLayout(grade_opcoes_);
    l->addWidget(area_opcoes_);

    // 3. Output.
    l->addSpacing(12);
    l->addWidget(titulo_passo(QStringLiteral("3.  ARQUIVO DE SAÍDA"), conteudo));
    auto* saida = new QHBoxLayout;
    saida->setSpacing(8);
    destino_ = new QLineEdit(conteudo);
    destino_->setObjectName(QStringLiteral("destino"));
    destino_->setFont(fonte(10));
    destino_->setStyleSheet(QStringLiteral("QLineEdit { background: #ffffff; border: 1px solid %1; padding: 5px 6px; color: %2; }")
                                .arg(cor_css(BORDA), cor_css(TEXTO)));
    saida->addWidget(destino_, 1);
    saida->addWidget(botao_plano(conteudo, QStringLiteral("Alterar..."), [this] { alterar_destino(); }));
    l->addLayout(saida);

    l->addSpacing(14);
    progresso_ = new QProgressBar(conteudo);
    progresso_->setObjectName(QStringLiteral("progresso"));
    progresso_->setTextVisible(false);
    progresso_->setFixedHeight(6);
    // A range of 0 to 1 at value 0 draws an empty, still bar. A range of 0 to 0 would animate it,
    // which is kept for a run without a count.
    progresso_->setRange(0, 1);
    progresso_->setValue(0);
    l->addWidget(progresso_);
    // The single label does not grow, so this stretch takes the spare height and keeps the three
    // steps together at the top.
    if (!varios) l->addStretch(1);

    rolagem->setWidget(conteudo);
    layout_corpo()->addWidget(rolagem);

    // The tool's own builder, or widgets from its description.
    if (const ConstruirOpcoes* proprio = opcoes_registradas(chave_); proprio && *proprio) (*proprio)(*this);
    else construir_opcoes_padrao();
    // These stretches go in after the builder has run. _nota looks for the one that closes the
    // notes and inserts before it, so notes added later still line up from the top.
    layout_opcoes_->addStretch(1);
    layout_notas_->addStretch(1);
    // The stretch just added counts as one item, so a count of 1 means there are no notes. A key
    // that the registry does not know gets no such message.
    if (registro_->procurar(chave_) && grade_opcoes_->count() == 0 && layout_notas_->count() <= 1) {
        QLabel* n = _nota(QStringLiteral("Esta ferramenta não tem opções."));
        n->setObjectName(QStringLiteral("sem_opcoes"));
    }

    definir_status(QStringLiteral("Escolha o arquivo de origem para começar."));
}

// construir_opcoes_padrao creates the notes after the option rows, so when the tool has notes the
// last direct child label is the last note, and that one is recoloured. Labels nested in inner
// widgets are not searched.
void JanelaTarefa::construir_opcoes_com_cautela() {
    construir_opcoes_padrao();
    const QList<QLabel*> rotulos = area_opcoes()->findChildren<QLabel*>(Qt::FindDirectChildrenOnly);
    if (rotulos.isEmpty()) return;
    QLabel* cautela = rotulos.back();
    cautela->setObjectName(QStringLiteral("cautela"));
    QPalette p = cautela->palette();
    p.setColor(QPalette::WindowText, CAUTELA);
    cautela->setPalette(p);
}

// Turns each option of the tool's description into one grid row and registers a reader for it
// under the option's key, so valores_opcoes can collect the answer later. The notes follow in the
// order given.
void JanelaTarefa::construir_opcoes_padrao() {
    const Ferramenta* f = registro_->procurar(chave_);
    if (!f) return;
    // An empty QGridLayout still reports one row, so the next line resets the start to 0. When a
    // builder has already placed widgets in the grid, the new rows continue below them.
    int linha = grade_opcoes_->rowCount();
    if (grade_opcoes_->count() == 0) linha = 0;
    for (const Opcao& o : f->opcoes) {
        switch (o.tipo) {
        case TipoOpcao::Texto:
        case TipoOpcao::Numero:
        case TipoOpcao::Paginas:
        case TipoOpcao::Senha: {
            grade_opcoes_->addWidget(_rotulo_opcao(o.rotulo), linha, 0);
            // A password field starts empty whatever default the description carries, and its text
            // is masked on the next line.
            QLineEdit* c = _campo(area_opcoes_, o.tipo == TipoOpcao::Senha ? QString() : o.padrao, o.largura);
            if (o.tipo == TipoOpcao::Senha) c->setEchoMode(QLineEdit::Password);
            grade_opcoes_->addWidget(c, linha, 1, Qt::AlignLeft);
            registrar_opcao(o.chave, c);
            break;
        }
        case TipoOpcao::Arquivo:
        case TipoOpcao::Arquivos:  // a tool with several files gives its own widget; this one takes one
        case TipoOpcao::Pasta: {
            grade_opcoes_->addWidget(_rotulo_opcao(o.rotulo), linha, 0);
            auto* caixa = new QWidget(area_opcoes_);
            auto* h = new QHBoxLayout(caixa);
            h->setContentsMargins(0, 0, 0, 0);
            h->setSpacing(8);
            // Paths are long, so the field is at least 40 characters wide: a largura of 12 becomes
            // 40, while 60 stays 60.
            QLineEdit* c = _campo(caixa, o.padrao, std::max(o.largura, 40));
            h->addWidget(c);
            const bool pasta = o.tipo == TipoOpcao::Pasta;
            h->addWidget(botao_plano(caixa, pasta ? QStringLiteral("Escolher pasta...") : QStringLiteral("Escolher..."),
                                     [this, c, pasta, filtro = o.filtro] {
                                         // The dialog opens at the path already in the field, or
                                         // in the window's current default folder. pasta_padrao_
                                         // is read at the click, so it follows the last origin
                                         // chosen.
                                         const QString inicio = c->text().isEmpty() ? pasta_padrao_ : c->text();
                                         const QString e =
                                             pasta ? dialogo_escolher_pasta(this, QStringLiteral("Escolha a pasta"), inicio)
                                                   : dialogo_abrir_arquivo(
                                                         this, QStringLiteral("Escolha o arquivo"), inicio,
                                                         filtros_de_dialogo(filtro.isEmpty()
                                                                                ? QStringLiteral("Todos os arquivos (*.*)")
                                                                                : filtro + QStringLiteral(";;Todos os arquivos (*.*)")));
                                         // A cancelled dialog returns an empty string, and the
                                         // field then keeps what it had.
                                         if (!e.isEmpty()) c->setText(e);
                                     }));
            grade_opcoes_->addWidget(caixa, linha, 1, Qt::AlignLeft);
            registrar_opcao(o.chave, c);
            widgets_opcoes_[o.chave] = c;
            break;
        }
        case TipoOpcao::Lista: {
            grade_opcoes_->addWidget(_rotulo_opcao(o.rotulo), linha, 0);
            QStringList rotulos;
            for (const Escolha& e : o.escolhas) rotulos << e.rotulo;
            // The default is given as a value and has to be turned into its label for the screen.
            // When no choice has that value, the raw default goes to _combo, which shows it as a
            // placeholder.
            const Escolha* inicial = o.escolha(o.padrao);
            QComboBox* c = _combo(area_opcoes_, rotulos, inicial ? inicial->rotulo : o.padrao, std::max(o.largura, 24));
            // The screen shows the labels; the tool reads the values.
            for (int i = 0; i < int(o.escolhas.size()); ++i) c->setItemData(i, o.escolhas[std::size_t(i)].valor);
            grade_opcoes_->addWidget(c, linha, 1, Qt::AlignLeft);
            registrar_opcao(o.chave, c);
            break;
        }
        case TipoOpcao::Marca: {
            auto* m = new QCheckBox(o.rotulo, area_opcoes_);
            m->setFont(fonte(9));
            colorir(m, TEXTO);
            // A default that cannot be read as a yes or no leaves the box unchecked.
            m->setChecked(ler_marca(o.padrao).value_or(false));
            // The box carries its own label, so it spans the label and the field columns.
            grade_opcoes_->addWidget(m, linha, 0, 1, 2);
            registrar_opcao(o.chave, m);
            break;
        }
        }
        ++linha;
    }
    // Column 2 holds no widget and takes the spare width, which keeps labels and fields together
    // on the left.
    grade_opcoes_->setColumnStretch(2, 1);
    for (const QString& n : f->notas) _nota(n);
}

// ---- Building blocks ---------------------------------------------------------------

QLabel* JanelaTarefa::_rotulo_opcao(const QString& texto, QWidget* coluna) {
    auto* l = new QLabel(texto, coluna ? coluna : area_opcoes_);
    l->setFont(fonte(9));
    colorir(l, TEXTO_FRACO);
    return l;
}

QComboBox* JanelaTarefa::_combo(QWidget* container, const QStringList& valores, const QString& inicial, int largura) {
    auto* c = new QComboBox(container ? container : area_opcoes_);
    c->setEditable(false);
    c->setFont(fonte(9));
    c->addItems(valores);
    // The initial value shows even when it is not one of the choices, and is what
    // the option reads until the user picks one.
    const int i = valores.indexOf(inicial);
    if (i >= 0) {
        c->setCurrentIndex(i);
    } else if (!inicial.isEmpty()) {
        c->setPlaceholderText(inicial);
        c->setCurrentIndex(-1);
    }
    // The width is counted in average characters of this font plus a fixed margin, so it follows
    // the font's size.
    c->setMinimumWidth(QFontMetrics(c->font()).averageCharWidth() * largura + 24);
    return c;
}

QLineEdit* JanelaTarefa::_campo(QWidget* container, const QString& inicial, int largura) {
    auto* e = new QLineEdit(inicial, container ? container : area_opcoes_);
    e->setFont(fonte(10));
    e->setStyleSheet(QStringLiteral("QLineEdit { background: #ffffff; border: 1px solid %1; padding: 3px 5px; color: %2; }")
                         .arg(cor_css(BORDA), cor_css(TEXTO)));
    // The width is fixed, not a minimum. With an average character of 7 pixels, a largura of 40
    // gives 40 * 7 + 14 = 294 pixels; longer text scrolls inside the field.
    e->setFixedWidth(QFontMetrics(e->font()).averageCharWidth() * largura + 14);
    return e;
}

QLabel* JanelaTarefa::_nota(const QString& texto, const QColor& cor) {
    auto* n = new RotuloQuebrado(texto, area_opcoes_);
    n->setFont(fonte(8));
    n->setWordWrap(true);
    n->setMaximumWidth(820);
    n->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    colorir(n, cor);
    // Before the closing stretch, once the screen is built.
    const int fim = layout_notas_->count() > 0 && layout_notas_->itemAt(layout_notas_->count() - 1)->spacerItem()
                        ? layout_notas_->count() - 1
                        : layout_notas_->count();
    // With two notes and the closing stretch the layout holds 3 items, so fim is 2 and the new
    // note pushes the stretch to index 3. While the screen is still being built there is no
    // stretch, and the note simply goes last.
    layout_notas_->insertWidget(fim, n);
    // A first note can make the side-by-side arrangement possible, so the arrangement is worked
    // out again without waiting for a resize.
    dispor_opcoes();
    return n;
}

// The reader asks the widget when it is called, so valores_opcoes sees what is on screen at that
// moment. It holds a bare pointer, so the widget must live as long as the reader can be called. A
// widget of another kind is stored without a reader, and its key needs the other overload to
// appear among the values.
void JanelaTarefa::registrar_opcao(const QString& chave, QWidget* widget) {
    widgets_opcoes_[chave] = widget;
    if (auto* e = qobject_cast<QLineEdit*>(widget)) leitores_[chave] = [e] { return e->text(); };
    else if (auto* c = qobject_cast<QComboBox*>(widget))
        leitores_[chave] = [c] {
            if (c->currentIndex() < 0) return c->placeholderText();
            // Combos filled by construir_opcoes_padrao carry a value behind each label. Those
            // filled by _combo alone carry none, and the visible text is then the answer.
            const QVariant v = c->currentData();
            return v.isValid() ? v.toString() : c->currentText();
        };
    else if (auto* m = qobject_cast<QCheckBox*>(widget))
        leitores_[chave] = [m] { return m->isChecked() ? QStringLiteral("sim") : QStringLiteral("não"); };
}

// A second registration under the same key replaces the first. The function must not be empty,
// since valores_opcoes calls each reader without testing it and an empty std::function throws.
void JanelaTarefa::registrar_opcao(const QString& chave, std::function<QString()> leitor) {
    leitores_[chave] = std::move(leitor);
}

QMap<QString, QString> JanelaTarefa::valores_opcoes() const {
    QMap<QString, QString> v;
    for (auto it = leitores_.begin(); it != leitores_.end(); ++it) v[it.key()] = it.value()();
    return v;
}

// ---- Origin ------------------------------------------------------------------------

QString JanelaTarefa::texto_origem() const {
    // Gives the text as displayed, not the paths: list rows hold base names and keep the two-space
    // indent added by redesenhar_lista.
    if (rotulo_origem_) return rotulo_origem_->text();
    QStringList l;
    for (int i = 0; i < lista_->count(); ++i) l << lista_->item(i)->text();
    return l.join('\n');
}

// Does nothing when the window has a list, which is refreshed by redesenhar_lista instead.
void JanelaTarefa::mostrar_origem(const QString& texto, bool escolhido) {
    if (!rotulo_origem_) return;
    rotulo_origem_->setText(texto);
    colorir(rotulo_origem_, escolhido ? TEXTO : TEXTO_FRACO);
}

// Rebuilds the rows in the order of arquivos_, so a row number is also an index into it; removing
// and moving rely on that. Clearing also loses the selection, so a caller that wants one passes
// the row, and -1 asks for none.
void JanelaTarefa::redesenhar_lista(int selecionar) {
    if (!lista_) return;
    lista_->clear();
    for (const QString& a : arquivos_) {
        auto* item = new QListWidgetItem(QStringLiteral("  ") + nome_base(a), lista_);
        item->setToolTip(a);
    }
    if (selecionar >= 0 && selecionar < lista_->count()) lista_->setCurrentRow(selecionar);
}

void JanelaTarefa::adicionar_arquivos(const QStringList& caminhos) {
    if (caminhos.isEmpty()) return;
    // Without a list only the first path is used. escolher_arquivo hands over in the other
    // direction when there is a list, so the two cannot call each other in a loop.
    if (!lista_) {
        escolher_arquivo(caminhos.first());
        return;
    }
    // Duplicates are found by comparing the path text exactly, so the same file written in two
    // ways would be listed twice.
    for (const QString& c : caminhos)
        if (!arquivos_.contains(c)) arquivos_ << c;
    redesenhar_lista(-1);
    if (!arquivos_.isEmpty()) {
        // The next dialog opens in the folder of the first file in the list, even when the files
        // just added come from another folder.
        pasta_padrao_ = pasta_de(arquivos_.first());
        _sugerir_destino();
        _atualizar_status();
    }
}

void JanelaTarefa::escolher_arquivo(const QString& caminho) {
    if (caminho.isEmpty()) return;
    if (lista_) {
        adicionar_arquivos({caminho});
        return;
    }
    arquivos_ = QStringList{caminho};
    // A single file is shown under its own name, so the display text left by an earlier folder or
    // archive is dropped.
    origem_visivel_.clear();
    mostrar_origem(nome_base(caminho), true);
    pasta_padrao_ = pasta_de(caminho);
    _sugerir_destino();
    _atualizar_status();
}

// Returns -1 both when there is no list and when no row is selected, so callers need only one
// test.
int JanelaTarefa::selecionado() const { return lista_ ? lista_->currentRow() : -1; }

void JanelaTarefa::selecionar(int linha) {
    if (lista_ && linha >= 0 && linha < lista_->count()) lista_->setCurrentRow(linha);
}

// The row after the removed one is not selected, so another removal needs a new selection. The
// output field keeps its text.
void JanelaTarefa::remover_selecionado() {
    const int i = selecionado();
    if (i < 0 || i >= arquivos_.size()) return;
    arquivos_.removeAt(i);
    redesenhar_lista(-1);
    _atualizar_status();
}

void JanelaTarefa::mover_selecionado(int sentido) {
    const int i = selecionado();
    // Only the sign of sentido counts, and zero moves down. With nothing selected i is -1 and a
    // move down gives j = 0, so i has to be tested as well as j. Moving row 0 up gives j = -1 and
    // does nothing.
    const int j = i + (sentido < 0 ? -1 : 1);
    if (i < 0 || j < 0 || j >= arquivos_.size()) return;
    arquivos_.swapItemsAt(i, j);
    redesenhar_lista(j);
}

// Takes a folder or a .zip as the origin, with the destination, origin text and status all coming
// from usar_pasta. Callers settle origem_visivel_ first: a plain folder clears it, while
// usar_compactado fills it with what the user should see in place of the real path.
void JanelaTarefa::_usar_pasta(const QString& pasta, const QString& observacao) {
    arquivos_ = QStringList{pasta};
    // A .zip read in place: the dialogs start in its folder.
    pasta_padrao_ = QFileInfo(pasta).isFile() ? QFileInfo(pasta).absolutePath() : pasta;
    // usar_compactado sets compactado_ just before this call, so the archive's path is kept only
    // when opening it gave an observation.
    if (observacao.isEmpty()) compactado_.clear();
    definir_status(QStringLiteral("Procurando arquivos..."));
    // The search below runs on this thread and holds up the event loop, so the status line is
    // painted at once; an ordinary update would only appear after the search.
    if (auto* s = findChild<QLabel*>(QStringLiteral("detalhe_rodape"))) s->repaint();
    const Ferramenta* f = registro_->procurar(chave_);
    if (!f) return;
    try {
        const UsoPasta uso = usar_pasta(*f, pasta, origem_visivel_, observacao);
        definir_destino(uso.destino);
        mostrar_origem(uso.texto_origem, true);
        definir_status(uso.status);
    } catch (const std::exception& e) {
        definir_status(QStringLiteral("Falhou."));
        mostrar_erro(mensagem_de(e), this);
    }
}

// Opens the archive first and changes the origin only once that has worked, so a failure leaves
// the previous choice in place.
void JanelaTarefa::usar_compactado(const QString& arquivo) {
    QLabel* linha = findChild<QLabel*>(QStringLiteral("detalhe_rodape"));
    CompactadoAberto aberto;
    try {
        const Ferramenta* f = registro_->procurar(chave_);
        if (!f) return;
        aberto = abrir_compactado_de_origem(*f, arquivo, [this, linha](const QString& m) {
            definir_status(m);
            // This runs in the middle of the opening, before control goes back to the event loop,
            // so each message has to be painted here to be seen.
            if (linha) linha->repaint();
        });
    } catch (const std::exception& e) {
        mostrar_erro(mensagem_de(e), this);
        definir_status(QStringLiteral("Falhou ao abrir o compactado."));
        return;
    }
    origem_visivel_ = aberto.origem_visivel;
    compactado_ = arquivo;
    _usar_pasta(aberto.pasta, aberto.observacao);
}

void JanelaTarefa::dialogo_adicionar() {
    const QString filtro = config_ ? config_->filtro_dialogo() : QStringLiteral("Todos os arquivos (*.*)");
    // A cancelled dialog gives an empty list, which adicionar_arquivos ignores.
    adicionar_arquivos(dialogo_abrir_arquivos(this, QStringLiteral("Escolha os arquivos"), pasta_padrao_,
                                                     filtros_de_dialogo(filtro)));
}

void JanelaTarefa::dialogo_arquivo() {
    const QString filtro = config_ ? config_->filtro_dialogo() : QStringLiteral("Todos os arquivos (*.*)");
    escolher_arquivo(dialogo_abrir_arquivo(this, QStringLiteral("Escolha o arquivo"), pasta_padrao_,
                                                  filtros_de_dialogo(filtro)));
}

void JanelaTarefa::escolher_origem() {
    const QString p = dialogo_escolher_pasta(this, QStringLiteral("Escolha a pasta"), pasta_padrao_);
    if (p.isEmpty()) return;
    origem_visivel_.clear();
    _usar_pasta(p);
}

void JanelaTarefa::escolher_zip() {
    const QString c = dialogo_abrir_arquivo(this, QStringLiteral("Escolha o arquivo compactado"), pasta_padrao_,
                                                   filtros_de_dialogo(QStringLiteral("Compactado (*.zip);;Todos os arquivos (*.*)")));
    if (!c.isEmpty()) usar_compactado(c);
}

// ---- Output ------------------------------------------------------------------------

QString JanelaTarefa::destino() const { return destino_->text(); }
void JanelaTarefa::definir_destino(const QString& caminho) { destino_->setText(caminho); }

// Replaces whatever is in the output field, including a path typed by hand. A directory given to a
// folder tool is skipped, because usar_pasta already supplied its destination.
void JanelaTarefa::_sugerir_destino() {
    if (!config_ || arquivos_.isEmpty() || (config_->pasta && QFileInfo(arquivos_.first()).isDir())) return;
    definir_destino(sugerir_destino(*config_, arquivos_));
}

void JanelaTarefa::alterar_destino() {
    const QString atual = destino().trimmed();
    const QString inicio = atual.isEmpty() ? pasta_padrao_ : atual;
    // Tools that write into a folder get a folder dialog.
    if (config_ && config_->sem_destino && config_->pasta) {
        const QString p = dialogo_escolher_pasta(this, QStringLiteral("Salvar como"), inicio);
        if (!p.isEmpty()) definir_destino(p);
        return;
    }
    // The dialog starts in the folder of the current path, and selectFile below puts its base name
    // in the name box, so confirming unchanged keeps the same destination.
    QFileDialog dlg(this, QStringLiteral("Salvar como"), atual.isEmpty() ? pasta_padrao_ : pasta_de(atual),
                    filtro_saida(config_ ? config_->saida : QString()));
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    preparar_dialogo_arquivo(dlg);
    // The extension is passed without its dot: ".xlsx" becomes "xlsx". It is added when the user
    // types a name without an extension.
    if (config_) dlg.setDefaultSuffix(config_->saida.mid(1));
    if (!atual.isEmpty()) dlg.selectFile(nome_base(atual));
    if (dlg.exec() == QDialog::Accepted && !dlg.selectedFiles().isEmpty()) definir_destino(dlg.selectedFiles().first());
}

void JanelaTarefa::_atualizar_status() {
    if (!config_) return;
    // For a directory the status was already set from usar_pasta's result, and a general line
    // would overwrite it.
    if (config_->pasta && !arquivos_.isEmpty() && QFileInfo(arquivos_.first()).isDir()) return;
    definir_status(status_origem(*config_, arquivos_));
}

// ---- Dropping files ----------------------------------------------------------------

void JanelaTarefa::instalar_arrasto(QWidget* alvo) {
    alvo->setAcceptDrops(true);
    alvo->installEventFilter(this);
    // In a scroll area such as the list, drag events arrive at the viewport, so the filter has to
    // be there as well as on the widget.
    if (auto* a = qobject_cast<QAbstractScrollArea*>(alvo)) {
        a->viewport()->setAcceptDrops(true);
        a->viewport()->installEventFilter(this);
    }
}

void JanelaTarefa::realcar_origem(bool realce) {
    QWidget* alvo = lista_ ? static_cast<QWidget*>(lista_) : static_cast<QWidget*>(rotulo_origem_);
    // DragMove arrives many times during one drag; returning when nothing changes avoids setting
    // the style sheet again for each.
    if (!alvo || realce == origem_realcada_) return;
    origem_realcada_ = realce;
    alvo->setStyleSheet(realce ? estilo_origem_realcada_ : estilo_origem_);
}

void JanelaTarefa::dispor_opcoes() {
    if (!caixa_opcoes_) return;
    // Once the screen is built the closing stretch is one of the items, so more than one item
    // means there is a note. Before that, a single item counts only if it is not a spacer.
    const bool notas = layout_notas_->count() > 1 || (layout_notas_->count() == 1 && !layout_notas_->itemAt(0)->spacerItem());
    // At 1100 pixels or more the notes go beside the options, at 1099 under them. Without options
    // in the grid there is nothing to stand beside, so they stay stacked.
    const bool lado = notas && grade_opcoes_->count() > 0 && area_opcoes_->width() >= 1100;
    const auto direcao = lado ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    // This is called on each resize, so an arrangement already in place is left alone and the
    // layout is not invalidated again.
    if (caixa_opcoes_->direction() == direcao && caixa_opcoes_->spacing() == (lado ? 32 : 8)) return;
    caixa_opcoes_->setDirection(direcao);
    caixa_opcoes_->setSpacing(lado ? 32 : 8);
}

bool JanelaTarefa::eventFilter(QObject* alvo, QEvent* e) {
    if (alvo == area_opcoes_ && e->type() == QEvent::Resize) {
        dispor_opcoes();
        return false;
    }
    if (e->type() == QEvent::DragEnter || e->type() == QEvent::DragMove) {
        // The enter and move events both derive from QDropEvent, so one cast serves the two.
        auto* ev = static_cast<QDropEvent*>(e);
        // During a run the drag is neither accepted nor highlighted, so the origin cannot look
        // open to change while the worker is busy.
        if (!locais(ev->mimeData()).isEmpty() && !trabalhando_) {
            ev->acceptProposedAction();
            // The drop area lights up while something droppable is over it.
            realcar_origem(true);
            return true;
        }
        return false;
    }
    if (e->type() == QEvent::DragLeave) {
        realcar_origem(false);
        return false;
    }
    if (e->type() == QEvent::Drop) {
        // A drop ends the drag without a DragLeave, so the highlight is removed here. It comes
        // before soltar, which may open a message box and hold the window.
        realcar_origem(false);
        auto* ev = static_cast<QDropEvent*>(e);
        const QStringList caminhos = locais(ev->mimeData());
        if (caminhos.isEmpty()) return false;
        ev->acceptProposedAction();
        soltar(caminhos);
        return true;
    }
    return JanelaPadrao::eventFilter(alvo, e);
}

// Repeats the busy test because a Drop event is passed on without one. A folder tool takes the
// first path it can use and ignores the rest: with a text file, a folder and a .zip dropped in
// that order, the folder is used.
void JanelaTarefa::soltar(const QStringList& caminhos) {
    if (trabalhando_ || caminhos.isEmpty()) return;
    if (config_ && config_->pasta) {
        // A folder, or an archive; anything else gets one clear word, not a chain
        // of failures from trying to open it as an archive.
        for (const QString& c : caminhos) {
            if (QFileInfo(c).isDir()) {
                origem_visivel_.clear();
                _usar_pasta(c);
                return;
            }
            if (tem_extensao(c, QStringLiteral(".zip"))) {
                usar_compactado(c);
                return;
            }
        }
        mostrar_aviso(QStringLiteral("Escolha uma pasta ou um arquivo .zip."), this);
        return;
    }
    // Folders dropped together with files are left out without a message; the warning comes only
    // when no file remains.
    QStringList arquivos;
    for (const QString& c : caminhos)
        if (QFileInfo(c).isFile()) arquivos << c;
    if (arquivos.isEmpty()) {
        mostrar_aviso(QStringLiteral("Solte arquivos aqui, não pastas."), this);
        return;
    }
    adicionar_arquivos(arquivos);
    // This comes after adicionar_arquivos, whose status update would otherwise erase the added
    // text. With three files dropped on a one-file tool, the first is used and the line says so.
    if (!lista_ && arquivos.size() > 1)
        definir_status(status() + SEPARADOR +
                       QStringLiteral("só o primeiro dos %1 arquivos foi usado: esta ferramenta trabalha com um de cada vez")
                           .arg(arquivos.size()));
}

// ---- Run ---------------------------------------------------------------------------

Pedido JanelaTarefa::pedido() const {
    // Copies the state of the screen into the request, so edits made during the run do not reach
    // it.
    Pedido p;
    p.chave = chave_;
    p.arquivos = arquivos_;
    p.origem_visivel = origem_visivel_;
    p.compactado = compactado_;
    p.destino = destino().trimmed();
    p.opcoes = valores_opcoes();
    QWidget* pai = const_cast<JanelaTarefa*>(this);
    // The question box needs the window as parent and is reached through a bare pointer, so this
    // may only be called on the window's thread while the window exists.
    p.confirmar = [pai](const QString& pergunta) { return perguntar_sim_nao(pergunta, pai); };
    return p;
}

void JanelaTarefa::mostrar_andamento(const Andamento& a) {
    // Progress that arrives when no run is on is dropped, so it cannot overwrite the final status.
    if (!trabalhando_) return;
    definir_status(a.linha());
    if (a.total > 0) {
        progresso_->setRange(0, a.total);
        // QProgressBar ignores a value outside its range, so a count that overshoots is held at
        // the end: 12 of 10 is shown as 10.
        progresso_->setValue(std::clamp(a.feito, 0, a.total));
    } else if (!a.etapa.isEmpty() && a.texto.isEmpty()) {
        // A new stage without a count yet: the bar animates again.
        progresso_->setRange(0, 0);
    }
}

void JanelaTarefa::executar() {
    if (trabalhando_) return;
    Pedido p = pedido();
    // The request still carries its confirmar function here, on the window's thread, so questions
    // can be asked before anything starts.
    const Chamada c = montar_chamada(*registro_, p);
    switch (c.estado) {
    case Chamada::Estado::Invalida: mostrar_aviso(c.mensagem, this); return;
    // A refused call ends without a message, and the status line stays as it was.
    case Chamada::Estado::Recusada: return;
    case Chamada::Estado::Falha:
        definir_status(QStringLiteral("Falhou."));
        mostrar_erro(c.mensagem, this);
        return;
    case Chamada::Estado::Executar: break;
    }
    if (!c.operacao) {
        mostrar_aviso(QStringLiteral("Ferramenta desconhecida."), this);
        return;
    }

    // Set only after the checks above have passed, since each of their early returns must leave
    // the window idle. _concluir is what clears it.
    trabalhando_ = true;
    progresso_->setRange(0, 0);  // indeterminate until the operation counts
    botao_parar_->show();
    // The function also holds a bare pointer to this window, which the worker may outlive.
    p.confirmar = nullptr;       // the worker never asks anything
    std::shared_ptr<Destinatario> d = destinatario_;
    // Everything reaches the window thread through its event queue, in order.
    const Progresso progresso = Progresso::estruturado([d](const Andamento& a) {
        // The window is looked up inside the posted function, when it runs, not when the worker
        // sends it. If the target is gone by then, the cast gives null and the message is dropped.
        d->postar([d, a] {
            if (auto* t = qobject_cast<JanelaTarefa*>(d->alvo())) t->mostrar_andamento(a);
        });
    });
    // The worker captures copies and shared pointers but never this, so closing the window leaves
    // it nothing dangling to use.
    execucao_ = iniciar_trabalho([d, op = c.operacao, p, progresso] {
        auto concluir = [d, p](bool ok, std::any r, QString erro, bool interrompida) {
            d->postar([d, p, ok, r = std::move(r), erro, interrompida] {
                if (auto* t = qobject_cast<JanelaTarefa*>(d->alvo())) t->_concluir(ok, r, erro, p, interrompida);
            });
        };
        try {
            Contexto contexto(progresso);
            std::any r = op(contexto);
            // A result counts as a success even if a stop was asked for too late to take effect.
            concluir(true, std::move(r), {}, false);
        } catch (const Interrompida&) {
            concluir(false, {}, {}, true);
        } catch (const std::exception& e) {
            // An error raised after a stop request is reported as an interruption, so a user who
            // pressed the button does not get an error box for it.
            concluir(false, {}, mensagem_de(e), cancelamento_pedido());
        } catch (...) {
            // Catching everything lets _concluir run here too; without it the window would stay
            // busy and refuse new runs.
            concluir(false, {}, QStringLiteral("Erro inesperado durante a operação."), cancelamento_pedido());
        }
    });
}

// Runs on the window's thread. It returns the window to idle before anything else, so the message
// boxes below open over a window that is ready again. Each way out emits concluida. The request is
// the one the run started with, so p.destino is the path used even if the field was edited
// meanwhile.
void JanelaTarefa::_concluir(bool ok, const std::any& resultado, const QString& erro, const Pedido& p,
                             bool interrompida) {
    trabalhando_ = false;
    execucao_.reset();
    botao_parar_->hide();
    progresso_->setRange(0, 1);
    progresso_->setValue(0);
    if (interrompida) {
        definir_status(QStringLiteral("Interrompido."));
        Q_EMIT concluida();
        return;
    }
    Apresentacao a;
    QString falha = erro;
    if (ok) {
        // A presenter's error is the run's error, never a silent generic summary.
        try {
            a = apresentar_resultado(*registro_, resultado, p);
        } catch (const std::exception& e) {
            // Clearing ok sends a presenter's failure through the same branch as a failed
            // operation, with its message in place of the empty one.
            ok = false;
            falha = mensagem_de(e);
        }
    }
    if (!ok) {
        definir_status(QStringLiteral("Falhou."));
        mostrar_erro(falha, this);
        Q_EMIT concluida();
        return;
    }
    // The first line of the summary is the status line; what follows it (stages,
    // warnings, lists of files not read) would be cut off in a one-line bar, so it
    // goes to an information box before anything opens.
    const qsizetype quebra = a.resumo.indexOf(QLatin1Char('\n'));
    // A summary of "Pronto", a line break and "2 avisos" gives "Pronto" for the status and "2
    // avisos" for the box. Without a line break the whole text is the status and no box appears.
    const QString linha = quebra < 0 ? a.resumo : a.resumo.left(quebra);
    const QString detalhe = quebra < 0 ? QString() : a.resumo.mid(quebra + 1).trimmed();
    if (!linha.isEmpty()) definir_status(linha);
    if (!detalhe.isEmpty()) {
        if (a.aviso) mostrar_aviso(detalhe, this);
        else mostrar_informacao(detalhe, this);
    }
    switch (a.abrir) {
    case Apresentacao::Abrir::Generico:
        // The generic case opens the path that was asked for, and nothing if it is not there: a
        // PDF goes to the reader, any other file to a result list of one.
        if (QFileInfo::exists(p.destino)) {
            if (tem_extensao(p.destino, QStringLiteral(".pdf"))) abrir_leitor(p.destino);
            else abrir_resultados({p.destino}, QStringLiteral("Arquivo gerado"));
        }
        break;
    case Apresentacao::Abrir::Leitor:
        if (!a.arquivos.isEmpty()) abrir_leitor(a.arquivos.first());
        break;
    case Apresentacao::Abrir::Lista:
        if (!a.arquivos.isEmpty()) abrir_resultados(a.arquivos, a.titulo_lista);
        break;
    case Apresentacao::Abrir::Pasta:
        // A tool that writes a folder of its choosing: the field shows where it went.
        if (config_ && config_->sem_destino && !a.arquivos.isEmpty()) definir_destino(a.arquivos.first());
        // Only an existing directory is opened; a path to a file changes nothing on screen here.
        if (!a.arquivos.isEmpty() && QFileInfo(a.arquivos.first()).isDir()) abrir_no_sistema(a.arquivos.first());
        break;
    case Apresentacao::Abrir::Nada: break;
    }
    // A reader or list opened on top would hide the summary: it shows there too.
    if (Aplicativo* app = APLICACAO; app && !linha.isEmpty() && !app->pilha_paginas().isEmpty()) {
        // The last page in the stack is the one on top. When that is this window, its own status
        // line already shows the summary.
        JanelaPadrao* topo = app->pilha_paginas().last();
        if (topo != this) topo->mostrar_resumo(linha);
    }
    // Emitted last, so a listener finds the boxes closed, the result opened and the status final.
    Q_EMIT concluida();
}

}  // namespace arquedoc
