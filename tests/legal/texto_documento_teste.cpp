// The document reader of the legal tools: real page counts, and what it says about
// files it cannot read.
#include "amostras_pecas.h"

#include "comum/erro.h"
#include "comum/planilha.h"
#include "legal/tabelas_provas.h"
#include "legal/texto_documento.h"

#include <gtest/gtest.h>

using namespace arquedoc;

TEST(TextoDoDocumento, PdfPaginaAPagina) {
    teste::Pasta p;
    const QString pdf = teste::pdf_com_texto(p, "a.pdf", {{"Primeira   página"}, {}, {"Terceira", "com duas linhas"}});
    const TextoDoDocumento t = texto_do_documento(pdf);
    ASSERT_EQ(t.paginas.size(), 3);
    EXPECT_EQ(t.folhas, 3);
    EXPECT_TRUE(t.paginado);
    EXPECT_EQ(t.plano, QStringLiteral("Primeira página Terceira com duas linhas"));
    EXPECT_EQ(t.folha_do_trecho(2), 3);
}

TEST(TextoDoDocumento, DanificadoESenhaDizemOMotivo) {
    teste::Pasta p;
    const QString ruim = teste::pdf_danificado(p, "ruim.pdf");
    const QString senha = teste::pdf_com_senha(p, "senha.pdf");
    const QString ausente = p.caminho("nao_existe.pdf");
    struct Caso {
        QString caminho, trecho;
    } casos[] = {{ruim, "danificado"}, {senha, "senha"}, {ausente, "não foi encontrado"}};
    for (const Caso& c : casos) {
        try {
            texto_do_documento(c.caminho);
            ADD_FAILURE() << c.caminho.toStdString();
        } catch (const Erro& e) {
            EXPECT_TRUE(e.mensagem().contains(c.trecho)) << e.mensagem().toStdString();
            EXPECT_TRUE(linha_de_falha(c.caminho, e.mensagem()).contains(QFileInfo(c.caminho).fileName()));
        }
    }
    // A scan without OCR reads, with empty pages: the tools say what to do.
    const TextoDoDocumento scan = texto_do_documento(teste::pdf_sem_texto(p, "scan.pdf", 2));
    EXPECT_TRUE(scan.sem_texto());
    EXPECT_EQ(scan.folhas, 2);
}

// A Word file's page count is the one it records, and none is invented when it records none.
TEST(TextoDoDocumento, DocxComSuaContagemDePaginasOuSemNenhuma) {
    if (!teste::tem_libreoffice()) GTEST_SKIP() << "LibreOffice não instalado";
    teste::Pasta p;
    QStringList doze;
    for (int i = 1; i <= 12; ++i) doze << QStringLiteral("Página %1 do contrato, pago R$ 1.000,00 em 10/0%2/2023.").arg(i).arg(i % 9 + 1);
    const QString paginado = teste::docx_de_paginas(p, "contrato_doze", doze, true);
    const QString sem_contagem = teste::docx_de_paginas(p, "declaracao", {"Declaro para os devidos fins."}, false);
    ASSERT_TRUE(QFile::exists(paginado) && QFile::exists(sem_contagem));
    EXPECT_EQ(paginas_docx(paginado), 12);
    EXPECT_EQ(paginas_docx(sem_contagem), std::nullopt);
    const TextoDoDocumento t = texto_do_documento(paginado);
    EXPECT_EQ(t.folhas, 12);
    EXPECT_FALSE(t.paginado);
    EXPECT_TRUE(t.plano.contains(QStringLiteral("Página 12 do contrato")));
    EXPECT_EQ(t.folha_do_trecho(0), std::nullopt);  // one text for twelve pages: no page is named

    const QString pdf = teste::pdf_com_texto(p, "recibo.pdf", {{"Recibo"}});
    const ResultadoTabelaDocumentos r = tabela_de_documentos({paginado, sem_contagem, pdf}, p.caminho("t.xlsx"));
    EXPECT_EQ(r.folhas, 13);
    EXPECT_EQ(r.sem_folhas, QStringList{"declaracao.docx"});
    const PastaLida x = ler_xlsx(r.arquivo);
    ASSERT_EQ(x.abas.size(), 2u);
    const auto& docs = x.abas[0].linhas;
    EXPECT_EQ(docs[1][3].texto, "12");
    EXPECT_EQ(docs[2][3].tipo, CelulaLida::Tipo::Vazia);
    const auto& colar = x.abas[1].linhas;
    EXPECT_TRUE(colar[2][0].texto.endsWith(", 12 folhas")) << colar[2][0].texto.toStdString();
    EXPECT_FALSE(colar[3][0].texto.contains(QStringLiteral("folha"))) << colar[3][0].texto.toStdString();
    EXPECT_TRUE(colar[4][0].texto.endsWith(", 1 folha")) << colar[4][0].texto.toStdString();

    // Amounts of a Word file without pages in its text keep the page cell empty, never "1".
    const ResultadoValores v = valores_documentados({paginado}, p.caminho("v.xlsx"));
    EXPECT_EQ(v.valores, 12);
    const PastaLida xv = ler_xlsx(v.arquivo);
    EXPECT_EQ(xv.abas[0].linhas[1][3].tipo, CelulaLida::Tipo::Vazia);
}
