// The built program itself, as a user or a script calls it.
#include "app/catalogo.h"

#include "apoio/apoio.h"
#include "ferramentas.h"

#include <QFileInfo>
#include <QStringList>

#include <gtest/gtest.h>

using namespace arquedoc;

namespace {

using teste::Execucao;
using teste::rodar_arquedoc;

TEST(Executavel, ListaTodasAsFerramentas) {
    // Stops at once when the program is not there; otherwise every later check would fail for a
    // reason that has nothing to do with the list.
    ASSERT_TRUE(QFileInfo(teste::executavel_arquedoc()).isExecutable()) << teste::executavel_arquedoc().toStdString();
    const Execucao s = rodar_arquedoc({"list"});
    EXPECT_EQ(s.codigo, 0);
    // The output ends in a line break, which would add an empty 70th piece if empty parts were
    // kept.
    const QStringList linhas = s.saida.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(linhas.size(), 69);
    const auto& ferramentas = registro_de_ferramentas().ferramentas();
    int prontas = 0;
    // The lines must follow the order of the registry, since each one is compared with the tool at
    // the same index.
    for (std::size_t i = 0; i < ferramentas.size(); ++i) {
        const auto& f = ferramentas[i];
        // The last column says whether the tool runs, so nobody is sent to an unknown tool.
        EXPECT_EQ(linhas[qsizetype(i)], f.chave() + '\t' + (f.catalogo.contabil() ? "contabil" : "juridico") + '\t' +
                                            f.catalogo.titulo + '\t' + (f.disponivel() ? "disponível" : "em breve"));
        prontas += f.disponivel();
    }
    // Only a lower bound, so making another tool available does not break the test, while the
    // total stays exact.
    EXPECT_GE(prontas, 13);
    // The tab and line break tie the match to the last column, so a title containing the same
    // words is not counted. The two areas below also add up to the total: 24 + 45 = 69.
    EXPECT_EQ(s.saida.count("\tdisponível\n") + s.saida.count("\tem breve\n"), 69);
    EXPECT_EQ(s.saida.count("\tcontabil\t"), 24);
    EXPECT_EQ(s.saida.count("\tjuridico\t"), 45);
}

TEST(Executavel, VersaoAjudaEErrosDeUso) {
    struct Caso {
        QStringList args;
        int codigo;
        QString saida, erros;  // beginnings
    };
    const Caso casos[] = {
        {{"--version"}, 0, "3.0\n", ""},
        {{"--help"}, 0, "Uso:", ""},
        {{"run", "nao_existe", "x.pdf"}, 2, "", "Ferramenta desconhecida.\n"},
        {{"run"}, 2, "", "Uso:"},
    };
    for (const auto& c : casos) {
        const Execucao s = rodar_arquedoc(c.args);
        EXPECT_EQ(s.codigo, c.codigo) << c.args.join(' ').toStdString();
        // A null text does not "start with" an empty one in Qt: compare prefixes by length.
        EXPECT_EQ(s.saida.left(c.saida.size()), c.saida) << c.args.join(' ').toStdString();
        EXPECT_EQ(s.erros.left(c.erros.size()), c.erros) << c.args.join(' ').toStdString();
        // An empty expected prefix matches anything in the comparisons above, so here an empty
        // expectation means that the stream must really be empty.
        if (c.saida.isEmpty()) EXPECT_TRUE(s.saida.isEmpty()) << s.saida.toStdString();
        if (c.erros.isEmpty()) EXPECT_TRUE(s.erros.isEmpty()) << s.erros.toStdString();
        // The prefix would accept more text after the number; a script reading the version needs
        // this to be the whole output.
        if (c.args.first() == u"--version") EXPECT_EQ(s.saida, QStringLiteral("3.0\n"));
    }
}

}  // namespace

namespace {

// Libraries the loader initialised during a run, from its own trace.
QStringList mapeadas(const Execucao& s) {
    QStringList r;
    // The loader's trace goes to stderr along with the program's own messages. From a line ending
    // in "calling init: /lib/libx.so" only "/lib/libx.so" is kept.
    for (const QString& l : s.erros.split('\n'))
        if (l.contains(QStringLiteral("calling init:"))) r << l.section(QStringLiteral("calling init:"), 1).trimmed();
    return r;
}

TEST(Executavel, ALinhaDeComandoNaoCarregaAsTelas) {
    // LD_DEBUG is read by the glibc loader, which then reports each library it loads and
    // initialises.
    const QHash<QString, QString> rastro{{"LD_DEBUG", "files"}};
    const Execucao versao = rodar_arquedoc({"--version"}, rastro);
    EXPECT_EQ(versao.codigo, 0);
    EXPECT_EQ(versao.saida.trimmed(), QStringLiteral(ARQUEDOC_VERSAO));
    // Printing the version must not initialise any Qt library, not even the core one.
    EXPECT_FALSE(mapeadas(versao).join(' ').contains(QStringLiteral("Qt6"))) << mapeadas(versao).join('\n').toStdString();

    const Execucao lista = rodar_arquedoc({"list"}, rastro);
    EXPECT_EQ(lista.codigo, 0);
    const QString libs = mapeadas(lista).join('\n');
    // Proves that the trace was captured and parsed; on an empty trace the absence checks below
    // would pass without showing anything. The list may use Qt's core, but not its graphical
    // libraries.
    EXPECT_TRUE(libs.contains(QStringLiteral("libarquedoc_linha.so"))) << libs.toStdString();
    for (const char* tela : {"libQt6Widgets", "libQt6Gui", "libarquedoc_janela"})
        EXPECT_FALSE(libs.contains(QLatin1String(tela))) << tela;
}

TEST(Executavel, AJanelaAbreComOModuloDasTelas) {
    const teste::Pasta casa;  // the window keeps its settings and recent files there
    // No arguments means the window. The offscreen platform needs no display, and the home and XDG
    // folders point to the temporary one so the user's own settings are neither read nor changed.
    const Execucao s = rodar_arquedoc({}, {{"ARQUEDOC_MEDIR_INICIO", "1"},
                                           {"QT_QPA_PLATFORM", "offscreen"},
                                           {"HOME", casa.caminho()},
                                           {"XDG_CONFIG_HOME", casa.caminho("config")},
                                           {"XDG_DATA_HOME", casa.caminho("dados")}});
    EXPECT_EQ(s.codigo, 0) << s.erros.toStdString();
    EXPECT_TRUE(s.saida.contains(QStringLiteral("primeiro quadro:"))) << s.saida.toStdString();
}

}  // namespace
