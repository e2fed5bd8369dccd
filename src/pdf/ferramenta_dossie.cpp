// The client dossier.
#include "ferramentas.h"
#include "comum/arquivos.h"
#include "comum/constantes.h"
#include "comum/erro.h"
#include "evidence/imagens.h"
#include "pdf/dossie.h"
#include "pdf/montagem.h"

#include <QFile>

namespace arquedoc {

namespace {

// An upright baseline RGB or grey JPEG goes in as its own bytes: re-encoding would
// only lose quality and time. It is still decoded whole, so a cut file is refused.
std::optional<ImagemPagina> jpeg_sem_reencode(const QString& imagem) {
    // The extension is a cheap first filter: other formats leave before the file is opened here.
    if (!tem_extensao(imagem, QStringLiteral(".jpg")) && !tem_extensao(imagem, QStringLiteral(".jpeg"))) return std::nullopt;
    try {
        const QByteArray nome = QFile::encodeName(imagem);
        // Truncation is made an error, since libvips by default tolerates a cut file and fills in
        // the missing part. Sequential access is enough because the pixels are read only once, top
        // to bottom.
        vips::VImage img = vips::VImage::new_from_file(
            nome.constData(), vips::VImage::option()->set("fail_on", VIPS_FAIL_ON_TRUNCATED)->set("access", VIPS_ACCESS_SEQUENTIAL));
        // The type is asked first because reading an absent field throws. The loader name reflects
        // the content and not the extension: a PNG renamed to .jpg is reported as "pngload" and
        // takes the general path.
        const char* leitor = img.get_typeof("vips-loader") ? img.get_string("vips-loader") : "";
        // A picture without the tag counts as 1, upright. Values 2 to 8 ask for a rotation or
        // mirroring that copying the bytes would not apply.
        const int orientacao = img.get_typeof(VIPS_META_ORIENTATION) ? img.get_int(VIPS_META_ORIENTATION) : 1;
        // Exactly three sRGB bands or one grey band pass; a four-band CMYK JPEG fails both tests
        // and is re-encoded.
        const bool cor = img.bands() == 3 && img.interpretation() == VIPS_INTERPRETATION_sRGB;
        const bool cinza = img.bands() == 1 && img.interpretation() == VIPS_INTERPRETATION_B_W;
        if (QByteArray(leitor) != "jpegload" || orientacao > 1 || img.format() != VIPS_FORMAT_UCHAR || !(cor || cinza))
            return std::nullopt;
        (void)img.avg();  // decodes every row
        ImagemPagina pagina;
        // Read only after the full decode above has succeeded, so the bytes of a cut file never
        // reach the page.
        pagina.jpeg = ler_arquivo(imagem, 512LL * 1024 * 1024);
        pagina.largura = img.width();
        pagina.altura = img.height();
        pagina.cinza = cinza;
        return pagina;
    } catch (const vips::VError&) {
        // libvips accumulates its messages in an error buffer; left there, this one would turn up
        // in the text of a later, unrelated error.
        vips_error_clear();
        return std::nullopt;  // the general path gives the message
    }
}

}  // namespace

// The picture upright, on white, as a one-page PDF of one point per pixel.
void imagem_para_pdf_dossie(const QString& imagem, const QString& pdf) {
    // Takes the shortcut when jpeg_sem_reencode accepts the file. Otherwise, including when it
    // failed to decode, the picture goes through abrir_imagem and is encoded again.
    if (std::optional<ImagemPagina> pronta = jpeg_sem_reencode(imagem)) {
        MontagemPdf m;
        // The page measures in points what the picture measures in pixels: 1654 by 2339 pixels
        // give a page of 1654 by 2339 points.
        m.adicionar_imagem(*pronta, {double(pronta->largura), double(pronta->altura)});
        m.gravar(pdf, nome_base(imagem), false);
        return;
    }
    // Stands outside the try, so an error raised while opening keeps its own message.
    vips::VImage img = abrir_imagem(imagem);
    try {
        VipsBlob* blob = nullptr;
        // libvips works lazily, so damage in the pixel data may surface only here, when encoding
        // pulls the whole picture through. That is why the catch below speaks of a damaged file.
        img.jpegsave_buffer(vips::VImage::option()->set("Q", 90)->set("strip", true)->set("buffer", &blob));
        size_t n = 0;
        const void* dados = vips_blob_get(blob, &n);
        ImagemPagina pagina;
        // QByteArray makes its own copy, which lets the blob be released on the next line.
        // Releasing it first would leave dados dangling.
        pagina.jpeg = QByteArray(static_cast<const char*>(dados), qsizetype(n));
        vips_area_unref(VIPS_AREA(blob));
        pagina.largura = img.width();
        pagina.altura = img.height();
        pagina.cinza = img.bands() == 1;
        MontagemPdf m;
        m.adicionar_imagem(pagina, {double(img.width()), double(img.height())});
        m.gravar(pdf, nome_base(imagem), false);
    } catch (const vips::VError&) {
        vips_error_clear();
        throw Erro(QStringLiteral("a imagem não pôde ser lida (arquivo danificado ou incompleto)"));
    }
}

// Connects the form to montar_dossie: montar gathers the client data and returns the call, with
// imagem_para_pdf_dossie passed in as the picture converter, and apresentar turns the result into
// a summary and a list of files to open.
Ferramenta ferramenta_dossie() {
    return declarar<ResultadoDossie>({
        .catalogo = {.chave = "dossie", .titulo = "Dossiê de cliente",
                     .subtitulo = "Reúne tudo do cliente num volume indexado por tipo de peça", .etiqueta = "DOSSIÊ",
                     .origem = "Documentos do cliente", .tipos = {{"Documentos", "*.pdf *.jpg *.jpeg *.png *.tif *.heic"}},
                     .sufixo = "dossie", .saida = ".pdf", .varios = true,
                     // A client may have one document so far.
                     .minimo_arquivos = 1},
        .cartao = {"anexos", "Dossiê de cliente", "Tudo do cliente num volume indexado"},
        .opcoes = {{.chave = "cliente", .rotulo = "Cliente:", .largura = 34},
                   {.chave = "documento", .rotulo = "Documento:", .largura = 20},
                   {.chave = "processo", .rotulo = "Processo:", .largura = 26},
                   {.chave = "certidao", .rotulo = "Gerar certidão com o hash de cada documento", .tipo = TipoOpcao::Marca,
                    .padrao = "sim"}},
        .notas = {"Os documentos são agrupados por natureza — procurações, contratos, peças processuais, comprovantes, "
                  "certidões, correspondência — pelo nome do arquivo. Nomeie os arquivos com clareza e o índice sai certo.",
                  "Sai um volume único com capa, índice por tipo com as folhas, numeração contínua e marcadores de "
                  "navegação."},
        .montar = [](const Pedido& p) -> ChamadaDe<ResultadoDossie> {
            // The keys must match those montar_dossie documents. Three of them are filled from the
            // form, and the form's "cliente" becomes "nome".
            QMap<QString, QString> dados;
            dados[QStringLiteral("nome")] = p.valor("cliente").trimmed();
            dados[QStringLiteral("documento")] = p.valor("documento").trimmed();
            dados[QStringLiteral("processo")] = p.valor("processo").trimmed();
            const bool certidao = p.marcado("certidao");
            const QStringList arquivos = p.arquivos;
            const QString destino = p.destino;
            return executar([=](Contexto& c) {
                return montar_dossie(arquivos, destino, dados, certidao, imagem_para_pdf_dossie, c.progresso());
            });
        },
        .apresentar = [](const ResultadoDossie& r, const Pedido&) -> std::optional<Apresentacao> {
            Apresentacao a;
            a.resumo = QStringLiteral("%1 documento(s) em %2 grupo(s)").arg(r.documentos).arg(r.tipos) + SEPARADOR +
                       QStringLiteral("%1 folha(s)").arg(r.folhas);
            if (!r.nao_incluidos.isEmpty()) {
                a.aviso = true;
                QStringList linhas;
                // The message shows at most eight names, so a large folder of unsupported files
                // does not flood it: with 11 left out, the first 8 appear.
                for (const QString& n : r.nao_incluidos.mid(0, 8)) linhas << QStringLiteral("• ") + n;
                a.resumo += QStringLiteral("\n\nFicaram de fora (só entram PDF e imagens):\n") + linhas.join(QChar('\n'));
            }
            a.abrir = Apresentacao::Abrir::Lista;
            a.arquivos = QStringList{r.arquivo};
            // The certificate joins the list only when one was produced; the volume comes first.
            if (r.certidao) a.arquivos << *r.certidao;
            a.titulo_lista = QStringLiteral("Dossiê montado");
            return a;
        },
    });
}

}  // namespace arquedoc
