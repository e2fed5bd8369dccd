// Page operations, renaming, protection and metadata on both front doors.
#include "ferramentas.h"
#include "comum/arquivos.h"
#include "comum/constantes.h"
#include "pdf/operacoes_paginas.h"
#include "pdf/protecao.h"

#include <QDir>
#include <QFileInfo>

namespace arquedoc {

namespace {

// Photo extensions the clean-up takes as pictures rather than PDFs.
const QStringList EXTENSOES_FOTO = {".jpg", ".jpeg", ".png", ".tif", ".tiff", ".heic", ".heif", ".webp", ".bmp"};

// Decides by the file name alone, through tem_extensao, and does not open the file.
// ferramenta_metadados uses the answer to choose between the picture cleaner and the PDF cleaner,
// so an extension absent from EXTENSOES_FOTO, such as ".gif", takes the PDF path.
bool eh_foto(const QString& caminho) {
    for (const QString& e : EXTENSOES_FOTO)
        if (tem_extensao(caminho, e)) return true;
    return false;
}

// A folder beside the input: "<name> - <palavra>".
QString pasta_ao_lado(const QString& entrada, const QString& palavra) {
    // Used by the tools that write several files and take no destination. With palavra "partes",
    // an input called peticao.pdf gives "peticao - partes" in the same folder. Only the path is
    // built here; nothing is created on disk.
    return QDir(pasta_de(entrada)).filePath(nome_sem_extensao(entrada) + QStringLiteral(" - ") + palavra);
}

// "10", " 10 ", "+3": a whole number; nullopt for anything else.
std::optional<int> inteiro(const QString& texto) {
    // toInt returns 0 on failure, so v means nothing without ok: "0" and "abc" both leave v at 0,
    // but only the first yields a value. Empty text, "2.5" and numbers outside the range of int
    // also end as nullopt.
    bool ok = false;
    const int v = texto.trimmed().toInt(&ok);
    return ok ? std::optional<int>(v) : std::nullopt;
}

// Common result screen for the tools that produce many files (split, page images, renaming). The
// caller words the summary; this function decides whether there is a list to open.
Apresentacao lista_de_arquivos(const QString& resumo, const QStringList& arquivos, const QString& titulo) {
    Apresentacao a;
    a.resumo = resumo;
    // With no files there is nothing to list, so only the summary is presented.
    if (arquivos.isEmpty()) {
        a.abrir = Apresentacao::Abrir::Nada;
    } else {
        a.abrir = Apresentacao::Abrir::Lista;
        // The list is capped at the first 40 paths, while resumo comes from the caller with the
        // full count: a split into 120 files reports 120 and lists 40. mid copes with shorter
        // lists, so no size check is needed.
        a.arquivos = arquivos.mid(0, 40);
        a.titulo_lista = titulo;
    }
    return a;
}


// Catalogue entry for a tool that takes one PDF. The two defaults suit a tool that writes a single
// PDF to a chosen destination; dividir and imagens_pdf pass sem_destino as true because they work
// out their own folder from the input.
EntradaCatalogo um_pdf(const char* chave, const char* titulo, const char* subtitulo, const char* etiqueta,
                       const char* origem, const char* sufixo, bool sem_destino = false, const char* saida = ".pdf") {
    // The literals hold accented Portuguese, so they are decoded explicitly as UTF-8. Members not
    // named here, such as the flag for several inputs, keep the defaults of EntradaCatalogo.
    return {.chave = chave, .titulo = QString::fromUtf8(titulo), .subtitulo = QString::fromUtf8(subtitulo),
            .etiqueta = QString::fromUtf8(etiqueta), .origem = QString::fromUtf8(origem), .tipos = {{"PDF", "*.pdf"}},
            .sufixo = QString::fromUtf8(sufixo), .saida = saida, .sem_destino = sem_destino};
}

}  // namespace

// Like the other tools here, this one returns a declaration and does no page work itself. The
// catalogue, options and notes describe it, montar turns a Pedido into a task or a refusal, and
// apresentar, where a tool has one, words the result. Option values are read back by the same key
// they were declared with, so the strings in opcoes and montar must change together.
Ferramenta ferramenta_paginas() {
    return declarar<ResultadoExtracao>({
        .catalogo = um_pdf("paginas", "Extrair ou remover páginas", "Separa as folhas que interessam ou tira as que sobram",
                           "PÁGINAS", "Documento (PDF)", "paginas"),
        .cartao = {"paginas", "Extrair ou remover páginas", "Separa as folhas que interessam"},
        .opcoes = {{.chave = "intervalo", .rotulo = "Páginas:", .tipo = TipoOpcao::Paginas, .padrao = "1-5", .largura = 26},
                   {.chave = "acao", .rotulo = "Ação:", .tipo = TipoOpcao::Lista, .padrao = "extrair",
                    .escolhas = {{"extrair", "Extrair estas páginas"}, {"remover", "Remover estas páginas"}}}},
        .notas = {"Aceita 1-5, 8, 12-fim e vírgulas misturadas. Use 'fim' para a última página."},
        .montar = [](const Pedido& p) -> ChamadaDe<ResultadoExtracao> {
            // first() requires a non-empty list, so the request must already hold an input by the
            // time montar is called. The tools that follow rely on the same condition.
            const QString entrada = p.arquivos.first(), saida = p.destino;
            const QString intervalo = p.valor("intervalo").trimmed();
            // Prefix and case are relaxed, so both the key "remover" and the label "Remover estas
            // páginas" select removal. Any other value, an empty one included, means extraction.
            const bool remover = p.valor("acao").startsWith(QStringLiteral("remover"), Qt::CaseInsensitive);
            // The lambda copies the paths and options instead of holding p, which is only a
            // reference, so the task does not depend on how long the Pedido lives. The interval
            // goes on as text; extrair_paginas is what turns it into pages.
            return executar([=](Contexto& c) { return extrair_paginas(entrada, saida, intervalo, remover, c.progresso()); });
        },
    });
}

// Splits into parts of a fixed number of pages. The user picks no destination: montar derives the
// output folder, and apresentar recovers it from the result.
Ferramenta ferramenta_dividir() {
    return declarar<ResultadoDivisao>({
        .catalogo = um_pdf("dividir", "Dividir em vários arquivos", "Quebra o documento em partes de tamanho fixo", "DIVIDIR",
                           "Documento (PDF)", "partes", true),
        .cartao = {"dividir", "Dividir em partes", "Quebra o documento em arquivos menores"},
        .opcoes = {{.chave = "quantidade", .rotulo = "Páginas por arquivo:", .padrao = "10", .largura = 8}},
        .notas = {"Os arquivos saem numerados numa subpasta, prontos para protocolar em partes quando o sistema "
                  "recusa o documento inteiro."},
        .montar = [](const Pedido& p) -> ChamadaDe<ResultadoDivisao> {
            // Text that is not a whole number is refused before any task is created, so nothing is
            // written for a bad request.
            const auto n = inteiro(p.valor("quantidade"));
            if (!n) return Chamada::invalida(QStringLiteral("Informe quantas páginas por arquivo."));
            // Zero and negative numbers are raised to 1 rather than refused, so
            // dividir_por_quantidade gets at least one page per part: "0" and "-5" both mean one
            // page per file.
            const int quantidade = std::max(1, *n);
            const QString entrada = p.arquivos.first();
            const QString pasta = pasta_ao_lado(entrada, QStringLiteral("partes"));
            return executar([=](Contexto& c) { return dividir_por_quantidade(entrada, pasta, quantidade, c.progresso()); });
        },
        .apresentar = [](const ResultadoDivisao& r, const Pedido&) -> std::optional<Apresentacao> {
            // The folder is read from the first generated file. The empty case needs its own
            // branch because first() may not be called on an empty list; the summary then reports
            // 0 files with a blank folder.
            const QString pasta = r.arquivos.isEmpty() ? QString() : pasta_de(r.arquivos.first());
            // The count is filled in before the path. In the opposite order, a folder name
            // containing "%1" would be taken as a marker by the next arg call.
            return lista_de_arquivos(QStringLiteral("%1 arquivo(s) gerado(s) em %2").arg(r.arquivos.size()).arg(pasta),
                                     r.arquivos, QStringLiteral("Arquivos gerados"));
        },
    });
}

// Rotates the chosen pages by a fixed angle. The option keys are themselves the signed angles, so
// a new entry needs a key that reads as a number.
Ferramenta ferramenta_girar() {
    return declarar<ResultadoGiro>({
        .catalogo = um_pdf("girar", "Girar páginas", "Corrige folha deitada ou de cabeça para baixo", "GIRAR",
                           "Documento (PDF)", "girado"),
        .cartao = {"girar", "Girar páginas", "Corrige folha deitada ou invertida"},
        .opcoes = {{.chave = "graus", .rotulo = "Girar:", .tipo = TipoOpcao::Lista, .padrao = "90",
                    .escolhas = {{"90", "90° à direita"}, {"-90", "90° à esquerda"}, {"180", "180° (de cabeça para baixo)"}}},
                   {.chave = "intervalo", .rotulo = "Páginas:", .tipo = TipoOpcao::Paginas, .padrao = "tudo", .largura = 18}},
        .notas = {"Deixe 'tudo' para girar o documento inteiro, ou informe as folhas que vieram tortas na digitalização."},
        .montar = [](const Pedido& p) -> ChamadaDe<ResultadoGiro> {
            const QString entrada = p.arquivos.first(), saida = p.destino;
            // "-90" stays negative, which is how a left turn reaches girar_paginas; 90 is the
            // fallback handed to numero. The default interval "tudo" is passed on as it stands,
            // not translated here.
            const int graus = int(p.numero("graus", 90));
            const QString intervalo = p.valor("intervalo").trimmed();
            return executar([=](Contexto& c) { return girar_paginas(entrada, saida, graus, intervalo, c.progresso()); });
        },
    });
}

// Reorders pages from a typed sequence. The card's first value is "paginas" while the catalogue
// key is "reordenar": the two are separate and need not match, as with abrir_senha, whose card
// uses "senha".
Ferramenta ferramenta_reordenar() {
    return declarar<ResultadoReordenacao>({
        .catalogo = um_pdf("reordenar", "Reordenar páginas", "Coloca as folhas na sequência que você indicar", "ORDENAR",
                           "Documento (PDF)", "reordenado"),
        .cartao = {"paginas", "Reordenar páginas", "Coloca as folhas na sequência certa"},
        .opcoes = {{.chave = "ordem", .rotulo = "Nova ordem:", .tipo = TipoOpcao::Paginas, .largura = 40}},
        .notas = {"Exemplo: 3,1,2 coloca a terceira folha na frente. As páginas que você não citar vão para o fim, na "
                  "ordem original."},
        .montar = [](const Pedido& p) -> ChamadaDe<ResultadoReordenacao> {
            const QString ordem = p.valor("ordem").trimmed();
            // This option declares no default, so an untouched field arrives empty. It is refused
            // here because there is no order to apply; trimming first makes a field of spaces
            // count as empty too.
            if (ordem.isEmpty()) return Chamada::invalida(QStringLiteral("Informe a nova ordem das páginas."));
            const QString entrada = p.arquivos.first(), saida = p.destino;
            return executar([=](Contexto& c) { return reordenar_paginas(entrada, saida, ordem, c.progresso()); });
        },
    });
}

// Exports pages as pictures into a folder beside the input. The catalogue's ".png" is fixed,
// whereas the format actually requested travels in the formato option.
Ferramenta ferramenta_imagens_pdf() {
    return declarar<ResultadoImagens>({
        .catalogo = um_pdf("imagens_pdf", "Exportar páginas como imagem", "Cada folha vira um arquivo PNG ou JPG", "IMAGENS",
                           "Documento (PDF)", "imagens", true, ".png"),
        .cartao = {"imagens_pdf", "Páginas como imagem", "Cada folha vira PNG ou JPG"},
        .opcoes = {{.chave = "formato", .rotulo = "Formato:", .tipo = TipoOpcao::Lista, .padrao = "PNG",
                    .escolhas = escolhas_iguais({"PNG", "JPG"})},
                   {.chave = "dpi", .rotulo = "Qualidade:", .tipo = TipoOpcao::Lista, .padrao = "150",
                    .escolhas = {{"100", "100 dpi (tela)"}, {"150", "150 dpi (padrão)"}, {"200", "200 dpi (impressão)"}}},
                   {.chave = "intervalo", .rotulo = "Páginas:", .tipo = TipoOpcao::Paginas, .padrao = "tudo", .largura = 14}},
        .notas = {"As imagens vão para uma subpasta com o nome do documento."},
        .montar = [](const Pedido& p) -> ChamadaDe<ResultadoImagens> {
            const QString entrada = p.arquivos.first();
            // The word "imagens" keeps this folder apart from the "partes" folder that dividir
            // derives for the same document.
            const QString pasta = pasta_ao_lado(entrada, QStringLiteral("imagens"));
            // The keys of the dpi list are plain numbers and only the labels carry text, so the
            // choice converts directly. 150 is both the field's default and the fallback here;
            // change them together.
            const int dpi = int(p.numero("dpi", 150));
            const QString formato = p.valor("formato"), intervalo = p.valor("intervalo").trimmed();
            return executar(
                [=](Contexto& c) { return exportar_imagens(entrada, pasta, dpi, formato, intervalo, c.progresso()); });
        },
        .apresentar = [](const ResultadoImagens& r, const Pedido&) -> std::optional<Apresentacao> {
            // Here the result carries its own folder, so the summary can name it even when no file
            // was generated, unlike in dividir.
            return lista_de_arquivos(QStringLiteral("%1 arquivo(s) gerado(s) em %2").arg(r.arquivos.size()).arg(r.pasta),
                                     r.arquivos, QStringLiteral("Arquivos gerados"));
        },
    });
}

// Renames a list of files by a pattern, either in place or as copies. The order of the input list
// matters because it sets the numbering, so montar hands the list on unsorted.
Ferramenta ferramenta_renomear() {
    return declarar<ResultadoRenomeacao>({
        .catalogo = {.chave = "renomear", .titulo = "Renomear em lote",
                     .subtitulo = "Numeração e padrão de nome para as peças do processo", .etiqueta = "RENOMEAR",
                     .origem = "Arquivos a renomear, na ordem desejada", .tipos = {{"Todos os arquivos", "*.*"}},
                     .sufixo = "renomeados", .saida = ".pdf", .varios = true, .sem_destino = true},
        .cartao = {"renomear", "Renomear em lote", "Numeração e padrão para as peças"},
        .opcoes = {{.chave = "padrao", .rotulo = "Padrão:", .padrao = "{n} - {nome}", .largura = 34},
                   {.chave = "inicial", .rotulo = "Começar em:", .padrao = "1", .largura = 6},
                   {.chave = "copiar", .rotulo = "Copiar para uma subpasta (não mexe nos originais)",
                    .tipo = TipoOpcao::Marca, .padrao = "sim"}},
        .notas = {"Campos: {n} número sequencial · {nome} nome original · {data} data de hoje · {ext} extensão.",
                  "A ordem da lista define a numeração — use as setas para ajustar antes de executar."},
        .montar = [](const Pedido& p) -> ChamadaDe<ResultadoRenomeacao> {
            QString padrao = p.valor("padrao").trimmed();
            // A cleared field gets the same pattern the option starts with. The literal appears in
            // both places and has to be kept equal.
            if (padrao.isEmpty()) padrao = QStringLiteral("{n} - {nome}");
            // Unlike the page count in dividir, a bad start number is not refused: "abc" or an
            // empty field starts at 1. Whole numbers pass unchanged, including 0 and negatives.
            const int inicial = inteiro(p.valor("inicial")).value_or(1);
            const bool copiar = p.marcado("copiar");
            const QStringList arquivos = p.arquivos;
            // Copies go to a "Renomeados" folder beside the first file, and that one folder serves
            // the whole list even if the inputs come from different places. Without copying the
            // path is empty, and copiar tells renomear_em_lote which mode applies.
            const QString pasta =
                copiar ? QDir(pasta_de(arquivos.first())).filePath(QStringLiteral("Renomeados")) : QString();
            return executar(
                [=](Contexto& c) { return renomear_em_lote(arquivos, padrao, inicial, pasta, copiar, c.progresso()); });
        },
        .apresentar = [](const ResultadoRenomeacao& r, const Pedido&) -> std::optional<Apresentacao> {
            Apresentacao a = lista_de_arquivos(
                QStringLiteral("%1 arquivo(s) renomeado(s) em %2").arg(r.arquivos.size()).arg(r.pasta), r.arquivos,
                QStringLiteral("Arquivos renomeados"));
            // Failures do not replace the list of renamed files; they mark the result as a warning
            // and add up to eight lines below the count. With 12 failures, the first eight appear.
            if (!r.falhas.isEmpty()) {
                a.aviso = true;
                a.resumo += QStringLiteral("\n\n") + r.falhas.mid(0, 8).join(QChar('\n'));
            }
            return a;
        },
    });
}

// One tool with two routes: photos go to limpar_metadados_imagem and anything else to
// limpar_metadados. Both return a ResultadoLimpeza, so apresentar serves both.
Ferramenta ferramenta_metadados() {
    return declarar<ResultadoLimpeza>({
        .catalogo = {.chave = "metadados", .titulo = "Limpar metadados",
                     .subtitulo = "Remove autor, programa gerador, datas e rastros do arquivo", .etiqueta = "LIMPAR",
                     .origem = "Documento (PDF) ou foto",
                     .tipos = {{"PDF e imagens", "*.pdf *.jpg *.jpeg *.png *.tif *.tiff *.heic"}, {"PDF", "*.pdf"}},
                     .sufixo = "limpo", .saida = ".pdf"},
        .cartao = {"metadados", "Limpar metadados", "Remove autor, datas e rastros do arquivo"},
        .opcoes = {{.chave = "manter_titulo", .rotulo = "Manter o título do documento", .tipo = TipoOpcao::Marca,
                    .padrao = "não"}},
        .notas = {"Todo PDF guarda autor, programa que o gerou e datas; muitos guardam o nome do computador e o caminho "
                  "da pasta. Isso vai junto no protocolo sem que ninguém perceba.",
                  "Aceita também foto: a imagem carrega data, modelo do aparelho e, quando o GPS está ligado, a "
                  "coordenada exata de onde foi tirada."},
        .montar = [](const Pedido& p) -> ChamadaDe<ResultadoLimpeza> {
            const QString entrada = p.arquivos.first();
            if (eh_foto(entrada)) {
                // The catalogue's output extension is ".pdf", so for a photo the destination's
                // extension is replaced by the input's: destination "foto limpo.pdf" with input
                // "foto.JPG" becomes "foto limpo.JPG". An extension typed by the user is replaced
                // in the same way.
                const QString saida = sem_extensao(p.destino) + QChar('.') + QFileInfo(entrada).suffix();
                return executar([=](Contexto& c) {
                    // limpar_metadados_imagem is not given the progress object, so the message is
                    // sent before the call. The title option is not read on this route.
                    avisar(c.progresso(), QStringLiteral("Removendo metadados..."));
                    ResultadoLimpeza r;
                    r.arquivo = limpar_metadados_imagem(entrada, saida);
                    // A single fixed entry stands for the whole block, so the summary of a photo
                    // counts one field.
                    r.removidos << QStringLiteral("EXIF completo (data, aparelho e GPS)");
                    return r;
                });
            }
            const QString saida = p.destino;
            const bool manter = p.marcado("manter_titulo");
            return executar([=](Contexto& c) { return limpar_metadados(entrada, saida, manter, c.progresso()); });
        },
        .apresentar = [](const ResultadoLimpeza& r, const Pedido&) -> std::optional<Apresentacao> {
            Apresentacao a;
            // The number counts every removed field, while the names stop at eight: 11 fields give
            // "11 campo(s) removido(s)" followed by eight names.
            a.resumo = QStringLiteral("%1 campo(s) removido(s): ").arg(r.removidos.size()) +
                       r.removidos.mid(0, 8).join(QStringLiteral(", "));
            a.arquivos = QStringList{r.arquivo};
            // The view follows the extension of the file produced: a PDF opens in the reader, and
            // a picture is offered as a list of one.
            if (tem_extensao(r.arquivo, QStringLiteral(".pdf"))) {
                a.abrir = Apresentacao::Abrir::Leitor;
            } else {
                a.abrir = Apresentacao::Abrir::Lista;
                a.titulo_lista = QStringLiteral("Arquivo gerado");
            }
            return a;
        },
    });
}

// Protects a PDF with an opening password. The password is asked for twice because a typing slip
// would otherwise lock the user out of the result; both fields are compared before any task
// exists.
Ferramenta ferramenta_senha() {
    return declarar<ResultadoProtecao>({
        .catalogo = um_pdf("senha", "Proteger com senha", "Exige senha para abrir o documento", "SENHA", "Documento (PDF)",
                           "protegido"),
        .cartao = {"senha", "Proteger com senha", "Exige senha para abrir o documento"},
        // On the command line both come from the same variable, or are typed twice.
        .opcoes = {{.chave = "senha", .rotulo = "Senha de abertura:", .tipo = TipoOpcao::Senha, .largura = 22,
                    .ambiente = "ARQUEDOC_SENHA"},
                   {.chave = "senha2", .rotulo = "Repita:", .tipo = TipoOpcao::Senha, .largura = 22,
                    .ambiente = "ARQUEDOC_SENHA"}},
        .notas = {"Criptografia AES-256. Guarde a senha: sem ela, nem você abre o documento depois."},
        .montar = [](const Pedido& p) -> ChamadaDe<ResultadoProtecao> {
            // Not trimmed, unlike the other text options: spaces at either end are part of the
            // password. The comparison with senha2 is exact, case included.
            const QString senha = p.valor("senha");
            if (senha.isEmpty()) return Chamada::invalida(QStringLiteral("Informe a senha."));
            if (senha != p.valor("senha2")) return Chamada::invalida(QStringLiteral("As duas senhas não conferem."));
            const QString entrada = p.arquivos.first(), saida = p.destino;
            return executar([=](Contexto& c) { return proteger_pdf(entrada, saida, senha, {}, c.progresso()); });
        },
    });
}

// Writes a copy without the password, given the current one. It reads the same environment
// variable as ferramenta_senha, but has one field, since there is no new password to confirm.
Ferramenta ferramenta_abrir_senha() {
    return declarar<ResultadoProtecao>({
        .catalogo = um_pdf("abrir_senha", "Remover senha", "Tira a proteção de um PDF do qual você tem a senha", "SENHA",
                           "Documento protegido (PDF)", "sem senha"),
        .cartao = {"senha", "Remover senha", "Tira a proteção de um PDF que você abre"},
        .opcoes = {{.chave = "senha", .rotulo = "Senha atual:", .tipo = TipoOpcao::Senha, .largura = 24,
                    .ambiente = "ARQUEDOC_SENHA"}},
        .notas = {"Só funciona com a senha correta — o programa não quebra proteção."},
        .montar = [](const Pedido& p) -> ChamadaDe<ResultadoProtecao> {
            // Taken untrimmed, as in ferramenta_senha, so a password that was set with a leading
            // or trailing space can be entered again.
            const QString senha = p.valor("senha");
            if (senha.isEmpty()) return Chamada::invalida(QStringLiteral("Informe a senha do documento."));
            const QString entrada = p.arquivos.first(), saida = p.destino;
            return executar([=](Contexto& c) { return remover_senha(entrada, saida, senha, c.progresso()); });
        },
    });
}

}  // namespace arquedoc
