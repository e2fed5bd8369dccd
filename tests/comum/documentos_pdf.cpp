// Opening a PDF: every kind of file that reaches a tool gives a page count or a clear
// Portuguese message, never a crash.
#include "apoio/apoio.h"
#include "comum/documentos.h"
#include "comum/erro.h"

#include <QFile>
#include <cstdio>
#include <gtest/gtest.h>
#include <poppler-document.h>

using namespace arquedoc;


TEST(AbrirPdf, NumeroOuMensagemClaraParaCadaTipoDeArquivo) {
    teste::Pasta p;
    const QString simples = p.escrever("simples.pdf", teste::pdf_feito_a_mao(3, 3));
    const QString senha = p.caminho("senha.pdf"), dono = p.caminho("dono.pdf");
    int codigo = -1;
    teste::rodar("qpdf", {"--encrypt", "usuario", "dono", "256", "--", simples, senha}, &codigo);
    ASSERT_EQ(codigo, 0);
    teste::rodar("qpdf", {"--encrypt", "", "dono", "256", "--", simples, dono}, &codigo);
    ASSERT_EQ(codigo, 0);
    QByteArray cortado = teste::pdf_feito_a_mao(3, 3);
    cortado.truncate(cortado.size() / 3);

    const QString danificado = QStringLiteral("o arquivo está danificado ou não é um PDF");
    const QString contagem = QStringLiteral("a contagem de páginas do arquivo não confere");
    struct Caso {
        QString arquivo;
        std::optional<int> paginas;
        QString mensagem;
    } casos[] = {
        {simples, 3, {}},
        {senha, std::nullopt, QStringLiteral("O PDF senha.pdf está protegido por senha. Remova a proteção antes.")},
        {dono, 3, {}},  // only an owner password: it opens without one
        {p.escrever("lixo.pdf", "%PDF-1.4\nnada aqui\n"), std::nullopt, danificado},
        {p.escrever("cortado.pdf", cortado), std::nullopt, danificado},
        {p.escrever("vazio.pdf", teste::pdf_feito_a_mao(0, 0)), std::nullopt, QStringLiteral("O PDF vazio.pdf não tem páginas.")},
        // a page tree that claims far more pages than it holds
        {p.escrever("enorme.pdf", teste::pdf_feito_a_mao(2147483647, 1)), std::nullopt, contagem},
        {p.escrever("cinco.pdf", teste::pdf_feito_a_mao(5, 2)), std::nullopt, contagem},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.arquivo.toStdString());
        const LeituraPaginas l = ler_paginas_pdf(c.arquivo);
        EXPECT_EQ(l.paginas, c.paginas);
        EXPECT_EQ(contar_paginas_pdf(c.arquivo), c.paginas);
        if (c.paginas) {
            EXPECT_TRUE(l.problema.isEmpty());
            EXPECT_EQ(paginas_pdf(c.arquivo), *c.paginas);
        } else {
            EXPECT_TRUE(l.problema.contains(c.mensagem)) << l.problema.toStdString();
            try {
                abrir_pdf(c.arquivo);
                ADD_FAILURE() << "abriu";
            } catch (const Erro& e) {
                EXPECT_EQ(e.mensagem(), l.problema);
            }
            // the same answer from bytes already read
            QFile f(c.arquivo);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            const QByteArray dados = f.readAll();
            EXPECT_THROW(abrir_pdf_em_memoria(dados, QStringLiteral("x.pdf")), Erro);
        }
    }
}

// The verdict on a file is kept for the run only while the file is the same one: a
// file written again, or another renamed over it, is judged again; a failure is
// never kept.
TEST(AbrirPdf, ContagemGuardadaSoEnquantoOArquivoNaoMuda) {
    teste::Pasta p;
    const QString arquivo = p.escrever("autos.pdf", teste::pdf_feito_a_mao(3, 3));
    EXPECT_EQ(paginas_pdf(arquivo), 3);
    EXPECT_EQ(paginas_pdf(arquivo), 3);
    p.escrever("autos.pdf", teste::pdf_feito_a_mao(4, 4));
    EXPECT_EQ(paginas_pdf(arquivo), 4);
    const QString outro = p.escrever("outro.pdf", teste::pdf_feito_a_mao(2, 2));
    ASSERT_EQ(std::rename(QFile::encodeName(outro).constData(), QFile::encodeName(arquivo).constData()), 0);
    EXPECT_EQ(paginas_pdf(arquivo), 2);
    p.escrever("autos.pdf", "%PDF-1.4\nnada aqui\n");
    EXPECT_THROW(paginas_pdf(arquivo), Erro);
    EXPECT_THROW(paginas_pdf(arquivo), Erro);
    p.escrever("autos.pdf", teste::pdf_feito_a_mao(1, 1));
    EXPECT_EQ(paginas_pdf(arquivo), 1);
}
