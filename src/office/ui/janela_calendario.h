#pragma once
// The obligations calendar of a competence and the clients screen it opens.
#include "app/ui/pagina.h"
#include "office/calendario.h"

#include <functional>
#include <vector>

class QComboBox;
class QLineEdit;
class QTableView;
class QTableWidget;

namespace arquedoc {

// The calendar's rows as a model: a big office has tens of thousands of rows, which
// a view draws only as far as they are visible.
class ModeloCalendario;

class JanelaCalendario : public JanelaPadrao {
    Q_OBJECT
public:
    JanelaCalendario(QWidget* pai, const QString& pasta_padrao = {});

    void atualizar();              // recomputes for the competence typed
    void marcar_transmitida();     // asks for the protocol
    void voltar_para_pendente();
    void abrir_clientes();
    void abrir_matriz();
    void exportar();

    QLineEdit* campo_competencia() const { return competencia_; }
    QComboBox* filtro() const { return filtro_; }
    QTableView* tabela() const { return tabela_; }
    const std::vector<LinhaCalendario>& linhas() const { return linhas_; }
    int linhas_visiveis() const;

private:
    void redesenhar();
    QString pasta_;
    QLineEdit* competencia_ = nullptr;
    QComboBox* filtro_ = nullptr;
    QTableView* tabela_ = nullptr;
    ModeloCalendario* modelo_ = nullptr;
    std::vector<LinhaCalendario> linhas_;
    QString competencia_atual_;
};

class JanelaClientes : public JanelaPadrao {
    Q_OBJECT
public:
    JanelaClientes(QWidget* pai, const QString& pasta_padrao = {}, std::function<void()> ao_fechar = {});
    ~JanelaClientes() override;

    void recarregar();
    void acrescentar();
    void alterar();
    void ativar_ou_desativar();
    void remover();
    void importar();
    void concluir();

    QLineEdit* campo_nome() const { return nome_; }
    QLineEdit* campo_cnpj() const { return cnpj_; }
    QComboBox* campo_regime() const { return regime_; }
    QTableWidget* tabela() const { return tabela_; }

private:
    void preencher_do_selecionado();
    const Registro_json* selecionado() const;
    QString pasta_;
    std::function<void()> ao_fechar_;
    QLineEdit* nome_ = nullptr;
    QLineEdit* cnpj_ = nullptr;
    QComboBox* regime_ = nullptr;
    QTableWidget* tabela_ = nullptr;
    Registro_json clientes_ = Registro_json::array();
    bool fechou_ = false;
};

}  // namespace arquedoc
