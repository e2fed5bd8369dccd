/*
 * Shows the obligations of one period and the client register they depend on, in two windows. The
 * calendar loads its lines into linhas_, and the table model shows a filtered view of that same
 * vector without copying it; after any change of data or filter, redesenhar has to rebuild the
 * view. Actions take the selected keys, write through the register functions and then reload, so
 * the screen follows what is stored. The client window works the same way on its own copy of the
 * register, and calls back once when it closes so that the calendar can reload.
 */
#include "office/ui/janela_calendario.h"

#include "app/ui/abertura.h"
#include "app/ui/extensoes.h"
#include "app/ui/tema.h"
#include "comum/erro.h"
#include "office/base_dados.h"
#include "office/relogio.h"
#include "office/ui/componentes_office.h"

#include <QComboBox>
#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QAbstractTableModel>
#include <QTableView>
#include <QTableWidget>
#include <QVBoxLayout>

namespace arquedoc {

namespace {

// Row colours by state: the VENCIDA pair for overdue, BREVE for any other alert, FEITA for
// concluded. INATIVO greys the text of inactive clients.
const QColor FUNDO_VENCIDA(0xfd, 0xea, 0xea), TEXTO_VENCIDA(0x8a, 0x1c, 0x1c);
const QColor FUNDO_BREVE(0xfd, 0xf6, 0xe3);
const QColor FUNDO_FEITA(0xee, 0xf8, 0xf2), TEXTO_FEITA(0x0f, 0x6b, 0x3f);
const QColor TEXTO_INATIVO(0x98, 0xa2, 0xb3);

QLabel* rotulo(const QString& t, QWidget* pai, bool negrito = false) {
    auto* l = new QLabel(t, pai);
    if (negrito) l->setFont(fonte(9, true));
    return l;
}

}  // namespace

// Read-only model over a vector owned by the window. It keeps a pointer to the vector and the
// positions of the lines that pass the filter, so table row r is line visiveis_[r]. Filtering
// therefore copies no line, but the positions hold good only until the vector changes; mostrar
// must run again before the table is next painted.
class ModeloCalendario : public QAbstractTableModel {
public:
    explicit ModeloCalendario(QObject* pai) : QAbstractTableModel(pai) {}

    void mostrar(const std::vector<LinhaCalendario>* linhas, FiltroCalendario filtro) {
        // The reset tells the view to drop its indexes and selection, which would otherwise point
        // at rows of the previous list.
        beginResetModel();
        linhas_ = linhas;
        visiveis_.clear();
        visiveis_.reserve(linhas->size());
        // With five lines of which the second and the fifth pass, visiveis_ becomes {1, 4} and the
        // table has two rows. The order of the source is kept.
        for (size_t i = 0; i < linhas->size(); ++i)
            if (passa_no_filtro((*linhas)[i], filtro)) visiveis_.push_back(int(i));
        endResetModel();
    }
    // A valid parent would ask for children of a cell; a flat table has none, so the answer must
    // be 0.
    int rowCount(const QModelIndex& pai = {}) const override { return pai.isValid() ? 0 : int(visiveis_.size()); }
    // The 7 has to agree with the titles in headerData and with the column cases in data.
    int columnCount(const QModelIndex& pai = {}) const override { return pai.isValid() ? 0 : 7; }
    QVariant headerData(int secao, Qt::Orientation o, int papel) const override {
        static const QStringList titulos = {QStringLiteral("Situação"), QStringLiteral("Vencimento"), QStringLiteral("Dias"),
                                            QStringLiteral("Cliente"),  QStringLiteral("Obrigação"),  QStringLiteral("Órgão"),
                                            QStringLiteral("Protocolo")};
        if (o == Qt::Horizontal && papel == Qt::DisplayRole) return titulos.value(secao);
        return {};
    }
    QVariant data(const QModelIndex& i, int papel) const override {
        // This test comes before linhas_ is dereferenced: until mostrar runs there are no visible
        // rows, so the null pointer is never reached.
        if (!i.isValid() || i.row() >= int(visiveis_.size())) return {};
        const LinhaCalendario& l = (*linhas_)[visiveis_[i.row()]];
        switch (papel) {
        case Qt::DisplayRole:
            switch (i.column()) {
            case 0: return l.estado();
            case 1: return l.vencimento;
            case 2: return QString::number(l.dias);
            case 3: return l.cliente;
            case 4: return l.obrigacao;
            case 5: return l.orgao;
            case 6: return l.protocolo;
            }
            return {};
        case Qt::BackgroundRole:
            // Concluded is tested first, so a finished obligation is green even if its alert text
            // is still set. Then comes overdue, then any other alert; a line without an alert
            // keeps the default colours.
            if (l.concluida()) return FUNDO_FEITA;
            if (l.alerta == QLatin1String("VENCIDA")) return FUNDO_VENCIDA;
            if (!l.alerta.isEmpty()) return FUNDO_BREVE;
            return {};
        case Qt::ForegroundRole:
            if (l.concluida()) return TEXTO_FEITA;
            if (l.alerta == QLatin1String("VENCIDA")) return TEXTO_VENCIDA;
            return {};
        case Qt::TextAlignmentRole:
            return i.column() == 2 ? QVariant(int(Qt::AlignRight | Qt::AlignVCenter)) : QVariant();
        // Answered for every column, though identidades_selecionadas asks for column 0. The key,
        // not the row, is what the actions use.
        case PAPEL_IDENTIDADE: return l.chave;
        }
        return {};
    }

private:
    const std::vector<LinhaCalendario>* linhas_ = nullptr;
    std::vector<int> visiveis_;
};

// ---- Calendar ----------------------------------------------------------------------

JanelaCalendario::JanelaCalendario(QWidget* pai, const QString& pasta_padrao)
    : JanelaPadrao(pai, QStringLiteral("Calendário de obrigações"), QStringLiteral("Clientes, regimes e vencimentos do mês"),
                   QStringLiteral("CALENDÁRIO")),
      pasta_(pasta_ou_downloads(pasta_padrao)) {
    acao(QStringLiteral("Atualizar"), [this] { atualizar(); }, true);
    acao(QStringLiteral("Marcar como transmitida"), [this] { marcar_transmitida(); });
    acao(QStringLiteral("Voltar para pendente"), [this] { voltar_para_pendente(); });
    separador_acoes();
    acao(QStringLiteral("Clientes"), [this] { abrir_clientes(); });
    acao(QStringLiteral("Matriz de obrigações"), [this] { abrir_matriz(); });
    acao(QStringLiteral("Exportar planilha"), [this] { exportar(); }, false, true);

    auto* linha = new QHBoxLayout;
    linha->addWidget(rotulo(QStringLiteral("COMPETÊNCIA:"), corpo(), true));
    // Starts at the period before today's, taken from the office clock, so a fixed clock also
    // decides which period opens.
    competencia_ = new QLineEdit(competencia_anterior(hoje_do_escritorio()), corpo());
    competencia_->setAlignment(Qt::AlignCenter);
    competencia_->setFixedWidth(competencia_->fontMetrics().averageCharWidth() * 12);
    connect(competencia_, &QLineEdit::returnPressed, this, [this] { atualizar(); });
    linha->addWidget(competencia_);
    auto* dica = rotulo(QStringLiteral("mês de apuração — o vencimento cai no mês seguinte"), corpo());
    dica->setStyleSheet(QStringLiteral("color:%1;").arg(cor_css(TEXTO_FRACO)));
    linha->addWidget(dica);
    linha->addStretch();
    filtro_ = new QComboBox(corpo());
    // The order matters: redesenhar casts the index of the chosen item straight to
    // FiltroCalendario.
    filtro_->addItems({QStringLiteral("Todas"), QStringLiteral("Só pendentes"), QStringLiteral("Só vencidas")});
    // Connected after addItems on purpose of order: adding the first item already emits
    // currentIndexChanged, and redesenhar would then use modelo_ before it exists.
    connect(filtro_, &QComboBox::currentIndexChanged, this, [this] { redesenhar(); });
    linha->addWidget(filtro_);
    layout_corpo()->addLayout(linha);

    modelo_ = new ModeloCalendario(this);
    tabela_ = new QTableView(corpo());
    tabela_->setModel(modelo_);
    tabela_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tabela_->setSelectionBehavior(QAbstractItemView::SelectRows);
    tabela_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    tabela_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    tabela_->verticalHeader()->setVisible(false);
    tabela_->verticalHeader()->setDefaultSectionSize(tabela_->fontMetrics().height() + 8);
    tabela_->horizontalHeader()->setStretchLastSection(true);
    connect(tabela_, &QTableView::doubleClicked, this, [this] { marcar_transmitida(); });
    layout_corpo()->addWidget(tabela_, 1);
    // Comes last because it reads the period field and, through redesenhar, the filter and the
    // model.
    atualizar();
}

// Reads the typed period and loads its lines. If either step throws, linhas_ and
// competencia_atual_ both keep their former values, so they still describe the same period even
// though the field shows the rejected text. On success the field is rewritten in the normalised
// form.
void JanelaCalendario::atualizar() {
    try {
        const QString comp = ler_competencia(competencia_->text().trimmed()).texto();
        linhas_ = obrigacoes_da_competencia(comp);
        competencia_atual_ = comp;
        competencia_->setText(comp);
    } catch (const std::exception& e) {
        mostrar_erro(mensagem_de(e), this);
    }
    // Needed on success because the model's positions refer to the former content of linhas_.
    redesenhar();
}

int JanelaCalendario::linhas_visiveis() const { return modelo_->rowCount(); }

void JanelaCalendario::redesenhar() {
    // The address of linhas_ stays the same for the life of the window; what changes is its
    // content, which is why the positions are computed again here.
    modelo_->mostrar(&linhas_, FiltroCalendario(filtro_->currentIndex()));
    const int mostradas = modelo_->rowCount();
    // Totals cover the whole period, whatever the filter. With 12 obligations and 3 passing the
    // filter, the status says 12 and adds "mostrando 3"; with nothing hidden the addition is left
    // out.
    const auto t = totais_do_calendario(linhas_);
    QString rodape = QStringLiteral("%1 obrigação(ões) na competência   ·   %2 vencida(s)   ·   %3 vencendo   ·   "
                                    "%4 concluída(s)")
                         .arg(t.total)
                         .arg(t.vencidas)
                         .arg(t.breve)
                         .arg(t.feitas);
    if (mostradas < t.total) rodape += QStringLiteral("   ·   mostrando %1").arg(mostradas);
    definir_status(rodape);
}

void JanelaCalendario::marcar_transmitida() {
    // Keys are collected before the panel opens, so the answer applies to the obligations that
    // were selected when the action began.
    const QStringList chaves = identidades_selecionadas(tabela_);
    if (chaves.isEmpty()) {
        mostrar_aviso(QStringLiteral("Selecione ao menos uma obrigação na lista."), this);
        return;
    }
    const auto r = pedir_campos(this, QStringLiteral("Marcar %1 obrigação(ões) como transmitida").arg(chaves.size()),
                                {{QString(), QString()}}, QStringLiteral("Protocolo ou recibo (pode deixar em branco)"));
    if (!r) return;
    try {
        // One protocol goes to all the selected keys. value(0) gives an empty text instead of
        // failing if the answer has no items, and a blank protocol is accepted.
        registrar_transmissoes(chaves, QStringLiteral("transmitida"), r->value(0));
    } catch (const std::exception& e) {
        mostrar_erro(mensagem_de(e), this);
    }
    // Runs after a failure too, so the table shows what the register really holds.
    atualizar();
}

void JanelaCalendario::voltar_para_pendente() {
    const QStringList chaves = identidades_selecionadas(tabela_);
    if (chaves.isEmpty()) {
        mostrar_aviso(QStringLiteral("Selecione ao menos uma obrigação na lista."), this);
        return;
    }
    try {
        // Goes straight to the register, with no question first and no protocol passed.
        registrar_transmissoes(chaves, QStringLiteral("pendente"));
    } catch (const std::exception& e) {
        mostrar_erro(mensagem_de(e), this);
    }
    atualizar();
}

void JanelaCalendario::abrir_clientes() {
    // The clients window may call back from its destructor, when the calendar is itself going
    // away. The QPointer is null by then, so the callback does nothing instead of using a dead
    // window.
    QPointer<JanelaCalendario> eu(this);
    new JanelaClientes(this, pasta_, [eu] {
        if (eu) eu->atualizar();
    });
}

void JanelaCalendario::abrir_matriz() {
    try {
        // The result is not used, but an exception here leads to the error box, and neither the
        // explanation nor the folder opens.
        carregar_matriz();
        mostrar_informacao(QStringLiteral("A matriz de obrigações é um arquivo de texto editável.\n\n"
                                          "Cada linha tem a obrigação, os regimes a que se aplica, a periodicidade, o dia "
                                          "do vencimento e o órgão.\n\n"
                                          "Prazo muda por ato normativo e varia por município — por isso ela fica aberta "
                                          "para você ajustar.\n\n"
                                          "Vou abrir a pasta; edite o arquivo e clique em Atualizar."),
                           this);
        abrir_no_sistema(pasta_de_dados());
    } catch (const std::exception& e) {
        mostrar_erro(mensagem_de(e), this);
    }
}

void JanelaCalendario::exportar() {
    // Exports linhas_, that is, the whole period and not just the rows left by the filter; the
    // test is therefore on linhas_ and not on the visible count.
    if (linhas_.empty()) {
        mostrar_aviso(QStringLiteral("Nada a exportar nesta competência."), this);
        return;
    }
    const QString sugerido = QDir(pasta_).filePath(
        QStringLiteral("Obrigacoes %1.xlsx").arg(QString(competencia_atual_).replace(QChar('/'), QChar('-'))));
    exportar_planilha(
        this, QStringLiteral("Salvar o painel como"), sugerido,
        [this](const QString& d) { planilha_do_calendario(linhas_, d, competencia_atual_); },
        QStringLiteral("Painel de obrigações"));
}

// ---- Clients -----------------------------------------------------------------------

JanelaClientes::JanelaClientes(QWidget* pai, const QString& pasta_padrao, std::function<void()> ao_fechar)
    : JanelaPadrao(pai, QStringLiteral("Clientes"), QStringLiteral("Nome, documento e regime tributário"),
                   QStringLiteral("CLIENTES")),
      pasta_(pasta_padrao.isEmpty() ? QDir::homePath() : pasta_padrao), ao_fechar_(std::move(ao_fechar)) {
    // Here an empty default folder became the home folder, unlike the calendar, which falls back
    // to Downloads.
    acao(QStringLiteral("Acrescentar"), [this] { acrescentar(); }, true);
    acao(QStringLiteral("Alterar"), [this] { alterar(); });
    acao(QStringLiteral("Ativar ou desativar"), [this] { ativar_ou_desativar(); });
    acao(QStringLiteral("Remover"), [this] { remover(); });
    separador_acoes();
    acao(QStringLiteral("Importar de planilha"), [this] { importar(); });
    acao(QStringLiteral("Concluir"), [this] { concluir(); }, false, true);

    auto* linha = new QHBoxLayout;
    const int c = fontMetrics().averageCharWidth();
    linha->addWidget(rotulo(QStringLiteral("Nome ou razão social:"), corpo()));
    nome_ = new QLineEdit(corpo());
    nome_->setFixedWidth(c * 36);
    linha->addWidget(nome_);
    linha->addWidget(rotulo(QStringLiteral("CNPJ ou CPF:"), corpo()));
    cnpj_ = new QLineEdit(corpo());
    cnpj_->setFixedWidth(c * 22);
    linha->addWidget(cnpj_);
    linha->addWidget(rotulo(QStringLiteral("Regime:"), corpo()));
    regime_ = new QComboBox(corpo());
    regime_->addItems(REGIMES);
    linha->addWidget(regime_);
    linha->addStretch();
    layout_corpo()->addLayout(linha);

    tabela_ = nova_tabela(corpo(), {QStringLiteral("Cliente"), QStringLiteral("CNPJ / CPF"), QStringLiteral("Regime"),
                                    QStringLiteral("Situação")});
    // Selecting a row copies the record into the form above; alterar later compares the form with
    // that record.
    connect(tabela_, &QTableWidget::itemSelectionChanged, this, [this] { preencher_do_selecionado(); });
    connect(tabela_, &QTableWidget::cellDoubleClicked, this, [this] { alterar(); });
    layout_corpo()->addWidget(tabela_, 1);
    // Last, since it fills the table and so needs it built.
    recarregar();
}

// Covers a window closed without "Concluir". fechou_ makes the callback run once between here and
// concluir, and it is set before the call so that a nested close does not repeat it. Exceptions
// are swallowed because one leaving a destructor would end the program.
JanelaClientes::~JanelaClientes() {
    if (!fechou_ && ao_fechar_) {
        fechou_ = true;
        try {
            ao_fechar_();
        } catch (...) {
        }
    }
}

// Replaces clientes_ as a whole, so any pointer obtained from selecionado before this call is
// invalid afterwards. It also sets the status line, so a caller with its own message must set it
// after this.
void JanelaClientes::recarregar() {
    try {
        clientes_ = carregar_clientes();
        garantir_ids(clientes_);  // in memory; a record without an id gets it on its next write
    } catch (const std::exception& e) {
        // A damaged register is not an empty list: show nothing to edit and say why.
        clientes_ = Registro_json::array();
        preencher_tabela(tabela_, [] {});
        definir_status(QStringLiteral("O cadastro de clientes não pôde ser lido; nada foi alterado."));
        mostrar_erro(mensagem_de(e), this);
        return;
    }
    int ativos = 0;
    preencher_tabela(tabela_, [&] {
        for (const auto& c : clientes_) {
            const bool ativo = cliente_ativo(c);
            ativos += ativo;
            auto txt = [&](const char* k) {
                // The key is checked first because operator[] on a const JSON object must not be
                // given a missing key. A value that is not text shows as an empty cell.
                return c.contains(k) && c[k].is_string() ? QString::fromStdString(c[k].get<std::string>()) : QString();
            };
            acrescentar_linha(tabela_, {txt("nome"), txt("cnpj"), txt("regime"),
                                        ativo ? QStringLiteral("ativo") : QStringLiteral("inativo")},
                              txt("id"));
            // The row just added is the last one because preencher_tabela keeps sorting off during
            // the fill.
            if (!ativo) colorir_linha(tabela_, tabela_->rowCount() - 1, {}, TEXTO_INATIVO);
        }
    });
    definir_status(QStringLiteral("%1 cliente(s)   ·   %2 ativo(s)").arg(clientes_.size()).arg(ativos));
}

// Looks the record up by id, as the table may be sorted differently from clientes_. The pointer
// goes into clientes_ and lasts until the next recarregar; callers copy what they need before
// that. Null means no selection or no record with that id.
const Registro_json* JanelaClientes::selecionado() const {
    const QStringList ids = identidades_selecionadas(tabela_);
    if (ids.isEmpty()) return nullptr;
    for (const auto& c : clientes_)
        if (c.contains("id") && QString::fromStdString(c["id"].get<std::string>()) == ids.front()) return &c;
    return nullptr;
}

void JanelaClientes::preencher_do_selecionado() {
    const Registro_json* c = selecionado();
    // Losing the selection leaves the form as it is, so text already typed survives a reload of
    // the table.
    if (!c) return;
    auto txt = [&](const char* k) {
        return c->contains(k) && (*c)[k].is_string() ? QString::fromStdString((*c)[k].get<std::string>()) : QString();
    };
    nome_->setText(txt("nome"));
    cnpj_->setText(txt("cnpj"));
    const int i = regime_->findText(txt("regime"));
    if (i >= 0) regime_->setCurrentIndex(i);
}

void JanelaClientes::acrescentar() {
    if (nome_->text().trimmed().isEmpty()) {
        mostrar_aviso(QStringLiteral("Informe o nome do cliente."), this);
        return;
    }
    try {
        acrescentar_cliente(nome_->text(), cnpj_->text(), regime_->currentText());
    } catch (const std::exception& e) {
        mostrar_erro(mensagem_de(e), this);
        // The form keeps its text after a failure, so the user can correct it and try again.
        return;
    }
    recarregar();
    tabela_->clearSelection();
    // Name and document are emptied for the next client, while the chosen regime stays.
    nome_->clear();
    cnpj_->clear();
}

void JanelaClientes::alterar() {
    const Registro_json* c = selecionado();
    if (!c) {
        mostrar_aviso(QStringLiteral("Selecione um cliente na lista."), this);
        return;
    }
    // Reading "id" directly is possible because selecionado returns only records that have one. It
    // is copied now since recarregar below replaces the record behind c.
    const QString id = QString::fromStdString((*c)["id"].get<std::string>());
    const QString atual = c->contains("regime") && (*c)["regime"].is_string()
                              ? QString::fromStdString((*c)["regime"].get<std::string>())
                              : QString();
    // Only what was edited changes: the form came filled from the record.
    const std::optional<QString> regime =
        regime_->currentText() != atual ? std::optional<QString>(regime_->currentText()) : std::nullopt;
    const QString nome = nome_->text().trimmed();
    try {
        alterar_cliente(id, nome, cnpj_->text(), regime);
    } catch (const std::exception& e) {
        mostrar_erro(mensagem_de(e), this);
        return;
    }
    recarregar();
    // The message uses the name as stored after the reload, found by id; the typed one is kept if
    // the record is no longer there. It is set after recarregar, which writes its own status.
    QString mostrado = nome;
    for (const auto& x : clientes_)
        if (QString::fromStdString(x.value("id", std::string())) == id) mostrado = QString::fromStdString(x.value("nome", std::string()));
    definir_status(QStringLiteral("%1 atualizado.").arg(mostrado));
}

void JanelaClientes::ativar_ou_desativar() {
    const Registro_json* c = selecionado();
    // With nothing selected this returns without a notice, unlike alterar and remover.
    if (!c) return;
    try {
        alternar_ativo(QString::fromStdString((*c)["id"].get<std::string>()));
    } catch (const std::exception& e) {
        mostrar_erro(mensagem_de(e), this);
    }
    recarregar();
}

void JanelaClientes::remover() {
    const Registro_json* c = selecionado();
    if (!c) {
        mostrar_aviso(QStringLiteral("Selecione um cliente na lista."), this);
        return;
    }
    // Both texts are copied before the question is asked, so neither the prompt nor the removal
    // depends on c still pointing at a live record.
    const QString id = QString::fromStdString((*c)["id"].get<std::string>());
    const QString nome = QString::fromStdString(c->value("nome", std::string()));
    if (!perguntar_sim_nao(
            QStringLiteral("Remover %1 do cadastro?\nO histórico de transmissões dele continua guardado.").arg(nome), this))
        return;
    try {
        remover_cliente(id);
    } catch (const std::exception& e) {
        mostrar_erro(mensagem_de(e), this);
    }
    recarregar();
}

void JanelaClientes::importar() {
    const QString xlsx = escolher_arquivo(this, QStringLiteral("Planilha com os clientes"), pasta_,
                                          QStringLiteral("Planilha (*.xlsx)"));
    if (xlsx.isEmpty()) return;
    // Declared outside the try because the counts are shown after it. A failed import returns
    // before the reload.
    ResultadoImportacao r;
    try {
        r = importar_clientes_de_planilha(xlsx);
    } catch (const std::exception& e) {
        mostrar_erro(mensagem_de(e), this);
        return;
    }
    // Reloaded before the message, so the imported clients are already in the table while the user
    // reads the counts.
    recarregar();
    mostrar_informacao(QStringLiteral("%1 cliente(s) na planilha, %2 acrescentado(s).\nConfira o regime de cada um — "
                                      "quando a planilha não diz, entra como Simples Nacional.")
                           .arg(r.lidos)
                           .arg(r.acrescentados),
                       this);
}

// Calls back before the window goes away and marks it done, so the destructor does not call again.
// An exception from the callback is dropped so that it cannot keep the window open. destroy comes
// last, since no member should be used after it.
void JanelaClientes::concluir() {
    if (!fechou_ && ao_fechar_) {
        fechou_ = true;
        try {
            ao_fechar_();
        } catch (...) {
        }
    }
    destroy();
}

}  // namespace arquedoc
