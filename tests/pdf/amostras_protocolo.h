#pragma once
// PDFs the filing tests need, made on the spot: text pages, scans, shared resources.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

class QPDF;
class QPDFObjectHandle;

namespace amostra {

// A born-digital PDF: each element of `paginas` is the text of one A4 page (lines
// split at '\n'), written by Ghostscript from PostScript.
void pdf_de_texto(const QString& destino, const QStringList& paginas, int corpo = 12);

// A scan: the same pages rasterised into an image-only PDF (grey, `dpi`).
void digitalizado(const QString& destino, const QStringList& paginas, int dpi = 150, int corpo = 16);

// A JPEG of blurred noise, made in memory: fast, and it compresses like a busy photo
// (less blur, larger file).
QByteArray jpeg_ruido(int largura, int altura, int qualidade, int semente, double desfoque = 1.0);

// Pages that each draw the images listed for them (indexes into `imagens`), each
// image over the whole width and `altura` points from the bottom. With `compartilhado` every page points at one resource dictionary
// holding all images; with `via_formulario` pages draw a form XObject that draws the
// images.
void pdf_de_imagens(const QString& destino, const std::vector<QByteArray>& imagens,
                    const std::vector<std::vector<int>>& uso, bool compartilhado, bool via_formulario = false, double altura = 842);

// A JPEG as an image XObject of `q`, 8 bits in colour space `cor` ("/DeviceGray", ...).
QPDFObjectHandle imagem_jpeg(QPDF& q, const QByteArray& jpeg, int largura, int altura, const char* cor);

// A page as a scanner gives it: text drawn by ImageMagick on an A4 sheet at `dpi`,
// slightly skewed, with noise, grey JPEG.
QByteArray jpeg_digitalizado(const QString& texto, int dpi, int qualidade, double inclinacao = 0.4);

// Sets an environment variable for one scope and puts the old value back.
class Ambiente {
public:
    Ambiente(const char* nome, const QByteArray& valor);
    ~Ambiente();
    Ambiente(const Ambiente&) = delete;
    Ambiente& operator=(const Ambiente&) = delete;

private:
    const char* nome_;
    bool tinha_;
    QByteArray antigo_;
};

// Writes an executable script into `pasta` and returns the folder (for PATH).
QString programa_falso(const QString& pasta, const QString& nome, const QByteArray& script);

// Sets /Rotate on one page (1-based) with qpdf.
void girar_pagina(const QString& origem, const QString& destino, int pagina, int graus);

// Some Portuguese sentences for recognition tests.
QStringList texto_juridico(int paginas);

// Displayed page sizes as poppler-utils report them ("595.28 x 841.89").
std::vector<std::pair<double, double>> tamanhos_paginas(const QString& pdf);

}  // namespace amostra
