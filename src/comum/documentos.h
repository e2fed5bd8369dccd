#pragma once
// Opening a PDF: one place decides whether a file can be read, how many pages it has,
// and what the user is told when it cannot (damaged, locked by a password, no pages).
#include <QByteArray>
#include <QString>
#include <memory>
#include <optional>

namespace poppler {
class document;
}
class QPDF;

namespace arquedoc {

// Poppler's complaints about damaged files ("poppler/error: ...") kept off stderr, where
// the command line writes its progress: callers report an unreadable file in their words.
void calar_poppler();

// Poppler's one-time set-up (its colour profile) done once, before any page is drawn
// or read on a worker: concurrent first pages freed it twice. The openers below call it,
// so every parallel renderer and reader is covered.
void preparar_poppler();

// Opens a PDF for reading its pages. Throws Erro naming the file when it draws more
// than can be read in reasonable time, is damaged or not a PDF, locked by a user
// password, has no pages, or its page tree does not hold
// the pages it claims. A file opened here can be asked for every page up to pages().
std::unique_ptr<poppler::document> abrir_pdf(const QString& caminho);
// The same from bytes already read; the bytes must outlive the document.
std::unique_ptr<poppler::document> abrir_pdf_em_memoria(const QByteArray& dados, const QString& nome);

// Only the opening checks of abrir_pdf_em_memoria (damaged, locked, empty, page tree),
// for a caller that measures the drawing itself; throws Erro as abrir_pdf.
void conferir_pdf_em_memoria(const QByteArray& dados, const QString& nome);

// Page count of a PDF as every tool sees it; throws Erro as abrir_pdf. The verdict on
// a file is kept for the run while the file is unchanged (same inode, size and
// times): the screen counts the pages of the file the tool then opens.
int paginas_pdf(const QString& caminho);

// Loads a PDF file into qpdf from memory: qpdf reads objects by seeking, and on a file
// every seek is a system call. Files above 256 MB are read from disk. Errors are
// qpdf's, as from processFile.
void processar_arquivo_pdf(QPDF& pdf, const QString& caminho, const char* senha = nullptr);

// The page count, or the reason the file cannot be read (never both).
struct LeituraPaginas {
    std::optional<int> paginas;
    QString problema;
};
LeituraPaginas ler_paginas_pdf(const QString& caminho);

// Page count of a PDF, or nullopt when it cannot be read as one.
std::optional<int> contar_paginas_pdf(const QString& caminho);

}  // namespace arquedoc
