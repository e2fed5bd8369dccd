// Portuguese text through the shared helpers: patterns, accents, cutting, decoding.
#include "comum/texto.h"

#include <gtest/gtest.h>

using namespace arquedoc;

namespace {

// Written by its number because in the source it would look like an ordinary space.
const QChar NBSP(0x00A0);

TEST(TextoPadroes, ClassesUnicodeReconhecemPortugues) {
    // \w takes accented letters whole; \d and \s include what Brazilian texts carry.
    EXPECT_EQ(re(QStringLiteral("^\\w+$")).match(QStringLiteral("ação")).hasMatch(), true);
    EXPECT_EQ(re(QStringLiteral("^\\w+$")).match(QStringLiteral("AÇÃO")).hasMatch(), true);
    EXPECT_EQ(re(QStringLiteral("^\\d+$")).match(QStringLiteral("2024")).hasMatch(), true);
    // Amounts are often typed with a no-break space after "R$", which \s matches only with Unicode
    // properties on.
    EXPECT_TRUE(re(QStringLiteral("R\\$\\s1")).match(QStringLiteral("R$") + NBSP + QStringLiteral("1,00")).hasMatch());
    // No-break spaces, tabs and line ends all count as blanks: runs become one space and the ends
    // are trimmed.
    EXPECT_EQ(simplificar(QStringLiteral("  a") + NBSP + NBSP + QStringLiteral("b\t\n c ")), QStringLiteral("a b c"));
}

TEST(TextoPadroes, FronteiraDePalavraNaoCortaLetraAcentuada) {
    // Without Unicode properties "\b(av)\b" would match inside "avó".
    const QRegularExpression p = re_i(QStringLiteral("\\b(rua|av)\\b"));
    // The "ó" counts as a word character, so there is no boundary after "av".
    EXPECT_FALSE(p.match(QStringLiteral("a casa da avó")).hasMatch());
    EXPECT_TRUE(p.match(QStringLiteral("Av. Paulista")).hasMatch());
    // If only ASCII letters counted, "a" followed by "ç" would be a boundary and the pattern would
    // match inside "ação".
    EXPECT_FALSE(re(QStringLiteral("\\bção\\b")).match(QStringLiteral("ação")).hasMatch());
    // Every word of a sentence with accents comes out whole.
    QStringList palavras;
    auto it = re(QStringLiteral("\\b\\w+\\b")).globalMatch(QStringLiteral("Execução fiscal nº 12 — São Paulo"));
    while (it.hasNext()) palavras << it.next().captured(0);
    // The ordinal "º" is a letter to Unicode, so "nº" stays one word, while the dash is not part
    // of any.
    EXPECT_EQ(palavras, (QStringList{"Execução", "fiscal", "nº", "12", "São", "Paulo"}));
}

TEST(TextoPadroes, MaiusculasEMinusculasAcentuadasSeEquivalem) {
    EXPECT_TRUE(re_i(QStringLiteral("ação")).match(QStringLiteral("AÇÃO DE COBRANÇA")).hasMatch());
    EXPECT_TRUE(re_i(QStringLiteral("AÇÃO")).match(QStringLiteral("uma ação")).hasMatch());
    // The plain re() stays case-sensitive; only re_i() folds case.
    EXPECT_FALSE(re(QStringLiteral("ação")).match(QStringLiteral("AÇÃO")).hasMatch());
}

TEST(TextoComparacao, AcentosSaemMasOrdinaisFicam) {
    struct Caso {
        QString entrada, sem, comparacao;
    };
    // The ordinals show which decomposition is acceptable: a compatibility one would turn "º" into
    // "o" and "nº" into "no", while a canonical one leaves them alone.
    const Caso casos[] = {
        {"Ação Nº 5", "Acao Nº 5", "acao nº 5"},
        {"AÇÃO", "ACAO", "acao"},
        {"Conceição, 1ª Vara", "Conceicao, 1ª Vara", "conceicao, 1ª vara"},
        {"pão-de-açúcar", "pao-de-acucar", "pao-de-acucar"},
        {"ÀÉÎÕÜ", "AEIOU", "aeiou"},
        {"", "", ""},
    };
    for (const auto& c : casos) {
        EXPECT_EQ(sem_acentos(c.entrada), c.sem) << c.entrada.toStdString();
        EXPECT_EQ(forma_comparacao(c.entrada), c.comparacao) << c.entrada.toStdString();
    }
    // A decomposed input (as macOS names files) compares like the composed one.
    const QString decomposta = QStringLiteral("Ac\u0327a\u0303o");
    // Here "ç" and "ã" are each a base letter plus a combining mark, and the case differs as well;
    // both differences must vanish.
    EXPECT_EQ(forma_comparacao(decomposta), forma_comparacao(QStringLiteral("AÇÃO")));
}

TEST(TextoComparacao, NfcComporLetrasDecompostas) {
    const QString decomposta = QStringLiteral("Marc\u0327o");  // c + combining cedilla
    // Six units: M, a, r, c, the cedilla and o. Composition joins the fourth and fifth, leaving
    // five.
    EXPECT_EQ(decomposta.size(), 6);
    EXPECT_EQ(nfc(decomposta), QStringLiteral("Març") + QStringLiteral("o"));
    EXPECT_EQ(nfc(decomposta).size(), 5);
    EXPECT_EQ(nfc(QStringLiteral("já composta")), QStringLiteral("já composta"));
}

TEST(TextoCorte, NuncaPartePardeSubstitutos) {
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");  // one code point, two UTF-16 units
    ASSERT_EQ(emoji.size(), 2);
    const QString t = QStringLiteral("ab") + emoji + QStringLiteral("cd");
    // Five characters in six UTF-16 units, as the emoji takes two.
    EXPECT_EQ(contar_caracteres(t), 5);
    struct Caso {
        qsizetype n;
        QString esperado;
    };
    // The count is in characters, not units: 3 returns "ab" and the emoji, four units long. Zero
    // and negative counts give an empty string, and a count past the end gives the whole text.
    const Caso casos[] = {{0, ""}, {-3, ""}, {2, "ab"}, {3, QStringLiteral("ab") + emoji},
                          {4, QStringLiteral("ab") + emoji + "c"}, {5, t}, {50, t}};
    for (const auto& c : casos) {
        const QString r = cortar(t, c.n);
        EXPECT_EQ(r, c.esperado) << c.n;
        ASSERT_FALSE(!r.isEmpty() && r.back().isHighSurrogate()) << c.n;
    }
    // A lone surrogate is still one character and is kept, not merged with the next.
    const QString solto = QString(QChar(0xD83D)) + QStringLiteral("x");
    // A high surrogate followed by "x" is no pair, so the two count separately.
    EXPECT_EQ(contar_caracteres(solto), 2);
    EXPECT_EQ(cortar(solto, 1).size(), 1);
}

TEST(TextoDecodificacao, Utf8InvalidoEFinsDeLinha) {
    // A "\r\n" pair becomes one line end, not two, and a lone "\r" becomes one as well.
    EXPECT_EQ(decodificar_utf8("linha 1\r\nlinha 2\rlinha 3\n"), QStringLiteral("linha 1\nlinha 2\nlinha 3\n"));
    // The literal is split because the "c" of "com" is a hex digit and would be read as part of
    // the escape before it.
    EXPECT_EQ(decodificar_utf8("\xEF\xBB\xBF" "com BOM"), QStringLiteral("com BOM"));
    const QString trocado = decodificar_utf8("a\xFF" "b");
    // One invalid byte becomes one replacement character and the text around it survives.
    EXPECT_EQ(trocado, QStringLiteral("a\uFFFDb"));

    struct Caso {
        QByteArray bytes;
        bool valido;
    };
    // In the Windows-1252 case, E7 announces a three-byte sequence, but E3 is not a continuation
    // byte (80 to BF), so the text is rejected.
    const Caso casos[] = {
        {"ASCII", true},
        {"a\xC3\xA7\xC3\xA3o", true},                 // ação
        {"\xF0\x9F\x98\x80", true},                    // emoji
        {"a\xE7\xE3o", false},                          // ação in Windows-1252
        {"\xC0\xAF", false},                            // overlong "/"
        {"\xED\xA0\x80", false},                        // an encoded surrogate
        {"\xC3", false},                                // cut in the middle
    };
    // Failures print the bytes in hexadecimal, since invalid UTF-8 would not print legibly.
    for (const auto& c : casos) EXPECT_EQ(utf8_valido(c.bytes), c.valido) << c.bytes.toHex().toStdString();
}

TEST(TextoDecodificacao, TextoDeOrigemDesconhecida) {
    // These bytes are not valid UTF-8 and are read as Windows-1252, where 80 is the euro sign and
    // 93 and 94 are the curly quotes.
    EXPECT_EQ(decodificar_texto("a\xE7\xE3o \x80 \x93" "x\x94"), QStringLiteral("ação € “x”"));
    // Valid UTF-8 is taken as such, and line ends are normalised here too.
    EXPECT_EQ(decodificar_texto("a\xC3\xA7\xC3\xA3o\r\n"), QStringLiteral("ação\n"));
    EXPECT_EQ(decodificar_cp1252("\xBA\xAA\xA7"), QStringLiteral("ºª§"));
}

}  // namespace
