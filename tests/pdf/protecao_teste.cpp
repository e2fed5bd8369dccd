/*
 * Checks password protection and its removal, and the cleaning of metadata from PDFs and photos.
 * The samples are built with known traces, such as an author, an annotation, private data or an
 * EXIF camera model, and the outputs are then searched for them byte by byte. Poppler tools, qpdf
 * and identify confirm from outside that files open, stay locked or have the right size. The
 * command-line tests pass the password through an environment variable and look for it in
 * everything the program prints.
 */
#include "amostras_paginas.h"
#include "apoio/apoio.h"
#include "comum/erro.h"
#include "pdf/protecao.h"

#include <QFile>
#include <QtEndian>
#include <gtest/gtest.h>

using namespace arquedoc;

namespace {

// An empty result means that f threw no Erro, so comparing with a full message also proves that
// the call failed.
QString erro_de(const std::function<void()>& f) {
    try {
        f();
    } catch (const Erro& e) {
        return e.mensagem();
    }
    return {};
}

// A file that will not open reads as empty, just like an empty file, so a search for absent text
// needs some other check that the file is there.
QByteArray ler(const QString& c) {
    QFile f(c);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A JPEG of `w` x `h` with an EXIF segment: orientation 6 (turn right to show) and a
// camera model text.
QByteArray jpeg_com_exif(const teste::Pasta& p, int w, int h) {
    const QString c = p.caminho("cru.jpg");
    int codigo = -1;
    teste::rodar("convert", {"-size", QStringLiteral("%1x%2").arg(w).arg(h), "gradient:red-blue", c}, &codigo);
    // Empty bytes tell the test that ImageMagick's convert failed; the caller asserts on that
    // before going on.
    if (codigo != 0) return {};
    QByteArray jpeg = ler(c);
    // TIFF little-endian, IFD0 with 2 entries: Orientation = 6, Model -> "CelularSecreto".
    QByteArray t("II*\0\x08\0\0\0", 8);
    // Both helpers append the low byte first, as the "II" header announces.
    auto u16 = [&](int v) { t += char(v & 0xFF), t += char(v >> 8); };
    auto u32 = [&](quint32 v) { for (int i = 0; i < 4; ++i) t += char((v >> (8 * i)) & 0xFF); };
    u16(2);
    // Each directory entry takes 12 bytes: tag, type, count and a 4-byte value field. A 16-bit
    // value sits in the first half of that field, and the last u16(0) pads the rest.
    u16(0x0112), u16(3), u32(1), u16(6), u16(0);
    const QByteArray modelo("CelularSecreto\0", 15);
    // Text longer than 4 bytes is stored elsewhere and the entry holds its offset: 8 for the
    // header, 2 for the entry count, 24 for two entries and 4 for the next-directory link give 38,
    // exactly where the text is appended. The 15 bytes include the closing zero.
    u16(0x0110), u16(2), u32(quint32(modelo.size())), u32(8 + 2 + 24 + 4);
    u32(0);
    t += modelo;
    const QByteArray app1 = QByteArray("Exif\0\0", 6) + t;
    QByteArray seg("\xFF\xE1", 2);
    // JPEG segment lengths are big-endian, unlike the TIFF data inside, and count their own two
    // bytes but not the marker. Here the payload has 6 + 38 + 15 = 59 bytes, so the length is 61.
    seg += char((app1.size() + 2) >> 8), seg += char((app1.size() + 2) & 0xFF);
    // Position 2 is just after the two-byte start-of-image marker, which must stay first.
    jpeg.insert(2, seg + app1);
    return jpeg;
}

}  // namespace

TEST(Protecao, SenhaAes256AbreSoComASenha) {
    teste::Pasta p;
    const QString e = p.escrever("doc.pdf", amostra::pdf_numerado(3));
    const QString s = p.caminho("protegido.pdf");
    // The accented letters test the encoding of the password: qpdf and poppler must open the file
    // with the same text typed on their side.
    const ResultadoProtecao r = proteger_pdf(e, s, QStringLiteral("segredo çé"));
    EXPECT_EQ(r.paginas, 3);
    int codigo = -1;
    const QString enc = QString::fromUtf8(teste::rodar("qpdf", {"--show-encryption", "--password=segredo çé", s}, &codigo));
    // Revision 6 with AESv3 is the AES-256 scheme of PDF 2.0; an older cipher would show other
    // values.
    EXPECT_TRUE(enc.contains("R = 6")) << enc.toStdString();
    EXPECT_TRUE(enc.contains("AESv3")) << enc.toStdString();
    teste::rodar("pdftotext", {s, "-"}, &codigo);
    EXPECT_NE(codigo, 0);  // poppler does not open it without the password
    const QString texto = QString::fromUtf8(teste::rodar("pdftotext", {"-upw", "segredo çé", s, "-"}, &codigo));
    EXPECT_EQ(codigo, 0);
    EXPECT_TRUE(texto.contains("Pagina 3"));
    teste::rodar("qpdf", {"--check", "--password=segredo çé", s}, &codigo);
    EXPECT_EQ(codigo, 0);
    // Other tools refuse it, naming the file.
    EXPECT_TRUE(erro_de([&] { ler_metadados(s); }).contains("protegido.pdf"));

    EXPECT_EQ(erro_de([&] { remover_senha(s, p.caminho("x.pdf"), "errada"); }), QString("Senha incorreta."));
    EXPECT_FALSE(QFile::exists(p.caminho("x.pdf")));
    // On a file without a password the answer is that it is not protected, whatever password was
    // given.
    EXPECT_EQ(erro_de([&] { remover_senha(e, p.caminho("x.pdf"), "qualquer"); }),
              QString("Este PDF não está protegido por senha."));
    remover_senha(s, p.caminho("aberto.pdf"), QStringLiteral("segredo çé"));
    EXPECT_TRUE(teste::texto_pdf(p.caminho("aberto.pdf")).contains("Pagina 2"));
    // No trace of the password in the files written.
    EXPECT_FALSE(ler(s).contains("segredo"));
}

TEST(Protecao, SenhaPelaLinhaDeComandoNuncaAparece) {
    teste::Pasta p;
    const QString e = p.escrever("doc.pdf", amostra::pdf_numerado(2));
    // Distinctive enough that finding it in the output can only mean the password was printed.
    const QString senha = QStringLiteral("Xy7-senha-unica");
    teste::Execucao r = teste::rodar_arquedoc({"run", "senha", e}, {{"ARQUEDOC_SENHA", senha}});
    EXPECT_EQ(r.codigo, 0) << r.erros.toStdString();
    EXPECT_FALSE(r.saida.contains(senha) || r.erros.contains(senha));
    const QString s = p.caminho("doc - protegido.pdf");
    int codigo = -1;
    teste::rodar("pdfinfo", {"-upw", senha, s}, &codigo);
    EXPECT_EQ(codigo, 0);
    // A wrong password must be reported without being repeated in the message.
    r = teste::rodar_arquedoc({"run", "abrir_senha", s}, {{"ARQUEDOC_SENHA", "outra"}});
    EXPECT_EQ(r.codigo, 1);
    EXPECT_TRUE(r.erros.contains("Senha incorreta.")) << r.erros.toStdString();
    EXPECT_FALSE(r.saida.contains("outra") || r.erros.contains("outra"));
    r = teste::rodar_arquedoc({"run", "abrir_senha", s}, {{"ARQUEDOC_SENHA", senha}});
    EXPECT_EQ(r.codigo, 0) << r.erros.toStdString();
    EXPECT_TRUE(teste::texto_pdf(p.caminho("doc - protegido - sem senha.pdf")).contains("Pagina 2"));
    // Given as an option, it is refused before anything runs.
    r = teste::rodar_arquedoc({"run", "senha", "--opt", "senha=" + senha, e, "-o", p.caminho("y.pdf")});
    EXPECT_NE(r.codigo, 0);
    EXPECT_FALSE(QFile::exists(p.caminho("y.pdf")));
}

TEST(Metadados, PdfSaiSemAutorXmpNemRastros) {
    teste::Pasta p;
    const QString e = p.escrever("doc.pdf", amostra::pdf_numerado(2));
    // XMP on the catalogue and a page, private data, an annotation with its author.
    const QString com = p.caminho("com.pdf");
    int codigo = -1;
    // Replaces the catalogue (object 1) and the first page (object 4) and adds objects 8 and 9.
    // The numbers and the references to 2, 3 and 5 depend on the layout produced by pdf_numerado;
    // if that changes, this text has to follow.
    const QString json = p.escrever("m.json", R"({"qpdf": [{"jsonversion": 2, "pushedinheritedpageresources": false, "calledgetallpages": false, "maxobjectid": 9}, {
        "obj:1 0 R": {"value": {"/Type": "/Catalog", "/Pages": "2 0 R", "/Metadata": "8 0 R"}},
        "obj:4 0 R": {"value": {"/Type": "/Page", "/Parent": "2 0 R", "/MediaBox": [0, 0, 595, 842], "/Resources": {"/Font": {"/F1": "3 0 R"}}, "/Contents": "5 0 R", "/PieceInfo": {"/Gerador": {"/Private": "u:C:\\Users\\fulano"}}, "/Annots": ["9 0 R"]}},
        "obj:8 0 R": {"stream": {"dict": {"/Type": "/Metadata", "/Subtype": "/XML"}, "data": "PHg6eG1wbWV0YT5GdWxhbm88L3g6eG1wbWV0YT4="}},
        "obj:9 0 R": {"value": {"/Type": "/Annot", "/Subtype": "/Text", "/Rect": [10, 10, 30, 30], "/T": "u:Fulano Revisor", "/Contents": "u:ok"}}}]})");
    teste::rodar("qpdf", {e, "--update-from-json=" + json, com}, &codigo);
    ASSERT_EQ(codigo, 0);
    const MapaMetadados antes = ler_metadados(com);
    // Guards the access to the first and last entries below.
    ASSERT_GE(antes.size(), 5u);
    EXPECT_EQ(antes[0], std::make_pair(QString("Author"), QString("Fulano de Tal")));
    EXPECT_EQ(antes.back(), std::make_pair(QString("Criptografado"), QString("não")));

    // The last argument keeps the title: Title is missing from the removed names, and "Contrato"
    // is still found in the output.
    const ResultadoLimpeza r = limpar_metadados(com, p.caminho("limpo.pdf"), true);
    EXPECT_TRUE(r.removidos.contains("Author") && r.removidos.contains("Producer") && r.removidos.contains("XMP"));
    EXPECT_FALSE(r.removidos.contains("Title"));
    // Expanded first, because a trace inside a compressed stream would escape a byte search.
    const QByteArray bytes = teste::rodar("qpdf", {"--qdf", "--object-streams=disable", p.caminho("limpo.pdf"), "-"});
    for (const char* rastro : {"Fulano", "Gerador", "/Metadata", "PieceInfo", "xmpmeta"})
        EXPECT_FALSE(bytes.contains(rastro)) << rastro;
    EXPECT_TRUE(bytes.contains("Contrato"));  // the title kept
    EXPECT_EQ(amostra::textos_por_pagina(p.caminho("limpo.pdf")).size(), 2);
}

TEST(Metadados, FotoSaiEmPeSemExif) {
    teste::Pasta p;
    const QByteArray jpeg = jpeg_com_exif(p, 40, 20);
    ASSERT_FALSE(jpeg.isEmpty());
    const QString e = p.escrever("foto.jpg", jpeg);
    // Proves that the camera text reached the sample; otherwise its absence after cleaning would
    // mean nothing.
    ASSERT_TRUE(ler(e).contains("CelularSecreto"));
    const QString s = limpar_metadados_imagem(e, p.caminho("foto - limpo.jpg"));
    const QByteArray limpo = ler(s);
    EXPECT_FALSE(limpo.contains("Exif") || limpo.contains("CelularSecreto"));
    // Orientation 6 applied to the pixels: 40x20 stored shows as 20x40.
    EXPECT_EQ(QString::fromUtf8(teste::rodar("identify", {"-format", "%w %h", s})), QString("20 40"));

    // Through the tool: the suggested .pdf output takes the photo's extension.
    teste::Execucao x = teste::rodar_arquedoc({"run", "metadados", e});
    EXPECT_EQ(x.codigo, 0) << x.erros.toStdString();
    EXPECT_TRUE(x.saida.startsWith("1 campo(s) removido(s): EXIF completo (data, aparelho e GPS)")) << x.saida.toStdString();
    EXPECT_TRUE(QFile::exists(p.caminho("foto - limpo.jpg")));
}
