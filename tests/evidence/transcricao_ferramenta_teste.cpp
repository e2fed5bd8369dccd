// The tool "transcrever" through the registry and through the program, as a user
// runs it: the checks before it starts, the question, the summary, Ctrl-C.
#include "apoio/apoio.h"
#include "apoio/zip_teste.h"
#include "app/registro.h"
#include "app/tarefa.h"
#include "evidence/apoio_voz.h"
#include "evidence/transcricao.h"
#include "ferramentas.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <csignal>
#include <sched.h>
#include <gtest/gtest.h>

using namespace arquedoc;

namespace {

// Exercises the transcription tool on generated recordings, first inside this process through the
// registry and then by starting the program as a child. The fixture moves HOME to a temporary
// folder before it installs the model there, and the tests hand that same HOME to the child. In
// the registry route a request has its options completed, becomes a call, runs and is turned into
// a summary; the program route checks the exit code, both output streams and the files left on
// disk. Recordings go into origem_, and transcripts land in its Degravacoes subfolder unless a
// test names another destination.
class FerramentaTranscrever : public ::testing::Test {
protected:
    void SetUp() override {
        // Saved ahead of the skip check because TearDown runs even after a skip and would
        // otherwise put back an empty HOME.
        antigo_ = qgetenv("HOME");
        qputenv("HOME", casa_.caminho().toUtf8());
        if (!transcricao_disponivel()) GTEST_SKIP() << "programa compilado sem o motor de transcrição";
        teste::instalar_modelo_como_publicado("tiny");
        // The tool picks 2 threads or more; the engine's threads spin while they wait for
        // each other, so on a busy 2-core machine (the suite runs tests side by side) they
        // crawl. One core for this process, and for the program it starts: the engine
        // never takes more threads than the cores it may use.
        cpu_set_t um;
        CPU_ZERO(&um);
        // sched_getcpu gives -1 on failure; max turns that into core 0, since CPU_SET needs a
        // valid index.
        CPU_SET(std::max(0, sched_getcpu()), &um);
        sched_setaffinity(0, sizeof um, &um);
        origem_ = pasta_.caminho("audios");
        QDir().mkpath(origem_);
    }
    void TearDown() override { qputenv("HOME", antigo_); }
    // A file that cannot be opened reads as empty text, so a check that expects some content fails
    // instead of stopping the test.
    QString ler(const QString& caminho) const {
        QFile f(caminho);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    teste::Pasta casa_, pasta_;
    QByteArray antigo_;
    QString origem_;
};

// A build without the engine says so, with what to do, before anything starts.
TEST(FerramentaSemMotor, DizQueOMotorNaoEstaInstalado) {
    // The opposite condition to the fixture's: this test runs just where those are skipped.
    if (transcricao_disponivel()) GTEST_SKIP() << "o motor está neste programa";
    teste::Pasta p;
    p.escrever("a/1.opus", "x");
    Pedido pedido{.chave = "transcrever", .arquivos = {p.caminho("a")}, .destino = p.caminho("a/Degravacoes")};
    const Registro& reg = registro_de_ferramentas();
    ASSERT_FALSE(completar_opcoes(*reg.procurar("transcrever"), pedido).has_value());
    EXPECT_EQ(montar_chamada(reg, pedido).mensagem,
              QStringLiteral("O motor de transcrição não está instalado.\n\nAbra o INICIAR.bat e use a opção 4."));
    EXPECT_TRUE(reg.procurar("transcrever")->notas.contains(
        QStringLiteral("Motor de transcrição não instalado. Use a opção 4 do painel INICIAR.bat para instalá-lo.")));
}

TEST_F(FerramentaTranscrever, PeloRegistroConfereAntesPerguntaEResume) {
    teste::gravar_fala(origem_ + "/1.opus", {"Bom dia."});
    teste::gravar_fala(origem_ + "/2.m4a", {"Boa tarde, doutora."});
    const Registro& reg = registro_de_ferramentas();
    const Ferramenta* f = reg.procurar("transcrever");
    ASSERT_NE(f, nullptr);
    ASSERT_TRUE(f->disponivel());

    // The base request. The cases below copy it and change what they are about, so p itself stays
    // valid for the real run further down.
    Pedido p{.chave = "transcrever", .arquivos = {origem_}, .destino = origem_ + "/Degravacoes", .opcoes = {{"qualidade", "tiny"}, {"uso", "Leve — dá para continuar trabalhando"}}};
    // A value returned by completar_opcoes is a refusal; an empty one means the options were
    // accepted, as the unknown quality below shows from the other side.
    ASSERT_FALSE(completar_opcoes(*f, p).has_value());
    Pedido ruim = p;
    ruim.opcoes["qualidade"] = "enorme";
    EXPECT_TRUE(completar_opcoes(*f, ruim).has_value());

    // The refusal needs both formats off. With only the PDF off the run goes ahead, as the .zip
    // case of the command-line test does.
    Pedido sem_formato = p;
    sem_formato.opcoes["pdf"] = "não";
    sem_formato.opcoes["md"] = "não";
    EXPECT_EQ(montar_chamada(reg, sem_formato).mensagem, QStringLiteral("Escolha ao menos um formato de saída."));

    Pedido vazia = p;
    // The folder holds a text file, so the message is about finding no audio and not about an
    // empty folder.
    pasta_.escrever("so-texto/leia.txt", "nada");
    vazia.arquivos = {pasta_.caminho("so-texto")};
    vazia.destino = pasta_.caminho("so-texto/Degravacoes");
    EXPECT_EQ(montar_chamada(reg, vazia).mensagem, QStringLiteral("Nenhum arquivo de áudio nesta pasta."));

    QString pergunta;
    Pedido nao = p;
    // Keeps the question for the check below and answers no, which must end in Recusada.
    nao.confirmar = [&](const QString& q) {
        pergunta = q;
        return false;
    };
    EXPECT_EQ(montar_chamada(reg, nao).estado, Chamada::Estado::Recusada);
    // The last digit of the duration is left open, because the length of the generated speech is
    // not fixed here; the rest of the wording must match in full.
    EXPECT_TRUE(QRegularExpression(QStringLiteral(
                    "^2 áudio\\(s\\), 00:0\\d no total\\.\\n\\nA transcrição deve levar em torno de 1 minuto\\(s\\), "
                    "dependendo da máquina e do modelo escolhido\\.\\n\\nO computador ficará mais lento durante o "
                    "processo\\. Você pode interromper a qualquer momento pelo botão Parar\\.\\n\\nComeçar\\?$"))
                    .match(pergunta).hasMatch())
        << pergunta.toStdString();
    // Refusing must leave no trace: the output folder is not created before the answer.
    EXPECT_FALSE(QDir(origem_ + "/Degravacoes").exists());

    // Without a confirmar callback the same request goes straight to Executar.
    Chamada c = montar_chamada(reg, p);
    ASSERT_EQ(c.estado, Chamada::Estado::Executar) << c.mensagem.toStdString();
    Contexto ctx;
    const std::any r = c.operacao(ctx);
    // The cast must name the exact type stored, or any_cast throws. lote refers to the object
    // inside r, so r has to outlive it.
    const auto& lote = std::any_cast<const ResultadoLoteTranscricao&>(r);
    EXPECT_EQ(lote.pasta, origem_ + "/Degravacoes");
    // Two recordings in two formats, PDF and Markdown.
    EXPECT_EQ(lote.arquivos.size(), 4);
    const auto a = f->apresentar(r, p);
    ASSERT_TRUE(a);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Transcrição concluída   ·   2 de 2 áudio\\(s\\)   ·   00:0\\d de gravação$"))
                    .match(a->resumo).hasMatch())
        << a->resumo.toStdString();
    EXPECT_FALSE(a->aviso);
    EXPECT_EQ(a->abrir, Apresentacao::Abrir::Lista);
    EXPECT_EQ(a->titulo_lista, QStringLiteral("Degravações geradas"));
    EXPECT_EQ(a->arquivos, lote.arquivos);
    EXPECT_TRUE(teste::texto_pdf(origem_ + "/Degravacoes/2 - degravacao.pdf").contains(QStringLiteral("modelo tiny")));

    // A file that is not audio: one failure line, the others transcribed, a warning.
    pasta_.escrever("audios/3 quebrado.amr", QByteArray("#!AMR\n") + QByteArray(100, '\x74'));
    // The call is built again so that it takes in the new file. The total becomes 3, which also
    // shows that the transcripts of the first run, now inside the origin folder, are not counted
    // as audio.
    Chamada c2 = montar_chamada(reg, p);
    Contexto ctx2;
    const std::any r2 = c2.operacao(ctx2);
    const auto a2 = f->apresentar(r2, p);
    ASSERT_TRUE(a2);
    EXPECT_TRUE(a2->aviso);
    EXPECT_TRUE(a2->resumo.startsWith(QStringLiteral("Transcrição concluída   ·   2 de 3 áudio(s)   ·   "))) << a2->resumo.toStdString();
    EXPECT_TRUE(a2->resumo.contains(QStringLiteral("\n\n3 quebrado.amr: ")));

    // Files without speech and a stop: counted in the summary, explained after it.
    ResultadoLoteTranscricao sem_fala;
    // Filled in by hand, since apresentar works from the result alone and needs no real run. The
    // 3725 seconds are 3600 + 120 + 5, shown as 01:02:05.
    sem_fala.total = 4;
    sem_fala.transcritos = 3;
    sem_fala.vazios = 2;
    sem_fala.duracao_total = 3725;
    sem_fala.cancelado = true;
    sem_fala.arquivos = {"x.pdf"};
    const auto a3 = f->apresentar(std::any(sem_fala), p);
    ASSERT_TRUE(a3);
    EXPECT_EQ(a3->resumo, QStringLiteral("Transcrição INTERROMPIDA   ·   3 de 4 áudio(s)   ·   01:02:05 de gravação   ·   "
                                         "2 sem fala reconhecida\n\n2 áudio(s) não tiveram fala reconhecida.\n\n"
                                         "Costuma ser gravação abafada, distante ou com muito ruído. Tente um modelo de "
                                         "qualidade maior nesses arquivos."));
    EXPECT_TRUE(a3->aviso);
}

TEST_F(FerramentaTranscrever, PelaLinhaDeComandoGravaTresPdfsETresMd) {
    for (int i = 1; i <= 3; ++i) teste::gravar_fala(origem_ + QStringLiteral("/%1.opus").arg(i), {"Bom dia, doutor."});
    // The child needs the fixture's HOME to find the model installed there.
    const teste::Execucao e = teste::rodar_arquedoc({"run", "transcrever", "--sim", "--opt", "qualidade=tiny", origem_},
                                                    {{"HOME", casa_.caminho()}});
    EXPECT_EQ(e.codigo, 0) << e.erros.toStdString();
    EXPECT_TRUE(e.saida.startsWith(QStringLiteral("Transcrição concluída   ·   3 de 3 áudio(s)   ·   "))) << e.saida.toStdString();
    // Progress goes to the error stream and the summary to standard output, so each is looked for
    // in its own stream.
    EXPECT_TRUE(e.erros.contains(QStringLiteral("[2/3] 2.opus — Carregando o modelo de voz..."))) << e.erros.toStdString();
    EXPECT_EQ(QDir(origem_ + "/Degravacoes").entryList({"*.pdf"}).size(), 3);
    EXPECT_EQ(QDir(origem_ + "/Degravacoes").entryList({"*.md"}).size(), 3);
    for (int i = 1; i <= 3; ++i) {
        const QString md = origem_ + QStringLiteral("/Degravacoes/%1 - degravacao.md").arg(i);
        const QString audio = origem_ + QStringLiteral("/%1.opus").arg(i);
        EXPECT_TRUE(e.saida.contains(md));
        // sha256sum prints 64 hexadecimal digits and then the file name; left(64) keeps the digits
        // alone.
        EXPECT_TRUE(ler(md).contains(QStringLiteral("SHA-256: ") +
                                     QString::fromLatin1(teste::rodar("sha256sum", {audio}).left(64))));
    }

    // A .zip as the origin: the transcript names the file by the archive.
    QFile f(origem_ + "/2.opus");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The entry sits in a subfolder of the archive, so the check below covers the whole path,
    // archive name and inner folder included.
    const QString zip = teste::montar_zip(pasta_.caminho("conversa.zip"), {teste::arquivo("recados/2.opus", f.readAll())});
    const QString destino = pasta_.caminho("saida zip");
    const teste::Execucao z = teste::rodar_arquedoc(
        {"run", "transcrever", "--sim", "--opt", "qualidade=tiny", "--opt", "pdf=não", zip, "-o", destino},
        {{"HOME", casa_.caminho()}});
    EXPECT_EQ(z.codigo, 0) << z.erros.toStdString();
    // The two spaces before the line break are Markdown's hard break and part of the expected
    // text.
    EXPECT_TRUE(ler(destino + "/2 - degravacao.md").contains(QStringLiteral("Arquivo: conversa.zip/recados/2.opus  \n")))
        << ler(destino + "/2 - degravacao.md").toStdString();
    EXPECT_TRUE(QDir(destino).entryList({"*.pdf"}).isEmpty());
}

TEST_F(FerramentaTranscrever, CtrlCNoSegundoDeTresDeixaOAvisoNeleENadaDoTerceiro) {
    // The signal has to land while the second recording is still being transcribed; if that one
    // ended first, it would carry no interruption notice.
    for (int i = 1; i <= 3; ++i)
        teste::gravar_fala(origem_ + QStringLiteral("/%1.opus").arg(i),
                           {"Bom dia, doutor.", "O contrato foi assinado ontem.", "Pode mandar a minuta."}, 800);
    // Started directly through QProcess because the test must read the progress and send a signal
    // while the program is still running.
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", casa_.caminho());
    p.setProcessEnvironment(env);
    p.start(teste::executavel_arquedoc(), {"run", "transcrever", "--sim", "--opt", "qualidade=tiny", origem_});
    ASSERT_TRUE(p.waitForStarted(20000));
    QByteArray erros;
    bool enviado = false;
    // Also ends if the program exits early, so a run that never reaches the second file fails at
    // the assertion below instead of looping.
    while (p.state() != QProcess::NotRunning && !enviado) {
        p.waitForReadyRead(200);
        // Output is accumulated because a progress line can arrive split between two reads.
        erros += p.readAllStandardError();
        // Compared as UTF-8 bytes because of the dash, and cut at the parenthesis so that any
        // progress figure matches.
        if (erros.contains(QStringLiteral("[2/3] 2.opus — Transcrevendo (").toUtf8())) {
            ::kill(pid_t(p.processId()), SIGINT);
            enviado = true;
        }
    }
    ASSERT_TRUE(enviado) << erros.constData();
    ASSERT_TRUE(p.waitForFinished(60000));
    const QString saida = QString::fromUtf8(p.readAllStandardOutput());
    // The batch ends as an interrupted one (status 3); the signal's own watchdog may end
    // the process first once the run is over (130): either way after the outputs below.
    EXPECT_TRUE(p.exitCode() == 3 || p.exitCode() == 130) << p.exitCode() << " " << saida.toStdString();
    // The interrupted file counts among the transcribed ones: the first is complete, the second
    // partial, the third untouched.
    EXPECT_TRUE(saida.startsWith(QStringLiteral("Transcrição INTERROMPIDA   ·   2 de 3 áudio(s)   ·   "))) << saida.toStdString();
    const QString pasta = origem_ + "/Degravacoes/";
    const QString aviso = QStringLiteral("TRANSCRIÇÃO INTERROMPIDA PELO USUÁRIO — o áudio não foi processado até o fim.");
    // The partial transcript is still saved in both formats, each with the notice; the first file,
    // finished before the signal, must not have it.
    EXPECT_TRUE(teste::texto_pdf(pasta + "2 - degravacao.pdf").contains(aviso));
    EXPECT_TRUE(ler(pasta + "2 - degravacao.md").contains(aviso));
    EXPECT_FALSE(ler(pasta + "1 - degravacao.md").contains(aviso));
    EXPECT_FALSE(QFile::exists(pasta + "3 - degravacao.pdf"));
    EXPECT_FALSE(QFile::exists(pasta + "3 - degravacao.md"));
}

}  // namespace
