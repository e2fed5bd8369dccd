/*
 * Checks the layer between the user and the tools for court filing: the options each tool
 * declares, the question asked before a run, the text shown for a result, and the whole path from
 * the command line. A request goes through montar_chamada, which refuses it or gives back a call
 * to run, and the result later goes to apresentar_resultado with the same request. The summary
 * tests fill the result structs by hand, so they reach states that would be hard to produce with
 * real PDFs. The registry of tools is the input they share.
 */
#include "amostras_protocolo.h"
#include "apoio/apoio.h"
#include "app/tarefa.h"
#include "ferramentas.h"
#include "pdf/ocr.h"
#include "pdf/otimizacao.h"
#include "pdf/protocolo.h"

#include <QFileInfo>
#include <gtest/gtest.h>

using namespace arquedoc;

namespace {

// Leaves confirmar unset; a test that expects a question has to assign it before the request is
// used.
Pedido pedido(const QString& chave, const QStringList& arquivos, const QString& destino,
              QMap<QString, QString> opcoes = {}) {
    Pedido p;
    p.chave = chave;
    p.arquivos = arquivos;
    p.destino = destino;
    p.opcoes = std::move(opcoes);
    return p;
}

}  // namespace

TEST(FerramentasProtocolo, OpcoesComoATelaMostra) {
    const Registro& r = registro_de_ferramentas();
    struct Caso {
        const char* chave;
        const char* opcao;
        const char* padrao;
        // Zero marks an option with no list of choices, such as a yes or no.
        int valores;
    } casos[] = {
        {"ocr", "idioma", "Português", 4},          {"ocr", "dpi", "300 dpi (recomendado)", 3},
        {"lote_ocr", "idioma", "Português", 3},     {"lote_ocr", "dpi", "300 dpi (recomendado)", 2},
        {"lote_ocr", "pular", "sim", 0},            {"otimizar", "perfil", "TJSP / e-SAJ", 5},
        {"otimizar", "cinza", "não", 0},            {"verificar", "perfil", "TJSP / e-SAJ", 5},
        {"protocolo", "perfil", "TJSP / e-SAJ", 5}, {"protocolo", "ocr", "sim", 0},
        {"protocolo", "pdfa", "não", 0},            {"protocolo", "certidao", "sim", 0},
    };
    for (const Caso& c : casos) {
        const Ferramenta* f = r.procurar(c.chave);
        // ASSERT here and for the option below, since both pointers are used right after.
        ASSERT_TRUE(f) << c.chave;
        const Opcao* o = f->opcao(c.opcao);
        ASSERT_TRUE(o) << c.chave << " " << c.opcao;
        // A drop-down starts on an entry of its own, shown by its label.
        const Escolha* inicial = o->escolha(o->padrao);
        // When the default is not one of the choices there is no label, and the stored default is
        // compared directly, as with "sim" and "não".
        EXPECT_EQ(inicial ? inicial->rotulo : o->padrao, QString::fromUtf8(c.padrao)) << c.chave << " " << c.opcao;
        EXPECT_EQ(o->escolhas.size(), std::size_t(c.valores)) << c.chave << " " << c.opcao;
        // Closes the gap left by that fallback: a list whose default is not among its entries must
        // fail, even if the text happens to match.
        if (c.valores > 0) EXPECT_TRUE(inicial) << c.chave << " " << c.opcao;
    }
    const Ferramenta* pdfa = r.procurar("pdfa");
    ASSERT_TRUE(pdfa);
    EXPECT_TRUE(pdfa->opcoes.empty());
    // What depends on the chosen profile or on the engines found is built by the screen.
    EXPECT_EQ(pdfa->notas.size(), 1);
    EXPECT_TRUE(r.procurar("otimizar")->notas.isEmpty());
}

TEST(FerramentasProtocolo, OcrPerguntaQuandoJaHaTexto) {
    teste::Pasta p;
    const QString e = p.caminho("peticao.pdf");
    amostra::pdf_de_texto(e, amostra::texto_juridico(1));
    Pedido nao = pedido("ocr", {e}, p.caminho("s.pdf"));
    QString perguntado;
    // Captures perguntado by reference, so the wording can be checked after the call; it also
    // shows that the refusal came from the answer and not from some other check.
    nao.confirmar = [&](const QString& q) {
        perguntado = q;
        return false;
    };
    EXPECT_EQ(montar_chamada(registro_de_ferramentas(), nao).estado, Chamada::Estado::Recusada);
    EXPECT_EQ(perguntado, QString("Este PDF já parece ter texto pesquisável.\n\nAplicar OCR mesmo assim?"));
    Pedido sim = pedido("ocr", {e}, p.caminho("s.pdf"));
    sim.confirmar = [](const QString&) { return true; };
    // The same document with the opposite answer, so the reply alone decides between refusing and
    // running.
    EXPECT_EQ(montar_chamada(registro_de_ferramentas(), sim).estado, Chamada::Estado::Executar);
}

TEST(FerramentasProtocolo, Resumos) {
    const Registro& r = registro_de_ferramentas();
    const Pedido p = pedido("otimizar", {"/x/a.pdf"}, "/x/a - otimizado.pdf");
    // Copies the base request and changes the tool key. The std::any must hold exactly the result
    // type that tool expects, as no conversion takes place when it is read back.
    auto resumo = [&](const QString& chave, const std::any& valor) {
        Pedido q = p;
        q.chave = chave;
        return apresentar_resultado(r, valor, q);
    };
    ResultadoOtimizacao o;
    // Sizes are in bytes and shown in KB: 2048 * 1024 reads as 2048 KB.
    o.original = 2048 * 1024;
    o.bytes = 300 * 1024;
    o.dpi = 150;
    o.qualidade = 72;
    o.ajustado = true;
    EXPECT_EQ(resumo("otimizar", o).resumo, QString("2048 KB → 300 KB   ·   150 dpi, qualidade 72"));
    ResultadoOtimizacao cabia;
    cabia.original = cabia.bytes = 10 * 1024;
    // A file that already fitted is left as it was, so the summary gives its size and no
    // resolution or quality. ajustado must be true as well, or it would count as over the limit.
    cabia.intacto = cabia.ajustado = true;
    EXPECT_EQ(resumo("otimizar", cabia).resumo, QString("O arquivo já cabia no limite (10 KB)."));
    EXPECT_FALSE(resumo("otimizar", cabia).aviso);
    // With the same sizes, this flag alone turns the success into a warning with advice to split
    // the document.
    o.ajustado = false;
    EXPECT_TRUE(resumo("otimizar", o).aviso);
    EXPECT_TRUE(resumo("otimizar", o).resumo.contains("\nNão consegui chegar ao limite sem prejudicar demais a leitura.\n"
                                                     "Considere dividir o documento em partes."));

    VerificacaoPaginas v;
    v.paginas = {{1, 10, false}, {2, 400, true}};
    // The pages over the limit are a second list, kept in step by hand: page 2 with its 400 KB is
    // in both, which gives "1 de 2".
    v.excedentes = {v.paginas[1]};
    v.total_kb = 410.4;
    const Apresentacao av = resumo("verificar", v);
    EXPECT_EQ(av.resumo, QString("FORA DO LIMITE   ·   1 de 2 página(s) acima do permitido\n1 página(s) acima do limite."
                                 "\n\nUse a ferramenta Otimizar com o mesmo perfil para corrigir."));
    EXPECT_TRUE(av.aviso);
    EXPECT_EQ(av.abrir, Apresentacao::Abrir::Leitor);
    v.excedentes.clear();
    // Emptying the list is followed by setting the verdict, which is a separate field. The total
    // of 410.4 is shown as 410 KB.
    v.conforme = true;
    EXPECT_EQ(resumo("verificar", v).resumo, QString("CONFORME   ·   2 página(s)   ·   410 KB"));
    EXPECT_FALSE(resumo("verificar", v).aviso);

    ResultadoLoteOcr l;
    l.processados = QStringList{"/x/OCR/a - pesquisavel.pdf"};
    l.pulados = QStringList{"b.pdf", "c.pdf"};
    const Apresentacao al = resumo("lote_ocr", l);
    EXPECT_EQ(al.resumo, QString("1 processado(s)   ·   2 já tinham texto   ·   0 falha(s)"));
    EXPECT_EQ(al.abrir, Apresentacao::Abrir::Lista);
    EXPECT_EQ(al.titulo_lista, QString("OCR em lote concluído"));
    l.processados.clear();
    // With nothing processed there is no file to offer, so no list opens, even though two files
    // were skipped.
    EXPECT_EQ(resumo("lote_ocr", l).abrir, Apresentacao::Abrir::Nada);

    ResultadoProtocolo pr;
    pr.arquivo = "/x/a - para protocolo.pdf";
    pr.certidao = QString("/x/a - para protocolo - certidao.pdf");
    pr.paginas = 3;
    // Shown as 120 KB: the half is not rounded up.
    pr.kb = 120.5;
    pr.excedentes = 2;
    // Searchable although no OCR was asked for, as when the document already had text. The advice
    // has to tell these two facts apart.
    pr.pesquisavel = true;
    pr.etapas = {{"OCR", "não solicitado"}, {"Conferência", "ATENÇÃO: 2 página(s) ainda acima do limite"}};
    const Apresentacao ap = resumo("protocolo", pr);
    EXPECT_TRUE(ap.resumo.startsWith("ATENÇÃO   ·   3 página(s)   ·   120 KB   ·   pesquisável\n\nDocumento preparado.\n\n"
                                     "• OCR: não solicitado\n• Conferência: ATENÇÃO: 2 página(s) ainda acima do limite"));
    EXPECT_TRUE(ap.resumo.contains("O documento ficou pesquisável, mas 2 página(s) passam do limite do perfil."));
    // No OCR ran: dropping it cannot help.
    EXPECT_FALSE(ap.resumo.contains("sem OCR")) << ap.resumo.toStdString();
    EXPECT_TRUE(ap.resumo.contains("Nenhum OCR foi aplicado")) << ap.resumo.toStdString();
    EXPECT_EQ(ap.arquivos, (QStringList{pr.arquivo, *pr.certidao}));
    // Only the whole file over its limit, after OCR: no "0 página(s)".
    ResultadoProtocolo grande = pr;
    // Here the pages pass and the file as a whole does not. The text must then speak of the 1.5 MB
    // limit, and since OCR did run, redoing the work without it becomes useful advice.
    grande.excedentes = 0;
    grande.arquivo_excede = true;
    grande.mb_arquivo = 1.5;
    grande.ocr_aplicado = true;
    const QString rg = resumo("protocolo", grande).resumo;
    EXPECT_FALSE(rg.contains("0 página(s)")) << rg.toStdString();
    EXPECT_TRUE(rg.contains("O documento ficou pesquisável, mas o arquivo inteiro passa do limite de 1.5 MB do perfil.")) << rg.toStdString();
    EXPECT_TRUE(rg.contains("refazer sem OCR")) << rg.toStdString();
    EXPECT_EQ(ap.titulo_lista, QString("Documento pronto para protocolo"));
}

TEST(FerramentasProtocolo, PelaLinhaDeComando) {
    teste::Pasta p;
    const QString e = p.caminho("peticao.pdf");
    amostra::pdf_de_texto(e, amostra::texto_juridico(2));
    // The profile is given by the label the user sees, spaces and brackets included, and the
    // report repeats it.
    const teste::Execucao r = teste::rodar_arquedoc({"run", "verificar", "--opt", "perfil=PJe (geral)", e, "-o", p.caminho("rel.pdf")});
    EXPECT_EQ(r.codigo, 0) << r.erros.toStdString();
    EXPECT_TRUE(r.saida.startsWith("CONFORME   ·   2 página(s)   ·   ")) << r.saida.toStdString();
    EXPECT_TRUE(teste::texto_pdf(p.caminho("rel.pdf")).contains("perfil PJe (geral)"));

    // Without -o the output goes beside the input, under the input's name plus " - para
    // protocolo".
    const teste::Execucao r2 = teste::rodar_arquedoc({"run", "protocolo", "--opt", "certidao=não", e});
    EXPECT_EQ(r2.codigo, 0) << r2.erros.toStdString();
    EXPECT_TRUE(r2.saida.startsWith("CONFORME   ·   2 página(s)   ·   ")) << r2.saida.toStdString();
    EXPECT_TRUE(QFileInfo::exists(p.caminho("peticao - para protocolo.pdf")));
    // Progress goes to the error output, which keeps the normal output starting with the summary.
    EXPECT_TRUE(r2.erros.contains("5/5 — Conferindo página a página..."));
}
