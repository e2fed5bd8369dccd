/*
 * Declares the tool that issues a processing certificate for one or more files. Its montar step
 * reads the options and the file list from the request and returns a call, which reports progress
 * and passes them to gerar_certidao once it is run with a context.
 */
#include "ferramentas.h"
#include "pdf/certidao.h"

namespace arquedoc {

namespace {

// Serves both as the value the field starts with and as the fallback in montar.
const QString OPERACAO_PADRAO = QStringLiteral("Conferência de integridade");

}  // namespace

Ferramenta ferramenta_certidao() {
    return declarar<QString>({
        .catalogo = {.chave = "certidao", .titulo = "Certidão de processamento",
                     .subtitulo = "Registra o que foi feito, com hash de origem e de destino", .etiqueta = "CERTIDÃO",
                     .origem = "Arquivo(s) a certificar", .tipos = {{"Todos os arquivos", "*.*"}},
                     .sufixo = "certidao", .saida = ".pdf", .varios = true,
                     // Certifying one petition is its commonest use.
                     .minimo_arquivos = 1},
        .cartao = {"certidao", "Certidão de processamento", "Registra hashes, data, hora e máquina"},
        .opcoes = {{.chave = "operacao", .rotulo = "Operação certificada:", .padrao = OPERACAO_PADRAO, .largura = 40},
                   {.chave = "observacoes", .rotulo = "Observações:", .largura = 52}},
        .notas = {"A certidão registra data, hora, máquina e o SHA-256 de cada arquivo. Junte-a ao processo "
                  "junto com o documento: ela responde antecipadamente à alegação de adulteração."},
        .montar = [](const Pedido& pedido) -> ChamadaDe<QString> {
            QString operacao = pedido.valor("operacao").trimmed();
            // The option's default does not cover a field the user cleared or filled with blanks,
            // so it is applied again after trimming.
            if (operacao.isEmpty()) operacao = OPERACAO_PADRAO;
            const QString observacoes = pedido.valor("observacoes").trimmed();
            const QStringList entradas = pedido.arquivos;
            const QString destino = pedido.destino;
            // Captures copies, because pedido is only a reference and the lambda can outlive it.
            return executar([=](Contexto& c) {
                avisar(c.progresso(), QStringLiteral("Gerando a certidão..."));
                return gerar_certidao(operacao, entradas, {}, {}, destino, observacoes);
            });
        },
        // No presenter: the generic ending shows the size and opens the certificate.
    });
}

}  // namespace arquedoc
