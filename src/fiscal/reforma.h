#pragma once
// The tax reform's IBS/CBS groups in NF-e: the audit of what would be rejected, the
// mirror of one document, the burden compared with today's taxes, and the readiness
// of each issuer. Everything comes from the fiscal record: each file is parsed once.
#include "fiscal/xml_fiscal.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

namespace arquedoc {

// From this date a document without the reform's groups is rejected.
inline const QString DATA_OBRIGATORIEDADE_RTC = QStringLiteral("03/08/2026");

struct LeituraReforma {
    TotaisReforma totais;  // ibs and cbs fall back to the items' sums when the totals say zero
    QString situacao;      // "sem itens", "sem os grupos da Reforma", "parcialmente adaptada",
                           // "com campos em branco" or "conforme"
    int itens_com_grupo = 0;
    int itens_total = 0;
    int sem_cst = 0;
    int sem_classificacao = 0;
    QStringList ncms_sem_classificacao;  // distinct, sorted
    bool rejeitavel() const;
};

// Cents as "1234.56" (the footers of these tools use a point).
QString texto_ponto2(std::int64_t centavos);

LeituraReforma reforma_do_documento(const DocumentoFiscal& d);
// One file read with the fiscal reader. Throws Erro when it is not a fiscal XML.
LeituraReforma ler_reforma_do_xml(const QString& caminho);

struct ResultadoAuditoria {
    QString arquivo;
    int auditadas = 0;
    int conformes = 0;
    int rejeitaveis = 0;
    int sem_grupo = 0;
    int em_branco = 0;
    int parciais = 0;
    int ncms_pendentes = 0;
    double prontidao = 0;  // percent, one decimal
    std::int64_t ibs = 0;  // cents
    std::int64_t cbs = 0;
    QStringList falhas;
};

struct ResultadoEspelho {
    QString arquivo;
    QString situacao;
    int itens = 0;
    int com_grupo = 0;
    std::int64_t ibs = 0;  // cents
    std::int64_t cbs = 0;
};

struct ResultadoComparativo {
    QString arquivo;
    int notas = 0;
    std::int64_t faturamento = 0;  // cents (1 when zero, as a divisor)
    std::int64_t atual = 0;
    std::int64_t novo = 0;
    std::int64_t diferenca = 0;
    double percentual_atual = 0;
    double percentual_novo = 0;
    QStringList falhas;
};

struct ResultadoProntidao {
    QString arquivo;
    int emitentes = 0;
    int prontos = 0;
    int pendentes = 0;
    int notas = 0;
    QStringList falhas;
};

ResultadoAuditoria auditar_reforma(const QString& origem, const QString& destino, const Progresso& progresso = {});
ResultadoEspelho espelho_danfe(const QString& caminho_xml, const QString& destino, const Progresso& progresso = {});
ResultadoComparativo comparativo_carga(const QString& origem, const QString& destino, const Progresso& progresso = {});
ResultadoProntidao painel_prontidao(const QString& origem, const QString& destino, const Progresso& progresso = {});

}  // namespace arquedoc
