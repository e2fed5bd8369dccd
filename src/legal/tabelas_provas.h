#pragma once
// Evidence tables drawn from the documents of a case: the numbered list of documents,
// the timeline of dates, the clauses of a contract, the amounts in reais and the
// addresses for a summons. Every value keeps its document and page.
#include "comum/progresso.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace arquedoc {

// The document's date: the first dd/mm/aaaa within the first 3000 characters of the
// text, else the file's modification date, "" when neither can be had.
QString _data_no_texto(const QString& caminho, const QString& texto);

struct LinhaDocumento {
    QString rotulo, descricao, data;
    std::optional<int> folhas;  // absent when the format does not record its pages
    QString tipo, arquivo, hash;
};
struct ResultadoTabelaDocumentos {
    QString arquivo;
    int documentos = 0;
    int folhas = 0;  // sum of the known page counts
    std::vector<LinhaDocumento> linhas;
    QStringList sem_folhas;  // documents whose page count is unknown
    QStringList falhas;      // "<nome>: <mensagem>" of documents that could not be read
};
ResultadoTabelaDocumentos tabela_de_documentos(const QStringList& arquivos, const QString& destino,
                                               const QString& prefixo = QStringLiteral("Doc."),
                                               const Progresso& progresso = {});

struct ResultadoCronologiaFolha {
    QString arquivo;
    int eventos = 0;
    int documentos = 0;
    QString inicio, fim;
    QStringList falhas, sem_texto;
};
ResultadoCronologiaFolha cronologia_com_folha(const QStringList& arquivos, const QString& destino,
                                              const Progresso& progresso = {});

struct ResultadoClausulas {
    QString arquivo;
    int clausulas = 0;
    std::optional<int> paginas;  // absent when the file does not record its pages
};
ResultadoClausulas extrair_clausulas(const QString& caminho, const QString& destino, const Progresso& progresso = {});

struct ResultadoValores {
    QString arquivo;
    int valores = 0;
    double soma = 0;
    QStringList falhas, sem_texto;
};
ResultadoValores valores_documentados(const QStringList& arquivos, const QString& destino,
                                      const Progresso& progresso = {});

struct ResultadoEnderecos {
    QString arquivo;
    int enderecos = 0;
    int ocorrencias = 0;
    QStringList falhas, sem_texto;
};
ResultadoEnderecos enderecos_para_citacao(const QStringList& arquivos, const QString& destino,
                                          const Progresso& progresso = {});

}  // namespace arquedoc
