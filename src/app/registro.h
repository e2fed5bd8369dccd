#pragma once
// The one registry of tools behind both front doors: the task screen and
// "arquedoc run". Each subsystem declares its tools next to its code, one
// declaration per tool (catalogue entry, home card, folder rule, typed options, call
// builder, presenter); the program gathers them (src/ferramentas.cpp). The screen
// builds widgets from the options and the command line parses "--opt chave=valor"
// from the same description; both hand the same values to the same call builder.
#include "app/catalogo.h"
#include "comum/execucao.h"
#include "comum/progresso.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <any>
#include <functional>
#include <optional>
#include <type_traits>
#include <vector>

namespace arquedoc {

enum class TipoOpcao {
    Texto,    // a one-line field
    Lista,    // a read-only drop-down: the value of the chosen entry
    Marca,    // a tick box: "sim" or "não"
    Numero,   // a number, with bounds
    Paginas,  // pages and intervals: "1-3, 5, 8-"
    Senha,    // never echoed nor logged; the command line reads it from a variable or a prompt
    Arquivo,  // a file path
    Pasta,    // a folder path (a second origin)
    Arquivos, // several file paths: one per line, or separated by ";" on the command line
};

// An entry of a drop-down: what the tool reads, and what the screen shows.
struct Escolha {
    QString valor;
    QString rotulo;
};
// Entries whose value is the text shown.
std::vector<Escolha> escolhas_iguais(const QStringList& textos);

struct Opcao {
    QString chave;        // option key, also the --opt name
    QString rotulo;       // label shown before the widget ("Operação certificada:")
    TipoOpcao tipo = TipoOpcao::Texto;
    QString padrao;       // the value at first (a Lista entry's valor; "sim"/"não" for a Marca)
    std::vector<Escolha> escolhas;  // Lista
    int largura = 26;     // field width in characters
    std::optional<double> minimo;   // Numero
    std::optional<double> maximo;   // Numero
    QString ambiente;     // Senha: the environment variable the command line reads
    QString filtro;       // Arquivo: the dialog's filter
    bool obrigatoria = false;  // Arquivo, Pasta, Senha: must be given

    const Escolha* escolha(const QString& valor) const;
};

// What both front doors hand to a call builder.
struct Pedido {
    QString chave;
    QStringList arquivos;          // the origin: files in the user's order, or the one folder
    QString origem_visivel;        // archive name when the folder came from a .zip
    QString compactado;            // that archive's path
    QString destino;               // output path, trimmed
    QMap<QString, QString> opcoes; // option values (not the labels a drop-down shows)
    // Asks the user a yes/no question; empty means yes.
    std::function<bool(const QString&)> confirmar;

    QString valor(const QString& chave) const { return opcoes.value(chave); }
    bool marcado(const QString& chave) const;
    double numero(const QString& chave, double padrao = 0) const;
    // The files of an Arquivos option, in order.
    QStringList arquivos_da_opcao(const QString& chave) const;
    bool perguntar(const QString& pergunta) const { return !confirmar || confirmar(pergunta); }
};

using Operacao = std::function<std::any(Contexto&)>;

// The outcome of a call builder.
struct Chamada {
    // Invalida: a validation warning, nothing runs. Falha: the builder itself hit an
    // error (a file it had to read), shown like a failed run.
    enum class Estado { Executar, Recusada, Invalida, Falha } estado = Estado::Invalida;
    Operacao operacao;   // for Executar
    QString mensagem;    // for Invalida and Falha

    static Chamada executar(Operacao op) { return {Estado::Executar, std::move(op), {}}; }
    static Chamada recusada() { return {Estado::Recusada, {}, {}}; }
    static Chamada invalida(QString msg) { return {Estado::Invalida, {}, std::move(msg)}; }
    static Chamada falha(QString msg) { return {Estado::Falha, {}, std::move(msg)}; }
};

// The call of a tool whose operation returns an R: the presenter of the same
// declaration takes an R, so a mismatch does not compile.
template <class R>
struct ChamadaDe {
    Chamada::Estado estado = Chamada::Estado::Invalida;
    std::function<R(Contexto&)> operacao;
    QString mensagem;
    // Declined, invalid or failed calls carry no operation of any type.
    ChamadaDe(Chamada c) : estado(c.estado), mensagem(std::move(c.mensagem)) {}
    explicit ChamadaDe(std::function<R(Contexto&)> op) : estado(Chamada::Estado::Executar), operacao(std::move(op)) {}
};
template <class F>
auto executar(F f) {
    using R = std::decay_t<std::invoke_result_t<F&, Contexto&>>;
    return ChamadaDe<R>(std::function<R(Contexto&)>(std::move(f)));
}

// How a finished run is shown.
struct Apresentacao {
    // The status line, also printed by the command line. Lines after the first are
    // details the screen shows in a box before anything opens.
    QString resumo;
    // The details list what went wrong (files not read, divergences): a warning box
    // instead of an information box, and exit status 3 on the command line.
    bool aviso = false;
    enum class Abrir {
        Generico,    // the generic ending on the output path (reader for .pdf, else the list)
        Nada,        // the branch finished the presentation itself
        Leitor,      // open arquivos[0] in a reader
        Lista,       // open the results list with arquivos and titulo_lista
        Pasta,       // open the folder arquivos[0] with the system's default program
    } abrir = Abrir::Generico;
    QStringList arquivos;
    QString titulo_lista;
};

// The card of a tool on the home page.
struct CartaoFerramenta {
    QString icone;
    QString titulo;
    QString descricao;
};

// What a folder tool uses in its folder and where its output goes.
struct RegraPasta {
    QStringList extensoes;            // the files the tool reads, with the dot
    QString rotulo = QStringLiteral("%1 PDF");  // the count as the origin box shows it
    QString subpasta;                 // a folder-writing tool's output, inside the origin folder
    QString fim_downloads;            // that folder in Downloads when the origin is an archive
    bool clientes = false;            // counts the sub-folders (one per client) instead of files
    bool le_zip = false;              // reads a .zip origin itself, in memory: never extracted first
};

struct Ferramenta {
    EntradaCatalogo catalogo;
    CartaoFerramenta cartao;
    RegraPasta pasta;      // for catalogo.pasta tools
    std::vector<Opcao> opcoes;
    QStringList notas;     // notes under the options, in order
    std::function<Chamada(const Pedido&)> montar;  // empty: not available yet
    // Optional: the tool's own presentation; nullopt leaves it to the generic one.
    std::function<std::optional<Apresentacao>(const std::any& resultado, const Pedido&)> apresentar;

    const QString& chave() const { return catalogo.chave; }
    bool disponivel() const { return bool(montar); }
    const Opcao* opcao(const QString& chave) const;
};

// A tool's declaration with its result type.
template <class R>
struct Declaracao {
    EntradaCatalogo catalogo;
    CartaoFerramenta cartao;
    RegraPasta pasta;
    std::vector<Opcao> opcoes;
    QStringList notas;
    std::function<ChamadaDe<R>(const Pedido&)> montar;
    std::function<std::optional<Apresentacao>(const R&, const Pedido&)> apresentar;
};

template <class R>
Ferramenta declarar(Declaracao<R> d) {
    Ferramenta f{std::move(d.catalogo), std::move(d.cartao), std::move(d.pasta), std::move(d.opcoes),
                 std::move(d.notas), {}, {}};
    if (d.montar)
        f.montar = [m = std::move(d.montar)](const Pedido& p) -> Chamada {
            ChamadaDe<R> c = m(p);
            if (c.estado != Chamada::Estado::Executar) return {c.estado, {}, std::move(c.mensagem)};
            return Chamada::executar([op = std::move(c.operacao)](Contexto& ctx) -> std::any { return op(ctx); });
        };
    if (d.apresentar)
        f.apresentar = [a = std::move(d.apresentar)](const std::any& r, const Pedido& p) {
            // The operation of the same declaration made it: always an R.
            return a(std::any_cast<const R&>(r), p);
        };
    return f;
}

// A catalogued tool that is not built yet: its card says so, and so does the list.
Ferramenta ainda_nao_disponivel(EntradaCatalogo catalogo, CartaoFerramenta cartao, RegraPasta pasta = {});

class Registro {
public:
    // A key declared twice is a programming error: it throws at start.
    void registrar(Ferramenta ferramenta);
    const Ferramenta* procurar(const QString& chave) const;
    const EntradaCatalogo* entrada(const QString& chave) const;
    QStringList chaves() const;
    const std::vector<Ferramenta>& ferramentas() const { return ferramentas_; }
    // Tools of a module ("juridico" or "contabil").
    int contar(const QString& modulo) const;
    // Puts the tools in the order of that key list; a key missing from it throws.
    void ordenar(const QStringList& ordem);

private:
    std::vector<Ferramenta> ferramentas_;
};

// The paths of an Arquivos value: one per line when it has line breaks (the screen
// writes it so, and a file name may hold ";"), otherwise separated by ";".
QStringList separar_arquivos(const QString& valor);

// "sim"/"não"/"true"/"false"/"1"/"0" (any case, accents optional) to a tick; nullopt
// for anything else.
std::optional<bool> ler_marca(const QString& valor);

// Fills the options the request lacks with their defaults, turns what the user typed
// into the option's value (a drop-down accepts its value or the text it shows, with
// or without accents) and checks numbers, pages, files and folders. Returns a message
// for an unknown option or a value that does not fit.
std::optional<QString> completar_opcoes(const Ferramenta& ferramenta, Pedido& pedido);

}  // namespace arquedoc
