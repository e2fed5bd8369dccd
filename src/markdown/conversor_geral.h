#pragma once
// The general document-to-Markdown converter: Word (.docx), Excel (.xlsx), PowerPoint
// (.pptx), HTML, CSV, text and PDF (plain text), read with libzip + pugixml and our
// own tolerant HTML reader; Word 97-2003 (.doc) and Excel 97-2003 (.xls) first saved
// as .docx / .xlsx by LibreOffice (formatos_antigos.h). Everything read is outside input: archive entries are
// looked up by exact name and their sizes are bounded.
#include <QString>
#include <vector>

namespace arquedoc {

// Its name in notes and messages.
inline const QString NOME_CONVERSOR_GERAL = QStringLiteral("conversor geral");

// Markdown text of a file; throws Erro for an unsupported or unreadable file.
QString conversor_geral(const QString& caminho);

// Pieces also used by the plain engine and tests.
struct ParagrafoDocx {
    QString texto;
    QString estilo;  // the style's name from styles.xml ("heading 1"), not its id
};
std::vector<ParagrafoDocx> paragrafos_docx(const QString& caminho);

QString _html_para_markdown(const QString& html);
QString _csv_para_markdown(const QString& texto);

// The text of a PDF in reading order (poppler), pages separated by a blank line.
QString texto_simples_pdf(const QString& caminho);

}  // namespace arquedoc
