/*
 * Checks two extractions that end in a spreadsheet: ruled tables from a PDF, and patterned data
 * such as CPF numbers, dates and amounts from documents. The tests draw their own PDFs, pass the
 * page reader in as a function, and read the saved workbook back cell by cell. Finding nothing,
 * failing to read a file and leaving part of the input out are distinct outcomes, so return
 * values, error messages and exit codes are checked next to the cells. Some checks go around the
 * project's own reader, through the raw XML and LibreOffice.
 */
#include "apoio/apoio.h"
#include "app/tarefa.h"
#include "comum/erro.h"
#include "comum/planilha.h"
#include "comum/relatorio.h"
#include "ferramentas.h"
#include "markdown/texto_por_pagina.h"
#include "pdf/extracao.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace arquedoc;

namespace arquedoc {
// Given to extrair_tabelas as its page reader. It must be declared inside arquedoc, because
// outside that namespace it would name a different function.
void ler_tabelas_pdf(const QString& caminho, const CadaPaginaTabelas& cada);
}

namespace {

// A ruled grid with its text, drawn with libharu: rows of cells from (x, y) down.
void grade(Relatorio& rel, double x, double y, const std::vector<QStringList>& linhas, double largura = 45) {
    // The first row sets the column count, so there must be at least one row and no row may be
    // shorter: linhas[l][c] is read unchecked.
    const int colunas = int(linhas.front().size());
    // y falls as the rows go down. Three rows from y = 170 end at 146, which is why tables 50
    // apart on the same page do not touch.
    const double altura = 8;
    // The <= draws one rule more than there are rows, to close the grid: two rows from y = 270
    // give rules at 270, 262 and 254.
    for (size_t l = 0; l <= linhas.size(); ++l) rel.linha(x, y - l * altura, x + colunas * largura, y - l * altura, 0.8);
    for (int c = 0; c <= colunas; ++c)
        rel.linha(x + c * largura, y, x + c * largura, y - linhas.size() * altura, 0.8);
    // Text starts 2 to the right of the cell's left rule and 5.5 below its top one, which leaves
    // 2.5 above the bottom rule of an 8-high row.
    for (size_t l = 0; l < linhas.size(); ++l)
        for (int c = 0; c < colunas; ++c)
            rel.texto(x + c * largura + 2, y - l * altura - 5.5, linhas[l][c], Fonte::Normal, 8);
}

// A cell outside the sheet reads as empty instead of crashing, so a missing cell and an empty one
// look alike here. A negative index becomes a huge size_t and also gives an empty string.
QString celula(const AbaLida& a, int l, int c) {
    return size_t(l) < a.linhas.size() && size_t(c) < a.linhas[size_t(l)].size() ? a.linhas[size_t(l)][size_t(c)].texto : QString();
}

}  // namespace

TEST(Tabelas, AbasPorPaginaContamAsPuladas) {
    teste::Pasta p;
    Relatorio rel;
    // Three pages without a table come first, so a sheet named after the page shows whether empty
    // pages are counted: the tables must come out as page 4, not page 1.
    for (int i = 0; i < 3; ++i) {
        rel.nova_pagina();
        rel.texto(20, 270, QStringLiteral("Página sem tabela %1").arg(i + 1), Fonte::Normal, 10);
    }
    rel.nova_pagina();
    grade(rel, 20, 270, {{"Data", "Valor"}, {"01/02/2024", "1.234,56"}});
    // A heading with nothing but empty cells under it. It gives no sheet but still uses up its
    // number on the page, so the names go from pag4_1 to pag4_3.
    grade(rel, 20, 220, {{"Só cabeçalho", "x"}, {"", ""}});
    // replace(10, 1, " ") swaps one letter for a space, so the cell stays 70 characters long, well
    // over the width limit checked below.
    grade(rel, 20, 170, {{"Descrição", "Obs"}, {QString(70, QChar('a')).replace(10, 1, " "), "ok"}, {"Ação", "fim"}}, 80);
    const QString pdf = p.caminho("extrato.pdf");
    rel.salvar(pdf);

    const ResultadoTabelas r = extrair_tabelas(pdf, p.caminho("t.xlsx"), ler_tabelas_pdf);
    EXPECT_EQ(r.tabelas, 2);
    const PastaLida lida = ler_xlsx(p.caminho("t.xlsx"));
    ASSERT_EQ(lida.abas.size(), 2u);
    EXPECT_EQ(lida.abas[0].nome, QString("pag4_1"));
    EXPECT_EQ(lida.abas[1].nome, QString("pag4_3"));
    EXPECT_EQ(celula(lida.abas[0], 1, 1), QString("1.234,56"));
    EXPECT_EQ(celula(lida.abas[1], 2, 0), QString("Ação"));
    // Widths count characters: the 70-character cell is held at 50, "Obs" gets 3 + 3.
    const QByteArray colunas = teste::rodar(
        "python3", {"-c", "import sys,zipfile,re;print(re.findall(r'<col [^>]*>',zipfile.ZipFile(sys.argv[1]).read("
                          "'xl/worksheets/sheet2.xml').decode()))",
                    p.caminho("t.xlsx")});
    // Matching up to the point leaves the decimals of the stored width free.
    EXPECT_TRUE(colunas.contains("width=\"50.")) << colunas.toStdString();
    EXPECT_TRUE(colunas.contains("width=\"6.")) << colunas.toStdString();

    // LibreOffice under pt_BR opens it and sees the same cells.
    teste::rodar("env", {"LANG=pt_BR.UTF-8", "LC_ALL=pt_BR.UTF-8", "soffice", "-env:UserInstallation=file://" + p.caminho("perfil"),
                         "--headless", "--convert-to", "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false,-1",
                         "--outdir", p.caminho("csv"), p.caminho("t.xlsx")});
    QFile csv(p.caminho("csv/t-pag4_1.csv"));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly)) << QDir(p.caminho("csv")).entryList().join(' ').toStdString();
    // The amount comes back in quotes because it holds the comma that separates the fields.
    EXPECT_EQ(QString::fromUtf8(csv.readAll()).trimmed(), QString("Data,Valor\n01/02/2024,\"1.234,56\""));
}

TEST(Tabelas, SemTabelasEPdfIlegivel) {
    teste::Pasta p;
    Relatorio rel;
    rel.nova_pagina();
    rel.texto(20, 270, "Texto corrido", Fonte::Normal, 10);
    const QString pdf = p.caminho("carta.pdf");
    rel.salvar(pdf);
    // No table is a valid result, not an error: the count is 0 and the workbook is still written,
    // with one sheet that says so and suggests OCR.
    EXPECT_EQ(extrair_tabelas(pdf, p.caminho("t.xlsx"), ler_tabelas_pdf).tabelas, 0);
    const PastaLida lida = ler_xlsx(p.caminho("t.xlsx"));
    ASSERT_EQ(lida.abas.size(), 1u);
    EXPECT_EQ(lida.abas[0].nome, QString("sem tabelas"));
    EXPECT_EQ(celula(lida.abas[0], 0, 0), QString("Nenhuma tabela reconhecida neste PDF."));
    EXPECT_EQ(celula(lida.abas[0], 1, 0), QString("Se o documento for digitalizado, aplique OCR antes."));

    const QString ruim = p.escrever("ruim.pdf", "%PDF-1.4 lixo");
    try {
        extrair_tabelas(ruim, p.caminho("r.xlsx"), ler_tabelas_pdf);
        ADD_FAILURE();
    } catch (const Erro& e) {
        // The message must name the file, so that the user knows which one could not be read.
        EXPECT_TRUE(QString(e.what()).contains("ruim.pdf")) << e.what();
    }
    // An unreadable PDF leaves no workbook, unlike one that was read and had no tables.
    EXPECT_FALSE(QFile::exists(p.caminho("r.xlsx")));
    const teste::Execucao x = teste::rodar_arquedoc({"run", "tabelas", pdf, "-o", p.caminho("cli.xlsx")});
    EXPECT_EQ(x.codigo, 0) << x.erros.toStdString();
    EXPECT_TRUE(x.saida.contains("0 tabela(s) extraída(s).")) << x.saida.toStdString();
}

TEST(Tabelas, NomesDeAbas) {
    // A table alone on its page needs no number; with several, the position is added.
    EXPECT_EQ(nome_aba_tabela(4, 1, 1), QString("pag4"));
    EXPECT_EQ(nome_aba_tabela(4, 3, 3), QString("pag4_3"));
}

TEST(Dados, PadroesExigemAPontuacao) {
    const QStringList todos;
    struct Caso {
        const char* texto;
        const char* tipo;
        const char* valor;  // nullptr: not found
    } casos[] = {
        {"CPF 123.456.789-09 do réu", "CPF", "123.456.789-09"},
        {"CPF 12345678909", "CPF", nullptr},
        {"CNPJ 12.345.678/0001-95", "CNPJ", "12.345.678/0001-95"},
        {"autos 1234567-89.2024.8.26.0100", "Processo (CNJ)", "1234567-89.2024.8.26.0100"},
        {"pagar R$ 1.234,56 hoje", "Valor em R$", "R$ 1.234,56"},
        {"pagar R$1.234,56 hoje", "Valor em R$", "R$1.234,56"},
        {"pagar R$\u00a0350,00 hoje", "Valor em R$", "R$\u00a0350,00"},
        {"pagar 1.234,56 hoje", "Valor em R$", nullptr},
        {"em 05/03/2026.", "Data", "05/03/2026"},
        {"escreva a joão.silva-adv@escritório.com.br", "E-mail", "joão.silva-adv@escritório.com.br"},
        {"fone (11) 98765-4321", "Telefone", "(11) 98765-4321"},
        {"OAB/SP nº 123456", "OAB", "OAB/SP nº 123456"},
        {"CEP 01310-100", "CEP", "01310-100"},
    };
    for (const Caso& c : casos) {
        // One type is asked for at a time, so a find of another type in the same text cannot
        // change the count.
        const std::vector<Achado> a = achar_dados(QString::fromUtf8(c.texto), {QString::fromUtf8(c.tipo)}, "d.txt", 1);
        // The cases with no value are near misses: a CPF as bare digits and an amount without R$
        // must give nothing.
        if (!c.valor) {
            EXPECT_TRUE(a.empty()) << c.texto;
            continue;
        }
        // Must stop the case here, as a[0] is read next.
        ASSERT_EQ(a.size(), 1u) << c.texto;
        EXPECT_EQ(a[0].valor, QString::fromUtf8(c.valor)) << c.texto;
    }
    // Context: 45 characters around, within the page, white space collapsed.
    const QString texto = QString(60, QChar('x')) + "\n\n  CPF 123.456.789-09 " + QString(60, QChar('y'));
    const std::vector<Achado> a = achar_dados(texto, {"CPF"}, "d.txt", 3);
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0].pagina, 3);
    // To the left, "CPF ", two spaces and two line breaks use 8 of the 45 characters, leaving 37
    // x; to the right, one space leaves 44 y. The white space is collapsed after the cut, so the
    // result is shorter than the 45 taken on the left.
    EXPECT_EQ(a[0].contexto, QString(37, QChar('x')) + " CPF 123.456.789-09 " + QString(44, QChar('y')));
}

TEST(Dados, PlanilhaResumoEArquivoIlegivelComoFalha) {
    teste::Pasta p;
    // The same CPF twice in one document: repeated values are not merged, so it adds 2 to the
    // count.
    const QString md = p.escrever("contrato.md", "# Partes\n\nCPF 123.456.789-09 e CPF 123.456.789-09; valor R$ 10,00.\n");
    Relatorio rel;
    rel.nova_pagina();
    rel.texto(20, 270, "Primeira página", Fonte::Normal, 10);
    rel.nova_pagina();
    rel.texto(20, 270, "Em 01/02/2024 o CEP 01310-100.", Fonte::Normal, 10);
    const QString pdf = p.caminho("oficio.pdf");
    rel.salvar(pdf);
    const QString ruim = p.escrever("quebrado.pdf", "%PDF-1.4 lixo");
    // "Inexistente" is no known type; it is passed over without an error and does not show up in
    // the totals. The amount in the contract is not asked for, so the finds are 2 CPF, 1 date and
    // 1 CEP.
    const ResultadoDados r = extrair_dados({md, ruim, pdf}, p.caminho("d.xlsx"), {"CPF", "Data", "CEP", "Inexistente"},
                                           texto_por_pagina);
    EXPECT_EQ(r.achados, 4);
    // Counts the files given, the unreadable one included.
    EXPECT_EQ(r.documentos, 3);
    EXPECT_EQ(r.tipos, (std::vector<std::pair<QString, int>>{{"CPF", 2}, {"Data", 1}, {"CEP", 1}}));
    ASSERT_EQ(r.falhas.size(), 1);
    EXPECT_TRUE(r.falhas[0].startsWith("quebrado.pdf: ")) << r.falhas[0].toStdString();

    const PastaLida lida = ler_xlsx(p.caminho("d.xlsx"));
    ASSERT_EQ(lida.abas.size(), 2u);
    const AbaLida& dados = lida.abas[0];
    EXPECT_EQ(dados.nome, QString("Dados encontrados"));
    EXPECT_EQ(celula(dados, 0, 3), QString("Página"));
    EXPECT_EQ(celula(dados, 1, 2), QString("contrato.md"));
    // A Markdown file has no pages here, so its text counts as page 1.
    EXPECT_EQ(celula(dados, 1, 3), QString("1"));
    EXPECT_EQ(celula(dados, 3, 0), QString("Data"));
    // Row 3 follows the heading and the two CPF rows; the date was drawn on the PDF's second page.
    EXPECT_EQ(celula(dados, 3, 3), QString("2"));
    const AbaLida& resumo = lida.abas[1];
    EXPECT_EQ(celula(resumo, 1, 0), QString("CPF"));
    EXPECT_EQ(celula(resumo, 1, 1), QString("2"));
    EXPECT_EQ(celula(resumo, 1, 2), QString("1"));
    bool listado = false;
    // Looks through all rows, so the check does not depend on where the summary puts the failures.
    for (size_t l = 0; l < resumo.linhas.size(); ++l) listado = listado || celula(resumo, int(l), 0).startsWith("quebrado.pdf: ");
    EXPECT_TRUE(listado);

    // The tool: none ticked is refused; the unreadable file makes it a warning.
    Pedido nenhum;
    nenhum.chave = "dados";
    nenhum.arquivos = {md};
    nenhum.destino = p.caminho("n.xlsx");
    // With each type switched off the request is refused while the call is being put together,
    // with a message meant for the user.
    for (const char* k : {"cpf", "cnpj", "processo", "valor", "data", "email", "telefone", "oab", "cep"}) nenhum.opcoes[k] = "não";
    EXPECT_EQ(montar_chamada(registro_de_ferramentas(), nenhum).mensagem, QString("Marque ao menos um tipo de dado."));
    const teste::Execucao x = teste::rodar_arquedoc({"run", "dados", md, ruim, "-o", p.caminho("cli.xlsx")});
    EXPECT_EQ(x.codigo, 3) << x.erros.toStdString();
    // No types are given on the command line, so the amount now counts too: 2 CPF and 1 value make
    // 3. The broken file is again one of the 2 documents.
    EXPECT_TRUE(x.saida.contains("3 achado(s) em 2 documento(s)   ·   CPF: 2, Valor em R$: 1")) << x.saida.toStdString();
    EXPECT_TRUE(x.erros.contains("quebrado.pdf")) << x.erros.toStdString();
}
