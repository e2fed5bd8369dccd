/*
 * Tracks the monthly closing of each client against a checklist of steps and issues the
 * certificate that closes it. The closings live in one JSON object with one record per client and
 * competence, found by the key from chave_fechamento. Each change loads the whole object, edits
 * one record through registro, adds a history line and writes everything back. Closing runs in two
 * stages, the certificate first and the record after it, while the status and the panel are
 * computed from the stored steps and the current checklist.
 */
#include "office/fechamento.h"

#include "comum/erro.h"
#include "comum/execucao.h"
#include "comum/numeros.h"
#include "comum/sistema.h"
#include "office/base_dados.h"
#include "office/calendario.h"
#include "office/relogio.h"
#include "pdf/certidao.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>

namespace arquedoc {

using Json = nlohmann::ordered_json;

// Used only while roteiro_fechamento does not exist: carregar_roteiro then writes these to it, and
// later edits here no longer reach an installation that has the file. The texts are also the keys
// under which finished steps are stored.
const QStringList ETAPAS_PADRAO = {
    QStringLiteral("Documentos do cliente recebidos"),
    QStringLiteral("XML conferidos e organizados"),
    QStringLiteral("Numeração de notas conferida"),
    QStringLiteral("Extratos bancários conciliados"),
    QStringLiteral("Folha de pagamento fechada"),
    QStringLiteral("Apuração de impostos concluída"),
    QStringLiteral("Guias emitidas e enviadas ao cliente"),
    QStringLiteral("Obrigações acessórias transmitidas"),
    QStringLiteral("Balancete revisado"),
    QStringLiteral("Documentos arquivados na pasta do cliente"),
};

namespace {

constexpr auto txt = texto_do_registro;

// Reads a list of strings leniently: a missing key, a value of another type or a non-string item
// is skipped rather than thrown on, so a partial record still loads.
QStringList lista(const Json& o, const char* k) {
    QStringList r;
    if (!o.is_object()) return r;
    const auto it = o.find(k);
    if (it == o.end() || !it->is_array()) return r;
    for (const Json& x : *it)
        if (x.is_string()) r << QString::fromStdString(x.get<std::string>());
    return r;
}

// QString to UTF-8, the encoding the JSON library works with for keys and values.
std::string s(const QString& t) { return t.toStdString(); }

// Finds or creates the record and makes sure etapas is an object and historico an array, so
// callers can index and push_back without checks; a value of the wrong type is replaced by an
// empty one. The change stays in memory until gravar_fechamentos. The reference points into
// fechamentos, and ordered_json keeps its members in a vector, so adding another key there while
// holding it would leave it dangling.
Json& registro(Json& fechamentos, const QString& chave) {
    Json& r = fechamentos[s(chave)];
    if (!r.is_object()) r = Json::object();
    if (!r.contains("etapas") || !r["etapas"].is_object()) r["etapas"] = Json::object();
    if (!r.contains("historico") || !r["historico"].is_array()) r["historico"] = Json::array();
    return r;
}

// The three values go in one arg call, which replaces all markers at once; a "%1" typed in a step
// name or a reason therefore stays as text.
QString linha_historico(const QString& quando, const QString& resto) {
    return QStringLiteral("%1 — %2 %3").arg(quando, usuario_do_sistema(), resto);
}

// Letters, digits and blanks, cut to 30 characters.
QString nome_para_arquivo(const QString& nome) {
    QString r;
    for (const QChar c : nome)
        if (c.isLetterOrNumber() || c == QChar(' ')) r += c;
    // Trimmed after the cut, because the 30th character may be a blank. A name made only of
    // symbols ends up empty and becomes "cliente".
    r = r.left(30).trimmed();
    return r.isEmpty() ? QStringLiteral("cliente") : r;
}

// The name itself when free, else "<name> (2)", "(3)"...: a certificate is evidence.
QString livre(const QString& caminho) {
    if (!QFileInfo::exists(caminho)) return caminho;
    const QFileInfo fi(caminho);
    // completeBaseName drops only the last suffix, so "a.b.pdf" becomes "a.b (2).pdf".
    const QString base = fi.dir().filePath(fi.completeBaseName());
    const QString ext = fi.suffix().isEmpty() ? QString() : QChar('.') + fi.suffix();
    for (int n = 2;; ++n) {
        const QString c = QStringLiteral("%1 (%2)%3").arg(base).arg(n).arg(ext);
        if (!QFileInfo::exists(c)) return c;
    }
}

}  // namespace

// Returns the checklist with blanks trimmed and empty or non-string items left out. The first call
// also creates the file. An empty list is accepted, which is why the percentages guard against a
// total of zero.
QStringList carregar_roteiro() {
    if (!QFileInfo::exists(caminho_da_base(QStringLiteral("roteiro_fechamento")))) {
        Json padrao = Json::array();
        for (const QString& e : ETAPAS_PADRAO) padrao.push_back(s(e));
        gravar_base(QStringLiteral("roteiro_fechamento"), padrao);
        return ETAPAS_PADRAO;
    }
    const Json r = carregar_base(QStringLiteral("roteiro_fechamento"));
    if (!r.is_array())
        throw Erro(QStringLiteral("O roteiro de fechamento (roteiro_fechamento.json) precisa ser uma lista de etapas."));
    QStringList etapas;
    for (const Json& e : r)
        if (e.is_string() && !QString::fromStdString(e.get<std::string>()).trimmed().isEmpty())
            etapas << QString::fromStdString(e.get<std::string>()).trimmed();
    return etapas;
}

// Anything but an object is read as an empty one, so the lookups by key and registro always work
// on an object.
Json carregar_fechamentos() {
    Json f = carregar_base(QStringLiteral("fechamentos"), Json::object());
    return f.is_object() ? f : Json::object();
}

QString gravar_fechamentos(const Json& dados) { return gravar_base(QStringLiteral("fechamentos"), dados); }

// Passing the competence through ler_competencia gives one key per month: "3/2026" and "03/2026"
// both end in "|03/2026". Invalid text throws here, before a caller has loaded or changed
// anything.
QString chave_fechamento(const QString& identidade, const QString& competencia) {
    return identidade + QChar('|') + ler_competencia(competencia).texto();
}

// A step is done when its name holds an object in etapas; marcar_etapa erases the key to undo it,
// so absence means pending. The lookup is by exact text.
std::optional<EtapaFeita> SituacaoFechamento::etapa(const QString& nome) const {
    const auto it = etapas.find(s(nome));
    if (it == etapas.end() || !it->is_object()) return std::nullopt;
    return EtapaFeita{txt(*it, "data"), txt(*it, "usuario"), txt(*it, "observacao")};
}

// With no record for the key, the result is an open competence with no step done. A checklist
// passed in is used as it is, and the stored one is then not read.
SituacaoFechamento situacao_do_fechamento(const QString& identidade, const QString& competencia,
                                          const std::optional<QStringList>& roteiro) {
    const QString chave = chave_fechamento(identidade, competencia);
    SituacaoFechamento r;
    r.roteiro = roteiro ? *roteiro : carregar_roteiro();
    const Json f = carregar_fechamentos();
    if (const auto it = f.find(s(chave)); it != f.end() && it->is_object()) {
        const Json& x = *it;
        if (x.contains("etapas") && x["etapas"].is_object()) r.etapas = x["etapas"];
        r.fechado = x.value("fechado", false);
        r.fechado_em = txt(x, "fechado_em");
        r.fechado_por = txt(x, "fechado_por");
        r.certidao = txt(x, "certidao");
        r.historico = lista(x, "historico");
        r.arquivos = lista(x, "arquivos");
        r.certidoes = lista(x, "certidoes");
    }
    r.total = int(r.roteiro.size());
    // Counts over the checklist, not over the stored steps: a finished step that was renamed or
    // removed from the checklist stays in the record but no longer counts. With 10 steps and 7
    // found, the percentage is 7 * 100.0 / 10 = 70.
    for (const QString& e : r.roteiro) r.concluidas += r.etapa(e).has_value();
    r.percentual = r.total ? int(arredondar_inteiro_par(r.concluidas * 100.0 / r.total)) : 0;
    return r;
}

// The step text must be the one carregar_roteiro returns, already trimmed, or the status will not
// find it; it is not checked against the checklist. Marking a step again replaces its time, user
// and note, while the history keeps both entries.
Json marcar_etapa(const QString& identidade, const QString& competencia, const QString& etapa, bool feito,
                  const QString& observacao) {
    const QString chave = chave_fechamento(identidade, competencia);
    Json f = carregar_fechamentos();
    Json& r = registro(f, chave);
    const QString quando = momento_de_registro(agora_do_escritorio());
    if (feito) {
        r["etapas"][s(etapa)] = Json{{"feito", true}, {"data", s(quando)}, {"usuario", s(usuario_do_sistema())},
                                     {"observacao", s(observacao)}};
        r["historico"].push_back(s(linha_historico(quando, QStringLiteral("concluiu: ") + etapa)));
    } else {
        r["etapas"].erase(s(etapa));
        r["historico"].push_back(s(linha_historico(quando, QStringLiteral("reabriu: ") + etapa)));
    }
    // r points into the local f, so the caller gets a copy.
    const Json copia = r;
    gravar_fechamentos(f);
    return copia;
}

// Builds the certificate from the stored steps without changing the closings; registrar_fechamento
// does that. Pending steps do not stop it: they are printed as not done and returned in pendentes.
ResultadoFechamento emitir_certidao_de_fechamento(const QString& identidade, const QString& nome_cliente,
                                                  const QString& competencia, const QStringList& arquivos,
                                                  const QString& destino, const QString& observacoes,
                                                  const Progresso& progresso) {
    const QString comp = ler_competencia(competencia).texto();
    const SituacaoFechamento sit = situacao_do_fechamento(identidade, comp);
    ResultadoFechamento r;
    QStringList existentes;
    // Missing paths and folders are dropped, so r.arquivos can be lower than the number of paths
    // received.
    for (const QString& a : arquivos)
        if (QFileInfo(a).isFile()) existentes << QFileInfo(a).absoluteFilePath();
    Parametros parametros;
    for (const QString& e : sit.roteiro) {
        const auto feita = sit.etapa(e);
        if (feita) parametros.emplace_back(e, QStringLiteral("concluída em %1 por %2").arg(feita->data, feita->usuario));
        else {
            parametros.emplace_back(e, QStringLiteral("NÃO CONCLUÍDA"));
            r.pendentes << e;
        }
    }
    verificar_cancelamento();
    progresso(QStringLiteral("Gerando a certidão de fechamento..."));
    // An identity starting with "#" is the internal id of a client registered without a CNPJ,
    // which would mean nothing on the certificate.
    const QString cnpj = identidade.startsWith(QChar('#')) ? QStringLiteral("sem CNPJ") : identidade;
    QString obs = QStringLiteral("Fechamento contábil do cliente %1 (%2) na competência %3. %4 de %5 etapa(s) do "
                                 "roteiro concluída(s).")
                      .arg(nome_cliente, cnpj, comp)
                      .arg(sit.concluidas)
                      .arg(sit.total);
    if (!r.pendentes.isEmpty())
        obs += QStringLiteral(" ATENÇÃO: a competência foi encerrada com etapa(s) pendente(s): ") +
               r.pendentes.join(QStringLiteral("; ")) + QChar('.');
    if (!observacoes.trimmed().isEmpty()) obs += QChar(' ') + observacoes.trimmed();
    // The slash of the competence would be read as a folder separator, so "03/2026" becomes
    // "03-2026" in the name. Only this default name goes through livre; a given destino is used
    // unchanged.
    const QString caminho =
        destino.isEmpty() ? livre(QDir(pasta_de_dados())
                                      .filePath(QStringLiteral("Certidao %1 %2.pdf")
                                                    .arg(QString(comp).replace(QChar('/'), QChar('-')),
                                                         nome_para_arquivo(nome_cliente))))
                          : destino;
    r.certidao = gerar_certidao(QStringLiteral("Fechamento contábil — competência %1").arg(comp), existentes, {},
                                parametros, caminho, obs);
    r.arquivos = int(existentes.size());
    r.concluidas = sit.concluidas;
    r.total = sit.total;
    return r;
}

// Expects the result of emitir_certidao_de_fechamento for the same client and competence, since it
// copies the certificate path and the number of pending steps from it.
Json registrar_fechamento(const QString& identidade, const QString& nome_cliente, const QString& competencia,
                          const ResultadoFechamento& res, const QStringList& arquivos) {
    const QString chave = chave_fechamento(identidade, competencia);
    Json f = carregar_fechamentos();
    Json& r = registro(f, chave);
    const QString quando = momento_de_registro(agora_do_escritorio());
    r["fechado"] = true;
    r["fechado_em"] = s(quando);
    r["fechado_por"] = s(usuario_do_sistema());
    r["certidao"] = s(res.certidao);
    // Every certificate issued stays listed: closing again never hides the earlier one.
    if (!r.contains("certidoes") || !r["certidoes"].is_array()) {
        r["certidoes"] = Json::array();
        if (r.contains("certidao") && r["certidao"].is_string() && r["certidao"] != s(res.certidao))
            r["certidoes"].push_back(r["certidao"]);
    }
    r["certidoes"].push_back(s(res.certidao));
    r["cliente"] = s(nome_cliente);
    // Only file names are kept, without their folders.
    Json nomes = Json::array();
    for (const QString& a : arquivos)
        if (QFileInfo(a).isFile()) nomes.push_back(s(QFileInfo(a).fileName()));
    r["arquivos"] = nomes;
    QString linha = QStringLiteral("FECHOU a competência");
    if (!res.pendentes.isEmpty()) linha += QStringLiteral(" com %1 pendência(s)").arg(res.pendentes.size());
    r["historico"].push_back(s(linha_historico(quando, linha)));
    const Json copia = r;
    gravar_fechamentos(f);
    return copia;
}

// The order matters: if issuing the certificate throws, the competence is not registered as
// closed.
ResultadoFechamento fechar_competencia(const QString& identidade, const QString& nome_cliente,
                                       const QString& competencia, const QStringList& arquivos, const QString& destino,
                                       const QString& observacoes, const Progresso& progresso) {
    ResultadoFechamento r =
        emitir_certidao_de_fechamento(identidade, nome_cliente, competencia, arquivos, destino, observacoes, progresso);
    const Json reg = registrar_fechamento(identidade, nome_cliente, competencia, r, arquivos);
    r.fechado_em = txt(reg, "fechado_em");
    return r;
}

// Only the fechado flag is cleared. The date, user and certificate of the last closing stay in the
// record, so they do not show by themselves that the competence is closed.
Json reabrir_competencia(const QString& identidade, const QString& competencia, const QString& motivo) {
    const QString chave = chave_fechamento(identidade, competencia);
    Json f = carregar_fechamentos();
    // Checked before registro, which would create a record for a key that has none.
    const auto it = f.find(s(chave));
    if (it == f.end() || !it->is_object() || !it->value("fechado", false))
        throw Erro(QStringLiteral("Esta competência não está fechada."));
    Json& r = registro(f, chave);
    r["fechado"] = false;
    const QString quando = momento_de_registro(agora_do_escritorio());
    QString linha = QStringLiteral("REABRIU a competência");
    if (!motivo.trimmed().isEmpty()) linha += QStringLiteral(". Motivo: ") + motivo.trimmed();
    r["historico"].push_back(s(linha_historico(quando, linha)));
    const Json copia = r;
    gravar_fechamentos(f);
    return copia;
}

// Gives one row per active client, including those with no closing record, which show zero steps
// done. The checklist and the closings are read once, before the loop.
std::vector<LinhaPainelFechamento> painel_de_fechamentos(const QString& competencia,
                                                         const std::optional<Json>& clientes) {
    const QString comp = ler_competencia(competencia).texto();
    const Json lista_clientes = clientes ? *clientes : carregar_clientes();
    const QStringList roteiro = carregar_roteiro();
    const Json f = carregar_fechamentos();
    std::vector<LinhaPainelFechamento> linhas;
    for (const Json& c : lista_clientes.is_array() ? lista_clientes : Json::array()) {
        if (!c.is_object() || !cliente_ativo(c)) continue;
        LinhaPainelFechamento l;
        l.cliente = txt(c, "nome");
        l.cnpj = txt(c, "cnpj");
        l.regime = txt(c, "regime");
        l.identidade = identidade_do_cliente(c);
        l.total = int(roteiro.size());
        // The same key chave_fechamento builds, put together here because comp is already
        // normalised.
        if (const auto it = f.find(s(l.identidade + QChar('|') + comp)); it != f.end() && it->is_object()) {
            const Json& e = (*it)["etapas"];
            for (const QString& x : roteiro) l.concluidas += e.is_object() && e.contains(s(x));
            l.fechado = it->value("fechado", false);
            l.fechado_em = txt(*it, "fechado_em");
            l.por = txt(*it, "fechado_por");
        }
        l.percentual = l.total ? int(arredondar_inteiro_par(l.concluidas * 100.0 / l.total)) : 0;
        linhas.push_back(std::move(l));
    }
    // Open competences come first, the least advanced on top, and closed ones last: open 70,
    // closed 100, open 20 becomes open 20, open 70, closed 100. The stable sort keeps ties in the
    // order of the client list.
    std::stable_sort(linhas.begin(), linhas.end(), [](const auto& a, const auto& b) {
        if (a.fechado != b.fechado) return !a.fechado;
        return a.percentual < b.percentual;
    });
    return linhas;
}

}  // namespace arquedoc
