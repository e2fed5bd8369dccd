/*
 * Makes scanned PDFs searchable by giving Tesseract a JPEG of each page and joining the one-page
 * PDFs it returns. In aplicar_ocr, readers with their own open copy of the document prepare and
 * recognise pages ahead of time, while delivery appends them to a MontagemPdf in order. The page
 * files live in a temporary folder that must last until the output is saved, since the output
 * reads them then. The batch function repeats this over a folder, can skip files that already have
 * text, and records a failing file without stopping.
 */
#include "pdf/ocr.h"

#include "comum/compactados.h"
#include "comum/desenho_pdf.h"
#include "comum/arquivos.h"
#include "comum/documentos.h"
#include "comum/erro.h"
#include "comum/numeros.h"
#include "comum/processo.h"
#include "comum/sistema.h"
#include "comum/texto.h"
#include "pdf/imagem_inteira.h"
#include "pdf/imagem_pagina.h"
#include "pdf/montagem.h"
#include "pdf/paralelo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QtGlobal>
#include <cmath>
#include <malloc.h>
#include <mutex>
#include <poppler-document.h>
#include <poppler-page.h>
#include <qpdf/Pl_Buffer.hh>
#include <qpdf/Pl_Flate.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <sstream>

namespace arquedoc {

namespace {

const QString SEM_TESSERACT = QStringLiteral("Tesseract não encontrado. Instale o programa para usar o OCR.");

QString arquivo_existente(const QString& caminho) { return QFileInfo(caminho).isFile() ? caminho : QString(); }

// What recognising a page hands to its delivery: the one-page PDF, the size it must have in the
// output, and whether English replaced the chosen language.
struct PaginaOcr {
    QString pdf;
    TamanhoPagina tamanho;
    bool ingles = false;
};

// What one worker reads from. The page helpers refer to objects of pdf, so they are declared after
// it and destroyed first. An empty list means qpdf could not read the file.
struct Leitor {
    std::unique_ptr<poppler::document> doc;
    std::unique_ptr<QPDF> pdf;  // to recognise pages that are one JPEG already
    std::vector<QPDFPageObjectHelper> paginas;
};

// A scanned page is often exactly one JPEG drawn over the whole page at the wanted
// resolution. Re-rendering and re-encoding it only loses detail (and words): such a
// page goes to the engine as it is. Anything else (other drawing, masks, rotation,
// another resolution, unusual colour) is rendered.
std::optional<QByteArray> jpeg_inteiro(QPDFPageObjectHelper& pagina, double largura_pt, double altura_pt,
                                       double dpi_alvo) {
    const std::optional<ImagemInteira> img = imagem_inteira(pagina, 1.0);
    if (!img) return std::nullopt;
    // Pixels per inch along each side: 2480 pixels over 595.28 points give about 299.96.
    const double rx = double(img->largura) * 72.0 / largura_pt, ry = double(img->altura) * 72.0 / altura_pt;
    // Both sides must be within 3% of the target, roughly 291 to 309 for 300, which also turns
    // away a picture stretched in one direction. A side of zero points gives infinity and is
    // refused as well.
    if (std::abs(rx / dpi_alvo - 1) > 0.03 || std::abs(ry / dpi_alvo - 1) > 0.03) return std::nullopt;
    QPDF* dono = pagina.getObjectHandle().getOwningQPDF();
    if (!dono) return std::nullopt;
    return jpeg_da_imagem(*dono, *img);
}

}  // namespace

// Runs the engine on one picture. Tesseract adds ".pdf" to base by itself, and an empty erro in
// the result means that file exists and has content.
ExecucaoTesseract _rodar_tesseract(const QString& programa, const QString& imagem, const QString& base,
                                   const QString& idioma, int numero, int limite_ms) {
    OpcoesPrograma op;
    op.limite_ms = limite_ms;
    op.pasta = pasta_de(imagem);
    // Several engines at once: Tesseract's own threads only get in each other's way.
    op.ambiente.insert(QStringLiteral("OMP_THREAD_LIMIT"), QStringLiteral("1"));
    const ResultadoPrograma r =
        executar_programa(programa, {imagem, base, QStringLiteral("-l"), idioma, QStringLiteral("pdf")}, op);
    ExecucaoTesseract e;
    if (!r.iniciou) {
        e.erro = QStringLiteral("não consegui iniciar o Tesseract: %1").arg(decodificar_utf8(r.erros));
        return e;
    }
    // Made after the program has ended, because QFileInfo remembers what it finds on first look.
    const QFileInfo pdf(base + QStringLiteral(".pdf"));
    // Tested before the exit code so a timeout is reported as such. The separate flag lets
    // aplicar_ocr skip the second attempt, and the partial PDF is removed.
    if (r.estourou) {
        e.estourou = true;
        e.erro = QStringLiteral("o Tesseract não terminou a página %1 em %2 segundos").arg(numero).arg(limite_ms / 1000);
        QFile::remove(pdf.filePath());
        return e;
    }
    // An exit code of 0 is not enough: a missing or empty PDF is a failure too. The engine's own
    // words are preferred, cut to 400 characters, with the exit code as the message when it said
    // nothing.
    if (r.codigo != 0 || !pdf.isFile() || pdf.size() == 0) {
        e.erro = cortar(decodificar_utf8(r.erros).trimmed(), 400);
        if (e.erro.isEmpty()) e.erro = QStringLiteral("código de saída %1").arg(r.codigo);
        QFile::remove(pdf.filePath());
    }
    return e;
}

// The search path comes first, then the usual Windows install folders. Where those variables are
// not set the list stays empty and the result is nullopt.
std::optional<QString> tesseract_disponivel() {
    const QString no_path = achar_programa(QStringLiteral("tesseract"));
    if (!no_path.isEmpty()) return no_path;
    QStringList candidatos;
    for (const char* var : {"PROGRAMFILES", "PROGRAMFILES(X86)"}) {
        const QString pf = qEnvironmentVariable(var);
        if (!pf.isEmpty()) candidatos << QDir(pf).filePath(QStringLiteral("Tesseract-OCR/tesseract.exe"));
    }
    const QString local = qEnvironmentVariable("LOCALAPPDATA");
    if (!local.isEmpty()) candidatos << QDir(local).filePath(QStringLiteral("Programs/Tesseract-OCR/tesseract.exe"));
    for (const QString& c : candidatos)
        if (!arquivo_existente(c).isEmpty()) return c;
    return std::nullopt;
}

// Returns pixels per point, so 300 dpi gives about 4.17. The pixel count grows with the square of
// the scale, hence the root: a page with four times MAX_PIXELS_PAGINA gets half the scale.
double _escala_segura(double largura_pt, double altura_pt, int dpi) {
    double escala = dpi / 72.0;
    // A size that is zero, negative or not finite gives no usable pixel count, so the cap is
    // skipped.
    if (largura_pt > 0 && altura_pt > 0 && std::isfinite(largura_pt) && std::isfinite(altura_pt)) {
        const double pixels = (largura_pt * escala) * (altura_pt * escala);
        if (pixels > MAX_PIXELS_PAGINA) escala *= std::sqrt(MAX_PIXELS_PAGINA / pixels);
    }
    // The floor of 0.2, or 14.4 dpi, is applied last and takes precedence over the cap.
    return std::max(escala, 0.2);
}

double _escala_segura(const poppler::page* pagina, int dpi) {
    if (!pagina) return std::max(dpi / 72.0, 0.2);
    const TamanhoPagina t = tamanho_exibido(pagina);
    return _escala_segura(t.largura, t.altura, dpi);
}

void _preparar_limite_de_imagem() {
    // The JPEG encoder has no cap on pixels, and the safe scale keeps every page far
    // below JPEG's 65,535 pixels a side: nothing to lift.
    // Page bitmaps are megabytes each, on a dozen workers: served straight by mmap and
    // handed back when freed, instead of each thread's heap keeping its high mark.
    static std::once_flag uma_vez;
    // Setting the threshold by hand also stops glibc from raising it as large blocks are freed.
    // The setting belongs to the whole process, so one call serves all threads.
    std::call_once(uma_vez, [] { mallopt(M_MMAP_THRESHOLD, 1024 * 1024); });
}

QString texto_do_pdf(const QString& caminho) {
    preparar_poppler();
    try {
        std::unique_ptr<poppler::document> doc = abrir_pdf(caminho);
        if (!doc || doc->is_locked()) return {};
        QString texto;
        // Five pages are enough to judge whether a file has text, and keep the check quick on long
        // ones.
        const int n = std::min(doc->pages(), 5);
        for (int i = 0; i < n; ++i) {
            std::unique_ptr<poppler::page> p(doc->create_page(i));
            if (!p) continue;
            // poppler's byte array has no terminating zero, so the length is passed along.
            const poppler::byte_array b = p->text().to_utf8();
            texto += QString::fromUtf8(b.data(), qsizetype(b.size()));
        }
        return texto;
    } catch (...) {
        // An unreadable file looks like one without text. In the batch it then goes on to
        // aplicar_ocr, where an error is recorded with its message.
        return {};
    }
}

// More than 200 characters over the pages looked at; exactly 200 is still "no text". A page number
// or short stamp on a scan thus does not make it count as searchable.
bool tem_texto(const QString& caminho) { return contar_caracteres(texto_do_pdf(caminho).trimmed()) > 200; }

ResultadoOcr aplicar_ocr(const QString& entrada, const QString& saida, const QString& idioma, int dpi, int qualidade,
                         const Progresso& progresso) {
    const std::optional<QString> tesseract = tesseract_disponivel();
    if (!tesseract) throw Erro(SEM_TESSERACT);
    // Checked before any work, because the output is a new file built from the input and must not
    // replace it.
    verificar_saida_distinta({entrada}, saida);
    _preparar_limite_de_imagem();
    const QByteArray dados = ler_pdf(entrada);
    const QString nome = nome_base(entrada);
    // This document is opened just for the page count and dropped at once. A file that cannot be
    // opened fails here, before the temporary folder is made.
    const int total = abrir_para_renderizar(dados, nome)->pages();
    const QString idioma_ok = idioma.trimmed().isEmpty() ? QStringLiteral("por") : idioma.trimmed();

    const QString tmp = nova_pasta_temporaria();
    // Removes the folder on return and on exceptions alike. It is declared before montagem and so
    // destroyed after it, when nothing reads the page files any more.
    struct Limpeza {
        QString pasta;
        ~Limpeza() { QDir(pasta).removeRecursively(); }
    } limpeza{tmp};

    ResultadoOcr resultado;
    resultado.saida = saida;
    resultado.paginas = total;
    MontagemPdf montagem;

    const std::function<Leitor()> criar = [&] {
        // A poppler document or a QPDF object must not be used by several threads at once, so a
        // reader opens its own pair over the same bytes.
        Leitor l{abrir_para_renderizar(dados, nome), std::make_unique<QPDF>(), {}};
        try {
            l.pdf->setSuppressWarnings(true);
            // qpdf does not copy this buffer: dados has to outlive the readers.
            l.pdf->processMemoryFile("entrada", dados.constData(), size_t(dados.size()));
            l.paginas = QPDFPageDocumentHelper(*l.pdf).getAllPages();
        } catch (const std::exception&) {
            l.paginas.clear();  // poppler reads it: every page is rendered
        }
        return l;
    };
    const std::function<PaginaOcr(Leitor&, int)> fazer = [&](Leitor& leitor, int i) {
        std::unique_ptr<poppler::page> pagina(leitor.doc->create_page(i));
        if (!pagina) throw Erro(QStringLiteral("Não consegui ler a página %1 de %2.").arg(i + 1).arg(nome));
        PaginaOcr r;
        r.tamanho = tamanho_exibido(pagina.get());
        const double escala = _escala_segura(pagina.get(), dpi);
        std::optional<QByteArray> jpeg;
        // Index i means the same page in both libraries only if they count the same number of
        // pages. After a failed qpdf read the list is empty and the page is rendered. The target
        // is the scale after the cap, not the requested dpi.
        if (leitor.paginas.size() == size_t(total))
            jpeg = jpeg_inteiro(leitor.paginas[size_t(i)], r.tamanho.largura, r.tamanho.altura, escala * 72.0);
        if (!jpeg) jpeg = renderizar_jpeg(pagina.get(), escala, qualidade, ModoCor::Automatico).jpeg;
        // Page 7 becomes "p00007". A base name per page keeps engines working at the same time in
        // one folder from overwriting each other.
        const QString base = QDir(tmp).filePath(QStringLiteral("p%1").arg(i + 1, 5, 10, QChar('0')));
        const QString jpg = base + QStringLiteral(".jpg");
        gravar_arquivo(jpg, *jpeg);
        ExecucaoTesseract run = _rodar_tesseract(*tesseract, jpg, base, idioma_ok, i + 1);
        // Usually the chosen language's data is missing: English reads most of it. A
        // hung engine is not retried (it would hang again), nor English with English.
        if (!run.erro.isEmpty() && !run.estourou && idioma_ok != u"eng") {
            // The second attempt writes to the same base, so r.pdf is right either way. If it
            // fails too, the first error is the one reported, since it concerns the language the
            // user chose.
            if (_rodar_tesseract(*tesseract, jpg, base, QStringLiteral("eng"), i + 1).erro.isEmpty()) {
                run.erro.clear();
                r.ingles = true;
            }
        }
        const QString erro = run.erro;
        // Deleted before the error is thrown and before the page waits for delivery, so the folder
        // does not fill with pictures.
        QFile::remove(jpg);
        if (!erro.isEmpty()) throw Erro(QStringLiteral("O OCR falhou na página %1: %2").arg(i + 1).arg(erro));
        r.pdf = base + QStringLiteral(".pdf");
        // The engine's page gets its second deflate here, on the pool, not in the
        // writer on one thread after the last page.
        comprimir_pdf(r.pdf);
        return r;
    };
    const std::function<void(int)> antes = [&](int i) {
        progresso.passo(i + 1, total, QStringLiteral("OCR na página %1 de %2...").arg(i + 1).arg(total));
    };
    const std::function<void(int, PaginaOcr&)> entregar = [&](int i, PaginaOcr& p) {
        // The order of these calls is the page order of the output. Page numbers reported to the
        // user start at 1.
        montagem.adicionar_pagina_de(p.pdf, p.tamanho);
        if (p.ingles) resultado.paginas_em_ingles << (i + 1);
    };
    // One slow page must not idle the other engines: pages may run up to twice the
    // pool ahead of the next one delivered (each waits as a small file).
    em_ordem<Leitor, PaginaOcr>(total, nucleos(), criar, fazer, antes, entregar, 2 * nucleos());
    // false because comprimir_pdf already treated the page files. This must happen while the
    // temporary folder still exists.
    montagem.salvar(saida, false);
    return resultado;
}

ResultadoOcr aplicar_ocr_documento(const QString& entrada, const QString& saida, const QString& idioma, int dpi,
                                   int qualidade, const Progresso& progresso) {
    return aplicar_ocr(entrada, saida, idioma, dpi, qualidade, progresso);
}

ResultadoLoteOcr ocr_em_lote(const QString& pasta, const QString& pasta_saida, const QString& idioma, int dpi,
                             bool so_sem_texto, const Progresso& progresso) {
    const Colecao colecao = coletar_arquivos(pasta, {QStringLiteral(".pdf")}, true, true, progresso);
    const QStringList& arquivos = colecao.arquivos;
    if (arquivos.isEmpty()) throw Erro(QStringLiteral("Nenhum PDF encontrado nesta pasta."));
    if (!QDir().mkpath(pasta_saida))
        throw Erro(QStringLiteral("Não consegui criar a pasta de saída: %1").arg(pasta_saida));

    ResultadoLoteOcr r;
    // Counts the files found, so it also covers those later skipped or failed.
    r.total = int(arquivos.size());
    // The output folder is flat: a second "contrato.pdf" from another sub-folder gets
    // "(2)" instead of overwriting the first one's result.
    QSet<QString> usados;
    for (int i = 0; i < arquivos.size(); ++i) {
        const QString& arquivo = arquivos[i];
        const QString nome = nome_base(arquivo);
        const QString prefixo = QStringLiteral("[%1/%2] %3").arg(i + 1).arg(r.total).arg(nome);
        avisar(progresso, prefixo);
        // The try is inside the loop so that an error ends one file and not the batch.
        try {
            if (so_sem_texto && tem_texto(arquivo)) {
                r.pulados << nome;
                continue;
            }
            const QString base = nome_sem_extensao(arquivo) + QStringLiteral(" - pesquisavel");
            QString destino = QDir(pasta_saida).filePath(base + QStringLiteral(".pdf"));
            // The second "contrato.pdf" becomes "contrato - pesquisavel (2).pdf" and the third
            // gets "(3)". Only names given out in this run are compared, not files already in the
            // folder.
            for (int k = 2; usados.contains(QFileInfo(destino).absoluteFilePath()); ++k)
                destino = QDir(pasta_saida).filePath(QStringLiteral("%1 (%2).pdf").arg(base).arg(k));
            // Recorded before the OCR starts, so a name stays taken even if its file fails.
            usados.insert(QFileInfo(destino).absoluteFilePath());
            // Puts the file's prefix before the page messages. It captures by reference and is
            // used within this turn of the loop.
            const Progresso sub = [&](const QString& m) { avisar(progresso, prefixo + QStringLiteral(" — ") + m); };
            const ResultadoOcr o = aplicar_ocr(arquivo, destino, idioma, dpi, QUALIDADE_OCR_PADRAO, sub);
            // This list holds output paths, while the skipped, English and failed lists hold input
            // names.
            r.processados << destino;
            if (!o.paginas_em_ingles.isEmpty()) r.em_ingles << nome;
        } catch (const std::exception& e) {
            r.falhas << nome + QStringLiteral(": ") + mensagem_de(e);
        }
    }
    return r;
}

// The texts must match the screen's choices exactly, accents included; anything else means
// Portuguese. Tesseract reads "por+eng" as both languages together.
QString codigo_idioma(const QString& escolha) {
    if (escolha == u"Português + Inglês") return QStringLiteral("por+eng");
    if (escolha == u"Inglês") return QStringLiteral("eng");
    if (escolha == u"Espanhol") return QStringLiteral("spa");
    return QStringLiteral("por");
}

// Takes the digits at the start: "400 dpi" gives 400. No leading digits, a zero or a number too
// large for int gives 300.
int dpi_da_escolha(const QString& escolha) {
    const QString t = escolha.trimmed();
    qsizetype n = 0;
    while (n < t.size() && t[n].isDigit()) ++n;
    bool ok = false;
    const int v = t.left(n).toInt(&ok);
    return ok && v > 0 ? v : 300;
}

}  // namespace arquedoc
