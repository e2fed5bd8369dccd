/*
 * Turns a folder or a .zip into one sorted list of files, or reads a .zip's listing without
 * extracting it. In coletar_arquivos the origin is opened by abrir, then varrer walks it and calls
 * itself for each inner .zip that extrair_interno unpacks, with one OrcamentoCompactado handed
 * down through the whole call. Inner extractions are recorded in a process-wide table behind a
 * mutex, so a later collection can reuse their folders. conteudo_do_zip and CompactadoLido take
 * the other route and work from the entries LeitorZip lists.
 */
#include "comum/compactados.h"

#include "comum/erro.h"
#include "comum/leitor_zip.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <QDateTime>

#include <algorithm>
#include <map>
#include <mutex>
#include <optional>

namespace arquedoc {

namespace {

// The two-argument arg() fills both places in one pass, so a "%1" inside a file name is not taken
// for a placeholder.
[[noreturn]] void limite_excedido(const QString& nome, const QString& motivo) {
    throw LimiteExcedido(textos_de_pasta().limite.arg(nome, motivo));
}

// Archives already extracted in this process, so that counting a folder for the
// screen and then running the tool on it extracts each inner archive once, under one
// budget. Reused only while the archive is unchanged and its folder still holds what
// came out of it (a tool may have moved files away).
struct Extraido {
    qint64 tamanho = 0;
    qint64 modificado = 0;
    QString pasta;
    int arquivos = 0;
};
std::mutex g_trava_extraidos;
// Allocated once and never destroyed, so no destructor runs on it at exit. Hold g_trava_extraidos
// around each use.
std::map<QString, Extraido>& extraidos() {
    static std::map<QString, Extraido>* m = new std::map<QString, Extraido>;
    return *m;
}

// Hidden files count and symbolic links do not. The number recorded and the number checked later
// both come from here, so they follow one rule.
int contar_arquivos(const QString& pasta) {
    int n = 0;
    QDirIterator it(pasta, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        ++n;
    }
    return n;
}

// A record is good only while size, modification time and file count all agree. If 12 files were
// recorded and a tool moved one away, the count gives 11, the record is dropped and the caller
// extracts again.
std::optional<PastaAberta> ja_extraido(const QString& caminho) {
    const QFileInfo info(caminho);
    std::lock_guard<std::mutex> g(g_trava_extraidos);
    // The canonical path resolves links, so two routes to one archive share a record.
    const auto it = extraidos().find(info.canonicalFilePath());
    if (it == extraidos().end()) return std::nullopt;
    const Extraido& e = it->second;
    if (e.tamanho != info.size() || e.modificado != info.lastModified().toMSecsSinceEpoch() ||
        !QFileInfo(e.pasta).isDir() || contar_arquivos(e.pasta) != e.arquivos) {
        extraidos().erase(it);
        return std::nullopt;
    }
    PastaAberta r;
    r.pasta = e.pasta;
    r.extraido = true;
    r.arquivos = e.arquivos;
    r.temporario = true;
    return r;
}

// An inner archive found while collecting: extracted once per process.
PastaAberta extrair_interno(const QString& caminho, OrcamentoCompactado& orc);

PastaAberta extrair_zip(const QString& caminho, const Progresso& progresso, OrcamentoCompactado& orc) {
    const QString pasta = nova_pasta_temporaria();
    avisar(progresso, QStringLiteral("Abrindo o compactado..."));
    LeitorZip zip(caminho, orc);
    PastaAberta r;
    r.pasta = pasta;
    r.extraido = true;
    r.arquivos = zip.extrair(pasta, progresso);
    r.temporario = true;
    return r;
}

// A folder comes back as it is, with extraido false and no file count. A .7z or .rar passes
// eh_compactado on purpose, to reach the message that tells the user to extract it first.
PastaAberta abrir(const QString& caminho, const Progresso& progresso, OrcamentoCompactado& orc) {
    const QFileInfo info(caminho);
    if (info.isDir()) {
        PastaAberta r;
        r.pasta = caminho;
        return r;
    }
    if (!eh_compactado(caminho)) throw Erro(QStringLiteral("Escolha uma pasta ou um arquivo .zip."));
    if (!tem_extensao(caminho, QStringLiteral(".zip")))
        throw Erro(QStringLiteral("Só consigo abrir arquivos .zip.\n\nPara .rar ou .7z, extraia antes com o programa que você usa e aponte a pasta resultante."));
    return extrair_zip(caminho, progresso, orc);
}

struct Achado {
    QString ordem;    // the path as the user would see it: archives as folders
    QString caminho;  // where it really is
};

// Expects exts already in lower case. profundidade is the number of archives around this folder;
// achados and zips are added to, not reset.
void varrer(const QString& pasta, const QString& prefixo, const QStringList& exts, bool subpastas, bool compactados,
            const Progresso& progresso, OrcamentoCompactado& orc, int profundidade, std::vector<Achado>& achados, int& zips) {
    QDirIterator it(pasta, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks,
                    subpastas ? QDirIterator::Subdirectories : QDirIterator::NoIteratorFlags);
    std::vector<QString> candidatos;
    while (it.hasNext()) candidatos.push_back(it.next());
    // The iterator promises no order. Sorting makes inner archives draw on the shared budget in a
    // steady order within a folder.
    std::sort(candidatos.begin(), candidatos.end());
    const QDir base(pasta);
    for (const QString& c : candidatos) {
        const QString minusculo = c.toLower();
        // With prefixo "notas.zip/" and a file at "2023/a.xml" under the folder, this gives
        // "notas.zip/2023/a.xml".
        const QString ordem = prefixo + base.relativeFilePath(c);
        bool casou = false;
        for (const QString& e : exts)
            if (minusculo.endsWith(e)) casou = true;
        // A match wins over opening: when ".zip" is among the extensions, the archive itself is
        // listed and not entered.
        if (casou) {
            achados.push_back({ordem, c});
            continue;
        }
        if (!compactados || !minusculo.endsWith(QStringLiteral(".zip"))) continue;
        // With a limit of 3 and a folder as origin, archives met at depths 0, 1 and 2 are opened
        // and one at depth 3 stops the collection.
        if (profundidade >= orc.limites.profundidade)
            limite_excedido(nome_base(c), QStringLiteral("há compactados dentro de compactados além de %1 níveis").arg(orc.limites.profundidade));
        avisar(progresso, QStringLiteral("Lendo dentro de %1...").arg(nome_base(c)));
        // An inner archive that cannot be read is skipped with what it held; a limit
        // stops everything.
        std::vector<Achado> de_dentro;
        // Kept apart until the archive has been walked to its end, so a failure halfway adds
        // neither files nor counts. An archive holding two readable ones gives 1 + 2 = 3.
        int zips_dentro = 0;
        try {
            const PastaAberta aberta = extrair_interno(c, orc);
            zips_dentro = 1;
            varrer(aberta.pasta, ordem + QChar('/'), exts, subpastas, compactados, progresso, orc, profundidade + 1,
                   de_dentro, zips_dentro);
        } catch (const LimiteExcedido&) {
            // Passes up through each level of the recursion, so a limit hit deep inside ends the
            // whole collection.
            throw;
        } catch (const std::exception&) {
            continue;
        }
        zips += zips_dentro;
        achados.insert(achados.end(), de_dentro.begin(), de_dentro.end());
    }
}

// A reused folder does not draw on orc again. A failed extraction throws before the table is
// touched, so only complete ones are recorded.
PastaAberta extrair_interno(const QString& caminho, OrcamentoCompactado& orc) {
    if (auto r = ja_extraido(caminho)) return *r;
    PastaAberta r = extrair_zip(caminho, {}, orc);
    const QFileInfo info(caminho);
    Extraido e{info.size(), info.lastModified().toMSecsSinceEpoch(), r.pasta, contar_arquivos(r.pasta)};
    std::lock_guard<std::mutex> g(g_trava_extraidos);
    extraidos()[info.canonicalFilePath()] = e;
    return r;
}

}  // namespace

bool eh_compactado(const QString& caminho) {
    const QFileInfo info(caminho);
    if (!info.isFile()) return false;
    return tem_extensao(caminho, QStringLiteral(".zip")) || tem_extensao(caminho, QStringLiteral(".7z")) ||
           tem_extensao(caminho, QStringLiteral(".rar"));
}

// Starts a fresh budget and does not consult the table, so each call on a .zip extracts it anew.
PastaAberta abrir_como_pasta(const QString& caminho, const Progresso& progresso, const LimitesCompactado& limites) {
    OrcamentoCompactado orc{limites};
    return abrir(caminho, progresso, orc);
}

Colecao coletar_arquivos(const QString& origem, const QStringList& extensoes, bool subpastas, bool compactados,
                         const Progresso& progresso, const LimitesCompactado& limites) {
    QStringList exts;
    for (const QString& e : extensoes) exts << e.toLower();
    OrcamentoCompactado orc{limites};
    Colecao r;
    QString pasta = origem;
    QString prefixo;
    int profundidade = 0;
    if (!QFileInfo(origem).isDir()) {
        if (!eh_compactado(origem)) throw Erro(QStringLiteral("Escolha uma pasta ou um arquivo .zip."));
        pasta = abrir(origem, progresso, orc).pasta;
        prefixo = nome_base(origem) + QChar('/');
        r.zips = 1;
        // The origin archive is itself the first level, so it counts towards the depth limit.
        profundidade = 1;
    }
    std::vector<Achado> achados;
    varrer(pasta, prefixo, exts, subpastas, compactados, progresso, orc, profundidade, achados, r.zips);
    // Order by the path as the user sees it, so the random names of temporary folders
    // never change the order between two runs.
    std::stable_sort(achados.begin(), achados.end(), [](const Achado& a, const Achado& b) {
        // Case matters here: "B.pdf" comes before "a.pdf".
        return QString::compare(a.ordem, b.ordem, Qt::CaseSensitive) < 0;
    });
    // Both lists grow together: the same index names the same file in each.
    for (const Achado& a : achados) {
        r.arquivos << a.caminho;
        r.visiveis << a.ordem;
    }
    return r;
}

ConteudoZip conteudo_do_zip(const QString& zip, const QStringList& extensoes) {
    const QFileInfo info(zip);
    // The extensions are part of the key because compativeis depends on them; size and time make a
    // changed archive miss.
    const QString chave = info.absoluteFilePath() + QChar('\n') + QString::number(info.size()) + QChar('\n') +
                          QString::number(info.lastModified().toMSecsSinceEpoch()) + QChar('\n') +
                          extensoes.join(QChar('|')).toLower();
    static std::mutex trava;
    static QString ultima;
    static ConteudoZip ultimo;
    {
        std::lock_guard<std::mutex> g(trava);
        if (chave == ultima) return ultimo;
    }
    ConteudoZip c;
    QStringList exts;
    for (const QString& e : extensoes) exts << e.toLower();
    LeitorZip leitor(zip, LimitesCompactado{});
    for (const LeitorZip::Entrada& e : leitor.listar()) {
        ++c.arquivos;
        const QString minusculo = e.relativo.toLower();
        if (minusculo.endsWith(QStringLiteral(".zip"))) c.compactados_dentro = true;
        for (const QString& x : exts)
            if (minusculo.endsWith(x)) {
                ++c.compativeis;
                // A file counts once even if several extensions fit, as "a.tar.gz" does for both
                // ".gz" and ".tar.gz".
                break;
            }
    }
    // The lock is not held while listing. If listing throws, the previous result stays remembered.
    std::lock_guard<std::mutex> g(trava);
    ultima = chave;
    ultimo = c;
    return c;
}

CompactadoLido::CompactadoLido(const QString& zip, const LimitesCompactado& limites)
    : prefixo_(nome_base(zip) + QChar('/')), zip_(zip, limites) {}

// nullopt means an inner .zip was found, even when ".zip" was asked for; an empty vector means
// nothing matched.
std::optional<std::vector<CompactadoLido::Arquivo>> CompactadoLido::arquivos(const QStringList& extensoes) {
    QStringList exts;
    for (const QString& e : extensoes) exts << e.toLower();
    std::vector<Arquivo> r;
    for (LeitorZip::Entrada& e : zip_.listar()) {
        const QString minusculo = e.relativo.toLower();
        if (minusculo.endsWith(QStringLiteral(".zip"))) return std::nullopt;
        bool casou = false;
        for (const QString& x : exts)
            if (minusculo.endsWith(x)) casou = true;
        if (!casou) continue;
        // Built before e is moved from on the next line.
        QString ordem = prefixo_ + e.relativo;
        r.push_back({std::move(ordem), std::move(e)});
    }
    // Same comparison as in coletar_arquivos, so both routes agree on the order.
    std::stable_sort(r.begin(), r.end(), [](const Arquivo& a, const Arquivo& b) {
        return QString::compare(a.ordem, b.ordem, Qt::CaseSensitive) < 0;
    });
    return r;
}

}  // namespace arquedoc
