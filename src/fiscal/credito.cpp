/*
 * Reads a batch of fiscal XML, keeps the authorised notes and looks in their items for signs of
 * PIS/COFINS paid in excess, then writes the findings to a workbook. For each item
 * rastrear_creditos asks _ncm_monofasico for a product family and hands it to motivos_do_item; an
 * item with no reason is dropped, and the others become cases with an estimated amount. The cases
 * are sorted, grouped by family and totalled before the first sheet is written, since the summary
 * precedes the list.
 */
#include "fiscal/credito.h"

#include "comum/erro.h"
#include "comum/execucao.h"
#include "comum/numeros.h"
#include "comum/planilha.h"

#include <QHash>

#include <algorithm>

namespace arquedoc {

// The keys are digits only, because _ncm_monofasico strips the item's code before comparing; a
// dotted key would never match. No key is the beginning of another, so at most one can match, and
// a shorter key added above a longer one would hide it. Family names also serve as grouping keys:
// 3003 and 3004 both say medicamentos and so share one summary row.
const std::vector<std::pair<QString, QString>> NCM_MONOFASICO = {
    {QStringLiteral("2201"), QStringLiteral("águas e bebidas não alcoólicas")},
    {QStringLiteral("2202"), QStringLiteral("refrigerantes e bebidas açucaradas")},
    {QStringLiteral("2203"), QStringLiteral("cervejas")},
    {QStringLiteral("210690"), QStringLiteral("preparações para bebidas")},
    {QStringLiteral("2710"), QStringLiteral("combustíveis derivados de petróleo")},
    {QStringLiteral("3003"), QStringLiteral("medicamentos")},
    {QStringLiteral("3004"), QStringLiteral("medicamentos")},
    {QStringLiteral("3303"), QStringLiteral("perfumes")},
    {QStringLiteral("3304"), QStringLiteral("cosméticos e produtos de beleza")},
    {QStringLiteral("3305"), QStringLiteral("produtos para o cabelo")},
    {QStringLiteral("3306"), QStringLiteral("higiene bucal")},
    {QStringLiteral("3307"), QStringLiteral("higiene pessoal e barbear")},
    {QStringLiteral("3401"), QStringLiteral("sabões e produtos de higiene")},
    {QStringLiteral("4011"), QStringLiteral("pneus novos")},
    {QStringLiteral("4013"), QStringLiteral("câmaras de ar")},
    {QStringLiteral("8407"), QStringLiteral("motores para veículos — autopeças")},
    {QStringLiteral("8408"), QStringLiteral("motores diesel — autopeças")},
    {QStringLiteral("8483"), QStringLiteral("árvores de transmissão — autopeças")},
    {QStringLiteral("8507"), QStringLiteral("acumuladores elétricos — baterias")},
    {QStringLiteral("8708"), QStringLiteral("partes e acessórios de veículos — autopeças")},
    {QStringLiteral("8714"), QStringLiteral("partes de motocicletas e bicicletas")},
    {QStringLiteral("9619"), QStringLiteral("absorventes e fraldas")},
};

// Compared as exact text, so the two-digit form matters: "01" is found, "1" is not.
const QStringList CST_TRIBUTADO = {QStringLiteral("01"), QStringLiteral("02"), QStringLiteral("03"), QStringLiteral("05")};

// Takes the digits of the code and returns the family of the first key they start with.
// "2106.90.10" becomes "21069010" and matches "210690", whereas "2106.10.00" matches nothing.
std::optional<QString> _ncm_monofasico(const QString& ncm) {
    QString d;
    for (QChar c : ncm)
        if (c.isDigit()) d += c;
    // The shortest keys have four digits, so anything shorter, an empty code included, cannot
    // match.
    if (d.size() < 4) return std::nullopt;
    for (const auto& [prefixo, familia] : NCM_MONOFASICO)
        if (d.startsWith(prefixo)) return familia;
    return std::nullopt;
}

// Two independent checks, so an item may collect two reasons: a listed family with PIS "01" and
// COFINS "04" gets both the normal-taxation reason and the mismatch one. Equal codes outside
// CST_TRIBUTADO yield nothing, whatever the family.
QStringList motivos_do_item(const ItemFiscal& i, const std::optional<QString>& familia) {
    QStringList m;
    const bool pis_tributado = CST_TRIBUTADO.contains(i.cst_pis), cofins_tributado = CST_TRIBUTADO.contains(i.cst_cofins);
    if (familia && (pis_tributado || cofins_tributado)) {
        // The CST named is the one that taxes normally, whichever of the two it is.
        const QString cst = pis_tributado ? i.cst_pis : i.cst_cofins;
        m << QStringLiteral("NCM %1 é monofásico (%2) e o item está com CST %3 — tributação normal").arg(i.ncm, *familia, cst);
    } else if (familia && i.cst_pis.isEmpty() && i.cst_cofins.isEmpty()) {
        // Reached only when both codes are blank; with one blank and the other outside
        // CST_TRIBUTADO no reason is added.
        m << QStringLiteral("NCM %1 é monofásico (%2) e o item não traz CST de PIS/COFINS — conferir a escrituração")
                 .arg(i.ncm, *familia);
    }
    // Applies to products of no listed family too, which is how a case can end up without one. A
    // blank code is not a mismatch, so both must be present.
    if (!i.cst_pis.isEmpty() && !i.cst_cofins.isEmpty() && i.cst_pis != i.cst_cofins)
        m << QStringLiteral("CST de PIS (%1) diferente do de COFINS (%2)").arg(i.cst_pis, i.cst_cofins);
    return m;
}

ResultadoCredito rastrear_creditos(const QString& origem, const QString& destino, double aliquota_pis, double aliquota_cofins,
                                   const Progresso& progresso) {
    avisar(progresso, QStringLiteral("Lendo os XML..."));
    LoteXml lote = processar_xmls(origem, progresso);
    // Pointers into lote.notas, so lote must stay alive and its vector unchanged until the item
    // loop ends.
    std::vector<const DocumentoFiscal*> notas;
    for (const DocumentoFiscal& d : lote.notas)
        if (d.situacao == u"autorizada") notas.push_back(&d);
    if (notas.empty()) throw Erro(QStringLiteral("Nenhuma nota autorizada no lote."));
    avisar(progresso, QStringLiteral("Procurando indícios..."));
    ResultadoCredito r;
    r.falhas = lote.falhas;
    r.notas = int(notas.size());
    std::vector<CasoCredito> casos;
    // The two rates are added once and applied to the item value: 1.65 + 7.6 = 9.25 percent.
    const double taxa = aliquota_pis + aliquota_cofins;
    for (int n = 1; n <= r.notas; ++n) {
        if (n % 20 == 0) {
            progresso.passo(n, r.notas, QStringLiteral("Analisando %1 de %2...").arg(n).arg(r.notas));
            verificar_cancelamento();
        }
        const DocumentoFiscal& d = *notas[std::size_t(n - 1)];
        for (std::size_t p = 0; p < d.itens.size(); ++p) {
            const ItemFiscal& i = d.itens[p];
            const std::optional<QString> familia = _ncm_monofasico(i.ncm);
            QStringList motivos = motivos_do_item(i, familia);
            if (motivos.isEmpty()) continue;
            CasoCredito c;
            c.nota = d.numero;
            c.data = d.data;
            c.competencia = d.competencia;
            c.emitente = d.emitente;
            bool ok = false;
            // An item number that is not an integer, a blank one included, falls back to the
            // item's position in the note, counted from 1.
            c.item = i.numero_item.toInt(&ok);
            if (!ok) c.item = int(p + 1);
            c.descricao = i.descricao.left(60);
            c.ncm = i.ncm;
            c.cfop = i.cfop;
            c.valor = i.valor;
            c.cst_pis = i.cst_pis;
            c.cst_cofins = i.cst_cofins;
            c.familia = familia.value_or(QString());
            // Rounded per item, so the totals below add up the same whole cents the list shows. An
            // item of R$ 1,000.00 is 100000 cents; at 9.25 percent it gives 9250, or R$ 92.50.
            c.potencial = arredondar_inteiro_par(double(i.valor) * taxa / 100.0);
            c.motivos = std::move(motivos);
            c.arquivo = d.arquivo;
            casos.push_back(std::move(c));
        }
    }
    // Largest potential first; equal amounts keep note and item order.
    std::stable_sort(casos.begin(), casos.end(), [](const auto& a, const auto& b) { return a.potencial > b.potencial; });
    struct Familia {
        QString nome;
        int casos = 0;
        std::int64_t valor = 0, potencial = 0;
    };
    std::vector<Familia> familias;
    // Maps a family name to its place in the vector, which keeps the order of first appearance
    // that the later stable sort uses for ties.
    QHash<QString, std::size_t> indice;
    std::int64_t valor_apontado = 0;
    for (const CasoCredito& c : casos) {
        // The substitute name is used for grouping only; the case itself keeps its family blank in
        // the list.
        const QString f = c.familia.isEmpty() ? QStringLiteral("outros") : c.familia;
        auto it = indice.constFind(f);
        if (it == indice.constEnd()) {
            it = indice.insert(f, familias.size());
            familias.push_back({f});
        }
        // Taken after push_back, because growing the vector could invalidate an earlier reference.
        Familia& x = familias[it.value()];
        ++x.casos;
        x.valor += c.valor;
        x.potencial += c.potencial;
        valor_apontado += c.valor;
        r.potencial += c.potencial;
        ++r.familias[f];
    }
    std::stable_sort(familias.begin(), familias.end(), [](const auto& a, const auto& b) { return a.potencial > b.potencial; });
    r.casos = int(casos.size());

    Planilha p(destino);
    p.leia_antes(QStringLiteral("ESTE RELATÓRIO NÃO AFIRMA QUE HÁ CRÉDITO"),
                 {QString(), QStringLiteral("Ele lista casos com INDÍCIO de pagamento a maior, o motivo de"),
                  QStringLiteral("cada apontamento e o valor potencial, para exame."), QString(),
                  QStringLiteral("A existência do crédito depende do regime da empresa, da"),
                  QStringLiteral("posição do item na cadeia, da legislação vigente à época e da"),
                  QStringLiteral("prova documental. Um item monofásico revendido com tributação"),
                  QStringLiteral("normal é indício — não é conclusão."), QString(),
                  QStringLiteral("O valor potencial é uma estimativa aritmética: valor do item"),
                  QStringLiteral("multiplicado pelas alíquotas informadas. Não considera crédito"),
                  QStringLiteral("já aproveitado, exclusões de base nem prescrição."), QString(),
                  QStringLiteral("A tese, a prova e a decisão são de quem assina.")},
                 OpcoesLeiaAntes{.largura = 72, .cor_titulo = 0xAA0000, .ativa = true});
    Aba& rs = p.aba(QStringLiteral("Resumo"));
    rs.larguras({34, 18, 18, 18});
    rs.cabecalho({QStringLiteral("Indicador"), QStringLiteral("Valor")});
    rs.linha({QStringLiteral("Notas analisadas"), std::int64_t(r.notas)});
    rs.linha({QStringLiteral("Itens com indício"), std::int64_t(r.casos)});
    rs.linha({QStringLiteral("Valor dos itens apontados"), Centavos{valor_apontado}});
    rs.linha({QStringLiteral("Potencial estimado"), Centavos{r.potencial}});
    rs.linha({QStringLiteral("Alíquota PIS usada"), aliquota_pis});
    rs.linha({QStringLiteral("Alíquota COFINS usada"), aliquota_cofins});
    rs.pular_linha();
    rs.linha_negrito({QStringLiteral("Família"), QStringLiteral("Casos"), QStringLiteral("Valor dos itens"), QStringLiteral("Potencial")});
    // Every case was added to exactly one family, so these rows add up to the two totals above.
    for (const Familia& f : familias) rs.linha({f.nome, std::int64_t(f.casos), Centavos{f.valor}, Centavos{f.potencial}});

    Aba& cs = p.aba(QStringLiteral("Casos a examinar"));
    cs.larguras({10, 11, 12, 28, 6, 40, 12, 26, 8, 9, 11, 13, 12, 60, 24});
    cs.cabecalho({QStringLiteral("Nota"), QStringLiteral("Data"), QStringLiteral("Competência"), QStringLiteral("Emitente"),
                  QStringLiteral("Item"), QStringLiteral("Descrição"), QStringLiteral("NCM"), QStringLiteral("Família"),
                  QStringLiteral("CFOP"), QStringLiteral("CST PIS"), QStringLiteral("CST COFINS"), QStringLiteral("Valor do item"),
                  QStringLiteral("Potencial"), QStringLiteral("Motivo"), QStringLiteral("Arquivo")});
    for (const CasoCredito& c : casos)
        cs.linha({c.nota, c.data, c.competencia, c.emitente, std::int64_t(c.item), c.descricao, c.ncm, c.familia, c.cfop,
                  c.cst_pis, c.cst_cofins, Centavos{c.valor}, Centavos{c.potencial}, c.motivos.join(QStringLiteral(" | ")),
                  c.arquivo},
                 Destaque::Alerta);
    p.salvar();
    r.arquivo = destino;
    return r;
}

}  // namespace arquedoc
