/*
 * Opens, writes, bookmarks and stamps PDFs through qpdf. An output is written to a temporary file
 * and checked before it is concluded. Stamping has two halves: Desenho collects operators in the
 * coordinates of the page as shown, with placeholders for fonts and opacities, and Carimbador
 * turns the placeholders into names in the page's resources and places the result through the
 * matrix from vista_pagina. A Carimbador keeps the fonts and opacity states it creates, so pages
 * of one document share them.
 */
#include "pdf/documento_pdf.h"

#include "comum/arquivos.h"
#include "comum/documentos.h"
#include "comum/erro.h"
#include "comum/mensagens.h"

#include <QFile>
#include <QFileInfo>
#include <cmath>
#include <mutex>
#include <qpdf/ClosedFileInputSource.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>
#include <qpdf/QUtil.hh>

namespace arquedoc {

namespace {

std::unique_ptr<QPDF> abrir(const QString& caminho, bool fechado) {
    auto pdf = std::make_unique<QPDF>();
    pdf->setSuppressWarnings(true);
    const QByteArray nome = QFile::encodeName(caminho);
    try {
        // ClosedFileInputSource opens the file to read and closes it again, so many PDFs can be
        // held without running out of file handles; the file must stay in place while the QPDF is
        // in use.
        if (fechado) {
            auto fonte = std::make_shared<ClosedFileInputSource>(nome.constData());
            pdf->processInputSource(fonte);
        } else {
            processar_arquivo_pdf(*pdf, caminho);
        }
    } catch (const std::exception& e) {
        throw Erro(QStringLiteral("Não consegui ler o PDF %1: %2").arg(nome_base(caminho), mensagem_qpdf(e)));
    }
    return pdf;
}

std::string num(double v) {
    // Keeps rounding noise out of the operators: the cosine of 90 degrees comes out near 6e-17 and
    // is written as a plain 0.
    if (std::abs(v) < 1e-9) v = 0;
    return QUtil::double_to_string(v, 3);
}

}  // namespace

std::unique_ptr<QPDF> abrir_qpdf(const QString& caminho, bool fechado) {
    // Damaged, locked, empty or too heavy to draw: said here, with the file's name.
    (void)paginas_pdf(caminho);
    return abrir(caminho, fechado);
}

std::unique_ptr<QPDF> abrir_qpdf_confiavel(const QString& caminho, bool fechado) { return abrir(caminho, fechado); }

std::vector<QPDFPageObjectHelper> paginas_qpdf(QPDF& pdf) { return QPDFPageDocumentHelper(pdf).getAllPages(); }

// senha must be the password that ajustar encrypts with, and empty when it does not encrypt.
// paginas is the page count the written file must have.
void gravar_qpdf(QPDF& pdf, const QString& destino, int paginas, const std::function<void(QPDFWriter&)>& ajustar,
                 const std::string& senha) {
    garantir_pasta_de(destino);
    SaidaSegura saida(destino);
    const QByteArray nome = QFile::encodeName(saida.temporario());
    try {
        // The writer lives only inside this block, so its file is closed before the check reopens
        // it.
        QPDFWriter w(pdf, nome.constData());
        w.setObjectStreamMode(qpdf_o_generate);
        w.setCompressStreams(true);
        w.setDeterministicID(true);
        // Runs after the defaults so that it can override them. qpdf refuses a deterministic ID on
        // encrypted output, so an ajustar that encrypts has to turn it off.
        if (ajustar) ajustar(w);
        w.write();
    } catch (const Erro&) {
        throw;
    } catch (const std::exception& e) {
        throw Erro(QStringLiteral("Não consegui gravar %1: %2").arg(nome_base(destino), mensagem_qpdf(e)));
    }
    if (senha.empty()) {
        saida.esperar_pdf(paginas);
    } else {
        // Encrypted: the check opens it with its password here, then holds its size.
        try {
            QPDF conferir;
            conferir.setSuppressWarnings(true);
            // Without recovery, a damaged cross-reference table makes the check fail instead of
            // being quietly rebuilt.
            conferir.setAttemptRecovery(false);
            processar_arquivo_pdf(conferir, saida.temporario(), senha.c_str());
            if (int(paginas_qpdf(conferir).size()) != paginas)
                throw Erro(QStringLiteral("Não consegui gravar %1: o arquivo saiu incompleto.").arg(nome_base(destino)));
        } catch (const Erro&) {
            throw;
        } catch (const std::exception& e) {
            throw Erro(QStringLiteral("Não consegui gravar %1: %2").arg(nome_base(destino), mensagem_qpdf(e)));
        }
        saida.esperar_tamanho(QFileInfo(saida.temporario()).size());
    }
    // Reached only when the write and the check passed; an exception above leaves before it.
    saida.concluir();
}

QPDFObjectHandle texto_utf16(const QString& texto) {
    // The FE FF mark tells PDF readers that the string is UTF-16 with the high byte first: "é"
    // (U+00E9) becomes 00 E9. Surrogate pairs pass through as two units.
    std::string b = "\xFE\xFF";
    for (const QChar c : texto) {
        b.push_back(char(c.unicode() >> 8));
        b.push_back(char(c.unicode() & 0xFF));
    }
    return QPDFObjectHandle::newString(b);
}

namespace {

// Links the entries of one level under `pai`; returns how many entries are visible
// below it (all are open).
int ligar(QPDF& pdf, QPDFObjectHandle pai, const std::vector<Marcador>& itens) {
    std::vector<QPDFObjectHandle> objs;
    int visiveis = 0;
    for (const Marcador& m : itens) {
        QPDFObjectHandle o = pdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
        o.replaceKey("/Title", texto_utf16(m.titulo));
        o.replaceKey("/Parent", pai);
        // The three nulls leave the reader's left, top and zoom as they are. m.pagina must be a
        // page of this same pdf.
        o.replaceKey("/Dest", QPDFObjectHandle::newArray(std::vector<QPDFObjectHandle>{
                                  m.pagina, QPDFObjectHandle::newName("/XYZ"), QPDFObjectHandle::newNull(),
                                  QPDFObjectHandle::newNull(), QPDFObjectHandle::newNull()}));
        if (!m.filhos.empty()) {
            const int n = ligar(pdf, o, m.filhos);
            // A positive count marks the entry as open and gives its visible descendants: an entry
            // with 2 children, one of them with 3 of its own, gets 5 and adds 6 to its parent's
            // count.
            o.replaceKey("/Count", QPDFObjectHandle::newInteger(n));
            visiveis += n;
        }
        objs.push_back(o);
        ++visiveis;
    }
    // A second pass, since an entry's next sibling does not exist yet when the entry is created.
    for (size_t i = 0; i < objs.size(); ++i) {
        if (i > 0) objs[i].replaceKey("/Prev", objs[i - 1]);
        if (i + 1 < objs.size()) objs[i].replaceKey("/Next", objs[i + 1]);
    }
    if (!objs.empty()) {
        pai.replaceKey("/First", objs.front());
        pai.replaceKey("/Last", objs.back());
    }
    return visiveis;
}

}  // namespace

void escrever_marcadores(QPDF& pdf, const std::vector<Marcador>& marcadores) {
    QPDFObjectHandle raiz = pdf.getRoot();
    if (marcadores.empty()) {
        // Drops an outline the document already had.
        raiz.removeKey("/Outlines");
        return;
    }
    QPDFObjectHandle contorno = pdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
    contorno.replaceKey("/Type", QPDFObjectHandle::newName("/Outlines"));
    const int n = ligar(pdf, contorno, marcadores);
    contorno.replaceKey("/Count", QPDFObjectHandle::newInteger(n));
    raiz.replaceKey("/Outlines", contorno);
    raiz.replaceKey("/PageMode", QPDFObjectHandle::newName("/UseOutlines"));
}

// Finds the box a viewer shows and the matrix from shown coordinates, with the origin at the lower
// left as displayed, to page coordinates. Width and height are swapped at 90 and 270 degrees.
VistaPagina vista_pagina(QPDFPageObjectHelper& pagina) {
    VistaPagina v;
    QPDFObjectHandle caixa = pagina.getCropBox(false, false);
    // Covers a crop box that is not a usable rectangle; if the media box is not one either, the
    // 612 by 792 default below stays.
    if (!caixa.isRectangle()) caixa = pagina.getMediaBox(false);
    double x0 = 0, y0 = 0, x1 = 612, y1 = 792;
    if (caixa.isRectangle()) {
        const QPDFObjectHandle::Rectangle r = caixa.getArrayAsRectangle();
        // A PDF rectangle may name any two opposite corners, so they are put in order.
        x0 = std::min(r.llx, r.urx), x1 = std::max(r.llx, r.urx);
        y0 = std::min(r.lly, r.ury), y1 = std::max(r.lly, r.ury);
    }
    QPDFObjectHandle rot = pagina.getAttribute("/Rotate", false);
    long long graus = rot.isInteger() ? rot.getIntValue() : 0;
    // Brings the turn into 0..359: -90 becomes 270 and 450 becomes 90. The first % alone would
    // leave -90 negative.
    graus = ((graus % 360) + 360) % 360;
    if (graus % 90 != 0) graus = 0;
    v.rotacao = int(graus);
    const double w = x1 - x0, h = y1 - y0;
    double* m = v.matriz;
    switch (v.rotacao) {
    case 90:  // shown turned clockwise: right on screen is up on the page
        v.largura = h, v.altura = w;
        // For a 612 by 792 page at the origin, the shown size is 792 by 612; shown (0, 0) maps to
        // (612, 0) and shown (792, 612) to (0, 792).
        m[0] = 0, m[1] = 1, m[2] = -1, m[3] = 0, m[4] = x1, m[5] = y0;
        break;
    case 180:
        v.largura = w, v.altura = h;
        m[0] = -1, m[1] = 0, m[2] = 0, m[3] = -1, m[4] = x1, m[5] = y1;
        break;
    case 270:
        v.largura = h, v.altura = w;
        m[0] = 0, m[1] = -1, m[2] = 1, m[3] = 0, m[4] = x0, m[5] = y1;
        break;
    default:
        v.largura = w, v.altura = h;
        m[0] = 1, m[1] = 0, m[2] = 0, m[3] = 1, m[4] = x0, m[5] = y0;
    }
    return v;
}

// ---- Desenho -------------------------------------------------------------------------

namespace {

// Hex strings need no escaping of parentheses or backslashes, and keep "@" out of the text, so
// trocar cannot take drawn text for a placeholder.
std::string hex(const QByteArray& b) {
    static const char* d = "0123456789ABCDEF";
    std::string r = "<";
    for (char c : b) {
        // Without the unsigned cast, bytes from 0x80 up could be negative and index before the
        // table.
        r.push_back(d[(unsigned char)c >> 4]);
        r.push_back(d[(unsigned char)c & 15]);
    }
    return r + ">";
}

std::string cor(Cor c, bool contorno) {
    return num(c.r) + " " + num(c.g) + " " + num(c.b) + (contorno ? " RG " : " rg ");
}

}  // namespace

double Desenho::largura(const QString& texto, Fonte fonte, double tamanho) {
    // The canvas knows the standard faces' metrics; one per thread, as it is not shared.
    thread_local Relatorio medidor;
    return medidor.largura_pt(texto, fonte, tamanho);
}

// Gives the index used in the "@G" placeholders; values within 1e-6 share one entry.
int Desenho::opacidade(double a) {
    for (size_t i = 0; i < opacidades_.size(); ++i)
        if (std::abs(opacidades_[i] - a) < 1e-6) return int(i);
    opacidades_.push_back(a);
    return int(opacidades_.size() - 1);
}

void Desenho::texto(double x, double y, const QString& t, Fonte fonte, double tamanho, Cor c, double opac,
                    Alinhamento alinhamento, double angulo) {
    const double w = largura(t, fonte, tamanho);
    const double deslocamento = alinhamento == Alinhamento::Centro ? w / 2 : alinhamento == Alinhamento::Direita ? w : 0;
    // A text 100 wide, centred at (300, 400) and turned 90 degrees, starts its baseline at (300,
    // 350).
    const double rad = angulo * M_PI / 180.0, co = std::cos(rad), se = std::sin(rad);
    // The start of the baseline, moved back along the turned baseline.
    const double x0 = x - deslocamento * co, y0 = y - deslocamento * se;
    const int f = static_cast<int>(fonte);
    fontes_[f] = true;
    operacoes_ += "q ";
    // The resource name depends on the page, so a placeholder stands in until sobrepor. Full
    // opacity needs no state, since drawing is opaque by default.
    if (opac < 1) operacoes_ += "@G" + std::to_string(opacidade(opac)) + "@ gs ";
    operacoes_ += cor(c, false) + "BT @F" + std::to_string(f) + "@ " + num(tamanho) + " Tf " + num(co) + " " + num(se) +
                  " " + num(-se) + " " + num(co) + " " + num(x0) + " " + num(y0) + " Tm " + hex(Relatorio::para_cp1252(t)) +
                  " Tj ET Q\n";
}

void Desenho::retangulo(double x, double y, double l, double a, Cor c, double opac) {
    operacoes_ += "q ";
    if (opac < 1) operacoes_ += "@G" + std::to_string(opacidade(opac)) + "@ gs ";
    operacoes_ += cor(c, false) + num(x) + " " + num(y) + " " + num(l) + " " + num(a) + " re f Q\n";
}

// ---- Carimbador ----------------------------------------------------------------------

namespace {

// Indexed by the value of Fonte, so the order here must match that enumeration.
const char* NOMES_FONTES[3] = {"/Helvetica", "/Helvetica-Bold", "/Helvetica-Oblique"};

// A name not yet in the dictionary: /ArqF, /ArqF1, /ArqF2...
std::string nome_livre(QPDFObjectHandle dic, const std::string& base) {
    if (!dic.hasKey(base)) return base;
    for (int i = 1;; ++i) {
        const std::string n = base + std::to_string(i);
        if (!dic.hasKey(n)) return n;
    }
}

// The page's own sub-dictionary (fonts, states), made direct so a name added here
// does not appear in other pages sharing it.
QPDFObjectHandle subdicionario(QPDFObjectHandle recursos, const std::string& chave) {
    QPDFObjectHandle d = recursos.getKey(chave);
    if (!d.isDictionary()) {
        d = QPDFObjectHandle::newDictionary();
    } else if (d.isIndirect()) {
        d = d.shallowCopy();
    }
    recursos.replaceKey(chave, d);
    return d;
}

void trocar(std::string& s, const std::string& de, const std::string& para) {
    for (size_t p = s.find(de); p != std::string::npos; p = s.find(de, p + para.size())) s.replace(p, de.size(), para);
}

}  // namespace

// Keeps a reference, so pdf must outlive the stamper. The cached fonts and states belong to that
// document; pages of another need their own Carimbador.
Carimbador::Carimbador(QPDF& pdf) : pdf_(pdf) {}

// One state object per opacity, reused across pages; /ca rules fills and /CA strokes.
QPDFObjectHandle Carimbador::estado(double a) {
    for (auto& [v, o] : estados_)
        if (std::abs(v - a) < 1e-6) return o;
    QPDFObjectHandle g = QPDFObjectHandle::newDictionary();
    g.replaceKey("/Type", QPDFObjectHandle::newName("/ExtGState"));
    g.replaceKey("/ca", QPDFObjectHandle::newReal(num(a)));
    g.replaceKey("/CA", QPDFObjectHandle::newReal(num(a)));
    g = pdf_.makeIndirectObject(g);
    estados_.emplace_back(a, g);
    return g;
}

void Carimbador::sobrepor(QPDFPageObjectHelper& pagina, const Desenho& desenho) {
    if (desenho.vazio()) return;
    const VistaPagina v = vista_pagina(pagina);
    QPDFObjectHandle obj = pagina.getObjectHandle();
    // Inherited resources become the page's own before we add to them.
    QPDFObjectHandle recursos = pagina.getAttribute("/Resources", true);
    if (!recursos.isDictionary()) {
        recursos = QPDFObjectHandle::newDictionary();
        obj.replaceKey("/Resources", recursos);
    } else if (recursos.isIndirect()) {
        // A shared dictionary is copied first, or the added names would show up in the other pages
        // that use it.
        recursos = recursos.shallowCopy();
        obj.replaceKey("/Resources", recursos);
    }
    // A copy, because the names filled in belong to this page; the same drawing can go on others.
    std::string ops = desenho.operacoes_;
    if (desenho.fontes_[0] || desenho.fontes_[1] || desenho.fontes_[2]) {
        QPDFObjectHandle fontes = subdicionario(recursos, "/Font");
        for (int f = 0; f < 3; ++f) {
            if (!desenho.fontes_[f]) continue;
            if (!fontes_[f].isInitialized()) {
                QPDFObjectHandle d = QPDFObjectHandle::newDictionary();
                d.replaceKey("/Type", QPDFObjectHandle::newName("/Font"));
                d.replaceKey("/Subtype", QPDFObjectHandle::newName("/Type1"));
                d.replaceKey("/BaseFont", QPDFObjectHandle::newName(NOMES_FONTES[f]));
                d.replaceKey("/Encoding", QPDFObjectHandle::newName("/WinAnsiEncoding"));
                fontes_[f] = pdf_.makeIndirectObject(d);
            }
            // On a page stamped before, /ArqF0 is taken and the name becomes /ArqF01.
            const std::string nome = nome_livre(fontes, "/ArqF" + std::to_string(f));
            fontes.replaceKey(nome, fontes_[f]);
            trocar(ops, "@F" + std::to_string(f) + "@", nome);
        }
    }
    if (!desenho.opacidades_.empty()) {
        QPDFObjectHandle estados = subdicionario(recursos, "/ExtGState");
        for (size_t i = 0; i < desenho.opacidades_.size(); ++i) {
            const std::string nome = nome_livre(estados, "/ArqG" + std::to_string(i));
            estados.replaceKey(nome, estado(desenho.opacidades_[i]));
            // The closing "@" keeps "@G1@" from matching inside "@G10@".
            trocar(ops, "@G" + std::to_string(i) + "@", nome);
        }
    }
    const double* m = v.matriz;
    const std::string cm = num(m[0]) + " " + num(m[1]) + " " + num(m[2]) + " " + num(m[3]) + " " + num(m[4]) + " " +
                           num(m[5]) + " cm\n";
    // The page's drawing closed in q/Q: whatever state it leaves cannot move ours.
    pagina.addPageContents(QPDFObjectHandle::newStream(&pdf_, "q\n"), true);
    // The line break keeps the closing Q apart from the page's last token, and cm precedes the
    // operators so that they run in shown coordinates.
    pagina.addPageContents(QPDFObjectHandle::newStream(&pdf_, "\nQ\nq\n" + cm + ops + "Q\n"), false);
}

}  // namespace arquedoc
