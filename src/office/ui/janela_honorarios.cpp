/*
 * Two windows over registers kept elsewhere: fee contracts with their instalments, and hours
 * worked. Both follow the same round: an action takes the selection or typed values, calls a
 * register function, and recarregar then reloads and redraws the whole table with its totals. Rows
 * carry the record's id, which links a selection to the register; fee actions that need contract
 * details load the contracts again instead of keeping a copy. A register that cannot be read
 * leaves an empty table and a status text saying so.
 */
#include "office/ui/janela_honorarios.h"

#include "app/ui/extensoes.h"
#include "app/ui/tema.h"
#include "comum/erro.h"
#include "comum/numeros.h"
#include "office/honorarios.h"
#include "office/horas.h"
#include "office/relogio.h"
#include "office/ui/componentes_office.h"

#include <QCheckBox>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <QVBoxLayout>

namespace arquedoc {

using Json = nlohmann::ordered_json;

namespace {
const QColor FUNDO_ATRASO(0xfd, 0xea, 0xea), TEXTO_ATRASO(0x8a, 0x1c, 0x1c);
const QColor FUNDO_QUITADO(0xee, 0xf8, 0xf2), TEXTO_QUITADO(0x0f, 0x6b, 0x3f);

// A missing key and a value that is not a string both give an empty string, so a damaged record
// shows blank cells instead of throwing.
QString txt(const Json& o, const char* k) {
    const auto it = o.find(k);
    return it != o.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

// The pointer leads into lista, so the caller has to keep that list alive and unchanged while
// using it; the callers here hold it in a local contratos. Returns null when the id is gone, for
// instance removed since the table was drawn. A record without an id would match an empty one,
// which the callers rule out first.
const Json* por_id(const Json& lista, const QString& id) {
    for (const Json& x : lista)
        if (txt(x, "id") == id) return &x;
    return nullptr;
}
}  // namespace

// ---- Fees --------------------------------------------------------------------------

JanelaHonorarios::JanelaHonorarios(QWidget* pai, const QString& pasta_padrao)
    : JanelaPadrao(pai, QStringLiteral("Honorários"), QStringLiteral("Contratos, parcelas e resultado"),
                   QStringLiteral("HONORÁRIOS")),
      pasta_(pasta_ou_downloads(pasta_padrao)) {
    acao(QStringLiteral("Novo contrato"), [this] { novo(); }, true);
    acao(QStringLiteral("Lançar parcelas"), [this] { lancar(); });
    acao(QStringLiteral("Baixar parcela"), [this] { baixar(); });
    acao(QStringLiteral("Resultado do processo"), [this] { resultado(); });
    acao(QStringLiteral("Remover"), [this] { remover(); });
    acao(QStringLiteral("Exportar planilha"), [this] { exportar(); }, false, true);
    tabela_ = nova_tabela(corpo(), {QStringLiteral("Cliente"), QStringLiteral("Processo"), QStringLiteral("Matéria"),
                                    QStringLiteral("Resultado"), QStringLiteral("Contratado"), QStringLiteral("Recebido"),
                                    QStringLiteral("A receber"), QStringLiteral("Em atraso"), QStringLiteral("%")});
    // Double click opens the instalment dialog for the selected contract, the same path as the
    // action.
    connect(tabela_, &QTableWidget::cellDoubleClicked, this, [this] { lancar(); });
    layout_corpo()->addWidget(tabela_, 1);
    recarregar();
}

// On a failed read the old rows are removed before the error box appears, so that stale figures
// are not taken for the current state.
void JanelaHonorarios::recarregar() {
    std::vector<LinhaHonorarios> painel;
    try {
        painel = painel_de_honorarios();
    } catch (const std::exception& e) {
        preencher_tabela(tabela_, [] {});
        definir_status(QStringLiteral("O registro de contratos não pôde ser lido; nada foi alterado."));
        mostrar_erro(mensagem_de(e), this);
        return;
    }
    // Summed inside the fill below, so the status line has to come after it. Contracts of 1000 and
    // 500 give a contracted total of 1500.
    double contratado = 0, recebido = 0, atraso = 0;
    preencher_tabela(tabela_, [&] {
        for (const auto& l : painel) {
            const auto& r = l.resumo;
            contratado += r.contratado;
            recebido += r.recebido;
            atraso += r.atrasado;
            // Column numbers count from 0: 4 to 8 are the four money columns and the percentage.
            // l.id becomes the row identity that selecionado returns.
            acrescentar_linha(tabela_,
                              {l.cliente, l.processo, l.materia, l.resultado, formatar_dinheiro(r.contratado),
                               formatar_dinheiro(r.recebido), formatar_dinheiro(r.a_receber),
                               formatar_dinheiro(r.atrasado), QStringLiteral("%1%").arg(r.percentual)},
                              l.id, {4, 5, 6, 7, 8});
            const int n = tabela_->rowCount() - 1;
            // Overdue is tested first and wins over settled; a contract that is neither keeps the
            // table's own colours. The row is taken as the last one, so this relies on
            // acrescentar_linha adding at the end.
            if (r.atrasado > 0) colorir_linha(tabela_, n, FUNDO_ATRASO, TEXTO_ATRASO);
            else if (r.quitado()) colorir_linha(tabela_, n, FUNDO_QUITADO, TEXTO_QUITADO);
        }
    });
    definir_status(QStringLiteral("%1 contrato(s)   ·   contratado R$ %2   ·   recebido R$ %3   ·   em atraso R$ %4")
                       .arg(painel.size())
                       .arg(formatar_dinheiro(contratado), formatar_dinheiro(recebido), formatar_dinheiro(atraso)));
}

// Gives the first selected id. An empty result means the user has already been told to select
// something, so callers just return.
QString JanelaHonorarios::selecionado() {
    const QStringList ids = identidades_selecionadas(tabela_);
    if (ids.isEmpty()) {
        mostrar_aviso(QStringLiteral("Selecione um contrato na lista."), this);
        return {};
    }
    return ids.front();
}

void JanelaHonorarios::novo() {
    const auto r = pedir_campos(this, QStringLiteral("Novo contrato"),
                                {{QStringLiteral("Cliente"), {}}, {QStringLiteral("Processo"), {}},
                                 {QStringLiteral("Matéria"), {}}, {QStringLiteral("Valor contratado"), {}}});
    // The values come back in the order of the fields above. A cancelled dialog and an empty
    // client name both end here without a message; the other three fields may be blank as far as
    // this method is concerned.
    if (!r || r->value(0).isEmpty()) return;
    try {
        novo_contrato(r->value(0), r->value(1), r->value(2), r->value(3));
    } catch (const std::exception& e) {
        mostrar_erro(mensagem_de(e), this);
    }
    recarregar();
}

// The contract is looked up only for the client name in the dialog title. If it is not found the
// title lacks a name, and the decision is left to lancar_parcelas, which gets the id.
void JanelaHonorarios::lancar() {
    const QString id = selecionado();
    if (id.isEmpty()) return;
    QString cliente;
    try {
        const Json contratos = carregar_contratos();
        if (const Json* k = por_id(contratos, id)) cliente = txt(*k, "cliente");
    } catch (const std::exception& e) {
        mostrar_erro(mensagem_de(e), this);
        return;
    }
    const auto r = pedir_campos(this, QStringLiteral("Parcelas — %1").arg(cliente),
                                {{QStringLiteral("Quantas parcelas"), QStringLiteral("1")},
                                 {QStringLiteral("Valor de cada uma"), {}},
                                 {QStringLiteral("1º vencimento (DD/MM/AAAA)"), {}}});
    if (!r) return;
    try {
        // Count, amount and first due date go on as typed text; reading them is left to the
        // callee. An Erro is shown as a warning and other exceptions as an error, and both leave
        // the table without a reload.
        lancar_parcelas(id, r->value(0), r->value(1), r->value(2));
    } catch (const Erro& e) {
        mostrar_aviso(e.mensagem(), this);
        return;
    } catch (const std::exception& e) {
        mostrar_erro(mensagem_de(e), this);
        return;
    }
    recarregar();
}

// Shows the open instalment for confirmation and then settles it. The contracts are loaded again
// here, so the question shows the register's present amount and not the one in the table.
void JanelaHonorarios::baixar() {
    const QString id = selecionado();
    if (id.isEmpty()) return;
    try {
        const Json contratos = carregar_contratos();
        const Json* k = por_id(contratos, id);
        if (!k) return;
        const auto i = parcela_em_aberto(*k);
        // Tests whether there is an index, not its value: index 0, the first instalment, is a
        // valid answer.
        if (!i) {
            mostrar_informacao(QStringLiteral("Não há parcela em aberto neste contrato."), this);
            return;
        }
        const Json& p = (*k)["parcelas"][*i];
        // contains has to come first, because operator[] on a const Json must not be given a
        // missing key. A missing or non-numeric amount is shown as zero.
        const double v = p.contains("valor") && p["valor"].is_number() ? p["valor"].get<double>() : 0;
        if (!perguntar_sim_nao(QStringLiteral("Dar baixa na parcela de %1 no valor de R$ %2?")
                                   .arg(txt(p, "vencimento"), formatar_dinheiro(v)),
                               this))
            return;
        // Only the contract id is passed, so the question above is right as long as baixar_parcela
        // picks the same instalment as parcela_em_aberto.
        baixar_parcela(id);
    } catch (const std::exception& e) {
        mostrar_erro(mensagem_de(e), this);
    }
    recarregar();
}

void JanelaHonorarios::resultado() {
    const QString id = selecionado();
    if (id.isEmpty()) return;
    try {
        const Json contratos = carregar_contratos();
        const Json* k = por_id(contratos, id);
        if (!k) return;
        const QString processo = txt(*k, "processo");
        // The dialog is titled with the case, or with the client when the case is blank, and
        // starts from the stored result, so accepting it untouched passes the same text back.
        const auto r = pedir_campos(
            this, QStringLiteral("Resultado — %1").arg(processo.isEmpty() ? txt(*k, "cliente") : processo),
            {{QStringLiteral("procedente, acordo, improcedente..."), txt(*k, "resultado")}});
        if (!r) return;
        definir_resultado(id, r->value(0));
    } catch (const std::exception& e) {
        mostrar_erro(mensagem_de(e), this);
    }
    recarregar();
}

// Looks the contract up first, both to name the client in the question and to stop quietly if it
// no longer exists.
void JanelaHonorarios::remover() {
    const QString id = selecionado();
    if (id.isEmpty()) return;
    try {
        const Json contratos = carregar_contratos();
        const Json* k = por_id(contratos, id);
        if (!k) return;
        if (!perguntar_sim_nao(QStringLiteral("Remover o contrato de %1?").arg(txt(*k, "cliente")), this)) return;
        remover_contrato(id);
    } catch (const std::exception& e) {
        mostrar_erro(mensagem_de(e), this);
    }
    recarregar();
}

// The lambda receives the chosen path and nothing else, so the report does not depend on the
// selection or on the rows drawn here.
void JanelaHonorarios::exportar() {
    exportar_planilha(this, QStringLiteral("Salvar como"), QDir(pasta_).filePath(QStringLiteral("Honorarios.xlsx")),
                      [](const QString& d) { relatorio_honorarios(d); }, QStringLiteral("Honorários"));
}

// ---- Timesheet ---------------------------------------------------------------------

JanelaTimesheet::JanelaTimesheet(QWidget* pai, const QString& pasta_padrao)
    : JanelaPadrao(pai, QStringLiteral("Timesheet"), QStringLiteral("Horas por processo e tarefa"),
                   QStringLiteral("HORAS")),
      pasta_(pasta_ou_downloads(pasta_padrao)) {
    acao(QStringLiteral("Lançar"), [this] { lancar(); }, true);
    acao(QStringLiteral("Remover lançamento"), [this] { remover(); });
    acao(QStringLiteral("Exportar relatório"), [this] { exportar(); }, false, true);
    auto* linha = new QHBoxLayout;
    // Builds a label above an edit and adds the pair to linha. It captures by reference, which is
    // fine because it is used only within this constructor.
    auto campo_novo = [&](const QString& rotulo, int largura) {
        auto* caixa = new QVBoxLayout;
        caixa->addWidget(new QLabel(rotulo, corpo()));
        auto* e = new QLineEdit(corpo());
        // The label text doubles as the object name, which is how campo finds the edit. Changing a
        // label here changes the key callers must use.
        e->setObjectName(rotulo);
        e->setMinimumWidth(e->fontMetrics().averageCharWidth() * largura);
        caixa->addWidget(e);
        linha->addLayout(caixa);
        return e;
    };
    data_ = campo_novo(QStringLiteral("Data"), 11);
    data_->setText(formatar_data(hoje_do_escritorio()));
    cliente_ = campo_novo(QStringLiteral("Cliente"), 20);
    processo_ = campo_novo(QStringLiteral("Processo"), 20);
    tarefa_ = campo_novo(QStringLiteral("Tarefa"), 26);
    horas_ = campo_novo(QStringLiteral("Horas"), 6);
    valor_ = campo_novo(QStringLiteral("Valor/hora"), 10);
    faturavel_ = new QCheckBox(QStringLiteral("faturável"), corpo());
    faturavel_->setChecked(true);
    linha->addWidget(faturavel_, 0, Qt::AlignBottom);
    // Enter records the entry from the task field only; the other edits have no such connection.
    connect(tarefa_, &QLineEdit::returnPressed, this, [this] { lancar(); });
    layout_corpo()->addLayout(linha);
    tabela_ = nova_tabela(corpo(), {QStringLiteral("Data"), QStringLiteral("Cliente"), QStringLiteral("Processo"),
                                    QStringLiteral("Tarefa"), QStringLiteral("Horas"), QStringLiteral("Faturável"),
                                    QStringLiteral("Valor"), QStringLiteral("Por")});
    layout_corpo()->addWidget(tabela_, 1);
    recarregar();
}

// Looks up an edit by the label given in the constructor, such as "Valor/hora". The match is
// exact, and an unknown label gives null.
QLineEdit* JanelaTimesheet::campo(const QString& rotulo) const { return corpo()->findChild<QLineEdit*>(rotulo); }

// Redraws from the stored hours. On a failed read the table is emptied and the status explains it,
// as h holds nothing to show.
void JanelaTimesheet::recarregar() {
    Json h;
    try {
        h = carregar_horas();
    } catch (const std::exception& e) {
        preencher_tabela(tabela_, [] {});
        definir_status(QStringLiteral("O registro de horas não pôde ser lido; nada foi alterado."));
        mostrar_erro(mensagem_de(e), this);
        return;
    }
    preencher_tabela(tabela_, [&] {
        for (auto it = h.rbegin(); it != h.rend(); ++it) {  // newest first
            const Json& l = *it;
            // Missing or non-numeric hours are drawn as zero, so one such record does not stop the
            // list.
            const double horas = l.contains("horas") && l["horas"].is_number() ? l["horas"].get<double>() : 0;
            // Columns 4 and 6 are the hours and the amount, counted from 0. The amount is worked
            // out by valor_do_lancamento from the record, and the id is what remover reads back.
            acrescentar_linha(tabela_,
                              {txt(l, "data"), txt(l, "cliente"), txt(l, "processo"), txt(l, "tarefa"),
                               formatar_ponto(horas, 2),
                               l.value("faturavel", false) ? QStringLiteral("sim") : QStringLiteral("não"),
                               formatar_dinheiro(valor_do_lancamento(l)), txt(l, "por")},
                              txt(l, "id"), {4, 6});
        }
    });
    // Totals come from the loaded list itself, not from the rounded texts in the cells.
    const ResumoHoras r = resumo_de_horas(h);
    definir_status(QStringLiteral("%1 lançamento(s)   ·   %2h   ·   %3h faturáveis   ·   R$ %4")
                       .arg(r.lancamentos)
                       .arg(formatar_ponto(r.total, 2), formatar_ponto(r.faturavel, 2), formatar_dinheiro(r.valor)));
}

// Hours and task are checked before anything is written, and a failure leaves the typed values in
// place to be corrected.
void JanelaTimesheet::lancar() {
    const auto horas = ler_horas(horas_->text());
    if (!horas) {
        mostrar_aviso(QStringLiteral("Informe as horas, por exemplo 1,5."), this);
        return;
    }
    if (tarefa_->text().trimmed().isEmpty()) {
        mostrar_aviso(QStringLiteral("Descreva a tarefa."), this);
        return;
    }
    NovaHora n;
    n.processo = processo_->text();
    n.cliente = cliente_->text();
    n.tarefa = tarefa_->text();
    n.horas = *horas;
    n.data = data_->text();
    // When no amount can be read the rate becomes 0 and the entry is still recorded.
    n.valor_hora = ler_valor_monetario(valor_->text()).value_or(0);
    n.faturavel = faturavel_->isChecked();
    try {
        registrar_hora(n);
    } catch (const std::exception& e) {
        mostrar_erro(mensagem_de(e), this);
        return;
    }
    // Only the task and hours are cleared. Date, client, case, rate and the billable mark stay, so
    // several tasks of one case can be entered in a row.
    tarefa_->clear();
    horas_->clear();
    recarregar();
}

// Without a selection this does nothing and gives no message. Only the first selected entry is
// removed, matching the singular in the question.
void JanelaTimesheet::remover() {
    const QStringList ids = identidades_selecionadas(tabela_);
    if (ids.isEmpty()) return;
    if (!perguntar_sim_nao(QStringLiteral("Remover este lançamento?"), this)) return;
    try {
        remover_hora(ids.front());
    } catch (const std::exception& e) {
        mostrar_erro(mensagem_de(e), this);
    }
    recarregar();
}

// Suggests a file in pasta_, the folder settled at construction.
void JanelaTimesheet::exportar() {
    exportar_planilha(this, QStringLiteral("Salvar como"), QDir(pasta_).filePath(QStringLiteral("Timesheet.xlsx")),
                      [](const QString& d) { relatorio_de_horas(d); }, QStringLiteral("Relatório de horas"));
}

}  // namespace arquedoc
