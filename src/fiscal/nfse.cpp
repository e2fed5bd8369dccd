/*
 * Checks service invoices (NFS-e) read from XML for ISS and withholding inconsistencies,
 * optionally matches them with the A100 records of a SPED file, and writes the outcome to a
 * three-sheet workbook. apurar_nfse drives it: it sorts the documents, indexes the SPED by
 * document number, runs apontamentos_nfse on each kept note, adds up totals and fills the sheets.
 * Matching works only because both sides pass numbers and tax ids through the same normalising
 * helpers. Amounts are integer cents throughout.
 */
#include "fiscal/nfse.h"

#include "fiscal/cruzamentos.h"
#include "fiscal/reforma.h"

#include "comum/erro.h"
#include "comum/execucao.h"
#include "comum/numeros.h"
#include "comum/planilha.h"

#include <cstdlib>

namespace arquedoc {

// Compared as exact text with the trimmed item of the note, so an entry must be spelled the way
// the notes carry it. Being listed only raises a remark when the note shows no withholding.
const QStringList ITENS_COM_RETENCAO_USUAL = {
    QStringLiteral("7.02"),  QStringLiteral("7.04"),  QStringLiteral("7.05"),  QStringLiteral("7.09"),  QStringLiteral("7.10"),
    QStringLiteral("7.12"),  QStringLiteral("7.16"),  QStringLiteral("7.17"),  QStringLiteral("7.19"),  QStringLiteral("11.02"),
    QStringLiteral("17.05"), QStringLiteral("17.10"), QStringLiteral("20.01"), QStringLiteral("20.02"), QStringLiteral("20.03"),
};

namespace {

// Lets "000123" and "123" share one key. A text made only of zeros comes back unchanged rather
// than empty, so "000" stays "000".
QString sem_zeros(const QString& s) {
    qsizetype i = 0;
    while (i < s.size() && s.at(i) == QChar('0')) ++i;
    return i == s.size() ? s : s.mid(i);
}

// Drops punctuation and uppercases the rest, so "12.abc/0001" becomes "12ABC0001". Letters are
// kept, so an alphanumeric id is not cut short.
QString identificador(const QString& s) {
    QString r;
    for (QChar c : s)
        if (c.isDigit() || c.isLetter()) r += c.toUpper();
    return r;
}

// A record with fewer fields than expected yields an empty text instead of an out-of-range access.
// Only the upper bound is tested, so i must not be negative.
QString campo(const RegistroSped& r, int i) { return i < r.campos.size() ? r.campos.at(i).trimmed() : QString(); }

}  // namespace

// Builds the index in one pass over the records, which relies on each 0150 participant coming
// before the A100 that refers to it. The key is the document number without leading zeros.
QHash<QString, std::vector<ServicoEscriturado>> _valores_do_sped_por_documento(const LeituraSped& leitura) {
    QHash<QString, std::vector<ServicoEscriturado>> r;
    QHash<QString, QString> participantes;
    leitura.percorrer_codigos({QStringLiteral("0150"), QStringLiteral("A100")}, [&](const RegistroSped& x) {
        if (x.registro == u"0150") {
            // The CPF stands in when there is no CNPJ, so cnpj_participante can also hold a
            // person's id.
            QString doc = campo(x, O150_CNPJ);
            if (doc.isEmpty()) doc = campo(x, O150_CPF);
            // The first 0150 seen for a participant code wins; later repeats of the code are
            // ignored.
            if (!participantes.contains(campo(x, O150_COD_PART))) participantes.insert(campo(x, O150_COD_PART), identificador(doc));
            return true;
        }
        ServicoEscriturado s;
        s.numero = sem_zeros(campo(x, A100_NUM_DOC));
        // An unknown code gives an empty text, which apontamentos_nfse takes as permission to
        // match by number alone.
        s.cnpj_participante = participantes.value(campo(x, A100_COD_PART));
        s.valor = _valor_sped(campo(x, A100_VL_DOC));
        s.linha = x.linha;
        // Several invoices of one number (different providers) all stay.
        r[s.numero].push_back(std::move(s));
        return true;
    });
    return r;
}

// Returns one text per divergence, or an empty list. A null sped skips the cross-check altogether,
// while an empty map makes the note count as not located. valor_no_sped is written only when a
// booking is found, so the caller's initial value survives otherwise.
QStringList apontamentos_nfse(const DocumentoFiscal& nota, const QHash<QString, std::vector<ServicoEscriturado>>* sped,
                              std::int64_t* valor_no_sped) {
    const ServicoNfse& s = nota.servico;
    QStringList a;
    if (s.aliquota != 0) {
        // The rate is a percentage: a base of 100000 cents at 5 gives 5000 cents. A gap of up to 2
        // cents is accepted as rounding.
        const std::int64_t esperado = arredondar_inteiro_par(double(s.base) * s.aliquota / 100.0);
        if (std::llabs(esperado - s.iss) > 2)
            a << QStringLiteral("ISS destacado R$ %1, cálculo dá R$ %2").arg(texto_ponto2(s.iss), texto_ponto2(esperado));
    }
    // One cent of excess is tolerated: with a value of 10000, a base of 10001 passes and 10002 is
    // reported.
    if (s.base - s.valor > 1) a << QStringLiteral("base de cálculo maior que o valor do serviço");
    const QString item = s.item_lista.trimmed();
    if (ITENS_COM_RETENCAO_USUAL.contains(item) && !s.retido)
        a << QStringLiteral("item %1 — retenção do ISS pelo tomador é a regra usual e a nota não traz retenção").arg(item);
    // Both amounts must be nonzero, so a note that marks the withholding without stating its
    // amount is not compared against zero.
    if (s.retido && s.iss_retido && s.iss && std::llabs(s.iss_retido - s.iss) > 2)
        a << QStringLiteral("ISS retido R$ %1 diferente do destacado R$ %2").arg(texto_ponto2(s.iss_retido), texto_ponto2(s.iss));
    // 500000 cents is R$ 5.000,00, and the limit itself is included. Notes without a service item
    // are left out.
    if (s.valor >= 500000 && s.irrf == 0 && !item.isEmpty())
        a << QStringLiteral("acima de R$ 5.000 sem IRRF destacado — conferir se cabia retenção");
    if (sped) {
        const QString numero = sem_zeros(nota.numero.trimmed());
        // The booking's participant may be either side of the service, so provider, customer and
        // issuer are all accepted.
        const QStringList partes = {identificador(s.cnpj_prestador), identificador(s.cnpj_tomador),
                                    identificador(nota.cnpj_emitente)};
        // These pointers refer to elements inside the map, which must stay unchanged while they
        // are in use.
        std::vector<const ServicoEscriturado*> candidatos;
        auto it = sped->constFind(numero);
        if (it != sped->constEnd())
            for (const ServicoEscriturado& e : it.value())
                // A booking whose participant has no CNPJ (a person, or no 0150) is
                // matched by number alone.
                if (e.cnpj_participante.isEmpty() || partes.contains(e.cnpj_participante)) candidatos.push_back(&e);
        if (candidatos.empty()) {
            a << QStringLiteral("não localizada no SPED Contribuições");
        } else {
            const ServicoEscriturado* igual = nullptr;
            for (const ServicoEscriturado* e : candidatos)
                if (std::llabs(e->valor - s.valor) <= 2) igual = e;
            // A booking with the same value is preferred; failing that, the first in file order is
            // reported. For a note of 100000 with bookings of 90000 and 100001, the second is used
            // and no divergence appears.
            const ServicoEscriturado* usado = igual ? igual : candidatos.front();
            if (valor_no_sped) *valor_no_sped = usado->valor;
            if (!igual)
                a << QStringLiteral("valor no SPED R$ %1 difere da nota R$ %2").arg(texto_ponto2(usado->valor), texto_ponto2(s.valor));
        }
    }
    return a;
}

// Throws Erro when no note is left to check or the SPED is of an unsuitable type, both before the
// workbook is created. Totals cover only the notes that were checked.
ResultadoNfse apurar_nfse(const QString& origem, const QString& destino, const QString& caminho_sped, const Progresso& progresso) {
    avisar(progresso, QStringLiteral("Lendo as notas de serviço..."));
    LoteXml lote;
    try {
        lote = processar_xmls(origem, progresso);
    } catch (const Erro& e) {
        // Recognises the case by the start of the message, so this prefix must stay in step with
        // the text processar_xmls throws. Other errors go on unchanged.
        if (QString::fromUtf8(e.what()).startsWith(QStringLiteral("Nenhum arquivo XML"))) throw Erro(QStringLiteral("Nenhum XML encontrado."));
        throw;
    }
    ResultadoNfse r;
    r.falhas = lote.falhas;
    // Points into lote.notas, so lote must stay alive and unmodified until the last sheet is
    // filled.
    std::vector<const DocumentoFiscal*> notas;
    for (const DocumentoFiscal& d : lote.notas) {
        // The order of the tests decides the counter: each document lands in exactly one group,
        // and a cancelled note with zero value counts as cancelled.
        if (d.tipo != u"NFS-e") ++r.outros;
        else if (d.situacao != u"autorizada") ++r.canceladas;
        else if (d.servico.valor == 0) ++r.sem_valor;
        else notas.push_back(&d);
    }
    if (notas.empty())
        throw Erro(QStringLiteral("Nenhuma NFS-e reconhecida.\n\nA leitura procura campos como ValorServicos, Aliquota e ValorIss em "
                                  "qualquer profundidade. Se o padrão do município usa outros nomes, guarde um arquivo para "
                                  "que o reconhecimento seja calibrado."));
    QHash<QString, std::vector<ServicoEscriturado>> sped;
    const bool com_sped = !caminho_sped.trimmed().isEmpty();
    if (com_sped) {
        verificar_cancelamento();
        avisar(progresso, QStringLiteral("Lendo o SPED Contribuições..."));
        const LeituraSped leitura = ler_sped(caminho_sped.trimmed());
        sped = _valores_do_sped_por_documento(leitura);
        const QString tipo = leitura.identificacao.value(QStringLiteral("tipo"));
        // The type is questioned only when no A100 was found. An EFD-Contribuições without A100 is
        // accepted, and its notes are then all reported as not located.
        if (sped.isEmpty() && !tipo.isEmpty() && tipo != u"EFD-Contribuições")
            throw Erro(QStringLiteral("O arquivo do SPED escolhido é uma %1, sem registros A100.\n\nO cruzamento das notas de "
                                      "serviço usa a EFD-Contribuições.")
                           .arg(tipo));
    }
    avisar(progresso, QStringLiteral("Conferindo..."));
    struct Conferida {
        const DocumentoFiscal* nota;
        QStringList apontamentos;
        // -1 means no booking was found, which keeps it apart from a booking whose value is 0.
        std::int64_t no_sped = -1;
    };
    std::vector<Conferida> conferidas;
    for (std::size_t k = 0; k < notas.size(); ++k) {
        if ((k + 1) % 20 == 0) verificar_cancelamento();
        const DocumentoFiscal& d = *notas[k];
        const ServicoNfse& s = d.servico;
        Conferida c{&d, {}, -1};
        c.apontamentos = apontamentos_nfse(d, com_sped ? &sped : nullptr, &c.no_sped);
        ++r.notas;
        // Counts notes with at least one remark, not the remarks themselves.
        if (!c.apontamentos.isEmpty()) ++r.apontamentos;
        r.servicos += s.valor;
        r.iss += s.iss;
        r.retido += s.iss_retido;
        r.federais += s.irrf + s.pis + s.cofins + s.csll + s.inss;
        conferidas.push_back(std::move(c));
    }
    Planilha p(destino);
    Aba& rs = p.aba(QStringLiteral("Resumo"));
    rs.larguras({32, 18});
    rs.cabecalho({QStringLiteral("Indicador"), QStringLiteral("Valor")});
    rs.linha({QStringLiteral("Notas lidas"), std::int64_t(r.notas)});
    rs.linha({QStringLiteral("Notas com apontamento"), std::int64_t(r.apontamentos)});
    rs.linha({QStringLiteral("Valor dos serviços"), Centavos{r.servicos}});
    rs.linha({QStringLiteral("ISS destacado"), Centavos{r.iss}});
    rs.linha({QStringLiteral("ISS retido pelo tomador"), Centavos{r.retido}});
    rs.linha({QStringLiteral("Retenções federais"), Centavos{r.federais}});
    // Weighted by value, not a mean of the rates: 5000 of ISS over 100000 of services gives 5.0.
    // The test avoids dividing by zero when the values add up to nothing.
    rs.linha({QStringLiteral("Alíquota média"), r.servicos ? arredondar_par(double(r.iss) / double(r.servicos) * 100, 2) : 0.0});
    rs.linha({QStringLiteral("SPED conferido"), com_sped ? QStringLiteral("sim") : QStringLiteral("não")});
    // What was left out is said, not dropped in silence.
    rs.linha({QStringLiteral("Notas sem valor de serviço (fora)"), std::int64_t(r.sem_valor)});
    rs.linha({QStringLiteral("Notas canceladas (fora)"), std::int64_t(r.canceladas)});
    rs.linha({QStringLiteral("Documentos que não são NFS-e (fora)"), std::int64_t(r.outros)});
    rs.linha({QStringLiteral("Arquivos que não puderam ser lidos"), std::int64_t(r.falhas.size())});
    for (const QString& f : r.falhas) rs.linha({QStringLiteral("Não lido"), f}, Destaque::Ruim);
    Aba& ap = p.aba(QStringLiteral("Apuração"));
    // Widths, headings and row cells are matched by position, 19 of each, so a new column must be
    // added in all three places.
    ap.larguras({10, 11, 12, 28, 28, 8, 40, 12, 12, 9, 11, 11, 10, 10, 10, 10, 10, 13, 60});
    ap.cabecalho({QStringLiteral("Número"), QStringLiteral("Data"), QStringLiteral("Competência"), QStringLiteral("Prestador"),
                  QStringLiteral("Tomador"), QStringLiteral("Item"), QStringLiteral("Descrição"), QStringLiteral("Valor"),
                  QStringLiteral("Base"), QStringLiteral("Alíquota"), QStringLiteral("ISS"), QStringLiteral("ISS retido"),
                  QStringLiteral("IRRF"), QStringLiteral("PIS"), QStringLiteral("COFINS"), QStringLiteral("CSLL"),
                  QStringLiteral("INSS"), QStringLiteral("Valor no SPED"), QStringLiteral("Apontamentos")});
    for (const Conferida& c : conferidas) {
        const DocumentoFiscal& d = *c.nota;
        const ServicoNfse& s = d.servico;
        // Falls back to the first seven characters of the service's own field, so "2024-03-15"
        // would show as "2024-03".
        const QString competencia = !d.competencia.isEmpty() ? d.competencia : s.competencia.left(7);
        ap.linha({d.numero, d.data.isEmpty() ? s.data_bruta : d.data, competencia, s.prestador, s.tomador, s.item_lista,
                  s.descricao, Centavos{s.valor}, Centavos{s.base}, arredondar_par(s.aliquota, 4), Centavos{s.iss},
                  Centavos{s.iss_retido}, Centavos{s.irrf}, Centavos{s.pis}, Centavos{s.cofins}, Centavos{s.csll},
                  Centavos{s.inss}, c.no_sped >= 0 ? Celula{Centavos{c.no_sped}} : Celula{},
                  c.apontamentos.join(QStringLiteral(" | "))},
                 c.apontamentos.isEmpty() ? Destaque::Nenhum : Destaque::Alerta);
    }
    Aba& lista = p.aba(QStringLiteral("Apontamentos"));
    lista.larguras({10, 11, 28, 12, 70});
    lista.cabecalho({QStringLiteral("Número"), QStringLiteral("Data"), QStringLiteral("Prestador"), QStringLiteral("Valor"),
                     QStringLiteral("Apontamento")});
    // One row per remark: a note with three remarks takes three rows, and a note without any does
    // not appear here.
    for (const Conferida& c : conferidas)
        for (const QString& x : c.apontamentos)
            lista.linha({c.nota->numero, c.nota->data, c.nota->servico.prestador, Centavos{c.nota->servico.valor}, x});
    p.leia_antes(QStringLiteral("COMO LER OS APONTAMENTOS"),
                 {QString(), QStringLiteral("Cada linha aponta uma divergência a EXAMINAR — não é uma"),
                  QStringLiteral("conclusão sobre o tributo devido."), QString(),
                  QStringLiteral("A obrigação de reter o ISS depende da lei do município do"),
                  QStringLiteral("tomador e da natureza do serviço. A lista de itens usada aqui"),
                  QStringLiteral("segue o art. 3º da LC 116/2003 como referência, mas a decisão"),
                  QStringLiteral("sobre cada caso é do contador.")},
                 OpcoesLeiaAntes{.largura = 70});
    p.salvar();
    // Set only after saving, so a failure in salvar leaves by exception and no result names a file
    // that was not written.
    r.arquivo = destino;
    return r;
}

}  // namespace arquedoc
