/*
 * Builds the main window, fills its home page from two static tables of cards, and runs the
 * program until the window closes. The form of a card's key decides whether a click opens a named
 * screen, the document dialog or a task window, and the default folder goes along. Open pages sit
 * both in a list, which decides what shows next, and in a stacked layout, which shows one widget
 * at a time; the two must change together. Once _encerrando is set, page calls are ignored. Folder
 * and column count must be known before the footer and the cards are built.
 */
#include "app/ui/aplicativo.h"

#include "app/catalogo.h"
#include "app/ui/extensoes.h"
#include "app/ui/icones.h"
#include "app/ui/janela_tarefa.h"
#include "app/ui/pagina.h"
#include "app/ui/tema.h"
#include "comum/arquivos.h"
#include "comum/constantes.h"
#include "comum/execucao.h"
#include "comum/numeros.h"
#include "ferramentas.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace arquedoc {

// Null until the constructor runs and again after the destructor, so code that may run outside
// that span has to check it.
Aplicativo* APLICACAO = nullptr;

namespace {

// Serves both as the card's tooltip and as the message when such a tool is opened anyway, so the
// two texts stay the same.
const QString INDISPONIVEL = QStringLiteral("Esta ferramenta ainda não está disponível nesta versão do programa.");
// The short form on the card itself.
const QString MARCA_INDISPONIVEL = QStringLiteral("Ainda não disponível");

// Date from which documents without the tax-reform groups are rejected.
const char* const DATA_REFORMA = "03/08/2026";

// The home page's arrangement: which card goes in which section, in order. A tool's
// card says what its declaration says, unless the section words it for its module;
// named screens and actions carry their texts here.
struct DefCartao {
    const char* abre;  // "chave" for the task screen, "@tela" for a named screen, "!acao"
    const char* icone = nullptr;
    // Decides where the card's texts come from: when set, icon, title and description are all
    // taken from here; when null, all three come from the tool's declaration, so filling in only
    // the icon or description has no effect.
    const char* titulo = nullptr;
    const char* descricao = nullptr;
};

struct DefSecao {
    // A title that ends in "em " gets DATA_REFORMA appended when the cards are built; keep that
    // trailing space, or the date disappears.
    const char* titulo;
    std::vector<DefCartao> cartoes;
};

// Built on the first call and kept until the program ends, so callers may hold references and
// pointers into it. A key may stand in two sections: "verificar" does, and both of its cards then
// carry the same object name.
const std::vector<DefSecao>& secoes_juridico() {
    static const std::vector<DefSecao> s = {
        {"Protocolo",
         {{"protocolo"}, {"assinar_lote"}, {"renomear"}, {"verificar"}}},
        {"Converter",
         {{"@converter", "markdown", "Arquivos para Markdown", "PDF, Word, Excel e PowerPoint viram texto editável"},
          {"@modelos", "modelos", "Modelos de documento", "Procuração, contrato, notificação e declaração"},
          {"@imagens", "imagens", "Imagens para PDF", "Fotos e prints com legenda, índice e hash"},
          {"@markdown_para_pdf", "pdf", "Markdown para PDF", "Gera o PDF final a partir do documento"},
          {"tabelas"}, {"word"}}},
        {"Preparar a petição",
         {{"qualificacao"}, {"ficha_processo"}, {"tabela_docs"}, {"cronologia_folha"}, {"clausulas"},
         {"valores_doc"}, {"enderecos"}, {"conferencia"}}},
        {"Documentos",
         {{"!abrir_documento", "abrir", "Abrir documento", "Lê .md e .pdf na janela do programa"},
          {"@editor", "editar", "Editar documento", "Edita, formata e salva o Markdown"},
          {"whatsapp"}, {"transcrever"}, {"processo_md"},
          {"@ajuda", "ajuda", "Ajuda e manual", "O que cada função faz, com manual em PDF"}}},
        {"Processo",
         {{"@busca", "buscar", "Buscar na pasta do processo", "Uma palavra em todos os documentos de uma vez"},
          {"assinar"}, {"conferir_assinatura"}, {"processo"}, {"certidao"}, {"comparar"}, {"cronologia"},
          {"dossie"}, {"certidao_oficial"},
          {"@honorarios", "dados", "Honorários e êxito", "Contratos, parcelas e retorno por matéria"},
          {"@timesheet", "cronologia", "Timesheet", "Horas por processo e tarefa"},
          {"@intimacoes", "falta", "Intimações", "Extrai os dados e acompanha o prazo informado"},
          {"jurimetria"}}},
        {"Manipular páginas",
         {{"paginas"}, {"dividir"}, {"girar"}, {"reordenar"}, {"separadores"}, {"imagens_pdf"}}},
        {"Marcar e proteger",
         {{"carimbar"}, {"destacar"}, {"metadados"}, {"senha"}, {"abrir_senha"}, {"dados"}}},
        {"Ferramentas de PDF",
         {{"ocr"}, {"lote_ocr"}, {"otimizar"}, {"verificar"}, {"juntar"}, {"numerar"}, {"tarjar"}, {"pdfa"}}},
    };
    return s;
}

// "dados", "tabelas" and "assinar_lote" are also cards of the other module, where they show their
// declared texts; the wording here changes only the card, and the key still opens the same tool.
const std::vector<DefSecao>& secoes_contabil() {
    static const std::vector<DefSecao> s = {
        {"Reforma Tributária — obrigatório em ",
         {{"auditoria_rtc"}, {"espelho_rtc"}, {"comparativo_rtc"}, {"prontidao_rtc"}}},
        {"Documentos fiscais",
         {{"xml_planilha"}, {"xml_organizar"}, {"xml_numeracao"}, {"chave_acesso"}, {"nfse"}, {"credito"},
         {"cruzar_sped"}}},
        {"Banco e conciliação",
         {{"extrato_planilha"}, {"extrato_ofx"}, {"conciliar"}, {"livro_caixa"}, {"repasse"},
         {"exportar_contabil"}}},
        {"SPED e obrigações",
         {{"sped_ler"}, {"sped_comparar"}, {"balancete"}}},
        {"Rotina do escritório",
         {{"@calendario", "falta", "Calendário de obrigações", "O que cada cliente deve e quando vence"},
          {"@fechamento", "fechamento", "Fechamento com checklist", "Roteiro por cliente, com certidão ao fechar"},
          {"separar_documento"}, {"guias"}, {"certidoes"}, {"painel_falta"},
          {"dados", "dados", "Extrair dados", "CPF, CNPJ, valores e datas em planilha"},
          {"tabelas", "tabelas", "Relatório PDF para Excel", "Balancete, razão e DRE"},
          {"assinar_lote", "assinar", "Assinar em lote", "Balanços e demonstrações"},
          {"@ajuda", "ajuda", "Ajuda e manual", "O que cada função faz"}}},
    };
    return s;
}

// The literals hold accented letters in UTF-8, so they must be decoded as such; a null pointer
// gives a null string.
QString u(const char* s) { return QString::fromUtf8(s); }

// A child widget does not fill its own background by default, so the palette colour would not show
// without setAutoFillBackground.
void pintar_fundo(QWidget* w, const QColor& cor) {
    w->setAutoFillBackground(true);
    QPalette p = w->palette();
    p.setColor(QPalette::Window, cor);
    w->setPalette(p);
}

QLabel* rotulo(const QString& texto, QWidget* pai, const QFont& f, const QColor& cor) {
    auto* l = new QLabel(texto, pai);
    l->setFont(f);
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, cor);
    l->setPalette(p);
    return l;
}

void colorir_rotulo(QLabel* l, const QColor& cor) {
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, cor);
    l->setPalette(p);
}

// A rule is a frame filled with one colour and fixed to one pixel across; along its length the
// layout stretches it.
QFrame* linha(QWidget* pai, const QColor& cor, bool vertical = false) {
    auto* r = new QFrame(pai);
    pintar_fundo(r, cor);
    if (vertical) r->setFixedWidth(1);
    else r->setFixedHeight(1);
    return r;
}

// A block that reacts to a press anywhere on it (the module tabs).
class Clicavel : public QWidget {
public:
    Clicavel(QWidget* pai, std::function<void()> comando) : QWidget(pai), comando_(std::move(comando)) {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    // Acts on the press, not the release, and only for the left button. The command runs inside
    // this widget's own event, so it must not delete the block; trocar_modulo rebuilds the cards
    // but leaves the tabs in place.
    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton && comando_) comando_();
    }

private:
    std::function<void()> comando_;
};

// The home page scrolls by (-delta / 60) units per wheel event, truncated toward
// zero; small deltas of smooth touch pads are kept until they make a unit.
class AreaRolagem : public QScrollArea {
public:
    using QScrollArea::QScrollArea;
    static constexpr int UNIDADE = 36;  // pixels per unit

protected:
    // Adds each delta to the remainder, takes out whole units and keeps the rest. A delta of 120
    // gives -2 units, so the bar moves back 72 pixels. Two deltas of 45 give nothing at first,
    // then 90 makes -1 unit (36 pixels) and leaves 30 in resto_.
    void wheelEvent(QWheelEvent* e) override {
        resto_ += e->angleDelta().y();
        const int unidades = -resto_ / 60;  // C++ division truncates toward zero
        resto_ += unidades * 60;
        if (unidades) verticalScrollBar()->setValue(verticalScrollBar()->value() + unidades * UNIDADE);
        // Accepted even when no unit was reached, so that the event does not go on to a parent
        // widget.
        e->accept();
    }

private:
    int resto_ = 0;
};

// Quits right after the first frame, printing the seconds since the process started.
class MedidorInicio : public QObject {
public:
    using QObject::QObject;

protected:
    // Only watches: returning false lets the paint event reach the window. The zero timer runs
    // once control is back in the event loop, after this paint has been handled, and visto_ keeps
    // later paints from starting another one. Closing goes through closeEvent like a normal exit.
    bool eventFilter(QObject* alvo, QEvent* e) override {
        if (e->type() == QEvent::Paint && !visto_) {
            visto_ = true;
            QTimer::singleShot(0, alvo, [alvo] {
                std::fprintf(stdout, "primeiro quadro: %.3f s\n", segundos_desde_o_inicio());
                std::fflush(stdout);
                static_cast<QWidget*>(alvo)->close();
            });
        }
        return false;
    }

private:
    // Subtracts the process's start time from the system's uptime, both counted from boot. With an
    // uptime of 500.25 s, a start at tick 49980 and 100 ticks per second, the result is 500.25 -
    // 499.80 = 0.45 s. Any read or parse failure gives -1.
    static double segundos_desde_o_inicio() {
        // Field 22 of /proc/self/stat: start time in clock ticks since boot.
        QFile f(QStringLiteral("/proc/self/stat"));
        QFile u(QStringLiteral("/proc/uptime"));
        if (!f.open(QIODevice::ReadOnly) || !u.open(QIODevice::ReadOnly)) return -1;
        const QByteArray stat = f.readAll();
        // The program name in field 2 stands in parentheses and may itself contain spaces or ")",
        // so splitting starts after the last ")" and the space behind it. The first item is then
        // field 3, which puts field 22 at index 19.
        const QList<QByteArray> campos = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
        if (campos.size() < 20) return -1;
        const auto inicio = ler_decimal(QString::fromLatin1(campos[19]));
        const auto agora = ler_decimal(QString::fromLatin1(u.readAll().split(' ').value(0)));
        if (!inicio || !agora) return -1;
        return *agora - *inicio / double(sysconf(_SC_CLK_TCK));
    }
    bool visto_ = false;
};

}  // namespace

// ---- Construction ------------------------------------------------------------------

Aplicativo::Aplicativo() : QWidget(nullptr) {
    APLICACAO = this;  // before anything is built: pages reach the window through it
    instalar_fontes();
    setWindowTitle(APP_NOME);
    setFont(fonte(9));
    // Set before construir_rodape, which shows this path in the footer.
    pasta_destino_ = pasta_downloads();
    pintar_fundo(this, FUNDO);

    // Read once, before the cards are laid out; the count does not follow a later change of screen
    // or window size. Without a screen the default of 4 stays.
    if (QScreen* tela = QGuiApplication::primaryScreen()) colunas_ = colunas_para_largura(tela->geometry().width());

    auto* raiz = new QVBoxLayout(this);
    raiz->setContentsMargins(0, 0, 0, 0);
    raiz->setSpacing(0);
    construir_cabecalho(raiz);
    construir_abas(raiz);

    area_conteudo_ = new QWidget(this);
    area_conteudo_->setObjectName(QStringLiteral("area_conteudo"));
    pilha_layout_ = new QStackedLayout(area_conteudo_);
    pilha_layout_->setContentsMargins(0, 0, 0, 0);
    pagina_inicial_ = new AreaRolagem(area_conteudo_);
    pagina_inicial_->setObjectName(QStringLiteral("pagina_inicial"));
    pagina_inicial_->setWidgetResizable(true);
    pagina_inicial_->setFrameShape(QFrame::NoFrame);
    pagina_inicial_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    pagina_inicial_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    pintar_fundo(pagina_inicial_->viewport(), FUNDO);
    // The first widget added to a stacked layout becomes the current one, so the home page shows
    // without a call to mostrar.
    pilha_layout_->addWidget(pagina_inicial_);
    // Only this row stretches. Header, tabs and footer have fixed heights of 80, 72 and 62 pixels,
    // 214 together, and the content gets the rest.
    raiz->addWidget(area_conteudo_, 1);

    construir_rodape(raiz);
    construir_cartoes();

    // Created after the footer, since each tick writes to relogio_, which construir_rodape makes.
    temporizador_ = new QTimer(this);
    temporizador_->setInterval(1000);
    connect(temporizador_, &QTimer::timeout, this, [this] { atualizar_relogio(); });
    temporizador_->start();
}

Aplicativo::~Aplicativo() {
    // Pages deleted together with the window must not re-show earlier pages.
    _encerrando = true;
    // Cleared only while it still points here, so destroying one window cannot wipe out the
    // pointer to another.
    if (APLICACAO == this) APLICACAO = nullptr;
}

void Aplicativo::construir_cabecalho(QLayout* raiz) {
    auto* cab = new QWidget(this);
    cab->setFixedHeight(80);
    pintar_fundo(cab, CABECALHO);
    auto* l = new QVBoxLayout(cab);
    l->setContentsMargins(26, 0, 26, 0);
    l->setSpacing(0);
    l->addStretch(1);
    auto* logo = new QHBoxLayout;
    logo->setSpacing(0);
    const QFont f = fonte(18, true);
    const QString nome = APP_NOME;
    // The name is drawn as two labels with no space between them, so that its last three
    // characters can have a colour of their own.
    logo->addWidget(rotulo(nome.left(nome.size() - 3), cab, f, Qt::white));
    logo->addWidget(rotulo(nome.right(3), cab, f, QColor(0x5b, 0x9b, 0xff)));
    logo->addStretch(1);
    l->addLayout(logo);
    l->addWidget(rotulo(QStringLiteral("Módulo Jurídico e Contábil"), cab, fonte(9), QColor(0x9a, 0xa5, 0xb4)));
    l->addStretch(1);
    raiz->addWidget(cab);
}

// The number comes from the tool registry, not from the section lists, so adding, repeating or
// removing a card does not change it.
QString Aplicativo::contagem_modulo(const QString& modulo) {
    return QStringLiteral("%1 ferramentas").arg(registro_de_ferramentas().contar(modulo));
}

void Aplicativo::construir_abas(QLayout* raiz) {
    auto* faixa = new QWidget(this);
    faixa->setFixedHeight(72);
    pintar_fundo(faixa, CARTAO);
    auto* externo = new QVBoxLayout(faixa);
    externo->setContentsMargins(0, 0, 0, 0);
    externo->setSpacing(0);
    auto* l = new QHBoxLayout;
    l->setContentsMargins(26, 0, 26, 0);
    l->setSpacing(8);
    struct Aba {
        const char* nome;
        const char* chave;
        QColor cor;
    };
    // The order matters: atualizar_abas takes index 0 as the "juridico" tab and index 1 as the
    // other. The keys must be ones that trocar_modulo accepts.
    const Aba abas[2] = {{"JURÍDICO", "juridico", ACENTO}, {"CONTÁBIL", "contabil", VERDE}};
    for (int i = 0; i < 2; ++i) {
        const QString chave = u(abas[i].chave);
        auto* bloco = new Clicavel(faixa, [this, chave] { trocar_modulo(chave); });
        bloco->setObjectName(QStringLiteral("aba_") + chave);
        auto* lb = new QVBoxLayout(bloco);
        lb->setContentsMargins(14, 14, 14, 0);
        lb->setSpacing(2);
        lb->addWidget(rotulo(u(abas[i].nome), bloco, fonte(11, true), abas[i].cor));
        lb->addWidget(rotulo(contagem_modulo(chave), bloco, fonte(8), TEXTO_FRACO));
        lb->addStretch(1);
        sublinhado_[i] = new QWidget(bloco);
        sublinhado_[i]->setFixedHeight(3);
        // The tab's colour is kept as a property because atualizar_abas overwrites the palette
        // with white while the tab is inactive and needs the colour back later.
        sublinhado_[i]->setProperty("cor", abas[i].cor);
        lb->addWidget(sublinhado_[i]);
        bloco->setMinimumWidth(150);
        l->addWidget(bloco);
    }
    l->addStretch(1);
    externo->addLayout(l, 1);
    externo->addWidget(linha(faixa, BORDA));
    raiz->addWidget(faixa);
    // The strips have no colour of their own until this call, so it must come after both of them
    // exist.
    atualizar_abas();
}

void Aplicativo::atualizar_abas() {
    for (int i = 0; i < 2; ++i) {
        // True when both sides agree. With modulo_ "contabil" the right side is false: index 0
        // gives true == false, inactive, and index 1 gives false == false, active.
        const bool ativa = (i == 0) == (modulo_ == QStringLiteral("juridico"));
        // The inactive strip is painted white rather than hidden, so its three pixels stay
        // reserved and the tab does not move.
        pintar_fundo(sublinhado_[i], ativa ? sublinhado_[i]->property("cor").value<QColor>() : QColor(Qt::white));
    }
}

void Aplicativo::construir_rodape(QLayout* raiz) {
    auto* rod = new QWidget(this);
    rod->setFixedHeight(62);
    pintar_fundo(rod, CARTAO);
    auto* externo = new QVBoxLayout(rod);
    externo->setContentsMargins(0, 0, 0, 0);
    externo->setSpacing(0);
    externo->addWidget(linha(rod, BORDA));
    auto* l = new QHBoxLayout;
    l->setContentsMargins(26, 0, 26, 0);
    externo->addLayout(l, 1);

    auto* esquerda = new QVBoxLayout;
    esquerda->setSpacing(2);
    esquerda->addStretch(1);
    esquerda->addWidget(rotulo(APP_NOME + SEPARADOR + AUTOR, rod, fonte(9, true), TEXTO));
    // Both footer lines give way to each other: cut with "…", never run together.
    auto* sistema = new RotuloReduzido(informacoes_do_sistema(), Qt::ElideRight, rod);
    sistema->setFont(fonte(8));
    colorir_rotulo(sistema, TEXTO_FRACO);
    sistema_ = sistema;
    sistema_->setObjectName(QStringLiteral("sistema"));
    esquerda->addWidget(sistema_);
    esquerda->addStretch(1);
    // The left side takes the spare width, while the path on the right is held to 460 pixels
    // further down.
    l->addLayout(esquerda, 1);
    l->addSpacing(24);

    auto* direita = new QVBoxLayout;
    direita->setSpacing(2);
    direita->addStretch(1);
    relogio_ = rotulo(agora_por_extenso(), rod, fonte(9), TEXTO);
    relogio_->setObjectName(QStringLiteral("relogio"));
    relogio_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    direita->addWidget(relogio_);
    auto* pasta = new QHBoxLayout;
    pasta->setSpacing(6);
    pasta->addStretch(1);
    QLabel* titulo_pasta = rotulo(QStringLiteral("Pasta padrão:"), rod, fonte(8), TEXTO_FRACO);
    titulo_pasta->setObjectName(QStringLiteral("rotulo_pasta"));
    pasta->addWidget(titulo_pasta);
    // A long path is cut in the middle: its start and its last folder stay readable.
    auto* caminho = new RotuloReduzido(pasta_destino_, Qt::ElideMiddle, rod);
    caminho->setFont(fonte(8));
    colorir_rotulo(caminho, TEXTO_FRACO);
    caminho->setMaximumWidth(460);
    // Held as a plain QLabel, but definir_pasta_destino casts it back to RotuloReduzido, so it
    // must stay of that type; the same goes for sistema_ and texto_sistema.
    rotulo_pasta_ = caminho;
    rotulo_pasta_->setObjectName(QStringLiteral("pasta_destino"));
    pasta->addWidget(rotulo_pasta_, 1);
    pasta->addWidget(botao_plano(rod, QStringLiteral("Alterar"), [this] { escolher_pasta(); }, false, 8));
    direita->addLayout(pasta);
    direita->addStretch(1);
    l->addLayout(direita);
    raiz->addWidget(rod);
}

// Tests from the widest down, so the first match wins: 1920 gives 6, 1600 gives 5, 1366 gives 4.
// The result must stay above zero, because construir_cartoes divides by it.
int Aplicativo::colunas_para_largura(int largura) {
    if (largura >= 1800) return 6;
    if (largura >= 1500) return 5;
    return 4;
}

void Aplicativo::construir_cartoes() {
    ++construcoes_;
    const bool contabil = modulo_ == QStringLiteral("contabil");
    // Rebuilt from scratch: the old area goes with all its children.
    if (QWidget* velho = pagina_inicial_->takeWidget()) velho->deleteLater();
    // Has no parent while it is being filled; setWidget at the end hands it to the scroll area,
    // which then owns it.
    area_cartoes_ = new QWidget;
    area_cartoes_->setObjectName(QStringLiteral("area_cartoes"));
    pintar_fundo(area_cartoes_, FUNDO);
    auto* l = new QVBoxLayout(area_cartoes_);
    l->setContentsMargins(26, 10, 26, 20);
    l->setSpacing(0);
    const QColor cor_secao = contabil ? VERDE : SECAO;
    for (const DefSecao& s : contabil ? secoes_contabil() : secoes_juridico()) {
        QString titulo = u(s.titulo);
        if (titulo.endsWith(QStringLiteral("em "))) titulo += u(DATA_REFORMA);
        l->addSpacing(14);
        auto* cab = new QHBoxLayout;
        cab->setSpacing(10);
        QLabel* rt = rotulo(titulo.toUpper(), area_cartoes_, fonte(8, true), cor_secao);
        rt->setObjectName(QStringLiteral("secao"));
        cab->addWidget(rt);
        cab->addWidget(linha(area_cartoes_, BORDA), 1, Qt::AlignVCenter);
        l->addLayout(cab);
        l->addSpacing(8);
        auto* grade = new QGridLayout;
        grade->setContentsMargins(0, 0, 0, 0);
        grade->setHorizontalSpacing(10);
        grade->setVerticalSpacing(10);
        // Equal stretch gives the columns equal shares of the spare width.
        for (int c = 0; c < colunas_; ++c) grade->setColumnStretch(c, 1);
        int i = 0;
        for (const DefCartao& c : s.cartoes) {
            const QString abre = u(c.abre);
            std::function<void()> comando;
            // The key's first character picks the command: "@converter" opens the screen
            // "converter", "!abrir_documento" the file dialog, and anything else is passed on as a
            // tool key. A new "!" action needs its own branch here, or it would be treated as a
            // tool. The lambdas copy the key because they outlive this loop.
            if (abre.startsWith('@')) comando = [this, nome = abre.mid(1)] { abrir_nomeada(nome); };
            else if (abre == QStringLiteral("!abrir_documento")) comando = [this] { abrir_documento(); };
            else comando = [this, abre] { _ferramenta(abre); };
            const Ferramenta* f = registro_de_ferramentas().procurar(abre);
            // The section's own texts win, then those of the tool's declaration; a key with
            // neither still gets a card, with the key as its title and no icon or description.
            const CartaoFerramenta def = c.titulo ? CartaoFerramenta{u(c.icone), u(c.titulo), u(c.descricao)}
                                                  : (f ? f->cartao : CartaoFerramenta{{}, abre, {}});
            auto* cartao = new Cartao(area_cartoes_, def.icone, def.titulo, def.descricao, std::move(comando),
                                                 238, 96, contabil);
            // An unavailable tool keeps a working card: the click still reaches _ferramenta, which
            // explains instead of opening.
            if (f && !f->disponivel()) {
                cartao->setToolTip(INDISPONIVEL);
                cartao->marcar_indisponivel(MARCA_INDISPONIVEL);
            }
            cartao->setObjectName(QStringLiteral("cartao:") + abre);
            // Fills row by row: with 5 columns, the card at index 7 goes to row 1, column 2, both
            // counted from zero.
            grade->addWidget(cartao, i / colunas_, i % colunas_);
            ++i;
        }
        // Empty cells of the last row keep their share, so every section's columns line up.
        for (; i % colunas_ != 0 || i < colunas_; ++i) {
            // With 4 columns and 7 cards, one filler goes to row 1, column 3; with 6 columns and 4
            // cards, two fillers complete the only row.
            auto* vazio = new QWidget(area_cartoes_);
            vazio->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
            vazio->setMinimumWidth(160);
            grade->addWidget(vazio, i / colunas_, i % colunas_);
        }
        l->addLayout(grade);
    }
    l->addStretch(1);
    // Comes after the layout is complete, since a scroll area expects its widget to have its
    // layout by the time it is set.
    pagina_inicial_->setWidget(area_cartoes_);
}

// ---- State -------------------------------------------------------------------------

void Aplicativo::definir_pasta_destino(const QString& pasta) {
    pasta_destino_ = pasta;
    static_cast<RotuloReduzido*>(rotulo_pasta_)->definir_texto(pasta);
}

QWidget* Aplicativo::visivel() const { return pilha_layout_->currentWidget(); }
QString Aplicativo::texto_relogio() const { return relogio_->text(); }
QString Aplicativo::texto_sistema() const { return static_cast<RotuloReduzido*>(sistema_)->texto_completo(); }

void Aplicativo::atualizar_relogio() { relogio_->setText(agora_por_extenso()); }

// ---- Page stack --------------------------------------------------------------------

void Aplicativo::mostrar(QWidget* w) {
    pilha_layout_->setCurrentWidget(w);
    w->show();
}

// Also brings an open page back to the front: with A, B, C stacked, opening A gives B, C, A.
// Removing it first keeps each page in the list once, and the indexOf test keeps it from entering
// the layout twice. A null page, or a call during shutdown, does nothing.
void Aplicativo::abrir_pagina(JanelaPadrao* pagina) {
    if (!pagina || _encerrando) return;
    pilha_.removeAll(pagina);
    pilha_.append(pagina);
    if (pilha_layout_->indexOf(pagina) < 0) pilha_layout_->addWidget(pagina);
    mostrar(pagina);
    setWindowTitle(APP_NOME + QStringLiteral(" — ") + pagina->titulo());
}

void Aplicativo::fechar_pagina(JanelaPadrao* pagina) {
    if (_encerrando || !pagina) return;
    pilha_.removeAll(pagina);
    pilha_layout_->removeWidget(pagina);
    // Comes after the page has left both list and layout: should this call lead to esquecer_pagina
    // for the same page, that finds nothing to drop and returns. The page is not touched again
    // below.
    pagina->encerrar();
    // The page closed need not be the topmost; whichever is last in the list now shows, or the
    // home page when none is left.
    if (!pilha_.isEmpty()) {
        JanelaPadrao* topo = pilha_.last();
        mostrar(topo);
        setWindowTitle(APP_NOME + QStringLiteral(" — ") + topo->titulo());
    } else {
        mostrar(pagina_inicial_);
        setWindowTitle(APP_NOME);
    }
}

void Aplicativo::esquecer_pagina(JanelaPadrao* pagina) {
    if (_encerrando || !pilha_.contains(pagina)) return;
    // Must be read before the removal, which changes what last() returns. The contains test above
    // guarantees that the list is not empty here.
    const bool era_topo = pilha_.last() == pagina;
    pilha_.removeAll(pagina);
    pilha_layout_->removeWidget(pagina);
    // A page that lay under another was not on show, so the view and the window title stay as they
    // are.
    if (!era_topo) return;
    if (!pilha_.isEmpty()) {
        mostrar(pilha_.last());
        setWindowTitle(APP_NOME + QStringLiteral(" — ") + pilha_.last()->titulo());
    } else {
        mostrar(pagina_inicial_);
        setWindowTitle(APP_NOME);
    }
}

// ---- Commands ----------------------------------------------------------------------

void Aplicativo::trocar_modulo(const QString& chave) {
    // Choosing the current module again would only rebuild the same cards. The next test lets no
    // other key into modulo_, and atualizar_abas and construir_cartoes count on its being one of
    // these two.
    if (chave == modulo_) return;
    if (chave != QStringLiteral("juridico") && chave != QStringLiteral("contabil")) return;
    modulo_ = chave;
    atualizar_abas();
    construir_cartoes();
}

void Aplicativo::escolher_pasta() {
    const QString p = dialogo_escolher_pasta(this, QStringLiteral("Pasta padrão de trabalho"), pasta_destino_);
    // An empty answer keeps the current folder.
    if (!p.isEmpty()) definir_pasta_destino(p);
}

void Aplicativo::_ferramenta(const QString& chave) {
    const Ferramenta* f = registro_de_ferramentas().procurar(chave);
    // Stops only tools that are registered but not available; a key the registry does not know
    // goes on to JanelaTarefa.
    if (f && !f->disponivel()) {
        mostrar_informacao(INDISPONIVEL, this);
        return;
    }
    new JanelaTarefa(this, chave, pasta_destino_);
}

// Lists the "juridico" sections first, then the "contabil" ones, in the order of the page and with
// repeated keys kept, so the length is the number of cards, not of different tools.
QStringList chaves_dos_cartoes() {
    QStringList r;
    for (const auto* secoes : {&secoes_juridico(), &secoes_contabil()})
        for (const DefSecao& s : *secoes)
            for (const DefCartao& c : s.cartoes) r << QString::fromUtf8(c.abre);
    return r;
}

void Aplicativo::abrir_nomeada(const QString& nome) {
    // False means that no opener is registered under this name, and only then does the message
    // appear.
    if (abrir_tela(nome, pasta_destino_)) return;
    mostrar_informacao(QStringLiteral("Esta tela ainda não está disponível nesta versão do programa."), this);
}

void Aplicativo::abrir_documento() {
    const QString filtros = QStringLiteral(
        "Documentos (*.md *.markdown *.txt *.pdf);;PDF (*.pdf);;Markdown (*.md *.markdown *.txt);;Todos os arquivos (*.*)");
    const QString c = dialogo_abrir_arquivo(this, QStringLiteral("Escolha o documento"), pasta_destino_,
                                                   filtros_de_dialogo(filtros));
    if (!c.isEmpty()) abrir_leitor(c);
}

// ---- Window size and closing -------------------------------------------------------

void Aplicativo::dimensionar() {
    QScreen* tela = screen() ? screen() : QGuiApplication::primaryScreen();
    if (!tela) {
        showMaximized();
        return;
    }
    const QRect g = tela->availableGeometry();
    const QRect todo = tela->geometry();
    // The minimum shrinks on small screens so that the window still fits: 1366x768 gives 1024x700,
    // while 1024x600 gives 984x540.
    setMinimumSize(std::min(1024, todo.width() - 40), std::min(700, todo.height() - 60));
    setGeometry(g.x(), g.y(), todo.width(), todo.height() - 60);
    showMaximized();
}

void Aplicativo::encerrar_programa() {
    _encerrando = true;
    // No clock tick is wanted once shutdown has begun; the window itself still exists until the
    // caller deletes it.
    temporizador_->stop();
    // Runs still going stop first, and their outside programs with them: only then do
    // their temporary folders go.
    encerrar_trabalhos();
    try {
        limpar_temporarios();
    } catch (...) {
        // Nothing to do: a folder that cannot be deleted stays behind.
    }
}

// Asks every page before anything is stopped. The first refusal cancels the close with _encerrando
// still false, so the window and its pages go on working.
void Aplicativo::closeEvent(QCloseEvent* e) {
    // A page with unsaved work asks first, topmost first.
    for (qsizetype i = pilha_.size() - 1; i >= 0; --i)
        if (!pilha_.at(i)->confirmar_fechamento()) {
            e->ignore();
            return;
        }
    encerrar_programa();
    e->accept();
}

// ---- Entry -------------------------------------------------------------------------

int executar_aplicativo(const QString& arquivo) {
    instalar_traducoes();
    instalar_fontes();
    QApplication::setQuitOnLastWindowClosed(true);
    auto* janela = new Aplicativo;
    // The window is sized and shown before the file opens, so a reader that opens as a page finds
    // it ready.
    janela->dimensionar();
    if (!arquivo.isEmpty()) abrir_leitor(arquivo);

    // Start-up measurement: report the time from process start to the first frame
    // painted, then close.
    if (qEnvironmentVariableIsSet("ARQUEDOC_MEDIR_INICIO")) janela->installEventFilter(new MedidorInicio(janela));

    const int r = QApplication::exec();
    // Deleted after the event loop has ended and before the check below, so the window's
    // destructor runs on both ways out.
    delete janela;
    if (trabalhos_em_andamento() > 0) {
        // Running workers are cut off with the process: no static destruction
        // while they still hold references to it.
        std::fflush(nullptr);
        // Ends the process without running static destructors or flushing the C streams, which is
        // why the flush comes first.
        std::_Exit(r);
    }
    return r;
}

}  // namespace arquedoc
