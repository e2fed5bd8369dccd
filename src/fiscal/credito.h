#pragma once
// PIS/COFINS possibly paid in excess on single-stage (monofásico) products: items of
// authorised NF-e listed with the reason and a potential amount, for examination.
#include "fiscal/xml_fiscal.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace arquedoc {

// NCM prefix (compared without its dot) -> family, in the order tried.
extern const std::vector<std::pair<QString, QString>> NCM_MONOFASICO;
extern const QStringList CST_TRIBUTADO;

std::optional<QString> _ncm_monofasico(const QString& ncm);

struct CasoCredito {
    QString nota, data, competencia, emitente;
    int item = 0;
    QString descricao, ncm, cfop;
    std::int64_t valor = 0;  // cents
    QString cst_pis, cst_cofins, familia;
    std::int64_t potencial = 0;  // cents
    QStringList motivos;
    QString arquivo;
};

// The reasons for one item (empty: no indication).
QStringList motivos_do_item(const ItemFiscal& item, const std::optional<QString>& familia);

struct ResultadoCredito {
    QString arquivo;
    int notas = 0;
    int casos = 0;
    std::int64_t potencial = 0;  // cents
    QMap<QString, int> familias;  // family or "outros" -> cases
    QStringList falhas;
};

// Rates in percent.
ResultadoCredito rastrear_creditos(const QString& origem, const QString& destino, double aliquota_pis = 1.65,
                                   double aliquota_cofins = 7.6, const Progresso& progresso = {});

}  // namespace arquedoc
