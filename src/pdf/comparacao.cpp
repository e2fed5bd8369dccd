/*
 * Produces two PDF reports: the sentence changes between two versions of a document, and a
 * timeline of files by date. For the comparison, sentences become integer codes, a suffix
 * automaton finds the equal runs, and the gaps between runs become the edit script that is counted
 * and drawn. For the timeline, each file gets a fingerprint and a date text, and a key made from
 * that text sorts the list before drawing. Both lay out A4 pages in millimetres, with y falling
 * from the top margin.
 */
#include "pdf/comparacao.h"

#include "comum/arquivos.h"
#include "comum/constantes.h"
#include "comum/documentos.h"
#include "comum/erro.h"
#include "comum/execucao.h"
#include "comum/numeros.h"
#include "comum/relatorio.h"
#include "comum/texto.h"
#include "pdf/certidao.h"

#include <QDateTime>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <poppler-document.h>

namespace arquedoc {

QStringList dividir_sentencas(const QString& texto) {
    // The lookbehind consumes nothing, so the mark stays on the left piece, and a mark with no
    // space after it does not split: "Valor: 10.5 reais. Fim" gives "Valor:", "10.5 reais." and
    // "Fim".
    static const QRegularExpression quebra = re(QStringLiteral("(?<=[.;:!?])\\s+"));
    QStringList r;
    for (const QString& p : simplificar(texto).split(quebra)) {
        const QString t = p.trimmed();
        if (!t.isEmpty()) r << t;
    }
    return r;
}

namespace {

// Suffix automaton of one stretch of B. Every state keeps the first end position of
// its strings, so the earliest occurrence in B of a match is known in O(1).
class Automato {
public:
    // Grows the automaton one symbol at a time from b[blo..bhi). Codes must lie in 0..simbolos-1,
    // as they index raiz_ directly. Positions stay absolute in B, so matches need no shift by blo.
    Automato(const std::vector<int>& b, int blo, int bhi, int simbolos) : raiz_(size_t(simbolos), -1) {
        estados_.reserve(size_t(2 * (bhi - blo) + 2));
        estados_.push_back({0, -1, -1, {}});
        int ultimo = 0;
        for (int j = blo; j < bhi; ++j) {
            const int c = b[size_t(j)];
            const int cur = int(estados_.size());
            estados_.push_back({estados_[size_t(ultimo)].len + 1, -1, j, {}});
            int p = ultimo;
            // Suffixes of the text read so far that lacked c can now be extended by it. The walk
            // stops at the first one that already had it, since the shorter ones have it too.
            while (p != -1 && ir(p, c) == -1) {
                ligar(p, c, cur);
                p = estados_[size_t(p)].link;
            }
            if (p == -1) {
                estados_[size_t(cur)].link = 0;
            } else {
                const int q = ir(p, c);
                // q can serve as the suffix link only when its longest string is p's longest plus
                // c. Otherwise q also holds longer strings that do not end here, and must be
                // split.
                if (estados_[size_t(p)].len + 1 == estados_[size_t(q)].len) {
                    estados_[size_t(cur)].link = q;
                } else {
                    const int clone = int(estados_.size());
                    // The clone takes q's link, transitions and first end position, with a shorter
                    // length. For B = 1 2 2, the second 2 splits the state of "1 2": the clone
                    // stands for "2" alone, with len 1 and primeira 1, where 2 first ended.
                    Estado e = estados_[size_t(q)];
                    e.len = estados_[size_t(p)].len + 1;
                    estados_.push_back(std::move(e));
                    while (p != -1 && ir(p, c) == q) {
                        ligar(p, c, clone);
                        p = estados_[size_t(p)].link;
                    }
                    estados_[size_t(q)].link = clone;
                    estados_[size_t(cur)].link = clone;
                }
            }
            ultimo = cur;
        }
    }

    // Longest a[i..i+k) found in the stretch; ties to the smallest i, then j.
    BlocoIgual maior(const std::vector<int>& a, int alo, int ahi) const {
        BlocoIgual melhor{alo, 0, 0};
        int s = 0, l = 0;
        for (int i = alo; i < ahi; ++i) {
            const int c = a[size_t(i)];
            // On a mismatch, shorter suffixes of the current match are tried by following links; l
            // drops to the longest string of the state reached, which is still a suffix of what
            // was read.
            while (s != 0 && ir(s, c) == -1) {
                s = estados_[size_t(s)].link;
                l = estados_[size_t(s)].len;
            }
            const int t = ir(s, c);
            if (t == -1) {
                s = 0;
                l = 0;
                continue;
            }
            s = t;
            ++l;
            // Strictly greater, so a later run of equal length does not displace an earlier one.
            // With i = 5, l = 3 and primeira = 7, the run starts at 3 in A and at 5 in B.
            if (l > melhor.n) {
                // The match of length l lies in state s (l > len of its link), whose
                // strings all end first at the same place.
                melhor = {i - l + 1, estados_[size_t(s)].primeira - l + 1, l};
            }
        }
        return melhor;
    }

private:
    struct Estado {
        // len is the length of the state's longest string, link the state of its longest suffix
        // lying in another state (-1 for the root), and primeira the index in B where the first
        // occurrence ends.
        int len, link, primeira;
        std::vector<std::pair<int, int>> trans;
    };
    std::vector<Estado> estados_;
    std::vector<int> raiz_;  // the root's transitions, dense: it has one per symbol

    int ir(int s, int c) const {
        if (s == 0) return raiz_[size_t(c)];
        for (const auto& [k, v] : estados_[size_t(s)].trans)
            if (k == c) return v;
        return -1;
    }
    // Overwrites a transition that exists, which the redirection to a clone relies on, and adds it
    // otherwise.
    void ligar(int s, int c, int destino) {
        if (s == 0) {
            raiz_[size_t(c)] = destino;
            return;
        }
        for (auto& [k, v] : estados_[size_t(s)].trans)
            if (k == c) {
                v = destino;
                return;
            }
        estados_[size_t(s)].trans.emplace_back(c, destino);
    }
};

}  // namespace

// Codes must not be negative. For 0 1 2 3 against 0 4 2 3, the longest run is {2, 2, 2}, the left
// side then gives {0, 0, 1}, and the sentinel {4, 4, 0} closes the list.
std::vector<BlocoIgual> blocos_iguais(const std::vector<int>& a, const std::vector<int>& b) {
    int simbolos = 0;
    for (int x : a) simbolos = std::max(simbolos, x + 1);
    for (int x : b) simbolos = std::max(simbolos, x + 1);
    std::vector<BlocoIgual> blocos;
    struct Trecho {
        int alo, ahi, blo, bhi;
    };
    // An explicit stack, so a deep chain of splits does not use up the call stack. The order of
    // work is free because the runs are sorted afterwards.
    std::vector<Trecho> pilha{{0, int(a.size()), 0, int(b.size())}};
    while (!pilha.empty()) {
        const Trecho t = pilha.back();
        pilha.pop_back();
        if (t.alo >= t.ahi || t.blo >= t.bhi) continue;
        const BlocoIgual m = Automato(b, t.blo, t.bhi, simbolos).maior(a, t.alo, t.ahi);
        if (m.n == 0) continue;
        blocos.push_back(m);
        if (t.alo < m.a && t.blo < m.b) pilha.push_back({t.alo, m.a, t.blo, m.b});
        if (m.a + m.n < t.ahi && m.b + m.n < t.bhi) pilha.push_back({m.a + m.n, t.ahi, m.b + m.n, t.bhi});
    }
    std::sort(blocos.begin(), blocos.end(), [](const BlocoIgual& x, const BlocoIgual& y) {
        return std::tie(x.a, x.b, x.n) < std::tie(y.a, y.b, y.n);
    });
    std::vector<BlocoIgual> juntos;
    for (const BlocoIgual& m : blocos) {
        if (!juntos.empty() && juntos.back().a + juntos.back().n == m.a && juntos.back().b + juntos.back().n == m.b)
            juntos.back().n += m.n;
        else
            juntos.push_back(m);
    }
    // Lets roteiro_edicao treat what follows the last run like any other gap.
    juntos.push_back({int(a.size()), int(b.size()), 0});
    return juntos;
}

std::vector<Edicao> roteiro_edicao(const QStringList& a, const QStringList& b) {
    QHash<QString, int> ids;
    // ids is shared by both calls, so a sentence has the same code in A and B. Codes run from 0 by
    // first appearance, and equality is exact, case included.
    auto codificar = [&](const QStringList& l) {
        std::vector<int> r;
        r.reserve(size_t(l.size()));
        for (const QString& s : l) {
            auto it = ids.constFind(s);
            if (it == ids.constEnd()) it = ids.insert(s, int(ids.size()));
            r.push_back(it.value());
        }
        return r;
    };
    const std::vector<int> ca = codificar(a), cb = codificar(b);
    std::vector<Edicao> r;
    int i = 0, j = 0;
    for (const BlocoIgual& m : blocos_iguais(ca, cb)) {
        // The edit is what lies between the end of the previous run and the start of this one: an
        // exchange when both sides have sentences, otherwise a removal or an inclusion.
        if (i < m.a && j < m.b) r.push_back({Edicao::Tipo::Troca, i, m.a, j, m.b});
        else if (i < m.a) r.push_back({Edicao::Tipo::Remocao, i, m.a, j, m.b});
        else if (j < m.b) r.push_back({Edicao::Tipo::Inclusao, i, m.a, j, m.b});
        i = m.a + m.n;
        j = m.b + m.n;
        if (m.n) r.push_back({Edicao::Tipo::Igual, m.a, i, m.b, j});
    }
    return r;
}

QString formatar_similaridade(double similaridade, int casas) {
    return formatar_numero(arredondar_par(similaridade, casas), casas);
}

namespace {

constexpr double MARGEM = 18;

// The minus sign U+2212 is not in the standard fonts' encoding: drawn as a bar of
// the width and weight of the bold "+".
void sinal_menos(Relatorio& rel, double x, double y, double tamanho, Cor cor) {
    // Taking the width from "+" keeps both signs equally wide at the margin. At 10 pt, about 3.53
    // mm, the bar is centred 1.06 mm above the baseline.
    const double largura = rel.largura_mm(QStringLiteral("+"), Fonte::Negrito, tamanho);
    const double altura = pt_para_mm(tamanho) * 0.30;
    const double espessura = pt_para_mm(tamanho) * 0.09;
    const double recuo = largura * 0.08;
    rel.retangulo(x + recuo, y + altura - espessura / 2, largura - 2 * recuo, espessura, &cor);
}

}  // namespace

ResultadoComparacao comparar_documentos(const QString& caminho_a, const QString& caminho_b, const QString& destino,
                                        const LeitorComparacao& ler, const Progresso& progresso) {
    verificar_saida_distinta({caminho_a, caminho_b}, destino);
    avisar(progresso, QStringLiteral("Lendo os dois documentos..."));
    const QStringList a = dividir_sentencas(ler(caminho_a));
    verificar_cancelamento();
    const QStringList b = dividir_sentencas(ler(caminho_b));
    verificar_cancelamento();
    avisar(progresso, QStringLiteral("Comparando..."));
    const std::vector<Edicao> roteiro = roteiro_edicao(a, b);

    ResultadoComparacao r;
    r.arquivo = destino;
    struct Mudanca {
        bool removida;
        QString texto;
    };
    std::vector<Mudanca> mudancas;
    for (const Edicao& e : roteiro) {
        if (e.tipo == Edicao::Tipo::Igual) {
            r.inalteradas += e.a1 - e.a0;
            continue;
        }
        // No test of the type is needed: a removal has an empty B range and an inclusion an empty
        // A range. An exchange of 2 sentences for 3 lists 2 removals, then 3 inclusions.
        for (int i = e.a0; i < e.a1; ++i) mudancas.push_back({true, a[i]});
        for (int j = e.b0; j < e.b1; ++j) mudancas.push_back({false, b[j]});
    }
    for (const Mudanca& m : mudancas) (m.removida ? r.removidos : r.incluidos)++;
    r.mudancas = r.removidos + r.incluidos;
    const qsizetype total = a.size() + b.size();
    // Unchanged sentences count once in each document, hence the factor 2: 3 unchanged between two
    // texts of 4 give 2 * 3 / 8, or 75%. Two empty texts would divide by zero, so they count as
    // identical.
    r.similaridade = total == 0 ? 100.0 : 2.0 * r.inalteradas / double(total) * 100.0;

    Relatorio rel;
    rel.nova_pagina();
    const double topo = 297 - MARGEM, largura_texto = 210 - 2 * MARGEM;
    double y = topo;
    rel.texto(MARGEM, y, QStringLiteral("COMPARAÇÃO DE VERSÕES"), Fonte::Negrito, 14);
    y -= 7;
    const Cor cinza = Cor::cinza(0.35);
    rel.texto(MARGEM, y, QStringLiteral("Versão anterior:  ") + nome_base(caminho_a), Fonte::Normal, 9, cinza);
    y -= 4.5;
    rel.texto(MARGEM, y, QStringLiteral("Versão nova:      ") + nome_base(caminho_b), Fonte::Normal, 9, cinza);
    y -= 4.5;
    rel.texto(MARGEM, y,
              QStringLiteral("%1 sentenças na anterior").arg(a.size()) + SEPARADOR + QStringLiteral("%1 na nova").arg(b.size()) +
                  SEPARADOR + QStringLiteral("%1 inalteradas").arg(r.inalteradas) + SEPARADOR +
                  QStringLiteral("similaridade %1%").arg(formatar_similaridade(r.similaridade, 1)),
              Fonte::Normal, 9, cinza);
    y -= 6;
    rel.linha(MARGEM, y, 210 - MARGEM, y, 0.5);
    y -= 7;
    if (mudancas.empty()) {
        rel.texto(MARGEM, y, QStringLiteral("Nenhuma diferença de conteúdo encontrada."), Fonte::Negrito, 11);
    }
    const Cor vermelho{0.75, 0.1, 0.1}, verde{0.05, 0.45, 0.15};
    for (size_t k = 0; k < mudancas.size(); ++k) {
        if (k % 200 == 0) verificar_cancelamento();
        const Mudanca& m = mudancas[k];
        // A change starts on a new page when fewer than 20 mm remain above the bottom margin;
        // longer text breaks between its lines further down.
        if (y < MARGEM + 20) {
            rel.nova_pagina();
            y = topo;
        }
        const Cor cor = m.removida ? vermelho : verde;
        if (m.removida) sinal_menos(rel, MARGEM, y, 10, cor);
        else rel.texto(MARGEM, y, QStringLiteral("+"), Fonte::Negrito, 10, cor);
        const QStringList linhas = rel.quebrar_linhas(m.texto, Fonte::Normal, 9, mm_para_pt(largura_texto - 8));
        for (const QString& l : linhas) {
            rel.texto(MARGEM + 6, y, l, Fonte::Normal, 9, cor);
            y -= 4.5;
            // After the last line no page is opened here: the next change, if there is one, makes
            // its own check, so the report does not end on a blank page.
            if (y < MARGEM && &l != &linhas.back()) {
                rel.nova_pagina();
                y = topo;
            }
        }
        y -= 2;
    }
    rel.salvar(destino);
    return r;
}

// ---- Timeline ----------------------------------------------------------------------

std::optional<QString> data_pdf_legivel(const QString& d) {
    // 16 characters are "D:" plus 14 digits down to the seconds, which are required but not shown.
    // The zone suffix is ignored, so the time appears as written in the file.
    if (!d.startsWith(QStringLiteral("D:")) || d.size() < 16) return std::nullopt;
    // Positions 3-6, 7-8, 9-10, 11-12, 13-14 counted from 1.
    return d.mid(8, 2) + QChar('/') + d.mid(6, 2) + QChar('/') + d.mid(2, 4) + QChar(' ') + d.mid(10, 2) + QChar(':') +
           d.mid(12, 2);
}

namespace {

// A failure to open or read the PDF gives an empty text, which data_pdf_legivel rejects, so the
// date falls back to the file's modification time.
QString data_criacao_pdf(const QString& caminho) {
    try {
        std::unique_ptr<poppler::document> doc = abrir_pdf(caminho);
        const poppler::byte_array b = doc->info_key("CreationDate").to_utf8();
        return QString::fromUtf8(b.data(), qsizetype(b.size())).trimmed();
    } catch (...) {
        return {};
    }
}

QString data_modificacao(const QString& caminho) {
    const QFileInfo fi(caminho);
    if (!fi.exists()) return {};
    return fi.lastModified().toLocalTime().toString(QStringLiteral("dd/MM/yyyy HH:mm"));
}

}  // namespace

std::pair<QString, QString> data_do_documento(const QString& caminho, const LeitorDataCamera& camera) {
    // An empty function is allowed and skips this source; calling it would throw. A source without
    // an answer falls through to the next.
    if (camera)
        if (std::optional<QString> d = camera(caminho)) return {*d, QStringLiteral("captura da câmera")};
    if (tem_extensao(caminho, QStringLiteral(".pdf")))
        if (std::optional<QString> d = data_pdf_legivel(data_criacao_pdf(caminho))) return {*d, QStringLiteral("criação do PDF")};
    return {data_modificacao(caminho), QStringLiteral("modificação do arquivo")};
}

QString chave_cronologica(const QString& data) {
    static const QRegularExpression forma(QStringLiteral("^(\\d{2})/(\\d{2})/(\\d{4}) (\\d{2}):(\\d{2})$"));
    const QRegularExpressionMatch m = forma.match(data);
    // As text this sorts after keys such as "202403151430", made from "15/03/2024 14:30", so files
    // without a date close the timeline.
    if (!m.hasMatch()) return QStringLiteral("99999999");
    return m.captured(3) + m.captured(2) + m.captured(1) + m.captured(4) + m.captured(5);
}

ResultadoCronologia gerar_cronologia(const QStringList& arquivos, const QString& destino, const QString& titulo,
                                     const LeitorDataCamera& camera, const Progresso& progresso) {
    verificar_saida_distinta(arquivos, destino);
    ResultadoCronologia r;
    r.arquivo = destino;
    const int total = int(arquivos.size());
    for (int i = 0; i < total; ++i) {
        verificar_cancelamento();
        progresso.passo(i + 1, total, QStringLiteral("Lendo %1 de %2...").arg(i + 1).arg(total));
        DocumentoCronologia d;
        d.caminho = arquivos[i];
        d.nome = nome_base(d.caminho);
        // The fingerprint first: a file that cannot be read fails here, naming it.
        d.hash = hash_arquivo(d.caminho);
        std::tie(d.data, d.origem_data) = data_do_documento(d.caminho, camera);
        d.kb = kb_inteiros(QFileInfo(d.caminho).size());
        r.itens.push_back(std::move(d));
    }
    // Stable, so files dated to the same minute keep the order they were given in.
    std::stable_sort(r.itens.begin(), r.itens.end(), [](const DocumentoCronologia& x, const DocumentoCronologia& y) {
        return chave_cronologica(x.data) < chave_cronologica(y.data);
    });
    r.documentos = int(r.itens.size());
    r.periodo = r.itens.empty() ? QStringLiteral("—") : r.itens.front().data + QStringLiteral(" a ") + r.itens.back().data;

    Relatorio rel;
    rel.nova_pagina();
    const double topo = 297 - MARGEM;
    double y = topo;
    rel.texto(MARGEM, y, titulo.isEmpty() ? QStringLiteral("CRONOLOGIA DE DOCUMENTOS") : titulo, Fonte::Negrito, 14);
    y -= 6;
    rel.texto(MARGEM, y, QStringLiteral("%1 documento(s)").arg(r.documentos) + SEPARADOR + QStringLiteral("período de ") + r.periodo,
              Fonte::Normal, 9, Cor::cinza(0.35));
    y -= 6;
    rel.linha(MARGEM, y, 210 - MARGEM, y, 0.5);
    y -= 9;
    const double eixo = MARGEM + 4;
    const Cor azul{0.18, 0.43, 0.93};
    for (size_t k = 0; k < r.itens.size(); ++k) {
        const DocumentoCronologia& d = r.itens[k];
        if (y < MARGEM + 26) {
            rel.nova_pagina();
            y = topo;
        }
        // The dot: a small filled polygon close enough to a circle of radius 1.6 mm.
        const double raio = 1.6, cy = y + 1.2;
        // Sixteen strips 0.2 mm high, each as wide as the circle at its mid-height: for f = 0, ym
        // is 0.1 and meia is sqrt(2.56 - 0.01), about 1.597. The extra 0.02 overlaps the next
        // strip so no seam shows.
        for (int f = -8; f < 8; ++f) {
            const double y0 = raio * f / 8.0, y1 = raio * (f + 1) / 8.0, ym = (y0 + y1) / 2;
            const double meia = std::sqrt(std::max(0.0, raio * raio - ym * ym));
            rel.retangulo(eixo - meia, cy + y0, 2 * meia, y1 - y0 + 0.02, &azul);
        }
        // Runs past the next entry, 11 mm lower, whose dot is drawn later and covers it; the last
        // entry has no line.
        if (k + 1 < r.itens.size()) rel.linha(eixo, y - 1, eixo, y - 16, 1, Cor::cinza(0.8));
        rel.texto(eixo + 6, y, d.data, Fonte::Negrito, 10);
        rel.texto(eixo + 34, y, cortar(d.nome, 70), Fonte::Normal, 9);
        rel.texto(eixo + 6, y - 4.5,
                  QStringLiteral("data obtida de: ") + d.origem_data + SEPARADOR + QStringLiteral("%1 KB").arg(d.kb) + SEPARADOR +
                      QStringLiteral("SHA-256 ") + d.hash.left(16),
                  Fonte::Normal, 7.5, Cor::cinza(0.45));
        y -= 11;
    }
    rel.salvar(destino);
    return r;
}

}  // namespace arquedoc
