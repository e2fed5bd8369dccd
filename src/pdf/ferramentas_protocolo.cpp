// The filing tools on both front doors: OCR (one file and a batch), the optimizer,
// the page check, PDF/A and the whole preparation chain.
#include "app/registro.h"
#include "comum/arquivos.h"
#include "comum/constantes.h"
#include "comum/numeros.h"
#include "pdf/instalacao.h"
#include "pdf/ocr.h"
#include "pdf/otimizacao.h"
#include "pdf/pdfa.h"
#include "pdf/perfis.h"
#include "pdf/protocolo.h"

#include <QDir>
#include <QFileInfo>

namespace arquedoc {

namespace {

Opcao opcao_perfil() {
    Opcao o;
    o.chave = QStringLiteral("perfil");
    o.rotulo = QStringLiteral("Perfil do tribunal:");
    o.tipo = TipoOpcao::Lista;
    o.valores = nomes_perfis();
    o.padrao = o.valores.first();
    return o;
}

Opcao lista(const QString& chave, const QString& rotulo, const QStringList& valores, const QString& padrao) {
    Opcao o;
    o.chave = chave;
    o.rotulo = rotulo;
    o.tipo = TipoOpcao::Lista;
    o.valores = valores;
    o.padrao = padrao;
    return o;
}

Opcao marca(const QString& chave, const QString& rotulo, bool padrao) {
    Opcao o;
    o.chave = chave;
    o.rotulo = rotulo;
    o.tipo = TipoOpcao::Marca;
    o.padrao = padrao ? QStringLiteral("sim") : QStringLiteral("não");
    return o;
}

PerfilTribunal perfil_do_pedido(const Pedido& p) {
    return perfil_por_nome(p.valor(QStringLiteral("perfil"))).value_or(PERFIS_TRIBUNAL[0].perfil);
}

QString kb(std::int64_t bytes) { return QString::number(kb_inteiros(bytes)); }

const QString NOTA_INGLES = QStringLiteral("lido em inglês (faltam os dados do idioma escolhido)");

void registrar_ocr(Registro& registro) {
    Ferramenta f;
    f.chave = QStringLiteral("ocr");
    f.opcoes = {lista(QStringLiteral("idioma"), QStringLiteral("Idioma:"),
                      {QStringLiteral("Português"), QStringLiteral("Português + Inglês"), QStringLiteral("Inglês"),
                       QStringLiteral("Espanhol")},
                      QStringLiteral("Português")),
                lista(QStringLiteral("dpi"), QStringLiteral("Qualidade da leitura:"),
                      {QStringLiteral("200 dpi (rápido)"), QStringLiteral("300 dpi (recomendado)"),
                       QStringLiteral("400 dpi (documento ruim)")},
                      QStringLiteral("300 dpi (recomendado)"))};
    f.notas << QStringLiteral("Quanto maior o dpi, melhor o reconhecimento e mais demorado o processo — cerca de 2 a 5 "
                              "segundos por página em 300 dpi.");
    // The warning about a missing engine is the screen's, probed when it is built.
    f.montar = [](const Pedido& p) {
        if (!tesseract_disponivel())
            return Chamada::invalida(QStringLiteral("O Tesseract não está instalado nesta máquina.\n\nBaixe em ") +
                                     LOCAL_TESSERACT + QStringLiteral(" e marque o idioma Portuguese na instalação."));
        const QString entrada = p.arquivos.first();
        if (tem_texto(entrada) &&
            !p.perguntar(QStringLiteral("Este PDF já parece ter texto pesquisável.\n\nAplicar OCR mesmo assim?")))
            return Chamada::recusada();
        const QString idioma = codigo_idioma(p.valor(QStringLiteral("idioma")));
        const int dpi = dpi_da_escolha(p.valor(QStringLiteral("dpi")));
        const QString saida = p.destino;
        return Chamada::executar([=](const Progresso& progresso) -> std::any {
            return aplicar_ocr(entrada, saida, idioma, dpi, QUALIDADE_OCR_PADRAO, progresso);
        });
    };
    f.apresentar = [](const std::any& resultado, const Pedido& p) -> std::optional<Apresentacao> {
        const auto* r = std::any_cast<ResultadoOcr>(&resultado);
        if (!r || r->paginas_em_ingles.isEmpty()) return std::nullopt;
        Apresentacao a;
        a.resumo = QStringLiteral("Concluído") + SEPARADOR + kb(QFileInfo(p.destino).size()) + QStringLiteral(" KB") +
                   SEPARADOR + NOTA_INGLES;
        return a;
    };
    registro.registrar(std::move(f));
}

void registrar_lote_ocr(Registro& registro) {
    Ferramenta f;
    f.chave = QStringLiteral("lote_ocr");
    f.opcoes = {lista(QStringLiteral("idioma"), QStringLiteral("Idioma:"),
                      {QStringLiteral("Português"), QStringLiteral("Português + Inglês"), QStringLiteral("Inglês")},
                      QStringLiteral("Português")),
                lista(QStringLiteral("dpi"), QStringLiteral("Qualidade:"),
                      {QStringLiteral("200 dpi (rápido)"), QStringLiteral("300 dpi (recomendado)")},
                      QStringLiteral("300 dpi (recomendado)")),
                marca(QStringLiteral("pular"), QStringLiteral("Pular os PDFs que já têm texto pesquisável"), true)};
    f.notas << QStringLiteral("Os arquivos tratados vão para uma subpasta chamada OCR, dentro da pasta escolhida. "
                              "Conte cerca de 3 segundos por página.");
    f.montar = [](const Pedido& p) {
        if (!tesseract_disponivel()) return Chamada::invalida(QStringLiteral("O Tesseract não está instalado nesta máquina."));
        QString idioma = codigo_idioma(p.valor(QStringLiteral("idioma")));
        if (idioma == u"spa") idioma = QStringLiteral("por");
        const int dpi = dpi_da_escolha(p.valor(QStringLiteral("dpi")));
        const QString pasta = p.arquivos.first();
        const QString saida = p.destino.isEmpty() ? QDir(pasta).filePath(QStringLiteral("OCR")) : p.destino;
        const bool pular = p.marcado(QStringLiteral("pular"));
        return Chamada::executar([=](const Progresso& progresso) -> std::any {
            return ocr_em_lote(pasta, saida, idioma, dpi, pular, progresso);
        });
    };
    f.apresentar = [](const std::any& resultado, const Pedido&) -> std::optional<Apresentacao> {
        const auto* r = std::any_cast<ResultadoLoteOcr>(&resultado);
        if (!r) return std::nullopt;
        Apresentacao a;
        a.resumo = QStringLiteral("%1 processado(s)").arg(r->processados.size()) + SEPARADOR +
                   QStringLiteral("%1 já tinham texto").arg(r->pulados.size()) + SEPARADOR +
                   QStringLiteral("%1 falha(s)").arg(r->falhas.size());
        if (!r->em_ingles.isEmpty())
            a.resumo += SEPARADOR + QStringLiteral("%1 lido(s) em inglês (faltam os dados do idioma)").arg(r->em_ingles.size());
        if (r->processados.isEmpty()) {
            a.abrir = Apresentacao::Abrir::Nada;
        } else {
            a.abrir = Apresentacao::Abrir::Lista;
            a.arquivos = r->processados;
            a.titulo_lista = QStringLiteral("OCR em lote concluído");
        }
        return a;
    };
    registro.registrar(std::move(f));
}

void registrar_otimizar(Registro& registro) {
    Ferramenta f;
    f.chave = QStringLiteral("otimizar");
    f.opcoes = {opcao_perfil(),
                marca(QStringLiteral("cinza"), QStringLiteral("Converter para escala de cinza (reduz mais)"), false)};
    // The limits label follows the chosen profile: the screen builds it.
    f.montar = [](const Pedido& p) {
        const QString entrada = p.arquivos.first(), saida = p.destino;
        const PerfilTribunal perfil = perfil_do_pedido(p);
        const bool cinza = p.marcado(QStringLiteral("cinza"));
        return Chamada::executar([=](const Progresso& progresso) -> std::any {
            return otimizar_pdf(entrada, saida, perfil, cinza, progresso);
        });
    };
    f.apresentar = [](const std::any& resultado, const Pedido&) -> std::optional<Apresentacao> {
        const auto* r = std::any_cast<ResultadoOtimizacao>(&resultado);
        if (!r) return std::nullopt;
        Apresentacao a;
        if (!r->intacto)
            a.resumo = kb(r->original) + QStringLiteral(" KB → ") + kb(r->bytes) + QStringLiteral(" KB") + SEPARADOR +
                       QStringLiteral("%1 dpi, qualidade %2").arg(r->dpi.value_or(0)).arg(r->qualidade.value_or(0));
        else if (r->ajustado)
            a.resumo = QStringLiteral("O arquivo já cabia no limite (%1 KB).").arg(kb(r->original));
        else
            a.resumo = QStringLiteral("Nenhuma redução ficou menor que o original (%1 KB); o arquivo foi mantido.")
                           .arg(kb(r->original));
        a.aviso = !r->ajustado;
        if (!r->ajustado)
            a.resumo += QStringLiteral("\nNão consegui chegar ao limite sem prejudicar demais a leitura.\n"
                                       "Considere dividir o documento em partes.");
        return a;
    };
    registro.registrar(std::move(f));
}

void registrar_verificar(Registro& registro) {
    Ferramenta f;
    f.chave = QStringLiteral("verificar");
    f.opcoes = {opcao_perfil()};
    f.notas << QStringLiteral("Cada página é isolada e medida sozinha. Um arquivo pode ter média dentro do limite e mesmo "
                              "assim ser recusado por causa de uma única folha pesada — é isso que esta conferência encontra.");
    f.montar = [](const Pedido& p) {
        const QString entrada = p.arquivos.first(), saida = p.destino;
        const QString nome = p.valor(QStringLiteral("perfil"));
        const PerfilTribunal perfil = perfil_do_pedido(p);
        return Chamada::executar([=](const Progresso& progresso) -> std::any {
            return _executar_verificacao(entrada, perfil, nome, saida, progresso);
        });
    };
    f.apresentar = [](const std::any& resultado, const Pedido& p) -> std::optional<Apresentacao> {
        const auto* v = std::any_cast<VerificacaoPaginas>(&resultado);
        if (!v) return std::nullopt;
        Apresentacao a;
        const int n = int(v->paginas.size()), e = int(v->excedentes.size());
        if (v->conforme) {
            a.resumo = QStringLiteral("CONFORME") + SEPARADOR + QStringLiteral("%1 página(s)").arg(n) + SEPARADOR +
                       QStringLiteral("%1 KB").arg(arredondar_inteiro_par(v->total_kb));
        } else {
            a.aviso = true;
            a.resumo = QStringLiteral("FORA DO LIMITE") + SEPARADOR +
                       QStringLiteral("%1 de %2 página(s) acima do permitido").arg(e).arg(n);
            a.resumo += QStringLiteral("\n%1 página(s) acima do limite.").arg(e);
            if (v->arquivo_excede) a.resumo += QStringLiteral(" O arquivo inteiro passa do limite do perfil.");
            a.resumo += QStringLiteral("\n\nUse a ferramenta Otimizar com o mesmo perfil para corrigir.");
        }
        a.abrir = Apresentacao::Abrir::Leitor;
        a.arquivos = QStringList{p.destino};
        return a;
    };
    registro.registrar(std::move(f));
}

void registrar_pdfa(Registro& registro) {
    Ferramenta f;
    f.chave = QStringLiteral("pdfa");
    f.notas << QStringLiteral("PDF/A embute as fontes e declara o perfil de cor, garantindo que o documento continue "
                              "legível daqui a décadas. A Resolução 136/2014 do CSJT exige esse formato no PJe trabalhista.");
    // Where Ghostscript was found is the screen's, probed when it is built.
    f.montar = [](const Pedido& p) {
        const QString entrada = p.arquivos.first(), saida = p.destino;
        return Chamada::executar(
            [=](const Progresso& progresso) -> std::any { return converter_pdf_a(entrada, saida, progresso); });
    };
    registro.registrar(std::move(f));
}

void registrar_protocolo(Registro& registro) {
    Ferramenta f;
    f.chave = QStringLiteral("protocolo");
    f.opcoes = {opcao_perfil(), marca(QStringLiteral("ocr"), QStringLiteral("Aplicar OCR se o documento não tiver texto"), true),
                marca(QStringLiteral("pdfa"), QStringLiteral("Converter para PDF/A (exigido no PJe trabalhista)"), false),
                marca(QStringLiteral("certidao"), QStringLiteral("Gerar certidão de processamento"), true)};
    f.notas << QStringLiteral("Esta tela executa a cadeia inteira na ordem correta, que é onde normalmente se erra fazendo "
                              "à mão: OCR antes de otimizar, porque a compressão apaga a camada de texto; conferência "
                              "depois de otimizar, para medir o arquivo final; e certidão por último, com o hash do "
                              "documento que será de fato juntado.")
            << QStringLiteral("A conferência final é feita página a página, não pela média — é ela que evita a recusa no "
                              "protocolo por causa de uma única folha pesada.");
    f.montar = [](const Pedido& p) {
        const QString entrada = p.arquivos.first(), saida = p.destino;
        const QString nome = p.valor(QStringLiteral("perfil"));
        const PerfilTribunal perfil = perfil_do_pedido(p);
        const bool ocr = p.marcado(QStringLiteral("ocr")), pdfa = p.marcado(QStringLiteral("pdfa")),
                   certidao = p.marcado(QStringLiteral("certidao"));
        return Chamada::executar([=](const Progresso& progresso) -> std::any {
            return preparar_para_protocolo(entrada, saida, perfil, nome, ocr, pdfa, certidao, QStringLiteral("por"),
                                           progresso);
        });
    };
    f.apresentar = [](const std::any& resultado, const Pedido&) -> std::optional<Apresentacao> {
        const auto* r = std::any_cast<ResultadoProtocolo>(&resultado);
        if (!r) return std::nullopt;
        Apresentacao a;
        a.resumo = (r->conforme ? QStringLiteral("CONFORME") : QStringLiteral("ATENÇÃO")) + SEPARADOR +
                   QStringLiteral("%1 página(s)").arg(r->paginas) + SEPARADOR +
                   QStringLiteral("%1 KB").arg(arredondar_inteiro_par(r->kb)) + SEPARADOR +
                   (r->pesquisavel ? QStringLiteral("pesquisável") : QStringLiteral("SEM texto"));
        // The information box, below the status line.
        a.resumo += QStringLiteral("\n\nDocumento preparado.\n");
        for (const auto& [etapa, descricao] : r->etapas)
            a.resumo += QStringLiteral("\n• ") + etapa + QStringLiteral(": ") + descricao;
        if (!r->conforme && r->pesquisavel) {
            QStringList acima;
            if (r->excedentes > 0) acima << QStringLiteral("%1 página(s) passam do limite do perfil").arg(r->excedentes);
            if (r->arquivo_excede)
                acima << QStringLiteral("o arquivo inteiro passa do limite de %1 MB do perfil").arg(numero_curto(r->mb_arquivo.value_or(0)));
            a.resumo += QStringLiteral("\n\nO documento ficou pesquisável, mas %1.\n").arg(acima.join(QStringLiteral(" e ")));
            // Dropping OCR only helps when OCR made the text.
            a.resumo += r->ocr_aplicado ? QStringLiteral("Caminhos: dividir em partes, ou refazer sem OCR — aí cabe, mas o juiz "
                                                         "não consegue buscar no texto.")
                                        : QStringLiteral("Caminho: dividir em partes. Nenhum OCR foi aplicado: o texto já é do "
                                                         "próprio documento.");
        }
        a.abrir = Apresentacao::Abrir::Lista;
        a.arquivos = QStringList{r->arquivo};
        if (r->certidao) a.arquivos << *r->certidao;
        a.titulo_lista = QStringLiteral("Documento pronto para protocolo");
        return a;
    };
    registro.registrar(std::move(f));
}

}  // namespace

void registrar_ferramentas_protocolo(Registro& registro) {
    registrar_ocr(registro);
    registrar_lote_ocr(registro);
    registrar_otimizar(registro);
    registrar_verificar(registro);
    registrar_pdfa(registro);
    registrar_protocolo(registro);
}

}  // namespace arquedoc
