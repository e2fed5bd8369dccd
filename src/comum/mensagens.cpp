/*
 * Turns failures reported by the operating system, qpdf, the spreadsheet writer and pugixml into
 * Portuguese phrases for the user. Two constant tables hold the vocabulary: one keyed by errno,
 * the other by a fragment of the English library text. Messages are matched against the library
 * table first and then against the system's own error texts, so one that merely quotes an errno
 * text still gets its phrase. qpdf exceptions are sorted by error code before their detail takes
 * that same route, while XML parse statuses map directly, without a table.
 */
#include "comum/mensagens.h"

#include <QStringList>
#include <cerrno>
#include <cstring>
#include <locale.h>
#include <pugixml.hpp>
#include <qpdf/QPDFExc.hh>

namespace arquedoc {

namespace {

struct Traducao {
    int codigo;
    const char* texto;
};

// The errors a user meets when a file cannot be read or written.
constexpr Traducao ERROS_SISTEMA[] = {
    {ENOSPC, "não há espaço livre no disco"},
    {EDQUOT, "a cota de disco do usuário acabou"},
    {EROFS, "o disco ou a pasta só permite leitura"},
    {EACCES, "permissão negada"},
    {EPERM, "operação não permitida"},
    {ENOENT, "o arquivo ou a pasta não existe"},
    {ENOTDIR, "uma parte do caminho não é uma pasta"},
    {EISDIR, "é uma pasta, não um arquivo"},
    {ENAMETOOLONG, "o nome do arquivo é longo demais"},
    {EEXIST, "o arquivo já existe"},
    {EFBIG, "o arquivo passou do tamanho máximo permitido"},
    {EIO, "erro de leitura ou gravação no disco"},
    {EMFILE, "arquivos abertos demais"},
    {ENFILE, "arquivos abertos demais no sistema"},
    {ENOMEM, "memória insuficiente"},
    {EBUSY, "o arquivo está em uso"},
    {ETXTBSY, "o arquivo está em uso"},
    {EXDEV, "origem e destino estão em discos diferentes"},
    {ELOOP, "atalhos demais no caminho"},
    {ENOTEMPTY, "a pasta não está vazia"},
    {EINVAL, "argumento inválido"},
    {ENXIO, "o dispositivo não existe"},
    {ENODEV, "o dispositivo não existe"},
};

// Library texts worth a Portuguese phrase; the key is a part of the English text.
struct TextoBiblioteca {
    // Matched as a substring, without regard to case, so it should be long enough not to turn up
    // in unrelated messages.
    const char* ingles;
    const char* portugues;
    bool manter_original;  // the original adds where (object, offset) it went wrong
};

// Searched from top to bottom and the first fragment found wins: a message that holds two of them
// gets the phrase of the higher row. Put a narrower fragment above a broader one.
constexpr TextoBiblioteca TEXTOS[] = {
    // qpdf
    {"invalid password", "o PDF está protegido por senha", false},
    {"unable to find trailer dictionary", "a estrutura do PDF está danificada (sem dicionário final)", false},
    {"file is damaged", "a estrutura do PDF está danificada", true},
    {"can't find startxref", "a estrutura do PDF está danificada (sem tabela de referências)", false},
    {"not a PDF file", "não é um PDF", false},
    {"unable to find /Root dictionary", "a estrutura do PDF está danificada (sem catálogo)", false},
    {"unable to find page tree", "a estrutura do PDF está danificada (sem árvore de páginas)", false},
    // xlsx writer
    {"Error creating output xlsx file", "não consegui criar o arquivo da planilha", false},
    {"Error encountered when creating a tmpfile", "não consegui criar um arquivo temporário da planilha", false},
    {"Zip error", "erro ao compactar a planilha", false},
    {"Memory error", "memória insuficiente", false},
};

}  // namespace

// Looks the number up in the table; a number that isn't there falls back to strerror, whose text
// follows the process locale and is therefore decoded as local 8-bit.
QString descrever_erro_sistema(int codigo) {
    for (const Traducao& t : ERROS_SISTEMA)
        if (t.codigo == codigo) return QString::fromUtf8(t.texto);
    return QString::fromLocal8Bit(std::strerror(codigo));
}

QString traduzir_mensagem(const QString& original) {
    QString t = original.trimmed();
    // "[ERROR] workbook_close(): ..." and similar prefixes of the writers.
    if (t.startsWith(QStringLiteral("[ERROR]"))) t = t.mid(7).trimmed();
    for (const TextoBiblioteca& b : TEXTOS) {
        if (!t.contains(QString::fromUtf8(b.ingles), Qt::CaseInsensitive)) continue;
        const QString pt = QString::fromUtf8(b.portugues);
        // With manter_original the text follows in parentheses, already trimmed and without the
        // prefix: "file is damaged" gives "a estrutura do PDF está danificada (file is damaged)".
        return b.manter_original ? pt + QStringLiteral(" (") + t + QChar(')') : pt;
    }
    // The system's own texts, in English or in the locale's language.
    static const locale_t c = ::newlocale(LC_ALL_MASK, "C", locale_t(0));
    // Both wordings are tried, since a library may have taken its text under either locale. The
    // phrase replaces the whole message: "x.pdf: Permission denied" becomes "permissão negada" and
    // the file name is lost.
    for (const Traducao& e : ERROS_SISTEMA) {
        const QString local = QString::fromLocal8Bit(std::strerror(e.codigo));
        const QString ingles = c ? QString::fromLocal8Bit(::strerror_l(e.codigo, c)) : QString();
        for (const QString& s : {local, ingles}) {
            // An empty text is skipped because contains() finds it in any string, and the first
            // row would then match everything. The English text is empty when newlocale failed.
            if (!s.isEmpty() && t.contains(s, Qt::CaseInsensitive)) return QString::fromUtf8(e.texto);
        }
    }
    return t;
}

// Error codes are checked before texts, so a password failure is recognised whatever its wording.
QString mensagem_qpdf(const std::exception& e) {
    if (auto* q = dynamic_cast<const QPDFExc*>(&e)) {
        if (q->getErrorCode() == qpdf_e_password) return QStringLiteral("o PDF está protegido por senha");
        if (q->getErrorCode() == qpdf_e_system) return traduzir_mensagem(QString::fromStdString(q->getMessageDetail()));
        const QString detalhe = QString::fromStdString(q->getMessageDetail());
        const QString t = traduzir_mensagem(detalhe);
        // If traduzir_mensagem gave back the same text, the detail is unknown; it then goes in
        // parentheses after a general phrase, so that the reader still sees what qpdf said.
        if (t != detalhe.trimmed()) return t;
        return QStringLiteral("a estrutura do PDF está danificada (%1)").arg(detalhe);
    }
    return traduzir_mensagem(QString::fromLocal8Bit(e.what()));
}

// Takes a plain int; a number outside the cases below leaves the switch and gets the general
// phrase at the end.
QString descrever_erro_xml(int status) {
    switch (pugi::xml_parse_status(status)) {
    case pugi::status_ok: return QStringLiteral("sem erro");
    case pugi::status_file_not_found: return QStringLiteral("o arquivo não existe");
    case pugi::status_io_error: return QStringLiteral("erro ao ler o arquivo");
    case pugi::status_out_of_memory: return QStringLiteral("memória insuficiente");
    case pugi::status_internal_error: return QStringLiteral("erro interno do leitor de XML");
    case pugi::status_unrecognized_tag: return QStringLiteral("marca não reconhecida");
    case pugi::status_bad_pi: return QStringLiteral("instrução de processamento mal formada");
    case pugi::status_bad_comment: return QStringLiteral("comentário mal formado");
    case pugi::status_bad_cdata: return QStringLiteral("bloco CDATA mal formado");
    case pugi::status_bad_doctype: return QStringLiteral("declaração DOCTYPE mal formada");
    case pugi::status_bad_pcdata: return QStringLiteral("texto mal formado");
    case pugi::status_bad_start_element: return QStringLiteral("marca de abertura mal formada");
    case pugi::status_bad_attribute: return QStringLiteral("atributo mal formado");
    case pugi::status_bad_end_element: return QStringLiteral("marca de fechamento mal formada");
    case pugi::status_end_element_mismatch:
        return QStringLiteral("uma marca de fechamento não corresponde à de abertura (o arquivo pode estar cortado)");
    case pugi::status_append_invalid_root: return QStringLiteral("raiz inválida");
    case pugi::status_no_document_element: return QStringLiteral("o arquivo não tem conteúdo XML");
    }
    return QStringLiteral("XML mal formado");
}

}  // namespace arquedoc
