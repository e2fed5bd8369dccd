#pragma once
// Icons drawn in code (no image files) and the home page card.
#include <QColor>
#include <QFrame>
#include <QImage>
#include <QPixmap>
#include <QString>
#include <functional>

class QLabel;

namespace arquedoc {

// The icon drawn at four times the size and reduced with a Lanczos filter; an
// unknown name draws the plain sheet. RGBA, transparent outside the rounded square.
QImage desenhar_icone(const QString& nome, int tamanho = 34, const QColor& traco = QColor(0x2f, 0x6f, 0xed),
                      const QColor& fundo = QColor(0xea, 0xf0, 0xfe));

// The cached icon in the colours of its module, drawn for a screen's device pixel
// ratio (1.5 gives a 51-pixel image shown at 34 points); kept for the life of the
// program, one image per ratio.
QPixmap icone(const QString& nome, int tamanho = 34, bool contabil = false, qreal razao = 1.0);

// Names that have a picture of their own.
const QStringList& nomes_de_icones();

// Reduces an image by a whole factor with a Lanczos-3 filter (premultiplied alpha).
QImage reduzir_lanczos(const QImage& origem, int fator);

// An icon that paints itself at the ratio of the device it is painted on, so it
// stays sharp on scaled screens and when the window moves to another screen.
class RotuloIcone : public QWidget {
public:
    RotuloIcone(const QString& nome, int tamanho, bool contabil, QWidget* pai = nullptr);
    void apagar(bool apagado);
    QSize sizeHint() const override { return {tamanho_, tamanho_}; }
    // The device pixel ratio of the last painting.
    qreal razao_pintada() const { return razao_; }

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    QString nome_;
    int tamanho_;
    bool contabil_;
    bool apagado_ = false;
    qreal razao_ = 0;
};

// The home page card. It asks for at least its width × height and grows with its
// texts (a scaled screen wraps titles to two lines); the grid makes a row as tall
// as its tallest card.
class Cartao : public QFrame {
    Q_OBJECT
public:
    Cartao(QWidget* pai, const QString& nome_icone, const QString& titulo, const QString& descricao,
           std::function<void()> comando, int largura = 238, int altura = 96, bool contabil = false);
    QString titulo() const { return titulo_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int largura) const override;
    void clicar() {
        if (comando_) comando_();
    }
    // A tool not built yet: the card is dimmed and carries a short mark.
    void marcar_indisponivel(const QString& marca);
    bool indisponivel() const { return marca_ != nullptr; }
    QString texto_marca() const;

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;

private:
    QString titulo_;
    std::function<void()> comando_;
    int largura_, altura_;
    bool contabil_;
    bool sob_mouse_ = false;
    RotuloIcone* icone_ = nullptr;
    QLabel* rotulo_titulo_ = nullptr;
    QLabel* rotulo_descricao_ = nullptr;
    QLabel* marca_ = nullptr;
};

}  // namespace arquedoc
