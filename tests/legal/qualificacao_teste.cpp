// Party qualification and case sheet, on documents made by code.
#include "amostras_pecas.h"

#include "app/tarefa.h"
#include "comum/erro.h"
#include "ferramentas.h"
#include "legal/qualificacao.h"

#include <gtest/gtest.h>

using namespace arquedoc;

namespace {

// A field the extractor never found comes back as a null pointer. Turning it into an empty list
// lets a test compare any field directly, though a missing field and an empty one then look the
// same.
QStringList valores(const ResultadoQualificacao& q, const QString& campo) {
    const QStringList* v = q.valores(campo);
    return v ? *v : QStringList{};
}

// The text becomes one page, with each \n starting a new printed line. The static counter gives
// every call its own file name, so a test that calls this in a loop on one folder never overwrites
// or rereads an earlier PDF.
ResultadoQualificacao de_um_texto(const teste::Pasta& p, const QString& texto) {
    static int n = 0;
    const QString pdf = teste::pdf_com_texto(p, QStringLiteral("doc%1.pdf").arg(++n), {texto.split(QChar('\n'))});
    return extrair_qualificacao({pdf});
}

}  // namespace

// Several labels share a line here on purpose, so each field has to find where its value ends
// without help from a line break.
TEST(Qualificacao, CamposDeUmDocumento) {
    teste::Pasta p;
    const ResultadoQualificacao q = de_um_texto(
        p, QStringLiteral("Nome: Maria Aparecida Souza, brasileira, casada, divorciada antes\n"
                          "Profissão: professora\n"
                          "RG: 12.345.678-9 SSP/SP   CPF 123.456.789-09\n"
                          "Rua das Flores, 100, apto 42, Bairro: Centro, CEP 01310-100\n"
                          "Campinas/SP   e-mail maria.souza@exemplo.com.br   tel. (11) 98765-4321\n"
                          "Advogado: OAB/SP nº 123456"));
    // The number and its issuer are separate fields: SSP/SP is cut from the RG, and only the
    // state, SP, reaches the issuer field.
    EXPECT_EQ(valores(q, "RG"), QStringList{"12.345.678-9"});
    EXPECT_EQ(valores(q, "Órgão expedidor"), QStringList{"SP"});
    EXPECT_EQ(valores(q, "CPF"), QStringList{"123.456.789-09"});
    EXPECT_EQ(valores(q, "Estado civil"), QStringList{"casada"});  // table order, one per document
    EXPECT_EQ(valores(q, "Nacionalidade"), QStringList{"brasileira"});
    // The street ends at the house number. What follows "apto" goes to the complement as the bare
    // 42, without its label.
    EXPECT_EQ(valores(q, "Logradouro"), QStringList{"Rua das Flores, 100"});
    EXPECT_EQ(valores(q, "Complemento"), QStringList{"42"});
    // The telephone is no CEP: the guards keep "98765-432" out.
    EXPECT_EQ(valores(q, "CEP"), QStringList{"01310-100"});
    EXPECT_EQ(valores(q, "Telefone"), QStringList{"(11) 98765-4321"});
    EXPECT_EQ(valores(q, "Cidade e UF"), QStringList{"Campinas/SP"});  // not the issuer "SSP/SP"
    EXPECT_EQ(valores(q, "E-mail"), QStringList{"maria.souza@exemplo.com.br"});
    // Unlike the RG, the OAB entry keeps its prefix and state, since the number alone would not
    // say which section issued it.
    EXPECT_EQ(valores(q, "OAB"), QStringList{"OAB/SP nº 123456"});
    // One value per field means no divergence. A stray second match in any field would show up
    // here even if the field has no check of its own.
    EXPECT_TRUE(q.divergentes.isEmpty());
}

// A value ends with its line: the next line's label is not part of it.
TEST(Qualificacao, ValorTerminaNoFimDaLinha) {
    teste::Pasta p;
    const ResultadoQualificacao q = de_um_texto(
        p, QStringLiteral("Nome: Maria Aparecida Souza\nCPF 123.456.789-09\nProfissão: engenheira civil\nBairro Jardim América\n"
                          "Sócio administrador: José Pereira Lima\nInscrição estadual 110.042.490.114"));
    // The field name differs from the label in the document: "Nome:" feeds "Nome ou razão social",
    // and further down "Sócio administrador:" feeds "Sócio ou representante".
    EXPECT_EQ(valores(q, "Nome ou razão social"), QStringList{"Maria Aparecida Souza"});
    EXPECT_EQ(valores(q, "Profissão"), QStringList{"engenheira civil"});
    // This label has no colon after it, unlike "Nome:" and "Profissão:", and the value is still
    // taken up to the end of the line.
    EXPECT_EQ(valores(q, "Bairro"), QStringList{QStringLiteral("Jardim América")});
    EXPECT_EQ(valores(q, "Sócio ou representante"), QStringList{QStringLiteral("José Pereira Lima")});
    EXPECT_EQ(valores(q, "Inscrição estadual"), QStringList{"110.042.490.114"});
}

// The issuer is a whole word followed by a state; a word that merely contains one is none.
TEST(Qualificacao, OrgaoExpedidorPalavraInteira) {
    teste::Pasta p;
    // An empty expected string means that no issuer may be found. The accepted cases cover three
    // separators between issuer and state: slash, hyphen and space. "SSP de São Paulo" is refused
    // because no state abbreviation follows the issuer.
    const struct {
        const char* texto;
        const char* esperado;
    } casos[] = {
        {"Identidade 12.345.678-9 SSP/SP", "SP"},
        {"Carteira expedida pelo DETRAN-RJ", "RJ"},
        {"Artigos publicados em periódicos científicos", ""},
        {"Documento indicado pela SSP de São Paulo", ""},
        {"Sindicato dos servidores do IFP PR", "PR"},
    };
    for (const auto& c : casos) {
        const ResultadoQualificacao q = de_um_texto(p, QString::fromUtf8(c.texto));
        // Joining turns an empty list into an empty string, so the same comparison serves the
        // cases with a match and those without one.
        EXPECT_EQ(valores(q, "Órgão expedidor").join(","), QString::fromUtf8(c.esperado)) << c.texto;
    }
    // "casada" holds no "casa": nothing of it becomes an address complement.
    EXPECT_TRUE(valores(de_um_texto(p, "Joana, casada desde 2010, reside aqui"), "Complemento").isEmpty());
}

TEST(Qualificacao, VersoesDiferentesDestacadasComAFonte) {
    teste::Pasta p;
    // The bill and the contract name the same person at two addresses. Street and CEP must
    // therefore diverge while the CPF is repeated.
    const QString conta = teste::pdf_com_texto(p, "conta_de_luz_2019.pdf",
                                               {{"Titular: Carlos Lima CPF 987.654.321-00", "Rua Velha, 10 CEP 04000-000"}});
    const QString contrato = teste::pdf_com_texto(
        p, "contrato_2023.pdf", {{"Contratante Carlos Lima, CPF 987.654.321-00", "Avenida Nova, 2000 CEP 05000-000"}});
    // The same CPF is written with and without punctuation. Values are compared as written, so the
    // bare digits become a second entry instead of merging with the first.
    const QString rg = teste::pdf_com_texto(p, "rg.pdf", {{"CPF 98765432100 e CPF 987.654.321-00"}});
    const QString scan = teste::pdf_sem_texto(p, "scan.pdf");
    const QString ruim = teste::pdf_danificado(p, "ruim.pdf");
    const ResultadoQualificacao q = extrair_qualificacao({conta, contrato, rg, scan, ruim});
    // Values keep the order in which the documents were passed, not alphabetical order: the bill
    // comes first, although "Avenida" sorts before "Rua".
    EXPECT_EQ(valores(q, "Logradouro"), (QStringList{"Rua Velha, 10", "Avenida Nova, 2000"}));
    // The source is looked up by field and then by the exact value, and holds the file name
    // without its folder.
    EXPECT_EQ(q.fontes["Logradouro"]["Rua Velha, 10"], "conta_de_luz_2019.pdf");
    EXPECT_EQ(q.fontes["Logradouro"]["Avenida Nova, 2000"], "contrato_2023.pdf");
    // The same CPF in three documents: one value, from the first.
    EXPECT_EQ(valores(q, "CPF"), (QStringList{"987.654.321-00", "98765432100"}));
    EXPECT_EQ(q.fontes["CPF"]["987.654.321-00"], "conta_de_luz_2019.pdf");
    EXPECT_TRUE(q.divergentes.contains("Logradouro"));
    EXPECT_TRUE(q.divergentes.contains("CEP"));
    // A scan without text and a damaged file are different outcomes kept in separate lists, and
    // neither one stops the remaining documents from being read.
    ASSERT_EQ(q.sem_texto.size(), 1);
    EXPECT_TRUE(q.sem_texto[0].contains("OCR"));
    ASSERT_EQ(q.falhas.size(), 1);
    EXPECT_TRUE(q.falhas[0].contains("ruim.pdf"));

    const RelatorioQualificacao r = relatorio_qualificacao({conta, contrato}, p.caminho("ficha.pdf"));
    EXPECT_EQ(r.documentos, 2);
    // The sheet is read back from the PDF on disk, so these checks cover what was really written
    // and not only the returned structure.
    const QString texto = teste::texto_pdf(r.arquivo);
    EXPECT_TRUE(texto.contains(QStringLiteral("FICHA DE QUALIFICAÇÃO")));
    EXPECT_TRUE(texto.contains(QStringLiteral("Extraída de 2 documento(s)")));
    EXPECT_TRUE(texto.contains(QStringLiteral("CAMPOS COM MAIS DE UMA VERSÃO")));
    EXPECT_TRUE(texto.contains(QStringLiteral("Logradouro: 2 versões — confira qual é a atual")));
    EXPECT_TRUE(texto.contains(QStringLiteral("conta_de_luz_2019.pdf")));
}

TEST(Qualificacao, DigitalizadosSemOcrFalhamComAOrientacao) {
    teste::Pasta p;
    const QString scan = teste::pdf_sem_texto(p, "rg digitalizado.pdf");
    try {
        // FAIL is reached only if no exception comes out of this call. An exception of another
        // type is not caught below, and the test framework reports it as a failure.
        relatorio_qualificacao({scan}, p.caminho("f.pdf"));
        FAIL();
    } catch (const Erro& e) {
        EXPECT_TRUE(e.mensagem().startsWith(
            QStringLiteral("Não consegui extrair dados destes documentos.\n\nSe forem digitalizados, aplique o OCR antes.")));
        EXPECT_TRUE(e.mensagem().contains(QStringLiteral("rg digitalizado.pdf: sem texto")));
    }
    // The error must come before any output: a run that extracted nothing leaves no empty sheet
    // behind.
    EXPECT_FALSE(QFile::exists(p.caminho("f.pdf")));
}

TEST(FichaProcesso, DadosEProcessosDistintos) {
    teste::Pasta p;
    // The protocol number on the second page has one digit too many at each end, eight before the
    // hyphen instead of seven and five at the close instead of four. A pattern without boundaries
    // would find a case number inside it.
    const QString inicial = teste::pdf_com_texto(
        p, "inicial.pdf",
        {{"Processo nº 1234567-89.2023.8.26.0100", "2ª Vara Cível do Foro Central", "Comarca de São Paulo, SP",
          "Classe: Procedimento Comum Cível", "Assunto: Indenização por dano moral", "Requerente: João da Silva",
          "Requerido: Banco Exemplo S.A.", "Valor da causa: R$ 15.000,00", "Distribuído em 02/03/2023",
          "Juiz de Direito: Dr. Pedro Alves", "Adv. OAB/SP 123456 e OAB/RJ nº 98765 e OAB/SP 123456"},
         {"Protocolo 12345678-90.2023.8.26.01001 não é número CNJ"}});
    const QString outra = teste::pdf_com_texto(p, "outra.pdf", {{"Autos 0001111-22.2022.8.26.0001"}});
    const QString vazio = teste::pdf_com_texto(p, "vazio.pdf", {{"Sem dados do processo aqui."}});
    const DadosDoProcesso d = extrair_ficha_processo(inicial);
    EXPECT_EQ(d.processo, "1234567-89.2023.8.26.0100");
    EXPECT_EQ(d.orgao, QStringLiteral("2ª Vara Cível do Foro"));
    EXPECT_EQ(d.comarca, QStringLiteral("Central"));
    EXPECT_EQ(d.assunto, QStringLiteral("Indenização por dano moral"));
    EXPECT_EQ(d.autor, QStringLiteral("João da Silva"));
    // The currency sign is left out of the stored amount, just as the title "Dr." is left out of
    // the judge's name.
    EXPECT_EQ(d.valor_causa, "15.000,00");
    EXPECT_EQ(d.distribuicao, "02/03/2023");
    EXPECT_EQ(d.juiz, QStringLiteral("Pedro Alves"));
    // Three mentions give two entries. The repeated OAB/SP 123456 is dropped, and the result is in
    // alphabetical order, with RJ ahead of SP although SP comes first in the text.
    EXPECT_EQ(d.advogados, QStringLiteral("OAB/RJ nº 98765, OAB/SP 123456"));
    EXPECT_EQ(d.paginas, 2);

    const RelatorioFichaProcesso r =
        relatorio_ficha_processo({inicial, outra, vazio, teste::pdf_danificado(p, "x.pdf")}, p.caminho("ficha.pdf"));
    // Four files give three cards: the one without case data still gets its own, and the damaged
    // one counts as a failure.
    EXPECT_EQ(r.fichas, 3);
    // The distinct numbers are sorted, so the second file's number comes first. The file without a
    // number adds no blank entry.
    EXPECT_EQ(r.processos, (QStringList{"0001111-22.2022.8.26.0001", "1234567-89.2023.8.26.0100"}));
    EXPECT_EQ(r.falhas.size(), 1);
    const QString texto = teste::texto_pdf(r.arquivo);
    EXPECT_TRUE(texto.contains(QStringLiteral("FICHA DO PROCESSO")));
    EXPECT_TRUE(texto.contains(QStringLiteral("vazio.pdf")));
    EXPECT_TRUE(texto.contains(QStringLiteral("Confira o número do processo antes de peticionar.")));

    // With no readable document at all the failure is no longer just listed: the call throws.
    EXPECT_THROW(relatorio_ficha_processo({teste::pdf_danificado(p, "y.pdf")}, p.caminho("f2.pdf")), Erro);
}

// Both tools through the registry, as the task screen calls them, and through the program.
TEST(FichaProcesso, PelasDuasPortas) {
    teste::Pasta p;
    const QString a = teste::pdf_com_texto(p, "a.pdf", {{"Processo 1234567-89.2023.8.26.0100"}});
    const QString b = teste::pdf_com_texto(p, "b.pdf", {{"Processo 0001111-22.2022.8.26.0001"}});
    Pedido pedido;
    pedido.chave = "ficha_processo";
    pedido.arquivos = {a, b};
    pedido.destino = p.caminho("ficha.pdf");
    // The request is checked before anything runs. The operation may be called only in the
    // Executar state, which is why this is an assert and not an expect.
    const Chamada ch = montar_chamada(registro_de_ferramentas(), pedido);
    ASSERT_EQ(ch.estado, Chamada::Estado::Executar) << ch.mensagem.toStdString();
    Contexto c;
    // The result travels as std::any, so it must go to the presenter of the same tool that
    // produced it.
    const std::any r = ch.operacao(c);
    const auto ap = registro_de_ferramentas().procurar("ficha_processo")->apresentar(r, pedido);
    ASSERT_TRUE(ap);
    // Both files were read without trouble. The warning comes with the summary's notice that the
    // documents cite more than one case.
    EXPECT_TRUE(ap->aviso);
    EXPECT_TRUE(ap->resumo.startsWith(QStringLiteral("2 documento(s)   ·   2 processo(s): 0001111-22.2022.8.26.0001, "
                                                     "1234567-89.2023.8.26.0100\n\nOs documentos citam mais de um processo:\n• ")))
        << ap->resumo.toStdString();

    const teste::Execucao e =
        teste::rodar_arquedoc({"run", "qualificacao", a, teste::pdf_sem_texto(p, "s.pdf"), "-o", p.caminho("q.pdf")});
    // Nothing to qualify from a case number alone and a scan: the advice to run OCR.
    EXPECT_NE(e.codigo, 0);
    EXPECT_TRUE(e.erros.contains(QStringLiteral("aplique o OCR antes"))) << e.erros.toStdString();
}
