#pragma once
// Builds an output PDF page by page: pictures drawn over a whole page, or single pages
// taken from other PDFs and scaled onto a page of a chosen size.
#include "pdf/imagem_pagina.h"

#include <QString>
#include <memory>

namespace arquedoc {

class MontagemPdf {
public:
    MontagemPdf();
    ~MontagemPdf();
    MontagemPdf(const MontagemPdf&) = delete;
    MontagemPdf& operator=(const MontagemPdf&) = delete;

    // A page of exactly that size with the JPEG drawn over all of it. The picture is
    // kept in a temporary file until written, and stored as it comes: the caller
    // judges the second deflate on its worker (comprimir_jpeg).
    void adicionar_imagem(const ImagemPagina& imagem, const TamanhoPagina& tamanho);
    // The first page of a one-page PDF, content and boxes scaled to that size, with
    // no rotation left. The file stays closed except while being read, so thousands
    // of pages never exhaust file handles; it must exist until salvar().
    void adicionar_pagina_de(const QString& pdf, const TamanhoPagina& tamanho);
    int paginas() const;
    // Writes through a safe output (temporary name, then rename). Streams get the
    // second deflate of comprimir_pdf unless the pages already had it.
    void salvar(const QString& destino, bool recomprimir = true);
    // Writes to exactly that file (the caller owns its safety); errors name
    // nome_exibido, or the file.
    void gravar(const QString& arquivo, const QString& nome_exibido = {}, bool recomprimir = true);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// A PDF rewritten in place with its pictures and deflated streams deflated again at
// the best level where that pays: what salvar does to all pages, done per page file
// on a worker. Pages so treated go into a MontagemPdf saved with recomprimir false.
void comprimir_pdf(const QString& pdf);

}  // namespace arquedoc
