#pragma once
// Merging with an index of sheets, sheet numbering, attachments behind cover sheets
// and the case volume. Inputs that cannot be read are left out before anything is
// laid out, so the sheets listed are the sheets stamped, and each is reported.
#include "comum/progresso.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace arquedoc {

// A PDF left out of a merge: "<file name>: <reason>".
struct ResultadoJuncao {
    QString arquivo;
    int documentos = 0;     // files given
    int paginas = 0;        // pages of the output
    QStringList ilegiveis;  // files left out, with the reason
};
ResultadoJuncao juntar_pdfs(const QStringList& arquivos, const QString& saida, bool com_indice = true,
                            const QString& titulo = QStringLiteral("Índice dos documentos"),
                            const Progresso& progresso = {});

// formato: "{n}" the sheet number, "{t}" the page count. posicao: "inferior-direita",
// "inferior-centro", "superior-direita", anything else bottom left. Placed on the page
// as it is seen (rotation and page box applied).
QString numerar_paginas(const QString& entrada, const QString& saida, const QString& formato = QStringLiteral("fls. {n}"),
                        const QString& posicao = QStringLiteral("inferior-direita"), int inicial = 1,
                        const Progresso& progresso = {});
// The number text of one page.
QString texto_numeracao(const QString& formato, int numero, int total);

using ResultadoSeparadores = ResultadoJuncao;
ResultadoSeparadores montar_com_separadores(const QStringList& arquivos, const QString& saida,
                                            const QMap<QString, QString>& rotulos = {},
                                            const QString& prefixo = QStringLiteral("DOC."),
                                            const Progresso& progresso = {});

struct OpcoesProcesso {
    QString titulo = QStringLiteral("AUTOS DIGITAIS");
    QString parte;
    QString formato = QStringLiteral("fls. {n}");
    QString posicao = QStringLiteral("inferior-direita");
    bool certidao = true;
    // Turns a photo or scan into a one-page PDF at the given path; empty: pictures are
    // left out and reported.
    std::function<void(const QString& imagem, const QString& pdf)> imagem_para_pdf;
};
struct ResultadoProcesso {
    QString arquivo;
    std::optional<QString> certidao;
    int documentos = 0;     // files given
    int folhas = 0;         // pages of the volume
    QStringList ilegiveis;  // files left out, with the reason
};
ResultadoProcesso montar_processo(const QString& numero_processo, const QStringList& arquivos, const QString& destino,
                                  const OpcoesProcesso& opcoes = {}, const Progresso& progresso = {});

// Sheets of an index: how many index pages n rows take when the first page holds
// `primeira` rows and each further one `demais`.
int paginas_de_indice(int linhas, int primeira, int demais);

}  // namespace arquedoc
