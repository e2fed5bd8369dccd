/*
 * Tests PDF signing and signature checking from the library calls up to the tool registry and the
 * command line. A shared fixture makes a small certificate authority and a signer with the openssl
 * program; each test then signs small PDFs in a folder of its own. Results are judged twice, by
 * the project's own check and by outside readers (pdfsig, qpdf), so an error shared by signing and
 * checking code still shows. Other tests damage, extend or re-sign a signed file byte by byte, use
 * a software token in place of a .pfx, or try an expired certificate. Refusals are checked by
 * their message and by the absence of an output file.
 */
#include "apoio/apoio.h"
#include "app/registro.h"
#include "app/tarefa.h"
#include "comum/erro.h"
#include "ferramentas.h"
#include "pdf/assinatura.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <cstdlib>
#include <gtest/gtest.h>
#include <qpdf/QPDF.hh>

using namespace arquedoc;

namespace {

// A file that cannot be opened reads as empty and raises no failure of its own.
QByteArray ler(const QString& c) {
    QFile f(c);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Gives the message of an Erro thrown by `f`, or an empty text when nothing was thrown, so
// comparing with the expected message also fails if the call went through. Exceptions of other
// types are not caught and fail the test.
QString erro_de(const std::function<void()>& f) {
    try {
        f();
    } catch (const Erro& e) {
        return e.mensagem();
    }
    return {};
}

// ASSERT_EQ only leaves this function: the test is marked as failed, but the caller goes on to its
// next step. The code starts at -1 so that a run which never sets it counts as a failure.
void openssl(const QStringList& args) {
    int codigo = -1;
    QByteArray erros;
    teste::rodar("openssl", args, &codigo, &erros);
    ASSERT_EQ(codigo, 0) << args.join(' ').toStdString() << "\n" << erros.toStdString();
}

// A test authority, a signer under it (modern AES and legacy RC2-40 .pfx) and an
// unrelated file without a key, made once for the suite.
class Certificados : public ::testing::Test {
protected:
    // Held by pointer so the folder is made when the suite starts and destroyed when it ends, not
    // at program start and exit.
    static inline teste::Pasta* pasta = nullptr;
    static inline QString moderno, legado, ca;
    // Has a blank and accented letters, so the UTF-8 form given to openssl and the QString given
    // to the signing code must lead to the same password.
    static constexpr const char* SENHA = "segredo ção";

    // The order matters: the authority first, then the signer's request, then the certificate
    // issued from it, and last the two .pfx files that pack key and certificates together.
    static void SetUpTestSuite() {
        pasta = new teste::Pasta;
        const auto c = [](const char* n) { return pasta->caminho(n); };
        openssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", c("ca.key"), "-out", c("ca.pem"), "-days",
                 "3650", "-subj", "/CN=AC Teste Local", "-addext", "basicConstraints=critical,CA:TRUE", "-addext",
                 "keyUsage=critical,keyCertSign,cRLSign"});
        // -utf8 makes openssl read the accented organisation name as UTF-8; a test compares that
        // name letter by letter.
        openssl({"req", "-newkey", "rsa:2048", "-nodes", "-keyout", c("ass.key"), "-out", c("ass.csr"), "-utf8", "-subj",
                 "/O=Escritório Modelo/CN=MARIA DA SILVA:12345678909"});
        pasta->escrever("ext.cnf", "keyUsage=critical,digitalSignature,nonRepudiation\n");
        // The fixed serial number lets a test compare it: 0x0A1B2C is shown as "A1B2C", without
        // the leading zero.
        openssl({"x509", "-req", "-in", c("ass.csr"), "-CA", c("ca.pem"), "-CAkey", c("ca.key"), "-set_serial", "0x0A1B2C",
                 "-days", "365", "-extfile", c("ext.cnf"), "-out", c("ass.pem")});
        // -certfile packs the authority's certificate beside the signer's, which is why the
        // summary counts a chain of 1.
        openssl({"pkcs12", "-export", "-inkey", c("ass.key"), "-in", c("ass.pem"), "-certfile", c("ca.pem"), "-out",
                 c("moderno.pfx"), "-passout", QStringLiteral("pass:") + QString::fromUtf8(SENHA)});
        openssl({"pkcs12", "-export", "-legacy", "-inkey", c("ass.key"), "-in", c("ass.pem"), "-certfile", c("ca.pem"),
                 "-out", c("legado.pfx"), "-passout", QStringLiteral("pass:") + QString::fromUtf8(SENHA)});
        moderno = c("moderno.pfx");
        legado = c("legado.pfx");
        ca = c("ca.pem");
    }
    static void TearDownTestSuite() {
        delete pasta;
        pasta = nullptr;
    }

    // Without `pfx` the modern file is used. Fields not set here keep the defaults of
    // ParametrosAssinatura, and tests change single fields on the returned copy.
    ParametrosAssinatura parametros(const QString& entrada, const QString& saida, const QString& pfx = {}) const {
        ParametrosAssinatura p;
        p.entrada = entrada;
        p.saida = saida;
        p.certificado = pfx.isEmpty() ? moderno : pfx;
        p.senha = QString::fromUtf8(SENHA);
        return p;
    }
};

// The same document with its cross-reference as a stream (object streams on).
QString com_xref_stream(const teste::Pasta& p, const QString& entrada) {
    // The name is fixed, so a second call in the same folder replaces the first result.
    const QString saida = p.caminho("xref_stream.pdf");
    int codigo = -1;
    teste::rodar("qpdf", {"--object-streams=generate", entrada, saida}, &codigo);
    // An exit code other than 0, warnings included, gives an empty path, which the caller must
    // check.
    return codigo == 0 ? saida : QString();
}

// The exit code is received but not used; callers judge by the text pdfsig prints.
QString pdfsig(const QString& caminho) {
    int codigo = -1;
    return QString::fromUtf8(teste::rodar("pdfsig", {caminho}, &codigo));
}

// A text of the first signature dictionary, as an independent parse reads it.
QString chave_da_assinatura(const QString& caminho, const char* chave) {
    QPDF pdf;
    pdf.processFile(caminho.toUtf8().constData());
    for (QPDFObjectHandle f : pdf.getRoot().getKey("/AcroForm").getKey("/Fields").getArrayAsVector()) {
        QPDFObjectHandle v = f.getKey("/V");
        // Skips fields that have no signature value yet. A key missing from the dictionary comes
        // back as an empty text, like an empty one.
        if (v.isDictionary()) return QString::fromStdString(v.getKey(chave).getUTF8Value());
    }
    // Not empty on purpose of comparison: a test expecting an empty /Location cannot pass on a
    // file that has no signature at all.
    return QStringLiteral("(sem assinatura)");
}

// Appends an update of our own after the signed bytes: page 1 gets new content.
QByteArray alterar_pagina_depois(const QByteArray& assinado) {
    QPDF pdf;
    pdf.processMemoryFile("x", assinado.constData(), size_t(assinado.size()));
    QPDFObjectHandle pagina = pdf.getAllPages().at(0);
    // /Size is one more than the highest object number, so it is the first free number for the new
    // content stream.
    const int n = int(pdf.getTrailer().getKey("/Size").getIntValue());
    // The last "startxref" belongs to the newest revision. Adding 10 skips its nine letters and a
    // one-byte line break; what follows, up to the next break, is the offset that goes into /Prev.
    const qsizetype i = assinado.lastIndexOf("startxref");
    const QByteArray prev = assinado.mid(i + 10).split('\n').first().trimmed();
    QByteArray b = assinado;
    // An object's offset is the file length just before it is appended; the xref entries below
    // need exactly these values.
    const qint64 o1 = b.size();
    const QByteArray conteudo = "BT /F1 30 Tf 50 700 Td (FRAUDE) Tj ET";
    b += QByteArray::number(n) + " 0 obj\n<< /Length " + QByteArray::number(conteudo.size()) + " >>\nstream\n" + conteudo +
         "\nendstream\nendobj\n";
    const qint64 o2 = b.size();
    std::string dict = "<<";
    // The page is written again under its own number, which makes the newer definition win. Other
    // keys are copied as they stand, with indirect values as references such as "7 0 R", so only
    // the content changes.
    for (const auto& k : pagina.getKeys())
        if (k != "/Contents") dict += " " + k + " " + pagina.getKey(k).unparse();
    dict += " /Contents " + std::to_string(n) + " 0 R >>";
    b += QByteArray::number(pagina.getObjectID()) + " 0 obj\n" + QByteArray::fromStdString(dict) + "\nendobj\n";
    const qint64 x = b.size();
    // Two subsections of one entry each, for the page and the new stream. An entry takes exactly
    // 20 bytes: ten digits of offset, a blank, five of generation, a blank, "n" and a two-byte
    // line end. Offset 1234 is thus written 0000001234. /Prev leads readers to the older table for
    // the remaining objects.
    b += "xref\n" + QByteArray::number(pagina.getObjectID()) + " 1\n" + QByteArray::number(o2).rightJustified(10, '0') +
         " 00000 n\r\n" + QByteArray::number(n) + " 1\n" + QByteArray::number(o1).rightJustified(10, '0') +
         " 00000 n\r\ntrailer\n<< /Size " + QByteArray::number(n + 1) + " /Root " +
         QByteArray::fromStdString(pdf.getRoot().unparse()) + " /Prev " + prev + " >>\nstartxref\n" +
         QByteArray::number(x) + "\n%%EOF\n";
    return b;
}

}  // namespace

// Both cross-reference kinds, both .pfx kinds, with and without the stamp: the
// original bytes stay a prefix (the signer copies and digests them in pieces), and an
// independent reader finds a whole, valid PAdES signature in the field "Assinatura".
TEST_F(Certificados, AssinaEPdfsigConfere) {
    teste::Pasta p;
    const QString classica = p.escrever("classico.pdf", teste::pdf_feito_a_mao(2, 2));
    const QString fluxo = com_xref_stream(p, classica);
    ASSERT_FALSE(fluxo.isEmpty());
    // A file whose last byte is not a line break: the update starts on a line of its own.
    QByteArray cortado = ler(classica);
    while (cortado.endsWith('\n') || cortado.endsWith('\r')) cortado.chop(1);
    const QString sem_quebra = p.escrever("sem_quebra.pdf", cortado);
    struct Caso { QString entrada, pfx; bool carimbo; };
    // Each .pfx kind meets both the classic table and the xref stream, and each is used with and
    // without a stamp. The last case repeats the first on the file that lacks its final line
    // break.
    const Caso casos[] = {{classica, moderno, true}, {classica, legado, false}, {fluxo, moderno, false},
                          {fluxo, legado, true}, {sem_quebra, moderno, true}};
    int k = 0;
    for (const Caso& c : casos) {
        // The trace takes the number before k++ below, so a failure names the index of its case in
        // the table.
        SCOPED_TRACE(k);
        const QString saida = p.caminho(QStringLiteral("assinado%1.pdf").arg(k++));
        ParametrosAssinatura par = parametros(c.entrada, saida, c.pfx);
        par.carimbo_visivel = c.carimbo;
        // An empty reason must fall back to the standard text, which the /Reason check below
        // expects.
        par.motivo = QString();
        const ResultadoAssinatura r = assinar_pdf(par);
        EXPECT_EQ(r.campo, QStringLiteral("Assinatura"));
        EXPECT_EQ(r.certificado.titular, QStringLiteral("MARIA DA SILVA:12345678909"));
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d\\d/\\d\\d/\\d{4} às \\d\\d:\\d\\d$"))
                        .match(r.certificado.carimbo_data).hasMatch()) << r.certificado.carimbo_data.toStdString();
        const QByteArray original = ler(c.entrada), assinado = ler(saida);
        // Signing must only append: rewriting the original part would break signatures already in
        // a file.
        EXPECT_TRUE(assinado.startsWith(original));
        const QString sig = pdfsig(saida);
        EXPECT_TRUE(sig.contains(QStringLiteral("ETSI.CAdES.detached"))) << sig.toStdString();
        // pdfsig prints this when the byte range reaches the end of the file, the same thing
        // `cobre_tudo` reports below.
        EXPECT_TRUE(sig.contains(QStringLiteral("Total document signed"))) << sig.toStdString();
        EXPECT_TRUE(sig.contains(QStringLiteral("Signature Validation: Signature is Valid."))) << sig.toStdString();
        EXPECT_EQ(chave_da_assinatura(saida, "/Reason"), QStringLiteral("Assinatura do documento"));
        EXPECT_EQ(chave_da_assinatura(saida, "/Location"), QString());
        int codigo = -1;
        teste::rodar("qpdf", {"--check", saida}, &codigo);
        // qpdf gives 3 for mere warnings, so 0 means that the appended update has a clean
        // structure.
        EXPECT_EQ(codigo, 0);
        const auto v = verificar_assinaturas(saida);
        ASSERT_EQ(v.size(), 1u);
        EXPECT_FALSE(v[0].erro.has_value()) << v[0].erro.value_or(QString()).toStdString();
        EXPECT_EQ(v[0].campo, QStringLiteral("Assinatura"));
        EXPECT_TRUE(v[0].integro);
        EXPECT_TRUE(v[0].assinatura_confere);
        EXPECT_TRUE(v[0].cobre_tudo);
        EXPECT_FALSE(v[0].cadeia_confiavel);  // the test authority is not a root of this machine
        EXPECT_EQ(v[0].assinante, QStringLiteral("MARIA DA SILVA:12345678909"));
        EXPECT_FALSE(v[0].data.isEmpty());
        // The stamp is drawn only when asked for.
        EXPECT_EQ(assinado.contains("/Subtype /Form /BBox [0 0 200 65]"), c.carimbo);
    }
}

// Reading a certificate and signing with it report a bad password in different words, and both
// messages are fixed here. The legacy file is used for the summary, so the old encryption is
// covered on this path too.
TEST_F(Certificados, ResumoDoCertificadoESenhaErrada) {
    const ResumoCertificado r = ler_certificado_a1(legado, QString::fromUtf8(SENHA));
    EXPECT_EQ(r.titular, QStringLiteral("MARIA DA SILVA:12345678909"));
    EXPECT_EQ(r.organizacao, QStringLiteral("Escritório Modelo"));
    EXPECT_EQ(r.emissor, QStringLiteral("AC Teste Local"));
    EXPECT_EQ(r.serie, QStringLiteral("A1B2C"));
    // Counts certificates besides the signer's own: here just the authority added with -certfile.
    EXPECT_EQ(r.cadeia, 1);
    // Ten characters, as in "01/01/2021"; the day itself depends on when the suite runs.
    EXPECT_EQ(r.valido_ate.size(), 10);
    EXPECT_EQ(erro_de([&] { ler_certificado_a1(moderno, QStringLiteral("errada")); }),
              QStringLiteral("Arquivo de certificado inválido ou senha incorreta."));

    teste::Pasta p;
    const QString entrada = p.escrever("a.pdf", teste::pdf_feito_a_mao(1, 1));
    ParametrosAssinatura par = parametros(entrada, p.caminho("saida.pdf"));
    par.senha = QStringLiteral("errada");
    EXPECT_EQ(erro_de([&] { assinar_pdf(par); }), QStringLiteral("Não consegui abrir o certificado. Confira a senha."));
    // A refusal must not leave an empty or half-written output behind.
    EXPECT_FALSE(QFile::exists(p.caminho("saida.pdf")));
    par.senha = QString::fromUtf8(SENHA);
    // A file that is no .pfx at all gives the same message as a wrong password.
    par.certificado = p.escrever("lixo.pfx", "isto não é um certificado");
    EXPECT_EQ(erro_de([&] { assinar_pdf(par); }), QStringLiteral("Não consegui abrir o certificado. Confira a senha."));
    EXPECT_FALSE(QFile::exists(p.caminho("saida.pdf")));
}

// Signed twice: two fields, two stamps one above the other, both valid; the first
// one no longer covers the whole file, and only a signature follows it.
TEST_F(Certificados, SegundaAssinaturaNaoEscondeAPrimeira) {
    teste::Pasta p;
    const QString entrada = p.escrever("a.pdf", teste::pdf_feito_a_mao(1, 1));
    assinar_pdf(parametros(entrada, p.caminho("uma.pdf")));
    // The input is the file signed just before, so the second signature is appended after the
    // first, and the field name gets the next number.
    const ResultadoAssinatura r2 = assinar_pdf(parametros(p.caminho("uma.pdf"), p.caminho("duas.pdf")));
    EXPECT_EQ(r2.campo, QStringLiteral("Assinatura 2"));
    const QString sig = pdfsig(p.caminho("duas.pdf"));
    EXPECT_EQ(sig.count(QStringLiteral("Signature is Valid.")), 2) << sig.toStdString();
    const QByteArray b = ler(p.caminho("duas.pdf"));
    // Both stamps are 200 x 65 points (560 - 360 and 105 - 40). The second starts at 110, five
    // points above the top of the first at 105, so they do not overlap.
    EXPECT_TRUE(b.contains("/Rect [360 40 560 105]"));
    EXPECT_TRUE(b.contains("/Rect [360 110 560 175]"));
    const auto v = verificar_assinaturas(p.caminho("duas.pdf"));
    ASSERT_EQ(v.size(), 2u);
    EXPECT_EQ(v[0].campo, QStringLiteral("Assinatura"));
    EXPECT_EQ(v[1].campo, QStringLiteral("Assinatura 2"));
    // The second signature lies past the end of the first one's range, so the first no longer
    // reaches the end of the file. It still counts as intact, since what follows it is only
    // another signature.
    EXPECT_FALSE(v[0].cobre_tudo);
    EXPECT_TRUE(v[0].integro);
    EXPECT_TRUE(v[1].integro && v[1].cobre_tudo);
}

// Changes after signing: new content appended for page 1 keeps the signed bytes
// intact but is a change all the same; a byte changed inside the range breaks the
// digest; a range that skips more than the signature string is refused.
TEST_F(Certificados, AlteracaoDepoisDeAssinadoAparece) {
    teste::Pasta p;
    const QString entrada = p.escrever("a.pdf", teste::pdf_feito_a_mao(1, 1));
    const QString saida = p.caminho("assinado.pdf");
    assinar_pdf(parametros(entrada, saida));
    const QByteArray assinado = ler(saida);

    const QString depois = p.escrever("depois.pdf", alterar_pagina_depois(assinado));
    // Makes sure a reader really shows the appended content; otherwise the checks below would
    // prove nothing about changed pages.
    ASSERT_TRUE(teste::texto_pdf(depois).contains(QStringLiteral("FRAUDE")));
    auto v = verificar_assinaturas(depois);
    ASSERT_EQ(v.size(), 1u);
    // The signature still matches its own bytes, as those were not touched. Only `integro` reveals
    // the change, which is why the two are separate fields.
    EXPECT_TRUE(v[0].assinatura_confere);
    EXPECT_FALSE(v[0].integro);

    QByteArray mexido = assinado;
    const qsizetype i = mexido.indexOf("/MediaBox");
    // "/MediaBox" becomes "/mediaBox": same length, so offsets and the byte range still hold and
    // only the digest can tell the difference.
    mexido[i + 1] = 'm';
    v = verificar_assinaturas(p.escrever("mexido.pdf", mexido));
    ASSERT_EQ(v.size(), 1u);
    EXPECT_FALSE(v[0].integro);

    // The range moved to skip one byte before the string as well.
    QByteArray embrulhado = assinado;
    // Captures the length of the first part, the start of the second and the length of the second.
    // Blanks before the closing bracket are allowed for, as the space may be padded.
    const QRegularExpression re(QStringLiteral("/ByteRange \\[0 (\\d+) (\\d+) (\\d+)\\s*\\]"));
    // Latin-1 turns each byte into one character, so the positions in the match are also byte
    // positions in the file.
    const auto m = re.match(QString::fromLatin1(embrulhado));
    ASSERT_TRUE(m.hasMatch());
    // With [0 1000 9000 500] this writes [0 999 9000 500]: byte 999, just before the signature
    // string, would no longer be covered by the digest.
    const QByteArray novo = "/ByteRange [0 " + QByteArray::number(m.captured(1).toLongLong() - 1) + " " +
                            m.captured(2).toLatin1() + " " + m.captured(3).toLatin1() + "]";
    // Padded with blanks to the old length, because a shorter number (1000 to 999) would otherwise
    // shift the bytes after it.
    embrulhado.replace(m.capturedStart(), novo.size(), novo.leftJustified(m.capturedLength(), ' '));
    v = verificar_assinaturas(p.escrever("embrulhado.pdf", embrulhado));
    ASSERT_EQ(v.size(), 1u);
    EXPECT_FALSE(v[0].integro);
}

// The counterpart of the earlier checks, where the chain is not trusted: the same kind of file is
// accepted once the test authority is among the machine's roots.
TEST_F(Certificados, CadeiaReconhecidaQuandoARaizEstaInstalada) {
    teste::Pasta p;
    const QString entrada = p.escrever("a.pdf", teste::pdf_feito_a_mao(1, 1));
    assinar_pdf(parametros(entrada, p.caminho("s.pdf")));
    // OpenSSL's default store follows SSL_CERT_FILE.
    const QByteArray antes = qgetenv("SSL_CERT_FILE");
    // Set only around the check. The old value is put back before the first ASSERT, which would
    // leave the test early and let the setting reach later tests.
    qputenv("SSL_CERT_FILE", ca.toUtf8());
    const auto v = verificar_assinaturas(p.caminho("s.pdf"));
    if (antes.isEmpty()) qunsetenv("SSL_CERT_FILE"); else qputenv("SSL_CERT_FILE", antes);
    ASSERT_EQ(v.size(), 1u);
    EXPECT_TRUE(v[0].cadeia_confiavel);
    EXPECT_EQ(v[0].assinante, QStringLiteral("MARIA DA SILVA:12345678909"));
}

// The tools through the registry: the check's text, a PDF without signatures, a
// batch with a bad file and two inputs of the same name from different folders.
TEST_F(Certificados, FerramentasPeloRegistro) {
    teste::Pasta p;
    const QString limpo = p.escrever("limpo.pdf", teste::pdf_feito_a_mao(1, 1));
    const Registro& reg = registro_de_ferramentas();

    // Follows a request through the registry: find the tool, complete its options, build the call
    // and run it. `pedido` is taken by value, so options completed here do not reach the caller's
    // copy. EXPECT is used because ASSERT cannot be used in a lambda that returns a value.
    const auto rodar = [&](Pedido pedido) -> std::pair<std::any, const Ferramenta*> {
        const Ferramenta* f = reg.procurar(pedido.chave);
        EXPECT_NE(f, nullptr);
        EXPECT_FALSE(completar_opcoes(*f, pedido).has_value());
        Chamada c = montar_chamada(reg, pedido);
        EXPECT_EQ(c.estado, Chamada::Estado::Executar) << c.mensagem.toStdString();
        Contexto ctx;
        return {c.operacao(ctx), f};
    };
    Pedido conferir{.chave = "conferir_assinatura", .arquivos = {limpo}, .destino = p.caminho("conferencia.pdf")};
    auto [vazio, fc] = rodar(conferir);
    auto a = fc->apresentar(vazio, conferir);
    ASSERT_TRUE(a);
    // A document without signatures is a normal result with a text of its own, not an error.
    EXPECT_EQ(a->resumo, QStringLiteral("Nenhuma assinatura digital neste documento.\nEste PDF não tem assinatura digital."));

    Pedido sem_cert{.chave = "assinar", .arquivos = {limpo}, .destino = p.caminho("x.pdf")};
    // The missing certificate is reported while the call is being built, before there is anything
    // to run.
    EXPECT_EQ(montar_chamada(reg, sem_cert).mensagem, QStringLiteral("Informe o certificado."));

    // The place is given with blanks around it; the /Location read back below must come without
    // them.
    Pedido assinar{.chave = "assinar", .arquivos = {limpo}, .destino = p.caminho("limpo - assinado.pdf"),
                   .opcoes = {{"certificado", moderno}, {"senha", QString::fromUtf8(SENHA)}, {"local", "  Recife/PE "}}};
    auto [ra, fa] = rodar(assinar);
    a = fa->apresentar(ra, assinar);
    ASSERT_TRUE(a);
    EXPECT_TRUE(a->resumo.startsWith(QStringLiteral("Assinado por MARIA DA SILVA:12345678909   ·   "))) << a->resumo.toStdString();
    EXPECT_EQ(chave_da_assinatura(p.caminho("limpo - assinado.pdf"), "/Location"), QStringLiteral("Recife/PE"));

    conferir.arquivos = {p.caminho("limpo - assinado.pdf")};
    auto [rc, fc2] = rodar(conferir);
    a = fc2->apresentar(rc, conferir);
    ASSERT_TRUE(a);
    // An unknown authority alone does not raise the warning; the third line of the text just
    // mentions it.
    EXPECT_FALSE(a->aviso);
    const QStringList linhas = a->resumo.split('\n');
    // One heading, then three lines for the signature: the signer, the state of document and
    // chain, and the dates.
    ASSERT_EQ(linhas.size(), 4);
    EXPECT_EQ(linhas[0], QStringLiteral("1 assinatura(s)   ·   íntegro"));
    EXPECT_EQ(linhas[1], QStringLiteral("• MARIA DA SILVA:12345678909"));
    EXPECT_EQ(linhas[2], QStringLiteral("   documento íntegro   ·   cadeia não verificada nesta máquina"));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^   assinado em \\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d:\\d\\d   ·   "
                                                  "certificado válido até \\d\\d/\\d\\d/\\d{4}$"))
                    .match(linhas[3]).hasMatch()) << linhas[3].toStdString();

    const QString um = p.escrever("um/peticao.pdf", teste::pdf_feito_a_mao(1, 1));
    const QString dois = p.escrever("dois/peticao.pdf", teste::pdf_feito_a_mao(2, 2));
    // Has a PDF header but no objects, so it is taken as an input and fails only when its turn to
    // be signed comes. It stands between the good files to show that the batch goes on after it.
    const QString ruim = p.escrever("um/ruim.pdf", "%PDF-1.4 nada aqui");
    // For a batch the destination is a folder. Both good inputs are called "peticao.pdf", so their
    // results would collide there if the names were not told apart.
    Pedido lote{.chave = "assinar_lote", .arquivos = {um, ruim, dois}, .destino = p.caminho("um/Assinados"),
                .opcoes = {{"certificado", legado}, {"senha", QString::fromUtf8(SENHA)}}};
    auto [rl, fl] = rodar(lote);
    const auto& res = std::any_cast<const ResultadoAssinaturaLote&>(rl);
    EXPECT_EQ(res.total, 3);
    ASSERT_EQ(res.assinados.size(), 2);
    // Two different paths, each checked as a valid signature below: neither result has overwritten
    // the other.
    EXPECT_NE(res.assinados[0], res.assinados[1]);
    EXPECT_EQ(QFileInfo(res.pasta).fileName(), QStringLiteral("Assinados"));
    for (const QString& s : res.assinados) EXPECT_TRUE(pdfsig(s).contains(QStringLiteral("Signature is Valid.")));
    ASSERT_EQ(res.falhas.size(), 1);
    EXPECT_TRUE(res.falhas[0].startsWith(QStringLiteral("ruim.pdf: ")));
    a = fl->apresentar(rl, lote);
    ASSERT_TRUE(a);
    // One failed file is enough for a warning, even though the batch itself finished.
    EXPECT_TRUE(a->aviso);
    EXPECT_TRUE(a->resumo.startsWith(QStringLiteral("2 de 3 assinado(s)   ·   1 falha(s)\nruim.pdf: ")));

    // A wrong password stops the batch before any file.
    lote.opcoes["senha"] = QStringLiteral("errada");
    Chamada c = montar_chamada(reg, lote);
    Contexto ctx;
    // Compare with the damaged file above: that was listed among the failures, whereas a wrong
    // password comes out as an exception, since it would fail for each file alike.
    EXPECT_EQ(erro_de([&] { c.operacao(ctx); }), QStringLiteral("Não consegui abrir o certificado. Confira a senha."));
}

// The program's command line takes the password from its variable and never shows it.
TEST_F(Certificados, LinhaDeComandoLeASenhaDoAmbiente) {
    teste::Pasta p;
    const QString entrada = p.escrever("a.pdf", teste::pdf_feito_a_mao(1, 1));
    const QString saida = p.caminho("a - assinado.pdf");
    // The password travels in the child's environment and not among its arguments, which other
    // programs can list.
    const teste::Execucao e = teste::rodar_arquedoc(
        {"run", "assinar", "--opt", "certificado=" + moderno, entrada, "-o", saida},
        {{"ARQUEDOC_SENHA_CERTIFICADO", QString::fromUtf8(SENHA)}});
    EXPECT_EQ(e.codigo, 0) << e.erros.toStdString();
    EXPECT_TRUE(e.saida.contains(QStringLiteral("Assinado por MARIA DA SILVA"))) << e.saida.toStdString();
    // Both output streams are searched, since a message on either one could repeat the password.
    EXPECT_FALSE(e.saida.contains(QString::fromUtf8(SENHA)) || e.erros.contains(QString::fromUtf8(SENHA)));
    EXPECT_TRUE(pdfsig(saida).contains(QStringLiteral("Signature is Valid.")));
    // Giving the password as an option is refused; the exit code must not be 0.
    const teste::Execucao recusa = teste::rodar_arquedoc(
        {"run", "assinar", "--opt", "certificado=" + moderno, "--opt", "senha=segredo", entrada, "-o", saida});
    EXPECT_NE(recusa.codigo, 0);
}

namespace {

// A real software token (SoftHSM2) holding the test signer's key and certificate,
// with its own configuration in the test's folder.
class Token {
public:
    // Used twice: pkcs11-tool loads this module to fill the token, and the test passes the same
    // path to the signing code in place of a .pfx.
    static constexpr const char* MODULO = "/usr/lib/softhsm/libsofthsm2.so";
    Token(const QString& chave_pem, const QString& cert_pem) {
        // The old value is kept first. The variable must point at the new configuration before
        // softhsm2-util runs, or the token would be created in the user's own store.
        antes_ = qgetenv("SOFTHSM2_CONF");
        QDir(pasta_.caminho()).mkpath(QStringLiteral("tokens"));
        const QString conf = pasta_.escrever("softhsm2.conf", "directories.tokendir = " + pasta_.caminho("tokens").toUtf8() +
                                                                  "\nobjectstore.backend = file\nlog.level = ERROR\n");
        qputenv("SOFTHSM2_CONF", conf.toUtf8());
        // A constructor cannot use ASSERT, so errors are gathered in `falha_`, and the test must
        // check that it is empty before using the token.
        const auto rodar = [this](const QString& p, const QStringList& a) {
            int codigo = -1;
            QByteArray erros;
            teste::rodar(p, a, &codigo, &erros);
            if (codigo != 0) falha_ += p + ": " + QString::fromUtf8(erros);
        };
        // --free takes the first slot without a token, so no slot number has to be known.
        rodar("softhsm2-util", {"--init-token", "--free", "--label", "teste", "--pin", "1234", "--so-pin", "5678"});
        // pkcs11-tool is given DER files, while the suite's key and certificate are PEM, hence the
        // two conversions.
        rodar("openssl", {"pkey", "-in", chave_pem, "-outform", "DER", "-out", pasta_.caminho("k.der")});
        rodar("openssl", {"x509", "-in", cert_pem, "-outform", "DER", "-out", pasta_.caminho("c.der")});
        // Key and certificate are stored under the same id, 01, which is how a PKCS#11 program
        // finds the certificate that belongs to a private key.
        for (const auto& [arq, tipo] : {std::pair{"k.der", "privkey"}, std::pair{"c.der", "cert"}})
            rodar("pkcs11-tool", {"--module", MODULO, "--login", "--pin", "1234", "--write-object", pasta_.caminho(arq),
                                  "--type", tipo, "--id", "01", "--label", "assinante"});
    }
    // Runs before the members are destroyed, so the variable stops naming the configuration while
    // its folder still exists.
    ~Token() {
        if (antes_.isEmpty()) qunsetenv("SOFTHSM2_CONF");
        else qputenv("SOFTHSM2_CONF", antes_);
    }
    QString falha_;

private:
    teste::Pasta pasta_;
    QByteArray antes_;
};

}  // namespace

// A3: the key never leaves the token; the stamp and the summary say so; a wrong PIN
// leaves no file, and stops a batch at once (one try, not one per file).
TEST_F(Certificados, TokenA3AssinaComPinEPararNoPinErrado) {
    // Built from the suite's own signer, so a signature made through the token must show the same
    // name as one made from the .pfx. The object has to live until the end of the test, as it
    // holds the configuration in place.
    Token token(pasta->caminho("ass.key"), pasta->caminho("ass.pem"));
    ASSERT_TRUE(token.falha_.isEmpty()) << token.falha_.toStdString();
    teste::Pasta p;
    const QString entrada = p.escrever("a.pdf", teste::pdf_feito_a_mao(1, 1));
    ParametrosAssinatura par = parametros(entrada, p.caminho("a3.pdf"));
    // With type A3 the same fields change meaning: `certificado` is the path of the PKCS#11 module
    // and `senha` the PIN.
    par.tipo = QStringLiteral("A3");
    par.certificado = QString::fromLatin1(Token::MODULO);
    par.senha = QStringLiteral("1234");
    const ResultadoAssinatura r = assinar_pdf(par);
    // The summary returned by signing carries a general text instead of a name; the real name
    // comes from the certificate inside the signature, as the check below shows.
    EXPECT_EQ(r.certificado.titular, QStringLiteral("certificado em token A3"));
    EXPECT_TRUE(r.certificado.emissor.isEmpty());
    const QString sig = pdfsig(p.caminho("a3.pdf"));
    EXPECT_TRUE(sig.contains(QStringLiteral("ETSI.CAdES.detached")) && sig.contains(QStringLiteral("Signature is Valid.")))
        << sig.toStdString();
    EXPECT_TRUE(ler(p.caminho("a3.pdf")).contains("(certificado em token A3) Tj"));
    const auto v = verificar_assinaturas(p.caminho("a3.pdf"));
    ASSERT_EQ(v.size(), 1u);
    EXPECT_TRUE(v[0].integro);
    EXPECT_EQ(v[0].assinante, QStringLiteral("MARIA DA SILVA:12345678909"));

    par.senha = QStringLiteral("0000");
    par.saida = p.caminho("errado.pdf");
    // Only the start of the message is compared, which leaves room for details after it.
    EXPECT_TRUE(erro_de([&] { assinar_pdf(par); }).startsWith(QStringLiteral("O token recusou o PIN.")));
    EXPECT_FALSE(QFile::exists(par.saida));

    const QStringList arquivos{entrada, p.escrever("b.pdf", teste::pdf_feito_a_mao(1, 1))};
    // The refusal must come out as an exception and not as one failure per file: a card may lock
    // itself after a few wrong tries.
    EXPECT_TRUE(erro_de([&] {
                    assinar_em_lote(arquivos, p.caminho("Assinados"), par.certificado, QStringLiteral("0000"),
                                    QStringLiteral("A3"), {}, {}, true);
                }).startsWith(QStringLiteral("O token recusou o PIN.")));
    EXPECT_TRUE(QDir(p.caminho("Assinados")).entryList(QDir::Files).isEmpty());
    // The right PIN still works after the refusals above, so they did not leave the token or the
    // session in a bad state.
    const ResultadoAssinaturaLote lote = assinar_em_lote(arquivos, p.caminho("Assinados"), par.certificado, QStringLiteral("1234"),
                                               QStringLiteral("A3"), {}, {}, false);
    EXPECT_EQ(lote.assinados.size(), 2);
    EXPECT_TRUE(lote.falhas.isEmpty()) << lote.falhas.join('\n').toStdString();
}

// The stamp's page: a number past the end goes to the last page, 0 or less to the
// first, "ultima" to the last; a locked PDF is refused with nothing written.
TEST_F(Certificados, PaginaDoCarimboEDocumentoProtegido) {
    teste::Pasta p;
    const QString entrada = p.escrever("tres.pdf", teste::pdf_feito_a_mao(3, 3));
    // Text of the option and the index, counted from 0, of the page expected in a three-page file:
    // "2" is index 1, "99" is cut back to 2, "-4" is raised to 0. An empty text also means the
    // last page.
    const std::pair<QString, int> casos[] = {{"ultima", 2}, {"2", 1}, {"99", 2}, {"0", 0}, {"-4", 0}, {"", 2}};
    for (const auto& [pagina, indice] : casos) {
        SCOPED_TRACE(pagina.toStdString());
        ParametrosAssinatura par = parametros(entrada, p.caminho("s.pdf"));
        par.pagina = pagina;
        assinar_pdf(par);
        // Read anew in each round, as the signing step writes over the same output file.
        QPDF pdf;
        pdf.processFile(p.caminho("s.pdf").toUtf8().constData());
        QPDFObjectHandle campo = pdf.getRoot().getKey("/AcroForm").getKey("/Fields").getArrayItem(0);
        QPDFObjectHandle alvo = pdf.getAllPages().at(size_t(indice));
        // The link is checked from both ends: the field names the page, and the page lists exactly
        // one annotation. Comparing object numbers proves it is the same page object, not one that
        // looks alike.
        EXPECT_EQ(campo.getKey("/P").getObjGen(), alvo.getObjGen());
        EXPECT_EQ(alvo.getKey("/Annots").getArrayNItems(), 1);
    }
    int codigo = -1;
    // The user password is set as well as the owner's, so the file cannot even be opened without
    // one.
    teste::rodar("qpdf", {"--encrypt", "usuario", "dono", "256", "--", entrada, p.caminho("fechado.pdf")}, &codigo);
    ASSERT_EQ(codigo, 0);
    ParametrosAssinatura par = parametros(p.caminho("fechado.pdf"), p.caminho("fechado - assinado.pdf"));
    // Any message will do here; what counts is that signing is refused and that no output appears.
    EXPECT_FALSE(erro_de([&] { assinar_pdf(par); }).isEmpty());
    EXPECT_FALSE(QFile::exists(par.saida));
}

// A .pfx without password signs with an empty one; one without a certificate is
// refused; a signature whose CMS cannot be read becomes a record with its error,
// and the check's footer warns.
TEST_F(Certificados, PfxSemSenhaSemCertificadoEAssinaturaIlegivel) {
    teste::Pasta p;
    // Reads the suite's key and certificate; the new .pfx files go into this test's own folder
    // `p`.
    const auto c = [](const char* n) { return pasta->caminho(n); };
    openssl({"pkcs12", "-export", "-inkey", c("ass.key"), "-in", c("ass.pem"), "-out", p.caminho("livre.pfx"), "-passout",
             "pass:"});
    openssl({"pkcs12", "-export", "-nocerts", "-inkey", c("ass.key"), "-out", p.caminho("sem_cert.pfx"), "-passout",
             "pass:x"});
    EXPECT_EQ(erro_de([&] { ler_certificado_a1(p.caminho("sem_cert.pfx"), QStringLiteral("x")); }),
              QStringLiteral("Arquivo de certificado inválido ou senha incorreta."));
    // No -certfile was given for this file, so nothing stands beside the signer's certificate and
    // the count is 0.
    EXPECT_EQ(ler_certificado_a1(p.caminho("livre.pfx"), {}).cadeia, 0);

    const QString entrada = p.escrever("a.pdf", teste::pdf_feito_a_mao(1, 1));
    ParametrosAssinatura par = parametros(entrada, p.caminho("s.pdf"), p.caminho("livre.pfx"));
    par.senha.clear();
    assinar_pdf(par);
    QByteArray b = ler(p.caminho("s.pdf"));
    // "/Contents <" has 11 characters, so `i` lands on the first hex digit of the signature.
    const qsizetype i = b.indexOf("/Contents <") + 11;
    // 64 digits are the first 32 bytes of the CMS, where its outer structure begins. Zeros of the
    // same length keep the offsets and the byte range valid, so only the parsing of the signature
    // fails.
    b.replace(i, 64, QByteArray(64, '0'));
    const QString ilegivel = p.escrever("ilegivel.pdf", b);

    const Registro& reg = registro_de_ferramentas();
    Pedido pedido{.chave = "conferir_assinatura", .arquivos = {ilegivel}, .destino = p.caminho("c.pdf")};
    Chamada ch = montar_chamada(reg, pedido);
    ASSERT_EQ(ch.estado, Chamada::Estado::Executar);
    Contexto ctx;
    const std::any r = ch.operacao(ctx);
    const auto& lista = std::any_cast<const std::vector<ConferenciaAssinatura>&>(r);
    ASSERT_EQ(lista.size(), 1u);
    // The unreadable signature must stay in the list with its error; throwing would hide the
    // results of other signatures in the same file.
    ASSERT_TRUE(lista[0].erro.has_value());
    const auto a = reg.procurar("conferir_assinatura")->apresentar(r, pedido);
    ASSERT_TRUE(a);
    EXPECT_TRUE(a->aviso);
    // The field name stands in for the signer, whose name cannot be read from the damaged data.
    EXPECT_TRUE(a->resumo.startsWith(QStringLiteral("1 assinatura(s)   ·   ATENÇÃO: documento alterado\n"
                                                    "• Assinatura: não foi possível validar — ")))
        << a->resumo.toStdString();
}

namespace {

// The signature of a signed file replaced by one made with openssl's own CMS over the
// same byte range, by another signer: a file as someone else's program would sign it.
QByteArray reassinar_com_openssl(const teste::Pasta& p, const QByteArray& assinado, const QString& cert,
                                 const QString& chave) {
    const QRegularExpression re(QStringLiteral("/ByteRange \\[0 (\\d+) (\\d+) (\\d+)"));
    const auto m = re.match(QString::fromLatin1(assinado));
    if (!m.hasMatch()) return {};
    // `a` is the length of the first part and so the position of the "<"; `b` is where the second
    // part starts, just after the ">"; `c` is its length.
    const qint64 a = m.captured(1).toLongLong(), b = m.captured(2).toLongLong(), c = m.captured(3).toLongLong();
    // What the signature covers: the two parts joined, without the hex string or its angle
    // brackets.
    p.escrever("coberto.bin", assinado.left(a) + assinado.mid(b, c));
    int codigo = -1;
    // -binary keeps openssl from changing line ends, which would alter the digest. Without
    // -nodetach the content stays out of the result, as a detached signature needs.
    teste::rodar("openssl", {"cms", "-sign", "-binary", "-cades", "-nosmimecap", "-md", "sha256", "-in",
                             p.caminho("coberto.bin"), "-signer", cert, "-inkey", chave, "-outform", "DER", "-out",
                             p.caminho("cms.der")},
                 &codigo);
    if (codigo != 0) return {};
    const QByteArray hex = ler(p.caminho("cms.der")).toHex().toUpper();
    // The gap holds b - a - 2 digits once the brackets are taken off: with a = 1000 and b = 9002
    // that is 8000 digits, or 4000 bytes. A longer CMS cannot be put in without moving the second
    // part.
    if (hex.size() > b - a - 2) return {};
    QByteArray r = assinado;
    // The rest of the gap is filled with zeros, so the file keeps its length and the byte range
    // stays true.
    r.replace(a + 1, b - a - 2, hex + QByteArray(b - a - 2 - hex.size(), '0'));
    return r;
}

}  // namespace

// A certificate past its validity: signing is refused before anything is written (one
// file or a batch); a file someone signed with it shows intact bytes but the check
// says the certificate was out of validity when it signed, and the tool warns.
TEST_F(Certificados, CertificadoVencido) {
    teste::Pasta p;
    // Here the names are in the test's own folder; the suite's authority is reached through `ca`
    // and `pasta`.
    const auto c = [&](const char* n) { return p.caminho(n); };
    openssl({"req", "-newkey", "rsa:2048", "-nodes", "-keyout", c("venc.key"), "-out", c("venc.csr"), "-subj",
             "/CN=JOAO VENCIDO:11144477735"});
    // `openssl ca` accepts exact start and end dates, which a count of days from now would not
    // give. In return it needs a small configuration with a database, a serial file and a naming
    // policy.
    p.escrever("ca.cnf", "[ca]\ndefault_ca=c\n[c]\ndatabase=" + c("index.txt").toUtf8() + "\nnew_certs_dir=" +
                             p.caminho().toUtf8() + "\nserial=" + c("serial").toUtf8() +
                             "\ndefault_md=sha256\npolicy=p\nunique_subject=no\n[p]\ncommonName=supplied\n");
    // Both files must exist before the command runs: an empty database and the next serial number
    // in hex.
    p.escrever("index.txt", "");
    p.escrever("serial", "01\n");
    p.escrever("ext.cnf", "keyUsage=critical,digitalSignature,nonRepudiation\n");
    openssl({"ca", "-batch", "-config", c("ca.cnf"), "-cert", ca, "-keyfile", pasta->caminho("ca.key"), "-in",
             c("venc.csr"), "-out", c("venc.pem"), "-startdate", "20200101000000Z", "-enddate", "20210101000000Z",
             "-extfile", c("ext.cnf"), "-notext"});
    openssl({"pkcs12", "-export", "-inkey", c("venc.key"), "-in", c("venc.pem"), "-out", c("venc.pfx"), "-passout",
             QStringLiteral("pass:") + QString::fromUtf8(SENHA)});

    // The "Conferir" box still reads it, so the user sees the dates.
    const ResumoCertificado resumo = ler_certificado_a1(c("venc.pfx"), QString::fromUtf8(SENHA));
    EXPECT_EQ(resumo.valido_ate, QStringLiteral("01/01/2021"));

    const QString entrada = p.escrever("a.pdf", teste::pdf_feito_a_mao(1, 1));
    const QString recusa = QStringLiteral("O certificado venceu em 01/01/2021. Uma assinatura feita com ele não vale: use "
                                          "um certificado dentro da validade.");
    // The same sentence is expected from a single file and from a batch. In the batch it has to be
    // thrown, not listed as a failure per file.
    EXPECT_EQ(erro_de([&] { assinar_pdf(parametros(entrada, c("a - assinado.pdf"), c("venc.pfx"))); }), recusa);
    EXPECT_FALSE(QFile::exists(c("a - assinado.pdf")));
    EXPECT_EQ(erro_de([&] {
                  assinar_em_lote({entrada}, c("Assinados"), c("venc.pfx"), QString::fromUtf8(SENHA), "A1", {}, {}, true);
              }),
              recusa);
    EXPECT_TRUE(QDir(c("Assinados")).entryList(QDir::Files).isEmpty());
    const teste::Execucao e = teste::rodar_arquedoc(
        {"run", "assinar", "--opt", "certificado=" + c("venc.pfx"), entrada, "-o", c("b.pdf")},
        {{"ARQUEDOC_SENHA_CERTIFICADO", QString::fromUtf8(SENHA)}});
    // A refused signing ends with 1; the check at the end of this test, which finishes but warns,
    // ends with 3.
    EXPECT_EQ(e.codigo, 1);
    EXPECT_TRUE(e.erros.contains(QStringLiteral("venceu em 01/01/2021"))) << e.erros.toStdString();
    EXPECT_FALSE(QFile::exists(c("b.pdf")));

    // Signed elsewhere with the expired certificate.
    assinar_pdf(parametros(entrada, c("valido.pdf")));
    const QByteArray vencido = reassinar_com_openssl(p, ler(c("valido.pdf")), c("venc.pem"), c("venc.key"));
    ASSERT_FALSE(vencido.isEmpty());
    const QString arq = p.escrever("vencido.pdf", vencido);
    // pdfsig finds the signature mathematically valid, so the expiry reported below is a finding
    // of its own and not a side effect of broken data.
    EXPECT_TRUE(pdfsig(arq).contains(QStringLiteral("Signature is Valid."))) << pdfsig(arq).toStdString();
    const auto v = verificar_assinaturas(arq);
    ASSERT_EQ(v.size(), 1u);
    EXPECT_FALSE(v[0].erro.has_value());
    // Being out of validity must not be mixed up with damage: the bytes are intact and the
    // signature matches them.
    EXPECT_TRUE(v[0].integro && v[0].assinatura_confere);
    EXPECT_TRUE(v[0].fora_da_validade);
    EXPECT_EQ(v[0].assinante, QStringLiteral("JOAO VENCIDO:11144477735"));
    EXPECT_EQ(v[0].valido_ate, QStringLiteral("01/01/2021"));
    // The control: the file before the exchange, signed with the valid certificate, must not be
    // flagged.
    EXPECT_FALSE(verificar_assinaturas(c("valido.pdf"))[0].fora_da_validade);

    const teste::Execucao conf = teste::rodar_arquedoc({"run", "conferir_assinatura", arq});
    EXPECT_EQ(conf.codigo, 3) << conf.erros.toStdString();
    EXPECT_TRUE((conf.saida + conf.erros).contains(QStringLiteral("CERTIFICADO FORA DA VALIDADE ao assinar (válido até 01/01/2021)")))
        << (conf.saida + conf.erros).toStdString();
}
