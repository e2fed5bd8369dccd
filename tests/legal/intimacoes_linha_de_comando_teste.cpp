// "arquedoc intimacoes" as a script runs it, and the register surviving the program
// being killed while it writes.
#include "../office/escritorio_apoio.h"
#include "comum/planilha.h"
#include "intimacoes_apoio.h"
#include "legal/intimacoes.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using namespace arquedoc;
using Json = nlohmann::ordered_json;

namespace {

class LinhaDeComandoIntimacoes : public teste::Escritorio {
protected:
    teste::Execucao rodar(const QStringList& args) {
        return teste::rodar_arquedoc(QStringList{QStringLiteral("intimacoes")} + args, {{QStringLiteral("HOME"), casa()}});
    }
};

}  // namespace

TEST_F(LinhaDeComandoIntimacoes, LerListarEExportar) {
    const QString a = teste::pdf_de_intimacao(casa_.caminho("a.pdf"), teste::intimacao_tjsp());
    const QString b = teste::pdf_de_intimacao(
        casa_.caminho("b.pdf"), teste::intimacao_tjsp(QStringLiteral("1001234-56.2024.8.26.0100"),
                                                      QStringLiteral("Designo audiência de conciliação para 20/05/2024.")));
    const QString scan = teste::pdf_de_intimacao(casa_.caminho("scan.pdf"), {QStringLiteral("fl. 2")});

    auto e = rodar({"--ler", a, b, scan, "--hoje", "15/04/2026"});
    EXPECT_EQ(e.codigo, 3) << e.erros.toStdString();
    EXPECT_EQ(e.saida.trimmed(), QStringLiteral("2 intimação(ões) acrescentada(s)"));
    EXPECT_TRUE(e.erros.contains(
        QStringLiteral("scan.pdf: Este arquivo não tem texto — se for digitalizado, aplique o OCR antes.")))
        << e.erros.toStdString();
    EXPECT_TRUE(e.erros.contains(QStringLiteral("[2/3] b.pdf"))) << e.erros.toStdString();

    e = rodar({"--ler", a});
    EXPECT_EQ(e.codigo, 0) << e.erros.toStdString();
    EXPECT_EQ(e.saida.trimmed(), QStringLiteral("0 intimação(ões) acrescentada(s)   ·   1 já estavam no controle"));

    atualizar_intimacao(1, {QStringLiteral("16/04/2026"), QStringLiteral("Comparecer"), {}});
    e = rodar({"--hoje", "15/04/2026"});
    EXPECT_EQ(e.codigo, 0) << e.erros.toStdString();
    const QStringList linhas = e.saida.trimmed().split(QChar('\n'));
    ASSERT_EQ(linhas.size(), 2);
    EXPECT_EQ(linhas[0], QStringLiteral("vence em breve\t16/04/2026\t1\t1001234-56.2024.8.26.0100\t2ª Vara Cível\t"
                                        "11/03/2024\tComparecer"));
    EXPECT_TRUE(linhas[1].startsWith(QStringLiteral("sem prazo informado\t\t\t")));
    EXPECT_TRUE(e.erros.contains(
        QStringLiteral("2 intimação(ões)   ·   0 com prazo vencido   ·   1 vencendo   ·   1 sem prazo informado")));

    e = rodar({"-o", casa_.caminho("controle.xlsx"), "--hoje", "17/04/2026"});
    EXPECT_EQ(e.codigo, 0) << e.erros.toStdString();
    EXPECT_EQ(e.saida.trimmed(), casa_.caminho("controle.xlsx"));
    EXPECT_EQ(ler_xlsx(casa_.caminho("controle.xlsx")).abas[0].linhas[1][0].texto, QStringLiteral("PRAZO VENCIDO"));

    EXPECT_EQ(rodar({a}).codigo, 2);
    EXPECT_EQ(rodar({"--ler"}).codigo, 2);
    EXPECT_EQ(rodar({"--hoje", "31/02/2026"}).codigo, 2);
    // A damaged register: said, exit 1, the file as it was.
    escrever_base("intimacoes", "[{\"processo\": ");
    e = rodar({"--ler", b});
    EXPECT_EQ(e.codigo, 1);
    EXPECT_TRUE(e.erros.contains(QStringLiteral("danificado"))) << e.erros.toStdString();
    EXPECT_EQ(conteudo(dados("intimacoes.json")), QByteArray("[{\"processo\": "));
}

// An output that is not a spreadsheet, or one of the notices being read, is refused
// before anything is read or written: the PDF stays as it was.
TEST_F(LinhaDeComandoIntimacoes, SaidaQueApagariaUmDocumentoERecusada) {
    const QString a = teste::pdf_de_intimacao(casa_.caminho("a.pdf"), teste::intimacao_tjsp());
    const QByteArray original = conteudo(a);
    const struct {
        QStringList args;
        QString mensagem;
    } casos[] = {
        {{"--ler", a, "-o", a}, QStringLiteral("terminado em .xlsx")},
        {{"-o", a}, QStringLiteral("terminado em .xlsx")},
        {{"--ler", a, "-o", casa_.caminho("controle.XLSX"), "--hoje", "01/01/2020"}, QString()},
    };
    for (const auto& c : casos) {
        const auto e = rodar(c.args);
        if (c.mensagem.isEmpty()) {
            EXPECT_EQ(e.codigo, 0) << e.erros.toStdString();
            EXPECT_FALSE(ler_xlsx(casa_.caminho("controle.XLSX")).abas.empty());
        } else {
            EXPECT_EQ(e.codigo, 2) << c.args.join(' ').toStdString();
            EXPECT_TRUE(e.erros.contains(c.mensagem)) << e.erros.toStdString();
        }
        EXPECT_EQ(conteudo(a), original);
    }
    EXPECT_EQ(carregar_intimacoes().size(), 1u);
    // The day given for the alerts is not the day the notice entered the register.
    const QString em = QString::fromStdString(carregar_intimacoes()[0]["registrada_em"].get<std::string>());
    EXPECT_TRUE(em.startsWith(QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy")))) << em.toStdString();
}

// Killed at any moment of a run that rewrites a large register, the program leaves the
// register whole: the version before the run or the one after it.
TEST_F(LinhaDeComandoIntimacoes, RegistroSobreviveAoProgramaMorto) {
    Json reg = Json::array();
    for (int i = 0; i < 20000; ++i)
        reg.push_back({{"arquivo", "x.pdf"}, {"processo", ""}, {"teor", std::string(300, 'a')},
                       {"hash", "h" + std::to_string(i)}, {"prazo", ""}, {"situacao", "aberta"}});
    gravar_base(QStringLiteral("intimacoes"), reg);

    QProcessEnvironment amb = QProcessEnvironment::systemEnvironment();
    amb.insert(QStringLiteral("HOME"), casa());
    auto iniciar = [&](int n, QProcess& p) {
        const QString pdf = teste::pdf_de_intimacao(
            casa_.caminho(QStringLiteral("n%1.pdf").arg(n)),
            teste::intimacao_tjsp(QStringLiteral("%1-56.2024.8.26.0100").arg(1000000 + n)));
        p.setProcessEnvironment(amb);
        p.start(teste::executavel_arquedoc(), {QStringLiteral("intimacoes"), QStringLiteral("--ler"), pdf});
        EXPECT_TRUE(p.waitForStarted());
    };
    // One whole run, to know how long it takes.
    QElapsedTimer t;
    t.start();
    {
        QProcess p;
        iniciar(0, p);
        p.waitForFinished(60000);
        ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    }
    const qint64 duracao = std::max<qint64>(t.elapsed(), 20);
    size_t esperado = 20001;
    ASSERT_EQ(carregar_intimacoes().size(), esperado);
    constexpr int MORTES = 8;
    for (int k = 1; k <= MORTES; ++k) {
        QProcess p;
        iniciar(k, p);
        QThread::msleep(duracao * k / (MORTES + 1));
        p.kill();
        p.waitForFinished(10000);
        const size_t n = carregar_intimacoes().size();  // throws if the register were torn
        EXPECT_TRUE(n == esperado || n == esperado + 1) << n;
        esperado = n;
    }
}

// A gazette page with several cases is registered once and said on stderr, exit 3.
TEST_F(LinhaDeComandoIntimacoes, DiarioComVariosProcessosAvisa) {
    QStringList linhas = teste::intimacao_tjsp();
    linhas << QStringLiteral("Processo 0002222-33.2024.8.26.0100 - Intime-se o executado.");
    const QString pdf = teste::pdf_de_intimacao(casa_.caminho("diario.pdf"), linhas);
    const auto e = rodar({"--ler", pdf});
    EXPECT_EQ(e.codigo, 3);
    EXPECT_EQ(e.saida.trimmed(), QStringLiteral("1 intimação(ões) acrescentada(s)"));
    EXPECT_TRUE(e.erros.contains(QStringLiteral("diario.pdf: o documento traz 2 números de processo diferentes")))
        << e.erros.toStdString();
}

// Another instance holding the register (the window writing a deadline) makes the
// command wait its turn instead of writing over it.
TEST_F(LinhaDeComandoIntimacoes, OutraInstanciaEsperaAVez) {
    registrar_intimacoes({});
    const QString pdf = teste::pdf_de_intimacao(casa_.caminho("a.pdf"), teste::intimacao_tjsp());
    const int fd = ::open(QFile::encodeName(dados("intimacoes.json.trava")).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    QProcess p;
    QProcessEnvironment amb = QProcessEnvironment::systemEnvironment();
    amb.insert(QStringLiteral("HOME"), casa());
    p.setProcessEnvironment(amb);
    p.start(teste::executavel_arquedoc(), {QStringLiteral("intimacoes"), QStringLiteral("--ler"), pdf});
    ASSERT_TRUE(p.waitForStarted());
    EXPECT_FALSE(p.waitForFinished(1500));  // waiting for the lock
    EXPECT_TRUE(carregar_intimacoes().empty());
    ::close(fd);  // released
    ASSERT_TRUE(p.waitForFinished(20000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    EXPECT_EQ(carregar_intimacoes().size(), 1u);
}
