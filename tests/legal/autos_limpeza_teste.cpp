// Cleaning scanned case-file pages: frames, stamps, folios, paragraphs, filing titles.
#include "legal/limpeza_pagina.h"

#include <gtest/gtest.h>

#include <ostream>

// Feeds short, made-up page texts to the page cleaning functions and compares what comes back with
// exact lines, counts and scores. The frame tests work in two steps: _linhas_repetidas looks at
// the whole set of pages and returns the repeated lines in a reduced form, then _limpar_pagina
// takes that list and strips one page. _juntar_paragrafos comes after the cleaning and rebuilds
// paragraphs from the lines left. The stamp, folio, title and quality functions are also called
// directly on small inputs. Generated body lines must never pass for frames, or the expected line
// counts would no longer hold.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

using namespace arquedoc;

namespace {

// Content lines that never repeat: page p, line i.
QString conteudo(int p, int i) {
    static const char* const palavras[] = {"contrato", "locação", "imóvel", "aluguel", "fiador", "multa", "reajuste",
                                           "vistoria", "chaves", "despejo", "cobrança", "parcela", "juros", "recibo",
                                           "garantia", "benfeitoria", "rescisão", "notificação", "depósito", "índice"};
    QString s;
    // Unsigned arithmetic wraps by definition, so a large product is harmless. With i below 1000
    // the value p * 1000 + i differs for each pair, and an odd multiplier keeps different seeds
    // different.
    unsigned x = unsigned(p * 1000 + i) * 2654435761u;
    for (int k = 0; k < 9; ++k) {
        x = x * 1103515245u + 12345u;
        // Picks the word from bit 16 upwards, because the low bits of this kind of generator
        // repeat after a few steps.
        s += QString::fromUtf8(palavras[(x >> 16) % 20]) + QChar(' ');
    }
    // The page and line numbers close the sentence, so two lines differ even if they drew the same
    // nine words.
    return s + QStringLiteral("nos termos da cláusula %1 do item %2.").arg(p + 1).arg(i + 1);
}

TEST(LimpezaPagina, CabecalhoLidoDeFormasDiferentesViraUmSoGrupo) {
    // Each reading is on 4 of the 12 pages; only as one group do they cover all 12. The expected
    // form, poderjudiciário, is lowercase, without the space and with its accent.
    const QStringList variantes = {"PODER JUDICIÁRIO", "PODER JUDICIDOA", "PODER JUDICIARID"};
    QStringList paginas;
    for (int p = 0; p < 12; ++p) {
        QStringList l{variantes[p % 3], QStringLiteral("Foro Central Cível — %1ª Vara").arg(p % 2 + 1)};
        for (int i = 0; i < 10; ++i) l << conteudo(p, i);
        paginas << l.join('\n');
    }
    const QStringList molduras = _linhas_repetidas(paginas);
    EXPECT_TRUE(molduras.contains(QStringLiteral("poderjudiciário"))) << molduras.join('|').toStdString();
    for (int p = 0; p < 12; ++p) {
        const QStringList limpas = _limpar_pagina(paginas[p], molduras);
        EXPECT_FALSE(limpas.join('\n').contains(QStringLiteral("PODER"))) << p;
        // Ten is the number of body lines, so both header lines must go and no content may go with
        // them.
        EXPECT_EQ(limpas.size(), 10) << limpas.join('\n').toStdString();
    }
    // By its wording alone, on one page, without repeating anywhere.
    EXPECT_TRUE(_limpar_pagina(QStringLiteral("Poder Judiciário\n") + conteudo(1, 1), QStringList{}).size() == 1);
}

TEST(LimpezaPagina, LimiarExigeOcorrenciasSemelhantesNaProporcaoDasPaginas) {
    // A header read differently on every page (no two alike), present on n of 100 pages.
    const QString cabecalho = QStringLiteral("tribunal regional federal da terceira regiao secao judiciaria");
    auto paginas_com = [&](int n) {
        QStringList paginas;
        for (int p = 0; p < 100; ++p) {
            QStringList l;
            if (p < n) {
                QString v = cabecalho;
                // Stays below 50 in a header of 61 characters, and index 49 is a letter, so the
                // search for a letter below ends inside the string.
                int pos = p % 50;
                while (v[pos] == QChar(' ')) ++pos;
                // Pages 10 and 60 damage the same position, and the two letters, neither of them
                // in the header, keep their readings apart.
                v[pos] = p < 50 ? QChar('x') : QChar('y');
                l << v;
            }
            for (int i = 0; i < 10; ++i) l << conteudo(p, i);
            paginas << l.join('\n');
        }
        return paginas;
    };
    // Each threshold is tried on both sides of its edge. Of 100 pages, 0.85 needs 85: a header on
    // 85 is a frame, on 84 it is not. The limit itself counts as enough.
    const struct {
        double limiar;
        int n;
        bool moldura;
    } casos[] = {{0.85, 85, true}, {0.85, 84, false}, {0.4, 40, true}, {0.4, 39, false}};
    for (const auto& c : casos) {
        const QStringList m = _linhas_repetidas(paginas_com(c.n), c.limiar);
        // The undamaged header is on none of the pages, so a true here comes from likeness to a
        // damaged reading and not from equality.
        EXPECT_EQ(_eh_moldura(cabecalho, m), c.moldura) << c.limiar << " " << c.n << " " << m.join('|').toStdString();
    }
}

TEST(LimpezaPagina, PaginaCurtaNaoViraMolduraDeSiMesma) {
    // Taken twice (first five and last five), the lines of a short page made groups of
    // two members: a one-page file lost all its text.
    const QString curta = QStringLiteral("CONTESTAÇÃO\nO réu vem apresentar a sua defesa contra\no pedido do autor.\nfls. 12");
    EXPECT_TRUE(_linhas_repetidas({curta}).isEmpty());
    EXPECT_TRUE(_linhas_repetidas({curta, conteudo(3, 3)}).isEmpty());
    // Two identical pages are real repetition: three of the four lines come back as frames,
    // against none for the single page above.
    EXPECT_EQ(_linhas_repetidas({curta, curta}).size(), 3);
}

TEST(LimpezaPagina, AgrupamentoIgualComUmOuVariosNucleos) {
    QStringList paginas;
    for (int p = 0; p < 60; ++p) {
        // The header has 42 characters, so p % 40 stays inside it. Pages 40 to 59 repeat the
        // damage of pages 0 to 19.
        QStringList l{QStringLiteral("TRIBUNAL DE JUSTIÇA DO ESTADO DE SÃO PAULO").replace(p % 40, 1, QChar('#')),
                      QStringLiteral("Este documento é cópia do original assinado digitalmente por %1").arg(p)};
        // Body text comes back every 17 pages, so a line is shared by at most 4 of the 60 pages,
        // far below the 0.6 threshold.
        for (int i = 0; i < 12; ++i) l << conteudo(p % 17, i);
        paginas << l.join('\n');
    }
    const QStringList um = _linhas_repetidas(paginas, 0.6, 5, 1);
    // Without this check, two empty lists would satisfy the comparison below. That comparison
    // covers the order of the entries too, so grouping must not depend on how the work was shared
    // out.
    EXPECT_FALSE(um.isEmpty());
    for (int t : {2, 3, 8}) EXPECT_EQ(_linhas_repetidas(paginas, 0.6, 5, t), um) << t;
}

TEST(LimpezaPagina, CarimboInvertidoColadoSaiComAsPalavrasNeutrasVizinhas) {
    // Four reversed words end the line. The number and the full stop next to them go as well, so
    // "fls. 12" is cut down to "fls", while the ordinary words before it stay.
    EXPECT_EQ(_remover_carimbo_invertido(
                  QStringLiteral("O réu juntou o contrato, conforme a decisão de fls. 12 etnemlatigid odanissa otnemucod etsE")),
              QStringLiteral("O réu juntou o contrato, conforme a decisão de fls"));
    // A short line of backwards words only is dropped; one with a normal word stays.
    EXPECT_EQ(_remover_carimbo_invertido(QStringLiteral("PJSTW 1234567 odanissa")), QString());
    // One reversed word is not enough evidence when an ordinary word stands beside it.
    EXPECT_EQ(_remover_carimbo_invertido(QStringLiteral("processo odanissa")), QStringLiteral("processo odanissa"));
    // The stamp's own marker needs a single backwards word to drop the run.
    EXPECT_EQ(_remover_carimbo_invertido(QStringLiteral("A autora requer o prosseguimento do processo rb.suj.psjt.jase")),
              QStringLiteral("A autora requer o prosseguimento do processo"));
}

TEST(LimpezaPagina, LinhaSemCarimboVoltaIntactaComPontoEHifen) {
    // Lines of five words or more used to lose a final "." or "-" even with nothing
    // of the stamp in them, breaking paragraph ends and word joins.
    for (const QString& l : {QStringLiteral("Ante o exposto, requer a citação do réu."),
                             QStringLiteral("O exequente requer o prosseguimento contra a execu-"),
                             QStringLiteral("- item de uma lista com cinco palavras -"),
                             QStringLiteral("Valor | da | causa | R$ 10,00 |")})
        EXPECT_EQ(_remover_carimbo_invertido(l), l);
    const QStringList linhas = _limpar_pagina(QStringLiteral("O exequente requer o prosseguimento contra a execu-\n"
                                                             "ção fiscal movida em face do devedor.\n"
                                                             "Ante o exposto, requer a citação.\n"
                                                             "a) do réu, por carta;\n"),
                                              QStringList{});
    // Four lines give three paragraphs. The final hyphen joins "execu-" and "ção" without a space,
    // which works only if cleaning left the hyphen in place; the full stop ends the next one, and
    // "a)" opens its own.
    EXPECT_EQ(_juntar_paragrafos(linhas),
              (QStringList{"O exequente requer o prosseguimento contra a execução fiscal movida em face do devedor.",
                           "Ante o exposto, requer a citação.", "a) do réu, por carta;"}));
}

TEST(LimpezaPagina, RedacaoDeTribunalSoEmLinhaCurta) {
    const struct {
        const char* linha;
        bool moldura;
    } casos[] = {
        {"TRIBUNAL DE JUSTIÇA DO ESTADO DE SÃO PAULO", true},
        {"3ª Vara Cível do Foro Central", true},
        {"Juizado Especial Cível", true},
        {"Protocolo: 2024.000123", true},
        {"Rua Conselheiro Furtado, 123 - CEP 01511-000", true},
        {"Oitava Câmara", false},
        // Content that quotes the court: longer than 90 characters, it stays.
        {"O autor ajuizou a ação perante o Tribunal de Justiça do Estado de São Paulo, que reconheceu a competência.", false},
        {"A audiência foi remarcada pela 3ª Vara Cível, que determinou a intimação das partes por seus advogados.", false},
        {"Os autos foram remetidos ao Juizado Especial Cível, porque o valor da causa não passa de quarenta salários.", false},
        {"Consta do termo o número do protocolo: 2024.000123, lançado pela serventia no mesmo dia da distribuição.", false},
        {"A ré reside na Rua Conselheiro Furtado, 123, CEP 01511-000, onde foi citada pessoalmente pelo oficial de justiça.", false},
    };
    // The table pairs short headings with sentences that contain the same wording, so a rule based
    // on the words alone would fail the second group.
    for (const auto& c : casos) EXPECT_EQ(_eh_moldura_institucional(QString::fromUtf8(c.linha)), c.moldura) << c.linha;
    LinhasRemovidas removidas;
    const QStringList l = _limpar_pagina(QString::fromUtf8(casos[0].linha) + '\n' + QString::fromUtf8(casos[6].linha) +
                                             '\n' + QString::fromUtf8(casos[1].linha),
                                         Molduras(), true, &removidas);
    EXPECT_EQ(l, QStringList{QString::fromUtf8(casos[6].linha)});
    // Rows 0 and 1 are removed and counted; row 6, placed between them, is the one line kept. The
    // frame list is empty, so the wording alone decided.
    EXPECT_EQ(removidas.redacao, 2);
}

TEST(LimpezaPagina, NumerosSoltosAvisosEFolhaNoFim) {
    LinhasRemovidas r;
    const QStringList l = _limpar_pagina(QStringLiteral("12/05/2020\n- 3 -\n-3-\n"
                                                        "Documento assinado digitalmente conforme MP 2.200-2\n"
                                                        "Junta o comprovante, conforme documento fls. 45\n"),
                                         Molduras(), true, &r);
    EXPECT_EQ(l, QStringList{"Junta o comprovante, conforme documento"});
    // The date, "- 3 -" and "-3-" are the three. The signature notice adds one to either of the
    // two counters summed below, and cutting "fls. 45" off the content line adds to none of these.
    EXPECT_EQ(r.numeros, 3);
    EXPECT_EQ(r.avisos + r.redacao, 1);
}

TEST(LimpezaPagina, ParagrafosListasEContinuacoes) {
    EXPECT_EQ(_juntar_paragrafos({"processo de execu-", "ção fiscal"}), QStringList{"processo de execução fiscal"});
    EXPECT_EQ(_juntar_paragrafos({"requer a citação.", "a) do réu"}), (QStringList{"requer a citação.", "a) do réu"}));
    EXPECT_EQ(_juntar_paragrafos({"requer a", "citação do réu"}), QStringList{"requer a citação do réu"});
    // List marks such as "II -", "(i)" and "1." open a paragraph even after a line that ended one.
    // A closing quotation mark does not end a sentence, so "e mais" joins it.
    EXPECT_EQ(_juntar_paragrafos({"Dos fatos:", "II - Do direito.", "(i) item;", "1. um.", "“Citação”", "e mais"}),
              (QStringList{"Dos fatos:", "II - Do direito.", "(i) item;", "1. um.", "“Citação” e mais"}));
    EXPECT_TRUE(_juntar_paragrafos({}).isEmpty());
}

TEST(LimpezaPagina, FolhaDoCarimbo) {
    EXPECT_EQ(_numero_da_folha(QStringLiteral("texto\nfls. 17\n"), 3), 17);
    // The second argument is returned when no usable mark is found. Folio 0 is refused and the
    // search goes on to the next mark, giving 25 and not the fallback 3.
    EXPECT_EQ(_numero_da_folha(QStringLiteral("Fls: 0\nFL. 25"), 3), 25);
    EXPECT_EQ(_numero_da_folha(QStringLiteral("sem marca"), 3), 3);
    // Six digits are too many for a folio, so the next mark is used.
    EXPECT_EQ(_numero_da_folha(QStringLiteral("fls. 123456 e fls. 40"), 3), 40);
    EXPECT_EQ(_numero_da_folha(QStringLiteral("fis. 17"), 3), 17);  // as the OCR reads the stamp
    EXPECT_EQ(_numero_da_folha(QStringLiteral("os perfis 45 e 46"), 3), 3);
    // Cleaning is more lenient than the folio reader: it removes "fis. 18" alone or at the end of
    // a line, though that spelling gives no folio number. The end of "perfis 45" is part of a word
    // and stays.
    EXPECT_EQ(_limpar_pagina(QStringLiteral("Constam os perfis 45\nJunta o recibo fis. 18\nfis. 18"), QStringList{}),
              (QStringList{"Constam os perfis 45", "Junta o recibo"}));
}

TEST(LimpezaPagina, TituloDaPeca) {
    const struct {
        QStringList linhas;
        // An empty optional means no filing starts on the page, which is different from an empty
        // title.
        std::optional<QString> titulo;
    } casos[] = {
        {{"CONTESTAÇÃO"}, QStringLiteral("Contestação")},
        {{"EXCELENTÍSSIMO SENHOR DOUTOR JUIZ DE DIREITO"}, QStringLiteral("Petição")},
        {{"texto qualquer", "ATA DE AUDIÊNCIA DE CONCILIAÇÃO"}, QStringLiteral("Ata De Audiência")},
        {{"SENTENÇA"}, QStringLiteral("Sentença")},
        // The table's order decides: the plain title comes first.
        {{"CERTIDAO DE PUBLICACAO"}, QStringLiteral("Certidão")},
        {{"TERMO DE JUNTADA"}, QStringLiteral("Termo De Juntada")},
        // Inside a line of capitals, found by the window search.
        {{"AUTOS 1234 — CONTESTAÇÃO COM PEDIDO CONTRAPOSTO"}, QStringLiteral("Contestação")},
        {{"Autos 1234 — contestação com pedido contraposto e outras coisas mais"}, std::nullopt},
        {{"o locatário deixou de pagar os aluguéis previstos no contrato celebrado entre as partes em março"}, std::nullopt},
        {{"12/05/2020", "---"}, std::nullopt},
    };
    // Titles come back in a fixed spelling, whatever the page had: "CERTIDAO" gains its accent,
    // and the words after "ATA DE AUDIÊNCIA" are dropped.
    for (const auto& c : casos) EXPECT_EQ(_detectar_peca(c.linhas), c.titulo) << c.linhas.join('|').toStdString();
}

TEST(LimpezaPagina, QualidadeDoTexto) {
    const QualidadeTexto boa = _qualidade_do_texto(QStringLiteral("O autor requer a citação do réu para contestar."));
    // Nine words are written, but the single letters "O" and "a" are not counted.
    EXPECT_EQ(boa.palavras, 7);
    EXPECT_EQ(boa.nota, 100.0);
    const QualidadeTexto ruim = _qualidade_do_texto(QStringLiteral("xrtpq aaab cDe ok PALAVRAOLONGA bom"));
    EXPECT_EQ(ruim.palavras, 6);
    // Matches 2 good words out of 6, rounded to one decimal; the exact comparison depends on that
    // rounding.
    EXPECT_EQ(ruim.nota, 33.3);
    // With no words to count the score is 0, with no division by zero.
    EXPECT_EQ(_qualidade_do_texto(QStringLiteral("1 2 3")).nota, 0.0);
    EXPECT_TRUE(_texto_espelhado(QStringLiteral("otnemucod od aiapóc é etse e sotua sod")));
    EXPECT_FALSE(_texto_espelhado(QStringLiteral("este é o texto dos autos do processo")));
}

}  // namespace
