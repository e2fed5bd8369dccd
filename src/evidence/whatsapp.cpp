/*
 * Reads a chat exported as text and lays it out as a PDF with times, authors, day headings and the
 * SHA-256 of the source. ler_conversa_whatsapp splits the file into messages and settles the day
 * and month order once it has seen them all. relatorio_whatsapp then counts them, looks up the
 * cited attachments beside the chat file, replaces what the font cannot show and draws the pages.
 * The counts have to be complete before drawing starts, because the header prints them.
 * achar_conversa_whatsapp separately picks the likeliest chat file in a folder.
 */
#include "evidence/whatsapp.h"

#include "comum/arquivos.h"
#include "comum/erro.h"
#include "comum/execucao.h"
#include "comum/relatorio.h"
#include "comum/texto.h"
#include "pdf/certidao.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace arquedoc {

namespace {

// Raised by relatorio_whatsapp when no message with an author was found, which includes a file
// holding only app notices.
const QString SEM_MENSAGENS = QStringLiteral(
    "Não reconheci mensagens neste arquivo. Exporte a conversa pelo WhatsApp em 'Exportar conversa' e use o arquivo "
    ".txt gerado.");

// The one line grammar of Android and iPhone exports; the 12-hour marker (AM/PM, "a. m.")
// belongs to the time, not to the author.
const QRegularExpression& padrao_linha() {
    // Groups: 1 date, 2 time, 3 author and 4 text, or 5 alone for a notice. "12/03/24 21:05 -
    // Fulano: oi" and "[12/03/2024 21:05:10] Fulano: oi" both fill 1 to 4. The author has no colon
    // and at most 60 characters, so the text begins after the first colon and may hold others.
    // Static, so it is built once and not per line.
    static const QRegularExpression p = re(QStringLiteral(
        "^\\[?(\\d{1,2}/\\d{1,2}/\\d{2,4})[,]?\\s+(\\d{1,2}:\\d{2}(?::\\d{2})?(?:\\s?[AaPp]\\.?\\s?[Mm]\\.?)?)\\]?\\s*"
        "(?:[-–]\\s*)?(?:([^:]{1,60}?):\\s?(.*)|(.+))$"));
    return p;
}

bool eh_emoji(char32_t c) {
    return (c >= 0x1F000 && c <= 0x1FAFF) || (c >= 0x2600 && c <= 0x27BF) || (c >= 0x2B00 && c <= 0x2BFF) ||
           (c >= 0x2190 && c <= 0x21FF) || (c >= 0x2300 && c <= 0x23FF) || c == 0x3030 || c == 0x303D ||
           c == 0x3297 || c == 0x3299 || (c >= 0x1F1E6 && c <= 0x1F1FF);
}

}  // namespace

// Returns the text with each character the report font lacks written as a code, such as "[emoji
// U+1F600]" or "[U+03B1]". substituidos may be null; otherwise it is added to, not reset, so one
// counter can serve many calls.
QString texto_para_fonte_padrao(const QString& texto, int* substituidos) {
    const QString t = texto.normalized(QString::NormalizationForm_C);
    // Fast path: nothing outside the font.
    const QByteArray cp = Relatorio::para_cp1252(t);
    // The conversion puts "?" for what it cannot express. If the result has no more question marks
    // than the text itself, nothing was lost and the text returns as it is.
    if (!cp.contains('?') || cp.count('?') == t.count(QChar('?'))) return t;
    QString r;
    r.reserve(t.size() + 16);
    for (char32_t c : t.toUcs4()) {
        // Joiners and presentation selectors carry no content of their own.
        if (c == 0x200D || c == 0xFE0F || c == 0xFE0E) continue;
        const QString um = QString::fromUcs4(&c, 1);
        // A real question mark is tested first, since its conversion equals the sign of failure.
        if (c == U'?' || Relatorio::para_cp1252(um) != "?") {
            r += um;
            continue;
        }
        // Padded to at least four digits, the usual way to write a code point: 3B1 becomes U+03B1.
        const QString codigo = QStringLiteral("U+") + QString::number(qulonglong(c), 16).toUpper().rightJustified(4, QChar('0'));
        r += eh_emoji(c) ? QStringLiteral("[emoji %1]").arg(codigo) : QStringLiteral("[%1]").arg(codigo);
        if (substituidos) ++*substituidos;
    }
    return r;
}

// Goes line by line: a line with date and time opens a message, any other is added to the message
// before it. Text ahead of the first message is dropped, and so are blank lines. The result is
// empty when nothing matched.
std::vector<MensagemChat> ler_conversa_whatsapp(const QString& caminho) {
    const QString conteudo = decodificar_utf8(ler_texto_inteiro(caminho));
    std::vector<MensagemChat> msgs;
    const QRegularExpression& p = padrao_linha();
    qsizetype inicio = 0;
    const qsizetype n = conteudo.size();
    // The last line may lack a line break; fim is then set to n, and the tests for that value end
    // the loop.
    while (inicio <= n) {
        qsizetype fim = conteudo.indexOf(QChar('\n'), inicio);
        if (fim < 0) fim = n;
        QString linha = conteudo.mid(inicio, fim - inicio);
        inicio = fim + 1;
        // Invisible direction marks can stand before the date or the author; left in, they would
        // stop the pattern from matching at the start of the line or make one author look like
        // two.
        linha.remove(QChar(0x200E));
        linha.remove(QChar(0x200F));
        linha.remove(QChar(0xFEFF));  // a byte-order mark, also where files were joined
        linha.replace(QChar(0x202F), QChar(' '));
        linha.replace(QChar(0x00A0), QChar(' '));
        const QString aparada = linha.trimmed();
        if (aparada.isEmpty()) {
            if (fim == n) break;
            continue;
        }
        const QRegularExpressionMatch m = p.match(aparada);
        if (m.hasMatch()) {
            MensagemChat msg;
            msg.data = m.captured(1);
            msg.hora = m.captured(2).trimmed();
            // A group that took no part in the match has start -1, which tells a notice from a
            // message.
            if (m.capturedStart(3) >= 0) {
                msg.autor = m.captured(3).trimmed();
                msg.texto = m.captured(4).trimmed();
            } else {
                // A stamped line without "author:" is a notice of the app, not part of
                // the message before it.
                msg.texto = m.captured(5).trimmed();
            }
            msgs.push_back(std::move(msg));
        } else if (!msgs.empty()) {
            msgs.back().texto += QChar('\n') + aparada;
        }
        if (fim == n) break;
    }
    // Day and month order from the whole file: a first field above 12 anywhere means
    // day first, a second field above 12 month first; a file that never tells is read
    // the Brazilian way, unless it writes 12-hour times (an American phone).
    bool dia_primeiro = false, mes_primeiro = false, doze_horas = false;
    for (const MensagemChat& m : msgs) {
        const QStringList d = m.data.split(QChar('/'));
        if (d.size() != 3) continue;
        if (d[0].toInt() > 12) dia_primeiro = true;
        if (d[1].toInt() > 12) mes_primeiro = true;
        if (m.hora.size() > 5 && m.hora.back().toLower() == QChar('m')) doze_horas = true;
    }
    // Only month-first evidence gives the American order; evidence of day first wins if a file
    // shows both.
    const bool americano = mes_primeiro && !dia_primeiro ? true : (dia_primeiro ? false : doze_horas);
    for (MensagemChat& m : msgs) {
        const QStringList d = m.data.split(QChar('/'));
        // The three fields exist because the pattern accepts only dates with two slashes.
        int dia = d[0].toInt(), mes = d[1].toInt(), ano = d[2].toInt();
        if (americano) std::swap(dia, mes);
        if (d[2].size() <= 2) ano += 2000;
        // With month first, "3/25/24" swaps to day 25 and month 3, gains 2000 on the year and
        // becomes "25/03/2024". The raw text in data is kept.
        m.dia = QStringLiteral("%1/%2/%3").arg(dia, 2, 10, QChar('0')).arg(mes, 2, 10, QChar('0')).arg(ano, 4, 10, QChar('0'));
    }
    return msgs;
}

// Scores every .txt in the folder tree and returns the best path, or nothing when there is none.
std::optional<QString> achar_conversa_whatsapp(const QString& pasta) {
    struct Candidato {
        int pontos;
        QString caminho;
    };
    std::vector<Candidato> c;
    QDirIterator it(pasta, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString f = it.next();
        const QString nome = it.fileName().toLower();
        if (!nome.endsWith(QStringLiteral(".txt"))) continue;
        int pontos = (nome.contains(QStringLiteral("chat")) || nome.contains(QStringLiteral("conversa"))) ? 10 : 0;
        const qint64 t = it.fileInfo().size();
        // Size adds one point per 2000 bytes, up to 5, so it can never outweigh the 10 points for
        // a telling name: a 6500-byte file gets 3.
        if (t >= 0) pontos += int(std::min<qint64>(5, t / 2000));
        c.push_back({pontos, f});
    }
    if (c.empty()) return std::nullopt;
    std::sort(c.begin(), c.end(), [](const Candidato& a, const Candidato& b) {
        if (a.pontos != b.pontos) return a.pontos > b.pontos;
        // Equal scores are settled by path, the greatest first, so the choice does not depend on
        // the order the disk lists files.
        return a.caminho > b.caminho;
    });
    return c.front().caminho;
}

namespace {

// "IMG-20240312-WA0001.jpg (arquivo anexado)" on Android, "<anexado: 0001-PHOTO-….jpg>" on iPhone.
QStringList anexos_citados(const QString& texto) {
    // The name may contain spaces but no slash, backslash or colon, so a match is a bare file name
    // and not a path.
    static const QRegularExpression android =
        re_i(QStringLiteral("([^\\s<>:/\\\\][^<>:/\\\\\\n]*?\\.[A-Za-z0-9]{2,5})\\s+\\((?:arquivo anexado|file attached|archivo adjunto)\\)"));
    static const QRegularExpression iphone = re_i(QStringLiteral("<(?:anexado|attached|anexo|adjunto):\\s*([^>\\n]+?)\\s*>"));
    QStringList r;
    // Android matches come first, then iPhone ones. A file cited twice is returned twice and so
    // counts twice.
    for (const QRegularExpression* p : {&android, &iphone}) {
        auto it = p->globalMatch(texto);
        while (it.hasNext()) r << it.next().captured(1).trimmed();
    }
    return r;
}

}  // namespace

// Throws when there is no ordinary message. The page work happens in memory order after all
// counting, and the file is saved as the last step.
ResultadoWhatsapp relatorio_whatsapp(const QString& caminho_txt, const QString& saida_pdf, const QString& titulo,
                                     const Progresso& progresso) {
    avisar(progresso, QStringLiteral("Lendo a conversa..."));
    std::vector<MensagemChat> msgs = ler_conversa_whatsapp(caminho_txt);
    int comuns = 0;
    for (const MensagemChat& m : msgs) comuns += m.sistema() ? 0 : 1;
    // Past this point msgs is not empty, which the later front() and back() calls rely on.
    if (comuns == 0) throw Erro(SEM_MENSAGENS);
    verificar_saida_distinta({caminho_txt}, saida_pdf);

    ResultadoWhatsapp r;
    r.arquivo = saida_pdf;
    r.mensagens = comuns;
    QSet<QString> autores;
    for (const MensagemChat& m : msgs)
        if (!m.sistema()) autores.insert(m.autor);
    r.participantes = QStringList(autores.begin(), autores.end());
    // A QSet has no fixed order; sorting makes the same chat give the same list each time. The
    // names are taken before font replacement, so the result holds them as exported.
    std::sort(r.participantes.begin(), r.participantes.end());
    const QString hash = hash_arquivo(caminho_txt);

    // Attachments the export carries beside the chat file.
    QHash<QString, QString> midias;
    {
        // Looks only in the chat file's own folder, not below it. Keys are lower-case, and so is
        // the lookup, so a difference in case does not make an attachment seem absent.
        QDirIterator it(pasta_de(QFileInfo(caminho_txt).absoluteFilePath()), QDir::Files);
        while (it.hasNext()) {
            const QString f = it.next();
            midias.insert(it.fileName().toLower(), f);
        }
    }
    // What the font cannot show, replaced once for the whole report.
    int subst = 0;
    for (MensagemChat& m : msgs) {
        m.texto = texto_para_fonte_padrao(m.texto, &subst);
        m.autor = texto_para_fonte_padrao(m.autor, &subst);
        QStringList extra;
        for (const QString& a : anexos_citados(m.texto)) {
            ++r.anexos;
            if (const auto f = midias.constFind(a.toLower()); f != midias.constEnd()) {
                extra << QStringLiteral("[anexo presente na exportação: %1 · SHA-256 %2]").arg(a, hash_arquivo(*f));
            } else {
                ++r.anexos_ausentes;
                extra << QStringLiteral("[anexo citado, ausente da exportação: %1]").arg(a);
            }
        }
        // Added after the citations were collected, so these notes are not themselves searched for
        // attachments.
        if (!extra.isEmpty()) m.texto += QChar('\n') + extra.join(QChar('\n'));
    }
    r.substituidos = subst;

    // Measures are millimetres on an A4 page with y growing upwards: the top line is at 279, the
    // right edge at 192. Text starts at 48, which leaves 144 mm, converted to points because
    // largura_pt measures in them.
    const double mg = 18.0, topo = 297.0 - mg, direita = 210.0 - mg;
    const double col = mg + 30.0, larg_texto = mm_para_pt(direita - col);
    Relatorio rel;
    const QString t = titulo.trimmed().isEmpty() ? QStringLiteral("Relatório de conversa - WhatsApp") : titulo.trimmed();
    rel.metadados(t);
    rel.nova_pagina();
    double y = topo;
    rel.texto(mg, y, texto_para_fonte_padrao(t), Fonte::Negrito, 14);
    y -= 8;
    const Cor c35 = Cor::cinza(0.35);
    QString lista = texto_para_fonte_padrao(r.participantes.join(QStringLiteral(", ")));
    lista = cortar(lista, 90);
    // The period runs from the first to the last entry in file order, notices included. Passing
    // the dates and names in one arg call keeps a "%1" inside a name from being taken for a
    // placeholder.
    QStringList cab = {QStringLiteral("Arquivo de origem: %1").arg(texto_para_fonte_padrao(nome_base(caminho_txt))),
                       QStringLiteral("SHA-256: %1").arg(hash),
                       QStringLiteral("%1 mensagens | período de %2 a %3 | participantes: %4")
                           .arg(comuns)
                           .arg(msgs.front().dia, msgs.back().dia, lista)};
    if (subst > 0)
        cab << QStringLiteral("Nota: %1 caractere(s) que a fonte do relatório não mostra (emoji, outras escritas) "
                              "aparecem como [emoji U+XXXX] ou [U+XXXX], pelo código Unicode.")
                   .arg(subst);
    if (r.anexos > 0)
        cab << QStringLiteral("Anexos citados: %1   ·   ausentes da exportação: %2").arg(r.anexos).arg(r.anexos_ausentes);
    bool primeira = true;
    for (const QString& item : cab)
        for (const QString& l : rel.quebrar_linhas(item, Fonte::Normal, 9, mm_para_pt(direita - mg))) {
            if (!primeira) y -= 4.5;
            primeira = false;
            rel.texto(mg, y, l, Fonte::Normal, 9, c35);
        }
    y -= 8;
    rel.linha(mg, y, direita, y, 0.6);
    y -= 6;

    const int total = int(msgs.size());
    QString dia_anterior;
    const Cor c30 = Cor::cinza(0.3), c45 = Cor::cinza(0.45);
    for (int i = 0; i < total; ++i) {
        const MensagemChat& m = msgs[size_t(i)];
        // Every 200 messages is often enough to react to a cancel request without slowing the
        // loop.
        if ((i + 1) % 200 == 0) {
            verificar_cancelamento();
            progresso.passo(i + 1, total, QStringLiteral("Montando %1 de %2...").arg(i + 1).arg(total));
        }
        if (m.dia != dia_anterior) {
            // Keeps a day heading from being stranded at the foot of a page: below 38 mm it moves
            // to the next.
            if (y < mg + 20) {
                rel.nova_pagina();
                y = topo;
            }
            y -= 2;
            rel.texto(mg, y, m.dia, Fonte::Negrito, 10);
            y -= 5;
            dia_anterior = m.dia;
        }
        QStringList linhas;
        const Fonte fonte = m.sistema() ? Fonte::Italico : Fonte::Normal;
        // Wraps each paragraph word by word, measuring in the font it will be drawn in. An empty
        // paragraph still gives one line, so line breaks in the message survive.
        for (const QString& par : m.texto.split(QChar('\n'))) {
            QString atual;
            for (const QString& w : par.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts)) {
                const QString tentativa = atual.isEmpty() ? w : atual + QChar(' ') + w;
                if (rel.largura_pt(tentativa, fonte, 9) <= larg_texto) {
                    atual = tentativa;
                } else {
                    linhas << atual;
                    atual = w;
                }
            }
            linhas << atual;
        }
        if (linhas.isEmpty()) linhas << QString();
        // Keeps a message whole if it can: 10 lines need 45 mm, so at y = 60 they would end at 15,
        // below the 18 mm margin, and a new page starts. At the top of a page the test is skipped,
        // or a message longer than a page would leave an empty one behind.
        if (y - 4.5 * double(linhas.size()) < mg && y < topo) {
            rel.nova_pagina();
            y = topo;
        }
        const QString cabecalho =
            cortar(m.hora + QStringLiteral("  ") + (m.sistema() ? QStringLiteral("(aviso do WhatsApp)") : m.autor), 48);
        rel.texto(mg, y, cabecalho, Fonte::Negrito, 8, c30);
        for (const QString& l : linhas) {
            // A message longer than a page goes on over the next.
            if (y < mg) {
                rel.nova_pagina();
                y = topo;
            }
            rel.texto(col, y, l, fonte, 9, m.sistema() ? c45 : Cor{});
            y -= 4.5;
        }
        y -= 1;
    }
    avisar(progresso, QStringLiteral("Gravando o relatório..."));
    garantir_pasta_de(saida_pdf);
    rel.salvar(saida_pdf);
    return r;
}

}  // namespace arquedoc
