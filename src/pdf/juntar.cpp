/*
 * Joins several PDFs into one and stamps sheet numbers on the pages. The three builders follow one
 * path: open the inputs, draw index or cover pages into a private folder and reopen them, copy
 * pages into an empty QPDF with acrescentar, then write bookmarks and file. An index prints sheet
 * numbers before the joined file exists, so the inputs are opened and counted first and
 * paginas_de_indice must agree with the loop that draws the rows. An input that fails to open is
 * noted with its reason and the work goes on; having none left is an error.
 */
#include "pdf/juntar.h"

#include "comum/arquivos.h"
#include "comum/erro.h"
#include "comum/execucao.h"
#include "comum/relatorio.h"
#include "pdf/certidao.h"
#include "pdf/documento_pdf.h"

#include <QDir>
#include <QFileInfo>
#include <qpdf/QPDFPageDocumentHelper.hh>

namespace arquedoc {

namespace {

// A source that opened, with its pages.
struct Origem {
    QString caminho;
    std::unique_ptr<QPDF> pdf;
    // At least 1 for every entry abrir_fontes returns, so each source takes up a sheet range in
    // the index.
    int paginas = 0;
};

// Opens every input once, before any layout; those that do not open are listed.
std::vector<Origem> abrir_fontes(const QStringList& arquivos, QStringList& ilegiveis, const Progresso& progresso) {
    // Sources come back in input order with the failed ones dropped, so an index into this vector
    // is not an index into arquivos.
    std::vector<Origem> r;
    for (int i = 0; i < arquivos.size(); ++i) {
        // Kept outside the try, so what it throws leaves the function instead of being listed as
        // an unreadable file.
        verificar_cancelamento();
        progresso.passo(i, int(arquivos.size()), QStringLiteral("Lendo %1...").arg(nome_base(arquivos[i])));
        try {
            Origem f;
            f.caminho = arquivos[i];
            f.pdf = abrir_qpdf(arquivos[i], true);
            f.paginas = int(paginas_qpdf(*f.pdf).size());
            // Thrown into the catch just below, so a PDF without pages is reported like one that
            // does not open. Left in, it would get an index row with no sheet of its own and a
            // bookmark with no page to point to.
            if (f.paginas == 0) throw Erro(QStringLiteral("o PDF não tem páginas"));
            r.push_back(std::move(f));
        } catch (const std::exception& e) {
            QString m = mensagem_de(e);
            ilegiveis << nome_base(arquivos[i]) + QStringLiteral(": ") + m;
        }
    }
    return r;
}

// The range includes both ends: folhas(5, 3) gives "fls. 5 a 7", and folhas(5, 1) gives just "fls.
// 5".
QString folhas(int primeira, int paginas) {
    QString t = QStringLiteral("fls. %1").arg(primeira);
    if (paginas > 1) t += QStringLiteral(" a %1").arg(primeira + paginas - 1);
    return t;
}

// Layout positions in tenths of a millimetre: a row that falls exactly on the break
// line stays on its page.
struct Indice {
    int topo;      // y of the first row of a further page
    int limite;    // rows start no lower than this
    int passo = 60;
};

// Appends all pages of fonte to the end of destino. With a marcadores list, one bookmark is added,
// on the first page copied; with nullptr, titulo is not used. Callers keep fonte alive until
// destino has been written, since qpdf may still read the copied streams from their source at that
// point.
void acrescentar(QPDF& destino, QPDF& fonte, std::vector<Marcador>* marcadores, const QString& titulo) {
    QPDFPageDocumentHelper d(destino);
    bool primeira = true;
    for (QPDFPageObjectHelper& p : paginas_qpdf(fonte)) {
        d.addPage(p, false);
        if (primeira && marcadores) {
            // The bookmark needs the page object that belongs to destino, so it is taken from the
            // end of destino after the copy; p still refers to the page in fonte.
            marcadores->push_back({titulo, paginas_qpdf(destino).back().getObjectHandle(), {}});
            primeira = false;
        }
    }
}

// Called before the output is written, so a job with nothing readable leaves no empty PDF behind.
// The message quotes at most the first eight reasons.
void exigir_paginas(int paginas, const QStringList& ilegiveis) {
    if (paginas > 0) return;
    throw Erro(QStringLiteral("Nenhum dos arquivos pôde ser lido:\n") + ilegiveis.mid(0, 8).join(QChar('\n')));
}

}  // namespace

// The rows beyond the first page are divided by demais, rounding up. With 39 and 42: 39 rows give
// 1 page, 40 give 1 + 42 / 42 = 2, 81 still give 2, and 82 give 1 + 84 / 42 = 3. Zero rows still
// count as one page; demais must be above zero.
int paginas_de_indice(int linhas, int primeira, int demais) {
    if (linhas <= primeira) return 1;
    return 1 + (linhas - primeira + demais - 1) / demais;
}

ResultadoJuncao juntar_pdfs(const QStringList& arquivos, const QString& saida, bool com_indice, const QString& titulo,
                            const Progresso& progresso) {
    // Checked before anything is opened: the sources are still in use while the output is written,
    // so it must not be one of them.
    verificar_saida_distinta(arquivos, saida);
    ResultadoJuncao r;
    r.arquivo = saida;
    r.documentos = int(arquivos.size());
    std::vector<Origem> fontes = abrir_fontes(arquivos, r.ilegiveis, progresso);
    PastaPrivada trabalho;
    QPDF saida_pdf;
    saida_pdf.emptyPDF();
    // Declared outside the block so that the index PDF stays open until gravar_qpdf has run.
    std::unique_ptr<QPDF> indice;
    if (com_indice && !fontes.empty()) {
        const int n = int(fontes.size());
        // These counts follow from the coordinates below. The first row is at 2790 - 100 - 70 =
        // 2620, and 39 rows end at 340; a further page starts at 2790, and 42 rows end exactly at
        // 330. Changing a start, the step or the limit means changing the counts too, or the
        // printed sheets no longer match.
        const int paginas_indice = paginas_de_indice(n, 39, 42);
        Relatorio rel;
        rel.nova_pagina();
        const double margem = 18, direita = 210 - margem;
        int y = 2970 - 180;  // tenths of a millimetre
        rel.texto(margem, y / 10.0, titulo, Fonte::Negrito, 15);
        y -= 100;
        rel.linha(margem, y / 10.0, direita, y / 10.0, 0.6);
        y -= 70;
        // Sheets are counted from the first index page. With a one-page index and sources of 2, 1
        // and 5 pages, the rows read "fls. 2 a 3", "fls. 4" and "fls. 5 a 9".
        int folha = paginas_indice + 1;
        for (int i = 0; i < n; ++i) {
            // Tested before drawing, so a new page is started only when a row is there to fill it.
            // A row at exactly 330 stays on the page; integer units keep that comparison exact.
            if (y < 330) {
                rel.nova_pagina();
                y = 2970 - 180;
            }
            const QString nome = nome_base(fontes[size_t(i)].caminho).left(70);
            rel.texto(margem, y / 10.0, QStringLiteral("%1.  %2").arg(i + 1, 2, 10, QChar('0')).arg(nome), Fonte::Normal, 10);
            rel.texto_direita(direita, y / 10.0, folhas(folha, fontes[size_t(i)].paginas), Fonte::Normal, 9, Cor::cinza(0.4));
            folha += fontes[size_t(i)].paginas;
            y -= 60;
        }
        const QString arq = QDir(trabalho.caminho()).filePath(QStringLiteral("indice.pdf"));
        rel.salvar(arq);
        indice = abrir_qpdf_confiavel(arq);
        // The index goes in first, as the sheet numbers assume, and gets no bookmark.
        acrescentar(saida_pdf, *indice, nullptr, {});
    }
    std::vector<Marcador> marcadores;
    for (size_t i = 0; i < fontes.size(); ++i) {
        verificar_cancelamento();
        progresso.passo(int(i) + 1, int(fontes.size()),
                        QStringLiteral("Juntando %1 de %2...").arg(i + 1).arg(fontes.size()));
        acrescentar(saida_pdf, *fontes[i].pdf, &marcadores, nome_base(fontes[i].caminho));
    }
    r.paginas = int(paginas_qpdf(saida_pdf).size());
    // Without a readable source no index was made either, so the error is raised here, before
    // bookmarks and file are written.
    exigir_paginas(fontes.empty() ? 0 : r.paginas, r.ilegiveis);
    escrever_marcadores(saida_pdf, marcadores);
    gravar_qpdf(saida_pdf, saida, r.paginas);
    return r;
}

// Every occurrence of each mark is replaced, and a format without marks is returned unchanged.
// "fls. {n} de {t}" with 3 and 12 gives "fls. 3 de 12".
QString texto_numeracao(const QString& formato, int numero, int total) {
    QString t = formato;
    t.replace(QStringLiteral("{n}"), QString::number(numero));
    t.replace(QStringLiteral("{t}"), QString::number(total));
    return t;
}

QString numerar_paginas(const QString& entrada, const QString& saida, const QString& formato, const QString& posicao,
                        int inicial, const Progresso& progresso) {
    verificar_saida_distinta({entrada}, saida);
    std::unique_ptr<QPDF> pdf = abrir_qpdf(entrada);
    std::vector<QPDFPageObjectHelper> paginas = paginas_qpdf(*pdf);
    const int total = int(paginas.size());
    Carimbador carimbo(*pdf);
    // Distance of the text from the page edges. Desenho measures from the bottom left, so the
    // lower positions use m as the height and the upper one uses v.altura - m.
    const double m = mm_para_pt(10);
    const Cor cor = Cor::cinza(0.15);
    for (int i = 0; i < total; ++i) {
        verificar_cancelamento();
        // Reports on pages 1, 11, 21 and so on, while cancellation is checked on every page.
        if (i % 10 == 0) progresso.passo(i + 1, total, QStringLiteral("Numerando %1 de %2...").arg(i + 1).arg(total));
        QPDFPageObjectHelper& p = paginas[size_t(i)];
        // Taken for each page, because sizes and rotations may differ within one file.
        const VistaPagina v = vista_pagina(p);
        const QString t = texto_numeracao(formato, inicial + i, total);
        Desenho d;
        using A = Desenho::Alinhamento;
        if (posicao == u"inferior-direita") d.texto(v.largura - m, m, t, Fonte::Normal, 9, cor, 1, A::Direita);
        else if (posicao == u"inferior-centro") d.texto(v.largura / 2, m, t, Fonte::Normal, 9, cor, 1, A::Centro);
        else if (posicao == u"superior-direita") d.texto(v.largura - m, v.altura - m, t, Fonte::Normal, 9, cor, 1, A::Direita);
        else d.texto(m, m, t, Fonte::Normal, 9, cor);
        carimbo.sobrepor(p, d);
    }
    gravar_qpdf(*pdf, saida, total);
    return saida;
}

ResultadoSeparadores montar_com_separadores(const QStringList& arquivos, const QString& saida,
                                            const QMap<QString, QString>& rotulos, const QString& prefixo,
                                            const Progresso& progresso) {
    verificar_saida_distinta(arquivos, saida);
    ResultadoSeparadores r;
    r.arquivo = saida;
    r.documentos = int(arquivos.size());
    PastaPrivada trabalho;
    QPDF saida_pdf;
    saida_pdf.emptyPDF();
    std::vector<Marcador> marcadores;
    std::vector<std::unique_ptr<QPDF>> abertos;  // kept open until the output is written
    for (int i = 0; i < arquivos.size(); ++i) {
        verificar_cancelamento();
        const QString& arq = arquivos[i];
        progresso.passo(i + 1, int(arquivos.size()), QStringLiteral("Documento %1 de %2...").arg(i + 1).arg(arquivos.size()));
        std::unique_ptr<QPDF> fonte;
        // Only the opening is guarded, and it comes before the cover is made: a file that fails
        // leaves neither a cover nor a bookmark, and later errors end the whole job.
        try {
            fonte = abrir_qpdf(arq, true);
        } catch (const std::exception& e) {
            // Its number stays taken: the others keep the numbers the petition cites.
            r.ilegiveis << nome_base(arq) + QStringLiteral(": ") + mensagem_de(e);
            continue;
        }
        // An absent or blank label falls back to the file name without its extension.
        QString rotulo = rotulos.value(arq).trimmed();
        if (rotulo.isEmpty()) rotulo = nome_sem_extensao(arq);
        // Padded to two digits from the position in arquivos: with the default prefix, the first
        // is "DOC. 01" and the twelfth "DOC. 12". If the second file fails, "DOC. 03" follows
        // "DOC. 01".
        const QString numero = QStringLiteral("%1 %2").arg(prefixo).arg(i + 1, 2, 10, QChar('0'));
        Relatorio capa;
        capa.nova_pagina();
        const double w = capa.largura(), h = capa.altura();
        capa.texto_centro(w / 2, h / 2 + 16, numero, Fonte::Negrito, 46);
        capa.linha(w / 2 - 40, h / 2 + 8, w / 2 + 40, h / 2 + 8, 1, Cor::cinza(0.7));
        // Relatorio places things in millimetres, but the wrapping width is given in points, hence
        // the conversion. The 60 leaves 30 mm free on each side; lines after the third are not
        // drawn.
        const QStringList linhas = capa.quebrar_linhas(rotulo, Fonte::Normal, 15, mm_para_pt(w - 60));
        for (int k = 0; k < std::min<int>(3, int(linhas.size())); ++k)
            capa.texto_centro(w / 2, h / 2 - 4 - 8 * k, linhas[k], Fonte::Normal, 15, Cor::cinza(0.3));
        const QString caminho_capa = QDir(trabalho.caminho()).filePath(QStringLiteral("capa%1.pdf").arg(i));
        capa.salvar(caminho_capa);
        std::unique_ptr<QPDF> capa_pdf = abrir_qpdf_confiavel(caminho_capa);
        // The bookmark goes on the cover sheet, so the document behind it is added without one.
        acrescentar(saida_pdf, *capa_pdf, &marcadores, numero + QStringLiteral(" — ") + rotulo.left(50));
        acrescentar(saida_pdf, *fonte, nullptr, {});
        abertos.push_back(std::move(capa_pdf));
        abertos.push_back(std::move(fonte));
    }
    // Counts the cover sheets as well as the documents' own pages.
    r.paginas = int(paginas_qpdf(saida_pdf).size());
    exigir_paginas(r.paginas, r.ilegiveis);
    escrever_marcadores(saida_pdf, marcadores);
    gravar_qpdf(saida_pdf, saida, r.paginas);
    return r;
}

ResultadoProcesso montar_processo(const QString& numero_processo, const QStringList& arquivos, const QString& destino,
                                  const OpcoesProcesso& opcoes, const Progresso& progresso) {
    verificar_saida_distinta(arquivos, destino);
    ResultadoProcesso r;
    r.arquivo = destino;
    r.documentos = int(arquivos.size());
    PastaPrivada trabalho;
    avisar(progresso, QStringLiteral("Preparando os documentos..."));
    // Pieces: PDFs as they are, pictures turned into one-page PDFs.
    QStringList pecas, origens;
    int k = 0;
    for (const QString& a : arquivos) {
        verificar_cancelamento();
        if (tem_extensao(a, QStringLiteral(".pdf"))) {
            pecas << a;
            origens << a;
            continue;
        }
        static const QStringList IMAGENS = {".jpg", ".jpeg", ".png", ".tif", ".tiff", ".heic", ".heif", ".webp", ".bmp"};
        bool imagem = false;
        for (const QString& e : IMAGENS) imagem = imagem || tem_extensao(a, e);
        if (!imagem) {
            r.ilegiveis << nome_base(a) + QStringLiteral(": tipo de arquivo não aceito no volume");
            continue;
        }
        if (!opcoes.imagem_para_pdf) {
            r.ilegiveis << nome_base(a) + QStringLiteral(": imagens ainda não entram no volume; converta-a em PDF antes");
            continue;
        }
        // The counter moves on even when the conversion fails, so no two pictures share a
        // temporary file.
        const QString pdf = QDir(trabalho.caminho()).filePath(QStringLiteral("tmp%1.pdf").arg(k++));
        try {
            // Cancelling during a conversion is passed on by the first handler; any other
            // exception only leaves this picture out.
            opcoes.imagem_para_pdf(a, pdf);
        } catch (const Interrompida&) {
            throw;
        } catch (const std::exception& e) {
            r.ilegiveis << nome_base(a) + QStringLiteral(": ") + mensagem_de(e);
            continue;
        }
        pecas << pdf;
        origens << a;
    }
    // Kept apart from r.ilegiveis until the names are translated, because abrir_fontes knows only
    // the paths in pecas. For a converted picture it would report something like "tmp0.pdf: ...".
    QStringList ilegiveis_pdf;
    std::vector<Origem> fontes = abrir_fontes(pecas, ilegiveis_pdf, progresso);
    // Reasons name the user's file, not the picture's temporary PDF.
    for (QString& l : ilegiveis_pdf)
        for (int i = 0; i < pecas.size(); ++i)
            if (l.startsWith(nome_base(pecas[i]) + QStringLiteral(": ")))
                l = nome_base(origens[i]) + l.mid(nome_base(pecas[i]).size());
    r.ilegiveis += ilegiveis_pdf;
    QStringList incluidos;
    // Runs parallel to fontes and gives the user's path for each source. A PDF given twice finds
    // its first entry both times, which names the same file.
    for (const Origem& f : fontes) incluidos << origens[int(pecas.indexOf(f.caminho))];
    if (fontes.empty())
        throw Erro(QStringLiteral("Nenhum dos arquivos pôde entrar no volume:\n") + r.ilegiveis.mid(0, 8).join(QChar('\n')));

    avisar(progresso, QStringLiteral("Montando capa e índice..."));
    const int n = int(fontes.size());
    int paginas_pecas = 0;
    for (const Origem& f : fontes) paginas_pecas += f.paginas;
    // As in juntar_pdfs, the counts mirror the drawing below: rows run from 2620 down to exactly
    // 340 on the first index page, which is 39, and from 2770 down to 370 on further ones, which
    // is 41.
    const int paginas_indice = paginas_de_indice(n, 39, 41);
    Relatorio rel;
    rel.nova_pagina();
    const double centro = 105;
    rel.texto_centro(centro, 257, opcoes.titulo, Fonte::Negrito, 18);
    double y = 245;
    rel.texto_centro(centro, y, QStringLiteral("Processo nº %1").arg(numero_processo), Fonte::Negrito, 13);
    if (!opcoes.parte.isEmpty()) {
        y -= 8;
        rel.texto_centro(centro, y, opcoes.parte, Fonte::Normal, 11);
    }
    y -= 14;
    // The sheet count on the cover is that of the pieces alone, without cover and index; r.folhas
    // counts everything.
    rel.texto_centro(centro, y, QStringLiteral("%1 documento(s)   ·   %2 folha(s)").arg(n).arg(paginas_pecas), Fonte::Normal, 9,
                     Cor::cinza(0.4));
    rel.nova_pagina();
    const double margem = 20, direita = 190;
    int yi = 2970 - 200;  // tenths of a millimetre
    rel.texto(margem, yi / 10.0, QStringLiteral("ÍNDICE DAS PEÇAS"), Fonte::Negrito, 13);
    yi -= 80;
    rel.linha(margem, yi / 10.0, direita, yi / 10.0, 0.7);
    yi -= 70;
    // One cover, then the index, then the first piece. With 40 pieces the index takes 2 pages, so
    // the first piece starts on sheet 4.
    int folha = 1 + paginas_indice + 1;
    std::vector<Marcador> marcadores;
    for (int i = 0; i < n; ++i) {
        if (yi < 340) {
            rel.nova_pagina();
            yi = 2970 - 200;
        }
        rel.texto(margem, yi / 10.0,
                  QStringLiteral("%1.  %2").arg(i + 1, 2, 10, QChar('0')).arg(nome_base(incluidos[i]).left(66)), Fonte::Normal,
                  10);
        rel.texto_direita(direita, yi / 10.0, folhas(folha, fontes[size_t(i)].paginas), Fonte::Normal, 9, Cor::cinza(0.4));
        folha += fontes[size_t(i)].paginas;
        yi -= 60;
    }
    const QString arq_capa = QDir(trabalho.caminho()).filePath(QStringLiteral("capa.pdf"));
    rel.salvar(arq_capa);

    avisar(progresso, QStringLiteral("Reunindo as peças..."));
    QPDF volume;
    volume.emptyPDF();
    std::unique_ptr<QPDF> capa = abrir_qpdf_confiavel(arq_capa);
    acrescentar(volume, *capa, nullptr, {});
    for (int i = 0; i < n; ++i) {
        verificar_cancelamento();
        acrescentar(volume, *fontes[size_t(i)].pdf, &marcadores, nome_base(incluidos[i]));
    }
    escrever_marcadores(volume, marcadores);
    const int total = int(paginas_qpdf(volume).size());
    // Numbering needs a finished file to read, so the volume is first saved without numbers.
    // numerar_paginas then writes destino, counting from 1 on the cover, which is the count the
    // index was laid out with.
    const QString sem_numero = QDir(trabalho.caminho()).filePath(QStringLiteral("semnumero.pdf"));
    gravar_qpdf(volume, sem_numero, total);

    avisar(progresso, QStringLiteral("Numerando as folhas..."));
    numerar_paginas(sem_numero, destino, opcoes.formato, opcoes.posicao, 1, progresso);
    r.folhas = total;
    // Comes after the numbering because the certificate is given destino as its result, and that
    // file must be complete by then.
    if (opcoes.certidao) {
        avisar(progresso, QStringLiteral("Gerando a certidão..."));
        // Only the documents that are in the volume are certified as its sources.
        r.certidao = gerar_certidao(
            QStringLiteral("Montagem de volume digital — processo ") + numero_processo, incluidos, {destino},
            {{QStringLiteral("Documentos reunidos"), QString::number(n)},
             {QStringLiteral("Folhas totais"), QString::number(total)},
             {QStringLiteral("Numeração"), opcoes.formato}},
            {},
            QStringLiteral("Volume montado com capa, índice das peças e numeração contínua de folhas. Os hashes acima "
                           "permitem verificar a integridade de cada documento de origem."));
    }
    return r;
}

}  // namespace arquedoc
