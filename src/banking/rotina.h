#pragma once
// An accounting office's monthly paperwork read from PDF text: one PDF of many
// people's documents split per CPF or CNPJ, payment guides and clearance certificates
// into spreadsheets, and the clients that have not delivered a month's documents.
#include "comum/progresso.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <vector>

namespace arquedoc {

extern const QString PADRAO_CPF;
extern const QString PADRAO_CNPJ;

struct ResultadoSeparacao {
    QStringList arquivos;      // written, in number order, unidentified pages last
    int documentos = 0;        // distinct numbers
    int sem_identificacao = 0; // pages without a number
    QString pasta;
};
// tipo: "CPF" or "CNPJ". Reads the source once, whatever the number of outputs.
ResultadoSeparacao separar_por_documento(const QString& entrada, const QString& pasta_saida,
                                         const QString& tipo = QStringLiteral("CPF"), const Progresso& progresso = {});

struct ResultadoGuias {
    QString arquivo;
    int lidas = 0;
    QStringList sem_dados;  // file names without text
    int total = 0;
};
// The kind of a guide from its text: "DAS", "GPS", "GARE" or "DARF".
QString tipo_de_guia(const QString& texto);
ResultadoGuias ler_guias(const QStringList& arquivos, const QString& destino_xlsx, const Progresso& progresso = {});

struct ResultadoCertidoes {
    QString arquivo;
    int total = 0, vencidas = 0, vencendo = 0, validas = 0, sem_data = 0;
};
// The validity date printed in a certificate's text (the end of a range), or an
// invalid date.
QDate validade_da_certidao(const QString& texto);
ResultadoCertidoes controle_certidoes(const QStringList& arquivos, const QString& destino_xlsx,
                                      const Progresso& progresso = {}, const QDate& hoje = QDate::currentDate());

struct ClientePainel {
    QString cliente;
    QStringList entregou;
    QStringList faltando;
    bool completo = false;
};
struct PainelFalta {
    std::vector<ClientePainel> clientes;
    QString competencia;
    int completos = 0, pendentes = 0;
    QString arquivo;  // the PDF, when the task wrote it
};
PainelFalta painel_do_que_falta(const QString& pasta_clientes, const QString& competencia,
                                const QStringList& esperado = {"xml", "extrato", "guia"}, const Progresso& progresso = {});
QString relatorio_do_que_falta(const PainelFalta& painel, const QString& destino);

}  // namespace arquedoc
