/*
 * Turns recordings into time-stamped text and writes it as PDF or Markdown, for one file or a
 * whole folder. The audio is decoded, its speech stretches are joined and given to the engine, and
 * each segment's times are mapped back to the recording; when that yields no segments, the full
 * audio is tried. The model must be verified before the engine loads it, and a batch keeps the
 * verified path for its later files. A stop request is polled throughout and leaves a partial
 * result marked as cancelled.
 */
#include "evidence/transcricao.h"

#include "comum/arquivos.h"
#include "comum/constantes.h"
#include "comum/erro.h"
#include "comum/execucao.h"
#include "comum/relatorio.h"
#include "comum/texto.h"
#include "evidence/audio.h"
#include "evidence/motor_voz.h"
#include "pdf/certidao.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <optional>

namespace arquedoc {

const std::vector<ModeloTranscricao>& MODELOS_TRANSCRICAO() {
    static const std::vector<ModeloTranscricao> m = {
        {QStringLiteral("Rápido (tiny) — rascunho, 75 MB"), QStringLiteral("tiny"), 75},
        {QStringLiteral("Leve (base) — 145 MB"), QStringLiteral("base"), 145},
        {QStringLiteral("Bom (small) — recomendado, 480 MB"), QStringLiteral("small"), 480},
        {QStringLiteral("Melhor (medium) — 1,5 GB, bem mais lento"), QStringLiteral("medium"), 1500},
    };
    return m;
}

// Drops the fraction and shows hours only when there are some: 65.9 gives 01:05 and 3725 gives
// 01:02:05. Negative, infinite and NaN lengths give 00:00, which also keeps the cast to an integer
// defined.
QString tempo_transcricao(double segundos) {
    const long long t = segundos > 0 && std::isfinite(segundos) ? (long long)std::floor(segundos) : 0;
    const long long h = t / 3600, m = (t % 3600) / 60, s = t % 60;
    auto dois = [](long long v) { return QStringLiteral("%1").arg(v, 2, 10, QChar('0')); };
    return h > 0 ? dois(h) + QChar(':') + dois(m) + QChar(':') + dois(s) : dois(m) + QChar(':') + dois(s);
}

bool transcricao_disponivel() { return motor_voz_disponivel(); }

Colecao listar_audios(const QString& pasta, bool incluir_subpastas, const Progresso& progresso) {
    return coletar_arquivos(pasta, EXTENSOES_AUDIO, incluir_subpastas, true, progresso);
}

namespace {

// Two sources can stop the work: the caller's own control, which may be null, and the program-wide
// request.
bool parar_pedido(ControleTranscricao* controle) {
    return (controle && controle->cancelado.load()) || cancelamento_pedido();
}

// The speech stretches joined with a short pause between them, and where each
// stretch starts in the joined buffer and in the recording.
struct SoVoz {
    std::vector<float> amostras;
    std::vector<std::pair<double, double>> inicios;  // (joined, original) seconds, ascending
};

// A fifth of a second of silence, in samples.
constexpr int PAUSA_ENTRE_TRECHOS = TAXA_VOZ / 5;

// The stretches give sample indexes into `a`, end excluded, and must lie inside it. Speech at 2-5
// s and 10-12 s gives a joined buffer of 5.2 s, with the starts (0, 2) and (3.2, 10).
SoVoz juntar_trechos(const std::vector<float>& a, const std::vector<TrechoVoz>& trechos) {
    SoVoz r;
    for (const TrechoVoz& t : trechos) {
        if (!r.amostras.empty()) r.amostras.insert(r.amostras.end(), PAUSA_ENTRE_TRECHOS, 0.0f);
        // Recorded after the pause goes in, so the start points at the first speech sample and the
        // pause belongs to the stretch before it.
        r.inicios.push_back({double(r.amostras.size()) / TAXA_VOZ, double(t.inicio) / TAXA_VOZ});
        r.amostras.insert(r.amostras.end(), a.begin() + t.inicio, a.begin() + t.fim);
    }
    return r;
}

// Finds the last stretch starting at or before t and adds the offset into it. With starts (0, 2)
// and (3.2, 10), a joined 4.0 s becomes 10.8 s. A time inside the pause, such as 3.1, becomes 5.1,
// just past the end of the earlier stretch. The search relies on the starts being in ascending
// order.
double no_original(const SoVoz& v, double t) {
    auto it = std::upper_bound(v.inicios.begin(), v.inicios.end(), t,
                               [](double x, const std::pair<double, double>& p) { return x < p.first; });
    if (it == v.inicios.begin()) return t;
    --it;
    return it->second + (t - it->first);
}

}  // namespace

namespace {

// The model checked (or fetched) for a file; empty when a stop came during the download.
QString modelo_pronto(const QString& modelo, const Progresso& progresso) {
    avisar(progresso, QStringLiteral("Carregando o modelo de voz..."));
    // Only a stop is turned into an empty path; a failed download or checksum goes on to the
    // caller as an exception.
    try {
        return preparar_modelo_voz(modelo, progresso);
    } catch (const Interrompida&) {
        return {};
    }
}

// Expects a path from modelo_pronto, where empty means stopped. Errors from loading, decoding or
// the engine are not caught here: the batch records them for the file, while transcrever_audio
// lets them through.
ResultadoTranscricao transcrever_com_modelo(const QString& caminho, const QString& caminho_modelo, const QString& idioma,
                                            int nucleos, const Progresso& progresso, ControleTranscricao* controle,
                                            const QString& nome) {
    ResultadoTranscricao r;
    r.arquivo = caminho;
    r.nome = nome.isEmpty() ? nome_base(caminho) : nome;
    r.idioma = idioma;
    if (caminho_modelo.isEmpty()) {
        // Stopped while the model came down: nothing of this file was heard.
        r.duracao = duracao_do_audio(caminho);
        r.cancelado = true;
        return r;
    }
    // The engine lives for this call only, so the model's memory is released before the next file
    // of a batch.
    MotorVoz motor(caminho_modelo, nucleos);

    const double d = duracao_do_audio(caminho);
    avisar(progresso, QStringLiteral("Transcrevendo (%1 de áudio)...").arg(tempo_transcricao(d)));
    const std::vector<float> amostras = decodificar_audio(caminho);
    const double real = double(amostras.size()) / TAXA_VOZ;  // the decoded length: MP3 headers only estimate
    // The length read from the file comes first here because this value only feeds the progress
    // messages; the limits on segment times use the decoded length.
    const double referencia = d > 0 ? d : real;

    // Segments arrive one by one; the walk takes them as they come.
    bool parou = false;
    // Shared by both passes: voz is given when the times refer to the joined buffer, and null when
    // they already refer to the recording. Once a stop is seen, parou stays set, so later segments
    // are dropped and parar tells the engine to end.
    auto caminhar = [&](const SegmentoMotor& s, const SoVoz* voz) {
        if (parou || parar_pedido(controle)) {
            parou = true;
            return;
        }
        double ini = voz ? no_original(*voz, s.inicio) : s.inicio;
        double fim = voz ? no_original(*voz, s.fim) : s.fim;
        // The engine's windows are 30 s long: an end past the recording is not in it.
        ini = std::clamp(ini, 0.0, real);
        // Limited from the already clamped start, so a segment cannot end before it begins. In a
        // 42 s recording, a segment of 40-60 s is kept as 40-42 s.
        fim = std::clamp(fim, ini, real);
        const QString texto = s.texto.trimmed();
        if (!texto.isEmpty()) r.trechos.push_back({ini, fim, texto});
        // Reports at every fifth kept segment. Blank segments are not kept, so one that arrives
        // while the count is a multiple of five, zero included, reports again.
        if (r.trechos.size() % 5 == 0) {
            const double pos = std::min(fim, referencia);
            const int p = referencia > 0 ? int(std::clamp(pos / referencia * 100.0, 0.0, 100.0)) : 0;
            avisar(progresso, QStringLiteral("Transcrevendo... %1 de %2  (%3%)")
                                  .arg(tempo_transcricao(pos), tempo_transcricao(referencia))
                                  .arg(p));
        }
    };
    auto parar = [&] { return parou || parar_pedido(controle); };

    const std::vector<TrechoVoz> trechos = trechos_de_voz(amostras, 700);
    RespostaMotor resposta;
    // With no speech detected the engine is not run here; resposta stays empty and leads to the
    // pass over the full audio.
    if (!trechos.empty()) {
        const SoVoz voz = juntar_trechos(amostras, trechos);
        resposta = motor.transcrever(voz.amostras, idioma, [&](const SegmentoMotor& s) { caminhar(s, &voz); }, parar);
    }
    // The test looks at what the engine returned, not at the text kept, so segments holding only
    // blanks do not cause a second pass. A stop also leaves the list short or empty, and must not
    // start the work again.
    if (resposta.segmentos.empty() && !parar()) {
        avisar(progresso, QStringLiteral("Áudio abafado — repetindo sem o filtro de voz..."));
        r.trechos.clear();
        resposta = motor.transcrever(amostras, idioma, [&](const SegmentoMotor& s) { caminhar(s, nullptr); }, parar);
    }
    // The decoded length wins over the one read from the file, which is used only when nothing was
    // decoded.
    r.duracao = real > 0 ? real : d;
    // With an empty idioma the engine detects the language, and its answer replaces the request in
    // the result.
    if (!resposta.idioma.isEmpty()) r.idioma = resposta.idioma;
    r.vazio = r.trechos.empty();
    r.cancelado = parar_pedido(controle);
    return r;
}

}  // namespace

// The model is checked on each call, before the audio is touched; an empty path from a stop comes
// back as a cancelled result.
ResultadoTranscricao transcrever_audio(const QString& caminho, const QString& modelo, const QString& idioma,
                                       int nucleos, const Progresso& progresso, ControleTranscricao* controle,
                                       const QString& nome) {
    return transcrever_com_modelo(caminho, modelo_pronto(modelo, progresso), idioma, nucleos, progresso, controle, nome);
}

// Lays the page out from the top down, in millimetres measured from the bottom edge, so y shrinks
// with each line. The audio must still be at resultado.arquivo, since its hash is computed now and
// not during the transcription.
QString gerar_pdf_transcricao(const ResultadoTranscricao& resultado, const QString& destino, const QString& titulo,
                              const QString& modelo) {
    const double M = 18.0;
    Relatorio pdf;
    pdf.nova_pagina();
    const double L = pdf.largura(), A = pdf.altura();
    const Cor cinza = Cor::cinza(0.35);
    double y = A - M;
    pdf.texto(M, y, (titulo.isEmpty() ? QStringLiteral("DEGRAVAÇÃO DE ÁUDIO") : titulo).toUpper(), Fonte::Negrito, 14);
    y -= 7;
    const QString quando = QDateTime::currentDateTime().toString(QStringLiteral("dd/MM/yyyy 'às' HH:mm"));
    const QStringList cabecalho = {
        QStringLiteral("Arquivo: %1").arg(resultado.nome),
        QStringLiteral("Duração: %1").arg(tempo_transcricao(resultado.duracao)) + SEPARADOR +
            QStringLiteral("%1 trecho(s)").arg(resultado.trechos.size()) + SEPARADOR +
            QStringLiteral("idioma %1").arg(resultado.idioma),
        QStringLiteral("SHA-256 do áudio: %1").arg(hash_arquivo(resultado.arquivo)),
        QStringLiteral("Transcrito em %1 por %2 v%3, modelo %4").arg(quando, APP_NOME, VERSAO, modelo),
    };
    for (const QString& linha : cabecalho) {
        pdf.texto(M, y, cortar(linha, 120), Fonte::Normal, 8.5, cinza);
        y -= 4.2;
    }
    // Takes back the last step of the loop, so the rule is drawn 3 mm under the last header line.
    y += 4.2;
    y -= 3;
    pdf.linha(M, y, L - M, y, 0.7);
    y -= 7;

    const Cor azul{0.18, 0.43, 0.93};
    // The text column starts 18 mm right of the time stamp; on a page 210 mm wide that leaves 210
    // - 36 - 18 = 156 mm. It is converted because largura_pt measures in points.
    const double largura_texto_pt = mm_para_pt(L - 2 * M - 18);
    for (const TrechoTranscrito& t : resultado.trechos) {
        // Keeps a time stamp together with the first lines of its text: 22 mm hold four lines of
        // 4.8 mm.
        if (y < M + 22) {
            pdf.nova_pagina();
            y = A - M;
        }
        pdf.texto(M, y, QStringLiteral("[%1]").arg(tempo_transcricao(t.inicio)), Fonte::Negrito, 8, azul);
        QString linha;
        // Greedy wrapping: words join the line while it still fits, and the word that does not fit
        // opens the next one. Runs of white space, line breaks included, become single spaces.
        for (const QString& palavra : t.texto.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts)) {
            const QString tentativa = linha.isEmpty() ? palavra : linha + QChar(' ') + palavra;
            if (pdf.largura_pt(tentativa, Fonte::Normal, 9.5) <= largura_texto_pt) {
                linha = tentativa;
                continue;
            }
            pdf.texto(M + 18, y, linha, Fonte::Normal, 9.5);
            y -= 4.8;
            // A long segment may run over to another page; its time stamp is not repeated there.
            if (y < M) {
                pdf.nova_pagina();
                y = A - M;
            }
            linha = palavra;
        }
        // The loop prints a line only when the next word overflows it, so the last one is still
        // pending here.
        if (!linha.isEmpty()) {
            pdf.texto(M + 18, y, linha, Fonte::Normal, 9.5);
            y -= 4.8;
        }
        y -= 1.5;
    }
    // Independent of the cancelled notice below: a stop before any text was kept prints both.
    if (resultado.vazio) {
        pdf.texto(M, y, QStringLiteral("NENHUMA FALA RECONHECIDA NESTE ÁUDIO."), Fonte::Negrito, 10, {0.62, 0.38, 0.0});
        y -= 5.5;
        for (const QString& l : {QStringLiteral("Possíveis causas: gravação muito abafada ou distante, volume"),
                                 QStringLiteral("muito baixo, ruído de fundo dominante, ou o arquivo não contém fala."),
                                 QStringLiteral("Tente um modelo de qualidade maior antes de descartar o áudio.")}) {
            pdf.texto(M, y, l, Fonte::Normal, 9, cinza);
            y -= 4.2;
        }
        y -= 4;
    }
    if (resultado.cancelado) {
        y -= 4;
        pdf.texto(M, y, QStringLiteral("TRANSCRIÇÃO INTERROMPIDA PELO USUÁRIO — o áudio não foi processado até o fim."),
                  Fonte::Negrito, 9, {0.75, 0.1, 0.1});
        y -= 6;
    }
    y -= 4;
    // The closing notice takes 5 x 3.8 = 19 mm, so 24 mm above the margin keep it whole on one
    // page.
    if (y < M + 24) {
        pdf.nova_pagina();
        y = A - M;
    }
    for (const QString& l :
         {QStringLiteral("Transcrição automática, gerada por reconhecimento de fala executado na"),
          QStringLiteral("própria máquina. O texto pode conter erros, especialmente em nomes próprios,"),
          QStringLiteral("termos técnicos e trechos de fala sobreposta. Confira ouvindo o áudio antes"),
          QStringLiteral("de citar em peça processual. Este documento não substitui degravação oficial"),
          QStringLiteral("com fé pública, quando exigida pelo juízo.")}) {
        pdf.texto(M, y, l, Fonte::Italico, 7.5, Cor::cinza(0.4));
        y -= 3.8;
    }
    pdf.salvar(destino);
    return destino;
}

QString gerar_md_transcricao(const ResultadoTranscricao& resultado, const QString& destino, const QString& titulo) {
    QString md = QStringLiteral("# Degravação — %1\n\n").arg(titulo);
    // The two spaces before the line break are Markdown's forced break; without them the header
    // lines would run together.
    md += QStringLiteral("Arquivo: %1  \n").arg(resultado.nome);
    md += QStringLiteral("Duração: %1  \n").arg(tempo_transcricao(resultado.duracao));
    md += QStringLiteral("SHA-256: %1\n\n").arg(hash_arquivo(resultado.arquivo));
    for (const TrechoTranscrito& t : resultado.trechos)
        md += QStringLiteral("**[%1]** %2\n\n").arg(tempo_transcricao(t.inicio), t.texto);
    if (resultado.cancelado)
        md += QStringLiteral("**TRANSCRIÇÃO INTERROMPIDA PELO USUÁRIO — o áudio não foi processado até o fim.**\n");
    gravar_arquivo(destino, md.toUtf8());
    return destino;
}

// Returns one name for each input, in the same order, which the batch relies on when it indexes by
// file. Names are compared without case, so results do not overwrite each other where the file
// system ignores it. For a.mp3, a.wav and b.ogg the names are a.mp3, a.wav and b; two files called
// a.mp3 in different subfolders give a.mp3 and a.mp3 (2).
QStringList nomes_de_saida(const QStringList& arquivos) {
    QHash<QString, int> por_base;
    for (const QString& a : arquivos) ++por_base[nome_sem_extensao(a).toLower()];
    QStringList r;
    QHash<QString, int> usados;
    for (const QString& a : arquivos) {
        QString n = por_base.value(nome_sem_extensao(a).toLower()) > 1 ? nome_base(a) : nome_sem_extensao(a);
        const int vez = ++usados[n.toLower()];
        if (vez > 1) n += QStringLiteral(" (%1)").arg(vez);
        r << n;
    }
    return r;
}

// Throws only before the loop, when there is no audio or no output folder can be made. After that,
// an error in a file goes to falhas and the next file is tried.
ResultadoLoteTranscricao transcrever_em_lote(const QString& pasta, const QString& pasta_saida, const QString& modelo,
                                            const QString& idioma, int nucleos, const QStringList& formatos,
                                            bool incluir_subpastas, const Progresso& progresso,
                                            ControleTranscricao* controle, const QString& origem_visivel) {
    ResultadoLoteTranscricao r;
    r.pasta = pasta_saida;
    const Colecao audios = listar_audios(pasta, incluir_subpastas, progresso);
    if (audios.arquivos.isEmpty()) {
        QStringList exts;
        for (const QString& e : EXTENSOES_AUDIO) exts << e.mid(1);
        throw Erro(QStringLiteral("Nenhum arquivo de áudio encontrado nesta pasta.\n\nFormatos aceitos: ") +
                   exts.join(QStringLiteral(", ")));
    }
    // Done after the check for audio, so a folder without any leaves no output folder behind. An
    // existing folder counts as success.
    if (!QDir().mkpath(pasta_saida))
        throw Erro(QStringLiteral("Não foi possível criar a pasta de saída %1.").arg(QDir::toNativeSeparators(pasta_saida)));
    r.total = int(audios.arquivos.size());
    for (const QString& a : audios.arquivos) r.duracao_total += duracao_do_audio(a);
    // The visible names are used only when there is one for each file; otherwise bases.at(i) could
    // belong to another file or not exist.
    const QStringList bases = nomes_de_saida(audios.visiveis.size() == audios.arquivos.size() ? audios.visiveis : audios.arquivos);
    // The names must match exactly. With neither present, the files are still transcribed and
    // summarised, but nothing is written.
    const bool pdf = formatos.contains(QStringLiteral("PDF")), md = formatos.contains(QStringLiteral("Markdown"));
    QString modelo_verificado;

    for (int i = 0; i < r.total; ++i) {
        // Files not reached appear neither in the summary nor among the failures, so transcritos
        // plus the failures can be less than total.
        if (parar_pedido(controle)) break;
        const QString& caminho = audios.arquivos.at(i);
        const QString nome = nome_base(caminho);
        const QString rotulo = QStringLiteral("[%1/%2] %3").arg(i + 1).arg(r.total).arg(nome);
        const Progresso deste = Progresso([&progresso, rotulo, i, total = r.total](const QString& m) {
            progresso.passo(i + 1, total, rotulo + QStringLiteral(" — ") + m);
        });
        try {
            QString visivel = i < audios.visiveis.size() ? audios.visiveis.at(i) : nome;
            if (!origem_visivel.isEmpty()) visivel = origem_visivel + QChar('/') + visivel;
            // The wrapper counts as set even when the caller gave no progress, so an empty one is
            // passed on in that case.
            const Progresso p = progresso ? deste : Progresso{};
            // Checked once per batch (its fingerprint costs a read of the whole model);
            // loaded again for every file. A failed download fails this file only.
            QString caminho_modelo = modelo_verificado;
            if (caminho_modelo.isEmpty()) {
                caminho_modelo = modelo_pronto(modelo, p);
                // Stays empty when a stop interrupted the download, and is not reached when the
                // download throws; the next file, if one is tried, checks the model again.
                modelo_verificado = caminho_modelo;
            } else {
                avisar(p, QStringLiteral("Carregando o modelo de voz..."));
            }
            ResultadoTranscricao t = transcrever_com_modelo(caminho, caminho_modelo, idioma, nucleos, p, controle, visivel);
            const QString base = QDir(pasta_saida).filePath(bases.at(i));
            if (pdf)
                r.arquivos << gerar_pdf_transcricao(t, base + QStringLiteral(" - degravacao.pdf"),
                                                    QStringLiteral("Degravação — %1").arg(nome_sem_extensao(caminho)), modelo);
            if (md)
                r.arquivos << gerar_md_transcricao(t, base + QStringLiteral(" - degravacao.md"), nome_sem_extensao(caminho));
            // Reached only once the requested outputs are written. A file stopped halfway is
            // included, with its partial text, while one whose Markdown fails goes to the failures
            // although its PDF is already listed.
            r.resumo.push_back({nome, t.duracao, int(t.trechos.size()), t.vazio});
        } catch (const std::exception& e) {
            r.falhas << nome + QStringLiteral(": ") + cortar(mensagem_de(e), 140);
        }
    }
    r.transcritos = int(r.resumo.size());
    r.vazios = int(std::count_if(r.resumo.begin(), r.resumo.end(), [](const ResumoTranscricao& s) { return s.vazio; }));
    r.cancelado = parar_pedido(controle);
    if (progresso) progresso.passo(r.total, r.total, QStringLiteral("Transcrição terminada."));
    return r;
}

}  // namespace arquedoc
