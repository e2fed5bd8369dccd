// The tools of this subsystem, as the catalogue lists them.
#include "ferramentas.h"

#include "app/tarefa.h"
#include "banking/conciliacao.h"
#include "banking/extrato.h"
#include "banking/repasse.h"
#include "banking/rotina.h"
#include "comum/arquivos.h"
#include "comum/constantes.h"
#include "comum/numeros.h"

#include <QDir>
#include <cmath>

namespace arquedoc {

namespace {

// ---- Statements and ledgers -------------------------------------------------------------

struct ResultadoExtrato {
    // The part of a reading that the ending needs once the output is written: counts and messages,
    // not the entries themselves. Three tools share it (spreadsheet, OFX and cash book), so a
    // field added here reaches all of their endings through apresentar_extrato.
    QString arquivo;
    int lancamentos = 0;
    // Counted apart from lancamentos, so 40 entries and 3 balance lines are shown as 40 and 3, not
    // as 43.
    int linhas_de_saldo = 0;
    // Both lists are kept whole, because their sizes are printed as totals. Shortening them for
    // display is left to apresentar_extrato.
    QStringList sem_data;
    QStringList divergencias;
};

// Callers pass the writing call itself as the second argument, so the output file is written
// before this body runs, and an exception while writing means no result is built.
ResultadoExtrato resultado_de(const LeituraExtrato& l, const QString& arquivo) {
    // The braces fill ResultadoExtrato by position. The last two fields have the same type, so
    // swapping them in the struct would still compile and put the messages under the wrong
    // headings. The int() is required: a size_t may not be narrowed to int inside braces.
    return {arquivo, int(l.lancamentos.size()), l.linhas_de_saldo, l.sem_data, l.divergencias};
}

// The generic ending, with what was left out or does not add up under it.
std::optional<Apresentacao> apresentar_extrato(const ResultadoExtrato& r, const Pedido&) {
    // Builds the text in two layers: a one-line summary, then a detail block that exists when
    // something was left out or does not add up. Balance lines appear in the summary alone and do
    // not raise the warning, since leaving them out is the normal case.
    Apresentacao a;
    a.resumo = resumo_generico(r.arquivo) + SEPARADOR + QStringLiteral("%1 lançamento(s)").arg(r.lancamentos);
    if (r.linhas_de_saldo) a.resumo += SEPARADOR + QStringLiteral("%1 linha(s) de saldo fora dos totais").arg(r.linhas_de_saldo);
    QStringList detalhes;
    if (!r.divergencias.isEmpty()) {
        // The heading carries the full count while at most eight messages follow. With 12
        // divergences it says 12 and lists the first 8; with 3, mid() simply returns the 3.
        detalhes << QStringLiteral("%1 lançamento(s) não batem com o saldo impresso:").arg(r.divergencias.size())
                 << r.divergencias.mid(0, 8);
    }
    if (!r.sem_data.isEmpty()) {
        // The empty string becomes a blank line after the join and separates the two blocks. It is
        // added when divergences came first, so a block that stands alone does not start with a
        // gap.
        if (!detalhes.isEmpty()) detalhes << QString();
        detalhes << QStringLiteral("%1 linha(s) com valor e sem data ficaram fora:").arg(r.sem_data.size())
                 << r.sem_data.mid(0, 8);
    }
    // detalhes is empty exactly when both lists are, so this one test decides both the extra text
    // and the warning flag.
    if (!detalhes.isEmpty()) {
        a.resumo += QStringLiteral("\n\n") + detalhes.join(QChar('\n'));
        a.aviso = true;
    }
    a.abrir = Apresentacao::Abrir::Lista;
    a.arquivos = QStringList{r.arquivo};
    a.titulo_lista = QStringLiteral("Arquivo gerado");
    return a;
}

// This and ESCOLHA_DOIS below are built during static initialisation. The functions that copy them
// into a tool must therefore run after this file's globals exist, not from the static initialiser
// of another source file.
const QString NOTA_OCR = QStringLiteral("Extrato digitalizado não funciona: não tem texto para ler. Aplique o OCR antes.");

Ferramenta ferramenta_extrato_planilha() {
    // The type given to declarar is also the one that montar's ChamadaDe carries and that
    // apresentar receives. The three have to change together, here and in the other tools below.
    return declarar<ResultadoExtrato>({
        .catalogo = {.chave = "extrato_planilha", .titulo = "Extrato para planilha",
                     .subtitulo = "Data, histórico, valor e saldo, com resumo de créditos e débitos",
                     .etiqueta = "BANCO", .origem = "Extrato em PDF", .tipos = {{"PDF", "*.pdf"}},
                     .sufixo = "extrato", .saida = ".xlsx", .modulo = "contabil"},
        .cartao = {"banco", "Extrato para planilha", "Data, histórico, valor e saldo"},
        .notas = {"O reconhecimento é feito pela posição da data e do valor em cada linha, o que aguenta variação "
                  "de espaçamento sem regra por banco.",
                  NOTA_OCR},
        .montar = [](const Pedido& p) -> ChamadaDe<ResultadoExtrato> {
            // value(0) gives an empty string when no file was chosen, where operator[] would be
            // out of range.
            const QString origem = p.arquivos.value(0), destino = p.destino;
            // The task captures its own copies of origem and destino. p is a reference that
            // belongs to the caller, so what the task needs is taken out of it first and p itself
            // is not used inside.
            return executar([=](Contexto& c) {
                // Has to come before the reading and the writing: the last step writes to destino,
                // so source and destination must be told apart while the source is still intact.
                verificar_saida_distinta({origem}, destino);
                const LeituraExtrato l = ler_movimento(origem, c.progresso());
                // l is used twice: once to write the sheets and once for the counts, so the
                // numbers on screen and the rows in the file come from the same reading.
                return resultado_de(l, planilha_de_extrato(l, destino));
            });
        },
        .apresentar = apresentar_extrato,
    });
}

// Reads a text option, treating blanks as not filled in. " 123 " gives "123", while an empty field
// or one holding just spaces gives padrao.
QString campo_ou(const Pedido& p, const char* chave, const char* padrao) {
    const QString v = p.valor(QString::fromUtf8(chave)).trimmed();
    return v.isEmpty() ? QString::fromUtf8(padrao) : v;
}

Ferramenta ferramenta_extrato_ofx() {
    return declarar<ResultadoExtrato>({
        .catalogo = {.chave = "extrato_ofx", .titulo = "Extrato para OFX",
                     .subtitulo = "Formato que o sistema contábil importa direto", .etiqueta = "BANCO",
                     .origem = "Extrato em PDF", .tipos = {{"PDF", "*.pdf"}}, .sufixo = "extrato",
                     .saida = ".ofx", .modulo = "contabil"},
        .cartao = {"banco", "Extrato para OFX", "O sistema contábil importa direto"},
        .opcoes = {{.chave = "banco", .rotulo = "Código do banco:", .padrao = "000", .largura = 8},
                   {.chave = "conta", .rotulo = "Conta:", .padrao = "00000-0", .largura = 14}},
        .notas = {"O OFX é o formato que Domínio, Alterdata, Contmatic e os demais importam direto, dispensando "
                  "digitação de lançamento."},
        .montar = [](const Pedido& p) -> ChamadaDe<ResultadoExtrato> {
            const QString origem = p.arquivos.value(0), destino = p.destino;
            // The same two defaults appear as .padrao in the options above and as default
            // arguments of gerar_ofx. They are repeated here for a field the user has cleared, so
            // a change to one must be made in all three places.
            const QString banco = campo_ou(p, "banco", "000"), conta = campo_ou(p, "conta", "00000-0");
            return executar([=](Contexto& c) {
                verificar_saida_distinta({origem}, destino);
                const LeituraExtrato l = ler_movimento(origem, c.progresso());
                // The OFX is built from the entries alone. Lines without a date and balance
                // mismatches do not go into it, but they still reach the user, because
                // resultado_de takes them from the full reading.
                return resultado_de(l, gerar_ofx(l.lancamentos, destino, banco, conta));
            });
        },
        .apresentar = apresentar_extrato,
    });
}

// Accepts exactly the values offered in the tool's list and turns the rest into 3, the list's
// default. "10" gives 10; an empty value, "2" or "5 " with a trailing space gives 3. A new choice
// in the list must be added here as well, or it would silently act as 3.
int tolerancia_de(const QString& v) {
    if (v == u"0" || v == u"1" || v == u"3" || v == u"5" || v == u"10") return v.toInt();
    return 3;
}

// Serves as the error text and, without its last character, as the start of a note. That character
// must remain a full stop, because the note puts its own ". " in that place.
const QString ESCOLHA_DOIS =
    QStringLiteral("Escolha dois arquivos: primeiro o extrato do banco, depois o razão ou a planilha do sistema.");

Ferramenta ferramenta_conciliar() {
    return declarar<ResultadoConciliacao>({
        .catalogo = {.chave = "conciliar", .titulo = "Conciliação bancária",
                     .subtitulo = "Compara o extrato com o razão e aponta o que sobra dos dois lados",
                     .etiqueta = "BANCO", .origem = "Extrato e razão, nesta ordem",
                     .tipos = {{"Extrato ou planilha", "*.pdf *.xlsx *.csv"}}, .sufixo = "conciliacao",
                     .saida = ".xlsx", .varios = true, .modulo = "contabil",
                     // One file gets this tool's own message, not the generic one.
                     .minimo_arquivos = 1},
        .cartao = {"conciliar", "Conciliação bancária", "Aponta o que sobra dos dois lados"},
        .opcoes = {{.chave = "tolerancia", .rotulo = "Tolerância de data:", .tipo = TipoOpcao::Lista, .padrao = "3",
                    .escolhas = {{"0", "mesmo dia"}, {"1", "1 dia"}, {"3", "3 dias"}, {"5", "5 dias"}, {"10", "10 dias"}},
                    .largura = 12}},
        .notas = {ESCOLHA_DOIS.left(ESCOLHA_DOIS.size() - 1) + QStringLiteral(". Aceita PDF, XLSX e CSV misturados."),
                  "O casamento é por valor, com a folga de data escolhida — o crédito que o banco lança num dia e o "
                  "sistema no seguinte continua batendo."},
        .montar = [](const Pedido& p) -> ChamadaDe<ResultadoConciliacao> {
            // Exactly two files are needed, so one file and three files get the same message.
            // minimo_arquivos is 1 above so that a single file gets as far as this test.
            if (p.arquivos.size() != 2) return Chamada::invalida(ESCOLHA_DOIS);
            // The order of choice gives the files their roles: the first is the bank's side and
            // the second the system's. Swapping them would swap the "só no banco" and "só no
            // sistema" counts in the ending.
            const QString extrato = p.arquivos[0], razao = p.arquivos[1], destino = p.destino;
            const int tolerancia = tolerancia_de(p.valor("tolerancia"));
            return executar([=](Contexto& c) {
                // Both inputs are passed, since the result must not land on either of them.
                verificar_saida_distinta({extrato, razao}, destino);
                return executar_conciliacao(extrato, razao, destino, tolerancia, c.progresso());
            });
        },
        .apresentar = [](const ResultadoConciliacao& r, const Pedido&) -> std::optional<Apresentacao> {
            Apresentacao a;
            // Each arg() call applies to its own literal before the pieces are joined, so every
            // piece can use %1. In the last one the second % is followed by a space, which Qt does
            // not take as a marker, so it stays as the percent sign. The cast to qlonglong makes
            // the number print as an integer.
            a.resumo = QStringLiteral("%1 conciliado(s)").arg(r.conciliados.size()) + SEPARADOR +
                       QStringLiteral("%1 só no banco").arg(r.so_banco.size()) + SEPARADOR +
                       QStringLiteral("%1 só no sistema").arg(r.so_sistema.size()) + SEPARADOR +
                       QStringLiteral("%1% do extrato").arg(qlonglong(arredondar_inteiro_par(r.percentual)));
            // One unmatched entry on either side is enough for the warning, whatever the
            // percentage shows.
            a.aviso = !r.so_banco.empty() || !r.so_sistema.empty();
            a.abrir = Apresentacao::Abrir::Lista;
            a.arquivos = QStringList{r.arquivo};
            a.titulo_lista = QStringLiteral("Conciliação");
            return a;
        },
    });
}

Ferramenta ferramenta_livro_caixa() {
    return declarar<ResultadoExtrato>({
        .catalogo = {.chave = "livro_caixa", .titulo = "Livro caixa",
                     .subtitulo = "Entradas, saídas e saldo acumulado a partir do extrato", .etiqueta = "BANCO",
                     .origem = "Extrato em PDF ou planilha", .tipos = {{"Extrato", "*.pdf *.xlsx *.csv"}},
                     .sufixo = "livro caixa", .saida = ".xlsx", .modulo = "contabil"},
        .cartao = {"planilha", "Livro caixa", "Entradas, saídas e saldo acumulado"},
        .notas = {"Monta entradas, saídas e saldo acumulado linha a linha, a partir do extrato ou de uma planilha "
                  "de lançamentos."},
        .montar = [](const Pedido& p) -> ChamadaDe<ResultadoExtrato> {
            const QString origem = p.arquivos.value(0), destino = p.destino;
            return executar([=](Contexto& c) {
                verificar_saida_distinta({origem}, destino);
                const LeituraExtrato l = ler_movimento(origem, c.progresso());
                // The cash book receives just the entries. The ending still lists the undated
                // lines, which tells the user which movements the running balance does not
                // include.
                return resultado_de(l, livro_caixa(l.lancamentos, destino));
            });
        },
        .apresentar = apresentar_extrato,
    });
}

// Builds the options from the export table, so a format added there shows up in the list with no
// edit here. The code is what comes back in p.valor("formato"); the label is for display.
std::vector<Escolha> escolhas_de_formato() {
    std::vector<Escolha> v;
    for (const FormatoExportacao& f : FORMATOS_EXPORTACAO) v.push_back({f.codigo, f.rotulo});
    return v;
}

Ferramenta ferramenta_exportar_contabil() {
    return declarar<ResultadoExportacao>({
        .catalogo = {.chave = "exportar_contabil", .titulo = "Exportar lançamentos",
                     .subtitulo = "Arquivo de importação para o sistema contábil", .etiqueta = "BANCO",
                     .origem = "Extrato em PDF ou planilha", .tipos = {{"Extrato", "*.pdf *.xlsx *.csv"}},
                     .sufixo = "importacao", .saida = ".csv", .modulo = "contabil"},
        .cartao = {"planilha", "Exportar lançamentos", "Arquivo para o sistema contábil"},
        .opcoes = {{.chave = "formato", .rotulo = "Formato:", .tipo = TipoOpcao::Lista, .padrao = "csv",
                    .escolhas = escolhas_de_formato(), .largura = 36},
                   {.chave = "conta_debito", .rotulo = "Conta de débito:", .largura = 16},
                   {.chave = "conta_credito", .rotulo = "Conta de crédito:", .largura = 16}},
        .notas = {"Saem os formatos abertos mais aceitos. O mapeamento fino de conta muda de sistema para sistema — "
                  "confira o manual de importação do seu antes de subir o arquivo em produção."},
        .montar = [](const Pedido& p) -> ChamadaDe<ResultadoExportacao> {
            const QString origem = p.arquivos.value(0);
            const QString formato = p.valor("formato").isEmpty() ? QStringLiteral("csv") : p.valor("formato");
            // The path is settled from the format before the task starts. The check and the export
            // then use this same path rather than p.destino, which was suggested under the
            // catalogue's ".csv".
            const QString destino = destino_da_exportacao(p.destino, formato);
            // Unlike the bank and account of the OFX tool, these have no default: a blank field is
            // passed on as an empty string.
            const QString debito = p.valor("conta_debito").trimmed(), credito = p.valor("conta_credito").trimmed();
            return executar([=](Contexto& c) {
                verificar_saida_distinta({origem}, destino);
                // The reading is a temporary, so its vector is moved into l rather than copied.
                const std::vector<Lancamento> l = ler_movimento(origem, c.progresso()).lancamentos;
                return exportar_para_contabil(l, destino, formato, debito, credito, {}, c.progresso());
            });
        },
        .apresentar = [](const ResultadoExportacao& r, const Pedido&) -> std::optional<Apresentacao> {
            Apresentacao a;
            // OFX gets the generic ending and the plain list title below, while the other formats
            // are described as import files with their count and code. The two tests on r.formato
            // must stay in agreement.
            if (r.formato == u"ofx") a.resumo = resumo_generico(r.arquivo);
            else a.resumo = QStringLiteral("%1 lançamento(s) exportado(s) no formato %2").arg(r.lancamentos).arg(r.formato);
            a.abrir = Apresentacao::Abrir::Lista;
            a.arquivos = QStringList{r.arquivo};
            a.titulo_lista = r.formato == u"ofx" ? QStringLiteral("Arquivo gerado") : QStringLiteral("Arquivo de importação");
            return a;
        },
    });
}

// ---- Marketplace payouts ----------------------------------------------------------------

Ferramenta ferramenta_repasse() {
    return declarar<ResultadoRepasse>({
        .catalogo = {.chave = "repasse", .titulo = "Repasse de marketplace",
                     .subtitulo = "Venda, comissão, frete e líquido, com conferência por pedido",
                     .etiqueta = "BANCO", .origem = "Relatório de repasse (CSV ou XLSX)",
                     .tipos = {{"Relatório", "*.csv *.xlsx"}}, .sufixo = "repasse", .saida = ".xlsx",
                     .modulo = "contabil"},
        .cartao = {"dados", "Repasse de marketplace", "Venda, comissão, frete e líquido"},
        .notas = {"Aceita o relatório do Mercado Livre, Shopee, Amazon e semelhantes, em CSV ou Excel. As colunas são "
                  "reconhecidas pelo texto do cabeçalho, então mudança de layout não quebra a leitura.",
                  "O relatório separa venda bruta, comissão, frete e imposto, e confere pedido a pedido se o líquido "
                  "recebido bate com a conta. As linhas que não batem saem destacadas numa aba própria — é onde "
                  "aparece a taxa cobrada a mais."},
        .montar = [](const Pedido& p) -> ChamadaDe<ResultadoRepasse> {
            const QString origem = p.arquivos.value(0), destino = p.destino;
            return executar([=](Contexto& c) {
                verificar_saida_distinta({origem}, destino);
                return relatorio_repasse(origem, destino, c.progresso());
            });
        },
        .apresentar = [](const ResultadoRepasse& r, const Pedido&) -> std::optional<Apresentacao> {
            // Average fee as a share of gross sales: a tarifa of 30 on a bruto of 200 gives 15. A
            // report with no gross sales shows 0 instead of dividing by zero.
            const double taxa = r.bruto == 0 ? 0.0 : r.tarifa / r.bruto * 100.0;
            Apresentacao a;
            a.resumo = QStringLiteral("%1 lançamento(s)").arg(r.lancamentos) + SEPARADOR +
                       QStringLiteral("%1 pedido(s)").arg(r.pedidos) + SEPARADOR +
                       QStringLiteral("taxa média %1%").arg(formatar_ponto(taxa, 1)) + SEPARADOR +
                       QStringLiteral("%1 divergência(s)").arg(r.divergentes);
            if (r.divergentes) {
                // arg() binds before +=, so it fills the marker of this literal alone and leaves
                // the summary already built untouched.
                a.resumo += QStringLiteral("\n\n%1 lançamento(s) em que o líquido recebido não bate com venda menos "
                                           "taxas.\n\nVeja a aba Divergências da planilha.")
                                .arg(r.divergentes);
                a.aviso = true;
            }
            a.abrir = Apresentacao::Abrir::Lista;
            a.arquivos = QStringList{r.arquivo};
            a.titulo_lista = QStringLiteral("Repasse conferido");
            return a;
        },
    });
}

// ---- Routine documents ------------------------------------------------------------------

QString pasta_dos_separados(const QString& origem) {
    // For folha.pdf this names a folder "folha - separados" next to the source. filePath() just
    // joins the names and creates nothing on disk.
    return QDir(pasta_de(origem)).filePath(nome_sem_extensao(origem) + QStringLiteral(" - separados"));
}

Ferramenta ferramenta_separar_documento() {
    return declarar<ResultadoSeparacao>({
        .catalogo = {.chave = "separar_documento", .titulo = "Separar por CPF ou CNPJ",
                     .subtitulo = "Um PDF com trezentos holerites vira trezentos arquivos",
                     .etiqueta = "ROTINA", .origem = "Documento único (PDF)", .tipos = {{"PDF", "*.pdf"}},
                     .sufixo = "separados", .saida = ".pdf", .sem_destino = true, .modulo = "contabil"},
        .cartao = {"separar", "Separar por CPF ou CNPJ", "Um PDF vira trezentos holerites"},
        .opcoes = {{.chave = "tipo", .rotulo = "Separar por:", .tipo = TipoOpcao::Lista, .padrao = "CPF",
                    .escolhas = escolhas_iguais({"CPF", "CNPJ"}), .largura = 10}},
        .notas = {"Cada página é lida, o documento identificado, e as páginas do mesmo titular saem juntas num arquivo "
                  "nomeado pelo número.",
                  "Serve para holerite, informe de rendimentos e qualquer lote que chegue num PDF único. Se o arquivo "
                  "for digitalizado, aplique o OCR antes."},
        .montar = [](const Pedido& p) -> ChamadaDe<ResultadoSeparacao> {
            const QString origem = p.arquivos.value(0);
            // The output is a folder of several files, so the catalogue sets sem_destino and
            // p.destino is not read. The folder follows from the source name, which means a second
            // run on the same file points to the same folder.
            const QString pasta = pasta_dos_separados(origem);
            const QString tipo = p.valor("tipo").isEmpty() ? QStringLiteral("CPF") : p.valor("tipo");
            return executar([=](Contexto& c) { return separar_por_documento(origem, pasta, tipo, c.progresso()); });
        },
        .apresentar = [](const ResultadoSeparacao& r, const Pedido&) -> std::optional<Apresentacao> {
            Apresentacao a;
            a.resumo = QStringLiteral("%1 documento(s) diferente(s)").arg(r.documentos) + SEPARADOR +
                       QStringLiteral("%1 arquivo(s)").arg(r.arquivos.size()) + SEPARADOR +
                       QStringLiteral("%1 página(s) sem identificação").arg(r.sem_identificacao);
            a.abrir = Apresentacao::Abrir::Lista;
            // Limits the list, not the result: with 300 files the summary says 300 and the list
            // shows the first 40.
            a.arquivos = r.arquivos.mid(0, 40);
            a.titulo_lista = QStringLiteral("Documentos separados");
            return a;
        },
    });
}

Ferramenta ferramenta_guias() {
    return declarar<ResultadoGuias>({
        .catalogo = {.chave = "guias", .titulo = "Ler guias e comprovantes",
                     .subtitulo = "DARF, DAS, GPS e GARE em planilha com código, período e valor",
                     .etiqueta = "ROTINA", .origem = "Guias em PDF", .tipos = {{"PDF", "*.pdf"}},
                     .sufixo = "guias", .saida = ".xlsx", .varios = true, .modulo = "contabil"},
        .cartao = {"guia", "Ler guias e comprovantes", "DARF, DAS, GPS e GARE em planilha"},
        .notas = {"Lê DARF, DAS, GPS e GARE, extraindo tipo, CNPJ, código de receita, período de apuração, vencimento "
                  "e valor para uma planilha.",
                  "O reconhecimento é por padrão de texto: guia com layout muito fora do comum pode vir com campo em "
                  "branco. Confira antes de usar como base de pagamento."},
        .montar = [](const Pedido& p) -> ChamadaDe<ResultadoGuias> {
            const QStringList arquivos = p.arquivos;
            const QString destino = p.destino;
            return executar([=](Contexto& c) {
                // The whole list of inputs is checked, because any one of the chosen PDFs could be
                // the file named as destination.
                verificar_saida_distinta(arquivos, destino);
                return ler_guias(arquivos, destino, c.progresso());
            });
        },
        .apresentar = [](const ResultadoGuias& r, const Pedido&) -> std::optional<Apresentacao> {
            Apresentacao a;
            a.resumo = QStringLiteral("%1 de %2 guia(s) lida(s)").arg(r.lidas).arg(r.total);
            // Files without text are named, up to eight of them, so that the user knows which ones
            // need OCR. The count beside them is the full one.
            if (!r.sem_dados.isEmpty()) {
                a.resumo += SEPARADOR + QStringLiteral("%1 sem texto").arg(r.sem_dados.size()) +
                            QStringLiteral("\n\nSem texto (aplique o OCR antes):\n") + r.sem_dados.mid(0, 8).join(QChar('\n'));
                a.aviso = true;
            }
            a.abrir = Apresentacao::Abrir::Lista;
            a.arquivos = QStringList{r.arquivo};
            a.titulo_lista = QStringLiteral("Guias em planilha");
            return a;
        },
    });
}

Ferramenta ferramenta_certidoes() {
    return declarar<ResultadoCertidoes>({
        .catalogo = {.chave = "certidoes", .titulo = "Controle de certidões",
                     .subtitulo = "Validade, dias restantes e aviso do que está por vencer",
                     .etiqueta = "ROTINA", .origem = "Certidões em PDF", .tipos = {{"PDF", "*.pdf"}},
                     .sufixo = "certidoes", .saida = ".xlsx", .varios = true, .modulo = "contabil"},
        .cartao = {"certidao", "Controle de certidões", "Validade e aviso de vencimento"},
        .notas = {"Identifica o órgão emissor, lê a data de validade e calcula quantos dias faltam, marcando as "
                  "vencidas e as que vencem em até 30 dias."},
        .montar = [](const Pedido& p) -> ChamadaDe<ResultadoCertidoes> {
            const QStringList arquivos = p.arquivos;
            const QString destino = p.destino;
            return executar([=](Contexto& c) {
                verificar_saida_distinta(arquivos, destino);
                return controle_certidoes(arquivos, destino, c.progresso());
            });
        },
        .apresentar = [](const ResultadoCertidoes& r, const Pedido&) -> std::optional<Apresentacao> {
            Apresentacao a;
            a.resumo = QStringLiteral("%1 certidão(ões)").arg(r.total) + SEPARADOR +
                       QStringLiteral("%1 vencida(s)").arg(r.vencidas) + SEPARADOR +
                       QStringLiteral("%1 vencendo").arg(r.vencendo) + SEPARADOR +
                       QStringLiteral("%1 válida(s)").arg(r.validas);
            // Expired and soon-to-expire certificates both raise the warning, and the sentence
            // gives both numbers even when one is zero. The 30 days are fixed text here and in the
            // note above, so they must match the window that controle_certidoes applies.
            if (r.vencidas || r.vencendo) {
                a.resumo += QStringLiteral("\n\n%1 certidão(ões) vencida(s) e %2 vencendo nos próximos 30 dias.")
                                .arg(r.vencidas)
                                .arg(r.vencendo);
                a.aviso = true;
            }
            a.abrir = Apresentacao::Abrir::Lista;
            a.arquivos = QStringList{r.arquivo};
            a.titulo_lista = QStringLiteral("Controle de certidões");
            return a;
        },
    });
}

Ferramenta ferramenta_painel_falta() {
    return declarar<PainelFalta>({
        .catalogo = {.chave = "painel_falta", .titulo = "Painel do que falta",
                     .subtitulo = "Quais clientes ainda não entregaram documento da competência",
                     .etiqueta = "ROTINA", .origem = "Pasta com as pastas dos clientes",
                     .tipos = {{"Todos", "*.*"}}, .sufixo = "pendencias", .saida = ".pdf", .pasta = true,
                     .modulo = "contabil"},
        .cartao = {"falta", "Painel do que falta", "Quem ainda não entregou a competência"},
        .pasta = {.rotulo = "%1 cliente(s)", .clientes = true},
        .opcoes = {{.chave = "competencia", .rotulo = "Competência:", .largura = 14},
                   {.chave = "esperado", .rotulo = "Documentos esperados:", .padrao = "xml, extrato, guia", .largura = 30}},
        .notas = {"Aponte a pasta que contém uma subpasta por cliente. A competência é procurada no nome das subpastas "
                  "e dos arquivos — use o mesmo formato que você usa, por exemplo 03-2026."},
        .montar = [](const Pedido& p) -> ChamadaDe<PainelFalta> {
            const QString competencia = p.valor("competencia").trimmed();
            // The period has no default, and a field of spaces counts as empty. Refusing here
            // means that no task is started and no folder is scanned.
            if (competencia.isEmpty()) return Chamada::invalida(QStringLiteral("Informe a competência, por exemplo 03-2026."));
            QStringList esperado;
            // Splits at commas, trims the pieces and drops blank ones: "xml, , guia" gives "xml"
            // and "guia". Upper and lower case are left as typed.
            for (const QString& e : p.valor("esperado").split(QChar(',')))
                if (!e.trimmed().isEmpty()) esperado << e.trimmed();
            // Reached when the field is blank or holds just commas. An empty list would leave
            // nothing to look for, so the same three names as the option's .padrao are used; keep
            // the two in step.
            if (esperado.isEmpty()) esperado = {"xml", "extrato", "guia"};
            // Here the first "file" is the folder that holds the clients' subfolders, as .pasta in
            // the catalogue declares.
            const QString pasta = p.arquivos.value(0), destino = p.destino;
            return executar([=](Contexto& c) {
                // Two stages share one result: the scan fills r, then the report is written from
                // it. r.arquivo is set last, from the report's return value, and the ending
                // depends on it to know what to open.
                PainelFalta r = painel_do_que_falta(pasta, competencia, esperado, c.progresso());
                avisar(c.progresso(), QStringLiteral("Montando o relatório..."));
                r.arquivo = relatorio_do_que_falta(r, destino);
                return r;
            });
        },
        .apresentar = [](const PainelFalta& r, const Pedido&) -> std::optional<Apresentacao> {
            Apresentacao a;
            a.resumo = QStringLiteral("%1 cliente(s) em dia").arg(r.completos) + SEPARADOR +
                       QStringLiteral("%1 com pendência").arg(r.pendentes) + SEPARADOR + r.competencia;
            // The result is a PDF meant to be read at once, so it opens in the reader instead of a
            // file list and needs no list title.
            a.abrir = Apresentacao::Abrir::Leitor;
            a.arquivos = QStringList{r.arquivo};
            return a;
        },
    });
}

}  // namespace

// The one function here visible outside this file. The builders above are in an unnamed namespace,
// so a new tool stays out of reach until it is added below. The vector keeps the order of the
// calls: five statement tools, the marketplace payout, then four for routine documents. Each call
// builds the tools anew.
std::vector<Ferramenta> ferramentas_banking() {
    std::vector<Ferramenta> v;
    v.push_back(ferramenta_extrato_planilha());
    v.push_back(ferramenta_extrato_ofx());
    v.push_back(ferramenta_conciliar());
    v.push_back(ferramenta_livro_caixa());
    v.push_back(ferramenta_exportar_contabil());
    v.push_back(ferramenta_repasse());
    v.push_back(ferramenta_separar_documento());
    v.push_back(ferramenta_guias());
    v.push_back(ferramenta_certidoes());
    v.push_back(ferramenta_painel_falta());
    return v;
}

}  // namespace arquedoc
