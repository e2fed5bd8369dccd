// The court notices register on the command line: reading notice PDFs into it, its
// listing and its spreadsheet, so an office can script its morning.
#include "ferramentas.h"

#include "app/cli.h"
#include "comum/arquivos.h"
#include "comum/erro.h"
#include "comum/numeros.h"
#include "legal/intimacoes.h"
#include "office/relogio.h"

#include <QFileInfo>
#include <cstdio>

namespace arquedoc {

namespace {

// Implements the "intimacoes" subcommand, from its arguments to its exit status. The arguments are
// parsed and checked in full before any PDF is read. Notices that could be read are then
// registered in one call, and the register is fetched with its alerts, to be exported as a
// spreadsheet or, when neither reading nor export was asked for, printed as tabbed lines. Results
// go to standard output, while errors, warnings and the closing totals go to standard error.
const QString USO = QStringLiteral(
    "Uso: arquedoc intimacoes [--ler PDF...] [-o ARQUIVO.xlsx] [--hoje DD/MM/AAAA]\n"
    "Lê intimações em PDF para o controle (--ler) e exporta o controle com o alerta de cada prazo (-o).\n"
    "Sem --ler nem -o, lista o controle na saída padrão: alerta (ou situação), prazo, dias, processo,\n"
    "órgão, publicação e providência, separados por tabulação, os mais urgentes primeiro.\n"
    "O programa não conta prazo processual: ele guarda a data que você informar e avisa quando ela se aproxima.");

void escrever(FILE* f, const QString& t) { escrever_linha(f, t); }

// Returns 0 for a full success or for help, 1 when the work failed or there was nothing to export,
// 2 for wrong arguments, and 3 when the work was done but some notice failed or carried a warning.
int intimacoes(const QStringList& args) {
    QStringList pdfs;
    QString saida;
    // lendo says whether a bare word is a PDF at this point; pediu_leitura remembers that --ler
    // was given at all, so that an empty list after it can be refused.
    bool lendo = false, pediu_leitura = false;
    std::optional<QDate> hoje;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args.at(i);
        if (a == u"-h" || a == u"--help" || a == u"--ajuda") {
            escrever(stdout, USO);
            return 0;
        }
        if (a == u"--ler") {
            lendo = pediu_leitura = true;
            continue;
        }
        if (a == u"-o" || a == u"--saida" || a == u"--hoje") {
            // An option with a value ends the list of PDFs: in "--ler a.pdf -o c.xlsx b.pdf" the
            // last word is refused unless --ler comes again before it.
            lendo = false;
            // The increment consumes the value too, so the loop does not see it as an argument of
            // its own.
            if (++i >= args.size()) {
                escrever(stderr, QStringLiteral("%1 precisa de um valor.").arg(a));
                return 2;
            }
            if (a == u"--hoje") {
                const auto d = ler_data(args.at(i));
                if (!d) {
                    escrever(stderr, QStringLiteral("Data inválida em --hoje: %1 (use DD/MM/AAAA).").arg(args.at(i)));
                    return 2;
                }
                hoje = *d;
            } else {
                saida = args.at(i);
            }
            continue;
        }
        // A lone "-" is not an option and goes on as a bare word. A PDF whose name starts with a
        // dash needs a path before it, such as ./-a.pdf.
        if (a.startsWith(QChar('-')) && a.size() > 1) {
            escrever(stderr, QStringLiteral("Opção desconhecida: %1\n%2").arg(a, USO));
            return 2;
        }
        if (!lendo) {
            escrever(stderr, QStringLiteral("Argumento a mais: %1 (os PDFs vêm depois de --ler)\n%2").arg(a, USO));
            return 2;
        }
        pdfs << a;
    }
    if (pediu_leitura && pdfs.isEmpty()) {
        escrever(stderr, QStringLiteral("--ler precisa de ao menos um PDF."));
        return 2;
    }
    // A typed "-o intimacao.pdf" would put a spreadsheet in the place of a document.
    if (!saida.isEmpty()) {
        if (!tem_extensao(saida, QStringLiteral(".xlsx"))) {
            escrever(stderr, QStringLiteral("A saída do controle é uma planilha: dê um nome terminado em .xlsx (%1).").arg(saida));
            return 2;
        }
        try {
            // Caught here so that a clash between output and inputs counts as wrong usage, status
            // 2, and not as a failed run.
            verificar_saida_distinta(pdfs, saida);
        } catch (const Erro& e) {
            escrever(stderr, e.mensagem());
            return 2;
        }
    }

    bool avisos = false;
    try {
        if (!pdfs.isEmpty()) {
            const Progresso progresso = progresso_de_terminal();
            std::vector<IntimacaoLida> lidas;
            int falhas = 0;
            for (qsizetype i = 0; i < pdfs.size(); ++i) {
                const QString nome = QFileInfo(pdfs.at(i)).fileName();
                progresso.passo(int(i + 1), int(pdfs.size()), QStringLiteral("[%1/%2] %3").arg(i + 1).arg(pdfs.size()).arg(nome));
                // The inner try keeps one unreadable PDF from stopping the rest; it is counted and
                // later turns the status into 3.
                try {
                    lidas.push_back(ler_intimacao(QFileInfo(pdfs.at(i)).absoluteFilePath()));
                    // A notice with a warning stays in lidas and is still registered.
                    if (const QString av = lidas.back().aviso(); !av.isEmpty()) {
                        escrever(stderr, av);
                        avisos = true;
                    }
                } catch (const std::exception& e) {
                    escrever(stderr, QStringLiteral("%1: %2").arg(nome, mensagem_de(e)));
                    ++falhas;
                }
            }
            // Leaves before the register is touched.
            if (lidas.empty()) {
                escrever(stderr, QStringLiteral("Nenhuma intimação pôde ser lida."));
                return 1;
            }
            const ResultadoRegistro r = registrar_intimacoes(lidas);
            QString linha = QStringLiteral("%1 intimação(ões) acrescentada(s)").arg(r.acrescentadas);
            if (r.repetidas) linha += QStringLiteral("   ·   %1 já estavam no controle").arg(r.repetidas);
            escrever(stdout, linha);
            avisos = avisos || falhas > 0;
        }
        // "Today" is for the alerts only: a notice read now is registered at the real time.
        if (hoje) fixar_relogio_do_escritorio(QDateTime(*hoje, QTime::currentTime()));
        // Fetched after the registration and after the clock is set, so that the rows include the
        // notices just read and the alerts follow --hoje.
        const auto linhas = intimacoes_com_alerta();
        if (!saida.isEmpty()) {
            if (linhas.empty()) {
                escrever(stderr, QStringLiteral("Nenhuma intimação no controle."));
                return 1;
            }
            escrever(stdout, planilha_de_intimacoes(linhas, QFileInfo(saida).absoluteFilePath()));
        } else if (pdfs.isEmpty()) {
            // A row always has seven columns: a missing day count becomes an empty field, so
            // scripts can split on tabs. An empty register prints no rows and still ends with 0.
            for (const LinhaIntimacao& l : linhas)
                escrever(stdout, QStringList{l.alerta.isEmpty() ? l.situacao : l.alerta, l.prazo,
                                             l.dias ? QString::number(*l.dias) : QString(), l.processo, l.orgao,
                                             l.publicacao, l.providencia}
                                     .join(QChar('\t')));
        }
        // Kept off standard output so that a redirected listing holds only rows.
        escrever(stderr, rodape_de_intimacoes(totais_de_intimacoes(linhas)));
    } catch (const std::exception& e) {
        // Any failure, not only ours, ends with a message and status 1, never an abort.
        escrever(stderr, QStringLiteral("Falhou.\n") + mensagem_de(e));
        return 1;
    }
    return avisos ? 3 : 0;
}

}  // namespace

void registrar_subcomandos_legal() {
    registrar_subcomando(QStringLiteral("intimacoes"),
                         QStringLiteral("arquedoc intimacoes [--ler PDF...] [-o ARQUIVO.xlsx] [--hoje DD/MM/AAAA]\n"
                                        "                                lê intimações e exporta o controle de prazos"),
                         intimacoes);
}

}  // namespace arquedoc
