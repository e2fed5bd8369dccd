// The page check reports qpdf's failures in Portuguese, naming the file.
#include "pdf/otimizacao.h"
#include "pdf/perfis.h"

#include "apoio/apoio.h"
#include "comum/erro.h"

#include <QFileInfo>
#include <gtest/gtest.h>

using namespace arquedoc;

namespace {

TEST(MensagensPdf, VerificacaoDePaginasEmPortugues) {
    teste::Pasta p;
    // An empty but valid PDF, needed only as input for the encryption below.
    const QString claro = p.escrever("claro.pdf", teste::rodar("qpdf", {"--empty", "-"}));
    const QString cifrado = p.caminho("cifrado.pdf");
    // The file has a user password, so qpdf cannot open it without one.
    teste::rodar("qpdf", {"--encrypt", "usuario", "dono", "256", "--", claro, cifrado});
    struct Caso {
        QString caminho;
        const char* trecho;
    };
    // The second file has a header and one object but no cross-reference table or trailer.
    const Caso casos[] = {
        {cifrado, "protegido por senha"},
        {p.escrever("sem_final.pdf", "%PDF-1.4\n1 0 obj << /Type /Catalog >> endobj\n"), "danificado"},
    };
    for (const Caso& c : casos) {
        try {
            verificar_paginas(c.caminho, PERFIS_TRIBUNAL[0].perfil);
            // Reached only when the check throws nothing, which would otherwise let the case pass
            // unnoticed.
            ADD_FAILURE() << c.trecho;
        } catch (const Erro& e) {
            EXPECT_TRUE(e.mensagem().contains(QString::fromUtf8(c.trecho))) << e.what();
            EXPECT_TRUE(e.mensagem().contains(QFileInfo(c.caminho).fileName())) << e.what();
            // Words from qpdf's own English messages, which must not show through in the
            // translated one.
            for (const char* ingles : {"password", "trailer", "file is damaged"})
                EXPECT_FALSE(e.mensagem().contains(QString::fromUtf8(ingles))) << e.what();
        }
    }
}

}  // namespace
