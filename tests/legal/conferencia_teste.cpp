// The check before filing, on petitions drawn as PDFs.
#include "apoio_pratica.h"
#include "app/tarefa.h"
#include "ferramentas.h"
#include "legal/conferencia.h"
#include "pdf/perfis.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace arquedoc;

namespace {

// A petition with every item present (the attachments are the caller's).
QStringList peticao_completa() {
    // The tests below remove and replace lines by position, so the order is part of the contract:
    // 1 is the case number, 3 the CEP, 5 the request and 7 the closing. A new line goes at the
    // end, or those indexes must be changed.
    return {QStringLiteral("EXCELENTÍSSIMO SENHOR DOUTOR JUIZ DE DIREITO DA 1ª VARA CÍVEL"),
            QStringLiteral("Processo nº 0001234-56.2024.8.26.0100"),
            QStringLiteral("MARIA DA SILVA, brasileira, CPF 123.456.789-09, residente na Rua das Flores, 10,"),
            QStringLiteral("São Paulo/SP, CEP 01310-100, por seu advogado, vem propor a presente ação."),
            QStringLiteral("Os fatos estão provados pelo contrato (Doc. 1) e pelos recibos (Doc. 2)."),
            QStringLiteral("Diante do exposto, requer a procedência do pedido."),
            QStringLiteral("Dá-se à causa o valor da causa: R$ 10.000,00."),
            QStringLiteral("Termos em que pede deferimento. São Paulo, 10 de março de 2025."),
            QStringLiteral("Fulano de Tal — OAB/SP 123.456")};
}

// Items are numbered from 1, as in the report. at() throws on a number out of range, 0 included,
// instead of reading outside the list.
const ItemConferencia& item(const ResultadoConferencia& r, int numero) { return r.itens.at(size_t(numero - 1)); }

// The content is only a header, not a PDF that can be opened: these tests rely on the name of an
// attachment and on how many there are.
QString anexo(const teste::Pasta& pasta, const QString& nome) { return pasta.escrever(nome, "%PDF-1.4 anexo"); }

}  // namespace

TEST(Conferencia, PeticaoCompletaPassaEmTudo) {
    teste::Pasta pasta;
    const QString peca = pratica::pdf_de_texto(pasta, QStringLiteral("peticao.pdf"), peticao_completa());
    // Two attachments match "Doc. 1" and "Doc. 2" of the petition. The first has no cedilla or
    // tilde and has a word after it, and must still count as the power of attorney.
    const QStringList anexos{anexo(pasta, QStringLiteral("Procuracao assinada.pdf")), anexo(pasta, QStringLiteral("contrato.pdf"))};
    QStringList etapas;
    const ResultadoConferencia r =
        conferir_antes_de_protocolar(peca, anexos, std::nullopt, [&](const QString& m) { etapas << m; });
    // The whole list is compared, so a new, missing or reordered progress message fails here.
    EXPECT_EQ(etapas, (QStringList{"Lendo a peça...", "Conferindo o tamanho..."}));
    // Stops the test if the list is short, before the numbered items below are looked up.
    ASSERT_EQ(r.itens.size(), size_t(ITENS_CONFERENCIA));
    for (const ItemConferencia& i : r.itens) EXPECT_TRUE(i.ok) << i.item.toStdString() << ": " << i.detalhe.toStdString();
    EXPECT_TRUE(r.conforme);
    EXPECT_TRUE(r.pendentes.empty());
    EXPECT_EQ(r.paginas, 1);
    EXPECT_EQ(r.anexos, 2);
    EXPECT_EQ(item(r, 1).detalhe, QStringLiteral("0001234-56.2024.8.26.0100"));
    EXPECT_EQ(item(r, 2).detalhe, QStringLiteral("10.000,00"));
    EXPECT_EQ(item(r, 8).detalhe, QStringLiteral("2 citado(s), 2 anexo(s)"));
    EXPECT_EQ(item(r, 10).detalhe, QStringLiteral("todas as páginas dentro"));
}

// A mobile number or a CPF without separators holds a run of eight digits, but is no
// CEP: the address item must not pass on them.
TEST(Conferencia, EnderecoSoComCepDeVerdade) {
    teste::Pasta pasta;
    // The false rows come close to a CEP on purpose: "98765-4321" begins like "98765-432", and
    // "12.345.678" in the CNPJ has the same 2-3-3 groups as "01.310-100", with a dot in place of
    // the hyphen. What follows or separates the digits decides.
    const struct {
        const char* linha;
        bool endereco;
    } casos[] = {
        {"Telefone para contato: 98765-4321.", false},
        {"Telefone para contato: (11) 98765-4321.", false},
        {"Inscrita no CPF sob o nº 12345678909.", false},
        {"CNPJ 12.345.678/0001-90, com sede na capital.", false},
        {"Protocolo 123456789 do atendimento.", false},
        {"Residente na Rua A, 1, CEP 01310-100.", true},
        {"Residente na Rua A, 1, CEP 01310100.", true},
        {"Residente na Rua A, 1, CEP 01.310-100.", true},
    };
    int n = 0;
    for (const auto& c : casos) {
        QStringList linhas = peticao_completa();
        // The case number, the CPF and the OAB number stay in the petition, so the false rows also
        // show that none of those passes for a CEP.
        linhas.removeAt(3);  // the line with the CEP
        linhas << QString::fromUtf8(c.linha);
        // A new name for each row, so no petition is drawn over the one before.
        const QString peca = pratica::pdf_de_texto(pasta, QStringLiteral("p%1.pdf").arg(n++), linhas);
        // Without attachments other items fail too; only item 3 matters here.
        const ResultadoConferencia r = conferir_antes_de_protocolar(peca, {}, perfil_por_nome(QStringLiteral("Sem limite")));
        EXPECT_EQ(item(r, 3).ok, c.endereco) << c.linha;
        // The detail tells what was searched for, and is the same whether the item passes or not.
        EXPECT_EQ(item(r, 3).detalhe, QStringLiteral("procurado por CEP"));
    }
}

TEST(Conferencia, DocumentosCitadosContraAnexados) {
    teste::Pasta pasta;
    QStringList linhas = peticao_completa();
    // The petition already cites 1 and 2, so the text has seven citations but five different
    // numbers; the item counts 5.
    linhas << QStringLiteral("Seguem Doc. 1, Doc. 2, Doc. 3, Doc. 4 e Doc. 5.");
    const QString peca = pratica::pdf_de_texto(pasta, QStringLiteral("p.pdf"), linhas);
    const QStringList tres{anexo(pasta, "mandato.pdf"), anexo(pasta, "b.pdf"), anexo(pasta, "c.pdf")};
    const ResultadoConferencia r = conferir_antes_de_protocolar(peca, tres);
    EXPECT_FALSE(item(r, 8).ok);
    EXPECT_TRUE(item(r, 8).grave);
    EXPECT_EQ(item(r, 8).detalhe, QStringLiteral("5 citado(s), 3 anexo(s)"));
    // "mandato.pdf" is no power of attorney by its name.
    EXPECT_FALSE(item(r, 7).ok);
    EXPECT_FALSE(r.conforme);
    // Items 7 and 8; the text is complete, so nothing else is missing. Item 7 is therefore grave
    // as well.
    EXPECT_EQ(r.graves, 2);

    // "Doc. 3", "doc 03" and "DOC.3": the numbers as written, 3 and 03.
    const QString outra = pratica::pdf_de_texto(pasta, QStringLiteral("q.pdf"),
                                                {QStringLiteral("Conforme Doc. 3, doc 03 e DOC.3 anexos.")});
    // The case of "Doc" makes no difference: three citations give two numbers, against one
    // attachment.
    const ResultadoConferencia q = conferir_antes_de_protocolar(outra, {anexo(pasta, "procuracao.pdf")});
    EXPECT_EQ(item(q, 8).detalhe, QStringLiteral("2 citado(s), 1 anexo(s)"));
}

// A file over the file limit with every page within: the detail says the file is over,
// never "0 página(s) acima do limite".
TEST(Conferencia, ArquivoAcimaDoLimiteDoPerfil) {
    teste::Pasta pasta;
    // Noise hardly compresses, which gives a heavy file from a single small picture.
    const QByteArray foto = pratica::jpeg_de_ruido(1100, 1100);
    // Keeps the picture itself above the 1.5 MB limit tested below. If the encoder made it
    // smaller, the first row would fail for a reason unrelated to the check.
    ASSERT_GT(foto.size(), 1.6 * 1048576);
    const QString peca = pratica::pdf_com_foto(pasta, QStringLiteral("peticao.pdf"), foto, peticao_completa());
    // The same file goes through four profiles: the first is passed by the file alone, the second
    // by its single page alone, and the last two by neither. Each detail has to name the limit
    // that was passed.
    const struct {
        const char* perfil;
        bool ok;
        const char* detalhe;
    } casos[] = {
        {"PJe Trabalhista / CSJT", false, "arquivo acima de 1.5 MB"},
        {"TJSP / e-SAJ", false, "1 página(s) acima do limite"},
        {"PJe (geral)", true, "todas as páginas dentro"},
        {"Sem limite", true, "todas as páginas dentro"},
    };
    for (const auto& c : casos) {
        const ResultadoConferencia r = conferir_antes_de_protocolar(peca, {}, perfil_por_nome(QString::fromUtf8(c.perfil)));
        EXPECT_EQ(item(r, 10).ok, c.ok) << c.perfil;
        EXPECT_EQ(item(r, 10).detalhe, QString::fromUtf8(c.detalhe)) << c.perfil;
    }
    // Both over: the file first, then the pages.
    PerfilTribunal os_dois{300.0, 1.5, std::nullopt};
    // Not just the two details joined: after the file part, the page part loses its "do limite".
    EXPECT_EQ(item(conferir_antes_de_protocolar(peca, {}, os_dois), 10).detalhe,
              QStringLiteral("arquivo acima de 1.5 MB e 1 página(s) acima"));
}

// A scanned petition without OCR: the text items are missing, nothing cited passes.
TEST(Conferencia, DigitalizadaSemTexto) {
    teste::Pasta pasta;
    const QString peca = pratica::pdf_com_foto(pasta, QStringLiteral("scan.pdf"), pratica::jpeg_de_ruido(200, 200));
    const ResultadoConferencia r = conferir_antes_de_protocolar(peca, {anexo(pasta, "procuracao.pdf")});
    // This loop and the next cover all 11 items between them, so an item that changes sides is
    // noticed.
    for (int n : {1, 2, 3, 4, 5, 6, 9, 11}) EXPECT_FALSE(item(r, n).ok) << n;
    // These do not need the text: 7 goes by the name of the attachment, 8 passes with nothing
    // cited, and 10 looks at size.
    for (int n : {7, 8, 10}) EXPECT_TRUE(item(r, n).ok) << n;
    EXPECT_EQ(item(r, 11).detalhe, QStringLiteral("documento sem texto não permite busca nem cópia"));
    EXPECT_EQ(item(r, 1).detalhe, QStringLiteral("não encontrado na peça"));
}

TEST(Conferencia, RelatorioComAsMarcas) {
    teste::Pasta pasta;
    QStringList linhas = peticao_completa();
    linhas.removeAt(1);                                   // no case number: "conferir"
    // The removal above moved every later line up by one, so index 4 is now "Diante do exposto,
    // requer...".
    linhas.replace(4, QStringLiteral("Nada mais."));      // no request: "FALTA"
    // The old closing said "pede deferimento"; it goes too, so that no wording of a request is
    // left in the petition.
    linhas.replace(6, QStringLiteral("Termos em que aguarda."));
    const QString peca = pratica::pdf_de_texto(pasta, QStringLiteral("minha peça.pdf"), linhas);
    const QString destino = pasta.caminho(QStringLiteral("conferencia.pdf"));
    // The accented "procuração.pdf" is accepted like the plain spelling, and two attachments cover
    // the two citations, so items 7 and 8 stay OK.
    const ResultadoConferencia r = relatorio_conferencia(peca, {anexo(pasta, "procuração.pdf"), anexo(pasta, "x.pdf")}, destino);
    EXPECT_EQ(r.arquivo, destino);
    // Line breaks in the extracted text become single spaces, so a sentence wrapped in the report
    // is still found.
    const QString t = teste::texto_pdf(destino).simplified();
    EXPECT_TRUE(t.contains(QStringLiteral("CONFERÊNCIA ANTES DE PROTOCOLAR")));
    EXPECT_TRUE(t.contains(QStringLiteral("minha peça.pdf · 1 página(s) · 2 anexo(s)"))) << t.toStdString();
    EXPECT_TRUE(t.contains(QStringLiteral("conferir")));
    EXPECT_TRUE(t.contains(QStringLiteral("FALTA")));
    EXPECT_TRUE(t.contains(QStringLiteral("não encontrado na peça")));
    EXPECT_TRUE(t.contains(QStringLiteral("confira a assinatura digital no arquivo final")));
    EXPECT_TRUE(t.contains(QStringLiteral("Nenhum item aqui substitui a leitura final do advogado antes do protocolo.")));
    // 11 items less the case number and the request. The count is case-sensitive and covers the
    // whole report, so an "OK" added in any other sentence would change it.
    EXPECT_EQ(t.count(QStringLiteral("OK")), 9) << t.toStdString();
}

// Only a non-grave item missing (the case number; the signature sign cannot be missing
// while the OAB is there): "sem pendência", and still one item to check.
TEST(Conferencia, PelasDuasPortas) {
    teste::Pasta pasta;
    QStringList linhas = peticao_completa();
    linhas.removeAt(1);
    const QString peca = pratica::pdf_de_texto(pasta, QStringLiteral("peticao.pdf"), linhas);
    const QString procuracao = anexo(pasta, QStringLiteral("procuracao.pdf"));
    // The ";" in the name is there to show that the list written by the screen is split at line
    // breaks only; the check of arquivos_da_opcao below needs two paths, not three.
    const QString contrato = anexo(pasta, QStringLiteral("contrato;assinado.pdf"));

    Pedido pedido;
    pedido.chave = QStringLiteral("conferencia");
    pedido.arquivos = {peca};
    pedido.destino = pasta.caminho(QStringLiteral("porta.pdf"));
    pedido.opcoes[QStringLiteral("anexos")] = procuracao + QChar('\n') + contrato;  // as the screen writes it
    const Chamada ch = montar_chamada(registro_de_ferramentas(), pedido);
    ASSERT_EQ(ch.estado, Chamada::Estado::Executar) << ch.mensagem.toStdString();
    EXPECT_EQ(pedido.arquivos_da_opcao(QStringLiteral("anexos")), (QStringList{procuracao, contrato}));
    // The report never goes over an attachment.
    Pedido sobre = pedido;
    // The destination is now one of the attachments, so the call has to be refused before anything
    // is written.
    sobre.destino = procuracao;
    EXPECT_EQ(montar_chamada(registro_de_ferramentas(), sobre).estado, Chamada::Estado::Invalida);

    // On the command line the attachments are separated by ";"; a missing one is refused.
    const teste::Execucao falta = teste::rodar_arquedoc(
        {"run", "conferencia", peca, "-o", pasta.caminho("x.pdf"), "--opt", "anexos=" + procuracao + ";" + pasta.caminho("nao.pdf")});
    EXPECT_NE(falta.codigo, 0);
    EXPECT_TRUE(falta.erros.contains(QStringLiteral("Arquivo não encontrado: ") + pasta.caminho("nao.pdf"))) << falta.erros.toStdString();

    // The command line splits at ";", so "contrato;assinado.pdf" cannot be used here and a plain
    // name takes its place.
    const QString outro = anexo(pasta, QStringLiteral("recibos.pdf"));
    const teste::Execucao s = teste::rodar_arquedoc(
        {"run", "conferencia", peca, "-o", pasta.caminho("cli.pdf"), "--opt", "anexos=" + procuracao + ";" + outro});
    // Code 3 is neither success nor the failure above: the report was made, but an item is left to
    // check.
    EXPECT_EQ(s.codigo, 3) << s.erros.toStdString();  // items to check: a warning
    EXPECT_TRUE(s.saida.startsWith(QStringLiteral("sem pendência   ·   1 item(ns) a conferir de 11"))) << s.saida.toStdString();
    // The two outputs are joined, so the test does not depend on which of them carries the
    // warning.
    EXPECT_TRUE((s.saida + s.erros).contains(QStringLiteral("Confira antes de protocolar:\n• Número do processo indicado")))
        << s.saida.toStdString() << s.erros.toStdString();
    // Read from the report itself, this shows that both paths of the option reached the check.
    EXPECT_TRUE(teste::texto_pdf(pasta.caminho("cli.pdf")).contains(QStringLiteral("2 anexo(s)")));
}
