#pragma once
// Content taken out of documents into editable files: the tables of a PDF into a
// workbook, the data found in documents (CPF, CNPJ, amounts, dates...) into a
// workbook. The readers of other subsystems (layout, page text) come in as functions,
// so this library keeps to its own layer.
#include "comum/progresso.h"
#include "markdown/layout_pdf.h"

#include <QMap>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace arquedoc {

// ---- Tables --------------------------------------------------------------------------

// Walks the pages of a PDF: `cada(pagina, total, tabelas)` with the page's tables, or
// nullptr when their detection failed. Throws Erro naming the file when the PDF
// cannot be opened.
using CadaPaginaTabelas = std::function<void(int pagina, int total, const std::vector<TabelaPdf>* tabelas)>;
using LeitorTabelas = std::function<void(const QString& caminho, const CadaPaginaTabelas& cada)>;

struct ResultadoTabelas {
    QString arquivo;
    int tabelas = 0;
};
ResultadoTabelas extrair_tabelas(const QString& entrada, const QString& saida_xlsx, const LeitorTabelas& ler,
                                 const Progresso& progresso = {});
// "pag{n}", with "_{i}" when the page had more than one table (skipped ones count).
QString nome_aba_tabela(int pagina, int indice, int tabelas_da_pagina);

// ---- Data ------------------------------------------------------------------------------

struct PadraoDado {
    QString nome;
    QRegularExpression padrao;
};
// The named patterns, in their order: CPF, CNPJ, Processo (CNJ), Valor em R$, Data,
// E-mail, Telefone, OAB, CEP. They require the punctuation of the written form.
const std::vector<PadraoDado>& PADROES_DADOS();

struct Achado {
    QString tipo, valor, documento;
    int pagina = 1;
    QString contexto;
};

struct ResultadoDados {
    QString arquivo;
    int achados = 0;
    int documentos = 0;
    std::vector<std::pair<QString, int>> tipos;  // each selected pattern, in pattern order
    QStringList falhas;                          // "<file name>: <message>"
};

// A document's text page by page; an empty list when it cannot be read.
using LeitorPaginas = std::function<QStringList(const QString& caminho)>;

// Findings of the selected patterns in one page text, in pattern then text order.
std::vector<Achado> achar_dados(const QString& texto, const QStringList& tipos, const QString& documento, int pagina);

// tipos: pattern names (every one when empty; unknown names ignored).
ResultadoDados extrair_dados(const QStringList& arquivos, const QString& saida_xlsx, const QStringList& tipos,
                             const LeitorPaginas& ler, const Progresso& progresso = {});

}  // namespace arquedoc
