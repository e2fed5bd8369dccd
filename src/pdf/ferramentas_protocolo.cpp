// The filing tools on both front doors: OCR (one file and a batch), the optimizer,
// the page check, PDF/A and the whole preparation chain.
#include "ferramentas.h"
#include "comum/arquivos.h"
#include "comum/constantes.h"
#include "comum/numeros.h"
#include "pdf/instalacao.h"
#include "pdf/ocr.h"
#include "pdf/otimizacao.h"
#include "pdf/pdfa.h"
#include "pdf/perfis.h"
#include "pdf/protocolo.h"

#include <QDir>
#include <QFileInfo>

namespace arquedoc {

namespace {

// Profile choice shared by the optimizer, the page check and the filing chain. Default and choices
// come from the same nomes_perfis(), so the default is one of the entries offered; the list must
// not be empty, because first() requires an element. The key "perfil" is the one perfil_do_pedido
// reads back.
Opcao opcao_perfil() {
    return {.chave = "perfil", .rotulo = "Perfil do tribunal:", .tipo = TipoOpcao::Lista,
            .padrao = nomes_perfis().first(), .escolhas = escolhas_iguais(nomes_perfis())};
}

// Yes/no option. The default is stored as the text "sim" or "não", the same words the tick boxes
// in ferramentas_paginas.cpp use, and montar reads the answer through marcado.
Opcao marca(const QString& chave, const QString& rotulo, bool padrao) {
    return {.chave = chave, .rotulo = rotulo, .tipo = TipoOpcao::Marca,
            .padrao = padrao ? QStringLiteral("sim") : QStringLiteral("não")};
}

// Language choices, kept here so that the two OCR tools offer the same keys and labels. The keys
// are Tesseract language codes, and "+" asks for two languages together. The batch tool lists only
// the first three.
const Escolha PORTUGUES{"por", "Português"}, PORTUGUES_INGLES{"por+eng", "Português + Inglês"}, INGLES{"eng", "Inglês"},
    ESPANHOL{"spa", "Espanhol"};

// Turns the chosen name into limits. A name that perfil_por_nome does not find yields the first
// entry of PERFIS_TRIBUNAL instead of an error, so callers always get a profile to work with.
PerfilTribunal perfil_do_pedido(const Pedido& p) {
    return perfil_por_nome(p.valor(QStringLiteral("perfil"))).value_or(PERFIS_TRIBUNAL[0].perfil);
}

// For sizes held in bytes. Results that already carry kilobytes, such as total_kb in the page
// check, must not go through here or they would be divided twice.
QString kb(std::int64_t bytes) { return QString::number(kb_inteiros(bytes)); }

// Used by the single-file OCR tool. The batch has its own wording because there the note carries a
// count of files.
const QString NOTA_INGLES = QStringLiteral("lido em inglês (faltam os dados do idioma escolhido)");

// OCR for one file. montar checks for the engine, then asks about a file that already has text,
// and only then builds the task, so a refusal at either point leaves the destination untouched.
Ferramenta ferramenta_ocr() {
    return declarar<ResultadoOcr>({
        .catalogo = {.chave = "ocr", .titulo = "OCR — tornar PDF pesquisável",
                     .subtitulo = "Reconhece o texto da imagem e cria uma camada invisível por cima",
                     .etiqueta = "OCR", .origem = "Arquivo digitalizado (PDF)", .tipos = {{"PDF", "*.pdf"}},
                     .sufixo = "pesquisavel", .saida = ".pdf"},
        .cartao = {"ocr", "OCR", "Torna pesquisável o PDF digitalizado"},
        .opcoes = {{.chave = "idioma", .rotulo = "Idioma:", .tipo = TipoOpcao::Lista, .padrao = "por",
                    .escolhas = {PORTUGUES, PORTUGUES_INGLES, INGLES, ESPANHOL}},
                   {.chave = "dpi", .rotulo = "Qualidade da leitura:", .tipo = TipoOpcao::Lista, .padrao = "300",
                    .escolhas = {{"200", "200 dpi (rápido)"}, {"300", "300 dpi (recomendado)"},
                                 {"400", "400 dpi (documento ruim)"}}}},
        .notas = {"Quanto maior o dpi, melhor o reconhecimento e mais demorado o processo — cerca de 2 a 5 "
                  "segundos por página em 300 dpi."},
        // The warning about a missing engine is the screen's, probed when it is built.
        .montar = [](const Pedido& p) -> ChamadaDe<ResultadoOcr> {
            // Checked first because it is a condition of the machine, not of the file: without the
            // engine there is no point in reading the PDF or asking the user anything.
            if (!tesseract_disponivel())
                return Chamada::invalida(QStringLiteral("O Tesseract não está instalado nesta máquina.\n\nBaixe em ") +
                                         LOCAL_TESSERACT + QStringLiteral(" e marque o idioma Portuguese na instalação."));
            const QString entrada = p.arquivos.first();
            // The && order matters: the question is put only when tem_texto finds text, so a plain
            // scan goes straight to OCR. A "no" returns recusada, the user's own choice, as
            // distinct from invalida, which carries an error message.
            if (tem_texto(entrada) &&
                !p.perguntar(QStringLiteral("Este PDF já parece ter texto pesquisável.\n\nAplicar OCR mesmo assim?")))
                return Chamada::recusada();
            const QString idioma = p.valor("idioma");
            // The list keys are bare numbers, so "400" becomes 400; 300 is the fallback and also
            // the option's default.
            const int dpi = int(p.numero("dpi", 300));
            const QString saida = p.destino;
            return executar([=](Contexto& c) {
                // The image quality is not an option on this tool; it is fixed by
                // QUALIDADE_OCR_PADRAO, while language and dpi come from the request.
                return aplicar_ocr(entrada, saida, idioma, dpi, QUALIDADE_OCR_PADRAO, c.progresso());
            });
        },
        .apresentar = [](const ResultadoOcr& r, const Pedido& p) -> std::optional<Apresentacao> {
            // A custom summary is made only when some pages were read in English for lack of the
            // chosen language's data. Otherwise nullopt says that this tool has nothing of its own
            // to present.
            if (r.paginas_em_ingles.isEmpty()) return std::nullopt;
            Apresentacao a;
            // The size is read from disk at the destination when the result is presented, so the
            // task must have written the file by then. This is why this tool uses the Pedido that
            // apresentar receives.
            a.resumo = QStringLiteral("Concluído") + SEPARADOR + kb(QFileInfo(p.destino).size()) + QStringLiteral(" KB") +
                       SEPARADOR + NOTA_INGLES;
            return a;
        },
    });
}

// OCR for a whole folder. The catalogue marks the input as a folder, so the first "file" of the
// request is a directory path. Instead of the single tool's question about existing text, a tick
// box decides once for the whole batch.
Ferramenta ferramenta_lote_ocr() {
    return declarar<ResultadoLoteOcr>({
        .catalogo = {.chave = "lote_ocr", .titulo = "OCR em lote de uma pasta",
                     .subtitulo = "Aplica OCR em todos os PDFs da pasta escolhida", .etiqueta = "LOTE",
                     .origem = "Pasta com os PDFs", .tipos = {{"PDF", "*.pdf"}}, .sufixo = "pesquisavel",
                     .saida = ".pdf", .pasta = true, .sem_destino = true},
        .cartao = {"lote", "OCR em lote", "Trata todos os PDFs de uma pasta"},
        .pasta = {.extensoes = {".pdf"}, .rotulo = "%1 PDF", .subpasta = "OCR", .fim_downloads = " - OCR"},
        .opcoes = {{.chave = "idioma", .rotulo = "Idioma:", .tipo = TipoOpcao::Lista, .padrao = "por",
                    .escolhas = {PORTUGUES, PORTUGUES_INGLES, INGLES}},
                   {.chave = "dpi", .rotulo = "Qualidade:", .tipo = TipoOpcao::Lista, .padrao = "300",
                    .escolhas = {{"200", "200 dpi (rápido)"}, {"300", "300 dpi (recomendado)"}}},
                   marca("pular", "Pular os PDFs que já têm texto pesquisável", true)},
        .notas = {"Os arquivos tratados vão para uma subpasta chamada OCR, dentro da pasta escolhida. "
                  "Conte cerca de 3 segundos por página."},
        .montar = [](const Pedido& p) -> ChamadaDe<ResultadoLoteOcr> {
            if (!tesseract_disponivel())
                return Chamada::invalida(QStringLiteral("O Tesseract não está instalado nesta máquina."));
            const QString idioma = p.valor("idioma");
            const int dpi = int(p.numero("dpi", 300));
            const QString pasta = p.arquivos.first();
            // An explicit destination wins; without one the output goes to "OCR" inside the input
            // folder, the same name as the subpasta declared above. The two strings need to stay
            // equal.
            const QString saida = p.destino.isEmpty() ? QDir(pasta).filePath(QStringLiteral("OCR")) : p.destino;
            // Ticked by default. The per-file decision is left to ocr_em_lote, and the files it
            // skipped come back in r.pulados.
            const bool pular = p.marcado("pular");
            return executar([=](Contexto& c) { return ocr_em_lote(pasta, saida, idioma, dpi, pular, c.progresso()); });
        },
        .apresentar = [](const ResultadoLoteOcr& r, const Pedido&) -> std::optional<Apresentacao> {
            Apresentacao a;
            // All three counts are shown even when zero, so a run over 10 PDFs might read 7
            // processed, 2 with text and 1 failure.
            a.resumo = QStringLiteral("%1 processado(s)").arg(r.processados.size()) + SEPARADOR +
                       QStringLiteral("%1 já tinham texto").arg(r.pulados.size()) + SEPARADOR +
                       QStringLiteral("%1 falha(s)").arg(r.falhas.size());
            // Unlike the counts above, this one appears only when it is not zero.
            if (!r.em_ingles.isEmpty())
                a.resumo += SEPARADOR + QStringLiteral("%1 lido(s) em inglês (faltam os dados do idioma)").arg(r.em_ingles.size());
            // Files that failed are files left out: the command line says so with its status.
            if (!r.falhas.isEmpty()) {
                // The warning is set even if other files succeeded. The count above covers every
                // failure, while the detail stops at the first eight.
                a.aviso = true;
                a.resumo += QStringLiteral("\n\nArquivos com falha:\n\n") + r.falhas.mid(0, 8).join(QChar('\n'));
            }
            // A run in which every PDF was skipped or failed has nothing to open, so only the
            // summary remains. Otherwise the list holds the processed files, without the 40-entry
            // cap used by lista_de_arquivos.
            if (r.processados.isEmpty()) {
                a.abrir = Apresentacao::Abrir::Nada;
            } else {
                a.abrir = Apresentacao::Abrir::Lista;
                a.arquivos = r.processados;
                a.titulo_lista = QStringLiteral("OCR em lote concluído");
            }
            return a;
        },
    });
}

// Compresses one PDF toward the limits of the chosen profile. The outcome rests on two independent
// flags: intacto says whether the original was kept, and ajustado whether the result meets the
// limits. apresentar words each combination.
Ferramenta ferramenta_otimizar() {
    return declarar<ResultadoOtimizacao>({
        .catalogo = {.chave = "otimizar", .titulo = "Otimizar — reduzir para o limite do tribunal",
                     .subtitulo = "Comprime até atender o perfil escolhido", .etiqueta = "OTIMIZAR",
                     .origem = "Arquivo a reduzir (PDF)", .tipos = {{"PDF", "*.pdf"}}, .sufixo = "otimizado",
                     .saida = ".pdf"},
        .cartao = {"otimizar", "Otimizar", "Reduz até caber no limite do tribunal"},
        .opcoes = {opcao_perfil(), marca("cinza", "Converter para escala de cinza (reduz mais)", false)},
        // The limits label follows the chosen profile: the screen builds it.
        .montar = [](const Pedido& p) -> ChamadaDe<ResultadoOtimizacao> {
            const QString entrada = p.arquivos.first(), saida = p.destino;
            // The profile is resolved before the task is built, so the task carries the limits
            // themselves and not a name to look up later.
            const PerfilTribunal perfil = perfil_do_pedido(p);
            const bool cinza = p.marcado("cinza");
            return executar([=](Contexto& c) { return otimizar_pdf(entrada, saida, perfil, cinza, c.progresso()); });
        },
        .apresentar = [](const ResultadoOtimizacao& r, const Pedido&) -> std::optional<Apresentacao> {
            Apresentacao a;
            // Three cases. A rewritten file shows its size before and after with the dpi and
            // quality used; an untouched file that meets the limit says so; an untouched file that
            // does not meet it says that no attempt came out smaller. dpi and qualidade are
            // optional, and value_or(0) only keeps the text printable if one is absent.
            if (!r.intacto)
                a.resumo = kb(r.original) + QStringLiteral(" KB → ") + kb(r.bytes) + QStringLiteral(" KB") + SEPARADOR +
                           QStringLiteral("%1 dpi, qualidade %2").arg(r.dpi.value_or(0)).arg(r.qualidade.value_or(0));
            else if (r.ajustado)
                a.resumo = QStringLiteral("O arquivo já cabia no limite (%1 KB).").arg(kb(r.original));
            else
                a.resumo = QStringLiteral("Nenhuma redução ficou menor que o original (%1 KB); o arquivo foi mantido.")
                               .arg(kb(r.original));
            // Judged by the limit, not by the saving: a file that shrank a great deal but is still
            // over gets both the size line and this warning with the advice to split.
            a.aviso = !r.ajustado;
            if (!r.ajustado)
                a.resumo += QStringLiteral("\nNão consegui chegar ao limite sem prejudicar demais a leitura.\n"
                                           "Considere dividir o documento em partes.");
            return a;
        },
    });
}

// Measures pages against a profile and reports; it does not repair, which is why the failing
// summary points to Otimizar.
Ferramenta ferramenta_verificar() {
    return declarar<VerificacaoPaginas>({
        .catalogo = {.chave = "verificar", .titulo = "Conferir limites do tribunal",
                     .subtitulo = "Mede cada página isoladamente, não a média do arquivo", .etiqueta = "CONFERIR",
                     .origem = "Arquivo a conferir (PDF)", .tipos = {{"PDF", "*.pdf"}}, .sufixo = "conferencia",
                     .saida = ".pdf", .sem_destino = true},
        .cartao = {"verificar", "Conferir limites", "Mede cada página, não a média"},
        .opcoes = {opcao_perfil()},
        .notas = {"Cada página é isolada e medida sozinha. Um arquivo pode ter média dentro do limite e mesmo "
                  "assim ser recusado por causa de uma única folha pesada — é isso que esta conferência encontra."},
        .montar = [](const Pedido& p) -> ChamadaDe<VerificacaoPaginas> {
            const QString entrada = p.arquivos.first(), saida = p.destino;
            // The name is passed beside the resolved profile, because the limits and the text
            // chosen by the user are separate arguments of the check.
            const QString nome = p.valor("perfil");
            const PerfilTribunal perfil = perfil_do_pedido(p);
            return executar([=](Contexto& c) { return _executar_verificacao(entrada, perfil, nome, saida, c.progresso()); });
        },
        .apresentar = [](const VerificacaoPaginas& v, const Pedido& p) -> std::optional<Apresentacao> {
            Apresentacao a;
            // Converted to int once, as both numbers are used more than once in the messages. n is
            // every page measured and e only those over the limit.
            const int n = int(v.paginas.size()), e = int(v.excedentes.size());
            // The verdict is taken from conforme and not from e, because arquivo_excede is a
            // separate reason: a document can have no page over the limit and still be too large
            // as a whole.
            if (v.conforme) {
                a.resumo = QStringLiteral("CONFORME") + SEPARADOR + QStringLiteral("%1 página(s)").arg(n) + SEPARADOR +
                           QStringLiteral("%1 KB").arg(arredondar_inteiro_par(v.total_kb));
            } else {
                a.aviso = true;
                // With 40 pages and 3 over, the status line ends in "3 de 40 página(s) acima do
                // permitido" and the detail below repeats the 3. The first line stands alone as a
                // status; what follows the line break is the explanation.
                a.resumo = QStringLiteral("FORA DO LIMITE") + SEPARADOR +
                           QStringLiteral("%1 de %2 página(s) acima do permitido").arg(e).arg(n);
                a.resumo += QStringLiteral("\n%1 página(s) acima do limite.").arg(e);
                if (v.arquivo_excede) a.resumo += QStringLiteral(" O arquivo inteiro passa do limite do perfil.");
                a.resumo += QStringLiteral("\n\nUse a ferramenta Otimizar com o mesmo perfil para corrigir.");
            }
            a.abrir = Apresentacao::Abrir::Leitor;
            // Opens the path that montar handed to the check as saida, not the document that was
            // measured.
            a.arquivos = QStringList{p.destino};
            return a;
        },
    });
}

// The simplest of the filing tools: no options and no presentation of its own. Its result type is
// a bare QString, since converter_pdf_a returns no structure with counts or flags to report.
Ferramenta ferramenta_pdfa() {
    return declarar<QString>({
        .catalogo = {.chave = "pdfa", .titulo = "Converter para PDF/A",
                     .subtitulo = "Formato de arquivamento exigido pela Justiça do Trabalho", .etiqueta = "PDF/A",
                     .origem = "Arquivo a converter (PDF)", .tipos = {{"PDF", "*.pdf"}}, .sufixo = "PDFA",
                     .saida = ".pdf"},
        .cartao = {"pdfa", "PDF/A", "Formato de arquivamento do PJe trabalhista"},
        .notas = {"PDF/A embute as fontes e declara o perfil de cor, garantindo que o documento continue "
                  "legível daqui a décadas. A Resolução 136/2014 do CSJT exige esse formato no PJe trabalhista."},
        // Where Ghostscript was found is the screen's, probed when it is built.
        .montar = [](const Pedido& p) -> ChamadaDe<QString> {
            const QString entrada = p.arquivos.first(), saida = p.destino;
            return executar([=](Contexto& c) { return converter_pdf_a(entrada, saida, c.progresso()); });
        },
    });
}

// Runs the full chain through preparar_para_protocolo. The tick boxes only switch steps on or off;
// their order is not open to the user, because each step depends on what the previous one left, as
// the notes explain.
Ferramenta ferramenta_protocolo() {
    return declarar<ResultadoProtocolo>({
        .catalogo = {.chave = "protocolo", .titulo = "Preparar para protocolo",
                     .subtitulo = "OCR, ajuste ao limite, conferência e certidão — num passo só", .etiqueta = "PROTOCOLO",
                     .origem = "Documento a preparar (PDF)", .tipos = {{"PDF", "*.pdf"}}, .sufixo = "para protocolo",
                     .saida = ".pdf"},
        .cartao = {"protocolo", "Preparar para protocolo", "OCR, tamanho, conferência e certidão num passo"},
        .opcoes = {opcao_perfil(), marca("ocr", "Aplicar OCR se o documento não tiver texto", true),
                   marca("pdfa", "Converter para PDF/A (exigido no PJe trabalhista)", false),
                   marca("certidao", "Gerar certidão de processamento", true)},
        .notas = {"Esta tela executa a cadeia inteira na ordem correta, que é onde normalmente se erra fazendo "
                  "à mão: OCR antes de otimizar, porque a compressão apaga a camada de texto; conferência "
                  "depois de otimizar, para medir o arquivo final; e certidão por último, com o hash do "
                  "documento que será de fato juntado.",
                  "A conferência final é feita página a página, não pela média — é ela que evita a recusa no "
                  "protocolo por causa de uma única folha pesada."},
        .montar = [](const Pedido& p) -> ChamadaDe<ResultadoProtocolo> {
            const QString entrada = p.arquivos.first(), saida = p.destino;
            const QString nome = p.valor("perfil");
            const PerfilTribunal perfil = perfil_do_pedido(p);
            // Read here and copied into the task as three bools. Their order must match the
            // parameters of preparar_para_protocolo: the compiler would accept them swapped
            // without a word.
            const bool ocr = p.marcado("ocr"), pdfa = p.marcado("pdfa"), certidao = p.marcado("certidao");
            return executar([=](Contexto& c) {
                // The OCR language is fixed to Portuguese in this chain, as the tool offers no
                // language option. A document in another language can go through ferramenta_ocr
                // first.
                return preparar_para_protocolo(entrada, saida, perfil, nome, ocr, pdfa, certidao, QStringLiteral("por"),
                                               c.progresso());
            });
        },
        .apresentar = [](const ResultadoProtocolo& r, const Pedido&) -> std::optional<Apresentacao> {
            Apresentacao a;
            // The status line joins verdict, page count, size and whether the text can be
            // searched. Each conditional needs its parentheses, since ?: binds more loosely than
            // +.
            a.resumo = (r.conforme ? QStringLiteral("CONFORME") : QStringLiteral("ATENÇÃO")) + SEPARADOR +
                       QStringLiteral("%1 página(s)").arg(r.paginas) + SEPARADOR +
                       QStringLiteral("%1 KB").arg(arredondar_inteiro_par(r.kb)) + SEPARADOR +
                       (r.pesquisavel ? QStringLiteral("pesquisável") : QStringLiteral("SEM texto"));
            // The information box, below the status line.
            a.resumo += QStringLiteral("\n\nDocumento preparado.\n");
            // One bullet for each step recorded in etapas, in the order stored there, so the user
            // sees what was actually reported by the run and not the boxes that were ticked.
            for (const auto& [etapa, descricao] : r.etapas)
                a.resumo += QStringLiteral("\n• ") + etapa + QStringLiteral(": ") + descricao;
            // The advice weighs size against searchable text, so it is given only when the result
            // is over the limits and does have text. Without text, the status line already says
            // "SEM texto".
            if (!r.conforme && r.pesquisavel) {
                QStringList acima;
                // The reasons are gathered first and then joined: 2 pages over plus an oversized
                // file give two phrases linked by " e ", while a single reason stands alone with
                // no stray connector.
                if (r.excedentes > 0) acima << QStringLiteral("%1 página(s) passam do limite do perfil").arg(r.excedentes);
                if (r.arquivo_excede)
                    acima << QStringLiteral("o arquivo inteiro passa do limite de %1 MB do perfil")
                                 .arg(numero_curto(r.mb_arquivo.value_or(0)));
                a.resumo += QStringLiteral("\n\nO documento ficou pesquisável, mas %1.\n").arg(acima.join(QStringLiteral(" e ")));
                // Dropping OCR only helps when OCR made the text.
                a.resumo += r.ocr_aplicado ? QStringLiteral("Caminhos: dividir em partes, ou refazer sem OCR — aí cabe, mas o "
                                                            "juiz não consegue buscar no texto.")
                                           : QStringLiteral("Caminho: dividir em partes. Nenhum OCR foi aplicado: o texto já é "
                                                            "do próprio documento.");
            }
            a.abrir = Apresentacao::Abrir::Lista;
            a.arquivos = QStringList{r.arquivo};
            // The certificate is optional in the result. When present it is listed after the
            // document, giving two entries; when absent the list holds the document alone.
            if (r.certidao) a.arquivos << *r.certidao;
            a.titulo_lista = QStringLiteral("Documento pronto para protocolo");
            return a;
        },
    });
}

}  // namespace

// The only function of this file visible from outside, since the six it calls sit in the unnamed
// namespace; ferramentas_pdf() starts its list from this one. Building the vector from a braced
// list copies each element, so Ferramenta must stay copyable.
std::vector<Ferramenta> ferramentas_protocolo() {
    return {ferramenta_ocr(), ferramenta_lote_ocr(), ferramenta_otimizar(), ferramenta_verificar(), ferramenta_pdfa(),
            ferramenta_protocolo()};
}

}  // namespace arquedoc
