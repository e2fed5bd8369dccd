#include "pdf/otimizacao.h"

#include "comum/arquivos.h"
#include "comum/constantes.h"
#include "comum/documentos.h"
#include "comum/erro.h"
#include "comum/mensagens.h"
#include "comum/numeros.h"
#include "comum/relatorio.h"
#include "comum/sistema.h"
#include "pdf/imagem_inteira.h"
#include "pdf/imagem_pagina.h"
#include "pdf/montagem.h"
#include "pdf/ocr.h"
#include "pdf/paralelo.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <map>
#include <numeric>
#include <set>
#include <sstream>
#include <utility>
#include <poppler-document.h>
#include <poppler-page.h>
#include <qpdf/Pl_Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

namespace arquedoc {

namespace {

struct Leitor {
    std::unique_ptr<poppler::document> doc;
    std::unique_ptr<QPDF> pdf;  // the pictures of whole-picture pages, read without drawing
};

// Each worker's own readers of the input.
Leitor abrir_leitor(const QString& entrada, bool com_qpdf) {
    Leitor l{abrir_arquivo_para_renderizar(entrada), nullptr};
    if (com_qpdf) {
        try {
            auto q = std::make_unique<QPDF>();
            q->setSuppressWarnings(true);
            q->processFile(QFile::encodeName(entrada).constData());
            l.pdf = std::move(q);
        } catch (const std::exception&) {
            // every page drawn by the renderer
        }
    }
    return l;
}

struct PaginaDesenhada {
    ImagemPagina imagem;
    TamanhoPagina tamanho;
    std::vector<Reducao> reducoes;  // with guardar: the later steps' copies, to be measured
};

// What each page draws, read once from the input's structure.
struct Analise {
    std::vector<char> so_cinza;  // nothing but grey: drawn straight into a grey bitmap
    std::vector<double> peso;    // bytes of its pictures and content in the input
    // Pages that are one full-page JPEG and nothing else: made from that picture.
    std::vector<std::optional<ImagemInteira>> inteira;
    bool alguma_inteira() const {
        return std::any_of(inteira.begin(), inteira.end(), [](const auto& i) { return i.has_value(); });
    }
};

// Operators that draw in grey only when every picture is DeviceGray: paths, clips,
// the grey colour operators and pictures. Anything else (colour, text, shadings,
// inline pictures, graphics states) leaves the page to the colour drawing.
bool so_operadores_cinza(const std::string& conteudo) {
    static const std::set<std::string> PERMITIDOS{"q", "Q", "cm", "Do", "g", "G", "w", "J", "j", "M", "i",
                                                  "re", "m", "l", "c", "v", "y", "h", "f", "F", "f*", "S",
                                                  "s", "B", "B*", "b", "b*", "n", "W", "W*"};
    std::istringstream in(conteudo);
    for (std::string t; in >> t;) {
        const char c = t[0];
        if (c == '/' || c == '-' || c == '+' || c == '.' || (c >= '0' && c <= '9')) continue;
        if (!PERMITIDOS.count(t)) return false;
    }
    return true;
}

bool pagina_so_cinza(QPDFPageObjectHelper& pagina) {
    QPDFObjectHandle o = pagina.getObjectHandle();
    if (o.hasKey("/Annots") || o.hasKey("/Group")) return false;
    QPDFObjectHandle recursos = pagina.getAttribute("/Resources", false);
    if (recursos.isDictionary() && recursos.hasKey("/ColorSpace")) return false;  // a DefaultGray may be ICC
    if (!pagina.getFormXObjects().empty()) return false;
    for (auto& [nome, img] : pagina.getImages()) {
        QPDFObjectHandle d = img.getDict();
        QPDFObjectHandle cs = d.getKey("/ColorSpace");
        if (!cs.isName() || cs.getName() != "/DeviceGray") return false;
        for (const char* k : {"/SMask", "/Mask", "/ImageMask", "/Decode"})
            if (d.hasKey(k) && !d.getKey(k).isNull()) return false;
    }
    Pl_Buffer buf("conteudo");
    pagina.pipeContents(&buf);
    std::unique_ptr<Buffer> b(buf.getBuffer());
    return so_operadores_cinza(std::string(reinterpret_cast<const char*>(b->getBuffer()), b->getSize()));
}

double comprimento(QPDFObjectHandle fluxo) {
    QPDFObjectHandle n = fluxo.getDict().getKey("/Length");
    return n.isInteger() ? double(std::max<long long>(0, n.getIntValue())) : 0.0;
}

Analise analisar(const QString& caminho, int total) {
    Analise a;
    a.so_cinza.assign(size_t(total), 0);
    a.peso.assign(size_t(total), 0.0);
    a.inteira.assign(size_t(total), std::nullopt);
    try {
        QPDF q;
        q.setSuppressWarnings(true);
        q.processFile(QFile::encodeName(caminho).constData());
        std::vector<QPDFPageObjectHelper> paginas = QPDFPageDocumentHelper(q).getAllPages();
        if (int(paginas.size()) != total) return a;
        for (int i = 0; i < total; ++i) {
            QPDFPageObjectHelper& p = paginas[size_t(i)];
            try {
                a.so_cinza[size_t(i)] = pagina_so_cinza(p);
                // Exactly over the page: a picture off by a fraction of a point is
                // drawn, margins and all.
                a.inteira[size_t(i)] = imagem_inteira(p, 0.01);
                double peso = 0;
                for (auto& [nome, img] : p.getImages()) peso += comprimento(img);
                for (auto& [nome, form] : p.getFormXObjects()) peso += comprimento(form);
                for (QPDFObjectHandle c : p.getPageContents()) peso += comprimento(c);
                a.peso[size_t(i)] = peso;
            } catch (const std::exception&) {
                a.so_cinza[size_t(i)] = 0;
                a.inteira[size_t(i)].reset();
            }
        }
    } catch (const std::exception&) {
        // poppler may still read it: every page drawn in colour, estimates by average
    }
    return a;
}

// Draws page i at step d; from ladder step `medir_de` on, the picture is also shrunk
// to each step's resolution and encoded at its quality, to be measured; with
// `guardar`, its pixels and those shrinkings are kept instead, to be measured later.
PaginaDesenhada desenhar(Leitor& l, const QString& nome, const Analise& a, int i, DegrauOtimizacao d, bool cinza,
                         int medir_de = -1, bool guardar = false) {
    std::unique_ptr<poppler::page> p(l.doc->create_page(i));
    if (!p) throw Erro(QStringLiteral("Não consegui ler a página %1 de %2.").arg(i + 1).arg(nome));
    PaginaDesenhada r;
    r.tamanho = tamanho_exibido(p.get());
    const double escala = _escala_segura(p.get(), d.dpi);
    std::vector<Reducao> menores;
    if (medir_de >= 0)
        for (size_t k = size_t(medir_de); k < std::size(ESCADA_OTIMIZACAO); ++k)
            menores.push_back({_escala_segura(p.get(), ESCADA_OTIMIZACAO[k].dpi) / escala, ESCADA_OTIMIZACAO[k].qualidade});
    // The renderer's own bitmap size: the displayed page at this scale, rounded.
    const int w = int(r.tamanho.largura * escala + 0.5), h = int(r.tamanho.altura * escala + 0.5);
    const ModoCor modo = cinza ? ModoCor::Cinza : ModoCor::Automatico;
    if (guardar) r.reducoes = std::exchange(menores, {});
    std::optional<ImagemPagina> feita;
    if (l.pdf && a.inteira[size_t(i)]) {
        const ImagemInteira& ii = *a.inteira[size_t(i)];
        // Only shrinking: a picture smaller than the step is the renderer's to enlarge.
        if (ii.largura >= w && ii.altura >= h)
            if (const std::optional<QByteArray> jpeg = jpeg_da_imagem(*l.pdf, ii))
                feita = recodificar_jpeg(*jpeg, ii.componentes, w, h, d.qualidade, modo, menores, ii.largura, ii.altura,
                                         guardar);
    }
    r.imagem = feita ? std::move(*feita)
                     : renderizar_jpeg(p.get(), escala, d.qualidade, modo, a.so_cinza[size_t(i)] != 0, menores, guardar);
    comprimir_jpeg(r.imagem);
    return r;
}

// One ladder step over the whole file, pages drawn on the pool and streamed to
// `arquivo` in order. Pages the sample already drew at this step are not drawn again.
// Pages drawn at another step on the same pool, only to be measured.
struct Medicao {
    std::vector<int> paginas;
    DegrauOtimizacao degrau{};
    std::vector<qsizetype> bytes;  // filled, in the order of paginas
};

std::int64_t redesenhar(const QString& entrada, const QString& nome, int total, const Analise& a,
                        DegrauOtimizacao d, bool cinza, std::map<int, PaginaDesenhada>& prontas,
                        const QString& arquivo, const QString& nome_saida, Medicao* medicao = nullptr,
                        std::vector<qsizetype>* bytes_paginas = nullptr) {
    MontagemPdf montagem;
    const int extras = medicao ? int(medicao->paginas.size()) : 0;
    if (bytes_paginas) bytes_paginas->assign(size_t(total), 0);
    const std::function<Leitor()> criar = [&] { return abrir_leitor(entrada, a.alguma_inteira()); };
    const std::function<PaginaDesenhada(Leitor&, int)> fazer = [&](Leitor& l, int t) {
        if (t < extras) return desenhar(l, nome, a, medicao->paginas[size_t(t)], medicao->degrau, cinza);
        const int i = t - extras;
        const auto it = prontas.find(i);  // only read here; each entry taken by its own page
        if (it != prontas.end()) return std::move(it->second);
        return desenhar(l, nome, a, i, d, cinza);
    };
    const std::function<void(int, PaginaDesenhada&)> entregar = [&](int t, PaginaDesenhada& p) {
        if (t < extras) {
            medicao->bytes.push_back(p.imagem.bytes_gravados());
            return;
        }
        if (bytes_paginas) (*bytes_paginas)[size_t(t - extras)] = p.imagem.bytes_gravados();
        montagem.adicionar_imagem(p.imagem, p.tamanho);
        p.imagem = ImagemPagina();  // the output keeps its own copy, on disk
    };
    em_ordem<Leitor, PaginaDesenhada>(extras + total, nucleos(), criar, fazer, {}, entregar);
    prontas.clear();
    montagem.gravar(arquivo, nome_saida);
    return QFileInfo(arquivo).size();
}

// Below this many pages the ladder runs step by step: a sample would be half the file.
constexpr int PAGINAS_PARA_ESTIMAR = 16;
// A corrected estimate this close above the limit may be wrong: that step is drawn
// to find out.
constexpr double DUVIDA = 0.04;
// What the file adds to its pictures (objects, page tree, cross-reference).
constexpr double SOBRA_FIXA = 1024, SOBRA_POR_PAGINA = 160;

// Pixels of the sample's drawings kept for the shrunk copies; past this, the rest are
// measured as they come.
constexpr std::size_t PIXELS_GUARDADOS = 48u << 20;

// Sample pages (at least; one in 25 on long files).
constexpr int AMOSTRA = 5;

// `minimo` pages (one in 25 on long files) spread evenly over the file.
std::vector<int> escolher_amostra(int total, int minimo) {
    const int m = std::min(total, std::max(minimo, total / 25));
    std::vector<int> r;
    for (int j = 0; j < m; ++j) r.push_back(int((j + 0.5) * total / m));
    return r;
}

QString erro_qpdf(const QString& caminho, const std::exception& e) {
    return QStringLiteral("Não consegui ler o PDF %1: %2").arg(nome_base(caminho), mensagem_qpdf(e));
}

}  // namespace

void copiar_arquivo_identico(const QString& origem, const QString& destino) {
    const QFileInfo info(origem);
    if (!info.isFile()) throw Erro(QStringLiteral("Arquivo não encontrado: %1").arg(origem));
    garantir_pasta_de(destino);
    SaidaSegura saida(destino);
    if (!QFile::copy(origem, saida.temporario()))
        throw Erro(QStringLiteral("Não consegui copiar %1 para %2.").arg(nome_base(origem), destino));
    QFile f(saida.temporario());
    if (f.open(QIODevice::ReadWrite)) {
        f.setFileTime(info.lastModified(), QFileDevice::FileModificationTime);
        f.setFileTime(info.lastRead(), QFileDevice::FileAccessTime);
        f.close();
    }
    saida.esperar_tamanho(info.size());
    saida.concluir();
}

ResultadoOtimizacao otimizar_pdf(const QString& entrada, const QString& saida, const PerfilTribunal& perfil,
                                 bool cinza, const Progresso& progresso) {
    // The ladder writes saida while it still reads the input.
    verificar_saida_distinta({entrada}, saida);
    _preparar_limite_de_imagem();
    // Pages are read from the file as they are drawn: the input is never held whole.
    const QString nome = nome_base(entrada);
    const int paginas = abrir_arquivo_para_renderizar(entrada)->pages();
    const std::int64_t original = QFileInfo(entrada).size();

    ResultadoOtimizacao r;
    r.paginas = paginas;
    r.original = original;
    if (dentro_do_limite(perfil, original, paginas) && !cinza) {
        copiar_arquivo_identico(entrada, saida);
        r.bytes = original;
        r.ajustado = true;
        r.intacto = true;
        return r;
    }

    const Analise analise = analisar(entrada, paginas);
    const int n = int(std::size(ESCADA_OTIMIZACAO));
    const auto cabe = [&](std::int64_t bytes) { return dentro_do_limite(perfil, bytes, paginas) && bytes < original; };
    int avisado = 0;  // steps announced so far, in ladder order
    const auto anunciar = [&](int k) {
        for (; avisado <= k; ++avisado) {
            const DegrauOtimizacao d = ESCADA_OTIMIZACAO[avisado];
            progresso.passo(avisado + 1, n, QStringLiteral("Otimizando (%1/%2) — %3 dpi...").arg(avisado + 1).arg(n).arg(d.dpi));
        }
    };

    // Each step drawn in full goes to its own temporary file beside the output;
    // the chosen one is renamed over it.
    garantir_pasta_de(saida);
    std::vector<std::unique_ptr<SaidaSegura>> arquivos(static_cast<size_t>(n));
    std::vector<std::optional<std::int64_t>> real(static_cast<size_t>(n));
    std::vector<std::map<int, PaginaDesenhada>> prontas(static_cast<size_t>(n));
    const auto desenhar_degrau = [&](int k, Medicao* medicao = nullptr, std::vector<qsizetype>* bytes_paginas = nullptr) {
        if (k >= avisado) anunciar(k);
        else
            progresso.passo(k + 1, n, QStringLiteral("Otimizando (%1/%2) — %3 dpi...")
                                      .arg(k + 1).arg(n).arg(ESCADA_OTIMIZACAO[k].dpi));
        arquivos[size_t(k)] = std::make_unique<SaidaSegura>(saida);
        real[size_t(k)] = redesenhar(entrada, nome, paginas, analise, ESCADA_OTIMIZACAO[k], cinza, prontas[size_t(k)],
                                     arquivos[size_t(k)]->temporario(), nome_base(saida), medicao, bytes_paginas);
    };
    const auto concluir = [&](int k) {
        const DegrauOtimizacao d = ESCADA_OTIMIZACAO[k];
        arquivos[size_t(k)]->concluir();
        r.dpi = d.dpi;
        r.qualidade = d.qualidade;
        r.bytes = *real[size_t(k)];
        r.ajustado = dentro_do_limite(perfil, r.bytes, paginas);
        return r;
    };

    if (paginas <= PAGINAS_PARA_ESTIMAR) {
        // Step by step, as the ladder reads.
        for (int k = 0; k < n; ++k) {
            desenhar_degrau(k);
            if (cabe(*real[size_t(k)])) return concluir(k);
            if (k + 1 < n) arquivos[size_t(k)].reset();
        }
    } else {
        // A sample of pages drawn at the steps tells, with the other pages' weight in
        // the input, what each step would weigh; the step that should fit is drawn in
        // full and measured, and the estimate corrected by what it really weighed.
        bool por_peso = true;
        double peso_total = 0;
        for (int i = 0; i < paginas; ++i) {
            if (analise.peso[size_t(i)] <= 0) por_peso = false;
            peso_total += analise.peso[size_t(i)];
        }
        std::vector<std::optional<double>> estimativa(static_cast<size_t>(n));
        std::vector<char> desenhada(static_cast<size_t>(n), 0);  // estimate from real drawings of the sample
        const std::vector<int> amostra = escolher_amostra(paginas, AMOSTRA);
        double peso_amostra = 0;
        for (int i : amostra) peso_amostra += analise.peso[size_t(i)];
        const auto estimar = [&](int k, double soma) {
            // The sample's own pages count as drawn; the others by their weight in the
            // input (a scan's page picture), or by the sample's average.
            const double resto = por_peso && peso_amostra > 0
                                     ? soma / peso_amostra * (peso_total - peso_amostra)
                                     : soma / double(amostra.size()) * double(paginas - int(amostra.size()));
            estimativa[size_t(k)] = soma + resto + SOBRA_FIXA + SOBRA_POR_PAGINA * paginas;
        };
        // The drawings at the last sampled step, kept to be shrunk to each later
        // step's resolution, which tells those steps' proportions without drawing them.
        struct Guardada {
            ImagemPagina pixels;
            std::vector<Reducao> reducoes;
        };
        std::vector<Guardada> guardadas;
        std::size_t bytes_guardados = 0;
        std::vector<double> soma_menores(static_cast<size_t>(n), 0.0);
        int medir_de = -1;
        // The sample pages drawn at the given steps; with `medir`, the drawing at the
        // last of them is kept to be shrunk (medir_guardadas).
        const auto amostrar = [&](const std::vector<int>& degraus, bool medir) {
            struct Tarefa {
                int pagina, degrau;
            };
            std::vector<Tarefa> tarefas;
            for (int k : degraus)
                for (int i : amostra) tarefas.push_back({i, k});
            if (medir) medir_de = degraus.back() + 1;
            std::vector<double> soma(static_cast<size_t>(n), 0.0);
            const std::function<Leitor()> criar = [&] { return abrir_leitor(entrada, analise.alguma_inteira()); };
            const std::function<PaginaDesenhada(Leitor&, int)> fazer = [&](Leitor& l, int t) {
                const Tarefa& ta = tarefas[size_t(t)];
                const bool ultimo = medir && ta.degrau == degraus.back();
                return desenhar(l, nome, analise, ta.pagina, ESCADA_OTIMIZACAO[ta.degrau], cinza,
                                ultimo ? medir_de : -1, ultimo);
            };
            const std::function<void(int, PaginaDesenhada&)> guardar = [&](int t, PaginaDesenhada& p) {
                const Tarefa& ta = tarefas[size_t(t)];
                soma[size_t(ta.degrau)] += double(p.imagem.bytes_gravados());
                if (!p.reducoes.empty()) {
                    Guardada g;
                    g.pixels.largura = p.imagem.largura;
                    g.pixels.altura = p.imagem.altura;
                    g.pixels.cinza = p.imagem.cinza;
                    g.pixels.pixels = std::move(p.imagem.pixels);
                    g.reducoes = std::move(p.reducoes);
                    if (bytes_guardados + g.pixels.pixels.size() <= PIXELS_GUARDADOS) {
                        bytes_guardados += g.pixels.pixels.size();
                        guardadas.push_back(std::move(g));
                    } else {
                        // Past the bound, measured here at once.
                        for (size_t j = 0; j + 1 < g.reducoes.size(); ++j)
                            soma_menores[size_t(medir_de) + j] += double(tamanho_reduzido(g.pixels, g.reducoes[j]));
                    }
                }
                p.imagem.pixels = {};
                p.reducoes.clear();
                prontas[size_t(ta.degrau)].emplace(ta.pagina, std::move(p));
            };
            em_ordem<Leitor, PaginaDesenhada>(int(tarefas.size()), nucleos(), criar, fazer, {}, guardar);
            for (int k : degraus) {
                estimar(k, soma[size_t(k)]);
                desenhada[size_t(k)] = 1;
            }
        };
        // Each kept drawing shrunk to each later step but the last on the pool; then
        // those steps estimated. The last step needs no estimate: it is taken when no
        // other fits, and drawn in full it is measured.
        bool medidas = false, soltas = false;
        const auto medir_guardadas = [&] {
            if (medidas || medir_de < 0) return;
            medidas = true;
            const int passos = n - 1 - medir_de;
            const int total = int(guardadas.size()) * passos;
            const std::function<int()> criar = [] { return 0; };
            const std::function<qsizetype(int&, int)> fazer = [&](int&, int t) {
                const Guardada& g = guardadas[size_t(t / passos)];
                return tamanho_reduzido(g.pixels, g.reducoes[size_t(t % passos)]);
            };
            const std::function<void(int, qsizetype&)> somar = [&](int t, qsizetype& b) {
                soma_menores[size_t(medir_de + t % passos)] += double(b);
            };
            em_ordem<int, qsizetype>(total, nucleos(), criar, fazer, {}, somar);
            guardadas.clear();
            if (soltas) {
                // Let go: the sample drawn again at that step, shrunk as it is drawn.
                const std::function<Leitor()> abrir = [&] { return abrir_leitor(entrada, analise.alguma_inteira()); };
                const std::function<PaginaDesenhada(Leitor&, int)> redesenhar_amostra = [&](Leitor& l, int t) {
                    return desenhar(l, nome, analise, amostra[size_t(t)], ESCADA_OTIMIZACAO[medir_de - 1], cinza, medir_de);
                };
                const std::function<void(int, PaginaDesenhada&)> medir = [&](int, PaginaDesenhada& p) {
                    for (size_t j = 0; j < p.imagem.tamanhos_menores.size(); ++j)
                        soma_menores[size_t(medir_de) + j] += double(p.imagem.tamanhos_menores[j]);
                };
                std::fill(soma_menores.begin(), soma_menores.end(), 0.0);
                em_ordem<Leitor, PaginaDesenhada>(int(amostra.size()), nucleos(), abrir, redesenhar_amostra, {}, medir);
            }
            for (int k = medir_de; k < n - 1; ++k)
                if (!desenhada[size_t(k)]) estimar(k, soma_menores[size_t(k)]);
        };
        // The second step first, with the later steps' shrunk copies; the first step
        // only when the second fits (a court limit is usually met there): a step that
        // draws more pixels at a higher quality does not fit when the second does not.
        anunciar(0);
        amostrar({1}, true);
        // When the second step should fit, the later steps are measured only if it
        // does not after all; its pixels are not held through the drawing in full,
        // but drawn again in that rare case.
        if (cabe(std::int64_t(*estimativa[1]))) {
            guardadas.clear();
            guardadas.shrink_to_fit();
            soltas = true;
            amostrar({0}, false);
        } else {
            medir_guardadas();
        }
        const auto primeiro_que_cabe = [&] {
            for (int j = 0; j < n; ++j)
                if (estimativa[size_t(j)] && cabe(std::int64_t(*estimativa[size_t(j)]))) return j;
            return n - 1;
        };
        int k = primeiro_que_cabe();
        double fator = 1.0;
        int escolhido = -1;
        for (;;) {
            if (!real[size_t(k)]) {
                // A step guessed from shrunk pictures is measured on the sample pages
                // as drawn in full, and the step before it drawn on the sample beside
                // them (on the same pool): a guess is only a guess.
                Medicao antes;
                const bool medir_antes = k > 0 && !desenhada[size_t(k - 1)];
                if (medir_antes) {
                    antes.paginas = amostra;
                    antes.degrau = ESCADA_OTIMIZACAO[k - 1];
                }
                std::vector<qsizetype> bytes_paginas;
                desenhar_degrau(k, medir_antes ? &antes : nullptr, &bytes_paginas);
                if (medir_antes) {
                    estimar(k - 1, double(std::accumulate(antes.bytes.begin(), antes.bytes.end(), qsizetype(0))));
                    desenhada[size_t(k - 1)] = 1;
                }
                if (!desenhada[size_t(k)]) {
                    double soma = 0;
                    for (int i : amostra) soma += double(bytes_paginas[size_t(i)]);
                    estimar(k, soma);
                    desenhada[size_t(k)] = 1;
                }
                fator = double(*real[size_t(k)]) / *estimativa[size_t(k)];
            }
            if (cabe(*real[size_t(k)])) {
                // An earlier step whose corrected estimate is close to the limit may
                // fit after all: the ladder would have taken it.
                int duvida = -1;
                for (int j = 0; j < k && duvida < 0; ++j)
                    if (!real[size_t(j)] && estimativa[size_t(j)] &&
                        cabe(std::int64_t(*estimativa[size_t(j)] * fator / (1.0 + DUVIDA))))
                        duvida = j;
                if (duvida < 0) {
                    escolhido = k;
                    break;
                }
                k = duvida;
                continue;
            }
            // Too heavy. A later step already known to fit is the answer (this one was
            // only a doubt); else the next step whose corrected estimate fits, else
            // the last.
            bool depois_cabe = false;
            for (int j = k + 1; j < n; ++j) depois_cabe = depois_cabe || (real[size_t(j)] && cabe(*real[size_t(j)]));
            if (depois_cabe) break;
            medir_guardadas();
            int proximo = -1;
            for (int j = k + 1; j < n && proximo < 0; ++j)
                if (!real[size_t(j)] && (j == n - 1 || (estimativa[size_t(j)] && cabe(std::int64_t(*estimativa[size_t(j)] * fator))))) proximo = j;
            // Every step drawn was measured: the first that fits, as the ladder takes it.
            if (proximo < 0) break;
            k = proximo;
        }
        for (int j = 0; j < n; ++j)
            if (real[size_t(j)] && cabe(*real[size_t(j)]) && (escolhido < 0 || j < escolhido)) escolhido = j;
        if (escolhido >= 0) return concluir(escolhido);
        if (!real[size_t(n - 1)]) desenhar_degrau(n - 1);
    }

    const std::int64_t ultimo = *real[size_t(n - 1)];
    if (ultimo >= original) {
        arquivos.clear();
        copiar_arquivo_identico(entrada, saida);
        r.bytes = original;
        r.intacto = true;
        r.ajustado = dentro_do_limite(perfil, original, paginas);
        return r;
    }
    return concluir(n - 1);
}

std::int64_t _redesenhar(const QString& entrada, const QString& saida, DegrauOtimizacao degrau, bool cinza) {
    verificar_saida_distinta({entrada}, saida);
    _preparar_limite_de_imagem();
    const QString nome = nome_base(entrada);
    const int paginas = abrir_arquivo_para_renderizar(entrada)->pages();
    const Analise analise = analisar(entrada, paginas);
    std::map<int, PaginaDesenhada> nenhuma;
    garantir_pasta_de(saida);
    SaidaSegura s(saida);
    const std::int64_t bytes = redesenhar(entrada, nome, paginas, analise, degrau, cinza, nenhuma, s.temporario(),
                                          nome_base(saida));
    s.concluir();
    return bytes;
}

VerificacaoPaginas verificar_paginas(const QString& caminho, const PerfilTribunal& perfil) {
    VerificacaoPaginas v;
    v.arquivo = caminho;
    const QFileInfo info(caminho);
    if (!info.isFile()) throw Erro(QStringLiteral("Arquivo não encontrado: %1").arg(caminho));
    const std::int64_t tamanho = info.size();
    const std::string nome_arquivo = QFile::encodeName(caminho).toStdString();

    struct Fonte {
        std::unique_ptr<QPDF> pdf;
        std::vector<QPDFPageObjectHelper> paginas;
    };
    auto abrir = [&] {
        Fonte f;
        f.pdf = std::make_unique<QPDF>();
        f.pdf->setSuppressWarnings(true);
        try {
            f.pdf->processFile(nome_arquivo.c_str());
            QPDFPageDocumentHelper dh(*f.pdf);
            // Inherited resources become the page's own, so each page can be trimmed alone.
            dh.pushInheritedAttributesToPage();
            f.paginas = dh.getAllPages();
        } catch (const std::exception& e) {
            throw Erro(erro_qpdf(caminho, e));
        }
        if (f.pdf->isEncrypted() && f.paginas.empty())
            throw Erro(QStringLiteral("O PDF %1 está protegido por senha.").arg(nome_base(caminho)));
        return f;
    };
    // The same count as every other tool: a locked, damaged or empty file is refused in
    // the same words, and a page tree whose count disagrees with its pages is damaged.
    const int paginas = paginas_pdf(caminho);
    const int total = int(abrir().paginas.size());
    if (total != paginas)
        throw Erro(QStringLiteral("O PDF %1 está danificado: a contagem de páginas do arquivo não confere com as "
                                  "páginas que ele contém.").arg(nome_base(caminho)));

    const std::function<Fonte()> criar = abrir;
    const std::function<std::size_t(Fonte&, int)> medir = [&](Fonte& f, int i) -> std::size_t {
        try {
            QPDF so;
            so.emptyPDF();
            so.setSuppressWarnings(true);
            QPDFPageDocumentHelper dh(so);
            dh.addPage(f.paginas[size_t(i)], false);
            // A resource dictionary shared by every page must not count against each
            // one: keep only what this page's content (and its forms) really uses.
            for (QPDFPageObjectHelper& p : dh.getAllPages()) p.removeUnreferencedResources();
            QPDFWriter w(so);
            w.setOutputMemory();
            w.write();
            return w.getBufferSharedPointer()->getSize();
        } catch (const std::exception& e) {
            throw Erro(erro_qpdf(caminho, e));
        }
    };
    const double limite = perfil.kb_pagina ? *perfil.kb_pagina * 1024.0 : 0.0;
    const std::function<void(int, std::size_t&)> anotar = [&](int i, std::size_t& bytes) {
        PaginaMedida m;
        m.pagina = i + 1;
        m.kb = double(bytes) / 1024.0;
        m.excede = perfil.kb_pagina && double(bytes) > limite;
        v.paginas.push_back(m);
        if (m.excede) v.excedentes.push_back(m);
    };
    em_ordem<Fonte, std::size_t>(total, nucleos(), criar, medir, {}, anotar);
    v.total_kb = double(tamanho) / 1024.0;
    v.arquivo_excede = !cabe_no_arquivo(perfil, tamanho);
    v.conforme = v.excedentes.empty() && !v.arquivo_excede;
    return v;
}

VerificacaoPaginas _executar_verificacao(const QString& entrada, const PerfilTribunal& perfil,
                                         const QString& nome_perfil, const QString& relatorio,
                                         const Progresso& progresso) {
    verificar_saida_distinta({entrada}, relatorio);
    avisar(progresso, QStringLiteral("Medindo cada página..."));
    const VerificacaoPaginas v = verificar_paginas(entrada, perfil);

    const Cor vermelho{0.75, 0.1, 0.1};
    const Cor verde_veredito{0.05, 0.45, 0.15};
    const Cor verde_barra{0.18, 0.55, 0.28};
    const Cor fundo_barra = Cor::cinza(0.9);
    const double margem = 18.0;

    Relatorio r;
    r.nova_pagina();
    const double topo = r.altura() - margem;
    const double largura_texto = r.largura() - 2 * margem;
    double y = topo;
    r.texto(margem, y, QStringLiteral("CONFERÊNCIA DE LIMITES"), Fonte::Negrito, 14);
    y -= 6;
    r.texto(margem, y, nome_base(entrada) + SEPARADOR + QStringLiteral("perfil ") + nome_perfil, Fonte::Normal, 9,
            Cor::cinza(0.35));
    y -= 8;
    r.texto(margem, y, v.conforme ? QStringLiteral("CONFORME") : QStringLiteral("FORA DO LIMITE"), Fonte::Negrito, 12,
            v.conforme ? verde_veredito : vermelho);
    y -= 7;
    r.texto(margem, y,
            QStringLiteral("%1 página(s)").arg(v.paginas.size()) + SEPARADOR +
                QStringLiteral("%1 KB no total").arg(kb_inteiros(QFileInfo(entrada).size())) + SEPARADOR +
                QStringLiteral("%1 página(s) acima do limite").arg(v.excedentes.size()),
            Fonte::Normal, 9);
    y -= 8;
    r.linha(margem, y, margem + largura_texto, y);
    y -= 7;

    const double limite_kb = perfil.kb_pagina.value_or(0.0);
    for (const PaginaMedida& m : v.paginas) {
        if (y < margem + 14) {
            r.nova_pagina();
            y = topo;
        }
        const Fonte f = m.excede ? Fonte::Negrito : Fonte::Normal;
        const Cor c = m.excede ? vermelho : Cor::cinza(0.25);
        r.texto(margem, y, QStringLiteral("Página %1").arg(m.pagina, 3, 10, QChar('0')), f, 9, c);
        r.texto(margem + 26, y, QStringLiteral("%1 KB").arg(formatar_ponto(m.kb, 1), 7), f, 9, c);
        if (perfil.kb_pagina) {
            const double fracao = std::min(1.0, m.kb / limite_kb);
            r.retangulo(margem + 52, y - 0.5, 70, 3, &fundo_barra);
            if (fracao > 0) r.retangulo(margem + 52, y - 0.5, 70 * fracao, 3, m.excede ? &vermelho : &verde_barra);
        }
        if (m.excede) r.texto(margem + 128, y, QStringLiteral("EXCEDE"), Fonte::Negrito, 8, vermelho);
        y -= 6;
    }

    y -= 4;
    const QStringList notas_fim{
        QStringLiteral("Cada página foi isolada num arquivo próprio e medida individualmente."),
        QStringLiteral("A média do documento não serve para esta conferência: um arquivo pode ter"),
        QStringLiteral("média dentro do limite e ainda assim ser recusado por uma única folha pesada."),
        QStringLiteral("Para corrigir, use a ferramenta Otimizar com o mesmo perfil."),
    };
    // The closing note stays whole above the bottom margin, like the rows.
    if (y - 4.0 * double(notas_fim.size() - 1) < margem) {
        r.nova_pagina();
        y = topo;
    }
    for (const QString& n : notas_fim) {
        r.texto(margem, y, n, Fonte::Normal, 8, Cor::cinza(0.4));
        y -= 4;
    }
    r.salvar(relatorio);
    return v;
}

}  // namespace arquedoc
