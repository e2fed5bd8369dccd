/*
 * Asks the user for text and files and builds tables whose cells carry the identity of a record.
 * Panels and file dialogs first look at a replaceable function; when one is set, its answer is
 * used and nothing is shown, otherwise the real widget appears. Tables are filled through
 * preencher_tabela, which holds sorting off while acrescentar_linha adds rows. Selections are then
 * read back as identities, so callers need not know which row a record ended up in.
 */
#include "office/ui/componentes_office.h"

#include "app/ui/aplicativo.h"
#include "app/ui/extensoes.h"
#include "app/ui/pagina.h"
#include "app/ui/tema.h"
#include "comum/arquivos.h"
#include "comum/erro.h"

#include <QFileDialog>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QShortcut>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QHBoxLayout>
#include <algorithm>
#include <memory>

namespace arquedoc {

namespace {
// An empty function means the real panel is shown. Living inside the accessor, the object is built
// on first use and does not depend on the order in which globals are initialised.
InterceptadorPaineis& paineis() {
    static InterceptadorPaineis i;
    return i;
}
InterceptadorDialogos& dialogos() {
    static InterceptadorDialogos i;
    return i;
}
}  // namespace

void _interceptar_paineis(InterceptadorPaineis interceptador) { paineis() = std::move(interceptador); }
void _interceptar_dialogos(InterceptadorDialogos interceptador) { dialogos() = std::move(interceptador); }

std::optional<QStringList> pedir_campos(JanelaPadrao* tela, const QString& titulo, const std::vector<CampoPainel>& campos,
                                        const QString& dica, const QString& nota, const QString& confirmar_texto) {
    if (paineis()) {
        QStringList iniciais;
        for (const auto& c : campos) iniciais << c.valor;
        auto r = paineis()(titulo, iniciais);
        // Answers are trimmed here just as the real panel trims its fields, so callers get the
        // same form either way.
        if (r)
            for (QString& v : *r) v = v.trimmed();
        return r;
    }
    // The panel covers the page's body and takes its input until answered.
    auto* painel = new QFrame(tela);
    painel->setObjectName(QStringLiteral("painel_entrada"));
    painel->setStyleSheet(QStringLiteral("#painel_entrada{background:rgba(27,35,48,110);}"));
    painel->setGeometry(tela->rect());
    auto* caixa = new QFrame(painel);
    caixa->setStyleSheet(QStringLiteral("QFrame{background:#ffffff;border:1px solid %1;}").arg(cor_css(BORDA)));
    auto* fora = new QVBoxLayout(painel);
    fora->addStretch();
    auto* meio = new QHBoxLayout;
    meio->addStretch();
    meio->addWidget(caixa);
    meio->addStretch();
    fora->addLayout(meio);
    fora->addStretch();
    auto* l = new QVBoxLayout(caixa);
    auto* t = new QLabel(titulo, caixa);
    t->setFont(fonte(12, true));
    t->setStyleSheet(QStringLiteral("border:none;"));
    l->addWidget(t);
    if (!dica.isEmpty()) {
        auto* d = new QLabel(dica, caixa);
        d->setStyleSheet(QStringLiteral("border:none;color:%1;").arg(cor_css(TEXTO_FRACO)));
        l->addWidget(d);
    }
    std::vector<QLineEdit*> entradas;
    for (const auto& c : campos) {
        // A field without a label still gets its input, so the answer has one text per item of
        // campos, in the same order.
        if (!c.rotulo.isEmpty()) {
            auto* r = new QLabel(c.rotulo, caixa);
            r->setStyleSheet(QStringLiteral("border:none;"));
            l->addWidget(r);
        }
        auto* e = new QLineEdit(c.valor, caixa);
        e->setMinimumWidth(e->fontMetrics().averageCharWidth() * 40);
        l->addWidget(e);
        entradas.push_back(e);
    }
    if (!nota.isEmpty()) {
        auto* n = new QLabel(nota, caixa);
        n->setObjectName(QStringLiteral("nota_painel"));
        n->setWordWrap(true);
        n->setStyleSheet(QStringLiteral("border:none;color:#a06000;"));
        l->addWidget(n);
    }
    // Stays empty unless confirmar fills it, so cancelling, or losing the panel any other way,
    // gives nothing. It is shared because the handlers hold copies of their captures and must
    // write to the same answer that this function returns.
    auto resposta = std::make_shared<std::optional<QStringList>>();
    auto* botoes = new QHBoxLayout;
    botoes->addStretch();
    // Turns null once the panel is destroyed, so a handler that runs late does not touch a deleted
    // frame.
    QPointer<QFrame> vigia(painel);
    auto confirmar = [=] {
        QStringList v;
        for (QLineEdit* e : entradas) v << e->text().trimmed();
        *resposta = v;
        // Deletion is deferred because this runs inside a signal of one of the panel's own
        // children, which must outlive the handler.
        if (vigia) vigia->deleteLater();
    };
    auto cancelar = [=] {
        if (vigia) vigia->deleteLater();
    };
    botoes->addWidget(botao_plano(caixa, QStringLiteral("Cancelar"), cancelar));
    botoes->addWidget(botao_plano(caixa, confirmar_texto, confirmar, true));
    l->addLayout(botoes);
    for (QLineEdit* e : entradas) QObject::connect(e, &QLineEdit::returnPressed, painel, confirmar);
    auto* esc = new QShortcut(QKeySequence(Qt::Key_Escape), painel);
    QObject::connect(esc, &QShortcut::activated, painel, cancelar);
    painel->show();
    painel->raise();
    if (!entradas.empty()) entradas.front()->setFocus();
    // The answer is read after this wait, when one of the handlers has had its turn.
    tela->wait_window(painel);
    return *resposta;
}

void exportar_planilha(QWidget* pai, const QString& titulo, const QString& sugerido,
                       const std::function<void(const QString&)>& gravar, const QString& titulo_resultados) {
    const QString destino = escolher_destino(pai, titulo, sugerido, QStringLiteral("Planilha (*.xlsx)"));
    // An empty path means that the dialog was cancelled, so nothing is written and no message
    // appears.
    if (destino.isEmpty()) return;
    try {
        gravar(destino);
    } catch (const std::exception& e) {
        mostrar_erro(mensagem_de(e), pai);
        // Returning here keeps a failed export out of the results list.
        return;
    }
    abrir_resultados({destino}, titulo_resultados);
}

QString escolher_destino(QWidget* pai, const QString& titulo, const QString& sugerido, const QString& filtro) {
    if (dialogos()) {
        const QStringList r = dialogos()(titulo, sugerido);
        // Just the first path of the answer counts, and an empty list stands for a cancelled
        // dialog.
        return r.isEmpty() ? QString() : r.front();
    }
    QFileDialog d(pai, titulo, sugerido, filtro);
    d.setAcceptMode(QFileDialog::AcceptSave);
    // A name typed without an extension gets .xlsx, whichever filter was passed.
    d.setDefaultSuffix(QStringLiteral("xlsx"));
    d.selectFile(sugerido);
    preparar_dialogo_arquivo(d);
    if (d.exec() != QDialog::Accepted || d.selectedFiles().isEmpty()) return {};
    return d.selectedFiles().front();
}

QString escolher_arquivo(QWidget* pai, const QString& titulo, const QString& pasta, const QString& filtro) {
    if (dialogos()) {
        const QStringList r = dialogos()(titulo, pasta);
        return r.isEmpty() ? QString() : r.front();
    }
    return dialogo_abrir_arquivo(pai, titulo, pasta, filtro);
}

QStringList escolher_arquivos(QWidget* pai, const QString& titulo, const QString& pasta, const QString& filtro) {
    if (dialogos()) return dialogos()(titulo, pasta);
    return dialogo_abrir_arquivos(pai, titulo, pasta, filtro);
}

QTableWidget* nova_tabela(QWidget* pai, const QStringList& colunas, bool varias) {
    auto* t = new QTableWidget(0, int(colunas.size()), pai);
    t->setHorizontalHeaderLabels(colunas);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    t->setSelectionMode(varias ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
    t->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    t->verticalHeader()->setVisible(false);
    t->horizontalHeader()->setStretchLastSection(true);
    t->setSortingEnabled(true);
    t->setAlternatingRowColors(false);
    return t;
}

void acrescentar_linha(QTableWidget* t, const QStringList& textos, const QString& identidade,
                       const std::vector<int>& direita) {
    // The row number is used for all the cells below. With sorting on, setting the cell of the
    // sorted column could move the row, and the remaining cells would land in another record's
    // row.
    const int r = t->rowCount();
    t->insertRow(r);
    // Texts beyond the last column are ignored and missing ones leave cells without an item, which
    // colorir_linha and identidade_da_linha allow for.
    for (int c = 0; c < textos.size() && c < t->columnCount(); ++c) {
        auto* item = new QTableWidgetItem(textos.at(c));
        // Every cell gets the identity, but identidade_da_linha reads column 0, so a row needs at
        // least one text to be identifiable.
        item->setData(PAPEL_IDENTIDADE, identidade);
        if (std::find(direita.begin(), direita.end(), c) != direita.end())
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        t->setItem(r, c, item);
    }
}

void preencher_tabela(QTableWidget* t, const std::function<void()>& preencher) {
    const bool ordenava = t->isSortingEnabled();
    t->setSortingEnabled(false);
    t->clearSelection();
    t->setRowCount(0);
    preencher();
    // Turning sorting back on sorts the new rows at once by the header's current column. A table
    // that had sorting off stays unsorted.
    t->setSortingEnabled(ordenava);
}

void colorir_linha(QTableWidget* t, int linha, const QColor& fundo, const QColor& texto) {
    for (int c = 0; c < t->columnCount(); ++c) {
        QTableWidgetItem* i = t->item(linha, c);
        if (!i) continue;
        // An invalid colour means leave as is, so a caller can change the text alone by passing {}
        // as background.
        if (fundo.isValid()) i->setBackground(fundo);
        if (texto.isValid()) i->setForeground(texto);
    }
}

QString identidade_da_linha(const QTableWidget* t, int linha) {
    const QTableWidgetItem* i = t->item(linha, 0);
    return i ? i->data(PAPEL_IDENTIDADE).toString() : QString();
}

QStringList identidades_selecionadas(const QTableWidget* t) {
    QList<int> linhas;
    for (const QModelIndex& i : t->selectionModel()->selectedRows()) linhas << i.row();
    // Qt does not promise selected rows in screen order, so they are sorted: rows picked as 5, 2,
    // 3 come back as 2, 3, 5.
    std::sort(linhas.begin(), linhas.end());
    QStringList r;
    for (int l : linhas) r << identidade_da_linha(t, l);
    return r;
}

// The same result for views over their own model, where there are no items: the model must answer
// PAPEL_IDENTIDADE in column 0, and the view must already have a model, since its selection model
// comes with it.
QStringList identidades_selecionadas(const QAbstractItemView* v) {
    QList<int> linhas;
    for (const QModelIndex& i : v->selectionModel()->selectedRows()) linhas << i.row();
    std::sort(linhas.begin(), linhas.end());
    QStringList r;
    for (int l : linhas) r << v->model()->index(l, 0).data(PAPEL_IDENTIDADE).toString();
    return r;
}

QString pasta_ou_downloads(const QString& pasta) { return pasta.isEmpty() ? pasta_downloads() : pasta; }

}  // namespace arquedoc
