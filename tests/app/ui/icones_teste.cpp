// Icons drawn in code: size, transparency outside the rounded square, colours.
#include "app/ui/icones.h"
#include "app/ui/tema.h"

#include <QPainter>
#include <gtest/gtest.h>

#include <cmath>

using namespace arquedoc;

namespace {

// How close a colour is to another (max channel difference), ignoring alpha.
int distancia(QRgb a, const QColor& b) {
    return std::max({std::abs(qRed(a) - b.red()), std::abs(qGreen(a) - b.green()), std::abs(qBlue(a) - b.blue())});
}

QRgb pixel(const QImage& img, int x, int y) { return img.convertToFormat(QImage::Format_ARGB32).pixel(x, y); }

// Share of opaque pixels close to the stroke colour.
double parte_traco(const QImage& img, const QColor& traco) {
    const QImage i = img.convertToFormat(QImage::Format_ARGB32);
    int n = 0;
    for (int y = 0; y < i.height(); ++y)
        for (int x = 0; x < i.width(); ++x)
            if (qAlpha(i.pixel(x, y)) == 255 && distancia(i.pixel(x, y), traco) < 40) ++n;
    return double(n) / (i.width() * i.height());
}

}  // namespace

TEST(Icones, TamanhoCantosTransparentesEFundo) {
    for (const QString& nome : nomes_de_icones() + QStringList{QStringLiteral("pdfa"), QStringLiteral("nome_qualquer")}) {
        for (int tamanho : {8, 34, 48}) {
            const QImage img = desenhar_icone(nome, tamanho);
            ASSERT_EQ(img.size(), QSize(tamanho, tamanho)) << nome.toStdString();
            EXPECT_TRUE(img.hasAlphaChannel());
            // The four corners lie outside the rounded square.
            for (auto [x, y] : {std::pair{0, 0}, {tamanho - 1, 0}, {0, tamanho - 1}, {tamanho - 1, tamanho - 1}})
                EXPECT_LT(qAlpha(pixel(img, x, y)), tamanho >= 34 ? 40 : 128) << nome.toStdString() << " " << tamanho;
            if (tamanho < 34) continue;
            // An edge's middle is the opaque background.
            const QRgb meio = pixel(img, tamanho / 2, 0);
            EXPECT_GE(qAlpha(meio), 250) << nome.toStdString();
            EXPECT_LT(distancia(meio, FUNDO_ICONE), 16) << nome.toStdString();
        }
    }
}

TEST(Icones, CadaNomeTemDesenhoProprioEODesconhecidoEAFolha) {
    const QImage folha = desenhar_icone(QStringLiteral("nome_que_nao_existe"));
    EXPECT_EQ(desenhar_icone(QStringLiteral("pdfa")), folha);
    EXPECT_EQ(desenhar_icone(QStringLiteral("fechamento")), folha);
    EXPECT_EQ(nomes_de_icones().size(), 47);
    for (const QString& nome : nomes_de_icones()) {
        const QImage img = desenhar_icone(nome);
        EXPECT_NE(img, folha) << nome.toStdString();
        EXPECT_GT(parte_traco(img, ACENTO), 0.02) << nome.toStdString();
    }
}

TEST(Icones, ModulosDiferemSoNasCores) {
    for (const QString& nome : {QStringLiteral("xml"), QStringLiteral("banco"), QStringLiteral("markdown")}) {
        const QImage j = icone(nome, 34, false).toImage().convertToFormat(QImage::Format_ARGB32);
        const QImage c = icone(nome, 34, true).toImage().convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(j.size(), c.size());
        EXPECT_LT(distancia(c.pixel(17, 0), VERDE_CLARO), 8);
        EXPECT_GT(parte_traco(c, VERDE), 0.02);
        EXPECT_EQ(parte_traco(c, ACENTO), 0.0);
        // Same shape: the alpha channel matches pixel for pixel.
        for (int y = 0; y < 34; ++y)
            for (int x = 0; x < 34; ++x) ASSERT_EQ(qAlpha(j.pixel(x, y)), qAlpha(c.pixel(x, y)));
    }
    // Cached: the same image comes back.
    EXPECT_EQ(icone(QStringLiteral("xml"), 34, true).cacheKey(), icone(QStringLiteral("xml"), 34, true).cacheKey());
}

TEST(Icones, TracoDeMarkdownEm34) {
    // L = 136, w = 7: the first text line runs at y = 53.04 from x = 47.74 to 88.4,
    // i.e. about y = 13.3 after the reduction, x from 12 to 22.
    const QImage img = desenhar_icone(QStringLiteral("markdown"), 34).convertToFormat(QImage::Format_ARGB32);
    EXPECT_LT(distancia(img.pixel(17, 13), ACENTO), 60);
    EXPECT_LT(distancia(img.pixel(17, 17), ACENTO), 60);  // second line, y = 68.68 / 4
    EXPECT_LT(distancia(img.pixel(17, 11), FUNDO_ICONE), 60);  // between the sheet top and the first line
    EXPECT_LT(distancia(img.pixel(4, 17), FUNDO_ICONE), 8);     // outside the sheet
}

TEST(Icones, ReducaoLanczosPreservaCoresPlanasEAmacia) {
    QImage grande(64, 64, QImage::Format_ARGB32_Premultiplied);
    grande.fill(QColor(10, 200, 30));
    QImage r = reduzir_lanczos(grande, 4);
    ASSERT_EQ(r.size(), QSize(16, 16));
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) ASSERT_EQ(r.pixel(x, y), QColor(10, 200, 30).rgba());
    // A hard vertical edge becomes a short ramp without colour beyond the inputs.
    grande.fill(Qt::black);
    {
        QPainter p(&grande);
        p.fillRect(32, 0, 32, 64, Qt::white);
    }
    r = reduzir_lanczos(grande, 4).convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(qRed(r.pixel(2, 8)), 0);
    EXPECT_EQ(qRed(r.pixel(13, 8)), 255);
    EXPECT_GT(qRed(r.pixel(8, 8)), qRed(r.pixel(7, 8)));
}
