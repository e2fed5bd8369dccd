#pragma once
// Bailiff certificates: the facts of a service attempt (date, form, who received it,
// where, the bailiff) read out of PDFs, kept in the register "certidoes_oficial" without
// duplicates, and the whole register written to a spreadsheet. The deadline to answer
// is never computed.
#include "comum/progresso.h"

#include <QString>
#include <QStringList>
#include <vector>

namespace arquedoc {

struct FormaDeCitacao {
    const char* forma;
    std::vector<const char*> marcas;  // looked for in the lower-cased text
};
// In the order they are tried.
extern const std::vector<FormaDeCitacao> FORMAS_DE_CITACAO;

struct CertidaoOficial {
    QString arquivo, caminho, processo, forma, data, recebeu, citando, endereco, oficial;
    bool cumprida = false;
    QString teor, hash;
};

// Whether the text says the service failed ("não encontrado", "não foi localizada",
// "diligência negativa", "deixei de citar"...): such a certificate is never a service done.
bool _tem_marca_negativa(const QString& texto_minusculo);

// The certificate record of the text of one certificate (white space already any).
CertidaoOficial _ler_texto_certidao(const QString& texto);

CertidaoOficial ler_certidao_oficial(const QString& caminho, const Progresso& progresso = {});

struct RegistroCertidoes {
    int acrescentadas = 0;
    int repetidas = 0;
    int total = 0;
};
// Adds the records whose fingerprint is not registered yet (a file given twice in one
// run counts once).
RegistroCertidoes registrar_certidoes_oficial(const std::vector<CertidaoOficial>& lista);

// The whole register as an .xlsx; returns destino.
QString planilha_certidoes_oficial(const QString& destino);

struct ResultadoCertidoesOficial {
    int acrescentadas = 0;
    int repetidas = 0;
    int total = 0;
    QStringList falhas;                  // "nome.pdf: mensagem"
    std::vector<CertidaoOficial> lidas;  // read in this run, repeated ones included
    QString arquivo;
};

ResultadoCertidoesOficial _executar_certidoes_oficial(const QStringList& arquivos, const QString& destino,
                                               const Progresso& progresso = {});

}  // namespace arquedoc
