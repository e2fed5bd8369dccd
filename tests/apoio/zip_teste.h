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

}  // namespace teste
