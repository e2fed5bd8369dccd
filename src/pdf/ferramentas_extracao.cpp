// Tables to a workbook, data found in documents to a workbook.
#include "ferramentas.h"
#include "comum/constantes.h"
#include "comum/documentos.h"
#include "comum/texto.h"
#include "markdown/layout_pdf.h"
#include "markdown/texto_por_pagina.h"
#include "pdf/extracao.h"

#include <poppler-document.h>
#include <poppler-page.h>

namespace arquedoc {

// The layout reader's table finder over every page (default settings).
void ler_tabelas_pdf(const QString& caminho, const CadaPaginaTabelas& cada) {
    // Walks the document page by page and hands cada one result for each page, in page order. The
    // total is read once, so each call carries the same count.
    std::unique_ptr<poppler::document> doc = abrir_pdf(caminho);
    const int n = doc->pages();
    // The rules for the whole document come from one call that takes the path, not doc, and are
    // indexed by page from 0. The list can be shorter than n, which is why the loop compares i
    // with its size before indexing.
    const std::vector<std::vector<Segmento>> reguas = reguas_do_documento(caminho);
    for (int i = 0; i < n; ++i) {
        // Keeps three outcomes apart: the tables found, an empty list when the page opens but has
        // no entry in reguas, and no list when create_page gives null or detection throws. With
        // three pages and two entries in reguas, index 2 takes the emplace branch and reports an
        // empty list.
        std::optional<std::vector<TabelaPdf>> tabelas;
        try {
            std::unique_ptr<poppler::page> p(doc->create_page(i));
            if (p && size_t(i) < reguas.size()) tabelas = tabelas_da_pagina(reguas[size_t(i)], palavras_da_pagina(*p));
            else if (p) tabelas.emplace();
        } catch (const std::exception&) {
            // A page whose detection fails counts as having none.
        }
        // Page numbers go out from 1, so index 0 is reported as page 1. The pointer refers to a
        // local of this iteration: cada must use or copy the tables before it returns. The call
        // sits outside the try, so an exception thrown by cada ends the walk and is not taken for
        // a failed page.
        cada(i + 1, n, tabelas ? &*tabelas : nullptr);
    }
}

namespace {

// Option keys of the pattern tick boxes, in pattern order.
const QStringList CHAVES_DADOS = {"cpf", "cnpj", "processo", "valor", "data", "email", "telefone", "oab", "cep"};

std::vector<Opcao> marcas_de_dados() {
    std::vector<Opcao> r;
    // Key and pattern are paired by position alone, here and again in montar below. CHAVES_DADOS
    // must have an entry for each pattern: a pattern added without its key would index past the
    // end of the list.
    for (size_t i = 0; i < PADROES_DADOS().size(); ++i)
        r.push_back({.chave = CHAVES_DADOS[qsizetype(i)], .rotulo = PADROES_DADOS()[i].nome, .tipo = TipoOpcao::Marca,
                     .padrao = "sim"});
    return r;
}

}  // namespace

// The work is done by extrair_tabelas, which receives ler_tabelas_pdf as its page reader, so table
// detection can change without touching this declaration.
Ferramenta ferramenta_tabelas() {
    return declarar<ResultadoTabelas>({
        .catalogo = {.chave = "tabelas", .titulo = "Extrair tabelas para Excel",
                     .subtitulo = "Lê as tabelas do documento e grava numa planilha", .etiqueta = "TABELAS",
                     .origem = "Arquivo com tabelas (PDF)", .tipos = {{"PDF", "*.pdf"}}, .sufixo = "tabelas",
                     .saida = ".xlsx"},
        .cartao = {"tabelas", "Tabelas para Excel", "Extrai as tabelas do PDF para planilha"},
        .notas = {"Cada tabela encontrada vira uma aba da planilha, nomeada pela página de origem. A primeira linha entra "
                  "em negrito como cabeçalho.",
                  "Se o PDF for digitalizado, não há tabela para ler — aplique o OCR antes. Tabelas sem linhas de grade "
                  "podem sair desalinhadas."},
        .montar = [](const Pedido& p) -> ChamadaDe<ResultadoTabelas> {
            // first() requires at least one file in the order. Both paths are copied out of p, so
            // the job holds its own strings and does not depend on how long the order lives.
            const QString entrada = p.arquivos.first(), saida = p.destino;
            return executar([=](Contexto& c) { return extrair_tabelas(entrada, saida, ler_tabelas_pdf, c.progresso()); });
        },
        .apresentar = [](const ResultadoTabelas& r, const Pedido&) -> std::optional<Apresentacao> {
            Apresentacao a;
            a.resumo = QStringLiteral("%1 tabela(s) extraída(s).").arg(r.tabelas);
            a.abrir = Apresentacao::Abrir::Lista;
            a.arquivos = QStringList{r.arquivo};
            a.titulo_lista = QStringLiteral("Arquivo gerado");
            return a;
        },
    });
}

Ferramenta ferramenta_dados() {
    return declarar<ResultadoDados>({
        .catalogo = {.chave = "dados", .titulo = "Extrair dados para planilha",
                     .subtitulo = "Lista CPF, CNPJ, valores, datas e processos encontrados", .etiqueta = "DADOS",
                     .origem = "Documentos a varrer", .tipos = {{"Documentos", "*.pdf *.md *.txt *.docx"}},
                     .sufixo = "dados", .saida = ".xlsx", .varios = true,
                     // One petition is worth scanning on its own.
                     .minimo_arquivos = 1},
        .cartao = {"dados", "Extrair dados para planilha", "CPF, CNPJ, valores, datas e processos"},
        .opcoes = marcas_de_dados(),
        .notas = {"Cada achado sai com o documento e a página de origem, mais o trecho em volta. A planilha traz uma aba "
                  "de resumo com a contagem por tipo."},
        .montar = [](const Pedido& p) -> ChamadaDe<ResultadoDados> {
            QStringList tipos;
            // Ticks are read by key, but what goes on to extrair_dados is the name of the pattern.
            // With only the first and third boxes ticked, tipos holds the names of patterns 0 and
            // 2, in pattern order.
            for (size_t i = 0; i < PADROES_DADOS().size(); ++i)
                if (p.marcado(CHAVES_DADOS[qsizetype(i)])) tipos << PADROES_DADOS()[i].nome;
            // With all boxes cleared there is nothing to search for, so the order is refused with
            // a message and no job is built.
            if (tipos.isEmpty()) return Chamada::invalida(QStringLiteral("Marque ao menos um tipo de dado."));
            const QStringList arquivos = p.arquivos;
            const QString saida = p.destino;
            return executar([=](Contexto& c) { return extrair_dados(arquivos, saida, tipos, texto_por_pagina, c.progresso()); });
        },
        .apresentar = [](const ResultadoDados& r, const Pedido&) -> std::optional<Apresentacao> {
            QStringList com;
            // Types without a single find stay out of the summary: counts of 3, 0 and 2 for A, B
            // and C give "A: 3, C: 2".
            for (const auto& [nome, n] : r.tipos)
                if (n > 0) com << QStringLiteral("%1: %2").arg(nome).arg(n);
            Apresentacao a;
            a.resumo = QStringLiteral("%1 achado(s) em %2 documento(s)").arg(r.achados).arg(r.documentos) + SEPARADOR +
                       cortar(com.join(QStringLiteral(", ")), 90);
            if (!r.falhas.isEmpty()) {
                a.aviso = true;
                // The number counts all the failed files, while the list under it stops at eight:
                // eleven failures show as 11 with eight lines. A shorter list is shown whole. The
                // workbook is still offered below, as failures only add a warning.
                a.resumo += SEPARADOR + QStringLiteral("%1 não lido(s)").arg(r.falhas.size()) +
                            QStringLiteral("\n\nArquivos que não puderam ser lidos:\n\n") + r.falhas.mid(0, 8).join(QChar('\n'));
            }
            a.abrir = Apresentacao::Abrir::Lista;
            a.arquivos = QStringList{r.arquivo};
            a.titulo_lista = QStringLiteral("Planilha gerada");
            return a;
        },
    });
}

}  // namespace arquedoc

#include "markdown/conversao.h"
#include "pdf/documento_word.h"

namespace arquedoc {

// Bundles the functions that pdf_para_word uses to read the PDF as Markdown and take it apart.
// They are given by position, so their order must follow what LeitorMarkdown expects.
LeitorMarkdown leitor_markdown() {
    return {converter_arquivo, _blocos_markdown, _trechos_inline, _sem_marcacao};
}

Ferramenta ferramenta_word() {
    return declarar<ResultadoWord>({
        .catalogo = {.chave = "word", .titulo = "PDF para Word",
                     .subtitulo = "Documento editável no Word, com títulos e tabelas", .etiqueta = "WORD",
                     .origem = "Documento (PDF)", .tipos = {{"PDF", "*.pdf"}}, .sufixo = "editavel", .saida = ".docx"},
        .cartao = {"word", "PDF para Word", "Documento editável, com títulos e tabelas"},
        .notas = {"A conversão aproveita o motor que reconstrói títulos, negrito e tabelas a partir das fontes do PDF.",
                  "O layout exato não volta: o Word recebe a estrutura do texto, não o desenho da página. Conte com algum "
                  "ajuste manual — e, se o PDF for digitalizado, aplique o OCR antes."},
        .montar = [](const Pedido& p) -> ChamadaDe<ResultadoWord> {
            const QString entrada = p.arquivos.first(), saida = p.destino;
            // leitor_markdown() is called inside the lambda, so the reader is put together when
            // the job runs; only the two paths are captured.
            return executar([=](Contexto& c) { return pdf_para_word(entrada, saida, leitor_markdown(), c.progresso()); });
        },
        .apresentar = [](const ResultadoWord& r, const Pedido&) -> std::optional<Apresentacao> {
            Apresentacao a;
            a.resumo = QStringLiteral("Documento do Word gerado.");
            a.abrir = Apresentacao::Abrir::Lista;
            a.arquivos = QStringList{r.arquivo};
            a.titulo_lista = QStringLiteral("Documento gerado");
            return a;
        },
    });
}

}  // namespace arquedoc
