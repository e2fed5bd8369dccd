// PDF to Markdown through the structured engine (words, rulings, tables).
#include "alvos.h"

#include "apoio/pdf_hostil.h"
#include "comum/arquivos.h"
#include "comum/relatorio.h"
#include "markdown/conversao.h"

#include <QDir>
#include <exception>

// Writes the input to a .pdf file and runs the structured Markdown engine on it, ignoring the
// result and any std::exception. One seed is drawn here with a ruled table, so that mutations
// start from a page with both words and lines.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
    try {
        arquedoc::_motor_estruturado(fuzz::como_arquivo(dados, tamanho, QStringLiteral(".pdf")));
    } catch (const std::exception&) {
    }
    return 0;
}

std::vector<std::pair<QString, QByteArray>> fuzz::sementes() {
    const QString c = QDir(arquedoc::nova_pasta_temporaria()).filePath(QStringLiteral("tabela.pdf"));
    {
        arquedoc::Relatorio r;
        r.nova_pagina();
        r.texto(20, 20, QStringLiteral("Título do documento"), arquedoc::Fonte::Negrito, 16);
        r.texto(20, 30, QStringLiteral("Parágrafo de texto comum."), arquedoc::Fonte::Normal, 10);
        // Four horizontals at 40, 48, 56 and 64 cross three verticals at 20, 70 and 120, giving
        // three rows of two columns. Both cell texts sit in the row between 40 and 48.
        for (int i = 0; i < 4; ++i) r.linha(20, 40 + i * 8, 120, 40 + i * 8, 0.5);
        for (int j = 0; j < 3; ++j) r.linha(20 + j * 50, 40, 20 + j * 50, 64, 0.5);
        r.texto(22, 46, QStringLiteral("Item"), arquedoc::Fonte::Normal, 9);
        r.texto(72, 46, QStringLiteral("Valor"), arquedoc::Fonte::Normal, 9);
        r.salvar(c);
    }
    QFile f(c);
    f.open(QIODevice::ReadOnly);
    return {{"tabela.pdf", f.readAll()}, {"formas.pdf", teste::pdf_desenho_repetido({3, 5})}};
}
