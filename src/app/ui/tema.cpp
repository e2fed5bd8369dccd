/*
 * Gives the screens their common look and dialogs: fonts, translations, flat buttons, special
 * labels, file dialogs, message boxes and footer texts. The font and translation set-up each take
 * effect once per process; fonte() triggers the first by itself, while instalar_traducoes() does
 * nothing until the application object exists. The file dialogs share one sizing step, and the
 * message functions share mensagem(), where an installed interceptor answers instead of a box.
 * This shared state sits in function-local statics, created on first use.
 */
#include "app/ui/tema.h"

#include "comum/arquivos.h"
#include "comum/componentes.h"
#include "comum/constantes.h"
#include "comum/numeros.h"
#include "comum/sistema.h"

#include <QApplication>
#include <QDateTime>
#include <QEnterEvent>
#include <QFontDatabase>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPrinterInfo>
#include <QStorageInfo>
#include <QTranslator>
#include <QFileDialog>
#include <QHeaderView>
#include <QResizeEvent>
#include <QScreen>
#include <QTreeView>

namespace arquedoc {

// The alpha channel is dropped: QColor(0xea, 0xf0, 0xfe) gives "#eaf0fe", ready for a style sheet.
QString cor_css(const QColor& cor) { return cor.name(QColor::HexRgb); }

// ---- Fonts -------------------------------------------------------------------------

namespace {
// Families tried for "Segoe UI", closest proportions first. Measured as the average
// advance of "a-zA-Z" per em: Segoe UI is about 0.57 em (Windows gives it a dialog
// base unit of 7 px at 9 pt), Open Sans 0.576, Noto Sans 0.582, Liberation Sans 0.583
// and DejaVu Sans 0.618. Open Sans is also a humanist sans with open apertures like
// Segoe UI; Liberation Sans has Arial's grotesque shapes, DejaVu is too wide.
const char* const CANDIDATAS[] = {"Open Sans", "Noto Sans", "Liberation Sans", "DejaVu Sans"};
// Empty both before the search and when no candidate is installed.
QString& substituta() {
    static QString s;
    return s;
}
}  // namespace

// The order of CANDIDATAS decides, not the order of the system's list: with Noto Sans and DejaVu
// Sans both installed, Noto Sans is taken. QFontDatabase needs the GUI application to exist, so
// the first call must come after it.
void instalar_fontes() {
    static bool feito = false;
    if (feito) return;
    feito = true;
    const QStringList familias = QFontDatabase::families();
    for (const char* c : CANDIDATAS) {
        const QString f = QString::fromLatin1(c);
        if (familias.contains(f)) {
            substituta() = f;
            break;
        }
    }
    // With no candidate found, the substitutions for Georgia and Consolas are left out as well and
    // Qt picks its own fallbacks.
    if (substituta().isEmpty()) return;
    // A substitution counts only where the family is missing; a system that has the real font goes
    // on using it.
    QFont::insertSubstitution(FAMILIA, substituta());
    QFont::insertSubstitution(QStringLiteral("Georgia"), QStringLiteral("DejaVu Serif"));
    QFont::insertSubstitution(QStringLiteral("Consolas"), QStringLiteral("DejaVu Sans Mono"));
}

// Runs the search if it has not happened yet, so an empty result means that no candidate is
// installed.
QString familia_substituta() {
    instalar_fontes();
    return substituta();
}

QFont fonte(int pontos, bool negrito) {
    instalar_fontes();
    QFont f(FAMILIA);
    f.setPointSize(pontos);
    f.setBold(negrito);
    return f;
}

namespace {
// Texts of Qt's file dialog that its Portuguese file leaves in English (the type
// column: "Folder", "File"...).
class TraducoesComplementares : public QTranslator {
public:
    using QTranslator::QTranslator;
    // No .qm file is loaded, so the base class would report this translator as empty, and Qt
    // checks that when installing one.
    bool isEmpty() const override { return false; }
    // A null string tells Qt to ask the next translator. It is returned for other contexts and,
    // through the table's default value, for unknown texts, which then stay in their source
    // language.
    QString translate(const char* contexto, const char* origem, const char* = nullptr, int = -1) const override {
        if (qstrcmp(contexto, "QAbstractFileIconProvider") != 0 && qstrcmp(contexto, "QFileSystemModel") != 0)
            return {};
        // Keys must match Qt's source texts exactly. The "%1" has to survive in the translation,
        // since Qt puts the file's extension there.
        static const QHash<QByteArray, QString> tabela = {
            {"Folder", QStringLiteral("Pasta")},         {"File", QStringLiteral("Arquivo")},
            {"%1 File", QStringLiteral("Arquivo %1")},   {"Drive", QStringLiteral("Unidade")},
            {"Shortcut", QStringLiteral("Atalho")},      {"Alias", QStringLiteral("Atalho")},
            {"File Folder", QStringLiteral("Pasta")},
        };
        return tabela.value(QByteArray(origem));
    }
};
}  // namespace

void instalar_traducoes() {
    static bool feito = false;
    // A call made before the application exists leaves the flag unset, so a later call can still
    // do the work.
    if (feito || !qApp) return;
    feito = true;
    // Installed first, so it is asked last: Qt's own translations win where they exist.
    QCoreApplication::installTranslator(new TraducoesComplementares(qApp));
    auto* t = new QTranslator(qApp);
    // If Qt's own file is not found the application still runs, with only the small table above
    // translated.
    if (t->load(QStringLiteral("qtbase_pt_BR"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(t);
    else
        delete t;
}

// ---- Flat button -------------------------------------------------------------------

QPushButton* botao_plano(QWidget* pai, const QString& texto, std::function<void()> comando, bool destaque,
                         int largura_extra) {
    // largura_extra is the whole horizontal padding on each side, not an addition to a default.
    auto* b = new QPushButton(texto, pai);
    b->setFont(fonte(9, destaque));
    b->setCursor(Qt::PointingHandCursor);
    // Tab can reach the button, but a click does not take the focus from the field being edited.
    b->setFocusPolicy(Qt::TabFocus);
    b->setFlat(true);
    const QString enchimento = QStringLiteral("padding: 7px %1px;").arg(largura_extra);
    if (destaque)
        b->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: #ffffff; border: none; %2 }"
                                        "QPushButton:hover { background: #255ed6; }"
                                        "QPushButton:disabled { background: %3; }")
                             .arg(cor_css(ACENTO), enchimento, cor_css(SECAO)));
    else
        b->setStyleSheet(QStringLiteral("QPushButton { background: #ffffff; color: %1; border: 1px solid %2; %3 }"
                                        "QPushButton:hover { background: %4; }"
                                        "QPushButton:disabled { color: %5; }")
                             .arg(cor_css(TEXTO), cor_css(BORDA), enchimento, cor_css(CARTAO_ATIVO),
                                  cor_css(SECAO)));
    // The command runs when the button goes down, not on release. An empty function is not
    // connected, because calling one throws. The button's connection keeps the command, so what it
    // captures by reference or pointer must live as long as the button.
    if (comando) QObject::connect(b, &QPushButton::pressed, b, [c = std::move(comando)] { c(); });
    return b;
}

// ---- Clickable label ---------------------------------------------------------------

RotuloClicavel::RotuloClicavel(const QString& texto, QWidget* pai) : QLabel(texto, pai) {
    setCursor(Qt::PointingHandCursor);
}

// Without this call pintar() does nothing and the label shows what is behind it. The flag must be
// set before pintar(false), which would otherwise return at once.
void RotuloClicavel::definir_fundo(const QColor& normal, const QColor& sob_mouse) {
    normal_ = normal;
    sob_mouse_ = sob_mouse;
    com_fundo_ = true;
    setAutoFillBackground(true);
    pintar(false);
}

void RotuloClicavel::pintar(bool sob) {
    if (!com_fundo_) return;
    QPalette p = palette();
    p.setColor(QPalette::Window, sob ? sob_mouse_ : normal_);
    setPalette(p);
}

// Other buttons, and a label with no command, get QLabel's normal handling. After the command
// returns, nothing here touches the label, which may be gone by then.
void RotuloClicavel::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton && comando_) {
        e->accept();
        // The command may close the page this label belongs to: copy it first.
        auto c = comando_;
        c();
        return;
    }
    QLabel::mousePressEvent(e);
}

void RotuloClicavel::enterEvent(QEnterEvent* e) {
    pintar(true);
    QLabel::enterEvent(e);
}

void RotuloClicavel::leaveEvent(QEvent* e) {
    pintar(false);
    QLabel::leaveEvent(e);
}

// ---- Wrapping label ----------------------------------------------------------------

RotuloQuebrado::RotuloQuebrado(const QString& texto, QWidget* pai) : QLabel(texto, pai) {
    setWordWrap(true);
}

// A layout may ask about a width the label can never have. With a maximum of 400 px and an offer
// of 900, the text wraps at 400, so the height must be worked out for 400 or lines would be cut.
int RotuloQuebrado::heightForWidth(int largura) const {
    return QLabel::heightForWidth(std::min(largura, maximumWidth()));
}

QSize RotuloQuebrado::minimumSizeHint() const {
    // Never asked to be narrower than a short word, nor lower than one line.
    const QSize m = QLabel::minimumSizeHint();
    return {m.width(), std::max(m.height(), fontMetrics().height())};
}

// ---- Shortened label ---------------------------------------------------------------

RotuloReduzido::RotuloReduzido(const QString& texto, Qt::TextElideMode modo, QWidget* pai)
    : QLabel(pai), modo_(modo) {
    // Shortening cuts the string at any point, which would break markup, and the width is measured
    // on the raw characters.
    setTextFormat(Qt::PlainText);
    definir_texto(texto);
}

// completo_ must be stored first, as reduzir() and sizeHint() both read it. updateGeometry() then
// tells the layout that the wanted width has changed.
void RotuloReduzido::definir_texto(const QString& texto) {
    completo_ = texto;
    reduzir();
    updateGeometry();
}

// Measured on the full text, not on what is shown. Otherwise a label once shortened would ask only
// for its shortened width and not grow back when room returns.
QSize RotuloReduzido::sizeHint() const {
    const QFontMetrics fm(font());
    const QMargins m = contentsMargins();
    return {fm.horizontalAdvance(completo_) + m.left() + m.right() + 2, fm.height() + m.top() + m.bottom()};
}

// Lets the layout squeeze the label to about two wide letters around the ellipsis; QLabel's own
// minimum would hold it at the width of the text shown.
QSize RotuloReduzido::minimumSizeHint() const {
    const QFontMetrics fm(font());
    return {fm.horizontalAdvance(QStringLiteral("M…M")), sizeHint().height()};
}

void RotuloReduzido::resizeEvent(QResizeEvent* e) {
    QLabel::resizeEvent(e);
    reduzir();
}

// Starts from the full text each time, so widening brings characters back. The shown text plays no
// part in the size hints, so changing it during a resize does not alter the size the label asks
// for.
void RotuloReduzido::reduzir() {
    // Margins wider than the label make the content width negative, hence the floor at 0.
    const QString visto = fontMetrics().elidedText(completo_, modo_, std::max(0, contentsRect().width()));
    QLabel::setText(visto);
    // The tooltip exists only while something is cut; an empty string removes an earlier one.
    setToolTip(visto == completo_ ? QString() : completo_);
}

// ---- File dialogs ------------------------------------------------------------------

void preparar_dialogo_arquivo(QFileDialog& d) {
    // Stays empty without a parent, which counts as too small below, so the screen's free area is
    // used instead.
    QRect area;
    if (QWidget* pai = d.parentWidget()) area = pai->window()->geometry();
    if (area.width() < 600 || area.height() < 400) {
        QScreen* tela = d.screen() ? d.screen() : QGuiApplication::primaryScreen();
        if (tela) area = tela->availableGeometry();
    }
    // Takes 90% of the area up to a cap. A 700x500 window gives 630x450; a 1100x760 one would give
    // 990x684 and is held to 980x640.
    const int largura = std::min(980, int(area.width() * 0.9));
    const int altura = std::min(640, int(area.height() * 0.9));
    // The lower limits matter only when the screen is small too, or when there is none: an area of
    // 0 gives 480x320.
    d.resize(std::max(largura, 480), std::max(altura, 320));
    // The name column of Qt's own dialog takes what the others leave.
    if (auto* arvore = d.findChild<QTreeView*>()) arvore->header()->resizeSection(0, d.width() * 45 / 100);
}

// Cancelling gives an empty string, which callers must test before using the path.
QString dialogo_abrir_arquivo(QWidget* pai, const QString& titulo, const QString& pasta, const QString& filtros) {
    QFileDialog d(pai, titulo, pasta, filtros);
    d.setFileMode(QFileDialog::ExistingFile);
    d.setAcceptMode(QFileDialog::AcceptOpen);
    preparar_dialogo_arquivo(d);
    if (d.exec() != QDialog::Accepted || d.selectedFiles().isEmpty()) return {};
    return d.selectedFiles().first();
}

// Cancelling gives an empty list.
QStringList dialogo_abrir_arquivos(QWidget* pai, const QString& titulo, const QString& pasta, const QString& filtros) {
    QFileDialog d(pai, titulo, pasta, filtros);
    d.setFileMode(QFileDialog::ExistingFiles);
    d.setAcceptMode(QFileDialog::AcceptOpen);
    preparar_dialogo_arquivo(d);
    if (d.exec() != QDialog::Accepted) return {};
    return d.selectedFiles();
}

QString dialogo_escolher_pasta(QWidget* pai, const QString& titulo, const QString& pasta) {
    QFileDialog d(pai, titulo, pasta);
    d.setFileMode(QFileDialog::Directory);
    d.setOption(QFileDialog::ShowDirsOnly, true);
    preparar_dialogo_arquivo(d);
    if (d.exec() != QDialog::Accepted || d.selectedFiles().isEmpty()) return {};
    return d.selectedFiles().first();
}

QString filtros_de_dialogo(const QString& filtros) {
    QStringList saida;
    for (const QString& filtro : filtros.split(QStringLiteral(";;"))) {
        // The last pair of parentheses holds the patterns, so a label with its own pair, as in
        // "Notas (antigas) (*.txt)", keeps it.
        const qsizetype abre = filtro.lastIndexOf(QLatin1Char('('));
        const qsizetype fecha = filtro.lastIndexOf(QLatin1Char(')'));
        // Also catches a missing ")", where fecha is -1. Such an entry, for example a bare
        // "*.txt", passes through unchanged.
        if (abre < 0 || fecha < abre) {
            saida << filtro;
            continue;
        }
        QStringList padroes = filtro.mid(abre + 1, fecha - abre - 1).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        for (QString& p : padroes)
            if (p == QStringLiteral("*.*")) p = QStringLiteral("*");
        // Comes after the replacement, which can itself create duplicates; the first of each is
        // kept, in order.
        padroes.removeDuplicates();
        saida << filtro.left(abre + 1) + padroes.join(QLatin1Char(' ')) + filtro.mid(fecha);
    }
    return saida.join(QStringLiteral(";;"));
}

// ---- Message boxes -----------------------------------------------------------------

namespace {
// While this is empty, mensagem() opens real boxes.
InterceptadorMensagens& interceptador() {
    static InterceptadorMensagens i;
    return i;
}

// The interceptor is asked first, so no window opens while one is installed. Otherwise the call
// blocks until the user closes the box. The result has meaning only for a question; the other
// three kinds return true.
bool mensagem(TipoMensagem tipo, const QString& texto, QWidget* pai) {
    if (interceptador()) return interceptador()(tipo, texto);
    // Keeps the box above the window in use. This may still be null, and the box then has no
    // parent.
    if (!pai) pai = QApplication::activeWindow();
    switch (tipo) {
    case TipoMensagem::Aviso: QMessageBox::warning(pai, APP_NOME, texto); return true;
    case TipoMensagem::Erro: QMessageBox::critical(pai, APP_NOME, texto); return true;
    case TipoMensagem::Informacao: QMessageBox::information(pai, APP_NOME, texto); return true;
    case TipoMensagem::Pergunta:
        // "No" is the default button, so Enter does not confirm by accident, and any answer but
        // "Yes" counts as false.
        return QMessageBox::question(pai, APP_NOME, texto, QMessageBox::Yes | QMessageBox::No, QMessageBox::No) ==
               QMessageBox::Yes;
    }
    // Reached only by a value that has no case above.
    return false;
}
}  // namespace

// Replaces the earlier interceptor; passing an empty one brings the real boxes back.
void interceptar_mensagens(InterceptadorMensagens i) { interceptador() = std::move(i); }
void mostrar_aviso(const QString& texto, QWidget* pai) { mensagem(TipoMensagem::Aviso, texto, pai); }
void mostrar_erro(const QString& texto, QWidget* pai) { mensagem(TipoMensagem::Erro, texto, pai); }
void mostrar_informacao(const QString& texto, QWidget* pai) { mensagem(TipoMensagem::Informacao, texto, pai); }
bool perguntar_sim_nao(const QString& texto, QWidget* pai) { return mensagem(TipoMensagem::Pergunta, texto, pai); }

// ---- Footer texts ------------------------------------------------------------------

QString por_extenso(const QDateTime& momento) {
    const int dia = momento.date().dayOfWeek();  // 1 = Monday
    // Turns 1..7 into the index 0..6. An invalid date has day 0, which gives (0 - 1 + 7) % 7 = 6
    // and so stays inside the table.
    return QString::fromUtf8(DIAS_SEMANA[(dia - 1 + 7) % 7]) + QStringLiteral(", ") +
           momento.toString(QStringLiteral("dd/MM/yyyy")) + QStringLiteral("  ") +
           momento.toString(QStringLiteral("HH:mm:ss"));
}

QString agora_por_extenso() { return por_extenso(QDateTime::currentDateTime()); }

// Each call asks the system again, so the text follows changes such as a new printer. An OCR probe
// that gives no answer counts as not installed.
QString informacoes_do_sistema() {
    QStringList itens;
    itens << nome_do_sistema();
    itens << QStringLiteral("Qt %1").arg(QString::fromLatin1(qVersion()));
    // The probe the OCR tools use (registered by them), so the footer says what they will find.
    itens << (componente_disponivel(QStringLiteral("ocr")).value_or(false) ? QStringLiteral("OCR disponível")
                                                                          : QStringLiteral("OCR não instalado"));
    itens << (QPrinterInfo::availablePrinterNames().isEmpty() ? QStringLiteral("impressão pelo sistema")
                                                              : QStringLiteral("impressão nativa"));
    // Looks at the volume that holds the personal folder. The item is left out when that volume is
    // not ready or its free space is unknown, which Qt reports as -1.
    const QStorageInfo disco(pasta_pessoal());
    if (disco.isValid() && disco.isReady() && disco.bytesAvailable() >= 0)
        itens << QStringLiteral("%1 GB livres").arg(arredondar_inteiro_par(espaco_livre_gb(pasta_pessoal())));
    return itens.join(SEPARADOR);
}

}  // namespace arquedoc
