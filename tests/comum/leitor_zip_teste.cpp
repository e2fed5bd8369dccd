// The one archive reader: entries into memory under the limits, and its messages.
#include "comum/leitor_zip.h"

#include "apoio/apoio.h"
#include "apoio/zip_teste.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace arquedoc;
using teste::arquivo;
using teste::EntradaZip;
using teste::montar_zip;

namespace {

// Runs f and returns the text of the Erro it throws, or an empty string when it throws none. Empty
// therefore means success, and comparing the result with an expected message also fails if the
// call wrongly goes through. An exception of another type is not caught and fails the test.
template <typename F>
QString mensagem_de_falha(F&& f) {
    try {
        f();
    } catch (const Erro& e) {
        return e.mensagem();
    }
    return {};
}

TEST(LeitorZip, LeEntradasPeloNomeComOuSemCaixa) {
    teste::Pasta p;
    const QString zip = montar_zip(p.caminho("doc.docx"), {arquivo("word/document.xml", "<w:document/>"),
                                                          arquivo("[Content_Types].xml", "<Types/>")});
    LeitorZip z(zip, limites_de_documento(), textos_de_documento());
    EXPECT_TRUE(z.existe("word/document.xml"));
    EXPECT_TRUE(z.existe("WORD/Document.XML"));
    EXPECT_FALSE(z.existe("word/styles.xml"));
    // value_or turns a missing entry into "?", so a failed lookup shows up as a mismatch instead
    // of an empty optional being dereferenced.
    EXPECT_EQ(z.ler("word/document.xml").value_or("?"), QByteArray("<w:document/>"));
    EXPECT_EQ(z.ler("[content_types].xml").value_or("?"), QByteArray("<Types/>"));
    // A name that is absent gives an empty optional, not an Erro.
    EXPECT_FALSE(z.ler("word/styles.xml").has_value());
}

TEST(LeitorZip, LimitesNaLeituraEmMemoria) {
    teste::Pasta p;
    // a.bin and b.bin hold 3 MB each: either one breaks a 2 MB entry limit, while a 5 MB total is
    // broken only by both together (3 + 3 = 6).
    const QString zip = montar_zip(p.caminho("grande.zip"), {arquivo("a.bin", QByteArray(3 << 20, 'a')),
                                                            arquivo("b.bin", QByteArray(3 << 20, 'b')),
                                                            arquivo("c.txt", "pouco")});
    struct Caso {
        const char* nome;
        LimitesCompactado limites;
        const char* entrada;
        QString mensagem;
    };
    // Each set of limits starts from the document defaults and tightens a single field, so the
    // message shows which limit stopped the read.
    LimitesCompactado por_entrada = limites_de_documento();
    por_entrada.por_entrada = 2 << 20;
    LimitesCompactado total = limites_de_documento();
    total.bytes = 5 << 20;
    LimitesCompactado contagem = limites_de_documento();
    contagem.entradas = 1;
    const QString fim = QStringLiteral(". O compactado pode estar danificado ou ter sido montado para encher o disco; "
                                       "extraia-o com cuidado e aponte a pasta.");
    const Caso casos[] = {
        {"por entrada", por_entrada, "a.bin", "Parei de ler grande.zip: a.bin passa de 2 MB" + fim},
        {"total", total, "b.bin", "Parei de ler grande.zip: o conteúdo passa de 5 MB" + fim},
        {"contagem", contagem, "b.bin", "Parei de ler grande.zip: mais de 1 arquivos" + fim},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        // Built outside mensagem_de_falha: these limits must trip while reading, since an Erro
        // from the constructor would escape the comparison.
        LeitorZip z(zip, c.limites);
        QString m;
        // The first read passes unless the entry alone is too big; the second spends the rest.
        m = mensagem_de_falha([&] { z.ler("a.bin"); });
        // In the "por entrada" case the first read has already failed, and its message must not be
        // overwritten by a second attempt.
        if (m.isEmpty()) m = mensagem_de_falha([&] { z.ler(c.entrada); });
        EXPECT_EQ(m, c.mensagem);
    }
    // A shared budget carries over from one archive to the next.
    OrcamentoCompactado orc{total};
    LeitorZip(zip, orc).ler("a.bin");
    // The budget counts what was spent, not what is left: 3 MB after a.bin, although the reader
    // that spent it is already gone.
    EXPECT_EQ(orc.bytes, 3 << 20);
    LeitorZip outro(zip, orc);
    // b.bin alone would fit in 5 MB; it is refused because the 3 MB read through the first reader
    // still count.
    EXPECT_TRUE(mensagem_de_falha([&] { outro.ler("b.bin"); }).contains("o conteúdo passa de 5 MB"));
}

TEST(LeitorZip, BombaRecusadaPelaRazao) {
    teste::Pasta p;
    // 32 MB of zeros deflate to about 32 KB.
    const QString zip = montar_zip(p.caminho("bomba.docx"), {arquivo("word/document.xml", QByteArray(32 << 20, '\0'))});
    LimitesCompactado l = limites_de_documento();
    // 32 MB from about 32 KB is an expansion near 1000 to 1, ten times this limit.
    l.razao = 100;
    LeitorZip z(zip, l, textos_de_documento());
    EXPECT_EQ(mensagem_de_falha([&] { z.ler("word/document.xml"); }),
              QStringLiteral("O documento bomba.docx é grande demais ou suspeito para ser lido: word/document.xml se "
                             "expande de forma anormal."));
}

// The compression method of every entry replaced by "implode" (6), which libzip does not read.
QByteArray com_metodo_implode(QByteArray zip) {
    // In a local file header the method is a two-byte little-endian field at offset 8. Only its
    // low byte is written, which is enough because the methods replaced here are below 256.
    for (qsizetype i = zip.indexOf("PK\x03\x04"); i >= 0; i = zip.indexOf("PK\x03\x04", i + 4)) zip[i + 8] = 6;
    // The central directory repeats the method, at offset 10 because its record has an extra
    // version field first. Both copies are changed so that they agree.
    for (qsizetype i = zip.indexOf("PK\x01\x02"); i >= 0; i = zip.indexOf("PK\x01\x02", i + 4)) zip[i + 10] = 6;
    return zip;
}

TEST(LeitorZip, FalhasEmPortuguesDizendoQualArquivo) {
    teste::Pasta p;
    EntradaZip cifrado = arquivo("word/document.xml", "<segredo/>");
    cifrado.senha = true;
    const QString com_senha = montar_zip(p.caminho("senha.docx"), {cifrado});
    EntradaZip guardado = arquivo("a.txt", "texto guardado");
    guardado.guardado = true;
    QFile f(montar_zip(p.caminho("base.zip"), {guardado}));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString implode = p.escrever("antigo.zip", com_metodo_implode(f.readAll()));
    const QString texto = p.escrever("texto.docx", "isto não é um zip");

    EXPECT_EQ(mensagem_de_falha([&] { LeitorZip(com_senha, limites_de_documento(), textos_de_documento()).ler("word/document.xml"); }),
              QStringLiteral("O documento está protegido por senha."));
    // No read is needed here: the constructor itself refuses a file that is not an archive.
    EXPECT_EQ(mensagem_de_falha([&] { LeitorZip(texto, limites_de_documento(), textos_de_documento()); }),
              QStringLiteral("O arquivo não é um documento do Office válido (não abre como pacote .zip)."));
    EXPECT_EQ(mensagem_de_falha([&] { LeitorZip(p.caminho("falta.zip"), LimitesCompactado{}); }),
              QStringLiteral("Arquivo não encontrado: falta.zip"));
    // libzip's own "Compression method not supported" never reaches the user.
    EXPECT_EQ(mensagem_de_falha([&] { LeitorZip(implode, LimitesCompactado{}).ler("a.txt"); }),
              QStringLiteral("Não consegui ler a.txt de antigo.zip: o método de compressão não é suportado."));
    // Extracting to a folder must report the same message as reading into memory.
    EXPECT_EQ(mensagem_de_falha([&] {
                  teste::Pasta destino;
                  LeitorZip(implode, LimitesCompactado{}).extrair(destino.caminho());
              }),
              QStringLiteral("Não consegui ler a.txt de antigo.zip: o método de compressão não é suportado."));
}

}  // namespace
