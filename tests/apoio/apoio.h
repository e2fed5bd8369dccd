#pragma once
// Small helpers the tests share: a private folder per test, file writing, and
// independent checks through outside tools.
#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace teste {

// A fresh folder removed at the end of the test.
class Pasta {
public:
    Pasta();
    QString caminho(const QString& nome = {}) const;
    // Writes bytes (creating sub-folders) and returns the full path.
    QString escrever(const QString& nome, const QByteArray& dados) const;

private:
    QTemporaryDir dir_;
};

// Runs a program and returns its stdout; exit status in *codigo when given.
QByteArray rodar(const QString& programa, const QStringList& argumentos, int* codigo = nullptr,
                 QByteArray* erros = nullptr, const QByteArray& entrada = {});

// The text of a PDF as pdftotext sees it (poppler-utils), pages separated by \f.
QString texto_pdf(const QString& caminho);

// A small PDF written by hand with a correct cross-reference table: `reais` pages of
// text in its page tree, while the tree claims `declaradas`.
QByteArray pdf_feito_a_mao(int declaradas, int reais);

// A PDF of these objects (numbered from 1, the first the catalog) with a correct
// cross-reference table; `trailer` adds entries to the trailer dictionary.
QByteArray pdf_de_objetos(const QList<QByteArray>& objetos, const QByteArray& trailer = {});

// Outside processes the tests start and then check on: alive (a zombie counts as
// gone), gone within ms, and what a shell wrote to a marker file (waited for).
bool processo_vivo(qint64 pid);
bool esperar_fim_do_processo(qint64 pid, int ms = 5000);
QString esperar_marca(const QString& arquivo, int ms = 10000);

// Path of the arquedoc executable built beside the tests.
QString executavel_arquedoc();

// One run of the built program: exit status (-1 when it did not end normally) and
// what it wrote on stdout and stderr.
struct Execucao {
    int codigo = -1;
    QString saida, erros;
};
// Runs the built arquedoc as a user or a script would; ambiente replaces variables of
// this process's environment (HOME, PATH...) for that run only.
Execucao rodar_arquedoc(const QStringList& argumentos, const QHash<QString, QString>& ambiente = {},
                        const QByteArray& entrada = {});

}  // namespace teste
