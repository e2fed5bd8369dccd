// The scanned case file's task screen: "Conferir o PDF" and the warning note.
#include "app/ui/janela_tarefa.h"
#include "apoio/apoio.h"
#include "apoio/telas.h"
#include "app/ui/aplicativo.h"
#include "legal/autos_apoio.h"
#include "legal/processo_digitalizado.h"
#include "markdown/ui/janela_resultado.h"
#include "markdown/ui/janela_visualizador.h"

#include <QLabel>
#include <QListWidget>
#include <QRegularExpression>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace arquedoc;

// One window serves the whole test. Each step chooses another file and presses the same button, so
// every message also proves that the result of the previous file is gone.
TEST(TelaProcessoMd, ConferirOPdfDizOQueACamadaParece) {
    teste::Pasta pasta;
    JanelaTarefa tela(nullptr, QStringLiteral("processo_md"));
    // The widgets are looked up by object name, so renaming one in the screen breaks this test.
    auto* botao = tela.findChild<QPushButton*>(QStringLiteral("conferir_pdf"));
    ASSERT_TRUE(botao);
    auto* aviso = tela.findChild<QLabel*>(QStringLiteral("aviso_manuscrita"));
    ASSERT_TRUE(aviso);
    // The warning colour is read from the style sheet text, not from painted pixels.
    EXPECT_TRUE(aviso->styleSheet().contains(QStringLiteral("#a06000"))) << aviso->styleSheet().toStdString();

    // The recorder has to exist before the first click, so that the box is captured in "vistas"
    // with its type and text.
    teste::Mensagens m;
    botao->click();
    ASSERT_EQ(m.vistas.size(), 1u);
    EXPECT_EQ(m.ultima(), QStringLiteral("Escolha o PDF primeiro."));

    // Two pages with no lines give a valid PDF whose pages hold no text, which is a different case
    // from a file that cannot be opened.
    const QString sem_texto = teste::autos_pdf(pasta.caminho("sem.pdf"), {{}, {}});
    tela.escolher_arquivo(sem_texto);
    botao->click();
    EXPECT_EQ(m.ultima(), QStringLiteral("Este PDF não tem camada de texto.\n\nPasse o OCR nele primeiro — use a ferramenta "
                                         "OCR ou OCR em lote — e depois volte aqui."));

    // Twenty ordinary sentences over two pages score 100%, which makes the check call the PDF
    // native.
    QStringList linhas;
    for (int i = 0; i < 10; ++i) linhas << QStringLiteral("O autor requer a citação do réu para contestar no prazo da lei.");
    tela.escolher_arquivo(teste::autos_pdf(pasta.caminho("nativo.pdf"), {linhas, linhas}));
    botao->click();
    EXPECT_TRUE(m.ultima().startsWith(QStringLiteral("documento nativo — qualidade média do texto 100%.\n\nParece um PDF "
                                                     "nativo, não digitalizado.")))
        << m.ultima().toStdString();

    // Nonsense words with odd capitals, mixed with a few plausible ones, lower the quality enough
    // for the text to be taken as OCR output.
    QStringList ruins;
    for (int i = 0; i < 10; ++i) ruins << QStringLiteral("xrtpq aaab cDe tzzzq mmmk oi PALAVRAOLONGA bbbb kkkx ok");
    tela.escolher_arquivo(teste::autos_pdf(pasta.caminho("ocr.pdf"), {ruins, ruins, ruins}));
    botao->click();
    EXPECT_TRUE(m.ultima().startsWith(QStringLiteral("Camada de OCR confirmada: digitalizado — qualidade média do texto ")))
        << m.ultima().toStdString();
    // The start of the message is checked up to the percentage and the end from the "%" on, so the
    // score itself may change without failing the test.
    EXPECT_TRUE(m.ultima().endsWith(QStringLiteral("%.\n\n3 página(s). Pode converter.")));

    // The extension is right but the content is not a PDF, so the result is an error box; its
    // wording is left open.
    tela.escolher_arquivo(pasta.escrever("falso.pdf", "não é pdf"));
    botao->click();
    EXPECT_EQ(m.vistas.back().first, TipoMensagem::Erro);
}

// The outputs of a 50-page case file, opened from the results list in the program's
// Markdown viewer as a lawyer opens them: folio markers stand on their own, each
// filing file starts at its own folio, the index and the report show their tables.
TEST(TelaProcessoMd, SaidasAbremNoVisualizador) {
    // The viewer pages are taken from this object's page stack, so it is created before the
    // results list.
    Aplicativo app;
    teste::Pasta pasta;
    const QString pdf = teste::cinquenta_paginas(pasta.caminho("autos.pdf"));
    const ResultadoProcessoDigitalizado r = converter_processo_digitalizado(pdf, pasta.caminho("autos - markdown"), {});
    // The order of the six files matters below: 0 is the whole case, 1 to 3 are the filings, 4 is
    // the index and 5 the quality report.
    ASSERT_EQ(r.arquivos.size(), 6);
    auto* lista = new JanelaResultado(nullptr, r.arquivos, QStringLiteral("Processo convertido"));
    ASSERT_EQ(lista->lista()->count(), 6);

    // Opens one output as the user would, copies the lines shown and closes the viewer again. An
    // empty list means that the page on top of the stack was not a viewer.
    auto exibido = [&](int i) {
        lista->selecionar(i);
        lista->visualizar();
        auto* v = qobject_cast<JanelaVisualizador*>(app.pilha_paginas().back());
        if (!v) return QStringList();
        const QStringList linhas = v->texto_exibido().split(QChar('\n'));
        // The viewer is closed and pending events are run before returning, so the next call does
        // not find this page on top of the stack.
        v->destroy();
        teste::processar();
        return linhas;
    };
    // The filings split the fifty folios without gap or overlap: 1 to 9, 10 to 29 and 30 to 50.
    // Each row names the folios at the edges, where a wrong split would show.
    const struct {
        int indice;
        QString titulo;
        QStringList linhas;  // lines the viewer must show
    } casos[] = {
        {0, QStringLiteral("Processo 1012345-67.2023.8.26.0100"), {"[fls. 1]", "[fls. 10]", "[fls. 30]", "[fls. 50]"}},
        {1, QStringLiteral("Início dos autos"), {"[fls. 1]", "[fls. 9]"}},
        {2, QStringLiteral("Contestação"), {"[fls. 10]", "CONTESTAÇÃO", "[fls. 29]"}},
        {3, QStringLiteral("Sentença"), {"[fls. 30]", "SENTENÇA", "[fls. 50]"}},
    };
    for (const auto& c : casos) {
        const QStringList linhas = exibido(c.indice);
        ASSERT_FALSE(linhas.isEmpty()) << c.indice;
        // The first line is the title already rendered, without its Markdown heading mark.
        EXPECT_EQ(linhas.first(), c.titulo);
        // The title opens its filing's first paragraph.
        for (const QString& l : c.linhas)
            EXPECT_FALSE(linhas.filter(QRegularExpression(QStringLiteral("^") + QRegularExpression::escape(l))).isEmpty())
                << c.indice << " " << l.toStdString();
        // The check above accepts a line that merely begins with the expected text. Folio markers
        // are held to more: each has to be a whole line, with no text joined to it.
        for (const QString& l : c.linhas.filter(QStringLiteral("[fls.")))
            EXPECT_TRUE(linhas.contains(l)) << c.indice << " " << l.toStdString();
        // Markers restart in every file: none from another filing.
        if (c.indice == 2) EXPECT_FALSE(linhas.contains(QStringLiteral("[fls. 9]")));
        // No displayed line of the case or its filings may contain this word.
        EXPECT_EQ(linhas.filter(QStringLiteral("TRIBUNAL")).size(), 0) << c.indice;
    }

    // The lines are joined again because the checks on the index look for pieces anywhere in the
    // text.
    const QString indice = exibido(4).join(QChar('\n'));
    EXPECT_TRUE(indice.startsWith(QStringLiteral("Índice — Processo 1012345-67.2023.8.26.0100"))) << indice.toStdString();
    for (const char* celula : {"Peça", "Qualidade média", "Início dos autos", "Contestação", "10 a 29", "30 a 50"})
        EXPECT_TRUE(indice.contains(QString::fromUtf8(celula))) << celula;
    // "|---" begins the separator row of a Markdown table; seeing it would mean that the source
    // was shown instead of a table.
    EXPECT_FALSE(indice.contains(QStringLiteral("|---"))) << "a tabela não foi montada";

    const QString relatorio = exibido(5).join(QChar('\n'));
    EXPECT_TRUE(relatorio.startsWith(QStringLiteral("Qualidade do reconhecimento — 1012345-67.2023.8.26.0100")));
    EXPECT_TRUE(relatorio.contains(QStringLiteral("Páginas quase sem texto: 0")));
    EXPECT_TRUE(relatorio.contains(QStringLiteral("Relatório gerado por ARQUEDOC v3.0.")));
    // The list is closed last because every call of the helper above opens its file through it.
    lista->destroy();
    teste::processar();
}
