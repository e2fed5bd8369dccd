// Help content and the plain and illustrated manuals.
#include "apoio/apoio.h"
#include "help/conteudo.h"
#include "help/manual.h"

#include <QFileInfo>
#include <gtest/gtest.h>

using namespace arquedoc;

// Checks the help content by exact counts and sample texts, then the PDFs made from it by reading
// their text back and running qpdf on them. The same manual is produced through the function and
// through the command line. The totals are fixed numbers, so adding or removing a help item means
// updating them here and in the help screen's tests.
TEST(Ajuda, ConteudoCompleto) {
    const auto& c = CONTEUDO_AJUDA();
    // This stops the test on a mismatch, because the loop below indexes ten sections without
    // checking again.
    ASSERT_EQ(c.size(), 10);
    // Items per section, in section order. They add up to the 80 checked below, and 59 warnings
    // leave 21 items without one.
    const int esperados[10] = {6, 8, 5, 7, 3, 4, 27, 6, 6, 8};
    int itens = 0, avisos = 0;
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(c.at(i).itens.size(), esperados[i]) << c.at(i).titulo.toStdString();
        for (const ItemAjuda& it : c.at(i).itens) {
            ++itens;
            if (!it.atencao.isEmpty()) ++avisos;
            EXPECT_FALSE(it.descricao.isEmpty()) << it.titulo.toStdString();
        }
    }
    EXPECT_EQ(itens, 80);
    EXPECT_EQ(total_itens_ajuda(), 80);
    EXPECT_EQ(avisos, 59);
    const ItemAjuda& md = c.at(0).itens.at(0);
    EXPECT_EQ(md.titulo, QStringLiteral("Arquivos para Markdown"));
    EXPECT_EQ(md.atencao, QStringLiteral("PDF digitalizado sai vazio, porque não tem camada de texto. Passe o OCR antes."));
    EXPECT_TRUE(c.at(0).itens.at(1).atencao.contains(QStringLiteral("Documentos/VORTELIN/Modelos")));
    EXPECT_TRUE(c.at(9).itens.at(0).atencao.contains(QStringLiteral("Tesseract")));
    EXPECT_TRUE(c.at(9).itens.at(7).atencao.contains(QStringLiteral("Ghostscript")));
    EXPECT_EQ(LIMITES_AJUDA().size(), 4);
}

TEST(Ajuda, ManualSimples) {
    teste::Pasta p;
    QStringList msgs;
    const QString pdf = gerar_manual(p.caminho(QStringLiteral("manual.pdf")), [&](const QString& m) { msgs << m; });
    EXPECT_EQ(msgs.size(), 10);
    EXPECT_EQ(msgs.first(), QStringLiteral("Escrevendo a seção Converter..."));
    // Starting at -1 means the check passes only if the qpdf run really stored a 0.
    int codigo = -1;
    teste::rodar(QStringLiteral("qpdf"), {QStringLiteral("--check"), pdf}, &codigo);
    EXPECT_EQ(codigo, 0);
    const QString t = teste::texto_pdf(pdf);
    EXPECT_TRUE(t.contains(QStringLiteral("Manual de uso")));
    EXPECT_TRUE(t.contains(QStringLiteral("Todo processamento acontece nesta máquina. Nenhum arquivo é enviado para a internet.")));
    EXPECT_TRUE(t.contains(QStringLiteral("300 KB por página, 30 MB por arquivo, 80 MB no conjunto")));
    EXPECT_TRUE(t.contains(QStringLiteral("Numeração faltante")));
    // Sections start on their own page; "Conferir chave de acesso" has no warning block.
    const QStringList paginas = t.split(QChar('\f'));
    // Empty parts are kept in this split, so a form feed at the end of the text would add one
    // entry to the count.
    EXPECT_GE(paginas.size(), 13);
    for (const QString& pg : paginas)
        if (pg.contains(QStringLiteral("Conferir chave de acesso"))) {
            const QString depois = pg.mid(pg.indexOf(QStringLiteral("Conferir chave de acesso")));
            // The block runs up to the next item's title. If that title is not on the same page,
            // indexOf gives -1 and left returns all the rest, so the check then covers the page to
            // its end.
            const QString bloco = depois.left(depois.indexOf(QStringLiteral("Cruzar SPED com XML")));
            EXPECT_FALSE(bloco.contains(QStringLiteral("Atenção")));
        }
}

// With no screens given, the PDF must still be written and hold its cover. Empty parts are skipped
// so a closing form feed does not count as a page.
TEST(Ajuda, ManualIlustradoSemTelasSoTemCapa) {
    teste::Pasta p;
    const QString pdf = p.caminho(QStringLiteral("ilustrado.pdf"));
    montar_manual_ilustrado(pdf, {});
    const QString t = teste::texto_pdf(pdf);
    EXPECT_EQ(t.split(QChar('\f'), Qt::SkipEmptyParts).size(), 1);
    EXPECT_TRUE(t.contains(QStringLiteral("As telas deste manual foram capturadas nesta máquina.")));
}

TEST(Ajuda, LinhaDeComando) {
    teste::Pasta p;
    const QString pdf = p.caminho(QStringLiteral("m.pdf"));
    auto r = teste::rodar_arquedoc({QStringLiteral("manual"), QStringLiteral("-o"), pdf});
    EXPECT_EQ(r.codigo, 0) << r.erros.toStdString();
    // A missing file has size 0, so this also proves the file was created.
    EXPECT_TRUE(QFileInfo(pdf).size() > 1000);
    int codigo = -1;
    teste::rodar(QStringLiteral("qpdf"), {QStringLiteral("--check"), pdf}, &codigo);
    EXPECT_EQ(codigo, 0);
}
