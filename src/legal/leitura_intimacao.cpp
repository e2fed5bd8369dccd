// Reading a court notice PDF into the reading fields of the register.
#include "comum/documentos.h"
#include "comum/erro.h"
#include "comum/texto.h"
#include "legal/intimacoes.h"
#include "legal/padroes.h"
#include "markdown/texto_por_pagina.h"
#include "pdf/certidao.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>

namespace arquedoc {

namespace {

// Thrown by ler_intimacao when the joined pages hold fewer than 30 characters once trimmed.
const QString SEM_TEXTO = QStringLiteral("Este arquivo não tem texto — se for digitalizado, aplique o OCR antes.");

// Ties a member of IntimacaoLida to the pattern that fills it, so ler_intimacao sets these fields
// in one loop; a new field of this kind needs only a row in CAMPOS().
struct Campo {
    QString IntimacaoLida::*campo;
    QRegularExpression padrao;
};

// Each field is group 1 of the first match in the flat text, ignoring case.
const std::vector<Campo>& CAMPOS() {
    // Built once, on first use. The date patterns allow up to 40 non-digits between word and date:
    // "publicado no diário em 05/03/2024" gives 05/03/2024.
    static const std::vector<Campo> c = {
        {&IntimacaoLida::disponibilizacao,
         padrao(QStringLiteral(R"(disponibiliza(?:d[oa]|ção|cao)[^\d]{0,40}(\d{2}/\d{2}/\d{4}))"))},
        {&IntimacaoLida::publicacao, padrao(QStringLiteral(R"(publica(?:ção|cao|d[oa])[^\d]{0,40}(\d{2}/\d{2}/\d{4}))"))},
        {&IntimacaoLida::orgao,
         padrao(QStringLiteral(
             R"(((?:\d+[ªº]?\s*)?(?:vara|juizado|turma|câmara|camara|seção|secao)(?:\s+[a-zà-ÿ]+){0,3}))"))},
        {&IntimacaoLida::comarca, padrao(QStringLiteral(R"((?:comarca|foro)\s+(?:de\s+|regional\s+)?([^,;.\n]{2,40}))"))},
        {&IntimacaoLida::classe,
         padrao(QStringLiteral(
             R"((?:classe|ação|acao)\s*(?:[–-]\s*assunto)?[\s:–-]+(?:assunto[\s:]+)?([^,;\n]{4,70}))"))},
        {&IntimacaoLida::autor, padrao(QStringLiteral(R"((?:exequente|requerente|autor|reclamante)[\s:]+([^,;\n]{3,60}))"))},
        {&IntimacaoLida::reu, padrao(QStringLiteral(R"((?:executado|requerido|réu|reu|reclamado)[\s:]+([^,;\n]{3,60}))"))},
    };
    return c;
}

// Three tries, from the surest to the loosest: the text after the label, the first long quoted
// passage, then the first 400 characters. The first non-empty one wins.
QString teor_do_ato(const QString& plano) {
    static const QRegularExpression depois_do_rotulo =
        padrao(QStringLiteral("teor do ato[\\s:]+[\"\u201C]?([^\"\u201D]{20,600})"));
    // Without the label a quotation needs 40 characters instead of 20, so a short quoted phrase is
    // not taken for the content.
    static const QRegularExpression entre_aspas = padrao(QStringLiteral("[\"\u201C]([^\"\u201D]{40,600})[\"\u201D]"));
    QString t = achar(plano, depois_do_rotulo);
    if (t.isEmpty()) t = achar(plano, entre_aspas);
    if (t.isEmpty()) t = cortar(plano, 400);
    return cortar(simplificar(t), 600);
}

// Distinct registrations in text order. The cut to six comes after the sort, so the six kept are
// the first sorted, not the first in the notice.
QString advogados(const QString& plano) {
    QStringList v;
    for (auto it = PADRAO_OAB().globalMatch(plano); it.hasNext();) {
        const auto m = it.next();
        if (m.captured(2).isEmpty()) continue;  // "OAB/SP" alone is no registration
        const QString o = simplificar(m.captured(0));
        if (!v.contains(o)) v << o;
    }
    std::sort(v.begin(), v.end());
    return v.mid(0, 6).join(QStringLiteral(", "));
}

}  // namespace

// Case numbers are sought in the raw text, the other fields in the simplified one. Throws Erro
// when there is too little text to read.
IntimacaoLida ler_intimacao(const QString& caminho, const Progresso& progresso) {
    progresso(QStringLiteral("Lendo o documento..."));
    const QStringList paginas = texto_por_pagina(caminho);
    // An unreadable file says why (damaged, locked...), not that it has no text.
    if (paginas.isEmpty() && caminho.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive)) paginas_pdf(caminho);
    const QString texto = paginas.join(QChar('\n'));
    if (texto.trimmed().size() < 30) throw Erro(SEM_TEXTO);
    const QString plano = simplificar(texto);

    IntimacaoLida n;
    for (auto it = PADRAO_CNJ().globalMatch(texto); it.hasNext();) {
        const QString p = it.next().captured(0);
        if (!n.processos.contains(p)) n.processos << p;
    }
    // value(0) gives an empty string when no case number was found.
    n.processo = n.processos.value(0);
    for (const Campo& c : CAMPOS()) n.*c.campo = achar(plano, c.padrao).trimmed();
    if (n.publicacao.isEmpty()) {
        // Each match overwrites the one before, so the last date in the text stays.
        for (auto it = PADRAO_DATA().globalMatch(plano); it.hasNext();) n.publicacao = it.next().captured(0);
    }
    n.advogados = advogados(plano);
    n.teor = teor_do_ato(plano);
    n.arquivo = QFileInfo(caminho).fileName();
    n.caminho = QFileInfo(caminho).absoluteFilePath();
    n.hash = hash_arquivo(caminho);
    return n;
}

}  // namespace arquedoc
