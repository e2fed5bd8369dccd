/*
 * Turns Markdown templates with fields in double braces into finished documents. A template comes
 * from the built-in list or from a folder, whose files can replace the text of a built-in or add
 * new entries. Its field names are collected, a hash of values fills them, and the filled text is
 * written as Markdown, printed to PDF through exportar_pdf, or both. Collecting and filling share
 * one pattern, so the names found are exactly the places replaced. Filling must come before
 * gerar_documento_modelo, which writes its text as given and does not look for fields.
 */
#include "markdown/modelos.h"

#include "comum/arquivos.h"
#include "comum/erro.h"
#include "comum/execucao.h"
#include "comum/texto.h"
#include "markdown/renderizacao.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>

namespace arquedoc {

namespace {

// One compiled pattern serves both finding and filling. Blanks, hyphens and accented letters are
// not in the class, so "{{ nome }}" and "{{endereço}}" are not fields and stay in the text as
// typed.
const QRegularExpression& padrao_campo() {
    static const QRegularExpression p(QStringLiteral("\\{\\{([a-zA-Z0-9_]+)\\}\\}"));
    return p;
}

// Blank lines inside the raw string are the paragraph breaks of the Markdown. razao_social, cnpj
// and representante come back in the signature block: campos_do_modelo lists each once and one
// value fills both places. The lines under the signature rule stay apart in print because cmark
// runs with hard line breaks.
const char* const PROCURACAO_PJ = R"(# PROCURAÇÃO

**OUTORGANTE:** {{razao_social}}, pessoa jurídica de direito privado, inscrita no CNPJ sob o nº {{cnpj}}, com sede em {{endereco_sede}}, neste ato representada por {{representante}}, {{qualificacao_representante}}, inscrito(a) no CPF sob o nº {{cpf_representante}}.

**OUTORGADO:** {{nome_advogado}}, advogado(a) inscrito(a) na Ordem dos Advogados do Brasil, Seção {{uf_oab}}, sob o nº {{numero_oab}}, com escritório em {{endereco_escritorio}}.

**PODERES:** pelo presente instrumento particular de mandato, a outorgante nomeia e constitui o outorgado seu procurador, conferindo-lhe os poderes da cláusula *ad judicia et extra*, para o foro em geral, podendo propor as ações competentes e defendê-la nas contrárias, em qualquer juízo, instância ou tribunal, acompanhar processos administrativos perante órgãos públicos e privados, requerer, juntar e retirar documentos, e praticar todos os atos necessários ao fiel cumprimento deste mandato, inclusive substabelecer, com ou sem reserva de iguais poderes.

**PODERES ESPECÍFICOS:** receber citação, confessar, reconhecer a procedência do pedido, transigir, desistir, renunciar ao direito sobre o qual se funda a ação, receber, dar quitação, firmar compromisso e assinar declaração de hipossuficiência econômica, nos termos do art. 105 do Código de Processo Civil.

{{cidade}}, {{data_extenso}}.


______________________________________________
**{{razao_social}}**
CNPJ {{cnpj}}
Representada por {{representante}}
)";

// Uses the same names as the template above for the lawyer, the place and the date, so one hash of
// values can fill those parts of either.
const char* const PROCURACAO_PF = R"(# PROCURAÇÃO

**OUTORGANTE:** {{nome}}, {{nacionalidade}}, {{estado_civil}}, {{profissao}}, portador(a) do RG nº {{rg}}, inscrito(a) no CPF sob o nº {{cpf}}, residente e domiciliado(a) em {{endereco}}.

**OUTORGADO:** {{nome_advogado}}, advogado(a) inscrito(a) na Ordem dos Advogados do Brasil, Seção {{uf_oab}}, sob o nº {{numero_oab}}, com escritório em {{endereco_escritorio}}.

**PODERES:** pelo presente instrumento particular de mandato, o(a) outorgante nomeia e constitui o outorgado seu procurador, conferindo-lhe os poderes da cláusula *ad judicia et extra*, para o foro em geral, podendo propor as ações competentes e defendê-lo(a) nas contrárias, em qualquer juízo, instância ou tribunal, acompanhar processos administrativos perante órgãos públicos e privados, requerer, juntar e retirar documentos, e praticar todos os atos necessários ao fiel cumprimento deste mandato, inclusive substabelecer, com ou sem reserva de iguais poderes.

**PODERES ESPECÍFICOS:** receber citação, confessar, reconhecer a procedência do pedido, transigir, desistir, renunciar ao direito sobre o qual se funda a ação, receber, dar quitação, firmar compromisso e assinar declaração de hipossuficiência econômica, nos termos do art. 105 do Código de Processo Civil.

{{cidade}}, {{data_extenso}}.


______________________________________________
**{{nome}}**
CPF {{cpf}}
)";

// fatos and fundamento stand alone between blank lines, so a value of several paragraphs or a list
// is still read as Markdown blocks. The text itself supplies "dias" after prazo: the value is just
// the number.
const char* const NOTIFICACAO = R"(# NOTIFICAÇÃO EXTRAJUDICIAL

**De:** {{notificante}}, {{qualificacao_notificante}}

**Para:** {{notificado}}, {{qualificacao_notificado}}

**Endereço:** {{endereco_notificado}}

**Assunto:** {{assunto}}

Pela presente notificação extrajudicial, o(a) notificante vem, respeitosamente, dar ciência ao(à) notificado(a) dos fatos e do requerimento a seguir expostos, para que produzam os efeitos legais.

## I — DOS FATOS

{{fatos}}

## II — DO DIREITO

{{fundamento}}

## III — DO REQUERIMENTO

Diante do exposto, fica o(a) notificado(a) formalmente notificado(a) para, no prazo de {{prazo}} dias contados do recebimento desta, {{providencia}}.

O não atendimento no prazo indicado levará o(a) notificante a adotar as medidas judiciais cabíveis para a defesa de seus direitos, sem nova comunicação, respondendo o(a) notificado(a) pelos custos, despesas processuais e honorários decorrentes.

{{cidade}}, {{data_extenso}}.


______________________________________________
**{{notificante}}**
)";

// The signatures are a two-column table whose header row holds the lines to sign on. The row of
// dashes must stay directly below it, or neither renderer sees a table.
const char* const CONTRATO = R"(# CONTRATO DE PRESTAÇÃO DE SERVIÇOS

**CONTRATANTE:** {{contratante}}, inscrito(a) no {{documento_contratante}} sob o nº {{numero_contratante}}, com endereço em {{endereco_contratante}}.

**CONTRATADO:** {{contratado}}, inscrito(a) no {{documento_contratado}} sob o nº {{numero_contratado}}, com endereço em {{endereco_contratado}}.

As partes acima identificadas têm, entre si, justo e acertado o presente contrato de prestação de serviços, que se regerá pelas cláusulas seguintes.

## CLÁUSULA PRIMEIRA — DO OBJETO

O presente contrato tem por objeto a prestação, pelo CONTRATADO, dos seguintes serviços: {{objeto}}.

## CLÁUSULA SEGUNDA — DO PRAZO

O contrato vigorará pelo prazo de {{prazo_vigencia}}, a contar de {{data_inicio}}, podendo ser prorrogado por acordo escrito entre as partes.

## CLÁUSULA TERCEIRA — DO PREÇO E DA FORMA DE PAGAMENTO

Pelos serviços, o CONTRATANTE pagará ao CONTRATADO o valor de {{valor}}, da seguinte forma: {{forma_pagamento}}.

## CLÁUSULA QUARTA — DAS OBRIGAÇÕES DO CONTRATADO

São obrigações do CONTRATADO: {{obrigacoes_contratado}}.

## CLÁUSULA QUINTA — DAS OBRIGAÇÕES DO CONTRATANTE

São obrigações do CONTRATANTE: {{obrigacoes_contratante}}.

## CLÁUSULA SEXTA — DA RESCISÃO

Qualquer das partes poderá rescindir este contrato mediante aviso prévio por escrito de {{aviso_previo}} dias, sem prejuízo do pagamento dos serviços já prestados. O descumprimento de qualquer cláusula autoriza a rescisão imediata pela parte prejudicada.

## CLÁUSULA SÉTIMA — DO FORO

As partes elegem o foro da comarca de {{foro}} para dirimir quaisquer dúvidas oriundas deste contrato, com renúncia a qualquer outro, por mais privilegiado que seja.

E, por estarem assim justas e contratadas, as partes assinam o presente instrumento em duas vias de igual teor.

{{cidade}}, {{data_extenso}}.


| ______________________________ | ______________________________ |
|---|---|
| **{{contratante}}** | **{{contratado}}** |
)";

const char* const DECLARACAO = R"(# DECLARAÇÃO

{{declarante}}, {{qualificacao_declarante}}, DECLARA, para os devidos fins de direito e sob as penas da lei, que:

{{conteudo}}

Por ser expressão da verdade, firma a presente declaração, ciente de que a falsidade das informações aqui prestadas sujeita o(a) declarante às sanções civis, administrativas e penais cabíveis.

{{cidade}}, {{data_extenso}}.


______________________________________________
**{{declarante}}**
)";

}  // namespace

// Built on first use and handed out by reference, so listar_modelos copies it before changing
// texts. fromUtf8 is needed because the raw strings hold accents and long dashes as UTF-8 bytes.
const QList<Modelo>& MODELOS_INTERNOS() {
    static const QList<Modelo> m = {
        {QStringLiteral("Procuração — pessoa jurídica"), QString::fromUtf8(PROCURACAO_PJ)},
        {QStringLiteral("Procuração — pessoa física"), QString::fromUtf8(PROCURACAO_PF)},
        {QStringLiteral("Notificação extrajudicial"), QString::fromUtf8(NOTIFICACAO)},
        {QStringLiteral("Contrato de prestação de serviços"), QString::fromUtf8(CONTRATO)},
        {QStringLiteral("Declaração"), QString::fromUtf8(DECLARACAO)},
    };
    return m;
}

// Capture 1 is the name without its braces. The contains check keeps the order of first
// appearance, which a set would lose: a text with cidade, nome and cidade again gives cidade,
// nome.
QStringList campos_do_modelo(const QString& texto) {
    QStringList campos;
    auto it = padrao_campo().globalMatch(texto);
    while (it.hasNext()) {
        const QString n = it.next().captured(1);
        if (!campos.contains(n)) campos << n;
    }
    return campos;
}

// Splits at "_" and looks each piece up; a piece not in the table passes unchanged.
// "cpf_representante" becomes "CPF representante". The lookup is case-sensitive, so the keys must
// stay in lower case.
QString rotulo_do_campo(const QString& nome) {
    static const QHash<QString, QString> siglas = {
        {QStringLiteral("cnpj"), QStringLiteral("CNPJ")}, {QStringLiteral("cpf"), QStringLiteral("CPF")},
        {QStringLiteral("rg"), QStringLiteral("RG")},     {QStringLiteral("oab"), QStringLiteral("OAB")},
        {QStringLiteral("uf"), QStringLiteral("UF")},     {QStringLiteral("numero"), QStringLiteral("Número")},
    };
    QStringList partes = nome.split(QChar('_'));
    for (QString& p : partes) p = siglas.value(p, p);
    QString r = partes.join(QChar(' '));
    // Raises just the first letter of the whole label, so "endereco_sede" gives "Endereco sede".
    // The guard is for an empty name, which has no character 0.
    if (!r.isEmpty()) r[0] = r[0].toUpper();
    return r;
}

// fim is where the last match ended in the input. With "Eu, {{nome}}." and nome = "Ana", the loop
// copies offsets 0 to 4, adds "Ana" and moves fim to 12; the final "." is added after the loop.
QString preencher_modelo(const QString& texto, const QHash<QString, QString>& valores) {
    QString r;
    r.reserve(texto.size());
    qsizetype fim = 0;
    auto it = padrao_campo().globalMatch(texto);
    while (it.hasNext()) {
        const auto m = it.next();
        r += QStringView(texto).mid(fim, m.capturedStart() - fim);
        const QString nome = m.captured(1);
        // A name missing from the hash also gives an empty string, so an unknown field and one
        // left blank both show as a label in brackets.
        const QString v = valores.value(nome);
        r += v.isEmpty() ? QStringLiteral("[") + rotulo_do_campo(nome) + QStringLiteral("]") : v;
        fim = m.capturedEnd();
    }
    // Adds what follows the last field; for a text with no fields, this is the whole text.
    r += QStringView(texto).mid(fim);
    return r;
}

// The date must be valid: month() is then 1 to 12 and the table starts at 0, so March reads
// MESES[2]. The day has no leading zero.
QString data_por_extenso(const QDate& data) {
    static const char* const MESES[12] = {"janeiro", "fevereiro", "março",    "abril",   "maio",     "junho",
                                          "julho",   "agosto",    "setembro", "outubro", "novembro", "dezembro"};
    return QStringLiteral("%1 de %2 de %3").arg(data.day()).arg(QString::fromUtf8(MESES[data.month() - 1])).arg(data.year());
}

// The result of mkpath is not checked. If the folder cannot be created the path is still returned,
// and listar_modelos then finds no files there and gives the built-ins alone.
QString pasta_de_modelos() {
    const QString p = pasta_documentos() + QStringLiteral("/VORTELIN/Modelos");
    QDir().mkpath(p);
    return p;
}

// Drops characters instead of replacing them: in "Procuração — pessoa física" the long dash goes
// and the blanks beside it stay, leaving two in a row. Accented letters are kept. listar_modelos
// compares file names with this result, so a change here also changes which files replace a
// built-in.
QString nome_de_arquivo_do_modelo(const QString& nome) {
    QString r;
    for (QChar c : nome)
        if (c.isLetterOrNumber() || c == u' ' || c == u'-' || c == u'_') r += c;
    return r;
}

QList<Modelo> listar_modelos(const QString& pasta) {
    QList<Modelo> lista = MODELOS_INTERNOS();
    QDir dir(pasta);
    QStringList nomes = dir.entryList(QDir::Files | QDir::Readable, QDir::NoSort);
    std::sort(nomes.begin(), nomes.end());  // plain character order
    for (const QString& arquivo : nomes) {
        if (!tem_extensao(arquivo, QStringLiteral(".md")) && !tem_extensao(arquivo, QStringLiteral(".txt"))) continue;
        QString texto;
        // An exception on one file skips that file and leaves the rest of the list intact.
        try {
            texto = decodificar_utf8(ler_texto_inteiro(dir.filePath(arquivo)));
        } catch (const std::exception&) {
            continue;
        }
        const QString chave = nome_sem_extensao(arquivo);
        // The search stops at the end of the built-ins, which hold the first places because extra
        // templates are appended after them. Two names count: the display name and its stripped
        // form, so a file made by copiar_modelos_internos is recognised even when the display name
        // has a dash.
        auto interno = std::find_if(lista.begin(), lista.begin() + MODELOS_INTERNOS().size(), [&](const Modelo& m) {
            return m.nome == chave || nome_de_arquivo_do_modelo(m.nome) == chave;
        });
        if (interno != lista.begin() + MODELOS_INTERNOS().size()) {
            interno->texto = texto;
            continue;
        }
        // Files that match a built-in have already left the loop, so a match here is an extra
        // template added earlier in it.
        auto igual = std::find_if(lista.begin(), lista.end(), [&](const Modelo& m) { return m.nome == chave; });
        if (igual != lista.end()) igual->texto = texto;  // "a.md" and "a.txt": the later name wins
        else lista.append({chave, texto});
    }
    return lista;
}

// The files come back through listar_modelos as new texts for the built-ins, not as extra entries.
// If a write throws, the files before it stay written and no count is returned.
int copiar_modelos_internos(const QString& pasta) {
    QDir().mkpath(pasta);
    int n = 0;
    for (const Modelo& m : MODELOS_INTERNOS()) {
        gravar_arquivo(QDir(pasta).filePath(nome_de_arquivo_do_modelo(m.nome) + QStringLiteral(".md")), m.texto.toUtf8());
        ++n;
    }
    return n;
}

DocumentoGerado gerar_documento_modelo(const QString& texto_preenchido, const QString& base, FormatoModelo formato,
                                       const Progresso& progresso) {
    DocumentoGerado r;
    // The extension is added to base as it stands, so a base ending in "acordo.v2" keeps its dot
    // and gives "acordo.v2.md".
    const QString md = base + QStringLiteral(".md");
    const QString pdf = base + QStringLiteral(".pdf");
    garantir_pasta_de(md);
    // Each branch excludes just the opposite format, so Ambos goes through both. The PDF comes
    // first: if printing throws, the Markdown output is not written.
    if (formato != FormatoModelo::Markdown) {
        progresso(QStringLiteral("Gerando o PDF..."));
        PastaPrivada privada;
        // The page is printed from a copy named like the output, so the PDF's title is the document's.
        const QString intermediario = privada.caminho() + QChar('/') + nome_base(md);
        gravar_arquivo(intermediario, texto_preenchido.toUtf8());
        // Checked before the browser starts, since exportar_pdf may run it twice with a limit of
        // two minutes each.
        verificar_cancelamento();
        const auto gerado = exportar_pdf(intermediario, pdf);
        // exportar_pdf gives the same empty result for no browser and for a browser that produced
        // no PDF, so the flag is set in both cases. With Ambos the Markdown is still written
        // below.
        if (gerado) r.arquivos << *gerado;
        else r.navegador_ausente = true;
    }
    if (formato != FormatoModelo::Pdf) {
        gravar_arquivo(md, texto_preenchido.toUtf8());
        r.arquivos << md;
    }
    return r;
}

}  // namespace arquedoc
