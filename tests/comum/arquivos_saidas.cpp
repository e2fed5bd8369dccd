// Outputs that only appear when complete, outputs that are not inputs, temporary
// folders of the run, names and user folders.
#include "comum/arquivos.h"
#include "comum/erro.h"

#include "apoio/apoio.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace arquedoc;

namespace {

// Returns the marker "<ausente>" when the file cannot be opened, so a missing file and an empty
// one compare as different and a failed EXPECT_EQ shows which of the two it met.
QByteArray conteudo(const QString& caminho) {
    QFile f(caminho);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<ausente>");
}

// Hidden and System are asked for so that a leftover whose name starts with a dot, or a broken
// link, also shows up in the list and breaks the equality checks on a folder's content.
QStringList nomes_em(const QString& pasta) {
    return QDir(pasta).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

TEST(SaidaSegura, ConcluidaSubstituiODestinoSemDeixarRastro) {
    teste::Pasta p;
    const QString destino = p.escrever("relatorio.pdf", "versão antiga");
    {
        SaidaSegura s(destino);
        // The temporary has to sit in the destination's own folder, because rename(2) works only
        // within one file system.
        EXPECT_EQ(QFileInfo(s.temporario()).absolutePath(), QFileInfo(destino).absolutePath());
        EXPECT_TRUE(s.temporario().endsWith(".pdf")) << s.temporario().toStdString();
        QFile f(s.temporario());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("versão nova");
        // QFile buffers its writes, so the file is closed before concluir() to have the bytes on
        // disk when the temporary takes the destination's place.
        f.close();
        EXPECT_EQ(conteudo(destino), QByteArray("versão antiga"));  // untouched until concluded
        s.concluir();
        EXPECT_TRUE(s.concluida());
    }
    // Checked after the block ends, so the destructor of s has run too: it must not remove or
    // restore a concluded output.
    EXPECT_EQ(conteudo(destino), QByteArray("versão nova"));
    EXPECT_EQ(nomes_em(p.caminho()), QStringList{"relatorio.pdf"});
}

TEST(SaidaSegura, FalhaAntesDeConcluirDeixaODestinoComoEstava) {
    teste::Pasta p;
    const QString destino = p.escrever("planilha.xlsx", "original");
    // The throw leaves the scope of s before concluir() is reached, so the clean-up under test is
    // the one its destructor does during unwinding. By the time the folder is listed, "meio
    // arquivo" must be gone along with the temporary.
    try {
        SaidaSegura s(destino);
        QFile f(s.temporario());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("meio arquivo");
        f.close();
        throw Erro(QStringLiteral("a operação falhou no meio"));
    } catch (const Erro&) {
    }
    EXPECT_EQ(conteudo(destino), QByteArray("original"));
    EXPECT_EQ(nomes_em(p.caminho()), QStringList{"planilha.xlsx"});

    // Concluding without having written anything is a failure, not an empty output.
    SaidaSegura vazia(p.caminho("nada.pdf"));
    EXPECT_THROW(vazia.concluir(), Erro);
    EXPECT_FALSE(QFileInfo::exists(p.caminho("nada.pdf")));
}

TEST(SaidaSegura, RenomeacaoQueFalhaNaoDeixaTemporario) {
    teste::Pasta p;
    // The destination is a folder with content: rename(2) refuses to replace it.
    p.escrever("saida.pdf/dentro.txt", "x");
    SaidaSegura s(p.caminho("saida.pdf"));
    {
        // The inner block makes f close, and so flush, through its destructor before concluir()
        // tries the rename.
        QFile f(s.temporario());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("pdf");
    }
    EXPECT_THROW(s.concluir(), Erro);
    EXPECT_FALSE(s.concluida());
    // s is still alive here, so the temporary must be gone as soon as concluir() has thrown,
    // without waiting for the destructor.
    EXPECT_EQ(nomes_em(p.caminho()), QStringList{"saida.pdf"});
    EXPECT_EQ(conteudo(p.caminho("saida.pdf/dentro.txt")), QByteArray("x"));
}

TEST(GravarArquivo, SubstituiInteiroELeDeVolta) {
    teste::Pasta p;
    const QString c = p.caminho("dados.json");
    gravar_arquivo(c, "primeira");
    gravar_arquivo(c, "segunda, mais longa");
    // Reading back the second text alone shows that the call replaces the content and does not
    // append to it.
    EXPECT_EQ(ler_arquivo(c), QByteArray("segunda, mais longa"));
    EXPECT_EQ(nomes_em(p.caminho()), QStringList{"dados.json"});
    // A folder that does not exist is an error with a message, not a crash.
    EXPECT_THROW(gravar_arquivo(p.caminho("nao/existe/x.json"), "x"), Erro);
    // The failed write must not have made the missing parent folder on its way;
    // garantir_pasta_de() is the call that creates folders.
    EXPECT_FALSE(QFileInfo::exists(p.caminho("nao")));
}

TEST(LerArquivo, LimiteDeTamanhoEMensagem) {
    teste::Pasta p;
    const QString c = p.escrever("grande.bin", QByteArray(5000, 'x'));
    // The limit is inclusive: 5000 bytes pass with a limit of 5000 and are refused with 4999. With
    // no second argument the file is read whole.
    EXPECT_EQ(ler_arquivo(c, 5000).size(), 5000);
    EXPECT_EQ(ler_arquivo(c).size(), 5000);
    // EXPECT_THROW would not let the message be read, so the exception is caught by hand and
    // ADD_FAILURE reports the case where none came.
    try {
        ler_arquivo(c, 4999);
        ADD_FAILURE() << "devia recusar";
    } catch (const Erro& e) {
        EXPECT_TRUE(e.mensagem().contains("grande.bin")) << e.mensagem().toStdString();
    }
    EXPECT_THROW(ler_arquivo(p.caminho("nao_existe.txt")), Erro);
}

TEST(SaidaDistinta, ReconheceOMesmoArquivoPorQualquerCaminho) {
    teste::Pasta p;
    const QString original = p.escrever("sub/contrato.pdf", "pdf");
    const QString outro = p.escrever("sub/outro.pdf", "pdf");
    // symlink() takes the target first and the new link second. ASSERT stops the test if a link
    // cannot be made, since the cases below would then be checked against a path that does not
    // exist.
    ASSERT_EQ(::symlink(QFile::encodeName(original).constData(), QFile::encodeName(p.caminho("atalho.pdf")).constData()), 0);
    ASSERT_EQ(::symlink(QFile::encodeName(p.caminho("sub")).constData(), QFile::encodeName(p.caminho("pasta_atalho")).constData()), 0);
    // A hard link has no link to resolve: duro.pdf is its own canonical path. Comparing resolved
    // paths would miss it, so the match has to come from the identity of the file itself.
    ASSERT_EQ(::link(QFile::encodeName(original).constData(), QFile::encodeName(p.caminho("duro.pdf")).constData()), 0);

    const QString msg = QStringLiteral("O arquivo de saída não pode ser um dos arquivos de origem. Escolha outro nome.");
    // Here mesmo says whether saida reaches the same file as original; the loop derives both
    // expectations from it, the comparison and the refusal.
    struct Caso {
        QString saida;
        bool mesmo;
    };
    // The last case counts on a file system that tells upper from lower case; on one that does
    // not, sub/CONTRATO.pdf would be the same file as original.
    const Caso casos[] = {
        {original, true},
        {p.caminho("sub/../sub/contrato.pdf"), true},
        {p.caminho("sub/./contrato.pdf"), true},
        {p.caminho("atalho.pdf"), true},
        {p.caminho("pasta_atalho/contrato.pdf"), true},
        {p.caminho("duro.pdf"), true},
        {outro, false},
        {p.caminho("sub/contrato - pesquisavel.pdf"), false},  // does not exist yet
        {p.caminho("sub/CONTRATO.pdf"), false},
    };
    for (const auto& c : casos) {
        EXPECT_EQ(mesmo_arquivo(original, c.saida), c.mesmo) << c.saida.toStdString();
        if (c.mesmo) {
            try {
                // The matching origin comes second in the list, so a check that stopped at the
                // first origin would let this output through.
                verificar_saida_distinta({outro, original}, c.saida);
                ADD_FAILURE() << "aceitou " << c.saida.toStdString();
            } catch (const Erro& e) {
                EXPECT_EQ(e.mensagem(), msg);
            }
        } else {
            // Only original is passed here, because outro is itself one of the outputs tried and
            // would rightly be refused if it were also an origin.
            EXPECT_NO_THROW(verificar_saida_distinta({original}, c.saida)) << c.saida.toStdString();
        }
    }
    // Relative to the working folder.
    const QString antes = QDir::currentPath();
    // The working folder belongs to the whole process, so the earlier one is put back below before
    // other tests run. The two checks cover a relative origin and a relative output.
    QDir::setCurrent(p.caminho("sub"));
    EXPECT_THROW(verificar_saida_distinta({QStringLiteral("contrato.pdf")}, original), Erro);
    EXPECT_THROW(verificar_saida_distinta({original}, QStringLiteral("../sub/contrato.pdf")), Erro);
    QDir::setCurrent(antes);
    // A folder origin is not compared (its outputs go inside it).
    EXPECT_NO_THROW(verificar_saida_distinta({p.caminho("sub")}, p.caminho("sub")));
}

TEST(PastasTemporarias, PrefixoModoERegistro) {
    const QString base = pasta_temporaria_base();
    // The base is a prefix of a path and not a folder: new folders are named by adding to
    // "vortelin_" directly under the system's temporary folder.
    EXPECT_EQ(base, QDir(QDir::tempPath()).filePath("vortelin_"));
    const QString a = nova_pasta_temporaria();
    const QString b = nova_pasta_temporaria();
    EXPECT_NE(a, b);
    for (const QString& c : {a, b}) {
        EXPECT_TRUE(c.startsWith(base)) << c.toStdString();
        EXPECT_EQ(QFileInfo(c).absolutePath(), QDir::tempPath());
        EXPECT_TRUE(eh_temporario(c));
        struct stat st{};
        ASSERT_EQ(::stat(QFile::encodeName(c).constData(), &st), 0);
        // The mask drops the file type bits of st_mode. What remains must be 0700, so other users
        // of a shared temporary folder can neither list nor enter it.
        EXPECT_EQ(st.st_mode & 0777, 0700u) << c.toStdString();
    }
    const QStringList abertos = temporarios_abertos();
    // indexOf() gives -1 for a path that is not recorded. Once ia is known to be 0 or more, ib >
    // ia proves both that b is recorded and that it comes after a.
    const qsizetype ia = abertos.indexOf(a), ib = abertos.indexOf(b);
    ASSERT_GE(ia, 0);
    EXPECT_GT(ib, ia);  // creation order
    EXPECT_FALSE(eh_temporario(QDir::homePath()));
    // The prefix has to open the folder's name; having "vortelin_" further along does not make a
    // path one of ours.
    EXPECT_FALSE(eh_temporario(QDir(QDir::tempPath()).filePath("outro_vortelin_x")));
}

TEST(PastasTemporarias, CriacaoConcorrenteELimpeza) {
    constexpr int fios = 8, por_fio = 40;
    // The outer vector gets its full size before the threads start and each thread appends to its
    // own inner vector, so this test needs no lock. What the threads share is the code under test.
    std::vector<std::vector<QString>> criadas(fios);
    std::vector<std::thread> trabalho;
    for (int t = 0; t < fios; ++t)
        trabalho.emplace_back([&criadas, t] {
            for (int i = 0; i < por_fio; ++i) {
                const QString c = nova_pasta_temporaria();
                QFile f(QDir(c).filePath("x.txt"));
                if (f.open(QIODevice::WriteOnly)) f.write("x");
                criadas[std::size_t(t)].push_back(c);
            }
        });
    // Joining comes before any reading of criadas, which is otherwise still being written.
    for (auto& t : trabalho) t.join();
    QSet<QString> todas;
    for (const auto& v : criadas)
        for (const QString& c : v) todas.insert(c);
    // The set merges equal paths, so a size of 8 * 40 = 320 means that each call gave a different
    // folder.
    EXPECT_EQ(todas.size(), fios * por_fio);  // no name handed out twice
    const QStringList abertos = temporarios_abertos();
    for (const QString& c : todas) EXPECT_TRUE(abertos.contains(c)) << c.toStdString();

    // Cleaning removes every recorded folder with its content, nested folders and
    // read-only files included, and empties the record.
    const QString funda = nova_pasta_temporaria();
    QDir().mkpath(QDir(funda).filePath("a/b/c"));
    {
        QFile f(QDir(funda).filePath("a/b/c/so_leitura.txt"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
        f.close();
        f.setPermissions(QFileDevice::ReadOwner);
    }
    // A link inside points outside: cleaning removes the link, not what it points to.
    teste::Pasta fora;
    const QString alvo = fora.escrever("precioso.txt", "fica");
    ASSERT_EQ(::symlink(QFile::encodeName(fora.caminho()).constData(), QFile::encodeName(QDir(funda).filePath("link")).constData()), 0);
    // A folder someone already deleted is not an error.
    const QString sumida = nova_pasta_temporaria();
    // Deleted through QDir and not through the functions under test, so limpar_temporarios() meets
    // a path that is no longer there.
    QDir(sumida).removeRecursively();

    limpar_temporarios();
    // The record must be empty, not merely free of the paths made here, so folders opened by
    // earlier tests in the same process go as well.
    EXPECT_TRUE(temporarios_abertos().isEmpty());
    for (const QString& c : todas) EXPECT_FALSE(QFileInfo::exists(c)) << c.toStdString();
    EXPECT_FALSE(QFileInfo::exists(funda));
    EXPECT_EQ(conteudo(alvo), QByteArray("fica"));
}

TEST(Nomes, PartesDoCaminho) {
    struct Caso {
        QString caminho, base, sem_ext, nome_sem_ext;
    };
    // Only the last suffix counts as extension (c.tar.gz gives c.tar), a dot in a folder name does
    // not count, and neither does the leading dot of .bashrc. A final slash is ignored by
    // nome_base() but kept by sem_extensao().
    const Caso casos[] = {
        {"a/b/c.pdf", "c.pdf", "a/b/c", "c"},
        {"a/b/c.tar.gz", "c.tar.gz", "a/b/c.tar", "c.tar"},
        {"a/b.d/c", "c", "a/b.d/c", "c"},
        {"a/.bashrc", ".bashrc", "a/.bashrc", ".bashrc"},
        {"/x/Março/", "Março", "/x/Março/", "Março"},
        {"contrato.PDF", "contrato.PDF", "contrato", "contrato"},
    };
    for (const auto& c : casos) {
        EXPECT_EQ(nome_base(c.caminho), c.base) << c.caminho.toStdString();
        EXPECT_EQ(sem_extensao(c.caminho), c.sem_ext) << c.caminho.toStdString();
        EXPECT_EQ(nome_sem_extensao(c.caminho), c.nome_sem_ext) << c.caminho.toStdString();
    }
    // The comparison ignores case and looks at the end of the name only, so a ".pdf" in the middle
    // of x.pdf.txt is not a match.
    EXPECT_TRUE(tem_extensao("X.PDF", ".pdf"));
    EXPECT_FALSE(tem_extensao("x.pdf.txt", ".pdf"));
}

TEST(Nomes, NomeLivre) {
    teste::Pasta p;
    const QString c = p.caminho("peça.pdf");
    EXPECT_EQ(nome_livre(c), c);
    p.escrever("peça.pdf", "1");
    // Numbering starts at 2, as the file without a number counts as the first, and the number goes
    // before the extension so that the type is kept.
    EXPECT_EQ(nome_livre(c), p.caminho("peça (2).pdf"));
    p.escrever("peça (2).pdf", "2");
    EXPECT_EQ(nome_livre(c), p.caminho("peça (3).pdf"));
    garantir_pasta_de(p.caminho("x/y/z.txt"));
    EXPECT_TRUE(QFileInfo(p.caminho("x/y")).isDir());
}

TEST(PastasDoUsuario, SeguemOHome) {
    teste::Pasta casa;
    // HOME is shared by the whole process; its value is kept here and put back on the last line so
    // that later tests see the real one.
    const QByteArray antes = qgetenv("HOME");
    qputenv("HOME", QFile::encodeName(casa.caminho()));
    EXPECT_EQ(pasta_pessoal(), casa.caminho());
    EXPECT_EQ(pasta_downloads(), casa.caminho());  // no Downloads yet
    QDir().mkpath(casa.caminho("Downloads"));
    EXPECT_EQ(pasta_downloads(), casa.caminho("Downloads"));
    // This test makes no Documents folder, so unlike pasta_downloads() this function does not fall
    // back to the home folder when its own is absent.
    EXPECT_EQ(pasta_documentos(), casa.caminho("Documents"));
    qputenv("HOME", antes);
}

}  // namespace

namespace {

TEST(SaidaSegura, NomeNoLimiteDoSistemaDeArquivos) {
    // 240 bytes of name is valid; the temporary name must not push it past 255.
    teste::Pasta p;
    const QString longo = p.caminho(QString(118, QChar(0x00E7)) + QStringLiteral(".pdf"));  // ç is 2 bytes
    // Confirms the premise in encoded bytes: 118 * 2 + 4 = 240. That leaves 15 bytes before the
    // limit, so a temporary name made by adding more than that to the full name could not be
    // created and the write below would fail.
    ASSERT_EQ(QFile::encodeName(QFileInfo(longo).fileName()).size(), 240);
    gravar_arquivo(longo, "conteúdo");
    EXPECT_EQ(conteudo(longo), QByteArray("conteúdo"));
    EXPECT_EQ(nomes_em(p.caminho()).size(), 1);
}

}  // namespace
