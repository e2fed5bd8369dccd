/*
 * Turns what reader callbacks deliver into two kinds of workbook: the tables of one PDF, one sheet
 * each, or the pattern matches found in the text of several documents. Both paths check the output
 * path first, collect everything in memory through the reader, and only then build the sheets and
 * save as the last step. For the data path, escolhidos settles which patterns apply, achar_dados
 * scans one page at a time, and the combined findings feed both the detail sheet and the summary.
 * Cancellation is checked while reading, before the workbook object exists.
 */
#include "pdf/extracao.h"

#include "comum/arquivos.h"
#include "comum/erro.h"
#include "comum/execucao.h"
#include "comum/planilha.h"
#include "comum/texto.h"

#include <QSet>
#include <algorithm>

namespace arquedoc {

// Page 3 with one table gives "pag3"; the second of two tables there gives "pag3_2". The cut at 31
// is Excel's limit for a sheet name.
QString nome_aba_tabela(int pagina, int indice, int tabelas_da_pagina) {
    QString n = QStringLiteral("pag%1").arg(pagina);
    if (tabelas_da_pagina > 1) n += QStringLiteral("_%1").arg(indice);
    return n.left(31);
}

// The reader drives the loop: it calls the lambda page by page, and the lambda fills lidas. The
// second half only writes what was kept.
ResultadoTabelas extrair_tabelas(const QString& entrada, const QString& saida_xlsx, const LeitorTabelas& ler,
                                 const Progresso& progresso) {
    verificar_saida_distinta({entrada}, saida_xlsx);
    ResultadoTabelas r;
    r.arquivo = saida_xlsx;
    // Rows are gathered first: a PDF that fails to open leaves no workbook behind.
    struct TabelaLida {
        QString nome;
        std::vector<QStringList> linhas;
    };
    std::vector<TabelaLida> lidas;
    ler(entrada, [&](int pagina, int total, const std::vector<TabelaPdf>* tabelas) {
        verificar_cancelamento();
        // Progress is reported on pages 5, 10, 15 and so on, while cancellation is checked on
        // every page.
        if (pagina % 5 == 0) progresso.passo(pagina, total, QStringLiteral("Lendo pagina %1 de %2...").arg(pagina).arg(total));
        if (!tabelas) return;
        // The count is taken before short tables are dropped, so suffixes keep the position on the
        // page: if the second of three tables on page 4 is dropped, the sheets are pag4_1 and
        // pag4_3.
        const int n = int(tabelas->size());
        for (int i = 0; i < n; ++i) {
            std::vector<QStringList> linhas;
            for (const auto& linha : (*tabelas)[size_t(i)].celulas) {
                QStringList celulas;
                bool vazia = true;
                for (const std::optional<QString>& c : linha) {
                    // A missing cell becomes an empty string instead of being skipped, otherwise
                    // the cells after it would shift one column to the left.
                    celulas << (c ? c->trimmed() : QString());
                    vazia = vazia && celulas.back().isEmpty();
                }
                if (!vazia) linhas.push_back(celulas);
            }
            // One surviving row would be a header with no data under it. This test also guarantees
            // that front() below has a row to return.
            if (linhas.size() < 2) continue;
            lidas.push_back({nome_aba_tabela(pagina, i + 1, n), std::move(linhas)});
        }
    });
    Planilha planilha(saida_xlsx);
    for (const TabelaLida& t : lidas) {
        Aba& aba = planilha.aba(t.nome);
        std::vector<double> larguras;
        for (const QStringList& l : t.linhas) {
            // Rows may differ in length, so the widths grow to the longest row seen; a new column
            // starts at 0.
            if (larguras.size() < size_t(l.size())) larguras.resize(size_t(l.size()), 0);
            for (qsizetype c = 0; c < l.size(); ++c)
                larguras[size_t(c)] = std::max(larguras[size_t(c)], double(contar_caracteres(l[c])));
        }
        // Three characters of slack, with a ceiling of 50: a longest text of 12 gives 15, one of
        // 60 gives 50.
        for (double& w : larguras) w = std::min(w + 3, 50.0);
        aba.larguras(larguras);
        aba.cabecalho(t.linhas.front());
        for (size_t k = 1; k < t.linhas.size(); ++k) {
            std::vector<Celula> celulas;
            for (const QString& c : t.linhas[k]) celulas.emplace_back(c);
            aba.linha(celulas);
        }
    }
    r.tabelas = int(lidas.size());
    // A workbook needs at least one sheet, so an empty result gets one that explains itself, while
    // r.tabelas stays 0.
    if (lidas.empty()) {
        Aba& aba = planilha.aba(QStringLiteral("sem tabelas"));
        aba.larguras({60});
        aba.linha({QStringLiteral("Nenhuma tabela reconhecida neste PDF.")});
        aba.linha({QStringLiteral("Se o documento for digitalizado, aplique OCR antes.")});
    }
    planilha.salvar();
    return r;
}

// ---- Data ------------------------------------------------------------------------------

const std::vector<PadraoDado>& PADROES_DADOS() {
    // Digits are ASCII: an Arabic-Indic digit is no CPF. Blanks include the no-break space.
    static const std::vector<PadraoDado> p = {
        {QStringLiteral("CPF"), re(QStringLiteral("[0-9]{3}\\.[0-9]{3}\\.[0-9]{3}-[0-9]{2}"))},
        {QStringLiteral("CNPJ"), re(QStringLiteral("[0-9]{2}\\.[0-9]{3}\\.[0-9]{3}/[0-9]{4}-[0-9]{2}"))},
        {QStringLiteral("Processo (CNJ)"), re(QStringLiteral("[0-9]{7}-[0-9]{2}\\.[0-9]{4}\\.[0-9]\\.[0-9]{2}\\.[0-9]{4}"))},
        {QStringLiteral("Valor em R$"), re(QStringLiteral("R\\$\\s?[0-9]{1,3}(?:\\.[0-9]{3})*,[0-9]{2}"))},
        {QStringLiteral("Data"), re(QStringLiteral("[0-9]{2}/[0-9]{2}/[0-9]{4}"))},
        {QStringLiteral("E-mail"), re(QStringLiteral("[\\w.-]+@[\\w.-]+\\.\\w{2,}"))},
        {QStringLiteral("Telefone"), re(QStringLiteral("\\([0-9]{2}\\)\\s?[0-9]{4,5}-?[0-9]{4}"))},
        {QStringLiteral("OAB"), re(QStringLiteral("OAB[/\\s]?[A-Z]{2}\\s?n?º?\\s?[0-9]{2,6}"))},
        {QStringLiteral("CEP"), re(QStringLiteral("[0-9]{5}-[0-9]{3}"))},
    };
    // The list is built once, on the first call, and lives until the program ends, so callers may
    // keep the reference.
    return p;
}

namespace {

// Walks the patterns and not the request, so the result is in pattern order, a name asked for
// twice appears once and an unknown one drops out.
QStringList escolhidos(const QStringList& tipos) {
    QStringList r;
    for (const PadraoDado& p : PADROES_DADOS())
        if (tipos.isEmpty() || tipos.contains(p.nome)) r << p.nome;
    return r;
}

}  // namespace

// An empty tipos finds nothing here, unlike in extrair_dados, which expands it through escolhidos
// before calling.
std::vector<Achado> achar_dados(const QString& texto, const QStringList& tipos, const QString& documento, int pagina) {
    std::vector<Achado> r;
    for (const PadraoDado& p : PADROES_DADOS()) {
        if (!tipos.contains(p.nome)) continue;
        QRegularExpressionMatchIterator it = p.padrao.globalMatch(texto);
        while (it.hasNext()) {
            const QRegularExpressionMatch m = it.next();
            // The context is the match plus up to 45 characters on each side, clipped to the text.
            // A match at 20 to 34 in a text of 60 would span -25 to 79 and becomes 0 to 60.
            const qsizetype ini = std::max<qsizetype>(0, m.capturedStart() - 45);
            const qsizetype fim = std::min<qsizetype>(texto.size(), m.capturedEnd() + 45);
            r.push_back({p.nome, m.captured(), documento, pagina, simplificar(texto.mid(ini, fim - ini))});
        }
    }
    return r;
}

ResultadoDados extrair_dados(const QStringList& arquivos, const QString& saida_xlsx, const QStringList& tipos,
                             const LeitorPaginas& ler, const Progresso& progresso) {
    verificar_saida_distinta(arquivos, saida_xlsx);
    const QStringList nomes = escolhidos(tipos);
    ResultadoDados r;
    r.arquivo = saida_xlsx;
    // Counts the files handed in, including those that end up in falhas.
    r.documentos = int(arquivos.size());
    std::vector<Achado> achados;
    for (int i = 0; i < arquivos.size(); ++i) {
        verificar_cancelamento();
        const QString nome = nome_base(arquivos[i]);
        progresso.passo(i + 1, int(arquivos.size()), QStringLiteral("[%1/%2] %3").arg(i + 1).arg(arquivos.size()).arg(nome));
        const QStringList paginas = ler(arquivos[i]);
        // Nothing read is not "nothing found": the file is named as not read.
        if (paginas.isEmpty()) {
            r.falhas << nome + QStringLiteral(": não foi possível ler o arquivo (danificado, protegido por senha ou em "
                                              "formato não aceito)");
            continue;
        }
        for (int k = 0; k < paginas.size(); ++k) {
            std::vector<Achado> a = achar_dados(paginas[k], nomes, nome, k + 1);
            achados.insert(achados.end(), std::make_move_iterator(a.begin()), std::make_move_iterator(a.end()));
        }
    }
    r.achados = int(achados.size());

    // The findings are complete by now, so the flag can depend on their number: 100000 leaves it
    // false, 100001 sets it.
    Planilha planilha(saida_xlsx, achados.size() > 100000);
    Aba& dados = planilha.aba(QStringLiteral("Dados encontrados"));
    dados.larguras({18, 26, 34, 9, 90});
    dados.cabecalho({QStringLiteral("Tipo"), QStringLiteral("Valor"), QStringLiteral("Documento"), QStringLiteral("Página"),
                     QStringLiteral("Contexto")});
    for (const Achado& a : achados) dados.linha({a.tipo, a.valor, a.documento, std::int64_t(a.pagina), a.contexto});
    Aba& resumo = planilha.aba(QStringLiteral("Resumo"));
    resumo.larguras({24, 14, 18});
    resumo.cabecalho({QStringLiteral("Tipo"), QStringLiteral("Ocorrências"), QStringLiteral("Valores distintos")});
    // Each selected pattern gets a row even with no finding, so a zero shows that it was searched
    // for.
    for (const QString& n : nomes) {
        int total = 0;
        QSet<QString> distintos;
        for (const Achado& a : achados)
            if (a.tipo == n) {
                ++total;
                // Distinct means a different written form: "R$ 10,00" and "R$10,00" count as two
                // values.
                distintos.insert(a.valor);
            }
        r.tipos.emplace_back(n, total);
        resumo.linha({n, std::int64_t(total), std::int64_t(distintos.size())});
    }
    if (!r.falhas.isEmpty()) {
        resumo.pular_linha();
        resumo.linha_negrito({QStringLiteral("Arquivos não lidos (nada foi procurado neles)")}, Destaque::Ruim);
        for (const QString& f : r.falhas) resumo.linha({f}, Destaque::Ruim);
    }
    planilha.salvar();
    return r;
}

}  // namespace arquedoc
