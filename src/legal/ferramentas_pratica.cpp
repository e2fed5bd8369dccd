// Day-to-day practice: pre-filing check, bailiff certificates and portfolio figures.
#include "ferramentas.h"

namespace arquedoc {

std::vector<Ferramenta> ferramentas_legal_pratica() {
    std::vector<Ferramenta> v;
    v.push_back(ainda_nao_disponivel(
        {.chave = "jurimetria", .titulo = "Jurimetria da carteira",
         .subtitulo = "Tempo médio, resultado por vara e por matéria, a partir da sua planilha",
         .etiqueta = "PROCESSO", .origem = "Planilha de controle dos processos",
         .tipos = {{"Planilha", "*.xlsx"}}, .sufixo = "jurimetria", .saida = ".xlsx"},
        {"dados", "Jurimetria da carteira", "Tempo médio e resultado por vara e matéria"}));

    v.push_back(ainda_nao_disponivel(
        {.chave = "certidao_oficial", .titulo = "Certidão do oficial de justiça",
         .subtitulo = "Extrai data, forma da citação e quem recebeu", .etiqueta = "CITAÇÃO",
         .origem = "Certidões em PDF", .tipos = {{"PDF", "*.pdf"}}, .sufixo = "citacoes",
         .saida = ".xlsx", .varios = true},
        {"certidao", "Certidão do oficial", "Data, forma da citação e quem recebeu"}));

    v.push_back(ainda_nao_disponivel(
        {.chave = "conferencia", .titulo = "Conferir antes de protocolar",
         .subtitulo = "Verifica o que costuma faltar — presença, não mérito", .etiqueta = "PETIÇÃO",
         .origem = "A peça (PDF)", .tipos = {{"PDF", "*.pdf"}}, .sufixo = "conferencia",
         .saida = ".pdf"},
        {"verificar", "Conferir antes de protocolar", "O que costuma faltar na peça"}));
    return v;
}

}  // namespace arquedoc
