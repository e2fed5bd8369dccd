#include "comum/desenho_pdf.h"

#include "comum/documentos.h"

#include "comum/arquivos.h"
#include "comum/erro.h"

#include <QFile>
#include <QRegularExpression>
#include <algorithm>
#include <charconv>
#include <map>
#include <mutex>
#include <poppler-document.h>
#include <poppler-global.h>
#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>
#include <set>
#include <stdexcept>
#include <utility>

namespace arquedoc {

// ---- Tokenizer ------------------------------------------------------------------------

void ler_fluxo_conteudo(const unsigned char* p, std::size_t n, const OperadorConteudo& operador) {
    std::size_t i = 0;
    std::vector<double> nums;
    std::string nome;
    auto espaco = [](unsigned char ch) { return ch == ' ' || ch == '\n' || ch == '\r' || ch == '\t' || ch == '\f' || ch == 0; };
    auto delimitador = [&](unsigned char ch) {
        return espaco(ch) || ch == '(' || ch == ')' || ch == '<' || ch == '>' || ch == '[' || ch == ']' || ch == '{' ||
               ch == '}' || ch == '/' || ch == '%';
    };
    auto pular_texto = [&] {  // at '(': up to the balancing ')'
        int nivel = 0;
        for (; i < n; ++i) {
            if (p[i] == '\\') {
                ++i;
                continue;
            }
            if (p[i] == '(') ++nivel;
            else if (p[i] == ')' && --nivel == 0) {
                ++i;
                break;
            }
        }
    };
    while (i < n) {
        const unsigned char ch = p[i];
        if (espaco(ch)) {
            ++i;
        } else if (ch == '%') {
            while (i < n && p[i] != '\n' && p[i] != '\r') ++i;
        } else if (ch == '(') {
            pular_texto();
        } else if (ch == '<') {
            if (i + 1 < n && p[i + 1] == '<') {
                int nivel = 0;
                while (i < n) {
                    if (i + 1 < n && p[i] == '<' && p[i + 1] == '<') {
                        ++nivel;
                        i += 2;
                    } else if (i + 1 < n && p[i] == '>' && p[i + 1] == '>') {
                        i += 2;
                        if (--nivel == 0) break;
                    } else if (p[i] == '(') {
                        pular_texto();
                    } else {
                        ++i;
                    }
                }
            } else {
                while (i < n && p[i] != '>') ++i;
                ++i;
            }
        } else if (ch == '[' || ch == ']' || ch == '{' || ch == '}' || ch == '>' || ch == ')') {
            ++i;
        } else if (ch == '/') {
            std::size_t j = i + 1;
            while (j < n && !delimitador(p[j])) ++j;
            nome.assign(reinterpret_cast<const char*>(p + i + 1), j - i - 1);
            i = j;
        } else if ((ch >= '0' && ch <= '9') || ch == '-' || ch == '+' || ch == '.') {
            std::size_t j = i;
            while (j < n && !delimitador(p[j])) ++j;
            const char* ini = reinterpret_cast<const char*>(p + i);
            const char* fim = reinterpret_cast<const char*>(p + j);
            if (*ini == '+') ++ini;
            double v = 0;
            // "-.5" and "5." are valid PDF numbers.
            if (ini < fim && (*ini == '.' || (*ini == '-' && ini + 1 < fim && ini[1] == '.'))) {
                std::string tmp(ini, fim);
                tmp.insert(tmp[0] == '-' ? 1 : 0, "0");
                std::from_chars(tmp.data(), tmp.data() + tmp.size(), v);
            } else {
                std::from_chars(ini, fim, v);
            }
            nums.push_back(v);
            i = j;
        } else {
            std::size_t j = i;
            while (j < n && !delimitador(p[j])) ++j;
            const std::string_view op(reinterpret_cast<const char*>(p + i), j - i);
            i = j;
            if (op == "BI") {
                // Inline image: skip its data up to " EI".
                for (; i + 2 < n; ++i)
                    if (espaco(p[i]) && p[i + 1] == 'E' && p[i + 2] == 'I' && (i + 3 >= n || delimitador(p[i + 3]))) {
                        i += 3;
                        break;
                    }
                if (!operador("BI", nums, nome)) return;
            } else if (!operador(op, nums, nome)) {
                return;
            }
            nums.clear();
        }
    }
}

// ---- Drawing size ---------------------------------------------------------------------

namespace {

// Forms nested deeper than this are refused: no real document nests them so.
constexpr int PROFUNDIDADE_MAXIMA = 64;
constexpr std::uint64_t SATURADO = ~std::uint64_t(0) / 4;
// Drawing a form costs poppler as much as thousands of plain operators (state saved,
// matrix, clip, resources): up to 120 µs per nested drawing measured in the text
// reader, against some 50 ns.
constexpr std::uint64_t PESO_FORMULARIO = 2000;

std::uint64_t somar(std::uint64_t a, std::uint64_t b) { return std::min(SATURADO, a + std::min(SATURADO, b)); }

struct FluxoGrande : std::runtime_error {
    FluxoGrande() : std::runtime_error("fluxo grande") {}
};

// Decoded bytes of a stream, refusing a decompression bomb before it fills memory.
class PipelineLimitado : public Pipeline {
public:
    PipelineLimitado() : Pipeline("limitado", nullptr) {}
    void write(unsigned char const* dados, size_t n) override {
        if (bytes.size() + n > LIMITE_FLUXO_CONTEUDO) throw FluxoGrande();
        bytes.append(reinterpret_cast<const char*>(dados), n);
    }
    void finish() override {}
    std::string bytes;
};

class Medidor {
public:
    explicit Medidor(MedidaDesenho& m) : medida_(m) {}

    std::uint64_t pagina(QPDFPageObjectHelper& pg) {
        PipelineLimitado conteudo;
        pg.pipeContents(&conteudo);
        cadeia_.assign(1, pg.getAttribute("/Resources", false));
        custo_.clear();
        const QPDFObjGen dono = pg.getObjectHandle().getObjGen();
        std::uint64_t total = fluxo(conteudo.bytes, dono, 0);
        // Annotations are drawn too, through their appearance forms.
        QPDFObjectHandle anotacoes = pg.getObjectHandle().getKey("/Annots");
        if (anotacoes.isArray()) {
            for (int k = 0; k < anotacoes.getArrayNItems(); ++k) {
                QPDFObjectHandle a = anotacoes.getArrayItem(k);
                if (!a.isDictionary()) continue;
                QPDFObjectHandle ap = a.getKey("/AP");
                if (!ap.isDictionary()) continue;
                QPDFObjectHandle normal = ap.getKey("/N");
                if (normal.isStream()) {
                    total = somar(total, forma(normal, dono, 0));
                } else if (normal.isDictionary()) {
                    for (const std::string& chave : normal.getKeys())
                        if (QPDFObjectHandle e = normal.getKey(chave); e.isStream())
                            total = somar(total, forma(e, dono, 0));
                }
            }
        }
        return total;
    }

private:
    std::uint64_t fluxo(const std::string& bytes, QPDFObjGen dono, int profundidade) {
        std::uint64_t total = 0;
        ler_fluxo_conteudo(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                           [&](std::string_view op, const std::vector<double>&, const std::string& nome) {
                               total = somar(total, 1);
                               if (op == "Do") total = somar(total, por_nome(nome, dono, profundidade));
                               return total < SATURADO;
                           });
        return total;
    }

    // Renderers look a name up in the resources of the form being drawn, then in
    // those of whoever draws it, up to the page's: a form's damaged or missing entry
    // still finds the page's.
    std::uint64_t por_nome(const std::string& nome, QPDFObjGen dono, int profundidade) {
        if (nome.empty()) return 0;
        for (auto r = cadeia_.rbegin(); r != cadeia_.rend(); ++r) {
            if (!r->isDictionary()) continue;
            QPDFObjectHandle xobjs = r->getKey("/XObject");
            if (!xobjs.isDictionary() || !xobjs.hasKey("/" + nome)) continue;
            QPDFObjectHandle x = xobjs.getKey("/" + nome);
            return x.isStream() ? forma(x, dono, profundidade) : 0;
        }
        return 0;
    }

    // A form's cost depends on the resources it can reach through whoever draws it:
    // measured once per form and drawer (and page).
    std::uint64_t forma(QPDFObjectHandle x, QPDFObjGen dono, int profundidade) {
        QPDFObjectHandle dict = x.getDict();
        if (!dict.getKey("/Subtype").isNameAndEquals("/Form")) return 0;  // an image: one operator, counted already
        if (profundidade >= PROFUNDIDADE_MAXIMA) return SATURADO;
        const QPDFObjGen id = x.getObjGen();
        const std::pair<QPDFObjGen, QPDFObjGen> chave{id, dono};
        if (auto it = custo_.find(chave); it != custo_.end()) return it->second;
        if (em_uso_.count(id)) return 0;  // a form that draws itself: renderers stop there
        PipelineLimitado conteudo;
        // A form whose data qpdf cannot decode is measured as too much: poppler
        // decodes what it can of it and may draw far more than nothing.
        if (!x.pipeStreamData(&conteudo, 0, qpdf_dl_generalized, true, false)) return SATURADO;
        em_uso_.insert(id);
        cadeia_.push_back(dict.getKey("/Resources"));
        const std::uint64_t c = somar(PESO_FORMULARIO, fluxo(conteudo.bytes, id, profundidade + 1));
        cadeia_.pop_back();
        em_uso_.erase(id);
        custo_[chave] = c;
        return c;
    }

    MedidaDesenho& medida_;
    std::vector<QPDFObjectHandle> cadeia_;  // resources from the page's (first) to the current form's
    std::map<std::pair<QPDFObjGen, QPDFObjGen>, std::uint64_t> custo_;
    std::set<QPDFObjGen> em_uso_;
};

MedidaDesenho medir(QPDF& pdf, std::uint64_t limite_pagina, bool completo = false) {
    MedidaDesenho m;
    std::vector<QPDFPageObjectHelper> paginas = QPDFPageDocumentHelper(pdf).getAllPages();
    m.lido = true;
    Medidor medidor(m);
    m.operacoes.reserve(paginas.size());
    for (std::size_t i = 0; i < paginas.size(); ++i) {
        std::uint64_t n = 0;
        try {
            n = medidor.pagina(paginas[i]);
        } catch (const FluxoGrande&) {
            m.fluxo_grande = true;
            if (!m.pagina_excedente) m.pagina_excedente = int(i) + 1;
            n = SATURADO;
        } catch (const std::exception&) {
            n = 0;  // an unreadable page: the renderer shows it empty
        }
        m.operacoes.push_back(n);
        m.total = somar(m.total, n);
        if (n > limite_pagina && !m.pagina_excedente) m.pagina_excedente = int(i) + 1;
        if (!completo && (m.pagina_excedente || m.total > LIMITE_OPERACOES_ARQUIVO)) break;  // the verdict is known
    }
    return m;
}

// Damaged files larger than this are not rebuilt for measuring.
constexpr qint64 LIMITE_CONSERTO = 256LL * 1024 * 1024;

bool parece_pdf(const QByteArray& dados) { return dados.left(1024).contains("%PDF-"); }

// qpdf rebuilds a damaged file only when it finds a trailer; poppler goes without
// one. A cut file gets a trailer pointing at its catalog, so it is measured too.
QByteArray com_trailer(const QByteArray& dados) {
    if (dados.size() > LIMITE_CONSERTO) return {};
    // The last "N G obj" before the last "/Type /Catalog".
    static const QRegularExpression cabecalho(QStringLiteral("(\\d+)\\s+(\\d+)\\s+obj\\b"));
    static const QRegularExpression tipo(QStringLiteral("/Type\\s*/Catalog\\b"));
    for (qsizetype fim = dados.size(); fim > 0;) {
        const qsizetype c = dados.lastIndexOf("/Catalog", fim - 1);
        if (c < 0) break;
        fim = c;
        const qsizetype ini = std::max<qsizetype>(0, c - 4096);
        const QString trecho = QString::fromLatin1(dados.mid(ini, c + 8 - ini));
        if (!trecho.contains(tipo)) continue;
        QRegularExpressionMatch ultimo;
        for (auto it = cabecalho.globalMatch(trecho); it.hasNext();) ultimo = it.next();
        if (!ultimo.hasMatch() || trecho.indexOf(QStringLiteral("endobj"), ultimo.capturedEnd()) >= 0) continue;
        return dados + "\ntrailer\n<< /Root " + ultimo.captured(1).toLatin1() + ' ' + ultimo.captured(2).toLatin1() +
               " R >>\n%%EOF\n";
    }
    return {};
}

// Opening reads the structure only, never a page's content. A locked document is
// asked nothing more: poppler crashes on its page count.
bool poppler_le(const QByteArray& dados) {
    calar_poppler();
    std::unique_ptr<poppler::document> doc(poppler::document::load_from_raw_data(dados.constData(), int(dados.size())));
    return doc && !doc->is_locked() && doc->pages() > 0;
}

void julgar(const MedidaDesenho& m, const QString& nome) {
    if (m.sem_medida)
        throw Erro(QStringLiteral("O PDF %1 está danificado de um modo que não consigo conferir com segurança (a estrutura "
                                  "do arquivo não pode ser reconstruída). Abra-o no seu leitor de PDF e salve-o de novo "
                                  "como PDF antes.")
                       .arg(nome));
    if (!m.lido) return;
    if (m.fluxo_grande)
        throw Erro(QStringLiteral("A página %1 do PDF %2 tem mais de %3 MB de desenho: o arquivo está danificado ou foi "
                                  "feito para travar os programas que o leem. Não vou processá-lo.")
                       .arg(m.pagina_excedente)
                       .arg(nome)
                       .arg(LIMITE_FLUXO_CONTEUDO / 1048576));
    if (m.pagina_excedente)
        throw Erro(QStringLiteral("A página %1 do PDF %2 repete desenhos em excesso (mais de %3 milhões de operações): "
                                  "o arquivo está danificado ou foi feito para travar os programas que o leem. "
                                  "Não vou processá-lo.")
                       .arg(m.pagina_excedente)
                       .arg(nome)
                       .arg(LIMITE_OPERACOES_PAGINA / 1000000));
    if (m.total > LIMITE_OPERACOES_ARQUIVO)
        throw Erro(QStringLiteral("O PDF %1 repete desenhos em excesso (mais de %2 milhões de operações no total): "
                                  "o arquivo está danificado ou foi feito para travar os programas que o leem. "
                                  "Não vou processá-lo.")
                       .arg(nome)
                       .arg(LIMITE_OPERACOES_ARQUIVO / 1000000));
}

}  // namespace

namespace {

// When qpdf had to rebuild the file, poppler and Ghostscript get qpdf's rebuilt copy,
// the one that was measured: two readers repairing a damaged file their own ways may
// see different objects, and a drawing measured small could explode in the other.
void guardar_reconstruido(QPDF& pdf, MedidaDesenho& m, bool consertado) {
    if (!m.lido || m.pagina_excedente || m.total > LIMITE_OPERACOES_ARQUIVO) return;
    if (!consertado && !pdf.anyWarnings()) return;
    QPDFWriter w(pdf);
    w.setOutputMemory();
    w.write();
    auto b = w.getBufferSharedPointer();
    m.reconstruido = QByteArray(reinterpret_cast<const char*>(b->getBuffer()), qsizetype(b->getSize()));
}

MedidaDesenho medir_bytes(const QByteArray& dados, std::uint64_t limite_pagina, bool reconstruir) {
    auto tentar = [&](const QByteArray& bytes, bool consertado) {
        QPDF pdf;
        pdf.setSuppressWarnings(true);
        pdf.setAttemptRecovery(true);
        pdf.processMemoryFile("entrada", bytes.constData(), size_t(bytes.size()));
        MedidaDesenho m = medir(pdf, limite_pagina);
        if (reconstruir) guardar_reconstruido(pdf, m, consertado);
        return m;
    };
    try {
        return tentar(dados, false);
    } catch (const std::exception&) {
    }
    try {
        if (const QByteArray consertado = com_trailer(dados); !consertado.isEmpty()) return tentar(consertado, true);
    } catch (const std::exception&) {
    }
    // Not measurable: refused when poppler would still read it (it accepts files
    // without a PDF header, too), left to the caller's opening otherwise.
    MedidaDesenho m;
    m.sem_medida = parece_pdf(dados) || poppler_le(dados);
    return m;
}

}  // namespace

MedidaDesenho medir_desenho_pdf(const QByteArray& dados, std::uint64_t limite_pagina) {
    return medir_bytes(dados, limite_pagina, false);
}

MedidaDesenho medir_desenho_pdf(QPDF& pdf) {
    try {
        return medir(pdf, LIMITE_OPERACOES_PAGINA, true);
    } catch (const std::exception&) {
        return {};
    }
}

QByteArray verificar_desenho_pdf(const QByteArray& dados, const QString& nome) {
    MedidaDesenho m = medir_bytes(dados, LIMITE_OPERACOES_PAGINA, true);
    julgar(m, nome);
    return m.reconstruido.isEmpty() ? dados : m.reconstruido;
}

QByteArray verificar_desenho_pdf(const QString& caminho) {
    MedidaDesenho m;
    try {
        QPDF pdf;
        pdf.setSuppressWarnings(true);
        pdf.setAttemptRecovery(true);
        processar_arquivo_pdf(pdf, caminho);
        m = medir(pdf, LIMITE_OPERACOES_PAGINA);
        guardar_reconstruido(pdf, m, false);
    } catch (const std::exception&) {
        // Damaged beyond qpdf's own repair: measured from its bytes, as above.
        QFile f(caminho);
        if (!f.open(QIODevice::ReadOnly)) return {};  // the caller's opening says why
        if (f.size() > LIMITE_CONSERTO) {
            m = {};
            m.sem_medida = parece_pdf(f.read(1024));
        } else {
            m = medir_bytes(f.readAll(), LIMITE_OPERACOES_PAGINA, true);
        }
    }
    julgar(m, nome_base(caminho));
    return m.reconstruido;
}


}  // namespace arquedoc
