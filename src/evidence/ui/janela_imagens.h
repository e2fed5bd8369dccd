#pragma once
// "Imagens para PDF": photos and screenshots in an ordered list, each classified and
// enhanced when added, with its caption; the PDF is built on a worker.
#include "app/ui/pagina.h"
#include "evidence/imagens.h"

#include <QString>
#include <vector>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QProgressBar;
class QTableWidget;

namespace arquedoc {

class JanelaImagens : public JanelaPadrao {
    Q_OBJECT
public:
    JanelaImagens(QWidget* pai, const QString& pasta_padrao = {});

    const std::vector<ItemImagem>& itens() const { return itens_; }
    QTableWidget* tabela() const { return tabela_; }
    QLineEdit* legenda() const { return legenda_; }
    QComboBox* tipo() const { return tipo_; }
    QLineEdit* titulo() const { return titulo_; }
    QComboBox* perfil() const { return perfil_; }
    QComboBox* por_pagina() const { return por_pagina_; }
    QCheckBox* indice() const { return indice_; }
    QCheckBox* hash() const { return hash_; }
    QCheckBox* dividir() const { return dividir_; }
    QCheckBox* certidao() const { return certidao_; }
    bool trabalhando() const { return trabalhando_; }

    // Loads the files not yet in the list, in order; folders and .zip archives give
    // their images. Files that fail are warned about, one by one.
    void adicionar(const QStringList& caminhos);
    void adicionar_imagens();  // the dialog
    void adicionar_pasta();    // the dialog
    void remover();
    void limpar();
    void mover(int passo);     // -1 up, +1 down
    void ordenar_por_data();
    void ordenar_por_nome();
    void selecionar(int linha);
    void trocar_tipo(const QString& tipo);
    void aplicar_a_todas();
    void gerar();                          // asks where to save
    void gerar_em(const QString& caminho); // the run itself

Q_SIGNALS:
    void pdf_concluido(bool sucesso);

private:
    void reconstruir(int selecionada = -1);
    void atualizar_rodape();
    int linha_atual() const;

    std::vector<ItemImagem> itens_;
    QString pasta_padrao_;
    bool trabalhando_ = false;
    QTableWidget* tabela_ = nullptr;
    QLineEdit* legenda_ = nullptr;
    QComboBox* tipo_ = nullptr;
    QLineEdit* titulo_ = nullptr;
    QComboBox* perfil_ = nullptr;
    QComboBox* por_pagina_ = nullptr;
    QCheckBox* indice_ = nullptr;
    QCheckBox* hash_ = nullptr;
    QCheckBox* dividir_ = nullptr;
    QCheckBox* certidao_ = nullptr;
    QProgressBar* barra_ = nullptr;
};

}  // namespace arquedoc
