// Bailiff certificates: the facts read from the text, the register without duplicates,
// and the spreadsheet of the whole register.
#include "apoio_pratica.h"
#include "app/tarefa.h"
#include "comum/erro.h"
#include "comum/planilha.h"
#include "ferramentas.h"
#include "legal/certidao_oficial.h"
#include "office/base_dados.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <gtest/gtest.h>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using namespace arquedoc;

namespace {

// The registers of this test live in its own home folder.
struct CasaPropria {
    // Members are initialised in declaration order and before the constructor body, so the folder
    // exists and the old HOME is saved by the time HOME is replaced. At the end of a test the
    // destructor body puts HOME back first, and only then are the members destroyed.
    teste::Pasta pasta;
    QByteArray antiga = qgetenv("HOME");
    CasaPropria() { qputenv("HOME", pasta.caminho().toUtf8()); }
    ~CasaPropria() { qputenv("HOME", antiga); }
};

// Makes a record without drawing a PDF. The hash also gives the file name, so calls with different
// hashes give records that differ in both; fields not set here keep their defaults.
CertidaoOficial registro(const QString& hash, const QString& forma = QStringLiteral("pessoal")) {
    CertidaoOficial c;
    c.arquivo = hash + QStringLiteral(".pdf");
    c.forma = forma;
    c.hash = hash;
    return c;
}

}  // namespace

TEST(CertidaoOficial, FatosDoTexto) {
    // Form and outcome are judged apart: "deixei de citar pessoalmente" is still "pessoal", but
    // not fulfilled. A refusal to sign counts as fulfilled, while a text with no known form does
    // not. The two rows that begin with "Expedido" differ only in the word "em": with it the first
    // date, 01/01/2025, is taken; without it the bare date gives way to 12/03/2025, which follows
    // "aos".
    const struct {
        const char* texto;
        const char* forma;
        bool cumprida;
        const char* data;
    } casos[] = {
        {"Certifico que deixei de citar pessoalmente o réu, pois não encontrado no local em 10/02/2025.", "pessoal", false,
         "10/02/2025"},
        {"Diligência negativa: o requerido mudou-se há meses. 05/01/2025", "negativa — não encontrado", false, "05/01/2025"},
        {"Certifico que a requerida não foi localizada no endereço; citei pessoalmente o vizinho", "pessoal", false, ""},
        {"Dirigi-me ao endereço e não o encontrei; deixei de intimar pessoalmente.", "pessoal", false, ""},
        {"Certifico que citei pessoalmente o réu aos 12/03/2025, que exarou sua nota de ciente.", "pessoal", true,
         "12/03/2025"},
        {"Expedido em 01/01/2025. Certifico que citei pessoalmente o réu aos 12/03/2025.", "pessoal", true, "01/01/2025"},
        {"Expedido 01/01/2025. Certifico que citei pessoalmente o réu aos 12/03/2025.", "pessoal", true, "12/03/2025"},
        {"Em 03/04/2025 procedi à citação com hora certa do réu.", "com hora certa", true, "03/04/2025"},
        {"Mandado cumprido: entregue a JOSÉ DA SILVA, porteiro do prédio.", "na pessoa de terceiro", true, ""},
        {"O citando recusou-se a assinar o mandado.", "recusa de recebimento", true, ""},
        {"Certifico e dou fé que nada mais houve.", "não identificada", false, ""},
    };
    // Each check prints the text of its row, since the line number of a failure is the same for
    // all rows. EXPECT lets the other rows run after one fails.
    for (const auto& c : casos) {
        const CertidaoOficial r = _ler_texto_certidao(QString::fromUtf8(c.texto));
        EXPECT_EQ(r.forma, QString::fromUtf8(c.forma)) << c.texto;
        EXPECT_EQ(r.cumprida, c.cumprida) << c.texto;
        // Qt compares a null string and an empty one as equal, so a row with "" accepts either
        // when no date was found.
        EXPECT_EQ(r.data, QString::fromUtf8(c.data)) << c.texto;
    }
}

TEST(CertidaoOficial, MarcasNegativas) {
    // A mark may lack its accent ("nao encontrado"), and may have a verb or pronoun in the middle
    // ("não foi encontrada", "deixei de o citar"). The false rows set the limits: "encontrado"
    // needs the "não" before it, and "negativa" inside "negativamente" is not a mark.
    const std::pair<const char*, bool> casos[] = {
        {"não encontrado", true},         {"nao encontrado", true},        {"não foi encontrada", true},
        {"não foram localizados", true},  {"não localizei", true},         {"não os encontrei", true},
        {"certidão negativa", true},      {"deixei de citar", true},       {"deixei de intimar a ré", true},
        {"deixei de o citar", true},      {"encontrado o réu, citei-o", false}, {"citei pessoalmente", false},
        {"localizado o imóvel", false},   {"negativamente", false},
    };
    for (const auto& [texto, negativa] : casos) EXPECT_EQ(_tem_marca_negativa(QString::fromUtf8(texto)), negativa) << texto;
}

TEST(CertidaoOficial, CamposNomeados) {
    const CertidaoOficial c = _ler_texto_certidao(QStringLiteral(
        "CERTIDÃO Processo 1002345-67.2024.8.26.0001. Certifico que, em cumprimento ao mandado, dirigi-me à\n"
        "Rua das Palmeiras, 45, Centro e aí, aos 14/03/2025, às 10h, CITEI pessoalmente o citando: João Pereira, "
        "que recebeu a contrafé. O referido é verdade. Oficial de Justiça: Carlos Alberto Souza"));
    EXPECT_EQ(c.processo, QStringLiteral("1002345-67.2024.8.26.0001"));
    EXPECT_EQ(c.data, QStringLiteral("14/03/2025"));
    EXPECT_EQ(c.forma, QStringLiteral("pessoal"));
    EXPECT_TRUE(c.cumprida);
    // The expected value begins after "Rua" and ends at the first comma, without number or
    // district. The LibreOffice test below expects "das Flores" from "Rua das Flores, 123" by the
    // same rule, so both change together.
    EXPECT_EQ(c.endereco, QStringLiteral("das Palmeiras"));
    // The name after "citando:" ends at the comma, which keeps "que recebeu a contrafé" out of it.
    EXPECT_EQ(c.citando, QStringLiteral("João Pereira"));
    EXPECT_EQ(c.oficial, QStringLiteral("Carlos Alberto Souza"));
    // The source text has a line break right after "dirigi-me à", so this fails if the content is
    // stored as it came.
    EXPECT_FALSE(c.teor.contains(QChar('\n')));
}

TEST(CertidaoOficial, RegistroSemRepetidasEPlanilha) {
    // Must come before the first call that touches the register, whose path depends on HOME. The
    // PDFs and the spreadsheet go to a folder of their own.
    CasaPropria casa;
    teste::Pasta pasta;
    const QString cumprida = pratica::pdf_de_texto(
        pasta, QStringLiteral("cumprida.pdf"),
        {QStringLiteral("Processo 0001111-22.2024.8.26.0100"), QStringLiteral("Certifico que citei pessoalmente o réu aos 02/02/2025.")});
    const QString frustrada = pratica::pdf_de_texto(
        pasta, QStringLiteral("frustrada.pdf"),
        {QStringLiteral("Processo 0001111-22.2024.8.26.0100"),
         QStringLiteral("Deixei de citar pessoalmente, pois não encontrado o réu em 03/02/2025.")});
    // A page with only a picture has no text to read, which gives the run one failure beside its
    // good files.
    const QString vazio = pratica::pdf_com_foto(pasta, QStringLiteral("digitalizada.pdf"), pratica::jpeg_de_ruido(100, 100));
    const QString xlsx = pasta.caminho(QStringLiteral("citacoes.xlsx"));

    // Four inputs take three paths: two certificates are new, the second "cumprida" is a repeat,
    // and the scan fails without stopping the others.
    ResultadoCertidoesOficial r = _executar_certidoes_oficial({cumprida, frustrada, cumprida, vazio}, xlsx);
    EXPECT_EQ(r.acrescentadas, 2);
    EXPECT_EQ(r.repetidas, 1);  // the same file twice in one run
    EXPECT_EQ(r.total, 2);
    // Counts the files read, not the records added: 2 new plus 1 repeated make 3, and the scan is
    // left out.
    EXPECT_EQ(r.lidas.size(), 3u);
    EXPECT_EQ(r.falhas, QStringList{QStringLiteral("digitalizada.pdf: Sem texto — se for digitalizado, aplique o OCR antes.")});

    // Read again later: nothing added, and the file kept whole.
    QByteArray antes;
    {
        // The braces close the file before the next run works on the register.
        QFile f(caminho_da_base(QStringLiteral("certidoes_oficial")));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        antes = f.readAll();
    }
    r = _executar_certidoes_oficial({frustrada}, xlsx);
    EXPECT_EQ(r.acrescentadas, 0);
    EXPECT_EQ(r.repetidas, 1);
    EXPECT_EQ(r.total, 2);
    {
        QFile f(caminho_da_base(QStringLiteral("certidoes_oficial")));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        // Compared byte by byte, so a run that adds nothing may not change even the layout or a
        // registration stamp of the old records.
        EXPECT_EQ(f.readAll(), antes);
    }

    const auto base = carregar_base(QStringLiteral("certidoes_oficial"));
    ASSERT_EQ(base.size(), 2u);
    QStringList campos;
    // The keys are walked in the order the object holds them, so the check covers order as well as
    // names. The expected list is not alphabetical: loading the register into a type that sorts
    // its keys would break it.
    for (const auto& [k, v] : base[0].items()) campos << QString::fromStdString(k);
    EXPECT_EQ(campos, (QStringList{"arquivo", "caminho", "processo", "forma", "data", "recebeu", "citando", "endereco",
                                   "oficial", "cumprida", "teor", "hash", "registrada_em", "registrada_por", "prazo"}));
    // Records keep the order of the run, so index 1 is "frustrada".
    EXPECT_EQ(base[1]["cumprida"], false);

    const PastaLida p = ler_xlsx(xlsx);
    // ASSERT and not EXPECT, because the lines below index both sheets and would read past the end
    // if one were missing.
    ASSERT_EQ(p.abas.size(), 2u);
    const AbaLida& a = p.abas[0];
    EXPECT_EQ(a.nome, QStringLiteral("Certidões do oficial"));
    // One heading row and two records. Rows and columns count from 0, so record 1 is in row 2,
    // with the date in column 1, fulfilled in column 3 and the file in column 9.
    ASSERT_EQ(a.linhas.size(), 3u);
    EXPECT_EQ(a.linhas[0][0].texto, QStringLiteral("Processo"));
    EXPECT_EQ(a.linhas[1][3].texto, QStringLiteral("sim"));
    EXPECT_EQ(a.linhas[2][3].texto, QStringLiteral("não"));
    EXPECT_EQ(a.linhas[2][1].texto, QStringLiteral("03/02/2025"));
    EXPECT_EQ(a.linhas[2][9].texto, QStringLiteral("frustrada.pdf"));
    EXPECT_EQ(p.abas[1].nome, QStringLiteral("Leia antes"));
    EXPECT_EQ(p.abas[1].linhas[0][0].texto, QStringLiteral("SOBRE O PRAZO DE CONTESTAÇÃO"));
}

TEST(CertidaoOficial, NadaLidoEControleDanificado) {
    CasaPropria casa;
    teste::Pasta pasta;
    const QString vazio = pratica::pdf_com_foto(pasta, QStringLiteral("scan.pdf"), pratica::jpeg_de_ruido(100, 100));
    try {
        // The second path was never created. With no file read at all the run throws instead of
        // returning a result with failures.
        _executar_certidoes_oficial({vazio, pasta.caminho("sumiu.pdf")}, pasta.caminho("x.xlsx"));
        // Reached only when nothing was thrown; without it the test would pass in silence.
        ADD_FAILURE();
    } catch (const Erro& e) {
        // The message lists the failures in input order, one per line. Only its start is compared,
        // as the reason given for the absent file is not fixed here.
        EXPECT_TRUE(e.mensagem().startsWith(QStringLiteral(
            "Nenhuma certidão pôde ser lida.\n\nscan.pdf: Sem texto — se for digitalizado, aplique o OCR antes.\nsumiu.pdf: ")))
            << e.mensagem().toStdString();
    }

    // A register that is not a list was edited by hand: refused, and left as it was.
    const QString caminho = caminho_da_base(QStringLiteral("certidoes_oficial"));
    QFile f(caminho);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Valid JSON, but an object where the register needs a list, so the refusal cannot be put down
    // to a syntax error.
    f.write("{\"anotacao\": \"não apagar\"}");
    // Closing flushes the text to disk; the run below opens the file on its own and has to find
    // all of it.
    f.close();
    // This certificate can be read, so the error expected next comes from the register and not
    // from "nothing read".
    const QString texto = pratica::pdf_de_texto(pasta, QStringLiteral("c.pdf"), {QStringLiteral("Certifico que citei pessoalmente o réu.")});
    EXPECT_THROW(_executar_certidoes_oficial({texto}, pasta.caminho("x.xlsx")), Erro);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("{\"anotacao\": \"não apagar\"}"));
}

// Two runs at once (two task screens): every record of both is kept.
TEST(CertidaoOficial, DuasExecucoesAoMesmoTempo) {
    // The environment belongs to the whole process: HOME is changed before the threads start and
    // put back only after both have joined.
    CasaPropria casa;
    auto lote = [](char prefixo) {
        std::vector<CertidaoOficial> v;
        // The prefix keeps the batches apart, a0 to a14 and b0 to b14, so no record is dropped as
        // a repeat.
        for (int i = 0; i < 15; ++i) v.push_back(registro(QStringLiteral("%1%2").arg(prefixo).arg(i)));
        // One call per record, not one for the batch: each thread goes through 15 rounds of
        // reading and writing the register, which gives the two many chances to cross.
        for (const CertidaoOficial& c : v) registrar_certidoes_oficial({c});
    };
    std::thread a(lote, 'a'), b(lote, 'b');
    a.join();
    b.join();
    // 2 × 15 records. If one thread wrote back a list read before the other's addition, the count
    // would fall below 30.
    EXPECT_EQ(carregar_base(QStringLiteral("certidoes_oficial")).size(), 30u);
}

// Another instance of the program holding the register (a second task screen, a
// script) makes a run wait its turn: neither writes back a list without the other's.
TEST(CertidaoOficial, OutraInstanciaEsperaAVez) {
    CasaPropria casa;
    // Starts the register with one record, so that the counts below tell "still waiting" (1) from
    // "done" (2).
    registrar_certidoes_oficial({registro(QStringLiteral("antes"))});
    const QString pdf = pratica::pdf_de_texto(casa.pasta, QStringLiteral("um.pdf"),
                                              {QStringLiteral("Certifico que citei pessoalmente o réu aos 02/02/2025.")});
    // The lock is a file beside the register, named after it plus ".trava". This name has to match
    // the one the program uses, or the child would not wait.
    const QString trava = caminho_da_base(QStringLiteral("certidoes_oficial")) + QStringLiteral(".trava");
    // O_CLOEXEC matters here: an flock lock belongs to the open file, and a descriptor inherited
    // by the child would keep it held after the close below.
    const int fd = ::open(QFile::encodeName(trava).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    QProcess p;
    QProcessEnvironment amb = QProcessEnvironment::systemEnvironment();
    amb.insert(QStringLiteral("HOME"), casa.pasta.caminho());
    p.setProcessEnvironment(amb);
    p.start(teste::executavel_arquedoc(),
            {QStringLiteral("run"), QStringLiteral("certidao_oficial"), pdf, QStringLiteral("-o"),
             casa.pasta.caminho(QStringLiteral("citacoes.xlsx"))});
    ASSERT_TRUE(p.waitForStarted());
    // waitForFinished gives false when the time runs out, so false after 1.5 s means the child is
    // still running.
    EXPECT_FALSE(p.waitForFinished(1500));  // waiting for the lock
    // The child has written nothing yet; closing the descriptor below is what releases the lock
    // and lets it go on.
    EXPECT_EQ(carregar_base(QStringLiteral("certidoes_oficial")).size(), 1u);
    ::close(fd);
    ASSERT_TRUE(p.waitForFinished(20000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    EXPECT_EQ(carregar_base(QStringLiteral("certidoes_oficial")).size(), 2u);
}

// The spreadsheet opens in LibreOffice with every registered fact in its column.
TEST(CertidaoOficial, PlanilhaAbreNoLibreOffice) {
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    // Returns from the test before HOME is touched.
    if (soffice.isEmpty()) GTEST_SKIP() << "LibreOffice não instalado";
    CasaPropria casa;
    CertidaoOficial c = _ler_texto_certidao(QStringLiteral(
        "Processo 1012345-67.2023.8.26.0100. Certifico que aos 12/03/2025, na Rua das Flores, 123, deixei de citar "
        "pessoalmente o réu, pois não encontrado. Oficial de Justiça: Carlos Alberto Mendes"));
    // The text reader gets no file, so the file name and the hash are filled in by hand.
    c.arquivo = QStringLiteral("certidão.pdf");
    c.hash = QStringLiteral("h1");
    registrar_certidoes_oficial({c});
    // Gets only the destination: its rows come from the register, which is why the record is
    // registered first.
    const QString xlsx = planilha_certidoes_oficial(casa.pasta.caminho(QStringLiteral("citacoes.xlsx")));
    int codigo = -1;
    // A LibreOffice profile inside the test folder keeps the conversion apart from the user's own
    // settings and open windows. In the csv options 59 is the character code of ";", and the final
    // -1 asks for every sheet, each in a file named workbook-sheet.csv, as opened below.
    teste::rodar(soffice,
                 {QStringLiteral("-env:UserInstallation=file://") + casa.pasta.caminho(QStringLiteral("perfil_lo")),
                  QStringLiteral("--headless"), QStringLiteral("--convert-to"),
                  QStringLiteral("csv:Text - txt - csv (StarCalc):59,34,76,1,,0,false,true,false,false,false,-1"),
                  QStringLiteral("--outdir"), casa.pasta.caminho(QStringLiteral("csv")), xlsx},
                 &codigo);
    ASSERT_EQ(codigo, 0);
    QFile f(casa.pasta.caminho(QStringLiteral("csv/citacoes-Certidões do oficial.csv")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QStringList linhas = QString::fromUtf8(f.readAll()).trimmed().split(QChar('\n'));
    ASSERT_EQ(linhas.size(), 2);
    EXPECT_EQ(linhas[0], QStringLiteral("Processo;Data da diligência;Forma;Cumprida;Citando;Quem recebeu;Endereço;Oficial;"
                                        "Prazo informado;Arquivo"));
    // The empty places are who received it and the informed deadline, which the text does not
    // give.
    EXPECT_EQ(linhas[1], QStringLiteral("1012345-67.2023.8.26.0100;12/03/2025;pessoal;não;pessoalmente o réu;;das Flores;"
                                        "Carlos Alberto Mendes;;certidão.pdf"));
    QFile leia(casa.pasta.caminho(QStringLiteral("csv/citacoes-Leia antes.csv")));
    ASSERT_TRUE(leia.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(leia.readAll()).startsWith(QStringLiteral("SOBRE O PRAZO DE CONTESTAÇÃO")));
}

TEST(CertidaoOficial, PelasDuasPortas) {
    teste::Pasta pasta;
    const QString um = pratica::pdf_de_texto(pasta, QStringLiteral("um.pdf"),
                                             {QStringLiteral("Certifico que citei pessoalmente o réu aos 02/02/2025.")});
    const QString dois = pratica::pdf_de_texto(pasta, QStringLiteral("dois.pdf"),
                                               {QStringLiteral("Diligência negativa, o réu mudou-se em 05/02/2025.")});
    const QString tres = pratica::pdf_de_texto(pasta, QStringLiteral("tres.pdf"),
                                               {QStringLiteral("Certifico que intimei pessoalmente a ré em 06/02/2025.")});
    Pedido pedido;
    pedido.chave = QStringLiteral("certidao_oficial");
    pedido.arquivos = {um, dois};
    pedido.destino = pasta.caminho(QStringLiteral("porta.xlsx"));
    // Only builds the call, without running it: the request is complete and would be accepted by
    // the first door.
    ASSERT_EQ(montar_chamada(registro_de_ferramentas(), pedido).estado, Chamada::Estado::Executar);

    // The program runs as a child with this HOME, so the test process keeps its own and
    // CasaPropria is not needed.
    const QHash<QString, QString> casa{{QStringLiteral("HOME"), pasta.caminho(QStringLiteral("casa"))}};
    QDir().mkpath(pasta.caminho(QStringLiteral("casa")));
    const teste::Execucao s =
        teste::rodar_arquedoc({"run", "certidao_oficial", um, dois, tres, "-o", pasta.caminho("citacoes.xlsx")}, casa);
    ASSERT_EQ(s.codigo, 0) << s.erros.toStdString();
    // The summary counts by form: "um" and "tres" are personal, one a citation and the other an
    // "intimação", and "dois" is the negative one.
    EXPECT_TRUE(s.saida.startsWith(
        QStringLiteral("3 certidão(ões) registrada(s)   ·   pessoal: 2, negativa — não encontrado: 1")))
        << s.saida.toStdString();
    // Shows that the child followed the HOME it was given, and fixes where the register lives
    // under it.
    EXPECT_TRUE(QFile::exists(pasta.caminho("casa/Documents/ARQUEDOC/Dados/certidoes_oficial.json")));
}
