// Every tool that opens a PDF refuses a locked or damaged one in the same words, and
// agrees on the page count; poppler's own complaints never reach the user's stderr.
#include "apoio/apoio.h"
#include "comum/documentos.h"
#include "comum/erro.h"
#include "pdf/ocr.h"
#include "pdf/otimizacao.h"
#include "pdf/pdfa.h"
#include "pdf/protocolo.h"

#include <functional>
#include <gtest/gtest.h>

using namespace arquedoc;

// The expected words are not written out: they come from ler_paginas_pdf for each file, and each
// tool must throw exactly that text. A change of wording there is followed by this test, while a
// tool that words its own refusal fails it.
TEST(PdfIlegivel, TodasAsFerramentasRecusamComAMesmaMensagem) {
    teste::Pasta p;
    const QString simples = p.escrever("simples.pdf", teste::pdf_feito_a_mao(2, 2));
    const QString senha = p.caminho("senha.pdf");
    int codigo = -1;
    // A user password is needed to open the result, unlike a file with an owner password alone,
    // which readers can still open.
    teste::rodar("qpdf", {"--encrypt", "usuario", "dono", "256", "--", simples, senha}, &codigo);
    ASSERT_EQ(codigo, 0);
    const QString arquivos[] = {senha, p.escrever("lixo.pdf", "%PDF-1.4\nnada\n"),
                                p.escrever("enorme.pdf", teste::pdf_feito_a_mao(2147483647, 1))};
    const PerfilTribunal tjsp = *perfil_por_nome("TJSP / e-SAJ");
    // The lambdas give tools with different parameters one signature, input and output. The page
    // check takes no output path and ignores the second argument.
    const std::pair<const char*, std::function<void(const QString&, const QString&)>> ferramentas[] = {
        {"verificar", [&](const QString& e, const QString&) { verificar_paginas(e, tjsp); }},
        {"otimizar", [&](const QString& e, const QString& s) { otimizar_pdf(e, s, tjsp, true); }},
        {"pdfa", [&](const QString& e, const QString& s) { converter_pdf_a(e, s); }},
        {"ocr", [&](const QString& e, const QString& s) { aplicar_ocr(e, s); }},
        {"protocolo", [&](const QString& e, const QString& s) { preparar_para_protocolo(e, s, tjsp); }},
    };
    for (const QString& a : arquivos) {
        const QString esperado = ler_paginas_pdf(a).problema;
        // Without a reported problem there would be no text to compare with, so the test stops
        // here.
        ASSERT_FALSE(esperado.isEmpty()) << a.toStdString();
        for (const auto& [nome, f] : ferramentas) {
            SCOPED_TRACE(std::string(nome) + " " + a.toStdString());
            try {
                f(a, p.caminho(QStringLiteral("saida.pdf")));
                ADD_FAILURE() << "aceitou o arquivo";
            } catch (const Erro& e) {
                // OCR and PDF/A may stop earlier when their program is missing.
                if (e.mensagem().contains(QStringLiteral("Tesseract")) || e.mensagem().contains(QStringLiteral("Ghostscript")))
                    continue;
                EXPECT_EQ(e.mensagem(), esperado);
            }
        }
    }
    // The page check and the common count agree on a sound file.
    EXPECT_EQ(int(verificar_paginas(simples, tjsp).paginas.size()), paginas_pdf(simples));
}

// Two inputs that make poppler complain are run through the program as a separate process, and its
// stderr is searched for poppler's name and its "Syntax Error" text.
TEST(PdfIlegivel, LinhaDeComandoSemQueixasDoPoppler) {
    teste::Pasta p;
    QByteArray quebrado = teste::pdf_feito_a_mao(3, 3);
    // Swapping two letters keeps the length, so byte offsets in the file do not move. QByteArray
    // replaces every occurrence, which includes the "xref" inside "startxref".
    quebrado.replace("xref", "xrfe");  // poppler rebuilds it and complains on the way
    const QString arquivos[] = {p.escrever("quebrado.pdf", quebrado), p.escrever("lixo.pdf", "%PDF-1.4\nnada\n")};
    for (const QString& a : arquivos) {
        for (const char* chave : {"verificar", "pdfa"}) {
            QByteArray erros;
            int codigo = -1;
            teste::rodar(teste::executavel_arquedoc(), {"run", chave, a, "-o", p.caminho("s.pdf")}, &codigo, &erros);
            EXPECT_FALSE(erros.contains("poppler")) << chave << ": " << erros.toStdString();
            EXPECT_FALSE(erros.contains("Syntax Error")) << chave << ": " << erros.toStdString();
        }
        QByteArray erros;
        teste::rodar(teste::executavel_arquedoc(), {"convert", a, "-o", p.caminho("md")}, nullptr, &erros);
        EXPECT_FALSE(erros.contains("poppler")) << erros.toStdString();
    }
}
