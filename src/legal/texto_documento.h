#pragma once
// A document's text as the legal tools read it: the page texts, the flat text, and the
// real page count when the format records one. Shared by the qualification, the case
// sheet, the evidence tables and the pre-filing check.
#include <QString>
#include <QStringList>
#include <optional>

namespace arquedoc {

struct TextoDoDocumento {
    QStringList paginas;          // page n is element n - 1; one element for formats without pages
    QString plano;                // every page joined by spaces, white space collapsed
    // The lines of every page, each with its white space collapsed, blank ones dropped:
    // for wording whose value ends at the end of its line ("Autor: ...").
    QString linhas;
    std::optional<int> folhas;    // pages of a PDF, of a .docx that records them, 1 for a picture
    // True when the page texts are the document's real pages (a PDF): a match on
    // element n - 1 is on page n. A .docx comes as one text whatever its length.
    bool paginado = false;

    bool sem_texto() const { return plano.isEmpty(); }
    // The page a match on element i is on, when that is known.
    std::optional<int> folha_do_trecho(int i) const;
};

// Reads the document. Throws Erro naming the file when it cannot be read: a damaged or
// password-locked PDF, a damaged office file, a missing file. A scan without a text
// layer is read (its pages are empty): the caller says OCR is needed.
TextoDoDocumento texto_do_documento(const QString& caminho);

// The page count a .docx records in docProps/app.xml ("Pages"), when it records one;
// Word and LibreOffice write it when they lay the document out.
std::optional<int> paginas_docx(const QString& caminho);

// The line of a batch's failure list: "<nome>: <mensagem>", the name not repeated when
// the message already carries it.
QString linha_de_falha(const QString& caminho, const QString& mensagem);

// "<nome>: sem texto — se for digitalizado, aplique o OCR antes."
QString aviso_sem_texto(const QString& caminho);

}  // namespace arquedoc
