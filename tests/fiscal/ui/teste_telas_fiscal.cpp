/*
 * Drives the fiscal task windows through their widgets, found by object name, and compares what
 * the user would see with fixed Portuguese texts, colours and sizes. Windows are built by task
 * key, and a test types into a field, clicks, and reads the label back. The call behind the main
 * action is checked too, by taking the request from the window and building the call from it. The
 * tests share only the helper that makes an access key.
 */
#include "app/tarefa.h"
#include "app/ui/aplicativo.h"
#include "app/ui/janela_tarefa.h"
#include "apoio/telas.h"
#include "ferramentas.h"
#include "fiscal/xml_fiscal.h"

#include <QLabel>
#include <QLineEdit>
#include <QFileInfo>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace arquedoc;

namespace {

// Joins 43 fixed digits with a computed check digit. With modulo 11 and weights 2 to 9 from the
// right, the sum is 615, the remainder 10 and the digit 11 - 10 = 1. The expected texts below
// decode these same digits, so changing one here means changing them as well.
QString chave_valida() {
    const QString k43 = QStringLiteral("3524011234567800019555001000000123112345678");
    return k43 + QString::number(digito_chave_acesso(k43));
}

}  // namespace

TEST(TelaChaveAcesso, ConferirMostraOResultadoNaHora) {
    JanelaTarefa tela(nullptr, QStringLiteral("chave_acesso"));
    auto* campo = tela.findChild<QLineEdit*>(QStringLiteral("chave"));
    auto* botao = tela.findChild<QPushButton*>(QStringLiteral("conferir"));
    auto* resultado = tela.findChild<QLabel*>(QStringLiteral("resultado_chave"));
    ASSERT_TRUE(campo && botao && resultado);
    EXPECT_TRUE(resultado->text().isEmpty());

    // The second case keeps the 43 digits but ends in 9 where 1 is right. The third has nine
    // characters but is reported as 8 digits, because the space isn't counted.
    const struct {
        QString digitado;
        QString inicio;
        const char* cor;
    } casos[] = {
        {chave_valida(), QStringLiteral("CHAVE VÁLIDA\n\nUF: SP          Competência: 01/2024\nEmitente: 12.345.678/0001-95\n"
                                        "Documento: NF-e   série 1   nº 123"), "#0f6b3f"},
        {chave_valida().left(43) + QStringLiteral("9"),
         QStringLiteral("CHAVE INVÁLIDA\n\nDígito verificador não confere — chave incorreta.\nDígito informado: 9   ·   calculado: 1"),
         "#a02020"},
        {QStringLiteral("3524 0112"), QStringLiteral("A chave tem 8 dígitos; deveria ter 44."), "#a02020"},
    };
    for (const auto& c : casos) {
        campo->setText(c.digitado);
        botao->click();
        // The whole text must match, line breaks and runs of spaces included, despite the field
        // being called inicio.
        EXPECT_EQ(resultado->text(), c.inicio);
        EXPECT_TRUE(resultado->styleSheet().contains(QString::fromLatin1(c.cor))) << resultado->styleSheet().toStdString();
    }
    // The main action checks nothing: it sends the user to the button.
    Pedido pedido = tela.pedido();
    // The field still holds the short key of the last case when the request is taken.
    const Chamada chamada = montar_chamada(registro_de_ferramentas(), pedido);
    EXPECT_EQ(chamada.estado, Chamada::Estado::Invalida);
    EXPECT_EQ(chamada.mensagem, u"Use o botão Conferir ao lado do campo da chave.");
}

// Each line of the result is shown, the last one too, and the button shows its
// whole word from the first display, at 1366×768, 1920×1080 and 1.5× on 1366×768.
TEST(TelaChaveAcesso, ResultadoEBotaoAparecemInteiros) {
    // The first two heights leave 40 pixels of the screen out, as 768 - 40 = 728. The third is the
    // full small screen divided by 1.5, rounded up to 911×512.
    const QSize tamanhos[] = {{1366, 728}, {1920, 1040}, {911, 512}};
    for (const QSize& tamanho : tamanhos) {
        Aplicativo app;
        // Qt never resizes a widget below its minimum size, so the minimum is lifted first or the
        // smaller sizes might not take effect.
        app.setMinimumSize(0, 0);
        app.resize(tamanho);
        app.show();
        auto* tela = new JanelaTarefa(&app, QStringLiteral("chave_acesso"));
        teste::processar();
        auto* campo = tela->findChild<QLineEdit*>(QStringLiteral("chave"));
        auto* botao = tela->findChild<QPushButton*>(QStringLiteral("conferir"));
        auto* resultado = tela->findChild<QLabel*>(QStringLiteral("resultado_chave"));
        ASSERT_TRUE(campo && botao && resultado);
        // Room for the text plus 14 pixels on each side, and below, 7 pixels above and under it.
        EXPECT_GE(botao->width(), botao->fontMetrics().horizontalAdvance(botao->text()) + 2 * 14) << tamanho.width();
        EXPECT_GE(botao->height(), botao->fontMetrics().height() + 2 * 7) << tamanho.width();
        EXPECT_GE(campo->height(), campo->sizeHint().height()) << tamanho.width();
        for (const QString& chave : {chave_valida(), chave_valida().left(43) + QStringLiteral("9")}) {
            campo->setText(chave);
            botao->click();
            teste::processar();
            // Blank lines count too: the valid key gives 4 line breaks, so 5 lines, and the wrong
            // one 3, so 4 lines.
            const int linhas = int(resultado->text().count(QChar('\n'))) + 1;
            EXPECT_GE(resultado->height(), resultado->fontMetrics().lineSpacing() * linhas) << tamanho.width();
            // Covers lines that wrap at the present width, which counting line breaks misses.
            EXPECT_GE(resultado->height(), resultado->heightForWidth(resultado->width())) << tamanho.width();
            // Nothing under the label hides its last line.
            const QRect r(resultado->mapTo(tela, QPoint(0, 0)), resultado->size());
            // Positions are mapped to the window, since labels in different containers have
            // different origins. Ancestors and children are skipped because they overlap the
            // result by nature.
            for (QWidget* w : tela->findChildren<QWidget*>()) {
                if (w == resultado || !w->isVisibleTo(tela) || w->isAncestorOf(resultado) || resultado->isAncestorOf(w) ||
                    !qobject_cast<QLabel*>(w))
                    continue;
                EXPECT_FALSE(QRect(w->mapTo(tela, QPoint(0, 0)), w->size()).intersects(r))
                    << qobject_cast<QLabel*>(w)->text().left(40).toStdString();
            }
        }
        tela->destroy();
        teste::processar();
    }
}

TEST(TelasFiscais, CautelaEmAmbarDepoisDasOpcoes) {
    const struct {
        const char* chave;
        const char* comeco;
    } casos[] = {{"espelho_rtc", "Serve para conferência interna"},
                 {"comparativo_rtc", "Em 2026 vigora a alíquota de teste"},
                 {"nfse", "A obrigação de reter depende"},
                 {"credito", "O relatório NÃO afirma que há crédito"}};
    for (const auto& c : casos) {
        JanelaTarefa tela(nullptr, QString::fromLatin1(c.chave));
        auto* cautela = tela.findChild<QLabel*>(QStringLiteral("cautela"));
        ASSERT_TRUE(cautela) << c.chave;
        // Only the opening words are fixed, so the rest of a notice can be reworded without
        // touching this test.
        EXPECT_TRUE(cautela->text().startsWith(QString::fromUtf8(c.comeco))) << cautela->text().toStdString();
        EXPECT_EQ(cautela->palette().color(QPalette::WindowText), QColor(0xa0, 0x60, 0x00));
    }
    // The fields are still there and reach the call.
    JanelaTarefa tela(nullptr, QStringLiteral("credito"));
    // Nothing was typed, so this is the value the window starts with, written with a decimal
    // comma.
    EXPECT_EQ(tela.pedido().opcoes.value(QStringLiteral("pis")), QStringLiteral("1,65"));
}

namespace arquedoc {
// Declared by hand so the test can call it directly. The signature must stay equal to the
// definition, or the program won't link.
bool _usar_zip_xml(JanelaTarefa& tela, const QString& zip);
}

TEST(TelasFiscais, CruzarSpedAceitaUmZipDosXml) {
    QTemporaryDir d;
    const QString zip = d.filePath(QStringLiteral("xml.zip"));
    // execute waits for python3 to end, so the archive is closed before the window reads it. It
    // holds m/0.xml to m/2.xml.
    QProcess::execute(QStringLiteral("python3"),
                      {QStringLiteral("-c"),
                       QStringLiteral("import zipfile,sys; z=zipfile.ZipFile(sys.argv[1],'w'); "
                                      "[z.writestr('m/%d.xml' % i, '<x/>') for i in range(3)]; z.close()"),
                       zip});
    JanelaTarefa tela(nullptr, QStringLiteral("cruzar_sped"));
    ASSERT_TRUE(tela.findChild<QPushButton*>(QStringLiteral("zip_xml")));
    auto* campo = qobject_cast<QLineEdit*>(tela.opcao(QStringLiteral("pasta_xml")));
    ASSERT_TRUE(campo);
    ASSERT_TRUE(_usar_zip_xml(tela, zip));
    // The field must end up with a folder, not the path of the zip, and the archive's m subfolder
    // must be kept inside it.
    EXPECT_TRUE(QFileInfo(campo->text()).isDir());
    EXPECT_TRUE(QFileInfo::exists(campo->text() + QStringLiteral("/m/2.xml")));
}
