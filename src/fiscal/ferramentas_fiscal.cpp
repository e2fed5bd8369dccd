/*
 * Runs the fiscal jobs and declares the tools that offer them. In each declaration a montar lambda
 * turns a Pedido into a call, and an apresentar lambda turns the finished result into summary
 * text, a warning flag and the file or folder to open, if there is one. Request values are copied
 * into locals before the job starts, so the job works on its own copies. The job hands paths and a
 * progress callback to the reading and reporting functions and returns a struct of counts and
 * paths. ferramentas_fiscal gathers the declarations into one vector, and the tools share nothing
 * but constant folder rules and small text and parsing helpers.
 */
#include "ferramentas.h"

#include "fiscal/tarefas_fiscal.h"
#include "fiscal/credito.h"
#include "fiscal/cruzamentos.h"
#include "fiscal/nfse.h"
#include "fiscal/reforma.h"

#include "comum/arquivos.h"
#include "comum/constantes.h"
#include "comum/erro.h"
#include "comum/numeros.h"

#include <QDir>
#include <QFileInfo>

namespace arquedoc {

// ---- Tasks ---------------------------------------------------------------------------

ResultadoXmlPlanilha _executar_xml_planilha(const QString& origem, const QString& destino, bool incluir_itens,
                                            const Progresso& progresso) {
    // The batch is read once and serves both the sheet and the result. It is not const, because
    // its lists are moved out at the end instead of copied; a batch can hold thousands of notes.
    LoteXml lote = processar_xmls(origem, progresso);
    // planilha_de_xmls receives no progress callback, so this message is what the user sees for as
    // long as the sheet is being written.
    avisar(progresso, QStringLiteral("Montando a planilha..."));
    planilha_de_xmls(lote.notas, destino, incluir_itens);
    ResultadoXmlPlanilha r;
    r.planilha = destino;
    // The moves must stay after planilha_de_xmls. Once moved from, lote.notas no longer holds the
    // notes, and a sheet written later would come out without them.
    r.notas = std::move(lote.notas);
    r.falhas = std::move(lote.falhas);
    r.total = lote.total;
    r.duplicados = lote.duplicados;
    r.ignorados = std::move(lote.ignorados);
    r.divergentes = std::move(lote.divergentes);
    return r;
}

// Reads the batch, groups it into sequences through conferir_numeracao and writes the report
// before filling in the totals. The result carries numbers and the path, not the notes, so the
// whole batch is freed on return.
ResultadoNumeracao _executar_numeracao(const QString& origem, const QString& destino, const Progresso& progresso) {
    const LoteXml lote = processar_xmls(origem, progresso);
    avisar(progresso, QStringLiteral("Conferindo a sequência..."));
    const auto sequencias = conferir_numeracao(lote.notas);
    relatorio_numeracao(sequencias, int(lote.notas.size()), destino);
    ResultadoNumeracao r;
    r.arquivo = destino;
    r.sequencias = int(sequencias.size());
    // Adds up the gaps of every sequence into one total: three sequences missing 2, 0 and 5
    // numbers give faltando 7, while sequencias stays 3 because a complete sequence counts too.
    for (const auto& s : sequencias) r.faltando += s.quantidade_faltando;
    r.notas = int(lote.notas.size());
    return r;
}

// Reads one SPED file, checks its structure if asked to, and writes the sheet. The check has to
// come before the sheet, because planilha_de_sped receives its outcome as an argument.
ResultadoSpedLer _executar_sped(const QString& arquivo, const QString& destino, bool conferir, const Progresso& progresso) {
    // The reading is held by a shared_ptr because the result keeps it for the summary. Copying the
    // result then copies a pointer and not all the records of the file.
    auto leitura = std::make_shared<LeituraSped>(ler_sped(arquivo, progresso));
    ResultadoSpedLer r;
    // With conferir false, conferencia stays empty. That differs from a check that found no
    // problems, and ferramenta_sped_ler relies on the difference to say nothing about the
    // structure when it was not checked.
    if (conferir) r.conferencia = conferir_sped(*leitura);
    avisar(progresso, QStringLiteral("Montando a planilha..."));
    planilha_de_sped(*leitura, destino, r.conferencia);
    r.arquivo = destino;
    // The pointer is moved last, since a moved-from shared_ptr is null and both calls above
    // dereference it.
    r.leitura = std::move(leitura);
    return r;
}

// Compares two periods. The argument order carries the meaning: the first file is the earlier
// period and supplies total_antes, the second supplies total_depois, and nothing here looks at the
// dates to put them in order.
ResultadoSpedComparacao _executar_sped_comparacao(const QString& anterior, const QString& novo, const QString& destino,
                                                  const Progresso& progresso) {
    // Both readings run without the progress callback, so the two messages here are the only
    // progress this function reports. Each one has to be sent before the reading it announces.
    avisar(progresso, QStringLiteral("Lendo o período anterior..."));
    const LeituraSped a = ler_sped(anterior);
    avisar(progresso, QStringLiteral("Lendo o período novo..."));
    const LeituraSped b = ler_sped(novo);
    const ComparacaoSped c = comparar_speds(a, b);
    planilha_de_comparacao(c, destino);
    // The result is filled by position: path, number of differences, lines before, lines after.
    // Reordering the fields of ResultadoSpedComparacao would swap the two totals without a compile
    // error if they have the same type.
    return {destino, int(c.diferencas.size()), c.total_antes, c.total_depois};
}

// Chooses where the organized copy goes: beside the source folder, or in the downloads folder when
// the source is a temporary one. origem_visivel is the name shown to the user and matters only in
// the temporary case.
QString pasta_organizada(const QString& pasta_origem, const QString& origem_visivel) {
    // Trailing slashes go first, because the suffix is glued to the end of the path. "/dados/xml/"
    // becomes "/dados/xml - organizado"; with the slash kept, the result would be a folder named "
    // - organizado" inside the source. The size test stops the loop before it empties a path made
    // only of slashes.
    QString pasta = pasta_origem;
    while (pasta.size() > 1 && pasta.endsWith(QChar('/'))) pasta.chop(1);
    // A result left beside a temporary folder would be hard to find and could go away with it. The
    // name comes from what the user chose, so "notas.zip" gives "notas - organizado" in the
    // downloads folder, and "compactado" stands in when no visible name was passed.
    if (eh_temporario(pasta)) {
        const QString nome = nome_sem_extensao(origem_visivel.isEmpty() ? QStringLiteral("compactado") : origem_visivel);
        return QDir(pasta_downloads()).filePath(nome + QStringLiteral(" - organizado"));
    }
    // The suffix makes a sibling of the source and not a subfolder, so a second run over the same
    // source does not pick up the files organized by the first.
    return pasta + QStringLiteral(" - organizado");
}

// Builds the one-line summary without looking at r.valida, so it must be given a key that passed.
// ferramenta_chave ensures that by throwing inside the job when the key is invalid.
QString resumo_chave(const RelatorioChave& r) {
    return QStringLiteral("CHAVE VÁLIDA") + SEPARADOR + QStringLiteral("UF: %1").arg(r.uf) + SEPARADOR +
           QStringLiteral("Competência: %1").arg(r.competencia) + SEPARADOR + QStringLiteral("Emitente: %1").arg(r.cnpj_emitente) +
           SEPARADOR + QStringLiteral("Documento: %1   série %2   nº %3").arg(r.modelo, r.serie, r.numero);
}

// Full text for one checked key, in three cases: no key, a valid key with its decoded fields, and
// an invalid key with the reason and both check digits. Unlike resumo_chave it accepts a report in
// any state.
QString texto_conferencia_chave(const RelatorioChave& r) {
    // Without a key there are no fields or digits to show, so the error text stands alone, without
    // the "CHAVE INVÁLIDA" heading. If there is no error either, the result is an empty string.
    if (r.chave.isEmpty()) return r.erro.value_or(QString());
    if (r.valida)
        return QStringLiteral("CHAVE VÁLIDA\n\nUF: %1").arg(r.uf) + QString(10, QChar(' ')) +
               QStringLiteral("Competência: %1\nEmitente: %2\nDocumento: %3   série %4   nº %5")
                   .arg(r.competencia, r.cnpj_emitente, r.modelo, r.serie, r.numero);
    // The given digit and the calculated one are shown side by side, so the user can tell a
    // mistyped key from one rejected for another reason. The reason is optional, and its line is
    // left blank when missing.
    return QStringLiteral("CHAVE INVÁLIDA\n\n%1\nDígito informado: %2").arg(r.erro.value_or(QString()), r.digito_informado) +
           SEPARADOR + QStringLiteral("calculado: %1").arg(r.digito_calculado);
}

// ---- Declarations --------------------------------------------------------------------

namespace {

// Declares a check box. Defaults are stored as text for every kind of option, so the bool becomes
// "sim" or "não" here. A box starts checked unless the caller passes false.
Opcao marca(const char* chave, const char* rotulo, bool padrao = true) {
    return {.chave = chave, .rotulo = rotulo, .tipo = TipoOpcao::Marca,
            .padrao = padrao ? QStringLiteral("sim") : QStringLiteral("não")};
}

// Used by the organizer and by the Reforma, NFS-e and credit tools. It differs from
// XML_LIDO_NO_ZIP only in leaving le_zip at its default, so check how a tool reads its input
// before switching it from one rule to the other.
const RegraPasta PASTA_DE_XML{.extensoes = {".xml"}, .rotulo = "%1 XML", .subpasta = "Planilhas",
                              .fim_downloads = " - notas"};
// Tools that only read the notes take a .zip as it is: extracting 20,000 files to disk
// and deleting them cost more than reading them.
const RegraPasta XML_LIDO_NO_ZIP{.extensoes = {".xml"}, .rotulo = "%1 XML", .subpasta = "Planilhas",
                                 .fim_downloads = " - notas", .le_zip = true};

// Warnings of a finished run go under the status line (the command line prints them).
QString com_aviso(QString resumo, const QString& titulo, const QStringList& linhas) {
    // The untouched summary matters beyond its looks: lista takes a line break in the text as the
    // sign of a problem, so a heading over an empty list would turn a good run into a warning.
    if (linhas.isEmpty()) return resumo;
    // At most eight lines are shown, to keep the status area readable. With 20 failures the first
    // 8 appear, and with 3 all appear, since mid stops at the end of the list.
    return resumo + QStringLiteral("\n\n") + titulo + QStringLiteral("\n\n") + linhas.mid(0, 8).join(QChar('\n'));
}

// The call of a tool that reads its first input into the output path, with the state
// of one check box.
template <typename R>
std::function<ChamadaDe<R>(const Pedido&)> sobre_a_origem(
    const char* marca, R (*operacao)(const QString&, const QString&, bool, const Progresso&)) {
    // R is deduced from the function pointer, so the declaration and the operation cannot disagree
    // on the result type. The option key is turned into a QString once and kept by the lambda. The
    // parameter marca hides the function of the same name inside this template.
    return [chave = QString::fromUtf8(marca), operacao](const Pedido& p) -> ChamadaDe<R> {
        // value(0) gives an empty string when no file was chosen, where at(0) would be out of
        // range. The operation then receives an empty path and has to deal with it.
        const QString origem = p.arquivos.value(0);
        const QString destino = p.destino;
        const bool marcado = p.marcado(chave);
        // The job captures copies of both paths and of the check box state. It must not capture p,
        // which is a reference belonging to the caller and may be gone by the time the job runs.
        return executar([=](Contexto& c) { return operacao(origem, destino, marcado, c.progresso()); });
    };
}

// Presentation for tools whose result is a single file shown in a list. The warning flag is worked
// out from the text, so a caller that adds harmless detail, or whose problems leave no extra line,
// must set aviso itself afterwards. The SPED reader and the period comparison keep the derived
// value; the other callers overwrite it.
Apresentacao lista(QString resumo, const QString& arquivo, const QString& titulo) {
    Apresentacao a;
    // resumo is moved from here on, so the test for a line break has to read a.resumo and not the
    // parameter.
    a.resumo = std::move(resumo);
    // Every detail these tools add under the summary is a list of problems.
    a.aviso = a.resumo.contains(QChar('\n'));
    a.abrir = Apresentacao::Abrir::Lista;
    a.arquivos = QStringList{arquivo};
    a.titulo_lista = titulo;
    return a;
}

// The one tool here with no input file and no output: the key is typed into an option, and
// sem_origem and sem_destino tell the catalogue not to ask for either.
Ferramenta ferramenta_chave() {
    return declarar<RelatorioChave>({
        .catalogo = {.chave = "chave_acesso", .titulo = "Conferir chave de acesso",
                     .subtitulo = "Dígito verificador, UF, competência, CNPJ, série e número", .etiqueta = "FISCAL",
                     .origem = "Não precisa de arquivo", .tipos = {{"Todos", "*.*"}}, .sufixo = "chave",
                     .saida = ".pdf", .sem_destino = true, .modulo = "contabil", .sem_origem = true},
        .cartao = {"certidao", "Conferir chave de acesso", "Dígito, UF, CNPJ e número"},
        .opcoes = {{.chave = "chave", .rotulo = "Chave de 44 dígitos:", .largura = 50}},
        .notas = {"A chave não é um número qualquer: ela carrega UF, competência, CNPJ do emitente, modelo, "
                  "série e número. O dígito verificador acusa chave digitada errada na hora."},
        .montar = [](const Pedido& p) -> ChamadaDe<RelatorioChave> {
            // The key is captured as typed. The trim below serves only to detect a blank field,
            // and any cleaning of the digits is left to validar_chave_acesso.
            const QString chave = p.valor("chave");
            if (chave.trimmed().isEmpty())
                return Chamada::invalida(QStringLiteral("Use o botão Conferir ao lado do campo da chave."));
            // An invalid key ends the job with an Erro carrying the whole explanation, both digits
            // included. So apresentar is reached only with a valid report, which is what
            // resumo_chave needs.
            return executar([chave](Contexto&) {
                const RelatorioChave r = validar_chave_acesso(chave);
                if (!r.valida) throw Erro(texto_conferencia_chave(r));
                return r;
            });
        },
        .apresentar = [](const RelatorioChave& r, const Pedido&) -> std::optional<Apresentacao> {
            Apresentacao a;
            a.resumo = resumo_chave(r);
            // The check produces no file, so there is nothing to open and arquivos stays empty.
            a.abrir = Apresentacao::Abrir::Nada;
            return a;
        },
    });
}

Ferramenta ferramenta_xml_planilha() {
    return declarar<ResultadoXmlPlanilha>({
        .catalogo = {.chave = "xml_planilha", .titulo = "XML para planilha",
                     .subtitulo = "NF-e, NFC-e, CT-e e NFS-e viram tabela com itens e totais", .etiqueta = "FISCAL",
                     .origem = "Pasta ou .zip com os XML", .tipos = {{"XML", "*.xml"}}, .sufixo = "notas",
                     .saida = ".xlsx", .pasta = true, .modulo = "contabil"},
        .cartao = {"xml", "XML para planilha", "NF-e, NFC-e, CT-e e NFS-e em tabela"},
        .pasta = XML_LIDO_NO_ZIP,
        .opcoes = {marca("itens", "Incluir a aba de itens (produto a produto)")},
        .notas = {"A planilha sai com três abas: Notas, Itens e Totais. A aba de totais já traz o somatório por "
                  "competência, situação, CFOP, NCM e emitente — os números de conferência do fechamento.",
                  "Lê pasta, subpastas e por dentro dos .zip. Notas canceladas e denegadas aparecem marcadas e "
                  "ficam fora dos totais."},
        .montar = sobre_a_origem("itens", &_executar_xml_planilha),
        .apresentar = [](const ResultadoXmlPlanilha& r, const Pedido&) -> std::optional<Apresentacao> {
            // Splits the notes in two: those marked exactly "autorizada" add their value, and
            // every other situation only raises fora. Authorized notes of 10000 and 5000 cents and
            // a cancelled one of 3000 give 15000 authorized and fora 1, so the cancelled value
            // appears nowhere in the line.
            int fora = 0;
            std::int64_t autorizado = 0;
            for (const DocumentoFiscal& d : r.notas) {
                if (d.situacao == u"autorizada") autorizado += d.valor_total;
                else ++fora;
            }
            // The sum is kept in integer cents and formatted only here, so no rounding error
            // builds up over a large batch.
            const QString resumo = QStringLiteral("%1 nota(s)").arg(r.notas.size()) + SEPARADOR +
                                   QStringLiteral("%1 cancelada(s)/denegada(s)").arg(fora) + SEPARADOR +
                                   QStringLiteral("R$ %1 autorizado").arg(formatar_centavos(autorizado)) +
                                   resumo_do_lote(r.duplicados, r.ignorados);
            // The details follow the summary with their own line breaks, and lista would raise the
            // warning for any of them, ignored files included. That is why the flag is set again
            // below.
            Apresentacao a = lista(resumo + detalhes_do_lote(r.falhas, r.divergentes, r.ignorados), r.planilha,
                                   QStringLiteral("Planilha das notas"));
            // Files left out on purpose are not a problem by themselves.
            a.aviso = !r.falhas.isEmpty() || !r.divergentes.isEmpty();
            return a;
        },
    });
}

Ferramenta ferramenta_xml_numeracao() {
    return declarar<ResultadoNumeracao>({
        .catalogo = {.chave = "xml_numeracao", .titulo = "Numeração faltante",
                     .subtitulo = "Acha a nota que o cliente não enviou, por emitente e série", .etiqueta = "FISCAL",
                     .origem = "Pasta ou .zip com os XML", .tipos = {{"XML", "*.xml"}}, .sufixo = "numeracao",
                     .saida = ".pdf", .pasta = true, .modulo = "contabil"},
        .cartao = {"falta", "Numeração faltante", "Acha a nota que não chegou"},
        .pasta = XML_LIDO_NO_ZIP,
        .notas = {"A numeração das notas é sequencial por emitente e série. Todo salto na sequência é um "
                  "documento que não chegou.",
                  "O relatório lista, por emitente, a primeira e a última nota recebida e exatamente quais "
                  "números faltam — é o que você cobra do cliente."},
        .montar = [](const Pedido& p) -> ChamadaDe<ResultadoNumeracao> {
            // Same shape as the calls made by sobre_a_pasta, written out by hand because that
            // template is declared further down. The strings are copied before the job for the
            // same reason as in sobre_a_origem.
            const QString origem = p.arquivos.value(0);
            const QString destino = p.destino;
            return executar([=](Contexto& c) { return _executar_numeracao(origem, destino, c.progresso()); });
        },
        .apresentar = [](const ResultadoNumeracao& r, const Pedido&) -> std::optional<Apresentacao> {
            Apresentacao a;
            a.resumo = QStringLiteral("%1 nota(s)").arg(r.notas) + SEPARADOR +
                       QStringLiteral("%1 sequência(s)").arg(r.sequencias) + SEPARADOR +
                       QStringLiteral("%1 documento(s) faltando").arg(r.faltando);
            // The report is a PDF, so it opens in the reader instead of going through lista. aviso
            // is left at its default: missing numbers are the finding the tool looks for, not a
            // failure of the run.
            a.abrir = Apresentacao::Abrir::Leitor;
            a.arquivos = QStringList{r.arquivo};
            return a;
        },
    });
}

Ferramenta ferramenta_xml_organizar() {
    return declarar<ResultadoOrganizacao>({
        .catalogo = {.chave = "xml_organizar", .titulo = "Organizar XML",
                     .subtitulo = "Distribui por CNPJ, competência e tipo de documento", .etiqueta = "FISCAL",
                     .origem = "Pasta ou .zip com os XML", .tipos = {{"XML", "*.xml"}}, .sufixo = "organizado",
                     .saida = ".xlsx", .pasta = true, .sem_destino = true, .modulo = "contabil"},
        .cartao = {"cliente", "Organizar XML", "Por CNPJ, competência e tipo"},
        .pasta = PASTA_DE_XML,
        .opcoes = {{.chave = "padrao", .rotulo = "Estrutura de pastas:", .tipo = TipoOpcao::Lista,
                    .padrao = "cnpj/competencia/tipo",
                    .escolhas = escolhas_iguais({"cnpj/competencia/tipo", "competencia/cnpj/tipo",
                                                 "cnpj/competencia/situacao", "competencia/tipo", "cnpj/competencia"}),
                    .largura = 30},
                   marca("copiar", "Copiar (não mexe nos arquivos originais)")},
        .notas = {"O CNPJ e a competência são lidos de dentro do XML, não do nome do arquivo — funciona mesmo "
                  "com o pacote que o cliente mandou sem padrão."},
        .montar = [](const Pedido& p) -> ChamadaDe<ResultadoOrganizacao> {
            // origem may be a temporary folder when the user picked an archive. pasta_organizada
            // therefore also gets origem_visivel, the name the user knows. p.destino is not used,
            // in line with sem_destino in the catalogue.
            const QString origem = p.arquivos.value(0);
            const QString destino = pasta_organizada(origem, p.origem_visivel);
            const QString estrutura = p.valor("padrao");
            // Read before the job starts, like the folder structure, so changing the form while
            // the job runs does not alter what happens to the original files.
            const bool copiar = p.marcado("copiar");
            return executar([=](Contexto& c) { return organizar_xmls(origem, destino, estrutura, copiar, c.progresso()); });
        },
        .apresentar = [](const ResultadoOrganizacao& r, const Pedido&) -> std::optional<Apresentacao> {
            Apresentacao a;
            // Two lists are joined: files that failed and error messages from the organizing
            // itself. They share the limit of eight lines in com_aviso, with falhas first, so with
            // 8 or more failures no message of the second list is shown.
            QStringList avisos = r.falhas;
            avisos << r.mensagens_erro;
            // The path goes in with the last arg, so a percent sign followed by a digit in a
            // folder name is not taken for a place marker. detalhes_do_lote gets an empty failure
            // list because com_aviso has already listed the failures, and the zero means no
            // duplicates are reported.
            a.resumo = com_aviso(QStringLiteral("%1 arquivo(s) organizados em %2").arg(r.organizados).arg(r.pasta) +
                                     resumo_do_lote(0, r.ignorados),
                                 QStringLiteral("XML não organizados:"), avisos) +
                       detalhes_do_lote({}, r.divergentes, r.ignorados);
            // Ignored files alone do not raise the warning, the same rule as in
            // ferramenta_xml_planilha, although their details may appear in the text.
            a.aviso = !avisos.isEmpty() || !r.divergentes.isEmpty();
            a.abrir = Apresentacao::Abrir::Pasta;
            a.arquivos = QStringList{r.pasta};
            return a;
        },
    });
}

Ferramenta ferramenta_sped_ler() {
    return declarar<ResultadoSpedLer>({
        .catalogo = {.chave = "sped_ler", .titulo = "Ler arquivo do SPED",
                     .subtitulo = "EFD, ECD e ECF viram planilha por bloco e registro", .etiqueta = "SPED",
                     .origem = "Arquivo do SPED (.txt)", .tipos = {{"SPED", "*.txt"}}, .sufixo = "sped",
                     .saida = ".xlsx", .modulo = "contabil"},
        .cartao = {"sped", "Ler arquivo do SPED", "EFD, ECD e ECF viram planilha"},
        .opcoes = {marca("conferir", "Conferir a estrutura (blocos e contadores de registro)")},
        .notas = {"A planilha sai com três abas: Resumo com a identificação da empresa e as divergências "
                  "encontradas, Blocos com a contagem por registro, e Registros com os campos linha a linha.",
                  "A conferência compara o que os registros de encerramento declaram com o que o arquivo "
                  "realmente tem — é o erro que o validador da Receita rejeita."},
        .montar = sobre_a_origem("conferir", &_executar_sped),
        .apresentar = [](const ResultadoSpedLer& r, const Pedido&) -> std::optional<Apresentacao> {
            // Everything below dereferences the reading, so a result without one yields no
            // presentation at all.
            if (!r.leitura) return std::nullopt;
            // The base text already ends in a separator. The first optional part is therefore
            // appended bare, and each later one brings its own separator when some part came
            // before it. A signed UTF-8 file with no check reads: records, blocks, "arquivo
            // assinado", "texto lido em UTF-8".
            QString resumo = QStringLiteral("%1 registro(s)").arg(r.leitura->total) + SEPARADOR +
                             QStringLiteral("%1 bloco(s)").arg(r.leitura->blocos.size()) + SEPARADOR;
            if (r.conferencia)
                resumo += r.conferencia->conforme ? QStringLiteral("estrutura conforme")
                                                  : QStringLiteral("%1 divergência(s)").arg(r.conferencia->problemas.size());
            if (r.leitura->assinado)
                resumo += (r.conferencia ? SEPARADOR : QString()) + QStringLiteral("arquivo assinado (lido até o 9999)");
            // Latin-1 is the rule; say so when the file was read otherwise.
            if (r.leitura->utf8)
                resumo += (r.conferencia || r.leitura->assinado ? SEPARADOR : QString()) + QStringLiteral("texto lido em UTF-8");
            // Must come after the signature and encoding parts, because the list of problems ends
            // the first line and anything appended later would land under it. A conforming file
            // has no problems to list, and com_aviso leaves its text alone.
            if (r.conferencia)
                resumo = com_aviso(resumo, QStringLiteral("Divergências na estrutura:"), r.conferencia->problemas);
            // The derived warning is right here without correction: the list of divergences is the
            // only part of this text that adds a line break.
            return lista(resumo, r.arquivo, QStringLiteral("SPED em planilha"));
        },
    });
}

Ferramenta ferramenta_sped_comparar() {
    return declarar<ResultadoSpedComparacao>({
        .catalogo = {.chave = "sped_comparar", .titulo = "Comparar competências",
                     .subtitulo = "O que mudou de um período para outro, registro a registro", .etiqueta = "SPED",
                     .origem = "Dois arquivos do SPED, do mais antigo ao mais novo", .tipos = {{"SPED", "*.txt"}},
                     .sufixo = "comparacao", .saida = ".xlsx", .varios = true, .modulo = "contabil"},
        .cartao = {"comparar", "Comparar competências", "O que mudou de um mês para outro"},
        .notas = {"Escolha dois arquivos do SPED, do período mais antigo para o mais novo. O relatório mostra "
                  "quais registros aumentaram, diminuíram ou sumiram de um período para o outro."},
        .montar = [](const Pedido& p) -> ChamadaDe<ResultadoSpedComparacao> {
            // Exactly two files are needed, and the test also makes the at(0) and at(1) below
            // valid. The refusal happens before any job is started.
            if (p.arquivos.size() != 2) return Chamada::invalida(QStringLiteral("Escolha dois arquivos do SPED."));
            // The order of the selection is the order of the periods: the first file counts as the
            // older one. Choosing them the other way round turns increases into decreases in the
            // report.
            const QString a = p.arquivos.at(0), b = p.arquivos.at(1), destino = p.destino;
            return executar([=](Contexto& c) { return _executar_sped_comparacao(a, b, destino, c.progresso()); });
        },
        .apresentar = [](const ResultadoSpedComparacao& r, const Pedido&) -> std::optional<Apresentacao> {
            // The first figure counts register types that changed, while the arrow compares the
            // total lines of the two files. They can move apart: equal totals may still hide
            // registers that grew and others that shrank by as much.
            return lista(QStringLiteral("%1 registro(s) mudaram").arg(r.diferencas) + SEPARADOR +
                             QStringLiteral("%1 → %2 linhas").arg(r.total_antes).arg(r.total_depois),
                         r.arquivo, QStringLiteral("Comparação de competências"));
        },
    });
}

// A typed amount ("0,01" or "0.01") in cents; anything else gives the default.
std::int64_t centavos_digitados(const QString& texto, std::int64_t padrao) {
    // Text the parser refuses gives the default, so a blank tolerance field does not become zero.
    const auto v = ler_valor_digitado(texto.trimmed());
    if (!v) return padrao;
    // The amount is rounded and not truncated, because in binary floating point 0.29 * 100 lands
    // just under 29 and would lose a cent. The sign is dropped, so "-2,50" gives 250; a negative
    // tolerance would have no meaning when differences are compared.
    return std::llabs(arredondar_inteiro_par(*v * 100));
}

Ferramenta ferramenta_cruzar_sped() {
    return declarar<ResultadoCruzamento>({
        .catalogo = {.chave = "cruzar_sped", .titulo = "Cruzar SPED com XML",
                     .subtitulo = "Aponta a nota não escriturada e o lançamento sem documento", .etiqueta = "FISCAL",
                     .origem = "Arquivo do SPED e pasta dos XML", .tipos = {{"SPED", "*.txt"}}, .sufixo = "cruzamento",
                     .saida = ".xlsx", .modulo = "contabil", .segunda_origem = "pasta"},
        .cartao = {"conciliar", "Cruzar SPED com XML", "A nota não escriturada e o lançamento órfão"},
        .opcoes = {{.chave = "pasta_xml", .rotulo = "Pasta dos XML:", .tipo = TipoOpcao::Pasta, .largura = 46},
                   {.chave = "tolerancia", .rotulo = "Tolerância de valor (R$):", .padrao = "0,01", .largura = 10}},
        .notas = {"O cruzamento usa o registro C100, que é onde a EFD escritura os documentos fiscais. O casamento é "
                  "feito pela chave de acesso; quando ela não está preenchida, cai para número e série.",
                  "A planilha sai com quatro abas: as notas que só existem em XML (não escrituradas), as que só "
                  "existem no SPED (sem documento), as divergências de valor e as que conferem."},
        .montar = [](const Pedido& p) -> ChamadaDe<ResultadoCruzamento> {
            // The XML folder is the second source and arrives as an option, not among the files.
            // It is required, so a blank one is refused here instead of crossing the SPED with
            // nothing.
            const QString pasta = p.valor("pasta_xml").trimmed();
            if (pasta.isEmpty()) return Chamada::invalida(QStringLiteral("Informe a pasta com os XML."));
            const QString sped = p.arquivos.value(0), destino = p.destino;
            // The tolerance is in cents, like the amounts it is compared with. The fallback of 1
            // cent matches both the "0,01" shown in the field and the default of cruzar_sped_xml;
            // change the three together.
            const std::int64_t tolerancia = centavos_digitados(p.valor("tolerancia"), 1);
            return executar([=](Contexto& c) { return cruzar_sped_xml(sped, pasta, destino, tolerancia, c.progresso()); });
        },
        .apresentar = [](const ResultadoCruzamento& r, const Pedido&) -> std::optional<Apresentacao> {
            QString resumo = QStringLiteral("%1 conferem").arg(r.conferem) + SEPARADOR +
                             QStringLiteral("%1 com diferença de valor").arg(r.divergencias) + SEPARADOR +
                             QStringLiteral("%1 não escriturada(s)").arg(r.so_xml) + SEPARADOR +
                             QStringLiteral("%1 sem XML").arg(r.so_sped);
            // One paragraph covers both sides, so a side with nothing missing still gets its line:
            // 3 notes only in XML and none only in the SPED print "3 nota(s)" and then "0
            // lançamento(s)".
            if (r.so_xml || r.so_sped)
                resumo += QStringLiteral("\n\n%1 nota(s) em XML não foram escrituradas (R$ %2)\n%3 lançamento(s) no SPED sem o "
                                         "XML correspondente (R$ %4)")
                              .arg(r.so_xml).arg(formatar_centavos(r.valor_so_xml)).arg(r.so_sped)
                              .arg(formatar_centavos(r.valor_so_sped));
            resumo = com_aviso(resumo, QStringLiteral("XML não lidos:"), r.falhas);
            Apresentacao a = lista(resumo, r.arquivo, QStringLiteral("Cruzamento SPED × XML"));
            // Value divergences appear only in the first line and add no line break, so the flag
            // derived by lista would miss a run whose only problem is a differing value. The
            // counts are tested directly instead.
            a.aviso = r.so_xml || r.so_sped || r.divergencias || !r.falhas.isEmpty();
            return a;
        },
    });
}

Ferramenta ferramenta_balancete() {
    return declarar<ResultadoBalancete>({
        .catalogo = {.chave = "balancete", .titulo = "Balancete da ECD",
                     .subtitulo = "Plano de contas e saldos, com conferência de débito e crédito", .etiqueta = "SPED",
                     .origem = "Arquivo da ECD (.txt)", .tipos = {{"ECD", "*.txt"}}, .sufixo = "balancete",
                     .saida = ".xlsx", .modulo = "contabil"},
        .cartao = {"planilha", "Balancete da ECD", "Plano de contas, saldos e conferência"},
        .notas = {"O balancete é montado juntando o plano de contas (registro I050) com os saldos periódicos "
                  "(registro I155) da ECD.",
                  "A planilha traz saldo inicial, débitos, créditos e saldo final por conta, mais o plano completo "
                  "numa aba própria. No resumo, a conferência de que os débitos somam o mesmo que os créditos — se "
                  "não somarem, o arquivo tem problema."},
        .montar = [](const Pedido& p) -> ChamadaDe<ResultadoBalancete> {
            // A single ECD file supplies both the chart of accounts and the balances, so the call
            // needs nothing beyond the input and the output path.
            const QString origem = p.arquivos.value(0), destino = p.destino;
            return executar([=](Contexto& c) { return balancete_da_ecd(origem, destino, c.progresso()); });
        },
        .apresentar = [](const ResultadoBalancete& r, const Pedido&) -> std::optional<Apresentacao> {
            // fecha is decided by balancete_da_ecd and only shown here. The two sums are not
            // compared again, so the text and the sheet cannot reach different verdicts.
            QString resumo = QStringLiteral("%1 conta(s) com saldo").arg(r.contas) + SEPARADOR +
                             QStringLiteral("débitos R$ %1").arg(formatar_centavos(r.debito)) + SEPARADOR +
                             QStringLiteral("créditos R$ %1").arg(formatar_centavos(r.credito)) + SEPARADOR +
                             (r.fecha ? QStringLiteral("fecha") : QStringLiteral("NÃO FECHA"));
            if (!r.fecha)
                resumo += QStringLiteral("\n\nDébitos e créditos não somam o mesmo valor.\n\nDiferença de R$ %1\n\nNum "
                                         "balancete correto os dois lados fecham — vale conferir o arquivo antes de transmitir.")
                              .arg(formatar_centavos(r.diferenca));
            Apresentacao a = lista(resumo, r.arquivo, QStringLiteral("Balancete"));
            // Today this equals what lista derives, since the explanation is added only when the
            // sides do not match. Tying the flag to fecha keeps it right if harmless detail is
            // ever added to the text.
            a.aviso = !r.fecha;
            return a;
        },
    });
}

// The call of a batch tool over the chosen folder or archive.
template <typename R>
std::function<ChamadaDe<R>(const Pedido&)> sobre_a_pasta(R (*operacao)(const QString&, const QString&, const Progresso&)) {
    // The counterpart of sobre_a_origem for operations with no option to read. Any function taking
    // input, output and progress fits, whatever the input is: espelho_danfe uses it with a single
    // XML. As there, paths are copied before the job and an empty selection becomes an empty path.
    return [operacao](const Pedido& p) -> ChamadaDe<R> {
        const QString origem = p.arquivos.value(0), destino = p.destino;
        return executar([=](Contexto& c) { return operacao(origem, destino, c.progresso()); });
    };
}

// A typed rate ("1,65" or "1.65"); anything else gives the default.
double taxa_digitada(const QString& texto, double padrao) {
    const auto v = ler_valor_brasileiro(texto.trimmed());
    // The rate stays a percentage: "1,65" gives 1.65, not 0.0165. Zero is accepted as a real rate,
    // so "0" does not fall back to the default, while a negative number does. The test of v comes
    // first because dereferencing an empty optional is undefined.
    return v && *v >= 0 ? *v : padrao;
}

// Declares the audit of notes against the IBS and CBS groups. The cut-off date in the first note
// comes from DATA_OBRIGATORIEDADE_RTC, but the subtitle and the card write it out in words, so a
// change to the constant must be carried to them by hand.
Ferramenta ferramenta_auditoria_rtc() {
    return declarar<ResultadoAuditoria>({
        .catalogo = {.chave = "auditoria_rtc", .titulo = "Auditoria da Reforma Tributária",
                     .subtitulo = "Quais notas seriam rejeitadas a partir de 03/08/2026 e o que falta",
                     .etiqueta = "REFORMA", .origem = "Pasta ou .zip com os XML", .tipos = {{"XML", "*.xml"}},
                     .sufixo = "auditoria reforma", .saida = ".xlsx", .pasta = true, .modulo = "contabil"},
        .cartao = {"reforma", "Auditoria da Reforma", "O que seria rejeitado a partir de agosto"},
        .pasta = PASTA_DE_XML,
        .notas = {QStringLiteral("A partir de %1 não será possível emitir documento fiscal sem os grupos de IBS e CBS — "
                                 "para Lucro Presumido e Real. Simples e MEI têm prazo até 04/01/2027.")
                      .arg(DATA_OBRIGATORIEDADE_RTC),
                  QStringLiteral("A auditoria responde: quantas notas já estão adaptadas, quais seriam rejeitadas hoje, e "
                                 "exatamente o que falta em cada item — grupo ausente, CST em branco ou cClassTrib não informado."),
                  QStringLiteral("A planilha traz ainda a lista de NCM que precisam de código de classificação no cadastro de "
                                 "produtos. É por aí que se começa o acerto.")},
        .montar = sobre_a_pasta(&auditar_reforma),
        .apresentar = [](const ResultadoAuditoria& r, const Pedido&) -> std::optional<Apresentacao> {
            // The percent sign after the marker has no digit following it, so arg leaves it in the
            // text as a plain sign. The readiness is already a percentage and is shown with one
            // decimal place.
            QString resumo = QStringLiteral("%1 nota(s)").arg(r.auditadas) + SEPARADOR +
                             QStringLiteral("%1 conforme(s)").arg(r.conformes) + SEPARADOR +
                             QStringLiteral("%1 seriam rejeitadas").arg(r.rejeitaveis) + SEPARADOR +
                             QStringLiteral("prontidão %1%").arg(formatar_ponto(r.prontidao, 1));
            // Each arg fills the lowest marker still open, so the calls must follow the numbering:
            // rejected, date, without groups, blank codes, partly adapted, pending NCM. Swapping
            // two calls would put a right number beside the wrong label and still compile.
            if (r.rejeitaveis)
                resumo += QStringLiteral("\n\n%1 nota(s) seriam rejeitadas a partir de %2.\n\n%3 sem os grupos de IBS/CBS\n%4 com "
                                         "CST ou cClassTrib em branco\n%5 com apenas parte dos itens adaptados\n\n%6 NCM precisam "
                                         "de código de classificação no cadastro — veja a aba 'NCM a cadastrar'.")
                              .arg(r.rejeitaveis).arg(DATA_OBRIGATORIEDADE_RTC).arg(r.sem_grupo).arg(r.em_branco)
                              .arg(r.parciais).arg(r.ncms_pendentes);
            resumo = com_aviso(resumo, QStringLiteral("XML não lidos:"), r.falhas);
            Apresentacao a = lista(resumo, r.arquivo, QStringLiteral("Auditoria da Reforma"));
            // Notes that would be rejected raise the warning just as unread files do, because an
            // unread file may hide another such note.
            a.aviso = r.rejeitaveis > 0 || !r.falhas.isEmpty();
            return a;
        },
    });
}

// Declares the printable mirror of one document. The catalogue leaves out pasta, and there is no
// folder rule, because the input is a single XML and not a batch.
Ferramenta ferramenta_espelho_rtc() {
    return declarar<ResultadoEspelho>({
        .catalogo = {.chave = "espelho_rtc", .titulo = "Espelho do documento com IBS e CBS",
                     .subtitulo = "O DANFE oficial ainda não mostra os novos tributos — este mostra",
                     .etiqueta = "REFORMA", .origem = "XML da nota", .tipos = {{"XML", "*.xml"}},
                     .sufixo = "espelho", .saida = ".pdf", .modulo = "contabil"},
        .cartao = {"reforma", "Espelho com IBS e CBS", "O que o DANFE ainda não mostra"},
        .notas = {"O documento auxiliar oficial ainda não foi atualizado para exibir IBS, CBS e Imposto Seletivo. Este "
                  "espelho é gerado do próprio XML e mostra os tributos item a item e no total.",
                  "Serve para conferência interna e para enviar ao cliente. Não substitui o DANFE nem tem valor de "
                  "documento auxiliar oficial — o próprio rodapé do PDF diz isso."},
        .montar = sobre_a_pasta(&espelho_danfe),
        .apresentar = [](const ResultadoEspelho& r, const Pedido&) -> std::optional<Apresentacao> {
            Apresentacao a;
            // ibs and cbs go through texto_ponto2, while the other tools here format amounts with
            // formatar_centavos. Check the unit of the fields before exchanging one for the other.
            a.resumo = r.situacao + SEPARADOR + QStringLiteral("%1 de %2 item(ns) adaptado(s)").arg(r.com_grupo).arg(r.itens) +
                       SEPARADOR + QStringLiteral("IBS R$ %1").arg(texto_ponto2(r.ibs)) + SEPARADOR +
                       QStringLiteral("CBS R$ %1").arg(texto_ponto2(r.cbs));
            a.abrir = Apresentacao::Abrir::Leitor;
            a.arquivos = QStringList{r.arquivo};
            return a;
        },
    });
}

Ferramenta ferramenta_comparativo_rtc() {
    return declarar<ResultadoComparativo>({
        .catalogo = {.chave = "comparativo_rtc", .titulo = "Comparativo de carga tributária",
                     .subtitulo = "ICMS, PIS e COFINS de hoje contra IBS e CBS, por competência",
                     .etiqueta = "REFORMA", .origem = "Pasta ou .zip com os XML", .tipos = {{"XML", "*.xml"}},
                     .sufixo = "comparativo", .saida = ".xlsx", .pasta = true, .modulo = "contabil"},
        .cartao = {"dados", "Comparativo de carga", "Tributos de hoje contra os da Reforma"},
        .pasta = PASTA_DE_XML,
        .notas = {"Compara, nota a nota e por competência, o que se paga hoje de ICMS, PIS, COFINS e IPI contra o que "
                  "está destacado de IBS e CBS.",
                  "Em 2026 vigora a alíquota de teste de 1% — 0,1% de IBS e 0,9% de CBS. O quadro dimensiona a mudança "
                  "e serve de conversa com o cliente, mas não é projeção da carga de 2027."},
        .montar = sobre_a_pasta(&comparativo_carga),
        .apresentar = [](const ResultadoComparativo& r, const Pedido&) -> std::optional<Apresentacao> {
            // com_aviso runs inside the call to lista, so the text is complete before it is
            // searched for a line break. Both loads are percentages with two decimals, as a
            // difference between small test rates would vanish with fewer.
            Apresentacao a = lista(com_aviso(QStringLiteral("%1 nota(s)").arg(r.notas) + SEPARADOR +
                                                 QStringLiteral("carga atual %1%").arg(formatar_ponto(r.percentual_atual, 2)) +
                                                 SEPARADOR +
                                                 QStringLiteral("destacado na Reforma %1%").arg(formatar_ponto(r.percentual_novo, 2)),
                                             QStringLiteral("XML não lidos:"), r.falhas),
                                   r.arquivo, QStringLiteral("Comparativo de carga"));
            // A higher or lower load is the answer the user asked for, so only unread files count
            // as a problem.
            a.aviso = !r.falhas.isEmpty();
            return a;
        },
    });
}

Ferramenta ferramenta_prontidao_rtc() {
    return declarar<ResultadoProntidao>({
        .catalogo = {.chave = "prontidao_rtc", .titulo = "Prontidão por emitente",
                     .subtitulo = "Quem já emite dentro da regra nova e quem vai travar na virada",
                     .etiqueta = "REFORMA", .origem = "Pasta ou .zip com os XML", .tipos = {{"XML", "*.xml"}},
                     .sufixo = "prontidao", .saida = ".pdf", .pasta = true, .modulo = "contabil"},
        .cartao = {"falta", "Prontidão por emitente", "Quem vai travar na virada"},
        .pasta = PASTA_DE_XML,
        .notas = {"Agrupa as notas por emitente e mostra o percentual já adaptado de cada um, com barra visual. Serve "
                  "para saber de quais fornecedores cobrar acerto antes da virada."},
        .montar = sobre_a_pasta(&painel_prontidao),
        .apresentar = [](const ResultadoProntidao& r, const Pedido&) -> std::optional<Apresentacao> {
            // Built by hand and not with lista, because the result is a PDF for the reader. The
            // warning therefore has to be set explicitly here.
            Apresentacao a;
            a.resumo = QStringLiteral("%1 emitente(s)").arg(r.emitentes) + SEPARADOR +
                       QStringLiteral("%1 adaptado(s)").arg(r.prontos) + SEPARADOR +
                       QStringLiteral("%1 com pendência").arg(r.pendentes);
            a.resumo = com_aviso(a.resumo, QStringLiteral("XML não lidos:"), r.falhas);
            // Issuers with something pending do not raise the warning; they are the content of the
            // panel. Only files that could not be read make its percentages incomplete.
            a.aviso = !r.falhas.isEmpty();
            a.abrir = Apresentacao::Abrir::Leitor;
            a.arquivos = QStringList{r.arquivo};
            return a;
        },
    });
}

Ferramenta ferramenta_nfse() {
    return declarar<ResultadoNfse>({
        .catalogo = {.chave = "nfse", .titulo = "NFS-e e ISS retido",
                     .subtitulo = "Apura o ISS das notas de serviço e cruza com o SPED Contribuições",
                     .etiqueta = "ISS", .origem = "Pasta ou .zip com os XML de serviço", .tipos = {{"XML", "*.xml"}},
                     .sufixo = "apuracao ISS", .saida = ".xlsx", .pasta = true, .modulo = "contabil"},
        .cartao = {"guia", "NFS-e e ISS retido", "Apura o ISS e cruza com o SPED"},
        .pasta = PASTA_DE_XML,
        .opcoes = {{.chave = "sped", .rotulo = "SPED Contribuições (opcional):", .tipo = TipoOpcao::Arquivo, .largura = 40,
                    .filtro = "SPED (*.txt)"}},
        .notas = {"A NFS-e não tem layout nacional: cada município nomeia os campos do seu jeito. A leitura procura "
                  "ValorServicos, Aliquota, ValorIss e as retenções por nome, em qualquer profundidade — o que aguenta "
                  "padrão diferente sem regra por município.",
                  "Confere três coisas: se o ISS destacado bate com base × alíquota, se a nota foi escriturada no SPED "
                  "com o mesmo valor, e se o tomador reteve o ISS nos itens em que a retenção é a regra usual.",
                  "A obrigação de reter depende da lei do município do tomador. O relatório aponta o caso a examinar; a "
                  "conclusão é sua."},
        .montar = [](const Pedido& p) -> ChamadaDe<ResultadoNfse> {
            // The SPED path is optional: unlike ferramenta_cruzar_sped, a blank field is not
            // refused, and the empty string goes on to apurar_nfse. The trim makes a field holding
            // only spaces count as blank.
            const QString origem = p.arquivos.value(0), destino = p.destino, sped = p.valor("sped").trimmed();
            return executar([=](Contexto& c) { return apurar_nfse(origem, destino, sped, c.progresso()); });
        },
        .apresentar = [](const ResultadoNfse& r, const Pedido&) -> std::optional<Apresentacao> {
            QString resumo = QStringLiteral("%1 nota(s)").arg(r.notas) + SEPARADOR +
                             QStringLiteral("%1 com apontamento").arg(r.apontamentos) + SEPARADOR +
                             QStringLiteral("ISS R$ %1").arg(formatar_centavos(r.iss)) + SEPARADOR +
                             QStringLiteral("retido R$ %1").arg(formatar_centavos(r.retido));
            // The extra paragraph appears only when there is something to examine. It repeats the
            // count because it is read apart from the status line, and it words the cases as
            // points to check, not as tax due.
            if (r.apontamentos)
                resumo += QStringLiteral("\n\n%1 nota(s) com divergência a examinar.\n\nVeja a aba Apontamentos — cada linha diz o "
                                         "motivo.\n\nSão pontos de conferência, não conclusões sobre o tributo devido.")
                              .arg(r.apontamentos);
            if (!r.falhas.isEmpty()) resumo = com_aviso(resumo, QStringLiteral("XML não lidos:"), r.falhas);
            Apresentacao a = lista(resumo, r.arquivo, QStringLiteral("Apuração de ISS"));
            // Findings do raise the warning here, unlike in ferramenta_credito, since a mismatch
            // in the ISS or in the booking calls for action on the notes themselves.
            a.aviso = r.apontamentos > 0 || !r.falhas.isEmpty();
            return a;
        },
    });
}

Ferramenta ferramenta_credito() {
    return declarar<ResultadoCredito>({
        .catalogo = {.chave = "credito", .titulo = "Recuperação de crédito",
                     .subtitulo = "Indícios de PIS/COFINS pago a maior em item monofásico",
                     .etiqueta = "CRÉDITO", .origem = "Pasta ou .zip com os XML", .tipos = {{"XML", "*.xml"}},
                     .sufixo = "creditos", .saida = ".xlsx", .pasta = true, .modulo = "contabil"},
        .cartao = {"dados", "Recuperação de crédito", "Indícios de PIS/COFINS a maior"},
        .pasta = PASTA_DE_XML,
        .opcoes = {{.chave = "pis", .rotulo = "Alíquota PIS (%):", .padrao = "1,65", .largura = 8},
                   {.chave = "cofins", .rotulo = "Alíquota COFINS (%):", .padrao = "7,60", .largura = 8}},
        .notas = {"Procura três indícios: item com NCM monofásico tributado como normal, item monofásico sem CST de "
                  "PIS/COFINS, e CST de PIS diferente do de COFINS no mesmo item.",
                  "O relatório NÃO afirma que há crédito. Lista casos com indício, o motivo de cada um e o valor "
                  "potencial, para exame. A existência do crédito depende do regime, da posição na cadeia, da "
                  "legislação da época e da prova. A tese e a decisão são de quem assina."},
        .montar = [](const Pedido& p) -> ChamadaDe<ResultadoCredito> {
            const QString origem = p.arquivos.value(0), destino = p.destino;
            // The rates are parsed before the job, so it receives plain numbers. The fallbacks
            // 1.65 and 7.6 repeat the defaults shown in the two fields; keep each pair equal, or
            // clearing a field would quietly apply another rate than the one offered.
            const double pis = taxa_digitada(p.valor("pis"), 1.65), cofins = taxa_digitada(p.valor("cofins"), 7.6);
            return executar([=](Contexto& c) { return rastrear_creditos(origem, destino, pis, cofins, c.progresso()); });
        },
        .apresentar = [](const ResultadoCredito& r, const Pedido&) -> std::optional<Apresentacao> {
            // casos counts items and notas counts notes, so the first may exceed the second: two
            // items of one note give 2 cases in 1 note.
            QString resumo = QStringLiteral("%1 item(ns) com indício em %2 nota(s)").arg(r.casos).arg(r.notas) + SEPARADOR +
                             QStringLiteral("potencial estimado R$ ") + formatar_centavos(r.potencial);
            // The caution is attached to the amount on purpose, so the estimate is not shown on
            // its own as a confirmed credit. With no cases there is no amount to qualify and the
            // paragraph is left out.
            if (r.casos)
                resumo += QStringLiteral("\n\n%1 item(ns) com indício de pagamento a maior.\n\nPotencial estimado: R$ %2\n\nO "
                                         "relatório não afirma que há crédito — lista casos a examinar. Leia a primeira aba "
                                         "antes de usar os números.")
                              .arg(r.casos).arg(formatar_centavos(r.potencial));
            resumo = com_aviso(resumo, QStringLiteral("XML não lidos:"), r.falhas);
            Apresentacao a = lista(resumo, r.arquivo, QStringLiteral("Casos a examinar"));
            // An information box: cases are findings to examine, not a failure.
            a.aviso = !r.falhas.isEmpty();
            return a;
        },
    });
}

}  // namespace

// Builds new declarations on each call and returns them by value. The functions that make them
// have internal linkage, so a tool missing from this vector cannot be reached from outside; adding
// one means writing its function and listing it here.
std::vector<Ferramenta> ferramentas_fiscal() {
    std::vector<Ferramenta> v = {ferramenta_chave(),      ferramenta_xml_planilha(), ferramenta_xml_numeracao(),
                                 ferramenta_xml_organizar(), ferramenta_sped_ler(),   ferramenta_sped_comparar()};
    // The remaining SPED tools follow, after the six of the initial list. The vector keeps
    // insertion order, so moving a line changes the order in which callers receive the tools.
    v.push_back(ferramenta_cruzar_sped());
    v.push_back(ferramenta_balancete());

    // The four Reforma tools are kept together, followed by ISS and credit, which brings the
    // vector to 14 entries.
    v.push_back(ferramenta_auditoria_rtc());
    v.push_back(ferramenta_espelho_rtc());
    v.push_back(ferramenta_comparativo_rtc());
    v.push_back(ferramenta_prontidao_rtc());
    v.push_back(ferramenta_nfse());
    v.push_back(ferramenta_credito());
    return v;
}

}  // namespace arquedoc
