#pragma once
// The task screen shared by every catalogued tool: 1. origin, 2. options,
// 3. output; "EXECUTAR" validates, builds the call and runs it on a worker.
#include "app/catalogo.h"
#include "app/registro.h"
#include "app/ui/pagina.h"
#include "comum/execucao.h"

#include <QColor>
#include <QMap>
#include <QString>
#include <QStringList>
#include <any>
#include <functional>
#include <memory>

class QComboBox;
class QCheckBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QBoxLayout;
class QVBoxLayout;

namespace arquedoc {

class JanelaTarefa : public JanelaPadrao {
    Q_OBJECT
public:
    // `registro` defaults to the registry of every built tool.
    JanelaTarefa(QWidget* pai, const QString& chave, const QString& pasta_padrao = {},
                 const Registro* registro = nullptr);
    ~JanelaTarefa() override;

    const QString& chave() const { return chave_; }
    const EntradaCatalogo* config() const { return config_; }
    QString pasta_padrao() const { return pasta_padrao_; }
    const QStringList& arquivos() const { return arquivos_; }
    QString origem_visivel() const { return origem_visivel_; }
    QString texto_origem() const;  // what the origin box shows
    QString destino() const;
    void definir_destino(const QString& caminho);
    bool _trabalhando() const { return trabalhando_; }

    // ---- Origin --------------------------------------------------------------------
    // As if chosen in the dialogs: several files are appended without duplicates,
    // a single-file tool takes the first one.
    void adicionar_arquivos(const QStringList& caminhos);
    void escolher_arquivo(const QString& caminho);
    void remover_selecionado();
    void mover_selecionado(int sentido);  // -1 up, +1 down
    int selecionado() const;
    void selecionar(int linha);
    // Folder origins: a folder, or an archive opened on the window thread.
    void _usar_pasta(const QString& pasta, const QString& observacao = {});
    void usar_compactado(const QString& arquivo);
    // The dialogs.
    void dialogo_adicionar();
    void dialogo_arquivo();
    void escolher_origem();
    void escolher_zip();
    void alterar_destino();
    // Files or folders dropped on the origin box.
    void soltar(const QStringList& caminhos);
    bool origem_realcada() const { return origem_realcada_; }

    void _sugerir_destino();
    void _atualizar_status();

    // ---- Options -------------------------------------------------------------------
    QWidget* area_opcoes() const { return area_opcoes_; }
    // The grid the generic builder places labels and widgets in.
    QGridLayout* grade_opcoes() const { return grade_opcoes_; }
    QLabel* _rotulo_opcao(const QString& texto, QWidget* coluna = nullptr);
    QComboBox* _combo(QWidget* container, const QStringList& valores, const QString& inicial, int largura = 24);
    QLineEdit* _campo(QWidget* container, const QString& inicial = {}, int largura = 26);
    QLabel* _nota(const QString& texto, const QColor& cor = QColor(0x6b, 0x76, 0x84));
    // Registers the value of an option: a QLineEdit, QComboBox or QCheckBox, or a reader.
    void registrar_opcao(const QString& chave, QWidget* widget);
    void registrar_opcao(const QString& chave, std::function<QString()> leitor);
    QWidget* opcao(const QString& chave) const { return widgets_opcoes_.value(chave); }
    // The widgets built from the registered tool's description.
    void construir_opcoes_padrao();
    // The same, with the last note (a caution) in the warning colour.
    void construir_opcoes_com_cautela();
    QMap<QString, QString> valores_opcoes() const;

    // ---- Run -----------------------------------------------------------------------
    Pedido pedido() const;
    void executar();
    // Stops the run in progress ("Parar"); closing the page does it too.
    void parar();
    // A progress report of the run: the status line and the bar.
    void mostrar_andamento(const Andamento& andamento);
    // Background runs still going in the process.
    static int trabalhos_em_andamento();

Q_SIGNALS:
    // After the presentation of a run (success or failure).
    void concluida();

private:
    void construir();
    void mostrar_origem(const QString& texto, bool escolhido);
    void redesenhar_lista(int selecionar);
    void _concluir(bool ok, const std::any& resultado, const QString& erro, const Pedido& pedido, bool interrompida);
    void instalar_arrasto(QWidget* alvo);
    void realcar_origem(bool realce);
    void dispor_opcoes();
    bool eventFilter(QObject* alvo, QEvent* e) override;

    QString chave_;
    const EntradaCatalogo* config_ = nullptr;
    const Registro* registro_ = nullptr;
    QString pasta_padrao_;
    QStringList arquivos_;
    QString origem_visivel_;
    QString compactado_;  // the archive a folder origin came from
    bool trabalhando_ = false;
    bool origem_realcada_ = false;
    QString estilo_origem_, estilo_origem_realcada_;

    QListWidget* lista_ = nullptr;
    QLabel* rotulo_origem_ = nullptr;
    QWidget* area_opcoes_ = nullptr;
    QGridLayout* grade_opcoes_ = nullptr;
    QVBoxLayout* layout_opcoes_ = nullptr;  // the options' column
    QVBoxLayout* layout_notas_ = nullptr;   // the notes' column
    QBoxLayout* caixa_opcoes_ = nullptr;
    QLineEdit* destino_ = nullptr;
    QProgressBar* progresso_ = nullptr;
    QPushButton* botao_parar_ = nullptr;
    QMap<QString, std::function<QString()>> leitores_;
    QMap<QString, QWidget*> widgets_opcoes_;

    // Shared with the worker: let go when the screen goes, so that nothing more is
    // posted to it; and the token that stops the run.
    std::shared_ptr<Destinatario> destinatario_;
    std::shared_ptr<Cancelamento> execucao_;
};

}  // namespace arquedoc
