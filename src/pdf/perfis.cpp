/*
 * Holds the size limits of each court profile and tests a file's size and page count against them.
 * An absent limit counts as unlimited in the tests and is left out of the texts. Callers pick a
 * profile by its exact name, then hand it to the tests or to the label functions.
 */
#include "pdf/perfis.h"

#include "comum/constantes.h"

#include <charconv>
#include <cmath>

namespace arquedoc {

const std::array<PerfilNomeado, 5> PERFIS_TRIBUNAL{{
    {"TJSP / e-SAJ", {300.0, 30.0, 80.0}},
    {"PJe (geral)", {std::nullopt, 10.0, std::nullopt}},
    {"PJe Trabalhista / CSJT", {std::nullopt, 1.5, std::nullopt}},
    {"Projudi / e-SAJ outros", {std::nullopt, 2.0, 10.0}},
    {"Sem limite", {std::nullopt, std::nullopt, std::nullopt}},
}};

QStringList nomes_perfis() {
    QStringList r;
    for (const auto& p : PERFIS_TRIBUNAL) r << p.q_nome();
    return r;
}

std::optional<PerfilTribunal> perfil_por_nome(const QString& nome) {
    for (const auto& p : PERFIS_TRIBUNAL)
        if (p.q_nome() == nome) return p.perfil;
    return std::nullopt;
}

bool cabe_no_arquivo(const PerfilTribunal& perfil, std::int64_t bytes) {
    // The limit itself still fits: 1.5 MB is 1,572,864 bytes, and one byte more fails.
    return !perfil.mb_arquivo || double(bytes) <= *perfil.mb_arquivo * 1048576.0;
}

bool cabe_na_media_por_pagina(const PerfilTribunal& perfil, std::int64_t bytes, int paginas) {
    // Tests the average, so a heavy page passes when lighter ones offset it: 300 KB over 80 pages
    // allows 24,576,000 bytes in total. A page count of zero is taken as one, which avoids
    // dividing by zero.
    return !perfil.kb_pagina || double(bytes) / double(std::max(paginas, 1)) <= *perfil.kb_pagina * 1024.0;
}

bool dentro_do_limite(const PerfilTribunal& perfil, std::int64_t bytes, int paginas) {
    return cabe_no_arquivo(perfil, bytes) && cabe_na_media_por_pagina(perfil, bytes, paginas);
}

QString numero_curto(double valor) {
    // std::to_chars gives the shortest text that reads back as the same double,
    // with a point whatever the C locale says.
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, valor);
    // std::to_chars writes no terminating zero, so the length has to come from the end pointer.
    return QString::fromLatin1(buf, int(r.ptr - buf));
}

QString texto_limites(const PerfilTribunal& perfil) {
    QStringList partes;
    if (perfil.kb_pagina) partes << numero_curto(*perfil.kb_pagina) + QStringLiteral(" KB por página");
    if (perfil.mb_arquivo) partes << numero_curto(*perfil.mb_arquivo) + QStringLiteral(" MB por arquivo");
    if (perfil.mb_conjunto) partes << numero_curto(*perfil.mb_conjunto) + QStringLiteral(" MB no conjunto");
    // Every file fits a profile without limits: the optimizer only redraws it in grey.
    if (partes.isEmpty()) return QStringLiteral("Sem limite — o arquivo só é refeito se escolher a escala de cinza.");
    return partes.join(SEPARADOR);
}

QString _mostrar_limite(const PerfilTribunal& perfil) {
    return texto_limites(perfil) + QChar('\n') +
           QStringLiteral("O texto selecionável se perde na otimização; aplique o OCR depois se precisar dele de volta.");
}

}  // namespace arquedoc
