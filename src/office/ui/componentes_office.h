#pragma once
// What the register screens share: the entry panel over the page, file dialogs that
// tests can answer, and tables whose rows carry the identity of their record, so a
// sorted or filtered table still acts on the record the user selected.
#include <QColor>
#include <Qt>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

class QAbstractItemView;
class QTableWidget;
class QWidget;

namespace arquedoc {

class JanelaPadrao;

struct CampoPainel {
    QString rotulo;
    QString valor;  // initial text
};

// A panel over the page with a bold title, an optional hint, one labelled field per
// datum, an optional note in the warning colour and "Confirmar" (or the `confirmar`
// text; also Enter) / "Cancelar" (also Escape); waits for the answer.
// Gives every field's text trimmed, or nothing on cancel.
std::optional<QStringList> pedir_campos(JanelaPadrao* tela, const QString& titulo, const std::vector<CampoPainel>& campos,
                                        const QString& dica = {}, const QString& nota = {},
                                        const QString& confirmar_texto = QStringLiteral("Confirmar"));
// Tests answer panels instead of showing them: (title, initial values) → answer.
using InterceptadorPaineis = std::function<std::optional<QStringList>(const QString& titulo, const QStringList& valores)>;
void _interceptar_paineis(InterceptadorPaineis interceptador);

// Save and open dialogs; tests answer them with (title, suggested path) → chosen path.
QString escolher_destino(QWidget* pai, const QString& titulo, const QString& sugerido, const QString& filtro);
QString escolher_arquivo(QWidget* pai, const QString& titulo, const QString& pasta, const QString& filtro);
// A register's spreadsheet export: asks where to save it, writes it with `gravar` and
// shows it in the results list under `titulo_resultados`; a failure is shown in a box
// and nothing opens.
void exportar_planilha(QWidget* pai, const QString& titulo, const QString& sugerido,
                       const std::function<void(const QString&)>& gravar, const QString& titulo_resultados);
QStringList escolher_arquivos(QWidget* pai, const QString& titulo, const QString& pasta, const QString& filtro);
using InterceptadorDialogos = std::function<QStringList(const QString& titulo, const QString& sugerido)>;
void _interceptar_dialogos(InterceptadorDialogos interceptador);

// A read-only table, whole rows selected, sortable by its headers.
QTableWidget* nova_tabela(QWidget* pai, const QStringList& colunas, bool varias = false);
// One row from texts, its record's identity kept in the first cell; columns listed in
// `direita` are right-aligned. Call with sorting off (preencher_tabela does).
void acrescentar_linha(QTableWidget* t, const QStringList& textos, const QString& identidade,
                       const std::vector<int>& direita = {});
// Refills the table, keeping the sort the user chose.
void preencher_tabela(QTableWidget* t, const std::function<void()>& preencher);
void colorir_linha(QTableWidget* t, int linha, const QColor& fundo, const QColor& texto = {});
// The item role holding a row's record identity, in tables and in models.
constexpr int PAPEL_IDENTIDADE = Qt::UserRole + 1;
// Identities of the selected rows, in the order shown.
QStringList identidades_selecionadas(const QTableWidget* t);
QStringList identidades_selecionadas(const QAbstractItemView* v);
QString identidade_da_linha(const QTableWidget* t, int linha);

// The default folder of a register screen: the one given, else Downloads.
QString pasta_ou_downloads(const QString& pasta);

}  // namespace arquedoc
