#pragma once
// The tool catalogue: one constant entry per tool, in the order of the home page.
#include <QString>
#include <QStringList>
#include <array>
#include <cstddef>
#include <utility>
#include <vector>

namespace arquedoc {

struct TipoArquivo {
    const char* rotulo;
    const char* padroes;  // "*.pdf *.md"
};

struct EntradaCatalogo {
    const char* chave;
    const char* titulo;
    const char* subtitulo;
    const char* etiqueta;
    const char* origem;
    std::array<TipoArquivo, 3> tipos;
    int n_tipos;
    const char* sufixo;
    const char* saida;
    bool varios;
    bool pasta;
    bool sem_destino;
    const char* modulo;  // "contabil" or "" (legal)
    bool sem_origem;
    const char* segunda_origem;

    QString q_chave() const { return QString::fromUtf8(chave); }
    QString q_titulo() const { return QString::fromUtf8(titulo); }
    QString q_subtitulo() const { return QString::fromUtf8(subtitulo); }
    QString q_etiqueta() const { return QString::fromUtf8(etiqueta); }
    QString q_origem() const { return QString::fromUtf8(origem); }
    QString q_sufixo() const { return QString::fromUtf8(sufixo); }
    QString q_saida() const { return QString::fromUtf8(saida); }
    QString q_modulo() const { return QString::fromUtf8(modulo); }
    bool contabil() const { return modulo[0] != '\0'; }
    // (label, patterns) pairs, without the "Todos os arquivos" that dialogs append.
    std::vector<std::pair<QString, QString>> lista_tipos() const;
    // Qt dialog filter text: "PDF (*.pdf);;Todos os arquivos (*.*)".
    QString filtro_dialogo() const;
};

inline constexpr std::size_t N_FERRAMENTAS = 69;
extern const std::array<EntradaCatalogo, N_FERRAMENTAS> FERRAMENTAS;

// The entry of a key, or nullptr.
const EntradaCatalogo* entrada_catalogo(const QString& chave);
// Number of tools of a module ("juridico" or "contabil").
int contar_ferramentas(const QString& modulo);

}  // namespace arquedoc
