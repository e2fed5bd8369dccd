// The task screen through its public behaviour: status line, warnings, the run on
// a worker and its presentation, with tools registered by the test.
#include "app/ui/aplicativo.h"
#include "app/ui/extensoes.h"
#include "app/ui/janela_tarefa.h"
#include "app/ui/tema.h"
#include "comum/arquivos.h"
#include "comum/erro.h"
#include "comum/processo.h"
#include "apoio/apoio.h"
#include "apoio/ferramenta_teste.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QUrl>
#include <gtest/gtest.h>

#include "apoio/telas.h"
#include "app/ui/abertura.h"
#include "markdown/renderizacao.h"

#include <atomic>
#include <condition_variable>
#include <mutex>

using namespace arquedoc;

namespace {

using teste::esperar;
using teste::Mensagens;
using teste::processar;

// What the presentation opened.
struct Aberturas {
    // Both the PDF reader and the general viewer write here, so a test sees which path was opened
    // but not which of the two opened it.
    QStringList leitor;
    // Each entry is the list of files shown and the heading given to it.
    QList<std::pair<QStringList, QString>> listas;
    // Registering these callbacks puts recorders in place of whatever screens were registered.
    // They keep this pointer, so the object must stay at the same address while they are in use.
    Aberturas() {
        registrar_leitor_pdf([this](const QString& c) { leitor << c; });
        registrar_visualizador([this](const QString& c) { leitor << c; });
        registrar_lista_resultados([this](const QStringList& c, const QString& t) { listas.append({c, t}); });
    }
};

// A PDF of n blank pages, written by hand.
QByteArray pdf_paginas(int n) {
    // Objects 1 and 2 are the catalog and the page tree, so page numbers start at 3: for two
    // pages, kids is "3 0 R 4 0 R ".
    QByteArray kids, objs;
    for (int i = 0; i < n; ++i) kids += QByteArray::number(3 + i) + " 0 R ";
    objs += "1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n";
    objs += "2 0 obj << /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(n) + " >> endobj\n";
    for (int i = 0; i < n; ++i)
        objs += QByteArray::number(3 + i) + " 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] >> endobj\n";
    QByteArray pdf = "%PDF-1.4\n";
    QList<int> pos;
    // Starts at 1 to count entry 0 of the cross-reference table, which stands for no real object.
    // Three pages make five objects, so the table and /Size both say 6.
    int numero = 1;
    // Splitting by line works because each object is written on a single line. The position is
    // taken before the line is appended, so it is the offset of the object's first byte; the first
    // one is 9, the length of the header.
    for (const QByteArray& linha : objs.split('\n')) {
        // The text ends in a newline, so the split leaves an empty last piece. Counting it would
        // add an entry for an object that does not exist.
        if (linha.isEmpty()) continue;
        pos << pdf.size();
        pdf += linha + "\n";
        ++numero;
    }
    const int xref = pdf.size();
    pdf += "xref\n0 " + QByteArray::number(numero) + "\n0000000000 65535 f \n";
    // Entries of this table have a fixed length of 20 bytes: ten digits, a space, five digits, a
    // space, the letter, and a space plus newline. Dropping the space before the newline would
    // break that.
    for (int p : pos) pdf += QByteArray::number(p).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer << /Size " + QByteArray::number(numero) + " /Root 1 0 R >>\nstartxref\n" + QByteArray::number(xref) +
           "\n%%EOF\n";
    return pdf;
}

// A gate the test opens to let a blocked operation finish.
struct Portao {
    std::mutex m;
    std::condition_variable cv;
    bool aberto = false;
    // The flag changes under the mutex, so a worker cannot check it, miss the notification and
    // then sleep for good. Opening twice does no harm, and the gate does not close again.
    void abrir() {
        std::lock_guard<std::mutex> g(m);
        aberto = true;
        cv.notify_all();
    }
    // The predicate lets a worker through at once when the gate was opened earlier, and sends it
    // back to sleep after a spurious wakeup.
    void esperar() {
        std::unique_lock<std::mutex> g(m);
        cv.wait(g, [this] { return aberto; });
    }
};

JanelaTarefa* g_tela = nullptr;  // the screen under test, for the presenter

// Tools under the catalogue keys "tabelas" (one file, .xlsx), "certidao" (several
// files, .pdf) and "ocr" (one file, .pdf).
struct RegistroTeste {
    // Passed to each screen by abrir(), so the screens run these tools in place of the program's
    // own.
    Registro r;
    // Atomic because the worker increments it while the test thread reads it.
    std::atomic<int> execucoes{0};
    QStringList status_na_apresentacao;
    // Null lets the operation run straight through. It is copied when the run is assembled, so a
    // test has to set it before calling executar().
    std::shared_ptr<Portao> portao;
    bool presenter_chamado = false;
    bool falhar_na_montagem = false;
    bool falhar_na_operacao = false;
    bool detalhe_e_aviso = false;
    Apresentacao::Abrir abrir_numerar = Apresentacao::Abrir::Leitor;
    // The last request handed to "tabelas"; the other tools do not write it.
    Pedido ultimo;
    QString marca_pid;
    QString pasta_real;
    // One gate for each pause in the "protocolo" chain, so a test can hold the run at a known
    // point and look at the screen.
    std::vector<std::shared_ptr<Portao>> portoes_cadeia{std::make_shared<Portao>(), std::make_shared<Portao>(),
                                                        std::make_shared<Portao>()};

    RegistroTeste() {
        Ferramenta t = teste::do_catalogo(QStringLiteral("tabelas"));
        // One option of each kind used here, each with its initial value: text "x", the list on
        // "b" although "a" comes first, and the mark off, written as "não".
        t.opcoes = {{QStringLiteral("nome"), QStringLiteral("Nome:"), TipoOpcao::Texto, QStringLiteral("x"), {}, 20},
                    {QStringLiteral("modo"), QStringLiteral("Modo:"), TipoOpcao::Lista, QStringLiteral("b"),
                     escolhas_iguais({QStringLiteral("a"), QStringLiteral("b")}), 24},
                    {QStringLiteral("marca"), QStringLiteral("Marcar"), TipoOpcao::Marca, QStringLiteral("não"), {}, 0}};
        t.notas = {QStringLiteral("Uma nota.")};
        // Assembling the run and running it are separate stages. An error thrown here comes before
        // any operation exists, while one thrown inside the lambda below happens during the run,
        // so tests can fail either stage on its own.
        t.montar = [this](const Pedido& p) -> Chamada {
            ultimo = p;
            if (falhar_na_montagem) throw Erro(QStringLiteral("Não consegui ler o arquivo de origem."));
            const QString destino = p.destino;
            // The worker gets its own copies of the path, the gate and the failure flag, so a test
            // may change the fields during a run. The shared pointer also keeps the gate alive
            // while the worker waits on it.
            auto port = portao;
            const bool falhar = falhar_na_operacao;
            return Chamada::executar([this, destino, port, falhar](Contexto& contexto) -> std::any {
                ++execucoes;
                // Sent before the gate, while "etapa final" is sent after the file is written. The
                // second text is the one that must be on screen when the presenter is called.
                avisar(contexto.progresso(), QStringLiteral("etapa 1"));
                if (port) port->esperar();
                if (falhar) throw Erro(QStringLiteral("A operação falhou de propósito."));
                // The size matters to the tests: 3000 bytes are about 2.93 KB, which the final
                // status shows as "3 KB".
                gravar_arquivo(destino, QByteArray(3000, 'x'));
                avisar(contexto.progresso(), QStringLiteral("etapa final"));
                return 42;
            });
        };
        // Records the status at the moment of presentation, which is how a test can tell that
        // progress was shown first. Returning nullopt leaves the summary and the opening of the
        // output to the screen.
        t.apresentar = [this](const std::any& resultado, const Pedido&) -> std::optional<Apresentacao> {
            presenter_chamado = true;
            if (g_tela) status_na_apresentacao << g_tela->status();
            if (!std::any_cast<int>(&resultado)) return std::nullopt;
            return std::nullopt;  // the generic ending
        };
        r.registrar(t);

        // A summary with details under its first line, as several tools write it.
        Ferramenta n = teste::do_catalogo(QStringLiteral("numerar"));
        n.montar = [](const Pedido& p) -> Chamada {
            const QString destino = p.destino;
            return Chamada::executar([destino](Contexto&) -> std::any {
                gravar_arquivo(destino, QByteArray(100, 'n'));
                return 7;
            });
        };
        n.apresentar = [this](const std::any&, const Pedido& p) -> std::optional<Apresentacao> {
            Apresentacao a;
            a.resumo = QStringLiteral("CONFORME   ·   1 página(s)\n\nDocumento preparado.\n\n• OCR: aplicado");
            a.aviso = detalhe_e_aviso;
            a.abrir = abrir_numerar;
            // When the folder is to be opened, the list carries the folder of the output instead
            // of the output itself, because the entry is what gets opened.
            a.arquivos = QStringList{abrir_numerar == Apresentacao::Abrir::Pasta ? pasta_de(p.destino) : p.destino};
            return a;
        };
        r.registrar(n);

        // Catalogued, not built.
        for (const char* chave : {"cronologia", "girar", "juntar"}) r.registrar(teste::do_catalogo(QString::fromLatin1(chave)));
        // An operation that sits inside an outside program until it is stopped.
        Ferramenta longa = teste::do_catalogo("pdfa");
        // The path of the mark is copied here, so marca_pid must be set before executar().
        longa.montar = [this](const Pedido&) -> Chamada {
            const QString marca = marca_pid;
            return Chamada::executar([marca](Contexto& contexto) -> std::any {
                contexto.progresso().passo(1, 4, QStringLiteral("página 1 de 4"));
                OpcoesPrograma o;
                // The limit of 60 seconds is longer than the 30 seconds of sleep, so the time
                // limit cannot be what ends the program in these tests.
                o.limite_ms = 60000;
                // The shell writes its own process number to the mark file and then sleeps. The
                // file tells the test both that the program is running and which process has to
                // disappear.
                executar_programa(QStringLiteral("/bin/sh"), {"-c", QStringLiteral("echo $$ > '%1'; sleep 30").arg(marca)}, o);
                return std::any();
            });
        };
        r.registrar(longa);

        // A chain of stages with counted steps inside them, as the filing chain runs.
        Ferramenta cadeia = teste::do_catalogo(QStringLiteral("protocolo"));
        cadeia.montar = [this](const Pedido&) -> Chamada {
            auto passos = portoes_cadeia;
            return Chamada::executar([passos](Contexto& contexto) -> std::any {
                // Each stage gives its own progress object, and the steps are reported through it.
                // The first gate holds the run just after step 3 of 40.
                const Progresso ocr = contexto.progresso().etapa(QStringLiteral("1/5 — Aplicando OCR..."));
                ocr.passo(3, 40, QStringLiteral("OCR na página 3 de 40..."));
                passos[0]->esperar();
                const Progresso reduzir = contexto.progresso().etapa(QStringLiteral("2/5 — Reduzindo..."));
                // Waits between announcing the second stage and its first counted step. That gap
                // is the state in which the bar has no count to show.
                passos[1]->esperar();
                reduzir.passo(16, 40, QStringLiteral("página 16 de 40"));
                passos[2]->esperar();
                return std::any();
            });
        };
        r.registrar(cadeia);

        // A folder tool that picks its own output folder, as the XML organizer does.
        Ferramenta org = teste::do_catalogo(QStringLiteral("xml_organizar"));
        // The request is ignored on purpose: the folder written is pasta_real, whatever the output
        // field says. The presenter then reports that same folder.
        org.montar = [this](const Pedido&) -> Chamada {
            const QString real = pasta_real;
            return Chamada::executar([real](Contexto&) -> std::any {
                QDir().mkpath(real);
                return 1;
            });
        };
        org.apresentar = [this](const std::any&, const Pedido&) -> std::optional<Apresentacao> {
            Apresentacao a;
            a.resumo = QStringLiteral("3 arquivo(s) organizados em ") + pasta_real;
            a.abrir = Apresentacao::Abrir::Pasta;
            a.arquivos = QStringList{pasta_real};
            return a;
        };
        r.registrar(org);

        for (const char* chave : {"certidao", "ocr", "lote_ocr"}) {
            Ferramenta f = teste::do_catalogo(QString::fromLatin1(chave));
            // These tools have no presenter, so they end with the generic summary and opening. The
            // 5000 bytes, about 4.88 KB, appear in the status as "5 KB".
            f.montar = [](const Pedido& p) -> Chamada {
                const QString destino = p.destino;
                return Chamada::executar([destino](Contexto&) -> std::any {
                    gravar_arquivo(destino, QByteArray(5000, 'p'));
                    return {};
                });
            };
            r.registrar(f);
        }
    }
};

}  // namespace

class TelaDeTarefa : public ::testing::Test {
protected:
    // The window is built here, after the members, so the message recorder and the opening
    // callbacks are already in place when it starts.
    void SetUp() override { app = new Aplicativo; }
    // The window and its screens go before the members are destroyed, because each screen holds a
    // pointer to the registry in reg.
    void TearDown() override {
        g_tela = nullptr;
        delete app;
    }
    // The screen becomes a page of app, which owns it, and uses the temporary folder as its
    // default output folder. g_tela follows the latest screen, so the presenter reads the status
    // of that one.
    JanelaTarefa* abrir(const QString& chave) {
        auto* t = new JanelaTarefa(app, chave, pasta.caminho(), &reg.r);
        g_tela = t;
        return t;
    }
    Aplicativo* app = nullptr;
    teste::Pasta pasta;
    RegistroTeste reg;
    Mensagens msgs;
    Aberturas aberturas;
};

TEST_F(TelaDeTarefa, TextosDoStatus) {
    const QString a = pasta.escrever(QStringLiteral("a.pdf"), pdf_paginas(3));
    const QString b = pasta.escrever(QStringLiteral("b.pdf"), pdf_paginas(2));
    // 2560 bytes are exactly 2.5 KB, and the status is expected to say "2 KB".
    const QString txt = pasta.escrever(QStringLiteral("notas.txt"), QByteArray(2560, 'n'));

    JanelaTarefa* um = abrir(QStringLiteral("ocr"));
    EXPECT_EQ(um->status(), QStringLiteral("Escolha o arquivo de origem para começar."));
    EXPECT_EQ(um->texto_origem(), QStringLiteral("Nenhum arquivo escolhido"));
    um->escolher_arquivo(a);
    EXPECT_TRUE(um->status().startsWith(QStringLiteral("a.pdf   ·   ")));
    EXPECT_TRUE(um->status().endsWith(QStringLiteral("   ·   3 página(s)"))) << um->status().toStdString();
    EXPECT_EQ(um->texto_origem(), QStringLiteral("a.pdf"));
    um->escolher_arquivo(txt);
    EXPECT_EQ(um->status(), QStringLiteral("notas.txt   ·   2 KB"));
    // The suggestion follows the new source: the base name without its extension, then the tool's
    // suffix, in the default folder.
    EXPECT_EQ(um->destino(), QDir(pasta.caminho()).filePath(QStringLiteral("notas - pesquisavel.pdf")));

    JanelaTarefa* varios = abrir(QStringLiteral("certidao"));
    varios->adicionar_arquivos({a, b, txt});
    // Pages are summed over the PDFs, 3 + 2 = 5. The text file counts as a file but adds no pages.
    EXPECT_EQ(varios->status(), QStringLiteral("3 arquivo(s)   ·   5 página(s) no total"));
    varios->selecionar(0);
    varios->remover_selecionado();
    // Removing the three-page file has to bring both numbers down: two files remain, and just
    // b.pdf has pages.
    EXPECT_EQ(varios->status(), QStringLiteral("2 arquivo(s)   ·   2 página(s) no total"));
}

TEST_F(TelaDeTarefa, ListaDeOrigemSemRepetidosEComSetas) {
    const QString a = pasta.escrever(QStringLiteral("a.txt"), "a");
    const QString b = pasta.escrever(QStringLiteral("b.txt"), "b");
    const QString c = pasta.escrever(QStringLiteral("sub/c.txt"), "c");
    JanelaTarefa* t = abrir(QStringLiteral("certidao"));
    t->adicionar_arquivos({a, b});
    // The files b and a are already listed and are skipped without changing their places; c is
    // appended at the end.
    t->adicionar_arquivos({b, a, c});
    EXPECT_EQ(t->arquivos(), (QStringList{a, b, c}));
    EXPECT_EQ(t->texto_origem(), QStringLiteral("  a.txt\n  b.txt\n  c.txt"));

    // Adding again re-suggests the output, overwriting what was typed.
    t->definir_destino(QStringLiteral("digitado.pdf"));
    t->adicionar_arquivos({c});
    EXPECT_EQ(t->destino(), QDir(pasta.caminho()).filePath(QStringLiteral("Documentos reunidos.pdf")));
    // The default folder stays the one given to the screen, although the file added last came from
    // a subfolder.
    EXPECT_EQ(t->pasta_padrao(), pasta.caminho());

    t->selecionar(0);
    t->mover_selecionado(-1);  // top: nothing
    EXPECT_EQ(t->arquivos(), (QStringList{a, b, c}));
    t->mover_selecionado(+1);
    EXPECT_EQ(t->arquivos(), (QStringList{b, a, c}));
    // The selection moves with the file, from 0 to 1, so pressing the arrow again keeps moving the
    // same file.
    EXPECT_EQ(t->selecionado(), 1);
    t->selecionar(2);
    t->mover_selecionado(+1);  // bottom: nothing
    EXPECT_EQ(t->arquivos(), (QStringList{b, a, c}));
    t->mover_selecionado(-1);
    EXPECT_EQ(t->arquivos(), (QStringList{b, c, a}));
    EXPECT_EQ(t->selecionado(), 1);
    // Removing does not re-suggest the output.
    t->definir_destino(QStringLiteral("meu.pdf"));
    t->remover_selecionado();
    EXPECT_EQ(t->arquivos(), (QStringList{b, a}));
    EXPECT_EQ(t->destino(), QStringLiteral("meu.pdf"));
}

TEST_F(TelaDeTarefa, ValidacaoNaOrdemEComAsMensagens) {
    const QString a = pasta.escrever(QStringLiteral("a.pdf"), pdf_paginas(1));
    const QString b = pasta.escrever(QStringLiteral("b.pdf"), pdf_paginas(1));
    struct Caso {
        const char* chave;
        QStringList arquivos;
        QString destino;
        const char* mensagem;
    };
    // The table fixes the order of the checks. With neither source nor output, the source message
    // wins; "cronologia" with one file complains about the number of files, and with two it
    // reaches "Ferramenta desconhecida.". An output of spaces counts as empty.
    const Caso casos[] = {
        {"certidao", {}, QString(), "Escolha o arquivo de origem."},
        {"juntar", {a}, QStringLiteral("x.pdf"), "Escolha ao menos dois arquivos para juntar."},
        {"cronologia", {a}, QStringLiteral("x.pdf"), "Escolha ao menos dois arquivos para juntar."},
        {"ocr", {a}, QStringLiteral("   "), "Informe o arquivo de saída."},
        {"ocr", {a}, a, "O arquivo de saída não pode ser um dos arquivos de origem. Escolha outro nome."},
        {"certidao", {a, b}, b, "O arquivo de saída não pode ser um dos arquivos de origem. Escolha outro nome."},
        // A catalogued key whose tool is not built: the generic checks come first.
        {"cronologia", {a, b}, QStringLiteral("x.pdf"), "Ferramenta desconhecida."},
        {"girar", {}, QString(), "Escolha o arquivo de origem."},
    };
    // Each case gets a fresh screen and an empty message list, so exactly one message per case
    // also proves that checking stops at the first problem.
    for (const Caso& c : casos) {
        msgs.vistas.clear();
        JanelaTarefa* t = abrir(QString::fromLatin1(c.chave));
        t->adicionar_arquivos(c.arquivos);
        t->definir_destino(c.destino);
        t->executar();
        ASSERT_EQ(msgs.vistas.size(), 1u) << c.chave << " " << c.mensagem;
        EXPECT_EQ(msgs.vistas[0].first, TipoMensagem::Aviso);
        EXPECT_EQ(msgs.ultima(), QString::fromUtf8(c.mensagem));
        EXPECT_FALSE(t->_trabalhando());
        t->destroy();
        processar();
    }
    EXPECT_EQ(reg.execucoes.load(), 0);
}

TEST_F(TelaDeTarefa, OpcoesDaDescricaoChegamAoPedido) {
    const QString a = pasta.escrever(QStringLiteral("a.pdf"), pdf_paginas(1));
    JanelaTarefa* t = abrir(QStringLiteral("tabelas"));
    // The widget type follows the kind of option: text gives a line edit, a list gives a combo box
    // and a mark gives a check box. A cast to the wrong type would give null and stop at the
    // ASSERT.
    auto* nome = qobject_cast<QLineEdit*>(t->opcao(QStringLiteral("nome")));
    auto* modo = qobject_cast<QComboBox*>(t->opcao(QStringLiteral("modo")));
    auto* marca = qobject_cast<QCheckBox*>(t->opcao(QStringLiteral("marca")));
    ASSERT_TRUE(nome && modo && marca);
    EXPECT_EQ(nome->text(), QStringLiteral("x"));
    EXPECT_EQ(modo->currentText(), QStringLiteral("b"));
    EXPECT_FALSE(modo->isEditable());
    EXPECT_FALSE(marca->isChecked());
    nome->setText(QStringLiteral("novo"));
    modo->setCurrentIndex(0);
    marca->setChecked(true);
    t->escolher_arquivo(a);
    t->executar();
    esperar([&] { return !t->_trabalhando(); });
    // Every value reaches the tool as text. The checked mark arrives as "sim", the counterpart of
    // the initial "não".
    EXPECT_EQ(reg.ultimo.valor(QStringLiteral("nome")), QStringLiteral("novo"));
    EXPECT_EQ(reg.ultimo.valor(QStringLiteral("modo")), QStringLiteral("a"));
    EXPECT_EQ(reg.ultimo.valor(QStringLiteral("marca")), QStringLiteral("sim"));
    EXPECT_EQ(reg.ultimo.destino, QDir(pasta.caminho()).filePath(QStringLiteral("a - tabelas.xlsx")));
}

TEST_F(TelaDeTarefa, ListaMostraOValorInicialMesmoForaDasEscolhas) {
    JanelaTarefa* t = abrir(QStringLiteral("tabelas"));
    const QStringList valores{QStringLiteral("1"), QStringLiteral("2")};
    QComboBox* dentro = t->_combo(t->area_opcoes(), valores, QStringLiteral("2"));
    // The value "todas" is not among the choices "1" and "2", unlike the one given to the combo
    // above.
    QComboBox* fora = t->_combo(t->area_opcoes(), valores, QStringLiteral("todas"));
    t->registrar_opcao(QStringLiteral("dentro"), dentro);
    t->registrar_opcao(QStringLiteral("fora"), fora);
    EXPECT_EQ(t->valores_opcoes().value(QStringLiteral("dentro")), QStringLiteral("2"));
    // Not silently the first choice: the option keeps the value the tool asked for.
    EXPECT_EQ(t->valores_opcoes().value(QStringLiteral("fora")), QStringLiteral("todas"));
    // Index 0 is still "1", so showing the outside value must not push the real choices down by
    // one.
    fora->setCurrentIndex(0);
    EXPECT_EQ(t->valores_opcoes().value(QStringLiteral("fora")), QStringLiteral("1"));
}

TEST_F(TelaDeTarefa, ProgressoChegaEmOrdemAntesDaApresentacao) {
    const QString a = pasta.escrever(QStringLiteral("a.pdf"), pdf_paginas(1));
    JanelaTarefa* t = abrir(QStringLiteral("tabelas"));
    t->escolher_arquivo(a);
    t->executar();
    // Checked without running the event loop: the screen is marked as working before executar()
    // returns, which is what lets the second call be ignored.
    EXPECT_TRUE(t->_trabalhando());
    t->executar();  // pressed again while working: ignored
    esperar([&] { return !t->_trabalhando(); });
    EXPECT_EQ(reg.execucoes.load(), 1);
    // The presenter ran once, and the last progress text was already on screen. ASSERT protects
    // the access to element 0 below.
    ASSERT_EQ(reg.status_na_apresentacao.size(), 1);
    EXPECT_EQ(reg.status_na_apresentacao[0], QStringLiteral("etapa final"));
    // No branch applies: the generic summary and the results list for an .xlsx.
    EXPECT_EQ(t->status(), QStringLiteral("Concluído   ·   3 KB"));
    // The type of output decides where it opens: an .xlsx goes to the results list, a PDF to the
    // reader.
    ASSERT_EQ(aberturas.listas.size(), 1);
    EXPECT_EQ(aberturas.listas[0].first, QStringList{t->destino()});
    EXPECT_EQ(aberturas.listas[0].second, QStringLiteral("Arquivo gerado"));
    EXPECT_TRUE(aberturas.leitor.isEmpty());
    EXPECT_TRUE(msgs.vistas.empty());
}

TEST_F(TelaDeTarefa, ResumoDeVariasLinhasDeixaAPrimeiraNoStatusEORestoNumaCaixa) {
    const QString a = pasta.escrever(QStringLiteral("a.pdf"), pdf_paginas(1));
    JanelaTarefa* t = abrir(QStringLiteral("numerar"));
    t->escolher_arquivo(a);
    // Details that list problems go to a warning box, the others to an information box.
    for (const auto& [aviso, caixa] : {std::pair{false, TipoMensagem::Informacao}, std::pair{true, TipoMensagem::Aviso}}) {
        msgs.vistas.clear();
        aberturas.leitor.clear();
        // Read when the presenter runs, so one screen can be run twice with a different kind of
        // box each time.
        reg.detalhe_e_aviso = aviso;
        t->executar();
        esperar([&] { return !t->_trabalhando(); });
        EXPECT_EQ(t->status(), QStringLiteral("CONFORME   ·   1 página(s)"));
        ASSERT_EQ(msgs.vistas.size(), 1u);
        EXPECT_EQ(msgs.vistas[0].first, caixa);
        // The first line stays in the status and the blank line after it is dropped, while the
        // blank line inside the remaining text is kept.
        EXPECT_EQ(msgs.vistas[0].second, QStringLiteral("Documento preparado.\n\n• OCR: aplicado"));
        EXPECT_EQ(aberturas.leitor, QStringList{t->destino()});
    }
}

TEST_F(TelaDeTarefa, PastaDeSaidaAbreNoProgramaDoSistema) {
    QStringList abertos;
    // Catches the paths that would be handed to the system, so no outside program starts during
    // the test.
    _interceptar_abertura([&](const QString& c) { abertos << c; });
    const QString a = pasta.escrever(QStringLiteral("a.pdf"), pdf_paginas(1));
    JanelaTarefa* t = abrir(QStringLiteral("numerar"));
    t->escolher_arquivo(a);
    reg.abrir_numerar = Apresentacao::Abrir::Pasta;
    t->executar();
    esperar([&] { return !t->_trabalhando(); });
    // The interception refers to the local list, so it is removed before that list goes out of
    // scope.
    _interceptar_abertura({});
    EXPECT_EQ(abertos, QStringList{pasta_de(t->destino())});
    EXPECT_TRUE(aberturas.leitor.isEmpty());
    EXPECT_TRUE(aberturas.listas.isEmpty());
}

TEST_F(TelaDeTarefa, SaidaPdfAbreOLeitorPorCimaDaTela) {
    const QString a = pasta.escrever(QStringLiteral("a.pdf"), pdf_paginas(1));
    const QString b = pasta.escrever(QStringLiteral("b.pdf"), pdf_paginas(1));
    JanelaTarefa* t = abrir(QStringLiteral("certidao"));
    t->adicionar_arquivos({a, b});
    t->executar();
    esperar([&] { return !t->_trabalhando(); });
    EXPECT_EQ(t->status(), QStringLiteral("Concluído   ·   5 KB"));
    // With several sources the suggested name does not come from any of them; it is "Documentos
    // reunidos.pdf" in the default folder.
    EXPECT_EQ(aberturas.leitor, QStringList{QDir(pasta.caminho()).filePath(QStringLiteral("Documentos reunidos.pdf"))});
    EXPECT_TRUE(aberturas.listas.isEmpty());
}

TEST_F(TelaDeTarefa, ErroNaMontagemOuNaOperacaoMostraFalhou) {
    const QString a = pasta.escrever(QStringLiteral("a.pdf"), pdf_paginas(1));
    for (bool na_montagem : {true, false}) {
        msgs.vistas.clear();
        // Exactly one of the two flags is set in each pass, so each pass fails at a different
        // stage. The screen must end the same way in both: "Falhou.", one error box with the text
        // of the exception, and nothing opened.
        reg.falhar_na_montagem = na_montagem;
        reg.falhar_na_operacao = !na_montagem;
        JanelaTarefa* t = abrir(QStringLiteral("tabelas"));
        t->escolher_arquivo(a);
        t->executar();
        esperar([&] { return !t->_trabalhando(); });
        EXPECT_EQ(t->status(), QStringLiteral("Falhou."));
        ASSERT_EQ(msgs.vistas.size(), 1u);
        EXPECT_EQ(msgs.vistas[0].first, TipoMensagem::Erro);
        EXPECT_EQ(msgs.ultima(), na_montagem ? QStringLiteral("Não consegui ler o arquivo de origem.")
                                             : QStringLiteral("A operação falhou de propósito."));
        EXPECT_TRUE(aberturas.leitor.isEmpty() && aberturas.listas.isEmpty());
        t->destroy();
        processar();
    }
}

TEST_F(TelaDeTarefa, FecharATelaDuranteAExecucaoDescartaOResultado) {
    const QString a = pasta.escrever(QStringLiteral("a.pdf"), pdf_paginas(1));
    // The gate is set before the run is assembled, since that is when it is copied. It keeps the
    // worker busy while the screen is closed.
    reg.portao = std::make_shared<Portao>();
    JanelaTarefa* t = abrir(QStringLiteral("tabelas"));
    t->escolher_arquivo(a);
    // Read now because the screen will be gone when the file is checked.
    const QString destino = t->destino();
    t->executar();
    ASSERT_TRUE(t->_trabalhando());
    QPointer<JanelaTarefa> vigia(t);
    t->destroy();
    // The presenter reads the status through g_tela, so the pointer must not be left on a deleted
    // screen.
    g_tela = nullptr;
    processar();
    EXPECT_TRUE(vigia.isNull());
    EXPECT_TRUE(app->pilha_paginas().isEmpty());
    reg.portao->abrir();
    // The count is static, so it can be asked after the screen is gone. The processar() that
    // follows gives any late result the chance to arrive before the checks say that none was
    // presented.
    esperar([&] { return JanelaTarefa::trabalhos_em_andamento() == 0; });
    processar();
    // The operation ran to its end and wrote its output; nothing was presented.
    EXPECT_TRUE(QFileInfo::exists(destino));
    EXPECT_FALSE(reg.presenter_chamado);
    EXPECT_TRUE(aberturas.listas.isEmpty());
    EXPECT_TRUE(msgs.vistas.empty());
}

// "Parar" stops the run and the program it has running; the bar counts while it runs.
TEST_F(TelaDeTarefa, PararInterrompeAExecucaoEOProgramaExterno) {
    const QString a = pasta.escrever(QStringLiteral("a.pdf"), pdf_paginas(1));
    reg.marca_pid = pasta.caminho(QStringLiteral("pid"));
    JanelaTarefa* t = abrir(QStringLiteral("pdfa"));
    auto* parar = t->findChild<QPushButton*>(QStringLiteral("parar"));
    ASSERT_NE(parar, nullptr);
    EXPECT_TRUE(parar->isHidden());
    t->escolher_arquivo(a);
    t->executar();
    ASSERT_TRUE(t->_trabalhando());
    EXPECT_FALSE(parar->isHidden());
    // Waiting for the mark makes sure that the outside program is really running before the stop
    // is pressed.
    const qint64 shell = teste::esperar_marca(reg.marca_pid).toLongLong();
    ASSERT_GT(shell, 0);
    // The step was reported from the worker, so pending events are handled before the bar and the
    // status are read.
    processar();
    auto* barra = t->findChild<QProgressBar*>(QStringLiteral("progresso"));
    ASSERT_NE(barra, nullptr);
    EXPECT_EQ(barra->maximum(), 4);
    EXPECT_EQ(barra->value(), 1);
    EXPECT_EQ(t->status(), QStringLiteral("página 1 de 4"));

    parar->click();
    esperar([&] { return !t->_trabalhando(); });
    EXPECT_FALSE(t->_trabalhando());
    EXPECT_EQ(t->status(), QStringLiteral("Interrompido."));
    EXPECT_TRUE(parar->isHidden());
    EXPECT_TRUE(msgs.vistas.empty());  // a stop is not an error
    EXPECT_TRUE(aberturas.leitor.isEmpty() && aberturas.listas.isEmpty());
    // The screen returning to rest is not enough; the process itself must be gone too.
    EXPECT_TRUE(teste::esperar_fim_do_processo(shell));
}

// Closing the program while a run goes on stops it and its outside program before
// the temporary folders go: no child survives.
TEST_F(TelaDeTarefa, FecharOProgramaDuranteAExecucaoNaoDeixaProgramaOrfao) {
    const QString a = pasta.escrever(QStringLiteral("a.pdf"), pdf_paginas(1));
    reg.marca_pid = pasta.caminho(QStringLiteral("pid"));
    JanelaTarefa* t = abrir(QStringLiteral("pdfa"));
    t->escolher_arquivo(a);
    t->executar();
    const qint64 shell = teste::esperar_marca(reg.marca_pid).toLongLong();
    ASSERT_GT(shell, 0);
    app->close();
    // Checked right after close(), without waiting or running events, so close() itself has to see
    // the run to its end.
    EXPECT_EQ(JanelaTarefa::trabalhos_em_andamento(), 0);
    EXPECT_TRUE(teste::esperar_fim_do_processo(shell));
    processar();
}

TEST_F(TelaDeTarefa, ArquivosSoltosNaCaixaDeOrigem) {
    const QString a = pasta.escrever(QStringLiteral("a.pdf"), pdf_paginas(1));
    const QString b = pasta.escrever(QStringLiteral("b.pdf"), pdf_paginas(1));
    JanelaTarefa* t = abrir(QStringLiteral("certidao"));
    auto* lista = t->findChild<QListWidget*>(QStringLiteral("lista_origem"));
    ASSERT_NE(lista, nullptr);
    QMimeData dados;
    // Two files and one folder. This tool takes files, so the folder must be dropped without
    // spoiling the rest.
    dados.setUrls({QUrl::fromLocalFile(a), QUrl::fromLocalFile(b), QUrl::fromLocalFile(pasta.caminho())});
    // The entry event comes before the drop, as in a real drag: a widget that does not accept it
    // is not offered the drop. Both go to the viewport, which receives the mouse for a list.
    QDragEnterEvent entrada(QPoint(5, 5), Qt::CopyAction, &dados, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(lista->viewport(), &entrada);
    EXPECT_TRUE(entrada.isAccepted());
    QDropEvent ev(QPointF(5, 5), Qt::CopyAction, &dados, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(lista->viewport(), &ev);
    EXPECT_EQ(t->arquivos(), (QStringList{a, b}));  // the folder is left out
    EXPECT_EQ(t->status(), QStringLiteral("2 arquivo(s)   ·   2 página(s) no total"));
}

TEST_F(TelaDeTarefa, OrigemEmPasta) {
    pasta.escrever(QStringLiteral("autos/a.pdf"), pdf_paginas(1));
    pasta.escrever(QStringLiteral("autos/sub/b.PDF"), pdf_paginas(1));
    pasta.escrever(QStringLiteral("autos/c.txt"), "c");
    JanelaTarefa* t = abrir(QStringLiteral("lote_ocr"));
    const QString autos = pasta.caminho(QStringLiteral("autos"));
    t->_usar_pasta(autos);
    EXPECT_EQ(t->arquivos(), QStringList{autos});
    EXPECT_EQ(t->pasta_padrao(), autos);
    // The count looks into subfolders and ignores the case of the extension, so "a.pdf" and
    // "sub/b.PDF" count and "c.txt" does not.
    EXPECT_EQ(t->status(), QStringLiteral("2 PDF encontrado(s)"));
    // cleanPath evens out differences of spelling such as a trailing slash, so the comparison is
    // about the folder meant.
    EXPECT_EQ(QDir::cleanPath(t->destino()), QDir(autos).filePath(QStringLiteral("OCR")));
    EXPECT_TRUE(t->texto_origem().startsWith(autos));

    // A file that is not an archive, through the archive route.
    msgs.vistas.clear();
    t->usar_compactado(pasta.escrever(QStringLiteral("x.rar"), "Rar!"));
    EXPECT_EQ(t->status(), QStringLiteral("Falhou ao abrir o compactado."));
    ASSERT_EQ(msgs.vistas.size(), 1u);
    EXPECT_TRUE(msgs.ultima().startsWith(QStringLiteral("Só consigo abrir arquivos .zip.")));
}

// The summary stays in the task screen's status line and also shows, in a band the
// user can close, on the reader that opens on top of it.
TEST_F(TelaDeTarefa, ResumoApareceNaPaginaQueAbrePorCima) {
    // Replaces the recorder with a reader that opens a real page, because the band with the
    // summary needs a page to appear on.
    registrar_leitor_pdf([](const QString& c) { new JanelaPadrao(nullptr, nome_base(c), {}, QStringLiteral("PDF")); });
    const QString a = pasta.escrever(QStringLiteral("a.pdf"), pdf_paginas(1));
    JanelaTarefa* t = abrir(QStringLiteral("numerar"));
    EXPECT_TRUE(t->resumo().isEmpty());
    t->escolher_arquivo(a);
    t->executar();
    esperar([&] { return !t->_trabalhando(); });
    ASSERT_EQ(app->pilha_paginas().size(), 2);
    JanelaPadrao* leitor = app->pilha_paginas().last();
    EXPECT_NE(leitor, t);
    EXPECT_EQ(t->status(), QStringLiteral("CONFORME   ·   1 página(s)"));
    EXPECT_EQ(leitor->resumo(), QStringLiteral("CONFORME   ·   1 página(s)"));
    // The task screen already has the text in its status line, so the band must appear on the page
    // above and not on both.
    EXPECT_TRUE(t->resumo().isEmpty());
    auto* fechar = leitor->findChild<RotuloClicavel*>(QStringLiteral("fechar_resumo"));
    ASSERT_NE(fechar, nullptr);
    QMouseEvent e(QEvent::MouseButtonPress, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(fechar, &e);
    EXPECT_TRUE(leitor->resumo().isEmpty());
    leitor->destroy();
    processar();
}

// A tool that writes into a folder of its own choosing shows that folder in the
// output field once it is done, not the one suggested before the run.
TEST_F(TelaDeTarefa, PastaRealDaSaidaVaiParaOCampo) {
    // The presenter asks for the folder to be opened; an interceptor that does nothing keeps the
    // system's file manager out of the test.
    _interceptar_abertura([](const QString&) {});
    pasta.escrever(QStringLiteral("xml/a.xml"), "<NFe/>");
    reg.pasta_real = pasta.caminho(QStringLiteral("xml - organizado"));
    JanelaTarefa* t = abrir(QStringLiteral("xml_organizar"));
    t->_usar_pasta(pasta.caminho(QStringLiteral("xml")));
    const QString sugerida = t->destino();
    t->executar();
    esperar([&] { return !t->_trabalhando(); });
    _interceptar_abertura({});
    // Without this check the next one could pass even if the field was not updated, should the
    // suggestion happen to equal the real folder.
    EXPECT_NE(sugerida, reg.pasta_real);
    EXPECT_EQ(t->destino(), reg.pasta_real);
}

// Dropping: the area lights up while dragging; several files on a one-file tool say
// that only the first was taken; a file on a folder tool gives one message.
TEST_F(TelaDeTarefa, SoltarArquivosRealcaEDizOQueFoiUsado) {
    const QString a = pasta.escrever(QStringLiteral("a.pdf"), pdf_paginas(1));
    const QString b = pasta.escrever(QStringLiteral("b.pdf"), pdf_paginas(2));
    QMimeData dados;
    dados.setUrls({QUrl::fromLocalFile(a), QUrl::fromLocalFile(b)});

    JanelaTarefa* varios = abrir(QStringLiteral("certidao"));
    auto* lista = varios->findChild<QListWidget*>(QStringLiteral("lista_origem"));
    ASSERT_NE(lista, nullptr);
    // The style is saved before the drag so that leaving can be checked against it: the highlight
    // must be undone completely, not replaced by another style.
    const QString estilo = lista->styleSheet();
    QDragEnterEvent entrada(QPoint(5, 5), Qt::CopyAction, &dados, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(lista->viewport(), &entrada);
    EXPECT_TRUE(varios->origem_realcada());
    EXPECT_TRUE(lista->styleSheet().contains(QStringLiteral("dashed"))) << lista->styleSheet().toStdString();
    QDragLeaveEvent saida;
    QApplication::sendEvent(lista->viewport(), &saida);
    EXPECT_FALSE(varios->origem_realcada());
    EXPECT_EQ(lista->styleSheet(), estilo);
    varios->destroy();
    processar();

    JanelaTarefa* um = abrir(QStringLiteral("ocr"));
    auto* caixa = um->findChild<QLabel*>(QStringLiteral("rotulo_origem"));
    ASSERT_NE(caixa, nullptr);
    // On a tool for one file the drop target is the source label instead of the list, and it gets
    // the events directly.
    QDragEnterEvent sobre(QPoint(5, 5), Qt::CopyAction, &dados, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(caixa, &sobre);
    EXPECT_TRUE(um->origem_realcada());
    QDropEvent solta(QPointF(5, 5), Qt::CopyAction, &dados, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(caixa, &solta);
    // A drop is not followed by a leave event, so the drop has to switch the highlight off by
    // itself.
    EXPECT_FALSE(um->origem_realcada());
    EXPECT_EQ(um->arquivos(), QStringList{a});
    EXPECT_TRUE(um->status().endsWith(
        QStringLiteral("   ·   só o primeiro dos 2 arquivos foi usado: esta ferramenta trabalha com um de cada vez")))
        << um->status().toStdString();
    EXPECT_TRUE(msgs.vistas.empty());
    um->destroy();
    processar();

    JanelaTarefa* pasta_tela = abrir(QStringLiteral("lote_ocr"));
    // Calls soltar() directly, without drag events. The single file is refused with one warning,
    // and the source stays empty.
    pasta_tela->soltar({a});
    ASSERT_EQ(msgs.vistas.size(), 1u);
    EXPECT_EQ(msgs.vistas[0].first, TipoMensagem::Aviso);
    EXPECT_EQ(msgs.vistas[0].second, QStringLiteral("Escolha uma pasta ou um arquivo .zip."));
    EXPECT_TRUE(pasta_tela->arquivos().isEmpty());
    // A folder among the dropped items is taken.
    msgs.vistas.clear();
    pasta_tela->soltar({a, pasta.caminho()});
    EXPECT_EQ(pasta_tela->arquivos(), QStringList{pasta.caminho()});
    EXPECT_TRUE(msgs.vistas.empty());
}

// The stage stays in the status line while its steps count on the bar; a new
// stage without a count yet animates the bar again instead of looking finished.
TEST_F(TelaDeTarefa, EtapaFicaVisivelEnquantoABarraConta) {
    // A failed check must not leave the worker waiting for ever.
    struct AbrirTodos {
        RegistroTeste& r;
        // Runs however the test is left, including a return from a failed ASSERT. It opens all
        // three gates, also those already open, so the worker can finish before the window is
        // deleted.
        ~AbrirTodos() {
            for (auto& p : r.portoes_cadeia) p->abrir();
        }
    } abrir_todos{reg};
    const QString a = pasta.escrever(QStringLiteral("a.pdf"), pdf_paginas(1));
    JanelaTarefa* t = abrir(QStringLiteral("protocolo"));
    t->escolher_arquivo(a);
    auto* barra = t->findChild<QProgressBar*>(QStringLiteral("progresso"));
    ASSERT_NE(barra, nullptr);
    t->executar();
    // The stage and its step share the line, and the dots at the end of the stage text are dropped
    // when a step follows it. The first gate holds this state while it is checked.
    esperar([&] { return t->status() == QStringLiteral("1/5 — Aplicando OCR   ·   OCR na página 3 de 40..."); });
    EXPECT_EQ(t->status(), QStringLiteral("1/5 — Aplicando OCR   ·   OCR na página 3 de 40..."));
    EXPECT_EQ(barra->maximum(), 40);
    EXPECT_EQ(barra->value(), 3);
    reg.portoes_cadeia[0]->abrir();
    esperar([&] { return t->status() == QStringLiteral("2/5 — Reduzindo..."); });
    EXPECT_EQ(t->status(), QStringLiteral("2/5 — Reduzindo..."));
    // A maximum of 0 puts a QProgressBar in its busy state. Keeping the 40 of the previous stage
    // would show progress that the new one has not made.
    EXPECT_EQ(barra->maximum(), 0);  // animated until the stage counts
    reg.portoes_cadeia[1]->abrir();
    // Waits on the bar rather than the status; once it shows 16, the text and the maximum of that
    // same step are checked while the last gate still holds the run.
    esperar([&] { return barra->value() == 16; });
    EXPECT_EQ(t->status(), QStringLiteral("2/5 — Reduzindo   ·   página 16 de 40"));
    EXPECT_EQ(barra->maximum(), 40);
    EXPECT_EQ(barra->value(), 16);
    // Lets the chain finish, so the screen is at rest before the fixture deletes the window.
    reg.portoes_cadeia[2]->abrir();
    esperar([&] { return !t->_trabalhando(); });
    EXPECT_FALSE(t->_trabalhando());
}
