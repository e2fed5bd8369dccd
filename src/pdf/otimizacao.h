#pragma once
// Court size limits: the optimizer ladder, the page-by-page measurement and its report.
#include "comum/progresso.h"
#include "pdf/perfis.h"

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

namespace arquedoc {

struct ResultadoOtimizacao {
    std::optional<int> dpi;        // absent when the file was not redrawn
    std::optional<int> qualidade;  // likewise
    std::int64_t bytes = 0;        // output size
    int paginas = 0;
    std::int64_t original = 0;     // input size
    bool ajustado = false;         // the output fits the profile
    bool intacto = false;          // the output is a byte copy of the input
};

struct DegrauOtimizacao {
    int dpi;
    int qualidade;
};
inline constexpr DegrauOtimizacao ESCADA_OTIMIZACAO[] = {{200, 85}, {170, 78}, {150, 72}, {130, 65}, {110, 58}, {96, 50}};

// Redraws every page as a JPEG picture down the ladder until the file fits the
// profile; a file that already fits (without grey) is copied byte for byte. On long
// files a sample of pages tells which step should fit; that step is drawn in full and
// measured, and the ladder's choice checked against the real sizes.
ResultadoOtimizacao otimizar_pdf(const QString& entrada, const QString& saida, const PerfilTribunal& perfil,
                                 bool cinza = false, const Progresso& progresso = {});

// Every page redrawn once at that step, as the optimizer draws it, to `saida`;
// returns its size. The benchmarks' floor for the optimizer.
std::int64_t _redesenhar(const QString& entrada, const QString& saida, DegrauOtimizacao degrau, bool cinza = false);

struct PaginaMedida {
    int pagina = 0;      // from 1
    double kb = 0;       // size of the page alone
    bool excede = false;
};

struct VerificacaoPaginas {
    QString arquivo;
    std::vector<PaginaMedida> paginas;
    std::vector<PaginaMedida> excedentes;
    double total_kb = 0;
    bool arquivo_excede = false;
    bool conforme = false;
};

// Each page isolated in a PDF of its own (only the resources it really uses, form
// XObjects followed) and measured in memory.
VerificacaoPaginas verificar_paginas(const QString& caminho, const PerfilTribunal& perfil);

// The page check with its A4 report written to `relatorio`.
VerificacaoPaginas _executar_verificacao(const QString& entrada, const PerfilTribunal& perfil,
                                         const QString& nome_perfil, const QString& relatorio,
                                         const Progresso& progresso = {});

// Copies a file byte for byte through a safe output, keeping its modification and
// access times.
void copiar_arquivo_identico(const QString& origem, const QString& destino);

}  // namespace arquedoc
