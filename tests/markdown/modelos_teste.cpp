// Document templates: fields, labels, one-pass filling, the template list and the
// files a generation writes (and the ones it must leave alone).
#include "apoio/apoio.h"
#include "comum/arquivos.h"
#include "markdown/modelos.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace arquedoc;

namespace {

// A file that cannot be opened reads as empty, so a comparison with the expected text fails
// instead of stopping the test.
QByteArray ler(const QString& c) {
    QFile f(c);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

TEST(Modelos, CamposNaOrdemEUmaVezCada) {
    // nome comes back once, at its first position. A blank, a capital or a hyphen keeps {{Nome
    // completo}} and {{a-b}} from being fields, while x_1 shows that digits and underscores are
    // allowed.
    EXPECT_EQ(campos_do_modelo(QStringLiteral("{{nome}} e {{cpf}}, {{nome}}; {{nome}} {{Nome completo}} {{a-b}} {{x_1}}")),
              (QStringList{QStringLiteral("nome"), QStringLiteral("cpf"), QStringLiteral("x_1")}));
    // The built-ins ask for their fields in the order of the form.
    const QStringList pj = {"razao_social", "cnpj", "endereco_sede", "representante", "qualificacao_representante",
                            "cpf_representante", "nome_advogado", "uf_oab", "numero_oab", "endereco_escritorio", "cidade",
                            "data_extenso"};
    const QStringList contrato = {"contratante", "documento_contratante", "numero_contratante", "endereco_contratante",
                                  "contratado", "documento_contratado", "numero_contratado", "endereco_contratado",
                                  "objeto", "prazo_vigencia", "data_inicio", "valor", "forma_pagamento",
                                  "obrigacoes_contratado", "obrigacoes_contratante", "aviso_previo", "foro", "cidade",
                                  "data_extenso"};
    // This has to stop the test on failure, because the checks below index the list up to position
    // 4. They also rely on the order of the built-ins.
    ASSERT_EQ(MODELOS_INTERNOS().size(), 5);
    EXPECT_EQ(campos_do_modelo(MODELOS_INTERNOS().at(0).texto), pj);
    EXPECT_EQ(campos_do_modelo(MODELOS_INTERNOS().at(3).texto), contrato);
    EXPECT_EQ(campos_do_modelo(MODELOS_INTERNOS().at(4).texto),
              (QStringList{"declarante", "qualificacao_declarante", "conteudo", "cidade", "data_extenso"}));
    // The place and date line closes with two blank lines in all the built-ins, and the name
    // printed on failure tells which one broke this.
    for (const Modelo& m : MODELOS_INTERNOS())
        EXPECT_TRUE(m.texto.contains(QStringLiteral("{{cidade}}, {{data_extenso}}.\n\n\n"))) << m.nome.toStdString();
}

TEST(Modelos, Rotulos) {
    // Underscores become blanks and the first letter is raised. The short forms uf, oab, cpf and
    // rg go to capitals wherever they stand, and numero gains its accent, but razao and endereco
    // are left without theirs.
    const std::pair<const char*, const char*> casos[] = {
        {"uf_oab", "UF OAB"},           {"numero_oab", "Número OAB"},     {"razao_social", "Razao social"},
        {"data_extenso", "Data extenso"}, {"cpf", "CPF"},                 {"endereco_sede", "Endereco sede"},
        {"rg", "RG"},                   {"cpf_representante", "CPF representante"},
    };
    for (const auto& [nome, rotulo] : casos)
        EXPECT_EQ(rotulo_do_campo(QString::fromUtf8(nome)), QString::fromUtf8(rotulo)) << nome;
}

TEST(Modelos, PreencherEmUmaPassada) {
    const QString t = QStringLiteral("A {{nome}}, {{nome}}, {{nome}}. CPF {{cpf}}; sede {{endereco_sede}}; {{Nome completo}}; {{outro}}");
    // The value of nome holds {{outro}}, $1 and \1 to show that inserted text is neither scanned
    // again nor read as a regex replacement. Although outro has the value X, only the {{outro}}
    // written in the template becomes X.
    const QHash<QString, QString> v = {{QStringLiteral("nome"), QStringLiteral("José $1 {{outro}} \\1")},
                                       {QStringLiteral("outro"), QStringLiteral("X")},
                                       {QStringLiteral("cpf"), QString()}};
    // An empty value and a missing one end alike, as the label in brackets: cpf is set but empty
    // and gives [CPF], endereco_sede has no entry and gives [Endereco sede]. {{Nome completo}} is
    // not a field and stays as typed.
    EXPECT_EQ(preencher_modelo(t, v), QStringLiteral("A José $1 {{outro}} \\1, José $1 {{outro}} \\1, José $1 {{outro}} \\1. "
                                                     "CPF [CPF]; sede [Endereco sede]; {{Nome completo}}; X"));
}

TEST(Modelos, DataPorExtenso) {
    // The day has no leading zero and the month is in lower case.
    EXPECT_EQ(data_por_extenso(QDate(2026, 3, 5)), QStringLiteral("5 de março de 2026"));
    EXPECT_EQ(data_por_extenso(QDate(2025, 12, 31)), QStringLiteral("31 de dezembro de 2025"));
}

TEST(Modelos, ListaComArquivosDaPasta) {
    teste::Pasta p;
    // This has the name of a built-in, so it takes over that entry and its place in the list
    // instead of adding a second one.
    p.escrever(QStringLiteral("Declaração.md"), "# Minha declaração {{x}}");
    p.escrever(QStringLiteral("Minha petição.txt"), "{{autor}}");
    // The extension is matched without regard to case, so .MD counts as a template, whereas the
    // .docx below is left out.
    p.escrever(QStringLiteral("b.MD"), "b");
    p.escrever(QStringLiteral("notas.docx"), "não é modelo");
    // The two blanks in this name are what remains of "Procuração — pessoa física" once the dash
    // is dropped; that is how the file is matched to its built-in.
    p.escrever(QStringLiteral("Procuração  pessoa física.md"), "copiada e editada");
    const QList<Modelo> l = listar_modelos(p.caminho());
    QStringList nomes;
    for (const Modelo& m : l) nomes << m.nome;
    // Five built-ins and five files give seven entries: one file is ignored, two replace built-ins
    // in place, and two are added at the end.
    EXPECT_EQ(nomes, (QStringList{QStringLiteral("Procuração — pessoa jurídica"), QStringLiteral("Procuração — pessoa física"),
                                  QStringLiteral("Notificação extrajudicial"), QStringLiteral("Contrato de prestação de serviços"),
                                  QStringLiteral("Declaração"), QStringLiteral("Minha petição"), QStringLiteral("b")}));
    EXPECT_EQ(l.at(4).texto, QStringLiteral("# Minha declaração {{x}}"));
    // The copy "Abrir pasta de modelos" writes keeps replacing its built-in.
    EXPECT_EQ(l.at(1).texto, QStringLiteral("copiada e editada"));
    EXPECT_EQ(nome_de_arquivo_do_modelo(QStringLiteral("Procuração — pessoa física")), QStringLiteral("Procuração  pessoa física"));
}

TEST(Modelos, CopiaDosInternosVoltaComoOsMesmosModelos) {
    teste::Pasta p;
    EXPECT_EQ(copiar_modelos_internos(p.caminho()), 5);
    EXPECT_EQ(QDir(p.caminho()).entryList(QDir::Files).size(), 5);
    // The count stays at 5 and not 10 because the copies are matched back to the built-ins they
    // came from.
    EXPECT_EQ(listar_modelos(p.caminho()).size(), 5);
}

TEST(Modelos, GerarOsDoisComValoresAcentuados) {
    teste::Pasta p;
    // Only two of the five fields get a value, so the others must reach the PDF as bracketed
    // labels. The {{x}} inside a value must come through untouched.
    const QString texto = preencher_modelo(MODELOS_INTERNOS().at(4).texto,
                                           {{QStringLiteral("declarante"), QStringLiteral("João Ávila Conceição")},
                                            {QStringLiteral("conteudo"), QStringLiteral("Recebi R$ 1.234,56 em ações {{x}}.")}});
    // The destination is given without an extension; .pdf and .md are added to it, and the result
    // lists the PDF first.
    const DocumentoGerado r = gerar_documento_modelo(texto, p.caminho(QStringLiteral("contrato")), FormatoModelo::Ambos);
    ASSERT_FALSE(r.navegador_ausente);
    ASSERT_EQ(r.arquivos.size(), 2);
    EXPECT_EQ(r.arquivos.at(0), p.caminho(QStringLiteral("contrato.pdf")));
    EXPECT_EQ(r.arquivos.at(1), p.caminho(QStringLiteral("contrato.md")));
    EXPECT_EQ(QString::fromUtf8(ler(r.arquivos.at(1))), texto);
    // simplified() turns line breaks and runs of blanks into single blanks, so a phrase that wraps
    // in the PDF is still found.
    const QString pdf = teste::texto_pdf(r.arquivos.at(0)).simplified();
    EXPECT_TRUE(pdf.contains(QStringLiteral("João Ávila Conceição"))) << pdf.toStdString();
    EXPECT_TRUE(pdf.contains(QStringLiteral("Recebi R$ 1.234,56 em ações {{x}}."))) << pdf.toStdString();
    EXPECT_TRUE(pdf.contains(QStringLiteral("[Qualificacao declarante]")));
    // Starting at -1 keeps a program that did not run from passing for the 0 expected below.
    int codigo = -1;
    teste::rodar(QStringLiteral("qpdf"), {QStringLiteral("--check"), r.arquivos.at(0)}, &codigo);
    EXPECT_EQ(codigo, 0);
}

TEST(Modelos, GerarSoPdfNaoTocaNoMarkdownDoUsuario) {
    teste::Pasta p;
    // The user's file has the very name the Markdown output would take, so writing it by mistake
    // would show.
    const QString meu = p.escrever(QStringLiteral("contrato.md"), "o meu contrato, escrito à mão");
    const DocumentoGerado r = gerar_documento_modelo(QStringLiteral("# Contrato\n\ntexto"), p.caminho(QStringLiteral("contrato")),
                                                     FormatoModelo::Pdf);
    ASSERT_EQ(r.arquivos, QStringList{p.caminho(QStringLiteral("contrato.pdf"))});
    EXPECT_EQ(ler(meu), QByteArray("o meu contrato, escrito à mão"));
    // Hidden files are listed too, so a leftover working file with a leading dot would also fail
    // this.
    EXPECT_EQ(QDir(p.caminho()).entryList(QDir::Files | QDir::Hidden), (QStringList{"contrato.md", "contrato.pdf"}));
}

TEST(Modelos, LinhaDeComando) {
    teste::Pasta casa;
    casa.escrever(QStringLiteral("Documents/VORTELIN/Modelos/Recibo.md"), "Recebi de {{pagador}} a quantia de {{valor}}.");
    // HOME points at the temporary folder, so the command finds the Recibo template written here
    // and does not depend on the real user's documents.
    const QHash<QString, QString> amb = {{QStringLiteral("HOME"), casa.caminho()}};
    auto l = teste::rodar_arquedoc({QStringLiteral("modelo"), QStringLiteral("--listar")}, amb);
    EXPECT_EQ(l.codigo, 0);
    EXPECT_TRUE(l.saida.contains(QStringLiteral("Declaração: declarante, qualificacao_declarante, conteudo, cidade, data_extenso")));
    EXPECT_TRUE(l.saida.contains(QStringLiteral("Recibo: pagador, valor")));

    const QString saida = casa.caminho(QStringLiteral("recibo.md"));
    // The value carries & and $1, which must arrive in the file as typed.
    auto r = teste::rodar_arquedoc({QStringLiteral("modelo"), QStringLiteral("Recibo"), QStringLiteral("-c"),
                                    QStringLiteral("pagador=Conceição & Filhos $1"), QStringLiteral("--formato"),
                                    QStringLiteral("md"), QStringLiteral("-o"), saida},
                                   amb);
    EXPECT_EQ(r.codigo, 3) << r.erros.toStdString();  // "valor" left blank
    EXPECT_TRUE(r.erros.contains(QStringLiteral("1 campo(s) em branco, marcados entre colchetes: Valor")));
    // Exit code 3 does not mean the output is missing: the document is written, with the blank
    // field shown as [Valor].
    EXPECT_EQ(QString::fromUtf8(ler(saida)), QStringLiteral("Recebi de Conceição & Filhos $1 a quantia de [Valor]."));

    // A field the template lacks is refused as a usage error and named in the message.
    auto ruim = teste::rodar_arquedoc({QStringLiteral("modelo"), QStringLiteral("Recibo"), QStringLiteral("-c"),
                                       QStringLiteral("inexistente=1"), QStringLiteral("-o"), saida},
                                      amb);
    EXPECT_EQ(ruim.codigo, 2);
    EXPECT_TRUE(ruim.erros.contains(QStringLiteral("O modelo não tem o campo inexistente.")));
}
