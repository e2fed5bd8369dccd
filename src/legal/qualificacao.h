#pragma once
// Party qualification and the case sheet: the data a petition opens with, each value
// with the document it came from.
#include "comum/progresso.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

namespace arquedoc {

struct ResultadoQualificacao {
    // Field name -> distinct values in order of discovery.
    std::vector<std::pair<QString, QStringList>> dados;
    // Field name -> value -> file name of the first document where it was found.
    QMap<QString, QMap<QString, QString>> fontes;
    QStringList divergentes;  // fields with more than one value, in order of first discovery
    QStringList falhas;       // "<nome>: <mensagem>" of documents that could not be read
    QStringList sem_texto;    // documents read without any text (scans without OCR)

    const QStringList* valores(const QString& campo) const;
};

// The fields, in the order they are looked for.
const QStringList& CAMPOS_QUALIFICACAO();
// The fields in the order the sheet shows them.
const QStringList& ORDEM_FICHA_QUALIFICACAO();

ResultadoQualificacao extrair_qualificacao(const QStringList& arquivos, const Progresso& progresso = {});

struct RelatorioQualificacao {
    QString arquivo;
    int campos = 0;
    QStringList divergentes;
    int documentos = 0;
    QStringList falhas;
    QStringList sem_texto;
};
// Fails with the message for documents without data (typically scans without OCR).
RelatorioQualificacao relatorio_qualificacao(const QStringList& arquivos, const QString& destino,
                                             const Progresso& progresso = {});

struct DadosDoProcesso {
    QString arquivo, processo, orgao, comarca, classe, assunto, autor, reu, valor_causa, juiz, advogados,
        distribuicao;
    int paginas = 0;
};
// Throws Erro when the document cannot be read.
DadosDoProcesso extrair_ficha_processo(const QString& caminho, const Progresso& progresso = {});

struct RelatorioFichaProcesso {
    QString arquivo;
    int fichas = 0;
    QStringList processos;  // distinct case numbers, sorted
    QStringList falhas;
    QStringList sem_texto;
};
RelatorioFichaProcesso relatorio_ficha_processo(const QStringList& arquivos, const QString& destino,
                                                const Progresso& progresso = {});

}  // namespace arquedoc
