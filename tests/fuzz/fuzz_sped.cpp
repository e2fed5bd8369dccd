// SPED text files: reading and the structure check.
#include "alvos.h"

#include "fiscal/sped.h"

#include <exception>

// Reads the input as a SPED text file and passes what was read to the structure check, so the
// check also runs on damaged files that the reader still accepts.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
    try {
        const arquedoc::LeituraSped l = arquedoc::ler_sped(fuzz::como_arquivo(dados, tamanho, QStringLiteral(".txt")));
        arquedoc::conferir_sped(l);
    } catch (const std::exception&) {
    }
    return 0;
}

std::vector<std::pair<QString, QByteArray>> fuzz::sementes() {
    QByteArray efd = "|0000|017|0|01012024|31012024|EMPRESA X LTDA|12345678000195||SP|111111111111|3550308|||A|1|\r\n"
                     "|0001|0|\r\n|0100|JOSÉ CONTADOR|12345678909||||||||||||\r\n|0990|4|\r\n|C001|0|\r\n";
    // The closing counts depend on these five records: C990 says 7 (C001, five C100 and itself),
    // 9900 says 5 for C100, and 9999 says 16 for the whole file. Change them together.
    for (int i = 0; i < 5; ++i) efd += "|C100|0|1|PART01|55|00|1|" + QByteArray::number(123 + i) + "||\r\n";
    efd += "|C990|7|\r\n|9001|0|\r\n|9900|0000|1|\r\n|9900|C100|5|\r\n|9990|5|\r\n|9999|16|\r\n";
    const QByteArray ecd = "|0000|LECD|01012024|31122024|EMPRESA|12345678000195|SP||3550308|||0|1|||0|0||N|N|0|0|\n"
                           "|I001|0|\n|I050|01012024|01|S|1|1||ATIVO|\n|I155|1|0,00|D|100,00|50,00|50,00|D|\n|9999|5|\n";
    return {{"efd.txt", efd}, {"ecd.txt", ecd}, {"vazio.txt", QByteArray()}};
}
