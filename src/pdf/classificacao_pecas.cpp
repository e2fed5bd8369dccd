/*
 * Assigns a file to a document group by looking for known marks in its name; the content is not
 * opened. One table, built on first use, holds groups and marks, and the classifier scans it from
 * top to bottom, so the table's order is also its priority.
 */
#include "pdf/classificacao_pecas.h"

#include "comum/arquivos.h"
#include "comum/texto.h"

namespace arquedoc {

const std::vector<TipoDePeca>& TIPOS_DE_PECA_DOSSIE() {
    // Many marks come both with and without accents because lower-casing keeps accents: "petição"
    // does not contain "peticao".
    static const std::vector<TipoDePeca> t = {
        {QStringLiteral("Procurações e substabelecimentos"),
         {"procuracao", "procuração", "substabelecimento", "mandato"}},
        {QStringLiteral("Contratos"), {"contrato", "aditivo", "distrato", "termo de"}},
        {QStringLiteral("Documentos pessoais e societários"),
         {"rg", "cpf", "cnpj", "contrato social", "identidade", "comprovante de residencia", "cartao cnpj",
          "certidao simplificada"}},
        {QStringLiteral("Peças processuais"),
         {"inicial", "peticao", "petição", "contestacao", "contestação", "sentenca", "sentença", "acordao", "acórdão",
          "recurso", "agravo", "apelacao", "apelação", "despacho", "decisao", "decisão", "processo"}},
        {QStringLiteral("Comprovantes e pagamentos"),
         {"comprovante", "recibo", "pagamento", "deposito", "depósito", "guia", "darf", "das", "boleto", "extrato",
          "nota fiscal"}},
        {QStringLiteral("Certidões"), {"certidao", "certidão", "cnd", "negativa"}},
        {QStringLiteral("Correspondência e notificações"),
         {"notificacao", "notificação", "email", "e-mail", "carta", "whatsapp", "mensagem"}},
    };
    return t;
}

QString classificar_peca(const QString& caminho) {
    // Composed form: a name written decomposed (as some systems store it) still
    // holds "procuração".
    const QString nome = nfc(nome_base(caminho)).toLower();
    // "comprovante de residencia.pdf" stops at the personal documents, though the later payments
    // group also holds "comprovante"; reordering groups changes results.
    for (const TipoDePeca& t : TIPOS_DE_PECA_DOSSIE())
        for (const QString& m : t.marcas)
            if (nome.contains(m)) return t.grupo;
    return OUTROS_DOCUMENTOS;
}

}  // namespace arquedoc
