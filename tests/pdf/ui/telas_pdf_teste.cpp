/*
 * Drives the task screens through their real widgets and checks what a user would read on them.
 * Each test builds a JanelaTarefa from a task key, reaches its controls through opcao or by object
 * name, changes or clicks them, and compares label texts, recorded messages or progress values.
 * The OCR test goes furthest: it feeds a generated PDF to a running task and records the bar and
 * the status together. It needs Tesseract, and the PDF/A test needs Ghostscript; both fail without
 * them instead of skipping.
 */
#include "app/ui/janela_tarefa.h"
#include "pdf/pdfa.h"
#include "pdf/perfis.h"

#include "app/ui/aplicativo.h"
#include "app/ui/extensoes.h"
#include "pdf/ocr.h"
#include "apoio/apoio.h"
#include "apoio/telas.h"

#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <gtest/gtest.h>

#include <tuple>
#include <vector>

using namespace arquedoc;

TEST(TelaOtimizar, RotuloDeLimitesAcompanhaOPerfil) {
    JanelaTarefa tela(nullptr, QStringLiteral("otimizar"));
    auto* combo = qobject_cast<QComboBox*>(tela.opcao(QStringLiteral("perfil")));
    auto* limites = tela.findChild<QLabel*>(QStringLiteral("limites_perfil"));
    ASSERT_TRUE(combo && limites);
    // Selecting by visible name sends each profile through the combo's own change handling, and
    // the label must then match the text computed directly from that profile.
    for (const auto& p : PERFIS_TRIBUNAL) {
        combo->setCurrentText(p.q_nome());
        EXPECT_EQ(limites->text(), _mostrar_limite(p.perfil)) << p.nome;
    }
    // The label is built once: no stale copy of the first profile's limits stays behind.
    int com_aviso = 0;
    // findChildren searches the whole widget tree, hidden labels included, so a leftover copy is
    // counted even when it is not on display.
    for (QLabel* l : tela.findChildren<QLabel*>())
        if (l->text().contains(QStringLiteral("O texto selecionável se perde na otimização"))) ++com_aviso;
    EXPECT_EQ(com_aviso, 1);
}

TEST(TelaPdfA, DizOndeEstaOGhostscript) {
    JanelaTarefa tela(nullptr, QStringLiteral("pdfa"));
    const auto gs = ghostscript_disponivel();
    // Stops the test here when there is no path, because the last line dereferences gs.
    ASSERT_TRUE(gs.has_value()) << "o Ghostscript é instalado pelo script de preparação";
    auto* nota = tela.findChild<QLabel*>(QStringLiteral("ghostscript"));
    ASSERT_TRUE(nota);
    EXPECT_EQ(nota->text(), QStringLiteral("Ghostscript encontrado em: ") + *gs);
}

namespace {
// A PDF of n blank A4 pages, written by hand.
QByteArray pdf_em_branco(int n) {
    QByteArray kids, pdf = "%PDF-1.4\n";
    QList<int> pos;
    // Objects 1 and 2 are the catalog and the page tree, so pages start at 3. For n = 2 the kids
    // are "3 0 R 4 0 R", and the table declares 5 entries: four objects plus the free entry 0.
    for (int i = 0; i < n; ++i) kids += QByteArray::number(3 + i) + " 0 R ";
    QList<QByteArray> objs = {"<< /Type /Catalog /Pages 2 0 R >>",
                              "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(n) + " >>"};
    for (int i = 0; i < n; ++i) objs << "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] >>";
    for (int i = 0; i < objs.size(); ++i) {
        // The offset is taken before the object is appended, since the xref table must give the
        // byte where each object starts. Object 1 starts at 9, the length of the header line, and
        // is written as 0000000009.
        pos << pdf.size();
        pdf += QByteArray::number(i + 1) + " 0 obj " + objs[i] + " endobj\n";
    }
    const int xref = pdf.size();
    pdf += "xref\n0 " + QByteArray::number(objs.size() + 1) + "\n0000000000 65535 f \n";
    // Each entry must be exactly 20 bytes, which is why the offset is padded to ten digits and a
    // space stands before the newline.
    for (int p : pos) pdf += QByteArray::number(p).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer << /Size " + QByteArray::number(objs.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}
}  // namespace

// The OCR counts its pages on the bar (done of total) while the status line keeps
// the words a text-only reader gets: "OCR na página 2 de 2...".
TEST(TelaOcr, BarraContaAsPaginasEOStatusDizQualEstaSendoLida) {
    ASSERT_TRUE(tesseract_disponivel());
    teste::Mensagens msgs;
    Aplicativo app;
    registrar_leitor_pdf([](const QString&) {});
    teste::Pasta pasta;
    const QString entrada = pasta.escrever(QStringLiteral("branco.pdf"), pdf_em_branco(2));
    auto* tela = new JanelaTarefa(&app, QStringLiteral("ocr"), pasta.caminho());
    tela->escolher_arquivo(entrada);
    auto* barra = tela->findChild<QProgressBar*>(QStringLiteral("progresso"));
    ASSERT_NE(barra, nullptr);
    std::vector<std::tuple<int, int, QString>> vistos;
    QObject::connect(barra, &QProgressBar::valueChanged, tela, [&](int v) {
        // The status is read at the moment the bar moves, so the screen must set the maximum and
        // the text before the value. A maximum of 0 is Qt's busy indicator and a value of 0 is a
        // reset; neither counts a page.
        if (tela->_trabalhando() && barra->maximum() > 0 && v > 0) vistos.emplace_back(barra->maximum(), v, tela->status());
    });
    // Started only after the connection is made, otherwise the first page could go by unrecorded.
    tela->executar();
    teste::esperar([&] { return !tela->_trabalhando(); }, 60000);
    // The wait can also end by timing out after 60 seconds, so this tells a finished task from a
    // stuck one.
    ASSERT_FALSE(tela->_trabalhando());
    EXPECT_TRUE(msgs.vistas.empty()) << msgs.ultima().toStdString();
    const std::vector<std::tuple<int, int, QString>> esperados = {{2, 1, QStringLiteral("OCR na página 1 de 2...")},
                                                                  {2, 2, QStringLiteral("OCR na página 2 de 2...")}};
    EXPECT_EQ(vistos, esperados);
    tela->destroy();
    teste::processar();
}

TEST(TelaMetadados, BotaoMostraOQueOArquivoCarrega) {
    teste::Mensagens msgs;
    JanelaTarefa tela(nullptr, QStringLiteral("metadados"));
    auto* ver = tela.findChild<QPushButton*>(QStringLiteral("_ver_metadados"));
    ASSERT_TRUE(ver);
    EXPECT_EQ(ver->text(), QStringLiteral("Ver o que este arquivo carrega"));
    ver->click();
    // With no file chosen, the click must give exactly one warning. The list keeps growing, so the
    // answer to the second click is found at index 1.
    ASSERT_EQ(msgs.vistas.size(), 1u);
    EXPECT_EQ(msgs.vistas[0], std::make_pair(TipoMensagem::Aviso, QStringLiteral("Escolha o arquivo primeiro.")));
    teste::Pasta p;
    tela.adicionar_arquivos({p.escrever("doc.pdf", teste::pdf_feito_a_mao(2, 2))});
    ver->click();
    ASSERT_EQ(msgs.vistas.size(), 2u);
    EXPECT_EQ(msgs.vistas[1].first, TipoMensagem::Informacao);
    EXPECT_EQ(msgs.vistas[1].second, QStringLiteral("Páginas: 2\nCriptografado: não"));
}

// A3 renames the two labels on the single-file screen and back; the batch screen
// keeps them; both have the "Conferir" button beside the certificate field.
TEST(TelaAssinar, TipoRenomeiaRotulosEConferirEstaAoLado) {
    JanelaTarefa tela(nullptr, QStringLiteral("assinar"));
    auto* tipo = qobject_cast<QComboBox*>(tela.opcao(QStringLiteral("tipo")));
    ASSERT_TRUE(tipo);
    // Counts exact matches over all descendants, so a result of 1 rules out both a missing label
    // and a duplicate.
    const auto com_texto = [](QWidget& w, const QString& t) {
        int n = 0;
        for (QLabel* l : w.findChildren<QLabel*>())
            if (l->text() == t) ++n;
        return n;
    };
    EXPECT_EQ(com_texto(tela, QStringLiteral("Certificado:")), 1);
    tipo->setCurrentIndex(1);
    EXPECT_EQ(com_texto(tela, QStringLiteral("Biblioteca PKCS#11:")), 1);
    EXPECT_EQ(com_texto(tela, QStringLiteral("PIN:")), 1);
    // Going back to the first type must restore both texts, not just the one for the certificate
    // field.
    tipo->setCurrentIndex(0);
    EXPECT_EQ(com_texto(tela, QStringLiteral("Certificado:")), 1);
    EXPECT_EQ(com_texto(tela, QStringLiteral("Senha:")), 1);
    EXPECT_NE(tela.findChild<QWidget*>(QStringLiteral("conferir_certificado")), nullptr);

    JanelaTarefa lote(nullptr, QStringLiteral("assinar_lote"));
    auto* tipo_lote = qobject_cast<QComboBox*>(lote.opcao(QStringLiteral("tipo")));
    ASSERT_TRUE(tipo_lote);
    // The same change of type that renames the label on the single-file screen must leave this one
    // alone.
    tipo_lote->setCurrentIndex(1);
    EXPECT_EQ(com_texto(lote, QStringLiteral("Certificado:")), 1);
    EXPECT_NE(lote.findChild<QWidget*>(QStringLiteral("conferir_certificado")), nullptr);
}
