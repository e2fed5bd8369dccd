// Folder origins of the task screen (count, label, output suggestion).
#include "comum/compactados.h"
#include "app/tarefa.h"
#include "ferramentas.h"

#include "apoio/apoio.h"
#include "apoio/zip_teste.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace arquedoc;
using teste::arquivo;
using teste::montar_zip;

namespace {

// The folder rule of a catalogued tool, as both front doors apply it.
UsoPasta uso(const QString& chave, const QString& pasta, const QString& visivel = {}, const QString& observacao = {}) {
    // chave must be a catalogued key, since the lookup result is dereferenced directly. Leaving
    // out visivel and observacao is the case of a plain folder.
    return usar_pasta(*registro_de_ferramentas().procurar(chave), pasta, visivel, observacao);
}

// HOME points at a private folder for the duration of a test.
class CasaPropria : public ::testing::Test {
protected:
    void SetUp() override {
        // Saved before the overwrite, so that TearDown can put it back for whatever runs next in
        // the process.
        antes_ = qgetenv("HOME");
        qputenv("HOME", QFile::encodeName(casa_.caminho()));
    }
    void TearDown() override { qputenv("HOME", antes_); }
    QString casa(const QString& rel = {}) const { return casa_.caminho(rel); }
    // Creates the folder on demand. Whether a test calls this decides where an archive's result is
    // suggested: in Downloads if it exists, otherwise in HOME itself.
    QString downloads() {
        QDir().mkpath(casa("Downloads"));
        return casa("Downloads");
    }

    // GoogleTest builds a new fixture object for each test, so each one has its own casa_.
    teste::Pasta casa_;
    QByteArray antes_;
};

// A folder "Março" under "Notas" with two XML (one inside a zip) and a PDF.
QString pasta_marco(const teste::Pasta& p) {
    p.escrever("Notas/Março/nfe1.xml", "<a/>");
    // Covers a sub-folder and an upper-case extension at once; with nfe1.xml and the one inside
    // mais.zip it makes three XML.
    p.escrever("Notas/Março/sub/nfe2.XML", "<a/>");
    p.escrever("Notas/Março/leia.pdf", "%PDF");
    montar_zip(p.caminho("Notas/Março/mais.zip"), {arquivo("nfe3.xml", "<a/>")});
    return p.caminho("Notas/Março");
}

// Tools without sem_destino get a file beside the folder, named after it; those with sem_destino
// get a folder inside it.
TEST_F(CasaPropria, PastaComumSugereAoLadoOuDentro) {
    teste::Pasta p;
    const QString marco = pasta_marco(p);
    struct Caso {
        const char* chave;
        QString destino;
        QString rotulo;
    };
    // The counts differ because each tool looks for its own kind in the same folder: three XML,
    // one PDF, no audio and, for painel_falta, the single direct sub-folder.
    const Caso casos[] = {
        {"xml_planilha", p.caminho("Notas/Março - notas.xlsx"), "3 XML"},
        {"xml_organizar", p.caminho("Notas/Março/Planilhas"), "3 XML"},  // sem_destino: a folder
        {"xml_numeracao", p.caminho("Notas/Março - numeracao.pdf"), "3 XML"},
        {"nfse", p.caminho("Notas/Março - apuracao ISS.xlsx"), "3 XML"},
        {"auditoria_rtc", p.caminho("Notas/Março - auditoria reforma.xlsx"), "3 XML"},
        {"lote_ocr", p.caminho("Notas/Março/OCR"), "1 PDF"},
        {"transcrever", p.caminho("Notas/Março/Degravacoes"), "0 áudio(s)"},
        {"painel_falta", p.caminho("Notas/Março - pendencias.pdf"), "1 cliente(s)"},
    };
    for (const auto& c : casos) {
        // A trailing separator changes nothing.
        for (const QString& origem : {marco, marco + "/"}) {
            const UsoPasta u = uso(c.chave, origem);
            EXPECT_EQ(u.destino, c.destino) << c.chave;
            EXPECT_EQ(u.rotulo, c.rotulo) << c.chave;
            // The origin is echoed as given, so the trailing slash survives in this text although
            // it leaves destino unchanged.
            EXPECT_EQ(u.texto_origem, origem + "   (" + c.rotulo + ")") << c.chave;
        }
    }
    const UsoPasta u = uso("xml_planilha", marco, {}, {});
    // Two loose files plus the one inside mais.zip.
    EXPECT_EQ(u.quantidade, 3);
    EXPECT_EQ(u.zips, 1);
    EXPECT_EQ(u.status, QStringLiteral("3 XML encontrado(s)   ·   1 compactado(s) lido(s) por dentro"));
    // painel_falta counts the direct sub-folders and never opens archives.
    const UsoPasta painel = uso("painel_falta", marco);
    EXPECT_EQ(painel.zips, 0);
    EXPECT_EQ(painel.status, QStringLiteral("1 cliente(s) encontrado(s)"));
}

TEST_F(CasaPropria, AudiosDeTodasAsExtensoesDaTranscricao) {
    teste::Pasta p;
    for (const char* n : {"a.opus", "b.OGG", "c.m4a", "d.mp3", "e.wav", "f.amr", "g.aac", "h.mp4", "i.wma", "j.flac", "k.3gp"})
        p.escrever(QStringLiteral("audios/") + n, "x");
    p.escrever("audios/nota.txt", "x");
    const UsoPasta u = uso("transcrever", p.caminho("audios"));
    EXPECT_EQ(u.rotulo, QStringLiteral("11 áudio(s)"));
    EXPECT_EQ(u.destino, p.caminho("audios/Degravacoes"));
}

TEST_F(CasaPropria, PastaDeCompactadoSugereEmDownloads) {
    teste::Pasta p;
    const QString zip = montar_zip(p.caminho("notas_marco.zip"), {arquivo("a.xml"), arquivo("b.xml"), arquivo("c.pdf")});
    const PastaAberta aberta = abrir_como_pasta(zip);
    // Must exist before uso() is called, or the suggestion falls back to HOME.
    const QString dl = downloads();
    struct Caso {
        const char* chave;
        QString visivel;
        QString destino;
    };
    // The archive's name loses .zip and leads the suggestion; without a visible name, compactado
    // takes its place. Tools with sem_destino get a folder name, with no extension.
    const Caso casos[] = {
        {"xml_organizar", "notas_marco.zip", dl + "/notas_marco - notas"},
        {"nfse", "notas_marco.zip", dl + "/notas_marco - apuracao ISS.xlsx"},
        {"xml_planilha", "notas_marco.zip", dl + "/notas_marco - notas.xlsx"},
        {"lote_ocr", "notas_marco.zip", dl + "/notas_marco - OCR"},
        {"transcrever", "notas_marco.zip", dl + "/notas_marco - degravacoes"},
        {"xml_organizar", "", dl + "/compactado - notas"},
        {"credito", "", dl + "/compactado - creditos.xlsx"},
    };
    for (const auto& c : casos) EXPECT_EQ(uso(c.chave, aberta.pasta, c.visivel).destino, c.destino) << c.chave;

    const UsoPasta u = uso("xml_organizar", aberta.pasta, "notas_marco.zip", "3 arquivo(s) dentro do compactado");
    EXPECT_EQ(u.texto_origem, QStringLiteral("notas_marco.zip   (2 XML)"));
    // The observation follows the tool's own count: two XML found, out of three files in the
    // archive.
    EXPECT_EQ(u.status, QStringLiteral("2 XML encontrado(s)   ·   3 arquivo(s) dentro do compactado"));
}

// downloads() is not called here, so HOME has no such folder and the suggestions land in HOME
// itself.
TEST_F(CasaPropria, SemDownloadsVaiParaOHome) {
    teste::Pasta p;
    const QString zip = montar_zip(p.caminho("notas_marco.zip"), {arquivo("a.xml")});
    const PastaAberta aberta = abrir_como_pasta(zip);
    EXPECT_EQ(uso("xml_organizar", aberta.pasta, "notas_marco.zip").destino, casa("notas_marco - notas"));
    EXPECT_EQ(uso("nfse", aberta.pasta, "notas_marco.zip").destino, casa("notas_marco - apuracao ISS.xlsx"));
}

TEST_F(CasaPropria, RaizSemNomeViraResultado) {
    // The root has no name and no parent: the file goes in the folder itself.
    const UsoPasta u = uso("painel_falta", "/");
    // resultado takes the place of the missing name, and the usual " - ", suffix and extension
    // follow it.
    EXPECT_EQ(u.destino, QStringLiteral("/resultado - pendencias.pdf"));
}

}  // namespace

// A tool that reads a .zip in memory gets the archive itself as its origin, with the same
// count, texts and suggestion an extracted archive gives; one that needs the files on
// disk, or an archive holding other archives, still goes through extraction.
TEST_F(CasaPropria, ZipLidoPelaFerramentaNaoEExtraido) {
    teste::Pasta p;
    const QString zip = montar_zip(p.caminho("notas_marco.zip"), {arquivo("a.xml"), arquivo("b.xml"), arquivo("c.pdf")});
    // The inner .zip entry is what sends this archive through extraction below, although
    // xml_planilha takes a flat one as it is.
    const QString com_zip_dentro =
        montar_zip(p.caminho("lote.zip"), {arquivo("a.xml"), arquivo("mais.zip", QByteArray("PK\x05\x06", 4) + QByteArray(18, 0))});
    const QString dl = downloads();
    const auto origem = [](const char* chave, const QString& z) {
        return preparar_origem(*registro_de_ferramentas().procurar(QString::fromLatin1(chave)), {z});
    };

    for (const char* chave : {"xml_planilha", "xml_numeracao"}) {
        SCOPED_TRACE(chave);
        const OrigemPreparada o = origem(chave, zip);
        // Fatal, because the fields below mean something only if the origin was accepted.
        ASSERT_FALSE(o.recusa.has_value());
        EXPECT_EQ(o.arquivos, QStringList{zip});
        EXPECT_EQ(o.compactado, zip);
        EXPECT_EQ(o.texto_origem, QStringLiteral("notas_marco.zip   (2 XML)"));
        EXPECT_EQ(o.status, QStringLiteral("2 XML encontrado(s)   ·   3 arquivo(s) dentro do compactado"));
        // Only the shared prefix is checked in the loop, since the suffix differs: notas for one
        // tool, numeracao for the other.
        EXPECT_TRUE(o.destino_sugerido.startsWith(dl + QStringLiteral("/notas_marco - "))) << o.destino_sugerido.toStdString();
    }
    EXPECT_EQ(origem("xml_planilha", zip).destino_sugerido, dl + QStringLiteral("/notas_marco - notas.xlsx"));

    // The same archive gives a folder for this tool, which needs the files on disk.
    const OrigemPreparada organizar = origem("xml_organizar", zip);
    ASSERT_EQ(organizar.arquivos.size(), 1);
    EXPECT_TRUE(QFileInfo(organizar.arquivos[0]).isDir());
    const OrigemPreparada aninhado = origem("xml_planilha", com_zip_dentro);
    // Fatal, since the next line reads the first element.
    ASSERT_EQ(aninhado.arquivos.size(), 1);
    EXPECT_TRUE(QFileInfo(aninhado.arquivos[0]).isDir());
}
