/*
 * Lets the user pick a case folder, or a .zip extracted to one, index it in the background and
 * search the index from a table of hits. usar_pasta is where both ways of choosing a folder meet:
 * it sets pasta_ and tries to load an existing index into indice_. indexar builds the index on a
 * worker and posts messages back to the window's thread, where indice_ is loaded again. buscar
 * needs indice_ and fills resultados_ and the table in step, so a table row number is also the
 * index abrir_ocorrencia uses to open the hit.
 */
#include "markdown/ui/janela_busca.h"

#include "app/ui/abertura.h"
#include "app/ui/aplicativo.h"
#include "app/ui/extensoes.h"
#include "app/ui/tema.h"
#include "comum/arquivos.h"
#include "comum/compactados.h"
#include "comum/constantes.h"
#include "comum/erro.h"
#include "comum/execucao.h"
#include "markdown/ui/janela_pdf.h"

#include <QApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QSet>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace arquedoc {

namespace {

// One hook shared by all instances of the window. While it is empty, the real dialogs are shown.
std::function<QString(const QString&)>& escolha_teste() {
    static std::function<QString(const QString&)> f;
    return f;
}

}  // namespace

// Stays in force until replaced; passing an empty function brings the real dialogs back.
void JanelaBusca::_interceptar_dialogo(std::function<QString(const QString&)> escolha) { escolha_teste() = std::move(escolha); }

// pasta_padrao is only where the dialogs start, with the downloads folder standing in when it is
// empty. No folder is in use after construction: pasta_ and indice_ stay empty until usar_pasta
// runs.
JanelaBusca::JanelaBusca(QWidget* pai, const QString& pasta_padrao)
    : JanelaPadrao(pai, QStringLiteral("Buscar na pasta do processo"), QStringLiteral("Procura em todos os documentos ao mesmo tempo"),
                   QStringLiteral("BUSCAR")),
      pasta_padrao_(pasta_padrao.isEmpty() ? pasta_downloads() : pasta_padrao) {
    acao(QStringLiteral("Escolher pasta..."), [this] { escolher_pasta(); }, true);
    acao(QStringLiteral("Abrir de um .zip..."), [this] { abrir_zip(); });
    acao(QStringLiteral("Indexar a pasta"), [this] { indexar(); });
    acao(QStringLiteral("Abrir documento"), [this] { abrir_documento(); }, false, true);

    layout_corpo()->setContentsMargins(24, 18, 24, 8);
    auto* lc = layout_corpo();
    auto* linha_pasta = new QHBoxLayout;
    auto* r = new QLabel(QStringLiteral("PASTA:"), corpo());
    r->setFont(fonte(8, true));
    QPalette ps = r->palette();
    ps.setColor(QPalette::WindowText, SECAO);
    r->setPalette(ps);
    rotulo_pasta_ = new QLabel(QStringLiteral("nenhuma escolhida"), corpo());
    rotulo_pasta_->setFont(fonte(9));
    QPalette pt = rotulo_pasta_->palette();
    pt.setColor(QPalette::WindowText, TEXTO);
    rotulo_pasta_->setPalette(pt);
    linha_pasta->addWidget(r);
    linha_pasta->addWidget(rotulo_pasta_, 1);
    lc->addLayout(linha_pasta);
    lc->addSpacing(10);

    auto* linha_busca = new QHBoxLayout;
    campo_ = new QLineEdit(corpo());
    campo_->setFont(fonte(11));
    connect(campo_, &QLineEdit::returnPressed, this, [this] { buscar(); });
    linha_busca->addWidget(campo_, 1);
    linha_busca->addWidget(botao_plano(corpo(), QStringLiteral("BUSCAR"), [this] { buscar(); }, true, 18));
    lc->addLayout(linha_busca);
    lc->addSpacing(10);

    tabela_ = new QTableWidget(0, 3, corpo());
    tabela_->setHorizontalHeaderLabels({QStringLiteral("Documento"), QStringLiteral("Pág."), QStringLiteral("Trecho encontrado")});
    tabela_->setColumnWidth(0, 220);
    tabela_->setColumnWidth(1, 55);
    tabela_->setColumnWidth(2, 640);
    tabela_->horizontalHeader()->setStretchLastSection(true);
    QFont cab = fonte(9, true);
    tabela_->horizontalHeader()->setFont(cab);
    tabela_->verticalHeader()->setVisible(false);
    tabela_->verticalHeader()->setDefaultSectionSize(26);
    tabela_->setFont(fonte(9));
    tabela_->setSelectionBehavior(QAbstractItemView::SelectRows);
    tabela_->setSelectionMode(QAbstractItemView::SingleSelection);
    tabela_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tabela_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The row goes straight to abrir_ocorrencia as an index into resultados_; the column is
    // ignored, so a double click on any cell of the row works.
    connect(tabela_, &QTableWidget::cellDoubleClicked, this, [this](int linha, int) { abrir_ocorrencia(linha); });
    lc->addWidget(tabela_, 1);

    barra_ = new QProgressBar(corpo());
    barra_->setTextVisible(false);
    // A range of 0 to 1 with value 0 is the idle look, an empty bar. indexar switches to the range
    // 0 to 0, which Qt draws as a busy indicator, and its closing step comes back to this one.
    barra_->setRange(0, 1);
    barra_->setValue(0);
    barra_->setFixedHeight(6);
    lc->addWidget(barra_);

    definir_status(QStringLiteral("Escolha a pasta do processo para começar."));
}

JanelaBusca::~JanelaBusca() {
    // Indexing for a page that is gone stops; its index file is written whole or not at all.
    if (trabalho_) trabalho_->cancelar();
}

QString JanelaBusca::texto_pasta() const { return rotulo_pasta_->text(); }

void JanelaBusca::escolher_pasta() {
    // The hook receives the dialog title, so one function can answer the folder and the .zip
    // question differently.
    const QString p = escolha_teste() ? escolha_teste()(QStringLiteral("Pasta do processo"))
                                      : dialogo_escolher_pasta(this, QStringLiteral("Pasta do processo"), pasta_padrao_);
    if (!p.isEmpty()) usar_pasta(p);
}

// Extraction runs on the window's own thread, so this method does not return until it ends or
// throws. The folder in use changes only after it succeeds; on an exception pasta_ and indice_
// keep their values.
void JanelaBusca::abrir_zip() {
    const QString z = escolha_teste()
                          ? escolha_teste()(QStringLiteral("Pasta compactada do processo"))
                          : dialogo_abrir_arquivo(this, QStringLiteral("Pasta compactada do processo"), pasta_padrao_,
                                                  filtros_de_dialogo(QStringLiteral("Compactado (*.zip);;Todos os arquivos (*.*)")));
    if (z.isEmpty()) return;
    definir_status(QStringLiteral("Extraindo..."));
    // Lets the status text be painted before the thread is blocked. User input is held back, so a
    // click cannot start another action, such as indexing, in the middle of the extraction.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    try {
        const PastaAberta a = abrir_como_pasta(z, [this](const QString& m) {
            definir_status(m);
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        });
        // The folder in use becomes the extracted one, not the .zip; the name of the .zip survives
        // only as the remark in the label.
        usar_pasta(a.pasta, QStringLiteral("extraído de ") + nome_base(z));
    } catch (const std::exception& e) {
        definir_status(QStringLiteral("Falhou."));
        mostrar_erro(mensagem_de(e), this);
    }
}

// Ends in one of three states: index loaded, folder without an index (indice_ empty, no
// exception), or index unreadable (exception, also with indice_ empty). In the last two, buscar
// asks for indexing first.
void JanelaBusca::usar_pasta(const QString& pasta, const QString& observacao) {
    // Stored as an absolute path; indexar takes a copy of it and later compares that copy with
    // pasta_ to see whether the folder has changed.
    pasta_ = QFileInfo(pasta).absoluteFilePath();
    rotulo_pasta_->setText(observacao.isEmpty() ? pasta_ : pasta_ + QStringLiteral("   (") + observacao + QChar(')'));
    // Dropped before loading, so that a failed load cannot leave the previous folder's index
    // answering searches for this one.
    indice_.reset();
    try {
        indice_ = carregar_indice(pasta_);
    } catch (const std::exception& e) {
        definir_status(QStringLiteral("O índice desta pasta está danificado. Clique em 'Indexar a pasta' para refazê-lo."));
        return;
    }
    if (indice_)
        definir_status(QStringLiteral("Índice encontrado") + SEPARADOR +
                       QStringLiteral("%1 documento(s), %2 página(s). Reindexe se entraram arquivos novos.")
                           .arg(indice_->documentos.size())
                           .arg(indice_->total_paginas()));
    else
        definir_status(QStringLiteral("Esta pasta ainda não foi indexada. Clique em 'Indexar a pasta'."));
}

// Starts at most one run at a time for this window. The worker gets only copies and never touches
// the widgets: status messages and the final result are posted to the application's thread, and
// the last posted step puts the window back to idle.
void JanelaBusca::indexar() {
    if (trabalhando_) return;
    if (pasta_.isEmpty()) {
        mostrar_aviso(QStringLiteral("Escolha a pasta primeiro."), this);
        return;
    }
    trabalhando_ = true;
    barra_->setRange(0, 0);  // animated
    // Becomes null when the window is destroyed, so each posted function tests it before using the
    // window. The functions are queued on qApp rather than on the window, so they still run after
    // it has closed.
    QPointer<JanelaBusca> eu(this);
    auto postar = [](std::function<void()> f) { QMetaObject::invokeMethod(qApp, std::move(f), Qt::QueuedConnection); };
    const QString pasta = pasta_;
    // The returned handle is what the destructor cancels. The closing step that resets it is
    // queued, so it runs from the event loop once this method has returned, after the assignment
    // here.
    trabalho_ = iniciar_trabalho([eu, pasta, postar] {
        RelatorioIndexacao r;
        QString erro;
        bool parado = false;
        try {
            r = indexar_pasta(pasta, true, [eu, postar](const QString& m) {
                postar([eu, m] {
                    if (eu) eu->definir_status(m);
                });
            });
        } catch (const Interrompida&) {
            // Kept apart from the generic handler so that a stopped run ends with a plain status
            // and no error box.
            parado = true;
        } catch (const std::exception& e) {
            erro = mensagem_de(e);
        }
        // Runs on the application's thread after the progress messages, which were queued earlier.
        // The busy flag, the handle and the bar are reset before the outcomes are told apart, so a
        // stop, a failure and a success all leave the window ready for another run.
        postar([eu, r, erro, parado, pasta] {
            if (!eu) return;
            eu->trabalhando_ = false;
            eu->trabalho_.reset();
            eu->barra_->setRange(0, 1);
            eu->barra_->setValue(0);
            if (parado) {
                eu->definir_status(QStringLiteral("Interrompido."));
                return;
            }
            if (!erro.isEmpty()) {
                eu->definir_status(QStringLiteral("Falhou."));
                mostrar_erro(erro, eu);
                return;
            }
            // The user may have chosen another folder during the run. If indexing began on /a and
            // pasta_ is now /b, the index already loaded for /b is kept; the counts below are
            // shown in either case.
            if (eu->pasta_ == pasta) {
                try {
                    eu->indice_ = carregar_indice(pasta);
                } catch (const std::exception& e) {
                    eu->indice_.reset();
                    mostrar_erro(mensagem_de(e), eu);
                }
            }
            eu->definir_status(QStringLiteral("%1 documento(s) indexado(s)").arg(r.documentos) + SEPARADOR +
                               QStringLiteral("%1 página(s)").arg(r.paginas) + SEPARADOR +
                               QStringLiteral("%1 sem texto").arg(r.sem_texto.size()));
            if (!r.sem_texto.isEmpty()) {
                QStringList linhas;
                // Lists ten names at most, while the heading gives the full count: with 14 files
                // left out it says 14 and names the first 10.
                for (const QString& f : r.sem_texto.mid(0, 10)) linhas << QStringLiteral("• ") + nome_base(f);
                mostrar_informacao(QStringLiteral("%1 arquivo(s) ficaram de fora por não terem texto:\n\n").arg(r.sem_texto.size()) +
                                       linhas.join(QChar('\n')) +
                                       QStringLiteral("\n\nSão documentos digitalizados. Passe o OCR em lote na pasta e "
                                                      "indexe de novo para incluí-los na busca."),
                                   eu);
            }
        });
    });
}

// A blank term returns early and leaves the earlier term, results and table as they were.
void JanelaBusca::buscar() {
    if (!indice_) {
        mostrar_aviso(QStringLiteral("Indexe a pasta antes de buscar."), this);
        return;
    }
    const QString termo = campo_->text().trimmed();
    if (termo.isEmpty()) return;
    // Remembers the term that produced the visible rows. abrir_ocorrencia passes this one to the
    // PDF reader, even if the field has been edited since.
    termo_ = termo;
    resultados_ = buscar_no_indice(*indice_, termo);
    // Going through zero rows deletes the old items before the table is sized for the new hits.
    tabela_->setRowCount(0);
    tabela_->setRowCount(int(resultados_.size()));
    QSet<QString> docs;
    // Row i shows resultados_[i]. Opening a hit relies on this match, so sorting or filtering the
    // table alone would open the wrong document.
    for (int i = 0; i < int(resultados_.size()); ++i) {
        const Ocorrencia& o = resultados_[size_t(i)];
        // A set of paths counts each document once: three hits spread over two files are reported
        // as 3 occurrences in 2 documents.
        docs.insert(o.caminho);
        tabela_->setItem(i, 0, new QTableWidgetItem(o.nome));
        auto* pg = new QTableWidgetItem(QString::number(o.pagina));
        pg->setTextAlignment(Qt::AlignCenter);
        tabela_->setItem(i, 1, pg);
        tabela_->setItem(i, 2, new QTableWidgetItem(o.trecho));
    }
    if (resultados_.empty()) {
        definir_status(QStringLiteral("Nenhuma ocorrência de \"%1\".").arg(termo));
        return;
    }
    // With the first row selected, the "Abrir documento" button works right after a search.
    tabela_->selectRow(0);
    definir_status(QStringLiteral("%1 ocorrência(s) em %2 documento(s)").arg(resultados_.size()).arg(docs.size()) + SEPARADOR +
                   QStringLiteral("duplo clique abre o documento na página"));
}

void JanelaBusca::abrir_documento() {
    const auto sel = tabela_->selectionModel() ? tabela_->selectionModel()->selectedRows() : QModelIndexList();
    if (sel.isEmpty()) return;
    abrir_ocorrencia(sel.first().row());
}

void JanelaBusca::abrir_ocorrencia(int linha) {
    // Rows can outlive the index: usar_pasta empties indice_ without clearing the table, so a
    // visible row alone does not prove there is an index to check against.
    if (linha < 0 || linha >= int(resultados_.size()) || !indice_) return;
    // A copy, so the steps below do not depend on resultados_ staying unchanged.
    const Ocorrencia o = resultados_[size_t(linha)];
    // The path comes from the index, which may be older than the folder's present contents, so it
    // is checked again before anything is opened.
    if (!documento_abrivel(*indice_, o.caminho)) {
        mostrar_erro(QStringLiteral("Não foi possível abrir:\n%1\n\nO documento não existe mais ou está fora da pasta indexada.")
                         .arg(o.caminho),
                     this);
        return;
    }
    try {
        if (tem_extensao(o.caminho, QStringLiteral(".pdf"))) {
            auto* leitor = new JanelaPDF(APLICACAO, o.caminho);
            // Hits carry the page number as shown in the table, counted from 1, while the reader
            // is given an index from 0: page 5 is passed as 4.
            leitor->ir_para_pagina(o.pagina - 1);
            leitor->definir_termo(termo_);
            QPointer<JanelaPDF> l(leitor);
            const QString termo = termo_;
            const int pagina = o.pagina - 1;
            // The search on the page runs from the event loop 200 ms later, after this method has
            // returned. With leitor as the context object, Qt drops the call if the reader is
            // destroyed first.
            QTimer::singleShot(200, leitor, [l, termo, pagina] {
                if (l) l->buscar_na_pagina(termo, pagina);
            });
        } else if (tem_extensao(o.caminho, QStringLiteral(".md")) || tem_extensao(o.caminho, QStringLiteral(".markdown")) ||
                   tem_extensao(o.caminho, QStringLiteral(".txt"))) {
            abrir_leitor(o.caminho);
        } else {
            // Other types, a .docx for instance, are handed to the system; the page and the term
            // are not passed on.
            abrir_no_sistema(o.caminho);
        }
    } catch (const std::exception& e) {
        mostrar_erro(QStringLiteral("Não foi possível abrir:\n") + mensagem_de(e), this);
    }
}

}  // namespace arquedoc
