// A write that fails at the end (full disk, file-size limit, read-only folder) is an
// error, never a success with a cut file; the file that was there stays.
#include "comum/arquivos.h"
#include "comum/erro.h"
#include "comum/planilha.h"
#include "comum/relatorio.h"
#include "markdown/renderizacao.h"
#include "pdf/certidao.h"
#include "pdf/imagem_pagina.h"
#include "pdf/montagem.h"

#include "apoio/apoio.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <unistd.h>

using namespace arquedoc;

namespace {

// The largest file the child may write, 16384 bytes. It must stay well below the output of the
// smallest writer, or that writer would finish normally and leave no failure to check.
constexpr rlim_t LIMITE = 16 * 1024;
// Placed at the destination before a write that must fail and compared byte for byte afterwards,
// so a truncated or replaced file shows up.
const QByteArray ANTIGO = "conteúdo anterior que deve ficar";

void relatorio_longo(const QString& destino, int paginas) {
    Relatorio r;
    for (int p = 0; p < paginas; ++p) {
        r.nova_pagina();
        for (int l = 0; l < 40; ++l)
            r.texto(20, 20 + l * 6, QStringLiteral("Página %1, linha %2: texto que ocupa espaço no arquivo.").arg(p).arg(l),
                    Fonte::Normal, 9);
    }
    r.salvar(destino);
}

// Every writer behind a safe output, each producing far more than LIMITE.
const std::map<std::string, std::function<void(const QString&)>>& escritores() {
    // The certificate and assembly writers read origem.txt and pagina.pdf from the destination's
    // own folder, so preparar_pasta has to run there first. Parent and child each build this map
    // and agree on an entry by its key alone.
    static const std::map<std::string, std::function<void(const QString&)>> m = {
        {"bytes", [](const QString& d) { gravar_arquivo(d, QByteArray(256 * 1024, 'b')); }},
        {"relatorio", [](const QString& d) { relatorio_longo(d, 120); }},
        {"certidao",
         [](const QString& d) {
             const QString origem = QDir(pasta_de(d)).filePath("origem.txt");
             QStringList muitas;
             for (int i = 0; i < 2000; ++i) muitas << origem;
             gerar_certidao(QStringLiteral("Conferência de integridade"), muitas, {}, {}, d);
         }},
        {"montagem (OCR)",
         [](const QString& d) {
             const QString pagina = QDir(pasta_de(d)).filePath("pagina.pdf");
             MontagemPdf m;
             for (int i = 0; i < 200; ++i) m.adicionar_pagina_de(pagina, {595.28, 841.89});
             m.salvar(d);
         }},
        {"planilha",
         [](const QString& d) {
             Planilha p(d, false);
             Aba& a = p.aba(QStringLiteral("Dados"));
             // No two rows share a text: row 2 ends in 15838 (2 * 7919). Identical rows would pack
             // much smaller in a zip package and might not reach the limit.
             for (int i = 0; i < 5000; ++i)
                 a.linha({Celula(QStringLiteral("linha %1 com texto único %2").arg(i).arg(i * 7919)), Celula(double(i))});
             p.salvar();
         }},
    };
    return m;
}

void preparar_pasta(const QString& pasta) {
    gravar_arquivo(QDir(pasta).filePath("origem.txt"), "origem");
    relatorio_longo(QDir(pasta).filePath("pagina.pdf"), 1);
}

// Dot files are hidden on Unix, so without QDir::Hidden the list would come back empty even with a
// temporary file left behind, and the checks that use it would prove nothing.
QStringList parciais(const QString& pasta) {
    return QDir(pasta).entryList({QStringLiteral(".~*")}, QDir::Files | QDir::Hidden | QDir::System);
}

// The child side: one writer under the file-size limit its parent set.
TEST(SaidaIncompleta, DISABLED_Filho) {
    const QString caso = qEnvironmentVariable("ARQUEDOC_TESTE_ESCRITOR");
    // Without the parent's variables there is no writer to pick, so a plain run of the disabled
    // tests skips here.
    if (caso.isEmpty()) GTEST_SKIP();
    try {
        escritores().at(caso.toStdString())(qEnvironmentVariable("ARQUEDOC_TESTE_DESTINO"));
        // The leading newline puts the marker on a line of its own, and the parent reads from the
        // marker to the end of that line. An Erro is reported the same way instead of failing the
        // child, because the verdict belongs to the parent.
        std::printf("\nRESULTADO:OK\n");
    } catch (const Erro& e) {
        std::printf("\nRESULTADO:ERRO:%s\n", e.what());
    }
    std::fflush(stdout);
}

TEST(SaidaIncompleta, LimiteDeTamanhoViraErroEOArquivoAnteriorFica) {
    teste::Pasta p;
    preparar_pasta(p.caminho());
    for (const auto& [nome, escrever] : escritores()) {
        const QString ext = nome == "planilha" ? ".xlsx" : nome == "bytes" ? ".bin" : ".pdf";
        // Without a limit the writer produces a file well past it.
        const QString livre = p.caminho(QStringLiteral("livre_") + QString::number(qHash(QString::fromStdString(nome))) + ext);
        escrever(livre);
        // Proves that the limit is what stops the child: a writer whose normal output is 32768
        // bytes or less is rejected here, before the limited run.
        ASSERT_GT(QFileInfo(livre).size(), qint64(2 * LIMITE)) << nome;

        // Written again in each round, since the three PDF writers share the name destino.pdf.
        const QString destino = p.escrever(QStringLiteral("destino") + ext, ANTIGO);
        QProcess filho;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("ARQUEDOC_TESTE_ESCRITOR", QString::fromStdString(nome));
        env.insert("ARQUEDOC_TESTE_DESTINO", destino);
        filho.setProcessEnvironment(env);
        // The modifier runs in the forked child before the new program starts. The limit survives
        // the exec and binds only the child, so the parent can go on writing large files.
        filho.setChildProcessModifier([] {
            const rlimit r{LIMITE, LIMITE};
            ::setrlimit(RLIMIT_FSIZE, &r);
        });
        // Runs this same test binary again, narrowed to the one child test. The DISABLED_ prefix
        // keeps that test out of normal runs, so the second flag is needed as well as the filter.
        filho.start(QCoreApplication::applicationFilePath(),
                    {"--gtest_filter=SaidaIncompleta.DISABLED_Filho", "--gtest_also_run_disabled_tests"});
        ASSERT_TRUE(filho.waitForFinished(60000)) << nome;
        const QString saida = QString::fromUtf8(filho.readAllStandardOutput());
        // Crossing RLIMIT_FSIZE raises SIGXFSZ, which by default kills the process. A normal exit
        // means that the write came back as an error the writer could report.
        EXPECT_EQ(filho.exitStatus(), QProcess::NormalExit) << nome << " morreu: " << saida.toStdString();
        // The index is -1 when the child skipped or ended before reporting; the assertion then
        // prints its whole output.
        const qsizetype i = saida.indexOf(QStringLiteral("RESULTADO:"));
        ASSERT_GE(i, 0) << nome << ": " << saida.toStdString();
        const QString resultado = saida.mid(i).section(QChar('\n'), 0, 0);
        EXPECT_TRUE(resultado.startsWith(QStringLiteral("RESULTADO:ERRO:Não consegui gravar"))) << nome << ": " << resultado.toStdString();
        // The system's own English wording for this error must not reach the user.
        EXPECT_FALSE(resultado.contains(QStringLiteral("File too large"))) << resultado.toStdString();
        QFile f(destino);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), ANTIGO) << nome;
        EXPECT_TRUE(parciais(p.caminho()).isEmpty()) << nome << ": " << parciais(p.caminho()).join(' ').toStdString();
    }
}

// A small file system of our own (root only; skipped elsewhere).
class DiscoPequeno {
public:
    // A failed mount is no error here; it only leaves montado_ false, and the tests then skip. The
    // folder is created first because mount needs an existing target.
    DiscoPequeno(const QString& pasta, const char* opcoes) : pasta_(QFile::encodeName(pasta)) {
        QDir().mkpath(pasta);
        montado_ = ::mount("tmpfs", pasta_.constData(), "tmpfs", 0, opcoes) == 0;
    }
    ~DiscoPequeno() {
        // MNT_DETACH takes the mount out of the tree at once, even if some file on it is still
        // open. In both tests the disk is declared after the temporary folder, so it is unmounted
        // before that folder object is destroyed.
        if (montado_) ::umount2(pasta_.constData(), MNT_DETACH);
    }
    bool montado() const { return montado_; }
    // Leaves about `livre` bytes free.
    void encher(std::int64_t livre) {
        // Call this only when montado() is true, otherwise the numbers and the filler belong to
        // the file system around the folder. With 508 KiB available and livre at 8 KiB, it writes
        // 500 KiB. If statvfs fails, the zeroed struct gives a negative amount and nothing is
        // written.
        struct statvfs v{};
        ::statvfs(pasta_.constData(), &v);
        const std::int64_t ocupar = std::int64_t(v.f_bavail) * std::int64_t(v.f_bsize) - livre;
        if (ocupar <= 0) return;
        QFile f(QString::fromUtf8(pasta_) + QStringLiteral("/enchimento"));
        if (f.open(QIODevice::WriteOnly)) f.write(QByteArray(qsizetype(ocupar), '\0'));
    }

private:
    QByteArray pasta_;
    bool montado_ = false;
};

TEST(SaidaIncompleta, DiscoCheioViraErroComACausa) {
    teste::Pasta p;
    preparar_pasta(p.caminho());
    const QString disco = p.caminho("disco");
    DiscoPequeno d(disco, "size=512k");
    if (!d.montado()) GTEST_SKIP() << "montar um tmpfs exige root";
    const QString certidao = QDir(disco).filePath("certidao.pdf");
    // The old file goes in before the filler, while there is still room for it.
    gravar_arquivo(certidao, ANTIGO);
    d.encher(8 * 1024);
    QStringList muitas;
    // The source is listed 400 times so that the certificate outgrows the roughly 8 KiB left; if
    // it fitted, the call would return and reach ADD_FAILURE. The source itself lies outside the
    // small disk.
    for (int i = 0; i < 400; ++i) muitas << p.caminho("origem.txt");
    try {
        gerar_certidao(QStringLiteral("Conferência"), muitas, {}, {}, certidao);
        ADD_FAILURE() << "disco cheio passou por sucesso";
    } catch (const Erro& e) {
        EXPECT_TRUE(e.mensagem().contains(QStringLiteral("não há espaço livre no disco"))) << e.what();
    }
    EXPECT_EQ(ler_arquivo(certidao), ANTIGO);
    EXPECT_TRUE(parciais(disco).isEmpty());

    // The browser's PDF, cut by the full disk, is no success either.
    if (!_navegador_para_pdf()) return;
    QByteArray texto = "# Título\n\n";
    for (int i = 0; i < 400; ++i) texto += "Parágrafo " + QByteArray::number(i) + " com algum texto para ocupar a página.\n\n";
    const QString md = p.escrever("longo.md", texto);
    const QString pdf = QDir(disco).filePath("longo.pdf");
    // The filler is still in place, so this second old file has to fit in the space that encher
    // left over.
    gravar_arquivo(pdf, ANTIGO);
    // The export is an operation: it cannot open a desktop program at all.
    try {
        exportar_pdf(md, pdf);
        ADD_FAILURE() << "exportação num disco cheio passou por sucesso";
    } catch (const Erro& e) {
        EXPECT_TRUE(e.mensagem().contains(QStringLiteral("não há espaço livre no disco"))) << e.what();
    }
    EXPECT_EQ(ler_arquivo(pdf), ANTIGO);
}

TEST(SaidaIncompleta, ExportarParaPastaSomenteLeituraDizACausa) {
    teste::Pasta p;
    const QString md = p.escrever("a.md", "# Olá");
    const QString disco = p.caminho("somente_leitura");
    DiscoPequeno d(disco, "size=64k");
    // The disk is mounted writable and then remounted read-only. Permission bits would not do,
    // because root, which the mount requires, ignores them.
    if (!d.montado()) GTEST_SKIP() << "montar um tmpfs exige root";
    ::mount(nullptr, QFile::encodeName(disco).constData(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr);
    if (!_navegador_para_pdf()) GTEST_SKIP() << "sem navegador da família Chromium";
    try {
        exportar_pdf(md, QDir(disco).filePath("a.pdf"));
        ADD_FAILURE() << "exportou para uma pasta somente leitura";
    } catch (const Erro& e) {
        EXPECT_TRUE(e.mensagem().contains(QStringLiteral("só permite leitura"))) << e.what();
        // The cause is the folder, so the message must not point the user at the browser.
        EXPECT_FALSE(e.mensagem().contains(QStringLiteral("Chrome"))) << e.what();
    }
}

}  // namespace
