// The tools of this subsystem: the WhatsApp report on both front doors, and the image
// report's command-line door ("arquedoc imagens"), the same run as its screen's button.
#include "ferramentas.h"

#include "app/cli.h"
#include "comum/arquivos.h"
#include "comum/compactados.h"
#include "comum/constantes.h"
#include "comum/erro.h"
#include "comum/execucao.h"
#include "comum/texto.h"
#include "comum/sistema.h"
#include "evidence/audio.h"
#include "evidence/imagens.h"
#include "evidence/motor_voz.h"
#include "evidence/transcricao.h"
#include "evidence/whatsapp.h"
#include "pdf/perfis.h"

#include <QDir>
#include <QFileInfo>
#include <cstdio>

namespace arquedoc {

namespace {

// Declares the conversation and audio tools as data and runs the image report straight from
// command-line arguments. In a declared tool, montar turns the user's request into a call: it
// refuses bad input at once and leaves the long work to the lambda given to executar. That lambda
// captures by value, because montar's locals are gone when it runs. apresentar then turns the
// result into a summary and the files to open. The image command reads its own arguments, prepares
// the pictures, builds the PDF and answers with an exit code. ferramentas_evidence joins both
// sides.
const QString TITULO_WHATSAPP = QStringLiteral("Relatório de conversa");

Ferramenta ferramenta_whatsapp() {
    return declarar<ResultadoWhatsapp>({
        .catalogo = {.chave = "whatsapp", .titulo = "Relatório de conversa do WhatsApp",
                     .subtitulo = "Transforma a conversa exportada em documento cronológico",
                     .etiqueta = "WHATSAPP", .origem = "Conversa exportada (.txt ou o .zip da exportação)",
                     .tipos = {{"Conversa exportada", "*.txt *.zip"}, {"Texto", "*.txt"}, {"Compactado", "*.zip"}},
                     .sufixo = "relatorio", .saida = ".pdf"},
        .cartao = {"whatsapp", "Conversa do WhatsApp", "Relatório cronológico a partir do .txt"},
        .opcoes = {{.chave = "titulo", .rotulo = "Título do relatório:", .padrao = TITULO_WHATSAPP, .largura = 40}},
        .notas = {"No WhatsApp: abra a conversa, toque nos três pontos, Mais, Exportar conversa. Pode escolher o .txt "
                  "ou o .zip inteiro da exportação — o programa acha a conversa lá dentro. O relatório traz "
                  "participantes, período e o hash SHA-256 do arquivo."},
        .montar = [](const Pedido& p) -> ChamadaDe<ResultadoWhatsapp> {
            QString titulo = p.valor("titulo").trimmed();
            // A title left blank, or made only of spaces, gets the same default the option
            // declares, so the report always has a heading.
            if (titulo.isEmpty()) titulo = TITULO_WHATSAPP;
            const QString entrada = p.arquivos.first(), saida = p.destino;
            // The export's .zip (media included) is opened in the run, not before it.
            return executar([=](Contexto& c) {
                // A plain .txt goes to the report as it is; only an archive replaces this path
                // with the conversation found inside it.
                QString chat = entrada;
                if (eh_compactado(entrada)) {
                    const PastaAberta aberta = abrir_como_pasta(entrada, c.progresso());
                    const auto achado = achar_conversa_whatsapp(aberta.pasta);
                    // An archive without a conversation ends the run here, before the report is
                    // started, so nothing is written at the destination.
                    if (!achado)
                        throw Erro(QStringLiteral("Não achei o arquivo de conversa dentro do zip.\n\n"
                                                  "Confira se a exportação foi feita pelo WhatsApp em 'Exportar conversa'."));
                    chat = *achado;
                }
                return relatorio_whatsapp(chat, saida, titulo, c.progresso());
            });
        },
        .apresentar = [](const ResultadoWhatsapp& r, const Pedido& p) -> std::optional<Apresentacao> {
            Apresentacao a;
            a.resumo = QStringLiteral("%1 mensagens").arg(r.mensagens) + SEPARADOR +
                       cortar(r.participantes.join(QStringLiteral(", ")), 60);
            // Attachments that the conversation cites but the export lacks are only told in the
            // summary; the report still counts as done.
            if (r.anexos_ausentes > 0)
                a.resumo += QStringLiteral("\n%1 anexo(s) citado(s) na conversa não estão na exportação.")
                                .arg(r.anexos_ausentes);
            a.abrir = Apresentacao::Abrir::Leitor;
            a.arquivos = QStringList{p.destino};
            return a;
        },
    });
}

// ---- arquedoc imagens ------------------------------------------------------------------

Opcao marca(const QString& chave, const QString& rotulo) {
    // Every box built here starts ticked: on the command line an option left out is on, and
    // hash=não is needed to turn the hash off.
    return {.chave = chave, .rotulo = rotulo, .tipo = TipoOpcao::Marca, .padrao = QStringLiteral("sim")};
}

// The options of the screen's "OPÇÕES DO DOCUMENTO", as --opt takes them.
Ferramenta opcoes_imagens() {
    // Only the key and the options are filled in, because this value never joins the list of
    // tools: it exists so that completar_opcoes can work on the image command's request.
    Ferramenta f;
    f.catalogo.chave = QStringLiteral("imagens");
    // The keys must match the ones comando_imagens reads back from the request. The default
    // profile is the first name in nomes_perfis(), so that list must not be empty.
    f.opcoes = {{.chave = "titulo", .rotulo = "Título:", .padrao = "Documentos juntados", .largura = 40},
                {.chave = "perfil", .rotulo = "Perfil:", .tipo = TipoOpcao::Lista, .padrao = nomes_perfis().first(),
                 .escolhas = escolhas_iguais(nomes_perfis())},
                {.chave = "por_pagina", .rotulo = "Por página:", .tipo = TipoOpcao::Lista, .padrao = "1",
                 .escolhas = escolhas_iguais({"1", "2", "4"})},
                marca("indice", "Página de índice"), marca("hash", "Hash SHA-256 (cadeia de custódia)"),
                marca("dividir", "Dividir se passar do limite"), marca("certidao", "Certidão de processamento")};
    return f;
}

void escrever(FILE* f, const QString& t) { escrever_linha(f, t); }

// Printed for --help and appended to usage errors. It repeats by hand the keys and values of
// opcoes_imagens, so a change there has to be made here too.
const QString USO_IMAGENS = QStringLiteral(
    "Uso: arquedoc imagens [--opt NOME=VALOR ...] IMAGEM|PASTA|ZIP... [-o SAIDA.pdf]\n"
    "Opções: titulo=TEXTO, perfil=NOME, por_pagina=1|2|4, indice=sim|não, hash=sim|não,\n"
    "        dividir=sim|não, certidao=sim|não");

// Returns 0 when all went well or help was asked, 1 when no picture could be read or the run
// failed, 2 for a wrong command line, and 3 when the PDF was written but there are warnings.
// Summary and output paths go to stdout, errors and warnings to stderr, so a script can keep them
// apart. An interruption is not turned into a code here: it goes up to the caller.
int comando_imagens(const QStringList& args) {
    QStringList entradas;
    QString saida;
    Pedido pedido;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args.at(i);
        // Arguments are taken strictly from left to right, so help answers only if nothing before
        // it was wrong: "--xyz --help" stops at --xyz with code 2.
        if (a == u"--help" || a == u"-h") {
            escrever(stdout, USO_IMAGENS);
            return 0;
        } else if (a == u"-o" || a == u"--saida") {
            if (++i >= args.size()) {
                escrever(stderr, QStringLiteral("-o precisa do caminho do PDF."));
                return 2;
            }
            saida = args.at(i);
        } else if (a == u"--opt") {
            // The equals sign must exist and have a name before it: "titulo" gives index -1 and
            // "=x" gives 0, and both are refused.
            if (++i >= args.size() || args.at(i).indexOf(QChar('=')) <= 0) {
                escrever(stderr, QStringLiteral("--opt precisa de NOME=VALOR."));
                return 2;
            }
            const QString par = args.at(i);
            // Only the first equals sign separates name from value, so "titulo=A=B" stores "A=B"
            // under "titulo".
            pedido.opcoes.insert(par.section(QChar('='), 0, 0), par.section(QChar('='), 1));
        } else if (a.startsWith(QChar('-')) && a.size() > 1) {
            // The length test lets a lone "-" through as an ordinary entry.
            escrever(stderr, QStringLiteral("Opção desconhecida: %1\n\n%2").arg(a, USO_IMAGENS));
            return 2;
        } else {
            entradas << a;
        }
    }
    if (entradas.isEmpty()) {
        escrever(stderr, QStringLiteral("Adicione ao menos uma imagem.\n\n") + USO_IMAGENS);
        return 2;
    }
    const Ferramenta f = opcoes_imagens();
    // An error found here is still a usage error, code 2, and comes before any picture is opened.
    if (auto erro = completar_opcoes(f, pedido)) {
        escrever(stderr, *erro);
        return 2;
    }
    QString titulo = pedido.valor("titulo").trimmed();
    if (titulo.isEmpty()) titulo = QStringLiteral("Documentos juntados");
    const QString nome_perfil = pedido.valor("perfil");
    OpcoesPdfImagens o;
    o.titulo = titulo;
    // A name that matches no profile falls back to a default-built one instead of stopping the
    // command.
    o.perfil = perfil_por_nome(nome_perfil).value_or(PerfilTribunal{});
    // The build lays out 2 or 4 pictures per page and treats every other number as 1.
    o.por_pagina = int(pedido.numero("por_pagina", 1));
    o.indice = pedido.marcado("indice");
    o.hash = pedido.marcado("hash");
    // Without -o the PDF takes its folder from the first entry and its name from the title,
    // keeping letters, digits, spaces, hyphens and underscores: "Fotos: casa/rua" becomes "Fotos
    // casarua.pdf". The entry is made absolute first, so that a bare file name also has a folder.
    if (saida.isEmpty())
        saida = QDir(pasta_de(QFileInfo(entradas.first()).absoluteFilePath())).filePath(nome_sugerido_pdf(titulo));
    // The names of the split parts and of the certificate are derived from this path, so the paths
    // printed at the end are absolute as well.
    saida = QFileInfo(saida).absoluteFilePath();

    const Progresso progresso = progresso_de_terminal();
    try {
        // A picture that cannot be read does not throw: it is listed in nao_incluidas with its
        // reason, and the command fails only when no picture is left.
        const ItensPreparados p = preparar_itens(entradas, progresso);
        if (p.itens.empty()) {
            escrever(stderr, QStringLiteral("Falhou."));
            escrever(stderr, QStringLiteral("Nenhuma imagem pôde ser lida.") +
                                 (p.nao_incluidas.isEmpty() ? QString() : QStringLiteral("\n") + p.nao_incluidas.join(QChar('\n'))));
            return 1;
        }
        // The skipped files go along so that the certificate and the warnings can name them.
        // Splitting takes effect only when the profile has a limit per file and the PDF is above
        // it.
        const ResultadoRelatorioImagens r = relatorio_de_imagens(p.itens, saida, o, pedido.marcado("dividir"),
                                                                 pedido.marcado("certidao"), p.nao_incluidas,
                                                                 nome_perfil, progresso);
        escrever(stdout, resumo_imagens(r));
        const QStringList avisos = avisos_imagens(r);
        for (const QString& a : avisos) escrever(stderr, a);
        for (const QString& a : r.arquivos) escrever(stdout, a);
        if (!r.certidao.isEmpty()) escrever(stdout, r.certidao);
        // Ten pictures with one unreadable still give a PDF of nine, but the code is 3, so a
        // script can tell it from a complete run.
        return avisos.isEmpty() ? 0 : 3;
    } catch (const Interrompida&) {
        throw;  // the command line reports it, with the signal's exit code
    } catch (const std::exception& e) {
        verificar_cancelamento();  // a failure caused by the stop is the stop
        escrever(stderr, QStringLiteral("Falhou."));
        escrever(stderr, mensagem_de(e));
        return 1;
    }
}


// ---- transcrever ------------------------------------------------------------------------

const QString SEM_MOTOR = QStringLiteral("O motor de transcrição não está instalado.\n\nAbra o INICIAR.bat e use a opção 4.");

std::vector<Escolha> escolhas_qualidade() {
    std::vector<Escolha> e;
    // The model's name is the value that later reaches the batch; the label is only what the user
    // reads.
    for (const ModeloTranscricao& m : MODELOS_TRANSCRICAO()) e.push_back({m.modelo, m.rotulo});
    return e;
}

// The threads of each "Uso do computador:" choice.
int nucleos_de_uso(const QString& uso) {
    // "leve" and any unknown value share the final answer of 2 threads. The maximum is kept at 1
    // or more, whatever the core count says.
    if (uso == u"medio") return 4;
    if (uso == u"maximo") return std::max(1, nucleos());
    return 2;
}

// Decided once, when the options are built: what the user must know before running.
QStringList notas_transcrever() {
    QStringList n = {
        "Aceita .opus (áudio do WhatsApp), .m4a (gravador do celular), .mp3, .ogg, .wav, .amr e outros. Aponte a "
        "pasta como ela está: o programa varre subpastas e lê por dentro dos .zip que encontrar, sem você precisar "
        "extrair nada.",
        "Cada degravação sai com marcação de tempo a cada trecho e o SHA-256 do áudio original, para citação em "
        "peça e cadeia de custódia."};
    QString motivo;
    // The missing engine is recognised by how the reason begins, and montar makes the same test:
    // rewording that message means changing both places. Other reasons are shown as they come.
    if (!motor_voz_disponivel(&motivo)) {
        n << (motivo.startsWith(QStringLiteral("O motor"))
                  ? QStringLiteral("Motor de transcrição não instalado. Use a opção 4 do painel INICIAR.bat para instalá-lo.")
                  : motivo);
    } else if (!modelo_ja_baixado(QStringLiteral("small"))) {
        // The size is read by position while the check above asks for "small" by name, so entry 2
        // of the table has to stay that model.
        n << QStringLiteral("O modelo de voz será baixado na primeira vez (%1 MB) e fica guardado para as próximas.")
                 .arg(MODELOS_TRANSCRICAO().at(2).mb);
    }
    n << QStringLiteral("A transcrição é automática: erra em nome próprio, termo jurídico e fala sobreposta. Serve "
                        "como rascunho de trabalho — confira ouvindo antes de citar. Não substitui degravação "
                        "oficial com fé pública.");
    return n;
}

// The quality choices and the notes are computed while the tool is declared, so an engine
// installed later does not change the notes already built. montar checks the engine again on each
// request.
Ferramenta ferramenta_transcrever() {
    return declarar<ResultadoLoteTranscricao>({
        .catalogo = {.chave = "transcrever", .titulo = "Transcrever áudios",
                     .subtitulo = "Pasta com áudios do WhatsApp ou gravações vira texto com marcação de tempo",
                     .etiqueta = "ÁUDIO", .origem = "Pasta com os áudios",
                     .tipos = {{"Áudio", "*.opus *.m4a *.mp3 *.ogg *.wav"}}, .sufixo = "degravacao",
                     .saida = ".pdf", .pasta = true, .sem_destino = true},
        .cartao = {"audio", "Transcrever áudios", "Áudios do WhatsApp e gravações viram texto"},
        .pasta = {.extensoes = EXTENSOES_AUDIO, .rotulo = "%1 áudio(s)", .subpasta = "Degravacoes",
                  .fim_downloads = " - degravacoes"},
        .opcoes = {{.chave = "qualidade", .rotulo = "Qualidade:", .tipo = TipoOpcao::Lista, .padrao = "small",
                    .escolhas = escolhas_qualidade()},
                   {.chave = "idioma", .rotulo = "Idioma:", .tipo = TipoOpcao::Lista, .padrao = "pt",
                    .escolhas = {{"pt", "Português"}, {"es", "Espanhol"}, {"en", "Inglês"}, {"auto", "Detectar sozinho"}}},
                   {.chave = "uso", .rotulo = "Uso do computador:", .tipo = TipoOpcao::Lista, .padrao = "leve",
                    .escolhas = {{"leve", "Leve — dá para continuar trabalhando"},
                                 {"medio", "Médio — máquina fica lenta"},
                                 {"maximo", "Máximo — não use o computador enquanto roda"}}},
                   marca("pdf", "Gerar PDF da degravação"), marca("md", "Gerar texto editável (.md)"),
                   marca("subpastas", "Incluir subpastas")},
        .notas = notas_transcrever(),
        .montar = [](const Pedido& p) -> ChamadaDe<ResultadoLoteTranscricao> {
            QString motivo;
            // Checked first, so that nobody is made to wait for the folder to be measured, or
            // asked to confirm, when there is no engine to run.
            if (!motor_voz_disponivel(&motivo))
                return Chamada::invalida(motivo.startsWith(QStringLiteral("O motor")) ? SEM_MOTOR : motivo);
            const QString modelo = p.valor("qualidade");
            // Automatic detection is passed on as an empty language, not as the word "auto".
            const QString idioma = p.valor("idioma") == u"auto" ? QString() : p.valor("idioma");
            const int threads = nucleos_de_uso(p.valor("uso"));
            QStringList formatos;
            if (p.marcado("pdf")) formatos << QStringLiteral("PDF");
            if (p.marcado("md")) formatos << QStringLiteral("Markdown");
            // With both boxes cleared the batch would have nothing to write, so it is refused
            // before the folder is read.
            if (formatos.isEmpty()) return Chamada::invalida(QStringLiteral("Escolha ao menos um formato de saída."));
            const QString pasta = p.arquivos.first();
            const QString saida = p.destino.isEmpty() ? QDir(pasta).filePath(QStringLiteral("Degravacoes")) : p.destino;
            const bool subpastas = p.marcado("subpastas");
            // A .zip origin is already open in a temporary folder: transcripts name its files
            // by the archive.
            const QString origem = p.compactado.isEmpty() ? QString() : nome_base(p.compactado);
            // This list serves only the count and the estimate: the batch receives the folder, not
            // the list.
            const Colecao audios = listar_audios(pasta, subpastas);
            if (audios.arquivos.isEmpty()) return Chamada::invalida(QStringLiteral("Nenhum arquivo de áudio nesta pasta."));
            double total = 0;
            // Lengths come from the container header, without decoding, which keeps this quick. A
            // file that gives no length adds 0, so the total and the estimate then come out low.
            for (const QString& a : audios.arquivos) total += duracao_do_audio(a);
            // Reckons three seconds of audio per second of work: one hour gives 3600 / 3 / 60 = 20
            // minutes. 90 seconds gives 0.5, cut to 0 and raised to 1. Model and threads do not
            // enter the sum, hence the caution in the question.
            const int minutos = std::max(1, int(total / 3.0 / 60.0));
            const QString pergunta =
                QStringLiteral("%1 áudio(s), %2 no total.\n\n").arg(audios.arquivos.size()).arg(tempo_transcricao(total)) +
                QStringLiteral("A transcrição deve levar em torno de %1 minuto(s), dependendo da máquina e do modelo "
                               "escolhido.\n\n").arg(minutos) +
                QStringLiteral("O computador ficará mais lento durante o processo. Você pode interromper a qualquer "
                               "momento pelo botão Parar.\n\nComeçar?");
            // Saying no is the user's choice, not an error, so it has its own outcome, without a
            // message.
            if (!p.perguntar(pergunta)) return Chamada::recusada();
            // "Parar" and Ctrl-C stop the run's token; the batch reads it between
            // segments and files, and the file in progress keeps its outputs.
            return executar([=](Contexto& c) {
                return transcrever_em_lote(pasta, saida, modelo, idioma, threads, formatos, subpastas, c.progresso(), nullptr,
                                           origem);
            });
        },
        .apresentar = [](const ResultadoLoteTranscricao& r, const Pedido&) -> std::optional<Apresentacao> {
            Apresentacao a;
            a.resumo = QStringLiteral("Transcrição %1").arg(r.cancelado ? QStringLiteral("INTERROMPIDA") : QStringLiteral("concluída")) +
                       SEPARADOR + QStringLiteral("%1 de %2 áudio(s)").arg(r.transcritos).arg(r.total) + SEPARADOR +
                       QStringLiteral("%1 de gravação").arg(tempo_transcricao(r.duracao_total));
            if (r.vazios > 0) a.resumo += SEPARADOR + QStringLiteral("%1 sem fala reconhecida").arg(r.vazios);
            QStringList detalhes;
            // Recordings without recognised speech bring advice but do not raise the warning flag;
            // only failures and an interruption do.
            if (r.vazios > 0)
                detalhes << QStringLiteral("%1 áudio(s) não tiveram fala reconhecida.\n\nCostuma ser gravação abafada, "
                                           "distante ou com muito ruído. Tente um modelo de qualidade maior nesses arquivos.")
                                .arg(r.vazios);
            if (!r.falhas.isEmpty()) {
                a.aviso = true;
                // Only the first eight failures are shown, so that a bad folder does not flood the
                // summary.
                detalhes << r.falhas.mid(0, 8).join(QChar('\n'));
            }
            // An interrupted batch left files untouched: the command line says so with its status.
            if (r.cancelado) a.aviso = true;
            if (!detalhes.isEmpty()) a.resumo += QStringLiteral("\n\n") + detalhes.join(QStringLiteral("\n\n"));
            // With no file produced there is nothing to open; otherwise the list offers at most 40
            // transcripts.
            if (r.arquivos.isEmpty()) {
                a.abrir = Apresentacao::Abrir::Nada;
            } else {
                a.abrir = Apresentacao::Abrir::Lista;
                a.arquivos = r.arquivos.mid(0, 40);
                a.titulo_lista = QStringLiteral("Degravações geradas");
            }
            return a;
        },
    });
}

}  // namespace

// Besides returning the tools, this call is what makes "arquedoc imagens" exist, so it has to run
// before the command line looks for its subcommands.
std::vector<Ferramenta> ferramentas_evidence() {
    // The image report is a screen of its own; its work is on the command line here.
    registrar_subcomando(QStringLiteral("imagens"),
                         QStringLiteral("arquedoc imagens [--opt NOME=VALOR ...] IMAGEM|PASTA|ZIP... [-o SAIDA.pdf]\n"
                                        "                                fotos e prints num PDF com índice e hash"),
                         comando_imagens);
    std::vector<Ferramenta> v;
    v.push_back(ferramenta_transcrever());
    v.push_back(ferramenta_whatsapp());
    return v;
}

}  // namespace arquedoc
