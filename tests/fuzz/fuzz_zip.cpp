// Opening a .zip as a folder and collecting inside it (nested archives too).
#include "alvos.h"

#include "app/pastas.h"
#include "app/zip_teste.h"
#include "comum/arquivos.h"

#include <QDir>
#include <exception>

// Writes the input as a .zip, then opens it as a folder and collects the .pdf and .xml files from
// the same path. Both calls share one try block, so an archive that the first call refuses with an
// exception never reaches the second.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
    try {
        const QString zip = fuzz::como_arquivo(dados, tamanho, QStringLiteral(".zip"));
        arquedoc::abrir_como_pasta(zip);
        arquedoc::coletar_arquivos(zip, {QStringLiteral(".pdf"), QStringLiteral(".xml")});
    } catch (const std::exception&) {
    }
    return 0;
}

std::vector<std::pair<QString, QByteArray>> fuzz::sementes() {
    const QString pasta = arquedoc::nova_pasta_temporaria();
    auto zip = [&](const QString& nome, const std::vector<teste::EntradaZip>& e) {
        const QString c = QDir(pasta).filePath(nome);
        teste::montar_zip(c, e);
        QFile f(c);
        f.open(QIODevice::ReadOnly);
        return std::pair<QString, QByteArray>{nome, f.readAll()};
    };
    const auto simples = zip("simples.zip", {{"a.xml", "<a/>"}, {"pasta/b.pdf", "%PDF-1.4"}, {"pasta/", {}, teste::EntradaZip::Tipo::Pasta}});
    // The inner archive is the bytes of simples, which must therefore be built first.
    const auto interno = zip("interno.zip", {{"dentro.zip", simples.second, teste::EntradaZip::Tipo::Arquivo, false, false, true}});
    // These names climb out of the folder, start at the root, or hold bytes that are not valid
    // UTF-8.
    const auto hostil = zip("hostil.zip", {{"../../fora.xml", "<x/>"}, {"/abs.xml", "<y/>"}, {"\x87\xa0o.xml", "<z/>", teste::EntradaZip::Tipo::Arquivo, true}});
    return {simples, interno, hostil};
}
