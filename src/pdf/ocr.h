#pragma once
// OCR and the text layer: the engine probe, the safe render scale, the "already has
// text" test, the searchable copy of one PDF and the batch over a folder or archive.
#include "comum/progresso.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace poppler {
class page;
}

namespace arquedoc {

inline constexpr double MAX_PIXELS_PAGINA = 60000000.0;
// Quality of the JPEG handed to Tesseract (it embeds that picture as the page).
inline constexpr int QUALIDADE_OCR_PADRAO = 75;
// One hung engine must not block a batch forever.
inline constexpr int LIMITE_TESSERACT_MS = 300000;

// Path of the Tesseract executable (PATH first, then the usual Windows folders), or
// nullopt. Not cached: the engine may be installed while the program runs.
std::optional<QString> tesseract_disponivel();

// Output pixels per PDF point for a page of that displayed size: dpi / 72, brought
// down to MAX_PIXELS_PAGINA pixels for huge pages, never below 0.2. A size that
// cannot be read (zero or negative) keeps dpi / 72.
double _escala_segura(double largura_pt, double altura_pt, int dpi);
double _escala_segura(const poppler::page* pagina, int dpi);

// The JPEG encoder takes pages of any size; page bitmaps are served by mmap (see the
// definition). Called before rendering by OCR and the optimizer.
void _preparar_limite_de_imagem();

// Text of the first five pages joined with nothing between them; empty on any failure.
QString texto_do_pdf(const QString& caminho);
// The 200-character test on texto_do_pdf.
bool tem_texto(const QString& caminho);

// One engine run: Tesseract reads `imagem` in `idioma` and writes base + ".pdf".
struct ExecucaoTesseract {
    QString erro;           // empty on success
    bool estourou = false;  // stopped at the time limit
};
ExecucaoTesseract _rodar_tesseract(const QString& programa, const QString& imagem, const QString& base,
                                   const QString& idioma, int numero, int limite_ms = LIMITE_TESSERACT_MS);

struct ResultadoOcr {
    QString saida;
    int paginas = 0;
    // Pages read with English because the chosen language failed (missing data).
    QList<int> paginas_em_ingles;
};

// Writes the searchable copy of entrada to saida: each page rendered, read by
// Tesseract and replaced by its one-page PDF at the page's displayed size. Pages run
// in parallel on single-threaded engines; results come out in page order.
ResultadoOcr aplicar_ocr(const QString& entrada, const QString& saida, const QString& idioma = QStringLiteral("por"),
                         int dpi = 300, int qualidade = QUALIDADE_OCR_PADRAO, const Progresso& progresso = {});

// The entry the filing chain uses.
ResultadoOcr aplicar_ocr_documento(const QString& entrada, const QString& saida,
                                   const QString& idioma = QStringLiteral("por"), int dpi = 300,
                                   int qualidade = QUALIDADE_OCR_PADRAO, const Progresso& progresso = {});

struct ResultadoLoteOcr {
    QStringList processados;  // outputs written, in processing order
    QStringList pulados;      // names skipped because they already had text
    QStringList falhas;       // "<name>: <message>"
    int total = 0;            // PDFs found
    QStringList em_ingles;    // names read (at least in part) with English
};

ResultadoLoteOcr ocr_em_lote(const QString& pasta, const QString& pasta_saida,
                             const QString& idioma = QStringLiteral("por"), int dpi = 300,
                             bool so_sem_texto = true, const Progresso& progresso = {});

// "Português" -> "por" and so on; anything else "por".
QString codigo_idioma(const QString& escolha);
// The leading number of "300 dpi (recomendado)"; 300 when there is none.
int dpi_da_escolha(const QString& escolha);

}  // namespace arquedoc
