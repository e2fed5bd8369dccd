#pragma once
// Markdown leaves the program as a styled HTML page, as a PDF printed from that page
// by a headless browser, or on paper (the screens' native printing). The block parser
// and the inline splitter here are shared by the viewer, the printout and the
// PDF-to-Word tool.
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace arquedoc {

// The style sheet embedded in every page.
extern const QString ESTILO_PAGINA;

// A complete one-line HTML page: top bar with the title and a white sheet.
QString markdown_para_html(const QString& texto, const QString& titulo = QStringLiteral("Documento"));

// The program's own renderer (HTML body), used when cmark-gfm cannot be used.
QString _markdown_simples(const QString& texto);
// "&", "<", ">" and both quotes made safe for text and attribute values.
QString _escapar(const QString& texto);
// Escaped text with inline markup as HTML; links only to http, https, mailto or
// relative addresses.
QString _inline(const QString& texto);
// True for an address a generated page may link to (http, https, mailto, relative).
bool _endereco_seguro(const QString& endereco);

struct Bloco {
    QString tipo;                    // "h1" "h2" "h3" "p" "item" "citacao" "codigo" "tabela" "linha"
    QString texto;                   // every kind but "tabela"
    std::vector<QStringList> linhas; // "tabela": rows of cells, header first
    bool operator==(const Bloco&) const = default;
};
std::vector<Bloco> _blocos_markdown(const QString& texto);

struct Trecho {
    QString estilo;  // "negrito" "italico" "codigo_inline" "normal"
    QString texto;
    bool operator==(const Trecho&) const = default;
};
std::vector<Trecho> _trechos_inline(const QString& texto);
QString _sem_marcacao(const QString& texto);
// The plain text of a Markdown document, one line per block (a table row's cells joined
// by spaces, rules dropped): a converted Word file read as text, whatever its markup.
QString texto_sem_marcacao(const QString& markdown);

// Prints the Markdown file to a PDF through a headless Chromium-family browser.
// Returns the PDF path when a fresh PDF was written; nullopt when no browser could do
// it (nothing is opened: a screen may then offer pagina_para_impressao).
// Throws Erro when the Markdown file cannot be read or the page cannot be written.
std::optional<QString> exportar_pdf(const QString& caminho_md, const QString& caminho_pdf);

// The page of the Markdown file with a script that opens the browser's print dialog,
// written as "pdf_<name>.html" in a new private temporary folder; returns its path.
QString pagina_para_impressao(const QString& caminho_md);

// A Chromium-family browser able to print to PDF, or nullopt.
std::optional<QString> _navegador_para_pdf();

// Column widths of a table in characters (longest cell plus 2) and its rows padded to
// them, as the viewer and the printout show it.
std::vector<int> _larguras_tabela(const std::vector<QStringList>& linhas);
QString _linha_tabela(const QStringList& celulas, const std::vector<int>& larguras);

}  // namespace arquedoc
