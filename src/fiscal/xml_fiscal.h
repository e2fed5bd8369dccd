#pragma once
// Fiscal XML documents (NF-e, NFC-e, CT-e, NFS-e) read into one flat record, batches
// of them from folders and archives, and the 44-digit access key.
//
// Money is kept as integer cents in every field below: sums and comparisons stay
// exact, and the text "1234.56" never meets the C locale.
#include "comum/progresso.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace arquedoc {

// Two-digit state code that opens an access key -> state abbreviation.
extern const std::array<std::pair<const char*, const char*>, 27> UF_POR_CODIGO;
// Document model -> kind name.
extern const std::array<std::pair<const char*, const char*>, 4> MODELO_DOCUMENTO;
extern const QStringList EXTENSOES_XML;

// Largest XML file read (an NF-e with 990 items is a few MB).
inline constexpr std::int64_t LIMITE_XML_BYTES = 64LL * 1024 * 1024;

struct ItemFiscal {
    QString codigo;
    QString descricao;
    QString ncm;
    QString cfop;
    std::int64_t valor = 0;  // cents
    QString quantidade;      // as written
    QString unidade;
    QString numero_item;     // nItem of det, as written
    // CSTs of the PIS and COFINS groups (never the ICMS CST that comes first).
    QString cst_pis;
    QString cst_cofins;
    // The reform's IBSCBS group of the item (fields found by local name at any depth
    // inside it, so that layout versions moving them between sub-groups keep reading).
    bool tem_grupo_rtc = false;
    QString cst_rtc;
    QString classificacao;   // cClassTrib
    std::int64_t base_rtc = 0;
    std::int64_t valor_ibs_uf = 0;
    std::int64_t valor_ibs_mun = 0;
    std::int64_t valor_cbs = 0;
    std::int64_t valor_ibs_mono = 0;  // fuels (gIBSCBSMono)
    std::int64_t valor_cbs_mono = 0;
    std::int64_t valor_is = 0;        // selective tax: the sibling group imposto/IS
    std::int64_t valor_ibs() const { return valor_ibs_uf + valor_ibs_mun + valor_ibs_mono; }
    std::int64_t valor_cbs_item() const { return valor_cbs + valor_cbs_mono; }
};

// The reform's totals of an NF-e (total/IBSCBSTot and total/ISTot).
struct TotaisReforma {
    bool tem_totais = false;
    std::int64_t base = 0;         // vBCIBSCBS
    std::int64_t ibs = 0;          // gIBS/vIBS plus the fuels' gMono/vIBSMono
    std::int64_t cbs = 0;          // gCBS/vCBS plus gMono/vCBSMono
    std::int64_t is_seletivo = 0;  // ISTot/vIS
};

// What a service invoice says beyond the common record, whatever its layout
// (ABRASF and the municipal relatives, or the national NFS-e).
struct ServicoNfse {
    QString verificacao;
    QString data_bruta;   // the date field's first ten characters, as written
    QString competencia;  // the competence field, as written
    QString prestador, cnpj_prestador;
    QString tomador, cnpj_tomador;
    QString item_lista;   // "7.02"; the national cTribNac 070201 becomes 7.02
    QString municipio;
    QString descricao;
    std::int64_t valor = 0;  // service value, cents as below
    std::int64_t base = 0;   // the service value when the base reads as zero
    double aliquota = 0;     // percent (0.05 is read as 5 %)
    std::int64_t iss = 0;
    std::int64_t iss_retido = 0;
    bool retido = false;
    std::int64_t irrf = 0, pis = 0, cofins = 0, csll = 0, inss = 0;
    std::int64_t liquido = 0;
};

struct DocumentoFiscal {
    QString arquivo;
    QString caminho;
    QString tipo;
    QString chave;
    QString numero;
    QString serie;
    QString data;
    QString competencia;
    QString emitente;
    QString cnpj_emitente;
    QString destinatario;
    QString cnpj_destinatario;
    QString natureza;
    std::int64_t valor_total = 0;  // cents, as every amount below
    std::int64_t valor_produtos = 0;
    std::int64_t icms = 0;
    std::int64_t ipi = 0;
    std::int64_t pis = 0;
    std::int64_t cofins = 0;
    QString situacao = QStringLiteral("autorizada");
    std::vector<ItemFiscal> itens;
    QStringList cfops;
    QStringList ncms;
    // The file carries the authorisation protocol (protNFe / protCTe): the copy to
    // keep when the same document turns up twice.
    bool protocolo = false;
    // National NFS-e: the 50-digit key of infNFSe, which its events name (not shown:
    // `chave` stays empty for every NFS-e).
    QString chave_nfse;
    // Other files holding this same document (identical copies merged into this row).
    QStringList copias;
    TotaisReforma reforma;
    ServicoNfse servico;  // NFS-e only
};

struct LoteXml {
    std::vector<DocumentoFiscal> notas;
    QStringList falhas;
    int total = 0;  // XML files found
    int zips = 0;
    int duplicados = 0;             // identical copies of a document already read, merged into its row
    int eventos_cancelamento = 0;   // registered cancellation events found
    int canceladas_por_evento = 0;  // documents of the batch those events cancelled
    // "<file>: não é nota fiscal (<what it is>)": read, understood and left out.
    QStringList ignorados;
    // "chave repetida com conteúdo diferente: <key> (<file>, <file>)": both rows kept.
    QStringList divergentes;
    // (file, key) of every event file of the batch (cancellation or not) that names a
    // document: the organizer puts it beside that document.
    std::vector<std::pair<QString, QString>> arquivos_de_eventos;
};

struct RelatorioChave {
    bool valida = false;
    QString chave;
    QString uf;
    QString competencia;
    QString cnpj_emitente;
    QString modelo;
    QString serie;
    QString numero;
    QString digito_informado;
    QString digito_calculado;
    std::optional<QString> erro;
};

// Check digit (modulus 11, weights 2..9 from the right) of the first 43 characters.
// Each character counts as its ASCII code minus 48: a digit its value, a letter of an
// alphanumeric CNPJ 17 (A) to 42 (Z). Other characters are skipped.
int digito_chave_acesso(const QString& chave43);
// A CNPJ, numeric or alphanumeric (12 characters 0-9/A-Z and two check digits), with
// or without its punctuation; the check digits by the same modulus-11 rule.
bool validar_cnpj(const QString& cnpj);
// NN.NNN.NNN/NNNN-NN, the characters as written.
QString formatar_cnpj(const QString& cnpj14);
RelatorioChave validar_chave_acesso(const QString& chave);

// One document. A file holding a list of NFS-e yields its first invoice here; use
// ler_xmls_fiscais for all of them. A file that is not an invoice (MDF-e, an event,
// a correction letter) is an error that says so.
DocumentoFiscal ler_xml_fiscal(const QString& caminho);
// Every document of one file (one, except for lists of NFS-e).
std::vector<DocumentoFiscal> ler_xmls_fiscais(const QString& caminho);
// The same from bytes already in memory; caminho only names the record.
std::vector<DocumentoFiscal> ler_xmls_fiscais_de_bytes(const QByteArray& bytes, const QString& caminho);

// Every .xml under a folder or .zip (sub-folders and nested archives included).
// Cancellation events are applied to the documents of the batch; the same document
// read twice counts once. A .zip is read in memory, its documents then named by their
// path inside it ("notas.zip/pasta/a.xml"); arquivos_reais extracts it instead, for a
// caller that needs each document's file on disk.
LoteXml processar_xmls(const QString& origem, const Progresso& progresso = {}, bool arquivos_reais = false);

}  // namespace arquedoc
