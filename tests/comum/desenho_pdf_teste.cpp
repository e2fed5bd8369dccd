// The drawing bound: nested forms counted with their repeats, refused past the
// bound before poppler or Ghostscript see them.
#include "comum/desenho_pdf.h"

#include "apoio/pdf_hostil.h"
#include "comum/erro.h"

#include <gtest/gtest.h>

using namespace arquedoc;
using teste::DesenhoRepetido;

namespace {

// Operators a fixture draws: each level's "Do" lines plus what they draw, every
// drawing of a form weighing 2,000 more.
std::uint64_t esperado(const DesenhoRepetido& d) {
    constexpr std::uint64_t peso = 2000;
    std::uint64_t forma = peso + 3;  // the last form: m l S
    for (int k = d.niveis - 2; k >= 0; --k) forma = peso + std::uint64_t(d.repeticoes) * (1 + forma);
    return std::uint64_t(d.chamadas_na_pagina) * (1 + forma);
}

TEST(DesenhoPdf, ContaFormulariosComSuasRepeticoes) {
    struct Caso {
        const char* nome;
        DesenhoRepetido d;
    };
    const Caso casos[] = {
        {"um nível", {2, 3, 1, 1}},
        {"três níveis", {3, 10, 1, 2}},
        {"recursos herdados da página", {4, 5, 1, 1, true}},
    };
    for (const Caso& c : casos) {
        const MedidaDesenho m = medir_desenho_pdf(teste::pdf_desenho_repetido(c.d));
        ASSERT_TRUE(m.lido) << c.nome;
        ASSERT_EQ(m.operacoes.size(), 1u) << c.nome;
        EXPECT_EQ(m.operacoes[0], esperado(c.d)) << c.nome;
        EXPECT_EQ(m.pagina_excedente, 0) << c.nome;
    }
}

TEST(DesenhoPdf, RecusaDesenhoQueExplodeComMensagemClara) {
    struct Caso {
        const char* nome;
        DesenhoRepetido d;
        bool recusado;
        const char* trecho;
    };
    DesenhoRepetido anotacao{7, 20};
    anotacao.pela_anotacao = true;
    DesenhoRepetido ciclo{3, 4};
    ciclo.auto_referencia = true;
    // Ten pages under the page bound each, together past the file's.
    DesenhoRepetido muitas{5, 10, 20, 1};
    const Caso casos[] = {
        {"comum", {3, 10}, false, ""},
        {"sete níveis de vinte", {7, 20}, true, "A página 1 do PDF hostil.pdf repete desenhos em excesso"},
        {"oito níveis, recursos herdados", {8, 30, 1, 1, true}, true, "A página 1"},
        {"pela aparência de uma anotação", anotacao, true, "A página 1"},
        {"formulário que desenha a si mesmo", ciclo, false, ""},
        {"muitas páginas pesadas", muitas, true, "no total"},
    };
    for (const Caso& c : casos) {
        const QByteArray pdf = teste::pdf_desenho_repetido(c.d);
        EXPECT_LT(pdf.size(), 8 * 1024) << c.nome;
        try {
            verificar_desenho_pdf(pdf, QStringLiteral("hostil.pdf"));
            EXPECT_FALSE(c.recusado) << c.nome;
        } catch (const Erro& e) {
            EXPECT_TRUE(c.recusado) << c.nome << ": " << e.what();
            EXPECT_TRUE(e.mensagem().contains(QString::fromUtf8(c.trecho))) << e.what();
            EXPECT_TRUE(e.mensagem().contains(QStringLiteral("Não vou processá-lo."))) << e.what();
        }
    }
}

TEST(DesenhoPdf, ArquivoQueNaoEPdfPassaParaQuemAbreDizer) {
    const MedidaDesenho m = medir_desenho_pdf(QByteArray("isto não é um PDF"));
    EXPECT_FALSE(m.lido);
    EXPECT_NO_THROW(verificar_desenho_pdf(QByteArray("isto não é um PDF"), QStringLiteral("x.pdf")));
}

TEST(FluxoConteudo, OperadoresNumerosENomes) {
    const QByteArray c = "q 1 0 0 1 -.5 5. cm /Fm1 Do (texto (com) \\) e \\( ) Tj <</A (x)>> BDC BI /W 1 ID \x01\x02 EI Q";
    std::vector<std::string> ops;
    std::vector<double> numeros_cm;
    std::string nome_do;
    ler_fluxo_conteudo(reinterpret_cast<const unsigned char*>(c.constData()), size_t(c.size()),
                       [&](std::string_view op, const std::vector<double>& n, const std::string& nome) {
                           ops.emplace_back(op);
                           if (op == "cm") numeros_cm = n;
                           if (op == "Do") nome_do = nome;
                           return true;
                       });
    EXPECT_EQ(ops, (std::vector<std::string>{"q", "cm", "Do", "Tj", "BDC", "BI", "Q"}));
    EXPECT_EQ(numeros_cm, (std::vector<double>{1, 0, 0, 1, -0.5, 5}));
    EXPECT_EQ(nome_do, "Fm1");
}

}  // namespace

namespace {

TEST(DesenhoPdf, ArquivoDanificadoEMedidoComoOPopplerOLeria) {
    const QByteArray hostil = teste::pdf_desenho_repetido({7, 20});
    const QByteArray comum = teste::pdf_desenho_repetido({3, 5});
    // Cut before its trailer: qpdf alone cannot rebuild it, poppler still reads it.
    try {
        verificar_desenho_pdf(hostil.left(hostil.size() - 40), QStringLiteral("cortado.pdf"));
        ADD_FAILURE() << "o arquivo cortado passou";
    } catch (const Erro& e) {
        EXPECT_TRUE(e.mensagem().contains(QStringLiteral("repete desenhos em excesso"))) << e.what();
    }
    // Without its header poppler still reads it ("continuing anyway"): measured too.
    QByteArray sem_cabecalho = hostil;
    sem_cabecalho.replace(0, 5, "%XYZ-");
    EXPECT_THROW(verificar_desenho_pdf(sem_cabecalho.left(sem_cabecalho.size() - 40), QStringLiteral("sem.pdf")), Erro);
    // A file qpdf must rebuild (its cross-reference offset broken): each reader may
    // rebuild it its own way, so what passes is handed on as the copy that was measured.
    QByteArray quebrado = comum;
    const qsizetype sx = quebrado.lastIndexOf("startxref\n") + 10;
    quebrado.replace(sx, quebrado.indexOf('\n', sx) - sx, "99");
    const QByteArray lido = verificar_desenho_pdf(quebrado, QStringLiteral("quebrado.pdf"));
    EXPECT_NE(lido, quebrado);
    const MedidaDesenho m = medir_desenho_pdf(lido);
    ASSERT_TRUE(m.lido);
    EXPECT_EQ(m.operacoes, medir_desenho_pdf(comum).operacoes);
    // A sound file is handed on as it is.
    EXPECT_EQ(verificar_desenho_pdf(comum, QStringLiteral("comum.pdf")), comum);
}

}  // namespace

namespace {

TEST(DesenhoPdf, FormularioQueNaoSeDecodificaERecusado) {
    // poppler decodes what it can of a damaged form and may draw much more than
    // nothing: a form qpdf cannot decode is not measured as empty.
    const QByteArray base = teste::pdf_desenho_repetido({2, 3});
    QPDF pdf;
    pdf.setSuppressWarnings(true);
    pdf.processMemoryFile("base", base.constData(), size_t(base.size()));
    QPDFObjectHandle recursos = QPDFPageDocumentHelper(pdf).getAllPages().at(0).getAttribute("/Resources", false);
    QPDFObjectHandle forma = recursos.getKey("/XObject").getKey("/X0");
    forma.replaceStreamData("x\x9c\xff\xff lixo que não é deflate", QPDFObjectHandle::newName("/FlateDecode"),
                            QPDFObjectHandle::newNull());
    QPDFWriter w(pdf);
    w.setOutputMemory();
    w.setCompressStreams(false);
    w.setDecodeLevel(qpdf_dl_none);
    w.write();
    auto b = w.getBufferSharedPointer();
    const QByteArray danificado(reinterpret_cast<const char*>(b->getBuffer()), qsizetype(b->getSize()));
    EXPECT_THROW(verificar_desenho_pdf(danificado, QStringLiteral("danificado.pdf")), Erro);
    EXPECT_NO_THROW(verificar_desenho_pdf(base, QStringLiteral("base.pdf")));
}

}  // namespace
