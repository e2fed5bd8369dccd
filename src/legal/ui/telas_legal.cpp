#include "app/ui/aplicativo.h"
#include "app/ui/extensoes.h"
#include "app/ui/janela_tarefa.h"
#include "app/ui/tema.h"
#include "comum/erro.h"
#include "legal/processo_digitalizado.h"
#include "legal/ui/janela_intimacoes.h"
#include "pdf/perfis.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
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
            r->setStyleSheet(QStringLiteral("color: %1;").arg(cor_css(CAUTELA)));
        }
}

}  // namespace

void _registrar_opcoes_processo_md() { registrar_opcoes(QStringLiteral("processo_md"), _opcoes_processo_md); }

// ---- Practice tools: pre-filing check, bailiff certificates, portfolio figures -------

// The attachments chosen for the check: the field shows only their count.
void _usar_anexos_conferencia(JanelaTarefa& tela, const QStringList& arquivos);

namespace {

// The court profile, and the attachments through a multiple-file dialog whose list the
// screen keeps for later runs; what is typed into the field is not used.
void opcoes_conferencia(JanelaTarefa& tela) {
    QGridLayout* grade = tela.grade_opcoes();
    grade->addWidget(tela._rotulo_opcao(QStringLiteral("Perfil do tribunal:")), 0, 0);
    const QStringList nomes = nomes_perfis();
    QComboBox* perfil = tela._combo(tela.area_opcoes(), nomes, nomes.first(), 24);
    perfil->setObjectName(QStringLiteral("perfil"));
    grade->addWidget(perfil, 0, 1, Qt::AlignLeft);
    tela.registrar_opcao(QStringLiteral("perfil"), perfil);

    grade->addWidget(tela._rotulo_opcao(QStringLiteral("Anexos (opcional):")), 1, 0);
    auto* caixa = new QWidget(tela.area_opcoes());
    auto* h = new QHBoxLayout(caixa);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(8);
    QLineEdit* campo = tela._campo(caixa, {}, 40);
    campo->setObjectName(QStringLiteral("anexos"));
    h->addWidget(campo);
    QPushButton* escolher = botao_plano(caixa, QStringLiteral("Escolher..."), [&tela] {
        const QStringList e = dialogo_abrir_arquivos(&tela, QStringLiteral("Anexos da peça"), tela.pasta_padrao(), {});
        if (!e.isEmpty()) _usar_anexos_conferencia(tela, e);
    });
    escolher->setObjectName(QStringLiteral("escolher_anexos"));
    h->addWidget(escolher);
    grade->addWidget(caixa, 1, 1, Qt::AlignLeft);
    grade->setColumnStretch(2, 1);
    // The list lives with the field (the screen); the option reads it, one path per line.
    tela.registrar_opcao(QStringLiteral("anexos"),
                         [campo] { return campo->property("escolhidos").toStringList().join(QChar('\n')); });

    tela._nota(QStringLiteral("Confere: número do processo, valor da causa, endereço, qualificação com CPF ou CNPJ, OAB "
                              "do advogado, pedido formulado, procuração entre os anexos, documentos citados contra "
                              "anexados, indício de assinatura, tamanho por página e se a peça é pesquisável."));
    tela._nota(QStringLiteral("Verifica PRESENÇA, não mérito: se o dado está na peça, não se está correto. Nenhum item "
                              "substitui a sua leitura final."),
               CAUTELA)
        ->setObjectName(QStringLiteral("cautela"));
}

}  // namespace

void _usar_anexos_conferencia(JanelaTarefa& tela, const QStringList& arquivos) {
    auto* campo = tela.findChild<QLineEdit*>(QStringLiteral("anexos"));
    if (!campo) return;
    campo->setProperty("escolhidos", arquivos);
    campo->setText(QStringLiteral("%1 arquivo(s) escolhido(s)").arg(arquivos.size()));
}

void registrar_opcoes_pratica() {
    registrar_opcoes(QStringLiteral("conferencia"), opcoes_conferencia);
    registrar_opcoes(QStringLiteral("certidao_oficial"), [](JanelaTarefa& t) { t.construir_opcoes_com_cautela(); });
    registrar_opcoes(QStringLiteral("jurimetria"), [](JanelaTarefa& t) { t.construir_opcoes_com_cautela(); });
}

// Qualification and evidence tables whose last note is a caution.
void registrar_opcoes_pecas() {
    for (const char* chave : {"qualificacao", "cronologia_folha", "valores_doc", "enderecos"})
        registrar_opcoes(QString::fromLatin1(chave), [](JanelaTarefa& t) { t.construir_opcoes_com_cautela(); });
}

// ---- Court notices register ----------------------------------------------------------

// A page of its own, opened from the home card.
void registrar_tela_intimacoes() {
    registrar_tela(QStringLiteral("intimacoes"), [](const QString& pasta) { new JanelaIntimacoes(APLICACAO, pasta); });
}

// ---- Registration ------------------------------------------------------------------

// Screens of this subsystem, registered with the shell.
void registrar_telas_legal() {
    registrar_opcoes_pratica();
    registrar_opcoes_pecas();
    registrar_tela_intimacoes();
    _registrar_opcoes_processo_md();
}

}  // namespace arquedoc
