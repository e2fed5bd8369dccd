/*
 * Checks the conversion to PDF/A-2b through Ghostscript: what the output must contain, how file
 * names reach the program, how its result is judged and how it is found. The first two tests need
 * a real Ghostscript and inspect the files it yields with qpdf and pdffonts. The third replaces it
 * with a shell script driven by environment variables, so that failures can be staged exactly. The
 * last hides it altogether and then lays out a Windows-style folder tree for the search.
 */
#include "amostras_protocolo.h"
#include "apoio/apoio.h"
#include "comum/erro.h"
#include "pdf/pdfa.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace arquedoc;
using amostra::Ambiente;

namespace {

// Rewrites the PDF with uncompressed streams and no object streams, printed to stdout, so that
// dictionary keys and XMP can be found by a plain byte search.
QByteArray qdf(const QString& pdf) { return teste::rodar("qpdf", {"--qdf", "--object-streams=disable", pdf, "-"}); }

}  // namespace

TEST(ConverterPdfA, IdentificacaoIntencaoDeSaidaEFontesEmbutidas) {
    ASSERT_TRUE(ghostscript_disponivel());
    teste::Pasta p;
    const QString e = p.caminho("peticao.pdf"), s = p.caminho("peticao - PDFA.pdf");
    amostra::pdf_de_texto(e, amostra::texto_juridico(2));
    QStringList msgs;
    EXPECT_EQ(converter_pdf_a(e, s, [&](const QString& m) { msgs << m; }), s);
    EXPECT_EQ(msgs, QStringList{"Convertendo para PDF/A-2b..."});
    // The dump may contain binary data such as fonts. Latin-1 maps each byte to one character, so
    // the conversion below for the regular expressions cannot fail on it.
    const QByteArray d = qdf(s);
    // XMP: part 2, conformance B, in either of the two notations.
    const QString xmp = QString::fromLatin1(d);
    EXPECT_TRUE(xmp.contains(QRegularExpression("pdfaid:part(=['\"]2['\"]|>2<)")));
    EXPECT_TRUE(xmp.contains(QRegularExpression("pdfaid:conformance(=['\"]B['\"]|>B<)")));
    // PDF/A calls for an output intent with an embedded colour profile when device colours are
    // used, and forbids encryption, so these keys are checked together.
    EXPECT_TRUE(d.contains("/OutputIntents"));
    EXPECT_TRUE(d.contains("/GTS_PDFA1"));
    EXPECT_TRUE(d.contains("/DestOutputProfile"));
    EXPECT_FALSE(d.contains("/Encrypt"));
    // The definition file's placeholder title does not replace the document's.
    EXPECT_FALSE(d.contains("(Title)"));
    const QString fontes = QString::fromUtf8(teste::rodar("pdffonts", {s}));
    EXPECT_TRUE(fontes.contains("Helvetica") || fontes.contains("Nimbus")) << fontes.toStdString();
    // The columns of pdffonts end in emb, sub, uni and the object number with its generation. A
    // line ending in "no no yes 8 0" has "no" under emb and matches, while "yes no yes 8 0" does
    // not, since three yes/no words must follow from the "no". MultilineOption lets $ match at the
    // end of each line.
    EXPECT_FALSE(fontes.contains(QRegularExpression("\\bno\\s+(yes|no)\\s+(yes|no)\\s+\\d+\\s+\\d+\\s*$",
                                                    QRegularExpression::MultilineOption)))
        << fontes.toStdString();  // every font embedded
    EXPECT_TRUE(teste::texto_pdf(s).contains("deferimento"));
}

// Ghostscript reads a percent sign in the output name as a page-number format, so "pagina %d.pdf"
// passed as it is would become "pagina 1.pdf". The name has to arrive escaped.
TEST(ConverterPdfA, NomesComPorcentagem) {
    ASSERT_TRUE(ghostscript_disponivel());
    teste::Pasta p;
    const QString e = p.caminho("100% quitado.pdf");
    amostra::pdf_de_texto(e, {"Recibo de quitacao"});
    for (const QString& nome : {QStringLiteral("100% quitado - PDFA.pdf"), QStringLiteral("pagina %d.pdf")}) {
        const QString s = p.caminho(nome);
        EXPECT_EQ(converter_pdf_a(e, s), s);
        EXPECT_TRUE(QFileInfo(s).isFile()) << nome.toStdString();
    }
    // Nothing written under a name Ghostscript made up from the format codes.
    const QStringList arquivos = QDir(p.caminho()).entryList(QDir::Files);
    // The input plus the two outputs make three; a fourth file would be one with an expanded name.
    EXPECT_EQ(arquivos.size(), 3) << arquivos.join(", ").toStdString();
}

TEST(ConverterPdfA, ResultadoDoGhostscriptJulgadoPorTudo) {
    teste::Pasta p;
    const QString e = p.caminho("dez.pdf"), um = p.caminho("um.pdf");
    amostra::pdf_de_texto(e, QStringList(10, "folha"));
    amostra::pdf_de_texto(um, {"folha"});
    p.escrever("lixo.pdf", "isto nao e um pdf");
    // A stand-in that copies a chosen file to the output and says and exits as told.
    const QString bin = amostra::programa_falso(
        p.caminho("bin"), "gs",
        "#!/bin/sh\nfor a in \"$@\"; do case \"$a\" in -sOutputFile=*) out=\"${a#-sOutputFile=}\";; esac; done\n"
        "[ -n \"$FALSO_PDF\" ] && cp \"$FALSO_PDF\" \"$out\"\necho \"$FALSO_MSG\" >&2\nexit $FALSO_RC\n");
    Ambiente caminho("PATH", QFile::encodeName(bin) + ":/usr/bin:/bin");
    // Neither the exit code nor the presence of a file is enough alone: 1 page out of 10 with exit
    // 0 is refused, and so is an abort message with exit 0. With unreadable input the error names
    // that file rather than blaming Ghostscript.
    struct Caso {
        const char* nome;
        QString entrada;
        QString gerado;
        const char* msg;
        const char* rc;
        const char* esperado;  // start of the error, empty for success
    } casos[] = {
        {"damaged input, half the pages", e, um, "", "0", "O Ghostscript gerou 1 página(s) de 10"},
        {"abort reported, exit 0", e, e, "PDF/A processing aborted, output may not be a PDF/A file.", "0",
         "O Ghostscript interrompeu a conversão"},
        {"exit status 1 with a file", e, e, "Error: /undefined", "1", "O Ghostscript falhou na conversão (código 1)"},
        {"no file", e, "", "Error: nada", "1", "O Ghostscript não gerou o arquivo:\nError: nada"},
        {"garbage input", p.caminho("lixo.pdf"), um, "", "1", "Não consegui ler o PDF lixo.pdf"},
        {"all well", e, e, "", "0", ""},
    };
    for (const Caso& c : casos) {
        Ambiente a("FALSO_PDF", QFile::encodeName(c.gerado));
        Ambiente b("FALSO_MSG", c.msg);
        Ambiente d("FALSO_RC", c.rc);
        // One output name per case keeps a file left by one from satisfying or upsetting the
        // existence checks of another.
        const QString s = p.caminho(QStringLiteral("saida %1.pdf").arg(c.nome));
        if (QString(c.esperado).isEmpty()) {
            EXPECT_NO_THROW(converter_pdf_a(c.entrada, s)) << c.nome;
            EXPECT_TRUE(QFileInfo(s).isFile()) << c.nome;
            continue;
        }
        try {
            converter_pdf_a(c.entrada, s);
            ADD_FAILURE() << c.nome;
        } catch (const Erro& erro) {
            EXPECT_TRUE(erro.mensagem().startsWith(QString::fromUtf8(c.esperado))) << c.nome << ": " << erro.what();
        }
        EXPECT_FALSE(QFileInfo::exists(s)) << c.nome;
    }
}

TEST(ConverterPdfA, SemGhostscript) {
    teste::Pasta p;
    QDir().mkpath(p.caminho("vazio"));
    Ambiente a("PATH", QFile::encodeName(p.caminho("vazio")));
    // Points at a folder that is created further down, so the same setting finds nothing now and
    // the Windows layout later.
    Ambiente b("PROGRAMFILES", QFile::encodeName(p.caminho("pf")));
    Ambiente c("PROGRAMFILES(X86)", "");
    EXPECT_FALSE(ghostscript_disponivel());
    try {
        // The input a.pdf was not created, yet the error is about Ghostscript: the program is
        // looked for before the input is read.
        converter_pdf_a(p.caminho("a.pdf"), p.caminho("b.pdf"));
        ADD_FAILURE();
    } catch (const Erro& e) {
        EXPECT_TRUE(e.mensagem().startsWith("PDF/A exige o Ghostscript instalado.\n\nBaixe em "));
        EXPECT_TRUE(e.mensagem().endsWith(" (versão para Windows) e rode esta função novamente."));
    }
    // Windows layout: folders tried in plain descending text order.
    for (const char* v : {"gs9.56.1", "gs10.02.1"}) {
        QDir().mkpath(p.caminho(QString("pf/gs/%1/bin").arg(v)));
        p.escrever(QString("pf/gs/%1/bin/gswin64c.exe").arg(v), "");
    }
    // As text, "gs9.56.1" sorts after "gs10.02.1" because '9' is greater than '1', so descending
    // order reaches 9.56.1 first. The files are empty, which shows that the search goes by
    // presence and does not run them.
    EXPECT_EQ(ghostscript_disponivel(), p.caminho("pf/gs/gs9.56.1/bin/gswin64c.exe"));
}
