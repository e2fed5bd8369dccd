// The workbook reader on hand-made .xlsx packages: each test builds the parts it needs.
#include "apoio/apoio.h"
#include "comum/erro.h"
#include "comum/numeros.h"
#include "comum/planilha.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

using namespace arquedoc;

namespace {

using Partes = std::vector<std::pair<std::string, std::string>>;

// Writes the parts into a new archive at caminho. A failed ASSERT leaves only this function, which
// is why it must return void; the caller carries on, so a broken archive can also show up later as
// a failed reading.
void gravar_zip(const QString& caminho, const Partes& partes, int nivel = 6) {
    int erro = 0;
    zip_t* z = zip_open(QFile::encodeName(caminho).constData(), ZIP_CREATE | ZIP_TRUNCATE, &erro);
    ASSERT_NE(z, nullptr);
    for (const auto& [nome, dados] : partes) {
        // The final 0 tells libzip not to free the buffer. It makes no copy either: the bytes are
        // read when the archive is closed, so partes must stay alive and unchanged until zip_close
        // returns. Binding dados by reference matters for the same reason, since a copy made per
        // iteration would be gone by then.
        zip_source_t* s = zip_source_buffer(z, dados.data(), dados.size(), 0);
        const zip_int64_t i = zip_file_add(z, nome.c_str(), s, ZIP_FL_ENC_UTF_8);
        ASSERT_GE(i, 0);
        zip_set_file_compression(z, zip_uint64_t(i), ZIP_CM_DEFLATE, zip_uint32_t(nivel));
    }
    // Compression and writing happen at this point, so errors in the sources or in the target path
    // can surface here rather than in the loop.
    ASSERT_EQ(zip_close(z), 0);
}

// Both attributes go inside an opening tag, so each use supplies the space after the element name.
// The default namespace covers unprefixed elements, and r: is needed for the r:id that links a
// sheet to its relationship.
const char* const NS = "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                       "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"";
// Ends in a slash so that a kind can be appended: REL + "worksheet" gives the full relationship
// type.
const char* const REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

// Wraps rows given as raw XML. Nothing is escaped, so callers must pass text that is already valid
// markup; an empty string gives a well-formed sheet without rows.
std::string folha(const std::string& dados) {
    return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><worksheet ") + NS + "><sheetData>" + dados +
           "</sheetData></worksheet>";
}

// A package with the given sheets (name, sheet XML) and optional shared strings,
// styles and workbook properties.
Partes pacote(const std::vector<std::pair<std::string, std::string>>& abas, const std::string& textos = {},
              const std::string& estilos = {}, const std::string& extra_livro = {}) {
    Partes p;
    p.push_back({"[Content_Types].xml",
                 "<?xml version=\"1.0\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>"});
    p.push_back({"_rels/.rels", std::string("<?xml version=\"1.0\"?><Relationships "
                                            "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                                            "<Relationship Id=\"rId1\" Type=\"") +
                                    REL + "officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"});
    // extra_livro lands before the sheets element, where workbookPr with its date1904 flag
    // belongs.
    std::string livro = std::string("<?xml version=\"1.0\"?><workbook ") + NS + ">" + extra_livro + "<sheets>";
    std::string rels = "<?xml version=\"1.0\"?><Relationships "
                       "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    for (size_t i = 0; i < abas.size(); ++i) {
        // One number ties three places together: for i = 0 the sheet has r:id rId1, the
        // relationship has Id rId1 and the part is sheet1.xml. If they drift apart, the sheet's
        // name no longer leads to its cells.
        const std::string n = std::to_string(i + 1);
        livro += "<sheet name=\"" + abas[i].first + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
        rels += "<Relationship Id=\"rId" + n + "\" Type=\"" + REL + "worksheet\" Target=\"worksheets/sheet" + n + ".xml\"/>";
        p.push_back({"xl/worksheets/sheet" + n + ".xml", abas[i].second});
    }
    // An empty string leaves out both the part and its relationship, so the package stays
    // consistent without shared strings. The styles below follow the same rule.
    if (!textos.empty()) {
        rels += std::string("<Relationship Id=\"rS\" Type=\"") + REL + "sharedStrings\" Target=\"sharedStrings.xml\"/>";
        p.push_back({"xl/sharedStrings.xml", std::string("<?xml version=\"1.0\"?><sst ") + NS + ">" + textos + "</sst>"});
    }
    if (!estilos.empty()) {
        rels += std::string("<Relationship Id=\"rE\" Type=\"") + REL + "styles\" Target=\"styles.xml\"/>";
        p.push_back({"xl/styles.xml", std::string("<?xml version=\"1.0\"?><styleSheet ") + NS + ">" + estilos + "</styleSheet>"});
    }
    livro += "</sheets></workbook>";
    rels += "</Relationships>";
    p.push_back({"xl/workbook.xml", livro});
    // This part must stay last: ArquivosQueNaoSaoPlanilhas reaches it with back() to swap in
    // broken or empty relationships.
    p.push_back({"xl/_rels/workbook.xml.rels", rels});
    return p;
}

// Writes the parts to a file in a folder object local to this call and returns what ler_xlsx made
// of them. An Erro from the reader passes through to the test.
PastaLida ler(const Partes& partes) {
    teste::Pasta pasta;
    const QString arquivo = pasta.caminho("p.xlsx");
    gravar_zip(arquivo, partes);
    return ler_xlsx(arquivo);
}

using T = CelulaLida::Tipo;

}  // namespace

TEST(PlanilhaLeitura, TextosCompartilhadosInlineECelulasEsparsas) {
    // Cells refer to these by position from 0: "Olá", a text in two formatted runs with a phonetic
    // reading (rPh), one with an escaped control character, and a single space.
    const std::string textos =
        "<si><t>Olá</t></si>"
        "<si><r><rPr><b/></rPr><t>Negr</t></r><r><t xml:space=\"preserve\">ito </t></r><rPh sb=\"0\" eb=\"1\"><t>X</t></rPh></si>"
        "<si><t>a_x000D_b</t></si>"
        "<si><t xml:space=\"preserve\"> </t></si>";
    // The first row given is 2, so row 1 is a gap. The next row has no r and takes the following
    // number, 3, and its cells, also without r, fill columns A and B. Jumping to row 5 leaves row
    // 4 as another gap.
    const std::string dados =
        "<row r=\"2\"><c r=\"B2\" t=\"s\"><v>0</v></c><c r=\"D2\" t=\"inlineStr\"><is><t>inline</t></is></c></row>"
        "<row><c t=\"s\"><v>1</v></c><c t=\"s\"><v>2</v></c></row>"
        "<row r=\"5\"><c r=\"C5\" t=\"s\"><v>3</v></c><c r=\"Z5\" s=\"0\"/><c r=\"Y5\" t=\"s\"><v>99</v></c></row>";
    const PastaLida p = ler(pacote({{"Dados", folha(dados)}}, textos));
    ASSERT_EQ(p.abas.size(), 1u);
    EXPECT_EQ(p.abas[0].nome, QStringLiteral("Dados"));
    const auto& l = p.abas[0].linhas;
    ASSERT_EQ(l.size(), 5u);
    EXPECT_TRUE(l[0].empty());
    // B2 and D2 give a row four cells long: A and C are filled in as Vazia so that the index still
    // equals the column, with A at 0.
    ASSERT_EQ(l[1].size(), 4u);
    EXPECT_EQ(l[1][0].tipo, T::Vazia);
    EXPECT_EQ(l[1][1].tipo, T::Texto);
    EXPECT_EQ(l[1][1].texto, QStringLiteral("Olá"));
    EXPECT_EQ(l[1][2].tipo, T::Vazia);
    EXPECT_EQ(l[1][3].texto, QStringLiteral("inline"));
    ASSERT_EQ(l[2].size(), 2u);
    // The runs "Negr" and "ito " are joined with the trailing space kept, and the phonetic "X" is
    // left out.
    EXPECT_EQ(l[2][0].texto, QStringLiteral("Negrito "));
    // In this format _x000D_ stands for the character with hexadecimal code 000D, a carriage
    // return.
    EXPECT_EQ(l[2][1].texto, QStringLiteral("a\rb"));
    EXPECT_TRUE(l[3].empty());
    // The styled empty cell and the string index out of range add nothing.
    ASSERT_EQ(l[4].size(), 3u);
    // C5 holds a lone space, which must survive as text instead of being trimmed to nothing.
    EXPECT_EQ(l[4][2].texto, QStringLiteral(" "));
}

TEST(PlanilhaLeitura, DatasPorFormatoNosDoisSistemas) {
    // A cell's s attribute is a position in cellXfs, which in turn names a numFmtId: s="2" leads
    // to 164, a date. Formats 165 and 167 are traps: the d in the quoted " dias", the d in [Red]
    // and the m in _m are not date codes, so those cells must stay numbers.
    const std::string estilos =
        "<numFmts count=\"4\"><numFmt numFmtId=\"164\" formatCode=\"[$-416]dd/mm/yyyy;@\"/>"
        "<numFmt numFmtId=\"165\" formatCode=\"0.00&quot; dias&quot;\"/><numFmt numFmtId=\"166\" formatCode=\"hh:mm\"/>"
        "<numFmt numFmtId=\"167\" formatCode=\"[Red]#,##0.00\\ _m\"/></numFmts>"
        "<cellXfs count=\"8\"><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/><xf numFmtId=\"164\"/><xf numFmtId=\"165\"/>"
        "<xf numFmtId=\"22\"/><xf numFmtId=\"166\"/><xf numFmtId=\"167\"/><xf numFmtId=\"4\"/></cellXfs>";
    struct Caso {
        // Position in cellXfs, written as the cell's s attribute, and not a numFmtId.
        int estilo;
        const char* valor;
        T tipo;
        QString texto;
    };
    struct Sistema {
        bool s1904;
        std::vector<Caso> casos;
    };
    // The same day has serials 1462 apart in the two systems: 15/03/2024 is 45366 in one and 43904
    // in the other. The 1900 system counts a 29/02/1900 that never existed, so 59 is 28/02 and 61
    // is 01/03. A fraction is the time of day: 0.75 is 18:00. With a date style, -1 and 9999999
    // fall outside the accepted range and remain numbers.
    const std::vector<Sistema> sistemas = {
        {false,
         {{1, "45366", T::Data, QStringLiteral("15/03/2024")},
          {2, "45366", T::Data, QStringLiteral("15/03/2024")},
          {4, "45366.5", T::Data, QStringLiteral("15/03/2024 12:00:00")},
          {5, "0.75", T::Data, QStringLiteral("31/12/1899 18:00:00")},
          {1, "59", T::Data, QStringLiteral("28/02/1900")},
          {1, "61", T::Data, QStringLiteral("01/03/1900")},
          {3, "12.5", T::Numero, QStringLiteral("12.5")},
          {6, "-3", T::Numero, QStringLiteral("-3")},
          {7, "1234.5", T::Numero, QStringLiteral("1234.5")},
          {0, "45366", T::Numero, QStringLiteral("45366")},
          {1, "-1", T::Numero, QStringLiteral("-1")},
          {1, "9999999", T::Numero, QStringLiteral("9999999")}}},
        {true,
         {{1, "0", T::Data, QStringLiteral("01/01/1904")},
          {1, "43904", T::Data, QStringLiteral("15/03/2024")},
          {4, "43904.25", T::Data, QStringLiteral("15/03/2024 06:00:00")}}},
    };
    for (const Sistema& s : sistemas) {
        SCOPED_TRACE(s.s1904 ? "1904" : "1900");
        std::string dados;
        for (size_t i = 0; i < s.casos.size(); ++i)
            dados += "<row r=\"" + std::to_string(i + 1) + "\"><c r=\"A" + std::to_string(i + 1) + "\" s=\"" +
                     std::to_string(s.casos[i].estilo) + "\"><v>" + s.casos[i].valor + "</v></c></row>";
        // This row has no number and so follows the last case. Its date is ISO text marked t="d"
        // and needs no style.
        dados += "<row><c t=\"d\"><v>2024-03-15T10:20:30</v></c></row>";
        const PastaLida p = ler(pacote({{"D", folha(dados)}}, {}, estilos,
                                       s.s1904 ? "<workbookPr date1904=\"1\"/>" : "<workbookPr/>"));
        const auto& l = p.abas.at(0).linhas;
        ASSERT_EQ(l.size(), s.casos.size() + 1);
        for (size_t i = 0; i < s.casos.size(); ++i) {
            SCOPED_TRACE(s.casos[i].valor);
            ASSERT_EQ(l[i].size(), 1u);
            EXPECT_EQ(l[i][0].tipo, s.casos[i].tipo);
            EXPECT_EQ(l[i][0].texto, s.casos[i].texto);
            // A date cell also keeps its serial in numero, unchanged, so both views of the value
            // must agree with the source.
            if (s.casos[i].tipo == T::Data) {
                EXPECT_TRUE(l[i][0].data.isValid());
                EXPECT_EQ(l[i][0].numero, *ler_decimal(std::string_view(s.casos[i].valor)));
            }
        }
        const CelulaLida& iso = l.back().at(0);
        EXPECT_EQ(iso.tipo, T::Data);
        EXPECT_EQ(iso.data, QDateTime(QDate(2024, 3, 15), QTime(10, 20, 30), Qt::UTC));
        // The ISO date is turned back into a serial of the workbook's own system. 10:20:30 is
        // 37230 seconds, about 0.4309 of a day; the tolerance of 1e-9 absorbs rounding in the
        // division.
        EXPECT_NEAR(iso.numero, (s.s1904 ? 43904 : 45366) + (10 * 3600 + 20 * 60 + 30) / 86400.0, 1e-9);
    }
}

TEST(PlanilhaLeitura, ValoresGuardadosDeFormulas) {
    // The reader takes the stored v and does not calculate: A1 gives 2 because 2 is stored, while
    // E1 has a formula but no v and yields no cell. C2 has no type and "abc" is not a number, so
    // it falls back to text.
    const std::string dados =
        "<row r=\"1\"><c r=\"A1\"><f>1+1</f><v>2</v></c><c r=\"B1\" t=\"str\"><f>\"a\"&amp;\"b\"</f><v>ab</v></c>"
        "<c r=\"C1\" t=\"b\"><f>TRUE()</f><v>1</v></c><c r=\"D1\" t=\"e\"><f>1/0</f><v>#DIV/0!</v></c>"
        "<c r=\"E1\"><f>A1*2</f></c></row>"
        "<row r=\"2\"><c r=\"A2\" t=\"b\"><v>0</v></c><c r=\"B2\"><v>1.5E+20</v></c><c r=\"C2\"><v>abc</v></c></row>";
    const PastaLida p = ler(pacote({{"F", folha(dados)}}));
    const auto& l = p.abas.at(0).linhas;
    ASSERT_EQ(l.size(), 2u);
    ASSERT_EQ(l[0].size(), 4u);  // the formula without a value is left out
    EXPECT_EQ(l[0][0].tipo, T::Numero);
    EXPECT_EQ(l[0][0].numero, 2);
    EXPECT_EQ(l[0][1].tipo, T::Texto);
    EXPECT_EQ(l[0][1].texto, QStringLiteral("ab"));
    EXPECT_EQ(l[0][2].tipo, T::Booleano);
    EXPECT_EQ(l[0][2].numero, 1);
    EXPECT_EQ(l[0][3].tipo, T::Erro);
    EXPECT_EQ(l[0][3].texto, QStringLiteral("#DIV/0!"));
    EXPECT_EQ(l[1][0].tipo, T::Booleano);
    // Booleans carry both a number, 0 or 1, and a Portuguese word as their text.
    EXPECT_EQ(l[1][0].texto, QStringLiteral("FALSO"));
    EXPECT_EQ(l[1][1].numero, 1.5e20);
    EXPECT_EQ(l[1][2].tipo, T::Texto);
    EXPECT_EQ(l[1][2].texto, QStringLiteral("abc"));
}

TEST(PlanilhaLeitura, AbaAtivaPrefixosECaminhosDasPartes) {
    // Namespace prefixes, a workbook under another name, absolute and relative
    // targets, and a chart sheet among the worksheets.
    const std::string ns = "xmlns:x=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                           "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"";
    // Only activeTab varies between the cases; sheets and relationship ids stay the same.
    auto livro = [&](const std::string& ativa) {
        return "<?xml version=\"1.0\"?><x:workbook " + ns + "><x:bookViews><x:workbookView activeTab=\"" + ativa +
               "\"/></x:bookViews><x:sheets><x:sheet name=\"Um\" sheetId=\"1\" r:id=\"a\"/>"
               "<x:sheet name=\"Gráfico\" sheetId=\"2\" r:id=\"b\"/><x:sheet name=\"Três\" sheetId=\"3\" r:id=\"c\"/>"
               "</x:sheets></x:workbook>";
    };
    // A relative target starts at the workbook's folder, so folhas/../folhas/um.xml becomes
    // livro/folhas/um.xml once the ".." is resolved. A leading slash starts at the package root:
    // /dados/tres.xml is the part dados/tres.xml.
    const std::string rels = std::string("<?xml version=\"1.0\"?><Relationships "
                                         "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">") +
                             "<Relationship Id=\"a\" Type=\"" + REL + "worksheet\" Target=\"folhas/../folhas/um.xml\"/>" +
                             "<Relationship Id=\"b\" Type=\"" + REL + "chartsheet\" Target=\"/dados/grafico.xml\"/>" +
                             "<Relationship Id=\"c\" Type=\"" + REL + "worksheet\" Target=\"/dados/tres.xml\"/>" +
                             "</Relationships>";
    auto aba = [&](const char* texto) {
        return "<x:worksheet " + ns + "><x:sheetData><x:row r=\"1\"><x:c r=\"A1\" t=\"inlineStr\"><x:is><x:t>" + texto +
               "</x:t></x:is></x:c></x:row></x:sheetData></x:worksheet>";
    };
    // The tab index counts from 0. With three sheets, "2" is the last valid one; "9", "-1" and "x"
    // fall back to the first sheet instead of failing.
    const std::vector<std::pair<const char*, int>> casos = {{"2", 2}, {"0", 0}, {"9", 0}, {"-1", 0}, {"x", 0}};
    for (const auto& [ativa, esperada] : casos) {
        SCOPED_TRACE(ativa);
        // There is no [Content_Types].xml here: the workbook has to be found through _rels/.rels
        // alone.
        const Partes p = {
            {"_rels/.rels", std::string("<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                                        "<Relationship Id=\"r\" Type=\"") +
                                REL + "officeDocument\" Target=\"/livro/principal.xml\"/></Relationships>"},
            {"livro/principal.xml", livro(ativa)},
            {"livro/_rels/principal.xml.rels", rels},
            {"livro/folhas/um.xml", aba("primeira")},
            {"dados/grafico.xml", "<chartsheet/>"},
            {"dados/tres.xml", aba("terceira")},
        };
        const PastaLida lida = ler(p);
        ASSERT_EQ(lida.abas.size(), 3u);
        EXPECT_EQ(lida.abas[0].nome, QStringLiteral("Um"));
        EXPECT_EQ(lida.abas[0].linhas.at(0).at(0).texto, QStringLiteral("primeira"));
        EXPECT_EQ(lida.abas[1].nome, QStringLiteral("Gráfico"));
        // The chart sheet keeps its place with no rows. Dropping it would shift "Três" to index 1
        // and make activeTab point at the wrong sheet.
        EXPECT_TRUE(lida.abas[1].linhas.empty());
        EXPECT_EQ(lida.abas[2].linhas.at(0).at(0).texto, QStringLiteral("terceira"));
        EXPECT_EQ(lida.ativa, esperada);
    }
}

TEST(PlanilhaLeitura, ArquivosQueNaoSaoPlanilhas) {
    const QString invalida = QStringLiteral("O arquivo não é uma planilha .xlsx válida ou está corrompido.");
    teste::Pasta pasta;
    struct Caso {
        const char* descricao;
        QString arquivo;
        QString mensagem;  // empty: any message
    };
    std::vector<Caso> casos;
    casos.push_back({"texto", pasta.escrever("a.xlsx", "isto não é um zip"), invalida});
    casos.push_back({"vazio", pasta.escrever("b.xlsx", ""), invalida});
    casos.push_back({"xls antigo", pasta.escrever("c.xlsx", QByteArray::fromHex("D0CF11E0A1B11AE1") + QByteArray(600, '\0')),
                     QStringLiteral("O arquivo parece ser uma planilha do formato antigo (.xls) ou protegida por senha. "
                                    "Salve-a como .xlsx, sem senha, e tente de novo.")});
    // A sound zip that lacks the package relationships and the workbook.
    gravar_zip(pasta.caminho("d.xlsx"), {{"word/document.xml", "<w:document/>"}});
    casos.push_back({"zip sem livro", pasta.caminho("d.xlsx"), invalida});
    Partes quebrado = pacote({{"A", folha("<row><c><v>1</v></c></row>")}});
    // back() is xl/_rels/workbook.xml.rels, the last part pacote adds; the replacement stops in
    // the middle of an attribute.
    quebrado.back().second = "<Relationships><Relationship Id=";
    gravar_zip(pasta.caminho("e.xlsx"), quebrado);
    casos.push_back({"xml quebrado", pasta.caminho("e.xlsx"), invalida});
    // XFE is column 16385, one past the last allowed, XFD. The row case below does the same with
    // 1048577 against 1048576.
    gravar_zip(pasta.caminho("f.xlsx"), pacote({{"A", folha("<row><c r=\"XFE1\"><v>1</v></c></row>")}}));
    casos.push_back({"coluna além do limite", pasta.caminho("f.xlsx"), invalida});
    gravar_zip(pasta.caminho("g.xlsx"), pacote({{"A", folha("<row r=\"1048577\"><c><v>1</v></c></row>")}}));
    casos.push_back({"linha além do limite", pasta.caminho("g.xlsx"), invalida});
    gravar_zip(pasta.caminho("h.xlsx"), pacote({}));
    casos.push_back({"sem abas", pasta.caminho("h.xlsx"), invalida});
    // The workbook and its relationships still name sheet2.xml after the part is removed. Two
    // sheets must be built here, or find_if would return end(), which erase must not be given.
    Partes sem_folha = pacote({{"A", folha("")}, {"B", folha("")}});
    sem_folha.erase(std::find_if(sem_folha.begin(), sem_folha.end(),
                                 [](const auto& p) { return p.first == "xl/worksheets/sheet2.xml"; }));
    gravar_zip(pasta.caminho("i.xlsx"), sem_folha);
    casos.push_back({"parte de aba ausente", pasta.caminho("i.xlsx"), invalida});
    Partes sem_relacao = pacote({{"A", folha("")}});
    // Well-formed but empty, so the sheet's rId1 leads nowhere, unlike the truncated XML above.
    sem_relacao.back().second = "<Relationships/>";
    gravar_zip(pasta.caminho("j.xlsx"), sem_relacao);
    casos.push_back({"aba sem relação", pasta.caminho("j.xlsx"), invalida});
    casos.push_back({"inexistente", pasta.caminho("nao_existe.xlsx"), {}});

    for (const Caso& c : casos) {
        SCOPED_TRACE(c.descricao);
        try {
            ler_xlsx(c.arquivo);
            // Reached only when ler_xlsx returns without throwing, which would mean the file was
            // accepted.
            ADD_FAILURE() << "devia recusar";
        } catch (const Erro& e) {
            // Without a fixed message, the error must at least name the file; this serves the
            // missing-file case.
            if (!c.mensagem.isEmpty()) EXPECT_EQ(e.mensagem(), c.mensagem);
            else EXPECT_TRUE(e.mensagem().contains(QStringLiteral("nao_existe.xlsx"))) << e.what();
        }
    }
}

TEST(PlanilhaLeitura, EntradaHostil) {
    // Entities are never expanded.
    const std::string textos_com_doctype = "<si><t>&lol9;</t></si><si><t>&amp;&#233;</t></si>";
    // The package is built normally first, then only its shared strings are swapped for a version
    // with a DOCTYPE, so the rest stays valid. Expanded, lol9 would be three times lol2, or twelve
    // times "lol"; the cell must show the literal reference instead. The predefined &amp; and the
    // numeric &#233; are still decoded.
    Partes p = pacote({{"A", folha("<row><c t=\"s\"><v>0</v></c><c t=\"s\"><v>1</v></c></row>")}}, textos_com_doctype);
    for (auto& [nome, dados] : p)
        if (nome == "xl/sharedStrings.xml")
            dados = "<?xml version=\"1.0\"?><!DOCTYPE sst [<!ENTITY lol \"lol\"><!ENTITY lol2 \"&lol;&lol;&lol;&lol;\">"
                    "<!ENTITY lol9 \"&lol2;&lol2;&lol2;\">]><sst>" + textos_com_doctype + "</sst>";
    const PastaLida lida = ler(p);
    EXPECT_EQ(lida.abas[0].linhas.at(0).at(0).texto, QStringLiteral("&lol9;"));
    EXPECT_EQ(lida.abas[0].linhas.at(0).at(1).texto, QStringLiteral("&é"));

    // The farthest cell a sheet can hold is read; gaps become empty cells.
    const PastaLida longe = ler(pacote({{"A", folha("<row r=\"1048576\"><c r=\"XFD1048576\"><v>7</v></c></row>")}}));
    // XFD is 24*676 + 6*26 + 4 = 16384. Only the last row is that wide.
    ASSERT_EQ(longe.abas[0].linhas.size(), 1048576u);
    ASSERT_EQ(longe.abas[0].linhas.back().size(), 16384u);
    EXPECT_EQ(longe.abas[0].linhas.back().back().numero, 7);
    EXPECT_EQ(longe.abas[0].linhas.back().front().tipo, T::Vazia);

    // A part that inflates past the cap stops the reading with a message.
    std::string enorme = folha("");
    // 201 MiB of spaces before sheetData is legal XML and deflates to very little, so it is the
    // unpacked size that has to trigger the refusal.
    enorme.insert(enorme.find("<sheetData>"), std::string(201u * 1024 * 1024, ' '));
    teste::Pasta pasta;
    const QString bomba = pasta.caminho("bomba.xlsx");
    // Level 1 is deflate's fastest, which matters for a part this large.
    gravar_zip(bomba, pacote({{"A", enorme}}), 1);
    // clear() alone normally keeps the capacity, so shrink_to_fit() asks for the memory back
    // before the reader starts.
    enorme.clear();
    enorme.shrink_to_fit();
    try {
        ler_xlsx(bomba);
        ADD_FAILURE() << "devia recusar";
    } catch (const Erro& e) {
        EXPECT_TRUE(e.mensagem().startsWith(QStringLiteral("A planilha é grande demais"))) << e.what();
    }
}
