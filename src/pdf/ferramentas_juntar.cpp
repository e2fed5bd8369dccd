// Merging, numbering, attachments with cover sheets and the case volume.
#include "ferramentas.h"
#include "comum/arquivos.h"
#include "comum/constantes.h"
#include "comum/numeros.h"
#include "evidence/imagens.h"
#include "pdf/juntar.h"

#include <QFileInfo>

namespace arquedoc {

namespace {

// Shorthand for a free-text option. No tipo is set, so the default of Opcao applies. The literals
// hold accented letters, hence the explicit conversion from UTF-8.
Opcao texto(const char* chave, const char* rotulo, const char* padrao, int largura) {
    return {.chave = chave, .rotulo = QString::fromUtf8(rotulo), .padrao = QString::fromUtf8(padrao), .largura = largura};
}

// Falls back only when the value is empty. Blanks count as a value: two spaces come back as two
// spaces, so callers that want them treated as empty must trim first.
QString ou(const QString& valor, const QString& padrao) { return valor.isEmpty() ? padrao : valor; }

// The generic ending, with the files left out listed under it.
std::optional<Apresentacao> com_ilegiveis(const ResultadoJuncao& r) {
    // With no file left out there is nothing to add, and returning no presentation leaves the
    // ending to the caller. Both the merge and the cover sheet tools end through here, so
    // ResultadoSeparadores must stay usable as a ResultadoJuncao.
    if (r.ilegiveis.isEmpty()) return std::nullopt;
    Apresentacao a;
    a.aviso = true;
    // The size is read from disk at this moment, so the output must already be written and closed;
    // QFileInfo reports 0 for a file that is not there. The count covers all the files left out,
    // but at most eight are listed.
    a.resumo = QStringLiteral("Concluído") + SEPARADOR + QStringLiteral("%1 KB").arg(kb_inteiros(QFileInfo(r.arquivo).size())) +
               SEPARADOR + QStringLiteral("%1 arquivo(s) não incluído(s)").arg(r.ilegiveis.size()) +
               QStringLiteral("\n\nNão incluídos (arquivo ilegível ou protegido):\n\n") + r.ilegiveis.mid(0, 8).join(QChar('\n'));
    a.abrir = Apresentacao::Abrir::Leitor;
    a.arquivos = QStringList{r.arquivo};
    return a;
}

}  // namespace

Ferramenta ferramenta_juntar() {
    return declarar<ResultadoJuncao>({
        .catalogo = {.chave = "juntar", .titulo = "Juntar PDFs num só documento",
                     .subtitulo = "Une na ordem escolhida, com índice de folhas e marcadores", .etiqueta = "JUNTAR",
                     .origem = "Arquivos a reunir (na ordem desejada)", .tipos = {{"PDF", "*.pdf"}},
                     .sufixo = "reunidos", .saida = ".pdf", .varios = true},
        .cartao = {"juntar", "Juntar PDFs", "Documento único com índice e marcadores"},
        .opcoes = {{.chave = "indice", .rotulo = "Criar página de índice com as folhas de cada documento",
                    .tipo = TipoOpcao::Marca, .padrao = "sim"},
                   texto("titulo", "Título do índice:", "Índice dos documentos", 40)},
        .montar = [](const Pedido& p) -> ChamadaDe<ResultadoJuncao> {
            const QStringList arquivos = p.arquivos;
            const QString saida = p.destino;
            const bool indice = p.marcado("indice");
            // Trimming comes before the fallback, so a title made only of spaces also becomes the
            // default one. It is worked out even when the index is switched off; indice goes along
            // separately.
            const QString titulo = ou(p.valor("titulo").trimmed(), QStringLiteral("Índice dos documentos"));
            return executar([=](Contexto& c) { return juntar_pdfs(arquivos, saida, indice, titulo, c.progresso()); });
        },
        .apresentar = [](const ResultadoJuncao& r, const Pedido&) { return com_ilegiveis(r); },
    });
}

// The result is a plain QString and no apresentar is given, unlike the other tools here, so this
// declaration adds no ending of its own.
Ferramenta ferramenta_numerar() {
    return declarar<QString>({
        .catalogo = {.chave = "numerar", .titulo = "Numerar folhas", .subtitulo = "Carimba a numeração em todas as páginas",
                     .etiqueta = "NUMERAR", .origem = "Arquivo a numerar (PDF)", .tipos = {{"PDF", "*.pdf"}},
                     .sufixo = "numerado", .saida = ".pdf"},
        .cartao = {"numerar", "Numerar folhas", "Carimba fls. 1, fls. 2 em cada página"},
        .opcoes = {texto("formato", "Formato:", "fls. {n}", 20),
                   {.chave = "posicao", .rotulo = "Posição:", .tipo = TipoOpcao::Lista, .padrao = "inferior-direita",
                    .escolhas = escolhas_iguais({"inferior-direita", "inferior-centro", "superior-direita", "inferior-esquerda"})},
                   texto("inicial", "Começar em:", "1", 6)},
        .notas = {"{n} = número da página          {t} = total de páginas"},
        .montar = [](const Pedido& p) -> ChamadaDe<QString> {
            const QString entrada = p.arquivos.first(), saida = p.destino;
            // Blanks are kept: they may be meant.
            const QString formato = ou(p.valor("formato"), QStringLiteral("fls. {n}"));
            const QString posicao = p.valor("posicao");
            bool ok = false;
            // The conversion fails on empty text, on anything that is not a whole number, such as
            // "12a", and on values too large for an int. Zero and negative numbers convert, so
            // they are passed on as typed.
            int inicial = p.valor("inicial").trimmed().toInt(&ok);
            // A failed toInt returns 0, so without this line a cleared field would start the
            // numbering at 0 instead of 1.
            if (!ok) inicial = 1;
            return executar(
                [=](Contexto& c) { return numerar_paginas(entrada, saida, formato, posicao, inicial, c.progresso()); });
        },
    });
}

Ferramenta ferramenta_separadores() {
    return declarar<ResultadoSeparadores>({
        .catalogo = {.chave = "separadores", .titulo = "Anexos com folha de rosto",
                     .subtitulo = "Insere DOC. 01, DOC. 02 antes de cada documento", .etiqueta = "ANEXOS",
                     .origem = "Documentos, na ordem desejada", .tipos = {{"PDF", "*.pdf"}}, .sufixo = "anexos",
                     .saida = ".pdf", .varios = true},
        .cartao = {"anexos", "Anexos com folha de rosto", "DOC. 01, DOC. 02 antes de cada peça"},
        .opcoes = {texto("prefixo", "Prefixo:", "DOC.", 12)},
        .notas = {"Antes de cada documento entra uma folha de rosto com DOC. 01, DOC. 02 e o nome do arquivo. Os "
                  "marcadores de navegação também são criados."},
        .montar = [](const Pedido& p) -> ChamadaDe<ResultadoSeparadores> {
            const QStringList arquivos = p.arquivos;
            const QString saida = p.destino;
            // Here surrounding blanks are dropped, unlike the format in ferramenta_numerar: " DOC.
            // " becomes "DOC.", and a field with only blanks takes the default.
            const QString prefixo = ou(p.valor("prefixo").trimmed(), QStringLiteral("DOC."));
            // The third argument is deliberately passed empty, as the form has no field for it.
            // The order of arquivos is the order chosen by the user and must not be changed on the
            // way.
            return executar([=](Contexto& c) { return montar_com_separadores(arquivos, saida, {}, prefixo, c.progresso()); });
        },
        .apresentar = [](const ResultadoSeparadores& r, const Pedido&) { return com_ilegiveis(r); },
    });
}

Ferramenta ferramenta_processo() {
    return declarar<ResultadoProcesso>({
        .catalogo = {.chave = "processo", .titulo = "Montar volume do processo",
                     .subtitulo = "Capa, índice das peças, numeração contínua e certidão", .etiqueta = "PROCESSO",
                     .origem = "Peças do processo (na ordem desejada)",
                     .tipos = {{"Documentos", "*.pdf *.jpg *.jpeg *.png *.tif *.tiff"}}, .sufixo = "volume",
                     .saida = ".pdf", .varios = true},
        .cartao = {"processo", "Montar volume do processo", "Capa, índice, numeração contínua e certidão"},
        .opcoes = {texto("numero", "Nº do processo:", "", 28), texto("parte", "Parte:", "", 30),
                   texto("titulo", "Título da capa:", "AUTOS DIGITAIS", 26), texto("formato", "Numeração:", "fls. {n}", 14),
                   {.chave = "certidao", .rotulo = "Gerar certidão de processamento junto", .tipo = TipoOpcao::Marca,
                    .padrao = "sim"}},
        .notas = {"Aceita PDFs e imagens misturados: as imagens viram páginas automaticamente. O volume sai com capa, "
                  "índice das peças e numeração contínua."},
        .montar = [](const Pedido& p) -> ChamadaDe<ResultadoProcesso> {
            const QString numero = p.valor("numero").trimmed();
            // The number is the one field without a default to fall back on that the volume cannot
            // do without, so a blank one stops the order before any option is gathered.
            if (numero.isEmpty()) return Chamada::invalida(QStringLiteral("Informe o número do processo."));
            OpcoesProcesso o;
            o.titulo = ou(p.valor("titulo").trimmed(), QStringLiteral("AUTOS DIGITAIS"));
            // The party may stay empty: it has no fallback, unlike the title and the format around
            // it.
            o.parte = p.valor("parte").trimmed();
            // The format is trimmed in this tool, so " fls. {n}" loses its leading space, and a
            // blank field gives "fls. {n}".
            o.formato = ou(p.valor("formato").trimmed(), QStringLiteral("fls. {n}"));
            o.certidao = p.marcado("certidao");
            // A picture becomes one page of the image report: enhanced, captioned with its
            // name, without index or fingerprint.
            o.imagem_para_pdf = [](const QString& imagem, const QString& pdf) {
                // The lambda captures nothing and works only on its two path arguments, so it
                // remains valid after montar has returned and can be called once for each picture.
                ItemImagem item = preparar_item(imagem);
                // The caption is set after preparar_item, so the file name without its extension
                // replaces whatever caption the item came with.
                item.legenda = nome_sem_extensao(imagem);
                OpcoesPdfImagens op;
                op.por_pagina = 1;
                op.indice = false;
                op.hash = false;
                gerar_pdf_de_imagens({item}, pdf, op);
            };
            const QStringList arquivos = p.arquivos;
            const QString destino = p.destino;
            // The options are copied into the job together with the picture converter they hold,
            // so the local o may go out of scope.
            return executar([=](Contexto& c) { return montar_processo(numero, arquivos, destino, o, c.progresso()); });
        },
        .apresentar = [](const ResultadoProcesso& r, const Pedido&) -> std::optional<Apresentacao> {
            Apresentacao a;
            a.resumo = QStringLiteral("Volume com %1 folha(s) de %2 documento(s)").arg(r.folhas).arg(r.documentos);
            // Files left out turn the ending into a warning but do not hide the volume. As in
            // com_ilegiveis, the count is complete and the names stop at eight.
            if (!r.ilegiveis.isEmpty()) {
                a.aviso = true;
                a.resumo += SEPARADOR + QStringLiteral("%1 não incluído(s)").arg(r.ilegiveis.size()) +
                            QStringLiteral("\n\nNão incluídos no volume nem na certidão:\n\n") +
                            r.ilegiveis.mid(0, 8).join(QChar('\n'));
            }
            a.abrir = Apresentacao::Abrir::Lista;
            a.arquivos = QStringList{r.arquivo};
            // The certificate is optional in the result and is dereferenced only when present. The
            // list therefore has one or two files, with the volume first.
            if (r.certidao) a.arquivos << *r.certidao;
            a.titulo_lista = QStringLiteral("Volume do processo montado");
            return a;
        },
    });
}

}  // namespace arquedoc
