#pragma once
// Helpers of the fiscal XML reader shared by this subsystem's files: names matched by
// local name (pugixml keeps prefixes), trimmed texts, amounts in cents.
#include "comum/xml.h"
#include "fiscal/xml_fiscal.h"

#include <QByteArray>
#include <QString>
#include <optional>
#include <pugixml.hpp>
#include <string_view>
#include <vector>

namespace arquedoc::xml {

// local() and filho() come from comum/xml.h.
// The node after n in document order, staying below raiz (null at the end); descer
// false skips n's subtree.
pugi::xml_node seguinte(pugi::xml_node n, pugi::xml_node raiz, bool descer = true);
// First element below raiz, in document order, with that local name (and, when
// com_texto, a non-blank text).
pugi::xml_node achar(pugi::xml_node raiz, std::string_view nome, bool com_texto = false);
// The element's text, surrounding white space removed (a view into the document).
std::string_view bruto(pugi::xml_node no);
QString texto(pugi::xml_node no);
std::optional<std::int64_t> centavos(pugi::xml_node no);

// Bytes as UTF-8: BOMs dropped, UTF-16 converted, non-UTF-8 bytes read as Windows-1252.
QByteArray para_utf8(QByteArray bytes);
// Parses the UTF-8 buffer in place (it must outlive doc). Throws Erro.
void carregar(pugi::xml_document& doc, QByteArray& utf8);

enum class Tipo { NFe, CTe, Outro };
Tipo tipo_do_documento(const QByteArray& utf8);

// What one XML file holds: documents, cancellations of documents (its own, or of
// another key), or nothing that is an invoice.
struct ConteudoXml {
    Tipo tipo = Tipo::Outro;
    std::vector<DocumentoFiscal> documentos;
    // Keys of documents a registered cancellation in this file cancels (other than the
    // file's own documents, which are already marked): NF-e/CT-e keys, national NFS-e
    // keys, or "NFS-e|<cnpj>|<number>" for a municipal cancellation.
    QStringList cancelamentos;
    // Not an invoice: what it is ("MDF-e", "carta de correção", ...).
    QString ignorado;
    // The document an event file names, cancellation or not (empty otherwise).
    QString chave_referida;
};
ConteudoXml ler_conteudo(const pugi::xml_document& doc, const QByteArray& utf8, const QString& caminho);

// The identity of a municipal NFS-e a cancellation names.
QString identidade_nfse(const QString& cnpj, const QString& numero);

}  // namespace arquedoc::xml
