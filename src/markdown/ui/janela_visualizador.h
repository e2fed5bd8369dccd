#pragma once
// The Markdown viewer: a Markdown (or plain text) file shown with headings, lists,
// quotes, code and tables; zoom, save a copy, export to PDF, print, edit.
#include "app/ui/extensoes.h"
#include "app/ui/pagina.h"
#include "markdown/renderizacao.h"

#include <QString>
#include <vector>

class QTextEdit;

namespace arquedoc {

// The Markdown editor, once it exists, registers here how to open a file in it.
void registrar_editor_de_arquivo(AbrirDocumento abrir);

class JanelaVisualizador : public JanelaPadrao {
    Q_OBJECT
public:
    JanelaVisualizador(QWidget* pai, const QString& caminho);

    const std::vector<Bloco>& blocos() const { return blocos_; }
    double fator() const { return fator_; }
    QString texto_exibido() const;
    QTextEdit* vista() const { return vista_; }
    const QString& caminho() const { return caminho_; }

    void zoom(double passo);
    void imprimir();
    void salvar_como();
    void salvar_em_pdf();
    // The export itself, to a chosen PDF path (runs on a worker).
    void exportar_para(const QString& pdf);
    void editar();

private:
    void renderizar();

    QString caminho_;
    QString texto_;
    std::vector<Bloco> blocos_;
    double fator_ = 1.0;
    QTextEdit* vista_ = nullptr;
};

}  // namespace arquedoc
