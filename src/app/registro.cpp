/*
 * Keeps the list of tools the program offers and prepares a request before a tool runs. Tools
 * enter through registrar, which keeps keys unique, ordenar puts them in catalogue order, and
 * lookups go by key. completar_opcoes fills in defaults, validates each option and rewrites the
 * values in one standard form inside the Pedido. The Pedido readers, such as numero and
 * arquivos_da_opcao, rely on that form, so it should run before them.
 */
#include "app/registro.h"

#include "comum/erro.h"
#include "comum/numeros.h"
#include "comum/paginas.h"
#include "comum/texto.h"

#include <QFileInfo>
#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace arquedoc {

std::vector<Escolha> escolhas_iguais(const QStringList& textos) {
    std::vector<Escolha> r;
    for (const QString& t : textos) r.push_back({t, t});
    return r;
}

// Matches the value exactly and returns a pointer into this option's own list, or null when
// nothing matches; the looser matching is in completar_opcoes.
const Escolha* Opcao::escolha(const QString& valor) const {
    for (const Escolha& e : escolhas)
        if (e.valor == valor) return &e;
    return nullptr;
}

// An unrecognised text gives nullopt and not false, so completar_opcoes can refuse it, while
// Pedido::marcado reads it as unchecked.
std::optional<bool> ler_marca(const QString& valor) {
    const QString v = forma_comparacao(valor.trimmed());
    if (v == u"sim" || v == u"true" || v == u"1" || v == u"s" || v == u"verdadeiro") return true;
    if (v == u"nao" || v == u"false" || v == u"0" || v == u"n" || v == u"falso") return false;
    return std::nullopt;
}

bool Pedido::marcado(const QString& chave) const { return ler_marca(opcoes.value(chave)).value_or(false); }

double Pedido::numero(const QString& chave, double padrao) const {
    bool ok = false;
    const double v = opcoes.value(chave).toDouble(&ok);
    return ok ? v : padrao;
}

QStringList separar_arquivos(const QString& valor) {
    // One newline anywhere makes newline the only separator, so "a;b.pdf" on its own line of a
    // longer list stays whole. Without a newline, the semicolon separates.
    const QChar separador = valor.contains(QChar('\n')) ? QChar('\n') : QChar(';');
    QStringList r;
    for (const QString& p : valor.split(separador))
        if (!p.trimmed().isEmpty()) r << p.trimmed();
    return r;
}

QStringList Pedido::arquivos_da_opcao(const QString& chave) const { return separar_arquivos(opcoes.value(chave)); }

const Opcao* Ferramenta::opcao(const QString& chave) const {
    for (const auto& o : opcoes)
        if (o.chave == chave) return &o;
    return nullptr;
}

// Fills only the three descriptive parts; the other fields of Ferramenta keep their defaults.
Ferramenta ainda_nao_disponivel(EntradaCatalogo catalogo, CartaoFerramenta cartao, RegraPasta pasta) {
    Ferramenta f;
    f.catalogo = std::move(catalogo);
    f.cartao = std::move(cartao);
    f.pasta = std::move(pasta);
    return f;
}

// A missing or repeated key is a programming mistake, so it throws logic_error before the list
// changes.
void Registro::registrar(Ferramenta ferramenta) {
    if (ferramenta.chave().isEmpty()) throw std::logic_error("ferramenta sem chave");
    if (procurar(ferramenta.chave()))
        throw std::logic_error("ferramenta declarada duas vezes: " + ferramenta.chave().toStdString());
    ferramentas_.push_back(std::move(ferramenta));
}

// The pointer leads into the registry's own list. Do not hold it across ordenar, which moves the
// tools and can leave a different one in that place.
const Ferramenta* Registro::procurar(const QString& chave) const {
    for (const auto& f : ferramentas_)
        if (f.chave() == chave) return &f;
    return nullptr;
}

const EntradaCatalogo* Registro::entrada(const QString& chave) const {
    const Ferramenta* f = procurar(chave);
    return f ? &f->catalogo : nullptr;
}

QStringList Registro::chaves() const {
    QStringList r;
    for (const auto& f : ferramentas_) r << f.chave();
    return r;
}

// Only "contabil" selects the accounting tools; any other text counts all the rest.
int Registro::contar(const QString& modulo) const {
    const bool contabil = modulo == u"contabil";
    int n = 0;
    for (const auto& f : ferramentas_)
        if (f.catalogo.contabil() == contabil) ++n;
    return n;
}

void Registro::ordenar(const QStringList& ordem) {
    // Checked before sorting because indexOf gives -1 for an absent key, which would quietly put
    // that tool first. Keys in ordem that have no tool do no harm.
    for (const auto& f : ferramentas_)
        if (!ordem.contains(f.chave()))
            throw std::logic_error("ferramenta fora da ordem do catálogo: " + f.chave().toStdString());
    std::stable_sort(ferramentas_.begin(), ferramentas_.end(),
                     [&](const Ferramenta& a, const Ferramenta& b) { return ordem.indexOf(a.chave()) < ordem.indexOf(b.chave()); });
}

namespace {

QString sem_dois_pontos(QString rotulo) {
    rotulo = rotulo.trimmed();
    if (rotulo.endsWith(QChar(':'))) rotulo.chop(1);
    return rotulo;
}

// A number typed the way people type it: "300", "1,5", "1.5".
std::optional<double> ler_numero(const QString& texto) {
    QString t = texto.trimmed();
    t.replace(QChar(','), QChar('.'));
    const auto v = ler_decimal(t);
    // Infinity and NaN are refused here because a comparison with NaN is false, and it would pass
    // the range test.
    if (!v || !std::isfinite(*v)) return std::nullopt;
    return v;
}

}  // namespace

// Returns the message to show, or nullopt when the request is ready. It stops at the first
// problem, and options handled before that remain rewritten in pedido.
std::optional<QString> completar_opcoes(const Ferramenta& ferramenta, Pedido& pedido) {
    for (auto it = pedido.opcoes.cbegin(); it != pedido.opcoes.cend(); ++it)
        if (!ferramenta.opcao(it.key()))
            return QStringLiteral("Opção desconhecida para %1: %2").arg(ferramenta.chave(), it.key());
    for (const auto& o : ferramenta.opcoes) {
        // The default goes through the same checks as a typed value, so an invalid default is
        // reported too.
        if (!pedido.opcoes.contains(o.chave)) pedido.opcoes.insert(o.chave, o.padrao);
        const QString v = pedido.opcoes.value(o.chave);
        switch (o.tipo) {
        case TipoOpcao::Texto: break;
        case TipoOpcao::Marca: {
            const auto m = ler_marca(v);
            if (!m) return QStringLiteral("Valor inválido para %1: use sim ou não.").arg(o.chave);
            pedido.opcoes[o.chave] = *m ? QStringLiteral("sim") : QStringLiteral("não");
            break;
        }
        case TipoOpcao::Lista: {
            // Tries the exact value, then the exact label, and only then the loose comparison, so
            // an exact match is never lost to a similar choice.
            if (o.escolha(v)) break;
            // The text the screen shows is accepted too, and either typed without
            // accents or case, as people type on a terminal.
            QString achado;
            for (const Escolha& e : o.escolhas)
                if (e.rotulo == v) achado = e.valor;
            if (achado.isNull())
                for (const Escolha& e : o.escolhas)
                    if (forma_comparacao(e.valor) == forma_comparacao(v) || forma_comparacao(e.rotulo) == forma_comparacao(v))
                        achado = e.valor;
            if (achado.isNull()) {
                QStringList valores;
                for (const Escolha& e : o.escolhas) valores << e.valor;
                return QStringLiteral("Valor inválido para %1. Opções: %2").arg(o.chave, valores.join(QStringLiteral(" | ")));
            }
            pedido.opcoes[o.chave] = achado;
            break;
        }
        case TipoOpcao::Numero: {
            if (v.trimmed().isEmpty() && !o.obrigatoria) break;
            const auto n = ler_numero(v);
            // Either limit may be absent and both are inclusive: between 1 and 10, "10" passes and
            // "10,5" is refused.
            const bool fora = n && ((o.minimo && *n < *o.minimo) || (o.maximo && *n > *o.maximo));
            if (!n || fora) {
                if (o.minimo && o.maximo)
                    return QStringLiteral("Valor inválido para %1: use um número de %2 a %3.")
                        .arg(o.chave, QString::number(*o.minimo), QString::number(*o.maximo));
                return QStringLiteral("Valor inválido para %1: use um número.").arg(o.chave);
            }
            // Stored with a dot and no trailing zeros, so "1,50" becomes "1.5", which
            // Pedido::numero can read.
            pedido.opcoes[o.chave] = QString::number(*n, 'g', 15);
            break;
        }
        case TipoOpcao::Paginas:
            if (v.trimmed().isEmpty() && !o.obrigatoria) break;
            // The message names the part at fault ("3-1" reversed, a zero, letters).
            if (auto problema = problema_intervalo(v))
                return QStringLiteral("Valor inválido para %1: %2").arg(o.chave, *problema);
            break;
        case TipoOpcao::Senha:
            // Not trimmed, unlike the paths below, because spaces can be part of a password.
            if (o.obrigatoria && v.isEmpty()) return QStringLiteral("Informe: %1").arg(sem_dois_pontos(o.rotulo));
            break;
        case TipoOpcao::Arquivo:
        case TipoOpcao::Pasta: {
            const QString c = v.trimmed();
            if (c.isEmpty()) {
                if (o.obrigatoria) return QStringLiteral("Informe: %1").arg(sem_dois_pontos(o.rotulo));
                break;
            }
            const QFileInfo info(c);
            if (o.tipo == TipoOpcao::Arquivo && !info.isFile())
                return QStringLiteral("Arquivo não encontrado: %1").arg(c);
            if (o.tipo == TipoOpcao::Pasta && !info.isDir()) return QStringLiteral("Pasta não encontrada: %1").arg(c);
            // Made absolute so that the path keeps its meaning if the current folder changes
            // later.
            pedido.opcoes[o.chave] = info.absoluteFilePath();
            break;
        }
        case TipoOpcao::Arquivos: {
            QStringList caminhos;
            for (const QString& c : separar_arquivos(v)) {
                const QFileInfo info(c);
                if (!info.isFile()) return QStringLiteral("Arquivo não encontrado: %1").arg(c);
                caminhos << info.absoluteFilePath();
            }
            if (caminhos.isEmpty() && o.obrigatoria) return QStringLiteral("Informe: %1").arg(sem_dois_pontos(o.rotulo));
            // Joined with the separator that separar_arquivos prefers, so with two or more files a
            // semicolon inside a path survives the next reading.
            pedido.opcoes[o.chave] = caminhos.join(QChar('\n'));
            break;
        }
        }
    }
    return std::nullopt;
}

}  // namespace arquedoc
