// The similarity ratio against python3's difflib, the reference of its exact value.
#include "comum/semelhanca.h"

#include "apoio/apoio.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QStringList>

#include <charconv>
#include <gtest/gtest.h>
#include <random>

using namespace arquedoc;

namespace {

// Random texts over small alphabets (many repeated characters, so junk pruning and
// ties matter), lengths across the 200-character threshold, OCR-like variants of one
// text, accents and a character outside the basic plane.
std::vector<std::pair<QString, QString>> pares_aleatorios(int n) {
    std::mt19937 g(20261221);
    const QStringList alfabetos = {"ab", "abc", "aeiou", "abcdefghij", "poderjudicáçãoõ", "xyz\U0001D49C"};
    auto texto = [&](const QString& alfa, int tam) {
        QString s;
        const QList<uint> u = alfa.toUcs4();
        for (int i = 0; i < tam; ++i) s += QString::fromUcs4(reinterpret_cast<const char32_t*>(&u[int(g() % u.size())]), 1);
        return s;
    };
    auto ruido = [&](const QString& s, const QString& alfa, int por_cento) {
        const QList<uint> u = s.toUcs4(), a = alfa.toUcs4();
        QList<uint> r;
        for (uint c : u) {
            const int d = int(g() % 100);
            if (d < por_cento / 3) continue;                      // dropped
            if (d < 2 * por_cento / 3) r << a[int(g() % a.size())];  // replaced
            else r << c;
            if (int(g() % 100) < por_cento / 3) r << a[int(g() % a.size())];  // inserted
        }
        return QString::fromUcs4(reinterpret_cast<const char32_t*>(r.constData()), r.size());
    };
    std::vector<std::pair<QString, QString>> v;
    for (int i = 0; i < n; ++i) {
        const QString& alfa = alfabetos[int(g() % alfabetos.size())];
        const int tam = int(g() % 5 == 0 ? g() % 420 : g() % 90);
        const QString a = texto(alfa, tam);
        if (i % 3 == 0) v.emplace_back(a, texto(alfa, int(g() % 420)));
        else v.emplace_back(a, ruido(a, alfa, int(g() % 30)));
    }
    v.emplace_back(QString(), QString());
    v.emplace_back(QStringLiteral("abc"), QString());
    // A stamp read with some noise: the case the junk rule changes most.
    const QString carimbo = QStringLiteral("estedocumentoecopiadooriginalassinadodigitalmenteporfulanodetalprotocoladoem"
                                           "paraconferirooriginalacesseositeinformeoprocessoecodigoverificador")
                                .repeated(2);
    v.emplace_back(carimbo, ruido(carimbo, QStringLiteral("abcdefghijklmnopqrstuvwxyz"), 5));
    return v;
}

// Both argument orders of every pair, each ratio as Python's repr of the float.
std::vector<double> razoes_python(const std::vector<std::pair<QString, QString>>& pares) {
    QJsonArray arr;
    for (const auto& [a, b] : pares) arr.append(QJsonArray{a, b});
    const QByteArray script =
        "import sys, json, difflib\n"
        "for a, b in json.load(sys.stdin):\n"
        "    print(repr(difflib.SequenceMatcher(None, a, b).ratio()))\n"
        "    print(repr(difflib.SequenceMatcher(None, b, a).ratio()))\n";
    int codigo = -1;
    QByteArray erros;
    const QByteArray saida = teste::rodar(QStringLiteral("python3"), {QStringLiteral("-c"), QString::fromUtf8(script)},
                                          &codigo, &erros, QJsonDocument(arr).toJson(QJsonDocument::Compact));
    EXPECT_EQ(codigo, 0) << erros.toStdString();
    std::vector<double> r;
    for (const QByteArray& l : saida.split('\n')) {
        if (l.trimmed().isEmpty()) continue;
        double d = -1;
        std::from_chars(l.constData(), l.constData() + l.size(), d);
        r.push_back(d);
    }
    return r;
}

TEST(Semelhanca, IgualAoDifflibNasDuasOrdens) {
    const auto pares = pares_aleatorios(2500);
    const std::vector<double> esperadas = razoes_python(pares);
    ASSERT_EQ(esperadas.size(), 2 * pares.size());
    int divergentes = 0;
    for (size_t i = 0; i < pares.size(); ++i) {
        const auto& [a, b] = pares[i];
        const Simbolos sa = simbolos(a), sb = simbolos(b);
        const double ab = semelhanca(sa, sb), ba = semelhanca(sb, sa);
        if (ab != esperadas[2 * i] || ba != esperadas[2 * i + 1]) {
            if (++divergentes <= 5)
                ADD_FAILURE() << "par " << i << ": " << ab << " / " << ba << " esperado " << esperadas[2 * i] << " / "
                              << esperadas[2 * i + 1] << "\n" << a.toStdString() << "\n" << b.toStdString();
        }
        // The bounded test answers as the exact ratio does, at every threshold.
        const TextoBuscado tb(sb);
        for (double limiar : {0.3, 0.6, 0.75, 0.8, 0.85, 0.92, esperadas[2 * i]})
            ASSERT_EQ(tb.alcanca(sa, limiar), ab >= limiar) << i << " " << limiar;
    }
    EXPECT_EQ(divergentes, 0);
}

TEST(Semelhanca, SubsequenciaComumPorMascaras) {
    // Against the plain dynamic programme, across one, two and more 64-bit words; with a
    // target, a count below it means the real one is below it too.
    std::mt19937 g(5);
    for (int caso = 0; caso < 400; ++caso) {
        const int la = int(g() % 220), lb = int(g() % 220), letras = 2 + int(g() % 6);
        std::u32string a, b;
        for (int i = 0; i < la; ++i) a += char32_t('a' + g() % letras);
        for (int i = 0; i < lb; ++i) b += char32_t('a' + g() % letras);
        std::vector<std::vector<int>> d(size_t(la) + 1, std::vector<int>(size_t(lb) + 1, 0));
        for (int i = 1; i <= la; ++i)
            for (int j = 1; j <= lb; ++j)
                d[size_t(i)][size_t(j)] = a[size_t(i - 1)] == b[size_t(j - 1)]
                                              ? d[size_t(i - 1)][size_t(j - 1)] + 1
                                              : std::max(d[size_t(i - 1)][size_t(j)], d[size_t(i)][size_t(j - 1)]);
        const std::uint32_t lcs = std::uint32_t(d[size_t(la)][size_t(lb)]);
        AlfabetoComum alfa;
        const auto ca = alfa.codificar(a), cb = alfa.codificar(b);
        MascarasBuscado m;
        m.preparar(cb, alfa.tamanho());
        ASSERT_EQ(m.subsequencia_comum(ca), lcs) << caso;
        const std::uint32_t alvo = std::uint32_t(g() % 200);
        const std::uint32_t r = m.subsequencia_comum(ca, alvo);
        ASSERT_EQ(r < alvo, lcs < alvo) << caso;
        if (r >= alvo) ASSERT_EQ(r, lcs) << caso;
        EXPECT_LE(semelhanca(a, b), 2.0 * lcs / std::max<double>(1, la + lb) + 1e-12);
    }
}

TEST(Semelhanca, CarimboComRuidoPerdeAsLetrasPopulares) {
    // A 262-letter stamp with 5 % OCR noise: the junk rule drops its frequent
    // letters from the index, so the ratio falls far below the one without it.
    const QString carimbo = QStringLiteral(
        "paraconferirooriginalacesseositehttpsesajtjspjusbresajinformeoprocessoeocodigoestedocumentoecopiadooriginal"
        "assinadodigitalmenteporfulanodetalprotocoladoemdoisdejaneirodedoismilevintesobonumerowjmpqueconfereco"
        "mooriginalnasfolhasdoprocessodigitalizadoemtodoobrasil");
    QString lido = carimbo;
    for (int i = 7; i < lido.size(); i += 20) lido[i] = QChar('x');
    // Without the rule, 95 % of the letters would match.
    EXPECT_LT(semelhanca(carimbo, lido), 0.8);
    EXPECT_GT(semelhanca(carimbo.left(190), lido.left(190)), 0.9);
    EXPECT_EQ(semelhanca(QString(), QString()), 1.0);
    EXPECT_EQ(semelhanca(QStringLiteral("abc"), QString()), 0.0);
}

}  // namespace
