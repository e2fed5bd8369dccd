/*
 * Runs the program without its window: it parses the arguments, runs a tool or a registered
 * subcommand, and turns the outcome into text and an exit code. A tool run goes from key lookup
 * through argument parsing, origin preparation and secrets to montar_chamada, and then calls the
 * operation. Results go to stdout, while progress, confirmation questions and errors go to stderr.
 * The run's cancellation token is shared with a signal thread, which has to be set up before other
 * threads start. Temporary files are removed when the command ends and also when a signal ends the
 * process.
 */
#include "app/cli.h"

#include "app/catalogo.h"
#include "app/tarefa.h"
#include "comum/arquivos.h"
#include "comum/constantes.h"
#include "comum/erro.h"
#include "comum/execucao.h"
#include "comum/processo.h"

#include <QFileInfo>
#include <atomic>
#include <csignal>
#include <string>
#include <termios.h>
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

// The map is built on the first call, so a subcommand can be registered from another file's static
// initialiser whatever the initialisation order. Nothing locks it: registration has to be over
// before threads could read it.
std::map<QString, InfoSubcomando>& subcomandos() {
    static std::map<QString, InfoSubcomando> m;
    return m;
}

void escrever(FILE* f, const QString& texto) { escrever_linha(f, texto); }

int codigo(CodigoSaida c) { return int(c); }

QString uso() {
    QString s = QStringLiteral(
        "Uso:\n"
        "  arquedoc                      abre a janela principal\n"
        "  arquedoc ARQUIVO              abre o arquivo no leitor\n"
        "  arquedoc run CHAVE [--opt NOME=VALOR ...] [--sim] ENTRADA... [-o SAIDA]\n"
        "                                executa uma ferramenta sem a janela\n"
        "  arquedoc run CHAVE --help     mostra as opções da ferramenta\n"
        "  arquedoc list                 lista as ferramentas (chave, módulo, título, situação)\n"
        "  arquedoc --version            mostra a versão");
    // The map keeps its keys sorted, so subcommands are listed by name and not by order of
    // registration.
    for (const auto& [nome, info] : subcomandos()) s += QStringLiteral("\n  ") + info.ajuda;
    return s;
}

// A failed run reads as on the screen: "Falhou." and then the message.
int falhou(const QString& mensagem) {
    escrever(stderr, QStringLiteral("Falhou."));
    escrever(stderr, mensagem);
    return codigo(CodigoSaida::Falhou);
}

int uso_errado(const QString& mensagem) {
    escrever(stderr, mensagem);
    return codigo(CodigoSaida::UsoErrado);
}

const QString INDISPONIVEL = QStringLiteral("Esta ferramenta ainda não está disponível nesta versão do programa.");

QString descrever_opcoes(const Ferramenta& f) {
    QStringList linhas;
    linhas << QStringLiteral("Opções de %1:").arg(f.chave());
    if (!f.disponivel()) linhas << QStringLiteral("  ") + INDISPONIVEL;
    if (f.opcoes.empty()) linhas << QStringLiteral("  (nenhuma)");
    for (const auto& o : f.opcoes) {
        QString l = QStringLiteral("  --opt %1=").arg(o.chave);
        QString padrao = o.padrao;
        switch (o.tipo) {
        case TipoOpcao::Texto: l += QStringLiteral("TEXTO"); break;
        case TipoOpcao::Marca: l += QStringLiteral("sim|não"); break;
        case TipoOpcao::Numero:
            l += QStringLiteral("NÚMERO");
            // The range is shown when both bounds exist; with one bound alone nothing is said
            // about it.
            if (o.minimo && o.maximo)
                l += QStringLiteral(" (%1 a %2)").arg(QString::number(*o.minimo), QString::number(*o.maximo));
            break;
        case TipoOpcao::Paginas: l += QStringLiteral("PÁGINAS (ex.: 1-3, 5, 8-)"); break;
        case TipoOpcao::Arquivo: l += QStringLiteral("ARQUIVO"); break;
        case TipoOpcao::Arquivos: l += QStringLiteral("ARQUIVO;ARQUIVO;..."); break;
        case TipoOpcao::Pasta: l += QStringLiteral("PASTA"); break;
        case TipoOpcao::Senha:
            // Never on the command line, where other users see it in the process list.
            l = QStringLiteral("  senha (%1): variável %2, ou digitada quando pedida")
                    .arg(o.chave, o.ambiente.isEmpty() ? QStringLiteral("-") : o.ambiente);
            padrao.clear();
            break;
        case TipoOpcao::Lista: {
            QStringList v;
            for (const Escolha& e : o.escolhas) v << e.valor;
            l += v.join(QStringLiteral("|"));
            break;
        }
        }
        if (o.tipo != TipoOpcao::Senha)
            l += QStringLiteral("   %1 (padrão: %2)").arg(o.rotulo, padrao.isEmpty() ? QStringLiteral("vazio") : padrao);
        linhas << l;
        // A drop-down's texts, as the screen shows them, are accepted too.
        if (o.tipo == TipoOpcao::Lista)
            for (const Escolha& e : o.escolhas)
                if (e.rotulo != e.valor) linhas << QStringLiteral("        %1 = %2").arg(e.valor, e.rotulo);
    }
    return linhas.join(QChar('\n'));
}

int listar(const Registro& registro) {
    for (const Ferramenta& f : registro.ferramentas())
        escrever(stdout, QStringLiteral("%1\t%2\t%3\t%4")
                             .arg(f.chave(), f.catalogo.contabil() ? QStringLiteral("contabil") : QStringLiteral("juridico"),
                                  f.catalogo.titulo,
                                  f.disponivel() ? QStringLiteral("disponível") : QStringLiteral("em breve")));
    return codigo(CodigoSaida::Concluida);
}

// A secret typed at the terminal, without echo; nullopt without a terminal.
std::optional<QString> ler_senha(const QString& pergunta) {
    // The terminal is opened directly, so the question still works when stdin or stdout is
    // redirected.
    FILE* tty = std::fopen("/dev/tty", "r+");
    if (!tty) return std::nullopt;
    const int fd = ::fileno(tty);
    termios antes{};
    // The old settings are kept to be put back after reading. If they can't be read, the terminal
    // is left as it is and the typed text is echoed.
    const bool tem_termios = ::tcgetattr(fd, &antes) == 0;
    if (tem_termios) {
        termios sem_eco = antes;
        sem_eco.c_lflag &= ~tcflag_t(ECHO);
        ::tcsetattr(fd, TCSAFLUSH, &sem_eco);
    }
    const QByteArray p = (pergunta + QStringLiteral(": ")).toUtf8();
    std::fwrite(p.constData(), 1, size_t(p.size()), tty);
    std::fflush(tty);
    std::string linha;
    // c is an int so that EOF stays distinct from the byte 0xFF. End of input ends the secret just
    // as Enter does.
    for (int c; (c = std::fgetc(tty)) != EOF && c != '\n';) linha.push_back(char(c));
    if (tem_termios) ::tcsetattr(fd, TCSAFLUSH, &antes);
    std::fputc('\n', tty);
    std::fclose(tty);
    QString senha = QString::fromUtf8(linha.data(), qsizetype(linha.size()));
    std::fill(linha.begin(), linha.end(), '\0');
    if (senha.endsWith(QChar('\r'))) senha.chop(1);
    return senha;
}

// The token of the run in progress, which Ctrl-C stops, and the signal that did.
std::mutex g_trava_execucao;
// Guarded by g_trava_execucao. It is not cleared when a run ends, so the signal thread may still
// find a finished run's token; the shared pointer keeps that token valid.
std::shared_ptr<Cancelamento> g_execucao;
// Stays 0 until a signal arrives. The signal thread writes it and the running thread reads it,
// hence the atomic.
std::atomic<int> g_sinal{0};

// Follows the shell convention for a signal: SIGINT is 2, so Ctrl-C returns 130. A cancellation
// with no signal behind it returns the program's own interrupted code.
int interrompido() {
    escrever(stderr, QStringLiteral("Interrompido."));
    const int sinal = g_sinal.load();
    return sinal > 0 ? 128 + sinal : codigo(CodigoSaida::Interrompida);
}

struct Argumentos {
    QStringList entradas;
    QString saida;
    bool sim = false;
    bool ajuda = false;
    QMap<QString, QString> opcoes;
};

// Parses what follows the key; a message when the usage is wrong.
std::optional<QString> ler_argumentos(const QStringList& args, Argumentos& a) {
    // Index 0 is the tool's key. --help does not end the loop, so a wrong argument after it is
    // still a usage error.
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString& x = args.at(i);
        if (x == u"--help" || x == u"-h") {
            a.ajuda = true;
        } else if (x == u"--opt" || x.startsWith(QStringLiteral("--opt="))) {
            QString par;
            if (x == u"--opt") {
                if (++i >= args.size()) return QStringLiteral("--opt precisa de NOME=VALOR.");
                par = args.at(i);
            } else {
                // Skips the six characters of "--opt=": "--opt=dpi=150" leaves "dpi=150".
                par = x.mid(6);
            }
            const qsizetype igual = par.indexOf(QChar('='));
            // -1 means no equals sign and 0 an empty name. Only the first sign splits, so "a=b=c"
            // sets a to "b=c"; a repeated name keeps its last value.
            if (igual <= 0) return QStringLiteral("--opt precisa de NOME=VALOR: %1").arg(par);
            a.opcoes.insert(par.left(igual), par.mid(igual + 1));
        } else if (x == u"-o" || x == u"--saida") {
            if (++i >= args.size()) return QStringLiteral("-o precisa do caminho de saída.");
            a.saida = args.at(i);
        } else if (x == u"--sim") {
            a.sim = true;
        } else if (x == u"--") {
            // After "--" the rest are inputs, which lets a file name begin with a dash.
            for (++i; i < args.size(); ++i) a.entradas << args.at(i);
        } else if (x.startsWith(QChar('-')) && x.size() > 1) {
            // A lone "-" is not an option here: it falls to the next branch and counts as an
            // input.
            return QStringLiteral("Opção desconhecida: %1\n\n%2").arg(x, uso());
        } else {
            a.entradas << x;
        }
    }
    return std::nullopt;
}

// Secrets never come as arguments: from the tool's variable, else typed at the terminal.
std::optional<QString> ler_senhas(const Ferramenta& f, Pedido& pedido) {
    for (const Opcao& o : f.opcoes) {
        if (o.tipo != TipoOpcao::Senha) continue;
        // Checked before the variable is looked at, so a secret given with --opt ends the run even
        // if the variable is also set.
        if (pedido.opcoes.contains(o.chave))
            return QStringLiteral("Por segurança, a senha não é aceita na linha de comando: use a variável %1 ou "
                                  "digite-a quando for pedida.")
                .arg(o.ambiente);
        // A variable that is set but empty counts as an answer, and nothing is asked.
        if (!o.ambiente.isEmpty() && qEnvironmentVariableIsSet(o.ambiente.toUtf8().constData())) {
            pedido.opcoes.insert(o.chave, qEnvironmentVariable(o.ambiente.toUtf8().constData()));
            continue;
        }
        // ler_senha adds its own colon, so the label's is removed. Without a terminal the option
        // stays absent from the request, and no error is given here.
        if (auto s = ler_senha(o.rotulo.trimmed().remove(QChar(':')))) pedido.opcoes.insert(o.chave, *s);
    }
    return std::nullopt;
}

int executar_ferramenta(const Registro& registro, const QStringList& args) {
    if (args.isEmpty()) return uso_errado(uso());
    const Ferramenta* ferramenta = registro.procurar(args.first());
    if (!ferramenta) return uso_errado(QStringLiteral("Ferramenta desconhecida."));
    Argumentos a;
    if (auto erro = ler_argumentos(args, a)) return uso_errado(*erro);
    // Help comes before the availability check, so the options of a tool that is not yet available
    // can still be read.
    if (a.ajuda) {
        escrever(stdout, descrever_opcoes(*ferramenta));
        return codigo(CodigoSaida::Concluida);
    }
    if (!ferramenta->disponivel()) return uso_errado(INDISPONIVEL);

    Pedido pedido;
    pedido.chave = ferramenta->chave();
    pedido.opcoes = a.opcoes;
    // Takes a copy of the flag, so the callback does not depend on the parsed arguments. Without
    // --sim and without a terminal on stdin the answer is no, so an unattended run never waits
    // here for a reply.
    pedido.confirmar = [sim = a.sim](const QString& pergunta) {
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
        // Only the first character counts: "sim" and "yes" accept, while an empty line or a
        // leading space refuses.
        return linha[0] == 's' || linha[0] == 'S' || linha[0] == 'y' || linha[0] == 'Y';
    };
    // Progress on stderr: the stage and the message, with a counter where there is one.
    const Progresso progresso = progresso_de_terminal();

    // The same origin step as the screen's.
    OrigemPreparada origem;
    // Kept apart from the operation's try block because a failure here has its own heading, and no
    // cancellation token has been published yet.
    try {
        origem = preparar_origem(*ferramenta, a.entradas, progresso);
    } catch (const std::exception& e) {
        escrever(stderr, QStringLiteral("Falhou ao abrir o compactado."));
        escrever(stderr, mensagem_de(e));
        return codigo(CodigoSaida::Falhou);
    }
    // A refused origin is ignored for a tool that needs none, since having no input files is
    // normal there.
    if (origem.recusa && !ferramenta->catalogo.sem_origem) return uso_errado(*origem.recusa);
    if (ferramenta->catalogo.pasta) avisar(progresso, origem.status);
    pedido.arquivos = origem.arquivos;
    pedido.origem_visivel = origem.origem_visivel;
    pedido.compactado = origem.compactado;
    // A path given with -o is resolved against the current folder; without one, the suggestion
    // from the origin step is used.
    pedido.destino = a.saida.isEmpty() ? origem.destino_sugerido : QFileInfo(a.saida).absoluteFilePath();
    // Secrets are asked for after the origin is accepted, so nobody types one for a run already
    // refused, and before montar_chamada, which receives the complete request.
    if (auto erro = ler_senhas(*ferramenta, pedido)) return uso_errado(*erro);

    Chamada chamada = montar_chamada(registro, pedido);
    switch (chamada.estado) {
    case Chamada::Estado::Invalida: return uso_errado(chamada.mensagem);
    case Chamada::Estado::Recusada: escrever(stderr, QStringLiteral("Operação cancelada.")); return codigo(CodigoSaida::Falhou);
    case Chamada::Estado::Falha: return falhou(chamada.mensagem);
    case Chamada::Estado::Executar: break;
    }
    if (!chamada.operacao) return uso_errado(QStringLiteral("Ferramenta desconhecida."));

    // The token is published before the operation starts, so a signal that arrives during the work
    // finds something to cancel.
    auto token = std::make_shared<Cancelamento>();
    {
        std::lock_guard<std::mutex> g(g_trava_execucao);
        g_execucao = token;
    }
    Apresentacao ap;
    try {
        EscopoCancelamento escopo(token);
        Contexto contexto(progresso);
        const std::any resultado = chamada.operacao(contexto);
        ap = apresentar_resultado(registro, resultado, pedido);
    } catch (const Interrompida&) {
        return interrompido();
    } catch (const std::exception& e) {
        // Cancelling also ends outside programs, and their failure may surface as an ordinary
        // exception. With the token cancelled, that is reported as an interruption and not as a
        // failure.
        if (token->pedido()) return interrompido();
        return falhou(mensagem_de(e));
    } catch (...) {
        return falhou(QStringLiteral("Erro inesperado."));
    }
    // The summary on stdout; details that are warnings on stderr.
    const qsizetype quebra = ap.resumo.indexOf(QChar('\n'));
    // The first line of the summary always goes to stdout; the rest follows it there, or goes to
    // stderr when the result carries a warning.
    escrever(stdout, quebra < 0 ? ap.resumo : ap.resumo.left(quebra));
    if (quebra >= 0) {
        const QString detalhe = ap.resumo.mid(quebra + 1).trimmed();
        if (!detalhe.isEmpty()) escrever(ap.aviso ? stderr : stdout, detalhe);
    }
    // Prints the paths a window would open: the destination for a generic result, or the listed
    // files, one per line.
    switch (ap.abrir) {
    case Apresentacao::Abrir::Generico: escrever(stdout, pedido.destino); break;
    case Apresentacao::Abrir::Leitor:
    case Apresentacao::Abrir::Lista:
    case Apresentacao::Abrir::Pasta:
        for (const QString& f : ap.arquivos) escrever(stdout, f);
        break;
    case Apresentacao::Abrir::Nada: break;
    }
    return codigo(ap.aviso ? CodigoSaida::ComAvisos : CodigoSaida::Concluida);
}

// Ctrl-C, a closed terminal or a kill must not leave extracted documents behind in
// the temporary folders, nor outside programs running. The signals are blocked here
// and taken by one thread: the first stops the run (its programs die at once) and
// lets it end as an interrupted run; a second, or a run that does not stop in time,
// ends the process after the clean-up.
void limpar_ao_interromper() {
    static std::once_flag uma_vez;
    // Once per process: a second call must not start another thread waiting for the same signals.
    std::call_once(uma_vez, [] {
        sigset_t sinais;
        sigemptyset(&sinais);
        sigaddset(&sinais, SIGINT);
        sigaddset(&sinais, SIGTERM);
        sigaddset(&sinais, SIGHUP);
        // Threads inherit the mask of the thread that creates them, so this has to run before
        // others start; a thread with the signals unblocked could take one and die by its default
        // action. If blocking fails, the default actions stay in force.
        if (pthread_sigmask(SIG_BLOCK, &sinais, nullptr) != 0) return;
        std::thread([sinais] {
            int sinal = 0;
            if (sigwait(&sinais, &sinal) != 0) return;
            // Stored before the run is cancelled, so that interrompido() already finds the number
            // when the run unwinds.
            g_sinal.store(sinal);
            std::shared_ptr<Cancelamento> execucao;
            {
                // The lock covers just the copy of the pointer; cancelling happens outside it, so
                // the lock is never held during that work.
                std::lock_guard<std::mutex> g(g_trava_execucao);
                execucao = g_execucao;
            }
            if (execucao) {
                execucao->cancelar();
                encerrar_trabalhos(0);
                // Waits up to 10 seconds for the run to end by itself, in which case the process
                // exits normally and this thread with it. A second signal ends the wait early.
                timespec espera{10, 0};
                siginfo_t info;
                (void)sigtimedwait(&sinais, &info, &espera);
            }
            encerrar_programas_em_andamento();
            limpar_temporarios();
            // Leaves without running static destructors, which could clash with a main thread
            // still at work. That is why programs and temporary files are dealt with explicitly
            // just before.
            std::_Exit(128 + sinal);
        }).detach();
    });
}

}  // namespace

// Writes UTF-8 whatever the locale, and flushes each line so that piped output appears at once.
void escrever_linha(FILE* f, const QString& texto) {
    const QByteArray b = texto.toUtf8();
    std::fwrite(b.constData(), 1, size_t(b.size()), f);
    std::fputc('\n', f);
    std::fflush(f);
}

Progresso progresso_de_terminal() {
    return Progresso::estruturado([](const Andamento& n) {
        QString l = n.linha();
        const QString contador = QStringLiteral("[%1/%2]").arg(n.feito).arg(n.total);
        // Adds the counter unless the text already starts with it: 3 of 10 gives "[3/10] " before
        // the line. A total of 0 means no counter.
        if (n.total > 0 && !n.texto.startsWith(contador)) l = contador + QChar(' ') + l;
        escrever(stderr, l);
    });
}

// Registering a name again replaces the earlier entry. It has to happen before eh_linha_de_comando
// is asked, or the name is not recognised.
void registrar_subcomando(const QString& nome, const QString& ajuda, Subcomando executar) {
    subcomandos()[nome] = InfoSubcomando{ajuda, std::move(executar)};
}

// Looks at the first argument alone, so a file called "list" or named like a subcommand is taken
// as a command.
bool eh_linha_de_comando(const QStringList& a) {
    if (a.isEmpty()) return false;
    const QString& p = a.first();
    return p == u"run" || p == u"list" || p == u"--version" || p == u"-v" || p == u"--help" || p == u"-h" ||
           subcomandos().count(p) > 0;
}

int executar_linha_de_comando(const Registro& registro, const QStringList& args) {
    limpar_ao_interromper();
    // This local hides the codigo() function, so the branches below use plain numbers.
    int codigo = 2;
    if (args.isEmpty() || args.first() == u"--help" || args.first() == u"-h") {
        // Asking for help is a success on stdout with 0; giving no arguments is a usage error on
        // stderr with 2.
        escrever(args.isEmpty() ? stderr : stdout, uso());
        codigo = args.isEmpty() ? 2 : 0;
    } else if (args.first() == u"--version" || args.first() == u"-v") {
        escrever(stdout, VERSAO);
        codigo = 0;
    } else if (args.first() == u"list") {
        codigo = listar(registro);
    } else if (args.first() == u"run") {
        // Drops "run", so the tool's key becomes the first argument that executar_ferramenta
        // expects.
        codigo = executar_ferramenta(registro, args.mid(1));
    } else if (auto it = subcomandos().find(args.first()); it != subcomandos().end()) {
        // A subcommand is a run too: Ctrl-C stops it the same way.
        auto token = std::make_shared<Cancelamento>();
        {
            std::lock_guard<std::mutex> g(g_trava_execucao);
            g_execucao = token;
        }
        try {
            EscopoCancelamento escopo(token);
            codigo = it->second.executar(args.mid(1));
        } catch (const Interrompida&) {
            codigo = interrompido();
        } catch (const std::exception& e) {
            if (token->pedido()) {
                codigo = interrompido();
            } else {
                escrever(stderr, mensagem_de(e));
                codigo = 1;
            }
        }
    } else {
        codigo = uso_errado(uso());
    }
    // The branches set codigo instead of returning, so that each of them reaches this clean-up.
    limpar_temporarios();
    return codigo;
}

}  // namespace arquedoc
