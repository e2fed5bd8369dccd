/*
 * Checks the SHA-256 helper and the processing certificate by producing real files and reading
 * them back. A test writes inputs into a temporary teste::Pasta, calls gerar_certidao and hands
 * the PDF to ler_pdf, whose DocumentoPdf lists lines with text, font, size, page and position.
 * Expected digests come from the external sha256sum program, so the hash code is not judged by
 * itself. The helpers titulos and secao cut the flat list into headings and section bodies, with
 * RODAPE marking where the last section ends. Heights are measured upward, so a line further down
 * the page has a smaller base_mm.
 */
#include "apoio/apoio.h"
#include "certidao_leitura.h"

#include "comum/arquivos.h"
#include "comum/constantes.h"
#include "comum/erro.h"
#include "comum/relatorio.h"
#include "comum/sistema.h"
#include "pdf/certidao.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <gtest/gtest.h>

using arquedoc::Erro;
using arquedoc::gerar_certidao;
using arquedoc::hash_arquivo;
using teste::certidao::DocumentoPdf;
using teste::certidao::LinhaPdf;

namespace {

// Digest of zero bytes, which files written without content must produce.
const QString SHA_VAZIO = QStringLiteral("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
// Wide enough for rounding in the PDF, yet far below the 1 mm that separates the 4.5 and 5.5 steps
// checked below.
constexpr double TOLERANCIA = 0.15;  // mm

// The same seed gives the same bytes on each run, so a failing case can be repeated. A length of 0
// gives an empty array; otherwise the loop must fill every position, because the buffer starts
// uninitialized.
QByteArray aleatorio(qsizetype n, quint32 semente) {
    QRandomGenerator g(semente);
    QByteArray b(n, Qt::Uninitialized);
    for (qsizetype i = 0; i < n; ++i) b[i] = char(g.bounded(256));
    return b;
}

// Independent reference for hash_arquivo. The program prints the digest and then the file name, so
// the first 64 characters are the hex digits. A non-zero exit marks the test as failed, but the
// function still returns what it read.
QString sha256sum(const QString& caminho) {
    int codigo = -1;
    const QByteArray saida = teste::rodar(QStringLiteral("sha256sum"), {caminho}, &codigo);
    EXPECT_EQ(codigo, 0);
    return QString::fromLatin1(saida.left(64));
}

// Collects the numbered section headings in page order. The bold font is required as well as the
// "4. " pattern, so ordinary text that starts with a digit and a dot is not counted. The pointers
// refer into d.linhas and are valid only while d lives.
std::vector<const LinhaPdf*> titulos(const DocumentoPdf& d) {
    std::vector<const LinhaPdf*> r;
    static const QRegularExpression secao(QStringLiteral("^\\d\\. "));
    for (const LinhaPdf& l : d.linhas)
        if (secao.match(l.texto).hasMatch() && l.fonte == u"Helvetica-Bold") r.push_back(&l);
    return r;
}

// Footer text line by line, exactly as it is broken on the page. The first entry also ends the
// last section in secao, and the first and last are used to measure the footer's height.
const QStringList RODAPE = {
    QStringLiteral("O código SHA-256 é uma impressão digital do arquivo: qualquer alteração,"),
    QStringLiteral("por menor que seja, produz um código completamente diferente. Conferindo"),
    QStringLiteral("o hash do arquivo recebido com o registrado acima, verifica-se se houve"),
    QStringLiteral("modificação posterior ao processamento aqui certificado."),
    QStringLiteral("Documento gerado automaticamente por ARQUEDOC v3.0."),
};

// Lines between a heading and the next heading (or the footer).
QStringList secao(const DocumentoPdf& d, const QString& titulo) {
    // Stays empty when the heading is not found, so a missing section shows up as a failed
    // comparison in the caller.
    QStringList r;
    bool dentro = false;
    for (const LinhaPdf& l : d.linhas) {
        // The order of the three checks matters. The end test comes before the append, which keeps
        // the next heading out, and the flag is set last, which keeps the section's own heading
        // out. Size 10 bold identifies a section heading.
        if (dentro && ((l.fonte == u"Helvetica-Bold" && l.tamanho == 10) || l.texto == RODAPE.first())) break;
        if (dentro) r << l.texto;
        if (l.texto == titulo) dentro = true;
    }
    return r;
}

}  // namespace

TEST(HashArquivo, ConfereComSha256sumNasFronteirasDoBloco) {
    teste::Pasta pasta;
    // Lengths fall just below, on and just above 65536 bytes, plus 3 * 65536 + 17 = 196625, which
    // leaves a short remainder after three full pieces. An error in joining pieces or in handling
    // the last one changes the digest.
    for (qsizetype tamanho : {0, 1, 65535, 65536, 65537, 3 * 65536 + 17}) {
        SCOPED_TRACE(tamanho);
        const QString c = pasta.escrever(QStringLiteral("f%1.bin").arg(tamanho), aleatorio(tamanho, quint32(tamanho) + 7));
        const QString h = hash_arquivo(c);
        // Checked apart from the value, so that two empty strings cannot pass as equal digests.
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{64}$")).match(h).hasMatch()) << h.toStdString();
        EXPECT_EQ(h, sha256sum(c));
    }
    EXPECT_EQ(hash_arquivo(pasta.escrever(QStringLiteral("vazio"), {})), SHA_VAZIO);
}

TEST(HashArquivo, FalhaQuandoNaoConsegueLer) {
    teste::Pasta pasta;
    EXPECT_THROW(hash_arquivo(pasta.caminho(QStringLiteral("nao existe.pdf"))), Erro);
    // A folder exists but cannot be read as a file, which is a different failure from the missing
    // path above.
    QDir().mkpath(pasta.caminho(QStringLiteral("uma pasta")));
    // The exception is caught by hand because its message must name the path. FAIL leaves the test
    // if nothing was thrown.
    try {
        hash_arquivo(pasta.caminho(QStringLiteral("uma pasta")));
        FAIL() << "uma pasta não tem impressão digital";
    } catch (const Erro& e) {
        EXPECT_TRUE(e.mensagem().contains(QStringLiteral("uma pasta"))) << e.what();
    }
}

TEST(Certidao, RegistraOperacaoArquivosParametrosEObservacoes) {
    teste::Pasta pasta;
    // 12595 / 1024 is 12.2998, shown as 12.3 KB. Cutting the digits off would show 12.2 and
    // dividing by 1000 would show 12.6, so this length tells the three apart.
    const QString contrato = pasta.escrever(QStringLiteral("contrato.pdf"), aleatorio(12595, 1));  // 12.299 KB
    const QString vazio = pasta.escrever(QStringLiteral("vazio.txt"), {});
    const QString saida = pasta.escrever(QStringLiteral("saida final.pdf"), aleatorio(2048, 2));
    const QString destino = pasta.caminho(QStringLiteral("certidão.pdf"));

    const QString r = gerar_certidao(QStringLiteral("Conferência — ação nº 5"), {contrato, vazio}, {saida},
                                     {{QStringLiteral("Perfil"), QStringLiteral("TJSP / e-SAJ")}, {QStringLiteral("Folhas"), QStringLiteral("12")}},
                                     destino, QStringLiteral("Juntada em 05/03/2026."));
    EXPECT_EQ(r, destino);
    const DocumentoPdf d = teste::certidao::ler_pdf(destino);
    // The list below assumes one page, and so do the heights, which start again at the top of each
    // page.
    ASSERT_EQ(d.paginas, 1);

    // The complete text in reading order, so an extra, missing or moved line fails. Index 4 holds
    // a marker in place of the time of generation, which cannot be known beforehand.
    QStringList esperado = {
        QStringLiteral("CERTIDÃO DE PROCESSAMENTO DIGITAL"),
        arquedoc::APP_NOME + QStringLiteral(" v") + arquedoc::VERSAO + QStringLiteral(" — ") + arquedoc::AUTOR,
        QStringLiteral("1. OPERAÇÃO REALIZADA"),
        QStringLiteral("Operação: Conferência — ação nº 5"),
        QStringLiteral("<data>"),
        QStringLiteral("Máquina: ") + arquedoc::nome_do_computador(),
        QStringLiteral("Sistema: ") + arquedoc::nome_do_sistema(),
        QStringLiteral("2. ARQUIVO(S) DE ORIGEM"),
        QStringLiteral("Arquivo: contrato.pdf"),
        QStringLiteral("Caminho: ") + contrato,
        QStringLiteral("Tamanho: 12.3 KB"),
        QStringLiteral("SHA-256: ") + sha256sum(contrato),
        QStringLiteral("Arquivo: vazio.txt"),
        QStringLiteral("Caminho: ") + vazio,
        QStringLiteral("Tamanho: 0.0 KB"),
        QStringLiteral("SHA-256: ") + SHA_VAZIO,
        QStringLiteral("3. ARQUIVO(S) GERADO(S)"),
        QStringLiteral("Arquivo: saida final.pdf"),
        QStringLiteral("Caminho: ") + saida,
        QStringLiteral("Tamanho: 2.0 KB"),
        QStringLiteral("SHA-256: ") + sha256sum(saida),
        QStringLiteral("4. PARÂMETROS APLICADOS"),
        QStringLiteral("Perfil: TJSP / e-SAJ"),
        QStringLiteral("Folhas: 12"),
        QStringLiteral("5. OBSERVAÇÕES"),
        QStringLiteral("Juntada em 05/03/2026."),
    };
    esperado += RODAPE;
    QStringList lido = d.textos();
    // Must stop the test on a mismatch, since lido[4] is read next. The count is 26 lines plus the
    // 5 of the footer.
    ASSERT_EQ(lido.size(), esperado.size()) << lido.join(QChar('\n')).toStdString();
    // Only the form of the date line can be checked; it is then replaced by the marker so the
    // whole lists can be compared.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Data e hora: \\d\\d/\\d\\d/\\d{4} às \\d\\d:\\d\\d:\\d\\d$")).match(lido[4]).hasMatch())
        << lido[4].toStdString();
    lido[4] = QStringLiteral("<data>");
    EXPECT_EQ(lido, esperado);

    // Placement: the title at the top margin, the fixed steps down the page, file
    // details indented, labels grey and values black in the same face.
    auto linha = [&](const QString& prefixo) {
        // Returns a copy, and an empty LinhaPdf when nothing matches, so a missing line is
        // reported as a failure and the later checks still run without a null pointer. With
        // repeated prefixes such as "Caminho: " it is the first file's line that gets measured.
        const LinhaPdf* l = d.primeira(prefixo);
        EXPECT_NE(l, nullptr) << prefixo.toStdString();
        return l ? *l : LinhaPdf{};
    };
    EXPECT_NEAR(linha(QStringLiteral("CERTIDÃO")).base_mm, 277.0, TOLERANCIA);
    EXPECT_EQ(linha(QStringLiteral("CERTIDÃO")).tamanho, 14);
    EXPECT_NEAR(linha(QStringLiteral("ARQUEDOC v")).base_mm, 271.0, TOLERANCIA);
    EXPECT_NEAR(linha(QStringLiteral("1. ")).base_mm, 259.0, TOLERANCIA);
    EXPECT_NEAR(linha(QStringLiteral("Operação:")).base_mm, 253.5, TOLERANCIA);
    // 253.5 - 230.5 = 23 mm, the room taken by the four lines of section 1 and the gap before the
    // next heading.
    EXPECT_NEAR(linha(QStringLiteral("2. ")).base_mm, 230.5, TOLERANCIA);
    EXPECT_NEAR(linha(QStringLiteral("Arquivo: contrato")).esquerda_mm, 20.0, TOLERANCIA);
    EXPECT_NEAR(linha(QStringLiteral("Caminho: ")).esquerda_mm, 26.0, TOLERANCIA);
    // The first file starts at 230.5 - 5.5 = 225 mm. Its four lines take 4 * 5 = 20 mm and the gap
    // after it 2 mm, which puts the second file at 203 mm.
    EXPECT_NEAR(linha(QStringLiteral("Arquivo: vazio")).base_mm, 230.5 - 5.5 - 4 * 5 - 2, TOLERANCIA);
    EXPECT_EQ(linha(QStringLiteral("SHA-256: ")).tamanho, 9);
    // The value starts 4 pt after its label ("SHA-256: " with its blank, indented).
    {
        // Used only to measure text with the report's own font metrics; it produces no document.
        arquedoc::Relatorio medida;
        const LinhaPdf l = linha(QStringLiteral("SHA-256: "));
        // The line must consist of two separately placed pieces, label and value, before the
        // second start is read. The 4 pt gap is about 1.4 mm, well above the tolerance, so its
        // absence would be noticed.
        ASSERT_EQ(l.inicios_mm.size(), 2u);
        EXPECT_NEAR(l.inicios_mm[1], 26.0 + arquedoc::pt_para_mm(medida.largura_pt(QStringLiteral("SHA-256: "), arquedoc::Fonte::Normal, 9) + 4.0),
                    TOLERANCIA);
    }
    EXPECT_EQ(linha(RODAPE.first()).tamanho, 7.5);
}

TEST(Certidao, MesmoArquivoListadoDuasVezes) {
    teste::Pasta pasta;
    const QString a = pasta.escrever(QStringLiteral("peça.pdf"), aleatorio(5000, 3));
    const QString destino = pasta.caminho(QStringLiteral("c.pdf"));
    // Both entries must survive: the list is not reduced to distinct paths, and each entry carries
    // its own digest line.
    gerar_certidao(QStringLiteral("Teste"), {a, a}, {}, {}, destino);
    const DocumentoPdf d = teste::certidao::ler_pdf(destino);
    EXPECT_EQ(d.comecando(QStringLiteral("Arquivo: peça.pdf")).size(), 2u);
    const auto hashes = d.comecando(QStringLiteral("SHA-256: "));
    ASSERT_EQ(hashes.size(), 2u);
    EXPECT_EQ(hashes[0]->texto, QStringLiteral("SHA-256: ") + sha256sum(a));
    EXPECT_EQ(hashes[1]->texto, hashes[0]->texto);
}

TEST(Certidao, CaminhoLongoPerdeOFinalENomeFicaNaLinhaDoArquivo) {
    teste::Pasta pasta;
    // Long enough to overrun the line width whatever the temporary folder is called, with the cut
    // falling before the file name.
    const QString fundo = QStringLiteral("processo de indenização por danos morais e materiais/volume principal com anexos digitalizados/"
                                         "documentos juntados pela parte autora na fase de instrução");
    const QString nome = QStringLiteral("laudo pericial complementar.pdf");
    const QString a = pasta.escrever(fundo + QChar('/') + nome, "laudo");
    const QString destino = pasta.caminho(QStringLiteral("c.pdf"));
    gerar_certidao(QStringLiteral("Teste"), {a}, {}, {}, destino);
    const DocumentoPdf d = teste::certidao::ler_pdf(destino);

    ASSERT_NE(d.primeira(QStringLiteral("Arquivo: ")), nullptr);
    EXPECT_EQ(d.primeira(QStringLiteral("Arquivo: "))->texto, QStringLiteral("Arquivo: ") + nome);
    const LinhaPdf* caminho = d.primeira(QStringLiteral("Caminho: "));
    ASSERT_NE(caminho, nullptr);
    // "Caminho: " is 9 characters long, so this leaves the path as displayed.
    const QString mostrado = caminho->texto.mid(9);
    EXPECT_TRUE(a.startsWith(mostrado)) << mostrado.toStdString();
    // Together with the prefix check, this proves that text was really cut off at the end; a path
    // that fitted would satisfy the prefix check alone.
    EXPECT_LT(mostrado.size(), a.size());
    EXPECT_FALSE(mostrado.contains(QStringLiteral("laudo")));
    EXPECT_FALSE(mostrado.endsWith(QStringLiteral("...")) || mostrado.endsWith(QChar(0x2026)));
    // Cut at the right margin, not short of it.
    EXPECT_LE(caminho->direita_mm, 190.0 + TOLERANCIA);
    // The 3 mm leave room for the character that no longer fitted. Anything shorter would mean the
    // path was cut too early.
    EXPECT_GT(caminho->direita_mm, 190.0 - 3.0);
}

TEST(Certidao, ArquivosDesaparecidosContinuamRegistrados) {
    teste::Pasta pasta;
    // Both paths are only built, and neither file is created. A missing file is a recorded
    // situation, not an error.
    const QString sumiu = pasta.caminho(QStringLiteral("original.pdf"));
    const QString gerado = pasta.caminho(QStringLiteral("gerado.pdf"));
    const QString destino = pasta.caminho(QStringLiteral("c.pdf"));
    gerar_certidao(QStringLiteral("Teste"), {sumiu}, {gerado}, {}, destino);
    const DocumentoPdf d = teste::certidao::ler_pdf(destino);
    const QString situacao = QStringLiteral("Situação: arquivo não encontrado no momento da certidão");
    // secao returns the full body, so a size or digest line beside the status line would fail
    // here.
    EXPECT_EQ(secao(d, QStringLiteral("2. ARQUIVO(S) DE ORIGEM")),
              (QStringList{QStringLiteral("Arquivo: original.pdf"), QStringLiteral("Caminho: ") + sumiu, situacao}));
    EXPECT_EQ(secao(d, QStringLiteral("3. ARQUIVO(S) GERADO(S)")),
              (QStringList{QStringLiteral("Arquivo: gerado.pdf"), QStringLiteral("Caminho: ") + gerado, situacao}));
    EXPECT_TRUE(d.comecando(QStringLiteral("SHA-256")).empty());
}

TEST(Certidao, ArquivoIlegivelFalhaSemDeixarCertidao) {
    teste::Pasta pasta;
    // The readable file comes first in the list, so the failure arises with a valid entry ahead of
    // it.
    const QString bom = pasta.escrever(QStringLiteral("bom.pdf"), "x");
    const QString ilegivel = pasta.caminho(QStringLiteral("pasta.pdf"));
    // A folder under a .pdf name: it exists, so it does not count as missing, but it has no
    // content to hash and the call must throw.
    QDir().mkpath(ilegivel);
    const QString destino = pasta.caminho(QStringLiteral("c.pdf"));
    EXPECT_THROW(gerar_certidao(QStringLiteral("Teste"), {bom, ilegivel}, {}, {}, destino), Erro);
    EXPECT_FALSE(QFileInfo::exists(destino));
    // Hidden files are listed too, so a temporary file left behind by the failed call would show
    // up. The folder pasta.pdf is left out by QDir::Files.
    EXPECT_EQ(QDir(pasta.caminho()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("bom.pdf")});
}

TEST(Certidao, DestinoQueNaoPodeSerGravadoFalha) {
    teste::Pasta pasta;
    const QString a = pasta.escrever(QStringLiteral("a.pdf"), "x");
    // The parent folder is missing and must not be created silently. The error has to carry the
    // full destination path.
    const QString destino = pasta.caminho(QStringLiteral("não existe/c.pdf"));
    try {
        gerar_certidao(QStringLiteral("Teste"), {a}, {}, {}, destino);
        FAIL() << "a pasta do destino não existe";
    } catch (const Erro& e) {
        EXPECT_TRUE(e.mensagem().contains(destino)) << e.what();
    }
}

TEST(Certidao, DestinoPadraoSobrescritaERecusaDeEntrada) {
    teste::Pasta pasta;
    const QString a = pasta.escrever(QStringLiteral("a.pdf"), "conteudo original");
    // Two dots in the name show that only the last suffix is dropped: "volume.final.pdf" gives
    // "volume.final - certidao.pdf".
    const QString volume = pasta.escrever(QStringLiteral("volume.final.pdf"), "v");

    // Beside the first output, under its name.
    EXPECT_EQ(gerar_certidao(QStringLiteral("T"), {a}, {volume}), pasta.caminho(QStringLiteral("volume.final - certidao.pdf")));
    EXPECT_TRUE(QFileInfo::exists(pasta.caminho(QStringLiteral("volume.final - certidao.pdf"))));

    // Without outputs, in the current folder.
    const QString antes = QDir::currentPath();
    QDir().mkpath(pasta.caminho(QStringLiteral("atual")));
    ASSERT_TRUE(QDir::setCurrent(pasta.caminho(QStringLiteral("atual"))));
    QString r;
    // Catching any exception here guarantees that the next line puts the old folder back. r is
    // declared outside because the macro has its own scope.
    EXPECT_NO_THROW(r = gerar_certidao(QStringLiteral("T"), {a}, {}));
    QDir::setCurrent(antes);
    // Canonical paths are compared because the temporary folder may be reached through a symbolic
    // link, which would make equal files look different. Without an output to name it after, the
    // base name is "certidao".
    EXPECT_EQ(QFileInfo(r).canonicalFilePath(),
              QFileInfo(pasta.caminho(QStringLiteral("atual/certidao - certidao.pdf"))).canonicalFilePath());

    // An existing file at the destination is replaced.
    const QString destino = pasta.escrever(QStringLiteral("c.pdf"), "antigo");
    gerar_certidao(QStringLiteral("T"), {a}, {}, {}, destino);
    EXPECT_TRUE(teste::texto_pdf(destino).contains(QStringLiteral("CERTIDÃO DE PROCESSAMENTO DIGITAL")));

    // The certificate never replaces a file it certifies.
    EXPECT_THROW(gerar_certidao(QStringLiteral("T"), {a}, {}, {}, a), Erro);
    EXPECT_THROW(gerar_certidao(QStringLiteral("T"), {a}, {volume}, {}, volume), Erro);
    // Read after both refusals, to show that the input was not truncated before the check.
    EXPECT_EQ(arquedoc::ler_arquivo(a), QByteArray("conteudo original"));
}

TEST(Certidao, ObservacoesEmParagrafosPreenchidosAteAMargem) {
    teste::Pasta pasta;
    const QString a = pasta.escrever(QStringLiteral("a.pdf"), "x");
    QStringList palavras;
    // Every third word is long and numbered, the others are short, so the lines break at varied
    // widths and a lost or swapped word is visible.
    for (int i = 0; i < 70; ++i) palavras << (i % 3 ? QStringLiteral("ação") : QStringLiteral("testemunhal%1").arg(i));
    // Three paragraphs, with empty lines, a line of blanks ending in a carriage return, runs of
    // blanks and a tab between them. Each run must shrink to one blank and the empty lines must
    // vanish.
    const QString obs = QStringLiteral("Primeiro parágrafo.\n\n\n   \r\nSegundo   com\tbrancos   demais.\n") + palavras.join(QStringLiteral("  ")) + QChar('\n');
    const QString destino = pasta.caminho(QStringLiteral("c.pdf"));
    gerar_certidao(QStringLiteral("T"), {a}, {}, {}, destino, obs);
    const DocumentoPdf d = teste::certidao::ler_pdf(destino);

    // Fixed numbering: no parameters section, observations still 5.
    EXPECT_EQ(d.primeira(QStringLiteral("4. ")), nullptr);
    const QStringList linhas = secao(d, QStringLiteral("5. OBSERVAÇÕES"));
    // Two short paragraphs and at least two lines of the long one; with fewer, the check for full
    // lines below would not run at all.
    ASSERT_GE(linhas.size(), 4);
    EXPECT_EQ(linhas[0], QStringLiteral("Primeiro parágrafo."));
    EXPECT_EQ(linhas[1], QStringLiteral("Segundo com brancos demais."));
    // Joining the wrapped lines must give back the 70 words in order, so none was split, dropped
    // or repeated.
    EXPECT_EQ(linhas.mid(2).join(QChar(' ')), palavras.join(QChar(' ')));

    // No empty lines between paragraphs, every line inside the margins, and each line
    // as full as it can be: its next word would not have fitted.
    arquedoc::Relatorio medida;
    // Text width between the margins: 190 - 20 = 170 mm.
    const double util_pt = arquedoc::mm_para_pt(170.0);
    const LinhaPdf* titulo = d.primeira(QStringLiteral("5. "));
    ASSERT_NE(titulo, nullptr);
    // secao gives text alone, so the same lines are picked again with their positions. Comparing
    // addresses keeps what follows the heading, since titulo points into the same d.linhas.
    std::vector<const LinhaPdf*> obs_linhas;
    for (const LinhaPdf& l : d.linhas)
        if (&l > titulo && linhas.contains(l.texto)) obs_linhas.push_back(&l);
    ASSERT_EQ(obs_linhas.size(), size_t(linhas.size()));
    EXPECT_NEAR(obs_linhas[0]->base_mm, titulo->base_mm - 5.5, TOLERANCIA);
    for (size_t i = 0; i < obs_linhas.size(); ++i) {
        EXPECT_NEAR(obs_linhas[i]->esquerda_mm, 20.0, TOLERANCIA);
        EXPECT_LE(obs_linhas[i]->direita_mm, 190.0 + TOLERANCIA);
        if (i + 1 < obs_linhas.size()) {
            EXPECT_NEAR(obs_linhas[i]->base_mm - obs_linhas[i + 1]->base_mm, 4.5, TOLERANCIA);
            // The first two lines are whole paragraphs and may end early, and the last line has no
            // successor, so only the lines of the third paragraph in between must be full.
            if (i >= 2) {
                const QString proxima = obs_linhas[i + 1]->texto.section(QChar(' '), 0, 0);
                EXPECT_GT(medida.largura_pt(obs_linhas[i]->texto + QChar(' ') + proxima, arquedoc::Fonte::Normal, 9), util_pt);
            }
        }
    }
}

// Many files push the sections onto further pages; the thresholds hold wherever the
// breaks fall, so the counts below move every heading and the footer along the page.
TEST(Certidao, QuebrasDePaginaRespeitamOsLimites) {
    teste::Pasta pasta;
    QStringList arquivos;
    // Sizes from 0 to 500 bytes; doc0.pdf is empty.
    for (int i = 0; i < 6; ++i) arquivos << pasta.escrever(QStringLiteral("doc%1.pdf").arg(i), aleatorio(100 * i, quint32(i)));
    const QRegularExpression secao(QStringLiteral("^\\d\\. "));

    struct Caso {
        int entradas, saidas, parametros;
        QString observacoes;
    };
    std::vector<Caso> casos;
    // 6 * 9 = 54 combinations. Each extra note adds one 4.5 mm line, which shifts the footer in
    // small steps across the page limit. For n = 3 and k = 2 the case has 3 inputs, no outputs, 1
    // parameter and 2 notes.
    for (int n = 1; n <= 6; ++n)
        for (int k = 0; k <= 8; ++k) {
            QStringList notas;
            for (int i = 0; i < k; ++i) notas << QStringLiteral("Nota %1.").arg(i + 1);
            casos.push_back({n, n % 3, (n + k) % 4, notas.join(QChar('\n'))});
        }
    // 40 inputs at 22 mm each need 880 mm, while a page offers 277 - 38 = 239 mm, so at least four
    // pages are required.
    casos.push_back({40, 3, 5, QStringLiteral("Fim.")});
    int rodapes_movidos = 0;

    for (const Caso& c : casos) {
        SCOPED_TRACE(QStringLiteral("%1 entradas, %2 saídas, %3 parâmetros").arg(c.entradas).arg(c.saidas).arg(c.parametros).toStdString());
        QStringList entradas, saidas;
        // The six files are reused in turn, which is enough because repeated paths are listed
        // again.
        for (int i = 0; i < c.entradas; ++i) entradas << arquivos[i % arquivos.size()];
        for (int i = 0; i < c.saidas; ++i) saidas << arquivos[(i + 1) % arquivos.size()];
        arquedoc::Parametros parametros;
        for (int i = 0; i < c.parametros; ++i) parametros.emplace_back(QStringLiteral("Etapa %1").arg(i + 1), QStringLiteral("aplicada"));
        const QString destino = pasta.caminho(QStringLiteral("certidao.pdf"));
        gerar_certidao(QStringLiteral("Teste"), entradas, saidas, parametros, destino, c.observacoes);
        const DocumentoPdf d = teste::certidao::ler_pdf(destino);

        EXPECT_EQ(d.comecando(QStringLiteral("Arquivo: ")).size(), size_t(c.entradas + c.saidas));
        // Sections 1 to 3 appear even with no outputs; 4 and 5 depend on there being parameters
        // and observations.
        EXPECT_EQ(titulos(d).size(), size_t(3 + (c.parametros ? 1 : 0) + (c.observacoes.isEmpty() ? 0 : 1)));
        // A heading at 50 mm still has its first line at 44.5 mm, above the 38 mm limit for body
        // text, so it is not left alone at the foot of a page.
        for (const LinhaPdf* t : titulos(d)) EXPECT_GE(t->base_mm, 50.0 - TOLERANCIA) << t->texto.toStdString();
        for (const LinhaPdf& l : d.linhas) {
            if (l.tamanho == 9) { EXPECT_GE(l.base_mm, 38.0 - TOLERANCIA) << l.texto.toStdString(); }
        }

        // The footer stays together and starts no lower than 44 mm.
        const LinhaPdf* primeira = d.primeira(RODAPE.first());
        const LinhaPdf* ultima = d.primeira(RODAPE.last());
        ASSERT_TRUE(primeira && ultima);
        EXPECT_EQ(primeira->pagina, ultima->pagina);
        // Pages are counted from 0, so this is the last one.
        EXPECT_EQ(primeira->pagina, d.paginas - 1);
        EXPECT_GE(primeira->base_mm, 44.0 - TOLERANCIA);
        // Five lines have four gaps, yet the distance is five steps of 3.8 mm, or 19 mm, so one
        // extra step lies within the footer. Starting at 44 mm it ends at 25 mm.
        EXPECT_NEAR(primeira->base_mm - ultima->base_mm, 5 * 3.8, TOLERANCIA);
        if (primeira->base_mm > 277.0 - TOLERANCIA) ++rodapes_movidos;

        // Each page starts at the top margin, and a page is only left when it is full.
        for (int p = 0; p < d.paginas; ++p) {
            // Starting values that any line replaces. A page without lines would keep topo at 0
            // and fail the check for the top margin.
            double topo = 0, fundo = 1e9;
            for (const LinhaPdf& l : d.linhas)
                if (l.pagina == p) {
                    topo = std::max(topo, l.base_mm);
                    fundo = std::min(fundo, l.base_mm);
                }
            EXPECT_NEAR(topo, 277.0, TOLERANCIA) << "página " << p + 1;
            // The last page is exempt, because it ends wherever the footer does.
            if (p + 1 < d.paginas) { EXPECT_LT(fundo, 57.0) << "página " << p + 1; }
        }
        if (c.entradas == 40) { EXPECT_GE(d.paginas, 4); }
    }
    // Guards the test itself: without such a case, the rule that the footer moves as a whole would
    // not have been exercised.
    EXPECT_GT(rodapes_movidos, 0) << "nenhum caso levou o rodapé inteiro para uma página nova";
}
