#pragma once
// Fiscal documents built in code for the tests: NF-e/NFC-e (with or without the
// IBS/CBS groups), CT-e, NFS-e in the ABRASF and national layouts, cancellation events.
#include "fiscal/xml_fiscal.h"

#include <QByteArray>
#include <QString>
#include <utility>
#include <vector>

namespace teste {

struct ItemTeste {
    QString codigo = QStringLiteral("P001");
    QString descricao = QStringLiteral("PARAFUSO SEXTAVADO");
    QString ncm = QStringLiteral("73181500");
    QString cfop = QStringLiteral("5102");
    QString valor = QStringLiteral("100.00");
    QString quantidade = QStringLiteral("10.0000");
    QString unidade = QStringLiteral("UN");
    bool sem_prod = false;
    // PIS and COFINS groups (not written when the CST is empty); icms02 writes the
    // fuels' ICMS02 (CST 02) first, as a fuel item has it.
    QString cst_pis;
    QString cst_cofins;
    bool icms02 = false;
    // The reform's group, written when the note has ibs_cbs and the item is not sem_grupo.
    bool sem_grupo = false;
    QString rtc_cst = QStringLiteral("000");
    QString rtc_class = QStringLiteral("000001");
    QString v_ibs_uf = QStringLiteral("0.10");
    QString v_ibs_mun = QStringLiteral("0.00");
    QString v_cbs = QStringLiteral("0.90");
    bool mono = false;  // gIBSCBSMono (fuels) instead of gIBSCBS, with v_ibs_uf/v_cbs as the item's totals
    QString v_is;       // the selective tax's group imposto/IS, when set
};

struct NotaTeste {
    QString uf = QStringLiteral("35");
    QString aamm = QStringLiteral("2403");
    QString cnpj = QStringLiteral("12345678000195");
    QString modelo = QStringLiteral("55");  // empty: no <mod>
    QString serie = QStringLiteral("1");
    QString numero = QStringLiteral("123");
    QString dh_emi = QStringLiteral("2024-03-15T10:20:00-03:00");
    QString d_emi;  // old layouts
    QString emitente = QStringLiteral("EMPRESA EMITENTE LTDA");
    QString destinatario = QStringLiteral("CLIENTE DESTINATARIO SA");
    QString cnpj_dest = QStringLiteral("98765432000198");
    QString natureza = QStringLiteral("VENDA DE MERCADORIA");
    std::vector<ItemTeste> itens = {ItemTeste{}};
    QString v_nf;  // empty: the sum of the items
    QString v_icms = QStringLiteral("18.00");
    QString v_ipi = QStringLiteral("0.00");
    QString v_pis = QStringLiteral("1.65");
    QString v_cofins = QStringLiteral("7.60");
    bool protocolo = true;
    QString c_stat = QStringLiteral("100");
    bool ibs_cbs = false;
    QString tot_v_ibs;  // IBSCBSTot/gIBS/vIBS; empty: the sum of the items
    QString tot_v_cbs;
    QString tot_v_is;   // ISTot/vIS, written when set
    bool canc_nfe = false;  // an old cancNFe group after the document
    QString prefixo;         // "nfe:" writes the elements with a namespace prefix
    QString chave_fixa;      // when set, the key written instead of the computed one
    QByteArray embutido;     // XML placed inside nfeProc after the protocol (an event)

    QString chave() const;  // 44 digits with the right check digit
    QByteArray xml() const;
};

// The 44-digit key of (uf, aamm, cnpj, modelo, serie, numero), check digit computed.
QString chave_de(const QString& uf, const QString& aamm, const QString& cnpj, const QString& modelo,
                 const QString& serie, const QString& numero);

// procEventoNFe of type tipo for a key; registrado false leaves a rejected return.
QByteArray evento_nfe(const QString& chave, const QString& tipo = QStringLiteral("110111"), bool registrado = true);

QByteArray cte(const QString& numero, const QString& valor, const QString& chave_nfe_referenciada,
               const QString& c_stat = QStringLiteral("100"), const QByteArray& embutido = {});
QString chave_cte(const QString& numero);
// procEventoCTe of type tipo for a key.
QByteArray evento_cte(const QString& chave, const QString& tipo = QStringLiteral("110111"), bool registrado = true);
// The XML without its declaration, to place inside another document.
QByteArray sem_declaracao(const QByteArray& xml);

struct NfseTeste {
    QString numero = QStringLiteral("2024000015");
    QString valor_servicos = QStringLiteral("1000.00");
    QString valor_liquido = QStringLiteral("950.00");
    QString razao = QStringLiteral("PRESTADORA DE SERVICOS LTDA");
    QString cnpj = QStringLiteral("11222333000181");
    QString data = QStringLiteral("2024-05-10T09:00:00");
    bool cancelada = false;  // ABRASF: NfseCancelamento beside the invoice
    // The tax fields (ABRASF elements written only when set; the national layout
    // keeps its vISSQN 50.00 and cTribNac 010101 unless they are set).
    QString aliquota = QStringLiteral("5.00");
    QString base;  // empty: the service value
    QString valor_iss;
    QString iss_retido_flag;   // ABRASF IssRetido (1 sim, 2 não)
    QString valor_iss_retido;  // ValorIssRetido (ABRASF 1.0 style, inside Valores)
    QString item;              // ItemListaServico / cTribNac
    QString irrf;
    QString tp_ret;            // national tpRetISSQN
    QString cnpj_tomador = QStringLiteral("12345678000195");
};
// ABRASF CompNfse; several make a ConsultarNfseResposta/ListaNfse.
QByteArray nfse_abrasf(const std::vector<NfseTeste>& notas);
// The national layout (NFSe/infNFSe with nNFSe, emit, valores/vLiq and DPS).
QByteArray nfse_nacional(const NfseTeste& n);
QByteArray nfse_nacional_lista(const std::vector<NfseTeste>& notas);
// The 50-digit key of a national NFS-e made by nfse_nacional.
QString chave_nfse_nacional(const NfseTeste& n);
// A national NFS-e event (codigo e101101 = cancellation, e105102 = substitution...);
// registrado false gives the bare request (pedRegEvento) without the system's infEvento.
QByteArray evento_nfse_nacional(const QString& chave, const QString& codigo = QStringLiteral("e101101"),
                                bool registrado = true);

// A SPED file with correct counters from its body (blocks 0..K in order; each
// block's X990 and the whole block 9 are added).
QByteArray sped_de(const QStringList& corpo);

// A .zip with the given (name, bytes) entries.
void criar_zip(const QString& caminho, const std::vector<std::pair<QString, QByteArray>>& entradas);

}  // namespace teste
