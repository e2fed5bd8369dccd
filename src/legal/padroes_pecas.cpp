/*
 * Holds the patterns and word lists that read personal details, addresses and clause headings from
 * a filing. The fixed patterns go through padrao, so they ignore case, and are built once on first
 * use. The street expression is kept as text because both address patterns embed it, and the
 * second also embeds the shared CEP pattern with its digit guards.
 */
#include "legal/padroes_pecas.h"

#include "legal/padroes.h"

namespace arquedoc {

const QRegularExpression& PADRAO_RG_P() {
    static const QRegularExpression p = padrao(QStringLiteral(R"((?<![\d.])\d{1,2}\.?\d{3}\.?\d{3}-?[\dXx](?![\dXx]|[.\-/]\d))"));
    return p;
}

const QRegularExpression& PADRAO_ORGAO_EXPEDIDOR() {
    static const QRegularExpression p = padrao(QStringLiteral(
        R"(\b(?:SSP|DETRAN|DIC|IFP|SESP)[/\s-]*(AC|AL|AP|AM|BA|CE|DF|ES|GO|MA|MT|MS|MG|PA|PB|PR|PE|PI|RJ|RN|RS|RO|RR|SC|SP|SE|TO)\b)"));
    return p;
}

// Earlier entries win whatever their place in the text: "casada com homem solteiro" gives
// "solteiro". Spellings without accents are listed because the search does not fold accents.
const QStringList& ESTADOS_CIVIS() {
    static const QStringList l{
        QStringLiteral("solteiro"),      QStringLiteral("solteira"),    QStringLiteral("casado"),
        QStringLiteral("casada"),        QStringLiteral("divorciado"),  QStringLiteral("divorciada"),
        QStringLiteral("viúvo"),         QStringLiteral("viúva"),       QStringLiteral("viuvo"),
        QStringLiteral("viuva"),         QStringLiteral("separado"),    QStringLiteral("separada"),
        QStringLiteral("união estável"), QStringLiteral("uniao estavel")};
    return l;
}

const QStringList& NACIONALIDADES() {
    static const QStringList l{QStringLiteral("brasileiro"), QStringLiteral("brasileira"), QStringLiteral("portuguesa"),
                               QStringLiteral("português"),  QStringLiteral("portugues"),  QStringLiteral("argentino"),
                               QStringLiteral("argentina"),  QStringLiteral("estrangeiro"), QStringLiteral("estrangeira")};
    return l;
}

QString primeira_palavra_da_lista(const QString& texto_minusculo, const QStringList& lista) {
    for (const QString& palavra : lista) {
        // The escaped blank becomes \s+, so "união estável" is found even when a line break parts
        // its words.
        const QRegularExpression p =
            padrao(QStringLiteral(R"(\b)") + QRegularExpression::escape(palavra).replace(QStringLiteral("\\ "), QStringLiteral(R"(\s+)")) +
                   QStringLiteral(R"(\b)"));
        if (p.match(texto_minusculo).hasMatch()) return palavra;
    }
    return {};
}

namespace {
const QString RUA = QStringLiteral(
    R"(\b(?:rua|avenida|av\.|alameda|travessa|praça|praca|rodovia|estrada)[^,;\n]{4,60}(?:,\s*n?[º°]?\s*[\d\w]{1,8})?)");
}

const QRegularExpression& PADRAO_LOGRADOURO() {
    static const QRegularExpression p = padrao(QStringLiteral("(") + RUA + QStringLiteral(")"));
    return p;
}

const QRegularExpression& PADRAO_ENDERECO_COM_CEP() {
    // The gap is lazy, so it ends at the first CEP within reach, and it cannot cross a line break.
    static const QRegularExpression p =
        padrao(QStringLiteral("(") + RUA + QStringLiteral(R"([^\n]{0,80}?)") + PADRAO_CEP_P().pattern() + QStringLiteral(")"));
    return p;
}

// With "3. CLÁUSULA TERCEIRA" the leading number stays outside the groups and group 1 starts at
// the word itself; with "8.2 - " group 1 is empty and group 2 is "8.2".
const QRegularExpression& PADRAO_CLAUSULA() {
    // An ordinal, a number ("5ª", "10.") or a well-formed Roman numeral ending at a word
    // boundary, so neither "cláusula de" (D) nor "cláusula civil" reads as one. A heading
    // goes on with a separator, the line end or a capital ("CLÁUSULA 5ª DO PRAZO"): a line
    // wrapped mid-sentence ("cláusula 5ª, o locatário...") opens nothing.
    static const QRegularExpression p = padrao(
        QStringLiteral(
            R"(^[ \t]*(?:\d{1,2}(?:\.\d{1,2}){0,3}[ \t]*[-–.)]?[ \t]*)?)"
            R"((cl[áa]usula\s+(?:\d+[\dºª°.\-]*|(?=[IVXLCDM])M{0,3}(?:CM|CD|D?C{0,3})(?:XC|XL|L?X{0,3})(?:IX|IV|V?I{0,3})\b[ºª°.\-]*|primeira|segunda|terceira|quarta|quinta|sexta|s[ée]tima|oitava|nona|d[ée]cima)(?![\w]))"
            R"((?=[ \t]*(?:[-–—:.)]|$|(?-i:[A-ZÀ-Ý])))[^\n:.]{0,60}))"
            R"(|^[ \t]*(\d{1,2}(?:\.\d{1,2}){0,3})[ \t]*[-–.)]\s+)"));
    // padrao takes no multiline option, so the pattern is rebuilt with it; otherwise ^ and $ would
    // see the whole text instead of its lines.
    static const QRegularExpression q(p.pattern(), p.patternOptions() | QRegularExpression::MultilineOption);
    return q;
}

}  // namespace arquedoc
