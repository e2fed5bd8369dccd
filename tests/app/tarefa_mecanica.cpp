// What the task screen and the command line share: output suggestion, status
// texts, validation in order, the call and its presentation.
#include "app/registro.h"
#include "app/tarefa.h"
#include "comum/arquivos.h"
#include "comum/erro.h"
#include "comum/numeros.h"

#include "apoio/apoio.h"
#include "ferramentas.h"
#include "apoio/ferramenta_teste.h"

#include <QFile>
#include <QFileInfo>
#include <hpdf.h>
#include <gtest/gtest.h>
#include <stdexcept>

using namespace arquedoc;

namespace {

// Throws with the key as its text when the catalogue lacks it, so a mistyped key in a case table
// fails by name instead of dereferencing null.
const EntradaCatalogo& entrada(const char* chave) {
    const EntradaCatalogo* e = registro_de_ferramentas().entrada(QString::fromUtf8(chave));
    if (!e) throw std::runtime_error(chave);
    return *e;
}

// Writes a PDF of `paginas` blank pages with libharu and hands the path back, so a test can create
// the file and name it in one expression.
QString pdf_de(const QString& caminho, int paginas) {
    HPDF_Doc doc = HPDF_New(nullptr, nullptr);
    for (int i = 0; i < paginas; ++i) HPDF_AddPage(doc);
    // libharu takes a narrow char path, so the QString goes through Qt's file name encoding first.
    HPDF_SaveToFile(doc, QFile::encodeName(caminho).constData());
    // Freeing the document releases its pages too, which is why the handles from HPDF_AddPage are
    // not kept.
    HPDF_Free(doc);
    return caminho;
}

// Pins how the suggested path is built: the folder of the first origin, then a name, then the
// tool's output extension.
TEST(SugerirDestino, ExemplosDaTela) {
    struct Caso {
        const char* chave;
        QStringList origem;
        QString destino;
    };
    // The name is usually the origin's base name plus " - " and a suffix. Just the last extension
    // is dropped, whatever its case: "peça.inicial.PDF" keeps "peça.inicial". A name without
    // extension stays whole. Several origins in different folders share one fixed name in the
    // first one's folder, here /a. No origin gives an empty suggestion.
    const Caso casos[] = {
        {"ocr", {"/docs/contrato.pdf"}, "/docs/contrato - pesquisavel.pdf"},
        {"juntar", {"/a/x.pdf", "/b/y.pdf", "/c/z.pdf"}, "/a/Documentos reunidos.pdf"},
        {"dados", {"/a/x.pdf", "/b/y.txt"}, "/a/Documentos reunidos.xlsx"},
        {"extrato_ofx", {"/banco/extrato.pdf"}, "/banco/extrato - extrato.ofx"},
        {"protocolo", {"/p/peça.inicial.PDF"}, "/p/peça.inicial - para protocolo.pdf"},
        {"abrir_senha", {"/p/sem extensao"}, "/p/sem extensao - sem senha.pdf"},
        {"processo_md", {"/p/autos.pdf"}, "/p/autos - markdown.md"},
        {"ocr", {}, ""},
    };
    // Qt compares a null and an empty QString as equal, so the case without origin accepts either.
    for (const auto& c : casos) EXPECT_EQ(sugerir_destino(entrada(c.chave), c.origem), c.destino) << c.chave;
}

// The line has two forms: name, size and pages for a single file, or a file count with total
// pages.
TEST(StatusOrigem, TextosDaLinhaDeEstado) {
    teste::Pasta p;
    const QString tres = pdf_de(p.caminho("tres.pdf"), 3);
    // The upper-case extension checks that a .PDF file has its pages counted as well.
    const QString dois = pdf_de(p.caminho("DOIS.PDF"), 2);
    const QString texto = p.escrever("notas.txt", QByteArray(3000, 'x'));  // 2.93 KB -> 3
    const QString falso = p.escrever("falso.pdf", QByteArray(1536, 'x'));  // 1.5 KB -> 2 (half to even)
    const QString meio = p.escrever("meio.bin", QByteArray(2560, 'x'));    // 2.5 KB -> 2

    // With no origin the line prompts the user instead of showing zeros.
    EXPECT_EQ(status_origem(entrada("ocr"), {}), QStringLiteral("Escolha o arquivo de origem para começar."));
    // The total is 3 + 2 + 0 + 0: the text file and the unreadable PDF count as files but add no
    // pages.
    EXPECT_EQ(status_origem(entrada("juntar"), {tres, dois, texto, falso}),
              QStringLiteral("4 arquivo(s)   ·   5 página(s) no total"));
    // The byte size of a generated PDF depends on libharu, so the expected figure is computed from
    // the file with the same rounding helper.
    const QString kb_tres = QString::number(kb_inteiros(QFileInfo(tres).size()));
    EXPECT_EQ(status_origem(entrada("ocr"), {tres}), "tres.pdf   ·   " + kb_tres + " KB   ·   3 página(s)");
    EXPECT_EQ(status_origem(entrada("ocr"), {dois}).endsWith("   ·   2 página(s)"), true);
    EXPECT_EQ(status_origem(entrada("sped_ler"), {texto}), QStringLiteral("notas.txt   ·   3 KB"));
    // The name ends in .pdf but the content cannot be read as one: the page part is left out and
    // no error is shown.
    EXPECT_EQ(status_origem(entrada("ocr"), {falso}), QStringLiteral("falso.pdf   ·   2 KB"));
    // The form depends on the tool as well as on the number of files: this one shows the count
    // form even for a single file, while "metadados" below names the same file.
    EXPECT_EQ(status_origem(entrada("certidao"), {meio}), QStringLiteral("1 arquivo(s)   ·   0 página(s) no total"));
    EXPECT_EQ(status_origem(entrada("metadados"), {meio}), QStringLiteral("meio.bin   ·   2 KB"));
}

// Takes a catalogue entry and replaces its options and call builder, so the tests control the
// outcome without running a real tool. The value of "titulo" picks which outcome the builder
// gives.
Ferramenta ferramenta_de_teste(const QString& chave) {
    Ferramenta f = teste::do_catalogo(chave);
    // One list, one mark and one free text. The accented choice is there for the loose matching
    // test, and the empty default of "titulo" leads to the normal run.
    f.opcoes = {Opcao{"perfil", "Perfil:", TipoOpcao::Lista, "TJSP / e-SAJ", escolhas_iguais({"TJSP / e-SAJ", "PJe (TRT)", "Ação única"})},
                Opcao{"ocr", "Aplicar OCR", TipoOpcao::Marca, "sim", {}},
                Opcao{"titulo", "Título:", TipoOpcao::Texto, "", {}}};
    f.montar = [](const Pedido& p) {
        if (p.valor("titulo") == u"recusar") return Chamada::recusada();
        if (p.valor("titulo") == u"invalido") return Chamada::invalida("Título inválido.");
        // Thrown while the call is being built, not while it runs: montar_chamada must catch it
        // and report the Falha state with this text.
        if (p.valor("titulo") == u"explodir") throw Erro("Não consegui ler o arquivo.");
        // The 42 is stored as an int, and the test below must cast to exactly that type, since
        // std::any does no numeric conversion.
        return Chamada::executar([](Contexto&) { return std::any(42); });
    };
    return f;
}

// When a request has several faults the user sees one message, so the order of the checks is part
// of the behaviour.
TEST(MontarChamada, OrdemDasValidacoes) {
    Registro r;
    r.registrar(ferramenta_de_teste("juntar"));
    r.registrar(ferramenta_de_teste("ocr"));
    r.registrar(teste::do_catalogo("certidao"));  // catalogued, not built
    teste::Pasta p;
    const QString a = p.escrever("a.pdf", "a"), b = p.escrever("b.pdf", "b");
    struct Caso {
        const char* chave;
        QStringList arquivos;
        QString destino;
        QString mensagem;  // empty: runs
    };
    // The "juntar" cases repair one fault at a time: no file, then one file where two are needed,
    // then a blank output, then an output equal to an origin, and finally a valid request.
    const Caso casos[] = {
        {"juntar", {}, "", "Escolha o arquivo de origem."},
        {"juntar", {a}, "", "Escolha ao menos dois arquivos para juntar."},
        {"juntar", {a, b}, "   ", "Informe o arquivo de saída."},
        {"juntar", {a, b}, b, "O arquivo de saída não pode ser um dos arquivos de origem. Escolha outro nome."},
        {"juntar", {a, b}, p.caminho("saida.pdf"), ""},
        {"ocr", {a}, "  " + p.caminho("x.pdf") + "  ", ""},
        // A catalogued key without a call builder: the generic checks come first.
        {"certidao", {}, "", "Escolha o arquivo de origem."},
        {"certidao", {a}, p.caminho("c.pdf"), "Ferramenta desconhecida."},  // one file is enough
        {"nao_existe", {a}, p.caminho("c.pdf"), "Ferramenta desconhecida."},
    };
    for (const auto& c : casos) {
        // A fresh request for each case, because montar_chamada writes back into the one it
        // receives.
        Pedido pedido;
        pedido.chave = c.chave;
        pedido.arquivos = c.arquivos;
        pedido.destino = c.destino;
        const Chamada ch = montar_chamada(r, pedido);
        if (c.mensagem.isEmpty()) {
            EXPECT_EQ(ch.estado, Chamada::Estado::Executar) << c.chave << " " << ch.mensagem.toStdString();
            // The output path is trimmed in the request itself, so whoever runs the operation sees
            // the path without the surrounding blanks.
            EXPECT_EQ(pedido.destino, c.destino.trimmed());
            // The operation needs a named Contexto to work on; the lambda, called on the spot,
            // supplies one inside the expression. Its `c` hides the case's `c`.
            EXPECT_EQ([&] { Contexto c; return std::any_cast<int>(ch.operacao(c)); }(), 42);
        } else {
            EXPECT_EQ(ch.estado, Chamada::Estado::Invalida) << c.chave;
            EXPECT_EQ(ch.mensagem, c.mensagem) << c.chave;
        }
    }
}

TEST(MontarChamada, OpcoesCompletadasEConferidas) {
    Registro r;
    r.registrar(ferramenta_de_teste("ocr"));
    teste::Pasta p;
    const QString a = p.escrever("a.pdf", "a");
    // Builds a valid request apart from the options, so the result depends on them alone. `saida`
    // receives the request after the call, with defaults filled in and values normalised.
    auto pedir = [&](QMap<QString, QString> opcoes, Pedido* saida = nullptr) {
        Pedido pedido;
        pedido.chave = "ocr";
        pedido.arquivos = {a};
        pedido.destino = p.caminho("o.pdf");
        pedido.opcoes = opcoes;
        Chamada ch = montar_chamada(r, pedido);
        if (saida) *saida = pedido;
        return ch;
    };
    Pedido visto;
    EXPECT_EQ(pedir({}, &visto).estado, Chamada::Estado::Executar);
    EXPECT_EQ(visto.opcoes.value("perfil"), QStringLiteral("TJSP / e-SAJ"));  // defaults as the screen shows them
    EXPECT_EQ(visto.opcoes.value("ocr"), QStringLiteral("sim"));
    EXPECT_TRUE(visto.marcado("ocr"));
    EXPECT_EQ(visto.opcoes.value("titulo"), QString());

    // A mark is accepted in any case but stored in one spelling, so later code can compare against
    // "não" directly.
    EXPECT_EQ(pedir({{"ocr", "NÃO"}}, &visto).estado, Chamada::Estado::Executar);
    EXPECT_EQ(visto.opcoes.value("ocr"), QStringLiteral("não"));
    EXPECT_FALSE(visto.marcado("ocr"));
    // A list choice is matched without regard to case or accents, and the declared spelling
    // replaces what was typed.
    EXPECT_EQ(pedir({{"perfil", "acao UNICA"}}, &visto).estado, Chamada::Estado::Executar);
    EXPECT_EQ(visto.opcoes.value("perfil"), QStringLiteral("Ação única"));  // typed without accents

    struct Caso {
        QMap<QString, QString> opcoes;
        Chamada::Estado estado;
        QString mensagem;
    };
    // The first three cases are stopped by the option checks. The last three pass them, as
    // "titulo" is free text, and take their state from the builder. A refusal carries no message,
    // unlike an invalid request.
    const Caso casos[] = {
        {{{"cor", "azul"}}, Chamada::Estado::Invalida, "Opção desconhecida para ocr: cor"},
        {{{"ocr", "talvez"}}, Chamada::Estado::Invalida, "Valor inválido para ocr: use sim ou não."},
        {{{"perfil", "STF"}}, Chamada::Estado::Invalida, "Valor inválido para perfil. Opções: TJSP / e-SAJ | PJe (TRT) | Ação única"},
        {{{"titulo", "recusar"}}, Chamada::Estado::Recusada, ""},
        {{{"titulo", "invalido"}}, Chamada::Estado::Invalida, "Título inválido."},
        {{{"titulo", "explodir"}}, Chamada::Estado::Falha, "Não consegui ler o arquivo."},
    };
    for (const auto& c : casos) {
        const Chamada ch = pedir(c.opcoes);
        EXPECT_EQ(ch.estado, c.estado) << c.mensagem.toStdString();
        EXPECT_EQ(ch.mensagem, c.mensagem);
    }
}

// Options are values: the command line accepts the value and, as before, the text the
// screen shows; numbers, pages, files and folders are checked before anything runs.
TEST(MontarChamada, OpcoesTipadas) {
    teste::Pasta p;
    const QString a = p.escrever("a.pdf", "a");
    Ferramenta f = teste::do_catalogo("ocr");
    f.opcoes = {
        {.chave = "dpi", .rotulo = "Qualidade:", .tipo = TipoOpcao::Lista, .padrao = "300",
         .escolhas = {{"200", "200 dpi (rápido)"}, {"300", "300 dpi (recomendado)"}}},
        {.chave = "copias", .rotulo = "Cópias:", .tipo = TipoOpcao::Numero, .padrao = "1", .minimo = 1, .maximo = 99},
        {.chave = "paginas", .rotulo = "Páginas:", .tipo = TipoOpcao::Paginas},
        {.chave = "certificado", .rotulo = "Certificado:", .tipo = TipoOpcao::Arquivo},
        {.chave = "xml", .rotulo = "Pasta dos XML:", .tipo = TipoOpcao::Pasta, .obrigatoria = true},
    };
    // This builder accepts whatever it gets, so an Invalida state in this test can come only from
    // the checks made before it. The result is never read, hence the empty std::any.
    f.montar = [](const Pedido&) { return Chamada::executar([](Contexto&) { return std::any(); }); };
    Registro r;
    r.registrar(f);
    auto pedir = [&](QMap<QString, QString> opcoes, Pedido* visto = nullptr) {
        Pedido pedido;
        pedido.chave = "ocr";
        pedido.arquivos = {a};
        pedido.destino = p.caminho("o.pdf");
        // "xml" is mandatory, so an existing folder is filled in unless the case names the key.
        // Testing for the key, not for a non-empty value, lets the case with an empty "xml" reach
        // the check.
        if (!opcoes.contains("xml")) opcoes["xml"] = p.caminho();
        pedido.opcoes = opcoes;
        const Chamada ch = montar_chamada(r, pedido);
        if (visto) *visto = pedido;
        return ch;
    };
    Pedido visto;
    EXPECT_EQ(pedir({{"dpi", "200"}}, &visto).estado, Chamada::Estado::Executar);
    EXPECT_EQ(visto.valor("dpi"), QStringLiteral("200"));
    EXPECT_EQ(pedir({{"dpi", "300 dpi (recomendado)"}}, &visto).estado, Chamada::Estado::Executar);
    EXPECT_EQ(visto.valor("dpi"), QStringLiteral("300"));  // the label still works, read as its value
    EXPECT_EQ(pedir({{"dpi", "200 DPI (RAPIDO)"}}, &visto).estado, Chamada::Estado::Executar);
    EXPECT_EQ(visto.valor("dpi"), QStringLiteral("200"));
    // A decimal comma is accepted: "3,0" reads as 3.0, which lies within 1 to 99.
    EXPECT_EQ(pedir({{"copias", "3,0"}}, &visto).estado, Chamada::Estado::Executar);
    EXPECT_EQ(visto.numero("copias"), 3.0);
    EXPECT_EQ(pedir({{"paginas", "1-3, 5"}}).estado, Chamada::Estado::Executar);
    // Any existing file will do here: the check is on existence, not on the extension.
    EXPECT_EQ(pedir({{"certificado", a}}).estado, Chamada::Estado::Executar);

    struct Caso {
        QMap<QString, QString> opcoes;
        QString mensagem;
    };
    // List errors name the values, not the labels. "0" and "muitas" share one message, built from
    // the declared limits. The page error keeps the parser's own explanation after the prefix. A
    // missing mandatory option is named by its label, without the trailing colon.
    const Caso casos[] = {
        {{{"dpi", "600"}}, "Valor inválido para dpi. Opções: 200 | 300"},
        {{{"copias", "0"}}, "Valor inválido para copias: use um número de 1 a 99."},
        {{{"copias", "muitas"}}, "Valor inválido para copias: use um número de 1 a 99."},
        {{{"paginas", "3-1"}}, "Valor inválido para paginas: O intervalo 3-1 está invertido: escreva 1-3."},
        {{{"certificado", p.caminho("falta.pfx")}}, "Arquivo não encontrado: " + p.caminho("falta.pfx")},
        {{{"xml", p.caminho("nada")}}, "Pasta não encontrada: " + p.caminho("nada")},
        {{{"xml", ""}}, "Informe: Pasta dos XML"},
    };
    for (const Caso& c : casos) {
        const Chamada ch = pedir(c.opcoes);
        EXPECT_EQ(ch.estado, Chamada::Estado::Invalida) << c.mensagem.toStdString();
        EXPECT_EQ(ch.mensagem, c.mensagem);
    }
}

// A folder tool reads every file of its kind under its folder: its output may not
// land on one of them, nor on the archive the folder came from.
TEST(MontarChamada, SaidaDeFerramentaDePastaForaDaOrigem) {
    teste::Pasta p;
    const QString pasta = p.caminho("Notas");
    const QString nota = p.escrever("Notas/sub/nfe123.xml", "<a/>");
    const QString zip = p.escrever("notas.zip", "PK");
    Ferramenta f = teste::do_catalogo("xml_planilha");
    f.montar = [](const Pedido&) { return Chamada::executar([](Contexto&) { return std::any(); }); };
    Registro r;
    r.registrar(f);
    struct Caso {
        QString destino;
        QString compactado;
        bool aceito;
    };
    // "nova.xml" and "mais.zip" do not exist yet, so they are refused for their kind and place.
    // The zip lies outside the folder and is refused because the request names it as the source
    // archive; the last case keeps that archive and passes with another output.
    const Caso casos[] = {
        {nota, "", false},                            // an NF-e of the origin
        {p.caminho("Notas/sub/nova.xml"), "", false}, // would be read as one
        {p.caminho("Notas/mais.zip"), "", false},     // archives inside are read too
        {zip, zip, false},                            // the archive the folder came from
        {p.caminho("Notas/notas.xlsx"), "", true},     // a workbook beside them is fine
        {p.caminho("notas.xlsx"), zip, true},
    };
    for (const Caso& c : casos) {
        Pedido pedido;
        pedido.chave = "xml_planilha";
        // The origin is the folder itself, not the files found in it.
        pedido.arquivos = {pasta};
        pedido.compactado = c.compactado;
        pedido.destino = c.destino;
        const Chamada ch = montar_chamada(r, pedido);
        EXPECT_EQ(ch.estado == Chamada::Estado::Executar, c.aceito) << c.destino.toStdString();
        if (!c.aceito)
            EXPECT_EQ(ch.mensagem, QStringLiteral("O arquivo de saída não pode ser um dos arquivos de origem. Escolha outro nome."));
    }
    // Building a call must not touch the disk: the note that was offered as output still has its
    // original bytes.
    EXPECT_EQ(ler_arquivo(nota), QByteArray("<a/>"));
}

// The reading has three results: an unrecognised text gives nullopt rather than false, so the
// caller can report it instead of quietly switching an option off.
TEST(Marcas, LeituraDeSimENao) {
    struct Caso {
        const char* valor;
        std::optional<bool> marca;
    };
    // Case, surrounding blanks and a missing accent do not matter. Among digits just 1 and 0
    // count, so "2" is unrecognised, like the empty text.
    const Caso casos[] = {{"sim", true}, {"SIM", true}, {" s ", true}, {"true", true}, {"1", true}, {"verdadeiro", true},
                          {"não", false}, {"nao", false}, {"NÃO", false}, {"n", false}, {"0", false}, {"false", false},
                          {"", std::nullopt}, {"talvez", std::nullopt}, {"2", std::nullopt}};
    for (const auto& c : casos) EXPECT_EQ(ler_marca(QString::fromUtf8(c.valor)), c.marca) << c.valor;
}

TEST(Registro, UmaFerramentaPorChave) {
    Registro r;
    r.registrar(ferramenta_de_teste("ocr"));
    r.registrar(ferramenta_de_teste("juntar"));
    // A key declared twice is a programming error, never a silent replacement.
    Ferramenta nova = ferramenta_de_teste("ocr");
    // The changed notes make a replacement visible: if the second declaration had won, the notes
    // checked below would not be empty.
    nova.notas = {"substituída"};
    EXPECT_THROW(r.registrar(nova), std::logic_error);
    // A default-built declaration has no key, and the registry refuses it too.
    EXPECT_THROW(r.registrar(Ferramenta{}), std::logic_error);
    // Keys come back in order of registration, and the two refused declarations have left no entry
    // behind.
    EXPECT_EQ(r.chaves(), (QStringList{"ocr", "juntar"}));
    ASSERT_NE(r.procurar("ocr"), nullptr);
    EXPECT_TRUE(r.procurar("ocr")->notas.isEmpty());
    // The catalogue's order, and no key outside it.
    r.ordenar({"juntar", "ocr"});
    EXPECT_EQ(r.chaves(), (QStringList{"juntar", "ocr"}));
    // "juntar" is registered but absent from this order, so sorting throws rather than dropping it
    // or placing it arbitrarily.
    EXPECT_THROW(r.ordenar({"ocr"}), std::logic_error);
    EXPECT_EQ(r.procurar("x"), nullptr);
    EXPECT_NE(r.procurar("ocr")->opcao("perfil"), nullptr);
    EXPECT_EQ(r.procurar("ocr")->opcao("nada"), nullptr);
}

TEST(Apresentacao, GenericaOuDaFerramenta) {
    teste::Pasta p;
    // 10 * 1024 + 300 is 10540 bytes, about 10.29 KB, shown as 10.
    const QString saida = p.escrever("saida.xlsx", QByteArray(10 * 1024 + 300, 'x'));
    EXPECT_EQ(resumo_generico(saida), QStringLiteral("Concluído   ·   10 KB"));
    // A missing output still gives a summary, with size 0, instead of an error.
    EXPECT_EQ(resumo_generico(p.caminho("nao_existe.pdf")), QStringLiteral("Concluído   ·   0 KB"));
    EXPECT_EQ(resumo_generico(p.caminho()), QStringLiteral("Concluído   ·   0 KB"));  // a folder is not a file

    Registro r;
    Ferramenta f = ferramenta_de_teste("tabelas");
    f.apresentar = [](const std::any& res, const Pedido&) -> std::optional<Apresentacao> {
        // The pointer form of any_cast returns null on another type, where the reference form
        // would throw.
        const int* n = std::any_cast<int>(&res);
        if (!n) return std::nullopt;  // not the expected shape
        Apresentacao a;
        a.resumo = QStringLiteral("%1 tabela(s)").arg(*n);
        // Differs from the Generico value expected of the fallback below, so the test can tell
        // which presentation came back.
        a.abrir = Apresentacao::Abrir::Nada;
        return a;
    };
    r.registrar(f);
    Pedido pedido;
    pedido.chave = "tabelas";
    pedido.destino = saida;
    const Apresentacao propria = apresentar_resultado(r, std::any(7), pedido);
    EXPECT_EQ(propria.resumo, QStringLiteral("7 tabela(s)"));
    EXPECT_EQ(propria.abrir, Apresentacao::Abrir::Nada);
    // A QString is not the int this presenter expects, so it returns nullopt and the generic
    // summary of the output file takes over.
    const Apresentacao generica = apresentar_resultado(r, std::any(QString("outra forma")), pedido);
    EXPECT_EQ(generica.resumo, QStringLiteral("Concluído   ·   10 KB"));
    EXPECT_EQ(generica.abrir, Apresentacao::Abrir::Generico);
    pedido.chave = "ocr";  // a tool without a presenter
    // This registry holds "tabelas" alone, so the lookup of "ocr" finds no declaration, and the
    // generic summary must still come back.
    EXPECT_EQ(apresentar_resultado(r, std::any(7), pedido).resumo, QStringLiteral("Concluído   ·   10 KB"));
}

}  // namespace

namespace {

// Covers the program's own exception, whose text is shown as written, and standard ones, which may
// carry technical text or none.
TEST(MensagemDeErro, TodaExcecaoViraTextoParaOUsuario) {
    EXPECT_EQ(mensagem_de(Erro("Não consegui ler a.pdf: sem permissão")), QStringLiteral("Não consegui ler a.pdf: sem permissão"));
    // what() returns UTF-8 bytes, so code that catches a plain std::exception can still recover
    // the accents.
    EXPECT_EQ(QString::fromUtf8(Erro("ação").what()), QStringLiteral("ação"));
    // The what() text of bad_alloc varies between standard libraries, so a fixed sentence replaces
    // it.
    EXPECT_EQ(mensagem_de(std::bad_alloc()), QStringLiteral("Memória insuficiente para concluir a operação."));
    EXPECT_EQ(mensagem_de(std::runtime_error("falha de biblioteca")), QStringLiteral("falha de biblioteca"));
    // An empty what() would leave the user with a blank message, hence the fallback text.
    EXPECT_EQ(mensagem_de(std::runtime_error("")), QStringLiteral("Erro inesperado."));
}

}  // namespace
