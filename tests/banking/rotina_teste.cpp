// Routine documents: split by CPF/CNPJ, guides, certificates and the missing-documents panel.
#include "apoio/apoio.h"
#include "gerador.h"

#include "app/tarefa.h"
#include "banking/rotina.h"
#include "comum/arquivos.h"
#include "comum/documentos.h"
#include "comum/erro.h"
#include "comum/planilha.h"
#include "ferramentas.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace arquedoc;

namespace {

// One page per entry, each page the given lines.
void pdf_de_paginas(const QString& destino, const std::vector<QStringList>& paginas) {
    std::vector<teste::LinhaPdf> linhas;
    for (const QStringList& p : paginas) {
        // QStringList::value gives a null string past the end, so a short page is padded with
        // blank lines to exactly 40. Lines after the 40th would be left out.
        for (int i = 0; i < 40; ++i) linhas.push_back(teste::texto(p.value(i)));
    }
    // The page size must equal the padding above. With the default of 48, the first lines of the
    // second page would land on the first and every expected page count would shift.
    teste::escrever_pdf_de_linhas(destino, linhas, 40);
}

}  // namespace

// Six pages cover the cases: a cover without a number, a labelled CPF, one without the colon, one
// with no label at all, and a page with two numbers, which belongs to the first. Pages 2, 4 and 6
// go to one holder, 3 and 5 to the other.
TEST(Separar, PaginasDoMesmoTitularJuntas) {
    teste::Pasta pasta;
    const QString pdf = pasta.caminho("holerites.pdf");
    pdf_de_paginas(pdf, {{"Folha de pagamento - capa"},
                         {"Holerite", "CPF: 111.222.333-44", "Salário 1.000,00"},
                         {"Holerite", "CPF: 555.666.777-88"},
                         {"Holerite", "CPF 111.222.333-44 (continuação)"},
                         {"Holerite", "CPF 555.666.777-88 dependente 111.222.333-44"},
                         {"Holerite", "111.222.333-44"}});
    const QString saida = pasta.caminho("separados");
    QStringList msgs;
    const ResultadoSeparacao r = separar_por_documento(pdf, saida, "CPF", [&](const QString& m) { msgs << m; });
    EXPECT_EQ(msgs.value(0), QStringLiteral("Lendo página 1 de 6..."));
    // Counts holders, not files: the file for pages without a number is the third in the list but
    // is not a document.
    EXPECT_EQ(r.documentos, 2);
    EXPECT_EQ(r.sem_identificacao, 1);
    ASSERT_EQ(r.arquivos.size(), 3);
    // The file name takes the digits of the CPF without dots or dash, and the unidentified pages
    // come last.
    EXPECT_EQ(nome_base(r.arquivos[0]), QStringLiteral("holerites - 11122233344.pdf"));
    EXPECT_EQ(nome_base(r.arquivos[2]), QStringLiteral("holerites - sem identificacao.pdf"));
    // 3 + 2 + 1 accounts for all six pages, so none is lost or written twice.
    EXPECT_EQ(contar_paginas_pdf(r.arquivos[0]).value_or(0), 3);
    EXPECT_EQ(contar_paginas_pdf(r.arquivos[1]).value_or(0), 2);
    EXPECT_EQ(contar_paginas_pdf(r.arquivos[2]).value_or(0), 1);
    // A form feed ends each page in the extracted text, so the pieces are pages. They must keep
    // the order of the source: the salary page before its continuation.
    const QStringList a = teste::texto_pdf(r.arquivos[0]).split(QChar('\f'));
    EXPECT_TRUE(a.value(0).contains("Salário"));
    EXPECT_TRUE(a.value(1).contains("continuação"));
    try {
        // When no page has the requested number, the split stops with an error instead of writing
        // one file with everything unidentified.
        separar_por_documento(pdf, saida, "CNPJ");
        ADD_FAILURE();
    } catch (const Erro& e) {
        EXPECT_EQ(e.mensagem(), QStringLiteral("Nenhum CNPJ encontrado nas páginas.\n\nSe o PDF for digitalizado, aplique o OCR antes."));
    }

    // The tool writes beside its origin, in "<name> - separados".
    teste::Execucao s = teste::rodar_arquedoc({"run", "separar_documento", pdf});
    ASSERT_EQ(s.codigo, 0) << s.erros.toStdString();
    EXPECT_TRUE(s.saida.startsWith(QStringLiteral(
        "2 documento(s) diferente(s)   ·   3 arquivo(s)   ·   1 página(s) sem identificação")));
    // Run without -o, so the folder name comes from the PDF's own name.
    EXPECT_TRUE(QFile::exists(pasta.caminho("holerites - separados/holerites - 55566677788.pdf")));
}

TEST(Guias, TipoECampos) {
    const std::pair<const char*, const char*> tipos[] = {
        {"DOCUMENTO DE ARRECADAÇÃO DO SIMPLES NACIONAL", "DAS"},
        {"Guia da Previdência Social", "GPS"},
        {"GUIA DA PREVIDENCIA SOCIAL", "GPS"},
        {"GARE-ICMS Guia de Arrecadação Estadual", "GARE"},
        {"Ministério da Fazenda - Receita Federal - dados do contribuinte e vendas", "DARF"},
        {"DAS - Documento de Arrecadação", "DAS"},
    };
    // The type must come from whole words or phrases: "vendas" ends in "das", yet that text is a
    // DARF. The GPS title is recognised with and without its accent.
    for (const auto& [t, k] : tipos) EXPECT_EQ(tipo_de_guia(QString::fromUtf8(t)), QString::fromUtf8(k)) << t;

    teste::Pasta pasta;
    const QString darf = pasta.caminho("darf.pdf");
    pdf_de_paginas(darf, {{"DOCUMENTO DE ARRECADAÇÃO DE RECEITAS FEDERAIS", "CNPJ 12.345.678/0001-95",
                           "Código de receita: 2089", "Período de apuração: 31/03/2026", "Vencimento: 30/04/2026",
                           "Valor total R$ 1.234,56"}});
    const QString branco = pasta.caminho("branco.pdf");
    // A readable page with no field of a guide, to show that it is listed apart and does not stop
    // the batch.
    pdf_de_paginas(branco, {{"x"}});
    const ResultadoGuias r = ler_guias({darf, branco}, pasta.caminho("g.xlsx"));
    EXPECT_EQ(r.lidas, 1);
    EXPECT_EQ(r.sem_dados, QStringList{"branco.pdf"});
    const AbaLida a = ler_xlsx(r.arquivo).abas.at(0);
    // The header and the DARF only; the blank guide gets no row and is named in sem_dados instead.
    ASSERT_EQ(a.linhas.size(), 2u);
    QStringList t;
    for (const CelulaLida& c : a.linhas[1]) t << c.texto;
    // The cells are compared as text: dates and the CNPJ keep their printed form, and the amount
    // loses its "R$".
    EXPECT_EQ(t, QStringList({"darf.pdf", "DARF", "12.345.678/0001-95", "2089", "31/03/2026", "30/04/2026", "1.234,56"}));
}

TEST(Certidoes, ValidadeEDiasRestantes) {
    EXPECT_EQ(validade_da_certidao("Válida até 10/05/2026"), QDate(2026, 5, 10));
    // In a range the end date counts, not the first date after the word "Validade" nor the issue
    // date before it.
    EXPECT_EQ(validade_da_certidao("Emitida em 01/03/2026. Validade: 01/03/2026 a 30/06/2026."), QDate(2026, 6, 30));
    EXPECT_EQ(validade_da_certidao("Certidão válida de 02/03/2026 até 29/08/2026"), QDate(2026, 8, 29));
    // With no word for validity the later of two dates is taken. A single date, as in the next
    // check, gives an invalid QDate because it may only be the issue date.
    EXPECT_EQ(validade_da_certidao("Emitida 01/02/2026, consulta 30/07/2026"), QDate(2026, 7, 30));
    EXPECT_FALSE(validade_da_certidao("Emitida 01/02/2026").isValid());

    teste::Pasta pasta;
    const QString a = pasta.caminho("federal.pdf");
    pdf_de_paginas(a, {{"CERTIDÃO NEGATIVA - RECEITA FEDERAL", "CNPJ: 12.345.678/0001-95", "Emitida em 15/03/2026",
                        "Válida até 10/05/2026"}});
    const QString b = pasta.caminho("fgts.pdf");
    pdf_de_paginas(b, {{"Certificado de Regularidade do FGTS - CRF", "Validade: 01/01/2026 a 30/03/2026"}});
    const QString c = pasta.caminho("municipal.pdf");
    pdf_de_paginas(c, {{"Prefeitura Municipal", "Validade: 31/02/2026"}});
    // The reference day is passed in, so the remaining days and the statuses do not change with
    // the day the test runs.
    const ResultadoCertidoes r = controle_certidoes({a, b, c}, pasta.caminho("c.xlsx"), {}, QDate(2026, 4, 15));
    EXPECT_EQ(r.total, 3);
    // Each certificate falls into one status: 10/05 is ahead of 15/04 but near, 30/03 has passed,
    // and 31/02 does not exist, so it counts as having no date.
    EXPECT_EQ(r.vencendo, 1);
    EXPECT_EQ(r.vencidas, 1);
    EXPECT_EQ(r.sem_data, 1);
    const AbaLida x = ler_xlsx(r.arquivo).abas.at(0);
    ASSERT_EQ(x.linhas.size(), 4u);
    EXPECT_EQ(x.linhas[1][1].texto, QStringLiteral("Receita Federal"));
    EXPECT_EQ(x.linhas[1][3].texto, QStringLiteral("15/03/2026"));
    // From 15/04 to 10/05: 15 days to the end of April plus 10 in May.
    EXPECT_DOUBLE_EQ(x.linhas[1][5].numero, 25);
    EXPECT_EQ(x.linhas[1][6].texto, QStringLiteral("vence em breve"));
    EXPECT_EQ(x.linhas[2][1].texto, QStringLiteral("FGTS/Caixa"));
    EXPECT_EQ(x.linhas[2][4].texto, QStringLiteral("30/03/2026"));
    EXPECT_EQ(x.linhas[2][6].texto, QStringLiteral("VENCIDA"));
    EXPECT_EQ(x.linhas[3][6].texto, QStringLiteral("sem data de validade"));
}

TEST(PainelFalta, SoAbaixoDaPastaDeCadaCliente) {
    teste::Pasta pasta;
    // The clients folder itself carries the competence in its name.
    const QString raiz = pasta.caminho("Clientes 03-2026");
    pasta.escrever("Clientes 03-2026/Cliente A/extrato 03-2026.pdf", "x");
    pasta.escrever("Clientes 03-2026/Cliente A/guia DAS 03-2026.pdf", "x");
    // One file whose name holds two of the expected words delivers both.
    pasta.escrever("Clientes 03-2026/Cliente B/extrato guia 03-2026.pdf", "x");
    // Only the folder carries the competence here; the name of the file does not, and it must
    // still count as the client's XML.
    pasta.escrever("Clientes 03-2026/Cliente B/03-2026/nota.xml", "x");
    // Another month's file. If the name of the clients folder counted, this client would wrongly
    // have its statement delivered.
    pasta.escrever("Clientes 03-2026/Cliente C/extrato 02-2026.pdf", "x");
    pasta.escrever("Clientes 03-2026/solto.txt", "x");
    // The competence is given with a slash while the names use a dash. The loose file in the root
    // is not a client, hence three.
    const PainelFalta p = painel_do_que_falta(raiz, "03/2026");
    ASSERT_EQ(p.clientes.size(), 3u);
    EXPECT_EQ(p.clientes[0].faltando, QStringList{"xml"});
    EXPECT_EQ(p.clientes[0].entregou, QStringList({"extrato", "guia"}));
    EXPECT_TRUE(p.clientes[1].completo);
    EXPECT_EQ(p.clientes[2].faltando, QStringList({"xml", "extrato", "guia"}));
    EXPECT_EQ(p.completos, 1);
    EXPECT_EQ(p.pendentes, 2);

    Pedido pe;
    pe.chave = "painel_falta";
    pe.arquivos = {raiz};
    pe.destino = pasta.caminho("p.pdf");
    // Spaces only count as not filled in, and the call is refused before any work starts.
    pe.opcoes = {{"competencia", "  "}};
    Chamada ch = montar_chamada(registro_de_ferramentas(), pe);
    EXPECT_EQ(ch.estado, Chamada::Estado::Invalida);
    EXPECT_EQ(ch.mensagem, QStringLiteral("Informe a competência, por exemplo 03-2026."));

    teste::Execucao s = teste::rodar_arquedoc(
        {"run", "painel_falta", raiz, "-o", pasta.caminho("p.pdf"), "--opt", "competencia=03/2026", "--opt", "esperado=extrato, , guia"});
    ASSERT_EQ(s.codigo, 0) << s.erros.toStdString();
    // The empty item between the commas is ignored. With XML no longer expected, client A is
    // complete as well, so only C is pending.
    EXPECT_TRUE(s.saida.startsWith(QStringLiteral("2 cliente(s) em dia   ·   1 com pendência   ·   03/2026"))) << s.saida.toStdString();
    const QString texto = teste::texto_pdf(pasta.caminho("p.pdf"));
    EXPECT_TRUE(texto.contains(QStringLiteral("DOCUMENTOS PENDENTES — 03/2026")));
    EXPECT_TRUE(texto.contains(QStringLiteral("falta: extrato, guia")));
}
