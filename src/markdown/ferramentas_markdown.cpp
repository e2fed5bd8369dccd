#include "ferramentas.h"

#include "app/cli.h"
#include "comum/arquivos.h"
#include "comum/erro.h"
#include "markdown/conversao.h"
#include "markdown/modelos.h"
#include "markdown/renderizacao.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <cstdio>

namespace arquedoc {

namespace {

void escrever(FILE* f, const QString& texto) { escrever_linha(f, texto); }

// arquedoc export FILE.md [-o FILE.pdf]
int exportar(const QStringList& args) {
    QString entrada, saida;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args.at(i);
        if (a == u"-o" || a == u"--saida") {
            if (++i >= args.size()) {
                escrever(stderr, QStringLiteral("-o precisa do caminho do PDF."));
                return 2;
            }
            saida = args.at(i);
        } else if (a.startsWith(QChar('-')) && a.size() > 1) {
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
    if (saida.isEmpty()) saida = sem_extensao(entrada) + QStringLiteral(".pdf");
    try {
        const auto pdf = exportar_pdf(QFileInfo(entrada).absoluteFilePath(), QFileInfo(saida).absoluteFilePath());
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
            for (++i; i < args.size(); ++i)
                if (!fila.contains(args.at(i))) fila << args.at(i);
        } else if (a.startsWith(QChar('-')) && a.size() > 1) {
            escrever(stderr, QStringLiteral("Opção desconhecida: %1").arg(a));
            return 2;
        } else if (!fila.contains(a)) {
            fila << a;
        }
    }
    if (fila.isEmpty()) {
        escrever(stderr, QStringLiteral("Adicione ao menos um arquivo."));
        return 2;
    }
    if (destino.isEmpty()) destino = QDir::currentPath();
    try {
        const ResultadoLote r = converter_lote(fila, destino, sobrescrever, {},
                                               [](const QString& m) { escrever(stderr, m); });
        for (const QString& f : r.arquivos) escrever(stdout, f);
        if (!r.avisos.isEmpty()) escrever(stderr, avisos_lote(r));
        escrever(stdout, resumo_lote(r));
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
    FormatoModelo formato = FormatoModelo::Pdf;
    bool listar = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args.at(i);
        if (a == u"--listar") {
            listar = true;
        } else if (a == u"-o" || a == u"--saida" || a == u"-c" || a == u"--campo" || a == u"--formato") {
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
                if (igual <= 0) {
                    escrever(stderr, QStringLiteral("Campo sem valor: %1 (use CAMPO=VALOR).").arg(v));
                    return 2;
                }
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
        if (listar) {
            for (const Modelo& m : modelos)
                escrever(stdout, m.nome + QStringLiteral(": ") + campos_do_modelo(m.texto).join(QStringLiteral(", ")));
            return 0;
        }
        if (nome.isEmpty() || saida.isEmpty()) {
            escrever(stderr, uso);
            return 2;
        }
        const auto m = std::find_if(modelos.begin(), modelos.end(), [&](const Modelo& x) { return x.nome == nome; });
        if (m == modelos.end()) {
            escrever(stderr, QStringLiteral("Modelo não encontrado: %1 (veja arquedoc modelo --listar).").arg(nome));
            return 2;
        }
        QStringList vazios;
        const QStringList campos = campos_do_modelo(m->texto);
        for (const QString& c : valores.keys())
            if (!campos.contains(c)) {
                escrever(stderr, QStringLiteral("O modelo não tem o campo %1.").arg(c));
                return 2;
            }
        for (const QString& c : campos)
            if (valores.value(c).isEmpty()) vazios << rotulo_do_campo(c);
        const QString base = sem_extensao(QFileInfo(saida).absoluteFilePath());
        const DocumentoGerado r = gerar_documento_modelo(preencher_modelo(m->texto, valores), base, formato,
                                                         [](const QString& t) { escrever(stderr, t); });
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
            return 3;
        }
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
}

}  // namespace arquedoc
