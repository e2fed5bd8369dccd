/*
 * Turns a typed page list into page numbers in two steps. ler splits and checks the text and
 * yields intervals in which 0 stands for the last page, since the document's length isn't known
 * yet; the expansion then replaces it with the real number. ler_intervalos and problema_intervalo
 * expose the two outcomes of that single parser, so they agree on what is valid, and
 * interpretar_intervalo does both steps for one document and throws on trouble.
 */
#include "comum/paginas.h"

#include "comum/erro.h"

#include <QStringList>
#include <limits>
#include <set>

namespace arquedoc {

namespace {

// A page number: digits only, or "fim" (the last page, 0 here). -1 for anything else,
// -2 for a zero.
int numero(const QString& t) {
    if (t == QStringLiteral("fim")) return 0;
    // Nine digits at most keep the value inside an int; longer numbers count as malformed.
    if (t.isEmpty() || t.size() > 9) return -1;
    for (const QChar c : t)
        if (c < u'0' || c > u'9') return -1;
    const int v = t.toInt();
    return v > 0 ? v : -2;
}

// Reads the list; on failure says why in *erro.
std::optional<std::vector<IntervaloPaginas>> ler(const QString& texto, QString* erro) {
    auto falhar = [&](const QString& m) -> std::optional<std::vector<IntervaloPaginas>> {
        if (erro) *erro = m;
        return std::nullopt;
    };
    std::vector<IntervaloPaginas> r;
    QString t = texto;
    t.replace(QChar(';'), QChar(','));
    t.replace(QChar(u'–'), QChar('-'));
    for (const QString& bruta : t.split(QChar(','), Qt::SkipEmptyParts)) {
        const QString p = bruta.trimmed().toLower();
        if (p.isEmpty()) continue;
        if (p == QStringLiteral("tudo") || p == QStringLiteral("todas") || p == QStringLiteral("*")) {
            r.push_back({1, 0, p});
            continue;
        }
        // The first dash splits the piece, so "1-2-3" leaves "2-3" as the end, which is no number
        // and fails below.
        const qsizetype traco = p.indexOf(QChar('-'));
        if (traco < 0) {
            const int n = numero(p);
            if (n == -2) return falhar(QStringLiteral("A página 0 não existe: as páginas começam em 1."));
            if (n < 0) return falhar(QStringLiteral("\"%1\" não é um número de página.").arg(p));
            r.push_back({n, n, p});
            continue;
        }
        const QString antes = p.left(traco).trimmed(), depois = p.mid(traco + 1).trimmed();
        if (antes.isEmpty())
            return falhar(QStringLiteral("\"%1\" não é um intervalo: falta a primeira página (escreva, por exemplo, 1-%2).")
                              .arg(p, depois.isEmpty() ? QStringLiteral("5") : depois));
        const int a = numero(antes);
        const int b = depois.isEmpty() ? 0 : numero(depois);
        if (a == -2 || b == -2) return falhar(QStringLiteral("A página 0 não existe: as páginas começam em 1."));
        if (a < 0 || b < 0) return falhar(QStringLiteral("\"%1\" não é um intervalo de páginas.").arg(p));
        // A start of 0 means "fim": "fim-5" runs backwards and is refused, while "fim-" and
        // "fim-fim" pass as the last page.
        if (a == 0 && b != 0)
            return falhar(QStringLiteral("O intervalo %1 está invertido: escreva %2-fim.").arg(p, depois));
        if (b != 0 && b < a)
            return falhar(QStringLiteral("O intervalo %1 está invertido: escreva %2-%3.").arg(p).arg(b).arg(a));
        r.push_back({a, b, p});
    }
    if (r.empty()) return falhar(QStringLiteral("Nenhuma página informada."));
    return r;
}

}  // namespace

std::optional<std::vector<IntervaloPaginas>> ler_intervalos(const QString& texto) { return ler(texto, nullptr); }

std::optional<QString> problema_intervalo(const QString& texto) {
    QString erro;
    if (ler(texto, &erro)) return std::nullopt;
    return erro;
}

std::vector<int> paginas_de(const std::vector<IntervaloPaginas>& intervalos, int n) {
    std::vector<int> r;
    for (const IntervaloPaginas& i : intervalos) {
        const int inicio = i.inicio == 0 ? n : i.inicio;
        // With n = 10, {8, 0} gives 8, 9, 10; {8, 15} is clipped to the same; {12, 15} starts past
        // its clipped end and adds nothing.
        const int fim = i.fim == 0 ? n : std::min(i.fim, n);
        for (int p = inicio; p <= fim; ++p) r.push_back(p);
    }
    return r;
}

std::vector<int> interpretar_intervalo(const QString& texto, int total) {
    QString erro;
    const auto lista = ler(texto, &erro);
    if (!lista) throw Erro(QStringLiteral("Intervalo de páginas inválido: %1").arg(erro));
    std::vector<int> r;
    std::set<int> vistas;
    for (const IntervaloPaginas& i : *lista) {
        // An open end is 0, so the larger of the two is the highest page the text names: "8-"
        // gives 8 and fails in a document of 5 pages. "fim" alone gives 0 and passes this test.
        const int ultima = std::max(i.inicio, i.fim);
        if (ultima > total)
            throw Erro(QStringLiteral("Intervalo de páginas inválido: o documento tem %1 página(s), e \"%2\" passa do fim.")
                           .arg(total)
                           .arg(i.parte));
        // insert reports whether the page is new: "3,1-4" gives 3, 1, 2, 4.
        for (int p : paginas_de({i}, total))
            if (vistas.insert(p).second) r.push_back(p);
    }
    return r;
}

}  // namespace arquedoc
