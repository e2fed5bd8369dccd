// "Imagens para PDF", offscreen: loading with warnings, the footer, captions and kinds,
// ordering, and a whole run that opens the reader.
#include "apoio/apoio.h"
#include "apoio/telas.h"

#include "app/ui/aplicativo.h"
#include "app/ui/extensoes.h"
#include "evidence/ui/janela_imagens.h"

#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QTableWidget>
#include <gtest/gtest.h>
#include <vips/vips8>

using namespace arquedoc;

namespace {

// Paints a flat image by adding the colour to a black one with three bands. The sum is in floating
// point, so it is cast back to 8 bits, and the copy marks it as sRGB. The extension in the name
// picks the file format.
QString cor(const teste::Pasta& p, const QString& nome, int w, int h, double r, double g, double b) {
    const QString c = p.caminho(nome);
    (vips::VImage::black(w, h, vips::VImage::option()->set("bands", 3)) + std::vector<double>{r, g, b})
        .cast(VIPS_FORMAT_UCHAR)
        .copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB))
        .write_to_file(QFile::encodeName(c).constData());
    return c;
}

}  // namespace

TEST(JanelaImagens, ListaLegendasTiposEGeracao) {
    Aplicativo app;
    teste::Mensagens msgs;
    teste::Pasta p;
    ASSERT_TRUE(tela_registrada(QStringLiteral("imagens")));
    auto* j = new JanelaImagens(nullptr, p.caminho());
    EXPECT_EQ(j->status(), QStringLiteral("Nenhuma imagem adicionada.   ·   O tipo de cada imagem é detectado automaticamente."));
    EXPECT_EQ(j->titulo()->text(), QStringLiteral("Documentos juntados"));
    EXPECT_EQ(j->perfil()->currentText(), QStringLiteral("TJSP / e-SAJ"));
    EXPECT_TRUE(j->indice()->isChecked() && j->hash()->isChecked() && j->dividir()->isChecked());
    // With an empty list the call only warns; no work is started and there is nothing to wait for.
    j->gerar_em(p.caminho("x.pdf"));
    EXPECT_EQ(msgs.ultima(), QStringLiteral("Adicione ao menos uma imagem."));

    // Created and added with b before a, so the list starts out of name order. The two colours and
    // sizes are meant to be told apart by the automatic kind.
    const QString b = cor(p, "b.png", 800, 600, 250, 20, 20);
    const QString a = cor(p, "a.png", 400, 400, 200, 185, 177);
    p.escrever("quebrada.jpg", "não é imagem");
    // One call mixes two good images, a file that is not an image and a repeat, so a bad entry
    // must not keep the others out.
    j->adicionar({b, a, p.caminho("quebrada.jpg"), b});
    ASSERT_EQ(j->itens().size(), 2u);  // the same file once; the broken one warned about
    EXPECT_TRUE(msgs.ultima().startsWith(QStringLiteral("Não consegui abrir quebrada.jpg:\n")));
    EXPECT_TRUE(msgs.ultima().contains(QStringLiteral("HEIC")));
    EXPECT_EQ(j->status(), QStringLiteral("2 imagem(ns)   ·   1 cena, 1 print"));
    EXPECT_EQ(j->tabela()->item(0, 0)->text(), QStringLiteral("01"));
    EXPECT_TRUE(j->tabela()->item(0, 3)->text().endsWith(QStringLiteral("  (do arquivo)")));

    // Caption typed for the selected row; the kind changed reprocesses the item.
    j->selecionar(1);
    // In Qt setText does not emit textEdited, which is sent only for typing, so the signal is
    // emitted by hand to reach the screen's handler.
    j->legenda()->setText(QStringLiteral("Parede"));
    Q_EMIT j->legenda()->textEdited(QStringLiteral("Parede"));
    EXPECT_EQ(j->itens()[1].legenda, QStringLiteral("Parede"));
    EXPECT_EQ(j->tabela()->item(1, 4)->text(), QStringLiteral("Parede"));
    // Acts on the selected row. The caption typed before must survive the reprocessing, and the
    // image of a document turns grey.
    j->trocar_tipo(QStringLiteral("documento"));
    EXPECT_EQ(j->itens()[1].tipo, QStringLiteral("documento"));
    EXPECT_EQ(j->itens()[1].legenda, QStringLiteral("Parede"));
    EXPECT_TRUE(j->itens()[1].imagem->cinza());
    // Moves the selected second row up one place, which puts a.png first; sorting by name then has
    // to leave it there.
    j->mover(-1);
    EXPECT_EQ(j->itens()[0].nome, QStringLiteral("a.png"));
    j->ordenar_por_nome();
    EXPECT_EQ(j->itens()[0].nome, QStringLiteral("a.png"));

    j->por_pagina()->setCurrentText(QStringLiteral("2"));
    j->perfil()->setCurrentText(QStringLiteral("Sem limite"));
    bool fim = false, ok = false;
    // Writes to local variables by reference, so both must outlive the work; the wait below keeps
    // them in scope.
    QObject::connect(j, &JanelaImagens::pdf_concluido, [&](bool s) {
        fim = true;
        ok = s;
    });
    const QString pdf = p.caminho("provas.pdf");
    j->gerar_em(pdf);
    // The call returns with the work still going on, so the result is read only after the signal,
    // with a limit of 20 s.
    EXPECT_TRUE(j->trabalhando());
    teste::esperar([&] { return fim; }, 20000);
    ASSERT_TRUE(fim);
    EXPECT_TRUE(ok) << msgs.ultima().toStdString();
    EXPECT_TRUE(j->status().startsWith(QStringLiteral("Pronto: 2 página(s)")));
    EXPECT_TRUE(QFileInfo::exists(pdf));
    EXPECT_TRUE(QFileInfo::exists(p.caminho("provas - certidao.pdf")));
    // The caption followed its image through the change of kind and the move, up to the page text.
    EXPECT_TRUE(teste::texto_pdf(pdf).contains(QStringLiteral("Parede")));
    // The PDF opens on top of the screen.
    EXPECT_GE(app.pilha_paginas().size(), 2);
    const QList<JanelaPadrao*> pilha = app.pilha_paginas();
    // Goes over a copy of the stack, from the top page down, because destroying a page may change
    // the list itself. The events still pending run while the application exists.
    for (auto it = pilha.rbegin(); it != pilha.rend(); ++it) (*it)->destroy();
    teste::processar();
}
