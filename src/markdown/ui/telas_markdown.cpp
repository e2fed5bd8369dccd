#include "app/ui/aplicativo.h"
#include "app/ui/extensoes.h"
#include "app/ui/tema.h"
#include "comum/arquivos.h"
#include "comum/erro.h"
#include "markdown/editor.h"
#include "markdown/ui/impressao.h"
#include "markdown/ui/janela_busca.h"
#include "markdown/ui/janela_converter.h"
#include "markdown/ui/janela_editor.h"
#include "markdown/ui/janela_modelos.h"
#include "markdown/ui/janela_pdf.h"
#include "markdown/ui/janela_resultado.h"
#include "markdown/ui/janela_visualizador.h"

#include <QFileDialog>

namespace arquedoc {

namespace {

// The home card "Markdown para PDF": the PDF goes beside the file, same name.
void markdown_para_pdf(const QString& pasta) {
    const QString md = dialogo_abrir_arquivo(APLICACAO, QStringLiteral("Escolha o arquivo Markdown"), pasta,
                                                    filtros_de_dialogo(QStringLiteral("Markdown (*.md *.markdown *.txt);;Todos os arquivos (*.*)")));
    if (md.isEmpty()) return;
    exportar_em_segundo_plano(md, sem_extensao(md) + QStringLiteral(".pdf"), [](const std::optional<QString>& pdf, const QString& erro) {
        if (!erro.isEmpty()) mostrar_erro(QStringLiteral("Falha ao gerar o PDF:\n") + erro, APLICACAO);
        else if (pdf) abrir_leitor(*pdf);
        else
            mostrar_informacao(QStringLiteral("Não encontrei Chrome nem Edge para gerar o PDF.\n"
                                              "Abri o documento no navegador com a janela de impressão."),
                               APLICACAO);
    });
}

// The editor on a file; a file that cannot be read is said, not thrown at the loop.
void abrir_editor(const QString& caminho) {
    try {
        // Read once before the page exists, so a bad file leaves no half-built page.
        if (!caminho.isEmpty()) carregar_texto_editor(caminho);
        new JanelaEditor(APLICACAO, caminho);
    } catch (const std::exception& e) {
        mostrar_erro(QStringLiteral("Não foi possível abrir:\n") + mensagem_de(e), APLICACAO);
    }
}

// The home card "Editar documento": a chosen file, or a new document when cancelled.
void editar_documento(const QString& pasta) {
    const QString md = dialogo_abrir_arquivo(APLICACAO, QStringLiteral("Abrir arquivo Markdown"), pasta,
                                             filtros_de_dialogo(QStringLiteral("Markdown (*.md *.markdown *.txt);;Todos os arquivos (*.*)")));
    abrir_editor(md);
}

}  // namespace

// Screens of this subsystem, registered with the shell.
void registrar_telas_markdown() {
    registrar_leitor_pdf([](const QString& c) { new JanelaPDF(APLICACAO, c); });
    registrar_visualizador([](const QString& c) { new JanelaVisualizador(APLICACAO, c); });
    registrar_lista_resultados([](const QStringList& c, const QString& t) { new JanelaResultado(APLICACAO, c, t); });
    registrar_tela(QStringLiteral("converter"), [](const QString& pasta) { new JanelaConverter(APLICACAO, pasta); });
    registrar_tela(QStringLiteral("markdown_para_pdf"), markdown_para_pdf);
    registrar_tela(QStringLiteral("editor"), editar_documento);
    registrar_tela(QStringLiteral("busca"), [](const QString& pasta) { new JanelaBusca(APLICACAO, pasta); });
    registrar_tela(QStringLiteral("modelos"), [](const QString& pasta) { new JanelaModelos(APLICACAO, pasta); });
    registrar_editor_de_arquivo([](const QString& c) { abrir_editor(c); });
}

}  // namespace arquedoc
