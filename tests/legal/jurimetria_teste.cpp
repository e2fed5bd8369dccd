// Portfolio figures from workbooks made the way offices make them: LibreOffice
// (dates in a custom format, amounts typed as currency stored as numbers) and
// Excel-like writers (shared strings, cached formula values, another active sheet).
#include "apoio/apoio.h"
#include "app/tarefa.h"
#include "comum/erro.h"
#include "comum/numeros.h"
#include "comum/planilha.h"
#include "ferramentas.h"
#include "legal/jurimetria.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <gtest/gtest.h>
#include <xlsxwriter.h>

using namespace arquedoc;

namespace {

// A CSV turned into .xlsx by LibreOffice under the Brazilian locale, as an office
// saves its control sheet.
QString xlsx_do_libreoffice(const teste::Pasta& pasta, const QString& nome, const QString& csv) {
    // The CSV's base name matters: LibreOffice names its output after it, so "carteira" gives
    // carteira.csv here and the carteira.xlsx returned below.
    const QString fonte = pasta.escrever(nome + QStringLiteral(".csv"), csv.toUtf8());
    int codigo = -1;
    // Running through env sets the locale for this one process only, so "15/03/2020" and "R$
    // 10.500,00" are recognised as a date and an amount whatever the machine's language. The
    // profile inside the test folder keeps the conversion apart from the user's own LibreOffice
    // settings. Fields are split at ";" because the amounts themselves contain commas.
    teste::rodar(QStringLiteral("env"),
                 {QStringLiteral("LANG=pt_BR.UTF-8"), QStringLiteral("LC_ALL=pt_BR.UTF-8"),
                  QStandardPaths::findExecutable(QStringLiteral("soffice")),
                  QStringLiteral("-env:UserInstallation=file://") + pasta.caminho(QStringLiteral("perfil_lo")),
                  QStringLiteral("--headless"), QStringLiteral("--infilter=CSV:59,34,76,1,,1046"),
                  QStringLiteral("--convert-to"), QStringLiteral("xlsx"), QStringLiteral("--outdir"), pasta.caminho(), fonte},
                 &codigo);
    // An ASSERT cannot be used in a function that returns a value, so after a failed conversion
    // the path is still returned and the caller fails when it reads the file.
    EXPECT_EQ(codigo, 0);
    return pasta.caminho(nome + QStringLiteral(".xlsx"));
}

// A sheet of a workbook as LibreOffice shows it under the Brazilian locale (CSV, ";").
QString como_o_libreoffice_mostra(const teste::Pasta& pasta, const QString& xlsx, const QString& aba) {
    // A folder of its own keeps these exports apart from the CSV sources written in the test
    // folder itself.
    const QString saida = pasta.caminho(QStringLiteral("csv_lo"));
    // No exit code is collected here. A failed conversion shows up as a missing CSV, hence as an
    // empty result.
    teste::rodar(QStringLiteral("env"),
                 {QStringLiteral("LANG=pt_BR.UTF-8"), QStringLiteral("LC_ALL=pt_BR.UTF-8"),
                  QStandardPaths::findExecutable(QStringLiteral("soffice")),
                  QStringLiteral("-env:UserInstallation=file://") + pasta.caminho(QStringLiteral("perfil_lo")),
                  QStringLiteral("--headless"), QStringLiteral("--convert-to"),
                  QStringLiteral("csv:Text - txt - csv (StarCalc):59,34,76,1,,0,false,true,true,false,false,-1"),
                  QStringLiteral("--outdir"), saida, xlsx});
    // The export names each file after the workbook and the sheet: jurimetria.xlsx and "Resumo"
    // give csv_lo/jurimetria-Resumo.csv.
    QFile f(saida + QChar('/') + QFileInfo(xlsx).completeBaseName() + QChar('-') + aba + QStringLiteral(".csv"));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Row and column count from 0, with row 0 the header in the report's tables. A position past the
// end gives an empty string, so a short row reads like one with blank cells; negative positions
// are not checked.
QString celula(const AbaLida& a, int linha, int coluna) {
    if (linha >= int(a.linhas.size()) || coluna >= int(a.linhas[size_t(linha)].size())) return {};
    return a.linhas[size_t(linha)][size_t(coluna)].texto;
}

// The result refers into the workbook passed in, so that workbook must outlive it: keep it in a
// variable instead of passing a temporary and holding on to the sheet.
const AbaLida& aba(const PastaLida& p, const QString& nome) {
    for (const AbaLida& a : p.abas)
        if (a.nome == nome) return a;
    // A reference cannot stand for "not found", so a missing sheet throws and the test fails with
    // the sheet's name in the message.
    throw Erro(QStringLiteral("sem a aba ") + nome);
}

// Indicator -> value of the "Resumo" sheet.
QMap<QString, QString> resumo(const PastaLida& p) {
    // A label that appears twice keeps its last value, because insert replaces the earlier one.
    // The map takes in every row below the first, so the heading of the outcome table further down
    // the same sheet becomes an ordinary pair: "Resultado" -> "Processos".
    QMap<QString, QString> r;
    const AbaLida& a = aba(p, QStringLiteral("Resumo"));
    for (int i = 1; i < int(a.linhas.size()); ++i) r.insert(celula(a, i, 0), celula(a, i, 1));
    return r;
}

// Rows one per line (an empty row an empty line), cells separated by tabs.
QString todo_texto(const AbaLida& a) {
    QStringList l;
    // A row without cells joins to an empty string and so leaves a blank line, which is how the
    // check on the opening of "Leia antes" sees the gap between title and text.
    for (const auto& linha : a.linhas) {
        QStringList celulas;
        for (const auto& c : linha) celulas << c.texto;
        l << celulas.join(QChar('\t'));
    }
    return l.join(QChar('\n'));
}

}  // namespace

TEST(Jurimetria, ValorDigitadoComoTexto) {
    // With a comma present, dots separate thousands: "R$ 10.500,00" is 10500. Without one, a
    // single dot is read by the digits after it: three make it a thousands mark ("1.500" is 1500),
    // one or two a decimal point ("1500.5"). Several dots are all dropped, so "1.5.00" is 1500.
    // Text with no amount gives nullopt, which is not the same as zero.
    const std::pair<const char*, std::optional<double>> casos[] = {
        {"1500.00", 1500.0},     {"1500.5", 1500.5},      {"R$ 10.500,00", 10500.0}, {"1.500", 1500.0},
        {"1.234.567", 1234567.0}, {"1.234.567,89", 1234567.89}, {"R$\u00a0-1.500,00", -1500.0}, {"1500", 1500.0},
        {"1.5.00", 1500.0},      {"", std::nullopt},      {"dez reais", std::nullopt}};
    for (const auto& [texto, valor] : casos) EXPECT_EQ(ler_valor_digitado(QString::fromUtf8(texto)), valor) << texto;
}

TEST(Jurimetria, DatasComoOEscritorioDigita) {
    // Two-digit years turn over between 68 and 69: 68 is 2068, 69 is 1969. Day and month may have
    // one digit, but a day that does not exist, or a time after the date, makes the whole text no
    // date.
    const std::pair<const char*, QDate> casos[] = {
        {"15/03/2024", QDate(2024, 3, 15)}, {"2024-03-15", QDate(2024, 3, 15)}, {"15/03/24", QDate(2024, 3, 15)},
        {"15/03/68", QDate(2068, 3, 15)},   {"15/03/69", QDate(1969, 3, 15)},   {"15-03-2024", QDate(2024, 3, 15)},
        {"5/3/2024", QDate(2024, 3, 5)},    {"31/02/2024", QDate()},            {"15/03/2024 10:00", QDate()},
        {"março de 2024", QDate()},         {"", QDate()}};
    // An invalid QDate in the table means "no date": value_or turns an empty result into the same
    // invalid QDate, so the two compare equal.
    for (const auto& [texto, data] : casos)
        EXPECT_EQ(_ler_data_carteira(QString::fromUtf8(texto)).value_or(QDate()), data) << texto;
}

// The office's sheet saved by LibreOffice: dates in format 165, "R$ 10.500,00" typed
// as currency (a number), "1500.00" kept as text, and a TOTAL row at the bottom.
TEST(Jurimetria, PlanilhaDoLibreOfficeComLinhaDeTotal) {
    // The fixture itself is made by LibreOffice, so without it there is nothing to test, and the
    // skip shows in the results instead of a pass.
    if (QStandardPaths::findExecutable(QStringLiteral("soffice")).isEmpty()) GTEST_SKIP() << "LibreOffice não instalado";
    teste::Pasta pasta;
    // The three cases add up to 10.500 + 1.500 + 500 = 12.500, the same figure as the TOTAL row,
    // so counting that row would double the value.
    const QString xlsx = xlsx_do_libreoffice(
        pasta, QStringLiteral("carteira"),
        QStringLiteral("Nº do Processo;Vara;Assunto;Contraparte;Data de distribuição;Data de encerramento;Resultado;Valor da causa\n"
                       "0001234-56.2020.8.26.0100;1ª Vara Cível;Cobrança;Ana;15/03/2020;25/03/2020;Procedente;R$ 10.500,00\n"
                       "0001235-56.2020.8.26.0100;1ª Vara Cível;Cobrança;Bia;01/02/2021;12/02/2021;Improcedente;1500.00\n"
                       "0001236-56.2021.8.26.0100;2ª Vara Cível;Despejo;Caio;10/05/2021;;;R$ 500,00\n"
                       "TOTAL;;;;;;;R$ 12.500,00\n"));
    {
        // The fixture is what the fault needs: dates in a custom format, the amount as text.
        const PastaLida lida = ler_xlsx(xlsx);
        const AbaLida& a = lida.abas.at(size_t(lida.ativa));
        // This has to stop the test on failure, since the next lines index straight into the rows:
        // one header, three cases and TOTAL.
        ASSERT_EQ(a.linhas.size(), 5u);
        EXPECT_EQ(a.linhas[1][4].tipo, CelulaLida::Tipo::Data);
        EXPECT_EQ(a.linhas[1][7].tipo, CelulaLida::Tipo::Numero);
        // Under the Brazilian locale the dot groups thousands, so "1500.00" is not taken for a
        // number and stays text.
        EXPECT_EQ(a.linhas[2][7].tipo, CelulaLida::Tipo::Texto);
    }
    const QString saida = pasta.caminho(QStringLiteral("jurimetria.xlsx"));
    const ResultadoJurimetria r = jurimetria(xlsx, saida);
    EXPECT_EQ(r.processos, 3);
    EXPECT_EQ(r.encerrados, 2);
    EXPECT_EQ(r.tempo_medio, 10);  // 10 and 11 days: 10.5 goes to the even 10
    // The open third case adds its 500 here although it has no part in the mean time.
    EXPECT_DOUBLE_EQ(r.valor, 12500.0);  // not 25.000 with the TOTAL, not 160.500 with "1500.00" as 150000
    EXPECT_EQ(r.sem_numero, 1);

    const PastaLida p = ler_xlsx(saida);
    QStringList nomes;
    for (const AbaLida& a : p.abas) nomes << a.nome;
    // The order is checked as well as the names, so moving a sheet in the report breaks this test.
    EXPECT_EQ(nomes, (QStringList{"Resumo", "Por vara", "Por matéria", "Processos", "Leia antes"}));
    const auto rs = resumo(p);
    EXPECT_EQ(rs.value("Processos na carteira"), "3");
    EXPECT_EQ(rs.value("Encerrados"), "2");
    EXPECT_EQ(rs.value("Em andamento"), "1");
    EXPECT_EQ(rs.value("Tempo médio até o encerramento (dias)"), "10");
    // The median of 10 and 11 is also 10.5 and rounds to the even 10, just as the mean does.
    EXPECT_EQ(rs.value("Tempo mediano (dias)"), "10");
    EXPECT_EQ(rs.value("Mais rápido (dias)"), "10");
    EXPECT_EQ(rs.value("Mais demorado (dias)"), "11");
    // The reader gives the bare number; the "12.500,00" an office sees comes from the cell's
    // format and is checked through LibreOffice further down.
    EXPECT_EQ(rs.value("Valor total envolvido"), "12500");
    EXPECT_EQ(rs.value("Resultado"), "Processos");
    EXPECT_EQ(rs.value("procedente"), "1");
    // The third case has neither closing date nor outcome, and it is counted under this label
    // instead of a blank one.
    EXPECT_EQ(rs.value("em andamento"), "1");

    const AbaLida& vara = aba(p, QStringLiteral("Por vara"));
    ASSERT_EQ(vara.linhas.size(), 3u);
    EXPECT_EQ(celula(vara, 1, 0), QStringLiteral("1ª Vara Cível"));
    EXPECT_EQ(celula(vara, 1, 1), "2");
    EXPECT_EQ(celula(vara, 1, 3), "10");
    // Both cases of this court: 10.500 plus the 1.500 that was typed as text.
    EXPECT_EQ(celula(vara, 1, 4), "12000");
    EXPECT_EQ(celula(vara, 1, 5), QStringLiteral("procedente: 1, improcedente: 1"));
    EXPECT_EQ(celula(vara, 2, 3), QString());  // no closed case: no mean

    const AbaLida& lista = aba(p, QStringLiteral("Processos"));
    ASSERT_EQ(lista.linhas.size(), 4u);  // the TOTAL row is no case
    EXPECT_EQ(celula(lista, 1, 3), QStringLiteral("Ana"));  // "Contraparte" holds "parte"
    EXPECT_EQ(celula(lista, 1, 4), QStringLiteral("15/03/2020"));
    EXPECT_EQ(celula(lista, 2, 8), "1500");
    // Column 6 holds the days until closing. An open case leaves it blank, since a 0 would read as
    // closed on the day it was filed.
    EXPECT_EQ(celula(lista, 3, 6), QString());

    const QString leia = todo_texto(aba(p, QStringLiteral("Leia antes")));
    EXPECT_TRUE(leia.startsWith(QStringLiteral("SOBRE ESTES NÚMEROS\n\nEste relatório organiza")));
    // The row is named as the spreadsheet shows it, counting from 1: header in 1, cases in 2 to 4,
    // TOTAL in 5.
    EXPECT_TRUE(leia.contains(QStringLiteral("1 linha(s) sem número de processo ficaram fora de todas as contas "
                                             "(totais, subtotais ou anotações): linha(s) 5 da planilha.")))
        << leia.toStdString();

    // The report opens in LibreOffice with its numbers.
    const QString resumo_lo = como_o_libreoffice_mostra(pasta, saida, QStringLiteral("Resumo"));
    // The line break after the 3 is part of the check; without it 30 or 35 would match too.
    EXPECT_TRUE(resumo_lo.contains(QStringLiteral("Processos na carteira;3\n"))) << resumo_lo.toStdString();
    EXPECT_TRUE(resumo_lo.contains(QStringLiteral("Valor total envolvido;12.500,00\n"))) << resumo_lo.toStdString();
    const QString processos_lo = como_o_libreoffice_mostra(pasta, saida, QStringLiteral("Processos"));
    EXPECT_TRUE(processos_lo.contains(QStringLiteral(
        "0001234-56.2020.8.26.0100;1ª Vara Cível;Cobrança;Ana;15/03/2020;25/03/2020;10;procedente;10.500,00")))
        << processos_lo.toStdString();
}

// An Excel-like workbook from libxlsxwriter: shared strings, real date cells, an amount
// that is a formula with its cached value, and the portfolio on the second, active sheet.
TEST(Jurimetria, PlanilhaDeOutroProgramaComFormulaEAbaAtiva) {
    teste::Pasta pasta;
    const QString xlsx = pasta.caminho(QStringLiteral("excel.xlsx"));
    {
        lxw_workbook* wb = workbook_new(QFile::encodeName(xlsx).constData());
        // The cover comes first, so a reader that simply took the first sheet would find no
        // portfolio in this workbook.
        lxw_worksheet* capa = workbook_add_worksheet(wb, "Capa");
        worksheet_write_string(capa, 0, 0, "Controle do escritório", nullptr);
        lxw_worksheet* ws = workbook_add_worksheet(wb, "Carteira");
        lxw_format* data = workbook_add_format(wb);
        // Dates are stored as plain serial numbers; this format is what marks the cells as dates
        // for whoever reads the file.
        format_set_num_format(data, "dd/mm/yyyy");
        const char* titulos[] = {"Número", "Juízo", "Área", "Cliente", "Ajuizamento", "Baixa", "Desfecho", "Valor"};
        for (int c = 0; c < 8; ++c) worksheet_write_string(ws, 0, lxw_col_t(c), titulos[c], nullptr);
        struct Linha {
            const char *numero, *vara, *area;
            lxw_datetime inicio, fim;
            bool tem_inicio, tem_fim;
            const char* desfecho;
        };
        // The first case lasts 20 days, the second closes 10 days before it was filed, and the
        // third has a closing date only. The two flags decide whether a date cell is written at
        // all, because a zeroed lxw_datetime is still a value.
        const Linha linhas[] = {
            {"1000001-11.2022.5.02.0001", "1ª VT", "Trabalhista", {2022, 1, 10, 0, 0, 0}, {2022, 1, 30, 0, 0, 0}, true, true, "Acordo"},
            {"1000002-11.2022.5.02.0001", "1ª VT", "Trabalhista", {2022, 2, 1, 0, 0, 0}, {2022, 1, 22, 0, 0, 0}, true, true, "Acordo"},
            {"1000003-11.2022.5.02.0001", "", "", {}, {2022, 6, 1, 0, 0, 0}, false, true, ""},
        };
        for (int i = 0; i < 3; ++i) {
            const Linha& l = linhas[i];
            const lxw_row_t r = lxw_row_t(i + 1);
            worksheet_write_string(ws, r, 0, l.numero, nullptr);
            // Blank fields are not written, so the reader meets missing cells here and not cells
            // holding an empty text.
            if (*l.vara) worksheet_write_string(ws, r, 1, l.vara, nullptr);
            if (*l.area) worksheet_write_string(ws, r, 2, l.area, nullptr);
            worksheet_write_string(ws, r, 3, "Cliente", nullptr);
            // The library takes a non-const pointer, hence the cast on the entries of a const
            // table.
            if (l.tem_inicio) worksheet_write_datetime(ws, r, 4, const_cast<lxw_datetime*>(&l.inicio), data);
            if (l.tem_fim) worksheet_write_datetime(ws, r, 5, const_cast<lxw_datetime*>(&l.fim), data);
            if (*l.desfecho) worksheet_write_string(ws, r, 6, l.desfecho, nullptr);
        }
        worksheet_write_number(ws, 1, 7, 1000.25, nullptr);
        // The library does not calculate formulas, so the result is supplied by hand: 1000.25 * 2
        // = 2000.5. The report has to use this stored value.
        worksheet_write_formula_num(ws, 2, 7, "=H2*2", nullptr, 2000.5);
        worksheet_write_string(ws, 3, 7, "R$ 3.000,00", nullptr);
        worksheet_activate(ws);
        // Closing is what writes the file and frees the workbook, so it must come before
        // jurimetria reads the path, and wb and its sheets cannot be used afterwards.
        ASSERT_EQ(workbook_close(wb), LXW_NO_ERROR);
    }
    const QString saida = pasta.caminho(QStringLiteral("saida.xlsx"));
    const ResultadoJurimetria r = jurimetria(xlsx, saida);
    EXPECT_EQ(r.processos, 3);
    // Closed before filed: -10 days enters the mean as it is; no filing date: not closed.
    EXPECT_EQ(r.encerrados, 2);
    // (20 - 10) / 2 = 5; dropping the negative duration would give 20.
    EXPECT_EQ(r.tempo_medio, 5);
    // A number, a formula's stored value and a text amount together: 1000.25 + 2000.5 + 3000.
    EXPECT_DOUBLE_EQ(r.valor, 6000.75);
    EXPECT_EQ(r.sem_numero, 0);
    const PastaLida p = ler_xlsx(saida);
    const auto rs = resumo(p);
    EXPECT_EQ(rs.value("Mais rápido (dias)"), "-10");
    EXPECT_EQ(rs.value("acordo"), "2");
    // This is the case with a closing date but no filing date and no outcome.
    EXPECT_EQ(rs.value("em andamento"), "1");
    const AbaLida& materia = aba(p, QStringLiteral("Por matéria"));
    EXPECT_EQ(celula(materia, 0, 0), QStringLiteral("Matéria"));
    // The blank subject of the third case gets a group of its own, so the case is not lost from
    // the table.
    EXPECT_EQ(celula(materia, 2, 0), QStringLiteral("não informada"));
    EXPECT_EQ(todo_texto(aba(p, QStringLiteral("Leia antes"))).count(QStringLiteral("sem número de processo")), 0);
}

// A title merged across the columns and a blank row above the header, as offices
// lay out their control sheets; the rows left out are named by their sheet row.
TEST(Jurimetria, TituloMescladoAcimaDoCabecalho) {
    teste::Pasta pasta;
    const QString xlsx = pasta.caminho(QStringLiteral("titulo.xlsx"));
    {
        lxw_workbook* wb = workbook_new(QFile::encodeName(xlsx).constData());
        lxw_worksheet* ws = workbook_add_worksheet(wb, "Carteira");
        // Only the first cell of the merged range carries the text. The row below stays empty,
        // which puts the header at index 2, the third row of the sheet.
        worksheet_merge_range(ws, 0, 0, 0, 4, "Controle de processos do escritório", nullptr);
        const char* titulos[] = {"Processo", "Vara", "Distribuição", "Encerramento", "Valor"};
        for (int c = 0; c < 5; ++c) worksheet_write_string(ws, 2, lxw_col_t(c), titulos[c], nullptr);
        const char* linhas[][4] = {{"1000001-11.2020.8.26.0100", "1ª Vara", "01/02/2020", "11/02/2020"},
                                   {"1000002-11.2020.8.26.0100", "2ª Vara", "01/02/2020", "13/02/2020"},
                                   {"TOTAL", "", "", ""}};
        for (int i = 0; i < 3; ++i)
            for (int c = 0; c < 4; ++c)
                if (*linhas[i][c]) worksheet_write_string(ws, lxw_row_t(3 + i), lxw_col_t(c), linhas[i][c], nullptr);
        worksheet_write_number(ws, 3, 4, 100, nullptr);
        worksheet_write_number(ws, 4, 4, 50, nullptr);
        // The TOTAL row carries 100 + 50 = 150; taken for a case, it would bring the portfolio to
        // 300.
        worksheet_write_number(ws, 5, 4, 150, nullptr);
        ASSERT_EQ(workbook_close(wb), LXW_NO_ERROR);
    }
    const QString saida = pasta.caminho(QStringLiteral("saida.xlsx"));
    const ResultadoJurimetria r = jurimetria(xlsx, saida);
    EXPECT_EQ(r.processos, 2);
    EXPECT_EQ(r.encerrados, 2);
    // Ten and twelve days, from 01/02 to 11/02 and to 13/02.
    EXPECT_EQ(r.tempo_medio, 11);
    EXPECT_DOUBLE_EQ(r.valor, 150);
    EXPECT_EQ(r.sem_numero, 1);
    const PastaLida p = ler_xlsx(saida);
    EXPECT_EQ(celula(aba(p, QStringLiteral("Por vara")), 1, 0), QStringLiteral("1ª Vara"));
    // Title, blank row and header count as rows 1 to 3 and the cases as 4 and 5, so TOTAL is row
    // 6. Counting from the header instead would send the reader to the wrong row.
    EXPECT_TRUE(todo_texto(aba(p, QStringLiteral("Leia antes"))).contains(QStringLiteral("linha(s) 6 da planilha")));

    // A sheet of one column has its header in the first row all the same.
    AbaLida uma;
    // Built in memory, with no file. Each row fills a single cell, as the title row above does, so
    // the header search cannot rely only on finding several filled cells.
    uma.linhas = {{CelulaLida{CelulaLida::Tipo::Texto, QStringLiteral("Processo")}},
                  {CelulaLida{CelulaLida::Tipo::Texto, QStringLiteral("1000001-11.2020.8.26.0100")}}};
    EXPECT_EQ(_linha_do_cabecalho(uma), 0u);
}

TEST(Jurimetria, PlanilhasQueNaoServem) {
    teste::Pasta pasta;
    // Writes a one-sheet workbook and returns its path. It is called while the table below is
    // being built, so all three files exist before the loop starts.
    auto planilha = [&](const QString& nome, const std::vector<std::vector<QString>>& linhas) {
        const QString c = pasta.caminho(nome);
        Planilha p(c);
        Aba& a = p.aba(QStringLiteral("Plan1"));
        for (const auto& l : linhas) a.linha(std::vector<Celula>(l.begin(), l.end()));
        p.salvar();
        return c;
    };
    // Each workbook fails at a later point than the one before could show: no column for the case
    // number, a header with nothing under it, and rows of which none holds a case number.
    const struct {
        QString arquivo;
        QString mensagem;
    } casos[] = {
        {planilha("sem_coluna.xlsx", {{"Cliente", "Vara", "Valor"}, {"Ana", "1ª Vara", "10"}}),
         QStringLiteral("Não encontrei a coluna do número do processo.\n\nA planilha precisa de um cabeçalho com colunas "
                        "como: processo, vara, matéria, distribuição, encerramento, resultado e valor.")},
        {planilha("so_cabecalho.xlsx", {{"Processo", "Vara"}}),
         QStringLiteral("A planilha precisa de cabeçalho e ao menos uma linha.")},
        {planilha("so_total.xlsx", {{"Processo", "Valor"}, {"TOTAL", "100"}, {"", ""}}),
         QStringLiteral("Nenhuma linha de processo foi lida.")},
    };
    for (const auto& c : casos) {
        try {
            jurimetria(c.arquivo, pasta.caminho(QStringLiteral("saida.xlsx")));
            // Reached only if jurimetria returned normally, that is, accepted a workbook it should
            // refuse.
            ADD_FAILURE() << "aceitou " << c.arquivo.toStdString();
        } catch (const Erro& e) {
            EXPECT_EQ(e.mensagem(), c.mensagem);
        }
    }
    // The three attempts share this output path, so one check proves that no refusal left a report
    // behind.
    EXPECT_FALSE(QFile::exists(pasta.caminho(QStringLiteral("saida.xlsx"))));
}

TEST(Jurimetria, PelasDuasPortas) {
    teste::Pasta pasta;
    const QString xlsx = pasta.caminho(QStringLiteral("carteira.xlsx"));
    {
        Planilha p(xlsx);
        Aba& a = p.aba(QStringLiteral("Plan1"));
        a.cabecalho({"Processo", "Distribuição", "Encerramento", "Valor"});
        a.linha({QStringLiteral("0000001-00.2020.8.26.0001"), QDate(2020, 1, 1), QDate(2020, 1, 4), 10.0});
        a.linha({QStringLiteral("0000002-00.2020.8.26.0001"), QDate(2020, 1, 1), Celula(), QStringLiteral("1500.00")});
        // 1510 is the sum of the two cases; if this row were counted, the total would come to
        // 3020.
        a.linha({QStringLiteral("Total geral"), Celula(), Celula(), 1510.0});
        p.salvar();
    }
    Pedido pedido;
    pedido.chave = QStringLiteral("jurimetria");
    pedido.arquivos = {xlsx};
    pedido.destino = pasta.caminho(QStringLiteral("porta.xlsx"));
    const Chamada ch = montar_chamada(registro_de_ferramentas(), pedido);
    // The window's way in is checked up to the decision to run; the figures themselves are checked
    // through the command line below.
    ASSERT_EQ(ch.estado, Chamada::Estado::Executar) << ch.mensagem.toStdString();

    const teste::Execucao s =
        teste::rodar_arquedoc({"run", "jurimetria", xlsx, "-o", pasta.caminho(QStringLiteral("cli.xlsx"))});
    // A row left out is reported: the command line says so and ends with 3.
    EXPECT_EQ(s.codigo, 3) << s.erros.toStdString();
    // Only the first case is closed, from 1 to 4 January, so its 3 days are the mean.
    EXPECT_TRUE(s.saida.startsWith(QStringLiteral("2 processo(s)   ·   1 encerrado(s)   ·   tempo médio 3 dias")))
        << s.saida.toStdString();
    // The two streams are joined because the notice may come on either one.
    EXPECT_TRUE((s.saida + s.erros).contains(QStringLiteral("1 linha(s) sem número de processo"))) << s.erros.toStdString();
    ASSERT_TRUE(QFile::exists(pasta.caminho(QStringLiteral("cli.xlsx"))));
    // 10 typed as a number plus "1500.00" typed as text.
    EXPECT_EQ(resumo(ler_xlsx(pasta.caminho(QStringLiteral("cli.xlsx")))).value("Valor total envolvido"), "1510");
}
