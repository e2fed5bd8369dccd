#pragma once
// Text helpers shared by every tool. Patterns are Unicode-aware so that \w, \d, \s
// and \b behave on "AÇÃO", "ação" and the no-break space.
#include <QRegularExpression>
#include <QString>
#include <QStringList>

namespace arquedoc {

// A compiled pattern with Unicode properties on; pass extra options as needed.
QRegularExpression re(const QString& padrao,
                      QRegularExpression::PatternOptions opcoes = QRegularExpression::NoPatternOption);
// Case-insensitive variant.
QRegularExpression re_i(const QString& padrao);

// Accents dropped, case kept: "Ação Nº" -> "Acao Nº" (NFD, marks dropped, NFC).
// º and ª are kept, as NFKD would turn them into letters.
QString sem_acentos(const QString& texto);
// The comparison form, accent-free and case folded: "Ação Nº" -> "acao nº".
QString forma_comparacao(const QString& texto);

// Canonical composition for names that reach the file system.
QString nfc(const QString& texto);

// Cuts at n characters (code points), never inside a surrogate pair.
QString cortar(const QString& texto, qsizetype n);
qsizetype contar_caracteres(const QString& texto);

// Decodes UTF-8, replacing invalid bytes, with line ends normalised to "\n".
QString decodificar_utf8(const QByteArray& bytes);
// True when the bytes are valid UTF-8.
bool utf8_valido(const QByteArray& bytes);
// Latin-1 / Windows-1252 fallback decoding for legacy files.
QString decodificar_cp1252(const QByteArray& bytes);
// UTF-8 when valid, otherwise Windows-1252: for files of unknown origin.
QString decodificar_texto(const QByteArray& bytes);

// Collapses runs of white space (NBSP included) into one blank and trims.
QString simplificar(const QString& texto);

}  // namespace arquedoc
