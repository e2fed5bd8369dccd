// Fiscal XML: NF-e, CT-e, NFS-e and events, read from bytes.
#include "alvos.h"

#include "fiscal/gerador.h"
#include "fiscal/xml_fiscal.h"

#include <exception>

// Hands the raw input to the fiscal XML reader in memory, with no file in between. The seeds come
// from the test builders and cover several document kinds, with and without a namespace prefix.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
    try {
        // fromRawData does not copy, so b is valid only while the input buffer lives, which is
        // until this function returns.
        const QByteArray b = QByteArray::fromRawData(reinterpret_cast<const char*>(dados), qsizetype(tamanho));
        arquedoc::ler_xmls_fiscais_de_bytes(QByteArray(b), QStringLiteral("entrada.xml"));
    } catch (const std::exception&) {
    }
    return 0;
}

std::vector<std::pair<QString, QByteArray>> fuzz::sementes() {
    teste::NotaTeste nfe;
    teste::NotaTeste com_ibs;
    com_ibs.ibs_cbs = true;
    com_ibs.prefixo = QStringLiteral("nfe:");
    teste::NfseTeste nfse;
    return {{"nfe.xml", nfe.xml()},
            {"nfe_ibs_prefixo.xml", com_ibs.xml()},
            {"cte.xml", teste::cte(QStringLiteral("55"), QStringLiteral("100.00"), nfe.chave())},
            {"evento.xml", teste::evento_nfe(nfe.chave())},
            {"nfse_abrasf.xml", teste::nfse_abrasf({nfse, nfse})},
            {"nfse_nacional.xml", teste::nfse_nacional(nfse)}};
}
