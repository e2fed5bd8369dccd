/*
 * Builds sample PDFs and JPEGs on the spot, plus helpers that change the environment and run
 * outside tools. Text pages become one PostScript program, which Ghostscript turns into a text PDF
 * or into page images; PDFs made of JPEGs are assembled object by object with qpdf; noise comes
 * from libvips and skewed scans from ImageMagick. A failed Ghostscript, ImageMagick or rotation
 * run throws std::runtime_error, so a test stops at the sample instead of at a later check.
 * Working files live in a QTemporaryDir that goes away when the function returns.
 */
#include "amostras_protocolo.h"

#include "apoio/apoio.h"
#include "comum/numeros.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>
#include <stdexcept>
#include <vips/vips8>

namespace amostra {

namespace {

// Puts a backslash before the characters that mean something inside a PostScript (...) string:
// "a(b" becomes "a\(b". An unescaped lone parenthesis would swallow the rest of the program.
QString ps_texto(const QString& s) {
    QString r;
    for (QChar c : s) {
        if (c == '(' || c == ')' || c == '\\') r += '\\';
        r += c;
    }
    return r;
}

// One showpage per element of `paginas`. Lines are not wrapped and nothing stops at the bottom
// margin: at 12 pt the step is int(12 * 1.5) = 18 points, so the 44th line sits at y = 16 and the
// 45th falls off the page at -2.
QByteArray postscript(const QStringList& paginas, int corpo) {
    QString ps = QStringLiteral("%!PS\n<< /PageSize [595 842] >> setpagedevice\n");
    // ISO Latin-1 so accented words come out as text.
    ps += QStringLiteral("/Helvetica findfont dup length dict begin {1 index /FID ne {def} {pop pop} ifelse} forall "
                         "/Encoding ISOLatin1Encoding def currentdict end /HelvL exch definefont pop\n");
    for (const QString& pagina : paginas) {
        ps += QStringLiteral("/HelvL findfont %1 scalefont setfont\n").arg(corpo);
        int y = 790;
        // split keeps empty parts, so a blank line in the text still moves the next one down.
        for (const QString& linha : pagina.split('\n')) {
            // The text goes in with the last arg, so a "%1" inside it stays as written.
            ps += QStringLiteral("50 %1 moveto (%2) show\n").arg(y).arg(ps_texto(linha));
            y -= int(corpo * 1.5);
        }
        ps += QStringLiteral("showpage\n");
    }
    // One byte per character, to match the ISOLatin1Encoding set in the font above; characters
    // outside Latin-1 do not survive.
    return ps.toLatin1();
}

// Runs without pausing between pages and exits at the end, since nobody is there to answer a
// prompt. What Ghostscript wrote to its error output goes into the exception.
void gs(const QStringList& args) {
    int codigo = 0;
    QByteArray erros;
    teste::rodar(QStringLiteral("gs"), QStringList{"-q", "-dBATCH", "-dNOPAUSE", "-dSAFER"} + args, &codigo, &erros);
    if (codigo != 0) throw std::runtime_error("gs falhou: " + erros.toStdString());
}

}  // namespace

void pdf_de_texto(const QString& destino, const QStringList& paginas, int corpo) {
    QTemporaryDir d;
    const QString ps = d.filePath("p.ps");
    QFile f(ps);
    f.open(QIODevice::WriteOnly);
    f.write(postscript(paginas, corpo));
    f.close();
    // Ghostscript reads "%d" in OutputFile as a page number, so a percent sign in the path is
    // doubled. The script was closed first, which flushes it to disk before gs reads it.
    gs({"-sDEVICE=pdfwrite", "-sOutputFile=" + QString(destino).replace("%", "%%"), ps});
}

// Same PostScript as pdf_de_texto, but the pdfimage8 device paints each page into one 8-bit grey
// image, leaving no text to extract. At 150 dpi a 595 x 842 point page is about 1240 x 1754
// pixels.
void digitalizado(const QString& destino, const QStringList& paginas, int dpi, int corpo) {
    QTemporaryDir d;
    const QString ps = d.filePath("p.ps");
    QFile f(ps);
    f.open(QIODevice::WriteOnly);
    f.write(postscript(paginas, corpo));
    f.close();
    gs({"-sDEVICE=pdfimage8", QStringLiteral("-r%1").arg(dpi), "-sOutputFile=" + QString(destino).replace("%", "%%"), ps});
}

QByteArray jpeg_ruido(int largura, int altura, int qualidade, int semente, double desfoque) {
    vips_init("teste");
    std::vector<vips::VImage> bandas;
    // Each band has a seed of its own, and neighbouring values of `semente` share none: 1 gives 3,
    // 4, 5 and 2 gives 6, 7, 8.
    for (int b = 0; b < 3; ++b)
        bandas.push_back(vips::VImage::gaussnoise(largura, altura, vips::VImage::option()
                                                                       ->set("mean", 128.0)
                                                                       ->set("sigma", 60.0)
                                                                       ->set("seed", semente * 3 + b)));
    vips::VImage v = vips::VImage::bandjoin(bandas);
    if (desfoque > 0) v = v.gaussblur(desfoque);
    // Noise with sigma 60 around 128 runs past 0 and 255, and the cast clips it. The sRGB tag
    // makes the three bands count as colour when saved.
    v = v.cast(VIPS_FORMAT_UCHAR).copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
    VipsBlob* blob = v.jpegsave_buffer(vips::VImage::option()->set("Q", qualidade)->set("strip", true));
    size_t n = 0;
    const void* d = vips_blob_get(blob, &n);
    // The bytes are copied here because the unref below gives up the blob's memory.
    QByteArray r(static_cast<const char*>(d), qsizetype(n));
    vips_area_unref(VIPS_AREA(blob));
    return r;
}

// The JPEG goes in as it is, with /DCTDecode as its filter. Nothing compares the size and colour
// space with the data, so the caller must pass the JPEG's own. The stream belongs to `q` and must
// be used in that document.
QPDFObjectHandle imagem_jpeg(QPDF& q, const QByteArray& jpeg, int largura, int altura, const char* cor) {
    QPDFObjectHandle s = QPDFObjectHandle::newStream(&q);
    s.replaceStreamData(std::string(jpeg.constData(), size_t(jpeg.size())), QPDFObjectHandle::newName("/DCTDecode"),
                        QPDFObjectHandle::newNull());
    QPDFObjectHandle d = s.getDict();
    d.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
    d.replaceKey("/Subtype", QPDFObjectHandle::newName("/Image"));
    d.replaceKey("/Width", QPDFObjectHandle::newInteger(largura));
    d.replaceKey("/Height", QPDFObjectHandle::newInteger(altura));
    d.replaceKey("/ColorSpace", QPDFObjectHandle::newName(cor));
    d.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(8));
    return s;
}

void pdf_de_imagens(const QString& destino, const std::vector<QByteArray>& imagens,
                    const std::vector<std::vector<int>>& uso, bool compartilhado, bool via_formulario,
                    double altura) {
    QPDF q;
    q.emptyPDF();
    std::vector<QPDFObjectHandle> objs;
    for (size_t i = 0; i < imagens.size(); ++i) {
        // Read the JPEG's size from its SOF marker.
        const QByteArray& j = imagens[i];
        int w = 0, h = 0, comp = 3;
        // Starts after the two-byte SOI marker and hops from segment to segment. The length counts
        // its own two bytes but not the marker, so an APP0 of length 16 at k = 2 leads to k = 20.
        // Only baseline (C0) and progressive (C2) headers are recognised; with neither, the size
        // stays 0 x 0.
        for (int k = 2; k + 9 < j.size();) {
            const unsigned char m = static_cast<unsigned char>(j[k + 1]);
            const int len = (static_cast<unsigned char>(j[k + 2]) << 8) | static_cast<unsigned char>(j[k + 3]);
            if (m == 0xC0 || m == 0xC2) {
                h = (static_cast<unsigned char>(j[k + 5]) << 8) | static_cast<unsigned char>(j[k + 6]);
                w = (static_cast<unsigned char>(j[k + 7]) << 8) | static_cast<unsigned char>(j[k + 8]);
                comp = static_cast<unsigned char>(j[k + 9]);
                break;
            }
            k += 2 + len;
        }
        objs.push_back(imagem_jpeg(q, j, w, h, comp == 1 ? "/DeviceGray" : "/DeviceRGB"));
    }
    auto nome = [](size_t i) { return "/Im" + std::to_string(i); };
    auto dicionario_imagens = [&](const std::vector<int>& quais) {
        QPDFObjectHandle x = QPDFObjectHandle::newDictionary();
        for (int i : quais) x.replaceKey(nome(size_t(i)), objs[size_t(i)]);
        QPDFObjectHandle r = QPDFObjectHandle::newDictionary();
        r.replaceKey("/XObject", x);
        return r;
    };
    std::vector<int> todas;
    for (size_t i = 0; i < imagens.size(); ++i) todas.push_back(int(i));
    // Made indirect so that pages sharing it point at one object instead of each carrying a copy.
    QPDFObjectHandle comum = q.makeIndirectObject(dicionario_imagens(todas));
    for (const auto& quais : uso) {
        std::string desenho;
        // An image fills a 1 x 1 square, so the matrix stretches it to 595 by `altura` from the
        // bottom left corner. The q/Q pair keeps one image's matrix from multiplying into the
        // next.
        for (int i : quais)
            desenho += "q 595 0 0 " + std::to_string(altura) + " 0 0 cm " + nome(size_t(i)) + " Do Q\n";
        QPDFObjectHandle recursos = compartilhado ? comum : dicionario_imagens(quais);
        std::string conteudo = desenho;
        if (via_formulario) {
            QPDFObjectHandle form = QPDFObjectHandle::newStream(&q, desenho);
            auto fd = form.getDict();
            fd.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
            fd.replaceKey("/Subtype", QPDFObjectHandle::newName("/Form"));
            fd.replaceKey("/BBox", QPDFObjectHandle::parse("[0 0 595 842]"));
            // The form takes the image resources before `recursos` is pointed at the page's own
            // dictionary further down; the page then only has to draw /Fm0.
            fd.replaceKey("/Resources", recursos);
            QPDFObjectHandle x = QPDFObjectHandle::newDictionary();
            x.replaceKey("/Fm0", form);
            QPDFObjectHandle r = QPDFObjectHandle::newDictionary();
            r.replaceKey("/XObject", x);
            // The page itself lists every image too, as some producers do.
            QPDFObjectHandle xs = QPDFObjectHandle::newDictionary();
            xs.replaceKey("/Fm0", form);
            for (int i : todas) xs.replaceKey(nome(size_t(i)), objs[size_t(i)]);
            r.replaceKey("/XObject", xs);
            recursos = r;
            conteudo = "/Fm0 Do\n";
        }
        QPDFObjectHandle p = QPDFObjectHandle::parse("<< /Type /Page /MediaBox [0 0 595 842] >>");
        p.replaceKey("/Resources", recursos);
        p.replaceKey("/Contents", QPDFObjectHandle::newStream(&q, conteudo));
        QPDFPageDocumentHelper(q).addPage(QPDFPageObjectHelper(q.makeIndirectObject(p)), false);
    }
    const QByteArray arquivo = QFile::encodeName(destino);
    QPDFWriter w(q, arquivo.constData());
    w.write();
}

QByteArray jpeg_digitalizado(const QString& texto, int dpi, int qualidade, double inclinacao) {
    QTemporaryDir d;
    const QString j = d.filePath("p.jpg");
    // 2480 x 3508 is A4 at 300 dpi, scaled in whole numbers: 150 dpi gives 1240 x 1754. The
    // rotation enlarges the canvas, and the centred -extent cuts it back to this size before the
    // noise is added.
    const int w = 2480 * dpi / 300, h = 3508 * dpi / 300;
    int codigo = 0;
    QByteArray erros;
    teste::rodar(QStringLiteral("convert"),
                 {"-size", QStringLiteral("%1x%2").arg(w).arg(h), "xc:white", "-fill", "black", "-font", "DejaVu-Sans",
                  "-pointsize", QString::number(11.0 * dpi / 72.0, 'f', 1), "-annotate",
                  QStringLiteral("+%1+%2").arg(w / 12).arg(h / 10), texto, "-rotate", QString::number(inclinacao, 'f', 2),
                  "-gravity", "center", "-extent", QStringLiteral("%1x%2").arg(w).arg(h), "-attenuate", "0.4", "+noise",
                  "Gaussian", "-colorspace", "Gray", "-quality", QString::number(qualidade), "-density",
                  QString::number(dpi), j},
                 &codigo, &erros);
    QFile f(j);
    if (codigo != 0 || !f.open(QIODevice::ReadOnly)) throw std::runtime_error("convert falhou: " + erros.toStdString());
    return f.readAll();
}

// The old state is read before the new value is set. `nome` is kept as a pointer, so it must
// outlive the object; a string literal does.
Ambiente::Ambiente(const char* nome, const QByteArray& valor)
    : nome_(nome), tinha_(qEnvironmentVariableIsSet(nome)), antigo_(qgetenv(nome)) {
    qputenv(nome, valor);
}

Ambiente::~Ambiente() {
    // A variable that did not exist is removed again, which is not the same as leaving it empty.
    if (tinha_) qputenv(nome_, antigo_);
    else qunsetenv(nome_);
}

QString programa_falso(const QString& pasta, const QString& nome, const QByteArray& script) {
    QDir().mkpath(pasta);
    const QString c = QDir(pasta).filePath(nome);
    QFile f(c);
    f.open(QIODevice::WriteOnly);
    f.write(script);
    f.close();
    // Only the owner may run it. The file is closed by now, as Linux refuses to execute a file
    // still open for writing.
    QFile::setPermissions(c, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return pasta;
}

// The plus sign makes the turn relative: 90 on a page already at 90 ends at 180. qpdf's exit code
// 3, for warnings, throws as well.
void girar_pagina(const QString& origem, const QString& destino, int pagina, int graus) {
    int codigo = 0;
    teste::rodar(QStringLiteral("qpdf"),
                 {origem, QStringLiteral("--rotate=+%1:%2").arg(graus).arg(pagina), destino}, &codigo);
    if (codigo != 0) throw std::runtime_error("qpdf --rotate falhou");
}

// The sentences are the same on each page and carry no accents; only the first line, with a number
// counted from 1, tells the pages apart.
QStringList texto_juridico(int paginas) {
    const QStringList frases{
        QStringLiteral("Excelentissimo Senhor Doutor Juiz de Direito da Vara Civel"),
        QStringLiteral("O autor requer a citacao do reu para responder a presente acao"),
        QStringLiteral("sob pena de revelia e confissao quanto a materia de fato."),
        QStringLiteral("Requer ainda a producao de todas as provas admitidas em direito,"),
        QStringLiteral("especialmente documental, testemunhal e pericial."),
        QStringLiteral("Da-se a causa o valor de cinquenta mil reais para efeitos fiscais."),
        QStringLiteral("Nestes termos, pede deferimento. Sao Paulo, dez de marco."),
    };
    QStringList r;
    for (int p = 0; p < paginas; ++p) r << QStringLiteral("Pagina %1 do processo\n").arg(p + 1) + frases.join('\n');
    return r;
}

// pdfinfo gives the size before rotation and the rotation on separate lines, so two searches are
// paired by position. A 595 x 842 page turned by 90 comes back as 842 x 595. Numbers that cannot
// be read become 0.
std::vector<std::pair<double, double>> tamanhos_paginas(const QString& pdf) {
    const QString saida = QString::fromUtf8(teste::rodar(QStringLiteral("pdfinfo"), {"-f", "1", "-l", "9999", pdf}));
    std::vector<std::pair<double, double>> r;
    const QRegularExpression re(QStringLiteral("Page\\s+\\d+ size:\\s+([\\d.]+) x ([\\d.]+)"));
    QRegularExpression rot(QStringLiteral("Page\\s+\\d+ rot:\\s+(\\d+)"));
    auto it = re.globalMatch(saida);
    std::vector<int> rotacoes;
    auto ir = rot.globalMatch(saida);
    while (ir.hasNext()) rotacoes.push_back(ir.next().captured(1).toInt());
    size_t k = 0;
    while (it.hasNext()) {
        const auto m = it.next();
        double w = arquedoc::ler_decimal(m.captured(1)).value_or(0), h = arquedoc::ler_decimal(m.captured(2)).value_or(0);
        if (k < rotacoes.size() && (rotacoes[k] == 90 || rotacoes[k] == 270)) std::swap(w, h);
        r.emplace_back(w, h);
        ++k;
    }
    return r;
}

}  // namespace amostra
