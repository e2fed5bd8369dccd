/*
 * Turns a Markdown template into a form and then into a document. Choosing a template runs
 * carregar_modelo(), which rebuilds campos_ and entradas_ as parallel lists, one line edit per
 * field. gerar() reads those entries, fills the template text, asks where to save and hands plain
 * values to a background job. The job's outcome returns to the interface thread through a queued
 * call, which clears gerando_ and opens the files or reports the error. atual_ stays negative
 * until a template has been loaded, and the actions that need one check it first.
 */
#include "markdown/ui/janela_modelos.h"

#include "app/ui/abertura.h"
#include "app/ui/aplicativo.h"
#include "app/ui/extensoes.h"
#include "app/ui/tema.h"
#include "comum/arquivos.h"
#include "comum/constantes.h"
#include "comum/erro.h"
#include "comum/execucao.h"
#include "markdown/renderizacao.h"

#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace arquedoc {

namespace {

// The hook sits in a function-local static, shared by all instances of the page. While it is empty
// it tests false and gerar() shows the real dialog.
JanelaModelos::Escolha& escolha_teste() {
    static JanelaModelos::Escolha f;
    return f;
}

QLabel* titulo_secao(const QString& texto, QWidget* pai) {
    auto* l = new QLabel(texto, pai);
    l->setFont(fonte(8, true));
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, SECAO);
    l->setPalette(p);
    return l;
}

// The wheel scrolls the box by (-delta / 60) units.
class CaixaRolavel : public QScrollArea {
public:
    using QScrollArea::QScrollArea;

protected:
    // One notch of a common mouse reports 120, so it moves two single steps. The division is on
    // integers and truncates toward zero: 45 gives 0. Accepting the event keeps the page behind
    // from scrolling too.
    void wheelEvent(QWheelEvent* e) override {
        QScrollBar* b = verticalScrollBar();
        b->setValue(b->value() + (-e->angleDelta().y() / 60) * b->singleStep());
        e->accept();
    }
};

}  // namespace

void JanelaModelos::_interceptar_dialogo(Escolha escolha) { escolha_teste() = std::move(escolha); }

JanelaModelos::JanelaModelos(QWidget* pai, const QString& pasta_padrao, const QString& pasta_modelos)
    : JanelaPadrao(pai, QStringLiteral("Modelos de documento"), QStringLiteral("Preencha os campos e o programa monta o documento"),
                   QStringLiteral("MODELOS")),
      pasta_padrao_(pasta_padrao.isEmpty() ? pasta_downloads() : pasta_padrao),
      pasta_modelos_(pasta_modelos.isEmpty() ? pasta_de_modelos() : pasta_modelos) {
    acao(QStringLiteral("Gerar documento"), [this] { gerar(); }, true);
    acao(QStringLiteral("Abrir pasta de modelos"), [this] { abrir_pasta(); });
    acao(QStringLiteral("Fechar"), [this] { destroy(); }, false, true);

    layout_corpo()->setContentsMargins(24, 18, 24, 12);
    auto* lc = layout_corpo();
    lc->addWidget(titulo_secao(QStringLiteral("1.  MODELO"), corpo()));
    auto* linha = new QHBoxLayout;
    lista_ = new QComboBox(corpo());
    lista_->setEditable(false);
    lista_->setMinimumContentsLength(42);
    lista_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    linha->addWidget(lista_);
    linha->addWidget(botao_plano(corpo(), QStringLiteral("Ver o texto do modelo"), [this] { ver_texto(); }));
    linha->addStretch();
    lc->addLayout(linha);
    lc->addSpacing(12);

    lc->addWidget(titulo_secao(QStringLiteral("2.  CAMPOS A PREENCHER"), corpo()));
    auto* caixa = new CaixaRolavel(corpo());
    caixa->setMinimumHeight(180);
    caixa->setWidgetResizable(true);
    caixa->setStyleSheet(QStringLiteral("QScrollArea { background: #ffffff; border: 1px solid %1; }").arg(BORDA.name()));
    linhas_ = new QWidget;
    linhas_->setStyleSheet(QStringLiteral("background: #ffffff;"));
    layout_linhas_ = new QVBoxLayout(linhas_);
    layout_linhas_->setContentsMargins(14, 10, 14, 10);
    // This stretch keeps the rows packed at the top. It must remain the last item, because
    // carregar_modelo() inserts each row just before it.
    layout_linhas_->addStretch();
    caixa->setWidget(linhas_);
    lc->addWidget(caixa, 1);
    lc->addSpacing(12);

    lc->addWidget(titulo_secao(QStringLiteral("3.  FORMATO DE SAÍDA"), corpo()));
    auto* formatos = new QHBoxLayout;
    auto* grupo = new QButtonGroup(this);
    // The order is a contract: definir_formato() uses the enum value as an index into radio_, and
    // formato() reads 1 as Markdown and 2 as both.
    const QString nomes[3] = {QStringLiteral("PDF"), QStringLiteral("Markdown (.md)"), QStringLiteral("Os dois")};
    for (int i = 0; i < 3; ++i) {
        radio_[i] = new QRadioButton(nomes[i], corpo());
        grupo->addButton(radio_[i], i);
        formatos->addWidget(radio_[i]);
    }
    formatos->addStretch();
    radio_[0]->setChecked(true);
    lc->addLayout(formatos);

    modelos_ = listar_modelos(pasta_modelos_);
    for (const Modelo& m : modelos_) lista_->addItem(m.nome);
    definir_status(QStringLiteral("%1 modelo(s) disponível(is). Escolha um para começar.").arg(modelos_.size()));
    // Connected after the list is filled: adding the first item already makes it current, and the
    // signal would load it then. The explicit call below loads it once, with modelos_ and the
    // rows' layout ready.
    connect(lista_, &QComboBox::currentIndexChanged, this, [this](int i) { carregar_modelo(i); });
    if (!modelos_.isEmpty()) carregar_modelo(0);
}

QLineEdit* JanelaModelos::entrada(const QString& campo) const {
    const qsizetype i = campos_.indexOf(campo);
    return i < 0 ? nullptr : entradas_.at(i);
}

// Loads the template at an index, from code or from the combo box signal. An index outside
// modelos_, such as the -1 of an empty selection, changes nothing. Text typed for the previous
// template is discarded with its rows.
void JanelaModelos::carregar_modelo(int indice) {
    if (indice < 0 || indice >= modelos_.size()) return;
    if (lista_->currentIndex() != indice) {
        lista_->setCurrentIndex(indice);  // comes back here through the signal
        // The nested call has already built the rows, so going on would build them twice.
        return;
    }
    atual_ = indice;
    // Deleting the row widget takes its label, entry and layout along, and Qt removes it from
    // layout_linhas_. The pointers in entradas_ dangle from here until the clear() below.
    for (QLineEdit* e : entradas_) delete e->parentWidget();
    entradas_.clear();
    campos_ = campos_do_modelo(modelos_.at(indice).texto);
    for (const QString& c : campos_) {
        auto* linha = new QWidget(linhas_);
        auto* l = new QHBoxLayout(linha);
        l->setContentsMargins(0, 3, 0, 3);
        auto* rotulo = new QLabel(rotulo_do_campo(c) + QChar(':'), linha);
        rotulo->setFont(fonte(9));
        QPalette p = rotulo->palette();
        p.setColor(QPalette::WindowText, TEXTO_FRACO);
        rotulo->setPalette(p);
        rotulo->setFixedWidth(QFontMetrics(rotulo->font()).horizontalAdvance(QLatin1Char('x')) * 26);
        rotulo->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        auto* e = new QLineEdit(linha);
        e->setFont(fonte(10));
        e->setObjectName(c);
        if (c == u"data_extenso") e->setText(data_por_extenso());
        else if (c == u"cidade") e->setText(QStringLiteral("São Paulo/SP"));
        l->addWidget(rotulo);
        l->addWidget(e, 1);
        // count() - 1 is the index of the final stretch: with two rows present count() is 3, and
        // the new row goes in at 2, after them.
        layout_linhas_->insertWidget(layout_linhas_->count() - 1, linha);
        entradas_ << e;
    }
    definir_status(modelos_.at(indice).nome + SEPARADOR + QStringLiteral("%1 campo(s) a preencher").arg(campos_.size()));
}

void JanelaModelos::definir_formato(FormatoModelo f) { radio_[int(f)]->setChecked(true); }

FormatoModelo JanelaModelos::formato() const {
    if (radio_[1]->isChecked()) return FormatoModelo::Markdown;
    if (radio_[2]->isChecked()) return FormatoModelo::Ambos;
    return FormatoModelo::Pdf;
}

// Shows the raw template, placeholders included, from the copy read when the page was built; what
// was typed in the entries does not appear.
void JanelaModelos::ver_texto() {
    if (atual_ < 0) return;
    try {
        // In a private folder of the run: a fixed name in the shared temporary folder could be a planted link.
        const QString c = nova_pasta_temporaria() + QStringLiteral("/modelo_previa.md");
        gravar_arquivo(c, modelos_.at(atual_).texto.toUtf8());
        abrir_leitor(c);
    } catch (const std::exception& e) {
        mostrar_erro(QStringLiteral("Não foi possível abrir:\n") + mensagem_de(e), this);
    }
}

void JanelaModelos::abrir_pasta() {
    try {
        // Hidden files and subfolders count too, so a folder holding them is left as it is. A
        // folder that does not exist also lists as empty. modelos_ is not reread here.
        if (QDir(pasta_modelos_).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty()) {
            copiar_modelos_internos(pasta_modelos_);
            mostrar_informacao(QStringLiteral("Copiei os modelos internos para a pasta.\n\n"
                                              "Edite os arquivos .md à vontade: qualquer texto entre chaves duplas vira um "
                                              "campo a preencher. Modelos novos aparecem na lista ao reabrir esta tela."),
                               this);
        }
    } catch (const std::exception& e) {
        mostrar_erro(mensagem_de(e), this);
    }
    abrir_no_sistema(pasta_modelos_);
}

void JanelaModelos::gerar() {
    // Drops a second request while a job is still running; the queued call at the end clears the
    // flag.
    if (gerando_) return;
    if (atual_ < 0) {
        mostrar_aviso(QStringLiteral("Escolha um modelo."), this);
        return;
    }
    QHash<QString, QString> valores;
    QStringList vazios;
    for (qsizetype i = 0; i < campos_.size(); ++i) {
        const QString v = entradas_.at(i)->text().trimmed();
        valores.insert(campos_.at(i), v);
        if (v.isEmpty()) vazios << rotulo_do_campo(campos_.at(i));
    }
    if (!vazios.isEmpty()) {
        // Names at most eight fields: with eleven blank, the message gives the number 11, eight
        // labels and then the dots.
        QString lista = vazios.mid(0, 8).join(QStringLiteral(", "));
        if (vazios.size() > 8) lista += QStringLiteral("...");
        if (!perguntar_sim_nao(QStringLiteral("%1 campo(s) em branco:\n\n%2\n\nOs campos vazios ficarão marcados entre "
                                              "colchetes no documento.\n\nGerar assim mesmo?")
                                   .arg(vazios.size())
                                   .arg(lista),
                               this))
            return;
    }
    const QString texto = preencher_modelo(modelos_.at(atual_).texto, valores);
    const QString proposto = nome_de_arquivo_do_modelo(modelos_.at(atual_).nome).trimmed() + QStringLiteral(".pdf");
    QString escolhido;
    if (escolha_teste()) {
        escolhido = escolha_teste()(QStringLiteral("Salvar o documento como"), proposto);
    } else {
        QFileDialog dlg(this, QStringLiteral("Salvar o documento como"), pasta_padrao_,
                        filtros_de_dialogo(QStringLiteral("PDF (*.pdf);;Markdown (*.md)")));
        dlg.setAcceptMode(QFileDialog::AcceptSave);
        preparar_dialogo_arquivo(dlg);
        dlg.setDefaultSuffix(QStringLiteral("pdf"));
        dlg.selectFile(proposto);
        if (dlg.exec() == QDialog::Accepted && !dlg.selectedFiles().isEmpty()) escolhido = dlg.selectedFiles().first();
    }
    if (escolhido.isEmpty()) return;
    escolhido = QFileInfo(escolhido).absoluteFilePath();
    // Both outputs share this path without its extension: choosing contrato.pdf with both formats
    // gives contrato.pdf and contrato.md side by side.
    const QString base = sem_extensao(escolhido);
    const FormatoModelo f = formato();
    // The dialog asked about the chosen name only: the other file of the pair is asked here.
    QStringList saidas;
    if (f != FormatoModelo::Markdown) saidas << base + QStringLiteral(".pdf");
    if (f != FormatoModelo::Pdf) saidas << base + QStringLiteral(".md");
    // One refusal cancels the whole generation before anything is written.
    for (const QString& s : saidas)
        if (!mesmo_arquivo(s, escolhido) && QFileInfo::exists(s) &&
            !perguntar_sim_nao(QStringLiteral("Já existe %1 nesta pasta.\n\nDeseja substituí-lo?").arg(nome_base(s)), this))
            return;

    // Set after the last question, so that cancelling any of them does not leave the page locked.
    gerando_ = true;
    definir_status(QStringLiteral("Gerando o documento..."));
    // Becomes null if the page is destroyed while the job runs. The job itself does not
    // dereference it; the queued call does, on the interface thread.
    QPointer<JanelaModelos> eu(this);
    iniciar_trabalho([eu, texto, base, f] {
        DocumentoGerado r;
        QString erro, pagina;
        // Failures travel back as text, since message boxes belong to the interface thread.
        try {
            r = gerar_documento_modelo(texto, base, f);
            if (r.navegador_ausente) {
                // No browser printed it: the page opens with its print dialog; the user saves from there.
                const QString md = nova_pasta_temporaria() + QChar('/') + nome_base(base) + QStringLiteral(".md");
                gravar_arquivo(md, texto.toUtf8());
                pagina = pagina_para_impressao(md);
            }
        } catch (const std::exception& e) {
            erro = mensagem_de(e);
        }
        // Queued on qApp, which lives in the interface thread and does not depend on the page
        // still being there.
        QMetaObject::invokeMethod(
            qApp,
            [eu, r, erro, pagina] {
                if (!eu) return;
                eu->gerando_ = false;
                if (!pagina.isEmpty()) abrir_no_sistema(pagina);
                if (!erro.isEmpty()) {
                    eu->definir_status(QStringLiteral("Falhou."));
                    mostrar_erro(QStringLiteral("Falha ao gerar o PDF:\n") + erro, eu);
                    return;
                }
                eu->definir_status(QStringLiteral("Documento gerado") + SEPARADOR +
                                   QStringLiteral("%1 arquivo(s)").arg(r.arquivos.size()));
                // One file opens in the reader and several go to the results list; an empty list
                // opens neither.
                if (r.arquivos.size() == 1) abrir_leitor(r.arquivos.first());
                else if (r.arquivos.size() > 1) abrir_resultados(r.arquivos, QStringLiteral("Documento gerado"));
            },
            Qt::QueuedConnection);
    });
}

}  // namespace arquedoc
