/*
 * Reads one document into page texts, then derives from them a single-line text and a line-by-line
 * text for searching. The extension picks the path: a PDF gives real pages, a picture one empty
 * page, and other formats the pages of texto_por_pagina, without markup unless they are plain text
 * or Markdown. A document that yields no pages ends in an Erro, while one with empty pages is
 * returned for the caller to judge with sem_texto.
 */
#include "legal/texto_documento.h"

#include "comum/arquivos.h"
#include "comum/documentos.h"
#include "comum/erro.h"
#include "comum/leitor_zip.h"
#include "comum/texto.h"
#include "comum/xml.h"
#include "markdown/renderizacao.h"
#include "markdown/texto_por_pagina.h"

#include <QFileInfo>
#include <pugixml.hpp>

namespace arquedoc {

namespace {

bool eh_figura(const QString& caminho) {
    for (const char* e : {".jpg", ".jpeg", ".png", ".tif", ".tiff", ".bmp", ".webp", ".heic"})
        if (tem_extensao(caminho, QLatin1String(e))) return true;
    return false;
}

}  // namespace

// Takes an index from 0 and returns a page from 1. Without real pages, the answer is known only
// when the whole document has one sheet.
std::optional<int> TextoDoDocumento::folha_do_trecho(int i) const {
    if (paginado) return i + 1;
    if (folhas && *folhas == 1) return 1;
    return std::nullopt;
}

// Returns the count stored in the file's properties, not a computed one. A missing, unreadable or
// non-positive value gives nullopt.
std::optional<int> paginas_docx(const QString& caminho) {
    try {
        LeitorZip zip(caminho, limites_de_documento(), textos_de_documento());
        const std::optional<QByteArray> app = zip.ler("docProps/app.xml");
        if (!app) return std::nullopt;
        pugi::xml_document doc;
        if (!doc.load_buffer(app->constData(), size_t(app->size()), pugi::parse_default & ~pugi::parse_doctype))
            return std::nullopt;
        const pugi::xml_node paginas = xml::filho(xml::filho(doc, "Properties"), "Pages");
        bool ok = false;
        const int n = QString::fromUtf8(paginas.text().get()).trimmed().toInt(&ok);
        if (ok && n > 0) return n;
    } catch (const Erro&) {
    }
    return std::nullopt;
}

QString linha_de_falha(const QString& caminho, const QString& mensagem) {
    const QString nome = nome_base(caminho);
    // Avoids naming the file twice when the message already does.
    return mensagem.contains(nome) ? mensagem : nome + QStringLiteral(": ") + mensagem;
}

QString aviso_sem_texto(const QString& caminho) {
    return QStringLiteral("%1: sem texto — se for digitalizado, aplique o OCR antes.").arg(nome_base(caminho));
}

TextoDoDocumento texto_do_documento(const QString& caminho) {
    if (!QFileInfo(caminho).isFile())
        throw Erro(QStringLiteral("O arquivo %1 não foi encontrado.").arg(nome_base(caminho)));
    TextoDoDocumento t;
    if (tem_extensao(caminho, QStringLiteral(".pdf"))) {
        t.paginas = texto_por_pagina(caminho);
        // The PDF is opened a second time only to learn why no pages came back.
        if (t.paginas.isEmpty()) {
            // The opener's own words for a damaged, locked or empty file.
            const LeituraPaginas l = ler_paginas_pdf(caminho);
            throw Erro(l.paginas ? QStringLiteral("Não foi possível ler o texto do PDF %1.").arg(nome_base(caminho))
                                 : l.problema);
        }
        t.folhas = int(t.paginas.size());
        t.paginado = true;
    } else if (eh_figura(caminho)) {
        t.folhas = 1;  // a picture is one sheet and holds no text layer
        t.paginas = QStringList{QString()};
    } else {
        t.paginas = texto_por_pagina(caminho);
        if (t.paginas.isEmpty())
            throw Erro(QStringLiteral("Não foi possível ler o documento %1.").arg(nome_base(caminho)));
        // Office files come through the Markdown converter: read its text, not its markup
        // ("**CLÁUSULA PRIMEIRA**" is a clause heading at a line start).
        const bool texto_puro = tem_extensao(caminho, QStringLiteral(".txt")) || tem_extensao(caminho, QStringLiteral(".md")) ||
                                tem_extensao(caminho, QStringLiteral(".markdown"));
        if (!texto_puro)
            for (QString& pagina : t.paginas) pagina = texto_sem_marcacao(pagina);
        // Sets the count but leaves paginado false: a .docx of five pages reports the total, yet
        // folha_do_trecho gives no page for its excerpts.
        if (tem_extensao(caminho, QStringLiteral(".docx"))) t.folhas = paginas_docx(caminho);
    }
    // Must follow the markup removal, since both joined texts are built from paginas.
    t.plano = simplificar(t.paginas.join(QChar(' ')));
    QStringList linhas;
    for (const QString& pagina : std::as_const(t.paginas))
        for (const QString& l : pagina.split(QChar('\n'))) {
            const QString s = simplificar(l);
            if (!s.isEmpty()) linhas << s;
        }
    t.linhas = linhas.join(QChar('\n'));
    return t;
}

}  // namespace arquedoc
