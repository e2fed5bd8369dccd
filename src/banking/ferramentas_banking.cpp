// The tools of this subsystem, as the catalogue lists them. Not built yet: their cards
// and the command line say so until each gets its call builder.
#include "ferramentas.h"

namespace arquedoc {

std::vector<Ferramenta> ferramentas_banking() {
    std::vector<Ferramenta> v;
    v.push_back(ainda_nao_disponivel(
        {.chave = "extrato_planilha", .titulo = "Extrato para planilha",
         .subtitulo = "Data, histórico, valor e saldo, com resumo de créditos e débitos",
         .etiqueta = "BANCO", .origem = "Extrato em PDF", .tipos = {{"PDF", "*.pdf"}},
         .sufixo = "extrato", .saida = ".xlsx", .modulo = "contabil"},
        {"banco", "Extrato para planilha", "Data, histórico, valor e saldo"}));

    v.push_back(ainda_nao_disponivel(
        {.chave = "extrato_ofx", .titulo = "Extrato para OFX",
         .subtitulo = "Formato que o sistema contábil importa direto", .etiqueta = "BANCO",
         .origem = "Extrato em PDF", .tipos = {{"PDF", "*.pdf"}}, .sufixo = "extrato",
         .saida = ".ofx", .modulo = "contabil"},
        {"banco", "Extrato para OFX", "O sistema contábil importa direto"}));

    v.push_back(ainda_nao_disponivel(
        {.chave = "conciliar", .titulo = "Conciliação bancária",
         .subtitulo = "Compara o extrato com o razão e aponta o que sobra dos dois lados",
         .etiqueta = "BANCO", .origem = "Extrato e razão, nesta ordem",
         .tipos = {{"Extrato ou planilha", "*.pdf *.xlsx *.csv"}}, .sufixo = "conciliacao",
         .saida = ".xlsx", .varios = true, .modulo = "contabil"},
        {"conciliar", "Conciliação bancária", "Aponta o que sobra dos dois lados"}));

    v.push_back(ainda_nao_disponivel(
        {.chave = "livro_caixa", .titulo = "Livro caixa",
         .subtitulo = "Entradas, saídas e saldo acumulado a partir do extrato", .etiqueta = "BANCO",
         .origem = "Extrato em PDF ou planilha", .tipos = {{"Extrato", "*.pdf *.xlsx *.csv"}},
         .sufixo = "livro caixa", .saida = ".xlsx", .modulo = "contabil"},
        {"planilha", "Livro caixa", "Entradas, saídas e saldo acumulado"}));

    v.push_back(ainda_nao_disponivel(
        {.chave = "separar_documento", .titulo = "Separar por CPF ou CNPJ",
         .subtitulo = "Um PDF com trezentos holerites vira trezentos arquivos",
         .etiqueta = "ROTINA", .origem = "Documento único (PDF)", .tipos = {{"PDF", "*.pdf"}},
         .sufixo = "separados", .saida = ".pdf", .sem_destino = true, .modulo = "contabil"},
        {"separar", "Separar por CPF ou CNPJ", "Um PDF vira trezentos holerites"}));

    v.push_back(ainda_nao_disponivel(
        {.chave = "guias", .titulo = "Ler guias e comprovantes",
         .subtitulo = "DARF, DAS, GPS e GARE em planilha com código, período e valor",
         .etiqueta = "ROTINA", .origem = "Guias em PDF", .tipos = {{"PDF", "*.pdf"}},
         .sufixo = "guias", .saida = ".xlsx", .varios = true, .modulo = "contabil"},
        {"guia", "Ler guias e comprovantes", "DARF, DAS, GPS e GARE em planilha"}));

    v.push_back(ainda_nao_disponivel(
        {.chave = "certidoes", .titulo = "Controle de certidões",
         .subtitulo = "Validade, dias restantes e aviso do que está por vencer",
         .etiqueta = "ROTINA", .origem = "Certidões em PDF", .tipos = {{"PDF", "*.pdf"}},
         .sufixo = "certidoes", .saida = ".xlsx", .varios = true, .modulo = "contabil"},
        {"certidao", "Controle de certidões", "Validade e aviso de vencimento"}));

    v.push_back(ainda_nao_disponivel(
        {.chave = "painel_falta", .titulo = "Painel do que falta",
         .subtitulo = "Quais clientes ainda não entregaram documento da competência",
         .etiqueta = "ROTINA", .origem = "Pasta com as pastas dos clientes",
         .tipos = {{"Todos", "*.*"}}, .sufixo = "pendencias", .saida = ".pdf", .pasta = true,
         .modulo = "contabil"},
        {"falta", "Painel do que falta", "Quem ainda não entregou a competência"},
        {.rotulo = "%1 cliente(s)", .clientes = true}));

    v.push_back(ainda_nao_disponivel(
        {.chave = "repasse", .titulo = "Repasse de marketplace",
         .subtitulo = "Venda, comissão, frete e líquido, com conferência por pedido",
         .etiqueta = "BANCO", .origem = "Relatório de repasse (CSV ou XLSX)",
         .tipos = {{"Relatório", "*.csv *.xlsx"}}, .sufixo = "repasse", .saida = ".xlsx",
         .modulo = "contabil"},
        {"dados", "Repasse de marketplace", "Venda, comissão, frete e líquido"}));

    v.push_back(ainda_nao_disponivel(
        {.chave = "exportar_contabil", .titulo = "Exportar lançamentos",
         .subtitulo = "Arquivo de importação para o sistema contábil", .etiqueta = "BANCO",
         .origem = "Extrato em PDF ou planilha", .tipos = {{"Extrato", "*.pdf *.xlsx *.csv"}},
         .sufixo = "importacao", .saida = ".csv", .modulo = "contabil"},
        {"planilha", "Exportar lançamentos", "Arquivo para o sistema contábil"}));
    return v;
}

}  // namespace arquedoc
