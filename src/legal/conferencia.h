#pragma once
// The check before filing: the presence — not the merit — of what a petition most
// often lacks, with a mark per item and a short A4 report.
#include "comum/progresso.h"
#include "pdf/perfis.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace arquedoc {

struct ItemConferencia {
    QString item;
    bool ok = false;
    QString detalhe;
    bool grave = false;  // missing and grave: the petition is not ready
};

struct ResultadoConferencia {
    std::vector<ItemConferencia> itens;      // the eleven, in order
    std::vector<ItemConferencia> pendentes;  // those not ok, in order
    int graves = 0;
    bool conforme = false;  // no grave item pending
    int paginas = 0;        // page texts read
    int anexos = 0;
    QString arquivo;        // the report, when one was written
};

inline constexpr int ITENS_CONFERENCIA = 11;

ResultadoConferencia conferir_antes_de_protocolar(const QString& peca, const QStringList& anexos = {},
                                                  const std::optional<PerfilTribunal>& perfil = std::nullopt,
                                                  const Progresso& progresso = {});

// The check and its report at destino.
ResultadoConferencia relatorio_conferencia(const QString& peca, const QStringList& anexos, const QString& destino,
                                           const std::optional<PerfilTribunal>& perfil = std::nullopt,
                                           const Progresso& progresso = {});

}  // namespace arquedoc
