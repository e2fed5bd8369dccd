// The Markdown editor offscreen: formatting, change tracking, saving without losing
// the file, the discard question, preview and closing the main window.
#include "apoio/apoio.h"
#include "apoio/telas.h"
#include "app/ui/aplicativo.h"
#include "app/ui/extensoes.h"
#include "comum/arquivos.h"
#include "markdown/editor.h"
#include "markdown/ui/janela_editor.h"
#include "markdown/ui/janela_visualizador.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QTextCursor>
#include <QTextEdit>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

using namespace arquedoc;

namespace {

// Answers for the editor's dialogs while it lives.
struct Dialogos {
    QStringList caminhos;  // handed out in order; empty = cancelled
    QStringList titulos;
    int descarte = 1;      // 0 yes, 1 no, 2 cancel
    // Counts the discard questions, so a test can also prove that none was asked.
    int perguntas = 0;
    Dialogos() {
        // The hook belongs to the class, not to one editor, so it serves each editor opened while
        // this object lives.
        JanelaEditor::_interceptar_dialogos([this](const QString& t) {
            titulos << t;
            return caminhos.isEmpty() ? QString() : caminhos.takeFirst();
        });
        JanelaEditor::_interceptar_descarte([this] {
            ++perguntas;
            return descarte;
        });
    }
    ~Dialogos() {
        // An empty function removes the hook. Both hooks hold this object's address and would
        // point to a dead object if left in place.
        JanelaEditor::_interceptar_dialogos({});
        JanelaEditor::_interceptar_descarte({});
    }
};

// Hands the key straight to the widget, without the window system. sendEvent returns after the
// event is handled, so the events can live on the stack and the result can be checked at once.
void tecla(QWidget* w, int k, Qt::KeyboardModifiers m = Qt::NoModifier, const QString& texto = {}) {
    QKeyEvent press(QEvent::KeyPress, k, m, texto);
    QCoreApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, k, m, texto);
    QCoreApplication::sendEvent(w, &release);
}

void digitar(JanelaEditor* e, const QString& t) {
    // The key code is 0 because the text edit inserts the event's text, one character at a time.
    for (QChar ch : t) tecla(e->area(), 0, Qt::NoModifier, QString(ch));
}

}  // namespace

TEST(JanelaEditor, DocumentoNovoEStatus) {
    Aplicativo app;
    auto* e = new JanelaEditor(nullptr);
    // A new editor puts itself on the application's page stack; the test does not add it.
    EXPECT_EQ(app.pilha_paginas().back(), e);
    EXPECT_EQ(e->titulo(), QStringLiteral("Documento novo"));
    // An empty document still counts as one line, and starts out as saved.
    EXPECT_EQ(e->status(), QStringLiteral("1 linha(s)   ·   0 palavras   ·   salvo   ·   Ctrl+S salva, F5 visualiza"));
    digitar(e, QStringLiteral("um dois"));
    EXPECT_EQ(e->texto(), QStringLiteral("um dois"));
    EXPECT_TRUE(e->alterado());
    EXPECT_EQ(e->status(), QStringLiteral("1 linha(s)   ·   2 palavras   ·   alterado, não salvo   ·   Ctrl+S salva, F5 visualiza"));
}

TEST(EditorMarkdown, StatusContaLinhasEPalavras) {
    struct Caso {
        QString texto;
        QString inicio;
    } casos[] = {
        {QString(), QStringLiteral("1 linha(s)   ·   0 palavras")},
        {QStringLiteral("a\nb\n"), QStringLiteral("3 linha(s)   ·   2 palavras")},
        {QStringLiteral("  ação\u00a0e\tfim  "), QStringLiteral("1 linha(s)   ·   3 palavras")},
        {QStringLiteral("prazo\u2003de\u3000dez dias\r\n"), QStringLiteral("2 linha(s)   ·   4 palavras")},
    };
    // Only the start is compared, which leaves out the saved mark and the key hints. Lines are
    // line breaks plus one, so "a\nb\n" has 3. Non-breaking, em and ideographic spaces separate
    // words too, and "\r\n" is a single break: the last case gives 2 lines and 4 words.
    for (const auto& c : casos) EXPECT_TRUE(status_do_editor(c.texto, false).startsWith(c.inicio)) << c.texto.toStdString();
}

TEST(JanelaEditor, BarraDeFormatacao) {
    Aplicativo app;
    auto* e = new JanelaEditor(nullptr);
    // Bold without a selection: four asterisks, cursor in the middle.
    e->negrito();
    // Typing shows where the cursor is: only between the two pairs of asterisks does it give
    // "**forte**".
    digitar(e, QStringLiteral("forte"));
    EXPECT_EQ(e->texto(), QStringLiteral("**forte**"));
    // The heading prefix is inserted, never replaced.
    e->area()->setPlainText(QStringLiteral("# Título"));
    e->titulo_nivel(2);
    EXPECT_EQ(e->texto(), QStringLiteral("## # Título"));
    // Italic around a selection, in place.
    e->area()->setPlainText(QStringLiteral("um dois três"));
    QTextCursor c = e->area()->textCursor();
    c.setPosition(3);
    // Positions 3 to 7 cover "dois" in "um dois três". textCursor returns a copy, so the selection
    // takes effect only once setTextCursor hands it back.
    c.setPosition(7, QTextCursor::KeepAnchor);
    e->area()->setTextCursor(c);
    e->italico();
    EXPECT_EQ(e->texto(), QStringLiteral("um *dois* três"));
    e->area()->setPlainText(QStringLiteral("linha"));
    e->area()->moveCursor(QTextCursor::End);
    // The cursor is at the end of the line, yet the list mark must go to its start.
    e->lista();
    EXPECT_EQ(e->texto(), QStringLiteral("- linha"));
    e->area()->setPlainText(QString());
    e->tabela();
    // The leading line break puts the table on a line of its own, even when it is inserted after
    // other text.
    EXPECT_EQ(e->texto(), QStringLiteral("\n| Item | Valor | Situação |\n|---|---|---|\n|  |  |  |\n|  |  |  |\n"));
}

TEST(JanelaEditor, TeclasDoEditorMesmoNoTexto) {
    Aplicativo app;
    // A widget can take keyboard focus only in a window that is shown.
    app.show();
    teste::Pasta p;
    const QString f = p.escrever(QStringLiteral("a.md"), "texto");
    auto* e = new JanelaEditor(nullptr, f);
    e->area()->setFocus();
    e->area()->moveCursor(QTextCursor::End);
    // Sent to the text area and not to the editor window, because that is where the focus is while
    // typing. The four asterisks alone show that no "b" was typed as well.
    tecla(e->area(), Qt::Key_B, Qt::ControlModifier);
    EXPECT_EQ(e->texto(), QStringLiteral("texto****"));
    tecla(e->area(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_FALSE(e->alterado());
    // Reads the file through another process, so the text must really have reached the disk and
    // not just a buffer of this one.
    EXPECT_EQ(QString::fromUtf8(teste::rodar(QStringLiteral("cat"), {f})), QStringLiteral("texto****"));
}

TEST(JanelaEditor, CarregarNaoMarcaAlteradoESalvarGravaSemQuebraFinal) {
    Aplicativo app;
    teste::Pasta p;
    const QString f = p.escrever(QStringLiteral("peça.md"), "linha 1\r\nlinha 2\r\n\xff fim");
    auto* e = new JanelaEditor(nullptr, f);
    EXPECT_FALSE(e->alterado());
    // Line ends become "\n" and the invalid byte 0xFF shows as U+FFFD. Neither change counts as an
    // edit, so just opening a file never leads to the discard question.
    EXPECT_EQ(e->texto(), QStringLiteral("linha 1\nlinha 2\n\ufffd fim"));
    EXPECT_EQ(app.windowTitle(), QStringLiteral("ARQUEDOC — peça.md"));
    EXPECT_TRUE(e->status().contains(QStringLiteral("salvo")));
    // Loading leaves the cursor at the start, so the "x" lands before "linha 1".
    digitar(e, QStringLiteral("x"));
    ASSERT_TRUE(e->salvar());
    QFile l(f);
    ASSERT_TRUE(l.open(QIODevice::ReadOnly));
    // Saving writes the text as shown: "\n" line ends, the replacement character in place of the
    // old byte, and no line break added at the end.
    EXPECT_EQ(QString::fromUtf8(l.readAll()), QStringLiteral("xlinha 1\nlinha 2\n\ufffd fim"));
    EXPECT_FALSE(e->alterado());
}

TEST(JanelaEditor, FalhaAoSalvarNaoCortaOArquivo) {
    Aplicativo app;
    teste::Pasta p;
    const QByteArray original(4000, 'a');
    const QString f = p.escrever(QStringLiteral("contrato.md"), original);
    auto* e = new JanelaEditor(nullptr, f);
    e->area()->setPlainText(QString(20000, QChar('b')));
    teste::Mensagens msgs;
    // A write limit below the new text makes the write fail halfway, as a full disk does.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit antes{};
    getrlimit(RLIMIT_FSIZE, &antes);
    rlimit curto = antes;
    // The new 20000 bytes cross this limit, the original 4000 do not. With SIGXFSZ ignored, the
    // write returns an error instead of ending the process. Only the soft limit is lowered, so it
    // can be raised again without special rights.
    curto.rlim_cur = 8192;
    setrlimit(RLIMIT_FSIZE, &curto);
    const bool ok = e->salvar();
    // Restored before the checks, since the limit holds for the whole process and would also hit
    // later writes.
    setrlimit(RLIMIT_FSIZE, &antes);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(e->alterado());
    ASSERT_FALSE(msgs.vistas.empty());
    EXPECT_TRUE(msgs.ultima().startsWith(QStringLiteral("Não foi possível salvar:\n")));
    QFile l(f);
    ASSERT_TRUE(l.open(QIODevice::ReadOnly));
    EXPECT_EQ(l.readAll(), original);
    // Hidden files are counted too, so a temporary file left beside the document would make this
    // 2.
    EXPECT_EQ(QDir(p.caminho()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

TEST(JanelaEditor, VoltarPerguntaSoComAlteracoes) {
    Aplicativo app;
    teste::Pasta p;
    const QString f = p.escrever(QStringLiteral("a.md"), "texto");
    Dialogos d;
    auto* e = new JanelaEditor(nullptr, f);
    // Without changes the editor closes at once, with no question asked.
    e->destroy();
    teste::processar();
    EXPECT_EQ(d.perguntas, 0);
    EXPECT_TRUE(app.pilha_paginas().isEmpty());

    e = new JanelaEditor(nullptr, f);
    digitar(e, QStringLiteral("y"));
    d.descarte = 2;  // cancel: stays
    e->destroy();
    teste::processar();
    EXPECT_EQ(d.perguntas, 1);
    // The editor is still on the stack after the cancel, so e can be used again below.
    ASSERT_EQ(app.pilha_paginas().size(), 1);
    d.descarte = 0;  // yes: saved, then closed
    e->destroy();
    teste::processar();
    EXPECT_TRUE(app.pilha_paginas().isEmpty());
    // The "y" was typed at the start, so "ytexto" on disk proves that answering yes saved before
    // closing.
    EXPECT_EQ(QString::fromUtf8(teste::rodar(QStringLiteral("cat"), {f})), QStringLiteral("ytexto"));
}

TEST(JanelaEditor, FecharAJanelaPrincipalPerguntaAntes) {
    teste::Pasta p;
    const QString f = p.escrever(QStringLiteral("a.md"), "texto");
    // Declared before the window and so destroyed after it: the answers stay in place while the
    // window and its editor are torn down.
    Dialogos d;
    Aplicativo app;
    auto* e = new JanelaEditor(nullptr, f);
    digitar(e, QStringLiteral("z"));
    d.descarte = 2;
    QCloseEvent fechar;
    QCoreApplication::sendEvent(&app, &fechar);
    // A close event starts out accepted, so this proves that the window refused it after the
    // cancel.
    EXPECT_FALSE(fechar.isAccepted());
    EXPECT_FALSE(app.encerrando());
    EXPECT_EQ(d.perguntas, 1);
    d.descarte = 1;  // no: the changes go, the window closes
    // A fresh event, because the first one already carries the refusal.
    QCloseEvent de_novo;
    QCoreApplication::sendEvent(&app, &de_novo);
    EXPECT_TRUE(de_novo.isAccepted());
    EXPECT_TRUE(app.encerrando());
    // Answering no throws the "z" away, so the file keeps its old text.
    EXPECT_EQ(QString::fromUtf8(teste::rodar(QStringLiteral("cat"), {f})), QStringLiteral("texto"));
}

TEST(JanelaEditor, VisualizarMostraOTextoNaoSalvo) {
    Aplicativo app;
    teste::Pasta p;
    const QString f = p.escrever(QStringLiteral("a.md"), "# No disco");
    QStringList abertos;
    registrar_visualizador([&](const QString& c) { abertos << c; });
    auto* e = new JanelaEditor(nullptr, f);
    // With nothing changed, the document's own file is opened and no copy is made.
    e->visualizar();
    ASSERT_EQ(abertos.size(), 1);
    EXPECT_EQ(abertos.last(), QFileInfo(f).absoluteFilePath());
    e->area()->setPlainText(QStringLiteral("# Ainda não salvo"));
    e->visualizar();
    ASSERT_EQ(abertos.size(), 2);
    // Unsaved text goes to a temporary copy, so the preview shows it while the file on disk stays
    // as it was.
    EXPECT_NE(abertos.last(), QFileInfo(f).absoluteFilePath());
    EXPECT_EQ(QFileInfo(abertos.last()).fileName(), QStringLiteral("previa_editor.md"));
    EXPECT_TRUE(eh_temporario(abertos.last()));
    EXPECT_EQ(QString::fromUtf8(teste::rodar(QStringLiteral("cat"), {abertos.last()})), QStringLiteral("# Ainda não salvo"));
    EXPECT_EQ(QString::fromUtf8(teste::rodar(QStringLiteral("cat"), {f})), QStringLiteral("# No disco"));
    // The registration outlives the test and the recorder refers to abertos, so the real viewer is
    // put back.
    registrar_visualizador([](const QString& c) { new JanelaVisualizador(APLICACAO, c); });
}

TEST(JanelaEditor, SalvarEmPdfPedeCaminhoEPerguntaAntesDeSubstituir) {
    Aplicativo app;
    teste::Pasta p;
    Dialogos d;
    auto* e = new JanelaEditor(nullptr);
    e->area()->setPlainText(QStringLiteral("# Novo"));
    // A new document asks for a path; cancelled, nothing is exported.
    e->salvar_em_pdf();
    EXPECT_EQ(d.titulos, QStringList{QStringLiteral("Salvar como")});
    EXPECT_TRUE(QDir(p.caminho()).entryList(QDir::Files).isEmpty());
    EXPECT_TRUE(e->alterado());

    // An existing PDF there is not overwritten without a yes.
    const QString pdf = p.escrever(QStringLiteral("novo.pdf"), "%PDF-1.4 meu");
    // The PDF takes the name of the Markdown file, so novo.md leads to the existing novo.pdf.
    d.caminhos << p.caminho(QStringLiteral("novo.md"));
    teste::Mensagens nao(false);
    e->salvar_em_pdf();
    // The Markdown is saved before the question about the PDF, so it stays even when the answer is
    // no.
    EXPECT_TRUE(QFileInfo::exists(p.caminho(QStringLiteral("novo.md"))));
    ASSERT_EQ(nao.vistas.size(), 1u);
    EXPECT_TRUE(nao.ultima().startsWith(QStringLiteral("Já existe um PDF com este nome:")));
    EXPECT_EQ(e->status().contains(QStringLiteral("Gerando")), false);
    QFile l(pdf);
    ASSERT_TRUE(l.open(QIODevice::ReadOnly));
    EXPECT_EQ(l.readAll(), QByteArray("%PDF-1.4 meu"));
}

TEST(JanelaEditor, VisualizadorAbreOEditor) {
    Aplicativo app;
    teste::Pasta p;
    const QString f = p.escrever(QStringLiteral("a.md"), "# Doc");
    // The viewer reaches the editor only through this registered function; editar then puts an
    // editor for the same file on the stack.
    registrar_editor_de_arquivo([](const QString& c) { new JanelaEditor(APLICACAO, c); });
    auto* v = new JanelaVisualizador(nullptr, f);
    v->editar();
    auto* e = qobject_cast<JanelaEditor*>(app.pilha_paginas().back());
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->caminho(), QFileInfo(f).absoluteFilePath());
    EXPECT_EQ(e->texto(), QStringLiteral("# Doc"));
}

TEST(TelasDoDocumento, RegistradasPeloNome) {
    // Nothing is registered here, so the names must already be in place before the test runs.
    for (const char* nome : {"editor", "modelos", "busca", "ajuda"})
        EXPECT_TRUE(tela_registrada(QString::fromLatin1(nome))) << nome;
}
