// A month of a client's notes: 20,000 NF-e (about 250 MB) in one zip turned into the
// workbook, against extracting the same zip and reading every file (the floor any
// reader pays). Goal: at most 3x. Also the numbering gaps of a jump from 1 to
// 999,999,999 (goal: under 0.1 s).
//
// Data is generated beside the program (build folder) and deleted at the end.
#include "comum/compactados.h"
#include "comum/arquivos.h"
#include "comum/numeros.h"
#include "fiscal/tarefas_fiscal.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <zip.h>

using namespace arquedoc;

namespace {

// Number of notes written to the zip, and the count the reading benchmarks demand back; a reader
// that drops or repeats a note is reported as an error instead of as a good time.
constexpr int NOTAS = 20000;
QString g_pasta;
QString g_zip;
// Seconds of the latest pass, assigned and not summed, which is enough because the benchmarks that
// set them run a single iteration. They stop the clock before the temporary files are removed, so
// the ratio in main leaves that cleanup out.
double g_base = 0, g_nosso = 0;

// Builds one complete note from its index alone, so every run gets the same data. One note in a
// thousand (i = 999, 1999 and so on) has 990 items; the others have 8 to 22, for example 8 + 20 %
// 15 = 13 for i = 20.
QByteArray nfe(int i) {
    const int itens = i % 1000 == 999 ? 990 : 8 + i % 15;
    const QByteArray numero = QByteArray::number(i + 1);
    // Ten fixed digits plus 1000 to 1039 make the 14 of a CNPJ and spread the notes over 40
    // issuers. Numbers run on across all of them, so one issuer holds every fortieth: 1, 41, 81.
    const QByteArray cnpj = "1234567800" + QByteArray::number(1000 + i % 40);
    // The key repeats fields of the note: state 35, March 2024, issuer, model 55, series 001, the
    // number padded to nine digits, then 1 and 12345678. That is 4 + 2 + 14 + 5 + 9 + 9 = 43
    // digits, and the check digit, computed only once they are all in place, is the 44th.
    QByteArray chave = "3524" + QByteArray("03") + cnpj + "55001" + numero.rightJustified(9, '0') + "112345678";
    chave += QByteArray::number(digito_chave_acesso(QString::fromLatin1(chave)));
    QByteArray x;
    // Room for an ordinary note without repeated growth; the 990-item notes outgrow it and the
    // array expands by itself.
    x.reserve(16000);
    x += "<?xml version=\"1.0\" encoding=\"UTF-8\"?><nfeProc versao=\"4.00\" xmlns=\"http://www.portalfiscal.inf.br/nfe\">"
         "<NFe><infNFe versao=\"4.00\" Id=\"NFe" + chave + "\"><ide><cUF>35</cUF><cNF>12345678</cNF>"
         "<natOp>VENDA DE MERCADORIA ADQUIRIDA DE TERCEIROS</natOp><mod>55</mod><serie>1</serie><nNF>" + numero +
         "</nNF><dhEmi>2024-03-15T10:20:00-03:00</dhEmi><tpNF>1</tpNF><idDest>1</idDest><cMunFG>3550308</cMunFG>"
         "<tpImp>1</tpImp><tpEmis>1</tpEmis><cDV>1</cDV><tpAmb>1</tpAmb><finNFe>1</finNFe><indFinal>0</indFinal>"
         "<indPres>1</indPres><procEmi>0</procEmi><verProc>1.0</verProc></ide><emit><CNPJ>" + cnpj +
         "</CNPJ><xNome>DISTRIBUIDORA DE PECAS E ACESSORIOS LTDA</xNome><enderEmit><xLgr>AVENIDA DAS INDUSTRIAS</xLgr>"
         "<nro>1500</nro><xBairro>DISTRITO INDUSTRIAL</xBairro><cMun>3550308</cMun><xMun>SAO PAULO</xMun><UF>SP</UF>"
         "<CEP>01001000</CEP></enderEmit><IE>111111111111</IE><CRT>3</CRT></emit><dest><CNPJ>98765432000198</CNPJ>"
         "<xNome>COMERCIO VAREJISTA EXEMPLO SA</xNome><enderDest><xLgr>RUA DO COMERCIO</xLgr><nro>20</nro>"
         "<xBairro>CENTRO</xBairro><cMun>3550308</cMun><xMun>SAO PAULO</xMun><UF>SP</UF></enderDest>"
         "<indIEDest>1</indIEDest><IE>222222222222</IE></dest>";
    // The sum is kept in whole cents, so the note total equals the sum of its items exactly, with
    // no floating-point rounding.
    std::int64_t total = 0;
    for (int k = 0; k < itens; ++k) {
        // Between 1000 and 500999 cents, that is 10.00 to 5009.99. For i = 0 and k = 1 it is 1101,
        // written as 11.01; without the padding to two digits the cents would come out as 11.1.
        const std::int64_t v = 1000 + (i * 37 + k * 101) % 500000;
        total += v;
        const QByteArray valor = QByteArray::number(v / 100) + '.' + QByteArray::number(v % 100).rightJustified(2, '0');
        x += "<det nItem=\"" + QByteArray::number(k + 1) + "\"><prod><cProd>PRD" + QByteArray::number(k * 7 + i % 13) +
             "</cProd><cEAN>SEM GTIN</cEAN><xProd>PECA DE REPOSICAO MODELO " + QByteArray::number(k) +
             " ACABAMENTO CROMADO</xProd><NCM>8708" + QByteArray::number(2990 + k % 9) + "</NCM><CFOP>" +
             (k % 3 ? "5102" : "6102") + "</CFOP><uCom>UN</uCom><qCom>1.0000</qCom><vUnCom>" + valor +
             "</vUnCom><vProd>" + valor + "</vProd><cEANTrib>SEM GTIN</cEANTrib><uTrib>UN</uTrib><qTrib>1.0000</qTrib>"
             "<vUnTrib>" + valor + "</vUnTrib><indTot>1</indTot></prod><imposto><ICMS><ICMS00><orig>0</orig><CST>00</CST>"
             "<modBC>3</modBC><vBC>" + valor + "</vBC><pICMS>18.00</pICMS><vICMS>0.00</vICMS></ICMS00></ICMS>"
             "<PIS><PISAliq><CST>01</CST><vBC>" + valor + "</vBC><pPIS>1.65</pPIS><vPIS>0.00</vPIS></PISAliq></PIS>"
             "<COFINS><COFINSAliq><CST>01</CST><vBC>" + valor + "</vBC><pCOFINS>7.60</pCOFINS><vCOFINS>0.00</vCOFINS>"
             "</COFINSAliq></COFINS></imposto></det>";
    }
    // The same text goes into the base, the products, the note and the payment, so these totals
    // agree with each other and with the items above.
    const QByteArray t = QByteArray::number(total / 100) + '.' + QByteArray::number(total % 100).rightJustified(2, '0');
    // The signature is only filler that gives the file bulk. The key appears a second time in
    // chNFe and has to be the one used in the Id.
    x += "<total><ICMSTot><vBC>" + t + "</vBC><vICMS>0.00</vICMS><vICMSDeson>0.00</vICMSDeson><vFCP>0.00</vFCP>"
         "<vBCST>0.00</vBCST><vST>0.00</vST><vFCPST>0.00</vFCPST><vFCPSTRet>0.00</vFCPSTRet><vProd>" + t +
         "</vProd><vFrete>0.00</vFrete><vSeg>0.00</vSeg><vDesc>0.00</vDesc><vII>0.00</vII><vIPI>0.00</vIPI>"
         "<vIPIDevol>0.00</vIPIDevol><vPIS>0.00</vPIS><vCOFINS>0.00</vCOFINS><vOutro>0.00</vOutro><vNF>" + t +
         "</vNF></ICMSTot></total><transp><modFrete>9</modFrete></transp><pag><detPag><tPag>01</tPag><vPag>" + t +
         "</vPag></detPag></pag></infNFe><Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\"><SignedInfo/>"
         "<SignatureValue>" + QByteArray(344, 'A') + "</SignatureValue></Signature></NFe><protNFe versao=\"4.00\">"
         "<infProt><tpAmb>1</tpAmb><chNFe>" + chave + "</chNFe><nProt>135240000000001</nProt><cStat>100</cStat>"
         "<xMotivo>Autorizado o uso da NF-e</xMotivo></infProt></protNFe></nfeProc>";
    return x;
}

// Returns the size of the XML before compression. libzip reads the sources only in zip_close, so
// all the notes stay in memory uncompressed until then.
std::int64_t gerar_zip(const QString& caminho) {
    int erro = 0;
    zip_t* z = zip_open(QFile::encodeName(caminho).constData(), ZIP_CREATE | ZIP_TRUNCATE, &erro);
    std::int64_t bytes = 0;
    for (int i = 0; i < NOTAS; ++i) {
        const QByteArray x = nfe(i);
        bytes += x.size();
        // x dies at the end of each turn, long before zip_close reads the data, so libzip needs a
        // copy of its own. The final 1 given to zip_source_buffer hands over ownership: libzip
        // releases it with free, hence malloc here.
        void* copia = std::malloc(std::size_t(x.size()));
        std::memcpy(copia, x.constData(), std::size_t(x.size()));
        // BM_extrair_e_ler rebuilds these names to open the files, so both patterns must change
        // together. Note 45 is cliente/5/NFe45.xml.
        const QByteArray nome = "cliente/" + QByteArray::number(i % 20) + "/NFe" + QByteArray::number(i) + ".xml";
        const zip_int64_t k = zip_file_add(z, nome.constData(), zip_source_buffer(z, copia, zip_uint64_t(x.size()), 1), 0);
        // Level 1 is the fastest deflate, which keeps the preparation short at the price of a
        // somewhat larger zip.
        zip_set_file_compression(z, zip_uint64_t(k), ZIP_CM_DEFLATE, 1);
    }
    zip_close(z);
    return bytes;
}

// Extracts the zip and loads each file whole without parsing anything. main uses its time as the
// divisor of both ratios.
void BM_extrair_e_ler(benchmark::State& estado) {
    for (auto _ : estado) {
        QElapsedTimer t;
        t.start();
        const PastaAberta p = abrir_como_pasta(g_zip);
        std::int64_t lidos = 0;
        QDir d(p.pasta);
        for (int i = 0; i < NOTAS; ++i) {
            QFile f(d.filePath(QStringLiteral("cliente/%1/NFe%2.xml").arg(i % 20).arg(i)));
            if (f.open(QIODevice::ReadOnly)) lidos += f.readAll().size();
        }
        benchmark::DoNotOptimize(lidos);
        // Taken before the cleanup, which is also kept out of the library's own timing by the
        // pause.
        g_base = double(t.nsecsElapsed()) / 1e9;
        estado.PauseTiming();
        limpar_temporarios();
        estado.ResumeTiming();
    }
}

void BM_xml_planilha(benchmark::State& estado) {
    const QString destino = QDir(g_pasta).filePath(QStringLiteral("notas.xlsx"));
    for (auto _ : estado) {
        QElapsedTimer t;
        t.start();
        const ResultadoXmlPlanilha r = _executar_xml_planilha(g_zip, destino, true);
        g_nosso = double(t.nsecsElapsed()) / 1e9;
        if (r.notas.size() != std::size_t(NOTAS)) estado.SkipWithError("contagem errada");
        estado.PauseTiming();
        limpar_temporarios();
        estado.ResumeTiming();
    }
}

// End to end as a user runs it: the program itself, from its front door (origin step,
// validation, the tool, the workbook), on the same archive.
double g_programa = 0;
// The time covers starting the process as well as the work. If the program is not at the expected
// place beside the build folder, g_programa stays 0 and main prints no ratio for it.
void BM_xml_planilha_programa(benchmark::State& estado) {
    const QString programa = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../arquedoc"));
    const QString destino = QDir(g_pasta).filePath(QStringLiteral("programa.xlsx"));
    if (!QFileInfo::exists(programa)) {
        estado.SkipWithError("programa não compilado");
        return;
    }
    for (auto _ : estado) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The child gets the data folder as its home, so what it reads or writes under HOME does
        // not touch the real one.
        env.insert(QStringLiteral("HOME"), g_pasta);
        p.setProcessEnvironment(env);
        QElapsedTimer t;
        t.start();
        p.start(programa, {QStringLiteral("run"), QStringLiteral("xml_planilha"), g_zip, QStringLiteral("-o"), destino});
        // -1 waits without limit; the default of 30 seconds could stop the wait before a slow run
        // ended.
        p.waitForFinished(-1);
        g_programa = double(t.nsecsElapsed()) / 1e9;
        if (p.exitCode() != 0) estado.SkipWithError("o programa falhou");
    }
}

// The reading alone (the archive read in memory and parsed), to see where the time goes.
void BM_processar_xmls(benchmark::State& estado) {
    // r is destroyed at the end of each turn, after timing has resumed, so releasing the notes
    // counts in the reported time.
    for (auto _ : estado) {
        const LoteXml r = processar_xmls(g_zip);
        if (r.notas.size() != std::size_t(NOTAS)) estado.SkipWithError("contagem errada");
        estado.PauseTiming();
        limpar_temporarios();
        estado.ResumeTiming();
    }
}

// The same reading through extraction to a temporary folder (what a caller that
// needs the files on disk pays), against the reading in memory above.
void BM_processar_xmls_extraindo(benchmark::State& estado) {
    for (auto _ : estado) {
        const LoteXml r = processar_xmls(g_zip, {}, true);
        if (r.notas.size() != std::size_t(NOTAS)) estado.SkipWithError("contagem errada");
        estado.PauseTiming();
        limpar_temporarios();
        estado.ResumeTiming();
    }
}

// Two notes that differ only in their number leave 2 to 999,999,998 missing, which is 999,999,997
// numbers. Code that stored each of them would need memory for nearly a billion entries, so this
// case shows whether gaps are handled as ranges.
void BM_numeracao_1_a_999999999(benchmark::State& estado) {
    std::vector<DocumentoFiscal> notas(2);
    notas[0].cnpj_emitente = notas[1].cnpj_emitente = QStringLiteral("12345678000195");
    notas[0].numero = QStringLiteral("1");
    notas[1].numero = QStringLiteral("999999999");
    for (auto _ : estado) {
        const auto s = conferir_numeracao(notas);
        const QString t = texto_faltando(s.front(), 480);
        benchmark::DoNotOptimize(t);
        if (s.front().quantidade_faltando != 999999997) estado.SkipWithError("contagem errada");
    }
}

}  // namespace

// Registration order is running order. The heavy benchmarks make one pass each over the whole zip;
// the numbering one is short, so the library picks its iteration count.
BENCHMARK(BM_extrair_e_ler)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_processar_xmls)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_processar_xmls_extraindo)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_xml_planilha)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_xml_planilha_programa)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_numeracao_1_a_999999999)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    fixar_locale_numerico();
    g_pasta = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("dados_fiscal_xml"));
    QDir().mkpath(g_pasta);
    g_zip = QDir(g_pasta).filePath(QStringLiteral("notas.zip"));
    std::fprintf(stderr, "gerando %d NF-e...\n", NOTAS);
    // The zip is written again on every run, even when the folder was kept from an earlier one.
    const std::int64_t bytes = gerar_zip(g_zip);
    std::fprintf(stderr, "%.0f MB de XML, zip de %.0f MB\n", double(bytes) / 1048576.0, double(QFile(g_zip).size()) / 1048576.0);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    // Either time is 0 when a filter left its benchmark out, and the ratio is then skipped.
    if (g_base > 0 && g_nosso > 0)
        std::printf("xml_planilha / (extrair + ler) = %.2f s / %.2f s = %.2fx (limite 3x)\n", g_nosso, g_base, g_nosso / g_base);
    if (g_base > 0 && g_programa > 0)
        std::printf("arquedoc run xml_planilha / (extrair + ler) = %.2f s / %.2f s = %.2fx (meta 1,2x)\n", g_programa, g_base,
                    g_programa / g_base);
    // ARQUEDOC_MANTER_DADOS=1 keeps the archive for timing other runs on it.
    if (qEnvironmentVariableIsEmpty("ARQUEDOC_MANTER_DADOS")) QDir(g_pasta).removeRecursively();
    limpar_temporarios();
    return 0;
}
