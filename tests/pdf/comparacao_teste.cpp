/*
 * Tests the comparison of two document versions and the chronology of dated files, from their text
 * helpers up to the finished PDF reports. Results are checked twice, in the returned structure and
 * in the text extracted from the PDF, and qpdf judges the file structure. Most tests pass in their
 * own text reader or camera-date function, so the logic runs apart from real extraction; two go
 * through the command line instead and use the program's own readers. The edit script is compared
 * with Python's difflib, so python3 and qpdf must be installed.
 */
#include "amostras_paginas.h"
#include "apoio/apoio.h"
#include "app/tarefa.h"
#include "comum/erro.h"
#include "ferramentas.h"
#include "pdf/comparacao.h"

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>
#include <random>
#include <vips/vips8>

using namespace arquedoc;

namespace {

// Text reader passed to comparar_documentos: the file's bytes as UTF-8, with no markup removed.
QString ler_como_texto(const QString& caminho) {
    QFile f(caminho);
    if (!f.open(QIODevice::ReadOnly)) throw Erro("ilegível");
    return QString::fromUtf8(f.readAll());
}

// qpdf exits with 0 only when it finds neither errors nor warnings, so a merely repairable file
// fails too.
void conferir_qpdf(const QString& pdf) {
    int codigo = -1;
    const QByteArray s = teste::rodar("qpdf", {"--check", pdf}, &codigo);
    EXPECT_EQ(codigo, 0) << s.toStdString();
}

// Indexed by int(e.tipo), so the order must follow the enumeration of Edicao. The words are the
// tags difflib prints.
const char* NOME_TIPO[] = {"equal", "replace", "delete", "insert"};

}  // namespace

TEST(Comparacao, SentencasPorPontuacaoEEspacoUnicode) {
    // The no-break space and line breaks are white space; "Art. 5" ends after "Art.".
    EXPECT_EQ(dividir_sentencas(QString::fromUtf8("Conforme o Art.\u00a05 da lei;  o prazo\n\né de 10 dias: vale!  Ok?fim.")),
              QStringList({"Conforme o Art.", "5 da lei;", "o prazo é de 10 dias:", "vale!", "Ok?fim."}));
    // White space alone yields no sentence, not one empty sentence.
    EXPECT_TRUE(dividir_sentencas(" \n\u00a0 ").isEmpty());
}

// Python's SequenceMatcher without junk is the reference for the edit script.
TEST(Comparacao, RoteiroIgualAoDoOraculo) {
    // The fixed seed and the plain remainder arithmetic give the same pairs on each platform, so a
    // failing pair number can be looked up again.
    std::mt19937 gerador(20261221);
    QJsonArray pares;
    std::vector<std::pair<QStringList, QStringList>> casos;
    for (int k = 0; k < 50; ++k) {
        // Only 2 to 7 distinct symbols, so sequences repeat a lot and many equally long matches
        // compete. The choice between them is where two implementations would differ.
        const int alfabeto = 2 + int(gerador() % 6);
        auto sequencia = [&](int n) {
            QStringList s;
            for (int i = 0; i < n; ++i) s << QString::number(gerador() % alfabeto);
            return s;
        };
        // Lengths run from 0 to 59, so empty sequences can occur.
        QStringList a = sequencia(int(gerador() % 60)), b;
        if (k % 2 == 0) {
            b = a;  // a base with a few edits: long common runs
            // The loop stops when b runs empty, since the position is a remainder by its size.
            // Inserted values go up to 8 and may therefore be absent from a.
            for (int e = 0; e < 4 && !b.isEmpty(); ++e) {
                const int pos = int(gerador() % b.size());
                if (gerador() % 2) b.removeAt(pos);
                else b.insert(pos, QString::number(gerador() % 9));
            }
        } else {
            b = sequencia(int(gerador() % 60));
        }
        casos.push_back({a, b});
        // All the pairs go to Python in one document, so the interpreter starts once instead of 50
        // times.
        pares.append(QJsonArray{QJsonArray::fromStringList(a), QJsonArray::fromStringList(b)});
    }
    const QByteArray script =
        "import json,sys,difflib\n"
        "for a,b in json.load(sys.stdin):\n"
        "  print(json.dumps(difflib.SequenceMatcher(None,a,b,autojunk=False).get_opcodes()))\n";
    int codigo = -1;
    const QByteArray saida =
        teste::rodar("python3", {"-c", QString::fromUtf8(script)}, &codigo, nullptr, QJsonDocument(pares).toJson());
    ASSERT_EQ(codigo, 0);
    const QList<QByteArray> linhas = saida.trimmed().split('\n');
    // One output line for each pair; the loop below indexes by pair number and needs all of them.
    ASSERT_EQ(linhas.size(), 50);
    for (int k = 0; k < 50; ++k) {
        // Built in the shape of a difflib opcode: tag, then start and end in a and in b. Both
        // sides are written as compact JSON, so Python's blanks after commas do not count.
        QJsonArray nosso;
        for (const Edicao& e : roteiro_edicao(casos[size_t(k)].first, casos[size_t(k)].second))
            nosso.append(QJsonArray{NOME_TIPO[int(e.tipo)], e.a0, e.a1, e.b0, e.b1});
        EXPECT_EQ(QJsonDocument(nosso).toJson(QJsonDocument::Compact).toStdString(),
                  QJsonDocument::fromJson(linhas[k]).toJson(QJsonDocument::Compact).toStdString())
            << "par " << k << ": " << casos[size_t(k)].first.join(',').toStdString() << " | "
            << casos[size_t(k)].second.join(',').toStdString();
    }
}

TEST(Comparacao, QuebrasDeLinhaNaoSaoMudancas) {
    teste::Pasta p;
    // Both texts split into the same four sentences, ending in ".", ";", ":" and "."; they differ
    // only in line breaks, repeated blanks and a no-break space.
    const QString a = p.escrever("a.txt", "Primeira cláusula. Segunda\ncláusula; terceira: fim.");
    const QString b = p.escrever("b.txt", "Primeira\u00a0cláusula.\n\nSegunda   cláusula;\nterceira: fim.");
    const ResultadoComparacao r = comparar_documentos(a, b, p.caminho("c.pdf"), ler_como_texto);
    EXPECT_EQ(r.mudancas, 0);
    EXPECT_DOUBLE_EQ(r.similaridade, 100.0);
    conferir_qpdf(p.caminho("c.pdf"));
    const QString t = teste::texto_pdf(p.caminho("c.pdf"));
    EXPECT_TRUE(t.contains("Nenhuma diferença de conteúdo encontrada.")) << t.toStdString();
    EXPECT_TRUE(t.contains("similaridade 100,0%")) << t.toStdString();
}

TEST(Comparacao, PalavraTrocadaSaiRemovidaEIncluida) {
    teste::Pasta p;
    const QString a = p.escrever("a.txt", "O prazo é de dez dias. O foro é o de Campinas. Multa de 2%.");
    const QString b = p.escrever("b.txt", "O prazo é de quinze dias. O foro é o de Campinas. Multa de 2%. Nova cláusula.");
    const ResultadoComparacao r = comparar_documentos(a, b, p.caminho("c.pdf"), ler_como_texto);
    // The changed sentence counts as one removal and one inclusion, and the added clause as a
    // second inclusion, which makes three changes.
    EXPECT_EQ(r.removidos, 1);
    EXPECT_EQ(r.incluidos, 2);
    EXPECT_EQ(r.mudancas, 3);
    EXPECT_EQ(r.inalteradas, 2);
    // Twice the unchanged sentences over the total of both sides: 2 * 2 / (3 + 4) = 57.14%,
    // printed as 57,1% in the report.
    EXPECT_NEAR(r.similaridade, 2.0 * 2 / 7 * 100, 1e-9);
    const QString t = teste::texto_pdf(p.caminho("c.pdf"));
    const qsizetype removida = t.indexOf("O prazo é de dez dias."), incluida = t.indexOf("O prazo é de quinze dias.");
    EXPECT_GE(removida, 0) << t.toStdString();
    EXPECT_GT(incluida, removida);
    EXPECT_TRUE(t.contains("similaridade 57,1%")) << t.toStdString();
    // The minus sign is drawn, not a "?" of a missing glyph.
    EXPECT_FALSE(t.contains("?")) << t.toStdString();
    conferir_qpdf(p.caminho("c.pdf"));
}

TEST(Comparacao, MuitasMudancasQuebramPaginas) {
    teste::Pasta p;
    QString a, b;
    for (int i = 0; i < 150; ++i) {
        a += QStringLiteral("Sentença antiga número %1 com algum texto para ocupar a linha inteira do relatório. ").arg(i);
        b += QStringLiteral("Sentença nova número %1. ").arg(i);
    }
    const ResultadoComparacao r = comparar_documentos(p.escrever("a.md", a.toUtf8()), p.escrever("b.md", b.toUtf8()),
                                                      p.caminho("c.pdf"), ler_como_texto);
    // No sentence is shared, so all 150 old ones are removed and all 150 new ones included.
    EXPECT_EQ(r.mudancas, 300);
    EXPECT_DOUBLE_EQ(r.similaridade, 0.0);
    conferir_qpdf(p.caminho("c.pdf"));
    // A form feed separates the pages in the extracted text; the empty piece after the last one is
    // dropped. Finding sentence 149 on the last page shows that the end was not lost at a page
    // break.
    const QStringList paginas = teste::texto_pdf(p.caminho("c.pdf")).split('\f', Qt::SkipEmptyParts);
    EXPECT_GT(paginas.size(), 5);
    EXPECT_TRUE(paginas.last().contains("Sentença nova número 149.")) << paginas.last().toStdString();
}

TEST(Comparacao, FerramentaExigeDoisArquivosEComparaTextoSemMarcacao) {
    teste::Pasta p;
    const QString md = p.escrever("anterior.md", "# Contrato.\n\nO **prazo** e de *dez* dias.\n\n- Multa de 2%.\n");
    const QString pdf =
        p.escrever("nova.pdf", amostra::pdf_paginas({{.linhas = {"Contrato.", "O prazo e de dez dias.", "Multa de 3%."}}}));
    // With a single file the request is refused by a message from montar_chamada, before any tool
    // runs.
    Pedido um;
    um.chave = "comparar";
    um.arquivos = {md};
    um.destino = p.caminho("c.pdf");
    EXPECT_EQ(montar_chamada(registro_de_ferramentas(), um).mensagem,
              QString("Escolha exatamente dois arquivos: a versão anterior e a versão nova."));

    // Each side has three sentences once the markup is gone, and two of them match: 2 * 2 / 6
    // gives the 67% expected below.
    const teste::Execucao x = teste::rodar_arquedoc({"run", "comparar", md, pdf, "-o", p.caminho("c.pdf")});
    ASSERT_EQ(x.codigo, 0) << x.erros.toStdString();
    // Headings, bold and list markers are not differences; the changed fine is.
    EXPECT_TRUE(x.saida.contains("2 alteração(ões)   ·   1 removida(s), 1 incluída(s)   ·   similaridade 67%"))
        << x.saida.toStdString();
    const QString t = teste::texto_pdf(p.caminho("c.pdf"));
    EXPECT_FALSE(t.contains("**")) << t.toStdString();
    EXPECT_FALSE(t.contains("# ")) << t.toStdString();
}

TEST(Cronologia, DatasPdfEOrdemEstavel) {
    // The time is kept as written and the offset -03'00' is not applied. The two cases after it
    // give no date: one stops at the hour, the other lacks the "D:" prefix.
    EXPECT_EQ(data_pdf_legivel("D:20240315143000-03'00'"), std::optional<QString>("15/03/2024 14:30"));
    EXPECT_EQ(data_pdf_legivel("D:2024031514"), std::nullopt);
    EXPECT_EQ(data_pdf_legivel("20240315143000Z"), std::nullopt);
    // Year first, so that comparing the keys as text orders them by time. A date in another layout
    // gets all nines and sorts after real dates.
    EXPECT_EQ(chave_cronologica("05/03/2026 14:07"), QString("202603051407"));
    EXPECT_EQ(chave_cronologica("2026:03:05"), QString("99999999"));

    teste::Pasta p;
    // Creation dates in the Info dictionary; qpdf writes the cross-reference table.
    auto pdf_com_data = [&](const QString& nome, const QString& data) {
        // The raw text has no cross-reference table, so qpdf has to rebuild it.
        const QByteArray bruto = "%PDF-1.4\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n"
                                 "2 0 obj<</Type/Pages/Kids[3 0 R]/Count 1>>endobj\n"
                                 "3 0 obj<</Type/Page/Parent 2 0 R/MediaBox[0 0 200 200]>>endobj\n"
                                 "4 0 obj<</CreationDate(" + data.toLatin1() + ")>>endobj\n"
                                 "trailer<</Size 5/Root 1 0 R/Info 4 0 R>>\n%%EOF\n";
        const QString saida = p.caminho(nome);
        int c = -1;
        teste::rodar("qpdf", {p.escrever("bruto-" + nome, bruto), saida}, &c);
        // Exit code 3 means that qpdf succeeded with warnings, which is expected for this input.
        // Any other failure returns an empty name, caught by the assertions below.
        return c == 0 || c == 3 ? saida : QString();
    };
    const QString tarde = pdf_com_data("tarde.pdf", "D:20240315143000-03'00'");
    const QString cedo = pdf_com_data("cedo.pdf", "D:20230101090500Z");
    ASSERT_FALSE(tarde.isEmpty());
    ASSERT_FALSE(cedo.isEmpty());
    const QString semdata = p.escrever("semdata.pdf", amostra::pdf_numerado(1));
    const QString foto1 = p.escrever("foto1.jpg", "x");
    const QString foto2 = p.escrever("foto2.jpg", "y");
    const QString ilegivel = p.escrever("danificado.pdf", "%PDF-1.4 lixo");
    QFile(semdata).open(QIODevice::ReadWrite);
    QFile f(semdata);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    // A known modification time, needed because this PDF is dated by its file. setFileTime works
    // on an open file.
    f.setFileTime(QDateTime(QDate(2025, 6, 1), QTime(8, 0)), QFileDevice::FileModificationTime);
    f.close();
    // Gives both photos the same date, so that their order in the result depends on the input
    // order alone.
    auto camera = [&](const QString& c) -> std::optional<QString> {
        if (c == foto1 || c == foto2) return QStringLiteral("10/10/2023 10:10");
        return std::nullopt;
    };
    EXPECT_EQ(data_do_documento(tarde, camera), std::make_pair(QString("15/03/2024 14:30"), QString("criação do PDF")));
    EXPECT_EQ(data_do_documento(semdata, camera), std::make_pair(QString("01/06/2025 08:00"), QString("modificação do arquivo")));
    // Only the source is compared, since the file's time is the moment the test wrote it.
    EXPECT_EQ(data_do_documento(ilegivel, camera).second, QString("modificação do arquivo"));

    // foto2 is passed before foto1 and must stay before it, even though the names would sort the
    // other way.
    const ResultadoCronologia r =
        gerar_cronologia({tarde, foto2, semdata, cedo, foto1}, p.caminho("cron.pdf"), QStringLiteral("Caso X"), camera);
    ASSERT_EQ(r.itens.size(), 5u);
    QStringList ordem;
    for (const DocumentoCronologia& d : r.itens) ordem << d.nome;
    // Equal dates keep the order given.
    EXPECT_EQ(ordem, QStringList({"cedo.pdf", "foto2.jpg", "foto1.jpg", "tarde.pdf", "semdata.pdf"}));
    EXPECT_EQ(r.periodo, QString("01/01/2023 09:05 a 01/06/2025 08:00"));
    conferir_qpdf(p.caminho("cron.pdf"));
    const QString t = teste::texto_pdf(p.caminho("cron.pdf"));
    EXPECT_TRUE(t.contains("5 documento(s) · período de 01/01/2023 09:05 a 01/06/2025 08:00")) << t.toStdString();
    // itens[1] is foto2.jpg, a single byte, hence 0 KB. The report prints the first 16 digits of
    // the digest.
    EXPECT_TRUE(t.contains("data obtida de: captura da câmera · 0 KB · SHA-256 " + r.itens[1].hash.left(16)))
        << t.toStdString();

    // An empty list is accepted: the report is still written, with a dash as its period. A path
    // that does not exist makes the call throw.
    const ResultadoCronologia vazio = gerar_cronologia({}, p.caminho("vazio.pdf"), {}, camera);
    EXPECT_EQ(vazio.periodo, QString("—"));
    EXPECT_TRUE(teste::texto_pdf(p.caminho("vazio.pdf")).contains("CRONOLOGIA DE DOCUMENTOS"));
    EXPECT_THROW(gerar_cronologia({p.caminho("nao-existe.pdf")}, p.caminho("x.pdf"), {}, camera), Erro);
}

TEST(Cronologia, FotoSemDataEDataZeradaCaemNaDataDoArquivo) {
    teste::Pasta p;
    // A camera without a clock writes zeros.
    const QString zerada = p.caminho("zerada.jpg");
    // copy() gives an image of its own on which metadata can be set before the JPEG is written.
    vips::VImage img = vips::VImage::black(8, 8, vips::VImage::option()->set("bands", 3)).copy();
    img.set("exif-ifd2-DateTimeOriginal", "0000:00:00 00:00:00");
    img.write_to_file(zerada.toUtf8().constData());
    // Goes through the command line, so the program's own camera reader meets the zeros.
    const teste::Execucao x = teste::rodar_arquedoc({"run", "cronologia", zerada, p.escrever("nota.txt", "x"), "-o", p.caminho("c.pdf")});
    ASSERT_EQ(x.codigo, 0) << x.erros.toStdString();
    const QString t = teste::texto_pdf(p.caminho("c.pdf"));
    EXPECT_TRUE(t.contains("Cronologia de documentos")) << t.toStdString();
    EXPECT_TRUE(t.contains("data obtida de: modificação do arquivo")) << t.toStdString();
    // nota.txt is dated by its file as well, so it is this check that shows the photo's zeros were
    // not taken as a date.
    EXPECT_FALSE(t.contains("00/00/0000")) << t.toStdString();
}
