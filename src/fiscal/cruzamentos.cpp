/*
 * Does two separate jobs on a SPED file, each ending in a workbook. cruzar_sped_xml extracts the
 * C100 bookings, indexes them by access key or, lacking one, by number, series, model and issuer,
 * and matches the XML notes against them; pairs are split into agreeing and diverging, and what is
 * left on either side is listed apart. balancete_da_ecd collects the I155 balances and the I050
 * account plan, joins them by account code and checks that debits equal credits. Both use the same
 * small field readers, hold amounts in whole cents, and throw Erro when the file lacks the records
 * they need.
 */
#include "fiscal/cruzamentos.h"

#include "comum/arquivos.h"
#include "comum/erro.h"
#include "comum/execucao.h"
#include "comum/numeros.h"
#include "comum/planilha.h"

#include <QHash>

#include <algorithm>
#include <cstdlib>

namespace arquedoc {

namespace {

// A record with fewer fields than the index asks for reads as blank instead of failing. Trimming
// here lets callers compare codes directly.
QString campo(const RegistroSped& r, int i) { return i < r.campos.size() ? r.campos.at(i).trimmed() : QString(); }

// Makes "000123" and "123" compare equal. A text of zeros only becomes empty, so callers that need
// a value there must put one back.
QString sem_zeros(const QString& s) {
    qsizetype i = 0;
    while (i < s.size() && s.at(i) == QChar('0')) ++i;
    return s.mid(i);
}

// Digits only (keys, numbers, series).
QString digitos(const QString& s) {
    QString r;
    for (QChar c : s)
        if (c.isDigit()) r += c;
    return r;
}

// A CNPJ as compared: digits and the letters of an alphanumeric CNPJ, upper case.
QString identificador(const QString& s) {
    QString r;
    for (QChar c : s)
        if (c.isDigit() || c.isLetter()) r += c.toUpper();
    return r;
}

// Gives the model code used to compare a note with C100 bookings. An empty answer means the note
// takes no part in the crossing, and cruzar_sped_xml counts it in r.fora.
QString modelo_do_tipo(const QString& tipo) {
    if (tipo == u"NF-e") return QStringLiteral("55");
    if (tipo == u"NFC-e") return QStringLiteral("65");
    return {};
}

QString tipo_lido(const LeituraSped& l) { return l.identificacao.value(QStringLiteral("tipo")); }

}  // namespace

// An unlisted code comes back as it was, so the sheet shows it rather than a blank.
QString situacao_c100(const QString& cod) {
    static const std::pair<const char*, const char*> tabela[] = {
        {"00", "regular"},      {"01", "extemporâneo"},  {"02", "cancelado"},
        {"03", "cancelado extemporâneo"}, {"04", "denegado"}, {"05", "inutilizado"},
        {"06", "complementar"}, {"07", "complementar extemporâneo"}, {"08", "regime especial"},
    };
    for (const auto& [k, v] : tabela)
        if (cod == QLatin1String(k)) return QString::fromUtf8(v);
    return cod;
}

// Turns the Brazilian form into cents: "1.234,56" loses its dot, the comma becomes a point, and
// "1234.56" gives 123456. Blank or unreadable text counts as 0, so the caller cannot tell it from
// a real zero.
std::int64_t _valor_sped(const QString& texto) {
    QString t = texto.trimmed();
    if (t.isEmpty()) return 0;
    // Thousands dots must go before the comma is turned into a point, or the decimal point would
    // be removed with them.
    t.remove(QChar('.'));
    t.replace(QChar(','), QChar('.'));
    return ler_centavos(t).value_or(0);
}

// Besides cancelled and late cancelled bookings this takes in denied (04) and voided (05) ones,
// since the crossing treats all four alike.
bool DocumentoEscriturado::cancelado() const {
    return cod_sit == u"02" || cod_sit == u"03" || cod_sit == u"04" || cod_sit == u"05";
}

// One pass over the file builds the participant table and the bookings together. A C100 looks its
// issuer up at once, so the 0150 records must come first, as they do in the SPED block order; a
// participant not yet seen gives an empty issuer.
std::vector<DocumentoEscriturado> extrair_documentos_sped(const LeituraSped& leitura) {
    std::vector<DocumentoEscriturado> docs;
    QHash<QString, QString> participantes;  // COD_PART -> CNPJ (or CPF)
    const QString proprio = identificador(leitura.identificacao.value(QStringLiteral("cnpj")));
    leitura.percorrer_codigos({QStringLiteral("0150"), QStringLiteral("C100")}, [&](const RegistroSped& r) {
        if (r.registro == u"0150") {
            QString doc = campo(r, O150_CNPJ);
            if (doc.isEmpty()) doc = campo(r, O150_CPF);
            // Participants are declared per establishment; the first declaration holds.
            if (!participantes.contains(campo(r, O150_COD_PART))) participantes.insert(campo(r, O150_COD_PART), identificador(doc));
            return true;
        }
        DocumentoEscriturado d;
        d.linha = r.linha;
        d.chave = campo(r, C100_CHV_NFE);
        const QString num = campo(r, C100_NUM_DOC);
        // Leading zeros go, but a number of zeros only stays as written rather than turning blank.
        d.numero = sem_zeros(num).isEmpty() ? num : sem_zeros(num);
        d.serie = sem_zeros(campo(r, C100_SER));
        // A blank series and "000" both become "0", the same form identidade gives the XML side.
        if (d.serie.isEmpty()) d.serie = QStringLiteral("0");
        d.modelo = campo(r, C100_COD_MOD);
        d.cod_sit = campo(r, C100_COD_SIT);
        d.situacao = situacao_c100(d.cod_sit);
        d.operacao = campo(r, C100_IND_OPER) == u"0" ? QStringLiteral("entrada") : QStringLiteral("saída");
        d.emissao = campo(r, C100_DT_DOC);
        d.participante = campo(r, C100_COD_PART);
        d.emissao_propria = campo(r, C100_IND_EMIT) == u"0";
        // On a document the company issued itself, the participant is the other party, so the
        // issuer comes from the file's own identification; otherwise the participant is the
        // issuer.
        d.cnpj_emitente = d.emissao_propria ? proprio : participantes.value(d.participante);
        d.valor = _valor_sped(campo(r, C100_VL_DOC));
        d.valor_mercadoria = _valor_sped(campo(r, C100_VL_MERC));
        docs.push_back(std::move(d));
        return true;
    });
    return docs;
}

// ---- SPED x XML ----------------------------------------------------------------------

namespace {

// Writes the summary and the four detail sheets. The counts and the one-sided totals come from r,
// so the caller must fill them first; only the totals of the paired lists are added up here.
void planilha_cruzamento(const QString& destino, const LeituraSped& leitura, const ResultadoCruzamento& r,
                         const std::vector<ParCruzado>& conferem, const std::vector<ParCruzado>& divergem,
                         const std::vector<const DocumentoFiscal*>& so_xml, const std::vector<const DocumentoEscriturado*>& so_sped) {
    // Big batches: rows go straight to disk.
    Planilha p(destino, true);
    const std::vector<double> larguras = {12, 12, 10, 13, 30, 20, 14, 46, 14};
    // Both sums use the XML value. They run over pairs, not notes, so a note booked twice counts
    // once per pair.
    std::int64_t v_conferem = 0, v_divergem = 0;
    for (const auto& x : conferem) v_conferem += x.nota.valor_total;
    for (const auto& x : divergem) v_divergem += x.nota.valor_total;
    Aba& resumo = p.aba(QStringLiteral("Resumo"));
    resumo.larguras({32, 14, 18});
    resumo.cabecalho({QStringLiteral("Situação"), QStringLiteral("Quantidade"), QStringLiteral("Valor")});
    resumo.linha({QStringLiteral("Conferem"), std::int64_t(r.conferem), Centavos{v_conferem}});
    resumo.linha({QStringLiteral("Divergência de valor"), std::int64_t(r.divergencias), Centavos{v_divergem}});
    resumo.linha({QStringLiteral("Só no XML (não escriturado)"), std::int64_t(r.so_xml), Centavos{r.valor_so_xml}});
    resumo.linha({QStringLiteral("Só no SPED (sem XML)"), std::int64_t(r.so_sped), Centavos{r.valor_so_sped}});
    resumo.pular_linha();
    const auto& id = leitura.identificacao;
    resumo.linha({QStringLiteral("Arquivo do SPED"), leitura.arquivo});
    resumo.linha({QStringLiteral("Empresa"), id.value(QStringLiteral("empresa"))});
    resumo.linha({QStringLiteral("Período"), id.value(QStringLiteral("inicio")) + QStringLiteral(" a ") + id.value(QStringLiteral("fim"))});
    resumo.linha({QStringLiteral("Documentos escriturados"), std::int64_t(r.escriturados.size())});
    resumo.linha({QStringLiteral("XML lidos"), std::int64_t(r.notas.size())});
    if (r.fora) resumo.linha({QStringLiteral("CT-e e NFS-e (fora do C100, não cruzados)"), std::int64_t(r.fora)});
    if (!r.falhas.isEmpty()) resumo.linha({QStringLiteral("XML que não puderam ser lidos"), std::int64_t(r.falhas.size())});

    Aba& sx = p.aba(QStringLiteral("Só no XML"));
    sx.larguras(larguras);
    sx.cabecalho({QStringLiteral("Tipo"), QStringLiteral("Número"), QStringLiteral("Série"), QStringLiteral("Data"),
                  QStringLiteral("Emitente"), QStringLiteral("CNPJ"), QStringLiteral("Valor"), QStringLiteral("Chave")});
    for (const DocumentoFiscal* d : so_xml)
        sx.linha({d->tipo, d->numero, d->serie, d->data, d->emitente, d->cnpj_emitente, Centavos{d->valor_total}, d->chave},
                 Destaque::Ruim);

    Aba& ss = p.aba(QStringLiteral("Só no SPED"));
    ss.larguras(larguras);
    ss.cabecalho({QStringLiteral("Linha"), QStringLiteral("Operação"), QStringLiteral("Modelo"), QStringLiteral("Número"),
                  QStringLiteral("Série"), QStringLiteral("Data"), QStringLiteral("Situação"), QStringLiteral("Valor"),
                  QStringLiteral("Chave")});
    for (const DocumentoEscriturado* d : so_sped)
        ss.linha({d->linha, d->operacao, d->modelo, d->numero, d->serie, d->emissao, d->situacao, Centavos{d->valor}, d->chave},
                 Destaque::Ruim);

    Aba& dv = p.aba(QStringLiteral("Divergência de valor"));
    dv.larguras(larguras);
    dv.cabecalho({QStringLiteral("Número"), QStringLiteral("Série"), QStringLiteral("Emitente"), QStringLiteral("Valor no XML"),
                  QStringLiteral("Valor no SPED"), QStringLiteral("Diferença"), QStringLiteral("Linha do SPED"),
                  QStringLiteral("Motivo")});
    for (const ParCruzado& x : divergem)
        dv.linha({x.nota.numero, x.nota.serie, x.nota.emitente, Centavos{x.nota.valor_total}, Centavos{x.escriturado.valor},
                  Centavos{x.diferenca}, x.escriturado.linha, x.motivo},
                 Destaque::Alerta);

    Aba& cf = p.aba(QStringLiteral("Conferem"));
    cf.larguras(larguras);
    cf.cabecalho({QStringLiteral("Número"), QStringLiteral("Série"), QStringLiteral("Emitente"), QStringLiteral("Valor"),
                  QStringLiteral("Situação no SPED")});
    for (const ParCruzado& x : conferem)
        cf.linha({x.nota.numero, x.nota.serie, x.nota.emitente, Centavos{x.nota.valor_total}, x.escriturado.situacao});
    p.salvar();
}

}  // namespace

ResultadoCruzamento cruzar_sped_xml(const QString& caminho_sped, const QString& origem_xml, const QString& destino,
                                    std::int64_t tolerancia, const Progresso& progresso) {
    avisar(progresso, QStringLiteral("Lendo o arquivo do SPED..."));
    const LeituraSped leitura = ler_sped(caminho_sped);
    ResultadoCruzamento r;
    r.escriturados = extrair_documentos_sped(leitura);
    // Checked before the XML batch is read, so a file without C100 records is refused early.
    if (r.escriturados.empty()) {
        QString m = QStringLiteral("Não encontrei registros C100 neste arquivo.\n\nO cruzamento usa a EFD ICMS/IPI ou a EFD "
                                   "Contribuições, que escrituram os documentos fiscais no registro C100.");
        const QString tipo = tipo_lido(leitura);
        if (tipo == u"ECD" || tipo == u"ECF") m += QStringLiteral("\n\nO arquivo escolhido é uma %1.").arg(tipo);
        throw Erro(m);
    }
    verificar_cancelamento();
    avisar(progresso, QStringLiteral("Lendo os XML..."));
    LoteXml lote = processar_xmls(origem_xml, progresso);
    // Moved before any pointer is taken: so_xml and so_sped point into r.notas and r.escriturados,
    // which must not change until the workbook is written.
    r.notas = std::move(lote.notas);
    r.falhas = std::move(lote.falhas);
    verificar_cancelamento();
    avisar(progresso, QStringLiteral("Cruzando..."));

    // Every booking of a key is kept: a note booked twice shows as such.
    QHash<QString, std::vector<std::size_t>> por_chave;
    // Bookings without a key, by number, series, model and issuer.
    QHash<QString, std::vector<std::size_t>> sem_chave;
    // Builds the text under which a booking without a key is stored and later looked up, so both
    // sides must go through it. Number "000123", series "001" and model "55" give "123|1|55|"
    // followed by the issuer; a blank or all-zero series becomes "0". The bars keep number 12
    // series 3 apart from number 1 series 23.
    const auto identidade = [](const QString& num, const QString& serie, const QString& modelo, const QString& cnpj) {
        QString s = sem_zeros(digitos(serie));
        return sem_zeros(digitos(num)) + QChar('|') + (s.isEmpty() ? QStringLiteral("0") : s) + QChar('|') + modelo +
               QChar('|') + identificador(cnpj);
    };
    // A booking goes into exactly one index. One with a key is never offered for matching by
    // number, so a note with a different key cannot claim it.
    for (std::size_t i = 0; i < r.escriturados.size(); ++i) {
        const DocumentoEscriturado& d = r.escriturados[i];
        const QString k = digitos(d.chave);
        if (!k.isEmpty()) por_chave[k].push_back(i);
        else sem_chave[identidade(d.numero, d.serie, d.modelo, d.cnpj_emitente)].push_back(i);
    }
    std::vector<bool> usado(r.escriturados.size(), false);
    std::vector<ParCruzado> conferem, divergem;
    std::vector<const DocumentoFiscal*> so_xml;
    for (const DocumentoFiscal& n : r.notas) {
        const QString modelo = modelo_do_tipo(n.tipo);
        // CT-e (D100) and NFS-e (A100 or none) are never booked in C100.
        if (modelo.isEmpty()) {
            ++r.fora;
            continue;
        }
        // Points at a list inside one of the two maps, which stay unmodified from here on; an
        // insertion could move the lists.
        const std::vector<std::size_t>* achados = nullptr;
        const QString k = digitos(n.chave);
        if (!k.isEmpty()) {
            auto it = por_chave.constFind(k);
            if (it != por_chave.constEnd()) achados = &it.value();
        }
        // Reached when the note has no key or its key is not booked; only bookings without a key
        // can still match.
        if (!achados) {
            auto it = sem_chave.constFind(identidade(n.numero, n.serie, modelo, n.cnpj_emitente));
            if (it != sem_chave.constEnd()) achados = &it.value();
        }
        if (!achados) {
            so_xml.push_back(&n);
            r.valor_so_xml += n.valor_total;
            continue;
        }
        // Bookings were indexed in the order they were extracted, so the first one is judged on
        // status and value, while later ones are reported as repeats whatever their status or
        // value.
        bool primeiro = true;
        for (std::size_t i : *achados) {
            usado[i] = true;
            ParCruzado par{n, r.escriturados[i], 0, {}};
            const bool autorizada = n.situacao == u"autorizada";
            par.diferenca = n.valor_total - par.escriturado.valor;
            if (!primeiro) {
                par.motivo = QStringLiteral("escriturada mais de uma vez no SPED");
            } else if (par.escriturado.cancelado()) {
                // A cancelled, denied or voided booking carries no values.
                par.diferenca = 0;
                // An authorised note against a cancelled booking is missing in full, so the
                // difference is its whole value. If the note is not authorised either, the pair
                // agrees with difference 0.
                if (autorizada) {
                    par.diferenca = n.valor_total;
                    par.motivo = QStringLiteral("autorizada no XML, %1 no SPED").arg(par.escriturado.situacao);
                }
            } else if (!autorizada) {
                // Reported even when the values match, because the status is what disagrees;
                // diferenca keeps the plain subtraction.
                par.motivo = QStringLiteral("%1 no XML, escriturada como %2").arg(n.situacao, par.escriturado.situacao);
            } else if (std::llabs(par.diferenca) > tolerancia) {
                // The limit itself is accepted: with tolerancia 1, a difference of 1 cent agrees
                // and 2 cents do not.
                par.motivo = QStringLiteral("diferença de valor");
            }
            primeiro = false;
            if (par.motivo.isEmpty()) conferem.push_back(std::move(par));
            else divergem.push_back(std::move(par));
        }
    }
    std::vector<const DocumentoEscriturado*> so_sped;
    // Collects the bookings no note claimed, whatever their status, in the order they were
    // extracted.
    for (std::size_t i = 0; i < r.escriturados.size(); ++i)
        if (!usado[i]) {
            so_sped.push_back(&r.escriturados[i]);
            r.valor_so_sped += r.escriturados[i].valor;
        }
    r.conferem = int(conferem.size());
    r.divergencias = int(divergem.size());
    r.so_xml = int(so_xml.size());
    r.so_sped = int(so_sped.size());
    planilha_cruzamento(destino, leitura, r, conferem, divergem, so_xml, so_sped);
    r.arquivo = destino;
    return r;
}

// ---- ECD trial balance ---------------------------------------------------------------

ResultadoBalancete balancete_da_ecd(const QString& caminho, const QString& destino, const Progresso& progresso) {
    avisar(progresso, QStringLiteral("Lendo a ECD..."));
    const LeituraSped leitura = ler_sped(caminho, progresso);
    // The plan is joined only after the pass, so an I155 may come before its I050. A repeated
    // account code overwrites the earlier entry.
    QHash<QString, ContaPlano> plano;
    std::vector<LinhaBalancete> linhas;
    leitura.percorrer_codigos({QStringLiteral("I050"), QStringLiteral("I155")}, [&](const RegistroSped& r) {
        if (r.registro == u"I050") {
            ContaPlano c;
            c.conta = campo(r, I050_COD_CTA);
            if (c.conta.isEmpty()) return true;
            c.descricao = campo(r, I050_CTA);
            c.nivel = campo(r, I050_NIVEL);
            c.superior = campo(r, I050_COD_CTA_SUP);
            // Only "S" marks a summary account; any other value, blank included, is taken as
            // analytic.
            c.tipo = campo(r, I050_IND_CTA) == u"S" ? QStringLiteral("sintética") : QStringLiteral("analítica");
            plano.insert(c.conta, c);
            return true;
        }
        LinhaBalancete l;
        l.conta = campo(r, I155_COD_CTA);
        if (l.conta.isEmpty()) return true;
        l.saldo_inicial = _valor_sped(campo(r, I155_VL_SLD_INI));
        // Balances are signed, debit positive and credit negative: 1.000,00 marked C becomes
        // -100000. The movements below are kept as read, in their own columns.
        if (campo(r, I155_IND_DC_INI) == u"C") l.saldo_inicial = -l.saldo_inicial;
        l.debito = _valor_sped(campo(r, I155_VL_DEB));
        l.credito = _valor_sped(campo(r, I155_VL_CRED));
        l.saldo_final = _valor_sped(campo(r, I155_VL_SLD_FIN));
        if (campo(r, I155_IND_DC_FIN) == u"C") l.saldo_final = -l.saldo_final;
        linhas.push_back(std::move(l));
        return true;
    });
    if (linhas.empty()) {
        QString m = QStringLiteral("Não encontrei saldos (registro I155) neste arquivo.\n\nO balancete é montado a partir da "
                                   "ECD — SPED Contábil. Confira se é esse o arquivo.");
        // The type is named only when it is known and is not ECD, because only then does it
        // explain the absence of balances.
        const QString tipo = tipo_lido(leitura);
        if (!tipo.isEmpty() && tipo != u"ECD") m += QStringLiteral("\n\nO arquivo escolhido é uma %1.").arg(tipo);
        throw Erro(m);
    }
    verificar_cancelamento();
    avisar(progresso, QStringLiteral("Montando o balancete..."));
    ResultadoBalancete r;
    // Accounts sort as text, so "1.10" comes before "1.2"; several balances of one account stay in
    // the order they were read.
    std::stable_sort(linhas.begin(), linhas.end(), [](const auto& a, const auto& b) { return a.conta < b.conta; });
    std::int64_t ini = 0, fim = 0;
    for (LinhaBalancete& l : linhas) {
        auto it = plano.constFind(l.conta);
        // An account missing from the plan keeps its line and its amounts still enter the totals;
        // a fixed note stands in for the description.
        if (it == plano.constEnd()) {
            l.no_plano = false;
            l.descricao = QStringLiteral("(conta fora do plano)");
            ++r.sem_plano;
        } else {
            l.descricao = it->descricao;
            l.nivel = it->nivel;
            l.tipo = it->tipo;
        }
        r.debito += l.debito;
        r.credito += l.credito;
        // Signed sums, so debit and credit balances offset: 500.00 debit and 500.00 credit give 0.
        ini += l.saldo_inicial;
        fim += l.saldo_final;
    }
    r.diferenca = r.debito - r.credito;
    // One cent either way still counts as closed; 2 cents do not.
    r.fecha = std::llabs(r.diferenca) <= 1;
    r.contas = int(linhas.size());
    r.plano = int(plano.size());
    r.empresa = leitura.identificacao.value(QStringLiteral("empresa"));

    Planilha p(destino);
    Aba& b = p.aba(QStringLiteral("Balancete"));
    b.larguras({20, 46, 8, 12, 16, 16, 16, 16, 12});
    b.cabecalho({QStringLiteral("Conta"), QStringLiteral("Descrição"), QStringLiteral("Nível"), QStringLiteral("Tipo"),
                 QStringLiteral("Saldo inicial"), QStringLiteral("Débito"), QStringLiteral("Crédito"),
                 QStringLiteral("Saldo final"), QStringLiteral("Natureza")});
    // The nature is read back from the sign of the final balance; zero is shown as devedor.
    for (const LinhaBalancete& l : linhas)
        b.linha({l.conta, l.descricao, l.nivel, l.tipo, Centavos{l.saldo_inicial}, Centavos{l.debito}, Centavos{l.credito},
                 Centavos{l.saldo_final}, l.saldo_final >= 0 ? QStringLiteral("devedor") : QStringLiteral("credor")});
    b.pular_linha();
    // The empty cells keep the sums under their own columns, the fifth to the eighth.
    b.linha_negrito({QStringLiteral("TOTAIS"), {}, {}, {}, Centavos{ini}, Centavos{r.debito}, Centavos{r.credito}, Centavos{fim}});
    // Printed even when the movement closes, so a tolerated cent remains visible.
    b.linha({QStringLiteral("Diferença débito − crédito"), {}, {}, {}, {}, Centavos{r.diferenca}});
    if (!r.fecha)
        b.linha_negrito({QStringLiteral("ATENÇÃO: o movimento não fecha — débitos e créditos deveriam somar o mesmo valor.")},
                        Destaque::Ruim);

    // A QHash has no defined order, so the plan is copied out and sorted. Codes are unique here,
    // which makes a plain sort repeatable.
    std::vector<ContaPlano> contas(plano.cbegin(), plano.cend());
    std::sort(contas.begin(), contas.end(), [](const auto& a, const auto& b) { return a.conta < b.conta; });
    Aba& pc = p.aba(QStringLiteral("Plano de contas"));
    pc.larguras({20, 50, 8, 12, 20});
    pc.cabecalho({QStringLiteral("Conta"), QStringLiteral("Descrição"), QStringLiteral("Nível"), QStringLiteral("Tipo"),
                  QStringLiteral("Conta superior")});
    for (const ContaPlano& c : contas) pc.linha({c.conta, c.descricao, c.nivel, c.tipo, c.superior});

    const auto& id = leitura.identificacao;
    Aba& rs = p.aba(QStringLiteral("Resumo"));
    rs.larguras({26, 46});
    rs.cabecalho({QStringLiteral("Campo"), QStringLiteral("Valor")});
    rs.linha({QStringLiteral("Empresa"), r.empresa});
    rs.linha({QStringLiteral("CNPJ"), id.value(QStringLiteral("cnpj"))});
    rs.linha({QStringLiteral("Período"), id.value(QStringLiteral("inicio")) + QStringLiteral(" a ") + id.value(QStringLiteral("fim"))});
    rs.linha({QStringLiteral("Contas no plano"), std::int64_t(r.plano)});
    rs.linha({QStringLiteral("Contas com saldo"), std::int64_t(r.contas)});
    rs.linha({QStringLiteral("Contas fora do plano"), std::int64_t(r.sem_plano)});
    rs.linha({QStringLiteral("Total de débitos"), Centavos{r.debito}});
    rs.linha({QStringLiteral("Total de créditos"), Centavos{r.credito}});
    rs.linha({QStringLiteral("Diferença"), Centavos{r.diferenca}});
    rs.linha({QStringLiteral("Situação"), r.fecha ? QStringLiteral("fecha") : QStringLiteral("NÃO FECHA")});
    p.salvar();
    r.arquivo = destino;
    return r;
}

}  // namespace arquedoc
