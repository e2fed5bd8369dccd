/*
 * Keeps the functions that open screens, documents and result lists, so that callers reach them by
 * name or role without including them. Each store is a static inside a function, built on first
 * use, so registration works even during static initialisation. Registering again replaces the
 * earlier entry.
 */
#include "app/ui/extensoes.h"

#include "comum/arquivos.h"

#include <QDesktopServices>
#include <QUrl>
#include <map>

namespace arquedoc {

namespace {
std::map<QString, AbrirTela>& telas() {
    static std::map<QString, AbrirTela> m;
    return m;
}
std::map<QString, ConstruirOpcoes>& construtores() {
    static std::map<QString, ConstruirOpcoes> m;
    return m;
}
AbrirDocumento& leitor_pdf() {
    static AbrirDocumento f;
    return f;
}
AbrirDocumento& visualizador() {
    static AbrirDocumento f;
    return f;
}
AbrirResultados& lista() {
    static AbrirResultados f;
    return f;
}
}  // namespace

void registrar_tela(const QString& nome, AbrirTela abrir) { telas()[nome] = std::move(abrir); }
bool tela_registrada(const QString& nome) { return telas().count(nome) > 0; }
// Returns false for an unknown name and also for an empty function, which tela_registrada still
// counts as registered.
bool abrir_tela(const QString& nome, const QString& pasta_padrao) {
    auto it = telas().find(nome);
    if (it == telas().end() || !it->second) return false;
    it->second(pasta_padrao);
    return true;
}

void registrar_leitor_pdf(AbrirDocumento abrir) { leitor_pdf() = std::move(abrir); }
void registrar_visualizador(AbrirDocumento abrir) { visualizador() = std::move(abrir); }
// Without a registered reader the desktop's default program opens the file.
void abrir_leitor(const QString& caminho) {
    const AbrirDocumento& f = tem_extensao(caminho, QStringLiteral(".pdf")) ? leitor_pdf() : visualizador();
    if (f) f(caminho);
    else QDesktopServices::openUrl(QUrl::fromLocalFile(caminho));
}

void registrar_lista_resultados(AbrirResultados abrir) { lista() = std::move(abrir); }
void abrir_resultados(const QStringList& caminhos, const QString& titulo) {
    // The fallback shows only the first result's folder.
    if (lista()) lista()(caminhos, titulo);
    else if (!caminhos.isEmpty()) QDesktopServices::openUrl(QUrl::fromLocalFile(pasta_de(caminhos.first())));
}

void registrar_opcoes(const QString& chave, ConstruirOpcoes construir) { construtores()[chave] = std::move(construir); }
// The pointer survives later registrations, since map entries do not move.
const ConstruirOpcoes* opcoes_registradas(const QString& chave) {
    auto it = construtores().find(chave);
    return it == construtores().end() ? nullptr : &it->second;
}

}  // namespace arquedoc
