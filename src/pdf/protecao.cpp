/*
 * Adds and removes PDF passwords, lists and strips PDF metadata, and cleans JPEG and PNG photos.
 * The PDF operations load the document with qpdf, change it in memory and hand it to gravar_qpdf
 * with its page count. Photos take another path: a JPEG is decoded, turned upright and encoded
 * again from its pixels, while a PNG is copied chunk by chunk without touching its compressed
 * picture. Failures found here are thrown as Erro, and the operations that write first check that
 * output and input differ.
 */
#include "pdf/protecao.h"

#include "comum/arquivos.h"
#include "comum/erro.h"
#include "comum/mensagens.h"
#include "pdf/documento_pdf.h"
#include "pdf/imagem_pagina.h"

#include <QFile>
#include <QtEndian>
#include <csetjmp>
#include <cstring>
#include <cstdio>
#include <jpeglib.h>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFWriter.hh>

namespace arquedoc {

namespace {

// Both setting and removing a password go through this conversion, so the same typed text gives
// the same bytes, accents included. Revision 6 encryption expects UTF-8.
std::string utf8(const QString& s) { return s.toUtf8().toStdString(); }

}  // namespace

ResultadoProtecao proteger_pdf(const QString& entrada, const QString& saida, const QString& senha_abertura,
                               const QString& senha_dono, const Progresso& progresso) {
    if (senha_abertura.isEmpty()) throw Erro(QStringLiteral("Informe a senha."));
    verificar_saida_distinta({entrada}, saida);
    avisar(progresso, QStringLiteral("Aplicando a senha..."));
    std::unique_ptr<QPDF> pdf = abrir_qpdf(entrada);
    const int n = int(paginas_qpdf(*pdf).size());
    const std::string usuario = utf8(senha_abertura);
    // Without a separate owner password the opening one serves as both.
    const std::string dono = senha_dono.isEmpty() ? usuario : utf8(senha_dono);
    // The result no longer opens without a password, so the opening one is handed over along with
    // the page count.
    gravar_qpdf(
        *pdf, saida, n,
        [&](QPDFWriter& w) {
            // Encryption already present in the input is not carried over; the parameters set
            // below take its place.
            w.setPreserveEncryption(false);
            // An identifier from the content would need the unencrypted bytes.
            w.setDeterministicID(false);
            // AES-256 (revision 6); nothing withheld from whoever opens it.
            w.setR6EncryptionParameters(usuario.c_str(), dono.c_str(), true, true, true, true, true, true,
                                        qpdf_r3p_full, true);
        },
        usuario);
    return {saida, n};
}

ResultadoProtecao remover_senha(const QString& entrada, const QString& saida, const QString& senha,
                                const Progresso& progresso) {
    if (senha.isEmpty()) throw Erro(QStringLiteral("Informe a senha do documento."));
    verificar_saida_distinta({entrada}, saida);
    avisar(progresso, QStringLiteral("Abrindo o documento..."));
    if (!QFile::exists(entrada)) throw Erro(QStringLiteral("Arquivo não encontrado: %1").arg(entrada));
    const QByteArray nome = QFile::encodeName(entrada);
    QPDF pdf;
    pdf.setSuppressWarnings(true);
    bool cifrado = false;
    // A first attempt without a password tells an unprotected file from a protected one, so that
    // the former gets its own message instead of accepting whatever was typed. It uses a separate
    // QPDF object, leaving the outer one fresh for the real opening. QPDFExc must be caught before
    // std::exception, its base, or the password case would be reported as an unreadable file.
    try {
        QPDF sem;
        sem.setSuppressWarnings(true);
        sem.processFile(nome.constData());
        // A file with an empty opening password gets this far without an exception and is still
        // encrypted.
        cifrado = sem.isEncrypted();
    } catch (const QPDFExc& e) {
        if (e.getErrorCode() != qpdf_e_password)
            throw Erro(QStringLiteral("Não consegui ler o PDF %1: %2").arg(nome_base(entrada), mensagem_qpdf(e)));
        cifrado = true;
    } catch (const std::exception& e) {
        throw Erro(QStringLiteral("Não consegui ler o PDF %1: %2").arg(nome_base(entrada), mensagem_qpdf(e)));
    }
    if (!cifrado) throw Erro(QStringLiteral("Este PDF não está protegido por senha."));
    const std::string s = utf8(senha);
    try {
        pdf.processFile(nome.constData(), s.c_str());
    } catch (const QPDFExc& e) {
        if (e.getErrorCode() == qpdf_e_password) throw Erro(QStringLiteral("Senha incorreta."));
        throw Erro(QStringLiteral("Não consegui ler o PDF %1: %2").arg(nome_base(entrada), mensagem_qpdf(e)));
    }
    // qpdf opens a file whose opening password is empty with any password: only the
    // right one counts.
    if (!pdf.userPasswordMatched() && !pdf.ownerPasswordMatched()) throw Erro(QStringLiteral("Senha incorreta."));
    const int n = int(paginas_qpdf(pdf).size());
    if (n == 0) throw Erro(QStringLiteral("O PDF %1 não tem páginas.").arg(nome_base(entrada)));
    // QPDFWriter keeps the input's encryption by default; without this setting the copy would
    // still be protected.
    gravar_qpdf(pdf, saida, n, [](QPDFWriter& w) { w.setPreserveEncryption(false); });
    return {saida, n};
}

namespace {

QString valor_texto(QPDFObjectHandle v) {
    if (v.isString()) return QString::fromStdString(v.getUTF8Value());
    // qpdf returns names with their slash: "/True" is shown as "True".
    if (v.isName()) return QString::fromStdString(v.getName()).mid(1);
    if (v.isNumber()) return QString::fromStdString(v.unparse());
    if (v.isBool()) return v.getBoolValue() ? QStringLiteral("true") : QStringLiteral("false");
    // Arrays, dictionaries and other kinds appear in PDF syntax; an indirect one shows as its
    // reference, such as "12 0 R".
    return QString::fromStdString(v.unparse());
}

// Lists the /Info entries without their leading slash, then the page count and the encryption
// state. With no /Info dictionary, just those last two remain.
MapaMetadados mapa(QPDF& pdf) {
    MapaMetadados m;
    QPDFObjectHandle info = pdf.getTrailer().getKey("/Info");
    if (info.isDictionary())
        for (const std::string& k : info.getKeys()) m.emplace_back(QString::fromStdString(k).mid(1), valor_texto(info.getKey(k)));
    m.emplace_back(QStringLiteral("Páginas"), QString::number(paginas_qpdf(pdf).size()));
    m.emplace_back(QStringLiteral("Criptografado"), pdf.isEncrypted() ? QStringLiteral("sim") : QStringLiteral("não"));
    return m;
}

}  // namespace

MapaMetadados ler_metadados(const QString& caminho) {
    std::unique_ptr<QPDF> pdf = abrir_qpdf(caminho);
    return mapa(*pdf);
}

ResultadoLimpeza limpar_metadados(const QString& entrada, const QString& saida, bool manter_titulo,
                                  const Progresso& progresso) {
    verificar_saida_distinta({entrada}, saida);
    avisar(progresso, QStringLiteral("Removendo metadados..."));
    std::unique_ptr<QPDF> pdf = abrir_qpdf(entrada);
    ResultadoLimpeza r;
    r.arquivo = saida;
    // Must be taken before the changes below, since it reads the /Info dictionary they replace.
    r.antes = mapa(*pdf);
    QPDFObjectHandle info = pdf->getTrailer().getKey("/Info");
    QPDFObjectHandle titulo;
    if (info.isDictionary()) {
        for (const std::string& k : info.getKeys()) {
            if (manter_titulo && k == "/Title") {
                titulo = info.getKey(k);
                continue;
            }
            r.removidos << QString::fromStdString(k).mid(1);
        }
    }
    // The handle stays uninitialized when the title is not wanted or not there. A kept title moves
    // to a new dictionary, so no other entry of the old one comes along.
    if (titulo.isInitialized() && !titulo.isNull()) {
        QPDFObjectHandle novo = QPDFObjectHandle::newDictionary();
        novo.replaceKey("/Title", titulo);
        pdf->getTrailer().replaceKey("/Info", pdf->makeIndirectObject(novo));
    } else {
        pdf->getTrailer().removeKey("/Info");
    }
    // XMP and the producing programs' private data live on the catalogue, pages,
    // pictures and forms; annotations carry their author's name.
    bool xmp = false, privados = false, autores = false;
    for (QPDFObjectHandle o : pdf->getAllObjects()) {
        // A stream keeps its keys in its own dictionary. The handle refers to the object inside
        // the document, so removing a key from d changes what is written later.
        QPDFObjectHandle d = o.isStream() ? o.getDict() : o;
        if (!d.isDictionary()) continue;
        if (d.hasKey("/Metadata")) d.removeKey("/Metadata"), xmp = true;
        if (d.hasKey("/PieceInfo")) d.removeKey("/PieceInfo"), privados = true;
        if (d.hasKey("/LastModified") && !d.hasKey("/Type")) d.removeKey("/LastModified");
        // /Type is optional in an annotation, so a dictionary with both /Subtype and /Rect is
        // treated as one too.
        if (d.getKey("/Type").isNameAndEquals("/Annot") || (d.hasKey("/Subtype") && d.hasKey("/Rect"))) {
            const bool campo = d.getKey("/Subtype").isNameAndEquals("/Widget");
            // A form field's /T is its name, not an author.
            if (!campo && d.hasKey("/T")) d.removeKey("/T"), autores = true;
            if (!campo && d.hasKey("/M")) d.removeKey("/M");
        }
    }
    // The flags give one line per kind of data, however many objects carried it.
    if (xmp) r.removidos << QStringLiteral("XMP");
    if (privados) r.removidos << QStringLiteral("PieceInfo");
    if (autores) r.removidos << QStringLiteral("Autor das anotações");
    const int n = int(paginas_qpdf(*pdf).size());
    // Rewritten whole: earlier revisions kept at the end of the file go too.
    gravar_qpdf(*pdf, saida, n, [](QPDFWriter& w) { w.setPreserveEncryption(false); });
    return r;
}

// ---- Photos ------------------------------------------------------------------------

namespace {

struct FalhaJpeg {
    // Must stay the first member: libjpeg hands back a pointer to pub, and the error handler casts
    // it to the whole structure.
    jpeg_error_mgr pub;
    std::jmp_buf volta;
    char texto[JMSG_LENGTH_MAX];
};

// The EXIF orientation (1..8) of a JPEG, 1 when absent.
int orientacao_exif(const QByteArray& d) {
    // Starts after the two-byte start-of-image marker and walks the segments. Each has 0xFF, a
    // marker byte and a big-endian length that counts its own two bytes but not the marker, hence
    // the step of 2 + tam.
    int i = 2;
    while (i + 4 <= d.size() && uchar(d[i]) == 0xFF) {
        const uchar marca = uchar(d[i + 1]);
        const int tam = (uchar(d[i + 2]) << 8) | uchar(d[i + 3]);
        // After the start of scan (0xDA) comes compressed picture data, not further segments. A
        // length below 2 cannot even cover itself.
        if (marca == 0xDA || tam < 2) break;
        if (marca == 0xE1 && i + 4 + tam - 2 <= d.size() && d.mid(i + 4, 6) == QByteArray("Exif\0\0", 6)) {
            // The TIFF data follows the four segment header bytes and the six of the Exif mark.
            // Its offsets count from here, so t is cut out and indexed from zero.
            const QByteArray t = d.mid(i + 10, tam - 8);
            if (t.size() < 8) return 1;
            const bool le = t.startsWith("II");
            auto u16 = [&](int p) -> int {
                // Reading past the end yields 0, so a cut-off block does not cause an access
                // outside t.
                if (p + 2 > t.size()) return 0;
                const uchar a = uchar(t[p]), b = uchar(t[p + 1]);
                return le ? a | (b << 8) : (a << 8) | b;
            };
            auto u32 = [&](int p) -> long {
                return le ? long(u16(p)) | (long(u16(p + 2)) << 16) : (long(u16(p)) << 16) | long(u16(p + 2));
            };
            const long ifd = u32(4);
            // The TIFF header takes 8 bytes, so a directory cannot start earlier; its two-byte
            // entry count must fit as well.
            if (ifd < 8 || ifd + 2 > t.size()) return 1;
            const int n = u16(int(ifd));
            for (int k = 0; k < n; ++k) {
                // Entries take 12 bytes each after the count: with the directory at 8, entry 0 is
                // at 10 and entry 1 at 22.
                const int e = int(ifd) + 2 + 12 * k;
                if (e + 12 > t.size()) break;
                if (u16(e) == 0x0112) {
                    // The value follows tag (2 bytes), type (2) and count (4). A short sits in the
                    // first two bytes of its four-byte field in either byte order, so u16 reads it
                    // directly; values outside 1..8 count as upright.
                    const int v = u16(e + 8);
                    return v >= 1 && v <= 8 ? v : 1;
                }
            }
            return 1;
        }
        i += 2 + tam;
    }
    return 1;
}

std::vector<unsigned char> decodificar_jpeg(const QByteArray& d, int& w, int& h, int& bandas) {
    FalhaJpeg falha;
    jpeg_decompress_struct c;
    c.err = jpeg_std_error(&falha.pub);
    // libjpeg requires that error_exit not return. The message is saved first, then control jumps
    // back to decodificar_jpeg.
    falha.pub.error_exit = [](j_common_ptr ci) {
        auto* f = reinterpret_cast<FalhaJpeg*>(ci->err);
        (*ci->err->format_message)(ci, f->texto);
        std::longjmp(f->volta, 1);
    };
    std::vector<unsigned char> px;
    // Set before the first libjpeg call that can fail. The exception is thrown from here, after
    // the decoder is released, so it does not have to unwind through the C library.
    if (setjmp(falha.volta)) {
        jpeg_destroy_decompress(&c);
        throw Erro(QStringLiteral("Não consegui ler a foto: %1").arg(QString::fromLocal8Bit(falha.texto)));
    }
    jpeg_create_decompress(&c);
    jpeg_mem_src(&c, reinterpret_cast<const unsigned char*>(d.constData()), (unsigned long)d.size());
    jpeg_read_header(&c, TRUE);
    // Grey photos keep one channel and others are requested as RGB. libjpeg has no conversion from
    // CMYK to RGB, so such a photo ends in the error branch above.
    c.out_color_space = c.num_components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_start_decompress(&c);
    w = int(c.output_width), h = int(c.output_height), bandas = c.output_components;
    // Checked before the pixel buffer is allocated: 400 million RGB pixels already take 1.2 GB.
    // The product is computed in double because two large int sides could overflow.
    if (double(w) * h > 400e6) {
        jpeg_destroy_decompress(&c);
        throw Erro(QStringLiteral("A foto é grande demais (%1 × %2 pixels).").arg(w).arg(h));
    }
    px.resize(size_t(w) * size_t(h) * size_t(bandas));
    // jpeg_read_scanlines advances output_scanline itself, which both moves the target row and
    // ends the loop.
    while (c.output_scanline < c.output_height) {
        JSAMPROW linha = px.data() + size_t(c.output_scanline) * size_t(w) * size_t(bandas);
        jpeg_read_scanlines(&c, &linha, 1);
    }
    jpeg_finish_decompress(&c);
    jpeg_destroy_decompress(&c);
    return px;
}

// Applies an EXIF orientation to the pixels: the picture comes out upright.
std::vector<unsigned char> endireitar(const std::vector<unsigned char>& px, int& w, int& h, int b, int o) {
    if (o <= 1) return px;
    // Orientations 5 to 8 exchange the axes, so width and height swap; w and h keep the stored
    // size until the copy is done because the mapping needs it.
    const bool troca = o >= 5;
    const int nw = troca ? h : w, nh = troca ? w : h;
    std::vector<unsigned char> r(px.size());
    for (int y = 0; y < nh; ++y)
        for (int x = 0; x < nw; ++x) {
            int sx = 0, sy = 0;  // source of the upright pixel (x, y)
            // Example for orientation 6 with a stored picture 4 wide and 3 high: the result is 3
            // by 4, its pixel (0, 0) comes from stored (0, 2), and (2, 0) from stored (0, 0), a
            // quarter turn clockwise.
            switch (o) {
            case 2: sx = w - 1 - x, sy = y; break;
            case 3: sx = w - 1 - x, sy = h - 1 - y; break;
            case 4: sx = x, sy = h - 1 - y; break;
            case 5: sx = y, sy = x; break;
            case 6: sx = y, sy = h - 1 - x; break;
            case 7: sx = w - 1 - y, sy = h - 1 - x; break;
            case 8: sx = w - 1 - y, sy = x; break;
            }
            std::memcpy(&r[(size_t(y) * nw + x) * b], &px[(size_t(sy) * w + sx) * b], size_t(b));
        }
    w = nw, h = nh;
    return r;
}

// A PNG with only the chunks that make its picture (no text, time or EXIF chunks).
QByteArray png_limpo(const QByteArray& d) {
    static const QByteArray assinatura("\x89PNG\r\n\x1a\n", 8);
    if (!d.startsWith(assinatura)) throw Erro(QStringLiteral("O arquivo não é uma imagem PNG válida."));
    static const QList<QByteArray> manter = {"IHDR", "PLTE", "IDAT", "IEND", "tRNS", "gAMA", "cHRM", "sRGB", "iCCP", "sBIT"};
    QByteArray r = assinatura;
    qsizetype i = 8;
    bool fim = false;
    while (i + 12 <= d.size()) {
        const quint32 n = qFromBigEndian<quint32>(d.constData() + i);
        // A chunk is length (4), type (4), n data bytes and checksum (4), so 12 + n in all. In a
        // file of 100 bytes with i at 33, n may be at most 55.
        if (qsizetype(n) > d.size() - i - 12) throw Erro(QStringLiteral("A imagem PNG está cortada ou danificada."));
        const QByteArray tipo = d.mid(i + 4, 4);
        // The chunk is copied whole with its checksum, which stays valid because neither type nor
        // data changes.
        if (manter.contains(tipo)) r += d.mid(i, 12 + qsizetype(n));
        i += 12 + qsizetype(n);
        // Stopping at IEND also leaves out bytes appended after the picture.
        if (tipo == "IEND") {
            fim = true;
            break;
        }
    }
    if (!fim) throw Erro(QStringLiteral("A imagem PNG está cortada ou danificada."));
    return r;
}

}  // namespace

QString limpar_metadados_imagem(const QString& entrada, const QString& saida) {
    verificar_saida_distinta({entrada}, saida);
    const QByteArray dados = ler_arquivo(entrada, 512LL * 1024 * 1024);
    QByteArray limpo;
    if (tem_extensao(entrada, QStringLiteral(".jpg")) || tem_extensao(entrada, QStringLiteral(".jpeg"))) {
        int w = 0, h = 0, b = 0;
        std::vector<unsigned char> px = decodificar_jpeg(dados, w, h, b);
        // The orientation comes from the original bytes, since the new JPEG is built from pixels
        // alone and loses that tag; without turning, the photo could show on its side. The call
        // also updates w and h, which the encoder and its row stride use next.
        px = endireitar(px, w, h, b, orientacao_exif(dados));
        limpo = codificar_jpeg_pixels(px.data(), w, h, std::ptrdiff_t(w) * b, b, 95);
    } else if (tem_extensao(entrada, QStringLiteral(".png"))) {
        limpo = png_limpo(dados);
    } else {
        throw Erro(QStringLiteral("A limpeza de metadados de fotos aceita JPEG e PNG; converta %1 antes.")
                       .arg(nome_base(entrada)));
    }
    // Reached only once the cleaned bytes are complete, so a damaged photo raises its error before
    // the output is written.
    gravar_arquivo(saida, limpo);
    return saida;
}

}  // namespace arquedoc
