/*
 * Turns an old Word or Excel file into its modern equivalent by running LibreOffice on a private
 * copy, then passes the result to a reader supplied by the caller. The first bytes are checked
 * before LibreOffice is looked for, so a mislabelled file is refused even where it is not
 * installed. Copy, profile and output share one temporary folder that lives until the reader is
 * done. Failures along the way surface as Erro with a message for the user.
 */
#include "markdown/formatos_antigos.h"

#include "comum/arquivos.h"
#include "comum/erro.h"
#include "comum/processo.h"
#include "comum/texto.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

namespace arquedoc {

namespace {

constexpr int LIMITE_LIBREOFFICE_MS = 180000;

// The signature of an OLE2 compound file: every real .doc and .xls starts with it.
bool composto_ole(const QByteArray& cabeca) { return cabeca.startsWith(QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8)); }

}  // namespace

std::optional<QString> libreoffice_disponivel() {
    const QString no_path = achar_programa(QStringList{QStringLiteral("soffice"), QStringLiteral("libreoffice")});
    if (!no_path.isEmpty()) return no_path;
    // Windows installs are often not on the search path. An unset or empty variable is skipped, so
    // elsewhere the loop normally falls through to nullopt.
    for (const char* var : {"PROGRAMFILES", "PROGRAMFILES(X86)"}) {
        const QString pf = qEnvironmentVariable(var);
        if (pf.isEmpty()) continue;
        const QString c = QDir(pf).filePath(QStringLiteral("LibreOffice/program/soffice.exe"));
        if (QFileInfo(c).isFile()) return c;
    }
    return std::nullopt;
}

QString ler_formato_antigo(const QString& caminho, const QString& extensao,
                           const std::function<QString(const QString&)>& ler) {
    const QString origem_ext = QFileInfo(caminho).suffix().toLower();
    const bool planilha = extensao == u"xlsx";
    QFile f(caminho);
    if (!f.open(QIODevice::ReadOnly)) throw Erro(QStringLiteral("Arquivo não encontrado: %1").arg(caminho));
    const QByteArray cabeca = f.read(512);
    f.close();
    // Word and Excel also save RTF, HTML and XML under the old names; anything else is
    // not what its name says, and LibreOffice would read it as plain text.
    const QByteArray inicio = cabeca.trimmed().left(16).toLower();
    const bool ole = composto_ole(cabeca);
    // RTF passes only for a Word target, while a leading `<` (HTML or XML) passes for both. White
    // space and letter case were evened out above.
    const bool alternativo = (!planilha && inicio.startsWith("{\\rtf")) || inicio.startsWith("<");
    if (!ole && !alternativo)
        throw Erro(QStringLiteral("O arquivo %1 não é um documento do %2 97-2003 (.%3) válido.")
                       .arg(nome_base(caminho), planilha ? QStringLiteral("Excel") : QStringLiteral("Word"), origem_ext));
    const std::optional<QString> soffice = libreoffice_disponivel();
    if (!soffice)
        throw Erro(QStringLiteral("Para ler arquivos .%1 é preciso o LibreOffice instalado (https://pt.libreoffice.org/). "
                                  "Instale-o, ou salve o arquivo como .%2 no %3, e converta de novo.")
                       .arg(origem_ext, extensao, planilha ? QStringLiteral("Excel") : QStringLiteral("Word")));

    const QString tmp = nova_pasta_temporaria();
    // The destructor runs on a throw as well as on return, so the folder is removed whichever way
    // the function ends.
    struct Limpeza {
        QString pasta;
        ~Limpeza() { QDir(pasta).removeRecursively(); }
    } limpeza{tmp};
    // A plain private name: the user's file name never reaches the command line.
    const QString entrada = QDir(tmp).filePath(QStringLiteral("documento.") + origem_ext);
    if (!QFile::copy(caminho, entrada)) throw Erro(QStringLiteral("Não consegui copiar %1 para a pasta de trabalho.").arg(nome_base(caminho)));
    // With a profile of its own, the run is not handed over to a LibreOffice the user already has
    // open. The option takes a URL, not a plain path.
    const QString perfil = QUrl::fromLocalFile(QDir(tmp).filePath(QStringLiteral("perfil"))).toString();
    QStringList args{QStringLiteral("-env:UserInstallation=") + perfil, QStringLiteral("--headless"), QStringLiteral("--norestore"),
                     QStringLiteral("--nologo"), QStringLiteral("--nolockcheck"), QStringLiteral("--nodefault")};
    // Only the binary files get a forced filter; the RTF, HTML and XML ones are left to
    // LibreOffice's own detection.
    if (ole) args << QStringLiteral("--infilter=") + (planilha ? QStringLiteral("MS Excel 97") : QStringLiteral("MS Word 97"));
    args << QStringLiteral("--convert-to") << extensao << QStringLiteral("--outdir") << tmp << entrada;
    OpcoesPrograma op;
    op.limite_ms = LIMITE_LIBREOFFICE_MS;
    op.pasta = tmp;
    const ResultadoPrograma r = executar_programa(*soffice, args, op);
    if (!r.iniciou) throw Erro(QStringLiteral("Não consegui iniciar o LibreOffice (%1).").arg(*soffice));
    if (r.estourou)
        throw Erro(QStringLiteral("O LibreOffice não terminou a conversão de %1 em %2 segundos.")
                       .arg(nome_base(caminho))
                       .arg(LIMITE_LIBREOFFICE_MS / 1000));
    // LibreOffice keeps the input's base name and changes the extension. Success is judged by this
    // file existing with content, not by the exit code.
    const QString saida = QDir(tmp).filePath(QStringLiteral("documento.") + extensao);
    if (!QFileInfo(saida).isFile() || QFileInfo(saida).size() == 0) {
        const QString motivo = cortar(decodificar_utf8(r.erros).trimmed(), 300);
        throw Erro(QStringLiteral("O LibreOffice não conseguiu ler %1; o arquivo pode estar danificado.").arg(nome_base(caminho)) +
                   (motivo.isEmpty() ? QString() : QStringLiteral(" ") + motivo));
    }
    // `limpeza` deletes the folder right after this, so `ler` must be finished with the file when
    // it returns.
    return ler(saida);
}

}  // namespace arquedoc
