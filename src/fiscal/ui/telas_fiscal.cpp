#include "app/ui/extensoes.h"
#include "app/ui/janela_tarefa.h"
#include "app/ui/tema.h"
#include "fiscal/tarefas_fiscal.h"

#include "comum/compactados.h"
#include "comum/erro.h"

#include <QFileDialog>
#include <QLayout>

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace arquedoc {

// The archive chosen with "Ou um .zip..." opened as the XML folder; false (after an
// error box) when it cannot be opened.
bool _usar_zip_xml(JanelaTarefa& tela, const QString& zip);

namespace {

const QColor VERMELHO_CHAVE{0xa0, 0x20, 0x20};
const QColor VERDE_CHAVE{0x0f, 0x6b, 0x3f};

// The key is checked right here, on the window thread: it is instant.
void _conferir_chave(QLineEdit* campo, QLabel* resultado) {
    const RelatorioChave r = validar_chave_acesso(campo->text());
    resultado->setText(texto_conferencia_chave(r));
    resultado->setStyleSheet(QStringLiteral("color: %1;").arg(cor_css(r.valida ? VERDE_CHAVE : VERMELHO_CHAVE)));
}

void _opcoes_chave_acesso(JanelaTarefa& tela) {
    QGridLayout* grade = tela.grade_opcoes();
    grade->addWidget(tela._rotulo_opcao(QStringLiteral("Chave de 44 dígitos:")), 0, 0);
    QLineEdit* campo = tela._campo(tela.area_opcoes(), {}, 50);
    campo->setObjectName(QStringLiteral("chave"));
    grade->addWidget(campo, 0, 1, Qt::AlignLeft);
    // The field is not handed to the main action: on this screen "EXECUTAR" only
    // points to the button (the command line passes the key as an option instead).
    QLabel* resultado = tela._nota(QString());
    resultado->setObjectName(QStringLiteral("resultado_chave"));
    resultado->setFont(fonte(10));
    QPushButton* conferir = botao_plano(tela.area_opcoes(), QStringLiteral("Conferir"),
                                        [campo, resultado] { _conferir_chave(campo, resultado); });
    conferir->setObjectName(QStringLiteral("conferir"));
    grade->addWidget(conferir, 0, 2, Qt::AlignLeft);
    grade->setColumnStretch(3, 1);
    QObject::connect(campo, &QLineEdit::returnPressed, resultado, [campo, resultado] { _conferir_chave(campo, resultado); });
    tela._nota(QStringLiteral("A chave não é um número qualquer: ela carrega UF, competência, CNPJ do emitente, modelo, "
                              "série e número. O dígito verificador acusa chave digitada errada na hora."));
}

// The options of the crossing, and beside the folder a button that takes a .zip.
void _opcoes_cruzar_sped(JanelaTarefa& tela) {
    tela.construir_opcoes_padrao();
    auto* campo = qobject_cast<QLineEdit*>(tela.opcao(QStringLiteral("pasta_xml")));
    if (!campo || !campo->parentWidget() || !campo->parentWidget()->layout()) return;
    QWidget* caixa = campo->parentWidget();
    QPushButton* zip = botao_plano(caixa, QStringLiteral("Ou um .zip..."), [&tela] {
        const QString e = QFileDialog::getOpenFileName(&tela, QStringLiteral("Compactado com os XML"), tela.pasta_padrao(),
                                                       QStringLiteral("Compactado (*.zip);;Todos os arquivos (*.*)"));
        if (!e.isEmpty()) _usar_zip_xml(tela, e);
    });
    zip->setObjectName(QStringLiteral("zip_xml"));
    caixa->layout()->addWidget(zip);
}

}  // namespace

bool _usar_zip_xml(JanelaTarefa& tela, const QString& zip) {
    auto* campo = qobject_cast<QLineEdit*>(tela.opcao(QStringLiteral("pasta_xml")));
    if (!campo) return false;
    const auto rodape = [&tela](const QString& m) { tela.mostrar_andamento({QString(), 0, 0, m}); };
    try {
        // Opened here, on the window thread: the folder must exist when the run starts.
        const PastaAberta aberta = abrir_como_pasta(zip, rodape);
        campo->setText(aberta.pasta);
        rodape(QStringLiteral("%1 arquivo(s) no compactado").arg(aberta.arquivos.value_or(0)));
        return true;
    } catch (const std::exception& e) {
        mostrar_erro(mensagem_de(e), &tela);
        return false;
    }
}

// Screens of this subsystem, registered with the shell.
void registrar_telas_fiscal() {
    registrar_opcoes(QStringLiteral("chave_acesso"), _opcoes_chave_acesso);
    registrar_opcoes(QStringLiteral("cruzar_sped"), _opcoes_cruzar_sped);
    for (const char* chave : {"espelho_rtc", "comparativo_rtc", "nfse", "credito"})
        registrar_opcoes(QString::fromLatin1(chave), [](JanelaTarefa& t) { t.construir_opcoes_com_cautela(); });
}

}  // namespace arquedoc
