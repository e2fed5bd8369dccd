#pragma once
// The page base of every screen. There are no floating windows: building a page
// pushes it onto the main window's page stack and shows it; destroy() pops it and
// shows the previous page exactly as it was left.
#include <QString>
#include <QWidget>
#include <functional>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace arquedoc {

class JanelaPadrao : public QWidget {
    Q_OBJECT
public:
    // The parent is accepted and ignored: every page lives in the content area.
    JanelaPadrao(QWidget* pai, const QString& titulo, const QString& subtitulo = {},
                 const QString& etiqueta = {}, int largura = 0, int altura = 0);
    ~JanelaPadrao() override;

    // A flat button in the left group, or the right one; returned for later changes.
    QPushButton* acao(const QString& texto, std::function<void()> comando, bool destaque = false,
                      bool direita = false);
    void separador_acoes(bool direita = false);

    // The body in which the screen builds its content.
    QWidget* corpo() const;
    QVBoxLayout* layout_corpo() const;

    // The status line (detalhe_rodape).
    void definir_status(const QString& texto);
    QString status() const;

    // A one-line band under the action bar, closed with its "×": the summary of the
    // run that opened this page, which the page would otherwise hide.
    void mostrar_resumo(const QString& texto);
    QString resumo() const;  // empty when the band is closed

    void definir_subtitulo(const QString& texto);
    QString titulo() const;
    // With a text, sets the main window's title; returns the page's own title.
    QString title(const QString& texto = {});

    // Closes the page (the "Voltar" link and every "Fechar" button call this), when
    // the page agrees.
    void destroy();
    // Asked before the page closes and before the main window closes: a page holding
    // unsaved work asks the user; false keeps it open.
    virtual bool confirmar_fechamento() { return true; }
    // Runs the event loop until the panel is destroyed (in-page modal panels).
    void wait_window(QWidget* painel = nullptr);
    void lift();

    // Removes the widgets for real; only the page stack calls it.
    void encerrar();

private:
    struct Impl;
    Impl* d;
};

}  // namespace arquedoc
