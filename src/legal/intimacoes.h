#pragma once
// The court notices register: notices read from PDFs, the final date of each deadline
// as the user types it, and how near that date is. The program never counts a
// procedural deadline; it keeps the date it is given and warns as it nears.
//
// The register "intimacoes" of the data folder is a list in order of registration;
// records are never removed, so a record's position is its identity for updates.
#include "comum/progresso.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

namespace arquedoc {

// The reading fields of a notice, in the register's order.
struct IntimacaoLida {
    QString arquivo, caminho, processo, orgao, comarca, classe, autor, reu, advogados, disponibilizacao, publicacao,
        teor, hash;
    // Every distinct CNJ number of the document, in order of appearance. More than one
    // is a gazette page with several notices, of which the record keeps the first.
    QStringList processos;
    // The warning for such a document, or "".
    QString aviso() const;
};

// Reads one notice PDF. Erro "Este arquivo não tem texto — se for digitalizado, aplique
// o OCR antes." when the document has (almost) no text; a field not found is "".
IntimacaoLida ler_intimacao(const QString& caminho, const Progresso& progresso = {});

// The register: an empty list before the first notice. A damaged register, or one
// that is not a list, throws Erro (it is kept as it is, never taken for an empty one).
nlohmann::ordered_json carregar_intimacoes();

struct ResultadoRegistro {
    int acrescentadas = 0;
    int repetidas = 0;  // refused as already in the register
    int total = 0;      // records afterwards
    nlohmann::ordered_json novas = nlohmann::ordered_json::array();
};
// Completes and appends the new notices, in one write. A notice is already in the
// register when its file's fingerprint is, or when a record has the same case number,
// publication date and act text (two acts of one case published the same day are two
// deadlines). Safe to call from a worker while the window updates records.
ResultadoRegistro registrar_intimacoes(const std::vector<IntimacaoLida>& novas);

struct AlteracaoIntimacao {
    std::optional<QString> prazo, providencia, situacao;  // only those given change
};
// Updates the record at `indice` and returns it. "Intimação não encontrada." past the
// register; with `hash_esperado`, a record at that position with another fingerprint
// (the register changed since it was shown) is refused instead of changed.
nlohmann::ordered_json atualizar_intimacao(int indice, const AlteracaoIntimacao& alteracao,
                                           const QString& hash_esperado = {});

inline const QString ALERTA_VENCIDO = QStringLiteral("PRAZO VENCIDO");
inline const QString ALERTA_BREVE = QStringLiteral("vence em breve");
inline const QString ALERTA_SEM_PRAZO = QStringLiteral("sem prazo informado");
inline const QString ALERTA_DATA_INVALIDA = QStringLiteral("data inválida");

// A record of the alert view.
struct LinhaIntimacao {
    int indice = 0;  // position in the register
    QString arquivo, caminho, processo, orgao, comarca, classe, autor, reu, advogados, disponibilizacao, publicacao,
        teor, hash, registrada_em, registrada_por, prazo, providencia, situacao;
    std::optional<int> dias;  // from today to the deadline, when it reads as a date
    QString alerta;           // one of the four ALERTA_*, or ""
    QString busca;            // what the filter searches, accent-free and case folded
    bool cumprida() const { return situacao == QLatin1String("cumprida"); }
};

// The deadline typed read as day/month/year (one or two digits, four for the year).
std::optional<QDate> ler_prazo(const QString& prazo);

// The alert view sorted by urgency: overdue (most overdue first), due within 3 days,
// without a date or with an invalid one, then the rest by days. `hoje` defaults to the
// office's today (local date).
std::vector<LinhaIntimacao> intimacoes_com_alerta(const nlohmann::ordered_json& registro,
                                                  std::optional<QDate> hoje = std::nullopt);
std::vector<LinhaIntimacao> intimacoes_com_alerta(std::optional<QDate> hoje = std::nullopt);
// The pieces of the view, for a screen that applies one change without reading the
// whole register again: one record's line, its alert against `hoje`, and the order.
LinhaIntimacao linha_de_intimacao(const nlohmann::ordered_json& registro, int indice, const QDate& hoje);
void definir_alerta(LinhaIntimacao& linha, const QDate& hoje);
void ordenar_por_urgencia(std::vector<LinhaIntimacao>& linhas);

struct TotaisIntimacoes {
    int total = 0, vencidos = 0, breve = 0, sem_prazo = 0;
};
TotaisIntimacoes totais_de_intimacoes(const std::vector<LinhaIntimacao>& linhas);
// "{n} intimação(ões)   ·   {vencidos} com prazo vencido   ·   {breve} vencendo   ·   {sem} sem prazo informado"
QString rodape_de_intimacoes(const TotaisIntimacoes& t);

// The screen's filter: a text found in the case number (with or without its dots and
// dashes), court body, district, class, parties, lawyers, dates, action or file name,
// ignoring accents and case; and which records.
enum class SituacaoFiltro { Todas, Abertas, ComAlerta };
class FiltroIntimacoes {
public:
    FiltroIntimacoes(const QString& texto = {}, SituacaoFiltro situacao = SituacaoFiltro::Todas);
    bool vazio() const { return termo_.isEmpty() && situacao_ == SituacaoFiltro::Todas; }
    bool aceita(const LinhaIntimacao& l) const;

private:
    QString termo_, digitos_;
    SituacaoFiltro situacao_;
};
// Positions in `linhas` of the records the filter accepts, in order.
std::vector<int> filtrar_intimacoes(const std::vector<LinhaIntimacao>& linhas, const FiltroIntimacoes& filtro);

// The spreadsheet of an alert view, with its "Leia antes" sheet; returns `destino`.
QString planilha_de_intimacoes(const std::vector<LinhaIntimacao>& lista, const QString& destino);

}  // namespace arquedoc
