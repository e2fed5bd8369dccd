/*
 * Checks the batch reading of fiscal XML and what is built on it: the workbook, the numbering
 * report and the tree of organized folders. Most tests write small generated documents into a
 * temporary folder, run processar_xmls or organizar_xmls over it and compare notes, counters,
 * messages and files with values worked out by hand. The numbering tests skip the XML and feed
 * records straight to conferir_numeracao, whose sequences then go to the text and PDF functions.
 * File names matter throughout, because the order of the batch, and with it the position of a note
 * in the result, follows the sorted paths.
 */
#include "apoio/apoio.h"
#include "gerador.h"

#include "comum/arquivos.h"
#include "comum/constantes.h"
#include "comum/erro.h"
#include "comum/planilha.h"
#include "comum/texto.h"
#include "fiscal/tarefas_fiscal.h"
#include "fiscal/xml_lote.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace arquedoc;

namespace {

// The number is text here, unlike an integer helper, so it goes into the XML exactly as the test
// writes it.
teste::NotaTeste nota(const QString& numero, const QString& valor = QStringLiteral("100.00")) {
    teste::NotaTeste n;
    n.numero = numero;
    n.itens[0].valor = valor;
    return n;
}

// Builds a record without any XML, with just the fields that identify a sequence and a number.
// That lets the numbering tests use values such as "ABC" or a 21-digit number directly.
DocumentoFiscal registro(const QString& cnpj, const QString& serie, const QString& numero,
                         const QString& tipo = QStringLiteral("NF-e")) {
    DocumentoFiscal d;
    d.cnpj_emitente = cnpj;
    d.serie = serie;
    d.numero = numero;
    d.tipo = tipo;
    return d;
}

// Lists files by path relative to the folder. The sort is needed because QDirIterator promises no
// order, and the callers compare the whole list at once. Folders are not listed, so an empty one
// would go unnoticed.
QStringList arquivos_sob(const QString& pasta) {
    QStringList r;
    QDirIterator it(pasta, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) r << QDir(pasta).relativeFilePath(it.next());
    r.sort();
    return r;
}

}  // namespace

// ---- Batch ---------------------------------------------------------------------------

TEST(ProcessarXmls, ProgressoAcadaVinteEFalhas) {
    teste::Pasta pasta;
    // Zero-padded names, n01 to n44, keep text order equal to number order. With the broken file
    // the batch has 45 entries, enough to cross two steps of twenty without ending on one.
    for (int i = 1; i <= 44; ++i)
        pasta.escrever(QStringLiteral("notas/n%1.xml").arg(i, 2, 10, QChar('0')), nota(QString::number(i)).xml());
    pasta.escrever(QStringLiteral("notas/quebrado.xml"), "<nfeProc><NFe>");
    QStringList mensagens;
    const LoteXml r = processar_xmls(pasta.caminho(QStringLiteral("notas")), [&](const QString& m) { mensagens << m; });
    EXPECT_EQ(r.total, 45);
    EXPECT_EQ(r.notas.size(), 44u);
    ASSERT_EQ(r.falhas.size(), 1);
    EXPECT_TRUE(r.falhas[0].startsWith(QStringLiteral("quebrado.xml: "))) << r.falhas[0].toStdString();
    // A failure is the file name, a colon and a detail of at most 80 characters, so one bad file
    // cannot flood the warning.
    EXPECT_LE(r.falhas[0].size(), QStringLiteral("quebrado.xml: ").size() + 80);
    // The filter picks out the progress lines, since other messages may reach the same callback.
    // Reports come at 20 and 40, and none at 45 for the incomplete last step.
    EXPECT_EQ(mensagens.filter(QStringLiteral(" XML...")),
              (QStringList{QStringLiteral("Lendo 20 de 45 XML..."), QStringLiteral("Lendo 40 de 45 XML...")}));

    // A folder with files but no XML is an error, not an empty batch. FAIL() is reached when
    // nothing was thrown; it records the failure and leaves the test.
    teste::Pasta vazia;
    vazia.escrever(QStringLiteral("a.txt"), "x");
    try {
        processar_xmls(vazia.caminho());
        FAIL();
    } catch (const Erro& e) {
        EXPECT_EQ(e.mensagem(), u"Nenhum arquivo XML encontrado.");
    }
}

// One note for each kind of event: a registered cancellation, a cancellation without registration
// and a correction letter. Only the first may change a situation.
TEST(ProcessarXmls, EventosDeCancelamentoAplicados) {
    teste::Pasta pasta;
    const teste::NotaTeste a = nota(QStringLiteral("1")), b = nota(QStringLiteral("2")), c = nota(QStringLiteral("3"));
    pasta.escrever(QStringLiteral("a.xml"), a.xml());
    pasta.escrever(QStringLiteral("b.xml"), b.xml());
    pasta.escrever(QStringLiteral("c.xml"), c.xml());
    pasta.escrever(QStringLiteral("canc_a.xml"), teste::evento_nfe(a.chave()));
    pasta.escrever(QStringLiteral("canc_b_rejeitado.xml"), teste::evento_nfe(b.chave(), QStringLiteral("110111"), false));
    pasta.escrever(QStringLiteral("cce_c.xml"), teste::evento_nfe(c.chave(), QStringLiteral("110110")));
    const LoteXml r = processar_xmls(pasta.caminho());
    ASSERT_EQ(r.notas.size(), 3u);
    QMap<QString, QString> situacao;
    // Indexed by note number, so these checks do not depend on the order in which the notes were
    // read.
    for (const auto& d : r.notas) situacao[d.numero] = d.situacao;
    EXPECT_EQ(situacao.value(QStringLiteral("1")), u"cancelada");
    EXPECT_EQ(situacao.value(QStringLiteral("2")), u"autorizada");  // the authority refused that cancellation
    EXPECT_EQ(situacao.value(QStringLiteral("3")), u"autorizada");  // a correction letter cancels nothing
    // The two counters measure different things, events accepted and notes changed by them. They
    // agree here because the one accepted event finds its note in the batch.
    EXPECT_EQ(r.eventos_cancelamento, 1);
    EXPECT_EQ(r.canceladas_por_evento, 1);
    // The registered cancellation is applied; the other events are read and left out,
    // neither rows nor failures.
    EXPECT_TRUE(r.falhas.isEmpty()) << r.falhas.join(QChar('\n')).toStdString();
    EXPECT_EQ(r.ignorados,
              (QStringList{QStringLiteral("canc_b_rejeitado.xml: não é nota fiscal (cancelamento sem o registro da SEFAZ)"),
                           QStringLiteral("cce_c.xml: não é nota fiscal (carta de correção)")}));
}

// A .zip is read in memory: the same batch as through extraction, in the same order,
// the documents named by their path inside it, nothing written to the temporary area;
// hostile names stay inside, a damaged file is one failure; and a zip holding zips
// is still collected through extraction.
TEST(ProcessarXmls, ZipLidoEmMemoriaIgualAoExtraido) {
    teste::Pasta pasta;
    std::vector<std::pair<QString, QByteArray>> entradas;
    // Entries are stored from 30 down to 1 and spread over folders 0, 1 and 2, so the archive's
    // own order differs from the sorted one. A reader that kept the stored order would fail the
    // checks on the first and last note.
    for (int i = 30; i >= 1; --i)
        entradas.emplace_back(QStringLiteral("cliente/%1/nota%2.xml").arg(i % 3).arg(i), nota(QString::number(i)).xml());
    // This name tries to climb out of the archive and has its extension in capitals. It must still
    // be read as XML, under the plain path fora.XML.
    entradas.emplace_back(QStringLiteral("../../fora.XML"), nota(QStringLiteral("99")).xml());
    entradas.emplace_back(QStringLiteral("quebrado.xml"), "<nfeProc><NFe>");
    entradas.emplace_back(QStringLiteral("leia.txt"), "texto");
    const QString zip = pasta.caminho(QStringLiteral("notas.zip"));
    teste::criar_zip(zip, entradas);

    // The list of open temporary folders is taken before the read and compared after it; an
    // extraction that left a folder open would show up as a new entry.
    const QStringList antes = temporarios_abertos();
    QStringList mensagens;
    const LoteXml m = processar_xmls(zip, [&](const QString& x) { mensagens << x; });
    EXPECT_EQ(temporarios_abertos(), antes) << "nada extraído";
    // The third argument forces the extraction route, which gives the reference result for the
    // comparisons below.
    const LoteXml e = processar_xmls(zip, {}, true);
    // Thirty numbered notes, fora.XML and quebrado.xml make 32; leia.txt is not counted. One of
    // the 32 fails, leaving 31 notes.
    EXPECT_EQ(m.total, 32);
    EXPECT_EQ(m.total, e.total);
    EXPECT_EQ(m.zips, 1);
    EXPECT_EQ(m.zips, e.zips);
    EXPECT_EQ(m.falhas, e.falhas);
    ASSERT_EQ(m.falhas.size(), 1);
    EXPECT_TRUE(m.falhas[0].startsWith(QStringLiteral("quebrado.xml: "))) << m.falhas[0].toStdString();
    ASSERT_EQ(m.notas.size(), 31u);
    ASSERT_EQ(m.notas.size(), e.notas.size());
    // Compared position by position, so a difference in order between the two routes fails even if
    // both hold the same notes.
    for (std::size_t i = 0; i < m.notas.size(); ++i) {
        EXPECT_EQ(m.notas[i].numero, e.notas[i].numero) << i;
        EXPECT_EQ(m.notas[i].arquivo, e.notas[i].arquivo) << i;
        EXPECT_EQ(m.notas[i].valor_total, e.notas[i].valor_total) << i;
    }
    // Folder 0 holds the multiples of 3, and sorted as text nota12 comes before nota3. "fora"
    // sorts after "cliente", which puts that note last among those that could be read.
    EXPECT_EQ(m.notas[0].caminho, QStringLiteral("notas.zip/cliente/0/nota12.xml"));
    EXPECT_EQ(m.notas.back().caminho, QStringLiteral("notas.zip/fora.XML"));
    EXPECT_TRUE(mensagens.contains(QStringLiteral("Lendo 20 de 32 XML..."))) << mensagens.join(QChar('|')).toStdString();

    // An archive inside: collected as before, by extraction.
    const QString externo = pasta.caminho(QStringLiteral("externo.zip"));
    QFile f(zip);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The whole first zip becomes an entry of a second one, next to a loose note. That gives 32 +
    // 1 = 33 XML files, two zips counted, and 31 + 1 = 32 notes, with the broken file still
    // failing.
    teste::criar_zip(externo, {{QStringLiteral("dentro.zip"), f.readAll()}, {QStringLiteral("solta.xml"), nota(QStringLiteral("77")).xml()}});
    const LoteXml x = processar_xmls(externo);
    EXPECT_EQ(x.total, 33);
    EXPECT_EQ(x.zips, 2);
    EXPECT_EQ(x.notas.size(), 32u);
}

TEST(ProcessarXmls, MesmoDocumentoDuasVezesContaUmaPreferindoAutorizado) {
    teste::Pasta pasta;
    teste::NotaTeste com = nota(QStringLiteral("10"), QStringLiteral("500.00"));
    teste::NotaTeste sem = com;
    // The two notes have the same data, and this one lacks the authorisation protocol. The pair
    // must therefore be taken as one document, not as two in conflict.
    sem.protocolo = false;
    // The bare copy comes first in the order, the authorised one inside a zip.
    pasta.escrever(QStringLiteral("a_sem_protocolo.xml"), sem.xml());
    teste::criar_zip(pasta.caminho(QStringLiteral("b_pacote.zip")),
                     {{QStringLiteral("nota10.xml"), com.xml()}, {QStringLiteral("nota11.xml"), nota(QStringLiteral("11")).xml()}});
    pasta.escrever(QStringLiteral("c_copia.xml"), com.xml());
    const LoteXml r = processar_xmls(pasta.caminho());
    // Four files are read: the bare copy, notes 10 and 11 from the zip, and the last copy. Two
    // documents remain, so two are duplicates.
    EXPECT_EQ(r.total, 4);
    EXPECT_EQ(r.zips, 1);
    ASSERT_EQ(r.notas.size(), 2u);
    EXPECT_EQ(r.duplicados, 2);
    EXPECT_EQ(r.notas[0].numero, u"10");
    EXPECT_TRUE(r.notas[0].protocolo);
    // The authorised copy takes over the place of the bare one, so note 10 stays first although
    // nota10.xml was read later. The equally authorised c_copia.xml does not displace it.
    EXPECT_EQ(r.notas[0].arquivo, u"nota10.xml");
}

TEST(ProcessarXmls, CancelamentoLidoEmQualquerCopiaVale) {
    // The same key authorised in one copy and cancelled (cStat 101) in another, in
    // either order: the note is cancelled and counts once.
    for (bool cancelada_primeiro : {false, true}) {
        // A new folder for each round, otherwise the files of the first order would mix with those
        // of the second.
        teste::Pasta pasta;
        teste::NotaTeste autorizada = nota(QStringLiteral("10"));
        teste::NotaTeste cancelada = autorizada;
        cancelada.c_stat = QStringLiteral("101");
        // a.xml is read before b.xml, so swapping the contents swaps the reading order. A rule
        // such as "the first copy wins" or "the last copy wins" would pass one round and fail the
        // other.
        pasta.escrever(QStringLiteral("a.xml"), (cancelada_primeiro ? cancelada : autorizada).xml());
        pasta.escrever(QStringLiteral("b.xml"), (cancelada_primeiro ? autorizada : cancelada).xml());
        const LoteXml r = processar_xmls(pasta.caminho());
        ASSERT_EQ(r.notas.size(), 1u);
        EXPECT_EQ(r.notas[0].situacao, u"cancelada") << cancelada_primeiro;
    }
}

// ---- Workbook ------------------------------------------------------------------------

TEST(PlanilhaDeXmls, AbasTotaisEItens) {
    teste::Pasta pasta;
    teste::NotaTeste a = nota(QStringLiteral("1"), QStringLiteral("100.01"));
    teste::NotaTeste b = nota(QStringLiteral("2"), QStringLiteral("0.10"));
    b.itens.push_back(teste::ItemTeste{});
    b.itens[1].cfop = QStringLiteral("6102");
    // 0.10 and 0.20 are chosen because their sum in binary floating point is not exactly 0.30.
    // Adding the values as doubles would show in the totals, which are compared for exact equality
    // below.
    b.itens[1].valor = QStringLiteral("0.20");
    b.emitente = QStringLiteral("AÇÚCAR & CIA");
    teste::NotaTeste canc = nota(QStringLiteral("3"), QStringLiteral("999.99"));
    canc.c_stat = QStringLiteral("101");
    pasta.escrever(QStringLiteral("x/a.xml"), a.xml());
    pasta.escrever(QStringLiteral("x/b.xml"), b.xml());
    pasta.escrever(QStringLiteral("x/c.xml"), canc.xml());
    const LoteXml lote = processar_xmls(pasta.caminho(QStringLiteral("x")));
    const QString destino = pasta.caminho(QStringLiteral("notas.xlsx"));
    // The last argument asks for the items sheet, which sits between the notes and the totals.
    planilha_de_xmls(lote.notas, destino, true);
    const PastaLida p = ler_xlsx(destino);
    ASSERT_EQ(p.abas.size(), 3u);
    EXPECT_EQ(p.abas[0].nome, u"Notas");
    EXPECT_EQ(p.abas[1].nome, u"Itens");
    EXPECT_EQ(p.abas[2].nome, u"Totais");
    const AbaLida& notas = p.abas[0];
    // A header and three notes: the cancelled note keeps its row here, with its situation, though
    // the totals leave it out.
    ASSERT_EQ(notas.linhas.size(), 4u);
    EXPECT_EQ(notas.linhas[0][0].texto, u"Tipo");
    EXPECT_EQ(notas.linhas[0][19].texto, u"Arquivo");
    EXPECT_EQ(notas.linhas[3][1].texto, u"cancelada");
    // The amount must be stored as a number, not as text, so that the spreadsheet can add it up.
    EXPECT_EQ(notas.linhas[1][11].tipo, CelulaLida::Tipo::Numero);
    EXPECT_DOUBLE_EQ(notas.linhas[1][11].numero, 100.01);
    EXPECT_EQ(notas.linhas[2][6].texto, u"AÇÚCAR & CIA");
    // A note whose items have different CFOPs lists them in one cell, separated by a comma.
    EXPECT_EQ(notas.linhas[2][17].texto, u"5102, 6102");
    EXPECT_EQ(p.abas[1].linhas.size(), 5u);  // header + 4 items, cancelled note included

    // Totals: the cancelled note is left out of every grouping; sums exact to the cent.
    const AbaLida& t = p.abas[2];
    // Each totals row is keyed by grouping and value, as in "CFOP|5102", and holds the number of
    // notes and the sum. The grouping has to be in the key because one sheet mixes several
    // groupings.
    QMap<QString, std::pair<double, double>> linhas;
    for (std::size_t i = 1; i < t.linhas.size(); ++i)
        linhas[t.linhas[i][0].texto + QChar('|') + t.linhas[i][1].texto] = {t.linhas[i][2].numero, t.linhas[i][3].numero};
    // 100.01 + 0.10 + 0.20 = 100.31 over two notes. A row that is absent would come back from
    // value() as a pair of zeros and fail the comparison.
    EXPECT_EQ(linhas.value(QStringLiteral("Competência|03/2024")), std::make_pair(2.0, 100.31));
    EXPECT_EQ(linhas.value(QStringLiteral("Situação|autorizada")), std::make_pair(2.0, 100.31));
    EXPECT_FALSE(linhas.contains(QStringLiteral("Situação|cancelada")));
    // The second note counts under both CFOPs, but its value is split by item: 100.01 + 0.10 =
    // 100.11 for 5102 and 0.20 for 6102. Adding up the count column would therefore count that
    // note twice.
    EXPECT_EQ(linhas.value(QStringLiteral("CFOP|5102")), std::make_pair(2.0, 100.11));
    EXPECT_EQ(linhas.value(QStringLiteral("CFOP|6102")), std::make_pair(1.0, 0.20));
    EXPECT_EQ(linhas.value(QStringLiteral("Emitente|AÇÚCAR & CIA")), std::make_pair(1.0, 0.30));

    // Written over the same path, so the read below also shows that the earlier workbook was
    // replaced. Without the items sheet, the totals move up to the second position.
    planilha_de_xmls(lote.notas, destino, false);
    const PastaLida sem_itens = ler_xlsx(destino);
    ASSERT_EQ(sem_itens.abas.size(), 2u);
    EXPECT_EQ(sem_itens.abas[1].nome, u"Totais");
}

// ---- Numbering -----------------------------------------------------------------------

TEST(ConferirNumeracao, SequenciasESaltos) {
    // Issuer A, série 1, keeps 1, 2, 4 and 7: blanks are trimmed, while "ABC" and the 21-digit
    // number are left out. Série 2 has the single number 10, given twice, and one distinct number
    // makes no sequence. The empty series and "0" join to hold 5 and 6.
    const std::vector<DocumentoFiscal> notas = {
        registro(QStringLiteral("A"), QStringLiteral("1"), QStringLiteral("1")),
        registro(QStringLiteral("A"), QStringLiteral("1"), QStringLiteral(" 2 ")),
        registro(QStringLiteral("A"), QStringLiteral("1"), QStringLiteral("4")),
        registro(QStringLiteral("A"), QStringLiteral("1"), QStringLiteral("7")),
        registro(QStringLiteral("A"), QStringLiteral("1"), QStringLiteral("ABC")),
        registro(QStringLiteral("A"), QStringLiteral("1"), QStringLiteral("123456789012345678901")),  // beyond 64 bits
        registro(QStringLiteral("A"), QStringLiteral("2"), QStringLiteral("10")),
        registro(QStringLiteral("A"), QStringLiteral("2"), QStringLiteral("10")),
        registro(QStringLiteral("A"), QStringLiteral(""), QStringLiteral("5")),
        registro(QStringLiteral("A"), QStringLiteral("0"), QStringLiteral("6")),
        registro(QStringLiteral("B"), QStringLiteral("1"), QStringLiteral("1")),
        registro(QStringLiteral("B"), QStringLiteral("1"), QStringLiteral("999999999")),
    };
    const auto s = conferir_numeracao(notas);
    ASSERT_EQ(s.size(), 3u);
    // Most missing first: B's jump, then A série 1, then A série 0 (empty series is "0").
    EXPECT_EQ(s[0].emitente, u"B");
    // Between 1 and 999999999 there are 999999997 missing numbers. Listing them all would take
    // gigabytes, so the total is kept as a count and numbers are produced just up to the quantity
    // asked for.
    EXPECT_EQ(s[0].quantidade_faltando, 999999997);
    EXPECT_EQ(s[0].primeiros_faltando(3), (std::vector<std::int64_t>{2, 3, 4}));
    EXPECT_EQ(s[1].serie, u"1");
    EXPECT_EQ(s[1].primeira, 1);
    EXPECT_EQ(s[1].ultima, 7);
    EXPECT_EQ(s[1].recebidas, 4);
    // Asking for 40 when three are missing gives those three, with no padding.
    EXPECT_EQ(s[1].primeiros_faltando(40), (std::vector<std::int64_t>{3, 5, 6}));
    EXPECT_EQ(s[2].serie, u"0");
    // A complete sequence is still returned, with zero missing, so that the report can say it is
    // complete.
    EXPECT_EQ(s[2].quantidade_faltando, 0);
}

TEST(ConferirNumeracao, NumerosAte64Bits) {
    // Limits of the number format. The first case ends at the largest signed 64-bit integer, where
    // a loop stepping past the last number would overflow. In the second and fourth, the rejected
    // entries leave a single usable number, which is not a sequence. The third shows that blanks
    // and leading zeros do not matter.
    const struct {
        std::vector<const char*> numeros;
        std::size_t sequencias;
        std::int64_t faltando;
        std::int64_t primeiro_faltando;
    } casos[] = {
        {{"9223372036854775805", "9223372036854775807"}, 1, 1, 9223372036854775806},
        {{"1", "9223372036854775808"}, 0, 0, 0},  // one past the largest: not a number
        {{" 0001 ", "3"}, 1, 1, 2},
        {{"+1", "-2", "3"}, 0, 0, 0},
    };
    for (const auto& c : casos) {
        std::vector<DocumentoFiscal> notas;
        for (const char* n : c.numeros) notas.push_back(registro(QStringLiteral("A"), QStringLiteral("1"), QString::fromLatin1(n)));
        const auto s = conferir_numeracao(notas);
        ASSERT_EQ(s.size(), c.sequencias) << c.numeros.back();
        // With no sequence expected there is no s[0] to look at; the size check above has already
        // covered the case.
        if (s.empty()) continue;
        EXPECT_EQ(s[0].quantidade_faltando, c.faltando);
        EXPECT_EQ(s[0].primeiros_faltando(1), std::vector<std::int64_t>{c.primeiro_faltando});
    }
}

TEST(ConferirNumeracao, ListaCortadaEmNumerosInteirosComCauda) {
    // From 100000000 to 100000051 there are 50 missing numbers, more than the 40 a line may list,
    // and nine digits long so that a cut in the middle of one would be noticed.
    std::vector<DocumentoFiscal> notas;
    notas.push_back(registro(QStringLiteral("A"), QStringLiteral("1"), QStringLiteral("100000000")));
    notas.push_back(registro(QStringLiteral("A"), QStringLiteral("1"), QStringLiteral("100000051")));
    const auto s = conferir_numeracao(notas);
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0].quantidade_faltando, 50);
    // The second argument limits the length of the text. The test does not fix how many numbers
    // fit, just that the listed ones and the tail add up to 50.
    const QString t = texto_faltando(s[0], 480);
    const QStringList partes = t.split(QStringLiteral("  ... e mais "));
    // Exactly two parts means the tail is there and appears once.
    ASSERT_EQ(partes.size(), 2) << t.toStdString();
    const QStringList numeros = partes[0].mid(QStringLiteral("Faltando: ").size()).split(QStringLiteral(", "));
    // Every number listed is whole and real; the tail counts exactly the rest.
    for (int i = 0; i < numeros.size(); ++i) EXPECT_EQ(numeros[i].toLongLong(), 100000001 + i);
    EXPECT_EQ(partes[1].toInt(), 50 - numeros.size());
    EXPECT_LE(numeros.size(), 40);

    // A wide line still stops at 40 numbers.
    const QString largo = texto_faltando(s[0], 100000);
    // With room to spare, the limit of 40 numbers applies and the tail counts 50 - 40 = 10.
    EXPECT_TRUE(largo.endsWith(QStringLiteral("  ... e mais 10"))) << largo.toStdString();
}

TEST(ConferirNumeracao, RelatorioPdf) {
    teste::Pasta pasta;
    std::vector<DocumentoFiscal> notas;
    // The first issuer lacks 3, 5 and 6; the second, with 8 and 9, lacks nothing. The report thus
    // shows both kinds of block.
    for (const char* n : {"1", "2", "4", "7"}) notas.push_back(registro(QStringLiteral("12345678000195"), QStringLiteral("1"), QString::fromLatin1(n)));
    notas.push_back(registro(QStringLiteral("99887766000155"), QStringLiteral("3"), QStringLiteral("8")));
    notas.push_back(registro(QStringLiteral("99887766000155"), QStringLiteral("3"), QStringLiteral("9")));
    const QString destino = pasta.caminho(QStringLiteral("n.pdf"));
    // The number of notes read is passed separately because the sequences do not carry it: a note
    // left out of every sequence would be missing from their sum.
    relatorio_numeracao(conferir_numeracao(notas), int(notas.size()), destino);
    // pdftotext collapses the runs of blanks around the dots.
    const QString texto = simplificar(teste::texto_pdf(destino));
    EXPECT_TRUE(texto.contains(QStringLiteral("CONFERÊNCIA DE NUMERAÇÃO")));
    EXPECT_TRUE(texto.contains(QStringLiteral("6 nota(s) lida(s) · 2 sequência(s) · 3 documento(s) faltando"))) << texto.toStdString();
    EXPECT_TRUE(texto.contains(QStringLiteral("Faltando: 3, 5, 6")));
    EXPECT_TRUE(texto.contains(QStringLiteral("Sequência completa")));
    EXPECT_TRUE(texto.contains(QStringLiteral("NF-e série 1 · de 1 a 7 · 4 recebida(s)")));
}

// ---- Organizing ----------------------------------------------------------------------

TEST(OrganizarXmls, PastasPorPadraoENomesSeguros) {
    // Each part of the pattern gives one folder level, in the order written. The slash in 03/2026
    // becomes a dash, or the month would split into two levels.
    DocumentoFiscal d = registro(QStringLiteral("12345678000195"), QStringLiteral("1"), QStringLiteral("1"));
    d.competencia = QStringLiteral("03/2026");
    d.situacao = QStringLiteral("cancelada");
    EXPECT_EQ(pastas_do_documento(d, QStringLiteral("cnpj/competencia/situacao")),
              (QStringList{QStringLiteral("12345678000195"), QStringLiteral("03-2026"), QStringLiteral("cancelada")}));
    DocumentoFiscal vazio;
    // Cleared explicitly so that the type really is empty. Each missing field has its own folder
    // name, which keeps the depth of the tree the same for incomplete documents.
    vazio.tipo.clear();
    EXPECT_EQ(pastas_do_documento(vazio, QStringLiteral("cnpj/competencia/tipo")),
              (QStringList{QStringLiteral("sem CNPJ"), QStringLiteral("sem data"), QStringLiteral("outros")}));
    DocumentoFiscal hostil;
    hostil.cnpj_emitente = QStringLiteral("../../etc");
    hostil.tipo = QStringLiteral("..");
    const QStringList p = pastas_do_documento(hostil, QStringLiteral("cnpj/tipo"));
    // A CNPJ with slashes must not add levels: the pattern has two parts, so two names come back,
    // and none of them may be a step to the same or the parent folder.
    ASSERT_EQ(p.size(), 2);
    for (const QString& x : p) {
        EXPECT_FALSE(x.contains(QChar('/')));
        EXPECT_NE(x, u"..");
        EXPECT_NE(x, u".");
    }
}

TEST(OrganizarXmls, CopiaSemSobrescreverEMoveComSeguranca) {
    teste::Pasta pasta;
    const QString origem = pasta.caminho(QStringLiteral("entrada"));
    teste::NotaTeste a = nota(QStringLiteral("1"));
    teste::NotaTeste canc = nota(QStringLiteral("2"));
    canc.aamm = QStringLiteral("2603");
    // The emission date and the year and month in aamm change together, so that the note does not
    // contradict itself about its month.
    canc.dh_emi = QStringLiteral("2026-03-05T08:00:00-03:00");
    pasta.escrever(QStringLiteral("entrada/a.xml"), a.xml());
    pasta.escrever(QStringLiteral("entrada/sub/nota.xml"), canc.xml());
    // The cancellation is a file of its own that names the note's key. It makes that note
    // cancelled and is then filed beside it, in the folder of the note's month.
    pasta.escrever(QStringLiteral("entrada/canc.xml"), teste::evento_nfe(canc.chave()));
    teste::NfseTeste s;
    // A service invoice without a date exercises the "sem data" folder inside a real run.
    s.data.clear();
    pasta.escrever(QStringLiteral("entrada/servico.xml"), teste::nfse_abrasf({s}));
    const QString destino = pasta.caminho(QStringLiteral("saida"));

    // The last argument chooses between copying, as here, and moving, as in the third run below.
    ResultadoOrganizacao r = organizar_xmls(origem, destino, QStringLiteral("cnpj/competencia/situacao"), true);
    EXPECT_EQ(r.organizados, 4);
    EXPECT_EQ(r.erros, 0);
    EXPECT_EQ(arquivos_sob(destino),
              (QStringList{QStringLiteral("11222333000181/sem data/autorizada/servico.xml"),
                           QStringLiteral("12345678000195/03-2024/autorizada/a.xml"),
                           QStringLiteral("12345678000195/03-2026/cancelada/canc.xml"),
                           QStringLiteral("12345678000195/03-2026/cancelada/nota.xml")}));
    EXPECT_EQ(arquivos_sob(origem).size(), 4);  // copying leaves the originals
    // The copy keeps the modification time of the original; a plain rewrite of the content would
    // carry the time of the run.
    EXPECT_EQ(QFileInfo(destino + QStringLiteral("/12345678000195/03-2024/autorizada/a.xml")).lastModified(),
              QFileInfo(origem + QStringLiteral("/a.xml")).lastModified());

    // Running again: same content is skipped and counted, nothing is overwritten.
    r = organizar_xmls(origem, destino, QStringLiteral("cnpj/competencia/situacao"), true);
    EXPECT_EQ(r.organizados, 0);
    // The second run finds the same four files in place. They are counted as equal, not as
    // organized and not as errors, so repeating a run makes no " (2)" copies.
    EXPECT_EQ(r.iguais, 4);

    // A different file with a taken name gets " (2)"; moving deletes the source.
    teste::NotaTeste outra = nota(QStringLiteral("9"));
    // Note 9 has the same issuer and month as the first note and the same file name, but other
    // content, so it heads for a path that is already taken.
    pasta.escrever(QStringLiteral("entrada2/a.xml"), outra.xml());
    r = organizar_xmls(pasta.caminho(QStringLiteral("entrada2")), destino, QStringLiteral("cnpj/competencia/situacao"), false);
    EXPECT_EQ(r.organizados, 1);
    EXPECT_EQ(r.renomeados, 1);
    EXPECT_TRUE(QFileInfo::exists(destino + QStringLiteral("/12345678000195/03-2024/autorizada/a (2).xml")));
    EXPECT_FALSE(QFileInfo::exists(pasta.caminho(QStringLiteral("entrada2/a.xml"))));
    // The file that held the name first must still have its own content after the other one was
    // put beside it.
    QFile f(destino + QStringLiteral("/12345678000195/03-2024/autorizada/a.xml"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), a.xml());
}

// The file already sits where the pattern would put it, and the run is a move with source and
// destination the same. A copy followed by deleting the source would destroy the one file there
// is, so the content is read back at the end.
TEST(OrganizarXmls, PastaEmSiMesmaNuncaCopiaSobreOArquivo) {
    teste::Pasta pasta;
    const teste::NotaTeste a = nota(QStringLiteral("1"));
    const QString arquivo = pasta.escrever(QStringLiteral("raiz/12345678000195/03-2024/a.xml"), a.xml());
    const ResultadoOrganizacao r = organizar_xmls(pasta.caminho(QStringLiteral("raiz")), pasta.caminho(QStringLiteral("raiz")),
                                                  QStringLiteral("cnpj/competencia"), false);
    EXPECT_EQ(r.organizados, 0);
    EXPECT_EQ(r.erros, 0);
    QFile f(arquivo);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), a.xml());
}

TEST(OrganizarXmls, CompactadoVaiParaDownloads) {
    const QString temporaria = nova_pasta_temporaria();
    // For an archive, the folder received is the temporary one, so the name comes from the zip
    // without its extension and the place is Downloads.
    EXPECT_EQ(pasta_organizada(temporaria + QStringLiteral("/"), QStringLiteral("notas_marco.zip")),
              QDir(pasta_downloads()).filePath(QStringLiteral("notas_marco - organizado")));
    // An ordinary folder gets its tree beside it. The slash at the end must be dropped first, or
    // the suffix would become a name inside the folder.
    EXPECT_EQ(pasta_organizada(QStringLiteral("/dados/Notas/Março/"), {}), QStringLiteral("/dados/Notas/Março - organizado"));
}

// ---- Copies, events and files that are not invoices ----------------------------------

TEST(ProcessarXmls, MesmaChaveComConteudoDiferenteFicamAsDuas) {
    teste::Pasta pasta;
    const teste::NotaTeste a = nota(QStringLiteral("10"), QStringLiteral("500.00"));
    teste::NotaTeste b = nota(QStringLiteral("10"), QStringLiteral("77.00"));
    b.cnpj = QStringLiteral("99888777000166");
    b.emitente = QStringLiteral("OUTRA EMPRESA");
    b.itens[0].descricao = QStringLiteral("OUTRO PRODUTO");
    // Forces the key of the first note onto another issuer's note. With the same key and different
    // content, merging the two would lose a document.
    b.chave_fixa = a.chave();
    pasta.escrever(QStringLiteral("a.xml"), a.xml());
    pasta.escrever(QStringLiteral("b.xml"), b.xml());
    pasta.escrever(QStringLiteral("c_copia.xml"), a.xml());
    const LoteXml r = processar_xmls(pasta.caminho());
    ASSERT_EQ(r.notas.size(), 2u);
    EXPECT_EQ(r.notas[0].cnpj_emitente, a.cnpj);
    EXPECT_EQ(r.notas[1].cnpj_emitente, b.cnpj);
    // Totals are held in whole cents, so 77.00 is 7700.
    EXPECT_EQ(r.notas[1].valor_total, 7700);
    // a.xml and c_copia.xml are identical and count as one document plus one duplicate, although
    // b.xml was read between them.
    EXPECT_EQ(r.duplicados, 1);
    EXPECT_EQ(r.notas[0].copias.size(), 1);
    // The warning names the key and one file for each version; the identical copy is not listed.
    EXPECT_EQ(r.divergentes,
              QStringList{QStringLiteral("chave repetida com conteúdo diferente: %1 (a.xml, b.xml)").arg(a.chave())});
    // The summary mentions identical copies alone, since nothing was ignored; a part whose count
    // is zero is not written.
    EXPECT_EQ(resumo_do_lote(r.duplicados, r.ignorados), SEPARADOR + QStringLiteral("1 cópia(s) idêntica(s) unida(s)"));

    // Only the items differ: still two documents.
    teste::Pasta outra;
    teste::NotaTeste c = a;
    // Issuer, number and value stay equal, so the comparison of copies has to reach the items and
    // their quantities to tell these two apart.
    c.itens[0].quantidade = QStringLiteral("11.0000");
    outra.escrever(QStringLiteral("a.xml"), a.xml());
    outra.escrever(QStringLiteral("c.xml"), c.xml());
    EXPECT_EQ(processar_xmls(outra.caminho()).notas.size(), 2u);
}

TEST(ProcessarXmls, EventoDeOutraChaveSoCancelaAQueEleNomeia) {
    teste::Pasta pasta;
    teste::NotaTeste a = nota(QStringLiteral("1"));
    const teste::NotaTeste b = nota(QStringLiteral("2"));
    // The event about note 2 is placed inside the file of note 1. Its XML declaration has to be
    // removed first, because a declaration is allowed just at the start of a document.
    a.embutido = teste::sem_declaracao(teste::evento_nfe(b.chave()));
    pasta.escrever(QStringLiteral("a.xml"), a.xml());
    // With a second copy the same embedded event is read twice, which must neither cancel note 1
    // nor stop the copies from being joined.
    pasta.escrever(QStringLiteral("a_copia.xml"), a.xml());
    pasta.escrever(QStringLiteral("b.xml"), b.xml());
    const LoteXml r = processar_xmls(pasta.caminho());
    ASSERT_EQ(r.notas.size(), 2u);
    EXPECT_EQ(r.notas[0].numero, u"1");
    EXPECT_EQ(r.notas[0].situacao, u"autorizada");
    EXPECT_EQ(r.notas[1].situacao, u"cancelada");
    EXPECT_EQ(r.duplicados, 1);

    // The same event of its own key cancels it.
    teste::Pasta propria;
    teste::NotaTeste c = nota(QStringLiteral("3"));
    c.embutido = teste::sem_declaracao(teste::evento_nfe(c.chave()));
    propria.escrever(QStringLiteral("c.xml"), c.xml());
    // at(0) throws if no note was read, so an empty result fails the test instead of reading
    // outside the vector.
    EXPECT_EQ(processar_xmls(propria.caminho()).notas.at(0).situacao, u"cancelada");
}

TEST(ProcessarXmls, CancelamentoDeCteENfseEmArquivoProprio) {
    teste::Pasta pasta;
    // One NF-e key serves all three CT-e; what tells them apart here is their own number and key.
    const QString nfe = teste::NotaTeste{}.chave();
    pasta.escrever(QStringLiteral("cte1.xml"), teste::cte(QStringLiteral("1"), QStringLiteral("10.00"), nfe));
    pasta.escrever(QStringLiteral("cte2.xml"), teste::cte(QStringLiteral("2"), QStringLiteral("20.00"), nfe));
    pasta.escrever(QStringLiteral("cte3.xml"), teste::cte(QStringLiteral("3"), QStringLiteral("30.00"), nfe));
    pasta.escrever(QStringLiteral("ev_cte1.xml"), teste::evento_cte(teste::chave_cte(QStringLiteral("1"))));
    // The three CT-e repeat the cases of the NF-e test: a registered cancellation, one without
    // registration and a correction letter.
    pasta.escrever(QStringLiteral("ev_cte2_recusado.xml"), teste::evento_cte(teste::chave_cte(QStringLiteral("2")), QStringLiteral("110111"), false));
    pasta.escrever(QStringLiteral("cce_cte3.xml"), teste::evento_cte(teste::chave_cte(QStringLiteral("3")), QStringLiteral("110110")));
    teste::NfseTeste n1, n2, n3;
    // The first invoice keeps the default number, 2024000015, and the other two follow it, so
    // their keys differ.
    n2.numero = QStringLiteral("2024000016");
    n3.numero = QStringLiteral("2024000017");
    pasta.escrever(QStringLiteral("nfse1.xml"), teste::nfse_nacional(n1));
    pasta.escrever(QStringLiteral("nfse2.xml"), teste::nfse_nacional(n2));
    pasta.escrever(QStringLiteral("nfse3.xml"), teste::nfse_nacional(n3));
    pasta.escrever(QStringLiteral("ev_nfse1.xml"), teste::evento_nfse_nacional(teste::chave_nfse_nacional(n1)));
    // Cancellation by substitution has its own event code and cancels the replaced invoice just as
    // the plain one does.
    pasta.escrever(QStringLiteral("ev_nfse2_subst.xml"),
                   teste::evento_nfse_nacional(teste::chave_nfse_nacional(n2), QStringLiteral("e105102")));
    // The final false leaves a request without its registration, so the third invoice stays
    // authorised.
    pasta.escrever(QStringLiteral("ped_nfse3.xml"), teste::evento_nfse_nacional(teste::chave_nfse_nacional(n3), QStringLiteral("e101101"), false));
    // A municipal cancellation answer names its invoice by number and CNPJ.
    teste::NfseTeste m;
    m.numero = QStringLiteral("880");
    pasta.escrever(QStringLiteral("municipal.xml"), teste::nfse_abrasf({m}));
    // The number 880 and the CNPJ in this text must match the invoice written above; if the
    // generator's default CNPJ changes, this answer no longer finds its invoice.
    pasta.escrever(QStringLiteral("municipal_canc.xml"),
                   "<CancelarNfseResposta xmlns=\"http://www.abrasf.org.br/nfse.xsd\"><RetCancelamento><NfseCancelamento>"
                   "<Confirmacao><Pedido><InfPedidoCancelamento><IdentificacaoNfse><Numero>880</Numero><CpfCnpj><Cnpj>"
                   "11222333000181</Cnpj></CpfCnpj></IdentificacaoNfse><CodigoCancelamento>1</CodigoCancelamento>"
                   "</InfPedidoCancelamento></Pedido><DataHora>2024-05-11T10:00:00</DataHora></Confirmacao>"
                   "</NfseCancelamento></RetCancelamento></CancelarNfseResposta>");
    const LoteXml r = processar_xmls(pasta.caminho());
    QMap<QString, QString> situacao;
    // The type is part of the key because numbers are unique just within a type.
    for (const auto& d : r.notas) situacao[d.tipo + QChar(' ') + d.numero] = d.situacao;
    EXPECT_EQ(situacao, (QMap<QString, QString>{{QStringLiteral("CT-e 1"), QStringLiteral("cancelada")},
                                                 {QStringLiteral("CT-e 2"), QStringLiteral("autorizada")},
                                                 {QStringLiteral("CT-e 3"), QStringLiteral("autorizada")},
                                                 {QStringLiteral("NFS-e 2024000015"), QStringLiteral("cancelada")},
                                                 {QStringLiteral("NFS-e 2024000016"), QStringLiteral("cancelada")},
                                                 {QStringLiteral("NFS-e 2024000017"), QStringLiteral("autorizada")},
                                                 {QStringLiteral("NFS-e 880"), QStringLiteral("cancelada")}}));
    // The four are the events for CT-e 1 and for the first two national invoices, plus the
    // municipal answer. The three ignored files are the refused cancellation, the correction
    // letter and the unregistered request.
    EXPECT_EQ(r.eventos_cancelamento, 4);
    EXPECT_EQ(r.canceladas_por_evento, 4);
    EXPECT_TRUE(r.falhas.isEmpty()) << r.falhas.join(QChar('\n')).toStdString();
    EXPECT_EQ(r.ignorados.size(), 3) << r.ignorados.join(QChar('\n')).toStdString();
}

TEST(ProcessarXmls, ArquivosQueNaoSaoNotaFicamDeFora) {
    teste::Pasta pasta;
    const teste::NotaTeste a = nota(QStringLiteral("1"));
    pasta.escrever(QStringLiteral("entrada/a.xml"), a.xml());
    pasta.escrever(QStringLiteral("entrada/cce_a.xml"), teste::evento_nfe(a.chave(), QStringLiteral("110110")));
    pasta.escrever(QStringLiteral("entrada/mdfe.xml"),
                   "<mdfeProc xmlns=\"http://www.portalfiscal.inf.br/mdfe\" versao=\"3.00\"><MDFe><infMDFe Id=\"MDFe1\">"
                   "<ide><nMDF>5</nMDF></ide><emit><CNPJ>11222333000181</CNPJ></emit></infMDFe></MDFe></mdfeProc>");
    pasta.escrever(QStringLiteral("entrada/cce_cte.xml"),
                   teste::evento_cte(teste::chave_cte(QStringLiteral("8")), QStringLiteral("110110")));
    pasta.escrever(QStringLiteral("entrada/config.xml"), "<configuracao><versao>2</versao></configuracao>");
    // The summary carries the key and value of a real note but not the note itself. It must
    // neither add a row nor count as a copy of a.xml.
    pasta.escrever(QStringLiteral("entrada/resumo.xml"),
                   "<resNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"1.01\"><chNFe>" + a.chave().toUtf8() +
                       "</chNFe><CNPJ>12345678000195</CNPJ><xNome>EMPRESA</xNome><vNF>100.00</vNF><cSitNFe>1</cSitNFe></resNFe>");
    const LoteXml r = processar_xmls(pasta.caminho(QStringLiteral("entrada")));
    ASSERT_EQ(r.notas.size(), 1u);
    EXPECT_TRUE(r.falhas.isEmpty()) << r.falhas.join(QChar('\n')).toStdString();
    QStringList ignorados = r.ignorados;
    // Sorted so that the comparison below covers the names and reasons, not the order in which the
    // files were set aside.
    ignorados.sort();
    EXPECT_EQ(ignorados, (QStringList{QStringLiteral("cce_a.xml: não é nota fiscal (carta de correção)"),
                                      QStringLiteral("cce_cte.xml: não é nota fiscal (carta de correção)"),
                                      QStringLiteral("config.xml: não é nota fiscal (nenhum dado de nota encontrado)"),
                                      QStringLiteral("mdfe.xml: não é nota fiscal (MDF-e)"),
                                      QStringLiteral("resumo.xml: não é nota fiscal (resumo do documento, sem a nota completa)")}));
    EXPECT_EQ(resumo_do_lote(0, r.ignorados), SEPARADOR + QStringLiteral("5 arquivo(s) ignorado(s) (não é nota fiscal)"));

    // The organizer makes no folder for them; the correction letter goes beside its note.
    const QString destino = pasta.caminho(QStringLiteral("saida"));
    const ResultadoOrganizacao o = organizar_xmls(pasta.caminho(QStringLiteral("entrada")), destino);
    const QString pasta_a = a.cnpj + QStringLiteral("/03-2024/NF-e/");
    // The correction letter and the summary both name the key of a.xml, so they follow it. The
    // MDF-e, the configuration and the letter for CT-e 8, which is not in the batch, match no note
    // and are not filed.
    EXPECT_EQ(arquivos_sob(destino), (QStringList{pasta_a + QStringLiteral("a.xml"), pasta_a + QStringLiteral("cce_a.xml"),
                                                  pasta_a + QStringLiteral("resumo.xml")}));
    // Being filed beside a note does not take a file off this list: all five are still reported as
    // not being invoices.
    EXPECT_EQ(o.ignorados.size(), 5);
}

TEST(OrganizarXmls, MesmaLeituraQueAPlanilha) {
    // Two copies of one note, one of them cancelled (cStat 101): the workbook shows one
    // cancelled note, and the organizer puts both files under "cancelada".
    teste::Pasta pasta;
    teste::NotaTeste autorizada = nota(QStringLiteral("10"));
    teste::NotaTeste cancelada = autorizada;
    cancelada.c_stat = QStringLiteral("101");
    pasta.escrever(QStringLiteral("entrada/a.xml"), autorizada.xml());
    pasta.escrever(QStringLiteral("entrada/b.xml"), cancelada.xml());
    const LoteXml lote = processar_xmls(pasta.caminho(QStringLiteral("entrada")));
    const QString destino = pasta.caminho(QStringLiteral("saida"));
    const ResultadoOrganizacao o =
        organizar_xmls(pasta.caminho(QStringLiteral("entrada")), destino, QStringLiteral("situacao"));
    ASSERT_EQ(lote.notas.size(), 1u);
    ASSERT_EQ(o.notas.size(), 1u);
    // The workbook and the folders must agree on the situation, even though a.xml read alone would
    // be authorised.
    EXPECT_EQ(o.notas[0].situacao, lote.notas[0].situacao);
    EXPECT_EQ(o.notas[0].situacao, u"cancelada");
    EXPECT_EQ(arquivos_sob(destino), (QStringList{QStringLiteral("cancelada/a.xml"), QStringLiteral("cancelada/b.xml")}));
    // This counter is of files, not documents: two files were placed for the single note.
    EXPECT_EQ(o.organizados, 2);
}
