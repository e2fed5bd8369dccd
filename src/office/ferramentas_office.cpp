#include "ferramentas.h"

#include "app/cli.h"
#include "comum/erro.h"
#include "comum/numeros.h"
#include "office/calendario.h"
#include "office/fechamento.h"
#include "office/honorarios.h"
#include "office/horas.h"
#include "office/relogio.h"

#include <QDir>
#include <QFileInfo>
#include <cstdio>
#include <functional>
#include <optional>

namespace arquedoc {

namespace {

void escrever(FILE* f, const QString& texto) { escrever_linha(f, texto); }

// The office exports share one form: [POSITIONAL] [-o FILE.xlsx] [--hoje DD/MM/AAAA].
struct ArgumentosRelatorio {
    QString posicional, saida;
    std::optional<QDate> hoje;
};

// Empty when the run ends here; *codigo then holds its exit status.
std::optional<ArgumentosRelatorio> ler_argumentos(const QStringList& args, const QString& uso, bool com_posicional,
                                                  int* codigo) {
    ArgumentosRelatorio r;
    *codigo = 2;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args.at(i);
        if (a == u"-h" || a == u"--help" || a == u"--ajuda") {
            escrever(stdout, uso);
            *codigo = 0;
            return std::nullopt;
        }
        if (a == u"-o" || a == u"--saida" || a == u"--hoje") {
            if (++i >= args.size()) {
                escrever(stderr, QStringLiteral("%1 precisa de um valor.").arg(a));
                return std::nullopt;
            }
            if (a == u"--hoje") {
                r.hoje = ler_data(args.at(i));
                if (!r.hoje) {
                    escrever(stderr, QStringLiteral("Data inválida em --hoje: %1 (use DD/MM/AAAA).").arg(args.at(i)));
                    return std::nullopt;
                }
            } else {
                r.saida = args.at(i);
            }
        } else if (a.startsWith(QChar('-')) && a.size() > 1) {
            escrever(stderr, QStringLiteral("Opção desconhecida: %1\n%2").arg(a, uso));
            return std::nullopt;
        } else if (com_posicional && r.posicional.isEmpty()) {
            r.posicional = a;
        } else {
            escrever(stderr, QStringLiteral("Argumento a mais: %1\n%2").arg(a, uso));
            return std::nullopt;
        }
    }
    return r;
}

// Runs one export with the office clock fixed to --hoje, if given.
int exportar(const QStringList& args, const QString& uso, bool com_posicional,
             const std::function<int(const ArgumentosRelatorio&)>& fazer) {
    int codigo = 2;
    const auto a = ler_argumentos(args, uso, com_posicional, &codigo);
    if (!a) return codigo;
    if (a->hoje) fixar_relogio_do_escritorio(QDateTime(*a->hoje, QTime::currentTime()));
    try {
        return fazer(*a);
    } catch (const Erro& e) {
        escrever(stderr, QStringLiteral("Falhou.\n") + e.mensagem());
        return 1;
    } catch (const std::exception& e) {
        escrever(stderr, QStringLiteral("Falhou.\n") + mensagem_de(e));
        return 1;
    }
}

QString absoluto(const QString& caminho) { return QFileInfo(caminho).absoluteFilePath(); }

const QString USO_CALENDARIO = QStringLiteral(
    "Uso: arquedoc calendario [MM/AAAA] [-o ARQUIVO.xlsx] [--hoje DD/MM/AAAA]\n"
    "Exporta o painel de obrigações da competência (a do mês anterior, quando omitida).");

int calendario(const QStringList& args) {
    return exportar(args, USO_CALENDARIO, true, [](const ArgumentosRelatorio& a) {
        const QString comp = a.posicional.isEmpty() ? competencia_anterior(hoje_do_escritorio())
                                                    : ler_competencia(a.posicional).texto();
        const auto linhas = obrigacoes_da_competencia(comp);
        if (linhas.empty()) {
            escrever(stderr, QStringLiteral("Nada a exportar nesta competência."));
            return 1;
        }
        QString destino = a.saida.isEmpty()
                              ? QStringLiteral("Obrigacoes %1.xlsx").arg(QString(comp).replace('/', '-'))
                              : a.saida;
        destino = planilha_do_calendario(linhas, absoluto(destino), comp);
        const auto t = totais_do_calendario(linhas);
        escrever(stdout, destino);
        escrever(stdout, QStringLiteral("%1 obrigação(ões) na competência   ·   %2 vencida(s)   ·   %3 vencendo   ·   "
                                        "%4 concluída(s)")
                             .arg(t.total)
                             .arg(t.vencidas)
                             .arg(t.breve)
                             .arg(t.feitas));
        return 0;
    });
}

const QString USO_FECHAMENTOS = QStringLiteral(
    "Uso: arquedoc fechamentos [MM/AAAA] [--hoje DD/MM/AAAA]\n"
    "Lista o fechamento de cada cliente ativo na competência (a do mês anterior, quando omitida):\n"
    "cliente, CNPJ, etapas concluídas, total, percentual, situação e quando fechou, separados por tabulação.");

int fechamentos(const QStringList& args) {
    return exportar(args, USO_FECHAMENTOS, true, [](const ArgumentosRelatorio& a) {
        if (!a.saida.isEmpty()) {
            escrever(stderr, QStringLiteral("fechamentos escreve na saída padrão; não aceita -o."));
            return 2;
        }
        const QString comp = a.posicional.isEmpty() ? competencia_anterior(hoje_do_escritorio())
                                                    : ler_competencia(a.posicional).texto();
        const auto linhas = painel_de_fechamentos(comp);
        int fechados = 0;
        for (const auto& l : linhas) {
            fechados += l.fechado;
            escrever(stdout, QStringList{l.cliente, l.cnpj, QString::number(l.concluidas), QString::number(l.total),
                                         QStringLiteral("%1%").arg(l.percentual),
                                         l.fechado ? QStringLiteral("fechada") : QStringLiteral("em andamento"),
                                         l.fechado ? l.fechado_em : QString()}
                                 .join(QChar('\t')));
        }
        escrever(stderr, QStringLiteral("Competência %1: %2 de %3 cliente(s) com a competência fechada.")
                             .arg(comp)
                             .arg(fechados)
                             .arg(linhas.size()));
        return 0;
    });
}

int honorarios(const QStringList& args) {
    return exportar(args,
                    QStringLiteral("Uso: arquedoc honorarios [-o ARQUIVO.xlsx] [--hoje DD/MM/AAAA]\n"
                                   "Exporta os contratos, as parcelas e o retorno por matéria."),
                    false, [](const ArgumentosRelatorio& a) {
                        const QString destino =
                            relatorio_honorarios(absoluto(a.saida.isEmpty() ? QStringLiteral("Honorarios.xlsx") : a.saida));
                        const auto painel = painel_de_honorarios();
                        double contratado = 0, recebido = 0, atraso = 0;
                        for (const auto& l : painel) {
                            contratado += l.resumo.contratado;
                            recebido += l.resumo.recebido;
                            atraso += l.resumo.atrasado;
                        }
                        escrever(stdout, destino);
                        escrever(stdout, QStringLiteral("%1 contrato(s)   ·   contratado R$ %2   ·   recebido R$ %3   ·   "
                                                        "em atraso R$ %4")
                                             .arg(painel.size())
                                             .arg(formatar_dinheiro(contratado), formatar_dinheiro(recebido),
                                                  formatar_dinheiro(atraso)));
                        return 0;
                    });
}

int horas(const QStringList& args) {
    return exportar(args,
                    QStringLiteral("Uso: arquedoc horas [-o ARQUIVO.xlsx]\n"
                                   "Exporta o relatório de horas por processo, cliente, pessoa e tarefa."),
                    false, [](const ArgumentosRelatorio& a) {
                        const QString destino =
                            relatorio_de_horas(absoluto(a.saida.isEmpty() ? QStringLiteral("Timesheet.xlsx") : a.saida));
                        const ResumoHoras r = resumo_de_horas();
                        escrever(stdout, destino);
                        escrever(stdout, QStringLiteral("%1 lançamento(s)   ·   %2h   ·   %3h faturáveis   ·   R$ %4")
                                             .arg(r.lancamentos)
                                             .arg(formatar_ponto(r.total, 2), formatar_ponto(r.faturavel, 2),
                                                  formatar_dinheiro(r.valor)));
                        return 0;
                    });
}

}  // namespace

// The office registers are screens of their own, not catalogue tools; their reports
// are on the command line so an office can script its month.
void registrar_subcomandos_office() {
    registrar_subcomando(QStringLiteral("calendario"),
                         QStringLiteral("arquedoc calendario [MM/AAAA] [-o ARQUIVO.xlsx] [--hoje DD/MM/AAAA]\n"
                                        "                                exporta o painel de obrigações do mês"),
                         calendario);
    registrar_subcomando(QStringLiteral("fechamentos"),
                         QStringLiteral("arquedoc fechamentos [MM/AAAA]\n"
                                        "                                lista o fechamento de cada cliente no mês"),
                         fechamentos);
    registrar_subcomando(QStringLiteral("honorarios"),
                         QStringLiteral("arquedoc honorarios [-o ARQUIVO.xlsx]\n"
                                        "                                exporta os contratos de honorários"),
                         honorarios);
    registrar_subcomando(QStringLiteral("horas"),
                         QStringLiteral("arquedoc horas [-o ARQUIVO.xlsx]\n"
                                        "                                exporta o relatório de horas"),
                         horas);
}

}  // namespace arquedoc
