// Party qualification, case sheet and the evidence tables drawn from documents.
#include "ferramentas.h"

namespace arquedoc {

std::vector<Ferramenta> ferramentas_legal_pecas() {
    std::vector<Ferramenta> v;
    v.push_back(ainda_nao_disponivel(
        {.chave = "qualificacao", .titulo = "Qualificação das partes",
         .subtitulo = "Extrai nome, documento, estado civil e endereço dos documentos",
         .etiqueta = "PETIÇÃO", .origem = "Documentos da parte",
         .tipos = {{"Documentos", "*.pdf *.docx *.txt"}}, .sufixo = "qualificacao", .saida = ".pdf",
         .varios = true},
        {"cliente", "Qualificação das partes", "Nome, documento, estado civil e endereço"}));

    v.push_back(ainda_nao_disponivel(
        {.chave = "ficha_processo", .titulo = "Ficha do processo",
         .subtitulo = "Número, vara, comarca, classe, partes e valor da causa",
         .etiqueta = "PETIÇÃO", .origem = "Documentos dos autos",
         .tipos = {{"Documentos", "*.pdf *.docx *.txt"}}, .sufixo = "ficha", .saida = ".pdf",
         .varios = true},
        {"processo", "Ficha do processo", "Número, vara, partes e valor da causa"}));

    v.push_back(ainda_nao_disponivel(
        {.chave = "tabela_docs", .titulo = "Tabela de documentos",
         .subtitulo = "Relação numerada pronta para o tópico dos documentos", .etiqueta = "PETIÇÃO",
         .origem = "Documentos que instruem, na ordem",
         .tipos = {{"Documentos", "*.pdf *.docx *.jpg *.png"}}, .sufixo = "documentos",
         .saida = ".xlsx", .varios = true},
        {"anexos", "Tabela de documentos", "Relação numerada pronta para a peça"}));

    v.push_back(ainda_nao_disponivel(
        {.chave = "cronologia_folha", .titulo = "Cronologia com folha",
         .subtitulo = "Datas em ordem, com o trecho e a folha de origem", .etiqueta = "PETIÇÃO",
         .origem = "Documentos a percorrer", .tipos = {{"Documentos", "*.pdf *.docx *.txt"}},
         .sufixo = "cronologia", .saida = ".xlsx", .varios = true},
        {"cronologia", "Cronologia com folha", "Datas em ordem, com o trecho e a folha"}));

    v.push_back(ainda_nao_disponivel(
        {.chave = "clausulas", .titulo = "Extrair cláusulas",
         .subtitulo = "Lista numerada das cláusulas com o texto e a página", .etiqueta = "PETIÇÃO",
         .origem = "Contrato", .tipos = {{"Documento", "*.pdf *.docx"}}, .sufixo = "clausulas",
         .saida = ".xlsx"},
        {"destacar", "Extrair cláusulas", "Cláusulas numeradas com texto e página"}));

    v.push_back(ainda_nao_disponivel(
        {.chave = "valores_doc", .titulo = "Valores documentados",
         .subtitulo = "Cada valor com data, origem e folha, e a soma", .etiqueta = "PETIÇÃO",
         .origem = "Documentos a varrer", .tipos = {{"Documentos", "*.pdf *.docx *.txt"}},
         .sufixo = "valores", .saida = ".xlsx", .varios = true},
        {"dados", "Valores documentados", "Cada valor com data, origem e folha"}));

    v.push_back(ainda_nao_disponivel(
        {.chave = "enderecos", .titulo = "Endereços para citação",
         .subtitulo = "Todos os endereços, com a fonte e a data de cada um", .etiqueta = "PETIÇÃO",
         .origem = "Documentos da parte contrária", .tipos = {{"Documentos", "*.pdf *.docx *.txt"}},
         .sufixo = "enderecos", .saida = ".xlsx", .varios = true},
        {"buscar", "Endereços para citação", "Endereços com a fonte e a data"}));
    return v;
}

}  // namespace arquedoc
