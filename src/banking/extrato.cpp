/*
 * Reads bank statements from PDF pages into signed entries and writes them out as a workbook or an
 * OFX file. ler_extrato opens the PDF, linhas_da_pagina groups words into lines, and
 * interpretar_extrato turns the lines into entries, balance events and lines to check.
 * conferir_saldos then follows the running balance and may turn unsigned amounts over, so types
 * are set after it. ler_movimento takes either kind of file and sends anything that is not a PDF
 * to ler_lancamentos_planilha. Column headings carry over from line to line, so lines must arrive
 * in page order.
 */
#include "banking/extrato.h"

#include "banking/conciliacao.h"
#include "comum/arquivos.h"
#include "comum/constantes.h"
#include "comum/documentos.h"
#include "comum/erro.h"
#include "comum/execucao.h"
#include "comum/numeros.h"
#include "comum/planilha.h"
#include "comum/texto.h"
#include "comum/sistema.h"
#include "markdown/layout_pdf.h"
#include "pdf/paralelo.h"

#include <QDateTime>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <poppler-document.h>
#include <poppler-page.h>

namespace arquedoc {

QString tipo_de_lancamento(double valor) {
    return valor > 0 ? QStringLiteral("crédito") : QStringLiteral("débito");
}

// Rounds rather than truncates: 0.29 * 100 is slightly below 29 in binary, and a cast would give
// 28 cents. Halves go away from zero, so a value and its negative keep the same magnitude.
std::int64_t em_centavos(double valor) { return std::llround(valor * 100.0); }

// Takes the year from the text first, then from the entry's own field, and last from today. Text
// that is not just a date, or a day that does not exist such as 31/02, gives nullopt, and callers
// must handle that.
std::optional<QDate> data_do_lancamento(const Lancamento& l, const QDate& hoje) {
    static const QRegularExpression forma(QStringLiteral("^(\\d{2})[/.-](\\d{2})(?:[/.-](\\d{2}|\\d{4}))?$"));
    const QRegularExpressionMatch m = forma.match(l.data.trimmed());
    if (!m.hasMatch()) return std::nullopt;
    const int dia = m.captured(1).toInt(), mes = m.captured(2).toInt();
    int ano;
    if (m.hasCaptured(3) && !m.captured(3).isEmpty()) {
        ano = m.captured(3).toInt();
        // Two-digit years pivot at 69: "68" is 2068 and "69" is 1969.
        if (m.captured(3).size() == 2) ano += ano >= 69 ? 1900 : 2000;
    } else if (l.ano > 0) {
        ano = l.ano;
    } else {
        // No year anywhere: the last twelve months, never a date in the future.
        ano = hoje.year();
        // With today in January 2026, "20/12" has a later month and becomes 2025, while "05/01"
        // stays in 2026.
        if (mes > hoje.month()) --ano;
    }
    const QDate d(ano, mes, dia);
    if (!d.isValid()) return std::nullopt;
    return d;
}

// Builds a line without a PDF, using character counts as positions: "01/12 PIX" puts its words at
// 0 to 5 and 6 to 9. Runs of spaces are collapsed, so these positions do not keep the alignment of
// the source text.
LinhaExtrato linha_de_texto(const QString& texto, int pagina) {
    LinhaExtrato l;
    l.pagina = pagina;
    const QStringList partes = simplificar(texto).split(QChar(' '), Qt::SkipEmptyParts);
    double x = 0;
    for (const QString& p : partes) {
        l.palavras.push_back({p, x, x + p.size(), false});
        x += p.size() + 1;
    }
    return l;
}

namespace {

const QRegularExpression& padrao_data() {
    // The lookahead stops the start of an amount from passing as a date: in "12.345,67" the text
    // "12.34" is followed by a digit and fails. Day and month ranges are checked by the caller.
    static const QRegularExpression r(QStringLiteral("^(\\d{2})[/.-](\\d{2})(?:[/.-](\\d{2,4}))?(?![\\d,])"));
    return r;
}

// A comma-decimal amount, its sign forms (leading minus or plus, trailing minus,
// parentheses) and a C/D marker standing alone after it.
const QRegularExpression& padrao_valor() {
    // Groups: 1 opening parenthesis, 2 leading sign, 3 the digits, 4 trailing minus, 5 closing
    // parenthesis, 6 the marker. valores_da_linha reads them by number, so a new group must not
    // shift them. The lookbehind prevents a match from starting inside a longer number or word,
    // and the letter check after C or D keeps "10,00 DOC" from counting as a debit.
    static const QRegularExpression r(
        QStringLiteral("(?<![\\d.,/\\p{L}])(\\()?(-\\s?|\\+\\s?)?((?:\\d{1,3}(?:\\.\\d{3})+|\\d+),\\d{2})(?![\\d,])(-)?(\\))?"
                       "(?:\\s?([CD])(?![\\p{L}\\d]))?"),
        QRegularExpression::UseUnicodePropertiesOption);
    return r;
}

struct Valor {
    double numero = 0;  // signed
    bool explicito = false;  // the sign was printed (minus, parentheses, marker)
    qsizetype inicio = 0, fim = 0;
    double x0 = 0, x1 = 0;
};

enum class Coluna { Nenhuma, Debito, Credito, Saldo };
struct Colunas {
    double debito0 = 0, debito1 = 0, credito0 = 0, credito1 = 0, saldo0 = 0, saldo1 = 0;
    bool tem = false, tem_saldo = false;
};

// The column with the widest overlap wins. If none overlaps, the nearest one is taken, measured by
// right edge or by centre, whichever is closer. With Débito at 300 to 340 and Crédito at 400 to
// 440, an amount at 350 to 398 touches neither; the distances are 54 and 42, so it is a credit.
Coluna coluna_de(const Colunas& c, double x0, double x1) {
    struct Opc { Coluna col; double a, b; };
    std::vector<Opc> v{{Coluna::Debito, c.debito0, c.debito1}, {Coluna::Credito, c.credito0, c.credito1}};
    if (c.tem_saldo) v.push_back({Coluna::Saldo, c.saldo0, c.saldo1});
    Coluna melhor = Coluna::Nenhuma;
    double melhor_sobreposicao = 0, menor_distancia = 1e300;
    for (const Opc& o : v) {
        const double sob = std::min(x1, o.b) - std::max(x0, o.a);
        if (sob > melhor_sobreposicao) {
            melhor_sobreposicao = sob;
            melhor = o.col;
        }
    }
    if (melhor != Coluna::Nenhuma) return melhor;
    for (const Opc& o : v) {
        const double d = std::min(std::abs(x1 - o.b), std::abs((x0 + x1) / 2 - (o.a + o.b) / 2));
        if (d < menor_distancia) {
            menor_distancia = d;
            melhor = o.col;
        }
    }
    return melhor;
}

QString sem_marcas(const QString& t) {
    QString r;
    for (QChar c : forma_comparacao(t))
        if (c.isLetter()) r += c;
    return r;
}

// A header line naming unsigned debit and credit columns.
std::optional<Colunas> colunas_do_cabecalho(const LinhaExtrato& l) {
    Colunas c;
    bool d = false, k = false;
    for (const PalavraLinha& p : l.palavras) {
        const QString w = sem_marcas(p.texto);
        if (!d && (w.startsWith(QStringLiteral("debito")) || w == QStringLiteral("saidas") || w == QStringLiteral("saida"))) {
            c.debito0 = p.x0;
            c.debito1 = p.x1;
            d = true;
        } else if (!k && (w.startsWith(QStringLiteral("credito")) || w == QStringLiteral("entradas") ||
                          w == QStringLiteral("entrada"))) {
            c.credito0 = p.x0;
            c.credito1 = p.x1;
            k = true;
        } else if (!c.tem_saldo && w.startsWith(QStringLiteral("saldo"))) {
            c.saldo0 = p.x0;
            c.saldo1 = p.x1;
            c.tem_saldo = true;
        }
    }
    // Both headings must stand on the same line; a lone "débito" in a description does not make a
    // header. The balance column is optional.
    if (!d || !k) return std::nullopt;
    c.tem = true;
    return c;
}

// The period a statement declares: two full dates ("01/12/2025 a 31/12/2025"), or a
// month and year ("Dezembro/2025", "Mês: 12/2025").
void procurar_periodo(const QString& texto, LeituraExtrato& r) {
    static const QRegularExpression dois(
        QStringLiteral("(\\d{2}/\\d{2}/\\d{4})\\s*(?:a|até|ate|à|-|–)\\s*(\\d{2}/\\d{2}/\\d{4})"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    // An explicit pair of dates wins and returns at once. A pair that is invalid or reversed is
    // ignored, and the search goes on with a month and year.
    const QRegularExpressionMatch m = dois.match(texto);
    if (m.hasMatch()) {
        const QDate a = QDate::fromString(m.captured(1), QStringLiteral("dd/MM/yyyy"));
        const QDate b = QDate::fromString(m.captured(2), QStringLiteral("dd/MM/yyyy"));
        if (a.isValid() && b.isValid() && a <= b) {
            r.inicio = a;
            r.fim = b;
            return;
        }
    }
    // The position in this list is the month number less one, so the order must stay January to
    // December. The names have no cedilla because they are looked up in the comparison form of the
    // text.
    static const QStringList meses{"janeiro", "fevereiro", "marco", "abril", "maio", "junho",
                                   "julho", "agosto", "setembro", "outubro", "novembro", "dezembro"};
    static const QRegularExpression nome(
        QStringLiteral("\\b(janeiro|fevereiro|marco|abril|maio|junho|julho|agosto|setembro|outubro|novembro|dezembro)"
                       "\\s*(?:de\\s*|/\\s*)(\\d{4})\\b"),
        QRegularExpression::UseUnicodePropertiesOption);
    const QString simples = forma_comparacao(texto);
    const QRegularExpressionMatch n = nome.match(simples);
    static const QRegularExpression numerico(
        QStringLiteral("\\b(?:mes|mes/ano|competencia|referencia|periodo)\\b[^\\d\\n]{0,12}(\\d{2})/(\\d{4})\\b"),
        QRegularExpression::UseUnicodePropertiesOption);
    const QRegularExpressionMatch o = numerico.match(simples);
    int mes = 0, ano = 0;
    // A month written by name has priority over a labelled number. When neither is found both
    // values stay 0, the range check fails and the period is left unset.
    if (n.hasMatch()) {
        mes = int(meses.indexOf(n.captured(1))) + 1;
        ano = n.captured(2).toInt();
    } else if (o.hasMatch()) {
        mes = o.captured(1).toInt();
        ano = o.captured(2).toInt();
    }
    if (mes >= 1 && mes <= 12 && ano > 1900) {
        r.inicio = QDate(ano, mes, 1);
        r.fim = QDate(ano, mes, r.inicio->daysInMonth());
    }
}

int ano_pelo_periodo(const LeituraExtrato& r, int mes) {
    if (!r.inicio || !r.fim) return 0;
    if (r.inicio->year() == r.fim->year()) return r.inicio->year();
    // A period across the turn of the year: months from the start belong to its year.
    return mes >= r.inicio->month() ? r.inicio->year() : r.fim->year();
}

// Joins the words with single spaces, except where a word is glued to the one before. faixas, when
// given, receives one half-open range per word in the same order as l.palavras; valores_da_linha
// depends on that shared index to get from text back to positions.
QString texto_da_linha(const LinhaExtrato& l, std::vector<std::pair<qsizetype, qsizetype>>* faixas) {
    QString t;
    for (const PalavraLinha& p : l.palavras) {
        if (!t.isEmpty() && !p.colada) t += QChar(' ');
        const qsizetype ini = t.size();
        t += p.texto;
        if (faixas) faixas->emplace_back(ini, t.size());
    }
    return t;
}

std::vector<Valor> valores_da_linha(const QString& texto, qsizetype desde, const LinhaExtrato& l,
                                    const std::vector<std::pair<qsizetype, qsizetype>>& faixas) {
    std::vector<Valor> v;
    QRegularExpressionMatchIterator it = padrao_valor().globalMatch(texto, desde);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        QString num = m.captured(3);
        num.remove(QChar('.'));
        num.replace(QChar(','), QChar('.'));
        const std::optional<double> n = ler_decimal(num);
        if (!n) continue;
        // Parentheses need both halves to mean a negative, and a C marker leaves the amount
        // positive. "50,00 D", "50,00-" and "(50,00)" become -50.
        const bool menos = m.captured(2).startsWith(QChar('-')) || !m.captured(4).isEmpty() ||
                           (!m.captured(1).isEmpty() && !m.captured(5).isEmpty()) || m.captured(6) == u"D";
        Valor x;
        x.numero = menos ? -*n : *n;
        // A printed plus or C also counts as explicit: it fixes the sign, so the balance check may
        // not turn the amount over.
        x.explicito = !m.captured(2).isEmpty() || !m.captured(4).isEmpty() || !m.captured(1).isEmpty() ||
                      !m.captured(6).isEmpty();
        x.inicio = m.capturedStart(0);
        x.fim = m.capturedEnd(0);
        x.x0 = 1e300;
        x.x1 = -1e300;
        // Just the digits decide the position. A detached sign or marker is a separate word and
        // would stretch the span towards a neighbouring column.
        const qsizetype num_ini = m.capturedStart(3), num_fim = m.capturedEnd(3);
        for (size_t i = 0; i < faixas.size(); ++i)
            if (faixas[i].first < num_fim && faixas[i].second > num_ini) {
                x.x0 = std::min(x.x0, l.palavras[i].x0);
                x.x1 = std::max(x.x1, l.palavras[i].x1);
            }
        v.push_back(x);
    }
    return v;
}

// Accepts leading rules and bullets, and the word spaced out as "S A L D O". The match is tied to
// the start, so a description that mentions a balance later on remains an entry.
bool eh_linha_de_saldo(const QString& texto) {
    const QString s = forma_comparacao(texto).trimmed();
    static const QRegularExpression r(QStringLiteral("^[\\s|\\-:*]*(saldo|s\\s+a\\s+l\\s+d\\s+o)\\b"),
                                      QRegularExpression::UseUnicodePropertiesOption);
    return r.match(s).hasMatch();
}

QString moeda(double v) { return formatar_dinheiro(v); }

// A balance line, or an entry, in the order of the document.
struct EventoSaldo {
    bool linha_de_saldo = false;
    std::int64_t saldo = 0;  // of a balance line, in cents
    size_t indice = 0;       // of an entry
    bool sinal_livre = false;  // printed without a sign and outside a debit/credit column
    int pagina = 1;
};

// Follows the running balance through the events: an unsigned amount the balance
// contradicts is turned over, an entry whose printed balance does not follow is a
// divergence. Without `r`, only counts the divergences (the entries stay as they are).
int conferir_saldos(std::vector<Lancamento>& lancamentos, const std::vector<EventoSaldo>& eventos, LeituraExtrato* r) {
    std::optional<std::int64_t> corrente;
    int divergencias = 0;
    for (const EventoSaldo& ev : eventos) {
        if (ev.linha_de_saldo) {
            corrente = ev.saldo;
            continue;
        }
        Lancamento& e = lancamentos[ev.indice];
        std::int64_t v = em_centavos(e.valor);
        if (corrente && e.saldo) {
            const std::int64_t s = em_centavos(*e.saldo);
            // Three conditions guard the flip: the sum fails, the sign was not fixed by the print
            // or a column, and the opposite sign fits to the cent. From 100,00, an unsigned 25,00
            // with printed balance 75,00 becomes -25,00.
            if (*corrente + v != s && ev.sinal_livre && *corrente - v == s) {
                v = -v;
                // The dry run turns over just the local copy, so its count matches what the real
                // run would report.
                if (r) {
                    e.valor = -e.valor;
                    ++r->sinais_pelo_saldo;
                }
            }
            if (*corrente + v != s) {
                ++divergencias;
                // The texts go in through one multi-argument call, so a "%4" inside a description
                // is not taken for a placeholder.
                if (r)
                    r->divergencias << QStringLiteral("página %1: %2 %3 — saldo anterior %4 %5 %6 dá %7, o extrato diz %8")
                                           .arg(ev.pagina)
                                           .arg(e.data, e.historico, moeda(*corrente / 100.0),
                                                v < 0 ? QStringLiteral("-") : QStringLiteral("+"), moeda(std::abs(v) / 100.0),
                                                moeda((*corrente + v) / 100.0), moeda(*e.saldo));
            }
        }
        // The printed balance wins even after a divergence, so one bad line does not make the
        // following ones fail. Without one, the amount carries the balance forward.
        if (e.saldo) corrente = em_centavos(*e.saldo);
        else if (corrente) *corrente += v;
    }
    return divergencias;
}

}  // namespace

// A line becomes column positions, a balance reference, a sem_data note or an entry, or it is
// skipped. Checking the balances needs the whole document, so signs and types are final just after
// the loop. An empty input gives an empty result without throwing.
LeituraExtrato interpretar_extrato(const std::vector<LinhaExtrato>& linhas) {
    LeituraExtrato r;
    r.linhas = int(linhas.size());
    // The period first: it is printed above the entries but may sit on any page.
    {
        QString cabecalho;
        for (size_t i = 0; i < linhas.size() && i < 400; ++i) cabecalho += texto_da_linha(linhas[i], nullptr) + QChar('\n');
        procurar_periodo(cabecalho, r);
    }
    Colunas colunas;
    std::vector<EventoSaldo> eventos;
    for (const LinhaExtrato& l : linhas) {
        std::vector<std::pair<qsizetype, qsizetype>> faixas;
        const QString texto = texto_da_linha(l, &faixas);
        // A later header replaces the positions, as pages may be laid out differently; until then
        // the last one stays in force.
        if (const auto c = colunas_do_cabecalho(l)) {
            colunas = *c;
            continue;
        }
        if (texto.size() < 12) continue;
        const QRegularExpressionMatch d = padrao_data().match(texto);
        bool tem_data = d.hasMatch();
        if (tem_data) {
            const int dia = d.captured(1).toInt(), mes = d.captured(2).toInt();
            tem_data = dia >= 1 && dia <= 31 && mes >= 1 && mes <= 12;
        }
        const qsizetype depois_data = tem_data ? d.capturedEnd(0) : 0;
        std::vector<Valor> valores = valores_da_linha(texto, depois_data, l, faixas);
        if (valores.empty()) continue;
        // The text between the date and the first amount decides whether a dated line is a
        // balance, as in "01/12 SALDO ANTERIOR 500,00".
        const QString resto = texto.mid(depois_data, valores.front().inicio - depois_data);
        if (eh_linha_de_saldo(tem_data ? resto : texto)) {
            // A balance is a reference for the check, never an entry.
            ++r.linhas_de_saldo;
            eventos.push_back({true, em_centavos(valores.back().numero), 0, false, l.pagina});
            continue;
        }
        if (!tem_data) {
            r.sem_data << QStringLiteral("página %1: %2").arg(l.pagina).arg(texto);
            continue;
        }
        Lancamento e;
        e.data = d.captured(0);
        const Valor* valor = nullptr;
        const Valor* saldo = nullptr;
        bool pela_coluna = false;
        // Under a known header the column gives the sign: a debit is made negative whatever was
        // printed, while a credit keeps an explicit sign, so a "-30,00" reversal under Crédito
        // stays negative. The first debit or credit amount is the value and a later one is
        // ignored; the last amount in the balance column is the balance.
        if (colunas.tem) {
            for (const Valor& v : valores) {
                const Coluna c = coluna_de(colunas, v.x0, v.x1);
                if ((c == Coluna::Debito || c == Coluna::Credito) && !valor) {
                    valor = &v;
                    e.valor = c == Coluna::Debito ? -std::abs(v.numero) : (v.explicito ? v.numero : std::abs(v.numero));
                    pela_coluna = true;
                } else if (c == Coluna::Saldo) {
                    saldo = &v;
                }
            }
        }
        // Without a header, or when no amount falls in a debit or credit column, the first amount
        // is the value and, if there are two or more, the last is the balance.
        if (!valor) {
            valor = &valores.front();
            e.valor = valor->numero;
            if (valores.size() >= 2) saldo = &valores.back();
        }
        // One printed number cannot be both: with a single amount under Saldo the two pointers
        // meet here and the balance is dropped.
        if (saldo == valor) saldo = nullptr;
        if (saldo) e.saldo = saldo->numero;
        QString h = simplificar(texto.mid(depois_data, valor->inicio - depois_data));
        while (!h.isEmpty() && (h.front() == QChar(' ') || h.front() == QChar('|') || h.front() == QChar('-'))) h.remove(0, 1);
        h = cortar(h.trimmed(), 90);
        e.historico = h.isEmpty() ? QStringLiteral("(sem descrição)") : h;

        // The event stores the index the entry is about to get, so this must run before the
        // push_back below.
        eventos.push_back({false, 0, r.lancamentos.size(), !valor->explicito && !pela_coluna, l.pagina});
        // The year is worked out here because the entry does not carry the period; a date printed
        // with a year leaves e.ano untouched.
        if (!d.hasCaptured(3) || d.captured(3).isEmpty()) e.ano = ano_pelo_periodo(r, d.captured(2).toInt());
        r.lancamentos.push_back(std::move(e));
    }
    // Most banks print the oldest line first, some the newest: the balances are
    // followed in the order that makes them add up.
    std::vector<EventoSaldo> inverso(eventos.rbegin(), eventos.rend());
    // Both orders are tried without changing anything. The comparison is strict, so a tie, as in a
    // statement without balances, keeps document order.
    const bool invertido =
        conferir_saldos(r.lancamentos, inverso, nullptr) < conferir_saldos(r.lancamentos, eventos, nullptr);
    conferir_saldos(r.lancamentos, invertido ? inverso : eventos, &r);
    for (Lancamento& e : r.lancamentos) e.tipo = tipo_de_lancamento(e.valor);
    return r;
}

namespace {

// A statement far beyond any real one is refused before it is read into memory.
constexpr std::int64_t LIMITE_EXTRATO = 512LL * 1024 * 1024;

const QString ERRO_SEM_TEXTO = QStringLiteral(
    "Este PDF não tem texto — provavelmente é digitalizado.\n\nAplique o OCR antes de extrair o extrato.");

// Words of a page grouped into lines by their vertical position, left to right.
void linhas_da_pagina(const poppler::page& pagina, int numero, std::vector<LinhaExtrato>& saida, qsizetype& caracteres) {
    std::vector<PalavraPdf> palavras = palavras_da_pagina(pagina);
    // Keep poppler's reading order inside a line; lines go top to bottom.
    std::vector<size_t> ordem(palavras.size());
    for (size_t i = 0; i < ordem.size(); ++i) ordem[i] = i;
    std::stable_sort(ordem.begin(), ordem.end(), [&](size_t a, size_t b) {
        const double ma = (palavras[a].top + palavras[a].bottom) / 2, mb = (palavras[b].top + palavras[b].bottom) / 2;
        return ma < mb;
    });
    std::vector<std::vector<size_t>> grupos;
    double topo = 0, fundo = 0;
    for (size_t i : ordem) {
        const PalavraPdf& p = palavras[i];
        const double meio = (p.top + p.bottom) / 2;
        // The band is that of the group's first word and does not grow, so lines cannot drift into
        // each other. With a band of 100 to 110, a middle of 106 joins and 112 opens a new line.
        if (grupos.empty() || meio > fundo || meio < topo) {
            grupos.push_back({});
            topo = p.top;
            fundo = p.bottom;
        }
        grupos.back().push_back(i);
    }
    for (auto& g : grupos) {
        std::stable_sort(g.begin(), g.end(), [&](size_t a, size_t b) { return palavras[a].x0 < palavras[b].x0; });
        LinhaExtrato l;
        l.pagina = numero;
        for (size_t i : g) {
            const PalavraPdf& p = palavras[i];
            const QString t = simplificar(p.texto);
            if (t.isEmpty()) continue;
            caracteres += t.size();
            l.palavras.push_back({t, p.x0, p.x1, p.colada && !l.palavras.empty()});
        }
        if (!l.palavras.empty()) saida.push_back(std::move(l));
    }
}

}  // namespace

LeituraExtrato ler_extrato(const QString& caminho, const Progresso& progresso) {
    avisar(progresso, QStringLiteral("Lendo o extrato..."));
    QByteArray bytes;
    int n = 0;
    // The opener's message already names the file and the fault.
    bytes = ler_arquivo(caminho, LIMITE_EXTRATO);
    n = abrir_pdf_em_memoria(bytes, nome_base(caminho))->pages();
    // Years of statements run to hundreds of pages: pages are read in blocks on a few
    // threads, each with its own document, and gathered in page order.
    constexpr int BLOCO = 8;
    // Rounds up: 17 pages make 3 blocks, the last with a single page, which the min in the loop
    // below cuts to size.
    const int blocos = (n + BLOCO - 1) / BLOCO;
    struct Bloco {
        std::vector<LinhaExtrato> linhas;
        qsizetype caracteres = 0;
    };
    using Documento = std::unique_ptr<poppler::document>;
    // The lambdas hold bytes and n by reference, so both must stay unchanged until em_ordem
    // returns.
    const std::function<Documento()> criar = [&] { return abrir_pdf_em_memoria(bytes, nome_base(caminho)); };
    const std::function<Bloco(Documento&, int)> fazer = [&](Documento& doc, int b) {
        Bloco r;
        for (int i = b * BLOCO; i < std::min(n, (b + 1) * BLOCO); ++i) {
            verificar_cancelamento();
            std::unique_ptr<poppler::page> p(doc->create_page(i));
            if (!p) throw Erro(QStringLiteral("Não consegui ler o PDF: a página %1 está danificada.").arg(i + 1));
            linhas_da_pagina(*p, i + 1, r.linhas, r.caracteres);
        }
        return r;
    };
    const std::function<void(int)> antes = [&](int b) {
        if (blocos > 2) progresso.passo(b * BLOCO + 1, n, QStringLiteral("Lendo página %1 de %2...").arg(b * BLOCO + 1).arg(n));
    };
    std::vector<LinhaExtrato> linhas;
    qsizetype caracteres = 0;
    const std::function<void(int, Bloco&)> entregar = [&](int, Bloco& b) {
        caracteres += b.caracteres;
        // Appends blocks as they are handed over. Column headings apply to the lines after them,
        // so a wrong order could change signs.
        std::move(b.linhas.begin(), b.linhas.end(), std::back_inserter(linhas));
    };
    em_ordem<Documento, Bloco>(blocos, std::min(nucleos(), 6), criar, fazer, antes, entregar);
    // Fewer than 40 characters in the whole document is taken as a scan. This test goes first, so
    // such a file gets the OCR hint and not the layout message.
    if (caracteres < 40) throw Erro(ERRO_SEM_TEXTO);
    LeituraExtrato r = interpretar_extrato(linhas);
    if (r.lancamentos.empty())
        throw Erro(QStringLiteral("Não reconheci lançamentos neste extrato.\n\n"
                                  "Li %1 linha(s) de texto e nenhuma começa com data seguida de valor. "
                                  "Layouts muito fora do padrão exigem ajuste. Guarde o arquivo para que o "
                                  "reconhecimento seja calibrado para o seu banco.")
                       .arg(r.linhas));
    return r;
}

std::vector<Lancamento> ler_extrato_pdf(const QString& caminho, const Progresso& progresso) {
    return ler_extrato(caminho, progresso).lancamentos;
}

LeituraExtrato ler_movimento(const QString& caminho, const Progresso& progresso) {
    if (tem_extensao(caminho, QStringLiteral(".pdf"))) return ler_extrato(caminho, progresso);
    LeituraExtrato r;
    r.lancamentos = ler_lancamentos_planilha(caminho);
    return r;
}

std::vector<Lancamento> ler_lancamentos(const QString& caminho) { return ler_movimento(caminho).lancamentos; }

// ---- Spreadsheet -------------------------------------------------------------------------

QString planilha_de_extrato(const LeituraExtrato& leitura, const QString& destino) {
    Planilha wb(destino);
    Aba& l = wb.aba(QStringLiteral("Lançamentos"));
    l.larguras({12, 60, 10, 14, 14});
    l.cabecalho({QStringLiteral("Data"), QStringLiteral("Histórico"), QStringLiteral("Tipo"), QStringLiteral("Valor"),
                 QStringLiteral("Saldo")});
    // Totals add cents. Debits are kept negative, so the result is a plain sum: 500,00 and -120,00
    // give 380,00.
    std::int64_t creditos = 0, debitos = 0;
    int n_cred = 0, n_deb = 0;
    for (const Lancamento& e : leitura.lancamentos) {
        std::vector<Celula> c{e.data, e.historico, e.tipo, Numero{e.valor, Numero::Formato::Decimal2}};
        if (e.saldo) c.push_back(Numero{*e.saldo, Numero::Formato::Decimal2});
        else c.push_back(std::monostate{});
        l.linha(c);
        const std::int64_t v = em_centavos(e.valor);
        if (v > 0) {
            creditos += v;
            ++n_cred;
        } else if (v < 0) {
            debitos += v;
            ++n_deb;
        }
    }
    l.congelar_cabecalho();
    Aba& s = wb.aba(QStringLiteral("Resumo"));
    s.larguras({24, 14, 16});
    s.cabecalho({QStringLiteral("Descrição"), QStringLiteral("Quantidade"), QStringLiteral("Valor")});
    s.linha({QStringLiteral("Créditos"), std::int64_t(n_cred), Centavos{creditos}});
    s.linha({QStringLiteral("Débitos"), std::int64_t(n_deb), Centavos{debitos}});
    s.linha_negrito({QStringLiteral("Resultado"), std::int64_t(leitura.lancamentos.size()), Centavos{creditos + debitos}});
    const bool conferir = !leitura.sem_data.isEmpty() || !leitura.divergencias.isEmpty();
    if (leitura.linhas_de_saldo || conferir || leitura.sinais_pelo_saldo) {
        s.pular_linha();
        s.linha({QStringLiteral("Linhas de saldo (fora dos totais)"), std::int64_t(leitura.linhas_de_saldo)});
        s.linha({QStringLiteral("Linhas com valor e sem data (fora dos totais)"), std::int64_t(leitura.sem_data.size())},
                leitura.sem_data.isEmpty() ? Destaque::Nenhum : Destaque::Alerta);
        s.linha({QStringLiteral("Lançamentos que não batem com o saldo"), std::int64_t(leitura.divergencias.size())},
                leitura.divergencias.isEmpty() ? Destaque::Nenhum : Destaque::Ruim);
        if (leitura.sinais_pelo_saldo)
            s.linha({QStringLiteral("Sinais decididos pelo saldo"), std::int64_t(leitura.sinais_pelo_saldo)});
    }
    if (conferir) {
        Aba& c = wb.aba(QStringLiteral("Conferência"));
        c.larguras({30, 100});
        c.cabecalho({QStringLiteral("Problema"), QStringLiteral("Linha")});
        for (const QString& t : leitura.divergencias)
            c.linha({QStringLiteral("Não bate com o saldo"), t}, Destaque::Ruim);
        for (const QString& t : leitura.sem_data)
            c.linha({QStringLiteral("Valor sem data (fora dos totais)"), t}, Destaque::Alerta);
    }
    wb.salvar();
    return destino;
}

QString planilha_de_extrato(const std::vector<Lancamento>& lancamentos, const QString& destino) {
    LeituraExtrato r;
    r.lancamentos = lancamentos;
    return planilha_de_extrato(r, destino);
}

// ---- OFX ---------------------------------------------------------------------------------

QString data_ofx(const Lancamento& l, const QDate& hoje) {
    // A transaction is written with a date in any case, so an unreadable one becomes today's.
    const std::optional<QDate> d = data_do_lancamento(l, hoje);
    return (d ? *d : hoje).toString(QStringLiteral("yyyyMMdd"));
}

namespace {

// SGML character data: the three markup characters escaped, line breaks flattened.
QString texto_ofx(QString t) {
    // The ampersand must go first; later it would escape the ones added by the other two, turning
    // "&lt;" into "&amp;lt;".
    t.replace(QChar('&'), QStringLiteral("&amp;"));
    t.replace(QChar('<'), QStringLiteral("&lt;"));
    t.replace(QChar('>'), QStringLiteral("&gt;"));
    for (QChar& c : t)
        if (c.unicode() < 0x20) c = QChar(' ');
    return t.trimmed();
}

QString dois_decimais(double v) {
    const std::int64_t c = em_centavos(v);
    const std::int64_t a = c < 0 ? -c : c;
    return QStringLiteral("%1%2.%3").arg(c < 0 ? QStringLiteral("-") : QString()).arg(a / 100).arg(a % 100, 2, 10, QChar('0'));
}

}  // namespace

QByteArray montar_ofx(const std::vector<Lancamento>& lancamentos, const QString& banco, const QString& conta,
                      const QDateTime& momento) {
    const QString agora = momento.toString(QStringLiteral("yyyyMMddHHmmss"));
    // One moment serves the whole file: server date, balance date and the fallback for entries
    // without a year or date.
    const QDate hoje = momento.date();
    QStringList l{QStringLiteral("OFXHEADER:100"), QStringLiteral("DATA:OFXSGML"),   QStringLiteral("VERSION:102"),
                  QStringLiteral("SECURITY:NONE"), QStringLiteral("ENCODING:USASCII"), QStringLiteral("CHARSET:1252"),
                  QStringLiteral("COMPRESSION:NONE"), QStringLiteral("OLDFILEUID:NONE"), QStringLiteral("NEWFILEUID:NONE"),
                  QString(), QStringLiteral("<OFX>"),
                  QStringLiteral("<SIGNONMSGSRSV1><SONRS><STATUS><CODE>0<SEVERITY>INFO</STATUS>"),
                  QStringLiteral("<DTSERVER>%1<LANGUAGE>POR</SONRS></SIGNONMSGSRSV1>").arg(agora),
                  QStringLiteral("<BANKMSGSRSV1><STMTTRNRS><TRNUID>1"), QStringLiteral("<STATUS><CODE>0<SEVERITY>INFO</STATUS>"),
                  QStringLiteral("<STMTRS><CURDEF>BRL"),
                  QStringLiteral("<BANKACCTFROM><BANKID>%1<ACCTID>%2<ACCTTYPE>CHECKING</BANKACCTFROM>")
                      .arg(texto_ofx(banco), texto_ofx(conta)),
                  QStringLiteral("<BANKTRANLIST>")};
    std::vector<QString> datas;
    datas.reserve(lancamentos.size());
    for (const Lancamento& e : lancamentos) datas.push_back(data_ofx(e, hoje));
    // Importers take the range as the statement's period: both ends always present, start
    // never after end, whatever the order of the lines.
    QString inicio = hoje.toString(QStringLiteral("yyyyMMdd")), fim = inicio;
    if (!datas.empty()) {
        inicio = *std::min_element(datas.begin(), datas.end());
        fim = *std::max_element(datas.begin(), datas.end());
    }
    l << QStringLiteral("<DTSTART>") + inicio << QStringLiteral("<DTEND>") + fim;
    for (size_t i = 0; i < lancamentos.size(); ++i) {
        const Lancamento& e = lancamentos[i];
        // The type is decided on rounded cents, so it agrees with the printed amount. The FITID is
        // the date plus the position in the list, "2025120500002" for a second entry dated
        // 05/12/2025, so it is unique within the file and changes if entries move. The memo is cut
        // before escaping, so no entity is split.
        l << QStringLiteral("<STMTTRN>") << QStringLiteral("<TRNTYPE>") + (em_centavos(e.valor) > 0 ? QStringLiteral("CREDIT") : QStringLiteral("DEBIT"))
          << QStringLiteral("<DTPOSTED>") + datas[i] << QStringLiteral("<TRNAMT>") + dois_decimais(e.valor)
          << QStringLiteral("<FITID>%1%2").arg(datas[i]).arg(qulonglong(i + 1), 5, 10, QChar('0'))
          << QStringLiteral("<MEMO>") + texto_ofx(cortar(e.historico, 80)) << QStringLiteral("</STMTTRN>");
    }
    double final = 0;
    for (auto it = lancamentos.rbegin(); it != lancamentos.rend(); ++it)
        if (it->saldo) {
            final = *it->saldo;
            break;
        }
    l << QStringLiteral("</BANKTRANLIST>")
      << QStringLiteral("<LEDGERBAL><BALAMT>%1<DTASOF>%2</LEDGERBAL>").arg(dois_decimais(final), agora)
      << QStringLiteral("</STMTRS></STMTTRNRS></BANKMSGSRSV1></OFX>");
#ifdef Q_OS_WIN
    const QString quebra = QStringLiteral("\r\n");
#else
    const QString quebra = QStringLiteral("\n");
#endif
    const QString texto = l.join(quebra);
    QByteArray b;
    b.reserve(texto.size());
    // Accented letters have the same codes in the charset named in the header; code points from
    // 0x100 up become "?", one for each even when they take two UTF-16 units.
    for (char32_t c : texto.toUcs4()) b.append(c < 0x100 ? char(c) : '?');
    return b;
}

QString gerar_ofx(const std::vector<Lancamento>& lancamentos, const QString& destino, const QString& banco,
                  const QString& conta) {
    gravar_arquivo(destino, montar_ofx(lancamentos, banco, conta, QDateTime::currentDateTime()));
    return destino;
}

}  // namespace arquedoc
