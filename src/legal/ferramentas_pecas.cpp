// Party qualification, case sheet and the evidence tables drawn from documents.
#include "ferramentas.h"
#include "comum/constantes.h"
#include "comum/numeros.h"
#include "legal/qualificacao.h"
#include "legal/tabelas_provas.h"

namespace arquedoc {

namespace {

// What was left out of a batch, under the summary: documents that could not be read
// and scans without a text layer.
void detalhar(Apresentacao& a, const QStringList& falhas, const QStringList& sem_texto) {
    // Collects the lines of both blocks, each a heading followed by at most eight names. Ten
    // unreadable files and one scan give 12 lines: heading, eight names, a blank, heading, one
    // name.
    QStringList d;
    if (!falhas.isEmpty()) d << QStringLiteral("Não consegui ler:") << falhas.mid(0, 8);
    if (!sem_texto.isEmpty()) {
        // The blank line separates the two blocks, so it is added only when the first one exists.
        if (!d.isEmpty()) d << QString();
        d << QStringLiteral("Sem texto para ler (aplique o OCR antes):") << sem_texto.mid(0, 8);
    }
    // With nothing left out, the presentation stays as the caller built it, including an aviso it
    // may have set already.
    if (d.isEmpty()) return;
    // Appends to the summary, so callers must finish their own text before calling; a later
    // assignment to resumo would wipe this block out.
    a.resumo += QStringLiteral("\n\n") + d.join(QChar('\n'));
    a.aviso = true;
}

// The presentation shared by the tools here that write a spreadsheet: one output file, offered in
// a list under the given title. It leaves aviso at its default, so a warning comes only from a
// later step such as detalhar.
Apresentacao lista(const QString& resumo, const QString& arquivo, const QString& titulo) {
    Apresentacao a;
    a.resumo = resumo;
    a.abrir = Apresentacao::Abrir::Lista;
    a.arquivos = QStringList{arquivo};
    a.titulo_lista = titulo;
    return a;
}

// Keeps the order and gives an empty list for an empty one. Callers cut the list with mid() first,
// so the limit on how many items are shown is theirs.
QStringList com_marcador(const QStringList& itens) {
    QStringList r;
    for (const QString& i : itens) r << QStringLiteral("• ") + i;
    return r;
}

}  // namespace

// Builds the seven tools in a fixed pattern. The type given to declarar is the result of the
// worker function, and it ties montar, which prepares the call, to apresentar, which reads what
// came back. ferramentas_legal places these after the case file tool and keeps their order. The
// tools that take several files report what was left out through detalhar, so a batch with some
// bad files still ends in a result with a warning.
std::vector<Ferramenta> ferramentas_legal_pecas() {
    std::vector<Ferramenta> v;
    // The report is a PDF, so this tool and the next open it in the reader instead of using lista.
    v.push_back(declarar<RelatorioQualificacao>({
        .catalogo = {.chave = "qualificacao", .titulo = "Qualificação das partes",
         .subtitulo = "Extrai nome, documento, estado civil e endereço dos documentos",
         .etiqueta = "PETIÇÃO", .origem = "Documentos da parte",
         .tipos = {{"Documentos", "*.pdf *.docx *.txt"}}, .sufixo = "qualificacao", .saida = ".pdf",
         .varios = true,
                     // One document is enough: a single identity card, one bill.
                     .minimo_arquivos = 1},
        .cartao = {"cliente", "Qualificação das partes", "Nome, documento, estado civil e endereço"},
        .notas = {"Lê RG, CPF, contrato social, procuração e comprovante de residência e reúne os dados de qualificação, "
                  "cada um com o documento de onde saiu.",
                  "Quando o mesmo campo aparece com valores diferentes — endereço antigo e novo, por exemplo —, os dois "
                  "saem destacados para você escolher. A redação da qualificação na peça é sua."},
        .montar = [](const Pedido& p) -> ChamadaDe<RelatorioQualificacao> {
            // The fields are copied into locals because [=] captures only the variables the lambda
            // names: the task carries the file list and the output path, while naming p inside
            // would copy the whole request.
            const QStringList arquivos = p.arquivos;
            const QString destino = p.destino;
            return executar([=](Contexto& c) { return relatorio_qualificacao(arquivos, destino, c.progresso()); });
        },
        .apresentar = [](const RelatorioQualificacao& r, const Pedido&) -> std::optional<Apresentacao> {
            Apresentacao a;
            a.resumo = QStringLiteral("%1 campo(s) de %2 documento(s)").arg(r.campos).arg(r.documentos);
            if (!r.divergentes.isEmpty())
                a.resumo += SEPARADOR + QStringLiteral("%1 com mais de uma versão").arg(r.divergentes.size());
            // The count above covers all the conflicting fields, while this list stops at eight.
            // With eleven, the summary says 11 and names the first eight.
            if (!r.divergentes.isEmpty()) {
                a.resumo += QStringLiteral("\n\nCampos com mais de uma versão:\n") +
                            com_marcador(r.divergentes.mid(0, 8)).join(QChar('\n')) +
                            QStringLiteral("\n\nDocumento antigo traz dado antigo — confira qual é o atual.");
                // Conflicting values raise the warning even when every document was read, because
                // the choice between them is left to the user.
                a.aviso = true;
            }
            // Called last so that the unread files come after the conflicts in the text.
            detalhar(a, r.falhas, r.sem_texto);
            a.abrir = Apresentacao::Abrir::Leitor;
            a.arquivos = QStringList{r.arquivo};
            return a;
        },
    }));

    // Same inputs and output type as the qualification tool, but the question is which case the
    // documents belong to, so the warning depends on how many case numbers were found.
    v.push_back(declarar<RelatorioFichaProcesso>({
        .catalogo = {.chave = "ficha_processo", .titulo = "Ficha do processo",
         .subtitulo = "Número, vara, comarca, classe, partes e valor da causa",
         .etiqueta = "PETIÇÃO", .origem = "Documentos dos autos",
         .tipos = {{"Documentos", "*.pdf *.docx *.txt"}}, .sufixo = "ficha", .saida = ".pdf",
         .varios = true,
                     // One document is enough: a single identity card, one bill.
                     .minimo_arquivos = 1},
        .cartao = {"processo", "Ficha do processo", "Número, vara, partes e valor da causa"},
        .notas = {"De qualquer documento dos autos, tira número CNJ, órgão, comarca, classe, assunto, partes, valor da "
                  "causa e advogados constituídos.",
                  "Serve para abrir a peça e, principalmente, para conferir se você está peticionando no processo certo."},
        .montar = [](const Pedido& p) -> ChamadaDe<RelatorioFichaProcesso> {
            const QStringList arquivos = p.arquivos;
            const QString destino = p.destino;
            return executar([=](Contexto& c) { return relatorio_ficha_processo(arquivos, destino, c.progresso()); });
        },
        .apresentar = [](const RelatorioFichaProcesso& r, const Pedido&) -> std::optional<Apresentacao> {
            Apresentacao a;
            // The inner parentheses matter: the conditional binds more loosely than +, and without
            // them the whole text before it would become the condition. With no number found the
            // summary says so; with four it reads "4 processo(s): " and the first three.
            a.resumo = QStringLiteral("%1 documento(s)").arg(r.fichas) + SEPARADOR +
                       (r.processos.isEmpty() ? QStringLiteral("nenhum número CNJ encontrado")
                                              : QStringLiteral("%1 processo(s): ").arg(r.processos.size()) +
                                                    r.processos.mid(0, 3).join(QStringLiteral(", ")));
            // One number, or none, is not a conflict. From two on the user is warned, since the
            // documents may come from different cases; up to six are listed here, against three in
            // the line above.
            if (r.processos.size() > 1) {
                a.resumo += QStringLiteral("\n\nOs documentos citam mais de um processo:\n") +
                            com_marcador(r.processos.mid(0, 6)).join(QChar('\n')) +
                            QStringLiteral("\n\nConfira se está peticionando no processo certo.");
                a.aviso = true;
            }
            // Adds to a warning already raised and never clears it, so both reasons can appear
            // together.
            detalhar(a, r.falhas, r.sem_texto);
            a.abrir = Apresentacao::Abrir::Leitor;
            a.arquivos = QStringList{r.arquivo};
            return a;
        },
    }));

    // The only tool here that accepts images, as it numbers and describes attachments and does not
    // depend on a text layer to list them. The order of the files in the request sets the
    // numbering, so the list must reach the worker unsorted.
    v.push_back(declarar<ResultadoTabelaDocumentos>({
        .catalogo = {.chave = "tabela_docs", .titulo = "Tabela de documentos",
         .subtitulo = "Relação numerada pronta para o tópico dos documentos", .etiqueta = "PETIÇÃO",
         .origem = "Documentos que instruem, na ordem",
         .tipos = {{"Documentos", "*.pdf *.docx *.jpg *.png"}}, .sufixo = "documentos",
         .saida = ".xlsx", .varios = true,
                     // One document is enough: a single identity card, one bill.
                     .minimo_arquivos = 1},
        .cartao = {"anexos", "Tabela de documentos", "Relação numerada pronta para a peça"},
        .opcoes = {{.chave = "prefixo", .rotulo = "Prefixo:", .padrao = QStringLiteral("Doc."), .largura = 12}},
        .notas = {"A ordem da lista define a numeração — ajuste com as setas antes de executar. Cada documento sai com "
                  "descrição, data, folhas, tipo e hash.",
                  "A aba 'Para colar na peça' traz a relação já redigida em linha corrida, pronta para o tópico dos "
                  "documentos que instruem."},
        .montar = [](const Pedido& p) -> ChamadaDe<ResultadoTabelaDocumentos> {
            // A prefix made only of spaces is trimmed to nothing and becomes "Doc.", the same text
            // as the option's default. Change both together, or a cleared field would number
            // differently from an untouched one.
            QString prefixo = p.valor("prefixo").trimmed();
            if (prefixo.isEmpty()) prefixo = QStringLiteral("Doc.");
            const QStringList arquivos = p.arquivos;
            const QString destino = p.destino;
            // prefixo is captured by copy after the fallback above has been applied, so the worker
            // never receives an empty prefix from here.
            return executar([=](Contexto& c) { return tabela_de_documentos(arquivos, destino, prefixo, c.progresso()); });
        },
        .apresentar = [](const ResultadoTabelaDocumentos& r, const Pedido&) -> std::optional<Apresentacao> {
            // The third part is a fixed pointer to the sheet with the ready-made text, which is
            // easy to miss when the workbook opens on another one.
            Apresentacao a = lista(QStringLiteral("%1 documento(s)").arg(r.documentos) + SEPARADOR +
                                       QStringLiteral("%1 folha(s)").arg(r.folhas) + SEPARADOR +
                                       QStringLiteral("veja a aba 'Para colar na peça'"),
                                   r.arquivo, QStringLiteral("Tabela de documentos"));
            // Files with no page count of their own are named because the total leaves them out.
            // With a PDF of 10 pages and a photo, the total is 10 and the photo is listed. This is
            // information only: it does not set aviso.
            if (!r.sem_folhas.isEmpty())
                a.resumo += QStringLiteral("\n\nSem contagem de folhas no arquivo (não entram na soma):\n") +
                            com_marcador(r.sem_folhas.mid(0, 8)).join(QChar('\n'));
            // The second list is empty on purpose, since a file without text can still be listed
            // in the table. Only unreadable files raise the warning here.
            detalhar(a, r.falhas, {});
            return a;
        },
    }));

    // Each date is a row with its excerpt and sheet number, and no meaning is given to it; the
    // summary therefore speaks of dates found and not of events.
    v.push_back(declarar<ResultadoCronologiaFolha>({
        .catalogo = {.chave = "cronologia_folha", .titulo = "Cronologia com folha",
         .subtitulo = "Datas em ordem, com o trecho e a folha de origem", .etiqueta = "PETIÇÃO",
         .origem = "Documentos a percorrer", .tipos = {{"Documentos", "*.pdf *.docx *.txt"}},
         .sufixo = "cronologia", .saida = ".xlsx", .varios = true,
                     // One document is enough: a single identity card, one bill.
                     .minimo_arquivos = 1},
        .cartao = {"cronologia", "Cronologia com folha", "Datas em ordem, com o trecho e a folha"},
        .notas = {"Percorre os documentos, extrai todas as datas e monta a linha do tempo com o trecho em volta e a "
                  "folha de origem.",
                  "Não interpreta o que aconteceu em cada data — muitas serão irrelevantes. É a matéria-prima dos fatos, "
                  "não os fatos. A narrativa é sua."},
        .montar = [](const Pedido& p) -> ChamadaDe<ResultadoCronologiaFolha> {
            const QStringList arquivos = p.arquivos;
            const QString destino = p.destino;
            return executar([=](Contexto& c) { return cronologia_com_folha(arquivos, destino, c.progresso()); });
        },
        .apresentar = [](const ResultadoCronologiaFolha& r, const Pedido&) -> std::optional<Apresentacao> {
            // The two-argument arg() fills both places in one pass, so a % inside the first value
            // cannot be taken for a place marker. The chained calls before it only insert counts.
            Apresentacao a = lista(QStringLiteral("%1 data(s) em %2 documento(s)").arg(r.eventos).arg(r.documentos) +
                                       SEPARADOR + QStringLiteral("de %1 a %2").arg(r.inicio, r.fim),
                                   r.arquivo, QStringLiteral("Cronologia"));
            detalhar(a, r.falhas, r.sem_texto);
            return a;
        },
    }));

    // The only tool here that takes a single file: it sets neither varios nor minimo_arquivos, and
    // its result has no list of files left out.
    v.push_back(declarar<ResultadoClausulas>({
        .catalogo = {.chave = "clausulas", .titulo = "Extrair cláusulas",
         .subtitulo = "Lista numerada das cláusulas com o texto e a página", .etiqueta = "PETIÇÃO",
         .origem = "Contrato", .tipos = {{"Documento", "*.pdf *.docx"}}, .sufixo = "clausulas",
         .saida = ".xlsx"},
        .cartao = {"destacar", "Extrair cláusulas", "Cláusulas numeradas com texto e página"},
        .notas = {"Reconhece 'Cláusula Primeira', 'CLÁUSULA 5ª' e numeração como '8.2 -'. Cada cláusula sai com a "
                  "identificação, a página e o texto completo, para citar sem folhear."},
        .montar = [](const Pedido& p) -> ChamadaDe<ResultadoClausulas> {
            // An empty request gives an empty path here, and it is left to extrair_clausulas to
            // deal with it.
            const QString contrato = p.arquivos.value(0);
            const QString destino = p.destino;
            return executar([=](Contexto& c) { return extrair_clausulas(contrato, destino, c.progresso()); });
        },
        .apresentar = [](const ResultadoClausulas& r, const Pedido&) -> std::optional<Apresentacao> {
            // A Word file that does not record its pages gets no invented count.
            const QString resumo = r.paginas ? QStringLiteral("%1 cláusula(s) em %2 página(s)").arg(r.clausulas).arg(*r.paginas)
                                             : QStringLiteral("%1 cláusula(s)").arg(r.clausulas);
            // detalhar is not called, as there is no batch: the contract is either processed or
            // the call fails as a whole.
            return lista(resumo, r.arquivo, QStringLiteral("Cláusulas"));
        },
    }));

    // The sum adds up what was found, so the same payment seen in a receipt and in a statement
    // counts twice. The notes below tell the user to check for this.
    v.push_back(declarar<ResultadoValores>({
        .catalogo = {.chave = "valores_doc", .titulo = "Valores documentados",
         .subtitulo = "Cada valor com data, origem e folha, e a soma", .etiqueta = "PETIÇÃO",
         .origem = "Documentos a varrer", .tipos = {{"Documentos", "*.pdf *.docx *.txt"}},
         .sufixo = "valores", .saida = ".xlsx", .varios = true,
                     // One document is enough: a single identity card, one bill.
                     .minimo_arquivos = 1},
        .cartao = {"dados", "Valores documentados", "Cada valor com data, origem e folha"},
        .notas = {"Lista cada valor em reais encontrado, com a data mais próxima, o documento e a folha, e soma tudo.",
                  "Não aplica correção, juros nem multa: isso depende do termo inicial e do índice cabível, que é "
                  "decisão sua. Confira também valores repetidos — o mesmo pagamento pode estar no recibo e no extrato."},
        .montar = [](const Pedido& p) -> ChamadaDe<ResultadoValores> {
            // Same copying as in the other tools that take several files: only the list and the
            // output path travel with the task.
            const QStringList arquivos = p.arquivos;
            const QString destino = p.destino;
            return executar([=](Contexto& c) { return valores_documentados(arquivos, destino, c.progresso()); });
        },
        .apresentar = [](const ResultadoValores& r, const Pedido&) -> std::optional<Apresentacao> {
            // The closing words belong to the total: they keep a plain sum from being read as an
            // updated debt. formatar_dinheiro supplies the number only, so the "R$" is part of the
            // text here.
            Apresentacao a = lista(QStringLiteral("%1 valor(es)").arg(r.valores) + SEPARADOR +
                                       QStringLiteral("soma R$ %1").arg(formatar_dinheiro(r.soma)) + SEPARADOR +
                                       QStringLiteral("sem correção nem juros"),
                                   r.arquivo, QStringLiteral("Valores documentados"));
            detalhar(a, r.falhas, r.sem_texto);
            return a;
        },
    }));

    // Repeated addresses are grouped but each keeps its sources, as the date of the document is
    // what helps to choose among them.
    v.push_back(declarar<ResultadoEnderecos>({
        .catalogo = {.chave = "enderecos", .titulo = "Endereços para citação",
         .subtitulo = "Todos os endereços, com a fonte e a data de cada um", .etiqueta = "PETIÇÃO",
         .origem = "Documentos da parte contrária", .tipos = {{"Documentos", "*.pdf *.docx *.txt"}},
         .sufixo = "enderecos", .saida = ".xlsx", .varios = true,
                     // One document is enough: a single identity card, one bill.
                     .minimo_arquivos = 1},
        .cartao = {"buscar", "Endereços para citação", "Endereços com a fonte e a data"},
        .notas = {"Reúne os endereços encontrados, agrupando os repetidos, com o documento, a folha e a data de origem "
                  "de cada um.",
                  "Documento antigo traz endereço antigo. A data serve para você escolher o mais provável — o programa "
                  "não sabe onde a parte mora hoje."},
        .montar = [](const Pedido& p) -> ChamadaDe<ResultadoEnderecos> {
            const QStringList arquivos = p.arquivos;
            const QString destino = p.destino;
            return executar([=](Contexto& c) { return enderecos_para_citacao(arquivos, destino, c.progresso()); });
        },
        .apresentar = [](const ResultadoEnderecos& r, const Pedido&) -> std::optional<Apresentacao> {
            // Two different counts: an address found in three documents and another found in one
            // give 2 distinct addresses in 4 occurrences.
            Apresentacao a = lista(QStringLiteral("%1 endereço(s) distinto(s) em %2 ocorrência(s)").arg(r.enderecos).arg(r.ocorrencias),
                                   r.arquivo, QStringLiteral("Endereços"));
            detalhar(a, r.falhas, r.sem_texto);
            return a;
        },
    }));
    return v;
}

}  // namespace arquedoc
