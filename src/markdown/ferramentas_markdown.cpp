/*
 * Runs five Markdown subcommands of the command line: PDF export, batch conversion, template
 * filling, folder indexing and search in that index. Each handler parses its own arguments,
 * refuses malformed ones before the work starts, then calls the conversion, template or search
 * code and prints what comes back. Results go to stdout while progress and errors go to stderr, so
 * output can be piped. Exit codes are 0 for success, 1 for failed work, 2 for a request that
 * cannot be met as typed and 3 for work finished with gaps. A search needs the folder to have been
 * indexed first.
 */
#include "ferramentas.h"

#include "app/cli.h"
#include "comum/arquivos.h"
#include "comum/erro.h"
#include "comum/execucao.h"
#include "markdown/busca.h"
#include "markdown/conversao.h"
#include "markdown/modelos.h"
#include "markdown/renderizacao.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <algorithm>
#include <cstdio>

namespace arquedoc {

namespace {

void escrever(FILE* f, const QString& texto) { escrever_linha(f, texto); }

// arquedoc export FILE.md [-o FILE.pdf]
int exportar(const QStringList& args) {
    // Options and the input may come in either order. A repeated -o keeps the last path, while a
    // second input file is an error.
    QString entrada, saida;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args.at(i);
        if (a == u"-o" || a == u"--saida") {
            // The next argument is taken as the value whatever it looks like, even with a leading
            // dash. Advancing i here also keeps the loop from reading that value again as the
            // input file.
            if (++i >= args.size()) {
                escrever(stderr, QStringLiteral("-o precisa do caminho do PDF."));
                return 2;
            }
            saida = args.at(i);
        } else if (a.startsWith(QChar('-')) && a.size() > 1) {
            // A lone "-" has size 1, so it does not land here and is taken as a file name by the
            // next branch.
            escrever(stderr, QStringLiteral("Opção desconhecida: %1").arg(a));
            return 2;
        } else if (entrada.isEmpty()) {
            entrada = a;
        } else {
            escrever(stderr, QStringLiteral("Informe um só arquivo Markdown."));
            return 2;
        }
    }
    if (entrada.isEmpty()) {
        escrever(stderr, QStringLiteral("Uso: arquedoc export ARQUIVO.md [-o ARQUIVO.pdf]"));
        return 2;
    }
    if (!QFileInfo(entrada).isFile()) {
        escrever(stderr, QStringLiteral("Arquivo não encontrado: %1").arg(entrada));
        return 2;
    }
    // Without -o the PDF takes the input's path with the extension changed: "notas/ata.md" gives
    // "notas/ata.pdf".
    if (saida.isEmpty()) saida = sem_extensao(entrada) + QStringLiteral(".pdf");
    try {
        const auto pdf = exportar_pdf(QFileInfo(entrada).absoluteFilePath(), QFileInfo(saida).absoluteFilePath());
        // An empty result means that no browser was found. Other failures arrive as exceptions and
        // are reported below, also with exit code 1.
        if (!pdf) {
            // The command line never opens a desktop program: it says what is missing.
            escrever(stderr, QStringLiteral("Não encontrei Chrome nem Edge para gerar o PDF.\n"
                                            "Instale o Chromium ou o Google Chrome e tente de novo."));
            return 1;
        }
        escrever(stdout, QStringLiteral("PDF gerado: %1").arg(*pdf));
        return 0;
    } catch (const std::exception& e) {
        escrever(stderr, QStringLiteral("Falhou.\nFalha ao gerar o PDF:\n") + mensagem_de(e));
        return 1;
    }
}

// arquedoc convert FILE... [-o FOLDER] [--sobrescrever]
int converter(const QStringList& args) {
    QStringList fila;
    QString destino;
    bool sobrescrever = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args.at(i);
        if (a == u"-o" || a == u"--saida") {
            if (++i >= args.size()) {
                escrever(stderr, QStringLiteral("-o precisa da pasta de destino."));
                return 2;
            }
            destino = args.at(i);
        } else if (a == u"--sobrescrever") {
            sobrescrever = true;
        } else if (a == u"--") {
            // After "--" every remaining argument is a file, which is how a name such as
            // "-nota.docx" can be converted. This loop advances the same i as the outer one, so
            // both end together.
            for (++i; i < args.size(); ++i)
                if (!fila.contains(args.at(i))) fila << args.at(i);
        } else if (a.startsWith(QChar('-')) && a.size() > 1) {
            escrever(stderr, QStringLiteral("Opção desconhecida: %1").arg(a));
            return 2;
        } else if (!fila.contains(a)) {
            // The test above compares paths as typed: "a.csv a.csv" queues one conversion, while
            // "a.csv ./a.csv" queues two. The queue keeps the order of the command line.
            fila << a;
        }
    }
    if (fila.isEmpty()) {
        escrever(stderr, QStringLiteral("Adicione ao menos um arquivo."));
        return 2;
    }
    // The default is the folder the command runs in, not the folder of each input file.
    if (destino.isEmpty()) destino = QDir::currentPath();
    try {
        const ResultadoLote r = converter_lote(fila, destino, sobrescrever, {},
                                               [](const QString& m) { escrever(stderr, m); });
        for (const QString& f : r.arquivos) escrever(stdout, f);
        if (!r.avisos.isEmpty()) escrever(stderr, avisos_lote(r));
        escrever(stdout, resumo_lote(r));
        // The condition groups as (converted or no warnings). Two files converted with one warning
        // give 0, and none converted with one warning gives 1, so a partial batch counts as
        // success.
        return r.convertidos > 0 || r.avisos.isEmpty() ? 0 : 1;
    } catch (const std::exception& e) {
        escrever(stderr, mensagem_de(e));
        return 1;
    }
}

// arquedoc modelo --listar | arquedoc modelo NOME [-c CAMPO=VALOR]... [--formato pdf|md|os-dois] -o SAIDA
int modelo(const QStringList& args) {
    const QString uso = QStringLiteral("Uso: arquedoc modelo --listar\n"
                                       "     arquedoc modelo NOME [-c CAMPO=VALOR]... [--formato pdf|md|os-dois] -o SAIDA");
    QString nome, saida;
    QHash<QString, QString> valores;
    // The PDF is the default format. The extension given in -o does not choose it; only --formato
    // does.
    FormatoModelo formato = FormatoModelo::Pdf;
    bool listar = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args.at(i);
        if (a == u"--listar") {
            listar = true;
        } else if (a == u"-o" || a == u"--saida" || a == u"-c" || a == u"--campo" || a == u"--formato") {
            // The options that take a value share this check, and v is then handed out by option
            // name. The final else below is therefore -c or --campo.
            if (++i >= args.size()) {
                escrever(stderr, QStringLiteral("%1 precisa de um valor.").arg(a));
                return 2;
            }
            const QString& v = args.at(i);
            if (a == u"-o" || a == u"--saida") {
                saida = v;
            } else if (a == u"--formato") {
                if (v == u"pdf") formato = FormatoModelo::Pdf;
                else if (v == u"md") formato = FormatoModelo::Markdown;
                else if (v == u"os-dois") formato = FormatoModelo::Ambos;
                else {
                    escrever(stderr, QStringLiteral("Formato desconhecido: %1 (use pdf, md ou os-dois).").arg(v));
                    return 2;
                }
            } else {
                const qsizetype igual = v.indexOf(QChar('='));
                // indexOf gives -1 when there is no "=" and 0 when the field name is empty, as in
                // "=Ana"; both are refused. "nome=" passes with an empty value and is counted
                // later as a blank field.
                if (igual <= 0) {
                    escrever(stderr, QStringLiteral("Campo sem valor: %1 (use CAMPO=VALOR).").arg(v));
                    return 2;
                }
                // Only the first "=" splits, so "conta=a=b" stores "a=b" under "conta". The value
                // is trimmed but the name is not, and a repeated field keeps its last value.
                valores.insert(v.left(igual), v.mid(igual + 1).trimmed());
            }
        } else if (a.startsWith(QChar('-')) && a.size() > 1) {
            escrever(stderr, QStringLiteral("Opção desconhecida: %1").arg(a));
            return 2;
        } else if (nome.isEmpty()) {
            nome = a;
        } else {
            escrever(stderr, QStringLiteral("Informe um só modelo."));
            return 2;
        }
    }
    try {
        const QList<Modelo> modelos = listar_modelos();
        // Listing comes before the check for a name and an output, since it needs neither. If they
        // are given along with --listar, they are ignored.
        if (listar) {
            for (const Modelo& m : modelos)
                escrever(stdout, m.nome + QStringLiteral(": ") + campos_do_modelo(m.texto).join(QStringLiteral(", ")));
            return 0;
        }
        if (nome.isEmpty() || saida.isEmpty()) {
            escrever(stderr, uso);
            return 2;
        }
        // m points into modelos, so that list has to outlive every use of m below.
        const auto m = std::find_if(modelos.begin(), modelos.end(), [&](const Modelo& x) { return x.nome == nome; });
        if (m == modelos.end()) {
            escrever(stderr, QStringLiteral("Modelo não encontrado: %1 (veja arquedoc modelo --listar).").arg(nome));
            return 2;
        }
        QStringList vazios;
        const QStringList campos = campos_do_modelo(m->texto);
        // A mistyped field name stops the command before anything is generated, instead of leaving
        // the real field silently blank.
        for (const QString& c : valores.keys())
            if (!campos.contains(c)) {
                escrever(stderr, QStringLiteral("O modelo não tem o campo %1.").arg(c));
                return 2;
            }
        // value() returns an empty string for a missing key, so a field never given and one given
        // as blank are both listed. They do not stop the document; they only change the exit code
        // at the end.
        for (const QString& c : campos)
            if (valores.value(c).isEmpty()) vazios << rotulo_do_campo(c);
        // The base has no extension because one run may produce a PDF, a Markdown file or both
        // from it.
        const QString base = sem_extensao(QFileInfo(saida).absoluteFilePath());
        const DocumentoGerado r = gerar_documento_modelo(preencher_modelo(m->texto, valores), base, formato,
                                                         [](const QString& t) { escrever(stderr, t); });
        // The paths are printed before the browser check, so files that were generated are still
        // reported when the PDF could not be.
        for (const QString& f : r.arquivos) escrever(stdout, f);
        if (r.navegador_ausente) {
            escrever(stderr, QStringLiteral("Não encontrei Chrome nem Edge para gerar o PDF.\n"
                                            "Instale o Chromium ou o Google Chrome e tente de novo."));
            return 1;
        }
        if (!vazios.isEmpty()) {
            escrever(stderr, QStringLiteral("%1 campo(s) em branco, marcados entre colchetes: %2")
                                 .arg(vazios.size())
                                 .arg(vazios.join(QStringLiteral(", "))));
            // The document exists at this point; 3 tells a script that it still has fields to fill
            // in.
            return 3;
        }
        return 0;
    } catch (const std::exception& e) {
        escrever(stderr, QStringLiteral("Falhou.\n") + mensagem_de(e));
        return 1;
    }
}

// arquedoc indexar PASTA [--sem-subpastas]
int indexar(const QStringList& args) {
    QString pasta;
    bool subpastas = true;
    // The option may stand before or after the folder, and a second free argument is refused
    // rather than replacing the first.
    for (const QString& a : args) {
        if (a == u"--sem-subpastas") subpastas = false;
        else if (a.startsWith(QChar('-')) && a.size() > 1) {
            escrever(stderr, QStringLiteral("Opção desconhecida: %1").arg(a));
            return 2;
        } else if (pasta.isEmpty()) pasta = a;
        else {
            escrever(stderr, QStringLiteral("Informe uma só pasta."));
            return 2;
        }
    }
    if (pasta.isEmpty()) {
        escrever(stderr, QStringLiteral("Uso: arquedoc indexar PASTA [--sem-subpastas]"));
        return 2;
    }
    if (!QFileInfo(pasta).isDir()) {
        escrever(stderr, QStringLiteral("Pasta não encontrada: %1").arg(pasta));
        return 2;
    }
    try {
        const auto r = indexar_pasta(QFileInfo(pasta).absoluteFilePath(), subpastas, [](const QString& m) { escrever(stderr, m); });
        escrever(stdout, QStringLiteral("%1 documento(s) indexado(s)   ·   %2 página(s)   ·   %3 sem texto")
                             .arg(r.documentos)
                             .arg(r.paginas)
                             .arg(r.sem_texto.size()));
        escrever(stdout, r.indice);
        // Files without text do not fail the indexing. Their names go to stderr and the exit code
        // becomes 3, so a caller can tell an index with gaps from a full one.
        if (!r.sem_texto.isEmpty()) {
            escrever(stderr, QStringLiteral("%1 arquivo(s) ficaram de fora por não terem texto:").arg(r.sem_texto.size()));
            for (const QString& f : r.sem_texto) escrever(stderr, QStringLiteral("• ") + f);
            return 3;
        }
        return 0;
    } catch (const Interrompida&) {
        // Handlers are tried in order, so this one must stay ahead of the general one, which would
        // turn any exception it also matches into exit code 1.
        throw;  // the command line reports it, with the signal's exit code
    } catch (const std::exception& e) {
        escrever(stderr, QStringLiteral("Falhou.\n") + mensagem_de(e));
        return 1;
    }
}

// arquedoc buscar PASTA TERMO [--maximo N]: one line per occurrence, "path<TAB>page<TAB>snippet".
int buscar(const QStringList& args) {
    QStringList livres;
    int maximo = 400;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args.at(i);
        if (a == u"--maximo") {
            bool ok = false;
            // When --maximo is the last argument, ok stays false and the command is refused. "abc"
            // also leaves ok false, while "0" and "-3" parse well and are stopped by the range
            // test.
            maximo = ++i < args.size() ? args.at(i).toInt(&ok) : 0;
            if (!ok || maximo <= 0) {
                escrever(stderr, QStringLiteral("--maximo precisa de um número positivo."));
                return 2;
            }
        } else if (a == u"--") {
            // Everything after "--" is taken as it is, which allows a term that itself begins with
            // two dashes.
            livres << args.mid(i + 1);
            break;
        } else if (a.startsWith(QStringLiteral("--"))) {
            escrever(stderr, QStringLiteral("Opção desconhecida: %1").arg(a));
            return 2;
        } else {
            // Only a double dash marks an option here, so a term such as "-5" can be searched for
            // directly.
            livres << a;
        }
    }
    // Exactly one folder and one term are accepted, so a term of several words has to be quoted in
    // the shell. A term made only of spaces is refused.
    if (livres.size() != 2 || livres.at(1).trimmed().isEmpty()) {
        escrever(stderr, QStringLiteral("Uso: arquedoc buscar PASTA TERMO [--maximo N]"));
        return 2;
    }
    try {
        const auto ind = carregar_indice(QFileInfo(livres.at(0)).absoluteFilePath());
        // No index is treated as a wrong request, with code 2, because the user has to run indexar
        // first.
        if (!ind) {
            escrever(stderr, QStringLiteral("Indexe a pasta antes de buscar. (arquedoc indexar PASTA)"));
            return 2;
        }
        const auto r = buscar_no_indice(*ind, livres.at(1), maximo);
        // The set counts each document once however many hits it has: three hits spread over two
        // files are reported as 3 occurrences in 2 documents.
        QSet<QString> docs;
        for (const Ocorrencia& o : r) {
            docs.insert(o.caminho);
            escrever(stdout, o.caminho + QChar('\t') + QString::number(o.pagina) + QChar('\t') + o.trecho);
        }
        // The count goes to stderr so that stdout holds nothing but the tab-separated lines.
        // Finding nothing is not an error and still returns 0.
        if (r.empty()) escrever(stderr, QStringLiteral("Nenhuma ocorrência de \"%1\".").arg(livres.at(1).trimmed()));
        else escrever(stderr, QStringLiteral("%1 ocorrência(s) em %2 documento(s)").arg(r.size()).arg(docs.size()));
        return 0;
    } catch (const std::exception& e) {
        escrever(stderr, QStringLiteral("Falhou.\n") + mensagem_de(e));
        return 1;
    }
}

}  // namespace

// The Markdown screens are pages of their own, not catalogue tools; their work is
// on the command line through these.
void registrar_subcomandos_markdown() {
    // Each registration gives the word typed by the user, the help text and the handler. The
    // handlers read args from index 0 as their first real argument, so they must be called without
    // the subcommand's own name.
    registrar_subcomando(QStringLiteral("export"),
                         QStringLiteral("arquedoc export ARQUIVO.md [-o ARQUIVO.pdf]\n"
                                        "                                gera o PDF de um documento Markdown"),
                         exportar);
    registrar_subcomando(QStringLiteral("convert"),
                         QStringLiteral("arquedoc convert ARQUIVO... [-o PASTA] [--sobrescrever]\n"
                                        "                                converte documentos para Markdown"),
                         converter);
    registrar_subcomando(QStringLiteral("modelo"),
                         QStringLiteral("arquedoc modelo --listar | NOME [-c CAMPO=VALOR]... [--formato pdf|md|os-dois] -o SAIDA\n"
                                        "                                preenche um modelo de documento"),
                         modelo);
    registrar_subcomando(QStringLiteral("indexar"),
                         QStringLiteral("arquedoc indexar PASTA [--sem-subpastas]\n"
                                        "                                indexa os documentos de uma pasta para a busca"),
                         indexar);
    registrar_subcomando(QStringLiteral("buscar"),
                         QStringLiteral("arquedoc buscar PASTA TERMO [--maximo N]\n"
                                        "                                procura um termo no índice da pasta"),
                         buscar);
}

}  // namespace arquedoc
