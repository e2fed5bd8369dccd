#include "app/registro.h"

#include "comum/texto.h"

namespace arquedoc {

std::optional<bool> ler_marca(const QString& valor) {
    const QString v = forma_comparacao(valor.trimmed());
    if (v == u"sim" || v == u"true" || v == u"1" || v == u"s" || v == u"verdadeiro") return true;
    if (v == u"nao" || v == u"false" || v == u"0" || v == u"n" || v == u"falso") return false;
    return std::nullopt;
}

bool Pedido::marcado(const QString& chave) const { return ler_marca(opcoes.value(chave)).value_or(false); }

const Opcao* Ferramenta::opcao(const QString& chave) const {
    for (const auto& o : opcoes)
        if (o.chave == chave) return &o;
    return nullptr;
}

void Registro::registrar(Ferramenta ferramenta) {
    for (auto& f : ferramentas_)
        if (f.chave == ferramenta.chave) {
            f = std::move(ferramenta);
            return;
        }
    ferramentas_.push_back(std::move(ferramenta));
}

const Ferramenta* Registro::procurar(const QString& chave) const {
    for (const auto& f : ferramentas_)
        if (f.chave == chave) return &f;
    return nullptr;
}

QStringList Registro::chaves() const {
    QStringList r;
    for (const auto& f : ferramentas_) r << f.chave;
    return r;
}

std::optional<QString> completar_opcoes(const Ferramenta& ferramenta, Pedido& pedido) {
    for (auto it = pedido.opcoes.cbegin(); it != pedido.opcoes.cend(); ++it)
        if (!ferramenta.opcao(it.key()))
            return QStringLiteral("Opção desconhecida para %1: %2").arg(ferramenta.chave, it.key());
    for (const auto& o : ferramenta.opcoes) {
        if (!pedido.opcoes.contains(o.chave)) {
            pedido.opcoes.insert(o.chave, o.padrao);
            continue;
        }
        const QString v = pedido.opcoes.value(o.chave);
        if (o.tipo == TipoOpcao::Marca) {
            const auto m = ler_marca(v);
            if (!m) return QStringLiteral("Valor inválido para %1: use sim ou não.").arg(o.chave);
            pedido.opcoes[o.chave] = *m ? QStringLiteral("sim") : QStringLiteral("não");
        } else if (o.tipo == TipoOpcao::Lista && !o.valores.contains(v)) {
            // Accept the entry typed without accents or case, as people type on a terminal.
            QString achado;
            for (const QString& op : o.valores)
                if (forma_comparacao(op) == forma_comparacao(v)) achado = op;
            if (achado.isEmpty())
                return QStringLiteral("Valor inválido para %1. Opções: %2").arg(o.chave, o.valores.join(QStringLiteral(" | ")));
            pedido.opcoes[o.chave] = achado;
        }
    }
    return std::nullopt;
}

}  // namespace arquedoc
