// libxlsxwriter 1.1.4 compresses every part of a workbook at zlib's default level and
// offers no setting for it; on a sheet of a million cells that is most of the time
// spent saving. Its zip layer (the system's minizip) is reached through the dynamic
// linker, so these definitions take its place: every part is deflated at the fastest
// level (which keeps the format and costs a little size), and the sheets the writer
// streamed get their sheet data from the pieces already deflated in parallel.
// Everything else is passed on unchanged.
#include "comum/planilha_fluxo.h"

#include <QThreadPool>
#include <QtConcurrent>

#include <dlfcn.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace {
using Abrir = int (*)(void*, const char*, const void*, const void*, unsigned, const void*, unsigned, const char*, int,
                      int, int, int, int, int, const char*, unsigned long, unsigned long, unsigned long, int);
using Escrever = int (*)(void*, const void*, unsigned);
using Fechar = int (*)(void*);
using FecharBruto = int (*)(void*, unsigned long long, unsigned long);

constexpr int ZIP_OK = 0;
constexpr int ZIP_INTERNALERROR = -104;
constexpr int NIVEL = 1;
constexpr std::size_t JANELA = 32768;

template <class F>
F original(const char* nome) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, nome));
}

// The part being packed from a stream, on this thread.
struct EmCurso {
    void* arquivo = nullptr;
    const arquedoc::planilha::ParteEmFluxo* parte = nullptr;
    std::string xml;  // what libxlsxwriter writes for it: the sheet without its data
};

thread_local const std::map<std::string, arquedoc::planilha::ParteEmFluxo>* tl_partes = nullptr;
thread_local EmCurso tl_em_curso;

int escrever_tudo(void* arquivo, const std::string& dados) {
    static const Escrever escrever = original<Escrever>("zipWriteInFileInZip");
    if (!escrever) return ZIP_INTERNALERROR;
    constexpr std::size_t BLOCO = 1u << 30;
    for (std::size_t i = 0; i < dados.size(); i += BLOCO) {
        const int r = escrever(arquivo, dados.data() + i, unsigned(std::min(BLOCO, dados.size() - i)));
        if (r != ZIP_OK) return r;
    }
    return ZIP_OK;
}

// The sheet as libxlsxwriter wrote it, with the streamed data where its empty sheet
// data stands: the head and the tail are deflated here, the pieces as they came.
int fechar_em_fluxo(void* arquivo) {
    EmCurso c = std::move(tl_em_curso);
    tl_em_curso = EmCurso{};
    static const FecharBruto fechar_bruto = original<FecharBruto>("zipCloseFileInZipRaw64");
    if (!fechar_bruto) return ZIP_INTERNALERROR;
    // The sheet data is empty ("<sheetData/>", or open and closed when an autofilter
    // gave the sheet its dimension).
    std::size_t pos = c.xml.find("<sheetData/>");
    std::size_t fim_vazio = pos + 12;
    if (pos == std::string::npos) {
        pos = c.xml.find("<sheetData></sheetData>");
        if (pos == std::string::npos) return ZIP_INTERNALERROR;
        fim_vazio = pos + 23;
    }
    // The sheet's own XML comes from a scratch file a full disk may have cut: whole,
    // it ends with the root's closing tag (and the package check can skip the part).
    const auto ultimo = c.xml.find_last_not_of(" \t\r\n");
    const std::string raiz = "</worksheet>";
    if (ultimo == std::string::npos || ultimo + 1 < raiz.size() || c.xml.compare(ultimo + 1 - raiz.size(), raiz.size(), raiz) != 0)
        return ZIP_INTERNALERROR;
    std::string cabeca = c.xml.substr(0, pos);
    if (const auto d = cabeca.find("<dimension ref=\""); d != std::string::npos) {
        const auto fim = cabeca.find("\"/>", d);
        if (fim == std::string::npos) return ZIP_INTERNALERROR;
        cabeca.replace(d, fim + 3 - d, "<dimension ref=\"" + c.parte->dimensao + "\"/>");
    }
    cabeca += "<sheetData>";
    const std::string cauda = "</sheetData>" + c.xml.substr(fim_vazio);

    using arquedoc::planilha::Comprimido;
    std::uint64_t total = 0;
    unsigned long crc = 0;
    int r = ZIP_OK;
    const auto juntar = [&](const Comprimido& p) {
        if (r != ZIP_OK) return;
        r = escrever_tudo(arquivo, p.dados);
        crc = total == 0 ? p.crc : crc32_combine(crc, p.crc, z_off_t(p.tamanho));
        total += p.tamanho;
    };
    try {
        juntar(arquedoc::planilha::comprimir(cabeca, {}, false));
        for (QFuture<Comprimido>& f : c.parte->dados->pedacos()) juntar(f.takeResult());
        juntar(arquedoc::planilha::comprimir(cauda, c.parte->dados->dicionario(), true));
    } catch (const std::exception&) {
        r = ZIP_INTERNALERROR;
    }
    const int fim = fechar_bruto(arquivo, total, crc);
    return r != ZIP_OK ? r : fim;
}

}  // namespace

extern "C" int zipOpenNewFileInZip4_64(void* arquivo, const char* nome, const void* info, const void* extra_local,
                                       unsigned tam_extra_local, const void* extra_global, unsigned tam_extra_global,
                                       const char* comentario, int metodo, int nivel, int bruto, int bits_janela,
                                       int nivel_memoria, int estrategia, const char* senha, unsigned long crc,
                                       unsigned long versao, unsigned long flags, int zip64) {
    static const Abrir abrir = original<Abrir>("zipOpenNewFileInZip4_64");
    if (!abrir) return ZIP_INTERNALERROR;
    constexpr int Z_DEFLATED_ = 8;
    if (metodo == Z_DEFLATED_ && !bruto) nivel = NIVEL;
    const arquedoc::planilha::ParteEmFluxo* parte = nullptr;
    if (tl_partes && nome && metodo == Z_DEFLATED_ && !bruto) {
        const auto it = tl_partes->find(nome);
        if (it != tl_partes->end()) parte = &it->second;
    }
    const int r = abrir(arquivo, nome, info, extra_local, tam_extra_local, extra_global, tam_extra_global, comentario,
                        metodo, nivel, parte ? 1 : bruto, bits_janela, nivel_memoria, estrategia, senha, crc, versao,
                        flags, zip64);
    if (r == ZIP_OK && parte) {
        tl_em_curso = EmCurso{};
        tl_em_curso.arquivo = arquivo;
        tl_em_curso.parte = parte;
    }
    return r;
}

extern "C" int zipWriteInFileInZip(void* arquivo, const void* dados, unsigned tamanho) {
    if (tl_em_curso.parte && arquivo == tl_em_curso.arquivo) {
        tl_em_curso.xml.append(static_cast<const char*>(dados), tamanho);
        return ZIP_OK;
    }
    static const Escrever escrever = original<Escrever>("zipWriteInFileInZip");
    if (!escrever) return ZIP_INTERNALERROR;
    return escrever(arquivo, dados, tamanho);
}

extern "C" int zipCloseFileInZip(void* arquivo) {
    if (tl_em_curso.parte && arquivo == tl_em_curso.arquivo) return fechar_em_fluxo(arquivo);
    static const Fechar fechar = original<Fechar>("zipCloseFileInZip");
    if (!fechar) return ZIP_INTERNALERROR;
    return fechar(arquivo);
}

namespace arquedoc {
// Referenced by the writer so that the linker keeps this file.
void compressao_rapida_de_planilhas() {}

namespace planilha {

Comprimido comprimir(const std::string& dados, const std::string& dicionario, bool final) {
    z_stream z{};
    if (deflateInit2(&z, NIVEL, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) throw std::bad_alloc();
    if (!dicionario.empty())
        deflateSetDictionary(&z, reinterpret_cast<const Bytef*>(dicionario.data()), uInt(dicionario.size()));
    Comprimido c;
    c.tamanho = dados.size();
    c.crc = crc32_z(0, reinterpret_cast<const Bytef*>(dados.data()), dados.size());
    c.dados.resize(deflateBound(&z, uLong(dados.size())) + 64);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(dados.data()));
    z.avail_in = uInt(dados.size());
    std::size_t escrito = 0;
    for (;;) {
        if (escrito == c.dados.size()) c.dados.resize(c.dados.size() * 2);
        z.next_out = reinterpret_cast<Bytef*>(c.dados.data() + escrito);
        z.avail_out = uInt(c.dados.size() - escrito);
        const int r = deflate(&z, final ? Z_FINISH : Z_SYNC_FLUSH);
        escrito = c.dados.size() - z.avail_out;
        if (r == Z_STREAM_END) break;
        if (r != Z_OK && r != Z_BUF_ERROR) {
            deflateEnd(&z);
            throw std::runtime_error("deflate");
        }
        // A sync flush is done when it left room in the output.
        if (!final && z.avail_in == 0 && z.avail_out > 0) break;
    }
    deflateEnd(&z);
    c.dados.resize(escrito);
    c.dados.shrink_to_fit();  // the bound asked for is about the input's size
    return c;
}

void Compressor::acrescentar(std::string pedaco) {
    if (pedaco.empty()) return;
    std::string dicionario = dicionario_;
    // The window for the next piece: the last 32 KB of what came before it.
    if (pedaco.size() >= JANELA) {
        dicionario_.assign(pedaco, pedaco.size() - JANELA, JANELA);
    } else {
        dicionario_ += pedaco;
        if (dicionario_.size() > JANELA) dicionario_.erase(0, dicionario_.size() - JANELA);
    }
    pedacos_.push_back(QtConcurrent::run(QThreadPool::globalInstance(),
                                         [p = std::move(pedaco), d = std::move(dicionario)] { return comprimir(p, d, false); }));
    // Pieces not yet deflated stay few, so memory holds mostly compressed data.
    const std::size_t limite = std::size_t(std::max(2, QThreadPool::globalInstance()->maxThreadCount())) + 2;
    while (pedacos_.size() - esperados_ > limite) pedacos_[esperados_++].waitForFinished();
}

PartesEmFluxo::PartesEmFluxo(const std::map<std::string, ParteEmFluxo>* partes) {
    tl_partes = partes;
    tl_em_curso = EmCurso{};
}

PartesEmFluxo::~PartesEmFluxo() {
    tl_partes = nullptr;
    tl_em_curso = EmCurso{};
}

}  // namespace planilha
}  // namespace arquedoc
