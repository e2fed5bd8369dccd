#pragma once
// Namespace-free lookups over pugixml, which keeps prefixes in names ("w:p", "nfe:ide"):
// documents from different producers use different prefixes for the same element.
#include <pugixml.hpp>
#include <string_view>

namespace arquedoc::xml {

// The local part of a prefixed name ("w:p" -> "p").
inline std::string_view local(const pugi::char_t* nome) {
    std::string_view s(nome);
    const auto p = s.rfind(':');
    return p == std::string_view::npos ? s : s.substr(p + 1);
}

// First child element with that local name (null when there is none).
inline pugi::xml_node filho(pugi::xml_node no, std::string_view nome) {
    for (pugi::xml_node c = no.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element && local(c.name()) == nome) return c;
    return {};
}

// Calls f for every child element with that local name, in order.
template <typename F>
void filhos(pugi::xml_node no, std::string_view nome, F&& f) {
    for (pugi::xml_node c = no.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element && local(c.name()) == nome) f(c);
}

// The value of the attribute with that local name, or nullptr.
inline const char* atributo(pugi::xml_node no, std::string_view nome) {
    for (pugi::xml_attribute a = no.first_attribute(); a; a = a.next_attribute())
        if (local(a.name()) == nome) return a.value();
    return nullptr;
}

}  // namespace arquedoc::xml
