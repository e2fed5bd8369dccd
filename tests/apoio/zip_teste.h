#pragma once
// Zips built by the tests themselves, hostile ones included: names are stored as
// given, links and encryption on request.
#include <QByteArray>
#include <QFile>
#include <QString>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <sys/stat.h>
#include <vector>
#include <zip.h>

namespace teste {

struct EntradaZip {
    enum class Tipo { Arquivo, Pasta, Link };
    QByteArray nome;        // stored as given (UTF-8, or raw DOS bytes with dos = true)
    QByteArray dados;       // content, or the link target
    Tipo tipo = Tipo::Arquivo;
    bool dos = false;       // name in a DOS code page, without the UTF-8 flag
    bool senha = false;     // AES-256 with the password "senha"
    bool guardado = false;  // stored, not deflated
};

inline QString montar_zip(const QString& caminho, const std::vector<EntradaZip>& entradas) {
    int erro = 0;
    zip_t* z = zip_open(QFile::encodeName(caminho).constData(), ZIP_CREATE | ZIP_TRUNCATE, &erro);
    if (!z) throw std::runtime_error("zip_open");
    for (const EntradaZip& e : entradas) {
        const zip_flags_t enc = e.dos ? ZIP_FL_ENC_CP437 : ZIP_FL_ENC_UTF_8;
        if (e.tipo == EntradaZip::Tipo::Pasta) {
            if (zip_dir_add(z, e.nome.constData(), enc) < 0) throw std::runtime_error(zip_strerror(z));
            continue;
        }
        // libzip reads the buffer at zip_close; it keeps its own copy with freep = 1.
        void* copia = std::malloc(std::size_t(e.dados.size()) + 1);
        std::memcpy(copia, e.dados.constData(), std::size_t(e.dados.size()));
        zip_source_t* fonte = zip_source_buffer(z, copia, zip_uint64_t(e.dados.size()), 1);
        const zip_int64_t i = zip_file_add(z, e.nome.constData(), fonte, enc | ZIP_FL_OVERWRITE);
        if (i < 0) {
            zip_source_free(fonte);
            throw std::runtime_error(zip_strerror(z));
        }
        if (e.guardado) zip_set_file_compression(z, zip_uint64_t(i), ZIP_CM_STORE, 0);
        if (e.tipo == EntradaZip::Tipo::Link)
            zip_file_set_external_attributes(z, zip_uint64_t(i), 0, ZIP_OPSYS_UNIX, zip_uint32_t(S_IFLNK | 0777) << 16);
        if (e.senha && zip_file_set_encryption(z, zip_uint64_t(i), ZIP_EM_AES_256, "senha") != 0)
            throw std::runtime_error(zip_strerror(z));
    }
    if (zip_close(z) != 0) {
        const std::string m = zip_strerror(z);
        zip_discard(z);
        throw std::runtime_error(m);
    }
    return caminho;
}

inline EntradaZip arquivo(const QByteArray& nome, const QByteArray& dados = "conteúdo") {
    EntradaZip e;
    e.nome = nome;
    e.dados = dados;
    return e;
}

// A zip whose n entries all carry the same name (as some Windows tools write them):
// libzip refuses to add a name twice, so the entries get distinct names of the same
// length, stored, and the names are then overwritten in the local and central headers.
inline QString montar_zip_repetido(const QString& caminho, const QByteArray& nome, int n, const QByteArray& dados = "x") {
    std::vector<EntradaZip> entradas;
    for (int i = 0; i < n; ++i) {
        QByteArray unico = QByteArray::number(i).rightJustified(nome.size(), '0');
        if (unico.size() != nome.size()) throw std::runtime_error("nome curto demais para tantas entradas");
        EntradaZip e = arquivo(unico, dados);
        e.guardado = true;
        entradas.push_back(e);
    }
    montar_zip(caminho, entradas);
    QFile f(caminho);
    if (!f.open(QIODevice::ReadOnly)) throw std::runtime_error("zip");
    QByteArray b = f.readAll();
    f.close();
    const auto u16 = [&b](qsizetype i) { return int(uchar(b[i])) | (int(uchar(b[i + 1])) << 8); };
    for (qsizetype i = 0; i + 46 <= b.size(); ++i) {
        if (b[i] != 'P' || b[i + 1] != 'K') continue;
        qsizetype inicio = -1;
        if (b[i + 2] == 3 && b[i + 3] == 4 && u16(i + 26) == nome.size()) inicio = i + 30;
        else if (b[i + 2] == 1 && b[i + 3] == 2 && u16(i + 28) == nome.size()) inicio = i + 46;
        if (inicio < 0) continue;
        std::memcpy(b.data() + inicio, nome.constData(), std::size_t(nome.size()));
        i = inicio + nome.size() - 1;
    }
    if (!f.open(QIODevice::WriteOnly) || f.write(b) != b.size()) throw std::runtime_error("zip");
    return caminho;
}

}  // namespace teste
