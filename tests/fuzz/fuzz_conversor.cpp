// The general converter: the first byte picks the format, the rest is the file.
#include "alvos.h"

#include "app/zip_teste.h"
#include "comum/arquivos.h"
#include "comum/planilha.h"
#include "markdown/conversor_geral.h"

#include <QDir>
#include <exception>

namespace {
// Feeds the general converter with input whose first byte chooses an extension and whose remaining
// bytes become a file with that extension. The seeds use the same encoding, so the order of this
// table ties both halves together: moving an entry would send the existing seeds to another
// format. The Word and Excel seeds are built on disk and then read back as bytes.
const char* const EXTENSOES[] = {".docx", ".xlsx", ".pptx", ".html", ".csv", ".txt", ".pdf"};
constexpr int N = int(sizeof EXTENSOES / sizeof *EXTENSOES);

QByteArray ler(const QString& c) {
    QFile f(c);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
    // The format byte must exist before it is read below. An input of one byte passes and gives a
    // file part of length zero.
    if (tamanho == 0) return 0;
    try {
        // The remainder keeps the index inside the table for every byte value: 9 % 7 is 2, which
        // picks .pptx.
        arquedoc::conversor_geral(
            fuzz::como_arquivo(dados + 1, tamanho - 1, QString::fromLatin1(EXTENSOES[dados[0] % N])));
    } catch (const std::exception&) {
    }
    return 0;
}

std::vector<std::pair<QString, QByteArray>> fuzz::sementes() {
    const QString pasta = arquedoc::nova_pasta_temporaria();
    // The prefix is an index into EXTENSOES, so 3 marks .html and 4 marks .csv. Indexes 2 and 6
    // get no seed here.
    auto com = [](int formato, const QByteArray& b) { return QByteArray(1, char(formato)) + b; };
    const QString xlsx = QDir(pasta).filePath(QStringLiteral("p.xlsx"));
    {
        arquedoc::Planilha p(xlsx, false);
        arquedoc::Aba& a = p.aba(QStringLiteral("Dados"));
        a.cabecalho({QStringLiteral("Nome"), QStringLiteral("Valor")});
        a.linha({arquedoc::Celula(QStringLiteral("Conceição")), arquedoc::Celula(1234.56)});
        p.salvar();
    }
    const QString docx = QDir(pasta).filePath(QStringLiteral("d.docx"));
    teste::montar_zip(docx, {{"[Content_Types].xml", "<Types/>"},
                             {"word/document.xml",
                              "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>"
                              "<w:p><w:pPr><w:pStyle w:val=\"Heading1\"/></w:pPr><w:r><w:t>Título</w:t></w:r></w:p>"
                              "<w:p><w:r><w:rPr><w:b/></w:rPr><w:t>negrito</w:t></w:r></w:p>"
                              "<w:tbl><w:tr><w:tc><w:p><w:r><w:t>a</w:t></w:r></w:p></w:tc></w:tr></w:tbl>"
                              "</w:body></w:document>"}});
    return {{"docx", com(0, ler(docx))},
            {"xlsx", com(1, ler(xlsx))},
            {"html", com(3, "<html><body><h1>T</h1><p>a <b>b</b></p><table><tr><td>1</td></tr></table></body></html>")},
            {"csv", com(4, "nome;valor\nJosé;1,50\n\"a;b\";2\n")},
            {"txt", com(5, "linha um\nlinha dois\n")}};
}
