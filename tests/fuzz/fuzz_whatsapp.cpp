// Exported WhatsApp chats: the line grammar, dates and continuation lines.
#include "alvos.h"

#include "evidence/whatsapp.h"

#include <exception>

// Gives the chat reader the input as a .txt file and discards the conversation. The seeds vary the
// date style, the brackets, the clock and the sender, so mutations start from several line shapes.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
    try {
        (void)arquedoc::ler_conversa_whatsapp(fuzz::como_arquivo(dados, tamanho, QStringLiteral(".txt")));
    } catch (const std::exception&) {
    }
    return 0;
}

std::vector<std::pair<QString, QByteArray>> fuzz::sementes() {
    const QByteArray android = "15/03/2024 10:20 - Ana: Bom dia\n15/03/2024 10:21 - Beto: Olá\ncontinua aqui\n"
                               "15/03/2024 10:22 - Ana: IMG-20240315-WA0001.jpg (arquivo anexado)\n";
    const QByteArray ios = "\xEF\xBB\xBF[15/03/24, 10:20:01 PM] Ana: Oi\n[15/03/24, 10:21:00 PM] Beto: \xF0\x9F\x98\x80\n";
    // The month comes first here, since 15 cannot be a month, and the first line has no sender.
    const QByteArray aviso = "03/15/24 9:05 AM - As mensagens são protegidas\n03/15/24 9:06 AM - Ana: ok\n";
    return {{"android.txt", android}, {"ios.txt", ios}, {"aviso.txt", aviso}, {"vazio.txt", QByteArray()}};
}
