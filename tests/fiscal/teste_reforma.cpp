// The tax reform's IBS/CBS tools.
#include "apoio/apoio.h"
#include "gerador.h"

#include "comum/erro.h"
#include "comum/planilha.h"
#include "fiscal/reforma.h"

#include <gtest/gtest.h>

using namespace arquedoc;

namespace {

// Checks how documents are classified by their IBS/CBS groups and how that result feeds the audit
// workbook, the mirror PDF, the tax burden comparison and the readiness panel per issuer. The
// helpers build notes whose items carry the groups, and a test then drops a group, blanks a code
// or sets an amount to reach the situation it needs. Single notes go straight to a reader, while
// the batch tools get a folder and their workbook or PDF is read back and compared with the
// returned totals. Many expected sums rest on the generator's defaults: an item with the group
// brings 0.10 of IBS and 0.90 of CBS whatever its price. Results are in cents, workbook cells in
// reais.
teste::ItemTeste item(const QString& ncm, const QString& valor = QStringLiteral("100.00")) {
    teste::ItemTeste i;
    i.ncm = ncm;
    i.valor = valor;
    return i;
}

// Turns the groups on for the whole note; a test removes them from a single item through
// sem_grupo. A plain NotaTeste serves as the note without groups.
teste::NotaTeste nota_rtc(const QString& numero, std::vector<teste::ItemTeste> itens) {
    teste::NotaTeste n;
    n.numero = numero;
    n.ibs_cbs = true;
    n.itens = std::move(itens);
    return n;
}

// Returns only the classification. Tests that need the amounts of individual items call
// ler_xml_fiscal instead.
LeituraReforma ler(const teste::NotaTeste& n) {
    teste::Pasta p;
    return ler_reforma_do_xml(p.escrever(QStringLiteral("n.xml"), n.xml()));
}

// Returns a reference into p.abas, so the workbook must be held in a variable for as long as the
// sheet is used. A wrong sheet name throws and fails the test.
const AbaLida& aba(const PastaLida& p, const QString& nome) {
    for (const AbaLida& a : p.abas)
        if (a.nome == nome) return a;
    throw std::runtime_error("sem a aba");
}

// An empty result means that qpdf exited with 0. Otherwise its output is returned, so comparing
// with an empty string prints the complaint in the test log. The qpdf program must be installed
// where the tests run.
QString qpdf_check(const QString& pdf) {
    int codigo = -1;
    const QByteArray saida = teste::rodar(QStringLiteral("qpdf"), {QStringLiteral("--check"), pdf}, &codigo);
    return codigo == 0 ? QString() : QString::fromUtf8(saida);
}

}  // namespace

TEST(Reforma, SituacaoDoDocumento) {
    // A lambda, so that each case starts from three fresh, complete items and edits made for one
    // case do not reach the next.
    const auto tres = [] { return std::vector<teste::ItemTeste>{item("22021000"), item("22021000"), item("73181500")}; };
    EXPECT_EQ(ler(nota_rtc("1", tres())).situacao, QStringLiteral("conforme"));
    auto parcial = tres();
    // One item of three without the group is enough to make the whole note partially adapted.
    parcial[1].sem_grupo = true;
    EXPECT_EQ(ler(nota_rtc("2", parcial)).situacao, QStringLiteral("parcialmente adaptada"));
    auto branco = tres();
    branco[0].rtc_class.clear();
    branco[1].rtc_class.clear();  // the same NCM twice: listed once
    const LeituraReforma b = ler(nota_rtc("3", branco));
    EXPECT_EQ(b.situacao, QStringLiteral("com campos em branco"));
    // Counts items, while the NCM list below counts distinct codes: two items share 22021000,
    // giving 2 and a single entry.
    EXPECT_EQ(b.sem_classificacao, 2);
    EXPECT_EQ(b.ncms_sem_classificacao, QStringList{QStringLiteral("22021000")});
    teste::NotaTeste velha;
    EXPECT_EQ(ler(velha).situacao, QStringLiteral("sem os grupos da Reforma"));
    EXPECT_TRUE(ler(velha).rejeitavel());
}

TEST(Reforma, TotaisDoIbsDoIsEDoMonofasico) {
    // Totals that say zero: the items' state and municipal parts add up.
    teste::NotaTeste n = nota_rtc("1", {item("22021000")});
    n.itens[0].v_ibs_uf = QStringLiteral("1.00");
    n.itens[0].v_ibs_mun = QStringLiteral("0.50");
    // A total present but equal to zero must not win over the items: 1.00 + 0.50 gives the 150
    // cents expected.
    n.tot_v_ibs = QStringLiteral("0.00");
    EXPECT_EQ(ler(n).totais.ibs, 150);
    // The selective tax lives in imposto/IS and total/ISTot, not inside IBSCBS.
    teste::NotaTeste s = nota_rtc("2", {item("22021000"), item("22021000")});
    s.itens[0].v_is = QStringLiteral("10.00");
    s.itens[1].v_is = QStringLiteral("2.50");
    // Matches the sum of the items, 10.00 + 2.50, so the total read must be 1250 cents.
    s.tot_v_is = QStringLiteral("12.50");
    teste::Pasta p;
    const DocumentoFiscal d = ler_xml_fiscal(p.escrever(QStringLiteral("s.xml"), s.xml()));
    EXPECT_EQ(d.reforma.is_seletivo, 1250);
    EXPECT_EQ(d.itens[0].valor_is, 1000);
    // Fuels: gIBSCBSMono values count, item by item and in the totals.
    teste::NotaTeste c = nota_rtc("3", {item("27101259", "500.00"), item("73181500")});
    // Only the first item is single-phase; the second keeps the ordinary group. The totals must
    // therefore mix both kinds: 300 + 10 cents of IBS and 700 + 90 of CBS.
    c.itens[0].mono = true;
    c.itens[0].v_ibs_uf = QStringLiteral("3.00");
    c.itens[0].v_cbs = QStringLiteral("7.00");
    c.itens[0].icms02 = true;
    const DocumentoFiscal dc = ler_xml_fiscal(p.escrever(QStringLiteral("c.xml"), c.xml()));
    EXPECT_EQ(dc.itens[0].valor_ibs(), 300);
    EXPECT_EQ(dc.itens[0].valor_cbs_item(), 700);
    EXPECT_EQ(dc.reforma.ibs, 300 + 10);
    EXPECT_EQ(dc.reforma.cbs, 700 + 90);
}

TEST(Reforma, AuditoriaDoLote) {
    teste::Pasta p;
    // 4 conforming, 2 without groups (NCM 73181500 twice in one: counted twice), one
    // partial, one with blanks, and a CT-e (no items) among 10 documents.
    for (int i = 1; i <= 4; ++i)
        p.escrever(QStringLiteral("x/c%1.xml").arg(i), nota_rtc(QString::number(i), {item("22021000", "10.00")}).xml());
    teste::NotaTeste velha;
    velha.numero = QStringLiteral("5");
    velha.itens = {item("73181500"), item("73181500")};
    p.escrever(QStringLiteral("x/v5.xml"), velha.xml());
    velha.numero = QStringLiteral("6");
    velha.itens = {item("84439933")};
    p.escrever(QStringLiteral("x/v6.xml"), velha.xml());
    auto parcial = nota_rtc("7", {item("22021000"), item("30049099")});
    parcial.itens[1].sem_grupo = true;
    p.escrever(QStringLiteral("x/p7.xml"), parcial.xml());
    auto branco = nota_rtc("8", {item("22021000")});
    // Leaves the CST blank but keeps the classification. The note counts as having blanks, yet its
    // NCM 22021000 is not among the pending ones, unlike the NCM of the next note, which lacks the
    // classification itself.
    branco.itens[0].rtc_cst.clear();
    p.escrever(QStringLiteral("x/b8.xml"), branco.xml());
    auto branco2 = nota_rtc("9", {item("33049910")});
    branco2.itens[0].rtc_class.clear();
    p.escrever(QStringLiteral("x/b9.xml"), branco2.xml());
    p.escrever(QStringLiteral("x/cte.xml"), teste::cte(QStringLiteral("10"), QStringLiteral("80.00"), QString()));
    p.escrever(QStringLiteral("x/ruim.xml"), "<nfeProc><NFe>");
    const QString destino = p.caminho(QStringLiteral("a.xlsx"));
    const ResultadoAuditoria r = auditar_reforma(p.caminho(QStringLiteral("x")), destino);
    // The CT-e counts among the audited documents but falls into none of the four situations,
    // which add up to 4 + 2 + 1 + 2 = 9. The broken file is not audited; it appears in falhas.
    EXPECT_EQ(r.auditadas, 10);
    EXPECT_EQ(r.conformes, 4);
    EXPECT_EQ(r.sem_grupo, 2);
    EXPECT_EQ(r.parciais, 1);
    EXPECT_EQ(r.em_branco, 2);
    // Everything that is not conforming and has items: 2 without groups, 1 partial and 2 with
    // blanks.
    EXPECT_EQ(r.rejeitaveis, 5);
    // 4 conforming out of 10 audited, so the CT-e weighs in the denominator.
    EXPECT_DOUBLE_EQ(r.prontidao, 40.0);
    EXPECT_EQ(r.ncms_pendentes, 4);  // 73181500, 84439933, 30049099, 33049910
    // 0,10 of IBS and 0,90 of CBS per item with the group: 7 items.
    EXPECT_EQ(r.ibs, 70);
    // The seven are the four conforming items, the adapted item of note 7 and the items of notes 8
    // and 9: a blank code does not remove an item's amounts from the sum.
    EXPECT_EQ(r.cbs, 630);
    EXPECT_EQ(r.falhas.size(), 1);

    const PastaLida l = ler_xlsx(destino);
    const AbaLida& dg = aba(l, QStringLiteral("Diagnóstico"));
    // Rows and columns are addressed by position, with row 0 as the heading, so adding or moving a
    // line in this sheet means updating the indexes here.
    EXPECT_EQ(dg.linhas[1][0].texto, QStringLiteral("Conforme — emitiria normalmente"));
    EXPECT_DOUBLE_EQ(dg.linhas[1][2].numero, 40.0);
    EXPECT_EQ(dg.linhas[7][0].texto, QStringLiteral("Seriam rejeitadas a partir de 03/08/2026"));
    // This cell holds formatted text with a percent sign, whereas the share in row 1 is a number;
    // hence texto here and numero there.
    EXPECT_EQ(dg.linhas[8][1].texto, QStringLiteral("40.0%"));
    EXPECT_NEAR(dg.linhas[10][1].numero, 0.70, 1e-9);
    EXPECT_NEAR(dg.linhas[11][1].numero, 6.30, 1e-9);
    const AbaLida& ncm = aba(l, QStringLiteral("NCM a cadastrar"));
    // The heading plus the four pending codes.
    ASSERT_EQ(ncm.linhas.size(), 5u);
    EXPECT_EQ(ncm.linhas[1][0].texto, QStringLiteral("73181500"));
    // 73181500 leads the list with 2 occurrences, both from note 5; the other three codes occur
    // once each.
    EXPECT_DOUBLE_EQ(ncm.linhas[1][1].numero, 2);
    const AbaLida& pend = aba(l, QStringLiteral("Itens pendentes"));
    QStringList falta;
    // Starts at 1 to skip the heading. Column 9 says what the item lacks, and there is one row per
    // pending item, so note 5 contributes two.
    for (std::size_t i = 1; i < pend.linhas.size(); ++i) falta << pend.linhas[i][9].texto;
    // Files in path order: b8, b9, ..., p7, v5, v6.
    EXPECT_EQ(falta, (QStringList{"CST", "cClassTrib", "grupo IBS/CBS", "grupo IBS/CBS", "grupo IBS/CBS", "grupo IBS/CBS"}));
}

TEST(Reforma, EspelhoDoDocumento) {
    teste::Pasta p;
    teste::NotaTeste n = nota_rtc("321", {item("22021000", "1234.56"), item("73181500", "10.00")});
    n.itens[0].descricao = QStringLiteral("REFRIGERANTE DE COLA EM GARRAFA PET RETORNÁVEL DE DOIS LITROS WWWWWWWWWWWW");
    // A blank classification changes the situation but the item still has its group, which is why
    // com_grupo stays at 2 and the IBS at 2 x 0.10.
    n.itens[1].rtc_class.clear();
    const QString xml = p.escrever(QStringLiteral("n.xml"), n.xml());
    const QString pdf = p.caminho(QStringLiteral("e.pdf"));
    const ResultadoEspelho r = espelho_danfe(xml, pdf);
    EXPECT_EQ(r.situacao, QStringLiteral("com campos em branco"));
    EXPECT_EQ(r.itens, 2);
    EXPECT_EQ(r.com_grupo, 2);
    EXPECT_EQ(r.ibs, 20);
    EXPECT_EQ(qpdf_check(pdf), QString());
    const QString t = teste::texto_pdf(pdf);
    EXPECT_TRUE(t.contains(QStringLiteral("SITUAÇÃO: COM CAMPOS EM BRANCO")));
    EXPECT_TRUE(t.contains(QStringLiteral("1.234,56")));
    EXPECT_TRUE(t.contains(QStringLiteral("obrigatório a partir de 03/08/2026")));
    // No item has a selective tax amount, so its line must be left out. The second document below
    // sets one and expects the line.
    EXPECT_FALSE(t.contains(QStringLiteral("Imposto Seletivo")));
    // The description is cut to its column, by width: the capitals do not reach NCM.
    EXPECT_TRUE(t.contains(QStringLiteral("REFRIGERANTE DE COLA")));
    EXPECT_FALSE(t.contains(QStringLiteral("WWWWWWWWWWWW")));

    teste::NotaTeste z = nota_rtc("9", {item("22021000", "0.00")});
    // The item is worth 0.00 while the note total is 55.00, so the products line can only show
    // 55,00 if it takes the amount from the note.
    z.v_nf = QStringLiteral("55.00");
    z.itens[0].v_is = QStringLiteral("3.00");
    z.tot_v_is = QStringLiteral("3.00");
    const QString pz = p.caminho(QStringLiteral("z.pdf"));
    espelho_danfe(p.escrever(QStringLiteral("z.xml"), z.xml()), pz);
    const QString tz = teste::texto_pdf(pz);
    EXPECT_TRUE(tz.contains(QStringLiteral("Imposto Seletivo")));
    const qsizetype produtos = tz.indexOf(QStringLiteral("Valor dos produtos"));
    // indexOf gives -1 when the label is missing, and the slice taken below would then mean
    // nothing, so the test stops here.
    ASSERT_GE(produtos, 0);
    // Looks only at the 80 characters from the label on, so that a 55,00 printed elsewhere in the
    // PDF does not satisfy the check.
    EXPECT_TRUE(tz.mid(produtos, 80).contains(QStringLiteral("55,00"))) << tz.mid(produtos, 80).toStdString();
}

TEST(Reforma, ComparativoPorCompetencia) {
    teste::Pasta p;
    teste::NotaTeste dez = nota_rtc("1", {item("22021000", "1000.00")});
    dez.dh_emi = QStringLiteral("2025-12-10T10:00:00-03:00");
    teste::NotaTeste jan = nota_rtc("2", {item("22021000", "500.00")});
    jan.dh_emi = QStringLiteral("2026-01-10T10:00:00-03:00");
    teste::NotaTeste canc = jan;
    canc.numero = QStringLiteral("3");
    // The cancelled note is a copy of the January one, so if it were counted there would be 3
    // notes and 2000.00 of revenue instead of 2 and 1500.00.
    canc.c_stat = QStringLiteral("101");
    p.escrever(QStringLiteral("x/1.xml"), dez.xml());
    p.escrever(QStringLiteral("x/2.xml"), jan.xml());
    p.escrever(QStringLiteral("x/3.xml"), canc.xml());
    const QString destino = p.caminho(QStringLiteral("c.xlsx"));
    const ResultadoComparativo r = comparativo_carga(p.caminho(QStringLiteral("x")), destino);
    EXPECT_EQ(r.notas, 2);
    EXPECT_EQ(r.faturamento, 150000);
    // ICMS 18,00 + PIS 1,65 + COFINS 7,60 per note; IBS 0,10 + CBS 0,90.
    EXPECT_EQ(r.atual, 2 * 2725);
    EXPECT_EQ(r.novo, 2 * 100);
    const PastaLida l = ler_xlsx(destino);
    QStringList nomes;
    for (const auto& a : l.abas) nomes << a.nome;
    EXPECT_EQ(nomes, (QStringList{"Comparativo", "Por competência", "Leia antes"}));
    const AbaLida& m = aba(l, QStringLiteral("Por competência"));
    ASSERT_EQ(m.linhas.size(), 3u);
    // January 2026 comes before December 2025. Newest first and plain text order of the labels
    // agree on these two months, so the test does not tell them apart.
    EXPECT_EQ(m.linhas[1][0].texto, QStringLiteral("01/2026"));
    EXPECT_EQ(m.linhas[2][0].texto, QStringLiteral("12/2025"));
    EXPECT_NEAR(m.linhas[2][2].numero, 1000.00, 1e-9);
    // The difference is new minus current, negative when the new taxes shown are lower: 1.00 -
    // 27.25 = -26.25.
    EXPECT_NEAR(m.linhas[2][5].numero, 1.00 - 27.25, 1e-9);
}

TEST(Reforma, ProntidaoPorEmitente) {
    teste::Pasta p;
    // A: 1 of 2 conforming; B: 0 of 3; C: 1 of 1.
    const auto escrever = [&](const QString& cnpj, const QString& nome, int numero, bool rtc) {
        // The number is assigned again below because the plain note does not receive it here. The
        // CNPJ and number also form the file name, so notes of one issuer do not overwrite each
        // other.
        teste::NotaTeste n = rtc ? nota_rtc(QString::number(numero), {item("22021000")}) : teste::NotaTeste{};
        n.cnpj = cnpj;
        n.emitente = nome;
        n.numero = QString::number(numero);
        p.escrever(QStringLiteral("x/%1-%2.xml").arg(cnpj).arg(numero), n.xml());
    };
    escrever(QStringLiteral("11111111000191"), QStringLiteral("ALFA"), 1, true);
    escrever(QStringLiteral("11111111000191"), QStringLiteral("ALFA"), 2, false);
    for (int i = 3; i <= 5; ++i) escrever(QStringLiteral("22222222000191"), QStringLiteral("BETA"), i, false);
    escrever(QStringLiteral("33333333000191"), QStringLiteral("GAMA"), 6, true);
    const QString pdf = p.caminho(QStringLiteral("p.pdf"));
    const ResultadoProntidao r = painel_prontidao(p.caminho(QStringLiteral("x")), pdf);
    EXPECT_EQ(r.emitentes, 3);
    // An issuer is ready only when all its notes conform. ALFA, with one of two, counts as pending
    // along with BETA.
    EXPECT_EQ(r.prontos, 1);
    EXPECT_EQ(r.pendentes, 2);
    EXPECT_EQ(r.notas, 6);
    EXPECT_EQ(qpdf_check(pdf), QString());
    const QString t = teste::texto_pdf(pdf);
    // The least ready first.
    EXPECT_LT(t.indexOf(QStringLiteral("BETA")), t.indexOf(QStringLiteral("ALFA")));
    EXPECT_LT(t.indexOf(QStringLiteral("ALFA")), t.indexOf(QStringLiteral("GAMA")));
    EXPECT_TRUE(t.contains(QStringLiteral("0%")));
    EXPECT_TRUE(t.contains(QStringLiteral("50%")));
    EXPECT_TRUE(t.contains(QStringLiteral("100%")));
}

TEST(Reforma, PelaLinhaDeComando) {
    teste::Pasta p;
    p.escrever(QStringLiteral("x/1.xml"), nota_rtc("1", {item("22021000")}).xml());
    p.escrever(QStringLiteral("x/2.xml"), teste::NotaTeste{}.xml());
    const QString x = p.caminho(QStringLiteral("x"));
    teste::Execucao s = teste::rodar_arquedoc({QStringLiteral("run"), QStringLiteral("auditoria_rtc"), x, QStringLiteral("-o"),
                                               p.caminho(QStringLiteral("a.xlsx"))});
    // The audit exits with 3 because one of the two notes would be rejected. The other three tools
    // exit with 0, even the readiness panel, which reports an issuer as pending.
    EXPECT_EQ(s.codigo, 3) << s.erros.toStdString();
    EXPECT_EQ(s.saida.section(QChar('\n'), 0, 0),
              QStringLiteral("2 nota(s)   ·   1 conforme(s)   ·   1 seriam rejeitadas   ·   prontidão 50.0%"));
    EXPECT_TRUE(s.erros.contains(QStringLiteral("1 nota(s) seriam rejeitadas a partir de 03/08/2026.")));
    // Takes a single XML file, not the folder, so only the conforming note is involved.
    s = teste::rodar_arquedoc({QStringLiteral("run"), QStringLiteral("espelho_rtc"), p.caminho(QStringLiteral("x/1.xml")),
                               QStringLiteral("-o"), p.caminho(QStringLiteral("e.pdf"))});
    EXPECT_EQ(s.codigo, 0) << s.erros.toStdString();
    EXPECT_EQ(s.saida.section(QChar('\n'), 0, 0),
              QStringLiteral("conforme   ·   1 de 1 item(ns) adaptado(s)   ·   IBS R$ 0.10   ·   CBS R$ 0.90"));
    s = teste::rodar_arquedoc({QStringLiteral("run"), QStringLiteral("comparativo_rtc"), x, QStringLiteral("-o"),
                               p.caminho(QStringLiteral("c.xlsx"))});
    EXPECT_EQ(s.codigo, 0) << s.erros.toStdString();
    // (27,25 + 27,25) / 200,00 and 1,00 / 200,00.
    EXPECT_EQ(s.saida.section(QChar('\n'), 0, 0),
              QStringLiteral("2 nota(s)   ·   carga atual 27.25%   ·   destacado na Reforma 0.50%"));
    s = teste::rodar_arquedoc({QStringLiteral("run"), QStringLiteral("prontidao_rtc"), x, QStringLiteral("-o"),
                               p.caminho(QStringLiteral("p.pdf"))});
    EXPECT_EQ(s.codigo, 0) << s.erros.toStdString();
    // Both notes keep the generator's default issuer, so they form one issuer, and the note
    // without groups is enough to leave it pending.
    EXPECT_EQ(s.saida.section(QChar('\n'), 0, 0), QStringLiteral("1 emitente(s)   ·   0 adaptado(s)   ·   1 com pendência"));
}
