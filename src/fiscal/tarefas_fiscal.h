#pragma once
// The tasks behind the fiscal tools of the task screen and of "arquedoc run".
#include "fiscal/sped.h"
#include "fiscal/xml_fiscal.h"
#include "fiscal/xml_lote.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace arquedoc {

struct ResultadoXmlPlanilha {
    QString planilha;
    std::vector<DocumentoFiscal> notas;
    QStringList falhas;
    int total = 0;
    int duplicados = 0;       // identical copies merged
    QStringList ignorados;    // "<file>: não é nota fiscal (...)"
    QStringList divergentes;  // "chave repetida com conteúdo diferente: ..."
};


struct ResultadoNumeracao {
    QString arquivo;
    int sequencias = 0;
    std::int64_t faltando = 0;
    int notas = 0;
};

struct ResultadoSpedLer {
    QString arquivo;
    std::shared_ptr<const LeituraSped> leitura;  // shared: a big reading is never copied
    std::optional<ConferenciaSped> conferencia;
};

struct ResultadoSpedComparacao {
    QString arquivo;
    int diferencas = 0;
    std::int64_t total_antes = 0;
    std::int64_t total_depois = 0;
};

ResultadoXmlPlanilha _executar_xml_planilha(const QString& origem, const QString& destino, bool incluir_itens,
                                            const Progresso& progresso = {});
ResultadoNumeracao _executar_numeracao(const QString& origem, const QString& destino, const Progresso& progresso = {});
ResultadoSpedLer _executar_sped(const QString& arquivo, const QString& destino, bool conferir,
                                const Progresso& progresso = {});
ResultadoSpedComparacao _executar_sped_comparacao(const QString& anterior, const QString& novo, const QString& destino,
                                                  const Progresso& progresso = {});

// The output folder of the organizer: beside the origin folder, or in Downloads when
// the origin is an archive's temporary folder (that area is deleted at exit).
QString pasta_organizada(const QString& pasta_origem, const QString& origem_visivel);

// The status texts of the tools, shared by both front doors.
QString resumo_chave(const RelatorioChave& r);
QString texto_conferencia_chave(const RelatorioChave& r);  // what the Conferir button shows

}  // namespace arquedoc
