/*
 * Reads a spreadsheet of cases, one per row, and writes a report with totals, groupings by court
 * and by subject, and the list of cases. The work runs in a fixed order: find the header row,
 * match columns to fields by words in their titles, turn each row that has a case number into a
 * ProcessoCarteira, then compute and write. The checks on the input come before the output
 * workbook is created. The figures and sheets are all fed from that one list of cases, so a row
 * without a number counts in none of them and is mentioned in the closing note instead.
 */
#include "legal/jurimetria.h"

#include "comum/erro.h"
#include "comum/execucao.h"
#include "comum/numeros.h"
#include "comum/planilha.h"

#include <QHash>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>

namespace arquedoc {

namespace {

enum Campo { PROCESSO, VARA, MATERIA, CLIENTE, DISTRIBUICAO, ENCERRAMENTO, RESULTADO, VALOR, CAMPOS };

// The words that recognise each field in a lower-cased column title.
const char* const* palavras_do_campo(int campo) {
    // Accented and plain spellings are both listed because the title is only lower-cased, not
    // stripped of accents. Each list ends in nullptr, where the search stops.
    static const char* const processo[] = {"processo", "número", "numero", nullptr};
    static const char* const vara[] = {"vara", "juízo", "juizo", "órgão", "orgao", nullptr};
    static const char* const materia[] = {"matéria", "materia", "assunto", "área", "area", nullptr};
    static const char* const cliente[] = {"cliente", "parte", nullptr};
    static const char* const distribuicao[] = {"distribuição", "distribuicao", "início", "inicio", "ajuizamento",
                                               "entrada", nullptr};
    static const char* const encerramento[] = {"encerramento", "baixa", "trânsito", "transito", "fim",
                                               "conclusão", "conclusao", nullptr};
    static const char* const resultado[] = {"resultado", "desfecho", "situação", "situacao", nullptr};
    static const char* const valor[] = {"valor", nullptr};
    static const char* const* const todos[] = {processo, vara, materia, cliente, distribuicao, encerramento, resultado, valor};
    return todos[campo];
}

const QString NAO_INFORMADA = QStringLiteral("não informada");
const QString EM_ANDAMENTO = QStringLiteral("em andamento");

// A cell as text: dates as dd/mm/aaaa (a date-time loses its time), numbers in their
// shortest form with a point, everything trimmed.
QString texto_da_celula(const CelulaLida& c) {
    switch (c.tipo) {
    case CelulaLida::Tipo::Vazia: return {};
    case CelulaLida::Tipo::Data: return formatar_data(c.data.date());
    default: return c.texto.trimmed();
    }
}

double valor_da_celula(const CelulaLida& c) {
    // An amount that does not read, or is not finite, counts as 0; a single NaN would turn the
    // whole total into NaN.
    if (c.tipo == CelulaLida::Tipo::Numero) return std::isfinite(c.numero) ? c.numero : 0.0;
    const auto v = ler_valor_digitado(texto_da_celula(c));
    return v && std::isfinite(*v) ? *v : 0.0;
}

// A case number has digits: "TOTAL", "Subtotal" or a note in that column are not cases.
bool tem_digito(const QString& s) {
    return std::any_of(s.begin(), s.end(), [](QChar c) { return c.isDigit(); });
}

std::int64_t media_par(double soma, std::size_t n) { return n ? arredondar_inteiro_par(soma / double(n)) : 0; }

// Counts kept in order of first appearance, then ordered most frequent first (a
// stable sort keeps ties in that order).
class Contagem {
public:
    void contar(const QString& chave) {
        // indice_ gives the place of each key in itens_. ordenada sorts a copy, since moving
        // itens_ itself would leave those places wrong for the next count.
        auto it = indice_.constFind(chave);
        if (it == indice_.constEnd()) {
            indice_.insert(chave, int(itens_.size()));
            itens_.push_back({chave, 1});
        } else {
            ++itens_[size_t(*it)].second;
        }
    }
    std::vector<std::pair<QString, int>> ordenada() const {
        auto v = itens_;
        std::stable_sort(v.begin(), v.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
        return v;
    }

private:
    QHash<QString, int> indice_;
    std::vector<std::pair<QString, int>> itens_;
};

// Running totals of one court or subject. soma_dias covers only the cases counted in encerrados,
// so the mean divides by that count and not by processos.
struct Grupo {
    QString nome;
    int processos = 0, encerrados = 0;
    double soma_dias = 0, valor = 0;
    Contagem resultados;
};

// `campo` picks the member to group by, and names are compared exactly, so "1ª Vara" and "1ª vara"
// form two groups. Positions are kept instead of pointers because grupos may move its elements as
// it grows, and the sort waits for the end of the loop because it makes those positions invalid.
std::vector<Grupo> agrupar(const std::vector<ProcessoCarteira>& casos, QString ProcessoCarteira::*campo) {
    std::vector<Grupo> grupos;
    QHash<QString, int> indice;
    for (const ProcessoCarteira& p : casos) {
        const QString& nome = p.*campo;
        auto it = indice.constFind(nome);
        int i;
        if (it == indice.constEnd()) {
            i = int(grupos.size());
            indice.insert(nome, i);
            grupos.push_back({});
            grupos.back().nome = nome;
        } else {
            i = *it;
        }
        Grupo& g = grupos[size_t(i)];
        ++g.processos;
        if (p.dias) {
            ++g.encerrados;
            g.soma_dias += double(*p.dias);
        }
        g.valor += p.valor;
        g.resultados.contar(p.resultado);
    }
    std::stable_sort(grupos.begin(), grupos.end(), [](const Grupo& a, const Grupo& b) { return a.processos > b.processos; });
    return grupos;
}

Numero dinheiro(double v) { return Numero{arredondar_par(v, 2), Numero::Formato::Decimal2}; }

void aba_de_grupos(Planilha& planilha, const QString& nome_aba, const QString& titulo, const std::vector<Grupo>& grupos) {
    Aba& a = planilha.aba(nome_aba);
    a.larguras({34, 12, 12, 18, 18, 50});
    a.cabecalho({titulo, QStringLiteral("Processos"), QStringLiteral("Encerrados"), QStringLiteral("Tempo médio (dias)"),
                 QStringLiteral("Valor envolvido"), QStringLiteral("Resultados")});
    for (const Grupo& g : grupos) {
        QStringList partes;
        // The results come most frequent first, so cutting the joined text at 80 characters below
        // loses the rarest ones.
        for (const auto& [resultado, n] : g.resultados.ordenada()) partes << resultado + QStringLiteral(": ") + QString::number(n);
        // A group with no closed case gets a blank cell; the 0 that media_par gives would read as
        // closed on the first day.
        const Celula tempo = g.encerrados ? Celula(std::int64_t(media_par(g.soma_dias, size_t(g.encerrados)))) : Celula();
        a.linha({g.nome, std::int64_t(g.processos), std::int64_t(g.encerrados), tempo, dinheiro(g.valor),
                 partes.join(QStringLiteral(", ")).left(80)});
    }
}

}  // namespace

std::size_t _linha_do_cabecalho(const AbaLida& aba) {
    // Offices often put a title (a merged cell) or blank rows above the header: a row
    // with one filled cell at most is no header when a row with two or more follows.
    auto preenchidas = [](const std::vector<CelulaLida>& l) {
        return std::count_if(l.begin(), l.end(), [](const CelulaLida& c) { return !texto_da_celula(c).isEmpty(); });
    };
    // Only the first 10 rows are tried. With a title in row 1, a blank row 2 and the column names
    // in row 3, the filled cells are 1, 0 and several, so index 2 is returned. When none of them
    // has two filled cells, the first row is taken as the header.
    const std::size_t limite = std::min<std::size_t>(aba.linhas.size(), 10);
    for (std::size_t i = 0; i < limite; ++i)
        if (preenchidas(aba.linhas[i]) >= 2) return i;
    return 0;
}

std::optional<QDate> _ler_data_carteira(const QString& texto) {
    static const QRegularExpression dma(QStringLiteral("^(\\d{1,2})/(\\d{1,2})/(\\d{4})$"));
    static const QRegularExpression amd(QStringLiteral("^(\\d{4})-(\\d{1,2})-(\\d{1,2})$"));
    static const QRegularExpression dma_curto(QStringLiteral("^(\\d{1,2})/(\\d{1,2})/(\\d{2})$"));
    static const QRegularExpression dma_hifen(QStringLiteral("^(\\d{1,2})-(\\d{1,2})-(\\d{4})$"));
    // The patterns are anchored at both ends, so a text fits one of them at most, and a text with
    // a time after the date fits none. Date cells arrive from texto_da_celula as dd/mm/aaaa and
    // take the first pattern.
    const QString t = texto.trimmed();
    auto data = [](int a, int m, int d) -> std::optional<QDate> {
        const QDate r(a, m, d);
        return r.isValid() ? std::optional<QDate>(r) : std::nullopt;
    };
    QRegularExpressionMatch m;
    if ((m = dma.match(t)).hasMatch())
        if (auto d = data(m.captured(3).toInt(), m.captured(2).toInt(), m.captured(1).toInt())) return d;
    if ((m = amd.match(t)).hasMatch())
        if (auto d = data(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt())) return d;
    if ((m = dma_curto.match(t)).hasMatch()) {
        // Two-digit years up to 68 fall in the 2000s and the rest in the 1900s: 05/03/68 is read
        // as 2068 and 05/03/69 as 1969.
        const int aa = m.captured(3).toInt();
        if (auto d = data(aa <= 68 ? 2000 + aa : 1900 + aa, m.captured(2).toInt(), m.captured(1).toInt())) return d;
    }
    if ((m = dma_hifen.match(t)).hasMatch())
        if (auto d = data(m.captured(3).toInt(), m.captured(2).toInt(), m.captured(1).toInt())) return d;
    return std::nullopt;
}

ResultadoJurimetria jurimetria(const QString& caminho_planilha, const QString& destino, const Progresso& progresso) {
    avisar(progresso, QStringLiteral("Lendo a planilha de processos..."));
    const PastaLida pasta = ler_xlsx(caminho_planilha);
    verificar_cancelamento();
    // Stands in for the active sheet when the workbook has none, so that case ends in the same
    // error as a sheet with only a header.
    static const AbaLida vazia;
    const AbaLida& aba = pasta.abas.empty() ? vazia : pasta.abas[size_t(pasta.ativa)];
    const std::size_t inicio = _linha_do_cabecalho(aba);
    if (aba.linhas.size() < inicio + 2) throw Erro(QStringLiteral("A planilha precisa de cabeçalho e ao menos uma linha."));

    int coluna[CAMPOS];
    std::fill(std::begin(coluna), std::end(coluna), -1);
    const auto& cabecalho = aba.linhas[inicio];
    for (int campo = 0; campo < CAMPOS; ++campo) {
        // The leftmost column whose title contains one of the words wins, whatever the order of
        // the words. Columns are not marked as taken, so a title "Parte / Assunto" serves both
        // MATERIA and CLIENTE.
        for (int c = 0; c < int(cabecalho.size()) && coluna[campo] < 0; ++c) {
            const QString titulo = texto_da_celula(cabecalho[size_t(c)]).toLower();
            for (const char* const* p = palavras_do_campo(campo); *p; ++p)
                if (titulo.contains(QString::fromUtf8(*p))) {
                    coluna[campo] = c;
                    break;
                }
        }
    }
    // Only this column is required. Any other that was not found stays at -1, and its cells read
    // as empty below.
    if (coluna[PROCESSO] < 0)
        throw Erro(QStringLiteral("Não encontrei a coluna do número do processo.\n\nA planilha precisa de um cabeçalho "
                                  "com colunas como: processo, vara, matéria, distribuição, encerramento, resultado e valor."));

    ResultadoJurimetria r;
    r.arquivo = destino;
    std::vector<ProcessoCarteira> casos;
    casos.reserve(aba.linhas.size());
    std::vector<int> linhas_sem_numero;
    const int total_linhas = int(aba.linhas.size() - inicio) - 1;
    for (int i = int(inicio) + 1; i < int(aba.linhas.size()); ++i) {
        if (i % 2000 == 0) {
            verificar_cancelamento();
            const int feitas = i - int(inicio);
            progresso.passo(feitas, total_linhas, QStringLiteral("linha %1 de %2").arg(feitas).arg(total_linhas));
        }
        const auto& linha = aba.linhas[size_t(i)];
        if (std::all_of(linha.begin(), linha.end(), [](const CelulaLida& c) { return texto_da_celula(c).isEmpty(); }))
            continue;
        auto celula = [&](int campo) -> const CelulaLida* {
            // A row may be shorter than the header, so null means either that the field has no
            // column or that this row ends before it.
            const int c = coluna[campo];
            return c >= 0 && c < int(linha.size()) ? &linha[size_t(c)] : nullptr;
        };
        auto texto = [&](int campo) {
            const CelulaLida* c = celula(campo);
            return c ? texto_da_celula(*c) : QString();
        };
        ProcessoCarteira p;
        p.processo = texto(PROCESSO);
        if (!tem_digito(p.processo)) {
            // Kept as a row number counted from 1, for the closing note. Blank rows were passed
            // over above and are not reported.
            linhas_sem_numero.push_back(i + 1);
            continue;
        }
        p.cliente = texto(CLIENTE);
        p.vara = texto(VARA);
        if (p.vara.isEmpty()) p.vara = NAO_INFORMADA;
        p.materia = texto(MATERIA);
        if (p.materia.isEmpty()) p.materia = NAO_INFORMADA;
        // Lower-cased so that "Procedente" and "procedente" count as one result; court and subject
        // keep their capitals.
        p.resultado = texto(RESULTADO).toLower();
        if (p.resultado.isEmpty()) p.resultado = EM_ANDAMENTO;
        if (coluna[DISTRIBUICAO] >= 0) p.inicio = _ler_data_carteira(texto(DISTRIBUICAO));
        if (coluna[ENCERRAMENTO] >= 0) p.fim = _ler_data_carteira(texto(ENCERRAMENTO));
        // Having this value is what makes a case closed in the figures below. A case with an end
        // date but no readable start has none.
        if (p.inicio && p.fim) p.dias = p.inicio->daysTo(*p.fim);
        if (const CelulaLida* c = celula(VALOR)) p.valor = valor_da_celula(*c);
        casos.push_back(std::move(p));
    }
    r.sem_numero = int(linhas_sem_numero.size());
    if (casos.empty()) throw Erro(QStringLiteral("Nenhuma linha de processo foi lida."));

    std::vector<std::int64_t> dias;
    double soma_dias = 0, soma_valor = 0;
    Contagem resultados;
    for (const ProcessoCarteira& p : casos) {
        if (p.dias) {
            dias.push_back(*p.dias);
            soma_dias += double(*p.dias);
        }
        soma_valor += p.valor;
        resultados.contar(p.resultado);
    }
    r.processos = int(casos.size());
    r.encerrados = int(dias.size());
    r.tempo_medio = media_par(soma_dias, dias.size());
    r.valor = arredondar_par(soma_valor, 2);

    avisar(progresso, QStringLiteral("Gravando o relatório..."));
    verificar_cancelamento();
    Planilha planilha(destino, casos.size() > 20000);

    Aba& resumo = planilha.aba(QStringLiteral("Resumo"));
    resumo.larguras({42, 18});
    resumo.cabecalho({QStringLiteral("Indicador"), QStringLiteral("Valor")});
    resumo.linha({QStringLiteral("Processos na carteira"), std::int64_t(r.processos)});
    resumo.linha({QStringLiteral("Encerrados"), std::int64_t(r.encerrados)});
    // Derived from the day counts, not from the results: a case marked "acordo" without an end
    // date is in progress here and under "acordo" in the table further down.
    resumo.linha({QStringLiteral("Em andamento"), std::int64_t(r.processos - r.encerrados)});
    if (!dias.empty()) {
        std::sort(dias.begin(), dias.end());
        const std::size_t n = dias.size();
        // The median and the first and last values after it rely on the sort just done. With 10,
        // 20, 40 and 90 the two middle values give 30; with 10, 20 and 90 the median is 20.
        const double mediana = n % 2 ? double(dias[n / 2]) : (double(dias[n / 2 - 1]) + double(dias[n / 2])) / 2.0;
        resumo.linha({QStringLiteral("Tempo médio até o encerramento (dias)"), r.tempo_medio});
        resumo.linha({QStringLiteral("Tempo mediano (dias)"), arredondar_inteiro_par(mediana)});
        resumo.linha({QStringLiteral("Mais rápido (dias)"), dias.front()});
        resumo.linha({QStringLiteral("Mais demorado (dias)"), dias.back()});
    }
    resumo.linha({QStringLiteral("Valor total envolvido"), dinheiro(soma_valor)});
    resumo.pular_linha();
    resumo.linha_rotulada({QStringLiteral("Resultado"), QStringLiteral("Processos")});
    for (const auto& [resultado, n] : resultados.ordenada()) resumo.linha({resultado, std::int64_t(n)});

    aba_de_grupos(planilha, QStringLiteral("Por vara"), QStringLiteral("Vara"), agrupar(casos, &ProcessoCarteira::vara));
    aba_de_grupos(planilha, QStringLiteral("Por matéria"), QStringLiteral("Matéria"),
                  agrupar(casos, &ProcessoCarteira::materia));
    verificar_cancelamento();

    Aba& lista = planilha.aba(QStringLiteral("Processos"));
    lista.larguras({26, 30, 24, 26, 14, 14, 9, 18, 16});
    lista.cabecalho({QStringLiteral("Processo"), QStringLiteral("Vara"), QStringLiteral("Matéria"), QStringLiteral("Cliente"),
                     QStringLiteral("Distribuição"), QStringLiteral("Encerramento"), QStringLiteral("Dias"),
                     QStringLiteral("Resultado"), QStringLiteral("Valor")});
    // Cases keep the order of the source sheet. A date that did not read becomes a blank cell, and
    // the amount is passed on unrounded, unlike the totals that go through dinheiro.
    for (const ProcessoCarteira& p : casos) {
        lista.linha({p.processo, p.vara, p.materia, p.cliente, p.inicio ? Celula(*p.inicio) : Celula(),
                     p.fim ? Celula(*p.fim) : Celula(), p.dias ? Celula(*p.dias) : Celula(), p.resultado,
                     Numero{p.valor, Numero::Formato::Decimal2}});
    }

    QStringList leia{QString(),
                     QStringLiteral("Este relatório organiza o histórico da sua própria carteira."),
                     QStringLiteral("Ele descreve o que já aconteceu — não prevê resultado de processo"),
                     QStringLiteral("nem traça perfil de magistrado."),
                     QString(),
                     QStringLiteral("Amostras pequenas enganam: uma vara com três processos não sustenta"),
                     QStringLiteral("conclusão sobre tempo médio. Use os números como indício, e olhe"),
                     QStringLiteral("sempre a quantidade ao lado da média.")};
    if (!linhas_sem_numero.empty()) {
        QStringList numeros;
        // At most 20 row numbers are written, with an ellipsis when there are more, while the
        // count in the sentence covers them all.
        for (std::size_t i = 0; i < linhas_sem_numero.size() && i < 20; ++i) numeros << QString::number(linhas_sem_numero[i]);
        if (linhas_sem_numero.size() > 20) numeros << QStringLiteral("…");
        leia << QString()
             << QStringLiteral("%1 linha(s) sem número de processo ficaram fora de todas as contas (totais, subtotais "
                               "ou anotações): linha(s) %2 da planilha.")
                    .arg(linhas_sem_numero.size())
                    .arg(numeros.join(QStringLiteral(", ")));
    }
    planilha.leia_antes(QStringLiteral("SOBRE ESTES NÚMEROS"), leia, OpcoesLeiaAntes{.largura = 76});
    planilha.salvar();
    return r;
}

}  // namespace arquedoc
