#pragma once
// The office registers: one JSON file per register in the user's data folder
// (<home>/Documents/ARQUEDOC/Dados), read whole and written whole.
//
// The home folder is QDir::homePath(), i.e. the HOME variable on Unix: tests point
// it at a private folder with qputenv("HOME", ...) before calling.
#include "comum/sistema.h"  // usuario_do_sistema(): the author recorded by the registers

#include <QString>
#include <functional>
#include <nlohmann/json.hpp>

namespace arquedoc {

// The data folder, created with any missing parent. Throws Erro when it cannot be.
QString pasta_de_dados();

// "<data folder>/<nome>.json". Throws Erro for a name that is not a plain file name.
QString caminho_da_base(const QString& nome);

// The register's value, or `padrao` when the file does not exist yet.
// A register that exists but cannot be used (unreadable, not UTF-8, not JSON, or a value
// of another kind than `padrao`, e.g. an object where a list belongs) is never
// taken for an empty one: a dated copy "<nome>.json.danificado-AAAAMMDD-HHMMSS" is kept
// beside it and Erro is thrown, saying whether the previous version (".anterior") is
// sound and can be restored.
nlohmann::ordered_json carregar_base(const QString& nome,
                                     const nlohmann::ordered_json& padrao = nlohmann::ordered_json::array());

// Writes the whole register and returns its path. The current version is copied
// first to "<path>.anterior" (content and file times); the new one is written to a
// temporary file in the same folder, flushed to disk and renamed over the register,
// so a crash leaves either the old or the new version whole. Refuses (Erro) to
// write over a damaged register, or over one holding another kind of value. Format: UTF-8 without \u escapes, one blank of
// indentation per level, keys in insertion order, no line break at the end.
QString gravar_base(const QString& nome, const nlohmann::ordered_json& dados);

// Reads the register (or `padrao`), lets `alterar` change it and writes it back whole,
// while every other alteration of the same register, from any thread of this program
// or from another instance of it, waits its turn: a worker appending and the window
// updating a record cannot each write over the other's change. Nothing is written
// when `alterar` throws; a damaged register throws as in carregar_base(). Returns the
// register's path.
QString alterar_base(const QString& nome, const nlohmann::ordered_json& padrao,
                     const std::function<void(nlohmann::ordered_json& dados)>& alterar);

// The exact bytes gravar_base() writes for a value.
QByteArray serializar_base(const nlohmann::ordered_json& dados);

// Fields of a record read without trusting their type (registers are edited by hand):
// a text field that is not a string reads empty, a number that is not a finite
// number reads 0.
QString texto_do_registro(const nlohmann::ordered_json& registro, const char* campo);
double numero_do_registro(const nlohmann::ordered_json& registro, const char* campo);

// Puts the ".anterior" version back in place of the register, at the user's request
// (the current file, when damaged, keeps its dated copy). Returns the register's
// path. Throws Erro when there is no sound previous version.
QString restaurar_base_anterior(const QString& nome);

}  // namespace arquedoc
