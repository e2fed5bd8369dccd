#pragma once
// A conversation exported from WhatsApp (the .txt, or the export's .zip) made into a
// chronological PDF report with the source's fingerprint.
#include "comum/progresso.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace arquedoc {

struct MensagemChat {
    QString data;    // as written: 12/03/2024 or 3/12/24
    QString hora;    // as written, with the 12-hour marker when there is one
    QString autor;   // empty for a notice of the app (someone joined, left...)
    QString texto;   // continuation lines joined with "\n"
    QString dia;     // the date as dd/mm/aaaa, the order decided from the whole file
    bool sistema() const { return autor.isEmpty(); }
};

// Every message in file order, possibly none.
std::vector<MensagemChat> ler_conversa_whatsapp(const QString& caminho);

// The chat text file of an export folder tree, or nullopt.
std::optional<QString> achar_conversa_whatsapp(const QString& pasta);

struct ResultadoWhatsapp {
    QString arquivo;
    int mensagens = 0;
    QStringList participantes;  // distinct authors, sorted by character code
    int anexos = 0;             // attachments named in the messages
    int anexos_ausentes = 0;    // of those, not found beside the chat file
    int substituidos = 0;       // characters the report font lacks, shown by their code
};

// Writes the report; fails before writing anything when no message is recognised.
ResultadoWhatsapp relatorio_whatsapp(const QString& caminho_txt, const QString& saida_pdf,
                                     const QString& titulo = {}, const Progresso& progresso = {});

// Characters outside the report font (Windows-1252) as a visible "[emoji U+1F600]"
// or "[U+0416]"; counts the replacements in *substituidos.
QString texto_para_fonte_padrao(const QString& texto, int* substituidos = nullptr);

}  // namespace arquedoc
