// The scanned case file to Markdown: outputs, folios, filings, split, masking, the
// layer detection, bad input, and the tool through both front doors.
#include "legal/processo_digitalizado.h"

#include "apoio/apoio.h"
#include "app/tarefa.h"
#include "comum/documentos.h"
#include "comum/erro.h"
#include "ferramentas.h"
#include "legal/autos_apoio.h"
#include "pdf/ocr.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>
#include <random>

// Converts generated PDF case files to Markdown and checks both the returned result and the text
// of the files on disk. The path under test runs from the pages through frame detection, cleaning,
// folio reading and splitting into filings, to a complete file, one file or more per filing, an
// index and a quality report. Folio correction and the judgement of the text layer are also called
// directly with small tables. The last tests reach the same conversion through a tool request and
// through the command line. Random text comes from generators with fixed seeds, and outputs go
// under a temporary folder of each test.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

using namespace arquedoc;

namespace {

// Reads in binary mode and decodes as UTF-8, so line ends and accents are compared exactly as they
// were written.
QString ler(const QString& caminho) {
    QFile f(caminho);
    f.open(QIODevice::ReadOnly);
    return QString::fromUtf8(f.readAll());
}

using teste::frase;
using teste::pagina;

struct Autos {
    teste::Pasta pasta;
    QString pdf;
};

using teste::cinquenta_paginas;

TEST(ProcessoDigitalizado, CinquentaPaginasViramQuatroSaidas) {
    teste::Pasta pasta;
    const QString pdf = cinquenta_paginas(pasta.caminho("autos.pdf"));
    const QString saida = pasta.caminho("autos - markdown");
    QStringList mensagens;
    // The empty braces select the default options; the callback collects the progress messages
    // that are checked further down.
    const ResultadoProcessoDigitalizado r =
        converter_processo_digitalizado(pdf, saida, {}, [&](const QString& m) { mensagens << m; });
    EXPECT_EQ(r.paginas, 50);
    EXPECT_EQ(r.titulos, (QStringList{"Início dos autos", "Contestação", "Sentença"}));
    EXPECT_EQ(r.arquivos_peca, 3);
    // Six is the complete file, three filings, the index and the report, in that order. The
    // positions used below depend on it.
    ASSERT_EQ(r.arquivos.size(), 6);
    EXPECT_EQ(r.arquivos.first(), r.completo);
    EXPECT_EQ(r.arquivos[1], QDir(saida).filePath("01 - Início dos autos.md"));
    EXPECT_EQ(r.arquivos[2], QDir(saida).filePath("02 - Contestação.md"));
    EXPECT_EQ(r.arquivos[4], r.indice);
    EXPECT_EQ(r.arquivos[5], r.relatorio);
    EXPECT_TRUE(mensagens.contains(QStringLiteral("Identificando cabeçalho, rodapé e carimbos...")));
    EXPECT_TRUE(mensagens.contains(QStringLiteral("Limpando página 25 de 50...")));

    const QString completo = ler(r.completo);
    // The two spaces before a line end are a Markdown line break; without them the header fields
    // would run together in one paragraph.
    EXPECT_TRUE(completo.startsWith(QStringLiteral("# Processo 1012345-67.2023.8.26.0100\n\n"
                                                   "**Processo:** 1012345-67.2023.8.26.0100  \n"
                                                   "**Folhas:** 1 a 50  \n**Origem:** autos.pdf  \n"
                                                   "**Convertido por:** ARQUEDOC v3.0\n\n---\n\n`[fls. 1]`\n\n")))
        << completo.left(400).toStdString();
    EXPECT_TRUE(completo.contains(QStringLiteral("\n\n`[fls. 50]`\n\n")));
    EXPECT_TRUE(completo.contains(QStringLiteral("execução fiscal.")));
    // Frame text that must not survive cleaning. The last entry includes the line end because the
    // folio marker also contains "fls. 7", followed there by a bracket.
    for (const char* moldura : {"TRIBUNAL", "COMARCA", "assinado digitalmente", "sptth", "- 3 -", "fls. 7\n"})
        EXPECT_FALSE(completo.contains(QString::fromUtf8(moldura))) << moldura;

    const QString contestacao = ler(r.arquivos[2]);
    // The filing covers folios 10 to 29. With 1 to 9 before it and 30 to 50 after it, the three
    // parts add up to 9 + 20 + 21 = 50 pages, so no page is lost or repeated at a cut.
    EXPECT_TRUE(contestacao.startsWith(QStringLiteral("# Contestação\n\n**Processo:** 1012345-67.2023.8.26.0100  \n"
                                                      "**Folhas:** 10 a 29  \n")));
    EXPECT_TRUE(contestacao.contains(QStringLiteral("`[fls. 10]`\n\nCONTESTAÇÃO")));
    EXPECT_FALSE(contestacao.contains(QStringLiteral("[fls. 9]")));

    const QString indice = ler(r.indice);
    // The expected text stops just before the average quality, which is calculated from the page
    // text and is not fixed here.
    EXPECT_TRUE(indice.startsWith(QStringLiteral("# Índice — Processo 1012345-67.2023.8.26.0100\n\n**Origem:** autos.pdf  \n"
                                                 "**Páginas:** 50  \n**Folhas:** 1 a 50  \n**Peças identificadas:** 3\n\n"
                                                 "| # | Peça | Folhas | Páginas | Qualidade média |\n|---|---|---|---|---|\n"
                                                 "| 01 | Início dos autos | 1 a 9 | 9 | ")))
        << indice.toStdString();
    EXPECT_TRUE(indice.contains(QStringLiteral("| 03 | Sentença | 30 a 50 | 21 | ")));

    const QString qualidade = ler(r.relatorio);
    EXPECT_TRUE(qualidade.startsWith(QStringLiteral("# Qualidade do reconhecimento — 1012345-67.2023.8.26.0100\n\n")));
    // The report must show the same total as the returned result, so the two cannot drift apart.
    EXPECT_TRUE(qualidade.contains(QStringLiteral("**Linhas removidas na limpeza:** %1  ").arg(r.removidas.total())));
    // At least 250 removed lines, an average of five on each page.
    EXPECT_GE(r.removidas.total(), 50 * 5);
    EXPECT_TRUE(qualidade.endsWith(QStringLiteral("\n---\n\nRelatório gerado por ARQUEDOC v3.0.\n")));

    // Threads only change the speed.
    OpcoesProcessoDigitalizado um;
    // One worker is the reference run. It writes to another folder, and the files are compared in
    // pairs, so neither the number of workers nor the output path may show up in the text.
    um.trabalhadores = 1;
    const ResultadoProcessoDigitalizado r1 = converter_processo_digitalizado(pdf, pasta.caminho("um"), um);
    ASSERT_EQ(r1.arquivos.size(), r.arquivos.size());
    for (qsizetype i = 0; i < r.arquivos.size(); ++i) EXPECT_EQ(ler(r1.arquivos[i]), ler(r.arquivos[i])) << i;
}

TEST(ProcessoDigitalizado, FolhaForaDaJanelaNaoArrastaAsSeguintes) {
    const struct {
        // Folios as read, folios after correction, and the pages changed, counted from 1. A folio
        // that falls out of step becomes its neighbour's plus or minus one: 17, 345, 19 gives 18
        // in the middle. A jump is kept when the following pages carry on from it, as in 250, 251,
        // 252.
        std::vector<int> lidas, adotadas, corrigidas;
    } casos[] = {
        {{17, 12}, {17, 18}, {2}},
        {{17, 345, 19, 20}, {17, 18, 19, 20}, {2}},   // "vide fls. 345" read as the stamp
        {{10, 11, 250, 251, 252}, {10, 11, 250, 251, 252}, {}},  // pages missing from the copy: confirmed
        {{5, 5, 6, 16, 17}, {5, 5, 6, 16, 17}, {}},
        {{1, 2, 3000, 4}, {1, 2, 3, 4}, {3}},
        {{345, 2, 3, 4}, {1, 2, 3, 4}, {1}},                // the first page cites a later folio
        {{345, 2, 347, 348}, {345, 346, 347, 348}, {2}},    // an excerpt; page 2 without its stamp
        {{345, 346, 347}, {345, 346, 347}, {}},
        {{17, 12, 13}, {11, 12, 13}, {1}},
    };
    // The two cases starting with 17, 12 show what confirmation does. Alone, 12 is replaced by 18;
    // followed by 13 it is believed, and the first page becomes 11.
    for (const auto& c : casos) {
        std::vector<FolhaCorrigida> corrigidas;
        EXPECT_EQ(_folhas_adotadas(c.lidas, &corrigidas), c.adotadas);
        std::vector<int> paginas;
        // Only page numbers are compared in the table; the values read and adopted are checked
        // through the conversion below.
        for (const FolhaCorrigida& f : corrigidas) paginas.push_back(f.pagina);
        EXPECT_EQ(paginas, c.corrigidas);
    }
    // Through the conversion: the page is listed in the quality report.
    teste::Pasta pasta;
    std::mt19937 g(3);
    std::vector<QStringList> paginas;
    for (int p = 0; p < 6; ++p) {
        QStringList l{frase(g), frase(g)};
        // Placed at the top, this citation is met before the page's own stamp, "fls. 19", so the
        // page is read as 345. Its neighbours, 18 and 20, bring it back to 19.
        if (p == 2) l.prepend(QStringLiteral("Conforme o laudo, vide fls. 345 dos autos principais."));
        l << QStringLiteral("fls. %1").arg(p + 17);
        paginas.push_back(l);
    }
    const ResultadoProcessoDigitalizado r =
        converter_processo_digitalizado(teste::autos_pdf(pasta.caminho("f.pdf"), paginas), pasta.caminho("s"), {});
    ASSERT_EQ(r.folhas_corrigidas.size(), 1u);
    EXPECT_EQ(r.folhas_corrigidas[0].pagina, 3);
    EXPECT_EQ(r.folhas_corrigidas[0].lida, 345);
    EXPECT_EQ(r.folhas_corrigidas[0].adotada, 19);
    const QString q = ler(r.relatorio);
    EXPECT_TRUE(q.contains(QStringLiteral("| Página | Folha lida | Folha adotada |\n|---|---|---|\n| 3 | 345 | 19 |")));
    EXPECT_TRUE(ler(r.completo).contains(QStringLiteral("`[fls. 19]`")));
    // The backticks matter: they limit the check to the page marker, since the sentence that cites
    // folio 345 is content.
    EXPECT_FALSE(ler(r.completo).contains(QStringLiteral("`[fls. 345]`")));
}

TEST(ProcessoDigitalizado, PecaGrandeEmPartesEDocumentosOcultados) {
    teste::Pasta pasta;
    std::mt19937 g(11);
    std::vector<QStringList> paginas;
    for (int p = 0; p < 60; ++p) {
        // The lines run in groups of four, and the first three of each group end in " e", so a
        // sentence does not close there and the lines can be joined into longer paragraphs.
        QStringList l;
        if (p == 0) l << QStringLiteral("Qualificação: CPF 123.456.789-09, CNPJ 12.345.678/0001-90 e 12345678000190.");
        // Ordinary paragraphs of about 3 KB per page.
        for (int i = 0; i < 36; ++i) l << frase(g) + (i % 4 == 3 ? QString() : QStringLiteral(" e"));
        paginas.push_back(l);
    }
    OpcoesProcessoDigitalizado o;
    o.tamanho_maximo_kb = 100;
    o.tarjar = true;
    // The spaces around the number are deliberate. The titles checked below have it trimmed, and
    // it is used although the text has no case number of its own.
    o.processo = QStringLiteral("  0000001-00.2020.8.26.0001 ");
    const ResultadoProcessoDigitalizado r = converter_processo_digitalizado(
        teste::autos_pdf(pasta.caminho("grande.pdf"), paginas, 6), pasta.caminho("s"), o);
    // A single filing goes over the 100 KB limit and is written in three files; the names below
    // get a part number only for that reason.
    ASSERT_EQ(r.arquivos_peca, 3) << r.arquivos.join('\n').toStdString();
    for (int k = 1; k <= 3; ++k) {
        const QString nome = QDir(pasta.caminho("s")).filePath(QStringLiteral("01 - Início dos autos (parte %1).md").arg(k));
        ASSERT_TRUE(QFileInfo::exists(nome)) << nome.toStdString();
        const QString t = ler(nome);
        EXPECT_TRUE(t.contains(QStringLiteral("**Parte:** %1 de 3  \n**Convertido por:**").arg(k)));
        // Size is measured in UTF-8 bytes, where an accented letter takes two, and not in
        // characters. The extra 400 bytes leave room for the header on top of the 102400 of the
        // limit.
        EXPECT_LE(t.toUtf8().size(), 100 * 1024 + 400);
        // Every part repeats the title and the case number, so it can be read without the others.
        EXPECT_TRUE(t.startsWith(QStringLiteral("# Início dos autos\n\n**Processo:** 0000001-00.2020.8.26.0001  \n")));
    }
    // The CNPJ rule runs first: an unformatted CNPJ is never half-masked as a CPF.
    const QString completo = ler(r.completo);
    // Both ways of writing a CNPJ, with punctuation and as 14 plain digits, must end up with the
    // same mask.
    EXPECT_TRUE(completo.contains(
        QStringLiteral("Qualificação: CPF [CPF OCULTADO], CNPJ [CNPJ OCULTADO] e [CNPJ OCULTADO].")));
    EXPECT_FALSE(completo.contains(QStringLiteral("[CPF OCULTADO]90")));
}

TEST(ProcessoDigitalizado, DeteccaoDaCamada) {
    // Up to 30 pages, the sample is the whole document.
    EXPECT_EQ(_amostra_de_paginas(30).size(), 30u);
    // For 100 pages the step is 100 / 30 = 3 in whole numbers, and the sample stops at 30 entries.
    // The last one is page index 87.
    EXPECT_EQ(_amostra_de_paginas(100), (std::vector<int>{0, 3, 6, 9, 12, 15, 18, 21, 24, 27, 30, 33, 36, 39, 42, 45, 48,
                                                        51, 54, 57, 60, 63, 66, 69, 72, 75, 78, 81, 84, 87}));
    const QString nativa = QStringLiteral("O autor requer a citação do réu para contestar a ação no prazo legal de quinze dias.");
    const QString ocr = QStringLiteral("xrtpq aaab cDe tzzzq mmmk PALAVRAOLONGA bbbb kkkx ok");
    // Builds a sample with a chosen number of garbled pages first and clean ones after, so the
    // proportion is the only thing that changes between the cases.
    auto amostra = [&](int ocrs, int total) {
        QStringList t;
        for (int i = 0; i < total; ++i) t << (i < ocrs ? ocr : nativa);
        return _julgar_camada(t, total);
    };
    // Exactly 15 % counts as mixed, and as OCR.
    const DeteccaoCamada quinze = amostra(3, 20);
    EXPECT_TRUE(quinze.misto);
    EXPECT_TRUE(quinze.eh_ocr);
    EXPECT_EQ(quinze.proporcao_ocr, 15);
    EXPECT_TRUE(quinze.motivo.startsWith(QStringLiteral("arquivo misto: 3 de 20 páginas da amostra parecem digitalizadas "
                                                        "(qualidade média ")));
    const DeteccaoCamada quarenta = amostra(4, 10);
    EXPECT_TRUE(quarenta.misto && quarenta.eh_ocr);
    // Two of 20 is 10 %, under the limit: a few bad pages do not turn a native document into a
    // scan.
    const DeteccaoCamada pouca = amostra(2, 20);
    EXPECT_FALSE(pouca.misto || pouca.eh_ocr);
    EXPECT_TRUE(pouca.motivo.startsWith(QStringLiteral("documento nativo — qualidade média do texto "))) << pouca.motivo.toStdString();
    // At 90 % the file counts as scanned throughout and no longer as mixed, so the mixed label has
    // an upper limit as well.
    const DeteccaoCamada digitalizado = amostra(9, 10);
    EXPECT_TRUE(digitalizado.eh_ocr && !digitalizado.misto);
    EXPECT_TRUE(digitalizado.motivo.startsWith(QStringLiteral("digitalizado — qualidade média do texto ")));
    // One page is empty and the other has digits only, so there are no words to judge. The layer
    // is not called OCR, because there is no layer; the reason text is what tells this apart from
    // a native document.
    const DeteccaoCamada vazia = _julgar_camada({QString(), QStringLiteral("1 2")}, 2);
    EXPECT_FALSE(vazia.eh_ocr);
    EXPECT_EQ(vazia.amostra, 2);
    EXPECT_EQ(vazia.motivo, QStringLiteral("sem camada de texto — precisa de OCR"));
}

TEST(ProcessoDigitalizado, MolduraRemanescenteSemPortugues) {
    teste::Pasta pasta;
    std::mt19937 g(5);
    std::vector<QStringList> paginas;
    for (int p = 0; p < 10; ++p) {
        QStringList l;
        for (int i = 0; i < 12; ++i) l << frase(g);
        // Mid-page lines too short to be frame candidates, on six pages of ten.
        if (p < 6) l.insert(6, QStringLiteral("QR 88 XK 7"));
        // Inserted at the same index, this line pushes the previous one down, so the two sit at
        // positions 6 and 7 of 14, away from both ends of the page. They appear on the same six
        // pages, and only the wording separates them.
        if (p < 6) l.insert(6, QStringLiteral("Nada mais."));  // a common word: content, stays
        paginas.push_back(l);
    }
    const ResultadoProcessoDigitalizado r =
        converter_processo_digitalizado(teste::autos_pdf(pasta.caminho("m.pdf"), paginas), pasta.caminho("s"), {});
    // One line on each of the six pages; the second inserted line must not be counted.
    EXPECT_EQ(r.linhas_remanescentes, 6);
    // The reduced form drops digits and spaces and is in lowercase: "QR 88 XK 7" becomes "qrxk".
    EXPECT_TRUE(r.molduras.contains(QStringLiteral("qrxk")));
    EXPECT_FALSE(ler(r.completo).contains(QStringLiteral("QR 88")));
    EXPECT_EQ(ler(r.completo).count(QStringLiteral("Nada mais.")), 6);
}

TEST(ProcessoDigitalizado, PaginaSemTextoNoRelatorioEParadaSemSaida) {
    teste::Pasta pasta;
    std::mt19937 g(9);
    std::vector<QStringList> paginas;
    for (int p = 0; p < 5; ++p) paginas.push_back(p == 2 ? QStringList{QStringLiteral("fls. 3")}
                                                        : QStringList{frase(g), frase(g), QStringLiteral("fls. %1").arg(p + 1)});
    const QString pdf = teste::autos_pdf(pasta.caminho("v.pdf"), paginas);
    const ResultadoProcessoDigitalizado r = converter_processo_digitalizado(pdf, pasta.caminho("s"), {});
    EXPECT_EQ(r.paginas_vazias, 1);
    const QString q = ler(r.relatorio);
    // Page 3 has only its stamp. The folio is still read from it, but the stamp is removed before
    // counting, hence folio 3 with 0 words.
    EXPECT_TRUE(q.contains(QStringLiteral("## Páginas quase sem texto reconhecido\n\n| Página | Folha | Palavras |\n"
                                          "|---|---|---|\n| 3 | 3 | 0 |\n")))
        << q.toStdString();
    // A page left without text gets no folio marker in the complete file.
    EXPECT_FALSE(ler(r.completo).contains(QStringLiteral("[fls. 3]")));
    Pedido pedido;
    pedido.chave = QStringLiteral("processo_md");
    // The result is wrapped in std::any, the form in which a tool hands it over, to check that the
    // summary shown to the user mentions the empty page too.
    const Apresentacao a = apresentar_resultado(registro_de_ferramentas(), std::any(r), pedido);
    EXPECT_TRUE(a.resumo.contains(QStringLiteral("1 página(s) ficaram quase sem texto.")));

    // A stopped run writes nothing.
    auto token = std::make_shared<Cancelamento>();
    // Cancelled before the conversion starts, so the stop does not depend on timing.
    token->cancelar();
    // The token applies to the conversion called while this object is alive, which is why it comes
    // after the normal run.
    EscopoCancelamento escopo(token);
    EXPECT_THROW(converter_processo_digitalizado(pdf, pasta.caminho("parado"), {}), Interrompida);
    // Not even the output folder may be left behind.
    EXPECT_FALSE(QFileInfo::exists(pasta.caminho("parado")));
}

TEST(ProcessoDigitalizado, ArquivoIlegivelTrancadoOuSemTexto) {
    teste::Pasta pasta;
    std::mt19937 g(1);
    const QString bom = teste::autos_pdf(pasta.caminho("bom.pdf"), {{frase(g)}});
    QFile f(bom);
    f.open(QIODevice::ReadOnly);
    // The first 300 bytes keep the start of the file but lose its end, where a PDF reader looks
    // for the table of objects.
    const QString cortado = pasta.escrever("cortado.pdf", f.readAll().left(300));
    int codigo = -1;
    // Sets the same password for user and owner with 256-bit encryption, so the file cannot be
    // opened without it.
    teste::rodar("qpdf", {"--encrypt", "abc", "abc", "256", "--", bom, pasta.caminho("trancado.pdf")}, &codigo);
    ASSERT_EQ(codigo, 0);
    for (const QString& ruim : {cortado, pasta.caminho("trancado.pdf")}) {
        QString esperado;
        try {
            paginas_pdf(ruim);
        } catch (const Erro& e) {
            // The expected message is taken from the page counter and not written out, so both
            // functions must explain the same bad file in the same words.
            esperado = e.mensagem();
        }
        // Also proves that the page counter did throw; otherwise the comparison below would have
        // nothing to compare with.
        ASSERT_FALSE(esperado.isEmpty());
        try {
            converter_processo_digitalizado(ruim, pasta.caminho("nada"), {});
            // Reached only if the conversion accepts the bad file; without this line the test
            // would pass with no exception at all.
            ADD_FAILURE() << "converteu " << ruim.toStdString();
        } catch (const Erro& e) {
            EXPECT_EQ(e.mensagem(), esperado);
        }
        EXPECT_FALSE(QFileInfo::exists(pasta.caminho("nada")));
    }
    // Pages without any text, and no OCR engine on this PATH: the program says what to do.
    const QString sem_texto = teste::autos_pdf(pasta.caminho("sem texto.pdf"), {{}, {}});
    // An empty folder used as the whole PATH hides an OCR engine installed on the machine running
    // the test.
    QDir().mkpath(pasta.caminho("bin"));
    const teste::Execucao e =
        teste::rodar_arquedoc({"run", "processo_md", sem_texto}, {{"PATH", pasta.caminho("bin")}});
    EXPECT_EQ(e.codigo, 1) << e.erros.toStdString();
    EXPECT_TRUE(e.erros.contains(QStringLiteral("Este PDF não tem camada de texto.\n\nPasse o OCR nele primeiro — a "
                                                "ferramenta de OCR em lote faz isso — e depois volte aqui.")))
        << e.erros.toStdString();
    // The default folder is the PDF's name plus " - markdown", beside it; a refused file must not
    // create it.
    EXPECT_FALSE(QFileInfo::exists(pasta.caminho("sem texto - markdown")));
}

TEST(ProcessoDigitalizado, DigitalizacaoSemTextoPassaPeloOcr) {
    // Needs the real OCR engine, so the test is skipped where it is absent.
    if (!tesseract_disponivel()) GTEST_SKIP() << "Tesseract ausente";
    teste::Pasta pasta;
    const QString jpg = pasta.caminho("pagina.jpg");
    int codigo = -1;
    // 1240 by 1754 pixels is an A4 page at 150 dots per inch. The text exists only as pixels in
    // this picture.
    teste::rodar("convert", {"-size", "1240x1754", "xc:white", "-fill", "black", "-font", "DejaVu-Sans", "-pointsize",
                             "34", "-annotate", "+120+260",
                             "CONTESTAÇÃO\n\nO réu vem apresentar a sua defesa contra\no pedido do autor, "
                             "nos termos da lei.\n\nfls. 12",
                             "-quality", "90", jpg},
                 &codigo);
    ASSERT_EQ(codigo, 0);
    HPDF_Doc doc = HPDF_New(nullptr, nullptr);
    HPDF_Image img = HPDF_LoadJpegImageFromFile(doc, QFile::encodeName(jpg).constData());
    HPDF_Page pg = HPDF_AddPage(doc);
    HPDF_Page_SetSize(pg, HPDF_PAGE_SIZE_A4, HPDF_PAGE_PORTRAIT);
    // The picture is stretched over the whole page and no text is drawn, so the PDF has nothing to
    // extract.
    HPDF_Page_DrawImage(pg, img, 0, 0, HPDF_Page_GetWidth(pg), HPDF_Page_GetHeight(pg));
    const QString pdf = pasta.caminho("digitalizado.pdf");
    HPDF_SaveToFile(doc, QFile::encodeName(pdf).constData());
    // Frees the pages and the image along with the document, so it has to come after saving.
    HPDF_Free(doc);
    const ResultadoProcessoDigitalizado r = converter_processo_digitalizado(pdf, pasta.caminho("s"), {});
    EXPECT_TRUE(r.ocr_aplicado);
    // Once OCR has run, the text counts as OCR, unlike the plain judgement of a file with no
    // layer, which says false.
    EXPECT_TRUE(r.eh_ocr);
    EXPECT_EQ(r.deteccao, QStringLiteral("sem camada de texto — OCR aplicado na conversão"));
    // Compared in lowercase and by short phrases, because recognition may vary in the rest of the
    // text.
    const QString completo = ler(r.completo).toLower();
    EXPECT_TRUE(completo.contains(QStringLiteral("defesa"))) << completo.toStdString();
    EXPECT_TRUE(completo.contains(QStringLiteral("pedido do autor"))) << completo.toStdString();
}

TEST(ProcessoDigitalizado, FerramentaPelasDuasPortas) {
    teste::Pasta pasta;
    const QString pdf = cinquenta_paginas(pasta.caminho("autos.pdf"));
    Pedido pedido;
    pedido.chave = QStringLiteral("processo_md");
    pedido.arquivos = QStringList{pdf};
    // The tool writes a folder, but the request carries a file name: the ".md" is removed to get
    // the folder checked below.
    pedido.destino = pasta.caminho("autos - markdown.md");
    // This number must win over the one printed in the pages, as the title of the complete file
    // shows.
    pedido.opcoes.insert("processo", "0000001-00.2020.8.26.0001");
    pedido.opcoes.insert("dividir", "não");
    Chamada c = montar_chamada(registro_de_ferramentas(), pedido);
    // Stops the test here if the request was refused, since only a call in this state has an
    // operation to run.
    ASSERT_EQ(c.estado, Chamada::Estado::Executar) << c.mensagem.toStdString();
    Contexto ctx;
    const std::any resultado = c.operacao(ctx);
    // The reference points into the std::any above, which must stay alive; a different stored type
    // would throw here.
    const auto& r = std::any_cast<const ResultadoProcessoDigitalizado&>(resultado);
    EXPECT_EQ(r.pasta, pasta.caminho("autos - markdown"));
    EXPECT_EQ(r.arquivos_peca, 0);
    EXPECT_TRUE(ler(r.completo).startsWith(QStringLiteral("# Processo 0000001-00.2020.8.26.0001\n")));
    const Apresentacao a = apresentar_resultado(registro_de_ferramentas(), resultado, pedido);
    // Without splitting, the three filings are still identified and counted, but the three files
    // are the complete text, the index and the report.
    EXPECT_TRUE(a.resumo.startsWith(QStringLiteral("50 página(s)   ·   3 peça(s)   ·   qualidade %1%   ·   3 arquivo(s), ")
                                        .arg(r.qualidade_media)))
        << a.resumo.toStdString();
    EXPECT_TRUE(a.resumo.contains(QStringLiteral("Peças identificadas: Início dos autos, Contestação, Sentença")));
    EXPECT_EQ(a.abrir, Apresentacao::Abrir::Lista);
    EXPECT_EQ(a.titulo_lista, QStringLiteral("Processo convertido"));

    // Options arrive as name=value text with the wording shown to the user, unit and explanation
    // included, and must be understood in that form.
    const teste::Execucao e = teste::rodar_arquedoc(
        {"run", "processo_md", "--opt", "tamanho=100 KB", "--opt", "rigor=alto — só o que repete em quase toda página", pdf});
    EXPECT_TRUE(e.codigo == 0 || e.codigo == 3) << e.erros.toStdString();
    EXPECT_TRUE(e.saida.contains(QStringLiteral("50 página(s)   ·   3 peça(s)"))) << e.saida.toStdString();
    // The first run used this same folder without splitting, so the filing's file can only come
    // from the command line run.
    EXPECT_TRUE(QFileInfo::exists(pasta.caminho("autos - markdown/02 - Contestação.md")));
    // An output chosen by the user names the folder.
    const teste::Execucao outra = teste::rodar_arquedoc({"run", "processo_md", pdf, "-o", pasta.caminho("saida/peças.md")});
    EXPECT_TRUE(outra.codigo == 0 || outra.codigo == 3) << outra.erros.toStdString();
    // The folder takes the name given after -o, without the extension, while the file inside keeps
    // the name of the source PDF.
    EXPECT_TRUE(QFileInfo::exists(pasta.caminho("saida/peças/autos - completo.md")));
}

}  // namespace
