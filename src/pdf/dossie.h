#pragma once
// The client dossier: every document of a client grouped by its nature into one
// volume with a cover, an index by group with sheet numbers, continuous numbering,
// bookmarks and, optionally, the processing certificate with each fingerprint.
#include "comum/progresso.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

namespace arquedoc {

struct EntradaDossie {
    QString tipo, nome, caminho, pdf;
    int inicio = 0, paginas = 0;
    QString hash;
};

struct ResultadoDossie {
    QString arquivo;
    std::optional<QString> certidao;
    int documentos = 0;
    int folhas = 0;            // pages of the documents, cover and index not counted
    int tipos = 0;             // groups with a document
    QStringList nao_incluidos; // file names left out
    QStringList motivos;       // "<file name>: <reason>", same order
    std::vector<EntradaDossie> indice;
    int paginas_indice = 0;
};

// A picture made a one-page PDF (one point per pixel), orientation applied and
// transparency flattened on white. Throws Erro when the picture cannot be opened.
using ImagemParaPdf = std::function<void(const QString& imagem, const QString& pdf)>;

// dados_cliente keys: nome, documento, endereco, contato, processo, observacoes.
ResultadoDossie montar_dossie(const QStringList& arquivos, const QString& destino, const QMap<QString, QString>& dados_cliente,
                              bool gerar_certidao_final, const ImagemParaPdf& imagem_para_pdf,
                              const Progresso& progresso = {});

// Pages the index takes for documents of these groups (in volume order).
int paginas_do_indice_dossie(const QStringList& grupos_em_ordem);

}  // namespace arquedoc
