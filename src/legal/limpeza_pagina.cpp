/*
 * Strips stamps, court frames, sheet numbers and signature notices from the text of case files,
 * then rebuilds paragraphs and recognises the title of a filing. _linhas_repetidas needs all the
 * pages at once, because it finds frames by their repetition; its skeletons, wrapped in Molduras,
 * are then given to _limpar_pagina page by page. The lines that survive can go to
 * _juntar_paragrafos or, still separate, to _detectar_peca. Line comparisons work on skeletons,
 * the lower-case letters of a line alone, while the tests for mirrored text and text quality rest
 * on the shared list PALAVRAS_COMUNS.
 */
#include "legal/limpeza_pagina.h"

#include "comum/execucao.h"
#include "comum/numeros.h"
#include "comum/sistema.h"
#include "legal/padroes.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>

namespace arquedoc {

// Looked up with lower-case words, so entries must be lower case. Accented and bare spellings both
// stand here because the lookup does not fold accents. The list feeds the quality mark, the mirror
// test and the stamp removal: a change moves all three.
const QSet<QString> PALAVRAS_COMUNS = {
    "de", "da", "do", "das", "dos", "que", "para", "com", "não", "nao", "uma", "por", "mais", "como", "mas", "foi",
    "ele", "ela", "seu", "sua", "ou", "ser", "quando", "muito", "há", "nos", "já", "está", "eu", "também", "só",
    "pelo", "pela", "até", "isso", "entre", "depois", "sem", "mesmo", "aos", "ter", "seus", "quem", "nas", "me",
    "esse", "eles", "você", "processo", "autos", "juiz", "juízo", "juizo", "vara", "parte", "partes", "autor",
    "autora", "réu", "reu", "requerente", "requerido", "advogado", "petição", "peticao", "sentença", "sentenca",
    "despacho", "audiência", "audiencia", "prazo", "citação", "citacao", "intimação", "intimacao", "art", "artigo",
    "código", "codigo", "lei", "inciso", "parágrafo", "paragrafo", "fls", "folha", "folhas", "valor", "custas",
    "honorários", "honorarios", "recurso", "decisão", "decisao", "provimento", "acordo", "este", "esta",
    "documento", "cópia", "copia", "assinado", "digitalmente", "tribunal", "justiça", "justica", "estado", "paulo",
    "protocolado", "número", "numero", "informe", "acesse", "site", "conforme", "contra", "sendo", "dias", "data",
    "nome", "rua", "avenida", "cidade", "capital", "sob", "original", "cadastro", "assinatura"};

// Searched as substrings of a lower-case line with single spaces, so entries must have that form.
// A short or everyday phrase here would drop real content.
const QStringList MOLDURA_INSTITUCIONAL = {
    "tribunal de justiça", "tribunal de justica", "poder judiciário", "poder judiciario", "foro regional",
    "foro central", "foro distrital", "comarca de", "vara cível", "vara civel", "vara criminal", "vara da fazenda",
    "vara do trabalho", "juizado especial", "emitido em:", "página:", "pagina:", "documento assinado",
    "assinado digitalmente", "assinatura digital", "para conferir o original", "este documento é cópia",
    "este documento e copia", "conferência em", "conferencia em", "código verificador", "codigo verificador",
    "chave de acesso", "autenticidade deste", "horário de atendimento", "horario de atendimento", "e-mail:",
    "endereço eletrônico", "protocolo:", "consulte pelo código", "impresso em", "gerado em", "sistema e-saj",
    "portal e-saj", "www.tjsp.jus.br", "esaj.tjsp.jus.br", "pje.tjsp.jus.br", "projudi"};

// Strong titles may also be recognised at the start of a line or inside one mostly in capitals;
// see _detectar_peca.
const QStringList TITULOS_FORTES = {
    "petição inicial", "peticao inicial", "emenda à inicial", "aditamento à inicial", "contestação", "contestacao",
    "reconvenção", "reconvencao", "réplica", "replica", "impugnação", "impugnacao", "despacho",
    "decisão interlocutória", "decisao interlocutoria", "decisão", "decisao", "sentença", "sentenca", "acórdão",
    "acordao", "certidão", "certidao", "mandado", "carta precatória", "carta precatoria", "ofício", "oficio",
    "procuração", "procuracao", "substabelecimento", "apelação", "apelacao", "agravo de instrumento",
    "embargos de declaração", "embargos de declaracao", "embargos", "contrarrazões", "contrarrazoes",
    "ata de audiência", "ata de audiencia", "termo de audiência", "termo de audiencia", "alegações finais",
    "alegacoes finais", "memoriais", "termo de juntada", "auto de penhora", "auto de constatação",
    "auto de constatacao", "edital", "laudo pericial", "ato ordinatório", "ato ordinatorio", "certidão de remessa",
    "certidao de remessa", "certidão de publicação", "certidao de publicacao", "termo de conclusão",
    "termo de conclusao", "conclusão", "conclusao", "termo de autuação", "termo de autuacao", "autuação",
    "autuacao", "distribuição", "distribuicao", "mandado de citação", "mandado de citacao", "mandado de penhora",
    "carta de citação", "carta de citacao", "auto de arrematação", "auto de arrematacao", "termo de penhora",
    "cálculo de liquidação", "calculo de liquidacao", "guia de depósito", "guia de deposito",
    "sentença de extinção", "sentenca de extincao", "parecer técnico", "parecer tecnico", "manifestação",
    "manifestacao"};

// Words also common in running text, so they count only when the whole line resembles them.
const QStringList TITULOS_FRACOS = {"contrato", "documento", "comprovante", "planilha", "cálculo", "calculo",
                                    "guia de recolhimento", "recurso", "petição", "peticao", "laudo", "parecer",
                                    "citação", "citacao", "intimação", "intimacao", "defesa", "agravo"};

// Must stay below both lists, since globals of one file are initialised in order of definition.
// Strong titles come first and are therefore tried first.
const QStringList TITULOS_DE_PECA = TITULOS_FORTES + TITULOS_FRACOS;

namespace {

// Runs of two or more letters, ASCII or in the range U+00C0 to U+00FF; single letters are not
// counted as words.
const QRegularExpression& re_palavra() {
    static const QRegularExpression r(QStringLiteral("[A-Za-z\\x{00C0}-\\x{00FF}]{2,}"));
    return r;
}

// Reverses code points, not UTF-16 units, which would break surrogate pairs.
QString invertido(const QString& s) {
    QList<uint> u = s.toUcs4();
    std::reverse(u.begin(), u.end());
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(u.constData()), u.size());
}

// Digits, spaces and punctuation fall away, so "Fls. 12" and "fls. 345" both become "fls": lines
// that differ only in their numbering compare as equal.
Simbolos esqueleto_simbolos(const QString& linha) {
    Simbolos r;
    for (const uint c : linha.toUcs4())
        if (QChar::isLetter(c)) r.push_back(char32_t(QChar::toLower(c)));
    return r;
}

QString de_simbolos(const Simbolos& s) { return QString::fromUcs4(s.data(), qsizetype(s.size())); }

bool eh_maiuscula_latina(QChar c) {
    const ushort u = c.unicode();
    return (u >= 'A' && u <= 'Z') || (u >= 0xC0 && u <= 0xDD);
}
bool eh_minuscula_latina(QChar c) {
    const ushort u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 0xE0 && u <= 0xFF);
}

// Guesses whether a word could be real or is OCR noise. It fails on five consonants in a row, a
// letter three times running, a capital right after a small letter, no vowel, or more than 13
// letters.
bool plausivel(const QString& w) {
    static const QString vogais = QStringLiteral("aeiouáéíóúâêôãõà");
    static const QString consoantes = QStringLiteral("bcdfghjklmnpqrstvwxyz");
    const QString l = w.toLower();
    bool vogal = false;
    int seguidas = 0;
    for (int i = 0; i < l.size(); ++i) {
        if (vogais.contains(l[i])) vogal = true;
        seguidas = consoantes.contains(l[i]) ? seguidas + 1 : 0;
        if (seguidas >= 5) return false;
        if (i >= 2 && w[i] == w[i - 1] && w[i] == w[i - 2]) return false;
        if (i >= 1 && eh_minuscula_latina(w[i - 1]) && eh_maiuscula_latina(w[i])) return false;
    }
    if (!vogal || w.size() > 13) return false;
    const bool maiuscula = w.toUpper() == w && w.toLower() != w;
    // Long words in capitals must be known ones: "DIGITALMENTE" (12 letters) is in the list and
    // passes, "COMPROVANTE" (11) is not and fails.
    if (maiuscula && w.size() > 10 && !PALAVRAS_COMUNS.contains(l)) return false;
    return true;
}

// One run of threads over [0, n): f(i) on each, no order.
template <class F>
void em_paralelo(int n, int trabalhadores, F f) {
    // At least one worker and no more than there are items; with n = 0 the single worker makes no
    // call.
    trabalhadores = std::clamp(trabalhadores, 1, std::max(1, n));
    if (trabalhadores == 1) {
        for (int i = 0; i < n; ++i) f(i);
        return;
    }
    // The shared counter gives each index to exactly one thread. f must not let an exception out,
    // since one leaving a std::thread ends the program.
    std::atomic<int> proximo{0};
    auto trabalhar = [&] {
        for (int i; (i = proximo.fetch_add(1)) < n;) f(i);
    };
    std::vector<std::thread> pool;
    for (int t = 1; t < trabalhadores; ++t) pool.emplace_back(trabalhar);
    // The calling thread works too, which is why the pool holds one thread fewer than
    // trabalhadores.
    trabalhar();
    for (auto& t : pool) t.join();
}

// Ratio of twice the matched letters to the sum of both lengths. Lengths 10 and 14 can still reach
// it (20/24 = 0.83); 10 and 17 cannot (20/27 = 0.74).
constexpr double SEMELHANCA_GRUPO = 0.75;

// The pair \r\n comes first in the pattern so that it counts as one break, not two with an empty
// line between.
QStringList linhas_de(const QString& texto) {
    static const QRegularExpression quebra(
        QStringLiteral("\\r\\n|[\\n\\r\\f\\v\\x{1c}\\x{1d}\\x{1e}\\x{85}\\x{2028}\\x{2029}]"));
    return texto.split(quebra);
}

}  // namespace

QString _normalizar_para_comparacao(const QString& linha) { return de_simbolos(esqueleto_simbolos(linha)); }

// The mark is the percentage of plausible words, lowered when common words are scarce. With 40
// words, 36 plausible and 6 common: 90, then 6/40 = 0.15 is under 0.18, so 67.5.
QualidadeTexto _qualidade_do_texto(const QString& texto) {
    QualidadeTexto q;
    int plausiveis = 0;
    QRegularExpressionMatchIterator it = re_palavra().globalMatch(texto);
    while (it.hasNext()) {
        const QString w = it.next().captured(0);
        ++q.palavras;
        if (PALAVRAS_COMUNS.contains(w.toLower())) ++q.comuns;
        if (plausivel(w)) ++plausiveis;
    }
    // Avoids dividing by zero; without words the mark keeps its initial value.
    if (q.palavras == 0) return q;
    double nota = double(plausiveis) / q.palavras * 100.0;
    // In fewer than 25 words the share of common ones says too little to lower the mark.
    if (q.palavras >= 25) {
        const double parte = double(q.comuns) / q.palavras;
        if (parte < 0.10) nota *= 0.5;
        else if (parte < 0.18) nota *= 0.75;
    }
    q.nota = arredondar_par(nota, 1);
    return q;
}

// Counts occurrences, so a common word used three times adds three.
int _parece_portugues(const QString& texto) {
    int n = 0;
    QRegularExpressionMatchIterator it = re_palavra().globalMatch(texto.toLower());
    while (it.hasNext())
        if (PALAVRAS_COMUNS.contains(it.next().captured(0))) ++n;
    return n;
}

// Needs 25 characters, three common words when read backwards, and more than twice as many as
// forwards: 5 against 2 passes, 4 against 2 does not.
bool _texto_espelhado(const QString& linha) {
    if (linha.toUcs4().size() < 25) return false;
    const int ao_contrario = _parece_portugues(invertido(linha));
    return ao_contrario >= 3 && ao_contrario > 2 * _parece_portugues(linha);
}

// Collects lines from the page edges plus lines frequent anywhere, groups similar skeletons, and
// returns the model of each group with enough members. trabalhadores of zero or less means one per
// core. The result does not depend on the number of threads.
QStringList _linhas_repetidas(const QStringList& paginas, double limiar, int faixa, int trabalhadores) {
    if (trabalhadores <= 0) trabalhadores = nucleos();
    const int n_paginas = int(paginas.size());
    // Members a group needs to be a frame: 20 pages at 0.25 ask for 5. It stays at 2 or more,
    // since a single line repeats nothing.
    const int minimo_grupo = std::max(2, int(std::floor(n_paginas * limiar)));

    // Distinct skeletons get one id; candidates are ids in order.
    QHash<QString, int> ids;
    std::vector<Simbolos> textos;
    // Ids are consecutive and index textos. New ones may still appear when the frequent lines are
    // added, so the tables sized by textos.size() are built after that.
    auto id_de = [&](const Simbolos& s) {
        const QString k = de_simbolos(s);
        auto it = ids.find(k);
        if (it != ids.end()) return *it;
        const int id = int(textos.size());
        ids.insert(k, id);
        textos.push_back(s);
        return id;
    };
    std::vector<int> candidatos;
    QHash<QString, int> contagem;
    // Keeps first-seen order, because QHash iterates in no fixed order and the grouping depends on
    // the order of candidates.
    QStringList ordem_contagem;
    for (const QString& pagina : paginas) {
        QStringList linhas;
        for (const QString& l : linhas_de(pagina)) {
            const QString t = l.trimmed();
            if (!t.isEmpty()) linhas << t;
        }
        // The first and the last lines of the page, each line once: a short page
        // counted twice would make its own content a frame of two members.
        for (qsizetype i = 0; i < linhas.size(); ++i) {
            // With faixa = 3 a page of 5 lines contributes all 5, each once; a page of 10 gives
            // its first three and last three.
            if (i >= faixa && i < linhas.size() - faixa) continue;
            const Simbolos s = esqueleto_simbolos(linhas[i]);
            if (s.size() >= 8) candidatos.push_back(id_de(s));
        }
        for (const QString& l : linhas) {
            const Simbolos s = esqueleto_simbolos(l);
            // Lines from anywhere on the page need 10 letters, against 8 at the edges, as short
            // lines in the body repeat by chance.
            if (s.size() < 10) continue;
            const QString k = de_simbolos(s);
            auto it = contagem.find(k);
            if (it == contagem.end()) {
                contagem.insert(k, 1);
                ordem_contagem << k;
            } else {
                ++*it;
            }
        }
    }
    // Occurrences, not pages, are counted against half the number of pages, with a floor of 5: 30
    // pages ask for 15, 8 pages for 5.
    const int minimo_repeticao = std::max(5, int(std::floor(n_paginas * 0.5)));
    std::vector<int> repetidas;
    for (const QString& k : ordem_contagem)
        if (contagem.value(k) >= minimo_repeticao) repetidas.push_back(id_de(esqueleto_simbolos(k)));
    // Each frequent skeleton enters minimo_grupo times, so its group reaches the minimum by itself
    // even if the line never stands at a page edge.
    for (int r = 0; r < minimo_grupo && !repetidas.empty(); ++r)
        candidatos.insert(candidatos.end(), repetidas.begin(), repetidas.end());

    // Grouping: a candidate joins the first group, in creation order, whose model
    // reaches the similarity with it. The same skeleton always lands in the same
    // group (earlier models already failed it, its own group takes it), so each
    // skeleton is compared once. Batches of candidates are compared in parallel with
    // the models existing before the batch (the first match there is the first match
    // overall) and, failing those, with the batch's earlier candidates, the only ones
    // that may become models inside the batch; the batch is then resolved in order.
    // Pairs are rejected by bounds on the matched letters (length, letter counts,
    // longest common subsequence) before the exact count.
    AlfabetoComum alfabeto;
    // All skeletons are coded before the alphabet size is read, since that size is the row width
    // of histogramas.
    std::vector<std::vector<std::uint16_t>> codigos;
    for (const Simbolos& t : textos) codigos.push_back(alfabeto.codificar(t));
    const std::size_t na = std::size_t(alfabeto.tamanho());
    // One flat table: the count of letter c in skeleton id is at id * na + c.
    std::vector<std::uint16_t> histogramas(textos.size() * na, 0);
    for (std::size_t i = 0; i < textos.size(); ++i)
        for (const std::uint16_t c : codigos[i]) {
            std::uint16_t& h = histogramas[i * na + c];
            if (h < 65535) ++h;  // saturated counts are not used (see below)
        }
    std::vector<TextoBuscado> buscados(textos.size());
    std::vector<MascarasBuscado> mascaras(textos.size());
    // Tests run from cheapest to dearest, and only the last decides a yes. The candidate's entries
    // in buscados and mascaras must be prepared beforehand; the model needs only its text and
    // codes.
    auto alcanca = [&](int modelo, int candidato) {
        const std::size_t la = textos[size_t(modelo)].size(), lb = textos[size_t(candidato)].size();
        const double t = double(la + lb);
        if (t == 0) return true;
        // No more letters can match than the shorter text has.
        if (2.0 * double(std::min(la, lb)) / t < SEMELHANCA_GRUPO) return false;
        // Below this length no count can have saturated, so the histogram bound holds; longer
        // texts skip it.
        if (la < 65535 && lb < 65535) {
            const std::uint16_t* ha = histogramas.data() + size_t(modelo) * na;
            const std::uint16_t* hb = histogramas.data() + size_t(candidato) * na;
            std::uint32_t comum = 0;
            // Letters shared regardless of order, which is at least as many as any ordered match
            // can have.
            for (std::size_t k = 0; k < na; ++k) comum += std::min(ha[k], hb[k]);
            if (2.0 * double(comum) / t < SEMELHANCA_GRUPO) return false;
        }
        // The fewest matched letters that reach the similarity, as the ratio is computed.
        std::uint32_t minimo = std::uint32_t(std::ceil(SEMELHANCA_GRUPO * t / 2.0));
        while (minimo > 0 && 2.0 * double(minimo - 1) / t >= SEMELHANCA_GRUPO) --minimo;
        while (2.0 * double(minimo) / t < SEMELHANCA_GRUPO) ++minimo;
        // Example of minimo: lengths adding to 20 need 8 letters, as 16/20 = 0.80 reaches 0.75 and
        // 14/20 = 0.70 does not.
        const std::uint32_t lcs = mascaras[size_t(candidato)].subsequencia_comum(codigos[size_t(modelo)], minimo);
        if (lcs < minimo) return false;
        return buscados[size_t(candidato)].razao(textos[size_t(modelo)]) >= SEMELHANCA_GRUPO;
    };

    // Group of each skeleton id, -1 until it is resolved.
    std::vector<int> grupo_de(textos.size(), -1);
    std::vector<int> modelos;  // id of each group's model
    std::vector<int> membros;
    // Batches grow with the workers: 8 workers take 256 candidates, one worker takes 64.
    const std::size_t lote = std::size_t(std::max(64, 32 * trabalhadores));
    std::vector<int> na_fila(textos.size(), -1);  // position among the batch's pending skeletons
    for (std::size_t inicio = 0; inicio < candidatos.size(); inicio += lote) {
        verificar_cancelamento();
        const std::size_t fim = std::min(candidatos.size(), inicio + lote);
        // Groups existing before the batch. The threads read only models below g0, and modelos
        // does not grow until they have joined.
        const int g0 = int(modelos.size());
        std::vector<int> pendentes;
        for (std::size_t c = inicio; c < fim; ++c) {
            const int id = candidatos[c];
            if (grupo_de[size_t(id)] < 0 && na_fila[size_t(id)] < 0) {
                // Queues a repeated id once, so no two threads prepare the same entries of
                // buscados and mascaras.
                na_fila[size_t(id)] = int(pendentes.size());
                pendentes.push_back(id);
            }
        }
        std::vector<int> achado(pendentes.size(), -1);
        std::vector<std::vector<int>> no_lote(pendentes.size());  // earlier pending ones that it reaches
        // No lock is needed: task p writes only achado[p], no_lote[p] and the prepared entries of
        // its own id; everything else it touches is read only.
        em_paralelo(int(pendentes.size()), trabalhadores, [&](int p) {
            const int id = pendentes[size_t(p)];
            buscados[size_t(id)].preparar(textos[size_t(id)]);
            mascaras[size_t(id)].preparar(codigos[size_t(id)], int(na));
            for (int g = 0; g < g0; ++g)
                if (alcanca(modelos[size_t(g)], id)) {
                    // Groups are tried in creation order, so the first hit is final and the rest
                    // of the batch need not be compared.
                    achado[size_t(p)] = g;
                    return;
                }
            for (int q = 0; q < p; ++q)
                if (alcanca(pendentes[size_t(q)], id)) no_lote[size_t(p)].push_back(q);
        });
        // Sequential again, in candidate order, which makes the groups the same as one-by-one
        // processing would.
        for (std::size_t c = inicio; c < fim; ++c) {
            const int id = candidatos[c];
            int g = grupo_de[size_t(id)];
            if (g < 0) {
                const int p = na_fila[size_t(id)];
                g = achado[size_t(p)];
                // The first of the batch's own models it reaches, in creation order.
                for (std::size_t k = 0; g < 0 && k < no_lote[size_t(p)].size(); ++k) {
                    const int q = pendentes[size_t(no_lote[size_t(p)][k])];
                    const int h = grupo_de[size_t(q)];
                    // An earlier pending skeleton counts only if it became a model itself; one
                    // that joined another group is no model, however similar.
                    if (h >= g0 && modelos[size_t(h)] == q) g = h;
                }
                if (g < 0) {
                    // Nothing reached it, so it founds a group and is its model from then on.
                    g = int(modelos.size());
                    modelos.push_back(id);
                    membros.push_back(0);
                }
                grupo_de[size_t(id)] = g;
            }
            // Counts candidates, not distinct skeletons: one footer seen on 12 pages makes 12
            // members.
            ++membros[size_t(g)];
        }
        for (int id : pendentes) {
            na_fila[size_t(id)] = -1;
            buscados[size_t(id)] = TextoBuscado();  // resolved: not searched again
            mascaras[size_t(id)] = MascarasBuscado();
        }
    }
    QStringList molduras;
    for (std::size_t g = 0; g < modelos.size(); ++g)
        if (membros[g] >= minimo_grupo) molduras << de_simbolos(textos[size_t(modelos[g])]);
    return molduras;
}

// Converts the skeletons once, so testing many lines does not repeat the work.
Molduras::Molduras(const QStringList& esqueletos) : esqueletos_(esqueletos) {
    for (const QString& e : esqueletos) simbolos_.push_back(simbolos(e));
}

// True when the line resembles a known frame or begins like one. Under 6 letters there is too
// little to compare, and the answer is no.
bool _eh_moldura(const QString& linha, const Molduras& molduras, double semelhanca_minima) {
    const Simbolos s = esqueleto_simbolos(linha);
    if (s.size() < 6 || molduras.simbolos_.empty()) return false;
    std::optional<TextoBuscado> tb;
    for (const Simbolos& m : molduras.simbolos_) {
        // A line longer than the frame is also caught if it opens with the frame's first half, at
        // least 10 letters: a frame of 30 letters is recognised by 15, even with other text after
        // it. A frame shorter than 10 must match whole.
        const std::size_t prefixo = std::max<std::size_t>(10, m.size() / 2);
        if (s.size() > m.size() && std::u32string_view(s).starts_with(std::u32string_view(m).substr(0, prefixo)))
            return true;
        // Prepared only when the prefix test first fails, then reused for the remaining frames.
        if (!tb) tb.emplace(s);
        if (tb->alcanca(m, semelhanca_minima)) return true;
    }
    return false;
}

// Builds Molduras on each call; for many lines, build it once and use the overload above.
bool _eh_moldura(const QString& linha, const QStringList& esqueletos, double semelhanca_minima) {
    return _eh_moldura(linha, Molduras(esqueletos), semelhanca_minima);
}

bool _eh_moldura_institucional(const QString& linha) {
    const QString l = linha.toLower().simplified();
    // Court wording inside a long line is content quoting the court, not its frame.
    if (l.size() < 5 || l.size() > 90) return false;
    for (const QString& f : MOLDURA_INSTITUCIONAL)
        if (l.contains(f)) return true;
    static const QRegularExpression cep = padrao(QStringLiteral("\\bcep[\\s:]*\\d{5}"));
    static const QRegularExpression rua = padrao(QStringLiteral("\\b(rua|av|avenida|praça|praca|alameda)\\b"));
    // An address needs both a postal code with five digits and a street word; either alone may be
    // content.
    return cep.match(l).hasMatch() && rua.match(l).hasMatch();
}

// Removes the words of a stamp read backwards from a line. An empty result means the line was only
// stamp, which _limpar_pagina counts as such.
QString _remover_carimbo_invertido(const QString& linha) {
    // Compared with normalised words, so these must be lower-case letters only.
    static const QStringList marcas = {"nipw", "jase", "psjt", "rbsuj"};
    static const QString marca_longa = QStringLiteral("odotnemucod");
    const QStringList palavras = linha.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    auto numero_invertido = [](const QString& w) { return PADRAO_CNJ().match(invertido(w)).hasMatch(); };
    auto tem_marca = [&](const QString& letras, bool longa) {
        for (const QString& m : marcas)
            if (letras.contains(m)) return true;
        return longa && letras.contains(marca_longa);
    };
    // Under five words it is all or nothing: one reversed word and no normal one drops the line.
    // "ele" reads the same both ways and counts as both, so alone it stays.
    if (palavras.size() < 5) {
        int invertidas = 0, normais = 0;
        for (const QString& w : palavras) {
            const QString letras = _normalizar_para_comparacao(w);
            if (numero_invertido(w) ||
                (letras.size() >= 3 && (tem_marca(letras, false) || PALAVRAS_COMUNS.contains(invertido(letras)))))
                ++invertidas;
            if (PALAVRAS_COMUNS.contains(letras)) ++normais;
        }
        return invertidas >= 1 && normais == 0 ? QString() : linha;
    }
    // Only Normal words end a run. Neutra words neither end it nor count as evidence, but are
    // removed along with it.
    enum Marca { Invertida, Neutra, Normal };
    std::vector<Marca> m;
    bool carimbo = false;
    for (const QString& w : palavras) {
        const QString letras = _normalizar_para_comparacao(w);
        if (numero_invertido(w) || tem_marca(letras, true)) {
            carimbo = true;
            m.push_back(Invertida);
        } else if (letras.size() < 3) {
            m.push_back(Neutra);
        } else if (PALAVRAS_COMUNS.contains(invertido(letras))) {
            m.push_back(Invertida);
        } else if (PALAVRAS_COMUNS.contains(letras)) {
            m.push_back(Normal);
        } else {
            m.push_back(Neutra);
        }
    }
    // With a sure mark somewhere in the line, one reversed word condemns a run; without it four
    // are needed, as ordinary words can read as common ones backwards by chance.
    const int minimo = carimbo ? 1 : 4;
    std::vector<bool> manter(palavras.size(), true);
    bool tirou = false;
    for (std::size_t i = 0; i < m.size();) {
        if (m[i] == Normal) {
            ++i;
            continue;
        }
        // For Normal, Invertida, Neutra, Invertida, Normal in a line with a sure mark, the run is
        // the middle three words and only the outer two remain.
        std::size_t j = i;
        int invertidas = 0;
        for (; j < m.size() && m[j] != Normal; ++j) invertidas += m[j] == Invertida;
        if (invertidas >= minimo) {
            for (std::size_t k = i; k < j; ++k) manter[k] = false;
            tirou = true;
        }
        i = j;
    }
    // Nothing of the stamp here: the line as it came, its final period or hyphen kept.
    if (!tirou) return linha;
    QStringList resto;
    for (std::size_t i = 0; i < manter.size(); ++i)
        if (manter[i]) resto << palavras[int(i)];
    QString r = resto.join(QChar(' '));
    // Cutting a run can leave separators hanging at the ends; they are trimmed here.
    static const QString pontas = QStringLiteral(" .,-|");
    qsizetype a = 0, b = r.size();
    while (a < b && pontas.contains(r[a])) ++a;
    while (b > a && pontas.contains(r[b - 1])) --b;
    r = r.mid(a, b - a);
    // Fewer than 12 characters left over are taken as scraps of the stamp.
    return r.size() < 12 ? QString() : r;
}

// The first stamped number from 1 to 20000 wins, otherwise the given page: "fls. 0 ... fls. 132"
// gives 132. The lookahead rejects numbers of six or more digits instead of taking their first
// five.
int _numero_da_folha(const QString& texto, int pagina) {
    // "fis." is how the OCR often reads the stamp's "fls.".
    static const QRegularExpression fls =
        padrao(QStringLiteral("\\b(?:fls?|fis)\\.?\\s*[:\\-]?\\s*(\\d{1,5})(?!\\d)"));
    QRegularExpressionMatchIterator it = fls.globalMatch(texto);
    while (it.hasNext()) {
        const int n = it.next().captured(1).toInt();
        if (n >= 1 && n <= 20000) return n;
    }
    return pagina;
}

LinhasRemovidas& LinhasRemovidas::operator+=(const LinhasRemovidas& o) {
    carimbo += o.carimbo;
    redacao += o.redacao;
    repetidas += o.repetidas;
    numeros += o.numeros;
    avisos += o.avisos;
    return *this;
}

// Each line passes the tests in order and is counted under the first that drops it. Counts are
// added to removidas, so one object can total several pages; it may be null.
QStringList _limpar_pagina(const QString& texto, const Molduras& molduras, bool remover_numeros,
                           LinhasRemovidas* removidas) {
    // A short line with only digits, spaces, dots, hyphens and slashes, such as "12/345".
    static const QRegularExpression numeros(QStringLiteral("^[\\d\\s\\.\\-/]{1,12}$"),
                                            QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression folha_final =
        padrao(QStringLiteral("\\s*\\b(?:fls?|fis)\\.?\\s*\\d{1,5}\\s*$"), false);
    static const QStringList avisos = {"assinado digitalmente",  "assinatura digital",
                                       "conferência em",         "conferencia em",
                                       "autenticidade deste documento", "código verificador",
                                       "codigo verificador",     "chave de acesso",
                                       "este documento foi gerado", "documento assinado eletronicamente"};
    LinhasRemovidas r;
    QStringList saida;
    for (const QString& bruta : linhas_de(texto)) {
        QString l = bruta.trimmed();
        if (l.isEmpty()) continue;
        // Comes first so that the later tests judge what is left of the line without the stamp.
        l = _remover_carimbo_invertido(l);
        if (l.isEmpty()) {
            ++r.carimbo;
            continue;
        }
        // Tested in both directions because the turning below handles only lines of 25 characters
        // or more with enough common words.
        if (_eh_moldura_institucional(l) || _eh_moldura_institucional(invertido(l))) {
            ++r.redacao;
            continue;
        }
        if (_texto_espelhado(l)) l = invertido(l);
        if (_eh_moldura(l, molduras)) {
            ++r.repetidas;
            continue;
        }
        if (remover_numeros && numeros.match(l).hasMatch()) {
            ++r.numeros;
            continue;
        }
        const QString minuscula = l.toLower();
        if (std::any_of(avisos.begin(), avisos.end(), [&](const QString& a) { return minuscula.contains(a); })) {
            ++r.avisos;
            continue;
        }
        // Content lines lose only a trailing sheet stamp: "o réu foi citado fls. 45" becomes "o
        // réu foi citado".
        l.remove(folha_final);
        l = l.trimmed();
        // A line that was just "fls. 45" is empty by now and counts as a number, even with
        // remover_numeros off.
        if (l.size() < 2) {
            ++r.numeros;
            continue;
        }
        saida << l;
    }
    if (removidas) *removidas += r;
    return saida;
}

QStringList _limpar_pagina(const QString& texto, const QStringList& esqueletos, bool remover_numeros) {
    return _limpar_pagina(texto, Molduras(esqueletos), remover_numeros);
}

// Rejoins lines broken by the page layout. A hyphen at the end joins without a space, so "conde-"
// and "nação" give "condenação".
QStringList _juntar_paragrafos(const QStringList& linhas) {
    // Openings of list items, such as "a)", "3." or "IV -".
    static const QRegularExpression item(QStringLiteral("^([a-z]\\)|\\d+[\\.\\)]|[IVXLCDM]+ ?[-–\\.])"));
    static const QString fins = QStringLiteral(".;:!?");
    QStringList paragrafos;
    QString atual;
    bool comecou = false;
    for (const QString& l : linhas) {
        if (!comecou) {
            atual = l;
            comecou = true;
        } else if (atual.endsWith(QChar('-'))) {
            atual.chop(1);
            atual += l;
        } else if (!atual.isEmpty() && fins.contains(atual.back()) && !l.isEmpty() &&
                   (eh_maiuscula_latina(l[0]) || l[0] == QChar(0x201C) || l[0] == QChar('"') || l[0] == QChar('(') ||
                    item.match(l).hasMatch())) {
            // A new paragraph needs both signs: the previous text ends in closing punctuation, and
            // this line opens with a capital, a quote, a parenthesis or an item mark. Otherwise
            // the line continues the paragraph.
            paragrafos << atual;
            atual = l;
        } else {
            atual += QChar(' ') + l;
        }
    }
    if (comecou) paragrafos << atual;
    return paragrafos;
}

namespace {

struct Titulo {
    QString nome;
    Simbolos esqueleto;
    bool forte;
};

const std::vector<Titulo>& titulos() {
    static const std::vector<Titulo> t = [] {
        std::vector<Titulo> v;
        for (const QString& n : TITULOS_DE_PECA) {
            Simbolos s = esqueleto_simbolos(n);
            // Titles under 7 letters are left out, as they resemble other words too easily:
            // "edital" (6) goes, "despacho" (8) stays.
            if (s.size() >= 7) v.push_back({n, std::move(s), TITULOS_FORTES.contains(n)});
        }
        return v;
    }();
    return t;
}

// Whether some window of the line as long as the title reaches 0.92 with it (title
// first). The letters the title and a window share, counted as the window slides,
// bound the ratio: only windows that pass are compared exactly.
bool janela_alcanca(const Simbolos& titulo, const Simbolos& linha) {
    // The line must have at least as many letters as the title, because the first window is read
    // without a check; _detectar_peca tests this before calling.
    const std::size_t n = titulo.size();
    std::vector<char32_t> letras;
    std::vector<int> no_titulo, na_janela;
    for (const char32_t c : titulo) {
        const auto it = std::find(letras.begin(), letras.end(), c);
        if (it == letras.end()) {
            letras.push_back(c);
            no_titulo.push_back(1);
        } else {
            ++no_titulo[size_t(it - letras.begin())];
        }
    }
    na_janela.assign(letras.size(), 0);
    // Letters absent from the title are ignored, since they cannot match anything in it.
    auto mudar = [&](char32_t c, int d) {
        const auto it = std::find(letras.begin(), letras.end(), c);
        if (it != letras.end()) na_janela[size_t(it - letras.begin())] += d;
    };
    for (std::size_t i = 0; i < n; ++i) mudar(linha[i], 1);
    const double total = double(2 * n);
    for (std::size_t w = 0; w + n <= linha.size(); ++w) {
        if (w > 0) {
            // Moving one place drops one letter and adds one, so the window is not recounted.
            mudar(linha[w - 1], -1);
            mudar(linha[w + n - 1], 1);
        }
        std::size_t comum = 0;
        for (std::size_t k = 0; k < letras.size(); ++k) comum += size_t(std::min(no_titulo[k], na_janela[k]));
        // For a title of 10 letters, 9 shared give 0.90 and fail, so all 10 are needed; for 13, 12
        // give 0.923 and pass.
        if (2.0 * double(comum) / total < 0.92) continue;
        if (TextoBuscado(std::u32string_view(linha).substr(w, n)).alcanca(titulo, 0.92)) return true;
    }
    return false;
}

// Capitalises each word, particles too: "ata de audiência" becomes "Ata De Audiência".
QString em_titulo(const QString& s) {
    QStringList palavras = s.split(QChar(' '));
    for (QString& p : palavras)
        if (!p.isEmpty()) p = p.left(1).toUpper() + p.mid(1).toLower();
    return palavras.join(QChar(' '));
}

}  // namespace

// Looks at the first 12 lines from the top and returns at the first recognition; nullopt when none
// matches.
std::optional<QString> _detectar_peca(const QStringList& linhas) {
    // Formal salutations that open a petition, consulted only when no title fits the same line.
    static const QRegularExpression peticao = padrao(QStringLiteral("^(EXCELENT|ILUSTR|MM\\.?\\s*JU)"));
    for (qsizetype n = 0; n < std::min<qsizetype>(12, linhas.size()); ++n) {
        const QString c = linhas[n].simplified();
        if (c.size() > 110 || c.size() < 4) continue;
        int letras = 0, maiusculas = 0;
        for (const uint u : c.toUcs4())
            if (QChar::isLetter(u)) {
                ++letras;
                if (QChar::isUpper(u)) ++maiusculas;
            }
        if (letras == 0) continue;
        const double parte_maiuscula = double(maiusculas) / letras;
        // Long lines in mixed case are running text, where a title may be merely mentioned; for
        // them only the whole-line test applies.
        const bool parece_titulo = c.size() <= 70 || parte_maiuscula >= 0.6;
        const Simbolos s = esqueleto_simbolos(c);
        const TextoBuscado inteira(s);
        // Line beginnings prepared on demand, indexed by length, so titles of equal length share
        // one. The extra slot is for the whole line.
        std::vector<std::optional<TextoBuscado>> inicios(s.size() + 1);
        for (const Titulo& t : titulos()) {
            // Thresholds rise as less of the line is compared: 0.80 for the whole, 0.85 for its
            // beginning, 0.92 for a window inside it.
            if (inteira.alcanca(t.esqueleto, 0.8)) return em_titulo(t.nome);
            if (!parece_titulo || !t.forte) continue;
            const std::size_t k = std::min(t.esqueleto.size(), s.size());
            if (!inicios[k]) inicios[k].emplace(std::u32string_view(s).substr(0, k));
            if (inicios[k]->alcanca(t.esqueleto, 0.85)) return em_titulo(t.nome);
            if (s.size() > t.esqueleto.size() && parte_maiuscula >= 0.6 && janela_alcanca(t.esqueleto, s))
                return em_titulo(t.nome);
        }
        if (peticao.match(c).hasMatch()) return QStringLiteral("Petição");
    }
    return std::nullopt;
}

}  // namespace arquedoc
