#pragma once
// The ISS of a batch of service invoices (NFS-e of any municipal layout or the
// national one), with the points to examine and, optionally, the EFD-Contribuições
// bookings (A100) they should match.
#include "fiscal/sped.h"
#include "fiscal/xml_fiscal.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

namespace arquedoc {

// List items whose ISS the taker usually withholds (exact text).
extern const QStringList ITENS_COM_RETENCAO_USUAL;

// A100 positions after the code.
inline constexpr int A100_IND_EMIT = 1, A100_COD_PART = 2, A100_NUM_DOC = 6, A100_VL_DOC = 10;

struct ServicoEscriturado {
    QString numero;
    QString cnpj_participante;
    std::int64_t valor = 0;  // cents
    std::int64_t linha = 0;
};

// Document number (leading zeros removed) -> every A100 of that number.
QHash<QString, std::vector<ServicoEscriturado>> _valores_do_sped_por_documento(const LeituraSped& leitura);

struct ResultadoNfse {
    QString arquivo;
    int notas = 0;
    int apontamentos = 0;
    QStringList falhas;
    int sem_valor = 0;     // invoices whose service value reads as zero (left out)
    int canceladas = 0;    // cancelled invoices (left out)
    int outros = 0;        // documents that are not NFS-e (left out)
    std::int64_t servicos = 0;  // cents
    std::int64_t iss = 0;
    std::int64_t retido = 0;
    std::int64_t federais = 0;
};

// The findings of one invoice; sped null when no SPED was given.
QStringList apontamentos_nfse(const DocumentoFiscal& nota, const QHash<QString, std::vector<ServicoEscriturado>>* sped,
                              std::int64_t* valor_no_sped = nullptr);

ResultadoNfse apurar_nfse(const QString& origem, const QString& destino, const QString& caminho_sped = {},
                          const Progresso& progresso = {});

}  // namespace arquedoc
