// The shared number patterns: what each takes, and the neighbours it must not take.
#include "legal/padroes.h"

#include <gtest/gtest.h>

namespace arquedoc {
namespace {

// One row of the table below: the pattern to try, a text around it, and the exact piece it must
// find there. The pattern is held as a function pointer, so it is fetched when its row runs.
struct Caso {
    const char* nome;
    const QRegularExpression& (*padrao)();
    const char* texto;
    const char* achado;  // "" = no match
};

TEST(PadroesJuridicos, CadaNumeroSoNoSeuLugar) {
    const Caso casos[] = {
        {"CNJ", PADRAO_CNJ, "Processo nº 1234567-89.2023.8.26.0100, 1ª Vara", "1234567-89.2023.8.26.0100"},
        {"CNJ dentro de número maior", PADRAO_CNJ, "91234567-89.2023.8.26.01001", ""},
        {"CPF formatado", PADRAO_CPF_P, "CPF 123.456.789-09, residente", "123.456.789-09"},
        {"CPF sem separadores", PADRAO_CPF_P, "CPF 12345678909.", "12345678909"},
        {"CPF não é pedaço de CNPJ", PADRAO_CPF_P, "CNPJ 12345678000190", ""},
        {"CPF não é pedaço de número maior", PADRAO_CPF_P, "1.234.567.890-12", ""},
        {"CNPJ formatado", PADRAO_CNPJ_P, "inscrita no CNPJ 12.345.678/0001-90", "12.345.678/0001-90"},
        {"CNPJ sem separadores", PADRAO_CNPJ_P, "CNPJ: 12345678000190", "12345678000190"},
        {"CNPJ alfanumérico", PADRAO_CNPJ_P, "CNPJ 12.ABC.345/01DE-35", "12.ABC.345/01DE-35"},
        {"CEP", PADRAO_CEP_P, "São Paulo/SP, CEP 01310-100.", "01310-100"},
        {"CEP com ponto", PADRAO_CEP_P, "CEP 01.310-100", "01.310-100"},
        {"celular não é CEP", PADRAO_CEP_P, "tel. (11) 98765-4321", ""},
        {"CPF sem separadores não é CEP", PADRAO_CEP_P, "CPF 12345678909", ""},
        {"CNPJ não é CEP", PADRAO_CEP_P, "12.345.678/0001-90", ""},
        {"telefone com DDD", PADRAO_TELEFONE, "Fone: (11) 98765-4321", "(11) 98765-4321"},
        {"fixo com DDD", PADRAO_TELEFONE, "tel 11 3333-4444 ramal", "11 3333-4444"},
        {"celular sem DDD", PADRAO_TELEFONE, "ligar 98765-4321", "98765-4321"},
        {"oito dígitos soltos não são telefone", PADRAO_TELEFONE, "CEP 01310100", ""},
        {"OAB com número", PADRAO_OAB, "Dr. Fulano, OAB/SP 123.456", "OAB/SP 123.456"},
        {"OAB com nº", PADRAO_OAB, "OAB/RJ nº 98765.", "OAB/RJ nº 98765"},
        {"OAB sem número", PADRAO_OAB, "inscrito na OAB SP", "OAB SP"},
        {"OAB em minúsculas não conta", PADRAO_OAB, "oab/sp 1234", ""},
        {"data", PADRAO_DATA, "em 05/03/2021, às", "05/03/2021"},
        {"data dentro de número", PADRAO_DATA, "105/03/20219", ""},
        {"valor", PADRAO_VALOR_REAIS, "pagou R$ 1.234,56 em", "R$ 1.234,56"},
        {"valor com espaço rígido", PADRAO_VALOR_REAIS, "R$\u00a010,00", "R$\u00a010,00"},
    };
    for (const Caso& c : casos) {
        // The search is not anchored: it may start anywhere in the text, so the limits around a
        // number have to come from the pattern itself.
        const QRegularExpressionMatch m = c.padrao().match(QString::fromUtf8(c.texto));
        // No match becomes an empty string, which equals the "" of the table, so one comparison
        // serves both kinds of row.
        EXPECT_EQ((m.hasMatch() ? m.captured(0) : QString()).toStdString(), std::string(c.achado)) << c.nome;
    }
}

TEST(PadroesJuridicos, AcharDevolveOGrupoComEspacosUnidos) {
    // The character class takes the colon, the spaces and "R$", and the group returned is the
    // amount alone. The lower-case pattern also has to find the capital V.
    EXPECT_EQ(achar(QStringLiteral("Valor da causa:   R$ 10.000,00"),
                    QStringLiteral(R"(valor da causa[\s:R$]*([\d.]+,\d{2}))")),
              QStringLiteral("10.000,00"));
    // A pattern without a group gives back the whole match, in the letter case of the text and not
    // of the pattern.
    EXPECT_EQ(achar(QStringLiteral("VALOR DA CAUSA"), QStringLiteral("valor\\s+da causa")),
              QStringLiteral("VALOR DA CAUSA"));
    // Qt compares a null and an empty string as equal, so this accepts either as the answer for no
    // match.
    EXPECT_EQ(achar(QStringLiteral("nada"), QStringLiteral("valor")), QString());
    // This form takes a ready pattern and a group number; group 2 of the OAB pattern is the number
    // without the state.
    EXPECT_EQ(achar(QStringLiteral("OAB/SP  1234"), PADRAO_OAB(), 2), QStringLiteral("1234"));
    // \b and \w know accented letters: "avó" is one word.
    EXPECT_EQ(achar(QStringLiteral("a avó mora"), QStringLiteral(R"(\bav\b)")), QString());
    // Here \w has to take the "ó" itself, and the closing \b has to fall after it.
    EXPECT_EQ(achar(QStringLiteral("a avó mora"), QStringLiteral(R"(\b(av\w)\b)")), QStringLiteral("avó"));
}

// An unformatted CNPJ has 14 digits and a CPF 11, so masking the CPF first could use up part of a
// CNPJ.
TEST(PadroesJuridicos, TarjaOCnpjAntesDoCpf) {
    // The punctuation after each number stays outside the mask.
    EXPECT_EQ(tarjar_documentos(QStringLiteral("CPF 123.456.789-09 e CNPJ 12.345.678/0001-90.")),
              QStringLiteral("CPF [CPF OCULTADO] e CNPJ [CNPJ OCULTADO]."));
    // Unformatted, the CNPJ is masked whole instead of leaving its last two digits.
    EXPECT_EQ(tarjar_documentos(QStringLiteral("CNPJ 12345678000190; CPF 12345678909")),
              QStringLiteral("CNPJ [CNPJ OCULTADO]; CPF [CPF OCULTADO]"));
    // The twenty digits of a case number are neither document, so the text comes back unchanged.
    EXPECT_EQ(tarjar_documentos(QStringLiteral("Processo 1234567-89.2023.8.26.0100")),
              QStringLiteral("Processo 1234567-89.2023.8.26.0100"));
}

TEST(PadroesJuridicos, ValorEmReais) {
    // The dot separates thousands and is dropped; the comma becomes the decimal point, giving
    // 1234.56.
    EXPECT_DOUBLE_EQ(*valor_em_reais(QStringLiteral("1.234,56")), 1234.56);
    EXPECT_DOUBLE_EQ(*valor_em_reais(QStringLiteral("R$ 10,00")), 10.0);
    // Text that is not an amount gives an empty optional, which a caller can tell apart from zero
    // reais.
    EXPECT_FALSE(valor_em_reais(QStringLiteral("abc")).has_value());
}

}  // namespace
}  // namespace arquedoc
