#include "apoio/apoio.h"
#include "gerador.h"

#include "comum/erro.h"
#include "comum/texto.h"
#include "fiscal/xml_fiscal.h"

#include <gtest/gtest.h>

using namespace arquedoc;

namespace {

DocumentoFiscal ler(const teste::Pasta& pasta, const QString& nome, const QByteArray& xml) {
    return ler_xml_fiscal(pasta.escrever(nome, xml));
}

QString erro_de_leitura(const teste::Pasta& pasta, const QByteArray& xml) {
    try {
        ler(pasta, QStringLiteral("x.xml"), xml);
    } catch (const Erro& e) {
        return e.mensagem();
    }
    return {};
}

// The header fields every layout fills, compared in one go.
struct Cabecalho {
    QString tipo, numero, serie, data, competencia, emitente, cnpj_emitente;
    std::int64_t valor_total = 0;
    bool operator==(const Cabecalho&) const = default;
};

Cabecalho cabecalho(const DocumentoFiscal& d) {
    return {d.tipo, d.numero, d.serie, d.data, d.competencia, d.emitente, d.cnpj_emitente, d.valor_total};
}

void PrintTo(const Cabecalho& c, std::ostream* os) {
    *os << QStringList{c.tipo, c.numero, c.serie, c.data, c.competencia, c.emitente, c.cnpj_emitente}
               .join(QStringLiteral(" | "))
               .toStdString()
        << " | " << c.valor_total;
}

}  // namespace

// ---- Access key ----------------------------------------------------------------------

TEST(ChaveAcesso, DigitoPeloModulo11) {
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
    for (int i = 0; i < 43; ++i) soma += (k.at(42 - i).unicode() - '0') * (2 + i % 8);
    EXPECT_EQ(soma, 615);
}

TEST(ChaveAcesso, ChaveValidaDecodificada) {
    const QString chave = teste::chave_de(QStringLiteral("35"), QStringLiteral("2401"), QStringLiteral("12345678000195"),
                                          QStringLiteral("55"), QStringLiteral("1"), QStringLiteral("123"));
    // Typed in groups of four with blanks and dots, as people copy it from a DANFE.
    QString digitada;
    for (int i = 0; i < 44; i += 4) digitada += chave.mid(i, 4) + (i % 8 ? QStringLiteral(" ") : QStringLiteral("."));
    const RelatorioChave r = validar_chave_acesso(digitada);
    EXPECT_TRUE(r.valida);
    EXPECT_FALSE(r.erro.has_value());
    EXPECT_EQ(r.chave, chave);
    EXPECT_EQ(r.uf, u"SP");
    EXPECT_EQ(r.competencia, u"01/2024");
    EXPECT_EQ(r.cnpj_emitente, u"12.345.678/0001-95");
    EXPECT_EQ(r.modelo, u"NF-e");
    EXPECT_EQ(r.serie, u"1");
    EXPECT_EQ(r.numero, u"123");
    EXPECT_EQ(r.digito_informado, r.digito_calculado);
}

TEST(ChaveAcesso, CodigosForaDasTabelasEDigitoErrado) {
    const QString k = teste::chave_de(QStringLiteral("99"), QStringLiteral("2401"), QStringLiteral("12345678000195"),
                                      QStringLiteral("59"), QStringLiteral("0"), QStringLiteral("0"));
    RelatorioChave r = validar_chave_acesso(k);
    EXPECT_TRUE(r.valida);
    EXPECT_EQ(r.uf, u"99");
    EXPECT_EQ(r.modelo, u"59");
    EXPECT_EQ(r.serie, u"0");
    EXPECT_EQ(r.numero, u"0");

    const QString errada = k.left(43) + QString::number((k.right(1).toInt() + 1) % 10);
    r = validar_chave_acesso(errada);
    EXPECT_FALSE(r.valida);
    EXPECT_EQ(r.erro.value_or(QString()), u"Dígito verificador não confere — chave incorreta.");
    EXPECT_EQ(r.uf, u"99");  // the fields are decoded all the same
    EXPECT_NE(r.digito_informado, r.digito_calculado);
}

TEST(ChaveAcesso, TamanhoErrado) {
    for (int n : {43, 45, 0}) {
        const RelatorioChave r = validar_chave_acesso(QString(n, QChar('1')));
        EXPECT_FALSE(r.valida);
        EXPECT_EQ(r.erro.value_or(QString()), QStringLiteral("A chave tem %1 dígitos; deveria ter 44.").arg(n));
        EXPECT_TRUE(r.chave.isEmpty());
        EXPECT_TRUE(r.uf.isEmpty());
    }
}

// ---- NF-e / NFC-e --------------------------------------------------------------------

TEST(LerXmlFiscal, NfeComProtocolo) {
    teste::Pasta pasta;
    teste::NotaTeste n;
    n.itens = {teste::ItemTeste{}, teste::ItemTeste{}, teste::ItemTeste{}};
    n.itens[1].cfop = QStringLiteral("6102");
    n.itens[1].valor = QStringLiteral("1234.56");
    n.itens[2].ncm = QStringLiteral("84713012");
    const DocumentoFiscal d = ler(pasta, QStringLiteral("sub/nota.xml"), n.xml());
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
    EXPECT_EQ(d.itens[0].quantidade, u"10.0000");
    EXPECT_EQ(d.itens[0].unidade, u"UN");
    EXPECT_EQ(d.itens[0].descricao, u"PARAFUSO SEXTAVADO");
    EXPECT_EQ(d.cfops, (QStringList{QStringLiteral("5102"), QStringLiteral("6102")}));
    EXPECT_EQ(d.ncms, (QStringList{QStringLiteral("73181500"), QStringLiteral("84713012")}));
}

TEST(LerXmlFiscal, ModeloEData) {
    teste::Pasta pasta;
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
    EXPECT_FALSE(erro_de_leitura(pasta, ruim.xml()).isEmpty());
}

TEST(LerXmlFiscal, SituacaoSoPorCancelamentoDeFato) {
    teste::Pasta pasta;
    // 110111 in the product code, the amount and the issuer's name never cancels a note.
    teste::NotaTeste n;
    n.itens[0].codigo = QStringLiteral("110111");
    n.itens[0].valor = QStringLiteral("110111.00");
    n.emitente = QStringLiteral("LOJA 110111");
    EXPECT_EQ(ler(pasta, QStringLiteral("a.xml"), n.xml()).situacao, u"autorizada");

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
    for (const QByteArray& declaracao : {QByteArray("UTF-8"), QByteArray("windows-1252"), QByteArray("ISO-8859-1")}) {
        QByteArray x = xml;
        x.replace("encoding=\"UTF-8\"", "encoding=\"" + declaracao + "\"");
        const DocumentoFiscal d = ler(pasta, QStringLiteral("w.xml"), x);
        EXPECT_EQ(d.emitente, QStringLiteral("AÇOUGUE SÃO JOÃO – ME")) << declaracao.constData();
        EXPECT_TRUE(utf8_valido(d.emitente.toUtf8()));
    }
    // UTF-16 with its byte-order mark.
    QString s = QString::fromUtf8(n.xml()).replace(QStringLiteral("UTF-8"), QStringLiteral("UTF-16"));
    QByteArray utf16("\xFF\xFE", 2);
    utf16.append(reinterpret_cast<const char*>(s.utf16()), s.size() * 2);
    EXPECT_EQ(ler(pasta, QStringLiteral("u.xml"), utf16).emitente, u"ACOUGUE SAO JOAO");
}

TEST(LerXmlFiscal, ErrosDeLeitura) {
    teste::Pasta pasta;
    EXPECT_FALSE(erro_de_leitura(pasta, "<nao fechado").isEmpty());
    EXPECT_EQ(erro_de_leitura(pasta, teste::evento_nfe(teste::NotaTeste{}.chave())),
              u"XML sem o bloco infNFe — não parece uma NF-e.");
    // Entities are never expanded: the billion-laughs declaration stays inert.
    const QByteArray bomba =
        "<?xml version=\"1.0\"?><!DOCTYPE x [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;\">]>"
        "<CompNfse><Numero>&b;</Numero><RazaoSocial>X</RazaoSocial></CompNfse>";
    const DocumentoFiscal d = ler(pasta, QStringLiteral("e.xml"), bomba);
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
    EXPECT_EQ(cabecalho(d),
              (Cabecalho{"CT-e", "4567", "1", "02/04/2024", "04/2024", "TRANSPORTADORA RAPIDA LTDA", "11222333000181", 85075}));
    EXPECT_EQ(d.chave.size(), 44);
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
    EXPECT_TRUE(d.chave.isEmpty());

    n.valor_liquido.clear();
    EXPECT_EQ(ler(pasta, QStringLiteral("bruto.xml"), teste::nfse_abrasf({n})).valor_total, 100000);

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
    EXPECT_EQ(d.numero, u"77");
    EXPECT_TRUE(d.emitente.isEmpty()) << d.emitente.toStdString();
}

TEST(LerXmlFiscal, DataDaNfse) {
    teste::Pasta pasta;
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
    for (int i = 0; i < 3; ++i) {
        notas[std::size_t(i)].numero = QString::number(100 + i);
        notas[std::size_t(i)].valor_liquido = QStringLiteral("%1.00").arg(10 * (i + 1));
    }
    for (const QByteArray& xml : {teste::nfse_abrasf(notas), teste::nfse_nacional_lista(notas)}) {
        const auto v = ler_xmls_fiscais(pasta.escrever(QStringLiteral("lista.xml"), xml));
        ASSERT_EQ(v.size(), 3u);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(v[std::size_t(i)].numero, QString::number(100 + i));
            EXPECT_EQ(v[std::size_t(i)].valor_total, 1000 * (i + 1));
        }
    }
}

TEST(LerXmlFiscal, MdfeLidoComoOutroDocumento) {
    teste::Pasta pasta;
    const DocumentoFiscal d = ler(pasta, QStringLiteral("mdfe.xml"),
                                  "<mdfeProc xmlns=\"http://www.portalfiscal.inf.br/mdfe\"><MDFe><infMDFe Id=\"MDFe1\">"
                                  "<ide><nMDF>5</nMDF></ide></infMDFe></MDFe></mdfeProc>");
    EXPECT_EQ(d.tipo, u"NFS-e");
    EXPECT_TRUE(d.numero.isEmpty());
    EXPECT_EQ(d.valor_total, 0);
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
        const QByteArray xml = "<CompNfse><Numero>1</Numero><RazaoSocial>" + c.bytes + "</RazaoSocial></CompNfse>";
        const auto v = ler_xmls_fiscais_de_bytes(xml, QStringLiteral("n.xml"));
        ASSERT_EQ(v.size(), 1u);
        EXPECT_EQ(v[0].emitente, c.esperado) << c.bytes.toHex().constData();
        EXPECT_TRUE(utf8_valido(v[0].emitente.toUtf8()));
    }
}
