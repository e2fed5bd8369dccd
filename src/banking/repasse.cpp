/*
 * Turns a payout spreadsheet into a list of entries, then into a workbook of totals, entries,
 * mismatches and per-order sums. relatorio_repasse drives it all: ler_repasse_marketplace finds
 * the header row through _mapear_colunas_repasse and reads the rows beneath it, and convencao_de
 * then settles the sign of the costs. That sign has to be known before anything is summed, because
 * a cost goes through Convencao::custo before it enters a total. Entries keep the sign the report
 * printed; totals treat a cost as positive.
 */
#include "banking/repasse.h"

#include "banking/lancamento.h"
#include "banking/tabela.h"
#include "comum/erro.h"
#include "comum/numeros.h"
#include "comum/planilha.h"
#include "comum/texto.h"

#include <QRegularExpression>
#include <cmath>
#include <map>
#include <set>

namespace arquedoc {

// Order matters: an earlier field takes its column first. "Data do pedido" goes to "data", and
// "Tarifa de envio" to "tarifa" rather than "frete". Keep the words in lower case, since headers
// are lowered before the comparison.
const std::vector<CampoRepasse> COLUNAS_REPASSE{
    {"data", {"data", "date", "liberação", "liberacao", "pagamento", "criação"}},
    {"pedido", {"pedido", "order", "venda", "n.º de venda", "numero da venda", "código do pedido", "id do pedido"}},
    {"descricao", {"descrição", "descricao", "tipo", "detalhe", "conceito", "movimentação", "status"}},
    {"bruto", {"valor bruto", "receita por produto", "valor do produto", "valor da venda", "total do pedido", "preço",
               "valor total"}},
    {"tarifa", {"tarifa", "comissão", "comissao", "taxa", "fee"}},
    {"frete", {"frete", "envio", "shipping", "logística"}},
    {"imposto", {"imposto", "retenção", "retencao", "irrf", "iss"}},
    {"liquido", {"líquido", "liquido", "recebido", "repasse", "valor a receber", "total líquido", "saldo"}},
};

namespace {

// Expects titulo already in lower case. Words of four letters or more match anywhere in the title,
// so "tarifa" also finds "tarifas".
bool contem_palavra(const QString& titulo, const QString& palavra) {
    if (palavra.size() > 3) return titulo.contains(palavra);
    // "iss" inside "comissão" is not a tax.
    const QRegularExpression r(QStringLiteral("(?<![\\p{L}\\d])") + QRegularExpression::escape(palavra) +
                                   QStringLiteral("(?![\\p{L}\\d])"),
                               QRegularExpression::UseUnicodePropertiesOption);
    return r.match(titulo).hasMatch();
}

double dois(double v) { return arredondar_par(v, 2); }

}  // namespace

// For each field in table order, takes the leftmost free column whose title contains one of its
// words. The order of the words inside a field therefore does not matter, only the order of the
// columns. Fields with no match are absent from the map.
QMap<QString, int> _mapear_colunas_repasse(const QStringList& cabecalho) {
    QStringList t;
    for (const QString& c : cabecalho) t << c.trimmed().toLower();
    QMap<QString, int> m;
    std::set<int> tomadas;
    for (const CampoRepasse& f : COLUNAS_REPASSE) {
        for (int i = 0; i < int(t.size()); ++i) {
            // A column serves one field only; otherwise one amount could count as both fee and
            // freight.
            if (tomadas.count(i) || t[i].isEmpty()) continue;
            bool achou = false;
            for (const QString& p : f.palavras)
                if (contem_palavra(t[i], p)) {
                    achou = true;
                    break;
                }
            if (achou) {
                m.insert(f.campo, i);
                tomadas.insert(i);
                break;
            }
        }
    }
    return m;
}

// Traced: "(1.234,50)" loses its parentheses, then its dot, becomes "1234.50" and returns -1234.5.
double ler_valor_repasse(const QString& texto) {
    QString s = texto.trimmed();
    s.remove(QStringLiteral("R$"));
    s.remove(QChar(' '));
    // The non-breaking space can sit between the currency sign and the digits, where trimmed()
    // does not reach.
    s.remove(QChar(0x00A0));
    if (s.isEmpty() || s == u"-" || s == u"--") return 0.0;
    bool negativo = false;
    if (s.startsWith(QChar('(')) && s.endsWith(QChar(')'))) {
        negativo = true;
        s = s.mid(1, s.size() - 2);
    }
    // With both separators present the dot marks thousands and the comma the decimals. A lone
    // comma is the decimal mark, and a lone dot is left as it is.
    if (s.contains(QChar(',')) && s.contains(QChar('.'))) {
        s.remove(QChar('.'));
        s.replace(QChar(','), QChar('.'));
    } else if (s.contains(QChar(','))) {
        s.replace(QChar(','), QChar('.'));
    }
    const std::optional<double> v = ler_decimal(s);
    // Text that is not a number counts as zero instead of stopping the whole reading.
    if (!v) return 0.0;
    // A value already negative inside parentheses keeps its sign: "(-5)" is -5, not 5.
    return negativo && *v > 0 ? -*v : *v;
}

// Throws Erro for an empty table, for unrecognised columns and when no row has an amount, so a
// caller that gets a result has at least one entry.
LeituraRepasse ler_repasse_marketplace(const QString& caminho, const Progresso& progresso) {
    avisar(progresso, QStringLiteral("Lendo o relatório..."));
    const std::vector<LinhaTabela> linhas = ler_tabela(caminho);
    if (linhas.empty()) throw Erro(QStringLiteral("Arquivo vazio."));
    LeituraRepasse r;
    int melhor = -1;
    // Titles and notes may come before the header, so the first 15 rows compete and the one with
    // the most recognised fields wins. The strict comparison keeps the earliest row on a tie.
    for (int i = 0; i < int(linhas.size()) && i < 15; ++i) {
        QStringList cab;
        for (const CelulaLida& c : linhas[size_t(i)]) cab << texto_da_celula(c);
        const QMap<QString, int> m = _mapear_colunas_repasse(cab);
        if (m.size() > r.colunas.size()) {
            r.colunas = m;
            melhor = i;
        }
    }
    // One match is too weak to be a header: a title such as "Relatório de vendas" already matches
    // "pedido" through "venda".
    if (melhor < 0 || r.colunas.size() < 2)
        throw Erro(QStringLiteral(
            "Não reconheci as colunas deste relatório.\n\nEspero encontrar no cabeçalho algo como data, pedido, valor "
            "bruto, tarifa, frete e valor líquido. Se o relatório usa outros nomes, renomeie a linha de cabeçalho e "
            "tente de novo."));
    r.linha_cabecalho = melhor + 1;
    // Null when the field has no column or the row is shorter than the header, so callers must
    // test it.
    auto celula = [&](const LinhaTabela& l, const char* campo) -> const CelulaLida* {
        const int i = r.colunas.value(QString::fromUtf8(campo), -1);
        return i >= 0 && i < int(l.size()) ? &l[size_t(i)] : nullptr;
    };
    // Numeric cells are used directly; only text cells need their separators and signs
    // interpreted. Anything else, or a missing cell, is 0.
    auto numero = [&](const LinhaTabela& l, const char* campo) {
        const CelulaLida* c = celula(l, campo);
        if (!c) return 0.0;
        if (c->tipo == CelulaLida::Tipo::Numero) return c->numero;
        return c->tipo == CelulaLida::Tipo::Texto ? ler_valor_repasse(c->texto) : 0.0;
    };
    for (size_t n = size_t(melhor) + 1; n < linhas.size(); ++n) {
        const LinhaTabela& l = linhas[n];
        if (linha_vazia(l)) continue;
        LinhaRepasse x;
        if (const CelulaLida* c = celula(l, "data")) x.data = cortar(texto_da_celula(*c).trimmed(), 10);
        if (const CelulaLida* c = celula(l, "pedido")) x.pedido = c->texto.trimmed();
        if (const CelulaLida* c = celula(l, "descricao")) x.descricao = cortar(c->texto.trimmed(), 70);
        x.bruto = numero(l, "bruto");
        x.tarifa = numero(l, "tarifa");
        x.frete = numero(l, "frete");
        x.imposto = numero(l, "imposto");
        x.liquido = numero(l, "liquido");
        // Notes and repeated headers read as zero in these amounts and drop out here.
        if (x.bruto == 0 && x.tarifa == 0 && x.frete == 0 && x.liquido == 0) continue;
        r.lancamentos.push_back(std::move(x));
    }
    if (r.lancamentos.empty()) throw Erro(QStringLiteral("Reconheci as colunas, mas nenhuma linha tinha valor."));
    return r;
}

namespace {

// How the report prints its costs: as negatives (-12,00) or as positives (12,00).
// Decided by the sale lines; a cost printed with the other sign is a reversal (a
// refund gives the fee back) and lowers the costs.
struct Convencao {
    bool negativos = true;
    // After this a cost is positive and a reversal negative, whichever way the report prints them.
    double custo(double v) const { return negativos ? -v : v; }
};

// Each non-zero cost on a sale line votes by its sign: -12, -8 and +5 give two against one, so
// costs are negative. A tie, or no votes at all, also means negative.
Convencao convencao_de(const std::vector<LinhaRepasse>& v) {
    int neg = 0, pos = 0;
    for (const LinhaRepasse& l : v) {
        // Refund lines carry costs with the opposite sign and would distort the vote.
        if (l.bruto <= 0) continue;
        for (double c : {l.tarifa, l.frete, l.imposto}) {
            if (c < 0) ++neg;
            else if (c > 0) ++pos;
        }
    }
    return {neg >= pos};
}

}  // namespace

ResultadoRepasse relatorio_repasse(const QString& caminho, const QString& destino, const Progresso& progresso) {
    const LeituraRepasse leitura = ler_repasse_marketplace(caminho, progresso);
    avisar(progresso, QStringLiteral("Conferindo os valores..."));
    const Convencao cv = convencao_de(leitura.lancamentos);
    ResultadoRepasse r;
    r.arquivo = destino;
    r.lancamentos = int(leitura.lancamentos.size());
    // Walks the table so the names come out in its order, not in the map's alphabetical one.
    for (const CampoRepasse& f : COLUNAS_REPASSE)
        if (leitura.colunas.contains(f.campo)) r.colunas_reconhecidas << f.campo;
    std::int64_t bruto = 0, tarifa = 0, frete = 0, imposto = 0, liquido = 0;
    // l points into leitura.lancamentos, which must stay alive and unchanged until the sheets are
    // written.
    struct Divergente {
        const LinhaRepasse* l;
        double esperado, diferenca;
    };
    std::vector<Divergente> divergentes;
    struct Pedido {
        int linhas = 0;
        std::int64_t bruto = 0, tarifa = 0, frete = 0, liquido = 0;
    };
    std::map<QString, Pedido> pedidos;
    for (const LinhaRepasse& l : leitura.lancamentos) {
        bruto += em_centavos(l.bruto);
        tarifa += em_centavos(cv.custo(l.tarifa));
        frete += em_centavos(cv.custo(l.frete));
        imposto += em_centavos(cv.custo(l.imposto));
        liquido += em_centavos(l.liquido);
        // A line lacking either gross or net has nothing to compare; it still enters the totals.
        if (l.liquido != 0 && l.bruto != 0) {
            const std::int64_t esperado =
                em_centavos(l.bruto) - em_centavos(cv.custo(l.tarifa)) - em_centavos(cv.custo(l.frete)) -
                em_centavos(cv.custo(l.imposto));
            const std::int64_t dif = em_centavos(l.liquido) - esperado;
            // Two cents are tolerated for rounding. Gross 100.00, fee -12.00 and freight -8.00
            // expect 80.00: a net of 79.98 passes, 79.95 is listed with -0.05.
            if (std::llabs(dif) > 2) divergentes.push_back({&l, esperado / 100.0, dif / 100.0});
        }
        if (!l.pedido.isEmpty()) {
            Pedido& p = pedidos[l.pedido];
            ++p.linhas;
            p.bruto += em_centavos(l.bruto);
            p.tarifa += em_centavos(cv.custo(l.tarifa));
            p.frete += em_centavos(cv.custo(l.frete));
            p.liquido += em_centavos(l.liquido);
        }
    }
    r.pedidos = int(pedidos.size());
    r.bruto = bruto / 100.0;
    r.tarifa = tarifa / 100.0;
    r.frete = frete / 100.0;
    r.imposto = imposto / 100.0;
    r.liquido = liquido / 100.0;
    const std::int64_t calculado = bruto - tarifa - frete - imposto;
    r.calculado = calculado / 100.0;
    // Without any net total the difference stays 0; otherwise the whole calculated amount would
    // show up as missing.
    r.diferenca = liquido == 0 ? 0.0 : (liquido - calculado) / 100.0;
    r.divergentes = int(divergentes.size());

    Planilha wb(destino);
    Aba& s = wb.aba(QStringLiteral("Resumo"));
    s.larguras({34, 18});
    s.cabecalho({QStringLiteral("Descrição"), QStringLiteral("Valor")});
    s.linha({QStringLiteral("Venda bruta"), Centavos{bruto}});
    // Costs are negated here so that the gross and the three cost rows add up to the calculated
    // net.
    s.linha({QStringLiteral("Comissões e tarifas"), Centavos{-tarifa}});
    s.linha({QStringLiteral("Frete"), Centavos{-frete}});
    s.linha({QStringLiteral("Impostos retidos"), Centavos{-imposto}});
    s.linha({QStringLiteral("Líquido calculado"), Centavos{calculado}});
    s.linha({QStringLiteral("Líquido informado"), Centavos{liquido}});
    s.linha({QStringLiteral("Diferença"), Centavos{em_centavos(r.diferenca)}},
            std::abs(r.diferenca) > 0.02 ? Destaque::Alerta : Destaque::Nenhum);
    s.pular_linha();
    s.linha({QStringLiteral("Lançamentos"), std::int64_t(r.lancamentos)});
    s.linha({QStringLiteral("Pedidos distintos"), std::int64_t(r.pedidos)});
    s.linha({QStringLiteral("Linhas com divergência"), std::int64_t(r.divergentes)});
    // Covers the fee alone, without freight or tax: 1200 over 10000 cents gives 12.00. Zero gross
    // would divide by zero, hence the guard.
    s.linha({QStringLiteral("Percentual de taxa sobre a venda"),
             Numero{bruto == 0 ? 0.0 : dois(100.0 * double(tarifa) / double(bruto)), Numero::Formato::Decimal2}});

    Aba& a = wb.aba(QStringLiteral("Lançamentos"));
    a.larguras({12, 20, 46, 14, 13, 13, 13, 14});
    a.cabecalho({"Data", "Pedido", "Descrição", "Bruto", "Tarifa", "Frete", "Imposto", "Líquido"});
    auto d2 = [](double v) { return Numero{v, Numero::Formato::Decimal2}; };
    // Amounts appear with the report's own signs, so they can be compared with the source line by
    // line.
    for (const LinhaRepasse& l : leitura.lancamentos)
        a.linha({l.data, l.pedido, l.descricao, d2(l.bruto), d2(l.tarifa), d2(l.frete), d2(l.imposto), d2(l.liquido)});
    if (!divergentes.empty()) {
        // The expected net already has the withheld tax taken off, although this sheet has no
        // column for it.
        Aba& d = wb.aba(QStringLiteral("Divergências"));
        d.larguras({12, 20, 14, 13, 13, 18, 18, 14});
        d.cabecalho({"Data", "Pedido", "Bruto", "Tarifa", "Frete", "Líquido informado", "Líquido esperado", "Diferença"});
        for (const Divergente& x : divergentes)
            d.linha({x.l->data, x.l->pedido, d2(x.l->bruto), d2(x.l->tarifa), d2(x.l->frete), d2(x.l->liquido),
                     d2(x.esperado), d2(x.diferenca)},
                    Destaque::Ruim);
    }
    if (!pedidos.empty()) {
        Aba& p = wb.aba(QStringLiteral("Por pedido"));
        p.larguras({24, 10, 14, 13, 13, 14});
        p.cabecalho({"Pedido", "Linhas", "Bruto", "Tarifa", "Frete", "Líquido"});
        // Orders come out sorted by their text, as std::map keeps them, with costs positive unlike
        // in the entries sheet.
        for (const auto& [k, v] : pedidos)
            p.linha({k, std::int64_t(v.linhas), Centavos{v.bruto}, Centavos{v.tarifa}, Centavos{v.frete}, Centavos{v.liquido}});
    }
    wb.salvar();
    return r;
}

}  // namespace arquedoc
