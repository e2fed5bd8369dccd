#pragma once
// Clients, the obligations matrix per tax regime and the transmissions register, and
// the calendar they make for a competence (month of assessment, MM/AAAA).
#include <QDate>
#include <QString>
#include <QStringList>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

namespace arquedoc {

using Registro_json = nlohmann::ordered_json;

// In this order.
extern const QStringList REGIMES;

// ---- Competence --------------------------------------------------------------------

struct Competencia {
    int mes = 0;
    int ano = 0;
    QString texto() const;  // "03/2026"
};
// "3/2026", " 03/2026 " and "03/2026" are the same competence; months outside 1..12,
// years outside 1900..9999 and anything else: Erro "Informe a competência como MM/AAAA.".
Competencia ler_competencia(const QString& texto);
// The month before the one of `hoje`, the competence a screen starts with.
QString competencia_anterior(const QDate& hoje);

// ---- Clients -----------------------------------------------------------------------
// Client record: nome, cnpj, regime, ativo (absent = active) and `id`, a stable
// identity given on creation (records of older versions get one, written back, when read),
// so the screens act on a record, not on a row position, and clients without a CNPJ
// do not share transmissions or closings.

Registro_json carregar_clientes();  // Erro when the register is damaged
QString gravar_clientes(const Registro_json& clientes);
// Gives an id to every client that lacks one; true when any was given.
bool garantir_ids(Registro_json& clientes);
bool cliente_ativo(const Registro_json& cliente);
// The identity the obligation and closing keys start with: the CNPJ text, or
// "#<id>" for a client registered without one.
QString identidade_do_cliente(const Registro_json& cliente);

// Each reads the register, changes it and writes it; Erro with the user's message on
// a bad input (empty name, unknown regime, unknown id).
QString acrescentar_cliente(const QString& nome, const QString& cnpj, const QString& regime);  // → id
// Only the given fields change; an empty name or CNPJ given leaves the field as it was.
void alterar_cliente(const QString& id, const std::optional<QString>& nome, const std::optional<QString>& cnpj,
                     const std::optional<QString>& regime);
bool alternar_ativo(const QString& id);  // → the new state
Registro_json remover_cliente(const QString& id);  // → the removed record

struct ResultadoImportacao {
    int lidos = 0;
    int acrescentados = 0;
    int total = 0;
};
ResultadoImportacao importar_clientes_de_planilha(const QString& caminho);
// The regime a spreadsheet cell names ("LUCRO REAL", "simples", "mei"...).
QString regime_da_celula(const QString& celula);

// ---- Matrix and transmissions ------------------------------------------------------

const Registro_json& MATRIZ_INICIAL();
// Writes MATRIZ_INICIAL when the file does not exist yet.
Registro_json carregar_matriz();
QString gravar_matriz(const Registro_json& matriz);
Registro_json carregar_transmissoes();  // an object
QString gravar_transmissoes(const Registro_json& dados);

QString chave_obrigacao(const Registro_json& cliente, const QString& obrigacao, const QString& competencia);
// "pendente" removes the record; any other situation replaces it with the time and user.
Registro_json registrar_transmissao(const QString& chave, const QString& situacao, const QString& protocolo = {},
                                    const QString& observacao = {});
// Several obligations in one write.
Registro_json registrar_transmissoes(const QStringList& chaves, const QString& situacao,
                                     const QString& protocolo = {}, const QString& observacao = {});

// ---- Calendar ----------------------------------------------------------------------

int _ultimo_dia(int mes, int ano);
QDate _dia_util(const QDate& data);

struct LinhaCalendario {
    QString cliente, cnpj, regime, obrigacao, orgao, periodicidade, competencia;
    QString vencimento;  // DD/MM/AAAA
    QDate data_vencimento;
    int dias = 0;
    QString situacao, alerta, protocolo, transmitida_em, por, chave;
    QString id_cliente;
    bool concluida() const { return situacao == QLatin1String("transmitida") || situacao == QLatin1String("dispensada"); }
    // What the "Situação" column shows: the alert, else the situation.
    QString estado() const { return alerta.isEmpty() ? situacao : alerta; }
};

// Rows for every active client and every matrix row of its regime, most urgent first.
// `hoje` defaults to the office clock.
std::vector<LinhaCalendario> obrigacoes_da_competencia(const QString& competencia, const Registro_json& clientes,
                                                       const Registro_json& matriz,
                                                       const Registro_json& transmissoes,
                                                       std::optional<QDate> hoje = std::nullopt);
// Same, reading the three registers.
std::vector<LinhaCalendario> obrigacoes_da_competencia(const QString& competencia,
                                                       std::optional<QDate> hoje = std::nullopt);

struct TotaisCalendario {
    int total = 0, vencidas = 0, breve = 0, feitas = 0;
};
TotaisCalendario totais_do_calendario(const std::vector<LinhaCalendario>& linhas);

enum class FiltroCalendario { Todas, SoPendentes, SoVencidas };
bool passa_no_filtro(const LinhaCalendario& linha, FiltroCalendario filtro);

QString planilha_do_calendario(const std::vector<LinhaCalendario>& linhas, const QString& destino,
                               const QString& competencia);

}  // namespace arquedoc
