#pragma once
// "Modelos de documento": pick a template, fill its fields, get a PDF, a Markdown
// file or both.
#include "app/ui/pagina.h"
#include "markdown/modelos.h"

#include <QList>
#include <QString>
#include <functional>

class QComboBox;
class QLineEdit;
class QRadioButton;
class QVBoxLayout;

namespace arquedoc {

class JanelaModelos : public JanelaPadrao {
    Q_OBJECT
public:
    JanelaModelos(QWidget* pai, const QString& pasta_padrao, const QString& pasta_modelos = {});

    const QList<Modelo>& modelos() const { return modelos_; }
    int atual() const { return atual_; }
    QStringList campos() const { return campos_; }
    // The entry of a field, or null.
    QLineEdit* entrada(const QString& campo) const;
    bool gerando() const { return gerando_; }

    void carregar_modelo(int indice);
    void definir_formato(FormatoModelo f);
    FormatoModelo formato() const;
    void ver_texto();
    void abrir_pasta();
    void gerar();

    // Tests answer the save dialog (empty = cancelled).
    using Escolha = std::function<QString(const QString& titulo, const QString& proposto)>;
    static void _interceptar_dialogo(Escolha escolha);

private:
    QString pasta_padrao_;
    QString pasta_modelos_;
    QList<Modelo> modelos_;
    int atual_ = -1;
    QStringList campos_;
    QList<QLineEdit*> entradas_;
    QComboBox* lista_ = nullptr;
    QWidget* linhas_ = nullptr;
    QVBoxLayout* layout_linhas_ = nullptr;
    QRadioButton* radio_[3] = {nullptr, nullptr, nullptr};
    bool gerando_ = false;
};

}  // namespace arquedoc
