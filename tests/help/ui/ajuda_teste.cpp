// The help screen and the manuals it makes, offscreen.
#include "apoio/apoio.h"
#include "apoio/telas.h"
#include "app/ui/aplicativo.h"
#include "app/ui/extensoes.h"
#include "ferramentas.h"
#include "help/conteudo.h"
#include "help/ui/janela_ajuda.h"
#include "markdown/ui/janela_pdf.h"

#include <QFileInfo>
#include <QTextEdit>
#include <gtest/gtest.h>

using namespace arquedoc;

// Drives the help screen inside a real application object, replacing the save dialog, the PDF
// reader and the screen capture with callbacks so that no user is needed. These hooks outlive a
// single test, and several callbacks hold references to local variables, so the tests put neutral
// ones back when done. The resulting PDFs are then checked with qpdf or by their text.
TEST(JanelaAjuda, ConteudoEStatus) {
    Aplicativo app;
    auto* j = new JanelaAjuda(nullptr, {});
    EXPECT_EQ(j->titulo(), QStringLiteral("Ajuda"));
    EXPECT_EQ(j->status(), QStringLiteral("80 funções   ·   o manual em PDF sai com o mesmo conteúdo, pronto para imprimir"));
    const QString t = j->vista()->toPlainText();
    // This is the same total of 59 that the content test counts, so each warning appears in the
    // view exactly once.
    EXPECT_EQ(t.count(QStringLiteral("Atenção: ")), 59);
    EXPECT_TRUE(t.startsWith(QStringLiteral("Converter\nArquivos para Markdown\nTransforma PDF")));
    // An item without a warning has no "Atenção:" line.
    EXPECT_TRUE(t.contains(QStringLiteral("Tabela de documentos\nNumera os documentos de uma pasta e monta a tabela de "
                                          "documentos que acompanha a petição.\nCronologia com folha")));
}

TEST(JanelaAjuda, ManualEmPdfAbreNoLeitor) {
    Aplicativo app;
    teste::Pasta p;
    QStringList lidos;
    // The reader is replaced by a recorder, so the test learns which file would be opened without
    // creating a reader window.
    registrar_leitor_pdf([&](const QString& c) { lidos << c; });
    QStringList propostos;
    // Keeps the proposed name for checking, but answers with a path inside the test folder.
    JanelaAjuda::_interceptar_dialogo([&](const QString&, const QString& proposto) {
        propostos << proposto;
        return p.caminho(QStringLiteral("manual.pdf"));
    });
    auto* j = new JanelaAjuda(nullptr, p.caminho());
    j->gerar_manual_pdf();
    EXPECT_EQ(propostos, QStringList{QStringLiteral("ARQUEDOC - Manual.pdf")});
    EXPECT_EQ(j->status(), QStringLiteral("Manual gerado."));
    // The normal reader returns before the ASSERT below, which may leave the test early while the
    // recorder still refers to the local list.
    registrar_leitor_pdf([](const QString& c) { new JanelaPDF(APLICACAO, c); });
    ASSERT_EQ(lidos, QStringList{p.caminho(QStringLiteral("manual.pdf"))});
    int codigo = -1;
    teste::rodar(QStringLiteral("qpdf"), {QStringLiteral("--check"), lidos.first()}, &codigo);
    EXPECT_EQ(codigo, 0);
    JanelaAjuda::_interceptar_dialogo({});
}

// Makes the illustrated manual twice: first with real captures, counting the screens and checking
// the page stack, then with captures that all fail.
TEST(JanelaAjuda, ManualIlustradoFotografaAsTelasEDeixaAPilhaComoEstava) {
    Aplicativo app;
    app.resize(1366, 768);
    app.show();
    teste::Pasta p;
    teste::Mensagens sim(true);
    QStringList lidos;
    auto* j = new JanelaAjuda(nullptr, p.caminho());
    JanelaAjuda::_interceptar_dialogo([&](const QString&, const QString&) { return p.caminho(QStringLiteral("ilustrado.pdf")); });
    std::vector<QSize> tamanhos;
    QList<QWidget*> fotografadas;
    QStringList classes;
    // Still takes the real picture, but notes each widget asked for and the size of each picture
    // obtained. The class name is stored as text at once, so the later message need not touch the
    // widget.
    _substituir_captura([&](QWidget* w) {
        fotografadas << w;
        classes << QString::fromLatin1(w->metaObject()->className());
        auto img = capturar_janela(w);
        if (img) tamanhos.push_back(img->size());
        return img;
    });
    // Unlike the recorder in the previous test, this one also opens the reader window, which the
    // stack check below counts on.
    registrar_leitor_pdf([&](const QString& c) {
        lidos << c;
        new JanelaPDF(APLICACAO, c);
    });
    QStringList etapas;
    j->gerar_manual_ilustrado_pdf();
    const int n = int(tamanhos.size());
    // Every screen of this build: the home page, the reader, the results list and the ones present.
    int esperadas = 3;
    // Only screens registered in this build add to the count, and the tools below only when
    // available. With everything present the total is 3 + 5 + 3 = 11.
    for (const char* t : {"converter", "imagens", "modelos", "busca", "ajuda"})
        if (tela_registrada(QString::fromLatin1(t))) ++esperadas;
    for (const char* k : {"numerar", "paginas", "carimbar"}) {
        const Ferramenta* f = registro_de_ferramentas().procurar(QString::fromLatin1(k));
        if (f && f->disponivel()) ++esperadas;
    }
    EXPECT_EQ(n, esperadas) << j->status().toStdString();
    EXPECT_GE(n, 7);
    EXPECT_TRUE(sim.vistas.size() == 1u) << sim.ultima().toStdString();  // only the question
    EXPECT_EQ(j->status(), QStringLiteral("Manual ilustrado com %1 tela(s).").arg(n));
    // The home picture is the home page, not the help screen on top.
    ASSERT_FALSE(fotografadas.isEmpty());
    EXPECT_EQ(fotografadas.first(), app.pagina_inicial());
    // Classes counts all attempts and n only the pictures obtained, so equality means that no
    // capture failed.
    EXPECT_EQ(classes.size(), n) << classes.join(QChar(' ')).toStdString();
    // The help screen as it was, with the new manual in the reader above it.
    ASSERT_EQ(app.pilha_paginas().size(), 2);
    EXPECT_EQ(app.pilha_paginas().front(), j);
    ASSERT_EQ(lidos.size(), 2);  // the base manual in the reader's picture, then the result
    EXPECT_EQ(lidos.last(), p.caminho(QStringLiteral("ilustrado.pdf")));
    int codigo = -1;
    teste::rodar(QStringLiteral("qpdf"), {QStringLiteral("--check"), lidos.last()}, &codigo);
    EXPECT_EQ(codigo, 0);
    // One page per screen plus the cover: 11 screens give 12 pages.
    EXPECT_EQ(teste::texto_pdf(lidos.last()).split(QChar('\f'), Qt::SkipEmptyParts).size(), n + 1);
    EXPECT_FALSE(QFileInfo::exists(lidos.first()));  // the base manual is gone

    // No picture at all: only the cover.
    _substituir_captura([](QWidget*) { return std::optional<QImage>(); });
    JanelaAjuda::_interceptar_dialogo([&](const QString&, const QString&) { return p.caminho(QStringLiteral("vazio.pdf")); });
    j->gerar_manual_ilustrado_pdf();
    EXPECT_EQ(j->status(), QStringLiteral("Manual ilustrado com 0 tela(s)."));
    EXPECT_EQ(teste::texto_pdf(p.caminho(QStringLiteral("vazio.pdf"))).split(QChar('\f'), Qt::SkipEmptyParts).size(), 1);
    // The capture and dialog hooks are cleared and a plain reader is registered, because the
    // earlier callbacks refer to variables that end with this test.
    _substituir_captura({});
    JanelaAjuda::_interceptar_dialogo({});
    registrar_leitor_pdf([](const QString& c) { new JanelaPDF(APLICACAO, c); });
}
