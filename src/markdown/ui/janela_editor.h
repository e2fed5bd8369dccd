#pragma once
// The Markdown editor: plain text with a small formatting bar, a preview in the
// Markdown viewer and export to PDF. A page of the main window like every screen.
#include "app/ui/pagina.h"

#include <QString>
#include <functional>

class QKeyEvent;
class QTextEdit;

namespace arquedoc {

class JanelaEditor : public JanelaPadrao {
    Q_OBJECT
public:
    // Throws Erro when the given file cannot be read.
    JanelaEditor(QWidget* pai, const QString& caminho = {});

    const QString& caminho() const { return caminho_; }
    bool alterado() const { return alterado_; }
    QString texto() const;
    QTextEdit* area() const { return area_; }

    // The buttons and keys.
    bool salvar();
    bool salvar_como();
    void abrir();
    void visualizar();
    void salvar_em_pdf();
    void titulo_nivel(int nivel);
    void negrito() { envolver(QStringLiteral("**")); }
    void italico() { envolver(QStringLiteral("*")); }
    void lista();
    void tabela();

    // What the discard question answers: go on or stay.
    bool _confirmar_descarte();
    bool confirmar_fechamento() override;

    // Tests answer the dialogs: the path a file dialog would give (empty = cancelled),
    // and the yes/no/cancel question (0 yes, 1 no, 2 cancel).
    using Escolha = std::function<QString(const QString& titulo)>;
    static void _interceptar_dialogos(Escolha escolha);
    static void _interceptar_descarte(std::function<int()> resposta);

    // The preview file ("previa_editor.md" in this run's private temporary folder).
    static QString caminho_previa();

protected:
    bool eventFilter(QObject* alvo, QEvent* evento) override;

private:
    bool tecla_do_editor(QKeyEvent* k);
    void _carregar(const QString& caminho);
    void gravar();
    void envolver(const QString& marca);
    void inserir_no_inicio_da_linha(const QString& prefixo);
    void modificado();
    void atualizar_status();

    QString caminho_;
    bool alterado_ = false;
    QTextEdit* area_ = nullptr;
};

}  // namespace arquedoc
