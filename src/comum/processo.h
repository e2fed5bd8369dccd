#pragma once
// Outside programs (Tesseract, Ghostscript, Chromium...) start through here: an
// argument list, never a shell string; a time-out; captured output.
#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

namespace arquedoc {

struct ResultadoPrograma {
    bool iniciou = false;     // false when the program could not be started
    bool estourou = false;    // killed at the time-out
    int codigo = -1;          // exit status (valid when iniciou && !estourou)
    QByteArray saida;         // stdout
    QByteArray erros;         // stderr
    bool ok() const { return iniciou && !estourou && codigo == 0; }
};

struct OpcoesPrograma {
    int limite_ms = 120000;                 // time-out; <= 0 waits forever
    QString pasta;                          // working folder
    QMap<QString, QString> ambiente;        // added to the environment
    QByteArray entrada;                     // written to stdin
};

ResultadoPrograma executar_programa(const QString& programa, const QStringList& argumentos,
                                    const OpcoesPrograma& opcoes = {});

// Kills every outside program still running (with what it started); for an
// interrupted command line, which must not leave them behind.
void encerrar_programas_em_andamento();

// First executable of that name on PATH, or empty.
QString achar_programa(const QString& nome);
QString achar_programa(const QStringList& nomes);

}  // namespace arquedoc
