/*
 * Declares the window that walks one client through a closing; its view is reloaded from the
 * register, while the list of chosen files lives in the window until a closing succeeds.
 */
#pragma once
// The monthly closing checklist of one client and competence.
#include "app/ui/pagina.h"

#include <QStringList>

class QComboBox;
class QLabel;
class QLineEdit;
class QTableWidget;

namespace arquedoc {

class JanelaFechamento : public JanelaPadrao {
    Q_OBJECT
public:
    JanelaFechamento(QWidget* pai, const QString& pasta_padrao = {});

    void atualizar();
    void marcar(bool feito);
    void escolher_arquivos_conferidos();
    void fechar();
    void reabrir();
    void painel_de_todos();
    void editar_roteiro();

    QComboBox* cliente() const { return cliente_; }
    QLineEdit* campo_competencia() const { return competencia_; }
    QTableWidget* tabela() const { return tabela_; }
    // Returns the label's rich text, markup included.
    QString linha_de_estado() const;
    const QStringList& arquivos() const { return arquivos_; }

private:
    void carregar_clientes_ativos();
    QString pasta_;
    QComboBox* cliente_ = nullptr;
    QLineEdit* competencia_ = nullptr;
    QLabel* estado_ = nullptr;
    QTableWidget* tabela_ = nullptr;
    // Paths for the next certificate; replaced by a new choice, cleared after a registered
    // closing.
    QStringList arquivos_;
};

}  // namespace arquedoc
