#pragma once
// The timesheet: hours per case, client and task, billable or not, with a rate.
#include <QString>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

namespace arquedoc {

// "1,5" and "1.5" are 1.5; the hours of one entry are finite, above 0 and at most 24.
std::optional<double> ler_horas(const QString& texto);

// Entries carry a stable `id` (given when entered, or when first read).
nlohmann::ordered_json carregar_horas();  // Erro when the register is damaged

struct NovaHora {
    QString processo, cliente, tarefa;
    double horas = 0;
    QString data;  // as typed; empty: today
    double valor_hora = 0;
    bool faturavel = true;
    QString observacao;
};
// Appends and writes; Erro "Descreva a tarefa." / "Informe as horas, por exemplo 1,5." /
// a rate out of bounds. Returns the new entry.
nlohmann::ordered_json registrar_hora(const NovaHora& nova);
// The removed entry, or nothing (and nothing written) when no entry has that id.
std::optional<nlohmann::ordered_json> remover_hora(const QString& id);
// By position, as older callers name entries.
std::optional<nlohmann::ordered_json> remover_hora(int indice);

double valor_do_lancamento(const nlohmann::ordered_json& lancamento);

struct TotaisHoras {
    double horas = 0, faturavel = 0, valor = 0;
    int lancamentos = 0;
};
struct GrupoHoras {
    QString nome;
    TotaisHoras totais;
};
struct ResumoHoras {
    double total = 0, faturavel = 0, valor = 0;
    int lancamentos = 0;
    std::vector<GrupoHoras> por_processo, por_cliente, por_pessoa, por_tarefa;  // order of first appearance
};
ResumoHoras resumo_de_horas(const nlohmann::ordered_json& lancamentos);
ResumoHoras resumo_de_horas();

QString relatorio_de_horas(const QString& destino, const std::optional<nlohmann::ordered_json>& lancamentos = std::nullopt);

}  // namespace arquedoc
