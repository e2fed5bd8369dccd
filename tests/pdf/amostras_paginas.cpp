#include "amostras_paginas.h"

#include "apoio/apoio.h"

namespace amostra {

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
        if (p.cm_aberto) c += "2 0 0 2 0 0 cm ";
        double y = p.caixa[3] - 72;
        for (const QString& l : p.linhas) {
            QByteArray t = l.toLatin1();
            t.replace("\\", "\\\\").replace("(", "\\(").replace(")", "\\)");
            c += "BT /F1 12 Tf " + QByteArray::number(p.caixa[0] + 72) + " " + QByteArray::number(y) + " Td (" + t + ") Tj ET\n";
            y -= 18;
        }
        QByteArray pagina = "<< /Type /Page /Parent 2 0 R /MediaBox [" + QByteArray::number(p.caixa[0]) + " " +
                            QByteArray::number(p.caixa[1]) + " " + QByteArray::number(p.caixa[2]) + " " +
                            QByteArray::number(p.caixa[3]) + "] /Resources << /Font << /F1 3 0 R >> >> ";
        if (p.rotacao) pagina += "/Rotate " + QByteArray::number(p.rotacao) + " ";
        pagina += "/Contents " + QByteArray::number(objetos.size() + 2) + " 0 R >>";
        objetos << pagina;
        objetos << "<< /Length " + QByteArray::number(c.size()) + " >>\nstream\n" + c + "\nendstream";
    }
    QByteArray pdf = "%PDF-1.4\n";
    QList<qsizetype> posicoes;
    for (int i = 0; i < objetos.size(); ++i) {
        posicoes << pdf.size();
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objetos[i] + "\nendobj\n";
    }
    const qsizetype xref = pdf.size();
    pdf += "xref\n0 " + QByteArray::number(objetos.size() + 1) + "\n0000000000 65535 f \n";
    for (qsizetype p : posicoes) pdf += QByteArray::number(p).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size " + QByteArray::number(objetos.size() + 1) + " /Root 1 0 R /Info << /Author (Fulano de Tal) "
           "/Producer (Gerador X) /Title (Contrato) >> >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

QByteArray pdf_numerado(int n) {
    std::vector<PaginaFeita> v; v.resize(size_t(n));
    for (int i = 0; i < n; ++i) v[size_t(i)].linhas = QStringList{QStringLiteral("Pagina %1").arg(i + 1)};
    return pdf_paginas(v);
}

QStringList textos_por_pagina(const QString& pdf) {
    QStringList r = teste::texto_pdf(pdf).split(QChar('\f'));
    if (!r.isEmpty() && r.last().trimmed().isEmpty()) r.removeLast();
    for (QString& t : r) t = t.simplified();
    return r;
}

}  // namespace amostra
