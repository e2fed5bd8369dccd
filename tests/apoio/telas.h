#pragma once
// What screen tests share: running the event loop until deferred deletions and posted
// events are done, and recording message boxes instead of showing them.
#include "app/ui/tema.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <functional>
#include <utility>
#include <vector>

namespace teste {

inline void processar() {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

inline void esperar(const std::function<bool()>& condicao, int ms = 5000) {
    QElapsedTimer t;
    t.start();
    while (!condicao() && t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Message boxes seen while it lives; questions get `resposta`.
struct Mensagens {
    std::vector<std::pair<arquedoc::TipoMensagem, QString>> vistas;
    explicit Mensagens(bool resposta = true) {
        arquedoc::interceptar_mensagens([this, resposta](arquedoc::TipoMensagem t, const QString& m) {
            vistas.emplace_back(t, m);
            return resposta;
        });
    }
    ~Mensagens() { arquedoc::interceptar_mensagens({}); }
    Mensagens(const Mensagens&) = delete;
    Mensagens& operator=(const Mensagens&) = delete;
    QString ultima() const { return vistas.empty() ? QString() : vistas.back().second; }
};

}  // namespace teste
