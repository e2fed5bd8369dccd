// The client dossier on 300 documents (250 PDFs of 1-3 pages, 50 photos), numbering
// and certificate included, against `qpdf --empty --pages` merging the same 250 PDFs
// (the photos have no PDF for qpdf). Prints both times and the ratio.
#include "comum/relatorio.h"
#include "pdf/dossie.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <vips/vips8>

using namespace arquedoc;

namespace arquedoc {
// Declared by hand to be passed to montar_dossie as its image converter. The signature must stay
// equal to the definition's, or the program does not link.
void imagem_para_pdf_dossie(const QString& imagem, const QString& pdf);
}

int main(int, char** argv) {
    // libvips must be initialised before the images below are made; a non-zero result means it
    // failed.
    if (VIPS_INIT(argv[0])) return 1;
    QTemporaryDir d;
    const QStringList nomes = {"Contrato", "Procuração", "Recibo", "Petição", "Certidão", "RG", "Notificação", "Anexo"};
    QStringList arquivos, pdfs;
    for (int i = 0; i < 250; ++i) {
        Relatorio r;
        // i % 3 gives one, two or three pages in turn, 499 over the 250 files.
        for (int p = 0; p <= i % 3; ++p) {
            r.nova_pagina();
            r.texto(20, 270, QStringLiteral("Documento %1, página %2").arg(i).arg(p + 1), Fonte::Normal, 11);
        }
        // The eight names rotate and the number keeps the files distinct: i = 9 gives "Procuração
        // 009.pdf".
        const QString f = d.filePath(QStringLiteral("%1 %2.pdf").arg(nomes[i % nomes.size()]).arg(i, 3, 10, QChar('0')));
        r.salvar(f);
        arquivos << f;
        pdfs << f;
    }
    for (int i = 0; i < 50; ++i) {
        // Each photo is a 1600 x 1200 image with noise in the first band and two black bands.
        // Adding i shifts the noise level from one photo to the next.
        const QString f = d.filePath(QStringLiteral("foto %1.jpg").arg(i, 2, 10, QChar('0')));
        (vips::VImage::gaussnoise(1600, 1200) + double(i)).cast(VIPS_FORMAT_UCHAR).bandjoin({vips::VImage::black(1600, 1200), vips::VImage::black(1600, 1200)})
            .write_to_file(f.toUtf8().constData());
        arquivos << f;
    }
    QElapsedTimer t;
    t.start();
    QString etapa;
    qint64 inicio = 0;
    const ResultadoDossie r = montar_dossie(arquivos, d.filePath("dossie.pdf"), {{"nome", "Cliente"}}, true, imagem_para_pdf_dossie,
                                            [&](const QString& m) {
                                                // Turns progress messages into stage times.
                                                // Consecutive "Preparando" messages count as one
                                                // stage, and the per-document and per-page ones are
                                                // ignored, so their time stays with the stage
                                                // already open.
                                                if (m.startsWith("Preparando ") && etapa.startsWith("Preparando ")) return;
                                                if (m.startsWith("Documento ") || m.startsWith("Numerando p")) return;
                                                // A stage is printed when the next one begins; on
                                                // the first message there is nothing to close.
                                                if (!etapa.isEmpty())
                                                    std::printf("  %s %lld ms\n", etapa.toUtf8().constData(), t.elapsed() - inicio);
                                                etapa = m;
                                                inicio = t.elapsed();
                                            });
    // No message follows the last stage, so it is closed here.
    std::printf("  %s %lld ms\n", etapa.toUtf8().constData(), t.elapsed() - inicio);
    const qint64 nosso = t.elapsed();
    t.restart();
    QProcess q;
    // "--" ends the list of input files, and what follows is the output.
    q.start("qpdf", QStringList{"--empty", "--pages"} + pdfs + QStringList{"--", d.filePath("qpdf.pdf")});
    q.waitForFinished(-1);
    const qint64 par = t.elapsed();
    std::printf("dossiê: %d documentos, %d folhas em %lld ms; qpdf --empty --pages (250 PDFs): %lld ms; razão %.2f\n",
                r.documentos, r.folhas, nosso, par, double(nosso) / double(std::max<qint64>(par, 1)));
    return 0;
}
