#pragma once
// Court profiles: the size limits of the electronic filing systems.
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <optional>

namespace arquedoc {

struct PerfilTribunal {
    std::optional<double> kb_pagina;    // largest page, KB
    std::optional<double> mb_arquivo;   // largest file, MB
    std::optional<double> mb_conjunto;  // all files of one filing, MB (shown only)
};

struct PerfilNomeado {
    const char* nome;
    PerfilTribunal perfil;
    QString q_nome() const { return QString::fromUtf8(nome); }
};

// In the order of every choice list; the first is the default.
extern const std::array<PerfilNomeado, 5> PERFIS_TRIBUNAL;

QStringList nomes_perfis();
// The profile of that name, or nullopt.
std::optional<PerfilTribunal> perfil_por_nome(const QString& nome);

// The optimizer's test: the file limit on the size, the page limit on the average page.
bool dentro_do_limite(const PerfilTribunal& perfil, std::int64_t bytes, int paginas);
// Separate halves of the same test, for callers that report which one failed.
bool cabe_no_arquivo(const PerfilTribunal& perfil, std::int64_t bytes);
bool cabe_na_media_por_pagina(const PerfilTribunal& perfil, std::int64_t bytes, int paginas);

// "300 KB por página   ·   30 MB por arquivo   ·   80 MB no conjunto"; for a profile
// without limits, what the optimizer does then.
QString texto_limites(const PerfilTribunal& perfil);
// The limits label of the optimizer screen: the limits, a line break and the warning
// about the text layer.
QString _mostrar_limite(const PerfilTribunal& perfil);

// A number in its shortest decimal form with a point ("1.5", "30").
QString numero_curto(double valor);

}  // namespace arquedoc
