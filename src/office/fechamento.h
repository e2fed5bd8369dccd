#pragma once
// The monthly closing: a checklist of steps per client and competence, closed with a
// processing certificate that fingerprints the documents reviewed, and reopened with
// the reason recorded.
//
// A client is named here by its identity (identidade_do_cliente: the CNPJ text, or
// "#<id>" for a client without one), so clients without a CNPJ keep separate records.
#include "comum/progresso.h"

#include <QString>
#include <QStringList>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

namespace arquedoc {

extern const QStringList ETAPAS_PADRAO;

// The steps register, written with ETAPAS_PADRAO when it does not exist yet. A damaged
// one is reported (Erro), never replaced by the defaults.
QStringList carregar_roteiro();
nlohmann::ordered_json carregar_fechamentos();
QString gravar_fechamentos(const nlohmann::ordered_json& dados);

// "<identity>|MM/AAAA", the competence normalised.
QString chave_fechamento(const QString& identidade, const QString& competencia);

struct EtapaFeita {
    QString data, usuario, observacao;
};

struct SituacaoFechamento {
    QStringList roteiro;
    nlohmann::ordered_json etapas = nlohmann::ordered_json::object();
    int concluidas = 0, total = 0, percentual = 0;
    bool fechado = false;
    QString fechado_em, fechado_por, certidao;
    QStringList historico, arquivos, certidoes;
    std::optional<EtapaFeita> etapa(const QString& nome) const;
};

SituacaoFechamento situacao_do_fechamento(const QString& identidade, const QString& competencia,
                                          const std::optional<QStringList>& roteiro = std::nullopt);

nlohmann::ordered_json marcar_etapa(const QString& identidade, const QString& competencia, const QString& etapa,
                                    bool feito = true, const QString& observacao = {});

struct ResultadoFechamento {
    QString certidao;
    QStringList pendentes;
    int arquivos = 0, concluidas = 0, total = 0;
    QString fechado_em;
};

// The heavy half of a closing (fingerprints and the PDF), safe on a worker thread: it
// reads the registers but writes none. An earlier certificate is never replaced: the
// default name gets " (2)", " (3)"... when taken.
ResultadoFechamento emitir_certidao_de_fechamento(const QString& identidade, const QString& nome_cliente,
                                                  const QString& competencia, const QStringList& arquivos,
                                                  const QString& destino = {}, const QString& observacoes = {},
                                                  const Progresso& progresso = {});
// The register half, after the certificate exists.
nlohmann::ordered_json registrar_fechamento(const QString& identidade, const QString& nome_cliente,
                                            const QString& competencia, const ResultadoFechamento& r,
                                            const QStringList& arquivos);
// Both.
ResultadoFechamento fechar_competencia(const QString& identidade, const QString& nome_cliente,
                                       const QString& competencia, const QStringList& arquivos,
                                       const QString& destino = {}, const QString& observacoes = {},
                                       const Progresso& progresso = {});

nlohmann::ordered_json reabrir_competencia(const QString& identidade, const QString& competencia,
                                           const QString& motivo = {});

struct LinhaPainelFechamento {
    QString cliente, cnpj, regime, identidade;
    int concluidas = 0, total = 0, percentual = 0;
    bool fechado = false;
    QString fechado_em, por;
};
// Active clients (clients given, or the register), open competences first, least
// advanced first.
std::vector<LinhaPainelFechamento> painel_de_fechamentos(
    const QString& competencia, const std::optional<nlohmann::ordered_json>& clientes = std::nullopt);

}  // namespace arquedoc
