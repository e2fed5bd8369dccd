/*
 * Checks the court profiles with their size limits, the labels shown for them, the scale at which
 * pages are rendered and the translation of screen choices into OCR settings. These are
 * calculations and lookups on literal values, so no PDF is opened. The expected numbers sit right
 * at the limits, where a wrong comparison or rounding would show.
 */
#include "pdf/ocr.h"
#include "pdf/perfis.h"

#include <gtest/gtest.h>

using namespace arquedoc;

TEST(PerfisTribunal, TabelaNaOrdemDasListas) {
    EXPECT_EQ(nomes_perfis(), (QStringList{"TJSP / e-SAJ", "PJe (geral)", "PJe Trabalhista / CSJT",
                                          "Projudi / e-SAJ outros", "Sem limite"}));
    const auto tjsp = perfil_por_nome("TJSP / e-SAJ");
    // An unknown name gives an empty optional, as the last line of this test shows, so the value
    // is checked before it is dereferenced.
    ASSERT_TRUE(tjsp);
    EXPECT_EQ(tjsp->kb_pagina, 300.0);
    EXPECT_EQ(tjsp->mb_arquivo, 30.0);
    EXPECT_EQ(tjsp->mb_conjunto, 80.0);
    EXPECT_FALSE(perfil_por_nome("TJXX"));
}

TEST(PerfisTribunal, TesteDeCabimentoPelaMediaDasPaginas) {
    const PerfilTribunal tjsp = *perfil_por_nome("TJSP / e-SAJ");
    const PerfilTribunal csjt = *perfil_por_nome("PJe Trabalhista / CSJT");
    const PerfilTribunal livre = *perfil_por_nome("Sem limite");
    // The page limit applies to the average: 10 * 300 * 1024 bytes over 10 pages is exactly 300 KB
    // and fits, one byte more does not. At 200 pages the 30 MB file averages about 154 KB a page,
    // so the file limit alone refuses it.
    struct Caso {
        const PerfilTribunal* perfil;
        // 64 bits are needed: the last case is 1 << 40 bytes.
        std::int64_t bytes;
        int paginas;
        bool cabe;
    } casos[] = {
        {&tjsp, 10 * 290 * 1024, 10, true},        // average 290 KB
        {&tjsp, 10 * 300 * 1024, 10, true},        // exactly at the limit
        {&tjsp, 10 * 300 * 1024 + 1, 10, false},
        {&tjsp, 300 * 1024 + 1, 0, false},         // no pages counts as one
        {&tjsp, 30LL * 1048576 + 1, 200, false},   // file limit with small pages
        {&csjt, 1572864, 1, true},                 // 1.5 MB exactly
        {&csjt, 1572865, 100, false},
        {&livre, 1LL << 40, 1, true},
    };
    for (const Caso& c : casos)
        EXPECT_EQ(dentro_do_limite(*c.perfil, c.bytes, c.paginas), c.cabe) << c.bytes << " / " << c.paginas;
}

TEST(PerfisTribunal, RotuloDosLimites) {
    EXPECT_EQ(texto_limites(*perfil_por_nome("TJSP / e-SAJ")),
              QString("300 KB por página   ·   30 MB por arquivo   ·   80 MB no conjunto"));
    EXPECT_EQ(texto_limites(*perfil_por_nome("PJe Trabalhista / CSJT")), QString("1.5 MB por arquivo"));
    EXPECT_EQ(texto_limites(*perfil_por_nome("Projudi / e-SAJ outros")),
              QString("2 MB por arquivo   ·   10 MB no conjunto"));
    EXPECT_EQ(texto_limites(*perfil_por_nome("Sem limite")),
              QString("Sem limite — o arquivo só é refeito se escolher a escala de cinza."));
    EXPECT_TRUE(_mostrar_limite(*perfil_por_nome("PJe (geral)"))
                    .endsWith("\nO texto selecionável se perde na otimização; aplique o OCR depois se precisar dele de volta."));
}

TEST(EscalaSegura, LimiteDePixelsEPisoDaEscala) {
    // PDF sizes are in points, 72 to the inch, so 300 dpi is a scale of 300 / 72, about 4.17. An
    // A4 page stays under the pixel cap and keeps it.
    EXPECT_DOUBLE_EQ(_escala_segura(595.28, 841.89, 300), 300.0 / 72.0);
    // A page that would come out at four times the cap renders at half the scale.
    const double s = 300.0 / 72.0;
    // Chosen so that (lado * s) squared is four times MAX_PIXELS_PAGINA. Area grows with the
    // square of the scale, so half the scale brings it exactly to the cap.
    const double lado = std::sqrt(4 * MAX_PIXELS_PAGINA) / s;
    EXPECT_NEAR(_escala_segura(lado, lado, 300), s / 2, 1e-9);
    EXPECT_NEAR((lado * _escala_segura(lado, lado, 300)) * (lado * _escala_segura(lado, lado, 300)), MAX_PIXELS_PAGINA,
                1.0);
    EXPECT_DOUBLE_EQ(_escala_segura(1e7, 1e7, 300), 0.2);  // never below 0.2
    EXPECT_DOUBLE_EQ(_escala_segura(0, 0, 200), 200.0 / 72.0);  // unreadable size
}

// Unknown choices fall back to a default instead of failing: Portuguese for the language and 300
// for the resolution.
TEST(EscolhasDaTela, IdiomaEResolucao) {
    EXPECT_EQ(codigo_idioma("Português"), QString("por"));
    EXPECT_EQ(codigo_idioma("Português + Inglês"), QString("por+eng"));
    EXPECT_EQ(codigo_idioma("Inglês"), QString("eng"));
    EXPECT_EQ(codigo_idioma("Espanhol"), QString("spa"));
    EXPECT_EQ(codigo_idioma("Klingon"), QString("por"));
    EXPECT_EQ(dpi_da_escolha("200 dpi (rápido)"), 200);
    EXPECT_EQ(dpi_da_escolha("400 dpi (documento ruim)"), 400);
    EXPECT_EQ(dpi_da_escolha("qualquer"), 300);
}
