// The WhatsApp conversation report: the line grammar, the faults of byte-order marks,
// emoji and ambiguous dates, the export's .zip, and the tool on both front doors.
#include "apoio/apoio.h"
#include "apoio/zip_teste.h"

#include "app/tarefa.h"
#include "comum/compactados.h"
#include "comum/erro.h"
#include "comum/execucao.h"
#include "evidence/whatsapp.h"
#include "ferramentas.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace arquedoc;

namespace {

// Goes through a real file and not a string, so the reading of bytes, marks and line ends is
// tested along with the grammar.
std::vector<MensagemChat> ler(const teste::Pasta& pasta, const QByteArray& conteudo) {
    return ler_conversa_whatsapp(pasta.escrever(QStringLiteral("chat.txt"), conteudo));
}

// Taken from the bytes the test wrote, in lower-case hexadecimal, to be compared with the one
// printed in the report.
QString sha256(const QByteArray& b) {
    return QString::fromLatin1(QCryptographicHash::hash(b, QCryptographicHash::Sha256).toHex());
}

// The code starts at -1 so that a tool that never ran counts as a failure. Only 0 passes: qpdf
// also leaves a non-zero code for mere warnings.
bool qpdf_ok(const QString& pdf) {
    int codigo = -1;
    teste::rodar(QStringLiteral("qpdf"), {QStringLiteral("--check"), pdf}, &codigo);
    return codigo == 0;
}

}  // namespace

TEST(Whatsapp, GramaticaDasLinhas) {
    teste::Pasta pasta;
    // Each case gives a line and the four fields expected from it. Date and time stay as written:
    // 12/03/24 is not expanded here. Only the first colon after the author divides, so "nota:
    // importante" stays whole. The last case has an invisible direction mark before the bracket
    // and a narrow space after the colon, and neither may reach the fields.
    struct Caso {
        const char* linha;
        const char* data;
        const char* hora;
        const char* autor;
        const char* texto;
    } casos[] = {
        {"12/03/2024 10:15 - Ana: bom dia", "12/03/2024", "10:15", "Ana", "bom dia"},
        {"[12/03/24, 10:15:30] Ana: bom dia", "12/03/24", "10:15:30", "Ana", "bom dia"},
        {"12/03/2024 10:15 - Ana: nota: importante", "12/03/2024", "10:15", "Ana", "nota: importante"},
        // The 12-hour marker is part of the time, not of the author.
        {"3/12/24, 10:15 PM - Ana: oi", "3/12/24", "10:15 PM", "Ana", "oi"},
        {"[3/12/24, 9:05:10 AM] Bruno Souza: ok", "3/12/24", "9:05:10 AM", "Bruno Souza", "ok"},
        {"12/03/2024 10:15 – Ana: travessão", "12/03/2024", "10:15", "Ana", "travessão"},
        {"\xE2\x80\x8E[12/03/2024, 10:15:30] Ana:\xE2\x80\xAF<anexado: 0001-PHOTO.jpg>", "12/03/2024", "10:15:30", "Ana",
         "<anexado: 0001-PHOTO.jpg>"},
    };
    for (const Caso& c : casos) {
        const auto m = ler(pasta, c.linha);
        // Must stop on failure, since the fields below are read from the first message.
        ASSERT_EQ(m.size(), 1u) << c.linha;
        EXPECT_EQ(m[0].data, QString::fromUtf8(c.data)) << c.linha;
        EXPECT_EQ(m[0].hora, QString::fromUtf8(c.hora)) << c.linha;
        EXPECT_EQ(m[0].autor, QString::fromUtf8(c.autor)) << c.linha;
        EXPECT_EQ(m[0].texto, QString::fromUtf8(c.texto)) << c.linha;
    }
}

TEST(Whatsapp, MarcaDeOrdemContinuacoesEAvisosDoSistema) {
    teste::Pasta pasta;
    // A byte-order mark before the first line used to swallow the first message.
    const auto m = ler(pasta,
                       "\xEF\xBB\xBF"
                       "12/03/2024 10:00 - Ana saiu\r\n"
                       "12/03/2024 10:15 - Ana: primeira linha\r\n"
                       "segunda linha\r\n"
                       "\r\n"
                       "12/03/2024 10:20 - Bruno saiu\n"
                       "13/03/2024 08:00 - Bruno: outra\n");
    // Four entries out of seven lines: the line without a date joins the message above it and the
    // blank line adds none. Line ends of both kinds are mixed in the same file.
    ASSERT_EQ(m.size(), 4u);
    EXPECT_TRUE(m[0].sistema());
    // A dated line with no colon has no author, so all that follows the dash is the text of the
    // notice.
    EXPECT_EQ(m[0].texto, QStringLiteral("Ana saiu"));
    EXPECT_EQ(m[1].autor, QStringLiteral("Ana"));
    // Continuations are joined by a single newline, without the carriage return, and the blank
    // line after them leaves no newline at the end.
    EXPECT_EQ(m[1].texto, QStringLiteral("primeira linha\nsegunda linha"));
    // A notice of the app is not glued to the message before it.
    EXPECT_TRUE(m[2].sistema());
    EXPECT_EQ(m[2].texto, QStringLiteral("Bruno saiu"));
    EXPECT_EQ(m[3].dia, QStringLiteral("13/03/2024"));
    // Lines before any message have nothing to continue.
    EXPECT_TRUE(ler(pasta, "texto solto\n12/03/2024 10:15 - Ana: oi").size() == 1);
}

TEST(Whatsapp, OrdemDeDiaEMesDecididaPeloArquivoInteiro) {
    teste::Pasta pasta;
    // 3/12 alone could be either; 3/13 further down says month first.
    auto m = ler(pasta, "3/12/24, 10:15 - Ana: oi\n3/13/24, 11:00 - Ana: de novo\n");
    ASSERT_EQ(m.size(), 2u);
    // The 13 cannot be a month, so the second number is the day: 3/12/24 becomes 12 March, written
    // day first with two digits and the full year.
    EXPECT_EQ(m[0].dia, QStringLiteral("12/03/2024"));
    EXPECT_EQ(m[1].dia, QStringLiteral("13/03/2024"));
    EXPECT_EQ(m[0].data, QStringLiteral("3/12/24"));  // the record keeps what was written
    // 13/3 says day first, for the whole file.
    m = ler(pasta, "3/12/24, 10:15 - Ana: oi\n13/3/24, 11:00 - Ana: de novo\n");
    // The same first line as before now gives 3 December, because only the other line of the file
    // changed.
    EXPECT_EQ(m[0].dia, QStringLiteral("03/12/2024"));
    // Nothing tells: the Brazilian order.
    m = ler(pasta, "3/12/2024 10:15 - Ana: oi\n");
    EXPECT_EQ(m[0].dia, QStringLiteral("03/12/2024"));
}

TEST(Whatsapp, EmojiViraMarcaVisivel) {
    // Not reset between calls: the function adds to it, and the total is checked at the end.
    int n = 0;
    EXPECT_EQ(texto_para_fonte_padrao(QStringLiteral("😀"), &n), QStringLiteral("[emoji U+1F600]"));
    // Accents, the dash and the curly quotes pass unchanged. The skin tone is a character of its
    // own and gets a second mark after the hand.
    EXPECT_EQ(texto_para_fonte_padrao(QStringLiteral("ação — “ok” 👍🏽"), &n),
              QStringLiteral("ação — “ok” [emoji U+1F44D][emoji U+1F3FD]"));
    // Letters the font lacks are marked too, but without the word emoji.
    EXPECT_EQ(texto_para_fonte_padrao(QStringLiteral("Жа"), &n), QStringLiteral("[U+0416][U+0430]"));
    // One from the first call, two from the hand with its skin tone and two from the Cyrillic
    // letters: 1 + 2 + 2 = 5.
    EXPECT_EQ(n, 5);
    // The counter may be left out, and a question mark that was really typed is not taken for a
    // character that could not be shown.
    EXPECT_EQ(texto_para_fonte_padrao(QStringLiteral("?")), QStringLiteral("?"));
}

TEST(Whatsapp, RelatorioComHashPeriodoDiasEEmoji) {
    teste::Pasta pasta;
    // The first line is later than the second, so that file order and date order give different
    // answers below.
    const QByteArray conversa = "13/03/2024 09:00 - Bruno: começo fora de ordem\n"
                                "12/03/2024 10:15 - Ana: bom dia\n"
                                "12/03/2024 10:16 - Ana: \xF0\x9F\x98\x80\n"
                                "14/03/2024 11:00 - Carla: até logo\n";
    const QString txt = pasta.escrever(QStringLiteral("Conversa do WhatsApp com Ana.txt"), conversa);
    const QString pdf = pasta.caminho(QStringLiteral("relatorio.pdf"));
    const ResultadoWhatsapp r = relatorio_whatsapp(txt, pdf, QStringLiteral("Conversa com Ana"));
    EXPECT_EQ(r.mensagens, 4);
    // Sorted by name: by first appearance the list would begin with Bruno.
    EXPECT_EQ(r.participantes, (QStringList{"Ana", "Bruno", "Carla"}));
    EXPECT_EQ(r.substituidos, 1);
    ASSERT_TRUE(qpdf_ok(pdf));
    const QString texto = teste::texto_pdf(pdf);
    EXPECT_TRUE(texto.contains(QStringLiteral("Conversa com Ana")));
    // The fingerprint is of the exported file's bytes, not of the text after the marks replace the
    // emoji.
    EXPECT_TRUE(texto.contains(QStringLiteral("SHA-256: ") + sha256(conversa)));
    // The period of the file's first and last lines, even out of date order.
    EXPECT_TRUE(texto.contains(QStringLiteral("4 mensagens | período de 13/03/2024 a 14/03/2024 | participantes: Ana, Bruno, Carla")));
    EXPECT_TRUE(texto.contains(QStringLiteral("[emoji U+1F600]")));
    EXPECT_TRUE(texto.contains(QStringLiteral("[emoji U+XXXX]")));  // the note saying so
    // One heading per change of day, in file order; same-day messages share it.
    EXPECT_EQ(texto.count(QStringLiteral("12/03/2024")), 1);
    EXPECT_LT(texto.indexOf(QStringLiteral("12/03/2024")), texto.indexOf(QStringLiteral("bom dia")));
    EXPECT_LT(texto.indexOf(QStringLiteral("bom dia")), texto.indexOf(QStringLiteral("14/03/2024\n")) + 1000);
    // The gap between time and author may come out of the text extraction as one space or two, so
    // both are accepted.
    EXPECT_TRUE(texto.contains(QStringLiteral("10:15 Ana")) || texto.contains(QStringLiteral("10:15  Ana")));
}

TEST(Whatsapp, EntradaRuimNaoGravaNada) {
    teste::Pasta pasta;
    const QString pdf = pasta.caminho(QStringLiteral("r.pdf"));
    // An empty file, a text without dates and a file with nothing but a notice. The last has a
    // valid dated line, yet without any author's message it is not a conversation.
    for (const QByteArray& conteudo : {QByteArray(), QByteArray("Lista de compras\narroz\nfeijão\n"),
                                       QByteArray("12/03/2024 10:00 - Ana saiu\n")}) {
        const QString txt = pasta.escrever(QStringLiteral("x.txt"), conteudo);
        try {
            relatorio_whatsapp(txt, pdf);
            ADD_FAILURE() << "aceitou " << conteudo.constData();
        } catch (const Erro& e) {
            EXPECT_TRUE(e.mensagem().startsWith(QStringLiteral("Não reconheci mensagens neste arquivo.")));
        }
        // The same output path serves all three rounds, so it is checked after each one and not
        // just at the end.
        EXPECT_FALSE(QFileInfo::exists(pdf));
    }
}

TEST(Whatsapp, AchaAConversaNoZipEConfereOsAnexos) {
    teste::Pasta pasta;
    // Two messages name attachments, but only the image goes into the archive below, so one is
    // found and the other is missing.
    const QByteArray chat = "12/03/2024 10:15 - Ana: IMG-20240312-WA0001.jpg (arquivo anexado)\n"
                            "12/03/2024 10:16 - Ana: PTT-20240312-WA0002.opus (arquivo anexado)\n"
                            "12/03/2024 10:17 - Bruno: recebi\n";
    // The other text file is far larger than the conversation, so the choice cannot rest on size
    // or on the .txt extension alone.
    const QString zip = teste::montar_zip(pasta.caminho(QStringLiteral("WhatsApp Chat - Ana.zip")),
                                          {{"Conversa do WhatsApp com Ana.txt", chat},
                                           {"leia.txt", QByteArray(9000, 'x')},
                                           {"IMG-20240312-WA0001.jpg", "foto"}});
    const PastaAberta aberta = abrir_como_pasta(zip);
    const auto achado = achar_conversa_whatsapp(aberta.pasta);
    ASSERT_TRUE(achado.has_value());
    EXPECT_EQ(QFileInfo(*achado).fileName(), QStringLiteral("Conversa do WhatsApp com Ana.txt"));
    // A folder that does not exist gives no value instead of an exception.
    EXPECT_FALSE(achar_conversa_whatsapp(pasta.caminho(QStringLiteral("vazia_inexistente"))).has_value());

    // The tool: the .zip as origin, through the call builder.
    Pedido pedido;
    pedido.chave = QStringLiteral("whatsapp");
    pedido.arquivos = QStringList{zip};
    pedido.destino = pasta.caminho(QStringLiteral("relatorio.pdf"));
    Chamada c = montar_chamada(registro_de_ferramentas(), pedido);
    // Must stop on failure: in another state the message explains why, and there may be no
    // operation to run.
    ASSERT_EQ(c.estado, Chamada::Estado::Executar) << c.mensagem.toStdString();
    Contexto ctx;
    const std::any resultado = c.operacao(ctx);
    // A reference into the std::any, so that object has to outlive it. A result of another type
    // would throw here.
    const auto& r = std::any_cast<const ResultadoWhatsapp&>(resultado);
    EXPECT_EQ(r.mensagens, 3);
    EXPECT_EQ(r.anexos, 2);
    EXPECT_EQ(r.anexos_ausentes, 1);
    const QString texto = teste::texto_pdf(pedido.destino);
    EXPECT_TRUE(texto.contains(QStringLiteral("anexo presente na exportação: IMG-20240312-WA0001.jpg")));
    // Each attachment found is listed with the fingerprint of its own bytes, here those of the
    // word "foto".
    EXPECT_TRUE(texto.contains(sha256("foto")));
    EXPECT_TRUE(texto.contains(QStringLiteral("ausente da exportação: PTT-20240312-WA0002.opus")));
    // The summary is made from the same std::any and the same order, without the caller having to
    // know the type of the result.
    const Apresentacao a = apresentar_resultado(registro_de_ferramentas(), resultado, pedido);
    EXPECT_TRUE(a.resumo.startsWith(QStringLiteral("3 mensagens   ·   Ana, Bruno")));
    // The test never sets a title, so this is the default one.
    EXPECT_EQ(pedido.valor("titulo"), QStringLiteral("Relatório de conversa"));
}

TEST(Whatsapp, PeloProgramaZipSemConversaERelatorio) {
    teste::Pasta pasta;
    // The archive opens well but holds only a picture, so the refusal comes from the search for
    // the conversation.
    const QString sem = teste::montar_zip(pasta.caminho(QStringLiteral("fotos.zip")), {{"IMG-1.jpg", "foto"}});
    teste::Execucao e = teste::rodar_arquedoc({"run", "whatsapp", sem, "-o", pasta.caminho("a.pdf")});
    // A refusal ends with code 1, its message goes to the error stream and no PDF is left.
    EXPECT_EQ(e.codigo, 1);
    EXPECT_TRUE(e.erros.contains(QStringLiteral("Não achei o arquivo de conversa dentro do zip.")));
    EXPECT_FALSE(QFileInfo::exists(pasta.caminho("a.pdf")));

    const QString txt = pasta.escrever(QStringLiteral("chat.txt"), "[12/03/24, 10:15:30] Ana: bom dia\n[12/03/24, 10:16:00] Bia: oi\n");
    // No output is given this time, so the report goes beside the text file, under its name
    // followed by " - relatorio".
    e = teste::rodar_arquedoc({"run", "whatsapp", "--opt", "titulo=Prova 1", txt});
    EXPECT_EQ(e.codigo, 0) << e.erros.toStdString();
    // On success the summary goes to the standard output, with the same wording the presentation
    // gives.
    EXPECT_TRUE(e.saida.startsWith(QStringLiteral("2 mensagens   ·   Ana, Bia")));
    const QString pdf = pasta.caminho(QStringLiteral("chat - relatorio.pdf"));
    EXPECT_TRUE(qpdf_ok(pdf));
    // The title given by --opt has to reach the page, in place of the default.
    EXPECT_TRUE(teste::texto_pdf(pdf).contains(QStringLiteral("Prova 1")));
}
