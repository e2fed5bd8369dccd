/*
 * Exercises the chain that prepares a PDF for court filing: text recognition where needed,
 * reduction to the profile's limits, restoring the text layer, optional PDF/A, a final check of
 * the pages and an optional certificate. The result carries the stages as pairs of name and
 * description, and the helpers here read them by order or by name. Samples are shaped so that each
 * test pushes the chain down a different path, including missing or failing programs. Several
 * tests also compare the folder before and after, since the chain must leave neither stage files
 * nor a damaged input behind.
 */
#include "amostras_protocolo.h"
#include "apoio/apoio.h"
#include "comum/arquivos.h"
#include "comum/erro.h"
#include "pdf/certidao.h"
#include "pdf/ocr.h"
#include "pdf/otimizacao.h"
#include "pdf/protocolo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace arquedoc;
using amostra::Ambiente;

namespace {

QByteArray ler(const QString& c) {
    QFile f(c);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// Keeps the order in which the stages were recorded, so a comparison also checks their sequence.
QStringList nomes_etapas(const Etapas& e) {
    QStringList r;
    for (const auto& [n, d] : e) r << n;
    return r;
}

// Gives the description of the first stage with that name, or an empty string when the stage is
// absent.
QString descricao(const Etapas& e, const QString& nome) {
    for (const auto& [n, d] : e)
        if (n == nome) return d;
    return {};
}

// Matches names with a double underscore, the mark of stage files such as "saida__ocr.pdf". A test
// that expects an empty list must not give its own files such names.
QStringList intermediarios(const QString& pasta) {
    return QDir(pasta).entryList({"*__*"}, QDir::Files);
}

// Filled in during static initialisation, before any test runs, so perfil_por_nome has to work
// that early.
const PerfilTribunal TJSP = *perfil_por_nome("TJSP / e-SAJ");

// A born-digital page whose lower half is a heavy photo (the text stays on white).
void peticao_com_foto(const QString& destino, const QString& trabalho) {
    const QString texto = trabalho + "/texto.pdf";
    amostra::pdf_de_texto(texto, amostra::texto_juridico(1), 16);
    const QString foto = trabalho + "/foto.pdf";
    amostra::pdf_de_imagens(foto, {amostra::jpeg_ruido(1000, 700, 97, 7)}, {{0}}, false, false, 400);
    // The photo pressed under the text with qpdf's overlay, scaled into the page.
    int codigo = 0;
    teste::rodar("qpdf", {texto, "--underlay", foto, "--", destino}, &codigo);
    // A fatal assertion needs a function that returns void, and it leaves this helper only: the
    // calling test carries on and meets the problem in its own checks.
    ASSERT_EQ(codigo, 0);
}

}  // namespace

TEST(PrepararParaProtocolo, NativoDentroDoLimite) {
    teste::Pasta p;
    const QString e = p.caminho("peticao.pdf"), s = p.caminho("peticao - para protocolo.pdf");
    amostra::pdf_de_texto(e, amostra::texto_juridico(2));
    QStringList msgs;
    const ResultadoProtocolo r =
        preparar_para_protocolo(e, s, TJSP, "TJSP / e-SAJ", true, false, true, "por", [&](const QString& m) { msgs << m; });
    // Stages that were not needed are still listed with the reason, so the user can see that they
    // were considered.
    const Etapas esperadas{{"OCR", "não necessário — o documento já tem texto"},
                           {"Tamanho", "já estava dentro do limite — arquivo preservado"},
                           {"Conferência", "2 página(s) dentro do limite"},
                           {"Pesquisável", "sim"}};
    EXPECT_EQ(r.etapas, esperadas);
    EXPECT_TRUE(r.conforme);
    EXPECT_TRUE(r.pesquisavel);
    EXPECT_EQ(r.paginas, 2);
    EXPECT_EQ(r.excedentes, 0);
    EXPECT_EQ(r.arquivo, s);
    EXPECT_DOUBLE_EQ(r.kb, QFileInfo(s).size() / 1024.0);
    // A file already within the limit is passed on byte for byte, not rewritten.
    EXPECT_EQ(ler(s), ler(e));
    // Progress is announced just for stages that do work: OCR was not needed, so the messages
    // start at 2/5, and there is no 3/5 because no text was lost.
    EXPECT_EQ(msgs, (QStringList{"2/5 — Ajustando ao limite do tribunal...", "5/5 — Conferindo página a página...",
                                 "Gerando a certidão..."}));
    // The certificate beside the output, with the fingerprints of both files and the
    // stages in the order they ran.
    ASSERT_TRUE(r.certidao);
    EXPECT_EQ(*r.certidao, p.caminho("peticao - para protocolo - certidao.pdf"));
    // Line breaks in the certificate become single spaces, so that phrases wrapped on the page can
    // still be found.
    const QString t = teste::texto_pdf(*r.certidao).simplified();
    EXPECT_TRUE(t.contains(hash_arquivo(e)));
    EXPECT_TRUE(t.contains(hash_arquivo(s)));
    EXPECT_TRUE(t.contains("perfil TJSP / e-SAJ"));
    // Every search starts after the previous hit, which proves the order as well as the presence.
    // Starting at -1 allows the first name to be at position 0; a missing name gives -1 and fails
    // the comparison.
    qsizetype pos = -1;
    for (const QString& etapa : nomes_etapas(esperadas)) {
        const qsizetype q = t.indexOf(etapa, pos + 1);
        EXPECT_GT(q, pos) << etapa.toStdString();
        pos = q;
    }
    EXPECT_TRUE(intermediarios(p.caminho()).isEmpty());
}

// Reducing turns pages into images and destroys the text they had. With OCR on, the chain must
// recognise it again; with OCR off, the file fits but can no longer be searched.
TEST(PrepararParaProtocolo, NativoAcimaDoLimiteGanhaOTextoDeVolta) {
    ASSERT_TRUE(tesseract_disponivel());
    teste::Pasta p;
    const QString e = p.caminho("laudo.pdf");
    peticao_com_foto(e, p.caminho());
    ASSERT_TRUE(tem_texto(e));
    PerfilTribunal perfil;
    // Half the input's own size, in megabytes, so the reduction has to happen whatever size the
    // sample comes out at.
    perfil.mb_arquivo = 0.5 * double(QFileInfo(e).size()) / 1048576.0;

    const QString s = p.caminho("com ocr.pdf");
    QStringList msgs;
    const ResultadoProtocolo r =
        preparar_para_protocolo(e, s, perfil, "teste", true, false, false, "por", [&](const QString& m) { msgs << m; });
    EXPECT_EQ(nomes_etapas(r.etapas),
              (QStringList{"OCR", "Tamanho", "Texto pesquisável", "Conferência", "Pesquisável"}));
    EXPECT_TRUE(descricao(r.etapas, "Tamanho").contains(QRegularExpression("^\\d+ KB reduzido para \\d+ KB \\(\\d+ dpi, qualidade \\d+\\)$")))
        << descricao(r.etapas, "Tamanho").toStdString();
    EXPECT_TRUE(msgs.contains("3/5 — Refazendo a camada de texto..."));
    EXPECT_TRUE(r.pesquisavel);
    // After the reduction this word survives only as pixels, so finding it proves that the text
    // layer was rebuilt.
    EXPECT_TRUE(teste::texto_pdf(s).contains("deferimento")) << descricao(r.etapas, "Tamanho").toStdString() << "\n" << teste::texto_pdf(s).toStdString();
    EXPECT_FALSE(r.certidao);
    EXPECT_TRUE(intermediarios(p.caminho()).isEmpty());

    // Without OCR: it fits but nobody can search it, and there is no restoration.
    const QString s2 = p.caminho("sem ocr.pdf");
    // The three flags are OCR, PDF/A and certificate. The results conforme and pesquisavel are
    // independent: this run ends with the first true and the second false.
    const ResultadoProtocolo r2 = preparar_para_protocolo(e, s2, perfil, "teste", false, false, false);
    EXPECT_EQ(nomes_etapas(r2.etapas), (QStringList{"OCR", "Tamanho", "Conferência", "Pesquisável"}));
    EXPECT_EQ(descricao(r2.etapas, "OCR"), QString("não necessário — o documento já tem texto"));
    EXPECT_EQ(descricao(r2.etapas, "Pesquisável"), QString("NÃO — sem camada de texto"));
    EXPECT_TRUE(r2.conforme);
    EXPECT_FALSE(r2.pesquisavel);
}

// Covers the conflict between two goals: the reduced file fits, but the text layer put back
// afterwards makes it too large. The chain keeps the text, reports the file as not conforming and
// advises splitting it.
TEST(PrepararParaProtocolo, DigitalizadoQueSoCabeSemTexto) {
    ASSERT_TRUE(tesseract_disponivel());
    teste::Pasta p;
    const QString e = p.caminho("scan.pdf");
    amostra::pdf_de_imagens(e, {amostra::jpeg_digitalizado(amostra::texto_juridico(1)[0], 200, 92)}, {{0}}, false);
    ASSERT_FALSE(tem_texto(e));
    // Learn what the chain's first two stages give, then set the file limit just above
    // the reduced file: the restored text layer pushes it over.
    const QString ocr = p.caminho("previa/ocr.pdf"), red = p.caminho("previa/red.pdf");
    aplicar_ocr(e, ocr, "por", 300);
    PerfilTribunal sonda;
    // One byte less than the recognised file, which forces otimizar_pdf to reduce it instead of
    // returning it intact.
    sonda.mb_arquivo = double(QFileInfo(ocr).size() - 1) / 1048576.0;
    const ResultadoOtimizacao o = otimizar_pdf(ocr, red, sonda);
    ASSERT_FALSE(o.intacto);
    PerfilTribunal perfil;
    // Leaves 100 bytes of room above the reduced file, less than a text layer takes. This works as
    // long as the chain calls OCR and reduction with the same settings as this rehearsal.
    perfil.mb_arquivo = double(o.bytes + 100) / 1048576.0;

    const QString s = p.caminho("scan - para protocolo.pdf");
    QStringList msgs;
    const ResultadoProtocolo r =
        preparar_para_protocolo(e, s, perfil, "apertado", true, false, true, "por", [&](const QString& m) { msgs << m; });
    EXPECT_EQ(msgs.first(), QString("1/5 — Reconhecendo o texto (OCR)..."));
    EXPECT_TRUE(msgs.contains("OCR na página 1 de 1..."));
    EXPECT_EQ(descricao(r.etapas, "OCR"), QString("texto reconhecido e camada pesquisável criada"));
    EXPECT_EQ(descricao(r.etapas, "Texto pesquisável"),
              QString("recriado após a compressão — o arquivo voltou a passar do limite. Mantive o texto: use "
                      "'Dividir em partes' para protocolar"));
    // Only the file limit is exceeded: not conforming, with no page over a page limit.
    EXPECT_FALSE(r.conforme);
    // The count covers pages over a page limit, and this profile sets only a file limit, so zero
    // pages can go together with a failed check.
    EXPECT_EQ(r.excedentes, 0);
    EXPECT_TRUE(descricao(r.etapas, "Conferência").startsWith("ATENÇÃO: 0 página(s) ainda acima do limite"));
    EXPECT_TRUE(r.pesquisavel);
    ASSERT_TRUE(r.certidao);
    const QString t = teste::texto_pdf(*r.certidao).simplified();
    EXPECT_TRUE(t.contains(hash_arquivo(e)));
    EXPECT_TRUE(t.contains(hash_arquivo(s)));
    EXPECT_TRUE(intermediarios(p.caminho()).isEmpty());
}

TEST(PrepararParaProtocolo, FalhaNoMeioNaoDeixaIntermediarios) {
    teste::Pasta p;
    const QString e = p.caminho("peticao.pdf"), s = p.caminho("saida.pdf");
    amostra::pdf_de_texto(e, amostra::texto_juridico(1));
    // A Ghostscript that is present but fails, unlike the second half of the test, where it is
    // missing. The first must throw, the second is recorded as a stage.
    const QString bin = amostra::programa_falso(p.caminho("bin"), "gs", "#!/bin/sh\necho quebrou >&2\nexit 1\n");
    {
        Ambiente a("PATH", QFile::encodeName(bin) + ":/usr/bin:/bin");
        EXPECT_THROW(preparar_para_protocolo(e, s, TJSP, "TJSP / e-SAJ", true, true, true), Erro);
    }
    EXPECT_TRUE(intermediarios(p.caminho()).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(s));

    // Missing engines are stages, not failures.
    QDir().mkpath(p.caminho("vazio"));
    // With an empty folder as PATH and the Windows install variables blank, the search for the
    // programs has nowhere left to look.
    Ambiente a("PATH", QFile::encodeName(p.caminho("vazio")));
    Ambiente b("PROGRAMFILES", "");
    Ambiente c("PROGRAMFILES(X86)", "");
    Ambiente d("LOCALAPPDATA", "");
    const QString scan = p.caminho("scan.pdf");
    {
        // Building the scanned sample takes external programs, so the system folders come back for
        // this block alone.
        Ambiente volta("PATH", "/usr/bin:/bin");
        amostra::digitalizado(scan, {"curto"}, 100);
    }
    // OCR and PDF/A are both requested, yet the run finishes: their descriptions say they were not
    // applied, and the result is marked as not searchable.
    const ResultadoProtocolo r = preparar_para_protocolo(scan, s, TJSP, "TJSP / e-SAJ", true, true, false);
    EXPECT_EQ(descricao(r.etapas, "OCR"), QString("não aplicado — Tesseract não instalado"));
    EXPECT_EQ(descricao(r.etapas, "PDF/A"), QString("não aplicado — Ghostscript não instalado"));
    EXPECT_FALSE(r.pesquisavel);
}

// Stage files live in the run's private folder: the user's own files that carry the
// names the chain once used beside its output survive, and so does the input.
TEST(PrepararParaProtocolo, ArquivosDoUsuarioComNomesDeEtapaSobrevivem) {
    teste::Pasta p;
    // The input itself carries a stage-like name, so a cleanup by name pattern would delete it.
    const QString e = p.caminho("doc__ocr.pdf");
    amostra::pdf_de_texto(e, {"x"});
    QMap<QString, QByteArray> antes;
    for (const char* palavra : {"ocr", "otimizado", "reocr", "pdfa"}) {
        const QString f = p.caminho(QStringLiteral("saida__%1.pdf").arg(palavra));
        amostra::pdf_de_texto(f, {QStringLiteral("documento do usuário %1").arg(palavra)});
        antes.insert(f, ler(f));
    }
    // The input joins the four files above, so five must stay unchanged; with the two outputs the
    // folder ends with seven, hidden files counted.
    antes.insert(e, ler(e));
    // Folders already open before the runs are remembered, so that the last loop judges just those
    // created by this test's calls.
    const QStringList temporarios = temporarios_abertos();
    const ResultadoProtocolo r = preparar_para_protocolo(e, p.caminho("doc.pdf"), TJSP, "TJSP / e-SAJ", false, false, false);
    EXPECT_TRUE(QFileInfo(p.caminho("doc.pdf")).isFile());
    // This output name is the one whose stage files would be called "saida__ocr.pdf" and so on,
    // exactly the names of the user's files.
    preparar_para_protocolo(e, p.caminho("saida.pdf"), TJSP, "TJSP / e-SAJ", false, false, false);
    for (auto it = antes.cbegin(); it != antes.cend(); ++it) EXPECT_EQ(ler(it.key()), it.value()) << it.key().toStdString();
    // Only the two outputs and the user's files: nothing of the chain's own beside them.
    EXPECT_EQ(QDir(p.caminho()).entryList(QDir::Files | QDir::Hidden).size(), antes.size() + 2);
    // Its private folders are gone when it ends.
    for (const QString& t : temporarios_abertos())
        if (!temporarios.contains(t)) EXPECT_FALSE(QFileInfo::exists(t)) << t.toStdString();
    EXPECT_EQ(r.arquivo, p.caminho("doc.pdf"));
}

// Nothing is under the final name unless the chain ran to its end.
TEST(PrepararParaProtocolo, FalhaNaoDeixaArquivoComONomeFinal) {
    teste::Pasta p;
    const QString e = p.caminho("danificado.pdf");
    // The header of a PDF and nothing more: every stage that reads pages fails.
    p.escrever("danificado.pdf", "%PDF-1.4\n1 0 obj << /Type /Catalog >> endobj\n");
    const QString s = p.caminho("final.pdf");
    // Any exception type is accepted here; what matters is that the failure is reported and the
    // final name stays unused.
    EXPECT_ANY_THROW(preparar_para_protocolo(e, s, TJSP, "TJSP / e-SAJ", false, false, false));
    EXPECT_FALSE(QFileInfo::exists(s));
}

TEST(PrepararParaProtocolo, SaidaIgualAEntradaRecusada) {
    teste::Pasta p;
    const QString e = p.caminho("scan.pdf");
    amostra::pdf_de_texto(e, {"x"});
    const QByteArray antes = ler(e);
    EXPECT_THROW(preparar_para_protocolo(e, e, TJSP), Erro);
    // Builds the same path through a different string, so the refusal cannot depend on receiving
    // the same QString twice.
    EXPECT_THROW(preparar_para_protocolo(e, p.caminho("scan.pdf.pdf").replace(".pdf.pdf", ".pdf"), TJSP), Erro);
    EXPECT_EQ(ler(e), antes);
    // The certificate beside the output would fall on the input: refused before anything
    // is written; without a certificate the same names are fine.
    const QString e3 = p.caminho("laudo - certidao.pdf");
    amostra::pdf_de_texto(e3, amostra::texto_juridico(1));
    const QByteArray antes3 = ler(e3);
    // The certificate's name comes from the output: "laudo.pdf" gives "laudo - certidao.pdf",
    // which is the input. The default arguments ask for a certificate, so this call must be
    // refused.
    EXPECT_THROW(preparar_para_protocolo(e3, p.caminho("laudo.pdf"), TJSP), Erro);
    EXPECT_FALSE(QFileInfo::exists(p.caminho("laudo.pdf")));
    EXPECT_EQ(ler(e3), antes3);
    // The last false turns the certificate off, which removes the clash.
    EXPECT_NO_THROW(preparar_para_protocolo(e3, p.caminho("laudo.pdf"), TJSP, "TJSP / e-SAJ", false, false, false));
}
