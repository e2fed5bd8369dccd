#include "ferramentas.h"

#include "app/cli.h"
#include "comum/arquivos.h"
#include "comum/erro.h"
#include "markdown/conversao.h"
#include "markdown/renderizacao.h"

#include <QDir>
#include <QFileInfo>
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
}

}  // namespace arquedoc
