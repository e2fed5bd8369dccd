#pragma once
// Icons drawn in code (no image files) and the home page card.
#include <QColor>
#include <QFrame>
#include <QImage>
#include <QPixmap>
#include <QString>
#include <functional>

namespace arquedoc {

// The icon drawn at four times the size and reduced with a Lanczos filter; an
// unknown name draws the plain sheet. RGBA, transparent outside the rounded square.
QImage desenhar_icone(const QString& nome, int tamanho = 34, const QColor& traco = QColor(0x2f, 0x6f, 0xed),
                      const QColor& fundo = QColor(0xea, 0xf0, 0xfe));

// The cached icon in the colours of its module; kept for the life of the program.
QPixmap icone(const QString& nome, int tamanho = 34, bool contabil = false);

// Names that have a picture of their own.
const QStringList& nomes_de_icones();

// Reduces an image by a whole factor with a Lanczos-3 filter (premultiplied alpha).
QImage reduzir_lanczos(const QImage& origem, int fator);

class Cartao : public QFrame {
    Q_OBJECT
public:
    Cartao(QWidget* pai, const QString& nome_icone, const QString& titulo, const QString& descricao,
           std::function<void()> comando, int largura = 238, int altura = 96, bool contabil = false);
    QString titulo() const { return titulo_; }
    QSize sizeHint() const override { return {largura_, altura_}; }
    QSize minimumSizeHint() const override { return {160, altura_}; }
    void clicar() {
        if (comando_) comando_();
    }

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
};

}  // namespace arquedoc
