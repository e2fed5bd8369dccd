/*
 * Shows the closing checklist of one client and competence and lets the user mark steps, close,
 * reopen and survey the clients. The window keeps no copy of the steps: atualizar asks
 * situacao_do_fechamento for the current state and redraws the table, state line and status from
 * it, and the actions that change the register call it again afterwards. What the window does hold
 * is arquivos_, the files picked for the certificate, which fechar uses up. fechar is the long
 * path: it asks, issues the certificate on a worker thread, registers the result on the window
 * thread and then redraws.
 */
#include "office/ui/janela_fechamento.h"

#include "app/ui/abertura.h"
#include "app/ui/extensoes.h"
#include "app/ui/tema.h"
#include "comum/erro.h"
#include "office/base_dados.h"
#include "office/calendario.h"
#include "office/fechamento.h"
#include "office/relogio.h"
#include "office/ui/componentes_office.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTableWidget>
#include <QThread>
#include <QVBoxLayout>
#include <exception>

namespace arquedoc {

using Json = nlohmann::ordered_json;

namespace {
const QColor FUNDO_FEITA(0xee, 0xf8, 0xf2), TEXTO_FEITA(0x0f, 0x6b, 0x3f);
}

// The widgets are built first and filled last, because atualizar writes to estado_ and tabela_ as
// well as reading the client and competence fields. The action lambdas capture this and run only
// when triggered, so they can be set up before the widgets exist.
JanelaFechamento::JanelaFechamento(QWidget* pai, const QString& pasta_padrao)
    : JanelaPadrao(pai, QStringLiteral("Fechamento"), QStringLiteral("Roteiro por cliente e competência"),
                   QStringLiteral("FECHAMENTO")),
      pasta_(pasta_ou_downloads(pasta_padrao)) {
    acao(QStringLiteral("Marcar etapa"), [this] { marcar(true); }, true);
    acao(QStringLiteral("Desmarcar"), [this] { marcar(false); });
    separador_acoes();
    acao(QStringLiteral("Arquivos conferidos..."), [this] { escolher_arquivos_conferidos(); });
    acao(QStringLiteral("Fechar competência"), [this] { fechar(); });
    acao(QStringLiteral("Reabrir"), [this] { reabrir(); });
    acao(QStringLiteral("Painel de todos"), [this] { painel_de_todos(); }, false, true);
    acao(QStringLiteral("Editar roteiro"), [this] { editar_roteiro(); }, false, true);

    auto* linha = new QHBoxLayout;
    auto* rc = new QLabel(QStringLiteral("CLIENTE:"), corpo());
    rc->setFont(fonte(9, true));
    linha->addWidget(rc);
    cliente_ = new QComboBox(corpo());
    cliente_->setMinimumWidth(cliente_->fontMetrics().averageCharWidth() * 42);
    linha->addWidget(cliente_);
    auto* rcomp = new QLabel(QStringLiteral("COMPETÊNCIA:"), corpo());
    rcomp->setFont(fonte(9, true));
    linha->addWidget(rcomp);
    competencia_ = new QLineEdit(competencia_anterior(hoje_do_escritorio()), corpo());
    competencia_->setAlignment(Qt::AlignCenter);
    competencia_->setFixedWidth(competencia_->fontMetrics().averageCharWidth() * 12);
    connect(competencia_, &QLineEdit::returnPressed, this, [this] { atualizar(); });
    linha->addWidget(competencia_);
    linha->addStretch();
    layout_corpo()->addLayout(linha);

    estado_ = new QLabel(corpo());
    estado_->setFont(fonte(10, true));
    estado_->setTextFormat(Qt::RichText);
    layout_corpo()->addWidget(estado_);

    tabela_ = nova_tabela(corpo(), {QString(), QStringLiteral("Etapa"), QStringLiteral("Concluída em"),
                                    QStringLiteral("Por")},
                          true);
    tabela_->setSortingEnabled(false);  // the checklist's order is the work's order
    tabela_->setColumnWidth(0, 44);
    // A double click marks whatever is selected, not the cell the signal names, and it does not
    // unmark: that takes the Desmarcar action.
    connect(tabela_, &QTableWidget::cellDoubleClicked, this, [this] { marcar(true); });
    layout_corpo()->addWidget(tabela_, 1);

    // The list is loaded before currentIndexChanged is connected, so the fill causes no redraw and
    // the single atualizar below draws the first client.
    carregar_clientes_ativos();
    connect(cliente_, &QComboBox::currentIndexChanged, this, [this] { atualizar(); });
    atualizar();
}

// The client's identity travels as item data and is what the other methods pass to the register;
// the name is for display. Entries that are not objects, or are inactive, are left out. A failed
// load can leave the combo empty, which is why the methods that need a client test count() first.
void JanelaFechamento::carregar_clientes_ativos() {
    // clear and the first addItem change the current index; blocking the signals keeps a refill
    // from running atualizar on a half-filled list.
    const QSignalBlocker b(cliente_);
    cliente_->clear();
    try {
        for (const Json& c : carregar_clientes())
            if (c.is_object() && cliente_ativo(c))
                cliente_->addItem(QString::fromStdString(c.value("nome", std::string())), identidade_do_cliente(c));
    } catch (const std::exception& e) {
        mostrar_erro(mensagem_de(e), this);
    }
}

QString JanelaFechamento::linha_de_estado() const { return estado_->text(); }

// Reads the register afresh on each call. A competence that cannot be read, or a failed lookup,
// shows the error and leaves the table, state line and status as they were.
void JanelaFechamento::atualizar() {
    if (cliente_->count() == 0) {
        preencher_tabela(tabela_, [] {});
        estado_->clear();
        definir_status(QStringLiteral("Cadastre clientes primeiro, na tela Clientes."));
        return;
    }
    SituacaoFechamento s;
    QString comp;
    try {
        comp = ler_competencia(competencia_->text()).texto();
        s = situacao_do_fechamento(cliente_->currentData().toString(), comp);
        // Written back only after both calls succeed: the field then shows the normalised form,
        // while a mistyped value stays there to be corrected.
        competencia_->setText(comp);
    } catch (const std::exception& e) {
        mostrar_erro(mensagem_de(e), this);
        return;
    }
    preencher_tabela(tabela_, [&] {
        for (const QString& e : s.roteiro) {
            const auto feita = s.etapa(e);
            // The step's own text is the row identity, which marcar reads back and hands to
            // marcar_etapa. feita is empty for a step not yet done, which leaves the OK, date and
            // user cells blank.
            acrescentar_linha(tabela_, {feita ? QStringLiteral("OK") : QString(), e, feita ? feita->data : QString(),
                                        feita ? feita->usuario : QString()},
                              e);
            const int r = tabela_->rowCount() - 1;
            tabela_->item(r, 0)->setTextAlignment(Qt::AlignCenter);
            if (feita) colorir_linha(tabela_, r, FUNDO_FEITA, TEXTO_FEITA);
        }
    });
    // The label is rich text, so the client name is escaped; a name with < or & in it would
    // otherwise be read as markup.
    const QString base = QStringLiteral("%1  ·  %2  ·  %3 de %4 etapas  ·  ")
                             .arg(cliente_->currentText().toHtmlEscaped(), comp)
                             .arg(s.concluidas)
                             .arg(s.total);
    // The arg call binds tighter than +, so the closing date goes only into the span and base is
    // not scanned again for place markers.
    estado_->setText(s.fechado ? base + QStringLiteral("<span style=\"color:#0f6b3f\">FECHADA em %1</span>").arg(s.fechado_em)
                               : base + QStringLiteral("em andamento"));
    // In "%1%" only the first sign is a marker, the second stays literal: 40 gives "40%
    // concluído".
    definir_status(QStringLiteral("%1% concluído   ·   %2 arquivo(s) marcado(s) para a certidão   ·   %3 registro(s) no "
                                  "histórico")
                       .arg(s.percentual)
                       .arg(arquivos_.size())
                       .arg(s.historico.size()));
}

// Takes the selected steps in turn. The first failure ends the loop and the remaining steps are
// not tried; atualizar runs either way, so the table follows the register and not the request.
void JanelaFechamento::marcar(bool feito) {
    if (cliente_->count() == 0) return;
    const QStringList etapas = identidades_selecionadas(tabela_);
    if (etapas.isEmpty()) {
        mostrar_aviso(QStringLiteral("Selecione uma etapa na lista."), this);
        return;
    }
    try {
        for (const QString& e : etapas) marcar_etapa(cliente_->currentData().toString(), competencia_->text(), e, feito);
    } catch (const std::exception& e) {
        mostrar_erro(mensagem_de(e), this);
    }
    atualizar();
}

// A new choice replaces the earlier list instead of adding to it, and an empty one leaves it
// alone. Only paths are stored here; the redraw is for the file count in the status.
void JanelaFechamento::escolher_arquivos_conferidos() {
    const QStringList escolhidos = escolher_arquivos(this, QStringLiteral("Arquivos conferidos nesta competência"), pasta_,
                                                     QStringLiteral("Todos os arquivos (*)"));
    if (escolhidos.isEmpty()) return;
    arquivos_ = escolhidos;
    atualizar();
}

// Client, name and competence are copied into locals and used throughout, so the question, the
// certificate and the register entry speak of the same closing although events run in between.
// Pending steps do not block it; the question lists them.
void JanelaFechamento::fechar() {
    if (cliente_->count() == 0) return;
    const QString id = cliente_->currentData().toString();
    const QString nome = cliente_->currentText();
    QString comp;
    SituacaoFechamento s;
    try {
        comp = ler_competencia(competencia_->text()).texto();
        s = situacao_do_fechamento(id, comp);
    } catch (const std::exception& e) {
        mostrar_erro(mensagem_de(e), this);
        return;
    }
    QStringList pendentes;
    for (const QString& e : s.roteiro)
        if (!s.etapa(e)) pendentes << e;
    QString pergunta = QStringLiteral("Fechar %1 na competência %2?\n\n%3 de %4 etapas concluídas.")
                           .arg(nome, comp)
                           .arg(s.concluidas)
                           .arg(s.total);
    if (!pendentes.isEmpty()) {
        pergunta += QStringLiteral("\n\nATENÇÃO: ficam pendentes:");
        // At most six steps are named. With 8 of 10 pending, two go unnamed, but the "2 de 10"
        // above still tells how many are missing.
        for (const QString& p : pendentes.mid(0, 6)) pergunta += QStringLiteral("\n• ") + p;
        pergunta += QStringLiteral("\n\nA certidão vai registrar essas pendências.");
    }
    if (!perguntar_sim_nao(pergunta, this)) return;

    // Fingerprints of large files take time: they run off the window thread, which
    // shows the progress and keeps drawing; the register is written back here.
    QPointer<JanelaFechamento> eu(this);
    ResultadoFechamento r;
    std::exception_ptr falha;
    const QStringList arquivos = arquivos_;
    // Runs on the worker thread, so it must not touch the window: the text is queued to the
    // application object, which lives on the main thread and outlasts this window. eu is tested
    // there, on delivery.
    auto progresso = [eu](const QString& m) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [eu, m] { if (eu) eu->definir_status(m); }, Qt::QueuedConnection);
    };
    QEventLoop laco;
    // The lambda holds locals of this method by reference, which works only because the method
    // waits for the thread before it returns. r and falha are not read here until after wait, so
    // they need no lock.
    QThread* t = QThread::create([&] {
        try {
            r = emitir_certidao_de_fechamento(id, nome, comp, arquivos, {}, {}, progresso);
        } catch (...) {
            // An exception leaving the thread's function would end the process. It is carried over
            // and rethrown on the window thread, where the handler that covers registering shows
            // it.
            falha = std::current_exception();
        }
    });
    // Connected before start so that finished cannot be missed. laco belongs to this thread, so
    // quit arrives as a queued event and ends the loop even if the worker is done before exec
    // begins.
    connect(t, &QThread::finished, &laco, &QEventLoop::quit);
    // The loop below keeps delivering events; a disabled window takes no clicks or typing, so no
    // second closing can be started from it meanwhile.
    setEnabled(false);
    t->start();
    laco.exec();
    t->wait();
    delete t;
    // The window may have been destroyed while the loop ran, and its members are off limits then.
    // The thread is already joined and deleted at this point.
    if (!eu) return;
    setEnabled(true);
    try {
        if (falha) std::rethrow_exception(falha);
        registrar_fechamento(id, nome, comp, r, arquivos);
    } catch (const std::exception& e) {
        definir_status(QStringLiteral("Falhou."));
        mostrar_erro(mensagem_de(e), this);
        return;
    }
    // Reached only once the closing is registered; after a failure the chosen files stay for
    // another try.
    arquivos_.clear();
    atualizar();
    abrir_leitor(r.certidao);
}

// The dialog has a single unlabelled field, so value(0) is the reason. Without an answer nothing
// changes.
void JanelaFechamento::reabrir() {
    if (cliente_->count() == 0) return;
    const auto r = pedir_campos(this, QStringLiteral("Motivo da reabertura"), {{QString(), QString()}});
    if (!r) return;
    try {
        reabrir_competencia(cliente_->currentData().toString(), competencia_->text(), r->value(0));
    } catch (const std::exception& e) {
        mostrar_erro(mensagem_de(e), this);
    }
    atualizar();
}

// Depends on the typed competence alone and not on the selected client, hence no count() test
// here.
void JanelaFechamento::painel_de_todos() {
    std::vector<LinhaPainelFechamento> p;
    QString comp;
    try {
        comp = ler_competencia(competencia_->text()).texto();
        p = painel_de_fechamentos(comp);
    } catch (const std::exception& e) {
        mostrar_erro(mensagem_de(e), this);
        return;
    }
    if (p.empty()) {
        mostrar_informacao(QStringLiteral("Nenhum cliente ativo cadastrado."), this);
        return;
    }
    int fechados = 0;
    // fechado adds 1 or 0, and the count covers the whole panel, while the list below stops at 20
    // clients and cuts names at 34 characters. With 25 clients the heading says "de 25" and five
    // are not listed.
    for (const auto& l : p) fechados += l.fechado;
    QString texto = QStringLiteral("Competência %1\n\n%2 de %3 cliente(s) com a competência fechada.\n")
                        .arg(comp)
                        .arg(fechados)
                        .arg(p.size());
    for (size_t i = 0; i < p.size() && i < 20; ++i) {
        const auto& l = p[i];
        texto += QStringLiteral("\n• %1 — %2")
                     .arg(l.cliente.left(34), l.fechado ? QStringLiteral("fechada")
                                                        : QStringLiteral("%1% (%2 de %3)")
                                                              .arg(l.percentual)
                                                              .arg(l.concluidas)
                                                              .arg(l.total));
    }
    mostrar_informacao(texto, this);
}

// carregar_roteiro runs first and its result is not used: if it throws, the error box replaces the
// message and the folder is not opened.
void JanelaFechamento::editar_roteiro() {
    try {
        carregar_roteiro();
        mostrar_informacao(QStringLiteral("O roteiro de fechamento é um arquivo de texto editável.\n\n"
                                          "Acrescente, tire ou reordene as etapas conforme o seu processo de trabalho. "
                                          "Vou abrir a pasta."),
                           this);
        abrir_no_sistema(pasta_de_dados());
    } catch (const std::exception& e) {
        mostrar_erro(mensagem_de(e), this);
    }
}

}  // namespace arquedoc
