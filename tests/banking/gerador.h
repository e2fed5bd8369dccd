#pragma once
// Bank statement PDFs drawn with the report canvas, in the layouts banks print.
#include <QString>
#include <vector>

namespace teste {

struct CelulaPdf {
    double x_mm = 0;
    QString texto;
    bool direita = false;  // x is the right edge (amount columns)
};
using LinhaPdf = std::vector<CelulaPdf>;

// Lines of 9 pt Helvetica, 5 mm apart, a new page every `por_pagina` lines.
void escrever_pdf_de_linhas(const QString& destino, const std::vector<LinhaPdf>& linhas, int por_pagina = 48);

// A line of one text at the left margin.
LinhaPdf texto(const QString& t);

// The four layouts, each with its expected entries.
struct ExtratoEsperado {
    std::vector<LinhaPdf> linhas;
    int lancamentos = 0;
    long long soma_centavos = 0;     // signed sum of the entries
    long long creditos_centavos = 0; // sum of the credits
    int linhas_de_saldo = 0;
    int sem_data = 0;
};
ExtratoEsperado extrato_com_marcadores();   // 15/03 PIX ... 1.500,00 C 10.234,56 C
ExtratoEsperado extrato_com_sinais();       // full dates, -12,50 / 12,50- / (12,50), SALDO lines
ExtratoEsperado extrato_em_colunas();       // Data | Histórico | Débito | Crédito | Saldo, unsigned
ExtratoEsperado extrato_de_dezembro();      // "Período: 01/12/2025 a 31/12/2025", day/month dates, & and <

}  // namespace teste
