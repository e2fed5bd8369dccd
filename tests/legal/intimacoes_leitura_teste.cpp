// Reading notice PDFs: the fields of a court's notice, a gazette page with several
// cases, a scan without text, and what the register does with what was read.
#include "../office/escritorio_apoio.h"
#include "comum/erro.h"
#include "intimacoes_apoio.h"
#include "legal/intimacoes.h"
#include "pdf/certidao.h"

using namespace arquedoc;
using Json = nlohmann::ordered_json;

namespace {
class LeituraIntimacao : public teste::Escritorio {};
}  // namespace

TEST_F(LeituraIntimacao, CamposDaIntimacao) {
    const QString pdf = teste::pdf_de_intimacao(casa_.caminho("intimacao.pdf"), teste::intimacao_tjsp());
    QStringList andamento;
    const IntimacaoLida n = ler_intimacao(pdf, [&](const QString& m) { andamento << m; });
    EXPECT_EQ(andamento, QStringList{QStringLiteral("Lendo o documento...")});
    EXPECT_EQ(n.processo, QStringLiteral("1001234-56.2024.8.26.0100"));
    EXPECT_EQ(n.processos, QStringList{n.processo});
    EXPECT_TRUE(n.aviso().isEmpty());
    EXPECT_EQ(n.disponibilizacao, QStringLiteral("10/03/2024"));
    EXPECT_EQ(n.publicacao, QStringLiteral("11/03/2024"));
    EXPECT_EQ(n.orgao, QStringLiteral("2ª Vara Cível"));
    EXPECT_EQ(n.comarca, QStringLiteral("São Paulo"));
    EXPECT_EQ(n.classe, QStringLiteral("Procedimento Comum Cível"));
    EXPECT_EQ(n.autor, QStringLiteral("Maria da Conceição Souza"));
    EXPECT_EQ(n.reu, QStringLiteral("Banco Exemplo S.A."));
    EXPECT_EQ(n.advogados, QStringLiteral("OAB SP 98765, OAB/SP 123456"));
    EXPECT_EQ(n.teor, QStringLiteral("Vistos. Manifeste-se a parte autora sobre a contestação, no prazo legal. Int."));
    EXPECT_EQ(n.arquivo, QStringLiteral("intimacao.pdf"));
    EXPECT_EQ(n.caminho, pdf);
    EXPECT_EQ(n.hash, hash_arquivo(pdf));
}

// Without the word before a date, the last date of the text is the publication date;
// without any label or quotes, the act is the beginning of the text.
TEST_F(LeituraIntimacao, SemRotulosUsaAUltimaDataEOInicio) {
    const QString pdf = teste::pdf_de_intimacao(
        casa_.caminho("simples.pdf"),
        {QStringLiteral("Processo 0001111-22.2023.5.02.0001 - audiência em 20/05/2024"),
         QStringLiteral("Fica a reclamada intimada a comparecer. Expedido em 02/04/2024.")});
    const IntimacaoLida n = ler_intimacao(pdf);
    EXPECT_EQ(n.publicacao, QStringLiteral("02/04/2024"));
    EXPECT_TRUE(n.disponibilizacao.isEmpty());
    EXPECT_TRUE(n.teor.startsWith(QStringLiteral("Processo 0001111-22.2023.5.02.0001 - audiência")));
    EXPECT_TRUE(n.advogados.isEmpty());
}

// A gazette page with several cases keeps the first and says so.
TEST_F(LeituraIntimacao, VariosProcessosNoMesmoPdfAvisam) {
    QStringList linhas = teste::intimacao_tjsp();
    linhas << QStringLiteral("Processo 0002222-33.2024.8.26.0100 - Intime-se o executado.")
           << QStringLiteral("Processo 0003333-44.2024.8.26.0100 - Cite-se.")
           << QStringLiteral("Processo 0002222-33.2024.8.26.0100 - repetido.");
    const IntimacaoLida n = ler_intimacao(teste::pdf_de_intimacao(casa_.caminho("diario.pdf"), linhas));
    EXPECT_EQ(n.processo, QStringLiteral("1001234-56.2024.8.26.0100"));
    EXPECT_EQ(n.processos.size(), 3);
    EXPECT_EQ(n.aviso(), QStringLiteral("diario.pdf: o documento traz 3 números de processo diferentes; só o primeiro "
                                        "(1001234-56.2024.8.26.0100) foi registrado. Confira se há intimações dos demais: "
                                        "0002222-33.2024.8.26.0100, 0003333-44.2024.8.26.0100."));
}

TEST_F(LeituraIntimacao, ArquivoSemTextoOuIlegivel) {
    const QString vazio = teste::pdf_de_intimacao(casa_.caminho("digitalizado.pdf"), {QStringLiteral("  fl. 3 ")});
    try {
        ler_intimacao(vazio);
        ADD_FAILURE() << "leu um PDF sem texto";
    } catch (const Erro& e) {
        EXPECT_EQ(e.mensagem(), QStringLiteral("Este arquivo não tem texto — se for digitalizado, aplique o OCR antes."));
    }
    // A damaged file says it is damaged, not that it lacks text.
    const QString ruim = casa_.escrever("danificado.pdf", "%PDF-1.4\nlixo sem fim");
    try {
        ler_intimacao(ruim);
        ADD_FAILURE() << "leu um PDF danificado";
    } catch (const Erro& e) {
        EXPECT_NE(e.mensagem(), QStringLiteral("Este arquivo não tem texto — se for digitalizado, aplique o OCR antes."));
        EXPECT_TRUE(e.mensagem().contains(QStringLiteral("danificado.pdf"))) << e.mensagem().toStdString();
    }
}

// As a user would: the same PDF read twice adds one record; two acts of one case on
// one day, in two PDFs, add two.
TEST_F(LeituraIntimacao, MesmoPdfDuasVezesEDoisAtosNoMesmoDia) {
    const QString a = teste::pdf_de_intimacao(casa_.caminho("a.pdf"), teste::intimacao_tjsp());
    EXPECT_EQ(registrar_intimacoes({ler_intimacao(a)}).acrescentadas, 1);
    const auto r = registrar_intimacoes({ler_intimacao(a)});
    EXPECT_EQ(r.acrescentadas, 0);
    EXPECT_EQ(r.repetidas, 1);

    const QString b = teste::pdf_de_intimacao(
        casa_.caminho("b.pdf"),
        teste::intimacao_tjsp(QStringLiteral("1001234-56.2024.8.26.0100"),
                              QStringLiteral("Defiro a produção de prova pericial. Nomeio perito o Sr. Fulano. Int.")));
    const auto r2 = registrar_intimacoes({ler_intimacao(b)});
    EXPECT_EQ(r2.acrescentadas, 1);
    EXPECT_EQ(r2.total, 2);
    EXPECT_EQ(carregar_intimacoes()[1]["teor"],
              "Defiro a produção de prova pericial. Nomeio perito o Sr. Fulano. Int.");
}
