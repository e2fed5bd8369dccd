#include "app/pastas.h"

#include "app/catalogo.h"
#include "comum/constantes.h"

#include <QDir>
#include <QFileInfo>

namespace arquedoc {

namespace {

// The audio a folder of recordings is searched for (the transcription's extensions).
const QStringList EXTENSOES_AUDIO_PASTA = {
    QStringLiteral(".opus"), QStringLiteral(".ogg"), QStringLiteral(".m4a"), QStringLiteral(".mp3"),
    QStringLiteral(".wav"),  QStringLiteral(".amr"), QStringLiteral(".aac"), QStringLiteral(".mp4"),
    QStringLiteral(".wma"),  QStringLiteral(".flac"), QStringLiteral(".3gp")};

}  // namespace

UsoPasta _usar_pasta(const QString& chave, const QString& pasta, const QString& origem_visivel,
                     const QString& observacao, const Progresso& progresso) {
    UsoPasta r;
    const EntradaCatalogo* entrada = entrada_catalogo(chave);
    QString pasta_limpa = pasta;
    while (pasta_limpa.size() > 1 && pasta_limpa.endsWith(QChar('/'))) pasta_limpa.chop(1);
    const QDir dir(pasta_limpa);
    QString saida_pasta;
    if (chave == u"transcrever") {
        const Colecao c = coletar_arquivos(pasta_limpa, EXTENSOES_AUDIO_PASTA, true, true, progresso);
        r.quantidade = int(c.arquivos.size());
        r.zips = c.zips;
        r.rotulo = QStringLiteral("%1 áudio(s)").arg(r.quantidade);
        saida_pasta = dir.filePath(QStringLiteral("Degravacoes"));
    } else if (chave.startsWith(QStringLiteral("xml_")) || chave == u"auditoria_rtc" || chave == u"comparativo_rtc" ||
               chave == u"prontidao_rtc" || chave == u"nfse" || chave == u"credito") {
        const Colecao c = coletar_arquivos(pasta_limpa, {QStringLiteral(".xml")}, true, true, progresso);
        r.quantidade = int(c.arquivos.size());
        r.zips = c.zips;
        r.rotulo = QStringLiteral("%1 XML").arg(r.quantidade);
        saida_pasta = dir.filePath(QStringLiteral("Planilhas"));
    } else if (chave == u"painel_falta") {
        r.quantidade = int(dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks).size());
        r.rotulo = QStringLiteral("%1 cliente(s)").arg(r.quantidade);
        saida_pasta = pasta_limpa;
    } else {
        const Colecao c = coletar_arquivos(pasta_limpa, {QStringLiteral(".pdf")}, true, true, progresso);
        r.quantidade = int(c.arquivos.size());
        r.zips = c.zips;
        r.rotulo = QStringLiteral("%1 PDF").arg(r.quantidade);
        saida_pasta = dir.filePath(QStringLiteral("OCR"));
    }
    const bool temporaria = eh_temporario(pasta_limpa);
    const QString nome_origem = nome_sem_extensao(origem_visivel.isEmpty() ? QStringLiteral("compactado") : origem_visivel);
    if (temporaria) {
        QString fim = QStringLiteral(" - OCR");
        if (chave == u"transcrever") fim = QStringLiteral(" - degravacoes");
        else if (chave.startsWith(QStringLiteral("xml_")) || chave.endsWith(QStringLiteral("_rtc"))) fim = QStringLiteral(" - notas");
        saida_pasta = QDir(pasta_downloads()).filePath(nome_origem + fim);
    }
    r.destino = saida_pasta;
    if (entrada && !entrada->sem_destino && (entrada->q_saida() == u".xlsx" || entrada->q_saida() == u".pdf")) {
        const QString resto = QStringLiteral(" - ") + entrada->q_sufixo() + entrada->q_saida();
        if (temporaria) {
            r.destino = QDir(pasta_downloads()).filePath(nome_origem + resto);
        } else {
            QString nome = QFileInfo(pasta_limpa).fileName();
            if (nome.isEmpty()) nome = QStringLiteral("resultado");
            QDir pai = QFileInfo(pasta_limpa).dir();
            const bool tem_pai = QFileInfo(pasta_limpa).absolutePath() != QFileInfo(pasta_limpa).absoluteFilePath();
            r.destino = (tem_pai ? pai : dir).filePath(nome + resto);
        }
    }
    r.texto_origem = (origem_visivel.isEmpty() ? pasta : origem_visivel) + QStringLiteral("   (") + r.rotulo + QChar(')');
    r.status = r.rotulo + QStringLiteral(" encontrado(s)");
    if (r.zips > 0) r.status += SEPARADOR + QStringLiteral("%1 compactado(s) lido(s) por dentro").arg(r.zips);
    if (!observacao.isEmpty()) r.status += SEPARADOR + observacao;
    return r;
}

}  // namespace arquedoc
