// The tools of this subsystem, as the catalogue lists them. Not built yet: their cards
// and the command line say so until each gets its call builder.
#include "ferramentas.h"

namespace arquedoc {

std::vector<Ferramenta> ferramentas_legal() {
    std::vector<Ferramenta> v;
    v.push_back(ainda_nao_disponivel(
        {.chave = "jurimetria", .titulo = "Jurimetria da carteira",
         .subtitulo = "Tempo médio, resultado por vara e por matéria, a partir da sua planilha",
         .etiqueta = "PROCESSO", .origem = "Planilha de controle dos processos",
         .tipos = {{"Planilha", "*.xlsx"}}, .sufixo = "jurimetria", .saida = ".xlsx"},
        {"dados", "Jurimetria da carteira", "Tempo médio e resultado por vara e matéria"}));

    v.push_back(ainda_nao_disponivel(
        {.chave = "processo_md", .titulo = "Processo digitalizado para Markdown",
         .subtitulo = "Autos digitalizados com OCR viram texto limpo, dividido por peça",
         .etiqueta = "AUTOS", .origem = "PDF do processo digitalizado", .tipos = {{"PDF", "*.pdf"}},
         .sufixo = "markdown", .saida = ".md", .sem_destino = true},
        {"autos", "Processo digitalizado para Markdown", "Autos com OCR viram texto limpo, por peça"}));

    v.push_back(ainda_nao_disponivel(
        {.chave = "certidao_oficial", .titulo = "Certidão do oficial de justiça",
         .subtitulo = "Extrai data, forma da citação e quem recebeu", .etiqueta = "CITAÇÃO",
         .origem = "Certidões em PDF", .tipos = {{"PDF", "*.pdf"}}, .sufixo = "citacoes",
         .saida = ".xlsx", .varios = true},
        {"certidao", "Certidão do oficial", "Data, forma da citação e quem recebeu"}));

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

    v.push_back(ainda_nao_disponivel(
        {.chave = "conferencia", .titulo = "Conferir antes de protocolar",
         .subtitulo = "Verifica o que costuma faltar — presença, não mérito", .etiqueta = "PETIÇÃO",
         .origem = "A peça (PDF)", .tipos = {{"PDF", "*.pdf"}}, .sufixo = "conferencia",
         .saida = ".pdf"},
        {"verificar", "Conferir antes de protocolar", "O que costuma faltar na peça"}));
    return v;
}

}  // namespace arquedoc
