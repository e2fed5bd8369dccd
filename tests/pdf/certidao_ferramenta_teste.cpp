/*
 * Checks the certidao tool at three levels: its option definitions, a call made in process and a
 * run of the arquedoc executable. The in-process test turns a Pedido into a Chamada with
 * montar_chamada, runs its operacao and hands the result to apresentar_resultado. That test reads
 * the PDF back as separate lines, while the terminal test relies on exit codes, output streams and
 * extracted text. The first two tests share one registry that holds a single tool.
 */
#include "apoio/apoio.h"
#include "apoio/ferramenta_teste.h"
#include "certidao_leitura.h"

#include "app/tarefa.h"
#include "comum/arquivos.h"
#include "comum/numeros.h"

#include <QFileInfo>
#include <gtest/gtest.h>

using arquedoc::Chamada;
using arquedoc::Pedido;

namespace arquedoc {
// The namespace and parameter list must match the definition, or the test program will not link.
Ferramenta ferramenta_certidao();
}

namespace {

// Only this tool, so the test does not depend on every other tool's registration.
const arquedoc::Registro& registro() {
    // Built on the first call and shared afterwards. The lambda fills x while it is still mutable,
    // and r stays const from then on.
    static const arquedoc::Registro r = [] {
        arquedoc::Registro x;
        x.registrar(arquedoc::ferramenta_certidao());
        return x;
    }();
    return r;
}

using teste::Execucao;

// Puts "run certidao" in front, so callers pass only the options, the source files and the output.
Execucao arquedoc_run(const QStringList& argumentos) {
    return teste::rodar_arquedoc(QStringList{QStringLiteral("run"), QStringLiteral("certidao")} + argumentos);
}

}  // namespace

TEST(FerramentaCertidao, OpcoesComoATelaMostra) {
    const arquedoc::Ferramenta* f = registro().procurar(QStringLiteral("certidao"));
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(f->opcoes.size(), 2u);
    const arquedoc::Opcao* op = f->opcao(QStringLiteral("operacao"));
    const arquedoc::Opcao* obs = f->opcao(QStringLiteral("observacoes"));
    // Both pointers are dereferenced below, so an option that is not found has to stop the test
    // here.
    ASSERT_TRUE(op && obs);
    EXPECT_EQ(op->rotulo, QStringLiteral("Operação certificada:"));
    EXPECT_EQ(op->padrao, QStringLiteral("Conferência de integridade"));
    EXPECT_EQ(op->largura, 40);
    EXPECT_EQ(obs->rotulo, QStringLiteral("Observações:"));
    EXPECT_TRUE(obs->padrao.isEmpty());
    EXPECT_EQ(obs->largura, 52);
    // The two adjacent literals join into one string, so the expected list holds a single note.
    EXPECT_EQ(f->notas, QStringList{QStringLiteral("A certidão registra data, hora, máquina e o SHA-256 de cada arquivo. Junte-a ao processo "
                                                   "junto com o documento: ela responde antecipadamente à alegação de adulteração.")});
    // No presenter is set, in line with the Abrir::Generico result that the next test expects.
    EXPECT_FALSE(f->apresentar);
}

TEST(FerramentaCertidao, ChamadaLimpaAsOpcoesECertificaTodosOsArquivos) {
    teste::Pasta pasta;
    const QString a = pasta.escrever(QStringLiteral("a.pdf"), "um");
    const QString b = pasta.escrever(QStringLiteral("b.txt"), "dois");
    const QString c = pasta.escrever(QStringLiteral("c.xml"), "três");
    struct Caso {
        QMap<QString, QString> opcoes;
        QString operacao;
        bool com_observacoes;
    };
    // The cases are absent options, blank options and padded options. A blank operacao must give
    // the same default as an absent one, and blank observacoes must count as none. "  Perícia
    // contábil  " is expected on the certificate as "Perícia contábil".
    const Caso casos[] = {
        {{}, QStringLiteral("Conferência de integridade"), false},
        {{{QStringLiteral("operacao"), QStringLiteral("   ")}, {QStringLiteral("observacoes"), QStringLiteral("  \t ")}},
         QStringLiteral("Conferência de integridade"), false},
        {{{QStringLiteral("operacao"), QStringLiteral("  Perícia contábil  ")}, {QStringLiteral("observacoes"), QStringLiteral("  Laudo do assistente.  ")}},
         QStringLiteral("Perícia contábil"), true},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.operacao.toStdString());
        Pedido p;
        p.chave = QStringLiteral("certidao");
        // Deliberately not alphabetical: the certificate must list c.xml, a.pdf, b.txt as
        // requested, which a sorted list would fail.
        p.arquivos = {c, a, b};
        // The blanks around the path must be dropped, since the PDF is read back below from the
        // path without them.
        p.destino = QStringLiteral("  ") + pasta.caminho(QStringLiteral("certidão de teste.pdf")) + QStringLiteral(" ");
        p.opcoes = caso.opcoes;
        Chamada ch = arquedoc::montar_chamada(registro(), p);
        // All rounds write to the same destination, so from the second one on the file already
        // exists and the state must still be Executar.
        ASSERT_EQ(ch.estado, Chamada::Estado::Executar) << ch.mensagem.toStdString();
        QStringList mensagens;
        // The lambda appends to mensagens by reference, so the list is declared before contexto
        // and outlives it.
        arquedoc::Contexto contexto([&](const QString& m) { mensagens << m; });
        const std::any r = ch.operacao(contexto);
        EXPECT_EQ(mensagens, QStringList{QStringLiteral("Gerando a certidão...")});

        const teste::certidao::DocumentoPdf d = teste::certidao::ler_pdf(pasta.caminho(QStringLiteral("certidão de teste.pdf")));
        ASSERT_NE(d.primeira(QStringLiteral("Operação: ")), nullptr);
        EXPECT_EQ(d.primeira(QStringLiteral("Operação: "))->texto, QStringLiteral("Operação: ") + caso.operacao);
        QStringList nomes;
        for (const auto* l : d.comecando(QStringLiteral("Arquivo: "))) nomes << l->texto;
        EXPECT_EQ(nomes, (QStringList{QStringLiteral("Arquivo: c.xml"), QStringLiteral("Arquivo: a.pdf"), QStringLiteral("Arquivo: b.txt")}));
        // The heading must be present exactly when the case has observations, so this checks its
        // absence as well as its presence.
        EXPECT_EQ(d.primeira(QStringLiteral("5. OBSERVAÇÕES")) != nullptr, caso.com_observacoes);
        if (caso.com_observacoes) { EXPECT_NE(d.primeira(QStringLiteral("Laudo do assistente.")), nullptr); }
        // Section numbers are fixed: in the last case section 5 appears although there is no
        // section 4, so it does not move up to fill the gap.
        EXPECT_EQ(d.primeira(QStringLiteral("4. ")), nullptr);

        // Generic completion: the size of the certificate, then the reader on it.
        const arquedoc::Apresentacao ap = arquedoc::apresentar_resultado(registro(), r, p);
        EXPECT_EQ(ap.abrir, arquedoc::Apresentacao::Abrir::Generico);
        // The expected size is taken from the file just written, so a change in the PDF's length
        // does not break the test.
        EXPECT_EQ(ap.resumo, QStringLiteral("Concluído   ·   %1 KB").arg(arquedoc::kb_inteiros(QFileInfo(p.destino).size())));
    }
}

TEST(FerramentaCertidao, PeloTerminal) {
    // Checked first so that a missing executable is not mistaken for a failure of the tool.
    ASSERT_TRUE(QFileInfo(teste::executavel_arquedoc()).isExecutable());
    teste::Pasta pasta;
    const QString a = pasta.escrever(QStringLiteral("a.pdf"), "%PDF-1.4\n");
    const QString b = pasta.escrever(QStringLiteral("b.txt"), "texto");
    const QString saida = pasta.caminho(QStringLiteral("out.pdf"));

    Execucao e = arquedoc_run({QStringLiteral("--opt"), QStringLiteral("operacao=Juntada de documentos"), a, b, QStringLiteral("-o"), saida});
    EXPECT_EQ(e.codigo, 0) << e.erros.toStdString();
    ASSERT_TRUE(QFileInfo::exists(saida));
    // Compares the whole standard output: the summary line, then the output path, each ended by a
    // newline.
    EXPECT_EQ(e.saida, QStringLiteral("Concluído   ·   %1 KB\n%2\n").arg(arquedoc::kb_inteiros(QFileInfo(saida).size())).arg(saida));
    const QString texto = teste::texto_pdf(saida);
    EXPECT_TRUE(texto.contains(QStringLiteral("Juntada de documentos")));
    EXPECT_TRUE(texto.contains(QStringLiteral("Arquivo: a.pdf")) && texto.contains(QStringLiteral("Arquivo: b.txt"))) << texto.toStdString();

    // Certifying one petition is the commonest use: one file is enough.
    const QString sozinho = pasta.caminho(QStringLiteral("sozinho.pdf"));
    e = arquedoc_run({a, QStringLiteral("-o"), sozinho});
    EXPECT_EQ(e.codigo, 0) << e.erros.toStdString();
    EXPECT_TRUE(teste::texto_pdf(sozinho).contains(QStringLiteral("Arquivo: a.pdf")));
    // No file at all is refused before anything runs.
    const QString nada = pasta.caminho(QStringLiteral("nada.pdf"));
    e = arquedoc_run({QStringLiteral("-o"), nada});
    // Exit code 2 marks a refused request, here and in the case below, against 0 for success.
    EXPECT_EQ(e.codigo, 2);
    EXPECT_TRUE(e.erros.contains(QStringLiteral("Escolha o arquivo de origem."))) << e.erros.toStdString();
    EXPECT_FALSE(QFileInfo::exists(nada));

    // The output may not be one of the files being certified.
    e = arquedoc_run({a, b, QStringLiteral("-o"), b});
    EXPECT_EQ(e.codigo, 2);
    EXPECT_TRUE(e.erros.contains(QStringLiteral("O arquivo de saída não pode ser um dos arquivos de origem."))) << e.erros.toStdString();
    // Since b is both source and output, its unchanged content shows that the refusal came before
    // anything was written.
    EXPECT_EQ(arquedoc::ler_arquivo(b), QByteArray("texto"));
}
