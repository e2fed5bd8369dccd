// Markdown blocks and inlines, and the HTML page built from them.
#include "alvos.h"

#include "markdown/renderizacao.h"

#include <exception>

// Runs the same decoded text through the block parser, the inline parser and the full HTML page.
// The results are dropped, so a run looks for crashes and not for wrong output.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
    try {
        const QString t = QString::fromUtf8(reinterpret_cast<const char*>(dados), qsizetype(tamanho));
        // The parsers are also called directly, so each one sees the whole raw text and not just
        // what the page builder would pass on.
        arquedoc::_blocos_markdown(t);
        arquedoc::_trechos_inline(t);
        arquedoc::markdown_para_html(t, QStringLiteral("Documento"));
    } catch (const std::exception&) {
    }
    return 0;
}

std::vector<std::pair<QString, QByteArray>> fuzz::sementes() {
    return {{"titulos.md", "# Título\n\n## Seção\n\nTexto com **negrito**, *itálico* e `código`.\n"},
            {"tabela.md", "| Item | Valor |\n|---|---:|\n| Custas | 1.234,56 |\n| **Total** | `x` |\n"},
            {"listas.md", "- um\n- dois\n  - três\n\n1. a\n2. b\n\n> citação\n> segue\n\n---\n\n```\ncódigo\n```\n"},
            {"ligacoes.md", "[site](https://exemplo.com.br) e [perigo](javascript:alert(1)) ![img](x.png)\n"}};
}
