#include "banking/tabela.h"

#include "comum/arquivos.h"
#include "comum/erro.h"
#include "comum/texto.h"

namespace arquedoc {

std::vector<QStringList> dividir_csv(const QString& texto, QChar sep) {
    std::vector<QStringList> linhas;
    QStringList atual;
    QString campo;
    bool aspas = false, algo = false;
    for (qsizetype i = 0; i < texto.size(); ++i) {
        const QChar c = texto.at(i);
        if (aspas) {
            if (c == QChar('"')) {
                if (i + 1 < texto.size() && texto.at(i + 1) == QChar('"')) {
                    campo += c;
                    ++i;
                } else {
                    aspas = false;
                }
            } else {
                campo += c;
            }
            continue;
        }
        if (c == QChar('"')) {
            aspas = true;
            algo = true;
        } else if (c == sep) {
            atual << campo;
            campo.clear();
            algo = true;
        } else if (c == QChar('\n') || c == QChar('\r')) {
            if (c == QChar('\r') && i + 1 < texto.size() && texto.at(i + 1) == QChar('\n')) ++i;
            atual << campo;
            linhas.push_back(atual);
            atual.clear();
            campo.clear();
            algo = false;
        } else {
            campo += c;
            algo = true;
        }
    }
    if (algo || !campo.isEmpty() || !atual.isEmpty()) {
        atual << campo;
        linhas.push_back(atual);
    }
    return linhas;
}

std::vector<LinhaTabela> ler_tabela(const QString& caminho, int amostra) {
    std::vector<LinhaTabela> r;
    if (tem_extensao(caminho, QStringLiteral(".csv")) || tem_extensao(caminho, QStringLiteral(".txt"))) {
        QByteArray bytes = ler_arquivo(caminho, LIMITE_TEXTO_INTEIRO);
        if (bytes.startsWith("\xEF\xBB\xBF")) bytes.remove(0, 3);
        const QString texto = decodificar_texto(bytes);
        const QString inicio = texto.left(amostra);
        const QChar sep = inicio.count(QChar(';')) > inicio.count(QChar(',')) ? QChar(';') : QChar(',');
        for (const QStringList& l : dividir_csv(texto, sep)) {
            LinhaTabela linha;
            for (const QString& t : l) {
                CelulaLida c;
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
    const int ativa = p.ativa >= 0 && p.ativa < int(p.abas.size()) ? p.ativa : 0;
    return std::move(p.abas[size_t(ativa)].linhas);
}

bool linha_vazia(const LinhaTabela& linha) {
    for (const CelulaLida& c : linha)
        if (c.tipo != CelulaLida::Tipo::Vazia && !c.texto.trimmed().isEmpty()) return false;
    return true;
}

QString texto_da_celula(const CelulaLida& c) {
    if (c.tipo == CelulaLida::Tipo::Data) return c.data.date().toString(QStringLiteral("dd/MM/yyyy"));
    return c.texto;
}

}  // namespace arquedoc
