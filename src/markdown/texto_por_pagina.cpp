#include "markdown/texto_por_pagina.h"

#include "comum/arquivos.h"
#include "comum/desenho_pdf.h"
#include "comum/documentos.h"
#include "comum/erro.h"
#include "comum/texto.h"
#include "markdown/conversao.h"

#include <QFile>

#include <memory>
#include <mutex>
#include <poppler-document.h>
#include <poppler-global.h>
#include <poppler-page.h>

namespace arquedoc {

QStringList texto_por_pagina(const QString& caminho) {
    if (tem_extensao(caminho, QStringLiteral(".pdf"))) {
        std::unique_ptr<poppler::document> doc;
        try {
            doc = abrir_pdf(caminho);
        } catch (const Erro&) {
            return {};  // damaged, locked, or draws too much: a file that cannot be read
        }
        if (!doc || doc->is_locked()) return {};
        QStringList paginas;
        for (int i = 0; i < doc->pages(); ++i) {
            std::unique_ptr<poppler::page> p(doc->create_page(i));
            if (!p) {
                paginas << QString();
                continue;
            }
            const poppler::byte_array b = p->text().to_utf8();
            paginas << QString::fromUtf8(b.data(), qsizetype(b.size()));
        }
        return paginas;
    }
    if (tem_extensao(caminho, QStringLiteral(".md")) || tem_extensao(caminho, QStringLiteral(".markdown")) ||
        tem_extensao(caminho, QStringLiteral(".txt"))) {
        try {
            return {decodificar_utf8(ler_texto_inteiro(caminho))};
        } catch (const Erro&) {
            return {};
        }
    }
    try {
        return {converter_arquivo(caminho)};
    } catch (const std::exception&) {
        return {};
    }
}

}  // namespace arquedoc
