#include "markdown/conversao.h"

#include "comum/desenho_pdf.h"
#include "comum/arquivos.h"
#include "comum/documentos.h"
#include "comum/erro.h"
#include "comum/numeros.h"
#include "comum/sistema.h"
#include "comum/texto.h"
#include "markdown/conversor_geral.h"
#include "markdown/layout_pdf.h"
#include "markdown/tabela_markdown.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <QRegularExpression>
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <atomic>
#include <thread>
#include <map>
#include <memory>
#include <poppler-document.h>
#include <poppler-page.h>

namespace arquedoc {

namespace {

constexpr int PAGINAS_AMOSTRA = 12;
constexpr size_t CARACTERES_AMOSTRA = 2500;

struct Item {
    bool tabela = false;
    QString texto;
    double tamanho = 0;
    double top = 0;
    double bottom = 0;
    // Reading rank on pages with columns, by level of column gap: the band of the page
    // (between pieces that cross the gap), then 0 across both columns, 1 left, 2 right.
    std::array<int, 4> ordem{};
};

double mediana(std::vector<double> v) {
    if (v.empty()) return 10.0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2.0;
}

bool negrito(const PalavraPdf& p) { return p.fonte.toLower().contains(QStringLiteral("bold")); }

using Linha = std::vector<const PalavraPdf*>;

// Visual lines: a word joins the line whose band holds its vertical centre, so words
// of one line in fonts of different heights stay together. Words keep their x order.
std::vector<Linha> agrupar_linhas(const std::vector<PalavraPdf>& palavras) {
    std::vector<const PalavraPdf*> ordem;
    ordem.reserve(palavras.size());
    for (const PalavraPdf& p : palavras) ordem.push_back(&p);
    auto centro = [](const PalavraPdf* p) { return (p->top + p->bottom) / 2; };
    std::stable_sort(ordem.begin(), ordem.end(), [&](const PalavraPdf* a, const PalavraPdf* b) { return centro(a) < centro(b); });
    std::vector<Linha> linhas;
    double topo = 0, fundo = -1e300, altura = 0;
    for (const PalavraPdf* p : ordem) {
        const double c = centro(p);
        if (linhas.empty() || c > fundo) {
            linhas.push_back({p});
            topo = p->top;
            fundo = p->bottom;
            altura = p->bottom - p->top;
            continue;
        }
        linhas.back().push_back(p);
        // A tall glyph does not stretch the band over the next line.
        if (p->bottom - p->top <= 1.3 * altura) {
            topo = std::min(topo, p->top);
            fundo = std::max(fundo, p->bottom);
            altura = fundo - topo;
        }
    }
    for (Linha& l : linhas)
        std::stable_sort(l.begin(), l.end(), [](const PalavraPdf* a, const PalavraPdf* b) { return a->x0 < b->x0; });
    return linhas;
}

// The gap between two columns of running text: an x band, in the middle half of the
// page's text, that (almost) no line crosses, with lines of several words on both
// sides. Forms, lists and code, whose lines are short, have none.
struct Calha {
    double x0 = 0, x1 = 0;
};

std::optional<Calha> achar_calha(const std::vector<Linha>& linhas) {
    if (linhas.size() < 8) return std::nullopt;
    double esq = 1e300, dir = -1e300;
    for (const Linha& l : linhas)
        for (const PalavraPdf* p : l) {
            esq = std::min(esq, p->x0);
            dir = std::max(dir, p->x1);
        }
    const double largura = dir - esq;
    if (!(largura > 200) || largura > 5000) return std::nullopt;
    const int n = int(std::ceil(largura)) + 1;
    std::vector<int> cobertura(size_t(n), 0);
    for (const Linha& l : linhas) {
        std::vector<char> marcada(size_t(n), 0);
        for (const PalavraPdf* p : l) {
            const int a = std::clamp(int(std::floor(p->x0 - esq)), 0, n - 1), b = std::clamp(int(std::ceil(p->x1 - esq)), 0, n - 1);
            for (int k = a; k <= b; ++k) marcada[size_t(k)] = 1;
        }
        for (int k = 0; k < n; ++k) cobertura[size_t(k)] += marcada[size_t(k)];
    }
    // Few lines pass through the gap: a title, a page number, a long entry of the left
    // column that runs into it.
    const int limite = std::max(1, int(linhas.size() / 12));
    int melhor_ini = -1, melhor_fim = -1;
    for (int k = int(0.25 * largura); k <= int(0.75 * largura) && k < n; ++k) {
        if (cobertura[size_t(k)] > limite) continue;
        int j = k;
        while (j + 1 < n && cobertura[size_t(j + 1)] <= limite) ++j;
        int i = k;
        while (i > 0 && cobertura[size_t(i - 1)] <= limite) --i;
        if (j - i > melhor_fim - melhor_ini) {
            melhor_ini = i;
            melhor_fim = j;
        }
        k = j;
    }
    if (melhor_ini < 0 || melhor_fim - melhor_ini < 5) return std::nullopt;
    const Calha c{esq + melhor_ini, esq + melhor_fim};
    // Both sides must read as prose: many lines, several words each, filling their side.
    std::vector<double> larg_e, larg_d, pal_e, pal_d;
    for (const Linha& l : linhas) {
        double e0 = 1e300, e1 = -1e300, d0 = 1e300, d1 = -1e300;
        int ne = 0, nd = 0;
        for (const PalavraPdf* p : l) {
            if (p->x1 <= c.x1 + 1) {
                e0 = std::min(e0, p->x0);
                e1 = std::max(e1, p->x1);
                ++ne;
            } else if (p->x0 >= c.x1 - 1) {
                d0 = std::min(d0, p->x0);
                d1 = std::max(d1, p->x1);
                ++nd;
            }
        }
        if (ne) {
            larg_e.push_back(e1 - e0);
            pal_e.push_back(ne);
        }
        if (nd) {
            larg_d.push_back(d1 - d0);
            pal_d.push_back(nd);
        }
    }
    if (larg_e.size() < 5 || larg_d.size() < 5) return std::nullopt;
    const bool prosa = mediana(pal_e) >= 5 && mediana(pal_d) >= 5 && mediana(larg_e) >= 0.6 * (c.x0 - esq) &&
                       mediana(larg_d) >= 0.6 * (dir - c.x1);
    // Short entries (an index) need a long page and a wide gap near the middle; a form's
    // labels and values sit closer, or off the middle.
    const double meio = (c.x0 + c.x1) / 2 - esq;
    const bool lista = larg_e.size() >= 15 && larg_d.size() >= 15 && c.x1 - c.x0 >= 10 && meio > 0.3 * largura &&
                       meio < 0.7 * largura;
    if (!prosa && !lista) return std::nullopt;
    return c;
}

// Columns of text start at one x, whatever their right edge: the right column starts
// where the gap ends, and a word crosses the gap when it runs over that start.
bool atravessa(const Calha& c, double x0, double x1) { return x0 < c.x1 - 1 && x1 > c.x1 + 1; }
bool a_esquerda(const Calha& c, double x0, double x1) { return (x0 + x1) / 2 < c.x1; }

// A line (or part of one) or a table, on its way to its place in the reading order.
struct Pedaco {
    Linha ws;         // empty for a table
    int tabela = -1;  // index of the table item
    double x0 = 0, x1 = 0, top = 0;
    std::array<int, 4> ordem{};
};

// Splits the pieces at the column gap, if any: pieces that cross it cut the page into
// bands, and in each band the left column reads before the right. Each column of each
// band is looked at again for a gap of its own (an index in three or four columns).
std::vector<Pedaco> dividir_colunas(std::vector<Pedaco> ps, int nivel) {
    if (nivel >= 2) return ps;
    std::vector<Linha> linhas;
    for (const Pedaco& p : ps)
        if (!p.ws.empty()) linhas.push_back(p.ws);
    const std::optional<Calha> calha = achar_calha(linhas);
    if (!calha) return ps;
    const size_t r = size_t(2 * nivel), c = r + 1;
    std::vector<Pedaco> out;
    for (Pedaco& p : ps) {
        bool cruza = atravessa(*calha, p.x0, p.x1) && p.tabela >= 0;
        for (const PalavraPdf* w : p.ws)
            if (atravessa(*calha, w->x0, w->x1)) cruza = true;
        if (cruza) {
            p.ordem[c] = 0;
            out.push_back(std::move(p));
            continue;
        }
        if (p.tabela >= 0) {
            p.ordem[c] = a_esquerda(*calha, p.x0, p.x1) ? 1 : 2;
            out.push_back(std::move(p));
            continue;
        }
        Pedaco e = p, d = p;
        e.ws.clear();
        d.ws.clear();
        for (const PalavraPdf* w : p.ws) (a_esquerda(*calha, w->x0, w->x1) ? e.ws : d.ws).push_back(w);
        for (Pedaco* q : {&e, &d}) {
            if (q->ws.empty()) continue;
            q->ordem[c] = q == &e ? 1 : 2;
            q->x0 = q->ws.front()->x0;
            q->x1 = q->ws.back()->x1;
            q->top = 1e300;
            for (const PalavraPdf* w : q->ws) q->top = std::min(q->top, w->top);
            out.push_back(std::move(*q));
        }
    }
    std::vector<double> cortes;
    for (const Pedaco& p : out)
        if (p.ordem[c] == 0) cortes.push_back(p.top);
    std::sort(cortes.begin(), cortes.end());
    for (Pedaco& p : out)
        p.ordem[r] = int(std::lower_bound(cortes.begin(), cortes.end(), p.top) - cortes.begin()) + (p.ordem[c] == 0 ? 1 : 0);
    // Each column of each band on its own, one level down.
    std::map<std::pair<int, int>, std::vector<Pedaco>> grupos;
    for (Pedaco& p : out) grupos[{p.ordem[r], p.ordem[c]}].push_back(std::move(p));
    std::vector<Pedaco> r_final;
    for (auto& [chave, grupo] : grupos) {
        std::vector<Pedaco> g = chave.second == 0 ? std::move(grupo) : dividir_colunas(std::move(grupo), nivel + 1);
        for (Pedaco& p : g) r_final.push_back(std::move(p));
    }
    return r_final;
}

// One line item from a line's words: bold runs marked, glued pieces without a space.
std::optional<Item> item_da_linha(const Linha& ws) {
    static const QRegularExpression brancos(QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption);
    if (ws.empty()) return std::nullopt;
    Item it;
    it.top = 1e300;
    it.bottom = -1e300;
    for (const PalavraPdf* w : ws) {
        it.tamanho = std::max(it.tamanho, arredondar_par(w->tamanho, 1));
        it.top = std::min(it.top, w->top);
        it.bottom = std::max(it.bottom, w->bottom);
    }
    // A piece continues the word before it only when it really sits against it.
    auto colada = [&](size_t i) {
        if (i == 0 || !ws[i]->colada) return false;
        const PalavraPdf& a = *ws[i - 1];
        const double folga = ws[i]->x0 - a.x1;
        return folga < 0.25 * std::max(1.0, ws[i]->tamanho) && folga > -0.5 * std::max(1.0, ws[i]->tamanho);
    };
    QString texto;
    size_t i = 0;
    while (i < ws.size()) {
        const bool b = negrito(*ws[i]);
        const bool junto = colada(i) && texto.endsWith(QChar(' '));
        QString corrida;
        const size_t ini = i;
        while (i < ws.size() && negrito(*ws[i]) == b) {
            if (i > ini && !colada(i)) corrida += QChar(' ');
            corrida += escapar_markdown(ws[i++]->texto);
        }
        const QString t = corrida.trimmed();
        if (t.isEmpty()) continue;
        if (junto) texto.chop(1);
        texto += b ? QStringLiteral("**") + t + QStringLiteral("** ") : t + QChar(' ');
    }
    texto.replace(brancos, QStringLiteral(" "));
    texto = texto.trimmed();
    if (texto.isEmpty()) return std::nullopt;
    it.texto = texto;
    return it;
}

QString sem_negrito(QString t) {
    t.remove(QStringLiteral("**"));
    return t;
}

}  // namespace

namespace {

// A contents line: dot leaders ("Introdução ........ 5").
bool linha_de_sumario(const QString& t) {
    static const QRegularExpression pontos(QStringLiteral("(?:\\.\\s?){5,}|…{2,}|(?:·\\s?){5,}"));
    return t.contains(pontos);
}

// A paragraph's lines joined by spaces; a word cut by a hyphen at a line end
// ("declara-" / "tions") is joined again.
QString juntar_linhas(const QStringList& linhas) {
    QString r;
    for (const QString& l : linhas) {
        if (r.isEmpty()) {
            r = l;
            continue;
        }
        const qsizetype n = r.size();
        if (n >= 3 && r.at(n - 1) == u'-' && r.at(n - 2).isLower() && r.at(n - 3).isLetter() && !l.isEmpty() &&
            l.at(0).isLower()) {
            // A Portuguese compound or a pronoun after the verb keeps its hyphen
            // ("aplica-" / "se", "segunda-" / "feira"); a word cut in two loses it.
            static const QRegularExpression composto(
                QStringLiteral("^(?:se|lhe|lhes|lo|la|los|las|no|na|nos|nas|me|te|vos|o|a|os|as|feira)(?![\\p{L}\\d])"),
                QRegularExpression::UseUnicodePropertiesOption);
            if (!composto.match(l).hasMatch()) r.chop(1);
            r += l;
        } else {
            r += QChar(' ') + l;
        }
    }
    return r;
}

// The Markdown parts of one page: its tables, then its lines grouped into headings
// and paragraphs. Paragraphs never continue across pages.
QStringList partes_da_pagina(std::vector<PalavraPdf> palavras, const std::vector<Segmento>* reguas, double corpo) {
    QStringList partes;
    std::vector<Item> itens;
    std::vector<TabelaPdf> caixas;
    if (reguas && !reguas->empty()) {
        try {
            for (TabelaPdf& t : tabelas_da_pagina(*reguas, palavras)) {
                const QString md = _tabela_markdown(t.celulas);
                if (md.isEmpty()) continue;
                itens.push_back({true, md, 0, t.top, t.bottom});
                caixas.push_back(std::move(t));
            }
        } catch (const std::exception&) {
            itens.clear();
            caixas.clear();
        }
    }
    if (!caixas.empty()) {
        std::erase_if(palavras, [&caixas](const PalavraPdf& w) {
            for (const TabelaPdf& c : caixas)
                if (w.top >= c.top - 2 && w.bottom <= c.bottom + 2 && w.x0 >= c.x0 - 2 && w.x1 <= c.x1 + 2) return true;
            return false;
        });
    }
    // Every line and table becomes a piece; column gaps then give each piece its place
    // in the reading order.
    std::vector<Pedaco> pedacos;
    for (size_t k = 0; k < caixas.size(); ++k)
        pedacos.push_back({{}, int(k), caixas[k].x0, caixas[k].x1, caixas[k].top, {}});
    for (Linha& l : agrupar_linhas(palavras)) {
        Pedaco pd;
        pd.x0 = l.front()->x0;
        pd.x1 = l.back()->x1;
        pd.top = 1e300;
        for (const PalavraPdf* w : l) pd.top = std::min(pd.top, w->top);
        pd.ws = std::move(l);
        pedacos.push_back(std::move(pd));
    }
    for (Pedaco& pd : dividir_colunas(std::move(pedacos), 0)) {
        if (pd.tabela >= 0) {
            itens[size_t(pd.tabela)].ordem = pd.ordem;
        } else if (auto it = item_da_linha(pd.ws)) {
            it->ordem = pd.ordem;
            itens.push_back(std::move(*it));
        }
    }
    std::stable_sort(itens.begin(), itens.end(), [](const Item& a, const Item& b) {
        if (a.ordem != b.ordem) return a.ordem < b.ordem;
        return a.top < b.top;
    });

    QStringList paragrafo;
    // Bottom of the previous line; NaN while there is none on this page.
    double fundo_anterior = std::numeric_limits<double>::quiet_NaN();
    std::optional<double> altura;
    auto descarregar = [&] {
        if (!paragrafo.isEmpty()) partes << escapar_inicio_bloco(juntar_linhas(paragrafo));
        paragrafo.clear();
    };
    for (const Item& it : itens) {
        if (it.tabela) {
            descarregar();
            partes << it.texto;
            fundo_anterior = std::numeric_limits<double>::quiet_NaN();
            continue;
        }
        const double h = it.bottom - it.top;
        altura = altura ? 0.7 * *altura + 0.3 * h : h;
        const qsizetype L = contar_caracteres(it.texto);
        const double S = it.tamanho;
        if (linha_de_sumario(it.texto)) {
            // A contents line, whatever its size, stands alone and is no heading.
            descarregar();
            partes << escapar_inicio_bloco(it.texto);
            fundo_anterior = it.bottom;
        } else if (S >= 1.35 * corpo && L < 160) {
            descarregar();
            partes << (S >= 1.7 * corpo ? QStringLiteral("# ") : QStringLiteral("## ")) + sem_negrito(it.texto);
            fundo_anterior = it.bottom;
        } else if (S >= 1.15 * corpo && L < 120) {
            descarregar();
            partes << QStringLiteral("### ") + sem_negrito(it.texto);
            fundo_anterior = it.bottom;
        } else {
            if (!std::isnan(fundo_anterior) && *altura != 0 && it.top - fundo_anterior > 0.9 * *altura) descarregar();
            paragrafo << it.texto;
            fundo_anterior = it.bottom;
        }
    }
    descarregar();
    return partes;
}

std::vector<PalavraPdf> palavras_seguras(poppler::document& doc, int i, std::vector<double>* tamanhos = nullptr) {
    std::unique_ptr<poppler::page> p(doc.create_page(i));
    if (!p) return {};
    try {
        return palavras_da_pagina(*p, tamanhos);
    } catch (const std::exception&) {
        return {};
    }
}

}  // namespace

QString _motor_estruturado(const QString& caminho) {
    std::unique_ptr<poppler::document> doc = abrir_pdf(caminho);
    const int n = doc->pages();
    const std::vector<std::vector<Segmento>> reguas = reguas_do_documento(caminho);
    auto reguas_de = [&reguas](int i) { return size_t(i) < reguas.size() ? &reguas[size_t(i)] : nullptr; };

    // The body size comes from a bounded sample: the first pages, a few thousand
    // characters each.
    std::vector<std::vector<PalavraPdf>> amostra;
    std::vector<double> tamanhos;
    for (int i = 0; i < std::min(n, PAGINAS_AMOSTRA); ++i) {
        std::vector<double> t;
        amostra.push_back(palavras_seguras(*doc, i, &t));
        for (size_t k = 0; k < std::min(t.size(), CARACTERES_AMOSTRA); ++k) tamanhos.push_back(arredondar_par(t[k], 1));
    }
    const double corpo = mediana(std::move(tamanhos));

    // Pages are independent: a few workers, each with its own document (a poppler
    // document is not shared between threads), take pages in turn. Only the parts of
    // each page are kept, so memory follows the output, not the input.
    std::vector<QStringList> por_pagina(static_cast<size_t>(n));
    for (size_t i = 0; i < amostra.size(); ++i) por_pagina[i] = partes_da_pagina(std::move(amostra[i]), reguas_de(int(i)), corpo);
    const int restantes = n - int(amostra.size());
    const int trabalhadores = std::clamp(std::min(nucleos(), 4), 1, std::max(1, restantes / 8));
    std::atomic<int> proxima{int(amostra.size())};
    auto trabalhar = [&](poppler::document* d) {
        for (int i; (i = proxima.fetch_add(1)) < n;) por_pagina[size_t(i)] = partes_da_pagina(palavras_seguras(*d, i), reguas_de(i), corpo);
    };
    std::vector<std::thread> threads;
    std::vector<std::unique_ptr<poppler::document>> docs;
    for (int t = 1; t < trabalhadores; ++t) {
        // Each worker its own document, read as the first was (a damaged file as the
        // rebuilt copy).
        try {
            docs.emplace_back(abrir_pdf(caminho));
        } catch (const Erro&) {
            break;
        }
        threads.emplace_back(trabalhar, docs.back().get());
    }
    trabalhar(doc.get());
    for (std::thread& t : threads) t.join();

    QStringList partes;
    for (QStringList& p : por_pagina) partes << std::move(p);
    por_pagina.clear();

    // The document's first heading is always of level 1.
    for (QString& p : partes) {
        if (!p.startsWith(QChar('#'))) continue;
        qsizetype k = 0;
        while (k < p.size() && (p.at(k) == u'#' || p.at(k) == u' ')) ++k;
        p = QStringLiteral("# ") + p.mid(k);
        break;
    }
    QStringList uteis;
    for (const QString& p : partes)
        if (!p.trimmed().isEmpty()) uteis << p;
    QString md = uteis.join(QStringLiteral("\n\n"));
    static const QRegularExpression sinal(QStringLiteral("\\*\\* ([,.;:!?])"));
    static const QRegularExpression espacos(QStringLiteral("[ \\t]{2,}"));
    md.replace(QStringLiteral("** **"), QStringLiteral(" "));
    md.replace(sinal, QStringLiteral("**\\1"));
    md.replace(espacos, QStringLiteral(" "));
    return md;
}

QString _motor_simples(const QString& caminho) {
    if (tem_extensao(caminho, QStringLiteral(".pdf"))) return texto_simples_pdf(caminho);
    if (tem_extensao(caminho, QStringLiteral(".docx"))) {
        QStringList saida;
        for (const ParagrafoDocx& p : paragrafos_docx(caminho)) {
            const QString t = p.texto.trimmed();
            if (t.isEmpty()) continue;
            const QString e = p.estilo.toLower();
            QString prefixo;
            if (e.startsWith(QStringLiteral("heading 1")) || e.startsWith(QStringLiteral("titulo 1"))) prefixo = QStringLiteral("# ");
            else if (e.startsWith(QStringLiteral("heading 2")) || e.startsWith(QStringLiteral("titulo 2"))) prefixo = QStringLiteral("## ");
            else if (e.startsWith(QStringLiteral("heading 3")) || e.startsWith(QStringLiteral("titulo 3"))) prefixo = QStringLiteral("### ");
            saida << prefixo + t;
        }
        return saida.join(QStringLiteral("\n\n"));
    }
    if (tem_extensao(caminho, QStringLiteral(".txt")) || tem_extensao(caminho, QStringLiteral(".csv")) ||
        tem_extensao(caminho, QStringLiteral(".htm")) || tem_extensao(caminho, QStringLiteral(".html")))
        return decodificar_utf8(ler_texto_inteiro(caminho));
    throw Erro(QStringLiteral("Formato não suportado sem o %1 instalado. Salve o arquivo como .docx, .xlsx, .pptx ou .pdf "
                              "(no Word ou no Excel: Arquivo > Salvar como) e converta de novo.")
                   .arg(NOME_CONVERSOR_GERAL));
}

QString converter_arquivo(const QString& caminho) {
    QString nota;
    auto branco = [](const QString& t) { return t.trimmed().isEmpty(); };
    if (tem_extensao(caminho, QStringLiteral(".pdf"))) {
        try {
            QString r = _motor_estruturado(caminho);
            if (!branco(r)) return r;
            nota = QStringLiteral("PDF sem texto extraível (provável documento digitalizado)");
        } catch (const std::exception& e) {
            nota = QStringLiteral("motor estruturado: Erro: ") + mensagem_de(e);
        }
    }
    try {
        QString r = conversor_geral(caminho);
        if (!branco(r)) return r;
        nota = NOME_CONVERSOR_GERAL + QStringLiteral(" retornou conteúdo vazio");
    } catch (const std::exception& e) {
        nota = QStringLiteral("Erro: ") + mensagem_de(e);
    }
    try {
        return _motor_simples(caminho);
    } catch (const std::exception& e) {
        throw Erro(mensagem_de(e) + QStringLiteral(" (motor principal: ") + nota + QStringLiteral(")"));
    }
}

}  // namespace arquedoc

namespace arquedoc {

QString preparar_pasta_destino(const QString& destino) {
    const QString pasta = destino.trimmed();
    errno = 0;
    if (pasta.isEmpty() || !QDir().mkpath(pasta) || !QFileInfo(pasta).isDir()) {
        const int e = errno;
        const QString motivo = pasta.isEmpty() ? QStringLiteral("nenhuma pasta informada")
                               : QFileInfo(pasta).exists() && !QFileInfo(pasta).isDir()
                                   ? QStringLiteral("já existe um arquivo com esse nome")
                               : e != 0 ? QString::fromLocal8Bit(std::strerror(e))
                                        : QStringLiteral("não foi possível criar a pasta");
        throw Erro(QStringLiteral("Pasta de destino inválida:\n") + motivo);
    }
    return pasta;
}

ResultadoLote converter_lote(const QStringList& arquivos, const QString& destino, bool sobrescrever,
                             const std::function<void(int)>& passo, const Progresso& progresso) {
    const QString pasta = preparar_pasta_destino(destino);
    ResultadoLote r;
    NomesLivres nomes;
    const int n = int(arquivos.size());
    for (int i = 1; i <= n; ++i) {
        const QString& arq = arquivos.at(i - 1);
        const QString nome = nome_base(arq);
        avisar(progresso, QStringLiteral("Convertendo %1/%2: %3").arg(i).arg(n).arg(nome));
        try {
            const QString texto = converter_arquivo(arq);
            QString saida = QDir(pasta).filePath(nome_sem_extensao(arq) + QStringLiteral(".md"));
            // Overwriting never reaches the input itself (a .md converted into its own folder).
            if (!sobrescrever || mesmo_arquivo(arq, saida)) saida = nomes.livre(saida);
            gravar_arquivo(saida, texto.toUtf8());
            if (texto.trimmed().isEmpty()) {
                r.avisos << nome + QStringLiteral(": sem texto extraível (provável PDF digitalizado)");
            } else {
                ++r.convertidos;
                r.arquivos << saida;
            }
        } catch (const std::exception& e) {
            r.avisos << nome + QStringLiteral(": ") + mensagem_de(e);
        }
        if (passo) passo(i);
    }
    return r;
}

QString resumo_lote(const ResultadoLote& r) {
    return QStringLiteral("Concluído: %1 convertido(s), %2 com aviso.").arg(r.convertidos).arg(r.avisos.size());
}

QString avisos_lote(const ResultadoLote& r) {
    QStringList l;
    l << QStringLiteral("Convertidos: %1").arg(r.convertidos) << QString();
    l << r.avisos.mid(0, 10);
    if (r.avisos.size() > 10) l << QStringLiteral("... e mais %1.").arg(r.avisos.size() - 10);
    return l.join(QChar('\n'));
}

}  // namespace arquedoc
