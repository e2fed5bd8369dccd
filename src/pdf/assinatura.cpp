// PAdES signing and checking. qpdf reads the document; the incremental update (the
// signature, its field and stamp, the changed page, form and catalogue, a new xref
// section linked by /Prev) is written here after the original bytes, because qpdf
// rewrites whole files and the signed bytes must stay a prefix of the output.
#include "pdf/assinatura.h"

#include "comum/arquivos.h"
#include "comum/erro.h"
#include "comum/execucao.h"
#include "comum/relatorio.h"
#include "pdf/documento_pdf.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimeZone>
#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/cms.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pkcs12.h>
#include <openssl/provider.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <libp11.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFXRefEntry.hh>

namespace arquedoc {

namespace {

// Room for the CMS in /Contents: a signer with a few chain certificates fits well.
constexpr int RESERVA_CMS = 24 * 1024;
const QString NOME_CAMPO = QStringLiteral("Assinatura");

// RC2-40 .pfx files (Windows exports) need the legacy provider; loading one
// provider explicitly stops the default one from loading by itself.
void carregar_provedores() {
    // call_once loads the providers one time per process and makes a second thread wait until the
    // first has finished.
    static std::once_flag f;
    std::call_once(f, [] {
        OSSL_PROVIDER_load(nullptr, "legacy");
        OSSL_PROVIDER_load(nullptr, "default");
    });
}

struct LiberaBio { void operator()(BIO* b) const { BIO_free_all(b); } };
struct LiberaX509 { void operator()(X509* x) const { X509_free(x); } };
struct LiberaChave { void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); } };
struct LiberaCms { void operator()(CMS_ContentInfo* c) const { CMS_ContentInfo_free(c); } };
// Frees the certificates as well as the stack, so a Pilha must hold its own references and not
// certificates borrowed from another object.
struct LiberaPilha { void operator()(STACK_OF(X509)* s) const { sk_X509_pop_free(s, X509_free); } };
struct LiberaP12 { void operator()(PKCS12* p) const { PKCS12_free(p); } };
using Bio = std::unique_ptr<BIO, LiberaBio>;
using Certificado = std::unique_ptr<X509, LiberaX509>;
using Chave = std::unique_ptr<EVP_PKEY, LiberaChave>;
using Cms = std::unique_ptr<CMS_ContentInfo, LiberaCms>;
using Pilha = std::unique_ptr<STACK_OF(X509), LiberaPilha>;

// The password's bytes, wiped when done.
class Segredo {
public:
    explicit Segredo(const QString& s) : b_(s.toUtf8()) {}
    ~Segredo() {
        if (!b_.isEmpty()) OPENSSL_cleanse(b_.data(), size_t(b_.size()));
    }
    // No copies: QByteArray shares its buffer between copies, and data() would then detach and
    // wipe a fresh buffer while the shared bytes stayed in memory.
    Segredo(const Segredo&) = delete;
    Segredo& operator=(const Segredo&) = delete;
    // An empty password becomes a null pointer, which PKCS12_parse takes as "no password or an
    // empty one". The pointer is valid only while this object lives.
    const char* ou_nulo() const { return b_.isEmpty() ? nullptr : b_.constData(); }

private:
    QByteArray b_;
};

// Converts whatever string type the certificate uses to UTF-8. A negative length means failure
// with nothing allocated; otherwise the buffer belongs to us and is freed after the copy.
QString texto_asn1(const ASN1_STRING* s) {
    if (!s) return {};
    unsigned char* utf8 = nullptr;
    const int n = ASN1_STRING_to_UTF8(&utf8, s);
    if (n < 0) return {};
    QString r = QString::fromUtf8(reinterpret_cast<const char*>(utf8), n);
    OPENSSL_free(utf8);
    return r;
}

QString campo_nome(const X509_NAME* nome, int nid) {
    if (!nome) return {};
    // Starting at -1 searches from the beginning, so a name that repeats a field gives its first
    // value.
    const int i = X509_NAME_get_index_by_NID(nome, nid, -1);
    if (i < 0) return {};
    return texto_asn1(X509_NAME_ENTRY_get_data(X509_NAME_get_entry(nome, i)));
}

// Null or unreadable times give an invalid QDateTime, which the callers test with isValid().
QDateTime data_asn1(const ASN1_TIME* t) {
    struct tm tm {};
    if (!t || ASN1_TIME_to_tm(t, &tm) != 1) return {};
    // struct tm counts years from 1900 and months from 0, so tm_year 125 and tm_mon 0 become
    // January 2025. ASN.1 times are taken as UTC.
    return QDateTime(QDate(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday), QTime(tm.tm_hour, tm.tm_min, tm.tm_sec),
                     QTimeZone::utc());
}

QString dia(const QDateTime& d) { return d.isValid() ? d.toString(QStringLiteral("dd/MM/yyyy")) : QString(); }

QString nome_legivel(const X509_NAME* nome) {
    const QString cn = campo_nome(nome, NID_commonName);
    if (!cn.isEmpty()) return cn;
    Bio b(BIO_new(BIO_s_mem()));
    // Without a common name the whole subject is printed. Taking out ESC_MSB leaves accented
    // letters as UTF-8 instead of backslash escapes.
    X509_NAME_print_ex(b.get(), nome, 0, XN_FLAG_RFC2253 & ~ASN1_STRFLGS_ESC_MSB);
    char* p = nullptr;
    // The memory still belongs to the BIO, so the text is copied into the QString before b goes
    // away.
    const long n = BIO_get_mem_data(b.get(), &p);
    return QString::fromUtf8(p, int(n));
}

ResumoCertificado resumo_de(X509* cert, int cadeia) {
    ResumoCertificado r;
    const X509_NAME* s = X509_get_subject_name(cert);
    r.titular = campo_nome(s, NID_commonName);
    r.organizacao = campo_nome(s, NID_organizationName);
    r.emissor = campo_nome(X509_get_issuer_name(cert), NID_commonName);
    r.valido_de = dia(data_asn1(X509_get0_notBefore(cert)));
    r.valido_ate = dia(data_asn1(X509_get0_notAfter(cert)));
    if (BIGNUM* bn = ASN1_INTEGER_to_BN(X509_get0_serialNumber(cert), nullptr)) {
        // BN_bn2hex writes whole bytes, so a serial may start with a zero: 0A1B is shown as A1B.
        // The loop stops at one digit, which keeps a serial of zero as 0.
        char* h = BN_bn2hex(bn);
        r.serie = QString::fromLatin1(h).toUpper();
        while (r.serie.size() > 1 && r.serie.startsWith(QLatin1Char('0'))) r.serie.remove(0, 1);
        OPENSSL_free(h);
        BN_free(bn);
    }
    r.cadeia = cadeia;
    return r;
}

// An open PKCS#11 session: the module, its slots, the logged-in token.
class SessaoToken {
public:
    // Undoes the steps of abrir_a3 in reverse: slots, then module, then context. Each step is
    // guarded by its own state, so an exception halfway through opening the token releases just
    // what had been acquired.
    ~SessaoToken() {
        if (slots_) PKCS11_release_all_slots(ctx_, slots_, n_);
        if (carregado_) PKCS11_CTX_unload(ctx_);
        if (ctx_) PKCS11_CTX_free(ctx_);
    }
    PKCS11_CTX* ctx_ = nullptr;
    PKCS11_SLOT* slots_ = nullptr;
    unsigned int n_ = 0;
    // Set after a successful load, because the context must not be unloaded when no module was
    // loaded into it.
    bool carregado_ = false;
};

// Who signs: the key, its certificate, the chain that goes with it.
struct Assinante {
    // Declared first so it goes last: the token's key lives inside the session.
    std::shared_ptr<SessaoToken> sessao;
    Chave chave;
    Certificado certificado;
    Pilha cadeia;
    ResumoCertificado resumo;
};

// A member can be null even when reading succeeded, since a .pfx may lack a key or a chain.
// abrir_a1 asks for key and certificate, ler_certificado_a1 for the certificate alone.
struct LeituraPfx {
    Chave chave;
    Certificado certificado;
    Pilha cadeia;
};

// nullopt when the password or the file is wrong.
std::optional<LeituraPfx> ler_pfx(const QString& caminho, const QString& senha) {
    carregar_provedores();
    QFile f(caminho);
    if (!f.open(QIODevice::ReadOnly))
        throw Erro(QStringLiteral("Não consegui abrir o arquivo do certificado %1.").arg(QFileInfo(caminho).fileName()));
    // Checked before readAll so that a large file picked by mistake is not loaded into memory.
    // Exactly 1 MiB still passes.
    if (f.size() > 1024 * 1024) throw Erro(QStringLiteral("Arquivo de certificado inválido ou senha incorreta."));
    const QByteArray bytes = f.readAll();
    // d2i_PKCS12 moves the pointer it is given, so it gets this separate one.
    const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    std::unique_ptr<PKCS12, LiberaP12> p12(d2i_PKCS12(nullptr, &p, bytes.size()));
    // OpenSSL's error queue belongs to the thread and outlives the call. Entries left here could
    // turn up later in assinar_cms, which reports the last queued error.
    ERR_clear_error();
    if (!p12) return std::nullopt;
    Segredo s(senha);
    EVP_PKEY* k = nullptr;
    X509* c = nullptr;
    STACK_OF(X509)* ca = nullptr;
    const int ok = PKCS12_parse(p12.get(), s.ou_nulo(), &k, &c, &ca);
    ERR_clear_error();
    // The raw pointers get their owners before ok is tested, so both the failing and the normal
    // return free them.
    LeituraPfx r{Chave(k), Certificado(c), Pilha(ca)};
    if (!ok) return std::nullopt;
    return r;
}

Assinante abrir_a1(const QString& caminho, const QString& senha) {
    auto l = ler_pfx(caminho, senha);
    if (!l || !l->chave || !l->certificado) throw Erro(QStringLiteral("Não consegui abrir o certificado. Confira a senha."));
    Assinante a;
    // The summary is taken while l still owns the certificate and chain; the moves below leave
    // those pointers empty.
    a.resumo = resumo_de(l->certificado.get(), l->cadeia ? sk_X509_num(l->cadeia.get()) : 0);
    a.chave = std::move(l->chave);
    a.certificado = std::move(l->certificado);
    // A file without a chain gets an empty stack, the same shape that abrir_a3 returns.
    a.cadeia = l->cadeia ? std::move(l->cadeia) : Pilha(sk_X509_new_null());
    return a;
}

// The first token found, logged in with the PIN, and the first certificate on it
// that has its private key there: the program names no slot, token or key.
Assinante abrir_a3(const QString& modulo, const QString& pin) {
    // Shared between this function and the Assinante it returns. If anything below throws, the
    // last reference goes and the session is closed.
    auto s = std::make_shared<SessaoToken>();
    s->ctx_ = PKCS11_CTX_new();
    if (!s->ctx_) throw Erro(QStringLiteral("Não consegui iniciar o suporte PKCS#11."));
    const QByteArray caminho = QFile::encodeName(modulo);
    if (!QFileInfo(modulo).isFile() || PKCS11_CTX_load(s->ctx_, caminho.constData()) != 0) {
        ERR_clear_error();
        throw Erro(QStringLiteral("Não consegui carregar a biblioteca PKCS#11 %1. Confira o caminho informado.")
                       .arg(QFileInfo(modulo).fileName()));
    }
    // From here on the destructor has a module to unload.
    s->carregado_ = true;
    if (PKCS11_enumerate_slots(s->ctx_, &s->slots_, &s->n_) != 0 || s->n_ == 0) {
        ERR_clear_error();
        throw Erro(QStringLiteral("Nenhum leitor encontrado pela biblioteca PKCS#11."));
    }
    PKCS11_SLOT* slot = PKCS11_find_token(s->ctx_, s->slots_, s->n_);
    if (!slot || !slot->token) {
        ERR_clear_error();
        throw Erro(QStringLiteral("Nenhum token ou cartão conectado."));
    }
    {
        // The block ends right after the login, so the PIN's bytes are wiped before the
        // certificates are searched.
        Segredo p(pin);
        // One attempt and no retry, because repeated wrong PINs lock the token.
        if (PKCS11_login(slot, 0, p.ou_nulo()) != 0) {
            ERR_clear_error();
            throw Erro(QStringLiteral("O token recusou o PIN. Confira o PIN: tentativas erradas seguidas bloqueiam o token."));
        }
    }
    PKCS11_CERT* certs = nullptr;
    unsigned int ncerts = 0;
    // A failed listing is treated as an empty one and ends in the error after the loop.
    if (PKCS11_enumerate_certs(slot->token, &certs, &ncerts) != 0) ncerts = 0;
    for (unsigned int i = 0; i < ncerts; ++i) {
        if (!certs[i].x509) continue;
        // Tokens often carry authority certificates too. Those have no matching private key and
        // are passed over.
        PKCS11_KEY* k = PKCS11_find_key(&certs[i]);
        if (!k) continue;
        EVP_PKEY* pk = PKCS11_get_private_key(k);
        if (!pk) continue;
        Assinante a;
        // Keeps the token logged in for as long as the Assinante exists; the private key works
        // through this session.
        a.sessao = s;
        a.chave.reset(pk);
        // The certificate in certs belongs to libp11 and goes away with the slots, so the
        // Assinante takes its own copy.
        a.certificado.reset(X509_dup(certs[i].x509));
        a.cadeia.reset(sk_X509_new_null());
        // Just the holder is filled in, with a fixed label. That label is what the stamp and the
        // result show for a token signature.
        a.resumo.titular = QStringLiteral("certificado em token A3");
        ERR_clear_error();
        return a;
    }
    ERR_clear_error();
    throw Erro(QStringLiteral("O token não tem um certificado com a chave privada correspondente."));
}

// A signature made outside the certificate's validity is worth nothing to a court:
// refused before anything is written.
void exigir_validade(X509* cert) {
    // UTC on both sides, since data_asn1 returns UTC. The exact first and last seconds of the
    // period are accepted.
    const QDateTime agora = QDateTime::currentDateTimeUtc();
    const QDateTime de = data_asn1(X509_get0_notBefore(cert)), ate = data_asn1(X509_get0_notAfter(cert));
    if (ate.isValid() && agora > ate)
        throw Erro(QStringLiteral("O certificado venceu em %1. Uma assinatura feita com ele não vale: use um certificado "
                                  "dentro da validade.")
                       .arg(dia(ate)));
    if (de.isValid() && agora < de)
        throw Erro(QStringLiteral("O certificado só vale a partir de %1. Confira a data deste computador ou use outro "
                                  "certificado.")
                       .arg(dia(de)));
}

// The meaning of the arguments depends on tipo. For "A3", certificado is the path of the PKCS#11
// module and senha is the PIN; for any other value they are the .pfx file and its password. Both
// routes end in exigir_validade.
Assinante abrir_assinante(const QString& tipo, const QString& certificado, const QString& senha) {
    if (tipo == QStringLiteral("A3")) {
        if (!assinatura_a3_disponivel())
            throw Erro(QStringLiteral("Certificados A3 precisam da biblioteca de suporte PKCS#11.\nInstale pela opção 4 do painel."));
        Assinante a = abrir_a3(certificado, senha);
        exigir_validade(a.certificado.get());
        return a;
    }
    Assinante a = abrir_a1(certificado, senha);
    exigir_validade(a.certificado.get());
    return a;
}

// The bytes a signature covers, read from the file as OpenSSL asks for them: the
// range before the gap, then the range after it. A large document is never held whole.
struct Trechos {
    // Borrowed, not owned: the file must stay open while the BIO reads.
    QFile* arquivo = nullptr;
    // Absolute file offsets. The first range runs from the starting pos to fim1 and the second
    // from inicio2 to fim2, with both ends exclusive. pos is also how assinar_com learns whether
    // everything was read.
    qint64 pos = 0, fim1 = 0, inicio2 = 0, fim2 = 0;
};

// One call never crosses the gap. With fim1 1000, inicio2 50154 and fim2 51000, a request for 4096
// bytes at 900 returns 100; the next jumps to 50154 and returns 846; the one after returns 0, the
// end of the data.
int ler_trechos(BIO* b, char* destino, int n) {
    Trechos* t = static_cast<Trechos*>(BIO_get_data(b));
    if (t->pos == t->fim1) t->pos = t->inicio2;
    const qint64 limite = t->pos < t->fim1 ? t->fim1 : t->fim2;
    const qint64 k = std::min<qint64>(n, limite - t->pos);
    if (k <= 0) return 0;
    // The position is set on every call, so the result does not depend on where the file pointer
    // was left.
    if (!t->arquivo->seek(t->pos)) return -1;
    const qint64 lido = t->arquivo->read(destino, k);
    if (lido <= 0) return -1;
    t->pos += lido;
    return int(lido);
}

// A read-only source has nothing to flush, so flush reports success and every other command
// reports 0, unsupported.
long controle_trechos(BIO*, int cmd, long, void*) { return cmd == BIO_CTRL_FLUSH ? 1 : 0; }

Bio bio_de_trechos(Trechos& t) {
    // Built on first use and kept for the life of the process; C++ makes this initialisation run
    // once even with several threads.
    static BIO_METHOD* metodo = [] {
        BIO_METHOD* m = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "trechos do documento");
        BIO_meth_set_read(m, ler_trechos);
        BIO_meth_set_ctrl(m, controle_trechos);
        BIO_meth_set_create(m, [](BIO* b) {
            // BIO_read refuses a BIO that is not marked as initialised.
            BIO_set_init(b, 1);
            return 1;
        });
        return m;
    }();
    Bio b(BIO_new(metodo));
    // Stores the address alone, so t must outlive the BIO. In assinar_com the Trechos is declared
    // before the BIO and so is destroyed after it.
    if (b) BIO_set_data(b.get(), &t);
    return b;
}

// The detached CAdES signature (signing-certificate-v2, SHA-256) of what `dados` reads.
QByteArray assinar_cms(Assinante& a, BIO* dados) {
    // PARTIAL holds back the signing so that the signer can be added with SHA-256 and the data
    // supplied to CMS_final. DETACHED keeps the document out of the CMS. BINARY stops line endings
    // from being translated, which would change the digest.
    const unsigned flags = CMS_DETACHED | CMS_BINARY | CMS_NOSMIMECAP | CMS_CADES | CMS_PARTIAL;
    Cms cms(CMS_sign(nullptr, nullptr, a.cadeia.get(), nullptr, flags));
    if (!cms || !CMS_add1_signer(cms.get(), a.certificado.get(), a.chave.get(), EVP_sha256(), flags)) {
        ERR_clear_error();
        throw Erro(QStringLiteral("Não consegui montar a assinatura com este certificado."));
    }
    // The data is read and the private key used here, so a token that refuses the operation fails
    // at this point and not when the signer is added.
    if (!dados || !CMS_final(cms.get(), dados, nullptr, flags)) {
        char msg[256];
        // The text must be fetched before the queue is cleared, or the reason would be lost.
        ERR_error_string_n(ERR_peek_last_error(), msg, sizeof msg);
        ERR_clear_error();
        throw Erro(QStringLiteral("A chave do certificado recusou a assinatura: %1").arg(QString::fromUtf8(msg)));
    }
    Bio saida(BIO_new(BIO_s_mem()));
    i2d_CMS_bio(saida.get(), cms.get());
    char* p = nullptr;
    // The size varies with the key and the chain, so the caller compares it with RESERVA_CMS
    // before writing.
    const long n = BIO_get_mem_data(saida.get(), &p);
    return QByteArray(p, int(n));
}

// ---- Writing the incremental update ------------------------------------------------

// The offset after the last "startxref", and whether that section is a classic table.
struct XrefAnterior {
    // -1 means that no usable offset was found, and assinar_com then refuses the document.
    qint64 inicio = -1;
    bool classica = true;
};

// Read from the end of the file: the pointer sits in its last bytes.
XrefAnterior xref_anterior(QFile& f) {
    XrefAnterior x;
    // At most the last 1 MiB is read, or the whole file when it is smaller.
    const qint64 cauda = std::min<qint64>(f.size(), 1 << 20);
    if (!f.seek(f.size() - cauda)) return x;
    const QByteArray b = f.read(cauda);
    // Each incremental update adds its own startxref, and the last one points to the newest
    // section.
    const qsizetype i = b.lastIndexOf("startxref");
    if (i < 0) return x;
    // Skips the nine letters of the keyword. For "startxref", a line break and 1234, j stops at
    // the 1, k just after the 4, and inicio becomes 1234.
    qsizetype j = i + 9;
    while (j < b.size() && std::isspace(uchar(b[j]))) ++j;
    qsizetype k = j;
    while (k < b.size() && std::isdigit(uchar(b[k]))) ++k;
    bool ok = false;
    x.inicio = b.mid(j, k - j).toLongLong(&ok);
    // A missing number makes the conversion fail, so it ends here together with offsets outside
    // the file.
    if (!ok || x.inicio < 0 || x.inicio >= f.size() || !f.seek(x.inicio)) {
        x.inicio = -1;
        return x;
    }
    const QByteArray alvo = f.read(256);
    qsizetype m = 0;
    while (m < alvo.size() && std::isspace(uchar(alvo[m]))) ++m;
    // A classic table begins with the word xref; a cross-reference stream begins with an object
    // header such as "12 0 obj".
    x.classica = alvo.mid(m, 4) == "xref";
    return x;
}

// unparse writes special characters in a name as # codes, so a key containing a space stays a
// single name.
std::string nome_pdf(const std::string& chave) { return QPDFObjectHandle::newName(chave).unparse(); }

// A dictionary written again with some keys replaced (empty value: dropped).
std::string dicionario(QPDFObjectHandle d, const std::map<std::string, std::string>& troca) {
    // Values that are references come out as "5 0 R", so the objects they point to are not copied.
    // The keys and values in troca are written as given and must already be valid PDF text.
    // Replacing /Annots in a page yields its other keys followed by the new /Annots.
    std::string s = "<<";
    for (const std::string& k : d.getKeys()) {
        if (troca.count(k)) continue;
        s += " " + nome_pdf(k) + " " + d.getKey(k).unparse();
    }
    for (const auto& [k, v] : troca)
        if (!v.empty()) s += " " + k + " " + v;
    return s + " >>";
}

std::string ref(int n, int g = 0) { return std::to_string(n) + " " + std::to_string(g) + " R"; }

// A missing or mistyped entry gives an empty list, so callers can loop without testing first.
std::vector<QPDFObjectHandle> itens(QPDFObjectHandle a) {
    if (a.isArray()) return a.getArrayAsVector();
    return {};
}

bool eh_campo_assinatura(QPDFObjectHandle o) {
    // /FT may be inherited, so the search climbs through /Parent to the first object that has one.
    // The limit of 32 steps ends the climb when damaged parents form a loop.
    for (int i = 0; i < 32 && o.isDictionary(); ++i) {
        if (o.getKey("/FT").isName()) return o.getKey("/FT").getName() == "/Sig";
        o = o.getKey("/Parent");
    }
    return false;
}

QByteArray cp1252_pdf(const QString& t) {
    // Converted to bytes first, to match the /WinAnsiEncoding of the stamp's fonts. Parentheses
    // and backslashes then get a backslash, because they delimit or escape a PDF string.
    QByteArray b = Relatorio::para_cp1252(t), r;
    for (char c : b) {
        if (c == '(' || c == ')' || c == '\\') r += '\\';
        r += c;
    }
    return r;
}

// The stamp: white box, blue border, four lines in Helvetica; the text shrinks to fit.
QByteArray desenho_carimbo(const ResumoCertificado& c, double w, double h) {
    // Long names are cut by character count first; the shrinking below deals with what is still
    // too wide.
    const auto corte = [](const QString& s, int n) { return s.left(n); };
    struct Linha { QString texto; Fonte fonte; double tamanho; const char* cor; };
    const Linha linhas[] = {
        {QStringLiteral("Assinado digitalmente"), Fonte::Negrito, 9, "0.078 0.118 0.196"},
        {corte(c.titular, 44), Fonte::Normal, 9, "0.078 0.118 0.196"},
        {QStringLiteral("Emissor: ") + corte(c.emissor, 38), Fonte::Normal, 7.5, "0.353 0.392 0.451"},
        {c.carimbo_data, Fonte::Normal, 7.5, "0.353 0.392 0.451"},
    };
    QByteArray s = "q 1 g 0 0 " + QByteArray::number(w) + " " + QByteArray::number(h) + " re f\n";
    // The line is 2 wide and centred on its path, so starting at 1 keeps the whole border inside
    // the box.
    s += "0.184 0.435 0.929 RG 2 w 1 1 " + QByteArray::number(w - 2) + " " + QByteArray::number(h - 2) + " re S\n";
    // Limits drawing to the box, so text still too wide at the smallest size is cut at the edge.
    s += "0 0 " + QByteArray::number(w) + " " + QByteArray::number(h) + " re W n\n";
    // Distances from the top edge of the stamp down to each line.
    const double topos[] = {5.6, 19.5, 33.5, 46.5};
    for (int i = 0; i < 4; ++i) {
        const Linha& l = linhas[i];
        // Shrinks by 0.25 until the text fits in w - 12, which is 188 for a stamp 200 wide, or
        // until the size gets down to 4.
        double t = l.tamanho;
        while (t > 4 && Desenho::largura(l.texto, l.fonte, t) > w - 12) t -= 0.25;
        // PDF coordinates grow upwards, so the distance from the top is subtracted. The first line
        // at size 9 in a stamp 65 high sits at 65 - 5.6 - 7.2 = 52.2.
        const double y = h - topos[i] - t * 0.8;
        // F1 and F2 must match the font names in the /Resources that assinar_com writes for this
        // drawing.
        s += "BT " + QByteArray(l.cor) + " rg /" + (l.fonte == Fonte::Negrito ? "F2 " : "F1 ") +
             QByteArray::number(t, 'f', 2) + " Tf 7.4 " + QByteArray::number(y, 'f', 2) + " Td (" + cp1252_pdf(l.texto) +
             ") Tj ET\n";
    }
    return s + "Q\n";
}

QString data_pdf(const QDateTime& t) {
    // Offset in minutes. Three hours behind UTC gives -180, written as -03'00'. The sign is kept
    // apart because an offset of -30 minutes has 0 whole hours and would lose it.
    const int desvio = t.offsetFromUtc() / 60;
    const QChar sinal = desvio < 0 ? QLatin1Char('-') : QLatin1Char('+');
    return QStringLiteral("D:%1%2%3'%4'")
        .arg(t.toString(QStringLiteral("yyyyMMddHHmmss")), sinal)
        .arg(std::abs(desvio) / 60, 2, 10, QLatin1Char('0'))
        .arg(std::abs(desvio) % 60, 2, 10, QLatin1Char('0'));
}

// The names taken by the fields at the top of the form.
std::set<QString> nomes_de_campos(QPDFObjectHandle acroform) {
    std::set<QString> r;
    if (!acroform.isDictionary()) return r;
    for (QPDFObjectHandle f : itens(acroform.getKey("/Fields")))
        if (f.isDictionary() && f.getKey("/T").isString())
            r.insert(QString::fromStdString(f.getKey("/T").getUTF8Value()));
    return r;
}

// Works in this order: read the old structure, build the changed objects, append them with a
// cross-reference section, fix the byte range, write the file, digest it around the gap and put
// the signature in. Once the range is computed, nothing may change the length of what was built.
ResultadoAssinatura assinar_com(Assinante& a, const ParametrosAssinatura& p, const Progresso& progresso) {
    if (progresso) progresso(QStringLiteral("Assinando o documento..."));
    // The original stays on disk: it is copied and digested in pieces, and only the
    // update appended to it is built in memory.
    QFile original(p.entrada);
    if (!original.open(QIODevice::ReadOnly))
        throw Erro(QStringLiteral("Não consegui ler %1.").arg(QFileInfo(p.entrada).fileName()));
    // The base for every offset in the update.
    const qint64 tamanho = original.size();
    std::unique_ptr<QPDF> pdf = abrir_qpdf(p.entrada);
    // The objects below are written unencrypted, which does not fit a document whose strings and
    // streams are encrypted.
    if (pdf->isEncrypted())
        throw Erro(QStringLiteral("O documento está protegido por senha. Tire a proteção antes de assinar."));
    const XrefAnterior anterior = xref_anterior(original);
    // qpdf may open a file by rebuilding its table, but the update needs a real offset to put in
    // /Prev.
    if (anterior.inicio < 0)
        throw Erro(QStringLiteral("O documento não tem a tabela de objetos no fim do arquivo; não dá para assinar sem "
                                  "reescrevê-lo. Abra e salve de novo, ou otimize-o antes."));

    // One reading of the clock serves the stamp, the /M entry and the result, so they agree.
    const QDateTime agora = QDateTime::currentDateTime();
    ResultadoAssinatura r;
    r.certificado = a.resumo;
    r.certificado.carimbo_data = agora.toString(QStringLiteral("dd/MM/yyyy")) + QStringLiteral(" às ") +
                                 agora.toString(QStringLiteral("HH:mm"));
    r.assinado_em = agora.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
    r.arquivo = p.saida;

    QPDFObjectHandle trailer = pdf->getTrailer();
    QPDFObjectHandle raiz = pdf->getRoot();
    // The new trailer names the catalogue by reference, and the catalogue may have to be rewritten
    // under its own number.
    if (!raiz.isIndirect()) throw Erro(QStringLiteral("O catálogo do documento está danificado."));
    // The first free object number, taking the larger of two estimates in case /Size is missing or
    // too small. With /Size 20 and 19 objects both give 20, so the signature becomes 20 and its
    // field 21.
    int proximo = std::max<int>(trailer.getKey("/Size").isInteger() ? int(trailer.getKey("/Size").getIntValue()) : 0,
                                int(pdf->getObjectCount()) + 1);
    const int n_assin = proximo++, n_campo = proximo++;

    QPDFObjectHandle acroform = raiz.getKey("/AcroForm");
    const std::set<QString> usados = nomes_de_campos(acroform);
    QString nome = NOME_CAMPO;
    // Fields that share a full name count as one field in a PDF, so the name is numbered until it
    // is free: Assinatura, Assinatura 2, Assinatura 3.
    for (int i = 2; usados.count(nome); ++i) nome = NOME_CAMPO + QStringLiteral(" %1").arg(i);
    r.campo = nome;

    // Objects of the update: number -> (generation, body).
    std::map<int, std::pair<int, QByteArray>> objetos;
    // Writes a new version of an existing object under the same number and generation, so
    // references to it elsewhere still work.
    const auto por = [&](QPDFObjectHandle o, const std::string& corpo) {
        objetos[o.getObjectID()] = {o.getGeneration(), QByteArray::fromStdString(corpo)};
    };

    std::string widget = "<< /Type /Annot /Subtype /Widget /FT /Sig /T " + texto_utf16(nome).unparse() + " /V " +
                         ref(n_assin) + " /F 132";
    if (p.carimbo_visivel) {
        auto paginas = paginas_qpdf(*pdf);
        const int total = int(paginas.size());
        // The last page is the default. It also applies to "ultima", an empty value and text that
        // is not a number.
        int i = total - 1;
        if (p.pagina.trimmed() != QStringLiteral("ultima") && !p.pagina.trimmed().isEmpty()) {
            bool ok = false;
            const int n = p.pagina.trimmed().toInt(&ok);
            // Pages are given from 1 and kept within the document: of 10 pages, "3" gives index 2,
            // "0" gives 0 and "50" gives 9.
            if (ok) i = std::clamp(n - 1, 0, total - 1);
        }
        QPDFObjectHandle pagina = paginas[size_t(i)].getObjectHandle();
        // Earlier stamps on this page push ours up, so none hides another.
        int anteriores = 0;
        const std::vector<QPDFObjectHandle> annots = itens(pagina.getKey("/Annots"));
        for (QPDFObjectHandle an : annots) {
            if (!an.isDictionary() || !eh_campo_assinatura(an)) continue;
            auto ret = itens(an.getKey("/Rect"));
            // Signature fields without a visible stamp have a rectangle of no height and take up
            // no room, so they are not counted.
            if (ret.size() == 4 && ret[3].getNumericValue() - ret[1].getNumericValue() > 1) ++anteriores;
        }
        QPDFObjectHandle::Rectangle caixa = paginas[size_t(i)].getMediaBox().getArrayAsRectangle();
        // Measured from the page's own corner, which need not be 0,0. Each step of 70 leaves 5
        // between stamps 65 high: the first starts at 40, the second at 110.
        const double x0 = caixa.llx + 360, y0 = caixa.lly + 40 + 70.0 * anteriores;
        const int n_ap = proximo++, n_f1 = proximo++, n_f2 = proximo++;
        // The rectangle is 200 by 65, the same as the /BBox below, so the drawing is shown without
        // scaling.
        widget += " /P " + pagina.unparse() + " /Rect [" + std::to_string(int(x0)) + " " + std::to_string(int(y0)) + " " +
                  std::to_string(int(x0 + 200)) + " " + std::to_string(int(y0 + 65)) + "] /AP << /N " + ref(n_ap) + " >>";
        const QByteArray desenho = desenho_carimbo(r.certificado, 200, 65);
        // /Length counts the drawing alone; the line break before endstream is not part of the
        // stream.
        objetos[n_ap] = {0, "<< /Type /XObject /Subtype /Form /BBox [0 0 200 65] /Resources << /Font << /F1 " +
                                QByteArray::fromStdString(ref(n_f1)) + " /F2 " + QByteArray::fromStdString(ref(n_f2)) +
                                " >> >> /Length " + QByteArray::number(desenho.size()) + " >>\nstream\n" + desenho +
                                "\nendstream"};
        objetos[n_f1] = {0, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"};
        objetos[n_f2] = {0, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold /Encoding /WinAnsiEncoding >>"};
        std::string lista = "[";
        // The existing annotations keep their order and the new one goes last. acrescimos accepts
        // just this kind of change when an earlier signature is checked. The list is written
        // directly into the page even if it was a separate object before.
        for (QPDFObjectHandle an : annots) lista += an.unparse() + " ";
        lista += ref(n_campo) + "]";
        por(pagina, dicionario(pagina, {{"/Annots", lista}}));
    } else {
        // Without a stamp the field has an empty rectangle, no page and no appearance.
        widget += " /Rect [0 0 0 0]";
    }
    widget += " >>";
    objetos[n_campo] = {0, QByteArray::fromStdString(widget)};

    // As with the annotations, old fields come first and unchanged, and the new one is added at
    // the end.
    std::string campos = "[";
    if (acroform.isDictionary())
        for (QPDFObjectHandle f : itens(acroform.getKey("/Fields"))) campos += f.unparse() + " ";
    campos += ref(n_campo) + "]";
    const std::map<std::string, std::string> troca_form{{"/Fields", campos}, {"/SigFlags", "3"}};
    const std::string form = acroform.isDictionary() ? dicionario(acroform, troca_form)
                                                     : "<< /Fields " + campos + " /SigFlags 3 >>";
    // A form that is an object of its own is rewritten in place and the catalogue stays untouched.
    // A form inside the catalogue, or none at all, becomes a new object, and the catalogue is
    // rewritten to point to it.
    if (acroform.isDictionary() && acroform.isIndirect()) {
        por(acroform, form);
    } else {
        const int n_form = proximo++;
        objetos[n_form] = {0, QByteArray::fromStdString(form)};
        // The catalogue may be the page just rewritten in odd files; never twice.
        por(raiz, dicionario(raiz, {{"/AcroForm", ref(n_form)}}));
    }

    // A blank reason gets a default text, while a blank place is written as an empty string.
    const QByteArray motivo = QByteArray::fromStdString(
        texto_utf16(p.motivo.trimmed().isEmpty() ? QStringLiteral("Assinatura do documento") : p.motivo.trimmed()).unparse());
    const QByteArray local = QByteArray::fromStdString(texto_utf16(p.local.trimmed()).unparse());
    const QByteArray marca_intervalo = "/ByteRange [";
    // Both gaps have their final length from the start. The 40 spaces hold "0" and three numbers
    // with their separators, which leaves 36 digits for the three. /Contents takes two hex digits
    // per byte, 24576 * 2 = 49152 zeros.
    QByteArray assin = "<< /Type /Sig /Filter /Adobe.PPKLite /SubFilter /ETSI.CAdES.detached " + marca_intervalo +
                       QByteArray(40, ' ') + "] /M (" + data_pdf(agora).toLatin1() + ") /Reason " + motivo +
                       " /Location " + local + " /Contents <" + QByteArray(RESERVA_CMS * 2, '0') + "> >>";
    objetos[n_assin] = {0, assin};

    // Append: the update goes after the original's last byte. Offsets count from the
    // start of the file, the original included.
    QByteArray saida;
    {
        char ultimo = '\n';
        if (tamanho > 0 && (!original.seek(tamanho - 1) || !original.getChar(&ultimo)))
            throw Erro(QStringLiteral("Não consegui ler %1.").arg(QFileInfo(p.entrada).fileName()));
        // Makes sure that the first new object starts on a line of its own.
        if (ultimo != '\n' && ultimo != '\r') saida += '\n';
    }
    const auto posicao = [&] { return tamanho + saida.size(); };
    std::map<int, std::pair<int, qint64>> deslocamentos;
    qint64 pos_assin = -1;
    for (const auto& [n, corpo] : objetos) {
        // Recorded before the header is appended, so the offset points at the object number. With
        // an original of 5000 bytes and one added line break, the first object is at 5001.
        deslocamentos[n] = {corpo.first, posicao()};
        // Relative to saida, not to the file. The searches below start here because annotations
        // and other objects can also have a /Contents key.
        if (n == n_assin) pos_assin = saida.size();
        saida += QByteArray::number(n) + " " + QByteArray::number(corpo.first) + " obj\n" + corpo.second + "\nendobj\n";
    }
    std::string extra;
    // Readers take these from the newest trailer, so they are carried over from the old one.
    if (trailer.hasKey("/Info")) extra += " /Info " + trailer.getKey("/Info").unparse();
    if (trailer.hasKey("/ID")) extra += " /ID " + trailer.getKey("/ID").unparse();
    const qint64 inicio_xref = posicao();
    // The new section has the same kind as the one that /Prev points to, a table after a table or
    // a stream after a stream.
    if (anterior.classica) {
        saida += "xref\n";
        for (auto it = deslocamentos.begin(); it != deslocamentos.end();) {
            auto fim = it;
            // Consecutive numbers share one subsection header: objects 4, 20 and 21 give "4 1" and
            // then "20 2".
            int n = it->first, k = 0;
            while (fim != deslocamentos.end() && fim->first == n + k) ++fim, ++k;
            saida += QByteArray::number(n) + " " + QByteArray::number(k) + "\n";
            // A table entry must be exactly 20 bytes: 10 for the offset, 5 for the generation, the
            // n, two spaces and the two-byte line end.
            for (; it != fim; ++it)
                saida += QByteArray::number(it->second.second).rightJustified(10, '0') + " " +
                         QByteArray::number(it->second.first).rightJustified(5, '0') + " n\r\n";
        }
        saida += "trailer\n<< /Size " + QByteArray::number(proximo) + " /Root " + QByteArray::fromStdString(raiz.unparse()) +
                 " /Prev " + QByteArray::number(anterior.inicio) + QByteArray::fromStdString(extra) + " >>\n";
    } else {
        const int n_xref = proximo++;
        // The stream must list itself too, so its entry is added before the rows are built. Its
        // offset is already known because it is the next thing written.
        deslocamentos[n_xref] = {0, inicio_xref};
        QByteArray dados, indice;
        for (auto it = deslocamentos.begin(); it != deslocamentos.end();) {
            auto fim = it;
            int n = it->first, k = 0;
            while (fim != deslocamentos.end() && fim->first == n + k) ++fim, ++k;
            indice += QByteArray::number(n) + " " + QByteArray::number(k) + " ";
            for (; it != fim; ++it) {
                const quint64 o = quint64(it->second.second);
                // Seven bytes per row, as /W [1 4 2] declares: type, offset and generation, high
                // byte first. Offset 5001 with generation 0 becomes 01 00 00 13 89 00 00.
                dados += char(1);
                for (int s = 24; s >= 0; s -= 8) dados += char((o >> s) & 0xFF);
                dados += char((it->second.first >> 8) & 0xFF);
                dados += char(it->second.first & 0xFF);
            }
        }
        saida += QByteArray::number(n_xref) + " 0 obj\n<< /Type /XRef /Size " + QByteArray::number(proximo) +
                 " /W [1 4 2] /Index [" + indice.trimmed() + "] /Root " + QByteArray::fromStdString(raiz.unparse()) +
                 " /Prev " + QByteArray::number(anterior.inicio) + QByteArray::fromStdString(extra) + " /Length " +
                 QByteArray::number(dados.size()) + " >>\nstream\n" + dados + "\nendstream\nendobj\n";
    }
    saida += "startxref\n" + QByteArray::number(inicio_xref) + "\n%%EOF\n";

    // The byte range skips exactly the /Contents string, angle brackets included.
    const qint64 a0 = tamanho + saida.indexOf("/Contents <", pos_assin) + 10;
    // Just past the closing bracket: 49152 digits and two brackets, so a0 1000 gives b0 50154.
    const qint64 b0 = a0 + RESERVA_CMS * 2 + 2;
    const qint64 total = posicao();
    const qint64 pos_intervalo = saida.indexOf(marca_intervalo, pos_assin) + marca_intervalo.size();
    const QByteArray intervalo = "0 " + QByteArray::number(a0) + " " + QByteArray::number(b0) + " " +
                                 QByteArray::number(total - b0);
    // Overwrites as many spaces as the text is long, so no offset moves and the rest stay blank.
    // This must come before the digest, since /ByteRange itself is among the signed bytes.
    saida.replace(pos_intervalo, intervalo.size(), intervalo);

    verificar_cancelamento();
    garantir_pasta_de(p.saida);
    // The work is done on the temporary file, and concluir() is reached after every step below has
    // succeeded.
    SaidaSegura destino(p.saida);
    const QString nome_saida = QFileInfo(p.saida).fileName();
    QFile f(destino.temporario());
    // Opened for reading as well, because the signature is computed from what was written.
    if (!f.open(QIODevice::ReadWrite | QIODevice::Truncate))
        throw Erro(QStringLiteral("Não consegui gravar %1.").arg(nome_saida));
    // The original copied as it is, then the update with the gap still empty.
    {
        if (!original.seek(0)) throw Erro(QStringLiteral("Não consegui ler %1.").arg(QFileInfo(p.entrada).fileName()));
        QByteArray bloco(1 << 20, Qt::Uninitialized);
        for (qint64 falta = tamanho; falta > 0;) {
            const qint64 lido = original.read(bloco.data(), std::min<qint64>(falta, bloco.size()));
            if (lido <= 0) throw Erro(QStringLiteral("Não consegui ler %1.").arg(QFileInfo(p.entrada).fileName()));
            if (f.write(bloco.constData(), lido) != lido) throw Erro(QStringLiteral("Não consegui gravar %1.").arg(nome_saida));
            falta -= lido;
            verificar_cancelamento();
        }
        if (f.write(saida) != saida.size() || !f.flush()) throw Erro(QStringLiteral("Não consegui gravar %1.").arg(nome_saida));
    }
    // The signature over the written bytes, read back around the gap, then put in it.
    Trechos trechos{&f, 0, a0, b0, total};
    Bio dados = bio_de_trechos(trechos);
    const QByteArray cms = assinar_cms(a, dados.get());
    // OpenSSL need not tell a read error from the end of the data. The position reaches total only
    // if both ranges were read to the end, so a digest over part of the file is refused here.
    if (trechos.pos != total) throw Erro(QStringLiteral("Não consegui ler de volta %1 para assiná-lo.").arg(nome_saida));
    // A longer signature would run over the closing bracket and into bytes already digested.
    if (cms.size() > RESERVA_CMS)
        throw Erro(QStringLiteral("A assinatura ficou maior que o espaço reservado no documento (%1 bytes).").arg(cms.size()));
    const QByteArray hex = cms.toHex().toUpper();
    // Starts after the opening bracket. Digits not needed stay zero, and none of this lies inside
    // the signed ranges.
    if (!f.seek(a0 + 1) || f.write(hex) != hex.size() || !f.flush())
        throw Erro(QStringLiteral("Não consegui gravar %1.").arg(nome_saida));
    f.close();
    // Whole, and readable without repair: an update that readers would rebuild is no signature.
    destino.esperar_pdf(int(pdf->getAllPages().size()));
    destino.concluir();
    return r;
}

}  // namespace

bool assinatura_disponivel() { return true; }
bool assinatura_a3_disponivel() { return true; }

// Describes the certificate without asking for a key or checking its dates, so an expired one can
// still be shown.
ResumoCertificado ler_certificado_a1(const QString& caminho_pfx, const QString& senha) {
    auto l = ler_pfx(caminho_pfx, senha);
    if (!l || !l->certificado) throw Erro(QStringLiteral("Arquivo de certificado inválido ou senha incorreta."));
    return resumo_de(l->certificado.get(), l->cadeia ? sk_X509_num(l->cadeia.get()) : 0);
}

ResultadoAssinatura assinar_pdf(const ParametrosAssinatura& p, const Progresso& progresso) {
    if (!assinatura_disponivel())
        throw Erro(QStringLiteral("A assinatura digital precisa da biblioteca de assinatura.\n\nAbra o INICIAR.bat e use a "
                                  "opção 4 para instalar."));
    if (progresso) progresso(QStringLiteral("Lendo o certificado..."));
    // The certificate comes first, so a wrong password or an expired certificate stops the work
    // before the document is opened.
    Assinante a = abrir_assinante(p.tipo, p.certificado, p.senha);
    return assinar_com(a, p, progresso);
}

// ---- Checking ----------------------------------------------------------------------

namespace {

// The time inside the signed attributes has priority. The /M entry is used when that time is
// missing or unreadable, and an invalid date is returned when neither can be used.
QDateTime momento_da_assinatura(CMS_SignerInfo* si, QPDFObjectHandle v) {
    const int i = CMS_signed_get_attr_by_NID(si, NID_pkcs9_signingTime, -1);
    if (i >= 0) {
        ASN1_TYPE* t = X509_ATTRIBUTE_get0_type(CMS_signed_get_attr(si, i), 0);
        const ASN1_TIME* tempo = nullptr;
        // The attribute may hold either of two time types. With another type tempo stays null and
        // data_asn1 returns an invalid date.
        if (t && t->type == V_ASN1_UTCTIME) tempo = t->value.utctime;
        if (t && t->type == V_ASN1_GENERALIZEDTIME) tempo = t->value.generalizedtime;
        const QDateTime d = data_asn1(tempo);
        if (d.isValid()) return d;
    }
    if (v.getKey("/M").isString()) {
        const QString m = QString::fromStdString(v.getKey("/M").getUTF8Value());
        const QString s = m.startsWith(QStringLiteral("D:")) ? m.mid(2) : m;
        // Parsed as local time, which stands when no zone follows. Setting the zone below keeps
        // the clock reading and changes the moment it means.
        QDateTime d = QDateTime::fromString(s.left(14), QStringLiteral("yyyyMMddHHmmss"));
        if (d.isValid()) {
            const QString z = s.mid(14);
            if (z.startsWith(QLatin1Char('Z'))) {
                d.setTimeZone(QTimeZone::utc());
            } else if (z.size() >= 3 && (z[0] == QLatin1Char('+') || z[0] == QLatin1Char('-'))) {
                // In -03'00' the hours are at positions 1 and 2 and the minutes at 4 and 5, past
                // the apostrophe, which gives -10800 seconds. With no minutes, the empty text
                // counts as 0.
                const int hh = z.mid(1, 2).toInt(), mm = z.mid(4, 2).toInt();
                d.setTimeZone(QTimeZone((z[0] == QLatin1Char('-') ? -1 : 1) * (hh * 3600 + mm * 60)));
            }
            return d;
        }
    }
    return {};
}

// Where an object is stored. For tipo 1, a is its offset in the file; for tipo 2, a is the object
// stream holding it and b its index there.
struct Entrada {
    int tipo;
    qint64 a;
    int b;
};
std::map<QPDFObjGen, Entrada> tabela(QPDF& pdf) {
    std::map<QPDFObjGen, Entrada> r;
    // Entries of other types are left out, so an object freed by a later revision is missing from
    // that revision's map.
    for (const auto& [og, e] : pdf.getXRefTable()) {
        if (e.getType() == 1) r[og] = {1, e.getOffset(), 0};
        else if (e.getType() == 2) r[og] = {2, e.getObjStreamNumber(), e.getObjStreamIndex()};
    }
    return r;
}

// The text of a dictionary minus some keys, for comparing two versions. Keys come sorted, so their
// order in the file makes no difference. References are compared as references; a change in the
// object behind one shows up in its own table entry.
std::string sem_chaves(QPDFObjectHandle d, const std::set<std::string>& fora) {
    std::string s;
    if (!d.isDictionary()) return d.unparse();
    for (const std::string& k : d.getKeys())
        if (!fora.count(k)) s += k + " " + d.getKey(k).unparse() + "\n";
    return s;
}

// What an array gained, when it only gained: nullopt when it lost or changed entries.
std::optional<std::vector<QPDFObjectHandle>> acrescimos(QPDFObjectHandle antes, QPDFObjectHandle depois) {
    std::vector<QPDFObjectHandle> a = itens(antes), d = itens(depois);
    if (!depois.isArray() || (!antes.isArray() && !antes.isNull()) || d.size() < a.size()) return std::nullopt;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].unparse() != d[i].unparse()) return std::nullopt;
    return std::vector<QPDFObjectHandle>(d.begin() + long(a.size()), d.end());
}

bool so_assinaturas(const std::optional<std::vector<QPDFObjectHandle>>& novos) {
    // nullopt, meaning entries lost or changed, is a refusal; an empty list, meaning nothing
    // added, is accepted.
    if (!novos) return false;
    for (QPDFObjectHandle o : *novos)
        if (!eh_campo_assinatura(o)) return false;
    return true;
}

// Whether what follows the signed revision only adds signatures: new objects, the
// catalogue and form gaining fields, pages gaining signature widgets. Any other
// object changed (a page's content, its resources, the page tree) is a change made
// after signing.
bool so_assinaturas_depois(const QByteArray& bytes, qint64 fim) {
    QPDF antes, depois;
    antes.setSuppressWarnings(true);
    depois.setSuppressWarnings(true);
    try {
        // The first fim bytes are the document as it was signed. qpdf reads from this buffer
        // without copying it, so bytes must outlive both objects.
        antes.processMemoryFile("antes", bytes.constData(), size_t(fim));
        depois.processMemoryFile("depois", bytes.constData(), size_t(bytes.size()));
    } catch (const std::exception&) {
        // A revision that cannot be parsed cannot be compared, so the answer is that something
        // else changed.
        return false;
    }
    const auto ta = tabela(antes), td = tabela(depois);
    for (const auto& [og, e] : ta)
        if (!td.count(og)) return false;  // deleted after signing
    const QPDFObjGen raiz = depois.getRoot().getObjGen();
    const QPDFObjGen form = depois.getRoot().getKey("/AcroForm").getObjGen();
    for (const auto& [og, e] : td) {
        auto it = ta.find(og);
        if (it == ta.end()) continue;  // new: harmless unless something in use points at it
        // Both revisions share the same leading bytes, so an unchanged location means an unchanged
        // object. For an object kept in an object stream, the stream has an entry of its own that
        // is compared too.
        if (it->second.tipo == e.tipo && it->second.a == e.a && it->second.b == e.b) continue;
        QPDFObjectHandle v = antes.getObjectByObjGen(og), n = depois.getObjectByObjGen(og);
        if (n.isStream() && n.getDict().getKey("/Type").isNameAndEquals("/XRef")) continue;
        if (og == raiz) {
            // The entries that a later signature or its validation data may add or change. The
            // rest of the catalogue must match exactly.
            const std::set<std::string> livres{"/AcroForm", "/DSS", "/Perms", "/Extensions"};
            if (sem_chaves(v, livres) != sem_chaves(n, livres)) return false;
            continue;
        }
        if (og == form) {
            // Besides its field list and signature flags, the form must be the same as before.
            if (sem_chaves(v, {"/Fields", "/SigFlags"}) != sem_chaves(n, {"/Fields", "/SigFlags"})) return false;
            if (!so_assinaturas(acrescimos(v.getKey("/Fields"), n.getKey("/Fields")))) return false;
            continue;
        }
        if (n.isDictionary() && n.getKey("/Type").isNameAndEquals("/Page")) {
            // Everything on a page except its annotation list must match, and the list may gain
            // nothing but signature widgets.
            if (sem_chaves(v, {"/Annots"}) != sem_chaves(n, {"/Annots"})) return false;
            if (!so_assinaturas(acrescimos(v.getKey("/Annots"), n.getKey("/Annots")))) return false;
            continue;
        }
        // /Fields or /Annots may be stored as separate arrays. The form or page then stays the
        // same and the change shows up here.
        if (n.isArray()) {
            if (!so_assinaturas(acrescimos(v, n))) return false;
            continue;
        }
        // An empty signature field filled by a later signer.
        if (n.isDictionary() && eh_campo_assinatura(n) && !v.getKey("/V").isDictionary()) {
            if (sem_chaves(v, {"/V", "/AP", "/F"}) != sem_chaves(n, {"/V", "/AP", "/F"})) return false;
            continue;
        }
        // Whatever none of the cases above recognised counts as a change to the document.
        return false;
    }
    return true;
}

// A signed field: its full name and its signature dictionary.
struct Achado {
    QString nome;
    QPDFObjectHandle v;
};

// Walks the field tree and collects the signed fields. Partial names are joined with dots, so
// Assinatura under a parent called form becomes form.Assinatura. The depth limit ends the walk
// when damaged /Kids refer back to a parent.
void juntar_campos(QPDFObjectHandle f, const QString& pai, std::vector<Achado>& r, int fundo) {
    if (!f.isDictionary() || fundo > 32) return;
    QString nome = pai;
    if (f.getKey("/T").isString()) {
        const QString t = QString::fromStdString(f.getKey("/T").getUTF8Value());
        nome = pai.isEmpty() ? t : pai + QLatin1Char('.') + t;
    }
    const auto kids = itens(f.getKey("/Kids"));
    // Children with a /T are fields and are visited in turn. Children without one are just the
    // widgets of this field, so the field itself is examined.
    bool filhos_campo = false;
    for (QPDFObjectHandle k : kids)
        if (k.isDictionary() && k.hasKey("/T")) filhos_campo = true;
    if (filhos_campo) {
        for (QPDFObjectHandle k : kids) juntar_campos(k, nome, r, fundo + 1);
        return;
    }
    // A signature field still waiting to be signed has no dictionary in /V and is left out.
    if (eh_campo_assinatura(f) && f.getKey("/V").isDictionary()) r.push_back({nome, f.getKey("/V")});
}

// The gap must be one hex string from bracket to bracket that decodes to the /Contents qpdf read:
// "<3082>" matches the two bytes 30 82. The digits are checked first because fromHex skips other
// characters instead of failing.
bool hex_igual(const QByteArray& lacuna, const std::string& conteudo) {
    if (lacuna.size() < 2 || lacuna.front() != '<' || lacuna.back() != '>') return false;
    const QByteArray meio = lacuna.mid(1, lacuna.size() - 2);
    for (char c : meio)
        if (!std::isxdigit(uchar(c))) return false;
    return QByteArray::fromHex(meio) == QByteArray::fromStdString(conteudo);
}

// The signed file read where needed: the digest in chunks, the whole only for the
// comparison of revisions, so checking a large file stays light.
class ArquivoAssinado {
public:
    explicit ArquivoAssinado(const QString& caminho) : f_(caminho) {
        if (!f_.open(QIODevice::ReadOnly))
            throw Erro(QStringLiteral("Não consegui ler %1.").arg(QFileInfo(caminho).fileName()));
    }
    qint64 size() const { return f_.size(); }
    // Returns empty when the position cannot be reached and fewer bytes at the end of the file;
    // hex_igual refuses an empty gap.
    QByteArray mid(qint64 pos, qint64 n) {
        if (!f_.seek(pos)) return {};
        return f_.read(n);
    }
    // Adds to a digest that the caller starts and finishes, so the two ranges can feed one result.
    // Returns false if the file ends before n bytes.
    bool resumir(EVP_MD_CTX* ctx, qint64 pos, qint64 n) {
        if (!f_.seek(pos)) return false;
        QByteArray bloco(1 << 20, Qt::Uninitialized);
        while (n > 0) {
            const qint64 lido = f_.read(bloco.data(), std::min<qint64>(n, bloco.size()));
            if (lido <= 0) return false;
            EVP_DigestUpdate(ctx, bloco.constData(), size_t(lido));
            n -= lido;
        }
        return true;
    }
    const QByteArray& tudo() {
        // Read on first request and kept, so several signatures in a file share one copy. The
        // reference is valid while this object lives.
        if (tudo_.isEmpty() && f_.seek(0)) tudo_ = f_.readAll();
        return tudo_;
    }

private:
    QFile f_;
    QByteArray tudo_;
};

// Structures that cannot be read throw, and verificar_assinaturas turns that into an error on this
// signature alone. A check that runs and fails just leaves its flag false in the result.
ConferenciaAssinatura conferir(ArquivoAssinado& bytes, const Achado& achado, X509_STORE* raizes) {
    ConferenciaAssinatura r;
    r.campo = achado.nome;
    QPDFObjectHandle v = achado.v;
    auto br = itens(v.getKey("/ByteRange"));
    if (br.size() != 4 || !v.getKey("/Contents").isString()) throw Erro(QStringLiteral("assinatura sem intervalo de bytes ou sem conteúdo."));
    qint64 n[4];
    for (int i = 0; i < 4; ++i) {
        if (!br[size_t(i)].isInteger()) throw Erro(QStringLiteral("intervalo de bytes inválido."));
        n[i] = br[size_t(i)].getIntValue();
    }
    if (n[0] < 0 || n[1] < 0 || n[2] < n[0] + n[1] || n[3] < 0 || n[0] + n[1] > bytes.size() || n[2] + n[3] > bytes.size())
        throw Erro(QStringLiteral("o intervalo de bytes sai do arquivo."));
    const std::string conteudo = v.getKey("/Contents").getStringValue();
    // The range starts at 0 and leaves out exactly the /Contents string: anything
    // else lets unsigned bytes pass for signed ones.
    const bool intervalo_so = n[0] == 0 && hex_igual(bytes.mid(n[1], n[2] - n[1]), conteudo);
    // False for an earlier signature once another has been appended. What came after it is then
    // compared by so_assinaturas_depois.
    r.cobre_tudo = n[2] + n[3] == bytes.size();

    const unsigned char* p = reinterpret_cast<const unsigned char*>(conteudo.data());
    // The decoder stops at the end of the CMS structure, so the zeros that fill the rest of
    // /Contents do not disturb it.
    Cms cms(d2i_CMS_ContentInfo(nullptr, &p, long(conteudo.size())));
    if (!cms) throw Erro(QStringLiteral("o conteúdo da assinatura não é um CMS legível."));
    STACK_OF(CMS_SignerInfo)* sis = CMS_get0_SignerInfos(cms.get());
    if (!sis || sk_CMS_SignerInfo_num(sis) < 1) throw Erro(QStringLiteral("a assinatura não tem assinante."));
    // Ties each signer to its certificate among those in the CMS. The call that returns signatario
    // below depends on it.
    CMS_set1_signers_certs(cms.get(), nullptr, 0);
    // The result describes the first signer in the CMS.
    CMS_SignerInfo* si = sk_CMS_SignerInfo_value(sis, 0);
    EVP_PKEY* pk = nullptr;
    X509* signatario = nullptr;
    X509_ALGOR* alg_dig = nullptr;
    X509_ALGOR* alg_ass = nullptr;
    // These pointers are borrowed from cms and must not be freed here.
    CMS_SignerInfo_get0_algs(si, &pk, &signatario, &alg_dig, &alg_ass);

    // The digest of the covered bytes against the one the signer signed.
    const ASN1_OBJECT* oid = nullptr;
    X509_ALGOR_get0(&oid, nullptr, nullptr, alg_dig);
    const EVP_MD* md = oid ? EVP_get_digestbyobj(oid) : nullptr;
    if (!md) throw Erro(QStringLiteral("algoritmo de resumo desconhecido na assinatura."));
    // With -3, OpenSSL returns the attribute only if it occurs once and has a single value.
    const ASN1_OCTET_STRING* resumo_assinado = static_cast<const ASN1_OCTET_STRING*>(
        CMS_signed_get0_data_by_OBJ(si, OBJ_nid2obj(NID_pkcs9_messageDigest), -3, V_ASN1_OCTET_STRING));
    if (!resumo_assinado) throw Erro(QStringLiteral("a assinatura não declara o resumo do documento."));
    unsigned char resumo[EVP_MAX_MD_SIZE];
    unsigned int tam = 0;
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    EVP_DigestInit_ex(ctx.get(), md, nullptr);
    // The order matters: the range before the gap and then the one after it, as the signer
    // digested them.
    const bool lido = bytes.resumir(ctx.get(), n[0], n[1]) && bytes.resumir(ctx.get(), n[2], n[3]);
    EVP_DigestFinal_ex(ctx.get(), resumo, &tam);
    // The lengths are compared first, so std::equal does not read past the end of the signed
    // digest.
    const bool bytes_iguais = lido && int(tam) == ASN1_STRING_length(resumo_assinado) &&
                              std::equal(resumo, resumo + tam, ASN1_STRING_get0_data(resumo_assinado));

    // Checks the signature over the signed attributes, not over the document. The digest among
    // those attributes is what ties it to the bytes, so integro needs this result and bytes_iguais
    // together.
    r.assinatura_confere = signatario && CMS_SignerInfo_verify(si) == 1;
    ERR_clear_error();
    // The comparison of revisions comes last because it loads the whole file. It runs when
    // everything else passed and bytes follow the signed range.
    r.integro = bytes_iguais && intervalo_so && r.assinatura_confere &&
                (r.cobre_tudo || so_assinaturas_depois(bytes.tudo(), n[2] + n[3]));
    if (signatario) {
        r.assinante = nome_legivel(X509_get_subject_name(signatario));
        r.valido_ate = dia(data_asn1(X509_get0_notAfter(signatario)));
        Pilha certs(CMS_get1_certs(cms.get()));
        std::unique_ptr<X509_STORE_CTX, decltype(&X509_STORE_CTX_free)> vc(X509_STORE_CTX_new(), X509_STORE_CTX_free);
        // The certificates inside the CMS can help to build the chain, but the root it ends in has
        // to come from raizes.
        if (X509_STORE_CTX_init(vc.get(), raizes, signatario, certs.get()) == 1) {
            X509_STORE_CTX_set_purpose(vc.get(), X509_PURPOSE_ANY);
            // No time is set for this check, so it uses the current clock. cadeia_confiavel and
            // fora_da_validade can therefore differ for a certificate that expired after signing.
            r.cadeia_confiavel = X509_verify_cert(vc.get()) == 1;
        }
        ERR_clear_error();
    }
    const QDateTime quando = momento_da_assinatura(si, v);
    if (quando.isValid()) r.data = quando.toLocalTime().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
    if (signatario) {
        // Judged at the time the signature declares, else now: a certificate that
        // expired after a signature made in time does not spoil it.
        const QDateTime t = quando.isValid() ? quando : QDateTime::currentDateTimeUtc();
        const QDateTime de = data_asn1(X509_get0_notBefore(signatario)), ate = data_asn1(X509_get0_notAfter(signatario));
        r.fora_da_validade = (ate.isValid() && t > ate) || (de.isValid() && t < de);
    }
    return r;
}

}  // namespace

std::vector<ConferenciaAssinatura> verificar_assinaturas(const QString& caminho, const Progresso& progresso) {
    if (!assinatura_disponivel())
        throw Erro(QStringLiteral("A conferência de assinaturas precisa da biblioteca de assinatura."));
    // Checking does not go through ler_pfx, so the providers are loaded here.
    carregar_provedores();
    if (progresso) progresso(QStringLiteral("Verificando as assinaturas..."));
    ArquivoAssinado bytes(caminho);
    std::unique_ptr<QPDF> pdf = abrir_qpdf(caminho);
    pdf->setSuppressWarnings(true);
    std::vector<Achado> achados;
    QPDFObjectHandle form = pdf->getRoot().getKey("/AcroForm");
    if (form.isDictionary())
        for (QPDFObjectHandle f : itens(form.getKey("/Fields"))) juntar_campos(f, {}, achados, 0);
    // In the order they were made: the revision each one closes.
    const auto fim = [](const Achado& a) {
        QPDFObjectHandle v = a.v;
        auto br = itens(v.getKey("/ByteRange"));
        return br.size() == 4 && br[2].isInteger() && br[3].isInteger() ? br[2].getIntValue() + br[3].getIntValue()
                                                                          : std::numeric_limits<long long>::max();
    };
    // Stable, so signatures with the same end stay in the order of the form.
    std::stable_sort(achados.begin(), achados.end(), [&](const Achado& a, const Achado& b) { return fim(a) < fim(b); });

    std::unique_ptr<X509_STORE, decltype(&X509_STORE_free)> raizes(X509_STORE_new(), X509_STORE_free);
    // Loads the authorities from OpenSSL's default locations. If there are none, the store stays
    // empty and no chain can be confirmed.
    X509_STORE_set_default_paths(raizes.get());
    ERR_clear_error();
    std::vector<ConferenciaAssinatura> r;
    for (const Achado& a : achados) {
        // Outside the try block, so a cancel leaves the function instead of being recorded as an
        // error on one signature.
        verificar_cancelamento();
        progresso.passo(int(r.size()) + 1, int(achados.size()), QStringLiteral("Verificando %1...").arg(a.nome));
        try {
            r.push_back(conferir(bytes, a, raizes.get()));
        } catch (const std::exception& e) {
            // The failed signature still gets an entry, with its field and message, and the others
            // go on being checked.
            ConferenciaAssinatura c;
            c.campo = a.nome;
            c.erro = mensagem_de(e).left(200);
            r.push_back(c);
        }
        ERR_clear_error();
    }
    return r;
}

// ---- Batch -------------------------------------------------------------------------

ResultadoAssinaturaLote assinar_em_lote(const QStringList& arquivos, const QString& pasta_saida, const QString& certificado,
                              const QString& senha, const QString& tipo, const QString& motivo, const QString& local,
                              bool carimbo_visivel, const Progresso& progresso) {
    ResultadoAssinaturaLote r;
    r.total = int(arquivos.size());
    r.pasta = pasta_saida;
    if (!QDir().mkpath(pasta_saida))
        throw Erro(QStringLiteral("Não consegui criar a pasta %1.").arg(QDir::toNativeSeparators(pasta_saida)));
    // The certificate is opened once: a wrong password or PIN stops here, before a
    // token counts one wrong try per file.
    if (progresso) progresso(QStringLiteral("Lendo o certificado..."));
    // This one signer, with its token session if there is one, serves every file in the loop.
    Assinante a = abrir_assinante(tipo, certificado, senha);
    std::set<QString> nomes;
    for (int i = 0; i < arquivos.size(); ++i) {
        verificar_cancelamento();
        const QString& arq = arquivos[i];
        const QString nome = QFileInfo(arq).fileName();
        progresso.passo(i + 1, r.total, QStringLiteral("[%1/%2] assinando %3...").arg(i + 1).arg(r.total).arg(nome));
        // Same-named files from different folders each get their own output.
        QString base = QFileInfo(arq).completeBaseName(), saida;
        // Two files named contrato.pdf become "contrato - assinado.pdf" and "contrato (2) -
        // assinado.pdf".
        for (int k = 1;; ++k) {
            saida = QDir(pasta_saida).filePath(base + (k > 1 ? QStringLiteral(" (%1)").arg(k) : QString()) +
                                               QStringLiteral(" - assinado.pdf"));
            // Compared in lower case because Windows treats names that differ only in case as the
            // same file.
            if (!nomes.count(saida.toLower())) break;
        }
        nomes.insert(saida.toLower());
        // The certificate and password are not copied here, since the signer is already open.
        ParametrosAssinatura p;
        p.entrada = arq;
        p.saida = saida;
        p.tipo = tipo;
        p.motivo = motivo;
        p.local = local;
        p.carimbo_visivel = carimbo_visivel;
        try {
            // An empty Progresso keeps the inner messages quiet; the step for this file was
            // reported above.
            assinar_com(a, p, {});
            r.assinados << saida;
        } catch (const Interrompida&) {
            throw;
        } catch (const std::exception& e) {
            // Other errors affect just this file: its name and up to 120 characters of the message
            // go into the list, and the loop continues.
            r.falhas << (nome + QStringLiteral(": ") + mensagem_de(e).left(120));
        }
    }
    return r;
}

}  // namespace arquedoc
