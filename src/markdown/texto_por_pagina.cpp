/*
 * Reads a document into a list of page texts, choosing the route by file extension. PDFs go
 * through poppler page by page, each page's layout text being collapsed before it is stored; text
 * files and converted formats give a single element. Failures caught along the way become an empty
 * list, so a caller cannot tell them from a PDF without pages.
 */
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

// Blanks are only remembered, and written as one space when another character follows on the same
// line. So "  A   B  " followed by a newline gives "A B" and the newline: a line break clears the
// pending blank, and inicio suppresses the leading one.
QString recolher_espacos_do_layout(const QString& texto) {
    QString r;
    r.reserve(texto.size());
    bool espaco = false;  // blanks seen since the last character written on this line
    bool inicio = true;   // nothing written on this line yet
    for (const QChar c : texto) {
        if (c == QChar(' ') || c == QChar('\t')) {
            espaco = true;
            continue;
        }
        if (c == QChar('\n') || c == QChar('\r') || c == QChar('\f')) {
            r += c;
            espaco = false;
            inicio = true;
            continue;
        }
        if (espaco && !inicio) r += QChar(' ');
        r += c;
        espaco = false;
        inicio = false;
    }
    return r;
}

QString texto_da_pagina(const poppler::page& pagina) {
    const poppler::byte_array b = pagina.text().to_utf8();
    return recolher_espacos_do_layout(QString::fromUtf8(b.data(), qsizetype(b.size())));
}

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
                // An unreadable page keeps its place as an empty element; skipping it would shift
                // the number of every later page.
                paginas << QString();
                continue;
            }
            paginas << texto_da_pagina(*p);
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
    // Any other extension is converted whole. The wider catch also covers exceptions that are not
    // Erro.
    try {
        return {converter_arquivo(caminho)};
    } catch (const std::exception&) {
        return {};
    }
}

}  // namespace arquedoc
