// The engine's processor variants: which one a processor gets (the kernel's own list of
// its instructions is the oracle), that each one this machine runs transcribes alike
// through the program, the lowest one forced, and that the installed program loads them
// from its own folder (the dynamic loader says which file it mapped).
#include "apoio/apoio.h"
#include "evidence/apoio_voz.h"
#include "evidence/motor_voz.h"
#include "evidence/transcricao.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>
#include <sched.h>

using namespace arquedoc;

namespace {

QSet<QString> bandeiras_do_processador() {
    QFile f(QStringLiteral("/proc/cpuinfo"));
    if (!f.open(QIODevice::ReadOnly)) return {};
    for (const QByteArray& linha : f.readAll().split('\n'))
        if (linha.startsWith("flags")) {
            const QStringList b = QString::fromLatin1(linha.mid(linha.indexOf(':') + 1)).split(' ', Qt::SkipEmptyParts);
            return QSet<QString>(b.begin(), b.end());
        }
    return {};
}

// ggml's feature sets of the variants, as the kernel names the instructions.
bool processador_roda(const QString& variante, const QSet<QString>& b) {
    const QStringList sse42 = {"sse4_2"}, avx = sse42 + QStringList{"avx", "f16c"},
                      avx2 = avx + QStringList{"avx2", "fma", "bmi2"},
                      avx512 = avx2 + QStringList{"avx512f", "avx512cd", "avx512vl", "avx512dq", "avx512bw"};
    const QHash<QString, QStringList> exige = {
        {"x64", {}}, {"sse42", sse42}, {"ivybridge", avx}, {"haswell", avx2}, {"skylakex", avx512}};
    if (!exige.contains(variante)) return false;
    for (const QString& i : exige.value(variante))
        if (!b.contains(i)) return false;
    return true;
}

// The engine's files the dynamic loader mapped (LD_DEBUG=files), resolved.
QStringList mapeados(const QString& erros, const QString& padrao) {
    // Under the sanitizers' runtime a library found by name shows only at its init.
    const QRegularExpression arquivo(QStringLiteral("(?:file=|calling init: )(\\S*/%1)\\s").arg(padrao));
    QStringList r;
    for (auto it = arquivo.globalMatch(erros); it.hasNext();) {
        const QString c = QFileInfo(it.next().captured(1)).canonicalFilePath();
        if (!r.contains(c)) r << c;
    }
    return r;
}

QStringList trechos_do_md(const QString& caminho) {
    QFile f(caminho);
    if (!f.open(QIODevice::ReadOnly)) return {};
    QStringList r;
    for (const QString& l : QString::fromUtf8(f.readAll()).split('\n'))
        if (l.startsWith(QStringLiteral("**["))) r << l;
    return r;
}

class MotorCpu : public ::testing::Test {
protected:
    void SetUp() override {
        antigo_ = qgetenv("HOME");
        qputenv("HOME", casa_.caminho().toUtf8());
        if (!transcricao_disponivel()) GTEST_SKIP() << "programa compilado sem o motor de transcrição";
        // One core for this process and the programs it starts (the engine's threads spin).
        cpu_set_t um;
        CPU_ZERO(&um);
        CPU_SET(std::max(0, sched_getcpu()), &um);
        sched_setaffinity(0, sizeof um, &um);
    }
    void TearDown() override { qputenv("HOME", antigo_); }

    // Two recordings and the test model as the "tiny" size, for the program.
    QString preparar_origem() {
        teste::instalar_modelo_como_publicado("tiny");
        const QString origem = pasta_.caminho("audios");
        QDir().mkpath(origem);
        teste::gravar_fala(origem + "/1.opus", {"Bom dia, doutor.", "O contrato foi assinado ontem."}, 1500);
        teste::gravar_fala(origem + "/2.wav", {"Pode mandar a minuta."});
        return origem;
    }

    struct Rodada {
        int codigo = -1;
        QString erros;
        QStringList mapeadas;  // variants
        QStringList motor;     // every library of the engine
        QStringList trechos;  // of both recordings
    };
    // The program transcribes the origin into `saida` (Markdown only), the loader telling what it mapped.
    Rodada transcrever_pelo_programa(const QString& programa, const QString& origem, const QString& saida,
                                     const QString& variante) const {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", casa_.caminho());
        env.insert("LD_DEBUG", "files");
        env.remove("ARQUEDOC_MOTOR_CPU");
        if (!variante.isEmpty()) env.insert("ARQUEDOC_MOTOR_CPU", variante);
        p.setProcessEnvironment(env);
        p.start(programa, {"run", "transcrever", "--sim", "--opt", "qualidade=tiny", "--opt", "pdf=não", origem, "-o", saida});
        Rodada r;
        if (!p.waitForStarted(20000) || !p.waitForFinished(300000)) return r;
        r.codigo = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.erros = QString::fromUtf8(p.readAllStandardError());
        r.mapeadas = mapeados(r.erros, QStringLiteral("libggml-cpu-[a-z0-9_]+\\.so"));
        r.motor = mapeados(r.erros, QStringLiteral("lib(?:ggml|whisper)[^/\\s]*"));
        r.trechos = trechos_do_md(saida + "/1 - degravacao.md") + trechos_do_md(saida + "/2 - degravacao.md");
        return r;
    }

    teste::Pasta casa_, pasta_;
    QByteArray antigo_;
};

TEST(OrdemDeCarga, ComecaNaMelhorQueOProcessadorRodaOuNaPedidaENuncaForaDaLista) {
    teste::Pasta p;
    auto variante = [&](const char* nome, bool roda, bool instalada) {
        const QString arquivo = p.caminho(QStringLiteral("libggml-cpu-%1.so").arg(nome));
        if (instalada) p.escrever(QFileInfo(arquivo).fileName(), "x");
        return VarianteMotorCpu{nome, {}, arquivo, roda};
    };
    const std::vector<VarianteMotorCpu> todas = {variante("skylakex", false, true), variante("haswell", true, true),
                                                 variante("ivybridge", true, false), variante("sse42", true, true),
                                                 variante("x64", true, true)};
    p.escrever("libggml-cpu-outra.so", "x");
    const std::pair<QString, QStringList> casos[] = {
        {"", {"haswell", "sse42", "x64"}},
        {"x64", {"x64"}},
        {"sse42", {"sse42", "x64"}},
        {"skylakex", {"haswell", "sse42", "x64"}},     // this processor lacks it
        {"ivybridge", {"haswell", "sse42", "x64"}},  // not installed
        {"X64", {"haswell", "sse42", "x64"}},
        {"outra", {"haswell", "sse42", "x64"}},  // a file of the folder, not of the list
        {p.caminho("libggml-cpu-outra.so"), {"haswell", "sse42", "x64"}},
        {"../x64", {"haswell", "sse42", "x64"}},
    };
    for (const auto& [pedida, esperada] : casos) {
        QStringList nomes;
        for (const VarianteMotorCpu& v : ordem_de_carga(todas, pedida)) nomes << v.nome;
        EXPECT_EQ(nomes, esperada) << pedida.toStdString();
    }
    EXPECT_TRUE(ordem_de_carga({variante("skylakex", false, true), variante("ivybridge", true, false)}, "").empty());
}

TEST_F(MotorCpu, EsteProcessadorGanhaAMelhorVarianteQueRodaETranscreveComEla) {
    const QSet<QString> bandeiras = bandeiras_do_processador();
    ASSERT_TRUE(bandeiras.contains("sse2"));
    const std::vector<VarianteMotorCpu> variantes = variantes_motor_cpu();
    ASSERT_EQ(variantes.size(), 5u);
    QStringList rodam;
    for (const VarianteMotorCpu& v : variantes) {
        EXPECT_EQ(v.processador_roda, processador_roda(v.nome, bandeiras)) << v.nome.toStdString();
        if (processador_roda(v.nome, bandeiras)) rodam << v.nome;
        // Every variant is built and sits beside the engine's base library.
        EXPECT_TRUE(QFileInfo(v.arquivo).isFile()) << v.arquivo.toStdString();
        EXPECT_TRUE(QFileInfo::exists(QFileInfo(v.arquivo).dir().filePath("libggml-base.so.0"))) << v.arquivo.toStdString();
    }
    const QString pedida = qEnvironmentVariable("ARQUEDOC_MOTOR_CPU");
    const QString esperada = rodam.contains(pedida) ? pedida : rodam.value(0);
    ASSERT_TRUE(processador_roda("x64", bandeiras));

    teste::instalar_modelo_teste();
    const QString a = pasta_.caminho("fala.opus");
    teste::gravar_fala(a, {"Bom dia, doutor.", "O contrato foi assinado ontem."}, 1500);
    const ResultadoTranscricao r = transcrever_audio(a, "teste", "pt", 1);
    EXPECT_FALSE(r.trechos.empty());
    EXPECT_EQ(variante_motor_cpu(), esperada);
}

// The program, once per variant this processor runs: the loader maps that variant's file
// and no other, and the transcripts come out the same (the lowest, x64, forced as an old
// Celeron would get it).
TEST_F(MotorCpu, CadaVarianteQueOProcessadorRodaTranscreveIgualPeloPrograma) {
    const QString origem = preparar_origem();
    const QString pasta_programa = QFileInfo(teste::executavel_arquedoc()).absolutePath();
    QStringList base;
    int rodadas = 0;
    // x64 first: the others are compared with it.
    std::vector<VarianteMotorCpu> variantes = variantes_motor_cpu();
    std::reverse(variantes.begin(), variantes.end());
    for (const VarianteMotorCpu& v : variantes) {
        if (!v.processador_roda) continue;
        SCOPED_TRACE(v.nome.toStdString());
        const Rodada r = transcrever_pelo_programa(teste::executavel_arquedoc(), origem, pasta_.caminho("saida-" + v.nome), v.nome);
        ASSERT_EQ(r.codigo, 0) << r.erros.right(3000).toStdString();
        EXPECT_EQ(r.mapeadas, QStringList{QFileInfo(QDir(pasta_programa).filePath(QStringLiteral("libggml-cpu-%1.so").arg(v.nome))).canonicalFilePath()})
            << r.mapeadas.join(", ").toStdString();
        ASSERT_FALSE(r.trechos.isEmpty());
        if (base.isEmpty()) base = r.trechos;
        EXPECT_EQ(r.trechos, base);
        ++rodadas;
    }
    EXPECT_GE(rodadas, 1);
}

// Installed as a user gets it: the program, its modules and the engine's variants under
// lib/arquedoc; the loader maps the variants from there, never from the build folder.
TEST_F(MotorCpu, ProgramaInstaladoCarregaAsVariantesDaSuaPasta) {
    const QString origem = preparar_origem();
    const QString prefixo = pasta_.caminho("instalado");
    const QString build = QFileInfo(teste::executavel_arquedoc()).absolutePath();
    int codigo = -1;
    QByteArray erros;
    teste::rodar(QStringLiteral(ARQUEDOC_CMAKE), {"--install", build, "--prefix", prefixo}, &codigo, &erros);
    ASSERT_EQ(codigo, 0) << erros.constData();
    const QString modulos = QFileInfo(QDir(prefixo).filePath("lib/arquedoc")).canonicalFilePath();
    const QString programa = QDir(prefixo).filePath("bin/arquedoc");

    QString melhor;
    for (const VarianteMotorCpu& v : variantes_motor_cpu()) {
        EXPECT_TRUE(QFileInfo(QDir(modulos).filePath(QFileInfo(v.arquivo).fileName())).isFile()) << v.nome.toStdString();
        if (melhor.isEmpty() && v.processador_roda) melhor = v.nome;
    }
    for (const QString& variante : {QString(), QStringLiteral("x64")}) {
        const QString nome = variante.isEmpty() ? melhor : variante;
        SCOPED_TRACE(nome.toStdString());
        const Rodada r = transcrever_pelo_programa(programa, origem, pasta_.caminho("saida-instalado-" + nome), variante);
        ASSERT_EQ(r.codigo, 0) << r.erros.right(3000).toStdString();
        EXPECT_EQ(r.mapeadas, QStringList{QDir(modulos).filePath(QStringLiteral("libggml-cpu-%1.so").arg(nome))})
            << r.mapeadas.join(", ").toStdString();
        EXPECT_GE(r.motor.size(), 4);  // whisper, ggml, its base, a variant
        for (const QString& m : r.motor) EXPECT_TRUE(m.startsWith(modulos + "/")) << m.toStdString();
        EXPECT_FALSE(r.trechos.isEmpty());
    }
}

}  // namespace
