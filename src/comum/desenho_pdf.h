#pragma once
// The content streams of PDF pages: a small tokenizer shared by every reader of
// them (ruling lines, drawing size), and the bound on how much a page draws.
//
// A few kilobytes of nested form XObjects, each drawing the next dozens of times,
// expand to billions of operators: poppler and Ghostscript then run for hours on a
// 2 KB file. Every tool that hands a PDF to them measures it first.
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class QPDF;
namespace poppler {
class document;
}

namespace arquedoc {

// Calls `operador` for every operator of a decoded content stream, with the numbers
// and the last name that came before it; inline images and strings are skipped.
// Returning false stops the reading.
using OperadorConteudo =
    std::function<bool(std::string_view op, const std::vector<double>& numeros, const std::string& nome)>;
void ler_fluxo_conteudo(const unsigned char* p, std::size_t n, const OperadorConteudo& operador);

// Generous bounds: a dense engineering drawing has a few million operators per page.
// Each drawing of a form counts as 2,000 operators besides its own: the page bound
// allows some 25,000 form drawings (a few seconds of poppler).
constexpr std::uint64_t LIMITE_OPERACOES_PAGINA = 50'000'000;
constexpr std::uint64_t LIMITE_OPERACOES_ARQUIVO = 400'000'000;
// A decoded content stream beyond this is a decompression bomb, not a page.
constexpr std::size_t LIMITE_FLUXO_CONTEUDO = 256u * 1024 * 1024;

struct MedidaDesenho {
    bool lido = false;                     // false when qpdf could not read the file
    std::vector<std::uint64_t> operacoes;  // per page, forms expanded with their repeats
    std::uint64_t total = 0;
    int pagina_excedente = 0;              // first page past the page bound (from 1), 0 for none
    bool fluxo_grande = false;             // a content stream past LIMITE_FLUXO_CONTEUDO
    bool sem_medida = false;               // a PDF (by its header) too damaged to measure
    QByteArray reconstruido;               // qpdf's rebuilt copy of a damaged file (see below)
};

// Counts the operators each page really draws: its content, the appearance of its
// annotations and every form they draw, each form counted as often as it is drawn
// (names looked up, as renderers do, in the form's resources and then its drawers').
// Forms are measured once (linear in the file's size). Throws nothing.
MedidaDesenho medir_desenho_pdf(const QByteArray& dados, std::uint64_t limite_pagina = LIMITE_OPERACOES_PAGINA);
// Every page of a document already open, without stopping at the first excess.
MedidaDesenho medir_desenho_pdf(QPDF& pdf);

// Throws Erro naming the file when a page or the whole file draws more than can be
// rendered, read or converted in reasonable time, or when it is a PDF too damaged
// to be measured even with a rebuilt trailer. A file that is no PDF at all passes:
// the caller's own opening reports it.
// A damaged file is read by each library in its own way, so what poppler or
// Ghostscript read must be what was measured: the bytes version returns the bytes
// to hand them (the input, or qpdf's rebuilt copy); the path version returns the
// rebuilt copy, or nothing when the file itself is to be read.
QByteArray verificar_desenho_pdf(const QByteArray& dados, const QString& nome);
QByteArray verificar_desenho_pdf(const QString& caminho);

}  // namespace arquedoc
