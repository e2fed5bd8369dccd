#include "app/ui/extensoes.h"
#include "app/ui/janela_tarefa.h"
#include "ferramentas.h"
#include "comum/componentes.h"
#include "pdf/instalacao.h"
#include "pdf/ocr.h"
#include "pdf/pdfa.h"
#include "pdf/perfis.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLineEdit>
#include <QLabel>

namespace arquedoc {

namespace {

const QColor LARANJA(0xa0, 0x60, 0x00);

void aviso_em_destaque(JanelaTarefa& tela, const QString& texto) {
    QLabel* nota = tela._nota(texto, LARANJA);
    QFont fonte = nota->font();
    fonte.setBold(true);
    nota->setFont(fonte);
}

// The optimizer's limits label follows the profile chosen in the drop-down.
void opcoes_otimizar(JanelaTarefa& tela) {
    tela.construir_opcoes_padrao();
    auto* combo = qobject_cast<QComboBox*>(tela.opcao(QStringLiteral("perfil")));
    QLabel* limites = tela._nota(_mostrar_limite(PERFIS_TRIBUNAL[0].perfil));
    limites->setObjectName(QStringLiteral("limites_perfil"));
    if (!combo) return;
    auto atualizar = [limites, combo] {
        if (auto perfil = perfil_por_nome(combo->currentText())) limites->setText(_mostrar_limite(*perfil));
    };
    QObject::connect(combo, &QComboBox::currentTextChanged, limites, atualizar);
    atualizar();
}

// Engines are probed when the screen is built, so installing one and reopening the
// screen is enough.
void opcoes_ocr(JanelaTarefa& tela) {
    tela.construir_opcoes_padrao();
    if (!tesseract_disponivel())
        aviso_em_destaque(tela, QStringLiteral("Tesseract não encontrado nesta máquina. Instale em ") + LOCAL_TESSERACT +
                                    QStringLiteral(", marcando o idioma Portuguese, e reabra o programa."));
}

void opcoes_pdfa(JanelaTarefa& tela) {
    tela.construir_opcoes_padrao();
    if (auto gs = ghostscript_disponivel()) {
        QLabel* nota = tela._nota(QStringLiteral("Ghostscript encontrado em: ") + *gs);
        nota->setObjectName(QStringLiteral("ghostscript"));
    } else {
        aviso_em_destaque(tela, QStringLiteral("Ghostscript não encontrado. Instale em ") + LOCAL_GHOSTSCRIPT +
                                    QStringLiteral(" para usar esta função."));
    }
}

// The dossier's client fields on one line, so the three steps fit on 1366×768.
void opcoes_dossie(JanelaTarefa& tela) {
    const Ferramenta* f = registro_de_ferramentas().procurar(QStringLiteral("dossie"));
    auto* caixa = qobject_cast<QBoxLayout*>(tela.area_opcoes()->layout());
    QLayout* coluna = caixa && caixa->count() > 0 ? caixa->itemAt(0)->layout() : nullptr;
    auto* opcoes = qobject_cast<QBoxLayout*>(coluna);
    if (!f || !opcoes) {
        tela.construir_opcoes_padrao();
        return;
    }
    auto* bloco = new QWidget(tela.area_opcoes());
    auto* grade = new QGridLayout(bloco);
    grade->setContentsMargins(0, 0, 0, 0);
    grade->setHorizontalSpacing(10);
    grade->setVerticalSpacing(6);
    int coluna_atual = 0;
    const int linha = 0;
    for (const Opcao& o : f->opcoes) {
        if (o.tipo == TipoOpcao::Marca) {
            auto* m = new QCheckBox(o.rotulo, bloco);
            m->setChecked(ler_marca(o.padrao).value_or(false));
            grade->addWidget(m, linha, coluna_atual, 1, 2);
            tela.registrar_opcao(o.chave, m);
        } else {
            grade->addWidget(tela._rotulo_opcao(o.rotulo, bloco), linha, coluna_atual);
            QLineEdit* c = tela._campo(bloco, o.padrao, o.largura);
            grade->addWidget(c, linha, coluna_atual + 1, Qt::AlignLeft);
            tela.registrar_opcao(o.chave, c);
        }
        coluna_atual += 2;
    }
    grade->setColumnStretch(coluna_atual, 1);
    opcoes->addWidget(bloco);
    for (const QString& n : f->notas) tela._nota(n);
}

}  // namespace

void registrar_telas_pdf() {
    registrar_opcoes(QStringLiteral("dossie"), opcoes_dossie);
    registrar_componente(QStringLiteral("ocr"), [] { return tesseract_disponivel().has_value(); });
    registrar_opcoes(QStringLiteral("otimizar"), opcoes_otimizar);
    registrar_opcoes(QStringLiteral("ocr"), opcoes_ocr);
    registrar_opcoes(QStringLiteral("pdfa"), opcoes_pdfa);
}

}  // namespace arquedoc
