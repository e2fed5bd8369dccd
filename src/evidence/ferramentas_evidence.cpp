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
#include "evidence/imagens.h"
#include "evidence/whatsapp.h"
#include "pdf/perfis.h"

#include <QDir>
#include <QFileInfo>
#include <cstdio>

namespace arquedoc {

namespace {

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
            if (titulo.isEmpty()) titulo = TITULO_WHATSAPP;
            const QString entrada = p.arquivos.first(), saida = p.destino;
            // The export's .zip (media included) is opened in the run, not before it.
            return executar([=](Contexto& c) {
                QString chat = entrada;
                if (eh_compactado(entrada)) {
                    const PastaAberta aberta = abrir_como_pasta(entrada, c.progresso());
                    const auto achado = achar_conversa_whatsapp(aberta.pasta);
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
    return {.chave = chave, .rotulo = rotulo, .tipo = TipoOpcao::Marca, .padrao = QStringLiteral("sim")};
}

// The options of the screen's "OPÇÕES DO DOCUMENTO", as --opt takes them.
Ferramenta opcoes_imagens() {
    Ferramenta f;
    f.catalogo.chave = QStringLiteral("imagens");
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

const QString USO_IMAGENS = QStringLiteral(
    "Uso: arquedoc imagens [--opt NOME=VALOR ...] IMAGEM|PASTA|ZIP... [-o SAIDA.pdf]\n"
    "Opções: titulo=TEXTO, perfil=NOME, por_pagina=1|2|4, indice=sim|não, hash=sim|não,\n"
    "        dividir=sim|não, certidao=sim|não");

int comando_imagens(const QStringList& args) {
    QStringList entradas;
    QString saida;
    Pedido pedido;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args.at(i);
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
            if (++i >= args.size() || args.at(i).indexOf(QChar('=')) <= 0) {
                escrever(stderr, QStringLiteral("--opt precisa de NOME=VALOR."));
                return 2;
            }
            const QString par = args.at(i);
            pedido.opcoes.insert(par.section(QChar('='), 0, 0), par.section(QChar('='), 1));
        } else if (a.startsWith(QChar('-')) && a.size() > 1) {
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
    if (auto erro = completar_opcoes(f, pedido)) {
        escrever(stderr, *erro);
        return 2;
    }
    QString titulo = pedido.valor("titulo").trimmed();
    if (titulo.isEmpty()) titulo = QStringLiteral("Documentos juntados");
    const QString nome_perfil = pedido.valor("perfil");
    OpcoesPdfImagens o;
    o.titulo = titulo;
    o.perfil = perfil_por_nome(nome_perfil).value_or(PerfilTribunal{});
    o.por_pagina = int(pedido.numero("por_pagina", 1));
    o.indice = pedido.marcado("indice");
    o.hash = pedido.marcado("hash");
    if (saida.isEmpty())
        saida = QDir(pasta_de(QFileInfo(entradas.first()).absoluteFilePath())).filePath(nome_sugerido_pdf(titulo));
    saida = QFileInfo(saida).absoluteFilePath();

    const Progresso progresso = progresso_de_terminal();
    try {
        const ItensPreparados p = preparar_itens(entradas, progresso);
        if (p.itens.empty()) {
            escrever(stderr, QStringLiteral("Falhou."));
            escrever(stderr, QStringLiteral("Nenhuma imagem pôde ser lida.") +
                                 (p.nao_incluidas.isEmpty() ? QString() : QStringLiteral("\n") + p.nao_incluidas.join(QChar('\n'))));
            return 1;
        }
        const ResultadoRelatorioImagens r = relatorio_de_imagens(p.itens, saida, o, pedido.marcado("dividir"),
                                                                 pedido.marcado("certidao"), p.nao_incluidas,
                                                                 nome_perfil, progresso);
        escrever(stdout, resumo_imagens(r));
        const QStringList avisos = avisos_imagens(r);
        for (const QString& a : avisos) escrever(stderr, a);
        for (const QString& a : r.arquivos) escrever(stdout, a);
        if (!r.certidao.isEmpty()) escrever(stdout, r.certidao);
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

}  // namespace

std::vector<Ferramenta> ferramentas_evidence() {
    // The image report is a screen of its own; its work is on the command line here.
    registrar_subcomando(QStringLiteral("imagens"),
                         QStringLiteral("arquedoc imagens [--opt NOME=VALOR ...] IMAGEM|PASTA|ZIP... [-o SAIDA.pdf]\n"
                                        "                                fotos e prints num PDF com índice e hash"),
                         comando_imagens);
    std::vector<Ferramenta> v;
    v.push_back(ainda_nao_disponivel(
        {.chave = "transcrever", .titulo = "Transcrever áudios",
         .subtitulo = "Pasta com áudios do WhatsApp ou gravações vira texto com marcação de tempo",
         .etiqueta = "ÁUDIO", .origem = "Pasta com os áudios",
         .tipos = {{"Áudio", "*.opus *.m4a *.mp3 *.ogg *.wav"}}, .sufixo = "degravacao",
         .saida = ".pdf", .pasta = true, .sem_destino = true},
        {"audio", "Transcrever áudios", "Áudios do WhatsApp e gravações viram texto"},
        {.extensoes = {".opus", ".ogg", ".m4a", ".mp3", ".wav", ".amr", ".aac", ".mp4", ".wma", ".flac", ".3gp"}, .rotulo = "%1 áudio(s)", .subpasta = "Degravacoes", .fim_downloads = " - degravacoes"}));

    v.push_back(ferramenta_whatsapp());
    return v;
}

}  // namespace arquedoc
