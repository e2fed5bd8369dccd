#include "comum/documentos.h"

#include "comum/arquivos.h"
#include "comum/desenho_pdf.h"
#include "comum/erro.h"

#include <QFile>
#include <cstdio>
#include <string>
#include <vector>
#include <mutex>
#include <poppler-document.h>
#include <poppler-global.h>
#include <poppler-page-renderer.h>
#include <poppler-page.h>
#include <qpdf/Buffer.hh>
#include <qpdf/BufferInputSource.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include <map>
#include <sys/stat.h>

namespace arquedoc {

void calar_poppler() {
    static std::once_flag uma_vez;
    std::call_once(uma_vez, [] { poppler::set_debug_error_function([](const std::string&, void*) {}, nullptr); });
}

namespace {

// A one-page PDF drawing in grey and in colour, with a correct cross-reference table.
std::string pdf_minimo() {
    const std::string conteudo = "0.5 g 0 0 20 20 re f 0.8 0.2 0.1 rg 5 5 10 10 re f";
    const std::vector<std::string> objetos = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 20 20] /Contents 4 0 R /Resources << >> >>",
        "<< /Length " + std::to_string(conteudo.size()) + " >>\nstream\n" + conteudo + "\nendstream",
    };
    std::string pdf = "%PDF-1.4\n";
    std::vector<size_t> posicoes;
    for (size_t i = 0; i < objetos.size(); ++i) {
        posicoes.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objetos[i] + "\nendobj\n";
    }
    const size_t xref = pdf.size();
    pdf += "xref\n0 " + std::to_string(objetos.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t p : posicoes) {
        char linha[24];
        std::snprintf(linha, sizeof linha, "%010zu 00000 n \n", p);
        pdf += linha;
    }
    pdf += "trailer\n<< /Size " + std::to_string(objetos.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return pdf;
}

}  // namespace

void preparar_poppler() {
    static std::once_flag uma_vez;
    std::call_once(uma_vez, [] {
        calar_poppler();
        // Poppler builds its shared colour profile the first time any page is drawn or
        // read for text, without a lock: concurrent first pages free it twice. One
        // page drawn and read here, before any worker starts, builds it once.
        static const std::string pdf = pdf_minimo();
        std::unique_ptr<poppler::document> doc(poppler::document::load_from_raw_data(pdf.data(), int(pdf.size())));
        if (!doc) return;
        std::unique_ptr<poppler::page> p(doc->create_page(0));
        if (!p) return;
        poppler::page_renderer r;
        r.set_image_format(poppler::image::format_bgr24);
        (void)r.render_page(p.get(), 72, 72);
        r.set_image_format(poppler::image::format_gray8);
        (void)r.render_page(p.get(), 72, 72);
        (void)p->text();
        (void)p->text_list();
    });
}

namespace {

QString danificado(const QString& nome) {
    return QStringLiteral("Não consegui ler o PDF %1: o arquivo está danificado ou não é um PDF.").arg(nome);
}

// Poppler reports no pages when the page tree's count is absurd (larger than the file's
// objects); another reader may still walk the tree and find some. Both cases are refused,
// but a file with pages is called damaged, not empty.
bool arvore_tem_paginas(const QByteArray* dados, const QString& caminho) {
    try {
        QPDF pdf;
        pdf.setSuppressWarnings(true);
        if (dados) pdf.processMemoryFile("pdf", dados->constData(), size_t(dados->size()));
        else pdf.processFile(QFile::encodeName(caminho).constData());
        return !QPDFPageDocumentHelper(pdf).getAllPages().empty();
    } catch (const std::exception&) {
        return false;
    }
}

std::unique_ptr<poppler::document> conferir(std::unique_ptr<poppler::document> doc, const QString& nome,
                                            const QByteArray* dados, const QString& caminho) {
    if (!doc) throw Erro(danificado(nome));
    // A locked document must not be asked anything else: poppler crashes on pages().
    if (doc->is_locked())
        throw Erro(QStringLiteral("O PDF %1 está protegido por senha. Remova a proteção antes.").arg(nome));
    const int n = doc->pages();
    if (n <= 0) {
        if (arvore_tem_paginas(dados, caminho))
            throw Erro(QStringLiteral("O PDF %1 está danificado: a contagem de páginas do arquivo não confere com as "
                                      "páginas que ele contém.").arg(nome));
        throw Erro(QStringLiteral("O PDF %1 não tem páginas.").arg(nome));
    }
    // A count larger than the tree holds: the last page is not there.
    std::unique_ptr<poppler::page> ultima(doc->create_page(n - 1));
    if (!ultima)
        throw Erro(QStringLiteral("O PDF %1 está danificado: a contagem de páginas do arquivo não confere com as "
                                  "páginas que ele contém.").arg(nome));
    return doc;
}

}  // namespace

// What the user is told comes first, from poppler's cheap opening (no page is drawn
// or read): damaged, locked, empty. Then the drawing is measured before anything
// reads a page; a file qpdf had to rebuild is read as that rebuilt copy, never as
// poppler's own guess at the damage.
namespace {

// What tells an unchanged file: a write, a rename over it or a touch changes one.
struct Identidade {
    dev_t dispositivo = 0;
    ino_t inode = 0;
    off_t tamanho = 0;
    std::int64_t modificado = 0, alterado = 0;  // ns
    bool operator==(const Identidade&) const = default;
};

std::optional<Identidade> identidade(const QString& caminho) {
    struct stat st{};
    if (::stat(QFile::encodeName(caminho).constData(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return Identidade{st.st_dev, st.st_ino, st.st_size, std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
                      std::int64_t(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec};
}

// Files whose drawing was measured and taken as they are: a worker opening the same
// unchanged file again is not made to read and measure it whole once more.
std::mutex g_trava_desenho;
std::map<QString, Identidade>& desenho_aceito() {
    static auto* m = new std::map<QString, Identidade>;
    return *m;
}

}  // namespace

std::unique_ptr<poppler::document> abrir_pdf(const QString& caminho) {
    calar_poppler();
    const QString nome = nome_base(caminho);
    if (!QFile::exists(caminho)) throw Erro(QStringLiteral("Arquivo não encontrado: %1").arg(caminho));
    preparar_poppler();
    std::unique_ptr<poppler::document> doc = conferir(
        std::unique_ptr<poppler::document>(poppler::document::load_from_file(QFile::encodeName(caminho).toStdString())),
        nome, nullptr, caminho);
    const auto antes = identidade(caminho);
    if (antes) {
        std::lock_guard<std::mutex> g(g_trava_desenho);
        const auto it = desenho_aceito().find(caminho);
        if (it != desenho_aceito().end() && it->second == *antes) return doc;
    }
    const QByteArray reconstruido = verificar_desenho_pdf(caminho);
    if (reconstruido.isEmpty()) {
        // Kept only when the file did not change while it was judged.
        if (antes && identidade(caminho) == antes) {
            std::lock_guard<std::mutex> g(g_trava_desenho);
            desenho_aceito()[caminho] = *antes;
        }
        return doc;
    }
    // The document keeps these bytes for its lifetime.
    poppler::byte_array bytes(reconstruido.constData(), reconstruido.constData() + reconstruido.size());
    return conferir(std::unique_ptr<poppler::document>(poppler::document::load_from_data(&bytes)), nome, &reconstruido,
                    QString());
}

std::unique_ptr<poppler::document> abrir_pdf_em_memoria(const QByteArray& dados, const QString& nome) {
    calar_poppler();
    preparar_poppler();
    std::unique_ptr<poppler::document> doc = conferir(
        std::unique_ptr<poppler::document>(poppler::document::load_from_raw_data(dados.constData(), int(dados.size()))),
        nome, &dados, QString());
    const QByteArray lidos = verificar_desenho_pdf(dados, nome);
    if (lidos.constData() == dados.constData()) return doc;
    // A damaged file: qpdf's rebuilt copy, owned by the document.
    poppler::byte_array bytes(lidos.constData(), lidos.constData() + lidos.size());
    return conferir(std::unique_ptr<poppler::document>(poppler::document::load_from_data(&bytes)), nome, &lidos,
                    QString());
}

void conferir_pdf_em_memoria(const QByteArray& dados, const QString& nome) {
    calar_poppler();
    preparar_poppler();
    (void)conferir(
        std::unique_ptr<poppler::document>(poppler::document::load_from_raw_data(dados.constData(), int(dados.size()))),
        nome, &dados, QString());
}

namespace {

std::mutex g_trava_paginas;
std::map<QString, std::pair<Identidade, int>>& paginas_conhecidas() {
    static auto* m = new std::map<QString, std::pair<Identidade, int>>;
    return *m;
}

}  // namespace

int paginas_pdf(const QString& caminho) {
    const auto antes = identidade(caminho);
    if (antes) {
        std::lock_guard<std::mutex> g(g_trava_paginas);
        const auto it = paginas_conhecidas().find(caminho);
        if (it != paginas_conhecidas().end() && it->second.first == *antes) return it->second.second;
    }
    const int n = abrir_pdf(caminho)->pages();
    // Kept only when the file did not change while it was judged.
    if (antes && identidade(caminho) == antes) {
        std::lock_guard<std::mutex> g(g_trava_paginas);
        paginas_conhecidas()[caminho] = {*antes, n};
    }
    return n;
}

void processar_arquivo_pdf(QPDF& pdf, const QString& caminho, const char* senha) {
    const QByteArray nome = QFile::encodeName(caminho);
    constexpr qint64 LIMITE_MEMORIA = 256LL * 1024 * 1024;
    QFile f(caminho);
    const qint64 tamanho = f.size();
    if (tamanho <= 0 || tamanho > LIMITE_MEMORIA || !f.open(QIODevice::ReadOnly)) {
        pdf.processFile(nome.constData(), senha);
        return;
    }
    auto* buffer = new Buffer(size_t(tamanho));
    auto fonte = std::make_shared<BufferInputSource>(nome.toStdString(), buffer, true);
    if (f.read(reinterpret_cast<char*>(buffer->getBuffer()), tamanho) != tamanho) {
        pdf.processFile(nome.constData(), senha);  // changed under us: as before
        return;
    }
    pdf.processInputSource(fonte, senha);
}

LeituraPaginas ler_paginas_pdf(const QString& caminho) {
    LeituraPaginas r;
    try {
        r.paginas = paginas_pdf(caminho);
    } catch (const std::exception& e) {
        r.problema = mensagem_de(e);
    }
    return r;
}

std::optional<int> contar_paginas_pdf(const QString& caminho) { return ler_paginas_pdf(caminho).paginas; }

}  // namespace arquedoc
