#pragma once
// The filing preparation chain: OCR, reduction to the court profile, text layer
// restored, optional PDF/A, page-by-page check of the final file, certificate.
#include "comum/progresso.h"
#include "pdf/perfis.h"

#include <QString>
#include <optional>
#include <utility>
#include <vector>

namespace arquedoc {

using Etapas = std::vector<std::pair<QString, QString>>;

struct ResultadoProtocolo {
    QString arquivo;
    Etapas etapas;  // (stage, description), in the order run
    bool conforme = false;
    int excedentes = 0;
    bool arquivo_excede = false;     // the whole file is above the profile's file limit
    std::optional<double> mb_arquivo;  // that limit
    bool ocr_aplicado = false;       // a text layer was made by OCR (at any stage)
    int paginas = 0;
    bool pesquisavel = false;
    std::optional<QString> certidao;
    double kb = 0;
};

ResultadoProtocolo preparar_para_protocolo(const QString& entrada, const QString& saida, const PerfilTribunal& perfil,
                                           const QString& nome_perfil = {}, bool aplicar_ocr = true,
                                           bool gerar_pdfa = false, bool gerar_certidao_final = true,
                                           const QString& idioma = QStringLiteral("por"),
                                           const Progresso& progresso = {});

}  // namespace arquedoc
