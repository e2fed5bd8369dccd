#include "app/cli.h"

#include "app/catalogo.h"
#include "app/pastas.h"
#include "app/tarefa.h"
#include "comum/constantes.h"
#include "comum/erro.h"

#include "comum/processo.h"

#include <QFileInfo>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <pthread.h>
#include <thread>
#include <unistd.h>

namespace arquedoc {

namespace {

struct InfoSubcomando {
    QString ajuda;
    Subcomando executar;
};

std::map<QString, InfoSubcomando>& subcomandos() {
    static std::map<QString, InfoSubcomando> m;
    return m;
}

void escrever(FILE* f, const QString& texto) {
    const QByteArray b = texto.toUtf8();
    std::fwrite(b.constData(), 1, size_t(b.size()), f);
    std::fputc('\n', f);
    std::fflush(f);
}

QString uso() {
    QString s = QStringLiteral(
        "Uso:\n"
        "  arquedoc                      abre a janela principal\n"
        "  arquedoc ARQUIVO              abre o arquivo no leitor\n"
        "  arquedoc run CHAVE [--opt NOME=VALOR ...] [--sim] ENTRADA... [-o SAIDA]\n"
        "                                executa uma ferramenta sem a janela\n"
        "  arquedoc run CHAVE --help     mostra as opções da ferramenta\n"
        "  arquedoc list                 lista as ferramentas (chave, módulo, título)\n"
        "  arquedoc --version            mostra a versão");
    for (const auto& [nome, info] : subcomandos()) s += QStringLiteral("\n  ") + info.ajuda;
    return s;
}

// A failed run reads as on the screen: "Falhou." and then the message.
void falhou(const QString& mensagem) {
    escrever(stderr, QStringLiteral("Falhou."));
    escrever(stderr, mensagem);
}

int uso_errado(const QString& mensagem) {
    escrever(stderr, mensagem);
    return 2;
}

QString descrever_opcoes(const Ferramenta& f) {
    QStringList linhas;
    linhas << QStringLiteral("Opções de %1:").arg(f.chave);
    if (f.opcoes.empty()) linhas << QStringLiteral("  (nenhuma)");
    for (const auto& o : f.opcoes) {
        QString l = QStringLiteral("  --opt %1=").arg(o.chave);
        switch (o.tipo) {
        case TipoOpcao::Texto: l += QStringLiteral("TEXTO"); break;
        case TipoOpcao::Marca: l += QStringLiteral("sim|não"); break;
        case TipoOpcao::Lista: l += o.valores.join(QStringLiteral("|")); break;
        }
        l += QStringLiteral("   %1 (padrão: %2)").arg(o.rotulo, o.padrao.isEmpty() ? QStringLiteral("vazio") : o.padrao);
        linhas << l;
    }
    return linhas.join(QChar('\n'));
}

int listar() {
    for (const auto& e : FERRAMENTAS)
        escrever(stdout, QStringLiteral("%1\t%2\t%3").arg(e.q_chave(), e.contabil() ? QStringLiteral("contabil") : QStringLiteral("juridico"), e.q_titulo()));
    return 0;
}

int executar_ferramenta(const Registro& registro, const QStringList& args) {
    if (args.isEmpty()) return uso_errado(uso());
    Pedido pedido;
    pedido.chave = args.first();
    const EntradaCatalogo* entrada = entrada_catalogo(pedido.chave);
    const Ferramenta* ferramenta = registro.procurar(pedido.chave);
    if (!entrada || !ferramenta) return uso_errado(QStringLiteral("Ferramenta desconhecida."));

    QStringList entradas;
    QString saida;
    bool sim = false;
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString& a = args.at(i);
        if (a == u"--help" || a == u"-h") {
            escrever(stdout, descrever_opcoes(*ferramenta));
            return 0;
        } else if (a == u"--opt" || a.startsWith(QStringLiteral("--opt="))) {
            QString par;
            if (a == u"--opt") {
                if (++i >= args.size()) return uso_errado(QStringLiteral("--opt precisa de NOME=VALOR."));
                par = args.at(i);
            } else {
                par = a.mid(6);
            }
            const qsizetype igual = par.indexOf(QChar('='));
            if (igual <= 0) return uso_errado(QStringLiteral("--opt precisa de NOME=VALOR: %1").arg(par));
            pedido.opcoes.insert(par.left(igual), par.mid(igual + 1));
        } else if (a == u"-o" || a == u"--saida") {
            if (++i >= args.size()) return uso_errado(QStringLiteral("-o precisa do caminho de saída."));
            saida = args.at(i);
        } else if (a == u"--sim") {
            sim = true;
        } else if (a == u"--") {
            for (++i; i < args.size(); ++i) entradas << args.at(i);
        } else if (a.startsWith(QChar('-')) && a.size() > 1) {
            return uso_errado(QStringLiteral("Opção desconhecida: %1\n\n%2").arg(a, uso()));
        } else {
            entradas << a;
        }
    }

    pedido.confirmar = [sim](const QString& pergunta) {
        if (sim) return true;
        if (!::isatty(STDIN_FILENO)) {
            escrever(stderr, pergunta + QStringLiteral(" (use --sim para confirmar)"));
            return false;
        }
        const QByteArray b = (pergunta + QStringLiteral(" [s/N] ")).toUtf8();
        std::fwrite(b.constData(), 1, size_t(b.size()), stderr);
        std::fflush(stderr);
        char linha[64] = {};
        if (!std::fgets(linha, sizeof linha, stdin)) return false;
        return linha[0] == 's' || linha[0] == 'S' || linha[0] == 'y' || linha[0] == 'Y';
    };
    const Progresso progresso = [](const QString& m) { escrever(stderr, m); };

    for (const QString& e : entradas)
        if (!QFileInfo::exists(e)) return uso_errado(QStringLiteral("Arquivo não encontrado: %1").arg(e));
    // As on the screen, a file already in the origin is not added twice.
    {
        QStringList unicas;
        for (const QString& e : entradas)
            if (!unicas.contains(QFileInfo(e).absoluteFilePath())) unicas << QFileInfo(e).absoluteFilePath();
        entradas = unicas;
    }

    QString destino_sugerido;
    try {
        if (entrada->pasta) {
            if (entradas.isEmpty()) return uso_errado(QStringLiteral("Escolha o arquivo de origem."));
            if (entradas.size() != 1) return uso_errado(QStringLiteral("Escolha uma pasta ou um arquivo .zip."));
            QString pasta = entradas.first();
            QString observacao;
            if (!QFileInfo(pasta).isDir()) {
                if (!eh_compactado(pasta)) return uso_errado(QStringLiteral("Escolha uma pasta ou um arquivo .zip."));
                PastaAberta aberta;
                try {
                    aberta = abrir_como_pasta(pasta, progresso);
                } catch (const std::exception& e) {
                    escrever(stderr, QStringLiteral("Falhou ao abrir o compactado."));
                    escrever(stderr, mensagem_de(e));
                    return 1;
                }
                pedido.origem_visivel = nome_base(pasta);
                observacao = QStringLiteral("%1 arquivo(s) dentro do compactado").arg(aberta.arquivos.value_or(0));
                pasta = aberta.pasta;
            }
            const UsoPasta uso_pasta = _usar_pasta(pedido.chave, pasta, pedido.origem_visivel, observacao, progresso);
            avisar(progresso, uso_pasta.status);
            pedido.arquivos = QStringList{pasta};
            destino_sugerido = uso_pasta.destino;
        } else {
            pedido.arquivos = entradas;
            destino_sugerido = sugerir_destino(*entrada, pedido.arquivos);
        }
    } catch (const std::exception& e) {
        falhou(mensagem_de(e));
        return 1;
    }
    pedido.destino = saida.isEmpty() ? destino_sugerido : QFileInfo(saida).absoluteFilePath();

    Chamada chamada = montar_chamada(registro, pedido);
    switch (chamada.estado) {
    case Chamada::Estado::Invalida: return uso_errado(chamada.mensagem);
    case Chamada::Estado::Recusada: escrever(stderr, QStringLiteral("Operação cancelada.")); return 1;
    case Chamada::Estado::Falha: falhou(chamada.mensagem); return 1;
    case Chamada::Estado::Executar: break;
    }
    if (!chamada.operacao) return uso_errado(QStringLiteral("Ferramenta desconhecida."));

    std::any resultado;
    Apresentacao a;
    try {
        resultado = chamada.operacao(progresso);
        a = apresentar_resultado(registro, resultado, pedido);
    } catch (const std::exception& e) {
        falhou(mensagem_de(e));
        return 1;
    } catch (...) {
        falhou(QStringLiteral("Erro inesperado."));
        return 1;
    }
    escrever(stdout, a.resumo);
    switch (a.abrir) {
    case Apresentacao::Abrir::Generico: escrever(stdout, pedido.destino); break;
    case Apresentacao::Abrir::Leitor:
    case Apresentacao::Abrir::Lista:
    case Apresentacao::Abrir::Pasta:
        for (const QString& f : a.arquivos) escrever(stdout, f);
        break;
    case Apresentacao::Abrir::Nada: break;
    }
    return 0;
}

// Ctrl-C, a closed terminal or a kill must not leave extracted documents behind in
// the temporary folders, nor outside programs running. The signals are blocked here
// and taken by one thread, where cleaning up is ordinary code.
void limpar_ao_interromper() {
    static std::once_flag uma_vez;
    std::call_once(uma_vez, [] {
        sigset_t sinais;
        sigemptyset(&sinais);
        sigaddset(&sinais, SIGINT);
        sigaddset(&sinais, SIGTERM);
        sigaddset(&sinais, SIGHUP);
        if (pthread_sigmask(SIG_BLOCK, &sinais, nullptr) != 0) return;
        std::thread([sinais] {
            int sinal = 0;
            if (sigwait(&sinais, &sinal) != 0) return;
            encerrar_programas_em_andamento();
            limpar_temporarios();
            std::_Exit(128 + sinal);
        }).detach();
    });
}

}  // namespace

void registrar_subcomando(const QString& nome, const QString& ajuda, Subcomando executar) {
    subcomandos()[nome] = InfoSubcomando{ajuda, std::move(executar)};
}

bool eh_linha_de_comando(const QStringList& a) {
    if (a.isEmpty()) return false;
    const QString& p = a.first();
    return p == u"run" || p == u"list" || p == u"--version" || p == u"-v" || p == u"--help" || p == u"-h" ||
           subcomandos().count(p) > 0;
}

int executar_linha_de_comando(const Registro& registro, const QStringList& args) {
    limpar_ao_interromper();
    int codigo = 2;
    if (args.isEmpty() || args.first() == u"--help" || args.first() == u"-h") {
        escrever(args.isEmpty() ? stderr : stdout, uso());
        codigo = args.isEmpty() ? 2 : 0;
    } else if (args.first() == u"--version" || args.first() == u"-v") {
        escrever(stdout, VERSAO);
        codigo = 0;
    } else if (args.first() == u"list") {
        codigo = listar();
    } else if (args.first() == u"run") {
        codigo = executar_ferramenta(registro, args.mid(1));
    } else if (auto it = subcomandos().find(args.first()); it != subcomandos().end()) {
        try {
            codigo = it->second.executar(args.mid(1));
        } catch (const std::exception& e) {
            escrever(stderr, mensagem_de(e));
            codigo = 1;
        }
    } else {
        codigo = uso_errado(uso());
    }
    limpar_temporarios();
    return codigo;
}

}  // namespace arquedoc
