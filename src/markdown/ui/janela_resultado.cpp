/*
 * Ties a list widget to the paths in arquivos_, where row n stands for entry n, and runs its
 * actions on the current one. The actions get their path from selecionado() and do nothing when it
 * is empty. Viewing and printing then choose by extension between the PDF reader, the text viewer
 * and the system's own program. Failures while viewing, printing or copying are caught as
 * exceptions and shown in an error box, so the list stays usable.
 */
#include "markdown/ui/janela_resultado.h"

#include "app/ui/abertura.h"
#include "app/ui/tema.h"
#include "comum/arquivos.h"
#include "comum/erro.h"
#include "comum/numeros.h"
#include "markdown/copia.h"
#include "markdown/renderizacao.h"
#include "markdown/ui/janela_pdf.h"
#include "markdown/ui/janela_visualizador.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QListWidget>
#include <QVBoxLayout>

namespace arquedoc {

namespace {

bool eh_texto_do_visualizador(const QString& c) {
    return tem_extensao(c, QStringLiteral(".md")) || tem_extensao(c, QStringLiteral(".markdown")) ||
           tem_extensao(c, QStringLiteral(".txt"));
}

// Wider than the viewing test: a .csv or .ofx file opens in its own program when viewed, but is
// printed as text through JanelaVisualizador.
bool eh_texto_imprimivel(const QString& c) {
    return eh_texto_do_visualizador(c) || tem_extensao(c, QStringLiteral(".csv")) || tem_extensao(c, QStringLiteral(".ofx"));
}

}  // namespace

// A missing file is listed with 0 KB instead of failing. The arg() call applies only to the last
// literal, so a file name that itself contains "%1" is left untouched.
QString JanelaResultado::texto_da_entrada(const QString& caminho) {
    const QFileInfo i(caminho);
    const qint64 kb = i.exists() ? kb_inteiros(i.size()) : 0;
    return QStringLiteral("  ") + nome_base(caminho) + QStringLiteral("      (%1 KB)").arg(kb);
}

JanelaResultado::JanelaResultado(QWidget* pai, const QStringList& arquivos, const QString& titulo)
    : JanelaPadrao(pai, titulo, QStringLiteral("%1 arquivo(s) gerado(s)").arg(arquivos.size()), QStringLiteral("RESULTADO")),
      arquivos_(arquivos), subtitulo_(QStringLiteral("%1 arquivo(s) gerado(s)").arg(arquivos.size())) {
    acao(QStringLiteral("Visualizar"), [this] { visualizar(); }, true);
    acao(QStringLiteral("Imprimir"), [this] { imprimir(); });
    acao(QStringLiteral("Salvar em outra pasta..."), [this] { salvar_em_outra_pasta(); });
    acao(QStringLiteral("Abrir a pasta"), [this] { abrir_pasta(); }, false, true);

    auto* caixa = new QWidget(corpo());
    auto* l = new QVBoxLayout(caixa);
    l->setContentsMargins(24, 18, 24, 18);
    lista_ = new QListWidget(caixa);
    lista_->setObjectName(QStringLiteral("lista"));
    lista_->setFont(fonte(10));
    lista_->setSelectionMode(QAbstractItemView::SingleSelection);
    lista_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    for (const QString& a : arquivos_) lista_->addItem(texto_da_entrada(a));
    l->addWidget(lista_);
    layout_corpo()->addWidget(caixa);
    // Row -1, which Qt reports when there is no current item, is ignored and leaves the last
    // subtitle in place. Otherwise the subtitle changes from the file count to the full path.
    connect(lista_, &QListWidget::currentRowChanged, this, [this](int linha) {
        if (linha >= 0 && linha < arquivos_.size()) {
            subtitulo_ = arquivos_.at(linha);
            definir_subtitulo(subtitulo_);
        }
    });
    connect(lista_, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem*) { visualizar(); });
    // Must come after the connect above: selecting the first row fires currentRowChanged, which
    // puts that file's path in the subtitle.
    if (!arquivos_.isEmpty()) selecionar(0);
}

// An index outside the list, which includes any index on an empty list, is ignored.
void JanelaResultado::selecionar(int indice) {
    if (indice < 0 || indice >= lista_->count()) return;
    lista_->setCurrentRow(indice);
    lista_->item(indice)->setSelected(true);
}

QString JanelaResultado::selecionado() const {
    if (arquivos_.isEmpty()) return {};
    const int r = lista_->currentRow();
    return r >= 0 && r < arquivos_.size() ? arquivos_.at(r) : arquivos_.first();
}

void JanelaResultado::visualizar() {
    const QString c = selecionado();
    if (c.isEmpty()) return;
    try {
        // Files can be moved or deleted while the list is open, so existence is checked at each
        // use. Throwing here sends the case to the same error box as other failures.
        if (!QFileInfo::exists(c)) throw Erro(QStringLiteral("O arquivo não existe mais: %1").arg(c));
        if (tem_extensao(c, QStringLiteral(".pdf"))) new JanelaPDF(this, c);
        else if (eh_texto_do_visualizador(c)) new JanelaVisualizador(this, c);
        else abrir_no_sistema(c);
    } catch (const std::exception& e) {
        mostrar_erro(QStringLiteral("Não foi possível abrir:\n") + mensagem_de(e), this);
    }
}

void JanelaResultado::imprimir() {
    const QString c = selecionado();
    if (c.isEmpty()) return;
    try {
        if (!QFileInfo::exists(c)) throw Erro(QStringLiteral("O arquivo não existe mais: %1").arg(c));
        if (tem_extensao(c, QStringLiteral(".pdf"))) {
            auto* j = new JanelaPDF(this, c);
            // The reader window opens first and stays open; printing is requested only if it
            // managed to load the document.
            if (j->aberto()) j->imprimir();
        } else if (eh_texto_imprimivel(c)) {
            (new JanelaVisualizador(this, c))->imprimir();
        } else {
            // Spreadsheets, Word files and pictures print from their own program.
            mostrar_informacao(QStringLiteral("Este tipo de arquivo é impresso pelo programa próprio dele.\n"
                                              "Vou abri-lo para você imprimir de lá."),
                               this);
            abrir_no_sistema(c);
        }
    } catch (const std::exception& e) {
        mostrar_erro(QStringLiteral("Não foi possível imprimir:\n") + mensagem_de(e), this);
    }
}

void JanelaResultado::salvar_em_outra_pasta() {
    const QString c = selecionado();
    if (c.isEmpty()) return;
    const QString ext = QFileInfo(c).suffix();
    // For "nota.pdf" the filters are "Mesmo tipo (*.pdf)" and then all files. A name without an
    // extension gets only the general filter, and no default suffix below.
    QString filtros = ext.isEmpty() ? QStringLiteral("Todos os arquivos (*.*)")
                                    : QStringLiteral("Mesmo tipo (*.%1);;Todos os arquivos (*.*)").arg(ext);
    QFileDialog dlg(this, QStringLiteral("Salvar uma cópia em..."), pasta_de(c), filtros);
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    preparar_dialogo_arquivo(dlg);
    if (!ext.isEmpty()) dlg.setDefaultSuffix(ext);
    dlg.selectFile(nome_base(c));
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return;
    const QString destino = dlg.selectedFiles().first();
    try {
        salvar_copia(c, destino);
        mostrar_informacao(QStringLiteral("Cópia salva em:\n") + destino, this);
    } catch (const std::exception& e) {
        mostrar_erro(QStringLiteral("Não foi possível salvar:\n") + mensagem_de(e), this);
    }
}

void JanelaResultado::abrir_pasta() {
    const QString c = selecionado();
    // The path is made absolute first, so that a bare relative name still yields a folder to open.
    if (!c.isEmpty()) abrir_no_sistema(pasta_de(QFileInfo(c).absoluteFilePath()));
}

}  // namespace arquedoc
