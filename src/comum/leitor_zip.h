#pragma once
// The one reader of .zip archives: folders of documents, office packages and
// workbooks all go through it, under one limits policy. Archives are hostile until
// read: counts, sizes and expansion are bounded, names never leave their folder,
// links are never created, and every failure is a Portuguese message naming the file.
#include "comum/erro.h"
#include "comum/progresso.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

struct zip;  // libzip's archive

namespace arquedoc {

// Limits that keep a hostile archive from filling the disk, the memory, or looping.
struct LimitesCompactado {
    int profundidade = 8;                               // archives inside archives
    std::int64_t bytes = 8LL * 1024 * 1024 * 1024;      // total extracted, per opening
    std::int64_t entradas = 200000;                     // entries, per opening
    double razao = 2000.0;                              // uncompressed / compressed, per entry (bombs)
    std::int64_t por_entrada = 4LL * 1024 * 1024 * 1024;  // one entry, uncompressed
};

// The limits for the parts of a document read into memory (.docx, .pptx, .xlsx):
// 200 MB per part, 1 GB per document, ratio 1000.
LimitesCompactado limites_de_documento();

// What is spent of the limits while one origin is read, nested archives included.
struct OrcamentoCompactado {
    LimitesCompactado limites;
    std::int64_t bytes = 0;
    std::int64_t entradas = 0;
};

// The messages of one kind of archive. limite takes %1 (the file) and %2 (the reason).
struct TextosCompactado {
    QString invalido;
    QString senha;
    QString limite;
};
TextosCompactado textos_de_pasta();      // a .zip the user picked as a folder
TextosCompactado textos_de_documento();  // an office document (.docx, .pptx)

// A limit was passed: the whole reading stops, even inside a nested archive that
// would otherwise just be skipped.
class LimiteExcedido : public Erro {
public:
    using Erro::Erro;
};

class LeitorZip {
public:
    // Opens the archive against a shared budget (kept by the caller across nested archives).
    LeitorZip(const QString& caminho, OrcamentoCompactado& orcamento, TextosCompactado textos = textos_de_pasta());
    // Opens the archive with a budget of its own.
    LeitorZip(const QString& caminho, const LimitesCompactado& limites, TextosCompactado textos = textos_de_pasta());
    ~LeitorZip();
    LeitorZip(const LeitorZip&) = delete;
    LeitorZip& operator=(const LeitorZip&) = delete;

    // True when an entry has that name (exactly, else without case).
    bool existe(std::string_view nome) const;
    // The bytes of the named entry, bounded by the limits; nullopt when it is absent.
    std::optional<QByteArray> ler(std::string_view nome);
    // A file entry as extrair() would write it: its name made safe (kept inside the
    // folder) and the size the archive announces (-1 when it does not say).
    struct Entrada {
        std::uint64_t indice = 0;
        QString relativo;
        std::int64_t tamanho = -1;
    };
    // The file entries, links and folders left out; their count and announced sizes
    // are checked against the limits before anything is read.
    std::vector<Entrada> listar();
    // One listed entry's bytes, through the limits (it counts as one entry read).
    QByteArray ler(const Entrada& entrada);
    // Extracts every file entry below pasta (which must exist); names are kept inside
    // it, links skipped, a name taken twice kept as "nome (2)". Returns the files written.
    int extrair(const QString& pasta, const Progresso& progresso = {});

private:
    void abrir();
    std::int64_t localizar(std::string_view nome) const;

    ::zip* z_ = nullptr;
    OrcamentoCompactado proprio_;
    OrcamentoCompactado& orc_;
    TextosCompactado textos_;
    QString caminho_;
};

}  // namespace arquedoc
