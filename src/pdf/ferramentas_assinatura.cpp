// Signing, batch signing and the signature check on both front doors.
#include "ferramentas.h"
#include "comum/arquivos.h"
#include "comum/constantes.h"
#include "pdf/assinatura.h"

#include <QDir>

namespace arquedoc {

namespace {

// The password or PIN on the command line: from this variable, or typed without echo.
const QString AMBIENTE_SENHA = QStringLiteral("ARQUEDOC_SENHA_CERTIFICADO");

// Shared by the single and the batch tool, so both read the same keys in montar. Each caller
// appends its own options after these.
std::vector<Opcao> opcoes_certificado() {
    return {{.chave = "tipo", .rotulo = "Tipo:", .tipo = TipoOpcao::Lista, .padrao = "A1",
             .escolhas = {{"A1", "A1 — arquivo .pfx/.p12"}, {"A3", "A3 — token ou cartão"}}},
            {.chave = "certificado", .rotulo = "Certificado:", .tipo = TipoOpcao::Arquivo, .largura = 42,
             .filtro = "Certificado (*.pfx *.p12);;Biblioteca (*.dll *.so)"},
            {.chave = "senha", .rotulo = "Senha:", .tipo = TipoOpcao::Senha, .largura = 18, .ambiente = AMBIENTE_SENHA},
            {.chave = "motivo", .rotulo = "Motivo:", .padrao = "Assinatura do documento", .largura = 26}};
}

// Only the prefix counts, in either case: "a3" and the full label of the A3 choice both give "A3".
// Anything else, a blank included, gives "A1".
QString tipo_de(const Pedido& p) {
    return p.valor("tipo").trimmed().startsWith(QStringLiteral("A3"), Qt::CaseInsensitive) ? QStringLiteral("A3")
                                                                                           : QStringLiteral("A1");
}

}  // namespace

// montar copies the form into one ParametrosAssinatura and the returned call hands it to
// assinar_pdf, whose result apresentar sums up before opening the signed file in the reader.
Ferramenta ferramenta_assinar() {
    std::vector<Opcao> opcoes = opcoes_certificado();
    opcoes.push_back({.chave = "local", .rotulo = "Local:", .padrao = "São Paulo/SP", .largura = 22});
    opcoes.push_back({.chave = "carimbo", .rotulo = "Carimbo visível na última página", .tipo = TipoOpcao::Marca,
                      .padrao = "sim"});
    return declarar<ResultadoAssinatura>({
        .catalogo = {.chave = "assinar", .titulo = "Assinar digitalmente",
                     .subtitulo = "Certificado A1 (arquivo) ou A3 (token), no padrão PAdES", .etiqueta = "ASSINAR",
                     .origem = "Documento a assinar (PDF)", .tipos = {{"PDF", "*.pdf"}}, .sufixo = "assinado",
                     .saida = ".pdf"},
        .cartao = {"assinar", "Assinar digitalmente", "Certificado A1 ou A3, no padrão PAdES"},
        .opcoes = opcoes,
        .notas = {"O A1 é um arquivo protegido por senha. O A3 fica dentro do token ou cartão: informe o caminho da "
                  "biblioteca PKCS#11 do fabricante (um arquivo .dll) e o PIN no campo de senha."},
        .montar = [](const Pedido& p) -> ChamadaDe<ResultadoAssinatura> {
            ParametrosAssinatura a;
            a.certificado = p.valor("certificado").trimmed();
            // Refused while the request is still being assembled, so no signing starts without a
            // certificate.
            if (a.certificado.isEmpty()) return Chamada::invalida(QStringLiteral("Informe o certificado."));
            // One document per run: the catalogue entry does not set varios, and the first file is
            // the one signed.
            a.entrada = p.arquivos.first();
            a.saida = p.destino;
            a.tipo = tipo_de(p);
            // Not trimmed, unlike the text fields around it: a blank at either end may belong to
            // the password.
            a.senha = p.valor("senha");
            a.motivo = p.valor("motivo").trimmed();
            a.local = p.valor("local").trimmed();
            a.carimbo_visivel = p.marcado("carimbo");
            // The lambda holds its own copy of a, password included, so it does not depend on p
            // still existing when it runs.
            return executar([=](Contexto& c) { return assinar_pdf(a, c.progresso()); });
        },
        .apresentar = [](const ResultadoAssinatura& r, const Pedido&) -> std::optional<Apresentacao> {
            Apresentacao a;
            a.resumo = QStringLiteral("Assinado por ") + r.certificado.titular.left(40) + SEPARADOR + r.assinado_em;
            a.abrir = Apresentacao::Abrir::Leitor;
            a.arquivos = {r.arquivo};
            return a;
        },
    });
}

// The lines of the check, one paragraph per signature.
QString texto_conferencia(const std::vector<ConferenciaAssinatura>& lista) {
    // Builds one paragraph per signature, in list order, with a blank line between them.
    QStringList paragrafos;
    for (const ConferenciaAssinatura& c : lista) {
        // A signature that could not be validated gets only its field name and the start of the
        // error. The continue keeps the verdicts below from being printed for a check that did not
        // finish.
        if (c.erro) {
            paragrafos << QStringLiteral("• %1: não foi possível validar — %2").arg(c.campo, c.erro->left(80));
            continue;
        }
        // Falls back to the name of the signature field when the signer's name is empty, so the
        // paragraph still has a heading.
        const QString quem = c.assinante.isEmpty() ? c.campo : c.assinante;
        // Integrity, chain and validity are three independent verdicts, each with its own wording;
        // an intact document can still show an unverified chain. An empty date prints as a dash,
        // and the parenthesis opened for an expired certificate is closed at the end.
        paragrafos << QStringLiteral("• ") + quem.left(70) + QStringLiteral("\n   documento ") +
                          (c.integro ? QStringLiteral("íntegro") : QStringLiteral("ALTERADO APÓS ASSINADO")) + SEPARADOR +
                          (c.cadeia_confiavel ? QStringLiteral("cadeia reconhecida")
                                              : QStringLiteral("cadeia não verificada nesta máquina")) +
                          QStringLiteral("\n   assinado em ") + (c.data.isEmpty() ? QStringLiteral("—") : c.data) +
                          SEPARADOR +
                          (c.fora_da_validade ? QStringLiteral("CERTIFICADO FORA DA VALIDADE ao assinar (válido até ")
                                              : QStringLiteral("certificado válido até ")) +
                          (c.valido_ate.isEmpty() ? QStringLiteral("—") : c.valido_ate) +
                          (c.fora_da_validade ? QStringLiteral(")") : QString());
    }
    return paragrafos.join(QStringLiteral("\n\n"));
}

// Writes no output, hence sem_destino: verificar_assinaturas returns one entry per signature, and
// apresentar shows a headline followed by the paragraphs of texto_conferencia.
Ferramenta ferramenta_conferir_assinatura() {
    using Lista = std::vector<ConferenciaAssinatura>;
    return declarar<Lista>({
        .catalogo = {.chave = "conferir_assinatura", .titulo = "Conferir assinaturas",
                     .subtitulo = "Verifica se o documento foi alterado depois de assinado", .etiqueta = "CONFERIR",
                     .origem = "Documento assinado (PDF)", .tipos = {{"PDF", "*.pdf"}}, .sufixo = "conferencia",
                     .saida = ".pdf", .sem_destino = true},
        .cartao = {"verificar", "Conferir assinaturas", "Checa se houve alteração após assinar"},
        .notas = {"A conferência responde duas perguntas separadas: se o documento foi alterado depois de assinado, e se o "
                  "certificado vem de uma autoridade reconhecida.",
                  "A segunda depende de a máquina ter as raízes da ICP-Brasil instaladas. Integridade confirmada com cadeia "
                  "não verificada significa documento intacto, origem não atestada por aqui."},
        .montar = [](const Pedido& p) -> ChamadaDe<Lista> {
            const QString entrada = p.arquivos.first();
            return executar([=](Contexto& c) { return verificar_assinaturas(entrada, c.progresso()); });
        },
        .apresentar = [](const Lista& r, const Pedido&) -> std::optional<Apresentacao> {
            Apresentacao a;
            a.abrir = Apresentacao::Abrir::Nada;
            // Must come before the all_of below, which is true for an empty list and would
            // announce an unsigned document as intact.
            if (r.empty()) {
                a.resumo = QStringLiteral("Nenhuma assinatura digital neste documento.\nEste PDF não tem assinatura digital.");
                return a;
            }
            // One altered entry is enough to change the headline: with three signatures and one
            // not intact, it reads as altered, and the paragraphs tell which one.
            const bool todos = std::all_of(r.begin(), r.end(), [](const ConferenciaAssinatura& c) { return c.integro; });
            a.resumo = QStringLiteral("%1 assinatura(s)").arg(r.size()) + SEPARADOR +
                       (todos ? QStringLiteral("íntegro") : QStringLiteral("ATENÇÃO: documento alterado")) +
                       QStringLiteral("\n") + texto_conferencia(r);
            // The warning covers alteration and a certificate outside its validity. A chain that
            // is merely unverified does not raise it and appears only in the text, since it may
            // just mean that this machine lacks the root certificates.
            a.aviso = !todos || std::any_of(r.begin(), r.end(), [](const ConferenciaAssinatura& c) { return c.fora_da_validade; });
            return a;
        },
    });
}

// Same certificate options as the single tool, but one call covers all the files, so the password
// is entered once. There is no local option here.
Ferramenta ferramenta_assinar_lote() {
    std::vector<Opcao> opcoes = opcoes_certificado();
    opcoes.push_back({.chave = "carimbo", .rotulo = "Carimbo visível na última página de cada um",
                      .tipo = TipoOpcao::Marca, .padrao = "sim"});
    return declarar<ResultadoAssinaturaLote>({
        .catalogo = {.chave = "assinar_lote", .titulo = "Assinar em lote",
                     .subtitulo = "Vários documentos com o mesmo certificado, uma senha só", .etiqueta = "ASSINAR",
                     .origem = "Documentos a assinar", .tipos = {{"PDF", "*.pdf"}}, .sufixo = "assinados",
                     .saida = ".pdf", .varios = true, .sem_destino = true},
        .cartao = {"assinar", "Assinar em lote", "Vários documentos, uma senha só"},
        .opcoes = opcoes,
        .notas = {"A senha é pedida uma vez e vale para todos. Os assinados vão para uma subpasta chamada Assinados."},
        .montar = [](const Pedido& p) -> ChamadaDe<ResultadoAssinaturaLote> {
            const QString certificado = p.valor("certificado").trimmed();
            if (certificado.isEmpty()) return Chamada::invalida(QStringLiteral("Informe o certificado."));
            const QStringList arquivos = p.arquivos;
            // No destination is asked for, so the folder is derived: "Assinados" beside the first
            // file, also when the others come from different folders.
            const QString pasta = QDir(pasta_de(arquivos.first())).filePath(QStringLiteral("Assinados"));
            // The password is again taken as typed, while certificate and reason are trimmed.
            const QString tipo = tipo_de(p), senha = p.valor("senha"), motivo = p.valor("motivo").trimmed();
            const bool carimbo = p.marcado("carimbo");
            return executar([=](Contexto& c) {
                return assinar_em_lote(arquivos, pasta, certificado, senha, tipo, motivo, {}, carimbo, c.progresso());
            });
        },
        .apresentar = [](const ResultadoAssinaturaLote& r, const Pedido&) -> std::optional<Apresentacao> {
            Apresentacao a;
            // A partial result is still presented: with 12 files and 2 failures, the summary says
            // 10 of 12, the warning is raised and the list opens with the 10 signed ones.
            a.resumo = QStringLiteral("%1 de %2 assinado(s)").arg(r.assinados.size()).arg(r.total);
            if (!r.falhas.isEmpty()) {
                a.resumo += SEPARADOR + QStringLiteral("%1 falha(s)").arg(r.falhas.size());
                // The line above gives the full number of failures; only the first eight are
                // spelled out.
                a.resumo += QStringLiteral("\n") + r.falhas.mid(0, 8).join(QStringLiteral("\n"));
                a.aviso = true;
            }
            // With nothing signed there is no file to list, so nothing is opened and the summary
            // carries the failures alone.
            if (r.assinados.isEmpty()) {
                a.abrir = Apresentacao::Abrir::Nada;
            } else {
                a.abrir = Apresentacao::Abrir::Lista;
                a.arquivos = r.assinados;
                a.titulo_lista = QStringLiteral("Documentos assinados");
            }
            return a;
        },
    });
}

}  // namespace arquedoc
