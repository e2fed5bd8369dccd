#pragma once
// Spreadsheets. Writing goes through libxlsxwriter with every text checked as valid
// UTF-8 first (invalid bytes would make a workbook that does not open). Reading is
// our own small reader on libzip + pugixml.
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <variant>
#include <vector>

namespace arquedoc {

// Row fills: bad, warning, good.
enum class Destaque { Nenhum, Ruim, Alerta, Bom };  // FFE0E0, FFF6D5, E4F5EC

// Exact money in cents, shown as 1.234,56.
struct Centavos {
    std::int64_t valor = 0;
};
// A number with a display format: Inteiro "0", Decimal2 "#,##0.00", Percentual "0.00%".
struct Numero {
    double valor = 0;
    enum class Formato { Geral, Inteiro, Decimal2, Percentual } formato = Formato::Geral;
};

// Writing rules: texts lose the control characters XML cannot hold and are cut at
// 32,767 characters; integers of more than 15 digits (beyond what Excel keeps) are
// written as text; NaN and infinities as empty cells; dates before 1900 as text
// "DD/MM/AAAA"; a row past Excel's 1,048,576 rows or 16,384 columns throws Erro.
using Celula = std::variant<std::monostate, QString, double, std::int64_t, Centavos, Numero, QDate, QDateTime, bool>;

class Planilha;

// The cells of rows made on the thread pool (Aba::linhas_em_paralelo), column after
// column: the same cells, by the same rules, as Aba::linha for the same values.
class LinhasEmParalelo {
public:
    void nova_linha();
    void inteiro(std::int64_t v);                    // as Celula(std::int64_t)
    void texto(std::string_view bytes, bool utf8);  // as Celula(the bytes read as UTF-8, or as Latin-1)
    struct Impl;

private:
    friend class Aba;
    explicit LinhasEmParalelo(Impl* impl) : d(impl) {}
    Impl* d;
};

// The "Leia antes" sheet: column A width, title colour (0xRRGGBB, 0 = black) and
// whether it is the sheet shown when the workbook opens.
struct OpcoesLeiaAntes {
    double largura = 80;
    std::uint32_t cor_titulo = 0;
    bool ativa = false;
};

class Aba {
public:
    // Column widths in characters, from column 0.
    void larguras(const std::vector<double>& larguras);
    // A bold header row at the next row.
    void cabecalho(const QStringList& titulos);
    // A row at the next row; the fill applies to every cell of the row.
    void linha(const std::vector<Celula>& celulas, Destaque destaque = Destaque::Nenhum);
    // A bold row (totals).
    void linha_negrito(const std::vector<Celula>& celulas, Destaque destaque = Destaque::Nenhum);
    // A row whose first cell is bold (a sub-header inside a sheet).
    void linha_rotulada(const std::vector<Celula>& celulas, Destaque destaque = Destaque::Nenhum);
    // `quantas` rows at the next row, made by fazer(inicio, fim, linhas) for the rows
    // inicio..fim-1 (nova_linha() before each) in stretches of `por_trecho` rows, on
    // the pool for a streamed sheet, and joined in order. An exception thrown by
    // fazer comes out here.
    void linhas_em_paralelo(std::size_t quantas, std::size_t por_trecho,
                            const std::function<void(std::size_t, std::size_t, LinhasEmParalelo&)>& fazer,
                            Destaque destaque = Destaque::Nenhum);
    void pular_linha();
    int proxima_linha() const;
    // Freezes the rows above the next one (the header).
    void congelar_cabecalho();
    void filtro_automatico();
    // Makes this the sheet shown when the workbook opens.
    void ativar();

private:
    friend class Planilha;

    struct Impl;
    explicit Aba(Impl* impl) : d(impl) {}
    Impl* d;
};

class Planilha {
public:
    // constante: for very big sheets. The sheet data is streamed (inline strings, as
    // libxlsxwriter's constant-memory mode writes them) and deflated in pieces on the
    // thread pool while the rows come in; memory holds little more than the
    // compressed sheet.
    explicit Planilha(const QString& destino, bool memoria_constante = false);
    ~Planilha();
    Planilha(const Planilha&) = delete;
    Planilha& operator=(const Planilha&) = delete;

    Aba& aba(const QString& nome);  // a new sheet (name cut to 31 characters, made unique)
    // The "Leia antes" sheet: a title and paragraphs, one per row, wrapped.
    void leia_antes(const QString& titulo, const QStringList& paragrafos);
    // Same, with the column width, title colour and active flag given. An empty
    // paragraph is an empty row.
    void leia_antes(const QString& titulo, const QStringList& paragrafos, const OpcoesLeiaAntes& opcoes);
    // Writes the workbook through a safe output. Throws Erro on failure.
    void salvar();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// ---- Reading -----------------------------------------------------------------------

// Dates and times are wall-clock values held in UTC (no daylight-saving gap can move
// them); `texto` is "DD/MM/AAAA" or "DD/MM/AAAA HH:MM:SS" for dates, the shortest
// form with a point for numbers ("1234.56"), "VERDADEIRO"/"FALSO" for booleans and
// the code ("#DIV/0!") for errors. Limits against hostile files: 200 MB per part
// once inflated, 1 GB in all, 10 million cells.
struct CelulaLida {
    enum class Tipo { Vazia, Texto, Numero, Booleano, Data, Erro } tipo = Tipo::Vazia;
    QString texto;       // text, or the text form of the value
    double numero = 0;   // numbers, booleans (0/1) and dates (serial)
    QDateTime data;      // for Tipo::Data
};

struct AbaLida {
    QString nome;
    std::vector<std::vector<CelulaLida>> linhas;  // row-major, gaps filled with Vazia
};

struct PastaLida {
    std::vector<AbaLida> abas;
    int ativa = 0;  // index of the active sheet
};

// Reads every sheet: shared and inline strings, numbers, booleans, cached formula
// values, dates from built-in and custom formats, the 1904 date system. Throws Erro
// with a Portuguese message for a file that is not a workbook.
PastaLida ler_xlsx(const QString& caminho);

}  // namespace arquedoc
