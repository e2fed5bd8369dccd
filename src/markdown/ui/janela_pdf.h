#pragma once
// The PDF reader: one page at a time on a dark stage, zoom, paging, search with
// highlighted matches, copy a page's text, save a copy, open the folder, print.
// Pages are rendered off the window thread and a few rendered pages are kept, so
// paging and zoom stay responsive on long documents.
#include "app/ui/pagina.h"

#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

class QLabel;
class QLineEdit;
class QScrollArea;

namespace arquedoc {

class JanelaPDF : public JanelaPadrao {
    Q_OBJECT
public:
    JanelaPDF(QWidget* pai, const QString& caminho);
    ~JanelaPDF() override;

    struct Palavra {
        QString texto;
        double x0 = 0, x1 = 0, top = 0, bottom = 0;
    };
    struct Ocorrencia {
        int pagina = 0;
        Palavra palavra;
    };

    // State, as the screen shows it.
    bool aberto() const;
    int paginas() const { return paginas_; }
    int pagina_atual() const { return pagina_; }  // 0-based
    double escala() const { return escala_; }
    const std::vector<Ocorrencia>& ocorrencias() const { return ocorrencias_; }
    int ocorrencia_atual() const { return atual_; }
    QString rotulo_pagina() const;
    QString rotulo_ocorrencias() const;
    // The rendered image of the current page at the current scale, when ready.
    QImage imagem_atual() const;
    // Scroll position of the canvas (vertical, in pixels).
    int rolagem() const;

    // Actions.
    void zoom(double passo);
    void pagina_anterior();
    void proxima_pagina();
    void ir_para_pagina(int indice);
    // Within single words; a term between quotation marks is a phrase across words.
    void buscar(const QString& termo);
    // Searches and then stays on the given page: its first match becomes the current
    // one (the folder search opens an occurrence this way).
    // Phrases are matched across words here.
    void buscar_na_pagina(const QString& termo, int pagina);
    void definir_termo(const QString& termo);  // fills the search field only
    void proxima_ocorrencia();
    void ocorrencia_anterior();
    void copiar_texto();
    void salvar_como();
    void abrir_pasta();
    void imprimir();
    // Blocks until the current page's image is ready (tests and printing).
    bool esperar_desenho(int ms = 10000);

protected:
    bool eventFilter(QObject* objeto, QEvent* evento) override;

private:
    class Tela;
    struct Renderizador;
    void redesenhar();
    void pedir(int pagina, double escala);
    void recebido(int pagina, double escala, const QImage& imagem, bool pulada);
    void ir_para_ocorrencia(int i);
    void procurar(const QString& termo, bool frases);
    void carregar_textos();
    QSizeF tamanho_pagina(int pagina) const;

    QString caminho_;
    struct Documento;
    std::unique_ptr<Documento> doc_;
    std::shared_ptr<Renderizador> renderizador_;
    int paginas_ = 0;
    int pagina_ = 0;
    double escala_ = 1.15;
    std::vector<Ocorrencia> ocorrencias_;
    int atual_ = -1;
    bool textos_carregados_ = false;
    QStringList textos_;
    std::vector<std::vector<Palavra>> palavras_;
    std::vector<QSizeF> tamanhos_;

    // Rendered pages, most recent last.
    struct Guardada {
        int pagina;
        double escala;
        QImage imagem;
    };
    QList<Guardada> cache_;
    QList<QPair<int, double>> pedidos_;

    Tela* tela_ = nullptr;
    QScrollArea* rolagem_ = nullptr;
    QLineEdit* campo_busca_ = nullptr;
    QLabel* rotulo_ocorrencias_ = nullptr;
    QLabel* rotulo_pagina_ = nullptr;
};

}  // namespace arquedoc
