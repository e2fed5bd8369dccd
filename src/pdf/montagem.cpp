#include "pdf/montagem.h"

#include "comum/arquivos.h"
#include "comum/erro.h"

#include <QFile>
#include <qpdf/ClosedFileInputSource.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>
#include <qpdf/QUtil.hh>
#include <vector>

namespace arquedoc {

namespace {

std::string num(double v) { return QUtil::double_to_string(v, 4); }

QPDFObjectHandle retangulo(double l, double a) {
    return QPDFObjectHandle::newArray(std::vector<QPDFObjectHandle>{
        QPDFObjectHandle::newInteger(0), QPDFObjectHandle::newInteger(0), QPDFObjectHandle::newReal(num(l)),
        QPDFObjectHandle::newReal(num(a))});
}

}  // namespace

struct MontagemPdf::Impl {
    QPDF saida;
    // Sources of copied pages: their stream data is read when the output is written.
    std::vector<std::shared_ptr<QPDF>> fontes;
    int n = 0;
};

MontagemPdf::MontagemPdf() : d(std::make_unique<Impl>()) {
    d->saida.emptyPDF();
    d->saida.setSuppressWarnings(true);
}

MontagemPdf::~MontagemPdf() = default;

int MontagemPdf::paginas() const { return d->n; }

void MontagemPdf::adicionar_imagem(const ImagemPagina& imagem, const TamanhoPagina& t) {
    QPDF& q = d->saida;
    QPDFObjectHandle img = QPDFObjectHandle::newStream(&q);
    QPDFObjectHandle dic = img.getDict();
    dic.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
    dic.replaceKey("/Subtype", QPDFObjectHandle::newName("/Image"));
    dic.replaceKey("/Width", QPDFObjectHandle::newInteger(imagem.largura));
    dic.replaceKey("/Height", QPDFObjectHandle::newInteger(imagem.altura));
    dic.replaceKey("/ColorSpace", QPDFObjectHandle::newName(imagem.cinza ? "/DeviceGray" : "/DeviceRGB"));
    dic.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(8));
    img.replaceStreamData(std::string(imagem.jpeg.constData(), size_t(imagem.jpeg.size())),
                          QPDFObjectHandle::newName("/DCTDecode"), QPDFObjectHandle::newNull());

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
        auto entrada = std::make_shared<ClosedFileInputSource>(QFile::encodeName(pdf).constData());
        entrada->stayOpen(true);
        fonte->processInputSource(entrada);
        std::vector<QPDFPageObjectHelper> pags = QPDFPageDocumentHelper(*fonte).getAllPages();
        if (pags.empty()) throw Erro(QStringLiteral("O reconhecimento não produziu página."));
        QPDFPageObjectHelper p = pags.front();
        const QPDFObjectHandle::Rectangle caixa = p.getMediaBox().getArrayAsRectangle();
        const double w = caixa.urx - caixa.llx, h = caixa.ury - caixa.lly;
        if (w <= 0 || h <= 0) throw Erro(QStringLiteral("O reconhecimento produziu uma página sem tamanho."));
        const double sx = t.largura / w, sy = t.altura / h;
        const std::string antes =
            "q " + num(sx) + " 0 0 " + num(sy) + " " + num(-caixa.llx * sx) + " " + num(-caixa.lly * sy) + " cm\n";
        p.addPageContents(QPDFObjectHandle::newStream(fonte.get(), antes), true);
        p.addPageContents(QPDFObjectHandle::newStream(fonte.get(), "\nQ\n"), false);
        QPDFObjectHandle o = p.getObjectHandle();
        o.replaceKey("/MediaBox", retangulo(t.largura, t.altura));
        for (const char* k : {"/CropBox", "/TrimBox", "/BleedBox", "/ArtBox", "/Rotate", "/UserUnit"}) o.removeKey(k);
        QPDFPageDocumentHelper(d->saida).addPage(p, false);
        entrada->stayOpen(false);
        d->fontes.push_back(std::move(fonte));
        ++d->n;
    } catch (const Erro&) {
        throw;
    } catch (const std::exception& e) {
        throw Erro(QStringLiteral("Não consegui montar a página reconhecida: %1").arg(QString::fromLocal8Bit(e.what())));
    }
}

void MontagemPdf::salvar(const QString& destino) {
    garantir_pasta_de(destino);
    SaidaSegura saida(destino);
    try {
        QPDFWriter w(d->saida, QFile::encodeName(saida.temporario()).constData());
        w.setObjectStreamMode(qpdf_o_generate);
        w.setCompressStreams(true);
        w.write();
    } catch (const std::exception& e) {
        throw Erro(QStringLiteral("Não consegui gravar %1: %2").arg(nome_base(destino), QString::fromLocal8Bit(e.what())));
    }
    saida.concluir();
}

}  // namespace arquedoc
