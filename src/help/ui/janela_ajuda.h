#pragma once
// "Ajuda": what each function does, with its warnings, and the two PDF manuals.
#include "app/ui/pagina.h"

#include <QImage>
#include <QString>
#include <functional>
#include <optional>

class QTextEdit;

namespace arquedoc {

class Aplicativo;

// A screen's picture, or absent when none can be taken: the widget's own drawing
// (works offscreen and on Wayland), else ImageMagick's "import" of the whole screen
// cropped to it.
std::optional<QImage> capturar_janela(QWidget* tela);

struct ManualIlustrado {
    QString arquivo;
    int telas = 0;
};
// Opens the main screens one after another, photographs them and lays them out.
ManualIlustrado gerar_manual_ilustrado(Aplicativo* janela, const QString& destino,
                                       const std::function<void(const QString&)>& progresso = {});

// The pictures come from here; tests replace it to see what happens without any.
using Captura = std::function<std::optional<QImage>(QWidget*)>;
void _substituir_captura(Captura captura);

class JanelaAjuda : public JanelaPadrao {
    Q_OBJECT
public:
    JanelaAjuda(QWidget* pai, const QString& pasta_padrao);

    QTextEdit* vista() const { return vista_; }
    void gerar_manual_pdf();
    void gerar_manual_ilustrado_pdf();

    // Tests answer the save dialog (empty = cancelled).
    static void _interceptar_dialogo(std::function<QString(const QString& titulo, const QString& proposto)> escolha);

private:
    QString escolher(const QString& titulo, const QString& proposto);
    QString pasta_padrao_;
    QTextEdit* vista_ = nullptr;
};

}  // namespace arquedoc
