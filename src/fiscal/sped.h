#pragma once
// SPED text files (EFD ICMS/IPI, EFD-Contribuições, ECD, ECF) read without knowing
// their layouts: one register per line, counts per block and code, the structural
// counters checked, a workbook, and two periods compared.
//
// A file of hundreds of MB stays cheap: the reading keeps where each register lies
// in the file, not its fields; fields are read back from the file on demand.
#include "comum/progresso.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace arquedoc {

struct RegistroSped {
    std::int64_t linha = 0;  // physical line, from 1
    QString registro;        // code, trimmed
    QString bloco;           // its first character
    QStringList campos;      // pieces after the code, untrimmed, less the empty one after a final bar
};

// Where one register lies in the file.
struct PosicaoSped {
    std::int64_t inicio = 0;    // byte offset of the line
    std::uint32_t tamanho = 0;  // bytes, without the line break (a joined J800 spans its lines)
    std::uint32_t linha = 0;    // physical line number
    std::uint32_t codigo = 0;   // index into LeituraSped::codigos
};

// Asks for huge pages over a big block (fewer page faults while it is first filled).
void aconselhar_paginas_grandes(void* p, std::size_t bytes);

template <class T>
struct AlocadorDePosicoes : std::allocator<T> {
    template <class U>
    struct rebind {
        using other = AlocadorDePosicoes<U>;
    };
    AlocadorDePosicoes() = default;
    template <class U>
    AlocadorDePosicoes(const AlocadorDePosicoes<U>&) noexcept {}
    T* allocate(std::size_t n) {
        T* p = std::allocator<T>::allocate(n);
        aconselhar_paginas_grandes(p, n * sizeof(T));
        return p;
    }
};

// The positions of a reading, indexed as one sequence but kept in the blocks the
// stretches read in parallel wrote them to: a big file's positions are never copied.
class PosicoesSped {
public:
    using Bloco = std::vector<PosicaoSped, AlocadorDePosicoes<PosicaoSped>>;

    std::size_t size() const { return total_; }
    bool empty() const { return total_ == 0; }
    const PosicaoSped& operator[](std::size_t i) const { return const_cast<PosicoesSped&>(*this)[i]; }
    PosicaoSped& operator[](std::size_t i) {
        if (blocos_.size() == 1) return blocos_.front()[i];
        const auto k = std::size_t(std::upper_bound(inicios_.begin(), inicios_.end(), i) - inicios_.begin()) - 1;
        return blocos_[k][i - inicios_[k]];
    }
    // At the end of the last block.
    void push_back(const PosicaoSped& p) {
        if (blocos_.empty()) novo_bloco();
        blocos_.back().push_back(p);
        ++total_;
    }
    void reserve(std::size_t n) {
        if (blocos_.empty()) novo_bloco();
        blocos_.back().reserve(n);
    }
    // Moves in the blocks of another, after these.
    void acrescentar(PosicoesSped&& outras) {
        for (Bloco& b : outras.blocos_) {
            if (b.empty()) continue;
            inicios_.push_back(total_);
            total_ += b.size();
            blocos_.push_back(std::move(b));
        }
        outras = PosicoesSped();
    }
    std::vector<Bloco>& blocos() { return blocos_; }

private:
    void novo_bloco() {
        inicios_.push_back(total_);
        blocos_.emplace_back();
    }
    std::vector<Bloco> blocos_;
    std::vector<std::size_t> inicios_;  // index of each block's first position
    std::size_t total_ = 0;
};

struct ContagemBloco {
    QString bloco;
    std::vector<std::pair<QString, std::int64_t>> registros;  // code -> count, in order of first appearance
};

struct LeituraSped {
    PosicoesSped registros;             // in file order
    std::vector<ContagemBloco> blocos;  // in order of first appearance
    std::int64_t total = 0;
    QMap<QString, QString> identificacao;  // escrituracao, layout, inicio, fim, empresa, cnpj (+ nome)
    QString arquivo;
    QString caminho;

    // Distinct codes, and for each the first field of its first occurrence.
    QStringList codigos;
    QStringList primeiro_campo;
    // The 9900 lines: (register code declared, count as written), in file order.
    std::vector<std::pair<QString, QString>> declaracoes_9900;
    int max_campos = 0;       // largest number of fields of a register
    bool assinado = false;    // a signature block follows 9999 (not read)
    int notas_j800 = 0;       // J800 notes joined over several lines
    std::int64_t tamanho_arquivo = 0;
    // Text encoding read: valid UTF-8 with accented text is UTF-8, anything else Latin-1.
    bool utf8 = false;
    QString codificacao = QStringLiteral("Latin-1 (ISO-8859-1)");
    // Physical lines longer than any register can be (LIMITE_LINHA_SPED): not read.
    std::vector<std::int64_t> linhas_danificadas;

    std::int64_t contagem(const QString& codigo) const;
    // The register read back from the file. Throws Erro when the file changed.
    RegistroSped registro(std::size_t indice) const;
    // Registers from inicio on, in order, until visitar returns false.
    void percorrer(const std::function<bool(const RegistroSped&)>& visitar, std::size_t inicio = 0) const;
    // Only the registers of these codes, in file order: the other lines are not split.
    void percorrer_codigos(const QStringList& codigos, const std::function<bool(const RegistroSped&)>& visitar) const;

private:
    void percorrer_filtrado(const std::function<bool(const RegistroSped&)>& visitar, std::size_t inicio,
                            const std::vector<bool>* quer) const;

public:
};

struct ConferenciaSped {
    QStringList problemas;
    bool conforme = true;
};

struct DiferencaSped {
    QString registro;
    std::int64_t antes = 0;
    std::int64_t depois = 0;
    std::int64_t diferenca = 0;
};

struct ComparacaoSped {
    std::vector<DiferencaSped> diferencas;
    std::int64_t total_antes = 0;
    std::int64_t total_depois = 0;
};

// Longest physical line read; a longer one is a damaged file, reported and skipped.
inline constexpr std::size_t LIMITE_LINHA_SPED = std::size_t(8) << 20;

LeituraSped ler_sped(const QString& caminho, const Progresso& progresso = {});
// The reader with the file split in a given number of stretches read in parallel (the
// result is the same for any number); ler_sped picks it from the file's size.
LeituraSped _ler_sped_em_trechos(const QString& caminho, int trechos, const Progresso& progresso = {});
ConferenciaSped conferir_sped(const LeituraSped& leitura);
QString planilha_de_sped(const LeituraSped& leitura, const QString& destino,
                         const std::optional<ConferenciaSped>& conferencia = std::nullopt);
ComparacaoSped comparar_speds(const LeituraSped& leitura_a, const LeituraSped& leitura_b);
// The "Diferenças" workbook of a comparison.
QString planilha_de_comparacao(const ComparacaoSped& comparacao, const QString& destino);

// Splits one line (Latin-1, or UTF-8 when utf8) the way the reader does; nullopt for a
// line that is not a register.
std::optional<RegistroSped> dividir_linha_sped(const QByteArray& linha, std::int64_t numero, bool utf8 = false);

}  // namespace arquedoc
