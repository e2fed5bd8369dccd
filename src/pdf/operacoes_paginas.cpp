/*
 * Copies, splits, rotates, reorders and rasterises the pages of one PDF, and renames files in bulk
 * by a pattern. Extraction and reordering both reduce their request to a list of 1-based page
 * numbers and hand it to copiar_paginas, which builds a new document; rotation changes the opened
 * document in place. Splitting and image export write numbered files into a folder and, once the
 * new set is complete, sweep out leftovers of earlier runs. Long loops call verificar_cancelamento
 * on each turn and report through progresso. PDF operations throw Erro for bad requests, while the
 * rename batch collects failures per file and goes on.
 */
#include "pdf/operacoes_paginas.h"

#include "comum/arquivos.h"
#include "comum/documentos.h"
#include "comum/erro.h"
#include "comum/execucao.h"
#include "comum/paginas.h"
#include "pdf/documento_pdf.h"
#include "pdf/imagem_pagina.h"
#include "pdf/ocr.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <poppler-document.h>
#include <poppler-image.h>
#include <poppler-page-renderer.h>
#include <poppler-page.h>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <set>

namespace arquedoc {

namespace {

// Reports on multiples of 20 only, since copying or turning one page is quick: a run of 45 pages
// reports at 20 and 40.
void a_cada_20(const Progresso& progresso, int n, int total) {
    if (n % 20 == 0) progresso.passo(n, total, QStringLiteral("Página %1 de %2...").arg(n).arg(total));
}

// A new document with those pages of `fonte` (1-based), in that order.
void copiar_paginas(QPDF& fonte, const std::vector<int>& lista, const QString& saida, const Progresso& progresso) {
    // These helpers point into fonte, and qpdf may fetch the streams of pages taken from another
    // document only when the new one is written. The caller must therefore keep fonte alive until
    // gravar_qpdf returns.
    std::vector<QPDFPageObjectHelper> paginas = paginas_qpdf(fonte);
    QPDF novo;
    novo.emptyPDF();
    QPDFPageDocumentHelper destino(novo);
    const int total = int(paginas.size());
    int feitas = 0;
    for (int n : lista) {
        verificar_cancelamento();
        // Page numbers start at 1 and the vector at 0, so page 1 is index 0. Nothing here checks
        // bounds: every number in lista must lie between 1 and the page count. The false appends
        // the page at the end, which keeps the order of lista.
        destino.addPage(paginas[size_t(n - 1)], false);
        a_cada_20(progresso, ++feitas, total);
    }
    gravar_qpdf(novo, saida, int(lista.size()));
}

// Files "<base><meio>NN.<ext>" in pasta that this run did not write.
void remover_antigos(const QString& pasta, const QString& base, const QString& meio, const QStringList& extensoes,
                     const QStringList& escritos) {
    // The base is escaped because a document name may hold pattern characters, as in "ata (1)".
    // Two or more digits are accepted so that both widths match: a run of 120 parts leaves "parte
    // 001", a later run of 12 writes "parte 01", and the old names are still recognised.
    const QRegularExpression padrao(QStringLiteral("^") + QRegularExpression::escape(base + meio) +
                                        QStringLiteral("\\d{2,}\\.(") + extensoes.join(QChar('|')) + QStringLiteral(")$"),
                                    QRegularExpression::CaseInsensitiveOption);
    std::set<QString> manter;
    // Compared by bare file name, as entryList returns names without their folder.
    for (const QString& e : escritos) manter.insert(QFileInfo(e).fileName());
    const QDir d(pasta);
    for (const QString& nome : d.entryList(QDir::Files)) {
        if (!padrao.match(nome).hasMatch() || manter.count(nome)) continue;
        QFile::remove(d.filePath(nome));
    }
}

}  // namespace

ResultadoExtracao extrair_paginas(const QString& entrada, const QString& saida, const QString& intervalo, bool remover,
                                  const Progresso& progresso) {
    verificar_saida_distinta({entrada}, saida);
    std::unique_ptr<QPDF> pdf = abrir_qpdf(entrada);
    const int total = int(paginas_qpdf(*pdf).size());
    std::vector<int> lista = interpretar_intervalo(intervalo, total);
    if (lista.empty()) throw Erro(QStringLiteral("Nenhuma página válida no intervalo informado."));
    if (remover) {
        // Turns the list into its complement: with 5 pages and {2, 4} named, lista becomes {1, 3,
        // 5}. The result is always in document order, whatever order the interval had; without
        // remover the order of the interval is kept.
        const std::set<int> tirar(lista.begin(), lista.end());
        lista.clear();
        for (int n = 1; n <= total; ++n)
            if (!tirar.count(n)) lista.push_back(n);
        if (lista.empty()) throw Erro(QStringLiteral("A remoção deixaria o documento sem nenhuma página."));
    }
    copiar_paginas(*pdf, lista, saida, progresso);
    return {saida, int(lista.size()), total};
}

ResultadoDivisao dividir_por_quantidade(const QString& entrada, const QString& pasta_saida, int por_arquivo,
                                        const Progresso& progresso) {
    // Zero or a negative count becomes one page per file, which also keeps the division below from
    // dividing by zero.
    por_arquivo = std::max(1, por_arquivo);
    std::unique_ptr<QPDF> pdf = abrir_qpdf(entrada);
    std::vector<QPDFPageObjectHelper> paginas = paginas_qpdf(*pdf);
    const int total = int(paginas.size());
    if (!QDir().mkpath(pasta_saida)) throw Erro(QStringLiteral("Não consegui criar a pasta %1.").arg(pasta_saida));
    ResultadoDivisao r;
    r.total_paginas = total;
    const QString base = nome_sem_extensao(entrada);
    // Rounds up so the last part takes the remainder: 10 pages by 4 give (10 + 3) / 4 = 3 parts,
    // holding indexes 0-3, 4-7 and 8-9.
    const int partes = (total + por_arquivo - 1) / por_arquivo;
    for (int k = 1; k <= partes; ++k) {
        verificar_cancelamento();
        progresso.passo(k - 1, partes, QStringLiteral("Gerando a parte %1...").arg(k));
        QPDF parte;
        parte.emptyPDF();
        QPDFPageDocumentHelper destino(parte);
        const int inicio = (k - 1) * por_arquivo, fim = std::min(total, k * por_arquivo);
        for (int i = inicio; i < fim; ++i) destino.addPage(paginas[size_t(i)], false);
        // The number is padded to two digits, or three from 100 parts on, so that sorting by name
        // follows the page order.
        const QString nome = QDir(pasta_saida).filePath(
            QStringLiteral("%1 - parte %2.pdf").arg(base).arg(k, partes >= 100 ? 3 : 2, 10, QChar('0')));
        gravar_qpdf(parte, nome, fim - inicio);
        r.arquivos << nome;
    }
    r.partes = partes;
    // Runs only after the last part is written: an exception in the loop leaves the earlier run's
    // files where they were.
    remover_antigos(pasta_saida, base, QStringLiteral(" - parte "), {QStringLiteral("pdf")}, r.arquivos);
    return r;
}

ResultadoGiro girar_paginas(const QString& entrada, const QString& saida, int graus, const QString& intervalo,
                            const Progresso& progresso) {
    if (graus != 90 && graus != -90 && graus != 180 && graus != 270)
        throw Erro(QStringLiteral("Ângulo inválido: use 90, -90 ou 180 graus."));
    verificar_saida_distinta({entrada}, saida);
    std::unique_ptr<QPDF> pdf = abrir_qpdf(entrada);
    std::vector<QPDFPageObjectHelper> paginas = paginas_qpdf(*pdf);
    const int total = int(paginas.size());
    std::vector<int> lista;
    if (intervalo.trimmed().isEmpty()) {
        for (int n = 1; n <= total; ++n) lista.push_back(n);
    } else {
        lista = interpretar_intervalo(intervalo, total);
    }
    // As a set, a page named twice is still turned once.
    const std::set<int> girar(lista.begin(), lista.end());
    for (int n = 1; n <= total; ++n) {
        // The true makes the angle relative to the rotation the page already has: a page shown at
        // 90 and turned by 90 ends at 180.
        verificar_cancelamento();
        // The display rotation only: the drawing itself is left as it is.
        if (girar.count(n)) paginas[size_t(n - 1)].rotatePage(graus, true);
        a_cada_20(progresso, n, total);
    }
    gravar_qpdf(*pdf, saida, total);
    return {saida, int(girar.size()), total};
}

ResultadoReordenacao reordenar_paginas(const QString& entrada, const QString& saida, const QString& nova_ordem,
                                       const Progresso& progresso) {
    if (nova_ordem.trimmed().isEmpty()) throw Erro(QStringLiteral("Informe a nova ordem das páginas."));
    verificar_saida_distinta({entrada}, saida);
    std::unique_ptr<QPDF> pdf = abrir_qpdf(entrada);
    const int total = int(paginas_qpdf(*pdf).size());
    std::vector<int> lista = interpretar_intervalo(nova_ordem, total);
    if (lista.empty()) throw Erro(QStringLiteral("Informe a nova ordem das páginas."));
    // Taken before the loop appends to lista, so it holds just the pages the user named. With 5
    // pages and {3, 1}, the final order is 3, 1, 2, 4, 5 and nao_citadas is 2.
    const std::set<int> citadas(lista.begin(), lista.end());
    int nao_citadas = 0;
    for (int n = 1; n <= total; ++n)
        if (!citadas.count(n)) {
            lista.push_back(n);
            ++nao_citadas;
        }
    copiar_paginas(*pdf, lista, saida, progresso);
    return {saida, total, nao_citadas};
}

ResultadoImagens exportar_imagens(const QString& entrada, const QString& pasta_saida, int dpi, const QString& formato,
                                  const QString& intervalo, const Progresso& progresso) {
    std::unique_ptr<poppler::document> doc = abrir_pdf(entrada);
    const int total = doc->pages();
    std::vector<int> lista;
    if (intervalo.trimmed().isEmpty()) {
        for (int n = 1; n <= total; ++n) lista.push_back(n);
    } else {
        lista = interpretar_intervalo(intervalo, total);
    }
    if (!QDir().mkpath(pasta_saida)) throw Erro(QStringLiteral("Não consegui criar a pasta %1.").arg(pasta_saida));
    _preparar_limite_de_imagem();
    // Anything other than PNG, in whatever case, is exported as JPEG.
    const bool png = formato.compare(QStringLiteral("PNG"), Qt::CaseInsensitive) == 0;
    const QString ext = png ? QStringLiteral("png") : QStringLiteral("jpg");
    const QString base = nome_sem_extensao(entrada);
    ResultadoImagens r;
    r.pasta = pasta_saida;
    int i = 0;
    for (int n : lista) {
        verificar_cancelamento();
        progresso.passo(i++, int(lista.size()), QStringLiteral("Página %1 de %2...").arg(n).arg(total));
        // create_page counts from 0 and hands over ownership; a null result means the page could
        // not be loaded.
        std::unique_ptr<poppler::page> p(doc->create_page(n - 1));
        if (!p) throw Erro(QStringLiteral("Não consegui ler a página %1 de %2.").arg(n).arg(nome_base(entrada)));
        const double escala = _escala_segura(p.get(), dpi);
        const QString nome =
            QDir(pasta_saida).filePath(QStringLiteral("%1 - pag %2.%3").arg(base).arg(n, 3, 10, QChar('0')).arg(ext));
        // The picture is written to a temporary file and takes its final name at concluir, so a
        // failure while drawing or writing does not leave a half-written picture under that name.
        SaidaSegura s(nome);
        if (png) {
            poppler::page_renderer pr;
            pr.set_render_hint(poppler::page_renderer::antialiasing, true);
            pr.set_render_hint(poppler::page_renderer::text_antialiasing, true);
            pr.set_paper_color(0xffffffff);
            pr.set_image_format(poppler::image::format_rgb24);
            // Turns pixels per point back into dpi for poppler. It equals the requested dpi unless
            // _escala_segura reduced a huge page; the PNG then records the resolution really used,
            // rounded.
            const double res = escala * 72.0;
            poppler::image img = pr.render_page(p.get(), res, res);
            if (!img.is_valid()) throw Erro(QStringLiteral("Não consegui desenhar a página %1.").arg(n));
            if (!img.save(QFile::encodeName(s.temporario()).toStdString(), "png", int(std::lround(res))))
                throw Erro(QStringLiteral("Não consegui gravar %1.").arg(nome_base(nome)));
            s.esperar_tamanho(QFileInfo(s.temporario()).size());
        } else {
            PixelsRgb px = renderizar_rgb(p.get(), escala);
            const QByteArray jpeg =
                codificar_jpeg_pixels(px.rgb.data(), px.largura, px.altura, std::ptrdiff_t(px.largura) * 3, 3, 90);
            QFile f(s.temporario());
            if (!f.open(QIODevice::WriteOnly) || f.write(jpeg) != jpeg.size())
                throw Erro(QStringLiteral("Não consegui gravar %1: %2").arg(nome_base(nome), f.errorString()));
            // Closing flushes what QFile still buffers and releases the handle before concluir
            // puts the file in place.
            f.close();
            s.esperar_tamanho(jpeg.size());
        }
        s.concluir();
        r.arquivos << nome;
    }
    r.paginas = int(r.arquivos.size());
    // Both extensions are swept whatever the current format, so exporting as JPEG also removes the
    // PNGs of an earlier run, and exporting a few pages removes the pictures of the others.
    remover_antigos(pasta_saida, base, QStringLiteral(" - pag "), {QStringLiteral("png"), QStringLiteral("jpg")},
                    r.arquivos);
    return r;
}

// Fills the placeholders, then secures the extension: "{n} - {nome}" with number 3 and "Ata.PDF"
// gives "03 - Ata.PDF". Only the last suffix counts as extension, so "a.tar.gz" has the name
// "a.tar" and the extension "gz".
QString nome_renomeado(const QString& arquivo, const QString& padrao, int numero, const QString& data) {
    const QFileInfo info(arquivo);
    const QString ext = info.suffix();
    QString novo = padrao;
    novo.replace(QStringLiteral("{n}"), QStringLiteral("%1").arg(numero, 2, 10, QChar('0')));
    novo.replace(QStringLiteral("{nome}"), info.completeBaseName());
    novo.replace(QStringLiteral("{data}"), data);
    novo.replace(QStringLiteral("{ext}"), ext);
    // Added only when missing, so a pattern ending in ".{ext}" does not get it twice.
    if (!ext.isEmpty() && !novo.endsWith(QChar('.') + ext, Qt::CaseInsensitive)) novo += QChar('.') + ext;
    // Done last so that substituted text is covered too. These characters are not allowed in
    // Windows file names, and replacing the slashes keeps the result a single name instead of a
    // path into another folder.
    for (const QChar c : QStringLiteral("\\/:*?\"<>|")) novo.replace(c, QChar('-'));
    return novo;
}

ResultadoRenomeacao renomear_em_lote(const QStringList& arquivos, const QString& padrao, int inicial,
                                     const QString& pasta_saida, bool copiar, const Progresso& progresso) {
    ResultadoRenomeacao r;
    r.total = int(arquivos.size());
    r.pasta = !pasta_saida.isEmpty() ? pasta_saida : arquivos.isEmpty() ? QString() : pasta_de(arquivos.first());
    // Read once, so a batch that runs past midnight carries one date throughout.
    const QString data = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    for (int i = 0; i < arquivos.size(); ++i) {
        verificar_cancelamento();
        const QString& velho = arquivos[i];
        // The number follows the position in the input, so a file that fails still uses up its
        // number.
        const QString novo = nome_renomeado(velho, padrao, inicial + i, data);
        const QString pasta = pasta_saida.isEmpty() ? pasta_de(velho) : pasta_saida;
        if (!QDir().mkpath(pasta)) {
            r.falhas << nome_base(velho) + QStringLiteral(": não consegui criar a pasta %1").arg(pasta);
            continue;
        }
        QString alvo = QDir(pasta).filePath(novo);
        // A file that already has its target name counts as done. This must come before
        // nome_livre, which would find the name taken by the file itself and add a counter.
        if (mesmo_arquivo(alvo, velho)) {
            r.arquivos << velho;
            continue;
        }
        // Taken names, also those given earlier in this batch, get a counter.
        alvo = nome_livre(alvo);
        progresso.passo(i + 1, r.total, QStringLiteral("[%1/%2] %3").arg(i + 1).arg(r.total).arg(QFileInfo(alvo).fileName()));
        QFile f(velho);
        bool ok;
        if (copiar) {
            ok = f.copy(alvo);
            if (ok) {
                QFile c(alvo);
                const QFileInfo info(velho);
                // QFile::copy does not promise to keep the times, so they are set on an open
                // handle. ReadWrite matters: WriteOnly alone would truncate the new copy to
                // nothing. If the file cannot be opened, the copy still counts as a success.
                if (c.open(QIODevice::ReadWrite)) {
                    c.setFileTime(info.lastModified(), QFileDevice::FileModificationTime);
                    c.setFileTime(info.lastRead(), QFileDevice::FileAccessTime);
                }
            }
        } else {
            ok = f.rename(alvo);
        }
        // One failure is noted and the batch continues; f still refers to the old path, so
        // exists() tells a vanished source from another error.
        if (!ok) {
            r.falhas << nome_base(velho) + QStringLiteral(": ") +
                            (f.exists() ? f.errorString() : QStringLiteral("arquivo não encontrado"));
            continue;
        }
        r.arquivos << alvo;
    }
    return r;
}

}  // namespace arquedoc
