#pragma once
// The look every screen shares: palette, fonts, the flat button, clickable labels,
// message boxes (routed through one function so tests can record them) and the
// two footer texts.
#include <QColor>
#include <QFont>
#include <QLabel>
#include <QPushButton>
#include <QString>
#include <functional>

class QFileDialog;

namespace arquedoc {

// ---- Palette -----------------------------------------------------------------------
inline const QColor FUNDO{0xf4, 0xf5, 0xf7};
inline const QColor CARTAO{0xff, 0xff, 0xff};
inline const QColor BORDA{0xdf, 0xe3, 0xe8};
inline const QColor BORDA_ATIVA{0x2f, 0x6f, 0xed};
inline const QColor CARTAO_ATIVO{0xf7, 0xf9, 0xff};
inline const QColor TEXTO{0x1b, 0x23, 0x30};
inline const QColor TEXTO_FRACO{0x6b, 0x76, 0x84};
inline const QColor CABECALHO{0x1b, 0x23, 0x30};
inline const QColor ACENTO{0x2f, 0x6f, 0xed};
inline const QColor SECAO{0x8a, 0x94, 0xa3};
inline const QColor VERDE{0x0f, 0x8a, 0x5f};
// Notes that warn (what the tool does not do, what to check by hand).
inline const QColor CAUTELA{0xa0, 0x60, 0x00};
inline const QColor VERDE_CLARO{0xe6, 0xf5, 0xef};
inline const QColor PALCO{0x3c, 0x41, 0x48};
// Background of the legal module's icons.
inline const QColor FUNDO_ICONE{0xea, 0xf0, 0xfe};

// "#rrggbb" for style sheets.
QString cor_css(const QColor& cor);

// ---- Fonts -------------------------------------------------------------------------
// The interface family; "Segoe UI" is mapped to an installed family of similar
// proportions by instalar_fontes().
inline const QString FAMILIA = QStringLiteral("Segoe UI");
void instalar_fontes();
// The family "Segoe UI" is drawn with on this machine.
QString familia_substituta();
QFont fonte(int pontos, bool negrito = false);

// Qt's own texts (dialog buttons, file dialogs) in Portuguese.
void instalar_traducoes();

// ---- Widgets -----------------------------------------------------------------------
// A flat, label-like button that ignores the system theme; the command runs when
// the left button is pressed on it.
QPushButton* botao_plano(QWidget* pai, const QString& texto, std::function<void()> comando = {},
                         bool destaque = false, int largura_extra = 14);

// A label that reacts to the mouse: hover background and a command on press.
class RotuloClicavel : public QLabel {
    Q_OBJECT
public:
    RotuloClicavel(const QString& texto, QWidget* pai = nullptr);
    void definir_comando(std::function<void()> comando) { comando_ = std::move(comando); }
    void definir_fundo(const QColor& normal, const QColor& sob_mouse);

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;

private:
    void pintar(bool sob);
    std::function<void()> comando_;
    QColor normal_, sob_mouse_;
    bool com_fundo_ = false;
};

// A wrapping label whose height is measured at the width it is really given: a
// layout asks at its own width, wider than the label's maximum, and would give it
// the height of fewer lines than it shows.
class RotuloQuebrado : public QLabel {
    Q_OBJECT
public:
    explicit RotuloQuebrado(const QString& texto, QWidget* pai = nullptr);
    int heightForWidth(int largura) const override;
    QSize minimumSizeHint() const override;
};

// A one-line label that shows as much of its text as fits, cut with "…" (in the
// middle for paths), and the whole text in its tooltip when cut.
class RotuloReduzido : public QLabel {
    Q_OBJECT
public:
    RotuloReduzido(const QString& texto, Qt::TextElideMode modo, QWidget* pai = nullptr);
    void definir_texto(const QString& texto);
    const QString& texto_completo() const { return completo_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void reduzir();
    QString completo_;
    Qt::TextElideMode modo_;
};

// ---- File dialogs ------------------------------------------------------------------
// Qt's own dialog (used where the desktop offers none) opens small, with its columns
// cut: a size that fits the screen, and the name column wide enough.
void preparar_dialogo_arquivo(QFileDialog& dialogo);
QString dialogo_abrir_arquivo(QWidget* pai, const QString& titulo, const QString& pasta, const QString& filtros);
QStringList dialogo_abrir_arquivos(QWidget* pai, const QString& titulo, const QString& pasta, const QString& filtros);
QString dialogo_escolher_pasta(QWidget* pai, const QString& titulo, const QString& pasta);

// Filters as the screens write them ("PDF (*.pdf);;Todos os arquivos (*.*)"), made
// fit for the file dialogs here: "*.*" means every file on Windows, but Qt and GTK
// read it as "names with a dot" and would hide files without an extension.
QString filtros_de_dialogo(const QString& filtros);

// ---- Message boxes -----------------------------------------------------------------
// Every box is titled with the application name. Tests install an interceptor that
// records the message instead of showing a modal box.
enum class TipoMensagem { Aviso, Erro, Informacao, Pergunta };
// Returns the answer for questions (true = yes); ignored for the other kinds.
using InterceptadorMensagens = std::function<bool(TipoMensagem tipo, const QString& texto)>;
void interceptar_mensagens(InterceptadorMensagens interceptador);  // empty restores boxes

void mostrar_aviso(const QString& texto, QWidget* pai = nullptr);
void mostrar_erro(const QString& texto, QWidget* pai = nullptr);
void mostrar_informacao(const QString& texto, QWidget* pai = nullptr);
bool perguntar_sim_nao(const QString& texto, QWidget* pai = nullptr);

// ---- Footer texts ------------------------------------------------------------------
inline const char* const DIAS_SEMANA[7] = {"segunda-feira", "terça-feira", "quarta-feira", "quinta-feira",
                                           "sexta-feira",   "sábado",      "domingo"};
// "sábado, 20/12/2026  21:05:09"
QString agora_por_extenso();
QString por_extenso(const QDateTime& momento);
// System name and release · runtime · OCR · printing · free GB.
QString informacoes_do_sistema();

}  // namespace arquedoc
