/*
 * Builds, stores, reloads and searches a full-text index of one folder's documents. Indexing
 * extracts text page by page, sets aside files with almost none, and writes everything as one JSON
 * file in that folder. Loading parses the file back and checks the kind of each member it uses;
 * searching then scans the loaded pages in memory. The JSON is written by hand but read with Qt's
 * parser, so both sides must change together. A separate check resolves a stored path on disk
 * before it may be opened.
 */
#include "markdown/busca.h"

#include "comum/arquivos.h"
#include "comum/erro.h"
#include "comum/execucao.h"
#include "comum/compactados.h"
#include "markdown/texto_por_pagina.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QRegularExpression>

namespace arquedoc {

namespace {

// A JSON string with non-ASCII characters written as they are.
void json_texto(QString& saida, const QString& s) {
    saida += QChar('"');
    for (QChar c : s) {
        const char16_t u = c.unicode();
        if (u == u'"') saida += QStringLiteral("\\\"");
        else if (u == u'\\') saida += QStringLiteral("\\\\");
        else if (u == u'\n') saida += QStringLiteral("\\n");
        else if (u == u'\r') saida += QStringLiteral("\\r");
        else if (u == u'\t') saida += QStringLiteral("\\t");
        else if (u < 0x20) saida += QStringLiteral("\\u%1").arg(int(u), 4, 16, QChar('0'));
        else saida += c;
    }
    saida += QChar('"');
}

// Members in the order the file is documented with; QJsonObject would sort them.
QByteArray serializar(const Indice& ind) {
    // carregar_indice requires every member written here except "kb" and "sem_texto". The origem
    // field is left out because loading sets it afresh.
    QString s;
    s += QStringLiteral("{\"pasta\":");
    json_texto(s, ind.pasta);
    s += QStringLiteral(",\"documentos\":[");
    for (size_t i = 0; i < ind.documentos.size(); ++i) {
        const DocumentoIndexado& d = ind.documentos[i];
        if (i) s += QChar(',');
        s += QStringLiteral("{\"caminho\":");
        json_texto(s, d.caminho);
        s += QStringLiteral(",\"nome\":");
        json_texto(s, d.nome);
        s += QStringLiteral(",\"paginas\":[");
        for (qsizetype p = 0; p < d.paginas.size(); ++p) {
            if (p) s += QChar(',');
            json_texto(s, d.paginas.at(p));
        }
        // QString::number ignores the locale, so the decimal separator is a point, as JSON needs:
        // 1536 bytes are stored as 1.5.
        s += QStringLiteral("],\"kb\":") + QString::number(d.kb, 'g', 15) + QChar('}');
    }
    s += QStringLiteral("],\"sem_texto\":[");
    for (qsizetype i = 0; i < ind.sem_texto.size(); ++i) {
        if (i) s += QChar(',');
        json_texto(s, ind.sem_texto.at(i));
    }
    s += QStringLiteral("]}");
    return s.toUtf8();
}

[[noreturn]] void danificado() {
    throw Erro(QStringLiteral("O índice desta pasta está danificado. Clique em 'Indexar a pasta' para refazê-lo."));
}

QStringList textos(const QJsonValue& v) {
    // A missing member arrives as undefined, which is not an array, so it is rejected too. Callers
    // with an optional list must test for undefined first.
    if (!v.isArray()) danificado();
    QStringList r;
    for (const QJsonValue& x : v.toArray()) {
        if (!x.isString()) danificado();
        r << x.toString();
    }
    return r;
}

// True when `caminho` lies inside `pasta` (both canonical).
bool dentro_de(const QString& caminho, const QString& pasta) {
    // canonicalFilePath gives an empty string for a folder that does not exist. Without this test
    // the prefix would become "/" and match every absolute path.
    if (pasta.isEmpty()) return false;
    // The closing slash makes the prefix end at a folder name: "/a/caso" must not accept
    // "/a/caso2/x.pdf".
    const QString p = pasta.endsWith(QChar('/')) ? pasta : pasta + QChar('/');
    return caminho.startsWith(p);
}

}  // namespace

qsizetype Indice::total_paginas() const {
    qsizetype n = 0;
    for (const auto& d : documentos) n += d.paginas.size();
    return n;
}

RelatorioIndexacao indexar_pasta(const QString& pasta, bool subpastas, const Progresso& progresso) {
    if (!QFileInfo(pasta).isDir()) throw Erro(QStringLiteral("Pasta não encontrada: %1").arg(pasta));
    const Colecao col = coletar_arquivos(pasta, EXTENSOES_INDEXAVEIS, subpastas, true, progresso);
    Indice ind;
    ind.pasta = pasta;
    const int n = int(col.arquivos.size());
    qsizetype paginas = 0;
    for (int i = 0; i < n; ++i) {
        verificar_cancelamento();
        const QString& arquivo = col.arquivos.at(i);
        progresso.passo(i + 1, n, QStringLiteral("[%1/%2] %3").arg(i + 1).arg(n).arg(nome_base(arquivo)));
        QStringList pags;
        try {
            pags = texto_por_pagina(arquivo);
        } catch (const Interrompida&) {
            // A stop ends the whole run before the index is written, instead of counting the file
            // as one without text.
            throw;
        } catch (const std::exception&) {
            pags.clear();  // unreadable counts as without text
        }
        qsizetype total = 0;
        for (const QString& p : pags) total += p.trimmed().size();
        // The threshold is for the whole document, not per page: three pages of 6 characters give
        // 18 and go to sem_texto, while 20 characters are enough to be indexed.
        if (total < 20) {
            ind.sem_texto << arquivo;
            continue;
        }
        paginas += pags.size();
        ind.documentos.push_back({arquivo, nome_base(arquivo), pags, double(QFileInfo(arquivo).size()) / 1024.0});
    }
    RelatorioIndexacao r;
    r.indice = QDir(pasta).filePath(ARQUIVO_INDICE);
    gravar_arquivo(r.indice, serializar(ind));  // whole or not at all: an earlier index stays on failure
    r.documentos = int(ind.documentos.size());
    r.sem_texto = ind.sem_texto;
    r.paginas = paginas;
    return r;
}

std::optional<Indice> carregar_indice(const QString& pasta) {
    const QString arquivo = QDir(pasta).filePath(ARQUIVO_INDICE);
    if (!QFileInfo(arquivo).isFile()) return std::nullopt;
    const QByteArray bytes = ler_arquivo(arquivo, 1024LL * 1024 * 1024);
    QJsonParseError erro{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &erro);
    if (erro.error != QJsonParseError::NoError || !doc.isObject()) danificado();
    const QJsonObject o = doc.object();
    if (!o.value(QStringLiteral("pasta")).isString() || !o.value(QStringLiteral("documentos")).isArray()) danificado();
    Indice ind;
    ind.pasta = o.value(QStringLiteral("pasta")).toString();
    // Taken from the folder being loaded, not from the stored "pasta", so it stays right after the
    // folder is moved or copied.
    ind.origem = QFileInfo(pasta).absoluteFilePath();
    for (const QJsonValue& v : o.value(QStringLiteral("documentos")).toArray()) {
        if (!v.isObject()) danificado();
        const QJsonObject d = v.toObject();
        if (!d.value(QStringLiteral("caminho")).isString() || !d.value(QStringLiteral("nome")).isString()) danificado();
        const QJsonValue kb = d.value(QStringLiteral("kb"));
        if (!kb.isUndefined() && !kb.isDouble()) danificado();
        ind.documentos.push_back({d.value(QStringLiteral("caminho")).toString(), d.value(QStringLiteral("nome")).toString(),
                                  textos(d.value(QStringLiteral("paginas"))), kb.toDouble()});
    }
    const QJsonValue st = o.value(QStringLiteral("sem_texto"));
    if (!st.isUndefined()) ind.sem_texto = textos(st);
    return ind;
}

std::vector<Ocorrencia> buscar_no_indice(const Indice& indice, const QString& termo, int maximo) {
    std::vector<Ocorrencia> r;
    const QString t = termo.trimmed();
    // An empty term would match everywhere without advancing the search position, so the loop
    // below depends on this test.
    if (t.isEmpty() || maximo <= 0) return r;
    static const QRegularExpression brancos(QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption);
    for (const DocumentoIndexado& d : indice.documentos) {
        for (qsizetype p = 0; p < d.paginas.size(); ++p) {
            const QString& pagina = d.paginas.at(p);
            qsizetype de = 0;
            while ((de = pagina.indexOf(t, de, Qt::CaseInsensitive)) >= 0) {
                const qsizetype fim = de + t.size();
                // Up to 60 characters of context on each side. A 5-character hit at 100 in a
                // 1000-character page takes 40 to 165 and gets dots at both ends; a hit at 20
                // starts at 0 and has no leading dots.
                const qsizetype ini = std::max<qsizetype>(0, de - 60);
                const qsizetype ate = std::min<qsizetype>(pagina.size(), fim + 60);
                QString trecho = pagina.mid(ini, ate - ini);
                trecho.replace(brancos, QStringLiteral(" "));
                trecho = trecho.trimmed();
                if (ini > 0) trecho.prepend(QStringLiteral("..."));
                if (ate < pagina.size()) trecho += QStringLiteral("...");
                r.push_back({d.caminho, d.nome, int(p + 1), trecho});
                if (int(r.size()) >= maximo) return r;
                // Resumes after the hit, so matches do not overlap: "aa" is found twice in "aaaa".
                de = fim;
            }
        }
    }
    return r;
}

bool documento_abrivel(const Indice& indice, const QString& caminho) {
    auto indexavel = [](const QString& c) {
        for (const QString& e : EXTENSOES_INDEXAVEIS)
            if (tem_extensao(c, e)) return true;
        return false;
    };
    if (!indexavel(caminho)) return false;
    const QFileInfo f(caminho);
    if (!f.isFile()) return false;
    const QString real = f.canonicalFilePath();
    // The extension is tested again on the resolved path, since a link named .pdf can point to a
    // file of another type.
    if (real.isEmpty() || !indexavel(real)) return false;
    // An index that was not loaded from disk has no origem, so its own pasta is used.
    const QString pasta = indice.origem.isEmpty() ? indice.pasta : indice.origem;
    // Both sides are canonical, so a folder reached through a link still matches its files.
    if (dentro_de(real, QFileInfo(pasta).canonicalFilePath())) return true;
    for (const QString& t : temporarios_abertos())
        if (dentro_de(real, QFileInfo(t).canonicalFilePath())) return true;
    return false;
}

}  // namespace arquedoc
