#include "markdown/conversao.h"

#include "comum/desenho_pdf.h"
#include "comum/arquivos.h"
#include "comum/erro.h"
#include "comum/numeros.h"
#include "comum/sistema.h"
#include "comum/texto.h"
#include "markdown/conversor_geral.h"
#include "markdown/layout_pdf.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <QRegularExpression>
#include <algorithm>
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
};

double mediana(std::vector<double> v) {
    if (v.empty()) return 10.0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2.0;
}

bool negrito(const PalavraPdf& p) { return p.fonte.toLower().contains(QStringLiteral("bold")); }

// Rows of one page: words grouped by top / 3 (half to even), ordered by x.
std::vector<Item> linhas_da_pagina(std::vector<PalavraPdf> palavras) {
    static const QRegularExpression brancos(QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption);
    std::map<std::int64_t, std::vector<const PalavraPdf*>> grupos;
    for (const PalavraPdf& p : palavras) grupos[arredondar_inteiro_par(p.top / 3.0)].push_back(&p);
    std::vector<Item> itens;
    for (auto& [chave, ws] : grupos) {
        std::stable_sort(ws.begin(), ws.end(), [](const PalavraPdf* a, const PalavraPdf* b) { return a->x0 < b->x0; });
        Item it;
        it.top = 1e300;
        it.bottom = -1e300;
        for (const PalavraPdf* w : ws) {
            it.tamanho = std::max(it.tamanho, arredondar_par(w->tamanho, 1));
            it.top = std::min(it.top, w->top);
            it.bottom = std::max(it.bottom, w->bottom);
        }
        QString texto;
        size_t i = 0;
        while (i < ws.size()) {
            const bool b = negrito(*ws[i]);
            QStringList corrida;
            while (i < ws.size() && negrito(*ws[i]) == b) corrida << ws[i++]->texto;
            const QString t = corrida.join(QChar(' ')).trimmed();
            if (t.isEmpty()) continue;
            texto += b ? QStringLiteral("**") + t + QStringLiteral("** ") : t + QChar(' ');
        }
        texto.replace(brancos, QStringLiteral(" "));
        texto = texto.trimmed();
        if (texto.isEmpty()) continue;
        it.texto = texto;
        itens.push_back(std::move(it));
    }
    return itens;
}

QString sem_negrito(QString t) {
    t.remove(QStringLiteral("**"));
    return t;
}

}  // namespace

namespace {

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
    for (Item& l : linhas_da_pagina(std::move(palavras))) itens.push_back(std::move(l));
    std::stable_sort(itens.begin(), itens.end(), [](const Item& a, const Item& b) { return a.top < b.top; });

    QStringList paragrafo;
    // Bottom of the previous line; NaN while there is none on this page.
    double fundo_anterior = std::numeric_limits<double>::quiet_NaN();
    std::optional<double> altura;
    auto descarregar = [&] {
        if (!paragrafo.isEmpty()) partes << paragrafo.join(QChar(' '));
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
        if (S >= 1.35 * corpo && L < 160) {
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
    std::unique_ptr<poppler::document> doc = abrir_pdf_poppler(caminho);
    if (!doc) throw Erro(QStringLiteral("não foi possível abrir o PDF"));
    if (doc->is_locked()) throw Erro(QStringLiteral("o PDF está protegido por senha"));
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
        docs.emplace_back(abrir_pdf_poppler(caminho));
        if (!docs.back() || docs.back()->is_locked()) {
            docs.pop_back();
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
    throw Erro(QStringLiteral("Formato nao suportado sem o %1 instalado. Salve o arquivo como .docx, .xlsx, .pptx ou .pdf "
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
            nota = QStringLiteral("PDF sem texto extraivel (provavel documento digitalizado)");
        } catch (const std::exception& e) {
            nota = QStringLiteral("motor estruturado: Erro: ") + mensagem_de(e);
        }
    }
    try {
        QString r = conversor_geral(caminho);
        if (!branco(r)) return r;
        nota = NOME_CONVERSOR_GERAL + QStringLiteral(" retornou conteudo vazio");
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
        throw Erro(QStringLiteral("Pasta de destino invalida:\n") + motivo);
    }
    return pasta;
}

ResultadoLote converter_lote(const QStringList& arquivos, const QString& destino, bool sobrescrever,
                             const std::function<void(int)>& passo, const Progresso& progresso) {
    const QString pasta = preparar_pasta_destino(destino);
    ResultadoLote r;
    const int n = int(arquivos.size());
    for (int i = 1; i <= n; ++i) {
        const QString& arq = arquivos.at(i - 1);
        const QString nome = nome_base(arq);
        avisar(progresso, QStringLiteral("Convertendo %1/%2: %3").arg(i).arg(n).arg(nome));
        try {
            const QString texto = converter_arquivo(arq);
            QString saida = QDir(pasta).filePath(nome_sem_extensao(arq) + QStringLiteral(".md"));
            // Overwriting never reaches the input itself (a .md converted into its own folder).
            if (!sobrescrever || mesmo_arquivo(arq, saida)) saida = nome_livre(saida);
            gravar_arquivo(saida, texto.toUtf8());
            if (texto.trimmed().isEmpty()) {
                r.avisos << nome + QStringLiteral(": sem texto extraivel (provavel PDF digitalizado)");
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
    return QStringLiteral("Concluido: %1 convertido(s), %2 com aviso.").arg(r.convertidos).arg(r.avisos.size());
}

QString avisos_lote(const ResultadoLote& r) {
    QStringList l;
    l << QStringLiteral("Convertidos: %1").arg(r.convertidos) << QString();
    l << r.avisos.mid(0, 10);
    if (r.avisos.size() > 10) l << QStringLiteral("... e mais %1.").arg(r.avisos.size() - 10);
    return l.join(QChar('\n'));
}

}  // namespace arquedoc
