// A five-year statement (about 30,000 lines) to OFX, and 3,000 payslip pages split by
// CPF, side by side with "qpdf --split-pages" on the same file.
#include "banking/extrato.h"
#include "banking/rotina.h"
#include "comum/relatorio.h"

#include <QDate>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace arquedoc;

namespace {

// One temporary folder serves the whole run. The static is created on the first call, and
// QTemporaryDir deletes the folder with its contents at exit, so inputs and outputs need no
// cleanup of their own.
QTemporaryDir& pasta() {
    static QTemporaryDir d;
    return d;
}

// The lambda runs once, on the first call. Callers take the path before their timed loop, so
// drawing the statement is not measured.
const QString& extrato_grande() {
    static const QString caminho = [] {
        const QString c = pasta().filePath("extrato.pdf");
        Relatorio r;
        long long saldo = 100000;
        QDate dia(2021, 1, 1);
        int linha = 0;
        double y = 0;
        for (int i = 0; i < 30000; ++i) {
            // 48 rows per page at 5 units each go from y = 280 down to y = 45. 30,000 rows make
            // 625 pages.
            if (linha % 48 == 0) {
                r.nova_pagina();
                y = 280;
            }
            // Sixteen entries share a date, so 30,000 rows span 1,875 days. The day also advances
            // at i = 0, which makes the first date 02/01/2021.
            if (i % 16 == 0) dia = dia.addDays(1);
            // Amounts are in cents, one credit for every two debits: i = 0 gives +1000 (10,00) and
            // i = 1 gives -1037 (-10,37).
            const long long v = (i % 3 == 0 ? 1 : -1) * (1000 + (i * 37) % 50000);
            saldo += v;
            auto br = [](long long c) {
                const long long a = c < 0 ? -c : c;
                QString s = QString::number(a / 100);
                // Dots go in from the right, so positions still to come do not shift: 1234567
                // cents gives "12345", then "12.345" and finally "12.345,67". The sign is added
                // apart, which keeps it out of the digit count and preserves it when the integer
                // part is zero.
                for (int k = s.size() - 3; k > 0; k -= 3) s.insert(k, QChar('.'));
                return (c < 0 ? QStringLiteral("-") : QString()) + s + QStringLiteral(",%1").arg(a % 100, 2, 10, QChar('0'));
            };
            r.texto(15, y, dia.toString("dd/MM/yyyy"), Fonte::Normal, 9);
            r.texto(35, y, QStringLiteral("PIX TRANSFERENCIA %1").arg(i), Fonte::Normal, 9);
            r.texto_direita(150, y, br(v), Fonte::Normal, 9);
            r.texto_direita(190, y, br(saldo), Fonte::Normal, 9);
            y -= 5;
            ++linha;
        }
        r.salvar(c);
        return c;
    }();
    return caminho;
}

const QString& holerites() {
    static const QString caminho = [] {
        const QString c = pasta().filePath("holerites.pdf");
        Relatorio r;
        for (int i = 0; i < 3000; ++i) {
            r.nova_pagina();
            const int n = i % 1000;  // each CPF on three pages
            r.texto(20, 270, QStringLiteral("RECIBO DE PAGAMENTO DE SALÁRIO"), Fonte::Negrito, 12);
            // The whole number derives from n, so pages i, i + 1000 and i + 2000 share it: n = 123
            // prints 112.230.123-23. The pages of one CPF are therefore never adjacent, and the
            // split has to gather them across the file.
            r.texto(20, 260, QStringLiteral("CPF: %1.%2.%3-%4").arg(100 + n / 10, 3).arg(200 + n % 10 * 10, 3).arg(n, 3, 10, QChar('0')).arg(n % 100, 2, 10, QChar('0')), Fonte::Normal, 10);
            for (int k = 0; k < 20; ++k)
                r.texto(20, 250 - k * 6, QStringLiteral("Rubrica %1 ........ %2,00").arg(k).arg(k * 100), Fonte::Normal, 9);
        }
        r.salvar(c);
        return c;
    }();
    return caminho;
}

void BM_ExtratoParaOfx(benchmark::State& s) {
    const QString pdf = extrato_grande();
    size_t n = 0;
    for (auto _ : s) {
        const LeituraExtrato l = ler_extrato(pdf);
        gerar_ofx(l.lancamentos, pasta().filePath("extrato.ofx"));
        n = l.lancamentos.size();
    }
    s.counters["lancamentos"] = double(n);
}
BENCHMARK(BM_ExtratoParaOfx)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SepararPorCpf(benchmark::State& s) {
    const QString pdf = holerites();
    int arquivos = 0;
    for (auto _ : s) {
        // Each pass starts without the previous output. The removal is inside the timed loop here
        // and in the qpdf run, so both sides pay for it.
        QDir(pasta().filePath("sep")).removeRecursively();
        arquivos = int(separar_por_documento(pdf, pasta().filePath("sep")).arquivos.size());
    }
    s.counters["arquivos"] = arquivos;
}
BENCHMARK(BM_SepararPorCpf)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_QpdfSplitPages(benchmark::State& s) {
    const QString pdf = holerites();
    for (auto _ : s) {
        QDir(pasta().filePath("qpdf")).removeRecursively();
        // qpdf does not create the output folder, so it has to exist before the program starts.
        QDir().mkpath(pasta().filePath("qpdf"));
        QProcess p;
        p.start("qpdf", {"--split-pages", pdf, pasta().filePath("qpdf/pagina.pdf")});
        // -1 waits without a limit; the default of QProcess gives up after 30 seconds.
        p.waitForFinished(-1);
    }
}
BENCHMARK(BM_QpdfSplitPages)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
