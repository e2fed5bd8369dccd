#pragma once
// The results list: what an operation produced, with sizes; view, print, copy or
// locate the selected file.
#include "app/ui/pagina.h"

#include <QString>
#include <QStringList>

class QListWidget;

namespace arquedoc {

class JanelaResultado : public JanelaPadrao {
    Q_OBJECT
public:
    JanelaResultado(QWidget* pai, const QStringList& arquivos, const QString& titulo = QStringLiteral("Concluído"));

    QListWidget* lista() const { return lista_; }
    const QStringList& arquivos() const { return arquivos_; }
    QString subtitulo() const { return subtitulo_; }
    // The selected file, or the first when nothing is selected; empty for an empty list.
    QString selecionado() const;
    void selecionar(int indice);

    void visualizar();
    void imprimir();
    void salvar_em_outra_pasta();
    void abrir_pasta();

    // "  <name>      (<k> KB)"
    static QString texto_da_entrada(const QString& caminho);

private:
    QStringList arquivos_;
    QString subtitulo_;
    QListWidget* lista_ = nullptr;
};

}  // namespace arquedoc
