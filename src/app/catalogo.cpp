/*
 * Holds the fixed order of tool keys and turns an entry's file types into text for Qt file
 * dialogs. The filter text is built from the label and pattern pairs, so both views of the types
 * keep the same order.
 */
#include "app/catalogo.h"

namespace arquedoc {

// The header's extern declaration gives this const external linkage; a namespace-scope const is
// otherwise private to its file.
const QStringList ORDEM_CATALOGO = {
    "ocr", "otimizar", "juntar", "numerar", "tarjar", "tabelas", "verificar", "pdfa", "certidao",
    "comparar", "cronologia", "lote_ocr", "processo", "assinar", "conferir_assinatura", "paginas",
    "dividir", "girar", "reordenar", "metadados", "carimbar", "destacar", "separadores", "dados",
    "imagens_pdf", "senha", "abrir_senha", "word", "protocolo", "assinar_lote", "renomear",
    "transcrever", "xml_planilha", "xml_organizar", "xml_numeracao", "chave_acesso",
    "extrato_planilha", "extrato_ofx", "conciliar", "livro_caixa", "sped_ler", "sped_comparar",
    "separar_documento", "guias", "certidoes", "painel_falta", "cruzar_sped", "balancete",
    "repasse", "auditoria_rtc", "espelho_rtc", "comparativo_rtc", "prontidao_rtc",
    "exportar_contabil", "jurimetria", "processo_md", "dossie", "certidao_oficial", "nfse",
    "credito", "qualificacao", "ficha_processo", "tabela_docs", "cronologia_folha", "clausulas",
    "valores_doc", "enderecos", "conferencia", "whatsapp",
};

std::vector<std::pair<QString, QString>> EntradaCatalogo::lista_tipos() const {
    std::vector<std::pair<QString, QString>> r;
    for (const TipoArquivo& t : tipos) r.emplace_back(t.rotulo, t.padroes);
    return r;
}

QString EntradaCatalogo::filtro_dialogo() const {
    QStringList partes;
    // An entry without types yields just the all-files filter, since this loop then adds nothing.
    for (const auto& [rotulo, padroes] : lista_tipos()) partes << QStringLiteral("%1 (%2)").arg(rotulo, padroes);
    partes << QStringLiteral("Todos os arquivos (*.*)");
    return partes.join(QStringLiteral(";;"));
}

}  // namespace arquedoc
