#pragma once
// Folders, archives and file collection: a folder, a .zip, or a folder with .zip
// files inside all become one flat, sorted list of files. Archives go to temporary
// folders that live until the program closes.
#include "comum/arquivos.h"
#include "comum/leitor_zip.h"
#include "comum/progresso.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <vector>

namespace arquedoc {

// True when the path is an existing file ending (without case) in .zip, .7z or .rar.
bool eh_compactado(const QString& caminho);

struct PastaAberta {
    QString pasta;
    bool extraido = false;
    std::optional<int> arquivos;  // entries extracted (absent for an ordinary folder)
    bool temporario = false;
};

// A folder unchanged, or a .zip extracted into a new temporary folder.
PastaAberta abrir_como_pasta(const QString& caminho, const Progresso& progresso = {},
                             const LimitesCompactado& limites = {});

struct Colecao {
    QStringList arquivos;  // full paths, sorted
    QStringList visiveis;  // the same files as the user sees them: relative to the origin, archives as folders
    int zips = 0;          // archives opened to find them
};

// Matching files under a folder or archive; extensions with their dot (".pdf").
Colecao coletar_arquivos(const QString& origem, const QStringList& extensoes, bool subpastas = true,
                         bool compactados = true, const Progresso& progresso = {},
                         const LimitesCompactado& limites = {});

// A .zip's matching files read straight from it, for a caller that only reads them:
// nothing is extracted. They come in the order and under the names coletar_arquivos
// gives them ("notas.zip/pasta/a.xml"), under the same limits.
// What a .zip holds, from its listing alone: every file, those of the given kinds, and
// whether archives sit inside (read the way CompactadoLido reads them). The last archive
// counted is remembered while unchanged, so a count for the screen and the check of the
// run that follows list it once.
struct ConteudoZip {
    int arquivos = 0;
    int compativeis = 0;
    bool compactados_dentro = false;
};
ConteudoZip conteudo_do_zip(const QString& zip, const QStringList& extensoes);

class CompactadoLido {
public:
    struct Arquivo {
        QString ordem;  // the path as the user sees it
        LeitorZip::Entrada entrada;
    };
    explicit CompactadoLido(const QString& zip, const LimitesCompactado& limites = {});
    // Matching files, extensions with their dot; nullopt when the archive holds other
    // archives (those are collected through coletar_arquivos).
    std::optional<std::vector<Arquivo>> arquivos(const QStringList& extensoes);
    // One file's bytes (not thread-safe: read on one thread, parse on many).
    QByteArray ler(const Arquivo& a) { return zip_.ler(a.entrada); }

private:
    QString prefixo_;
    LeitorZip zip_;
};

}  // namespace arquedoc
