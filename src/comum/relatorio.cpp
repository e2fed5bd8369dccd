/*
 * Builds PDF reports on libharu: callers give millimetres and Unicode text, and the methods turn
 * them into points and Windows-1252 bytes before calling the C library. The document handle,
 * current page, font cache and open bookmarks live in one Impl. libharu reports failures to a
 * handler that only stores them, so the methods look at that record after their calls and throw
 * Erro from C++ code. Drawing goes to the current page, and salvar writes the whole document to a
 * temporary file first.
 */
#include "comum/relatorio.h"

#include "comum/arquivos.h"
#include "comum/constantes.h"
#include "comum/erro.h"
#include "comum/mensagens.h"

#include <QFile>

#include <hpdf.h>
#include <hpdf_doc.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace arquedoc {

namespace {

// The largest page side a PDF viewer must accept (200 inches).
constexpr double LADO_MAXIMO_PT = 14400.0;
constexpr double LADO_MINIMO_PT = 3.0;
// Upper bound used by tamanho_valido, for drawing and measuring alike.
constexpr double FONTE_MAXIMA_PT = 600.0;

// Code points 0x80-0x9F of Windows-1252; 0 where the code page has a hole.
constexpr char16_t CP1252_80_9F[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

// ASCII and 0xA0-0xFF keep their value; the rest is looked up by position, so U+2013 at index 22
// gives 0x80 + 22 = 0x96. The control code points U+0080-U+009F are not in the table and end as
// "?".
char byte_cp1252(char32_t c) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return char(c);
    for (int i = 0; i < 32; ++i)
        if (CP1252_80_9F[i] != 0 && CP1252_80_9F[i] == c) return char(0x80 + i);
    return '?';
}

// What reaches a content stream: one byte per code point, control characters as
// blanks (a NUL would end the C string libharu expects).
QByteArray bytes_desenho(const QString& texto) {
    QByteArray b = Relatorio::para_cp1252(texto);
    // The cast matters where char is signed: "é" (0xE9) would otherwise be negative, count as
    // below 0x20 and turn into a blank.
    for (char& c : b)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
    return b;
}

// A PDF text string: UTF-16BE with its byte order mark.
QByteArray utf16be_com_bom(const QString& texto) {
    QByteArray b;
    b.reserve(2 + texto.size() * 2);
    b.append(char(0xFE)).append(char(0xFF));
    // High byte first, so "é" becomes FE FF 00 E9. A character outside the basic plane is already
    // two QChars and comes out as its surrogate pair.
    for (QChar c : texto) b.append(char(c.unicode() >> 8)).append(char(c.unicode() & 0xFF));
    return b;
}

const char* nome_fonte(Fonte f) {
    switch (f) {
    case Fonte::Negrito: return "Helvetica-Bold";
    case Fonte::Italico: return "Helvetica-Oblique";
    case Fonte::Normal: break;
    }
    return "Helvetica";
}

}  // namespace

struct Relatorio::Impl {
    HPDF_Doc pdf = nullptr;
    HPDF_Page pagina = nullptr;
    int paginas = 0;
    double largura_pt = 0, altura_pt = 0;
    // Indexed by the value of Fonte, so a new face in the enum needs a new slot here. Filled by
    // fonte() on first use.
    HPDF_Font fontes[3] = {nullptr, nullptr, nullptr};
    // Last bookmark of each level, for hanging the next level under it.
    std::vector<HPDF_Outline> marcadores;

    // First libharu error since the last check; the handler only records it, since
    // unwinding through C frames is not an option.
    HPDF_STATUS erro = HPDF_OK;
    HPDF_STATUS detalhe = 0;

    // Called by libharu with the Impl pointer given to HPDF_New. Later errors are dropped, as they
    // may be mere consequences of the first.
    static void tratar_erro(HPDF_STATUS e, HPDF_STATUS dt, void* dados) {
        auto* self = static_cast<Impl*>(dados);
        if (self->erro == HPDF_OK) {
            self->erro = e;
            self->detalhe = dt;
        }
    }

    // Turns a recorded error into an exception naming the step. The record and libharu's own error
    // state are cleared before the throw; otherwise the next, unrelated call would report the old
    // failure again.
    void verificar(const char* acao) {
        if (erro == HPDF_OK) return;
        const HPDF_STATUS e = erro, dt = detalhe;
        erro = HPDF_OK;
        detalhe = 0;
        HPDF_ResetError(pdf);
        throw Erro(QStringLiteral("Não consegui montar o PDF (%1: erro 0x%2, detalhe %3).")
                       .arg(QString::fromLatin1(acao))
                       .arg(qulonglong(e), 4, 16, QChar('0'))
                       .arg(qulonglong(dt)));
    }

    HPDF_Font fonte(Fonte f) {
        HPDF_Font& slot = fontes[static_cast<int>(f)];
        if (!slot) {
            // The encoding has to match the bytes para_cp1252 produces; with another one the
            // accented letters would come out as different glyphs.
            slot = HPDF_GetFont(pdf, nome_fonte(f), "WinAnsiEncoding");
            verificar("fonte");
            if (!slot) throw Erro(QStringLiteral("Não consegui carregar a fonte %1.").arg(QString::fromLatin1(nome_fonte(f))));
        }
        return slot;
    }

    // Drawing without a page starts an A4 one.
    HPDF_Page atual(Relatorio& r) {
        // nova_pagina sets pagina on the Impl of r, so r must be the report that owns this object.
        if (!pagina) r.nova_pagina();
        return pagina;
    }

    // Width in 1/1000 em of CP1252 bytes; integer glyph widths, so prefix sums are exact.
    std::vector<HPDF_UINT> larguras(Fonte f, const QByteArray& bytes) {
        // One entry per byte, in the same order, so a caller can match widths to characters by
        // index. Errors are checked once, after the loop.
        HPDF_Font ft = fonte(f);
        std::vector<HPDF_UINT> r;
        r.reserve(size_t(bytes.size()));
        for (char c : bytes) {
            const HPDF_BYTE b = static_cast<HPDF_BYTE>(c);
            r.push_back(HPDF_Font_TextWidth(ft, &b, 1).width);
        }
        verificar("medida do texto");
        return r;
    }
};

Relatorio::Relatorio() : d(std::make_unique<Impl>()) {
    // The handler keeps this raw pointer for the life of the document; the Impl sits on the heap
    // and does not move.
    d->pdf = HPDF_New(&Impl::tratar_erro, d.get());
    if (!d->pdf) throw Erro(QStringLiteral("Não consegui iniciar o PDF: memória insuficiente."));
    HPDF_SetCompressionMode(d->pdf, HPDF_COMP_ALL);
    d->verificar("início");
}

Relatorio::~Relatorio() {
    // Pages, fonts, images and bookmarks belong to the document and go with it; the handles in
    // Impl are not released one by one.
    if (d && d->pdf) HPDF_Free(d->pdf);
}

void Relatorio::nova_pagina(double largura_mm, double altura_mm) {
    // A4's 210 mm gives about 595.28 pt; 6000 mm would be about 17008 pt and is cut to 14400.
    const double w = std::clamp(mm_para_pt(largura_mm), LADO_MINIMO_PT, LADO_MAXIMO_PT);
    const double h = std::clamp(mm_para_pt(altura_mm), LADO_MINIMO_PT, LADO_MAXIMO_PT);
    HPDF_Page p = HPDF_AddPage(d->pdf);
    d->verificar("página");
    HPDF_Page_SetWidth(p, HPDF_REAL(w));
    HPDF_Page_SetHeight(p, HPDF_REAL(h));
    d->verificar("tamanho da página");
    // Set only after the size was accepted, so a throw above leaves the previous page current.
    d->pagina = p;
    d->largura_pt = w;
    d->altura_pt = h;
    ++d->paginas;
}

int Relatorio::paginas() const { return d->paginas; }
// Before the first page these give the A4 size, which is the page the first drawing call would
// start.
double Relatorio::largura() const { return d->pagina ? pt_para_mm(d->largura_pt) : 210.0; }
double Relatorio::altura() const { return d->pagina ? pt_para_mm(d->altura_pt) : 297.0; }

QByteArray Relatorio::para_cp1252(const QString& texto) {
    // Composed form first, so "a" + combining acute becomes the one byte of "á".
    const QString t = texto.normalized(QString::NormalizationForm_C);
    QByteArray r;
    r.reserve(t.size());
    // Going through UCS-4 gives one byte per code point: an emoji stored as two QChars becomes one
    // "?", not two. cortar_para_largura relies on this.
    for (char32_t c : t.toUcs4()) r.append(byte_cp1252(c));
    return r;
}

namespace {

void pintar(HPDF_Page p, const Cor& cor, bool contorno) {
    // Equal components take the shorter gray operator. Stroke and fill colours are separate states
    // in PDF, hence the choice by contorno.
    const bool cinza = cor.r == cor.g && cor.g == cor.b;
    if (contorno) {
        if (cinza) HPDF_Page_SetGrayStroke(p, HPDF_REAL(std::clamp(cor.r, 0.0, 1.0)));
        else HPDF_Page_SetRGBStroke(p, HPDF_REAL(std::clamp(cor.r, 0.0, 1.0)), HPDF_REAL(std::clamp(cor.g, 0.0, 1.0)), HPDF_REAL(std::clamp(cor.b, 0.0, 1.0)));
    } else {
        if (cinza) HPDF_Page_SetGrayFill(p, HPDF_REAL(std::clamp(cor.r, 0.0, 1.0)));
        else HPDF_Page_SetRGBFill(p, HPDF_REAL(std::clamp(cor.r, 0.0, 1.0)), HPDF_REAL(std::clamp(cor.g, 0.0, 1.0)), HPDF_REAL(std::clamp(cor.b, 0.0, 1.0)));
    }
}

// Drawing and measuring both pass through this, so a size of 0 is drawn and measured as 0.1 pt and
// right-aligned text still meets its edge.
double tamanho_valido(double pt) { return std::clamp(pt, 0.1, FONTE_MAXIMA_PT); }

}  // namespace

void Relatorio::texto(double x_mm, double y_mm, const QString& texto, Fonte fonte, double tamanho_pt, Cor cor) {
    const QByteArray b = bytes_desenho(texto);
    // Empty text draws nothing and does not start a page either.
    if (b.isEmpty()) return;
    HPDF_Page p = d->atual(*this);
    HPDF_Font f = d->fonte(fonte);
    pintar(p, cor, false);
    // Font and text operators are valid only between BeginText and EndText. A line break in the
    // text has become a blank by now, so this draws a single line.
    HPDF_Page_BeginText(p);
    HPDF_Page_SetFontAndSize(p, f, HPDF_REAL(tamanho_valido(tamanho_pt)));
    HPDF_Page_TextOut(p, HPDF_REAL(mm_para_pt(x_mm)), HPDF_REAL(mm_para_pt(y_mm)), b.constData());
    HPDF_Page_EndText(p);
    d->verificar("texto");
}

void Relatorio::texto_direita(double x_direita_mm, double y_mm, const QString& t, Fonte fonte, double tamanho_pt, Cor cor) {
    // Text 30 mm wide with its right edge at 190 starts at 160.
    texto(x_direita_mm - largura_mm(t, fonte, tamanho_pt), y_mm, t, fonte, tamanho_pt, cor);
}

void Relatorio::texto_centro(double x_centro_mm, double y_mm, const QString& t, Fonte fonte, double tamanho_pt, Cor cor) {
    // Text 30 mm wide centred on 105 starts at 90.
    texto(x_centro_mm - largura_mm(t, fonte, tamanho_pt) / 2.0, y_mm, t, fonte, tamanho_pt, cor);
}

double Relatorio::largura_pt(const QString& texto, Fonte fonte, double tamanho_pt) const {
    const QByteArray b = bytes_desenho(texto);
    if (b.isEmpty()) return 0.0;
    const HPDF_TextWidth tw = HPDF_Font_TextWidth(d->fonte(fonte), reinterpret_cast<const HPDF_BYTE*>(b.constData()), HPDF_UINT(b.size()));
    d->verificar("medida do texto");
    // Glyph widths are in thousandths of the font size: 5000 units at 12 pt make 60 pt.
    return double(tw.width) * tamanho_valido(tamanho_pt) / 1000.0;
}

QString Relatorio::cortar_para_largura(const QString& texto, Fonte fonte, double tamanho_pt, double largura_max_pt) const {
    // Normalized before both conversions, so that code point i in pontos and width i in w stand
    // for the same character.
    const QString t = texto.normalized(QString::NormalizationForm_C);
    const QList<uint> pontos = t.toUcs4();
    const std::vector<HPDF_UINT> w = d->larguras(fonte, bytes_desenho(t));
    const double tam = tamanho_valido(tamanho_pt);
    // Longest prefix (in code points) whose width does not exceed the room.
    std::uint64_t soma = 0;
    // With widths 556 and 556 at 10 pt the sums are 5.56 and 11.12 pt, so a room of 10 pt keeps
    // one character. If not even the first fits, the result is empty.
    qsizetype cabem = 0;
    for (size_t i = 0; i < w.size(); ++i) {
        soma += w[i];
        if (double(soma) * tam / 1000.0 > largura_max_pt) break;
        cabem = qsizetype(i) + 1;
    }
    // Text that fits comes back in composed form, which may differ from the QString passed in.
    if (cabem == pontos.size()) return t;
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(pontos.constData()), cabem);
}

// Joins words with a single blank whatever separated them, and measures the whole candidate line
// each time. A paragraph of blanks only gives an empty list, not one empty line.
QStringList Relatorio::quebrar_linhas(const QString& paragrafo, Fonte fonte, double tamanho_pt, double largura_max_pt) const {
    // Words are what lies between runs of white space (tabs and no-break spaces too).
    QStringList palavras;
    QString palavra;
    for (QChar c : paragrafo) {
        if (c.isSpace()) {
            if (!palavra.isEmpty()) palavras << palavra;
            palavra.clear();
        } else {
            palavra += c;
        }
    }
    if (!palavra.isEmpty()) palavras << palavra;
    QStringList linhas;
    QString atual;
    for (const QString& p : palavras) {
        // The first word of a line is taken without measuring; this is how an overlong word gets
        // its own line.
        if (atual.isEmpty()) {
            atual = p;
            continue;
        }
        const QString tentativa = atual + QChar(' ') + p;
        if (largura_pt(tentativa, fonte, tamanho_pt) <= largura_max_pt) {
            atual = tentativa;
        } else {
            linhas << atual;
            atual = p;
        }
    }
    if (!atual.isEmpty()) linhas << atual;
    return linhas;
}

void Relatorio::linha(double x1_mm, double y1_mm, double x2_mm, double y2_mm, double espessura_pt, Cor cor) {
    HPDF_Page p = d->atual(*this);
    // Width and colour are set before MoveTo, because PDF allows no graphics state change between
    // starting a path and painting it. A negative width counts as 0, the thinnest line the device
    // can draw.
    HPDF_Page_SetLineWidth(p, HPDF_REAL(std::max(0.0, espessura_pt)));
    pintar(p, cor, true);
    HPDF_Page_MoveTo(p, HPDF_REAL(mm_para_pt(x1_mm)), HPDF_REAL(mm_para_pt(y1_mm)));
    HPDF_Page_LineTo(p, HPDF_REAL(mm_para_pt(x2_mm)), HPDF_REAL(mm_para_pt(y2_mm)));
    HPDF_Page_Stroke(p);
    d->verificar("linha");
}

void Relatorio::retangulo(double x_mm, double y_mm, double largura_mm, double altura_mm, const Cor* preenchimento,
                          const Cor* contorno, double espessura_pt) {
    // A null colour leaves that part out; with neither, no page is started.
    if (!preenchimento && !contorno) return;
    HPDF_Page p = d->atual(*this);
    if (preenchimento) pintar(p, *preenchimento, false);
    if (contorno) {
        HPDF_Page_SetLineWidth(p, HPDF_REAL(std::max(0.0, espessura_pt)));
        pintar(p, *contorno, true);
    }
    HPDF_Page_Rectangle(p, HPDF_REAL(mm_para_pt(x_mm)), HPDF_REAL(mm_para_pt(y_mm)), HPDF_REAL(mm_para_pt(largura_mm)),
                        HPDF_REAL(mm_para_pt(altura_mm)));
    // One operator paints both from the same path, the outline over the fill; painting ends the
    // path, so two separate calls would need the rectangle twice.
    if (preenchimento && contorno) HPDF_Page_FillStroke(p);
    else if (preenchimento) HPDF_Page_Fill(p);
    else HPDF_Page_Stroke(p);
    d->verificar("retângulo");
}

void Relatorio::imagem_jpeg(const QByteArray& jpeg, double x_mm, double y_mm, double largura_mm, double altura_mm) {
    if (jpeg.isEmpty()) throw Erro(QStringLiteral("Imagem JPEG vazia."));
    HPDF_Page p = d->atual(*this);
    HPDF_Image img = HPDF_LoadJpegImageFromMem(d->pdf, reinterpret_cast<const HPDF_BYTE*>(jpeg.constData()), HPDF_UINT(jpeg.size()));
    // Handled here instead of in verificar, so the user reads that the picture is bad rather than
    // a libharu code. Both error states are cleared, and the report can go on being used.
    if (d->erro != HPDF_OK || !img) {
        d->erro = HPDF_OK;
        HPDF_ResetError(d->pdf);
        throw Erro(QStringLiteral("A imagem JPEG não pôde ser lida."));
    }
    // The picture is stretched to the box; keeping its proportions is up to the caller.
    HPDF_Page_DrawImage(p, img, HPDF_REAL(mm_para_pt(x_mm)), HPDF_REAL(mm_para_pt(y_mm)), HPDF_REAL(mm_para_pt(largura_mm)),
                        HPDF_REAL(mm_para_pt(altura_mm)));
    d->verificar("imagem");
}

void Relatorio::marcador(const QString& titulo, double y_mm, int nivel) {
    HPDF_Page p = d->atual(*this);
    // A level cannot skip its parent: with one bookmark open, level 3 is lowered to 1.
    nivel = std::clamp(nivel, 0, int(d->marcadores.size()));
    HPDF_Outline pai = nivel == 0 ? nullptr : d->marcadores[size_t(nivel - 1)];
    // The title is replaced below by a UTF-16BE string; libharu would store it raw.
    HPDF_Outline o = HPDF_CreateOutline(d->pdf, pai, "", nullptr);
    d->verificar("marcador");
    const QByteArray t = utf16be_com_bom(titulo);
    HPDF_Binary b = HPDF_Binary_New(d->pdf->mmgr, reinterpret_cast<HPDF_BYTE*>(const_cast<char*>(t.constData())), HPDF_UINT(t.size()));
    if (b) HPDF_Dict_Add(o, "Title", b);
    // [page /XYZ null top null]: jump to the height and keep the reader's zoom, which
    // libharu's own setter refuses to leave unchanged.
    HPDF_Destination dst = HPDF_Page_CreateDestination(p);
    d->verificar("marcador");
    // Empties the default destination so the array can be rebuilt in the fixed order page, XYZ,
    // left, top, zoom. A null entry means "leave as it is".
    HPDF_Array_Clear(dst);
    HPDF_Array_Add(dst, p);
    HPDF_Array_AddName(dst, "XYZ");
    HPDF_Array_Add(dst, HPDF_Null_New(d->pdf->mmgr));
    // Already measured from the bottom, as PDF wants it; kept within the current page.
    HPDF_Array_AddReal(dst, HPDF_REAL(std::clamp(mm_para_pt(y_mm), 0.0, d->altura_pt)));
    HPDF_Array_Add(dst, HPDF_Null_New(d->pdf->mmgr));
    HPDF_Outline_SetDestination(o, dst);
    HPDF_Outline_SetOpened(o, HPDF_TRUE);
    HPDF_SetPageMode(d->pdf, HPDF_PAGE_MODE_USE_OUTLINE);
    d->verificar("marcador");
    // Closes this level and the deeper ones. With levels 0, 1 and 2 open, a new level 1 cuts the
    // list to one entry and is added as the second, so the next level 2 hangs under it. The clamp
    // above means this never grows the list with null handles.
    d->marcadores.resize(size_t(nivel));
    d->marcadores.push_back(o);
}

void Relatorio::metadados(const QString& titulo, const QString& autor, const QString& assunto) {
    // Creates the information dictionary; the entries are then replaced by proper
    // text strings, since libharu writes the bytes it is given as they are.
    HPDF_SetInfoAttr(d->pdf, HPDF_INFO_CREATOR, (APP_NOME + QChar(' ') + VERSAO).toUtf8().constData());
    d->verificar("metadados");
    HPDF_Dict info = d->pdf->info;
    if (!info) return;
    auto definir = [&](const char* chave, const QString& valor) {
        // An empty value writes no entry.
        if (valor.isEmpty()) return;
        const QByteArray t = utf16be_com_bom(valor);
        HPDF_Binary b = HPDF_Binary_New(d->pdf->mmgr, reinterpret_cast<HPDF_BYTE*>(const_cast<char*>(t.constData())), HPDF_UINT(t.size()));
        if (b) HPDF_Dict_Add(info, chave, b);
    };
    definir("Title", titulo);
    definir("Author", autor);
    definir("Subject", assunto);
    d->verificar("metadados");
}

void Relatorio::salvar(const QString& destino) {
    // A PDF needs at least one page, so an empty report is saved as one blank A4 page.
    if (d->paginas == 0) nova_pagina();
    SaidaSegura saida(destino);
    {
        // Opening it here first gives the system's own message when the folder is
        // missing or not writable.
        QFile teste(saida.temporario());
        if (!teste.open(QIODevice::WriteOnly))
            throw Erro(QStringLiteral("Não consegui gravar %1: %2").arg(destino, traduzir_mensagem(teste.errorString())));
    }
    // Cleared so that a failure below is not explained by a leftover code from an earlier call.
    errno = 0;
    const HPDF_STATUS st = HPDF_SaveToFile(d->pdf, QFile::encodeName(saida.temporario()).constData());
    if (st != HPDF_OK || d->erro != HPDF_OK) {
        // Read before the clean-up calls, which could change errno. If it is 0, libharu failed
        // without a system error and the general text is used.
        const int e = errno;
        d->erro = HPDF_OK;
        HPDF_ResetError(d->pdf);
        throw Erro(QStringLiteral("Não consegui gravar %1: %2")
                       .arg(destino, e ? descrever_erro_sistema(e) : QStringLiteral("erro ao escrever o PDF")));
    }
    // Reached only after a complete write; a throw above leaves concluir uncalled.
    saida.esperar_pdf(d->paginas);
    saida.concluir();
}

}  // namespace arquedoc
