#pragma once
// Cleaning the text layer of a scanned court case file, page by page: the court's
// header and footer (read a little differently by the OCR on every page), the side
// stamp read backwards, signature notices and loose counters go; paragraphs are
// rebuilt across OCR line breaks; the folio is read from the stamp; the words are
// scored for plausibility; and the title of a filing starting on a page is
// recognised. One OCR font gives no reliable sizes, so every signal is text only.
// All pure functions of their inputs.
#include "comum/semelhanca.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace arquedoc {

extern const QSet<QString> PALAVRAS_COMUNS;
extern const QStringList MOLDURA_INSTITUCIONAL;
extern const QStringList TITULOS_FORTES;
extern const QStringList TITULOS_FRACOS;
extern const QStringList TITULOS_DE_PECA;  // strong then weak: the tie-break order

// The letters of a line (alphabetic in the Unicode sense) in lower case.
QString _normalizar_para_comparacao(const QString& linha);

struct QualidadeTexto {
    double nota = 0;  // 0-100, one decimal
    int palavras = 0;
    int comuns = 0;
};
QualidadeTexto _qualidade_do_texto(const QString& texto);
int _parece_portugues(const QString& texto);
bool _texto_espelhado(const QString& linha);

// Frame skeletons of a file: header, footer and stamp lines repeated across pages.
// `trabalhadores` only changes the speed, never the result (0: the machine's cores).
QStringList _linhas_repetidas(const QStringList& paginas, double limiar = 0.6, int faixa = 5, int trabalhadores = 0);

// Frame skeletons prepared once for the per-line test.
class Molduras {
public:
    Molduras() = default;
    explicit Molduras(const QStringList& esqueletos);
    const QStringList& esqueletos() const { return esqueletos_; }
    bool vazia() const { return esqueletos_.isEmpty(); }

private:
    friend bool _eh_moldura(const QString&, const Molduras&, double);
    QStringList esqueletos_;
    std::vector<Simbolos> simbolos_;
};

bool _eh_moldura(const QString& linha, const Molduras& molduras, double semelhanca_minima = 0.75);
bool _eh_moldura(const QString& linha, const QStringList& esqueletos, double semelhanca_minima = 0.75);
bool _eh_moldura_institucional(const QString& linha);
QString _remover_carimbo_invertido(const QString& linha);
int _numero_da_folha(const QString& texto, int pagina);

// Lines dropped by each step of the cleaning, for the quality report.
struct LinhasRemovidas {
    int carimbo = 0;       // side stamp read backwards
    int redacao = 0;       // court frame by its wording
    int repetidas = 0;     // header or footer repeated across pages
    int numeros = 0;       // loose numbers, counters, dates
    int avisos = 0;        // signature and verification notices
    int total() const { return carimbo + redacao + repetidas + numeros + avisos; }
    LinhasRemovidas& operator+=(const LinhasRemovidas& o);
};

QStringList _limpar_pagina(const QString& texto, const Molduras& molduras, bool remover_numeros = true,
                           LinhasRemovidas* removidas = nullptr);
QStringList _limpar_pagina(const QString& texto, const QStringList& esqueletos, bool remover_numeros = true);
QStringList _juntar_paragrafos(const QStringList& linhas);
std::optional<QString> _detectar_peca(const QStringList& linhas);

}  // namespace arquedoc
