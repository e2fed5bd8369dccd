// Tables from a ruled 500-page statement (one 25-row, 4-column grid per page): pages
// per second of the tables tool, against `pdftotext -layout` over the same file.
#include "comum/relatorio.h"
#include "pdf/extracao.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

using namespace arquedoc;

namespace arquedoc {
// Declared by hand so that it can be passed to extrair_tabelas below; the signature must match the
// definition, or linking fails.
void ler_tabelas_pdf(const QString& caminho, const CadaPaginaTabelas& cada);
}

int main() {
    QTemporaryDir d;
    const QString pdf = d.filePath("extrato.pdf");
    {
        // The inner block destroys the report before the clock starts, so writing the sample is
        // not measured.
        Relatorio r;
        for (int p = 0; p < 500; ++p) {
            r.nova_pagina();
            const double x0 = 15, y0 = 280, h = 9, w[] = {25, 95, 30, 30};
            double x = x0;
            // Five verticals bound four columns; x is not advanced after the last, so it ends at
            // 15 + 180 = 195, the right edge the horizontal rules reuse.
            for (int c = 0; c <= 4; ++c) {
                r.linha(x, y0, x, y0 - 26 * h, 0.5);
                if (c < 4) x += w[c];
            }
            for (int l = 0; l <= 26; ++l) r.linha(x0, y0 - l * h, x, y0 - l * h, 0.5);
            // Row 0 is the heading and rows 1 to 25 carry data, which makes 26 bands and 27
            // horizontal rules.
            for (int l = 0; l < 26; ++l) {
                const QString cel[] = {QStringLiteral("%1/03/2026").arg(l % 28 + 1, 2, 10, QChar('0')),
                                       QStringLiteral("PIX recebido de cliente %1").arg(p * 26 + l),
                                       QStringLiteral("%1,%2").arg(p * 7 + l).arg(l % 100, 2, 10, QChar('0')),
                                       QStringLiteral("%1,00").arg(10000 + p)};
                double cx = x0;
                for (int c = 0; c < 4; ++c) {
                    r.texto(cx + 1.5, y0 - l * h - 6, l == 0 ? QStringList{"Data", "Histórico", "Valor", "Saldo"}[c] : cel[c],
                            Fonte::Normal, 8);
                    cx += w[c];
                }
            }
        }
        r.salvar(pdf);
    }
    QElapsedTimer t;
    t.start();
    const ResultadoTabelas r = extrair_tabelas(pdf, d.filePath("t.xlsx"), ler_tabelas_pdf);
    const qint64 nosso = t.elapsed();
    t.restart();
    QProcess q;
    q.start("pdftotext", {"-layout", pdf, d.filePath("t.txt")});
    // -1 waits without a time limit; the measured time includes starting the process.
    q.waitForFinished(-1);
    const qint64 par = t.elapsed();
    // 500 pages over milliseconds, times 1000: 2500 ms gives 200 pages/s. The minimum of 1 ms
    // avoids dividing by zero.
    std::printf("tabelas: %d tabelas de 500 páginas em %lld ms (%.0f páginas/s); pdftotext -layout: %lld ms (%.0f páginas/s)\n",
                r.tabelas, nosso, 500000.0 / double(std::max<qint64>(nosso, 1)), par, 500000.0 / double(std::max<qint64>(par, 1)));
    return 0;
}
