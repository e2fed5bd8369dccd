#pragma once
// The one main window: header, module tabs, footer, and between them the content
// area showing the home page or the topmost page of the stack.
#include <QList>
#include <QScrollArea>
#include <QString>
#include <QWidget>

class QLabel;
class QStackedLayout;
class QTimer;

namespace arquedoc {

class JanelaPadrao;
class Aplicativo;

// The main window, published as soon as it exists, before anything is built in it.
extern Aplicativo* APLICACAO;

// Builds the main window (published in APLICACAO), opens the file when given and
// runs the event loop until the window closes.
int executar_aplicativo(const QString& arquivo);

class Aplicativo : public QWidget {
    Q_OBJECT
public:
    Aplicativo();
    ~Aplicativo() override;

    // ---- State ---------------------------------------------------------------------
    QString pasta_destino() const { return pasta_destino_; }
    void definir_pasta_destino(const QString& pasta);
    const QList<JanelaPadrao*>& pilha_paginas() const { return pilha_; }
    QString modulo() const { return modulo_; }
    bool encerrando() const { return _encerrando; }
    QWidget* area_conteudo() const { return area_conteudo_; }
    QScrollArea* pagina_inicial() const { return pagina_inicial_; }
    // What the content area shows now: the topmost page or the home page.
    QWidget* visivel() const;
    QString texto_relogio() const;
    QString texto_sistema() const;
    // Times the card area was built (module switches).
    int construcoes_cartoes() const { return construcoes_; }
    int colunas() const { return colunas_; }

    // Grid columns for a screen width: 6 from 1800 px, 5 from 1500 px, else 4.
    static int colunas_para_largura(int largura);
    // Tool count text of a module tab: "45 ferramentas".
    static QString contagem_modulo(const QString& modulo);

    // ---- Page stack ----------------------------------------------------------------
    void abrir_pagina(JanelaPadrao* pagina);
    void fechar_pagina(JanelaPadrao* pagina);
    // Drops a page that is being deleted without passing through fechar_pagina.
    void esquecer_pagina(JanelaPadrao* pagina);

    // ---- Commands ------------------------------------------------------------------
    void trocar_modulo(const QString& chave);
    void escolher_pasta();
    void _ferramenta(const QString& chave);
    // A named screen of another subsystem; an information box when it is not there.
    void abrir_nomeada(const QString& nome);
    void abrir_converter() { abrir_nomeada(QStringLiteral("converter")); }
    void abrir_imagens() { abrir_nomeada(QStringLiteral("imagens")); }
    void abrir_modelos() { abrir_nomeada(QStringLiteral("modelos")); }
    void abrir_busca() { abrir_nomeada(QStringLiteral("busca")); }
    void abrir_honorarios() { abrir_nomeada(QStringLiteral("honorarios")); }
    void abrir_timesheet() { abrir_nomeada(QStringLiteral("timesheet")); }
    void abrir_fechamento() { abrir_nomeada(QStringLiteral("fechamento")); }
    void abrir_intimacoes() { abrir_nomeada(QStringLiteral("intimacoes")); }
    void abrir_calendario() { abrir_nomeada(QStringLiteral("calendario")); }
    void abrir_ajuda() { abrir_nomeada(QStringLiteral("ajuda")); }
    void abrir_documento();
    void editar_documento() { abrir_nomeada(QStringLiteral("editor")); }
    void markdown_para_pdf() { abrir_nomeada(QStringLiteral("markdown_para_pdf")); }

    // Sets _encerrando, deletes the temporary folders; the caller destroys the window.
    void encerrar_programa();

    // Sizes the window to the screen and shows it maximised.
    void dimensionar();

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    void construir_cabecalho(QLayout* raiz);
    void construir_abas(QLayout* raiz);
    void construir_rodape(QLayout* raiz);
    void construir_cartoes();
    void mostrar(QWidget* w);
    void atualizar_abas();
    void atualizar_relogio();

    QString pasta_destino_;
    QList<JanelaPadrao*> pilha_;
    QString modulo_ = QStringLiteral("juridico");
    bool _encerrando = false;
    QWidget* area_conteudo_ = nullptr;
    QStackedLayout* pilha_layout_ = nullptr;
    QScrollArea* pagina_inicial_ = nullptr;
    QWidget* area_cartoes_ = nullptr;
    QLabel* relogio_ = nullptr;
    QLabel* sistema_ = nullptr;
    QLabel* rotulo_pasta_ = nullptr;
    QWidget* sublinhado_[2] = {nullptr, nullptr};
    QTimer* temporizador_ = nullptr;
    int construcoes_ = 0;
    int colunas_ = 4;
};

// Every card key of the home page, both modules: tool keys, "@screen" and "!action".
QStringList chaves_dos_cartoes();

}  // namespace arquedoc
