/*
 * Exercises the reading, checking, comparing and exporting of SPED files by building texts in
 * memory, writing them to a test folder and comparing what comes back with known answers. sped()
 * turns a list of register lines into a file whose counters agree, so a test can spoil one counter
 * and foresee the exact complaint. ler_texto() writes bytes and returns the LeituraSped that
 * conferir_sped, comparar_speds and planilha_de_sped take as input. Spreadsheets are verified by
 * opening the written .xlsx again with ler_xlsx. The split reading and the direct sheet writing
 * are held against plainer references: a one-stretch reading and a sheet filled cell by cell.
 */
#include "apoio/apoio.h"
#include "gerador.h"

#include "comum/erro.h"
#include "comum/planilha.h"
#include "fiscal/sped.h"
#include "fiscal/tarefas_fiscal.h"

#include <QFile>
#include <QMap>
#include <gtest/gtest.h>
#include <map>

using namespace arquedoc;

namespace {

// A SPED file with correct counters: the given lines of blocks 0..K (opening X001
// included, closing X990 added), then block 9 with 9900 per code, 9990 and 9999.
QByteArray sped(const QStringList& corpo, const QByteArray& quebra = "\r\n") {
    // With efd_icms() the body gives 16 lines, 4 in block 0 and 12 in block C. Ten codes are then
    // in the tally (0000, 0001, 0100, 0990, C001, C100, C990, 9001, 9990, 9999), so 9900 has 11
    // lines, 9990 declares 14 and 9999 declares 30. Lines of one block must be together in corpo,
    // because coming back to a block already left would close it a second time.
    QStringList linhas;
    std::map<QString, int> por_codigo;
    QString bloco_atual;
    int no_bloco = 0;
    // Works on the current block through references. The empty check covers the first line of the
    // file, when no block is open yet. The + 1 counts the X990 line itself: C001 and ten C100 make
    // 11, so C990 declares 12.
    const auto fechar_bloco = [&] {
        if (bloco_atual.isEmpty()) return;
        linhas << QStringLiteral("|%1%2|%3|").arg(bloco_atual, QStringLiteral("990")).arg(no_bloco + 1);
        ++por_codigo[bloco_atual + QStringLiteral("990")];
    };
    for (const QString& l : corpo) {
        // The line starts with a bar, so piece 0 is empty and piece 1 is the code; its first
        // character names the block.
        const QString codigo = l.section(QChar('|'), 1, 1);
        const QString b = codigo.left(1);
        if (b != bloco_atual) {
            fechar_bloco();
            bloco_atual = b;
            no_bloco = 0;
        }
        // An entry counts once even with line breaks inside it, as in the J800 note of the ECD
        // test. The counters therefore count registers, not physical lines.
        linhas << l;
        ++no_bloco;
        ++por_codigo[codigo];
    }
    // The loop closes a block on meeting the next one, so the last block needs this call. It must
    // run before the sums below, since it adds a line and an X990 code.
    fechar_bloco();
    por_codigo[QStringLiteral("9001")] = 1;
    por_codigo[QStringLiteral("9990")] = 1;
    por_codigo[QStringLiteral("9999")] = 1;
    // The right side is evaluated before the new key is created, so size() leaves 9900 out and the
    // + 1 adds its own entry: 10 codes give 11. The three codes above must already be in the map.
    por_codigo[QStringLiteral("9900")] = int(por_codigo.size()) + 1;
    QStringList nove{QStringLiteral("|9001|0|")};
    for (const auto& [c, n] : por_codigo) nove << QStringLiteral("|9900|%1|%2|").arg(c).arg(n);
    // The 2 stands for the 9990 and 9999 lines still to come: 16 + 12 + 2 = 30.
    const int total = int(linhas.size() + nove.size() + 2);
    // size() is taken before this line joins the list: 9001 and eleven 9900 lines make 12, and
    // 9990 and 9999 bring block 9 to 14.
    nove << QStringLiteral("|9990|%1|").arg(nove.size() + 2);
    nove << QStringLiteral("|9999|%1|").arg(total);
    linhas << nove;
    QByteArray r;
    // Written as Latin-1, so the É of JOSÉ is the single byte C9. Followed by a blank, that byte
    // is not valid UTF-8.
    for (const QString& l : linhas) r += l.toLatin1() + quebra;
    return r;
}

QStringList efd_icms() {
    // Other tests depend on these quantities: 0100 is the third line, and the ten C100 lines,
    // numbered 123 to 132, make C990 equal to 12.
    QStringList c{QStringLiteral("|0000|017|0|01012024|31012024|EMPRESA X LTDA|12345678000195||SP|111111111111|3550308|||A|1|"),
                  QStringLiteral("|0001|0|"), QStringLiteral("|0100|JOSÉ CONTADOR|12345678909||||||||||||")};
    c << QStringLiteral("|C001|0|");
    for (int i = 0; i < 10; ++i) c << QStringLiteral("|C100|0|1|PART01|55|00|1|%1||").arg(123 + i);
    return c;
}

// With the default name, a later call in the same test writes over the earlier file. Two readings
// used together need different names, as in the comparison test.
LeituraSped ler_texto(const teste::Pasta& pasta, const QByteArray& conteudo, const QString& nome = QStringLiteral("sped.txt")) {
    return ler_sped(pasta.escrever(nome, conteudo));
}

}  // namespace

TEST(LerSped, LinhaEmCampos) {
    // The bar that ends the line closes the last field and opens no other, so "123||" yields 123
    // and one empty field. The code goes to registro and is not repeated in campos.
    const auto r = dividir_linha_sped("|C100|0|1|PART01|55|00|1|123||", 7);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->registro, u"C100");
    EXPECT_EQ(r->bloco, u"C");
    EXPECT_EQ(r->linha, 7);
    EXPECT_EQ(r->campos, (QStringList{"0", "1", "PART01", "55", "00", "1", "123", ""}));
    // Blanks are trimmed from the code but kept in the fields.
    EXPECT_EQ(dividir_linha_sped("| C170 | x |", 1)->registro, u"C170");
    EXPECT_EQ(dividir_linha_sped("| C170 | x |", 1)->campos, (QStringList{" x "}));
    // A register needs a nonblank code between two bars. Anything short of that gives an empty
    // optional, not an error, which lets a reader skip the line.
    for (const char* nada : {"", "sem barras", "|so uma", "||x|", "|   |x|"})
        EXPECT_FALSE(dividir_linha_sped(nada, 1).has_value()) << nada;
}

TEST(LerSped, QuebrasDeLinhaLinhasIgnoradasELatin1) {
    teste::Pasta pasta;
    // LF, CR LF and a lone CR; skipped lines still count for the numbers.
    const QByteArray conteudo = "|0000|LECD|01012024|31122024|EMPRESA \xC1GIL|12345678000195|SP|\r\n"
                                "\n"
                                "lixo sem barras\r"
                                "||x|\n"
                                "|0001|0|\r\n"
                                "|I001|0|";
    const LeituraSped r = ler_texto(pasta, conteudo);
    ASSERT_EQ(r.total, 3);
    EXPECT_EQ(r.registros[0].linha, 1u);
    EXPECT_EQ(r.registros[1].linha, 5u);
    EXPECT_EQ(r.registros[2].linha, 6u);
    // registros holds positions, while registro(i) gives the decoded register of the same index.
    EXPECT_EQ(r.registro(2).registro, u"I001");
    EXPECT_EQ(r.identificacao.value("escrituracao"), u"ECD");
    EXPECT_EQ(r.identificacao.value("inicio"), u"01012024");
    EXPECT_EQ(r.identificacao.value("fim"), u"31122024");
    EXPECT_EQ(r.identificacao.value("empresa"), u"EMPRESA ÁGIL");
    EXPECT_EQ(r.identificacao.value("cnpj"), u"12345678000195");
    EXPECT_EQ(r.identificacao.value("layout"), u"LECD");
    ASSERT_EQ(r.blocos.size(), 2u);
    EXPECT_EQ(r.blocos[0].bloco, u"0");
    // The counts come from the registers present. Neither block has its X990 line here, and the
    // reading accepts that; such complaints belong to conferir_sped.
    EXPECT_EQ(r.blocos[0].registros, (std::vector<std::pair<QString, std::int64_t>>{{"0000", 1}, {"0001", 1}}));

    // A file without a single register is an error, not an empty reading.
    try {
        ler_texto(pasta, "nada aqui\nnem aqui\n");
        FAIL();
    } catch (const Erro& e) {
        EXPECT_TRUE(e.mensagem().startsWith(QStringLiteral("Não reconheci registros neste arquivo.\n\nO SPED é um arquivo")));
    }
    // The message carries the bare file name, without its folder.
    try {
        ler_sped(pasta.caminho(QStringLiteral("nao_existe.txt")));
        FAIL();
    } catch (const Erro& e) {
        EXPECT_TRUE(e.mensagem().startsWith(QStringLiteral("Não consegui ler nao_existe.txt: "))) << e.mensagem().toStdString();
    }
}

TEST(LerSped, IdentificacaoPorLeiaute) {
    teste::Pasta pasta;
    // The layouts keep the same facts in different fields of 0000. Counting after the code, the
    // start date is field 3 in EFD ICMS/IPI, 5 in EFD-Contribuições, 2 in ECD and 9 in ECF, where
    // the CNPJ also comes before the name. LECD and LECF stand in field 1 of their layouts; the
    // other two share the short name EFD, so tipo is what tells them apart.
    const struct {
        const char* linha;
        const char* escrituracao;
        const char* tipo;
        const char* empresa;
        const char* cnpj;
        const char* inicio;
        const char* fim;
    } casos[] = {
        {"|0000|017|0|01012024|31012024|EMPRESA X|12345678000195||SP|", "EFD", "EFD ICMS/IPI", "EMPRESA X", "12345678000195", "01012024", "31012024"},
        {"|0000|006|0|||01022024|29022024|EMPRESA Y|98765432000198|SP|3550308||00|0|", "EFD", "EFD-Contribuições", "EMPRESA Y", "98765432000198", "01022024", "29022024"},
        {"|0000|LECD|01012024|31122024|EMPRESA X|12345678000195|", "ECD", "ECD", "EMPRESA X", "12345678000195", "01012024", "31122024"},
        {"|0000|LECF|0010|12345678000195|EMPRESA Z|0||||01012024|31122024|N||1||", "ECF", "ECF", "EMPRESA Z", "12345678000195", "01012024", "31122024"},
    };
    for (const auto& c : casos) {
        const LeituraSped r = ler_texto(pasta, QByteArray(c.linha) + "\n|9999|2|\n");
        EXPECT_EQ(r.identificacao.value("escrituracao"), QString::fromLatin1(c.escrituracao)) << c.linha;
        // This column has accents in a UTF-8 source, hence fromUtf8; the other columns are plain
        // ASCII.
        EXPECT_EQ(r.identificacao.value("tipo"), QString::fromUtf8(c.tipo)) << c.linha;
        EXPECT_EQ(r.identificacao.value("empresa"), QString::fromLatin1(c.empresa)) << c.linha;
        EXPECT_EQ(r.identificacao.value("cnpj"), QString::fromLatin1(c.cnpj)) << c.linha;
        EXPECT_EQ(r.identificacao.value("inicio"), QString::fromLatin1(c.inicio)) << c.linha;
        EXPECT_EQ(r.identificacao.value("fim"), QString::fromLatin1(c.fim)) << c.linha;
    }
}

TEST(ConferirSped, ArquivoConformeEDivergencias) {
    teste::Pasta pasta;
    const QByteArray bom = sped(efd_icms());
    LeituraSped r = ler_texto(pasta, bom);
    ConferenciaSped c = conferir_sped(r);
    EXPECT_TRUE(c.conforme) << c.problemas.join(QChar('\n')).toStdString();
    EXPECT_EQ(r.contagem(QStringLiteral("C100")), 10);

    // One counter changes per row and the others stay true, so the whole list of problems can be
    // compared. A C990 that is blank or not a number brings no complaint: there is nothing to
    // compare with the 12 lines found.
    const struct {
        QByteArray de, para;
        QStringList esperado;
    } casos[] = {
        {"|C990|12|", "|C990|11|", {QStringLiteral("Bloco C: o registro C990 declara 11 linhas, mas o arquivo tem 12")}},
        {"|C990|12|", "|C990| |", {}},
        {"|C990|12|", "|C990|doze|", {}},
        {"|9900|C100|10|", "|9900|C100|9|", {QStringLiteral("Registro 9900 de C100 declara 9 linhas, mas o arquivo tem 10")}},
    };
    for (const auto& k : casos) {
        // Starting again from the good file keeps the changes from adding up.
        QByteArray x = bom;
        x.replace(k.de, k.para);
        c = conferir_sped(ler_texto(pasta, x));
        EXPECT_EQ(c.problemas, k.esperado) << k.para.constData();
    }

    // Block C opened and never closed; the file without 9999.
    QByteArray sem = bom;
    sem.replace("|C990|12|\r\n", "");
    sem.replace("|9900|C990|1|\r\n", "");
    // With the line break in front, the search finds the real 9999 line and passes over
    // |9900|9999|1|. The + 2 keeps the CR LF that ends the line before it.
    sem.truncate(sem.indexOf("\r\n|9999|") + 2);
    c = conferir_sped(ler_texto(pasta, sem));
    // Other counters are now off too: the 9900 line about 9900 still declares 11, and 10 are left.
    // So particular messages are looked for, not the whole list.
    ASSERT_FALSE(c.problemas.isEmpty());
    EXPECT_TRUE(c.problemas.contains(QStringLiteral("Bloco C: abre em C001 e não encerra em C990")));
    EXPECT_EQ(c.problemas.last(), u"Falta o registro 9999, que encerra o arquivo");
    // A C990 that is absent must be reported as a block left open, not as a wrong count as well.
    EXPECT_EQ(c.problemas.filter(QStringLiteral("C990 declara")).size(), 0);
    EXPECT_FALSE(c.conforme);
}

TEST(ConferirSped, AssinadoParaNo9999) {
    teste::Pasta pasta;
    QByteArray x = sped(efd_icms());
    // Binary bytes follow 9999, and after them a line shaped like a register. The reading has to
    // stop at 9999, or C100 would count 11.
    x += "SBRCAAEPDR\x01\x02\xFF" + QByteArray(2000, '\x7f') + "\n|C100|lixo|\n";
    const LeituraSped r = ler_texto(pasta, x);
    EXPECT_TRUE(r.assinado);
    EXPECT_EQ(r.contagem(QStringLiteral("C100")), 10);
    EXPECT_TRUE(conferir_sped(r).conforme) << conferir_sped(r).problemas.join(QChar('\n')).toStdString();
    // The line break after 9999 does not by itself pass for a signature.
    EXPECT_FALSE(ler_texto(pasta, sped(efd_icms())).assinado);
}

TEST(ConferirSped, EcdComJ800EmVariasLinhas) {
    teste::Pasta pasta;
    QStringList corpo{QStringLiteral("|0000|LECD|01012024|31122024|EMPRESA X|12345678000195|SP||3550308|||0|1|0||0|0||N|N|0|0|1|"),
                      QStringLiteral("|0001|0|"), QStringLiteral("|I001|0|"), QStringLiteral("|I010|G|9.00|"),
                      QStringLiteral("|J001|0|"),
                      QStringLiteral("|J800|001|Notas explicativas|ABCDEF|{\\rtf1\\ansi Nota 1: a empresa adota\r\n"
                                     "\\par as praticas contabeis | adotadas no Brasil\r\n"
                                     "\\par }|J800FIM|"),
                      QStringLiteral("|J900|TERMO DE ENCERRAMENTO|")};
    // The note has two line breaks and a bar of its own, and ends at J800FIM. sped() counted it
    // once, so J990 declares 4 (J001, J800, J900 and itself); the check agrees only if the reader
    // joins the three physical lines into one register.
    const LeituraSped r = ler_texto(pasta, sped(corpo));
    EXPECT_EQ(r.contagem(QStringLiteral("J800")), 1);
    EXPECT_EQ(r.notas_j800, 1);
    const ConferenciaSped c = conferir_sped(r);
    EXPECT_TRUE(c.conforme) << c.problemas.join(QChar('\n')).toStdString();
    // The note reads back whole, and the next register keeps its physical line number.
    std::vector<RegistroSped> regs;
    // Returning true asks for the next register; returning false would end the walk.
    r.percorrer([&](const RegistroSped& x) {
        regs.push_back(x);
        return true;
    });
    const auto j800 = std::find_if(regs.begin(), regs.end(), [](const RegistroSped& x) { return x.registro == u"J800"; });
    ASSERT_NE(j800, regs.end());
    // The bar inside the note splits it into more fields, so they are joined with a bar to get the
    // text back.
    EXPECT_TRUE(j800->campos.join(QChar('|')).contains(QStringLiteral("adotadas no Brasil")));
    EXPECT_EQ(j800->campos.last(), u"J800FIM");
    EXPECT_EQ((j800 + 1)->registro, u"J900");
    // Line numbers are physical, unlike the counters: the note takes three lines, so J900 is three
    // below its start.
    EXPECT_EQ((j800 + 1)->linha, j800->linha + 3);
}

TEST(PlanilhaDeSped, TresAbas) {
    teste::Pasta pasta;
    QByteArray x = sped(efd_icms());
    x.replace("|C990|12|", "|C990|11|");
    const LeituraSped r = ler_texto(pasta, x);
    const ConferenciaSped c = conferir_sped(r);
    const QString destino = pasta.caminho(QStringLiteral("s.xlsx"));
    planilha_de_sped(r, destino, c);
    const PastaLida p = ler_xlsx(destino);
    ASSERT_EQ(p.abas.size(), 3u);
    EXPECT_EQ(p.abas[0].nome, u"Resumo");
    // insert() keeps the last value of a repeated label. One spoiled counter gives one divergence,
    // so nothing is lost here.
    QMap<QString, QString> resumo;
    for (const auto& l : p.abas[0].linhas)
        if (l.size() >= 2) resumo.insert(l[0].texto, l[1].texto);
    EXPECT_EQ(resumo.value("Empresa"), u"EMPRESA X LTDA");
    EXPECT_EQ(resumo.value("Início"), u"01012024");
    EXPECT_EQ(resumo.value("Estrutura"), u"com divergências");
    EXPECT_EQ(resumo.value("Divergência"), u"Bloco C: o registro C990 declara 11 linhas, mas o arquivo tem 12");
    const auto& blocos = p.abas[1];
    EXPECT_EQ(blocos.nome, u"Blocos");
    ASSERT_GE(blocos.linhas.size(), 3u);
    // Row 0 has the titles, so row 1 is the first code of block 0.
    EXPECT_EQ(blocos.linhas[1][1].texto, u"0000");
    const auto& regs = p.abas[2];
    EXPECT_EQ(regs.nome, u"Registros");
    // 30 registers and the title row make 31.
    EXPECT_EQ(std::int64_t(regs.linhas.size()), r.total + 1);
    EXPECT_EQ(regs.linhas[0][2].texto, u"Campo 1");
    // Row 3 is the third register, 0100. Column 0 is the line number, 1 the code, and the fields
    // start at 2.
    EXPECT_EQ(regs.linhas[3][1].texto, u"0100");
    EXPECT_EQ(regs.linhas[3][2].texto, u"JOSÉ CONTADOR");
}

TEST(CompararSpeds, DiferencasPorRegistro) {
    teste::Pasta pasta;
    QStringList a = efd_icms(), b = efd_icms();
    for (int i = 0; i < 120; ++i) a << QStringLiteral("|C170|%1|X|").arg(i);
    for (int i = 0; i < 95; ++i) b << QStringLiteral("|C170|%1|X|").arg(i);
    // Index 3 is after 0100 and before C001. The line has to land inside block 0; added at the
    // end, it would make sped() open and close block 0 again.
    a.insert(3, QStringLiteral("|0150|P1|PARTICIPANTE|"));
    const LeituraSped la = ler_texto(pasta, sped(a), QStringLiteral("a.txt"));
    const LeituraSped lb = ler_texto(pasta, sped(b), QStringLiteral("b.txt"));
    const ComparacaoSped c = comparar_speds(la, lb);
    EXPECT_EQ(c.total_antes, la.total);
    EXPECT_EQ(c.total_depois, lb.total);
    QMap<QString, std::tuple<std::int64_t, std::int64_t, std::int64_t>> linhas;
    for (const auto& d : c.diferencas) linhas.insert(d.registro, {d.antes, d.depois, d.diferenca});
    // The difference is after minus before: 95 - 120 = -25. A code missing from the map would give
    // zeros and fail here.
    EXPECT_EQ(linhas.value("C170"), std::make_tuple(std::int64_t(120), std::int64_t(95), std::int64_t(-25)));
    EXPECT_EQ(linhas.value("0150"), std::make_tuple(std::int64_t(1), std::int64_t(0), std::int64_t(-1)));
    // Both files have ten C100, and a code with equal counts is left out of the differences.
    EXPECT_FALSE(linhas.contains("C100"));

    const QString destino = pasta.caminho(QStringLiteral("c.xlsx"));
    planilha_de_comparacao(c, destino);
    const PastaLida p = ler_xlsx(destino);
    ASSERT_EQ(p.abas.size(), 1u);
    EXPECT_EQ(p.abas[0].nome, u"Diferenças");
    EXPECT_EQ(p.abas[0].linhas[0][3].texto, u"Diferença");
}

TEST(LerSped, ArquivoGrandeComQuebrasMisturadas) {
    // Several MB, so the reading goes through its parallel path; every kind of line
    // break, skipped lines and a J800 note spread over lines in the middle.
    teste::Pasta pasta;
    QByteArray x;
    std::vector<std::pair<QString, std::int64_t>> esperado;  // code, physical line
    std::int64_t linha = 0;
    const char* quebras[] = {"\n", "\r\n", "\r"};
    // Keeps the expected answer beside the text. The break is picked from linha before it is
    // raised, so LF, CR LF and CR take turns, and linha then holds the number of the line just
    // written. A null codigo marks text that must not become a register but still uses up a line
    // number.
    const auto escrever = [&](const QByteArray& l, const char* codigo) {
        x += l;
        x += quebras[linha % 3];
        ++linha;
        if (codigo) esperado.emplace_back(QString::fromLatin1(codigo), linha);
    };
    escrever("|0000|LECD|01012024|31122024|EMPRESA X|12345678000195|", "0000");
    for (int i = 0; i < 60000; ++i) {
        // One register is expected for these three lines, with the number of the first.
        if (i == 30000) {
            escrever("|J800|001|Notas|HASH|{\\rtf1 primeira linha", "J800");
            escrever("segunda linha da nota", nullptr);
            escrever("\\par }|J800FIM|", nullptr);
        }
        if (i % 1000 == 7) escrever("linha solta sem barras", nullptr);
        escrever("|I200|" + QByteArray::number(i) + "|01012024|1234,56|D|historico do lancamento contabil numero " +
                     QByteArray::number(i) + "|",
                 "I200");
    }
    escrever("|9999|0|", "9999");
    // This line comes after 9999, so it is not expected among the registers. It also makes
    // assinado true: what follows the end need not be binary.
    escrever("|I200|depois do fim|", nullptr);
    // Fails if the text ever shrinks to 4 MB or less, so the test cannot quietly lose the size it
    // depends on.
    ASSERT_GT(x.size(), 4 << 20);
    const LeituraSped r = ler_texto(pasta, x);
    // Must be asserted before the walk, because the callback indexes esperado by k without a
    // check.
    ASSERT_EQ(std::size_t(r.total), esperado.size());
    EXPECT_EQ(r.contagem(QStringLiteral("I200")), 60000);
    EXPECT_EQ(r.contagem(QStringLiteral("J800")), 1);
    EXPECT_TRUE(r.assinado);
    std::size_t k = 0;
    bool iguais = true;
    r.percorrer([&](const RegistroSped& reg) {
        if (reg.registro != esperado[k].first || reg.linha != esperado[k].second) iguais = false;
        // 0000 is at k = 0, so I200 number i is at k = i + 1 up to i = 29999. The note takes k =
        // 30001 and shifts the rest by one: at k = 30002 the field must be 30002 - 1 - 1 = 30000.
        if (reg.registro == u"I200" && reg.campos.value(0).toInt() != int(k) - 1 - (k > 30001 ? 1 : 0)) iguais = false;
        // Raised before stopping, so after a mismatch k is its position counted from 1.
        ++k;
        return iguais;
    });
    EXPECT_TRUE(iguais) << "divergiu no registro " << k;
    EXPECT_EQ(k, esperado.size());
}

TEST(LerSped, CodificacaoUtf8OuLatin1) {
    teste::Pasta pasta;
    const QByteArray cabecalho_utf8 = "|0000|LECD|01012024|31122024|LIVRO DI\xC3\x81RIO SA|12345678000195|\r\n";
    const QByteArray corpo = "|I001|0|\r\n|I030|TERMO DE ABERTURA|DI\xC3\x81RIO GERAL|\r\n";
    // A Latin-1 byte far from the start (beyond the first stretch read) makes the file Latin-1.
    QByteArray longe;
    // About 830 KB of plain ASCII separate the valid UTF-8 at the top from the one Latin-1 byte at
    // the end.
    for (int i = 0; i < 20000; ++i) longe += "|I200|" + QByteArray::number(i) + "|01012024|100,00|D|historico|\r\n";
    // The encoding is decided for the whole file: one invalid sequence turns even the valid Á of
    // the header into two Latin-1 characters, Ã and U+0081. Pure ASCII reports Latin-1, and a
    // byte-order mark must not hide the first register. campo is null in the rows that have no
    // I030 line.
    const struct {
        QByteArray conteudo;
        const char* empresa;
        const char* campo;  // field 2 of the I030 line
        bool utf8;
    } casos[] = {
        {cabecalho_utf8 + corpo, "LIVRO DIÁRIO SA", "DIÁRIO GERAL", true},
        {"\xEF\xBB\xBF" + cabecalho_utf8 + corpo, "LIVRO DIÁRIO SA", "DIÁRIO GERAL", true},
        {"|0000|LECD|01012024|31122024|LIVRO DI\xC1RIO SA|12345678000195|\r\n|I001|0|\r\n|I030|X|DI\xC1RIO|\r\n",
         "LIVRO DIÁRIO SA", "DIÁRIO", false},
        {cabecalho_utf8 + corpo + longe + "|I200|fim|JOS\xC9|\r\n", "LIVRO DIÃ\u0081RIO SA", "DIÃ\u0081RIO GERAL", false},
        {"|0000|LECD|01012024|31122024|LIVRO DIARIO SA|12345678000195|\r\n" + corpo.left(10), "LIVRO DIARIO SA", nullptr, false},
        // UTF-8 look-alikes: a surrogate half, an overlong form, a sequence cut by the line end.
        {cabecalho_utf8 + "|I001|\xED\xA0\x80|\r\n", "LIVRO DIÃ\u0081RIO SA", nullptr, false},
        {cabecalho_utf8 + "|I001|\xC0\xAF|\r\n", "LIVRO DIÃ\u0081RIO SA", nullptr, false},
        {cabecalho_utf8 + "|I001|\xC3\r\n\x81|\r\n", "LIVRO DIÃ\u0081RIO SA", nullptr, false},
    };
    for (const auto& c : casos) {
        const LeituraSped r = ler_texto(pasta, c.conteudo);
        EXPECT_EQ(r.utf8, c.utf8) << c.empresa;
        EXPECT_EQ(r.codificacao, c.utf8 ? u"UTF-8" : u"Latin-1 (ISO-8859-1)");
        EXPECT_EQ(r.identificacao.value("empresa"), QString::fromUtf8(c.empresa));
        if (c.campo) {
            // Register 2 is the third one, I030, and value(1) is its second field.
            EXPECT_EQ(r.registro(2).campos.value(1), QString::fromUtf8(c.campo));
        }
    }
    const LeituraSped r = ler_texto(pasta, cabecalho_utf8 + corpo);
    const QString destino = pasta.caminho(QStringLiteral("u.xlsx"));
    planilha_de_sped(r, destino, conferir_sped(r));
    const PastaLida p = ler_xlsx(destino);
    QMap<QString, QString> resumo;
    for (const auto& l : p.abas[0].linhas)
        if (l.size() >= 2) resumo.insert(l[0].texto, l[1].texto);
    EXPECT_EQ(resumo.value("Codificação"), u"UTF-8");
    EXPECT_EQ(resumo.value("Empresa"), u"LIVRO DIÁRIO SA");
    // Row 3 is I030 after the title row, and column 3 is its second field.
    EXPECT_EQ(p.abas[2].linhas[3][3].texto, u"DIÁRIO GERAL");
}

TEST(LerSped, ArquivoQueNaoESpedRecusadoAntesDaConferencia) {
    teste::Pasta pasta;
    // The archive contains SPED text, which shows that it is refused for being an archive and is
    // not opened to look inside.
    QByteArray zip;
    {
        const QString z = pasta.caminho(QStringLiteral("x.zip"));
        teste::criar_zip(z, {{QStringLiteral("sped.txt"), "|0000|017|0|01012024|31012024|X|1|\r\n|9999|1|\r\n"}});
        QFile f(z);
        f.open(QIODevice::ReadOnly);
        zip = f.readAll();
    }
    // The text samples have bars too, so bars alone do not make a SPED. The sample with NUL bytes
    // gives its length, 20, because the literal alone would end at the first NUL.
    const struct {
        QByteArray conteudo;
        const char* parece;
    } casos[] = {
        {"%PDF-1.7\n1 0 obj <</Type /Catalog|x|y|>>\n%%EOF\n", "um PDF"},
        {zip, "um arquivo compactado (.zip) ou um documento do Office"},
        {"<?xml version=\"1.0\"?>\n<nfeProc>|0000|x|</nfeProc>\n", "um XML ou HTML"},
        {QByteArray("|C100|x|\0\0\0|C170|y|\n", 20), "um arquivo binário, não de texto"},
    };
    for (const auto& c : casos) {
        const QString arquivo = pasta.escrever(QStringLiteral("s.txt"), c.conteudo);
        // Both entry points must refuse with the same message; the comparison gets the wrong file
        // on both sides.
        for (bool comparar : {false, true}) {
            try {
                if (comparar) _executar_sped_comparacao(arquivo, arquivo, pasta.caminho(QStringLiteral("c.xlsx")));
                else _executar_sped(arquivo, pasta.caminho(QStringLiteral("s.xlsx")), true);
                // Not fatal, so the remaining samples still run.
                ADD_FAILURE() << c.parece;
            } catch (const Erro& e) {
                EXPECT_EQ(e.mensagem(), QStringLiteral("Este arquivo não é um SPED: parece %1.\n\nO SPED é um arquivo de texto "
                                                       "com campos separados por | — confira se é esse o arquivo.")
                                            .arg(QString::fromUtf8(c.parece)));
            }
        }
    }
}

TEST(LerSped, LinhaGiganteDanificadaEIgnorada) {
    // A line longer than any register is skipped whole, whatever its size, and the
    // line numbers after it stay right. 16 MB - 1 puts its CR at the end of a read.
    teste::Pasta pasta;
    for (const char* quebra : {"\r\n", "\r", "\n"}) {
        QByteArray x = "|0000|LECD|01012024|31122024|EMPRESA X|12345678000195|\r\n";
        x += "|I200|";
        x += QByteArray(int((std::size_t(16) << 20) - 1 - 6), 'x');
        x += quebra;
        x += "|I001|0|\r\n|9999|3|\r\n";
        const LeituraSped r = ler_texto(pasta, x);
        ASSERT_EQ(r.total, 3) << quebra;
        // The damaged line is left out of total, where 0000, I001 and 9999 remain, but it keeps
        // its number, 2.
        EXPECT_EQ(r.linhas_danificadas, std::vector<std::int64_t>{2});
        EXPECT_EQ(r.registros[1].linha, 3u);
        EXPECT_EQ(r.registro(1).registro, u"I001");
        const ConferenciaSped c = conferir_sped(r);
        ASSERT_FALSE(c.problemas.isEmpty());
        EXPECT_EQ(c.problemas.front(), u"Linha 2 danificada: mais de 8 MB sem quebra de linha (nenhum registro do SPED é tão "
                                       "longo); não foi lida");
    }
    // The damaged line is the last one.
    const LeituraSped r = ler_texto(pasta, "|0000|LECD|01012024|31122024|EMPRESA X|1|\r\n|I200|" +
                                               QByteArray(int(std::size_t(9) << 20), 'y'));
    // 9 MB is past the 8 MB of the message above. No break follows, so the end of the file has to
    // close the damaged line for it to be reported.
    EXPECT_EQ(r.total, 1);
    EXPECT_EQ(r.linhas_danificadas, std::vector<std::int64_t>{2});
}

namespace {

void comparar_leituras(const LeituraSped& a, const LeituraSped& b, int trechos) {
    // An ASSERT here leaves this helper, not the test that called it. Sizes come first because the
    // loop indexes both vectors together, and trechos goes into the messages to show which split
    // failed.
    ASSERT_EQ(a.registros.size(), b.registros.size()) << trechos;
    for (std::size_t i = 0; i < a.registros.size(); ++i) {
        const PosicaoSped &x = a.registros[i], &y = b.registros[i];
        ASSERT_TRUE(x.inicio == y.inicio && x.tamanho == y.tamanho && x.linha == y.linha && x.codigo == y.codigo)
            << trechos << " registro " << i;
    }
    EXPECT_EQ(a.total, b.total);
    ASSERT_EQ(a.blocos.size(), b.blocos.size());
    for (std::size_t i = 0; i < a.blocos.size(); ++i) {
        EXPECT_EQ(a.blocos[i].bloco, b.blocos[i].bloco);
        EXPECT_EQ(a.blocos[i].registros, b.blocos[i].registros) << trechos;
    }
    EXPECT_EQ(a.codigos, b.codigos);
    EXPECT_EQ(a.primeiro_campo, b.primeiro_campo);
    EXPECT_EQ(a.declaracoes_9900, b.declaracoes_9900);
    EXPECT_EQ(a.identificacao, b.identificacao);
    EXPECT_EQ(a.max_campos, b.max_campos);
    EXPECT_EQ(a.notas_j800, b.notas_j800);
    EXPECT_EQ(a.assinado, b.assinado);
    EXPECT_EQ(a.utf8, b.utf8);
    EXPECT_EQ(a.linhas_danificadas, b.linhas_danificadas);
    // Compares the outcome besides the parts: the same problems in the same order.
    EXPECT_EQ(conferir_sped(a).problemas, conferir_sped(b).problemas);
}

}  // namespace

TEST(LerSped, TrechosEmParaleloLeemOMesmoQueUmaPassada) {
    // The file split in any number of stretches gives the same reading: codes first
    // seen late, every kind of break, J800 notes over several lines (one may straddle
    // a stretch's end), text in UTF-8 or not, a damaged line, the end at 9999.
    teste::Pasta pasta;
    const char* quebras[] = {"\n", "\r\n", "\r"};
    // Variant 0 is the base text, 1 adds a Latin-1 byte near the end, 2 a line of more than 8 MB,
    // and 3 a note of about 5000 lines.
    for (int variante = 0; variante < 4; ++variante) {
        QByteArray x = "|0000|LECD|01012024|31122024|EMPRESA \xC3\x89 UTF|12345678000195|\r\n|0001|0|\n";
        int k = 0;
        for (int i = 0; i < 3000; ++i) {
            x += "|I200|" + QByteArray::number(i) + "|01012024|100,00|D|hist\xC3\xb3rico " + QByteArray::number(i) + "|";
            x += quebras[k++ % 3];
            if (i % 97 == 5) x += "linha solta\n";
            if (variante == 3 && i == 1500) {
                // A long note: most splits fall inside it.
                x += "|J800|longa|Notas|{\\rtf1\r\n";
                for (int j = 0; j < 5000; ++j) x += "linha " + QByteArray::number(j) + " da nota com | barras | soltas\n";
                x += "}|J800FIM|\r\n";
            }
            // True six times, from i = 499 to 2999. Each time brings a short note and a new code,
            // K100 to K105, so later stretches meet codes that the first ones did not.
            if (i % 500 == 499) {
                x += "|J800|" + QByteArray::number(i) + "|Notas|{\\rtf1 come\xC3\xa7o\r\nmeio da nota\n\\par }|J800FIM|\r\n";
                x += "|K" + QByteArray::number(100 + i / 500) + "|novo codigo|\n";
            }
        }
        if (variante == 1) x += "|I300|JOS\xC9|\r\n";  // one Latin-1 byte: the whole file is Latin-1
        if (variante == 2) x += "|I300|" + QByteArray(int(std::size_t(9) << 20), 'z') + "\r\n";
        // After the first 9999 come a register look-alike and a second 9999. What a stretch finds
        // beyond the first 9999 has to be thrown away, so the partial results cannot just be added
        // up.
        x += "|I990|3000|\r\n|9900|I200|3000|\r\n|9999|5|\r\nSBRCAAAAassinatura\x01\x02|I200|x|\n|9999|1|\n";
        const QString arquivo = pasta.escrever(QStringLiteral("t.txt"), x);
        // The reading in one stretch is the reference for the splits below.
        const LeituraSped uma = _ler_sped_em_trechos(arquivo, 1);
        EXPECT_EQ(uma.utf8, variante != 1);
        EXPECT_TRUE(uma.assinado);
        // Six notes from the loop, and the long one in variant 3.
        EXPECT_EQ(uma.notas_j800, variante == 3 ? 7 : 6);
        for (int trechos : {2, 3, 5, 8, 16, 64}) comparar_leituras(uma, _ler_sped_em_trechos(arquivo, trechos), trechos);
    }
}

// The "Registros" sheet, written straight from the file's bytes, has the cells the
// registers read back give through the ordinary row writer: XML-special and control
// characters, Latin-1 and UTF-8 text, a note over several lines, and only the first
// 50,000 registers.
TEST(PlanilhaDeSped, RegistrosTemAsCelulasDosRegistrosLidos) {
    teste::Pasta pasta;
    // _x0041_ has the form an .xlsx uses for an escaped character and would read back as A if
    // written raw. EF BB BF is in the middle of the file, where it is text and not a byte-order
    // mark.
    const QByteArray estranhos = "|C100|<&>\"'| inicio|fim |a\tb|_x0041_|c\x01trl|\x0b||x||\r\n"
                                 "| C170 |1|\xC1GIL \xA0|\xEF\xBB\xBF|\r\n"
                                 "|J800|001|Nota|{\\rtf1 linha 1\r\n\\par linha 2 & <fim>\r\n\\par }|J800FIM|\r\n";
    QByteArray muitos;
    for (int i = 0; i < 50010; ++i) muitos += "|C170|" + QByteArray::number(i) + "|PRD|PECA|1|UN|205,76|\r\n";
    const QByteArray utf8 = "|0000|LECD|01012024|31122024|LIVRO DI\xC3\x81RIO SA|12345678000195|\r\n"
                            "|I030|DI\xC3\x81RIO & <GERAL>| \xE2\x82\xAC |\r\n";
    QByteArray estranhos_utf8 = estranhos;
    // The same two characters in UTF-8; a leftover C1 byte would turn the whole file into Latin-1.
    estranhos_utf8.replace("\xC1GIL \xA0", "\xC3\x81GIL \xC2\xA0");
    const QByteArray cabecalho = "|0000|017|0|01012024|31012024|EMPRESA X|12345678000195||SP|\r\n";
    // The third case has 50010 lines plus 0000 and 9999, 50012 registers, which passes the limit
    // of the sheet.
    const std::pair<QByteArray, bool> casos[] = {{cabecalho + estranhos + "|9999|5|\r\n", false},
                                                 {utf8 + estranhos_utf8 + "|9999|5|\r\n", true},
                                                 {cabecalho + muitos + "|9999|50012|\r\n", false}};
    for (const auto& [conteudo, em_utf8] : casos) {
        const LeituraSped r = ler_texto(pasta, conteudo);
        SCOPED_TRACE(r.total);
        EXPECT_EQ(r.utf8, em_utf8);
        const QString destino = pasta.caminho(QStringLiteral("s.xlsx")), referencia = pasta.caminho(QStringLiteral("r.xlsx"));
        planilha_de_sped(r, destino, conferir_sped(r));
        {
            // The inner block ends the life of the writer before the file is read back.
            Planilha p(referencia, true);
            Aba& aba = p.aba(QStringLiteral("Registros"));
            QStringList cab{QStringLiteral("Linha"), QStringLiteral("Registro")};
            // Titles stop at 30 fields, and so do the rows below.
            for (int i = 1; i <= std::min(r.max_campos, 30); ++i) cab << QStringLiteral("Campo %1").arg(i);
            aba.cabecalho(cab);
            std::size_t escritos = 0;
            r.percorrer([&](const RegistroSped& x) {
                std::vector<Celula> c{std::int64_t(x.linha), x.registro};
                for (qsizetype i = 0; i < std::min<qsizetype>(x.campos.size(), 30); ++i) c.emplace_back(x.campos.at(i));
                aba.linha(c);
                // False on the 50000th row, which ends the walk where the sheet stops.
                return ++escritos < 50000;
            });
            p.salvar();
        }
        const AbaLida feita = ler_xlsx(destino).abas.at(2), esperada = ler_xlsx(referencia).abas.at(0);
        EXPECT_EQ(feita.nome, u"Registros");
        // The 1 is the title row: 50012 registers give 50001 rows.
        ASSERT_EQ(feita.linhas.size(), std::min<std::size_t>(std::size_t(r.total), 50000) + 1);
        ASSERT_EQ(feita.linhas.size(), esperada.linhas.size());
        for (std::size_t l = 0; l < feita.linhas.size(); ++l) {
            ASSERT_EQ(feita.linhas[l].size(), esperada.linhas[l].size()) << l;
            for (std::size_t c = 0; c < feita.linhas[l].size(); ++c) {
                EXPECT_EQ(int(feita.linhas[l][c].tipo), int(esperada.linhas[l][c].tipo)) << l << ":" << c;
                EXPECT_EQ(feita.linhas[l][c].texto, esperada.linhas[l][c].texto) << l << ":" << c;
            }
        }
        // The last row has index size - 1 and the titles take one, so its register is at size - 2:
        // 50001 rows lead to register 49999. This ties the sheet to the reading itself, besides
        // the reference.
        EXPECT_EQ(feita.linhas.back()[0].numero, r.registros[feita.linhas.size() - 2].linha);
    }
}
