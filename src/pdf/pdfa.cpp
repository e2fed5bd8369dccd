#include "pdf/pdfa.h"

#include "comum/desenho_pdf.h"
#include "comum/arquivos.h"
#include "comum/documentos.h"
#include "comum/erro.h"
#include "comum/processo.h"
#include "comum/texto.h"
#include "pdf/instalacao.h"
#include "pdf/otimizacao.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QtGlobal>
#include <algorithm>

namespace arquedoc {

namespace {


// Ghostscript's own definition file with its profile name made absolute: the shipped
// one names "srgb.icc" relative to the working folder, the profile is not found, the
// conversion aborts and still writes a file that claims PDF/A. Its placeholder title
// ("Title") is dropped so the document keeps its own.
QString definicao_pdfa(const QString& pasta, const QString& icc_escapado) {
    QString ps;
    QStringList modelos;
    for (const QString& base : {QStringLiteral("/usr/share/ghostscript"), QStringLiteral("/usr/local/share/ghostscript")})
        for (const QString& v : QDir(base).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::Reversed))
            modelos << QDir(base).filePath(v + QStringLiteral("/lib/PDFA_def.ps"));
    if (auto gs = ghostscript_disponivel())
        modelos << QDir(QFileInfo(*gs).absoluteDir().filePath(QStringLiteral("../lib"))).filePath(QStringLiteral("PDFA_def.ps"));
    for (const QString& m : modelos) {
        QFile f(m);
        if (!f.open(QIODevice::ReadOnly)) continue;
        QString texto = QString::fromLatin1(f.read(1 << 20));
        const QRegularExpression perfil(QStringLiteral("/ICCProfile\\s*\\([^)]*\\)"));
        if (!texto.contains(perfil)) continue;
        texto.replace(perfil, QStringLiteral("/ICCProfile (") + icc_escapado + QChar(')'));
        texto.replace(QRegularExpression(QStringLiteral("\\[\\s*/Title\\s*\\(Title\\)[^\\n]*\\n\\s*/DOCINFO\\s+pdfmark")), QString());
        ps = texto;
        break;
    }
    if (ps.isEmpty()) {
        ps = QStringLiteral("%!\n/ICCProfile (%1) def\n").arg(icc_escapado);
        ps += QStringLiteral(
            "[/_objdef {icc_PDFA} /type /stream /OBJ pdfmark\n"
            "[{icc_PDFA} << /N 3 >> /PUT pdfmark\n"
            "[{icc_PDFA} ICCProfile (r) file /PUT pdfmark\n"
            "[/_objdef {OutputIntent_PDFA} /type /dict /OBJ pdfmark\n"
            "[{OutputIntent_PDFA} <<\n"
            "  /Type /OutputIntent\n"
            "  /S /GTS_PDFA1\n"
            "  /DestOutputProfile {icc_PDFA}\n"
            "  /OutputConditionIdentifier (sRGB)\n"
            ">> /PUT pdfmark\n"
            "[{Catalog} <</OutputIntents [ {OutputIntent_PDFA} ]>> /PUT pdfmark\n");
    }
    const QString caminho = QDir(pasta).filePath(QStringLiteral("PDFA_def.ps"));
    gravar_arquivo(caminho, ps.toLatin1());
    return caminho;
}

// PostScript string escaping for a path inside ( ).
QString escapar_ps(QString s) {
    s.replace(QChar('\\'), QStringLiteral("\\\\"));
    s.replace(QChar('('), QStringLiteral("\\("));
    s.replace(QChar(')'), QStringLiteral("\\)"));
    return s;
}

}  // namespace

std::optional<QString> ghostscript_disponivel() {
    const QString no_path =
        achar_programa(QStringList{QStringLiteral("gswin64c"), QStringLiteral("gswin32c"), QStringLiteral("gs")});
    if (!no_path.isEmpty()) return no_path;
    for (const char* var : {"PROGRAMFILES", "PROGRAMFILES(X86)"}) {
        const QString pf = qEnvironmentVariable(var);
        if (pf.isEmpty()) continue;
        const QDir gs(QDir(pf).filePath(QStringLiteral("gs")));
        if (!gs.exists()) continue;
        QStringList versoes = gs.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        // Plain text order, as the folders list: "gs9.56.1" sorts after "gs10.02.1".
        std::sort(versoes.begin(), versoes.end(), [](const QString& a, const QString& b) { return a > b; });
        for (const QString& v : versoes)
            for (const char* exe : {"gswin64c.exe", "gswin32c.exe"}) {
                const QString c = gs.filePath(v + QStringLiteral("/bin/") + QString::fromLatin1(exe));
                if (QFileInfo(c).isFile()) return c;
            }
    }
    return std::nullopt;
}

QString perfil_srgb() {
    QStringList candidatos;
    for (const QString& base : {QStringLiteral("/usr/share/ghostscript"), QStringLiteral("/usr/local/share/ghostscript")}) {
        QStringList versoes = QDir(base).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::Reversed);
        for (const QString& v : versoes) candidatos << QDir(base).filePath(v + QStringLiteral("/iccprofiles/srgb.icc"));
    }
    candidatos << QStringLiteral("/usr/share/color/icc/ghostscript/srgb.icc")
               << QStringLiteral("/usr/share/color/icc/sRGB.icc") << QStringLiteral("/usr/share/color/icc/srgb.icc");
    if (auto gs = ghostscript_disponivel()) {
        // Windows installs keep the profiles beside bin/.
        const QDir bin = QFileInfo(*gs).absoluteDir();
        candidatos << QDir(bin.filePath(QStringLiteral("../iccprofiles"))).filePath(QStringLiteral("srgb.icc"));
    }
    for (const QString& c : candidatos)
        if (QFileInfo(c).isFile()) return QFileInfo(c).absoluteFilePath();
    return {};
}

QString converter_pdf_a(const QString& entrada, const QString& saida, const Progresso& progresso) {
    const std::optional<QString> gs = ghostscript_disponivel();
    if (!gs)
        throw Erro(QStringLiteral("PDF/A exige o Ghostscript instalado.\n\nBaixe em ") + LOCAL_GHOSTSCRIPT +
                   QStringLiteral(" (versão para Windows) e rode esta função novamente."));
    verificar_saida_distinta({entrada}, saida);
    const QFileInfo info(entrada);
    if (!info.isFile()) throw Erro(QStringLiteral("Arquivo não encontrado: %1").arg(entrada));
    // Locked, damaged or empty: the words every tool uses.
    const int paginas_entrada = paginas_pdf(entrada);
    // A damaged file goes to Ghostscript as the rebuilt copy that was measured.
    const QByteArray reconstruido = verificar_desenho_pdf(entrada);
    const QString tmp = nova_pasta_temporaria();
    struct Limpeza {
        QString pasta;
        ~Limpeza() { QDir(pasta).removeRecursively(); }
    } limpeza{tmp};
    // An absolute input path never starts with "-", so a file name cannot pose as an option.
    QString origem = info.absoluteFilePath();
    if (!reconstruido.isEmpty()) {
        origem = QDir(tmp).filePath(QStringLiteral("entrada.pdf"));
        gravar_arquivo(origem, reconstruido);
    }
    const std::optional<int> paginas = paginas_entrada;
    const QString icc = perfil_srgb();
    if (icc.isEmpty())
        throw Erro(QStringLiteral("O perfil de cor sRGB do Ghostscript não foi encontrado; sem ele o PDF/A não é válido."));
    avisar(progresso, QStringLiteral("Convertendo para PDF/A-2b..."));

    // Ghostscript reads "%" in an output name as a page-number format: it writes to a
    // private plain name and the result moves into place afterwards.
    const QString def = definicao_pdfa(tmp, escapar_ps(icc));
    const QString temporaria = QDir(tmp).filePath(QStringLiteral("pdfa.pdf"));

    OpcoesPrograma op;
    op.limite_ms = LIMITE_GHOSTSCRIPT_MS;
    op.pasta = tmp;
    // Its own scratch files go to the run's private folder too, which the next run
    // removes if this one is killed.
    op.ambiente.insert(QStringLiteral("TMPDIR"), tmp);
    const ResultadoPrograma r = executar_programa(
        *gs,
        {QStringLiteral("-dPDFA=2"), QStringLiteral("-dBATCH"), QStringLiteral("-dNOPAUSE"), QStringLiteral("-dNOOUTERSAVE"),
         QStringLiteral("-sColorConversionStrategy=UseDeviceIndependentColor"), QStringLiteral("-sDEVICE=pdfwrite"),
         QStringLiteral("-dPDFACompatibilityPolicy=1"), QStringLiteral("-sOutputFile=") + temporaria,
         // The definition file opens the profile; SAFER mode must be told it may.
         QStringLiteral("--permit-file-read=") + icc, def, origem},
        op);
    const QString erros = cortar(decodificar_utf8(r.erros), 400);
    if (!r.iniciou) throw Erro(QStringLiteral("Não consegui iniciar o Ghostscript: %1").arg(erros));
    if (r.estourou)
        throw Erro(QStringLiteral("O Ghostscript não terminou a conversão em %1 segundos.").arg(LIMITE_GHOSTSCRIPT_MS / 1000));
    const QFileInfo gerado(temporaria);
    if (!gerado.isFile() || gerado.size() == 0)
        throw Erro(QStringLiteral("O Ghostscript não gerou o arquivo:\n") + erros);
    const QString tudo = decodificar_utf8(r.saida + r.erros);
    if (r.codigo != 0)
        throw Erro(QStringLiteral("O Ghostscript falhou na conversão (código %1):\n").arg(r.codigo) +
                   cortar((erros.trimmed().isEmpty() ? decodificar_utf8(r.saida) : erros), 400));
    if (tudo.contains(QStringLiteral("aborted"), Qt::CaseInsensitive))
        throw Erro(QStringLiteral("O Ghostscript interrompeu a conversão para PDF/A; o arquivo gerado não seria PDF/A válido:\n") +
                   cortar(tudo.trimmed(), 400));
    const std::optional<int> geradas = contar_paginas_pdf(temporaria);
    if (!geradas || *geradas != *paginas)
        throw Erro(QStringLiteral("O Ghostscript gerou %1 página(s) de %2: o original tem partes danificadas.")
                       .arg(geradas.value_or(0))
                       .arg(*paginas));
    copiar_arquivo_identico(temporaria, saida);
    return saida;
}

}  // namespace arquedoc
