#pragma once
// Messages of the system and of the libraries, in the user's language. Each says
// what happened; the caller says to which file.
#include <QString>
#include <exception>

namespace arquedoc {

// The system's error number as a Portuguese phrase ("não há espaço livre no disco").
QString descrever_erro_sistema(int codigo);

// A message that came from a library or the system: known English texts become
// their Portuguese phrase; the original stays in parentheses where it says more
// (qpdf's object positions, pugixml's offsets). Unknown texts pass unchanged.
QString traduzir_mensagem(const QString& original);

// qpdf's exception, translated ("a estrutura do PDF está danificada (…)").
QString mensagem_qpdf(const std::exception& e);

// pugixml's parse status (pugi::xml_parse_status) as a Portuguese phrase.
QString descrever_erro_xml(int status);

}  // namespace arquedoc
