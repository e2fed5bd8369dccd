/*
 * Keeps the registers of clients, tax obligations by regime and transmissions, and builds from
 * them the dated list of obligations for one competence (month/year). Matrix rows become due
 * dates, active clients are crossed with the rows of their regime, and the transmissions register
 * then supplies what was already done under a key of client identity, obligation and competence.
 * The rows come out ordered by urgency, ready for totals, filtering and a spreadsheet. Client
 * changes load the whole register, alter it in memory and write it back, so an error thrown midway
 * leaves the file as it was.
 */
#include "office/calendario.h"

#include <functional>
#include <memory>
#include <future>
#include <optional>

#include "comum/erro.h"
#include "comum/planilha.h"
#include "comum/sistema.h"
#include "office/base_dados.h"
#include "office/relogio.h"

#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QUuid>
#include <algorithm>

namespace arquedoc {

using Json = nlohmann::ordered_json;

// The order matters: the first entry is the default for an imported client without a recognisable
// regime, and regime_da_celula returns the first entry that matches. The spelling matters too,
// since calendar rows are matched by exact text.
const QStringList REGIMES = {QStringLiteral("Simples Nacional"), QStringLiteral("Lucro Presumido"),
                             QStringLiteral("Lucro Real"), QStringLiteral("MEI")};

namespace {

// Reads a field leniently: a missing field, a null or a record that is not an object gives an
// empty string, and other kinds of value give their JSON text, so a CNPJ stored as the number 123
// reads "123".
QString texto_de(const Json& o, const char* campo) {
    if (!o.is_object()) return {};
    const auto it = o.find(campo);
    if (it == o.end() || it->is_null()) return {};
    if (it->is_string()) return QString::fromStdString(it->get<std::string>());
    return QString::fromStdString(it->dump());  // a number typed by hand in the file
}

// Accepts numbers and numeric text, since the matrix can be edited by hand: 20, 20.9 and " 20 "
// give 20, while "dia 20", true or a missing field give padrao. The range is not checked here;
// montar_calendario limits day and month itself.
int inteiro_de(const Json& o, const char* campo, int padrao) {
    if (!o.is_object()) return padrao;
    const auto it = o.find(campo);
    if (it == o.end()) return padrao;
    if (it->is_number_integer()) return it->get<int>();
    if (it->is_number()) return int(it->get<double>());
    if (it->is_string()) {
        bool ok = false;
        const int v = QString::fromStdString(it->get<std::string>()).trimmed().toInt(&ok);
        return ok ? v : padrao;
    }
    return padrao;
}

// JSON strings hold UTF-8, which is what toStdString produces, so accents survive the trip back
// through fromStdString.
std::string s(const QString& t) { return t.toStdString(); }

const QString ERRO_COMPETENCIA = QStringLiteral("Informe a competência como MM/AAAA.");

// The value moves out (a conditional expression would copy the whole register).
Json lista_ou_vazia(Json v) {
    if (!v.is_array()) return Json::array();
    return v;
}

// The pointer leads into the caller's array, so a change made through it alters the register about
// to be saved. It stops being usable once clients are added to or removed from that array.
Json* cliente_por_id(Json& clientes, const QString& id) {
    for (Json& c : clientes)
        if (texto_de(c, "id") == id) return &c;
    return nullptr;
}

// Returns the spelling of REGIMES rather than the one given ("mei " becomes "MEI"), because the
// calendar compares a client's regime with the matrix by exact text.
QString regime_valido(const QString& regime) {
    for (const QString& r : REGIMES)
        if (r.compare(regime.trimmed(), Qt::CaseInsensitive) == 0) return r;
    throw Erro(QStringLiteral("Regime desconhecido: %1. Use um destes: %2.").arg(regime, REGIMES.join(", ")));
}

}  // namespace

// ---- Competence --------------------------------------------------------------------

QString Competencia::texto() const {
    // The month is padded to two digits, so month 3 of 2026 is "03/2026". This is the form stored
    // in transmission keys; changing it would separate rows from their records.
    return QStringLiteral("%1/%2").arg(mes, 2, 10, QChar('0')).arg(ano, 4, 10, QChar('0'));
}

// Accepts spaces and a one-digit month: " 3 / 2026 " gives month 3, year 2026. The pattern alone
// would let 13/2026 or 0/2026 through, hence the range check, and later date arithmetic relies on
// the month being 1 to 12.
Competencia ler_competencia(const QString& texto) {
    static const QRegularExpression forma(QStringLiteral("^\\s*(\\d{1,2})\\s*/\\s*(\\d{4})\\s*$"));
    const auto m = forma.match(texto);
    if (!m.hasMatch()) throw Erro(ERRO_COMPETENCIA);
    Competencia c{m.captured(1).toInt(), m.captured(2).toInt()};
    if (c.mes < 1 || c.mes > 12 || c.ano < 1900) throw Erro(ERRO_COMPETENCIA);
    return c;
}

// Counts back from the first day of the month, so the day of hoje plays no part and the year turns
// by itself: 15/01/2026 gives "12/2025".
QString competencia_anterior(const QDate& hoje) {
    const QDate d = QDate(hoje.year(), hoje.month(), 1).addMonths(-1);
    return Competencia{d.month(), d.year()}.texto();
}

// ---- Clients -----------------------------------------------------------------------

Registro_json carregar_clientes() {
    Json c = lista_ou_vazia(carregar_base(QStringLiteral("clientes")));
    // Records of earlier versions get their id once, so keys built from it hold still.
    if (garantir_ids(c)) gravar_base(QStringLiteral("clientes"), c);
    return c;
}

// Ids are completed on a copy, so the caller's value does not receive them. Code that needs the id
// of a new client must call garantir_ids on its own array first, as acrescentar_cliente does.
QString gravar_clientes(const Registro_json& clientes) {
    Json c = clientes;
    garantir_ids(c);
    return gravar_base(QStringLiteral("clientes"), c);
}

// Returns whether an id was handed out, which tells carregar_clientes if the file must be
// rewritten. Entries that are not objects are skipped and kept as they are.
bool garantir_ids(Registro_json& clientes) {
    bool deu = false;
    QSet<QString> vistos;
    for (Json& c : clientes) {
        if (!c.is_object()) continue;
        // With two records sharing an id, the first in register order keeps it and the later one
        // gets a new one, so keys already built from the id stay with the first.
        QString id = texto_de(c, "id");
        // A copied record (hand edit) would share its id: give the copy its own.
        if (id.isEmpty() || vistos.contains(id)) {
            id = QUuid::createUuid().toString(QUuid::WithoutBraces).left(8);
            c["id"] = s(id);
            deu = true;
        }
        vistos.insert(id);
    }
    return deu;
}

// A client counts as active unless the field is exactly the boolean false, so a record with no
// "ativo" field, or with text in it, still appears in the calendar.
bool cliente_ativo(const Registro_json& cliente) {
    const auto it = cliente.find("ativo");
    return it == cliente.end() || !it->is_boolean() || it->get<bool>();
}

// This text opens the transmission keys. The CNPJ is taken as stored, punctuation included;
// without one, the id is used behind "#", for example "#1a2b3c4d", which keeps clients lacking a
// CNPJ apart from one another.
QString identidade_do_cliente(const Registro_json& cliente) {
    const QString cnpj = texto_de(cliente, "cnpj").trimmed();
    if (!cnpj.isEmpty()) return cnpj;
    return QStringLiteral("#") + texto_de(cliente, "id");
}

QString acrescentar_cliente(const QString& nome, const QString& cnpj, const QString& regime) {
    if (nome.trimmed().isEmpty()) throw Erro(QStringLiteral("Informe o nome do cliente."));
    // Validated before the register is loaded, so an unknown regime fails without touching the
    // file.
    const QString r = regime_valido(regime);
    Json clientes = carregar_clientes();
    garantir_ids(clientes);
    Json novo = Json::object();
    novo["nome"] = s(nome.trimmed());
    novo["cnpj"] = s(cnpj.trimmed());
    novo["regime"] = s(r);
    novo["ativo"] = true;
    clientes.push_back(novo);
    // The new record gets its id here, in this array, so that the id returned is the same one
    // gravar_clientes stores.
    garantir_ids(clientes);
    const QString id = texto_de(clientes.back(), "id");
    gravar_clientes(clientes);
    return id;
}

// An absent or blank name or CNPJ leaves the stored value alone, so this call cannot clear them. A
// regime that is given must be a known one; if it is not, the exception comes before the save and
// the other changes are dropped with the local copy.
void alterar_cliente(const QString& id, const std::optional<QString>& nome, const std::optional<QString>& cnpj,
                     const std::optional<QString>& regime) {
    Json clientes = carregar_clientes();
    garantir_ids(clientes);
    Json* c = cliente_por_id(clientes, id);
    if (!c) throw Erro(QStringLiteral("Cliente não encontrado no cadastro."));
    if (nome && !nome->trimmed().isEmpty()) (*c)["nome"] = s(nome->trimmed());
    if (cnpj && !cnpj->trimmed().isEmpty()) (*c)["cnpj"] = s(cnpj->trimmed());
    if (regime) (*c)["regime"] = s(regime_valido(*regime));
    gravar_clientes(clientes);
}

bool alternar_ativo(const QString& id) {
    Json clientes = carregar_clientes();
    garantir_ids(clientes);
    Json* c = cliente_por_id(clientes, id);
    if (!c) throw Erro(QStringLiteral("Cliente não encontrado no cadastro."));
    // Goes through cliente_ativo so that a record without the field, which counts as active, turns
    // inactive on its first toggle.
    const bool novo = !cliente_ativo(*c);
    (*c)["ativo"] = novo;
    gravar_clientes(clientes);
    return novo;
}

Registro_json remover_cliente(const QString& id) {
    Json clientes = carregar_clientes();
    garantir_ids(clientes);
    for (auto it = clientes.begin(); it != clientes.end(); ++it) {
        if (texto_de(*it, "id") != id) continue;
        // Copied before the erase, which invalidates the iterator; the loop is left right after
        // for the same reason.
        Json removido = *it;
        clientes.erase(it);
        gravar_clientes(clientes);
        return removido;
    }
    throw Erro(QStringLiteral("Cliente não encontrado no cadastro."));
}

// Turns a free-text cell into one of REGIMES and, unlike regime_valido, falls back to the first
// entry instead of throwing, so one odd cell does not stop an import.
QString regime_da_celula(const QString& celula) {
    const QString c = celula.trimmed().toLower();
    if (c.isEmpty()) return REGIMES.front();
    // Full names are tried before the shortened ones. "Lucro Real - anual" must match here,
    // because the next loop would take its "lucro " as Lucro Presumido.
    for (const QString& r : REGIMES)
        if (c.contains(r.toLower())) return r;
    // Six letters are enough for abbreviated cells: "Simples" contains "simple" and gives Simples
    // Nacional. Both Lucro regimes shorten to "lucro ", so "Lucro Pres." gives the one listed
    // first, Lucro Presumido.
    for (const QString& r : REGIMES)
        if (c.contains(r.toLower().left(6))) return r;
    if (c.contains(QLatin1String("mei"))) return QStringLiteral("MEI");
    return REGIMES.front();
}

// Reads the active sheet, takes its first row as the header and appends the clients not yet
// registered. Existing records are not updated, and the register is written once, after the whole
// sheet has been read.
ResultadoImportacao importar_clientes_de_planilha(const QString& caminho) {
    const PastaLida pasta = ler_xlsx(caminho);
    if (pasta.abas.empty()) throw Erro(QStringLiteral("A planilha precisa de cabeçalho e ao menos um cliente."));
    // The active index is brought within the existing sheets: with 2 sheets, an index of 5 reads
    // sheet 1 and -1 reads sheet 0. The check for an empty workbook must come first, since the
    // upper bound would otherwise be -1.
    const AbaLida& aba = pasta.abas[std::clamp(pasta.ativa, 0, int(pasta.abas.size()) - 1)];
    if (aba.linhas.size() < 2) throw Erro(QStringLiteral("A planilha precisa de cabeçalho e ao menos um cliente."));

    // Gives the leftmost column whose header contains one of the words, or -1. Column order
    // decides, not word order, and a part of the header is enough: "Razão Social" is found through
    // "razão".
    auto coluna = [&](std::initializer_list<const char*> palavras) {
        const auto& cab = aba.linhas.front();
        for (int i = 0; i < int(cab.size()); ++i) {
            const QString h = cab[i].texto.trimmed().toLower();
            for (const char* p : palavras)
                if (h.contains(QString::fromUtf8(p))) return i;
        }
        return -1;
    };
    const int col_nome = coluna({"nome", "cliente", "razão", "razao"});
    const int col_doc = coluna({"cnpj", "cpf", "documento"});
    const int col_regime = coluna({"regime", "tributação", "tributacao"});
    if (col_nome < 0)
        throw Erro(QStringLiteral("Não achei a coluna do nome. A planilha precisa de um cabeçalho com colunas "
                                  "como: nome, CNPJ e regime."));

    // An absent column (-1) or a row shorter than the header reads as empty text, so the document
    // and regime columns are optional.
    auto celula = [](const std::vector<CelulaLida>& linha, int i) {
        return i >= 0 && i < int(linha.size()) ? linha[i].texto.trimmed() : QString();
    };

    Json clientes = carregar_clientes();
    garantir_ids(clientes);
    QSet<QString> existentes;
    // The key is the CNPJ followed by the name, joined in the same order as in the test below;
    // both must agree for a row to count as already registered. A known CNPJ under another name is
    // therefore added as a new client.
    for (const Json& c : clientes) existentes.insert(texto_de(c, "cnpj") + texto_de(c, "nome"));

    ResultadoImportacao r;
    for (size_t i = 1; i < aba.linhas.size(); ++i) {
        const auto& linha = aba.linhas[i];
        const QString nome = celula(linha, col_nome);
        if (nome.isEmpty()) continue;
        // Counts rows with a name before the duplicate test, so lidos minus acrescentados is the
        // number of rows skipped as already registered.
        ++r.lidos;
        const QString cnpj = celula(linha, col_doc);
        if (existentes.contains(cnpj + nome)) continue;
        Json novo = Json::object();
        novo["nome"] = s(nome);
        novo["cnpj"] = s(cnpj);
        novo["regime"] = s(col_regime < 0 ? REGIMES.front() : regime_da_celula(celula(linha, col_regime)));
        novo["ativo"] = true;
        clientes.push_back(std::move(novo));
        ++r.acrescentados;
    }
    gravar_clientes(clientes);
    r.total = int(clientes.size());
    return r;
}

// ---- Matrix and transmissions ------------------------------------------------------

const Registro_json& MATRIZ_INICIAL() {
    // Built on the first call and shared afterwards; initialisation of a local static runs once
    // even if several threads arrive together.
    static const Json matriz = [] {
        struct L {
            const char* obrigacao;
            std::vector<const char*> regimes;
            const char* periodicidade;
            int dia, mes;
            const char* orgao;
        };
        const char* SN = "Simples Nacional";
        const char* LP = "Lucro Presumido";
        const char* LR = "Lucro Real";
        // The last two numbers are day and month. Month 0 means the row has none; for the annual
        // rows the month is that of the year after the competence, so 31, 5 falls due on 31 May of
        // the next year.
        const std::vector<L> linhas = {
            {"DAS — Simples Nacional", {SN}, "mensal", 20, 0, "Receita Federal"},
            {"DAS-MEI", {"MEI"}, "mensal", 20, 0, "Receita Federal"},
            {"DASN-SIMEI", {"MEI"}, "anual", 31, 5, "Receita Federal"},
            {"PGDAS-D — declaração", {SN}, "mensal", 20, 0, "Receita Federal"},
            {"DCTFWeb", {LP, LR, SN}, "mensal", 15, 0, "Receita Federal"},
            {"eSocial — folha", {LP, LR, SN}, "mensal", 15, 0, "Receita Federal"},
            {"EFD-Reinf", {LP, LR}, "mensal", 15, 0, "Receita Federal"},
            {"EFD ICMS/IPI", {LP, LR}, "mensal", 20, 0, "SEFAZ"},
            {"EFD Contribuições", {LP, LR}, "mensal", 15, 0, "Receita Federal"},
            {"DARF — IRPJ/CSLL", {LP, LR}, "trimestral", 30, 0, "Receita Federal"},
            {"DARF — PIS/COFINS", {LP, LR}, "mensal", 25, 0, "Receita Federal"},
            {"GIA — ICMS", {LP, LR}, "mensal", 16, 0, "SEFAZ"},
            {"ISS — guia municipal", {SN, LP, LR}, "mensal", 10, 0, "Prefeitura"},
            {"FGTS", {SN, LP, LR}, "mensal", 20, 0, "Caixa"},
            {"ECD", {LP, LR}, "anual", 31, 5, "Receita Federal"},
            {"ECF", {LP, LR}, "anual", 31, 7, "Receita Federal"},
            {"DIRF / retenções", {LP, LR}, "anual", 28, 2, "Receita Federal"},
        };
        Json m = Json::array();
        for (const L& l : linhas) {
            Json o = Json::object();
            o["obrigacao"] = l.obrigacao;
            Json rs = Json::array();
            for (const char* r : l.regimes) rs.push_back(r);
            o["regimes"] = rs;
            o["periodicidade"] = l.periodicidade;
            o["dia"] = l.dia;
            if (l.mes) o["mes"] = l.mes;
            o["orgao"] = l.orgao;
            m.push_back(std::move(o));
        }
        return m;
    }();
    return matriz;
}

// The first use writes the built-in matrix to the register, and from then on the file is what
// counts: a later change to MATRIZ_INICIAL does not reach a user who already has one.
Registro_json carregar_matriz() {
    if (!QFileInfo::exists(caminho_da_base(QStringLiteral("matriz_obrigacoes")))) {
        gravar_base(QStringLiteral("matriz_obrigacoes"), MATRIZ_INICIAL());
        return MATRIZ_INICIAL();
    }
    return lista_ou_vazia(carregar_base(QStringLiteral("matriz_obrigacoes")));
}

QString gravar_matriz(const Registro_json& matriz) { return gravar_base(QStringLiteral("matriz_obrigacoes"), matriz); }

Registro_json carregar_transmissoes() {
    // The default is an object because the register maps keys to records. It also sets the kind
    // carregar_base demands, so a file holding a list is refused rather than read as empty.
    Json t = carregar_base(QStringLiteral("transmissoes"), Json::object());
    if (!t.is_object()) return Json::object();
    return t;
}

QString gravar_transmissoes(const Registro_json& dados) { return gravar_base(QStringLiteral("transmissoes"), dados); }

// Must produce the same text montar_calendario builds from identity and sufixo, for example
// "#1a2b3c4d|FGTS|03/2026"; if one changes without the other, saved transmissions no longer show
// up in their rows.
QString chave_obrigacao(const Registro_json& cliente, const QString& obrigacao, const QString& competencia) {
    return identidade_do_cliente(cliente) + QChar('|') + obrigacao + QChar('|') + competencia;
}

// Applies one situation to several keys with a single load and a single write, so all the records
// share the same moment and user. The situation is checked before the register is read.
Registro_json registrar_transmissoes(const QStringList& chaves, const QString& situacao, const QString& protocolo,
                                     const QString& observacao) {
    static const QStringList situacoes = {QStringLiteral("pendente"), QStringLiteral("em andamento"),
                                          QStringLiteral("transmitida"), QStringLiteral("dispensada")};
    if (!situacoes.contains(situacao))
        throw Erro(QStringLiteral("Situação desconhecida: %1. Use uma destas: %2.").arg(situacao, situacoes.join(", ")));
    Json t = carregar_transmissoes();
    const QString quando = momento_de_registro(agora_do_escritorio());
    const QString usuario = usuario_do_sistema();
    for (const QString& chave : chaves) {
        // Pending is stored as the absence of a record: the calendar shows a row without one as
        // "pendente". Going back to pending therefore discards the protocol and the note; erasing
        // a key that is not there does nothing.
        if (situacao == QLatin1String("pendente")) {
            t.erase(s(chave));
            continue;
        }
        Json r = Json::object();
        r["situacao"] = s(situacao);
        r["protocolo"] = s(protocolo);
        r["observacao"] = s(observacao);
        r["data"] = s(quando);
        r["usuario"] = s(usuario);
        t.erase(s(chave));  // the new record goes last, as a fresh insertion
        t[s(chave)] = std::move(r);
    }
    gravar_transmissoes(t);
    return t;
}

Registro_json registrar_transmissao(const QString& chave, const QString& situacao, const QString& protocolo,
                                    const QString& observacao) {
    return registrar_transmissoes({chave}, situacao, protocolo, observacao);
}

// ---- Calendar ----------------------------------------------------------------------

int _ultimo_dia(int mes, int ano) { return QDate(ano, mes, 1).daysInMonth(); }

// Due dates on a weekend move back to Friday: Saturday 20/06/2026 becomes 19/06/2026, and so would
// Sunday 21/06/2026.
QDate _dia_util(const QDate& data) {
    const int d = data.dayOfWeek();  // 6 Saturday, 7 Sunday
    return d == 6 ? data.addDays(-1) : d == 7 ? data.addDays(-2) : data;
}

namespace {

// The register is an insertion-ordered object, linear to search: indexed once.
struct TransmissoesIndexadas {
    Json lidas;  // when read here; else the index points into the caller's register
    QHash<QString, const Json*> por_chave;

    void indexar(const Json& dados) {
        if (!dados.is_object()) return;
        por_chave.reserve(qsizetype(dados.size()));
        for (auto it = dados.begin(); it != dados.end(); ++it) por_chave.insert(QString::fromStdString(it.key()), &it.value());
    }
};

// Handed over by pointer so that the register and the index into it stay together; a copy of the
// struct would have an index still pointing into the original's register.
std::unique_ptr<TransmissoesIndexadas> ler_e_indexar_transmissoes() {
    auto t = std::make_unique<TransmissoesIndexadas>();
    t->lidas = carregar_transmissoes();
    t->indexar(t->lidas);
    return t;
}

// The rows are built from the clients and the matrix first; the transmissions
// register, the largest, is asked for only then, so that it can be read and
// indexed meanwhile.
std::vector<LinhaCalendario> montar_calendario(const QString& competencia, const Registro_json& clientes,
                                               const Registro_json& matriz,
                                               const std::function<const TransmissoesIndexadas&()>& transmissoes_lidas,
                                               std::optional<QDate> hoje) {
    const Competencia comp = ler_competencia(competencia);
    const QString texto = comp.texto();
    // Earlier versions keyed records with the competence as typed ("3/2026").
    const QString texto_antigo = QStringLiteral("%1/%2").arg(comp.mes).arg(comp.ano);
    // The caller can fix the day, which makes days left and alerts repeatable; otherwise the
    // office's current date is used.
    const QDate dia = hoje.value_or(hoje_do_escritorio());

    // Everything that does not depend on the client is worked out once per matrix row.
    struct Regra {
        QString obrigacao, orgao, periodicidade;
        QSet<QString> regimes;
        QDate vencimento;
        QString vencimento_texto, sufixo, sufixo_antigo;
        int dias = 0;
        QString alerta_pendente;
    };
    std::vector<Regra> regras;
    if (matriz.is_array()) {
        for (const Json& m : matriz) {
            Regra r;
            r.obrigacao = texto_de(m, "obrigacao");
            r.orgao = texto_de(m, "orgao");
            r.periodicidade = texto_de(m, "periodicidade");
            if (r.periodicidade.isEmpty()) r.periodicidade = QStringLiteral("mensal");
            if (const auto it = m.find("regimes"); it != m.end() && it->is_array())
                for (const Json& x : *it)
                    if (x.is_string()) r.regimes.insert(QString::fromStdString(x.get<std::string>()));
            const int mes_anual = inteiro_de(m, "mes", 0);
            // An annual row counts as such only with a month from 1 to 12. Without one it is
            // handled like a monthly row, as is a row with an unknown periodicity.
            const bool anual = r.periodicidade == QLatin1String("anual") && mes_anual >= 1 && mes_anual <= 12;
            // Quarterly rows appear in competences 3, 6, 9 and 12, annual ones in 12. Leaving a
            // row out here drops it for every client at once.
            if (r.periodicidade == QLatin1String("trimestral") && comp.mes % 3 != 0) continue;
            if (anual && comp.mes != 12) continue;
            // A monthly or quarterly obligation falls due in the month after the competence:
            // 12/2025 gives January 2026. An annual one falls in its own month of the next year:
            // 12/2025 with month 5 gives May 2026.
            QDate base = anual ? QDate(comp.ano + 1, mes_anual, 1) : QDate(comp.ano, comp.mes, 1).addMonths(1);
            // The day is limited to the length of the month before the weekend shift, so day 31
            // becomes 28 in February 2026. With competence 05/2026 and day 20, the date is
            // Saturday 20/06/2026 and the due date 19/06/2026.
            const int d = std::clamp(inteiro_de(m, "dia", 20), 1, _ultimo_dia(base.month(), base.year()));
            r.vencimento = _dia_util(QDate(base.year(), base.month(), d));
            r.vencimento_texto = r.vencimento.toString(QStringLiteral("dd/MM/yyyy"));
            r.dias = int(dia.daysTo(r.vencimento));
            // Due today up to five days ahead is "vence em breve"; overdue starts the day after.
            // For a due date of 19/06/2026, 14/06 gives 5 and the warning, 20/06 gives -1 and
            // "VENCIDA". Totals, filter, sorting and spreadsheet recognise these texts, so they
            // must change together.
            r.alerta_pendente = r.dias < 0    ? QStringLiteral("VENCIDA")
                                : r.dias <= 5 ? QStringLiteral("vence em breve")
                                              : QString();
            r.sufixo = QChar('|') + r.obrigacao + QChar('|') + texto;
            r.sufixo_antigo = QChar('|') + r.obrigacao + QChar('|') + texto_antigo;
            regras.push_back(std::move(r));
        }
    }

    static const QString PENDENTE = QStringLiteral("pendente");
    std::vector<LinhaCalendario> linhas;
    // These run parallel to linhas: one entry per row for its matrix rule, its client's name rank
    // and its position in identidades. Whatever adds a row must add to all three.
    std::vector<int> regra_da_linha, nome_da_linha, cliente_da_linha;
    QStringList identidades;
    if (clientes.is_array()) {
        // Clients ranked by name once (equal names share a rank): the rows of a client
        // follow one another, so the rows need no sort by name of their own.
        std::vector<std::pair<QString, int>> nomes;
        for (const Json& c : clientes) nomes.emplace_back(texto_de(c, "nome"), int(nomes.size()));
        std::stable_sort(nomes.begin(), nomes.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
        std::vector<int> rank(nomes.size());
        // Ranks are stored by register position. Ana, Bia, Ana sort as positions 0, 2, 1 and give
        // ranks 0, 1, 0.
        for (std::size_t i = 0, r = 0; i < nomes.size(); ++i) {
            if (i > 0 && nomes[i].first != nomes[i - 1].first) ++r;
            rank[std::size_t(nomes[i].second)] = int(r);
        }
        linhas.reserve(clientes.size() * regras.size());
        int indice_cliente = -1;
        for (const Json& c : clientes) {
            // Advanced before inactive clients are skipped, because rank has an entry for every
            // client in the register; counting only active ones would assign names to the wrong
            // rows.
            ++indice_cliente;
            if (!c.is_object() || !cliente_ativo(c)) continue;
            const QString regime = texto_de(c, "regime");
            const QString nome = texto_de(c, "nome");
            const QString cnpj = texto_de(c, "cnpj");
            identidades << identidade_do_cliente(c);
            // Refers to the list's last item and holds while this client's rows are built, since
            // nothing is appended to the list until the next client.
            const QString& identidade = identidades.back();
            const QString id = texto_de(c, "id");
            for (std::size_t k = 0; k < regras.size(); ++k) {
                const Regra& r = regras[k];
                if (!r.regimes.contains(regime)) continue;
                LinhaCalendario l;
                l.cliente = nome;
                l.cnpj = cnpj;
                l.regime = regime;
                l.id_cliente = id;
                l.obrigacao = r.obrigacao;
                l.orgao = r.orgao;
                l.periodicidade = r.periodicidade;
                l.competencia = texto;
                l.data_vencimento = r.vencimento;
                l.vencimento = r.vencimento_texto;
                l.dias = r.dias;
                l.chave = identidade + r.sufixo;
                linhas.push_back(std::move(l));
                regra_da_linha.push_back(int(k));
                nome_da_linha.push_back(rank[std::size_t(indice_cliente)]);
                cliente_da_linha.push_back(int(identidades.size()) - 1);
            }
        }
    }

    // Called once, after the rows are ready. It may wait here for the register still being read,
    // and an error from that reading surfaces at this point.
    const TransmissoesIndexadas& t = transmissoes_lidas();
    const QHash<QString, const Json*>& registros = t.por_chave;
    bool ha_antigas = false;
    // The two forms differ only for months 1 to 9. The register is scanned once for a key ending
    // in, say, "|3/2026", so that the second lookup per row is skipped when there are no such
    // records. The leading bar keeps the match to the whole competence.
    if (texto_antigo != texto) {
        const QString fim_antigo = QChar('|') + texto_antigo;
        for (auto it = registros.keyBegin(); it != registros.keyEnd() && !ha_antigas; ++it)
            ha_antigas = it->endsWith(fim_antigo);
    }

    // What each row's record says; then the alert of what is still open.
    {
        for (std::size_t i = 0; i < linhas.size(); ++i) {
            LinhaCalendario& l = linhas[i];
            const Regra& r = regras[std::size_t(regra_da_linha[i])];
            const Json* reg = registros.isEmpty() ? nullptr : registros.value(l.chave, nullptr);
            // The old key is tried only when the current one has no record, so a newer record
            // prevails.
            if (!reg && ha_antigas) reg = registros.value(identidades.at(cliente_da_linha[i]) + r.sufixo_antigo, nullptr);
            if (reg) {
                l.situacao = texto_de(*reg, "situacao");
                l.protocolo = texto_de(*reg, "protocolo");
                l.transmitida_em = texto_de(*reg, "data");
                l.por = texto_de(*reg, "usuario");
            }
            // Must come before concluida() is asked, so that a row with no record, or with a blank
            // situation, is judged as pending. Concluded rows keep an empty alert however late
            // their due date is.
            if (l.situacao.isEmpty()) l.situacao = PENDENTE;
            if (!l.concluida()) l.alerta = r.alerta_pendente;
        }
    }
    // Sort small keys, then move the rows once: the rows are large to shuffle around.
    struct Chave {
        int ordem, dias, nome, i;
    };
    std::vector<Chave> chaves;
    chaves.reserve(linhas.size());
    for (size_t i = 0; i < linhas.size(); ++i) {
        const LinhaCalendario& l = linhas[i];
        // Overdue rows come first (0), then those due soon (1), then those without an alert (2).
        // The first letter is enough because "VENCIDA" starts with a capital and "vence em breve"
        // does not.
        const int ordem = l.alerta.isEmpty() ? 2 : l.alerta.at(0) == QChar('V') ? 0 : 1;
        chaves.push_back({ordem, l.dias, nome_da_linha[i], int(i)});
    }
    // Within a group fewer days come first, so -10 precedes -2, then client name. The stable sort
    // leaves remaining ties in building order: clients as registered, obligations as in the
    // matrix.
    std::stable_sort(chaves.begin(), chaves.end(), [](const Chave& a, const Chave& b) {
        if (a.ordem != b.ordem) return a.ordem < b.ordem;
        if (a.dias != b.dias) return a.dias < b.dias;
        return a.nome < b.nome;
    });
    std::vector<LinhaCalendario> ordenadas;
    ordenadas.reserve(linhas.size());
    // Each index occurs once in chaves, so no row is read after being moved from.
    for (const Chave& c : chaves) ordenadas.push_back(std::move(linhas[c.i]));
    return ordenadas;
}

}  // namespace

// Works on registers the caller already holds and touches no files. The index points into
// transmissoes, which only needs to live until the call returns.
std::vector<LinhaCalendario> obrigacoes_da_competencia(const QString& competencia, const Registro_json& clientes,
                                                       const Registro_json& matriz,
                                                       const Registro_json& transmissoes, std::optional<QDate> hoje) {
    TransmissoesIndexadas t;
    t.indexar(transmissoes);
    return montar_calendario(competencia, clientes, matriz, [&]() -> const TransmissoesIndexadas& { return t; }, hoje);
}

std::vector<LinhaCalendario> obrigacoes_da_competencia(const QString& competencia, std::optional<QDate> hoje) {
    ler_competencia(competencia);  // a bad competence fails before any register is touched
    // The transmissions register is read and indexed while the rows are built from the
    // other two.
    auto lendo = std::async(std::launch::async, ler_e_indexar_transmissoes);
    // Declared outside the lambda because the lambda returns a reference to it that
    // montar_calendario goes on using until it finishes.
    std::unique_ptr<TransmissoesIndexadas> transmissoes;
    try {
        const Json clientes = carregar_clientes();
        const Json matriz = carregar_matriz();
        return montar_calendario(competencia, clientes, matriz, [&]() -> const TransmissoesIndexadas& {
            // A future yields its result once, so this lambda can be called a single time.
            transmissoes = lendo.get();
            return *transmissoes;
        }, hoje);
    } catch (...) {
        // If the failure came before the result was collected, the reading thread is waited for;
        // after get() the future is no longer valid and there is nothing to wait for. The first
        // exception is the one passed on.
        if (lendo.valid()) lendo.wait();
        throw;
    }
}

// Rows from montar_calendario have no alert once concluded, so the three counts do not overlap.
// Their sum can be below the total: a pending row due in more than five days enters only the
// total.
TotaisCalendario totais_do_calendario(const std::vector<LinhaCalendario>& linhas) {
    TotaisCalendario t;
    t.total = int(linhas.size());
    for (const auto& l : linhas) {
        if (l.alerta == QLatin1String("VENCIDA")) ++t.vencidas;
        else if (!l.alerta.isEmpty()) ++t.breve;
        if (l.concluida()) ++t.feitas;
    }
    return t;
}

bool passa_no_filtro(const LinhaCalendario& l, FiltroCalendario filtro) {
    switch (filtro) {
    case FiltroCalendario::Todas: return true;
    case FiltroCalendario::SoPendentes: return !l.concluida();
    case FiltroCalendario::SoVencidas: return l.alerta == QLatin1String("VENCIDA");
    }
    return true;
}

// Writes the rows in the order received, followed by a summary sheet, and returns destino.
// Filtering, if wanted, has to be done by the caller beforehand.
QString planilha_do_calendario(const std::vector<LinhaCalendario>& linhas, const QString& destino,
                               const QString& competencia) {
    Planilha p(destino);
    Aba& o = p.aba(QStringLiteral("Obrigações"));
    // Widths, headings and the cells of each row are three lists of 13 items in the same order; a
    // new column needs an entry in all of them.
    o.larguras({14, 15, 30, 20, 18, 26, 18, 13, 13, 8, 22, 18, 14});
    o.cabecalho({"Situação", "Alerta", "Cliente", "CNPJ", "Regime", "Obrigação", "Órgão", "Competência",
                 "Vencimento", "Dias", "Protocolo", "Transmitida em", "Por"});
    std::vector<std::pair<QString, int>> estados;
    for (const auto& l : linhas) {
        // The first condition that holds decides, so a concluded row is marked Bom before its
        // alert is looked at.
        const Destaque d = l.concluida()                          ? Destaque::Bom
                           : l.alerta == QLatin1String("VENCIDA") ? Destaque::Ruim
                           : !l.alerta.isEmpty()                  ? Destaque::Alerta
                                                                  : Destaque::Nenhum;
        o.linha({l.situacao, l.alerta, l.cliente, l.cnpj, l.regime, l.obrigacao, l.orgao, l.competencia, l.vencimento,
                 std::int64_t(l.dias), l.protocolo, l.transmitida_em, l.por},
                d);
        const QString e = l.estado();
        // Counts by the text of estado() in order of first appearance. The stable sort below puts
        // the largest counts first and leaves equal counts in that order.
        auto it = std::find_if(estados.begin(), estados.end(), [&](const auto& x) { return x.first == e; });
        if (it == estados.end()) estados.emplace_back(e, 1);
        else ++it->second;
    }
    std::stable_sort(estados.begin(), estados.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    Aba& r = p.aba(QStringLiteral("Resumo"));
    r.larguras({24, 20});
    r.cabecalho({"Situação", "Quantidade"});
    for (const auto& [e, n] : estados) r.linha({e, std::int64_t(n)});
    r.pular_linha();
    r.linha({QStringLiteral("Competência"), competencia});
    r.linha({QStringLiteral("Gerado em"), momento_de_registro(agora_do_escritorio())});
    p.salvar();
    return destino;
}

}  // namespace arquedoc
