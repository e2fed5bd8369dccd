// The tools of this subsystem, as the catalogue lists them. Not built yet: their cards
// and the command line say so until each gets its call builder.
#include "ferramentas.h"

namespace arquedoc {

std::vector<Ferramenta> ferramentas_evidence() {
    std::vector<Ferramenta> v;
    v.push_back(ainda_nao_disponivel(
        {.chave = "transcrever", .titulo = "Transcrever áudios",
         .subtitulo = "Pasta com áudios do WhatsApp ou gravações vira texto com marcação de tempo",
         .etiqueta = "ÁUDIO", .origem = "Pasta com os áudios",
         .tipos = {{"Áudio", "*.opus *.m4a *.mp3 *.ogg *.wav"}}, .sufixo = "degravacao",
         .saida = ".pdf", .pasta = true, .sem_destino = true},
        {"audio", "Transcrever áudios", "Áudios do WhatsApp e gravações viram texto"},
        {.extensoes = {".opus", ".ogg", ".m4a", ".mp3", ".wav", ".amr", ".aac", ".mp4", ".wma", ".flac", ".3gp"}, .rotulo = "%1 áudio(s)", .subpasta = "Degravacoes", .fim_downloads = " - degravacoes"}));

    v.push_back(ainda_nao_disponivel(
        {.chave = "whatsapp", .titulo = "Relatório de conversa do WhatsApp",
         .subtitulo = "Transforma a conversa exportada em documento cronológico",
         .etiqueta = "WHATSAPP", .origem = "Conversa exportada (.txt ou o .zip da exportação)",
         .tipos = {{"Conversa exportada", "*.txt *.zip"}, {"Texto", "*.txt"}, {"Compactado", "*.zip"}},
         .sufixo = "relatorio", .saida = ".pdf"},
        {"whatsapp", "Conversa do WhatsApp", "Relatório cronológico a partir do .txt"}));
    return v;
}

}  // namespace arquedoc
