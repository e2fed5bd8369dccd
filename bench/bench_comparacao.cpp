// The sentence alignment of the version comparison: 10,000 against 10,000 sentences
// with 1 % edits (changed, removed and added sentences), against Python's
// SequenceMatcher without junk on the same lists (the peer and the exact oracle).
// Also a worst case for repeated sentences: 10,000 against 10,000 drawn from 20
// sentences only.
#include "pdf/comparacao.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>

using namespace arquedoc;

namespace {

std::pair<QStringList, QStringList> par(int n, int distintas, unsigned semente) {
    std::mt19937 g(semente);
    QStringList a, b;
    for (int i = 0; i < n; ++i)
        a << (distintas ? QStringLiteral("Cláusula repetida %1.").arg(g() % distintas)
                        : QStringLiteral("Sentença %1 do contrato, com texto %2.").arg(i).arg(g()));
    b = a;
    for (int e = 0; e < n / 100; ++e) {
        const int pos = int(g() % b.size());
        switch (g() % 3) {
            case 0: b[pos] = QStringLiteral("Trocada %1.").arg(e); break;
            case 1: b.removeAt(pos); break;
            default: b.insert(pos, QStringLiteral("Nova %1.").arg(e));
        }
    }
    return {a, b};
}

void BM_Alinhamento(benchmark::State& s) {
    const auto [a, b] = par(10000, int(s.range(0)), 7);
    for (auto _ : s) benchmark::DoNotOptimize(roteiro_edicao(a, b));
}
BENCHMARK(BM_Alinhamento)->Arg(0)->Arg(20)->Unit(benchmark::kMillisecond);

// The peer's time on the same lists, printed once.
void oraculo() {
    for (int distintas : {0, 20}) {
        const auto [a, b] = par(10000, distintas, 7);
        QTemporaryDir d;
        QFile f(d.filePath("par.json"));
        f.open(QIODevice::WriteOnly);
        f.write(QJsonDocument(QJsonArray{QJsonArray::fromStringList(a), QJsonArray::fromStringList(b)}).toJson());
        f.close();
        QProcess p;
        p.start("python3", {"-c",
                            "import json,sys,time,difflib\n"
                            "a,b=json.load(open(sys.argv[1]))\n"
                            "t=time.perf_counter();difflib.SequenceMatcher(None,a,b,autojunk=False).get_opcodes()\n"
                            "print('%.1f'%((time.perf_counter()-t)*1000))",
                            f.fileName()});
        p.waitForFinished(-1);
        QElapsedTimer t;
        t.start();
        const size_t n = roteiro_edicao(a, b).size();
        std::printf("%s: oráculo (difflib) %s ms; nosso %lld ms (%zu trechos)\n",
                    distintas ? "20 sentenças repetidas" : "sentenças distintas", p.readAllStandardOutput().trimmed().constData(),
                    t.elapsed(), n);
    }
}

}  // namespace

int main(int argc, char** argv) {
    oraculo();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
