// Day-to-day practice: pre-filing check, bailiff certificates and portfolio figures.
#include "ferramentas.h"
#include "comum/constantes.h"
#include "legal/certidao_oficial.h"
#include "legal/conferencia.h"
#include "legal/jurimetria.h"
#include "pdf/perfis.h"

namespace arquedoc {

// Builds three tools, each tying a request to one worker function and the worker's result to a
// short summary on the screen. A montar callback takes the paths and options out of the request
// and wraps the call in a lambda, which holds its own copies. Later apresentar reads the typed
// result, writes the summary, names the file to open and raises the warning flag when rows were
// left out, files could not be read or items are pending. The reading and the writing of documents
// happen in the workers. ferramentas_legal appends these tools after the others.
std::vector<Ferramenta> ferramentas_legal_pratica() {
    std::vector<Ferramenta> v;
    v.push_back(declarar<ResultadoJurimetria>({
        .catalogo = {.chave = "jurimetria", .titulo = "Jurimetria da carteira",
                     .subtitulo = "Tempo médio, resultado por vara e por matéria, a partir da sua planilha",
                     .etiqueta = "PROCESSO", .origem = "Planilha de controle dos processos",
                     .tipos = {{"Planilha", "*.xlsx"}}, .sufixo = "jurimetria", .saida = ".xlsx"},
        .cartao = {"dados", "Jurimetria da carteira", "Tempo médio e resultado por vara e matéria"},
        .notas = {"A planilha precisa de cabeçalho com colunas como: processo, vara, matéria, cliente, distribuição, "
                  "encerramento, resultado e valor. Os nomes não precisam ser exatos — o programa reconhece variações.",
                  "O relatório traz tempo médio até o encerramento, desempenho por vara e por matéria, e a distribuição "
                  "de resultados da carteira.",
                  "Descreve o que já aconteceu na sua carteira. Não prevê resultado de processo nem traça perfil de "
                  "magistrado — e amostra pequena engana, por isso a quantidade aparece sempre ao lado da média."},
        .montar = [](const Pedido& p) -> ChamadaDe<ResultadoJurimetria> {
            // first() requires a list that is not empty, so the request must already hold the
            // spreadsheet when this runs.
            const QString planilha = p.arquivos.first(), destino = p.destino;
            return executar([=](Contexto& c) { return jurimetria(planilha, destino, c.progresso()); });
        },
        .apresentar = [](const ResultadoJurimetria& r, const Pedido&) -> std::optional<Apresentacao> {
            Apresentacao a;
            // The cast drops the fraction and does not round: an average of 412.9 days is shown as
            // 412.
            a.resumo = QStringLiteral("%1 processo(s)").arg(r.processos) + SEPARADOR +
                       QStringLiteral("%1 encerrado(s)").arg(r.encerrados) + SEPARADOR +
                       QStringLiteral("tempo médio %1 dias").arg(qlonglong(r.tempo_medio));
            // Rows left out of the figures are data the user should see went missing.
            if (r.sem_numero > 0) {
                // The result is still complete for the rows that have a case number; the flag only
                // draws attention to the others.
                a.aviso = true;
                a.resumo += QStringLiteral("\n\n%1 linha(s) sem número de processo (totais, subtotais ou anotações) "
                                           "ficaram fora das contas; a aba Leia antes diz quais.")
                                .arg(r.sem_numero);
            }
            a.abrir = Apresentacao::Abrir::Lista;
            a.arquivos = QStringList{r.arquivo};
            a.titulo_lista = QStringLiteral("Jurimetria da carteira");
            return a;
        },
    }));

    v.push_back(declarar<ResultadoCertidoesOficial>({
        .catalogo = {.chave = "certidao_oficial", .titulo = "Certidão do oficial de justiça",
                     .subtitulo = "Extrai data, forma da citação e quem recebeu", .etiqueta = "CITAÇÃO",
                     .origem = "Certidões em PDF", .tipos = {{"PDF", "*.pdf"}}, .sufixo = "citacoes",
                     .saida = ".xlsx", .varios = true,
                     // One certificate is a run of its own: no second file is needed.
                     .minimo_arquivos = 1},
        .cartao = {"certidao", "Certidão do oficial", "Data, forma da citação e quem recebeu"},
        .notas = {"Extrai o fato: data da diligência, forma da citação — pessoal, com hora certa, edital, por carta, na "
                  "pessoa de terceiro, negativa ou recusa —, quem recebeu, o endereço e o nome do oficial.",
                  "O prazo de contestação NÃO é calculado. Depende do tipo de citação, da data de juntada aos autos, de "
                  "litisconsórcio e de suspensão. O programa registra o fato; a contagem é sua."},
        .montar = [](const Pedido& p) -> ChamadaDe<ResultadoCertidoesOficial> {
            const QStringList arquivos = p.arquivos;
            const QString destino = p.destino;
            return executar([=](Contexto& c) { return _executar_certidoes_oficial(arquivos, destino, c.progresso()); });
        },
        .apresentar = [](const ResultadoCertidoesOficial& r, const Pedido&) -> std::optional<Apresentacao> {
            // Forms in the order first met among the certificates read in this run.
            QStringList formas;
            // Runs parallel to formas: the count at an index belongs to the form at the same
            // index, so the two lists must always grow together.
            QList<int> contagens;
            for (const CertidaoOficial& c : r.lidas) {
                // indexOf gives -1 for a form not seen yet. The comparison is exact, so two
                // spellings would be counted as two forms.
                const qsizetype i = formas.indexOf(c.forma);
                if (i < 0) {
                    formas << c.forma;
                    contagens << 1;
                } else {
                    ++contagens[i];
                }
            }
            QStringList partes;
            // Certificates read as pessoal, edital, pessoal give the lists {pessoal, edital} and
            // {2, 1}, and the text "pessoal: 2, edital: 1".
            for (qsizetype i = 0; i < formas.size(); ++i) partes << formas[i] + QStringLiteral(": ") + QString::number(contagens[i]);
            Apresentacao a;
            // The first number comes from acrescentadas and the forms from lidas, two separate
            // fields, so do not rely on the forms adding up to it.
            a.resumo = QStringLiteral("%1 certidão(ões) registrada(s)").arg(r.acrescentadas) + SEPARADOR +
                       partes.join(QStringLiteral(", "));
            // Files that failed do not void the run: the others are in the spreadsheet, and up to
            // six failures are shown under the summary.
            if (!r.falhas.isEmpty()) {
                a.aviso = true;
                a.resumo += QStringLiteral("\n\nNão consegui ler:\n") + r.falhas.mid(0, 6).join(QChar('\n'));
            }
            a.abrir = Apresentacao::Abrir::Lista;
            a.arquivos = QStringList{r.arquivo};
            a.titulo_lista = QStringLiteral("Certidões do oficial");
            return a;
        },
    }));

    // The default profile and the choices come from the same nomes_perfis() list, so the default
    // is always a valid choice. That list must have at least one name, as first() is called on it
    // while the tool is being declared.
    v.push_back(declarar<ResultadoConferencia>({
        .catalogo = {.chave = "conferencia", .titulo = "Conferir antes de protocolar",
                     .subtitulo = "Verifica o que costuma faltar — presença, não mérito", .etiqueta = "PETIÇÃO",
                     .origem = "A peça (PDF)", .tipos = {{"PDF", "*.pdf"}}, .sufixo = "conferencia",
                     .saida = ".pdf"},
        .cartao = {"verificar", "Conferir antes de protocolar", "O que costuma faltar na peça"},
        .opcoes = {{.chave = "perfil", .rotulo = "Perfil do tribunal:", .tipo = TipoOpcao::Lista,
                    .padrao = nomes_perfis().first(), .escolhas = escolhas_iguais(nomes_perfis())},
                   {.chave = "anexos", .rotulo = "Anexos (opcional):", .tipo = TipoOpcao::Arquivos, .largura = 40}},
        .notas = {"Confere: número do processo, valor da causa, endereço, qualificação com CPF ou CNPJ, OAB do advogado, "
                  "pedido formulado, procuração entre os anexos, documentos citados contra anexados, indício de "
                  "assinatura, tamanho por página e se a peça é pesquisável.",
                  "Verifica PRESENÇA, não mérito: se o dado está na peça, não se está correto. Nenhum item substitui a "
                  "sua leitura final."},
        .montar = [](const Pedido& p) -> ChamadaDe<ResultadoConferencia> {
            const QString peca = p.arquivos.first(), destino = p.destino;
            // The attachments come from an option of their own and not from p.arquivos, whose
            // first entry is the petition. The field is optional, and an empty list is also what
            // the check uses by default.
            const QStringList anexos = p.arquivos_da_opcao(QStringLiteral("anexos"));
            // Looked up here so that the lambda carries the profile itself and not its name. The
            // worker takes an optional, so having no profile is a valid argument.
            const std::optional<PerfilTribunal> perfil = perfil_por_nome(p.valor(QStringLiteral("perfil")));
            // Calls the variant that also writes the report, because apresentar opens a file at
            // destino.
            return executar([=](Contexto& c) { return relatorio_conferencia(peca, anexos, destino, perfil, c.progresso()); });
        },
        .apresentar = [](const ResultadoConferencia& r, const Pedido& p) -> std::optional<Apresentacao> {
            Apresentacao a;
            // conforme looks only at grave items, while the count covers every item not ok. Two
            // minor gaps therefore read "sem pendência" together with "2 item(ns) a conferir de
            // 11", and still raise the warning below.
            a.resumo = (r.conforme ? QStringLiteral("sem pendência") : QStringLiteral("COM PENDÊNCIA")) + SEPARADOR +
                       QStringLiteral("%1 item(ns) a conferir de %2").arg(r.pendentes.size()).arg(r.itens.size());
            if (!r.pendentes.empty()) {
                a.aviso = true;
                a.resumo += QStringLiteral("\n\nConfira antes de protocolar:");
                // Shows at most eight names, in the order of the check. The detalhe of each item
                // is not shown here.
                for (std::size_t i = 0; i < r.pendentes.size() && i < 8; ++i)
                    a.resumo += QStringLiteral("\n• ") + r.pendentes[i].item;
            }
            a.abrir = Apresentacao::Abrir::Leitor;
            // The report is written at the destination of the request, so the path is taken from
            // there; this is why this callback, unlike the other two, names its Pedido parameter.
            a.arquivos = QStringList{p.destino};
            return a;
        },
    }));
    return v;
}

}  // namespace arquedoc
