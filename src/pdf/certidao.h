#pragma once
// The file fingerprint and the processing certificate that give outputs their
// evidential weight.
#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

namespace arquedoc {

// SHA-256 of the file's bytes as 64 lowercase hexadecimal characters, read in
// 65,536-byte chunks. Throws Erro when the file cannot be read.
QString hash_arquivo(const QString& caminho);

// Label -> value, printed in insertion order.
using Parametros = std::vector<std::pair<QString, QString>>;

// Writes the A4 certificate and returns its path. Without destino: the first output
// without extension + " - certidao.pdf", else "certidao - certidao.pdf" in the
// current folder.
QString gerar_certidao(const QString& operacao, const QStringList& entradas, const QStringList& saidas,
                       const Parametros& parametros = {}, const QString& destino = {},
                       const QString& observacoes = {});

}  // namespace arquedoc
