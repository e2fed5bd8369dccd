#pragma once
// The court notices screen: notices read from PDFs, the deadline the user informs for
// each and how near it is. A damaged register is said on the page, never shown as an
// empty list.
#include "app/ui/pagina.h"
#include "legal/intimacoes.h"

#include <memory>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class QWidget;

namespace arquedoc {

class Destinatario;
// The register's rows as a model: a view draws only what is visible, so ten thousand
// notices open and filter at once.
class ModeloIntimacoes;

class JanelaIntimacoes : public JanelaPadrao {
    Q_OBJECT
public:
    JanelaIntimacoes(QWidget* pai, const QString& pasta_padrao = {});
    ~JanelaIntimacoes() override;

    void abrir();            // reads the register on a worker; aberta() when shown
    void recarregar();       // reads the register again and recomputes the alerts
    void ler();              // "Ler intimações...": reads on a worker, then registers
    void informar_prazo();   // the panel of the selected notice
    void marcar_cumprida();
    void reabrir();
    void exportar();
    void restaurar_anterior();  // offered when the register is damaged

    bool abrindo() const { return abrindo_; }
    bool lendo() const { return lendo_; }
    bool registro_danificado() const { return danificado_; }
    QTableView* tabela() const { return tabela_; }
    QLineEdit* campo_filtro() const { return filtro_; }
    QComboBox* filtro_situacao() const { return situacao_; }
    const std::vector<LinhaIntimacao>& linhas() const { return linhas_; }
    int linhas_visiveis() const;
    // The register position of the visible row, or -1.
    int indice_da_linha(int linha) const;

Q_SIGNALS:
    void aberta();
    void leitura_concluida();

private:
    void redesenhar();
    void mostrar_linhas(std::vector<LinhaIntimacao> linhas);
    void mostrar_danificado(const QString& erro);
    void selecionar_indice(int indice);
    const LinhaIntimacao* selecionada() const;
    void mudar_situacao(const QString& situacao);
    void aplicar(int indice, const nlohmann::ordered_json& registro);
    void concluir_leitura(const std::vector<IntimacaoLida>& lidas, const QStringList& falhas,
                          const std::optional<ResultadoRegistro>& r, const QString& erro);

    QString pasta_;
    std::vector<LinhaIntimacao> linhas_;
    bool abrindo_ = false;
    bool lendo_ = false;
    bool danificado_ = false;
    QLineEdit* filtro_ = nullptr;
    QComboBox* situacao_ = nullptr;
    QTableView* tabela_ = nullptr;
    ModeloIntimacoes* modelo_ = nullptr;
    QWidget* faixa_danificado_ = nullptr;
    QLabel* texto_danificado_ = nullptr;
    QWidget* conteudo_ = nullptr;
    std::vector<QPushButton*> acoes_registro_;
    QPushButton* botao_ler_ = nullptr;
    std::shared_ptr<Destinatario> destinatario_;
};

}  // namespace arquedoc
