/*
 * Reads an OFX file with two external tools and gathers both results in one struct. The output of
 * ofxdump gives the transaction count, sum, memos and errors; onsgmls then checks the body against
 * the DTD. Without an OFX root tag the second step is skipped and its fields stay untouched.
 */
#include "apoio_banco.h"

#include "apoio/apoio.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace teste {

OfxLido ler_ofx(const QString& caminho) {
    OfxLido r;
    QByteArray erros;
    const QString saida = QString::fromUtf8(rodar(QStringLiteral("ofxdump"), {caminho}, &r.codigo, &erros));
    static const QRegularExpression valor(QStringLiteral("Total money amount: (-?)(\\d+)\\.(\\d{2})"));
    for (const QString& l : saida.split(QChar('\n'))) {
        if (l.contains(QStringLiteral("ofx_proc_transaction()"))) ++r.transacoes;
        const QRegularExpressionMatch m = valor.match(l);
        if (m.hasMatch()) {
            // Whole cents avoid floating-point rounding, and the separately captured sign keeps
            // "-0.50" negative: 0 * 100 + 50, then subtracted.
            const long long c = m.captured(2).toLongLong() * 100 + m.captured(3).toLongLong();
            r.soma_centavos += m.captured(1).isEmpty() ? c : -c;
        }
        const qsizetype i = l.indexOf(QStringLiteral("(memo): "));
        // 8 is the length of "(memo): ", so only the text after it is kept.
        if (i >= 0) r.memos += l.mid(i + 8) + QChar('\n');
    }
    for (const QString& l : QString::fromUtf8(erros).split(QChar('\n')))
        if (l.contains(QStringLiteral(":E:")) && !l.contains(QStringLiteral("non SGML character"))) r.erros += l + QChar('\n');

    // The body against the DTD. Letters beyond ASCII are data the declaration of the
    // DTD does not list; they become "x" so the check is about the structure.
    QFile f(caminho);
    f.open(QIODevice::ReadOnly);
    QByteArray b = f.readAll();
    const qsizetype ini = b.indexOf("<OFX>");
    if (ini < 0) return r;
    b = b.mid(ini);
    // Works per byte, so a two-byte UTF-8 letter becomes "xx".
    for (char& c : b)
        if (static_cast<unsigned char>(c) > 127) c = 'x';
    QTemporaryDir dir;
    const QString corpo = dir.filePath(QStringLiteral("corpo.sgml"));
    QFile o(corpo);
    o.open(QIODevice::WriteOnly);
    o.write(b);
    // Closing flushes the buffered bytes before onsgmls opens the file by path.
    o.close();
    // Starts non-zero so an unset exit code cannot count as valid.
    int codigo = -1;
    QByteArray e;
    rodar(QStringLiteral("onsgmls"),
          {QStringLiteral("-s"), QStringLiteral("/usr/share/libofx7/libofx/dtd/opensp.dcl"),
           QStringLiteral("/usr/share/libofx7/libofx/dtd/ofx160.dtd"), corpo},
          &codigo, &e);
    r.sgml_valido = codigo == 0;
    r.erros_sgml = QString::fromUtf8(e);
    return r;
}

}  // namespace teste
