#pragma once
// The one registry of tools behind both front doors: the task screen and
// "arquedoc run". Each tool registers, once, the description of its options, its
// call builder and its presenter. The screen builds widgets from the options and the
// command line parses "--opt chave=valor" from the same description; both then hand
// plain option values to the same call builder.
#include "app/catalogo.h"
#include "comum/progresso.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <any>
#include <functional>
#include <optional>
#include <vector>

namespace arquedoc {

enum class TipoOpcao {
    Texto,  // a one-line field; value is the typed text
    Lista,  // a read-only drop-down; value is the text of an entry
    Marca,  // a tick box; value "sim" or "não"
};

struct Opcao {
    QString chave;       // option key, also the --opt name
    QString rotulo;      // label shown before the widget ("Operação certificada:")
    TipoOpcao tipo = TipoOpcao::Texto;
    QString padrao;      // what the screen shows at first
    QStringList valores; // entries of a Lista
    int largura = 26;    // field width in characters
};

// What both front doors hand to a call builder.
struct Pedido {
    QString chave;
    QStringList arquivos;          // the origin: files in the user's order, or the one folder
    QString origem_visivel;        // archive name when the folder came from a .zip
    QString destino;               // output path, trimmed
    QMap<QString, QString> opcoes; // option values as the screen shows them
    // Asks the user a yes/no question; empty means yes.
    std::function<bool(const QString&)> confirmar;

    QString valor(const QString& chave) const { return opcoes.value(chave); }
    bool marcado(const QString& chave) const;
    bool perguntar(const QString& pergunta) const { return !confirmar || confirmar(pergunta); }
};

using Operacao = std::function<std::any(const Progresso&)>;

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

// How a finished run is shown.
struct Apresentacao {
    // The status line, also printed by the command line. Lines after the first are
    // details the screen shows in a box before anything opens.
    QString resumo;
    // The details list what went wrong (files not read, divergences): a warning box
    // instead of an information box.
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

struct Ferramenta {
    QString chave;
    std::vector<Opcao> opcoes;
    QStringList notas;  // notes under the options, in order
    std::function<Chamada(const Pedido&)> montar;
    // Optional: the tool's own presentation; nullopt when the result does not have
    // the expected shape, so the generic one applies.
    std::function<std::optional<Apresentacao>(const std::any& resultado, const Pedido&)> apresentar;

    const Opcao* opcao(const QString& chave) const;
};

class Registro {
public:
    void registrar(Ferramenta ferramenta);
    const Ferramenta* procurar(const QString& chave) const;
    QStringList chaves() const;

private:
    std::vector<Ferramenta> ferramentas_;
};

// "sim"/"não"/"true"/"false"/"1"/"0" (any case, accents optional) to a tick; nullopt
// for anything else.
std::optional<bool> ler_marca(const QString& valor);

// Fills the options the request lacks with the screen's defaults and normalises
// ticks to "sim"/"não". Returns a message for an unknown option or a value a
// drop-down does not offer.
std::optional<QString> completar_opcoes(const Ferramenta& ferramenta, Pedido& pedido);

}  // namespace arquedoc
