#pragma once
// Marketplace payout reports (CSV or XLSX): columns recognised from the header words,
// gross sales apart from commissions, freight and withheld taxes, and a line-by-line
// check that what was received is the sale less its fees.
#include "comum/progresso.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <vector>

namespace arquedoc {

struct CampoRepasse {
    QString campo;
    QStringList palavras;
};
extern const std::vector<CampoRepasse> COLUNAS_REPASSE;

struct LinhaRepasse {
    QString data, pedido, descricao;
    double bruto = 0, tarifa = 0, frete = 0, imposto = 0, liquido = 0;
};

// Field -> column position. Header words of three letters or fewer ("iss", "fee")
// count only as whole words.
QMap<QString, int> _mapear_colunas_repasse(const QStringList& cabecalho);

// Amount texts: "(12,50)" -12.50, "R$ 1.234,56" 1234.56, "--" 0, "1.234" 1.234.
double ler_valor_repasse(const QString& texto);

struct LeituraRepasse {
    std::vector<LinhaRepasse> lancamentos;
    QMap<QString, int> colunas;
    int linha_cabecalho = 0;  // counted from 1
};
LeituraRepasse ler_repasse_marketplace(const QString& caminho, const Progresso& progresso = {});

struct ResultadoRepasse {
    QString arquivo;
    int lancamentos = 0;
    int pedidos = 0;
    double bruto = 0, tarifa = 0, frete = 0, imposto = 0, liquido = 0, calculado = 0, diferenca = 0;
    int divergentes = 0;
    QStringList colunas_reconhecidas;
};
ResultadoRepasse relatorio_repasse(const QString& caminho, const QString& destino, const Progresso& progresso = {});

}  // namespace arquedoc
