// The fiscal tools of the second round against the readings they are built on:
// - a 990-item NF-e through the credit tracing (goal: under 1 s);
// - 20,000 NF-e through the reform audit, against the batch reading alone (goal: 1.5x);
// - SPED x XML with a 500 MB EFD and the same 20,000 notes, against reading the
//   EFD and the batch (goal: 2x).
// ARQUEDOC_BENCH_NOTAS and ARQUEDOC_BENCH_SPED_MB shrink the data for a quick run.
// Data is generated beside the program (build folder) and deleted at the end.
#include "comum/arquivos.h"
#include "comum/numeros.h"
#include "fiscal/credito.h"
#include "fiscal/cruzamentos.h"
#include "fiscal/reforma.h"
#include "fiscal/sped.h"
#include "fiscal/xml_fiscal.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <cstdio>
#include <cstdlib>

using namespace arquedoc;

namespace {

// Formats cents with a point and two decimals: 123405 becomes "1234.05". Without the padding it
// would be "1234.5". It expects a non-negative value, since a negative remainder would bring its
// own sign after the point.
QByteArray centavos_texto(std::int64_t v) {
    return QByteArray::number(v / 100) + '.' + QByteArray::number(v % 100).rightJustified(2, '0');
}

// Builds the 44-digit access key: 6 fixed digits, the 14-digit CNPJ, 5 fixed, the number in 9, 9
// more fixed and the check digit over those 43. There are 40 issuers in rotation: i = 41 gives
// CNPJ 12345678001001 and number 000000042.
QByteArray chave(int i) {
    const QByteArray numero = QByteArray::number(i + 1);
    const QByteArray cnpj = "1234567800" + QByteArray::number(1000 + i % 40);
    QByteArray c = "352403" + cnpj + "55001" + numero.rightJustified(9, '0') + "112345678";
    return c + QByteArray::number(digito_chave_acesso(QString::fromLatin1(c)));
}

// The same i and item count give the same note, so the EFD can later refer to it by index.
// total_saida, when given, receives the sum of the items in cents.
QByteArray nfe(int i, int itens, std::int64_t* total_saida = nullptr) {
    const QByteArray k = chave(i);
    QByteArray x;
    // Room estimated per item, so that appending does not keep reallocating a large note.
    x.reserve(itens * 1400 + 3000);
    x += "<?xml version=\"1.0\" encoding=\"UTF-8\"?><nfeProc versao=\"4.00\" xmlns=\"http://www.portalfiscal.inf.br/nfe\">"
         "<NFe><infNFe versao=\"4.00\" Id=\"NFe" + k + "\"><ide><cUF>35</cUF><natOp>VENDA</natOp><mod>55</mod><serie>1</serie>"
         "<nNF>" + QByteArray::number(i + 1) + "</nNF><dhEmi>2026-03-15T10:20:00-03:00</dhEmi></ide><emit><CNPJ>" + k.mid(6, 14) +
         "</CNPJ><xNome>DISTRIBUIDORA DE BEBIDAS E COSMETICOS LTDA</xNome></emit><dest><CNPJ>98765432000198</CNPJ>"
         "<xNome>COMERCIO VAREJISTA EXEMPLO SA</xNome></dest>";
    std::int64_t total = 0;
    for (int j = 0; j < itens; ++j) {
        // In cents, from 10.00 up to 5,009.99, varying by note and item: i = 2, j = 3 gives 1377,
        // written as 13.77.
        const std::int64_t v = 1000 + (i * 37 + j * 101) % 500000;
        total += v;
        const QByteArray valor = centavos_texto(v);
        // One item in seven has no IBSCBS group. Where the group exists, items 0, 11, 22 and so on
        // get an empty cClassTrib, so the audit meets complete, incomplete and absent groups.
        const bool grupo = (i + j) % 7 != 0;
        // NCM alternates between two codes, while the PIS and COFINS codes follow different
        // cycles. Item 0 has 04 and 06, item 3 has 04 and 01, item 5 has 01 and 06, so the two
        // taxes do not always agree.
        x += "<det nItem=\"" + QByteArray::number(j + 1) + "\"><prod><cProd>P" + QByteArray::number(j) +
             "</cProd><xProd>REFRIGERANTE OU PERFUME MODELO " + QByteArray::number(j) + "</xProd><NCM>" +
             (j % 2 ? "22021000" : "33030010") + "</NCM><CFOP>5102</CFOP><uCom>UN</uCom><qCom>1.0000</qCom><vProd>" + valor +
             "</vProd></prod><imposto><ICMS><ICMS00><orig>0</orig><CST>00</CST><vBC>" + valor +
             "</vBC><pICMS>18.00</pICMS><vICMS>0.00</vICMS></ICMS00></ICMS><PIS><PISAliq><CST>" + (j % 3 ? "01" : "04") +
             "</CST><vBC>" + valor + "</vBC></PISAliq></PIS><COFINS><COFINSAliq><CST>" + (j % 5 ? "01" : "06") +
             "</CST><vBC>" + valor + "</vBC></COFINSAliq></COFINS>";
        if (grupo)
            x += "<IBSCBS><CST>000</CST><cClassTrib>" + QByteArray(j % 11 ? "000001" : "") + "</cClassTrib><gIBSCBS><vBC>" +
                 valor + "</vBC><gIBSUF><pIBSUF>0.1000</pIBSUF><vIBSUF>0.10</vIBSUF></gIBSUF><gIBSMun><pIBSMun>0</pIBSMun>"
                 "<vIBSMun>0.00</vIBSMun></gIBSMun><vIBS>0.10</vIBS><gCBS><pCBS>0.9000</pCBS><vCBS>0.90</vCBS></gCBS>"
                 "</gIBSCBS></IBSCBS>";
        x += "</imposto></det>";
    }
    // vProd and vNF both carry the sum of the items, which is also the value the EFD books.
    const QByteArray t = centavos_texto(total);
    x += "<total><ICMSTot><vProd>" + t + "</vProd><vICMS>0.00</vICMS><vNF>" + t +
         "</vNF></ICMSTot></total></infNFe><Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\"><SignatureValue>" +
         QByteArray(344, 'A') + "</SignatureValue></Signature></NFe><protNFe versao=\"4.00\"><infProt><chNFe>" + k +
         "</chNFe><cStat>100</cStat></infProt></protNFe></nfeProc>";
    if (total_saida) *total_saida = total;
    return x;
}

void gravar(const QString& caminho, const QByteArray& dados) {
    QFile f(caminho);
    // A short write counts as a failure too. The program stops, because a missing or cut note
    // would change the counts and times that follow.
    if (!f.open(QIODevice::WriteOnly) || f.write(dados) != dados.size()) {
        std::fprintf(stderr, "não consegui gravar %s\n", qPrintable(caminho));
        std::exit(1);
    }
}

double segundos(const std::function<void()>& f) {
    QElapsedTimer t;
    t.start();
    f();
    return t.nsecsElapsed() / 1e9;
}

// An unset or empty variable gives the default. Text that is not a number becomes 0 through atoi.
int ambiente(const char* nome, int padrao) {
    const char* v = std::getenv(nome);
    return v && *v ? std::atoi(v) : padrao;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    fixar_locale_numerico();
    const int notas = ambiente("ARQUEDOC_BENCH_NOTAS", 20000);
    const int sped_mb = ambiente("ARQUEDOC_BENCH_SPED_MB", 500);
    const QString base = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("dados_fiscal_cruzamentos"));
    // Starts from an empty folder: files left by an interrupted run with more notes would
    // otherwise enter the batch.
    QDir(base).removeRecursively();
    QDir().mkpath(base + QStringLiteral("/uma"));
    QDir().mkpath(base + QStringLiteral("/lote"));

    // 1. One NF-e with 990 items.
    gravar(base + QStringLiteral("/uma/990.xml"), nfe(0, 990));
    ResultadoCredito rc;
    const double t_credito = segundos([&] { rc = rastrear_creditos(base + QStringLiteral("/uma"), base + QStringLiteral("/c.xlsx")); });
    std::printf("credito, NF-e de 990 itens: %.3f s (%d casos)   meta < 1 s\n", t_credito, rc.casos);

    // 2. The batch.
    std::vector<std::int64_t> totais(static_cast<std::size_t>(notas));
    for (int i = 0; i < notas; ++i)
        gravar(base + QStringLiteral("/lote/%1.xml").arg(i, 6, 10, QChar('0')), nfe(i, 8 + i % 15, &totais[std::size_t(i)]));
    const QString lote = base + QStringLiteral("/lote");
    processar_xmls(lote);  // warm the page cache: both sides read from memory
    // The reading alone, used as the base for the audit here and as part of the base for the SPED
    // crossing.
    const double t_leitura = segundos([&] { processar_xmls(lote); });
    const double t_auditoria = segundos([&] { auditar_reforma(lote, base + QStringLiteral("/a.xlsx")); });
    std::printf("auditoria_rtc, %d notas: %.2f s; leitura do lote: %.2f s; razão %.2f   meta <= 1.5\n", notas, t_auditoria,
                t_leitura, t_auditoria / t_leitura);

    // 3. An EFD of sped_mb MB: every note booked in C100 (a tenth
    //    five cents apart), then C170 lines to the size.
    {
        // The inner block closes the file, and so flushes it, before ler_sped opens the same path.
        QFile f(base + QStringLiteral("/efd.txt"));
        if (!f.open(QIODevice::WriteOnly)) return 1;
        QByteArray b = "|0000|017|0|01032026|31032026|EMPRESA X LTDA|98765432000198||SP|111111111111|3550308|||A|1|\r\n|0001|0|\r\n";
        std::int64_t linhas = 2;
        // These 40 participants use the same CNPJ formula as chave, so note i belongs to
        // participant F(i % 40).
        for (int p = 0; p < 40; ++p) {
            b += "|0150|F" + QByteArray::number(p) + "|FORNECEDOR " + QByteArray::number(p) + "|01058|1234567800" +
                 QByteArray::number(1000 + p) + "||||||||\r\n";
            ++linhas;
        }
        // The closing line counts itself: 2 opening lines and 40 participants, plus this one, give
        // 43.
        b += "|0990|" + QByteArray::number(linhas + 1) + "|\r\n|C001|0|\r\n";
        // Megabytes to bytes. The cast comes before the shift, so sizes of 2,048 MB and above do
        // not overflow an int.
        const std::int64_t alvo = std::int64_t(sped_mb) << 20;
        const QByteArray c170 = "|C170|1|P001|REFRIGERANTE OU PERFUME MODELO 1 ACABAMENTO|1,00000|UN|123,45|0,00|0|000|5102|1|"
                                "123,45|18,00|22,22|0,00|0,00|0,00|0|||0,00|0,00|0,00|01|123,45|1,6500|||2,04|01|123,45|7,6000|||9,38||\r\n";
        int i = 0;
        // Compares what was already written plus what is still in the buffer. With a small target
        // the loop can end before the notes are used up, and the remaining ones then exist only as
        // XML.
        while (f.size() + b.size() < alvo) {
            if (i < notas) {
                // Notes 0, 10, 20 and so on are booked 5 cents higher, which makes 2,000
                // differences when 20,000 notes are booked.
                const std::int64_t v = totais[std::size_t(i)] + (i % 10 == 0 ? 5 : 0);
                // The EFD writes decimals with a comma, unlike the XML.
                const QByteArray vs = centavos_texto(v).replace('.', ',');
                b += "|C100|0|1|F" + QByteArray::number(i % 40) + "|55|00|1|" + QByteArray::number(i + 1) + "|" + chave(i) +
                     "|15032026|15032026|" + vs + "|0|0,00|0,00|" + vs + "|9|0,00|0,00|0,00|0,00|0,00|0,00|0,00|0,00|0,00|0,00|0,00|0,00|\r\n";
                ++i;
            }
            // Twenty item lines follow each C100. Once the notes run out, only these lines are
            // added, to reach the size.
            for (int k = 0; k < 20; ++k) b += c170;
            // Written out in blocks of a little over 8 MB, so the whole file does not have to sit
            // in memory.
            if (b.size() > (8 << 20)) {
                f.write(b);
                b.clear();
            }
        }
        b += "|C990|0|\r\n|9001|0|\r\n|9990|0|\r\n|9999|0|\r\n";
        f.write(b);
    }
    const QString efd = base + QStringLiteral("/efd.txt");
    // An untimed first read, so that the measured one and the crossing both find the file in the
    // page cache.
    ler_sped(efd);
    const double t_sped = segundos([&] { ler_sped(efd); });
    ResultadoCruzamento rx;
    // Covers reading both sides, matching them and writing the spreadsheet, which is why it is
    // divided by the sum of the two separate readings.
    const double t_cruz = segundos([&] { rx = cruzar_sped_xml(efd, lote, base + QStringLiteral("/x.xlsx")); });
    std::printf("cruzar_sped, EFD de %d MB e %d notas: %.2f s; leitura do SPED %.2f s + do lote %.2f s; razão %.2f   meta <= 2\n",
                sped_mb, notas, t_cruz, t_sped, t_leitura, t_cruz / (t_sped + t_leitura));
    std::printf("  %d conferem, %d divergências, %d só no XML, %d só no SPED\n", rx.conferem, rx.divergencias, rx.so_xml, rx.so_sped);
    QDir(base).removeRecursively();
    return 0;
}
