// The window as a user meets it, offscreen: every text gets the room it needs at the
// sizes offices use (1366×768 and 1920×1080, and 1366×768 at 1.5×, which is 911×512
// logical pixels), icons are drawn for the screen's ratio, tools not built yet say
// so on their card, and dropped files are taken with one clear message.
#include "app/ui/aplicativo.h"
#include "app/ui/icones.h"
#include "app/ui/janela_tarefa.h"
#include "app/ui/pagina.h"
#include "app/ui/tema.h"
#include "comum/arquivos.h"
#include "ferramentas.h"
#include "apoio/apoio.h"
#include "apoio/ferramenta_teste.h"
#include "apoio/telas.h"

#include <QApplication>
#include <QAbstractButton>
#include <QComboBox>
#include <QRegularExpression>
#include <QDropEvent>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QUrl>
#include <gtest/gtest.h>

#include <map>

using namespace arquedoc;

namespace {

using teste::Mensagens;
using teste::processar;

struct Tamanho {
    int largura, altura;
    const char* nome;
};
// Logical sizes: 1.5× on 1366×768 leaves 911×512 device-independent pixels.
const Tamanho TAMANHOS[] = {{1366, 728, "1366x768"}, {1920, 1040, "1920x1080"}, {911, 512, "1366x768 a 1,5x"}};

void mostrar(Aplicativo& app, const Tamanho& t) {
    app.setMinimumSize(0, 0);
    app.resize(t.largura, t.altura);
    app.show();
    processar();
}

// Every wrapped label shown under `raiz` is as tall as its wrapped text.
void textos_cabem(QWidget* raiz, const std::string& onde) {
    for (QLabel* l : raiz->findChildren<QLabel*>()) {
        if (!l->isVisibleTo(raiz) || l->text().isEmpty()) continue;
        if (l->wordWrap()) {
            EXPECT_GE(l->height(), l->heightForWidth(l->width()))
                << onde << ": " << l->text().left(60).toStdString() << " (" << l->width() << " px)";
        } else {
            EXPECT_GE(l->height(), l->fontMetrics().height()) << onde << ": " << l->text().left(60).toStdString();
        }
    }
    for (QLineEdit* e : raiz->findChildren<QLineEdit*>()) {
        if (!e->isVisibleTo(raiz)) continue;
        EXPECT_GE(e->height(), e->sizeHint().height()) << onde << ": campo " << e->objectName().toStdString();
        EXPECT_GE(e->height(), e->fontMetrics().height() + 6) << onde << ": campo " << e->objectName().toStdString();
    }
    for (QPushButton* b : raiz->findChildren<QPushButton*>()) {
        if (!b->isVisibleTo(raiz) || b->text().isEmpty()) continue;
        EXPECT_GE(b->width(), b->fontMetrics().horizontalAdvance(b->text()) + 8)
            << onde << ": botão " << b->text().toStdString();
        EXPECT_GE(b->height(), b->fontMetrics().height()) << onde << ": botão " << b->text().toStdString();
    }
}

}  // namespace

// Notes, labels, fields and buttons of every built tool's screen get the height their
// text needs, at every size: a wrapped note keeps its second line.
TEST(JanelaEmUso, TodaTelaDeFerramentaMostraSeusTextosInteiros) {
    Mensagens msgs;
    for (const Tamanho& t : TAMANHOS) {
        Aplicativo app;
        mostrar(app, t);
        for (const Ferramenta& f : registro_de_ferramentas().ferramentas()) {
            if (!f.disponivel()) continue;
            auto* tela = new JanelaTarefa(&app, f.chave(), teste::Pasta().caminho());
            processar();
            textos_cabem(tela, std::string(t.nome) + " " + f.chave().toStdString());
            tela->destroy();
            processar();
        }
    }
}

// At 1.5× on 1366×768 titles wrap to two lines: the card grows, and all cards of a
// row stay as tall as the tallest.
TEST(JanelaEmUso, CartoesCrescemComOTextoEUmaLinhaTemUmaSoAltura) {
    for (const Tamanho& t : TAMANHOS) {
        for (const char* modulo : {"juridico", "contabil"}) {
            Aplicativo app;
            app.trocar_modulo(QString::fromLatin1(modulo));
            mostrar(app, t);
            const auto cartoes = app.pagina_inicial()->widget()->findChildren<Cartao*>();
            ASSERT_FALSE(cartoes.isEmpty());
            std::map<std::pair<QWidget*, int>, std::vector<int>> alturas;  // per grid row
            for (Cartao* c : cartoes) {
                const std::string onde = std::string(t.nome) + " " + c->objectName().toStdString();
                textos_cabem(c, onde);
                EXPECT_GE(c->height(), 96) << onde;
                for (QLabel* l : c->findChildren<QLabel*>())
                    if (l->isVisibleTo(c))
                        EXPECT_LE(l->geometry().bottom(), c->height() - 1) << onde << ": " << l->text().toStdString();
                alturas[{c->parentWidget(), c->y()}].push_back(c->height());
            }
            for (const auto& [linha, hs] : alturas)
                for (int h : hs) EXPECT_EQ(h, hs.front()) << t.nome << " linha em y=" << linha.second;
        }
    }
}

// A card of a tool not built yet is dimmed and says so; a built tool's card does not.
TEST(JanelaEmUso, CartaoDeFerramentaNaoConstruidaDizQueAindaNaoEsta) {
    Aplicativo app;
    int marcados = 0, prontos = 0;
    for (const char* modulo : {"juridico", "contabil"}) {
        app.trocar_modulo(QString::fromLatin1(modulo));
        processar();
        for (Cartao* c : app.pagina_inicial()->widget()->findChildren<Cartao*>()) {
            const QString chave = c->objectName().mid(QStringLiteral("cartao:").size());
            const Ferramenta* f = registro_de_ferramentas().procurar(chave);
            const bool falta = f && !f->disponivel();
            EXPECT_EQ(c->indisponivel(), falta) << chave.toStdString();
            EXPECT_EQ(c->texto_marca(), falta ? QStringLiteral("AINDA NÃO DISPONÍVEL") : QString()) << chave.toStdString();
            if (falta) {
                EXPECT_EQ(c->toolTip(), QStringLiteral("Esta ferramenta ainda não está disponível nesta versão do programa."));
                ++marcados;
            } else {
                ++prontos;
            }
        }
    }
    EXPECT_GT(prontos, 0);
    // Named screens are not tools: their cards never carry the mark.
    auto* conv = app.pagina_inicial()->widget()->findChild<Cartao*>(QStringLiteral("cartao:@ajuda"));
    ASSERT_NE(conv, nullptr);
    EXPECT_FALSE(conv->indisponivel());
    (void)marcados;
}

// Icons are drawn at the screen's ratio, not a 1× image stretched, one per ratio.
TEST(JanelaEmUso, IconesNaRazaoDaTela) {
    for (qreal r : {1.0, 1.25, 1.5, 2.0}) {
        const QPixmap p = icone(QStringLiteral("protocolo"), 34, false, r);
        const int px = int(std::lround(34 * r));
        EXPECT_EQ(p.width(), px) << r;
        EXPECT_EQ(p.height(), px) << r;
        EXPECT_DOUBLE_EQ(p.deviceIndependentSize().width(), 34.0) << r;
        // The very drawing of that pixel size.
        EXPECT_EQ(p.toImage().convertToFormat(QImage::Format_ARGB32),
                  desenhar_icone(QStringLiteral("protocolo"), px, ACENTO, FUNDO_ICONE).convertToFormat(QImage::Format_ARGB32))
            << r;
        EXPECT_EQ(icone(QStringLiteral("protocolo"), 34, false, r).cacheKey(), p.cacheKey()) << r;
    }
    EXPECT_NE(icone(QStringLiteral("protocolo"), 34, false, 1.0).cacheKey(),
              icone(QStringLiteral("protocolo"), 34, false, 1.5).cacheKey());

    // A card's icon follows the device it is painted on.
    Cartao c(nullptr, QStringLiteral("protocolo"), QStringLiteral("T"), QStringLiteral("D"), {});
    c.resize(238, 96);
    auto* rotulo = c.findChild<RotuloIcone*>();
    ASSERT_NE(rotulo, nullptr);
    for (qreal r : {1.5, 2.0}) {
        QImage alvo(QSize(238, 96) * r, QImage::Format_ARGB32_Premultiplied);
        alvo.setDevicePixelRatio(r);
        alvo.fill(Qt::white);
        c.render(&alvo);
        EXPECT_DOUBLE_EQ(rotulo->razao_pintada(), r);
    }
}

// A long default folder is cut in the middle; the system line and the folder keep
// apart, and the folder never runs under "Alterar".
TEST(JanelaEmUso, PastaLongaNoRodapeNaoAtropelaOsVizinhos) {
    for (const Tamanho& t : TAMANHOS) {
        Aplicativo app;
        const QString longa = QStringLiteral("/home/escritorio/Documentos/Clientes/2026/Processos em andamento/"
                                             "Trabalhistas/Fulano de Tal contra Empresa Grande Ltda/Peças");
        app.definir_pasta_destino(longa);
        mostrar(app, t);
        auto* pasta = app.findChild<QLabel*>(QStringLiteral("pasta_destino"));
        auto* sistema = app.findChild<QLabel*>(QStringLiteral("sistema"));
        auto* rotulo = app.findChild<QLabel*>(QStringLiteral("rotulo_pasta"));
        QPushButton* alterar = nullptr;
        for (QPushButton* b : app.findChildren<QPushButton*>())
            if (b->text() == QStringLiteral("Alterar")) alterar = b;
        ASSERT_TRUE(pasta && sistema && rotulo && alterar);
        const auto em_app = [&](QWidget* w) { return QRect(w->mapTo(&app, QPoint(0, 0)), w->size()); };
        EXPECT_EQ(pasta->toolTip(), longa);
        EXPECT_EQ(app.pasta_destino(), longa);
        const QString visto = pasta->text();
        EXPECT_TRUE(visto.contains(QChar(0x2026))) << visto.toStdString();
        EXPECT_TRUE(visto.endsWith(QStringLiteral("Peças"))) << visto.toStdString();
        EXPECT_LE(pasta->fontMetrics().horizontalAdvance(visto), pasta->width()) << t.nome;
        EXPECT_LT(em_app(pasta).right(), em_app(alterar).left()) << t.nome;
        EXPECT_LE(sistema->fontMetrics().horizontalAdvance(sistema->text()), sistema->width() + 1) << t.nome;
        EXPECT_GE(em_app(rotulo).left() - em_app(sistema).left() - sistema->fontMetrics().horizontalAdvance(sistema->text()),
                  12)
            << t.nome;
    }
}

// Files dialogs open at a useful size, with Qt's Portuguese texts.
TEST(JanelaEmUso, DialogosDeArquivoNumTamanhoUtilEEmPortugues) {
    instalar_traducoes();
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Folder"), QStringLiteral("Pasta"));
    // The type column of the dialog's file list, which Qt's Portuguese file leaves out.
    EXPECT_EQ(QCoreApplication::translate("QAbstractFileIconProvider", "Folder", "All other platforms"),
              QStringLiteral("Pasta"));
    EXPECT_EQ(QCoreApplication::translate("QAbstractFileIconProvider", "%1 File").arg(QStringLiteral("pdf")),
              QStringLiteral("Arquivo pdf"));
    // Qt's own translations still win where they exist.
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "&Open"), QStringLiteral("&Abrir"));
    Aplicativo app;
    mostrar(app, TAMANHOS[0]);
    QFileDialog d(&app, QStringLiteral("Escolha o arquivo"));
    preparar_dialogo_arquivo(d);
    EXPECT_GE(d.width(), 860);
    EXPECT_GE(d.height(), 540);
    EXPECT_LE(d.width(), 1366);
    EXPECT_LE(d.height(), 728);
}

// At 1366×768 the three steps of every built tool with a few options are on screen at
// once: the output field ends above the bottom of the visible body, without scrolling.
// A tool with many options may scroll, and its output field is then reachable.
TEST(JanelaEmUso, TresPassosVisiveisEm1366) {
    Mensagens msgs;
    Aplicativo app;
    mostrar(app, TAMANHOS[0]);
    for (const Ferramenta& f : registro_de_ferramentas().ferramentas()) {
        if (!f.disponivel()) continue;
        auto* tela = new JanelaTarefa(&app, f.chave(), teste::Pasta().caminho());
        processar();
        auto* destino = tela->findChild<QLineEdit*>(QStringLiteral("destino"));
        auto* rolagem = tela->corpo()->findChild<QScrollArea*>();
        ASSERT_TRUE(destino && rolagem) << f.chave().toStdString();
        const QPoint fim = destino->mapTo(rolagem->viewport(), QPoint(0, destino->height()));
        if (f.opcoes.size() <= 4)
            EXPECT_LE(fim.y(), rolagem->viewport()->height()) << f.chave().toStdString() << " corpo "
                                                               << rolagem->viewport()->height();
        else
            EXPECT_LE(fim.y(), rolagem->viewport()->height() + rolagem->verticalScrollBar()->maximum())
                << f.chave().toStdString();
        EXPECT_EQ(rolagem->verticalScrollBar()->value(), 0);
        tela->destroy();
        processar();
    }
}

namespace {
// Words that a Portuguese text never writes without their accent.
const QStringList SEM_ACENTO = {"pagina", "paginas", "padrao", "concluido", "nao", "voce", "possivel", "impressao",
                                "copia", "numero", "codigo", "historico", "versao", "opcoes", "relatorio", "conteudo",
                                "informacoes", "disponivel", "operacao", "minimo", "maximo", "periodo", "competencia",
                                "titulo", "descricao", "informacao", "sera", "unico", "usuario", "endereco", "secao",
                                "audio", "tambem", "extraivel", "provavel", "invalido", "invalida", "saida", "selecao",
                                "situacao", "emissao", "atencao", "obrigatorio", "estao", "sao", "entao", "ja", "ate"};

QStringList textos_visiveis(QWidget* raiz) {
    QStringList t;
    for (QWidget* w : raiz->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(raiz)) continue;
        t << w->toolTip();
        if (auto* l = qobject_cast<QLabel*>(w)) t << l->text();
        if (auto* b = qobject_cast<QAbstractButton*>(w)) t << b->text();
        if (auto* e = qobject_cast<QLineEdit*>(w)) t << e->placeholderText();
        if (auto* c = qobject_cast<QComboBox*>(w))
            for (int i = 0; i < c->count(); ++i) t << c->itemText(i);
    }
    return t;
}

void sem_palavras_sem_acento(const QStringList& textos, const std::string& onde) {
    static const QRegularExpression palavra(QStringLiteral("\\w+"), QRegularExpression::UseUnicodePropertiesOption);
    for (const QString& t : textos) {
        // Paths and file names are the user's own.
        if (t.contains(QLatin1Char('/'))) continue;
        for (auto it = palavra.globalMatch(t); it.hasNext();) {
            const QString w = it.next().captured().toLower();
            EXPECT_FALSE(SEM_ACENTO.contains(w)) << onde << ": \"" << w.toStdString() << "\" em " << t.toStdString();
        }
    }
}
}  // namespace

// What the user reads on the home page and on every built tool's screen carries
// its accents.
TEST(JanelaEmUso, TextosVisiveisComAcentos) {
    Mensagens msgs;
    Aplicativo app;
    mostrar(app, TAMANHOS[0]);
    for (const char* modulo : {"juridico", "contabil"}) {
        app.trocar_modulo(QString::fromLatin1(modulo));
        processar();
        sem_palavras_sem_acento(textos_visiveis(&app), modulo);
    }
    for (const Ferramenta& f : registro_de_ferramentas().ferramentas()) {
        if (!f.disponivel()) continue;
        auto* tela = new JanelaTarefa(&app, f.chave(), teste::Pasta().caminho());
        processar();
        QStringList t = textos_visiveis(tela);
        t << tela->status() << app.windowTitle();
        sem_palavras_sem_acento(t, f.chave().toStdString());
        tela->destroy();
        processar();
    }
}
