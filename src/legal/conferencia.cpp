/*
 * Checks a petition and its attachments before filing and can lay the result out as a PDF report.
 * The text of the petition is reduced to one plain string and a lower-cased copy, and most items
 * are pattern or word searches in those two; attachments are judged by name and number alone. Each
 * item records whether it passed and whether failing it is serious, and the totals are derived
 * from that list at the end. The report runs the same check itself and draws the items in the
 * order they were added.
 */
#include "legal/conferencia.h"

#include "comum/arquivos.h"
#include "comum/constantes.h"
#include "comum/documentos.h"
#include "comum/execucao.h"
#include "comum/relatorio.h"
#include "comum/texto.h"
#include "legal/padroes.h"
#include "markdown/texto_por_pagina.h"
#include "pdf/otimizacao.h"

#include <QFileInfo>
#include <QSet>

namespace arquedoc {

namespace {

bool contem_algum(const QString& texto, std::initializer_list<const char*> palavras) {
    for (const char* p : palavras)
        if (texto.contains(QString::fromUtf8(p))) return true;
    return false;
}

// With 2 pages over and the file over its limit, both facts are joined in one phrase; with 0 pages
// over, only the file limit is named. The optional limit is tested before it is dereferenced.
QString detalhe_do_tamanho(const VerificacaoPaginas& v, const PerfilTribunal& perfil) {
    if (v.conforme) return QStringLiteral("todas as páginas dentro");
    const int k = int(v.excedentes.size());
    // A file over the file limit may have every page within the page limit: say what
    // is over, never "0 página(s)".
    if (v.arquivo_excede && perfil.mb_arquivo) {
        const QString arquivo = QStringLiteral("arquivo acima de %1 MB").arg(numero_curto(*perfil.mb_arquivo));
        return k > 0 ? arquivo + QStringLiteral(" e %1 página(s) acima").arg(k) : arquivo;
    }
    return QStringLiteral("%1 página(s) acima do limite").arg(k);
}

QString cortar(const QString& s, int n) { return s.size() > n ? s.left(n) : s; }

}  // namespace

ResultadoConferencia conferir_antes_de_protocolar(const QString& peca, const QStringList& anexos,
                                                  const std::optional<PerfilTribunal>& perfil_escolhido,
                                                  const Progresso& progresso) {
    // Without a chosen profile the first entry of PERFIS_TRIBUNAL applies, so the order of that
    // table sets the default.
    const PerfilTribunal perfil = perfil_escolhido.value_or(PERFIS_TRIBUNAL[0].perfil);
    avisar(progresso, QStringLiteral("Lendo a peça..."));
    // A file that is not a readable PDF fails here, in the words every tool uses.
    paginas_pdf(peca);
    const QStringList paginas = texto_por_pagina(peca);
    verificar_cancelamento();
    // Pages are joined with a blank, so the last word of one page does not fuse with the first of
    // the next and a phrase split between them can still be found.
    const QString plano = simplificar(paginas.join(QChar(' ')));
    const QString minusculo = plano.toLower();

    ResultadoConferencia r;
    r.paginas = int(paginas.size());
    r.anexos = int(anexos.size());
    auto item = [&](const char* nome, bool ok, const QString& detalhe, bool grave) {
        r.itens.push_back({QString::fromUtf8(nome), ok, detalhe, grave});
    };

    const QString cnj = achar(plano, PADRAO_CNJ(), 0);
    item("Número do processo indicado", !cnj.isEmpty(), cnj.isEmpty() ? QStringLiteral("não encontrado na peça") : cnj, false);

    // The phrase alone decides whether the item passes; the amount is only shown as detail. "valor
    // da causa: R$ 12.500,00" yields "12.500,00", and the detail may stay empty although the item
    // passes.
    item("Valor da causa indicado", minusculo.contains(QStringLiteral("valor da causa")),
         achar(plano, QStringLiteral(R"(valor da causa[\s:R$]*([\d.]+,\d{2}))")), true);

    // The guarded patterns: a mobile number (98765-4321) or a CPF without separators
    // holds eight digits in a row, but is no CEP.
    item("Endereço da parte na peça", PADRAO_CEP_P().match(plano).hasMatch(), QStringLiteral("procurado por CEP"), true);

    item("Qualificação com CPF ou CNPJ",
         PADRAO_CPF_P().match(plano).hasMatch() || PADRAO_CNPJ_P().match(plano).hasMatch(), QString(), true);

    item("Advogado identificado com OAB", PADRAO_OAB().match(plano).hasMatch(), QString(), true);

    item("Pedido formulado", contem_algum(minusculo, {"requer", "pede deferimento", "pugna", "postula"}), QString(), true);

    bool procuracao = false;
    // The stem "procura" matches the file name with or without the cedilla and tilde that follow
    // it.
    for (const QString& a : anexos)
        if (nome_base(a).toLower().contains(QStringLiteral("procura"))) procuracao = true;
    item("Procuração entre os documentos", procuracao, QStringLiteral("procurada pelo nome do arquivo"), true);

    // Cited numbers as written: "Doc. 3" and "doc 03" are two.
    static const QRegularExpression citado = padrao(QStringLiteral(R"(doc\.?\s*(\d{1,2}))"));
    // Compares how many different numbers are cited with how many files are attached, not which
    // ones: "doc. 1", "doc. 2" and "doc. 1" again count as two and need two attachments. A
    // petition citing none passes.
    QSet<QString> citados;
    for (auto it = citado.globalMatch(minusculo); it.hasNext();) citados.insert(it.next().captured(1));
    item("Documentos citados foram anexados", citados.isEmpty() || r.anexos >= citados.size(),
         QStringLiteral("%1 citado(s), %2 anexo(s)").arg(citados.size()).arg(r.anexos), true);

    item("Indício de assinatura na peça", contem_algum(minusculo, {"assinado digitalmente", "advogado", "oab"}),
         QStringLiteral("confira a assinatura digital no arquivo final"), false);

    avisar(progresso, QStringLiteral("Conferindo o tamanho..."));
    const VerificacaoPaginas v = verificar_paginas(peca, perfil);
    item("Tamanho dentro do limite (perfil)", v.conforme, detalhe_do_tamanho(v, perfil), true);

    // Exactly 200 characters still fails; a few stray words are not taken for a text layer.
    const bool pesquisavel = plano.size() > 200;
    item("Peça pesquisável (tem camada de texto)", pesquisavel,
         pesquisavel ? QString() : QStringLiteral("documento sem texto não permite busca nem cópia"), true);

    for (const ItemConferencia& i : r.itens)
        if (!i.ok) {
            r.pendentes.push_back(i);
            if (i.grave) ++r.graves;
        }
    // Pending items that are not serious do not block: one missing case number gives one entry in
    // pendentes, graves 0 and conforme true.
    r.conforme = r.graves == 0;
    return r;
}

ResultadoConferencia relatorio_conferencia(const QString& peca, const QStringList& anexos, const QString& destino,
                                           const std::optional<PerfilTribunal>& perfil, const Progresso& progresso) {
    ResultadoConferencia r = conferir_antes_de_protocolar(peca, anexos, perfil, progresso);
    const Cor verde{0.06, 0.5, 0.35}, vermelho{0.75, 0.1, 0.1}, ambar{0.7, 0.45, 0};
    const double margem = 20.0;
    Relatorio rel;
    rel.nova_pagina();
    const double direita = rel.largura() - margem;
    // y is measured from the bottom and decreases down the page. On a page 297 high it starts at
    // 277, the first item lands at 256 and each row takes 6.4.
    double y = rel.altura() - margem;
    rel.texto(margem, y, QStringLiteral("CONFERÊNCIA ANTES DE PROTOCOLAR"), Fonte::Negrito, 15);
    y -= 6;
    rel.texto(margem, y,
              nome_base(peca) + SEPARADOR + QStringLiteral("%1 página(s)").arg(r.paginas) + SEPARADOR +
                  QStringLiteral("%1 anexo(s)").arg(r.anexos),
              Fonte::Normal, 9, Cor::cinza(0.35));
    y -= 6;
    rel.linha(margem, y, direita, y, 1.0);
    y -= 9;
    for (const ItemConferencia& i : r.itens) {
        // Breaks the page before drawing, so a row never starts below 44.
        if (y < margem + 24) {
            rel.nova_pagina();
            y = rel.altura() - margem;
        }
        // Three outcomes: a failed item reads "FALTA" only when it is serious, otherwise
        // "conferir".
        const QString marca = i.ok ? QStringLiteral("OK") : i.grave ? QStringLiteral("FALTA") : QStringLiteral("conferir");
        rel.texto(margem, y, marca, Fonte::Negrito, 9, i.ok ? verde : i.grave ? vermelho : ambar);
        rel.texto(margem + 22, y, cortar(i.item, 62), Fonte::Normal, 10);
        // 45: the fixed detail of the signature item is that long, and would lose its last letter.
        if (!i.detalhe.isEmpty()) rel.texto_direita(direita, y, cortar(i.detalhe, 45), Fonte::Normal, 8, Cor::cinza(0.45));
        y -= 6.4;
    }
    // The two closing lines need 10 units together, so they move to a new page as a pair. The
    // extra 6 cancels the subtraction that follows, placing the first line exactly at the top
    // margin.
    if (y - 10 < margem) {
        rel.nova_pagina();
        y = rel.altura() - margem + 6;
    }
    y -= 6;
    rel.texto(margem, y,
              QStringLiteral("Esta conferência verifica PRESENÇA, não mérito: se o dado está na peça, não se está correto."),
              Fonte::Italico, 8, Cor::cinza(0.4));
    y -= 4;
    rel.texto(margem, y, QStringLiteral("Nenhum item aqui substitui a leitura final do advogado antes do protocolo."),
              Fonte::Italico, 8, Cor::cinza(0.4));
    rel.salvar(destino);
    // Set after the save, so a result carrying a path belongs to a report whose save call
    // returned.
    r.arquivo = destino;
    return r;
}

}  // namespace arquedoc
