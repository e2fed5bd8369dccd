#pragma once
// A .docx written with libzip and pugixml: paragraphs in the styles Word and
// LibreOffice know by id (Normal, Heading1-3, ListBullet with its numbering, Quote,
// TableGrid), runs bold or italic, and tables.
#include "comum/progresso.h"
#include "markdown/renderizacao.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

namespace arquedoc {

class DocumentoWord {
public:
    struct Trecho {
        QString texto;
        bool negrito = false, italico = false;
    };
    DocumentoWord();
    ~DocumentoWord();
    // estilo: "" (Normal), "Heading1".."Heading3", "ListBullet", "Quote".
    void paragrafo(const std::vector<Trecho>& trechos, const QString& estilo = {});
    void paragrafo(const QString& texto, const QString& estilo = {}) { paragrafo(std::vector<Trecho>{Trecho{texto}}, estilo); }
    // Rows of cells; the first row bold. Columns: the longest row.
    void tabela(const std::vector<QStringList>& linhas);
    // Through a safe output, checked to open as a zip package.
    void salvar(const QString& destino) const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// The Markdown parser of the renderer, handed in (it lives in another subsystem).
struct LeitorMarkdown {
    std::function<QString(const QString& caminho)> converter;             // a PDF to Markdown text
    std::function<std::vector<Bloco>(const QString& texto)> blocos;       // Markdown blocks
    std::function<std::vector<arquedoc::Trecho>(const QString&)> trechos;  // inline pieces
    std::function<QString(const QString&)> sem_marcacao;                  // inline markup stripped
};

struct ResultadoWord {
    QString arquivo;
};
ResultadoWord pdf_para_word(const QString& entrada, const QString& saida, const LeitorMarkdown& leitor,
                            const Progresso& progresso = {});

}  // namespace arquedoc
