/*
 * Keeps the timesheet as one JSON array in the "horas" base: a change loads the whole array, edits
 * it in memory and writes it all back. Input is checked before the register is read, so a rejected
 * entry leaves the stored data as it was. Summaries go over the entries once, adding each to the
 * grand totals and to four groupings. The spreadsheet report lists the entries and then prints
 * those groupings, so both use the same rule for what an entry is worth.
 */
#include "office/horas.h"

#include "comum/erro.h"
#include "comum/numeros.h"
#include "comum/planilha.h"
#include "comum/sistema.h"
#include "office/base_dados.h"
#include "office/calendario.h"
#include "office/honorarios.h"
#include "office/relogio.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>

namespace arquedoc {

using Json = nlohmann::ordered_json;

namespace {

std::string s(const QString& t) { return t.toStdString(); }

constexpr auto txt = texto_do_registro;

constexpr auto num = numero_do_registro;

// Finds the group by its exact name with a linear search, so groups stay in order of first
// appearance. Trimming only decides whether a name counts as blank; blank ones share the "não
// informado" group.
void somar(std::vector<GrupoHoras>& grupos, QString nome, double horas, double fat, double valor) {
    if (nome.trimmed().isEmpty()) nome = QStringLiteral("não informado");
    auto it = std::find_if(grupos.begin(), grupos.end(), [&](const GrupoHoras& g) { return g.nome == nome; });
    if (it == grupos.end()) {
        grupos.push_back({nome, {}});
        // push_back may move the vector's storage, so the iterator is taken again before use.
        it = grupos.end() - 1;
    }
    it->totais.horas += horas;
    it->totais.faturavel += fat;
    it->totais.valor += valor;
    ++it->totais.lancamentos;
}

}  // namespace

std::optional<double> ler_horas(const QString& texto) {
    // The pattern demands digits on both sides of the separator, so signs, exponents, ",5" and
    // "1.5.2" are refused before any conversion.
    static const QRegularExpression forma(QStringLiteral("^\\d+([.,]\\d+)?$"));
    const QString t = texto.trimmed();
    if (!forma.match(t).hasMatch()) return std::nullopt;
    // The comma becomes a point first: "1,5" is read as 1.5, while "0" and "24,5" match the
    // pattern but fall to the range test below.
    const auto v = ler_decimal(QString(t).replace(QChar(','), QChar('.')));
    if (!v || !std::isfinite(*v) || *v <= 0 || *v > 24) return std::nullopt;
    return *v;
}

Json carregar_horas() {
    Json h = carregar_base(QStringLiteral("horas"));
    if (!h.is_array()) h = Json::array();
    // Loading can write: when ids had to be given, they are saved at once, so the same entry
    // answers to the same id on the next load.
    if (garantir_ids(h)) gravar_base(QStringLiteral("horas"), h);
    return h;
}

Json registrar_hora(const NovaHora& n) {
    if (n.tarefa.trimmed().isEmpty()) throw Erro(QStringLiteral("Descreva a tarefa."));
    // NaN is false in both comparisons, so without isfinite it would pass as a valid number of
    // hours.
    if (!std::isfinite(n.horas) || n.horas <= 0 || n.horas > 24)
        throw Erro(QStringLiteral("Informe as horas, por exemplo 1,5. Um lançamento tem mais de 0 e até 24 horas."));
    if (!std::isfinite(n.valor_hora) || n.valor_hora < 0 || n.valor_hora > VALOR_MAXIMO)
        throw Erro(QStringLiteral("O valor da hora precisa estar entre 0 e 100 bilhões."));
    // The clock is read once, so the default date and "lancado_em" cannot fall on different sides
    // of midnight.
    const QDateTime agora = agora_do_escritorio();
    Json h = carregar_horas();
    h.push_back(Json{{"data", s(n.data.trimmed().isEmpty() ? formatar_data(agora.date()) : n.data.trimmed())},
                     {"processo", s(n.processo.trimmed())},
                     {"cliente", s(n.cliente.trimmed())},
                     {"tarefa", s(n.tarefa.trimmed())},
                     {"horas", n.horas},
                     {"valor_hora", n.valor_hora},
                     {"faturavel", n.faturavel},
                     {"observacao", s(n.observacao)},
                     {"por", s(usuario_do_sistema())},
                     {"lancado_em", s(momento_de_registro(agora))}});
    garantir_ids(h);
    // Copied after garantir_ids so that the caller gets the entry with its id.
    const Json nova = h.back();
    gravar_base(QStringLiteral("horas"), h);
    return nova;
}

std::optional<Json> remover_hora(const QString& id) {
    Json h = carregar_horas();
    for (auto it = h.begin(); it != h.end(); ++it)
        if (txt(*it, "id") == id) {
            Json r = *it;
            // erase invalidates the iterator, so the entry is copied before it and the function
            // returns without going on with the loop.
            h.erase(it);
            gravar_base(QStringLiteral("horas"), h);
            return r;
        }
    return std::nullopt;
}

// The position counts in stored order, not in the order of a sorted view, and shifts down for
// later entries after each removal.
std::optional<Json> remover_hora(int indice) {
    Json h = carregar_horas();
    if (indice < 0 || indice >= int(h.size())) return std::nullopt;
    Json r = h[indice];
    h.erase(h.begin() + indice);
    gravar_base(QStringLiteral("horas"), h);
    return r;
}

// A missing "faturavel" counts as not billable. 1.5 hours at 200 are worth 300 when billable and 0
// otherwise.
double valor_do_lancamento(const Json& l) {
    return l.value("faturavel", false) ? num(l, "horas") * num(l, "valor_hora") : 0;
}

ResumoHoras resumo_de_horas(const Json& lancamentos) {
    ResumoHoras r;
    if (!lancamentos.is_array()) return r;
    for (const Json& l : lancamentos) {
        const double h = num(l, "horas");
        const bool fat = l.value("faturavel", false);
        const double v = valor_do_lancamento(l);
        r.total += h;
        r.faturavel += fat ? h : 0;
        r.valor += v;
        ++r.lancamentos;
        // Each entry goes into one group of each list, so the hours of any list add up to r.total.
        // Hours that are not billable still count in the group's hours and entries, but add 0 to
        // its billable hours and value. Nothing is rounded here.
        somar(r.por_processo, txt(l, "processo"), h, fat ? h : 0, v);
        somar(r.por_cliente, txt(l, "cliente"), h, fat ? h : 0, v);
        somar(r.por_pessoa, txt(l, "por"), h, fat ? h : 0, v);
        somar(r.por_tarefa, txt(l, "tarefa"), h, fat ? h : 0, v);
    }
    return r;
}

ResumoHoras resumo_de_horas() { return resumo_de_horas(carregar_horas()); }

QString relatorio_de_horas(const QString& destino, const std::optional<Json>& lancamentos) {
    const Json h = lancamentos ? *lancamentos : carregar_horas();
    Planilha p(destino);
    Aba& a = p.aba(QStringLiteral("Lançamentos"));
    a.larguras({12, 26, 24, 30, 8, 10, 12, 12, 14, 34});
    a.cabecalho({"Data", "Cliente", "Processo", "Tarefa", "Horas", "Faturável", "Valor/hora", "Valor", "Por",
                 "Observação"});
    if (h.is_array())
        for (const Json& l : h)
            a.linha({txt(l, "data"), txt(l, "cliente"), txt(l, "processo"), txt(l, "tarefa"), num(l, "horas"),
                     l.value("faturavel", false) ? QStringLiteral("sim") : QStringLiteral("não"), num(l, "valor_hora"),
                     arredondar_par(valor_do_lancamento(l), 2), txt(l, "por"), txt(l, "observacao")});
    // Groups add up unrounded values and are rounded when written. Three entries worth 33.333 each
    // appear as 33.33 in the first sheet, while their group shows 100, not 99.99.
    const ResumoHoras r = resumo_de_horas(h);
    const std::pair<const char*, const std::vector<GrupoHoras>*> abas[] = {
        {"Processo", &r.por_processo}, {"Cliente", &r.por_cliente}, {"Pessoa", &r.por_pessoa}, {"Tarefa", &r.por_tarefa}};
    for (const auto& [titulo, grupos] : abas) {
        Aba& g = p.aba(QStringLiteral("Por ") + QString::fromUtf8(titulo).toLower());
        g.larguras({34, 13, 10, 16, 14});
        g.cabecalho({QString::fromUtf8(titulo), "Lançamentos", "Horas", "Horas faturáveis", "Valor"});
        // The summary is const, so a copy is sorted: most hours first, and groups with equal hours
        // keep their order of first appearance.
        std::vector<GrupoHoras> ordem = *grupos;
        std::stable_sort(ordem.begin(), ordem.end(),
                         [](const GrupoHoras& x, const GrupoHoras& y) { return x.totais.horas > y.totais.horas; });
        for (const GrupoHoras& x : ordem)
            g.linha({x.nome, std::int64_t(x.totais.lancamentos), arredondar_par(x.totais.horas, 2),
                     arredondar_par(x.totais.faturavel, 2), arredondar_par(x.totais.valor, 2)});
    }
    p.salvar();
    return destino;
}

}  // namespace arquedoc
