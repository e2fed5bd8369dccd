#pragma once
// One error type for every operation: it carries the message shown to the user.
#include <QByteArray>
#include <QString>
#include <exception>

namespace arquedoc {

class Erro : public std::exception {
public:
    explicit Erro(QString mensagem) : mensagem_(std::move(mensagem)), utf8_(mensagem_.toUtf8()) {}
    const QString& mensagem() const noexcept { return mensagem_; }
    const char* what() const noexcept override { return utf8_.constData(); }

private:
    QString mensagem_;
    QByteArray utf8_;
};

// The user-facing text of any exception that reaches a front door.
QString mensagem_de(const std::exception& e);

}  // namespace arquedoc
