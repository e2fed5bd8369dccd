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
};

struct LoteXml {
    std::vector<DocumentoFiscal> notas;
    QStringList falhas;
    int total = 0;  // XML files found
    int zips = 0;
    int duplicados = 0;             // copies of a document already read, left out
    int eventos_cancelamento = 0;   // registered cancellation events found
    int canceladas_por_evento = 0;  // documents of the batch those events cancelled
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

// Check digit (modulus 11, weights 2..9 from the right) of the first 43 digits.
int digito_chave_acesso(const QString& chave43);
RelatorioChave validar_chave_acesso(const QString& chave);

// One document. A file holding a list of NFS-e yields its first invoice here; use
// ler_xmls_fiscais for all of them.
DocumentoFiscal ler_xml_fiscal(const QString& caminho);
// Every document of one file (one, except for lists of NFS-e).
std::vector<DocumentoFiscal> ler_xmls_fiscais(const QString& caminho);
// The same from bytes already in memory; caminho only names the record.
std::vector<DocumentoFiscal> ler_xmls_fiscais_de_bytes(const QByteArray& bytes, const QString& caminho);

// Every .xml under a folder or .zip (sub-folders and nested archives included).
// Cancellation events are applied to the documents of the batch; the same document
// read twice counts once.
LoteXml processar_xmls(const QString& origem, const Progresso& progresso = {});

}  // namespace arquedoc
