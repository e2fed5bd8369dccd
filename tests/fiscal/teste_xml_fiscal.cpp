/*
 * Feeds electronic fiscal documents, made by small builders or written inline, to the XML reader
 * and compares the extracted fields with known values. A single document goes through ler(), which
 * writes the XML and returns one DocumentoFiscal; lists go through ler_xmls_fiscais, or
 * ler_xmls_fiscais_de_bytes when there is no file. Access keys and CNPJs are tested as plain
 * strings, since their check digits need no XML. Money is compared in whole cents, so 1234.56 is
 * 123456. Refusals arrive as Erro, which erro_de_leitura() turns into its message.
 */
#include "apoio/apoio.h"
#include "gerador.h"

#include "comum/erro.h"
#include "comum/texto.h"
#include "fiscal/xml_fiscal.h"

#include <gtest/gtest.h>

using namespace arquedoc;

namespace {

DocumentoFiscal ler(const teste::Pasta& pasta, const QString& nome, const QByteArray& xml) {
    // Takes the path that escrever returns, so a name with a folder in it, such as sub/nota.xml,
    // works as well.
    return ler_xml_fiscal(pasta.escrever(nome, xml));
}

QString erro_de_leitura(const teste::Pasta& pasta, const QByteArray& xml) {
    // An empty result means that the XML was read, so a test of a refusal checks that the text is
    // not empty or equals a message. Exceptions other than Erro are not caught and fail the test.
    try {
        ler(pasta, QStringLiteral("x.xml"), xml);
    } catch (const Erro& e) {
        return e.mensagem();
    }
    return {};
}

// The header fields every layout fills, compared in one go.
struct Cabecalho {
    // The defaulted comparison takes in a new member by itself, but cabecalho() and PrintTo() list
    // the fields by hand and have to be extended with it.
    QString tipo, numero, serie, data, competencia, emitente, cnpj_emitente;
    std::int64_t valor_total = 0;
    bool operator==(const Cabecalho&) const = default;
};

Cabecalho cabecalho(const DocumentoFiscal& d) {
    // The order must follow the members of Cabecalho: seven of them are texts, so two swapped ones
    // would still compile.
    return {d.tipo, d.numero, d.serie, d.data, d.competencia, d.emitente, d.cnpj_emitente, d.valor_total};
}

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Cabecalho. Without it a failed comparison would show raw bytes instead of the fields.
void PrintTo(const Cabecalho& c, std::ostream* os) {
    *os << QStringList{c.tipo, c.numero, c.serie, c.data, c.competencia, c.emitente, c.cnpj_emitente}
               .join(QStringLiteral(" | "))
               .toStdString()
        << " | " << c.valor_total;
}

}  // namespace

// ---- Access key ----------------------------------------------------------------------

TEST(ChaveAcesso, DigitoPeloModulo11) {
    // The digit is 11 minus the remainder of the weighted sum by 11: 615 leaves 10, so 1. Changing
    // the last figure from 8 to 3 takes 5 x 2 = 10 off, and 605 leaves 0; changing it to 9 gives
    // 617, which leaves 1. Those remainders would give 11 and 10, which do not fit in one digit,
    // so the result is 0.
    const struct {
        const char* chave43;
        int digito;
    } casos[] = {
        {"3524011234567800019555001000000123112345678", 1},  // sum 615, remainder 10
        {"3524011234567800019555001000000123112345673", 0},  // remainder 0
        {"3524011234567800019555001000000123112345679", 0},  // remainder 1
        {"0000000000000000000000000000000000000000000", 0},
    };
    for (const auto& c : casos) EXPECT_EQ(digito_chave_acesso(QString::fromLatin1(c.chave43)), c.digito) << c.chave43;
    // Independent check: sum the weights by hand for the first case.
    const QString k = QStringLiteral("3524011234567800019555001000000123112345678");
    int soma = 0;
    // Weights run from 2 to 9 starting at the right and then begin again, hence i % 8 with i
    // counted from the last of the 43 figures.
    for (int i = 0; i < 43; ++i) soma += (k.at(42 - i).unicode() - '0') * (2 + i % 8);
    EXPECT_EQ(soma, 615);
}

TEST(ChaveAcesso, ChaveValidaDecodificada) {
    // The arguments follow the order of the key: state, year and month, CNPJ, model, series and
    // number.
    const QString chave = teste::chave_de(QStringLiteral("35"), QStringLiteral("2401"), QStringLiteral("12345678000195"),
                                          QStringLiteral("55"), QStringLiteral("1"), QStringLiteral("123"));
    // Typed in groups of four with blanks and dots, as people copy it from a DANFE.
    QString digitada;
    // Dots and blanks take turns, and one is left after the last group as well, so a trailing mark
    // is covered too.
    for (int i = 0; i < 44; i += 4) digitada += chave.mid(i, 4) + (i % 8 ? QStringLiteral(" ") : QStringLiteral("."));
    const RelatorioChave r = validar_chave_acesso(digitada);
    EXPECT_TRUE(r.valida);
    EXPECT_FALSE(r.erro.has_value());
    // The report gives the key without the separators.
    EXPECT_EQ(r.chave, chave);
    EXPECT_EQ(r.uf, u"SP");
    // The key has the year first, 2401, and the report gives month and year.
    EXPECT_EQ(r.competencia, u"01/2024");
    EXPECT_EQ(r.cnpj_emitente, u"12.345.678/0001-95");
    EXPECT_EQ(r.modelo, u"NF-e");
    // In the key, series and number are padded to 001 and 000000123; the padding is gone here.
    EXPECT_EQ(r.serie, u"1");
    EXPECT_EQ(r.numero, u"123");
    EXPECT_EQ(r.digito_informado, r.digito_calculado);
}

TEST(ChaveAcesso, CodigosForaDasTabelasEDigitoErrado) {
    // State 99 and model 59 have no name to be turned into, so the codes themselves come back.
    // Series and number made of zeros must give "0", not the empty text left when leading zeros
    // are stripped.
    const QString k = teste::chave_de(QStringLiteral("99"), QStringLiteral("2401"), QStringLiteral("12345678000195"),
                                      QStringLiteral("59"), QStringLiteral("0"), QStringLiteral("0"));
    RelatorioChave r = validar_chave_acesso(k);
    // An unknown state or model does not make the key invalid; here the check digit is right, and
    // that is enough.
    EXPECT_TRUE(r.valida);
    EXPECT_EQ(r.uf, u"99");
    EXPECT_EQ(r.modelo, u"59");
    EXPECT_EQ(r.serie, u"0");
    EXPECT_EQ(r.numero, u"0");

    // Adding 1 modulo 10 gives a different digit whatever the right one was, with 9 turning into
    // 0.
    const QString errada = k.left(43) + QString::number((k.right(1).toInt() + 1) % 10);
    r = validar_chave_acesso(errada);
    EXPECT_FALSE(r.valida);
    EXPECT_EQ(r.erro.value_or(QString()), u"Dígito verificador não confere — chave incorreta.");
    EXPECT_EQ(r.uf, u"99");  // the fields are decoded all the same
    EXPECT_NE(r.digito_informado, r.digito_calculado);
}

TEST(ChaveAcesso, TamanhoErrado) {
    // One short, one too long and empty. The message tells how many digits were found.
    for (int n : {43, 45, 0}) {
        const RelatorioChave r = validar_chave_acesso(QString(n, QChar('1')));
        EXPECT_FALSE(r.valida);
        EXPECT_EQ(r.erro.value_or(QString()), QStringLiteral("A chave tem %1 dígitos; deveria ter 44.").arg(n));
        // Unlike a wrong digit, a wrong length leaves the fields empty: with a figure missing or
        // extra, the positions of the parts cannot be known.
        EXPECT_TRUE(r.chave.isEmpty());
        EXPECT_TRUE(r.uf.isEmpty());
    }
}

// ---- NF-e / NFC-e --------------------------------------------------------------------

TEST(LerXmlFiscal, NfeComProtocolo) {
    teste::Pasta pasta;
    teste::NotaTeste n;
    // Three items with the same default values, so the assertions below can rest on the few that
    // change: one CFOP and amount, and one NCM.
    n.itens = {teste::ItemTeste{}, teste::ItemTeste{}, teste::ItemTeste{}};
    n.itens[1].cfop = QStringLiteral("6102");
    n.itens[1].valor = QStringLiteral("1234.56");
    n.itens[2].ncm = QStringLiteral("84713012");
    const DocumentoFiscal d = ler(pasta, QStringLiteral("sub/nota.xml"), n.xml());
    // The folder part of sub/nota.xml is dropped.
    EXPECT_EQ(d.arquivo, u"nota.xml");
    EXPECT_EQ(d.chave, n.chave());
    // 100.00 + 1234.56 + 100.00, exact, under the Brazilian locale of the test run.
    EXPECT_EQ(cabecalho(d), (Cabecalho{"NF-e", "123", "1", "15/03/2024", "03/2024", "EMPRESA EMITENTE LTDA", "12345678000195", 143456}));
    EXPECT_EQ(d.destinatario, u"CLIENTE DESTINATARIO SA");
    EXPECT_EQ(d.cnpj_destinatario, u"98765432000198");
    EXPECT_EQ(d.natureza, u"VENDA DE MERCADORIA");
    EXPECT_EQ(d.valor_produtos, 143456);
    EXPECT_EQ(d.icms, 1800);
    EXPECT_EQ(d.pis, 165);
    EXPECT_EQ(d.cofins, 760);
    EXPECT_EQ(d.situacao, u"autorizada");
    EXPECT_TRUE(d.protocolo);
    ASSERT_EQ(d.itens.size(), 3u);
    EXPECT_EQ(d.itens[1].valor, 123456);
    // The quantity stays text with its four decimals, while amounts become cents.
    EXPECT_EQ(d.itens[0].quantidade, u"10.0000");
    EXPECT_EQ(d.itens[0].unidade, u"UN");
    EXPECT_EQ(d.itens[0].descricao, u"PARAFUSO SEXTAVADO");
    // Three items but two codes of each kind: a repeated CFOP or NCM is listed once.
    EXPECT_EQ(d.cfops, (QStringList{QStringLiteral("5102"), QStringLiteral("6102")}));
    EXPECT_EQ(d.ncms, (QStringList{QStringLiteral("73181500"), QStringLiteral("84713012")}));
}

TEST(LerXmlFiscal, ModeloEData) {
    teste::Pasta pasta;
    // Model 65 gives NFC-e, and an empty or unknown model is taken as NF-e. When dh is empty, the
    // date without a time in d is used. The bare 2024 is too short to split, so it comes back as
    // it stands and no month is derived from it.
    const struct {
        const char* modelo;
        const char* dh;
        const char* d;
        const char* tipo;
        const char* data;
        const char* competencia;
    } casos[] = {
        {"65", "2024-03-15T10:20:00-03:00", "", "NFC-e", "15/03/2024", "03/2024"},
        {"", "2024-03-15T10:20:00-03:00", "", "NF-e", "15/03/2024", "03/2024"},
        {"99", "", "2010-05-20", "NF-e", "20/05/2010", "05/2010"},
        {"55", "2024", "", "NF-e", "2024", ""},
    };
    for (const auto& c : casos) {
        teste::NotaTeste n;
        n.modelo = QString::fromLatin1(c.modelo);
        n.dh_emi = QString::fromLatin1(c.dh);
        n.d_emi = QString::fromLatin1(c.d);
        const DocumentoFiscal d = ler(pasta, QStringLiteral("n.xml"), n.xml());
        EXPECT_EQ(d.tipo, QString::fromUtf8(c.tipo)) << c.modelo;
        EXPECT_EQ(d.data, QString::fromLatin1(c.data)) << c.dh << c.d;
        EXPECT_EQ(d.competencia, QString::fromLatin1(c.competencia));
    }
    teste::NotaTeste ruim;
    ruim.dh_emi = QStringLiteral("15/03/2024T10:00");
    // Here the part before the T is as long as a full date but is not year-month-day, so the
    // document is refused instead of getting a wrong month.
    EXPECT_FALSE(erro_de_leitura(pasta, ruim.xml()).isEmpty());
}

TEST(LerXmlFiscal, SituacaoSoPorCancelamentoDeFato) {
    teste::Pasta pasta;
    // 110111 in the product code, the amount and the issuer's name never cancels a note.
    teste::NotaTeste n;
    // The three places are texts or amounts that a search through the raw XML would hit.
    n.itens[0].codigo = QStringLiteral("110111");
    n.itens[0].valor = QStringLiteral("110111.00");
    n.emitente = QStringLiteral("LOJA 110111");
    EXPECT_EQ(ler(pasta, QStringLiteral("a.xml"), n.xml()).situacao, u"autorizada");

    // canc goes with 100 to show that the group cancels a note by itself, and with 302 to settle
    // which of the two marks decides. 150 shows that a status other than 100 can still be
    // authorized.
    const struct {
        const char* cstat;
        bool canc;
        const char* situacao;
    } casos[] = {
        {"100", true, "cancelada"},   // cancNFe group
        {"101", false, "cancelada"},  // first cStat 101
        {"302", true, "denegada"},    // denial wins over the cancellation mark
        {"110", false, "denegada"},
        {"301", false, "denegada"},
        {"303", false, "denegada"},
        {"150", false, "autorizada"},
    };
    for (const auto& c : casos) {
        teste::NotaTeste x;
        x.c_stat = QString::fromLatin1(c.cstat);
        x.canc_nfe = c.canc;
        EXPECT_EQ(ler(pasta, QStringLiteral("b.xml"), x.xml()).situacao, QString::fromLatin1(c.situacao)) << c.cstat;
    }
}

TEST(LerXmlFiscal, ItensSemValorESemProd) {
    teste::Pasta pasta;
    teste::NotaTeste n;
    n.itens = {teste::ItemTeste{}, teste::ItemTeste{}, teste::ItemTeste{}};
    // A missing or unreadable amount keeps the item at zero, while an item without its prod group
    // is dropped. So itens[1] below is the third item built, the one with "abc".
    n.itens[0].valor = QString();
    n.itens[1].sem_prod = true;
    n.itens[2].valor = QStringLiteral("abc");
    const DocumentoFiscal d = ler(pasta, QStringLiteral("n.xml"), n.xml());
    ASSERT_EQ(d.itens.size(), 2u);
    EXPECT_EQ(d.itens[0].valor, 0);
    EXPECT_EQ(d.itens[1].valor, 0);
}

TEST(LerXmlFiscal, PrefixoDeNamespaceEGruposIbsCbs) {
    teste::Pasta pasta;
    // Eight combinations of tax groups, prefix and protocol. The elements must be found with or
    // without nfe: in front, and the extra groups must not disturb the total of 59.90. The runs
    // without a protocol also show that the key does not depend on it.
    for (bool ibs : {false, true})
        for (const char* prefixo : {"", "nfe:"})
            for (bool protocolo : {false, true}) {
                teste::NotaTeste n;
                n.modelo = QStringLiteral("65");
                n.ibs_cbs = ibs;
                n.prefixo = QString::fromLatin1(prefixo);
                n.protocolo = protocolo;
                n.itens[0].valor = QStringLiteral("59.90");
                const DocumentoFiscal d = ler(pasta, QStringLiteral("c.xml"), n.xml());
                EXPECT_EQ(d.tipo, u"NFC-e") << prefixo;
                EXPECT_EQ(d.valor_total, 5990) << ibs << prefixo;
                EXPECT_EQ(d.chave, n.chave());
                EXPECT_EQ(d.itens.size(), 1u);
                EXPECT_EQ(d.protocolo, protocolo);
            }
}

TEST(LerXmlFiscal, TextoEmWindows1252ViraUtf8Valido) {
    teste::Pasta pasta;
    teste::NotaTeste n;
    n.emitente = QStringLiteral("ACOUGUE SAO JOAO");
    QByteArray xml = n.xml();
    // The issuer's system wrote Windows-1252 bytes, declared or not.
    xml.replace("ACOUGUE SAO JOAO", "A\xC7OUGUE S\xC3O JO\xC3O \x96 ME");
    // The bytes win over the declaration. C7 followed by O cannot be UTF-8, which overrules the
    // first one. 0x96 is a dash in Windows-1252 and a control character in ISO-8859-1, so the
    // expected dash shows that a file declared as ISO-8859-1 is read as Windows-1252 too.
    for (const QByteArray& declaracao : {QByteArray("UTF-8"), QByteArray("windows-1252"), QByteArray("ISO-8859-1")}) {
        QByteArray x = xml;
        x.replace("encoding=\"UTF-8\"", "encoding=\"" + declaracao + "\"");
        const DocumentoFiscal d = ler(pasta, QStringLiteral("w.xml"), x);
        EXPECT_EQ(d.emitente, QStringLiteral("AÇOUGUE SÃO JOÃO – ME")) << declaracao.constData();
        EXPECT_TRUE(utf8_valido(d.emitente.toUtf8()));
    }
    // UTF-16 with its byte-order mark.
    QString s = QString::fromUtf8(n.xml()).replace(QStringLiteral("UTF-8"), QStringLiteral("UTF-16"));
    // FF FE announces little-endian units, which is how a little-endian machine holds s.utf16().
    // size() counts units of 16 bits, hence the factor 2. n still has the unaccented name, since
    // the bytes were changed in a copy of its XML.
    QByteArray utf16("\xFF\xFE", 2);
    utf16.append(reinterpret_cast<const char*>(s.utf16()), s.size() * 2);
    EXPECT_EQ(ler(pasta, QStringLiteral("u.xml"), utf16).emitente, u"ACOUGUE SAO JOAO");
}

TEST(LerXmlFiscal, ErrosDeLeitura) {
    teste::Pasta pasta;
    // What the message says about malformed XML is left open; it just has to arrive as Erro.
    EXPECT_FALSE(erro_de_leitura(pasta, "<nao fechado").isEmpty());
    // A cancellation event carries the key of a note but not the note, so having a key is not
    // enough to be read as an NF-e.
    EXPECT_EQ(erro_de_leitura(pasta, teste::evento_nfe(teste::NotaTeste{}.chave())),
              u"XML sem o bloco infNFe — não parece uma NF-e.");
    // Entities are never expanded: the billion-laughs declaration stays inert.
    const QByteArray bomba =
        "<?xml version=\"1.0\"?><!DOCTYPE x [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;\">]>"
        "<CompNfse><Numero>&b;</Numero><RazaoSocial>X</RazaoSocial></CompNfse>";
    const DocumentoFiscal d = ler(pasta, QStringLiteral("e.xml"), bomba);
    // Expanded, b would have 8 x 10 = 80 characters. The bound leaves room for an empty number or
    // a short leftover of the reference.
    EXPECT_LT(d.numero.size(), 10);
    // Size cap per file.
    QByteArray enorme(int(LIMITE_XML_BYTES + 1), ' ');
    EXPECT_THROW(ler_xmls_fiscais_de_bytes(enorme, QStringLiteral("grande.xml")), Erro);
}

// ---- CT-e, NFS-e, others -------------------------------------------------------------

TEST(LerXmlFiscal, CteComNfeReferenciada) {
    teste::Pasta pasta;
    const DocumentoFiscal d = ler(pasta, QStringLiteral("cte.xml"), teste::cte(QStringLiteral("4567"), QStringLiteral("850.75"),
                                                                               teste::NotaTeste{}.chave()));
    // The file also carries the key of the NF-e being transported, but the header must describe
    // the CT-e: its own number, the carrier as issuer and 850.75 as the total.
    EXPECT_EQ(cabecalho(d),
              (Cabecalho{"CT-e", "4567", "1", "02/04/2024", "04/2024", "TRANSPORTADORA RAPIDA LTDA", "11222333000181", 85075}));
    EXPECT_EQ(d.chave.size(), 44);
    // A CT-e yields no items, and the empty list is not an error.
    EXPECT_TRUE(d.itens.empty());
    EXPECT_EQ(d.situacao, u"autorizada");
}

TEST(LerXmlFiscal, NfseAbrasfENacional) {
    teste::Pasta pasta;
    teste::NfseTeste n;
    DocumentoFiscal d = ler(pasta, QStringLiteral("abrasf.xml"), teste::nfse_abrasf({n}));
    // The first Numero, not the RPS number; the net amount wins over the gross one.
    EXPECT_EQ(cabecalho(d), (Cabecalho{"NFS-e", "2024000015", "", "10/05/2024", "05/2024", "PRESTADORA DE SERVICOS LTDA",
                                       "11222333000181", 95000}));
    // No access key is found in this layout, and the field stays empty instead of borrowing
    // another number.
    EXPECT_TRUE(d.chave.isEmpty());

    // Without a net amount the gross one is used, here 1000.00.
    n.valor_liquido.clear();
    EXPECT_EQ(ler(pasta, QStringLiteral("bruto.xml"), teste::nfse_abrasf({n})).valor_total, 100000);

    // Both amounts are given and differ, so 237550 shows that the net one is also preferred in the
    // national layout.
    teste::NfseTeste nac;
    nac.numero = QStringLiteral("31");
    nac.valor_servicos = QStringLiteral("2500.00");
    nac.valor_liquido = QStringLiteral("2375.50");
    d = ler(pasta, QStringLiteral("nacional.xml"), teste::nfse_nacional(nac));
    EXPECT_EQ(cabecalho(d), (Cabecalho{"NFS-e", "31", "", "10/05/2024", "05/2024",
                                       "PRESTADORA DE SERVICOS LTDA", "11222333000181", 237550}));
}

TEST(LerXmlFiscal, NfseSoOPrimeiroElementoDeCadaNomeConta) {
    teste::Pasta pasta;
    // The invoice's own Numero and RazaoSocial are empty: the street number and the
    // customer's name further down must not stand in for them.
    const DocumentoFiscal d = ler(pasta, QStringLiteral("vazios.xml"),
                                  "<CompNfse><Nfse><InfNfse><Numero> </Numero><NumeroNfse>77</NumeroNfse>"
                                  "<DataEmissao>2024-05-10T09:00:00</DataEmissao>"
                                  "<PrestadorServico><RazaoSocial></RazaoSocial><Endereco><Numero>250</Numero></Endereco>"
                                  "</PrestadorServico><TomadorServico><RazaoSocial>CLIENTE TOMADOR</RazaoSocial>"
                                  "</TomadorServico></InfNfse></Nfse></CompNfse>");
    // The blank Numero gives way to another tag name, NumeroNfse, and not to the next Numero,
    // which is the 250 of the street.
    EXPECT_EQ(d.numero, u"77");
    // An empty issuer is preferred to a wrong one: CLIENTE TOMADOR is the customer, and taking it
    // would swap the parties.
    EXPECT_TRUE(d.emitente.isEmpty()) << d.emitente.toStdString();
}

TEST(LerXmlFiscal, DataDaNfse) {
    teste::Pasta pasta;
    // Bad dates end in two ways. Without a hyphen, or with fewer than ten characters, the date is
    // left blank and the invoice is still read. 2024-05/10 has the hyphen and the length, but
    // splits into two parts, 2024 and 05/10, and the file is refused.
    const struct {
        const char* data;
        const char* esperada;  // nullptr: the file is unreadable
        const char* competencia;
    } casos[] = {
        {"2024-05-10T09:00:00", "10/05/2024", "05/2024"},
        {"10/05/2024", "", ""},       // no hyphen: no date
        {"2024-05", "", ""},          // shorter than ten characters
        {"2024-05/10", nullptr, ""},  // ten characters that do not split in three
    };
    for (const auto& c : casos) {
        teste::NfseTeste n;
        n.data = QString::fromLatin1(c.data);
        const QByteArray xml = teste::nfse_abrasf({n});
        if (!c.esperada) {
            EXPECT_FALSE(erro_de_leitura(pasta, xml).isEmpty()) << c.data;
            continue;
        }
        const DocumentoFiscal d = ler(pasta, QStringLiteral("d.xml"), xml);
        EXPECT_EQ(d.data, QString::fromLatin1(c.esperada)) << c.data;
        EXPECT_EQ(d.competencia, QString::fromLatin1(c.competencia)) << c.data;
    }
}

TEST(LerXmlFiscal, ListasDeNfseRendemTodas) {
    teste::Pasta pasta;
    std::vector<teste::NfseTeste> notas(3);
    // The numbers 100 to 102 go with 10.00, 20.00 and 30.00. Since no two invoices share a value,
    // one read twice or mixed with its neighbour would show.
    for (int i = 0; i < 3; ++i) {
        notas[std::size_t(i)].numero = QString::number(100 + i);
        notas[std::size_t(i)].valor_liquido = QStringLiteral("%1.00").arg(10 * (i + 1));
    }
    for (const QByteArray& xml : {teste::nfse_abrasf(notas), teste::nfse_nacional_lista(notas)}) {
        // ler() gives a single document, so the list reader is called directly. The invoices must
        // come in the order of the file, as the loop below matches them by index.
        const auto v = ler_xmls_fiscais(pasta.escrever(QStringLiteral("lista.xml"), xml));
        ASSERT_EQ(v.size(), 3u);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(v[std::size_t(i)].numero, QString::number(100 + i));
            EXPECT_EQ(v[std::size_t(i)].valor_total, 1000 * (i + 1));
        }
    }
}

TEST(LerXmlFiscal, MdfeNaoENotaFiscal) {
    // A manifest is not an invoice: never an empty NFS-e.
    teste::Pasta pasta;
    // The message names the kind of document found, so the user learns why the file was refused.
    EXPECT_EQ(erro_de_leitura(pasta, "<mdfeProc xmlns=\"http://www.portalfiscal.inf.br/mdfe\"><MDFe><infMDFe Id=\"MDFe1\">"
                                     "<ide><nMDF>5</nMDF></ide></infMDFe></MDFe></mdfeProc>"),
              u"Este arquivo não é nota fiscal (MDF-e).");
}

TEST(LerXmlFiscal, BytesQuaseUtf8LidosComoWindows1252) {
    // Sequences that look like UTF-8 but are not (truncated, overlong, surrogate halves)
    // are the Windows code page; valid multi-byte text stays as it is.
    const struct {
        QByteArray bytes;
        QString esperado;
    } casos[] = {
        {"S\xC3\xA3o Jo\xC3\xA3o \xE2\x80\x93 \xF0\x9F\x93\x84", QStringLiteral("São João – 📄")},
        {"P\xC3", QStringLiteral("PÃ")},
        {"A\xC0\xAF", QStringLiteral("AÀ¯")},
        {"B\xED\xA0\x80", QStringLiteral("Bí\u00A0€")},
        {"C\xE3\x80", QStringLiteral("Cã€")},
    };
    for (const auto& c : casos) {
        // There is no declaration, so the encoding has to come from the bytes. In the second
        // sample C3 is followed by the < of the closing tag and forms no pair. In the last two,
        // 0x80 must read as €, which it is in Windows-1252 and not in ISO-8859-1.
        const QByteArray xml = "<CompNfse><Numero>1</Numero><RazaoSocial>" + c.bytes + "</RazaoSocial></CompNfse>";
        const auto v = ler_xmls_fiscais_de_bytes(xml, QStringLiteral("n.xml"));
        ASSERT_EQ(v.size(), 1u);
        // Shown in hex because the bytes may not form printable text.
        EXPECT_EQ(v[0].emitente, c.esperado) << c.bytes.toHex().constData();
        EXPECT_TRUE(utf8_valido(v[0].emitente.toUtf8()));
    }
}

// ---- Alphanumeric CNPJ ---------------------------------------------------------------

TEST(CnpjAlfanumerico, DigitosPeloValorAscii) {
    // A letter is worth its ASCII code minus 48, so A is 17 and E is 21. For 12ABC34501DE the
    // weighted sum is 459, which leaves 8 by 11 and gives 3; with that 3 included the next sum is
    // 424, which leaves 6 and gives 5. The last two places take digits, so A5 is refused, and so
    // is a text of 13 characters. Punctuation and lower case make no difference.
    const struct {
        const char* cnpj;
        bool valido;
    } casos[] = {
        {"12.ABC.345/01DE-35", true}, {"12ABC34501DE35", true}, {"12.abc.345/01de-35", true},
        {"12.ABC.345/01DE-36", false}, {"12.ABD.345/01DE-35", false}, {"11.222.333/0001-81", true},
        {"11222333000182", false},     {"12ABC34501DE3", false},     {"12ABC34501DEA5", false},
    };
    for (const auto& c : casos) EXPECT_EQ(validar_cnpj(QString::fromLatin1(c.cnpj)), c.valido) << c.cnpj;
}

TEST(CnpjAlfanumerico, ChaveComLetrasNoCnpj) {
    // Computed by hand: each character weighs its ASCII code minus 48, so the sum is 862,
    // the remainder 4 and the digit 7.
    const QString k43 = QStringLiteral("35260712ABC34501DE3555001000000123112345678");
    EXPECT_EQ(digito_chave_acesso(k43), 7);
    // The same key bare, in groups of four, and in lower case after the NFe prefix. The three must
    // come back as one upper-case key. The prefix has to go while the letters of the CNPJ stay, so
    // dropping letters, as with a numeric key, is no option here.
    for (const QString& digitada : {k43 + QChar('7'), QStringLiteral("3526 0712 ABC3 4501 DE35 5500 1000 0001 2311 2345 6787"),
                                    QStringLiteral("NFe") + k43.toLower() + QChar('7')}) {
        const RelatorioChave r = validar_chave_acesso(digitada);
        EXPECT_TRUE(r.valida) << digitada.toStdString() << " " << r.erro.value_or(QString()).toStdString();
        EXPECT_EQ(r.chave, k43 + QChar('7'));
        EXPECT_EQ(r.cnpj_emitente, u"12.ABC.345/01DE-35");
        EXPECT_EQ(r.competencia, u"07/2026");
        EXPECT_EQ(r.numero, u"123");
    }
    // The right digit is 7, so 8 fails, and digito_calculado still tells which one was expected.
    const RelatorioChave errada = validar_chave_acesso(k43 + QChar('8'));
    EXPECT_FALSE(errada.valida);
    EXPECT_EQ(errada.digito_calculado, u"7");
    // A letter where the key has only digits, or one character short.
    EXPECT_EQ(validar_chave_acesso(QStringLiteral("3526071") + k43.mid(7, 14) + QStringLiteral("X") + k43.mid(22) + QChar('7')).erro,
              u"A chave tem 44 caracteres; deveria ter 44.");
    // The wording shows how the text was taken: "caracteres" for a key with letters in its CNPJ,
    // "dígitos" for a numeric one.
    EXPECT_EQ(validar_chave_acesso(k43).erro, u"A chave tem 43 caracteres; deveria ter 44.");
    // Numeric keys read as before, letters around them dropped.
    EXPECT_EQ(validar_chave_acesso(QStringLiteral("chave 3524011234567800019555001000000123112345678")).erro,
              u"A chave tem 43 dígitos; deveria ter 44.");
}

TEST(CnpjAlfanumerico, DocumentoComCnpjAlfanumerico) {
    teste::Pasta pasta;
    teste::NotaTeste n;
    // The key is built from these values, so it has letters as well. They have to pass through the
    // XML reader untouched, and the key that comes out must still validate.
    n.cnpj = QStringLiteral("12ABC34501DE35");
    n.aamm = QStringLiteral("2607");
    const DocumentoFiscal d = ler(pasta, QStringLiteral("alfa.xml"), n.xml());
    EXPECT_EQ(d.cnpj_emitente, u"12ABC34501DE35");
    EXPECT_EQ(d.chave, n.chave());
    EXPECT_TRUE(validar_chave_acesso(d.chave).valida);
}

// ---- Situations of CT-e and NFS-e ----------------------------------------------------

TEST(LerXmlFiscal, CteCanceladoOuDenegadoComoANfe) {
    teste::Pasta pasta;
    // Three keys play a part: that of the transported NF-e, that of this CT-e, number 4567, and
    // that of an unrelated CT-e.
    const QString nfe = teste::NotaTeste{}.chave();
    const QString propria = teste::chave_cte(QStringLiteral("4567"));
    const QString outra = teste::chave_cte(QStringLiteral("9999"));
    // In the first three rows cStat decides alone. In the others it stays at 100 and the embedded
    // piece decides: it cancels when it is a cancellation and names this document's own key.
    // Dropping either condition would break one of the last two rows.
    const struct {
        const char* cstat;
        QByteArray embutido;
        const char* situacao;
    } casos[] = {
        {"100", {}, "autorizada"},
        {"101", {}, "cancelada"},
        {"110", {}, "denegada"},
        {"100", teste::sem_declaracao(teste::evento_cte(propria)), "cancelada"},
        {"100", "<procCancCTe versao=\"4.00\"><cancCTe><infCanc><chCTe>" + propria.toUtf8() +
                    "</chCTe></infCanc></cancCTe><retCancCTe><infCanc><cStat>101</cStat></infCanc></retCancCTe></procCancCTe>",
         "cancelada"},
        // Events of another key, and a correction letter of its own, change nothing.
        {"100", teste::sem_declaracao(teste::evento_cte(outra)), "autorizada"},
        {"100", teste::sem_declaracao(teste::evento_cte(propria, QStringLiteral("110110"))), "autorizada"},
    };
    for (const auto& c : casos) {
        const DocumentoFiscal d = ler(pasta, QStringLiteral("cte.xml"),
                                      teste::cte(QStringLiteral("4567"), QStringLiteral("850.75"), nfe,
                                                 QString::fromLatin1(c.cstat), c.embutido));
        EXPECT_EQ(d.situacao, QString::fromLatin1(c.situacao)) << c.cstat << " " << c.embutido.left(60).constData();
        // The situation does not touch the amount; a cancelled or denied CT-e still reports
        // 850.75.
        EXPECT_EQ(d.valor_total, 85075);
    }
}

TEST(LerXmlFiscal, NfseCanceladaNoProprioArquivo) {
    teste::Pasta pasta;
    teste::NfseTeste n;
    n.cancelada = true;
    EXPECT_EQ(ler(pasta, QStringLiteral("abrasf.xml"), teste::nfse_abrasf({n})).situacao, u"cancelada");
    teste::NfseTeste outra;
    outra.numero = QStringLiteral("2024000016");
    // Both invoices are in one file, but the cancellation belongs to the first. Looking for it in
    // the whole document would cancel the second as well.
    const auto lista = ler_xmls_fiscais(pasta.escrever(QStringLiteral("lista.xml"), teste::nfse_abrasf({n, outra})));
    ASSERT_EQ(lista.size(), 2u);
    EXPECT_EQ(lista[0].situacao, u"cancelada");
    EXPECT_EQ(lista[1].situacao, u"autorizada");

    // National layout: the invoice with its registered cancellation event in one file.
    teste::NfseTeste nac;
    // An XML declaration is allowed only at the very start of a document, so the pieces go without
    // one before being joined under a common root.
    const QByteArray nota = teste::sem_declaracao(teste::nfse_nacional(nac));
    // The event is built for the key of this same invoice, which is what links the two.
    const QByteArray evento = teste::sem_declaracao(teste::evento_nfse_nacional(teste::chave_nfse_nacional(nac)));
    const DocumentoFiscal d = ler(pasta, QStringLiteral("nac.xml"), "<NFSeComEventos>" + nota + evento + "</NFSeComEventos>");
    EXPECT_EQ(d.situacao, u"cancelada");
    EXPECT_EQ(d.numero, nac.numero);
    // The control case: the same wrapper with no event in it leaves the invoice authorized.
    EXPECT_EQ(ler(pasta, QStringLiteral("nac2.xml"), "<NFSeComEventos>" + nota + "</NFSeComEventos>").situacao, u"autorizada");
}

TEST(LerXmlFiscal, ListasAbrasfAntigas) {
    // Version-3 lists with prefixed names, and the same list escaped inside a SOAP answer.
    const QByteArray lista =
        "<ns3:ConsultarNfseResposta xmlns:ns3=\"http://www.ginfes.com.br/servico_consultar_nfse_resposta_v03.xsd\" "
        "xmlns:ns4=\"http://www.ginfes.com.br/tipos_v03.xsd\"><ns3:ListaNfse>"
        "<ns3:CompNfse><ns4:Nfse><ns4:InfNfse><ns4:Numero>501</ns4:Numero><ns4:DataEmissao>2013-02-05T10:00:00</ns4:DataEmissao>"
        "<ns4:Servico><ns4:Valores><ns4:ValorServicos>300.00</ns4:ValorServicos><ns4:ValorLiquidoNfse>285.00</ns4:ValorLiquidoNfse>"
        "</ns4:Valores></ns4:Servico><ns4:PrestadorServico><ns4:IdentificacaoPrestador><ns4:Cnpj>11222333000181</ns4:Cnpj>"
        "</ns4:IdentificacaoPrestador><ns4:RazaoSocial>PRESTADORA ANTIGA LTDA</ns4:RazaoSocial></ns4:PrestadorServico>"
        "</ns4:InfNfse></ns4:Nfse></ns3:CompNfse>"
        "<ns3:CompNfse><ns4:Nfse><ns4:InfNfse><ns4:Numero>502</ns4:Numero><ns4:DataEmissao>2013-02-06T10:00:00</ns4:DataEmissao>"
        "<ns4:Servico><ns4:Valores><ns4:ValorServicos>120.50</ns4:ValorServicos></ns4:Valores></ns4:Servico>"
        "<ns4:PrestadorServico><ns4:IdentificacaoPrestador><ns4:Cnpj>11222333000181</ns4:Cnpj></ns4:IdentificacaoPrestador>"
        "<ns4:RazaoSocial>PRESTADORA ANTIGA LTDA</ns4:RazaoSocial></ns4:PrestadorServico></ns4:InfNfse></ns4:Nfse>"
        "</ns3:CompNfse></ns3:ListaNfse></ns3:ConsultarNfseResposta>";
    QByteArray escapada = lista;
    // & has to be replaced first; replaced last, it would escape again the & of &lt; and &gt;.
    escapada.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;");
    // Here the list is the text of the return element, not a tree of elements. The reader has to
    // take that text, unescaped, and parse it as XML in its own right to find the invoices.
    const QByteArray soap = "<?xml version=\"1.0\"?><soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\">"
                            "<soap:Body><ConsultarNfseResponse><return>" + escapada +
                            "</return></ConsultarNfseResponse></soap:Body></soap:Envelope>";
    // The plain list and the one inside the SOAP answer must give the same two invoices, with the
    // ns3 and ns4 prefixes making no difference.
    for (const QByteArray& xml : {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + lista, soap}) {
        const auto v = ler_xmls_fiscais_de_bytes(xml, QStringLiteral("lista.xml"));
        ASSERT_EQ(v.size(), 2u);
        EXPECT_EQ(v[0].numero, u"501");
        // The net 285.00 wins over the gross 300.00. The second invoice has no net amount, so its
        // gross 120.50 is the total.
        EXPECT_EQ(v[0].valor_total, 28500);
        EXPECT_EQ(v[0].emitente, u"PRESTADORA ANTIGA LTDA");
        EXPECT_EQ(v[0].competencia, u"02/2013");
        EXPECT_EQ(v[1].numero, u"502");
        EXPECT_EQ(v[1].valor_total, 12050);
        EXPECT_EQ(v[1].cnpj_emitente, u"11222333000181");
    }
}
