/*
 * Checks the Markdown renderer from parsing to PDF: splitting text into blocks and inline pieces,
 * building HTML, lining up text tables and exporting through a browser. The parsing tests run
 * tables of cases and compare whole results. Most export tests swap PATH for one that leads to
 * fake programs, shell scripts that log their arguments, then read the log and the folder to learn
 * what ran and what was left behind. PATH belongs to the whole process, so the swap lives in an
 * inner scope and is undone when that scope ends.
 */
#include "apoio/apoio.h"
#include "comum/arquivos.h"
#include "comum/erro.h"
#include "markdown/renderizacao.h"
#include "pdf_teste.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

using namespace arquedoc;

namespace {

Bloco b(const char* tipo, const char* texto) { return {QString::fromUtf8(tipo), QString::fromUtf8(texto), {}}; }
// A table keeps its cells in the rows and leaves the text empty.
Bloco tab(std::vector<QStringList> linhas) { return {QStringLiteral("tabela"), {}, std::move(linhas)}; }

// Flattens blocks into one string, so that a failed comparison prints something readable. A table
// with rows A, B and 1, 2 becomes "[tabela: |A|B |1|2]".
std::string mostrar(const std::vector<Bloco>& bs) {
    std::string s;
    for (const Bloco& x : bs) {
        s += "[" + x.tipo.toStdString() + ":" + x.texto.toStdString();
        for (const QStringList& l : x.linhas) s += " |" + l.join(QStringLiteral("|")).toStdString();
        s += "]";
    }
    return s;
}

struct CasoBlocos {
    const char* nome;
    const char* md;
    std::vector<Bloco> esperado;
};

}  // namespace

TEST(BlocosMarkdown, TabelaDeCasos) {
    // Some cases fix limits that are easy to break: headings deeper than three levels are held at
    // h3, a fence left open still yields its code at the end of the text, a row with fewer cells
    // is not filled up, and the |---| row is dropped from the result.
    const std::vector<CasoBlocos> casos = {
        {"três linhas viram um parágrafo", "um\n  dois  \ntrês", {b("p", "um dois três")}},
        {"linha em branco separa parágrafos", "a\n\nb", {b("p", "a"), b("p", "b")}},
        {"quatro # viram h3", "#### Título", {b("h3", "Título")}},
        {"níveis 1 e 2", "# Um\n## Dois", {b("h1", "Um"), b("h2", "Dois")}},
        {"#sem espaço é texto", "#tag", {b("p", "#tag")}},
        {"item numerado perde o número", "3) texto do item", {b("item", "texto do item")}},
        {"itens com marcador", "- a\n* b\n+ c\n1. d", {b("item", "a"), b("item", "b"), b("item", "c"), b("item", "d")}},
        {"citação por linha", "> um\n  > dois", {b("citacao", "um"), b("citacao", "dois")}},
        {"regras", "---\n* * *\n___", {b("linha", ""), b("linha", ""), b("linha", "")}},
        {"código cercado mantém linhas e brancos", "```\n  x = 1\n\n# não é título\n```",
         {b("codigo", "  x = 1\n\n# não é título")}},
        {"cerca não fechada vira código no fim", "texto\n```\nlinha 1\nlinha 2", {b("p", "texto"), b("codigo", "linha 1\nlinha 2")}},
        {"tabela sem o separador guardado", "| A | B |\n|---|:-:|\n| 1 | 2 |\n| 3 |",
         {tab({{"A", "B"}, {"1", "2"}, {"3"}})}},
        {"tabela sem corpo", "A | B\n|---|---|\n\ndepois", {tab({{"A", "B"}}), b("p", "depois")}},
        {"parágrafo pendente antes do título", "linha\n# T", {b("p", "linha"), b("h1", "T")}},
        {"CRLF", "a\r\nb\r\n\r\nc", {b("p", "a b"), b("p", "c")}},
    };
    for (const CasoBlocos& c : casos) {
        // Both sides go through mostrar, so a difference in type, text or rows appears in the
        // message next to the name of the case.
        const auto r = _blocos_markdown(QString::fromUtf8(c.md));
        EXPECT_EQ(mostrar(r), mostrar(c.esperado)) << c.nome;
    }
}

TEST(TrechosInline, TabelaDeCasos) {
    struct Caso {
        const char* texto;
        std::vector<std::pair<const char*, const char*>> esperado;
    };
    // In "**a***b*" the bold closes at the first pair of asterisks and the third one opens the
    // italic. An asterisk with no partner stays as text, and empty input gives no pieces at all.
    const std::vector<Caso> casos = {
        {"a **forte** b", {{"normal", "a "}, {"negrito", "forte"}, {"normal", " b"}}},
        {"__forte__", {{"negrito", "forte"}}},
        {"*itálico*", {{"italico", "itálico"}}},
        {"um * sozinho", {{"normal", "um * sozinho"}}},
        {"`x = 1` fim", {{"codigo_inline", "x = 1"}, {"normal", " fim"}}},
        {"**a***b*", {{"negrito", "a"}, {"italico", "b"}}},
        {"", {}},
    };
    for (const Caso& c : casos) {
        std::vector<Trecho> esperado;
        for (const auto& [e, t] : c.esperado) esperado.push_back({QString::fromUtf8(e), QString::fromUtf8(t)});
        EXPECT_EQ(_trechos_inline(QString::fromUtf8(c.texto)), esperado) << c.texto;
    }
    // The leading blank goes along with the markers.
    EXPECT_EQ(_sem_marcacao(QStringLiteral(" o **réu** e *a*")), QStringLiteral("o réu e a"));
    // one pass over pairs of blanks: three in a row leave two
    EXPECT_EQ(_sem_marcacao(QStringLiteral("a  **b**")), QStringLiteral("a  b"));
}

TEST(InlineHtml, EscapaEAceitaSoEnderecosSeguros) {
    struct Caso {
        const char* entrada;
        const char* saida;
    };
    // A refused address loses its link but keeps its label. The address ends at the first closing
    // parenthesis, so "javascript:alert(1))" leaves one ")" behind in the text. Capitals or a
    // leading blank do not hide the scheme, and quotes inside an address are escaped so that they
    // cannot close the href attribute. A relative path such as docs/a.md is accepted.
    const std::vector<Caso> casos = {
        {"a & b < c > d", "a &amp; b &lt; c &gt; d"},
        {"diz \"oi\" e 'tchau'", "diz &quot;oi&quot; e &#39;tchau&#39;"},
        {"**n** e *i* e `c`", "<strong>n</strong> e <em>i</em> e <code>c</code>"},
        {"__n__", "<strong>n</strong>"},
        {"[site](https://exemplo.com.br/a?b=1&c=2)", "<a href=\"https://exemplo.com.br/a?b=1&amp;c=2\">site</a>"},
        {"[mail](mailto:a@b.com)", "<a href=\"mailto:a@b.com\">mail</a>"},
        {"[rel](docs/a.md)", "<a href=\"docs/a.md\">rel</a>"},
        {"[x](javascript:alert(1))", "x)"},
        {"[x]( JaVaScRiPt:alert)", "x"},
        {"[x](data:text/html,oi)", "x"},
        {"[x](\" onmouseover=\"alert)", "<a href=\"&quot; onmouseover=&quot;alert\">x</a>"},
    };
    for (const Caso& c : casos) EXPECT_EQ(_inline(QString::fromUtf8(c.entrada)), QString::fromUtf8(c.saida)) << c.entrada;
}

TEST(MarkdownSimples, ListasTabelasEParagrafos) {
    struct Caso {
        const char* md;
        const char* html;
    };
    // Going from "- a" to "1. b" closes the ul and opens an ol. Here two neighbouring lines give
    // two paragraphs, whereas _blocos_markdown joins them into one. A table with no rows still
    // gets an empty tbody.
    const std::vector<Caso> casos = {
        {"- a\n- b\n- c", "<ul><li>a</li><li>b</li><li>c</li></ul>"},
        {"- a\n1. b", "<ul><li>a</li></ul>\n<ol><li>b</li></ol>"},
        {"um\ndois", "<p>um</p>\n<p>dois</p>"},
        {"A | B\n|---|---|\n", "<table><thead><tr><th>A</th><th>B</th></tr></thead><tbody></tbody></table>"},
        {"| A | B |\n|---|---|\n| **1** | 2 |",
         "<table><thead><tr><th>A</th><th>B</th></tr></thead><tbody><tr><td><strong>1</strong></td><td>2</td></tr></tbody></table>"},
        {"## T & C", "<h2>T &amp; C</h2>"},
        {"```\n<b>\n```", "<pre>\n&lt;b&gt;\n</pre>"},
        {"> dito", "<blockquote>dito</blockquote>"},
        {"***", "<hr>"},
    };
    for (const Caso& c : casos) EXPECT_EQ(_markdown_simples(QString::fromUtf8(c.md)), QString::fromUtf8(c.html)) << c.md;
}

TEST(PaginaHtml, TituloEscapadoSemHtmlCruELinksPerigososVazios) {
    const QString h = markdown_para_html(QStringLiteral("# Olá\n\n<script>alert(1)</script>\n\n[a](javascript:x) [b](ftp://h/x)\n\n"
                                                        "| A | B |\n|---|---|\n| 1 | 2 |\n\nlinha 1\nlinha 2"),
                                         QStringLiteral("Rel <1> & \"x\""));
    // No line break may come before the folha div.
    EXPECT_FALSE(h.left(h.indexOf(QStringLiteral("<div class='folha'>"))).contains(QChar('\n')));
    // The title goes into both the title element and the bar, and has to be escaped in each.
    EXPECT_TRUE(h.startsWith(QStringLiteral("<!DOCTYPE html><html lang='pt-br'><head><meta charset='utf-8'><title>Rel &lt;1&gt; &amp; &quot;x&quot;</title>")));
    EXPECT_TRUE(h.contains(QStringLiteral("<div class='barra'>Rel &lt;1&gt; &amp; &quot;x&quot; &nbsp;|&nbsp; Ctrl+P para imprimir ou salvar em PDF</div>")));
    // Raw HTML in the Markdown must not reach the page as a tag.
    EXPECT_FALSE(h.contains(QStringLiteral("<script>")));
    EXPECT_FALSE(h.contains(QStringLiteral("javascript:")));
    // ftp is refused as well as javascript, so the filter does more than block scripts.
    EXPECT_FALSE(h.contains(QStringLiteral("ftp://")));
    EXPECT_TRUE(h.contains(QStringLiteral("<table>")));
    EXPECT_TRUE(h.contains(QStringLiteral("<td>1</td>")));
    // A single line break inside a paragraph is kept as a br, unlike in _markdown_simples, which
    // starts a new paragraph.
    EXPECT_TRUE(h.contains(QStringLiteral("linha 1<br />")));
    EXPECT_TRUE(h.contains(QStringLiteral("size: A4")));
    EXPECT_TRUE(h.contains(ESTILO_PAGINA));
}

TEST(TabelaTexto, ColunasAlinhadas) {
    const std::vector<QStringList> linhas = {{"Nome", "Valor"}, {"Aluguel", "1.200,00"}, {"X"}};
    const auto l = _larguras_tabela(linhas);
    // A width is the longest cell of the column plus 2: "Aluguel" has 7 letters and gives 9,
    // "1.200,00" has 8 characters and gives 10.
    ASSERT_EQ(l, (std::vector<int>{9, 10}));
    // One more blank separates the columns, so the line is 9 + 1 + 10 = 20 characters long.
    EXPECT_EQ(_linha_tabela(linhas[1], l), QStringLiteral("Aluguel   1.200,00  "));
    // This row has no second cell, yet blanks still fill that column.
    EXPECT_EQ(_linha_tabela(linhas[2], l), QStringLiteral("X                   "));
}

// ---- Export through the browser ---------------------------------------------------------

namespace {

// PATH limited to one folder for the duration of a test.
class CaminhoRestrito {
public:
    // The old value is saved in the initializer, before the body overwrites PATH.
    explicit CaminhoRestrito(const QString& pasta) : antigo_(qgetenv("PATH")) { qputenv("PATH", pasta.toLocal8Bit()); }
    // Being in the destructor, this also runs when an ASSERT returns early or an exception leaves
    // the scope, so later tests get their PATH back.
    ~CaminhoRestrito() { qputenv("PATH", antigo_); }

private:
    // Kept as raw bytes, so PATH is put back without any change of encoding.
    QByteArray antigo_;
};

}  // namespace

TEST(ExportarPdf, NavegadorQueFalhaNaoDevolveUmPdfAntigo) {
    teste::Pasta p;
    const QString md = p.escrever(QStringLiteral("a b.md"), "# Título\n\ntexto");
    const QString pdf = p.caminho(QStringLiteral("a b.pdf"));
    // Stands for the result of an earlier export, which must be neither returned as new nor
    // damaged.
    p.escrever(QStringLiteral("a b.pdf"), "%PDF-1.4 antigo");
    // A "browser" that leaves an empty file and fails, as a crash would.
    const QString bin = p.caminho(QStringLiteral("bin"));
    QDir().mkpath(bin);
    const QString falso = bin + QStringLiteral("/chromium");
    {
        QFile f(falso);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The script looks for --print-to-pdf= among its arguments, creates or empties the file
        // named there, adds one line with all its arguments to chamadas, and fails.
        f.write("#!/bin/sh\nfor a in \"$@\"; do case \"$a\" in --print-to-pdf=*) : > \"${a#--print-to-pdf=}\";; esac; done\n"
                "echo \"$@\" >> \"$(dirname \"$0\")/chamadas\"\nexit 1\n");
    }
    QFile::setPermissions(falso, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    std::optional<QString> r;
    {
        // The fake folder comes first so that its chromium wins; the system folders stay because
        // the script calls dirname.
        CaminhoRestrito c(bin + QStringLiteral(":/usr/bin:/bin"));
        // Makes sure the fake is the one chosen before the export starts; otherwise a real browser
        // might run and the rest would mean nothing.
        ASSERT_EQ(_navegador_para_pdf().value_or(QString()), falso);
        r = exportar_pdf(md, pdf);
    }
    EXPECT_FALSE(r.has_value());
    QFile antigo(pdf);
    ASSERT_TRUE(antigo.open(QIODevice::ReadOnly));
    // The browser emptied the file it was told to write, so the old bytes survive only if that
    // file was not the destination itself.
    EXPECT_EQ(antigo.readAll(), QByteArray("%PDF-1.4 antigo"));
    // Two runs, new then old headless mode, each with a private profile and the page
    // written in the run's own temporary folder under the Markdown file's name.
    QFile ch(bin + QStringLiteral("/chamadas"));
    ASSERT_TRUE(ch.open(QIODevice::ReadOnly));
    const QStringList chamadas = QString::fromUtf8(ch.readAll()).split(QChar('\n'), Qt::SkipEmptyParts);
    // Stops here on failure, because the lines are indexed below.
    ASSERT_EQ(chamadas.size(), 2);
    EXPECT_TRUE(chamadas[0].startsWith(QStringLiteral("--headless=new --disable-gpu --no-pdf-header-footer")));
    EXPECT_TRUE(chamadas[1].startsWith(QStringLiteral("--headless --disable-gpu")));
    EXPECT_TRUE(chamadas[0].contains(QStringLiteral("--user-data-dir=") + pasta_temporaria_base()));
    // The blank in the name is written as %20 because the page is handed over as an address, not
    // as a plain path.
    EXPECT_TRUE(chamadas[0].contains(QStringLiteral("/pdf_a%20b.html")));
    // No partial output left beside the destination.
    EXPECT_EQ(QDir(p.caminho()).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

TEST(ExportarPdf, ChromiumGeraA4MesmoComCerquilhaNoNome) {
    if (!_navegador_para_pdf()) GTEST_SKIP() << "sem navegador da família Chromium";
    teste::Pasta p;
    // In a file address a bare # starts the fragment, so the name must be encoded or the browser
    // would look for a file called "ata ".
    const QString md = p.escrever(QStringLiteral("ata #3.md"), "# Ata da reunião\n\n| Item | Valor |\n|---|---|\n| Custas | 1.234,56 |\n");
    // The test does not create the saida folder, so the export has to.
    const QString pdf = p.caminho(QStringLiteral("saida/ata #3.pdf"));
    const auto r = exportar_pdf(md, pdf);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(*r, pdf);
    const QString texto = teste::texto_pdf(pdf);
    EXPECT_TRUE(texto.contains(QStringLiteral("Ata da reunião")));
    EXPECT_TRUE(texto.contains(QStringLiteral("1.234,56")));
    // The bar with the Ctrl+P hint is part of the HTML page but must not be printed.
    EXPECT_FALSE(texto.contains(QStringLiteral("Ctrl+P")));
    // pdfinfo adds the paper name in brackets after the page size when it recognises it.
    const QString info = QString::fromUtf8(teste::rodar(QStringLiteral("pdfinfo"), {pdf}));
    EXPECT_TRUE(info.contains(QStringLiteral("(A4)"))) << info.toStdString();
}

// A folder for PATH with a fake desktop opener that leaves a mark when it runs.
QString pasta_com_abridor(const teste::Pasta& p) {
    const QString bin = p.caminho(QStringLiteral("abridor"));
    QDir().mkpath(bin);
    const QString falso = bin + QStringLiteral("/xdg-open");
    QFile f(falso);
    f.open(QIODevice::WriteOnly);
    // The folder is cut from $0 by the shell itself, since PATH will hold nothing but this folder
    // and no outside command would be found.
    f.write("#!/bin/sh\necho \"$@\" >> \"${0%/*}/abertos\"\n");
    // Closing flushes the text, and Linux refuses to run a file that is still open for writing.
    f.close();
    QFile::setPermissions(falso, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return bin;
}

TEST(ExportarPdf, SemNavegadorNaoAbreNadaEAPaginaDeImpressaoFicaPronta) {
    teste::Pasta p;
    const QString md = p.escrever(QStringLiteral("a b.md"), "# Olá");
    const QString bin = pasta_com_abridor(p);
    std::optional<QString> r;
    {
        // Only the fake opener can be found in this folder, so the search for a browser comes up
        // empty.
        CaminhoRestrito c(bin);
        r = exportar_pdf(md, p.caminho(QStringLiteral("a b.pdf")));
    }
    // A missing browser is reported by an empty result and not by an exception, unlike the refusal
    // in NuncaGravaSobreOProprioMarkdown.
    EXPECT_FALSE(r.has_value());
    EXPECT_FALSE(QFile::exists(bin + QStringLiteral("/abertos")));  // an operation never opens a program
    EXPECT_FALSE(QFile::exists(p.caminho(QStringLiteral("a b.pdf"))));
    // What a screen opens instead: the page with the print dialog, in a private folder.
    const QString pagina = pagina_para_impressao(md);
    // The page is named after the Markdown file: "a b.md" gives "pdf_a b.html", with the blank
    // kept because this is a path.
    EXPECT_EQ(nome_base(pagina), QStringLiteral("pdf_a b.html"));
    EXPECT_TRUE(pagina.startsWith(pasta_temporaria_base()));
    const QString html = QString::fromUtf8(ler_arquivo(pagina));
    EXPECT_TRUE(html.contains(QStringLiteral("window.print()")));
    EXPECT_TRUE(html.contains(QStringLiteral("<h1>Olá</h1>")));
}

TEST(ExportarPdf, NuncaGravaSobreOProprioMarkdown) {
    teste::Pasta p;
    const QString md = p.escrever(QStringLiteral("nota.md"), "# Nota\n\ntexto");
    const QString bin = pasta_com_abridor(p);
    // Set only in the handler for Erro, so returning an empty result, as happens with no browser,
    // does not count as a refusal.
    bool recusou = false;
    {
        CaminhoRestrito c(bin);
        try {
            // Source and destination are the same path, so writing the PDF would destroy the text
            // it was made from.
            exportar_pdf(md, md);
        } catch (const Erro&) {
            recusou = true;
        }
    }
    EXPECT_TRUE(recusou);
    EXPECT_FALSE(QFile::exists(bin + QStringLiteral("/abertos")));  // refused before any browser runs
    // The bytes are compared as well, since a refusal that came after the file was opened for
    // writing would already have emptied it.
    EXPECT_EQ(ler_arquivo(md), QByteArray("# Nota\n\ntexto"));
}

TEST(PaginaHtml, TextoConvertidoComEscapesNotasERiscado) {
    // What the converters write reads back as the document's own text.
    const QString html = markdown_para_html(QStringLiteral("Prezado \\<Nome do cliente>, ~~velho~~ e nota[^1].\n\n"
                                                           "`ffi_type **argtypes`\n\n[^1]: texto da nota"));
    EXPECT_TRUE(html.contains(QStringLiteral("Prezado &lt;Nome do cliente&gt;"))) << html.toStdString();
    EXPECT_TRUE(html.contains(QStringLiteral("<del>velho</del>"))) << html.toStdString();
    EXPECT_TRUE(html.contains(QStringLiteral("ffi_type **argtypes"))) << html.toStdString();
    EXPECT_TRUE(html.contains(QStringLiteral("texto da nota")));
    EXPECT_FALSE(html.contains(QStringLiteral("[^1]"))) << html.toStdString();
}
