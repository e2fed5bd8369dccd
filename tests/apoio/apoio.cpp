/*
 * Gives the tests temporary files, runs of outside programs, hand-made PDFs and ways to wait for
 * processes. The two run functions follow the same path: start, feed standard input, close it,
 * wait, then collect status and output. The hand-made PDF with a chosen page count is assembled
 * through pdf_de_objetos, which works out the byte offsets. The waiting functions poll every 10 ms
 * up to a limit and report a timeout through their return value.
 */
#include "apoio/apoio.h"
#include <QThread>
#include <QElapsedTimer>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <stdexcept>

namespace teste {

// Throws at once, so a test cannot go on with paths in a folder that does not exist.
Pasta::Pasta() {
    if (!dir_.isValid()) throw std::runtime_error("sem pasta temporária");
}

QString Pasta::caminho(const QString& nome) const { return nome.isEmpty() ? dir_.path() : dir_.filePath(nome); }

QString Pasta::escrever(const QString& nome, const QByteArray& dados) const {
    const QString c = caminho(nome);
    QDir().mkpath(QFileInfo(c).absolutePath());
    QFile f(c);
    // A short write counts as failure too, so a test never gets the path of a truncated file.
    if (!f.open(QIODevice::WriteOnly) || f.write(dados) != dados.size()) throw std::runtime_error("falha ao escrever");
    return c;
}

QByteArray rodar(const QString& programa, const QStringList& argumentos, int* codigo, QByteArray* erros,
                 const QByteArray& entrada) {
    QProcess p;
    p.start(programa, argumentos);
    // A program that cannot start gives -1 and empty output, and erros is left untouched.
    if (!p.waitForStarted(20000)) {
        if (codigo) *codigo = -1;
        return {};
    }
    if (!entrada.isEmpty()) p.write(entrada);
    // Closing the channel sends end of file; a program that reads its input to the end would
    // otherwise keep waiting.
    p.closeWriteChannel();
    p.waitForFinished(600000);
    if (codigo) *codigo = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    if (erros) *erros = p.readAllStandardError();
    return p.readAllStandardOutput();
}

Execucao rodar_arquedoc(const QStringList& argumentos, const QHash<QString, QString>& ambiente, const QByteArray& entrada) {
    Execucao e;
    QProcess p;
    // Starts from the whole current environment and overrides single names, so variables not
    // listed in ambiente still reach the program.
    if (!ambiente.isEmpty()) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (auto it = ambiente.constBegin(); it != ambiente.constEnd(); ++it) env.insert(it.key(), it.value());
        p.setProcessEnvironment(env);
    }
    p.start(executavel_arquedoc(), argumentos);
    // e still has its defaults here, so a failed start looks like an abnormal end: status -1 and
    // no text.
    if (!p.waitForStarted(20000)) return e;
    if (!entrada.isEmpty()) p.write(entrada);
    p.closeWriteChannel();
    p.waitForFinished(600000);
    e.codigo = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    e.saida = QString::fromUtf8(p.readAllStandardOutput());
    e.erros = QString::fromUtf8(p.readAllStandardError());
    return e;
}

QString texto_pdf(const QString& caminho) {
    // The final "-" makes pdftotext write to standard output. The exit status is not checked, so a
    // failed run may just look like a PDF without text.
    return QString::fromUtf8(rodar(QStringLiteral("pdftotext"), {QStringLiteral("-enc"), QStringLiteral("UTF-8"), caminho, QStringLiteral("-")}));
}

QString executavel_arquedoc() {
    // tests/teste_x -> ../arquedoc
    QDir d(QCoreApplication::applicationDirPath());
    d.cdUp();
    return d.filePath(QStringLiteral("arquedoc"));
}

QByteArray pdf_de_objetos(const QList<QByteArray>& objetos, const QByteArray& trailer) {
    QByteArray pdf = "%PDF-1.4\n";
    QList<qsizetype> posicoes;
    for (int i = 0; i < objetos.size(); ++i) {
        // The offset is taken before the object is appended, so it points at its "N 0 obj" line.
        // The header is 9 bytes long, so object 1 is at offset 9.
        posicoes << pdf.size();
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objetos[i] + "\nendobj\n";
    }
    const qsizetype xref = pdf.size();
    // One entry more than the objects, for the free entry 0 that opens the table.
    pdf += "xref\n0 " + QByteArray::number(objetos.size() + 1) + "\n0000000000 65535 f \n";
    // Each entry must be exactly 20 bytes, because readers find them by position: 10 digits of
    // offset and 10 more characters, as in "0000000009 00000 n " plus the newline.
    for (qsizetype p : posicoes) pdf += QByteArray::number(p).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size " + QByteArray::number(objetos.size() + 1) + " /Root 1 0 R " + trailer + ">>\nstartxref\n" +
           QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

QByteArray pdf_feito_a_mao(int declaradas, int reais) {
    QList<QByteArray> objetos;
    QByteArray kids;
    // Objects 1 to 3 are the catalog, page tree and font; page i is then object 4 + 2i and its
    // content 5 + 2i. Two pages give pages 4 and 6 with contents 5 and 7. The order of the appends
    // below must keep to this.
    for (int i = 0; i < reais; ++i) kids += QByteArray::number(4 + 2 * i) + " 0 R ";
    objetos << "<< /Type /Catalog /Pages 2 0 R >>";
    objetos << "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(declaradas) + " >>";
    objetos << "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
    for (int i = 0; i < reais; ++i) {
        const QByteArray conteudo = "BT /F1 12 Tf 72 700 Td (Pagina " + QByteArray::number(i + 1) + ") Tj ET";
        objetos << "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 3 0 R >> >> "
                   "/Contents " + QByteArray::number(5 + 2 * i) + " 0 R >>";
        objetos << "<< /Length " + QByteArray::number(conteudo.size()) + " >>\nstream\n" + conteudo + "\nendstream";
    }
    return pdf_de_objetos(objetos);
}

bool processo_vivo(qint64 pid) {
    QFile estado(QStringLiteral("/proc/%1/stat").arg(pid));
    // In /proc the state letter follows the program name in parentheses, so ") Z " marks a zombie.
    // A file that cannot be opened counts as a process that is gone.
    return estado.open(QIODevice::ReadOnly) && !estado.readAll().contains(") Z ");
}

bool esperar_fim_do_processo(qint64 pid, int ms) {
    QElapsedTimer t;
    t.start();
    // The process is checked before the clock, so one already gone gives true even with a limit of
    // 0.
    while (processo_vivo(pid)) {
        if (t.elapsed() > ms) return false;
        QThread::msleep(10);
    }
    return true;
}

QString esperar_marca(const QString& arquivo, int ms) {
    QElapsedTimer t;
    t.start();
    for (;;) {
        QFile f(arquivo);
        if (f.open(QIODevice::ReadOnly)) {
            const QString v = QString::fromUtf8(f.readAll()).trimmed();
            // A shell creates the file before writing to it, so an empty file means wait longer,
            // not an empty answer. The file is opened anew on each round.
            if (!v.isEmpty()) return v;
        }
        if (t.elapsed() > ms) return {};
        QThread::msleep(10);
    }
}

}  // namespace teste
