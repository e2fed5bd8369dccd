#pragma once
// Printing Markdown blocks directly through Qt's printing (CUPS here), and the plain
// text fall-back through "lp".
#include "markdown/renderizacao.h"

#include <QPrinterInfo>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

class QPainter;
class QPagedPaintDevice;

namespace arquedoc {

// The default printer; absent when there is none (or it has no name to print to).
std::optional<QPrinterInfo> impressora_padrao();

// Prints the blocks on the default printer. False when there is no printer to use
// (the caller falls back); a printer error throws Erro.
bool _imprimir_nativo(const std::vector<Bloco>& blocos, const QString& titulo = QStringLiteral("Documento"));

// Draws the blocks on any paged device, largura x altura device units of printable
// area at dpi dots per inch; pages are added with dispositivo.newPage(). Returns the
// number of pages used.
int _desenhar_blocos(QPainter& pintor, QPagedPaintDevice& dispositivo, const std::vector<Bloco>& blocos, int largura,
                     int altura, int dpi);

// Writes the text to "imprimir.txt" in a private temporary folder and hands it to
// "lp" (60 s). True when lp accepted the job.
bool imprimir_texto_pelo_sistema(const QString& texto);

// Runs exportar_pdf on a worker and hands the outcome to the window thread: the PDF
// path (absent when the browser fall-back was used) or an error message.
using FimExportacao = std::function<void(const std::optional<QString>& pdf, const QString& erro)>;
void exportar_em_segundo_plano(const QString& caminho_md, const QString& caminho_pdf, FimExportacao fim);

}  // namespace arquedoc
