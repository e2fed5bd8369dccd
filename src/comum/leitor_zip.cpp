/*
 * Reads zip archives through libzip and charges what comes out to a budget of entries and bytes.
 * Both constructors open the archive at once and differ only in whose budget they charge. Listing
 * filters and renames the entries and adds up their announced sizes without charging anything;
 * extraction starts from that list. Reading by name, reading a listed entry and extracting all end
 * in one block loop, which checks each decompressed block against the caps before passing it on.
 * Failures leave as exceptions whose texts depend on the kind of archive.
 */
#include "comum/leitor_zip.h"

#include "comum/arquivos.h"
#include "comum/texto.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>

#include <algorithm>
#include <sys/stat.h>
#include <vector>
#include <zip.h>

namespace arquedoc {

namespace {

constexpr std::int64_t MB = 1024 * 1024;
// Below this an entry may expand as it likes: the ratio only tells bombs apart once
// the output is big enough to hurt.
constexpr std::int64_t PISO_RAZAO = 16 * MB;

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

// Bytes below 0x80 keep their value as the code point; the others index the table after
// subtracting 0x80, so 0x80 reads slot 0 and 0xFF slot 127. The cast to unsigned matters: a plain
// char may be negative and would miss the table.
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
    // The raw flag returns the stored bytes without libzip's own conversion, so the choice of
    // encoding is made here.
    const char* bruto = zip_get_name(z, i, ZIP_FL_ENC_RAW);
    // The empty name makes listar() skip the entry.
    if (!bruto) return {};
    const QByteArray b(bruto);
    if (utf8_valido(b)) return QString::fromUtf8(b);
    return decodificar_cp850(b);
}

// A name part longer than the file system takes (255 bytes) is shortened, keeping a
// short extension, instead of failing the whole archive.
QString nome_cabivel(const QString& parte) {
    // Counted in encoded bytes, not characters. Stopping at 240 leaves 15 bytes under the 255
    // limit, enough for a suffix such as " (2)" on a repeated name.
    constexpr qsizetype maximo = 240;
    if (QFile::encodeName(parte).size() <= maximo) return parte;
    const qsizetype ponto = parte.lastIndexOf(QChar('.'));
    // The extension is kept only up to 16 characters, dot included, and a dot in first position
    // does not start one, so ".config" is all base. Without the length limit, a dot early in a
    // long name would leave almost nothing to shorten.
    const QString ext = (ponto > 0 && parte.size() - ponto <= 16) ? parte.mid(ponto) : QString();
    // The loop drops whole characters from the end of the base and measures the bytes again each
    // time. With UTF-8 file names, 200 "ã" plus ".pdf" take 404 bytes and come down to 118 "ã"
    // plus ".pdf", exactly 240.
    QString base = parte.left(parte.size() - ext.size());
    while (!base.isEmpty() && QFile::encodeName(base + ext).size() > maximo) base = cortar(base, contar_caracteres(base) - 1);
    return base + ext;
}

// Drive letters, leading separators, backslashes, "." and ".." never take a name
// out of the folder it is extracted into.
QString caminho_seguro(QString nome) {
    // Done before the split, so both separators cut the name the same way. "C:\docs\..\a.txt"
    // becomes "docs/a.txt": the drive is stripped, and ".." is dropped rather than resolved, so
    // "docs" stays.
    nome.replace(QChar('\\'), QChar('/'));
    QStringList partes;
    const QStringList brutas = nome.split(QChar('/'), Qt::SkipEmptyParts);
    for (qsizetype k = 0; k < brutas.size(); ++k) {
        QString p = brutas.at(k);
        if (k == 0 && p.size() >= 2 && p.at(1) == QChar(':') && p.at(0).isLetter()) p = p.mid(2);
        // Removed before the test below, so a part that turns into "", "." or ".." once stripped
        // is still dropped.
        p.remove(QChar(0));
        if (p.isEmpty() || p == u"." || p == u"..") continue;
        partes << nome_cabivel(nfc(p));
    }
    return partes.join(QChar('/'));
}

// For entries made on Unix the file mode sits in the upper 16 bits of the external attributes:
// 0xA1FF0000 shifts to 0xA1FF, whose type bits 0xA000 mean a symbolic link. Entries from other
// systems, or with unreadable attributes, count as ordinary files.
bool eh_link_simbolico(zip_t* z, zip_uint64_t i) {
    zip_uint8_t sistema = 0;
    zip_uint32_t atributos = 0;
    if (zip_file_get_external_attributes(z, i, 0, &sistema, &atributos) != 0) return false;
    return sistema == ZIP_OPSYS_UNIX && ((atributos >> 16) & S_IFMT) == S_IFLNK;
}

// Closes the open entry however ler_entrada ends, including an exception thrown by the caller's
// block function.
struct ArquivoZip {
    zip_file_t* f = nullptr;
    ~ArquivoZip() {
        if (f) zip_fclose(f);
    }
};

// libzip's reasons, in Portuguese.
QString motivo_libzip(int codigo) {
    switch (codigo) {
    case ZIP_ER_COMPNOTSUPP: return QStringLiteral("o método de compressão não é suportado");
    case ZIP_ER_ENCRNOTSUPP: return QStringLiteral("o método de criptografia não é suportado");
    case ZIP_ER_MULTIDISK: return QStringLiteral("compactados divididos em vários volumes não são aceitos");
    case ZIP_ER_MEMORY: return QStringLiteral("falta memória");
    case ZIP_ER_READ: return QStringLiteral("erro de leitura do disco");
    case ZIP_ER_OPEN: return QStringLiteral("o arquivo não pôde ser aberto");
    case ZIP_ER_INUSE: return QStringLiteral("o arquivo está em uso");
    default: return QStringLiteral("erro %1 da biblioteca de compactação").arg(codigo);
    }
}

// Codes that blame the archive's content. Callers answer these with the "invalido" text and the
// others with a specific reason.
bool corrompido(int codigo) {
    return codigo == ZIP_ER_NOZIP || codigo == ZIP_ER_INCONS || codigo == ZIP_ER_CRC || codigo == ZIP_ER_EOF ||
           codigo == ZIP_ER_SEEK || codigo == ZIP_ER_ZLIB || codigo == ZIP_ER_COMPRESSED_DATA;
}

// Clamps instead of just casting: a size of 2^63 or more would turn negative and look like an
// unknown size, while the clamped value stays huge and fails the caps. The division by 4 leaves
// headroom for adding to running totals.
std::int64_t cabivel(zip_uint64_t v) { return std::int64_t(std::min<zip_uint64_t>(v, INT64_MAX / 4)); }

}  // namespace

// The entry count is not set here and keeps the default of 200000.
LimitesCompactado limites_de_documento() {
    LimitesCompactado l;
    l.profundidade = 0;
    l.bytes = 1024 * MB;
    l.razao = 1000.0;
    l.por_entrada = 200 * MB;
    return l;
}

TextosCompactado textos_de_pasta() {
    // Filled by position: invalido, senha, limite. Reordering the struct's fields would swap the
    // messages without a compile error.
    return {QStringLiteral("O arquivo não é um zip válido ou está corrompido."),
            QStringLiteral("Este zip está protegido por senha. Abra-o antes e aponte a pasta."),
            QStringLiteral("Parei de ler %1: %2. O compactado pode estar danificado ou ter sido montado para encher o "
                           "disco; extraia-o com cuidado e aponte a pasta.")};
}

TextosCompactado textos_de_documento() {
    return {QStringLiteral("O arquivo não é um documento do Office válido (não abre como pacote .zip)."),
            QStringLiteral("O documento está protegido por senha."),
            QStringLiteral("O documento %1 é grande demais ou suspeito para ser lido: %2.")};
}

// Only a reference to the budget is kept, so the caller's object must outlive the reader.
LeitorZip::LeitorZip(const QString& caminho, OrcamentoCompactado& orcamento, TextosCompactado textos)
    : orc_(orcamento), textos_(std::move(textos)), caminho_(caminho) {
    abrir();
}

// orc_ refers to this object's own proprio_, which must stay declared before it so that it is
// initialised first.
LeitorZip::LeitorZip(const QString& caminho, const LimitesCompactado& limites, TextosCompactado textos)
    : proprio_{limites}, orc_(proprio_), textos_(std::move(textos)), caminho_(caminho) {
    abrir();
}

LeitorZip::~LeitorZip() {
    // Discarding closes the archive without writing anything back.
    if (z_) zip_discard(z_);
}

void LeitorZip::abrir() {
    const QFileInfo info(caminho_);
    if (!info.exists()) throw Erro(QStringLiteral("Arquivo não encontrado: %1").arg(nome_base(caminho_)));
    // libzip takes an empty file for an empty archive; a real zip has at least its end record.
    if (info.size() == 0) throw Erro(textos_.invalido);
    int codigo = 0;
    z_ = zip_open(QFile::encodeName(caminho_).constData(), ZIP_RDONLY, &codigo);
    if (!z_) {
        if (corrompido(codigo)) throw Erro(textos_.invalido);
        // Covers a file that disappears between the check above and the opening.
        if (codigo == ZIP_ER_NOENT) throw Erro(QStringLiteral("Arquivo não encontrado: %1").arg(nome_base(caminho_)));
        throw Erro(QStringLiteral("Não consegui abrir %1: %2.").arg(nome_base(caminho_), motivo_libzip(codigo)));
    }
    const zip_int64_t n = zip_get_num_entries(z_, 0);
    if (n < 0) throw Erro(textos_.invalido);
}

// An exact match wins even when an entry differing only in case comes first. The copy into a
// std::string supplies the terminating null that libzip needs and a string_view does not promise.
// The result is negative when nothing matches.
std::int64_t LeitorZip::localizar(std::string_view nome) const {
    const std::string n(nome);
    zip_int64_t i = zip_name_locate(z_, n.c_str(), ZIP_FL_ENC_RAW);
    if (i < 0) i = zip_name_locate(z_, n.c_str(), ZIP_FL_NOCASE | ZIP_FL_ENC_RAW);
    return i;
}

bool LeitorZip::existe(std::string_view nome) const { return localizar(nome) >= 0; }

namespace {

// One entry read through the limits, handed block by block to the caller.
template <typename Bloco>
void ler_entrada(zip_t* z, zip_uint64_t indice, const QString& nome, const QString& nome_zip,
                 OrcamentoCompactado& orc, const TextosCompactado& textos, std::vector<char>& buffer, Bloco&& bloco) {
    // Bytes are charged as they come out and never given back, so an entry that fails halfway
    // still uses up budget. Counting the entry is left to the callers. The buffer must not be
    // empty, since a read of zero bytes is taken as the end.
    const LimitesCompactado& lim = orc.limites;
    auto limite = [&](const QString& motivo) -> void {
        throw LimiteExcedido(textos.limite.arg(nome_zip, motivo));
    };
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(z, indice, 0, &st) != 0) throw Erro(textos.invalido);
    if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE) throw Erro(textos.senha);
    // An unknown size becomes -1 and an unknown compressed size 0; these values switch off the
    // checks that depend on them, leaving the caps on the bytes actually read.
    const std::int64_t tamanho = (st.valid & ZIP_STAT_SIZE) ? cabivel(st.size) : -1;
    const std::int64_t comprimido = (st.valid & ZIP_STAT_COMP_SIZE) ? cabivel(st.comp_size) : 0;
    // What the entry announces is refused before it is read.
    if (tamanho > lim.por_entrada) limite(QStringLiteral("%1 passa de %2 MB").arg(nome).arg(lim.por_entrada / MB));
    // With a ratio limit of 2000, 100 MB packed in 50 KB gives 2048 and is refused, while 10 MB
    // packed in 1 KB passes because it is under the 16 MB floor.
    if (tamanho > PISO_RAZAO && comprimido > 0 && double(tamanho) / double(comprimido) > lim.razao)
        limite(QStringLiteral("%1 se expande de forma anormal").arg(nome));
    ArquivoZip f;
    f.f = zip_fopen_index(z, indice, 0);
    if (!f.f) {
        const int e = zip_error_code_zip(zip_get_error(z));
        if (e == ZIP_ER_NOPASSWD || e == ZIP_ER_WRONGPASSWD) throw Erro(textos.senha);
        if (corrompido(e)) throw Erro(textos.invalido);
        throw Erro(QStringLiteral("Não consegui ler %1 de %2: %3.").arg(nome, nome_zip, motivo_libzip(e)));
    }
    std::int64_t lidos_total = 0;
    for (;;) {
        const zip_int64_t lidos = zip_fread(f.f, buffer.data(), buffer.size());
        if (lidos < 0) {
            const int e = zip_error_code_zip(zip_file_get_error(f.f));
            // These reasons do not mean damaged data, so they keep their own message; other read
            // failures, a wrong checksum included, are reported as an invalid archive.
            if (e == ZIP_ER_COMPNOTSUPP || e == ZIP_ER_ENCRNOTSUPP || e == ZIP_ER_MEMORY)
                throw Erro(QStringLiteral("Não consegui ler %1 de %2: %3.").arg(nome, nome_zip, motivo_libzip(e)));
            throw Erro(textos.invalido);
        }
        if (lidos == 0) break;
        lidos_total += lidos;
        orc.bytes += lidos;
        // The sizes in the archive can lie: every cap is checked on what comes out.
        if (tamanho >= 0 && lidos_total > tamanho) throw Erro(textos.invalido);
        if (lidos_total > lim.por_entrada) limite(QStringLiteral("%1 passa de %2 MB").arg(nome).arg(lim.por_entrada / MB));
        if (orc.bytes > lim.bytes) limite(QStringLiteral("o conteúdo passa de %1 MB").arg(lim.bytes / MB));
        if (lidos_total > PISO_RAZAO && comprimido > 0 && double(lidos_total) / double(comprimido) > lim.razao)
            limite(QStringLiteral("%1 se expande de forma anormal").arg(nome));
        // Handed over only after the checks, so the caller never receives a block that passed a
        // cap.
        bloco(buffer.data(), lidos);
    }
}

}  // namespace

std::optional<QByteArray> LeitorZip::ler(std::string_view nome) {
    const std::int64_t i = localizar(nome);
    if (i < 0) return std::nullopt;
    // Counted before comparing: with a limit of 200000, read number 200000 passes and the next one
    // throws. An absent name has already returned and costs nothing, but reading the same entry
    // twice counts twice.
    if (++orc_.entradas > orc_.limites.entradas)
        throw LimiteExcedido(textos_.limite.arg(nome_base(caminho_), QStringLiteral("mais de %1 arquivos").arg(orc_.limites.entradas)));
    QByteArray r;
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(z_, zip_uint64_t(i), 0, &st) == 0 && (st.valid & ZIP_STAT_SIZE) &&
        std::int64_t(st.size) <= orc_.limites.por_entrada)
        r.reserve(qsizetype(st.size));
    std::vector<char> buffer(1 << 16);
    ler_entrada(z_, zip_uint64_t(i), QString::fromUtf8(nome.data(), qsizetype(nome.size())), nome_base(caminho_), orc_,
                textos_, buffer, [&r](const char* b, zip_int64_t n) { r.append(b, qsizetype(n)); });
    return r;
}

std::vector<LeitorZip::Entrada> LeitorZip::listar() {
    const QString nome_zip = nome_base(caminho_);
    const LimitesCompactado& lim = orc_.limites;
    const zip_int64_t n = zip_get_num_entries(z_, 0);
    std::vector<Entrada> itens;
    std::int64_t declarado = 0;
    for (zip_int64_t i = 0; i < n; ++i) {
        const QString nome = nome_da_entrada(z_, zip_uint64_t(i));
        // Folder entries end in a separator. Extraction rebuilds folders from the file paths, so
        // empty ones are not recreated.
        if (nome.isEmpty() || nome.endsWith(QChar('/')) || nome.endsWith(QChar('\\'))) continue;
        // Links are never created: they could point anywhere on the disk.
        if (eh_link_simbolico(z_, zip_uint64_t(i))) continue;
        const QString rel = caminho_seguro(nome);
        // A name made only of unsafe parts, such as "../..", leaves nothing to write.
        if (rel.isEmpty()) continue;
        // Adds what the budget has already spent to what this list holds, without charging it, so
        // listing again costs nothing. Skipped entries do not count.
        if (orc_.entradas + std::int64_t(itens.size()) >= lim.entradas)
            throw LimiteExcedido(textos_.limite.arg(nome_zip, QStringLiteral("mais de %1 arquivos").arg(lim.entradas)));
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(z_, zip_uint64_t(i), 0, &st) != 0) throw Erro(textos_.invalido);
        if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE) throw Erro(textos_.senha);
        const std::int64_t tamanho = (st.valid & ZIP_STAT_SIZE) ? cabivel(st.size) : -1;
        // An unknown size adds nothing here; ler_entrada bounds it when the bytes are read.
        declarado += std::max<std::int64_t>(tamanho, 0);
        // What the archive itself announces is refused before anything is read.
        if (orc_.bytes + declarado > lim.bytes)
            throw LimiteExcedido(textos_.limite.arg(nome_zip, QStringLiteral("o conteúdo passa de %1 MB").arg(lim.bytes / MB)));
        // The libzip index is stored because skipped entries make positions in this list differ
        // from those in the archive.
        itens.push_back({zip_uint64_t(i), rel, tamanho});
    }
    return itens;
}

// The entry must come from listar() on this same reader, since its index is used as it stands.
QByteArray LeitorZip::ler(const Entrada& entrada) {
    if (++orc_.entradas > orc_.limites.entradas)
        throw LimiteExcedido(textos_.limite.arg(nome_base(caminho_), QStringLiteral("mais de %1 arquivos").arg(orc_.limites.entradas)));
    QByteArray r;
    // An unknown size or one above the cap reserves nothing, so an entry about to be refused costs
    // no large allocation.
    if (entrada.tamanho > 0 && entrada.tamanho <= orc_.limites.por_entrada) r.reserve(qsizetype(entrada.tamanho));
    std::vector<char> buffer(1 << 16);
    ler_entrada(z_, entrada.indice, entrada.relativo, nome_base(caminho_), orc_, textos_, buffer,
                [&r](const char* b, zip_int64_t n) { r.append(b, qsizetype(n)); });
    return r;
}

int LeitorZip::extrair(const QString& pasta, const Progresso& progresso) {
    const QString nome_zip = nome_base(caminho_);
    const std::vector<Entrada> itens = listar();
    std::int64_t declarado = 0;
    for (const Entrada& e : itens) declarado += std::max<std::int64_t>(e.tamanho, 0);
    // The check is skipped when no size is announced or the free space is unknown. The size in the
    // message is rounded up, so a single byte shows as 1 MB.
    if (declarado > 0) {
        const QStorageInfo disco(pasta);
        if (disco.isValid() && disco.bytesAvailable() >= 0 && declarado > disco.bytesAvailable())
            throw Erro(QStringLiteral("Não há espaço livre para abrir %1: o conteúdo tem %2 MB.")
                           .arg(nome_zip)
                           .arg((declarado + MB - 1) / MB));
    }
    const QDir destino(pasta);
    NomesLivres nomes;
    std::vector<char> buffer(1 << 16);
    int extraidos = 0;
    for (std::size_t k = 0; k < itens.size(); ++k) {
        const Entrada& item = itens[k];
        const std::size_t numero = k + 1;
        if (numero % 25 == 0) avisar(progresso, QStringLiteral("Lendo %1 de %2 arquivos...").arg(numero).arg(itens.size()));
        // No comparison is needed here: listar() has already refused a list that would take the
        // count past the limit.
        ++orc_.entradas;
        const QString alvo = destino.filePath(item.relativo);
        QDir().mkpath(QFileInfo(alvo).absolutePath());
        // A name already taken (two entries that only differ in unsafe parts) keeps both.
        QFile saida(nomes.livre(alvo));
        // NewOnly makes the opening fail if the file exists, so extraction never overwrites
        // anything.
        if (!saida.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            throw Erro(QStringLiteral("Não consegui extrair %1 de %2: %3").arg(item.relativo, nome_zip, saida.errorString()));
        // If this throws, the files already extracted and the partial one stay in the folder;
        // removing them is up to the caller.
        ler_entrada(z_, item.indice, item.relativo, nome_zip, orc_, textos_, buffer, [&](const char* b, zip_int64_t lidos) {
            if (saida.write(b, lidos) != lidos)
                throw Erro(QStringLiteral("Não consegui extrair %1 de %2: %3").arg(item.relativo, nome_zip, saida.errorString()));
        });
        // QFile buffers its writes, so a full disk may only show up here; close() returns no
        // result to test.
        if (!saida.flush())
            throw Erro(QStringLiteral("Não consegui extrair %1 de %2: %3").arg(item.relativo, nome_zip, saida.errorString()));
        saida.close();
        ++extraidos;
    }
    return extraidos;
}

}  // namespace arquedoc
