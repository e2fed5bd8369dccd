/*
 * Shows the help text on a screen and produces both PDF manuals from it. The plain manual goes
 * straight to gerar_manual; the illustrated one opens the program's own screens one after another,
 * photographs each, closes it and passes the pictures to montar_manual_ilustrado. All of this runs
 * on the interface thread, so the code pumps events by hand for screens and status texts to be
 * painted, holding user input back meanwhile. Two replaceable functions, one for choosing the file
 * and one for taking the picture, let a caller run these paths without a dialog or a real capture.
 */
#include "help/ui/janela_ajuda.h"

#include "app/ui/aplicativo.h"
#include "app/ui/extensoes.h"
#include "app/ui/tema.h"
#include "comum/arquivos.h"
#include "comum/constantes.h"
#include "comum/erro.h"
#include "comum/processo.h"
#include "ferramentas.h"
#include "help/conteudo.h"
#include "help/manual.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QImageWriter>
#include <QPixmap>
#include <QPointer>
#include <QScrollArea>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

namespace arquedoc {

namespace {

// While this holds a function, escolher returns its answer and opens no dialog. The static inside
// the function is shared by all help windows.
std::function<QString(const QString&, const QString&)>& escolha_teste() {
    static std::function<QString(const QString&, const QString&)> f;
    return f;
}

// The capture in use, capturar_janela until _substituir_captura changes it. The illustrated manual
// takes its pictures through this and not by a direct call, so a replacement covers the home page
// too.
Captura& captura() {
    static Captura c = capturar_janela;
    return c;
}

// Delivers what is already posted, such as layout requests, then runs the pending events, so that
// a picture taken next shows the finished layout. Clicks and keys stay queued; handling them here
// could close or change the screen being photographed.
void desenhar() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

// Waits in a nested event loop and not in a sleep, so timers and painting go on during the pause.
// User input is held back as in desenhar.
void esperar_ms(int ms) {
    QEventLoop laco;
    QTimer::singleShot(ms, &laco, &QEventLoop::quit);
    laco.exec(QEventLoop::ExcludeUserInputEvents);
}

// The conversion to RGB888 drops the alpha channel, which JPEG cannot store. The buffer writes
// directly into the array that is returned.
QByteArray para_jpeg(const QImage& img) {
    QByteArray bytes;
    QBuffer b(&bytes);
    b.open(QIODevice::WriteOnly);
    QImageWriter w(&b, "jpeg");
    w.setQuality(88);
    w.setOptimizedWrite(true);
    w.write(img.convertToFormat(QImage::Format_RGB888));
    return bytes;
}

// One row per page of the illustrated manual. chave selects the screen to open; titulo and legenda
// are UTF-8 text for the page.
struct TelaDoManual {
    const char* chave;
    const char* titulo;
    const char* legenda;
};

// The order here is the order of the pages. A new key also needs a branch in abrir_tela_do_manual,
// otherwise nothing opens and the row is left out; "inicial" is the exception, handled by
// gerar_manual_ilustrado itself.
const TelaDoManual TELAS_DO_MANUAL[] = {
    {"inicial", "Tela inicial",
     "Todas as funções ficam à vista, agrupadas por assunto. Cada cartão abre uma tela própria. No rodapé: a pasta padrão "
     "de trabalho, as informações desta máquina e o relógio."},
    {"converter", "Arquivos para Markdown",
     "Monte a fila de arquivos, confira a pasta de destino e clique em CONVERTER. Ao terminar, o documento abre sozinho "
     "para você conferir o resultado."},
    {"imagens", "Imagens para PDF",
     "A coluna Tipo mostra o que o programa reconheceu em cada imagem — print, documento ou cena — e você pode corrigir. "
     "A legenda da imagem selecionada é editada embaixo. As opções controlam índice, hash e limite do tribunal."},
    {"tarefa", "Telas das ferramentas",
     "Todas as ferramentas seguem estes três passos: escolher a origem, ajustar as opções e conferir o arquivo de saída, "
     "que já vem sugerido. O botão EXECUTAR fica sempre no mesmo lugar."},
    {"leitor", "Leitor de documentos",
     "Zoom, navegação de páginas, busca com destaque e cópia do texto da página. Imprimir manda direto para a impressora, "
     "sem abrir outro programa."},
    {"modelos", "Modelos de documento",
     "Escolha o modelo e os campos aparecem sozinhos. Preencha e o programa monta o documento em PDF, Markdown ou nos dois."},
    {"busca", "Buscar na pasta do processo",
     "Indexe a pasta uma vez e procure em todos os documentos ao mesmo tempo. O resultado mostra o trecho encontrado; "
     "duplo clique abre o documento na página."},
    {"paginas", "Extrair ou remover páginas",
     "Exemplo de tela de ferramenta: origem, opções e arquivo de saída. Todas as 29 ferramentas seguem exatamente este desenho."},
    {"carimbar", "Carimbo e marca d'água",
     "As opções mudam conforme a ferramenta — aqui, o texto, o tipo, a posição e a cor do carimbo."},
    {"resultado", "Lista de resultados",
     "Quando a operação gera vários arquivos, eles aparecem nesta lista, com visualizar, imprimir e salvar em outra pasta."},
    {"ajuda", "Ajuda", "A explicação de cada função dentro do programa, com os avisos importantes destacados."},
};

// Builds the screen of a row on top of the stack; the new page, or null.
JanelaPadrao* abrir_tela_do_manual(Aplicativo* app, const QString& chave, const QString& base) {
    // The size of the stack before opening is how success is told afterwards, since the calls
    // below give no result that is used here.
    const qsizetype antes = app->pilha_paginas().size();
    const QString pasta = pasta_downloads();
    // A tool or screen not in this build is left out without a box.
    auto ferramenta = [app](const QString& k) {
        const Ferramenta* f = registro_de_ferramentas().procurar(k);
        if (f && f->disponivel()) app->_ferramenta(k);
    };
    if (chave == u"converter" || chave == u"imagens" || chave == u"modelos" || chave == u"busca" || chave == u"ajuda") {
        if (tela_registrada(chave)) abrir_tela(chave, pasta);
    } else if (chave == u"tarefa") ferramenta(QStringLiteral("numerar"));
    else if (chave == u"paginas" || chave == u"carimbar") ferramenta(chave);
    else if (chave == u"leitor") abrir_leitor(base);
    else if (chave == u"resultado") abrir_resultados({base}, QStringLiteral("Arquivos gerados"));
    // With two pages before, a third means the screen opened and is the one at the back. A stack
    // still at two means nothing was opened, and returning its back would make the caller
    // photograph and close somebody else's page.
    if (app->pilha_paginas().size() <= antes) return nullptr;
    return app->pilha_paginas().back();
}

}  // namespace

// An empty function restores the normal capture, so the holder always has something to call.
void _substituir_captura(Captura c) { captura() = c ? std::move(c) : Captura(capturar_janela); }

// Tries the widget's own drawing first and falls back to a cut of the screen. A result of 10
// pixels or less on either side counts as no picture. raise() matters for the fallback, which sees
// whatever lies on top at that place.
std::optional<QImage> capturar_janela(QWidget* tela) {
    if (!tela) return std::nullopt;
    tela->raise();
    desenhar();
    const QImage img = tela->grab().toImage();
    if (img.width() > 10 && img.height() > 10) return img;
    // No drawing of its own: the whole screen through ImageMagick, cut to the widget.
    const QString importar = achar_programa(QStringLiteral("import"));
    if (importar.isEmpty()) return std::nullopt;
    const QString arquivo = nova_pasta_temporaria() + QStringLiteral("/captura_manual.png");
    OpcoesPrograma op;
    // Limits the external program to 20 seconds. Its result is not looked at: if it wrote no
    // readable file, the image loaded next is null and the function returns nothing.
    op.limite_ms = 20000;
    executar_programa(importar, {QStringLiteral("-window"), QStringLiteral("root"), arquivo}, op);
    QImage tudo(arquivo);
    if (tudo.isNull()) return std::nullopt;
    // The file holds the whole screen, so the widget's corner has to be turned into screen
    // coordinates before cutting.
    const QRect r(tela->mapToGlobal(QPoint(0, 0)), tela->size());
    const QImage corte = tudo.copy(r);
    if (corte.width() > 10 && corte.height() > 10) return corte;
    return std::nullopt;
}

ManualIlustrado gerar_manual_ilustrado(Aplicativo* app, const QString& destino,
                                       const std::function<void(const QString&)>& progresso) {
    auto avisar = [&](const QString& m) {
        if (progresso) progresso(m);
    };
    // The reader and the results list show a plain manual made for the purpose, in a private folder.
    const QString base = nova_pasta_temporaria() + QStringLiteral("/__manual_base.pdf");
    // Outside the try blocks below: if this fails, the exception goes to the caller and no screen
    // is opened.
    gerar_manual(base);
    QList<TelaFotografada> fotos;
    for (const TelaDoManual& t : TELAS_DO_MANUAL) {
        const QString titulo = QString::fromUtf8(t.titulo);
        avisar(QStringLiteral("Fotografando: %1...").arg(titulo));
        const QString chave = QString::fromLatin1(t.chave);
        // Declared outside the try so that the page can still be closed when the capture throws
        // after it was opened.
        JanelaPadrao* pagina = nullptr;
        try {
            std::optional<QImage> img;
            if (chave == u"inicial") {
                // The home page itself, not the help screen on top of it.
                QWidget* inicio = app->pagina_inicial();
                if (inicio) {
                    // Gives the home page the current size of the content area and lays it out
                    // again, so its picture has the same proportions as the area the other pages
                    // use.
                    inicio->resize(app->area_conteudo()->size());
                    desenhar();
                    img = captura()(inicio);
                }
            } else {
                pagina = abrir_tela_do_manual(app, chave, base);
                if (pagina) {
                    // The first pass lays the page out, the 60 ms let timers started by the screen
                    // fire, and the second pass paints what they changed.
                    desenhar();
                    esperar_ms(60);
                    desenhar();
                    img = captura()(pagina);
                }
            }
            // img stays empty when the screen did not open or the capture gave nothing. Such a row
            // gets no page, so the number of pictures can be lower than the number of rows.
            if (img && !img->isNull())
                fotos.append({titulo, QString::fromUtf8(t.legenda), para_jpeg(*img), img->width(), img->height()});
        } catch (...) {
            // A screen that cannot be built or photographed is left out.
        }
        // Closed before the next row because abrir_tela_do_manual recognises a new page by the
        // growth of the stack. The home page is never closed here, as pagina stays null for it.
        if (pagina) app->fechar_pagina(pagina);
        desenhar();
    }
    // Removed only after the loop, since both the reader and the results rows open this file.
    QFile::remove(base);
    avisar(QStringLiteral("Montando o manual..."));
    montar_manual_ilustrado(destino, fotos);
    return {destino, int(fotos.size())};
}

// Passing an empty function brings the real dialog back, because escolher tests the holder before
// using it.
void JanelaAjuda::_interceptar_dialogo(std::function<QString(const QString&, const QString&)> escolha) {
    escolha_teste() = std::move(escolha);
}

JanelaAjuda::JanelaAjuda(QWidget* pai, const QString& pasta_padrao)
    : JanelaPadrao(pai, QStringLiteral("Ajuda"), QStringLiteral("O que cada função faz e quando usar"), QStringLiteral("AJUDA")),
      pasta_padrao_(pasta_padrao.isEmpty() ? pasta_downloads() : pasta_padrao) {
    acao(QStringLiteral("Gerar manual em PDF"), [this] { gerar_manual_pdf(); }, true);
    acao(QStringLiteral("Manual ilustrado (com as telas)"), [this] { gerar_manual_ilustrado_pdf(); });
    acao(QStringLiteral("Fechar"), [this] { destroy(); }, false, true);

    layout_corpo()->setContentsMargins(24, 18, 24, 18);
    auto* caixa = new QFrame(corpo());
    // The name ties the style rule below to this frame alone; a rule without it would also give
    // the border to widgets inside.
    caixa->setObjectName(QStringLiteral("caixa_ajuda"));
    caixa->setStyleSheet(QStringLiteral("#caixa_ajuda { background: #ffffff; border: 1px solid %1; }").arg(BORDA.name()));
    auto* lc = new QVBoxLayout(caixa);
    // One pixel on each side, so the text view does not cover the frame's border.
    lc->setContentsMargins(1, 1, 1, 1);
    vista_ = new QTextEdit(caixa);
    vista_->setReadOnly(true);
    vista_->setLineWrapMode(QTextEdit::WidgetWidth);
    vista_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    vista_->setFrameShape(QFrame::NoFrame);
    vista_->setStyleSheet(QStringLiteral("QTextEdit { background: #ffffff; padding: 22px 26px; }"));
    vista_->viewport()->setCursor(Qt::ArrowCursor);
    lc->addWidget(vista_);
    layout_corpo()->addWidget(caixa);

    // Look of one kind of paragraph: font size, weight and colour, then the space above, below and
    // to the left. Warnings, for example, are indented by 14 so they stand apart from the
    // description they follow.
    struct Estilo {
        int pontos;
        bool negrito;
        QColor cor;
        int acima, abaixo, margem;
    };
    const Estilo secao{13, true, TEXTO, 14, 8, 0}, titulo{10, true, ACENTO, 8, 3, 0}, corpo_{10, false, TEXTO, 2, 4, 2},
        atencao{9, false, QColor(0x9c, 0x62, 0x00), 2, 6, 14};
    QTextCursor c(vista_->document());
    bool primeiro = true;
    auto escrever = [&](const QString& texto, const Estilo& e) {
        QTextBlockFormat b;
        b.setTopMargin(e.acima);
        b.setBottomMargin(e.abaixo);
        b.setLeftMargin(e.margem);
        QTextCharFormat f;
        f.setFont(fonte(e.pontos, e.negrito));
        f.setForeground(e.cor);
        // A new document already contains one empty block. The first paragraph formats that block,
        // while later ones insert their own; inserting for the first as well would leave a blank
        // line at the top.
        if (primeiro) {
            c.setBlockFormat(b);
            c.setBlockCharFormat(f);
            primeiro = false;
        } else {
            c.insertBlock(b, f);
        }
        c.insertText(texto, f);
    };
    for (const SecaoAjuda& s : CONTEUDO_AJUDA()) {
        escrever(s.titulo, secao);
        for (const ItemAjuda& it : s.itens) {
            escrever(it.titulo, titulo);
            escrever(it.descricao, corpo_);
            if (!it.atencao.isEmpty()) escrever(QStringLiteral("Atenção: ") + it.atencao, atencao);
        }
    }
    // Puts the view's own cursor at the start, so that the help opens at its first section.
    vista_->moveCursor(QTextCursor::Start);
    definir_status(QStringLiteral("%1 funções").arg(total_itens_ajuda()) + SEPARADOR +
                   QStringLiteral("o manual em PDF sai com o mesmo conteúdo, pronto para imprimir"));
}

// Returns an empty string when the dialog is cancelled, which both callers take as the sign to
// stop without a message.
QString JanelaAjuda::escolher(const QString& titulo, const QString& proposto) {
    if (escolha_teste()) return escolha_teste()(titulo, proposto);
    QFileDialog dlg(this, titulo, pasta_padrao_, filtros_de_dialogo(QStringLiteral("PDF (*.pdf)")));
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    preparar_dialogo_arquivo(dlg);
    // Completes a name typed without an extension: "guia" becomes "guia.pdf".
    dlg.setDefaultSuffix(QStringLiteral("pdf"));
    dlg.selectFile(proposto);
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return {};
    return dlg.selectedFiles().first();
}

void JanelaAjuda::gerar_manual_pdf() {
    const QString destino = escolher(QStringLiteral("Salvar o manual como"), QStringLiteral("ARQUEDOC - Manual.pdf"));
    if (destino.isEmpty()) return;
    try {
        gerar_manual(QFileInfo(destino).absoluteFilePath(), [this](const QString& m) {
            definir_status(m);
            // Lets the new status be painted between sections, as the generation occupies this
            // thread. A click on the close button waits in the queue, so it cannot destroy the
            // window in the middle of the callback.
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        });
    } catch (const std::exception& e) {
        definir_status(QStringLiteral("Falhou."));
        mostrar_erro(QStringLiteral("Falha ao gerar o manual:\n") + mensagem_de(e), this);
        return;
    }
    definir_status(QStringLiteral("Manual gerado."));
    abrir_leitor(QFileInfo(destino).absoluteFilePath());
}

void JanelaAjuda::gerar_manual_ilustrado_pdf() {
    const QString destino =
        escolher(QStringLiteral("Salvar o manual ilustrado como"), QStringLiteral("ARQUEDOC - Manual ilustrado.pdf"));
    if (destino.isEmpty()) return;
    if (!perguntar_sim_nao(QStringLiteral("O programa vai abrir e fechar cada tela para fotografá-la.\n\n"
                                          "Leva cerca de um minuto. Não mexa no computador enquanto isso.\n\nComeçar?"),
                           this))
        return;
    definir_status(QStringLiteral("Preparando..."));
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    // The run opens and closes pages of the same application, so this window may be gone when it
    // ends. The guarded pointer then turns null, and the callback and the error path test it
    // before touching the status line.
    QPointer<JanelaAjuda> eu(this);
    ManualIlustrado r;
    try {
        r = gerar_manual_ilustrado(APLICACAO, QFileInfo(destino).absoluteFilePath(), [eu](const QString& m) {
            if (eu) eu->definir_status(m);
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        });
    } catch (const std::exception& e) {
        if (eu) eu->definir_status(QStringLiteral("Falhou."));
        mostrar_erro(QStringLiteral("Falha ao gerar o manual:\n") + mensagem_de(e), eu);
        return;
    }
    // From here on members of the window are used. If it no longer exists, the finished PDF stays
    // on disk but is not opened.
    if (!eu) return;
    definir_status(QStringLiteral("Manual ilustrado com %1 tela(s).").arg(r.telas));
    abrir_leitor(r.arquivo);
}

}  // namespace arquedoc
