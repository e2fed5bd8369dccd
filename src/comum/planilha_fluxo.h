#pragma once
// Big sheets as a stream: the writer makes their sheet data XML itself and deflates
// it in pieces on the thread pool while the rows come in; libxlsxwriter still writes
// everything else of the workbook, with the sheet data left empty, and when it packs
// the sheet part the pieces go in place of that empty sheet data, already deflated.
#include <QFuture>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace arquedoc::planilha {

struct Comprimido {
    std::string dados;       // raw deflate, ending on a sync flush (or the final block)
    unsigned long crc = 0;   // CRC-32 of the bytes before compression
    std::uint64_t tamanho = 0;
};

// Raw deflate of one piece at the level of the rest of the package. The dictionary
// is the text right before the piece (up to 32 KB), so that pieces join into one stream.
Comprimido comprimir(const std::string& dados, const std::string& dicionario, bool final);

class Compressor {
public:
    // Deflates the piece on the pool; pieces keep their order.
    void acrescentar(std::string pedaco);
    bool vazio() const { return pedacos_.empty(); }

    std::vector<QFuture<Comprimido>>& pedacos() { return pedacos_; }
    const std::string& dicionario() const { return dicionario_; }

private:
    std::vector<QFuture<Comprimido>> pedacos_;
    std::size_t esperados_ = 0;
    std::string dicionario_;
};

struct ParteEmFluxo {
    std::string dimensao;  // "A1:C10"
    Compressor* dados = nullptr;
};

// While alive, packing a part named here (on this thread) takes its sheet data from
// the stream.
class PartesEmFluxo {
public:
    explicit PartesEmFluxo(const std::map<std::string, ParteEmFluxo>* partes);
    ~PartesEmFluxo();
    PartesEmFluxo(const PartesEmFluxo&) = delete;
    PartesEmFluxo& operator=(const PartesEmFluxo&) = delete;
};

}  // namespace arquedoc::planilha
