/*
 * Turns what the user points at, a folder or a .zip, into a real folder and lists the files in it
 * that a tool can use, looking into zips inside zips. abrir returns a folder as it is and sends a
 * .zip to extrair_zip, which unpacks it into a new temporary folder; varrer walks a folder and
 * calls extrair_zip and then itself for inner zips. One Orcamento goes by reference through that
 * whole walk, so its limits apply to the sum of the archives. _usar_pasta uses the collected list
 * to count inputs and suggest an output, while _texto_por_pagina works alone on one file.
 */
#include "app/pastas.h"

#include "app/catalogo.h"
#include "comum/constantes.h"
#include "comum/documentos.h"
#include "comum/erro.h"
#include "comum/texto.h"
#include "markdown/conversao.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>

#include <algorithm>
#include <memory>
#include <mutex>
#include <poppler-document.h>
#include <poppler-global.h>
#include <poppler-page.h>
#include <sys/stat.h>
#include <zip.h>

namespace arquedoc {

namespace {

const QString MSG_CORROMPIDO = QStringLiteral("O arquivo não é um zip válido ou está corrompido.");
const QString MSG_SENHA = QStringLiteral("Este zip está protegido por senha. Abra-o antes e aponte a pasta.");

// The audio a folder of recordings is searched for (the transcription's extensions).
const QStringList EXTENSOES_AUDIO_PASTA = {
    QStringLiteral(".opus"), QStringLiteral(".ogg"), QStringLiteral(".m4a"), QStringLiteral(".mp3"),
    QStringLiteral(".wav"),  QStringLiteral(".amr"), QStringLiteral(".aac"), QStringLiteral(".mp4"),
    QStringLiteral(".wma"),  QStringLiteral(".flac"), QStringLiteral(".3gp")};

// What is left of the limits while one origin is being read, nested archives included.
struct Orcamento {
    // The limits stay fixed during a reading. The two counters below hold what has been used so
    // far, not what remains, and they only grow, even when an inner archive is later skipped.
    LimitesCompactado limites;
    std::int64_t bytes = 0;
    std::int64_t entradas = 0;
};

// A limit stops the whole reading, even from inside a nested archive that would
// otherwise just be skipped.
class LimiteExcedido : public Erro {
public:
    using Erro::Erro;
};

// Throws its own type so that varrer can tell a reached limit from a damaged inner archive: the
// first ends the reading, the second is skipped.
[[noreturn]] void limite_excedido(const QString& nome, const QString& motivo) {
    throw LimiteExcedido(QStringLiteral("Parei de ler %1: %2. O compactado pode estar danificado ou ter sido montado "
                                        "para encher o disco; extraia-o com cuidado e aponte a pasta.")
                             .arg(nome, motivo));
}

// The DOS code page of a Brazilian Windows (850), bytes 0x80-0xFF.
constexpr char16_t CP850[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
    0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00F8, 0x00A3, 0x00D8, 0x00D7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
    0x00BA, 0x00BF, 0x00AE, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x00C1, 0x00C2, 0x00C0, 0x00A9, 0x2563, 0x2551, 0x2557, 0x255D, 0x00A2, 0x00A5, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x00E3, 0x00C3, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x00A4, 0x00F0, 0x00D0, 0x00CA, 0x00CB, 0x00C8, 0x0131, 0x00CD, 0x00CE, 0x00CF, 0x2518, 0x250C,
    0x2588, 0x2584, 0x00A6, 0x00CC, 0x2580, 0x00D3, 0x00DF, 0x00D4, 0x00D2, 0x00F5, 0x00D5, 0x00B5, 0x00FE,
    0x00DE, 0x00DA, 0x00DB, 0x00D9, 0x00FD, 0x00DD, 0x00AF, 0x00B4, 0x00AD, 0x00B1, 0x2017, 0x00BE, 0x00B6,
    0x00A7, 0x00F7, 0x00B8, 0x00B0, 0x00A8, 0x00B7, 0x00B9, 0x00B3, 0x00B2, 0x25A0, 0x00A0};

// Bytes below 0x80 are ASCII and map to themselves; the others index the table after subtracting
// 0x80. Byte 0x87 reads CP850[7], which is 0x00E7, "ç".
QString decodificar_cp850(const QByteArray& b) {
    QString r;
    r.reserve(b.size());
    for (const char c : b) {
        const auto u = static_cast<unsigned char>(c);
        r.append(u < 0x80 ? QChar(u) : QChar(CP850[u - 0x80]));
    }
    return r;
}

// Entry names as stored: UTF-8 when valid (flagged, or written by a system that
// uses it), else the DOS code page of a Brazilian Windows.
QString nome_da_entrada(zip_t* z, zip_uint64_t i) {
    // The raw flag makes libzip return the stored bytes without converting them, so the choice of
    // encoding is made here alone.
    const char* bruto = zip_get_name(z, i, ZIP_FL_ENC_RAW);
    if (!bruto) return {};
    const QByteArray b(bruto);
    if (utf8_valido(b)) return QString::fromUtf8(b);
    return decodificar_cp850(b);
}

// A name part longer than the file system takes (255 bytes) is shortened, keeping a
// short extension, instead of failing the whole archive.
QString nome_cabivel(const QString& parte) {
    // Counted in encoded bytes, not characters, because accented letters take more than one.
    // Stopping at 240 leaves 15 bytes spare under the 255 limit.
    constexpr qsizetype maximo = 240;
    if (QFile::encodeName(parte).size() <= maximo) return parte;
    const qsizetype ponto = parte.lastIndexOf(QChar('.'));
    // An extension counts only when the dot is not the first character and the piece, dot
    // included, has at most 16 units; otherwise the whole name is open to cutting. With 300
    // letters "a" plus ".pdf", the base shrinks to 236 and the result has 240 bytes.
    const QString ext = (ponto > 0 && parte.size() - ponto <= 16) ? parte.mid(ponto) : QString();
    QString base = parte.left(parte.size() - ext.size());
    while (!base.isEmpty() && QFile::encodeName(base + ext).size() > maximo) base = cortar(base, contar_caracteres(base) - 1);
    return base + ext;
}

// Drive letters, leading separators, backslashes, "." and ".." never take a name
// out of the folder it is extracted into.
QString caminho_seguro(QString nome) {
    // Backslashes become slashes before the split, so "..\x" is seen as two parts and its ".." is
    // dropped. Parent parts are removed, not resolved: "C:\dir\..\a.txt" gives "dir/a.txt".
    nome.replace(QChar('\\'), QChar('/'));
    QStringList partes;
    const QStringList brutas = nome.split(QChar('/'), Qt::SkipEmptyParts);
    for (qsizetype k = 0; k < brutas.size(); ++k) {
        QString p = brutas.at(k);
        // The drive prefix goes before the tests for empty, "." and "..", because "C:.." leaves
        // ".." behind. Only the first part can carry a drive; a colon further on stays in the
        // name. NUL characters are also removed before those tests, for the same reason.
        if (k == 0 && p.size() >= 2 && p.at(1) == QChar(':') && p.at(0).isLetter()) p = p.mid(2);
        p.remove(QChar(0));
        if (p.isEmpty() || p == u"." || p == u"..") continue;
        partes << nome_cabivel(nfc(p));
    }
    return partes.join(QChar('/'));
}

bool eh_link_simbolico(zip_t* z, zip_uint64_t i) {
    zip_uint8_t sistema = 0;
    zip_uint32_t atributos = 0;
    // For entries made on Unix, the high 16 bits of the external attributes hold the file mode,
    // which is where a link shows. If the attributes cannot be read, or come from another system,
    // the entry is treated as an ordinary file.
    if (zip_file_get_external_attributes(z, i, 0, &sistema, &atributos) != 0) return false;
    return sistema == ZIP_OPSYS_UNIX && ((atributos >> 16) & S_IFMT) == S_IFLNK;
}

// Owns the open archive. Discarding closes it without writing anything back, and happens on every
// exit from extrair_zip, exceptions included.
struct Zip {
    zip_t* z = nullptr;
    ~Zip() {
        if (z) zip_discard(z);
    }
};

// Owns one open entry. It is declared inside the extraction loop, so each entry is closed before
// the next one opens and before the archive itself is discarded.
struct ArquivoZip {
    zip_file_t* f = nullptr;
    ~ArquivoZip() {
        if (f) zip_fclose(f);
    }
};

// Codes that mean damaged or foreign content share one message, and a missing file has its own.
// For the rest libzip supplies the text, copied into a QString before zip_error_fini releases the
// error that owns it.
QString mensagem_zip_open(int codigo, const QString& caminho) {
    switch (codigo) {
    case ZIP_ER_NOZIP:
    case ZIP_ER_INCONS:
    case ZIP_ER_CRC:
    case ZIP_ER_EOF:
    case ZIP_ER_SEEK:
        return MSG_CORROMPIDO;
    case ZIP_ER_NOENT:
        return QStringLiteral("Arquivo não encontrado: %1").arg(nome_base(caminho));
    default: break;
    }
    zip_error_t e;
    zip_error_init_with_code(&e, codigo);
    const QString msg = QString::fromUtf8(zip_error_strerror(&e));
    zip_error_fini(&e);
    return QStringLiteral("Não consegui abrir %1: %2").arg(nome_base(caminho), msg);
}

// Works in two passes. The first reads only the directory of the zip and refuses links, passwords
// and declared sizes over the limit; the second writes the files. A refusal in the first pass
// therefore leaves no extracted file behind, while the counters in orc advance only in the second,
// with what is really read.
PastaAberta extrair_zip(const QString& caminho, const Progresso& progresso, Orcamento& orc) {
    const QString pasta = nova_pasta_temporaria();
    avisar(progresso, QStringLiteral("Abrindo o compactado..."));
    // libzip takes an empty file for an empty archive; a real zip has at least its end record.
    if (QFileInfo(caminho).size() == 0) throw Erro(MSG_CORROMPIDO);
    int codigo = 0;
    Zip zip;
    zip.z = zip_open(QFile::encodeName(caminho).constData(), ZIP_RDONLY, &codigo);
    if (!zip.z) throw Erro(mensagem_zip_open(codigo, caminho));
    const QString nome_zip = nome_base(caminho);
    const zip_int64_t n = zip_get_num_entries(zip.z, 0);
    if (n < 0) throw Erro(MSG_CORROMPIDO);
    struct Item {
        zip_uint64_t indice;
        QString relativo;
        std::int64_t tamanho;      // as declared; -1 when not known
        std::int64_t comprimido;
    };
    std::vector<Item> itens;
    std::int64_t declarado = 0;
    for (zip_int64_t i = 0; i < n; ++i) {
        const QString nome = nome_da_entrada(zip.z, zip_uint64_t(i));
        // Folder entries are skipped because the folders are made from the paths of the files, so
        // an empty folder in the zip does not appear in the result.
        if (nome.isEmpty() || nome.endsWith(QChar('/')) || nome.endsWith(QChar('\\'))) continue;
        // Links are never created: they could point anywhere on the disk.
        if (eh_link_simbolico(zip.z, zip_uint64_t(i))) continue;
        const QString rel = caminho_seguro(nome);
        if (rel.isEmpty()) continue;
        // The entries accepted so far in this archive are added to those of the archives already
        // read. With a limit of 10 and 7 already used, three entries fit here and the fourth, the
        // eleventh in all, stops the reading.
        if (orc.entradas + std::int64_t(itens.size()) >= orc.limites.entradas)
            limite_excedido(nome_zip, QStringLiteral("mais de %1 arquivos").arg(orc.limites.entradas));
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(zip.z, zip_uint64_t(i), 0, &st) != 0) throw Erro(MSG_CORROMPIDO);
        if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE) throw Erro(MSG_SENHA);
        // The stored size is unsigned, so a huge value could turn negative in the cast; capping it
        // at a quarter of the signed range prevents that and leaves room for the sums below. An
        // unknown size becomes -1, adds nothing to the declared total and is controlled only while
        // reading.
        const std::int64_t tamanho = (st.valid & ZIP_STAT_SIZE) ? std::int64_t(std::min<zip_uint64_t>(st.size, INT64_MAX / 4)) : -1;
        const std::int64_t comprimido = (st.valid & ZIP_STAT_COMP_SIZE) ? std::int64_t(std::min<zip_uint64_t>(st.comp_size, INT64_MAX / 4)) : 0;
        declarado += std::max<std::int64_t>(tamanho, 0);
        // What the archive itself announces is refused before anything is written.
        if (orc.bytes + declarado > orc.limites.bytes)
            limite_excedido(nome_zip, QStringLiteral("o conteúdo passa de %1 MB").arg(orc.limites.bytes / 1048576));
        itens.push_back({zip_uint64_t(i), rel, tamanho, comprimido});
    }
    // Asked before the first file is created, so a full disk does not leave half an extraction.
    // When the system cannot report the free space the test is skipped. The message rounds up, so
    // a single byte shows as 1 MB and not 0.
    if (declarado > 0) {
        const QStorageInfo disco(pasta);
        if (disco.isValid() && disco.bytesAvailable() >= 0 && declarado > disco.bytesAvailable())
            throw Erro(QStringLiteral("Não há espaço livre para abrir %1: o conteúdo tem %2 MB.")
                           .arg(nome_zip)
                           .arg((declarado + 1048575) / 1048576));
    }
    const QDir destino(pasta);
    int extraidos = 0;
    std::vector<char> buffer(1 << 16);
    for (std::size_t k = 0; k < itens.size(); ++k) {
        const Item& item = itens[k];
        const std::size_t numero = k + 1;
        if (numero % 25 == 0) avisar(progresso, QStringLiteral("Lendo %1 de %2 arquivos...").arg(numero).arg(itens.size()));
        // Counted here and not in the first pass, where itens.size() already stands for this
        // archive; counting in both would charge each entry twice.
        ++orc.entradas;
        ArquivoZip f;
        f.f = zip_fopen_index(zip.z, item.indice, 0);
        if (!f.f) {
            // The code must be read before any other call on the archive can replace it. An
            // unsupported method is reported apart from corruption, since the zip itself may be
            // fine.
            const int e = zip_error_code_zip(zip_get_error(zip.z));
            if (e == ZIP_ER_NOPASSWD || e == ZIP_ER_WRONGPASSWD) throw Erro(MSG_SENHA);
            if (e == ZIP_ER_COMPNOTSUPP || e == ZIP_ER_ENCRNOTSUPP)
                throw Erro(QStringLiteral("Não consegui abrir %1: %2").arg(nome_zip, QString::fromUtf8(zip_strerror(zip.z))));
            throw Erro(MSG_CORROMPIDO);
        }
        const QString alvo = destino.filePath(item.relativo);
        QDir().mkpath(QFileInfo(alvo).absolutePath());
        // A name already taken (two entries that only differ in unsafe parts) keeps both.
        QFile saida(nome_livre(alvo));
        // NewOnly makes the open fail if the file exists, so an extraction can never overwrite
        // one. A folder that mkpath could not create also shows up here, as a failed open.
        if (!saida.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            throw Erro(QStringLiteral("Não consegui extrair %1 de %2: %3").arg(item.relativo, nome_zip, saida.errorString()));
        std::int64_t escritos = 0;
        for (;;) {
            // A negative result covers both a failed read and a checksum that does not match,
            // which libzip reports at the end of the data. Zero is the normal end of the entry.
            const zip_int64_t lidos = zip_fread(f.f, buffer.data(), buffer.size());
            if (lidos < 0) throw Erro(MSG_CORROMPIDO);
            if (lidos == 0) break;
            escritos += lidos;
            // The chunk is charged before it is written, so the tests below stop the reading
            // before the excess reaches the disk. This also covers entries whose size was not
            // declared.
            orc.bytes += lidos;
            // More than the entry announced means a lying header: stop before the disk fills.
            if (item.tamanho >= 0 && escritos > item.tamanho) throw Erro(MSG_CORROMPIDO);
            if (orc.bytes > orc.limites.bytes)
                limite_excedido(nome_zip, QStringLiteral("o conteúdo passa de %1 MB").arg(orc.limites.bytes / 1048576));
            // The ratio is tested only after 16 MiB, because small repetitive files compress very
            // well without being a danger. An entry of 16384 compressed bytes that has produced
            // 16842752 is at 1028 to 1, and that is what is compared with limites.razao. An
            // unknown compressed size is 0 and skips the test, which also avoids dividing by zero.
            if (escritos > (1 << 24) && item.comprimido > 0 && double(escritos) / double(item.comprimido) > orc.limites.razao)
                limite_excedido(nome_zip, QStringLiteral("%1 se expande de forma anormal").arg(item.relativo));
            if (saida.write(buffer.data(), lidos) != lidos)
                throw Erro(QStringLiteral("Não consegui extrair %1 de %2: %3").arg(item.relativo, nome_zip, saida.errorString()));
        }
        // QFile buffers its writes and close() returns nothing, so a disk that fills on the last
        // bytes would go unnoticed without this explicit flush.
        if (!saida.flush())
            throw Erro(QStringLiteral("Não consegui extrair %1 de %2: %3").arg(item.relativo, nome_zip, saida.errorString()));
        saida.close();
        ++extraidos;
    }
    PastaAberta r;
    r.pasta = pasta;
    r.extraido = true;
    r.arquivos = extraidos;
    r.temporario = true;
    return r;
}

PastaAberta abrir(const QString& caminho, const Progresso& progresso, Orcamento& orc) {
    const QFileInfo info(caminho);
    if (info.isDir()) {
        PastaAberta r;
        r.pasta = caminho;
        return r;
    }
    // eh_compactado also accepts .rar and .7z, so those pass this test and get the next message,
    // which tells the user how to go on.
    if (!eh_compactado(caminho)) throw Erro(QStringLiteral("Escolha uma pasta ou um arquivo .zip."));
    if (!tem_extensao(caminho, QStringLiteral(".zip")))
        throw Erro(QStringLiteral("Só consigo abrir arquivos .zip.\n\nPara .rar ou .7z, extraia antes com o programa que você usa e aponte a pasta resultante."));
    return extrair_zip(caminho, progresso, orc);
}

struct Achado {
    QString ordem;    // the path as the user would see it: archives as folders
    QString caminho;  // where it really is
};

// Adds to achados the files under pasta that end in one of exts, which must be lower case. prefixo
// is the visible path of pasta and ends in a slash when not empty; profundidade is the number of
// archives already entered. Files extracted from inner zips stay in their temporary folders, since
// the paths returned point there.
void varrer(const QString& pasta, const QString& prefixo, const QStringList& exts, bool subpastas, bool compactados,
            const Progresso& progresso, Orcamento& orc, int profundidade, std::vector<Achado>& achados, int& zips) {
    QDirIterator it(pasta, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks,
                    subpastas ? QDirIterator::Subdirectories : QDirIterator::NoIteratorFlags);
    std::vector<QString> candidatos;
    while (it.hasNext()) candidatos.push_back(it.next());
    // The directory iterator promises no order. Sorting fixes which inner archive is opened first,
    // and so which one meets a shared limit.
    std::sort(candidatos.begin(), candidatos.end());
    const QDir base(pasta);
    for (const QString& c : candidatos) {
        const QString minusculo = c.toLower();
        const QString ordem = prefixo + base.relativeFilePath(c);
        bool casou = false;
        for (const QString& e : exts)
            if (minusculo.endsWith(e)) casou = true;
        // A wanted extension wins over opening: if ".zip" is in exts, the archive itself is listed
        // and not read inside.
        if (casou) {
            achados.push_back({ordem, c});
            continue;
        }
        if (!compactados || !minusculo.endsWith(QStringLiteral(".zip"))) continue;
        // With a limit of 3 and a plain folder as origin, zips are opened at depths 0, 1 and 2,
        // and one found at depth 3 stops the reading.
        if (profundidade >= orc.limites.profundidade)
            limite_excedido(nome_base(c), QStringLiteral("há compactados dentro de compactados além de %1 níveis").arg(orc.limites.profundidade));
        avisar(progresso, QStringLiteral("Lendo dentro de %1...").arg(nome_base(c)));
        // An inner archive that cannot be read is skipped with what it held; a limit
        // stops everything.
        std::vector<Achado> de_dentro;
        int zips_dentro = 0;
        try {
            // No progress is passed, so the steps of the inner extraction do not replace the
            // message just shown.
            const PastaAberta aberta = extrair_zip(c, {}, orc);
            zips_dentro = 1;
            varrer(aberta.pasta, ordem + QChar('/'), exts, subpastas, compactados, progresso, orc, profundidade + 1,
                   de_dentro, zips_dentro);
        } catch (const LimiteExcedido&) {
            // This handler has to stay before the general one, which would otherwise take the
            // limit for an unreadable archive and carry on.
            throw;
        } catch (const std::exception&) {
            continue;
        }
        // Merged only after the whole inner walk has succeeded, so a failure halfway adds neither
        // files nor a count.
        zips += zips_dentro;
        achados.insert(achados.end(), de_dentro.begin(), de_dentro.end());
    }
}

}  // namespace

// Goes by the extension, not the content, and requires a regular file: a folder named "x.zip" is
// still a folder.
bool eh_compactado(const QString& caminho) {
    const QFileInfo info(caminho);
    if (!info.isFile()) return false;
    return tem_extensao(caminho, QStringLiteral(".zip")) || tem_extensao(caminho, QStringLiteral(".7z")) ||
           tem_extensao(caminho, QStringLiteral(".rar"));
}

PastaAberta abrir_como_pasta(const QString& caminho, const Progresso& progresso, const LimitesCompactado& limites) {
    Orcamento orc{limites};
    return abrir(caminho, progresso, orc);
}

Colecao coletar_arquivos(const QString& origem, const QStringList& extensoes, bool subpastas, bool compactados,
                         const Progresso& progresso, const LimitesCompactado& limites) {
    QStringList exts;
    // varrer compares against a lower-case path, so an extension left as ".PDF" would never match.
    for (const QString& e : extensoes) exts << e.toLower();
    Orcamento orc{limites};
    Colecao r;
    QString pasta = origem;
    QString prefixo;
    int profundidade = 0;
    if (!QFileInfo(origem).isDir()) {
        if (!eh_compactado(origem)) throw Erro(QStringLiteral("Escolha uma pasta ou um arquivo .zip."));
        pasta = abrir(origem, progresso, orc).pasta;
        // An archive as origin is shown as a folder, as in "lote.zip/notas.zip/1.xml". It also
        // counts as the first zip and the first level of depth.
        prefixo = nome_base(origem) + QChar('/');
        r.zips = 1;
        profundidade = 1;
    }
    std::vector<Achado> achados;
    varrer(pasta, prefixo, exts, subpastas, compactados, progresso, orc, profundidade, achados, r.zips);
    // Order by the path as the user sees it, so the random names of temporary folders
    // never change the order between two runs.
    std::stable_sort(achados.begin(), achados.end(), [](const Achado& a, const Achado& b) {
        // Compares character codes, so the order ignores the system language and puts "B.pdf"
        // before "a.pdf".
        return QString::compare(a.ordem, b.ordem, Qt::CaseSensitive) < 0;
    });
    for (const Achado& a : achados) r.arquivos << a.caminho;
    return r;
}

// A PDF gives one string per page; other formats give the whole text as a single item. A file that
// cannot be opened, a locked PDF or a failed conversion gives an empty list instead of an
// exception.
QStringList _texto_por_pagina(const QString& caminho) {
    if (tem_extensao(caminho, QStringLiteral(".pdf"))) {
        static std::once_flag calar;
        // Poppler's error handler belongs to the whole process, so it is installed once even if
        // several threads arrive together.
        std::call_once(calar, [] { poppler::set_debug_error_function([](const std::string&, void*) {}, nullptr); });
        calar_poppler();
        std::unique_ptr<poppler::document> doc(poppler::document::load_from_file(QFile::encodeName(caminho).toStdString()));
        if (!doc || doc->is_locked()) return {};
        QStringList paginas;
        for (int i = 0; i < doc->pages(); ++i) {
            std::unique_ptr<poppler::page> p(doc->create_page(i));
            if (!p) {
                // The empty string holds the place of a page that failed to load, so that index i
                // remains page i + 1.
                paginas << QString();
                continue;
            }
            const poppler::byte_array b = p->text().to_utf8();
            // The byte array has no terminating zero, so its size must be passed.
            paginas << QString::fromUtf8(b.data(), qsizetype(b.size()));
        }
        return paginas;
    }
    if (tem_extensao(caminho, QStringLiteral(".md")) || tem_extensao(caminho, QStringLiteral(".markdown")) ||
        tem_extensao(caminho, QStringLiteral(".txt"))) {
        QFile f(caminho);
        if (!f.open(QIODevice::ReadOnly)) return {};
        return {decodificar_utf8(f.readAll())};
    }
    try {
        return {converter_arquivo(caminho)};
    } catch (const std::exception&) {
        return {};
    }
}

UsoPasta _usar_pasta(const QString& chave, const QString& pasta, const QString& origem_visivel,
                     const QString& observacao, const Progresso& progresso) {
    UsoPasta r;
    const EntradaCatalogo* entrada = entrada_catalogo(chave);
    // Trailing slashes are dropped because QFileInfo gives an empty file name for "/a/b/"; a lone
    // "/" is kept.
    QString pasta_limpa = pasta;
    while (pasta_limpa.size() > 1 && pasta_limpa.endsWith(QChar('/'))) pasta_limpa.chop(1);
    const QDir dir(pasta_limpa);
    QString saida_pasta;
    if (chave == u"transcrever") {
        const Colecao c = coletar_arquivos(pasta_limpa, EXTENSOES_AUDIO_PASTA, true, true, progresso);
        r.quantidade = int(c.arquivos.size());
        r.zips = c.zips;
        r.rotulo = QStringLiteral("%1 áudio(s)").arg(r.quantidade);
        saida_pasta = dir.filePath(QStringLiteral("Degravacoes"));
    } else if (chave.startsWith(QStringLiteral("xml_")) || chave == u"auditoria_rtc" || chave == u"comparativo_rtc" ||
               chave == u"prontidao_rtc" || chave == u"nfse" || chave == u"credito") {
        const Colecao c = coletar_arquivos(pasta_limpa, {QStringLiteral(".xml")}, true, true, progresso);
        r.quantidade = int(c.arquivos.size());
        r.zips = c.zips;
        r.rotulo = QStringLiteral("%1 XML").arg(r.quantidade);
        saida_pasta = dir.filePath(QStringLiteral("Planilhas"));
    } else if (chave == u"painel_falta") {
        // Counts the direct subfolders, one per client, and opens no archive, so zips stays 0.
        r.quantidade = int(dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks).size());
        r.rotulo = QStringLiteral("%1 cliente(s)").arg(r.quantidade);
        saida_pasta = pasta_limpa;
    } else {
        const Colecao c = coletar_arquivos(pasta_limpa, {QStringLiteral(".pdf")}, true, true, progresso);
        r.quantidade = int(c.arquivos.size());
        r.zips = c.zips;
        r.rotulo = QStringLiteral("%1 PDF").arg(r.quantidade);
        saida_pasta = dir.filePath(QStringLiteral("OCR"));
    }
    const bool temporaria = eh_temporario(pasta_limpa);
    const QString nome_origem = nome_sem_extensao(origem_visivel.isEmpty() ? QStringLiteral("compactado") : origem_visivel);
    if (temporaria) {
        QString fim = QStringLiteral(" - OCR");
        if (chave == u"transcrever") fim = QStringLiteral(" - degravacoes");
        else if (chave.startsWith(QStringLiteral("xml_")) || chave.endsWith(QStringLiteral("_rtc"))) fim = QStringLiteral(" - notas");
        // For an archive, the suggestion moves from the temporary folder to the downloads folder
        // and takes the name of the origin, so that the result is easy to find.
        saida_pasta = QDir(pasta_downloads()).filePath(nome_origem + fim);
    }
    r.destino = saida_pasta;
    // A tool that produces a single .xlsx or .pdf gets a file as its destination, replacing the
    // folder chosen above.
    if (entrada && !entrada->sem_destino && (entrada->q_saida() == u".xlsx" || entrada->q_saida() == u".pdf")) {
        const QString resto = QStringLiteral(" - ") + entrada->q_sufixo() + entrada->q_saida();
        if (temporaria) {
            r.destino = QDir(pasta_downloads()).filePath(nome_origem + resto);
        } else {
            QString nome = QFileInfo(pasta_limpa).fileName();
            if (nome.isEmpty()) nome = QStringLiteral("resultado");
            QDir pai = QFileInfo(pasta_limpa).dir();
            // The file goes beside the folder, not in it, so a later run over the same folder does
            // not collect its own output: "/x/Notas" gives "/x/Notas - " plus suffix and
            // extension. The root has no parent, so there the file goes inside, named "resultado".
            const bool tem_pai = QFileInfo(pasta_limpa).absolutePath() != QFileInfo(pasta_limpa).absoluteFilePath();
            r.destino = (tem_pai ? pai : dir).filePath(nome + resto);
        }
    }
    r.texto_origem = (origem_visivel.isEmpty() ? pasta : origem_visivel) + QStringLiteral("   (") + r.rotulo + QChar(')');
    r.status = r.rotulo + QStringLiteral(" encontrado(s)");
    if (r.zips > 0) r.status += SEPARADOR + QStringLiteral("%1 compactado(s) lido(s) por dentro").arg(r.zips);
    if (!observacao.isEmpty()) r.status += SEPARADOR + observacao;
    return r;
}

}  // namespace arquedoc
