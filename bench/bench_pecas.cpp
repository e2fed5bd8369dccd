// The legal extraction tools on a generated 500-page case file (qualification data,
// dates, amounts, addresses and clauses on every page): seconds per tool, against
// `pdftotext` reading the same file's text once.
#include "comum/relatorio.h"
#include "legal/qualificacao.h"
#include "legal/tabelas_provas.h"
#include "legal/texto_documento.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>
#include <sys/resource.h>

using namespace arquedoc;

namespace {

// Generates one PDF of repetitive but varied legal text and runs each extraction tool over it
// once, printing time, pages per second, a count of what was found and the memory peak. gerar
// builds the pages from the page index alone, so the counts can be compared between runs. In main,
// medir wraps every tool in the same timing, and all output goes to a temporary directory that is
// removed when main returns. pdftotext runs last as the yardstick.
QString gerar(const QString& caminho, int paginas) {
    Relatorio r;
    for (int p = 0; p < paginas; ++p) {
        r.nova_pagina();
        // The day stops at 28 so that it exists in every month. Page p = 499 gets 24/08/2024; the
        // three cycles meet again after 420 pages, so p = 420 repeats the date of p = 0.
        const int d = p % 28 + 1, m = p % 12 + 1, a = 2015 + p % 10;
        const QStringList linhas{
            QStringLiteral("Processo nº 1234567-%1.2023.8.26.0100   fls. %2").arg(p % 90 + 10).arg(p + 1),
            QStringLiteral("CLÁUSULA %1ª – DAS OBRIGAÇÕES DA PARTE").arg(p % 40 + 1),
            QStringLiteral("Requerente: Maria Aparecida Souza, brasileira, casada, professora, RG 12.345.%1-9 SSP/SP,")
                .arg(100 + p % 900),
            QStringLiteral("CPF 123.456.%1-09, residente na Rua das Flores, %2, apto 4, Bairro Centro,").arg(100 + p % 900).arg(p + 10),
            QStringLiteral("CEP 01310-%1, São Paulo/SP, tel. (11) 98765-%2, e-mail maria%3@exemplo.com.br.")
                .arg(100 + p % 900).arg(1000 + p).arg(p),
            QStringLiteral("Em %1/%2/%3 pagou R$ %4.%5,90 ao Requerido: Banco Exemplo S.A., CNPJ 12.345.678/0001-95.")
                .arg(d, 2, 10, QChar('0')).arg(m, 2, 10, QChar('0')).arg(a).arg(p % 9 + 1).arg(100 + p % 900),
            QStringLiteral("%1.%2 - O pagamento da parcela será feito até o dia 10, sob pena de multa de R$ 50,00.")
                .arg(p % 20 + 1).arg(p % 9 + 1),
            QStringLiteral("Valor da causa: R$ 15.000,00. Distribuído em 02/03/2023. Adv. OAB/SP 123456."),
        };
        double y = 270;
        // Six rounds of the eight lines put 48 on a page, from y = 270 down to 72.6, so every
        // value occurs six times on its page.
        for (int k = 0; k < 6; ++k)  // a full page of text, as a scanned filing after OCR
            for (const QString& l : linhas) {
                r.texto(15, y, l, Fonte::Normal, 8);
                y -= 4.2;
            }
    }
    r.salvar(caminho);
    return caminho;
}

// High-water mark of this process, in kilobytes on Linux. It never falls, so the figure printed
// for a tool also covers the generation of the PDF and the tools run before it; child processes
// are not counted.
long pico_kb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

}  // namespace

int main() {
    QTemporaryDir d;
    const int N = 500;
    const QString pdf = gerar(d.filePath("autos.pdf"), N);
    const QStringList um{pdf};
    auto medir = [&](const char* nome, const std::function<QString()>& f) {
        QElapsedTimer t;
        t.start();
        const QString r = f();
        const qint64 ms = t.elapsed();
        // The time is raised to at least 1 ms to avoid dividing by zero: 500 pages in 250 ms print
        // as 2000 pages per second.
        std::printf("%-18s %6lld ms  %6.0f páginas/s  %s  (pico %ld MB)\n", nome, ms, N * 1000.0 / double(std::max<qint64>(ms, 1)),
                    r.toUtf8().constData(), pico_kb() / 1024);
    };
    medir("texto_do_documento", [&] { return QStringLiteral("%1 caracteres").arg(texto_do_documento(pdf).plano.size()); });
    medir("qualificacao", [&] {
        const auto r = relatorio_qualificacao(um, d.filePath("q.pdf"));
        return QStringLiteral("%1 campos").arg(r.campos);
    });
    medir("ficha_processo", [&] {
        const auto r = relatorio_ficha_processo(um, d.filePath("f.pdf"));
        return QStringLiteral("%1 processo(s)").arg(r.processos.size());
    });
    medir("tabela_docs", [&] {
        const auto r = tabela_de_documentos(um, d.filePath("t.xlsx"));
        return QStringLiteral("%1 folhas").arg(r.folhas);
    });
    medir("cronologia_folha", [&] {
        const auto r = cronologia_com_folha(um, d.filePath("c.xlsx"));
        return QStringLiteral("%1 datas").arg(r.eventos);
    });
    medir("clausulas", [&] {
        const auto r = extrair_clausulas(pdf, d.filePath("cl.xlsx"));
        return QStringLiteral("%1 cláusulas").arg(r.clausulas);
    });
    medir("valores_doc", [&] {
        const auto r = valores_documentados(um, d.filePath("v.xlsx"));
        return QStringLiteral("%1 valores").arg(r.valores);
    });
    medir("enderecos", [&] {
        const auto r = enderecos_para_citacao(um, d.filePath("e.xlsx"));
        return QStringLiteral("%1 endereços, %2 ocorrências").arg(r.enderecos).arg(r.ocorrencias);
    });
    QElapsedTimer t;
    t.start();
    QProcess q;
    q.start("pdftotext", {pdf, d.filePath("autos.txt")});
    // -1 removes QProcess's default limit of 30 seconds. The timer started before the launch, so
    // process start-up is included.
    q.waitForFinished(-1);
    std::printf("%-18s %6lld ms  (par: o texto do mesmo arquivo, uma vez)\n", "pdftotext", t.elapsed());
    return 0;
}
