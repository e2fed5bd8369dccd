// Library and system messages reach the user in Portuguese.
#include "comum/mensagens.h"

#include "apoio/apoio.h"
#include "comum/erro.h"

#include <cerrno>
#include <gtest/gtest.h>
#include <pugixml.hpp>
#include <qpdf/QPDF.hh>

using namespace arquedoc;

namespace {

// Whole strings are compared, so a change of one letter in a translation fails here. The last pair
// fixes the fallback: a text with no translation comes back unchanged instead of being lost.
TEST(Mensagens, TextosConhecidosViramPortugues) {
    struct Caso {
        const char* original;
        const char* esperado;
    };
    const Caso casos[] = {
        {"Read-only file system", "o disco ou a pasta só permite leitura"},
        {"No space left on device", "não há espaço livre no disco"},
        {"File name too long", "o nome do arquivo é longo demais"},
        {"Permission denied", "permissão negada"},
        {"[ERROR] workbook_close(): Error creating output xlsx file. Usually a permissions error.",
         "não consegui criar o arquivo da planilha"},
        {"unable to find trailer dictionary while recovering damaged file", "a estrutura do PDF está danificada (sem dicionário final)"},
        {"invalid password", "o PDF está protegido por senha"},
        {"texto que ninguém conhece", "texto que ninguém conhece"},
    };
    for (const Caso& c : casos)
        EXPECT_EQ(traduzir_mensagem(QString::fromUtf8(c.original)), QString::fromUtf8(c.esperado)) << c.original;
    // The errno route must end in the same Portuguese as the English texts for the same two
    // failures in the table above.
    EXPECT_EQ(descrever_erro_sistema(ENOSPC), QStringLiteral("não há espaço livre no disco"));
    EXPECT_EQ(descrever_erro_sistema(ENAMETOOLONG), QStringLiteral("o nome do arquivo é longo demais"));
}

TEST(Mensagens, ErrosReaisDoQpdfEDoPugixml) {
    teste::Pasta p;
    const QString claro = p.escrever("claro.pdf", teste::rodar("qpdf", {"--empty", "-"}));
    const QString cifrado = p.caminho("cifrado.pdf");
    // With a user password set, opening the file without one has to fail, which is the first case
    // below.
    teste::rodar("qpdf", {"--encrypt", "usuario", "dono", "256", "--", claro, cifrado});
    struct Caso {
        QByteArray pdf;
        QString nome;
        const char* trecho;
    };
    // The second case has a header and one object but no cross-reference table or trailer, so
    // qpdf's recovery has nothing to finish with.
    const Caso casos[] = {
        {teste::rodar("cat", {cifrado}), "cifrado", "protegido por senha"},
        {QByteArray("%PDF-1.4\n1 0 obj << /Type /Catalog >> endobj\n"), "cortado", "danificada"},
    };
    for (const Caso& c : casos) {
        try {
            QPDF q;
            q.setSuppressWarnings(true);
            // QPDF reads straight from this buffer without copying it, so the bytes in casos must
            // outlive q.
            q.processMemoryFile("x", c.pdf.constData(), size_t(c.pdf.size()));
            q.getRoot();
            // Reached only if neither qpdf call threw, which would leave no message to check.
            ADD_FAILURE() << c.nome.toStdString();
        } catch (const std::exception& e) {
            const QString m = mensagem_qpdf(e);
            EXPECT_TRUE(m.contains(QString::fromUtf8(c.trecho))) << c.nome.toStdString() << ": " << m.toStdString();
            // The English wording must not survive beside the translation.
            EXPECT_FALSE(m.contains(QStringLiteral("password"))) << m.toStdString();
            // Whatever reaches a front door untranslated says the same.
            EXPECT_EQ(mensagem_de(e), m);
        }
    }
    pugi::xml_document d;
    // det is still open when nfe closes, so pugixml reports a mismatched end tag.
    const pugi::xml_parse_result r = d.load_string("<nfe><det></nfe>");
    ASSERT_FALSE(r);
    EXPECT_TRUE(descrever_erro_xml(r.status).contains(QStringLiteral("marca de fechamento")));
}

}  // namespace
