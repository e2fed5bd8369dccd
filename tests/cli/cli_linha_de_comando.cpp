// "arquedoc run" and friends: the same registry, validations and suggestions as the
// task screen, progress on stderr, the summary on stdout, exit codes 0/1/2.
#include "app/cli.h"
#include "comum/compactados.h"
#include "comum/arquivos.h"
#include "comum/erro.h"
#include "comum/processo.h"

#include "apoio/apoio.h"
#include "apoio/ferramenta_teste.h"
#include "apoio/zip_teste.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QCoreApplication>
#include <QProcess>
#include <QThread>
#include <csignal>

#include <cstdio>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace arquedoc;

namespace {

// What one captured command produced. The code starts at -1, which none of the checks expects, so
// a run that never filled it cannot pass as a success.
struct Execucao {
    int codigo = -1;
    QString saida;  // stdout
    QString erros;  // stderr
    QString junto;  // both, in the order written
};

// Reads a capture file from its start: the writes left the shared position at the end, so without
// the rewind nothing would be read. End of file (0) and a read error (-1) both end the loop.
QString ler_fd(int fd) {
    QByteArray b;
    ::lseek(fd, 0, SEEK_SET);
    char buf[4096];
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) b.append(buf, n);
    return QString::fromUtf8(b);
}

// Runs the command line in this process with stdout/stderr captured and stdin empty.
// The fake tools are deterministic, so it runs twice: once with the streams apart,
// once with both in one file to see their order.
Execucao rodar(const Registro& registro, const QStringList& args) {
    Execucao r;
    for (int vez = 0; vez < 2; ++vez) {
        // Empties the buffers before the streams are redirected; text still waiting from the test
        // program would otherwise end up in the capture.
        std::fflush(stdout);
        std::fflush(stderr);
        QByteArray n1 = QFile::encodeName(QDir::tempPath()) + "/cli_saida_XXXXXX";
        QByteArray n2 = QFile::encodeName(QDir::tempPath()) + "/cli_erros_XXXXXX";
        // mkstemp writes the final name into the array, hence data(). On the second pass f2 is f1
        // itself: both streams share one file and one position, so the text lands in the order
        // written, and n2 is never created.
        const int f1 = ::mkstemp(n1.data()), f2 = vez == 0 ? ::mkstemp(n2.data()) : f1;
        // Reading from /dev/null ends at once, so a command that asks something gets no answer
        // instead of hanging the test.
        const int nulo = ::open("/dev/null", O_RDONLY);
        // Copies of the real streams, put back after the run. Without them the test's own output
        // would keep going into the capture file.
        const int velho0 = ::dup(0), velho1 = ::dup(1), velho2 = ::dup(2);
        ::dup2(nulo, 0);
        ::dup2(f1, 1);
        ::dup2(f2, 2);
        const int codigo = executar_linha_de_comando(registro, args);
        // Has to happen while the streams still point to the files; anything left in the buffers
        // would otherwise come out on the real terminal and be missing from the capture.
        std::fflush(stdout);
        std::fflush(stderr);
        ::dup2(velho0, 0);
        ::dup2(velho1, 1);
        ::dup2(velho2, 2);
        ::close(velho0), ::close(velho1), ::close(velho2), ::close(nulo);
        // The separate streams are read on the first pass only, and f2 is closed only here, since
        // on the second pass it is the same descriptor as f1.
        if (vez == 0) {
            r.codigo = codigo;
            r.saida = ler_fd(f1);
            r.erros = ler_fd(f2);
            ::close(f2);
            ::unlink(n2.constData());
        } else {
            // The second pass repeats the whole command, including its files, and must end with
            // the same code for the two captures to be comparable.
            r.junto = ler_fd(f1);
            EXPECT_EQ(codigo, r.codigo) << "a segunda execução terminou diferente";
        }
        ::close(f1);
        ::unlink(n1.constData());
    }
    return r;
}

// What the fake tools saw, for the checks.
struct Visto {
    // Stored when the call is built, so refused requests are seen as well.
    Pedido pedido;
    // The temporary folders open while the work was running, which can no longer be observed once
    // the command has returned.
    QStringList temporarios_durante;
};
Visto& visto() {
    // One record for the whole process, overwritten by each call. After rodar it holds the second
    // pass, so it must be checked before another command runs.
    static Visto v;
    return v;
}

Ferramenta falsa(const QString& chave) {
    Ferramenta f = teste::do_catalogo(chave);
    // The mode drives the fake from the command line: finish, fail during the work, refuse while
    // the call is built, or ask first.
    f.opcoes = {Opcao{"modo", "Modo:", TipoOpcao::Lista, "normal", escolhas_iguais({"normal", "falhar", "recusar", "perguntar"})},
                Opcao{"titulo", "Título:", TipoOpcao::Texto, "", {}}};
    f.montar = [](const Pedido& p) -> Chamada {
        visto().pedido = p;
        if (p.valor("modo") == u"recusar") return Chamada::recusada();
        // Refuses only when the answer is no; with a yes, as --sim gives, it goes on to the same
        // work as the normal mode.
        if (p.valor("modo") == u"perguntar" && !p.perguntar("Substituir o arquivo?")) return Chamada::recusada();
        const bool falhar = p.valor("modo") == u"falhar";
        // Copied because the work runs after this function has returned, when a reference to the
        // request could no longer be valid.
        const QString destino = p.destino;
        return Chamada::executar([falhar, destino](Contexto& contexto) -> std::any {
            avisar(contexto.progresso(), "Etapa 1 de 2...");
            avisar(contexto.progresso(), "Etapa 2 de 2...");
            visto().temporarios_durante = temporarios_abertos();
            // Thrown after both steps were announced, so the failure case can check that the
            // progress comes before the error text.
            if (falhar) throw Erro("O PDF está danificado.");
            // Writes only when the destination is a file. An existing folder, or a suggested one
            // ending in "Planilhas" or " - notas", is left alone, since a file with that name
            // would take the folder's place. The 3 * 1024 bytes are what the default summary
            // reports as 3 KB.
            if (!destino.isEmpty() && !QFileInfo(destino).isDir() && !destino.endsWith("Planilhas") &&
                !destino.endsWith(" - notas"))
                gravar_arquivo(destino, QByteArray(3 * 1024, 'x'));
            // Sent right before the return, to catch a last message that is lost or printed after
            // the summary.
            avisar(contexto.progresso(), "Última mensagem antes do fim.");
            // A value of a known type, which the presentation of "tabelas" reads back as its
            // count.
            return std::any(7);
        });
    };
    return f;
}

Registro registro_falso() {
    Registro r;
    for (const char* k : {"ocr", "juntar", "xml_planilha", "xml_organizar", "nfse", "chave_acesso"}) r.registrar(falsa(k));
    // The only fake with its own presentation; the others show the command line's default summary.
    Ferramenta com_resumo = falsa("tabelas");
    com_resumo.apresentar = [](const std::any& res, const Pedido&) -> std::optional<Apresentacao> {
        // The pointer form of any_cast gives null for another type instead of throwing, and the
        // tool then offers no presentation.
        if (!std::any_cast<int>(&res)) return std::nullopt;
        Apresentacao a;
        a.resumo = QStringLiteral("%1 tabela(s)   ·   pronto").arg(std::any_cast<int>(res));
        // With a list, the paths are printed one per line after the summary. They are made up and
        // need not exist, because they are only shown.
        a.abrir = Apresentacao::Abrir::Lista;
        a.arquivos = {"/um/a.xlsx", "/um/b.xlsx"};
        return a;
    };
    r.registrar(com_resumo);
    return r;
}

TEST(LinhaDeComando, ProgressoNoErroResumoNaSaidaNaOrdem) {
    teste::Pasta p;
    const QString pdf = p.escrever("contrato.pdf", "%PDF");
    const Execucao e = rodar(registro_falso(), {"run", "ocr", pdf});
    EXPECT_EQ(e.codigo, 0) << e.erros.toStdString();
    const QString destino = p.caminho("contrato - pesquisavel.pdf");  // the screen's suggestion
    EXPECT_EQ(e.erros, QStringLiteral("Etapa 1 de 2...\nEtapa 2 de 2...\nÚltima mensagem antes do fim.\n"));
    // No -o was given, so the path comes from the suggestion: the origin's name plus a suffix, in
    // the same folder.
    EXPECT_EQ(e.saida, "Concluído   ·   3 KB\n" + destino + "\n");
    EXPECT_EQ(e.junto, e.erros + e.saida);  // every progress message before the summary
    EXPECT_TRUE(QFileInfo::exists(destino));
    EXPECT_EQ(visto().pedido.arquivos, QStringList{pdf});
}

// Secrets never travel in the arguments (other users see them in the process list):
// from the tool's variable, or typed at the terminal; never printed.
TEST(LinhaDeComando, SenhaSoPorVariavelOuTerminal) {
    teste::Pasta p;
    const QString pdf = p.escrever("a.pdf", "%PDF");
    Registro r;
    Ferramenta f = teste::do_catalogo("senha");
    // The secret option names the variable it is read from and is required, so the tool cannot run
    // without it.
    f.opcoes = {{.chave = "senha", .rotulo = "Senha:", .tipo = TipoOpcao::Senha, .ambiente = "ARQUEDOC_TESTE_SENHA",
                 .obrigatoria = true}};
    QString recebida;
    // Keeps the value the tool receives, which shows both that the variable arrives and that a
    // refused argument does not. It is captured by reference, so recebida must outlive the runs
    // below.
    f.montar = [&recebida](const Pedido& pedido) {
        recebida = pedido.valor("senha");
        return Chamada::executar([](Contexto&) { return std::any(); });
    };
    r.registrar(f);
    Execucao e = rodar(r, {"run", "senha", "--opt", "senha=segredo1", pdf, "-o", p.caminho("b.pdf")});
    EXPECT_EQ(e.codigo, 2);
    EXPECT_TRUE(e.erros.startsWith("Por segurança, a senha não é aceita na linha de comando: use a variável "
                                   "ARQUEDOC_TESTE_SENHA")) << e.erros.toStdString();
    // The refusal must not repeat the value it refuses, in either stream.
    EXPECT_FALSE(e.junto.contains("segredo1"));
    // Still empty, so the request was refused before the tool saw it.
    EXPECT_TRUE(recebida.isEmpty());

    qputenv("ARQUEDOC_TESTE_SENHA", "segredo2");
    e = rodar(r, {"run", "senha", pdf, "-o", p.caminho("b.pdf")});
    // Removed before the checks, so a failure cannot leave the secret in the environment of later
    // tests.
    qunsetenv("ARQUEDOC_TESTE_SENHA");
    EXPECT_EQ(e.codigo, 0) << e.erros.toStdString();
    EXPECT_EQ(recebida, QStringLiteral("segredo2"));
    EXPECT_FALSE(e.junto.contains("segredo2"));
    // --help names the variable, not a value.
    e = rodar(r, {"run", "senha", "--help"});
    EXPECT_TRUE(e.saida.contains("ARQUEDOC_TESTE_SENHA")) << e.saida.toStdString();
}

// A tool the catalogue lists but that is not built says so, before asking for files.
// Batch texts carry their own counter ("[2/5] nome"); the command line does not
// write it twice, and adds one where the text has none.
TEST(LinhaDeComando, ContadorDoProgressoUmaVez) {
    Registro r;
    Ferramenta f = teste::do_catalogo("ocr");
    f.montar = [](const Pedido&) {
        return Chamada::executar([](Contexto& c) -> std::any {
            c.progresso().passo(2, 5, QStringLiteral("[2/5] b.pdf"));
            c.progresso().passo(3, 40, QStringLiteral("página 3 de 40"));
            return {};
        });
    };
    r.registrar(f);
    teste::Pasta p;
    const Execucao e = rodar(r, {"run", "ocr", p.escrever("a.pdf", "%PDF"), "-o", p.caminho("b.pdf")});
    // The first text already has its counter and is printed as it came; the second does not start
    // with one and gets "[3/40]" in front, even though it names the same numbers in words.
    EXPECT_EQ(e.erros, QStringLiteral("[2/5] b.pdf\n[3/40] página 3 de 40\n"));
}

TEST(LinhaDeComando, FerramentaAindaNaoDisponivel) {
    Registro r;
    // The catalogue entry is registered as it is, with no function to build the call, and that is
    // what makes it unavailable.
    r.registrar(teste::do_catalogo("juntar"));
    // The file does not exist, yet the answer is about the tool: availability is checked before
    // the origins.
    const Execucao e = rodar(r, {"run", "juntar", "qualquer.pdf"});
    EXPECT_EQ(e.codigo, 2);
    EXPECT_EQ(e.erros, QStringLiteral("Esta ferramenta ainda não está disponível nesta versão do programa.\n"));
    EXPECT_TRUE(rodar(r, {"run", "juntar", "--help"}).saida.contains("ainda não está disponível"));
}

TEST(LinhaDeComando, ApresentacaoDaFerramenta) {
    teste::Pasta p;
    const QString pdf = p.escrever("t.pdf", "%PDF");
    const Execucao e = rodar(registro_falso(), {"run", "tabelas", pdf, "-o", p.caminho("x.xlsx")});
    EXPECT_EQ(e.codigo, 0);
    // The fake returns 7, which fills the summary. The listed paths are printed in place of the
    // destination that was given.
    EXPECT_EQ(e.saida, QStringLiteral("7 tabela(s)   ·   pronto\n/um/a.xlsx\n/um/b.xlsx\n"));
}

TEST(LinhaDeComando, CodigosDeSaida) {
    teste::Pasta p;
    const QString a = p.escrever("a.pdf", "%PDF"), b = p.escrever("b.pdf", "%PDF");
    struct Caso {
        QStringList args;
        int codigo;
        QString erros;  // start of stderr
    };
    // Code 2 is for requests that cannot start (unknown tool or option, missing origin, output
    // equal to an origin), 1 for a failure or refusal after the request was accepted, and 0 for
    // success. A question without --sim counts as a refusal, because stdin is empty.
    const Caso casos[] = {
        {{"run", "nao_existe", a}, 2, "Ferramenta desconhecida."},
        {{"run", "certidao", a, b}, 2, "Ferramenta desconhecida."},  // catalogued, not registered
        {{"run", "ocr"}, 2, "Escolha o arquivo de origem."},
        {{"run", "ocr", p.caminho("sumiu.pdf")}, 2, "Arquivo não encontrado: " + p.caminho("sumiu.pdf")},
        {{"run", "juntar", a}, 2, "Escolha ao menos dois arquivos para juntar."},
        {{"run", "juntar", a, a}, 2, "Escolha ao menos dois arquivos para juntar."},  // the same file twice is one
        {{"run", "ocr", "--opt", "cor=azul", a}, 2, "Opção desconhecida para ocr: cor"},
        {{"run", "ocr", "--opt", "modo=nenhum", a}, 2, "Valor inválido para modo."},
        {{"run", "ocr", "--opt", "semigual", a}, 2, "--opt precisa de NOME=VALOR"},
        {{"run", "ocr", a, "--opt"}, 2, "--opt precisa de NOME=VALOR."},
        {{"run", "ocr", a, "-o"}, 2, "-o precisa do caminho de saída."},
        {{"run", "ocr", "--desconhecida", a}, 2, "Opção desconhecida: --desconhecida"},
        {{"run", "ocr", a, "-o", a}, 2, "O arquivo de saída não pode ser um dos arquivos de origem."},
        {{"run", "ocr", "--opt", "modo=falhar", a}, 1, "Etapa 1 de 2...\nEtapa 2 de 2...\nFalhou.\nO PDF está danificado.\n"},
        {{"run", "ocr", "--opt", "modo=recusar", a}, 1, "Operação cancelada."},
        {{"run", "ocr", "--opt", "modo=perguntar", a}, 1, "Substituir o arquivo? (use --sim para confirmar)"},
        {{"run", "ocr", "--opt", "modo=perguntar", "--sim", a, "-o", p.caminho("s.pdf")}, 0, ""},
        {{"run"}, 2, "Uso:"},
        {{}, 2, "Uso:"},
        {{"qualquer"}, 2, "Uso:"},
    };
    for (const auto& c : casos) {
        const Execucao e = rodar(registro_falso(), c.args);
        EXPECT_EQ(e.codigo, c.codigo) << c.args.join(' ').toStdString() << "\n" << e.erros.toStdString();
        // Compares only the beginning, since some messages go on with the usage text; an empty
        // expectation therefore checks nothing here.
        EXPECT_EQ(e.erros.left(c.erros.size()), c.erros) << c.args.join(' ').toStdString() << "\n" << e.erros.toStdString();
        if (c.codigo != 0) EXPECT_FALSE(e.saida.contains("Concluído")) << c.args.join(' ').toStdString();
    }
}

TEST(LinhaDeComando, OpcoesSaidaEEntradas) {
    teste::Pasta p;
    const QString a = p.escrever("a.pdf", "%PDF"), b = p.escrever("sub/b.pdf", "%PDF");
    const QString antes = QDir::currentPath();
    // The relative paths in the next command are resolved from this folder, which is put back
    // right after the run so later tests are not affected.
    QDir::setCurrent(p.caminho());
    const Execucao e = rodar(registro_falso(), {"run", "juntar", "--opt", "titulo=a=b c", "--opt=modo=NORMAL", "sub/b.pdf",
                                               "a.pdf", "-o", "junto.pdf"});
    QDir::setCurrent(antes);
    EXPECT_EQ(e.codigo, 0) << e.erros.toStdString();
    // Only the first "=" separates the name from the value, so "titulo=a=b c" keeps "a=b c".
    EXPECT_EQ(visto().pedido.opcoes.value("titulo"), QStringLiteral("a=b c"));
    // Given joined, as "--opt=modo=NORMAL", and in capitals: the choice is matched without regard
    // to case and passed on as the catalogue writes it.
    EXPECT_EQ(visto().pedido.opcoes.value("modo"), QStringLiteral("normal"));
    EXPECT_EQ(visto().pedido.arquivos, (QStringList{b, a}));  // absolute, in the order given
    EXPECT_EQ(visto().pedido.destino, p.caminho("junto.pdf"));

    // Without -o, several files: "Documentos reunidos" beside the first.
    EXPECT_EQ(rodar(registro_falso(), {"run", "juntar", b, a}).codigo, 0);
    // The folder is that of the first file given: b is in "sub", so the result goes there although
    // a is one level up.
    EXPECT_EQ(visto().pedido.destino, p.caminho("sub/Documentos reunidos.pdf"));

    // A tool that needs no origin runs without one.
    EXPECT_EQ(rodar(registro_falso(), {"run", "chave_acesso"}).codigo, 0);

    // Help takes the place of the run, so the missing origin is not an error and the code is 0.
    const Execucao ajuda = rodar(registro_falso(), {"run", "ocr", "--help"});
    EXPECT_EQ(ajuda.codigo, 0);
    EXPECT_TRUE(ajuda.saida.contains("--opt modo=normal|falhar|recusar|perguntar")) << ajuda.saida.toStdString();
}

// Points HOME to a temporary folder for each test, because the suggestions for an archive go to
// the user's Downloads and would otherwise land in the real one.
class CasaPropria : public ::testing::Test {
protected:
    void SetUp() override {
        antes_ = qgetenv("HOME");
        qputenv("HOME", QFile::encodeName(casa_.caminho()));
        // Created beforehand so that the suggested destination is in a folder that exists.
        QDir().mkpath(casa_.caminho("Downloads"));
    }
    void TearDown() override { qputenv("HOME", antes_); }
    teste::Pasta casa_;
    QByteArray antes_;
};

TEST_F(CasaPropria, OrigemPastaOuZipSugereComoATela) {
    teste::Pasta p;
    p.escrever("Notas/Março/a.xml", "<a/>");
    p.escrever("Notas/Março/b.xml", "<a/>");
    Execucao e = rodar(registro_falso(), {"run", "xml_planilha", p.caminho("Notas/Março")});
    EXPECT_EQ(e.codigo, 0) << e.erros.toStdString();
    EXPECT_EQ(visto().pedido.arquivos, QStringList{p.caminho("Notas/Março")});
    // For a folder the spreadsheet is suggested beside it and named after it, while the organiser
    // below suggests a folder inside it.
    EXPECT_EQ(visto().pedido.destino, p.caminho("Notas/Março - notas.xlsx"));
    EXPECT_TRUE(e.erros.startsWith(QStringLiteral("2 XML encontrado(s)\n"))) << e.erros.toStdString();

    e = rodar(registro_falso(), {"run", "xml_organizar", p.caminho("Notas/Março")});
    EXPECT_EQ(visto().pedido.destino, p.caminho("Notas/Março/Planilhas"));

    const QString zip = teste::montar_zip(p.caminho("notas_marco.zip"),
                                          {teste::arquivo("a.xml"), teste::arquivo("b.xml"), teste::arquivo("c.pdf")});
    e = rodar(registro_falso(), {"run", "nfse", zip});
    EXPECT_EQ(e.codigo, 0) << e.erros.toStdString();
    // An archive's contents sit in a temporary folder, so the suggestion uses the archive's name
    // and goes to Downloads instead of beside the extracted files.
    EXPECT_EQ(visto().pedido.destino, casa_.caminho("Downloads/notas_marco - apuracao ISS.xlsx"));
    // The tool works on the extracted folder but keeps the archive's name to show to the user.
    EXPECT_EQ(visto().pedido.origem_visivel, QStringLiteral("notas_marco.zip"));
    ASSERT_EQ(visto().pedido.arquivos.size(), 1);
    EXPECT_TRUE(eh_temporario(visto().pedido.arquivos[0]));
    // The extracted folder was registered as temporary while the work ran; the checks further down
    // confirm that it is gone afterwards.
    EXPECT_TRUE(visto().temporarios_durante.contains(visto().pedido.arquivos[0]));
    // The archive must be opened once per command, not once to count its XML files and again to
    // run.
    EXPECT_EQ(e.erros.count("Abrindo o compactado..."), 1) << e.erros.toStdString();
    EXPECT_TRUE(e.erros.contains(QStringLiteral("2 XML encontrado(s)   ·   3 arquivo(s) dentro do compactado\n")))
        << e.erros.toStdString();
    // The run's temporary folders are gone when the command ends.
    EXPECT_FALSE(QFileInfo::exists(visto().pedido.arquivos[0]));
    EXPECT_TRUE(temporarios_abertos().isEmpty());

    e = rodar(registro_falso(), {"run", "xml_organizar", zip});
    EXPECT_EQ(visto().pedido.destino, casa_.caminho("Downloads/notas_marco - notas"));

    // Origins a folder tool cannot take.
    const QString rar = p.escrever("x.rar", "Rar!");
    e = rodar(registro_falso(), {"run", "nfse", rar});
    // A .rar is accepted as an origin and fails when opened, hence 1. The requests below are
    // refused beforehand and give 2: a file of the wrong kind, two origins, and none.
    EXPECT_EQ(e.codigo, 1);
    // The archive is announced before it fails, as for a zip.
    EXPECT_TRUE(e.erros.startsWith("Abrindo o compactado...\nFalhou ao abrir o compactado.\nSó consigo abrir arquivos .zip."))
        << e.erros.toStdString();
    EXPECT_EQ(rodar(registro_falso(), {"run", "nfse", p.escrever("a.txt", "x")}).codigo, 2);
    EXPECT_EQ(rodar(registro_falso(), {"run", "nfse", zip, zip + "x"}).codigo, 2);
    EXPECT_EQ(rodar(registro_falso(), {"run", "nfse"}).codigo, 2);
}

}  // namespace

namespace {

// The child side of the interruption test: a run that sits inside an outside program
// with an archive extracted, until the parent stops it.
TEST(Interrupcao, DISABLED_Filho) {
    const QString marca = qEnvironmentVariable("ARQUEDOC_TESTE_MARCA");
    // The DISABLED_ prefix keeps this out of normal runs. Someone running the disabled tests by
    // hand has no mark set, and without this it would wait for a signal that never comes.
    if (marca.isEmpty()) GTEST_SKIP();
    Registro r;
    Ferramenta f = teste::do_catalogo("xml_planilha");
    f.pasta.le_zip = false;  // the archive goes to a temporary folder, which the signal must clear
    f.montar = [marca](const Pedido& p) {
        const QString pasta = p.arquivos.value(0);
        return Chamada::executar([marca, pasta](Contexto&) -> std::any {
            OpcoesPrograma o;
            // Like the script's sleep, longer than the 20 seconds the parent waits, so an exit
            // within that time is due to the signal and not to the program ending by itself.
            o.limite_ms = 60000;
            o.entrada = QByteArray();
            // The shell reports its own pid, then waits on a child of its own.
            const QString script = QStringLiteral("echo \"$$\" > '%1.pid'; echo '%2' > '%1'; sleep 60").arg(marca, pasta);
            // The script writes the pid file before the mark, so once the parent sees the mark the
            // pid is already there. The mark holds the path of the extracted folder.
            executar_programa("/bin/sh", {"-c", script}, o);
            return std::any();
        });
    };
    r.registrar(f);
    const QString zip = qEnvironmentVariable("ARQUEDOC_TESTE_ZIP");
    // As main() does: the process ends with the command line's status.
    std::_Exit(executar_linha_de_comando(r, {"run", "xml_planilha", zip, "-o", QDir::temp().filePath("nao_importa.xlsx")}));
}

TEST(Interrupcao, SinalLimpaTemporariosEEncerraProgramas) {
    teste::Pasta p;
    const QString zip = teste::montar_zip(p.caminho("notas.zip"), {teste::arquivo("a.xml", "<sigilo/>")});
    const QString marca = p.caminho("marca");
    QProcess filho;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("ARQUEDOC_TESTE_MARCA", marca);
    env.insert("ARQUEDOC_TESTE_ZIP", zip);
    filho.setProcessEnvironment(env);
    // Starts this same test program again, limited to the child test. A separate process is needed
    // because the signal ends the one that receives it.
    filho.start(QCoreApplication::applicationFilePath(),
                {"--gtest_filter=Interrupcao.DISABLED_Filho", "--gtest_also_run_disabled_tests"});
    ASSERT_TRUE(filho.waitForStarted(10000));
    // Waiting for the mark ensures that the archive is extracted and the outside program is
    // running before the signal is sent.
    const QString pasta = teste::esperar_marca(marca);
    ASSERT_FALSE(pasta.isEmpty()) << filho.readAllStandardError().toStdString();
    ASSERT_TRUE(eh_temporario(pasta));
    // Confirms that there is something to clean; without it, the check that the folder is gone
    // would prove nothing.
    ASSERT_TRUE(QFileInfo::exists(QDir(pasta).filePath("a.xml")));
    const qint64 shell = teste::esperar_marca(marca + ".pid").toLongLong();
    // Text that is not a number turns into 0, which would not identify the shell in the last
    // check.
    ASSERT_GT(shell, 0);

    ::kill(pid_t(filho.processId()), SIGTERM);
    ASSERT_TRUE(filho.waitForFinished(20000));
    // A normal exit shows that the program handled the signal and ended by itself; killed by the
    // signal's default action, it would be reported as a crash and could not have cleaned up.
    EXPECT_EQ(filho.exitStatus(), QProcess::NormalExit);
    // The shell convention for ending on a signal: SIGTERM is 15, so 143.
    EXPECT_EQ(filho.exitCode(), 128 + SIGTERM);
    EXPECT_FALSE(QFileInfo::exists(pasta)) << "o compactado extraído ficou no disco";
    // The outside program has to end too; otherwise it would go on as an orphan for the rest of
    // its minute.
    EXPECT_TRUE(teste::esperar_fim_do_processo(shell)) << "o programa externo continuou rodando";
}

}  // namespace
