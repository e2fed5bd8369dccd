#include "app/registro.h"
#include "pdf/certidao.h"

namespace arquedoc {

namespace {

const QString OPERACAO_PADRAO = QStringLiteral("Conferência de integridade");

}  // namespace

void registrar_certidao(Registro& registro) {
    Ferramenta f;
    f.chave = QStringLiteral("certidao");
    f.opcoes = {
        Opcao{QStringLiteral("operacao"), QStringLiteral("Operação certificada:"), TipoOpcao::Texto, OPERACAO_PADRAO, {}, 40},
        Opcao{QStringLiteral("observacoes"), QStringLiteral("Observações:"), TipoOpcao::Texto, QString(), {}, 52},
    };
    f.notas = {QStringLiteral("A certidão registra data, hora, máquina e o SHA-256 de cada arquivo. Junte-a ao processo "
                              "junto com o documento: ela responde antecipadamente à alegação de adulteração.")};
    f.montar = [](const Pedido& pedido) {
        QString operacao = pedido.valor(QStringLiteral("operacao")).trimmed();
        if (operacao.isEmpty()) operacao = OPERACAO_PADRAO;
        const QString observacoes = pedido.valor(QStringLiteral("observacoes")).trimmed();
        const QStringList entradas = pedido.arquivos;
        const QString destino = pedido.destino;
        return Chamada::executar([=](const Progresso& progresso) -> std::any {
            avisar(progresso, QStringLiteral("Gerando a certidão..."));
            return gerar_certidao(operacao, entradas, {}, {}, destino, observacoes);
        });
    };
    // No presenter: the generic ending shows the size and opens the certificate.
    registro.registrar(std::move(f));
}

}  // namespace arquedoc
