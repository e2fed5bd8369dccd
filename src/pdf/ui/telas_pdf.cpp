#include "app/ui/extensoes.h"
#include "app/ui/janela_tarefa.h"
#include "comum/componentes.h"
#include "pdf/instalacao.h"
#include "pdf/ocr.h"
#include "pdf/pdfa.h"
#include "pdf/perfis.h"
#include "pdf/protecao.h"
#include "app/ui/tema.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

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

// What the chosen file carries, read on the window thread: it is quick.
void _ver_metadados(JanelaTarefa& tela) {
    if (tela.arquivos().isEmpty()) {
        mostrar_aviso(QStringLiteral("Escolha o arquivo primeiro."), &tela);
        return;
    }
    try {
        mostrar_informacao(descrever_metadados(ler_metadados(tela.arquivos().first())), &tela);
    } catch (const std::exception& e) {
        mostrar_erro(mensagem_de(e), &tela);
    }
}

void opcoes_metadados(JanelaTarefa& tela) {
    tela.construir_opcoes_padrao();
    QPushButton* ver = botao_plano(tela.area_opcoes(), QStringLiteral("Ver o que este arquivo carrega"),
                                   [&tela] { _ver_metadados(tela); });
    ver->setObjectName(QStringLiteral("_ver_metadados"));
    QGridLayout* grade = tela.grade_opcoes();
    grade->addWidget(ver, grade->rowCount(), 0, 1, 2, Qt::AlignLeft);
}

// The warning to keep the password stands out in dark orange.
void opcoes_senha(JanelaTarefa& tela) {
    tela.construir_opcoes_padrao();
    for (QLabel* l : tela.area_opcoes()->findChildren<QLabel*>())
        if (l->text().startsWith(QStringLiteral("Criptografia AES-256.")))
            l->setStyleSheet(QStringLiteral("color: %1;").arg(cor_css(LARANJA)));
}

}  // namespace

void registrar_telas_pdf() {
    registrar_opcoes(QStringLiteral("senha"), opcoes_senha);
    registrar_opcoes(QStringLiteral("metadados"), opcoes_metadados);
    registrar_componente(QStringLiteral("ocr"), [] { return tesseract_disponivel().has_value(); });
    registrar_opcoes(QStringLiteral("otimizar"), opcoes_otimizar);
    registrar_opcoes(QStringLiteral("ocr"), opcoes_ocr);
    registrar_opcoes(QStringLiteral("pdfa"), opcoes_pdfa);
}

}  // namespace arquedoc
