// The folder search index: what is indexed and left out, the file's shape, literal
// case-ignoring search with snippets, the 400 cap, a crafted index, the command line.
#include "apoio/apoio.h"
#include "comum/arquivos.h"
#include "comum/execucao.h"
#include "markdown/busca.h"
#include "pdf_teste.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

using namespace arquedoc;

namespace {

// Builds small folders, indexes them and checks the index file, the search and the command line on
// top of both. `indexar_pasta` writes the index into the folder, `carregar_indice` reads it back,
// and `buscar_no_indice` works on the loaded structure alone, so some tests fill an `Indice` by
// hand. An unopenable file reads here as empty bytes. Indexing has to come before loading: without
// an index the result is an empty optional, while a damaged one throws.
QByteArray ler(const QString& c) {
    QFile f(c);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

TEST(Busca, IndexaESeparaOsSemTexto) {
    teste::Pasta p;
    teste::PdfTeste pdf;
    for (int i = 1; i <= 8; ++i) {
        pdf.pagina();
        pdf.texto(72, 100, i == 7 ? "Pagina sete com a penhora do imovel" : "Texto comum da pagina do processo");
    }
    pdf.salvar(p.caminho(QStringLiteral("autos.pdf")));
    teste::PdfTeste vazio;
    vazio.pagina();
    // Five characters are the whole text of this file, too little to count as a text layer, so it
    // must land in `sem_texto` and not among the documents.
    vazio.texto(72, 100, "fl. 2");
    QDir().mkpath(p.caminho(QStringLiteral("sub")));
    vazio.salvar(p.caminho(QStringLiteral("sub/digitalizado.pdf")));
    p.escrever(QStringLiteral("notas.md"), "# Notas\n\nA AÇÃO de cobrança e o valor a.b devido.");
    p.escrever(QStringLiteral("ignorado.json"), "{}");
    QStringList mensagens;
    const RelatorioIndexacao r = indexar_pasta(p.caminho(), true, [&](const QString& m) { mensagens << m; });
    // The two documents are autos.pdf with 8 pages and notas.md, which counts as one page, hence
    // 9. The file without text adds to neither number, and the .json is not taken up.
    EXPECT_EQ(r.documentos, 2);
    EXPECT_EQ(r.paginas, 9);
    EXPECT_EQ(r.sem_texto, QStringList{p.caminho(QStringLiteral("sub/digitalizado.pdf"))});
    EXPECT_EQ(r.indice, p.caminho(QStringLiteral("_indice_vortelin.json")));
    // The total in the progress message is 3 because the file later found to have no text is still
    // visited; ignorado.json is not counted.
    EXPECT_TRUE(mensagens.contains(QStringLiteral("[1/3] autos.pdf")));

    // Members in their documented order, non-ASCII as it is, no indentation.
    const QByteArray bruto = ler(r.indice);
    // The order is checked on the raw bytes because a parsed `QJsonObject` sorts its keys and
    // would hide a change of order.
    EXPECT_TRUE(bruto.startsWith("{\"pasta\":"));
    EXPECT_LT(bruto.indexOf("\"documentos\""), bruto.indexOf("\"sem_texto\""));
    EXPECT_LT(bruto.indexOf("\"caminho\""), bruto.indexOf("\"nome\""));
    EXPECT_LT(bruto.indexOf("\"paginas\""), bruto.indexOf("\"kb\""));
    EXPECT_TRUE(bruto.contains("AÇÃO"));
    EXPECT_FALSE(bruto.contains('\n'));

    const auto ind = carregar_indice(p.caminho());
    ASSERT_TRUE(ind);
    EXPECT_EQ(ind->documentos.size(), 2u);
    EXPECT_EQ(ind->documentos[0].nome, QStringLiteral("autos.pdf"));
    EXPECT_DOUBLE_EQ(ind->documentos[0].kb, QFileInfo(p.caminho(QStringLiteral("autos.pdf"))).size() / 1024.0);
    // Blanks around the query are dropped before searching, otherwise the two leading ones would
    // prevent this hit. The page number in the result counts from 1.
    const auto penhora = buscar_no_indice(*ind, QStringLiteral("  penhora "));
    ASSERT_EQ(penhora.size(), 1u);
    EXPECT_EQ(penhora[0].pagina, 7);
    EXPECT_EQ(penhora[0].caminho, p.caminho(QStringLiteral("autos.pdf")));
    // Case ignored on accented letters; pattern characters are literal.
    EXPECT_EQ(buscar_no_indice(*ind, QStringLiteral("ação")).size(), 1u);
    EXPECT_EQ(buscar_no_indice(*ind, QStringLiteral("a.b")).size(), 1u);
    EXPECT_EQ(buscar_no_indice(*ind, QStringLiteral("a.c")).size(), 0u);
    // A query of blanks only is empty after trimming and must give no rows, not a match at every
    // position.
    EXPECT_TRUE(buscar_no_indice(*ind, QStringLiteral("   ")).empty());
    // The scanned file is not searchable.
    EXPECT_TRUE(buscar_no_indice(*ind, QStringLiteral("fl. 2")).empty());
}

TEST(Busca, PastaSemDocumentosEIndiceAusente) {
    teste::Pasta p;
    EXPECT_FALSE(carregar_indice(p.caminho()));
    // Indexing an empty folder still writes an index, which lets a caller tell "indexed, nothing
    // found" from "not indexed yet".
    const auto r = indexar_pasta(p.caminho());
    EXPECT_EQ(r.documentos, 0);
    const auto ind = carregar_indice(p.caminho());
    ASSERT_TRUE(ind);
    EXPECT_TRUE(ind->documentos.empty());
    EXPECT_TRUE(ind->sem_texto.isEmpty());
}

TEST(Busca, TrechosELimite) {
    Indice ind;
    // With 200 characters on either side, the snippet has to be cut at both ends, which the "..."
    // marks show. The line breaks and blanks after the hit shrink to one space, giving "alvo
    // meio".
    const QString longa = QString(200, QChar('x')) + QStringLiteral(" alvo\n\n  meio ") + QString(200, QChar('y'));
    // The list position gives the page number, so `longa` is page 2. On the third page each of 500
    // "z" becomes "k ", which makes 500 separate hits in 1000 characters.
    ind.documentos.push_back({QStringLiteral("/a.txt"), QStringLiteral("a.txt"),
                              {QStringLiteral("0123456789alvo fim"), longa, QString(500, QChar('z')).replace(QChar('z'), QStringLiteral("k "))},
                              1});
    auto r = buscar_no_indice(ind, QStringLiteral("ALVO"));
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].trecho, QStringLiteral("0123456789alvo fim"));
    EXPECT_TRUE(r[1].trecho.startsWith(QStringLiteral("...")));
    EXPECT_TRUE(r[1].trecho.endsWith(QStringLiteral("...")));
    EXPECT_TRUE(r[1].trecho.contains(QStringLiteral("alvo meio")));
    EXPECT_EQ(r[1].pagina, 2);
    // 500 occurrences on one page: 400 rows, without overlap.
    EXPECT_EQ(buscar_no_indice(ind, QStringLiteral("k")).size(), 400u);
    EXPECT_EQ(buscar_no_indice(ind, QStringLiteral("k"), 1000).size(), 500u);
    Indice sobre;
    // The search goes on after the end of a hit: "aa" is found in "aaaa" at 0 and 2. Moving on by
    // one character would give three rows.
    sobre.documentos.push_back({QStringLiteral("/b.txt"), QStringLiteral("b.txt"), {QStringLiteral("aaaa")}, 1});
    EXPECT_EQ(buscar_no_indice(sobre, QStringLiteral("aa")).size(), 2u);
}

TEST(Busca, IndiceForjadoNaoAbreNadaFora) {
    teste::Pasta p, fora;
    const QString doc = p.escrever(QStringLiteral("peca.txt"), "texto suficiente para entrar no indice");
    const QString alheio = fora.escrever(QStringLiteral("alheio.txt"), "fora da pasta do processo");
    const QString programa = p.escrever(QStringLiteral("rodar.sh"), "#!/bin/sh\n");
    // Both links lie inside the folder under a document's extension, but one leads to a file
    // outside and the other to a script. Judging by the link's own name would accept them.
    QFile::link(alheio, p.caminho(QStringLiteral("atalho.txt")));
    QFile::link(programa, p.caminho(QStringLiteral("disfarce.pdf")));
    indexar_pasta(p.caminho());
    auto ind = carregar_indice(p.caminho());
    ASSERT_TRUE(ind);
    // With the root as stored folder, the file in the other folder would count as inside if this
    // field set the bounds.
    ind->pasta = QStringLiteral("/");  // a stored folder is not trusted either
    EXPECT_TRUE(documento_abrivel(*ind, doc));
    EXPECT_FALSE(documento_abrivel(*ind, programa));
    EXPECT_FALSE(documento_abrivel(*ind, alheio));
    EXPECT_FALSE(documento_abrivel(*ind, p.caminho(QStringLiteral("atalho.txt"))));
    EXPECT_FALSE(documento_abrivel(*ind, p.caminho(QStringLiteral("disfarce.pdf"))));
    // The path begins with the indexed folder and climbs out through "..", so comparing prefixes
    // without resolving it first would accept it.
    EXPECT_FALSE(documento_abrivel(*ind, p.caminho(QStringLiteral("../") + QFileInfo(fora.caminho()).fileName() + QStringLiteral("/alheio.txt"))));
    const QString temp = nova_pasta_temporaria() + QStringLiteral("/extraido.pdf");
    gravar_arquivo(temp, "%PDF");
    // A file in a folder from `nova_pasta_temporaria` may be opened although it lies outside the
    // indexed one.
    EXPECT_TRUE(documento_abrivel(*ind, temp));
}

TEST(Busca, IndiceDanificadoOuComTiposErrados) {
    // The cases go from broken syntax through a wrong top level to single members of the wrong
    // type. Each must throw `Erro`; putting in a default value or skipping the entry would not do.
    const char* casos[] = {
        "{nao e json",
        "[]",
        "{\"pasta\":1,\"documentos\":[]}",
        "{\"pasta\":\"/x\",\"documentos\":{}}",
        "{\"pasta\":\"/x\",\"documentos\":[{\"caminho\":\"/a\",\"nome\":\"a\",\"paginas\":[1]}]}",
        "{\"pasta\":\"/x\",\"documentos\":[{\"caminho\":\"/a\",\"nome\":\"a\",\"paginas\":\"abc\"}]}",
        "{\"pasta\":\"/x\",\"documentos\":[{\"caminho\":\"/a\",\"nome\":\"a\",\"paginas\":[],\"kb\":\"1\"}]}",
        "{\"pasta\":\"/x\",\"documentos\":[],\"sem_texto\":[2]}",
    };
    for (const char* c : casos) {
        teste::Pasta p;
        p.escrever(QStringLiteral("_indice_vortelin.json"), c);
        EXPECT_THROW(carregar_indice(p.caminho()), Erro) << c;
    }
}

TEST(Busca, FalhaAoIndexarMantemOIndiceAnterior) {
    teste::Pasta p;
    p.escrever(QStringLiteral("a.txt"), "um texto com mais de vinte caracteres");
    indexar_pasta(p.caminho());
    const QByteArray antes = ler(p.caminho(QStringLiteral("_indice_vortelin.json")));
    p.escrever(QStringLiteral("b.txt"), "outro texto com mais de vinte caracteres");
    auto token = std::make_shared<Cancelamento>();
    // The token is cancelled before indexing starts. Since b.txt would change the index, equal
    // bytes afterwards show that the interrupted run left the old file in place.
    token->cancelar();
    {
        EscopoCancelamento escopo(token);
        EXPECT_THROW(indexar_pasta(p.caminho()), Interrompida);
    }
    EXPECT_EQ(ler(p.caminho(QStringLiteral("_indice_vortelin.json"))), antes);
}

TEST(Busca, LinhaDeComando) {
    teste::Pasta p;
    p.escrever(QStringLiteral("a.md"), "O réu foi citado para a audiência de conciliação.");
    auto r = teste::rodar_arquedoc({QStringLiteral("indexar"), p.caminho()});
    EXPECT_EQ(r.codigo, 0) << r.erros.toStdString();
    EXPECT_TRUE(r.saida.contains(QStringLiteral("1 documento(s) indexado(s)   ·   1 página(s)   ·   0 sem texto")));
    auto b = teste::rodar_arquedoc({QStringLiteral("buscar"), p.caminho(), QStringLiteral("AUDIÊNCIA")});
    EXPECT_EQ(b.codigo, 0) << b.erros.toStdString();
    // A result row holds the file name, the page and the snippet, separated by tabs.
    EXPECT_TRUE(b.saida.contains(QStringLiteral("a.md\t1\tO réu foi citado para a audiência de conciliação."))) << b.saida.toStdString();
    auto nada = teste::rodar_arquedoc({QStringLiteral("buscar"), p.caminho(), QStringLiteral("penhora")});
    // Finding nothing is not a failure: the code stays 0 and a message says so. Searching a folder
    // that has no index gives 2.
    EXPECT_EQ(nada.codigo, 0);
    EXPECT_TRUE(nada.erros.contains(QStringLiteral("Nenhuma ocorrência de \"penhora\".")));
    teste::Pasta vazia;
    auto sem = teste::rodar_arquedoc({QStringLiteral("buscar"), vazia.caminho(), QStringLiteral("x")});
    EXPECT_EQ(sem.codigo, 2);
    EXPECT_TRUE(sem.erros.contains(QStringLiteral("Indexe a pasta antes de buscar.")));
}
