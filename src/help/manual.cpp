/*
 * Lays out two PDF manuals on a Relatorio, in millimetres with y growing upwards from the foot of
 * the page. The plain one flows its text through a Pena, which holds the current height and opens
 * pages as they fill: cover, introduction, court limits, then each help section on a page of its
 * own. The illustrated one has a cover and then one page per picture, the picture scaled to the
 * room its caption leaves. Both call salvar last, so an exception during the layout leaves before
 * destino is used.
 */
#include "help/manual.h"

#include "comum/constantes.h"
#include "comum/execucao.h"
#include "comum/relatorio.h"
#include "help/conteudo.h"

#include <QDate>

namespace arquedoc {

namespace {

constexpr double MARGEM = 20.0;
const Cor ATENCAO{0.62, 0.38, 0.0};

// The pen of a manual: writes downwards and starts a page when the space asked for is not there.
struct Pena {
    // Held by reference, so the Relatorio must outlive the pen. Direct calls to r draw on the
    // pen's current page but do not move y; the caller lowers it after each one.
    Relatorio& r;
    double margem;
    // Height of the next baseline; it has no meaning until pagina() has run once.
    double y = 0;
    double largura_texto() const { return r.largura() - 2 * margem; }
    void pagina() {
        r.nova_pagina();
        y = r.altura() - margem;
    }
    void precisa(double mm) {
        // Keeps 10 mm free above the bottom margin. With margem 20 the limit is 30: at y = 36 a
        // request for 6 stays on the page, at y = 35 it would leave 29 and starts a new one.
        if (y - mm < margem + 10) pagina();
    }
    // Wrapped lines, each tested for `antes` mm, `passo` mm apart.
    void paragrafo(const QString& t, Fonte f, double pt, double passo, double antes, double recuo = 0, Cor cor = {}) {
        // The indent narrows the line as well as shifting its start, so the right edge stays put.
        // Positions are in mm but the wrapping width is passed in points.
        for (const QString& linha : r.quebrar_linhas(t, f, pt, mm_para_pt(largura_texto() - recuo))) {
            precisa(antes);
            r.texto(margem + recuo, y, linha, f, pt, cor);
            y -= passo;
        }
    }
};

}  // namespace

QString gerar_manual(const QString& destino, const Progresso& progresso) {
    Relatorio r;
    r.metadados(APP_NOME + QStringLiteral(" - Manual de uso"), APP_NOME);
    Pena p{r, MARGEM};
    // Cover.
    p.pagina();
    const double meio = r.altura() / 2, centro = r.largura() / 2;
    r.texto_centro(centro, meio + 40, APP_NOME, Fonte::Negrito, 30);
    r.texto_centro(centro, meio + 28, QStringLiteral("Manual de uso"), Fonte::Normal, 13, Cor::cinza(0.35));
    r.texto_centro(centro, meio + 8, QStringLiteral("Versão ") + VERSAO + SEPARADOR + AUTOR, Fonte::Normal, 10);
    r.texto_centro(centro, meio + 2, QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy")), Fonte::Normal, 10);

    p.pagina();
    r.texto(MARGEM, p.y, QStringLiteral("Como o programa funciona"), Fonte::Negrito, 16);
    p.y -= 9;
    const QString abertura[3] = {
        QStringLiteral("A tela inicial reúne todas as funções em cartões agrupados por assunto. Cada cartão abre uma tela "
                       "própria, com três passos numerados: a origem, as opções e o arquivo de saída."),
        QStringLiteral("Todas as telas têm o mesmo cabeçalho, a mesma barra de ações, com a ação principal em azul, e o "
                       "mesmo rodapé, onde ficam a pasta padrão de trabalho e a linha de situação."),
        QStringLiteral("Todo processamento acontece nesta máquina. Nenhum arquivo é enviado para a internet."),
    };
    for (const QString& a : abertura) {
        p.paragrafo(a, Fonte::Normal, 10, 5, 6);
        p.y -= 3;
    }
    // Asks for far more than the 12 mm the heading and its gaps take, so that it is not left at
    // the foot of a page without the steps it introduces.
    p.precisa(60);
    p.y -= 4;
    r.texto(MARGEM, p.y, QStringLiteral("Como cada tela funciona"), Fonte::Negrito, 13);
    p.y -= 8;
    const std::pair<QString, QString> passos[5] = {
        {QStringLiteral("1. Origem"),
         QStringLiteral("Escolha um arquivo, vários arquivos ou uma pasta. Na janela de arquivos, segure Ctrl para marcar "
                        "vários um a um, ou Shift para marcar uma sequência.")},
        {QStringLiteral("2. Opções"),
         QStringLiteral("Cada ferramenta mostra só as suas opções, já preenchidas com a escolha mais comum.")},
        {QStringLiteral("3. Arquivo de saída"),
         QStringLiteral("O nome é sugerido a partir da origem, na mesma pasta. \"Alterar...\" escolhe outro nome ou outra pasta.")},
        {QStringLiteral("Executar"),
         QStringLiteral("O botão fica sempre no mesmo lugar. Ao terminar, o resultado abre para você conferir, com imprimir e salvar.")},
        {QStringLiteral("Voltar"),
         QStringLiteral("Volta para a tela anterior, do jeito que estava. Não há janelas soltas.")},
    };
    for (const auto& [titulo, texto] : passos) {
        p.precisa(14);
        r.texto(MARGEM, p.y, titulo, Fonte::Negrito, 10);
        p.y -= 5;
        p.paragrafo(texto, Fonte::Normal, 9.5, 4.6, 5, 4);
        p.y -= 3;
    }
    p.precisa(40);
    p.y -= 4;
    r.texto(MARGEM, p.y, QStringLiteral("Limites dos tribunais"), Fonte::Negrito, 13);
    p.y -= 8;
    for (const LimiteAjuda& l : LIMITES_AJUDA()) {
        p.precisa(6);
        r.texto(MARGEM, p.y, l.tribunal, Fonte::Negrito, 9.5);
        // Second column, 52 mm right of the name on the same baseline. Neither text is wrapped, so
        // a row takes one line.
        r.texto(MARGEM + 52, p.y, l.limites, Fonte::Normal, 9.5);
        p.y -= 5.5;
    }
    p.y -= 2;
    p.paragrafo(QStringLiteral("Os limites variam por tribunal e mudam com o tempo. Confira as regras do seu antes de protocolar."),
                Fonte::Italico, 8.5, 4.5, 5, 0, Cor::cinza(0.4));

    for (const SecaoAjuda& s : CONTEUDO_AJUDA()) {
        verificar_cancelamento();
        progresso(QStringLiteral("Escrevendo a seção %1...").arg(s.titulo));
        p.pagina();
        r.texto(MARGEM, p.y, s.titulo, Fonte::Negrito, 16);
        // Set 6 mm above the baseline, so that a jump to the bookmark shows the whole title.
        r.marcador(s.titulo, p.y + 6);
        p.y -= 4;
        r.linha(MARGEM, p.y, r.largura() - MARGEM, p.y, 1);
        p.y -= 9;
        for (const ItemAjuda& it : s.itens) {
            // Keeps an item's title with the start of its description. At y = 56 the title just
            // stays, and lines follow at 50, 45 and 40; a fourth at 35 would leave 29.5, under the
            // limit of 30, and goes to the next page.
            p.precisa(26);
            r.texto(MARGEM, p.y, it.titulo, Fonte::Negrito, 11.5);
            p.y -= 6;
            p.paragrafo(it.descricao, Fonte::Normal, 9.5, 5, 5.5);
            if (!it.atencao.isEmpty()) {
                p.y -= 1;
                p.precisa(5);
                r.texto(MARGEM, p.y, QStringLiteral("Atenção"), Fonte::Negrito, 8.5, ATENCAO);
                p.y -= 4.2;
                p.paragrafo(it.atencao, Fonte::Normal, 8.5, 4.2, 5, 4, ATENCAO);
            }
            p.y -= 6;
        }
    }
    r.salvar(destino);
    return destino;
}

void montar_manual_ilustrado(const QString& destino, const QList<TelaFotografada>& telas) {
    constexpr double M = 18.0;
    Relatorio r;
    r.metadados(APP_NOME + QStringLiteral(" - Manual ilustrado"), APP_NOME);
    r.nova_pagina();
    const double meio = r.altura() / 2, centro = r.largura() / 2;
    r.texto_centro(centro, meio + 40, APP_NOME, Fonte::Negrito, 30);
    r.texto_centro(centro, meio + 28, QStringLiteral("Manual ilustrado"), Fonte::Normal, 13, Cor::cinza(0.35));
    r.texto_centro(centro, meio + 10, QStringLiteral("Versão ") + VERSAO + SEPARADOR + AUTOR, Fonte::Normal, 10, Cor::cinza(0.35));
    r.texto_centro(centro, meio + 4, QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy")), Fonte::Normal, 10, Cor::cinza(0.35));
    r.texto_centro(centro, M + 10, QStringLiteral("As telas deste manual foram capturadas nesta máquina."), Fonte::Italico, 8.5,
                   Cor::cinza(0.45));
    const double largura = r.largura() - 2 * M;
    int n = 0;
    for (const TelaFotografada& t : telas) {
        r.nova_pagina();
        double y = r.altura() - M;
        r.texto(M, y, QStringLiteral("%1.  %2").arg(++n).arg(t.titulo), Fonte::Negrito, 15);
        r.marcador(t.titulo, y + 6);
        y -= 5;
        r.linha(M, y, r.largura() - M, y, 0.8);
        y -= 7;
        for (const QString& l : r.quebrar_linhas(t.legenda, Fonte::Normal, 9.5, mm_para_pt(largura))) {
            r.texto(M, y, l, Fonte::Normal, 9.5);
            y -= 5;
        }
        y -= 3;  // 8 mm after the last line's baseline step
        // Without a picture the page keeps its title and caption. The size test also protects the
        // divisions below from zero.
        if (t.largura <= 0 || t.altura <= 0 || t.jpeg.isEmpty()) continue;
        const double alto = y - M;
        // The smaller ratio makes the picture fit both ways without distortion. For 600 x 800
        // pixels in 174 x 200 mm the ratios are 0.29 and 0.25, so it is drawn 150 x 200 and starts
        // 12 mm inside the margin.
        const double fator = std::min(largura / t.largura, alto / t.altura);
        const double w = t.largura * fator, h = t.altura * fator;
        const double x = M + (largura - w) / 2;
        r.imagem_jpeg(t.jpeg, x, y - h, w, h);
        const Cor borda = Cor::cinza(0.75);
        r.retangulo(x, y - h, w, h, nullptr, &borda, 0.6);
    }
    r.salvar(destino);
}

}  // namespace arquedoc
