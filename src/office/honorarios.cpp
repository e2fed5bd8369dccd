#include "office/honorarios.h"

#include "comum/erro.h"
#include "comum/numeros.h"
#include "comum/planilha.h"
#include "office/base_dados.h"
#include "office/calendario.h"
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

Json& contrato(Json& contratos, const QString& id) {
    for (Json& c : contratos)
        if (txt(c, "id") == id) return c;
    throw Erro(QStringLiteral("Contrato não encontrado no registro."));
}

QString resultado_de(const Json& c) {
    const QString r = txt(c, "resultado").trimmed();
    return r.isEmpty() ? QStringLiteral("em andamento") : r;
}

}  // namespace

std::optional<double> ler_valor_monetario(const QString& texto) {
    static const QRegularExpression forma(QStringLiteral("^[0-9.,]+$"));
    QString t = texto;
    t.remove(QStringLiteral("R$"));
    t.erase(std::remove_if(t.begin(), t.end(), [](QChar c) { return c.isSpace(); }), t.end());
    if (!forma.match(t).hasMatch()) return std::nullopt;
    const auto v = ler_valor_digitado(t);
    if (!v || !std::isfinite(*v) || *v < 0 || *v > VALOR_MAXIMO) return std::nullopt;
    return arredondar_par(*v, 2);
}

Json carregar_contratos() {
    Json c = carregar_base(QStringLiteral("contratos"));
    if (!c.is_array()) c = Json::array();
    if (garantir_ids(c)) gravar_base(QStringLiteral("contratos"), c);
    return c;
}

QString gravar_contratos(const Json& contratos) {
    Json c = contratos;
    garantir_ids(c);
    return gravar_base(QStringLiteral("contratos"), c);
}

QString novo_contrato(const QString& cliente, const QString& processo, const QString& materia,
                      const QString& valor_texto) {
    if (cliente.trimmed().isEmpty()) throw Erro(QStringLiteral("Informe o cliente."));
    double valor = 0;
    if (!valor_texto.trimmed().isEmpty()) {
        if (const auto v = ler_valor_monetario(valor_texto)) valor = *v;
        else if (const auto bruto = ler_valor_brasileiro(valor_texto); bruto && (!std::isfinite(*bruto) ||
                                                                               std::abs(*bruto) > VALOR_MAXIMO || *bruto < 0))
            throw Erro(QStringLiteral("O valor contratado precisa estar entre 0 e 100 bilhões."));
    }
    Json c = carregar_contratos();
    c.push_back(Json{{"cliente", s(cliente.trimmed())},
                     {"processo", s(processo.trimmed())},
                     {"materia", s(materia.trimmed())},
                     {"valor", valor},
                     {"resultado", "em andamento"},
                     {"parcelas", Json::array()}});
    garantir_ids(c);
    const QString id = txt(c.back(), "id");
    gravar_contratos(c);
    return id;
}

void lancar_parcelas(const QString& id, int quantidade, double valor, const QDate& primeiro) {
    if (quantidade < 1 || quantidade > 600 || !primeiro.isValid() || !std::isfinite(valor) || valor < 0 ||
        valor > VALOR_MAXIMO)
        throw Erro(QStringLiteral("Confira a quantidade, o valor e a data."));
    Json c = carregar_contratos();
    Json& k = contrato(c, id);
    if (!k.contains("parcelas") || !k["parcelas"].is_array()) k["parcelas"] = Json::array();
    QDate d = primeiro;
    int dia = primeiro.day();
    for (int i = 0; i < quantidade; ++i) {
        if (i > 0) {
            const QDate m = QDate(d.year(), d.month(), 1).addMonths(1);
            dia = std::min(dia, m.daysInMonth());  // the clamped day carries on
            d = QDate(m.year(), m.month(), dia);
        }
        k["parcelas"].push_back(Json{{"vencimento", s(formatar_data(d))}, {"valor", valor}, {"pago", false}});
    }
    gravar_contratos(c);
}

void lancar_parcelas(const QString& id, const QString& quantidade, const QString& valor, const QString& primeiro) {
    bool ok = false;
    const int n = quantidade.trimmed().toInt(&ok);
    const auto v = valor.trimmed().isEmpty() ? std::optional<double>(0.0) : ler_valor_monetario(valor);
    static const QRegularExpression forma(QStringLiteral("^\\s*\\d{1,2}/\\d{1,2}/\\d{4}\\s*$"));
    const QDate d = forma.match(primeiro).hasMatch() ? QDate::fromString(primeiro.trimmed(), QStringLiteral("d/M/yyyy"))
                                                     : QDate();
    if (!ok || n < 1 || !v || !d.isValid()) throw Erro(QStringLiteral("Confira a quantidade, o valor e a data."));
    lancar_parcelas(id, n, *v, d);
}

std::optional<int> parcela_em_aberto(const Json& k) {
    if (!k.contains("parcelas") || !k["parcelas"].is_array()) return std::nullopt;
    for (int i = 0; i < int(k["parcelas"].size()); ++i)
        if (!k["parcelas"][i].value("pago", false)) return i;
    return std::nullopt;
}

std::optional<int> baixar_parcela(const QString& id) {
    Json c = carregar_contratos();
    Json& k = contrato(c, id);
    const auto i = parcela_em_aberto(k);
    if (!i) return std::nullopt;
    k["parcelas"][*i]["pago"] = true;
    k["parcelas"][*i]["pago_em"] = s(formatar_data(hoje_do_escritorio()));
    gravar_contratos(c);
    return i;
}

void definir_resultado(const QString& id, const QString& resultado) {
    Json c = carregar_contratos();
    Json& k = contrato(c, id);
    k["resultado"] = s(resultado.trimmed().isEmpty() ? QStringLiteral("em andamento") : resultado.trimmed());
    gravar_contratos(c);
}

Json remover_contrato(const QString& id) {
    Json c = carregar_contratos();
    for (auto it = c.begin(); it != c.end(); ++it)
        if (txt(*it, "id") == id) {
            Json r = *it;
            c.erase(it);
            gravar_contratos(c);
            return r;
        }
    throw Erro(QStringLiteral("Contrato não encontrado no registro."));
}

ResumoContrato resumo_de_contrato(const Json& k, std::optional<QDate> hoje) {
    const QDate dia = hoje.value_or(hoje_do_escritorio());
    ResumoContrato r;
    if (k.contains("parcelas") && k["parcelas"].is_array())
        for (const Json& p : k["parcelas"]) {
            const double v = num(p, "valor");
            if (p.value("pago", false)) {
                r.recebido += v;
                continue;
            }
            r.a_receber += v;
            const QDate venc = QDate::fromString(txt(p, "vencimento"), QStringLiteral("dd/MM/yyyy"));
            if (venc.isValid() && venc < dia) {
                r.atrasado += v;
                ++r.parcelas_atrasadas;
            }
        }
    r.recebido = arredondar_par(r.recebido, 2);
    r.a_receber = arredondar_par(r.a_receber, 2);
    r.atrasado = arredondar_par(r.atrasado, 2);
    const double valor = num(k, "valor");
    r.contratado = valor != 0 ? valor : arredondar_par(r.recebido + r.a_receber, 2);
    r.percentual = r.contratado ? int(arredondar_inteiro_par(r.recebido / r.contratado * 100)) : 0;
    return r;
}

std::vector<LinhaHonorarios> painel_de_honorarios(const Json& contratos, std::optional<QDate> hoje) {
    std::vector<LinhaHonorarios> linhas;
    int i = 0;
    for (const Json& k : contratos) {
        LinhaHonorarios l;
        l.indice = i++;
        l.id = txt(k, "id");
        l.cliente = txt(k, "cliente");
        l.processo = txt(k, "processo");
        l.materia = txt(k, "materia");
        l.resultado = resultado_de(k);
        l.parcelas = k.contains("parcelas") && k["parcelas"].is_array() ? int(k["parcelas"].size()) : 0;
        l.resumo = resumo_de_contrato(k, hoje);
        linhas.push_back(std::move(l));
    }
    std::stable_sort(linhas.begin(), linhas.end(), [](const auto& a, const auto& b) {
        if (a.resumo.atrasado != b.resumo.atrasado) return a.resumo.atrasado > b.resumo.atrasado;
        return a.resumo.a_receber > b.resumo.a_receber;
    });
    return linhas;
}

std::vector<LinhaHonorarios> painel_de_honorarios(std::optional<QDate> hoje) {
    return painel_de_honorarios(carregar_contratos(), hoje);
}

bool resultado_de_exito(const QString& resultado) {
    static const QStringList exitos = {QStringLiteral("procedente"), QStringLiteral("acordo"), QStringLiteral("êxito"),
                                       QStringLiteral("exito"), QStringLiteral("ganho")};
    return exitos.contains(resultado.trimmed().toLower());
}

QString relatorio_honorarios(const QString& destino) {
    const Json contratos = carregar_contratos();
    const auto painel = painel_de_honorarios(contratos);
    Planilha p(destino);
    Aba& a = p.aba(QStringLiteral("Contratos"));
    a.larguras({30, 26, 22, 16, 14, 14, 14, 14, 12, 10});
    a.cabecalho({"Cliente", "Processo", "Matéria", "Resultado", "Contratado", "Recebido", "A receber", "Em atraso",
                 "% recebido", "Parcelas"});
    for (const auto& l : painel)
        a.linha({l.cliente, l.processo, l.materia, l.resultado, l.resumo.contratado, l.resumo.recebido,
                 l.resumo.a_receber, l.resumo.atrasado, std::int64_t(l.resumo.percentual), std::int64_t(l.parcelas)},
                l.resumo.atrasado > 0 ? Destaque::Ruim : Destaque::Nenhum);

    Aba& b = p.aba(QStringLiteral("Parcelas"));
    b.larguras({30, 26, 6, 13, 14, 8, 13});
    b.cabecalho({"Cliente", "Processo", "Nº", "Vencimento", "Valor", "Pago", "Pago em"});
    for (const Json& k : contratos) {
        if (!k.contains("parcelas") || !k["parcelas"].is_array()) continue;
        std::int64_t n = 0;
        for (const Json& x : k["parcelas"])
            b.linha({txt(k, "cliente"), txt(k, "processo"), ++n, txt(x, "vencimento"), num(x, "valor"),
                     x.value("pago", false) ? QStringLiteral("sim") : QStringLiteral("não"), txt(x, "pago_em")});
    }

    struct Grupo {
        QString materia;
        int contratos = 0, exitos = 0;
        double contratado = 0, recebido = 0;
    };
    std::vector<Grupo> grupos;
    for (const Json& k : contratos) {
        QString m = txt(k, "materia").trimmed();
        if (m.isEmpty()) m = QStringLiteral("não informada");
        auto it = std::find_if(grupos.begin(), grupos.end(), [&](const Grupo& g) { return g.materia == m; });
        if (it == grupos.end()) {
            grupos.push_back({m});
            it = grupos.end() - 1;
        }
        const auto r = resumo_de_contrato(k);
        ++it->contratos;
        it->exitos += resultado_de_exito(resultado_de(k));
        it->contratado += r.contratado;
        it->recebido += r.recebido;
    }
    std::stable_sort(grupos.begin(), grupos.end(), [](const Grupo& x, const Grupo& y) { return x.recebido > y.recebido; });
    Aba& c = p.aba(QStringLiteral("Por matéria"));
    c.larguras({24, 11, 11, 14, 14, 14, 12});
    c.cabecalho({"Matéria", "Contratos", "Com êxito", "Taxa de êxito", "Contratado", "Recebido", "% recebido"});
    for (const Grupo& g : grupos)
        c.linha({g.materia, std::int64_t(g.contratos), std::int64_t(g.exitos),
                 arredondar_inteiro_par(g.exitos * 100.0 / g.contratos), arredondar_par(g.contratado, 2),
                 arredondar_par(g.recebido, 2),
                 g.contratado ? arredondar_inteiro_par(g.recebido / g.contratado * 100) : std::int64_t(0)});
    p.salvar();
    return destino;
}

}  // namespace arquedoc
