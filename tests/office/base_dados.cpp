// The registers of the data folder, each test in its own home folder.
#include "apoio/apoio.h"
#include "comum/erro.h"
#include "office/base_dados.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <clocale>
#include <fcntl.h>
#include <string>
#include <thread>
#include <vector>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace arquedoc;
using Json = nlohmann::ordered_json;

namespace {

// Points HOME at a temporary folder, so that the registers under Documents/ARQUEDOC/Dados are new
// for each test. HOME belongs to the whole process, so these tests can't run side by side in one
// process.
class BaseDados : public ::testing::Test {
protected:
    void SetUp() override {
        home_anterior_ = qgetenv("HOME");
        qputenv("HOME", QFile::encodeName(casa_.caminho()));
    }
    void TearDown() override { qputenv("HOME", home_anterior_); }

    // Builds the expected path by hand, without calling the code under test and without creating
    // anything. An empty name gives the folder itself.
    QString dados(const QString& nome = {}) const {
        const QString p = casa_.caminho(QStringLiteral("Documents/ARQUEDOC/Dados"));
        return nome.isEmpty() ? p : p + QChar('/') + nome;
    }
    // A file that can't be opened reads as empty, so a missing file and an empty one look alike
    // here; the tests ask QFileInfo when the difference matters.
    static QByteArray conteudo(const QString& caminho) {
        QFile f(caminho);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Writes straight to the file, past gravar_base() and its checks, which is how the tests plant
    // damaged registers and abandoned temporary files. It returns void because ASSERT needs that.
    static void escrever(const QString& caminho, const QByteArray& bytes) {
        QDir().mkpath(QFileInfo(caminho).absolutePath());
        QFile f(caminho);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    static void datar(const QString& caminho, time_t segundos) {
        // The first entry is the access time and the second the modification time; both get the
        // same whole second.
        const timespec t[2] = {{segundos, 0}, {segundos, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(caminho).constData(), t, 0), 0);
    }
    static time_t mtime(const QString& caminho) {
        // Zeroed first, so a failed stat gives 0 instead of a leftover value.
        struct stat st{};
        ::stat(QFile::encodeName(caminho).constData(), &st);
        return st.st_mtim.tv_sec;
    }
    QStringList copias_danificadas() const {
        return QDir(dados()).entryList({QStringLiteral("clientes.json.danificado-*")}, QDir::Files);
    }

    // A member, so it exists before SetUp() reads its path and outlives TearDown().
    teste::Pasta casa_;
    QByteArray home_anterior_;
};

// ordered_json keeps members in the order they were added, so "nome" comes before "ativo" in the
// expected bytes.
Json cliente(const char* nome) {
    Json c = Json::object();
    c["nome"] = nome;
    c["ativo"] = true;
    return c;
}

}  // namespace

TEST_F(BaseDados, PastaCriadaComOsPaisEAusenteDaOPadrao) {
    // Makes sure the parents are missing as well, or the next call would not show that it creates
    // the whole chain.
    ASSERT_FALSE(QFileInfo::exists(casa_.caminho(QStringLiteral("Documents"))));
    EXPECT_EQ(pasta_de_dados(), dados());
    EXPECT_TRUE(QFileInfo(dados()).isDir());

    // A missing register gives the default, an empty list unless the second argument says
    // otherwise.
    EXPECT_EQ(carregar_base(QStringLiteral("clientes")), Json::array());
    EXPECT_EQ(carregar_base(QStringLiteral("transmissoes"), Json::object()), Json::object());
    EXPECT_EQ(caminho_da_base(QStringLiteral("horas")), dados(QStringLiteral("horas.json")));
    // Reading creates no register.
    EXPECT_TRUE(QDir(dados()).entryList(QDir::Files | QDir::Hidden).isEmpty());

    EXPECT_FALSE(usuario_do_sistema().isEmpty());
}

TEST_F(BaseDados, BytesExatosDaGravacao) {
    Json aninhado = Json::object();
    // The keys are added out of alphabetical order on purpose: zeta, alfa, ok must come back in
    // that order.
    aninhado["zeta"] = Json::array({1, 2.5, "Conceição", nullptr});
    aninhado["alfa"] = Json::object({{"vazio", Json::object()}, {"lista", Json::array()}});
    aninhado["ok"] = false;
    struct Caso {
        const char* descricao;
        Json valor;
        QByteArray bytes;
    };
    // The format these bytes fix: one space of indent per level, empty lists and objects on one
    // line, accents written as UTF-8 and not escaped, control characters escaped, and no line
    // break at the end.
    const std::vector<Caso> casos = {
        {"lista vazia", Json::array(), "[]"},
        {"objeto vazio", Json::object(), "{}"},
        {"texto", "Conceição", "\"Concei\xc3\xa7\xc3\xa3o\""},
        {"nulo", nullptr, "null"},
        {"cliente", Json::array({cliente("Maria da Conceição")}),
         "[\n {\n  \"nome\": \"Maria da Concei\xc3\xa7\xc3\xa3o\",\n  \"ativo\": true\n }\n]"},
        {"aninhado", aninhado,
         "{\n \"zeta\": [\n  1,\n  2.5,\n  \"Concei\xc3\xa7\xc3\xa3o\",\n  null\n ],\n \"alfa\": {\n  \"vazio\": {},\n"
         "  \"lista\": []\n },\n \"ok\": false\n}"},
        {"aspas e controles", "a\"b\\c\nd\te\x01", "\"a\\\"b\\\\c\\nd\\te\\u0001\""},
    };
    // Numbers keep their point whatever the process locale says.
    const std::string anterior = std::setlocale(LC_NUMERIC, nullptr);
    // This locale writes the decimal mark as a comma, so a number formatted through it would turn
    // 2.5 into 2,5. The previous name is kept as a string copy because a later setlocale may
    // overwrite the buffer it came from. The test fails where this locale is not installed.
    ASSERT_NE(std::setlocale(LC_NUMERIC, "pt_BR.UTF-8"), nullptr);
    int n = 0;
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.descricao);
        // One register per kind of value: a register never changes kind once written.
        const QString nome = QStringLiteral("bytes%1").arg(++n);
        const QString caminho = gravar_base(nome, c.valor);
        EXPECT_EQ(caminho, dados(nome + QStringLiteral(".json")));
        EXPECT_EQ(conteudo(caminho), c.bytes);
        EXPECT_EQ(serializar_base(c.valor), c.bytes);
        // The reader is told which kind to expect. For text and null the form is a null value,
        // which accepts any kind.
        const Json forma = c.valor.is_array() ? Json::array() : c.valor.is_object() ? Json::object() : Json();
        EXPECT_EQ(carregar_base(nome, forma), c.valor);
    }
    // The locale belongs to the process, so it goes back for the tests that follow.
    std::setlocale(LC_NUMERIC, anterior.c_str());
}

// Registers are read with a builder of their own (the library's is quadratic on big
// objects): the same document as the library's own parser gives, member order,
// nesting and repeated keys (the later value, in the earlier place) included, on
// small objects and on objects big enough for the index; bad JSON still refused.
TEST_F(BaseDados, LeituraIgualAoAnalisadorDaBiblioteca) {
    std::string grande = "{";
    // 7919 leaves 119 when divided by 300 and shares no factor with it, so the 300 keys are all
    // different but scattered: k0, k119, k238, k57 and so on. An index that relied on sorted input
    // would show here.
    for (int i = 0; i < 300; ++i) grande += "\"k" + std::to_string(i * 7919 % 300) + "\": {\"n\": " + std::to_string(i) + "},";
    // Repeats two keys from the loop: the new values must take the places where k5 and k299 first
    // appeared. The inner object repeats a key at a small size.
    grande += "\"k5\": \"de novo\", \"k299\": [1, {\"a\": [], \"a\": [true]}]}";
    const std::vector<std::string> documentos = {
        "[]", "{}", "null", "[1, -2, 3.5, 18446744073709551615, \"x\", false, null, [], {}]",
        "{\"b\": 1, \"a\": 2, \"b\": 3}", "{\"z\": {\"y\": {\"x\": [[], [{}], {\"w\": \"Conceição\"}]}}, \"a\": 0}",
        grande};
    for (const std::string& d : documentos) {
        SCOPED_TRACE(d.substr(0, 60));
        escrever(dados(QStringLiteral("clientes.json")), QByteArray::fromStdString(d));
        // No expected kind: every kind of document is read here.
        const Json lido = carregar_base(QStringLiteral("clientes"), Json());
        const Json esperado = Json::parse(d);
        EXPECT_EQ(lido, esperado);
        EXPECT_EQ(lido.dump(), esperado.dump());  // the member order too
    }
    // The list is closed with a brace, and the refusal must arrive as Erro, not as the library's
    // own exception.
    escrever(dados(QStringLiteral("clientes.json")), "{\"a\": [1, 2}");
    EXPECT_THROW(carregar_base(QStringLiteral("clientes")), Erro);
}

TEST_F(BaseDados, AnteriorGuardaAVersaoPreviaComSeusTempos) {
    const QString caminho = gravar_base(QStringLiteral("clientes"), Json::array({cliente("Primeira")}));
    const QByteArray v1 = conteudo(caminho);
    EXPECT_FALSE(QFileInfo::exists(caminho + QStringLiteral(".anterior")));
    // An old date, so that a backup stamped with the current time can't pass for one that kept the
    // register's own time.
    datar(caminho, 1600000000);

    gravar_base(QStringLiteral("clientes"), Json::array({cliente("Segunda")}));
    EXPECT_EQ(conteudo(caminho + QStringLiteral(".anterior")), v1);
    EXPECT_EQ(mtime(caminho + QStringLiteral(".anterior")), 1600000000);
    EXPECT_EQ(carregar_base(QStringLiteral("clientes"))[0]["nome"], "Segunda");

    const QByteArray v2 = conteudo(caminho);
    // There is one level of backup: this third write puts the second version in .anterior, and the
    // first is gone.
    gravar_base(QStringLiteral("clientes"), Json::array());
    EXPECT_EQ(conteudo(caminho + QStringLiteral(".anterior")), v2);
    // No temporary file is left behind.
    EXPECT_EQ(QDir(dados()).entryList(QDir::Files | QDir::Hidden),
              (QStringList{QStringLiteral("clientes.json"), QStringLiteral("clientes.json.anterior")}));
}

TEST_F(BaseDados, RegistroDanificadoNaoViraVazioNemEGravadoPorCima) {
    struct Caso {
        const char* descricao;
        QByteArray bytes;
        const char* problema;
    };
    // Each case is a way for a file to be unusable, with the reason the message must give. In the
    // third, the bytes e7 and e3 are Latin-1 letters that do not form valid UTF-8. The last is
    // sound JSON of the wrong kind.
    const std::vector<Caso> casos = {
        {"não é JSON", "abc", "o conteúdo não é JSON válido"},
        {"cortado", "[\n {\n  \"nome\": \"Ma", "o conteúdo não é JSON válido"},
        {"não é UTF-8", "[\"Concei\xe7\xe3o\"]", "o conteúdo não está em UTF-8"},
        {"vazio", "", "o arquivo está vazio"},
        // Edited by hand into an object: taken for empty, the next write would replace it.
        {"objeto no lugar da lista", "{\"nome\": \"Boa\"}", "o conteúdo não é uma lista de registros"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.descricao);
        const QString caminho = dados(QStringLiteral("clientes.json"));
        // Clears the copies left by the case before. The write that follows is then the first of a
        // new folder, so no .anterior exists and the message has no earlier version to offer.
        QDir(dados()).removeRecursively();
        gravar_base(QStringLiteral("clientes"), Json::array({cliente("Boa")}));
        escrever(caminho, c.bytes);

        QString mensagem;
        try {
            carregar_base(QStringLiteral("clientes"));
            // Reached when nothing was thrown; without it a silent load would go on to confusing
            // failures below.
            ADD_FAILURE() << "devia recusar";
        } catch (const Erro& e) {
            mensagem = e.mensagem();
        }
        QStringList copias = copias_danificadas();
        ASSERT_EQ(copias.size(), 1);
        // The name ends in a date of eight digits and a time of six.
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^clientes\\.json\\.danificado-\\d{8}-\\d{6}$")).match(copias[0]).hasMatch())
            << copias[0].toStdString();
        const QString copia = dados(copias[0]);
        EXPECT_EQ(conteudo(copia), c.bytes);
        EXPECT_TRUE(mensagem.startsWith(QStringLiteral("O cadastro clientes está danificado e não foi aberto para não "
                                                       "perder dados. Uma cópia foi guardada em %1. Problema encontrado: %2.")
                                            .arg(copia, QString::fromUtf8(c.problema))))
            << mensagem.toStdString();
        EXPECT_TRUE(mensagem.contains(QStringLiteral("Não há versão anterior íntegra"))) << mensagem.toStdString();

        // Opening it again does not pile up copies; writing over it is refused.
        EXPECT_THROW(carregar_base(QStringLiteral("clientes")), Erro);
        // The value is valid, yet the write is refused because of what is on disk: replacing it
        // would lose data that might still be recovered by hand.
        try {
            gravar_base(QStringLiteral("clientes"), Json::array());
            ADD_FAILURE() << "devia recusar a gravação";
        } catch (const Erro& e) {
            EXPECT_TRUE(e.mensagem().startsWith(
                QStringLiteral("O cadastro clientes está danificado e não foi gravado por cima para não perder dados.")))
                << e.what();
        }
        // Two loads and one write have met the damage by now, and still there is a single copy.
        EXPECT_EQ(copias_danificadas().size(), 1);
        EXPECT_EQ(conteudo(caminho), c.bytes);
        // The damaged file never reaches the backup.
        EXPECT_FALSE(QFileInfo::exists(caminho + QStringLiteral(".anterior")));
    }
}

TEST_F(BaseDados, DanificadoComAnteriorIntegroPodeSerRestaurado) {
    // Two writes are needed before there is a backup: the second moves "Primeira" into .anterior.
    const QString caminho = gravar_base(QStringLiteral("clientes"), Json::array({cliente("Primeira")}));
    gravar_base(QStringLiteral("clientes"), Json::array({cliente("Segunda")}));
    EXPECT_THROW(restaurar_base_anterior(QStringLiteral("clientes")), Erro);  // the register is sound

    escrever(caminho, "{\"quebrado\": ");
    try {
        carregar_base(QStringLiteral("clientes"));
        ADD_FAILURE() << "devia recusar";
    } catch (const Erro& e) {
        const QString anterior = caminho + QStringLiteral(".anterior");
        EXPECT_TRUE(e.mensagem().contains(QStringLiteral("A versão anterior, de ")));
        EXPECT_TRUE(e.mensagem().endsWith(
            QStringLiteral(", está íntegra em %1 e pode ser restaurada no lugar de %2.").arg(anterior, caminho)))
            << e.what();
    }
    // Nothing is restored until asked.
    EXPECT_EQ(conteudo(caminho), QByteArray("{\"quebrado\": "));

    // The restore puts the earlier version in the register's place, while the damaged bytes remain
    // in the copy, still a single one after both the load and the restore.
    EXPECT_EQ(restaurar_base_anterior(QStringLiteral("clientes")), caminho);
    EXPECT_EQ(carregar_base(QStringLiteral("clientes"))[0]["nome"], "Primeira");
    ASSERT_EQ(copias_danificadas().size(), 1);
    EXPECT_EQ(conteudo(dados(copias_danificadas()[0])), QByteArray("{\"quebrado\": "));
}

TEST_F(BaseDados, RegistroIlegivel) {
    QDir().mkpath(dados(QStringLiteral("clientes.json")));  // a folder where the file should be
    try {
        carregar_base(QStringLiteral("clientes"));
        ADD_FAILURE() << "devia recusar";
    } catch (const Erro& e) {
        EXPECT_TRUE(e.mensagem().startsWith(QStringLiteral("O cadastro clientes não pôde ser lido (")));
    }
    // Writing is refused too, and the folder stays as it was: what can't be read is not replaced.
    EXPECT_THROW(gravar_base(QStringLiteral("clientes"), Json::array()), Erro);
    EXPECT_TRUE(QFileInfo(dados(QStringLiteral("clientes.json"))).isDir());
}

TEST_F(BaseDados, QuedaAntesDaRenomeacaoDeixaAVersaoAnteriorLegivel) {
    const Json v1 = Json::array({cliente("Completa")});
    const QString caminho = gravar_base(QStringLiteral("clientes"), v1);
    // A write interrupted before its rename leaves only a partial temporary file.
    Json v2 = Json::array({cliente("Interrompida"), cliente("Outra")});
    // Twenty bytes end in the middle of the first record, so a reader that picked up this file
    // would fail on it.
    const QByteArray meio = serializar_base(v2).left(20);
    escrever(dados(QStringLiteral(".~clientes.k3j9x0q2ab.parcial.json")), meio);

    EXPECT_EQ(carregar_base(QStringLiteral("clientes")), v1);
    // The leftover must not get in the way of the next write either, and the backup holds the
    // complete first version.
    EXPECT_EQ(gravar_base(QStringLiteral("clientes"), v2), caminho);
    EXPECT_EQ(carregar_base(QStringLiteral("clientes")), v2);
    EXPECT_EQ(conteudo(caminho + QStringLiteral(".anterior")), serializar_base(v1));
}

TEST_F(BaseDados, NomesQueNaoSaoDeCadastro) {
    // Empty names, parent folders and both kinds of slash are refused for reading and for writing.
    // From the data folder "../fora" would land in ARQUEDOC/fora.json, which is checked
    // afterwards.
    for (const QString& nome : {QString(), QStringLiteral(".."), QStringLiteral("../fora"), QStringLiteral("a/b"),
                                QStringLiteral("a\\b")}) {
        SCOPED_TRACE(nome.toStdString());
        EXPECT_THROW(carregar_base(nome), Erro);
        EXPECT_THROW(gravar_base(nome, Json::array()), Erro);
    }
    EXPECT_FALSE(QFileInfo::exists(casa_.caminho(QStringLiteral("Documents/ARQUEDOC/fora.json"))));
}

namespace {

// A pid that belonged to a process now gone.
pid_t pid_encerrado() {
    const pid_t filho = ::fork();
    // _exit ends the child at once, without running the exit handlers or flushing the buffers it
    // inherited from the test program.
    if (filho == 0) ::_exit(0);
    // The wait below collects the child; until then it would remain as a zombie whose pid still
    // counts as existing.
    int st = 0;
    ::waitpid(filho, &st, 0);
    return filho;
}

TEST_F(BaseDados, GravarRemoveOsParciaisAbandonadosDoProprioCadastro) {
    gravar_base(QStringLiteral("clientes"), Json::array({cliente("Primeira")}));
    const pid_t morto = pid_encerrado();
    const time_t agora = ::time(nullptr);
    // idade is the file's age in seconds, and sai tells whether the next write of "clientes"
    // should remove it.
    struct Caso {
        QString nome;
        time_t idade;
        bool sai;
        const char* porque;
    };
    // A name with a pid is judged by whether that process lives, so even a new file goes once its
    // process is gone, and the parent's pid stands for a living one. A name without a pid is
    // judged by age: two hours goes, ten seconds stays. Files of another register, or without the
    // leading ".~", are left alone.
    const Caso casos[] = {
        {QStringLiteral(".~clientes.p%1-abcdefgh.parcial.json").arg(morto), 0, true, "processo encerrado"},
        {QStringLiteral(".~clientes.json.p%1-abcdefgh.parcial.anterior").arg(morto), 0, true, "cópia anterior, processo encerrado"},
        {QStringLiteral(".~clientes.p%1-abcdefgh.parcial.json").arg(::getppid()), 0, false, "processo vivo"},
        {QStringLiteral(".~clientes.k3j9x0q2ab.parcial.json"), 7200, true, "nome antigo, de duas horas"},
        {QStringLiteral(".~clientes.k3j9x0q2ac.parcial.json"), 10, false, "nome antigo, recente"},
        {QStringLiteral(".~clientes.p%1-abcdefgh.parcial.json").arg(::getpid()), 10, false, "deste processo, recente"},
        {QStringLiteral(".~horas.p%1-abcdefgh.parcial.json").arg(morto), 0, false, "de outro cadastro"},
        {QStringLiteral("clientes.p%1-abcdefgh.parcial.json").arg(morto), 0, false, "não é parcial nosso"},
    };
    for (const Caso& c : casos) {
        escrever(dados(c.nome), "{\"meio");
        datar(dados(c.nome), agora - c.idade);
    }
    // The cleaning happens as part of an ordinary write, with no call of its own.
    gravar_base(QStringLiteral("clientes"), Json::array({cliente("Segunda")}));
    for (const Caso& c : casos) EXPECT_EQ(!QFileInfo::exists(dados(c.nome)), c.sai) << c.porque;
    EXPECT_EQ(carregar_base(QStringLiteral("clientes")), Json::array({cliente("Segunda")}));
}

// Read-change-write turns of one register from several threads: none overwrites
// another's change; a change that fails writes nothing; a damaged register is refused.
TEST_F(BaseDados, AlterarUmaVezPorVezENadaQuandoFalha) {
    // Four threads adding 1 twenty-five times each must reach 100. If the read and the write were
    // not held together as one turn, two threads could read the same number and one addition would
    // be lost.
    std::vector<std::thread> t;
    for (int k = 0; k < 4; ++k)
        t.emplace_back([] {
            for (int i = 0; i < 25; ++i)
                alterar_base(QStringLiteral("contador"), Json::object(), [](Json& d) { d["n"] = d.value("n", 0) + 1; });
        });
    for (auto& x : t) x.join();
    EXPECT_EQ(carregar_base(QStringLiteral("contador"), Json::object())["n"], 100);

    const QByteArray antes = conteudo(dados("contador.json"));
    EXPECT_THROW(alterar_base(QStringLiteral("contador"), Json::object(),
                              [](Json& d) {
                                  // The value changes in memory before the exception, so the
                                  // unchanged file shows that nothing is written unless the
                                  // function returns.
                                  d["n"] = -1;
                                  throw Erro(QStringLiteral("não"));
                              }),
                 Erro);
    EXPECT_EQ(conteudo(dados("contador.json")), antes);
    escrever(dados("contador.json"), "{\"n\": ");
    // Shows that the function is not even called on a damaged register, where it would otherwise
    // work on the default as if the register were empty.
    bool chamou = false;
    EXPECT_THROW(alterar_base(QStringLiteral("contador"), Json::object(), [&](Json&) { chamou = true; }), Erro);
    EXPECT_FALSE(chamou);
    EXPECT_EQ(conteudo(dados("contador.json")), QByteArray("{\"n\": "));
}

}  // namespace
