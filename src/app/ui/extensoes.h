#pragma once
// Screens that other subsystems provide. The main window and the task screen call
// them by name; each subsystem's screen library registers its own (src/janela.cpp).
#include <QString>
#include <QStringList>
#include <functional>

class QWidget;

namespace arquedoc {

class JanelaTarefa;

// Named screens: "converter", "imagens", "modelos", "busca", "honorarios",
// "timesheet", "fechamento", "intimacoes", "calendario", "ajuda", "editor",
// "markdown_para_pdf". The argument is the default folder.
using AbrirTela = std::function<void(const QString& pasta_padrao)>;
void registrar_tela(const QString& nome, AbrirTela abrir);
bool tela_registrada(const QString& nome);
bool abrir_tela(const QString& nome, const QString& pasta_padrao);  // false when absent

// Readers: the PDF reader for .pdf, the Markdown viewer for the rest. Without a
// registered reader the file opens in the system's default program.
using AbrirDocumento = std::function<void(const QString& caminho)>;
void registrar_leitor_pdf(AbrirDocumento abrir);
void registrar_visualizador(AbrirDocumento abrir);
void abrir_leitor(const QString& caminho);

// The results list (several outputs).
using AbrirResultados = std::function<void(const QStringList& caminhos, const QString& titulo)>;
void registrar_lista_resultados(AbrirResultados abrir);
void abrir_resultados(const QStringList& caminhos, const QString& titulo);

// A tool whose options need more than fields, drop-downs and tick boxes builds them
// itself into the task screen's options area.
using ConstruirOpcoes = std::function<void(JanelaTarefa& tela)>;
void registrar_opcoes(const QString& chave, ConstruirOpcoes construir);
const ConstruirOpcoes* opcoes_registradas(const QString& chave);

}  // namespace arquedoc
