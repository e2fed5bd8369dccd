/*
 * Turns a batch of fiscal documents into its outputs: a workbook, text summaries, a check of
 * numbering gaps with its report, and a folder tree of the files. The workbook and the gap check
 * take documents already read, whereas the organizer does its own reading through processar_xmls
 * and hands the documents back in its result. For the gaps, conferir_numeracao builds the
 * sequences, and relatorio_numeracao prints them with texto_faltando fitting the missing numbers
 * on one line. The functions share no state, and money stays in integer cents until it is wrapped
 * in Centavos for a cell.
 */
#include "fiscal/xml_lote.h"

#include "fiscal/xml_interno.h"

#include "comum/arquivos.h"
#include "comum/constantes.h"
#include "comum/erro.h"
#include "comum/numeros.h"
#include "comum/planilha.h"
#include "comum/relatorio.h"
#include "comum/texto.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <map>

namespace arquedoc {

// ---- Documents workbook --------------------------------------------------------------

QString planilha_de_xmls(const std::vector<DocumentoFiscal>& notas, const QString& destino, bool incluir_itens) {
    Planilha p(destino, true);
    Aba& aba = p.aba(QStringLiteral("Notas"));
    // Widths, headings and the cells built in the loop below are three parallel lists of 20
    // entries matched by position, so a new column has to go into all three at the same place.
    aba.larguras({8, 11, 10, 7, 11, 12, 30, 20, 30, 20, 22, 13, 13, 11, 10, 10, 10, 18, 46, 26});
    aba.cabecalho({QStringLiteral("Tipo"), QStringLiteral("Situação"), QStringLiteral("Número"), QStringLiteral("Série"),
                   QStringLiteral("Data"), QStringLiteral("Competência"), QStringLiteral("Emitente"),
                   QStringLiteral("CNPJ emitente"), QStringLiteral("Destinatário"), QStringLiteral("CNPJ destinatário"),
                   QStringLiteral("Natureza"), QStringLiteral("Valor total"), QStringLiteral("Valor produtos"),
                   QStringLiteral("ICMS"), QStringLiteral("IPI"), QStringLiteral("PIS"), QStringLiteral("COFINS"),
                   QStringLiteral("CFOPs"), QStringLiteral("Chave"), QStringLiteral("Arquivo")});
    // Reused by both sheets; each assignment replaces the whole previous row.
    std::vector<Celula> c;
    for (const DocumentoFiscal& d : notas) {
        c = {d.tipo, d.situacao, d.numero, d.serie, d.data, d.competencia, d.emitente, d.cnpj_emitente,
             d.destinatario, d.cnpj_destinatario, d.natureza, Centavos{d.valor_total}, Centavos{d.valor_produtos},
             Centavos{d.icms}, Centavos{d.ipi}, Centavos{d.pis}, Centavos{d.cofins},
             d.cfops.join(QStringLiteral(", ")), d.chave, d.arquivo};
        // Any situation other than the exact text "autorizada" gets the highlight, including an
        // empty one.
        aba.linha(c, d.situacao == u"autorizada" ? Destaque::Nenhum : Destaque::Ruim);
    }

    // Items of every document are listed here, cancelled ones too, so this sheet can add up to
    // more than the CFOP and NCM totals.
    if (incluir_itens) {
        Aba& itens = p.aba(QStringLiteral("Itens"));
        itens.larguras({10, 11, 28, 14, 44, 12, 8, 12, 8, 12});
        itens.cabecalho({QStringLiteral("Nota"), QStringLiteral("Data"), QStringLiteral("Emitente"), QStringLiteral("Código"),
                         QStringLiteral("Descrição"), QStringLiteral("NCM"), QStringLiteral("CFOP"),
                         QStringLiteral("Quantidade"), QStringLiteral("Unidade"), QStringLiteral("Valor")});
        for (const DocumentoFiscal& d : notas)
            for (const ItemFiscal& i : d.itens) {
                c = {d.numero, d.data, d.emitente, i.codigo, i.descricao, i.ncm, i.cfop, i.quantidade, i.unidade, Centavos{i.valor}};
                itens.linha(c);
            }
    }

    // Only authorised documents count in the totals.
    struct Soma {
        std::int64_t quantidade = 0;
        std::int64_t valor = 0;
    };
    // Ordered maps, so the rows of each group come out sorted by key in the totals sheet.
    std::map<QString, Soma> competencia, situacao, cfop, ncm, emitente;
    for (const DocumentoFiscal& d : notas) {
        if (d.situacao != u"autorizada") continue;
        const auto somar = [](Soma& s, std::int64_t v) {
            ++s.quantidade;
            s.valor += v;
        };
        somar(competencia[d.competencia.isEmpty() ? QStringLiteral("sem data") : d.competencia], d.valor_total);
        somar(situacao[d.situacao], d.valor_total);
        // CFOP and NCM are summed per item: quantidade counts items, not documents, and valor adds
        // item values. A note with three items of CFOP 5102 adds 3 to that row but 1 to its
        // issuer's. Items without a code are left out, while a missing date or issuer name gets a
        // placeholder row.
        for (const ItemFiscal& i : d.itens) {
            if (!i.cfop.isEmpty()) somar(cfop[i.cfop], i.valor);
            if (!i.ncm.isEmpty()) somar(ncm[i.ncm], i.valor);
        }
        somar(emitente[d.emitente.isEmpty() ? QStringLiteral("sem nome") : d.emitente], d.valor_total);
    }
    Aba& totais = p.aba(QStringLiteral("Totais"));
    totais.larguras({16, 46, 12, 16});
    totais.cabecalho({QStringLiteral("Agrupamento"), QStringLiteral("Chave"), QStringLiteral("Quantidade"), QStringLiteral("Valor")});
    const std::pair<const char*, const std::map<QString, Soma>*> grupos[] = {
        {"Competência", &competencia}, {"Situação", &situacao}, {"CFOP", &cfop}, {"NCM", &ncm}, {"Emitente", &emitente}};
    for (const auto& [nome, mapa] : grupos)
        for (const auto& [chave, s] : *mapa)
            totais.linha({QString::fromUtf8(nome), chave, s.quantidade, Centavos{s.valor}});
    p.salvar();
    return destino;
}

// ---- Summary of a batch --------------------------------------------------------------

QString resumo_do_lote(int duplicados, const QStringList& ignorados) {
    // Every part begins with the separator, so the result can be appended straight to an existing
    // line; it is empty when there is nothing to tell.
    QString r;
    if (duplicados > 0) r += SEPARADOR + QStringLiteral("%1 cópia(s) idêntica(s) unida(s)").arg(duplicados);
    if (!ignorados.isEmpty())
        r += SEPARADOR + QStringLiteral("%1 arquivo(s) ignorado(s) (não é nota fiscal)").arg(ignorados.size());
    return r;
}

QString detalhes_do_lote(const QStringList& falhas, const QStringList& divergentes, const QStringList& ignorados) {
    QString r;
    // Adds nothing for an empty list, otherwise the title and at most eight lines. With cauda, 11
    // lines give eight and "... e mais 3"; without it the list is cut with no count.
    const auto secao = [&](const QString& titulo, const QStringList& linhas, bool cauda) {
        if (linhas.isEmpty()) return;
        r += QStringLiteral("\n\n") + titulo + QStringLiteral("\n\n") + linhas.mid(0, 8).join(QChar('\n'));
        if (cauda && linhas.size() > 8) r += QStringLiteral("\n... e mais %1").arg(linhas.size() - 8);
    };
    secao(QStringLiteral("XML não lidos:"), falhas, false);
    secao(QStringLiteral("Documentos diferentes com a mesma chave (nenhum foi descartado):"), divergentes, true);
    secao(QStringLiteral("Arquivos lidos e deixados de fora:"), ignorados, true);
    return r;
}

// ---- Numbering gaps ------------------------------------------------------------------

std::vector<std::int64_t> SequenciaNumeracao::primeiros_faltando(std::size_t n) const {
    // Expands the ranges into single numbers and stops at n, so a gap of millions costs no more
    // than n entries. Fewer come back when fewer are missing.
    std::vector<std::int64_t> r;
    for (const Lacuna& l : faltando)
        for (std::int64_t k = l.de; k <= l.ate && r.size() < n; ++k) r.push_back(k);
    return r;
}

namespace {

// Digits only, surrounding blanks allowed; anything else (signs, letters, runs that
// do not fit in 64 bits) is not a number.
std::optional<std::int64_t> numero_inteiro(const QString& texto) {
    const QString t = texto.trimmed();
    if (t.isEmpty()) return std::nullopt;
    std::int64_t v = 0;
    for (QChar c : t) {
        // Compares with ASCII digits on purpose of the arithmetic below: QChar::isDigit would also
        // accept digits of other scripts, for which subtracting '0' gives no digit value.
        if (c < QChar('0') || c > QChar('9')) return std::nullopt;
        const int digito = c.unicode() - '0';
        // Tested before multiplying, because signed overflow is undefined. With v =
        // 922337203685477580 a next digit 7 gives exactly INT64_MAX and passes, while 8 lowers the
        // limit to 922337203685477579 and is refused.
        if (v > (INT64_MAX - digito) / 10) return std::nullopt;
        v = v * 10 + digito;
    }
    return v;
}

}  // namespace

// Groups the documents by issuer, series and type, then looks for holes between the lowest and
// highest number of each group. Numbers 5, 3, 8, 5 become 3, 5, 8: three received, gaps 4-4 and
// 6-7, three missing. Nothing is said about numbers before the first or after the last. The
// situation is not looked at, so a cancelled document still fills its number, and documents whose
// number is not plain digits are skipped.
std::vector<SequenciaNumeracao> conferir_numeracao(const std::vector<DocumentoFiscal>& notas) {
    struct Grupo {
        QString emitente, serie, tipo;
        std::vector<std::int64_t> numeros;
    };
    std::vector<Grupo> grupos;
    // Holds positions rather than pointers, since grupos may move its elements as it grows.
    QHash<QString, std::size_t> indice;
    for (const DocumentoFiscal& d : notas) {
        const auto n = numero_inteiro(d.numero);
        if (!n) continue;
        // The CNPJ identifies the issuer when there is one; the name is only the fallback. An
        // empty series joins series "0".
        const QString emitente = d.cnpj_emitente.isEmpty() ? d.emitente : d.cnpj_emitente;
        const QString serie = d.serie.isEmpty() ? QStringLiteral("0") : d.serie;
        // The control character keeps the parts apart: without it issuer "12" with series "3" and
        // issuer "1" with series "23" would share a key.
        const QString chave = emitente + QChar(0x1F) + serie + QChar(0x1F) + d.tipo;
        auto it = indice.constFind(chave);
        std::size_t g;
        if (it == indice.constEnd()) {
            g = grupos.size();
            indice.insert(chave, g);
            grupos.push_back({emitente, serie, d.tipo, {}});
        } else {
            g = *it;
        }
        grupos[g].numeros.push_back(*n);
    }
    std::vector<SequenciaNumeracao> r;
    for (Grupo& g : grupos) {
        std::sort(g.numeros.begin(), g.numeros.end());
        // unique drops only neighbours, hence the sort first. Repeated numbers would otherwise
        // inflate recebidas and let a single number seen twice pass the size test below.
        g.numeros.erase(std::unique(g.numeros.begin(), g.numeros.end()), g.numeros.end());
        if (g.numeros.size() < 2) continue;
        SequenciaNumeracao s;
        s.emitente = g.emitente;
        s.serie = g.serie;
        s.tipo = g.tipo;
        s.primeira = g.numeros.front();
        s.ultima = g.numeros.back();
        s.recebidas = std::int64_t(g.numeros.size());
        // Values are distinct and ascending, so the previous one is below INT64_MAX and adding 1
        // cannot overflow.
        for (std::size_t i = 1; i < g.numeros.size(); ++i)
            if (g.numeros[i] > g.numeros[i - 1] + 1) {
                s.faltando.push_back({g.numeros[i - 1] + 1, g.numeros[i] - 1});
                s.quantidade_faltando += g.numeros[i] - g.numeros[i - 1] - 1;
            }
        r.push_back(std::move(s));
    }
    // Most missing first; being stable, the sort leaves ties in the order their groups first
    // appeared in the batch.
    std::stable_sort(r.begin(), r.end(), [](const SequenciaNumeracao& a, const SequenciaNumeracao& b) {
        return a.quantidade_faltando > b.quantidade_faltando;
    });
    return r;
}

// Builds one line that fits largura_pt by adding numbers while they fit together with the tail
// that would follow them. With 50 missing and two numbers placed, the tail says 48 more. At most
// 40 numbers are tried; the rest are counted in the tail.
QString texto_faltando(const SequenciaNumeracao& s, double largura_pt) {
    Relatorio medida;
    // Must be the font and size relatorio_numeracao draws this line with, or the measured width
    // means nothing.
    const auto largura = [&](const QString& t) { return medida.largura_pt(t, Fonte::Negrito, 9); };
    const std::vector<std::int64_t> primeiros = s.primeiros_faltando(40);
    const auto cauda = [](std::int64_t resto) {
        return resto > 0 ? QStringLiteral("  ... e mais %1").arg(resto) : QString();
    };
    QString texto = QStringLiteral("Faltando: ");
    std::int64_t incluidos = 0;
    for (std::size_t i = 0; i < primeiros.size(); ++i) {
        const QString candidato = texto + (i ? QStringLiteral(", ") : QString()) + QString::number(primeiros[i]);
        // The tail is measured along with the candidate, so stopping here leaves the text and tail
        // that already fitted in the previous round. If not even the first number fits, only the
        // label and the full count remain, whatever their width.
        if (largura(candidato + cauda(s.quantidade_faltando - std::int64_t(i) - 1)) > largura_pt) break;
        texto = candidato;
        incluidos = std::int64_t(i) + 1;
    }
    return texto + cauda(s.quantidade_faltando - incluidos);
}

// Positions are in millimetres with y falling down the page, while the text width passed to
// texto_faltando is in points, hence the conversion there.
void relatorio_numeracao(const std::vector<SequenciaNumeracao>& sequencias, int notas_lidas, const QString& destino) {
    constexpr double margem = 18.0;
    Relatorio r;
    r.nova_pagina();
    const double topo = r.altura() - margem;
    const double largura_util = r.largura() - 2 * margem;
    std::int64_t faltando = 0;
    for (const auto& s : sequencias) faltando += s.quantidade_faltando;
    double y = topo;
    r.texto(margem, y, QStringLiteral("CONFERÊNCIA DE NUMERAÇÃO"), Fonte::Negrito, 14);
    y -= 7;
    r.texto(margem, y,
            QStringLiteral("%1 nota(s) lida(s)").arg(notas_lidas) + SEPARADOR +
                QStringLiteral("%1 sequência(s)").arg(sequencias.size()) + SEPARADOR +
                QStringLiteral("%1 documento(s) faltando").arg(faltando),
            Fonte::Normal, 9, Cor::cinza(0.35));
    y -= 7;
    r.linha(margem, y, r.largura() - margem, y);
    y -= 8;
    for (const SequenciaNumeracao& s : sequencias) {
        // A sequence takes 19 mm (5 + 5 + 9); asking for 24 before starting keeps its three lines
        // on the same page. The heading is printed on the first page only.
        if (y - 24 < margem) {
            r.nova_pagina();
            y = topo;
        }
        r.texto(margem, y, cortar(s.emitente, 60), Fonte::Negrito, 10);
        y -= 5;
        r.texto(margem + 4, y,
                QStringLiteral("%1 série %2").arg(s.tipo, s.serie) + SEPARADOR +
                    QStringLiteral("de %1 a %2").arg(s.primeira).arg(s.ultima) + SEPARADOR +
                    QStringLiteral("%1 recebida(s)").arg(s.recebidas),
                Fonte::Normal, 9, Cor::cinza(0.4));
        y -= 5;
        if (s.quantidade_faltando > 0)
            r.texto(margem + 4, y, texto_faltando(s, mm_para_pt(largura_util - 4)), Fonte::Negrito, 9, Cor{0.75, 0.1, 0.1});
        else
            r.texto(margem + 4, y, QStringLiteral("Sequência completa"), Fonte::Negrito, 9, Cor{0.06, 0.5, 0.35});
        y -= 9;
    }
    r.salvar(destino);
}

// ---- Organizing ----------------------------------------------------------------------

namespace {

// One value of a document as one folder name: no separators, no parent references.
QString nome_de_pasta(QString v) {
    v.replace(QChar('/'), QChar('-'));
    v.replace(QChar('\\'), QChar('-'));
    v.remove(QChar(0));
    for (QChar& c : v)
        if (c.unicode() < 0x20 || c == QChar(':') || c == QChar('*') || c == QChar('?') || c == QChar('"') ||
            c == QChar('<') || c == QChar('>') || c == QChar('|'))
            c = QChar('_');
    // Trimming comes before the dots, so "ACME Ltda. " ends as "ACME Ltda". Windows does not keep
    // a final dot in a folder name.
    v = v.trimmed();
    while (v.endsWith(QChar('.'))) v.chop(1);
    // A value of only dots is already empty here and becomes "_", so a level never vanishes or
    // points to a parent folder.
    if (v.isEmpty() || v == u"." || v == u"..") v = QStringLiteral("_");
    return nfc(cortar(v, 120));
}

// Sizes first, then blocks of 1 MiB. A file that cannot be opened counts as different, which makes
// the organizer pick another name instead of taking the file as already there.
bool mesmo_conteudo(const QString& a, const QString& b) {
    QFile fa(a), fb(b);
    if (fa.size() != fb.size()) return false;
    if (!fa.open(QIODevice::ReadOnly) || !fb.open(QIODevice::ReadOnly)) return false;
    while (!fa.atEnd()) {
        const QByteArray x = fa.read(1 << 20);
        const QByteArray y = fb.read(1 << 20);
        if (x != y) return false;
    }
    return fb.atEnd();
}

// Copies through a temporary name, so the target only appears complete; keeps the
// modification time. Returns the system's message on failure.
QString copiar_arquivo(const QString& origem, const QString& alvo) {
    QFile entrada(origem);
    if (!entrada.open(QIODevice::ReadOnly)) return entrada.errorString();
    try {
        SaidaSegura saida(alvo);
        QFile copia(saida.temporario());
        if (!copia.open(QIODevice::WriteOnly | QIODevice::NewOnly)) return copia.errorString();
        std::int64_t copiados = 0;
        while (!entrada.atEnd()) {
            const QByteArray b = entrada.read(1 << 20);
            // An empty block alone does not tell a failed read from the end of the file, so the
            // error state decides.
            if (b.isEmpty() && entrada.error() != QFileDevice::NoError) return entrada.errorString();
            if (copia.write(b) != b.size()) return copia.errorString();
            copiados += b.size();
        }
        if (copiados != entrada.size()) return QStringLiteral("cópia incompleta");
        if (!copia.flush()) return copia.errorString();  // before the time, or the flush changes it
        // Qt sets the time only on an open file, so this has to precede close.
        copia.setFileTime(QFileInfo(origem).lastModified(), QFileDevice::FileModificationTime);
        copia.close();
        // Closing can still report a write error; it is checked before concluir lets the target
        // appear.
        if (copia.error() != QFileDevice::NoError) return copia.errorString();
        saida.concluir();
    } catch (const Erro& e) {
        return e.mensagem();
    }
    return {};
}

}  // namespace

// One folder level per piece of the pattern. Known words take the document's value, any other
// piece is used literally, and empty pieces are skipped: "Notas//competencia" with 05/2024 gives
// "Notas" and "05-2024". Each value is cleaned on its own, so a slash inside it cannot add a
// level.
QStringList pastas_do_documento(const DocumentoFiscal& d, const QString& padrao) {
    QStringList r;
    for (const QString& peca : padrao.split(QChar('/'), Qt::SkipEmptyParts)) {
        QString v;
        if (peca == u"cnpj") v = d.cnpj_emitente.isEmpty() ? QStringLiteral("sem CNPJ") : d.cnpj_emitente;
        else if (peca == u"competencia") v = d.competencia.isEmpty() ? QStringLiteral("sem data") : QString(d.competencia).replace(QChar('/'), QChar('-'));
        else if (peca == u"tipo") v = d.tipo.isEmpty() ? QStringLiteral("outros") : d.tipo;
        else if (peca == u"situacao") v = d.situacao;
        else v = peca;
        r << nome_de_pasta(v);
    }
    return r;
}

// Asks processar_xmls for real files, since each document's caminho must be something on disk that
// can be copied or moved. With copiar false the sources are moved.
ResultadoOrganizacao organizar_xmls(const QString& origem, const QString& destino, const QString& padrao, bool copiar,
                                    const Progresso& progresso) {
    // The same reading as the workbook: copies merged, events applied. Every copy of
    // a document goes where the document goes.
    LoteXml lote = processar_xmls(origem, progresso, true);
    ResultadoOrganizacao r;
    r.falhas = lote.falhas;
    r.ignorados = lote.ignorados;
    r.divergentes = lote.divergentes;
    r.total = lote.total;
    r.pasta = destino;
    const QDir raiz(destino);

    // Where each document went, so that its events go beside it.
    QHash<QString, QString> pasta_da_chave;
    // Sources already handled, whatever the outcome. A file with a list of NFS-e can stand behind
    // several documents: the first one decides its folder, and later calls return before touching
    // a source that may have been moved.
    QSet<QString> feitos;
    NomesLivres nomes;
    const auto colocar = [&](const QString& arquivo, const QString& pasta) {
        if (feitos.contains(arquivo)) return;
        feitos.insert(arquivo);
        if (!QDir().mkpath(pasta)) {
            ++r.erros;
            r.mensagens_erro << nome_base(arquivo) + QStringLiteral(": não consegui criar a pasta ") + pasta;
            return;
        }
        QString alvo = QDir(pasta).filePath(nome_base(arquivo));
        // Already in its place: nothing to do, and it must not be counted as an equal copy of
        // itself.
        if (mesmo_arquivo(arquivo, alvo)) return;
        if (QFileInfo::exists(alvo)) {
            // The target folder already has this content, so nothing is written; when moving, the
            // source stays where it was.
            if (mesmo_conteudo(arquivo, alvo)) {
                ++r.iguais;
                return;
            }
            alvo = nomes.livre(alvo);
            ++r.renomeados;
        }
        QString erro;
        if (copiar) {
            erro = copiar_arquivo(arquivo, alvo);
        } else if (!QFile::rename(arquivo, alvo)) {
            // Another file system: copy, and delete the source only once the copy is whole.
            if (QFileInfo::exists(alvo)) erro = QStringLiteral("o destino apareceu durante a cópia");
            else erro = copiar_arquivo(arquivo, alvo);
            // A source that cannot be deleted is reported as an error although its copy is in
            // place, so the file then exists in both folders.
            if (erro.isEmpty() && !QFile::remove(arquivo)) erro = QStringLiteral("copiado, mas não consegui apagar a origem");
        }
        if (erro.isEmpty()) {
            ++r.organizados;
        } else {
            ++r.erros;
            r.mensagens_erro << nome_base(arquivo) + QStringLiteral(": ") + erro;
        }
    };

    const int total = int(lote.notas.size());
    for (int k = 0; k < total; ++k) {
        const int n = k + 1;
        if (n % 20 == 0) avisar(progresso, QStringLiteral("Organizando %1 de %2...").arg(n).arg(total));
        const DocumentoFiscal& d = lote.notas[std::size_t(k)];
        const QString pasta = raiz.filePath(pastas_do_documento(d, padrao).join(QChar('/')));
        // A municipal NFS-e has no access key; its events name it by issuer CNPJ and number, so
        // the same identity is built here.
        const QString municipal = d.tipo == u"NFS-e" ? xml::identidade_nfse(d.cnpj_emitente, d.numero) : QString();
        // The first document with a key keeps it: when two different documents share one, their
        // events follow the first.
        for (const QString& chave : {d.chave, d.chave_nfse, municipal})
            if (!chave.isEmpty() && !pasta_da_chave.contains(chave)) pasta_da_chave.insert(chave, pasta);
        colocar(d.caminho, pasta);
        for (const QString& copia : d.copias) colocar(copia, pasta);
    }
    // Events of documents not in the batch, and files that are not invoices, stay where they are.
    for (const auto& [arquivo, chave] : lote.arquivos_de_eventos)
        if (auto it = pasta_da_chave.constFind(chave); it != pasta_da_chave.constEnd()) colocar(arquivo, *it);
    // Moved only after both loops, which still read the batch. Each caminho keeps the path that
    // was read, not the new place.
    r.notas = std::move(lote.notas);
    return r;
}

}  // namespace arquedoc
