/*
 * Reads and writes numbers, money and dates without depending on the C locale: floating-point
 * conversions go through from_chars and to_chars, and the Brazilian comma and thousands points are
 * added or removed on the text itself. Number readers normalise the text and return nullopt unless
 * it is consumed to its end. Exact money goes from text straight to integer cents, with no double
 * in between. Number formatters start from plain digits and then group them and swap separators.
 * Rounding is half to even.
 */
#include "comum/numeros.h"

#include <QRegularExpression>

#include <algorithm>
#include <charconv>
#include <clocale>
#include <cmath>
#include <string>

namespace arquedoc {

// Changes the whole process, not one thread. On Unix the Qt application object sets the locale
// from the environment when it is built, so an earlier call would be undone.
void fixar_locale_numerico() { std::setlocale(LC_NUMERIC, "C"); }

static std::string_view aparar(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\n' || s.front() == '\r')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// Drops one leading '+', which from_chars refuses; "+-1" and a bare sign are not numbers.
static bool sem_mais(std::string_view& s) {
    // Works on the caller's view, which loses the '+'. Without the check for a following '-',
    // "+-1" would reach from_chars as "-1" and be read as a number.
    if (!s.empty() && s.front() == '+') {
        s.remove_prefix(1);
        if (!s.empty() && s.front() == '-') return false;
    }
    return !s.empty();
}

// Fixed notation with a point whatever the C locale says; ties of the binary value go
// to the even digit, as printf does in the "C" locale.
static std::string fixo(double valor, int casas) {
    // The largest double has 309 digits before the point; with sign and point that leaves 89
    // decimals in 400 bytes. A result that does not fit comes back as an empty text.
    char buf[400];
    const auto r = std::to_chars(buf, buf + sizeof buf, valor, std::chars_format::fixed, casas);
    if (r.ec != std::errc()) return {};
    return std::string(buf, r.ptr);
}

std::optional<double> ler_decimal(std::string_view texto) {
    texto = aparar(texto);
    if (!sem_mais(texto)) return std::nullopt;
    double v = 0;
    auto [fim, erro] = std::from_chars(texto.data(), texto.data() + texto.size(), v);
    // The parse must reach the end, so "12abc" and "1,5" are refused, as is "1e400", which is out
    // of range. from_chars accepts "inf" and "nan"; isfinite turns them away.
    if (erro != std::errc() || fim != texto.data() + texto.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

std::optional<double> ler_decimal(const QString& texto) {
    const QByteArray b = texto.toUtf8();
    return ler_decimal(std::string_view(b.constData(), size_t(b.size())));
}

std::optional<std::int64_t> ler_inteiro(std::string_view texto) {
    texto = aparar(texto);
    if (!sem_mais(texto)) return std::nullopt;
    std::int64_t v = 0;
    auto [fim, erro] = std::from_chars(texto.data(), texto.data() + texto.size(), v);
    if (erro != std::errc() || fim != texto.data() + texto.size()) return std::nullopt;
    return v;
}

std::optional<std::int64_t> ler_inteiro(const QString& texto) {
    const QByteArray b = texto.toUtf8();
    return ler_inteiro(std::string_view(b.constData(), size_t(b.size())));
}

// Builds the magnitude first and applies the sign at the end. "1.015" gives 101 and a third digit
// 5; 101 is odd, so the result is 102. "1.005" stays at 100, which is even, while "1.0051" is past
// the half and gives 101.
std::optional<std::int64_t> ler_centavos(std::string_view texto) {
    texto = aparar(texto);
    bool negativo = false;
    if (!texto.empty() && (texto.front() == '-' || texto.front() == '+')) {
        negativo = texto.front() == '-';
        texto.remove_prefix(1);
    }
    if (texto.empty()) return std::nullopt;
    // The magnitude in cents, unsigned so that INT64_MIN fits before the sign.
    std::uint64_t centavos = 0;
    std::size_t i = 0;
    bool algum = false;
    auto acrescentar = [&centavos](int d) {
        return !__builtin_mul_overflow(centavos, std::uint64_t(10), &centavos) &&
               !__builtin_add_overflow(centavos, std::uint64_t(d), &centavos);
    };
    std::uint64_t inteiro = 0;
    for (; i < texto.size() && texto[i] >= '0' && texto[i] <= '9'; ++i) {
        if (__builtin_mul_overflow(inteiro, std::uint64_t(10), &inteiro) ||
            __builtin_add_overflow(inteiro, std::uint64_t(texto[i] - '0'), &inteiro))
            return std::nullopt;
        algum = true;
    }
    centavos = inteiro;
    int frac[2] = {0, 0};
    int casas = 0;
    int terceiro = -1;        // third decimal digit
    bool resto_alem = false;  // any non-zero digit after it
    if (i < texto.size() && texto[i] == '.') {
        ++i;
        for (; i < texto.size() && texto[i] >= '0' && texto[i] <= '9'; ++i) {
            algum = true;
            const int d = texto[i] - '0';
            if (casas < 2) frac[casas] = d;
            else if (casas == 2) terceiro = d;
            else if (d != 0) resto_alem = true;
            ++casas;
        }
    }
    // One digit is enough, on either side of the point: ".5" and "5." pass, "." does not. Stopping
    // before the end refuses exponents, commas and a second sign.
    if (!algum || i != texto.size()) return std::nullopt;
    if (!acrescentar(frac[0]) || !acrescentar(frac[1])) return std::nullopt;
    if (terceiro > 5 || (terceiro == 5 && (resto_alem || (centavos % 2) == 1)))
        if (__builtin_add_overflow(centavos, std::uint64_t(1), &centavos)) return std::nullopt;
    constexpr std::uint64_t maximo = std::uint64_t(INT64_MAX);
    if (negativo) {
        // A negative amount may reach 2^63, one more than INT64_MAX. That magnitude cannot be
        // negated as an int64, so it is returned directly as INT64_MIN.
        if (centavos > maximo + 1) return std::nullopt;
        return centavos == maximo + 1 ? INT64_MIN : -std::int64_t(centavos);
    }
    if (centavos > maximo) return std::nullopt;
    return std::int64_t(centavos);
}

std::optional<std::int64_t> ler_centavos(const QString& texto) {
    const QByteArray b = texto.toUtf8();
    return ler_centavos(std::string_view(b.constData(), size_t(b.size())));
}

std::optional<double> ler_valor_brasileiro(const QString& texto) {
    QString s = texto.trimmed();
    s.remove(QStringLiteral("R$"));
    s.remove(QChar(0x00A0));
    s.remove(QChar(' '));
    if (s.isEmpty()) return std::nullopt;
    // Thousands points go before the comma becomes a point; the other order would delete the
    // decimal point too. Two commas leave two points, which ler_decimal refuses.
    if (s.contains(QChar(','))) {
        s.remove(QChar('.'));
        s.replace(QChar(','), QChar('.'));
    } else if (s.count(QChar('.')) > 1) {
        s.remove(QChar('.'));
    }
    return ler_decimal(s);
}

std::optional<double> ler_valor_digitado(const QString& texto) {
    QString s = texto;
    s.remove(QStringLiteral("R$"));
    s.erase(std::remove_if(s.begin(), s.end(), [](QChar c) { return c.isSpace(); }), s.end());
    if (s.isEmpty()) return std::nullopt;
    if (s.contains(QChar(','))) {
        s.remove(QChar('.'));
        s.replace(QChar(','), QChar('.'));
    } else {
        const qsizetype ponto = s.indexOf(QChar('.'));
        const qsizetype depois = s.size() - ponto - 1;
        // With no point at all ponto is -1 and decimal is false, and removing points changes
        // nothing. "1500.5" has one digit after its single point and keeps it; "1.500" has three
        // and becomes 1500.
        const bool decimal = ponto >= 0 && s.count(QChar('.')) == 1 && depois >= 1 && depois <= 2;
        if (!decimal) s.remove(QChar('.'));
    }
    return ler_decimal(s);
}

double arredondar_par(double valor, int casas) {
    if (!std::isfinite(valor)) return valor;
    if (casas <= 0) return std::nearbyint(valor);
    // The decimal text is what people see: round it as the text is rounded (half to
    // even on the binary value), then read it back. Never through printf: under
    // pt_BR it writes a comma and the read-back would drop the decimals.
    const std::string t = fixo(valor, casas);
    // Starts at the value itself, so a text that fixo could not make leaves it unrounded. 0.125 is
    // exact in binary and goes to 0.12; 2.675 is stored slightly below and gives 2.67.
    double r = valor;
    std::from_chars(t.data(), t.data() + t.size(), r);
    return r;
}

std::int64_t arredondar_inteiro_par(double valor) { return static_cast<std::int64_t>(std::nearbyint(valor)); }

// Expects bare digits, because a sign would be counted as one: "-123" would come out as "-.123".
// For "1234567" the points go before indexes 1 and 4.
static QString agrupar(const QString& digitos) {
    QString r;
    const qsizetype n = digitos.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0) r.append(QChar('.'));
        r.append(digitos.at(i));
    }
    return r;
}

QString formatar_centavos(std::int64_t centavos) {
    const bool negativo = centavos < 0;
    // Subtracting in unsigned arithmetic gives the magnitude of INT64_MIN too, which has no
    // positive int64.
    const std::uint64_t abs = negativo ? std::uint64_t(0) - std::uint64_t(centavos) : std::uint64_t(centavos);
    const QString inteiro = agrupar(QString::number(abs / 100));
    const QString frac = QStringLiteral("%1").arg(abs % 100, 2, 10, QChar('0'));
    return (negativo ? QStringLiteral("-") : QString()) + inteiro + QChar(',') + frac;
}

QString formatar_ponto(double valor, int casas) {
    if (!std::isfinite(valor)) return QString::number(valor);
    return QString::fromLatin1(fixo(valor, casas < 0 ? 0 : casas));
}

QString formatar_numero(double valor, int casas) {
    QString s = formatar_ponto(valor, casas);
    bool negativo = s.startsWith(QChar('-'));
    if (negativo) s.remove(0, 1);
    const qsizetype ponto = s.indexOf(QChar('.'));
    QString inteiro = ponto < 0 ? s : s.left(ponto);
    QString frac = ponto < 0 ? QString() : s.mid(ponto + 1);
    QString r = agrupar(inteiro);
    if (!frac.isEmpty()) r += QChar(',') + frac;
    // "-0,00" reads as a debit of nothing.
    if (negativo && r.contains(QRegularExpression(QStringLiteral("[1-9]")))) r.prepend(QChar('-'));
    return r;
}

QString formatar_dinheiro(double valor) { return formatar_numero(valor, 2); }

QString formatar_data(const QDate& data) { return data.isValid() ? data.toString(QStringLiteral("dd/MM/yyyy")) : QString(); }
QString formatar_competencia(const QDate& data) { return data.isValid() ? data.toString(QStringLiteral("MM/yyyy")) : QString(); }
QString formatar_data_hora(const QDateTime& m) {
    return m.toString(QStringLiteral("dd/MM/yyyy")) + QStringLiteral(" às ") + m.toString(QStringLiteral("HH:mm:ss"));
}

std::optional<QDate> ler_data(const QString& texto) {
    const QString t = texto.trimmed();
    QDate d = QDate::fromString(t, QStringLiteral("dd/MM/yyyy"));
    if (!d.isValid()) d = QDate::fromString(t, QStringLiteral("yyyy-MM-dd"));
    if (!d.isValid()) return std::nullopt;
    return d;
}

// The quotient is rounded by its remainder: 1536 bytes are 1 KB and 512, and 1 is odd, so 2; 2560
// are 2 KB and 512, so 2. Negative sizes are rounded by magnitude. INT64_MIN cannot be negated,
// but INT64_MAX rounds to the same 2^53 KB.
std::int64_t kb_inteiros(std::int64_t bytes) {
    // In integers, so that sizes beyond 2^53 bytes still round exactly.
    if (bytes < 0) return -kb_inteiros(bytes == INT64_MIN ? INT64_MAX : -bytes);
    std::int64_t kb = bytes / 1024;
    const std::int64_t resto = bytes % 1024;
    if (resto > 512 || (resto == 512 && kb % 2 == 1)) ++kb;
    return kb;
}

}  // namespace arquedoc
