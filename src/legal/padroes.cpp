/*
 * Supplies the compiled patterns and small text helpers that the legal tools share. A pattern is
 * built on the first call of its function and kept in a function-local static, so callers get a
 * reference to one object, and C++ runs that first build once even with several threads. The digit
 * patterns for case number, CPF, CNPJ, CEP and telephone go through guardado, which puts the same
 * digit guards on both sides. achar and tarjar_documentos then run such patterns over a text.
 */
#include "legal/padroes.h"

#include "comum/numeros.h"
#include "comum/texto.h"

#include <QHash>
#include <QMutex>

namespace arquedoc {

namespace {

// Not inside a longer number: no digit right before, nor a digit and a separator
// ("1.234.567.890-12" holds no CPF); the same after.
const QString ANTES = QStringLiteral(R"((?<!\d)(?<!\d[.\-/]))");
const QString DEPOIS = QStringLiteral(R"((?!\d)(?![.\-/]\d))");

// The group makes both guards hold for each alternative of miolo: without it, in a|b the left
// guard would bind to a and the right one to b. It captures nothing, so group numbers do not
// shift.
QRegularExpression guardado(const QString& miolo, QRegularExpression::PatternOptions opcoes = {}) {
    return re(ANTES + QStringLiteral("(?:") + miolo + QStringLiteral(")") + DEPOIS, opcoes);
}

}  // namespace

const QRegularExpression& PADRAO_CNJ() {
    static const QRegularExpression p = guardado(QStringLiteral(R"(\d{7}-\d{2}\.\d{4}\.\d\.\d{2}\.\d{4})"));
    return p;
}

const QRegularExpression& PADRAO_CPF_P() {
    static const QRegularExpression p = guardado(QStringLiteral(R"(\d{3}\.?\d{3}\.?\d{3}-?\d{2})"));
    return p;
}

const QRegularExpression& PADRAO_CNPJ_P() {
    // The alphanumeric form only with its separators: unformatted, any word of letters
    // and digits would pass for one.
    static const QRegularExpression p = guardado(
        QStringLiteral(R"(\d{2}\.?\d{3}\.?\d{3}/?\d{4}-?\d{2}|[0-9A-Z]{2}\.[0-9A-Z]{3}\.[0-9A-Z]{3}/[0-9A-Z]{4}-\d{2})"));
    return p;
}

const QRegularExpression& PADRAO_CEP_P() {
    static const QRegularExpression p = guardado(QStringLiteral(R"(\d{2}\.?\d{3}-?\d{3})"));
    return p;
}

const QRegularExpression& PADRAO_TELEFONE() {
    static const QRegularExpression p = guardado(QStringLiteral(
        R"((?:\+?55\s?)?(?:\(\d{2}\)|\d{2})[\s.\-]?9?\d{4}[\s.\-]?\d{4}|9?\d{4}-\d{4})"));
    return p;
}

const QRegularExpression& PADRAO_OAB() {
    // The number part is optional as a whole: in "OAB/SP 1234567" seven digits fit neither form,
    // so the match is "OAB/SP" alone and group 2 stays empty.
    static const QRegularExpression p = re(QStringLiteral(
        R"(\bOAB[/\s]?([A-Z]{2})(?![A-Za-z])(?:\s*n?[º°.]?\s*(\d{1,3}\.\d{3}|\d{2,6})(?![\d]))?)"));
    return p;
}

const QRegularExpression& PADRAO_DATA() {
    static const QRegularExpression p = re(QStringLiteral(R"((?<!\d)\d{2}/\d{2}/\d{4}(?!\d))"));
    return p;
}

const QRegularExpression& PADRAO_VALOR_REAIS() {
    static const QRegularExpression p = re(QStringLiteral(R"(R\$\s?([\d.]{1,12},\d{2})(?!\d))"));
    return p;
}

QRegularExpression padrao(const QString& expressao, bool ignorar_caixa) {
    return ignorar_caixa ? re_i(expressao) : re(expressao);
}

QString achar(const QString& texto, const QRegularExpression& p, int grupo) {
    const QRegularExpressionMatch m = p.match(texto);
    if (!m.hasMatch()) return {};
    // A pattern without groups, such as PADRAO_CEP_P, thus gives its whole match even with the
    // default grupo of 1.
    const int g = grupo <= p.captureCount() ? grupo : 0;
    return simplificar(m.captured(g));
}

QString achar(const QString& texto, const QString& expressao, int grupo) {
    // Tools call this per document with the same few expressions: compile each once.
    static QMutex trava;
    static QHash<QString, QRegularExpression> compiladas;
    QRegularExpression p;
    {
        QMutexLocker l(&trava);
        auto it = compiladas.find(expressao);
        if (it == compiladas.end()) it = compiladas.insert(expressao, re_i(expressao));
        // Working on a copy lets the match run after the lock is released.
        p = *it;
    }
    return achar(texto, p, grupo);
}

QString tarjar_documentos(const QString& texto) {
    QString r = texto;
    r.replace(PADRAO_CNPJ_P(), QStringLiteral("[CNPJ OCULTADO]"));
    r.replace(PADRAO_CPF_P(), QStringLiteral("[CPF OCULTADO]"));
    return r;
}

std::optional<double> valor_em_reais(const QString& texto) {
    return ler_valor_digitado(texto);
}

}  // namespace arquedoc
