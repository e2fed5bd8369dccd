/*
 * Builds the options area of the PDF tools whose screens need more than their declared options.
 * registrar_telas_pdf ties each tool key to a builder that receives the task window. Most builders
 * let the window create the standard options first, then look up the widgets by option key or
 * label text and add notes, buttons or signal connections. The dossier builder instead lays out
 * its fields itself and registers each one under its key. Certificate and metadata reading run
 * directly in the button handlers, which turn exceptions into message boxes.
 */
#include "app/ui/extensoes.h"
#include "app/ui/janela_tarefa.h"
#include "app/ui/tema.h"
#include "pdf/assinatura.h"
#include "ferramentas.h"
#include "comum/componentes.h"
#include "pdf/instalacao.h"
#include "pdf/ocr.h"
#include "pdf/pdfa.h"
#include "pdf/perfis.h"
#include "pdf/protecao.h"
#include "app/ui/tema.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace arquedoc {

namespace {


// Works on a copy of the label's font: setBold alone would change nothing on screen until the copy
// is handed back with setFont.
void aviso_em_destaque(JanelaTarefa& tela, const QString& texto) {
    QLabel* nota = tela._nota(texto, CAUTELA);
    QFont fonte = nota->font();
    fonte.setBold(true);
    nota->setFont(fonte);
}

// The optimizer's limits label follows the profile chosen in the drop-down.
void opcoes_otimizar(JanelaTarefa& tela) {
    // Must come first, since the drop-down looked up next is created by it.
    tela.construir_opcoes_padrao();
    auto* combo = qobject_cast<QComboBox*>(tela.opcao(QStringLiteral("perfil")));
    // Shows the first profile's limits from the start, so the label has text even if the screen
    // has no profile drop-down. The table must hold at least one profile.
    QLabel* limites = tela._nota(_mostrar_limite(PERFIS_TRIBUNAL[0].perfil));
    limites->setObjectName(QStringLiteral("limites_perfil"));
    if (!combo) return;
    // A name that matches no profile leaves the previous limits on the label.
    auto atualizar = [limites, combo] {
        if (auto perfil = perfil_por_nome(combo->currentText())) limites->setText(_mostrar_limite(*perfil));
    };
    // The label is the connection's context object: when it is destroyed Qt drops the connection,
    // so the lambda cannot run with a dangling pointer to it.
    QObject::connect(combo, &QComboBox::currentTextChanged, limites, atualizar);
    // The signal fires only on later changes; this call brings the label in line with the entry
    // already selected.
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
    // Only the first file of the list is described, however many were chosen.
    if (tela.arquivos().isEmpty()) {
        mostrar_aviso(QStringLiteral("Escolha o arquivo primeiro."), &tela);
        return;
    }
    // The exception has to be caught here because this runs from a button click, and Qt does not
    // support exceptions thrown through its event loop.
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
    // rowCount() is the index just past the last row, so the button lands below the standard
    // options, across both the label and field columns.
    grade->addWidget(ver, grade->rowCount(), 0, 1, 2, Qt::AlignLeft);
}

// The warning to keep the password stands out in dark orange.
void opcoes_senha(JanelaTarefa& tela) {
    tela.construir_opcoes_padrao();
    // The note is recognised by how its text begins. If that wording changes where the tool is
    // declared, the colour is lost without any error, so change both together.
    for (QLabel* l : tela.area_opcoes()->findChildren<QLabel*>())
        if (l->text().startsWith(QStringLiteral("Criptografia AES-256.")))
            l->setStyleSheet(QStringLiteral("color: %1;").arg(cor_css(CAUTELA)));
}

// Needs the exact text, colon included, and gives the first match. Returns null when there is
// none, which callers must check.
QLabel* rotulo_com_texto(JanelaTarefa& tela, const QString& texto) {
    for (QLabel* l : tela.area_opcoes()->findChildren<QLabel*>())
        if (l->text() == texto) return l;
    return nullptr;
}

// Goes by the start of the visible text, so entries of the drop-down must keep the "A3" prefix. A
// null drop-down counts as not A3, and the screen is then treated as A1.
bool eh_a3(const QComboBox* tipo) { return tipo && tipo->currentText().startsWith(QStringLiteral("A3")); }

// Reads the A1 file on the window thread (it is quick) and shows who it names.
void _conferir_certificado(JanelaTarefa& tela, QComboBox* tipo, QLineEdit* campo, QLineEdit* senha) {
    // Turned away before the field is read: for A3 it holds the path of a PKCS#11 library, not a
    // certificate file.
    if (eh_a3(tipo)) {
        mostrar_informacao(QStringLiteral("A conferência prévia só está disponível para certificado A1.\n\n"
                                          "No A3, os dados aparecem depois da assinatura."),
                           &tela);
        return;
    }
    const QString caminho = campo->text().trimmed();
    if (caminho.isEmpty()) {
        mostrar_aviso(QStringLiteral("Informe o arquivo do certificado."), &tela);
        return;
    }
    try {
        // Without a password field an empty password is passed on; a wrong one ends in the catch
        // below like any other reading failure.
        const ResumoCertificado r = ler_certificado_a1(caminho, senha ? senha->text() : QString());
        mostrar_informacao(QStringLiteral("Titular: %1\nOrganização: %2\nEmissor: %3\nValidade: %4 a %5\nSérie: %6")
                               .arg(r.titular, r.organizacao, r.emissor, r.valido_de, r.valido_ate, r.serie),
                           &tela);
    } catch (const std::exception& e) {
        mostrar_erro(QStringLiteral("Não consegui ler o certificado:\n") + mensagem_de(e), &tela);
    }
}

// The declared options plus the "Conferir" button beside the certificate's field;
// on the single-file screen, the labels follow the kind of certificate.
void opcoes_assinatura(JanelaTarefa& tela, bool renomear) {
    // renomear is true only for the single-file screen. The batch screen shares the rest of the
    // builder but keeps its labels fixed.
    tela.construir_opcoes_padrao();
    auto* tipo = qobject_cast<QComboBox*>(tela.opcao(QStringLiteral("tipo")));
    auto* campo = qobject_cast<QLineEdit*>(tela.opcao(QStringLiteral("certificado")));
    auto* senha = qobject_cast<QLineEdit*>(tela.opcao(QStringLiteral("senha")));
    if (!campo) return;
    // The button can be added only if the field sits in a horizontal layout; otherwise it is left
    // out and the rest of the set-up goes on.
    if (auto* h = campo->parentWidget() ? qobject_cast<QHBoxLayout*>(campo->parentWidget()->layout()) : nullptr) {
        QPushButton* b = botao_plano(campo->parentWidget(), QStringLiteral("Conferir"),
                                     [&tela, tipo, campo, senha] { _conferir_certificado(tela, tipo, campo, senha); });
        b->setObjectName(QStringLiteral("conferir_certificado"));
        h->addWidget(b);
    }
    if (senha) senha->setPlaceholderText(QString());
    if (renomear && tipo) {
        // Both labels are looked up once, while they still have their first texts, and the
        // pointers are kept. A search by "Senha:" inside the handler would fail as soon as the
        // label had become "PIN:".
        QLabel* rot_cert = rotulo_com_texto(tela, QStringLiteral("Certificado:"));
        QLabel* rot_senha = rotulo_com_texto(tela, QStringLiteral("Senha:"));
        QObject::connect(tipo, &QComboBox::currentTextChanged, tipo, [tipo, rot_cert, rot_senha] {
            const bool a3 = eh_a3(tipo);
            if (rot_cert) rot_cert->setText(a3 ? QStringLiteral("Biblioteca PKCS#11:") : QStringLiteral("Certificado:"));
            if (rot_senha) rot_senha->setText(a3 ? QStringLiteral("PIN:") : QStringLiteral("Senha:"));
        });
    }
}

// The dossier's client fields on one line, so the three steps fit on 1366×768.
void opcoes_dossie(JanelaTarefa& tela) {
    const Ferramenta* f = registro_de_ferramentas().procurar(QStringLiteral("dossie"));
    auto* caixa = qobject_cast<QBoxLayout*>(tela.area_opcoes()->layout());
    // The options column is expected as the first item of the area's layout. If that shape or the
    // tool's entry is not found, the standard options are built instead, so the screen still
    // works.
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
    // Each option takes two columns: label and field, or a checkbox spanning both. Three options
    // start at columns 0, 2 and 4, and coluna_atual ends at 6.
    int coluna_atual = 0;
    const int linha = 0;
    for (const Opcao& o : f->opcoes) {
        if (o.tipo == TipoOpcao::Marca) {
            auto* m = new QCheckBox(o.rotulo, bloco);
            // A default that cannot be read as yes or no leaves the box unchecked.
            m->setChecked(ler_marca(o.padrao).value_or(false));
            grade->addWidget(m, linha, coluna_atual, 1, 2);
            // The standard builder did not run, so each widget has to be registered here under its
            // option's key; a field left out would be unknown to the window.
            tela.registrar_opcao(o.chave, m);
        } else {
            grade->addWidget(tela._rotulo_opcao(o.rotulo, bloco), linha, coluna_atual);
            QLineEdit* c = tela._campo(bloco, o.padrao, o.largura);
            grade->addWidget(c, linha, coluna_atual + 1, Qt::AlignLeft);
            tela.registrar_opcao(o.chave, c);
        }
        coluna_atual += 2;
    }
    // The empty column after the last option takes the spare width, which keeps the fields packed
    // to the left.
    grade->setColumnStretch(coluna_atual, 1);
    opcoes->addWidget(bloco);
    // The notes, too, must be added by hand on this path.
    for (const QString& n : f->notas) tela._nota(n);
}

}  // namespace

// The keys must match those in the tool registry, as they are the only link between a tool and its
// builder.
void registrar_telas_pdf() {
    registrar_opcoes(QStringLiteral("senha"), opcoes_senha);
    registrar_opcoes(QStringLiteral("metadados"), opcoes_metadados);
    registrar_opcoes(QStringLiteral("assinar"), [](JanelaTarefa& t) { opcoes_assinatura(t, true); });
    registrar_opcoes(QStringLiteral("assinar_lote"), [](JanelaTarefa& t) { opcoes_assinatura(t, false); });
    registrar_opcoes(QStringLiteral("dossie"), opcoes_dossie);
    // Registers the probe itself, not its result, so Tesseract is looked for each time the
    // function is called.
    registrar_componente(QStringLiteral("ocr"), [] { return tesseract_disponivel().has_value(); });
    registrar_opcoes(QStringLiteral("otimizar"), opcoes_otimizar);
    registrar_opcoes(QStringLiteral("ocr"), opcoes_ocr);
    registrar_opcoes(QStringLiteral("pdfa"), opcoes_pdfa);
}

}  // namespace arquedoc
