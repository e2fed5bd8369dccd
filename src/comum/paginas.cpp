#include "comum/paginas.h"

#include <QStringList>
#include <limits>

namespace arquedoc {

namespace {

std::optional<int> inteiro(const QString& t) {
    if (t.isEmpty() || t.size() > 9) return std::nullopt;
    for (const QChar c : t)
        if (c < u'0' || c > u'9') return std::nullopt;
    const int v = t.toInt();
    return v > 0 ? std::optional<int>(v) : std::nullopt;
}

}  // namespace

std::optional<std::vector<IntervaloPaginas>> ler_intervalos(const QString& texto) {
    std::vector<IntervaloPaginas> r;
    QString t = texto;
    t.replace(QChar(';'), QChar(','));
    t.replace(QChar(u'–'), QChar('-'));
    for (const QString& parte : t.split(QChar(','), Qt::SkipEmptyParts)) {
        const QString p = parte.trimmed();
        if (p.isEmpty()) continue;
        const qsizetype traco = p.indexOf(QChar('-'));
        if (traco < 0) {
            const auto n = inteiro(p);
            if (!n) return std::nullopt;
            r.push_back({*n, *n});
            continue;
        }
        const auto a = inteiro(p.left(traco).trimmed());
        const QString resto = p.mid(traco + 1).trimmed();
        if (!a) return std::nullopt;
        if (resto.isEmpty()) {
            r.push_back({*a, 0});
            continue;
        }
        const auto b = inteiro(resto);
        if (!b || *b < *a) return std::nullopt;
        r.push_back({*a, *b});
    }
    if (r.empty()) return std::nullopt;
    return r;
}

std::vector<int> paginas_de(const std::vector<IntervaloPaginas>& intervalos, int n) {
    std::vector<int> r;
    for (const IntervaloPaginas& i : intervalos) {
        const int fim = i.fim == 0 ? n : std::min(i.fim, n);
        for (int p = i.inicio; p <= fim; ++p) r.push_back(p);
    }
    return r;
}

}  // namespace arquedoc
