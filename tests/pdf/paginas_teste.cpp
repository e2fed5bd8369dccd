/*
 * Checks the page-range parser, the PDF operations built on it (extract, remove, reorder, rotate,
 * split, export as images), batch renaming and the same tools run from the command line. The tests
 * work in a teste::Pasta and most start from a numbered sample PDF whose pages read "Pagina 1",
 * "Pagina 2" and so on, so the text read back from an output shows which pages it holds and in
 * what order. Error cases compare the message of the thrown Erro, often together with the absence
 * of an output file. External programs such as qpdf, pdfinfo, file and identify give an opinion
 * independent of the code under test.
 */
#include "amostras_paginas.h"
#include "apoio/apoio.h"
#include "app/tarefa.h"
#include "comum/erro.h"
#include "comum/paginas.h"
#include "ferramentas.h"
#include "pdf/operacoes_paginas.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace arquedoc;

namespace {

// The list keeps the order given: {5, 2, 3} becomes "Pagina 5", "Pagina 2", "Pagina 3". Comparing
// it with the text of an output therefore catches wrong order as well as wrong pages.
QStringList paginas_esperadas(std::initializer_list<int> n) {
    QStringList r;
    for (int i : n) r << QStringLiteral("Pagina %1").arg(i);
    return r;
}

// Returns the message of the Erro thrown by f, or an empty string when f finishes normally.
// Exceptions of other types pass through to the caller.
QString erro_de(const std::function<void()>& f) {
    try {
        f();
    } catch (const Erro& e) {
        return e.mensagem();
    }
    return {};
}

void conferir_qpdf(const QString& pdf) {
    // Starts at -1 so that a run that leaves it unset cannot pass for qpdf's success code 0.
    int codigo = -1;
    teste::rodar("qpdf", {"--check", pdf}, &codigo);
    EXPECT_EQ(codigo, 0) << pdf.toStdString();
}

}  // namespace

// All cases assume a document of 20 pages. The order written is kept and repeats are dropped, so
// "3,1,3" gives 3, 1; an open end runs to the last page, so "18-" gives 18, 19, 20; a semicolon
// separates like a comma.
TEST(IntervaloPaginas, ComoAsPessoasDizem) {
    struct Caso {
        const char* texto;
        std::vector<int> paginas;
    } casos[] = {
        {"1-5, 8, 12-fim", {1, 2, 3, 4, 5, 8, 12, 13, 14, 15, 16, 17, 18, 19, 20}},
        {"tudo", {}},  // filled below: every page
        {"3,1,3", {3, 1}},
        {"fim", {20}},
        {"18-", {18, 19, 20}},
        {"TODAS", {}},
        {" 2 ; 4 ", {2, 4}},
    };
    for (Caso& c : casos) {
        std::vector<int> esperado = c.paginas;
        if (esperado.empty())
            for (int i = 1; i <= 20; ++i) esperado.push_back(i);
        EXPECT_EQ(interpretar_intervalo(QString::fromUtf8(c.texto), 20), esperado) << c.texto;
    }
}

// The document here has 10 pages. Every message must carry the common prefix and also the part
// that explains the particular mistake; empty text is an error, not a request for all pages.
TEST(IntervaloPaginas, ErrosDizemOQueEstaErrado) {
    struct Caso {
        const char* texto;
        const char* trecho;
    } casos[] = {
        {"3-1", "O intervalo 3-1 está invertido: escreva 1-3."},
        {"0", "A página 0 não existe"},
        {"99", "o documento tem 10 página(s), e \"99\" passa do fim."},
        {"8-12", "\"8-12\" passa do fim"},
        {"a,b", "\"a\" não é um número de página."},
        {"-3-fim", "falta a primeira página"},
        {"-", "falta a primeira página"},
        {"", "Nenhuma página informada."},
    };
    for (const Caso& c : casos) {
        const QString m = erro_de([&] { interpretar_intervalo(QString::fromUtf8(c.texto), 10); });
        EXPECT_TRUE(m.startsWith("Intervalo de páginas inválido: ")) << c.texto << " -> " << m.toStdString();
        EXPECT_TRUE(m.contains(QString::fromUtf8(c.trecho))) << c.texto << " -> " << m.toStdString();
    }
}

TEST(OperacoesPaginas, ExtrairRemoverReordenarGirar) {
    teste::Pasta p;
    const QString e = p.escrever("doc.pdf", amostra::pdf_numerado(6));

    // Extraction follows the order written, not the document's: "5, 2-3" puts page 5 first.
    const ResultadoExtracao x = extrair_paginas(e, p.caminho("x.pdf"), "5, 2-3");
    EXPECT_EQ(x.paginas, 3);
    EXPECT_EQ(x.total_original, 6);
    EXPECT_EQ(amostra::textos_por_pagina(p.caminho("x.pdf")), paginas_esperadas({5, 2, 3}));
    conferir_qpdf(p.caminho("x.pdf"));

    // With true as the last argument the list names the pages to drop, and the rest keep their
    // order: 6 pages without 2-3 leave 1, 4, 5, 6.
    extrair_paginas(e, p.caminho("r.pdf"), "2-3", true);
    EXPECT_EQ(amostra::textos_por_pagina(p.caminho("r.pdf")), paginas_esperadas({1, 4, 5, 6}));
    EXPECT_EQ(erro_de([&] { extrair_paginas(e, p.caminho("t.pdf"), "tudo", true); }),
              QString("A remoção deixaria o documento sem nenhuma página."));
    EXPECT_FALSE(QFile::exists(p.caminho("t.pdf")));
    // An invalid list writes nothing.
    EXPECT_FALSE(erro_de([&] { extrair_paginas(e, p.caminho("t.pdf"), "7"); }).isEmpty());
    EXPECT_FALSE(QFile::exists(p.caminho("t.pdf")));

    // Pages left out of the list are not lost: 3, 1, 2 come first, then 4, 5, 6 follow in their
    // original order and are counted in nao_citadas.
    const ResultadoReordenacao o = reordenar_paginas(e, p.caminho("o.pdf"), "3,1,2");
    EXPECT_EQ(o.nao_citadas, 3);
    EXPECT_EQ(amostra::textos_por_pagina(p.caminho("o.pdf")), paginas_esperadas({3, 1, 2, 4, 5, 6}));

    const ResultadoGiro g = girar_paginas(e, p.caminho("g.pdf"), -90, "2, 4");
    EXPECT_EQ(g.giradas, 2);
    conferir_qpdf(p.caminho("g.pdf"));
    // Given a page range, pdfinfo prints one rotation line per page. A turn of -90 on an upright
    // page is reported as 270, and page 1, not in the list, must still show 0.
    const QString info = QString::fromUtf8(teste::rodar("pdfinfo", {"-f", "1", "-l", "6", p.caminho("g.pdf")}));
    EXPECT_TRUE(info.contains(QRegularExpression("Page    2 rot:\\s+270"))) << info.toStdString();
    EXPECT_TRUE(info.contains(QRegularExpression("Page    1 rot:\\s+0"))) << info.toStdString();
    // The output may not be the input.
    EXPECT_FALSE(erro_de([&] { girar_paginas(e, e, 90); }).isEmpty());
}

// Splitting 25 pages by 5 gives five parts, then by 10 gives three (10, 10 and 5 pages). Parts 04
// and 05 of the first run must disappear, or the folder would mix two divisions of the same
// document.
TEST(OperacoesPaginas, DividirTiraAsPartesDeUmaRodadaAnterior) {
    teste::Pasta p;
    const QString e = p.escrever("Contrato.pdf", amostra::pdf_numerado(25));
    const QString pasta = p.caminho("partes");
    EXPECT_EQ(dividir_por_quantidade(e, pasta, 5).partes, 5);
    // Carries the same "- parte NN" ending under another document's name, so a cleanup that looked
    // at the ending alone would delete it.
    const QString outro = p.escrever("partes/Outro - parte 09.pdf", "x");
    const ResultadoDivisao r = dividir_por_quantidade(e, pasta, 10);
    EXPECT_EQ(r.partes, 3);
    EXPECT_EQ(QDir(pasta).entryList({"Contrato*"}, QDir::Files),
              QStringList({"Contrato - parte 01.pdf", "Contrato - parte 02.pdf", "Contrato - parte 03.pdf"}));
    EXPECT_TRUE(QFile::exists(outro));  // another document's files stay
    EXPECT_EQ(amostra::textos_por_pagina(r.arquivos[2]), paginas_esperadas({21, 22, 23, 24, 25}));
}

TEST(OperacoesPaginas, ImagensDasPaginas) {
    teste::Pasta p;
    const QString e = p.escrever("Laudo.pdf", amostra::pdf_numerado(4));
    const QString pasta = p.caminho("img");
    ResultadoImagens r = exportar_imagens(e, pasta, 100, "PNG");
    EXPECT_EQ(r.paginas, 4);
    // The second run must clear the four PNG files of the first even though its own format is JPG.
    // The numbers in the new names are those of the original pages, 002 and 003, not positions in
    // the selection.
    r = exportar_imagens(e, pasta, 100, "JPG", "2-3");
    EXPECT_EQ(QDir(pasta).entryList(QDir::Files), QStringList({"Laudo - pag 002.jpg", "Laudo - pag 003.jpg"}));
    // The file program judges by content, so a PNG saved with a .jpg extension would fail here.
    const QString tipo = QString::fromUtf8(teste::rodar("file", {r.arquivos[0]}));
    EXPECT_TRUE(tipo.contains("JPEG")) << tipo.toStdString();
    // A page of 595 x 842 points at 100 dpi gives 595 * 100 / 72 = 826 by 842 * 100 / 72 = 1169
    // pixels, fractions dropped.
    const QString id = QString::fromUtf8(teste::rodar("identify", {"-format", "%w %h", r.arquivos[0]}));
    EXPECT_EQ(id, QString("826 1169"));  // A4 at 100 dpi
}

TEST(OperacoesPaginas, RenomearNuncaSobrescreve) {
    teste::Pasta p;
    const QString a = p.escrever("foto.JPG", "a"), b = p.escrever("sub/foto.JPG", "b"), c = p.escrever("nota.txt", "c");
    // An extension written in the template replaces the file's own; without one, as in the next
    // line, the original .JPG is kept with its capitals. The number is padded to two digits.
    EXPECT_EQ(nome_renomeado(a, "{n} - {nome}.jpg", 1, "2026-03-05"), QString("01 - foto.jpg"));
    EXPECT_EQ(nome_renomeado(a, "{n}", 1, "2026-03-05"), QString("01.JPG"));
    // Characters that Windows forbids in file names, here the colon and the question mark, turn
    // into hyphens.
    EXPECT_EQ(nome_renomeado(c, "{data}: {nome}?", 7, "2026-03-05"), QString("2026-03-05- nota-.txt"));
    // Two files that get the same name: the second takes a counter.
    const QString pasta = p.caminho("Renomeados");
    ResultadoRenomeacao r = renomear_em_lote({a, b}, "peca", 1, pasta, true);
    EXPECT_EQ(r.arquivos, QStringList({pasta + "/peca.JPG", pasta + "/peca (2).JPG"}));
    // The source is still there to be used again, so the run into a folder copies. The names peca
    // and peca (2) are taken by the previous run, hence the counter 3.
    r = renomear_em_lote({a}, "peca", 1, pasta, true);
    EXPECT_EQ(r.arquivos, QStringList({pasta + "/peca (3).JPG"}));
    QFile f(pasta + "/peca (2).JPG");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("b"));
    // In place: a name already taken by another file is not overwritten.
    const QString x = p.escrever("lote/01 - x.txt", "velho"), y = p.escrever("lote/x.txt", "novo");
    // An empty folder and false rename in place. The file would become "01 - x.txt", which exists,
    // so it takes "(2)"; the checks below confirm that the old content is intact and that the
    // source name is gone.
    r = renomear_em_lote({y}, "{n} - {nome}", 1, {}, false);
    EXPECT_EQ(r.arquivos, QStringList({p.caminho("lote/01 - x (2).txt")}));
    QFile v(x);
    ASSERT_TRUE(v.open(QIODevice::ReadOnly));
    EXPECT_EQ(v.readAll(), QByteArray("velho"));
    EXPECT_FALSE(QFile::exists(y));
}

TEST(OperacoesPaginas, FerramentasPelaLinhaDeComando) {
    teste::Pasta p;
    const QString e = p.escrever("doc.pdf", amostra::pdf_numerado(10));
    // Without -o the output is named after the tool and placed beside the input.
    teste::Execucao r = teste::rodar_arquedoc({"run", "paginas", "--opt", "intervalo=8-fim", e});
    EXPECT_EQ(r.codigo, 0) << r.erros.toStdString();
    EXPECT_EQ(amostra::textos_por_pagina(p.caminho("doc - paginas.pdf")), paginas_esperadas({8, 9, 10}));
    r = teste::rodar_arquedoc({"run", "reordenar", "--opt", "ordem=99", e, "-o", p.caminho("o.pdf")});
    EXPECT_EQ(r.codigo, 1);
    EXPECT_TRUE(r.erros.contains("o documento tem 10 página(s), e \"99\" passa do fim.")) << r.erros.toStdString();
    // Ten pages by 4 make parts of 4, 4 and 2 pages, which is why part 03 must exist.
    r = teste::rodar_arquedoc({"run", "dividir", "--opt", "quantidade=4", e});
    EXPECT_EQ(r.codigo, 0) << r.erros.toStdString();
    EXPECT_TRUE(r.saida.startsWith("3 arquivo(s) gerado(s) em ")) << r.saida.toStdString();
    EXPECT_TRUE(QFile::exists(p.caminho("doc - partes/doc - parte 03.pdf")));

    // A damaged input is named, exit 1, nothing written.
    const QString ruim = p.escrever("ruim.pdf", "%PDF-1.4 lixo");
    r = teste::rodar_arquedoc({"run", "girar", ruim, "-o", p.caminho("g.pdf")});
    EXPECT_EQ(r.codigo, 1);
    EXPECT_TRUE(r.erros.contains("ruim.pdf")) << r.erros.toStdString();
    EXPECT_FALSE(QFile::exists(p.caminho("g.pdf")));

    Pedido d;
    d.chave = "dividir";
    d.arquivos = {e};
    d.destino = p.caminho("partes");
    d.opcoes = {{"quantidade", "dez"}};
    // A bad option is caught while the call is being assembled: "dez" is not a number, so the
    // result is Invalida with a message for the user, and no tool is run here.
    const Chamada c = montar_chamada(registro_de_ferramentas(), d);
    EXPECT_EQ(c.estado, Chamada::Estado::Invalida);
    EXPECT_EQ(c.mensagem.toStdString(), "Informe quantas páginas por arquivo.");
}
