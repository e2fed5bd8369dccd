/*
 * Keeps an ordered list of images, each with a type and a caption, and turns it into one PDF. The
 * list itens_ holds the real state: each change is made there first, then reconstruir redraws the
 * table from it, so a table row number is also an index into itens_. Caption, type and move
 * commands act on the topmost selected row, found by linha_atual. gerar asks for a path and hands
 * it to gerar_em, which copies the list and the options, runs the report on a worker and posts its
 * messages and result back to the interface thread. trabalhando_ blocks a second run until that
 * result arrives, and pdf_concluido then tells listeners how it ended.
 */
#include "evidence/ui/janela_imagens.h"

#include "app/ui/extensoes.h"
#include "app/ui/tema.h"
#include "comum/arquivos.h"
#include "comum/compactados.h"
#include "comum/constantes.h"
#include "comum/erro.h"
#include "comum/execucao.h"
#include "pdf/perfis.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace arquedoc {

namespace {

// Stands in when the title field is blank or holds only spaces, both for the suggested file name
// and in the document itself.
const QString TITULO_PADRAO = QStringLiteral("Documentos juntados");
const QString DICA_HEIC = QStringLiteral(
    "Fotos de iPhone (.HEIC) precisam do suporte a HEIC (libheif), instalado pela opção 4 do painel de instalação.");

QLabel* secao(QWidget* pai, const QString& texto) {
    auto* l = new QLabel(texto, pai);
    l->setFont(fonte(8, true));
    l->setStyleSheet(QStringLiteral("color: %1;").arg(cor_css(SECAO)));
    return l;
}

}  // namespace

// The folder given here is just where the file dialogs open; an empty one becomes the downloads
// folder. Widgets get a parent as they are made, so Qt deletes them with the window.
JanelaImagens::JanelaImagens(QWidget* pai, const QString& pasta_padrao)
    : JanelaPadrao(pai, QStringLiteral("Imagens para PDF"), QStringLiteral("Cada imagem vira uma página com legenda, índice e hash"),
                   QStringLiteral("MONTAR")),
      pasta_padrao_(pasta_padrao.isEmpty() ? pasta_downloads() : pasta_padrao) {
    acao(QStringLiteral("Adicionar imagens..."), [this] { adicionar_imagens(); }, true);
    acao(QStringLiteral("Adicionar pasta ou .zip..."), [this] { adicionar_pasta(); });
    acao(QStringLiteral("Remover"), [this] { remover(); });
    acao(QStringLiteral("Limpar"), [this] { limpar(); });
    separador_acoes();
    acao(QStringLiteral("▲"), [this] { mover(-1); });
    acao(QStringLiteral("▼"), [this] { mover(+1); });
    acao(QStringLiteral("Ordenar por data"), [this] { ordenar_por_data(); });
    acao(QStringLiteral("Ordenar por nome"), [this] { ordenar_por_nome(); });
    acao(QStringLiteral("GERAR PDF"), [this] { gerar(); }, true, true);

    auto* caixa = new QWidget(corpo());
    auto* l = new QVBoxLayout(caixa);
    l->setContentsMargins(24, 18, 24, 14);
    l->setSpacing(8);
    tabela_ = new QTableWidget(0, 5, caixa);
    tabela_->setObjectName(QStringLiteral("imagens"));
    tabela_->setHorizontalHeaderLabels({QStringLiteral("#"), QStringLiteral("Arquivo"), QStringLiteral("Tipo"),
                                        QStringLiteral("Data da imagem"), QStringLiteral("Legenda")});
    tabela_->setSelectionBehavior(QAbstractItemView::SelectRows);
    tabela_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    tabela_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tabela_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    tabela_->verticalHeader()->hide();
    tabela_->horizontalHeader()->setStretchLastSection(true);
    tabela_->setFont(fonte(9));
    l->addWidget(tabela_, 1);
    // This handler uses legenda_ and tipo_, which are created further down. That works because it
    // first runs on a selection, and the table has no rows while the constructor runs.
    QObject::connect(tabela_, &QTableWidget::itemSelectionChanged, this, [this] {
        const int i = linha_atual();
        if (i < 0) return;
        // Filling the fields from the list must not look like an edit, so both stay silent until
        // the handler ends.
        const QSignalBlocker b1(legenda_), b2(tipo_);
        legenda_->setText(itens_[size_t(i)].legenda);
        tipo_->setCurrentText(itens_[size_t(i)].tipo);
    });

    l->addWidget(secao(caixa, QStringLiteral("LEGENDA DA IMAGEM SELECIONADA")));
    auto* linha = new QHBoxLayout;
    legenda_ = new QLineEdit(caixa);
    legenda_->setObjectName(QStringLiteral("legenda"));
    linha->addWidget(legenda_, 1);
    linha->addWidget(new QLabel(QStringLiteral("Tipo:"), caixa));
    tipo_ = new QComboBox(caixa);
    tipo_->addItems({QStringLiteral("print"), QStringLiteral("documento"), QStringLiteral("cena")});
    linha->addWidget(tipo_);
    linha->addWidget(botao_plano(caixa, QStringLiteral("Aplicar a todas"), [this] { aplicar_a_todas(); }));
    l->addLayout(linha);
    // textEdited comes from typing, not from setText, so showing another image's caption never
    // writes it back into the list. With several rows selected, the topmost one receives the text.
    QObject::connect(legenda_, &QLineEdit::textEdited, this, [this](const QString& t) {
        const int i = linha_atual();
        if (i < 0) return;
        itens_[size_t(i)].legenda = t;
        reconstruir(i);
    });
    // activated fires when the user picks an entry, not on setCurrentText. With
    // currentIndexChanged, a program-made change of the box could start a needless reprocessing of
    // the image.
    QObject::connect(tipo_, &QComboBox::activated, this, [this](int) { trocar_tipo(tipo_->currentText()); });

    l->addWidget(secao(caixa, QStringLiteral("OPÇÕES DO DOCUMENTO")));
    auto* grade = new QGridLayout;
    grade->addWidget(new QLabel(QStringLiteral("Título:"), caixa), 0, 0);
    titulo_ = new QLineEdit(TITULO_PADRAO, caixa);
    grade->addWidget(titulo_, 0, 1, 1, 3);
    grade->addWidget(new QLabel(QStringLiteral("Perfil:"), caixa), 1, 0);
    perfil_ = new QComboBox(caixa);
    perfil_->addItems(nomes_perfis());
    // The box is not editable, so if no profile has this name the call changes nothing and the
    // first entry stays chosen.
    perfil_->setCurrentText(QStringLiteral("TJSP / e-SAJ"));
    grade->addWidget(perfil_, 1, 1);
    grade->addWidget(new QLabel(QStringLiteral("Por página:"), caixa), 1, 2);
    por_pagina_ = new QComboBox(caixa);
    por_pagina_->addItems({QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("4")});
    grade->addWidget(por_pagina_, 1, 3);
    l->addLayout(grade);
    auto* marcas = new QHBoxLayout;
    indice_ = new QCheckBox(QStringLiteral("Página de índice"), caixa);
    hash_ = new QCheckBox(QStringLiteral("Hash SHA-256 (cadeia de custódia)"), caixa);
    dividir_ = new QCheckBox(QStringLiteral("Dividir se passar do limite"), caixa);
    certidao_ = new QCheckBox(QStringLiteral("Certidão de processamento"), caixa);
    for (QCheckBox* c : {indice_, hash_, dividir_, certidao_}) {
        c->setChecked(true);
        marcas->addWidget(c);
    }
    marcas->addStretch(1);
    l->addLayout(marcas);
    barra_ = new QProgressBar(caixa);
    // A range of 0 to 1 at value 0 is the idle bar; a range of 0 to 0 is Qt's busy animation, used
    // while loading and generating.
    barra_->setRange(0, 1);
    barra_->setValue(0);
    barra_->setTextVisible(false);
    l->addWidget(barra_);
    layout_corpo()->addWidget(caixa);
    definir_status(QStringLiteral("Nenhuma imagem adicionada.") + SEPARADOR +
                   QStringLiteral("O tipo de cada imagem é detectado automaticamente."));
}

// Returns the topmost selected row, or -1 when nothing is selected or the row has no entry in
// itens_. The selection model promises no order for its rows, so the smallest is searched for:
// rows 4 and 2 selected give 2. Callers must test for -1 before indexing.
int JanelaImagens::linha_atual() const {
    const QModelIndexList s = tabela_->selectionModel()->selectedRows();
    if (s.isEmpty()) return -1;
    int menor = s.first().row();
    for (const QModelIndex& i : s) menor = std::min(menor, i.row());
    return menor < int(itens_.size()) ? menor : -1;
}

// Rows outside the table are ignored. Signals stay on here, unlike in reconstruir, so the caption
// and type fields follow the new selection.
void JanelaImagens::selecionar(int linha) {
    if (linha < 0 || linha >= tabela_->rowCount()) return;
    tabela_->clearSelection();
    tabela_->selectRow(linha);
}

// Rewrites every cell from itens_ and then the status line; call it after any change to the list.
// The default of -1 asks for no row to be selected.
void JanelaImagens::reconstruir(int selecionada) {
    // Without this, selecting a row below could run the selection handler and reset the caption
    // field while the user is typing in it.
    const QSignalBlocker b(tabela_);
    tabela_->setRowCount(int(itens_.size()));
    for (size_t i = 0; i < itens_.size(); ++i) {
        const ItemImagem& it = itens_[i];
        // The mark for a date that did not come from EXIF goes into the cell only. it.data stays
        // as it was, so sorting by date never sees the extra words.
        const QString data = it.tem_exif ? it.data : it.data + QStringLiteral("  (do arquivo)");
        const QStringList celulas = {QStringLiteral("%1").arg(i + 1, 2, 10, QChar('0')), it.nome, it.tipo, data, it.legenda};
        for (int c = 0; c < 5; ++c) {
            auto* cel = new QTableWidgetItem(celulas[c]);
            if (c == 0 || c == 2) cel->setTextAlignment(Qt::AlignCenter);
            // The table takes ownership of the cell and deletes the one it replaces.
            tabela_->setItem(int(i), c, cel);
        }
    }
    if (selecionada >= 0 && selecionada < int(itens_.size())) tabela_->selectRow(selecionada);
    atualizar_rodape();
}

void JanelaImagens::atualizar_rodape() {
    if (itens_.empty()) {
        definir_status(QStringLiteral("Nenhuma imagem adicionada."));
        return;
    }
    // QMap iterates by key, so a separate list keeps the types in order of first appearance. Types
    // print, cena, print give "2 print, 1 cena".
    QStringList ordem;
    QMap<QString, int> contagem;
    for (const ItemImagem& it : itens_) {
        if (!contagem.contains(it.tipo)) ordem << it.tipo;
        ++contagem[it.tipo];
    }
    QStringList partes;
    for (const QString& t : ordem) partes << QStringLiteral("%1 %2").arg(contagem[t]).arg(t);
    definir_status(QStringLiteral("%1 imagem(ns)").arg(itens_.size()) + SEPARADOR + partes.join(QStringLiteral(", ")));
}

// Works in two passes: paths are first expanded into plain files, which gives a total for the
// status line, then each file is prepared on the interface thread.
void JanelaImagens::adicionar(const QStringList& caminhos) {
    // Folders and archives give their images, sorted.
    QStringList arquivos;
    for (const QString& c : caminhos) {
        if (QFileInfo(c).isDir() || eh_compactado(c)) {
            try {
                arquivos << coletar_arquivos(c, EXTENSOES_IMAGEM).arquivos;
            } catch (const std::exception& e) {
                // A folder or archive that cannot be read costs only its own images; the remaining
                // paths still go on.
                mostrar_aviso(mensagem_de(e), this);
            }
        } else {
            arquivos << c;
        }
    }
    const int total = int(arquivos.size());
    barra_->setRange(0, 0);
    for (int n = 0; n < total; ++n) {
        const QString& c = arquivos[n];
        const QString canon = QFileInfo(c).absoluteFilePath();
        // Compares absolute paths, so the same file given once relative and once absolute counts
        // as one. Entries added earlier in this same call are in itens_ already, so repeats inside
        // one request are skipped too.
        if (std::any_of(itens_.begin(), itens_.end(), [&](const ItemImagem& it) { return QFileInfo(it.caminho).absoluteFilePath() == canon; }))
            continue;
        definir_status(QStringLiteral("Lendo %1 de %2: %3").arg(n + 1).arg(total).arg(nome_base(c)));
        // Lets the status line and the bar repaint during the loop. User input is held back,
        // because a click on a remove or sort button here would change itens_ while it is being
        // filled.
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        try {
            itens_.push_back(preparar_item(canon));
        } catch (const std::exception& e) {
            // Never dropped silently: the user is told which file and why.
            mostrar_aviso(QStringLiteral("Não consegui abrir %1:\n%2\n\n").arg(nome_base(c), mensagem_de(e)) + DICA_HEIC, this);
        }
    }
    barra_->setRange(0, 1);
    reconstruir(linha_atual());
}

// A cancelled dialog returns an empty list and changes nothing.
void JanelaImagens::adicionar_imagens() {
    QStringList padroes;
    for (const QString& e : EXTENSOES_IMAGEM) padroes << QStringLiteral("*") + e;
    const QStringList c = QFileDialog::getOpenFileNames(
        this, QStringLiteral("Escolha as imagens"), pasta_padrao_,
        filtros_de_dialogo(QStringLiteral("Imagens (%1);;Todos os arquivos (*.*)").arg(padroes.join(QChar(' ')))));
    if (!c.isEmpty()) adicionar(c);
}

void JanelaImagens::adicionar_pasta() {
    const QString p = QFileDialog::getExistingDirectory(this, QStringLiteral("Escolha a pasta"), pasta_padrao_);
    if (!p.isEmpty()) adicionar({p});
}

void JanelaImagens::remover() {
    std::vector<int> linhas;
    for (const QModelIndex& i : tabela_->selectionModel()->selectedRows()) linhas.push_back(i.row());
    // Erasing from the highest row down keeps the remaining row numbers valid. For rows 1 and 3,
    // erasing 1 first would move the old row 3 to 2, and the next erase would hit the wrong image.
    std::sort(linhas.begin(), linhas.end(), std::greater<int>());
    for (int r : linhas)
        if (r >= 0 && r < int(itens_.size())) itens_.erase(itens_.begin() + r);
    reconstruir();
}

void JanelaImagens::limpar() {
    itens_.clear();
    reconstruir();
}

// Swaps the image with its neighbour and selects it in its new place, so repeated clicks carry the
// same image along.
void JanelaImagens::mover(int passo) {
    const int i = linha_atual();
    const int j = i + passo;
    // Both ends are tested: with nothing selected i is -1, and a step of +1 would give j = 0,
    // which looks valid by itself.
    if (i < 0 || j < 0 || j >= int(itens_.size())) return;
    std::swap(itens_[size_t(i)], itens_[size_t(j)]);
    reconstruir(j);
}

// The sort is stable, so images whose dates give the same key keep the order the user had set.
void JanelaImagens::ordenar_por_data() {
    std::stable_sort(itens_.begin(), itens_.end(),
                     [](const ItemImagem& a, const ItemImagem& b) { return chave_data(a.data) < chave_data(b.data); });
    reconstruir();
}

// Names compare as lower-case text, character by character, so "IMG_10" comes before "IMG_2".
void JanelaImagens::ordenar_por_nome() {
    std::stable_sort(itens_.begin(), itens_.end(),
                     [](const ItemImagem& a, const ItemImagem& b) { return a.nome.toLower() < b.nome.toLower(); });
    reconstruir();
}

// A new type means preparing the image again from its file, with the type imposed instead of
// detected. Choosing the type it already has returns early and skips that work.
void JanelaImagens::trocar_tipo(const QString& tipo) {
    const int i = linha_atual();
    if (i < 0 || itens_[size_t(i)].tipo == tipo) return;
    definir_status(QStringLiteral("Reprocessando a imagem..."));
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    try {
        // The new entry is built apart and replaces the old one only when complete, so a file that
        // can no longer be read leaves the existing entry intact. The caption belongs to the user
        // and is carried over.
        ItemImagem novo = preparar_item(itens_[size_t(i)].caminho, 1.0, tipo);
        novo.legenda = itens_[size_t(i)].legenda;
        itens_[size_t(i)] = std::move(novo);
    } catch (const std::exception& e) {
        mostrar_aviso(QStringLiteral("Não consegui abrir %1:\n%2").arg(itens_[size_t(i)].nome, mensagem_de(e)), this);
    }
    // Runs after a failure too, so the reprocessing message gives way to the usual summary.
    reconstruir(i);
}

// A blank caption is refused, so this cannot wipe the captions already written. Otherwise it
// overwrites every one of them, hence the question.
void JanelaImagens::aplicar_a_todas() {
    const QString t = legenda_->text().trimmed();
    if (t.isEmpty()) return;
    if (!perguntar_sim_nao(QStringLiteral("Aplicar esta legenda a todas as imagens?"), this)) return;
    for (ItemImagem& it : itens_) it.legenda = t;
    reconstruir(linha_atual());
}

// Tests for a running job and an empty list before opening the dialog, so the user is not asked
// for a path in vain. gerar_em repeats both tests because it can be called directly.
void JanelaImagens::gerar() {
    if (trabalhando_) return;
    if (itens_.empty()) {
        mostrar_aviso(QStringLiteral("Adicione ao menos uma imagem."), this);
        return;
    }
    const QString titulo = titulo_->text().trimmed().isEmpty() ? TITULO_PADRAO : titulo_->text().trimmed();
    QFileDialog d(this, QStringLiteral("Salvar o PDF como"), QDir(pasta_padrao_).filePath(nome_sugerido_pdf(titulo)),
                  QStringLiteral("PDF (*.pdf)"));
    d.setAcceptMode(QFileDialog::AcceptSave);
    d.setDefaultSuffix(QStringLiteral("pdf"));
    if (d.exec() != QDialog::Accepted || d.selectedFiles().isEmpty()) return;
    gerar_em(d.selectedFiles().first());
}

// Reads all the options here, on the interface thread, since the worker must not touch widgets.
// Returns once the job is started; pdf_concluido reports the end.
void JanelaImagens::gerar_em(const QString& caminho) {
    if (trabalhando_) return;
    if (itens_.empty()) {
        mostrar_aviso(QStringLiteral("Adicione ao menos uma imagem."), this);
        return;
    }
    OpcoesPdfImagens o;
    o.titulo = titulo_->text().trimmed().isEmpty() ? TITULO_PADRAO : titulo_->text().trimmed();
    const QString nome_perfil = perfil_->currentText();
    o.perfil = perfil_por_nome(nome_perfil).value_or(PerfilTribunal{});
    o.por_pagina = por_pagina_->currentText().toInt();
    o.indice = indice_->isChecked();
    o.hash = hash_->isChecked();
    const bool dividir = dividir_->isChecked(), certidao = certidao_->isChecked();
    // The worker has its own copy: edits during the run do not reach it.
    const std::vector<ItemImagem> copia = itens_;
    trabalhando_ = true;
    barra_->setRange(0, 0);
    // The window may be closed during the run. This pointer then turns null, and each posted step
    // tests it on the interface thread before use.
    QPointer<JanelaImagens> eu(this);
    // Queues the call on the application object, not on the window, so it runs on the interface
    // thread and is delivered even after the window is gone.
    auto postar = [](std::function<void()> f) { QMetaObject::invokeMethod(qApp, std::move(f), Qt::QueuedConnection); };
    const QString saida = QFileInfo(caminho).absoluteFilePath();
    // Captures by value: the worker holds its own list, options and paths, and no raw pointer to
    // the window.
    iniciar_trabalho([=] {
        ResultadoRelatorioImagens r;
        QString erro;
        try {
            r = relatorio_de_imagens(copia, saida, o, dividir, certidao, {}, nome_perfil,
                                     [=](const QString& m) { postar([eu, m] { if (eu) eu->definir_status(m); }); });
        } catch (const std::exception& e) {
            // The exception is turned into text here because the message has to travel to the
            // interface thread, where it is shown.
            erro = mensagem_de(e);
        }
        // Posted after the progress messages to the same receiver, so Qt delivers it after them
        // and the final status is not overwritten by a late one.
        postar([eu, r, erro] {
            if (eu) {
                eu->trabalhando_ = false;
                eu->barra_->setRange(0, 1);
            }
            if (!erro.isEmpty()) {
                if (eu) eu->definir_status(QStringLiteral("Falhou."));
                // The outcome is shown even if the window was closed, with a null parent in that
                // case; only the status line and the signal depend on the window.
                mostrar_erro(QStringLiteral("Não foi possível gerar o PDF:\n") + erro, eu);
                if (eu) Q_EMIT eu->pdf_concluido(false);
                return;
            }
            if (eu) eu->definir_status(resumo_imagens(r));
            const QStringList avisos = avisos_imagens(r);
            if (!avisos.isEmpty()) mostrar_aviso(avisos.join(QStringLiteral("\n\n")), eu);
            // A divided document opens the list of its parts; a single file goes straight to the
            // reader.
            if (r.arquivos.size() > 1) abrir_resultados(r.arquivos, QStringLiteral("PDF gerado e dividido em partes"));
            else abrir_leitor(r.arquivos.first());
            if (eu) Q_EMIT eu->pdf_concluido(true);
        });
    });
}

}  // namespace arquedoc
