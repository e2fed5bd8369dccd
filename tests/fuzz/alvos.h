#pragma once
// One fuzz target: the libFuzzer entry point and the seeds its driver writes.
#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho);

namespace fuzz {

// Seeds of this target, built in code like the tests' fixtures: (name, bytes).
std::vector<std::pair<QString, QByteArray>> sementes();

// The input written to a private file with that extension; removed with the folder.
QString como_arquivo(const std::uint8_t* dados, std::size_t tamanho, const QString& extensao);

}  // namespace fuzz
