/*
 * Turns the PDF of a scanned case file into Markdown: the whole file, optionally one or more files
 * per filing, an index and a quality report. The page texts are read first, after OCR when no page
 * has text, and the repeated frame lines are found over the whole file before pages are cleaned in
 * parallel. Folios, leftover frame and filings follow in sequence, since they depend on other
 * pages. The vector of PaginaProcesso, indexed from zero, carries the state between these steps,
 * and a change to a page's lines must be followed by avaliar, which refreshes what is derived from
 * them.
 */
#include "legal/processo_digitalizado.h"

#include "comum/arquivos.h"
#include "comum/constantes.h"
#include "comum/documentos.h"
#include "comum/erro.h"
#include "comum/execucao.h"
#include "comum/numeros.h"
#include "comum/sistema.h"
#include "legal/padroes.h"
#include "markdown/texto_por_pagina.h"
#include "pdf/imagem_pagina.h"
#include "pdf/ocr.h"
#include "pdf/paralelo.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>

#include <memory>
#include <poppler-document.h>
#include <poppler-page.h>

namespace arquedoc {

namespace {

const QString SEM_CAMADA = QStringLiteral(
    "Este PDF não tem camada de texto.\n\nPasse o OCR nele primeiro — a ferramenta de OCR em lote faz isso — e "
    "depois volte aqui.");

QString texto_de(const poppler::document& doc, int i) {
    std::unique_ptr<poppler::page> p(doc.create_page(i));
    // A page that cannot be created gives an empty text, so the list keeps one entry per page and
    // its indices stay aligned with the PDF.
    return p ? texto_da_pagina(*p) : QString();
}

// An empty set has mean 0, which also avoids a division by zero.
int media_inteira(double soma, int n) { return n > 0 ? int(arredondar_inteiro_par(soma / n)) : 0; }

// Every page's text, read on a pool of threads, each with its own document.
QStringList ler_paginas(const QString& entrada, int trabalhadores, const Progresso& progresso) {
    // The file is read once and the workers open their documents from this buffer. The lambdas
    // below hold it by reference, so it has to outlive their use.
    const QByteArray dados = ler_pdf(entrada);
    const QString nome = nome_base(entrada);
    const int total = abrir_pdf_em_memoria(dados, nome)->pages();
    QStringList textos;
    textos.reserve(total);
    const std::function<std::unique_ptr<poppler::document>()> criar = [&] { return abrir_pdf_em_memoria(dados, nome); };
    const std::function<QString(std::unique_ptr<poppler::document>&, int)> fazer =
        [](std::unique_ptr<poppler::document>& doc, int i) { return texto_de(*doc, i); };
    const std::function<void(int)> antes = [&](int i) {
        if ((i + 1) % 25 == 0)
            progresso.passo(i + 1, total, QStringLiteral("Lendo página %1 de %2...").arg(i + 1).arg(total));
    };
    // The text is appended without looking at the page number, so this relies on em_ordem
    // delivering in page order; otherwise textos[i] would belong to another page.
    const std::function<void(int, QString&)> entregar = [&](int, QString& t) { textos << t; };
    em_ordem<std::unique_ptr<poppler::document>, QString>(total, trabalhadores, criar, fazer, antes, entregar,
                                                          4 * trabalhadores);
    return textos;
}

// Texts of white space alone count as none. A single page with text is enough to skip OCR for the
// whole file.
bool tem_texto_algum(const QStringList& textos) {
    for (const QString& t : textos)
        if (!t.trimmed().isEmpty()) return true;
    return false;
}

// The content of one page, from its cleaned lines.
void avaliar(PaginaProcesso& p) {
    // These fields all derive from p.linhas, so the function runs after the page cleaning and
    // again when leftover frame lines are taken out. It does not touch p.peca.
    p.vazia = p.linhas.isEmpty();
    p.paragrafos = _juntar_paragrafos(p.linhas);
    const QualidadeTexto q = _qualidade_do_texto(p.linhas.join(QChar('\n')));
    p.qualidade = q.nota;
    p.palavras = q.palavras;
}

// The two blanks at the end of a line are a Markdown line break. With partes at 0, as for the
// complete file and for a filing in one block, the part line is left out.
QString cabecalho(const QString& titulo, const QString& processo, int inicial, int final_, const QString& arquivo,
                  int parte = 0, int partes = 0) {
    QStringList l;
    l << QStringLiteral("# ") + titulo << QString();
    l << QStringLiteral("**Processo:** %1  ").arg(processo);
    l << QStringLiteral("**Folhas:** %1 a %2  ").arg(inicial).arg(final_);
    l << QStringLiteral("**Origem:** %1  ").arg(arquivo);
    if (partes > 0) l << QStringLiteral("**Parte:** %1 de %2  ").arg(parte).arg(partes);
    l << QStringLiteral("**Convertido por:** %1 v%2").arg(APP_NOME, VERSAO) << QString() << QStringLiteral("---");
    return l.join(QChar('\n')) + QChar('\n');
}

QString corpo(const std::vector<PaginaProcesso>& paginas, const std::vector<int>& quais, bool tarjar) {
    QStringList pecas;
    std::optional<int> ultima;
    for (int i : quais) {
        const PaginaProcesso& p = paginas[size_t(i)];
        if (p.vazia) continue;
        // The mark is written when the folio changes, not per page: folios 12, 12 and 13 give one
        // mark for 12 and one for 13. Empty pages were skipped above and leave no mark.
        if (!ultima || *ultima != p.folha) {
            pecas << QStringLiteral("\n`[fls. %1]`\n").arg(p.folha);
            ultima = p.folha;
        }
        // This line break and the one from the join make the blank line between paragraphs, which
        // is where em_blocos cuts.
        for (const QString& par : p.paragrafos) pecas << par + QChar('\n');
    }
    const QString c = pecas.join(QChar('\n'));
    // Masking comes before any split, so em_blocos measures the text as it will be written.
    return tarjar ? tarjar_documentos(c) : c;
}

// The limit is in bytes of the written file, and an accented letter takes one QChar but two bytes
// in UTF-8.
qsizetype bytes_utf8(const QString& s) { return s.toUtf8().size(); }

// The body in blocks of at most `limite` bytes, cut between paragraphs.
QStringList em_blocos(const QString& c, qsizetype limite) {
    if (bytes_utf8(c) <= limite) return {c};
    QStringList blocos;
    QString atual;
    qsizetype tamanho = 0;
    bool vazio = true;
    for (const QString& par : c.split(QStringLiteral("\n\n"))) {
        const qsizetype t = bytes_utf8(par);
        // Blocks fill greedily. With a limit of 100 and paragraphs of 60, 30 and 50 bytes, the
        // first two make 92 with their separator, and 92 + 50 is over, so the third opens a new
        // block. Testing vazio first keeps an empty block from being stored when a paragraph is
        // itself larger than the limit; such a paragraph is not cut and forms its own block.
        if (!vazio && tamanho + t > limite) {
            blocos << atual;
            atual.clear();
            tamanho = 0;
            vazio = true;
        }
        if (!vazio) {
            atual += QStringLiteral("\n\n");
            tamanho += 2;
        }
        atual += par;
        tamanho += t;
        vazio = false;
    }
    if (!vazio) blocos << atual;
    return blocos;
}

// The number padded to two digits keeps filings with the same title apart and sorts their files in
// order: 3 and "Sentença" give "03 - Sentença.md". Punctuation such as a slash is dropped because
// it could not stand in a file name.
QString nome_da_peca(int i, const QString& titulo, int parte, int partes) {
    QString limpo;
    for (const QChar c : titulo)
        if (c.isLetterOrNumber() || c == QChar(' ') || c == QChar('-') || c == QChar('_')) limpo += c;
    // Trimmed after the cut, since cutting at 40 characters can leave a blank at the end.
    limpo = limpo.left(40).trimmed();
    QString n = QStringLiteral("%1 - %2").arg(i, 2, 10, QChar('0')).arg(limpo);
    if (partes > 1) n += QStringLiteral(" (parte %1)").arg(parte);
    return n + QStringLiteral(".md");
}

// Words under four letters are not looked up, so a line made of short words or digits counts as
// having no Portuguese. One common word is enough for the opposite answer.
bool sem_portugues(const QString& linha) {
    static const QRegularExpression palavra(QStringLiteral("[A-Za-z\\x{00C0}-\\x{00FF}]{4,}"));
    QRegularExpressionMatchIterator it = palavra.globalMatch(linha);
    while (it.hasNext())
        if (PALAVRAS_COMUNS.contains(it.next().captured(0).toLower())) return false;
    return true;
}

}  // namespace

QString pasta_do_processo(const QString& entrada) {
    // An input "autos.pdf" gives the folder "autos - markdown" beside it.
    return QDir(pasta_de(entrada)).filePath(nome_sem_extensao(entrada) + QStringLiteral(" - markdown"));
}

std::vector<int> _amostra_de_paginas(int paginas) {
    std::vector<int> r;
    if (paginas <= 30) {
        for (int i = 0; i < paginas; ++i) r.push_back(i);
        return r;
    }
    const int k = paginas / 30;
    // The whole-number step spreads the sample: 100 pages give a step of 3 and the pages 0, 3, ...
    // 87. Without the size test the loop would go on to 99 and return 34 pages.
    for (int i = 0; i < paginas && r.size() < 30; i += k) r.push_back(i);
    return r;
}

DeteccaoCamada _julgar_camada(const QStringList& textos, int paginas) {
    DeteccaoCamada d;
    d.paginas = paginas;
    d.amostra = int(textos.size());
    int analisadas = 0, ocr = 0;
    double soma = 0;
    for (const QString& t : textos) {
        const QualidadeTexto q = _qualidade_do_texto(t);
        // Too few words to score fairly: the page is counted as empty and kept out of the mean and
        // of the OCR share.
        if (q.palavras < 8) {
            ++d.vazias;
            continue;
        }
        ++analisadas;
        soma += q.nota;
        if (q.nota < 80) ++ocr;
    }
    if (analisadas == 0) {
        // With no page analysed the finding is carried by motivo, and the count of empty pages is
        // cleared; the other results keep their defaults.
        d.vazias = 0;
        d.motivo = QStringLiteral("sem camada de texto — precisa de OCR");
        return d;
    }
    d.analisadas = analisadas;
    d.qualidade = media_inteira(soma, analisadas);
    // p = ocr / analisadas against 0.15 and 0.85 in whole numbers: 3 of 20 is mixed.
    const bool de_15 = 20 * ocr >= 3 * analisadas, ate_85 = 20 * ocr <= 17 * analisadas;
    // Both limits belong to the mixed case: 17 of 20 gives 340 <= 340 and is still mixed, while 18
    // of 20 gives 360 and counts as fully scanned.
    d.misto = de_15 && ate_85;
    // The lower limit alone decides, so a mixed file is also reported as OCR.
    d.eh_ocr = de_15;
    d.proporcao_ocr = int(arredondar_inteiro_par(100.0 * ocr / analisadas));
    if (d.misto)
        d.motivo = QStringLiteral("arquivo misto: %1 de %2 páginas da amostra parecem digitalizadas (qualidade média %3%)")
                       .arg(ocr)
                       .arg(analisadas)
                       .arg(d.qualidade);
    else if (!ate_85)
        d.motivo = QStringLiteral("digitalizado — qualidade média do texto %1%").arg(d.qualidade);
    else
        d.motivo = QStringLiteral("documento nativo — qualidade média do texto %1%").arg(d.qualidade);
    return d;
}

DeteccaoCamada detectar_camada_ocr(const QString& caminho) {
    const std::unique_ptr<poppler::document> doc = abrir_pdf(caminho);
    const int n = doc->pages();
    QStringList textos;
    for (int i : _amostra_de_paginas(n)) textos << texto_de(*doc, i);
    // The judgement rests on the sampled texts, while n, the page count of the whole PDF, is
    // passed for the record.
    return _julgar_camada(textos, n);
}

// Turns the folios read page by page into a sequence that does not go down. Each reading is
// compared with the folio adopted before it, not with the raw one, so a single misreading does not
// spread: in 12, 345, 14 the 345 becomes 13 and the 14 is then accepted. Replaced readings go to
// corrigidas, with pages counted from 1, unless it is null.
std::vector<int> _folhas_adotadas(const std::vector<int>& lidas, std::vector<FolhaCorrigida>* corrigidas) {
    std::vector<int> f(lidas.size());
    for (std::size_t i = 0; i < lidas.size(); ++i) {
        const int r = lidas[i];
        if (i == 0) {
            f[i] = r;
            // A first reading too high ("vide fls. 345" on the first page) would push every
            // later folio up: it stands unless the next two stamps agree on lower folios.
            bool confirmada = lidas.size() < 3;
            // One of the next three readings at or a little above r is enough to confirm it, the
            // range widening by one per page. Lists of fewer than three count as confirmed, which
            // keeps lidas[2] below within bounds.
            for (std::size_t k = 1; k < std::min<std::size_t>(lidas.size(), 4) && !confirmada; ++k)
                confirmada = lidas[k] >= r && lidas[k] <= r + JANELA_FOLHAS + int(k);
            if (!confirmada && lidas[1] < r && lidas[2] >= lidas[1] && lidas[2] <= lidas[1] + JANELA_FOLHAS) {
                // Readings 345, 12, 13 and 14 give the first page folio 11, one below the second
                // stamp. The lower bound of 1 covers a second stamp that reads 1.
                f[i] = std::max(1, lidas[1] - 1);
                if (corrigidas) corrigidas->push_back({1, r, f[i]});
            }
            continue;
        }
        const int anterior = f[i - 1];
        bool aceita = r >= anterior && r <= anterior + JANELA_FOLHAS;
        // A real jump (pages missing from the copy) is confirmed by the next stamp.
        if (!aceita && r > anterior && i + 1 < lidas.size())
            aceita = lidas[i + 1] >= r && lidas[i + 1] <= r + JANELA_FOLHAS;
        // On the last page there is no next stamp to confirm a jump, so a reading beyond the
        // window is replaced there too.
        f[i] = aceita ? r : anterior + 1;
        if (!aceita && corrigidas) corrigidas->push_back({int(i) + 1, r, f[i]});
    }
    return f;
}

// Throws Erro when there is no text and no OCR engine, when OCR finds no text either, or when the
// output folder cannot be made.
ResultadoProcessoDigitalizado converter_processo_digitalizado(const QString& entrada, const QString& pasta_saida,
                                                  const OpcoesProcessoDigitalizado& opcoes, const Progresso& progresso) {
    const int trabalhadores = opcoes.trabalhadores > 0 ? opcoes.trabalhadores : nucleos();
    ResultadoProcessoDigitalizado r;
    r.pasta = pasta_saida;

    avisar(progresso, QStringLiteral("Verificando a camada de texto..."));
    // Not const, because the OCR branch below replaces the verdict reached on the original file.
    DeteccaoCamada deteccao = detectar_camada_ocr(entrada);
    verificar_cancelamento();

    avisar(progresso, QStringLiteral("Lendo as páginas..."));
    QStringList textos = ler_paginas(entrada, trabalhadores, progresso);
    PastaPrivada privada;
    if (!tem_texto_algum(textos)) {
        // A scan without a text layer is read here when the OCR engine is installed.
        if (!tesseract_disponivel()) throw Erro(SEM_CAMADA);
        const QString lido = QDir(privada.caminho()).filePath(QStringLiteral("ocr.pdf"));
        // The OCR copy goes to the private folder, so neither the input nor the output folder
        // receives it.
        aplicar_ocr(entrada, lido, QStringLiteral("por"), 300, QUALIDADE_OCR_PADRAO, progresso.etapa(QStringLiteral("OCR")));
        r.ocr_aplicado = true;
        avisar(progresso, QStringLiteral("Lendo as páginas..."));
        textos = ler_paginas(lido, trabalhadores, progresso);
        // OCR of blank pages yields nothing, and the conversion stops here. Past this point some
        // page has text, so total is at least 1 and front() and back() on the pages are valid.
        if (!tem_texto_algum(textos)) throw Erro(SEM_CAMADA);
        // Read by OCR here: scanned whatever the engine's clean text would suggest.
        deteccao.eh_ocr = true;
        deteccao.motivo = QStringLiteral("sem camada de texto — OCR aplicado na conversão");
    }
    r.eh_ocr = deteccao.eh_ocr;
    r.deteccao = deteccao.motivo;
    const int total = int(textos.size());
    r.paginas = total;

    avisar(progresso, QStringLiteral("Identificando cabeçalho, rodapé e carimbos..."));
    // This needs the raw texts of the whole file, since repetition shows only across pages. It
    // must come before the cleaning, which takes the skeletons as input.
    QStringList esqueletos = _linhas_repetidas(textos, opcoes.limiar_moldura, 5, trabalhadores);
    const Molduras molduras(esqueletos);

    // Both vectors get their full size before the workers start. Each task writes just the entries
    // of its own page, so no lock is needed and nothing may resize them meanwhile.
    std::vector<PaginaProcesso> paginas(static_cast<std::size_t>(total));
    std::vector<LinhasRemovidas> removidas(static_cast<std::size_t>(total));
    {
        const std::function<int()> criar = [] { return 0; };
        const std::function<int(int&, int)> fazer = [&](int&, int i) {
            PaginaProcesso& p = paginas[size_t(i)];
            p.pagina = i + 1;
            // Read from the raw text, because the cleaning removes stamps and loose numbers, and
            // the folio with them.
            p.folha_lida = _numero_da_folha(textos[i], i + 1);
            p.linhas = _limpar_pagina(textos[i], molduras, true, &removidas[size_t(i)]);
            avaliar(p);
            // Titles are looked for in the cleaned lines, so that court headers do not stand in
            // the way of a filing's opening.
            p.peca = _detectar_peca(p.linhas);
            return 0;
        };
        const std::function<void(int)> antes = [&](int i) {
            if ((i + 1) % 25 == 0)
                progresso.passo(i + 1, total, QStringLiteral("Limpando página %1 de %2...").arg(i + 1).arg(total));
        };
        // Nothing to hand over: the tasks have already stored their results in paginas and
        // removidas.
        const std::function<void(int, int&)> entregar = [](int, int&) {};
        em_ordem<int, int>(total, trabalhadores, criar, fazer, antes, entregar, 8 * trabalhadores);
    }
    // Added up after the parallel part, so the workers share no counter.
    for (const LinhasRemovidas& l : removidas) r.removidas += l;
    {
        std::vector<int> lidas;
        for (const PaginaProcesso& p : paginas) lidas.push_back(p.folha_lida);
        // Done in sequence, since an adopted folio depends on the one before it and on later
        // readings.
        const std::vector<int> folhas = _folhas_adotadas(lidas, &r.folhas_corrigidas);
        for (int i = 0; i < total; ++i) paginas[size_t(i)].folha = folhas[size_t(i)];
    }

    // Frame the page cleaning let through: a line without Portuguese repeated on most pages.
    {
        QHash<QString, int> contagem;
        QHash<QString, bool> portugues;
        for (const PaginaProcesso& p : paginas) {
            QSet<QString> vistas;
            for (const QString& l : p.linhas) {
                // A line repeated within one page counts once there, so a page cannot raise the
                // count by repeating itself.
                if (vistas.contains(l)) continue;
                vistas.insert(l);
                const QString e = _normalizar_para_comparacao(l);
                // A line of digits has an empty skeleton, and one or two letters would match
                // unrelated lines.
                if (e.size() < 3) continue;
                ++contagem[e];
                // One line with Portuguese in it keeps the skeleton: content is not lost.
                if (!sem_portugues(l)) portugues[e] = true;
            }
        }
        // Half the pages, but at least 5: a file of 7 pages needs 5 occurrences, one of 40 needs
        // 20.
        const int minimo = std::max(5, int(std::floor(total * 0.5)));
        QSet<QString> sobras;
        for (auto it = contagem.begin(); it != contagem.end(); ++it)
            if (it.value() >= minimo && !portugues.value(it.key())) sobras.insert(it.key());
        if (!sobras.isEmpty()) {
            avisar(progresso, QStringLiteral("Removendo moldura remanescente..."));
            for (PaginaProcesso& p : paginas) {
                const qsizetype antes = p.linhas.size();
                p.linhas.removeIf([&](const QString& l) { return sobras.contains(_normalizar_para_comparacao(l)); });
                if (p.linhas.size() == antes) continue;
                r.linhas_remanescentes += int(antes - p.linhas.size());
                // Paragraphs, score and empty flag came from the longer list of lines and must be
                // computed again. The title found earlier stays.
                avaliar(p);
            }
            QStringList novas = sobras.values();
            // A QSet has no fixed order; sorting makes the reported list the same on each run.
            novas.sort();
            esqueletos += novas;
        }
    }
    r.molduras = esqueletos;

    // Filings: a page with a title, or the first page, opens one.
    std::vector<PecaProcesso> pecas;
    // Splits the pages into consecutive filings, each page in exactly one. With a title only at
    // index 2 of five pages, the first filing takes 0 and 1 under the default title and the second
    // takes 2 to 4. Opening one at index 0 regardless is what makes pecas.back() valid.
    for (int i = 0; i < total; ++i) {
        const PaginaProcesso& p = paginas[size_t(i)];
        if (i == 0 || p.peca) pecas.push_back({p.peca.value_or(QStringLiteral("Início dos autos")), p.folha, p.folha, {}});
        pecas.back().paginas.push_back(i);
        pecas.back().folha_final = p.folha;
    }
    r.pecas = int(pecas.size());
    for (const PecaProcesso& p : pecas) r.titulos << p.titulo;

    QString processo = opcoes.processo.trimmed();
    // The number given in the options wins, then the first CNJ number in the raw text of the first
    // five pages, then the file name. Group 0 is asked for because the pattern captures none.
    if (processo.isEmpty()) processo = achar(textos.mid(0, 5).join(QChar('\n')), PADRAO_CNJ(), 0);
    if (processo.isEmpty()) processo = nome_sem_extensao(entrada);

    // The folder is made after the analysis, so a failure in the earlier steps leaves no empty
    // folder behind.
    if (!QDir().mkpath(pasta_saida))
        throw Erro(QStringLiteral("Não consegui criar a pasta de saída: %1").arg(pasta_saida));
    const QDir pasta(pasta_saida);
    const QString base = nome_sem_extensao(entrada), arquivo = nome_base(entrada);
    qint64 bytes = 0;
    // The output files are all written through here, which keeps r.arquivos in writing order and
    // makes bytes the total size behind r.kb.
    auto gravar = [&](const QString& nome, const QString& texto) {
        const QString caminho = pasta.filePath(nome);
        const QByteArray b = texto.toUtf8();
        gravar_arquivo(caminho, b);
        bytes += b.size();
        r.arquivos << caminho;
        return caminho;
    };

    avisar(progresso, QStringLiteral("Gravando o arquivo completo..."));
    std::vector<int> todas(static_cast<std::size_t>(total));
    for (int i = 0; i < total; ++i) todas[size_t(i)] = i;
    r.completo = gravar(base + QStringLiteral(" - completo.md"),
                        cabecalho(QStringLiteral("Processo ") + processo, processo, paginas.front().folha,
                                  paginas.back().folha, arquivo) +
                            corpo(paginas, todas, opcoes.tarjar));
    verificar_cancelamento();

    if (opcoes.dividir) {
        avisar(progresso, QStringLiteral("Separando as peças..."));
        // Widened before multiplying, so a large setting does not overflow int. The limit applies
        // to the body; the header comes on top.
        const qsizetype limite = qsizetype(opcoes.tamanho_maximo_kb) * 1024;
        for (std::size_t i = 0; i < pecas.size(); ++i) {
            const PecaProcesso& p = pecas[i];
            const QString c = corpo(paginas, p.paginas, opcoes.tarjar);
            // A filing with nothing but empty pages gets no file but keeps its number, so file
            // numbers can skip while still matching the rows of the index.
            if (c.trimmed().isEmpty()) continue;
            const QStringList blocos = em_blocos(c, limite);
            const int n = int(blocos.size());
            for (int k = 0; k < n; ++k) {
                // Each part repeats the header with the folio range of the whole filing, not of
                // the part.
                gravar(nome_da_peca(int(i) + 1, p.titulo, k + 1, n),
                       cabecalho(p.titulo, processo, p.folha_inicial, p.folha_final, arquivo, n > 1 ? k + 1 : 0,
                                 n > 1 ? n : 0) +
                           blocos[k]);
                ++r.arquivos_peca;
            }
        }
    }

    // Means over the pages with more than 10 words.
    auto media_de = [&](const std::vector<int>& quais) {
        double soma = 0;
        int n = 0;
        for (int i : quais)
            if (paginas[size_t(i)].palavras > 10) {
                soma += paginas[size_t(i)].qualidade;
                ++n;
            }
        // When no page qualifies the mean is 0, and the index shows 0% for that filing.
        return media_inteira(soma, n);
    };

    avisar(progresso, QStringLiteral("Montando o índice..."));
    {
        QStringList l;
        l << QStringLiteral("# Índice — Processo %1").arg(processo) << QString();
        l << QStringLiteral("**Origem:** %1  ").arg(arquivo) << QStringLiteral("**Páginas:** %1  ").arg(total);
        l << QStringLiteral("**Folhas:** %1 a %2  ").arg(paginas.front().folha).arg(paginas.back().folha);
        l << QStringLiteral("**Peças identificadas:** %1").arg(pecas.size()) << QString();
        l << QStringLiteral("| # | Peça | Folhas | Páginas | Qualidade média |") << QStringLiteral("|---|---|---|---|---|");
        for (std::size_t i = 0; i < pecas.size(); ++i) {
            const PecaProcesso& p = pecas[i];
            l << QStringLiteral("| %1 | %2 | %3 a %4 | %5 | %6% |")
                     .arg(int(i) + 1, 2, 10, QChar('0'))
                     .arg(p.titulo)
                     .arg(p.folha_inicial)
                     .arg(p.folha_final)
                     .arg(p.paginas.size())
                     .arg(media_de(p.paginas));
        }
        r.indice = gravar(base + QStringLiteral(" - indice.md"), l.join(QChar('\n')) + QChar('\n'));
    }

    avisar(progresso, QStringLiteral("Avaliando a qualidade do reconhecimento..."));
    {
        std::vector<int> ruins, vazias;
        for (int i = 0; i < total; ++i) {
            const PaginaProcesso& p = paginas[size_t(i)];
            // The two lists cannot overlap: a page of 10 words goes to vazias whatever its score,
            // and one of 11 words goes to ruins if it scores below 70.
            if (p.palavras > 10 && p.qualidade < 70) ruins.push_back(i);
            if (p.palavras <= 10) vazias.push_back(i);
        }
        r.paginas_ruins = int(ruins.size());
        r.paginas_vazias = int(vazias.size());
        r.qualidade_media = media_de(todas);
        const LinhasRemovidas& rem = r.removidas;
        // Lines dropped by the page cleaning plus those of the leftover pass, so the total equals
        // the sum of the table of reasons further down.
        const int removidas_total = rem.total() + r.linhas_remanescentes;
        QStringList l;
        l << QStringLiteral("# Qualidade do reconhecimento — %1").arg(processo) << QString();
        l << QStringLiteral("**Camada de texto:** %1  ").arg(r.deteccao);
        l << QStringLiteral("**Páginas:** %1  ").arg(total);
        l << QStringLiteral("**Qualidade média:** %1%  ").arg(r.qualidade_media);
        l << QStringLiteral("**Páginas com reconhecimento ruim:** %1  ").arg(r.paginas_ruins);
        l << QStringLiteral("**Páginas quase sem texto:** %1  ").arg(r.paginas_vazias);
        l << QStringLiteral("**Linhas removidas na limpeza:** %1  ").arg(removidas_total);
        l << QStringLiteral("**Folhas corrigidas:** %1").arg(r.folhas_corrigidas.size()) << QString();
        l << QStringLiteral("As páginas quase sem texto costumam ser manuscritas, carimbos ou imagens — o reconhecimento "
                            "não as lê, e elas passam despercebidas se ninguém avisar. As de qualidade baixa valem "
                            "repassar o OCR em resolução maior.")
          << QString();
        if (!ruins.empty()) {
            l << QStringLiteral("## Páginas de qualidade baixa") << QString();
            l << QStringLiteral("| Página | Folha | Qualidade | Palavras |") << QStringLiteral("|---|---|---|---|");
            // The table stops at 200 rows to keep the report readable; the count near the top
            // still covers the full list. The other two page tables do the same.
            for (std::size_t k = 0; k < std::min<std::size_t>(200, ruins.size()); ++k) {
                const PaginaProcesso& p = paginas[size_t(ruins[k])];
                l << QStringLiteral("| %1 | %2 | %3% | %4 |")
                         .arg(p.pagina)
                         .arg(p.folha)
                         .arg(formatar_ponto(p.qualidade, 1))
                         .arg(p.palavras);
            }
            l << QString();
        }
        if (!r.folhas_corrigidas.empty()) {
            l << QStringLiteral("## Folhas corrigidas") << QString();
            l << QStringLiteral("A folha lida nestas páginas ficava abaixo da anterior ou saltava para longe sem que a "
                                "página seguinte confirmasse o salto (uma remissão como \"vide fls. 345\" lida como "
                                "carimbo). Adotou-se a folha anterior mais um; confira no PDF.")
              << QString();
            l << QStringLiteral("| Página | Folha lida | Folha adotada |") << QStringLiteral("|---|---|---|");
            for (std::size_t k = 0; k < std::min<std::size_t>(200, r.folhas_corrigidas.size()); ++k) {
                const FolhaCorrigida& f = r.folhas_corrigidas[k];
                l << QStringLiteral("| %1 | %2 | %3 |").arg(f.pagina).arg(f.lida).arg(f.adotada);
            }
            l << QString();
        }
        if (removidas_total > 0) {
            l << QStringLiteral("## Linhas removidas na limpeza") << QString();
            l << QStringLiteral("| Motivo | Linhas |") << QStringLiteral("|---|---|");
            const std::pair<const char*, int> motivos[] = {
                {"Cabeçalho ou rodapé repetido", rem.repetidas},
                {"Moldura do tribunal, pela redação", rem.redacao},
                {"Carimbo lateral lido ao contrário", rem.carimbo},
                {"Avisos de assinatura e conferência", rem.avisos},
                {"Números soltos e contadores", rem.numeros},
                {"Moldura remanescente", r.linhas_remanescentes},
            };
            // Reasons with no removed lines are left out. The labels are plain UTF-8 literals,
            // hence the conversion.
            for (const auto& [motivo, n] : motivos)
                if (n > 0) l << QStringLiteral("| %1 | %2 |").arg(QString::fromUtf8(motivo)).arg(n);
            l << QString();
        }
        if (!vazias.empty()) {
            l << QStringLiteral("## Páginas quase sem texto reconhecido") << QString();
            l << QStringLiteral("| Página | Folha | Palavras |") << QStringLiteral("|---|---|---|");
            for (std::size_t k = 0; k < std::min<std::size_t>(200, vazias.size()); ++k) {
                const PaginaProcesso& p = paginas[size_t(vazias[k])];
                l << QStringLiteral("| %1 | %2 | %3 |").arg(p.pagina).arg(p.folha).arg(p.palavras);
            }
        }
        l << QString() << QStringLiteral("---") << QString()
          << QStringLiteral("Relatório gerado por %1 v%2.").arg(APP_NOME, VERSAO);
        r.relatorio = gravar(base + QStringLiteral(" - qualidade.md"), l.join(QChar('\n')) + QChar('\n'));
    }
    // Computed after the last gravar, so the report itself is included in the size.
    r.kb = double(bytes) / 1024.0;
    return r;
}

}  // namespace arquedoc
