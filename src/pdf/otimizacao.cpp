#include "pdf/otimizacao.h"

#include "comum/arquivos.h"
#include "comum/constantes.h"
#include "comum/documentos.h"
#include "comum/erro.h"
#include "comum/mensagens.h"
#include "comum/numeros.h"
#include "comum/relatorio.h"
#include "comum/sistema.h"
#include "pdf/imagem_pagina.h"
#include "pdf/montagem.h"
#include "pdf/ocr.h"
#include "pdf/paralelo.h"

#include <QFile>
#include <QFileInfo>
#include <poppler-document.h>
#include <poppler-page.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

namespace arquedoc {

namespace {

struct Leitor {
    std::unique_ptr<poppler::document> doc;
};

struct PaginaDesenhada {
    ImagemPagina imagem;
    TamanhoPagina tamanho;
};

std::int64_t tamanho_de(const QString& caminho) { return QFileInfo(caminho).size(); }

// One ladder step: every page rendered again from the input, written to saida.
void redesenhar(const QByteArray& dados, const QString& nome, int total, int dpi, int qualidade, bool cinza,
                const QString& saida) {
    MontagemPdf montagem;
    const std::function<Leitor()> criar = [&] { return Leitor{abrir_para_renderizar(dados, nome)}; };
    const std::function<PaginaDesenhada(Leitor&, int)> fazer = [&](Leitor& l, int i) {
        std::unique_ptr<poppler::page> p(l.doc->create_page(i));
        if (!p) throw Erro(QStringLiteral("Não consegui ler a página %1 de %2.").arg(i + 1).arg(nome));
        PaginaDesenhada d;
        d.tamanho = tamanho_exibido(p.get());
        d.imagem = renderizar_jpeg(p.get(), _escala_segura(p.get(), dpi), qualidade,
                                   cinza ? ModoCor::Cinza : ModoCor::Automatico);
        return d;
    };
    const std::function<void(int, PaginaDesenhada&)> entregar = [&](int, PaginaDesenhada& d) {
        montagem.adicionar_imagem(d.imagem, d.tamanho);
        d.imagem.jpeg.clear();  // the output holds its own copy
    };
    em_ordem<Leitor, PaginaDesenhada>(total, nucleos(), criar, fazer, {}, entregar);
    montagem.salvar(saida);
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
    const QByteArray dados = ler_pdf(entrada);
    const QString nome = nome_base(entrada);
    const int paginas = abrir_para_renderizar(dados, nome)->pages();
    const std::int64_t original = dados.size();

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

    const int n = int(std::size(ESCADA_OTIMIZACAO));
    std::int64_t ultimo = 0;
    for (int k = 0; k < n; ++k) {
        const DegrauOtimizacao d = ESCADA_OTIMIZACAO[k];
        avisar(progresso, QStringLiteral("Otimizando (%1/%2) — %3 dpi...").arg(k + 1).arg(n).arg(d.dpi));
        redesenhar(dados, nome, paginas, d.dpi, d.qualidade, cinza, saida);
        ultimo = tamanho_de(saida);
        if (dentro_do_limite(perfil, ultimo, paginas) && ultimo < original) {
            r.dpi = d.dpi;
            r.qualidade = d.qualidade;
            r.bytes = ultimo;
            r.ajustado = true;
            return r;
        }
    }
    if (ultimo >= original) {
        copiar_arquivo_identico(entrada, saida);
        r.bytes = original;
        r.intacto = true;
        r.ajustado = dentro_do_limite(perfil, original, paginas);
        return r;
    }
    r.dpi = ESCADA_OTIMIZACAO[n - 1].dpi;
    r.qualidade = ESCADA_OTIMIZACAO[n - 1].qualidade;
    r.bytes = ultimo;
    r.ajustado = dentro_do_limite(perfil, ultimo, paginas);
    return r;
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
