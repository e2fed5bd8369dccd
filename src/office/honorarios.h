#pragma once
// Fee contracts: client, case, subject, contracted value, the case's outcome and the
// installments with their due dates and payments.
#include <QDate>
#include <QString>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

namespace arquedoc {

// Money as typed in the office: "1.234,56", "1234,56", "1.200" (thousands) and also
// "1234.56" (a point before one or two final digits is a decimal point, never a
// thousands separator that would multiply the amount by 100). Empty or unreadable:
// nothing. Negative, non-finite or above 100 billion: nothing.
std::optional<double> ler_valor_monetario(const QString& texto);
constexpr double VALOR_MAXIMO = 100e9;

// Contracts carry a stable `id` (given when created, or when first read), so a sorted
// table acts on the contract selected.
nlohmann::ordered_json carregar_contratos();  // Erro when the register is damaged
QString gravar_contratos(const nlohmann::ordered_json& contratos);

// "Informe o cliente." without one; an unreadable value counts as 0; an amount out of
// bounds is refused.
QString novo_contrato(const QString& cliente, const QString& processo, const QString& materia,
                      const QString& valor_texto);
// `quantidade` installments of `valor`, a month apart from `primeiro`, the day clamped
// to shorter months and the clamped day carried on.
void lancar_parcelas(const QString& id, int quantidade, double valor, const QDate& primeiro);
// Reads the three texts of the screen; Erro "Confira a quantidade, o valor e a data."
void lancar_parcelas(const QString& id, const QString& quantidade, const QString& valor, const QString& primeiro);
// Pays the first open installment in launch order with today's date; its position,
// or nothing when every installment is paid.
std::optional<int> baixar_parcela(const QString& id);
// The first open installment, for the question before paying it.
std::optional<int> parcela_em_aberto(const nlohmann::ordered_json& contrato);
void definir_resultado(const QString& id, const QString& resultado);
nlohmann::ordered_json remover_contrato(const QString& id);

struct ResumoContrato {
    double contratado = 0, recebido = 0, a_receber = 0, atrasado = 0;
    int parcelas_atrasadas = 0, percentual = 0;
    // Received at least what was contracted, and something was: a settled contract.
    bool quitado() const { return contratado > 0 && recebido + 0.005 >= contratado; }
};
ResumoContrato resumo_de_contrato(const nlohmann::ordered_json& contrato, std::optional<QDate> hoje = std::nullopt);

struct LinhaHonorarios {
    int indice = 0;
    QString id, cliente, processo, materia, resultado;
    int parcelas = 0;
    ResumoContrato resumo;
};
std::vector<LinhaHonorarios> painel_de_honorarios(const nlohmann::ordered_json& contratos,
                                                  std::optional<QDate> hoje = std::nullopt);
std::vector<LinhaHonorarios> painel_de_honorarios(std::optional<QDate> hoje = std::nullopt);

bool resultado_de_exito(const QString& resultado);
QString relatorio_honorarios(const QString& destino);

}  // namespace arquedoc
