/*
 * Turns the bytes of fiscal XML files into DocumentoFiscal records, singly or in batches, and
 * checks access keys and CNPJs. Bytes pass a size cap, become UTF-8 and are parsed in place;
 * ler_conteudo then takes the NF-e, CT-e or remaining path according to the namespace text found
 * in them. What a file gives travels in one ConteudoXml: documents, keys it cancels, or a reason
 * for being left out. processar_xmls parses blocks of files in parallel, merges copies on its own
 * thread and only then applies the cancellations gathered from the whole batch, since an event may
 * be read before the invoice it names. A failure is thrown when a file is read alone and becomes a
 * line of text in a batch.
 */
#include "fiscal/xml_fiscal.h"

#include "fiscal/xml_interno.h"

#include "comum/compactados.h"
#include "comum/mensagens.h"
#include "comum/arquivos.h"
#include "comum/erro.h"
#include "comum/execucao.h"
#include "comum/numeros.h"
#include "comum/texto.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QStringDecoder>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <set>

namespace arquedoc {

const std::array<std::pair<const char*, const char*>, 27> UF_POR_CODIGO = {{
    {"11", "RO"}, {"12", "AC"}, {"13", "AM"}, {"14", "RR"}, {"15", "PA"}, {"16", "AP"}, {"17", "TO"},
    {"21", "MA"}, {"22", "PI"}, {"23", "CE"}, {"24", "RN"}, {"25", "PB"}, {"26", "PE"}, {"27", "AL"},
    {"28", "SE"}, {"29", "BA"}, {"31", "MG"}, {"32", "ES"}, {"33", "RJ"}, {"35", "SP"}, {"41", "PR"},
    {"42", "SC"}, {"43", "RS"}, {"50", "MS"}, {"51", "MT"}, {"52", "GO"}, {"53", "DF"},
}};

// Serves two lookups: the model digits inside an access key and the mod element of an NF-e. An
// unknown code is shown as it stands by the first and leaves the type as "NF-e" in the second.
const std::array<std::pair<const char*, const char*>, 4> MODELO_DOCUMENTO = {{
    {"55", "NF-e"}, {"65", "NFC-e"}, {"57", "CT-e"}, {"58", "MDF-e"},
}};

const QStringList EXTENSOES_XML = {QStringLiteral(".xml")};

namespace {

// Linear search by content; nullptr means the code is not in the table, and each caller picks its
// own fallback. The pointer returned belongs to the table, so nobody frees it.
const char* procurar_tabela(const auto& tabela, const QString& codigo) {
    const QByteArray c = codigo.toLatin1();
    for (const auto& [k, v] : tabela)
        if (c == k) return v;
    return nullptr;
}

// Keeps one zero when nothing else is left: "001" gives "1", while "000" and an empty text both
// give "0".
QString sem_zeros(const QString& digitos) {
    qsizetype i = 0;
    while (i < digitos.size() && digitos.at(i) == QChar('0')) ++i;
    return i == digitos.size() ? QStringLiteral("0") : digitos.mid(i);
}

}  // namespace

// ---- Access key ----------------------------------------------------------------------

namespace {

// The value of a key or CNPJ character in the modulus-11 sums: its ASCII code minus
// 48 (a digit its value, A 17 ... Z 42); -1 for anything else.
int valor_caractere(QChar c) {
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9') return u - '0';
    if (u >= 'A' && u <= 'Z') return u - '0';
    // Lower case counts as upper case: 'a' gives 0 + 65 - 48 = 17, the same as 'A'.
    if (u >= 'a' && u <= 'z') return u - 'a' + 'A' - '0';
    return -1;
}

// ASCII digits only, unlike QChar::isDigit, which accepts the digits of other scripts; callers
// subtract '0' from the character and need this narrower test.
bool digito(QChar c) { return c >= QChar('0') && c <= QChar('9'); }

// Weights start at 2 on the rightmost character, rise to peso_maximo and start again at 2. For
// "12" with a maximum of 9 the sum is 2*2 + 1*3 = 7 and the digit is 11 - 7 = 4. A character
// without a value is skipped and uses up no weight, so punctuation does not shift the others.
int modulo11(const QString& s, int peso_maximo) {
    int soma = 0;
    int k = 0;
    for (qsizetype i = s.size() - 1; i >= 0; --i) {
        const int v = valor_caractere(s.at(i));
        if (v < 0) continue;
        soma += v * (2 + (k % (peso_maximo - 1)));
        ++k;
    }
    const int resto = soma % 11;
    // Remainders 0 and 1 would give 11 and 10, which do not fit in one digit, so both become 0.
    return resto < 2 ? 0 : 11 - resto;
}

// 44 characters: digits everywhere but the issuer's CNPJ (7-20), whose first twelve
// may be letters (its check digits, 19-20, are digits).
bool chave_bem_formada(const QString& k) {
    if (k.size() != 44) return false;
    for (qsizetype i = 0; i < 44; ++i) {
        const QChar c = k.at(i);
        // Only capitals pass, so the caller must convert the text to upper case first. The
        // zero-based range 6 to 17 is the first twelve characters of the CNPJ.
        const bool letra = c >= QChar('A') && c <= QChar('Z');
        if (!digito(c) && !(letra && i >= 6 && i < 18)) return false;
    }
    return true;
}

}  // namespace

// Expects the key without its own check digit. The length is not tested here: a shorter text still
// yields a digit, so callers must have settled the 44 characters before.
int digito_chave_acesso(const QString& chave43) { return modulo11(chave43, 9); }

// Dots, slashes, hyphens and spaces are dropped and letters raised to capitals; any other
// character stays and fails the length or the character test. The two check digits are computed in
// turn, the second over the first thirteen characters. For 112223330001 the first sum is 102,
// remainder 3, digit 8; with that 8 appended the sum is 120, remainder 10, digit 1.
bool validar_cnpj(const QString& cnpj) {
    QString c;
    for (QChar x : cnpj) {
        if (x == QChar('.') || x == QChar('/') || x == QChar('-') || x.isSpace()) continue;
        c += x.toUpper();
    }
    if (c.size() != 14) return false;
    for (qsizetype i = 0; i < 14; ++i) {
        const QChar x = c.at(i);
        if (!(digito(x) || (i < 12 && x >= QChar('A') && x <= QChar('Z')))) return false;
    }
    // The CNPJ's weights run 2..9 from the right, like the key's.
    return modulo11(c.left(12), 9) == c.at(12).unicode() - '0' && modulo11(c.left(13), 9) == c.at(13).unicode() - '0';
}

// Formats without validating: a text that is not 14 characters long comes back untouched, so a CPF
// or an empty field passes through.
QString formatar_cnpj(const QString& c) {
    if (c.size() != 14) return c;
    return QStringLiteral("%1.%2.%3/%4-%5").arg(c.mid(0, 2), c.mid(2, 3), c.mid(5, 3), c.mid(8, 4), c.mid(12, 2));
}

// Builds two readings of the typed text, one with letters and one of digits alone, and takes the
// first that forms a key. When none does, only erro is filled. When one does, the other fields are
// filled even if the check digit is wrong, so callers must look at valida before relying on them.
RelatorioChave validar_chave_acesso(const QString& chave) {
    // Letters count only where an alphanumeric CNPJ puts them; a typed "NFe" before the
    // key, or any other letter, is dropped as before.
    QString alfanumerica, digitos;
    bool letra_entre_digitos = false;
    for (QChar c : chave) {
        if (digito(c)) {
            alfanumerica += c;
            digitos += c;
        } else if ((c >= QChar('A') && c <= QChar('Z')) || (c >= QChar('a') && c <= QChar('z'))) {
            // Only a letter that comes after some digit sets this flag; a leading "NFe" does not.
            // It decides whether the length message counts characters or digits.
            if (!digitos.isEmpty()) letra_entre_digitos = true;
            alfanumerica += c.toUpper();
        }
    }
    QString sem_prefixo = alfanumerica;
    while (!sem_prefixo.isEmpty() && !digito(sem_prefixo.front())) sem_prefixo.remove(0, 1);
    QString d;
    // The order matters: readings that keep letters come first, so the letters of an alphanumeric
    // CNPJ are not thrown away. "NFe" plus 44 digits is 47 characters and fails the first test,
    // then passes once the leading letters are removed. Digits alone are the last resort, for text
    // with stray letters among them.
    if (chave_bem_formada(alfanumerica)) d = alfanumerica;
    else if (chave_bem_formada(sem_prefixo)) d = sem_prefixo;
    else if (digitos.size() == 44) d = digitos;
    RelatorioChave r;
    if (d.isEmpty()) {
        r.erro = letra_entre_digitos
                     ? QStringLiteral("A chave tem %1 caracteres; deveria ter 44.").arg(sem_prefixo.size())
                     : QStringLiteral("A chave tem %1 dígitos; deveria ter 44.").arg(digitos.size());
        return r;
    }
    r.chave = d;
    // The digit is computed over the first 43 characters and compared, as text, with the 44th.
    const int calculado = digito_chave_acesso(d.left(43));
    r.digito_informado = d.mid(43, 1);
    r.digito_calculado = QString::number(calculado);
    r.valida = r.digito_informado == r.digito_calculado;
    const QString uf = d.mid(0, 2);
    const char* sigla = procurar_tabela(UF_POR_CODIGO, uf);
    r.uf = sigla ? QString::fromLatin1(sigla) : uf;
    // The key stores year then month in characters 3 to 6: "2407" is shown as "07/2024". The
    // century is always written as 20.
    r.competencia = d.mid(4, 2) + QStringLiteral("/20") + d.mid(2, 2);
    r.cnpj_emitente = formatar_cnpj(d.mid(6, 14));
    const QString modelo = d.mid(20, 2);
    const char* nome = procurar_tabela(MODELO_DOCUMENTO, modelo);
    r.modelo = nome ? QString::fromUtf8(nome) : modelo;
    r.serie = sem_zeros(d.mid(22, 3));
    r.numero = sem_zeros(d.mid(25, 9));
    if (!r.valida) r.erro = QStringLiteral("Dígito verificador não confere — chave incorreta.");
    return r;
}

// ---- XML helpers ---------------------------------------------------------------------

namespace xml {

// Steps through the tree in document order without recursion, so nesting depth costs no call
// stack. With descer false the subtree of n is passed over. n must be raiz or lie beneath it,
// because the climb through the parents stops only on reaching raiz; the null node returned there
// ends the caller's loop.
pugi::xml_node seguinte(pugi::xml_node n, pugi::xml_node raiz, bool descer) {
    if (descer && n.first_child()) return n.first_child();
    while (n != raiz && !n.next_sibling()) n = n.parent();
    return n == raiz ? pugi::xml_node() : n.next_sibling();
}

// Looks only beneath raiz, so callers that may receive the wanted element as raiz compare its name
// themselves. With com_texto, blank elements of the same name are passed over; without it the
// first one is returned even when blank.
pugi::xml_node achar(pugi::xml_node raiz, std::string_view nome, bool com_texto) {
    for (pugi::xml_node n = raiz.first_child(); n; n = seguinte(n, raiz))
        if (n.type() == pugi::node_element && local(n.name()) == nome && (!com_texto || !bruto(n).empty())) return n;
    return {};
}

// The view points into the parsed document and is valid only while that document lives. The casts
// to unsigned char matter: UTF-8 bytes from 0x80 up would be negative in a signed char and would
// be trimmed as if they were spaces.
std::string_view bruto(pugi::xml_node no) {
    if (!no) return {};
    std::string_view s(no.text().get());
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
    return s;
}

// Copies the text out of the document, so the result outlives it. A null node gives an empty
// string, which lets callers chain filho and achar without testing each step.
QString texto(pugi::xml_node no) {
    const std::string_view s = bruto(no);
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

// An absent or blank element gives nullopt, not zero. Callers that overwrite a total only when a
// value exists depend on this difference; the others turn it into 0 with value_or.
std::optional<std::int64_t> centavos(pugi::xml_node no) {
    const std::string_view s = bruto(no);
    if (s.empty()) return std::nullopt;
    return ler_centavos(s);
}

// The tests go from certain to guessed: a byte order mark, then the zero byte beside the first
// '<', then whether the bytes are valid UTF-8. Validity has to come after the UTF-16 tests,
// because plain ASCII text stored as UTF-16 is also valid UTF-8 with zero bytes in it.
QByteArray para_utf8(QByteArray bytes) {
    if (bytes.startsWith("\xEF\xBB\xBF")) return bytes.mid(3);
    const bool le = bytes.startsWith("\xFF\xFE");
    const bool be = bytes.startsWith("\xFE\xFF");
    if (le || be) {
        QStringDecoder dec(le ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE);
        return QString(dec.decode(bytes.mid(2))).toUtf8();
    }
    // Without a BOM, UTF-16 still starts "<\0" or "\0<".
    if (bytes.size() >= 2 && ((bytes[0] == '<' && bytes[1] == '\0') || (bytes[0] == '\0' && bytes[1] == '<'))) {
        // '<' followed by a zero byte puts the low byte first, which is little-endian; the reverse
        // is big-endian. There is no mark to cut off here, so all the bytes are decoded.
        QStringDecoder dec(bytes[0] == '<' ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE);
        return QString(dec.decode(bytes)).toUtf8();
    }
    // Whatever the declaration says (ISO-8859-1, windows-1252, or UTF-8 when it is
    // not), bytes that are not UTF-8 are the Windows code page of the issuer's system.
    if (utf8_valido(bytes)) return bytes;
    return decodificar_cp1252(bytes).toUtf8();
}

// The parser works inside utf8: it writes terminators and expanded entities there, and the nodes
// point into it. The buffer must therefore outlive doc and must not be changed or reallocated
// while doc is in use.
void carregar(pugi::xml_document& doc, QByteArray& utf8) {
    // parse_default expands only the five predefined entities and character
    // references; DOCTYPE declarations are skipped and nothing is ever fetched.
    const pugi::xml_parse_result r =
        doc.load_buffer_inplace(utf8.data(), size_t(utf8.size()), pugi::parse_default, pugi::encoding_utf8);
    // The position is a byte offset in the UTF-8 buffer, which can differ from the offset in the
    // original file when the encoding was converted.
    if (!r) throw Erro(QStringLiteral("XML mal formado: %1 (posição %2)").arg(descrever_erro_xml(r.status)).arg(r.offset));
    if (!doc.document_element()) throw Erro(QStringLiteral("XML sem elemento raiz."));
}

}  // namespace xml

namespace {

using namespace xml;

constexpr std::string_view NS_NFE = "http://www.portalfiscal.inf.br/nfe";
constexpr std::string_view NS_CTE = "http://www.portalfiscal.inf.br/cte";
constexpr std::string_view NS_MDFE = "http://www.portalfiscal.inf.br/mdfe";
// The common start of the three above. outro_portal uses it to read the name of whichever portal
// namespace a file declares.
constexpr std::string_view NS_PORTAL = "http://www.portalfiscal.inf.br/";

bool contem(const QByteArray& b, std::string_view agulha) {
    // The size is given explicitly because the in-place parser has already written zero bytes into
    // this buffer; a search treating it as a C string would stop at the first of them.
    return std::string_view(b.constData(), size_t(b.size())).find(agulha) != std::string_view::npos;
}

// substr shortens the length when s is smaller than the prefix, so a short name simply compares
// unequal.
bool comeca(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

// A ten-character date "AAAA-MM-DD" into data and competencia; a shorter text stays
// in data as it is (NF-e) when curta_em_data, else leaves both empty. A ten-character
// date that does not split in three is an error in every layout.
void datar(DocumentoFiscal& d, const QString& emissao, bool curta_em_data) {
    // The cut drops time and zone: "2024-03-15T10:20:00-03:00" becomes "2024-03-15", giving data
    // "15/03/2024" and competencia "03/2024".
    const QString dez = emissao.left(10);
    if (dez.size() != 10) {
        if (curta_em_data) d.data = dez;
        return;
    }
    const QStringList p = dez.split(QChar('-'));
    // A ten-character "15/03/2024" has no hyphen, splits into one piece and throws. The NFS-e
    // readers look for a hyphen before calling, so such a date leaves the fields empty there
    // instead of failing the file.
    if (p.size() != 3) throw Erro(QStringLiteral("Data de emissão ilegível: %1").arg(dez));
    d.data = p[2] + QChar('/') + p[1] + QChar('/') + p[0];
    d.competencia = p[1] + QChar('/') + p[0];
}

// The sets remove repeats and sort at once: items with CFOP 6102, 5102 and 5102 give "5102",
// "6102". It reads the items, so it must run after they are all in place.
void ordenar_conjuntos(DocumentoFiscal& d) {
    std::set<QString> cf, nc;
    for (const ItemFiscal& i : d.itens) {
        if (!i.cfop.isEmpty()) cf.insert(i.cfop);
        if (!i.ncm.isEmpty()) nc.insert(i.ncm);
    }
    d.cfops = QStringList(cf.begin(), cf.end());
    d.ncms = QStringList(nc.begin(), nc.end());
}

// ---- Events (NF-e and CT-e) ----------------------------------------------------------

// Elements that open an event or an old-layout cancellation: their subtree speaks of
// the key it names, not of the document around it.
bool raiz_de_evento(std::string_view nome) {
    // Prefixes cover the endings that vary by document, as in procEventoNFe and procCancCTe, while
    // the exact names avoid catching longer names that merely begin alike. infEvento and infCanc
    // are not in the list, so sem_documento looks for them separately.
    return comeca(nome, "procEvento") || comeca(nome, "envEvento") || comeca(nome, "retEnvEvento") ||
           nome == "evento" || nome == "eventoCTe" || nome == "retEvento" || nome == "retEventoCTe" ||
           comeca(nome, "procCanc") || nome == "cancNFe" || nome == "cancCTe" || comeca(nome, "retCanc");
}

// The two flags are independent: a cancellation request without its return has only the first set.
// sem_documento requires both before it cancels a key.
struct Evento {
    QString chave;              // the key it names (empty when it names none)
    QString tipo;               // tpEvento ("110111" for an old-layout cancellation)
    bool cancelamento = false;  // cancellation (110111) or cancellation by substitution (110112)
    bool registrado = false;    // the authority's return registers it
};

// Reads direct children only and takes the first key that is not blank, so one function serves
// NF-e, CT-e and MDF-e events.
QString chave_do(pugi::xml_node inf) {
    QString c = texto(filho(inf, "chNFe"));
    if (c.isEmpty()) c = texto(filho(inf, "chCTe"));
    if (c.isEmpty()) c = texto(filho(inf, "chMDFe"));
    return c;
}

// The event whose subtree starts at n (procEventoNFe, evento, retEvento, procCancNFe...).
Evento ler_evento(pugi::xml_node n) {
    Evento e;
    const std::string_view nome = local(n.name());
    // The request's infEvento comes before the return's in document order.
    const pugi::xml_node inf = nome == "infEvento" ? n : achar(n, "infEvento");
    if (inf) {
        e.tipo = texto(filho(inf, "tpEvento"));
        e.chave = chave_do(inf);
        e.cancelamento = e.tipo == u"110111" || e.tipo == u"110112";
        // The walk starts at n itself, so a file whose root is already the return is handled too.
        // It stops at the first return found; further returns in the same subtree do not change
        // the result.
        for (pugi::xml_node x = n; x; x = seguinte(x, n)) {
            if (x.type() != pugi::node_element || !comeca(local(x.name()), "retEvento")) continue;
            // The status is taken from the return's own infEvento. A batch answer carries another
            // cStat outside it, and that one must not decide whether this event was registered.
            const std::string_view cstat = bruto(filho(filho(x, "infEvento"), "cStat"));
            e.registrado = cstat == "135" || cstat == "136" || cstat == "155";
            // The key normally comes from the first infEvento; when that one names none, the
            // return's may still name it.
            if (e.chave.isEmpty()) e.chave = chave_do(filho(x, "infEvento"));
            break;
        }
        return e;
    }
    // Old layout: cancNFe / cancCTe with infCanc, and the return retCancNFe / retCancCTe.
    e.tipo = QStringLiteral("110111");
    e.cancelamento = true;
    // This walk has no early exit, because the request and its return are separate elements and
    // both are needed. The first infCanc with a key gives the key, and a later retCanc element
    // replaces the status read from an earlier one.
    for (pugi::xml_node x = n; x; x = seguinte(x, n)) {
        if (x.type() != pugi::node_element) continue;
        const std::string_view l = local(x.name());
        if (l == "infCanc" && e.chave.isEmpty()) e.chave = chave_do(x);
        if (comeca(l, "retCanc")) {
            const std::string_view cstat = bruto(filho(filho(x, "infCanc"), "cStat"));
            e.registrado = cstat == "101" || cstat == "151" || cstat == "155";
        }
    }
    return e;
}

// An unlisted type keeps its number, so "999999" reads "evento 999999"; an empty type reads just
// "evento". The result goes into the reason shown for a file left out.
QString nome_do_evento(const QString& tipo) {
    static const std::pair<const char*, const char*> nomes[] = {
        {"110110", "carta de correção"},           {"110111", "cancelamento"},
        {"110112", "cancelamento por substituição"}, {"110113", "EPEC"},
        {"110140", "EPEC"},                          {"110130", "comprovante de entrega"},
        {"110131", "cancelamento do comprovante de entrega"},
        {"110150", "ator interessado"},             {"110180", "comprovante de entrega"},
        {"210200", "confirmação da operação"},      {"210210", "ciência da operação"},
        {"210220", "desconhecimento da operação"},  {"210240", "operação não realizada"},
        {"610110", "prestação de serviço em desacordo"},
    };
    for (const auto& [k, v] : nomes)
        if (tipo == QLatin1String(k)) return QString::fromUtf8(v);
    return tipo.isEmpty() ? QStringLiteral("evento") : QStringLiteral("evento %1").arg(tipo);
}

// One walk over the whole document for the markers of the situation.
struct Marcas {
    pugi::xml_node primeiro_cstat;  // the document's own, outside any event
    bool cancelamento = false;      // a cancellation of this document
    bool protocolo = false;
    QStringList outras;             // registered cancellations of other keys
};

// Must start at the root of the file rather than at the invoice block, because the protocol and
// embedded events sit beside that block, not in it.
Marcas marcar(pugi::xml_node raiz, const QString& chave) {
    Marcas m;
    for (pugi::xml_node n = raiz; n;) {
        if (n.type() != pugi::node_element) {
            n = seguinte(n, raiz);
            continue;
        }
        const std::string_view nome = local(n.name());
        // The root is exempt from this test: if it were skipped as an event, a document wrapped in
        // it would never be walked.
        if (n != raiz && raiz_de_evento(nome)) {
            const Evento e = ler_evento(n);
            // An event applies only to the document it names; one that names no key
            // belongs to the document it sits in.
            if (e.cancelamento) {
                if (e.chave.isEmpty() || e.chave == chave) m.cancelamento = true;
                else if (e.registrado && !m.outras.contains(e.chave)) m.outras << e.chave;
            }
            // Not descending keeps the event's own cStat out of primeiro_cstat; otherwise the
            // status of the event would be read as the status of the invoice.
            n = seguinte(n, raiz, false);
            continue;
        }
        if (nome == "cStat") {
            // Only the first cStat in document order is kept; later ones do not replace it.
            if (!m.primeiro_cstat) m.primeiro_cstat = n;
        } else if (nome == "protNFe" || nome == "protCTe") {
            m.protocolo = true;
        }
        n = seguinte(n, raiz);
    }
    return m;
}

// The order gives precedence: the denial codes are tested after the cancellation mark and
// overwrite it, so a document with both ends as "denegada". With neither, situacao keeps the value
// it came with.
void situar(DocumentoFiscal& d, const Marcas& m) {
    d.protocolo = m.protocolo;
    if (m.cancelamento) d.situacao = QStringLiteral("cancelada");
    const std::string_view cstat = bruto(m.primeiro_cstat);
    if (cstat == "110" || cstat == "301" || cstat == "302" || cstat == "303") d.situacao = QStringLiteral("denegada");
    else if (cstat == "101") d.situacao = QStringLiteral("cancelada");
}

// A file of the NF-e or CT-e namespace without its document: an event, a voided
// numbering, or an error.
bool sem_documento(pugi::xml_node raiz, ConteudoXml& c) {
    // Fills c with either a key to cancel or a reason for leaving the file out. False means
    // nothing here recognised the file, and ler_conteudo then throws.
    const std::string_view nome = local(raiz.name());
    if (raiz_de_evento(nome) || achar(raiz, "infEvento") || achar(raiz, "infCanc")) {
        const Evento e = ler_evento(raiz);
        c.chave_referida = e.chave;
        // A key is cancelled only when the event is a cancellation, is registered and names a key.
        // A cancellation missing one of the last two is reported as lacking the registration; any
        // other event is reported by its name.
        if (e.cancelamento && e.registrado && !e.chave.isEmpty()) c.cancelamentos << e.chave;
        else if (e.cancelamento) c.ignorado = QStringLiteral("cancelamento sem o registro da SEFAZ");
        else c.ignorado = nome_do_evento(e.tipo);
        return true;
    }
    // Summaries handed out by the national distribution service carry no invoice.
    if (nome == "resNFe" || nome == "resCTe") {
        // The key is kept even though the file is left out: processar_xmls uses it to list the
        // file together with the document it refers to.
        c.chave_referida = chave_do(raiz);
        c.ignorado = QStringLiteral("resumo do documento, sem a nota completa");
        return true;
    }
    if (nome == "resEvento") {
        c.chave_referida = chave_do(raiz);
        c.ignorado = QStringLiteral("resumo de evento");
        return true;
    }
    if (achar(raiz, "infInut") || comeca(nome, "procInut") || comeca(nome, "inut") || comeca(nome, "retInut")) {
        c.ignorado = QStringLiteral("inutilização de numeração");
        return true;
    }
    return false;
}

// ---- NF-e and CT-e -------------------------------------------------------------------

bool termina(std::string_view s, std::string_view fim) {
    // The size test must come first: without it the subtraction would wrap around and substr would
    // throw for a name shorter than the ending.
    return s.size() >= fim.size() && s.substr(s.size() - fim.size()) == fim;
}

// The first element at or below n whose local name ends in fim.
pugi::xml_node achar_terminado(pugi::xml_node n, std::string_view fim) {
    // Unlike achar, this tests n itself before looking beneath it, and it matches the end of the
    // name, so a prefix letter as in gIBSCBS does not hide the group.
    if (!n) return {};
    if (termina(local(n.name()), fim)) return n;
    for (pugi::xml_node x = n.first_child(); x; x = seguinte(x, n))
        if (x.type() == pugi::node_element && termina(local(x.name()), fim)) return x;
    return {};
}

// First non-blank of the names, in order (each name's first element only).
pugi::xml_node primeiro_de(pugi::xml_node no, std::initializer_list<std::string_view> nomes) {
    // Priority follows the list, not the document: an earlier name wins even if a later one
    // appears first in the file. When the first element of a name is blank the search moves on to
    // the next name.
    if (!no) return {};
    for (std::string_view nome : nomes) {
        const pugi::xml_node x = achar(no, nome);
        if (x && !bruto(x).empty()) return x;
    }
    return {};
}

// Searches at any depth and turns both a missing and a blank element into 0, so a caller cannot
// tell an absent tax from one declared as zero.
std::int64_t valor_de(pugi::xml_node no, std::string_view nome) { return centavos(achar(no, nome)).value_or(0); }

void ler_impostos_do_item(pugi::xml_node imposto, ItemFiscal& i) {
    if (!imposto) return;
    // Only the PIS and COFINS groups count for their CST: a fuel item carries an
    // ICMS02 "02" before them.
    i.cst_pis = texto(achar(filho(imposto, "PIS"), "CST"));
    i.cst_cofins = texto(achar(filho(imposto, "COFINS"), "CST"));
    if (const pugi::xml_node g = achar_terminado(imposto, "IBSCBS")) {
        i.tem_grupo_rtc = true;
        i.cst_rtc = texto(achar(g, "CST"));
        i.classificacao = texto(achar(g, "cClassTrib"));
        i.base_rtc = valor_de(g, "vBC");
        i.valor_ibs_uf = valor_de(g, "vIBSUF");
        i.valor_ibs_mun = valor_de(g, "vIBSMun");
        i.valor_cbs = valor_de(g, "vCBS");
        if (const pugi::xml_node mono = achar(g, "gIBSCBSMono")) {
            // The item total is preferred and the plain amount is used only when the total is
            // missing or blank. Single-phase values go to fields of their own, apart from the
            // ordinary IBS and CBS.
            const pugi::xml_node ibs = primeiro_de(mono, {"vTotIBSMonoItem", "vIBSMono"});
            const pugi::xml_node cbs = primeiro_de(mono, {"vTotCBSMonoItem", "vCBSMono"});
            i.valor_ibs_mono = centavos(ibs).value_or(0);
            i.valor_cbs_mono = centavos(cbs).value_or(0);
        }
    }
    // The selective tax is a group of its own beside IBSCBS, not inside it.
    i.valor_is = valor_de(filho(imposto, "IS"), "vIS");
}

// Needs d.itens already filled, since the item sums replace totals left at zero. ler_nfe therefore
// calls it after the loop over det.
void ler_totais_reforma(pugi::xml_node total, DocumentoFiscal& d) {
    TotaisReforma& t = d.reforma;
    if (const pugi::xml_node g = achar_terminado(total, "IBSCBSTot")) {
        t.tem_totais = true;
        t.base = valor_de(g, "vBCIBSCBS");
        // The value directly inside gIBS is tried first because a search through the whole group
        // could stop at another vIBS. The wider search is used only when that gives zero; CBS
        // follows the same pattern.
        t.ibs = valor_de(filho(g, "gIBS"), "vIBS");
        if (!t.ibs) t.ibs = valor_de(g, "vIBS");
        t.cbs = valor_de(filho(g, "gCBS"), "vCBS");
        if (!t.cbs) t.cbs = valor_de(g, "vCBS");
        if (const pugi::xml_node mono = filho(g, "gMono")) {
            // Single-phase amounts are added to the ordinary ones: 100.00 in gIBS and 50.00 in
            // gMono give 150.00.
            t.ibs += valor_de(mono, "vIBSMono");
            t.cbs += valor_de(mono, "vCBSMono");
        }
    }
    t.is_seletivo = valor_de(filho(total, "ISTot"), "vIS");
    // A totals group that leaves the taxes at zero: the items say what they are.
    std::int64_t ibs = 0, cbs = 0, is = 0;
    for (const ItemFiscal& i : d.itens) {
        ibs += i.valor_ibs();
        cbs += i.valor_cbs_item();
        is += i.valor_is;
    }
    // Each tax falls back on its own: if the group gives CBS but leaves IBS at zero, only IBS is
    // taken from the items.
    if (!t.ibs) t.ibs = ibs;
    if (!t.cbs) t.cbs = cbs;
    if (!t.is_seletivo) t.is_seletivo = is;
}

// d arrives with the path and file name set and is returned filled in. outras receives registered
// cancellations of other keys found in the same file, to be applied to the rest of the batch.
DocumentoFiscal ler_nfe(pugi::xml_node raiz, pugi::xml_node inf, DocumentoFiscal d, QStringList& outras) {
    // Id carries the key behind a prefix: "NFe" plus 44 characters leaves the 44. A missing
    // attribute reads as an empty string, which leaves the document without a key.
    d.chave = QString::fromUtf8(inf.attribute("Id").value()).remove(QStringLiteral("NFe"));
    d.tipo = QStringLiteral("NF-e");
    if (pugi::xml_node ide = filho(inf, "ide")) {
        const char* nome = procurar_tabela(MODELO_DOCUMENTO, texto(filho(ide, "mod")));
        if (nome) d.tipo = QString::fromUtf8(nome);
        d.numero = texto(filho(ide, "nNF"));
        d.serie = texto(filho(ide, "serie"));
        d.natureza = texto(filho(ide, "natOp"));
        QString emissao = texto(filho(ide, "dhEmi"));
        // dhEmi holds date and time; dEmi, with the date alone, is read only when it is missing or
        // blank.
        if (emissao.isEmpty()) emissao = texto(filho(ide, "dEmi"));
        datar(d, emissao, true);
    }
    if (pugi::xml_node emit = filho(inf, "emit")) {
        d.emitente = texto(filho(emit, "xNome"));
        d.cnpj_emitente = texto(filho(emit, "CNPJ"));
        // An issuer who is an individual has a CPF instead, and it goes into the same field. The
        // recipient is treated alike.
        if (d.cnpj_emitente.isEmpty()) d.cnpj_emitente = texto(filho(emit, "CPF"));
    }
    if (pugi::xml_node dest = filho(inf, "dest")) {
        d.destinatario = texto(filho(dest, "xNome"));
        d.cnpj_destinatario = texto(filho(dest, "CNPJ"));
        if (d.cnpj_destinatario.isEmpty()) d.cnpj_destinatario = texto(filho(dest, "CPF"));
    }
    // The usual path is tried first, so that a group of the same name elsewhere is not preferred;
    // the deep search only covers a file that lacks it there. The amounts are then read from
    // direct children only.
    pugi::xml_node tot = filho(filho(inf, "total"), "ICMSTot");
    if (!tot) tot = achar(inf, "ICMSTot");
    if (tot) {
        d.valor_total = centavos(filho(tot, "vNF")).value_or(0);
        d.valor_produtos = centavos(filho(tot, "vProd")).value_or(0);
        d.icms = centavos(filho(tot, "vICMS")).value_or(0);
        d.ipi = centavos(filho(tot, "vIPI")).value_or(0);
        d.pis = centavos(filho(tot, "vPIS")).value_or(0);
        d.cofins = centavos(filho(tot, "vCOFINS")).value_or(0);
    }
    // Only direct children named det are items, and one without prod is passed over. The item's
    // code, value and quantity come from direct children of prod, so values nested deeper in the
    // product are not mistaken for its own.
    for (pugi::xml_node det = inf.first_child(); det; det = det.next_sibling()) {
        if (det.type() != pugi::node_element || local(det.name()) != "det") continue;
        const pugi::xml_node prod = filho(det, "prod");
        if (!prod) continue;
        ItemFiscal i;
        i.codigo = texto(filho(prod, "cProd"));
        i.descricao = texto(filho(prod, "xProd"));
        i.ncm = texto(filho(prod, "NCM"));
        i.cfop = texto(filho(prod, "CFOP"));
        i.valor = centavos(filho(prod, "vProd")).value_or(0);
        i.quantidade = texto(filho(prod, "qCom"));
        i.unidade = texto(filho(prod, "uCom"));
        i.numero_item = QString::fromUtf8(det.attribute("nItem").value()).trimmed();
        ler_impostos_do_item(filho(det, "imposto"), i);
        d.itens.push_back(std::move(i));
    }
    ler_totais_reforma(filho(inf, "total"), d);
    // The walk covers the whole file, not just inf, and needs d.chave already set to tell a
    // cancellation of this document from one of another.
    const Marcas m = marcar(raiz, d.chave);
    situar(d, m);
    outras << m.outras;
    return d;
}

DocumentoFiscal ler_cte(pugi::xml_node raiz, pugi::xml_node inf, DocumentoFiscal d, QStringList& outras) {
    d.tipo = QStringLiteral("CT-e");
    d.chave = QString::fromUtf8(inf.attribute("Id").value()).remove(QStringLiteral("CTe"));
    if (pugi::xml_node ide = filho(inf, "ide")) {
        d.numero = texto(filho(ide, "nCT"));
        d.serie = texto(filho(ide, "serie"));
        const QString dez = texto(filho(ide, "dhEmi")).left(10);
        // A shorter date leaves data and competencia empty here, whereas an NF-e keeps the short
        // text in data.
        if (dez.size() == 10) datar(d, dez, true);
    }
    if (pugi::xml_node emit = filho(inf, "emit")) {
        d.emitente = texto(filho(emit, "xNome"));
        d.cnpj_emitente = texto(filho(emit, "CNPJ"));
        if (d.cnpj_emitente.isEmpty()) d.cnpj_emitente = texto(filho(emit, "CPF"));
    }
    // vTPrest is looked for at any depth; when it is missing or blank the total keeps its earlier
    // value.
    if (auto v = centavos(achar(raiz, "vTPrest"))) d.valor_total = *v;
    // The same situation rules as an NF-e: protocol 101, denial codes, an embedded
    // cancellation (procCancCTe, an event 110111) of this key.
    const Marcas m = marcar(raiz, d.chave);
    situar(d, m);
    outras << m.outras;
    return d;
}

// ---- NFS-e ---------------------------------------------------------------------------

// Element names tried in order for each field of a service invoice: the municipal
// layouts first, then the national NFS-e's.
struct CampoNfse {
    const char* chave;
    std::initializer_list<std::string_view> nomes;
};
// Within each entry the order is the priority, applied by primeiro_de. Putting a new name ahead of
// the others changes the value read from files that carry both. The first text is just the label
// that no_nfse looks up.
const CampoNfse CAMPOS_NFSE[] = {
    {"codigo_verificacao", {"CodigoVerificacao", "codigoVerificacao"}},
    {"data", {"DataEmissao", "dataEmissao", "dhEmi", "DataEmissaoRps"}},
    {"competencia", {"Competencia", "competencia", "dCompet"}},
    {"valor_servico", {"ValorServicos", "valorServicos", "vServ", "ValorServico"}},
    {"valor_liquido", {"ValorLiquidoNfse", "valorLiquidoNfse", "ValorLiquido", "vLiq"}},
    {"base", {"BaseCalculo", "baseCalculo", "vBC"}},
    {"aliquota", {"Aliquota", "aliquota", "pAliq", "pAliqAplic"}},
    {"iss", {"ValorIss", "valorIss", "vISS", "ValorISS", "vISSQN"}},
    // Amounts only: IssRetido / issRetido are flags (ABRASF: 1 sim, 2 não).
    {"iss_retido", {"ValorIssRetido", "valorIssRetido", "vISSRet"}},
    {"irrf", {"ValorIr", "valorIr", "ValorIrrf", "vIR", "vRetIRRF"}},
    {"pis", {"ValorPis", "valorPis", "vPIS", "vRetPIS", "vPis"}},
    {"cofins", {"ValorCofins", "valorCofins", "vCOFINS", "vRetCOFINS", "vCofins"}},
    {"csll", {"ValorCsll", "valorCsll", "vCSLL", "vRetCSLL"}},
    {"inss", {"ValorInss", "valorInss", "vINSS", "vRetINSS", "vRetCP"}},
    {"descricao", {"Discriminacao", "discriminacao", "xDiscrim", "Descricao", "xDescServ"}},
    {"item_lista", {"ItemListaServico", "itemListaServico", "cServ", "CodigoServico", "cTribNac"}},
    {"municipio", {"CodigoMunicipio", "codigoMunicipio", "cMunPrestacao", "cLocPrestacao"}},
};

// A label not in the table gives a null node, which the callers read as empty text or zero; a
// mistyped label raises no error.
pugi::xml_node no_nfse(pugi::xml_node raiz, std::string_view chave) {
    for (const CampoNfse& c : CAMPOS_NFSE)
        if (chave == c.chave) return primeiro_de(raiz, c.nomes);
    return {};
}

QString campo_nfse(pugi::xml_node raiz, std::string_view chave) { return texto(no_nfse(raiz, chave)); }

// "3.200,00" and "3200.00" alike.
std::int64_t numero_nfse(pugi::xml_node raiz, std::string_view chave) {
    QString t = campo_nfse(raiz, chave);
    // A comma marks Brazilian notation: "1.234,56" loses the dot and then becomes "1234.56".
    // Without a comma the dot is left as the decimal point, so "3200.00" passes through unchanged.
    if (t.contains(QChar(','))) t = t.remove(QChar('.')).replace(QChar(','), QChar('.'));
    return ler_centavos(t).value_or(0);
}

// The provider's or taker's block: name and CNPJ at any depth inside it.
void ler_parte(pugi::xml_node raiz, std::initializer_list<std::string_view> fins, QString& nome, QString& cnpj) {
    pugi::xml_node bloco;
    for (pugi::xml_node n = raiz; n && !bloco; n = seguinte(n, raiz)) {
        if (n.type() != pugi::node_element) continue;
        const std::string_view l = local(n.name());
        // A name starting with '=' must match exactly; the others match as endings, which also
        // accepts prefixed names. Short names such as "emit" need the exact form, or unrelated
        // elements ending the same way would match. The first element that matches in document
        // order is the block.
        for (std::string_view f : fins)
            if (f.front() == '=' ? l == f.substr(1) : termina(l, f)) bloco = n;
    }
    // Without a block the name and CNPJ keep the values they had on entry.
    if (!bloco) return;
    nome = texto(achar(bloco, "RazaoSocial"));
    if (nome.isEmpty()) nome = texto(achar(bloco, "xNome"));
    cnpj = texto(achar(bloco, "Cnpj"));
    if (cnpj.isEmpty()) cnpj = texto(achar(bloco, "CNPJ"));
}

void ler_servico(pugi::xml_node raiz, const QString& numero, ServicoNfse& s) {
    (void)numero;
    s.verificacao = campo_nfse(raiz, "codigo_verificacao");
    s.data_bruta = campo_nfse(raiz, "data").left(10);
    s.competencia = campo_nfse(raiz, "competencia");
    ler_parte(raiz, {"Prestador", "PrestadorServico", "=emit", "=prest"}, s.prestador, s.cnpj_prestador);
    ler_parte(raiz, {"Tomador", "TomadorServico", "=toma"}, s.tomador, s.cnpj_tomador);
    s.item_lista = campo_nfse(raiz, "item_lista");
    // The national code (item, sub-item, breakdown: 070201) names the list item 7.02.
    const pugi::xml_node trib_nac = achar(raiz, "cTribNac");
    // The rewrite happens only when the item came from cTribNac itself, so a municipal code that
    // is also six characters long is left alone. "070201" gives 7 from "07" and "02" from the next
    // two, hence "7.02".
    if (trib_nac && s.item_lista == texto(trib_nac) && s.item_lista.size() == 6) {
        bool ok = false;
        const int item = s.item_lista.left(2).toInt(&ok);
        if (ok) s.item_lista = QString::number(item) + QChar('.') + s.item_lista.mid(2, 2);
    }
    s.municipio = campo_nfse(raiz, "municipio");
    s.descricao = campo_nfse(raiz, "descricao").left(120);
    s.valor = numero_nfse(raiz, "valor_servico");
    s.base = numero_nfse(raiz, "base");
    // A base missing or zero is taken to be the full service value.
    if (!s.base) s.base = s.valor;
    QString aliq = campo_nfse(raiz, "aliquota");
    if (aliq.contains(QChar(','))) aliq = aliq.remove(QChar('.')).replace(QChar(','), QChar('.'));
    s.aliquota = ler_decimal(aliq).value_or(0);
    // A rate strictly between 0 and 1 is read as a fraction, so 0.05 becomes 5; from 1 upwards it
    // is already a percentage.
    if (s.aliquota > 0 && s.aliquota < 1) s.aliquota *= 100;
    s.iss = numero_nfse(raiz, "iss");
    s.iss_retido = numero_nfse(raiz, "iss_retido");
    // Withholding declared: an amount, the municipal flag, or the national
    // tpRetISSQN (1 não retido, 2 pelo tomador, 3 pelo intermediário).
    const QString flag = texto(primeiro_de(raiz, {"IssRetido", "issRetido"})).toLower();
    const QString tp = texto(achar(raiz, "tpRetISSQN"));
    s.retido = s.iss_retido != 0 || flag == u"1" || flag == u"true" || flag == u"sim" || flag == u"s" ||
               tp == u"2" || tp == u"3";
    // A flag without an amount withholds the ISS shown.
    if (s.retido && !s.iss_retido) s.iss_retido = s.iss;
    s.irrf = numero_nfse(raiz, "irrf");
    s.pis = numero_nfse(raiz, "pis");
    s.cofins = numero_nfse(raiz, "cofins");
    s.csll = numero_nfse(raiz, "csll");
    s.inss = numero_nfse(raiz, "inss");
    s.liquido = numero_nfse(raiz, "valor_liquido");
}

// Municipal layouts (ABRASF and its relatives), matched by local name.
DocumentoFiscal ler_nfse_abrasf(pugi::xml_node raiz, DocumentoFiscal d) {
    // Only the first element of each name counts: when it is empty, a later one of the
    // same name belongs to something else (the street number, the customer's name).
    d.tipo = QStringLiteral("NFS-e");
    d.numero = texto(achar(raiz, "Numero"));
    if (d.numero.isEmpty()) d.numero = texto(achar(raiz, "NumeroNfse"));
    // The net value is read second so that it replaces the service value: 1000.00 of services with
    // 950.00 net leaves 950.00. When neither is present the total keeps its earlier value.
    if (auto v = centavos(achar(raiz, "ValorServicos"))) d.valor_total = *v;
    if (auto v = centavos(achar(raiz, "ValorLiquidoNfse"))) d.valor_total = *v;
    d.emitente = texto(achar(raiz, "RazaoSocial"));
    d.cnpj_emitente = texto(achar(raiz, "Cnpj"));
    const QString dez = texto(achar(raiz, "DataEmissao")).left(10);
    if (dez.size() == 10 && dez.contains(QChar('-'))) datar(d, dez, false);
    ler_servico(raiz, d.numero, d.servico);
    return d;
}

// The 50 digits of a national NFS-e key from an Id such as "NFS3550308...".
QString chave_nacional(pugi::xml_node inf) {
    // Strips everything before the first digit and checks no length; a missing Id leaves the key
    // empty, and the document is then identified by issuer and number.
    QString id = QString::fromUtf8(inf.attribute("Id").value()).trimmed();
    while (!id.isEmpty() && !digito(id.front())) id.remove(0, 1);
    return id;
}

// The national layout (infNFSe with nNFSe, emit, valores/vLiq and DPS/infDPS).
DocumentoFiscal ler_nfse_nacional(pugi::xml_node inf, DocumentoFiscal d) {
    d.tipo = QStringLiteral("NFS-e");
    d.chave_nfse = chave_nacional(inf);
    d.numero = texto(filho(inf, "nNFSe"));
    if (d.numero.isEmpty()) d.numero = texto(achar(inf, "nNFSe", true));
    pugi::xml_node emit = filho(inf, "emit");
    const pugi::xml_node dps = achar(inf, "infDPS");
    // When the invoice has no emit of its own, the provider of the embedded declaration stands in.
    if (!emit && dps) emit = filho(dps, "prest");
    if (emit) {
        d.emitente = texto(filho(emit, "xNome"));
        d.cnpj_emitente = texto(filho(emit, "CNPJ"));
        if (d.cnpj_emitente.isEmpty()) d.cnpj_emitente = texto(filho(emit, "CPF"));
    }
    // As in the municipal layout, the service value comes first and the net value overrides it.
    // The net value is sought under valores, and only then at any depth.
    if (auto v = centavos(achar(inf, "vServ", true))) d.valor_total = *v;
    if (auto v = centavos(filho(filho(inf, "valores"), "vLiq"))) d.valor_total = *v;
    else if (auto v2 = centavos(achar(inf, "vLiq", true))) d.valor_total = *v2;
    // The dates are tried from most to least specific: the issue date in the declaration, then the
    // first non-blank dhEmi anywhere, then the processing date.
    QString emissao = dps ? texto(filho(dps, "dhEmi")) : QString();
    if (emissao.isEmpty()) emissao = texto(achar(inf, "dhEmi", true));
    if (emissao.isEmpty()) emissao = texto(filho(inf, "dhProc"));
    const QString dez = emissao.left(10);
    if (dez.size() == 10 && dez.contains(QChar('-'))) datar(d, dez, false);
    ler_servico(inf, d.numero, d.servico);
    return d;
}

bool nome_sem_caixa(std::string_view nome, std::string_view alvo) {
    if (nome.size() != alvo.size()) return false;
    // tolower is undefined for negative values, so a byte of an accented name must be converted to
    // unsigned char before the call.
    for (std::size_t i = 0; i < nome.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(nome[i])) != std::tolower(static_cast<unsigned char>(alvo[i]))) return false;
    return true;
}

void elementos_nfse(pugi::xml_node raiz, std::vector<pugi::xml_node>& achados) {
    for (pugi::xml_node n = raiz; n;) {
        bool fatura = false;
        if (n.type() == pugi::node_element) {
            fatura = nome_sem_caixa(local(n.name()), "infnfse");
            if (fatura) achados.push_back(n);
        }
        // An invoice is never nested in another; skip its subtree.
        n = seguinte(n, raiz, !fatura);
    }
}

// The exact spelling infNFSe separates the national layout from municipal ones such as InfNfse,
// which elementos_nfse accepts as well. A child nNFSe also marks it as national, whatever the case
// of the element's name.
bool eh_nacional(pugi::xml_node inf) {
    return local(inf.name()) == "infNFSe" || static_cast<bool>(filho(inf, "nNFSe"));
}

// ABRASF: the CompNfse around an invoice carries NfseCancelamento when the
// municipality cancelled it.
bool cancelada_abrasf(pugi::xml_node inf) {
    pugi::xml_node n = inf;
    // Checks the invoice and up to three ancestors, looking at direct children only. Another
    // invoice's cancellation in the same list sits inside its own wrapper, so it is not picked up
    // here.
    for (int k = 0; k < 4 && n; ++k, n = n.parent())
        if (filho(n, "NfseCancelamento")) return true;
    return false;
}

// National NFS-e events that cancel the invoice: cancellation, cancellation by
// substitution, cancellation granted on review, cancellation by the authority.
bool cancela_nfse(pugi::xml_node inf_ped_reg) {
    // The event is recognised by the name of a direct child, since in this layout the name itself
    // carries the event code.
    for (pugi::xml_node c = inf_ped_reg.first_child(); c; c = c.next_sibling()) {
        const std::string_view l = local(c.name());
        if (l == "e101101" || l == "e105102" || l == "e105104" || l == "e305101") return true;
    }
    return false;
}

struct EventoNfse {
    QString chave;
    bool cancelamento = false;
    bool registrado = false;  // inside the infEvento the national system generates
};

std::vector<EventoNfse> eventos_nfse(pugi::xml_node raiz) {
    std::vector<EventoNfse> r;
    for (pugi::xml_node n = raiz; n; n = seguinte(n, raiz)) {
        if (n.type() != pugi::node_element || local(n.name()) != "infPedReg") continue;
        EventoNfse e;
        e.chave = texto(filho(n, "chNFSe"));
        e.cancelamento = cancela_nfse(n);
        // Climbs every ancestor: a request inside infEvento was registered, while one standing
        // alone has no such ancestor and stays unregistered.
        for (pugi::xml_node p = n.parent(); p; p = p.parent())
            if (p.type() == pugi::node_element && local(p.name()) == "infEvento") e.registrado = true;
        r.push_back(std::move(e));
    }
    return r;
}

// Unlike sem_zeros, an empty text stays empty. Stopping one character before the end keeps the
// last zero: "00123" gives "123" and "000" gives "0".
QString sem_zeros_a_esquerda(const QString& s) {
    qsizetype i = 0;
    while (i + 1 < s.size() && s.at(i) == QChar('0')) ++i;
    return s.mid(i);
}

std::vector<DocumentoFiscal> ler_nfse(pugi::xml_node raiz, const DocumentoFiscal& base, ConteudoXml& c) {
    std::vector<pugi::xml_node> infs;
    elementos_nfse(raiz, infs);
    std::vector<DocumentoFiscal> r;
    // With at most one invoice element, a municipal file is read from the root, so fields placed
    // outside that element are still found. With none, one document is still built, perhaps blank,
    // and ler_outro drops it through vazio.
    if (infs.size() <= 1) {
        if (infs.size() == 1 && eh_nacional(infs.front())) {
            r.push_back(ler_nfse_nacional(infs.front(), base));
        } else {
            r.push_back(ler_nfse_abrasf(raiz, base));
            if (infs.size() == 1 ? cancelada_abrasf(infs.front()) : static_cast<bool>(achar(raiz, "NfseCancelamento")))
                r.back().situacao = QStringLiteral("cancelada");
        }
    } else {
        // With several invoices each is read from its own element, so the first name or value in
        // the file is not repeated on all of them.
        for (pugi::xml_node inf : infs) {
            r.push_back(eh_nacional(inf) ? ler_nfse_nacional(inf, base) : ler_nfse_abrasf(inf, base));
            if (!eh_nacional(inf) && cancelada_abrasf(inf)) r.back().situacao = QStringLiteral("cancelada");
        }
    }
    // National events carried in the same file.
    for (const EventoNfse& e : eventos_nfse(raiz)) {
        if (!e.cancelamento || !e.registrado) continue;
        bool aplicado = false;
        // An event with a key cancels the document that has it; one without a key is applied only
        // if the file holds a single invoice, where there is no doubt. A key that matches nothing
        // here is passed on in c.cancelamentos for the rest of the batch.
        for (DocumentoFiscal& d : r)
            if ((!e.chave.isEmpty() && d.chave_nfse == e.chave) || (e.chave.isEmpty() && r.size() == 1)) {
                d.situacao = QStringLiteral("cancelada");
                aplicado = true;
            }
        if (!aplicado && !e.chave.isEmpty() && !c.cancelamentos.contains(e.chave)) c.cancelamentos << e.chave;
    }
    return r;
}

bool vazio(const DocumentoFiscal& d) {
    // All five fields must be blank, so an invoice with nothing but a number is still kept.
    return d.numero.isEmpty() && d.valor_total == 0 && d.emitente.isEmpty() && d.cnpj_emitente.isEmpty() && d.data.isEmpty();
}

// An element whose text is a whole XML document (SOAP answers of the older municipal
// web services carry the list escaped inside one element).
pugi::xml_node xml_embutido(pugi::xml_node raiz) {
    for (pugi::xml_node n = raiz; n; n = seguinte(n, raiz)) {
        if (n.type() != pugi::node_element) continue;
        const std::string_view t = bruto(n);
        // The parser has already turned the escapes back into '<', so embedded XML shows as text
        // starting with it. Only the first 1,048,576 bytes are copied to lower case, which bounds
        // the cost for a very long text.
        if (t.size() > 1 && t.front() == '<' && QByteArray(t.data(), qsizetype(std::min<std::size_t>(t.size(), 1 << 20)))
                                                       .toLower()
                                                       .contains("nfse"))
            return n;
    }
    return {};
}

void ler_outro(pugi::xml_node raiz, const QByteArray& utf8, const DocumentoFiscal& base, ConteudoXml& c, int profundidade);

// The other portal namespace a file declares ("bpe", "nf3e", ...), if any.
QString outro_portal(const QByteArray& utf8) {
    // Reads the letters and digits after the first occurrence of the prefix: a namespace ending in
    // "/bpe" gives "bpe". The result is empty both when the prefix is absent and when nothing
    // follows it.
    const std::string_view s(utf8.constData(), size_t(utf8.size()));
    const auto p = s.find(NS_PORTAL);
    if (p == std::string_view::npos) return {};
    std::size_t f = p + NS_PORTAL.size();
    while (f < s.size() && std::isalnum(static_cast<unsigned char>(s[f]))) ++f;
    return QString::fromLatin1(s.data() + p + NS_PORTAL.size(), qsizetype(f - p - NS_PORTAL.size()));
}

void ler_outro(pugi::xml_node raiz, const QByteArray& utf8, const DocumentoFiscal& base, ConteudoXml& c, int profundidade) {
    // The order matters: MDF-e and the other portals must be set aside first, because the NFS-e
    // reading below builds a document out of nearly anything. The "nfse" portal is let through to
    // it.
    if (contem(utf8, NS_MDFE)) {
        c.ignorado = achar(raiz, "infEvento") || raiz_de_evento(local(raiz.name())) ? QStringLiteral("evento de MDF-e")
                                                                                       : QStringLiteral("MDF-e");
        return;
    }
    if (const QString portal = outro_portal(utf8); !portal.isEmpty() && portal.compare(u"nfse", Qt::CaseInsensitive) != 0) {
        c.ignorado = QStringLiteral("documento %1").arg(portal.toUpper());
        return;
    }
    std::vector<pugi::xml_node> infs;
    elementos_nfse(raiz, infs);
    // Event and cancellation files are considered only when the file holds no invoice; events that
    // travel with invoices are applied by ler_nfse instead.
    if (infs.empty()) {
        // National NFS-e event files.
        const std::vector<EventoNfse> eventos = eventos_nfse(raiz);
        if (!eventos.empty()) {
            const EventoNfse& e = eventos.front();
            c.chave_referida = e.chave;
            if (e.cancelamento && e.registrado && !e.chave.isEmpty()) c.cancelamentos << e.chave;
            else c.ignorado = e.cancelamento ? QStringLiteral("pedido de cancelamento de NFS-e sem registro")
                                             : QStringLiteral("evento de NFS-e");
            return;
        }
        // Municipal cancellation answers: the invoice named by IdentificacaoNfse.
        if (pugi::xml_node ped = achar(raiz, "InfPedidoCancelamento")) {
            const pugi::xml_node ident = achar(ped, "IdentificacaoNfse");
            const QString numero = texto(achar(ident, "Numero"));
            const QString cnpj = texto(achar(ident, "Cnpj"));
            // A request by itself cancels nothing: the answer must also carry Confirmacao. The
            // identity built here has to match the one processar_xmls builds for the invoice, so
            // both go through identidade_nfse.
            if (achar(raiz, "Confirmacao") && !numero.isEmpty()) {
                c.chave_referida = identidade_nfse(cnpj, numero);
                c.cancelamentos << c.chave_referida;
            } else {
                c.ignorado = QStringLiteral("pedido de cancelamento de NFS-e");
            }
            return;
        }
        // Only the outermost document is unwrapped, so recursion stops after one level whatever
        // the inner text contains.
        if (profundidade == 0)
            if (pugi::xml_node n = xml_embutido(raiz)) {
                const std::string_view t = bruto(n);
                // The inner text needs a buffer of its own because it is parsed in place, and
                // parsing it inside the outer buffer would overwrite the nodes still in use. Both
                // live until the recursive call has copied what it needs.
                QByteArray interno(t.data(), qsizetype(t.size()));
                pugi::xml_document doc;
                try {
                    carregar(doc, interno);
                } catch (const Erro&) {
                    // pugixml can leave a partial tree after an error; clearing it makes the test
                    // below fail, and the outer document is then read normally.
                    doc.reset();
                }
                if (doc.document_element()) {
                    ler_outro(doc.document_element(), interno, base, c, profundidade + 1);
                    return;
                }
            }
    }
    std::vector<DocumentoFiscal> docs = ler_nfse(raiz, base, c);
    std::erase_if(docs, vazio);
    // When every document was blank but the file did cancel something, no reason is recorded, so
    // it counts as a cancellation and not as a file left out.
    if (docs.empty() && c.cancelamentos.isEmpty()) {
        c.ignorado = QStringLiteral("nenhum dado de nota encontrado");
        return;
    }
    for (DocumentoFiscal& d : docs) c.documentos.push_back(std::move(d));
}

}  // namespace

namespace xml {

// Searches the raw text rather than the root's attributes, so the namespace is found even when it
// is declared on an inner element, as in an envelope. NF-e is tested first and wins when both
// appear.
Tipo tipo_do_documento(const QByteArray& utf8) {
    if (contem(utf8, NS_NFE)) return Tipo::NFe;
    if (contem(utf8, NS_CTE)) return Tipo::CTe;
    return Tipo::Outro;
}

QString identidade_nfse(const QString& cnpj, const QString& numero) {
    // Leading zeros are dropped so that an invoice numbered "000123" and a cancellation naming
    // "123" meet under one identity. The CNPJ is used exactly as written in the file.
    return QStringLiteral("NFS-e|") + cnpj + QChar('|') + sem_zeros_a_esquerda(numero.trimmed());
}

ConteudoXml ler_conteudo(const pugi::xml_document& doc, const QByteArray& utf8, const QString& caminho) {
    DocumentoFiscal base;
    base.caminho = caminho;
    base.arquivo = nome_base(caminho);
    const pugi::xml_node raiz = doc.document_element();
    ConteudoXml c;
    c.tipo = tipo_do_documento(utf8);
    switch (c.tipo) {
    case Tipo::NFe: {
        // The root is compared separately because achar looks only beneath it, and a file may
        // consist of the bare block.
        const pugi::xml_node inf = local(raiz.name()) == "infNFe" ? raiz : achar(raiz, "infNFe");
        if (inf) c.documentos.push_back(ler_nfe(raiz, inf, std::move(base), c.cancelamentos));
        else if (!sem_documento(raiz, c)) throw Erro(QStringLiteral("XML sem o bloco infNFe — não parece uma NF-e."));
        break;
    }
    case Tipo::CTe: {
        const pugi::xml_node inf = local(raiz.name()) == "infCte" ? raiz : achar(raiz, "infCte");
        if (inf) c.documentos.push_back(ler_cte(raiz, inf, std::move(base), c.cancelamentos));
        else if (!sem_documento(raiz, c)) throw Erro(QStringLiteral("XML sem o bloco infCte — não parece um CT-e."));
        break;
    }
    case Tipo::Outro: ler_outro(raiz, utf8, base, c, 0); break;
    }
    for (DocumentoFiscal& d : c.documentos) ordenar_conjuntos(d);
    return c;
}

}  // namespace xml

namespace {

QByteArray ler_limitado(const QString& caminho) {
    QFile f(caminho);
    if (!f.open(QIODevice::ReadOnly)) throw Erro(QStringLiteral("não consegui abrir o arquivo: %1").arg(f.errorString()));
    if (f.size() > LIMITE_XML_BYTES)
        throw Erro(QStringLiteral("arquivo grande demais para um XML fiscal (mais de %1 MB)").arg(LIMITE_XML_BYTES / 1048576));
    // Ask for what the file has (plus one byte to notice growth): a read sized by the
    // cap would allocate 64 MB for every small file.
    QByteArray b = f.read(f.size() + 1);
    // Catches a file that grew past the cap between the size test and the read; the extra byte
    // asked for makes that visible.
    if (b.size() > LIMITE_XML_BYTES)
        throw Erro(QStringLiteral("arquivo grande demais para um XML fiscal (mais de %1 MB)").arg(LIMITE_XML_BYTES / 1048576));
    return b;
}

ConteudoXml conteudo_de_bytes(const QByteArray& bytes, const QString& caminho) {
    if (bytes.size() > LIMITE_XML_BYTES)
        throw Erro(QStringLiteral("arquivo grande demais para um XML fiscal (mais de %1 MB)").arg(LIMITE_XML_BYTES / 1048576));
    // The buffer and the document both end with this function, so whatever goes into ConteudoXml
    // must be a copy, as the strings made by texto are, and not a view from bruto.
    QByteArray utf8 = para_utf8(bytes);
    pugi::xml_document doc;
    carregar(doc, utf8);
    return ler_conteudo(doc, utf8, caminho);
}

}  // namespace

std::vector<DocumentoFiscal> ler_xmls_fiscais_de_bytes(const QByteArray& bytes, const QString& caminho) {
    ConteudoXml c = conteudo_de_bytes(bytes, caminho);
    if (c.documentos.empty()) {
        // Read alone, an NF-e event is an NF-e file without its document.
        if (c.tipo == Tipo::NFe) throw Erro(QStringLiteral("XML sem o bloco infNFe — não parece uma NF-e."));
        if (c.tipo == Tipo::CTe) throw Erro(QStringLiteral("XML sem o bloco infCte — não parece um CT-e."));
        // A file that only cancels has no reason recorded, so one is supplied to complete the
        // message below.
        if (!c.cancelamentos.isEmpty() && c.ignorado.isEmpty()) c.ignorado = QStringLiteral("cancelamento");
        throw Erro(QStringLiteral("Este arquivo não é nota fiscal (%1).").arg(c.ignorado));
    }
    // The move is explicit because a member of a local object is not moved automatically on
    // return. The result has at least one document, since the empty case has thrown above.
    return std::move(c.documentos);
}

std::vector<DocumentoFiscal> ler_xmls_fiscais(const QString& caminho) {
    return ler_xmls_fiscais_de_bytes(ler_limitado(caminho), caminho);
}

DocumentoFiscal ler_xml_fiscal(const QString& caminho) {
    std::vector<DocumentoFiscal> v = ler_xmls_fiscais(caminho);
    // front() is valid because ler_xmls_fiscais throws instead of returning an empty list. When
    // the file holds several invoices only the first is returned.
    return std::move(v.front());
}

// ---- Batch ---------------------------------------------------------------------------

namespace {

// What identifies a document across copies: its key, or issuer and number for the
// kinds without one.
QString identidade(const DocumentoFiscal& d) {
    // Tried from strongest to weakest. Without a key, type, issuer, series and number are joined
    // with bars; if issuer or number is missing the identity is empty, and unir then keeps the
    // document as a row of its own.
    if (d.chave.size() == 44) return d.chave;
    if (!d.chave_nfse.isEmpty()) return d.chave_nfse;
    if (!d.cnpj_emitente.isEmpty() && !d.numero.isEmpty())
        return d.tipo + QChar('|') + d.cnpj_emitente + QChar('|') + d.serie + QChar('|') + d.numero;
    return {};
}

// Compares position by position, so the same items in another order count as different. Taxes are
// not compared.
bool mesmos_itens(const std::vector<ItemFiscal>& a, const std::vector<ItemFiscal>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const ItemFiscal &x = a[i], &y = b[i];
        if (x.codigo != y.codigo || x.descricao != y.descricao || x.ncm != y.ncm || x.cfop != y.cfop ||
            x.valor != y.valor || x.quantidade != y.quantidade || x.unidade != y.unidade)
            return false;
    }
    return true;
}

// Two files of one identity are copies only when they hold the same document.
bool mesmo_documento(const DocumentoFiscal& a, const DocumentoFiscal& b) {
    // situacao and protocolo are left out on purpose of the comparison: copies of one invoice may
    // differ in them, and unir is what reconciles that.
    return a.tipo == b.tipo && a.cnpj_emitente == b.cnpj_emitente && a.numero == b.numero && a.serie == b.serie &&
           a.valor_total == b.valor_total && mesmos_itens(a.itens, b.itens);
}

// What one file gave: its content, or a failure line.
struct LidoArquivo {
    ConteudoXml conteudo;
    QString falha;
};

LidoArquivo ler_um(const QString& caminho) {
    LidoArquivo r;
    // Exceptions are turned into text here, inside the worker, so one bad file costs one line and
    // does not abort the parallel run.
    try {
        r.conteudo = conteudo_de_bytes(ler_limitado(caminho), caminho);
    } catch (const std::exception& e) {
        r.falha = nome_base(caminho) + QStringLiteral(": ") + cortar(mensagem_de(e), 80);
    }
    return r;
}

// A file of an archive already read into memory (or its failure, found while reading).
LidoArquivo ler_um(const QString& nome, const std::optional<QByteArray>& bytes, const QString& falha) {
    LidoArquivo r;
    try {
        // Throwing the prepared message sends a file without bytes through the same catch, so its
        // failure line has the same form as the others.
        if (!bytes) throw Erro(falha);
        r.conteudo = conteudo_de_bytes(*bytes, nome);
    } catch (const std::exception& e) {
        r.falha = nome_base(nome) + QStringLiteral(": ") + cortar(mensagem_de(e), 80);
    }
    return r;
}

// Folds the documents read, in collection order, into one row per document: identical
// copies merged (a cancellation or denial read on any copy holds, the copy with the
// protocol is the one kept), different documents under one identity kept apart.
void unir(std::vector<DocumentoFiscal>&& lidos, LoteXml& r) {
    // Holds row indexes, not pointers, because r.notas grows during the loop and may move its
    // elements. One identity may have several rows when their contents differ.
    QHash<QString, std::vector<std::size_t>> por_identidade;
    for (DocumentoFiscal& d : lidos) {
        const QString id = identidade(d);
        if (id.isEmpty()) {
            r.notas.push_back(std::move(d));
            continue;
        }
        std::vector<std::size_t>& linhas = por_identidade[id];
        // This pointer into r.notas is used only on the path that adds no row, so no reallocation
        // can come between finding the copy and merging it.
        DocumentoFiscal* igual = nullptr;
        for (std::size_t i : linhas)
            if (mesmo_documento(r.notas[i], d)) {
                igual = &r.notas[i];
                break;
            }
        if (!igual) {
            if (!linhas.empty()) {
                const DocumentoFiscal& primeiro = r.notas[linhas.front()];
                const QString rotulo = d.chave.size() == 44 || !d.chave_nfse.isEmpty()
                                           ? QStringLiteral("chave repetida com conteúdo diferente: %1").arg(id)
                                           : QStringLiteral("número repetido com conteúdo diferente: %1 %2 de %3")
                                                 .arg(d.tipo, d.numero, d.cnpj_emitente);
                r.divergentes << rotulo + QStringLiteral(" (%1, %2)").arg(primeiro.arquivo, d.arquivo);
            }
            // The index is recorded before the push, when the current size is exactly the position
            // the new row will take.
            linhas.push_back(r.notas.size());
            r.notas.push_back(std::move(d));
            continue;
        }
        ++r.duplicados;
        DocumentoFiscal& anterior = *igual;
        // The situation, the list of copies and the old path are saved first because the
        // assignment below overwrites the whole row. If A has no protocol and B has one and is
        // cancelled, the row becomes B, cancelled, with A's path among its copies.
        const QString situacao = anterior.situacao != u"autorizada" ? anterior.situacao : d.situacao;
        QStringList copias = anterior.copias;
        if (d.protocolo && !anterior.protocolo) {
            copias << anterior.caminho;
            anterior = std::move(d);
        } else {
            copias << d.caminho;
        }
        anterior.copias = std::move(copias);
        anterior.situacao = situacao;
    }
}

}  // namespace

LoteXml processar_xmls(const QString& origem, const Progresso& progresso, bool arquivos_reais) {
    // A .zip is read in memory: extracting it to disk and deleting the files after
    // cost more than parsing them. Archives inside it are collected by extraction.
    std::optional<CompactadoLido> compactado;
    std::vector<CompactadoLido::Arquivo> no_compactado;
    QStringList arquivos;
    int zips = 0;
    if (!arquivos_reais && !QFileInfo(origem).isDir() && tem_extensao(origem, QStringLiteral(".zip"))) {
        avisar(progresso, QStringLiteral("Abrindo o compactado..."));
        compactado.emplace(origem);
        // An empty result means the archive cannot be read this way; the reader is dropped and
        // collection by extraction below takes over.
        if (auto lista = compactado->arquivos(EXTENSOES_XML)) {
            no_compactado = std::move(*lista);
            zips = 1;
        } else {
            compactado.reset();
        }
    }
    if (!compactado) {
        const Colecao c = coletar_arquivos(origem, EXTENSOES_XML, true, true, progresso);
        arquivos = c.arquivos;
        zips = c.zips;
    }
    const qsizetype total = compactado ? qsizetype(no_compactado.size()) : arquivos.size();
    if (total == 0) throw Erro(QStringLiteral("Nenhum arquivo XML encontrado."));
    const auto nome = [&](qsizetype k) { return compactado ? no_compactado[std::size_t(k)].ordem : arquivos.at(k); };
    LoteXml r;
    r.total = int(total);
    r.zips = zips;
    QSet<QString> canceladas;
    std::vector<DocumentoFiscal> lidos;
    // Files are parsed in parallel, a block at a time; results are taken in collection
    // order, so the batch reads the same whatever the number of cores. An archive's
    // block is read on this thread (the archive reader is not shared) while the
    // workers parse the block before it, and is bounded in bytes too.
    constexpr qsizetype BLOCO = 320;
    constexpr std::int64_t BYTES_POR_BLOCO = 256LL * 1024 * 1024;
    const QString grande = QStringLiteral("arquivo grande demais para um XML fiscal (mais de %1 MB)").arg(LIMITE_XML_BYTES / 1048576);
    struct Bloco {
        qsizetype inicio = 0, fim = 0;
        std::vector<std::optional<QByteArray>> bytes;
    };
    // Files on disk give just a range, and the workers read them; for an archive the bytes are
    // loaded here. fim starts at the largest possible end and is pulled back if the byte limit is
    // reached first.
    const auto ler_bloco = [&](qsizetype inicio) {
        Bloco b;
        b.inicio = inicio;
        b.fim = std::min(inicio + BLOCO, total);
        if (!compactado) return b;
        std::int64_t no_bloco = 0;
        for (qsizetype k = inicio; k < b.fim; ++k) {
            const CompactadoLido::Arquivo& a = no_compactado[std::size_t(k)];
            // The test on k guarantees at least one file per block, even one above the limit by
            // itself; otherwise the block would be empty and the outer loop would never advance. A
            // negative declared size counts as zero.
            if (k > inicio && no_bloco + std::max<std::int64_t>(a.entrada.tamanho, 0) > BYTES_POR_BLOCO) {
                b.fim = k;
                break;
            }
            // A document beyond the cap is a failure of its own, as on disk.
            if (a.entrada.tamanho > LIMITE_XML_BYTES) {
                // The empty slot keeps bytes[i] lined up with file inicio + i; ler_um turns it
                // into a failure line.
                b.bytes.emplace_back();
                continue;
            }
            b.bytes.emplace_back(compactado->ler(a));
            no_bloco += b.bytes.back()->size();
            // The size declared by the archive may not be the size obtained, so the cap is tested
            // again on the bytes themselves.
            if (b.bytes.back()->size() > LIMITE_XML_BYTES) b.bytes.back().reset();
        }
        return b;
    };
    Bloco atual = ler_bloco(0);
    while (atual.inicio < total) {
        verificar_cancelamento();
        for (qsizetype k = atual.inicio; k < atual.fim; ++k)
            if ((k + 1) % 20 == 0) avisar(progresso, QStringLiteral("Lendo %1 de %2 XML...").arg(k + 1).arg(r.total));
        // Each worker writes its own slot: no result is copied between threads.
        std::vector<LidoArquivo> resultados(std::size_t(atual.fim - atual.inicio));
        std::vector<int> indices(resultados.size());
        for (std::size_t i = 0; i < indices.size(); ++i) indices[i] = int(i);
        // The lambda refers to atual and resultados without copying them, so neither may be
        // replaced or destroyed until the future has finished.
        QFuture<void> lendo = QtConcurrent::map(indices, [&](int i) {
            const qsizetype k = atual.inicio + i;
            resultados[std::size_t(i)] = compactado ? ler_um(nome(k), atual.bytes[std::size_t(i)], grande) : ler_um(arquivos.at(k));
        });
        Bloco proximo;
        try {
            if (atual.fim < total) proximo = ler_bloco(atual.fim);
            else proximo.inicio = proximo.fim = total;
        } catch (...) {
            // Leaving without waiting would destroy the block and its results while workers still
            // read and write them.
            lendo.waitForFinished();
            throw;
        }
        lendo.waitForFinished();
        for (qsizetype k = atual.inicio; k < atual.fim; ++k) {
            LidoArquivo& l = resultados[std::size_t(k - atual.inicio)];
            if (!l.falha.isEmpty()) {
                r.falhas << l.falha;
                continue;
            }
            ConteudoXml& ct = l.conteudo;
            // Done before the test for documents, because a file with an invoice may also carry
            // cancellations of other keys.
            for (const QString& chave : ct.cancelamentos) canceladas.insert(chave);
            if (ct.documentos.empty()) {
                // An event file: its cancellations apply below; anything else is read and left out.
                if (!ct.cancelamentos.isEmpty()) ++r.eventos_cancelamento;
                if (!ct.ignorado.isEmpty())
                    r.ignorados << nome_base(nome(k)) + QStringLiteral(": não é nota fiscal (%1)").arg(ct.ignorado);
                // A cancellation file may not set the key it refers to, so its first cancelled key
                // serves; with neither, the file is not listed among the events.
                const QString referida = !ct.chave_referida.isEmpty() ? ct.chave_referida : ct.cancelamentos.value(0);
                if (!referida.isEmpty()) r.arquivos_de_eventos.emplace_back(nome(k), referida);
                continue;
            }
            for (DocumentoFiscal& d : ct.documentos) lidos.push_back(std::move(d));
        }
        atual = std::move(proximo);
    }
    // Merging comes before the cancellations so that each document is marked and counted once, not
    // once per copy.
    unir(std::move(lidos), r);
    if (!canceladas.isEmpty())
        for (DocumentoFiscal& d : r.notas) {
            // Only rows still authorised are touched: a denied document stays denied, and one
            // already cancelled by its own file does not add to the count.
            if (d.situacao != u"autorizada") continue;
            // canceladas mixes three kinds of text: 44-character keys, national NFS-e keys and the
            // identities built by identidade_nfse. Each document is tried under the forms it has,
            // and the last applies to NFS-e alone.
            const bool nomeada = (d.chave.size() == 44 && canceladas.contains(d.chave)) ||
                                 (!d.chave_nfse.isEmpty() && canceladas.contains(d.chave_nfse)) ||
                                 (d.tipo == u"NFS-e" && !d.numero.isEmpty() &&
                                  canceladas.contains(identidade_nfse(d.cnpj_emitente, d.numero)));
            if (nomeada) {
                d.situacao = QStringLiteral("cancelada");
                ++r.canceladas_por_evento;
            }
        }
    return r;
}

}  // namespace arquedoc
