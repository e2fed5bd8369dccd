// Digitized case files: cleaned scanned pages turned into Markdown, one file per filing.
#include "ferramentas.h"

namespace arquedoc {

std::vector<Ferramenta> ferramentas_legal_autos() {
    std::vector<Ferramenta> v;
    v.push_back(ainda_nao_disponivel(
        {.chave = "processo_md", .titulo = "Processo digitalizado para Markdown",
         .subtitulo = "Autos digitalizados com OCR viram texto limpo, dividido por peça",
         .etiqueta = "AUTOS", .origem = "PDF do processo digitalizado", .tipos = {{"PDF", "*.pdf"}},
         .sufixo = "markdown", .saida = ".md", .sem_destino = true},
        {"autos", "Processo digitalizado para Markdown", "Autos com OCR viram texto limpo, por peça"}));
    return v;
}

}  // namespace arquedoc
