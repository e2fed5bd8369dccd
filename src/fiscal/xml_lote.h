#pragma once
// Batch tools over fiscal XML: the documents workbook, the numbering gaps of each
// issuer and series, and the distribution of the files into folders.
#include "fiscal/xml_fiscal.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

namespace arquedoc {

// A run of missing numbers, both ends included.
struct Lacuna {
    std::int64_t de = 0;
    std::int64_t ate = 0;
};

struct SequenciaNumeracao {
    QString emitente;
    QString serie;
    QString tipo;
    std::int64_t primeira = 0;
    std::int64_t ultima = 0;
    std::int64_t recebidas = 0;
    // The missing numbers, held as ascending runs: a jump from 1 to 999,999,999 is
    // one run, not a billion entries.
    std::vector<Lacuna> faltando;
    std::int64_t quantidade_faltando = 0;

    // The first n missing numbers, ascending.
    std::vector<std::int64_t> primeiros_faltando(std::size_t n) const;
};

QString planilha_de_xmls(const std::vector<DocumentoFiscal>& notas, const QString& destino, bool incluir_itens = true);

// Sequences with the most missing numbers first.
std::vector<SequenciaNumeracao> conferir_numeracao(const std::vector<DocumentoFiscal>& notas);

// The PDF of the numbering check.
void relatorio_numeracao(const std::vector<SequenciaNumeracao>& sequencias, int notas_lidas, const QString& destino);
// "Faltando: 3, 5, 6  ... e mais 10": whole numbers while they fit largura_pt
// (measured in Helvetica-Bold 9), the tail counting the rest.
QString texto_faltando(const SequenciaNumeracao& s, double largura_pt);

struct ResultadoOrganizacao {
    int organizados = 0;
    QStringList falhas;
    int total = 0;
    QString pasta;
    std::vector<DocumentoFiscal> notas;
    int erros = 0;
    int iguais = 0;       // a file with the same content already in place: left alone
    int renomeados = 0;   // placed as "nome (2).xml" beside a different file of that name
    QStringList mensagens_erro;  // "<file>: <system message>" for each error
    QStringList ignorados;       // files that are not invoices, left where they are
    QStringList divergentes;     // one key, different documents (both placed)
};

ResultadoOrganizacao organizar_xmls(const QString& origem, const QString& destino,
                                    const QString& padrao = QStringLiteral("cnpj/competencia/tipo"),
                                    bool copiar = true, const Progresso& progresso = {});

// The footer items and detail lines a batch of XML adds to a summary: copies merged,
// files left out, keys shared by different documents.
QString resumo_do_lote(int duplicados, const QStringList& ignorados);
QString detalhes_do_lote(const QStringList& falhas, const QStringList& divergentes, const QStringList& ignorados);

// The folders a document goes to under the pattern, each piece safe as one folder name.
QStringList pastas_do_documento(const DocumentoFiscal& d, const QString& padrao);

}  // namespace arquedoc
