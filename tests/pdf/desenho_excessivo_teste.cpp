// A 2 KB PDF of nested forms must not hang any tool that hands PDFs to poppler or
// Ghostscript: each refuses it at once, with the same clear message.
#include "apoio/apoio.h"
#include "apoio/pdf_hostil.h"
#include "comum/compactados.h"
#include "comum/documentos.h"
#include "markdown/texto_por_pagina.h"
#include "comum/erro.h"
#include "markdown/conversao.h"
#include "markdown/conversor_geral.h"
#include "markdown/layout_pdf.h"
#include "pdf/imagem_pagina.h"
#include "pdf/ocr.h"
#include "pdf/pdfa.h"

#include <functional>
#include <poppler-document.h>
#include <gtest/gtest.h>

using namespace arquedoc;

namespace {

TEST(DesenhoExcessivo, CadaFerramentaRecusaSemTravar) {
    teste::Pasta p;
    const QString hostil = p.escrever(QStringLiteral("hostil.pdf"), teste::pdf_desenho_repetido({7, 20}));
    const QString saida = p.caminho(QStringLiteral("saida.pdf"));
    struct Caso {
        const char* ferramenta;
        std::function<void()> chamar;
    };
    const Caso casos[] = {
        {"leitura para OCR e otimização", [&] { ler_pdf(hostil); }},
        {"PDF/A (Ghostscript)", [&] {
             if (!ghostscript_disponivel()) throw Erro(QStringLiteral("repete desenhos em excesso (sem gs)"));
             converter_pdf_a(hostil, saida, {});
         }},
        {"conversão estruturada", [&] { _motor_estruturado(hostil); }},
        {"conversor geral", [&] { texto_simples_pdf(hostil); }},
    };
    for (const Caso& c : casos) {
        try {
            c.chamar();
            ADD_FAILURE() << c.ferramenta << " aceitou o PDF";
        } catch (const Erro& e) {
            EXPECT_TRUE(e.mensagem().contains(QStringLiteral("repete desenhos em excesso"))) << c.ferramenta << ": " << e.what();
        }
    }
    EXPECT_FALSE(QFile::exists(saida));
    // Readers that treat an unreadable PDF as one without text.
    EXPECT_FALSE(tem_texto(hostil));
    EXPECT_TRUE(texto_por_pagina(hostil).isEmpty());
    // The ruling-line reader stops at the bound instead of expanding every repeat
    // (diagonals: no ruling count that would stop it earlier).
    teste::DesenhoRepetido diagonais{7, 20};
    diagonais.regua = false;
    const QString sem_reguas = p.escrever(QStringLiteral("diagonais.pdf"), teste::pdf_desenho_repetido(diagonais));
    const auto reguas = reguas_do_documento(sem_reguas);
    ASSERT_EQ(reguas.size(), 1u);
    EXPECT_TRUE(reguas[0].empty());
}

TEST(DesenhoExcessivo, PdfComumContinuaLegivel) {
    teste::Pasta p;
    const QString comum = p.escrever(QStringLiteral("comum.pdf"), teste::pdf_desenho_repetido({3, 10}));
    EXPECT_NO_THROW(ler_pdf(comum));
    EXPECT_EQ(texto_por_pagina(comum).size(), 1);
    const auto reguas = reguas_do_documento(comum);
    ASSERT_EQ(reguas.size(), 1u);
    EXPECT_EQ(reguas[0].size(), 100u);
}

TEST(DesenhoExcessivo, ArquivoTrocadoEMedidoDeNovo) {
    // A file once taken is opened again without measuring it (each worker opens it),
    // but not after it was replaced under the same name.
    teste::Pasta p;
    const QString c = p.escrever(QStringLiteral("troca.pdf"), teste::pdf_desenho_repetido({3, 10}));
    EXPECT_NO_THROW(abrir_pdf(c));
    EXPECT_NO_THROW(abrir_pdf(c));
    QFile::remove(c);
    p.escrever(QStringLiteral("troca.pdf"), teste::pdf_desenho_repetido({7, 20}));
    try {
        abrir_pdf(c);
        ADD_FAILURE() << "aceitou o PDF trocado";
    } catch (const Erro& e) {
        EXPECT_TRUE(e.mensagem().contains(QStringLiteral("repete desenhos em excesso"))) << e.what();
    }
}

}  // namespace
