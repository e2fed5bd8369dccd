/*
 * Shows the register of court notices as a filterable table, reads new notices from PDFs, and lets
 * the user record a deadline or a situation for each. The rows live in one vector, linhas_; the
 * table model keeps a pointer to it plus the list of positions that pass the filter, so each
 * change to the vector must be followed by redesenhar. Opening and PDF reading run on a worker and
 * post their result back through a shared Destinatario, which the destructor releases. The flags
 * abrindo_, lendo_ and danificado_ decide which actions may run, and a failed reading swaps the
 * list for an explanation with recovery buttons.
 */
#include "legal/ui/janela_intimacoes.h"

#include "app/ui/extensoes.h"
#include "app/ui/tema.h"
#include "comum/erro.h"
#include "comum/execucao.h"
#include "comum/texto.h"
#include "office/base_dados.h"
#include "office/relogio.h"
#include "office/ui/componentes_office.h"

#include <QAbstractTableModel>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace arquedoc {

namespace {

const QColor FUNDO_VENCIDO(0xfd, 0xea, 0xea), TEXTO_VENCIDO(0x8a, 0x1c, 0x1c);
const QColor FUNDO_BREVE(0xfd, 0xf6, 0xe3);
const QColor FUNDO_CUMPRIDA(0xee, 0xf8, 0xf2), TEXTO_CUMPRIDA(0x0f, 0x6b, 0x3f);
const QColor COR_ERRO(0x8a, 0x1c, 0x1c);

const QString AVISO_PRAZO = QStringLiteral(
    "O programa não conta prazo processual: ele guarda a data que você informar e avisa quando ela se aproxima.");
// Tells restaurar_base_anterior which register to put back.
const QString REGISTRO = QStringLiteral("intimacoes");

}  // namespace

// Maps visible table rows to the window's vector through a list of positions, copying no row. The
// vector belongs to the window and must outlive its use here.
class ModeloIntimacoes : public QAbstractTableModel {
public:
    explicit ModeloIntimacoes(QObject* pai) : QAbstractTableModel(pai) {}

    // Must be called again after the vector is replaced, resized or sorted, because the stored
    // positions refer to its former order. The reset also makes the view drop its selection, so
    // callers that want to keep it select the row again afterwards.
    void mostrar(const std::vector<LinhaIntimacao>* linhas, std::vector<int> visiveis) {
        beginResetModel();
        linhas_ = linhas;
        visiveis_ = std::move(visiveis);
        endResetModel();
    }
    // Turns a visible row into a register row: with visiveis_ = {4, 0, 7}, row 2 gives
    // (*linhas_)[7]. Gives null for a row out of range and before the first mostrar.
    const LinhaIntimacao* linha(int r) const {
        return linhas_ && r >= 0 && r < int(visiveis_.size()) ? &(*linhas_)[size_t(visiveis_[size_t(r)])] : nullptr;
    }
    // A table has no child rows, so a valid parent must answer 0, here and in columnCount.
    int rowCount(const QModelIndex& pai = {}) const override { return pai.isValid() ? 0 : int(visiveis_.size()); }
    int columnCount(const QModelIndex& pai = {}) const override { return pai.isValid() ? 0 : 7; }
    QVariant headerData(int secao, Qt::Orientation o, int papel) const override {
        static const QStringList titulos = {QStringLiteral("Alerta"),  QStringLiteral("Prazo"),
                                            QStringLiteral("Dias"),    QStringLiteral("Processo"),
                                            QStringLiteral("Órgão"),   QStringLiteral("Publicação"),
                                            QStringLiteral("Providência")};
        if (o == Qt::Horizontal && papel == Qt::DisplayRole) return titulos.value(secao);
        return {};
    }
    QVariant data(const QModelIndex& i, int papel) const override {
        const LinhaIntimacao* l = linha(i.row());
        if (!i.isValid() || !l) return {};
        switch (papel) {
        case Qt::DisplayRole:
            switch (i.column()) {
            // A row without an alert shows its situation instead, so the first column still says
            // where the notice stands.
            case 0: return l->alerta.isEmpty() ? l->situacao : l->alerta;
            case 1: return l->prazo;
            // dias is optional: without a value the cell stays blank rather than showing a 0 that
            // would read as "due today".
            case 2: return l->dias ? QString::number(*l->dias) : QString();
            case 3: return l->processo;
            case 4: return cortar(l->orgao, 40);
            case 5: return l->publicacao;
            case 6: return l->providencia;
            }
            return {};
        case Qt::BackgroundRole:
            // Tested before the alerts, so a fulfilled notice is green whatever alert text it
            // still carries. ForegroundRole keeps the same order.
            if (l->cumprida()) return FUNDO_CUMPRIDA;
            if (l->alerta == ALERTA_VENCIDO) return FUNDO_VENCIDO;
            if (l->alerta == ALERTA_BREVE) return FUNDO_BREVE;
            return {};
        case Qt::ForegroundRole:
            if (l->cumprida()) return TEXTO_CUMPRIDA;
            // A deadline that is only near changes the background and keeps the default text
            // colour.
            if (l->alerta == ALERTA_VENCIDO) return TEXTO_VENCIDO;
            return {};
        case Qt::TextAlignmentRole:
            if (i.column() == 1 || i.column() == 2 || i.column() == 5) return int(Qt::AlignCenter);
            return {};
        case Qt::ToolTipRole:
            // Gives the whole name only where the cell cut it: a name of 40 characters fits and
            // gets no tooltip, one of 41 does.
            return i.column() == 4 && l->orgao.size() > 40 ? QVariant(l->orgao) : QVariant();
        // The position in the register, not the visible row, so it does not change when the filter
        // or the sorting moves the notice.
        case PAPEL_IDENTIDADE: return QString::number(l->indice);
        }
        return {};
    }

private:
    const std::vector<LinhaIntimacao>* linhas_ = nullptr;
    std::vector<int> visiveis_;
};

// Builds two sibling panels in the body, the damaged-register strip and the normal content, of
// which one is shown at a time, then starts the first reading.
JanelaIntimacoes::JanelaIntimacoes(QWidget* pai, const QString& pasta_padrao)
    : JanelaPadrao(pai, QStringLiteral("Intimações"),
                   QStringLiteral("Extrai os dados do documento e acompanha o prazo que você informa"),
                   QStringLiteral("INTIMAÇÕES")),
      pasta_(pasta_ou_downloads(pasta_padrao)),
      destinatario_(std::make_shared<Destinatario>(this)) {
    // Kept in its own field as well as in the list, because this button must also stay disabled
    // while PDFs are being read.
    botao_ler_ = acao(QStringLiteral("Ler intimações..."), [this] { ler(); }, true);
    acoes_registro_.push_back(botao_ler_);
    acoes_registro_.push_back(acao(QStringLiteral("Informar prazo"), [this] { informar_prazo(); }));
    acoes_registro_.push_back(acao(QStringLiteral("Marcar como cumprida"), [this] { marcar_cumprida(); }));
    acoes_registro_.push_back(acao(QStringLiteral("Reabrir"), [this] { reabrir(); }));
    acoes_registro_.push_back(acao(QStringLiteral("Exportar planilha"), [this] { exportar(); }, false, true));

    // A damaged register: what happened and how to recover, in place of the list.
    faixa_danificado_ = new QWidget(corpo());
    faixa_danificado_->setObjectName(QStringLiteral("faixa_registro_danificado"));
    auto* fd = new QVBoxLayout(faixa_danificado_);
    fd->setContentsMargins(0, 0, 0, 0);
    texto_danificado_ = new QLabel(faixa_danificado_);
    texto_danificado_->setObjectName(QStringLiteral("registro_danificado"));
    texto_danificado_->setWordWrap(true);
    texto_danificado_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    texto_danificado_->setStyleSheet(QStringLiteral("color:%1;").arg(cor_css(COR_ERRO)));
    fd->addWidget(texto_danificado_);
    auto* lb = new QHBoxLayout;
    lb->addWidget(botao_plano(faixa_danificado_, QStringLiteral("Restaurar a versão anterior"), [this] { restaurar_anterior(); }));
    lb->addWidget(botao_plano(faixa_danificado_, QStringLiteral("Tentar de novo"), [this] { recarregar(); }));
    lb->addStretch();
    fd->addLayout(lb);
    fd->addStretch();
    layout_corpo()->addWidget(faixa_danificado_, 1);
    faixa_danificado_->hide();

    // Notice, filter and table share this parent, so a single hide() removes them all when the
    // register cannot be read.
    conteudo_ = new QWidget(corpo());
    auto* lc = new QVBoxLayout(conteudo_);
    lc->setContentsMargins(0, 0, 0, 0);
    auto* aviso = new QLabel(AVISO_PRAZO, conteudo_);
    aviso->setObjectName(QStringLiteral("aviso_prazo"));
    aviso->setWordWrap(true);
    aviso->setStyleSheet(QStringLiteral("color:%1;").arg(cor_css(CAUTELA)));
    lc->addWidget(aviso);

    auto* linha = new QHBoxLayout;
    linha->addWidget(new QLabel(QStringLiteral("Filtrar:"), conteudo_));
    filtro_ = new QLineEdit(conteudo_);
    filtro_->setObjectName(QStringLiteral("filtro"));
    filtro_->setPlaceholderText(QStringLiteral("processo, parte, órgão, providência..."));
    filtro_->setClearButtonEnabled(true);
    connect(filtro_, &QLineEdit::textChanged, this, [this] { redesenhar(); });
    linha->addWidget(filtro_, 1);
    situacao_ = new QComboBox(conteudo_);
    // The order matters: redesenhar casts the chosen index straight to SituacaoFiltro, so an item
    // moved or inserted here must match that enumeration.
    situacao_->addItems({QStringLiteral("Todas"), QStringLiteral("Só abertas"), QStringLiteral("Só com alerta")});
    // Connected after addItems, which moves the index from -1 to 0 and emits the signal;
    // redesenhar would then run before modelo_ exists.
    connect(situacao_, &QComboBox::currentIndexChanged, this, [this] { redesenhar(); });
    linha->addWidget(situacao_);
    lc->addLayout(linha);

    modelo_ = new ModeloIntimacoes(this);
    tabela_ = new QTableView(conteudo_);
    tabela_->setModel(modelo_);
    tabela_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tabela_->setSelectionBehavior(QAbstractItemView::SelectRows);
    tabela_->setSelectionMode(QAbstractItemView::SingleSelection);
    tabela_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    tabela_->verticalHeader()->setVisible(false);
    tabela_->verticalHeader()->setDefaultSectionSize(tabela_->fontMetrics().height() + 8);
    tabela_->horizontalHeader()->setStretchLastSection(true);
    // Widths are counted in average characters so they follow the font: at 7 pixels a character,
    // the 27 of the case number make 189 pixels. Column 6 has no entry because the last section
    // stretches.
    const int c = tabela_->fontMetrics().averageCharWidth();
    for (const auto& [coluna, largura] : {std::pair{0, 20}, {1, 12}, {2, 6}, {3, 27}, {4, 26}, {5, 12}})
        tabela_->setColumnWidth(coluna, c * largura);
    connect(tabela_, &QTableView::doubleClicked, this, [this] { informar_prazo(); });
    lc->addWidget(tabela_, 1);
    layout_corpo()->addWidget(conteudo_, 1);
    // Comes last because abrir uses the buttons, and its result lands in the widgets made above.
    abrir();
}

void JanelaIntimacoes::abrir() {
    // A register of years of notices takes a moment to read: the page shows at once and
    // fills when the reading arrives.
    abrindo_ = true;
    for (QPushButton* b : acoes_registro_) b->setEnabled(false);
    definir_status(QStringLiteral("Abrindo o controle de intimações..."));
    // The worker holds this shared object and not the window, which may be closed before the
    // reading ends.
    std::shared_ptr<Destinatario> d = destinatario_;
    iniciar_trabalho([d] {
        // Held by a shared pointer so the posted function can carry the rows back without copying
        // the vector.
        auto linhas = std::make_shared<std::vector<LinhaIntimacao>>();
        QString erro;
        try {
            *linhas = intimacoes_com_alerta();
        } catch (const std::exception& e) {
            // The exception is turned into text here, since it has to cross to the window as data;
            // an empty text means success.
            erro = mensagem_de(e);
        }
        d->postar([d, linhas, erro] {
            auto* j = qobject_cast<JanelaIntimacoes*>(d->alvo());
            // The window is gone: the result is dropped.
            if (!j) return;
            // Cleared before the rows are shown, because mostrar_linhas reads it to decide whether
            // the buttons come back on.
            j->abrindo_ = false;
            if (erro.isEmpty()) j->mostrar_linhas(std::move(*linhas));
            else j->mostrar_danificado(erro);
            // Emitted after a failed reading too; registro_danificado() tells the two outcomes
            // apart.
            Q_EMIT j->aberta();
        });
    });
}

// Detaches the window from the shared object, so work still running finds no target when it posts
// its result.
JanelaIntimacoes::~JanelaIntimacoes() { destinatario_->soltar(); }

int JanelaIntimacoes::linhas_visiveis() const { return modelo_->rowCount(); }

int JanelaIntimacoes::indice_da_linha(int linha) const {
    const LinhaIntimacao* l = modelo_->linha(linha);
    return l ? l->indice : -1;
}

// The same reading as abrir, but done before returning, so a caller can test danificado_ on the
// next line, as restaurar_anterior does.
void JanelaIntimacoes::recarregar() {
    try {
        mostrar_linhas(intimacoes_com_alerta());
    } catch (const std::exception& e) {
        mostrar_danificado(mensagem_de(e));
    }
}

void JanelaIntimacoes::mostrar_danificado(const QString& erro) {
    danificado_ = true;
    // The old rows are dropped so that no action can work on data that no longer reflects the
    // register.
    linhas_.clear();
    modelo_->mostrar(&linhas_, {});
    texto_danificado_->setText(QStringLiteral("O controle de intimações não pôde ser aberto, e nada nele foi alterado. "
                                              "Nenhuma intimação foi perdida: a lista não está vazia, ela não pôde ser "
                                              "lida.\n\n") +
                               erro);
    faixa_danificado_->show();
    conteudo_->hide();
    // Leaves only the strip's own two buttons; mostrar_linhas enables these again after a good
    // reading.
    for (QPushButton* b : acoes_registro_) b->setEnabled(false);
    definir_status(QStringLiteral("O controle de intimações não pôde ser lido; nada foi alterado."));
}

void JanelaIntimacoes::mostrar_linhas(std::vector<LinhaIntimacao> linhas) {
    const LinhaIntimacao* antes = selecionada();
    // Copied now because antes points into linhas_, which the next line replaces.
    const int indice = antes ? antes->indice : -1;
    linhas_ = std::move(linhas);
    danificado_ = false;
    faixa_danificado_->hide();
    conteudo_->show();
    for (QPushButton* b : acoes_registro_) b->setEnabled(!abrindo_);
    // Corrects the loop above for this one button: the list may be reloaded while PDFs are still
    // being read.
    botao_ler_->setEnabled(!lendo_ && !abrindo_);
    redesenhar();
    if (indice >= 0) selecionar_indice(indice);
}

// Rebuilds the visible positions from linhas_ and the two filter controls, hands them to the model
// and updates the footer. Needed after every change to either.
void JanelaIntimacoes::redesenhar() {
    // A combo box without a current item answers -1; the max turns that into the first choice.
    const FiltroIntimacoes f(filtro_->text(), SituacaoFiltro(std::max(0, situacao_->currentIndex())));
    std::vector<int> visiveis;
    // With no filter each position maps to itself, 0, 1, 2..., without testing any row.
    if (f.vazio()) {
        visiveis.resize(linhas_.size());
        for (size_t i = 0; i < linhas_.size(); ++i) visiveis[i] = int(i);
    } else {
        visiveis = filtrar_intimacoes(linhas_, f);
    }
    const int mostradas = int(visiveis.size());
    modelo_->mostrar(&linhas_, std::move(visiveis));
    // The totals count the whole register, not the filtered rows; with 120 notices and 7 matching,
    // the footer adds "mostrando 7".
    QString rodape = rodape_de_intimacoes(totais_de_intimacoes(linhas_));
    if (mostradas < int(linhas_.size())) rodape += QStringLiteral("   ·   mostrando %1").arg(mostradas);
    // While a worker runs, the status line belongs to its progress messages, and typing in the
    // filter must not overwrite them.
    if (!lendo_ && !abrindo_) definir_status(rodape);
}

// Looks only at visible rows: a notice hidden by the filter leaves nothing selected.
void JanelaIntimacoes::selecionar_indice(int indice) {
    for (int r = 0; r < modelo_->rowCount(); ++r)
        if (modelo_->linha(r)->indice == indice) {
            tabela_->selectRow(r);
            return;
        }
}

// The pointer goes into linhas_ and is valid only until that vector is next replaced or sorted;
// copy what is needed before then.
const LinhaIntimacao* JanelaIntimacoes::selecionada() const {
    if (!tabela_ || !tabela_->selectionModel()) return nullptr;
    const auto linhas = tabela_->selectionModel()->selectedRows();
    return linhas.isEmpty() ? nullptr : modelo_->linha(linhas.front().row());
}

void JanelaIntimacoes::ler() {
    // One reading at a time, and none while the register is unread or unreadable.
    if (lendo_ || danificado_ || abrindo_) return;
    const QStringList arquivos = escolher_arquivos(this, QStringLiteral("Intimações (PDF)"), pasta_,
                                                   QStringLiteral("PDF (*.pdf);;Todos os arquivos (*.*)"));
    if (arquivos.isEmpty()) return;
    lendo_ = true;
    botao_ler_->setEnabled(false);
    std::shared_ptr<Destinatario> d = destinatario_;
    iniciar_trabalho([d, arquivos] {
        std::vector<IntimacaoLida> lidas;
        QStringList falhas;
        for (qsizetype i = 0; i < arquivos.size(); ++i) {
            const QString nome = QFileInfo(arquivos.at(i)).fileName();
            const QString andamento = QStringLiteral("[%1/%2] %3").arg(i + 1).arg(arquivos.size()).arg(nome);
            d->postar([d, andamento] {
                if (auto* j = qobject_cast<JanelaIntimacoes*>(d->alvo())) j->definir_status(andamento);
            });
            // Closing the program stops the reading; what was read is still registered.
            if (cancelamento_pedido()) break;
            // A file that fails adds one line to the failures and the remaining files are still
            // read.
            try {
                lidas.push_back(ler_intimacao(arquivos.at(i)));
            } catch (const std::exception& e) {
                falhas << QStringLiteral("%1: %2").arg(nome, cortar(mensagem_de(e), 70));
            }
        }
        // Three outcomes travel back: r filled when the notices were registered, erro filled when
        // registering failed, and neither when no file could be read.
        std::optional<ResultadoRegistro> r;
        QString erro;
        if (!lidas.empty()) {
            try {
                r = registrar_intimacoes(lidas);
            } catch (const std::exception& e) {
                erro = mensagem_de(e);
            }
        }
        d->postar([d, lidas, falhas, r, erro] {
            if (auto* j = qobject_cast<JanelaIntimacoes*>(d->alvo())) j->concluir_leitura(lidas, falhas, r, erro);
        });
    });
}

void JanelaIntimacoes::concluir_leitura(const std::vector<IntimacaoLida>& lidas, const QStringList& falhas,
                                        const std::optional<ResultadoRegistro>& r, const QString& erro) {
    // Cleared before recarregar, which enables the read button and writes the footer only when no
    // reading is under way.
    lendo_ = false;
    recarregar();
    if (!erro.isEmpty()) {
        definir_status(QStringLiteral("Falhou."));
        mostrar_erro(QStringLiteral("As intimações lidas não foram registradas.\n\n") + erro, this);
    } else if (!r) {
        // Nothing was read, so the message is the failures themselves, the first eight at most to
        // keep the box short.
        mostrar_erro(falhas.mid(0, 8).join(QChar('\n')), this);
    } else {
        QString m = QStringLiteral("%1 intimação(ões) acrescentada(s)").arg(r->acrescentadas);
        if (r->repetidas) m += QStringLiteral("\n%1 já estavam no controle").arg(r->repetidas);
        m += QStringLiteral("\n\nInforme o prazo de cada uma: o programa guarda a data e avisa quando ela chegar, mas não "
                            "faz a contagem.");
        QStringList avisos;
        // Notices that were read but carry a remark of their own; one such remark is enough to
        // turn the final message into a warning.
        for (const IntimacaoLida& n : lidas)
            if (const QString a = n.aviso(); !a.isEmpty()) avisos << a;
        if (!avisos.isEmpty()) m += QStringLiteral("\n\n") + avisos.join(QChar('\n'));
        if (!falhas.isEmpty()) {
            m += QStringLiteral("\n\nNão consegui ler:");
            for (const QString& f : falhas.mid(0, 6)) m += QStringLiteral("\n• ") + f;
        }
        if (avisos.isEmpty()) mostrar_informacao(m, this);
        else mostrar_aviso(m, this);
    }
    // Emitted on success and on failure alike.
    Q_EMIT leitura_concluida();
}

void JanelaIntimacoes::informar_prazo() {
    if (abrindo_) return;
    const LinhaIntimacao* l = selecionada();
    if (!l) {
        mostrar_informacao(QStringLiteral("Selecione uma intimação na lista."), this);
        return;
    }
    // Copied before the panel opens: a PDF reading that ends meanwhile would replace linhas_ and
    // leave l pointing at a row that is gone.
    const int indice = l->indice;
    const QString hash = l->hash;
    const auto r = pedir_campos(
        this, l->processo.isEmpty() ? l->arquivo : l->processo,
        {{QStringLiteral("Data final do prazo (DD/MM/AAAA)"), l->prazo}, {QStringLiteral("Providência"), l->providencia}},
        QStringLiteral("Publicação: ") + (l->publicacao.isEmpty() ? QStringLiteral("—") : l->publicacao),
        QStringLiteral("A contagem é sua. O programa só avisa da data."), QStringLiteral("Gravar"));
    if (!r) return;
    const QString prazo = r->value(0).trimmed();
    try {
        // The empty third slot is the situation, which this panel does not ask for. An emptied
        // date is passed on as empty text.
        aplicar(indice, atualizar_intimacao(indice, {prazo, r->value(1).trimmed(), std::nullopt}, hash));
    } catch (const std::exception& e) {
        mostrar_erro(mensagem_de(e), this);
        // After a refused write the rows on screen may no longer match the register, so it is read
        // again.
        recarregar();
        return;
    }
    // Checked after saving: the text is kept as typed and the user is told. An empty deadline is
    // accepted without a warning.
    if (!prazo.isEmpty() && !ler_prazo(prazo))
        mostrar_aviso(QStringLiteral("\"%1\" não é uma data no formato DD/MM/AAAA. Ela foi guardada como digitada e "
                                     "aparece como \"data inválida\" até ser corrigida.")
                          .arg(prazo),
                      this);
}

// Shared by marking as fulfilled and reopening, which differ only in the text written. The two
// empty slots are the deadline and the action to take, which are not being changed.
void JanelaIntimacoes::mudar_situacao(const QString& situacao) {
    if (abrindo_) return;
    const LinhaIntimacao* l = selecionada();
    if (!l) return;
    const int indice = l->indice;
    try {
        aplicar(indice, atualizar_intimacao(indice, {std::nullopt, std::nullopt, situacao}, l->hash));
    } catch (const std::exception& e) {
        mostrar_erro(mensagem_de(e), this);
        recarregar();
    }
}

void JanelaIntimacoes::aplicar(int indice, const nlohmann::ordered_json& registro) {
    // The record written is the one shown: the view changes in place, alerts against
    // today, without reading ten thousand records again.
    const QDate hoje = hoje_do_escritorio();
    for (LinhaIntimacao& l : linhas_) {
        if (l.indice == indice) l = linha_de_intimacao(registro, indice, hoje);
        else definir_alerta(l, hoje);
    }
    // Sorting moves the rows, so the model's positions are out of date until redesenhar runs on
    // the next line. The notice is then found again by its register position, which sorting does
    // not alter.
    ordenar_por_urgencia(linhas_);
    redesenhar();
    selecionar_indice(indice);
}

void JanelaIntimacoes::marcar_cumprida() { mudar_situacao(QStringLiteral("cumprida")); }
void JanelaIntimacoes::reabrir() { mudar_situacao(QStringLiteral("aberta")); }

void JanelaIntimacoes::exportar() {
    // With a damaged register linhas_ is empty, and "no notices" would be a false answer, so this
    // is tested first.
    if (abrindo_ || danificado_) return;
    if (linhas_.empty()) {
        mostrar_informacao(QStringLiteral("Nenhuma intimação no controle."), this);
        return;
    }
    // The whole register, whatever the filter shows: a deadline left out of the
    // spreadsheet would be a deadline lost.
    exportar_planilha(
        this, QStringLiteral("Salvar o controle como"), QDir(pasta_).filePath(QStringLiteral("Controle de intimacoes.xlsx")),
        [this](const QString& d) { planilha_de_intimacoes(linhas_, d); }, QStringLiteral("Controle de intimações"));
}

void JanelaIntimacoes::restaurar_anterior() {
    if (!perguntar_sim_nao(QStringLiteral("Pôr a versão anterior do controle de intimações no lugar do arquivo "
                                          "danificado? O arquivo danificado fica guardado numa cópia."),
                           this))
        return;
    try {
        restaurar_base_anterior(REGISTRO);
    } catch (const std::exception& e) {
        mostrar_erro(mensagem_de(e), this);
        return;
    }
    recarregar();
    // recarregar clears the flag only if the restored version could be read; otherwise the strip
    // stays up with the new error and no success is announced.
    if (!danificado_)
        mostrar_informacao(QStringLiteral("A versão anterior foi restaurada. Confira as intimações registradas depois "
                                          "dela: podem precisar ser lidas de novo."),
                           this);
}

}  // namespace arquedoc
