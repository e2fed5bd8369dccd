/*
 * Builds one output PDF in memory as a QPDF object, page by page, and writes it out at the end. A
 * page is either a picture stretched over the whole sheet or the first page of another PDF,
 * wrapped in a scaling matrix. Much of the stream data stays outside the object: pictures wait in
 * a temporary file and copied pages keep reading from their source PDFs. All adding must therefore
 * come before gravar or salvar, and the source files must still exist then. Fonts are matched by
 * content across pages, so a font already copied is shared instead of stored again.
 */
#include "pdf/montagem.h"

#include "comum/arquivos.h"
#include "comum/erro.h"
#include "comum/mensagens.h"

#include <QFile>
#include <qpdf/ClosedFileInputSource.hh>
#include <qpdf/Pl_Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>
#include <qpdf/QUtil.hh>
#include <cstdio>
#include <map>
#include <set>
#include <stdexcept>
#include <vector>
#include <zlib.h>

namespace arquedoc {

namespace {

// compressBound gives the largest size zlib can need, so one call is enough and the string is then
// cut to the real length. An empty result means failure: even zero input bytes deflate to a few
// bytes, so callers can test empty() and keep what they had.
std::string deflate9(const unsigned char* dados, size_t n) {
    uLongf tamanho = compressBound(uLong(n));
    std::string r(tamanho, '\0');
    if (compress2(reinterpret_cast<Bytef*>(r.data()), &tamanho, dados, uLong(n), 9) != Z_OK) return {};
    r.resize(tamanho);
    return r;
}

// PDF numbers have no exponent form and need a point whatever the locale, which rules out the
// usual stream formatting. Four decimals are kept: 1/3 becomes 0.3333.
std::string num(double v) { return QUtil::double_to_string(v, 4); }

QPDFObjectHandle retangulo(double l, double a) {
    return QPDFObjectHandle::newArray(std::vector<QPDFObjectHandle>{
        QPDFObjectHandle::newInteger(0), QPDFObjectHandle::newInteger(0), QPDFObjectHandle::newReal(num(l)),
        QPDFObjectHandle::newReal(num(a))});
}

// A font's identity: its dictionaries with the bytes of its streams, so the same
// embedded font from two sources compares equal.
std::string firma(QPDFObjectHandle o, int profundidade = 0) {
    // Indirect objects can point back at one another, so the depth cap ends a cycle that would
    // otherwise recurse without end.
    if (profundidade > 12) return "?";
    if (o.isStream()) {
        // The raw bytes are taken, still compressed, which saves decoding. The same font
        // compressed in another way therefore counts as a different one. The length written before
        // the bytes marks where they end in the signature.
        std::shared_ptr<Buffer> b = o.getRawStreamData();
        std::string d(reinterpret_cast<const char*>(b->getBuffer()), b->getSize());
        return "S" + firma(o.getDict(), profundidade + 1) + std::to_string(d.size()) + ":" + d;
    }
    if (o.isDictionary()) {
        std::string r = "<<";
        // getKeys returns a sorted set, so the order of keys in the file does not change the
        // signature. /Parent is skipped because it leads up and out of the object being described.
        for (const std::string& k : o.getKeys())
            if (k != "/Parent") r += k + " " + firma(o.getKey(k), profundidade + 1) + " ";
        return r + ">>";
    }
    if (o.isArray()) {
        std::string r = "[";
        for (int i = 0; i < o.getArrayNItems(); ++i) r += firma(o.getArrayItem(i), profundidade + 1) + " ";
        return r + "]";
    }
    return o.unparse();
}

// Page pictures wait in an anonymous temporary file, not in memory: the writer reads
// each one back when it reaches it.
class Espera : public QPDFObjectHandle::StreamDataProvider {
public:
    // If this throws, the destructor does not run, so fclose there can rely on a valid handle.
    Espera() : arquivo(std::tmpfile()) {
        if (!arquivo) throw Erro(QStringLiteral("Não consegui criar um arquivo temporário para as páginas."));
    }
    ~Espera() override { std::fclose(arquivo); }
    void guardar(QPDFObjGen og, const QByteArray& dados) {
        // The handle is shared with provideStreamData, which moves the position. C also requires a
        // seek between reading and writing on the same stream. Appending at the end leaves the
        // ranges already recorded valid.
        if (std::fseek(arquivo, 0, SEEK_END) != 0) throw Erro(QStringLiteral("Não consegui guardar a página."));
        const long inicio = std::ftell(arquivo);
        if (inicio < 0 || std::fwrite(dados.constData(), 1, size_t(dados.size()), arquivo) != size_t(dados.size()))
            throw Erro(QStringLiteral("Não consegui guardar a página: disco cheio?"));
        // Offset and length under the picture's object id: after a first picture of 50000 bytes at
        // {0, 50000}, the next one starts at 50000.
        trechos[og] = {inicio, size_t(dados.size())};
    }
    // qpdf calls this when it needs the stream's data, after guardar has stored it under the same
    // id. Reading from an absolute offset makes the order and number of calls irrelevant. Failures
    // are standard exceptions, which gravar turns into an Erro. finish() is part of the provider's
    // contract: without it the pipeline does not know the data has ended.
    void provideStreamData(QPDFObjGen const& og, Pipeline* pipeline) override {
        const auto it = trechos.find(og);
        if (it == trechos.end()) throw std::runtime_error("página guardada não encontrada");
        std::string b(it->second.second, '\0');
        if (std::fseek(arquivo, it->second.first, SEEK_SET) != 0 || std::fread(b.data(), 1, b.size(), arquivo) != b.size())
            throw std::runtime_error("não consegui reler a página guardada");
        pipeline->write(reinterpret_cast<const unsigned char*>(b.data()), b.size());
        pipeline->finish();
    }

private:
    std::FILE* arquivo;
    std::map<QPDFObjGen, std::pair<long, size_t>> trechos;
};

}  // namespace

struct MontagemPdf::Impl {
    // Declared first and so destroyed last, after the font handles below that refer to its
    // objects.
    QPDF saida;
    // Null until the first picture arrives, so an output made of copied pages alone opens no
    // temporary file.
    std::shared_ptr<Espera> espera;
    // Pictures whose deflate was already judged on a worker.
    std::set<QPDFObjGen> ja_comprimidas;
    // Fonts already in the output by identity: every engine page embeds the same one.
    std::map<std::string, QPDFObjectHandle> fontes_copiadas;
    // Sources of copied pages: their stream data is read when the output is written.
    std::vector<std::shared_ptr<QPDF>> fontes;
    // Raised as the last step of adding a page, so a failed add is not counted.
    int n = 0;
};

// emptyPDF creates the catalog and page tree that addPage needs.
MontagemPdf::MontagemPdf() : d(std::make_unique<Impl>()) {
    d->saida.emptyPDF();
    d->saida.setSuppressWarnings(true);
}

MontagemPdf::~MontagemPdf() = default;

int MontagemPdf::paginas() const { return d->n; }

void MontagemPdf::adicionar_imagem(const ImagemPagina& imagem, const TamanhoPagina& t) {
    QPDF& q = d->saida;
    // The stream is created before its data is stored because its object id is the key under which
    // Espera keeps the bytes.
    QPDFObjectHandle img = QPDFObjectHandle::newStream(&q);
    QPDFObjectHandle dic = img.getDict();
    dic.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
    dic.replaceKey("/Subtype", QPDFObjectHandle::newName("/Image"));
    dic.replaceKey("/Width", QPDFObjectHandle::newInteger(imagem.largura));
    dic.replaceKey("/Height", QPDFObjectHandle::newInteger(imagem.altura));
    dic.replaceKey("/ColorSpace", QPDFObjectHandle::newName(imagem.cinza ? "/DeviceGray" : "/DeviceRGB"));
    dic.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(8));
    if (!d->espera) d->espera = std::make_shared<Espera>();
    // When the already deflated form is present it is stored in place of the plain JPEG, and the
    // filter below is chosen by the same test. The two must agree or the picture cannot be
    // decoded.
    d->espera->guardar(img.getObjGen(), imagem.desinflavel.isEmpty() ? imagem.jpeg : imagem.desinflavel);
    // The same filters the writer's own second deflate would give.
    img.replaceStreamData(d->espera,
                          imagem.desinflavel.isEmpty() ? QPDFObjectHandle::newName("/DCTDecode")
                                                       : QPDFObjectHandle::parse("[/FlateDecode /DCTDecode]"),
                          QPDFObjectHandle::newNull());
    // Keeps comprimir_fluxos from reading the picture back and trying a second deflate that was
    // already judged.
    d->ja_comprimidas.insert(img.getObjGen());

    // An image is drawn in a unit square, so the matrix carries the page size: a 595 x 842 page
    // gives "q 595 0 0 842 0 0 cm /Im0 Do Q".
    const std::string conteudo = "q " + num(t.largura) + " 0 0 " + num(t.altura) + " 0 0 cm /Im0 Do Q\n";
    QPDFObjectHandle xobjetos = QPDFObjectHandle::newDictionary();
    xobjetos.replaceKey("/Im0", img);
    QPDFObjectHandle recursos = QPDFObjectHandle::newDictionary();
    recursos.replaceKey("/XObject", xobjetos);
    QPDFObjectHandle pagina = QPDFObjectHandle::newDictionary();
    pagina.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
    pagina.replaceKey("/MediaBox", retangulo(t.largura, t.altura));
    pagina.replaceKey("/Resources", recursos);
    pagina.replaceKey("/Contents", QPDFObjectHandle::newStream(&q, conteudo));
    QPDFPageDocumentHelper(q).addPage(QPDFPageObjectHelper(q.makeIndirectObject(pagina)), false);
    ++d->n;
}

void MontagemPdf::adicionar_pagina_de(const QString& pdf, const TamanhoPagina& t) {
    try {
        auto fonte = std::make_shared<QPDF>();
        fonte->setSuppressWarnings(true);
        const QByteArray nome = QFile::encodeName(pdf);
        auto entrada = std::make_shared<ClosedFileInputSource>(nome.constData());
        // Kept open during the many small reads of this method. Closing mode returns near the end,
        // after which a later read reopens the file by name.
        entrada->stayOpen(true);
        fonte->processInputSource(entrada);
        std::vector<QPDFPageObjectHelper> pags = QPDFPageDocumentHelper(*fonte).getAllPages();
        if (pags.empty()) throw Erro(QStringLiteral("O reconhecimento não produziu página."));
        QPDFPageObjectHelper p = pags.front();
        // A box that is not four numbers comes back as all zeros, so it ends in the error about a
        // page without size.
        const QPDFObjectHandle::Rectangle caixa = p.getMediaBox().getArrayAsRectangle();
        const double w = caixa.urx - caixa.llx, h = caixa.ury - caixa.lly;
        if (w <= 0 || h <= 0) throw Erro(QStringLiteral("O reconhecimento produziu uma página sem tamanho."));
        const double sx = t.largura / w, sy = t.altura / h;
        // The shift cancels the box's origin after scaling. A box [10 20 310 420] put on 600 x 800
        // has sx = sy = 2 and a shift of -20 and -40, so corner (10, 20) lands on (0, 0) and (310,
        // 420) on (600, 800).
        const std::string antes =
            "q " + num(sx) + " 0 0 " + num(sy) + " " + num(-caixa.llx * sx) + " " + num(-caixa.lly * sy) + " cm\n";
        // One content stream: the scaling around the engine's own content.
        Pl_Buffer conteudo("conteudo");
        // Joins and decodes the page's content, which may be an array of streams, so that q and Q
        // enclose the whole of it.
        p.pipeContents(&conteudo);
        std::unique_ptr<Buffer> c(conteudo.getBuffer());
        std::string tudo = antes;
        tudo.append(reinterpret_cast<const char*>(c->getBuffer()), c->getSize());
        // The newline keeps Q from joining the last token of the content.
        tudo += "\nQ\n";
        const std::string comprimido = deflate9(reinterpret_cast<const unsigned char*>(tudo.data()), tudo.size());
        QPDFObjectHandle fluxo = QPDFObjectHandle::newStream(fonte.get());
        // If deflate failed, the text goes in without a filter and the writer compresses it.
        if (comprimido.empty()) fluxo.replaceStreamData(tudo, QPDFObjectHandle::newNull(), QPDFObjectHandle::newNull());
        else
            fluxo.replaceStreamData(comprimido, QPDFObjectHandle::newName("/FlateDecode"), QPDFObjectHandle::newNull());
        p.getObjectHandle().replaceKey("/Contents", fluxo);
        QPDFObjectHandle o = p.getObjectHandle();
        o.replaceKey("/MediaBox", retangulo(t.largura, t.altura));
        // The old boxes are in unscaled coordinates, and /Rotate or /UserUnit would turn or
        // enlarge the page on top of the matrix.
        for (const char* k : {"/CropBox", "/TrimBox", "/BleedBox", "/ArtBox", "/Rotate", "/UserUnit"}) o.removeKey(k);
        // Fonts seen before are left out of the copy and pointed at the output's one.
        std::vector<std::pair<std::string, QPDFObjectHandle>> reusadas;
        // Pairs of resource name and signature, registered after the copy, when the output's own
        // handles exist.
        std::vector<std::pair<std::string, std::string>> novas;
        QPDFObjectHandle recursos = o.getKey("/Resources");
        if (recursos.isDictionary() && recursos.getKey("/Font").isDictionary()) {
            // Changing a shallow copy leaves a dictionary that other objects may share untouched.
            // The loop runs over a separate set of names, so removing a key inside it is valid.
            QPDFObjectHandle fontes = recursos.getKey("/Font").shallowCopy();
            for (const std::string& k : fontes.getKeys()) {
                const std::string f = firma(fontes.getKey(k));
                auto it = d->fontes_copiadas.find(f);
                if (it != d->fontes_copiadas.end()) {
                    reusadas.emplace_back(k, it->second);
                    fontes.removeKey(k);
                } else {
                    novas.emplace_back(k, f);
                }
            }
            recursos = recursos.shallowCopy();
            recursos.replaceKey("/Font", fontes);
            o.replaceKey("/Resources", recursos);
        }
        QPDFPageDocumentHelper(d->saida).addPage(p, false);
        if (!reusadas.empty() || !novas.empty()) {
            // addPage appended the page, so the last one is the new copy. The handles must come
            // from it, since those of the source belong to another QPDF.
            QPDFObjectHandle copia = QPDFPageDocumentHelper(d->saida).getAllPages().back().getObjectHandle();
            QPDFObjectHandle fontes = copia.getKey("/Resources").getKey("/Font");
            // The shared font returns under the name this page's content uses, which may differ
            // from its name on earlier pages.
            for (auto& [k, h] : reusadas) fontes.replaceKey(k, h);
            // emplace keeps the first entry, so two names for one font on the same page register a
            // single handle.
            for (auto& [k, f] : novas) d->fontes_copiadas.emplace(f, fontes.getKey(k));
        }
        entrada->stayOpen(false);
        d->fontes.push_back(std::move(fonte));
        ++d->n;
    } catch (const Erro&) {
        throw;
    } catch (const std::exception& e) {
        throw Erro(QStringLiteral("Não consegui montar a página reconhecida: %1").arg(mensagem_qpdf(e)));
    }
}

namespace {

// The engine's pages carry JPEGs and text layers that deflate at its best level
// still shrinks (a few KB a page on scans): kept only where it pays. A second
// filter over a JPEG is undone losslessly by every reader.
void comprimir_fluxos(QPDF& q, const std::set<QPDFObjGen>& ja_comprimidas) {
    for (QPDFObjectHandle o : q.getAllObjects()) {
        if (!o.isStream() || ja_comprimidas.count(o.getObjGen())) continue;
        QPDFObjectHandle d = o.getDict();
        QPDFObjectHandle f = d.getKey("/Filter");
        QPDFObjectHandle parametros = d.getKey("/DecodeParms");
        // Streams with no filter are left to the writer, and those with a filter array are passed
        // over.
        if (!f.isName()) continue;
        if (f.getName() == "/DCTDecode") {
            if (!parametros.isNull() && !parametros.isDictionary()) continue;
            std::shared_ptr<Buffer> cru = o.getRawStreamData();
            const std::string menor = deflate9(cru->getBuffer(), cru->getSize());
            // The second filter must save more than 256 bytes to be worth the extra decoding: a
            // JPEG of 100000 bytes has to shrink to 99743 or less.
            if (menor.empty() || menor.size() + 256 >= cru->getSize()) continue;
            // Decode parameters pair up with filters by position, so the JPEG's own dictionary
            // moves to second place behind a null for the deflate.
            o.replaceStreamData(menor, QPDFObjectHandle::parse("[/FlateDecode /DCTDecode]"),
                                parametros.isNull() ? QPDFObjectHandle::newNull()
                                                    : QPDFObjectHandle::newArray(std::vector<QPDFObjectHandle>{
                                                          QPDFObjectHandle::newNull(), parametros}));
        } else if (f.getName() == "/FlateDecode" && parametros.isNull()) {
            const size_t antes = o.getRawStreamData()->getSize();
            // Here the data is inflated first and deflated anew. The filter stays the same, so one
            // byte saved is enough. Streams with parameters, such as a predictor, do not reach
            // this branch.
            std::shared_ptr<Buffer> claro = o.getStreamData(qpdf_dl_generalized);
            const std::string menor = deflate9(claro->getBuffer(), claro->getSize());
            if (menor.empty() || menor.size() >= antes) continue;
            o.replaceStreamData(menor, QPDFObjectHandle::newName("/FlateDecode"), QPDFObjectHandle::newNull());
        }
    }
}

}  // namespace

// The optional recompression changes the document itself, so it runs before the writer exists. The
// waiting pictures and source pages are read during write(), which is why a missing source file
// shows up here as an error.
void MontagemPdf::gravar(const QString& arquivo, const QString& nome_exibido, bool recomprimir) {
    try {
        if (recomprimir) comprimir_fluxos(d->saida, d->ja_comprimidas);
        // QPDFWriter keeps the name pointer until write(): the bytes must outlive it.
        const QByteArray nome = QFile::encodeName(arquivo);
        QPDFWriter w(d->saida, nome.constData());
        w.setObjectStreamMode(qpdf_o_generate);
        w.setCompressStreams(true);
        // The file's identifier from its content: the same input gives the same bytes.
        w.setDeterministicID(true);
        w.write();
    } catch (const std::exception& e) {
        // salvar passes the final name because the file being written is a temporary one. Giving
        // both values to one arg() call keeps a "%2" inside a file name from being replaced.
        throw Erro(QStringLiteral("Não consegui gravar %1: %2")
                       .arg(nome_exibido.isEmpty() ? nome_base(arquivo) : nome_exibido, mensagem_qpdf(e)));
    }
}

// The steps depend on their order: folder, temporary file, check of the page count, then concluir.
// An exception in the writing or the check leaves concluir uncalled.
void MontagemPdf::salvar(const QString& destino, bool recomprimir) {
    garantir_pasta_de(destino);
    SaidaSegura saida(destino);
    gravar(saida.temporario(), nome_base(destino), recomprimir);
    // A full disk loses the write at close: the file must open with every page.
    saida.esperar_pdf(int(QPDFPageDocumentHelper(d->saida).getAllPages().size()));
    saida.concluir();
}

// qpdf reads objects from the file as they are needed, so the result goes to a neighbouring ".z"
// file. Writing over the input would destroy data not yet read.
void comprimir_pdf(const QString& pdf) {
    try {
        QPDF q;
        q.setSuppressWarnings(true);
        const QByteArray nome = QFile::encodeName(pdf);
        q.processFile(nome.constData());
        comprimir_fluxos(q, {});
        const QByteArray novo = nome + ".z";
        {
            // The inner block destroys the writer, and with it closes the file, before the rename.
            QPDFWriter w(q, novo.constData());
            w.setCompressStreams(true);
            w.setDeterministicID(true);
            w.write();
        }
        // Within one folder the rename swaps the complete file in. If it fails, the ".z" copy is
        // removed and the old file stays.
        if (std::rename(novo.constData(), nome.constData()) != 0) {
            std::remove(novo.constData());
            throw Erro(QStringLiteral("Não consegui regravar a página reconhecida."));
        }
    } catch (const Erro&) {
        throw;
    } catch (const std::exception& e) {
        throw Erro(QStringLiteral("Não consegui montar a página reconhecida: %1").arg(QString::fromLocal8Bit(e.what())));
    }
}

}  // namespace arquedoc
