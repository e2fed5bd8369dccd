/*
 * Keeps a queue of files and converts it in one background batch into a destination folder. fila_
 * holds the real queue and the list widget is redrawn from it by atualizar after each change, so
 * row numbers and queue positions agree. converter copies the queue and options, hands them to
 * converter_lote on a worker, and gets progress, status and result back as functions queued on the
 * application's thread. The last of these frees the window for another batch, reports warnings and
 * opens what was produced, even if the window has been closed by then.
 */
#include "markdown/ui/janela_converter.h"

#include "app/ui/extensoes.h"
#include "app/ui/tema.h"
#include "comum/arquivos.h"
#include "comum/constantes.h"
#include "comum/erro.h"
#include "markdown/conversao.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QProgressBar>
#include "comum/execucao.h"
#include <QVBoxLayout>

namespace arquedoc {

JanelaConverter::JanelaConverter(QWidget* pai, const QString& pasta_destino)
    : JanelaPadrao(pai, QStringLiteral("Arquivos para Markdown"), QStringLiteral("PDF, Word, Excel e PowerPoint viram texto editável"),
                   QStringLiteral("CONVERTER")) {
    acao(QStringLiteral("Adicionar arquivos..."), [this] { adicionar_arquivos(); }, true);
    acao(QStringLiteral("Remover"), [this] { remover(); });
    acao(QStringLiteral("Limpar"), [this] { limpar(); });
    acao(QStringLiteral("CONVERTER"), [this] { converter(); }, true, true);

    auto* caixa = new QWidget(corpo());
    auto* l = new QVBoxLayout(caixa);
    l->setContentsMargins(24, 18, 24, 14);
    l->setSpacing(10);
    lista_ = new QListWidget(caixa);
    lista_->setObjectName(QStringLiteral("fila"));
    lista_->setFont(fonte(10));
    lista_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lista_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    l->addWidget(lista_, 1);

    auto* linha = new QHBoxLayout;
    auto* rot = new QLabel(QStringLiteral("Pasta de destino:"), caixa);
    rot->setFont(fonte(9, true));
    linha->addWidget(rot);
    // This label is the only place the destination is kept: destino() reads its text and
    // definir_destino replaces it, so it must hold the bare path without decoration.
    rotulo_destino_ = new QLabel(pasta_destino, caixa);
    rotulo_destino_->setObjectName(QStringLiteral("destino"));
    rotulo_destino_->setFont(fonte(9));
    linha->addWidget(rotulo_destino_);
    linha->addWidget(botao_plano(caixa, QStringLiteral("Alterar"), [this] { alterar_destino(); }));
    linha->addStretch(1);
    abrir_ = new QCheckBox(QStringLiteral("Abrir o documento ao terminar"), caixa);
    abrir_->setChecked(true);
    sobrescrever_ = new QCheckBox(QStringLiteral("Sobrescrever existentes"), caixa);
    sobrescrever_->setChecked(false);
    linha->addWidget(abrir_);
    linha->addWidget(sobrescrever_);
    l->addLayout(linha);

    barra_ = new QProgressBar(caixa);
    barra_->setRange(0, 1);
    barra_->setValue(0);
    barra_->setTextVisible(false);
    l->addWidget(barra_);
    layout_corpo()->addWidget(caixa);
    atualizar();
}

QString JanelaConverter::destino() const { return rotulo_destino_->text(); }
void JanelaConverter::definir_destino(const QString& pasta) { rotulo_destino_->setText(pasta); }

// Must follow each change to fila_, since remover turns list rows into queue positions. Rebuilding
// the list also drops the current selection.
void JanelaConverter::atualizar() {
    lista_->clear();
    for (const QString& c : fila_) lista_->addItem(QStringLiteral("  ") + nome_base(c));
    const QString n = fila_.isEmpty() ? QStringLiteral("Nenhum arquivo na fila.") : QStringLiteral("%1 arquivo(s) na fila.").arg(fila_.size());
    definir_status(n + SEPARADOR + QStringLiteral("PDF digitalizado sai vazio — use o OCR antes."));
}

void JanelaConverter::adicionar(const QStringList& caminhos) {
    // Compares the path text as given, and also against paths added earlier in the same call, so a
    // path repeated within caminhos enters once.
    for (const QString& c : caminhos)
        if (!fila_.contains(c)) fila_ << c;
    atualizar();
}

void JanelaConverter::adicionar_arquivos() {
    const QStringList c = dialogo_abrir_arquivos(
        this, QStringLiteral("Selecione os arquivos"), destino(),
        filtros_de_dialogo(QStringLiteral("Todos os suportados (*.pdf *.docx *.doc *.xlsx *.xls *.pptx *.html *.htm *.csv *.txt);;PDF (*.pdf);;"
                                          "Word (*.docx *.doc);;Excel (*.xlsx *.xls);;Todos os arquivos (*.*)")));
    if (!c.isEmpty()) adicionar(c);
}

void JanelaConverter::remover() {
    QList<int> linhas;
    for (QListWidgetItem* i : lista_->selectedItems()) linhas << lista_->row(i);
    // Removes from the bottom up. With rows 1 and 3 selected, 3 goes first and 1 is still valid;
    // in ascending order, removing 1 would move the old row 3 to position 2 and the wrong file
    // would be dropped.
    std::sort(linhas.begin(), linhas.end(), std::greater<int>());
    for (int r : linhas)
        if (r >= 0 && r < fila_.size()) fila_.removeAt(r);
    atualizar();
}

void JanelaConverter::limpar() {
    fila_.clear();
    atualizar();
}

void JanelaConverter::alterar_destino() {
    // Cancelling gives an empty path, which leaves the current destination in place.
    const QString p = dialogo_escolher_pasta(this, QStringLiteral("Selecione a pasta de destino"), destino());
    if (!p.isEmpty()) definir_destino(p);
}

// Checks that can fail come before trabalhando_ is set, so an early return leaves the window able
// to try again.
void JanelaConverter::converter() {
    if (trabalhando_) return;
    if (fila_.isEmpty()) {
        mostrar_aviso(QStringLiteral("Adicione ao menos um arquivo."), this);
        return;
    }
    QString pasta;
    try {
        // Done before the worker starts, so a destination that cannot be prepared is reported at
        // once and no file is converted. The batch uses the returned path, not the label's text.
        pasta = preparar_pasta_destino(destino());
    } catch (const std::exception& e) {
        mostrar_erro(mensagem_de(e), this);
        return;
    }
    trabalhando_ = true;
    // One step per queued file: with three files the bar runs from 0 to 3, and the number reported
    // by converter_lote is set as the value unchanged.
    barra_->setRange(0, int(fila_.size()));
    barra_->setValue(0);
    // The worker uses these copies because the queue and the check boxes can still change while it
    // runs, and widgets may be read only from their own thread.
    const QStringList copia = fila_;
    const bool sobrescrever = sobrescrever_->isChecked();
    const bool abrir_no_inicio = abrir_->isChecked();
    QPointer<JanelaConverter> eu(this);
    // Every message goes through the window thread's queue, in the order posted.
    auto postar = [](std::function<void()> f) { QMetaObject::invokeMethod(qApp, std::move(f), Qt::QueuedConnection); };
    // The capture by value takes the local copies and the guarded pointer. Using a member name in
    // here would silently capture this as well, which may be gone before the batch ends. The
    // handle returned is not kept, so closing the window does not cancel the batch.
    iniciar_trabalho([=] {
        ResultadoLote r;
        QString erro;
        try {
            r = converter_lote(
                copia, pasta, sobrescrever, [=](int i) { postar([eu, i] { if (eu) eu->barra_->setValue(i); }); },
                [=](const QString& m) { postar([eu, m] { if (eu) eu->definir_status(m); }); });
        } catch (const std::exception& e) {
            erro = mensagem_de(e);
        }
        // Queued after the progress messages, so it has the last word on the status. The window
        // may already be gone, hence the test of eu at each use, repeated after the messages.
        postar([eu, r, erro, abrir_no_inicio] {
            if (eu) {
                eu->trabalhando_ = false;
                eu->definir_status(erro.isEmpty() ? resumo_lote(r) : QStringLiteral("Falhou."));
            }
            if (!erro.isEmpty()) {
                mostrar_erro(erro, eu);
                return;
            }
            if (!r.avisos.isEmpty()) mostrar_aviso(avisos_lote(r), eu);
            // Closing the screen does not cancel the ending: the result still opens.
            const bool abrir = eu ? eu->abrir_->isChecked() : abrir_no_inicio;
            // One result opens directly in the reader, several open as a list of results, and none
            // opens nothing.
            if (abrir && r.arquivos.size() == 1) abrir_leitor(r.arquivos.first());
            else if (abrir && r.arquivos.size() > 1) abrir_resultados(r.arquivos, QStringLiteral("Conversão concluída"));
            // Comes last, after warnings and opening. A batch that ended in an exception has
            // already returned above and does not emit it.
            if (eu) Q_EMIT eu->lote_concluido();
        });
    });
}

}  // namespace arquedoc
