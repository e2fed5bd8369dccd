/*
 * Edits one Markdown file as plain text, with commands for saving, previewing, exporting to PDF
 * and inserting markup. caminho_ (empty for a new document) and alterado_ are the state the
 * commands share: loading and saving clear alterado_, and the first sign of an edit sets it. Steps
 * that would lose text, opening another file or closing, go through _confirmar_descarte, which may
 * in turn save. Preview and PDF export work from a file on disk, so the current text is written
 * out first when the saved file lacks it.
 */
#include "markdown/ui/janela_editor.h"

#include "app/ui/aplicativo.h"
#include "app/ui/extensoes.h"
#include "app/ui/tema.h"
#include "comum/arquivos.h"
#include "comum/erro.h"
#include "markdown/editor.h"
#include "markdown/ui/impressao.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QMessageBox>
#include <QMutex>
#include <QPointer>
#include <QKeyEvent>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <QVBoxLayout>

namespace arquedoc {

namespace {

// Answers both the open and the save dialog; it is told them apart by the title it receives.
JanelaEditor::Escolha& escolha_teste() {
    static JanelaEditor::Escolha f;
    return f;
}

// Stands in for the unsaved-changes question and must return the same codes: 0 to save, 1 to
// discard, 2 to cancel.
std::function<int()>& descarte_teste() {
    static std::function<int()> f;
    return f;
}

// Returns an empty string when the user cancels, which callers treat as "do nothing".
QString dialogo_salvar(QWidget* pai, const QString& titulo, const QString& pasta, const QString& proposto,
                       const QString& filtros, const QString& sufixo) {
    if (escolha_teste()) return escolha_teste()(titulo);
    QFileDialog dlg(pai, titulo, pasta, filtros_de_dialogo(filtros));
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    preparar_dialogo_arquivo(dlg);
    // Added by Qt when the typed name has no extension: with "md", "nota" comes back as "nota.md".
    dlg.setDefaultSuffix(sufixo);
    if (!proposto.isEmpty()) dlg.selectFile(proposto);
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return {};
    return dlg.selectedFiles().first();
}

}  // namespace

// Both hooks are shared by all editors, and an empty function restores the real dialogs.
void JanelaEditor::_interceptar_dialogos(Escolha escolha) { escolha_teste() = std::move(escolha); }
void JanelaEditor::_interceptar_descarte(std::function<int()> resposta) { descarte_teste() = std::move(resposta); }

// Editors in the same run share one preview path. The folder is created on first use and again if
// it has since disappeared; the lock keeps two callers from creating it at the same time.
QString JanelaEditor::caminho_previa() {
    // A private folder of the run, not a fixed name in the shared temporary folder.
    static QString pasta;
    static QMutex m;
    QMutexLocker trava(&m);
    if (pasta.isEmpty() || !QFileInfo(pasta).isDir()) pasta = nova_pasta_temporaria();
    return pasta + QStringLiteral("/previa_editor.md");
}

JanelaEditor::JanelaEditor(QWidget* pai, const QString& caminho)
    : JanelaPadrao(pai, caminho.isEmpty() ? QStringLiteral("Documento novo") : nome_base(caminho),
                   caminho.isEmpty() ? QString() : pasta_de(QFileInfo(caminho).absoluteFilePath()),
                   QStringLiteral("EDITOR")) {
    acao(QStringLiteral("Salvar"), [this] { salvar(); }, true);
    acao(QStringLiteral("Salvar como..."), [this] { salvar_como(); });
    acao(QStringLiteral("Abrir..."), [this] { abrir(); });
    acao(QStringLiteral("Visualizar"), [this] { visualizar(); });
    acao(QStringLiteral("Salvar em PDF"), [this] { salvar_em_pdf(); });
    acao(QStringLiteral("H1"), [this] { titulo_nivel(1); }, false, true);
    acao(QStringLiteral("H2"), [this] { titulo_nivel(2); }, false, true);
    acao(QStringLiteral("H3"), [this] { titulo_nivel(3); }, false, true);
    acao(QStringLiteral("N"), [this] { negrito(); }, false, true);
    acao(QStringLiteral("I"), [this] { italico(); }, false, true);
    acao(QStringLiteral("Lista"), [this] { lista(); }, false, true);
    acao(QStringLiteral("Tabela"), [this] { tabela(); }, false, true);

    layout_corpo()->setContentsMargins(22, 16, 22, 16);
    auto* caixa = new QFrame(corpo());
    caixa->setObjectName(QStringLiteral("caixa_editor"));
    caixa->setStyleSheet(QStringLiteral("#caixa_editor { background: #ffffff; border: 1px solid %1; }").arg(BORDA.name()));
    auto* lc = new QVBoxLayout(caixa);
    lc->setContentsMargins(1, 1, 1, 1);
    area_ = new QTextEdit(caixa);
    area_->setObjectName(QStringLiteral("texto_editor"));
    // Pasted content arrives as plain text, so nothing is shown that texto() would then lose on
    // saving.
    area_->setAcceptRichText(false);
    area_->setUndoRedoEnabled(true);
    area_->document()->setMaximumBlockCount(0);
    area_->setLineWrapMode(QTextEdit::WidgetWidth);
    area_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    area_->setFrameShape(QFrame::NoFrame);
    area_->setFont(QFont(QStringLiteral("Consolas"), 12));
    area_->document()->setDocumentMargin(0);
    area_->setStyleSheet(QStringLiteral("QTextEdit { background: #ffffff; padding: 16px 18px; }"));
    lc->addWidget(area_);
    layout_corpo()->addWidget(caixa);

    // The editor's keys, also with the cursor in the text area; they mean only this.
    area_->installEventFilter(this);
    installEventFilter(this);

    // Only the change to "modified" matters; the signal also fires when the flag is cleared, and
    // that case is ignored.
    connect(area_->document(), &QTextDocument::modificationChanged, this, [this](bool m) {
        if (m) modificado();
    });

    if (!caminho.isEmpty()) {
        // A loading error is not caught here, so it reaches whoever is creating the editor.
        _carregar(caminho);
    } else {
        area_->document()->setModified(false);
        atualizar_status();
    }
    area_->setFocus();
}

// Only the four real modifiers are compared, so the keypad flag does not matter. The match is
// exact: Ctrl+S is the editor's, while Ctrl+Shift+S and Ctrl+F5 are left to others.
bool JanelaEditor::tecla_do_editor(QKeyEvent* k) {
    const auto m = k->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier);
    if (m == Qt::NoModifier && k->key() == Qt::Key_F5) return true;
    if (m != Qt::ControlModifier) return false;
    return k->key() == Qt::Key_S || k->key() == Qt::Key_O || k->key() == Qt::Key_B || k->key() == Qt::Key_I;
}

bool JanelaEditor::eventFilter(QObject* alvo, QEvent* evento) {
    // Qt first asks with ShortcutOverride whether the focused widget wants a key. Accepting it
    // makes the key arrive as an ordinary KeyPress instead of triggering a shortcut, so both event
    // types have to be handled.
    if (evento->type() == QEvent::ShortcutOverride || evento->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(evento);
        if (tecla_do_editor(k)) {
            // Claimed before the text area or a window shortcut sees it.
            k->accept();
            // Acts on the KeyPress alone, otherwise one stroke would run the command twice.
            // Repeats from a held key are swallowed without acting, so holding Ctrl+S saves once.
            if (evento->type() == QEvent::KeyPress && !k->isAutoRepeat()) {
                const int key = k->key();
                if (key == Qt::Key_F5) visualizar();
                else if (key == Qt::Key_S) salvar();
                else if (key == Qt::Key_O) abrir();
                else if (key == Qt::Key_B) negrito();
                else if (key == Qt::Key_I) italico();
            }
            return true;
        }
    }
    return JanelaPadrao::eventFilter(alvo, evento);
}

QString JanelaEditor::texto() const { return area_->toPlainText(); }

// Qt signals only when the document's flag changes, so the flag is used as a trigger and reset
// after each edit. alterado_ is therefore the one to consult for unsaved work, not the document's
// own flag.
void JanelaEditor::modificado() {
    alterado_ = true;
    atualizar_status();
    // Cleared so the next change is reported again.
    area_->document()->setModified(false);
}

void JanelaEditor::atualizar_status() { definir_status(status_do_editor(texto(), alterado_)); }

void JanelaEditor::_carregar(const QString& caminho) {
    const QString absoluto = QFileInfo(caminho).absoluteFilePath();
    // Read before anything is changed: if this throws, the text, path and modified state of the
    // open document remain as they were.
    const QString t = carregar_texto_editor(absoluto);
    area_->setPlainText(t);
    // Line spacing of every block: 2 px above, 4 below.
    QTextCursor c(area_->document());
    c.select(QTextCursor::Document);
    QTextBlockFormat b;
    b.setTopMargin(2);
    b.setBottomMargin(4);
    c.mergeBlockFormat(b);
    // Without this, undo could take back the spacing just applied, which the user never did.
    area_->document()->clearUndoRedoStacks();
    area_->document()->setModified(false);
    caminho_ = absoluto;
    // Set after the text and format changes, since those may have reported themselves as edits
    // through modificado.
    alterado_ = false;
    title(QStringLiteral("ARQUEDOC — ") + nome_base(absoluto));
    definir_subtitulo(absoluto);
    atualizar_status();
}

// True means the caller may go on. Choosing to save counts only if the save works: a write error
// or a cancelled "Salvar como" gives false, and the text stays open.
bool JanelaEditor::_confirmar_descarte() {
    if (!alterado_) return true;
    int r;
    const QString pergunta = QStringLiteral("O documento tem alterações não salvas.\n\nDeseja salvar antes?");
    if (descarte_teste()) {
        r = descarte_teste()();
    } else {
        QMessageBox caixa(QMessageBox::Question, QStringLiteral("ARQUEDOC"), pergunta,
                          QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, this);
        caixa.setButtonText(QMessageBox::Yes, QStringLiteral("Sim"));
        caixa.setButtonText(QMessageBox::No, QStringLiteral("Não"));
        caixa.setButtonText(QMessageBox::Cancel, QStringLiteral("Cancelar"));
        const int b = caixa.exec();
        // Buttons become the codes 0, 1 and 2. Anything other than yes or no counts as cancel, so
        // dismissing the box loses nothing.
        r = b == QMessageBox::Yes ? 0 : b == QMessageBox::No ? 1 : 2;
    }
    if (r == 2) return false;
    if (r == 0) return salvar();
    return true;
}

bool JanelaEditor::confirmar_fechamento() {
    if (!_confirmar_descarte()) return false;
    alterado_ = false;  // dropped or saved: not asked again on the way out
    return true;
}

// Answering "Não" does not clear alterado_ by itself. If the file dialog is then cancelled or
// loading fails, the text is still there and still marked as unsaved.
void JanelaEditor::abrir() {
    if (!_confirmar_descarte()) return;
    QString escolhido;
    if (escolha_teste()) escolhido = escolha_teste()(QStringLiteral("Abrir arquivo Markdown"));
    else
        escolhido = dialogo_abrir_arquivo(this, QStringLiteral("Abrir arquivo Markdown"),
                                          caminho_.isEmpty() ? pasta_downloads() : pasta_de(caminho_),
                                          filtros_de_dialogo(QStringLiteral("Markdown (*.md *.markdown *.txt);;Todos os arquivos (*.*)")));
    if (escolhido.isEmpty()) return;
    try {
        _carregar(escolhido);
    } catch (const std::exception& e) {
        mostrar_erro(QStringLiteral("Não foi possível abrir:\n") + mensagem_de(e), this);
    }
}

// Lets exceptions through; salvar turns them into a message and a false result.
void JanelaEditor::gravar() { salvar_texto_editor(caminho_, texto()); }

// Returns true only once the text has been written. Without a path it hands over to salvar_como,
// which sets one and calls back here, so the second pass goes straight to writing.
bool JanelaEditor::salvar() {
    if (caminho_.isEmpty()) return salvar_como();
    try {
        gravar();
    } catch (const std::exception& e) {
        mostrar_erro(QStringLiteral("Não foi possível salvar:\n") + mensagem_de(e), this);
        return false;
    }
    alterado_ = false;
    atualizar_status();
    return true;
}

bool JanelaEditor::salvar_como() {
    const QString pasta = caminho_.isEmpty() ? pasta_downloads() : pasta_de(caminho_);
    const QString escolhido =
        dialogo_salvar(this, QStringLiteral("Salvar como"), pasta, caminho_.isEmpty() ? QString() : nome_base(caminho_),
                       QStringLiteral("Markdown (*.md);;Todos os arquivos (*.*)"), QStringLiteral("md"));
    if (escolhido.isEmpty()) return false;
    const QString anterior = caminho_;
    // The path is changed first because salvar writes to caminho_. If that fails the old path is
    // put back, so the next save still goes to the previous file.
    caminho_ = QFileInfo(escolhido).absoluteFilePath();
    if (!salvar()) {
        caminho_ = anterior;
        return false;
    }
    definir_subtitulo(caminho_);
    title(QStringLiteral("ARQUEDOC — ") + nome_base(caminho_));
    return true;
}

// An unmodified saved file is opened directly. Otherwise the current text goes to the preview
// file, and neither caminho_ nor alterado_ changes, so previewing never counts as saving.
void JanelaEditor::visualizar() {
    QString alvo = caminho_;
    if (alvo.isEmpty() || alterado_) {
        alvo = caminho_previa();
        try {
            gravar_arquivo(alvo, texto().toUtf8());
        } catch (const std::exception& e) {
            mostrar_erro(QStringLiteral("Não foi possível preparar a prévia:\n") + mensagem_de(e), this);
            return;
        }
    }
    abrir_leitor(alvo);
}

void JanelaEditor::salvar_em_pdf() {
    // The export reads the file on disk, so it must match the text. A new document needs a
    // successful "Salvar como", one with pending changes a successful save, and an unmodified one
    // goes on without writing.
    if (caminho_.isEmpty() ? !salvar_como() : (alterado_ && !salvar())) return;
    // The PDF goes beside the source under the same name: caso/nota.md gives caso/nota.pdf.
    const QString pdf = sem_extensao(caminho_) + QStringLiteral(".pdf");
    if (QFileInfo::exists(pdf) &&
        !perguntar_sim_nao(QStringLiteral("Já existe um PDF com este nome:\n%1\n\nDeseja substituí-lo?").arg(pdf), this))
        return;
    const QString antes = status();
    definir_status(QStringLiteral("Gerando o PDF..."));
    QPointer<JanelaEditor> eu(this);
    // The editor may be closed before the export ends, so it is tested before its status is
    // restored; the PDF opens regardless. With neither an error nor a path, nothing is opened.
    exportar_em_segundo_plano(caminho_, pdf, [eu, antes](const std::optional<QString>& r, const QString& erro) {
        if (eu) eu->definir_status(antes);
        if (!erro.isEmpty()) mostrar_erro(QStringLiteral("Falha ao gerar o PDF:\n") + erro, eu);
        else if (r) abrir_leitor(*r);
    });
}

// Works on a copy of the cursor, so the user's own position and selection are kept and no selected
// text is replaced. The start of the block is the start of the paragraph, not of the wrapped line
// on screen.
void JanelaEditor::inserir_no_inicio_da_linha(const QString& prefixo) {
    QTextCursor c = area_->textCursor();
    c.movePosition(QTextCursor::StartOfBlock);
    c.insertText(prefixo);
    area_->setFocus();
}

// Level 2 inserts "## ".
void JanelaEditor::titulo_nivel(int nivel) { inserir_no_inicio_da_linha(QString(nivel, QChar('#')) + QChar(' ')); }

void JanelaEditor::lista() { inserir_no_inicio_da_linha(QStringLiteral("- ")); }

void JanelaEditor::envolver(const QString& marca) {
    QTextCursor c = area_->textCursor();
    if (c.hasSelection()) {
        // toPlainText gives ordinary line breaks, whereas the cursor's selectedText would give
        // Unicode paragraph separators between blocks.
        const QString sel = c.selection().toPlainText();
        c.beginEditBlock();
        c.insertText(marca + sel + marca);
        c.endEditBlock();
    } else {
        c.insertText(marca + marca);
        // Steps back over the closing mark so that typing lands between the two: with "**" the
        // text becomes "****" and the cursor moves two places left, to the middle.
        c.movePosition(QTextCursor::Left, QTextCursor::MoveAnchor, int(marca.size()));
    }
    // textCursor() returned a copy, so the new position takes effect only when it is handed back.
    area_->setTextCursor(c);
    area_->setFocus();
}

void JanelaEditor::tabela() {
    QTextCursor c = area_->textCursor();
    // Replaces the selection if there is one and leaves the cursor after the inserted skeleton.
    c.insertText(esqueleto_tabela());
    area_->setTextCursor(c);
    area_->setFocus();
}

}  // namespace arquedoc
