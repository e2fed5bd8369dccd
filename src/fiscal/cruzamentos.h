#pragma once
// Checks before transmitting SPED files: the documents booked in an EFD (C100)
// crossed with the XML received, and the trial balance of an ECD (I050 with I155).
#include "fiscal/sped.h"
#include "fiscal/xml_fiscal.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

namespace arquedoc {

// Field positions after the register code.
inline constexpr int C100_IND_OPER = 0, C100_IND_EMIT = 1, C100_COD_PART = 2, C100_COD_MOD = 3, C100_COD_SIT = 4,
                     C100_SER = 5, C100_NUM_DOC = 6, C100_CHV_NFE = 7, C100_DT_DOC = 8, C100_VL_DOC = 10,
                     C100_VL_MERC = 14;
inline constexpr int I050_IND_CTA = 2, I050_NIVEL = 3, I050_COD_CTA = 4, I050_COD_CTA_SUP = 5, I050_CTA = 6;
inline constexpr int I155_COD_CTA = 0, I155_VL_SLD_INI = 2, I155_IND_DC_INI = 3, I155_VL_DEB = 4, I155_VL_CRED = 5,
                     I155_VL_SLD_FIN = 6, I155_IND_DC_FIN = 7;
inline constexpr int O150_COD_PART = 0, O150_CNPJ = 3, O150_CPF = 4;

// COD_SIT -> situation text; an unknown code is shown unchanged.
QString situacao_c100(const QString& cod_sit);

// A SPED amount ("1.234,56") in cents; empty or not a number gives 0.
std::int64_t _valor_sped(const QString& texto);

struct DocumentoEscriturado {
    std::int64_t linha = 0;
    QString chave;
    QString numero;
    QString serie;
    QString modelo;
    QString cod_sit;
    QString situacao;
    QString operacao;  // "entrada" or "saída"
    QString emissao;   // DT_DOC as written
    QString participante;
    // Who issued it: the company itself (IND_EMIT 0, the 0000 CNPJ) or the participant
    // (IND_EMIT 1, its 0150 CNPJ or CPF).
    QString cnpj_emitente;
    bool emissao_propria = false;
    std::int64_t valor = 0;  // cents
    std::int64_t valor_mercadoria = 0;
    bool cancelado() const;  // COD_SIT 02 to 05: booked without values
};

std::vector<DocumentoEscriturado> extrair_documentos_sped(const LeituraSped& leitura);

struct ParCruzado {
    DocumentoFiscal nota;
    DocumentoEscriturado escriturado;
    std::int64_t diferenca = 0;  // XML minus SPED, cents
    QString motivo;              // why the pair diverges (empty when it confers)
};

struct ResultadoCruzamento {
    QString arquivo;
    int conferem = 0;
    int divergencias = 0;
    int so_xml = 0;
    int so_sped = 0;
    int fora = 0;  // CT-e and NFS-e read: not booked in C100, left out of the crossing
    std::vector<DocumentoEscriturado> escriturados;
    std::vector<DocumentoFiscal> notas;
    std::int64_t valor_so_xml = 0;  // cents
    std::int64_t valor_so_sped = 0;
    QStringList falhas;  // XML files that could not be read
};

ResultadoCruzamento cruzar_sped_xml(const QString& caminho_sped, const QString& origem_xml, const QString& destino,
                                    std::int64_t tolerancia = 1, const Progresso& progresso = {});

struct LinhaBalancete {
    QString conta;
    QString descricao;
    QString nivel;
    QString tipo;
    std::int64_t saldo_inicial = 0;  // cents, debit positive, credit negative
    std::int64_t debito = 0;
    std::int64_t credito = 0;
    std::int64_t saldo_final = 0;
    bool no_plano = true;
};

struct ContaPlano {
    QString conta, descricao, nivel, superior, tipo;
};

struct ResultadoBalancete {
    QString arquivo;
    int contas = 0;
    int plano = 0;
    int sem_plano = 0;
    std::int64_t debito = 0;  // cents
    std::int64_t credito = 0;
    std::int64_t diferenca = 0;
    bool fecha = true;
    QString empresa;
};

ResultadoBalancete balancete_da_ecd(const QString& caminho, const QString& destino, const Progresso& progresso = {});

}  // namespace arquedoc
