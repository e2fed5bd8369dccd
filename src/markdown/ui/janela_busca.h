#pragma once
// "Buscar na pasta do processo": index a case folder once, then search every
// document at the same time; a double click opens the document at the page.
#include "app/ui/pagina.h"
#include "markdown/busca.h"

#include <QString>
#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QLineEdit;
class QProgressBar;
class QTableWidget;

namespace arquedoc {

class Cancelamento;

class JanelaBusca : public JanelaPadrao {
    Q_OBJECT
public:
    JanelaBusca(QWidget* pai, const QString& pasta_padrao);
    ~JanelaBusca() override;

    const QString& pasta() const { return pasta_; }
    const std::optional<Indice>& indice() const { return indice_; }
    const std::vector<Ocorrencia>& resultados() const { return resultados_; }
    bool trabalhando() const { return trabalhando_; }
    QTableWidget* tabela() const { return tabela_; }
    QLineEdit* campo() const { return campo_; }
    QString texto_pasta() const;

    void escolher_pasta();
    void abrir_zip();
    void usar_pasta(const QString& pasta, const QString& observacao = {});
    void indexar();
    void buscar();
    void abrir_documento();
    void abrir_ocorrencia(int linha);

    // Tests answer the folder and file dialogs (empty = cancelled).
    static void _interceptar_dialogo(std::function<QString(const QString& titulo)> escolha);

private:
    QString pasta_padrao_;
    QString pasta_;
    QString termo_;
    std::optional<Indice> indice_;
    std::vector<Ocorrencia> resultados_;
    bool trabalhando_ = false;
    std::shared_ptr<Cancelamento> trabalho_;
    QLabel* rotulo_pasta_ = nullptr;
    QLineEdit* campo_ = nullptr;
    QTableWidget* tabela_ = nullptr;
    QProgressBar* barra_ = nullptr;
};

}  // namespace arquedoc
