#pragma once
// PAdES signatures: a CAdES-detached CMS (OpenSSL) placed in an incremental update
// written after the original bytes, which stay as they were; the check of every
// signature a PDF carries, and batch signing with one typed password.
#include "comum/progresso.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace arquedoc {

struct ResumoCertificado {
    QString titular;
    QString organizacao;
    QString emissor;
    QString valido_de;   // dd/mm/yyyy, UTC
    QString valido_ate;  // dd/mm/yyyy, UTC
    QString serie;       // upper-case hexadecimal, no leading zeros
    int cadeia = 0;      // further certificates in the file
    QString carimbo_data;  // "21/12/2026 às 14:05", filled when signing
};

struct ResultadoAssinatura {
    QString arquivo;
    ResumoCertificado certificado;
    QString assinado_em;  // dd/mm/yyyy HH:MM:SS, local time
    QString campo;        // the signature field's name
};

struct ConferenciaAssinatura {
    QString campo;
    std::optional<QString> erro;
    bool integro = false;             // the signed bytes are unchanged and nothing but signatures follow
    bool assinatura_confere = false;  // the CMS signature is valid
    bool cadeia_confiavel = false;    // the signer chains to a root trusted here
    QString assinante;                // empty when the signer's certificate is absent
    QString valido_ate;
    QString data;                     // dd/mm/yyyy HH:MM:SS, empty when none is declared
    bool cobre_tudo = false;          // the byte range reaches the end of the file
    bool fora_da_validade = false;    // the certificate was expired (or not yet valid) when it signed
};

struct ResultadoAssinaturaLote {
    QStringList assinados;
    QStringList falhas;
    int total = 0;
    QString pasta;
};

struct ParametrosAssinatura {
    QString entrada;
    QString saida;
    QString certificado;  // the .pfx/.p12 (A1) or the PKCS#11 module (A3)
    QString senha;        // password or PIN; never logged nor written
    QString tipo = QStringLiteral("A1");
    QString motivo;
    QString local;
    QString pagina = QStringLiteral("ultima");  // "ultima" or a number from 1
    bool carimbo_visivel = true;
};

// True when OpenSSL's CMS support is there (always, in this build).
bool assinatura_disponivel();
// True when PKCS#11 tokens can be reached (libp11 present at build time).
bool assinatura_a3_disponivel();

ResumoCertificado ler_certificado_a1(const QString& caminho_pfx, const QString& senha);

ResultadoAssinatura assinar_pdf(const ParametrosAssinatura& parametros, const Progresso& progresso = {});

std::vector<ConferenciaAssinatura> verificar_assinaturas(const QString& caminho, const Progresso& progresso = {});

ResultadoAssinaturaLote assinar_em_lote(const QStringList& arquivos, const QString& pasta_saida, const QString& certificado,
                              const QString& senha, const QString& tipo, const QString& motivo, const QString& local,
                              bool carimbo_visivel, const Progresso& progresso = {});

}  // namespace arquedoc
