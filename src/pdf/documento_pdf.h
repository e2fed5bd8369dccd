#pragma once
// Changing PDFs with qpdf: opening after the one opener judged the file, writing
// through a safe output, the outline (bookmarks) and the one stamping routine that
// draws over pages where the user sees them. Merging, numbering, stamps,
// highlights, the case volume and the dossier all go through here.
#include "comum/relatorio.h"

#include <QString>
#include <functional>
#include <memory>
#include <string>
#include <vector>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

class QPDFWriter;

namespace arquedoc {

// Opens a PDF for changing its pages. The file is judged first by the one opener
// (drawing bound, password, damage, no pages: Erro naming the file). With `fechado`
// the file is only open while qpdf reads it, so hundreds of sources can wait for one
// merged output without running out of file handles.
std::unique_ptr<QPDF> abrir_qpdf(const QString& caminho, bool fechado = false);
// A PDF qpdf made or checked already (our own intermediate files, a report drawn
// by us): no judging.
std::unique_ptr<QPDF> abrir_qpdf_confiavel(const QString& caminho, bool fechado = false);

// Writes through a safe output, checked to open with `paginas` pages. `ajustar` may
// set more on the writer (encryption); a password then lets the check open it.
void gravar_qpdf(QPDF& pdf, const QString& destino, int paginas,
                 const std::function<void(QPDFWriter&)>& ajustar = {}, const std::string& senha = {});

std::vector<QPDFPageObjectHelper> paginas_qpdf(QPDF& pdf);

// A PDF text string as UTF-16BE with its byte-order mark, whatever the characters.
QPDFObjectHandle texto_utf16(const QString& texto);

// An outline entry pointing at a page of the document being written.
struct Marcador {
    QString titulo;
    QPDFObjectHandle pagina;  // the page object in the output document
    std::vector<Marcador> filhos;
};
// Replaces the document's outline with these entries (open, in order).
void escrever_marcadores(QPDF& pdf, const std::vector<Marcador>& marcadores);

// The page as the user sees it: its visible box (crop box, else media box) turned by
// its rotation. `matriz` takes coordinates with the origin at the bottom-left of what
// is seen, in points, to the page's own space.
struct VistaPagina {
    double largura = 0, altura = 0;  // as displayed
    double matriz[6] = {1, 0, 0, 1, 0, 0};
    int rotacao = 0;                 // 0, 90, 180, 270
};
VistaPagina vista_pagina(QPDFPageObjectHelper& pagina);

// What is drawn over a page, in displayed coordinates (points, origin bottom-left).
class Desenho {
public:
    enum class Alinhamento { Esquerda, Centro, Direita };
    void texto(double x, double y, const QString& texto, Fonte fonte, double tamanho, Cor cor, double opacidade = 1,
               Alinhamento alinhamento = Alinhamento::Esquerda, double angulo_graus = 0);
    void retangulo(double x, double y, double largura, double altura, Cor cor, double opacidade = 1);
    bool vazio() const { return operacoes_.empty(); }
    // Width of a text in points in the standard Helvetica faces.
    static double largura(const QString& texto, Fonte fonte, double tamanho);

private:
    friend class Carimbador;
    std::string operacoes_;            // with @F0@, @F1@, @G<n>@ for the resources
    std::vector<double> opacidades_;   // index n of @G<n>@
    bool fontes_[3] = {false, false, false};  // Helvetica, -Bold, -Oblique used
    int opacidade(double a);
};

// Draws over the pages of one document. The page's own drawing is closed in q/Q, so
// an unbalanced transformation it leaves cannot move ours; resources get names the
// page does not use.
class Carimbador {
public:
    explicit Carimbador(QPDF& pdf);
    void sobrepor(QPDFPageObjectHelper& pagina, const Desenho& desenho);

private:
    QPDF& pdf_;
    QPDFObjectHandle fontes_[3];
    std::vector<std::pair<double, QPDFObjectHandle>> estados_;
    QPDFObjectHandle estado(double opacidade);
};

}  // namespace arquedoc
