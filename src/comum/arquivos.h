#pragma once
// Files: temporary folders of the run, outputs that only appear when complete,
// and the user's folders.
#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <cstdint>

namespace arquedoc {

// ---- Temporary folders -------------------------------------------------------------
// Every temporary folder is created directly in the system's temporary folder, with
// mode 0700, under the prefix below, and recorded until limpar_temporarios().
// Safe for concurrent use from worker threads.
QString pasta_temporaria_base();        // "<tmp>/vortelin_"
QString nova_pasta_temporaria();        // a new recorded folder
bool eh_temporario(const QString& caminho);  // plain prefix test on the path text
QStringList temporarios_abertos();      // in creation order
void limpar_temporarios();              // deletes every recorded folder, ignoring errors
// Folder names carry the owner's process number. Removes the folders of our user
// whose process is gone (a killed run); never a live process's, never through a
// link. Runs once by itself before the run's first temporary folder.
void remover_temporarios_abandonados();

// ---- Safe outputs ------------------------------------------------------------------
// Writes go to a hidden temporary name in the destination folder (same extension, so
// outside programs that look at it are happy); concluir() renames it into place.
// If the object dies first, the temporary file is removed and the destination is
// left as it was.
// The writers (qpdf, libharu, libxlsxwriter, the browser) may lose a write error at
// close: a full disk leaves a cut file behind a success. concluir() therefore
// checks that the file is whole before the rename: the sync and close results, and
// what the writer declared it must hold (its size, or a PDF that opens without
// repair with its pages, or a zip package that opens). A byte copy of a user's file
// declares its size, never its content: a damaged original is copied as it is.
class SaidaSegura {
public:
    explicit SaidaSegura(QString destino);
    ~SaidaSegura();
    SaidaSegura(const SaidaSegura&) = delete;
    SaidaSegura& operator=(const SaidaSegura&) = delete;

    const QString& destino() const { return destino_; }
    const QString& temporario() const { return temporario_; }
    // What the file must hold, checked by concluir().
    enum class Conteudo { Livre, Pdf, PacoteZip };
    void esperar_tamanho(std::int64_t bytes) { tamanho_esperado_ = bytes; }
    // paginas < 0: any number of pages, but at least one.
    void esperar_pdf(int paginas = -1) {
        conteudo_ = Conteudo::Pdf;
        paginas_esperadas_ = paginas;
    }
    // conferidas: parts the writer already checked whole as it packed them (not
    // inflated again).
    void esperar_pacote_zip(QStringList conferidas = {}) {
        conteudo_ = Conteudo::PacoteZip;
        partes_conferidas_ = std::move(conferidas);
    }
    // Flushes the temporary file to disk, checks it and renames it over the
    // destination. Throws Erro (and removes the temporary file) when it is missing,
    // cut or damaged, or when the sync or the rename fails.
    void concluir();
    bool concluida() const { return concluida_; }

private:
    QString destino_;
    QString temporario_;
    bool concluida_ = false;
    std::int64_t tamanho_esperado_ = -1;
    int paginas_esperadas_ = -1;
    Conteudo conteudo_ = Conteudo::Livre;
    QStringList partes_conferidas_;
};

// The Portuguese phrase of a system error number (see comum/mensagens.h).
QString erro_do_sistema(int codigo);

// Removes the partial files a killed writer left beside `destino`: those of a
// process that is gone, and ownerless or own ones older than an hour.
void remover_parciais_abandonados(const QString& destino);

// Writes bytes to a file atomically (temporary name, fsync, rename).
void gravar_arquivo(const QString& destino, const QByteArray& dados);
// Reads a whole file; throws Erro with the system's message, or naming the limit
// when the file is larger.
QByteArray ler_arquivo(const QString& caminho, std::int64_t limite = -1);
// A plain text read whole (.txt, .md) takes about four times its size in memory
// once decoded and converted: bounded so a huge log cannot exhaust it.
constexpr std::int64_t LIMITE_TEXTO_INTEIRO = 64LL * 1024 * 1024;
QByteArray ler_texto_inteiro(const QString& caminho);

// Refuses an output that is, canonically, one of the inputs. Throws Erro with
// "O arquivo de saída não pode ser um dos arquivos de origem. Escolha outro nome."
void verificar_saida_distinta(const QStringList& entradas, const QString& saida);
bool mesmo_arquivo(const QString& a, const QString& b);

// Creates the folder of a file path (and parents) when missing.
void garantir_pasta_de(const QString& arquivo);

// ---- Names -------------------------------------------------------------------------
QString nome_base(const QString& caminho);          // "a/b/c.pdf" -> "c.pdf"
QString sem_extensao(const QString& caminho);       // "a/b/c.tar.gz" -> "a/b/c.tar"
QString nome_sem_extensao(const QString& caminho);  // "a/b/c.pdf" -> "c"
QString pasta_de(const QString& caminho);           // "a/b/c.pdf" -> "a/b"
bool tem_extensao(const QString& caminho, const QString& extensao);  // without case
// "nome.pdf", "nome (2).pdf", "nome (3).pdf"... the first that does not exist.
QString nome_livre(const QString& caminho);

// nome_livre for many files written in one run: a counter per name remembers the
// numbers already taken, so n files of one name cost n look-ups instead of n².
// Names are only ever added during the run (nothing deleted in between).
class NomesLivres {
public:
    QString livre(const QString& caminho);

private:
    QHash<QString, int> proximo_;
};

// ---- User folders ------------------------------------------------------------------
QString pasta_pessoal();
QString pasta_downloads();   // ~/Downloads when it exists, else the home folder
QString pasta_documentos();  // ~/Documents

}  // namespace arquedoc
