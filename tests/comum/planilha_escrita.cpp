// Workbooks written by Planilha: read back with our reader, and their XML inspected
// directly, under the Brazilian locale where numbers are the trap.
#include "apoio/apoio.h"
#include "comum/erro.h"
#include "comum/planilha.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <gtest/gtest.h>
#include <pugixml.hpp>
#include <zip.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>

using namespace arquedoc;

namespace {

// Every part of a zip, by name.
std::map<std::string, std::string> partes(const QString& caminho) {
    // Stays empty when the archive cannot be opened, so callers see a missing part, through
    // count() or an exception from at(), and not a crash here.
    std::map<std::string, std::string> r;
    int erro = 0;
    zip_t* z = zip_open(QFile::encodeName(caminho).constData(), ZIP_RDONLY, &erro);
    if (!z) return r;
    const zip_int64_t n = zip_get_num_entries(z, 0);
    for (zip_int64_t i = 0; i < n; ++i) {
        zip_file_t* f = zip_fopen_index(z, zip_uint64_t(i), 0);
        if (!f) continue;
        std::string dados;
        char bloco[65536];
        // zip_fread gives the number of bytes read, 0 at the end and a negative value on failure;
        // the last two both stop the loop.
        zip_int64_t lidos;
        while ((lidos = zip_fread(f, bloco, sizeof bloco)) > 0) dados.append(bloco, size_t(lidos));
        zip_fclose(f);
        // The name returned by libzip belongs to the archive. It is copied into the map's key
        // here, before zip_discard frees it.
        r[zip_get_name(z, zip_uint64_t(i), 0)] = std::move(dados);
    }
    // Closes the archive without writing anything back, which suits a file that was only read.
    zip_discard(z);
    return r;
}

// The process locale switched to pt_BR numbers for one test, as a Qt application
// does when it starts under LANG=pt_BR.UTF-8.
class LocaleBrasileiro {
public:
    // A null second argument only queries the current locale. The result is copied into a
    // std::string because the next setlocale call may overwrite the buffer it points to.
    LocaleBrasileiro() : anterior_(std::setlocale(LC_NUMERIC, nullptr)) {
        ativo_ = std::setlocale(LC_NUMERIC, "pt_BR.UTF-8") != nullptr;
    }
    // Done in the destructor so that the old locale returns even when a failed ASSERT leaves the
    // test early.
    ~LocaleBrasileiro() { std::setlocale(LC_NUMERIC, anterior_.c_str()); }
    bool ativo() const { return ativo_; }

private:
    std::string anterior_;
    bool ativo_ = false;
};

// Indices count from zero. A position past the end of the sheet or of a short row gives a shared
// blank cell, so an empty cell that the reader left out compares as Vazia instead of reading out
// of bounds. The returned reference otherwise points into aba, which must outlive it.
const CelulaLida& celula(const AbaLida& aba, size_t linha, size_t coluna) {
    static const CelulaLida vazia;
    if (linha >= aba.linhas.size() || coluna >= aba.linhas[linha].size()) return vazia;
    return aba.linhas[linha][coluna];
}

}  // namespace

// Writes one row per case, the description in the first column and the value in the second, with
// no header, so that row i of the sheet read back is case i. Type, text and number are all
// compared, because a value can keep its text and still change type.
TEST(PlanilhaEscrita, ValoresVoltamPeloLeitor) {
    using T = CelulaLida::Tipo;
    struct Caso {
        const char* descricao;
        Celula entrada;
        T tipo;
        QString texto;
        double numero;
    };
    // Longer than the 32767 characters an Excel cell holds; the expected text is the first 32767
    // of them.
    const QString longo(40000, QChar('x'));
    // Integers of more than 15 digits become text because Excel keeps only 15 significant digits.
    // Dates are Excel serials: 1 January 1900 is 1, and 1 March 1900 is 61 rather than 60 because
    // Excel counts a 29 February 1900 that never existed. Dates before that calendar are written
    // as text. A time is a fraction of a day: 10:20:30 is 37230 of 86400 seconds. Control
    // characters XML forbids are dropped, while invalid bytes and lone surrogates become U+FFFD.
    const std::vector<Caso> casos = {
        {"acentos", QStringLiteral("Conceição — ação nº 5"), T::Texto, QStringLiteral("Conceição — ação nº 5"), 0},
        {"bytes inválidos", QString::fromUtf8("a\xff\xfe" "b"), T::Texto, QStringLiteral("a\uFFFD\uFFFDb"), 0},
        {"surrogate solto", QStringLiteral("a") + QChar(0xD800) + QStringLiteral("b"), T::Texto, QStringLiteral("a\uFFFDb"), 0},
        {"controles", QStringLiteral("a\x01" "b\x0b" "c\td\ne"), T::Texto, QStringLiteral("abc\td\ne"), 0},
        {"emoji", QStringLiteral("ok 😀"), T::Texto, QStringLiteral("ok 😀"), 0},
        {"escape literal", QStringLiteral("_x0041_ e _x00"), T::Texto, QStringLiteral("_x0041_ e _x00"), 0},
        {"espaços", QStringLiteral("  dois  "), T::Texto, QStringLiteral("  dois  "), 0},
        {"texto longo", longo, T::Texto, longo.left(32767), 0},
        {"decimal", 1234.56, T::Numero, QStringLiteral("1234.56"), 1234.56},
        {"negativo", -0.5, T::Numero, QStringLiteral("-0.5"), -0.5},
        {"inteiro grande", std::int64_t(123456789012345), T::Numero, QStringLiteral("123456789012345"), 123456789012345.0},
        {"inteiro além de 15 dígitos", std::int64_t(12345678901234567), T::Texto, QStringLiteral("12345678901234567"), 0},
        {"centavos", Centavos{-123456}, T::Numero, QStringLiteral("-1234.56"), -1234.56},
        {"percentual", Numero{0.1234, Numero::Formato::Percentual}, T::Numero, QStringLiteral("0.1234"), 0.1234},
        {"não é número", std::nan(""), T::Vazia, QString(), 0},
        {"data", QDate(2024, 3, 15), T::Data, QStringLiteral("15/03/2024"), 45366},
        {"data de 1900", QDate(1900, 1, 1), T::Data, QStringLiteral("01/01/1900"), 1},
        {"depois de 29/02/1900", QDate(1900, 3, 1), T::Data, QStringLiteral("01/03/1900"), 61},
        {"data antiga", QDate(1850, 7, 2), T::Texto, QStringLiteral("02/07/1850"), 0},
        {"data e hora", QDateTime(QDate(2024, 3, 15), QTime(10, 20, 30)), T::Data, QStringLiteral("15/03/2024 10:20:30"),
         45366 + (10 * 3600 + 20 * 60 + 30) / 86400.0},
        {"verdadeiro", true, T::Booleano, QStringLiteral("VERDADEIRO"), 1},
        {"falso", false, T::Booleano, QStringLiteral("FALSO"), 0},
        {"vazia", std::monostate{}, T::Vazia, QString(), 0},
        {"literal C", "texto simples", T::Texto, QStringLiteral("texto simples"), 0},
    };

    teste::Pasta pasta;
    const QString arquivo = pasta.caminho("valores.xlsx");
    {
        Planilha p(arquivo);
        Aba& aba = p.aba(QStringLiteral("Valores"));
        for (const Caso& c : casos) aba.linha({QString::fromUtf8(c.descricao), c.entrada});
        p.salvar();
    }
    const PastaLida lida = ler_xlsx(arquivo);
    ASSERT_EQ(lida.abas.size(), 1u);
    const AbaLida& aba = lida.abas[0];
    for (size_t i = 0; i < casos.size(); ++i) {
        SCOPED_TRACE(casos[i].descricao);
        EXPECT_EQ(celula(aba, i, 0).texto, QString::fromUtf8(casos[i].descricao));
        const CelulaLida& c = celula(aba, i, 1);
        EXPECT_EQ(c.tipo, casos[i].tipo);
        EXPECT_EQ(c.texto, casos[i].texto);
        // Text cases expect 0 here. The tolerance absorbs the rounding of time fractions and is
        // far smaller than one second, which is about 0.0000116 of a day.
        EXPECT_NEAR(c.numero, casos[i].numero, 1e-9);
        if (c.tipo == T::Data) {
            const auto& e = casos[i].entrada;
            // Only QDate and QDateTime entries are expected to come back as Data; for any other
            // entry std::get would throw and fail the test. The time of day is already covered by
            // the text and the number.
            const QDate d = std::holds_alternative<QDate>(e) ? std::get<QDate>(e) : std::get<QDateTime>(e).date();
            EXPECT_EQ(c.data.date(), d);
        }
    }
}

// Excel allows at most 31 characters, forbids some characters as well as an apostrophe at either
// end, and compares names without regard to case. The order of the calls matters, since a later
// name gives way to the earlier ones.
TEST(PlanilhaEscrita, NomesDeAbasValidosEUnicos) {
    teste::Pasta pasta;
    const QString arquivo = pasta.caminho("abas.xlsx");
    {
        Planilha p(arquivo);
        p.aba(QStringLiteral("Notas [março]: a/b\\c*?"));
        p.aba(QStringLiteral("Um nome de aba muito comprido que passa do limite"));
        p.aba(QStringLiteral("Dados"));
        p.aba(QStringLiteral("Dados"));
        p.aba(QStringLiteral("dados"));
        p.aba(QStringLiteral("Um nome de aba muito comprido que passa do limite"));
        p.aba(QStringLiteral("'citado'"));
        p.aba(QString());
        p.aba(QStringLiteral("_x0041_"));
        p.salvar();
    }
    const PastaLida lida = ler_xlsx(arquivo);
    QStringList nomes;
    for (const AbaLida& a : lida.abas) nomes << a.nome;
    // The characters Excel refuses turn into underscores one by one. "dados" collides with
    // "Dados", and its " (2)" form with "Dados (2)", so it becomes "dados (3)" and keeps its own
    // case. The suffix counts towards the limit: the long name is cut to 27 characters so that "
    // (2)" brings it to exactly 31. An empty name becomes "Planilha", and "_x0041_" must not be
    // read back as an escaped letter.
    EXPECT_EQ(nomes, (QStringList{QStringLiteral("Notas _março__ a_b_c__"),
                                  QStringLiteral("Um nome de aba muito comprido q"), QStringLiteral("Dados"),
                                  QStringLiteral("Dados (2)"), QStringLiteral("dados (3)"),
                                  QStringLiteral("Um nome de aba muito compri (2)"), QStringLiteral("_citado_"),
                                  QStringLiteral("Planilha"), QStringLiteral("_x0041_")}));
    for (const QString& n : nomes) EXPECT_LE(n.size(), 31);
}

TEST(PlanilhaEscrita, NumerosELargurasComPontoSobLocaleBrasileiro) {
    // Lives until the end of the test, so writing and reading back both happen under the decimal
    // comma.
    LocaleBrasileiro br;
    ASSERT_TRUE(br.ativo()) << "o locale pt_BR.UTF-8 precisa estar gerado";
    char amostra[32];
    std::snprintf(amostra, sizeof amostra, "%.2f", 1.5);
    ASSERT_STREQ(amostra, "1,50") << "sem a vírgula o teste não prova nada";

    teste::Pasta pasta;
    // The two modes write their sheet XML in different ways, so each must be shown not to depend
    // on the locale.
    for (bool constante : {false, true}) {
        SCOPED_TRACE(constante ? "memória constante" : "normal");
        const QString arquivo = pasta.caminho(constante ? "c.xlsx" : "n.xlsx");
        {
            Planilha p(arquivo, constante);
            Aba& aba = p.aba(QStringLiteral("Números"));
            aba.larguras({13.5, 40.5});
            aba.cabecalho({QStringLiteral("Valor"), QStringLiteral("Descrição")});
            // Centavos holds whole cents, so 98765 must appear in the XML as 987.65.
            aba.linha({1234.56, Centavos{98765}});
            aba.linha({Numero{0.125, Numero::Formato::Percentual}, QDateTime(QDate(2024, 1, 2), QTime(12, 0))});
            p.salvar();
        }
        const auto p = partes(arquivo);
        // Stops here if the sheet is missing; at() on the next line would throw instead.
        ASSERT_TRUE(p.count("xl/worksheets/sheet1.xml"));
        const std::string& xml = p.at("xl/worksheets/sheet1.xml");
        EXPECT_NE(xml.find("<v>1234.56</v>"), std::string::npos) << xml;
        EXPECT_NE(xml.find("<v>987.65</v>"), std::string::npos);
        EXPECT_NE(xml.find("<v>0.125</v>"), std::string::npos);
        // 2 January 2024 is serial 45293, and noon adds half a day.
        EXPECT_NE(xml.find("<v>45293.5</v>"), std::string::npos);
        EXPECT_NE(xml.find("width=\"14.28515625\""), std::string::npos) << xml;  // 13.5 plus padding
        EXPECT_EQ(xml.find("width=\"14,"), std::string::npos);
        // No text in this sheet contains a comma, so any comma found must come from a number. A
        // header or cell text with a comma would break this check in constant-memory mode, where
        // texts are written inside the sheet.
        EXPECT_EQ(xml.find(','), std::string::npos) << xml;

        const PastaLida lida = ler_xlsx(arquivo);
        // Row 0 is the header, so the first data row is at index 1.
        EXPECT_DOUBLE_EQ(lida.abas[0].linhas.at(1).at(0).numero, 1234.56);
        EXPECT_DOUBLE_EQ(lida.abas[0].linhas.at(1).at(1).numero, 987.65);
    }
}

// Builds one workbook with the styling calls in use and looks for their traces in the raw XML,
// since most of this is not visible through the cells that are read back. It runs in both modes,
// which must give the same features.
TEST(PlanilhaEscrita, EstilosTemNegritoPreenchimentosEFormatos) {
    for (bool constante : {false, true}) {
        SCOPED_TRACE(constante ? "memória constante" : "normal");
        teste::Pasta pasta;
        const QString arquivo = pasta.caminho("estilos.xlsx");
        {
            Planilha p(arquivo, constante);
            Aba& aba = p.aba(QStringLiteral("Resultado"));
            aba.larguras({20, 12});
            aba.cabecalho({QStringLiteral("Item"), QStringLiteral("Valor")});
            aba.congelar_cabecalho();
            aba.linha({QStringLiteral("ruim"), Centavos{100}}, Destaque::Ruim);
            aba.linha({QStringLiteral("alerta"), std::int64_t(7)}, Destaque::Alerta);
            // The third, empty cell makes this the widest row, which takes the table out to column
            // C.
            aba.linha({QStringLiteral("bom"), QDate(2024, 5, 1), std::monostate{}}, Destaque::Bom);
            aba.linha_negrito({QStringLiteral("Total"), Numero{0.5, Numero::Formato::Decimal2}});
            aba.filtro_automatico();
            // Called after the table's sheet was made, so its sheet is the second one in the
            // package. The three paragraphs are a short one, an empty one and one long enough to
            // wrap.
            p.leia_antes(QStringLiteral("LEIA"), {QStringLiteral("Uma linha."), QString(), QString(300, QChar('p'))},
                         OpcoesLeiaAntes{72, 0xAA0000, true});
            p.salvar();
        }
        const auto p = partes(arquivo);

        // Every part is well-formed XML.
        for (const auto& [nome, dados] : p) {
            // Only the XML and relationship parts are parsed.
            if (nome.size() < 4 || (nome.substr(nome.size() - 4) != ".xml" && nome.substr(nome.size() - 5) != ".rels"))
                continue;
            pugi::xml_document doc;
            EXPECT_TRUE(doc.load_buffer(dados.data(), dados.size())) << nome;
        }

        const std::string& estilos = p.at("xl/styles.xml");
        // Colours in the style sheet carry an opaque FF in front: the 0xAA0000 given to leia_antes
        // becomes FFAA0000. The number and date formats come from the cell types written above,
        // not from any format call.
        for (const char* esperado : {"FFFFE0E0", "FFFFF6D5", "FFE4F5EC", "patternType=\"solid\"", "<b/>",
                                     "formatCode=\"#,##0.00\"", "formatCode=\"dd/mm/yyyy\"", "FFAA0000", "wrapText=\"1\""})
            EXPECT_NE(estilos.find(esperado), std::string::npos) << esperado;
        EXPECT_NE(estilos.find("formatCode=\"0\""), std::string::npos) << estilos;

        const std::string& folha = p.at("xl/worksheets/sheet1.xml");
        // Five rows, namely the header, three highlighted rows and the total, by three columns.
        EXPECT_NE(folha.find("<autoFilter ref=\"A1:C5\""), std::string::npos) << folha;
        // With the header frozen, the scrolling part starts at the second row.
        EXPECT_NE(folha.find("topLeftCell=\"A2\""), std::string::npos);
        // The file stores the requested width plus padding, so 20 is looked for as 20.7 and the
        // remaining digits are left open.
        EXPECT_NE(folha.find("<col min=\"1\" max=\"1\" width=\"20.7"), std::string::npos);
        // The empty cell of a filled row still carries the fill.
        EXPECT_NE(folha.find("<c r=\"C4\" s="), std::string::npos);

        const std::string& leia = p.at("xl/worksheets/sheet2.xml");
        EXPECT_NE(leia.find("width=\"72.7"), std::string::npos) << leia;
        // 300 characters in a column 72 wide need about five lines, so the row must carry a height
        // of its own.
        EXPECT_NE(leia.find("customHeight=\"1\""), std::string::npos);  // the long paragraph

        const PastaLida lida = ler_xlsx(arquivo);
        ASSERT_EQ(lida.abas.size(), 2u);
        EXPECT_EQ(lida.abas[1].nome, QStringLiteral("Leia antes"));
        // Counted from zero: the workbook opens on the second sheet, not on the table.
        EXPECT_EQ(lida.ativa, 1);
        const auto& linhas = lida.abas[1].linhas;
        // The title and three paragraphs. The empty paragraph keeps its row, so the text after it
        // is not moved up, but the row holds no cells.
        ASSERT_EQ(linhas.size(), 4u);
        EXPECT_EQ(linhas[0][0].texto, QStringLiteral("LEIA"));
        EXPECT_EQ(linhas[1][0].texto, QStringLiteral("Uma linha."));
        EXPECT_TRUE(linhas[2].empty());
        EXPECT_EQ(linhas[3][0].texto.size(), 300);
    }
}

TEST(PlanilhaEscrita, MemoriaConstanteComCemMilLinhas) {
    teste::Pasta pasta;
    const QString arquivo = pasta.caminho("grande.xlsx");
    constexpr int N = 100000;
    {
        Planilha p(arquivo, true);
        Aba& aba = p.aba(QStringLiteral("Lançamentos"));
        aba.larguras({10, 30, 14, 12});
        aba.cabecalho({QStringLiteral("Nº"), QStringLiteral("Histórico"), QStringLiteral("Valor"), QStringLiteral("Data")});
        // The amounts run from -50000.00 up through zero to positive values. 2024 has 366 days, so
        // the dates go through the whole year and start again. Every thousandth row is
        // highlighted, which mixes styled and plain rows in the stream.
        for (int i = 0; i < N; ++i)
            aba.linha({std::int64_t(i), QStringLiteral("Lançamento %1").arg(i), Centavos{i * 101LL - 5000000},
                       QDate(2024, 1, 1).addDays(i % 366)},
                      i % 1000 == 0 ? Destaque::Alerta : Destaque::Nenhum);
        // The next row is counted from zero: the header takes row 0 and the data rows 1 to N.
        EXPECT_EQ(aba.proxima_linha(), N + 1);
        p.salvar();
    }
    const auto p = partes(arquivo);
    EXPECT_EQ(p.count("xl/sharedStrings.xml"), 0u);  // constant-memory mode writes inline strings
    EXPECT_NE(p.at("xl/worksheets/sheet1.xml").find("t=\"inlineStr\""), std::string::npos);

    const PastaLida lida = ler_xlsx(arquivo);
    const auto& linhas = lida.abas.at(0).linhas;
    ASSERT_EQ(linhas.size(), size_t(N) + 1);
    EXPECT_EQ(linhas[0][1].texto, QStringLiteral("Histórico"));
    // A sample of the first, middle and last rows is enough to show a lost or shifted row, as row
    // i must sit at index i + 1.
    for (int i : {0, 1, 4999, 77777, N - 1}) {
        SCOPED_TRACE(i);
        const auto& l = linhas[size_t(i) + 1];
        ASSERT_EQ(l.size(), 4u);
        EXPECT_EQ(l[0].numero, i);
        EXPECT_EQ(l[1].texto, QStringLiteral("Lançamento %1").arg(i));
        EXPECT_NEAR(l[2].numero, (i * 101LL - 5000000) / 100.0, 1e-9);
        EXPECT_EQ(l[3].data.date(), QDate(2024, 1, 1).addDays(i % 366));
    }
}

TEST(PlanilhaEscrita, GravaSoQuandoCompletaEFalhasViramErro) {
    teste::Pasta pasta;
    const QString arquivo = pasta.caminho("saida.xlsx");
    {
        // Leaving this scope destroys the workbook, which is what the check after it depends on.
        Planilha p(arquivo);
        p.aba(QStringLiteral("A")).linha({QStringLiteral("nunca gravada")});
        // Destroyed without salvar(): nothing appears, no temporary file is left.
    }
    EXPECT_FALSE(QFileInfo::exists(arquivo));
    // Hidden files are listed too, so a leftover temporary file with a leading dot would also be
    // counted.
    EXPECT_EQ(QDir(pasta.caminho()).entryList(QDir::Files | QDir::Hidden).size(), 0);

    {
        Planilha p(arquivo);
        Aba& aba = p.aba(QStringLiteral("A"));
        aba.linha({QStringLiteral("primeira")});
        p.salvar();
        // Once saved, the workbook takes no more rows; the caller gets an error instead of a row
        // that never reaches the file.
        EXPECT_THROW(aba.linha({QStringLiteral("depois")}), Erro);
    }
    // The refused row and the destructor leave the saved file as the only one in the folder.
    EXPECT_EQ(QDir(pasta.caminho()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("saida.xlsx")});

    // Rows past Excel's limit are an error, not silently lost.
    Planilha grande(pasta.caminho("limite.xlsx"), true);
    Aba& aba = grande.aba(QStringLiteral("A"));
    // Excel has 1048576 rows. Skipping 1048575 leaves exactly the last one, so the next row is
    // accepted and the one after it must throw.
    for (int i = 0; i < 1048575; ++i) aba.pular_linha();
    aba.linha({QStringLiteral("última")});
    EXPECT_THROW(aba.linha({QStringLiteral("demais")}), Erro);
    // One cell more than the 16384 columns of a sheet. The round brackets make a vector of that
    // many copies; braces would be taken as a list of cells.
    EXPECT_THROW(grande.aba(QStringLiteral("B")).linha(std::vector<Celula>(16385, QStringLiteral("x"))), Erro);

    // A folder that cannot be created is reported.
    Planilha impossivel(pasta.caminho("arquivo_comum/sub/x.xlsx"));
    // A plain file now has the name of the folder the workbook needs, so that folder cannot be
    // created. The constructor and the rows still work, and the failure comes out of salvar().
    pasta.escrever("arquivo_comum", "x");
    impossivel.aba(QStringLiteral("A")).linha({1.0});
    EXPECT_THROW(impossivel.salvar(), Erro);
}

// Constant-memory sheets are streamed and deflated in pieces by the writer itself:
// the same cells must read back exactly as from an ordinary workbook, over enough rows
// for many pieces, with the texts the XML rules change (controls, lone surrogates,
// "_x" escapes, spaces at the ends) and numbers in the text printf gives them.
TEST(PlanilhaEscrita, FolhaEmFluxoLeIgualAPlanilhaComum) {
    LocaleBrasileiro br;
    teste::Pasta pasta;
    // Each text exercises a rule of its own: spaces, tabs and line breaks at the ends, markup
    // characters, "_x" escapes, a lone surrogate, control characters, a noncharacter and a text
    // past the cell limit.
    const QStringList textos = {
        QStringLiteral(" começo"), QStringLiteral("fim "), QStringLiteral("a\tb"), QStringLiteral("\tt"),
        QStringLiteral("l\n"), QStringLiteral("a\rb"), QStringLiteral("<&>\"'"), QStringLiteral("_x0041_ e _x"),
        QString::fromUtf8("ção € 😀"), QString(QChar(0xD800)) + QStringLiteral("sozinho"),
        QStringLiteral("c\x01trl\x1f"), QString(QChar(0xFFFE)) + QStringLiteral("nc"), QString(40000, QChar('z')),
        QStringLiteral("x_y"), QStringLiteral("\x0b")};
    // These force precision and exponents: 0.1 + 0.2 needs 17 digits to be exact but prints as 0.3
    // with 16, while 1e16 is the first power of ten that %.16G writes with an exponent.
    const double numeros[] = {0.1 + 0.2, 1e20, 1e-7, 123456789012345.0, 1e16, 1.0 / 3, 2.5e-300, -1234.5};
    // One function writes both files, so any difference between them comes from the mode alone.
    const auto escrever = [&](const QString& arquivo, bool constante) {
        Planilha p(arquivo, constante);
        Aba& a = p.aba(QStringLiteral("Dados"));
        a.cabecalho({QStringLiteral("N"), QStringLiteral("Texto"), QStringLiteral("Valor"), QStringLiteral("Data")});
        for (const QString& t : textos) a.linha({t, Centavos{-77}, true}, Destaque::Alerta);
        for (double d : numeros) a.linha({d, Numero{d, Numero::Formato::Percentual}, std::monostate{}}, Destaque::Ruim);
        // The skipped row must leave a gap that still counts towards the sheet's dimension and
        // filter.
        a.pular_linha();
        for (int i = 0; i < 40000; ++i)
            a.linha({std::int64_t(i), QStringLiteral("Lançamento %1 & <nº>").arg(i), Centavos{i * 101LL - 5000000},
                     QDate(2024, 1, 1).addDays(i % 366)});
        a.filtro_automatico();
        // A sheet without any row must still be written in a form the reader accepts.
        p.aba(QStringLiteral("Vazia"));
        p.salvar();
    };
    const QString comum = pasta.caminho("comum.xlsx"), fluxo = pasta.caminho("fluxo.xlsx");
    escrever(comum, false);
    escrever(fluxo, true);
    const PastaLida a = ler_xlsx(comum), b = ler_xlsx(fluxo);
    // Sheets, rows and cells are counted with ASSERT before they are indexed, since the loops
    // index the second workbook with the bounds of the first.
    ASSERT_EQ(a.abas.size(), b.abas.size());
    ASSERT_EQ(a.abas[0].linhas.size(), b.abas[0].linhas.size());
    for (std::size_t l = 0; l < a.abas[0].linhas.size(); ++l) {
        const auto &x = a.abas[0].linhas[l], &y = b.abas[0].linhas[l];
        ASSERT_EQ(x.size(), y.size()) << l;
        for (std::size_t c = 0; c < x.size(); ++c) {
            EXPECT_EQ(int(x[c].tipo), int(y[c].tipo)) << l << ":" << c;
            EXPECT_EQ(x[c].texto, y[c].texto) << l << ":" << c;
            // Exact equality, with no tolerance: both modes must write a number so that it reads
            // back as the same double.
            EXPECT_EQ(x[c].numero, y[c].numero) << l << ":" << c;
        }
    }
    EXPECT_TRUE(b.abas[1].linhas.empty());

    const auto p = partes(fluxo);
    const std::string& xml = p.at("xl/worksheets/sheet1.xml");
    EXPECT_GT(xml.size(), size_t(3) << 20);  // several pieces
    // 1 header, 15 texts, 8 numbers, 1 skipped row and 40000 entries make 40025 rows; the widest
    // rows have four cells, up to column D.
    EXPECT_NE(xml.find("<dimension ref=\"A1:D40025\"/>"), std::string::npos);
    EXPECT_NE(xml.find("<autoFilter ref=\"A1:D40025\"/>"), std::string::npos);
    for (double d : numeros) {
        char esperado[64];
        // The expected text comes from printf itself, with the comma of the active locale turned
        // back into a point, so it matches whether or not pt_BR is installed.
        std::snprintf(esperado, sizeof esperado, "<v>%.16G</v>", d);
        for (char& ch : esperado)
            if (ch == ',') ch = '.';  // the test's locale
        EXPECT_NE(xml.find(esperado), std::string::npos) << esperado;
    }

    // The office reads the streamed package too.
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    // Without LibreOffice the test ends here as passed. A check that does not need it must go
    // above this line.
    if (soffice.isEmpty()) return;
    // Running through env gives the converter the Brazilian locale, so the CSV shows decimal
    // commas. Its own profile folder keeps it apart from the user's settings and from an instance
    // that is already open.
    teste::rodar(QStringLiteral("env"),
                 {QStringLiteral("LANG=pt_BR.UTF-8"), QStringLiteral("LC_ALL=pt_BR.UTF-8"), soffice,
                  QStringLiteral("-env:UserInstallation=file://") + pasta.caminho("perfil"), QStringLiteral("--headless"),
                  QStringLiteral("--convert-to"), QStringLiteral("csv:Text - txt - csv (StarCalc):59,34,76,1"),
                  QStringLiteral("--outdir"), pasta.caminho("csv"), fluxo});
    // The converter names its output after the input, so fluxo.xlsx becomes fluxo.csv.
    QFile csv(pasta.caminho("csv/fluxo.csv"));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly)) << "LibreOffice não converteu";
    const QString lido = QString::fromUtf8(csv.readAll());
    // The last row has i = 39999: 39999 * 101 - 5000000 is -960101 cents, shown as -9.601,01, and
    // 39999 % 366 is 105 days after 1 January, which is 15 April.
    EXPECT_TRUE(lido.contains(QStringLiteral("39999;\"Lançamento 39999 & <nº>\";-9.601,01;15/04/2024"))) << lido.right(300).toStdString();
}

// Rows made on the pool from raw bytes: the same sheet XML, byte for byte, as the
// rows written one by one from the decoded texts, in both encodings; and the same
// cells in a workbook that is not streamed.
TEST(PlanilhaEscrita, LinhasEmParaleloIguaisALinhaPorLinha) {
    teste::Pasta pasta;
    const std::string longo(40000, 'z');
    // Raw bytes, each read under both encodings. "\xC1GIL" is valid Latin-1 but broken UTF-8,
    // "\xC3" alone is a sequence cut short, and others hold a byte order mark or a noncharacter.
    const std::vector<std::string> campos = {
        "", "simples", " começo", "fim ", "a\tb", "\tt", "l\n", "a\rb", "<&>\"'", "_x0041_ e _x", "x_y",
        "c\x01trl\x1f", "\x0b", longo, "\xC1GIL \xA0\x85", "ção € 😀", "\xEF\xBB\xBFbom", "\xEF\xBF\xBEnc",
        "inv\xC3(lido", "\xC3", "  ", "1234,56"};
    // 999999999999999 has 15 digits and 1000000000000000 has 16, so the list stands on both sides
    // of the limit where an integer stops being written as a number.
    const std::int64_t numeros[] = {1, 0, -7, 999999999999999, 1000000000000000, -1000000000000000};
    constexpr std::size_t LINHAS = 300;
    // Row i: a number, then the fields from i on, as many as i % 9.
    const auto n_campos = [](std::size_t i) { return i % 9; };
    for (const bool utf8 : {false, true}) {
        for (const Destaque destaque : {Destaque::Nenhum, Destaque::Ruim}) {
            SCOPED_TRACE(std::string(utf8 ? "UTF-8 " : "Latin-1 ") + (destaque == Destaque::Ruim ? "com destaque" : ""));
            // The reference decoding: giving raw bytes to the parallel writer must end in the same
            // text as decoding them with Qt first.
            const auto decodificado = [&](const std::string& b) {
                return utf8 ? QString::fromUtf8(b.data(), qsizetype(b.size())) : QString::fromLatin1(b.data(), qsizetype(b.size()));
            };
            const auto escrever = [&](const QString& arquivo, bool paralelo, bool constante) {
                Planilha p(arquivo, constante);
                Aba& a = p.aba(QStringLiteral("Dados"));
                a.cabecalho({QStringLiteral("N"), QStringLiteral("Texto")});
                a.linha({std::int64_t(5)}, destaque);  // the formats exist before the rows
                if (paralelo) {
                    // The function may run on several threads, so it only reads the shared tables
                    // and writes to nothing but its own l. It uses the row's index in the whole
                    // block, from inicio up to but not including fim, so a row's content does not
                    // depend on how the work is divided.
                    a.linhas_em_paralelo(LINHAS, 7, [&](std::size_t inicio, std::size_t fim, LinhasEmParalelo& l) {
                        for (std::size_t i = inicio; i < fim; ++i) {
                            // Starts the row to which the following inteiro and texto calls add
                            // their cells, in column order.
                            l.nova_linha();
                            l.inteiro(numeros[i % std::size(numeros)]);
                            for (std::size_t k = 0; k < n_campos(i); ++k) l.texto(campos[(i + k) % campos.size()], utf8);
                        }
                    }, destaque);
                } else {
                    for (std::size_t i = 0; i < LINHAS; ++i) {
                        std::vector<Celula> c{numeros[i % std::size(numeros)]};
                        for (std::size_t k = 0; k < n_campos(i); ++k) c.emplace_back(decodificado(campos[(i + k) % campos.size()]));
                        a.linha(c, destaque);
                    }
                }
                // An ordinary row after the block shows that the sheet continues at the right
                // place.
                a.linha({QStringLiteral("depois")});
                // The header, the row with 5, the 300 rows and this last one make 303, so the next
                // index is 303.
                EXPECT_EQ(a.proxima_linha(), int(LINHAS) + 3);
                p.salvar();
            };
            // um is streamed row by row and serves as the reference, par is streamed from the
            // pool, and comum takes the pool's rows in an ordinary workbook.
            const QString um = pasta.caminho("um.xlsx"), par = pasta.caminho("par.xlsx"), comum = pasta.caminho("comum.xlsx");
            escrever(um, false, true);
            escrever(par, true, true);
            escrever(comum, true, false);
            const std::string a = partes(um).at("xl/worksheets/sheet1.xml"), b = partes(par).at("xl/worksheets/sheet1.xml");
            EXPECT_EQ(a.size(), b.size());
            // Compared as a plain condition so that a failure does not print two whole sheets; the
            // sizes above give the first clue.
            EXPECT_TRUE(a == b);
            // The ordinary workbook may store its texts differently, so it is compared through the
            // reader, cell by cell, and not by its XML.
            const PastaLida x = ler_xlsx(um), y = ler_xlsx(comum);
            ASSERT_EQ(x.abas[0].linhas.size(), y.abas[0].linhas.size());
            for (std::size_t l = 0; l < x.abas[0].linhas.size(); ++l) {
                ASSERT_EQ(x.abas[0].linhas[l].size(), y.abas[0].linhas[l].size()) << l;
                for (std::size_t c = 0; c < x.abas[0].linhas[l].size(); ++c) {
                    EXPECT_EQ(x.abas[0].linhas[l][c].texto, y.abas[0].linhas[l][c].texto) << l << ":" << c;
                    EXPECT_EQ(int(x.abas[0].linhas[l][c].tipo), int(y.abas[0].linhas[l][c].tipo)) << l << ":" << c;
                }
            }
        }
    }
    // What the rows maker throws comes out of the call.
    Planilha p(pasta.caminho("erro.xlsx"), true);
    Aba& a = p.aba(QStringLiteral("Dados"));
    // Row 55 fails after other rows have already been made. The exception may start on a pool
    // thread, yet it must reach the caller with its type intact, so that it can be caught as Erro.
    EXPECT_THROW(a.linhas_em_paralelo(100, 10, [](std::size_t inicio, std::size_t fim, LinhasEmParalelo& l) {
        for (std::size_t i = inicio; i < fim; ++i) {
            if (i == 55) throw Erro(QStringLiteral("falhou"));
            l.nova_linha();
            l.inteiro(std::int64_t(i));
        }
    }), Erro);
}
