/*
 * Builds pipe tables and puts backslashes before characters that Markdown would read as markup;
 * the functions share no state and return new strings.
 */
#include "markdown/tabela_markdown.h"

#include <algorithm>

namespace arquedoc {

// Takes the rows by value because the lambda pads and escapes them in place. A single row still
// yields two lines, the header and its separator.
QString formatar_tabela_markdown(std::vector<QStringList> linhas) {
    if (linhas.empty()) return {};
    qsizetype largura = 0;
    for (const QStringList& l : linhas) largura = std::max(largura, l.size());
    auto linha = [largura](QStringList& cs) {
        while (cs.size() < largura) cs << QString();
        for (QString& c : cs) c.replace(QChar('|'), QStringLiteral("\\|"));
        return QStringLiteral("| ") + cs.join(QStringLiteral(" | ")) + QStringLiteral(" |");
    };
    QStringList saida;
    saida << linha(linhas.front());
    QString sep = QStringLiteral("|");
    for (qsizetype i = 0; i < largura; ++i) sep += QStringLiteral(" --- |");
    saida << sep;
    for (size_t i = 1; i < linhas.size(); ++i) saida << linha(linhas[i]);
    return saida.join(QChar('\n'));
}

// One pass over the source, so the backslashes it adds are not escaped again: "a*b" becomes
// "a\*b".
QString escapar_markdown(const QString& texto) {
    QString r;
    r.reserve(texto.size());
    for (qsizetype i = 0; i < texto.size(); ++i) {
        const QChar c = texto.at(i);
        switch (c.unicode()) {
        case u'\\': case u'*': case u'_': case u'`': case u'~':
            r += QChar('\\');
            break;
        // In "3 < 5" the sign stays bare, and at the end of the text the null QChar matches no
        // case.
        case u'<': {
            // Only where it could open a tag or an autolink ("<Nome", "</", "<!").
            const QChar d = i + 1 < texto.size() ? texto.at(i + 1) : QChar();
            if (d.isLetter() || d == u'/' || d == u'!' || d == u'?') r += QChar('\\');
            break;
        }
        default:
            break;
        }
        r += c;
    }
    return r;
}

// Apply after escapar_markdown, which would double the backslash added here.
QString escapar_inicio_bloco(const QString& bloco) {
    if (bloco.startsWith(QChar('#')) || bloco.startsWith(QChar('>'))) return QChar('\\') + bloco;
    return bloco;
}

}  // namespace arquedoc
