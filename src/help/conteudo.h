#pragma once
// What the help screen and the manuals say about every function.
#include <QList>
#include <QString>

namespace arquedoc {

struct ItemAjuda {
    QString titulo;
    QString descricao;
    QString atencao;  // empty: no warning
};

struct SecaoAjuda {
    QString titulo;
    QList<ItemAjuda> itens;
};

const QList<SecaoAjuda>& CONTEUDO_AJUDA();

struct LimiteAjuda {
    QString tribunal;
    QString limites;
};
const QList<LimiteAjuda>& LIMITES_AJUDA();

int total_itens_ajuda();

}  // namespace arquedoc
