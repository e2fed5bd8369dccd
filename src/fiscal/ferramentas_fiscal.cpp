#include "ferramentas.h"

#include "fiscal/tarefas_fiscal.h"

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
    LoteXml lote = processar_xmls(origem, progresso);
    avisar(progresso, QStringLiteral("Montando a planilha..."));
    planilha_de_xmls(lote.notas, destino, incluir_itens);
    ResultadoXmlPlanilha r;
    r.planilha = destino;
    r.notas = std::move(lote.notas);
    r.falhas = std::move(lote.falhas);
    r.total = lote.total;
    r.duplicados = lote.duplicados;
    r.ignorados = std::move(lote.ignorados);
    r.divergentes = std::move(lote.divergentes);
    return r;
}

ResultadoNumeracao _executar_numeracao(const QString& origem, const QString& destino, const Progresso& progresso) {
    const LoteXml lote = processar_xmls(origem, progresso);
    avisar(progresso, QStringLiteral("Conferindo a sequência..."));
    const auto sequencias = conferir_numeracao(lote.notas);
    relatorio_numeracao(sequencias, int(lote.notas.size()), destino);
    ResultadoNumeracao r;
    r.arquivo = destino;
    r.sequencias = int(sequencias.size());
    for (const auto& s : sequencias) r.faltando += s.quantidade_faltando;
    r.notas = int(lote.notas.size());
    return r;
}

ResultadoSpedLer _executar_sped(const QString& arquivo, const QString& destino, bool conferir, const Progresso& progresso) {
    auto leitura = std::make_shared<LeituraSped>(ler_sped(arquivo, progresso));
    ResultadoSpedLer r;
    if (conferir) r.conferencia = conferir_sped(*leitura);
    avisar(progresso, QStringLiteral("Montando a planilha..."));
    planilha_de_sped(*leitura, destino, r.conferencia);
    r.arquivo = destino;
    r.leitura = std::move(leitura);
    return r;
}

ResultadoSpedComparacao _executar_sped_comparacao(const QString& anterior, const QString& novo, const QString& destino,
                                                  const Progresso& progresso) {
    avisar(progresso, QStringLiteral("Lendo o período anterior..."));
    const LeituraSped a = ler_sped(anterior);
    avisar(progresso, QStringLiteral("Lendo o período novo..."));
    const LeituraSped b = ler_sped(novo);
    const ComparacaoSped c = comparar_speds(a, b);
    planilha_de_comparacao(c, destino);
    return {destino, int(c.diferencas.size()), c.total_antes, c.total_depois};
}

QString pasta_organizada(const QString& pasta_origem, const QString& origem_visivel) {
    QString pasta = pasta_origem;
    while (pasta.size() > 1 && pasta.endsWith(QChar('/'))) pasta.chop(1);
    if (eh_temporario(pasta)) {
        const QString nome = nome_sem_extensao(origem_visivel.isEmpty() ? QStringLiteral("compactado") : origem_visivel);
        return QDir(pasta_downloads()).filePath(nome + QStringLiteral(" - organizado"));
    }
    return pasta + QStringLiteral(" - organizado");
}

QString resumo_chave(const RelatorioChave& r) {
    return QStringLiteral("CHAVE VÁLIDA") + SEPARADOR + QStringLiteral("UF: %1").arg(r.uf) + SEPARADOR +
           QStringLiteral("Competência: %1").arg(r.competencia) + SEPARADOR + QStringLiteral("Emitente: %1").arg(r.cnpj_emitente) +
           SEPARADOR + QStringLiteral("Documento: %1   série %2   nº %3").arg(r.modelo, r.serie, r.numero);
}

QString texto_conferencia_chave(const RelatorioChave& r) {
    if (r.chave.isEmpty()) return r.erro.value_or(QString());
    if (r.valida)
        return QStringLiteral("CHAVE VÁLIDA\n\nUF: %1").arg(r.uf) + QString(10, QChar(' ')) +
               QStringLiteral("Competência: %1\nEmitente: %2\nDocumento: %3   série %4   nº %5")
                   .arg(r.competencia, r.cnpj_emitente, r.modelo, r.serie, r.numero);
    return QStringLiteral("CHAVE INVÁLIDA\n\n%1\nDígito informado: %2").arg(r.erro.value_or(QString()), r.digito_informado) +
           SEPARADOR + QStringLiteral("calculado: %1").arg(r.digito_calculado);
}

// ---- Registration --------------------------------------------------------------------

namespace {

Opcao marca(const char* chave, const char* rotulo, bool padrao = true) {
    Opcao o;
    o.chave = QString::fromUtf8(chave);
    o.rotulo = QString::fromUtf8(rotulo);
    o.tipo = TipoOpcao::Marca;
    o.padrao = padrao ? QStringLiteral("sim") : QStringLiteral("não");
    return o;
}

// Warnings of a finished run go under the status line (the command line prints them).
QString com_aviso(QString resumo, const QString& titulo, const QStringList& linhas) {
    if (linhas.isEmpty()) return resumo;
    return resumo + QStringLiteral("\n\n") + titulo + QStringLiteral("\n\n") + linhas.mid(0, 8).join(QChar('\n'));
}

// The presenter of a tool whose operation returns an R.
template <typename R, typename F>
auto apresentador(F mostrar) {
    return [mostrar](const std::any& resultado, const Pedido&) -> std::optional<Apresentacao> {
        const auto* r = std::any_cast<R>(&resultado);
        if (!r) return std::nullopt;
        return mostrar(*r);
    };
}

// The call of a tool that reads its first input into the output path, with the state
// of one check box.
template <typename F>
std::function<Chamada(const Pedido&)> sobre_a_origem(const char* marca, F operacao) {
    return [chave = QString::fromUtf8(marca), operacao](const Pedido& p) {
        const QString origem = p.arquivos.value(0);
        const QString destino = p.destino;
        const bool marcado = p.marcado(chave);
        return Chamada::executar([=](const Progresso& progresso) -> std::any {
            return operacao(origem, destino, marcado, progresso);
        });
    };
}

Apresentacao lista(QString resumo, const QString& arquivo, const QString& titulo) {
    Apresentacao a;
    a.resumo = std::move(resumo);
    // Every detail these tools add under the summary is a list of problems.
    a.aviso = a.resumo.contains(QChar('\n'));
    a.abrir = Apresentacao::Abrir::Lista;
    a.arquivos = QStringList{arquivo};
    a.titulo_lista = titulo;
    return a;
}

void registrar_chave(Registro& registro) {
    Ferramenta f;
    f.chave = QStringLiteral("chave_acesso");
    Opcao o;
    o.chave = QStringLiteral("chave");
    o.rotulo = QStringLiteral("Chave de 44 dígitos:");
    o.largura = 50;
    f.opcoes = {o};
    f.notas = {QStringLiteral("A chave não é um número qualquer: ela carrega UF, competência, CNPJ do emitente, modelo, "
                              "série e número. O dígito verificador acusa chave digitada errada na hora.")};
    f.montar = [](const Pedido& p) {
        const QString chave = p.valor(QStringLiteral("chave"));
        if (chave.trimmed().isEmpty()) return Chamada::invalida(QStringLiteral("Use o botão Conferir ao lado do campo da chave."));
        return Chamada::executar([chave](const Progresso&) -> std::any {
            const RelatorioChave r = validar_chave_acesso(chave);
            if (!r.valida) throw Erro(texto_conferencia_chave(r));
            return r;
        });
    };
    f.apresentar = apresentador<RelatorioChave>([](const RelatorioChave& r) {
        Apresentacao a;
        a.resumo = resumo_chave(r);
        a.abrir = Apresentacao::Abrir::Nada;
        return a;
    });
    registro.registrar(std::move(f));
}

void registrar_xml_planilha(Registro& registro) {
    Ferramenta f;
    f.chave = QStringLiteral("xml_planilha");
    f.opcoes = {marca("itens", "Incluir a aba de itens (produto a produto)")};
    f.notas = {QStringLiteral("A planilha sai com três abas: Notas, Itens e Totais. A aba de totais já traz o somatório por "
                              "competência, situação, CFOP, NCM e emitente — os números de conferência do fechamento."),
               QStringLiteral("Lê pasta, subpastas e por dentro dos .zip. Notas canceladas e denegadas aparecem marcadas e "
                              "ficam fora dos totais.")};
    f.montar = sobre_a_origem("itens", &_executar_xml_planilha);
    f.apresentar = apresentador<ResultadoXmlPlanilha>([](const ResultadoXmlPlanilha& r) {
        int fora = 0;
        std::int64_t autorizado = 0;
        for (const DocumentoFiscal& d : r.notas) {
            if (d.situacao == u"autorizada") autorizado += d.valor_total;
            else ++fora;
        }
        const QString resumo = QStringLiteral("%1 nota(s)").arg(r.notas.size()) + SEPARADOR +
                               QStringLiteral("%1 cancelada(s)/denegada(s)").arg(fora) + SEPARADOR +
                               QStringLiteral("R$ %1 autorizado").arg(formatar_centavos(autorizado)) +
                               resumo_do_lote(r.duplicados, r.ignorados);
        Apresentacao a = lista(resumo + detalhes_do_lote(r.falhas, r.divergentes, r.ignorados), r.planilha,
                               QStringLiteral("Planilha das notas"));
        // Files left out on purpose are not a problem by themselves.
        a.aviso = !r.falhas.isEmpty() || !r.divergentes.isEmpty();
        return a;
    });
    registro.registrar(std::move(f));
}

void registrar_xml_numeracao(Registro& registro) {
    Ferramenta f;
    f.chave = QStringLiteral("xml_numeracao");
    f.notas = {QStringLiteral("A numeração das notas é sequencial por emitente e série. Todo salto na sequência é um "
                              "documento que não chegou."),
               QStringLiteral("O relatório lista, por emitente, a primeira e a última nota recebida e exatamente quais "
                              "números faltam — é o que você cobra do cliente.")};
    f.montar = [](const Pedido& p) {
        const QString origem = p.arquivos.value(0);
        const QString destino = p.destino;
        return Chamada::executar([=](const Progresso& progresso) -> std::any {
            return _executar_numeracao(origem, destino, progresso);
        });
    };
    f.apresentar = apresentador<ResultadoNumeracao>([](const ResultadoNumeracao& r) {
        Apresentacao a;
        a.resumo = QStringLiteral("%1 nota(s)").arg(r.notas) + SEPARADOR + QStringLiteral("%1 sequência(s)").arg(r.sequencias) +
                   SEPARADOR + QStringLiteral("%1 documento(s) faltando").arg(r.faltando);
        a.abrir = Apresentacao::Abrir::Leitor;
        a.arquivos = QStringList{r.arquivo};
        return a;
    });
    registro.registrar(std::move(f));
}

void registrar_xml_organizar(Registro& registro) {
    Ferramenta f;
    f.chave = QStringLiteral("xml_organizar");
    Opcao padrao;
    padrao.chave = QStringLiteral("padrao");
    padrao.rotulo = QStringLiteral("Estrutura de pastas:");
    padrao.tipo = TipoOpcao::Lista;
    padrao.padrao = QStringLiteral("cnpj/competencia/tipo");
    padrao.valores = {QStringLiteral("cnpj/competencia/tipo"), QStringLiteral("competencia/cnpj/tipo"),
                      QStringLiteral("cnpj/competencia/situacao"), QStringLiteral("competencia/tipo"),
                      QStringLiteral("cnpj/competencia")};
    padrao.largura = 30;
    f.opcoes = {padrao, marca("copiar", "Copiar (não mexe nos arquivos originais)")};
    f.notas = {QStringLiteral("O CNPJ e a competência são lidos de dentro do XML, não do nome do arquivo — funciona mesmo "
                              "com o pacote que o cliente mandou sem padrão.")};
    f.montar = [](const Pedido& p) {
        const QString origem = p.arquivos.value(0);
        const QString destino = pasta_organizada(origem, p.origem_visivel);
        const QString estrutura = p.valor(QStringLiteral("padrao"));
        const bool copiar = p.marcado(QStringLiteral("copiar"));
        return Chamada::executar([=](const Progresso& progresso) -> std::any {
            return organizar_xmls(origem, destino, estrutura, copiar, progresso);
        });
    };
    f.apresentar = apresentador<ResultadoOrganizacao>([](const ResultadoOrganizacao& r) {
        Apresentacao a;
        QStringList avisos = r.falhas;
        avisos << r.mensagens_erro;
        a.resumo = com_aviso(QStringLiteral("%1 arquivo(s) organizados em %2").arg(r.organizados).arg(r.pasta) +
                                 resumo_do_lote(0, r.ignorados),
                             QStringLiteral("XML não organizados:"), avisos) +
                   detalhes_do_lote({}, r.divergentes, r.ignorados);
        a.aviso = !avisos.isEmpty() || !r.divergentes.isEmpty();
        a.abrir = Apresentacao::Abrir::Pasta;
        a.arquivos = QStringList{r.pasta};
        return a;
    });
    registro.registrar(std::move(f));
}

void registrar_sped_ler(Registro& registro) {
    Ferramenta f;
    f.chave = QStringLiteral("sped_ler");
    f.opcoes = {marca("conferir", "Conferir a estrutura (blocos e contadores de registro)")};
    f.notas = {QStringLiteral("A planilha sai com três abas: Resumo com a identificação da empresa e as divergências "
                              "encontradas, Blocos com a contagem por registro, e Registros com os campos linha a linha."),
               QStringLiteral("A conferência compara o que os registros de encerramento declaram com o que o arquivo "
                              "realmente tem — é o erro que o validador da Receita rejeita.")};
    f.montar = sobre_a_origem("conferir", &_executar_sped);
    f.apresentar = apresentador<ResultadoSpedLer>([](const ResultadoSpedLer& r) -> std::optional<Apresentacao> {
        if (!r.leitura) return std::nullopt;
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
        if (r.conferencia)
            resumo = com_aviso(resumo, QStringLiteral("Divergências na estrutura:"), r.conferencia->problemas);
        return lista(resumo, r.arquivo, QStringLiteral("SPED em planilha"));
    });
    registro.registrar(std::move(f));
}

void registrar_sped_comparar(Registro& registro) {
    Ferramenta f;
    f.chave = QStringLiteral("sped_comparar");
    f.notas = {QStringLiteral("Escolha dois arquivos do SPED, do período mais antigo para o mais novo. O relatório mostra "
                              "quais registros aumentaram, diminuíram ou sumiram de um período para o outro.")};
    f.montar = [](const Pedido& p) {
        if (p.arquivos.size() != 2) return Chamada::invalida(QStringLiteral("Escolha dois arquivos do SPED."));
        const QString a = p.arquivos.at(0), b = p.arquivos.at(1), destino = p.destino;
        return Chamada::executar([=](const Progresso& progresso) -> std::any {
            return _executar_sped_comparacao(a, b, destino, progresso);
        });
    };
    f.apresentar = apresentador<ResultadoSpedComparacao>([](const ResultadoSpedComparacao& r) {
        return lista(QStringLiteral("%1 registro(s) mudaram").arg(r.diferencas) + SEPARADOR +
                         QStringLiteral("%1 → %2 linhas").arg(r.total_antes).arg(r.total_depois),
                     r.arquivo, QStringLiteral("Comparação de competências"));
    });
    registro.registrar(std::move(f));
}

}  // namespace

void registrar_ferramentas_fiscal(Registro& registro) {
    registrar_chave(registro);
    registrar_xml_planilha(registro);
    registrar_xml_numeracao(registro);
    registrar_xml_organizar(registro);
    registrar_sped_ler(registro);
    registrar_sped_comparar(registro);
}

}  // namespace arquedoc
