// Redaction, stamps and highlights on both front doors.
#include "ferramentas.h"
#include "comum/constantes.h"
#include "pdf/marcacao.h"

namespace arquedoc {

namespace {

// "cpf", "conta_bancaria": the option key of a pattern.
QString chave_padrao(const char* nome) {
    // Lowers the case, turns "á" into "a", drops hyphens and makes spaces underscores: "E-mail"
    // gives "email". No other accent is folded. The same function names the box and reads it back,
    // so the two agree; names that differ only in these details would share one key.
    QString k = QString::fromUtf8(nome).toLower();
    k.replace(QStringLiteral("á"), QStringLiteral("a")).replace(QChar('-'), QString()).replace(QChar(' '), QChar('_'));
    return k;
}

// Splits on commas, trims each piece and drops the empty ones: "ana, , rua b " gives "ana" and
// "rua b". Empty text gives an empty list, which the callers test for. A term cannot contain a
// comma itself, and repeated terms are kept.
QStringList termos_de(const QString& texto) {
    QStringList r;
    for (const QString& t : texto.split(QChar(',')))
        if (!t.trimmed().isEmpty()) r << t.trimmed();
    return r;
}

// Joins the page numbers for a message, in the order given: 2, 5 and 7 become "2, 5, 7".
QString lista_paginas(const std::vector<int>& paginas) {
    QStringList r;
    for (int p : paginas) r << QString::number(p);
    return r.join(QStringLiteral(", "));
}

}  // namespace

Ferramenta ferramenta_tarjar() {
    std::vector<Opcao> opcoes;
    // The boxes are built from the pattern table, so a pattern added there appears in the form,
    // and montar picks it up, with no change here.
    for (const PadraoSensivel& p : PADROES_SENSIVEIS) {
        const QString nome = QString::fromUtf8(p.nome);
        // The starting ticks depend on an exact match with the pattern's name. If one of these two
        // were renamed in the table, its box would simply start cleared.
        const bool marcado = nome == u"CPF" || nome == u"CNPJ";
        opcoes.push_back({.chave = chave_padrao(p.nome), .rotulo = nome, .tipo = TipoOpcao::Marca,
                          .padrao = marcado ? QStringLiteral("sim") : QStringLiteral("não")});
    }
    opcoes.push_back({.chave = "termos", .rotulo = "Outros termos (separados por vírgula):", .largura = 36});
    return declarar<ResultadoTarja>({
        .catalogo = {.chave = "tarjar", .titulo = "Tarjar dados sensíveis",
                     .subtitulo = "Cobre os dados e remove o texto de dentro do arquivo", .etiqueta = "TARJAR",
                     .origem = "Arquivo a tarjar (PDF)", .tipos = {{"PDF", "*.pdf"}}, .sufixo = "tarjado", .saida = ".pdf"},
        .cartao = {"tarjar", "Tarjar dados", "Oculta CPF, CNPJ, e-mail e telefone"},
        .opcoes = opcoes,
        .notas = {"A página é redesenhada como imagem, então o texto oculto sai do arquivo de vez — não fica apenas "
                  "coberto. Em compensação, o documento deixa de ser pesquisável."},
        .montar = [](const Pedido& p) -> ChamadaDe<ResultadoTarja> {
            QStringList padroes;
            // Walks the same table as the form and rebuilds each key from the name. The name, not
            // the key, is what tarjar_pdf receives.
            for (const PadraoSensivel& x : PADROES_SENSIVEIS)
                if (p.marcado(chave_padrao(x.nome))) padroes << QString::fromUtf8(x.nome);
            const QStringList termos = termos_de(p.valor("termos"));
            // Either source is enough: ticks alone or terms alone make a valid order. Only when
            // both are empty is it refused, since there would be nothing to cover.
            if (padroes.isEmpty() && termos.isEmpty())
                return Chamada::invalida(QStringLiteral("Marque ao menos um tipo de dado ou informe um termo."));
            const QString entrada = p.arquivos.first(), saida = p.destino;
            return executar([=](Contexto& c) { return tarjar_pdf(entrada, saida, padroes, termos, c.progresso()); });
        },
        .apresentar = [](const ResultadoTarja& r, const Pedido&) -> std::optional<Apresentacao> {
            Apresentacao a;
            a.resumo = QStringLiteral("%1 trecho(s) tarjado(s).").arg(r.tarjas);
            // Zero finds are still a completed job with an output file, so the text explains the
            // likely cause instead of reporting an error.
            if (r.tarjas == 0)
                a.resumo += QStringLiteral("\nNenhum trecho foi encontrado.\n\nSe o PDF for digitalizado, ele não tem texto "
                                           "para localizar — aplique o OCR antes.");
            // Tested apart from the zero count, because a mixed file can have covered passages on
            // some pages and no text on others. With 4 passages covered and pages 2 and 5 without
            // text, the ending gives the count and then warns about "2, 5".
            if (!r.sem_texto.empty()) {
                // What such a page shows was not looked at: it may still be there to read.
                a.aviso = true;
                a.resumo += QStringLiteral("\n\nPáginas sem texto para localizar (imagem sem OCR): %1. O que elas mostram "
                                           "não foi tarjado.")
                                .arg(lista_paginas(r.sem_texto));
            }
            a.abrir = Apresentacao::Abrir::Leitor;
            a.arquivos = QStringList{r.arquivo};
            return a;
        },
    });
}

Ferramenta ferramenta_carimbar() {
    return declarar<ResultadoCarimbo>({
        .catalogo = {.chave = "carimbar", .titulo = "Carimbo e marca d'água",
                     .subtitulo = "MINUTA, CÓPIA, número do processo no cabeçalho", .etiqueta = "CARIMBO",
                     .origem = "Documento (PDF)", .tipos = {{"PDF", "*.pdf"}}, .sufixo = "carimbado", .saida = ".pdf"},
        .cartao = {"carimbo", "Carimbo e marca d'água", "MINUTA, CÓPIA, número do processo"},
        .opcoes = {{.chave = "texto", .rotulo = "Texto:", .padrao = "MINUTA", .largura = 30},
                   {.chave = "tipo", .rotulo = "Tipo:", .tipo = TipoOpcao::Lista, .padrao = "marca_dagua",
                    .escolhas = {{"marca_dagua", "Marca d'água (diagonal, ao fundo)"}, {"carimbo", "Carimbo (linha de texto)"}}},
                   {.chave = "posicao", .rotulo = "Posição do carimbo:", .tipo = TipoOpcao::Lista, .padrao = "cabecalho",
                    .escolhas = {{"cabecalho", "cabeçalho"}, {"rodape", "rodapé"}, {"lateral", "lateral"}, {"canto", "canto"}}},
                   {.chave = "cor", .rotulo = "Cor:", .tipo = TipoOpcao::Lista, .padrao = "vermelho",
                    .escolhas = escolhas_iguais({"vermelho", "cinza", "azul"})}},
        .notas = {"A marca d'água fica clara, atrás do texto, e serve para 'MINUTA' ou 'CÓPIA'. O carimbo é uma linha "
                  "nítida, boa para o número do processo."},
        .montar = [](const Pedido& p) -> ChamadaDe<ResultadoCarimbo> {
            const QString texto = p.valor("texto").trimmed();
            if (texto.isEmpty()) return Chamada::invalida(QStringLiteral("Informe o texto do carimbo."));
            // Only the exact value "carimbo" selects the stamp; any other value, an empty one
            // included, gives the watermark, which is also the default of the form.
            const bool marca = p.valor("tipo") != u"carimbo";
            const QString tipo = marca ? QStringLiteral("marca_dagua") : QStringLiteral("carimbo");
            // A watermark is placed diagonally whatever the position field says: with tipo
            // "marca_dagua" and posicao "rodape", the position passed on is "diagonal". The field
            // counts only for the stamp.
            const QString posicao = marca ? QStringLiteral("diagonal") : p.valor("posicao");
            // The colour is resolved from its option key while the order is being built, so the
            // job captures a ready Cor and no longer needs p.
            const Cor cor = cor_do_carimbo(p.valor("cor"));
            const QString entrada = p.arquivos.first(), saida = p.destino;
            return executar([=](Contexto& c) {
                // The two literal numbers are the same for watermark and stamp and have no field
                // in the form, so changing them affects both kinds.
                return carimbar_pdf(entrada, saida, texto, tipo, posicao, 0.12, cor, 0, c.progresso());
            });
        },
    });
}

Ferramenta ferramenta_destacar() {
    return declarar<ResultadoDestaque>({
        .catalogo = {.chave = "destacar", .titulo = "Destacar termos",
                     .subtitulo = "Marca-texto amarelo nas palavras que você indicar", .etiqueta = "DESTACAR",
                     .origem = "Documento (PDF)", .tipos = {{"PDF", "*.pdf"}}, .sufixo = "destacado", .saida = ".pdf"},
        .cartao = {"destacar", "Destacar termos", "Marca-texto nas palavras que importam"},
        .opcoes = {{.chave = "termos", .rotulo = "Termos (separados por vírgula):", .largura = 44}},
        .notas = {"O destaque é transparente, como marca-texto: o documento continua pesquisável e o texto continua "
                  "selecionável — ao contrário da tarja."},
        .montar = [](const Pedido& p) -> ChamadaDe<ResultadoDestaque> {
            const QStringList termos = termos_de(p.valor("termos"));
            // The terms are the only input of this tool besides the file, so a field with nothing
            // but commas and blanks is refused here.
            if (termos.isEmpty()) return Chamada::invalida(QStringLiteral("Informe ao menos um termo a destacar."));
            const QString entrada = p.arquivos.first(), saida = p.destino;
            return executar([=](Contexto& c) {
                // The yellow announced in the subtitle is fixed here and is not an option. Its
                // components are fractions up to 1, not values up to 255.
                return destacar_termos(entrada, saida, termos, Cor{1, 0.92, 0.23}, c.progresso());
            });
        },
        .apresentar = [](const ResultadoDestaque& r, const Pedido&) -> std::optional<Apresentacao> {
            Apresentacao a;
            // The count comes from the result and may be 0; unlike redaction, this ending adds no
            // explanation for that case, and the output is opened in the reader all the same.
            a.resumo = QStringLiteral("%1 ocorrência(s) destacada(s).").arg(r.marcas);
            a.abrir = Apresentacao::Abrir::Leitor;
            a.arquivos = QStringList{r.arquivo};
            return a;
        },
    });
}

}  // namespace arquedoc
