/*
 * Turns bailiff certificates in PDF into register records and a spreadsheet. A batch run reads
 * each file into a CertidaoOficial, collects the failures by file, registers what was read and
 * then writes the sheet from the register, not from the batch. The mutex guards both the update
 * and the read of the register, and the file hash decides what is a repeat. Registration therefore
 * has to come before the spreadsheet, or the new records would be absent from it.
 */
#include "legal/certidao_oficial.h"

#include "comum/arquivos.h"
#include "comum/documentos.h"
#include "comum/erro.h"
#include "comum/execucao.h"
#include "comum/planilha.h"
#include "comum/texto.h"
#include "legal/padroes.h"
#include "markdown/texto_por_pagina.h"
#include "office/base_dados.h"
#include "pdf/certidao.h"

#include <QDateTime>
#include <QSet>
#include <mutex>

namespace arquedoc {

using Json = nlohmann::ordered_json;

// Order decides the result, because the first form with a mark in the text wins: "recebido por
// edital" gives "por edital", not the third-person form. Marks are plain substrings compared with
// lower-cased text, so they must be lower case themselves. The blanks in " ar " keep it from
// matching inside longer words.
const std::vector<FormaDeCitacao> FORMAS_DE_CITACAO{
    {"pessoal", {"pessoalmente", "citei pessoalmente", "citação pessoal", "intimei pessoalmente"}},
    {"com hora certa", {"hora certa"}},
    {"por edital", {"edital"}},
    {"por carta / AR", {"aviso de recebimento", "carta com", "correio", " ar "}},
    {"na pessoa de terceiro", {"na pessoa de", "recebido por", "entregue a"}},
    {"negativa — não encontrado",
     {"não encontrado", "nao encontrado", "não localizado", "nao localizado", "diligência negativa", "negativa"}},
    {"recusa de recebimento", {"recusou", "recusa"}},
};

namespace {

const char* const REGISTRO = "certidoes_oficial";

// One run at a time reads and writes the register: two task screens registering at
// once would otherwise each write back the list it read, and one run's records vanish.
std::mutex trava_registro;

// The keys are the stored format: duplicate detection reads "hash" and the spreadsheet reads most
// of the others by name, so renaming one here leaves older records without that value.
Json para_json(const CertidaoOficial& c) {
    Json j;
    j["arquivo"] = c.arquivo.toStdString();
    j["caminho"] = c.caminho.toStdString();
    j["processo"] = c.processo.toStdString();
    j["forma"] = c.forma.toStdString();
    j["data"] = c.data.toStdString();
    j["recebeu"] = c.recebeu.toStdString();
    j["citando"] = c.citando.toStdString();
    j["endereco"] = c.endereco.toStdString();
    j["oficial"] = c.oficial.toStdString();
    j["cumprida"] = c.cumprida;
    j["teor"] = c.teor.toStdString();
    j["hash"] = c.hash.toStdString();
    return j;
}

// A register that holds something else than a list was edited by hand or damaged, and
// is not written over.
void exigir_lista(const Json& r) {
    // Null is refused too, which matters because push_back on a null Json value would silently
    // turn it into a new list.
    if (!r.is_array())
        throw Erro(QStringLiteral("O controle de certidões (%1) não contém uma lista de certidões; ele não foi alterado. "
                                  "Confira o arquivo antes de registrar novas certidões.")
                       .arg(caminho_da_base(QString::fromLatin1(REGISTRO))));
}

Json ler_registro() {
    Json r = carregar_base(QString::fromLatin1(REGISTRO));
    exigir_lista(r);
    return r;
}

}  // namespace

// Expects lower-cased text. The optional words between "não" and the verb let both "não
// localizado" and "não foram localizados" match, while "deixei de" counts only when followed by
// one of the four service verbs.
bool _tem_marca_negativa(const QString& texto_minusculo) {
    // Feminine and plural forms too: "a requerida não foi localizada", "não os encontrei".
    static const QRegularExpression negativa = padrao(QStringLiteral(
        R"(\bn[ãa]o\s+(?:foi\s+|foram\s+|fora\s+|ser\s+|)(?:encontrad|localizad)[oa]s?\b)"
        R"(|\bn[ãa]o\s+(?:[oa]s?\s+|lhes?\s+)?(?:encontrei|localizei)\b)"
        R"(|\bnegativ[oa]s?\b)"
        R"(|\bdeixei\s+de\s+(?:o\s+|a\s+)?(?:citar|intimar|notificar|cientificar))"));
    return negativa.match(texto_minusculo).hasMatch();
}

CertidaoOficial _ler_texto_certidao(const QString& texto) {
    CertidaoOficial c;
    const QString plano = simplificar(texto);
    // Blanks around, so a mark with blanks (" ar ") is found at either end as well.
    const QString minusculo = QChar(' ') + plano.toLower() + QChar(' ');

    c.processo = achar(plano, PADRAO_CNJ(), 0);

    c.forma = QStringLiteral("não identificada");
    bool achou = false;
    for (const FormaDeCitacao& f : FORMAS_DE_CITACAO) {
        for (const char* m : f.marcas)
            if (minusculo.contains(QString::fromUtf8(m))) {
                achou = true;
                break;
            }
        // The break above leaves only the loop over the marks; this second one stops the search,
        // so a later form cannot replace the one found.
        if (achou) {
            c.forma = QString::fromUtf8(f.forma);
            break;
        }
    }
    // The form is the first whose marks occur ("deixei de citar pessoalmente" is tried
    // as "pessoal"), but a certificate that says the service failed is no service done.
    c.cumprida = achou && !c.forma.contains(QStringLiteral("negativa")) && !_tem_marca_negativa(minusculo);

    // A name starts with a capital letter, runs for 3 to 50 more characters and ends at a comma,
    // semicolon, full stop or line break: "recebido por Maria Souza, esposa" gives "Maria Souza".
    c.recebeu = achar(plano, QStringLiteral(R"((?:na pessoa de|recebido por|entregue a|recebeu)[\s:]+([A-ZÀ-Ý][^,;.\n]{3,50}))"));
    // Only without a receipt phrase is a name after a form of address accepted, since such a title
    // says less about who received the document.
    if (c.recebeu.isEmpty())
        c.recebeu = achar(plano, QStringLiteral(R"((?:sr\.?|sra\.?|senhor[a]?)\s+([A-ZÀ-Ý][^,;.\n]{3,50}))"));
    c.citando = achar(plano, QStringLiteral(R"((?:citar|intimar|citando|intimando)[\s:]+(?:o|a)?\s*([A-ZÀ-Ý][^,;.\n]{3,50}))"));
    // Unlike the name patterns, a full stop does not end the capture, so abbreviations inside an
    // address do not cut it short.
    c.endereco = achar(plano, QStringLiteral(R"((?:endereço|rua|avenida|av\.)[\s:]+([^,;\n]{6,70}))"));
    c.oficial = achar(plano, QStringLiteral(R"((?:oficial(?:\s+de\s+justiça)?)[\s:,–-]+([A-ZÀ-Ý][^,;.\n]{3,50}))"));

    // Case significant and without word boundaries: a capitalised "Em" opening a sentence
    // is usually not the date of the attempt.
    static const QRegularExpression data_da_diligencia = padrao(QStringLiteral(R"((?:ao?s?|em|no dia)\s+(\d{2}/\d{2}/\d{4}))"), false);
    // A date introduced by a preposition is preferred over a bare one: in "expedido 01/02/2024,
    // citei em 05/02/2024" the result is 05/02/2024. The general date pattern is tried only when
    // no such phrase exists.
    c.data = achar(plano, data_da_diligencia);
    if (c.data.isEmpty()) c.data = achar(plano, PADRAO_DATA(), 0);

    // Only the opening 500 characters are kept in the record, not the full text.
    c.teor = plano.left(500);
    return c;
}

CertidaoOficial ler_certidao_oficial(const QString& caminho, const Progresso& progresso) {
    avisar(progresso, QStringLiteral("Lendo a certidão..."));
    // A damaged, locked or missing file says so, instead of passing for one without text.
    paginas_pdf(caminho);
    const QString texto = texto_por_pagina(caminho).join(QChar('\n'));
    // Counted after trimming, so line breaks from blank pages at either end do not help a scan
    // reach 30 characters.
    if (texto.trimmed().size() < 30) throw Erro(QStringLiteral("Sem texto — se for digitalizado, aplique o OCR antes."));
    CertidaoOficial c = _ler_texto_certidao(texto);
    // The text parser leaves these three fields empty because they come from the file. The hash
    // must be filled before registering, as records with equal hashes count as repeats.
    c.arquivo = nome_base(caminho);
    c.caminho = caminho;
    c.hash = hash_arquivo(caminho);
    return c;
}

RegistroCertidoes registrar_certidoes_oficial(const std::vector<CertidaoOficial>& lista) {
    std::lock_guard<std::mutex> g(trava_registro);
    RegistroCertidoes r;
    // Taken once, before the loop, so that all records of one call carry the same time and user.
    const QString agora = QDateTime::currentDateTime().toString(QStringLiteral("dd/MM/yyyy HH:mm"));
    const QString usuario = usuario_do_sistema();
    // Read and written under the register's lock: another instance of the program
    // registering at the same time waits instead of writing back an older list.
    alterar_base(QString::fromLatin1(REGISTRO), Json::array(), [&](Json& registro) {
        exigir_lista(registro);
        // The counts restart each time the callback runs, so they describe that pass alone.
        r = RegistroCertidoes{};
        QSet<QString> vistos;
        for (const Json& x : registro) vistos.insert(texto_do_registro(x, "hash"));
        // With 10 records stored and a list holding one known file and one new file twice, the
        // result is 1 added, 2 repeated and a total of 11. Inserting the hash after each addition
        // is what catches the second copy within the same list.
        for (const CertidaoOficial& c : lista) {
            if (vistos.contains(c.hash)) {
                ++r.repetidas;
                continue;
            }
            Json j = para_json(c);
            j["registrada_em"] = agora.toStdString();
            j["registrada_por"] = usuario.toStdString();
            // Left blank on purpose of the record format: the spreadsheet shows it under "Prazo
            // informado", and nothing here computes a value for it.
            j["prazo"] = "";
            registro.push_back(std::move(j));
            vistos.insert(c.hash);
            ++r.acrescentadas;
        }
        r.total = int(registro.size());
    });
    return r;
}

QString planilha_certidoes_oficial(const QString& destino) {
    Json registro;
    {
        // The mutex is held just for the read; the sheet is then built from a private copy, so a
        // slow save does not hold up a registration.
        std::lock_guard<std::mutex> g(trava_registro);
        registro = ler_registro();
    }
    Planilha p(destino);
    Aba& a = p.aba(QStringLiteral("Certidões do oficial"));
    // Widths, headings and the cells of each row are three parallel lists of ten; a new column has
    // to be added at the same position in all of them.
    a.larguras({26, 16, 24, 10, 30, 30, 40, 28, 15, 28});
    a.cabecalho({QStringLiteral("Processo"), QStringLiteral("Data da diligência"), QStringLiteral("Forma"),
                 QStringLiteral("Cumprida"), QStringLiteral("Citando"), QStringLiteral("Quem recebeu"),
                 QStringLiteral("Endereço"), QStringLiteral("Oficial"), QStringLiteral("Prazo informado"),
                 QStringLiteral("Arquivo")});
    for (const Json& r : registro) {
        // The checks must run in this order: reading an absent key from a const Json object is
        // undefined, and get<bool> throws on another type. A missing or non-boolean value is shown
        // as "não".
        const bool cumprida = r.contains("cumprida") && r["cumprida"].is_boolean() && r["cumprida"].get<bool>();
        a.linha({texto_do_registro(r, "processo"), texto_do_registro(r, "data"), texto_do_registro(r, "forma"),
                 cumprida ? QStringLiteral("sim") : QStringLiteral("não"), texto_do_registro(r, "citando"),
                 texto_do_registro(r, "recebeu"), texto_do_registro(r, "endereco"), texto_do_registro(r, "oficial"),
                 texto_do_registro(r, "prazo"), texto_do_registro(r, "arquivo")});
    }
    p.leia_antes(QStringLiteral("SOBRE O PRAZO DE CONTESTAÇÃO"),
                 {QString(), QStringLiteral("O programa extrai o FATO: data da diligência, forma da citação"),
                  QStringLiteral("e quem recebeu. Não calcula o prazo de contestação."), QString(),
                  QStringLiteral("A contagem depende do tipo de citação, da data de juntada aos"),
                  QStringLiteral("autos, de litisconsórcio, de suspensão e de feriado local.")},
                 OpcoesLeiaAntes{.largura = 70});
    p.salvar();
    return destino;
}

ResultadoCertidoesOficial _executar_certidoes_oficial(const QStringList& arquivos, const QString& destino,
                                               const Progresso& progresso) {
    ResultadoCertidoesOficial r;
    const int total = int(arquivos.size());
    for (int i = 0; i < total; ++i) {
        verificar_cancelamento();
        const QString& a = arquivos[i];
        progresso.passo(i + 1, total, QStringLiteral("[%1/%2] %3").arg(i + 1).arg(total).arg(nome_base(a)));
        try {
            r.lidas.push_back(ler_certidao_oficial(a));
        } catch (const Interrompida&) {
            // Passed on ahead of the general handler, so a cancellation is not listed as one
            // file's failure. Nothing has been registered at this point, since that happens after
            // the loop.
            throw;
        } catch (const std::exception& e) {
            // One unreadable file does not stop the batch; its message is cut to 70 characters.
            r.falhas << nome_base(a) + QStringLiteral(": ") + mensagem_de(e).left(70);
        }
    }
    // Also reached with an empty file list. At most six failures are quoted, and neither the
    // register nor the spreadsheet is touched.
    if (r.lidas.empty()) {
        QStringList m{QStringLiteral("Nenhuma certidão pôde ser lida."), QString()};
        m << r.falhas.mid(0, 6);
        throw Erro(m.join(QChar('\n')));
    }
    // If writing the spreadsheet fails afterwards, these records stay registered, and a new run
    // counts the same files as repeated.
    const RegistroCertidoes g = registrar_certidoes_oficial(r.lidas);
    r.acrescentadas = g.acrescentadas;
    r.repetidas = g.repetidas;
    r.total = g.total;
    r.arquivo = planilha_certidoes_oficial(destino);
    return r;
}

}  // namespace arquedoc
