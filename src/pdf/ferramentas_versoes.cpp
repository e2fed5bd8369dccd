// Version comparison and the chronology of documents.
#include "ferramentas.h"
#include "comum/arquivos.h"
#include "comum/constantes.h"
#include "comum/erro.h"
#include "comum/texto.h"
#include "evidence/imagens.h"
#include "markdown/conversao.h"
#include "markdown/renderizacao.h"
#include "pdf/comparacao.h"

#include <QFile>

namespace arquedoc {

// The text of a .md, .markdown or .txt file as UTF-8, else the converter's Markdown;
// markup stripped either way.
QString _texto_para_comparacao(const QString& caminho) {
    QString texto;
    if (tem_extensao(caminho, QStringLiteral(".md")) || tem_extensao(caminho, QStringLiteral(".markdown")) ||
        tem_extensao(caminho, QStringLiteral(".txt"))) {
        QFile f(caminho);
        // A file that can't be opened stops the comparison with an Erro. An empty text in its
        // place would make one whole version look removed or added.
        if (!f.open(QIODevice::ReadOnly))
            throw Erro(QStringLiteral("Não foi possível ler %1: %2").arg(nome_base(caminho), f.errorString()));
        texto = decodificar_utf8(f.readAll());
    } else {
        texto = converter_arquivo(caminho);
    }
    // Stripping comes after both branches, so a converted PDF and a plain text file meet in the
    // same form, and a heading mark on one side alone does not reach the comparison.
    return texto_sem_marcacao(texto);
}

// ResultadoComparacao ties the parts together: montar checks the request and wraps the work that
// yields it, and apresentar turns it into the summary. A change to that type touches both lambdas.
Ferramenta ferramenta_comparar() {
    return declarar<ResultadoComparacao>({
        .catalogo = {.chave = "comparar", .titulo = "Comparar duas versões",
                     .subtitulo = "Aponta o que mudou entre a versão anterior e a nova", .etiqueta = "COMPARAR",
                     .origem = "Versão anterior e versão nova (nesta ordem)",
                     .tipos = {{"Documentos", "*.pdf *.md *.txt *.docx"}}, .sufixo = "comparacao",
                     .saida = ".pdf", .varios = true,
                     // Its own message names the two versions it wants.
                     .minimo_arquivos = 1},
        .cartao = {"comparar", "Comparar versões", "Aponta o que mudou entre duas versões"},
        .notas = {"Escolha exatamente dois arquivos: primeiro a versão anterior, depois a nova. Aceita PDF, Word e "
                  "Markdown, inclusive misturados.",
                  "A comparação é feita por sentença, não por linha — assim uma quebra de parágrafo diferente não vira "
                  "centenas de falsas alterações. Trechos removidos saem em vermelho, incluídos em verde."},
        .montar = [](const Pedido& p) -> ChamadaDe<ResultadoComparacao> {
            // A single file satisfies minimo_arquivos and is refused here, as are three. The
            // refusal is a returned value, not an exception, and no work is built.
            if (p.arquivos.size() != 2)
                return Chamada::invalida(QStringLiteral("Escolha exatamente dois arquivos: a versão anterior e a versão nova."));
            // Index 0 is the earlier version and 1 the newer; swapped, removals would be reported
            // as additions. The lambda copies these three strings and keeps no tie to the request.
            const QString a = p.arquivos[0], b = p.arquivos[1], destino = p.destino;
            // The text reader goes in as a function, so a read or conversion error arises inside
            // the work and not while the request is checked.
            return executar([=](Contexto& c) { return comparar_documentos(a, b, destino, _texto_para_comparacao, c.progresso()); });
        },
        .apresentar = [](const ResultadoComparacao& r, const Pedido&) -> std::optional<Apresentacao> {
            Apresentacao a;
            // With 3 changes, 1 removal and 2 additions the text starts "3 alteração(ões)" and
            // goes on with "1 removida(s), 2 incluída(s)". In the last piece only %1 is a
            // placeholder; the % after it stays as the percent sign.
            a.resumo = QStringLiteral("%1 alteração(ões)").arg(r.mudancas) + SEPARADOR +
                       QStringLiteral("%1 removida(s), %2 incluída(s)").arg(r.removidos).arg(r.incluidos) + SEPARADOR +
                       QStringLiteral("similaridade %1%").arg(formatar_similaridade(r.similaridade, 0));
            a.abrir = Apresentacao::Abrir::Leitor;
            a.arquivos = QStringList{r.arquivo};
            return a;
        },
    });
}

Ferramenta ferramenta_cronologia() {
    return declarar<ResultadoCronologia>({
        .catalogo = {.chave = "cronologia", .titulo = "Cronologia de documentos",
                     .subtitulo = "Linha do tempo pelas datas dos próprios arquivos", .etiqueta = "CRONOLOGIA",
                     .origem = "Documentos a ordenar", .tipos = {{"Todos os arquivos", "*.*"}},
                     .sufixo = "cronologia", .saida = ".pdf", .varios = true},
        .cartao = {"cronologia", "Cronologia", "Linha do tempo pelas datas dos arquivos"},
        .opcoes = {{.chave = "titulo", .rotulo = "Título:", .padrao = QStringLiteral("Cronologia de documentos"), .largura = 44}},
        .notas = {"A data de cada documento é buscada na melhor fonte disponível: metadados da câmera para fotos, data de "
                  "criação para PDFs e, na falta das duas, a data do arquivo. O relatório sempre informa de onde veio cada "
                  "data."},
        .montar = [](const Pedido& p) -> ChamadaDe<ResultadoCronologia> {
            QString titulo = p.valor("titulo").trimmed();
            // A title of blanks is empty once trimmed and falls back to the default. The same
            // words stand in .padrao above, so change both together.
            if (titulo.isEmpty()) titulo = QStringLiteral("Cronologia de documentos");
            const QStringList arquivos = p.arquivos;
            const QString destino = p.destino;
            return executar([=](Contexto& c) {
                return gerar_cronologia(
                    arquivos, destino, titulo,
                    [](const QString& f) -> std::optional<QString> {
                        // For a file that is not an image, nullopt says that this source has no
                        // date to give; data_captura is called for images only.
                        if (!eh_imagem(f)) return std::nullopt;
                        return data_captura(f);
                    },
                    c.progresso());
            });
        },
        .apresentar = [](const ResultadoCronologia& r, const Pedido&) -> std::optional<Apresentacao> {
            Apresentacao a;
            a.resumo = QStringLiteral("%1 documento(s)").arg(r.documentos) + SEPARADOR + r.periodo;
            a.abrir = Apresentacao::Abrir::Leitor;
            a.arquivos = QStringList{r.arquivo};
            return a;
        },
    });
}

}  // namespace arquedoc
