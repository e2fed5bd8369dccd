#pragma once
// A tool's entry in the catalogue: what its screen's header, origin and output say.
// Each subsystem declares its tools' entries next to its code (see registro.h); the
// program gathers them in the order of ORDEM_CATALOGO.
#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

namespace arquedoc {

struct TipoArquivo {
    QString rotulo;
    QString padroes;  // "*.pdf *.md"
};

struct EntradaCatalogo {
    QString chave;
    QString titulo;      // page title
    QString subtitulo;   // page subtitle
    QString etiqueta;    // tag at the right of the page header
    QString origem;      // label of step 1
    std::vector<TipoArquivo> tipos;  // origin dialog filters ("Todos os arquivos" is appended)
    QString sufixo;      // word of the suggested output name
    QString saida;       // output extension, with its dot
    bool varios = false;       // the origin is an ordered list of files
    bool pasta = false;        // the origin is a folder or a .zip
    bool sem_destino = false;  // writes into a folder, or no single output file
    QString modulo;            // "contabil", or empty for the legal module
    bool sem_origem = false;   // needs no origin file
    QString segunda_origem;    // "pasta" when a second origin comes in the options
    // Fewest origin files a several-file tool takes; 0 means two.
    int minimo_arquivos = 0;

    bool contabil() const { return modulo == u"contabil"; }
    int minimo() const { return minimo_arquivos > 0 ? minimo_arquivos : (varios ? 2 : 1); }
    // (label, patterns) pairs, without the "Todos os arquivos" that dialogs append.
    std::vector<std::pair<QString, QString>> lista_tipos() const;
    // Qt dialog filter text: "PDF (*.pdf);;Todos os arquivos (*.*)".
    QString filtro_dialogo() const;
};

// Every catalogued key, in the catalogue's order (the order of "arquedoc list").
extern const QStringList ORDEM_CATALOGO;

}  // namespace arquedoc
