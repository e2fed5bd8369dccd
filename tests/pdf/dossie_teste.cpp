/*
 * Checks how loose files are bound into one PDF volume with a cover, an index, bookmarks and a
 * certificate. The first tests cover two inputs to the layout: the group chosen from a file name
 * and the number of index pages, which shifts the page where each document starts. The main test
 * then builds a volume from temporary files and reads it back with outside tools, comparing the
 * returned index with the pages themselves. The picture converter is passed to the assembly as a
 * function and is also called directly, to check what it does with JPEG bytes.
 */
#include "amostras_paginas.h"
#include "apoio/apoio.h"
#include "comum/erro.h"
#include "pdf/certidao.h"
#include "pdf/classificacao_pecas.h"
#include "pdf/dossie.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <vips/vips8>

using namespace arquedoc;

namespace arquedoc {
// Declared by hand, so the signature and namespace must match the definition, or the tests do not
// link.
void imagem_para_pdf_dossie(const QString& imagem, const QString& pdf);
}

// A name can fit several groups and the expected one shows which wins: "Procuração - RG" goes with
// the powers of attorney, not with personal documents. Upper case, a leading folder and accents
// stored as separate combining characters must not change the result, and a name that fits no
// group, such as "foto.jpg", falls into "Outros documentos".
TEST(Dossie, ClassificacaoPeloNome) {
    const std::pair<QString, QString> casos[] = {
        {"Contrato social.pdf", "Contratos"},
        {"Procuração - RG.pdf", "Procurações e substabelecimentos"},
        {"PROCURAÇÃO AD JUDICIA.PDF", "Procurações e substabelecimentos"},
        {QString::fromUtf8("procurac\u0327a\u0303o.pdf"), "Procurações e substabelecimentos"},  // decomposed
        {"Margem.pdf", "Documentos pessoais e societários"},
        {"todas.pdf", "Comprovantes e pagamentos"},
        {"CND federal.pdf", "Certidões"},
        {"WhatsApp do cliente.jpg", "Correspondência e notificações"},
        {"pasta/Sentença.pdf", "Peças processuais"},
        {"foto.jpg", "Outros documentos"},
    };
    for (const auto& [nome, grupo] : casos) EXPECT_EQ(classificar_peca(nome), grupo) << nome.toStdString();
}

TEST(Dossie, PaginasDoIndice) {
    // 45 rows on the first page of one group, 48 on each further page.
    EXPECT_EQ(paginas_do_indice_dossie(QStringList(30, "Contratos")), 1);
    EXPECT_EQ(paginas_do_indice_dossie(QStringList(45, "Contratos")), 1);
    EXPECT_EQ(paginas_do_indice_dossie(QStringList(46, "Contratos")), 2);
    // 45 + 48 = 93 rows fill two pages exactly, so the 94th opens a third. An error of one here
    // would put every start page in the index off by one.
    EXPECT_EQ(paginas_do_indice_dossie(QStringList(93, "Contratos")), 2);
    EXPECT_EQ(paginas_do_indice_dossie(QStringList(94, "Contratos")), 3);
}

TEST(Dossie, VolumeComIndiceMarcadoresCertidaoEDeixadosDeFora) {
    teste::Pasta p;
    const QString contrato = p.escrever("Contrato de honorários.pdf", amostra::pdf_numerado(2));
    const QString outro = p.escrever("anotacoes.pdf", amostra::pdf_numerado(1));
    const QString procuracao = p.escrever("Procuração.pdf", amostra::pdf_numerado(1));
    // Has the extension and the header of a PDF but no readable structure, so it passes a look at
    // its name and first bytes and has to be refused when opened.
    const QString ruim = p.escrever("Recibo quebrado.pdf", "%PDF-1.4 lixo");
    const QString docx = p.escrever("Petição.docx", "PK");
    // Two files with the same name in different folders, with 1 and 3 pages, so that the start
    // page and the hash tell them apart.
    const QString recibo1 = p.escrever("a/Recibo.pdf", amostra::pdf_numerado(1));
    const QString recibo2 = p.escrever("b/Recibo.pdf", amostra::pdf_numerado(3));
    // A transparent picture: flattened on white, not black.
    const QString foto = p.caminho("foto.png");
    // Four bands of zeros: the PNG takes the fourth as alpha, so the picture is black yet fully
    // transparent. Dropping the alpha without a white background would give a black rectangle.
    vips::VImage::black(40, 30, vips::VImage::option()->set("bands", 4)).write_to_file(foto.toUtf8().constData());
    const QString destino = p.caminho("dossie.pdf");
    // The files are passed out of group order on purpose, so the order checked below has to come
    // from the assembly.
    const ResultadoDossie r = montar_dossie({outro, contrato, ruim, foto, procuracao, docx, recibo1, recibo2}, destino,
                                            {{"nome", "Maria Souza"}, {"documento", "123.456.789-09"}}, true,
                                            imagem_para_pdf_dossie);
    EXPECT_EQ(r.documentos, 6);
    // In volume order: contract 2, power of attorney 1, receipts 1 and 3, notes 1, photo 1, though
    // the sum is written contract first. The cover and the index are not counted, so 9 sheets
    // become 11 pages.
    EXPECT_EQ(r.folhas, 2 + 1 + 1 + 3 + 1 + 1);
    EXPECT_EQ(r.tipos, 4);
    // Not the order of the input, where the broken receipt came before the Word file.
    EXPECT_EQ(r.nao_incluidos, QStringList({"Petição.docx", "Recibo quebrado.pdf"}));
    ASSERT_EQ(r.indice.size(), 6u);
    EXPECT_EQ(r.paginas_indice, 1);
    EXPECT_EQ(r.indice[0].nome, QString("Procuração.pdf"));
    EXPECT_EQ(r.indice[0].inicio, 3);  // cover, one index page
    // Each start is the previous start plus the previous page count: the power of attorney takes
    // page 3, the contract 4 and 5, the receipts 6 and then 7 to 9.
    EXPECT_EQ(r.indice[1].inicio, 4);
    EXPECT_EQ(r.indice[2].inicio, 6);  // the first receipt
    EXPECT_EQ(r.indice[3].inicio, 7);
    for (const EntradaDossie& e : r.indice) {
        // sha256sum prints 64 hex digits and then the file name, so left(64) keeps the digest
        // alone.
        const QString sha = QString::fromUtf8(teste::rodar("sha256sum", {e.caminho}).left(64));
        EXPECT_EQ(e.hash, sha) << e.nome.toStdString();
    }

    // Starts at -1 so that a qpdf that never reported a code cannot pass for success.
    int codigo = -1;
    teste::rodar("qpdf", {"--check", destino}, &codigo);
    EXPECT_EQ(codigo, 0);
    const QStringList textos = amostra::textos_por_pagina(destino);
    // Cover, index and 9 sheets. It must be an ASSERT, since the checks below index this list up
    // to textos[9].
    ASSERT_EQ(textos.size(), 11);
    EXPECT_TRUE(textos[0].contains("DOSSIÊ")) << textos[0].toStdString();
    EXPECT_TRUE(textos[0].contains("Maria Souza"));
    EXPECT_TRUE(textos[0].contains("Recibo quebrado.pdf")) << textos[0].toStdString();
    EXPECT_TRUE(textos[1].contains("PROCURAÇÕES E SUBSTABELECIMENTOS")) << textos[1].toStdString();
    EXPECT_TRUE(textos[1].contains("fls. 7 a 9")) << textos[1].toStdString();
    // The list counts from 0 and the stamp from 1, cover included: textos[2] is page 3 of the
    // volume and reads "fls. 3".
    EXPECT_TRUE(textos[2].contains("fls. 3")) << textos[2].toStdString();
    EXPECT_TRUE(textos[9].contains("fls. 10")) << textos[9].toStdString();
    // A group's bookmark points to the first page of its first document, so group and document
    // share a number, as with "Contratos" and the contract at 4.
    EXPECT_EQ(amostra::marcadores(destino),
              QStringList({"Procurações e substabelecimentos -> 3", "Procuração.pdf -> 3", "Contratos -> 4",
                           "Contrato de honorários.pdf -> 4", "Comprovantes e pagamentos -> 6", "Recibo.pdf -> 6",
                           "Recibo.pdf -> 7", "Outros documentos -> 10", "anotacoes.pdf -> 10", "foto.png -> 11"}));

    // The photo's page is white where the picture was transparent.
    teste::rodar("pdftoppm", {"-f", "11", "-l", "11", "-r", "20", "-png", destino, p.caminho("pag")});
    // Found by pattern because pdftoppm adds the page number to the name, padded to a width that
    // depends on the document's page count.
    const QStringList png = QDir(p.caminho()).entryList({"pag*.png"});
    ASSERT_EQ(png.size(), 1);
    // The average runs over the whole page, where 255 is pure white; a large black picture would
    // pull it below 240.
    EXPECT_GT(vips::VImage::new_from_file(p.caminho(png[0]).toUtf8().constData()).avg(), 240.0);

    // Both receipts keep their fingerprint in the certificate.
    ASSERT_TRUE(r.certidao.has_value());
    EXPECT_EQ(*r.certidao, p.caminho("dossie - certidao.pdf"));
    const QString cert = teste::texto_pdf(*r.certidao);
    EXPECT_TRUE(cert.contains("Montagem de dossiê — Maria Souza")) << cert.toStdString();
    // The two receipts have the same name, so the first 24 digits of each hash are what shows that
    // both are listed.
    EXPECT_TRUE(cert.contains(r.indice[2].hash.left(24))) << cert.toStdString();
    EXPECT_TRUE(cert.contains(r.indice[3].hash.left(24))) << cert.toStdString();
}

TEST(Dossie, FalhasEPelaLinhaDeComando) {
    teste::Pasta p;
    EXPECT_THROW(montar_dossie({}, p.caminho("d.pdf"), {}, false, imagem_para_pdf_dossie), Erro);
    // Written out instead of EXPECT_THROW because the message is checked too; ADD_FAILURE catches
    // the case where nothing is thrown.
    try {
        montar_dossie({p.escrever("a.docx", "x")}, p.caminho("d.pdf"), {}, false, imagem_para_pdf_dossie);
        ADD_FAILURE();
    } catch (const Erro& e) {
        EXPECT_EQ(QString(e.what()), QString("Nenhum documento pôde ser incluído — só entram PDF e imagens."));
    }
    // Neither refused call may leave an output file behind.
    EXPECT_FALSE(QFile::exists(p.caminho("d.pdf")));

    const QString pdf = p.escrever("Contrato.pdf", amostra::pdf_numerado(1));
    const QString docx = p.escrever("Carta.docx", "x");
    const teste::Execucao x = teste::rodar_arquedoc({"run", "dossie", pdf, docx, "-o", p.caminho("cli.pdf")});
    // Code 3 is a result with a warning: the volume was made, but the Word file stayed out and is
    // named on the error output.
    EXPECT_EQ(x.codigo, 3) << x.erros.toStdString();
    EXPECT_TRUE(x.saida.contains("1 documento(s) em 1 grupo(s)   ·   1 folha(s)")) << x.saida.toStdString();
    EXPECT_TRUE(x.erros.contains("• Carta.docx")) << x.erros.toStdString();
    // Without a name the certificate says "cliente".
    EXPECT_TRUE(teste::texto_pdf(p.caminho("cli - certidao.pdf")).contains("Montagem de dossiê — cliente"));
}

TEST(Dossie, FotoJpegEntraComOsPropriosBytesECortadaERecusada) {
    teste::Pasta p;
    const QString jpg = p.caminho("foto.jpg");
    (vips::VImage::black(64, 48, vips::VImage::option()->set("bands", 3)) + 120)
        .cast(VIPS_FORMAT_UCHAR)
        .copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB))
        .write_to_file(jpg.toUtf8().constData());
    imagem_para_pdf_dossie(jpg, p.caminho("foto.pdf"));
    // With -j, pdfimages writes a JPEG stream just as the PDF stores it, so equal bytes prove that
    // the photo was not compressed a second time.
    teste::rodar("pdfimages", {"-j", p.caminho("foto.pdf"), p.caminho("img")});
    QFile original(jpg), extraida(p.caminho("img-000.jpg"));
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    ASSERT_TRUE(extraida.open(QIODevice::ReadOnly));
    EXPECT_EQ(original.readAll(), extraida.readAll());

    QFile::copy(jpg, p.caminho("inteira.jpg"));
    QFile cortada(p.caminho("cortada.jpg"));
    QFile inteira(p.caminho("inteira.jpg"));
    ASSERT_TRUE(inteira.open(QIODevice::ReadOnly));
    const QByteArray bytes = inteira.readAll();
    ASSERT_TRUE(cortada.open(QIODevice::WriteOnly));
    // The first half still begins with the JPEG signature, so the extension and the first bytes
    // look right; the converter has to notice that the data ends early.
    cortada.write(bytes.left(bytes.size() / 2));
    // Closed before the conversion, because buffered bytes must reach the disk before the file is
    // opened again by its path.
    cortada.close();
    EXPECT_THROW(imagem_para_pdf_dossie(p.caminho("cortada.jpg"), p.caminho("cortada.pdf")), Erro);
}
