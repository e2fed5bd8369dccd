/*
 * Appends newly read notices to a stored list, edits single records of it, and turns the list into
 * an alert view that can be sorted, filtered, counted and exported. Writes go through
 * alterar_base, whose callback checks that the data is a list before changing it. Each record
 * becomes a LinhaIntimacao with its register position, its alert and a folded search text; the
 * sort, the filter, the totals and the spreadsheet work on those lines without touching the
 * register. To edit a record, a caller hands back that position, and the hash to have a shifted
 * list refused.
 */
#include "legal/intimacoes.h"

#include "comum/erro.h"
#include "comum/planilha.h"
#include "comum/sistema.h"
#include "comum/texto.h"
#include "office/base_dados.h"
#include "office/relogio.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <unordered_map>

namespace arquedoc {

using Json = nlohmann::ordered_json;

namespace {

const QString REGISTRO = QStringLiteral("intimacoes");

std::string s(const QString& t) { return t.toStdString(); }
constexpr auto txt = texto_do_registro;

void exigir_lista(const Json& j) {
    if (!j.is_array())
        throw Erro(QStringLiteral("O cadastro intimacoes não contém uma lista de intimações e não foi alterado, para não "
                                  "perder dados. Corrija o arquivo %1 ou restaure a versão anterior dele.")
                       .arg(caminho_da_base(REGISTRO)));
}

// The act's text as compared: white space collapsed, case folded.
QByteArray marca_do_teor(const QString& teor) {
    return QCryptographicHash::hash(simplificar(teor).toCaseFolded().toUtf8(), QCryptographicHash::Sha256);
}

// Stored and new notices must build this key in the same way, since it is compared as a whole.
// Case number and date go in exactly as written, so "1234-5" and "12345" are different cases here,
// while the act's text is reduced to 64 hex digits.
QString marca_do_ato(const QString& processo, const QString& publicacao, const QString& teor) {
    return processo + QChar('|') + publicacao + QChar('|') + QString::fromLatin1(marca_do_teor(teor).toHex());
}

QString digitos(const QString& t) {
    QString d;
    d.reserve(t.size());
    for (QChar c : t)
        if (c.isDigit()) d += c;
    return d;
}

// The comparison form (accent-free, case folded); ASCII text, most of a record, without
// the two normalisations.
QString dobrar(const QString& t) {
    // The buffer starts uninitialised, which works because each position is written before r is
    // returned. The first character outside ASCII abandons it and folds the whole text again:
    // "Vara 2" becomes "vara 2" here, while "Órgão" leaves at its first letter. Both ways must
    // agree with the filter's term, which goes through forma_comparacao.
    QString r(t.size(), Qt::Uninitialized);
    QChar* p = r.data();
    for (QChar c : t) {
        const char16_t u = c.unicode();
        if (u >= 0x80) return forma_comparacao(t);
        *p++ = QChar(u >= 'A' && u <= 'Z' ? char16_t(u + 32) : u);
    }
    return r;
}

int posto(const QString& alerta) {
    if (alerta == ALERTA_VENCIDO) return 0;
    if (alerta == ALERTA_BREVE) return 1;
    if (alerta == ALERTA_SEM_PRAZO || alerta == ALERTA_DATA_INVALIDA) return 2;
    return 3;
}

}  // namespace

QString IntimacaoLida::aviso() const {
    if (processos.size() < 2) return {};
    // Skips the registered number and lists at most five others. With six numbers all the others
    // fit; with seven, the ellipsis shows that one was left out.
    QStringList outros = processos.mid(1, 5);
    if (processos.size() > 6) outros << QStringLiteral("…");
    return QStringLiteral("%1: o documento traz %2 números de processo diferentes; só o primeiro (%3) foi registrado. "
                          "Confira se há intimações dos demais: %4.")
        .arg(arquivo)
        .arg(processos.size())
        .arg(processo, outros.join(QStringLiteral(", ")));
}

Json carregar_intimacoes() {
    Json r = carregar_base(REGISTRO);
    exigir_lista(r);
    return r;
}

ResultadoRegistro registrar_intimacoes(const std::vector<IntimacaoLida>& novas) {
    ResultadoRegistro r;
    const QString quando = momento_de_registro(agora_do_escritorio());
    const QString quem = usuario_do_sistema();
    alterar_base(REGISTRO, Json::array(), [&](Json& registro) {
        exigir_lista(registro);
        // The counts start over with each run of the callback, so they describe that run alone
        // even if it were called more than once.
        r = ResultadoRegistro{};
        // What is already registered, indexed in one pass so that each new notice costs a lookup
        // instead of a scan. Empty values stay out, otherwise one record without a hash would make
        // the next notice without one look repeated.
        QSet<QString> hashes, atos;
        for (const Json& x : registro) {
            const QString h = txt(x, "hash");
            if (!h.isEmpty()) hashes.insert(h);
            const QString p = txt(x, "processo");
            if (!p.isEmpty()) atos.insert(marca_do_ato(p, txt(x, "publicacao"), txt(x, "teor")));
        }
        for (const IntimacaoLida& n : novas) {
            const QString ato = marca_do_ato(n.processo, n.publicacao, n.teor);
            // Either match is enough: the same file again, or the same act in a different file. A
            // notice with neither hash nor case number matches nothing and is appended each time.
            if ((!n.hash.isEmpty() && hashes.contains(n.hash)) || (!n.processo.isEmpty() && atos.contains(ato))) {
                ++r.repetidas;
                continue;
            }
            Json rec = {{"arquivo", s(n.arquivo)},
                        {"caminho", s(n.caminho)},
                        {"processo", s(n.processo)},
                        {"orgao", s(n.orgao)},
                        {"comarca", s(n.comarca)},
                        {"classe", s(n.classe)},
                        {"autor", s(n.autor)},
                        {"reu", s(n.reu)},
                        {"advogados", s(n.advogados)},
                        {"disponibilizacao", s(n.disponibilizacao)},
                        {"publicacao", s(n.publicacao)},
                        {"teor", s(n.teor)},
                        {"hash", s(n.hash)},
                        {"registrada_em", s(quando)},
                        {"registrada_por", s(quem)},
                        {"prazo", ""},
                        {"providencia", ""},
                        {"situacao", "aberta"}};
            registro.push_back(rec);
            r.novas.push_back(std::move(rec));
            ++r.acrescentadas;
            // The new record joins the indexes at once, so a notice given twice in one batch is
            // added the first time and counted as repeated the second.
            if (!n.hash.isEmpty()) hashes.insert(n.hash);
            if (!n.processo.isEmpty()) atos.insert(ato);
        }
        r.total = int(registro.size());
    });
    return r;
}

Json atualizar_intimacao(int indice, const AlteracaoIntimacao& a, const QString& hash_esperado) {
    if (a.situacao && *a.situacao != QLatin1String("aberta") && *a.situacao != QLatin1String("cumprida"))
        throw Erro(QStringLiteral("Situação inválida: use \"aberta\" ou \"cumprida\"."));
    Json atualizado;
    alterar_base(REGISTRO, Json::array(), [&](Json& registro) {
        exigir_lista(registro);
        if (indice < 0 || indice >= int(registro.size()) || !registro[size_t(indice)].is_object())
            throw Erro(QStringLiteral("Intimação não encontrada."));
        Json& x = registro[size_t(indice)];
        // With an empty expected hash the position alone decides which record changes. That is
        // also the case for a notice stored without a hash, when the caller passes on the line's
        // own empty one.
        if (!hash_esperado.isEmpty() && txt(x, "hash") != hash_esperado)
            throw Erro(QStringLiteral("O controle de intimações mudou desde que a lista foi mostrada; nada foi alterado. "
                                      "Confira a lista atualizada e repita."));
        // An absent optional leaves the field alone, while one holding an empty text overwrites
        // it: clearing prazo this way brings an open notice back to "sem prazo informado".
        if (a.prazo) x["prazo"] = s(a.prazo->trimmed());
        if (a.providencia) x["providencia"] = s(a.providencia->trimmed());
        if (a.situacao) x["situacao"] = s(*a.situacao);
        atualizado = x;
    });
    return atualizado;
}

std::optional<QDate> ler_prazo(const QString& prazo) {
    static const QRegularExpression forma(QStringLiteral("^\\s*(\\d{1,2})/(\\d{1,2})/(\\d{4})\\s*$"));
    const auto m = forma.match(prazo);
    if (!m.hasMatch()) return std::nullopt;
    // The pattern admits 31/02/2025, so the calendar check of QDate decides: that text gives no
    // date, while 5/3/2025 gives 5 March.
    const QDate d(m.captured(3).toInt(), m.captured(2).toInt(), m.captured(1).toInt());
    if (!d.isValid()) return std::nullopt;
    return d;
}

void definir_alerta(LinhaIntimacao& l, const QDate& hoje) {
    l.dias.reset();
    l.alerta.clear();
    if (l.cumprida()) return;
    if (l.prazo.trimmed().isEmpty()) {
        l.alerta = ALERTA_SEM_PRAZO;
    } else if (const auto d = ler_prazo(l.prazo)) {
        l.dias = int(hoje.daysTo(*d));
        // Counting from 10/03, a deadline of 09/03 gives -1 and is overdue; 10/03 gives 0 and
        // 13/03 gives 3, both due soon; 14/03 gives 4 and no alert, though dias keeps its value
        // for the sort.
        if (*l.dias < 0) l.alerta = ALERTA_VENCIDO;
        else if (*l.dias <= 3) l.alerta = ALERTA_BREVE;
    } else {
        l.alerta = ALERTA_DATA_INVALIDA;
    }
}

LinhaIntimacao linha_de_intimacao(const Json& x, int indice, const QDate& hoje) {
    // Maps each key of the JSON record to the member that receives it. A field added to the
    // register needs an entry here as well, or it is passed over in silence.
    static const std::unordered_map<std::string, QString LinhaIntimacao::*> CAMPOS = {
        {"arquivo", &LinhaIntimacao::arquivo},
        {"caminho", &LinhaIntimacao::caminho},
        {"processo", &LinhaIntimacao::processo},
        {"orgao", &LinhaIntimacao::orgao},
        {"comarca", &LinhaIntimacao::comarca},
        {"classe", &LinhaIntimacao::classe},
        {"autor", &LinhaIntimacao::autor},
        {"reu", &LinhaIntimacao::reu},
        {"advogados", &LinhaIntimacao::advogados},
        {"disponibilizacao", &LinhaIntimacao::disponibilizacao},
        {"publicacao", &LinhaIntimacao::publicacao},
        {"teor", &LinhaIntimacao::teor},
        {"hash", &LinhaIntimacao::hash},
        {"registrada_em", &LinhaIntimacao::registrada_em},
        {"registrada_por", &LinhaIntimacao::registrada_por},
        {"prazo", &LinhaIntimacao::prazo},
        {"providencia", &LinhaIntimacao::providencia},
        {"situacao", &LinhaIntimacao::situacao}};
    LinhaIntimacao l;
    l.indice = indice;
    // One pass over the record's fields (a register is edited by hand: a field that
    // is not text reads empty).
    if (x.is_object())
        for (auto it = x.begin(); it != x.end(); ++it) {
            if (!it->is_string()) continue;
            const auto c = CAMPOS.find(it.key());
            if (c == CAMPOS.end()) continue;
            const std::string& v = it->get_ref<const std::string&>();
            l.*(c->second) = QString::fromUtf8(v.data(), qsizetype(v.size()));
        }
    definir_alerta(l, hoje);
    // The line break after each field keeps a search from matching across the end of one and the
    // start of the next. The act's text is left out, so it is not searched; the case number goes
    // in twice, as written and as bare digits.
    for (const QString* c : {&l.processo, &l.orgao, &l.comarca, &l.classe, &l.autor, &l.reu, &l.advogados,
                             &l.publicacao, &l.disponibilizacao, &l.prazo, &l.providencia, &l.arquivo})
        l.busca += dobrar(*c) + QChar('\n');
    l.busca += digitos(l.processo);
    return l;
}

void ordenar_por_urgencia(std::vector<LinhaIntimacao>& v) {
    // The register's order breaks ties, so re-sorting a view after one change gives the
    // order a fresh reading gives.
    std::sort(v.begin(), v.end(), [](const LinhaIntimacao& a, const LinhaIntimacao& b) {
        // Within a rank fewer days come first, so -10 stands before -2. A line without a day count
        // compares as 999, which puts a fulfilled notice behind an open one due in 20 days.
        const int pa = posto(a.alerta), pb = posto(b.alerta);
        if (pa != pb) return pa < pb;
        const int da = a.dias.value_or(999), db = b.dias.value_or(999);
        if (da != db) return da < db;
        return a.indice < b.indice;
    });
}

std::vector<LinhaIntimacao> intimacoes_com_alerta(const Json& registro, std::optional<QDate> hoje) {
    exigir_lista(registro);
    // One date serves the whole view, so a reading that crosses midnight does not judge its lines
    // against two different days.
    const QDate dia = hoje.value_or(hoje_do_escritorio());
    std::vector<LinhaIntimacao> v;
    v.reserve(registro.size());
    int i = 0;
    for (const Json& x : registro) v.push_back(linha_de_intimacao(x, i++, dia));
    ordenar_por_urgencia(v);
    return v;
}

std::vector<LinhaIntimacao> intimacoes_com_alerta(std::optional<QDate> hoje) {
    return intimacoes_com_alerta(carregar_intimacoes(), hoje);
}

TotaisIntimacoes totais_de_intimacoes(const std::vector<LinhaIntimacao>& linhas) {
    TotaisIntimacoes t;
    t.total = int(linhas.size());
    for (const auto& l : linhas) {
        t.vencidos += l.alerta == ALERTA_VENCIDO;
        t.breve += l.alerta == ALERTA_BREVE;
        t.sem_prazo += l.alerta == ALERTA_SEM_PRAZO;
    }
    return t;
}

QString rodape_de_intimacoes(const TotaisIntimacoes& t) {
    return QStringLiteral("%1 intimação(ões)   ·   %2 com prazo vencido   ·   %3 vencendo   ·   %4 sem prazo informado")
        .arg(t.total)
        .arg(t.vencidos)
        .arg(t.breve)
        .arg(t.sem_prazo);
}

FiltroIntimacoes::FiltroIntimacoes(const QString& texto, SituacaoFiltro situacao)
    : termo_(forma_comparacao(simplificar(texto))), situacao_(situacao) {
    // A case number typed with or without its dots and dashes.
    static const QRegularExpression numero(QStringLiteral("^[\\d.\\-/ ]*\\d[\\d.\\-/ ]*$"));
    // Digits are kept only when the term has nothing but digits, dots, dashes, slashes and spaces:
    // "1234-56.2024" gives "1234562024", which aceita tries after the term as typed, while "vara
    // 2" gives none.
    if (numero.match(termo_).hasMatch()) digitos_ = digitos(termo_);
}

bool FiltroIntimacoes::aceita(const LinhaIntimacao& l) const {
    if (situacao_ == SituacaoFiltro::Abertas && l.cumprida()) return false;
    if (situacao_ == SituacaoFiltro::ComAlerta && l.alerta.isEmpty()) return false;
    if (termo_.isEmpty()) return true;
    if (l.busca.contains(termo_)) return true;
    return !digitos_.isEmpty() && l.busca.contains(digitos_);
}

std::vector<int> filtrar_intimacoes(const std::vector<LinhaIntimacao>& linhas, const FiltroIntimacoes& filtro) {
    std::vector<int> r;
    r.reserve(linhas.size());
    for (size_t i = 0; i < linhas.size(); ++i)
        if (filtro.aceita(linhas[i])) r.push_back(int(i));
    return r;
}

QString planilha_de_intimacoes(const std::vector<LinhaIntimacao>& lista, const QString& destino) {
    Planilha p(destino);
    Aba& a = p.aba(QStringLiteral("Intimações"));
    // Widths, titles and the cells below are parallel lists of 17 columns; a column added or moved
    // must change in all three.
    a.larguras({16, 12, 26, 26, 20, 26, 26, 26, 16, 13, 15, 8, 30, 60, 26, 17, 12});
    a.cabecalho({"Alerta", "Situação", "Processo", "Órgão", "Comarca", "Classe", "Autor", "Réu", "Disponibilização",
                 "Publicação", "Prazo informado", "Dias", "Providência", "Teor", "Arquivo", "Registrada em", "Por"});
    for (const LinhaIntimacao& l : lista) {
        const Destaque d = l.alerta == ALERTA_VENCIDO ? Destaque::Ruim
                           : l.alerta == ALERTA_BREVE ? Destaque::Alerta
                                                      : Destaque::Nenhum;
        // An unset day count leaves its cell blank, since 0 would read as due today.
        a.linha({l.alerta, l.situacao, l.processo, l.orgao, l.comarca, l.classe, l.autor, l.reu, l.disponibilizacao,
                 l.publicacao, l.prazo, l.dias ? Celula(std::int64_t(*l.dias)) : Celula(), l.providencia,
                 cortar(l.teor, 300), l.arquivo, l.registrada_em, l.registrada_por},
                d);
    }
    a.congelar_cabecalho();
    OpcoesLeiaAntes o;
    o.largura = 72;
    p.leia_antes(QStringLiteral("SOBRE O PRAZO"),
                 {QString(), QStringLiteral("O programa NÃO conta prazo processual."), QString(),
                  QStringLiteral("A coluna 'Prazo informado' traz a data que VOCÊ registrou, e o"),
                  QStringLiteral("alerta é apenas sobre a proximidade dessa data."), QString(),
                  QStringLiteral("Contagem de prazo depende de suspensão, feriado local, forma de"),
                  QStringLiteral("intimação e regra de cada tribunal. Errar ali não é defeito de"),
                  QStringLiteral("software — é prejuízo irreversível para o cliente.")},
                 o);
    p.salvar();
    return destino;
}

}  // namespace arquedoc
