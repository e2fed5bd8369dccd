#pragma once
// Version comparison sentence by sentence, and the timeline of documents by the
// most reliable date each one carries.
#include "comum/progresso.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

namespace arquedoc {

// White space (NBSP included) collapsed, split after . ; : ! ? followed by white
// space (the mark stays with its sentence), pieces trimmed, empty ones dropped.
QStringList dividir_sentencas(const QString& texto);

// A run of equal elements: a[a .. a+n) == b[b .. b+n).
struct BlocoIgual {
    int a = 0, b = 0, n = 0;
    bool operator==(const BlocoIgual&) const = default;
};
// Ratcliff/Obershelp without junk heuristics: the longest run of equal elements
// (ties to the earliest in A, then in B), then the same on both sides of it. Adjacent
// runs are joined; the list ends with the sentinel {len a, len b, 0}. Each longest-run
// search is linear in its stretch (a suffix automaton of the B side), so 10,000
// against 10,000 sentences stays fast however many sentences repeat.
std::vector<BlocoIgual> blocos_iguais(const std::vector<int>& a, const std::vector<int>& b);

struct Edicao {
    enum class Tipo { Igual, Troca, Remocao, Inclusao } tipo = Tipo::Igual;
    int a0 = 0, a1 = 0, b0 = 0, b1 = 0;
    bool operator==(const Edicao&) const = default;
};
// The edit script between two sequences of sentences.
std::vector<Edicao> roteiro_edicao(const QStringList& a, const QStringList& b);

struct ResultadoComparacao {
    QString arquivo;
    int mudancas = 0;    // removed plus included sentences
    int removidos = 0;
    int incluidos = 0;
    int inalteradas = 0;
    double similaridade = 100;  // 0..100, shown rounded half to even
};

// Reads a document as plain text for comparison (Markdown markup stripped). Throws
// Erro naming the file when no converter can read it.
using LeitorComparacao = std::function<QString(const QString& caminho)>;

// The comparison report; caminho_a is the previous version.
ResultadoComparacao comparar_documentos(const QString& caminho_a, const QString& caminho_b, const QString& destino,
                                        const LeitorComparacao& ler, const Progresso& progresso = {});
// "100", "99,5" style: the similarity with `casas` decimals, half to even.
QString formatar_similaridade(double similaridade, int casas);

// ---- Timeline ----------------------------------------------------------------------

struct DocumentoCronologia {
    QString caminho, nome, data, origem_data;
    qint64 kb = 0;
    QString hash;
};
struct ResultadoCronologia {
    QString arquivo;
    int documentos = 0;
    QString periodo;  // "{first} a {last}", or "—"
    std::vector<DocumentoCronologia> itens;  // in timeline order
};

// The camera date of a picture ("dd/mm/aaaa hh:mm"), nullopt for anything else or
// when it has none.
using LeitorDataCamera = std::function<std::optional<QString>(const QString& caminho)>;

// (date, origin): the camera date of a picture, the creation date of a PDF, else the
// file's modification time.
std::pair<QString, QString> data_do_documento(const QString& caminho, const LeitorDataCamera& camera);
// "D:20240315143000-03'00'" -> "15/03/2024 14:30"; nullopt when it is not of that form.
std::optional<QString> data_pdf_legivel(const QString& data_pdf);
// Sort key of "dd/mm/aaaa hh:mm": "aaaammddhhmm", or "99999999".
QString chave_cronologica(const QString& data);

ResultadoCronologia gerar_cronologia(const QStringList& arquivos, const QString& destino, const QString& titulo,
                                     const LeitorDataCamera& camera, const Progresso& progresso = {});

}  // namespace arquedoc
