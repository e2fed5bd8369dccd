#pragma once
// Documents for the qualification and evidence-table tests, made by code: text PDFs
// drawn with libharu (accents through Windows-1252), scans without a text layer,
// damaged and password-locked PDFs, and Word files laid out by LibreOffice.
#include "apoio/apoio.h"
#include "comum/relatorio.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QStringList>
#include <ostream>

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace teste {

// A PDF whose page i holds the lines of paginas[i], one under the other.
inline QString pdf_com_texto(const Pasta& p, const QString& nome, const QList<QStringList>& paginas) {
    arquedoc::Relatorio r;
    for (const QStringList& linhas : paginas) {
        r.nova_pagina();
        double y = 270;
        for (const QString& l : linhas) {
            r.texto(20, y, l, arquedoc::Fonte::Normal, 10);
            y -= 6;
        }
    }
    const QString caminho = p.caminho(nome);
    QDir().mkpath(QFileInfo(caminho).path());
    r.salvar(caminho);
    return caminho;
}

// A scan as a copier makes it without OCR: pages with drawing and no text at all.
inline QString pdf_sem_texto(const Pasta& p, const QString& nome, int paginas = 1) {
    arquedoc::Relatorio r;
    const arquedoc::Cor cinza = arquedoc::Cor::cinza(0.6);
    for (int i = 0; i < paginas; ++i) {
        r.nova_pagina();
        r.retangulo(20, 40, 170, 200, &cinza);
    }
    const QString caminho = p.caminho(nome);
    r.salvar(caminho);
    return caminho;
}

// Bytes that start like a PDF and are nothing of the kind.
inline QString pdf_danificado(const Pasta& p, const QString& nome) {
    return p.escrever(nome, "%PDF-1.4\n1 0 obj << /Type /Catalog /Pages 2 0 R >>\nendobj\nlixo sem xref\n");
}

// A text PDF locked with a user password (qpdf, AES-256).
inline QString pdf_com_senha(const Pasta& p, const QString& nome) {
    const QString aberto = pdf_com_texto(p, QStringLiteral("aberto_") + nome, {{QStringLiteral("Valor de R$ 10,00")}});
    const QString caminho = p.caminho(nome);
    rodar(QStringLiteral("qpdf"), {QStringLiteral("--encrypt"), QStringLiteral("usuario"), QStringLiteral("dono"),
                                   QStringLiteral("256"), QStringLiteral("--"), aberto, caminho});
    return caminho;
}

inline bool tem_libreoffice() { return !QStandardPaths::findExecutable(QStringLiteral("soffice")).isEmpty(); }

// A flat OpenDocument text whose paragraphs each start a new page.
inline QByteArray fodt_paginado(const QStringList& paginas) {
    QByteArray corpo;
    for (int i = 0; i < paginas.size(); ++i)
        corpo += "<text:p text:style-name=\"" + QByteArray(i ? "Q" : "P") + "\">" + paginas[i].toHtmlEscaped().toUtf8() +
                 "</text:p>\n";
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<office:document xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
           "xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\" "
           "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
           "xmlns:fo=\"urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0\" office:version=\"1.2\" "
           "office:mimetype=\"application/vnd.oasis.opendocument.text\">\n"
           "<office:automatic-styles><style:style style:name=\"Q\" style:family=\"paragraph\">"
           "<style:paragraph-properties fo:break-before=\"page\"/></style:style>"
           "<style:style style:name=\"P\" style:family=\"paragraph\"/></office:automatic-styles>\n"
           "<office:body><office:text>\n" +
           corpo + "</office:text></office:body></office:document>\n";
}

// Runs LibreOffice on its own profile inside the test folder.
inline void converter_com_libreoffice(const Pasta& p, const QString& formato, const QString& entrada) {
    rodar(QStringLiteral("soffice"),
          {QStringLiteral("-env:UserInstallation=file://") + p.caminho(QStringLiteral("perfil_lo")), QStringLiteral("--headless"),
           QStringLiteral("--convert-to"), formato, QStringLiteral("--outdir"), QFileInfo(entrada).path(), entrada});
}

// A .docx of these pages. paginado: LibreOffice lays it out first (through .odt), so the
// file records its page count as Word does; otherwise it records none.
inline QString docx_de_paginas(const Pasta& p, const QString& base, const QStringList& paginas, bool paginado) {
    const QString fodt = p.escrever(base + QStringLiteral(".fodt"), fodt_paginado(paginas));
    if (paginado) {
        converter_com_libreoffice(p, QStringLiteral("odt"), fodt);
        converter_com_libreoffice(p, QStringLiteral("docx:MS Word 2007 XML"), p.caminho(base + QStringLiteral(".odt")));
    } else {
        converter_com_libreoffice(p, QStringLiteral("docx:MS Word 2007 XML"), fodt);
    }
    return p.caminho(base + QStringLiteral(".docx"));
}

}  // namespace teste
