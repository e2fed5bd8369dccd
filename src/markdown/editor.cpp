#include "markdown/editor.h"

#include "comum/arquivos.h"
#include "comum/constantes.h"
#include "comum/texto.h"


namespace arquedoc {

QString carregar_texto_editor(const QString& caminho) {
    QString t = decodificar_utf8(ler_texto_inteiro(caminho));
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t.replace(QChar('\r'), QChar('\n'));
    return t;
}

void salvar_texto_editor(const QString& caminho, const QString& texto) {
    gravar_arquivo(caminho, texto.toUtf8());
}

QString status_do_editor(const QString& texto, bool alterado) {
    // One pass without building the pieces: the status is refreshed as the user types,
    // and splitting a long document on every key held the typing.
    qsizetype linhas = 1, palavras = 0;
    bool dentro = false;
    for (const QChar c : texto) {
        if (c == QChar('\n')) ++linhas;
        const bool branco = c.isSpace();
        if (!branco && !dentro) ++palavras;
        dentro = !branco;
    }
    return QStringLiteral("%1 linha(s)").arg(linhas) + SEPARADOR + QStringLiteral("%1 palavras").arg(palavras) +
           SEPARADOR + (alterado ? QStringLiteral("alterado, não salvo") : QStringLiteral("salvo")) + SEPARADOR +
           QStringLiteral("Ctrl+S salva, F5 visualiza");
}

QString esqueleto_tabela() {
    return QStringLiteral("\n| Item | Valor | Situação |\n|---|---|---|\n|  |  |  |\n|  |  |  |\n");
}

}  // namespace arquedoc
