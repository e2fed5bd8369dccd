#include "markdown/texto_por_pagina.h"

#include "comum/arquivos.h"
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
        static std::once_flag calar;
        std::call_once(calar, [] { poppler::set_debug_error_function([](const std::string&, void*) {}, nullptr); });
        std::unique_ptr<poppler::document> doc(poppler::document::load_from_file(QFile::encodeName(caminho).toStdString()));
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
        QFile f(caminho);
        if (!f.open(QIODevice::ReadOnly)) return {};
        return {decodificar_utf8(f.readAll())};
    }
    try {
        return {converter_arquivo(caminho)};
    } catch (const std::exception&) {
        return {};
    }
}

}  // namespace arquedoc
