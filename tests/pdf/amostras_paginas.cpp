/*
 * Builds small PDFs in memory from page descriptions, and reads PDF files back as plain values
 * that tests can compare. Building goes through pdf_paginas, which writes the objects in a fixed
 * numbering and leaves the assembly to teste::pdf_de_objetos. Reading relies on external tools:
 * pdftotext gives word positions and qpdf the outline as JSON. The helpers share no state, so they
 * can be called in any order.
 */
#include "amostras_paginas.h"

#include "apoio/apoio.h"

namespace amostra {

// Objects 1 to 3 are the catalogue, the page tree and the font. Page i, counted from 0, is object
// 4 + 2i and its content 5 + 2i, so three pages are objects 4, 6 and 8. An object added before the
// pages would shift all these references.
QByteArray pdf_paginas(const std::vector<PaginaFeita>& paginas) {
    QList<QByteArray> objetos;
    QByteArray kids;
    const int n = int(paginas.size());
    for (int i = 0; i < n; ++i) kids += QByteArray::number(4 + 2 * i) + " 0 R ";
    objetos << "<< /Type /Catalog /Pages 2 0 R >>";
    objetos << "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(n) + " >>";
    objetos << "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>";
    for (const PaginaFeita& p : paginas) {
        QByteArray c;
        // The scale is set without being saved and restored, so it stays in force at the end of
        // the page's content and affects whatever is appended after it.
        if (p.cm_aberto) c += "0.5 0 0 0.5 0 0 cm ";
        // PDF coordinates grow upwards: the first line sits 72 points below the top edge, and each
        // later one 18 points lower.
        double y = p.caixa[3] - 72;
        for (const QString& l : p.linhas) {
            QByteArray t = l.toLatin1();
            // The backslash must be escaped first; done last, it would double the ones added
            // before the parentheses.
            t.replace("\\", "\\\\").replace("(", "\\(").replace(")", "\\)");
            c += "BT /F1 12 Tf " + QByteArray::number(p.caixa[0] + 72) + " " + QByteArray::number(y) + " Td (" + t + ") Tj ET\n";
            y -= 18;
        }
        QByteArray pagina = "<< /Type /Page /Parent 2 0 R /MediaBox [" + QByteArray::number(p.caixa[0]) + " " +
                            QByteArray::number(p.caixa[1]) + " " + QByteArray::number(p.caixa[2]) + " " +
                            QByteArray::number(p.caixa[3]) + "] /Resources << /Font << /F1 3 0 R >> >> ";
        if (p.rotacao) pagina += "/Rotate " + QByteArray::number(p.rotacao) + " ";
        // The page is not in the list yet. For the first page the size is 3, the page becomes
        // object 4 and its content 3 + 2 = 5.
        pagina += "/Contents " + QByteArray::number(objetos.size() + 2) + " 0 R >>";
        objetos << pagina;
        objetos << "<< /Length " + QByteArray::number(c.size()) + " >>\nstream\n" + c + "\nendstream";
    }
    return teste::pdf_de_objetos(objetos, "/Info << /Author (Fulano de Tal) /Producer (Gerador X) /Title (Contrato) >> ");
}

// Page i carries the text "Pagina i", counted from 1, so a test can follow pages after they are
// moved or split.
QByteArray pdf_numerado(int n) {
    std::vector<PaginaFeita> v; v.resize(size_t(n));
    for (int i = 0; i < n; ++i) v[size_t(i)].linhas = QStringList{QStringLiteral("Pagina %1").arg(i + 1)};
    return pdf_paginas(v);
}

QStringList textos_por_pagina(const QString& pdf) {
    QStringList r = teste::texto_pdf(pdf).split(QChar('\f'));
    // A form feed after the last page leaves an empty piece at the end, which is not a page. Only
    // one is removed.
    if (!r.isEmpty() && r.last().trimmed().isEmpty()) r.removeLast();
    for (QString& t : r) t = t.simplified();
    return r;
}

}  // namespace amostra

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace amostra {

// Returns the first word on the page that matches palavra exactly, along with the page's size. The
// result is nullopt when the page or the word is not found. In the tool's output y grows downwards
// from the top.
std::optional<CaixaPalavra> caixa_palavra(const QString& pdf, int pagina, const QString& palavra) {
    const QString xml = QString::fromUtf8(teste::rodar(
        "pdftotext", {"-bbox", "-f", QString::number(pagina), "-l", QString::number(pagina), pdf, "-"}));
    CaixaPalavra c;
    const QRegularExpression pag("<page width=\"([\\d.]+)\" height=\"([\\d.]+)\">");
    const auto mp = pag.match(xml);
    if (!mp.hasMatch()) return std::nullopt;
    c.largura = mp.captured(1).toDouble(), c.altura = mp.captured(2).toDouble();
    const QRegularExpression w("<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" yMax=\"([\\d.]+)\">([^<]*)</word>");
    for (auto it = w.globalMatch(xml); it.hasNext();) {
        const auto m = it.next();
        if (m.captured(5) != palavra) continue;
        c.x0 = m.captured(1).toDouble(), c.y0 = m.captured(2).toDouble();
        c.x1 = m.captured(3).toDouble(), c.y1 = m.captured(4).toDouble();
        return c;
    }
    return std::nullopt;
}

namespace {
// Walks the outline depth first, writing a parent before its children and indenting by two spaces
// per level, as in "  Title -> 3".
void listar(const QJsonArray& itens, int nivel, QStringList& r) {
    for (const QJsonValue& v : itens) {
        const QJsonObject o = v.toObject();
        r << QString(nivel * 2, QChar(' ')) + o.value("title").toString() + " -> " +
                 QString::number(o.value("destpageposfrom1").toInt());
        listar(o.value("kids").toArray(), nivel + 1, r);
    }
}
}  // namespace

// An outline that is missing or cannot be parsed becomes an empty array, so the list comes back
// empty.
QStringList marcadores(const QString& pdf) {
    const QJsonDocument d = QJsonDocument::fromJson(teste::rodar("qpdf", {"--json", "--json-key=outlines", pdf}));
    QStringList r;
    listar(d.object().value("outlines").toArray(), 0, r);
    return r;
}

}  // namespace amostra
