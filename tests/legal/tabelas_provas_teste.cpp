// The evidence tables: documents, timeline, clauses, amounts and addresses, each value
// with its document and page.
#include "amostras_pecas.h"

#include "app/tarefa.h"
#include "comum/erro.h"
#include "comum/planilha.h"
#include "ferramentas.h"
#include "legal/tabelas_provas.h"
#include "pdf/certidao.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace arquedoc;

namespace {

// The result is a reference into x, so x must outlive it. A missing sheet yields a static empty
// table, which remains valid after the return. ADD_FAILURE does not stop the test, so an ASSERT on
// the size is what keeps later indexing off an empty table.
const std::vector<std::vector<CelulaLida>>& aba(const PastaLida& x, const QString& nome) {
    for (const AbaLida& a : x.abas)
        if (a.nome == nome) return a.linhas;
    static const std::vector<std::vector<CelulaLida>> vazia;
    ADD_FAILURE() << "sem a aba " << nome.toStdString();
    return vazia;
}

// Returns the message of the Erro that f throws, or an empty string if f finishes normally. The
// callers look for a non-empty text, so a call that wrongly succeeds fails their check. Exceptions
// of other types pass through.
QString erro_de(const std::function<void()>& f) {
    try {
        f();
    } catch (const Erro& e) {
        return e.mensagem();
    }
    return {};
}

}  // namespace

TEST(TabelaDocumentos, RotulosDatasFolhasTipoEHash) {
    teste::Pasta p;
    const QString um = teste::pdf_com_texto(p, "procuracao_assinada.pdf", {{"Outorgante em 15/01/2024"}});
    QList<QStringList> cinco;
    // Each inner list is one page, so this makes five pages with a single line each.
    for (int i = 0; i < 5; ++i) cinco << QStringList{QStringLiteral("Página %1").arg(i + 1)};
    const QString cinco_pdf = teste::pdf_com_texto(p, "extrato_banco.pdf", cinco);  // no date: the file's
    const QString sem = teste::pdf_danificado(p, "foto_quebrada.pdf");
    const QString foto = p.escrever("foto_do_muro.png", QByteArray::fromBase64(
        "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg=="));
    const ResultadoTabelaDocumentos r = tabela_de_documentos({um, cinco_pdf, sem, foto}, p.caminho("t.xlsx"), "Anexo");
    EXPECT_EQ(r.documentos, 4);
    // 1 page, plus 5 pages, plus 1 for the picture. The damaged file adds nothing to the total,
    // though it still counts among the 4 documents.
    EXPECT_EQ(r.folhas, 7);  // a picture is one sheet
    EXPECT_EQ(r.linhas[3].folhas, 1);
    ASSERT_EQ(r.linhas.size(), 4u);
    // The prefix comes from the last argument and the number from the position in the list. The
    // damaged third file keeps Anexo 03, so a failure does not shift the labels after it.
    EXPECT_EQ(r.linhas[0].rotulo, "Anexo 01");
    EXPECT_EQ(r.linhas[2].rotulo, "Anexo 03");
    // The description is the file name without its extension and with underscores turned into
    // spaces.
    EXPECT_EQ(r.linhas[0].descricao, QStringLiteral("procuracao assinada"));
    EXPECT_EQ(r.linhas[0].data, "15/01/2024");
    // With no date in the text, the row falls back to the file's modification date, in the same
    // day-first format.
    EXPECT_EQ(r.linhas[1].data, QFileInfo(cinco_pdf).lastModified().toString("dd/MM/yyyy"));
    EXPECT_EQ(r.linhas[0].hash, hash_arquivo(um));
    EXPECT_NE(r.linhas[0].tipo, QStringLiteral("Outros documentos"));  // the dossier's classifier knows a power of attorney
    EXPECT_EQ(r.linhas[2].folhas, std::nullopt);  // damaged: listed, its pages not invented
    // The damaged file appears twice in the result: as a row in the table and as a failure with
    // its name.
    ASSERT_EQ(r.falhas.size(), 1);
    EXPECT_TRUE(r.falhas[0].contains("foto_quebrada.pdf"));

    const PastaLida x = ler_xlsx(r.arquivo);
    const auto& colar = aba(x, QStringLiteral("Para colar na peça"));
    // The heading is in row 0 and the documents start at row 2, so four documents need at least
    // five rows for the indexes used below.
    ASSERT_GE(colar.size(), 5u);
    EXPECT_EQ(colar[0][0].texto, QStringLiteral("Relação para o tópico DOS DOCUMENTOS QUE INSTRUEM"));
    // A single page takes the singular "folha". The next row, with 5, takes the plural.
    EXPECT_EQ(colar[2][0].texto, QStringLiteral("Anexo 01 — procuracao assinada, de 15/01/2024, 1 folha"));
    EXPECT_TRUE(colar[3][0].texto.endsWith(QStringLiteral(", 5 folhas")));
    // This sheet has its header in row 0 and documents from row 1, so row 2 is the bank statement
    // with its five pages. The offset differs from the sheet for pasting.
    const auto& docs = aba(x, QStringLiteral("Documentos"));
    EXPECT_EQ(docs[0][6].texto, "SHA-256");
    EXPECT_EQ(docs[2][3].texto, "5");
}

TEST(CronologiaFolha, DatasEmOrdemComFolhaETrecho) {
    teste::Pasta p;
    // The later date is printed before the earlier one, so reading order alone would give the
    // wrong timeline.
    const QString a = teste::pdf_com_texto(
        p, "notificacao.pdf", {{"Capa sem data"}, {"Notificado em 05/03/2021 pelo correio", "prazo até 20/12/2020"}});
    const QString b = teste::pdf_com_texto(p, "recibo.pdf", {{"Pago em 05/03/2021"}});
    const QString scan = teste::pdf_sem_texto(p, "scan.pdf");
    const ResultadoCronologiaFolha r = cronologia_com_folha({a, scan, b}, p.caminho("c.xlsx"));
    EXPECT_EQ(r.eventos, 3);
    // The scan counts as a document even though it yields no event, and it is also listed among
    // those without text.
    EXPECT_EQ(r.documentos, 3);
    // Compared as plain text, 05/03/2021 would come before 20/12/2020. The expected start and end
    // hold only if the dates are ordered by year, month and day.
    EXPECT_EQ(r.inicio, "20/12/2020");
    EXPECT_EQ(r.fim, "05/03/2021");
    EXPECT_EQ(r.sem_texto.size(), 1);
    const PastaLida x = ler_xlsx(r.arquivo);
    const auto& c = aba(x, QStringLiteral("Cronologia"));
    // One header row and three events. The date that occurs in both files gives two rows, because
    // events are not merged.
    ASSERT_EQ(c.size(), 4u);
    EXPECT_EQ(c[1][0].texto, "20/12/2020");
    EXPECT_EQ(c[1][3].texto, "2");  // page 2 of the notice
    EXPECT_EQ(c[2][1].texto, "notificacao.pdf");  // equal dates keep their order of discovery
    EXPECT_EQ(c[3][1].texto, "recibo.pdf");
    EXPECT_EQ(c[3][3].texto, "1");
    // Column 4 carries the text around the date, so a reader can tell what happened without
    // opening the document.
    EXPECT_TRUE(c[2][4].texto.contains(QStringLiteral("Notificado em 05/03/2021 pelo correio")));
    EXPECT_EQ(aba(x, QStringLiteral("Leia antes"))[0][0].texto, QStringLiteral("ESTA É A MATÉRIA-PRIMA DOS FATOS, NÃO OS FATOS"));

    // Without a single date there is nothing to write, so the call throws. The message names each
    // file that could not be read along with the reason, which points the user to the scan.
    EXPECT_TRUE(erro_de([&] { cronologia_com_folha({scan}, p.caminho("d.xlsx")); })
                    .startsWith(QStringLiteral("Nenhuma data encontrada nos documentos.\n\nscan.pdf: sem texto")));
}

TEST(Clausulas, MarcasNoInicioDaLinhaSomente) {
    teste::Pasta p;
    // Real marks are mixed with mentions of clauses, some of them at the very start of a line.
    // Position alone is therefore not enough to tell them apart.
    const QString contrato = teste::pdf_com_texto(
        p, "contrato.pdf",
        {{"CLÁUSULA PRIMEIRA – DO OBJETO", "O presente contrato tem por objeto a locação do imóvel.",
          "CLÁUSULA SEGUNDA – DO PRAZO", "O prazo é de trinta meses, nos termos da cláusula de reajuste anual",
          "e conforme a cláusula décima abaixo, sem prejuízo de outras.", "Cláusula 3ª"},
         {"8.2 - O pagamento será feito por boleto até o dia 10 de cada mês.", "cláusula de eleição de foro vale aqui.",
          "e o atraso segue a", "cláusula 5ª, com multa e juros de mora desde o vencimento.",
          "cláusula segunda do contrato anterior fica revogada por inteiro.",
          "CLÁUSULA IX – DA MULTA: vinte por cento do valor do débito."}});
    const ResultadoClausulas r = extrair_clausulas(contrato, p.caminho("c.xlsx"));
    EXPECT_EQ(r.paginas, 2);
    const PastaLida x = ler_xlsx(r.arquivo);
    const auto& c = aba(x, QStringLiteral("Cláusulas"));
    // A header and four clauses: PRIMEIRA, SEGUNDA, 8.2 and IX.
    ASSERT_EQ(c.size(), 5u) << "a mid-sentence mention opened a clause";
    EXPECT_EQ(c[1][1].texto, QStringLiteral("CLÁUSULA PRIMEIRA – DO OBJETO"));
    EXPECT_EQ(c[1][2].texto, "1");
    // The title and the body are stored apart, in columns 1 and 3, with the starting page between
    // them.
    EXPECT_TRUE(c[1][3].texto.endsWith(QStringLiteral("locação do imóvel.")));
    EXPECT_EQ(c[2][1].texto, QStringLiteral("CLÁUSULA SEGUNDA – DO PRAZO"));
    // The mentions stay inside the second clause's text; "Cláusula 3ª" alone is too short.
    EXPECT_TRUE(c[2][3].texto.contains(QStringLiteral("nos termos da cláusula de reajuste anual e conforme a cláusula décima")));
    // A numbered item opens a clause too, but its title is only the number. The sentence after the
    // hyphen belongs to the body.
    EXPECT_EQ(c[3][1].texto, "8.2");
    EXPECT_EQ(c[3][2].texto, "2");
    // This mention starts its line, yet in lower case and after a finished sentence. It stays in
    // the body of 8.2, as does "cláusula segunda do contrato anterior" further down.
    EXPECT_TRUE(c[3][3].texto.contains(QStringLiteral("cláusula de eleição de foro")));
    EXPECT_TRUE(c[3][3].texto.contains(QStringLiteral("a cláusula 5ª, com multa")));  // wrapped mid-sentence
    EXPECT_TRUE(c[3][3].texto.contains(QStringLiteral("cláusula segunda do contrato anterior")));
    // The title ends at the colon, so the penalty of twenty per cent is not part of it.
    EXPECT_EQ(c[4][1].texto, QStringLiteral("CLÁUSULA IX – DA MULTA"));

    // The whole message is compared here, because a scan must lead to the OCR advice and not to
    // the notice that no clauses were recognised.
    EXPECT_EQ(erro_de([&] { extrair_clausulas(teste::pdf_sem_texto(p, "s.pdf"), p.caminho("s.xlsx")); }),
              QStringLiteral("Sem texto — se for digitalizado, aplique o OCR antes."));
    EXPECT_TRUE(erro_de([&] { extrair_clausulas(teste::pdf_com_senha(p, "trancado.pdf"), p.caminho("t.xlsx")); })
                    .contains(QStringLiteral("protegido por senha")));
    // The locked file is refused before the workbook is created, so no empty output is left.
    EXPECT_FALSE(QFile::exists(p.caminho("t.xlsx")));
    // This letter has readable text and even mentions a clause, but nothing in it opens one. That
    // case gets a message of its own.
    EXPECT_TRUE(erro_de([&] {
                    extrair_clausulas(teste::pdf_com_texto(p, "carta.pdf", {{"Prezado, segue a cláusula de sigilo combinada."}}),
                                      p.caminho("n.xlsx"));
                }).startsWith(QStringLiteral("Não reconheci cláusulas neste documento.")));
}

TEST(ValoresDocumentados, CadaValorComFolhaDataESoma) {
    teste::Pasta p;
    // The first page has a date and one amount, the second has two amounts and no date.
    const QString a = teste::pdf_com_texto(
        p, "recibos.pdf", {{"Recibo de 10/01/2024: R$ 1.234,56 pelo aluguel"}, {"Pago R$ 765,44 e R$ 500,50 em dinheiro"}});
    const QString ruim = teste::pdf_danificado(p, "ruim.pdf");
    const QString senha = teste::pdf_com_senha(p, "senha.pdf");
    const ResultadoValores r = valores_documentados({a, ruim, senha}, p.caminho("v.xlsx"));
    EXPECT_EQ(r.valores, 3);
    // 1234.56 + 765.44 + 500.50 = 2500.50. The amounts are read in Brazilian notation, with a dot
    // for thousands and a comma for decimals.
    EXPECT_DOUBLE_EQ(r.soma, 2500.50);
    EXPECT_EQ(r.falhas.size(), 2);  // both listed, the batch went on
    const PastaLida x = ler_xlsx(r.arquivo);
    const auto& v = aba(x, QStringLiteral("Valores"));
    // A header, three values, one row in between and the sum in row 5. Adding rows at the end of
    // the sheet changes the index used for the total below.
    ASSERT_EQ(v.size(), 6u);
    // The amount is checked as a number and not as text, so the cell can be added up in a
    // spreadsheet.
    EXPECT_DOUBLE_EQ(v[1][0].numero, 1234.56);
    EXPECT_EQ(v[1][1].texto, "10/01/2024");
    EXPECT_EQ(v[1][3].texto, "1");
    EXPECT_EQ(v[2][3].texto, "2");
    // The date found on page 1 is not carried over to the amounts on page 2. Their date cell stays
    // empty.
    EXPECT_EQ(v[2][1].texto, "");
    EXPECT_DOUBLE_EQ(v[5][0].numero, 2500.50);

    // The presenter's footer, through the registry.
    Pedido pedido;
    pedido.chave = "valores_doc";
    // The damaged file goes in again, so the footer and the warning are checked on a batch that
    // only partly succeeded.
    pedido.arquivos = {a, ruim};
    pedido.destino = p.caminho("v2.xlsx");
    const Chamada ch = montar_chamada(registro_de_ferramentas(), pedido);
    ASSERT_EQ(ch.estado, Chamada::Estado::Executar);
    Contexto c;
    const auto ap = registro_de_ferramentas().procurar("valores_doc")->apresentar(ch.operacao(c), pedido);
    ASSERT_TRUE(ap);
    // The sum is written back in Brazilian notation, 2500.50 becoming 2.500,50, and the footer
    // says that neither correction nor interest is included.
    EXPECT_TRUE(ap->resumo.startsWith(QStringLiteral("3 valor(es)   ·   soma R$ 2.500,50   ·   sem correção nem juros\n\n")));
    EXPECT_TRUE(ap->aviso);
}

TEST(EnderecosParaCitacao, AgrupadosComFontesEData) {
    teste::Pasta p;
    const QString conta = teste::pdf_com_texto(
        p, "conta_2019.pdf", {{"Fatura de 10/05/2019", "Rua das Acácias, 45, Vila Nova, CEP 13000-100 Campinas"}});
    // The date stands alone on page 1 and the addresses are on pages 2 and 3, so the date has to
    // come from the document and not from the page of the address.
    const QString contrato = teste::pdf_com_texto(
        p, "contrato_2023.pdf",
        {{"Assinado em 02/08/2023"}, {"Locatário: RUA DAS ACÁCIAS, 45, Vila Nova, CEP 13000-100"},
         {"Avenida Brasil, 1500, sala 3 - 20040-002 Rio de Janeiro", "Estrada velha ligada, contato 98765-4321"}});
    // Neither "cadastrada" nor a telephone make an address.
    const QString carta = teste::pdf_com_texto(p, "carta.pdf", {{"Conta cadastrada no sistema, tel 98765-4321"}});
    const ResultadoEnderecos r = enderecos_para_citacao({conta, contrato, carta}, p.caminho("e.xlsx"));
    // The first address appears in both files in different case and is counted once. With the one
    // on page 3 that makes two addresses from three occurrences.
    EXPECT_EQ(r.enderecos, 2);
    EXPECT_EQ(r.ocorrencias, 3);
    const PastaLida x = ler_xlsx(r.arquivo);
    const auto& e = aba(x, QStringLiteral("Endereços"));
    ASSERT_EQ(e.size(), 3u);
    // The group shows the spelling found first, and the text stops at the CEP: the "Campinas"
    // after it is dropped.
    EXPECT_EQ(e[1][0].texto, QStringLiteral("Rua das Acácias, 45, Vila Nova, CEP 13000-100"));
    EXPECT_EQ(e[1][1].texto, "13000-100");
    EXPECT_EQ(e[1][2].texto, "2");
    // The group takes the latest date among its sources, 02/08/2023 over 10/05/2019, which helps
    // to pick the most recent address.
    EXPECT_EQ(e[1][3].texto, "02/08/2023");
    // Every source keeps its own page and date, joined by a bar in the order in which the files
    // were passed.
    EXPECT_EQ(e[1][4].texto, QStringLiteral("conta_2019.pdf (fls. 1, 10/05/2019) | contrato_2023.pdf (fls. 2, 02/08/2023)"));
    // Here the CEP has no label before it, only a hyphen, and it is still recognised. The
    // telephone on the next line adds no third address.
    EXPECT_EQ(e[2][1].texto, "20040-002");
    EXPECT_EQ(e[2][4].texto, QStringLiteral("contrato_2023.pdf (fls. 3, 02/08/2023)"));

    EXPECT_TRUE(erro_de([&] { enderecos_para_citacao({carta}, p.caminho("n.xlsx")); })
                    .startsWith(QStringLiteral("Nenhum endereço com CEP encontrado.")));
}

// The workbooks as an office opens them: LibreOffice shows each value with its page.
TEST(EnderecosParaCitacao, PlanilhasAbremNoLibreOfficeComAFolha) {
    // The test needs an installed LibreOffice, so it is skipped, not failed, on machines without
    // it.
    if (!teste::tem_libreoffice()) GTEST_SKIP() << "LibreOffice não instalado";
    teste::Pasta p;
    // The only data is on page 2, so a workbook that always wrote page 1 would fail.
    const QString a = teste::pdf_com_texto(p, "docs.pdf",
                                           {{"Capa"}, {"Em 01/02/2024 pagou R$ 99,90 na Rua Um, 10, CEP 01001-000"}});
    valores_documentados({a}, p.caminho("saida/valores.xlsx"));
    cronologia_com_folha({a}, p.caminho("saida/cronologia.xlsx"));
    // The filter options set the separator to a semicolon (59), the text delimiter to a double
    // quote (34) and the encoding to UTF-8 (76). The comparisons and the fromUtf8 calls below rely
    // on all three.
    teste::converter_com_libreoffice(p, QStringLiteral("csv:Text - txt - csv (StarCalc):59,34,76,1"),
                                     p.caminho("saida/valores.xlsx"));
    teste::converter_com_libreoffice(p, QStringLiteral("csv:Text - txt - csv (StarCalc):59,34,76,1"),
                                     p.caminho("saida/cronologia.xlsx"));
    // The conversion keeps the base name and changes the extension, so each CSV is expected beside
    // its workbook.
    QFile v(p.caminho("saida/valores.csv")), c(p.caminho("saida/cronologia.csv"));
    ASSERT_TRUE(v.open(QIODevice::ReadOnly) && c.open(QIODevice::ReadOnly));
    const QStringList lv = QString::fromUtf8(v.readAll()).split('\n');
    const QStringList lc = QString::fromUtf8(c.readAll()).split('\n');
    ASSERT_GE(lv.size(), 2);
    EXPECT_TRUE(lv[1].contains(QStringLiteral(";\"01/02/2024\";\"docs.pdf\";2;"))) << lv[1].toStdString();
    // Only the leading digits are compared, which leaves the decimal mark and the cell's display
    // format open.
    EXPECT_TRUE(lv[1].startsWith(QStringLiteral("99"))) << lv[1].toStdString();
    EXPECT_TRUE(lc[1].startsWith(QStringLiteral("\"01/02/2024\";\"docs.pdf\";"))) << lc[1].toStdString();
    EXPECT_TRUE(lc[1].contains(QStringLiteral(";2;"))) << lc[1].toStdString();
}

// A Word contract: headings and bold clause marks are read as text, and a file that does
// not record its pages gets no invented count.
TEST(Clausulas, ContratoWordComTitulosENegrito) {
    if (!teste::tem_libreoffice()) GTEST_SKIP() << "LibreOffice não instalado";
    teste::Pasta p;
    // The source is flat XML, so the contract can be read in the test itself. The first clause
    // title is a bold paragraph and the second a real heading, two ways in which a mark can be set
    // in Word.
    const QString fodt = p.escrever(
        "contrato.fodt",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<office:document xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
        "xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\" "
        "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
        "xmlns:fo=\"urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0\" office:version=\"1.2\" "
        "office:mimetype=\"application/vnd.oasis.opendocument.text\">"
        "<office:automatic-styles><style:style style:name=\"B\" style:family=\"text\">"
        "<style:text-properties fo:font-weight=\"bold\"/></style:style></office:automatic-styles>"
        "<office:body><office:text>"
        "<text:p><text:span text:style-name=\"B\">CLÁUSULA PRIMEIRA – DO OBJETO</text:span></text:p>"
        "<text:p>O presente contrato tem por objeto a locação do imóvel.</text:p>"
        "<text:h text:outline-level=\"2\">CLÁUSULA SEGUNDA – DO PRAZO</text:h>"
        "<text:p>O prazo é de trinta meses contados da assinatura.</text:p>"
        "<text:p>8.2 - O pagamento será feito por boleto até o dia 10 de cada mês.</text:p>"
        "<text:p>O valor segue a cláusula de reajuste anual prevista.</text:p>"
        "</office:text></office:body></office:document>\n");
    teste::converter_com_libreoffice(p, QStringLiteral("docx:MS Word 2007 XML"), fodt);
    // The conversion writes contrato.docx beside the source, and this call reads that file, not
    // the XML.
    const ResultadoClausulas r = extrair_clausulas(p.caminho("contrato.docx"), p.caminho("c.xlsx"));
    EXPECT_EQ(r.clausulas, 3);
    // An empty optional states that the page count is unknown, where 0 or 1 would pass for a real
    // count.
    EXPECT_EQ(r.paginas, std::nullopt);
    const PastaLida x = ler_xlsx(r.arquivo);
    const auto& c = aba(x, QStringLiteral("Cláusulas"));
    ASSERT_EQ(c.size(), 4u);
    EXPECT_EQ(c[1][1].texto, QStringLiteral("CLÁUSULA PRIMEIRA – DO OBJETO"));
    EXPECT_EQ(c[2][1].texto, QStringLiteral("CLÁUSULA SEGUNDA – DO PRAZO"));
    EXPECT_EQ(c[3][1].texto, "8.2");
    // The page cell must be truly empty. A zero or a placeholder text would look like a page
    // reference.
    EXPECT_EQ(c[1][2].tipo, CelulaLida::Tipo::Vazia);
}

// Through the program, one document is enough; a damaged one beside it is listed and the
// run still writes the workbook, ending with the warning status.
TEST(ValoresDocumentados, PeloProgramaComUmArquivoRuimNoLote) {
    teste::Pasta p;
    const QString bom = teste::pdf_com_texto(p, "recibo.pdf", {{"Recebi R$ 80,00 em 01/02/2024"}});
    const QString saida = p.caminho("valores.xlsx");
    // The clean run sets the baseline: status 0 with the summary on standard output.
    const teste::Execucao so = teste::rodar_arquedoc({"run", "valores_doc", bom, "-o", saida});
    EXPECT_EQ(so.codigo, 0) << so.erros.toStdString();
    EXPECT_TRUE(so.saida.contains(QStringLiteral("1 valor(es)   ·   soma R$ 80,00   ·   sem correção nem juros")))
        << so.saida.toStdString();
    // The first workbook is removed so that the last check can be satisfied only by the second
    // run.
    QFile::remove(saida);
    const teste::Execucao e =
        teste::rodar_arquedoc({"run", "valores_doc", bom, teste::pdf_danificado(p, "quebrado.pdf"), "-o", saida});
    // The partial failure has a status of its own, apart from the 0 of the clean run above, so a
    // script can tell the two apart.
    EXPECT_EQ(e.codigo, 3) << e.erros.toStdString();
    EXPECT_TRUE(e.erros.contains(QStringLiteral("quebrado.pdf"))) << e.erros.toStdString();
    EXPECT_TRUE(QFile::exists(saida));
}
