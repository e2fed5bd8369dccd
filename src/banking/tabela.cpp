/*
 * Loads a table into rows of typed cells from either delimited text or a workbook, with helpers to
 * skip blank rows and print a cell.
 */
#include "banking/tabela.h"

#include "comum/arquivos.h"
#include "comum/csv.h"
#include "comum/erro.h"
#include "comum/texto.h"

namespace arquedoc {

std::vector<LinhaTabela> ler_tabela(const QString& caminho) {
    std::vector<LinhaTabela> r;
    if (tem_extensao(caminho, QStringLiteral(".csv")) || tem_extensao(caminho, QStringLiteral(".txt"))) {
        QByteArray bytes = ler_arquivo(caminho, LIMITE_TEXTO_INTEIRO);
        // The byte order mark is not data, so it goes before decoding and cannot end up in the
        // first cell.
        if (bytes.startsWith("\xEF\xBB\xBF")) bytes.remove(0, 3);
        const QString texto = decodificar_texto(bytes);
        for (const QStringList& l : ler_linhas_csv(texto, separador_csv(texto))) {
            LinhaTabela linha;
            for (const QString& t : l) {
                CelulaLida c;
                // Text files yield only these two types; a date in them stays text.
                c.tipo = t.isEmpty() ? CelulaLida::Tipo::Vazia : CelulaLida::Tipo::Texto;
                c.texto = t;
                linha.push_back(std::move(c));
            }
            r.push_back(std::move(linha));
        }
        return r;
    }
    PastaLida p = ler_xlsx(caminho);
    if (p.abas.empty()) return r;
    // An active index outside the list falls back to the first sheet.
    const int ativa = p.ativa >= 0 && p.ativa < int(p.abas.size()) ? p.ativa : 0;
    return std::move(p.abas[size_t(ativa)].linhas);
}

bool linha_vazia(const LinhaTabela& linha) {
    for (const CelulaLida& c : linha)
        if (c.tipo != CelulaLida::Tipo::Vazia && !c.texto.trimmed().isEmpty()) return false;
    return true;
}

QString texto_da_celula(const CelulaLida& c) {
    // Date cells are formatted from their value, dropping the time.
    if (c.tipo == CelulaLida::Tipo::Data) return c.data.date().toString(QStringLiteral("dd/MM/yyyy"));
    return c.texto;
}

}  // namespace arquedoc
