/*
 * Takes one PDF through a chain of stages and delivers the result as saida. Each stage reads the
 * file named by atual, writes its own file in the private folder and then moves atual on to it, so
 * a skipped stage hands the same file to the next. What a stage did, or why it was skipped, goes
 * into r.etapas, which the certificate later prints. The order matters: reduction can cost the
 * text layer, so OCR may run a second time after it, and size and text are measured again on the
 * last file before the copy.
 */
#include "pdf/protocolo.h"

#include "comum/arquivos.h"
#include "comum/execucao.h"
#include "comum/erro.h"
#include "comum/numeros.h"
#include "comum/texto.h"
#include "pdf/certidao.h"
#include "pdf/ocr.h"
#include "pdf/otimizacao.h"
#include "pdf/pdfa.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace arquedoc {

// A missing Tesseract or Ghostscript does not stop the run: the stage is noted as not applied and
// the chain goes on. A result above the profile's limits is also delivered, so callers must look
// at conforme and not take a normal return as approval.
ResultadoProtocolo preparar_para_protocolo(const QString& entrada, const QString& saida, const PerfilTribunal& perfil,
                                           const QString& nome_perfil, bool aplicar_ocr, bool gerar_pdfa,
                                           bool gerar_certidao_final, const QString& idioma,
                                           const Progresso& progresso) {
    // These checks come before any work because the copy near the end writes to saida, and would
    // replace the source if both were the same file.
    verificar_saida_distinta({entrada}, saida);
    // Nor may the certificate, written last, land on the scan after all the work.
    if (gerar_certidao_final && mesmo_arquivo(entrada, sem_extensao(saida) + QStringLiteral(" - certidao.pdf")))
        throw Erro(QStringLiteral("O arquivo de saída não pode ser um dos arquivos de origem. Escolha outro nome."));
    if (!QFileInfo(entrada).isFile()) throw Erro(QStringLiteral("Arquivo não encontrado: %1").arg(entrada));

    // Stage files live in the run's private folder, never beside the user's files, and
    // go with it whatever happens.
    PastaPrivada trabalho;
    const QDir pasta(trabalho.caminho());
    const QString f_ocr = pasta.filePath(QStringLiteral("ocr.pdf"));
    const QString f_otimizado = pasta.filePath(QStringLiteral("otimizado.pdf"));
    const QString f_reocr = pasta.filePath(QStringLiteral("reocr.pdf"));
    const QString f_pdfa = pasta.filePath(QStringLiteral("pdfa.pdf"));

    ResultadoProtocolo r;
    r.arquivo = saida;
    // The order of calls is the order kept in r.etapas, and so the order shown in the certificate,
    // whose text says the stages were applied as listed.
    auto registrar = [&](const QString& etapa, const QString& descricao) { r.etapas.emplace_back(etapa, descricao); };

    // Measured on the source and kept, since atual soon names another file. It decides the first
    // OCR only; the text layer is judged afresh after the reduction.
    const bool tinha_texto = tem_texto(entrada);
    const bool tem_tesseract = tesseract_disponivel().has_value();
    // The file the next stage must read. It starts at the source, which is only read; a stage that
    // writes a new file has to update it, or its work is dropped from the result.
    QString atual = entrada;

    // Four outcomes, one note each: OCR wanted but no engine, OCR done, text already present
    // (whether OCR was wanted or not), and neither text nor a request.
    if (aplicar_ocr && !tinha_texto) {
        if (!tem_tesseract) {
            registrar(QStringLiteral("OCR"), QStringLiteral("não aplicado — Tesseract não instalado"));
        } else {
            const Progresso etapa = progresso.etapa(QStringLiteral("1/5 — Reconhecendo o texto (OCR)..."));
            const ResultadoOcr o = aplicar_ocr_documento(atual, f_ocr, idioma, 300, QUALIDADE_OCR_PADRAO, etapa);
            atual = f_ocr;
            r.ocr_aplicado = true;
            QString d = QStringLiteral("texto reconhecido e camada pesquisável criada");
            if (!o.paginas_em_ingles.isEmpty())
                d += QStringLiteral(" (em inglês: faltam os dados do idioma escolhido)");
            registrar(QStringLiteral("OCR"), d);
        }
    } else if (tinha_texto) {
        registrar(QStringLiteral("OCR"), QStringLiteral("não necessário — o documento já tem texto"));
    } else {
        registrar(QStringLiteral("OCR"), QStringLiteral("não solicitado"));
    }

    verificar_cancelamento();
    const ResultadoOtimizacao ot = otimizar_pdf(atual, f_otimizado, perfil, false,
                                                progresso.etapa(QStringLiteral("2/5 — Ajustando ao limite do tribunal...")));
    // intacto means the content was left alone, for one of two reasons: with ajustado it already
    // met the limit, without it no acceptable reduction was found. Only the last branch describes
    // a real reduction, with its resolution and quality.
    if (ot.intacto && ot.ajustado)
        registrar(QStringLiteral("Tamanho"), QStringLiteral("já estava dentro do limite — arquivo preservado"));
    else if (ot.intacto)
        registrar(QStringLiteral("Tamanho"),
                  QStringLiteral("não foi possível reduzir sem prejudicar a leitura — arquivo preservado (%1 KB)")
                      .arg(kb_inteiros(ot.original)));
    else
        registrar(QStringLiteral("Tamanho"), QStringLiteral("%1 KB reduzido para %2 KB (%3 dpi, qualidade %4)")
                                                 .arg(kb_inteiros(ot.original))
                                                 .arg(kb_inteiros(ot.bytes))
                                                 .arg(ot.dpi.value_or(0))
                                                 .arg(ot.qualidade.value_or(0)));
    // Moves on even when the optimizer reports intacto, so this relies on otimizar_pdf leaving a
    // file at f_otimizado in that case too.
    atual = f_otimizado;

    // Does not ask whether the first OCR ran: a document that arrived with its own text can lose
    // it in the reduction as well. An intact file has lost nothing and is skipped.
    if (aplicar_ocr && tem_tesseract && !ot.intacto) {
        // The count covers the whole document, not each page. With 199 characters the layer counts
        // as lost and is rebuilt; with 200 the file stays as it is.
        if (contar_caracteres(texto_do_pdf(atual).trimmed()) < 200) {
            const Progresso etapa = progresso.etapa(QStringLiteral("3/5 — Refazendo a camada de texto..."));
            // The optimizer's quality too: a better picture here would undo the reduction.
            const ResultadoOcr o = aplicar_ocr_documento(atual, f_reocr, idioma, ot.dpi.value_or(200),
                                                         ot.qualidade.value_or(QUALIDADE_OCR_PADRAO), etapa);
            atual = f_reocr;
            r.ocr_aplicado = true;
            const std::int64_t tamanho = QFileInfo(f_reocr).size();
            // The new layer adds bytes, so the limit is tested again. Going over it changes only
            // the note: the searchable file is kept and the user is told to split it.
            const bool estoura = !dentro_do_limite(perfil, tamanho, ot.paginas);
            QString d = estoura ? QStringLiteral("recriado após a compressão — o arquivo voltou a passar do limite. "
                                                 "Mantive o texto: use 'Dividir em partes' para protocolar")
                                : QStringLiteral("recriado após a compressão, que havia removido a camada");
            if (!o.paginas_em_ingles.isEmpty()) d += QStringLiteral(" (em inglês: faltam os dados do idioma escolhido)");
            registrar(QStringLiteral("Texto pesquisável"), d);
        }
    }

    // Comes after both OCR passes, so that what is converted already has its final pictures and
    // text.
    if (gerar_pdfa) {
        const Progresso etapa = progresso.etapa(QStringLiteral("4/5 — Convertendo para PDF/A..."));
        if (ghostscript_disponivel()) {
            converter_pdf_a(atual, f_pdfa, etapa);
            atual = f_pdfa;
            registrar(QStringLiteral("PDF/A"), QStringLiteral("convertido para PDF/A-2b"));
        } else {
            registrar(QStringLiteral("PDF/A"), QStringLiteral("não aplicado — Ghostscript não instalado"));
        }
    }

    // The last check runs on the finished file before it takes the final name:
    // nothing is under that name unless the chain got this far.
    progresso.etapa(QStringLiteral("5/5 — Conferindo página a página..."));
    // Checks whichever file the chain ended on, so growth from the second OCR or the PDF/A
    // conversion is counted. The page count and the whole-file flag are separate: a file may have
    // 0 pages above the limit and still fail.
    const VerificacaoPaginas v = verificar_paginas(atual, perfil);
    r.conforme = v.conforme;
    r.excedentes = int(v.excedentes.size());
    r.arquivo_excede = v.arquivo_excede;
    r.mb_arquivo = perfil.mb_arquivo;
    r.paginas = int(v.paginas.size());
    if (v.conforme)
        registrar(QStringLiteral("Conferência"), QStringLiteral("%1 página(s) dentro do limite").arg(r.paginas));
    else {
        QString d = QStringLiteral("ATENÇÃO: %1 página(s) ainda acima do limite").arg(r.excedentes);
        // "0 páginas acima" alone would hide why the file is refused.
        if (v.arquivo_excede)
            d += QStringLiteral(" — o arquivo inteiro passa de %1 MB").arg(numero_curto(perfil.mb_arquivo.value_or(0)));
        registrar(QStringLiteral("Conferência"), d);
    }

    // Asked of the final file rather than deduced from the stages, since a conversion may change
    // what can be extracted.
    r.pesquisavel = tem_texto(atual);
    registrar(QStringLiteral("Pesquisável"), r.pesquisavel ? QStringLiteral("sim") : QStringLiteral("NÃO — sem camada de texto"));
    r.kb = double(QFileInfo(atual).size()) / 1024.0;
    // Last point where a cancelled run can stop before anything is written under saida.
    verificar_cancelamento();
    copiar_arquivo_identico(atual, saida);

    if (gerar_certidao_final) {
        progresso.etapa(QStringLiteral("Gerando a certidão..."));
        // Copies the notes as they stand now; a stage registered below this line would not appear
        // in the certificate. The certificate also comes after the copy because it lists saida as
        // a result.
        Parametros parametros(r.etapas.begin(), r.etapas.end());
        r.certidao = gerar_certidao(
            QStringLiteral("Preparação de documento para protocolo — perfil ") + nome_perfil, {entrada}, {saida},
            parametros, {},
            QStringLiteral("Documento preparado para juntada em processo eletrônico. As etapas acima foram aplicadas "
                           "nesta ordem para preservar a legibilidade e a camada de texto. A conferência de tamanho foi "
                           "feita página a página, não pela média do arquivo."));
    }
    return r;
}

}  // namespace arquedoc
