/*
 * Joins stage and message into one status line, and derives copies of a Progresso that share its
 * consumer but carry another stage.
 */
#include "comum/progresso.h"

#include "comum/constantes.h"

namespace arquedoc {

QString Andamento::linha() const {
    if (etapa.isEmpty()) return texto;
    if (texto.isEmpty()) return etapa;
    // Trailing dots go first, so "Lendo..." is joined as "Lendo".
    QString e = etapa;
    while (e.endsWith(QChar('.')) || e.endsWith(QChar(u'…'))) e.chop(1);
    return e + SEPARADOR + texto;
}

Progresso Progresso::estruturado(Estruturado f) {
    Progresso p;
    if (f) p.saida_ = std::make_shared<const Estruturado>(std::move(f));
    return p;
}

Progresso Progresso::etapa(const QString& nome) const {
    Progresso p = *this;
    p.etapa_ = nome;
    p.enviar({nome, 0, 0, {}});
    return p;
}

}  // namespace arquedoc
