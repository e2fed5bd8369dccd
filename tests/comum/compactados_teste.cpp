// Folders and archives made into one list of files, hostile archives included.
#include "comum/compactados.h"
#include "comum/erro.h"

#include "apoio/apoio.h"
#include "apoio/zip_teste.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <gtest/gtest.h>
#include <unistd.h>

using namespace arquedoc;
using teste::arquivo;
using teste::EntradaZip;
using teste::montar_zip;

namespace {

// The tests compare these texts whole, so a change of wording in the messages has to be made here
// too.
const QString MSG_SENHA = QStringLiteral("Este zip está protegido por senha. Abra-o antes e aponte a pasta.");
const QString MSG_CORROMPIDO = QStringLiteral("O arquivo não é um zip válido ou está corrompido.");
const QString MSG_NAO_PASTA = QStringLiteral("Escolha uma pasta ou um arquivo .zip.");
const QString MSG_RAR = QStringLiteral(
    "Só consigo abrir arquivos .zip.\n\nPara .rar ou .7z, extraia antes com o programa que você usa e aponte a pasta resultante.");

// Every file under a folder, relative, sorted; links reported as such.
QStringList conteudo_de(const QString& pasta) {
    QStringList r;
    // Without FollowSymlinks the iterator does not descend into linked folders, so a link to a
    // parent cannot make it loop or list files from outside.
    QDirIterator it(pasta, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString c = it.next();
        const QFileInfo i(c);
        // The link test comes first because isFile() follows links: a link to a regular file would
        // otherwise be listed as an ordinary file. Folders match neither branch, so an empty
        // folder leaves no trace in the result.
        if (i.isSymLink()) r << QStringLiteral("LINK:") + QDir(pasta).relativeFilePath(c);
        else if (i.isFile()) r << QDir(pasta).relativeFilePath(c);
    }
    // The iterator promises no order. Sorting is by character code, which is why "x (2).txt" comes
    // before "x.txt" in the expected lists: a space is lower than a dot.
    r.sort();
    return r;
}

// Turns the outcome into a text to compare: the message of the Erro, or "<abriu>" if nothing was
// thrown. An exception of another type passes through and fails the test.
QString mensagem_ao_abrir(const QString& caminho, const LimitesCompactado& limites = {}) {
    try {
        abrir_como_pasta(caminho, {}, limites);
    } catch (const Erro& e) {
        return e.mensagem();
    }
    return QStringLiteral("<abriu>");
}

// The same for coletar_arquivos(), with "<coletou>" for success. The two flags turn on sub-folders
// and looking inside archives, in that order.
QString mensagem_ao_coletar(const QString& origem, const LimitesCompactado& limites = {}) {
    try {
        coletar_arquivos(origem, {QStringLiteral(".pdf")}, true, true, {}, limites);
    } catch (const Erro& e) {
        return e.mensagem();
    }
    return QStringLiteral("<coletou>");
}

// Drops the folder part, because files taken from archives sit in temporary folders whose names
// change from run to run.
QStringList nomes(const QStringList& caminhos) {
    QStringList r;
    for (const QString& c : caminhos) r << QFileInfo(c).fileName();
    return r;
}

TEST(AbrirComoPasta, PastaComumVoltaComoEsta) {
    teste::Pasta p;
    p.escrever("a.pdf", "x");
    const PastaAberta r = abrir_como_pasta(p.caminho());
    EXPECT_EQ(r.pasta, p.caminho());
    EXPECT_FALSE(r.extraido);
    // For a plain folder the count has no value, which is different from the 0 given by an archive
    // without files.
    EXPECT_FALSE(r.arquivos.has_value());
    EXPECT_FALSE(r.temporario);
}

TEST(AbrirComoPasta, ZipVaiParaPastaTemporaria) {
    teste::Pasta p;
    // The upper-case extension must be accepted. The entry for the empty folder must not enter the
    // count, so four entries give 3 files.
    const QString zip = montar_zip(p.caminho("Notas.ZIP"), {arquivo("a.xml"), arquivo("sub/b.xml"), arquivo("sub/c/d.pdf"),
                                                            EntradaZip{"vazia/", {}, EntradaZip::Tipo::Pasta}});
    QStringList mensagens;
    const PastaAberta r = abrir_como_pasta(zip, [&](const QString& m) { mensagens << m; });
    EXPECT_TRUE(r.extraido);
    EXPECT_TRUE(r.temporario);
    EXPECT_EQ(r.arquivos, 3);
    EXPECT_TRUE(r.pasta.startsWith(pasta_temporaria_base()));
    // Being in the record is what lets limpar_temporarios() remove the extracted folder later.
    EXPECT_TRUE(temporarios_abertos().contains(r.pasta));
    EXPECT_EQ(conteudo_de(r.pasta), (QStringList{"a.xml", "sub/b.xml", "sub/c/d.pdf"}));
    // With 3 files the progress message that comes at each 25 is not reached, so the opening
    // message stands alone.
    EXPECT_EQ(mensagens, QStringList{"Abrindo o compactado..."});
    QFile f(QDir(r.pasta).filePath("sub/b.xml"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("conteúdo"));
}

TEST(AbrirComoPasta, ZipSoComPastasNaoExtraiNada) {
    teste::Pasta p;
    const QString zip = montar_zip(p.caminho("pastas.zip"), {EntradaZip{"a/", {}, EntradaZip::Tipo::Pasta},
                                                             EntradaZip{"a/b/", {}, EntradaZip::Tipo::Pasta}});
    const PastaAberta r = abrir_como_pasta(zip);
    // Zero files is a valid result with a value, not an error: the archive was read and had
    // folders only.
    EXPECT_EQ(r.arquivos, 0);
    EXPECT_TRUE(conteudo_de(r.pasta).isEmpty());
}

TEST(AbrirComoPasta, NomesHostisFicamDentroDaPastaTemporaria) {
    teste::Pasta p;
    // The process id makes the name particular to this run, so a file left in the temporary folder
    // or in the root by something else cannot make the escape checks below fail.
    const QByteArray unico = QByteArray::number(qint64(::getpid()));
    struct Caso {
        QByteArray nome;
        QString dentro;  // where it must land, relative to the temporary folder
    };
    // Parts that could lead outside are dropped and not resolved: "sub/../../../e.txt" loses its
    // three ".." and lands at sub/e.txt, not at e.txt. Backslashes count as separators, and a
    // drive letter or leading slashes are removed, which leaves a relative path.
    const Caso casos[] = {
        {"../../fora_" + unico + ".txt", "fora_" + unico + ".txt"},
        {"/abs/x.txt", "abs/x.txt"},
        {"C:\\Windows\\y.txt", "Windows/y.txt"},
        {"c:/raiz.txt", "raiz.txt"},
        {"a\\b\\c.txt", "a/b/c.txt"},
        {"./././d.txt", "d.txt"},
        {"sub/../../../e.txt", "sub/e.txt"},
        {"..\\..\\..\\f.txt", "f.txt"},
        {"//servidor/compartilhado/g.txt", "servidor/compartilhado/g.txt"},
    };
    std::vector<EntradaZip> entradas;
    // Each entry holds its own raw name as content, so the loop further down can prove which entry
    // landed at which path.
    for (const auto& c : casos) entradas.push_back(arquivo(c.nome, c.nome));
    const QString zip = montar_zip(p.caminho("hostil.zip"), entradas);
    const PastaAberta r = abrir_como_pasta(zip);
    QStringList esperado;
    for (const auto& c : casos) esperado << c.dentro;
    esperado.sort();
    EXPECT_EQ(conteudo_de(r.pasta), esperado);
    // Hostile names are cleaned and kept, not refused, so the count equals the number of entries.
    EXPECT_EQ(r.arquivos, int(std::size(casos)));
    for (const auto& c : casos) {
        QFile f(QDir(r.pasta).filePath(c.dentro));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << c.dentro.toStdString();
        EXPECT_EQ(f.readAll(), c.nome);
    }
    // Nothing escaped beside or above the temporary folder.
    EXPECT_FALSE(QFileInfo::exists(QDir::tempPath() + "/fora_" + unico + ".txt"));
    EXPECT_FALSE(QFileInfo::exists("/fora_" + unico + ".txt"));
    EXPECT_FALSE(QFileInfo::exists("/abs/x.txt"));
}

TEST(AbrirComoPasta, NomeLongoDemaisEEncurtado) {
    // 300 bytes in one name part: more than the file system takes.
    teste::Pasta p;
    const QByteArray longo = QString(150, QChar(0x00E3)).toUtf8();  // ã, 2 bytes each
    const QString zip = montar_zip(p.caminho("longo.zip"), {arquivo("pasta/" + longo + ".pdf", "x"), arquivo("ok.pdf")});
    const PastaAberta r = abrir_como_pasta(zip);
    EXPECT_EQ(r.arquivos, 2);
    const QStringList c = conteudo_de(r.pasta);
    // An ASSERT, because the lines below index the list and would read past its end if a file were
    // missing.
    ASSERT_EQ(c.size(), 2);
    // The name is cut from 300 bytes to 118 * 2 = 236, plus 4 for ".pdf", which makes 240. The
    // extension survives and the cut falls between two characters, never in the middle of the two
    // bytes of one.
    EXPECT_EQ(c[1], QStringLiteral("pasta/") + QString(118, QChar(0x00E3)) + ".pdf");
    EXPECT_EQ(c[0], QStringLiteral("ok.pdf"));
}

TEST(AbrirComoPasta, NomesQueSoDiferemNaParteInseguraGuardamAmbos) {
    teste::Pasta p;
    // Once ".." is dropped the second entry is also called x.txt. Extracting it over the first
    // would lose a file without notice.
    const QString zip = montar_zip(p.caminho("dup.zip"), {arquivo("x.txt", "1"), arquivo("../x.txt", "2")});
    const PastaAberta r = abrir_como_pasta(zip);
    EXPECT_EQ(conteudo_de(r.pasta), (QStringList{"x (2).txt", "x.txt"}));
}

TEST(AbrirComoPasta, MilharesDeEntradasComOMesmoNome) {
    teste::Pasta p;
    // Each free name used to be searched from " (2)" up: 5,000 such entries took 33 s.
    const QString zip = teste::montar_zip_repetido(p.caminho("repetidos.zip"), "mesmo.txt", 3000);
    const PastaAberta r = abrir_como_pasta(zip);
    EXPECT_EQ(r.arquivos, 3000);
    // Lists regular files directly in the folder, which is enough here because the repeated entry
    // has no folder part.
    const QStringList lista = QDir(r.pasta).entryList(QDir::Files);
    EXPECT_EQ(lista.size(), 3000);
    for (const QString& n : {QStringLiteral("mesmo.txt"), QStringLiteral("mesmo (2).txt"), QStringLiteral("mesmo (3000).txt")})
        EXPECT_TRUE(lista.contains(n)) << n.toStdString();
    // The first file has no number and the numbering starts at 2, so 3000 entries end at "mesmo
    // (3000).txt".
    EXPECT_FALSE(lista.contains(QStringLiteral("mesmo (3001).txt")));

    // A numbered name that is itself an entry keeps its own number sequence.
    const QString misto = montar_zip(p.caminho("misto.zip"), {arquivo("a.txt", "1"), arquivo("../a.txt", "2"),
                                                             arquivo("a (2).txt", "3"), arquivo("./a.txt", "4")});
    const PastaAberta m = abrir_como_pasta(misto);
    // In archive order: a.txt is free; ../a.txt becomes a.txt, is taken and gets "a (2).txt"; the
    // entry really named "a (2).txt" finds that taken and gets "a (2) (2).txt"; ./a.txt goes on
    // from a.txt's own sequence and gets "a (3).txt".
    EXPECT_EQ(conteudo_de(m.pasta), (QStringList{"a (2) (2).txt", "a (2).txt", "a (3).txt", "a.txt"}));
    // The content "4" shows that this file came from the fourth entry, which the sorted list of
    // names alone could not tell.
    EXPECT_EQ(ler_arquivo(QDir(m.pasta).filePath("a (3).txt")), QByteArray("4"));
}

TEST(AbrirComoPasta, LinksSimbolicosNuncaSaoCriados) {
    teste::Pasta p;
    // For a link entry the content is its target: one absolute path to an existing file and one
    // that climbs out of the folder. Both must be left out whatever they point to.
    const QString zip = montar_zip(p.caminho("links.zip"),
                                   {EntradaZip{"senhas", "/etc/passwd", EntradaZip::Tipo::Link},
                                    EntradaZip{"sub/acima", "../../..", EntradaZip::Tipo::Link}, arquivo("ok.pdf")});
    const PastaAberta r = abrir_como_pasta(zip);
    EXPECT_EQ(conteudo_de(r.pasta), QStringList{"ok.pdf"});
    // Skipped links are not counted either, so the number matches the files that were really
    // written.
    EXPECT_EQ(r.arquivos, 1);
}

TEST(AbrirComoPasta, NomesDoWindowsSemUtf8SaoCp850) {
    teste::Pasta p;
    // A hex escape takes in as many hex digits as follow it. These work because r, o and O are not
    // hex digits; a letter from a to f right after the code would need the string to be split.
    EntradaZip dos = arquivo("Relat\xA2rio de Mar\x87o - S\xC7O PAULO.pdf");  // ó ç Ã in CP850
    dos.dos = true;
    // The second name is stored with the helper's default and is expected back as UTF-8. Both sit
    // in one archive, so the encoding has to be decided for each entry and not once for the
    // archive.
    const QString zip = montar_zip(p.caminho("windows.zip"), {dos, arquivo("Certidão nº 1.pdf")});
    const PastaAberta r = abrir_como_pasta(zip);
    EXPECT_EQ(conteudo_de(r.pasta), (QStringList{"Certidão nº 1.pdf", "Relatório de Março - SÃO PAULO.pdf"}));
}

TEST(AbrirComoPasta, ProtegidoPorSenha) {
    teste::Pasta p;
    EntradaZip cifrado = arquivo("segredo.pdf");
    cifrado.senha = true;
    // The open entry comes first: one protected entry is enough to refuse the whole archive, even
    // when others could be read.
    const QString aes = montar_zip(p.caminho("aes.zip"), {arquivo("aberto.pdf"), cifrado});
    EXPECT_EQ(mensagem_ao_abrir(aes), MSG_SENHA);
    // The classic PKWARE cipher, as Windows and the zip program write it.
    const QString fonte = p.escrever("doc.pdf", "pdf");
    int codigo = -1;
    // codigo starts at -1, so the run counts as good only if a 0 is stored in it. With -j the
    // entry is named without its folders.
    teste::rodar("zip", {"-q", "-j", "-P", "senha", p.caminho("classico.zip"), fonte}, &codigo);
    // A machine without the zip program fails the test and does not skip it, so this cipher cannot
    // go unchecked without notice.
    if (codigo == 0) EXPECT_EQ(mensagem_ao_abrir(p.caminho("classico.zip")), MSG_SENHA);
    else ADD_FAILURE() << "o programa zip não rodou";
}

TEST(AbrirComoPasta, ArquivosQueNaoSaoZip) {
    teste::Pasta p;
    const QString bom = montar_zip(p.caminho("bom.zip"), {arquivo("a.pdf", QByteArray(20000, 'a') + "fim")});
    QFile f(bom);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // XOR with a value other than zero changes each byte it touches, so bytes 40 to 59 are certain
    // to differ while the length stays the same.
    QByteArray danificado = bytes;
    // The deflated data sits after the 30-byte local header and the name.
    for (int i = 40; i < 60 && i < danificado.size(); ++i) danificado[i] = char(danificado[i] ^ 0x5A);

    struct Caso {
        QString nome;
        QByteArray bytes;
        QString mensagem;
    };
    // The same kind of plain text gives MSG_CORROMPIDO as texto.zip and MSG_NAO_PASTA as
    // notas.txt, so the extension takes part in the choice of message and not the content alone.
    const Caso casos[] = {
        {"texto.zip", "isto não é um zip, é texto puro", MSG_CORROMPIDO},
        {"vazio.zip", "", MSG_CORROMPIDO},
        {"cortado.zip", bytes.left(bytes.size() / 2), MSG_CORROMPIDO},
        {"danificado.zip", danificado, MSG_CORROMPIDO},
        {"foto.RAR", "Rar!\x1a\x07", MSG_RAR},
        {"pacote.7z", "7z\xbc\xaf\x27\x1c", MSG_RAR},
        {"notas.txt", "texto", MSG_NAO_PASTA},
    };
    for (const auto& c : casos) {
        const QString caminho = p.escrever(c.nome, c.bytes);
        EXPECT_EQ(mensagem_ao_abrir(caminho), c.mensagem) << c.nome.toStdString();
        // An origin that cannot be opened is an error when collecting too. Skipping is kept for
        // archives found inside the origin.
        EXPECT_EQ(mensagem_ao_coletar(caminho), c.mensagem) << c.nome.toStdString();
    }
    // A path that does not exist gets the message about choosing a folder or zip, not the one
    // about a damaged file, despite its extension.
    EXPECT_EQ(mensagem_ao_abrir(p.caminho("nao_existe.zip")), MSG_NAO_PASTA);
    // Recognising an archive is wider than being able to open it: a .rar counts here although
    // abrir_como_pasta() refuses it.
    EXPECT_TRUE(eh_compactado(p.caminho("foto.RAR")));
    EXPECT_FALSE(eh_compactado(p.caminho("notas.txt")));
    EXPECT_FALSE(eh_compactado(p.caminho("nao_existe.zip")));
    QDir().mkpath(p.caminho("pasta.zip"));
    // The extension alone is not enough: a folder named like an archive remains a folder.
    EXPECT_FALSE(eh_compactado(p.caminho("pasta.zip")));
}

TEST(AbrirComoPasta, ProgressoACada25Entradas) {
    teste::Pasta p;
    std::vector<EntradaZip> entradas;
    for (int i = 0; i < 60; ++i) entradas.push_back(arquivo(QByteArray("f") + QByteArray::number(i) + ".txt", "x"));
    // If this entry were counted, the messages below would say "de 61".
    entradas.push_back(EntradaZip{"pasta/", {}, EntradaZip::Tipo::Pasta});  // folders are not counted
    const QString zip = montar_zip(p.caminho("muitos.zip"), entradas);
    QStringList mensagens;
    const PastaAberta r = abrir_como_pasta(zip, [&](const QString& m) { mensagens << m; });
    EXPECT_EQ(r.arquivos, 60);
    // Messages come at 25 and 50. Nothing is sent at 60, which is not a multiple of 25, so whoever
    // shows the progress cannot wait for a message saying that the last file was read.
    EXPECT_EQ(mensagens, (QStringList{"Abrindo o compactado...", "Lendo 25 de 60 arquivos...", "Lendo 50 de 60 arquivos..."}));
}

TEST(AbrirComoPasta, BombaDeCompressaoParaAntesDeEncherODisco) {
    teste::Pasta p;
    // 64 MB of zeros deflate to about 64 KB.
    const QString bomba = montar_zip(p.caminho("bomba.zip"), {arquivo("zeros.bin", QByteArray(64 << 20, '\0'))});
    // Confirms the premise: the archive itself is under 1 MB, so its size on disk gives no hint of
    // the 64 MB inside.
    ASSERT_LT(QFileInfo(bomba).size(), 1 << 20);
    LimitesCompactado limites;
    // 8 << 20 is 8 MB, an eighth of the content, and is also the figure that the message must
    // show.
    limites.bytes = 8 << 20;
    const QStringList antes = temporarios_abertos();
    const QString m = mensagem_ao_abrir(bomba, limites);
    // Only the start is compared, which leaves the message free to go on with advice after the
    // figures.
    EXPECT_TRUE(m.startsWith("Parei de ler bomba.zip: o conteúdo passa de 8 MB.")) << m.toStdString();
    // Refused from what the archive announces: nothing was written.
    const QStringList depois = temporarios_abertos();
    // A refused archive still leaves its recorded folder behind until the next clean-up, hence one
    // more than before. The record keeps creation order, so last() is the folder of this attempt.
    ASSERT_EQ(depois.size(), antes.size() + 1);
    EXPECT_TRUE(conteudo_de(depois.last()).isEmpty());

    // Too many entries.
    std::vector<EntradaZip> muitas;
    for (int i = 0; i < 30; ++i) muitas.push_back(arquivo(QByteArray::number(i) + ".pdf", "x"));
    const QString multidao = montar_zip(p.caminho("multidao.zip"), muitas);
    LimitesCompactado poucas;
    // 30 entries against a limit of 10. The limit on bytes keeps its default, so the number of
    // entries is what stops this one.
    poucas.entradas = 10;
    const QString m2 = mensagem_ao_abrir(multidao, poucas);
    EXPECT_TRUE(m2.startsWith("Parei de ler multidao.zip: mais de 10 arquivos.")) << m2.toStdString();

    // A bomb inside a folder is not silently skipped like a damaged inner archive.
    QDir().mkpath(p.caminho("pasta"));
    // The copy gets another name so that the message can be seen to name the inner archive and not
    // the folder that was asked for.
    QFile::copy(bomba, p.caminho("pasta/anexo.zip"));
    const QString m3 = mensagem_ao_coletar(p.caminho("pasta"), limites);
    EXPECT_TRUE(m3.startsWith("Parei de ler anexo.zip")) << m3.toStdString();
}

TEST(ColetarArquivos, PastaComZipDentro) {
    teste::Pasta p;
    p.escrever("cliente/a.PDF", "a");
    p.escrever("cliente/b.pdf", "b");
    p.escrever("cliente/leia.txt", "t");
    montar_zip(p.caminho("cliente/notes.zip"), {arquivo("c.pdf"), arquivo("c.txt")});
    QStringList mensagens;
    // The filter is given in upper case and must find both a.PDF and b.pdf, so case is ignored on
    // both sides.
    const Colecao c = coletar_arquivos(p.caminho("cliente"), {".PDF"}, true, true, [&](const QString& m) { mensagens << m; });
    EXPECT_EQ(c.zips, 1);
    ASSERT_EQ(c.arquivos.size(), 3);
    EXPECT_EQ(nomes(c.arquivos), (QStringList{"a.PDF", "b.pdf", "c.pdf"}));
    // The file from the archive is a temporary copy, while those from the folder are the user's
    // own files in place. A caller that moves or deletes what it gets has to tell the two apart.
    EXPECT_TRUE(eh_temporario(c.arquivos[2]));
    EXPECT_FALSE(eh_temporario(c.arquivos[0]));
    EXPECT_EQ(mensagens, QStringList{"Lendo dentro de notes.zip..."});

    // Without looking inside archives, without sub-folders.
    p.escrever("cliente/sub/d.pdf", "d");
    // With archives off, c.pdf disappears and d.pdf from the sub-folder stays. The next check
    // turns sub-folders off as well and loses d.pdf.
    EXPECT_EQ(nomes(coletar_arquivos(p.caminho("cliente"), {".pdf"}, true, false).arquivos),
              (QStringList{"a.PDF", "b.pdf", "d.pdf"}));
    EXPECT_EQ(nomes(coletar_arquivos(p.caminho("cliente"), {".pdf"}, false, false).arquivos), (QStringList{"a.PDF", "b.pdf"}));
    // An archive asked for by its extension is collected, not opened.
    const Colecao zips = coletar_arquivos(p.caminho("cliente"), {".zip"});
    EXPECT_EQ(nomes(zips.arquivos), QStringList{"notes.zip"});
    EXPECT_EQ(zips.zips, 0);
    // A single ordinary file is not accepted as origin, even though files like it are met when
    // scanning a folder.
    EXPECT_EQ(mensagem_ao_coletar(p.caminho("cliente/leia.txt")), MSG_NAO_PASTA);
}

TEST(ColetarArquivos, OrdemPorCodigoDeCaractereEEstavelEntreExecucoes) {
    teste::Pasta p;
    // Each file says where it came from, so that the order can be read back.
    auto interno = [&](const QByteArray& nome) {
        // m.pdf is stored before B.pdf, the reverse of the expected order, so a collection that
        // kept the archive's own order would fail.
        const QString z = montar_zip(p.caminho(nome), {arquivo("m.pdf", nome + "/m.pdf"), arquivo("B.pdf", nome + "/B.pdf")});
        QFile f(z);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    };
    const QString origem = montar_zip(
        p.caminho("origem.zip"),
        {arquivo("b10.pdf", "b10.pdf"), arquivo("b2.pdf", "b2.pdf"), arquivo("Z.pdf", "Z.pdf"), arquivo("a.pdf", "a.pdf"),
         arquivo("k/1.pdf", "k/1.pdf"), arquivo("x.zip", interno("x.zip")), arquivo("j.zip", interno("j.zip")),
         arquivo("k/y.zip", interno("y.zip"))});
    // Archives sort where they stand, as folders would; upper case before lower case,
    // no natural number order; never by the random names of temporary folders.
    const QByteArrayList esperado = {"Z.pdf",   "a.pdf",       "b10.pdf",     "b2.pdf",      "j.zip/B.pdf", "j.zip/m.pdf",
                                     "k/1.pdf", "y.zip/B.pdf", "y.zip/m.pdf", "x.zip/B.pdf", "x.zip/m.pdf"};
    for (int rodada = 0; rodada < 4; ++rodada) {
        // No flags are passed, so this relies on the defaults looking into sub-folders and
        // archives; the expected list needs both.
        const Colecao c = coletar_arquivos(origem, {".pdf"});
        EXPECT_EQ(c.zips, 4);  // the origin and three inside it
        QByteArrayList vistos;
        for (const QString& a : c.arquivos) {
            QFile f(a);
            f.open(QIODevice::ReadOnly);
            // The content serves as identity because the names m.pdf and B.pdf repeat in three
            // archives.
            vistos << f.readAll();
        }
        // By character code "b10" comes before "b2", since 1 is lower than 2. The folder k falls
        // between j.zip and x.zip, and y.zip stays with it right after k/1.pdf even though y comes
        // after x.
        EXPECT_EQ(vistos, esperado) << "rodada " << rodada;
    }
}

TEST(ColetarArquivos, CompactadoInternoDanificadoEPulado) {
    teste::Pasta p;
    p.escrever("pasta/a.pdf", "a");
    p.escrever("pasta/quebrado.zip", "não é zip");
    EntradaZip cifrado = arquivo("s.pdf");
    cifrado.senha = true;
    montar_zip(p.caminho("pasta/cifrado.zip"), {cifrado});
    // One inner archive is broken and the other is protected. Both would be errors as origin, but
    // here they must not keep the user from the readable files around them.
    const Colecao c = coletar_arquivos(p.caminho("pasta"), {".pdf"});
    EXPECT_EQ(nomes(c.arquivos), QStringList{"a.pdf"});
    // zips counts archives that were opened, so the two that were skipped add nothing to it.
    EXPECT_EQ(c.zips, 0);
}

TEST(ColetarArquivos, AninhamentoProfundoOuZipQueSeContemPara) {
    teste::Pasta p;
    // Each level holds the previous one under the same name, as a zip that contains itself would.
    QByteArray nivel;
    {
        const QString z = montar_zip(p.caminho("n0.zip"), {arquivo("fundo.pdf")});
        QFile f(z);
        f.open(QIODevice::ReadOnly);
        nivel = f.readAll();
    }
    for (int i = 1; i <= 6; ++i) {
        // Each round wraps the previous archive as copia.zip and adds one PDF of its own, so the
        // number of PDFs found tells how many levels were reached.
        const QString z = montar_zip(p.caminho(QStringLiteral("n%1.zip").arg(i)), {arquivo("copia.zip", nivel), arquivo(QByteArray("nivel") + QByteArray::number(i) + ".pdf")});
        QFile f(z);
        f.open(QIODevice::ReadOnly);
        nivel = f.readAll();
    }
    LimitesCompactado raso;
    // n6.zip has six more archives nested in it, one inside another, so a depth of 3 is passed
    // well before the end of the chain.
    raso.profundidade = 3;
    const QString m = mensagem_ao_coletar(p.caminho("n6.zip"), raso);
    // Going too deep stops the collection with an error, unlike a damaged inner archive: a partial
    // list would look complete.
    EXPECT_TRUE(m.startsWith("Parei de ler copia.zip: há compactados dentro de compactados além de 3 níveis.")) << m.toStdString();
    // Within the default depth the whole chain is followed.
    const Colecao c = coletar_arquivos(p.caminho("n6.zip"), {".pdf"});
    // Seven files are fundo.pdf plus nivel1.pdf to nivel6.pdf. Seven archives are n6.zip itself
    // plus the six nested in it.
    EXPECT_EQ(c.arquivos.size(), 7);
    EXPECT_EQ(c.zips, 7);
}

TEST(ColetarArquivos, LinksNaoSaoSeguidosAoVarrer) {
    teste::Pasta p, fora;
    p.escrever("pasta/real.pdf", "r");
    const QString alheio = fora.escrever("alheio.pdf", "a");
    fora.escrever("sub/outro.pdf", "o");
    ASSERT_EQ(::symlink(QFile::encodeName(alheio).constData(), QFile::encodeName(p.caminho("pasta/link.pdf")).constData()), 0);
    ASSERT_EQ(::symlink(QFile::encodeName(fora.caminho("sub")).constData(), QFile::encodeName(p.caminho("pasta/sublink")).constData()), 0);
    // A loop back to the folder itself must not make the scan run forever.
    ASSERT_EQ(::symlink(QFile::encodeName(p.caminho("pasta")).constData(), QFile::encodeName(p.caminho("pasta/volta")).constData()), 0);
    const Colecao c = coletar_arquivos(p.caminho("pasta"), {".pdf"});
    // Both linked targets are or hold PDFs, so following either link would add a name here.
    // Leaving them out keeps a tool from working on files outside the folder that was chosen.
    EXPECT_EQ(nomes(c.arquivos), QStringList{"real.pdf"});
}

TEST(ColetarArquivos, TemporariosSomemAoLimpar) {
    teste::Pasta p;
    const QString interno = montar_zip(p.caminho("i.zip"), {arquivo("x.pdf")});
    QFile f(interno);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The inner archive travels as bytes inside the origin, so x.pdf comes from a second
    // extraction and y.pdf from the first. Cleaning has to cover both.
    const QString origem = montar_zip(p.caminho("o.zip"), {arquivo("i.zip", f.readAll()), arquivo("y.pdf")});
    const Colecao c = coletar_arquivos(origem, {".pdf"});
    ASSERT_EQ(c.arquivos.size(), 2);
    for (const QString& a : c.arquivos) EXPECT_TRUE(QFileInfo::exists(a));
    // From here on the paths held in c point to nothing: results taken from archives have to be
    // used or copied before the clean-up.
    limpar_temporarios();
    for (const QString& a : c.arquivos) EXPECT_FALSE(QFileInfo::exists(a)) << a.toStdString();
    EXPECT_TRUE(temporarios_abertos().isEmpty());
}

}  // namespace

namespace {

// Counting a folder for the screen and then running the tool on it extracts each
// inner archive once: the second collection finds the same files in the same place
// and opens no new temporary folder; a folder a tool emptied is extracted again.
TEST(ColetarArquivos, CompactadoInternoExtraidoUmaVezPorExecucao) {
    teste::Pasta p;
    p.escrever("Notas/a.xml", "<a/>");
    teste::montar_zip(p.caminho("Notas/mais.zip"), {teste::arquivo("b.xml", "<b/>"), teste::arquivo("c.xml", "<c/>")});
    const Colecao primeira = coletar_arquivos(p.caminho("Notas"), {".xml"});
    ASSERT_EQ(primeira.arquivos.size(), 3);
    // A starting count and not a fixed number, since other tests in the same process may have left
    // folders in the record.
    const qsizetype temporarios = temporarios_abertos().size();
    const Colecao segunda = coletar_arquivos(p.caminho("Notas"), {".xml"});
    // Equal paths prove the reuse: a new extraction would sit in a new folder with another name.
    EXPECT_EQ(segunda.arquivos, primeira.arquivos);
    EXPECT_EQ(segunda.zips, primeira.zips);
    EXPECT_EQ(temporarios_abertos().size(), temporarios);

    // A tool moved a file away: the archive is extracted again, whole.
    ASSERT_TRUE(QFile::remove(primeira.arquivos.last()));
    const Colecao terceira = coletar_arquivos(p.caminho("Notas"), {".xml"});
    EXPECT_EQ(terceira.arquivos.size(), 3);
    // Exactly one new folder: the emptied one is left as it is and the archive goes whole into
    // another, so b.xml is present twice on disk but once in the result.
    EXPECT_EQ(temporarios_abertos().size(), temporarios + 1);
    for (const QString& a : terceira.arquivos) EXPECT_TRUE(QFileInfo::exists(a)) << a.toStdString();

    // The archive changed: its new content, not the old one.
    QThread::msleep(20);
    teste::montar_zip(p.caminho("Notas/mais.zip"), {teste::arquivo("d.xml", "<d/>")});
    const Colecao quarta = coletar_arquivos(p.caminho("Notas"), {".xml"});
    // a.xml and d.xml. Finding b.xml or c.xml here would mean that the earlier extraction was used
    // for an archive with the same path but other content.
    ASSERT_EQ(quarta.arquivos.size(), 2);
    EXPECT_TRUE(quarta.arquivos.last().endsWith("d.xml"));
}

}  // namespace
