/*
 * Builds a PDF certificate that records an operation, the files it read and wrote, and the SHA-256
 * and size of each file that exists. The destination is settled and checked first, then both lists
 * of files are fingerprinted, and only then is the page drawn and saved. Fingerprints travel from
 * the hashing pass to the drawing code in small item records, and one cache keyed by path serves
 * both lists. Drawing goes through a sheet object whose vertical cursor is shared: whoever writes
 * text directly must also lower it. Failures leave as exceptions.
 */
#include "pdf/certidao.h"

#include "comum/arquivos.h"
#include "comum/constantes.h"
#include "comum/erro.h"
#include "comum/mensagens.h"
#include "comum/numeros.h"
#include "comum/relatorio.h"
#include "comum/sistema.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <openssl/evp.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace arquedoc {

namespace {

constexpr size_t BLOCO = 65536;

struct Impressao {
    QString hash;
    std::int64_t bytes = 0;
};

QString erro_sistema(int e) { return descrever_erro_sistema(e); }

// Takes the error number by value, so errno is read at the call, before building the message can
// change it.
[[noreturn]] void falhar_leitura(const QString& caminho, int e) {
    throw Erro(QStringLiteral("Não consegui ler %1: %2").arg(caminho, erro_sistema(e)));
}

// Only a regular file has a fixed content to fingerprint.
void _exigir_arquivo_comum(const QString& caminho, const struct stat& st) {
    if (S_ISREG(st.st_mode)) return;
    const QString tipo = S_ISDIR(st.st_mode)    ? QStringLiteral("uma pasta")
                         : S_ISFIFO(st.st_mode) ? QStringLiteral("um canal (FIFO)")
                         : S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) ? QStringLiteral("um dispositivo")
                         : S_ISSOCK(st.st_mode) ? QStringLiteral("um soquete")
                                                : QStringLiteral("um arquivo especial");
    throw Erro(QStringLiteral("Não consigo calcular o SHA-256 de %1: é %2, não um arquivo comum. Só arquivos comuns têm "
                              "impressão digital.")
                   .arg(caminho, tipo));
}

// Digest and byte count of one pass over the file, so the size printed is the size
// of what was fingerprinted.
Impressao _impressao(const QString& caminho) {
    const QByteArray nome = QFile::encodeName(caminho);
    // A FIFO or a device would block the opening or never end: look before opening,
    // open without blocking, and look again at what was opened.
    struct stat st{};
    // stat follows symbolic links, so a link to a regular file is accepted and its target is what
    // gets read.
    if (::stat(nome.constData(), &st) != 0) falhar_leitura(caminho, errno);
    _exigir_arquivo_comum(caminho, st);
    const int fd = ::open(nome.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) falhar_leitura(caminho, errno);
    // Declared right after the open succeeds, so the descriptor is closed on every way out,
    // including the throws below.
    struct Fechar {
        int fd;
        ~Fechar() { ::close(fd); }
    } fechar{fd};

    if (::fstat(fd, &st) != 0) falhar_leitura(caminho, errno);
    _exigir_arquivo_comum(caminho, st);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);

    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1)
        throw Erro(QStringLiteral("Não consegui iniciar o cálculo do SHA-256."));

    std::unique_ptr<unsigned char[]> buffer(new unsigned char[BLOCO]);
    Impressao r;
    // A short read is normal and only 0 means the end. A 150000-byte file may arrive as 65536,
    // 65536 and 18928 bytes, then 0. A read interrupted by a signal is simply retried, with
    // nothing added to the digest or the count.
    for (;;) {
        const ssize_t n = ::read(fd, buffer.get(), BLOCO);
        if (n < 0) {
            if (errno == EINTR) continue;
            falhar_leitura(caminho, errno);
        }
        if (n == 0) break;
        if (EVP_DigestUpdate(ctx.get(), buffer.get(), size_t(n)) != 1)
            throw Erro(QStringLiteral("Falha no cálculo do SHA-256 de %1.").arg(caminho));
        r.bytes += n;
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int tamanho = 0;
    // SHA-256 yields 32 bytes, written below as 64 lower-case hexadecimal digits. An empty file
    // still gets a valid digest, with a count of 0.
    if (EVP_DigestFinal_ex(ctx.get(), digest, &tamanho) != 1 || tamanho != 32)
        throw Erro(QStringLiteral("Falha no cálculo do SHA-256 de %1.").arg(caminho));
    r.hash = QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(digest), int(tamanho)).toHex());
    return r;
}

// Page geometry and the writing position, in mm from the bottom edge.
constexpr double MARGEM = 20.0;
// A heading needs y of at least 50 and takes 5.5, leaving 44.5 or more. That is above the 38 a row
// needs, so a heading is never parted from its first row.
constexpr double LIMITE_BLOCO = MARGEM + 30.0;
constexpr double LIMITE_LINHA = MARGEM + 18.0;
constexpr double LIMITE_RODAPE = MARGEM + 24.0;
constexpr double RECUO = 6.0;
constexpr double TAMANHO_TEXTO = 9.0;
constexpr double FOLGA_ROTULO_PT = 4.0;

// The constructor opens the first page, so y is usable at once. y is public because callers also
// draw straight through pdf() and then move it themselves.
class _Folha {
public:
    _Folha() { nova(); }

    Relatorio& pdf() { return pdf_; }
    double y = 0;

    void nova() {
        pdf_.nova_pagina();
        y = pdf_.altura() - MARGEM;
    }
    // The comparison is strict: a cursor exactly on the limit stays on the page. Call it before
    // drawing, since text already placed does not move.
    void quebrar_se(double limite) {
        if (y < limite) nova();
    }
    double largura_util_pt() const { return mm_para_pt(pdf_.largura() - 2 * MARGEM); }

    void bloco(const QString& titulo) {
        quebrar_se(LIMITE_BLOCO);
        pdf_.texto(MARGEM, y, titulo, Fonte::Negrito, 10);
        y -= 5.5;
    }

    // Draws one label and value on a single row, cutting the value to the space left. Positions
    // are in mm but text widths are in points, hence the conversions. With 481.9 pt usable, a 6 mm
    // indent (17 pt), a 40 pt label and the 4 pt gap, the value gets 420.9 pt.
    void linha(const QString& rotulo, const QString& valor, double recuo = 0) {
        quebrar_se(LIMITE_LINHA);
        const double x = MARGEM + recuo;
        pdf_.texto(x, y, rotulo, Fonte::Normal, TAMANHO_TEXTO, Cor::cinza(0.4));
        const double w_rotulo = pdf_.largura_pt(rotulo, Fonte::Normal, TAMANHO_TEXTO);
        const double espaco = largura_util_pt() - mm_para_pt(recuo) - w_rotulo - FOLGA_ROTULO_PT;
        const QString cabe = pdf_.cortar_para_largura(valor, Fonte::Normal, TAMANHO_TEXTO, espaco);
        pdf_.texto(x + pt_para_mm(w_rotulo + FOLGA_ROTULO_PT), y, cabe, Fonte::Normal, TAMANHO_TEXTO);
        y -= 5.0;
    }

private:
    Relatorio pdf_;
};

// When existe is false, impressao keeps its defaults, so test existe before using it.
struct _Item {
    QString caminho;
    bool existe = false;
    Impressao impressao;
};

// Fingerprints everything before anything is drawn: an unreadable file fails the whole
// certificate, and a path listed twice is read once.
std::vector<_Item> _examinar(const QStringList& caminhos, QHash<QString, Impressao>& feitos) {
    // A missing path is recorded and the loop goes on, while one that exists but cannot be read
    // throws from _impressao. The cache compares paths as text, so two spellings of the same file
    // are read separately.
    std::vector<_Item> itens;
    for (const QString& c : caminhos) {
        _Item it;
        it.caminho = c;
        it.existe = QFileInfo::exists(c);
        if (it.existe) {
            auto f = feitos.constFind(c);
            if (f == feitos.constEnd()) f = feitos.insert(c, _impressao(c));
            it.impressao = *f;
        }
        itens.push_back(std::move(it));
    }
    return itens;
}

void _listar(_Folha& folha, const std::vector<_Item>& itens) {
    for (const _Item& it : itens) {
        folha.linha(QStringLiteral("Arquivo: "), nome_base(it.caminho));
        folha.linha(QStringLiteral("Caminho: "), it.caminho, RECUO);
        if (it.existe) {
            // The size is in units of 1024 bytes: 1536 bytes gives 1.5.
            folha.linha(QStringLiteral("Tamanho: "), formatar_ponto(double(it.impressao.bytes) / 1024.0, 1) + QStringLiteral(" KB"), RECUO);
            folha.linha(QStringLiteral("SHA-256: "), it.impressao.hash, RECUO);
        } else {
            // Evidence must not drop a file silently: say it was missing.
            folha.linha(QStringLiteral("Situação: "), QStringLiteral("arquivo não encontrado no momento da certidão"), RECUO);
        }
        folha.y -= 2.0;
    }
}

// With several outputs only the first one names the certificate; with none, a fixed name in the
// current directory is used.
QString _destino_padrao(const QStringList& saidas) {
    if (!saidas.isEmpty()) return sem_extensao(saidas.first()) + QStringLiteral(" - certidao.pdf");
    return QDir::current().absoluteFilePath(QStringLiteral("certidao - certidao.pdf"));
}

}  // namespace

// Uses the same pass as the certificate, so the two hashes can be compared directly. It throws on
// failure instead of returning an empty string.
QString hash_arquivo(const QString& caminho) { return _impressao(caminho).hash; }

QString gerar_certidao(const QString& operacao, const QStringList& entradas, const QStringList& saidas,
                       const Parametros& parametros, const QString& destino, const QString& observacoes) {
    const QString caminho = destino.isEmpty() ? _destino_padrao(saidas) : destino;
    // The certificate must never take the place of a file it certifies.
    verificar_saida_distinta(entradas + saidas, caminho);

    QHash<QString, Impressao> feitos;
    // Both calls share feitos, so a path that is both source and output shows one fingerprint. An
    // exception here leaves before anything is drawn or saved.
    const std::vector<_Item> origem = _examinar(entradas, feitos);
    const std::vector<_Item> gerados = _examinar(saidas, feitos);
    // Taken after the hashing, so the printed time follows the readings it accompanies.
    const QDateTime agora = QDateTime::currentDateTime();

    _Folha folha;
    Relatorio& pdf = folha.pdf();
    pdf.metadados(QStringLiteral("Certidão de processamento digital"), APP_NOME, operacao);

    pdf.texto(MARGEM, folha.y, QStringLiteral("CERTIDÃO DE PROCESSAMENTO DIGITAL"), Fonte::Negrito, 14);
    folha.y -= 6.0;
    pdf.texto(MARGEM, folha.y, APP_NOME + QStringLiteral(" v") + VERSAO + QStringLiteral(" — ") + AUTOR, Fonte::Normal, 8.5,
              Cor::cinza(0.35));
    folha.y -= 4.0;
    pdf.linha(MARGEM, folha.y, pdf.largura() - MARGEM, folha.y, 0.8);
    folha.y -= 8.0;

    folha.bloco(QStringLiteral("1.  OPERAÇÃO REALIZADA"));
    folha.linha(QStringLiteral("Operação: "), operacao);
    folha.linha(QStringLiteral("Data e hora: "), formatar_data_hora(agora));
    folha.linha(QStringLiteral("Máquina: "), nome_do_computador());
    folha.linha(QStringLiteral("Sistema: "), nome_do_sistema());
    folha.y -= 3.0;

    folha.bloco(QStringLiteral("2.  ARQUIVO(S) DE ORIGEM"));
    _listar(folha, origem);
    folha.bloco(QStringLiteral("3.  ARQUIVO(S) GERADO(S)"));
    _listar(folha, gerados);

    // Section numbers are literal text: without parameters, the observations still carry number 5.
    if (!parametros.empty()) {
        folha.bloco(QStringLiteral("4.  PARÂMETROS APLICADOS"));
        for (const auto& [rotulo, valor] : parametros) folha.linha(rotulo + QStringLiteral(": "), valor);
        folha.y -= 2.0;
    }

    if (!observacoes.isEmpty()) {
        folha.bloco(QStringLiteral("5.  OBSERVAÇÕES"));
        QString texto = observacoes;
        // The CRLF pairs must go first; replacing lone CRs before them would turn each pair into
        // two breaks and add an empty paragraph.
        texto.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QChar('\r'), QChar('\n'));
        for (const QString& paragrafo : texto.split(QChar('\n'))) {
            // Observations are wrapped rather than cut as in linha(), and the page limit is tested
            // per line because they may run over several pages.
            for (const QString& l : pdf.quebrar_linhas(paragrafo, Fonte::Normal, TAMANHO_TEXTO, folha.largura_util_pt())) {
                folha.quebrar_se(LIMITE_LINHA);
                pdf.texto(MARGEM, folha.y, l, Fonte::Normal, TAMANHO_TEXTO);
                folha.y -= 4.5;
            }
        }
    }

    folha.y -= 6.0;
    // One test covers the whole footer. Starting at the 44 mm limit, its six lines step down 3.8
    // each and the last sits at 25, still above the 20 mm margin.
    folha.quebrar_se(LIMITE_RODAPE);
    const QString rodape[] = {
        QStringLiteral("O código SHA-256 é uma impressão digital do arquivo: qualquer alteração,"),
        QStringLiteral("por menor que seja, produz um código completamente diferente. Conferindo"),
        QStringLiteral("o hash do arquivo recebido com o registrado acima, verifica-se se houve"),
        QStringLiteral("modificação posterior ao processamento aqui certificado."),
        QString(),
        QStringLiteral("Documento gerado automaticamente por ") + APP_NOME + QStringLiteral(" v") + VERSAO + QChar('.'),
    };
    // The empty entry prints nothing visible but still lowers the cursor, which leaves a blank
    // line before the closing sentence.
    for (const QString& l : rodape) {
        pdf.texto(MARGEM, folha.y, l, Fonte::Normal, 7.5, Cor::cinza(0.4));
        folha.y -= 3.8;
    }

    pdf.salvar(caminho);
    return caminho;
}

}  // namespace arquedoc
