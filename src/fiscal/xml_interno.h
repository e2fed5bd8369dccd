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
std::vector<DocumentoFiscal> ler_documentos(const pugi::xml_document& doc, Tipo tipo, const QString& caminho);

struct EventoCancelamento {
    QString chave;
};
// A registered cancellation event (procEventoNFe / procEventoCTe of type 110111).
std::optional<EventoCancelamento> evento_de_cancelamento(const pugi::xml_document& doc);

// The batch reader. unir_copias off keeps every copy of a document (the organizer
// places every file); arquivos_de_eventos receives (file, key) of each cancellation event.
LoteXml processar_lote(const QString& origem, const Progresso& progresso, bool unir_copias,
                       std::vector<std::pair<QString, QString>>* arquivos_de_eventos);

}  // namespace arquedoc::xml
