// Digitized case files: cleaned scanned pages turned into Markdown, one file per filing.
#include "ferramentas.h"

#include "comum/arquivos.h"
#include "comum/constantes.h"
#include "comum/numeros.h"
#include "legal/processo_digitalizado.h"

namespace arquedoc {

namespace {

// Declares the single tool that turns a digitized case PDF into Markdown and returns it in a
// one-element vector. Its montar callback converts the request into an input path, an output
// folder and an options struct, then wraps converter_processo_digitalizado in a lambda for
// executar. Its apresentar callback turns the result into a summary, a set of notes and a list of
// files to open. The small helpers translate the option texts into the numbers the converter
// takes, and each falls back to the middle or default value for a text it does not know.
const QString RIGOR_ALTO = QStringLiteral("alto — só o que repete em quase toda página");
const QString RIGOR_MEDIO = QStringLiteral("médio — recomendado");
const QString RIGOR_BAIXO = QStringLiteral("baixo — remove mais, pode levar conteúdo junto");

// Matches the exact text of the choice and gives kilobytes for tamanho_maximo_kb. "sem limite" is
// really a ceiling of 100000 KB, about 100 MB, and an unknown text gets the same 300 as the
// option's default. A new size must be added both here and in the list of choices.
int tamanho_da_escolha(const QString& e) {
    if (e == u"100 KB") return 100;
    if (e == u"200 KB") return 200;
    if (e == u"300 KB") return 300;
    if (e == u"500 KB") return 500;
    if (e == u"sem limite") return 100000;
    return 300;
}

// The screen shows the whole choice; the command line also takes its first word.
double limiar_da_escolha(const QString& e) {
    // A higher threshold removes less: "alto" keeps a line unless it repeats on nearly every page.
    // "médio" has no test of its own and reaches the final 0.6, as does an unknown text.
    if (e == u"alto" || e == RIGOR_ALTO) return 0.85;
    if (e == u"baixo" || e == RIGOR_BAIXO) return 0.4;
    return 0.6;
}

// The default of an option is held as text, so the bool becomes "sim" or "não" here.
Opcao marca(const QString& chave, const QString& rotulo, bool padrao) {
    return {.chave = chave, .rotulo = rotulo, .tipo = TipoOpcao::Marca, .padrao = padrao ? "sim" : "não"};
}

}  // namespace

std::vector<Ferramenta> ferramentas_legal_autos() {
    std::vector<Ferramenta> v;
    v.push_back(declarar<ResultadoProcessoDigitalizado>({
        .catalogo = {.chave = "processo_md", .titulo = "Processo digitalizado para Markdown",
                     .subtitulo = "Autos digitalizados com OCR viram texto limpo, dividido por peça",
                     .etiqueta = "AUTOS", .origem = "PDF do processo digitalizado", .tipos = {{"PDF", "*.pdf"}},
                     .sufixo = "markdown", .saida = ".md", .sem_destino = true},
        .cartao = {"autos", "Processo digitalizado para Markdown", "Autos com OCR viram texto limpo, por peça"},
        .opcoes = {{.chave = "processo", .rotulo = "Número do processo:", .largura = 30},
                   {.chave = "tamanho", .rotulo = "Tamanho máximo por arquivo:", .tipo = TipoOpcao::Lista,
                    .padrao = "300 KB", .escolhas = escolhas_iguais({"100 KB", "200 KB", "300 KB", "500 KB", "sem limite"}),
                    .largura = 12},
                   marca("dividir", "Dividir em um arquivo por peça", true),
                   marca("tarjar", "Ocultar CPF e CNPJ no texto exportado", false),
                   {.chave = "rigor", .rotulo = "Rigor na limpeza de cabeçalho:", .tipo = TipoOpcao::Lista,
                    .padrao = "médio", .escolhas = {{"alto", RIGOR_ALTO}, {"médio", RIGOR_MEDIO}, {"baixo", RIGOR_BAIXO}},
                    .largura = 40}},
        .notas = {"Processo digitalizado tem camada de texto criada por OCR: fonte única, sem variação de tamanho. O "
                  "conversor comum se apoia na fonte para achar títulos e aqui não teria em que se apoiar — por isso "
                  "este modo usa outros sinais.",
                  "Saem sempre: o arquivo completo, que é o resultado garantido; os arquivos por peça com cabeçalho "
                  "próprio; o índice ligando peça a folha; e o relatório de qualidade por página.",
                  "A marcação [fls. 123] fica no corpo do texto — sem ela o Markdown não serve para citar em petição.",
                  "Página manuscrita não é reconhecida por nenhum OCR e simplesmente não aparece no texto. O relatório "
                  "de qualidade lista as páginas quase sem texto justamente para você não perdê-las de vista."},
        .montar = [](const Pedido& p) -> ChamadaDe<ResultadoProcessoDigitalizado> {
            // value(0) yields an empty string when the list is empty, where at(0) would assert.
            const QString entrada = p.arquivos.value(0);
            // The suggested output "<name> - markdown.md" names the folder "<name> - markdown"
            // beside the input; another output chosen by the user names its own folder.
            QString pasta = p.destino.trimmed();
            // With no destination, the folder is derived from the input path.
            if (pasta.isEmpty()) pasta = pasta_do_processo(entrada);
            else if (tem_extensao(pasta, QStringLiteral(".md"))) pasta = sem_extensao(pasta);
            OpcoesProcessoDigitalizado o;
            o.processo = p.valor("processo").trimmed();
            o.dividir = p.marcado("dividir");
            o.tarjar = p.marcado("tarjar");
            o.tamanho_maximo_kb = tamanho_da_escolha(p.valor("tamanho"));
            o.limiar_moldura = limiar_da_escolha(p.valor("rigor"));
            // The lambda copies entrada, pasta and o, so it does not depend on the request after
            // montar returns.
            return executar([=](Contexto& c) { return converter_processo_digitalizado(entrada, pasta, o, c.progresso()); });
        },
        .apresentar = [](const ResultadoProcessoDigitalizado& r, const Pedido&) -> std::optional<Apresentacao> {
            Apresentacao a;
            // The last % in the quality text stays literal, because QString::arg only replaces a %
            // followed by a digit: 87 gives "qualidade 87%".
            a.resumo = QStringLiteral("%1 página(s)").arg(r.paginas) + SEPARADOR +
                       QStringLiteral("%1 peça(s)").arg(r.pecas) + SEPARADOR +
                       QStringLiteral("qualidade %1%").arg(r.qualidade_media) + SEPARADOR +
                       QStringLiteral("%1 arquivo(s), %2 KB").arg(r.arquivos.size()).arg(arredondar_inteiro_par(r.kb));
            // Here p is a list of paragraphs for the notes, not the request.
            QStringList p;
            if (r.ocr_aplicado)
                p << QStringLiteral("O PDF não tinha camada de texto: o OCR foi aplicado antes da conversão.");
            // The conversion has already run by now; this only tells the user why the result may
            // differ from that of a scanned file.
            if (!r.eh_ocr) p << QStringLiteral("Este PDF não parecia digitalizado — %1.").arg(r.deteccao);
            if (r.paginas_vazias > 0)
                p << QStringLiteral("%1 página(s) ficaram quase sem texto. Costumam ser manuscritas ou imagens — veja a "
                                    "lista no relatório de qualidade, porque elas não aparecem no Markdown.")
                         .arg(r.paginas_vazias);
            if (r.paginas_ruins > 0)
                p << QStringLiteral("%1 página(s) com reconhecimento fraco. Vale repassar o OCR nelas em resolução maior.")
                         .arg(r.paginas_ruins);
            if (!r.folhas_corrigidas.empty())
                p << QStringLiteral("%1 página(s) com a folha corrigida — a leitura do carimbo não seguia a sequência. "
                                    "Veja a lista no relatório de qualidade.")
                         .arg(r.folhas_corrigidas.size());
            // This paragraph is added unconditionally, so p is never empty when it is joined
            // below.
            p << QStringLiteral("Peças identificadas: ") + r.titulos.mid(0, 8).join(QStringLiteral(", "));
            a.resumo += QChar('\n') + p.join(QStringLiteral("\n\n"));
            a.abrir = Apresentacao::Abrir::Lista;
            // The summary counts the whole list while the screen gets at most 40: with 55 files it
            // says 55 and lists the first 40.
            a.arquivos = r.arquivos.mid(0, 40);
            a.titulo_lista = QStringLiteral("Processo convertido");
            return a;
        },
    }));
    return v;
}

}  // namespace arquedoc
