#include "app/ui/extensoes.h"
#include "app/ui/janela_tarefa.h"
#include "app/ui/tema.h"
#include "comum/erro.h"
#include "legal/processo_digitalizado.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

namespace arquedoc {

// ---- Scanned case file (processo_md): the options and "Conferir o PDF" ------------------

// The layer detection of the chosen PDF, on the window thread: it reads at most 30 pages.
void _conferir_camada_do_processo(JanelaTarefa& tela) {
    if (tela.arquivos().isEmpty()) {
        mostrar_aviso(QStringLiteral("Escolha o PDF primeiro."), &tela);
        return;
    }
    const auto rodape = [&tela](const QString& m) { tela.mostrar_andamento({QString(), 0, 0, m}); };
    rodape(QStringLiteral("Verificando a camada de texto..."));
    DeteccaoCamada d;
    try {
        d = detectar_camada_ocr(tela.arquivos().first());
    } catch (const std::exception& e) {
        mostrar_erro(mensagem_de(e), &tela);
        return;
    }
    rodape(d.motivo);
    if (d.analisadas == 0)
        mostrar_aviso(QStringLiteral("Este PDF não tem camada de texto.\n\nPasse o OCR nele primeiro — use a ferramenta OCR "
                                     "ou OCR em lote — e depois volte aqui."),
                      &tela);
    else if (!d.eh_ocr)
        mostrar_informacao(d.motivo + QStringLiteral(".\n\nParece um PDF nativo, não digitalizado. Ele funciona aqui, mas a "
                                                     "conversão comum de 'Arquivos para Markdown' aproveita melhor a "
                                                     "estrutura, porque lê os títulos pela fonte."),
                           &tela);
    else
        mostrar_informacao(QStringLiteral("Camada de OCR confirmada: %1.\n\n%2 página(s). Pode converter.")
                               .arg(d.motivo)
                               .arg(d.paginas),
                           &tela);
}

namespace {

const QColor AVISO_PROCESSO{0xa0, 0x60, 0x00};

// The declared options, "Conferir o PDF" beside the cleaning choice, and the last note
// (handwritten pages never show) in the warning colour.
void _opcoes_processo_md(JanelaTarefa& tela) {
    tela.construir_opcoes_padrao();
    QPushButton* conferir = botao_plano(tela.area_opcoes(), QStringLiteral("Conferir o PDF"),
                                        [&tela] { _conferir_camada_do_processo(tela); });
    conferir->setObjectName(QStringLiteral("conferir_pdf"));
    QGridLayout* grade = tela.grade_opcoes();
    const int i = tela.opcao(QStringLiteral("rigor")) ? grade->indexOf(tela.opcao(QStringLiteral("rigor"))) : -1;
    int linha = grade->rowCount(), coluna = 0, a = 0, l = 0;
    if (i >= 0) {
        grade->getItemPosition(i, &linha, &coluna, &a, &l);
        coluna += 1;
    }
    grade->addWidget(conferir, linha, coluna, Qt::AlignLeft);
    const QList<QLabel*> rotulos = tela.area_opcoes()->findChildren<QLabel*>();
    for (QLabel* r : rotulos)
        if (r->text().startsWith(QStringLiteral("Página manuscrita"))) {
            r->setObjectName(QStringLiteral("aviso_manuscrita"));
            r->setStyleSheet(QStringLiteral("color: %1;").arg(cor_css(AVISO_PROCESSO)));
        }
}

}  // namespace

void _registrar_opcoes_processo_md() { registrar_opcoes(QStringLiteral("processo_md"), _opcoes_processo_md); }

// ---- Registration ------------------------------------------------------------------------

// Screens of this subsystem, registered with the shell.
void registrar_telas_legal() { _registrar_opcoes_processo_md(); }

}  // namespace arquedoc
