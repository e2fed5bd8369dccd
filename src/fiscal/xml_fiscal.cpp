#include "fiscal/xml_fiscal.h"

#include "fiscal/xml_interno.h"

#include "comum/compactados.h"
#include "comum/mensagens.h"
#include "comum/arquivos.h"
#include "comum/erro.h"
#include "comum/numeros.h"
#include "comum/texto.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QStringDecoder>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <set>

namespace arquedoc {

const std::array<std::pair<const char*, const char*>, 27> UF_POR_CODIGO = {{
    {"11", "RO"}, {"12", "AC"}, {"13", "AM"}, {"14", "RR"}, {"15", "PA"}, {"16", "AP"}, {"17", "TO"},
    {"21", "MA"}, {"22", "PI"}, {"23", "CE"}, {"24", "RN"}, {"25", "PB"}, {"26", "PE"}, {"27", "AL"},
    {"28", "SE"}, {"29", "BA"}, {"31", "MG"}, {"32", "ES"}, {"33", "RJ"}, {"35", "SP"}, {"41", "PR"},
    {"42", "SC"}, {"43", "RS"}, {"50", "MS"}, {"51", "MT"}, {"52", "GO"}, {"53", "DF"},
}};

const std::array<std::pair<const char*, const char*>, 4> MODELO_DOCUMENTO = {{
    {"55", "NF-e"}, {"65", "NFC-e"}, {"57", "CT-e"}, {"58", "MDF-e"},
}};

const QStringList EXTENSOES_XML = {QStringLiteral(".xml")};

namespace {

const char* procurar_tabela(const auto& tabela, const QString& codigo) {
    const QByteArray c = codigo.toLatin1();
    for (const auto& [k, v] : tabela)
        if (c == k) return v;
    return nullptr;
}

QString sem_zeros(const QString& digitos) {
    qsizetype i = 0;
    while (i < digitos.size() && digitos.at(i) == QChar('0')) ++i;
    return i == digitos.size() ? QStringLiteral("0") : digitos.mid(i);
}

}  // namespace

// ---- Access key ----------------------------------------------------------------------

int digito_chave_acesso(const QString& chave43) {
    int soma = 0;
    int k = 0;
    for (qsizetype i = chave43.size() - 1; i >= 0; --i) {
        const QChar c = chave43.at(i);
        if (c < QChar('0') || c > QChar('9')) continue;
        soma += (c.unicode() - '0') * (2 + (k % 8));
        ++k;
    }
    const int resto = soma % 11;
    return resto < 2 ? 0 : 11 - resto;
}

RelatorioChave validar_chave_acesso(const QString& chave) {
    QString d;
    for (QChar c : chave)
        if (c >= QChar('0') && c <= QChar('9')) d += c;
    RelatorioChave r;
    if (d.size() != 44) {
        r.erro = QStringLiteral("A chave tem %1 dígitos; deveria ter 44.").arg(d.size());
        return r;
    }
    r.chave = d;
    const int calculado = digito_chave_acesso(d.left(43));
    r.digito_informado = d.mid(43, 1);
    r.digito_calculado = QString::number(calculado);
    r.valida = r.digito_informado == r.digito_calculado;
    const QString uf = d.mid(0, 2);
    const char* sigla = procurar_tabela(UF_POR_CODIGO, uf);
    r.uf = sigla ? QString::fromLatin1(sigla) : uf;
    r.competencia = d.mid(4, 2) + QStringLiteral("/20") + d.mid(2, 2);
    const QString c = d.mid(6, 14);
    r.cnpj_emitente = QStringLiteral("%1.%2.%3/%4-%5").arg(c.mid(0, 2), c.mid(2, 3), c.mid(5, 3), c.mid(8, 4), c.mid(12, 2));
    const QString modelo = d.mid(20, 2);
    const char* nome = procurar_tabela(MODELO_DOCUMENTO, modelo);
    r.modelo = nome ? QString::fromUtf8(nome) : modelo;
    r.serie = sem_zeros(d.mid(22, 3));
    r.numero = sem_zeros(d.mid(25, 9));
    if (!r.valida) r.erro = QStringLiteral("Dígito verificador não confere — chave incorreta.");
    return r;
}

// ---- XML helpers ---------------------------------------------------------------------

namespace xml {

pugi::xml_node seguinte(pugi::xml_node n, pugi::xml_node raiz, bool descer) {
    if (descer && n.first_child()) return n.first_child();
    while (n != raiz && !n.next_sibling()) n = n.parent();
    return n == raiz ? pugi::xml_node() : n.next_sibling();
}

pugi::xml_node achar(pugi::xml_node raiz, std::string_view nome, bool com_texto) {
    for (pugi::xml_node n = raiz.first_child(); n; n = seguinte(n, raiz))
        if (n.type() == pugi::node_element && local(n.name()) == nome && (!com_texto || !bruto(n).empty())) return n;
    return {};
}

std::string_view bruto(pugi::xml_node no) {
    if (!no) return {};
    std::string_view s(no.text().get());
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
    return s;
}

QString texto(pugi::xml_node no) {
    const std::string_view s = bruto(no);
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

std::optional<std::int64_t> centavos(pugi::xml_node no) {
    const std::string_view s = bruto(no);
    if (s.empty()) return std::nullopt;
    return ler_centavos(s);
}

QByteArray para_utf8(QByteArray bytes) {
    if (bytes.startsWith("\xEF\xBB\xBF")) return bytes.mid(3);
    const bool le = bytes.startsWith("\xFF\xFE");
    const bool be = bytes.startsWith("\xFE\xFF");
    if (le || be) {
        QStringDecoder dec(le ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE);
        return QString(dec.decode(bytes.mid(2))).toUtf8();
    }
    // Without a BOM, UTF-16 still starts "<\0" or "\0<".
    if (bytes.size() >= 2 && ((bytes[0] == '<' && bytes[1] == '\0') || (bytes[0] == '\0' && bytes[1] == '<'))) {
        QStringDecoder dec(bytes[0] == '<' ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE);
        return QString(dec.decode(bytes)).toUtf8();
    }
    // Whatever the declaration says (ISO-8859-1, windows-1252, or UTF-8 when it is
    // not), bytes that are not UTF-8 are the Windows code page of the issuer's system.
    if (utf8_valido(bytes)) return bytes;
    return decodificar_cp1252(bytes).toUtf8();
}

void carregar(pugi::xml_document& doc, QByteArray& utf8) {
    // parse_default expands only the five predefined entities and character
    // references; DOCTYPE declarations are skipped and nothing is ever fetched.
    const pugi::xml_parse_result r =
        doc.load_buffer_inplace(utf8.data(), size_t(utf8.size()), pugi::parse_default, pugi::encoding_utf8);
    if (!r) throw Erro(QStringLiteral("XML mal formado: %1 (posição %2)").arg(descrever_erro_xml(r.status)).arg(r.offset));
    if (!doc.document_element()) throw Erro(QStringLiteral("XML sem elemento raiz."));
}

}  // namespace xml

namespace {

using namespace xml;

constexpr std::string_view NS_NFE = "http://www.portalfiscal.inf.br/nfe";
constexpr std::string_view NS_CTE = "http://www.portalfiscal.inf.br/cte";

bool contem(const QByteArray& b, std::string_view agulha) {
    return std::string_view(b.constData(), size_t(b.size())).find(agulha) != std::string_view::npos;
}

// A ten-character date "AAAA-MM-DD" into data and competencia; a shorter text stays
// in data as it is (NF-e) when curta_em_data, else leaves both empty. A ten-character
// date that does not split in three is an error in every layout.
void datar(DocumentoFiscal& d, const QString& emissao, bool curta_em_data) {
    const QString dez = emissao.left(10);
    if (dez.size() != 10) {
        if (curta_em_data) d.data = dez;
        return;
    }
    const QStringList p = dez.split(QChar('-'));
    if (p.size() != 3) throw Erro(QStringLiteral("Data de emissão ilegível: %1").arg(dez));
    d.data = p[2] + QChar('/') + p[1] + QChar('/') + p[0];
    d.competencia = p[1] + QChar('/') + p[0];
}

void ordenar_conjuntos(DocumentoFiscal& d) {
    std::set<QString> cf, nc;
    for (const ItemFiscal& i : d.itens) {
        if (!i.cfop.isEmpty()) cf.insert(i.cfop);
        if (!i.ncm.isEmpty()) nc.insert(i.ncm);
    }
    d.cfops = QStringList(cf.begin(), cf.end());
    d.ncms = QStringList(nc.begin(), nc.end());
}

// One walk over the whole document for the markers of the situation.
struct Marcas {
    pugi::xml_node primeiro_cstat;
    bool cancelamento = false;  // cancNFe group, or an event of type 110111
    bool protocolo = false;
};

Marcas marcar(pugi::xml_node raiz) {
    Marcas m;
    for (pugi::xml_node n = raiz; n; n = seguinte(n, raiz)) {
        if (n.type() != pugi::node_element) continue;
        const std::string_view nome = local(n.name());
        if (nome == "cStat") {
            if (!m.primeiro_cstat) m.primeiro_cstat = n;
        } else if (nome == "cancNFe") {
            m.cancelamento = true;
        } else if (nome == "tpEvento") {
            if (bruto(n) == "110111") m.cancelamento = true;
        } else if (nome == "protNFe" || nome == "protCTe") {
            m.protocolo = true;
        }
    }
    return m;
}

DocumentoFiscal ler_nfe(pugi::xml_node raiz, DocumentoFiscal d) {
    pugi::xml_node inf = local(raiz.name()) == "infNFe" ? raiz : achar(raiz, "infNFe");
    if (!inf) throw Erro(QStringLiteral("XML sem o bloco infNFe — não parece uma NF-e."));
    d.chave = QString::fromUtf8(inf.attribute("Id").value()).remove(QStringLiteral("NFe"));
    d.tipo = QStringLiteral("NF-e");
    if (pugi::xml_node ide = filho(inf, "ide")) {
        const char* nome = procurar_tabela(MODELO_DOCUMENTO, texto(filho(ide, "mod")));
        if (nome) d.tipo = QString::fromUtf8(nome);
        d.numero = texto(filho(ide, "nNF"));
        d.serie = texto(filho(ide, "serie"));
        d.natureza = texto(filho(ide, "natOp"));
        QString emissao = texto(filho(ide, "dhEmi"));
        if (emissao.isEmpty()) emissao = texto(filho(ide, "dEmi"));
        datar(d, emissao, true);
    }
    if (pugi::xml_node emit = filho(inf, "emit")) {
        d.emitente = texto(filho(emit, "xNome"));
        d.cnpj_emitente = texto(filho(emit, "CNPJ"));
        if (d.cnpj_emitente.isEmpty()) d.cnpj_emitente = texto(filho(emit, "CPF"));
    }
    if (pugi::xml_node dest = filho(inf, "dest")) {
        d.destinatario = texto(filho(dest, "xNome"));
        d.cnpj_destinatario = texto(filho(dest, "CNPJ"));
        if (d.cnpj_destinatario.isEmpty()) d.cnpj_destinatario = texto(filho(dest, "CPF"));
    }
    pugi::xml_node tot = filho(filho(inf, "total"), "ICMSTot");
    if (!tot) tot = achar(inf, "ICMSTot");
    if (tot) {
        d.valor_total = centavos(filho(tot, "vNF")).value_or(0);
        d.valor_produtos = centavos(filho(tot, "vProd")).value_or(0);
        d.icms = centavos(filho(tot, "vICMS")).value_or(0);
        d.ipi = centavos(filho(tot, "vIPI")).value_or(0);
        d.pis = centavos(filho(tot, "vPIS")).value_or(0);
        d.cofins = centavos(filho(tot, "vCOFINS")).value_or(0);
    }
    for (pugi::xml_node det = inf.first_child(); det; det = det.next_sibling()) {
        if (det.type() != pugi::node_element || local(det.name()) != "det") continue;
        const pugi::xml_node prod = filho(det, "prod");
        if (!prod) continue;
        ItemFiscal i;
        i.codigo = texto(filho(prod, "cProd"));
        i.descricao = texto(filho(prod, "xProd"));
        i.ncm = texto(filho(prod, "NCM"));
        i.cfop = texto(filho(prod, "CFOP"));
        i.valor = centavos(filho(prod, "vProd")).value_or(0);
        i.quantidade = texto(filho(prod, "qCom"));
        i.unidade = texto(filho(prod, "uCom"));
        d.itens.push_back(std::move(i));
    }
    const Marcas m = marcar(raiz);
    d.protocolo = m.protocolo;
    if (m.cancelamento) d.situacao = QStringLiteral("cancelada");
    const std::string_view cstat = bruto(m.primeiro_cstat);
    if (cstat == "110" || cstat == "301" || cstat == "302" || cstat == "303") d.situacao = QStringLiteral("denegada");
    else if (cstat == "101") d.situacao = QStringLiteral("cancelada");
    return d;
}

DocumentoFiscal ler_cte(pugi::xml_node raiz, DocumentoFiscal d) {
    d.tipo = QStringLiteral("CT-e");
    if (pugi::xml_node inf = achar(raiz, "infCte")) {
        d.chave = QString::fromUtf8(inf.attribute("Id").value()).remove(QStringLiteral("CTe"));
        if (pugi::xml_node ide = filho(inf, "ide")) {
            d.numero = texto(filho(ide, "nCT"));
            d.serie = texto(filho(ide, "serie"));
            const QString dez = texto(filho(ide, "dhEmi")).left(10);
            if (dez.size() == 10) datar(d, dez, true);
        }
        if (pugi::xml_node emit = filho(inf, "emit")) {
            d.emitente = texto(filho(emit, "xNome"));
            d.cnpj_emitente = texto(filho(emit, "CNPJ"));
        }
    }
    if (auto v = centavos(achar(raiz, "vTPrest"))) d.valor_total = *v;
    d.protocolo = static_cast<bool>(achar(raiz, "protCTe"));
    return d;
}

// Municipal layouts (ABRASF and its relatives), matched by local name.
DocumentoFiscal ler_nfse_abrasf(pugi::xml_node raiz, DocumentoFiscal d) {
    // Only the first element of each name counts: when it is empty, a later one of the
    // same name belongs to something else (the street number, the customer's name).
    d.tipo = QStringLiteral("NFS-e");
    d.numero = texto(achar(raiz, "Numero"));
    if (d.numero.isEmpty()) d.numero = texto(achar(raiz, "NumeroNfse"));
    if (auto v = centavos(achar(raiz, "ValorServicos"))) d.valor_total = *v;
    if (auto v = centavos(achar(raiz, "ValorLiquidoNfse"))) d.valor_total = *v;
    d.emitente = texto(achar(raiz, "RazaoSocial"));
    d.cnpj_emitente = texto(achar(raiz, "Cnpj"));
    const QString dez = texto(achar(raiz, "DataEmissao")).left(10);
    if (dez.size() == 10 && dez.contains(QChar('-'))) datar(d, dez, false);
    return d;
}

// The national layout (infNFSe with nNFSe, emit, valores/vLiq and DPS/infDPS).
DocumentoFiscal ler_nfse_nacional(pugi::xml_node inf, DocumentoFiscal d) {
    d.tipo = QStringLiteral("NFS-e");
    d.numero = texto(filho(inf, "nNFSe"));
    if (d.numero.isEmpty()) d.numero = texto(achar(inf, "nNFSe", true));
    pugi::xml_node emit = filho(inf, "emit");
    const pugi::xml_node dps = achar(inf, "infDPS");
    if (!emit && dps) emit = filho(dps, "prest");
    if (emit) {
        d.emitente = texto(filho(emit, "xNome"));
        d.cnpj_emitente = texto(filho(emit, "CNPJ"));
        if (d.cnpj_emitente.isEmpty()) d.cnpj_emitente = texto(filho(emit, "CPF"));
    }
    if (auto v = centavos(achar(inf, "vServ", true))) d.valor_total = *v;
    if (auto v = centavos(filho(filho(inf, "valores"), "vLiq"))) d.valor_total = *v;
    else if (auto v2 = centavos(achar(inf, "vLiq", true))) d.valor_total = *v2;
    QString emissao = dps ? texto(filho(dps, "dhEmi")) : QString();
    if (emissao.isEmpty()) emissao = texto(achar(inf, "dhEmi", true));
    if (emissao.isEmpty()) emissao = texto(filho(inf, "dhProc"));
    const QString dez = emissao.left(10);
    if (dez.size() == 10 && dez.contains(QChar('-'))) datar(d, dez, false);
    return d;
}

void elementos_nfse(pugi::xml_node raiz, std::vector<pugi::xml_node>& achados) {
    for (pugi::xml_node n = raiz; n;) {
        bool fatura = false;
        if (n.type() == pugi::node_element) {
            const std::string_view nome = local(n.name());
            fatura = nome.size() == 7 && QByteArray(nome.data(), 7).toLower() == "infnfse";
            if (fatura) achados.push_back(n);
        }
        // An invoice is never nested in another; skip its subtree.
        n = seguinte(n, raiz, !fatura);
    }
}

bool eh_nacional(pugi::xml_node inf) {
    return local(inf.name()) == "infNFSe" || static_cast<bool>(filho(inf, "nNFSe"));
}

std::vector<DocumentoFiscal> ler_nfse(pugi::xml_node raiz, const DocumentoFiscal& base) {
    std::vector<pugi::xml_node> infs;
    elementos_nfse(raiz, infs);
    std::vector<DocumentoFiscal> r;
    if (infs.size() <= 1) {
        if (infs.size() == 1 && eh_nacional(infs.front())) r.push_back(ler_nfse_nacional(infs.front(), base));
        else r.push_back(ler_nfse_abrasf(raiz, base));
        return r;
    }
    for (pugi::xml_node inf : infs)
        r.push_back(eh_nacional(inf) ? ler_nfse_nacional(inf, base) : ler_nfse_abrasf(inf, base));
    return r;
}

}  // namespace

namespace xml {

Tipo tipo_do_documento(const QByteArray& utf8) {
    if (contem(utf8, NS_NFE)) return Tipo::NFe;
    if (contem(utf8, NS_CTE)) return Tipo::CTe;
    return Tipo::Outro;
}

std::vector<DocumentoFiscal> ler_documentos(const pugi::xml_document& doc, Tipo tipo, const QString& caminho) {
    DocumentoFiscal base;
    base.caminho = caminho;
    base.arquivo = nome_base(caminho);
    const pugi::xml_node raiz = doc.document_element();
    std::vector<DocumentoFiscal> r;
    switch (tipo) {
    case Tipo::NFe: r.push_back(ler_nfe(raiz, std::move(base))); break;
    case Tipo::CTe: r.push_back(ler_cte(raiz, std::move(base))); break;
    case Tipo::Outro: r = ler_nfse(raiz, base); break;
    }
    for (DocumentoFiscal& d : r) ordenar_conjuntos(d);
    return r;
}

std::optional<EventoCancelamento> evento_de_cancelamento(const pugi::xml_document& doc) {
    const pugi::xml_node raiz = doc.document_element();
    const std::string_view nome = local(raiz.name());
    if (!(nome.substr(0, 10) == "procEvento" || nome == "evento" || nome == "eventoCTe")) return std::nullopt;
    pugi::xml_node evento = nome == "evento" || nome == "eventoCTe" ? raiz : filho(raiz, "evento");
    if (!evento) evento = filho(raiz, "eventoCTe");
    const pugi::xml_node inf = filho(evento, "infEvento");
    if (!inf || bruto(filho(inf, "tpEvento")) != "110111") return std::nullopt;
    // Only an event the tax authority registered cancels anything.
    const pugi::xml_node ret = filho(filho(raiz, "retEvento"), "infEvento");
    const pugi::xml_node ret_cte = filho(filho(raiz, "retEventoCTe"), "infEvento");
    const std::string_view cstat = bruto(filho(ret ? ret : ret_cte, "cStat"));
    if (cstat != "135" && cstat != "136" && cstat != "155") return std::nullopt;
    QString chave = texto(filho(inf, "chNFe"));
    if (chave.isEmpty()) chave = texto(filho(inf, "chCTe"));
    if (chave.size() != 44) return std::nullopt;
    return EventoCancelamento{chave};
}

}  // namespace xml

namespace {

QByteArray ler_limitado(const QString& caminho) {
    QFile f(caminho);
    if (!f.open(QIODevice::ReadOnly)) throw Erro(QStringLiteral("não consegui abrir o arquivo: %1").arg(f.errorString()));
    if (f.size() > LIMITE_XML_BYTES)
        throw Erro(QStringLiteral("arquivo grande demais para um XML fiscal (mais de %1 MB)").arg(LIMITE_XML_BYTES / 1048576));
    // Ask for what the file has (plus one byte to notice growth): a read sized by the
    // cap would allocate 64 MB for every small file.
    QByteArray b = f.read(f.size() + 1);
    if (b.size() > LIMITE_XML_BYTES)
        throw Erro(QStringLiteral("arquivo grande demais para um XML fiscal (mais de %1 MB)").arg(LIMITE_XML_BYTES / 1048576));
    return b;
}

}  // namespace

std::vector<DocumentoFiscal> ler_xmls_fiscais_de_bytes(const QByteArray& bytes, const QString& caminho) {
    if (bytes.size() > LIMITE_XML_BYTES)
        throw Erro(QStringLiteral("arquivo grande demais para um XML fiscal (mais de %1 MB)").arg(LIMITE_XML_BYTES / 1048576));
    QByteArray utf8 = para_utf8(bytes);
    pugi::xml_document doc;
    carregar(doc, utf8);
    return ler_documentos(doc, tipo_do_documento(utf8), caminho);
}

std::vector<DocumentoFiscal> ler_xmls_fiscais(const QString& caminho) {
    return ler_xmls_fiscais_de_bytes(ler_limitado(caminho), caminho);
}

DocumentoFiscal ler_xml_fiscal(const QString& caminho) {
    std::vector<DocumentoFiscal> v = ler_xmls_fiscais(caminho);
    return std::move(v.front());
}

// ---- Batch ---------------------------------------------------------------------------

namespace {

// What identifies a document across copies: its key, or issuer and number for the
// kinds without one.
QString identidade(const DocumentoFiscal& d) {
    if (d.chave.size() == 44) return d.chave;
    if (!d.cnpj_emitente.isEmpty() && !d.numero.isEmpty())
        return d.tipo + QChar('|') + d.cnpj_emitente + QChar('|') + d.serie + QChar('|') + d.numero;
    return {};
}

}  // namespace

LoteXml processar_xmls(const QString& origem, const Progresso& progresso) {
    return xml::processar_lote(origem, progresso, true, nullptr);
}

namespace xml {

namespace {

// What one file gave: documents, a cancellation event, or a failure line.
struct LidoArquivo {
    std::vector<DocumentoFiscal> documentos;
    std::optional<EventoCancelamento> evento;
    QString falha;
};

LidoArquivo ler_um(const QString& caminho) {
    LidoArquivo r;
    try {
        QByteArray utf8 = para_utf8(ler_limitado(caminho));
        pugi::xml_document doc;
        carregar(doc, utf8);
        const Tipo tipo = tipo_do_documento(utf8);
        if (tipo != Tipo::Outro) r.evento = evento_de_cancelamento(doc);
        if (!r.evento) r.documentos = ler_documentos(doc, tipo, caminho);
    } catch (const std::exception& e) {
        r.falha = nome_base(caminho) + QStringLiteral(": ") + cortar(mensagem_de(e), 80);
    }
    return r;
}

}  // namespace

LoteXml processar_lote(const QString& origem, const Progresso& progresso, bool unir_copias,
                       std::vector<std::pair<QString, QString>>* arquivos_de_eventos) {
    const Colecao c = coletar_arquivos(origem, EXTENSOES_XML, true, true, progresso);
    if (c.arquivos.isEmpty()) throw Erro(QStringLiteral("Nenhum arquivo XML encontrado."));
    LoteXml r;
    r.total = int(c.arquivos.size());
    r.zips = c.zips;
    QSet<QString> canceladas;
    QHash<QString, std::size_t> vistos;
    // Files are parsed in parallel, a block at a time; results are taken in collection
    // order, so the batch reads the same whatever the number of cores.
    constexpr qsizetype BLOCO = 320;
    for (qsizetype inicio = 0; inicio < c.arquivos.size(); inicio += BLOCO) {
        const qsizetype fim = std::min(inicio + BLOCO, c.arquivos.size());
        for (qsizetype k = inicio; k < fim; ++k)
            if ((k + 1) % 20 == 0) avisar(progresso, QStringLiteral("Lendo %1 de %2 XML...").arg(k + 1).arg(r.total));
        const QStringList bloco = c.arquivos.mid(inicio, fim - inicio);
        // Each worker writes its own slot: no result is copied between threads.
        std::vector<LidoArquivo> lidos(std::size_t(bloco.size()));
        std::vector<int> indices(lidos.size());
        for (std::size_t i = 0; i < indices.size(); ++i) indices[i] = int(i);
        QtConcurrent::blockingMap(indices, [&](int i) { lidos[std::size_t(i)] = ler_um(bloco.at(i)); });
        for (qsizetype k = 0; k < bloco.size(); ++k) {
            LidoArquivo& l = lidos[std::size_t(k)];
            if (!l.falha.isEmpty()) {
                r.falhas << l.falha;
                continue;
            }
            if (l.evento) {
                ++r.eventos_cancelamento;
                canceladas.insert(l.evento->chave);
                if (arquivos_de_eventos) arquivos_de_eventos->emplace_back(bloco.at(k), l.evento->chave);
                continue;
            }
            for (DocumentoFiscal& d : l.documentos) {
                const QString id = unir_copias ? identidade(d) : QString();
                if (id.isEmpty()) {
                    r.notas.push_back(std::move(d));
                    continue;
                }
                auto it = vistos.constFind(id);
                if (it == vistos.constEnd()) {
                    vistos.insert(id, r.notas.size());
                    r.notas.push_back(std::move(d));
                    continue;
                }
                ++r.duplicados;
                // The authorised copy wins over one without the protocol; a
                // cancellation or denial read on any copy still holds.
                DocumentoFiscal& anterior = r.notas[*it];
                const QString situacao = anterior.situacao != u"autorizada" ? anterior.situacao : d.situacao;
                if (d.protocolo && !anterior.protocolo) anterior = std::move(d);
                anterior.situacao = situacao;
            }
        }
    }
    if (!canceladas.isEmpty())
        for (DocumentoFiscal& d : r.notas)
            if (d.situacao == u"autorizada" && canceladas.contains(d.chave)) {
                d.situacao = QStringLiteral("cancelada");
                ++r.canceladas_por_evento;
            }
    return r;
}

}  // namespace xml

}  // namespace arquedoc
