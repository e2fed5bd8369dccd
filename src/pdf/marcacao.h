#pragma once
// Marking a PDF: redaction that takes the text out, stamps and watermarks, and a
// highlighter that leaves the text searchable.
#include "comum/progresso.h"
#include "comum/relatorio.h"

#include <QString>
#include <QStringList>
#include <vector>

namespace arquedoc {

struct PadraoSensivel {
    const char* nome;
    const char* expressao;
};
// The named patterns of personal data, in the order the screen shows them.
extern const std::vector<PadraoSensivel> PADROES_SENSIVEIS;

struct ResultadoTarja {
    QString arquivo;
    int tarjas = 0;                // words covered
    int paginas = 0;
    std::vector<int> sem_texto;    // pages with no text to look in (scans without OCR)
};
// Every page is redrawn as a picture with the matches painted out, so no text of the
// input remains in the output. Form fields and annotations are drawn into the page
// first, so what they show is looked at too.
ResultadoTarja tarjar_pdf(const QString& entrada, const QString& saida, const QStringList& padroes,
                          const QStringList& termos_livres, const Progresso& progresso = {});

struct ResultadoCarimbo {
    QString arquivo;
    int paginas = 0;
    QString texto;
};
// tipo "marca_dagua" (posicao "diagonal" turns it) or "carimbo" (posicao "cabecalho",
// "rodape", "lateral", anything else the top-right corner). tamanho <= 0: automatic.
ResultadoCarimbo carimbar_pdf(const QString& entrada, const QString& saida, const QString& texto,
                              const QString& tipo = QStringLiteral("marca_dagua"),
                              const QString& posicao = QStringLiteral("diagonal"), double opacidade = 0.12,
                              Cor cor = {0.6, 0.1, 0.1}, double tamanho = 0, const Progresso& progresso = {});
// "vermelho" (default for anything unknown), "cinza", "azul".
Cor cor_do_carimbo(const QString& nome);

struct ResultadoDestaque {
    QString arquivo;
    int marcas = 0;  // words highlighted
};
ResultadoDestaque destacar_termos(const QString& entrada, const QString& saida, const QStringList& termos,
                                  Cor cor = {1, 0.92, 0.23}, const Progresso& progresso = {});

}  // namespace arquedoc
