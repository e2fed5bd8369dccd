/*
 * Checks the report writer from two sides. Text conversion, measuring, cutting and wrapping are
 * called directly, on a Relatorio that has no page yet. The other tests draw on pages, call salvar
 * and only then let pdfinfo, qpdf, pdfimages or poppler read the finished file, so what is judged
 * is the PDF and not the writer's own state. The cutting and wrapping tests take largura_pt as
 * their yardstick, so a failure in the width test should be looked at first.
 */
#include "apoio/apoio.h"

#include "comum/erro.h"
#include "comum/relatorio.h"

#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-toc.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <memory>

using arquedoc::Cor;
using arquedoc::Erro;
using arquedoc::Fonte;
using arquedoc::Relatorio;

namespace {

// The byte array is a plain vector with no terminating zero, so its size has to be passed along.
QString de_ustring(const poppler::ustring& u) {
    const poppler::byte_array b = u.to_utf8();
    return QString::fromUtf8(b.data(), qsizetype(b.size()));
}

// Forcing UTF-8 keeps the output independent of the machine's locale; otherwise accented titles
// could not be compared.
QString pdfinfo(const QString& caminho) {
    return QString::fromUtf8(teste::rodar(QStringLiteral("pdfinfo"), {QStringLiteral("-enc"), QStringLiteral("UTF-8"), caminho}));
}

}  // namespace

TEST(Relatorio, ConverteParaWindows1252) {
    struct Caso {
        QString texto;
        QByteArray bytes;
    };
    // A hex escape takes in every hex digit after it. These literals work because a letter such as
    // "o" or "g", a space or the end follows; before a digit or a to f, split the literal.
    const Caso casos[] = {
        {QStringLiteral("Aço"), QByteArray("A\xE7o")},
        {QStringLiteral("CERTIDÃO nº 1ª"), QByteArray("CERTID\xC3O n\xBA 1\xAA")},
        {QStringLiteral("€ — – “x” ‘y’ … • · § °"), QByteArray("\x80 \x97 \x96 \x93x\x94 \x91y\x92 \x85 \x95 \xB7 \xA7 \xB0")},
        {QStringLiteral("Š Œ ž Ÿ ™ ‰"), QByteArray("\x8A \x8C \x9E \x9F \x99 \x89")},
        // Outside the code page: one "?" per character, surrogate pairs included.
        {QStringLiteral("a ≥ b ✓ → − 😀 ę"), QByteArray("a ? b ? ? ? ? ?")},
        // C1 controls are not the characters CP1252 puts at those bytes.
        {QString(QChar(0x80)) + QChar(0x9F), QByteArray("??")},
        // Decomposed accents are composed first.
        {QStringLiteral("a\u0301gua"), QByteArray("\xE1gua")},
        {QString(), QByteArray()},
    };
    for (const Caso& c : casos) {
        // All cases share one assertion, so the trace tells which text failed.
        SCOPED_TRACE(c.texto.toStdString());
        EXPECT_EQ(Relatorio::para_cp1252(c.texto), c.bytes);
    }
}

TEST(Relatorio, LargurasComAsMetricasDaHelvetica) {
    Relatorio r;
    // Widths of the standard font metrics, in 1/1000 em: A 667, ç 500, o 556, ? 556;
    // bold A 722, ç 556, o 611; oblique shares the regular widths.
    EXPECT_DOUBLE_EQ(r.largura_pt(QStringLiteral("Aço"), Fonte::Normal, 10), (667 + 500 + 556) * 10 / 1000.0);
    // The bold sum is 1889, so 18.89 pt at size 10 against 17.23 pt for the regular face.
    EXPECT_DOUBLE_EQ(r.largura_pt(QStringLiteral("Aço"), Fonte::Negrito, 10), (722 + 556 + 611) * 10 / 1000.0);
    EXPECT_DOUBLE_EQ(r.largura_pt(QStringLiteral("Aço"), Fonte::Italico, 9), (667 + 500 + 556) * 9 / 1000.0);
    // Measured after conversion: a character outside the code page is as wide as "?".
    EXPECT_DOUBLE_EQ(r.largura_pt(QStringLiteral("≥"), Fonte::Normal, 12), r.largura_pt(QStringLiteral("?"), Fonte::Normal, 12));
    // The emoji is two UTF-16 units but converts to one "?": 6.672 pt, where counting units would
    // give twice that.
    EXPECT_DOUBLE_EQ(r.largura_pt(QStringLiteral("😀"), Fonte::Normal, 12), 556 * 12 / 1000.0);
    // 17.23 is the regular width from above, 1723 * 10 / 1000, so the millimetre version must only
    // convert the unit.
    EXPECT_DOUBLE_EQ(r.largura_mm(QStringLiteral("Aço"), Fonte::Normal, 10), arquedoc::pt_para_mm(17.23));
    EXPECT_EQ(r.largura_pt(QString(), Fonte::Normal, 10), 0.0);
}

TEST(Relatorio, CortaNaLarguraSemReticencias) {
    Relatorio r;
    const QString t = QStringLiteral("/home/usuário/processos/ação de cobrança/petição inicial.pdf");
    // The limits run from nothing fitting (0), through a single "/" of about 2.5 pt (3.0), to the
    // whole path (1000).
    for (double max : {0.0, 3.0, 40.0, 100.0, 150.0, 1000.0}) {
        SCOPED_TRACE(max);
        const QString c = r.cortar_para_largura(t, Fonte::Normal, 9, max);
        // Being a prefix of the input is what rules out an ellipsis or any other added mark.
        EXPECT_TRUE(t.startsWith(c));
        EXPECT_LE(r.largura_pt(c, Fonte::Normal, 9), max);
        // The cut must also be the longest possible: one more character has to overflow. Taking
        // one more UTF-16 unit is enough here because the path has no surrogate pairs.
        if (c.size() < t.size()) { EXPECT_GT(r.largura_pt(t.left(c.size() + 1), Fonte::Normal, 9), max); }
    }
    EXPECT_EQ(r.cortar_para_largura(t, Fonte::Normal, 9, 1000), t);
    EXPECT_EQ(r.cortar_para_largura(t, Fonte::Normal, 9, 0), QString());
    // A character outside BMP is kept or dropped whole.
    const QString emoji = QStringLiteral("ab😀cd");
    // The emoji measures as "?", so the limit is 3 * 556 * 10 / 1000 = 16.68 pt.
    const double ate_emoji = r.largura_pt(QStringLiteral("ab?"), Fonte::Normal, 10);
    EXPECT_EQ(r.cortar_para_largura(emoji, Fonte::Normal, 10, ate_emoji), QStringLiteral("ab😀"));
    // At 16.67 pt the emoji no longer fits, and both its units must go; half a pair would be an
    // invalid string.
    EXPECT_EQ(r.cortar_para_largura(emoji, Fonte::Normal, 10, ate_emoji - 0.01), QStringLiteral("ab"));
}

TEST(Relatorio, QuebraPalavrasGulosamente) {
    Relatorio r;
    const QString paragrafo = QStringLiteral("  A certidão   registra data,\thora, máquina e o SHA-256 de cada arquivo  juntado  ");
    // The expected words: simplified() trims the ends and turns the tab and the runs of spaces
    // into single spaces.
    const QStringList palavras = paragrafo.simplified().split(QChar(' '));
    for (double max : {60.0, 100.0, 200.0, 2000.0}) {
        SCOPED_TRACE(max);
        const QStringList linhas = r.quebrar_linhas(paragrafo, Fonte::Normal, 9, max);
        ASSERT_FALSE(linhas.isEmpty());
        // Rejoining the lines must give back the same words in the same order, so nothing is lost,
        // hyphenated or left with stray spaces.
        EXPECT_EQ(linhas.join(QChar(' ')).split(QChar(' ')), palavras);
        for (qsizetype i = 0; i < linhas.size(); ++i) {
            // Only lines of two or more words are held to the limit, since a single word may be
            // wider than the line.
            if (linhas[i].contains(QChar(' '))) { EXPECT_LE(r.largura_pt(linhas[i], Fonte::Normal, 9), max); }
            if (i + 1 < linhas.size()) {
                // This is the greedy rule: the first word of the next line, added to this one with
                // a space, would have overflowed.
                EXPECT_GT(r.largura_pt(linhas[i] + QChar(' ') + linhas[i + 1].section(QChar(' '), 0, 0), Fonte::Normal, 9), max);
            }
        }
    }
    EXPECT_EQ(r.quebrar_linhas(QStringLiteral("uma linha só"), Fonte::Normal, 9, 2000).size(), 1);
    // Blank text gives no lines at all, not one empty line.
    EXPECT_TRUE(r.quebrar_linhas(QStringLiteral(" \t "), Fonte::Normal, 9, 100).isEmpty());
    // A word wider than the line stands alone.
    EXPECT_EQ(r.quebrar_linhas(QStringLiteral("a inconstitucionalissimamente b"), Fonte::Normal, 9, 20),
              (QStringList{QStringLiteral("a"), QStringLiteral("inconstitucionalissimamente"), QStringLiteral("b")}));
}

TEST(Relatorio, TextoMetadadosEMarcadoresComAcentos) {
    teste::Pasta pasta;
    const QString destino = pasta.caminho(QStringLiteral("relatório.pdf"));
    {
        Relatorio r;
        r.metadados(QStringLiteral("Certidão — ação nº 5"), QStringLiteral("José Conceição"), QStringLiteral("Perícia “contábil”"));
        r.nova_pagina();
        r.texto(20, 270, QStringLiteral("Ação — “aspas” · º ≥ fim"), Fonte::Normal, 11);
        r.texto_direita(190, 260, QStringLiteral("à direita"), Fonte::Negrito, 9, Cor::cinza(0.4));
        r.texto_centro(105, 250, QStringLiteral("centro"), Fonte::Italico, 9, Cor::hex(0x1F4E79));
        r.marcador(QStringLiteral("Índice das peças"), 270);
        r.marcador(QStringLiteral("Petição inicial"), 260, 1);
        r.nova_pagina_paisagem();
        // Level 1 hangs under the latest level 0 marker even across a page change, so this one
        // belongs to "Índice das peças" on the page before.
        r.marcador(QStringLiteral("Contestação"), 200, 1);
        r.marcador(QStringLiteral("Sentença"), 200, 0);
        r.salvar(destino);
        EXPECT_EQ(r.paginas(), 2);
        // The size reported is that of the current page, the landscape A4 one, and it can still be
        // asked after saving.
        EXPECT_DOUBLE_EQ(r.largura(), 297.0);
    }
    const QString info = pdfinfo(destino);
    // The padding after the label is pdfinfo's own column layout and is part of the match.
    EXPECT_TRUE(info.contains(QStringLiteral("Title:           Certidão — ação nº 5"))) << info.toStdString();
    EXPECT_TRUE(info.contains(QStringLiteral("Author:          José Conceição"))) << info.toStdString();
    EXPECT_TRUE(info.contains(QStringLiteral("Subject:         Perícia “contábil”"))) << info.toStdString();
    EXPECT_TRUE(info.contains(QStringLiteral("Pages:           2")));

    const QString texto = teste::texto_pdf(destino);
    // The "≥" is outside the code page, so it comes back from the page as "?".
    EXPECT_TRUE(texto.contains(QStringLiteral("Ação — “aspas” · º ? fim"))) << texto.toStdString();
    EXPECT_TRUE(texto.contains(QStringLiteral("à direita")));
    EXPECT_TRUE(texto.contains(QStringLiteral("centro")));

    // A failed load gives a null pointer, hence the ASSERT before use. The table of contents is
    // declared after the document and so is destroyed before it.
    std::unique_ptr<poppler::document> doc(poppler::document::load_from_file(QFile::encodeName(destino).toStdString()));
    ASSERT_TRUE(doc);
    std::unique_ptr<poppler::toc> toc(doc->create_toc());
    ASSERT_TRUE(toc);
    QStringList arvore;
    for (poppler::toc_item* item : toc->root()->children()) {
        arvore << de_ustring(item->title());
        // Children are indented by two spaces, so one flat list checks both order and nesting.
        for (poppler::toc_item* filho : item->children()) arvore << QStringLiteral("  ") + de_ustring(filho->title());
    }
    EXPECT_EQ(arvore, (QStringList{QStringLiteral("Índice das peças"), QStringLiteral("  Petição inicial"), QStringLiteral("  Contestação"),
                                   QStringLiteral("Sentença")}));
}

TEST(Relatorio, DesenhosImagemEArquivoValido) {
    teste::Pasta pasta;
    const QString jpg = pasta.caminho(QStringLiteral("foto.jpg"));
    // Starting at -1 means a code that was never filled in cannot pass for success.
    int codigo = -1;
    teste::rodar(QStringLiteral("convert"), {QStringLiteral("-size"), QStringLiteral("40x20"), QStringLiteral("xc:#c03030"), jpg}, &codigo);
    ASSERT_EQ(codigo, 0);
    const QString destino = pasta.caminho(QStringLiteral("d.pdf"));
    Relatorio r;
    r.nova_pagina();
    r.linha(20, 20, 190, 20, 0.8);
    const Cor fundo = Cor::hex(0xFFE0E0), borda = Cor::cinza(0.5);
    r.retangulo(20, 30, 50, 10, &fundo, &borda);
    r.retangulo(80, 30, 50, 10, &fundo);
    // A null fill leaves only the border; the three rectangles cover both, fill alone and border
    // alone.
    r.retangulo(140, 30, 50, 10, nullptr, &borda, 1.5);
    QFile f(jpg);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    r.imagem_jpeg(f.readAll(), 20, 50, 80, 40);
    // Garbage is an error for the caller, never an abort.
    EXPECT_THROW(r.imagem_jpeg(QByteArray("not a jpeg at all"), 20, 100, 10, 10), Erro);
    EXPECT_THROW(r.imagem_jpeg(QByteArray(), 20, 100, 10, 10), Erro);
    // Written after two rejected pictures and looked for in the saved file below, to show the
    // report stays usable after an error.
    r.texto(20, 150, QStringLiteral("depois do erro"), Fonte::Normal, 10);
    // Pages larger than a PDF allows are capped at 14,400 pt.
    r.nova_pagina(6000, 100);
    // 14,400 pt * 25.4 / 72 = 5080 mm; the 6000 mm asked for would be about 17,008 pt.
    EXPECT_NEAR(r.largura(), 5080.0, 1e-6);
    r.salvar(destino);

    int rc = -1;
    teste::rodar(QStringLiteral("qpdf"), {QStringLiteral("--check"), destino}, &rc);
    EXPECT_EQ(rc, 0);
    const QString imagens = QString::fromUtf8(teste::rodar(QStringLiteral("pdfimages"), {QStringLiteral("-list"), destino}));
    EXPECT_TRUE(imagens.contains(QStringLiteral("jpeg"))) << imagens.toStdString();
    const QString segunda = QString::fromUtf8(teste::rodar(QStringLiteral("pdfinfo"), {QStringLiteral("-f"), QStringLiteral("2"), QStringLiteral("-l"), QStringLiteral("2"), destino}));
    // Only the width is capped: the height stays 100 mm, which is 283.465 pt.
    EXPECT_TRUE(segunda.contains(QStringLiteral("14400 x 283.465 pts"))) << segunda.toStdString();
    EXPECT_TRUE(teste::texto_pdf(destino).contains(QStringLiteral("depois do erro")));
}

TEST(Relatorio, SalvarSubstituiOuFalhaSemRastro) {
    teste::Pasta pasta;
    const QString destino = pasta.escrever(QStringLiteral("saida.pdf"), "antigo");
    {
        Relatorio r;
        r.texto(20, 270, QStringLiteral("novo"), Fonte::Normal, 10);  // no page yet: an A4 one starts
        EXPECT_EQ(r.paginas(), 1);
        r.salvar(destino);
    }
    EXPECT_TRUE(teste::texto_pdf(destino).contains(QStringLiteral("novo")));
    // Hidden files are listed too, so a leftover temporary file would make the comparison fail.
    EXPECT_EQ(QDir(pasta.caminho()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("saida.pdf")});

    Relatorio r;
    const QString impossivel = pasta.caminho(QStringLiteral("sem pasta/x.pdf"));
    try {
        r.salvar(impossivel);
        FAIL() << "a pasta não existe";
    } catch (const Erro& e) {
        // The exception is caught by hand because its message must name the path that could not be
        // written.
        EXPECT_TRUE(e.mensagem().contains(impossivel)) << e.what();
    }
    // A failed save must not create the missing folder either.
    EXPECT_FALSE(QFileInfo::exists(pasta.caminho(QStringLiteral("sem pasta"))));
}
