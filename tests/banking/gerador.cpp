/*
 * Builds sample bank statements and draws them as PDFs. Each statement function returns its
 * printed lines together with the counts and centavo totals a correct reader should find, and
 * escrever_pdf_de_linhas puts those lines on pages. The totals are worked out by hand and not from
 * the lines, so a change to a line needs the matching change to its figures, and the printed
 * balances must go on adding up.
 */
#include "gerador.h"

#include "comum/relatorio.h"

namespace teste {

using arquedoc::Fonte;
using arquedoc::Relatorio;

// Line i is drawn at 280 - 5 * (i % por_pagina), so a new page starts again at the top. por_pagina
// must not be zero, and above 56 the lines would run down to y = 0.
void escrever_pdf_de_linhas(const QString& destino, const std::vector<LinhaPdf>& linhas, int por_pagina) {
    Relatorio r;
    int n = 0;
    double y = 0;
    for (const LinhaPdf& l : linhas) {
        if (n % por_pagina == 0) {
            r.nova_pagina();
            y = 280;
        }
        for (const CelulaPdf& c : l) {
            // For a right-aligned cell x is the right edge, so amounts of different lengths line
            // up as in a printed column.
            if (c.direita) r.texto_direita(c.x_mm, y, c.texto, Fonte::Normal, 9);
            else r.texto(c.x_mm, y, c.texto, Fonte::Normal, 9);
        }
        y -= 5;
        ++n;
    }
    // An empty list still gets one blank page.
    if (linhas.empty()) r.nova_pagina();
    r.salvar(destino);
}

LinhaPdf texto(const QString& t) { return {{15, t}}; }

namespace {

// Each amount has its own right edge, and an empty one is left out without moving the others: a
// balance line passes an empty a and its balance still lands at 165.
LinhaPdf cinco(const QString& data, const QString& hist, const QString& a, const QString& b = {}, const QString& c = {}) {
    LinhaPdf l{{15, data}, {35, hist}};
    if (!a.isEmpty()) l.push_back({140, a, true});
    if (!b.isEmpty()) l.push_back({165, b, true});
    if (!c.isEmpty()) l.push_back({195, c, true});
    return l;
}

}  // namespace

// Signs are given by C and D after the amounts, and the balance itself goes negative: 10.199,56
// less 12.000,00 is printed as 1.800,44 D.
ExtratoEsperado extrato_com_marcadores() {
    ExtratoEsperado e;
    e.linhas = {texto("BANCO EXEMPLO S.A.   Agência 1234   Conta 56789-0"),
                texto("Extrato de conta corrente"),
                {{15, "Data"}, {35, "Histórico"}, {140, "Valor", true}, {175, "Saldo", true}},
                {{15, "14/03"}, {35, "SALDO ANTERIOR"}, {175, "8.734,56 C", true}},
                {{15, "15/03"}, {35, "PIX RECEBIDO FULANO"}, {140, "1.500,00 C", true}, {175, "10.234,56 C", true}},
                {{15, "15/03"}, {35, "TARIFA PACOTE"}, {140, "35,00 D", true}, {175, "10.199,56 C", true}},
                {{15, "16/03"}, {35, "DOC ENVIADO"}, {140, "12.000,00 D", true}, {175, "1.800,44 D", true}},
                {{15, "17/03"}, {35, "DEPOSITO"}, {140, "2.000,00 C", true}, {175, "199,56 C", true}},
                texto("Os lançamentos acima estão sujeitos a confirmação.")};
    e.lancamentos = 4;
    // The net is -853500 centavos, which takes 8.734,56 to the final 199,56.
    e.soma_centavos = 150000 - 3500 - 1200000 + 200000;
    e.creditos_centavos = 350000;
    e.linhas_de_saldo = 1;
    return e;
}

// Uses four ways of printing a sign: minus before, minus after, parentheses and plus.
ExtratoEsperado extrato_com_sinais() {
    ExtratoEsperado e;
    e.linhas = {texto("Extrato - Conta 000123"),
                cinco("01/02/2024", "SALDO ANTERIOR", "", "1.000,00"),
                cinco("02/02/2024", "TARIFA", "-12,50", "987,50"),
                cinco("02/02/2024", "PIX ENVIADO MARIA", "100,00-", "887,50"),
                cinco("03/02/2024", "IOF", "(2,50)", "885,00"),
                cinco("03/02/2024", "SALDO DO DIA", "", "885,00"),
                cinco("05/02/2024", "TED RECEBIDA", "+3.000,00", "3.885,00"),
                cinco("05/02/2024", "SALDO DO DIA", "", "3.885,00"),
                texto("10.500,00 limite disponível para saque")};
    e.lancamentos = 4;
    e.soma_centavos = -1250 - 10000 - 250 + 300000;
    e.creditos_centavos = 300000;
    e.linhas_de_saldo = 3;
    // The closing line has an amount but no date.
    e.sem_data = 1;
    return e;
}

// Amounts are unsigned, so only the balance or the column tells a debit from a credit: TARIFA and
// its reversal both show 15,90.
ExtratoEsperado extrato_em_colunas() {
    ExtratoEsperado e;
    e.linhas = {texto("EXTRATO DE CONTA CORRENTE - PERÍODO 01/04/2024 A 30/04/2024"),
                {{15, "Data"}, {35, "Histórico"}, {140, "Débito", true}, {165, "Crédito", true}, {195, "Saldo", true}},
                {{15, "01/04/2024"}, {35, "SALDO ANTERIOR"}, {195, "500,00", true}},
                {{15, "02/04/2024"}, {35, "PAGAMENTO BOLETO"}, {140, "120,00", true}, {195, "380,00", true}},
                {{15, "03/04/2024"}, {35, "PIX RECEBIDO"}, {165, "1.000,00", true}, {195, "1.380,00", true}},
                {{15, "04/04/2024"}, {35, "TARIFA"}, {140, "15,90", true}, {195, "1.364,10", true}},
                {{15, "05/04/2024"}, {35, "ESTORNO TARIFA"}, {165, "15,90", true}, {195, "1.380,00", true}}};
    e.lancamentos = 4;
    e.soma_centavos = -12000 + 100000 - 1590 + 1590;
    e.creditos_centavos = 101590;
    e.linhas_de_saldo = 1;
    return e;
}

// The entries carry no year, which appears only in the period line.
ExtratoEsperado extrato_de_dezembro() {
    ExtratoEsperado e;
    e.linhas = {texto("Extrato mensal"),
                texto("Período: 01/12/2025 a 31/12/2025"),
                cinco("01/12", "SALDO ANTERIOR", "", "2.000,00"),
                cinco("05/12", "PAGTO ROSA & FILHOS <LTDA>", "-450,00", "1.550,00"),
                cinco("10/12", "PIX RECEBIDO JOSÉ ANTÔNIO", "800,00", "2.350,00"),
                cinco("31/12", "TARIFA MENSAL", "-29,90", "2.320,10"),
                texto("TOTAL DE CRÉDITOS 800,00"),
                texto("TOTAL DE DÉBITOS 479,90")};
    e.lancamentos = 3;
    e.soma_centavos = -45000 + 80000 - 2990;
    e.creditos_centavos = 80000;
    e.linhas_de_saldo = 1;
    // The two TOTAL lines are undated amounts; read as entries, they would count the same money
    // twice.
    e.sem_data = 2;
    return e;
}

}  // namespace teste
