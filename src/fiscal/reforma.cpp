/*
 * Classifies fiscal documents by how completely their items carry the IBS/CBS groups, and writes
 * that reading out as two workbooks and two PDFs. The classification sits in reforma_do_documento,
 * which turns one parsed document into totals, counters and a situation text; the other entry
 * points compare that text literally, so a changed wording has to change everywhere at once. The
 * audit, the burden comparison and the readiness panel read a whole batch through processar_xmls,
 * while the mirror reads a single file. Money stays in integer cents until it is formatted or
 * divided for a percentage. Each report saves its output before it fills in the path in the result
 * it returns.
 */
#include "fiscal/reforma.h"

#include "comum/constantes.h"
#include "comum/erro.h"
#include "comum/execucao.h"
#include "comum/numeros.h"
#include "comum/planilha.h"
#include "comum/relatorio.h"

#include <QHash>
#include <QMap>

#include <algorithm>
#include <set>

namespace arquedoc {

// Compares with the exact texts that reforma_do_documento assigns. A document "sem itens" answers
// false here, just like "conforme", so false does not mean that the groups were found.
bool LeituraReforma::rejeitavel() const {
    return situacao == u"sem os grupos da Reforma" || situacao == u"parcialmente adaptada" ||
           situacao == u"com campos em branco";
}

// Walks the items once, counting the gaps, then picks one situation from the counters. The missing
// CST and missing classification counters cover items that have the group; an item without the
// group shows up as the difference between itens_total and itens_com_grupo.
LeituraReforma reforma_do_documento(const DocumentoFiscal& d) {
    LeituraReforma l;
    l.totais = d.reforma;
    // The set drops repeated NCMs and keeps them in order, so the list built from it comes out
    // distinct and sorted.
    std::set<QString> ncms;
    bool em_branco = false;
    for (const ItemFiscal& i : d.itens) {
        ++l.itens_total;
        // An item without the group stops here: its empty CST and classification are a consequence
        // of the missing group and are not counted again as blanks.
        if (!i.tem_grupo_rtc) continue;
        ++l.itens_com_grupo;
        if (i.cst_rtc.isEmpty()) ++l.sem_cst;
        if (i.classificacao.isEmpty()) {
            ++l.sem_classificacao;
            if (!i.ncm.isEmpty()) ncms.insert(i.ncm);
        }
        // One blank field in one item is enough to mark the document, whichever of the two it is.
        if (i.cst_rtc.isEmpty() || i.classificacao.isEmpty()) em_branco = true;
    }
    l.ncms_sem_classificacao = QStringList(ncms.begin(), ncms.end());
    // The order of these tests decides the result. With 3 items, 2 of them with the group and one
    // of those without CST, the answer is "parcialmente adaptada", because the missing group is
    // tested before the blanks. The zero-item test comes first, since 0 items with the group would
    // otherwise read as "sem os grupos da Reforma".
    if (l.itens_total == 0) l.situacao = QStringLiteral("sem itens");
    else if (l.itens_com_grupo == 0) l.situacao = QStringLiteral("sem os grupos da Reforma");
    else if (l.itens_com_grupo < l.itens_total) l.situacao = QStringLiteral("parcialmente adaptada");
    else if (em_branco) l.situacao = QStringLiteral("com campos em branco");
    else l.situacao = QStringLiteral("conforme");
    return l;
}

// Applies the same classification as the batch reports; an exception from the reader passes
// straight to the caller.
LeituraReforma ler_reforma_do_xml(const QString& caminho) { return reforma_do_documento(ler_xml_fiscal(caminho)); }

namespace {

// A zero whole gives 0 instead of a division by zero. Both arguments are double, so counts passed
// in do not suffer integer division: 2 of 3 gives 66.66..., not 0.
double percentual(double parte, double todo) { return todo == 0 ? 0 : parte / todo * 100; }

// "66.7" (one decimal, a point).
QString ponto1(double v) { return formatar_ponto(arredondar_par(v, 1), 1); }

QString dinheiro(std::int64_t c) { return formatar_centavos(c); }

// Money with a point, as the footers of these tools write it ("1234.56").
QString ponto2(std::int64_t c) {
    // The sign is taken off first and written apart. For -5 cents the integer part is 0, which
    // would lose the minus, and the remainder would be negative; this way it becomes "-0.05".
    const std::int64_t a = c < 0 ? -c : c;
    // The cents are padded to two digits with zeros: 1205 gives 12 and 5, written "12.05".
    return (c < 0 ? QStringLiteral("-") : QString()) + QStringLiteral("%1.%2").arg(a / 100).arg(a % 100, 2, 10, QChar('0'));
}

}  // namespace

// Gives other sources access to ponto2, which is local to this one through the unnamed namespace.
QString texto_ponto2(std::int64_t centavos) { return ponto2(centavos); }

// ---- Audit ---------------------------------------------------------------------------

ResultadoAuditoria auditar_reforma(const QString& origem, const QString& destino, const Progresso& progresso) {
    avisar(progresso, QStringLiteral("Lendo os XML..."));
    LoteXml lote = processar_xmls(origem, progresso);
    // An empty batch stops before the workbook is opened, so no report is produced for it.
    if (lote.notas.empty()) throw Erro(QStringLiteral("Nenhuma nota lida."));
    avisar(progresso, QStringLiteral("Auditando os grupos de IBS e CBS..."));
    ResultadoAuditoria r;
    r.falhas = lote.falhas;
    const int total = int(lote.notas.size());
    // Kept parallel to lote.notas: position k of one belongs to position k of the other. The sheet
    // loop further down relies on this, so no document may be skipped when filling it.
    std::vector<LeituraReforma> leituras;
    leituras.reserve(lote.notas.size());
    // Pending NCMs in order of first appearance, with their counts.
    QStringList ordem_ncm;
    // Holds the counts, while ordem_ncm holds the order, because a QHash iterates in no useful
    // order.
    QHash<QString, int> pendentes;
    // The contains test must run before the increment: operator[] creates the key, and the NCM
    // would then never enter the ordered list.
    const auto pendente = [&](const QString& ncm) {
        if (!pendentes.contains(ncm)) ordem_ncm << ncm;
        ++pendentes[ncm];
    };
    for (int n = 1; n <= total; ++n) {
        // Progress and cancellation are handled at every 20th document, so a batch of 19 goes
        // through this loop without either.
        if (n % 20 == 0) {
            progresso.passo(n, total, QStringLiteral("Auditando %1 de %2...").arg(n).arg(total));
            verificar_cancelamento();
        }
        const DocumentoFiscal& d = lote.notas[std::size_t(n - 1)];
        LeituraReforma l = reforma_do_documento(d);
        // A document "sem itens" matches none of these branches, so the four counters can add up
        // to less than the number of audited documents.
        if (l.situacao == u"conforme") ++r.conformes;
        else if (l.situacao == u"sem os grupos da Reforma") ++r.sem_grupo;
        else if (l.situacao == u"parcialmente adaptada") ++r.parciais;
        else if (l.situacao == u"com campos em branco") ++r.em_branco;
        // The two loops cover different items: this one those with the group but no
        // classification, the next one those without the group. Neither lets an empty NCM into the
        // list.
        for (const QString& ncm : l.ncms_sem_classificacao) pendente(ncm);
        for (const ItemFiscal& i : d.itens)
            if (!i.tem_grupo_rtc && !i.ncm.isEmpty()) pendente(i.ncm);
        r.ibs += l.totais.ibs;
        r.cbs += l.totais.cbs;
        // The reading is moved into the vector, so anything that needs l has to come before this
        // line.
        leituras.push_back(std::move(l));
    }
    r.auditadas = total;
    // The same three situations that rejeitavel() accepts. Of 10 documents with 6 conforming, 3
    // pending and 1 without items, 3 are rejectable and the readiness is 60.0, since the item-less
    // one still counts in the divisor.
    r.rejeitaveis = r.sem_grupo + r.parciais + r.em_branco;
    r.ncms_pendentes = int(ordem_ncm.size());
    r.prontidao = arredondar_par(percentual(r.conformes, std::max(r.auditadas, 1)), 1);

    // Big batches: rows go straight to disk.
    Planilha p(destino, true);
    // A double on purpose: n / base in the rows below would otherwise be an integer division. With
    // 7 of 8 documents the row shows 87.5.
    const double base = std::max(r.auditadas, 1);
    Aba& dg = p.aba(QStringLiteral("Diagnóstico"));
    dg.larguras({46, 16, 12});
    dg.cabecalho({QStringLiteral("Situação"), QStringLiteral("Notas"), QStringLiteral("% do lote")});
    const auto linha_pct = [&](const QString& rotulo, int n, Destaque cor) {
        dg.linha({rotulo, std::int64_t(n), arredondar_par(n / base * 100, 1)}, cor);
    };
    linha_pct(QStringLiteral("Conforme — emitiria normalmente"), r.conformes, Destaque::Bom);
    linha_pct(QStringLiteral("Campos em branco — seria rejeitada"), r.em_branco, Destaque::Alerta);
    linha_pct(QStringLiteral("Parcialmente adaptada — seria rejeitada"), r.parciais, Destaque::Alerta);
    linha_pct(QStringLiteral("Sem os grupos da Reforma — seria rejeitada"), r.sem_grupo, Destaque::Ruim);
    dg.pular_linha();
    dg.linha({QStringLiteral("Notas auditadas"), std::int64_t(r.auditadas)});
    // The date is the constant from the header, so the label follows it when it changes.
    dg.linha({QStringLiteral("Seriam rejeitadas a partir de ") + DATA_OBRIGATORIEDADE_RTC, std::int64_t(r.rejeitaveis)});
    dg.linha({QStringLiteral("Prontidão do lote"), ponto1(r.prontidao) + QChar('%')});
    dg.pular_linha();
    dg.linha({QStringLiteral("IBS apurado no lote"), Centavos{r.ibs}});
    dg.linha({QStringLiteral("CBS apurado no lote"), Centavos{r.cbs}});

    const std::vector<double> larguras = {26, 10, 10, 8, 12, 28, 20, 13, 8, 14, 10, 14, 12, 12, 26};
    Aba& notas = p.aba(QStringLiteral("Notas"));
    notas.larguras(larguras);
    notas.cabecalho({QStringLiteral("Situação"), QStringLiteral("Tipo"), QStringLiteral("Número"), QStringLiteral("Série"),
                     QStringLiteral("Data"), QStringLiteral("Emitente"), QStringLiteral("CNPJ"), QStringLiteral("Valor"),
                     QStringLiteral("Itens"), QStringLiteral("Itens com grupo"), QStringLiteral("Sem CST"),
                     QStringLiteral("Sem cClassTrib"), QStringLiteral("IBS"), QStringLiteral("CBS"), QStringLiteral("Arquivo")});
    // Opened before the loop because each document writes its own row in one tab and its
    // incomplete items in this one during the same pass.
    Aba& itens = p.aba(QStringLiteral("Itens pendentes"));
    itens.larguras(larguras);
    itens.cabecalho({QStringLiteral("Nota"), QStringLiteral("Item"), QStringLiteral("Descrição"), QStringLiteral("NCM"),
                     QStringLiteral("CFOP"), QStringLiteral("Valor"), QStringLiteral("Tem grupo"), QStringLiteral("CST"),
                     QStringLiteral("cClassTrib"), QStringLiteral("O que falta")});
    for (std::size_t k = 0; k < lote.notas.size(); ++k) {
        const DocumentoFiscal& d = lote.notas[k];
        const LeituraReforma& l = leituras[k];
        // Alerta is the fallback colour, so it also covers "sem itens" along with the partial and
        // blank situations.
        const Destaque cor = l.situacao == u"conforme"                   ? Destaque::Nenhum
                             : l.situacao == u"sem os grupos da Reforma" ? Destaque::Ruim
                                                                         : Destaque::Alerta;
        notas.linha({l.situacao, d.tipo, d.numero, d.serie, d.data, d.emitente, d.cnpj_emitente, Centavos{d.valor_total},
                     std::int64_t(l.itens_total), std::int64_t(l.itens_com_grupo), std::int64_t(l.sem_cst),
                     std::int64_t(l.sem_classificacao), Centavos{l.totais.ibs}, Centavos{l.totais.cbs}, d.arquivo},
                    cor);
        for (std::size_t j = 0; j < d.itens.size(); ++j) {
            const ItemFiscal& i = d.itens[j];
            // Lists what the item lacks. A missing group is reported alone, without naming CST and
            // cClassTrib, which belong inside it; an item with nothing missing gets no row.
            QStringList falta;
            if (!i.tem_grupo_rtc) falta << QStringLiteral("grupo IBS/CBS");
            else {
                if (i.cst_rtc.isEmpty()) falta << QStringLiteral("CST");
                if (i.classificacao.isEmpty()) falta << QStringLiteral("cClassTrib");
            }
            if (falta.isEmpty()) continue;
            // An item without a number in the XML gets its position counted from 1, so the first
            // one shows "1". The description is cut to 50 characters.
            itens.linha({d.numero, i.numero_item.isEmpty() ? QString::number(j + 1) : i.numero_item, i.descricao.left(50),
                         i.ncm, i.cfop, Centavos{i.valor}, i.tem_grupo_rtc ? QStringLiteral("sim") : QStringLiteral("não"),
                         i.cst_rtc, i.classificacao, falta.join(QStringLiteral(", "))},
                        Destaque::Alerta);
        }
    }
    Aba& ncm = p.aba(QStringLiteral("NCM a cadastrar"));
    ncm.larguras({16, 16});
    ncm.cabecalho({QStringLiteral("NCM"), QStringLiteral("Itens pendentes")});
    // Puts the NCM with the highest count first. The sort is stable, so NCMs with equal counts
    // stay in order of first appearance. The lookups create no entries, as each listed NCM already
    // has its count.
    std::stable_sort(ordem_ncm.begin(), ordem_ncm.end(), [&](const QString& a, const QString& b) { return pendentes[a] > pendentes[b]; });
    for (const QString& n : ordem_ncm) ncm.linha({n, std::int64_t(pendentes[n])});
    p.salvar();
    r.arquivo = destino;
    return r;
}

// ---- Mirror --------------------------------------------------------------------------

ResultadoEspelho espelho_danfe(const QString& caminho_xml, const QString& destino, const Progresso& progresso) {
    avisar(progresso, QStringLiteral("Lendo o XML..."));
    const DocumentoFiscal d = ler_xml_fiscal(caminho_xml);
    const LeituraReforma l = reforma_do_documento(d);
    // Millimetres on a portrait A4 page, 210 by 297. The 14 mm margins leave 182 mm of width, and
    // TOPO is 283, measured from the bottom edge.
    constexpr double M = 14, LARG = 210 - 2 * M, TOPO = 297 - M;
    const Cor cinza = Cor::cinza(0.35), verde{0.06, 0.5, 0.35}, vermelho{0.75, 0.1, 0.1};
    Relatorio r;
    r.nova_pagina();
    double y = 0;  // down from the top margin
    // Page coordinates grow upwards while y grows downwards from the top margin. Y(22) is 283 - 22
    // = 261; drawing with a bare y would land near the foot of the page.
    const auto Y = [&](double dy) { return TOPO - dy; };
    const Cor escuro{0.10, 0.14, 0.19}, branco{1, 1, 1};
    // The band is given by its lower edge and a height: from Y(16), 16 mm upwards, it ends at the
    // top margin. It is drawn before the white texts that lie over it.
    r.retangulo(M, Y(16), LARG, 16, &escuro);
    r.texto(M + 5, Y(7), QStringLiteral("ESPELHO DO DOCUMENTO FISCAL — TRIBUTOS DA REFORMA"), Fonte::Negrito, 13, branco);
    r.texto(M + 5, Y(12.5),
            QStringLiteral("Documento auxiliar não oficial, gerado a partir do XML para conferência do IBS, da CBS e do IS"),
            Fonte::Normal, 8, branco);
    y = 22;
    const double largura_pt = mm_para_pt(LARG);
    r.texto(M, Y(y),
            r.cortar_para_largura(d.tipo + QStringLiteral(" nº ") + d.numero + QStringLiteral("   série ") + d.serie +
                                      SEPARADOR + d.data,
                                  Fonte::Negrito, 10, largura_pt),
            Fonte::Negrito, 10);
    y += 5;
    const auto cabecalho = [&](const QString& s) {
        r.texto(M, Y(y), r.cortar_para_largura(s, Fonte::Normal, 8.5, largura_pt), Fonte::Normal, 8.5, cinza);
        y += 4.2;
    };
    cabecalho(QStringLiteral("Emitente: ") + d.emitente + QStringLiteral("   (") + d.cnpj_emitente + QChar(')'));
    // The recipient line appears when either its name or its CNPJ is present; without both, the
    // lines below move up.
    if (!d.destinatario.isEmpty() || !d.cnpj_destinatario.isEmpty())
        cabecalho(QStringLiteral("Destinatário: ") + d.destinatario + QStringLiteral("   (") + d.cnpj_destinatario + QChar(')'));
    cabecalho(QStringLiteral("Chave: ") + d.chave);
    // The helper has already advanced 4.2 after its last line. Taking that back leaves exactly 7
    // mm between the last text and the rule.
    y += 7 - 4.2;
    r.linha(M, Y(y), M + LARG, Y(y), 0.7);
    y += 5;
    // Green is reserved for "conforme"; a document without items is printed in red as well.
    r.texto(M, Y(y), QStringLiteral("SITUAÇÃO: ") + l.situacao.toUpper(), Fonte::Negrito, 10,
            l.situacao == u"conforme" ? verde : vermelho);
    y += 5;
    r.texto(M, Y(y),
            QStringLiteral("%1 de %2 item(ns) com os grupos de IBS/CBS").arg(l.itens_com_grupo).arg(l.itens_total) + SEPARADOR +
                QStringLiteral("obrigatório a partir de ") + DATA_OBRIGATORIEDADE_RTC,
            Fonte::Normal, 8, cinza);
    y += 8;
    // Offsets in mm from the left margin. The item rows below repeat these positions by hand, so a
    // column has to be moved in both places.
    const std::pair<double, const char*> colunas[] = {{0, "Item"},   {12, "Descrição"}, {68, "NCM"}, {84, "CST"},
                                                      {96, "cClassTrib"}, {118, "Valor"}, {140, "IBS"}, {160, "CBS"}};
    for (const auto& [x, t] : colunas) r.texto(M + x, Y(y), QString::fromUtf8(t), Fonte::Negrito, 8.5);
    y += 3;
    r.linha(M, Y(y), M + LARG, Y(y), 0.4);
    y += 4.6;
    // Each text stays inside its column, measured as drawn.
    const auto caber = [&](const QString& s, double mm) { return r.cortar_para_largura(s, Fonte::Normal, 8, mm_para_pt(mm)); };
    const double ALTURA_UTIL = 297 - 2 * M;
    for (const ItemFiscal& i : d.itens) {
        // The usable height is 297 - 28 = 269 mm, so a new page starts once y passes 229. y must
        // return to 0 with it, or the rows would go on from the old depth.
        if (ALTURA_UTIL - y < 40) {
            r.nova_pagina();
            y = 0;
        }
        // The same conditions as in the audit's list of pending items. One gap colours the whole
        // row red, and a blank CST or classification is drawn as a dash.
        const bool falta = !i.tem_grupo_rtc || i.cst_rtc.isEmpty() || i.classificacao.isEmpty();
        const Cor cor = falta ? vermelho : Cor{};
        // The widths leave a gap before the next column: the description starts at 12 and may take
        // 55 mm, so it ends at 67, before the NCM at 68.
        r.texto(M, Y(y), caber(i.numero_item, 11), Fonte::Normal, 8, cor);
        r.texto(M + 12, Y(y), caber(i.descricao, 55), Fonte::Normal, 8, cor);
        r.texto(M + 68, Y(y), caber(i.ncm, 15), Fonte::Normal, 8, cor);
        r.texto(M + 84, Y(y), caber(i.cst_rtc.isEmpty() ? QStringLiteral("—") : i.cst_rtc, 11), Fonte::Normal, 8, cor);
        r.texto(M + 96, Y(y), caber(i.classificacao.isEmpty() ? QStringLiteral("—") : i.classificacao, 17), Fonte::Normal, 8, cor);
        // Amounts are aligned by their right edge, so these offsets mark where a column ends: 136
        // closes the "Valor" column whose title starts at 118.
        r.texto_direita(M + 136, Y(y), dinheiro(i.valor), Fonte::Normal, 8, cor);
        r.texto_direita(M + 157, Y(y), dinheiro(i.valor_ibs()), Fonte::Normal, 8, cor);
        r.texto_direita(M + 178, Y(y), dinheiro(i.valor_cbs_item()), Fonte::Normal, 8, cor);
        y += 4.6;
    }
    // The totals block is kept on one page.
    if (ALTURA_UTIL - y < 75) {
        // Reserves 75 of the 269 mm, so the break comes once y passes 194. The check runs once,
        // ahead of the whole block, as the lines inside it do not test the space again.
        r.nova_pagina();
        y = 0;
    }
    // Takes back the 4.6 that the last row advanced and puts 3 + 3 in its place, a net step of 1.4
    // mm.
    y += 3 - 4.6 + 3;
    r.linha(M, Y(y), M + LARG, Y(y), 0.7);
    y += 5.4;
    // Writes one label and amount, then moves y down, so the order of the calls is the order on
    // paper.
    const auto total = [&](const QString& rotulo, std::int64_t v, bool negrito) {
        const Fonte f = negrito ? Fonte::Negrito : Fonte::Normal;
        r.texto(M, Y(y), rotulo, f, 9.5);
        r.texto_direita(M + LARG, Y(y), QStringLiteral("R$ ") + dinheiro(v), f, 9.5);
        y += 5.4;
    };
    // When the products' value is zero, the document's total stands in for it.
    total(QStringLiteral("Valor dos produtos"), d.valor_produtos ? d.valor_produtos : d.valor_total, false);
    total(QStringLiteral("Valor total da nota"), d.valor_total, true);
    y += 2;
    r.texto(M, Y(y), QStringLiteral("TRIBUTOS DA REFORMA"), Fonte::Negrito, 9.5, Cor{0.12, 0.3, 0.6});
    y += 5.4;
    total(QStringLiteral("Base de cálculo IBS/CBS"), l.totais.base, false);
    total(QStringLiteral("IBS"), l.totais.ibs, false);
    total(QStringLiteral("CBS"), l.totais.cbs, false);
    // Shown when it is not zero, and left out of the sum in the next line, which adds IBS and CBS
    // alone.
    if (l.totais.is_seletivo) total(QStringLiteral("Imposto Seletivo"), l.totais.is_seletivo, false);
    total(QStringLiteral("Total IBS + CBS"), l.totais.ibs + l.totais.cbs, true);
    // The same adjustment as above the totals: the 5.4 of the last line is replaced by 6.
    y += 3 - 5.4 + 3;
    r.texto(M, Y(y), QStringLiteral("Tributos atuais na mesma nota, para comparação:"), Fonte::Normal, 8.5, cinza);
    y += 4.5;
    r.texto(M + 4, Y(y),
            QStringLiteral("ICMS R$ %1").arg(dinheiro(d.icms)) + SEPARADOR + QStringLiteral("PIS R$ %1").arg(dinheiro(d.pis)) +
                SEPARADOR + QStringLiteral("COFINS R$ %1").arg(dinheiro(d.cofins)) + SEPARADOR +
                QStringLiteral("IPI R$ %1").arg(dinheiro(d.ipi)),
            Fonte::Normal, 8.5, cinza);
    y += 10;
    if (ALTURA_UTIL - y < 20) {
        r.nova_pagina();
        y = 0;
    }
    const QStringList rodape = {
        QStringLiteral("Este espelho não substitui o DANFE nem qualquer documento auxiliar oficial."),
        QStringLiteral("Foi gerado a partir do XML da própria nota para permitir a conferência dos"),
        QStringLiteral("tributos da Reforma antes da obrigatoriedade de %1,").arg(DATA_OBRIGATORIEDADE_RTC),
        QStringLiteral("enquanto o documento auxiliar oficial não é atualizado."),
        QString(),
        QStringLiteral("Gerado por ARQUEDOC v") + VERSAO + QStringLiteral(" — ") + AUTOR,
    };
    for (const QString& s : rodape) {
        // An empty entry draws nothing but still advances, which leaves a blank line.
        if (!s.isEmpty()) r.texto(M, Y(y), s, Fonte::Italico, 7.5, Cor::cinza(0.4));
        y += 3.8;
    }
    r.metadados(QStringLiteral("Espelho do documento fiscal — ") + d.tipo + QStringLiteral(" ") + d.numero, APP_NOME);
    r.salvar(destino);
    // Filled by position, so the order must follow the fields of ResultadoEspelho. The
    // neighbouring counts and amounts share their types, and a swap would compile unnoticed.
    return {destino, l.situacao, l.itens_total, l.itens_com_grupo, l.totais.ibs, l.totais.cbs};
}

// ---- Burden --------------------------------------------------------------------------

namespace {

// MM/AAAA sorted as text (month before year), "sem data" last.
bool antes_competencia(const QString& a, const QString& b) {
    // When just one side is "sem data", the result is whether that side is b, which sends it to
    // the end. When both are, a < b is false, as std::sort needs for equal elements.
    const bool sa = a == u"sem data", sb = b == u"sem data";
    if (sa != sb) return sb;
    return a < b;
}

}  // namespace

ResultadoComparativo comparativo_carga(const QString& origem, const QString& destino, const Progresso& progresso) {
    avisar(progresso, QStringLiteral("Lendo os XML..."));
    LoteXml lote = processar_xmls(origem, progresso);
    // Pointers into lote.notas, not copies: lote has to outlive this vector and must not gain or
    // lose documents while it is in use.
    std::vector<const DocumentoFiscal*> notas;
    for (const DocumentoFiscal& d : lote.notas)
        if (d.situacao == u"autorizada") notas.push_back(&d);
    // Checked after the filter, so a batch that was read but has no authorised document also stops
    // here.
    if (notas.empty()) throw Erro(QStringLiteral("Nenhuma nota autorizada no lote."));
    ResultadoComparativo r;
    r.falhas = lote.falhas;
    struct Mes {
        int notas = 0;
        std::int64_t faturamento = 0, atual = 0, novo = 0;
    };
    // Totals for each month, in cents. The first access to a month creates its entry with zeros.
    QMap<QString, Mes> meses;
    Planilha p(destino);
    Aba& c = p.aba(QStringLiteral("Comparativo"));
    c.larguras({13, 10, 30, 15, 12, 11, 12, 10, 14, 12, 12, 15, 13, 18, 18});
    c.cabecalho({QStringLiteral("Competência"), QStringLiteral("Número"), QStringLiteral("Emitente"),
                 QStringLiteral("Valor da nota"), QStringLiteral("ICMS"), QStringLiteral("PIS"), QStringLiteral("COFINS"),
                 QStringLiteral("IPI"), QStringLiteral("Carga atual"), QStringLiteral("IBS"), QStringLiteral("CBS"),
                 QStringLiteral("Carga Reforma"), QStringLiteral("Diferença"), QStringLiteral("% sobre a nota (atual)"),
                 QStringLiteral("% sobre a nota (Reforma)")});
    const int total = int(notas.size());
    for (int n = 1; n <= total; ++n) {
        if (n % 20 == 0) {
            progresso.passo(n, total, QStringLiteral("Comparando %1 de %2...").arg(n).arg(total));
            verificar_cancelamento();
        }
        const DocumentoFiscal& d = *notas[std::size_t(n - 1)];
        const LeituraReforma l = reforma_do_documento(d);
        // Today's burden is the sum of four taxes and the new one is IBS plus CBS; the Imposto
        // Seletivo in the totals does not enter the comparison.
        const std::int64_t atual = d.icms + d.pis + d.cofins + d.ipi;
        const std::int64_t novo = l.totais.ibs + l.totais.cbs;
        const QString mes = d.competencia.isEmpty() ? QStringLiteral("sem data") : d.competencia;
        // A document with total zero is divided by 100 cents, R$ 1,00, to avoid a division by
        // zero. Normally, 1800 cents of tax on 10000 gives 18.00.
        const double divisor = d.valor_total ? double(d.valor_total) : 100.0;
        c.linha({mes, d.numero, d.emitente, Centavos{d.valor_total}, Centavos{d.icms}, Centavos{d.pis}, Centavos{d.cofins},
                 Centavos{d.ipi}, Centavos{atual}, Centavos{l.totais.ibs}, Centavos{l.totais.cbs}, Centavos{novo},
                 Centavos{novo - atual}, arredondar_par(atual / divisor * 100, 2), arredondar_par(novo / divisor * 100, 2)});
        Mes& m = meses[mes];
        ++m.notas;
        m.faturamento += d.valor_total;
        m.atual += atual;
        m.novo += novo;
        ++r.notas;
        r.faturamento += d.valor_total;
        r.atual += atual;
        r.novo += novo;
    }
    QStringList ordem = meses.keys();
    // The map's own order is plain text order; this sort applies the rule that puts "sem data"
    // last.
    std::sort(ordem.begin(), ordem.end(), antes_competencia);
    Aba& pm = p.aba(QStringLiteral("Por competência"));
    pm.larguras({14, 9, 16, 14, 15, 14, 11, 12});
    pm.cabecalho({QStringLiteral("Competência"), QStringLiteral("Notas"), QStringLiteral("Faturamento"),
                  QStringLiteral("Carga atual"), QStringLiteral("Carga Reforma"), QStringLiteral("Diferença"),
                  QStringLiteral("% atual"), QStringLiteral("% Reforma")});
    for (const QString& k : ordem) {
        const Mes& m = meses[k];
        // The month's percentage comes from its summed amounts, not from the mean of its
        // documents: 18,00 on 100,00 and 30,00 on 300,00 give 48 / 400 = 12%, not 14%.
        const double divisor = m.faturamento ? double(m.faturamento) : 100.0;
        pm.linha({k, std::int64_t(m.notas), Centavos{m.faturamento}, Centavos{m.atual}, Centavos{m.novo},
                  Centavos{m.novo - m.atual}, arredondar_par(m.atual / divisor * 100, 2),
                  arredondar_par(m.novo / divisor * 100, 2)});
    }
    p.leia_antes(QStringLiteral("COMO LER ESTE COMPARATIVO"),
                 {QString(), QStringLiteral("Os valores de IBS e CBS são os que estão declarados nas próprias notas."),
                  QStringLiteral("Em 2026 vigora a alíquota de teste de 1% — 0,1% de IBS e 0,9% de CBS —"),
                  QStringLiteral("que serve para adaptar sistemas, não para medir a carga futura."), QString(),
                  QStringLiteral("Portanto: este quadro mostra o que já está sendo destacado hoje, e não"),
                  QStringLiteral("uma projeção do custo tributário a partir de 2027, quando as alíquotas"),
                  QStringLiteral("definitivas entram em vigor."), QString(),
                  QStringLiteral("Para simular a carga futura é preciso aplicar as alíquotas definitivas"),
                  QStringLiteral("e as regras de crédito do regime novo, o que depende de decisão técnica"),
                  QStringLiteral("sobre cada operação — matéria do contador, não do programa.")},
                 OpcoesLeiaAntes{.largura = 84});
    p.salvar();
    // Replaced after the workbook is saved, so the sheets keep the real zero while the returned
    // result carries 100. It must come before the two divisions below.
    if (r.faturamento == 0) r.faturamento = 100;  // R$ 1,00 as the divisor
    r.diferenca = r.novo - r.atual;
    // Left unrounded, unlike the percentages in the sheets, which are rounded to two decimals.
    r.percentual_atual = double(r.atual) / double(r.faturamento) * 100;
    r.percentual_novo = double(r.novo) / double(r.faturamento) * 100;
    r.arquivo = destino;
    return r;
}

// ---- Readiness -----------------------------------------------------------------------

ResultadoProntidao painel_prontidao(const QString& origem, const QString& destino, const Progresso& progresso) {
    avisar(progresso, QStringLiteral("Lendo os XML..."));
    LoteXml lote = processar_xmls(origem, progresso);
    struct Emitente {
        QString cnpj, nome;
        int notas = 0, conformes = 0, sem_grupo = 0, outras = 0;
        double prontidao = 0;
    };
    std::vector<Emitente> emitentes;
    // Maps each issuer to its position in the vector. Positions stay valid when the vector grows,
    // whereas pointers or references could be left dangling.
    QHash<QString, std::size_t> indice;
    for (const DocumentoFiscal& d : lote.notas) {
        const QString nome = d.emitente.isEmpty() ? QStringLiteral("sem nome") : d.emitente;
        // CNPJ and name form the key together, so one CNPJ written with two different names gives
        // two rows in the panel.
        const QString k = d.cnpj_emitente + QChar('|') + nome;
        auto it = indice.constFind(k);
        if (it == indice.constEnd()) {
            // The position is taken before push_back, when size() is still the index that the new
            // element will get.
            it = indice.insert(k, emitentes.size());
            emitentes.push_back({d.cnpj_emitente, nome});
        }
        // Taken after the possible push_back, which could have moved the elements and invalidated
        // an earlier reference.
        Emitente& e = emitentes[it.value()];
        const QString s = reforma_do_documento(d).situacao;
        ++e.notas;
        if (s == u"conforme") ++e.conformes;
        else if (s == u"sem os grupos da Reforma") ++e.sem_grupo;
        else ++e.outras;
    }
    if (emitentes.empty()) throw Erro(QStringLiteral("Nenhuma nota pôde ser analisada."));
    ResultadoProntidao r;
    r.falhas = lote.falhas;
    for (Emitente& e : emitentes) {
        e.prontidao = percentual(e.conformes, e.notas);
        // Ready means at least 99.9%: 99 of 100 documents is still pending, 1999 of 2000 is not.
        // The green bar below uses the same limit and should change along with it.
        if (e.prontidao >= 99.9) ++r.prontos;
        r.notas += e.notas;
    }
    // The least ready issuers come first, and those with equal readiness keep the order in which
    // the batch showed them.
    std::stable_sort(emitentes.begin(), emitentes.end(), [](const auto& a, const auto& b) { return a.prontidao < b.prontidao; });
    r.emitentes = int(emitentes.size());
    r.pendentes = r.emitentes - r.prontos;

    // The A4 page lies on its side here, so the width is 297 and the height 210. With 15 mm
    // margins, TOPO is 195 and the usable height 180.
    constexpr double M = 15, W = 297, H = 210, TOPO = H - M;
    Relatorio pdf;
    pdf.nova_pagina_paisagem();
    double y = 0;
    const auto Y = [&](double dy) { return TOPO - dy; };
    pdf.texto(M, Y(y + 5), QStringLiteral("PRONTIDÃO PARA A REFORMA TRIBUTÁRIA"), Fonte::Negrito, 15);
    y += 5 + 6;
    pdf.texto(M, Y(y),
              QStringLiteral("%1 emitente(s)").arg(r.emitentes) + SEPARADOR +
                  QStringLiteral("%1 totalmente adaptado(s)").arg(r.prontos) + SEPARADOR +
                  QStringLiteral("%1 com pendência").arg(r.pendentes) + SEPARADOR + QStringLiteral("obrigatório a partir de ") +
                  DATA_OBRIGATORIEDADE_RTC,
              Fonte::Normal, 9, Cor::cinza(0.35));
    y += 7;
    pdf.linha(M, Y(y), W - M, Y(y), 0.5);
    y += 8;
    const std::pair<double, const char*> cab[] = {{0, "Emitente"}, {95, "CNPJ"}, {135, "Notas"}, {152, "Conformes"}, {175, "Prontidão"}};
    for (const auto& [x, t] : cab) pdf.texto(M + x, Y(y), QString::fromUtf8(t), Fonte::Negrito, 8.5);
    y += 5;
    const double util = H - 2 * M;
    for (const Emitente& e : emitentes) {
        // A new page starts once y passes 160 of the 180 usable millimetres.
        if (util - y < 20) {
            pdf.nova_pagina_paisagem();
            y = 0;
        }
        pdf.texto(M, Y(y), pdf.cortar_para_largura(e.nome, Fonte::Normal, 9, mm_para_pt(93)), Fonte::Normal, 9);
        pdf.texto(M + 95, Y(y), e.cnpj, Fonte::Normal, 8, Cor::cinza(0.4));
        pdf.texto_direita(M + 145, Y(y), QString::number(e.notas), Fonte::Normal, 9);
        pdf.texto_direita(M + 168, Y(y), QString::number(e.conformes), Fonte::Normal, 9);
        // Green from 99.9%, amber from 50% and red below; the bar and its percentage share the
        // colour.
        const Cor cor = e.prontidao >= 99.9 ? Cor{0.06, 0.5, 0.35} : e.prontidao >= 50 ? Cor{0.85, 0.6, 0.05} : Cor{0.75, 0.1, 0.1};
        const Cor fundo = Cor::cinza(0.9);
        pdf.retangulo(M + 175, Y(y) - 0.6, 60, 3.4, &fundo);
        // Drawn over the grey track, which is 60 mm long and stands for 100%: a readiness of 75
        // fills 45 mm. At zero the track stays empty instead of receiving a rectangle of no width.
        if (e.prontidao > 0) pdf.retangulo(M + 175, Y(y) - 0.6, 60 * e.prontidao / 100, 3.4, &cor);
        pdf.texto(M + 175 + 60 + 3, Y(y), QString::number(arredondar_inteiro_par(e.prontidao)) + QChar('%'), Fonte::Negrito, 8, cor);
        y += 6.5;
    }
    pdf.metadados(QStringLiteral("Prontidão para a Reforma Tributária"), APP_NOME);
    pdf.salvar(destino);
    r.arquivo = destino;
    return r;
}

}  // namespace arquedoc
