// The folder search screen offscreen: index, search, open at the page with the term
// (a phrase too) highlighted, and a crafted index that must not open anything.
#include "apoio/apoio.h"
#include "apoio/telas.h"
#include "app/ui/abertura.h"
#include "app/ui/aplicativo.h"
#include "app/ui/extensoes.h"
#include "markdown/busca.h"
#include "markdown/ui/janela_busca.h"
#include "markdown/ui/janela_pdf.h"
#include "markdown/ui/janela_visualizador.h"
#include "../pdf_teste.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTableWidget>
#include <gtest/gtest.h>

using namespace arquedoc;

namespace {

// Drives the search screen over temporary folders, from choosing a folder to opening a result.
// autos writes a nine-page PDF with the term on pages 2 and 7; the first test indexes it,
// searches, and finds the opened reader at the back of the application's page stack. The second
// puts a hand-written index in the folder and records the paths that reach the openers. Those
// openers are shared by the whole process, so that test puts them back after use.
QString autos(const teste::Pasta& p) {
    teste::PdfTeste pdf;
    for (int i = 1; i <= 9; ++i) {
        pdf.pagina();
        pdf.texto(72, 100, i == 7 ? "Fica deferida a penhora do imovel rural" : "Texto comum da pagina do processo");
        if (i == 2) pdf.texto(72, 300, "a penhora foi pedida");
    }
    const QString c = p.caminho(QStringLiteral("autos.pdf"));
    pdf.salvar(c);
    return c;
}

}  // namespace

TEST(JanelaBusca, IndexarBuscarEAbrirNaPagina) {
    Aplicativo app;
    teste::Pasta p;
    autos(p);
    teste::PdfTeste vazio;
    // A page without text: this PDF must be reported as left out and not counted among the indexed
    // documents.
    vazio.pagina();
    vazio.salvar(p.caminho(QStringLiteral("scan.pdf")));
    // The folder given here is not yet the chosen one: the status still asks for a folder until
    // usar_pasta is called.
    auto* j = new JanelaBusca(nullptr, p.caminho());
    EXPECT_EQ(j->status(), QStringLiteral("Escolha a pasta do processo para começar."));
    EXPECT_EQ(j->texto_pasta(), QStringLiteral("nenhuma escolhida"));
    teste::Mensagens msgs;
    // With nothing chosen, searching complains about the missing index, while indexing complains
    // about the missing folder.
    j->buscar();
    EXPECT_EQ(msgs.ultima(), QStringLiteral("Indexe a pasta antes de buscar."));
    j->indexar();
    EXPECT_EQ(msgs.ultima(), QStringLiteral("Escolha a pasta primeiro."));
    j->usar_pasta(p.caminho());
    EXPECT_EQ(j->status(), QStringLiteral("Esta pasta ainda não foi indexada. Clique em 'Indexar a pasta'."));
    j->indexar();
    EXPECT_TRUE(j->trabalhando());
    // indexar returns while the work is still going on, so the status, the message and the index
    // can be read only after this wait.
    teste::esperar([&] { return !j->trabalhando(); }, 20000);
    EXPECT_EQ(j->status(), QStringLiteral("1 documento(s) indexado(s)   ·   9 página(s)   ·   1 sem texto"));
    EXPECT_TRUE(msgs.ultima().startsWith(QStringLiteral("1 arquivo(s) ficaram de fora por não terem texto:\n\n• scan.pdf\n\n")));
    ASSERT_TRUE(j->indice());

    // Upper case against lower-case page text, so the search must ignore case. Page 2 comes first
    // and page 7 is row 1.
    j->campo()->setText(QStringLiteral("PENHORA"));
    j->buscar();
    ASSERT_EQ(j->tabela()->rowCount(), 2);
    EXPECT_EQ(j->tabela()->item(1, 1)->text(), QStringLiteral("7"));
    EXPECT_EQ(j->tabela()->currentRow(), 0);
    EXPECT_EQ(j->status(), QStringLiteral("2 ocorrência(s) em 1 documento(s)   ·   duplo clique abre o documento na página"));

    j->abrir_ocorrencia(1);
    auto* leitor = qobject_cast<JanelaPDF*>(app.pilha_paginas().back());
    ASSERT_NE(leitor, nullptr);
    // The table numbers pages from 1 and the reader from 0, so page 7 is 6 here.
    EXPECT_EQ(leitor->pagina_atual(), 6);
    // The reader fills its list of hits after opening. The page is checked again afterwards
    // because the first hit, on page 2, must not pull the reader away from page 7.
    teste::esperar([&] { return !leitor->ocorrencias().empty(); }, 3000);
    EXPECT_EQ(leitor->ocorrencias().size(), 2u);
    EXPECT_EQ(leitor->pagina_atual(), 6);

    // A phrase found by the index is found by the reader too.
    leitor->destroy();
    // Lets the closing finish before the next reader is looked up at the back of the stack.
    teste::processar();
    j->campo()->setText(QStringLiteral("penhora do imovel"));
    j->buscar();
    // Page 2 has the word but not the phrase, so only page 7 matches.
    ASSERT_EQ(j->resultados().size(), 1u);
    j->abrir_documento();
    leitor = qobject_cast<JanelaPDF*>(app.pilha_paginas().back());
    ASSERT_NE(leitor, nullptr);
    teste::esperar([&] { return !leitor->ocorrencias().empty(); }, 3000);
    ASSERT_EQ(leitor->ocorrencias().size(), 1u);
    EXPECT_EQ(leitor->ocorrencias()[0].pagina, 6);
    EXPECT_EQ(leitor->pagina_atual(), 6);

    j->campo()->setText(QStringLiteral("inexistente"));
    j->buscar();
    EXPECT_EQ(j->status(), QStringLiteral("Nenhuma ocorrência de \"inexistente\"."));
}

TEST(JanelaBusca, IndiceForjadoNaoAbreProgramas) {
    Aplicativo app;
    // p is the folder being searched; fora holds a file that lies outside it.
    teste::Pasta p, fora;
    const QString programa = fora.escrever(QStringLiteral("instalar.txt"), "qualquer coisa");
    // The index names "/" as its folder, which would make both paths look as if they were inside.
    // The second one also hides /bin/sh behind a name ending in .txt.
    const QString falso = QStringLiteral("{\"pasta\":\"/\",\"documentos\":[{\"caminho\":\"%1\",\"nome\":\"a.txt\","
                                         "\"paginas\":[\"texto com o termo alvo\"],\"kb\":1},"
                                         "{\"caminho\":\"/bin/sh\",\"nome\":\"b.txt\",\"paginas\":[\"alvo\"],\"kb\":1}],\"sem_texto\":[]}")
                              .arg(programa);
    p.escrever(QStringLiteral("_indice_vortelin.json"), falso.toUtf8());
    QStringList abertos;
    _interceptar_abertura([&](const QString& c) { abertos << c; });
    registrar_visualizador([&](const QString& c) { abertos << c; });
    auto* j = new JanelaBusca(nullptr, p.caminho());
    j->usar_pasta(p.caminho());
    ASSERT_TRUE(j->indice());
    j->campo()->setText(QStringLiteral("alvo"));
    j->buscar();
    // Both entries are still listed as results; the refusal comes when they are opened, with one
    // message for each.
    ASSERT_EQ(j->resultados().size(), 2u);
    teste::Mensagens msgs;
    j->abrir_ocorrencia(0);
    j->abrir_ocorrencia(1);
    EXPECT_TRUE(abertos.isEmpty());
    ASSERT_EQ(msgs.vistas.size(), 2u);
    EXPECT_TRUE(msgs.ultima().startsWith(QStringLiteral("Não foi possível abrir:\n")));
    // The recorders hold abertos by reference, so they must be replaced before it goes out of
    // scope.
    _interceptar_abertura({});
    registrar_visualizador([](const QString& c) { new JanelaVisualizador(APLICACAO, c); });

    // A damaged index is said in the status line, and searching asks for indexing.
    p.escrever(QStringLiteral("_indice_vortelin.json"), "{quebrado");
    // Loading the folder again must also drop the index read earlier, not keep it beside the
    // error.
    j->usar_pasta(p.caminho());
    EXPECT_FALSE(j->indice());
    EXPECT_TRUE(j->status().startsWith(QStringLiteral("O índice desta pasta está danificado.")));
}
