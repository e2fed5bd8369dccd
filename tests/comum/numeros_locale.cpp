// Numbers under the Brazilian locale: reading, exact money, rounding half to even and
// the Brazilian display format.
#include "comum/numeros.h"

#include <clocale>
#include <cstdint>
#include <gtest/gtest.h>
#include <limits>

using namespace arquedoc;

namespace {

// Runs a block with LC_NUMERIC switched to pt_BR (decimal comma), as a process that
// forgot to fix it would be; restores "C" afterwards.
class LocaleBrasileiro : public ::testing::Test {
protected:
    // setlocale returns null and changes nothing when the locale is not installed. The flag
    // records that, so the tests can skip instead of passing under the plain "C" locale.
    void SetUp() override {
        tem_pt_br_ = std::setlocale(LC_NUMERIC, "pt_BR.UTF-8") != nullptr;
    }
    // Also runs after a skip or a failed assertion in the test body, so the decimal comma does not
    // leak into later tests of the same process.
    void TearDown() override { fixar_locale_numerico(); }
    bool tem_pt_br_ = false;
};

TEST_F(LocaleBrasileiro, LeituraNaoDependeDoLocale) {
    if (!tem_pt_br_) GTEST_SKIP() << "pt_BR.UTF-8 não gerado";
    ASSERT_EQ(std::localeconv()->decimal_point[0], ',');  // the trap is really armed
    struct Caso {
        const char* texto;
        std::optional<double> valor;
    };
    // Under this locale strtod would take "1,5" and stop at the point in "1234.56"; the reader
    // must do the opposite. Blanks around the number are accepted, but a trailing rest as in
    // "12abc", a double sign, and the words inf and nan give no value.
    const Caso casos[] = {
        {"1234.56", 1234.56}, {"-3", -3.0},   {"+2.5", 2.5},      {" 1e3 ", 1000.0}, {"0.1", 0.1},
        {"1,5", std::nullopt}, {"", std::nullopt}, {"abc", std::nullopt}, {"1.2.3", std::nullopt},
        {"inf", std::nullopt}, {"nan", std::nullopt}, {"+-1", std::nullopt}, {"+", std::nullopt},
        {"12abc", std::nullopt},
    };
    // Compares optionals exactly: nullopt equals only nullopt, so a refused text cannot pass as 0.
    for (const auto& c : casos) EXPECT_EQ(ler_decimal(std::string_view(c.texto)), c.valor) << c.texto;
    EXPECT_EQ(ler_decimal(QStringLiteral("  7.25\n")), 7.25);
}

TEST_F(LocaleBrasileiro, ArredondamentoEFormatacaoNaoDependemDoLocale) {
    if (!tem_pt_br_) GTEST_SKIP() << "pt_BR.UTF-8 não gerado";
    EXPECT_DOUBLE_EQ(arredondar_par(2.675, 2), 2.67);  // binary value is below the tie
    EXPECT_DOUBLE_EQ(arredondar_par(1234.5678, 2), 1234.57);
    // printf would write a comma here. formatar_ponto must still give a point, while
    // formatar_dinheiro must give its comma and thousands point whatever the locale.
    EXPECT_EQ(formatar_ponto(1.5, 2), QStringLiteral("1.50"));
    EXPECT_EQ(formatar_dinheiro(1234.5), QStringLiteral("1.234,50"));
}

// The largest value is 2^63 - 1; one more must give nullopt rather than wrap or stick at the
// limit. A single leading plus is accepted, but "12.0" is refused although its value is whole.
TEST(Numeros, InteirosNosLimites) {
    EXPECT_EQ(ler_inteiro(std::string_view("9223372036854775807")), INT64_MAX);
    EXPECT_EQ(ler_inteiro(std::string_view("-9223372036854775808")), INT64_MIN);
    EXPECT_EQ(ler_inteiro(std::string_view("9223372036854775808")), std::nullopt);
    EXPECT_EQ(ler_inteiro(std::string_view("+12")), 12);
    EXPECT_EQ(ler_inteiro(std::string_view("12.0")), std::nullopt);
    EXPECT_EQ(ler_inteiro(std::string_view("+-12")), std::nullopt);
}

TEST(Numeros, CentavosExatos) {
    struct Caso {
        const char* texto;
        std::optional<std::int64_t> centavos;
    };
    // Ties go to the even cent: "0.125" is 12.5 cents and gives 12, "0.135" is 13.5 and gives 14.
    // The values next to INT64_MAX have 19 digits, more than a double can hold, so a reader that
    // went through double would fail them. Either side of the point may be empty, but not both.
    const Caso casos[] = {
        {"1234.56", 123456},
        {"1234.5", 123450},
        {"1234", 123400},
        {"0.125", 12},       // tie, 12 is even
        {"0.135", 14},       // tie, 13 is odd
        {"0.1251", 13},      // above the tie
        {"0.12500000", 12},  // zeros do not break the tie
        {"-0.125", -12},
        {"-0.135", -14},
        {"-1234.56", -123456},
        {".5", 50},
        {"5.", 500},
        {"0.005", 0},
        {"0.015", 2},
        {"0.999", 100},
        {" 10.10 ", 1010},
        {"92233720368547758.07", INT64_MAX},
        {"-92233720368547758.08", INT64_MIN},
        {"92233720368547758.08", std::nullopt},
        {"92233720368547758.075", std::nullopt},  // rounds past the top
        {"-92233720368547758.09", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {"1,50", std::nullopt},
        {"1.2.3", std::nullopt},
        {"", std::nullopt},
        {"-", std::nullopt},
        {".", std::nullopt},
        {"1e2", std::nullopt},
        {"R$ 1", std::nullopt},
    };
    for (const auto& c : casos) EXPECT_EQ(ler_centavos(std::string_view(c.texto)), c.centavos) << c.texto;
    EXPECT_EQ(ler_centavos(QStringLiteral("0.10")), 10);
}

TEST(Numeros, ValorBrasileiro) {
    struct Caso {
        const char* texto;
        std::optional<double> valor;
    };
    // With a comma present, points are thousands separators. Without one, a single point is
    // decimal ("1234.56") and repeated points are separators ("1.234.567"). The currency sign may
    // be followed by a no-break space, but alone it is not a value.
    const Caso casos[] = {{"1.234,56", 1234.56}, {"R$ -1.234,56", -1234.56}, {"1234,56", 1234.56},
                          {"1234.56", 1234.56},   {"1.234.567", 1234567.0}, {"R$\u00a010,00", 10.0},
                          {"", std::nullopt},     {"R$", std::nullopt},     {"dez", std::nullopt}};
    for (const auto& c : casos) EXPECT_EQ(ler_valor_brasileiro(QString::fromUtf8(c.texto)), c.valor) << c.texto;
}

TEST(Numeros, MeioParaPar) {
    struct Caso {
        double valor;
        int casas;
        double esperado;
    };
    // 2.5, 0.125 and 0.375 are exact in binary and so are real ties: 0.375 is 37.5 hundredths and
    // goes to 38, the even neighbour. 2.675 is stored slightly below its decimal text, so it
    // rounds down without being a tie.
    const Caso casos[] = {{2.5, 0, 2.0},   {3.5, 0, 4.0},    {-2.5, 0, -2.0}, {0.5, 0, 0.0},
                          {1.5, 0, 2.0},   {0.125, 2, 0.12}, {0.375, 2, 0.38}, {-0.125, 2, -0.12},
                          {2.675, 2, 2.67}, {1.0, 2, 1.0}};
    for (const auto& c : casos) EXPECT_DOUBLE_EQ(arredondar_par(c.valor, c.casas), c.esperado) << c.valor;
    EXPECT_EQ(arredondar_inteiro_par(2.5), 2);
    EXPECT_EQ(arredondar_inteiro_par(3.5), 4);
    EXPECT_EQ(arredondar_inteiro_par(-3.5), -4);
}

TEST(Numeros, FormatoBrasileiro) {
    struct Caso {
        std::int64_t centavos;
        const char* texto;
    };
    // Amounts below one real need padding: 5 becomes "0,05". INT64_MIN has no positive counterpart
    // in 64 bits, so a formatter that simply negated the value would overflow on the last case.
    const Caso casos[] = {
        {123456, "1.234,56"},
        {0, "0,00"},
        {5, "0,05"},
        {-5, "-0,05"},
        {-123456789, "-1.234.567,89"},
        {100000, "1.000,00"},
        {99999, "999,99"},
        {INT64_MAX, "92.233.720.368.547.758,07"},
        {INT64_MIN, "-92.233.720.368.547.758,08"},
    };
    for (const auto& c : casos) EXPECT_EQ(formatar_centavos(c.centavos), QString::fromUtf8(c.texto)) << c.centavos;

    EXPECT_EQ(formatar_dinheiro(0.125), QStringLiteral("0,12"));
    EXPECT_EQ(formatar_dinheiro(-1234.5), QStringLiteral("-1.234,50"));
    EXPECT_EQ(formatar_dinheiro(-0.001), QStringLiteral("0,00"));  // no debit of nothing
    EXPECT_EQ(formatar_numero(1234567.891, 1), QStringLiteral("1.234.567,9"));
    EXPECT_EQ(formatar_numero(999.0, 0), QStringLiteral("999"));
    EXPECT_EQ(formatar_ponto(12.345, 1), QStringLiteral("12.3"));
}

TEST(Numeros, KbInteiros) {
    struct Caso {
        std::int64_t bytes, kb;
    };
    // Whole kilobytes of 1024 bytes, with ties to even: 2560 is 2.5 and gives 2, while 2561 is
    // just above and gives 3. The last case is 2^52 plus a half, which stays at the even 2^52 and
    // shows that large sizes do not overflow.
    const Caso casos[] = {{0, 0},        {511, 0},        {512, 0},    // 0.5 -> 0 (even)
                          {513, 1},      {1024, 1},       {1536, 2},   // 1.5 -> 2
                          {2560, 2},     {2561, 3},       {1048576, 1024},
                          {(std::int64_t(1) << 62) + 512, std::int64_t(1) << 52}};
    for (const auto& c : casos) EXPECT_EQ(kb_inteiros(c.bytes), c.kb) << c.bytes;
}

TEST(Numeros, Datas) {
    EXPECT_EQ(formatar_data(QDate(2024, 3, 5)), QStringLiteral("05/03/2024"));
    EXPECT_EQ(formatar_competencia(QDate(2024, 3, 5)), QStringLiteral("03/2024"));
    EXPECT_EQ(formatar_data_hora(QDateTime(QDate(2024, 3, 5), QTime(9, 7, 1))), QStringLiteral("05/03/2024 às 09:07:01"));
    EXPECT_EQ(ler_data(QStringLiteral("31/12/2023")), QDate(2023, 12, 31));
    EXPECT_EQ(ler_data(QStringLiteral("2023-12-31")), QDate(2023, 12, 31));
    // A day that does not exist is refused, not rolled over into March.
    EXPECT_EQ(ler_data(QStringLiteral("31/02/2023")), std::nullopt);
    // A null date is shown as empty text.
    EXPECT_EQ(formatar_data(QDate()), QString());
}

}  // namespace
