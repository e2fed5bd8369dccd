#pragma once
// Bank statements in PDF: every line that starts with a date and carries a
// comma-decimal amount is an entry, whatever the bank's layout. Written out as a
// spreadsheet with a credit/debit summary or as an OFX file.
#include "banking/lancamento.h"
#include "comum/progresso.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace arquedoc {

// A word of a text line with its horizontal extent (points from the left edge).
struct PalavraLinha {
    QString texto;
    double x0 = 0, x1 = 0;
    bool colada = false;  // written against the word before it
};
struct LinhaExtrato {
    std::vector<PalavraLinha> palavras;
    int pagina = 1;
};
// A line from plain text, one point per character (for layouts without positions).
LinhaExtrato linha_de_texto(const QString& texto, int pagina = 1);

// The statement as read, with what was left out and why.
struct LeituraExtrato {
    std::vector<Lancamento> lancamentos;
    int linhas = 0;             // text lines in the document
    int linhas_de_saldo = 0;    // "SALDO ANTERIOR", "SALDO DO DIA"...: not entries
    QStringList sem_data;       // lines with an amount but no date, left out
    QStringList divergencias;   // entries whose printed balance does not follow
    int sinais_pelo_saldo = 0;  // unsigned amounts whose sign the balance decided
    std::optional<QDate> inicio, fim;  // the period the statement declares
};

// The lines of a statement, in reading order.
LeituraExtrato interpretar_extrato(const std::vector<LinhaExtrato>& linhas);

// Reads a PDF statement; throws Erro with the user's message when the PDF cannot be
// read, has no text (scanned) or holds no entry.
LeituraExtrato ler_extrato(const QString& caminho, const Progresso& progresso = {});
std::vector<Lancamento> ler_extrato_pdf(const QString& caminho, const Progresso& progresso = {});

// A PDF statement, or a spreadsheet / CSV of entries (by extension).
LeituraExtrato ler_movimento(const QString& caminho, const Progresso& progresso = {});
std::vector<Lancamento> ler_lancamentos(const QString& caminho);

// Sheets "Lançamentos" and "Resumo" (and "Conferência" when lines were left out or do
// not add up). Returns destino.
QString planilha_de_extrato(const LeituraExtrato& leitura, const QString& destino);
QString planilha_de_extrato(const std::vector<Lancamento>& lancamentos, const QString& destino);

// OFX 1.02 in SGML form, Latin-1. Returns destino.
QString gerar_ofx(const std::vector<Lancamento>& lancamentos, const QString& destino,
                  const QString& banco = QStringLiteral("000"), const QString& conta = QStringLiteral("00000-0"));
// The file's bytes, for a given generation moment.
QByteArray montar_ofx(const std::vector<Lancamento>& lancamentos, const QString& banco, const QString& conta,
                      const QDateTime& momento);

// AAAAMMDD of an entry's date; today's when it is not a date.
QString data_ofx(const Lancamento& l, const QDate& hoje = QDate::currentDate());

}  // namespace arquedoc
