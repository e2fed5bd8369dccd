#pragma once
// "Arquivos para Markdown": a queue of files, a destination folder and a batch
// conversion on a worker that writes one .md per input and opens the result.
#include "app/ui/pagina.h"

#include <QString>
#include <QStringList>

class QCheckBox;
class QLabel;
class QListWidget;
class QProgressBar;

namespace arquedoc {

class JanelaConverter : public JanelaPadrao {
    Q_OBJECT
public:
    JanelaConverter(QWidget* pai, const QString& pasta_destino);

    const QStringList& fila() const { return fila_; }
    QString destino() const;
    bool trabalhando() const { return trabalhando_; }
    QListWidget* lista() const { return lista_; }
    QProgressBar* barra() const { return barra_; }
    QCheckBox* abrir_ao_terminar() const { return abrir_; }
    QCheckBox* sobrescrever() const { return sobrescrever_; }

    // Appends the paths not yet in the queue, in order.
    void adicionar(const QStringList& caminhos);
    void adicionar_arquivos();  // the dialog
    void remover();
    void limpar();
    void alterar_destino();     // the dialog
    void definir_destino(const QString& pasta);
    void converter();

Q_SIGNALS:
    void lote_concluido();

private:
    void atualizar();

    QStringList fila_;
    bool trabalhando_ = false;
    QListWidget* lista_ = nullptr;
    QLabel* rotulo_destino_ = nullptr;
    QCheckBox* abrir_ = nullptr;
    QCheckBox* sobrescrever_ = nullptr;
    QProgressBar* barra_ = nullptr;
};

}  // namespace arquedoc
