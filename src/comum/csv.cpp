/*
 * Picks a CSV text's separator by counting candidates, and splits the text into rows in one pass
 * that tracks quotes.
 */
#include "comum/csv.h"

namespace arquedoc {

QChar separador_csv(const QString& texto) {
    // A few lines, not just the first: reports often open with a title line.
    const QString amostra = texto.left(4000).section(QChar('\n'), 0, 19);
    QChar sep = QChar(',');
    qsizetype melhor = amostra.count(QChar(','));
    for (QChar c : {QChar(';'), QChar('\t'), QChar('|')}) {
        const qsizetype k = amostra.count(c);
        // Strictly greater, so a tie keeps the earlier candidate: 3 commas and 3 semicolons give
        // the comma, as does a sample with none.
        if (k > melhor) {
            melhor = k;
            sep = c;
        }
    }
    return sep;
}

std::vector<QStringList> ler_linhas_csv(const QString& texto, QChar sep) {
    std::vector<QStringList> linhas;
    QStringList atual;
    QString campo;
    bool aspas = false, algo = false;
    for (qsizetype i = 0; i < texto.size(); ++i) {
        const QChar c = texto.at(i);
        if (aspas) {
            if (c == u'"') {
                // A doubled quote stands for one: "a""b" reads as a"b.
                if (i + 1 < texto.size() && texto.at(i + 1) == u'"') {
                    campo += c;
                    ++i;
                } else {
                    aspas = false;
                }
            } else {
                campo += c;
            }
            continue;
        }
        // Quotes open only at the start of a field; in 5" the mark is plain text.
        if (c == u'"' && campo.isEmpty()) {
            aspas = true;
            algo = true;
        } else if (c == sep) {
            atual << campo;
            campo.clear();
            algo = true;
        } else if (c == u'\n' || c == u'\r') {
            // Takes \r\n as one line end, not two.
            if (c == u'\r' && i + 1 < texto.size() && texto.at(i + 1) == u'\n') ++i;
            atual << campo;
            linhas.push_back(atual);
            atual.clear();
            campo.clear();
            algo = false;
        } else {
            campo += c;
            algo = true;
        }
    }
    // Closes a last row without a line end; algo keeps a lone "" as one empty field.
    if (algo || !campo.isEmpty() || !atual.isEmpty()) {
        atual << campo;
        linhas.push_back(atual);
    }
    return linhas;
}

}  // namespace arquedoc
