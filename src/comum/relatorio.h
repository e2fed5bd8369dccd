#pragma once
// A4 reports on libharu with the standard Helvetica faces (not embedded) and their
// real metrics. Text arrives as UTF-8 and is converted to Windows-1252; a character
// outside it is drawn as "?" and widths are measured after that conversion.
//
// Coordinates are millimetres from the bottom-left corner of the page, as in PDF:
// "y decreases by 5 mm" moves the writing position down the page.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>

namespace arquedoc {

enum class Fonte { Normal, Negrito, Italico };

struct Cor {
    double r = 0, g = 0, b = 0;
    static Cor cinza(double nivel) { return {nivel, nivel, nivel}; }
    static Cor hex(unsigned rgb) { return {((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0}; }
};

inline constexpr double PT_POR_MM = 72.0 / 25.4;
inline double mm_para_pt(double mm) { return mm * PT_POR_MM; }
inline double pt_para_mm(double pt) { return pt / PT_POR_MM; }

class Relatorio {
public:
    Relatorio();
    ~Relatorio();
    Relatorio(const Relatorio&) = delete;
    Relatorio& operator=(const Relatorio&) = delete;

    // Adds a page (A4 portrait by default; sizes in mm, each capped at 5080 mm) and
    // makes it current.
    void nova_pagina(double largura_mm = 210.0, double altura_mm = 297.0);
    void nova_pagina_paisagem() { nova_pagina(297.0, 210.0); }
    int paginas() const;
    double largura() const;  // of the current page, mm
    double altura() const;

    // Text with its baseline at (x, y).
    void texto(double x_mm, double y_mm, const QString& texto, Fonte fonte, double tamanho_pt,
               Cor cor = {});
    void texto_direita(double x_direita_mm, double y_mm, const QString& texto, Fonte fonte,
                       double tamanho_pt, Cor cor = {});
    void texto_centro(double x_centro_mm, double y_mm, const QString& texto, Fonte fonte,
                      double tamanho_pt, Cor cor = {});

    // Width of the text as drawn (after Windows-1252 conversion), in points / mm.
    double largura_pt(const QString& texto, Fonte fonte, double tamanho_pt) const;
    double largura_mm(const QString& texto, Fonte fonte, double tamanho_pt) const {
        return pt_para_mm(largura_pt(texto, fonte, tamanho_pt));
    }
    // Removes characters from the end until the text fits (no ellipsis).
    QString cortar_para_largura(const QString& texto, Fonte fonte, double tamanho_pt,
                                double largura_max_pt) const;
    // Greedy word wrap of one paragraph (words split at runs of blanks). A word wider
    // than the line stands alone on its line.
    QStringList quebrar_linhas(const QString& paragrafo, Fonte fonte, double tamanho_pt,
                               double largura_max_pt) const;

    void linha(double x1_mm, double y1_mm, double x2_mm, double y2_mm, double espessura_pt = 0.5,
               Cor cor = {});
    void retangulo(double x_mm, double y_mm, double largura_mm, double altura_mm,
                   const Cor* preenchimento, const Cor* contorno = nullptr, double espessura_pt = 0.5);
    // A JPEG picture (bytes of a .jpg file) in the given box.
    void imagem_jpeg(const QByteArray& jpeg, double x_mm, double y_mm, double largura_mm, double altura_mm);

    // A bookmark to the current page, at the given height; nivel 0 is the top level,
    // nivel n hangs under the last bookmark of level n - 1.
    void marcador(const QString& titulo, double y_mm, int nivel = 0);
    // Document information, written as UTF-16BE strings.
    void metadados(const QString& titulo, const QString& autor = {}, const QString& assunto = {});

    // Writes the PDF through a safe output (temporary name, then rename).
    void salvar(const QString& destino);

    // Windows-1252 bytes of a text, "?" for what it lacks.
    static QByteArray para_cp1252(const QString& texto);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

}  // namespace arquedoc
