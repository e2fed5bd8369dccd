/*
 * Turns a text file into Markdown blocks and lays them out as rich text in a read-only QTextEdit.
 * The constructor reads, decodes and parses the file once; renderizar() rebuilds the whole view
 * from blocos_, and zooming only changes fator_ and calls it again. Printing works from the parsed
 * blocks, falling back on the displayed text, while saving a copy and exporting to PDF start from
 * the file at caminho_. Editing is passed to a function that another part of the program registers
 * beforehand.
 */
#include "markdown/ui/janela_visualizador.h"

#include "app/ui/tema.h"
#include "comum/arquivos.h"
#include "comum/constantes.h"
#include "comum/erro.h"
#include "comum/numeros.h"
#include "comum/texto.h"
#include "markdown/ui/salvar_como.h"
#include "markdown/ui/impressao.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextFrame>
#include <QTextEdit>
#include <QVBoxLayout>
#include <cmath>

namespace arquedoc {

namespace {

// Holds the registered function in a local static, created on first use, so registration does not
// depend on the order in which globals are initialised.
AbrirDocumento& editor() {
    static AbrirDocumento f;
    return f;
}

// The values in estilo() are given by position, so reordering these fields would silently change
// the styles. A negative margem_quebra means wrapped lines use margem, and an invalid fundo means
// no background.
struct Estilo {
    QString familia;
    double pontos;
    bool negrito = false;
    bool italico = false;
    double acima = 2, abaixo = 6;
    double margem = 0, margem_quebra = -1;  // left margin of the first and of wrapped lines
    QColor cor = QColor(0x1a, 0x1a, 0x1a);
    QColor fundo;
};

// Sizes and margins here are for zoom 1.0; renderizar() scales them. An unknown name falls through
// to the body paragraph style.
Estilo estilo(const QString& nome) {
    const QString G = QStringLiteral("Georgia"), C = QStringLiteral("Consolas");
    if (nome == u"h1") return {G, 21, true, false, 14, 10};
    if (nome == u"h2") return {G, 17, true, false, 12, 8};
    if (nome == u"h3") return {G, 14, true, false, 10, 6};
    if (nome == u"codigo") return {C, 10.5, false, false, 2, 8, 24, 24, QColor(0x1a, 0x1a, 0x1a), QColor(0xf6, 0xf6, 0xf6)};
    if (nome == u"item") return {G, 12, false, false, 2, 4, 22, 38};
    if (nome == u"citacao") return {G, 12, false, true, 2, 8, 28, 28, QColor(0x55, 0x55, 0x55)};
    if (nome == u"tabela") return {C, 10.5, false, false, 2, 0};
    if (nome == u"tabela_topo") return {C, 10.5, true, false, 2, 0};
    return {G, 12, false, false, 2, 9};  // "p"
}

}  // namespace

void registrar_editor_de_arquivo(AbrirDocumento abrir) { editor() = std::move(abrir); }

JanelaVisualizador::JanelaVisualizador(QWidget* pai, const QString& caminho)
    : JanelaPadrao(pai, nome_base(caminho), pasta_de(QFileInfo(caminho).absoluteFilePath()), QStringLiteral("DOCUMENTO")),
      caminho_(QFileInfo(caminho).absoluteFilePath()) {
    acao(QStringLiteral("Imprimir"), [this] { imprimir(); }, true);
    acao(QStringLiteral("Salvar como..."), [this] { salvar_como(); });
    acao(QStringLiteral("Salvar em PDF"), [this] { salvar_em_pdf(); });
    acao(QStringLiteral("Editar"), [this] { editar(); });
    acao(QStringLiteral("A −"), [this] { zoom(-0.1); }, false, true);
    acao(QStringLiteral("A +"), [this] { zoom(0.1); }, false, true);

    auto* palco = new QWidget(corpo());
    palco->setAutoFillBackground(true);
    QPalette pal = palco->palette();
    pal.setColor(QPalette::Window, PALCO);
    palco->setPalette(pal);
    auto* lp = new QVBoxLayout(palco);
    lp->setContentsMargins(26, 20, 26, 20);
    vista_ = new QTextEdit(palco);
    vista_->setObjectName(QStringLiteral("vista"));
    vista_->setReadOnly(true);
    vista_->setLineWrapMode(QTextEdit::WidgetWidth);
    vista_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    vista_->setFrameShape(QFrame::NoFrame);
    vista_->setStyleSheet(QStringLiteral("QTextEdit { background: #ffffff; }"));
    vista_->viewport()->setCursor(Qt::ArrowCursor);
    lp->addWidget(vista_);
    layout_corpo()->addWidget(palco);

    QByteArray bytes;
    try {
        bytes = ler_arquivo(caminho_);
    } catch (const std::exception& e) {
        // The constructor carries on with an empty buffer after the message, so the window still
        // opens and its members are all set.
        mostrar_erro(QStringLiteral("Não foi possível abrir:\n") + mensagem_de(e), this);
    }
    texto_ = decodificar_utf8(bytes);
    blocos_ = _blocos_markdown(texto_);
    renderizar();
    // Words are counted in the raw text, so Markdown marks standing alone count too: "# Meu
    // título" gives 3. The Unicode option makes characters such as the no-break space separate
    // words as well.
    static const QRegularExpression brancos(QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption);
    const qsizetype palavras = texto_.split(brancos, Qt::SkipEmptyParts).size();
    definir_status(QStringLiteral("%1 bloco(s)").arg(blocos_.size()) + SEPARADOR + QStringLiteral("%1 palavras").arg(palavras) +
                   SEPARADOR + QStringLiteral("%1 KB").arg(kb_inteiros(bytes.size())) + SEPARADOR + QStringLiteral("Markdown"));
}

QString JanelaVisualizador::texto_exibido() const { return vista_->toPlainText(); }

// Rebuilds the document from scratch at the current zoom. The two format lambdas scale a style,
// linha writes one paragraph made of styled pieces, and simples is the shortcut for a single
// unstyled piece.
void JanelaVisualizador::renderizar() {
    const double e = fator_;
    auto formato_caracter = [e](const Estilo& s, const QString& extra = {}) {
        QTextCharFormat f;
        QString familia = s.familia;
        double pontos = s.pontos;
        bool negrito = s.negrito, italico = s.italico;
        QColor fundo = s.fundo;
        if (extra == u"negrito") negrito = true;
        else if (extra == u"italico") italico = true;
        else if (extra == u"codigo_inline") {
            familia = QStringLiteral("Consolas");
            pontos = 11;
            fundo = QColor(0xf1, 0xf1, 0xf1);
        }
        f.setFontFamilies({familia});
        // Truncates to whole points: body text at 12 becomes 13 at zoom 1.1 (13.2), and code at
        // 10.5 shows at 10 even at zoom 1.0.
        f.setFontPointSize(std::max(1, int(pontos * e)));
        f.setFontWeight(negrito ? QFont::Bold : QFont::Normal);
        f.setFontItalic(italico);
        f.setForeground(s.cor);
        if (fundo.isValid()) f.setBackground(fundo);
        return f;
    };
    auto formato_bloco = [e](const Estilo& s) {
        QTextBlockFormat b;
        b.setTopMargin(int(s.acima * e));
        b.setBottomMargin(int(s.abaixo * e));
        // Qt applies the left margin to the whole block and the indent to its first line only, so
        // a hanging indent needs a negative indent. A list item (22, 38) at zoom 1.0 gets margin
        // 38 and indent -16: its first line starts at 22 and wrapped lines at 38.
        const double quebra = s.margem_quebra < 0 ? s.margem : s.margem_quebra;
        b.setLeftMargin(int(quebra * e));
        b.setTextIndent(int((s.margem - quebra) * e));
        if (s.fundo.isValid()) b.setBackground(s.fundo);
        return b;
    };

    vista_->setReadOnly(false);
    vista_->clear();
    // 54 px of white at the sides, 44 above and below.
    QTextFrameFormat quadro = vista_->document()->rootFrame()->frameFormat();
    quadro.setLeftMargin(54);
    quadro.setRightMargin(54);
    quadro.setTopMargin(44);
    quadro.setBottomMargin(44);
    vista_->document()->rootFrame()->setFrameFormat(quadro);
    QTextCursor c(vista_->document());
    bool primeiro = true;
    auto linha = [&](const QString& nome_estilo, const std::vector<Trecho>& trechos) {
        const Estilo s = estilo(nome_estilo);
        // A cleared document still has one empty block. The first paragraph reuses it; inserting a
        // block there would leave a blank line at the top.
        if (primeiro) {
            c.setBlockFormat(formato_bloco(s));
            c.setBlockCharFormat(formato_caracter(s));
            primeiro = false;
        } else {
            c.insertBlock(formato_bloco(s), formato_caracter(s));
        }
        for (const Trecho& t : trechos) c.insertText(t.texto, formato_caracter(s, t.estilo == u"normal" ? QString() : t.estilo));
    };
    auto simples = [&](const QString& nome_estilo, const QString& texto) { linha(nome_estilo, {{QStringLiteral("normal"), texto}}); };

    for (const Bloco& b : blocos_) {
        if (b.tipo == u"h1" || b.tipo == u"h2" || b.tipo == u"h3") {
            simples(b.tipo, b.texto);
        } else if (b.tipo == u"linha") {
            simples(QStringLiteral("p"), QString(60, QChar(0x2500)));
        } else if (b.tipo == u"codigo") {
            // Each code line becomes its own block, and split() keeps the empty lines inside the
            // code.
            for (const QString& l : b.texto.split(QChar('\n'))) simples(QStringLiteral("codigo"), l);
        } else if (b.tipo == u"tabela") {
            // Widths are computed over the whole table before any row is written, so that columns
            // line up in the fixed-width font. Widths 3 and 5 give the rule "--- -----" under the
            // first row.
            const std::vector<int> larguras = _larguras_tabela(b.linhas);
            for (size_t i = 0; i < b.linhas.size(); ++i) {
                simples(i == 0 ? QStringLiteral("tabela_topo") : QStringLiteral("tabela"), _linha_tabela(b.linhas[i], larguras));
                if (i == 0) {
                    QStringList hifens;
                    for (int w : larguras) hifens << QString(w, QChar('-'));
                    simples(QStringLiteral("tabela"), hifens.join(QChar(' ')));
                }
            }
            // Table rows have no bottom margin, so an empty paragraph separates the table from
            // what follows.
            simples(QStringLiteral("p"), QString());
        } else {
            std::vector<Trecho> trechos;
            if (b.tipo == u"item") trechos.push_back({QStringLiteral("normal"), QStringLiteral("•  ")});
            for (const Trecho& t : _trechos_inline(b.texto)) trechos.push_back(t);
            linha(b.tipo == u"item" || b.tipo == u"citacao" ? b.tipo : QStringLiteral("p"), trechos);
        }
    }
    // Inserting the text moved the widget's own cursor along; going back to the start shows the
    // top of the document after each redraw.
    vista_->moveCursor(QTextCursor::Start);
    vista_->setReadOnly(true);
}

void JanelaVisualizador::zoom(double passo) {
    // Rounding to one decimal keeps repeated steps of 0.1 from piling up floating-point error. At
    // 2.2 a further step gives 2.3, which is clamped back to 2.2.
    fator_ = std::clamp(std::round((fator_ + passo) * 10.0) / 10.0, 0.6, 2.2);
    renderizar();
}

// Only a false result from the native route leads to the system fallback. An exception is reported
// and ends the attempt there.
void JanelaVisualizador::imprimir() {
    try {
        if (_imprimir_nativo(blocos_, nome_base(caminho_))) {
            mostrar_informacao(QStringLiteral("Documento enviado para a impressora."), this);
            return;
        }
    } catch (const std::exception& e) {
        mostrar_erro(QStringLiteral("Falha na impressão:\n") + mensagem_de(e), this);
        return;
    }
    bool ok = false;
    try {
        ok = imprimir_texto_pelo_sistema(texto_exibido());
    } catch (const std::exception&) {
        // An exception in the fallback counts as a plain failure, so both lead to the advice to go
        // through a PDF.
        ok = false;
    }
    if (ok) mostrar_informacao(QStringLiteral("Documento enviado para a impressora."), this);
    else mostrar_aviso(QStringLiteral("Não foi possível imprimir automaticamente.\nUse 'Salvar em PDF' e imprima o PDF."), this);
}

void JanelaVisualizador::salvar_como() {
    salvar_copia_como(this, caminho_, QStringLiteral("Markdown (*.md);;Texto (*.txt);;Todos (*.*)"), QStringLiteral("md"));
}

void JanelaVisualizador::salvar_em_pdf() {
    QFileDialog dlg(this, QStringLiteral("Salvar em PDF"), pasta_de(caminho_), QStringLiteral("PDF (*.pdf)"));
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    preparar_dialogo_arquivo(dlg);
    dlg.setDefaultSuffix(QStringLiteral("pdf"));
    dlg.selectFile(nome_sem_extensao(caminho_) + QStringLiteral(".pdf"));
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return;
    exportar_para(dlg.selectedFiles().first());
}

void JanelaVisualizador::exportar_para(const QString& pdf) {
    const QString antes = status();
    definir_status(QStringLiteral("Gerando o PDF..."));
    // The window may be closed before the export ends. The QPointer then becomes null, so the
    // status is left alone and messages appear without a parent.
    QPointer<JanelaVisualizador> eu(this);
    exportar_em_segundo_plano(caminho_, pdf, [eu, antes](const std::optional<QString>& r, const QString& erro) {
        if (eu) eu->definir_status(antes);
        // The error text is checked first, then the path of the finished PDF; having neither is
        // reported as a general failure.
        if (!erro.isEmpty()) {
            mostrar_erro(QStringLiteral("Falha ao gerar o PDF:\n") + erro, eu);
        } else if (r) {
            abrir_leitor(*r);
        } else {
            mostrar_aviso(QStringLiteral("Não foi possível gerar o PDF."), eu);
        }
    });
}

void JanelaVisualizador::editar() {
    if (editor()) editor()(caminho_);
    else mostrar_informacao(QStringLiteral("O editor de documentos ainda não está disponível nesta versão."), this);
}

}  // namespace arquedoc
