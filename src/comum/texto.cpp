/*
 * Prepares text for comparison, measurement and storage, and turns raw bytes into text.
 * forma_comparacao builds on sem_acentos, and the patterns made here go through re().
 * decodificar_texto chooses between the two decoders, and both of its branches end with "\n" line
 * ends, while decodificar_cp1252 called directly leaves them as they were.
 */
#include "comum/texto.h"

#include <QStringDecoder>

namespace arquedoc {

QRegularExpression re(const QString& padrao, QRegularExpression::PatternOptions opcoes) {
    return QRegularExpression(padrao, opcoes | QRegularExpression::UseUnicodePropertiesOption);
}

QRegularExpression re_i(const QString& padrao) {
    return re(padrao, QRegularExpression::CaseInsensitiveOption);
}

QString sem_acentos(const QString& texto) {
    const QString d = texto.normalized(QString::NormalizationForm_D);
    QString r;
    r.reserve(d.size());
    for (QChar c : d) {
        const auto cat = c.category();
        // After NFD "ã" is 'a' followed by a combining tilde; only the tilde falls in these
        // categories.
        if (cat == QChar::Mark_NonSpacing || cat == QChar::Mark_SpacingCombining || cat == QChar::Mark_Enclosing)
            continue;
        r.append(c);
    }
    // Rejoins what NFD split without producing marks, such as Hangul syllables.
    return r.normalized(QString::NormalizationForm_C);
}

QString forma_comparacao(const QString& texto) {
    return sem_acentos(texto).toCaseFolded();
}

QString nfc(const QString& texto) { return texto.normalized(QString::NormalizationForm_C); }

qsizetype contar_caracteres(const QString& texto) {
    qsizetype n = 0;
    for (qsizetype i = 0; i < texto.size(); ++i) {
        // A lone surrogate counts as one character, here as in cortar, so both agree on lengths.
        if (texto.at(i).isHighSurrogate() && i + 1 < texto.size() && texto.at(i + 1).isLowSurrogate()) ++i;
        ++n;
    }
    return n;
}

QString cortar(const QString& texto, qsizetype n) {
    if (n <= 0) return {};
    qsizetype i = 0, contados = 0;
    while (i < texto.size() && contados < n) {
        if (texto.at(i).isHighSurrogate() && i + 1 < texto.size() && texto.at(i + 1).isLowSurrogate()) ++i;
        ++i;
        ++contados;
    }
    // i counts UTF-16 units, not characters: cutting at 2 after 'a' and one surrogate pair gives i
    // = 3.
    return texto.left(i);
}

static QString normalizar_linhas(QString s) {
    // Pairs go first; otherwise each "\r\n" would become two line ends.
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    s.replace(QChar('\r'), QChar('\n'));
    return s;
}

QString decodificar_utf8(const QByteArray& bytes) {
    QByteArray b = bytes;
    if (b.startsWith("\xEF\xBB\xBF")) b.remove(0, 3);
    return normalizar_linhas(QString::fromUtf8(b));
}

bool utf8_valido(const QByteArray& bytes) {
    // decode() is lazy: the text must be materialised before hasError() means anything.
    QStringDecoder dec(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString texto = dec.decode(bytes);
    return !dec.hasError();
}

// Each byte yields exactly one character and no input is refused, which is why it can only serve
// as the second choice.
QString decodificar_cp1252(const QByteArray& bytes) {
    // 0x80-0x9F differ from Latin-1 in Windows-1252.
    static const char16_t faixa[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    QString r;
    r.reserve(bytes.size());
    for (unsigned char c : bytes) {
        if (c >= 0x80 && c <= 0x9F) r.append(QChar(faixa[c - 0x80]));
        else r.append(QChar(c));
    }
    return r;
}

// "ação" in Windows-1252 has 0xE7 followed by 0xE3, which is not valid UTF-8, so the test sends it
// to the fallback.
QString decodificar_texto(const QByteArray& bytes) {
    return utf8_valido(bytes) ? decodificar_utf8(bytes) : normalizar_linhas(decodificar_cp1252(bytes));
}

QString simplificar(const QString& texto) {
    static const QRegularExpression espacos = re(QStringLiteral("\\s+"));
    QString r = texto;
    r.replace(espacos, QStringLiteral(" "));
    return r.trimmed();
}

}  // namespace arquedoc
