// The Markdown editor on a 100-page document (114 sections, about 43,000 words, 100 A4
// pages when exported): loading it, the cost of each keystroke while it is open (the
// status line is refreshed on every change), and the preview (F5): the text written
// to the private preview file, parsed and laid out in the viewer. The preview runs on
// the window thread, so its time is how long typing waits after F5; keystrokes
// themselves re-render nothing. With chromium present, the same file exported to PDF
// gives its page count.
//
// usage: QT_QPA_PLATFORM=offscreen bench_previa_editor [SECTIONS]
#include "app/ui/aplicativo.h"
#include "app/ui/extensoes.h"
#include "comum/arquivos.h"
#include "markdown/renderizacao.h"
#include "markdown/ui/janela_editor.h"
#include "markdown/ui/janela_visualizador.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QProcess>
#include <QRegularExpression>
#include <QTextCursor>
#include <QTextEdit>

#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

using namespace arquedoc;

namespace {

QString documento(int paginas) {
    std::mt19937 g(3);
    const QStringList palavras = QStringLiteral(
        "o autor requer a citação do réu para contestar no prazo legal sob pena de revelia conforme o "
        "artigo do código de processo civil e a jurisprudência do tribunal sobre a matéria em exame")
                                     .split(' ');
    const auto frase = [&](int n) {
        QStringList f;
        for (int i = 0; i < n; ++i) f << palavras[int(g() % palavras.size())];
        f[0][0] = f[0][0].toUpper();
        return f.join(' ') + QStringLiteral(".");
    };
    QString md = QStringLiteral("# Petição de exemplo\n\n");
    for (int p = 1; p <= paginas; ++p) {
        md += QStringLiteral("## Seção %1\n\n").arg(p);
        for (int par = 0; par < 4; ++par) {
            QStringList ps;
            for (int s = 0; s < 6; ++s) ps << frase(14);
            md += ps.join(' ').replace(QStringLiteral(" requer "), QStringLiteral(" **requer** ")) + QStringLiteral("\n\n");
        }
        for (int i = 0; i < 4; ++i) md += QStringLiteral("- ") + frase(8) + QChar('\n');
        md += QChar('\n');
        if (p % 10 == 0)
            md += QStringLiteral("| Data | Evento | Valor |\n|---|---|---|\n| 10/01/2024 | Citação | R$ 1.234,56 |\n"
                                 "| 15/02/2024 | Contestação | R$ 0,00 |\n\n");
    }
    return md;
}

double mediana(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

void tecla(QWidget* w, const QString& t) {
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, t);
    QCoreApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, t);
    QCoreApplication::sendEvent(w, &release);
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qapp(argc, argv);
    const int paginas = argc > 1 ? std::max(1, atoi(argv[1])) : 114;
    Aplicativo app;
    const QString pasta = nova_pasta_temporaria();
    const QString md = QDir(pasta).filePath(QStringLiteral("peticao.md"));
    const QString texto = documento(paginas);
    gravar_arquivo(md, texto.toUtf8());
    static const QRegularExpression brancos(QStringLiteral("\\s+"));
    std::printf("documento: %d seção(ões), %lld palavras, %lld KB, %lld bloco(s)\n", paginas,
                static_cast<long long>(texto.split(brancos, Qt::SkipEmptyParts).size()),
                static_cast<long long>(texto.toUtf8().size() / 1024),
                static_cast<long long>(_blocos_markdown(texto).size()));

    std::vector<double> carga, previa, so_vista, teclas;
    double pior_tecla = 0;
    for (int volta = 0; volta < 5; ++volta) {
        QElapsedTimer t;
        t.start();
        auto* e = new JanelaEditor(nullptr, md);
        QCoreApplication::processEvents();
        carga.push_back(t.nsecsElapsed() / 1e6);

        // Typing in the middle of the document, one character per event.
        QTextCursor c = e->area()->textCursor();
        c.setPosition(int(texto.size() / 2));
        e->area()->setTextCursor(c);
        for (int i = 0; i < 200; ++i) {
            QElapsedTimer k;
            k.start();
            tecla(e->area(), QStringLiteral("x"));
            QCoreApplication::processEvents();
            const double ms = k.nsecsElapsed() / 1e6;
            teclas.push_back(ms);
            pior_tecla = std::max(pior_tecla, ms);
        }

        // F5 with unsaved text: the preview file, then the viewer laid out.
        JanelaVisualizador* vista = nullptr;
        registrar_visualizador([&](const QString& caminho) { vista = new JanelaVisualizador(nullptr, caminho); });
        t.restart();
        e->visualizar();
        QCoreApplication::processEvents();
        previa.push_back(t.nsecsElapsed() / 1e6);
        delete vista;

        t.restart();
        vista = new JanelaVisualizador(nullptr, md);
        so_vista.push_back(t.nsecsElapsed() / 1e6);
        delete vista;
        delete e;
    }
    std::printf("abrir no editor:                 %8.1f ms (mediana de 5)\n", mediana(carga));
    std::printf("tecla com o documento aberto:    %8.3f ms mediana, %.1f ms a pior de %zu\n", mediana(teclas), pior_tecla,
                teclas.size());
    std::printf("F5 (prévia gravada e exibida):   %8.1f ms (mediana de 5; a digitação espera isso)\n", mediana(previa));
    std::printf("  dos quais, o visualizador:     %8.1f ms\n", mediana(so_vista));

    const QString pdf = QDir(pasta).filePath(QStringLiteral("peticao.pdf"));
    QElapsedTimer t;
    t.start();
    if (exportar_pdf(md, pdf)) {
        QProcess info;
        info.start(QStringLiteral("pdfinfo"), {pdf});
        info.waitForFinished(-1);
        const auto m = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(QString::fromUtf8(info.readAllStandardOutput()));
        std::printf("exportado em PDF: %s página(s) A4 em %.1f s\n", m.hasMatch() ? qPrintable(m.captured(1)) : "?",
                    t.elapsed() / 1000.0);
    } else {
        std::printf("exportação em PDF indisponível aqui (sem navegador): páginas não contadas\n");
    }
    limpar_temporarios();
    return 0;
}
