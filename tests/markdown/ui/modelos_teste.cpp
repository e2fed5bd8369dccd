// The templates screen offscreen: the form built from the template, the blank-field
// question, the pair of outputs and what opens at the end.
#include "apoio/apoio.h"
#include "apoio/telas.h"
#include "app/ui/aplicativo.h"
#include "app/ui/extensoes.h"
#include "markdown/modelos.h"
#include "markdown/ui/janela_modelos.h"
#include "markdown/ui/janela_pdf.h"
#include "markdown/ui/janela_resultado.h"
#include "markdown/ui/janela_visualizador.h"

#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <gtest/gtest.h>

using namespace arquedoc;

namespace {

// Drives the templates screen from a template in a temporary folder to the files it writes. Each
// test adds one template, which takes index 5 after the five already there, and loads it; the
// later two choose a format and call gerar, which asks its questions before it writes. Saidas
// swaps the process-wide openers for recorders while it lives and puts the real screens back at
// the end, so a test can read what a finished run opened.
struct Saidas {
    QStringList lidos;
    QList<QPair<QStringList, QString>> listas;
    Saidas() {
        registrar_leitor_pdf([this](const QString& c) { lidos << c; });
        registrar_visualizador([this](const QString& c) { lidos << c; });
        registrar_lista_resultados([this](const QStringList& c, const QString& t) { listas.append({c, t}); });
    }
    ~Saidas() {
        registrar_leitor_pdf([](const QString& c) { new JanelaPDF(APLICACAO, c); });
        registrar_visualizador([](const QString& c) { new JanelaVisualizador(APLICACAO, c); });
        registrar_lista_resultados([](const QStringList& c, const QString& t) { new JanelaResultado(APLICACAO, c, t); });
    }
};

}  // namespace

TEST(JanelaModelos, FormularioDoModelo) {
    Aplicativo app;
    teste::Pasta modelos;
    modelos.escrever(QStringLiteral("Recibo.md"), "{{nome}} {{nome}} {{nome}} {{cpf}} {{cidade}}, {{data_extenso}} {{Nome completo}}");
    auto* j = new JanelaModelos(nullptr, {}, modelos.caminho());
    ASSERT_EQ(j->modelos().size(), 6);
    EXPECT_EQ(j->atual(), 0);
    EXPECT_EQ(j->status(), QStringLiteral("Procuração — pessoa jurídica   ·   12 campo(s) a preencher"));
    j->carregar_modelo(5);
    // One field per name, in order of first use: the three uses of nome give one. The name with a
    // capital and a blank is not taken as a field.
    EXPECT_EQ(j->campos(), (QStringList{"nome", "cpf", "cidade", "data_extenso"}));
    EXPECT_EQ(j->status(), QStringLiteral("Recibo   ·   4 campo(s) a preencher"));
    // The city and the date come filled in; nome starts out blank.
    EXPECT_EQ(j->entrada(QStringLiteral("cidade"))->text(), QStringLiteral("São Paulo/SP"));
    EXPECT_EQ(j->entrada(QStringLiteral("data_extenso"))->text(), data_por_extenso());
    EXPECT_TRUE(j->entrada(QStringLiteral("nome"))->text().isEmpty());
}

TEST(JanelaModelos, CamposEmBrancoPerguntamEOsDoisAbremALista) {
    Aplicativo app;
    teste::Pasta modelos, saida;
    modelos.escrever(QStringLiteral("Recibo.md"), "# Recibo\n\nRecebi de {{nome}} ({{cpf}}) em {{cidade}}, {{data_extenso}}.");
    Saidas s;
    QStringList propostos;
    // Stands in for the save dialog: it notes the proposed name and returns a fixed path. It
    // refers to variables of this test, so it is cleared at the end.
    JanelaModelos::_interceptar_dialogo([&](const QString&, const QString& proposto) {
        propostos << proposto;
        return saida.caminho(QStringLiteral("contrato.md"));
    });
    auto* j = new JanelaModelos(nullptr, saida.caminho(), modelos.caminho());
    j->carregar_modelo(5);
    // The blanks around the value must go, while "$1" and "{{cpf}}" must come out as typed,
    // neither read as a pattern reference nor filled in as a field.
    j->entrada(QStringLiteral("nome"))->setText(QStringLiteral("  Conceição $1 {{cpf}}  "));
    {
        // Answers no to the question. The block ends its life before the object that answers yes
        // is made.
        teste::Mensagens nao(false);
        j->gerar();
        ASSERT_EQ(nao.vistas.size(), 1u);
        // Only cpf is counted: nome was typed, and the city and date were filled in beforehand.
        EXPECT_EQ(nao.ultima(), QStringLiteral("1 campo(s) em branco:\n\nCPF\n\nOs campos vazios ficarão marcados entre "
                                               "colchetes no documento.\n\nGerar assim mesmo?"));
        // Refusing stops the run before the save dialog, so no name has been proposed yet.
        EXPECT_TRUE(propostos.isEmpty());
    }
    teste::Mensagens sim(true);
    j->definir_formato(FormatoModelo::Ambos);
    j->gerar();
    // The files are made after gerar returns, so the list and the status are read only once the
    // work has ended.
    teste::esperar([&] { return !j->gerando(); }, 30000);
    EXPECT_EQ(propostos, QStringList{QStringLiteral("Recibo.pdf")});
    ASSERT_EQ(s.listas.size(), 1) << j->status().toStdString() << sim.ultima().toStdString();
    // The dialog gave contrato.md, and both files take its base name. The PDF comes first in the
    // list.
    EXPECT_EQ(s.listas.at(0).first,
              (QStringList{saida.caminho(QStringLiteral("contrato.pdf")), saida.caminho(QStringLiteral("contrato.md"))}));
    EXPECT_EQ(s.listas.at(0).second, QStringLiteral("Documento gerado"));
    EXPECT_EQ(j->status(), QStringLiteral("Documento gerado   ·   2 arquivo(s)"));
    QFile md(saida.caminho(QStringLiteral("contrato.md")));
    ASSERT_TRUE(md.open(QIODevice::ReadOnly));
    // The empty field becomes "[CPF]", while the same mark typed inside nome stays as it was.
    EXPECT_EQ(QString::fromUtf8(md.readAll()),
              QStringLiteral("# Recibo\n\nRecebi de Conceição $1 {{cpf}} ([CPF]) em São Paulo/SP, %1.").arg(data_por_extenso()));
    JanelaModelos::_interceptar_dialogo({});
}

TEST(JanelaModelos, OutroArquivoDoParPerguntaAntesDeSubstituir) {
    Aplicativo app;
    teste::Pasta modelos, saida;
    modelos.escrever(QStringLiteral("Curto.md"), "texto {{cidade}}");
    // The path chosen below, contrato.pdf, is free; it is the other file of the pair that already
    // exists.
    const QString meu = saida.escrever(QStringLiteral("contrato.md"), "meu");
    Saidas s;
    JanelaModelos::_interceptar_dialogo([&](const QString&, const QString&) { return saida.caminho(QStringLiteral("contrato.pdf")); });
    auto* j = new JanelaModelos(nullptr, saida.caminho(), modelos.caminho());
    j->carregar_modelo(5);
    j->definir_formato(FormatoModelo::Ambos);
    teste::Mensagens nao(false);
    j->gerar();
    // A single question: the template's one field comes filled in, so there is none about blanks.
    ASSERT_EQ(nao.vistas.size(), 1u);
    EXPECT_EQ(nao.ultima(), QStringLiteral("Já existe contrato.md nesta pasta.\n\nDeseja substituí-lo?"));
    EXPECT_FALSE(j->gerando());
    // Refusing one file drops the whole pair, so the PDF must not be left behind either.
    EXPECT_FALSE(QFileInfo::exists(saida.caminho(QStringLiteral("contrato.pdf"))));
    QFile f(meu);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("meu"));
    JanelaModelos::_interceptar_dialogo({});
}
