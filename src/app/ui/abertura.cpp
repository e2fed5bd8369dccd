#include "app/ui/abertura.h"

#include <QProcess>

namespace arquedoc {

namespace {
std::function<void(const QString&)>& interceptador_abertura() {
    static std::function<void(const QString&)> f;
    return f;
}
}  // namespace

void _interceptar_abertura(std::function<void(const QString&)> interceptador) {
    interceptador_abertura() = std::move(interceptador);
}

void abrir_no_sistema(const QString& caminho) {
    if (interceptador_abertura()) {
        interceptador_abertura()(caminho);
        return;
    }
    // Detached: the viewer of the file must not hold this thread until it closes.
#ifdef Q_OS_MACOS
    QProcess::startDetached(QStringLiteral("open"), {caminho});
#else
    QProcess::startDetached(QStringLiteral("xdg-open"), {caminho});
#endif
}

}  // namespace arquedoc
