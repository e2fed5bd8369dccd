/*
 * Turns spreadsheet rows into entries, matches bank entries against book entries, and writes the
 * results as workbooks or import files. ler_lancamentos_planilha finds the columns from the header
 * and parses cells through ler_valor_de_planilha. executar_conciliacao reads two files with
 * ler_lancamentos, passes them to conciliar and hands the result to planilha_de_conciliacao.
 * Amounts are compared and summed as whole cents from em_centavos, so rounding in doubles cannot
 * split equal values. exportar_para_contabil writes to exactly the path it receives, so a caller
 * wanting the matching extension calls destino_da_exportacao first.
 */
#include "banking/conciliacao.h"

#include "banking/extrato.h"
#include "banking/tabela.h"
#include "comum/arquivos.h"
#include "comum/erro.h"
#include "comum/execucao.h"
#include "comum/numeros.h"
#include "comum/planilha.h"
#include "comum/texto.h"

#include <QHash>
#include <cmath>
#include <deque>
#include <map>

namespace arquedoc {

// The codes are compared literally in exportar_para_contabil and destino_da_exportacao, so a new
// format needs a branch there as well as a row here.
const std::vector<FormatoExportacao> FORMATOS_EXPORTACAO{
    {QStringLiteral("CSV genérico (data; histórico; valor)"), QStringLiteral("csv")},
    {QStringLiteral("CSV com débito e crédito separados"), QStringLiteral("csv_dc")},
    {QStringLiteral("Texto delimitado por | (pipe)"), QStringLiteral("pipe")},
    {QStringLiteral("OFX bancário"), QStringLiteral("ofx")},
};

// Strips currency and spaces, notes the sign, peels off sign characters, then settles which mark
// is the decimal one. "R$ 200,00 D" becomes "200,00D", is marked negative, loses its D, turns into
// "200.00" and returns -200. Empty input, or input made of signs alone, gives nullopt.
std::optional<double> ler_valor_de_planilha(const QString& entrada) {
    QString s = entrada.trimmed();
    s.remove(QStringLiteral("R$"));
    s.remove(QChar(0x00A0));
    s.remove(QChar(' '));
    if (s.isEmpty()) return std::nullopt;
    const bool parenteses = s.startsWith(QChar('(')) && s.endsWith(QChar(')'));
    const QString maiusc = s.toUpper();
    // The sign has to be read before the loops below remove the characters that carry it. A
    // trailing C needs no flag because positive is the default.
    const bool negativo = parenteses || s.startsWith(QChar('-')) || s.endsWith(QChar('-')) || maiusc.endsWith(QChar('D'));
    auto lixo = [](QChar c) {
        return c == QChar('-') || c == QChar('+') || c == QChar('(') || c == QChar(')') || c.toUpper() == QChar('D') ||
               c.toUpper() == QChar('C');
    };
    while (!s.isEmpty() && lixo(s.front())) s.remove(0, 1);
    while (!s.isEmpty() && lixo(s.back())) s.chop(1);
    if (s.isEmpty()) return std::nullopt;
    if (s.contains(QChar(','))) {
        s.remove(QChar('.'));
        s.replace(QChar(','), QChar('.'));
    } else if (s.count(QChar('.')) > 1) {
        // Two or more points cannot be decimal marks, so "1.234.567" is read as 1234567. A lone
        // point stays decimal unless exactly three digits follow it, which keeps "12.50" as 12.5.
        s.remove(QChar('.'));
    } else if (s.count(QChar('.')) == 1 && s.size() - s.indexOf(QChar('.')) - 1 == 3) {
        // "1.234": a thousands point, as offices here write it.
        s.remove(QChar('.'));
    }
    // Rejects words and leftover symbols: "12/05" stops at the slash and is not taken for an
    // amount.
    for (QChar c : s)
        if (!c.isDigit() && c != QChar('.')) return std::nullopt;
    std::optional<double> v = ler_decimal(s);
    if (!v) return std::nullopt;
    if (negativo && *v > 0) *v = -*v;
    return v;
}

namespace {

std::optional<double> numero_da_celula(const CelulaLida& c) {
    if (c.tipo == CelulaLida::Tipo::Numero) return c.numero;
    if (c.tipo == CelulaLida::Tipo::Texto) return ler_valor_de_planilha(c.texto);
    return std::nullopt;
}

bool contem_algum(const QString& t, std::initializer_list<const char*> palavras) {
    for (const char* p : palavras)
        if (t.contains(QString::fromUtf8(p))) return true;
    return false;
}

}  // namespace

// Works in three passes: find the columns, collect rows with their raw debit, credit and balance,
// then settle signs and types. The sign of debit and credit columns depends on balances across the
// whole sheet, so it cannot be decided row by row. Throws when the sheet is empty or no row yields
// an amount.
std::vector<Lancamento> ler_lancamentos_planilha(const QString& caminho) {
    const std::vector<LinhaTabela> linhas = ler_tabela(caminho);
    if (linhas.empty()) throw Erro(QStringLiteral("Planilha vazia."));
    int c_data = -1, c_hist = -1, c_valor = -1, c_deb = -1, c_cred = -1, c_saldo = -1;
    const LinhaTabela& cab = linhas.front();
    for (int i = 0; i < int(cab.size()); ++i) {
        const QString t = texto_da_celula(cab[size_t(i)]).trimmed().toLower();
        if (t.isEmpty()) continue;
        // A column gets at most one role, and the first column to fit a role keeps it. The order
        // of the tests matters: "Data do lançamento" holds both "data" and "lanç", and becomes the
        // date because that test comes first.
        if (c_data < 0 && t.contains(QStringLiteral("data"))) c_data = i;
        else if (c_hist < 0 && contem_algum(t, {"hist", "descri", "lanç", "lanc", "memo"})) c_hist = i;
        else if (c_valor < 0 && contem_algum(t, {"valor", "montante"})) c_valor = i;
        else if (c_saldo < 0 && t.contains(QStringLiteral("saldo"))) c_saldo = i;
        else if (c_deb < 0 && contem_algum(t, {"débito", "debito", "saída", "saida"})) c_deb = i;
        else if (c_cred < 0 && contem_algum(t, {"crédito", "credito", "entrada"})) c_cred = i;
    }
    const bool colunas_dc = c_valor < 0 && c_deb >= 0 && c_cred >= 0;
    // A description heading by itself does not prove a header. With no header the first row is
    // read as an entry and the defaults below apply: date in the first column, description in the
    // second.
    const bool tem_cabecalho = c_data >= 0 || c_valor >= 0 || colunas_dc || c_saldo >= 0;
    if (c_data < 0) c_data = 0;
    if (c_hist < 0) c_hist = cab.size() > 1 ? 1 : 0;

    struct Bruto {
        Lancamento l;
        std::optional<double> deb, cred, saldo;
    };
    std::vector<Bruto> brutos;
    auto celula = [](const LinhaTabela& l, int i) -> const CelulaLida* {
        return i >= 0 && i < int(l.size()) ? &l[size_t(i)] : nullptr;
    };
    for (size_t n = tem_cabecalho ? 1 : 0; n < linhas.size(); ++n) {
        const LinhaTabela& l = linhas[n];
        if (linha_vazia(l)) continue;
        Bruto b;
        std::optional<double> v;
        if (colunas_dc) {
            const CelulaLida* d = celula(l, c_deb);
            const CelulaLida* c = celula(l, c_cred);
            b.deb = d ? numero_da_celula(*d) : std::nullopt;
            b.cred = c ? numero_da_celula(*c) : std::nullopt;
            if (!b.deb && !b.cred) continue;
            if (const CelulaLida* s = celula(l, c_saldo)) b.saldo = numero_da_celula(*s);
        } else {
            if (const CelulaLida* c = celula(l, c_valor)) v = numero_da_celula(*c);
            if (!v)
                for (int i = int(l.size()) - 1; i >= 0 && !v; --i) {
                    // The running balance is never the row's amount.
                    if (i == c_saldo || i == c_data) continue;
                    v = numero_da_celula(l[size_t(i)]);
                }
            if (!v) continue;
            b.l.valor = *v;
        }
        if (const CelulaLida* d = celula(l, c_data)) b.l.data = cortar(texto_da_celula(*d).trimmed(), 10);
        if (const CelulaLida* h = celula(l, c_hist)) b.l.historico = cortar(simplificar(texto_da_celula(*h)), 90);
        brutos.push_back(std::move(b));
    }
    if (colunas_dc) {
        // Débito is money out on a statement and money in on the bank account's ledger:
        // the balance column, when there is one, says which; a statement reading otherwise.
        int extrato = 0, razao = 0;
        std::optional<std::int64_t> anterior;
        for (const Bruto& b : brutos) {
            const std::int64_t d = em_centavos(std::abs(b.deb.value_or(0))), c = em_centavos(std::abs(b.cred.value_or(0)));
            if (b.saldo && anterior) {
                const std::int64_t s = em_centavos(*b.saldo);
                // With 1.000,00 before and a debit of 200,00, a balance of 800,00 votes for the
                // statement reading and 1.200,00 for the ledger. A row that fits neither casts no
                // vote.
                if (*anterior + c - d == s) ++extrato;
                if (*anterior + d - c == s) ++razao;
            }
            if (b.saldo) anterior = em_centavos(*b.saldo);
        }
        // A tie, including a sheet with no balance at all, keeps the statement reading: credit
        // minus debit.
        const bool debito_entra = razao > extrato;
        for (Bruto& b : brutos) {
            const double d = std::abs(b.deb.value_or(0)), c = std::abs(b.cred.value_or(0));
            b.l.valor = debito_entra ? d - c : c - d;
        }
    }
    std::vector<Lancamento> r;
    r.reserve(brutos.size());
    for (Bruto& b : brutos) {
        b.l.tipo = tipo_de_lancamento(b.l.valor);
        r.push_back(std::move(b.l));
    }
    if (r.empty()) throw Erro(QStringLiteral("Não reconheci lançamentos nesta planilha."));
    return r;
}

// ---- Reconciliation ---------------------------------------------------------------------

ResultadoConciliacao conciliar(const std::vector<Lancamento>& banco, const std::vector<Lancamento>& sistema,
                               int tolerancia_dias, const QDate& hoje) {
    // Greedy matching: a bank entry takes the first free book entry with the same signed cents
    // whose date is close enough. It does not look for the nearest date, so the order of both
    // lists can change the pairs.
    ResultadoConciliacao r;
    // Pending book entries by amount, in the order read: the first that fits is taken.
    std::map<std::int64_t, std::deque<size_t>> pendentes;
    std::vector<std::optional<QDate>> datas_sistema(sistema.size());
    for (size_t i = 0; i < sistema.size(); ++i) {
        // Keying by cents makes equal amounts equal keys; doubles as keys could differ in the last
        // bit. The sign is part of the key, so 50,00 does not pair with -50,00.
        pendentes[em_centavos(sistema[i].valor)].push_back(i);
        datas_sistema[i] = data_do_lancamento(sistema[i], hoje);
    }
    std::vector<bool> usado(sistema.size(), false);
    for (const Lancamento& b : banco) {
        verificar_cancelamento();
        const std::optional<QDate> db = data_do_lancamento(b, hoje);
        auto it = pendentes.find(em_centavos(b.valor));
        std::optional<size_t> achado;
        if (it != pendentes.end()) {
            for (auto q = it->second.begin(); q != it->second.end(); ++q) {
                const std::optional<QDate>& ds = datas_sistema[*q];
                // The date can veto a pair just when both sides have a readable one; otherwise the
                // amount decides. With a tolerance of 3, 05/12 pairs with 08/12 but not with
                // 09/12.
                if (db && ds && std::abs(db->daysTo(*ds)) > tolerancia_dias) continue;
                achado = *q;
                // Removing the index keeps a book entry from being paired twice. The erase
                // invalidates the iterator, so the loop must leave right after it.
                it->second.erase(q);
                break;
            }
        }
        if (achado) {
            usado[*achado] = true;
            r.conciliados.emplace_back(b, sistema[*achado]);
        } else {
            r.so_banco.push_back(b);
        }
    }
    for (size_t i = 0; i < sistema.size(); ++i)
        if (!usado[i]) r.so_sistema.push_back(sistema[i]);
    // The share is of bank entries: 3 pairs for 4 bank lines give 75. An empty bank list gives 0
    // instead of a division by zero.
    r.percentual = banco.empty() ? 0.0 : 100.0 * double(r.conciliados.size()) / double(banco.size());
    return r;
}

QString planilha_de_conciliacao(const ResultadoConciliacao& r, const QString& destino) {
    Planilha wb(destino);
    Aba& c = wb.aba(QStringLiteral("Conciliados"));
    c.larguras({12, 46, 14, 12, 46});
    c.cabecalho({QStringLiteral("Data banco"), QStringLiteral("Histórico banco"), QStringLiteral("Valor"),
                 QStringLiteral("Data sistema"), QStringLiteral("Histórico sistema")});
    for (const auto& [b, s] : r.conciliados)
        c.linha({b.data, b.historico, Numero{b.valor, Numero::Formato::Decimal2}, s.data, s.historico});
    auto lista = [&](const QString& nome, const std::vector<Lancamento>& v) {
        Aba& a = wb.aba(nome);
        a.larguras({12, 60, 14});
        a.cabecalho({QStringLiteral("Data"), QStringLiteral("Histórico"), QStringLiteral("Valor")});
        for (const Lancamento& l : v) a.linha({l.data, l.historico, Numero{l.valor, Numero::Formato::Decimal2}});
    };
    lista(QStringLiteral("Só no banco"), r.so_banco);
    lista(QStringLiteral("Só no sistema"), r.so_sistema);
    wb.salvar();
    return destino;
}

ResultadoConciliacao executar_conciliacao(const QString& extrato, const QString& razao, const QString& destino,
                                          int tolerancia_dias, const Progresso& progresso) {
    avisar(progresso, QStringLiteral("Lendo o extrato do banco..."));
    const std::vector<Lancamento> banco = ler_lancamentos(extrato);
    verificar_cancelamento();
    avisar(progresso, QStringLiteral("Lendo o razão..."));
    const std::vector<Lancamento> sistema = ler_lancamentos(razao);
    verificar_cancelamento();
    avisar(progresso, QStringLiteral("Conciliando..."));
    ResultadoConciliacao r = conciliar(banco, sistema, tolerancia_dias);
    r.arquivo = planilha_de_conciliacao(r, destino);
    return r;
}

// ---- Cash book ---------------------------------------------------------------------------

QString livro_caixa(const std::vector<Lancamento>& lancamentos, const QString& destino) {
    Planilha wb(destino);
    Aba& a = wb.aba(QStringLiteral("Livro caixa"));
    a.larguras({12, 60, 14, 14, 18});
    a.cabecalho({QStringLiteral("Data"), QStringLiteral("Histórico"), QStringLiteral("Entrada"), QStringLiteral("Saída"),
                 QStringLiteral("Saldo acumulado")});
    // The balance starts at zero and follows the rows in the order received, without sorting.
    // Adding cents keeps it exact over a long book.
    std::int64_t saldo = 0;
    for (const Lancamento& l : lancamentos) {
        const std::int64_t v = em_centavos(l.valor);
        saldo += v;
        Celula entrada = std::monostate{}, saida = std::monostate{};
        if (v > 0) entrada = Centavos{v};
        else if (v < 0) saida = Centavos{-v};
        a.linha({l.data, l.historico, entrada, saida, Centavos{saldo}});
    }
    a.congelar_cabecalho();
    wb.salvar();
    return destino;
}

// ---- Import files ------------------------------------------------------------------------

QString destino_da_exportacao(const QString& destino, const QString& formato) {
    QString ext;
    if (formato == u"ofx") ext = QStringLiteral(".ofx");
    else if (formato == u"pipe") ext = QStringLiteral(".txt");
    if (ext.isEmpty() || tem_extensao(destino, ext)) return destino;
    const QString nome = nome_base(destino);
    const qsizetype ponto = nome.lastIndexOf(QChar('.'));
    const QString pasta = pasta_de(destino);
    // Just the last extension is replaced: "saida/dez.csv" for ofx gives "saida/dez.ofx". A name
    // whose sole point is at the start, such as ".dez", counts as having no extension and becomes
    // ".dez.ofx".
    const QString base = ponto > 0 ? nome.left(ponto) : nome;
    return (pasta.isEmpty() || nome == destino ? QString() : pasta + QChar('/')) + base + ext;
}

namespace {

QString centavos_texto(std::int64_t c, QChar decimal) {
    // The sign is written apart because integer division loses it: -5 / 100 is 0, yet the text
    // must be "-0,05".
    const std::int64_t a = c < 0 ? -c : c;
    return QStringLiteral("%1%2%3%4")
        .arg(c < 0 ? QStringLiteral("-") : QString())
        .arg(a / 100)
        .arg(decimal)
        .arg(a % 100, 2, 10, QChar('0'));
}

QString campo_csv(const QString& t) {
    // Quotes are doubled and the field wrapped when it holds the separator, a quote or a line
    // break: a;"b" becomes "a;""b""".
    if (!t.contains(QChar(';')) && !t.contains(QChar('"')) && !t.contains(QChar('\n')) && !t.contains(QChar('\r')))
        return t;
    QString q = t;
    q.replace(QChar('"'), QStringLiteral("\"\""));
    return QChar('"') + q + QChar('"');
}

}  // namespace

ResultadoExportacao exportar_para_contabil(const std::vector<Lancamento>& lancamentos, const QString& destino,
                                           const QString& formato, const QString& conta_debito,
                                           const QString& conta_credito, const QString& historico_padrao,
                                           const Progresso& progresso) {
    avisar(progresso, QStringLiteral("Gerando o arquivo..."));
    ResultadoExportacao r;
    r.arquivo = destino;
    r.formato = formato;
    if (formato == u"ofx") {
        gerar_ofx(lancamentos, destino);
        r.lancamentos = int(lancamentos.size());
        return r;
    }
    // Checked before any line is built, so an unknown code leaves no file behind.
    if (formato != u"csv" && formato != u"csv_dc" && formato != u"pipe")
        throw Erro(QStringLiteral("Formato de exportação desconhecido: %1.").arg(formato));
    QStringList linhas;
    if (formato == u"csv")
        linhas << QStringLiteral("Data;Histórico;Valor;Conta débito;Conta crédito");
    else if (formato == u"csv_dc")
        linhas << QStringLiteral("Data;Histórico;Débito;Crédito;Conta");
    for (const Lancamento& l : lancamentos) {
        const QString hist = l.historico.isEmpty() ? historico_padrao : l.historico;
        const std::int64_t v = em_centavos(l.valor);
        QStringList campos;
        if (formato == u"csv_dc") {
            // A positive amount goes under Débito and takes the debit account, as in a ledger of
            // the bank account, where money in is a debit. An entry of 150,00 gives "150.00" and
            // an empty credit; zero leaves both empty.
            campos << l.data << hist << (v > 0 ? centavos_texto(v, QChar('.')) : QString())
                   << (v < 0 ? centavos_texto(-v, QChar('.')) : QString()) << (v > 0 ? conta_debito : conta_credito);
        } else {
            campos << l.data << hist << centavos_texto(v, QChar(',')) << conta_debito << conta_credito;
        }
        if (formato == u"pipe") {
            // The separator cannot appear inside a field: importers have no escape for it.
            for (QString& c : campos) {
                c.replace(QChar('|'), QChar('/'));
                c.replace(QChar('\r'), QChar(' '));
                c.replace(QChar('\n'), QChar(' '));
            }
            linhas << campos.join(QChar('|')) + QChar('|');
        } else {
            for (QString& c : campos) c = campo_csv(c);
            linhas << campos.join(QChar(';'));
        }
        ++r.lancamentos;
    }
    QByteArray bytes;
    if (formato == u"pipe") {
#ifdef Q_OS_WIN
        const QString quebra = QStringLiteral("\r\n");
#else
        const QString quebra = QStringLiteral("\n");
#endif
        QString texto;
        for (const QString& l : linhas) texto += l + quebra;
        // One byte per code point: those below 0x100 have the same numbers in Latin-1, the rest
        // become "?". Going through UCS-4 turns a surrogate pair into one mark instead of two.
        for (char32_t c : texto.toUcs4()) bytes.append(c < 0x100 ? char(c) : '?');
    } else {
        // The byte order mark lets Excel recognise UTF-8. Lines end in CR LF on every platform
        // here, unlike the pipe file.
        bytes = QByteArray("\xEF\xBB\xBF");
        for (const QString& l : linhas) bytes += l.toUtf8() + "\r\n";
    }
    gravar_arquivo(destino, bytes);
    return r;
}

}  // namespace arquedoc
