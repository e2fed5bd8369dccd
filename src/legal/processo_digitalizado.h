#pragma once
// A scanned court case file (text layer made by OCR) turned into Markdown that can be
// quoted in a petition: clean text without the court's frames and stamps, paragraphs
// rebuilt, a folio marker "[fls. N]" where each folio begins, split by filing. Four
// outputs in one folder: the complete file (the guaranteed result), one file per
// filing, the index of filings and folios, and the quality report.
#include "comum/progresso.h"
#include "legal/limpeza_pagina.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace arquedoc {

// Whether the text layer of a PDF came from OCR, judged on a sample of its pages.
struct DeteccaoCamada {
    bool eh_ocr = false;
    bool misto = false;
    int paginas = 0;        // pages in the file
    int amostra = 0;        // pages sampled
    int analisadas = 0;     // sampled pages with enough words to judge (0: no text layer)
    int proporcao_ocr = 0;  // whole percent
    int qualidade = 0;      // mean score, whole
    int vazias = 0;         // sampled pages with too few words
    QString motivo;
};
DeteccaoCamada detectar_camada_ocr(const QString& caminho);
// The sample of a file of `paginas` pages (indices from 0) and its judgement from the
// text of those pages.
std::vector<int> _amostra_de_paginas(int paginas);
DeteccaoCamada _julgar_camada(const QStringList& textos_da_amostra, int paginas);

struct OpcoesProcessoDigitalizado {
    QString processo;            // case number typed by the user (may be empty)
    bool dividir = true;         // one file per filing
    bool tarjar = false;         // hide CPF and CNPJ in the bodies
    int tamanho_maximo_kb = 300; // largest filing file, KB of UTF-8 text
    double limiar_moldura = 0.6; // share of pages a line must repeat on to be frame
    int trabalhadores = 0;       // threads (0: the machine's cores); never changes the result
};

struct PaginaProcesso {
    int pagina = 0;      // from 1
    int folha = 0;       // folio adopted
    int folha_lida = 0;  // folio read from the page (its number when none)
    QStringList linhas;
    QStringList paragrafos;
    double qualidade = 0;
    int palavras = 0;
    std::optional<QString> peca;
    bool vazia = true;
};

struct PecaProcesso {
    QString titulo;
    int folha_inicial = 0, folha_final = 0;
    std::vector<int> paginas;  // indices into the pages
};

// A folio reading that was not taken: below the previous folio, or a jump beyond the
// window that the next page does not confirm ("vide fls. 345").
struct FolhaCorrigida {
    int pagina = 0;
    int lida = 0;
    int adotada = 0;
};

struct ResultadoProcessoDigitalizado {
    QStringList arquivos;  // complete file, filing files, index, quality report
    QString completo, indice, relatorio;
    int pecas = 0;
    int arquivos_peca = 0;
    int paginas = 0;
    QStringList molduras;
    int qualidade_media = 0;
    int paginas_ruins = 0;
    int paginas_vazias = 0;
    bool eh_ocr = false;
    QString deteccao;
    QString pasta;
    double kb = 0;
    QStringList titulos;
    std::vector<FolhaCorrigida> folhas_corrigidas;
    LinhasRemovidas removidas;
    int linhas_remanescentes = 0;  // lines removed by the leftover-frame pass
    bool ocr_aplicado = false;     // the file had no text layer and was read by OCR here
};

// A folio reading beyond this many above the previous folio needs the next page to
// confirm it.
inline constexpr int JANELA_FOLHAS = 10;

// Folios for the pages' readings: never decreasing, a reading accepted within the
// window above the previous folio or when the next reading confirms the jump;
// otherwise the previous folio + 1, and the page is listed.
std::vector<int> _folhas_adotadas(const std::vector<int>& lidas, std::vector<FolhaCorrigida>* corrigidas = nullptr);

ResultadoProcessoDigitalizado converter_processo_digitalizado(const QString& entrada, const QString& pasta_saida,
                                                  const OpcoesProcessoDigitalizado& opcoes, const Progresso& progresso = {});

// The output folder beside the input: "<name> - markdown".
QString pasta_do_processo(const QString& entrada);

}  // namespace arquedoc
