/*
 * Declares two pages built on JanelaPadrao, one around a table of contracts and one around a table
 * of time entries with its input fields. Both take a parent and an optional folder, offer their
 * actions as public methods, and hand out their widgets through const accessors, so outside code
 * can read and fill them directly.
 */
#pragma once
// Fee contracts and the timesheet screens.
#include "app/ui/pagina.h"

class QCheckBox;
class QLineEdit;
class QTableWidget;

namespace arquedoc {

class JanelaHonorarios : public JanelaPadrao {
    Q_OBJECT
public:
    JanelaHonorarios(QWidget* pai, const QString& pasta_padrao = {});

    void recarregar();
    void novo();
    void lancar();
    void baixar();
    void resultado();
    void remover();
    void exportar();
    QTableWidget* tabela() const { return tabela_; }

private:
    QString selecionado();  // the contract's id, or a warning and empty
    QString pasta_;
    QTableWidget* tabela_ = nullptr;
};

class JanelaTimesheet : public JanelaPadrao {
    Q_OBJECT
public:
    JanelaTimesheet(QWidget* pai, const QString& pasta_padrao = {});

    void recarregar();
    void lancar();
    void remover();
    void exportar();
    QTableWidget* tabela() const { return tabela_; }
    QLineEdit* campo(const QString& rotulo) const;  // "Data", "Cliente", "Processo", "Tarefa", "Horas", "Valor/hora"
    QCheckBox* faturavel() const { return faturavel_; }

private:
    QString pasta_;
    // One input for each label listed at campo(), null until assigned.
    QLineEdit *data_ = nullptr, *cliente_ = nullptr, *processo_ = nullptr, *tarefa_ = nullptr, *horas_ = nullptr,
              *valor_ = nullptr;
    QCheckBox* faturavel_ = nullptr;
    QTableWidget* tabela_ = nullptr;
};

}  // namespace arquedoc
