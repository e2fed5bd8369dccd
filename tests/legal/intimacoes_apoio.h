#pragma once
// Notice PDFs for the court notices tests, drawn with the report canvas: the lines
// given, one under the other, on as many A4 pages as they need.
#include "comum/relatorio.h"

#include <QString>
#include <QStringList>

namespace teste {

inline QString pdf_de_intimacao(const QString& caminho, const QStringList& linhas) {
    arquedoc::Relatorio r;
    r.nova_pagina();
    double y = 280;
    for (const QString& l : linhas) {
        if (y < 20) {
            r.nova_pagina();
            y = 280;
        }
        r.texto(15, y, l, arquedoc::Fonte::Normal, 9);
        y -= 5;
    }
    r.salvar(caminho);
    return caminho;
}

// A notice of the São Paulo gazette, as the court's system sends it.
inline QStringList intimacao_tjsp(const QString& processo = QStringLiteral("1001234-56.2024.8.26.0100"),
                                  const QString& ato = QStringLiteral(
                                      "Vistos. Manifeste-se a parte autora sobre a contestação, no prazo legal. Int."),
                                  const QString& publicacao = QStringLiteral("11/03/2024")) {
    return {QStringLiteral("DIÁRIO DA JUSTIÇA ELETRÔNICO - TJSP"),
            QStringLiteral("Disponibilizado no DJE em 10/03/2024"),
            QStringLiteral("Considera-se publicado em %1").arg(publicacao),
            QStringLiteral("Processo %1").arg(processo),
            QStringLiteral("2ª Vara Cível - Comarca de São Paulo; Foro Central"),
            QStringLiteral("Classe: Procedimento Comum Cível, Assunto"),
            QStringLiteral("Requerente: Maria da Conceição Souza;"),
            QStringLiteral("Requerido: Banco Exemplo S.A.;"),
            QStringLiteral("Advogados: Ana Lima (OAB/SP 123456), Carlos Reis (OAB SP 98765), Ana Lima (OAB/SP 123456)"),
            QStringLiteral("Teor do ato: \u201C%1\u201D").arg(ato)};
}

}  // namespace teste
