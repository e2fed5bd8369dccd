// Bank statement lines read as text, and the OFX written from what they gave.
#include "alvos.h"

#include "banking/extrato.h"

#include <QDateTime>
#include <exception>
#include <vector>

// Turns the input into statement lines, interprets them and writes an OFX from the entries found,
// then scans that OFX for control characters. A std::exception counts as a normal refusal, while a
// forbidden character traps, which the catch block cannot swallow.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
    try {
        const QString texto = QString::fromUtf8(reinterpret_cast<const char*>(dados), qsizetype(tamanho));
        std::vector<arquedoc::LinhaExtrato> linhas;
        int pagina = 1;
        for (const QString& l : texto.split(QChar('\n'))) {
            // Only a form feed at the start of a line moves the page on, and it does so first, so
            // that line already belongs to the new page.
            if (l.startsWith(QChar('\f'))) ++pagina;
            linhas.push_back(arquedoc::linha_de_texto(l, pagina));
        }
        const arquedoc::LeituraExtrato e = arquedoc::interpretar_extrato(linhas);
        // The bank, account and time are fixed, so the result depends on the input alone.
        const QByteArray ofx = arquedoc::montar_ofx(e.lancamentos, QStringLiteral("001"), QStringLiteral("1234-5"),
                                                    QDateTime(QDate(2025, 1, 10), QTime(12, 0)));
        // Text of the entries never breaks the markup.
        for (const char c : ofx)
            if (static_cast<unsigned char>(c) < 0x20 && c != '\n' && c != '\r' && c != '\t') __builtin_trap();
    } catch (const std::exception&) {
    }
    return 0;
}

std::vector<std::pair<QString, QByteArray>> fuzz::sementes() {
    const QByteArray simples = "Período: 01/12/2025 a 31/12/2025\nData Histórico Valor Saldo\n"
                               "01/12 SALDO ANTERIOR 1.000,00\n02/12 PIX RECEBIDO & CIA <X> 150,00 1.150,00\n"
                               "03/12 TARIFA 12,50- 1.137,50\n";
    const QByteArray colunas = "Mês: 12/2025\nData Descrição Débito Crédito Saldo\n05/12/2025 PAGAMENTO 300,00  700,00\n"
                               "06/12/2025 DEPÓSITO  (50,00) 650,00\n10.500,00 sem data\n";
    // The empty seed still yields one empty line, because split keeps empty parts.
    return {{"simples.txt", simples}, {"colunas.txt", colunas}, {"vazio.txt", QByteArray()}};
}
