// The scanned case file to Markdown on a generated file with the court's frames read
// with OCR noise, side stamps read backwards, signature notices, page counters and
// folio stamps. "--gerar SAIDA.pdf PAGINAS" writes the file for processo_md.sh; the
// benchmarks time the frame grouping, the hot spot, on the same pages.
#include "../tests/legal/autos_apoio.h"
#include "legal/limpeza_pagina.h"

#include <QString>
#include <QStringList>

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>

using namespace arquedoc;

namespace {

const char* const FRASES[] = {
    "O autor, qualificado nos autos, vem respeitosamente propor a presente ação de cobrança em face do réu.",
    "Requer a citação do réu para, querendo, contestar no prazo legal, sob pena de revelia e confissão.",
    "Os documentos anexos comprovam a relação contratual e o inadimplemento das parcelas vencidas.",
    "A jurisprudência é pacífica quanto à incidência de correção monetária desde cada vencimento.",
    "Protesta provar o alegado por todos os meios de prova admitidos, especialmente a documental.",
    "Dá-se à causa o valor de cinquenta mil reais, para os efeitos fiscais e de alçada.",
    "O contrato de prestação de serviços foi celebrado em março, com vigência de doze meses.",
    "Houve notificação extrajudicial, recebida pelo devedor, sem que a obrigação fosse cumprida.",
    "A multa contratual de dez por cento incide sobre o saldo devedor atualizado até o pagamento.",
    "Requer, ainda, a condenação do réu ao pagamento das custas processuais e dos honorários.",
    "Em contestação, o réu alega a inexistência do débito e junta comprovantes de depósito.",
    "Designo audiência de conciliação para o dia doze de maio, às quatorze horas, na sala de audiências.",
    "Intimem-se as partes para que especifiquem as provas que pretendem produzir, justificando-as.",
    "A perícia contábil apurou diferença a favor do autor, conforme planilha juntada pelo perito.",
    "Ante o exposto, julgo procedente o pedido para condenar o réu ao pagamento da quantia cobrada.",
    "Certifico que decorreu o prazo legal sem manifestação da parte ré, conforme consulta ao sistema.",
    "Juntem-se os documentos apresentados e dê-se vista à parte contrária pelo prazo de quinze dias.",
    "O fiador responde solidariamente pelas obrigações assumidas pelo locatário até a entrega das chaves.",
};
const char* const TITULOS[] = {"PETIÇÃO INICIAL", "CONTESTAÇÃO", "RÉPLICA",  "DESPACHO", "DECISÃO",
                               "CERTIDÃO",        "SENTENÇA",    "APELAÇÃO", "MANDADO DE CITAÇÃO", "PROCURAÇÃO"};

QString com_ruido(const QString& s, std::mt19937& g, int por_mil) {
    QString r = s;
    for (auto& c : r)
        if (c.isLetter() && int(g() % 1000) < por_mil) c = QChar(u"ilrnmoce1"[g() % 9]);
    return r;
}

QString invertido(const QString& s) {
    QString r = s;
    std::reverse(r.begin(), r.end());
    return r;
}

std::vector<QStringList> paginas_do_processo(int n) {
    std::mt19937 g(2026);
    std::vector<QStringList> paginas;
    int folha = 1;
    const QString carimbo = QStringLiteral(
        "Para conferir o original, acesse o site https://esaj.tjsp.jus.br/pastadigital/pg/abrirConferenciaDocumento.do");
    QStringList vocabulario;
    for (const char* f : FRASES)
        for (const QString& w : QString::fromUtf8(f).split(' ', Qt::SkipEmptyParts)) {
            QString limpa = w;
            limpa.remove(QChar('.')).remove(QChar(','));
            if (!vocabulario.contains(limpa)) vocabulario << limpa;
        }
    for (int p = 0; p < n; ++p) {
        QStringList l;
        l << com_ruido(QStringLiteral("TRIBUNAL DE JUSTIÇA DO ESTADO DE SÃO PAULO"), g, 50);
        l << com_ruido(QStringLiteral("COMARCA DE SÃO PAULO — FORO CENTRAL CÍVEL — 5ª VARA CÍVEL"), g, 50);
        l << com_ruido(QStringLiteral("Processo Digital nº 1012345-67.2023.8.26.0100 — Procedimento Comum Cível"), g, 30);
        if (p == 0 || g() % 25 == 0) l << QString::fromUtf8(TITULOS[g() % 10]);
        // Words drawn from the sentences' vocabulary: no two content lines alike, the
        // hardest case for the frame grouping (every border line of content founds a group).
        QString corrido;
        for (int k = 0; k < 300; ++k) {
            corrido += vocabulario[g() % vocabulario.size()];
            corrido += g() % 12 == 0 ? QStringLiteral(". ") : QStringLiteral(" ");
        }
        QStringList quebradas;
        QString atual;
        for (const QString& w : corrido.split(' ', Qt::SkipEmptyParts)) {
            if (atual.size() + w.size() > 88) {
                quebradas << atual;
                atual.clear();
            }
            atual += (atual.isEmpty() ? QString() : QStringLiteral(" ")) + w;
        }
        for (qsizetype i = 0; i < std::min<qsizetype>(30, quebradas.size()); ++i) {
            QString linha = com_ruido(quebradas[i], g, 15);
            // The side stamp, read backwards and glued to a content line.
            if (g() % 10 == 0) linha += QStringLiteral(" ") + invertido(QStringLiteral("Este documento assinado digitalmente"));
            l << linha;
        }
        l << com_ruido(invertido(carimbo), g, 30);
        l << com_ruido(QStringLiteral("Este documento é cópia do original, assinado digitalmente por MARIA DA SILVA, "
                                      "protocolado em %1/03/2023 às 14:05, sob o número WPIN234%2")
                           .arg(p % 28 + 1, 2, 10, QChar('0'))
                           .arg(100000 + p),
                       g, 20);
        l << QStringLiteral("- %1 -").arg(p + 1);
        l << QStringLiteral("fls. %1").arg(folha);
        if (g() % 3) ++folha;  // two pages of one folio now and then
        paginas.push_back(l);
    }
    return paginas;
}

QStringList textos(const std::vector<QStringList>& paginas) {
    QStringList t;
    for (const QStringList& l : paginas) t << l.join('\n');
    return t;
}

void BM_Molduras(benchmark::State& s) {
    const QStringList t = textos(paginas_do_processo(int(s.range(0))));
    for (auto _ : s) benchmark::DoNotOptimize(_linhas_repetidas(t, 0.6, 5, int(s.range(1))));
}
BENCHMARK(BM_Molduras)->Args({500, 1})->Args({500, 4})->Args({2000, 4})->Unit(benchmark::kMillisecond)->UseRealTime();

// A page of capitals without a title: every window of every line is tried.
void BM_TituloEmMaiusculas(benchmark::State& s) {
    QStringList l;
    for (int i = 0; i < 12; ++i)
        l << QStringLiteral("O AUTOR REQUER A CONDENAÇÃO DO RÉU AO PAGAMENTO DAS CUSTAS PROCESSUAIS E HONORÁRIOS %1 "
                            "ADVOCATÍCIOS")
                 .arg(i);
    for (auto _ : s) benchmark::DoNotOptimize(_detectar_peca(l));
}
BENCHMARK(BM_TituloEmMaiusculas)->Unit(benchmark::kMillisecond);

// The grouping done plainly, for comparison: every candidate against every model in
// order with the exact ratio, no bounds, no memo, one thread (the candidates as the
// real grouping takes them: the first and last five lines of each page).
void BM_MoldurasSemAtalhos(benchmark::State& s) {
    const QStringList t = textos(paginas_do_processo(int(s.range(0))));
    std::vector<Simbolos> candidatos;
    for (const QString& p : t) {
        const QStringList l = p.split('\n');
        for (qsizetype i = 0; i < l.size(); ++i)
            if (i < 5 || i >= l.size() - 5) {
                const Simbolos e = simbolos(_normalizar_para_comparacao(l[i]));
                if (e.size() >= 8) candidatos.push_back(e);
            }
    }
    for (auto _ : s) {
        std::vector<Simbolos> modelos;
        for (const Simbolos& c : candidatos) {
            bool achou = false;
            for (const Simbolos& m : modelos)
                if (semelhanca(m, c) >= 0.75) {
                    achou = true;
                    break;
                }
            if (!achou) modelos.push_back(c);
        }
        benchmark::DoNotOptimize(modelos.size());
    }
}
BENCHMARK(BM_MoldurasSemAtalhos)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--gerar") == 0) {
        teste::autos_pdf(QString::fromLocal8Bit(argv[2]), paginas_do_processo(std::atoi(argv[3])));
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
