// The image evidence report: kinds, dates, orientation, the items on disk, the build
// against profiles, the split and the faults of unreadable files and unsafe outputs.
#include "apoio/apoio.h"

#include "comum/arquivos.h"
#include "comum/erro.h"
#include "comum/relatorio.h"
#include "evidence/imagens.h"
#include "evidence/nucleos_imagem.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <csignal>
#include <gtest/gtest.h>
#include <unistd.h>
#include <libheif/heif.h>
#include <vips/vips8>

using namespace arquedoc;

namespace {

vips::VImage cor_solida(int w, int h, double r, double g, double b) {
    return (vips::VImage::black(w, h, vips::VImage::option()->set("bands", 3)) + std::vector<double>{r, g, b})
        .cast(VIPS_FORMAT_UCHAR)
        .copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
}

// A mostly white sheet with dark text lines in its upper half.
vips::VImage folha(int w, int h) {
    vips::VImage img = cor_solida(w, h, 250, 250, 250).copy_memory();
    for (int y = h / 10; y < h / 2; y += h / 25)
        img.draw_rect(std::vector<double>{20, 20, 20}, w / 10, y, w * 8 / 10, std::max(2, h / 80),
                            vips::VImage::option()->set("fill", true));
    return img;
}

// Random noise, which JPEG cannot squeeze: pages of a known weight.
vips::VImage ruido(int w, int h) {
    return (vips::VImage::gaussnoise(w, h, vips::VImage::option()->set("sigma", 60.0)->set("mean", 128.0)))
        .bandjoin(vips::VImage::gaussnoise(w, h, vips::VImage::option()->set("sigma", 60.0)->set("mean", 128.0)))
        .bandjoin(vips::VImage::gaussnoise(w, h, vips::VImage::option()->set("sigma", 60.0)->set("mean", 128.0)))
        .cast(VIPS_FORMAT_UCHAR)
        .copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
}

QString salvar(const vips::VImage& img, const QString& caminho) {
    img.write_to_file(QFile::encodeName(caminho).constData());
    return caminho;
}

QString sha256(const QString& caminho) {
    QFile f(caminho);
    f.open(QIODevice::ReadOnly);
    return QString::fromLatin1(QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256).toHex());
}

struct ImagemPdf {
    int largura = 0, altura = 0;
    QString cor;
    double ppi_x = 0;
};
// pdfimages -list, picture by picture.
std::vector<ImagemPdf> imagens_do_pdf(const QString& pdf) {
    const QString saida = QString::fromUtf8(teste::rodar(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf}));
    std::vector<ImagemPdf> r;
    for (const QString& l : saida.split(QChar('\n')).mid(2)) {
        const QStringList c = l.simplified().split(QChar(' '));
        if (c.size() < 14) continue;
        r.push_back({c[3].toInt(), c[4].toInt(), c[5], c[12].toDouble()});
    }
    return r;
}

int paginas(const QString& pdf) {
    const QString info = QString::fromUtf8(teste::rodar(QStringLiteral("pdfinfo"), {pdf}));
    const auto m = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

bool qpdf_ok(const QString& pdf) {
    int codigo = -1;
    teste::rodar(QStringLiteral("qpdf"), {QStringLiteral("--check"), pdf}, &codigo);
    return codigo == 0;
}

}  // namespace

TEST(Imagens, TipoDeCadaImagem) {
    struct Caso {
        const char* nome;
        vips::VImage img;
        const char* tipo;
    } casos[] = {
        // White, little colour, but the 9:16 shape of a phone screen.
        {"print retrato", folha(720, 1280), "print"},
        // The same sheet photographed upright at 3:4.
        {"folha 3:4", folha(750, 1000), "documento"},
        {"foto colorida", cor_solida(800, 600, 250, 20, 20), "cena"},
        {"saturação 38", cor_solida(600, 600, 200, 180, 170), "cena"},
        {"saturação 29", cor_solida(600, 600, 200, 185, 177), "print"},
    };
    for (const Caso& c : casos) EXPECT_EQ(classificar_imagem(c.img), QString::fromUtf8(c.tipo)) << c.nome;
}

// The enhancement's own pixel loops give the bytes of the library operations they
// replace: noise with saturated extremes (sums far below 0 and above 255), grey and
// colour, and pictures one or two pixels wide where every column is an edge.
TEST(Imagens, NucleosDoRealceDaoOsBytesDaBiblioteca) {
    auto bytes = [](const vips::VImage& img) {
        size_t n = 0;
        void* m = img.write_to_memory(&n);
        std::vector<unsigned char> v(static_cast<unsigned char*>(m), static_cast<unsigned char*>(m) + n);
        g_free(m);
        return v;
    };
    struct Caso {
        int largura, altura, bandas;
    };
    for (const Caso c : {Caso{397, 211, 3}, Caso{300, 170, 1}, Caso{1, 9, 3}, Caso{2, 5, 1}, Caso{1, 1, 3}}) {
        SCOPED_TRACE(testing::Message() << c.largura << "x" << c.altura << "x" << c.bandas);
        // Noise of sigma 150 around 128: a third of the values clipped to 0 or 255.
        vips::VImage img = vips::VImage::gaussnoise(c.largura, c.altura, vips::VImage::option()->set("sigma", 150.0)->set("mean", 128.0));
        for (int b = 1; b < c.bandas; ++b)
            img = img.bandjoin(vips::VImage::gaussnoise(c.largura, c.altura, vips::VImage::option()->set("sigma", 150.0)->set("mean", 128.0)));
        img = img.cast(VIPS_FORMAT_UCHAR).copy_memory();
        const std::vector<unsigned char> px = bytes(img);

        // Sharpening only (k >= 1): a blurring mask goes to the library's own path.
        for (const double k : {1.35, 1.0, 3.0}) {
            const double e = std::round((1.0 - k) * 1000.0), centro = 13000.0 - 8.0 * e;
            vips::VImage mascara = vips::VImage::new_matrixv(3, 3, e, e, e, e, centro, e, e, e, e);
            mascara.set("scale", 13000.0);
            const std::vector<unsigned char> esperado =
                bytes(img.conv(mascara, vips::VImage::option()->set("precision", VIPS_PRECISION_INTEGER)));
            std::vector<unsigned char> nosso(px.size());
            nucleo_3x3(px.data(), nosso.data(), c.largura, c.altura, c.bandas, int(e), int(centro));
            EXPECT_EQ(nosso, esperado) << "nitidez " << k;
        }
        if (c.bandas == 3) {
            for (const double k : {1.06, 2.5}) {
                const double l[3] = {0.299, 0.587, 0.114};
                std::vector<double> m(9), produto(9 * 256);
                for (int r = 0; r < 3; ++r)
                    for (int col = 0; col < 3; ++col) {
                        m[size_t(r * 3 + col)] = (r == col ? k : 0.0) + (1.0 - k) * l[col];
                        for (int v = 0; v < 256; ++v) produto[size_t((r * 3 + col) * 256 + v)] = m[size_t(r * 3 + col)] * v;
                    }
                const std::vector<unsigned char> esperado =
                    bytes((img.recomb(vips::VImage::new_matrix(3, 3, m.data(), 9)) + 0.5).cast(VIPS_FORMAT_UCHAR));
                std::vector<unsigned char> nosso = px;
                mapa_e_matriz_de_cor(nosso.data(), px.size() / 3, produto.data());
                EXPECT_EQ(nosso, esperado) << "cor " << k;
            }
        }
    }
}

TEST(Imagens, DataDeCapturaVemDoSubdiretorioExif) {
    teste::Pasta pasta;
    auto com_datas = [&](const QString& nome, const char* original, const char* alterada) {
        vips::VImage img = cor_solida(64, 48, 90, 120, 150).copy();
        if (original) img.set("exif-ifd2-DateTimeOriginal", original);
        if (alterada) img.set("exif-ifd0-DateTime", alterada);
        return salvar(img, pasta.caminho(nome));
    };
    // The camera's moment, not the last program that saved the photo.
    EXPECT_EQ(data_captura(com_datas("a.jpg", "2024:03:15 14:05:33", "2025:01:02 09:00:00")).value_or("-"),
              QStringLiteral("15/03/2024 14:05"));
    // A camera without a clock writes zeros: no date, so the file's date is shown as such.
    const QString zero = com_datas("z.jpg", "0000:00:00 00:00:00", nullptr);
    EXPECT_FALSE(data_captura(zero).has_value());
    const ItemImagem item = preparar_item(zero);
    EXPECT_FALSE(item.tem_exif);
    EXPECT_EQ(item.data, _data_arquivo(zero));
    // Only the main directory's date: used, the last resort.
    EXPECT_EQ(data_captura(com_datas("b.jpg", nullptr, "2023:12:01 08:30:00")).value_or("-"),
              QStringLiteral("01/12/2023 08:30"));
    // No EXIF at all, and a file that is not an image.
    EXPECT_FALSE(data_captura(salvar(cor_solida(10, 10, 1, 2, 3), pasta.caminho("c.png"))).has_value());
    EXPECT_FALSE(data_captura(pasta.escrever("d.jpg", "nada")).has_value());
    EXPECT_EQ(chave_data(QStringLiteral("15/03/2024 14:05")), QStringLiteral("2024031514:05"));
    EXPECT_EQ(chave_data(QString()), QString());
}

TEST(Imagens, OrientacaoAplicadaUmaVezEMetadadosRetirados) {
    teste::Pasta pasta;
    vips::VImage img = cor_solida(300, 200, 30, 160, 60).copy();
    img.set("orientation", 6);
    img.set("exif-ifd2-DateTimeOriginal", "2024:05:01 10:00:00");
    const QString deitada = salvar(img, pasta.caminho("deitada.jpg"));
    const vips::VImage aberta = abrir_imagem(deitada);
    EXPECT_EQ(aberta.width(), 200);
    EXPECT_EQ(aberta.height(), 300);

    const ItemImagem item = preparar_item(deitada);
    const QString pdf = pasta.caminho("r.pdf");
    gerar_pdf_de_imagens({item}, pdf, {.perfil = {}, .indice = false, .hash = false});
    const auto imgs = imagens_do_pdf(pdf);
    ASSERT_EQ(imgs.size(), 1u);
    EXPECT_EQ(imgs[0].largura, 200);
    EXPECT_EQ(imgs[0].altura, 300);
    // The embedded picture carries no EXIF (no orientation to turn it twice, no GPS).
    teste::rodar(QStringLiteral("pdfimages"), {QStringLiteral("-j"), pdf, pasta.caminho("x")});
    const QString jpg = pasta.caminho("x-000.jpg");
    ASSERT_TRUE(QFileInfo::exists(jpg));
    const vips::VImage embutida = vips::VImage::new_from_file(QFile::encodeName(jpg).constData());
    EXPECT_EQ(embutida.get_typeof("exif-data"), 0u);
}

TEST(Imagens, ItemGuardadoEmDiscoNoTamanhoDeSaida) {
    teste::Pasta pasta;
    const QString grande = salvar(cor_solida(3000, 2000, 40, 80, 200), pasta.caminho("grande.png"));
    QString arquivo, jpeg;
    {
        const ItemImagem item = preparar_item(grande);
        ASSERT_TRUE(item.imagem);
        EXPECT_EQ(item.imagem->largura(), LARGURA_GUARDADA);
        EXPECT_EQ(item.imagem->altura(), 1600);
        arquivo = item.imagem->arquivo();
        EXPECT_TRUE(QFileInfo::exists(arquivo));
        // Beside it, the first build's JPEG of the picture, in the same private folder.
        jpeg = item.imagem->jpeg();
        ASSERT_FALSE(jpeg.isEmpty());
        EXPECT_EQ(QFileInfo(jpeg).size(), item.imagem->bytes_jpeg());
        EXPECT_EQ(pasta_de(jpeg), pasta_de(arquivo));
        const vips::VImage j = vips::VImage::new_from_file(QFile::encodeName(jpeg).constData());
        EXPECT_EQ(j.width(), LARGURA_GUARDADA);
        EXPECT_EQ(j.height(), 1600);
        EXPECT_FALSE(arquivo.startsWith(pasta.caminho()));  // never beside the user's photo
        EXPECT_EQ(item.hash, sha256(grande));
        EXPECT_EQ(item.nome, QStringLiteral("grande.png"));
        EXPECT_TRUE(item.legenda.isEmpty());
    }
    EXPECT_FALSE(QFileInfo::exists(arquivo));  // gone with the last item holding it
    EXPECT_FALSE(QFileInfo::exists(jpeg));
}

TEST(Imagens, SemLimiteAPrimeiraTentativaComCorInteira) {
    teste::Pasta pasta;
    std::vector<ItemImagem> itens;
    for (int i = 0; i < 10; ++i) {
        itens.push_back(preparar_item(salvar(cor_solida(300, 200, 20 * i, 100, 200), pasta.caminho(QStringLiteral("f%1.png").arg(i)))));
        itens.back().legenda = QStringLiteral("Foto número %1").arg(i + 1);
    }
    const QString pdf = pasta.caminho("sem limite.pdf");
    QStringList mensagens;
    const ResultadoPdfImagens r =
        gerar_pdf_de_imagens(itens, pdf, {.titulo = "Fotos do imóvel", .perfil = *perfil_por_nome("Sem limite")},
                             [&](const QString& m) { mensagens << m; });
    EXPECT_EQ(r.qualidade, 92);
    EXPECT_EQ(r.largura, 2400);
    EXPECT_TRUE(r.ajustado);
    EXPECT_EQ(r.paginas, 11);
    EXPECT_EQ(r.bytes, QFileInfo(pdf).size());
    EXPECT_EQ(mensagens, QStringList{QStringLiteral("Gerando o PDF (tentativa 1 de 7)...")});
    EXPECT_TRUE(qpdf_ok(pdf));
    EXPECT_EQ(paginas(pdf), 11);
    // A 300 x 200 picture drawn enlarged to the cell width (182 mm): about 42 pixels per inch.
    const auto imgs = imagens_do_pdf(pdf);
    ASSERT_EQ(imgs.size(), 10u);
    EXPECT_NEAR(imgs[0].ppi_x, 300 / (182.0 / 25.4), 1.0);
    // The index lists every picture with the first characters of its fingerprint.
    const QString texto = teste::texto_pdf(pdf);
    EXPECT_TRUE(texto.contains(QStringLiteral("Fotos do imóvel")));
    EXPECT_TRUE(texto.contains(QStringLiteral("10 imagem(ns)")));
    for (const ItemImagem& it : itens) EXPECT_TRUE(texto.contains(sha256(it.caminho).left(12))) << it.nome.toStdString();
    EXPECT_TRUE(texto.contains(QStringLiteral("arquivo de")));
    // At quality 92 the colour is kept whole: no chroma subsampling.
    teste::rodar(QStringLiteral("pdfimages"), {QStringLiteral("-j"), QStringLiteral("-f"), QStringLiteral("2"),
                                                QStringLiteral("-l"), QStringLiteral("2"), pdf, pasta.caminho("e")});
    const QString amostragem = QString::fromUtf8(teste::rodar(
        QStringLiteral("identify"), {QStringLiteral("-format"), QStringLiteral("%[jpeg:sampling-factor]"), pasta.caminho("e-000.jpg")}));
    EXPECT_EQ(amostragem.trimmed(), QStringLiteral("1x1,1x1,1x1"));
}

TEST(Imagens, PerfilApertadoBaixaQualidadeAteCaber) {
    teste::Pasta pasta;
    std::vector<ItemImagem> itens;
    for (int i = 0; i < 3; ++i)
        itens.push_back(preparar_item(salvar(ruido(1600, 1200), pasta.caminho(QStringLiteral("r%1.png").arg(i))), 1.0,
                                      QStringLiteral("cena")));
    const QString pdf = pasta.caminho("apertado.pdf");
    // 300 KB per page over 4 estimated pages: noise pictures must come down a few steps.
    const ResultadoPdfImagens r = gerar_pdf_de_imagens(itens, pdf, {.perfil = *perfil_por_nome("TJSP / e-SAJ")});
    EXPECT_LT(r.qualidade, 92);
    EXPECT_EQ(r.paginas, 4);
    EXPECT_EQ(r.bytes, QFileInfo(pdf).size());
    EXPECT_EQ(r.ajustado, dentro_do_limite(*perfil_por_nome("TJSP / e-SAJ"), r.bytes, r.paginas));
    EXPECT_TRUE(qpdf_ok(pdf));
    // Below 85 the chroma is subsampled as the attempts ask.
    if (r.qualidade < 85) {
        teste::rodar(QStringLiteral("pdfimages"), {QStringLiteral("-j"), QStringLiteral("-f"), QStringLiteral("2"),
                                                    QStringLiteral("-l"), QStringLiteral("2"), pdf, pasta.caminho("e")});
        const QString amostragem = QString::fromUtf8(teste::rodar(
            QStringLiteral("identify"), {QStringLiteral("-format"), QStringLiteral("%[jpeg:sampling-factor]"), pasta.caminho("e-000.jpg")}));
        EXPECT_EQ(amostragem.trimmed(), QStringLiteral("2x2,1x1,1x1"));
    }
}

namespace {

// The pictures of an attempt (encoded as a build does: Lanczos to the width when wider, the
// quality, 4:4:4 from 85), their bytes summed: what a build at it holds at least.
double bytes_das_imagens(const std::vector<ItemImagem>& itens, int qualidade, int largura) {
    double soma = 0;
    for (const ItemImagem& it : itens) {
        vips::VImage img = it.imagem->carregar();
        if (img.width() > largura) {
            const double hs = double(largura) / img.width();
            const int altura = std::max(1, int(double(img.height()) * hs));
            img = img.resize(hs, vips::VImage::option()->set("vscale", double(altura) / img.height())->set("kernel", VIPS_KERNEL_LANCZOS3));
        }
        VipsBlob* blob = nullptr;
        img.jpegsave_buffer(vips::VImage::option()
                                ->set("Q", qualidade)
                                ->set("optimize_coding", true)
                                ->set("strip", true)
                                ->set("subsample_mode", qualidade >= 85 ? VIPS_FOREIGN_SUBSAMPLE_OFF : VIPS_FOREIGN_SUBSAMPLE_ON)
                                ->set("buffer", &blob));
        soma += double(VIPS_AREA(blob)->length);
        vips_area_unref(VIPS_AREA(blob));
    }
    return soma;
}

}  // namespace

// A batch large enough that the attempts are estimated from a sample instead of built
// one after another: the first attempt far over the limit, the result still the first
// attempt that fits (the one above it does not, by its pictures and the build's own
// overhead), within the limit, and the same on a second run. With a limit even the last
// attempt cannot meet, the split gives parts that each fit (two pictures a page).
TEST(Imagens, LoteGrandeComPerfilApertadoCabeNaPrimeiraTentativaQuePode) {
    teste::Pasta pasta;
    std::vector<ItemImagem> itens;
    // Narrower than every attempt: they differ by quality (and chroma) only.
    for (int i = 0; i < 12; ++i)
        itens.push_back(preparar_item(salvar(ruido(600, 450), pasta.caminho(QStringLiteral("r%1.png").arg(i, 2, 10, QChar('0')))),
                                      1.0, QStringLiteral("cena")));
    const int qualidades[] = {92, 88, 82, 75, 68, 60, 50};
    const int larguras[] = {2400, 2000, 1700, 1400, 1200, 1000, 900};
    double primeira = 0;
    for (const ItemImagem& it : itens) primeira += double(it.imagem->bytes_jpeg());
    // Between the pictures of attempts 4 and 3, nearer 3: a limit an estimate can misjudge.
    const double quarta = bytes_das_imagens(itens, 75, 1400), terceira = bytes_das_imagens(itens, 82, 1700);
    ASSERT_GT(terceira, quarta);
    const double mb = (quarta + 0.8 * (terceira - quarta)) / (1024.0 * 1024.0);
    ASSERT_GT(primeira, mb * 1024 * 1024 * 1.5);
    const PerfilTribunal perfil{std::nullopt, mb, std::nullopt};

    const QString pdf = pasta.caminho("lote.pdf");
    QStringList mensagens;
    const ResultadoPdfImagens r = gerar_pdf_de_imagens(itens, pdf, {.perfil = perfil, .indice = true},
                                                       [&](const QString& m) { mensagens << m; });
    ASSERT_TRUE(r.ajustado) << r.qualidade;
    EXPECT_EQ(r.bytes, QFileInfo(pdf).size());
    EXPECT_LE(double(r.bytes), mb * 1024 * 1024);
    EXPECT_TRUE(qpdf_ok(pdf));
    EXPECT_EQ(paginas(pdf), 13);
    EXPECT_FALSE(mensagens.contains(QStringLiteral("Gerando o PDF (tentativa 1 de 7)..."))) << mensagens.join(' ').toStdString();
    int k = 0;
    while (k < 7 && qualidades[k] != r.qualidade) ++k;
    ASSERT_LT(k, 7);
    EXPECT_EQ(r.largura, larguras[k]);
    if (k > 0) {
        // The build's overhead (index, labels, structure) measured at the chosen attempt.
        const double sobra = double(r.bytes) - bytes_das_imagens(itens, qualidades[k], larguras[k]);
        EXPECT_GT(bytes_das_imagens(itens, qualidades[k - 1], larguras[k - 1]) + sobra, mb * 1024 * 1024)
            << "a tentativa " << k << " também cabia";
    }
    QDir().mkpath(pasta.caminho("de novo"));
    const ResultadoPdfImagens de_novo = gerar_pdf_de_imagens(itens, pasta.caminho("de novo/lote.pdf"), {.perfil = perfil, .indice = true});
    EXPECT_EQ(de_novo.qualidade, r.qualidade);
    EXPECT_EQ(de_novo.bytes, r.bytes);

    // Not even the last attempt fits in a quarter of its pictures: split, each part within.
    const double apertado = bytes_das_imagens(itens, 50, 900) / 3 / (1024.0 * 1024.0);
    const ResultadoRelatorioImagens rr = relatorio_de_imagens(
        itens, pasta.caminho("partes/lote.pdf"), {.perfil = {std::nullopt, apertado, std::nullopt}, .por_pagina = 2}, true, false);
    EXPECT_FALSE(rr.pdf.ajustado);
    EXPECT_EQ(rr.pdf.qualidade, 50);
    ASSERT_GE(rr.arquivos.size(), 3);
    int total = 0;
    for (const QString& parte : rr.arquivos) {
        const int p = paginas(parte);
        total += p;
        if (p > 1) EXPECT_LE(QFileInfo(parte).size(), apertado * 1024 * 1024) << parte.toStdString();
    }
    EXPECT_EQ(total, 7);
}

TEST(Imagens, DivisaoRemovePartesAntigasECadaParteCabe) {
    teste::Pasta pasta;
    std::vector<ItemImagem> itens;
    for (int i = 0; i < 12; ++i)
        itens.push_back(preparar_item(salvar(ruido(700, 500), pasta.caminho(QStringLiteral("p%1.png").arg(i, 2, 10, QChar('0'))))));
    const QString pdf = pasta.caminho("autos.pdf");
    gerar_pdf_de_imagens(itens, pdf, {.perfil = {}, .indice = false});
    const qint64 tamanho = QFileInfo(pdf).size();
    ASSERT_GT(tamanho, 2 * 1024 * 1024 / 2);
    // An earlier, longer run left parts 01 to 09 of the same base; another base stays.
    for (int i = 1; i <= 9; ++i) pasta.escrever(QStringLiteral("autos - parte %1.pdf").arg(i, 2, 10, QChar('0')), "velha");
    pasta.escrever(QStringLiteral("outros - parte 01.pdf"), "alheia");
    const double limite_mb = double(tamanho) / (1024.0 * 1024.0) / 2.5;
    const QStringList partes = dividir_pdf(pdf, limite_mb);
    ASSERT_GE(partes.size(), 3);
    int total = 0;
    for (int i = 0; i < partes.size(); ++i) {
        EXPECT_EQ(nome_base(partes[i]), QStringLiteral("autos - parte %1.pdf").arg(i + 1, 2, 10, QChar('0')));
        EXPECT_LE(QFileInfo(partes[i]).size(), limite_mb * 1024 * 1024) << partes[i].toStdString();
        EXPECT_TRUE(qpdf_ok(partes[i]));
        total += paginas(partes[i]);
    }
    EXPECT_EQ(total, 12);
    for (int i = partes.size() + 1; i <= 9; ++i)
        EXPECT_FALSE(QFileInfo::exists(pasta.caminho(QStringLiteral("autos - parte %1.pdf").arg(i, 2, 10, QChar('0')))));
    EXPECT_TRUE(QFileInfo::exists(pasta.caminho("outros - parte 01.pdf")));
    EXPECT_EQ(QFileInfo(pdf).size(), tamanho);  // the unsplit file stays
    // Within the limit: the file itself, untouched.
    EXPECT_EQ(dividir_pdf(pdf, 1000), QStringList{pdf});
}

TEST(Imagens, IlegiveisFicamDeForaComMotivoENaoEntramNaCertidao) {
    teste::Pasta pasta;
    const QString boa = salvar(cor_solida(400, 300, 200, 30, 30), pasta.caminho("boa.jpg"));
    QFile f(boa);
    f.open(QIODevice::ReadOnly);
    const QByteArray bytes = f.readAll();
    const QString cortada = pasta.escrever("cortada.jpg", bytes.left(bytes.size() / 3));
    const QString falsa = pasta.escrever("falsa.png", "isto não é uma imagem");
    const ItensPreparados p = preparar_itens({boa, cortada, falsa, boa, pasta.caminho("sumida.jpg")});
    ASSERT_EQ(p.itens.size(), 1u);  // the file named twice counts once
    EXPECT_EQ(p.itens[0].nome, QStringLiteral("boa.jpg"));
    ASSERT_EQ(p.nao_incluidas.size(), 3);
    EXPECT_TRUE(p.nao_incluidas.join('\n').contains(QStringLiteral("cortada.jpg: a imagem está incompleta ou danificada")));
    EXPECT_TRUE(p.nao_incluidas.join('\n').contains(QStringLiteral("falsa.png: o arquivo não está num formato de imagem reconhecido")));
    EXPECT_TRUE(p.nao_incluidas.join('\n').contains(QStringLiteral("sumida.jpg: arquivo não encontrado")));

    const QString pdf = pasta.caminho("relatorio.pdf");
    const ResultadoRelatorioImagens r = relatorio_de_imagens(p.itens, pdf, {.titulo = "Provas", .perfil = *perfil_por_nome("PJe (geral)")},
                                                             true, true, p.nao_incluidas, "PJe (geral)");
    EXPECT_EQ(r.imagens, 1);
    EXPECT_EQ(r.arquivos, QStringList{pdf});
    EXPECT_TRUE(teste::texto_pdf(pdf).contains(QStringLiteral("1 imagem(ns)")));
    ASSERT_TRUE(QFileInfo::exists(r.certidao));
    const QString certidao = teste::texto_pdf(r.certidao);
    EXPECT_TRUE(certidao.contains(QStringLiteral("Arquivo: boa.jpg")));
    EXPECT_TRUE(certidao.contains(sha256(boa)));
    EXPECT_FALSE(certidao.contains(QStringLiteral("Arquivo: cortada.jpg")));
    EXPECT_TRUE(certidao.contains(QStringLiteral("Arquivo: relatorio.pdf")));
    EXPECT_TRUE(avisos_imagens(r).join('\n').contains(QStringLiteral("3 arquivo(s) não incluído(s)")));
}

TEST(Imagens, RelatorioNuncaGravaSobreAFoto) {
    teste::Pasta pasta;
    const QString foto = salvar(cor_solida(200, 200, 10, 200, 10), pasta.caminho("foto.jpg"));
    const QString antes = sha256(foto);
    const std::vector<ItemImagem> itens{preparar_item(foto)};
    try {
        relatorio_de_imagens(itens, foto, {}, false, false);
        FAIL() << "gravou sobre a foto";
    } catch (const Erro& e) {
        EXPECT_EQ(e.mensagem(), QStringLiteral("O arquivo de saída não pode ser um dos arquivos de origem. Escolha outro nome."));
    }
    EXPECT_EQ(sha256(foto), antes);
}

TEST(Imagens, PastaZipWebpEHeic) {
    teste::Pasta pasta;
    QDir().mkpath(pasta.caminho("fotos/sub"));
    salvar(cor_solida(120, 90, 200, 10, 10), pasta.caminho("fotos/a.webp"));
    salvar(folha(300, 400), pasta.caminho("fotos/sub/b.png"));
    pasta.escrever("fotos/leia.txt", "não é imagem");
    bool heic = true;
    try {
        vips::VImage img = cor_solida(128, 96, 10, 10, 200).copy();
        img.set("orientation", 6);
        img.heifsave(QFile::encodeName(pasta.caminho("fotos/c.heic")).constData());
    } catch (const vips::VError&) {
        heic = false;  // no HEVC encoder on this machine
    }
    const ItensPreparados p = preparar_itens({pasta.caminho("fotos")});
    EXPECT_TRUE(p.nao_incluidas.isEmpty()) << p.nao_incluidas.join('\n').toStdString();
    ASSERT_EQ(p.itens.size(), heic ? 3u : 2u);
    EXPECT_EQ(p.itens[0].nome, QStringLiteral("a.webp"));
    if (heic) {
        EXPECT_EQ(p.itens[1].nome, QStringLiteral("c.heic"));
        // libheif turns it by its own boxes; the EXIF tag is not applied a second time.
        const vips::VImage h = abrir_imagem(pasta.caminho("fotos/c.heic"));
        const vips::VImage cru = vips::VImage::new_from_file(QFile::encodeName(pasta.caminho("fotos/c.heic")).constData());
        EXPECT_EQ(h.width(), cru.width());
    }
    // The same folder inside a .zip.
    int codigo = -1;
    teste::rodar(QStringLiteral("zip"), {QStringLiteral("-qr"), pasta.caminho("fotos.zip"), QStringLiteral("fotos")}, &codigo);
    (void)codigo;
    QDir::setCurrent(pasta.caminho());
    teste::rodar(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("cd '%1' && zip -qr fotos.zip fotos").arg(pasta.caminho())});
    const ItensPreparados z = preparar_itens({pasta.caminho("fotos.zip")});
    EXPECT_EQ(z.itens.size(), p.itens.size());
    EXPECT_EQ(z.compactados, 1);
}

TEST(Imagens, NomeSugeridoEResumo) {
    EXPECT_EQ(nome_sugerido_pdf(QStringLiteral("  Fotos: imóvel/ação 2024 ")), QStringLiteral("Fotos imóvelação 2024.pdf"));
    EXPECT_EQ(nome_sugerido_pdf(QStringLiteral("???")), QStringLiteral("documentos.pdf"));
    ResultadoRelatorioImagens r;
    r.pdf.paginas = 4;
    r.pdf.bytes = 4 * 1024 * 100 + 10;
    r.pdf.ajustado = true;
    EXPECT_EQ(resumo_imagens(r), QStringLiteral("Pronto: 4 página(s)   ·   400 KB   ·   100 KB por página"));
    EXPECT_TRUE(avisos_imagens(r).isEmpty());
    r.pdf.ajustado = false;
    EXPECT_TRUE(avisos_imagens(r).join('\n').startsWith(QStringLiteral("Não consegui deixar o arquivo dentro do limite")));
}

TEST(Imagens, PeloProgramaComAvisosEExitTres) {
    teste::Pasta pasta;
    salvar(cor_solida(400, 300, 200, 30, 30), pasta.caminho("a.jpg"));
    salvar(folha(300, 400), pasta.caminho("b.png"));
    pasta.escrever("c.jpg", "quebrada");
    const QString pdf = pasta.caminho("saida.pdf");
    const teste::Execucao e = teste::rodar_arquedoc({QStringLiteral("imagens"), QStringLiteral("--opt"), QStringLiteral("por_pagina=2"),
                                                     QStringLiteral("--opt"), QStringLiteral("perfil=Sem limite"),
                                                     pasta.caminho("a.jpg"), pasta.caminho("b.png"), pasta.caminho("c.jpg"),
                                                     QStringLiteral("-o"), pdf});
    EXPECT_EQ(e.codigo, 3) << e.erros.toStdString();
    EXPECT_TRUE(e.saida.startsWith(QStringLiteral("Pronto: 2 página(s)")));
    EXPECT_TRUE(e.erros.contains(QStringLiteral("c.jpg: o arquivo não está num formato de imagem reconhecido")));
    EXPECT_TRUE(qpdf_ok(pdf));
    EXPECT_EQ(paginas(pdf), 2);
    EXPECT_TRUE(QFileInfo::exists(pasta.caminho("saida - certidao.pdf")));
    // A bad option value is a usage error, nothing written.
    const teste::Execucao ruim = teste::rodar_arquedoc({QStringLiteral("imagens"), QStringLiteral("--opt"), QStringLiteral("por_pagina=3"),
                                                        pasta.caminho("a.jpg"), QStringLiteral("-o"), pasta.caminho("x.pdf")});
    EXPECT_EQ(ruim.codigo, 2);
    EXPECT_FALSE(QFileInfo::exists(pasta.caminho("x.pdf")));
}

TEST(Imagens, LegendaLongaTresLinhasNoIndiceDuasNaPagina) {
    teste::Pasta pasta;
    ItemImagem item = preparar_item(salvar(cor_solida(300, 200, 200, 20, 20), pasta.caminho("a.png")));
    QStringList palavras;
    for (int i = 1; i <= 80; ++i) palavras << QStringLiteral("p%1").arg(i, 3, 10, QChar('0'));
    item.legenda = palavras.join(QChar(' '));
    const QStringList indice = _quebrar_texto(item.legenda, 210 - 36 - 62, false, 9);
    ASSERT_GE(indice.size(), 4);
    Relatorio medida;
    const double recuo = medida.largura_mm(QStringLiteral("Imagem 01  "), Fonte::Negrito, 9);
    const QStringList pagina = _quebrar_texto(item.legenda, 182 - recuo, false, 9);
    ASSERT_GE(pagina.size(), 3);
    const QString pdf = pasta.caminho("l.pdf");
    gerar_pdf_de_imagens({item}, pdf, {.perfil = {}});
    const QStringList paginas_texto = teste::texto_pdf(pdf).split(QChar('\f'));
    ASSERT_GE(paginas_texto.size(), 2);
    const QString ultima_do_indice = indice[2].section(QChar(' '), -1);
    const QString cortada_do_indice = indice[3].section(QChar(' '), 0, 0);
    EXPECT_TRUE(paginas_texto[0].contains(ultima_do_indice));
    EXPECT_FALSE(paginas_texto[0].contains(cortada_do_indice));
    EXPECT_TRUE(paginas_texto[1].contains(pagina[1].section(QChar(' '), -1)));
    EXPECT_FALSE(paginas_texto[1].contains(pagina[2].section(QChar(' '), 0, 0)));
}

namespace {

// A HEIC written the way phones write one: the pixels as the sensor saw them (a
// landscape 160 x 120 with a red mark in its top-left corner), the turn in the
// container's transform boxes (irot), and optionally the same turn in an EXIF
// Orientation tag. Empty when this machine has no HEVC encoder.
QString heic_de_celular(const QString& caminho, int rotacao_caixas, int orientacao_exif) {
    const int w = 160, h = 120;
    heif_context* ctx = heif_context_alloc();
    heif_image* img = nullptr;
    heif_image_create(w, h, heif_colorspace_RGB, heif_chroma_interleaved_RGB, &img);
    heif_image_add_plane(img, heif_channel_interleaved, w, h, 8);
    int passo = 0;
    uint8_t* px = heif_image_get_plane(img, heif_channel_interleaved, &passo);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const bool marca = x < w / 4 && y < h / 4;
            uint8_t* q = px + y * passo + 3 * x;
            q[0] = marca ? 220 : 240;
            q[1] = q[2] = marca ? 20 : 240;
        }
    heif_encoder* cod = nullptr;
    bool ok = heif_context_get_encoder_for_format(ctx, heif_compression_HEVC, &cod).code == heif_error_Ok;
    if (ok) {
        heif_encoder_set_lossy_quality(cod, 92);
        heif_encoding_options* o = heif_encoding_options_alloc();
        o->image_orientation = heif_orientation(rotacao_caixas);
        heif_image_handle* alca = nullptr;
        ok = heif_context_encode_image(ctx, img, cod, o, &alca).code == heif_error_Ok;
        if (ok && orientacao_exif > 0) {
            // 4-byte offset to the TIFF header, then one IFD entry: Orientation (0x0112), SHORT.
            const unsigned char exif[] = {0, 0, 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0, 0x12, 0x01, 3, 0, 1, 0, 0, 0,
                                          static_cast<unsigned char>(orientacao_exif), 0, 0, 0, 0, 0, 0, 0};
            ok = heif_context_add_exif_metadata(ctx, alca, exif, sizeof exif).code == heif_error_Ok;
        }
        if (ok) ok = heif_context_write_to_file(ctx, QFile::encodeName(caminho).constData()).code == heif_error_Ok;
        if (alca) heif_image_handle_release(alca);
        heif_encoding_options_free(o);
        heif_encoder_release(cod);
    }
    heif_image_release(img);
    heif_context_free(ctx);
    return ok ? caminho : QString();
}

// Which corner of the picture holds the mark: "TL", "TR", "BL", "BR" or "". The report
// may turn a flat picture like this one into black on white, so the mark is what is
// far from the near-white background (red, or black after the enhancement).
QString canto_da_marca(const vips::VImage& img) {
    const int w = img.width(), h = img.height();
    const std::pair<const char*, std::pair<int, int>> cantos[] = {
        {"TL", {w / 10, h / 10}}, {"TR", {w - 1 - w / 10, h / 10}}, {"BL", {w / 10, h - 1 - h / 10}},
        {"BR", {w - 1 - w / 10, h - 1 - h / 10}}};
    QString r;
    for (const auto& [nome, p] : cantos) {
        const std::vector<double> v = img.getpoint(p.first, p.second);
        if (v.size() >= 3 && v[1] < 110 && v[2] < 110) r += QString::fromLatin1(nome);
    }
    return r;
}

}  // namespace

// HEIC orientation as phones store it: the container's transform boxes turn the
// picture; an EXIF tag that repeats the turn is not applied a second time, and an EXIF
// tag alone is not applied (HEIF readers follow the boxes). Checked on the opened
// picture and on the picture embedded in the report's page, by shape and by where the
// mark lands.
TEST(Imagens, HeicDeCelularFicaEmPeNaPagina) {
    struct Caso {
        const char* nome;
        int caixas, exif;
        int largura, altura;
        const char* canto;
    };
    const Caso casos[] = {
        {"caixas_e_exif.heic", 6, 6, 120, 160, "TR"},
        {"so_caixas.heic", 6, 0, 120, 160, "TR"},
        {"so_exif.heic", 1, 6, 160, 120, "TL"},
        {"de_cabeca.heic", 3, 3, 160, 120, "BR"},
    };
    teste::Pasta pasta;
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        const QString heic = heic_de_celular(pasta.caminho(c.nome), c.caixas, c.exif);
        if (heic.isEmpty()) GTEST_SKIP() << "sem codificador HEVC nesta máquina";
        const vips::VImage aberta = abrir_imagem(heic);
        EXPECT_EQ(aberta.width(), c.largura);
        EXPECT_EQ(aberta.height(), c.altura);
        EXPECT_EQ(canto_da_marca(aberta), QString::fromLatin1(c.canto));

        const QString pdf = pasta.caminho(QStringLiteral("%1.pdf").arg(c.nome));
        gerar_pdf_de_imagens({preparar_item(heic)}, pdf, {.perfil = {}, .indice = false, .hash = false});
        const QString prefixo = pasta.caminho(QStringLiteral("%1-pagina").arg(c.nome));
        teste::rodar(QStringLiteral("pdfimages"), {QStringLiteral("-png"), pdf, prefixo});
        const QString png = prefixo + QStringLiteral("-000.png");
        ASSERT_TRUE(QFileInfo::exists(png));
        const vips::VImage pagina = vips::VImage::new_from_file(QFile::encodeName(png).constData());
        EXPECT_EQ(pagina.width() * c.altura, pagina.height() * c.largura) << pagina.width() << "x" << pagina.height();
        EXPECT_EQ(canto_da_marca(pagina), QString::fromLatin1(c.canto));
    }
}

// Ctrl-C on the command that makes the report: it stops as a run does, says so, ends
// with 128 + the signal, and leaves nothing under the output's name.
TEST(Imagens, CtrlCParaOComandoSemDeixarArquivo) {
    teste::Pasta pasta;
    QDir().mkpath(pasta.caminho("fotos"));
    QDir().mkpath(pasta.caminho("saida"));
    // Enough photos that the run is still reading when the signal comes: hard links to
    // one, so the fixture costs one file.
    const QByteArray primeira = QFile::encodeName(salvar(ruido(1200, 900), pasta.caminho("fotos/f0000.jpg")));
    for (int i = 1; i < 400; ++i)
        ASSERT_EQ(::link(primeira.constData(),
                         QFile::encodeName(pasta.caminho(QStringLiteral("fotos/f%1.jpg").arg(i, 4, 10, QChar('0')))).constData()),
                  0);
    QProcess filho;
    // As at a terminal: a test runner started in the background may hand down Ctrl-C ignored.
    filho.setChildProcessModifier([] { ::signal(SIGINT, SIG_DFL); });
    filho.start(teste::executavel_arquedoc(), {QStringLiteral("imagens"), QStringLiteral("--opt"), QStringLiteral("perfil=Sem limite"),
                                               pasta.caminho("fotos"), QStringLiteral("-o"), pasta.caminho("saida/relatorio.pdf")});
    ASSERT_TRUE(filho.waitForStarted(10000));
    filho.setReadChannel(QProcess::StandardError);  // the progress goes there
    QByteArray erros;
    while (!erros.contains("Lendo 2 de") && filho.state() == QProcess::Running && filho.waitForReadyRead(20000))
        erros += filho.readAllStandardError();
    ASSERT_TRUE(erros.contains("Lendo 2 de")) << erros.toStdString();
    ASSERT_FALSE(erros.contains("Gerando")) << "a leitura terminou antes do sinal";
    ::kill(pid_t(filho.processId()), SIGINT);
    ASSERT_TRUE(filho.waitForFinished(20000));
    erros += filho.readAllStandardError();
    EXPECT_EQ(filho.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(filho.exitCode(), 128 + SIGINT) << erros.toStdString();
    EXPECT_TRUE(erros.contains("Interrompido.")) << erros.toStdString();
    EXPECT_TRUE(QDir(pasta.caminho("saida")).entryList(QDir::Files | QDir::Hidden | QDir::System).isEmpty())
        << QDir(pasta.caminho("saida")).entryList(QDir::Files | QDir::Hidden).join(' ').toStdString();
}
