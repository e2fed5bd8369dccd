/*
 * Assembles many PDFs and pictures into one volume with a cover, an index, bookmarks and numbered
 * sheets, and on request a certificate. Documents are sorted into groups and opened once on a few
 * threads, and those that cannot be read are left out and named on the cover. The index is laid
 * out twice by the same routine, first to count its pages and then to draw it, because the sheet
 * numbers it shows depend on its own length. Those numbers are fixed before the pages are merged,
 * so from then on a document that fails stops the whole job. The total is compared with the plan
 * before the volume is written and numbered.
 */
#include "pdf/dossie.h"

#include "comum/arquivos.h"
#include "comum/constantes.h"
#include "comum/erro.h"
#include "comum/execucao.h"
#include "comum/relatorio.h"
#include "comum/texto.h"
#include "pdf/certidao.h"
#include "pdf/classificacao_pecas.h"
#include "pdf/documento_pdf.h"
#include "pdf/juntar.h"
#include "pdf/paralelo.h"

#include <QDate>
#include <QDir>
#include <qpdf/QPDFPageDocumentHelper.hh>

namespace arquedoc {

namespace {

// Whole numbers keep the running height free of rounding, so counting and drawing break pages at
// the same rows. They are divided by 10 only when handed to the report.
constexpr int TOPO = 2770;    // tenths of a millimetre: 20 mm below the top edge
constexpr int LIMITE = 380;   // a document row starts no lower than 38 mm
// Left and right text edges in millimetres; on a sheet 210 wide both margins are 20.
constexpr double MARGEM = 20, DIREITA = 190;

// Inclusive range: first sheet 5 with 3 pages gives "fls. 5 a 7", with 1 page just "fls. 5".
QString folhas(int primeira, int paginas) {
    QString t = QStringLiteral("fls. %1").arg(primeira);
    if (paginas > 1) t += QStringLiteral(" a %1").arg(primeira + paginas - 1);
    return t;
}

// Lays out the index; with rel null it only counts its pages.
int desenhar_indice(Relatorio* rel, const std::vector<EntradaDossie>& itens) {
    // Starts at one, so even an empty list takes a page with the title. With a single group the
    // first page holds 45 rows (from 2590 down to 390) and a following page 48 (from 2770 down to
    // 420).
    int paginas = 1;
    if (rel) rel->nova_pagina();
    int y = TOPO;
    if (rel) rel->texto(MARGEM, y / 10.0, QStringLiteral("ÍNDICE"), Fonte::Negrito, 14);
    y -= 90;
    QString grupo;
    for (size_t i = 0; i < itens.size(); ++i) {
        // Tested before the group heading, so a heading stays on the page of its first document.
        // At exactly 380 a new group still begins here: heading at 350, row at 290.
        if (y < LIMITE) {
            ++paginas;
            if (rel) rel->nova_pagina();
            y = TOPO;
        }
        // Expects items of a group to stand together; a group that came back later would get a
        // second heading. A heading is not repeated when its group runs over to a new page.
        if (i == 0 || itens[i].tipo != grupo) {
            grupo = itens[i].tipo;
            y -= 30;
            if (rel) rel->texto(MARGEM, y / 10.0, grupo.toUpper(), Fonte::Negrito, 10, {0.12, 0.3, 0.6});
            y -= 60;
        }
        if (rel) {
            rel->texto(MARGEM + 5, y / 10.0, cortar(itens[i].nome, 74), Fonte::Normal, 9);
            rel->texto_direita(DIREITA, y / 10.0, folhas(itens[i].inicio, itens[i].paginas), Fonte::Normal, 9);
        }
        // Height changes happen outside the drawing conditions. Moving one inside would make the
        // counted pages differ from the drawn ones.
        y -= 50;
    }
    return paginas;
}

// Must stay exactly one page: the first document's sheet is worked out as one cover plus the
// index. Heights are measured from the bottom edge, hence the 297 minus something.
void capa(Relatorio& rel, const QMap<QString, QString>& dados, int documentos, int folhas_docs, const QStringList& motivos) {
    rel.nova_pagina();
    const Cor faixa{0.1, 0.14, 0.19}, branco{1, 1, 1};
    rel.retangulo(0, 297 - 60, 210, 60, &faixa);
    rel.texto(MARGEM, 297 - 34, QStringLiteral("DOSSIÊ"), Fonte::Negrito, 24, branco);
    const QString nome = dados.value(QStringLiteral("nome")).trimmed();
    rel.texto(MARGEM, 297 - 44, nome.isEmpty() ? QStringLiteral("Cliente") : nome, Fonte::Normal, 12, branco);
    double y = 297 - 78;
    const std::pair<const char*, const char*> campos[] = {{"Documento", "documento"}, {"Endereço", "endereco"},
                                                          {"Contato", "contato"},     {"Processo", "processo"},
                                                          {"Observações", "observacoes"}};
    for (const auto& [rotulo, chave] : campos) {
        const QString v = dados.value(QString::fromUtf8(chave)).trimmed();
        // An empty field takes no line, and the next one moves up into its place.
        if (v.isEmpty()) continue;
        rel.texto(MARGEM, y, QString::fromUtf8(rotulo) + QChar(':'), Fonte::Normal, 10, Cor::cinza(0.4));
        rel.texto(MARGEM + 28, y, cortar(v, 80), Fonte::Normal, 10);
        y -= 6;
    }
    y -= 6;
    rel.texto(MARGEM, y,
              QStringLiteral("%1 documento(s)").arg(documentos) + SEPARADOR + QStringLiteral("%1 folha(s)").arg(folhas_docs) +
                  SEPARADOR + QStringLiteral("montado em ") + QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy")),
              Fonte::Normal, 9, Cor::cinza(0.35));
    // What was given and is not in the volume is said in the volume itself.
    if (!motivos.isEmpty()) {
        y -= 10;
        rel.texto(MARGEM, y, QStringLiteral("Não incluídos neste volume (%1):").arg(motivos.size()), Fonte::Negrito, 9,
                  {0.6, 0.1, 0.1});
        // Lists reasons down to 30 mm and turns the last line that fits into a count. With no
        // client fields and 50 reasons, 37 are listed and the 38th line says "... e mais 13.",
        // which includes the one it replaces.
        for (qsizetype i = 0; i < motivos.size() && y > 30; ++i) {
            y -= 4.5;
            const bool ultimo_cabe = y - 4.5 > 30 || i + 1 == motivos.size();
            rel.texto(MARGEM + 3, y,
                      ultimo_cabe ? cortar(motivos[i], 110) : QStringLiteral("... e mais %1.").arg(motivos.size() - i),
                      Fonte::Normal, 8, Cor::cinza(0.3));
            if (!ultimo_cabe) break;
        }
    }
}

}  // namespace

// Takes one group name per document, in volume order. Only the group affects the layout, so names
// and page counts are left as fillers.
int paginas_do_indice_dossie(const QStringList& grupos_em_ordem) {
    std::vector<EntradaDossie> itens;
    for (const QString& g : grupos_em_ordem) itens.push_back({g, {}, {}, {}, 0, 1, {}});
    return desenhar_indice(nullptr, itens);
}

ResultadoDossie montar_dossie(const QStringList& arquivos, const QString& destino, const QMap<QString, QString>& dados_cliente,
                              bool gerar_certidao_final, const ImagemParaPdf& imagem_para_pdf, const Progresso& progresso) {
    if (arquivos.isEmpty()) throw Erro(QStringLiteral("Escolha ao menos um documento."));
    verificar_saida_distinta(arquivos, destino);
    ResultadoDossie r;
    r.arquivo = destino;

    // Groups in table order, then the rest; the given order within a group.
    QStringList grupos;
    for (const TipoDePeca& t : TIPOS_DE_PECA_DOSSIE()) grupos << t.grupo;
    grupos << OUTROS_DOCUMENTOS;
    std::vector<QStringList> por_grupo(size_t(grupos.size()));
    // The position in grupos is the slot in por_grupo, so the group classificar_peca gives has to
    // be one of the names listed above.
    for (const QString& a : arquivos) por_grupo[size_t(grupos.indexOf(classificar_peca(a)))] << a;

    avisar(progresso, QStringLiteral("Preparando os documentos..."));
    // Holds the converted pictures, the cover and the volume before numbering. Declared before
    // fontes and the volume, it is destroyed after the documents that may still read from it.
    PastaPrivada trabalho;
    // From here to the end of the function this name hides the font enum used by the drawing code
    // above.
    struct Fonte {
        EntradaDossie e;
        std::unique_ptr<QPDF> pdf;
    };
    // The open documents must live until the volume is written: pages copied by qpdf may take
    // their stream data from the source only at that point.
    std::vector<Fonte> fontes;
    static const QStringList IMAGENS = {".jpg", ".jpeg", ".png", ".bmp", ".tif", ".tiff", ".webp", ".heic", ".heif"};
    auto deixar = [&](const QString& a, const QString& motivo) {
        r.nao_incluidos << nome_base(a);
        r.motivos << nome_base(a) + QStringLiteral(": ") + motivo;
    };
    struct Pedaco {
        QString grupo, caminho;
        bool imagem = false;
    };
    std::vector<Pedaco> fila;
    for (size_t g = 0; g < por_grupo.size(); ++g)
        for (const QString& a : por_grupo[g]) {
            bool imagem = false;
            for (const QString& x : IMAGENS) imagem = imagem || tem_extensao(a, x);
            // Decided by extension alone, before opening. Files refused here never enter the
            // queue, so they do not count in the progress total.
            if (!imagem && !tem_extensao(a, QStringLiteral(".pdf"))) {
                deixar(a, QStringLiteral("só entram PDF e imagens"));
                continue;
            }
            fila.push_back({grupos[qsizetype(g)], a, imagem});
        }
    // Fingerprints, picture conversions and the first reading on a few threads; the
    // results arrive in volume order.
    struct Preparado {
        std::optional<Fonte> fonte;
        QString erro;
    };
    const QString pasta = trabalho.caminho();
    // One to four threads; hardware_concurrency may answer 0, hence the lower bound. The workers
    // only read fila and pasta and return their result, while fontes and the lists of left-out
    // files change in the last function.
    em_ordem<int, Preparado>(
        int(fila.size()), std::min(4, std::max(1, int(std::thread::hardware_concurrency()))), [] { return 0; },
        [&](int&, int i) {
            const Pedaco& p = fila[size_t(i)];
            Preparado r;
            try {
                Fonte f;
                f.e.tipo = p.grupo;
                f.e.nome = nome_base(p.caminho);
                f.e.caminho = p.caminho;
                // Taken from the file as given, not from the PDF made of a picture, because the
                // certificate speaks of the originals.
                f.e.hash = hash_arquivo(p.caminho);
                if (p.imagem) {
                    // The queue position keeps names apart: "foto.jpg" and "foto.png" at positions
                    // 0 and 3 become "0 - foto.pdf" and "3 - foto.pdf".
                    f.e.pdf = QDir(pasta).filePath(QStringLiteral("%1 - %2.pdf").arg(i).arg(nome_sem_extensao(p.caminho)));
                    imagem_para_pdf(p.caminho, f.e.pdf);
                } else {
                    f.e.pdf = p.caminho;
                }
                // Opened once, before the layout: the index lists only what is read.
                f.pdf = p.imagem ? abrir_qpdf_confiavel(f.e.pdf, true) : abrir_qpdf(f.e.pdf, true);
                // Counted on the same open document that is merged later, so the index and the
                // volume speak of the same pages.
                f.e.paginas = int(paginas_qpdf(*f.pdf).size());
                if (f.e.paginas == 0) throw Erro(QStringLiteral("o PDF não tem páginas"));
                r.fonte = std::move(f);
            } catch (const Interrompida&) {
                // Passed on before the general handler, which would otherwise record a
                // cancellation as one unreadable document and carry on.
                throw;
            } catch (const std::exception& e) {
                r.erro = mensagem_de(e);
            }
            return r;
        },
        [&](int i) {
            verificar_cancelamento();
            progresso.passo(i + 1, int(fila.size()), QStringLiteral("Preparando %1...").arg(nome_base(fila[size_t(i)].caminho)));
        },
        [&](int i, Preparado& r) {
            // Here r is the worker's result, while deixar still adds to the outer ResultadoDossie
            // it captured.
            if (r.fonte) fontes.push_back(std::move(*r.fonte));
            else deixar(fila[size_t(i)].caminho, r.erro);
        });
    if (fontes.empty()) {
        bool algum_legivel_tipo = false;
        // Tells "wrong kinds of file only" from "something could not be read" by the end of each
        // reason, so this text must match the one given to deixar above, letter by letter.
        for (const QString& m : r.motivos) algum_legivel_tipo = algum_legivel_tipo || !m.endsWith(QStringLiteral(": só entram PDF e imagens"));
        if (!algum_legivel_tipo) throw Erro(QStringLiteral("Nenhum documento pôde ser incluído — só entram PDF e imagens."));
        throw Erro(QStringLiteral("Nenhum documento legível.\n") + r.motivos.mid(0, 8).join(QChar('\n')));
    }

    avisar(progresso, QStringLiteral("Montando o índice..."));
    std::vector<EntradaDossie> itens;
    for (const Fonte& f : fontes) itens.push_back(f.e);
    r.paginas_indice = desenhar_indice(nullptr, itens);
    // The cover is sheet 1 and the index follows. With 2 index pages the first document starts at
    // sheet 4, and if it has 3 pages the next starts at 7.
    int folha = 2 + r.paginas_indice;
    QStringList com_documento;
    for (EntradaDossie& e : itens) {
        // Set only in itens, not in the copies inside fontes. Both lists keep the same order, so
        // index i means the same document in each.
        e.inicio = folha;
        folha += e.paginas;
        r.folhas += e.paginas;
        if (!com_documento.contains(e.tipo)) com_documento << e.tipo;
    }
    r.documentos = int(itens.size());
    r.tipos = int(com_documento.size());
    r.indice = itens;

    Relatorio rel;
    capa(rel, dados_cliente, r.documentos, r.folhas, r.motivos);
    // Drawn right after the cover from the same items that were counted, so this file has 1 +
    // paginas_indice pages.
    desenhar_indice(&rel, itens);
    const QString arq_capa = QDir(trabalho.caminho()).filePath(QStringLiteral("capa.pdf"));
    rel.salvar(arq_capa);

    avisar(progresso, QStringLiteral("Reunindo os documentos..."));
    QPDF volume;
    volume.emptyPDF();
    QPDFPageDocumentHelper paginas(volume);
    std::unique_ptr<QPDF> capa_pdf = abrir_qpdf_confiavel(arq_capa);
    for (QPDFPageObjectHelper& p : paginas_qpdf(*capa_pdf)) paginas.addPage(p, false);
    std::vector<Marcador> marcadores;
    QString grupo;
    for (size_t i = 0; i < fontes.size(); ++i) {
        verificar_cancelamento();
        if (i % 5 == 0) progresso.passo(int(i) + 1, int(fontes.size()), QStringLiteral("Documento %1 de %2...").arg(i + 1).arg(fontes.size()));
        try {
            bool primeira = true;
            for (QPDFPageObjectHelper& p : paginas_qpdf(*fontes[i].pdf)) {
                paginas.addPage(p, false);
                if (primeira) {
                    // The bookmark needs the page as it now stands in the volume, not the source's
                    // page object, so it is looked up after adding: the last page is the one just
                    // appended.
                    QPDFObjectHandle alvo = paginas_qpdf(volume).back().getObjectHandle();
                    // Group and document entries sit side by side on one level, and a group points
                    // to the first page of its first document.
                    if (i == 0 || itens[i].tipo != grupo) {
                        grupo = itens[i].tipo;
                        marcadores.push_back({grupo, alvo, {}});
                    }
                    marcadores.push_back({cortar(itens[i].nome, 60), alvo, {}});
                    primeira = false;
                }
            }
        } catch (const std::exception& e) {
            // The index already gave its sheets: a volume without this document would
            // shift every later sheet number.
            throw Erro(QStringLiteral("%1 deixou de ser lido durante a montagem (%2). O dossiê não foi gravado.")
                           .arg(itens[i].nome, mensagem_de(e)));
        }
    }
    escrever_marcadores(volume, marcadores);
    // The proof that index and volume agree: with 2 index pages and 7 document sheets there must
    // be 10 pages. A mismatch stops before destino is written.
    const int total = int(paginas_qpdf(volume).size());
    if (total != 1 + r.paginas_indice + r.folhas) throw Erro(QStringLiteral("O volume montado não tem as folhas do índice."));
    // Still without numbers, whatever its name on disk says: it is the input from which
    // numerar_paginas makes destino.
    const QString sem_numero = QDir(trabalho.caminho()).filePath(QStringLiteral("dossie__numerado.pdf"));
    gravar_qpdf(volume, sem_numero, total);

    avisar(progresso, QStringLiteral("Numerando as folhas..."));
    // The index counts the cover as sheet 1, so the numbers printed here have to start there as
    // well.
    numerar_paginas(sem_numero, destino, QStringLiteral("fls. {n}"), QStringLiteral("inferior-direita"), 1);

    if (gerar_certidao_final) {
        avisar(progresso, QStringLiteral("Gerando a certidão..."));
        const QString nome = dados_cliente.value(QStringLiteral("nome")).trimmed();
        QStringList origens;
        Parametros parametros;  // a list: two documents with the same label both keep their fingerprint
        // The certificate shows the first 24 characters of each fingerprint; the whole value stays
        // in r.indice.
        for (const EntradaDossie& e : itens) {
            origens << e.caminho;
            parametros.emplace_back(e.tipo + QStringLiteral(" — ") + e.nome,
                                    QStringLiteral("fls. %1 · SHA-256 ").arg(e.inicio) + e.hash.left(24) + QStringLiteral("..."));
        }
        r.certidao = gerar_certidao(QStringLiteral("Montagem de dossiê — ") + (nome.isEmpty() ? QStringLiteral("cliente") : nome),
                                    origens, {destino}, parametros, sem_extensao(destino) + QStringLiteral(" - certidao.pdf"),
                                    QStringLiteral("Dossiê montado a partir dos documentos relacionados, agrupados por natureza. "
                                                   "O hash de cada documento original consta acima."));
    }
    return r;
}

}  // namespace arquedoc
