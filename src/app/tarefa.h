#pragma once
// The mechanics the task screen and the command line share: preparing the origin,
// output suggestion, status texts, validation in order, building the call and
// presenting its result.
#include "app/catalogo.h"
#include "app/registro.h"

#include <QString>
#include <QStringList>
#include <any>

namespace arquedoc {

// Exit statuses of the command line.
enum class CodigoSaida : int {
    Concluida = 0,
    Falhou = 1,
    UsoErrado = 2,    // bad usage or a validation refused
    ComAvisos = 3,    // done, with files left out or divergences found
    Interrompida = 130,
};

// Output beside the first origin file: "Documentos reunidos<saida>" for several-file
// tools, else "<name without extension> - <sufixo><saida>". Empty for an empty origin.
QString sugerir_destino(const EntradaCatalogo& entrada, const QStringList& arquivos);

// The status line for file origins.
QString status_origem(const EntradaCatalogo& entrada, const QStringList& arquivos);

// What the task screen shows and suggests for a folder origin.
struct UsoPasta {
    QString destino;        // output folder or file
    QString rotulo;         // "<n> PDF", "<n> XML", ...
    QString texto_origem;   // the origin box: name and label
    QString status;         // "<label> encontrado(s)   ·   ..."
    int quantidade = 0;
    int zips = 0;
};

// Counts what the tool will use in the folder (or in the .zip it reads itself) and
// suggests its output.
UsoPasta usar_pasta(const Ferramenta& ferramenta, const QString& pasta, const QString& origem_visivel = {},
                    const QString& observacao = {}, const Progresso& progresso = {});

// An archive origin opened into a temporary folder.
struct CompactadoAberto {
    QString pasta;
    QString origem_visivel;  // the archive's name
    QString observacao;      // "<n> arquivo(s) dentro do compactado"
};
// Says "Abrindo o compactado..." first; throws Erro when it cannot be read. A tool that
// reads a .zip itself (RegraPasta::le_zip) gets the archive as its "folder", unextracted,
// unless the archive holds other archives.
CompactadoAberto abrir_compactado_de_origem(const QString& arquivo, const Progresso& progresso = {});
CompactadoAberto abrir_compactado_de_origem(const Ferramenta& ferramenta, const QString& arquivo,
                                            const Progresso& progresso = {});

// The origin as both front doors take it: the files as chosen (a file chosen twice
// counts once), or for a folder tool its one folder or archive, counted. A refusal
// is a validation message; a failure to read an archive throws Erro.
struct OrigemPreparada {
    std::optional<QString> recusa;
    QStringList arquivos;
    QString origem_visivel;
    QString compactado;
    QString destino_sugerido;
    QString texto_origem;
    QString status;
};
OrigemPreparada preparar_origem(const Ferramenta& ferramenta, const QStringList& entradas,
                                const Progresso& progresso = {});

// The generic checks, in the screen's order: origin, enough files for several-file
// tools, an output path, an output that is not one of the origins (a file the
// folder tool reads, its archive, a second origin).
std::optional<QString> validar_pedido(const Ferramenta& ferramenta, const Pedido& pedido);

// Everything before the worker starts: the tool ("Ferramenta desconhecida."), the
// generic checks, the options completed with defaults, the tool's call builder. An
// error thrown by the builder becomes Chamada::falha.
Chamada montar_chamada(const Registro& registro, Pedido& pedido);

// "Concluído   ·   <k> KB" for the output file (0 when it does not exist).
QString resumo_generico(const QString& destino);

// The tool's presentation when it gives one, else the generic one. A presenter's
// error is the run's error.
Apresentacao apresentar_resultado(const Registro& registro, const std::any& resultado, const Pedido& pedido);

}  // namespace arquedoc
