#pragma once
// Photos and screenshots made into one indexed PDF: opening (orientation applied once),
// the capture date, the kind of picture and its enhancement, the image item, the
// build that fits a court profile, and the split of an oversized file. Shared with the
// case volume, the dossier, metadata removal and the chronology.
#include "comum/progresso.h"
#include "pdf/perfis.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <vips/vips8>

namespace arquedoc {

// The one list of image extensions of the program (compared with the lower-cased one).
extern const QStringList EXTENSOES_IMAGEM;
bool eh_imagem(const QString& caminho);

// The widest picture any build draws (the first attempt's width): an item keeps its
// enhanced picture at most this wide.
constexpr int LARGURA_GUARDADA = 2400;

// The decoded picture, EXIF orientation applied once, as 8-bit RGB or 8-bit grey.
// Throws Erro with a Portuguese message when the file cannot be read as an image.
// Pixels are decoded lazily; a truncated file fails when they are read.
vips::VImage abrir_imagem(const QString& caminho);

// Capture date "dd/mm/aaaa hh:mm" from EXIF (DateTimeOriginal, then
// DateTimeDigitized, then DateTime), a value of another shape as it was stored, or
// nullopt (no usable date, a zero date, unreadable file). Never throws.
std::optional<QString> data_captura(const QString& caminho);
// The file's modification time "dd/mm/aaaa hh:mm" in local time, "" when unreadable.
QString _data_arquivo(const QString& caminho);

// "print", "documento" or "cena".
QString classificar_imagem(const vips::VImage& imagem);
// The enhancement that suits the kind; grey for "documento".
vips::VImage realcar_imagem(const vips::VImage& imagem, const QString& tipo, double forca = 1.0);

// An enhanced picture written to a private temporary file, removed when the last
// item holding it goes: 500 photos do not sit in memory. Beside it, the JPEG the
// first build draws (the picture at its size, at the best quality), made while the
// picture was in memory: a build without limits encodes nothing, and the sizes of
// the first build are known before any is made.
class ImagemGuardada {
public:
    ImagemGuardada(QString arquivo, int largura, int altura, int bandas, QString jpeg = {}, std::int64_t bytes_jpeg = 0,
                   bool jpeg_cinza = false)
        : arquivo_(std::move(arquivo)), jpeg_(std::move(jpeg)), bytes_jpeg_(bytes_jpeg), largura_(largura),
          altura_(altura), bandas_(bandas), jpeg_cinza_(jpeg_cinza) {}
    ~ImagemGuardada();
    ImagemGuardada(const ImagemGuardada&) = delete;
    ImagemGuardada& operator=(const ImagemGuardada&) = delete;
    const QString& arquivo() const { return arquivo_; }
    int largura() const { return largura_; }
    int altura() const { return altura_; }
    bool cinza() const { return bandas_ == 1; }
    vips::VImage carregar() const;
    // The JPEG at QUALIDADE_GUARDADA and the stored size; empty when there is none.
    const QString& jpeg() const { return jpeg_; }
    std::int64_t bytes_jpeg() const { return bytes_jpeg_; }
    // The JPEG's own channels (the encoder's input, not always the stored picture's).
    bool jpeg_cinza() const { return jpeg_cinza_; }

private:
    QString arquivo_, jpeg_;
    std::int64_t bytes_jpeg_;
    int largura_, altura_, bandas_;
    bool jpeg_cinza_;
};

// The JPEG quality of the first build, at which each item keeps its picture encoded.
constexpr int QUALIDADE_GUARDADA = 92;

// An image prepared for a PDF.
struct ItemImagem {
    QString caminho;  // source file; identity of the item in a list
    QString nome;     // file name without folders
    std::shared_ptr<const ImagemGuardada> imagem;  // the enhanced picture
    QString tipo;     // print, documento, cena
    QString data;     // "dd/mm/aaaa hh:mm", a date of another shape, or ""
    bool tem_exif = false;
    QString hash;     // SHA-256 of the source file
    QString legenda;
};

// Opens, classifies (unless tipo_forcado), enhances, dates and fingerprints one file.
// Throws Erro when it cannot be opened or read whole.
ItemImagem preparar_item(const QString& caminho, double forca = 1.0,
                         const std::optional<QString>& tipo_forcado = std::nullopt);

struct OpcoesPdfImagens {
    QString titulo;
    PerfilTribunal perfil;  // only kb_pagina and mb_arquivo count; empty: no limit
    int por_pagina = 1;     // 1, 2 or 4
    bool indice = true;
    bool hash = true;
};

struct ResultadoPdfImagens {
    int qualidade = 0;
    int largura = 0;
    std::int64_t bytes = 0;
    int paginas = 0;       // estimated: ceil(items / por_pagina) + 1 with the index
    bool ajustado = false;
};

// Builds at the best quality first and lower only while the file exceeds the profile;
// reports "Gerando o PDF (tentativa {n} de 7)..." before each attempt.
ResultadoPdfImagens gerar_pdf_de_imagens(const std::vector<ItemImagem>& itens, const QString& saida,
                                         const OpcoesPdfImagens& opcoes = {}, const Progresso& progresso = {});

// The file itself when it is within mb_maximo MB; otherwise parts "<base> - parte NN.pdf"
// beside it (earlier parts of the same base removed first), in order.
QStringList dividir_pdf(const QString& caminho, double mb_maximo, const Progresso& progresso = {});

// Greedy word wrap; an empty text gives one empty line.
QStringList _quebrar_texto(const QString& texto, double largura_mm, bool negrito, double tamanho_pt);

// Sorting key of "Ordenar por data": 15/03/2024 14:05 -> 2024031514:05.
QString chave_data(const QString& data);

// ---- The whole report, as the screen's "GERAR PDF" and the command line run it ----

struct ItensPreparados {
    std::vector<ItemImagem> itens;
    QStringList nao_incluidas;  // "<file name>: <reason>"
    int compactados = 0;
};
// Files, folders and .zip archives (sub-folders and inner archives followed) to
// prepared items in the given order (a folder's files sorted), a file named twice kept
// once. Files that cannot be read are listed with their reason, never dropped silently.
ItensPreparados preparar_itens(const QStringList& entradas, const Progresso& progresso = {});

struct ResultadoRelatorioImagens {
    ResultadoPdfImagens pdf;
    QStringList arquivos;        // the PDF, or its parts
    int imagens = 0;
    QStringList nao_incluidas;   // as given, for the summary
    int paginas_excedentes = 0;  // pages above the profile's page limit, measured one by one
    QString certidao;            // empty when none was asked
};

// gerar_pdf_de_imagens, the split when asked and needed, the page-by-page check and
// the processing certificate (the included images and the files written).
ResultadoRelatorioImagens relatorio_de_imagens(const std::vector<ItemImagem>& itens, const QString& saida,
                                               const OpcoesPdfImagens& opcoes, bool dividir, bool certidao,
                                               const QStringList& nao_incluidas = {},
                                               const QString& nome_perfil = {}, const Progresso& progresso = {});

}  // namespace arquedoc

namespace arquedoc {

// The suggested file name of a report: the title's letters and digits (accented ones
// too), spaces, "-" and "_", trimmed, or "documentos"; plus ".pdf".
QString nome_sugerido_pdf(const QString& titulo);

// "Pronto: {p} página(s)   ·   {k} KB   ·   {q} KB por página".
QString resumo_imagens(const ResultadoRelatorioImagens& r);
// What the user must know before filing: limits not met, pages over the limit, files
// left out. Empty when there is nothing.
QStringList avisos_imagens(const ResultadoRelatorioImagens& r);

}  // namespace arquedoc
